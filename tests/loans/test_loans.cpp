// The loans window and its commands over a real library: the manage lists
// and their filters, check-in, moves, deletion and reservation activation.
#include "AmountDelegate.h"
#include "ClientDataSet.h"
#include "Clock.h"
#include "DataSetModel.h"
#include "DueDateForm.h"
#include "FormatSettings.h"
#include "ItemEditor.h"
#include "ListWindow.h"
#include "LoanCommands.h"
#include "LoansWindow.h"
#include "ModalLoop.h"
#include "ProbeWindow.h"
#include "RegisterBorrowers.h"
#include "RegisterEntry.h"
#include "ReservationActionDialog.h"
#include "TdmFixture.h"
#include "WindowRegistry.h"

#include "EntryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {
// The fixed current day of these tests. SetUp sets the program's clock to noon of this day, so due
// dates, fines and reservation periods come out the same whenever the tests run.
const QDate Today(2025, 3, 5);

// Gives a day relative to Today as a quoted SQL literal, ready to paste into a statement: d(-3)
// stands for 2 March 2025. A missing date is passed as a bare NULL instead.
QString d(int days)
{
    return QStringLiteral("'") + DateToSQLText(Today.addDays(days)) + QStringLiteral("'");
}
} // namespace

// Shared setting for the window and command tests: two borrowers, two titles with one unit each,
// and four loans in different states. Tests change rows through sql(), open a window in one of its
// modes with open(), and then read the result from the list with ids() or from the database with
// column().
class LoansTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        RegisterEntryWindows(); // the record editors
        RegisterBorrowersWindows();
        Clock::setNow(QDateTime(Today, QTime(12, 0)));
        start();
        // The tests use fixed ids and compare whole tables, so rows left in these tables would
        // break their counts.
        for (const char *t :
             {"LOAN", "OLD_LOANS", "RESERVE", "FINES", "ITEMS", "INVENTORY", "BORROWERS", "LOG"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // The apostrophe in this name, doubled for SQL, lets the filter and detail tests check
        // that quotes in data are handled.
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, EMAIL) VALUES (1, 'B1', 'ANN O''NEIL', "
            "'ann@home.test')");
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME) VALUES (2, 'B2', 'BOB')");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (10, 'DRILL')");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (11, 'SAW')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (100, 10, 'I100', 'Y')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (101, 11, 'I101', 'Y')");
        // 1 overdue, 2 outstanding, 3 returned with a note, 4 returned by a deleted borrower.
        loan(1, 100, 10, 1, d(-10), d(-3), QStringLiteral("NULL"));
        loan(2, 101, 11, 2, d(-1), d(5), QStringLiteral("NULL"));
        loan(3, 101, 11, 2, d(-20), d(-15), d(-16));
        loan(4, 100, 10, 99, d(-30), d(-25), d(-26));
        // loan() does not fill EXTRA1. A value here shows whether a move to the old loans carries
        // over the remaining columns as well.
        sql("UPDATE LOAN SET EXTRA1 = 'kept note' WHERE ID = 3");
        // A page size switches paging on, and 50 still holds all the test rows on one page. The
        // row details depend on it: with paging, just the tab in front is loaded.
        dm->PageSize = 50;
    }
    void TearDown() override
    {
        Clock::reset();
        TdmTest::TearDown();
    }
    // The overloads let callers pass a literal, or a literal joined to d(...).toStdString(),
    // without converting it. INSERT statements go through the same call as updates and deletions.
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    void sql(const char *s) { sql(QString::fromUtf8(s)); }
    void sql(const std::string &s) { sql(QString::fromStdString(s)); }
    // The barcodes are derived from the ids, so loan(1, 100, 10, 1, ...) gets 'I100' and 'B1'. The
    // three dates go in unquoted, because d() has already added the quotes and NULL must not have
    // them.
    void loan(int id, int unit, int item, int bor, const QString &out, const QString &due,
              const QString &back)
    {
        sql(QStringLiteral("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, "
                           "LOANDATE, DUEDATE, "
                           "RETURNDATE) VALUES (%1, %2, %3, %4, 'I%2', 'B%4', %5, %6, %7)")
                .arg(id)
                .arg(unit)
                .arg(item)
                .arg(bor)
                .arg(out, due, back));
    }
    // Returns the first field of each row, so a test that needs several values joins them with ||
    // in its SELECT. The rows are copied out before returning because the next query reuses the
    // same temporary data set.
    QStringList column(const QString &select)
    {
        dm->ExecQueryTmp(select);
        QStringList out;
        for (dm->TmpClientDataSet->First(); !dm->TmpClientDataSet->Eof(); dm->TmpClientDataSet->Next())
            out << dm->TmpClientDataSet->Fields(0)->AsString();
        return out;
    }
    // The mode property is set before the window is shown; a null mode leaves the plain loans
    // window. The timer's handler is called directly, so the list is loaded on return and no test
    // has to wait for it.
    std::unique_ptr<TLoansForm> open(const char *mode)
    {
        auto f = std::make_unique<TLoansForm>();
        if (mode)
            f->setProperty(mode, true);
        f->show();
        f->List->Timer1Timer();
        return f;
    }
    // Collects ids as a set, for tests where order does not matter. It leaves the list past its
    // last row, so callers use Locate before they work on a current row.
    static QSet<QString> ids(TLoansForm &f)
    {
        QSet<QString> out;
        TClientDataSet *ds = f.List->Rows;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("ID"))->AsString();
        return out;
    }
};

