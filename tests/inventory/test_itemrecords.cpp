/*
 * Runs the deletion, duplication and copying of items and units against a test database and checks
 * the rows that remain. Each test seeds its own item numbers through the fixture, queues the
 * dialogs it expects in a DialogScript before making the call, and then reads the tables back with
 * SQL. The reads share one temporary data set, so each replaces the result before it. The scripts
 * sit in their own blocks where a test makes several calls, which keeps one call's answers from
 * reaching the next.
 */
#include "ItemRecords.h"

#include "ConfirmAction.h"
#include "TdmFixture.h"

namespace {

class ItemRecordsTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check start() would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        start();
    }
    void exec(const QString &sql) { DM->DeleteOrUpdateQuery(sql); }
    QString one(const QString &sql)
    {
        // No row and a blank first field both come back as an empty string; use count() where the
        // difference matters.
        DM->ExecQueryTmp2(sql);
        return DM->TmpClientDataSet2->IsEmpty() ? QString() : DM->TmpClientDataSet2->Fields(0)->AsString();
    }
    int count(const QString &sql) { return one(QStringLiteral("SELECT COUNT(*) FROM ") + sql).toInt(); }
    // Item idno with units idno*10+1 .. idno*10+units and one reservation.
    void item(int idno, int units)
    {
        exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Item %1')").arg(idno));
        // Kit, markers and serial are all filled in so that a duplicate which fails to reset them
        // is noticed. item(502, 1) gives unit 5021 with barcode R5021 and serial S5021.
        for (int u = 1; u <= units; ++u)
            exec(QStringLiteral(
                     "INSERT INTO ITEMS (ID, IDNO, BARCODE, KIT_ID, MISSING, AUDIT, LOANED, SERIAL) "
                     "VALUES (%1, %2, 'R%1', 7, 'Y', 'Y', 'Y', 'S%1')")
                     .arg(idno * 10 + u)
                     .arg(idno));
        exec(QStringLiteral("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO) VALUES (0, %1, 1)").arg(idno));
    }
    void loan(int idno, int id, bool open)
    {
        // An open loan leaves the return date column out, so it stays unset. For a closed one %1
        // and %4 add the column and its value together; filling only one would break the INSERT.
        exec(QStringLiteral("INSERT INTO LOAN (ID, ITEM_IDNO, ITEM_ID, BOR_IDNO%1) VALUES (0, %2, %3, 1%4)")
                 .arg(open ? QString() : QStringLiteral(", ") + DM->LoanReturnDateField)
                 .arg(idno)
                 .arg(id)
                 .arg(open ? QString() : QStringLiteral(", '1/2/2024'")));
    }
    static DialogScript &confirm(DialogScript &s, int answer)
    {
        // Returning the script lets calls nest: confirm(confirm(s, mrOk), mrCancel) queues OK for
        // the first form and Cancel for the second.
        return s.form([answer](QDialog *) { return answer; }, QStringLiteral("TConfirmForm"));
    }
};

TEST_F(ItemRecordsTest, DeletingUnitsRefusesOpenLoansAsksAboutHistoryAndTakesTheItemWithTheLast)
{
    item(501, 2);
    loan(501, 5011, true);
    loan(501, 5012, false);
    {
        DialogScript s;
        // OK on the form is not enough: the open loan still stops the deletion, and the refusal is
        // logged.
        confirm(s, mrOk).expect(QStringLiteral("checked out"));
        EXPECT_FALSE(DeleteUnitRecord(nullptr, 501, 5011, QStringLiteral("Item 501"), QString()).Done);
    }
    EXPECT_EQ(count("ITEMS WHERE ID = 5011"), 1);
    EXPECT_EQ(count("LOG WHERE NOTES = 'error - item loaned out'"), 1);
    {
        DialogScript s;
        confirm(confirm(s, mrOk), mrCancel); // history refused: nothing goes
        EXPECT_FALSE(DeleteUnitRecord(nullptr, 501, 5012, QStringLiteral("Item 501"), QString()).Done);
    }
    EXPECT_EQ(count("ITEMS WHERE ID = 5012"), 1);
    {
        DialogScript s;
        confirm(confirm(s, mrOk), mrOk);
        const TItemRecordResult r =
            DeleteUnitRecord(nullptr, 501, 5012, QStringLiteral("Item 501"), QString());
        EXPECT_TRUE(r.Done);
        EXPECT_FALSE(r.ItemGone);
    }
    EXPECT_EQ(count("ITEMS WHERE ID = 5012"), 0);
    EXPECT_EQ(count("LOAN WHERE ITEM_ID = 5012"), 0);
    EXPECT_EQ(count("LOG WHERE NOTES = '1 Copy; IDNO :501, \"Item 501\", '"), 1);

    // The last unit: the item and its reservations go too.
    exec(QStringLiteral("DELETE FROM LOAN WHERE ITEM_ID = 5011"));
    DialogScript s;
    // One form is enough now: with its loan row gone, unit 5011 has neither an open loan nor a
    // history to ask about.
    confirm(s, mrOk);
    EXPECT_TRUE(DeleteUnitRecord(nullptr, 501, 5011, QStringLiteral("Item 501"), QString()).ItemGone);
    EXPECT_EQ(count("INVENTORY WHERE IDNO = 501"), 0);
    EXPECT_EQ(count("RESERVE WHERE IDNO = 501"), 0);
}

