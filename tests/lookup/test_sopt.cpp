// The search window's Options against a real server: what OK hands back to
// the window, the width checks, the saved search.ini and who may save it;
// and the type-ahead's expression index, kept by the server's upgrade.
#include "AdminFixture.h"
#include "IniFiles.h"
#include "SearchFixture.h"
#include "SearchOptions.h"
#include "SearchSql.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

using namespace SearchSql;

namespace {

// Drives the search window's Options dialog against a running server and follows each choice to
// the window's fields, to the search.ini stored on the server and to the next opening of the
// window. A DialogScript is queued first; Button1Click() then opens the dialog, and the script's
// callback works its controls and closes it. The fixture reads and replaces the server's file, and
// small helpers turn lists and boxes into strings for comparison. Separate tests cover the width
// rules, the login, and the index behind the type-ahead, the last by restarting the server.
class SoptTest : public SearchWindowTest {
protected:
    // The server's search.ini of the open library as text ("" without one).
    QString serverIni()
    {
        // Fetched from the server on each call, so a comparison is with what was really stored
        // there and not with the window's own settings.
        const QString path = dm->ExecDownloadDataFile(QStringLiteral("search.ini"));
        QFile f(path);
        return !path.isEmpty() && f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void uploadIni(const QByteArray &text)
    {
        QFile f(dm->LibraryDataFolder() + QStringLiteral("search.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closed before the upload, so that the buffered text is on disk when the file is read.
        f.close();
        dm->ExecUploadDataFile(QStringLiteral("search.ini"));
    }
};

// The ASSERT needs a void function, and a failure leaves only tick(); the calling script goes on.
// Changing the check state is enough to move a column into or out of the dialog's chosen list.
void tick(QListWidget *l, const QString &name, bool on)
{
    const auto found = l->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The lists show the width in column 0 and the name in column 1; the result is turned round to
// NAME=width, the form that search.ini uses.
QStringList chosen(QTreeWidget *t)
{
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        out << t->topLevelItem(i)->text(1) + QLatin1Char('=') + t->topLevelItem(i)->text(0);
    return out;
}

QStringList items(QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

} // namespace

TEST(SoptWidthTest, PrintWidthsAreStoredWithAPoint)
{
    // The decimal sign of the locale is accepted and so is a point, and what is stored has a point
    // in either case: "2,5" typed in German becomes "2.5". Empty, unreadable and zero widths
    // become "1.0".
    struct {
        QLocale locale;
        QString typed, stored;
    } cases[] = {
        {QLocale::c(), "2.5", "2.5"},
        {QLocale::c(), "", "1.0"},
        {QLocale::c(), "abc", "1.0"},
        {QLocale::c(), "0", "1.0"},
        {QLocale(QLocale::German, QLocale::Germany), "2,5", "2.5"},
        {QLocale(QLocale::German, QLocale::Germany), "3.8", "3.8"},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(TSOptForm::NormalPrintWidth(c.typed), c.stored) << c.typed.toStdString();
    }
    // The default locale belongs to the whole process, so it is put back before the form is built
    // and before later tests run.
    QLocale::setDefault(QLocale::c());
    TSOptForm f;
    // Grid widths are whole numbers, so their filter refuses the point that print widths accept.
    // The backspace character (8) must pass, or a typed width could not be corrected.
    EXPECT_TRUE(f.ListView1KeyPress('7'));
    EXPECT_TRUE(f.ListView1KeyPress(QChar(8)));
    EXPECT_FALSE(f.ListView1KeyPress('.'));
    EXPECT_TRUE(f.PrintLVKeyPress('.'));
    EXPECT_FALSE(f.PrintLVKeyPress('x'));
    EXPECT_FALSE(f.PrintLVKeyPress(QChar(0x0663))); // an Arabic-Indic digit
    EXPECT_TRUE(f.PrintLVKeyDown(Qt::Key_Return));
}

TEST_F(SoptTest, OkAppliesToTheWindowAndSavesTheFile)
{
    // The two keyword columns are there to be taken out by the dialog. [Other] is a section the
    // dialog does not handle, and it must survive the save.
    uploadIni("[KeywordFields]\r\nITEM_NAME=\r\nNOTES=\r\n[Other]\r\nkeep=1\r\n");
    open(true);
    ASSERT_EQ(items(w->ASCB[0]).last(), "<KEYWORD>");
    // A fresh library lists its own columns.
    EXPECT_EQ(w->GridLst, (QStringList{"ITEM_NAME", "MANUFACTURER", "MODEL", "LOANED"}));
    EXPECT_EQ(w->ListView1->headerItem()->text(1), "^ITEM_NAME");
    EXPECT_EQ(items(w->ASCB[1]).first(), "ITEM_NAME");
    w->ListView1->setColumnWidth(1, 111); // the list's own widths go to the dialog

    DialogScript script;
    // Queued before Button1Click(), because that call returns only after the dialog has closed;
    // the checks inside run while it is open.
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TSOptForm *>(d);
            EXPECT_EQ(f->DefSortCB->currentText(), "ITEM_NAME");
            EXPECT_EQ(chosen(f->ListView1),
                      (QStringList{"ITEM_NAME=111", "MANUFACTURER=120", "MODEL=100", "LOANED=60"}));
            EXPECT_EQ(TSOptForm::Checked(f->KeywordLB), (QStringList{"ITEM_NAME", "NOTES"}));
            // Grid: MANUFACTURER out, CATEGORY in at 80, then moved above LOANED.
            tick(f->CheckListBox1, "MANUFACTURER", false);
            // A newly ticked column goes to the end: with MANUFACTURER out the list is ITEM_NAME,
            // MODEL, LOANED, CATEGORY. Row 3 is therefore CATEGORY, and BitBtn3Click() moves it up
            // one place, above LOANED.
            tick(f->CheckListBox1, "CATEGORY", true);
            f->ListView1->setCurrentItem(f->ListView1->topLevelItem(3));
            f->BitBtn3Click();
            EXPECT_EQ(chosen(f->ListView1),
                      (QStringList{"ITEM_NAME=111", "MODEL=100", "CATEGORY=80", "LOANED=60"}));
            // Print: cleared, then two columns; a width that is no number.
            f->BitBtn6Click();
            // The print list follows the order of ticking, so row 1 is CATEGORY. Its width "x" is
            // handed back as 1.0, while TYPE keeps the 2.5 it was given when ticked.
            tick(f->PrintFieldsLB, "TYPE", true);
            tick(f->PrintFieldsLB, "CATEGORY", true);
            f->PrintLV->topLevelItem(1)->setText(0, "x");
            f->PgOrientRG->button(1)->setChecked(true);
            // Advanced columns and no keyword columns.
            for (int i = 0; i < f->CheckListBox2->count(); ++i)
                f->CheckListBox2->item(i)->setCheckState(Qt::Unchecked);
            // Ticked in reverse on purpose: the result must follow the order of the check list,
            // ITEM_NAME before MODEL.
            tick(f->CheckListBox2, "MODEL", true);
            tick(f->CheckListBox2, "ITEM_NAME", true);
            tick(f->KeywordLB, "ITEM_NAME", false);
            tick(f->KeywordLB, "NOTES", false);
            // No choice at all; the window must fall back to DefaultSS(1) and not keep an empty
            // column.
            f->SSCB[1]->setCurrentIndex(-1);
            f->SSCB[2]->setCurrentIndex(f->SSCB[2]->findText("SERIAL"));
            f->BSCB[0]->setCurrentIndex(f->BSCB[0]->findText("MANUFACTURER"));
            f->DefSortCB->setCurrentIndex(f->DefSortCB->findText("MODEL"));
            f->RadioGroup1->button(2)->setChecked(true);
            f->BitBtn1Click();
            return DialogScript::FormResult;
        },
        "TSOptForm");
    w->Button1Click();
    // Nothing left in the script proves that the dialog opened; otherwise the checks inside the
    // callback would have been skipped without a failure.
    EXPECT_EQ(script.remaining(), 0);

    EXPECT_EQ(w->GridLst, (QStringList{"ITEM_NAME", "MODEL", "CATEGORY", "LOANED"}));
    EXPECT_EQ(w->GridWidths, (QList<int>{111, 100, 80, 60}));
    EXPECT_EQ(w->PrintLst, (QStringList{"TYPE=2.5", "CATEGORY=1.0"}));
    // The check list's order, and no "<KEYWORD>" without keyword columns.
    EXPECT_EQ(items(w->ASCB[2]), (QStringList{"ITEM_NAME", "MODEL"}));
    EXPECT_TRUE(w->KeywordFields.isEmpty());
    EXPECT_EQ(w->SS[1], w->DefaultSS(1));
    EXPECT_EQ(w->SSBtn[2]->text(), "SERIAL");
    EXPECT_EQ(w->BSLabel[0]->text(), "MANUFACTURER");
    EXPECT_EQ(w->SortFields, QStringList{"MODEL"});
    // MODEL is now the second grid column, since MANUFACTURER is gone, so the sort mark stands in
    // header column 2.
    EXPECT_EQ(w->ListView1->headerItem()->text(2), "^MODEL");
    EXPECT_EQ(w->TopTab, 2);
    EXPECT_EQ(w->PageOrientation, 1);

    // Downloaded again, so these values are what the server holds and not what the window has in
    // memory.
    TMemIniFile ini(dm->ExecDownloadDataFile(QStringLiteral("search.ini")));
    EXPECT_EQ(ini.ReadSection("SearchBy"), (QStringList{"ITEM_NAME", "MODEL"}));
    EXPECT_EQ(ini.ReadSectionValues("Grid"),
              (QStringList{"ITEM_NAME=111", "MODEL=100", "CATEGORY=80", "LOANED=60"}));
    EXPECT_TRUE(ini.ReadSection("KeywordFields").isEmpty());
    EXPECT_EQ(ini.ReadSectionValues("PrintColumns"), (QStringList{"TYPE=2.5", "CATEGORY=1.0"}));
    EXPECT_EQ(ini.ReadString("db", "all_copies", ""), "y");
    EXPECT_EQ(ini.ReadString("db", "sort_field", ""), "MODEL");
    EXPECT_EQ(ini.ReadString("db", "top_tab", ""), "2");
    EXPECT_EQ(ini.ReadString("PrintOptions", "orientation", ""), "1");
    EXPECT_EQ(ini.ReadString("Other", "keep", ""), "1");

    // The next start reads it back.
    open(true);
    EXPECT_EQ(w->GridLst, (QStringList{"ITEM_NAME", "MODEL", "CATEGORY", "LOANED"}));
    EXPECT_EQ(w->PageControl1->currentIndex(), 2);
    EXPECT_EQ(w->SS[2], "SERIAL");
}

// Keyword columns ticked in the dialog: each advanced-search box ends in
// "<KEYWORD>" once, and the file names the columns but not "<KEYWORD>".
TEST_F(SoptTest, KeywordColumnsPutKeywordIntoEveryAdvancedBox)
{
    open(true);
    // Without this start the entries found later could come from the loaded settings instead of
    // the dialog.
    ASSERT_TRUE(w->KeywordFields.isEmpty());
    for (QComboBox *cb : w->ASCB)
        ASSERT_LT(cb->findText("<KEYWORD>"), 0);
    DialogScript script;
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TSOptForm *>(d);
            tick(f->KeywordLB, "ITEM_NAME", true);
            tick(f->KeywordLB, "MANUFACTURER", true);
            f->BitBtn1Click();
            return DialogScript::FormResult;
        },
        "TSOptForm");
    w->Button1Click();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_EQ(w->KeywordFields, (QStringList{"ITEM_NAME", "MANUFACTURER"}));
    for (QComboBox *cb : w->ASCB) {
        EXPECT_EQ(items(cb).last(), "<KEYWORD>");
        // Counted as well as found at the end, because applying the options to a filled box could
        // add the entry a second time.
        EXPECT_EQ(items(cb).count("<KEYWORD>"), 1);
    }
    // Chosen in the third box on the advanced page, it shows the status line.
    w->PageControl1->setCurrentIndex(1);
    w->ASCB[2]->setCurrentIndex(w->ASCB[2]->count() - 1);
    EXPECT_EQ(w->StatusBar1->currentMessage(), "* <KEYWORD> : ITEM_NAME,MANUFACTURER");
    TMemIniFile ini(dm->ExecDownloadDataFile(QStringLiteral("search.ini")));
    EXPECT_EQ(ini.ReadSection("KeywordFields"), (QStringList{"ITEM_NAME", "MANUFACTURER"}));
    EXPECT_FALSE(ini.ReadSection("SearchBy").contains("<KEYWORD>"));