TEST_F(LoansTest, ManageLoansShowChoicesAndFilters)
{
    auto f = open("IsManageLoans");
    EXPECT_TRUE(f->windowTitle().startsWith(QStringLiteral("Manage Loans")));
    const QSet<QString> all{"1", "2", "3"}; // the joined list drops the orphan
    EXPECT_EQ(ids(*f), all) << f->List->LastError.toStdString();
    // Loan 1 was due on 2 March and is overdue on the 5th, loan 2 is due on the 10th, and loan 3
    // is back. Choice 3 is therefore the union of choices 1 and 2, and the last case returns to
    // the full list.
    struct {
        int show;
        QSet<QString> want;
    } cases[] = {{1, {"2"}}, {2, {"1"}}, {3, {"1", "2"}}, {0, all}};
    for (const auto &c : cases) {
        f->ShowRG->setCurrentIndex(c.show);
        f->ShowRGClick();
        EXPECT_EQ(ids(*f), c.want) << c.show;
    }
    // Typed in lower case although the stored name is in capitals, so the search must ignore case
    // as well as cope with the quote.
    f->Edit3->setText(QStringLiteral("o'neil")); // quote doubled, never ends the string
    f->BitBtn10Click();
    EXPECT_EQ(ids(*f), QSet<QString>{"1"});
    f->BitBtn12Click();
    EXPECT_EQ(ids(*f), all);
    // Newest first, also after the list is searched again.
    QStringList order;
    for (f->List->Rows->First(); !f->List->Rows->Eof(); f->List->Rows->Next())
        order << f->List->Rows->FieldByName(QStringLiteral("ID"))->AsString();
    // "Newest" goes by id and not by loan date: loan 3 comes first although it went out 20 days
    // ago, before the other two.
    EXPECT_EQ(order, (QStringList{"3", "2", "1"}));
}

// The list's Close closes the whole window in every mode, and Esc too; either
// saves the list's state under the mode's key.
TEST_F(LoansTest, CloseAndEscCloseTheWindowAndSaveTheListState)
{
    // A manage mode saves under its own key, such as LOAN2, apart from the table mode's LOAN, so
    // the two do not overwrite each other's list state.
    const struct {
        const char *mode, *key;
        bool esc;
    } cases[] = {{nullptr, "LOAN", false},           {"IsOldLoans", "OLD_LOANS", false},
                 {"IsFines", "FINES", false},        {"IsReservations", "RESERVE", false},
                 {"IsManageLoans", "LOAN2", false},  {"IsManageReservations", "RESERVE2", false},
                 {"IsManageFines", "FINES2", false}, {"IsManageLoans", "LOAN2", true}};
    QMap<QString, int> uses;
    sql("DELETE FROM UI_HIST");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "Loans") + (c.esc ? " Esc" : " Close"));
        const QString sort = dm->LibraryDataFolder() + QLatin1String(c.key) + QStringLiteral(".sort");
        // Removed first, so that finding the file afterwards proves that this closing wrote it.
        QFile::remove(sort);
        TLoansForm f;
        if (c.mode)
            f.setProperty(c.mode, true);
        ModalLoop loop(&f);
        int width = 0;
        // The steps are queued here and run inside exec(): wait for the list, resize, then close.
        // The width is captured by reference, filled in by the resize step and read after exec()
        // returns.
        loop.waitFor("the list", [&] { return f.List && f.List->Rows->Active(); })
            .step(
                "a new size", [] { return true; },
                [&] {
                    // A maximized window would not take on the new size, so it is put back to
                    // normal first.
                    f.showNormal();
                    // The width falls by 10 for each mode already counted, from 1000 down to 930
                    // for the Esc case, so a width saved by an earlier case cannot satisfy the
                    // check. The actual width is read back in case the window did not accept the
                    // request.
                    f.resize(1000 - 10 * int(uses.size()), 700);
                    width = f.width();
                });
        if (c.esc)
            loop.key(Qt::Key_Escape);
        else
            loop.click("the list's Close", [&]() -> QWidget * { return f.List->BitBtn1; });
        loop.exec();
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(QFile::exists(sort)) << sort.toStdString();
        uses[f.UsageName()] += 1;
        QFile wnd(dm->LibraryDataFolder() + QStringLiteral("table.wnd"));
        ASSERT_TRUE(wnd.open(QIODevice::ReadOnly));
        EXPECT_TRUE(wnd.readAll().contains(QStringLiteral("Width=%1").arg(width).toUtf8()));
    }
    // Each opening counted one use of its mode.
    for (auto u = uses.cbegin(); u != uses.cend(); ++u)
        EXPECT_EQ(
            column("SELECT SUM(USED_CNT) FROM UI_HIST WHERE CATEGORY='Table' AND NAME='" + u.key() + "'"),
            QStringList{QString::number(u.value())})
            << u.key().toStdString();
    // Eight openings but seven names: the manage loans mode is opened twice, so its count in the
    // database must be 2.
    EXPECT_EQ(uses.size(), 7);
}

