#include "RegisterAdmin.h"

#include "AboutBox.h"
#include "ActivityLog.h"
#include "AdminLogin.h"
#include "ChangeFieldNames.h"
#include "ConfirmAction.h"
#include "DataModule.h"
#include "DropDownListSettings.h"
#include "EntryFormDesigner.h"
#include "HomePageSettings.h"
#include "NewLibraryName.h"
#include "RemoteLogin.h"
#include "ResetIds.h"
#include "RuleDialogs.h"
#include "SettingsDialog.h"
#include "SettingsSmallDialogs.h"
#include "SqlConsole.h"
#include "StatChart.h"
#include "Statistics.h"
#include "StockTake.h"
#include "SupportInfo.h"
#include "ViewPageDesigner.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {
template <class T> void registerDialog(const char *className, TWindowSample sample = {})
{
    RegisterWindow(
        QLatin1String(className), [](QWidget *owner) { return new T(owner); }, std::move(sample));
}
} // namespace

void RegisterAdminWindows()
{
    RegisterRuleDialogs();
    registerDialog<TLoginForm>("TLoginForm", [](QDialog *d) {
        auto *f = static_cast<TLoginForm *>(d);
        if (DM) {
            f->Adminid = DM->Adminid;
            f->Adminpass = DM->AdminPass;
        }
    });
    registerDialog<TLoginForm1>("TLoginForm1");
    // A new library, with the file name the server proposes.
    registerDialog<TNewLibForm>("TNewLibForm",
                                [](QDialog *d) { static_cast<TNewLibForm *>(d)->IsNew = true; });
    // The About box of the Help tab: OK button, no splash animation.
    registerDialog<TAboutBox>("TAboutBox",
                              [](QDialog *d) { static_cast<TAboutBox *>(d)->ExplodeIcon = false; });
    registerDialog<TConfirmForm>("TConfirmForm", [](QDialog *d) {
        static_cast<TConfirmForm *>(d)->Label1->setText(
            QStringLiteral("Delete all the records of the table? This cannot be undone."));
    });
    // The first page at once, without waiting for the start timer.
    registerDialog<TLogForm>("TLogForm", [](QDialog *d) {
        auto *f = static_cast<TLogForm *>(d);
        QTimer::singleShot(0, f, [f] { f->DisplayPage(); });
    });
    registerDialog<TSupportForm>("TSupportForm");
    registerDialog<TRawSQLForm>("TRawSQLForm", [](QDialog *d) {
        auto *f = static_cast<TRawSQLForm *>(d);
        f->LoginChecked = true;
        f->SqlLst.clear();
        f->Memo1->setPlainText(QStringLiteral("UPDATE INVENTORY SET LOCATION = 'Store 2'\n"
                                              "  WHERE LOCATION = 'Store 1';\n"
                                              "SELECT COUNT(*) FROM INVENTORY;"));
    });
    // The first statistic with its rows on show.
    registerDialog<TStatForm>("TStatForm", [](QDialog *d) {
        auto *f = static_cast<TStatForm *>(d);
        QTimer::singleShot(0, f, [f] {
            if (!f->Memo1->toPlainText().trimmed().isEmpty())
                f->Button1Click();
        });
    });
    // A chart of a dozen groups: ten bars and "OTHER".
    registerDialog<TChartForm>("TChartForm", [](QDialog *d) {
        auto *f = static_cast<TChartForm *>(d);
        f->NameLst =
            QStringList{QStringLiteral("Drills"),     QStringLiteral("Saws"),    QStringLiteral("Ladders"),
                        QStringLiteral("Meters"),     QStringLiteral("Sanders"), QStringLiteral("Clamps"),
                        QStringLiteral("Grinders"),   QStringLiteral("Levels"),  QStringLiteral("Scopes"),
                        QStringLiteral("Generators"), QStringLiteral("OTHER")};
        f->ValueLst = QStringList{QStringLiteral("42"), QStringLiteral("35"), QStringLiteral("30"),
                                  QStringLiteral("24"), QStringLiteral("21"), QStringLiteral("17"),
                                  QStringLiteral("12"), QStringLiteral("9"),  QStringLiteral("7"),
                                  QStringLiteral("5"),  QStringLiteral("14")};
        f->Title = QStringLiteral("Loans by Category");
        f->XAxisLabel = QStringLiteral("CATEGORY");
        f->YAxisLabel = QStringLiteral("LOANS");
    });
    // The designer on the loans' templates, showing the first one.
    registerDialog<TPrtHtmlDlg>("TPrtHtmlDlg", [](QDialog *d) {
        auto *f = static_cast<TPrtHtmlDlg *>(d);
        f->ATableName = LOAN;
        QTimer::singleShot(0, f, [f] {
            if (f->ComboBox1->count() > 0 && f->ComboBox1->itemText(0) != TPrtHtmlDlg::NoTemplates) {
                f->ComboBox1->setCurrentIndex(0);
                f->ComboBox1Change();
                return;
            }
            // No template yet: a table of the first fields, as Insert Field makes it.
            QString text = QStringLiteral("<html><body>\n<h2><!--KESTROVAN:#TODAY_DATE--></h2>\n<table>\n");
            for (int i = 0; i < std::min(8, f->ListBox1->count()); ++i)
                text +=
                    MakeFieldMarkup(f->ListBox1->item(i)->text(), true, true).trimmed() + QLatin1Char('\n');
            f->Memo1->setPlainText(text + QStringLiteral("</table>\n</body></html>\n"));
            f->PreviewEditorText();
        });
    });
    registerDialog<THomePgForm>("THomePgForm");
    // The loan page, with its rules listed.
    registerDialog<TOptionsForm>("TOptionsForm", [](QDialog *d) {
        auto *f = static_cast<TOptionsForm *>(d);
        QTimer::singleShot(0, f, [f] {
            f->PageControl1->setCurrentWidget(f->findChild<QWidget *>(QStringLiteral("TabSheet4")));
        });
    });
    registerDialog<TResetIdForm>("TResetIdForm");
    // Each program and window with a style; the first one previewed.
    registerDialog<TStylePreviewForm>("TStylePreviewForm", [](QDialog *d) {
        auto *f = static_cast<TStylePreviewForm *>(d);
        const QString style = DM && !DM->SkinLst.isEmpty() ? DM->SkinLst.value(DM->SkinLst.size() > 1 ? 1 : 0)
                                                           : QStringLiteral("Windows");
        for (const char *name :
             {"Administrrator Module", "Search Module", "Data Add Module", "Check In/Out Module",
              "Main Window", "Check IO Window", "Items Window", "Loans Window"})
            f->InitStyles << QLatin1String(name) + QLatin1Char('=') + style;
    });
    registerDialog<TBarcodeOptForm>("TBarcodeOptForm", [](QDialog *d) {
        static_cast<TBarcodeOptForm *>(d)->SetValues(
            {QStringLiteral("T"), QStringLiteral("6"), QStringLiteral("B"), QStringLiteral("5")});
    });
    registerDialog<TSelTableForm>(
        "TSelTableForm", [](QDialog *d) { static_cast<TSelTableForm *>(d)->ComboBox1->addItem(LOAN); });
    registerDialog<TDDListForm>("TDDListForm");
    // The item form with the first item columns placed on its first page.
    registerDialog<TDataEntryForm>("TDataEntryForm", [](QDialog *d) {
        auto *f = static_cast<TDataEntryForm *>(d);
        f->TableName = INVENTORY;
        QTimer::singleShot(0, f, [f] {
            for (int row = 0; row < 8 && row < f->CopyFirstField - 1; ++row)
                if (QTreeWidgetItem *it = f->ListView1->topLevelItem(row); it && !f->IsChecked(row))
                    it->setCheckState(0, Qt::Checked);
        });
    });
    // The inventory's columns on show, one of them given a new name.
    registerDialog<TChangeFieldsForm>("TChangeFieldsForm", [](QDialog *d) {
        auto *f = static_cast<TChangeFieldsForm *>(d);
        QTimer::singleShot(0, f, [f] {
            f->ComboBox1->setCurrentIndex(f->ComboBox1->findText(INVENTORY));
            const auto found = f->ListBox1->findItems(QStringLiteral("CUSTOM1"), Qt::MatchExactly);
            if (found.isEmpty())
                return;
            f->ListBox1->setCurrentItem(found.first());
            f->ListBox1Click();
            f->Edit1->setText(QStringLiteral("SERIAL_NO"));
        });
    });
    // The audit after a scan of the first demo units.
    registerDialog<TAuditDlg>("TAuditDlg", [](QDialog *d) {
        auto *f = static_cast<TAuditDlg *>(d);
        QTimer::singleShot(0, f, [f] {
            f->Timer2Timer();
            DM->ExecQueryTmp(QStringLiteral("SELECT FIRST 6 ") + DM->ItemBarcodeField +
                             QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" ORDER BY ID"));
            QStringList codes;
            for (DM->TmpClientDataSet->First(); !DM->TmpClientDataSet->Eof(); DM->TmpClientDataSet->Next())
                codes << DM->TmpClientDataSet->Fields(0)->AsString();
            DM->TmpClientDataSet->Close();
            for (const QString &c : codes) {
                f->Edit1->setText(c);
                f->Timer1Timer();
            }
        });
    });
}
