// The public search window, its statements on Firebird, and the desk and
// intake launchers, against a real server with the demo library.
#include "AppEvents.h"
#include "Launcher.h"
#include "LibraryChooser.h"
#include "ModalLoop.h"
#include "ProbeWindow.h"
#include "PublicSearch.h"
#include "ReportDocument.h"
#include "SearchFixture.h"
#include "SearchSql.h"
#include "WindowRegistry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

using namespace SearchSql;

// A plain TEST without the fixture: the SearchSql builders turn their arguments into text, so
// these checks need neither a window nor a server. A changed space or bracket in a statement fails
// here, even where Firebird would accept it.
TEST(SearchSqlTest, StatementsOfTheSearches)
{
    // The two key columns lead the select list, with the A. prefix, and the grid's columns follow
    // in their own order. The second call has the keys as its grid: they are not selected twice.
    const QStringList grid{"ISBN", "AUTHOR", "TITLE", "LOANED"};
    EXPECT_EQ(
        BuildSearchSelect(grid, "ITEMS", "INVENTORY", "IDNO", "ID"),
        "SELECT A.IDNO, A.ID, ISBN, AUTHOR, TITLE, LOANED FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO");
    EXPECT_EQ(BuildSearchSelect({"IDNO", "ID"}, "ITEMS", "INVENTORY", "IDNO", "ID"),
              "SELECT A.IDNO, A.ID FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO");
    // Each row pairs a builder's result with its exact text. Column name and value are upper-cased
    // and a quote is doubled, so o'brien becomes '%O''BRIEN%'. An empty simple value gives no
    // condition, nor does an advanced search whose first value is empty, even with "b" in the
    // second; the browse builder just skips its empty boxes. OrderedQuery ends with ID, which
    // makes the order of equal rows definite, and does not add it twice. BuildPrintSql swaps the
    // select list and keeps the join and the order.
    struct {
        QString got, want;
    } cases[] = {
        {SimpleCondition("title", "o'brien", {}), " WHERE UPPER(TITLE) LIKE '%O''BRIEN%'"},
        {SimpleCondition("TITLE", QString::fromUtf8("caf\xc3\xa9"), {}),
         QString::fromUtf8(" WHERE UPPER(TITLE) LIKE '%CAF\xc3\xa9%'")},
        {SimpleCondition("TITLE", "", {}), ""},
        {SimpleCondition("SUBJECTS", "x", {"S1", "S2"}),
         " WHERE UPPER(S1) LIKE '%X%' OR UPPER(S2) LIKE '%X%'"},
        {AdvancedCondition({"TITLE", "a"}, {"AUTHOR", "b"}, {"ISBN", "c"}, true, {}),
         " WHERE UPPER(TITLE) LIKE '%A%' OR UPPER(AUTHOR) LIKE '%B%' OR UPPER(ISBN) LIKE '%C%'"},
        {AdvancedCondition({"TITLE", ""}, {"AUTHOR", "b"}, {}, false, {}), ""},
        {AdvancedCondition({"<KEYWORD>", "k"}, {"AUTHOR", "b"}, {}, false, {"ITEM_NAME", "NOTES"}),
         " WHERE (UPPER(ITEM_NAME) LIKE '%K%' OR UPPER(NOTES) LIKE '%K%') AND UPPER(AUTHOR) LIKE '%B%'"},
        {BrowseCondition({"A", "B", "C"}, {"", "x", ""}), " WHERE (UPPER(B) LIKE '%X%')"},
        {BrowseCondition({"A", "B", "C"}, {"", "", ""}), ""},
        {TypeAheadSql("MODEL", "INVENTORY", "ab'"),
         "SELECT MODEL FROM INVENTORY WHERE UPPER(MODEL) STARTING WITH 'AB''' GROUP BY MODEL ORDER BY MODEL "
         "ROWS 500"},
        {OrderedQuery("Q", SortText({"TITLE", "AUTHOR"}, {false, true}), {"TITLE", "AUTHOR"}, "ID"),
         "Q ORDER BY TITLE,AUTHOR DESC, ID"},
        {OrderedQuery("Q", "ID", {"ID"}, "ID"), "Q ORDER BY ID"},
        {OrderedQuery("Q", "", {}, "ID"), "Q ORDER BY ID"},
        {BuildPrintSql(
             {"TITLE=3.8", "AUTHOR=1.6", "ISBN=1.2"},
             "SELECT A.IDNO, A.ID FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY TITLE, ID", "ID"),
         "SELECT ID, TITLE, AUTHOR, ISBN FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY TITLE, ID"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want);
    // Led by the items only when the condition names no unit column outside its values.
    const QString join = "SELECT A.IDNO, A.ID FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO";
    // The +0 makes the right side an expression, so Firebird cannot look up INVENTORY by an index
    // on IDNO. That pushes it to read INVENTORY first and then find the matching ITEMS rows.
    const QString led = "SELECT A.IDNO, A.ID FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO+0";
    // A. inside a quoted value must not count as a unit column: '%A. B%' stays led by the items,
    // while UPPER(A.BARCODE) does not. The doubled quote in IT''S does not end the value, so the
    // A. after it is still text. A join without a condition is left as it is.
    struct {
        QString condition;
        bool itemsLed;
    } leads[] = {
        {" WHERE (UPPER(B.ITEM_NAME) LIKE '%A. B%' OR UPPER(B.MODEL) LIKE '%X%')", true},
        {" WHERE UPPER(B.ITEM_NAME) LIKE '%X%' AND UPPER(A.BARCODE) LIKE '%Y%'", false},
        {" WHERE (UPPER(A.CALL) LIKE '%X%')", false},
        {" WHERE UPPER(B.NOTES) LIKE '%IT''S A.%'", true},
        {"", false},
    };
    for (const auto &c : leads)
        EXPECT_EQ(ItemsLedSearch(join + c.condition, "IDNO"), (c.itemsLed ? led : join) + c.condition)
            << c.condition.toStdString();
    // Column names go into a statement as bare text, unlike values, which are quoted. A name
    // therefore has to match a listed column as a whole; only its case may differ.
    EXPECT_TRUE(KnownColumn("title", {"TITLE"}));
    EXPECT_FALSE(KnownColumn("TITLE) OR 1=1 --", {"TITLE"}));
    EXPECT_FALSE(KnownColumn("NOPE", {"TITLE"}));
}

namespace {

// Takes the probe windows out of the registry after each test, also after those that registered
// none, so that a factory from the launcher test cannot serve a later one. The base class then
// destroys the search window before the TDM it works with.
class LookupTest : public SearchWindowTest {
protected:
    void TearDown() override
    {
        UnregisterWindow("TCheckIOForm");
        UnregisterWindow("TLibNewForm");
        UnregisterWindow("TPatronsNewForm");
        SearchWindowTest::TearDown();
    }
};

} // namespace

TEST_F(LookupTest, SearchesRunOnFirebird)
{
    open();
    // GridLst and GridWidths go together by index, and BuildResultColumns has to follow a change
    // to them. Result column 0 is not one of these fields: GridLst[0] is shown in column 1,
    // GridLst[1] in column 2.
    w->GridLst = {"ITEM_NAME", "MODEL"};
    w->GridWidths = {120, 80};
    w->BuildResultColumns();
    // Every builder's statement runs; quotes stay inside the pattern.
    w->SSCB->setEditText("o'brien");
    w->SS1BtnClick(0);
    // An empty result, not an error: a quote that ended the pattern early would leave a statement
    // Firebird refuses.
    EXPECT_EQ(w->RecNoLabel->text(), "0/0");
    w->AllItemsBtnClick();
    const int all = w->ListView1->topLevelItemCount();
    ASSERT_GT(all, 0);
    EXPECT_TRUE(w->LastFullQuery.endsWith("ORDER BY B.ITEM_NAME, A.ID")) << w->LastFullQuery.toStdString();
    EXPECT_EQ(w->RecNoLabel->text(), QString("1/%1").arg(all));
    const QString first = w->ListView1->topLevelItem(0)->text(1);
    // The first three letters of a name that is in the list, so the search below is bound to find
    // at least that row, whatever the demo library holds.
    w->ASEd[0]->setText(first.left(3));
    w->ASCB[0]->clear();
    w->ASCB[0]->addItems({"ITEM_NAME", "<KEYWORD>"});
    w->KeywordFields = {"ITEM_NAME", "NOTES"};
    // Row 1 is <KEYWORD>, which is no column: the search replaces it with an OR over
    // KeywordFields, in brackets so that it stays one condition beside the other fields.
    w->ASCB[0]->setCurrentIndex(1);
    w->BitBtn1Click();
    EXPECT_GT(w->ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(w->LastQuery.contains("(UPPER(B.ITEM_NAME) LIKE")) << w->LastQuery.toStdString();
    // A header click flips the default sort column.
    w->ListView1ColumnClick(1);
    EXPECT_TRUE(w->LastFullQuery.endsWith("ORDER BY B.ITEM_NAME DESC, A.ID"))
        << w->LastFullQuery.toStdString();
    // Column 0 has no field behind it, so a click there leaves the order, still descending, as it
    // was.
    w->ListView1ColumnClick(0);
    EXPECT_TRUE(w->LastFullQuery.endsWith("ORDER BY B.ITEM_NAME DESC, A.ID"));
}

// AUDIT is a column of both tables: as a result, keyword, sort and printed
// column it is the item's (its demo value is "N"; the units' is empty).
TEST_F(LookupTest, ColumnOfBothTablesSearchesSortsAndPrints)
{
    open();
    w->GridLst = {"ITEM_NAME", "AUDIT"};
    w->GridWidths = {120, 40};
    w->BuildResultColumns();
    w->KeywordFields = {"AUDIT"};
    w->ASCB[0]->clear();
    w->ASCB[0]->addItems({"AUDIT", "<KEYWORD>"});
    // Row 0 searches AUDIT as a plain field, row 1 through the keyword list. Both ways have to
    // name the table, since a bare AUDIT is ambiguous in a join of two tables that have it.
    for (int row : {0, 1}) {
        w->ASCB[0]->setCurrentIndex(row);
        w->ASEd[0]->setText("n");
        w->BitBtn1Click();
        ASSERT_GT(w->ListView1->topLevelItemCount(), 10) << w->LastQuery.toStdString();
        EXPECT_EQ(w->ListView1->topLevelItem(0)->text(2), "N");
    }
    // BS[0] is the field behind the first browse box. Calling BuildBrowseSearch directly runs the
    // search at once, without the delay of Timer2.
    w->BS[0] = "AUDIT";
    w->BCB[0]->setEditText("n");
    w->BuildBrowseSearch();
    EXPECT_GT(w->ListView1->topLevelItemCount(), 10);
    // AUDIT is result column 2. It is not yet in the sort, so the click adds it behind ITEM_NAME
    // instead of replacing that or turning its direction.
    w->ListView1ColumnClick(2);
    EXPECT_TRUE(w->LastFullQuery.endsWith("ORDER BY B.ITEM_NAME,B.AUDIT, A.ID"))
        << w->LastFullQuery.toStdString();
    EXPECT_GT(w->ListView1->topLevelItemCount(), 10);
    w->PrintLst = {"ITEM_NAME=3", "AUDIT=1"};
    TReportDocument doc;
    EXPECT_TRUE(w->BuildResultsDocument(doc));
}

TEST_F(LookupTest, LetterTabsJumpByTheFirstSortColumn)
{
    open();
    w->GridLst = {"ITEM_NAME"};
    w->GridWidths = {120};
    w->BuildResultColumns();
    w->AllItemsBtnClick();
    const int count = w->ListView1->topLevelItemCount();
    ASSERT_GT(count, 1);
    QChar letter;
    // Goes up from the last row to the first value that begins with A to Z, so the jump has a
    // target away from the top of the sorted list. With "Wrench" above a last row "Ölkanne", the
    // letter is W. Row 0 is left out, as a jump there would prove little.
    for (int i = count - 1; i > 0 && letter.isNull(); --i) {
        const QString v = w->ListView1->topLevelItem(i)->text(1).trimmed();
        if (!v.isEmpty() && v.at(0).toUpper() >= 'A' && v.at(0).toUpper() <= 'Z')
            letter = v.at(0).toUpper();
    }
    ASSERT_FALSE(letter.isNull());
    // The tabs are found by object name: HLT and the letter, such as HLTW.
    auto *tab = w->LTPanelH->findChild<QToolButton *>(QStringLiteral("HLT") + letter);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isEnabled());
    w->LTAxClick(tab);
    EXPECT_TRUE(w->ListView1->currentItem()->text(1).trimmed().startsWith(letter, Qt::CaseInsensitive));
    EXPECT_TRUE(tab->isChecked());
    // Without letter tabs a click only brings the hint; Clear disables the letters.
    w->None1Click(0);
    {
        DialogScript script;
        // The answer has to be in place before the call, because the message is modal and would
        // otherwise wait for a user.
        script.answer(mrOk, "Text Field");
        w->LTAxClick(tab);
    }
    // Ends the mode without letter tabs first, so that the disabled tab below can be put down to
    // Clear.
    w->None1Click(3);
    w->BitBtn4Click(false);
    EXPECT_FALSE(tab->isEnabled());
    // Print Details previews the record page.
    DialogScript script;
    script.form([](QDialog *) { return int(mrCancel); }, "QPrintPreviewDialog");
    w->BitBtn5Click();
}

// Only LOANED = 'Y' takes a copy out of the count: AV1 is out, AV2 with NULL and AV3 with 'N' are
// in, hence 2 of 3. A plain SQL test LOANED <> 'Y' would lose the NULL row and give 1.
TEST_F(LookupTest, AvailabilityCountsTheItemsCopies)
{
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9001, 'Availability probe')");
    dm->ExecQueryDirect("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (90011, 9001, 'AV1', 'Y')");
    dm->ExecQueryDirect("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (90012, 9001, 'AV2', NULL)");
    dm->ExecQueryDirect("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (90013, 9001, 'AV3', 'N')");
    open();
    w->GridLst = {"ITEM_NAME"};
    w->BuildResultColumns();
    w->SSCB->setEditText("availability probe");
    // The field the first simple search uses; it has to be set before SS1BtnClick(0) builds the
    // condition from it and the text in SSCB.
    w->SS[0] = "ITEM_NAME";
    w->SS1BtnClick(0);
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(w->Label6->text(), "2 of 3 available");
    // isHidden tells the label's own state. isVisible would be false for any child of a window
    // that is not on screen.
    EXPECT_FALSE(w->Label6->isHidden());
    // Clear hides it with the result.
    w->BitBtn4Click(true);
    EXPECT_TRUE(w->Label6->isHidden());
    EXPECT_EQ(w->RecNoLabel->text(), "0/0");
}

