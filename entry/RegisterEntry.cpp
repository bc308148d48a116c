/*
 * Ties each entry window's class name to a function that creates it and, for all but one, to a
 * second function that fills the new window with sample content. It also installs the runner that
 * edits a TItemEditorFields in a modal editor window. No lambda here captures anything, so all of
 * them stay usable after the function has returned. Each sample function casts to the class its
 * own registration creates, so the two must be changed together.
 */
#include "RegisterEntry.h"

#include "AutoCatalogue.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ImportWizard.h"
#include "IsbnMessage.h"
#include "ItemEditor.h"
#include "ItemExistsDialog.h"
#include "NewItemsWindow.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>

void RegisterEntryWindows()
{
    // New items, the text import and the ISBN box.
    // The demo's staged items, the first row current.
    RegisterWindow(
        QStringLiteral("TLibNewForm"), [](QWidget *owner) { return new TLibNewForm(owner); },
        [](QDialog *d) {
            auto *w = static_cast<TLibNewForm *>(d);
            w->show();
            // Both timer handlers are called directly, so the sample does not wait for a timer to
            // fire; RowShown follows once they are through.
            w->Timer1Timer();
            w->GridTimerTimer();
            w->RowShown();
        });
    // The preview page with a small comma-separated file of items.
    RegisterWindow(
        QStringLiteral("TExpImpDlg"), [](QWidget *owner) { return new TExpImpDlg(owner); },
        [](QDialog *d) {
            auto *w = static_cast<TExpImpDlg *>(d);
            w->FormShow();
            const QString f = w->ExpImpFolder() + QStringLiteral("sample_items.txt");
            QFile out(f);
            // Opening for writing empties an earlier file of this name. If the open fails nothing
            // is written, yet the window is still given the path.
            if (out.open(QIODevice::WriteOnly))
                out.write("ITEM_NAME,CATEGORY,PRICE\r\n\"Cordless Drill, 18 V\",Power tools,129.50\r\n"
                          "Ladder 3 m,Access,89\r\nTorque wrench,Hand tools,45.90\r\n");
            // Closing flushes the buffered bytes, so the file is complete before the preview is
            // asked for.
            out.close();
            w->FileEdit1->setText(f);
            // These choices fit the file: the comma in "Cordless Drill, 18 V" is text only because
            // of the quotes, and the first line holds column names. They are made before
            // PreviewBtnClick runs.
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
    SetItemEditorRunner([](QWidget *owner, TItemEditorFields &fields) {
        TEditNewLibForm ed(owner);
        // Assigns only the TItemEditorFields part of the window; its widgets are left alone.
        static_cast<TItemEditorFields &>(ed) = fields;
        if (!fields.Caption.isEmpty())
            ed.setWindowTitle(fields.Caption);
        for (const auto &[position, title] : fields.Dividers)
            ed.AddDivider(position, title);
        const int result = ShowModalForm(&ed);
        // Copied back whatever the result is, so a caller has to go by the returned value to tell
        // whether the edit was accepted.
        fields = ed;
        return result;
    });
    // A demo item with its first unit, as the inventory window's Edit opens it.
    RegisterWindow(
        QStringLiteral("TEditNewLibForm"), [](QWidget *owner) { return new TEditNewLibForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TEditNewLibForm *>(d);
            // Without a data module the window stays unfilled.
            if (!DM)
                return;
            try {
                // The subquery admits only items that have at least one unit, and the lowest IDNO
                // among them is taken.
                DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY +
                               QStringLiteral(" WHERE IDNO IN (SELECT IDNO FROM ") + ITEMS +
                               QStringLiteral(") ORDER BY IDNO ROWS 1"));
                if (DM->ClientDataSet3->IsEmpty())
                    return;
                const QString idno = DM->ClientDataSet3->FieldByName(QStringLiteral("IDNO"))->AsString();
                DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS +
                                 QStringLiteral(" WHERE IDNO = '") + QuoteSQLText(idno) +
                                 QStringLiteral("' ORDER BY ID ROWS 1"));
                f->DbName = INVENTORY;
                // The editor gets the data module's own dataset, not a copy, so another ExecQuery3
                // would change what it works on.
                f->ADataset = DM->ClientDataSet3;
                // A null pointer tells the editor that there is no unit row.
                f->ACopyDataset = DM->TmpClientDataSet->IsEmpty() ? nullptr : DM->TmpClientDataSet;
                f->GridKeyField = QStringLiteral("IDNO");
                f->LastLibFieldText = QStringLiteral("Copy Info");
                f->CopyNo = QStringLiteral("1/1");
                f->ReadOnlyFields << QStringLiteral("ID") << QStringLiteral("IDNO")
                                  << QStringLiteral("LOANED") << QStringLiteral("PRINT")
                                  << QStringLiteral("AUDIT") << QStringLiteral("MISSING")
                                  << QStringLiteral("PRINT_ITEM") << QStringLiteral("KIT_ID");
            } catch (const std::exception &) {
                // the window shows empty
            }
        });
    RegisterWindow(QStringLiteral("TAddItemForm"), [](QWidget *owner) { return new TAddItemForm(owner); });
    // Auto cataloguing: opens on the script folder of the cache; the sample
    // types an ISBN into the term list.
    RegisterWindow(
        QStringLiteral("THtmlSearchForm"),
        [](QWidget *owner) -> QDialog * { return new THtmlSearchForm(owner); },
        [](QDialog *d) {
            static_cast<THtmlSearchForm *>(d)->Memo2->setPlainText(QStringLiteral("9780306406157"));
        });
}