TEST_F(ItemRecordsTest, DuplicateResetsTheNewUnitAndCopyMakesItemWithOneUnit)
{
    item(502, 1);
    const TItemRecordResult d = DuplicateUnitRecord(502, 5021);
    ASSERT_TRUE(d.Done);
    const QString id = QString::number(d.NewKey);
    EXPECT_EQ(one("SELECT SERIAL FROM ITEMS WHERE ID = " + id), QStringLiteral("S5021")); // copied
    // A NULL operand makes a whole || expression NULL, hence the COALESCE calls. "0---Y" reads as
    // no kit, three markers that are NULL rather than empty text, and PRINT_ITEM set.
    EXPECT_EQ(one("SELECT COALESCE(KIT_ID, 0) || COALESCE(MISSING, '-') || COALESCE(AUDIT, '-') || "
                  "COALESCE(LOANED, '-') || PRINT_ITEM FROM ITEMS WHERE ID = " +
                  id),
              QStringLiteral("0---Y"));
    EXPECT_EQ(one("SELECT IDNO FROM ITEMS WHERE ID = " + id), QStringLiteral("502"));
    const QString code = one("SELECT BARCODE FROM ITEMS WHERE ID = " + id);
    EXPECT_FALSE(code.isEmpty());
    EXPECT_NE(code, QStringLiteral("R5021"));

    DialogScript s;
    s.expect(QStringLiteral("Item copied successfully."));
    const TItemRecordResult c = CopyItemRecord(502, 5021);
    ASSERT_TRUE(c.Done);
    const QString idno = QString::number(c.NewKey);
    EXPECT_EQ(one("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = " + idno), QStringLiteral("Item 502"));
    // Item 502 has two units by now, the seeded one and its duplicate, yet the copy gets a single
    // one.
    EXPECT_EQ(count("ITEMS WHERE IDNO = " + idno + " AND PRINT_ITEM = 'Y' AND BARCODE <> ''"), 1);
    EXPECT_EQ(count("RESERVE WHERE IDNO = " + idno), 0);

    DialogScript s2;
    s2.expect(QStringLiteral("ERROR! Item could not be copied."));
    EXPECT_FALSE(CopyItemRecord(999999, -1).Done);
}

TEST_F(ItemRecordsTest, DeleteItemAndDeleteDisplayedItemsCount)
{
    item(503, 2);
    {
        DialogScript s;
        confirm(s, mrOk);
        EXPECT_TRUE(DeleteItemRecord(nullptr, 503, QStringLiteral("Item 503"), QString()).Done);
    }
    // Counts are never negative, so a sum of zero means that all three tables are clear of the
    // item.
    EXPECT_EQ(count("INVENTORY WHERE IDNO = 503") + count("ITEMS WHERE IDNO = 503") +
                  count("RESERVE WHERE IDNO = 503"),
              0);

    item(504, 1);
    item(505, 2);
    item(506, 1);
    loan(505, 5051, true);  // stays
    loan(506, 5061, false); // history: asked once
    // The rows of this data set are the displayed items that the call below works through.
    DM->ExecQuery(QStringLiteral("SELECT IDNO FROM INVENTORY WHERE IDNO IN (504, 505, 506) ORDER BY IDNO"));
    DialogScript s;
    s.answer(mrYes, QStringLiteral("DELETE ALL")).answer(mrYes, QStringLiteral("all copies will be deleted"));
    // The only form is for the loan history of 506. 504 goes without one and 505 is skipped for
    // its open loan, which makes two deleted and one skipped.
    confirm(s, mrOk).expect(QStringLiteral("deleted: 2, skipped: 1"));
    const TDeleteDisplayedResult r = DeleteDisplayedItems(nullptr, DM->ClientDataSet1);
    EXPECT_EQ(r.Deleted, 2);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(count("INVENTORY WHERE IDNO IN (504, 505, 506)"), 1);
    EXPECT_EQ(count("LOAN WHERE ITEM_IDNO = 506"), 0);
    // The data set itself shrinks to the skipped item.
    EXPECT_EQ(DM->ClientDataSet1->RecordCount(), 1);
    EXPECT_EQ(
        count("LOG WHERE OPERATION = 'Delete Selected Items' AND NOTES = '2 records deleted, 1 skipped'"), 1);
}

} // namespace
