// The borrower windows driven as a user would: the editor through the list
// window's Add and Edit, the detail pages, the barcode commands and the move
// buttons of the three lists, each read back from the tables and the LOG.
#include "BorrowerEditor.h"
#include "BorrowerList.h"
#include "BorrowerSteps.h"
#include "BorrowersFixture.h"
#include "ConfirmAction.h"
#include "DropDownLists.h"
#include "EntryForm.h"
#include "ListWindowWaits.h"
#include "ModalLoop.h"
#include "MoveProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

namespace {

// Accepts a confirmation without reading it, for tests where the wording of the question is not
// under test. The int cast is needed because DialogScript form handlers return a plain dialog
// result.
int confirmed(QDialog *)
{
    return int(mrOk);
}

// Runs a command of the Actions list by selecting the entry with exactly this text and calling the
// handler directly. The exact match keeps apart entries whose texts overlap. The size check also
// guards first(), which must not be called on an empty list. A failed ASSERT leaves this helper
// but not the calling test, so the test goes on with its scripted boxes unanswered.
void execute(TBorrowerListForm &w, const QString &action)
{
    const auto found = w.ActionLB->findItems(action, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << action.toStdString();
    w.ActionLB->setCurrentItem(found.first());
    w.BitBtn29Click();
}

} // namespace

// Adds reading the LOG to the shared borrower fixture, so a test can compare what a command did to
// the tables with what it recorded.
class BorrowerWindowsTest : public BorrowersTest {
protected:
    // Selects by operation and table alone and hands back one value, so it suits a test where a
    // single LOG row matches. Tests that repeat an operation empty LOG first or count the rows
    // instead.
    QString logNotes(const QString &operation, const QString &table)
    {
        return value(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION=") + Lit(operation) +
                     QStringLiteral(" AND TABLE_NAME=") + Lit(table));
    }
    // Makes an SQL string literal by doubling inner quotes: O'Brien becomes 'O''Brien'. It works
    // on a copy because QString::replace changes the string in place and the argument is const.
    static QString Lit(const QString &s)
    {
        return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    }
};

// Adds a borrower through the editor, then edits another with Save and Next. Both saves use the
// same picture file, so the second one also proves that a name taken by the first is not reused.
TEST_F(BorrowerWindowsTest, EditorAddsWithAPictureAndEditsWithSaveAndNext)
{
    exec(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (1, 'Alpha', 'A1', 'Active')"));
    exec(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (2, 'Beta', 'B2', 'Active')"));
    // Names the BORROWERS column that takes the picture's file name; the checks below read that
    // name back from PICTURE.
    dm->PatronPictureField = QStringLiteral("PICTURE");
    // The layout file: name, barcode and expiry (a blank in the list) on
    // "Main", the notes on "Notes".
    QDir().mkpath(dm->LibraryDataFolder());
    {
        // The inner block matters: the QFile destructor closes and flushes the layout before the
        // editor reads it.
        QFile frm(dm->LibraryDataFolder() + QStringLiteral("BORROWERS.frm"));
        ASSERT_TRUE(frm.open(QIODevice::WriteOnly));
        // Columns are counted from 1 here and keep the order written, so 3, 2, 6, 4 comes out as
        // NAME, BARCODE, EXPIRY, TYPE in DataFields, with NOTES after them from the second line.
        frm.write("[MAIN_DB]\r\nMain=3, 2,6,4\r\nNotes=21\r\n");
    }
    // TYPE (the 4th column) has a value list that takes other texts too.
    TDropDownListClass *types = dm->BorDropdownFieldList;
    ASSERT_TRUE(types);
    // The drop-down lists count columns from 0, so TYPE is 3 here but 4 in the layout file.
    types->CreateList(3, 1);
    types->AssignListItems(3, {QStringLiteral("Staff"), QStringLiteral("Student")});
    // Another borrower's picture already has the chosen file's name.
    QDir().mkpath(dm->GraphicDir);
    // The picture already in the folder is red and the chosen one blue, so one pixel later tells
    // whether the existing file was overwritten.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dm->GraphicDir + QStringLiteral("face.jpg")));
    QTemporaryDir src;
    const QString chosen = src.path() + QStringLiteral("/face.jpg");
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(chosen));

    TPatronsForm w;
    w.show();
    // Calls the timer's handler directly instead of waiting for the timer, so the first page is
    // loaded before the next line counts its rows.
    w.Timer1Timer();
    ASSERT_EQ(w.Rows->RecordCount(), 2);
    {
        // The whole script must be queued before the click below, because the editor is modal and
        // that call does not return until it closes. The form comes first and the message box
        // second, since the box opens while the form's handler is still running.
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Add Borrower"));
                EXPECT_EQ(f->DataFields, QStringList({QStringLiteral("NAME"), QStringLiteral("BARCODE"),
                                                      QStringLiteral("EXPIRY"), QStringLiteral("TYPE"),
                                                      QStringLiteral("NOTES")}));
                EXPECT_EQ(f->PageControl1->count(), 2);
                EXPECT_EQ(f->PageControl1->tabText(0), QStringLiteral("Main"));
                EXPECT_EQ(f->PageControl1->tabText(1), QStringLiteral("Notes"));
                const TEntryColumn *expiry =
                    f->Pages()->FindColumn(TEntrySection::Main, QStringLiteral("EXPIRY"));
                // NOTES is looked up in the Main section although it sits on the second tab: the
                // section and the tab are separate things, and Page holds the tab index, 1 here.
                const TEntryColumn *notes =
                    f->Pages()->FindColumn(TEntrySection::Main, QStringLiteral("NOTES"));
                EXPECT_TRUE(expiry && expiry->Kind == TEntryControlKind::DateBox);
                EXPECT_TRUE(notes && notes->Kind == TEntryControlKind::Memo && notes->Page == 1);
                // ADD_FAILURE with an early return is used because a fatal ASSERT returns void and
                // would not compile in a lambda that returns int. Cancelling also stops the null
                // boxes from being used below.
                if (!f->PatronNameEd || !f->BarcodeEd) {
                    ADD_FAILURE() << "no name or barcode box";
                    return int(mrCancel);
                }
                EXPECT_TRUE(f->BitBtn8->isVisibleTo(f));
                // A blank name is refused before anything is written.
                f->PatronNameEd->setText(QStringLiteral("   "));
                f->BitBtn1->click();
                EXPECT_TRUE(f->isVisible());
                // The leading spaces must be trimmed on saving, as the row is later looked up with
                // NAME='Gamma'.
                f->PatronNameEd->setText(QStringLiteral("  Gamma"));
                const TEntryColumn *type =
                    f->Pages()->FindColumn(TEntrySection::Main, QStringLiteral("TYPE"));
                auto *cb = type ? qobject_cast<QComboBox *>(type->Control) : nullptr;
                EXPECT_TRUE(cb && cb->isEditable() && cb->count() == 2);
                if (cb)
                    cb->setEditText(QStringLiteral("staff")); // takes the list's spelling
                // The path is handed straight to the handler, so no file dialog has to be
                // scripted.
                f->BitBtn4Click(chosen);
                f->BitBtn1->click();
                // The handler has already pressed the form's own button, so it passes on the
                // form's result instead of choosing a code such as mrCancel.
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        s.answer(mrOk, QStringLiteral("Patron Name cannot be blank"));
        w.BitBtn23Click();
    }
    const QString key = value(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE NAME='Gamma'"));
    // Stops here when no row was found, because the key is pasted into each of the queries that
    // follow.
    ASSERT_NE(key, QStringLiteral("<none>"));
    // The barcode box was left alone, so the saved row must carry the default barcode, which is
    // made from its new key.
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO=") + key),
              dm->CreatePatronBarcode(key.toInt()));
    EXPECT_EQ(value(QStringLiteral("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO=") + key),
              QStringLiteral("Active"));
    // face.jpg is taken by another borrower, so the copy gets the next free name, face-2.jpg.
    EXPECT_EQ(value(QStringLiteral("SELECT PICTURE FROM BORROWERS WHERE BOR_IDNO=") + key),
              QStringLiteral("face-2.jpg"));
    EXPECT_EQ(value(QStringLiteral("SELECT TYPE FROM BORROWERS WHERE BOR_IDNO=") + key),
              QStringLiteral("Staff"));
    // Still red, so the other borrower's picture was not replaced by the blue one. A threshold is
    // used instead of an exact 255 because JPEG compression shifts colours slightly.
    EXPECT_GT(QImage(dm->GraphicDir + QStringLiteral("face.jpg")).pixelColor(0, 0).red(), 200);
    EXPECT_TRUE(logNotes(QStringLiteral("Add Record"), QStringLiteral("BORROWERS"))
                    .startsWith(QStringLiteral("BOR_IDNO: ") + key + QStringLiteral(", Gamma")));
    // After an add, the list must stand on the new borrower, not on the row that was current
    // before.
    EXPECT_EQ(w.CurrentKey(), key);

    // Edit the first borrower: suspended, a picture; Save && Next walks the grid.
    ASSERT_TRUE(w.Rows->Locate(QStringLiteral("BOR_IDNO"), 1));
    // Moving the row does not refresh the details at once; that is left to a timer, whose handler
    // is called here so that the test need not wait.
    w.GridTimerTimer();
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Edit Borrower"));
                if (!f->PatronNameEd)
                    return int(mrCancel);
                EXPECT_EQ(f->PatronNameEd->text(), QStringLiteral("Alpha"));
                f->CheckBox1->setChecked(true);
                f->BitBtn4Click(chosen);
                // Saves and then loads the next row into the same open form, so f stays valid and
                // its controls can be read again straight away.
                f->NextBtn->click();
                EXPECT_EQ(f->StatusBar1->currentMessage(), QStringLiteral("Record saved."));
                // The controls show the grid's next row.
                EXPECT_NE(f->PatronNameEd->text(), QStringLiteral("Alpha"));
                // Compared with the grid's current row, not with a fixed name, so the test does
                // not depend on how the list sorts Beta and Gamma.
                EXPECT_EQ(f->PatronNameEd->text(), w.Rows->FieldByName(QStringLiteral("NAME"))->AsString());
                // The tick set for Alpha must not carry over, or the next save would suspend the
                // wrong borrower.
                EXPECT_FALSE(f->CheckBox1->isChecked());
                f->BitBtn2->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        w.BitBtn4Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO=1")),
              QStringLiteral("Suspended"));
    // face.jpg and face-2.jpg are both taken by now, so the same source file is stored a second
    // time as face-3.jpg.
    EXPECT_EQ(value(QStringLiteral("SELECT PICTURE FROM BORROWERS WHERE BOR_IDNO=1")),
              QStringLiteral("face-3.jpg"));
    // An edit must keep a barcode the borrower already has; the default is for a blank one.
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO=1")), QStringLiteral("A1"));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Edit Record' AND NOTES LIKE "
                                   "'BOR_IDNO: 1, Alpha%'")),
              1);
}