TEST_F(LookupTest, SqlErrorIsShownNotRestarted)
{
    open();
    int restarts = 0;
    // StartProgram() returns a reference, so the assignment puts a counter in place of the real
    // start. The first call already gives 1 > 0, so a caller would be told that the program
    // started.
    StartProgram() = [&](const QString &, const QStringList &, const QString &) { return ++restarts > 0; };
    w->GridLst = {"NO_SUCH_COLUMN"};
    w->ASEd[0]->setText("x");
    DialogScript script;
    script.answer(mrOk, "ERROR!");
    // Through the application's error hook, as a click is.
    QMetaObject::invokeMethod(w->BitBtn1, "click", Qt::QueuedConnection);
    // The queued click is delivered here, from within the event loop. Called directly, the search
    // would raise its error into the test body and pass the hook by.
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 0);
    // After the error the window must be usable again: the progress text gone and the button
    // enabled, not left as they were when the search broke off.
    EXPECT_NE(w->RecNoLabel->text(), "Processing...");
    EXPECT_TRUE(w->BitBtn1->isEnabled());
}

// The browse box played with real keys in the window's own modal loop: the
// drop-down filled, completion with one search, a refused character, Delete,
// Escape, a value chosen with the arrows and Enter, and leaving the box.
TEST_F(LookupTest, BrowseBoxTypeAheadWithRealKeys)
{
    // The completion steps below expect the list for "ab" to be exactly this one value, so no
    // other item name in the demo library may begin with it.
    dm->ExecQueryDirect("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9101, 'Abacus')");
    open();
    w->BS[0] = "ITEM_NAME";
    QComboBox *box = w->BCB[0];
    auto listed = [box] {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    };
    // Filled by one step and read by later ones. The steps run only inside exec() and hold
    // references, so these have to be declared out here and outlive the loop.
    QString chosen, before;
    ModalLoop loop(w.get());
    loop.clickTab(w->PageControl1, "Browse")
        .click(box)
        .key(Qt::Key_F4)
        .then("the list dropped down",
              [&] {
                  EXPECT_TRUE(box->view()->isVisible());
                  EXPECT_TRUE(listed().contains("Abacus")) << listed().join('|').toStdString();
                  EXPECT_GT(box->count(), 1);
              })
        .key(Qt::Key_Escape)
        .then("closed, the window still open",
              [&] {
                  EXPECT_FALSE(box->view()->isVisible());
                  EXPECT_TRUE(w->isVisible());
                  // Timer2 runs while a search is waiting. Opening the list and closing it again
                  // must not schedule one.
                  EXPECT_FALSE(w->Timer2->isActive());
              })
        .type("ab")
        .then("completed",
              [&] {
                  EXPECT_EQ(box->currentText(), "Abacus");
                  // The typed "ab" stays in front of the cursor and the added "acus" is selected,
                  // so the next key typed replaces the completion.
                  EXPECT_EQ(box->lineEdit()->cursorPosition(), 2);
                  EXPECT_EQ(box->lineEdit()->selectedText(), "acus");
                  EXPECT_EQ(listed(), QStringList{"Abacus"});
                  EXPECT_TRUE(w->Timer2->isActive());
              })
        .type(QString(QChar(0x2603)))
        .then("a character no value begins with is refused",
              [&] {
                  // FBText keeps what was typed, apart from the completed text in the box. A
                  // refused character changes neither.
                  EXPECT_EQ(w->FBText[0], "ab");
                  EXPECT_EQ(box->currentText(), "Abacus");
              })
        .waitFor("the search", [&] { return w->BWasQExecuted && !w->Timer2->isActive(); })
        .then("searched once",
              [&] { EXPECT_TRUE(w->LastQuery.contains("UPPER(B.ITEM_NAME) LIKE '%ABACUS%'")); })
        .key(Qt::Key_Escape)
        .then("Escape empties the box",
              [&] {
                  EXPECT_TRUE(box->currentText().isEmpty());
                  EXPECT_TRUE(w->FBText[0].isEmpty());
                  EXPECT_FALSE(box->view()->isVisible());
                  EXPECT_FALSE(w->Timer2->isActive());
                  EXPECT_TRUE(w->isVisible());
              })
        .type("ab")
        .key(Qt::Key_Delete)
        .then("Delete empties the box and lists every value",
              [&] {
                  EXPECT_TRUE(box->currentText().isEmpty());
                  EXPECT_TRUE(w->FBText[0].isEmpty());
                  EXPECT_GT(box->count(), 1);
                  // Once LastQuery differs from this text, another search has been built; the wait
                  // after Enter relies on that.
                  before = w->LastQuery;
              })
        .waitFor("the search of the completion", [&] { return !w->Timer2->isActive(); })
        .key(Qt::Key_Down)
        .key(Qt::Key_Down)
        .then("the arrows browse without a search",
              [&] {
                  // Read from the highlighted row of the open list. Which value it is depends on
                  // the demo library, so the later steps compare with this instead of a fixed
                  // name.
                  chosen = box->view()->currentIndex().data().toString();
                  EXPECT_FALSE(chosen.isEmpty());
                  EXPECT_FALSE(w->Timer2->isActive());
              })
        .key(Qt::Key_Return)
        .waitFor("the chosen value searched",
                 [&] { return !w->Timer2->isActive() && w->LastQuery != before; })
        .then("the chosen value searched",
              [&] {
                  EXPECT_EQ(box->currentText(), chosen);
                  EXPECT_TRUE(w->LastQuery.contains(chosen.toUpper())) << w->LastQuery.toStdString();
              })
        .key(Qt::Key_Tab)
        .then("leaving the box after a search schedules nothing",
              [&] { EXPECT_FALSE(w->Timer2->isActive()); })
        .click(box)
        .key(Qt::Key_Escape)
        .then("Escape in a box with text empties it only",
              [&] {
                  EXPECT_TRUE(box->currentText().isEmpty());
                  EXPECT_TRUE(w->isVisible());
              })
        .key(Qt::Key_Escape); // in an empty box: the window closes
    // Escape works in stages: it closes an open list, else empties a box with text, and only in an
    // empty box reaches the dialog, which then ends as Rejected.
    EXPECT_EQ(loop.exec(), int(QDialog::Rejected));
}

