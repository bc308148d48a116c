// The desk's lower lists, its fines and payments and its list prints
// against a real library: rows written by SQL, the desk's handlers called,
// the lists, panels, FINES and RESERVE rows and the printed pages read back.
#include "AmountDelegate.h"
#include "DataSetModel.h"
#include "DeskFixture.h"
#include "DeskWindow.h"
#include "FineForm.h"
#include "FormatSettings.h"
#include "PayForm.h"
#include "RegisterDesk.h"
#include "ReportPreview.h"
#include "TdmFixture.h"
#include "WindowRegistry.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Gives each test its own block of numbers: SetUp adds 100 before use, so the first test works
// from 5100 and the next from 5200. Tests take item, unit and borrower ids as small offsets from
// that base, so an offset of 100 or more would run into the block of the next test.
int nextBase = 5000;

// The texts of the pages in the order printed, with their baselines.
struct TPrinted {
    // The three lists are filled together, so one index names the same printed text in texts, ys
    // and xs.
    QStringList texts;
    QList<double> ys;
    QList<double> xs;
    // Gives the index of the first text equal to the one asked for, or -1 when it was not printed.
    // Leading and trailing blanks must be left out of the question, since the stored texts are
    // trimmed.
    int line(const QString &text) const { return int(texts.indexOf(text)); }
};
// Flattens a report into its text operations; lines, boxes or other operations are skipped. Page
// breaks leave no trace in the result, so a difference between two baselines means a line distance
// only when both texts stand on one page.
TPrinted printedTexts(const TReportDocument &doc)
{
    TPrinted p;
    for (const TReportPage &page : doc.pages)
        for (const TReportOp &op : page.ops)
            if (const auto *t = std::get_if<TTextOp>(&op)) {
                // Trimming lets a label printed with nothing after it be compared without its
                // trailing blank, as "Reserved Until:" is in the list prints.
                p.texts << t->text.trimmed();
                p.ys << t->pos.y();
                p.xs << t->pos.x();
            }
    return p;
}
} // namespace

class DeskListsTest : public DeskFixture {
protected:
    // Prepares the rows and settings shared by the tests but opens no desk: a test first adds its
    // own units, loans and fines, or changes a setting, and then calls open() or openOnScreen().
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // The expected figures hang on this fixed moment: a loan due on 4 March is six days
        // overdue, a return is dated 10 March at 10:00, and a moved hold starts on 10 March.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(10, 0)));
        // Advances the shared counter first and then copies it, so base is already the new block's
        // number.
        base = nextBase += 100;
        bor = base;
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Drill %1')").arg(base));
        // QString::arg replaces both places marked %1 with the one number, so borrower 5100
        // carries the barcode P5100 that tests can type or scan.
        sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Ann Lee', "
                           "'P%1', 'Active')")
                .arg(bor));
        sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Bo Yu', "
                           "'P%1', 'Active')")
                .arg(bor + 1));
        // With a rate of 0.50 a day, six overdue days give the 3.00 expected later. The period of
        // 7 days matches the shift the renewal test expects in the due date.
        dm->UseFines = true;
        dm->FineType = 1;
        dm->FineAmount = 0.5;
        dm->DefaultDueDatePeriod = 7;
        // This flag is a global rather than a member of the data module, so it outlives the test
        // and TearDown has to put it back.
        UseFutureFines = true;
        RegisterDeskWindows();
    }
    // Undoes this class's own global changes first and leaves the rest to the base fixture, which
    // must still run last.
    void TearDown() override
    {
        UseFutureFines = false;
        UnregisterWindow(QStringLiteral("TPayForm"));
        DeskFixture::TearDown();
    }
    void unit(int id, bool loaned = false)
    {
        sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (%1, %2, 'I%1', '%3')")
                .arg(id)
                .arg(base)
                .arg(loaned ? QLatin1Char('Y') : QLatin1Char('N')));
    }
    // An open loan of the unit (or a returned one with returned set).
    void loan(int unitId, int borrower, const QString &due, const QString &notes = QString(),
              const QString &returned = QString(), const QString &mc = QString())
    {
        // Empty optional arguments become SQL NULL, so an empty note cannot be stored as an empty
        // string. Other texts are pasted between quotes as they are: a caller whose note holds an
        // apostrophe must double it first. The loan date is fixed at 20 February, which the prints
        // and date boxes are later compared with. The last four values go into one arg() call, so
        // a percent sign in a note is not taken for a placeholder.
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, "
                "NOTES, RETURNDATE, MAINT_CAL) VALUES (0, %1, %2, %3, 'I%1', '2025-02-20', '%4', %5, "
                "%6, %7)")
                .arg(unitId)
                .arg(base)
                .arg(borrower)
                .arg(due,
                     notes.isEmpty() ? QStringLiteral("NULL")
                                     : QStringLiteral("'") + notes + QLatin1Char('\''),
                     returned.isEmpty() ? QStringLiteral("NULL")
                                        : QStringLiteral("'") + returned + QLatin1Char('\''),
                     mc.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'") + mc + QLatin1Char('\'')));
    }
    // The sign carries the meaning: a negative amount is a debt and a positive one a payment. A
    // fine of -4 and a payment of 1.5 leave 2.50 to pay.
    void fine(int borrower, double amount, const QString &what)
    {
        // The row goes in with ID 0, while tests look for the latest row by the highest ID; they
        // count on the database to hand out the real, rising numbers.
        sql(QStringLiteral(
                "INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (0, %1, '2025-03-01', "
                "%2, '%3')")
                .arg(borrower)
                .arg(amount)
                .arg(what));
    }
    void reserve(int borrower, const QString &on, const QString &from = QString(),
                 const QString &until = QString())
    {
        // Without from and until the reservation is just waiting; with both it holds a unit for
        // that period. RESERVEDFOR is 3, and the deletion test finds a hold that starts on 10
        // March ending on 13 March.
        sql(QStringLiteral(
                "INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, "
                "RESERVEDFOR) VALUES (0, %1, %2, '%3', %4, %5, 3)")
                .arg(base)
                .arg(borrower)
                .arg(on,
                     from.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'") + from + QLatin1Char('\''),
                     until.isEmpty() ? QStringLiteral("NULL")
                                     : QStringLiteral("'") + until + QLatin1Char('\'')));
    }
    // Builds a desk and runs its show handler directly, without putting the window on the screen.
    // Calling it again replaces the former desk, so references and borrower data taken from the
    // old one are gone and showBorrower() has to be repeated.
    TCheckIOForm &open(int op = 0, bool hide = false)
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->InitOp = op;
        // The mode and the hiding of the lists have to be set before FormShow, which sets the desk
        // up from them.
        desk->HideTransactionTables = hide;
        desk->FormShow();
        return *desk;
    }
    // The borrower without the warning box of unpaid fines.
    void showBorrower(int borrower)
    {
        // The query leaves the borrower's row in the data module, and ShowBorrower works from
        // there; the desk must already be open, and the two steps cannot be swapped.
        dm->ExecQuery(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO=%1").arg(borrower));
        desk->ShowBorrower(false);
    }
    QString tab(int page) const { return desk->PageControl3->tabText(page); }
    // Runs a print handler and answers the preview it opens, returning the document shown there.
    // If no preview appears, the script keeps its unused answer, the check on remaining() fails
    // and an empty document comes back.
    TReportDocument printed(const std::function<void()> &print)
    {
        TReportDocument doc;
        DialogScript script;
        script.form(
            [&doc](QDialog *d) {
                // The document is copied out while the dialog is still open. The cast relies on
                // the class name given to the script, which restricts this answer to the preview
                // form.
                doc = static_cast<TReportPreviewForm *>(d)->Preview->Document();
                return int(mrOk);
            },
            QStringLiteral("TReportPreviewForm"));
        print();
        EXPECT_EQ(script.remaining(), 0);
        return doc;
    }
    // The first borrower, Ann Lee; bor + 1 is Bo Yu. Both are inserted by SetUp.
    int bor = 0;
};