// With a maintenance and calibration system the show choices offer the two
// marks, and a marked loan is neither checked in nor renewed from the list.
TEST_F(LoansTest, ManageLoansKeepsMaintenanceLoansFromCheckInAndRenew)
{
    dm->IsMainCaliSystem = dm->UseMaintenance = dm->UseCalibration = true;
    // Loan 1 is also overdue, so it still appears under the overdue choice, and its mark alone
    // must block the commands there.
    sql("UPDATE LOAN SET MAINT_CAL = 'M' WHERE ID = 1");
    auto f = open("IsManageLoans");
    QStringList choices;
    for (int i = 0; i < f->ShowRG->count(); ++i)
        choices << f->ShowRG->itemText(i);
    EXPECT_EQ(choices, (QStringList{"All", "Outstanding", "Overdue", "All Loaned Out", "In Maintenance",
                                    "In Calibration"}));
    // Sends a real click to the grid, so the buttons are updated by the same path as for a user.
    // visualRect gives viewport coordinates, hence the viewport as target.
    const auto clickRow = [&](int row) {
        QTableView *grid = f->List->DBGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
    };
    // Key presses are relative to the current choice: 4 down from "All" reaches "In Maintenance",
    // 1 more "In Calibration", and 4 up "Outstanding". Each press must refilter the list without a
    // call to the click handler.
    const struct {
        int downs;
        QSet<QString> want;
        QString label;
        bool commands;
    } cases[] = {{4, {"1"}, "Due in : ", false}, {1, {}, "Due in : ", false}, {-4, {"2"}, "Due in : ", true}};
    for (const auto &c : cases) {
        for (int k = 0; k < qAbs(c.downs); ++k)
            QTest::keyClick(f->ShowRG, c.downs > 0 ? Qt::Key_Down : Qt::Key_Up);
        SCOPED_TRACE(f->ShowRG->currentText().toStdString());
        EXPECT_EQ(ids(*f), c.want) << f->List->LastError.toStdString();
        EXPECT_EQ(f->Label4->text(), c.label);
        // An empty list has no row to click, so the buttons are not checked for it.
        if (c.want.isEmpty())
            continue;
        clickRow(0);
        EXPECT_EQ(f->BitBtn18->isEnabled(), c.commands);
        EXPECT_EQ(f->Renew1Btn->isEnabled(), c.commands);
    }
    // A click on the disabled Check In changes nothing.
    QTest::keyClick(f->ShowRG, Qt::Key_Home);
    QTest::keyClick(f->ShowRG, Qt::Key_Down);
    QTest::keyClick(f->ShowRG, Qt::Key_Down);
    ASSERT_EQ(ids(*f), QSet<QString>{"1"});
    clickRow(0);
    // The click goes through the mouse because a direct call of the handler would run even while
    // the button is disabled.
    QTest::mouseClick(f->BitBtn18, Qt::LeftButton);
    EXPECT_EQ(column("SELECT COUNT(*) FROM LOAN WHERE ID = 1 AND RETURNDATE IS NULL"), QStringList{"1"});
}

// "Borrower Details" shows the clicked row's borrower through the default view.
TEST_F(LoansTest, BorrowerDetailsFollowTheClickedRow)
{
    auto f = open("IsManageLoans");
    // The details tab is taken as the last one, and the next check confirms it by its caption
    // before the click.
    const int tab = f->PageControl1->count() - 1;
    ASSERT_EQ(f->PageControl1->tabText(tab), QStringLiteral("Borrower Details"));
    QTabBar *bar = f->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    EXPECT_EQ(f->ViewTemplate2CB->itemText(0), QStringLiteral("DEFAULT"));
    QTableView *grid = f->List->DBGrid1;
    for (const char *name : {"ANN O'NEIL", "BOB"}) {
        // Looks for the name in all columns, so the test does not depend on where the name column
        // stands. Stopping the outer loop once row is set keeps the first match.
        int row = -1;
        for (int r = 0; r < grid->model()->rowCount() && row < 0; ++r)
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->index(r, c).data().toString() == QLatin1String(name))
                    row = r;
        ASSERT_GE(row, 0) << name;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
        // The view fills in after the click, so the test polls for the name and gives up after a
        // minute.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return f->WebBrowser2->toPlainText().contains(QLatin1String(name)); }, 60000))
            << name << ": " << f->WebBrowser2->toPlainText().toStdString();
    }
}

TEST_F(LoansTest, TableModesListTheirTables)
{
    // Fines are stored as negative amounts and payments as positive ones; the balances and filters
    // in the later tests build on this.
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (7, 1, '3/01/2025', -2, 'fine')");
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (8, 1, '3/02/2025', 2, 'payment')");
    auto loans = open(nullptr);
    EXPECT_EQ(ids(*loans), (QSet<QString>{"1", "2", "3", "4"})); // the orphan stays in the Loans mode
    loans->List->Rows->Locate(QStringLiteral("ID"), 4);
    // This mode keeps a loan whose borrower is gone, so the name has to come out empty instead of
    // the row vanishing as it does in the manage mode.
    EXPECT_TRUE(loans->CurrentValue(QStringLiteral("NAME")).isEmpty());
    auto fines = open("IsManageFines");
    EXPECT_EQ(ids(*fines), (QSet<QString>{"7", "8"}));
    // Choice 1 lists the fines alone, which leaves out payment 8.
    fines->FineShowRG->setCurrentIndex(1);
    fines->BitBtn10Click();
    EXPECT_EQ(ids(*fines), QSet<QString>{"7"});
}