TEST_F(LookupTest, PrintsResultsWithCommaLocale)
{
    // German writes a decimal comma, while the widths in PrintLst have a point. Read by the
    // default locale, "3.8" would not come out as 3.8.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    open();
    w->GridLst = {"ITEM_NAME"};
    w->PrintLst = {"#=0.4", "ITEM_NAME=3.8", "MODEL=1.6"};
    QTemporaryDir tmp;
    const QString pdf = tmp.path() + "/r.pdf";
    EXPECT_FALSE(w->PrintResultsToPdf(pdf)); // no search yet
    w->AllItemsBtnClick();
    TReportDocument doc;
    ASSERT_TRUE(w->BuildResultsDocument(doc));
    EXPECT_TRUE(w->PrintResultsToPdf(pdf));
    EXPECT_GT(QFile(pdf).size(), 1000);
    // The default locale belongs to the whole process, so later tests would otherwise run with the
    // comma too.
    QLocale::setDefault(QLocale::c());
}

TEST_F(LookupTest, SettingsReadAndSavedOnlyByAdministrator)
{
    const QString folder = dm->LibraryDataFolder();
    QFile f(folder + "search.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The fields are numbered from 1 and SS from 0: Field2 is SS[1], Field3 is SS[2]. The file
    // must be closed and uploaded before open(), which reads it.
    f.write("[SimpleSearch]\r\nField2=MODEL\r\nField3=BAD) OR (1=1\r\n[Grid]\r\nITEM_NAME=150\r\n"
            "[KeywordFields]\r\nITEM_NAME=\r\nNOTES=\r\n[Other]\r\nkeep=1\r\n");
    f.close();
    dm->ExecUploadDataFile("search.ini");
    open();
    EXPECT_EQ(w->SS[1], "MODEL");
    // Both entries read MODEL for different reasons: SS[1] has it from the file, SS[2] from its
    // default, because the text given for Field3 is not a known column.
    EXPECT_EQ(w->SS[2], "MODEL"); // the unknown name keeps the default
    EXPECT_EQ(w->GridLst, QStringList{"ITEM_NAME"});
    EXPECT_EQ(w->ASCB[0]->itemText(w->ASCB[0]->count() - 1), "<KEYWORD>");
    // Not started as administrator: Options refused, nothing saved.
    w->IsAdmin = false;
    DialogScript script;
    script.answer(mrOk, "administrator login");
    w->Button1Click();
    EXPECT_FALSE(w->SaveSearchSettings());
}

TEST_F(LookupTest, LaunchersOpenTheirWindowsInTheRightMode)
{
    QStringList opened;
    // The lambda copies the pointer cls, which points to a string literal, so the factory stays
    // valid after the loop has ended.
    for (const char *cls : {"TCheckIOForm", "TLibNewForm", "TPatronsNewForm"})
        RegisterWindow(cls, [cls](QWidget *owner) { return new TProbeWindow(cls, owner); });
    const auto record = [&opened](QDialog *d) {
        opened << static_cast<TProbeWindow *>(d)->describe();
        return int(mrCancel);
    };
    dm->IOIsOn = true;
    dm->IsAdminLoggedIn = false;
    // These permissions are set before FormShow, which enables the buttons by them: with 2 and no
    // administrator, BitBtn9 and BitBtn14 are off and BitBtn15 is on.
    dm->IOAllow = 2;
    TIOMainForm io;
    io.FormShow();
    EXPECT_FALSE(io.BitBtn9->isEnabled());
    EXPECT_FALSE(io.BitBtn14->isEnabled());
    EXPECT_TRUE(io.BitBtn15->isEnabled());
    {
        DialogScript script;
        script.form(record, "TProbeWindow").form(record, "TProbeWindow").form(record, "TProbeWindow");
        // One handler serves several buttons and tells them apart by its argument: BitBtn48 opens
        // with InitOp=4 and IsInOut, BitBtn28 with InitOp=4 alone, BitBtn13 with InitOp=1.
        io.BitBtn9Click(io.BitBtn48);
        io.BitBtn9Click(io.BitBtn28);
        io.BitBtn9Click(io.BitBtn13);
    }
    // Permissions checked again when the button is pressed.
    dm->IOAllow = 1;
    {
        // FormShow has not run again since IOAllow changed, so only the check in the click can
        // refuse. No window is scripted here, and the count of three below shows that none was
        // recorded.
        DialogScript script;
        script.answer(mrOk, "not allowed");
        io.BitBtn9Click(io.BitBtn13);
    }
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.at(0), "TCheckIOForm owned InitOp=4,IsInOut,HideTransactionTables");
    EXPECT_EQ(opened.at(1), "TCheckIOForm owned InitOp=4,HideTransactionTables");
    // Check In for staff without the administrator: the desk limits apply.
    EXPECT_EQ(opened.at(2), "TCheckIOForm owned InitOp=1,HideTransactionTables,IOAllow=2");

    dm->AddIsOn = true;
    dm->AllowNewItems = false;
    dm->AllowNewPatrons = true;
    TAddForm1 add;
    add.FormShow();
    EXPECT_FALSE(add.BitBtn1->isEnabled());
    EXPECT_FALSE(add.Label1->isHidden());
    {
        DialogScript script;
        script.form(record, "TProbeWindow");
        add.BitBtn2Click();
    }
    EXPECT_EQ(opened.last(), "TPatronsNewForm owned IsAddPatrons");
    // The module switched off: the next check ends the program's window.
    dm->AddIsOn = false;
    DialogScript script;
    script.answer(mrOk, "Data Entry Module is DISABLED.");
    EXPECT_FALSE(add.CheckModule());
}

