// The settings dialog on the demo library as it ships: Save on the stock
// settings row, rule edits that only Save keeps, and the view page designer
// opened from "View Pages" with every table it offers.
#include "AdminFixture.h"
#include "LoanRules.h"
#include "RegisterAdmin.h"
#include "RuleDialogs.h"
#include "SettingsDialog.h"
#include "SettingsSmallDialogs.h"
#include "TestFiles.h"
#include "ViewPageDesigner.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {
// Runs the settings dialog on a server set up with the demo library, mostly through real mouse
// clicks and key presses. The suite replaces the shared test server once, and each test then
// starts its own dm on it. Helpers bring a page to the front, find its buttons by caption and
// confirm dialogs through their OK button, so the dialogs' own checks take part. A DialogScript
// has to be filled before the click that opens a modal dialog, because the click returns only
// after that dialog has closed. Results are read from dm, from the workstation's files and from
// the server's copies.
class DemoSettingsTest : public TdmTest {
protected:
    // GoogleTest calls this once before the first test of the suite, so the tests share one demo
    // server. The old server is deleted first because the pointer is overwritten.
    static void SetUpTestSuite()
    {
        delete server;
        server = new TestServer({}, true);
    }
    void SetUp() override
    {
        TdmTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be checked
        // before going on.
        if (HasFatalFailure())
            return;
        RegisterAdminWindows();
        start();
    }
    void TearDown() override
    {
        // The default locale belongs to the whole process and one test changes it; TearDown
        // restores it even when that test fails.
        QLocale::setDefault(QLocale::system());
        TdmTest::TearDown();
    }
    // Returns the first visible button with this caption. Buttons on a page that is not in front
    // are skipped, so showPage has to come first. If none fits, the failure is recorded and null
    // returned.
    static QPushButton *button(QWidget *in, const QString &caption)
    {
        for (QPushButton *b : in->findChildren<QPushButton *>())
            if (b->text() == caption && b->isVisible())
                return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
    // Presses the real OK button, so the dialog's checks run as for a user. It returns void
    // because ASSERT_TRUE needs that, and a failed assert leaves only this helper.
    static void clickOk(QDialog *d)
    {
        QDialogButtonBox *box = d->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(box);
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    static void showPage(TOptionsForm &f, const char *page)
    {
        f.PageControl1->setCurrentWidget(f.findChild<QWidget *>(QLatin1String(page)));
    }
    // Reads the server's copy of a library file; localFile reads the workstation's. Comparing the
    // two shows whether a save got as far as the server.
    QString serverFile(const QString &name) const
    {
        return QString::fromUtf8(readFile(server->dataDir() + QStringLiteral("/libdata/db/") + name));
    }
    QString localFile(const QString &name) const
    {
        return QString::fromUtf8(readFile(dm->LibraryDataFolder() + name));
    }
    // Adds a loan rule through the Loan Options page's "Add" and its dialog.
    void addLoanRule(TOptionsForm &f, const QString &period)
    {
        showPage(f, "TabSheet4");
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *r = static_cast<TLoanRuleForm *>(d);
                // The last entry is taken in both boxes, so the rule has values that fit whatever
                // the demo data holds.
                r->ItemValueCB->setCurrentIndex(r->ItemValueCB->count() - 1);
                r->PatronValueCB->setCurrentIndex(r->PatronValueCB->count() - 1);
                r->LoanPeriodEd->setText(period);
                clickOk(d);
                return DialogScript::FormResult;
            },
            QStringLiteral("TLoanRuleForm"));
        // The search is limited to the Loan Options page, so an "Add" elsewhere in the dialog
        // cannot be hit by mistake.
        QTest::mouseClick(button(f.findChild<QWidget *>(QStringLiteral("TabSheet4")), QStringLiteral("Add")),
                          Qt::LeftButton);
    }
};
} // namespace