TEST_F(LoansTest, CheckInButtonReturnsTheRowsLoanAndHoldsTheWaitingReservation)
{
    dm->UseFines = true;
    dm->FineType = 1; // per day
    // Loan 1 is three days late, so its check-in must produce a fine of 3 x 0.50 = 1.50.
    dm->FineAmount = 0.5;
    // This reservation has no start or end date yet, so it is the waiting one. Being reserved for
    // 4 days, it must be held until 9 March once the unit is back.
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR) VALUES (50, 10, 2, " +
        d(-1).toStdString() + ", 4)");
    // An expired reservation is listed ticked, and not held.
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, RESERVEDFOR) "
        "VALUES (49, 10, 2, " +
        d(-9).toStdString() + ", " + d(-9).toStdString() + ", " + d(-2).toStdString() + ", 4)");
    auto f = open("IsManageLoans");
    // Runs one check-in of loan 1. An empty argument means the reservation dialog should follow
    // the question; otherwise the given message should. Locate comes first because ids() or a
    // reload may have moved the current row.
    auto checkInRow = [&](const char *answered) {
        ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), 1));
        DialogScript script;
        script.answer(mrYes, QStringLiteral("Are you sure you want to check in this item:\nDRILL?"));
        if (*answered)
            script.expect(QLatin1String(answered));
        else
            script.form(
                [](QDialog *d) {
                    // The cast relies on the class name passed along with this step.
                    auto *r = static_cast<TReserveActionDlg *>(d);
                    EXPECT_EQ(r->windowTitle(), QStringLiteral("ALERT! The returned item is Reserved."));
                    EXPECT_EQ(r->Edit1->text(), QStringLiteral("DRILL"));
                    QStringList rows;
                    for (int i = 0; i < r->ListView1->topLevelItemCount(); ++i)
                        rows << r->ListView1->topLevelItem(i)->text(0) +
                                    (r->ListView1->topLevelItem(i)->checkState(0) == Qt::Checked ? "+" : "-");
                    // A plus marks a ticked row. Both reservations belong to BOB, and just one of
                    // the two is ticked.
                    EXPECT_EQ(rows, (QStringList{"BOB+", "BOB-"}));
                    r->BitBtn1->click();
                    return DialogScript::FormResult;
                },
                QStringLiteral("TReserveActionDlg"));
        f->BitBtn18Click();
        // Nothing may be left over, which proves that the question and the follow-up both
        // appeared.
        EXPECT_EQ(script.remaining(), 0);
    };
    checkInRow("");
    EXPECT_EQ(column("SELECT RETURNDATE || '|' || LOANED FROM LOAN JOIN ITEMS ON ITEMS.ID = LOAN.ITEM_ID "
                     "WHERE LOAN.ID = 1"),
              QStringList{Today.toString(Qt::ISODate) + QStringLiteral("|N")});
    // The amount is compared in whole cents, so the result does not depend on how the database
    // prints decimals.
    EXPECT_EQ(column("SELECT CAST(AMOUNT * 100 AS INTEGER) || '|' || NOTE FROM FINES WHERE BOR_IDNO = 1"),
              QStringList{"-150|overdue item: I100"});
    EXPECT_EQ(column("SELECT RESERVEDUNTIL FROM RESERVE WHERE ID = 50"),
              QStringList{DateToStr(Today.addDays(4))});
    EXPECT_EQ(f->StatusLabel->text(), QStringLiteral("Checked in. Reservations of this item updated: 1."));
    // The returned row offers no check-in; one started before it came back changes nothing.
    ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), 1));
    // The buttons are brought up to date by hand for the located row before their state is
    // checked.
    f->RowChanged();
    EXPECT_FALSE(f->BitBtn18->isEnabled());
    // The handler is called directly and so gets past the disabled button. The command itself has
    // to notice that the loan is closed, and the single fine below shows that it did not charge
    // twice.
    checkInRow("The item of this loan has been returned already.");
    EXPECT_EQ(column("SELECT ID FROM FINES").size(), 1);
}

TEST_F(LoansTest, MovesCopyByNameAndRefuseOpenLoans)
{
    QString error;
    // Loan 1 is still out. A refused move must leave both tables as they were: no copy in the old
    // loans and no deletion from the current ones.
    EXPECT_FALSE(MoveLoanToOld(*dm, QStringLiteral("1"), &error));
    EXPECT_EQ(column("SELECT ID FROM LOAN WHERE ID = 1").size(), 1);
    EXPECT_TRUE(column("SELECT ID FROM OLD_LOANS").isEmpty());

    ASSERT_TRUE(MoveLoanToOld(*dm, QStringLiteral("3"), &error)) << error.toStdString();
    EXPECT_TRUE(column("SELECT ID FROM LOAN WHERE ID = 3").isEmpty());
    // The note and the unit, barcode and return date must arrive under their own names, whatever
    // the column order of the two tables.
    EXPECT_EQ(
        column("SELECT EXTRA1 || '/' || ITEM_ID || '/' || I_BARCODE || '/' || RETURNDATE FROM OLD_LOANS"),
        QStringList{QStringLiteral("kept note/101/I101/") + Today.addDays(-16).toString(Qt::ISODate)});

    const TMoveAllResult all =
        MoveLoansToOld(*dm, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
    // Loans 1 and 2 are still out and are passed over without counting as errors, so the one loan
    // moved is number 4.
    EXPECT_EQ(all.Moved, 1);
    EXPECT_EQ(all.Errors, 0);
    EXPECT_EQ(column("SELECT ID FROM LOAN ORDER BY ID"), (QStringList{"1", "2"}));
}

TEST_F(LoansTest, DeleteKeepsOpenLoansAndReactivatesReservations)
{
    const TDeleteResult r = DeleteRows(*dm, LOAN, {"1", "2", "3", "4"});
    // Loans 3 and 4 are back and go; 1 and 2 are out and are reported as kept, not as failures.
    EXPECT_EQ(r.Deleted, 2);
    EXPECT_EQ(r.Kept, 2);
    EXPECT_EQ(column("SELECT ID FROM LOAN ORDER BY ID"), (QStringList{"1", "2"}));

    // Unit 100 is free again: deleting the active reservation hands it to the next one.
    sql("UPDATE ITEMS SET LOANED = NULL WHERE ID = 100");
    // Reservation 60 is active, from two days ago until two days ahead, while 61 below has no
    // dates and waits. Removing 60 must give 61 its own period of 3 days, which ends on 8 March.
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, RESERVEDFOR) "
        "VALUES (60, "
        "10, 1, " +
        d(-2).toStdString() + ", " + d(-2).toStdString() + ", " + d(2).toStdString() + ", 4)");
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR) VALUES (61, 10, 2, " +
        d(-1).toStdString() + ", 3)");
    DeleteRows(*dm, RESERVE, {"60"});
    EXPECT_EQ(column("SELECT RESERVEDUNTIL FROM RESERVE WHERE ID = 61"),
              QStringList{DateToStr(Today.addDays(3))});
}