// A borrower with loans, history, fines and reservations fills every list,
// its caption count and the counters of the borrower tab.
TEST_F(DeskListsTest, EachListFilledForTheBorrower)
{
    // Units 1 to 3 are marked as lent, unit 4 is back from an earlier loan and unit 5 stays free
    // to be scanned for the item's reservations.
    for (int i = 1; i <= 5; ++i)
        unit(base + i, i <= 3);
    loan(base + 1, bor, QStringLiteral("2025-03-04")); // six days overdue
    loan(base + 2, bor, QStringLiteral("2025-03-20"), QStringLiteral("spare blade"));
    loan(base + 3, bor, QStringLiteral("2025-03-21"));
    // The returned loan makes the two counts differ: it belongs to the history, which shows 4, but
    // not to the active loans, which show 3.
    loan(base + 4, bor, QStringLiteral("2025-02-27"), QString(), QStringLiteral("2025-02-26"));
    fine(bor, -4, QStringLiteral("fine"));
    fine(bor, 1.5, QStringLiteral("payment"));
    // Two borrowers reserve the same item, so the borrower's list must show 1 while the item's
    // list shows 2.
    reserve(bor, QStringLiteral("2025-03-12"));
    reserve(bor + 1, QStringLiteral("2025-03-11"));
    open();
    // Attached before the borrower is shown, so that it watches the model while the list fills. In
    // Warning mode a broken model rule is logged and does not fail the test.
    QAbstractItemModelTester tester(desk->DataSource4,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    showBorrower(bor);
    EXPECT_EQ(tab(0), QStringLiteral("Active Loans(3)"));
    EXPECT_EQ(tab(1), QStringLiteral("Loan History(4)"));
    EXPECT_EQ(tab(2), QStringLiteral("Fines / Payments(2)"));
    EXPECT_EQ(tab(3), QStringLiteral("Reservation - Borrower(1)"));
    EXPECT_EQ(desk->PatronLoansLabel->text(), QStringLiteral("3"));
    EXPECT_EQ(desk->PatronOverdueLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(desk->PatronReservedLabel->text(), QStringLiteral("1"));
    EXPECT_TRUE(desk->PrtBtn->isEnabled());
    EXPECT_TRUE(desk->Delete3Btn->isEnabled());
    // The balance and the fine the overdue loan would incur today (6 days at 0.50).
    EXPECT_EQ(desk->FinesDueLabel->text(), QStringLiteral("2.50"));
    EXPECT_EQ(desk->NewFineLabel->text(), QStringLiteral("3.00"));
    EXPECT_EQ(desk->Label46->text(), QStringLiteral("Fines Due :"));
    EXPECT_TRUE(desk->PayBtn->isEnabled());
    // Columns by role; the FINE cell in red unless it is 0.00.
    TDataSetModel *m = desk->DataSource2;
    // Columns are found by field name because their position depends on the query behind the list.
    EXPECT_TRUE(desk->DBGrid2->isColumnHidden(m->columnOfField(QStringLiteral("ITEM_ID"))));
    EXPECT_TRUE(desk->DBGrid2->isColumnHidden(m->columnOfField(QStringLiteral("ID"))));
    EXPECT_EQ(desk->DBGrid2->columnWidth(m->columnOfField(dm->LibTitleField)), 300);
    EXPECT_EQ(desk->DBGrid2->columnWidth(m->columnOfField(dm->LoanNotesField)), 200);
    const int fineCol = m->columnOfField(QStringLiteral("FINE"));
    ASSERT_GE(fineCol, 0);
    // The grid shows amounts through its delegate, so the test asks the delegate for text and
    // colour; the raw model data would reveal neither the two decimals nor the red.
    auto *cells = dynamic_cast<TAmountDelegate *>(desk->DBGrid2->itemDelegate());
    ASSERT_TRUE(cells);
    QStringList fines;
    // The overdue loan was inserted first and is expected in the last row. Its cell reads -3.00,
    // signed like a debt in FINES, whereas NewFineLabel shows the same sum as 3.00.
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex i = m->index(r, fineCol);
        fines << cells->TextOf(i) + (cells->IsRed(i) ? QStringLiteral(" red") : QString());
    }
    EXPECT_EQ(fines,
              (QStringList{QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("-3.00 red")}));

    // An item brings its reservations; none leaves the list closed and the buttons off.
    // On the RESERVE tab: lending a reserved item would ask about its reservations first.
    desk->TopPg->setCurrentIndex(opReserve);
    scan(QStringLiteral("I%1").arg(base + 5));
    EXPECT_EQ(tab(4), QStringLiteral("Reservation - Item(2)"));
    EXPECT_TRUE(desk->Delete4Btn->isEnabled());
    // Clears the desk: borrower and item both go, so their lists fall to 0 and their buttons are
    // disabled. The loans counter turns blank, not "0", since there is no borrower to count for.
    desk->BitBtn3Click();
    EXPECT_EQ(tab(0), QStringLiteral("Active Loans(0)"));
    EXPECT_EQ(tab(4), QStringLiteral("Reservation - Item(0)"));
    EXPECT_FALSE(desk->Delete4Btn->isEnabled());
    EXPECT_FALSE(desk->PrtBtn->isEnabled());
    EXPECT_TRUE(desk->PatronLoansLabel->text().isEmpty());
}

// Which pages the openers' settings and the desk modes show.
TEST_F(DeskListsTest, PagesFollowModeAndSettings)
{
    // The visible field lists the numbers of the pages that show, in order: "0134" means that page
    // 2, the fines, is hidden.
    struct Case {
        int op;
        bool hide, fines;
        QString visible, loansCaption;
    };
    // Hiding the lower lists leaves page 0 alone, yet mode 3 still brings pages 3 and 4 with it.
    // Switching fines off removes page 2, and mode 4 keeps just loans and history even when
    // nothing is hidden.
    const Case cases[] = {
        {0, false, true, QStringLiteral("01234"), QStringLiteral("Active Loans(0)")},
        {0, false, false, QStringLiteral("0134"), QStringLiteral("Active Loans(0)")},
        {0, true, true, QStringLiteral("0"), QStringLiteral("Active Loans(0)")},
        {3, true, true, QStringLiteral("034"), QStringLiteral("Active Loans(0)")},
        {4, false, true, QStringLiteral("01"), QStringLiteral("In Maintenance(0)")},
        {7, true, true, QStringLiteral("0"), QStringLiteral("In Calibration(0)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.visible.toStdString() + " op " + std::to_string(c.op));
        // The setting must precede open(), which builds a new desk for each case. The last case
        // leaves fines switched on for the steps after the loop.
        dm->UseFines = c.fines;
        open(c.op, c.hide);
        QString visible;
        for (int p = 0; p < 5; ++p)
            if (desk->PageControl3->isTabVisible(p))
                visible += QString::number(p);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(tab(0), c.loansCaption);
    }
    // RESERVE shows both reservation lists and puts the item's in front; the others hide them again.
    open(0, true);
    desk->TopPg->setCurrentIndex(3);
    EXPECT_TRUE(desk->PageControl3->isTabVisible(3));
    EXPECT_EQ(desk->PageControl3->currentIndex(), 4);
    desk->TopPg->setCurrentIndex(1);
    EXPECT_FALSE(desk->PageControl3->isTabVisible(4));
    EXPECT_EQ(desk->PageControl3->currentIndex(), 0);
    // The hidden history and fines lists are never read.
    unit(base + 1, true);
    // This loan would raise the history count to 1 if the list were read; the caption staying at 0
    // and the closed data set show that the query was skipped.
    loan(base + 1, bor, QStringLiteral("2025-03-20"));
    showBorrower(bor);
    EXPECT_FALSE(dm->ClientDataSet5->Active());
    EXPECT_EQ(tab(1), QStringLiteral("Loan History(0)"));
}

// Equipment away for maintenance: listed only on the maintenance desk, left
// out of the loans elsewhere, and counted as overdue everywhere.
TEST_F(DeskListsTest, MaintenanceLoansByMode)
{
    unit(base + 1, true);
    unit(base + 2, true);
    // The maintenance loan is the overdue one and the ordinary loan is not. That lets the later
    // overdue count of 1 prove that the unlisted maintenance loan is still counted.
    loan(base + 1, bor, QStringLiteral("2025-03-01"), QString(), QString(), QStringLiteral("M"));
    loan(base + 2, bor, QStringLiteral("2025-03-20"));
    dm->IsMainCaliSystem = true;
    open(4);
    showBorrower(bor);
    EXPECT_EQ(tab(0), QStringLiteral("In Maintenance(1)"));
    // A count of 1 would fit either loan, so the unit's id is checked too.
    EXPECT_EQ(dm->ClientDataSet4->FieldByName(QStringLiteral("ITEM_ID"))->AsInteger(), base + 1);
    open(0);
    showBorrower(bor);
    EXPECT_EQ(tab(0), QStringLiteral("Active Loans(1)"));
    EXPECT_EQ(desk->PatronOverdueLabel->text(), QStringLiteral("1"));
    // The Overdue box keeps the overdue rows; a refresh unticks it.
    unit(base + 3, true);
    // Now two ordinary loans are open, one due on 20 March and this one overdue since 2 March: the
    // box must cut the list from two rows to one, with the maintenance loan in neither.
    loan(base + 3, bor, QStringLiteral("2025-03-02"));
    // The new row was written behind the desk's back, so the list has to be read again before it
    // can be filtered.
    desk->RefreshActiveLoans();
    desk->OverdueCB->setChecked(true);
    EXPECT_EQ(desk->DataSource2->rowCount(), 1);
    desk->RefreshActiveLoans();
    EXPECT_FALSE(desk->OverdueCB->isChecked());
    EXPECT_EQ(desk->DataSource2->rowCount(), 2);
}

// Pay Now proposes the debt and stores the amount paid as a payment; the
// desk then shows the balance the server holds.
TEST_F(DeskListsTest, PayNowChangesTheBalance)
{
    // The due field is the amount expected without a sign; whether it is owed or overpaid shows in
    // pastCaption alone.
    struct Case {
        QString paid, due, caption;
        bool payEnabled;
        QString pastCaption;
    };
    // Each borrower owes 25.00. Paying 10 leaves 15.00 due, paying 25 clears the debt, and paying
    // 30 leaves 5.00 in the borrower's favour, which changes the caption to "Overpaid :" and
    // disables the button.
    const Case cases[] = {
        {QStringLiteral("10"), QStringLiteral("15.00"), QStringLiteral("Fines Due :"), true,
         QStringLiteral("Overdue Fines :")},
        {QStringLiteral("25"), QStringLiteral("0.00"), QStringLiteral("No fines due"), false,
         QStringLiteral("Overdue Fines :")},
        {QStringLiteral("30"), QStringLiteral("5.00"), QStringLiteral("No fines due"), false,
         QStringLiteral("Overpaid :")},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paid.toStdString());
        // The case's position in the array gives each one a fresh borrower, bor + 10 to bor + 12,
        // so payments do not add up across cases. This works because c refers to the array element
        // itself; with a copy the pointer difference would be meaningless.
        const int who = bor + 10 + int(&c - cases);
        sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (%1, 'N%1', 'P%1')")
                .arg(who));
        fine(who, -25, QStringLiteral("fine"));
        showBorrower(who);
        ASSERT_TRUE(desk->PayBtn->isEnabled());
        QString proposed, note;
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPayForm *>(d);
                // The proposal is read before the amount is overwritten, as an operator would see
                // it on opening the dialog.
                proposed = f->AmountEd->text();
                note = f->NoteEd->text();
                f->AmountEd->setText(c.paid);
                return int(mrOk);
            },
            QStringLiteral("TPayForm"));
        desk->PayBtnClick();
        EXPECT_EQ(proposed, QStringLiteral("25.00"));
        EXPECT_EQ(note, QStringLiteral("fine payment"));
        // The borrower's fine is stored as a negative amount, so the condition on AMOUNT picks out
        // the payment.
        EXPECT_EQ(value(QStringLiteral("SELECT AMOUNT FROM FINES WHERE BOR_IDNO=%1 AND AMOUNT>0").arg(who)),
                  c.paid);
        EXPECT_EQ(value(QStringLiteral("SELECT WHAT FROM FINES WHERE BOR_IDNO=%1 AND AMOUNT>0").arg(who)),
                  QStringLiteral("payment"));
        EXPECT_EQ(desk->PastDueLabel->text(), c.due);
        EXPECT_EQ(desk->Label46->text(), c.caption);
        EXPECT_EQ(desk->PayBtn->isEnabled(), c.payEnabled);
        EXPECT_EQ(desk->Label39->text(), c.pastCaption);
        EXPECT_EQ(tab(2), QStringLiteral("Fines / Payments(2)"));
    }
    // Cancel stores nothing.
    DialogScript script;
    script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TPayForm"));
    // The first case's borrower still owes 15.00, so Pay Now is available; after Cancel the two
    // rows already there, the fine and the payment of 10, must be the whole list.
    showBorrower(bor + 10);
    desk->PayBtnClick();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM FINES WHERE BOR_IDNO=%1").arg(bor + 10)),
              QStringLiteral("2"));
}