// The stock row of a new library, as the demo library has it, saves
// untouched; in a comma-decimal locale too.
TEST_F(DemoSettingsTest, SaveOnTheStockRowIsAccepted)
{
    for (const char *locale : {"en_US", "de_DE"}) {
        // Set before the dialog is built, so that it both fills its boxes and reads them back in
        // this locale. In de_DE an amount such as 0.5 shows as "0,5".
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        TOptionsForm f;
        f.show();
        DialogScript script; // any message box fails the test
        QTest::mouseClick(f.BitBtn5, Qt::LeftButton);
        EXPECT_EQ(f.result(), int(mrOk)) << locale << ": " << MessageLog::last().toStdString();
        EXPECT_EQ(dm->BrowserWidth, 240) << locale;
    }
}

TEST_F(DemoSettingsTest, RuleEditsAreKeptOnlyBySaveAndReachTheServer)
{
    // File text and rule count are taken first and later checks are relative to them, so the test
    // does not depend on how many rules the demo library has.
    const QString before = localFile(QStringLiteral("loan.txt"));
    const int rules = dm->LoanRulesList->Count();
    {
        TOptionsForm f;
        f.show();
        addLoanRule(f, QStringLiteral("9"));
        // The list in memory grows as soon as the rule dialog closes, while the file must stay as
        // it was until Save.
        ASSERT_EQ(dm->LoanRulesList->Count(), rules + 1);
        EXPECT_EQ(localFile(QStringLiteral("loan.txt")), before) << "written before Save";
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton); // Cancel
    }
    // Cancel has to take the added rule out of the list again, not just close the window.
    EXPECT_EQ(dm->LoanRulesList->Count(), rules);
    {
        // Esc cancels as Cancel does.
        TOptionsForm f;
        f.show();
        addLoanRule(f, QStringLiteral("9"));
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    }
    EXPECT_EQ(dm->LoanRulesList->Count(), rules);
    {
        TOptionsForm f;
        f.show();
        addLoanRule(f, QStringLiteral("9"));
        // Nothing is queued, so a message box during the save would fail the test.
        DialogScript script;
        QTest::mouseClick(f.BitBtn5, Qt::LeftButton);
        EXPECT_EQ(f.result(), int(mrOk)) << MessageLog::last().toStdString();
    }
    const QStringList lines = serverFile(QStringLiteral("loan.txt")).split(QStringLiteral("\r\n"));
    // A rule takes four lines: borrower, item, period and limit. The division ignores an empty
    // string after a final line break: two rules give nine parts, and 9 / 4 is 2.
    EXPECT_EQ(lines.size() / 4, rules + 1) << "the server's copy, which every workstation loads";
    EXPECT_EQ(lines.value(4 * rules + 2), QStringLiteral("9"));
    // Another workstation starts with the saved rule.
    dm.reset();
    start();
    EXPECT_EQ(dm->LoanRulesList->Count(), rules + 1);
}

TEST_F(DemoSettingsTest, RuleListsShowTitledColumns)
{
    TOptionsForm f;
    f.show();
    // Adds a rule with known contents, so the last row can be checked whatever rules were there
    // before.
    addLoanRule(f, QStringLiteral("9"));
    const struct {
        QTreeWidget *list;
        QStringList captions;
    } lists[] = {
        {f.LoanRulesLV, {"Item", "Borrower", "Loan Period", "Quantity Limit"}},
        {f.FineRulesLV, {"Item", "Borrower", "Fine Amount"}},
    };
    for (const auto &l : lists) {
        QTreeWidgetItem *h = l.list->headerItem();
        // A wrong number of columns stops the test here, before the loop reads captions by index.
        ASSERT_EQ(l.list->columnCount(), l.captions.size());
        for (int c = 0; c < l.captions.size(); ++c) {
            EXPECT_EQ(h->text(c), l.captions[c]);
            // The item and borrower columns are 150 wide, those after them 100.
            EXPECT_EQ(l.list->columnWidth(c), c < 2 ? 150 : 100) << c;
        }
    }
    const TLoanRuleObject *r = dm->LoanRulesList->Rules(dm->LoanRulesList->Count() - 1);
    QTreeWidgetItem *row = f.LoanRulesLV->topLevelItem(f.LoanRulesLV->topLevelItemCount() - 1);
    EXPECT_EQ(row->text(0), r->ItemField() + QLatin1Char('=') + r->ItemValue());
    EXPECT_EQ(row->text(1), r->PatronField() + QLatin1Char('=') + r->PatronValue());
    EXPECT_EQ(row->text(2), QStringLiteral("9"));
    EXPECT_EQ(row->text(3), QString()); // no limit
    // Cancel drops the added rule, so this test leaves no change in the rule file.
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
}