// Checks that the loan tab, the balance and the barcode box change with the selected row, then
// that the barcode commands act on that row and leave it alone when they refuse.
TEST_F(BorrowerWindowsTest, DetailPagesAndBarcodeCommandsFollowTheRow)
{
    // Clears the fixed item number first, so the insert cannot clash with an item already in the
    // library.
    exec(QStringLiteral("DELETE FROM INVENTORY WHERE IDNO=9001"));
    exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9001, 'Drill')"));
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Alpha', 'A1')"));
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (2, 'Beta', 'B2')"));
    exec(QStringLiteral("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_IDNO) VALUES (0, 1, 9001)"));
    // Money owed is stored as a negative amount: -3 here must show as 3.00 for Beta and must not
    // show for Alpha.
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 2, -3)"));
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    ASSERT_TRUE(w.Rows->Locate(QStringLiteral("BOR_IDNO"), 1));
    w.GridTimerTimer();
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Active Loans(1)"));
    EXPECT_FALSE(w.PastDueAmount->text().contains(QStringLiteral("3.00")));
    ASSERT_TRUE(w.Rows->Locate(QStringLiteral("BOR_IDNO"), 2));
    w.GridTimerTimer();
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Active Loans(0)"));
    EXPECT_TRUE(w.PastDueAmount->text().contains(QStringLiteral("3.00")));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("B2"));

    // Default barcode through the Actions list, then a held barcode refused.
    {
        DialogScript s;
        s.answer(mrOk, QStringLiteral("Default Barcode Created and Saved"));
        execute(w, QStringLiteral("Barcode Set Default"));
    }
    // The command must write the new barcode to the table and also put it in the edit box, or a
    // later save would bring back the old text.
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO=2")),
              dm->CreatePatronBarcode(2));
    EXPECT_EQ(w.Edit1->text(), dm->CreatePatronBarcode(2));
    EXPECT_EQ(logNotes(QStringLiteral("Create Default Barcode"), QStringLiteral("BORROWERS")),
              QStringLiteral("BOR_IDNO :2"));
    // Save Barcode: a held or "!!" barcode is refused after the check's own
    // box, a free one is saved without a question.
    const struct {
        const char *typed, *first;
    } refused[] = {{"A1", "Barcode A1 cannot be used"}, {"!!B2", "is marked with !! characters"}};
    // Each refusal raises two boxes in a fixed order, first the reason and then the general
    // warning. "!!B2" is refused for its marks, though no borrower holds that barcode. A new
    // script for each round lets remaining() show that both boxes of that round came up.
    for (const auto &r : refused) {
        w.Edit1->setText(QLatin1String(r.typed));
        DialogScript s;
        s.answer(mrOk, QLatin1String(r.first));
        s.answer(mrOk, QStringLiteral("WARNING! This barcode cannot be used. It already exists."));
        w.SaveBarcodeBtn->click();
        EXPECT_EQ(s.remaining(), 0) << r.typed;
    }
    // Neither refused barcode may reach the table or the LOG, so the default set earlier is still
    // there.
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO=2")),
              dm->CreatePatronBarcode(2));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Change Barcode'")), 0);
    w.Edit1->setText(QStringLiteral("Z9"));
    {
        DialogScript s;
        s.answer(mrOk, QStringLiteral("Barcode Z9 Saved."));
        w.SaveBarcodeBtn->click();
        EXPECT_EQ(s.remaining(), 0);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO=2")), QStringLiteral("Z9"));
    EXPECT_EQ(logNotes(QStringLiteral("Change Barcode"), QStringLiteral("BORROWERS")),
              QStringLiteral("BOR_IDNO :2"));
}