TEST_F(LoansTest, RenewSetsTheDueDateOfOpenLoansOnly)
{
    EXPECT_TRUE(RenewLoan(*dm, QStringLiteral("2"), Today.addDays(9)));
    EXPECT_EQ(column("SELECT DUEDATE FROM LOAN WHERE ID = 2"), QStringList{DateToStr(Today.addDays(9))});
    // Loan 3 has been returned, so the renewal is refused by its return value.
    EXPECT_FALSE(RenewLoan(*dm, QStringLiteral("3"), Today.addDays(9)));
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR) VALUES (70, 11, 1, " +
        d(0).toStdString() + ", 3)");
    // The only reservation of item 11 belongs to borrower 1. It counts as someone waiting when
    // borrower 2 asks, but not against borrower 1.
    EXPECT_EQ(OthersWaiting(*dm, QStringLiteral("11"), QStringLiteral("2")), 1);
    EXPECT_EQ(OthersWaiting(*dm, QStringLiteral("11"), QStringLiteral("1")), 0);
}

TEST_F(LoansTest, ModifyDueDateChangesOnlyTheOpenLoansOfItsScope)
{
    auto f = open(nullptr);
    // Reads the due dates of loans 1 to 3 in order. Loan 3 has been returned, so its date must
    // stay at the end of the list unchanged in both cases.
    const auto due = [&] { return column("SELECT DUEDATE FROM LOAN WHERE ID IN (1, 2, 3) ORDER BY ID"); };
    const QStringList returned{DateToStr(Today.addDays(-15))};
    struct Case {
        int scope, mode, days;
        QStringList want;
    } cases[] = {
        {1, 1, 10, {DateToStr(Today.addDays(7)), DateToStr(Today.addDays(5))}},
        {2, 0, 0, {DateToStr(Today.addDays(20)), DateToStr(Today.addDays(20))}},
    };
    for (const Case &c : cases) {
        DialogScript script;
        script
            .form(
                [&](QDialog *d) {
                    auto *dlg = static_cast<TDueDateForm *>(d);
                    dlg->ReplaceRG->setCurrentIndex(c.scope);
                    dlg->ModeRG->setCurrentIndex(c.mode);
                    dlg->UpDown1->setValue(c.days);
                    // Both inputs are filled in for both cases, so the test also shows that the
                    // mode decides which one is used.
                    dlg->DatePicker1->setDate(Today.addDays(20));
                    return int(mrOk);
                },
                QStringLiteral("TDueDateForm"))
            .answer(mrYes, QStringLiteral("modify Due Date"));
        f->BitBtn36->click();
        EXPECT_EQ(due(), c.want + returned) << c.scope;
    }
    // Cancel changes nothing and shows the list again.
    loan(5, 101, 11, 2, d(-5), d(-1), d(-2));
    {
        DialogScript script;
        script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TDueDateForm"));
        QTest::mouseClick(f->BitBtn36, Qt::LeftButton);
    }
    // Loan 5 was inserted behind the window's back, so it can be in the list only if the cancelled
    // command loaded the list again.
    EXPECT_TRUE(ids(*f).contains(QStringLiteral("5")));
    EXPECT_EQ(due(), cases[1].want + returned);
}

TEST_F(LoansTest, EditOpensTheRecordEditorForTheModesRow)
{
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (7, 1, '3/01/2025', -2, 'fine')");
    sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, RESERVEDFOR) VALUES (80, 11, 1, " +
        d(1).toStdString() + ", 3)");
    struct Case {
        const char *mode, *id, *caption, *column, *value;
        // The key and link columns that must not be edited in this mode. The comparison is of
        // whole lists, so their order matters too.
        QStringList readOnly;
    } cases[] = {
        {nullptr,
         "3",
         "Edit Loan",
         "NOTES",
         "scratched",
         {"ID", "ITEM_ID", "ITEM_IDNO", "BOR_IDNO", "I_BARCODE", "B_BARCODE"}},
        {"IsFines", "7", "Edit Fine", "NOTE", "late again", {"ID", "BOR_IDNO"}},
        {"IsReservations", "80", "Edit Reservation", "NOTES", "call first", {"ID", "IDNO", "BOR_IDNO"}},
    };
    for (const Case &c : cases) {
        auto f = open(c.mode);
        // isVisibleTo asks whether the button would show with its window, so the answer does not
        // depend on the window really being on screen.
        ASSERT_TRUE(f->BitBtn4->isVisibleTo(f.get())) << c.caption;
        ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), QString::fromLatin1(c.id)));
        DialogScript script;
        script.form(
            [&](QDialog *dlg) {
                auto *ed = static_cast<TEditNewLibForm *>(dlg);
                EXPECT_EQ(ed->windowTitle(), QLatin1String(c.caption));
                EXPECT_EQ(ed->ReadOnlyFields, c.readOnly) << c.caption;
                // The editor addresses its controls by position, so the column name is turned into
                // an index first.
                const int at = ed->DataFields().indexOf(QLatin1String(c.column));
                EXPECT_GE(at, 0) << c.caption;
                ed->Pages()->SetControlText(at, QLatin1String(c.value));
                ed->BitBtn1Click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TEditNewLibForm"));
        f->BitBtn4->click();
        EXPECT_EQ(f->StatusLabel->text(), QStringLiteral("Changes saved.")) << c.caption;
        // The row written back, and the list still on it.
        EXPECT_EQ(f->CurrentValue(QStringLiteral("ID")), QLatin1String(c.id));
        EXPECT_EQ(f->CurrentValue(QLatin1String(c.column)), QLatin1String(c.value)) << c.caption;
    }
    // The reservation was brought up to date after its edit: no free unit, a future start.
    EXPECT_EQ(column("SELECT COALESCE(RESERVEDUNTIL, '-') FROM RESERVE WHERE ID = 80"), QStringList{"-"});
    // A quantity library also keeps the loan's type column.
    EXPECT_TRUE(TLoansForm::EditReadOnlyFields(LOAN, true).contains(QStringLiteral("CONSUMABLE")));
    // Manage modes have no Edit.
    auto manage = open("IsManageLoans");
    EXPECT_FALSE(manage->BitBtn4->isVisibleTo(manage.get()));
}