    // The next start shows it in every box too.
    open(true);
    for (QComboBox *cb : w->ASCB)
        EXPECT_EQ(items(cb).last(), "<KEYWORD>");
}

TEST_F(SoptTest, BadGridWidthClearsNothingAndSavesNothing)
{
    open(true);
    const QString before = serverIni();
    const QStringList grid = w->GridLst;
    DialogScript script;
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TSOptForm *>(d);
            // Empties the dialog's print list first, so that a partial OK would show: the bad grid
            // width must stop everything, and the window's print list must stay filled.
            f->BitBtn6Click();
            f->ListView1->topLevelItem(1)->setText(0, "");
            // The answer is queued before OK is pressed, since the message appears inside that
            // call.
            DialogScript::active()->answer(mrOk, "whole number");
            f->BitBtn1Click();
            // Still open, both lists as they were.
            EXPECT_TRUE(f->isVisible());
            // The refused OK leaves the dialog on page 2.
            EXPECT_EQ(f->PageControl1->currentIndex(), 2);
            return int(mrCancel);
        },
        "TSOptForm");
    w->Button1Click();
    EXPECT_EQ(w->GridLst, grid);
    EXPECT_FALSE(w->PrintLst.isEmpty());
    EXPECT_EQ(serverIni(), before);
}