// The fine dialog: the kind decides fine or payment and becomes WHAT.
TEST_F(DeskListsTest, FinesAndPaymentsFromTheFinesList)
{
    // The index is the entry of the kind box a case works with: 0 for a payment, 1 for a fine, 2
    // for a lost item, 3 for damage. The stored field is the signed amount expected in FINES.
    struct Case {
        std::function<void()> click;
        int index; // -1: the kind typed
        QString amount, what, stored, button;
    };
    open();
    showBorrower(bor);
    // The operator types positive amounts throughout and the kind gives the sign: 2.5 as a fine is
    // stored as -2.5, 1 as a payment stays 1. A kind typed by hand, such as "deposit", counts as a
    // fine.
    const Case cases[] = {
        {[&] { desk->AddFineBtnClick(); }, 1, QStringLiteral("2.5"), QStringLiteral("fine"),
         QStringLiteral("-2.5"), QStringLiteral("Add Fine")},
        {[&] { desk->AddFineBtnClick(); }, 0, QStringLiteral("1"), QStringLiteral("payment"),
         QStringLiteral("1"), QStringLiteral("Add Payment")},
        {[&] { desk->LostFineBtnClick(); }, 2, QStringLiteral("40"), QStringLiteral("item lost"),
         QStringLiteral("-40"), QStringLiteral("Add Fine")},
        {[&] { desk->DamagedFineBtnClick(); }, 3, QStringLiteral("7"), QStringLiteral("damage"),
         QStringLiteral("-7"), QStringLiteral("Add Fine")},
        {[&] { desk->AddFineBtnClick(); }, -1, QStringLiteral("3"), QStringLiteral("deposit"),
         QStringLiteral("-3"), QStringLiteral("Add Fine")},
    };
    int rows = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QString button;
        // Starts at -2 because -1 is a real answer of a combo box without a selection; -2 left
        // over means that the dialog did not open.
        int shownIndex = -2;
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *f = static_cast<TFineForm *>(d);
                shownIndex = f->WhatCB->currentIndex();
                // Just the payment and the typed kind need a change here. The other cases leave
                // the box alone, so that the entry chosen by the button that opened the dialog is
                // what gets stored.
                if (c.index == 0)
                    f->WhatCB->setCurrentIndex(0);
                if (c.index < 0)
                    f->WhatCB->setEditText(c.what);
                // Read after the kind is set, since the button's caption follows it.
                button = f->BitBtn1->text();
                f->AmountEd->setText(c.amount);
                return int(mrOk);
            },
            QStringLiteral("TFineForm"));
        c.click();
        // The lost and damaged buttons open the dialog on their own entries, 2 and 3; Add Fine
        // opens it on 1, including the cases that then switch to a payment or a typed kind.
        EXPECT_EQ(shownIndex, c.index > 1 ? c.index : 1);
        EXPECT_EQ(button, c.button);
        ++rows;
        const QString last = QStringLiteral(" FROM FINES WHERE BOR_IDNO=%1 ORDER BY ID DESC").arg(bor);
        EXPECT_EQ(value(QStringLiteral("SELECT FIRST 1 AMOUNT") + last), c.stored);
        EXPECT_EQ(value(QStringLiteral("SELECT FIRST 1 WHAT") + last), c.what);
        EXPECT_EQ(tab(2), QStringLiteral("Fines / Payments(%1)").arg(rows));
    }
    // The five entries together: 2.50 - 1.00 + 40.00 + 7.00 + 3.00 = 51.50 owed.
    EXPECT_EQ(desk->FinesDueLabel->text(), QStringLiteral("51.50"));
}