TEST_F(DemoSettingsTest, ViewPagesOpensTheDesignerOnThePickedTable)
{
    TOptionsForm f;
    f.show();
    showPage(f, "TabSheet2");
    // Filled inside the first callback and checked after the click, when both dialogs have closed.
    QStringList offered;
    DialogScript script;
    // The order matters: the table picker comes first, and its OK opens the designer.
    script
        .form(
            [&](QDialog *d) {
                auto *sel = static_cast<TSelTableForm *>(d);
                for (int i = 0; i < sel->ComboBox1->count(); ++i)
                    offered << sel->ComboBox1->itemText(i);
                sel->ComboBox1->setCurrentIndex(sel->ComboBox1->findText(QStringLiteral("LOAN")));
                clickOk(d);
                return DialogScript::FormResult;
            },
            QStringLiteral("TSelTableForm"))
        .form(
            [&](QDialog *d) {
                auto *v = static_cast<TPrtHtmlDlg *>(d);
                EXPECT_TRUE(v->windowTitle().endsWith(QStringLiteral(" - LOAN")));
                QStringList fields;
                for (int i = 0; i < v->ListBox1->count(); ++i)
                    fields << v->ListBox1->item(i)->text();
                // DUEDATE belongs to the loan itself, TITLE and NAME to its item and borrower, so
                // the field list has to cover the joined tables.
                EXPECT_TRUE(fields.contains(QStringLiteral("DUEDATE")));
                EXPECT_TRUE(fields.contains(QStringLiteral("TITLE")));
                EXPECT_TRUE(fields.contains(QStringLiteral("NAME")));
                EXPECT_EQ(v->ComboBox1->currentText(), TPrtHtmlDlg::NoTemplates);
                // The sample row: the newest loan with its item's title and borrower's name.
                EXPECT_FALSE(v->Table1->IsEmpty());
                EXPECT_FALSE(v->Table1->FieldByName(QStringLiteral("TITLE"))->AsString().isEmpty());
                EXPECT_FALSE(v->Table1->FieldByName(QStringLiteral("NAME"))->AsString().isEmpty());
                return int(mrCancel);
            },
            QStringLiteral("TPrtHtmlDlg"));
    QTest::mouseClick(button(&f, QStringLiteral("View Pages")), Qt::LeftButton);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("INVENTORY"), QStringLiteral("INVENTORY_NEW"),
                                    QStringLiteral("ITEMS"), QStringLiteral("BORROWERS"),
                                    QStringLiteral("BORROWERS_NEW"), QStringLiteral("LOAN")}));
    // If the designer had not opened, its callback and all the checks in it would have been
    // skipped unnoticed; a remaining count of 0 rules that out.
    EXPECT_EQ(script.remaining(), 0);
}

// Every table the picker offers gives the designer a sample row on the
// demo library.
TEST_F(DemoSettingsTest, EverySampleQueryRunsOnTheDemoLibrary)
{
    // This picker is not shown; it only supplies the table names. LOAN is added by hand so that
    // the loop covers it too.
    TSelTableForm sel;
    sel.ComboBox1->addItem(LOAN);
    for (int i = 0; i < sel.ComboBox1->count(); ++i) {
        TPrtHtmlDlg d;
        // The sample query depends on the table name, so it is set before SampleSql is called.
        d.ATableName = sel.ComboBox1->itemText(i);
        EXPECT_NO_THROW(dm->ExecQueryTmp(d.SampleSql())) << d.ATableName.toStdString();
        // For the two _NEW tables the query only has to run; they are allowed to have no row.
        if (d.ATableName != INVENTORY_NEW && d.ATableName != BORROWERS_NEW)
            EXPECT_FALSE(dm->TmpClientDataSet->IsEmpty()) << d.ATableName.toStdString();
    }
}