// Borrower 1 owes 2, borrower 3 has 4 in credit and borrower 2 has no fines. Any balance other
// than zero brings up a question, so two are asked and borrower 2 moves without one.
TEST_F(BorrowerWindowsTest, MovingAllAsksAboutEachBalance)
{
    // QString::arg fills each %1 in the text, so one call gives row 1 the name P1 and the barcode
    // X1.
    for (int i = 1; i <= 3; ++i)
        exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (%1, 'P%1', 'X%1')")
                 .arg(i));
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 1, -2)"));
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 3, 4)"));
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    w.MoveAllRB->setChecked(true);
    {
        DialogScript s;
        s.form(confirmed, QStringLiteral("TConfirmForm"));
        // One Yes and one No: with borrower 2 that makes 2 moved and 1 declined.
        s.answer(mrYes, QStringLiteral("has a balance"));
        s.answer(mrNo, QStringLiteral("has a balance"));
        s.answer(mrOk, QStringLiteral("2 borrowers moved"));
        w.MoveBtn->click();
        EXPECT_EQ(s.remaining(), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS")), 1);
    // Which of the two was asked about first is left open, so the check is that one of them
    // stayed, not which one.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO IN (1, 3)")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_OLD WHERE BOR_IDNO=2")), 1);
    // Fines are kept whether the borrower moved or stayed, since a move must not wipe out a debt.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM FINES")), 2);
    EXPECT_EQ(logNotes(QStringLiteral("Move Borrower(s) to BORROWERS_OLD db"), QStringLiteral("BORROWERS")),
              QStringLiteral("1 declined"));
}

// Adds a new borrower through the window, then moves the whole list, where one row goes over and
// the other is refused as a duplicate.
TEST_F(BorrowerWindowsTest, NewBorrowersAddedAndMovedThroughTheirWindow)
{
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Ann', 'A1')"));
    exec(QStringLiteral("INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE, ZIP) VALUES (0, 'Ann', 'N1', '')"));
    TPatronsNewForm w;
    w.show();
    w.Timer1Timer();
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                EXPECT_TRUE(f->HintLabel1->isVisibleTo(f));
                EXPECT_TRUE(f->HintLabel2->isVisibleTo(f));
                // The same editor class serves both lists, but this button, shown when adding to
                // BORROWERS, is hidden for new borrowers, while the two hints are shown.
                EXPECT_FALSE(f->BitBtn8->isVisibleTo(f));
                if (!f->PatronNameEd || !f->BarcodeEd)
                    return int(mrCancel);
                // The apostrophe checks that the name survives the SQL of both the save and the
                // later move.
                f->PatronNameEd->setText(QStringLiteral("O'Brien"));
                // The barcode check has to look beyond the list being edited: A1 is free in
                // BORROWERS_NEW but would clash once the borrower is moved. After the refusal the
                // form stays open and N5 is accepted.
                f->BarcodeEd->setText(QStringLiteral("A1")); // held in BORROWERS
                f->BitBtn1->click();
                EXPECT_TRUE(f->isVisible());
                f->BarcodeEd->setText(QStringLiteral("N5"));
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        s.answer(mrOk, QStringLiteral("\"A1\" cannot be used"));
        w.BitBtn23Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS_NEW WHERE NAME='O''Brien'")),
              QStringLiteral("N5"));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Add Record' AND "
                                   "TABLE_NAME='BORROWERS_NEW'")),
              1);
    ASSERT_EQ(w.Rows->RecordCount(), 2);

    // Both moved at once: Ann is a same-name, empty-ZIP duplicate.
    w.MoveAllRB->setChecked(true);
    {
        DialogScript s;
        s.form(confirmed, QStringLiteral("TConfirmForm"));
        // The click returns with the progress form still open, so its counters can be read below.
        // One row moved and one was refused, hence a 1 in both labels.
        w.MoveBtn->click();
    }
    ASSERT_TRUE(MovePStatusForm);
    EXPECT_EQ(MovePStatusForm->L2->text(), QStringLiteral("1"));
    EXPECT_EQ(MovePStatusForm->L6->text(), QStringLiteral("1"));
    EXPECT_TRUE(MovePStatusForm->BitBtn2->isEnabled());
    MovePStatusForm->BitBtn2->click();
    // The progress form is deleted later, through the event queue, and no event loop is running
    // here. Delivering the deferred deletes by hand completes the closing before the window is
    // checked to be unlocked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE NAME='O''Brien'")),
              QStringLiteral("N5"));
    // Ann stays in BORROWERS_NEW and is named in the status line, so the user can see who was left
    // behind.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_NEW")), 1);
    EXPECT_TRUE(w.StatusLabel->text().contains(QStringLiteral("Ann")));
    EXPECT_TRUE(logNotes(QStringLiteral("Move Record(s) to BORROWERS db"), QStringLiteral("BORROWERS_NEW"))
                    .startsWith(QStringLiteral("some patrons not moved")));
}