// ---- fines, payments, row details, the fine summary and the hand-offs ----

class LoanFinesTest : public LoansTest {
protected:
    void SetUp() override
    {
        LoansTest::SetUp();
        dm->UseFines = true;
        dm->FineType = 1; // per day
        dm->FineAmount = 0.5;
        // This switch lives outside the test object, so its old value is saved here and put back
        // in TearDown; otherwise it would leak into other tests of the same run.
        FutureFinesWere = UseFutureFines;
        UseFutureFines = true;
        sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (7, 1, '3/01/2025', -20, "
            "'fine')");
        sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (8, 2, '3/01/2025', -5, "
            "'fine')");
        sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (9, 2, '3/02/2025', 7, "
            "'payment')");
    }
    void TearDown() override
    {
        UseFutureFines = FutureFinesWere;
        LoansTest::TearDown();
    }
    // Picks an action by its text and runs it. The check guards against a missing action, since a
    // list that cannot be edited ignores an unknown text and the handler would then run whatever
    // was selected before.
    void runAction(TLoansForm &f, const QString &action)
    {
        f.ActionsCB->setCurrentText(action);
        ASSERT_EQ(f.ActionsCB->currentText(), action);
        f.BitBtn35Click();
    }
    bool FutureFinesWere = false;
};

TEST_F(LoanFinesTest, AddFineAndPayFineWriteSignedRowsForTheRowsBorrower)
{
    auto f = open("IsManageFines");
    ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), 7));
    struct {
        // The user types a positive amount and the kind decides the sign: damage is stored as
        // -12.50 and a payment as 12.50.
        const char *what, *amount, *want;
    } adds[] = {{"damage", "12.50", "-12.50/damage"}, {"payment", "12.50", "12.50/payment"}};
    for (const auto &c : adds) {
        DialogScript script;
        script.form([&](QDialog *d) {
            // The dialog's controls are found by type: the first combo box holds the kind and the
            // second line edit the amount. A change in its layout can break this.
            auto *what = d->findChild<QComboBox *>();
            what->setCurrentText(QLatin1String(c.what));
            d->findChildren<QLineEdit *>().value(1)->setText(QLatin1String(c.amount));
            return int(mrOk);
        });
        runAction(*f, QStringLiteral("Add Fine"));
        // The ids of the set-up rows are excluded because payment 9 would otherwise match the
        // second case as well.
        EXPECT_EQ(
            column(QStringLiteral("SELECT CAST(AMOUNT AS NUMERIC(9,2)) || '/' || WHAT FROM FINES WHERE ID "
                                  "NOT IN (7, 8, 9) AND WHAT = '%1'")
                       .arg(QLatin1String(c.what))),
            QStringList{QLatin1String(c.want)});
        EXPECT_EQ(f->CurrentValue(QStringLiteral("BOR_IDNO")), QStringLiteral("1")); // back on the borrower
    }
    // Balance -20, future -1.50 from the overdue loan in the Active Loans pane; a typed -15 is paid as 15.
    f->GridTimerTimer();
    {
        DialogScript script;
        script.input(QStringLiteral("-15"), QStringLiteral("Total Due : 21.50"));
        runAction(*f, QStringLiteral("Pay Fine"));
    }
    EXPECT_EQ(
        column("SELECT CAST(AMOUNT AS NUMERIC(9,2)) || '/' || WHAT || '/' || NOTE FROM FINES WHERE NOTE "
               "= 'fine payment'"),
        QStringList{QStringLiteral("15.00/payment/fine payment")});
    // Borrower 2 is 2.00 in credit: nothing due, nothing written.
    ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), 8));
    // The number of rows is taken before the action, so the test can show that nothing was written
    // for a borrower who owes nothing.
    const int rows = column("SELECT ID FROM FINES").size();
    {
        DialogScript script;
        script.expect(QStringLiteral("No fines are due."));
        runAction(*f, QStringLiteral("Pay Fine"));
    }
    EXPECT_EQ(column("SELECT ID FROM FINES").size(), rows);
    // Reservations have no fine actions.
    auto res = open("IsManageReservations");
    EXPECT_EQ(res->ActionsCB->findText(QStringLiteral("Pay Fine")), -1);
}

