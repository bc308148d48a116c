// The borrower lists over a real library: moves between the three tables,
// new keys, payments, and the list window's commands.
#include "BorrowerList.h"
#include "BorrowerOps.h"
#include "BorrowersFixture.h"
#include "MoveProgress.h"
#include "SqlBatch.h"

#include <QCheckBox>
#include <QLabel>

using namespace BorrowerOps;

// Calls the move itself, without a window, on four new borrowers: one with no barcode, one whose
// barcode is held, one duplicate and one without a name. The first two go in and the other two
// stay.
TEST_F(BorrowersTest, NewBorrowersMoveInWithBarcodesAndRefusals)
{
    exec(
        QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, ZIP) VALUES (1, 'Ann', 'B1', NULL)"));
    exec(QStringLiteral(
        "INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE, ZIP, CITY) VALUES (1, 'O''Brien', '', '10', 'X')"));
    exec(QStringLiteral(
        "INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE) VALUES (2, 'Bob', 'B1')")); // barcode in use
    exec(QStringLiteral(
        "INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE) VALUES (3, 'Ann', 'B9')")); // same name, empty ZIP
    exec(QStringLiteral("INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE) VALUES (4, '  ', 'B8')")); // no name
    // The date is passed in, not taken from the clock, so DATE_ADDED can be compared with a fixed
    // text. It is stored with the month unpadded and the day padded: 3/05/2024.
    const QDate today(2024, 3, 5);

    TMoveOutcome a = MoveNewToCurrent(QStringLiteral("1"), today);
    ASSERT_TRUE(a.moved()) << a.Why.toStdString();
    // The blank barcode is replaced by the default made from the new key, and the outcome must
    // report the same barcode that the row holds.
    EXPECT_EQ(a.Barcode, dm->CreatePatronBarcode(a.NewKey));
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE NAME='O''Brien'")), a.Barcode);
    EXPECT_EQ(value(QStringLiteral("SELECT CITY FROM BORROWERS WHERE NAME='O''Brien'")), QStringLiteral("X"));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE DATE_ADDED='3/05/2024'")), 1);

    TMoveOutcome b = MoveNewToCurrent(QStringLiteral("2"), today);
    ASSERT_TRUE(b.moved());
    EXPECT_NE(b.Barcode, QStringLiteral("B1")); // the held barcode gives way to the default one

    // The ZIP is NULL in BORROWERS and was never set in the new row; two empty ZIPs count as
    // equal, so the same name makes this a duplicate.
    const TMoveOutcome c = MoveNewToCurrent(QStringLiteral("3"), today);
    EXPECT_EQ(c.Result, TMoveResult::SameNameZip);
    EXPECT_FALSE(c.Why.isEmpty());
    EXPECT_EQ(MoveNewToCurrent(QStringLiteral("4"), today).Result, TMoveResult::NoName);
    // Two of the four rows moved, leaving 2 here, and BORROWERS has Ann plus those two, 3 in all.
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM BORROWERS_NEW")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS")), 3);
    // No row may be left with '@' as its barcode or a name starting with "!!" once the moves are
    // done.
    EXPECT_EQ(count(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE BARCODE='@' OR NAME LIKE '!!%'")),
              0);
}

// Sends a borrower to BORROWERS_OLD and back. Loans and reserves are dropped on the way out, but
// fines stay under the borrower's number, so the debt is still there on return.
TEST_F(BorrowersTest, MoveToOldKeepsFinesAndReactivationRefusesABarcodeClash)
{
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, ZIP) VALUES (7, 'Cy', 'C7', '1')"));
    exec(QStringLiteral("INSERT INTO LOAN (ID, BOR_IDNO, RETURNDATE) VALUES (0, 7, '1/01/2024')"));
    exec(QStringLiteral("INSERT INTO RESERVE (ID, BOR_IDNO) VALUES (0, 7)"));
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 7, -4)"));
    MoveToOld(QStringLiteral("7"));
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO=7")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_OLD WHERE BOR_IDNO=7 AND BARCODE='C7'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOAN WHERE BOR_IDNO=7")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM RESERVE WHERE BOR_IDNO=7")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM FINES WHERE BOR_IDNO=7")), 1);

    // Reactivate takes the ID of the BORROWERS_OLD row, which is numbered separately from
    // BOR_IDNO, so it has to be read back first.
    const QString oldId = value(QStringLiteral("SELECT ID FROM BORROWERS_OLD WHERE BOR_IDNO=7"));
    // Someone else took the barcode meanwhile: refused with a reason, the row untouched.
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (8, 'Di', 'C7')"));
    const TMoveOutcome r = Reactivate(oldId);
    EXPECT_EQ(r.Result, TMoveResult::BarcodeInUse);
    EXPECT_TRUE(r.Why.contains(QStringLiteral("C7")));
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS_OLD WHERE ID=") + oldId),
              QStringLiteral("C7"));
    // Freed again: back under the old number, with its fines.
    exec(QStringLiteral("UPDATE BORROWERS SET BARCODE='D8' WHERE BOR_IDNO=8"));
    // The refused attempt left the old row whole, so the same ID can be tried again once the
    // barcode is free.
    ASSERT_TRUE(Reactivate(oldId).moved());
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO=7 AND NAME='Cy'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_OLD")), 0);
    // The total is found again because borrower 7 got the old number back; a new number would have
    // cut the link to the fine.
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(QStringLiteral("7")), -4);
}