// Amount boxes drop letters and minus signs; the payment dialog proposes a
// debt given with or without its sign.
TEST_F(DeskListsTest, AmountBoxesAndProposedPayment)
{
    TFineForm fineForm;
    fineForm.AmountEd->clear();
    // Keys are sent one by one because setText would bypass the filtering of typed input. The
    // separator comes from the settings, so the test holds for a comma as well as a point: with a
    // point, "1a2-.5x" becomes "12.5".
    QTest::keyClicks(fineForm.AmountEd,
                     QStringLiteral("1a2-") + FormatSettings().DecimalSeparator + QStringLiteral("5x"));
    EXPECT_EQ(fineForm.AmountEd->text(),
              QStringLiteral("12") + FormatSettings().DecimalSeparator + QStringLiteral("5"));
    // A typed kind is cut to ten characters, blanks included, and matches no entry of the list,
    // hence the index of -1.
    fineForm.WhatCB->setEditText(QStringLiteral("a kind longer than ten"));
    EXPECT_EQ(fineForm.What(), QStringLiteral("a kind lon"));
    EXPECT_EQ(fineForm.WhatIndex(), -1);

    // With future fines off, the dialog hides the two labels checked below and leaves the new fine
    // of 1.00 out of the proposal, which stays at 12.50.
    UseFutureFines = false;
    TPayForm pay;
    pay.PastDue = QStringLiteral("-12.50");
    pay.NewFine = QStringLiteral("1.00");
    // The form must be shown first: in Qt a label of an unshown window counts as invisible, and
    // the two checks on isVisible() would then pass without proving anything.
    pay.show();
    EXPECT_EQ(pay.AmountEd->text(), QStringLiteral("12.50"));
    // The label keeps the sign it was given; just the proposed amount drops it.
    EXPECT_EQ(pay.Label2->text(), QStringLiteral("-12.50"));
    EXPECT_FALSE(pay.Label3->isVisible());
    EXPECT_FALSE(pay.Label5->isVisible());
    EXPECT_EQ(pay.property("Amount").toString(), QStringLiteral("12.50"));
}

