#include "RegisterEntry.h"

#include "WindowRegistry.h"

#include "ClientModuleUnit1.h"
#include "ExpImp.h"
#include "IsbnMsg.h"
#include "LibNewForm.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>

void RegisterEntryWindows()
{
    // New items, the text import and the ISBN box.
    RegisterWindow(QStringLiteral("TLibNewForm"), [](QWidget *owner) { return new TLibNewForm(owner); });
    // The preview page with a small comma-separated file of items.
    RegisterWindow(
        QStringLiteral("TExpImpDlg"), [](QWidget *owner) { return new TExpImpDlg(owner); },
        [](QDialog *d) {
            auto *w = static_cast<TExpImpDlg *>(d);
            w->FormShow();
            const QString f = w->ExpImpFolder() + QStringLiteral("sample_items.txt");
            QFile out(f);
            if (out.open(QIODevice::WriteOnly))
                out.write("ITEM_NAME,CATEGORY,PRICE\r\n\"Cordless Drill, 18 V\",Power tools,129.50\r\n"
                          "Ladder 3 m,Access,89\r\nTorque wrench,Hand tools,45.90\r\n");
            out.close();
            w->FileEdit1->setText(f);
            w->SepCommaRB->setChecked(true);
            w->DelQuoteRB->setChecked(true);
            w->FirstLineCB->setChecked(true);
            w->Pages->setCurrentIndex(1);
            w->PreviewBtnClick();
        });
    RegisterWindow(
        QStringLiteral("TIsbnForm"), [](QWidget *owner) { return new TIsbnForm(owner); },
        [](QDialog *d) {
            static_cast<TIsbnForm *>(d)->Label1->setText(QStringLiteral("Invalid ISBN number : 978-0-12"));
        });
}