TEST_F(SoptTest, OptionsNeedTheAdministratorLoginAndSession)
{
    setAdminLogin(*dm, "boss", "secret");
    open(true);
    {
        // With an administrator login set, the button asks for it first. Cancelling leads to the
        // message, and the options are not opened. The inner block ends the script before the rest
        // of the test.
        DialogScript script;
        script.form([](QDialog *) { return int(mrCancel); }, "TLoginForm")
            .answer(mrOk, "administrator login");
        w->Button1Click();
    }
    // The login is cleared while this session is still open, and the window goes before the
    // connection it works with.
    setAdminLogin(*dm, "", "");
    w.reset();

    // A public session neither saves nor gets past the server with the file.
    uploadIni("[db]\r\ntop_tab=1\r\n");
    dm.reset();
    start(QLatin1Char('S'));
    DM = dm.get();
    open(true);
    // Two separate refusals are tested: the window declines to save, and then the file is uploaded
    // directly, past the window, so the server has to keep top_tab=1 by itself.
    EXPECT_FALSE(w->SaveSearchSettings());
    QFile f(dm->LibraryDataFolder() + QStringLiteral("search.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[db]\r\ntop_tab=2\r\n");
    f.close();
    dm->ExecUploadDataFile(QStringLiteral("search.ini"));
    EXPECT_TRUE(serverIni().contains("top_tab=1"));
}

TEST_F(SoptTest, TypeAheadRunsOnTheExpressionIndexWithTheSameValues)
{
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9201, 'abacus')");
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9202, 'ABACUS')");
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9203, 'O''Brien wrench')");
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9204, 'Abacus')");
    // Collects the first field of each row, in the order of the query.
    auto values = [this](const QString &sql) {
        dm->ExecQueryTmp2(sql);
        QStringList out;
        for (dm->TmpClientDataSet2->First(); !dm->TmpClientDataSet2->Eof(); dm->TmpClientDataSet2->Next())
            out << dm->TmpClientDataSet2->Fields(0)->AsString();
        return out;
    };
    // The old form of the query is the measure. The length counts the typed characters, before
    // SearchValue prepares them for SQL: "o'" compares the first two characters although its quote
    // needs doubling. "%" is an ordinary character here, because the comparison is with = and not
    // LIKE.
    for (const QString typed : {"", "a", "AB", "o'", "o'b", "dr", "zzz", "%"}) {
        QString before = "SELECT DISTINCT ITEM_NAME FROM INVENTORY";
        if (!typed.isEmpty())
            before +=
                QString(" WHERE UPPER(LEFT(ITEM_NAME,%1))='%2'").arg(typed.size()).arg(SearchValue(typed));
        before += " ORDER BY ITEM_NAME ROWS 500";
        EXPECT_EQ(values(TypeAheadSql("ITEM_NAME", "INVENTORY", typed)), values(before))
            << typed.toStdString();
    }
    // abacus, ABACUS and Abacus stay three values beside O'Brien wrench; an index on upper case
    // must not merge spellings.
    EXPECT_EQ(
        values("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO > 9200 GROUP BY ITEM_NAME ORDER BY ITEM_NAME")
            .size(),
        4);

    // A library without the index gets it back when the server opens it.
    const QString count =
        "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_INVENTORY_ITEM_NAME_UP' "
        "AND RDB$EXPRESSION_SOURCE IS NOT NULL";
    ASSERT_EQ(values(count), QStringList{"1"});
    dm->ExecQueryDirect("DROP INDEX IX_INVENTORY_ITEM_NAME_UP");
    // Confirms that the index is really gone, so the 1 at the end can come only from reopening the
    // library.
    ASSERT_EQ(values(count), QStringList{"0"});
    // The client is closed before its server is replaced, and DM is cleared so that nothing uses
    // the destroyed object.
    dm.reset();
    DM = nullptr;
    std::unique_ptr<TestServer> again = TestServer::reopen(*server);
    ASSERT_TRUE(again->started()) << again->output().toStdString();
    // The old object is needed until reopen() has returned. release() then hands the new server to
    // the fixture's pointer; otherwise it would be destroyed at the end of this test.
    delete server;
    server = again.release();
    // Written before start(), so that the client finds the port of the new server.
    writeLinkIni(AppFolder, server->port());
    start();
    DM = dm.get();
    EXPECT_EQ(values(count), QStringList{"1"});
}