// Deleting from the item's list asks first, then moves the hold to the next
// reservation; the borrower's list deletes without moving holds.
TEST_F(DeskListsTest, DeletingReservations)
{
    unit(base + 1);
    // The first reservation holds the free unit until 11 March and the second waits behind it with
    // no dates.
    reserve(bor, QStringLiteral("2025-03-08"), QStringLiteral("2025-03-08"), QStringLiteral("2025-03-11"));
    reserve(bor + 1, QStringLiteral("2025-03-09"));
    // Taken straight after the second insert, so the highest ID is that of the waiting
    // reservation, whose dates are checked after the first one is deleted.
    const QString second = value(QStringLiteral("SELECT MAX(ID) FROM RESERVE WHERE IDNO=%1").arg(base));
    open();
    // The waiting borrower is the one shown, so the second reservation stands in both the
    // borrower's and the item's list.
    showBorrower(bor + 1);
    desk->TopPg->setCurrentIndex(opReserve);
    scan(QStringLiteral("I%1").arg(base + 1));
    ASSERT_EQ(tab(4), QStringLiteral("Reservation - Item(2)"));
    ASSERT_EQ(desk->QtyAvail, 1);
    // The oldest reservation is the last row (newest first).
    desk->DBGrid8->setCurrentIndex(desk->DataSource11->index(1, 0));
    {
        // The script lives in its own block so that it is gone before the next one takes over the
        // dialogs.
        DialogScript script;
        script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TConfirmForm"));
        desk->Delete4BtnClick();
    }
    EXPECT_EQ(tab(4), QStringLiteral("Reservation - Item(2)"));
    {
        DialogScript script;
        script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
        script.expect(QStringLiteral("Reservation deleted."));
        desk->Delete4BtnClick();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(tab(4), QStringLiteral("Reservation - Item(1)"));
    // The expected date is also fetched through the database, so both sides come back in the same
    // text format. The hold now starts today, 10 March, although the deleted one began on 8 March.
    EXPECT_EQ(value(QStringLiteral("SELECT AVAILABLEFROM FROM RESERVE WHERE ID=") + second),
              value(QStringLiteral("SELECT CAST('2025-03-10' AS DATE) FROM RDB$DATABASE")));
    EXPECT_EQ(value(QStringLiteral("SELECT RESERVEDUNTIL FROM RESERVE WHERE ID=") + second),
              value(QStringLiteral("SELECT CAST('2025-03-13' AS DATE) FROM RDB$DATABASE")));
    // The borrower's own list: the last reservation goes, the counts follow.
    {
        // Both lists show this same reservation, so deleting it through the borrower's button must
        // empty the item's list too and disable both delete buttons.
        DialogScript script;
        script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
        script.expect(QStringLiteral("Reservation deleted."));
        desk->Delete3BtnClick();
    }
    EXPECT_EQ(tab(3), QStringLiteral("Reservation - Borrower(0)"));
    EXPECT_EQ(tab(4), QStringLiteral("Reservation - Item(0)"));
    EXPECT_EQ(desk->PatronReservedLabel->text(), QStringLiteral("0"));
    EXPECT_FALSE(desk->Delete3Btn->isEnabled());
    EXPECT_FALSE(desk->Delete4Btn->isEnabled());
}

// A double-click on a loan of the CHECK OUT tab turns the desk to CHECK IN
// and identifies the unit as if scanned; a unit without its ITEMS row is
// looked for by the loan's barcode.
TEST_F(DeskListsTest, DoubleClickIdentifiesTheLoanedUnit)
{
    unit(base + 1, true);
    loan(base + 1, bor, QStringLiteral("2025-03-20"));
    loan(base + 9, bor, QStringLiteral("2025-03-20"));
    open();
    showBorrower(bor);
    ASSERT_EQ(dm->ClientDataSet4->RecordCount(), 2);
    // RecNo counts from 1 and model rows from 0. If the loan is not found, -1 yields an invalid
    // index and the checks below fail.
    const int row = dm->ClientDataSet4->Locate(QStringLiteral("ITEM_ID"), base + 1)
                        ? dm->ClientDataSet4->RecNo() - 1
                        : -1;
    desk->DBGrid2DblClick(desk->DataSource2->index(row, 0));
    EXPECT_EQ(desk->TopPg->currentIndex(), 1);
    EXPECT_EQ(desk->I_Id, QString::number(base + 1));
    EXPECT_EQ(desk->B_Idno, QString::number(bor));
    EXPECT_TRUE(desk->BitBtn1->isEnabled());

    dm->ClientDataSet4->Locate(QStringLiteral("ITEM_ID"), base + 9);
    DialogScript script;
    // The message quoting the barcode shows that the loan's own code was used for the search, even
    // though no unit answers to it.
    expectInfo(script, QStringLiteral("You entered: I%1").arg(base + 9));
    desk->DBGrid2DblClick(desk->DataSource2->index(dm->ClientDataSet4->RecNo() - 1, 0));
    EXPECT_EQ(script.remaining(), 0);
}

// SetPageCount is static and needs just a tab widget, so this test runs without the fixture and
// its database.
TEST(DeskPageCount, CountReplacesTheOldOne)
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Active Loans(3)"));
    const struct {
        int count;
        const char *caption;
    } cases[] = {
        {5, "Active Loans(5)"}, {0, "Active Loans(0)"}, {-1, "Active Loans"}, {12, "Active Loans(12)"}};
    // The cases share one tab and each starts from the caption the one before left. The -1 strips
    // the count, so the following 12 has to be added to a caption with no brackets.
    for (const auto &c : cases) {
        TCheckIOForm::SetPageCount(c.count, &tabs, 0);
        EXPECT_EQ(tabs.tabText(0), QLatin1String(c.caption));
    }
}