// The new-borrowers window in its own modal loop: the progress of a move of
// ALL answers real clicks, Abort stops the move and Close unlocks the window.
TEST_F(BorrowerWindowsTest, MoveAllProgressAnswersClicksWhileTheWindowIsModal)
{
    // Enough rows that the Abort click lands while the move is still going; the check that fewer
    // than this were moved depends on it.
    const int total = 60;
    for (int i = 1; i <= total; ++i)
        exec(QStringLiteral("INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE) VALUES (0, 'New %1', 'N%1')")
                 .arg(i));
    TPatronsNewForm w;
    ModalLoop loop(&w);
    // These calls queue steps that run in this order inside loop.exec(), and so the lambdas look
    // at the window at that moment. No timer handler is called here, as the running event loop
    // lets the window load its page by itself.
    loop.waitFor("the page", [&] { return w.Rows->Active() && w.Rows->RecordCount() == total; })
        .clickTab(w.PageControl2, QStringLiteral("Move Borrowers"))
        // On the button's circle: the radio button may be wider than its text.
        .click(
            "ALL Borrowers", [&]() -> QWidget * { return w.MoveAllRB; },
            [](QWidget *rb) { return QPoint(rb->height() / 2, rb->height() / 2); })
        .then("ALL chosen", [&] { EXPECT_TRUE(w.MoveAllRB->isChecked()); })
        .click(w.MoveBtn);
    confirmOnScreen(loop)
        .click("Abort", [] { return MovePStatusForm ? MovePStatusForm->BitBtn1 : nullptr; })
        .click("Close", [] { return MovePStatusForm ? MovePStatusForm->BitBtn2 : nullptr; })
        .waitFor("the window unlocked", [&] { return !MovePStatusForm && w.isEnabled(); })
        .key(Qt::Key_Escape);
    loop.exec();
    // BORROWERS starts empty, so its row count is the number moved. If 12 went over before Abort,
    // 48 must remain: each borrower is in one table or the other, with none lost or copied twice.
    const int moved = count(QStringLiteral("SELECT * FROM BORROWERS"));
    EXPECT_GE(moved, 1);
    EXPECT_LT(moved, total);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_NEW")), total - moved);
    EXPECT_FALSE(w.isVisible());
}