// Every way of closing the three main windows writes their placement file:
// Esc, the Exit button and the close box.
TEST_F(LookupTest, EveryWayOfClosingSavesThePlacement)
{
    // All three modules are switched on first, since a window whose module is off would not stay
    // open for the closing to be tried.
    dm->IOIsOn = dm->AddIsOn = dm->SearchIsOn = true;
    struct Window {
        const char *file;
        std::function<QDialog *()> make;
        std::function<QPushButton *(QDialog *)> exit;
    };
    const Window windows[] = {
        {"search.wnd", [] { return new TSeaForm1; },
         [](QDialog *d) { return static_cast<TSeaForm1 *>(d)->BitBtn2; }},
        {"ioprg.wnd", [] { return new TIOMainForm; },
         [](QDialog *d) { return static_cast<TLauncherForm *>(d)->BitBtn5; }},
        {"add.wnd", [] { return new TAddForm1; },
         [](QDialog *d) { return static_cast<TLauncherForm *>(d)->BitBtn5; }},
    };
    for (const Window &win : windows)
        for (const char *way : {"Esc", "Exit", "close box"}) {
            SCOPED_TRACE(std::string(win.file) + " " + way);
            const QString path = dm->LibraryDataFolder() + win.file;
            // Removed before each of the nine runs, so a file found afterwards was written by this
            // window and not by the one before.
            QFile::remove(path);
            std::unique_ptr<QDialog> d(win.make());
            ModalLoop loop(d.get());
            // Done as a step of the loop, when the window is already up, so that a placement
            // applied on showing cannot undo it.
            loop.then("moved and sized", [&] { d->setGeometry(40, 30, 700, 500); });
            // The comparison with std::string compares the text; two const char pointers would be
            // compared as addresses. The close box is played by closing the native window, which
            // takes the way of the window system and not that of a button.
            if (way == std::string("Esc"))
                loop.key(Qt::Key_Escape);
            else if (way == std::string("Exit"))
                loop.click(win.exit(d.get()));
            else
                loop.then("the close box", [&] { d->windowHandle()->close(); });
            loop.exec();
            // Read while d still exists: the placement has to be written by the closing itself,
            // not by the destructor.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            EXPECT_TRUE(text.contains("Width=700") && text.contains("Height=500")) << text.toStdString();
        }
}