TEST_F(LoanFinesTest, RowDetailsFollowTheRowsBorrower)
{
    auto f = open("IsManageLoans");
    ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), 1));
    f->GridTimerTimer();
    EXPECT_EQ(f->PatronLabel->text(), QStringLiteral("ANN O'NEIL"));
    EXPECT_EQ(f->TitleLabel->text(), QStringLiteral("DRILL"));
    // With paging only the shown tab is loaded; the others keep their plain captions.
    EXPECT_EQ(f->PageControl1->tabText(0), QStringLiteral("Active Loans(1)"));
    EXPECT_EQ(f->PageControl1->tabText(1), QStringLiteral("Loan History"));
    f->PageControl1->setCurrentIndex(2);
    EXPECT_EQ(f->PageControl1->tabText(2), QStringLiteral("Fines / Payments(1)"));
    EXPECT_EQ(f->PageControl1->tabText(0), QStringLiteral("Active Loans"));
    EXPECT_EQ(f->Label39->text(), QStringLiteral("Overdue Fines :"));
    // The amounts without sign, as the borrower lists and the desk show them: the caption says which way.
    EXPECT_EQ(f->NewFineLabel->text(), QLocale().toCurrencyString(1.5, QLocale().currencySymbol(), 2));
    EXPECT_EQ(f->PastDueLabel->text(), QLocale().toCurrencyString(20.0, QLocale().currencySymbol(), 2));
    // Borrower 2: -5 and +7 is 2.00 overpaid.
    ASSERT_TRUE(f->List->Rows->Locate(QStringLiteral("ID"), 2));
    f->GridTimerTimer();
    EXPECT_EQ(f->Label39->text(), QStringLiteral("Overpaid :"));
    EXPECT_EQ(f->Label43->text(), QStringLiteral("Overpaid :"));
    EXPECT_EQ(f->PastDue1Label->text(), QLocale().toCurrencyString(2.0, QLocale().currencySymbol(), 2));
    // Amount cells: the fine in red, the payment not.
    auto *delegate = static_cast<TAmountDelegate *>(f->DBGrid4->itemDelegate());
    const QAbstractItemModel *m = f->DBGrid4->model();
    const int amount = static_cast<const TDataSetModel *>(m)->columnOfField(QStringLiteral("AMOUNT"));
    ASSERT_GE(amount, 0);
    QStringList shown;
    // Each cell becomes its text with a star added when it is red. The texts are sorted afterwards
    // because the order of the rows is not part of this check.
    for (int r = 0; r < m->rowCount(); ++r)
        shown << delegate->TextOf(m->index(r, amount)) + (delegate->IsRed(m->index(r, amount)) ? "*" : "");
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QLocale().toString(-5.0, 'f', 2) + "*", QLocale().toString(7.0, 'f', 2)}));
    // An empty list: every count 0, nothing to return.
    f->Edit3->setText(QStringLiteral("nobody"));
    f->BitBtn10Click();
    f->GridTimerTimer();
    // Every tab must show 0 here, not just the loaded one: without a current borrower the other
    // tabs have nothing left to load.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(f->PageControl1->tabText(i).endsWith(QStringLiteral("(0)"))) << i;
    EXPECT_FALSE(f->BitBtn18->isEnabled());
    EXPECT_TRUE(f->PatronLabel->text().isEmpty());
}

// Fine amounts can arrive as text, so the delegate has to judge the value and not the string:
// "0.00", "0" and an empty cell stay plain and "-1.50" turns red. No database is needed, so this
// test stands outside the fixtures.
TEST(LoanCells, FineColumnRedUnlessZero)
{
    TClientDataSet ds;
    ds.FieldDefs() << TFieldDef{QStringLiteral("FINE"), FieldType::String, 20, false, {}};
    ds.CreateDataSet();
    for (const char *v : {"0.00", "-1.50", "0", ""})
        ds.AppendRecord({QLatin1String(v)});
    TDataSetModel model(&ds);
    TAmountDelegate fine({QStringLiteral("FINE")}, true);
    QList<bool> red;
    for (int r = 0; r < model.rowCount(); ++r)
        red << fine.IsRed(model.index(r, 0));
    EXPECT_EQ(red, (QList<bool>{false, true, false, false}));
}

TEST_F(LoanFinesTest, FineSummaryGroupsByBorrowerWithFutureFines)
{
    auto f = open("IsManageFines");
    // A choice and a name are set before switching, so that there is something for the summary to
    // reset. With "bob" kept, borrower 1 would be missing from the rows below.
    f->FineShowRG->setCurrentIndex(2);
    f->Edit7->setText(QStringLiteral("bob"));
    f->FineSummaryCB->setChecked(true);
    f->FineSummaryCBClick();
    ASSERT_TRUE(f->List->LastError.isEmpty()) << f->List->LastError.toStdString();
    // The summary starts over: its first show choice, the name box empty.
    EXPECT_EQ(f->FineShowRG->currentText(), QStringLiteral("ALL"));
    EXPECT_TRUE(f->Edit7->text().isEmpty());
    // Fetches the data set anew on each call, because switching the summary on or off replaces the
    // list and its rows.
    const auto rows = [&] {
        QStringList out;
        TClientDataSet *ds = f->List->Rows;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("BOR_IDNO"))->AsString() + QLatin1Char('/') +
                       QString::number(ds->FieldByName(QStringLiteral("BALANCE"))->AsFloat(), 'f', 2) +
                       QLatin1Char('/') +
                       QString::number(ds->FieldByName(QStringLiteral("FUTURE_FINES"))->AsFloat(), 'f', 2);
        return out;
    };
    // Ordered by name; borrower 2's loan is not due yet.
    EXPECT_EQ(rows(), (QStringList{"1/-20.00/-1.50", "2/2.00/0.00"}));
    // The total has to count borrowers, not fines: three fine rows make two groups.
    EXPECT_EQ(f->List->Paging.TotRecCount, 2);
    f->FineShowRG->setCurrentIndex(1); // owed only
    f->BitBtn10Click();
    EXPECT_EQ(rows(), QStringList{"1/-20.00/-1.50"});
    EXPECT_EQ(f->List->Paging.TotRecCount, 1);
    // A condition on a sum can be tested only after grouping, so the filter has to go into HAVING
    // and not into the WHERE part.
    EXPECT_TRUE(f->List->Shown.Where.contains(QStringLiteral(" HAVING (SUM(A.")));
    // The advanced search filters by the balance; a quoted "balance" stays text.
    f->FineShowRG->setCurrentIndex(0);
    // "balance" is a computed column, so the search has to put the sum in its place, but not
    // inside the quoted text. Of -20.00 and 2.00, just borrower 2 passes.
    f->List->FilterSQLMemo->setPlainText(QStringLiteral("balance > 0 AND C.NAME <> 'balance'"));
    QTest::mouseClick(f->List->ApplyBtn, Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{"2/2.00/0.00"}) << f->List->LastError.toStdString();
    // The box must still show what was typed, not the rewritten condition.
    EXPECT_EQ(f->List->FilterSQLMemo->toPlainText(), QStringLiteral("balance > 0 AND C.NAME <> 'balance'"));
    f->List->FilterSQLMemo->clear();
    f->FineShowRG->setCurrentIndex(1);
    // Back to the fine list.
    f->FineSummaryCB->setChecked(false);
    f->FineSummaryCBClick();
    // Both fines are back as single rows, and payment 9 is left out by the choice.
    EXPECT_EQ(ids(*f), (QSet<QString>{"7", "8"})); // "Fines" kept
}