// The "Move Borrowers" button and the "Move Borrower" action each ask and
// report in their own words: the button a count box on refusals and nothing
// on success, the action a box either way.
TEST_F(BorrowerWindowsTest, FormerBorrowerReactivatedThroughItsWindow)
{
    exec(QStringLiteral("INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, NAME, BARCODE) VALUES (5, 7, 'Cy', 'C7')"));
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (8, 'Di', 'C7')"));
    TPatronsOldForm w;
    w.show();
    w.Timer1Timer();
    // The key of this list is the ID of the BORROWERS_OLD row, 5, not the borrower number 7 that
    // comes back on reactivation.
    ASSERT_EQ(w.CurrentKey(), QStringLiteral("5"));
    w.MoveSelRB->setChecked(true);
    QString asked;
    // Keeps the question's text before accepting, so that it can be checked after the modal call
    // returns. Each use overwrites the one before.
    const auto confirm = [&](QDialog *d) {
        asked = static_cast<TConfirmForm *>(d)->Label1->text();
        return int(mrOk);
    };
    {
        DialogScript s;
        s.form(confirm, QStringLiteral("TConfirmForm"));
        // Di holds C7, so the move is refused: the first box names the barcode and the second
        // counts the failures.
        s.answer(mrOk, QStringLiteral("C7"));
        s.answer(mrOk, QStringLiteral("ERRORS! 1 record(s) could not be moved."));
        w.MoveBtn->click();
    }
    EXPECT_EQ(asked, QStringLiteral("Are you sure you want to MOVE the selected Patron?"));
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS_OLD WHERE ID=5")), QStringLiteral("C7"));
    EXPECT_EQ(logNotes(QStringLiteral("Move Record(s) to BORROWERS db"), QStringLiteral("BORROWERS_OLD")),
              QStringLiteral("errors"));

    // The action, with "Selected Borrower" still ticked: its own question and boxes.
    exec(QStringLiteral("DELETE FROM LOG"));
    {
        DialogScript s;
        s.form(confirm, QStringLiteral("TConfirmForm"));
        s.answer(mrOk, QStringLiteral("C7"));
        s.answer(mrOk, QStringLiteral("ERROR!  record could not be moved."));
        execute(w, QStringLiteral("Move Borrower"));
        EXPECT_EQ(s.remaining(), 0);
    }
    // The carriage return is part of the label's text, so the comparison has to include it.
    EXPECT_EQ(asked, QStringLiteral("Are you sure you want to MOVE (reactivate) the selected Borrower\rto "
                                    "BORROWERS table?"));
    EXPECT_EQ(logNotes(QStringLiteral("Move Record to BORROWERS db"), QStringLiteral("BORROWERS_OLD")),
              QStringLiteral("error"));
    // Giving Di another barcode removes the clash, so the same command now succeeds.
    exec(QStringLiteral("UPDATE BORROWERS SET BARCODE='D8' WHERE BOR_IDNO=8"));
    // Emptied so that the count below sees the successful move alone and not the refused one.
    exec(QStringLiteral("DELETE FROM LOG"));
    {
        DialogScript s;
        s.form(confirm, QStringLiteral("TConfirmForm"));
        s.answer(mrOk, QStringLiteral("Borrower moved to BORROWERS database."));
        execute(w, QStringLiteral("Move Borrower"));
        EXPECT_EQ(s.remaining(), 0);
    }
    EXPECT_EQ(
        count(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO=7 AND NAME='Cy' AND BARCODE='C7'")), 1);
    // A success is logged without notes. COALESCE accepts both NULL and an empty string.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Move Record to BORROWERS db' AND "
                                   "COALESCE(NOTES, '')=''")),
              1);

    // The button on success: the row moves, the log says so, no box.
    exec(QStringLiteral("INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, NAME, BARCODE) VALUES (6, 9, 'Ed', 'E9')"));
    // The row was inserted behind the window's back, so the page is read again and the detail
    // refresh awaited before the current key is trusted.
    w.RefreshPage();
    detailShown(w);
    ASSERT_EQ(w.CurrentKey(), QStringLiteral("6"));
    {
        DialogScript s;
        // The confirmation is the one step scripted, as a successful move with the button reports
        // nothing more.
        s.form(confirm, QStringLiteral("TConfirmForm"));
        w.MoveBtn->click();
        EXPECT_EQ(s.remaining(), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO=9 AND NAME='Ed'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_OLD")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Move Record(s) to BORROWERS db' AND "
                                   "COALESCE(NOTES, '')=''")),
              1);
    EXPECT_EQ(w.Rows->RecordCount(), 0);

    // A former borrower deleted: the status line says so after the page is read again.
    exec(QStringLiteral(
        "INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, NAME, BARCODE) VALUES (10, 11, 'Fay', 'F1')"));
    w.RefreshPage();
    detailShown(w);
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"));
        w.BitBtn5->click();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_OLD")), 0);
    EXPECT_EQ(w.StatusLabel->text(), QStringLiteral("Record Deleted."));
    EXPECT_EQ(logNotes(QStringLiteral("Delete Record"), QStringLiteral("BORROWERS_OLD")), QString());
}