// The three list prints: heading by mode, numbered rows, the lines each row
// has; and the preview writes a PDF.
TEST_F(DeskListsTest, ListPrints)
{
    unit(base + 1, true);
    unit(base + 2, true);
    loan(base + 1, bor, QStringLiteral("2025-03-04"), QStringLiteral("check chuck"));
    loan(base + 2, bor, QStringLiteral("2025-03-20"));
    reserve(bor, QStringLiteral("2025-03-12"));
    open();
    showBorrower(bor);
    // The fine as the list holds it, printed as it stands.
    ASSERT_TRUE(dm->ClientDataSet4->Locate(QStringLiteral("ITEM_ID"), base + 1));
    // The print is compared with the text of this field, not with a fixed string, because the
    // number of decimals is the data set's affair; the test itself insists just on the leading -3.
    const QString fineText = dm->ClientDataSet4->FieldByName(QStringLiteral("FINE"))->AsString();
    EXPECT_TRUE(fineText.startsWith(QStringLiteral("-3"))) << fineText.toStdString();
    const TPrinted loans = printedTexts(printed([&] { desk->PrtBtnClick(); }));
    const int head = loans.line(QStringLiteral("Current Loans By: Ann Lee"));
    // The date comes first and the heading second. The indexes used below count from there, so the
    // test stops here if the order differs.
    ASSERT_EQ(head, 1) << loans.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(loans.texts[0], DateToStr(QDate(2025, 3, 10)));
    EXPECT_DOUBLE_EQ(loans.xs[0], 0.2);
    // The newest loan first: no fine, no note; then the overdue one with both.
    EXPECT_EQ(loans.texts.mid(2),
              (QStringList{QStringLiteral("1) Drill %1").arg(base), QStringLiteral("I%1").arg(base + 2),
                           QStringLiteral("Loaned: ") + DateToStr(QDate(2025, 2, 20)),
                           QStringLiteral("Due: ") + DateToStr(QDate(2025, 3, 20)),
                           QStringLiteral("2) Drill %1").arg(base), QStringLiteral("I%1").arg(base + 1),
                           QStringLiteral("Loaned: ") + DateToStr(QDate(2025, 2, 20)),
                           QStringLiteral("Due: ") + DateToStr(QDate(2025, 3, 4)),
                           QStringLiteral("Fine : ") + fineText, QStringLiteral("Note: check chuck")}));
    // Two empty lines under the heading, one after each row.
    const double lh = loans.ys[4] - loans.ys[3];
    // Texts 3 and 4 are neighbouring lines of one row and give the line height. From the heading
    // (1) to the first title (2) is one step plus two empty lines, from the last line of row one
    // (5) to the next title (6) one step plus one.
    EXPECT_NEAR(loans.ys[2] - loans.ys[1], 3 * lh, 1e-6);
    EXPECT_NEAR(loans.ys[6] - loans.ys[5], 2 * lh, 1e-6);

    const TPrinted mine = printedTexts(printed([&] { desk->Prt3BtnClick(); }));
    // The reservation has no end date, so its label is printed with nothing behind it. The date
    // line at index 0 is left out of the comparison.
    EXPECT_EQ(mine.texts.mid(1), (QStringList{QStringLiteral("Reservations By: Ann Lee"),
                                              QStringLiteral("1) Drill %1").arg(base),
                                              QStringLiteral("Reserved On: ") + DateToStr(QDate(2025, 3, 12)),
                                              QStringLiteral("Reserved Until:")}));

    // On the RESERVE tab a lent unit can be scanned merely to bring up its item's reservations.
    desk->TopPg->setCurrentIndex(3);
    scan(QStringLiteral("I%1").arg(base + 1));
    const TPrinted item = printedTexts(printed([&] { desk->Prt4BtnClick(); }));
    EXPECT_EQ(item.texts.mid(1, 2), (QStringList{QStringLiteral("Reservations For: Drill %1").arg(base),
                                                 QStringLiteral("1) Ann Lee")}));

    // In calibration an empty list prints its date and heading alone, and the preview saves it as PDF.
    open(7);
    // The second borrower has no loans, and the new desk knows no borrower until one is shown
    // again.
    showBorrower(bor + 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("loans.pdf"));
    DialogScript script;
    // Scripted by hand instead of through printed(), because the PDF must be saved from the
    // preview while it is open.
    script.form(
        [&](QDialog *d) {
            auto *p = static_cast<TReportPreviewForm *>(d);
            EXPECT_TRUE(p->SaveAs(pdf));
            EXPECT_EQ(
                printedTexts(p->Preview->Document()).texts,
                (QStringList{DateToStr(QDate(2025, 3, 10)), QStringLiteral("In Calibration By: Bo Yu")}));
            return int(mrOk);
        },
        QStringLiteral("TReportPreviewForm"));
    desk->PrtBtnClick();
    // The file is opened after the print handler has returned; its first bytes identify it as a
    // PDF. The temporary directory removes it at the end of the test.
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

// The buttons beside Active Loans act on the row the operator clicked, with
// quantities and without: Renew moves that loan's due date although another
// unit is on the desk, Return closes that loan; the others stay as they were.
TEST_F(DeskListsTest, ListButtonsActOnTheClickedRow)
{
    for (bool quantities : {false, true}) {
        SCOPED_TRACE(quantities ? "quantities" : "no quantities");
        // Each pass has its own units and its own borrower, so the list of the second pass holds
        // three rows and none of the loans left by the first.
        const int first = base + (quantities ? 20 : 10), who = quantities ? bor + 1 : bor;
        for (int id = first; id < first + 3; ++id) {
            unit(id, true);
            // The three loans fall due on 20, 21 and 22 March; different dates make a change to
            // the wrong loan visible.
            loan(id, who, QStringLiteral("2025-03-2%1").arg(id - first));
        }
        if (quantities) {
            useQuantities();
            const QString ids = QStringLiteral(" BETWEEN %1 AND %2").arg(first).arg(first + 2);
            // Turns the units into stock with one of two pieces out and, below, the loans into
            // matching ones with one piece out and none back. Both sides must agree before the
            // desk reads them.
            sql(QStringLiteral("UPDATE ITEMS SET ITEM_TYPE='INVENTORY', TOTAL_QTY=2, LOANED_QTY=1 WHERE ID") +
                ids);
            sql(QStringLiteral("UPDATE LOAN SET ITEM_TYPE='INVENTORY', OUT_QTY=1, IN_QTY=0 WHERE ITEM_ID") +
                ids);
        }
        // Packs a loan's due date and return state into one text such as "2025-03-21/open", so a
        // single comparison shows whether either has changed.
        auto due = [&](const QString &code) {
            return value(
                QStringLiteral("SELECT CAST(DUEDATE AS VARCHAR(10)) || '/' || COALESCE(CAST(RETURNDATE "
                               "AS VARCHAR(10)), 'open') FROM LOAN WHERE I_BARCODE='%1'")
                    .arg(code));
        };
        openOnScreen(opRenew);
        type(QStringLiteral("P%1").arg(who));
        ASSERT_EQ(desk->DataSource2->rowCount(), 3);
        // The barcode the operator reads in a row of the list.
        auto codeOfRow = [&](int row) {
            return desk->DataSource2
                ->index(row, desk->DataSource2->columnOfField(QStringLiteral("I_BARCODE")))
                .data()
                .toString();
        };
        // The barcodes are noted before anything is clicked, because row numbers stop being
        // reliable once a renewal has refreshed the list.
        const QString shown = codeOfRow(0), renewed = codeOfRow(1), returned = codeOfRow(2);
        QMap<QString, QString> before;
        for (const QString &code : {shown, renewed, returned})
            before[code] = due(code);

        type(shown); // the unit of row 1 on the desk, row 2 clicked
        clickRow(desk->DBGrid2, 1);
        click(desk->Renew1Btn);
        // The first ten characters of the saved text are the old due date: "2025-03-21/open" must
        // become "2025-03-28/open".
        EXPECT_EQ(due(renewed),
                  QDate::fromString(before[renewed].left(10), Qt::ISODate).addDays(7).toString(Qt::ISODate) +
                      QStringLiteral("/open"));
        EXPECT_EQ(due(shown), before[shown]);
        EXPECT_EQ(due(returned), before[returned]);

        // Looks the loan up again by barcode, since the renewed due date may have changed the
        // order of the rows.
        const int row = [&] {
            for (int r = 0; r < desk->DataSource2->rowCount(); ++r)
                if (codeOfRow(r) == returned)
                    return r;
            return -1;
        }();
        ASSERT_GE(row, 0);
        clickRow(desk->DBGrid2, row);
        click(desk->ReturnBtn);
        // A return leaves the due date alone and replaces "open" with the clock's date, while the
        // other two loans stay open.
        EXPECT_EQ(due(returned), before[returned].left(10) + QStringLiteral("/2025-03-10"));
        EXPECT_TRUE(due(shown).endsWith(QLatin1String("/open")));
        EXPECT_TRUE(due(renewed).endsWith(QLatin1String("/open")));
        // Closes this pass's desk before the next one adds its rows and switches to quantities.
        desk.reset();
    }
}

// A check-in keeps the loan's notes unless the operator changed them in the
// box that shows them: a text with a quote and no notes at all stay as they
// were, a changed text is written.
TEST_F(DeskListsTest, CheckInKeepsTheLoanNotesUnlessChanged)
{
    // An empty typed field means that the operator leaves the box alone. "<null>" is how the
    // value() helper reports SQL NULL, so the second case demands that missing notes stay NULL and
    // do not become an empty text.
    const struct {
        QString notes, typed, after;
    } cases[] = {
        {QStringLiteral("it's fine"), {}, QStringLiteral("it's fine")},
        {{}, {}, QStringLiteral("<null>")},
        {QStringLiteral("scratched"), QStringLiteral(" lid"), QStringLiteral("scratched lid")},
    };
    openOnScreen(opCheckIn);
    int id = base + 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        unit(++id, true);
        // The apostrophe is doubled for the SQL text alone, as loan() pastes the note in
        // unchanged; the database then holds "it's fine", which the box must show.
        loan(id, bor, QStringLiteral("2025-03-20"),
             QString(c.notes).replace(QLatin1Char('\''), QStringLiteral("''")));
        type(QStringLiteral("I%1").arg(id));
        EXPECT_EQ(desk->LoanNotesEd->text(), c.notes);
        if (!c.typed.isEmpty()) {
            // The End key puts the cursor behind the existing text, so " lid" is appended and
            // gives "scratched lid".
            QTest::keyClick(desk->LoanNotesEd, Qt::Key_End);
            QTest::keyClicks(desk->LoanNotesEd, c.typed);
        }
        click(desk->BitBtn1);
        // The condition on RETURNDATE ties the check to a loan that the check-in has closed.
        EXPECT_EQ(
            value(
                QStringLiteral("SELECT NOTES FROM LOAN WHERE ITEM_ID=%1 AND RETURNDATE IS NOT NULL").arg(id)),
            c.after);
    }
}