// Two borrowers may share a name, so a new row's key cannot be worked out by searching for the
// name. Inserting the same values twice must give two keys and two rows.
TEST_F(BorrowersTest, NewRowsTakeTheirOwnKeysAndDefaultBarcode)
{
    QMap<QString, QVariant> v{{QStringLiteral("NAME"), QStringLiteral("Same")},
                              {QStringLiteral("BARCODE"), QString()}};
    const int a = InsertBorrower(BORROWERS, v);
    const int b = InsertBorrower(BORROWERS, v); // same name, same second
    EXPECT_NE(a, b);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE NAME='Same'")), 2);
    // Checked on the second row: its default barcode must come from its own key, not from that of
    // the first row with the same name.
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM BORROWERS WHERE BOR_IDNO=%1").arg(b)),
              dm->CreatePatronBarcode(b));
    // Text longer than the column is cut to fit: six characters into a width of 4 leaves "abcd".
    EXPECT_EQ(FitToColumn(QStringLiteral("abcdef"), 4), QStringLiteral("abcd"));
}

TEST_F(BorrowersTest, ListWindowPaymentMarkersAndMove)
{
    exec(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (1, 'Alpha', 'A1', 'Active')"));
    exec(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (2, 'Beta', 'B2', 'Suspended')"));
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 1, -5)"));
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    ASSERT_EQ(w.Rows->RecordCount(), 2);
    EXPECT_EQ(w.CurrentKey(), QStringLiteral("1"));
    EXPECT_EQ(w.NameLabel->text(), QStringLiteral("Alpha"));
    EXPECT_FALSE(w.SuspendedCB->isChecked());
    EXPECT_TRUE(w.PastDueAmount->text().contains(QStringLiteral("5.00")));

    {
        DialogScript s;
        // The payment is typed as a positive 3 and stored as its own row, so the total goes from
        // -5 to -2 and the original fine is left as it was.
        s.input(QStringLiteral("3"));
        w.PayBorrowerFine();
    }
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(QStringLiteral("1")), -2);
    EXPECT_EQ(value(QStringLiteral("SELECT WHAT FROM FINES WHERE AMOUNT=3")), QStringLiteral("payment"));

    // Ticking the box writes to the table at once, with no separate save.
    w.SuspendedCB->setChecked(true);
    EXPECT_EQ(value(QStringLiteral("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO=1")),
              QStringLiteral("Suspended"));
    {
        DialogScript s;
        // The marker is set for the whole page after one question, so both borrowers get
        // PRINT='Y', not just the current one.
        s.answer(mrYes, QStringLiteral("Set PRINT marker"));
        w.SetColumnForPage(QStringLiteral("PRINT"), QStringLiteral("Y"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE PRINT='Y'")), 2);

    // Move with a balance: warned, "No" is not an error, "Yes" moves it.
    {
        DialogScript s;
        s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
        // Declining leaves the borrower in place and ends with a plain "No borrowers moved", not
        // an error box.
        s.answer(mrNo, QStringLiteral("balance"));
        s.answer(mrOk, QStringLiteral("No borrowers moved"));
        w.BitBtn18Click();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO=1")), 1);
    {
        DialogScript s;
        s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
        s.answer(mrYes, QStringLiteral("balance"));
        s.answer(mrOk, QStringLiteral("1 borrower moved"));
        w.BitBtn18Click();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_OLD WHERE BOR_IDNO=1")), 1);
    // The fine of -5 and the payment of 3 both outlive the move.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM FINES WHERE BOR_IDNO=1")), 2);
    // The declined attempt is logged as well as the successful one, which makes 2.
    EXPECT_EQ(
        count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Move Borrower(s) to BORROWERS_OLD db'")), 2);
    EXPECT_EQ(w.Rows->RecordCount(), 1);
}

TEST(MoveProgress, ElapsedAndRemaining)
{
    // Seconds are split into hours, minutes and seconds, each padded to two digits. 3725 is 3600 +
    // 2 * 60 + 5, giving 01:02:05, while 8 still shows its zero hours and minutes.
    EXPECT_EQ(ElapsedText(8), QStringLiteral("00:00:08"));
    EXPECT_EQ(ElapsedText(3725), QStringLiteral("01:02:05"));
}