// Every tab stays in sight on every page: the dialog is never narrower than
// its tab bar, which fits a 1280 x 800 screen in the large font too; the
// placement is kept in "opt.wnd".
TEST_F(DemoSettingsTest, EveryTabInSightAndPlacementKept)
{
    const QString placement = dm->LibraryDataFolder() + QStringLiteral("opt.wnd");
    writeFile(placement, "Left=20\r\nTop=30\r\nWidth=900\r\nHeight=500\r\nMaximized=N\r\n");
    for (bool large : {false, true}) {
        // Set before the dialog is built, so that its layout is worked out with the font under
        // test.
        dm->FontLarge = large;
        TOptionsForm f;
        f.show();
        // Lets the pending show and layout events finish, so the sizes measured below are final.
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.isMaximized());
        // Only the height is held to the file. The width of 900 may have to grow to fit the tab
        // bar.
        EXPECT_EQ(f.height(), 500) << large;
        QTabBar *bar = f.PageControl1->tabBar();
        EXPECT_LE(f.minimumSizeHint().width(), 1280) << large;
        EXPECT_LE(f.minimumSizeHint().height(), 700) << large;
        // The page control must ask for at least the full width of its tabs, otherwise the bar
        // could be squeezed and start to scroll.
        EXPECT_GE(f.PageControl1->minimumSizeHint().width(), bar->sizeHint().width()) << large;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            EXPECT_EQ(f.PageControl1->currentIndex(), i) << bar->tabText(i).toStdString();
            // Checked again after each click, because changing the page could scroll the bar and
            // push a tab out of sight.
            for (int j = 0; j < bar->count(); ++j)
                if (bar->isTabVisible(j))
                    EXPECT_TRUE(bar->rect().contains(bar->tabRect(j))) << bar->tabText(j).toStdString();
        }
        // 520 differs from the 500 in the file, so finding it afterwards proves that closing with
        // Esc wrote the placement.
        f.resize(f.width(), 520);
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_TRUE(localFile(QStringLiteral("opt.wnd")).contains(QStringLiteral("Height=520"))) << large;
        // Closing has just stored 520; the second pass needs the file at 500 again.
        writeFile(placement, "Left=20\r\nTop=30\r\nWidth=900\r\nHeight=500\r\nMaximized=N\r\n");
    }
    dm->FontLarge = false;
}

// After "Change Field Names" the other pages keep what was typed, and a desk
// column that no longer exists is cleared in the row at once.
TEST_F(DemoSettingsTest, ChangeFieldNamesKeepsEditsAndClearsStaleDeskColumns)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE OPTIONS SET EXPATRONFIELD='OLD_NAME'"));
    dm->LoadDbOptions();
    // Makes sure the outdated name really was loaded; otherwise the check for an empty field below
    // would prove nothing.
    ASSERT_EQ(dm->ExtraPatronField, QStringLiteral("OLD_NAME"));
    TOptionsForm f;
    f.show();
    f.ReceiptHeadingEd->setText(QStringLiteral("typed, not saved"));
    showPage(f, "TabSheet2");
    {
        DialogScript script;
        // The field name dialog is cancelled, so the clean-up of the outdated column must not
        // depend on a name being changed.
        script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TChangeFieldsForm"));
        QTest::mouseClick(button(&f, QStringLiteral("Change Field Names")), Qt::LeftButton);
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(f.ReceiptHeadingEd->text(), QStringLiteral("typed, not saved"));
    EXPECT_TRUE(dm->ExtraPatronField.isEmpty());
    // Read before Save is pressed, so the column must have been cleared in the table already.
    dm->ExecQuery3(QStringLiteral("SELECT EXPATRONFIELD FROM OPTIONS"));
    EXPECT_TRUE(dm->ClientDataSet3->Fields(0)->AsString().trimmed().isEmpty());
    DialogScript script;
    // The outdated column must not hold up the save: no message is expected and the dialog has to
    // close with OK.
    QTest::mouseClick(f.BitBtn5, Qt::LeftButton);
    EXPECT_EQ(f.result(), int(mrOk)) << MessageLog::last().toStdString();
}