namespace {

// A second library beside the demo one, each with its own search.ini.
class LibrarySwitchTest : public SearchWindowTest {
protected:
    // Writes and uploads for the library selected at the moment, so SetLibraryDB has to come
    // first. A failed ASSERT leaves only this helper; the calling test goes on.
    void writeSettings(const QByteArray &ini)
    {
        QFile f(dm->LibraryDataFolder() + "search.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        dm->ExecUploadDataFile("search.ini");
    }
};

} // namespace

TEST_F(LibrarySwitchTest, SwitchReadsTheLibrarysSearchSettings)
{
    ASSERT_TRUE(dm->ServerMethods1Client()->CreateNewLibrary("Workshop", dm->GetUniqueDbName()));
    dm.reset();
    start();
    // SetUp pointed DM at the TDM just destroyed, so it must be set again before a window uses it.
    // The new TDM is what lists the added library.
    DM = dm.get();
    ASSERT_EQ(dm->LibNameList.size(), 2);
    dm->SetLibraryDB(0);
    writeSettings("[SimpleSearch]\r\nField1=MODEL\r\n[Grid]\r\nITEM_NAME=150\r\n");
    dm->SetLibraryDB(1);
    ASSERT_EQ(dm->SelectedLibNdx, 1);
    writeSettings("[SimpleSearch]\r\nField1=CATEGORY\r\n[Grid]\r\nMODEL=90\r\nCATEGORY=80\r\n");
    // Back to the first library before the window opens, so the later change of fields and columns
    // can only come from the switch.
    dm->SetLibraryDB(0);
    open();
    ASSERT_FALSE(w->Panel5->isHidden());
    EXPECT_EQ(w->SSBtn[0]->text(), "MODEL");
    EXPECT_EQ(w->GridLst, QStringList{"ITEM_NAME"});
    ModalLoop loop(w.get());
    loop.click(w->ComboBox2)
        .key(Qt::Key_Down)
        .key(Qt::Key_Return)
        .waitFor("the library switched", [&] { return dm->SelectedLibNdx == 1 && w->isEnabled(); })
        .then("the window follows the library's settings", [&] {
            EXPECT_EQ(w->ComboBox2->currentText(), "Workshop");
            EXPECT_EQ(w->SSBtn[0]->text(), "CATEGORY");
            EXPECT_EQ(w->GridLst, (QStringList{"MODEL", "CATEGORY"}));
            EXPECT_EQ(w->ListView1->headerItem()->text(1), "MODEL");
            // 90 is the width beside MODEL in the second library's [Grid]: the columns were
            // rebuilt, not just renamed.
            EXPECT_EQ(w->ListView1->columnWidth(1), 90);
        });
    EXPECT_TRUE(loop.run());
}

// Each browse label sits right on its box, at the window's default size.
TEST_F(LookupTest, BrowseLabelsSitOnTheirBoxes)
{
    open();
    ModalLoop loop(w.get());
    // Measured inside the loop with the Browse page in front, because a page not yet shown may not
    // have been laid out.
    loop.clickTab(w->PageControl1, "Browse").then("laid out", [&] {
        for (int i = 0; i < 3; ++i) {
            const QRect label = w->BSLabel[i]->geometry(), box = w->BCB[i]->geometry();
            EXPECT_EQ(label.left(), box.left());
            // QRect::bottom() is top + height - 1. A label at top 10 with height 20 has bottom 29,
            // so a box directly below it starts at 30 and the difference is 1. Up to 8 is
            // accepted.
            EXPECT_GE(box.top() - label.bottom(), 0);
            // Its text is centred in it: the label no taller than its text.
            EXPECT_LE(box.top() - label.bottom(), 8) << "label " << i << " floats above its box";
            EXPECT_LE(label.height(), w->BSLabel[i]->sizeHint().height() + 4) << "label " << i << " floats";
        }
    });
    EXPECT_TRUE(loop.run());
}

// A library the server cannot open: the chooser goes back to the open one.
TEST_F(LibrarySwitchTest, RefusedLibraryKeepsTheOpenOne)
{
    const QString file = dm->GetUniqueDbName();
    ASSERT_TRUE(dm->ServerMethods1Client()->CreateNewLibrary("Gone", file));
    dm.reset();
    start();
    DM = dm.get();
    ASSERT_EQ(dm->LibNameList.last(), "Gone");
    // Deleted only after the new TDM has listed it, so the chooser still offers a library whose
    // database is gone. Only the name part of file is used, under the server's data folder.
    ASSERT_TRUE(QFile::remove(server->dataDir() + "/" + QFileInfo(file).fileName()));
    open();
    const int before = dm->SelectedLibNdx;
    ModalLoop loop(w.get());
    // End goes to the last entry, which the check above has shown to be "Gone".
    loop.click(w->ComboBox2)
        .key(Qt::Key_End)
        .key(Qt::Key_Return)
        .waitFor("the pick handled", [&] { return w->isEnabled() && !w->ComboBox2->view()->isVisible(); })
        .then("the open library kept", [&] {
            EXPECT_EQ(dm->SelectedLibNdx, before);
            // SelectedLibNdx may be negative when no library was picked; the chooser then stands
            // on its first row.
            EXPECT_EQ(w->ComboBox2->currentIndex(), qMax(0, before));
        });
    EXPECT_TRUE(loop.run());
}