// CHECK IN and RENEW show the dates of the scanned unit's loan, not those of
// an earlier check-out: loan and due date and time, and on CHECK IN today's
// return date; on RENEW the current and the new due date before anything is
// written, following the loan clicked in the list. An empty desk shows none.
TEST_F(DeskListsTest, CheckInAndRenewShowTheLoansDates)
{
    // Units 1 and 2 are lent and unit 3 is free, to be used for the check-out that first fills the
    // date boxes.
    for (int id = base + 1; id <= base + 3; ++id)
        unit(id, id != base + 3);
    loan(base + 1, bor, QStringLiteral("2025-03-20"));
    loan(base + 2, bor, QStringLiteral("2025-03-25"));
    // loan() writes no times, so they are added here for the one loan whose time boxes are
    // checked.
    sql(QStringLiteral("UPDATE LOAN SET LOANTIME='09:15', DUETIME='17:00' WHERE ITEM_ID=%1").arg(base + 1));
    // A QDateEdit cannot be empty; its minimum date stands for "no date" and is turned into a null
    // QDate, which the checks below compare with.
    auto dateOf = [](QDateEdit *box) { return box->date() == box->minimumDate() ? QDate() : box->date(); };
    openOnScreen();
    type(QStringLiteral("P%1").arg(bor));
    type(QStringLiteral("I%1").arg(base + 3));
    // The scan for a check-out has put today's date in the box. This is the value that must be
    // gone after the change to CHECK IN.
    EXPECT_EQ(dateOf(desk->LoanDateDP), QDate(2025, 3, 10));

    clickTab(desk->TopPg, QStringLiteral("CHECK IN"));
    EXPECT_EQ(dateOf(desk->LoanDateDP), QDate());
    EXPECT_EQ(dateOf(desk->DueDateDP), QDate());
    type(QStringLiteral("I%1").arg(base + 1));
    EXPECT_EQ(dateOf(desk->LoanDateDP), QDate(2025, 2, 20));
    EXPECT_EQ(desk->LoanTimeEd->text(), QStringLiteral("09:15"));
    EXPECT_EQ(dateOf(desk->DueDateDP), QDate(2025, 3, 20));
    EXPECT_EQ(desk->DueTimeEd->text(), QStringLiteral("17:00"));
    EXPECT_TRUE(desk->ReturnDateDP->isVisible());
    // The return date and time come from the clock set in SetUp, while the loan and due dates
    // above come from the loan itself.
    EXPECT_EQ(dateOf(desk->ReturnDateDP), QDate(2025, 3, 10));
    EXPECT_EQ(desk->ReturnTimeEd->text(), QStringLiteral("10:00"));

    clickTab(desk->TopPg, QStringLiteral("RENEW"));
    type(QStringLiteral("I%1").arg(base + 2));
    EXPECT_FALSE(desk->ReturnDateDP->isVisible());
    // Read from the box, so the expected new due date follows whatever number of days the desk
    // proposes.
    const int days = desk->RenewDaysEd->value();
    EXPECT_EQ(dateOf(desk->DueDateDP), QDate(2025, 3, 25));
    EXPECT_EQ(desk->DueDateEd->text(), DateToStr(QDate(2025, 3, 25)));
    EXPECT_EQ(desk->NewDueDateEd->text(), DateToStr(QDate(2025, 3, 25).addDays(days)));
    // Finds the other loan by its barcode and clicks it. If it were missing, nothing would be
    // clicked and the boxes would still show 25 March, failing the checks below.
    for (int row = 0; row < desk->DataSource2->rowCount(); ++row)
        if (desk->DataSource2->index(row, desk->DataSource2->columnOfField(QStringLiteral("I_BARCODE")))
                .data()
                .toString() == QStringLiteral("I%1").arg(base + 1))
            clickRow(desk->DBGrid2, row);
    EXPECT_EQ(desk->DueDateEd->text(), DateToStr(QDate(2025, 3, 20)));
    EXPECT_EQ(desk->NewDueDateEd->text(), DateToStr(QDate(2025, 3, 20).addDays(days)));
    // Both loans must still have their old due dates: the new date is a preview, and neither
    // choosing a row nor scanning a unit may write it.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO=%1 AND DUEDATE IN ('2025-03-20', "
                             "'2025-03-25')")
                  .arg(bor)),
        QStringLiteral("2"));
}