// A new page's first borrower, once the detail refresh has run, shows as
// they are now: what another session changed while another page was shown.
TEST_F(BorrowerWindowsTest, NewPageShowsItsFirstBorrowerAsTheyAreNow)
{
    exec(QStringLiteral("DELETE FROM INVENTORY WHERE IDNO=9001"));
    exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9001, 'Drill')"));
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Alpha', 'A1')"));
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (2, 'Beta', 'B2')"));
    exec(QStringLiteral("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_IDNO) VALUES (0, 1, 9001)"));
    // One borrower to a page, so the two buttons clicked below really change the page instead of
    // moving within it.
    dm->PageSize = 1;
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("A1"));
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Active Loans(1)"));
    // A real click followed by a wait, not a direct call of the timer's handler, so the window's
    // own delayed refresh is what gets tested.
    QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
    detailShown(w);
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("B2"));
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Active Loans(0)"));
    exec(QStringLiteral("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_IDNO) VALUES (0, 1, 9001)"));
    exec(QStringLiteral("UPDATE BORROWERS SET BARCODE='A9' WHERE BOR_IDNO=1"));
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    detailShown(w);
    // Alpha was shown earlier as A1 with one loan. Details kept from that first visit would still
    // say so, while a fresh read gives A9 and two loans.
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("A9"));
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Active Loans(2)"));
    EXPECT_TRUE(w.WebBrowser1->toPlainText().contains(QLatin1String("A9")));
}