TEST_F(LoanFinesTest, ReportHandOffNamesTheKeyEachModeHas)
{
    // Puts a probe in place of the report window. It takes the properties handed over, so the test
    // can read them without printing anything.
    RegisterWindow(QStringLiteral("TPrintForm"),
                   [](QWidget *o) { return new TProbeWindow(QStringLiteral("TPrintForm"), o); });
    struct Case {
        const char *mode;
        bool summary;
        // The expected key column and the start of the query. Loan modes name the unit, so a
        // report can follow the item; the summary has no single fine row and names the borrower.
        const char *key, *query;
    } cases[] = {
        {nullptr, false, "ITEM_ID", "SELECT * FROM LOAN A LEFT JOIN"},
        {"IsManageLoans", false, "ITEM_ID", "SELECT * FROM LOAN A JOIN"},
        {"IsOldLoans", false, "ID", "SELECT * FROM OLD_LOANS"},
        {"IsFines", false, "ID", "SELECT * FROM FINES A"},
        {"IsReservations", false, "ID", "SELECT * FROM RESERVE A"},
        {"IsManageFines", true, "BOR_IDNO", "SELECT C.\"NAME\", C.\"BARCODE\""},
    };
    for (const Case &c : cases) {
        auto f = open(c.mode);
        if (c.summary) {
            f->FineSummaryCB->setChecked(true);
            f->FineSummaryCBClick();
        }
        QString query, key, value;
        {
            DialogScript script;
            // The properties are copied while the probe is open and compared after it has closed.
            script.form(
                [&](QDialog *d) {
                    query = d->property("SQLQuery0").toString();
                    key = d->property("KeyField").toString();
                    value = d->property("KeyValue").toString();
                    return int(mrOk);
                },
                QStringLiteral("TProbeWindow"));
            f->List->ReportCB->setCurrentIndex(0);
            f->List->ReportCBClick();
        }
        EXPECT_EQ(key, QLatin1String(c.key)) << c.key;
        EXPECT_TRUE(query.startsWith(QLatin1String(c.query))) << query.toStdString();
        EXPECT_EQ(value, f->CurrentValue(key)) << c.key;
        // An empty key value is accepted only for an empty list. SetUp leaves the old loans and
        // the reservations without rows, so those two modes reach this case.
        EXPECT_FALSE(value.isEmpty() && f->List->Rows->RecordCount() > 0) << c.key;
        if (c.summary) {
            EXPECT_TRUE(query.contains(QStringLiteral(" GROUP BY C."))) << query.toStdString();
        }
    }
    // Taken out again so that other tests in this run do not get the probe as their report window.
    UnregisterWindow(QStringLiteral("TPrintForm"));
}

// The list keeps the window's height: the manage modes search from their page
// as the list's first tab, and the row details stand beside the record view.
TEST_F(LoansTest, ListGridKeepsTheWindowsHeight)
{
    // The cast gives all elements of the list the same type, which the loop needs to deduce it; a
    // null mode is the plain loans window.
    for (const char *mode :
         {"IsManageLoans", "IsManageReservations", "IsManageFines", (const char *)nullptr}) {
        SCOPED_TRACE(mode ? mode : "Loans");
        auto f = open(mode);
        // Heights are final only once the window is laid out on screen, so the test waits before
        // it measures.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get(), 60000));
        QTableView *g = f->List->DBGrid1;
        // Grid height divided by row height gives the number of full rows in view, and at least 10
        // must fit.
        EXPECT_GE(g->viewport()->height() / g->verticalHeader()->defaultSectionSize(), 10) << f->height();
        const QString m = QLatin1String(mode ? mode : "");
        if (m == QLatin1String("IsManageLoans"))
            EXPECT_TRUE(f->List->PageControl2->currentWidget()->isAncestorOf(f->ShowRG));
        if (m == QLatin1String("IsManageFines")) {
            // The summary makes the list anew; the page and the details move with it.
            f->FineSummaryCB->click();
            EXPECT_TRUE(f->List->PageControl2->currentWidget()->isAncestorOf(f->FineShowRG));
            EXPECT_TRUE(f->List->isAncestorOf(f->DetailsPanel));
            // The pointer taken earlier belongs to the list that was replaced, so the grid has to
            // be fetched again before it is measured.
            g = f->List->DBGrid1;
            EXPECT_GE(g->viewport()->height() / g->verticalHeader()->defaultSectionSize(), 10);
        }
    }
}
