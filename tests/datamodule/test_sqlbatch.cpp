// ExecBatch: statements run all or nothing, keys passed on by reference.
#include "ClientDataSet.h"
#include "SqlBatch.h"
#include "TdmFixture.h"

using BatchTest = TdmTest;

// Runs one good batch whose later statements need keys made by earlier ones, then several that
// fail in their second statement, and checks after each failure that the good batch's result is
// untouched.
TEST_F(BatchTest, KeysFlowForwardAndAFailureUndoesEverything)
{
    start();
    const QString title = QStringLiteral("Batch O'Drill");
    TSqlBatch b;
    // Add returns the position of the statement, which Ref uses inside the batch and Value uses on
    // the result.
    const int item =
        b.Add(QStringLiteral("INSERT INTO INVENTORY (ITEM_NAME) VALUES (?) RETURNING IDNO"), {title});
    // The new IDNO does not exist yet when the batch is built, so Ref stands in for it until the
    // first statement has run.
    const int unit = b.Add(QStringLiteral("INSERT INTO ITEMS (IDNO, BARCODE, DATE_ADDED, TOTAL_QTY) "
                                          "VALUES (?, ?, ?, ?) RETURNING ID"),
                           {TSqlBatch::Ref(item), QStringLiteral("B-1"), QDate(2026, 5, 6), 4});
    // The last argument is the number of rows the statement must change; any other number fails
    // the batch.
    b.Add(QStringLiteral("UPDATE ITEMS SET TOTAL_QTY = TOTAL_QTY + ? WHERE ID = ?"),
          {2, TSqlBatch::Ref(unit)}, 1);
    const TBatchResult r = ExecSqlBatch(*dm, b);
    ASSERT_EQ(r.Rows.size(), 3);
    EXPECT_EQ(r.Rows[2], 1);
    const qint64 idno = r.Value(item).toLongLong();
    const qint64 id = r.Value(unit).toLongLong();
    ASSERT_GT(idno, 0);
    dm->ExecQuery3(QStringLiteral("SELECT I.IDNO, I.TOTAL_QTY, I.DATE_ADDED, V.ITEM_NAME FROM ITEMS I "
                                  "JOIN INVENTORY V ON V.IDNO = I.IDNO WHERE I.ID = %1")
                       .arg(id));
    ASSERT_EQ(dm->ClientDataSet3->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet3->FieldByName(QStringLiteral("IDNO"))->AsInteger(), idno);
    // The unit was inserted with 4, and the third statement added 2 to it.
    EXPECT_EQ(dm->ClientDataSet3->FieldByName(QStringLiteral("TOTAL_QTY"))->AsInteger(), 6);
    EXPECT_EQ(dm->ClientDataSet3->FieldByName(QStringLiteral("DATE_ADDED"))->AsDateTime().date(),
              QDate(2026, 5, 6));
    EXPECT_EQ(dm->ClientDataSet3->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(), title);

    // The empty text stays the empty text; only a null value writes NULL.
    TSqlBatch flags;
    // The result /null shows the two apart: the empty text adds nothing before the slash, while
    // the NULL is replaced by the word. If both were stored as NULL, it would read null/null.
    flags.Add(QStringLiteral("UPDATE ITEMS SET MISSING = ?, AUDIT = ? WHERE ID = ?"),
              {QStringLiteral(""), QVariant(), id}, 1);
    ExecSqlBatch(*dm, flags);
    dm->ExecQuery3(QStringLiteral("SELECT COALESCE(MISSING, 'null') || '/' || COALESCE(AUDIT, 'null') AS V "
                                  "FROM ITEMS WHERE ID = %1")
                       .arg(id));
    EXPECT_EQ(dm->ClientDataSet3->FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("/null"));

    // An expectation that fails, a bad statement and a refused kind of
    // statement each leave the library as it was.
    struct Case {
        const char *name;
        QString sql;
        QVariantList params;
        // A value of -1 sets no expectation about the number of rows.
        int expect;
        const char *message;
    };
    const Case cases[] = {
        {"count", QStringLiteral("UPDATE ITEMS SET TOTAL_QTY = 0 WHERE ID = ?"), {-1}, 1, "changed 0 rows"},
        {"error", QStringLiteral("UPDATE NO_SUCH_TABLE SET X = 1"), {}, -1, "Statement 2"},
        {"ddl", QStringLiteral("DROP TABLE ITEMS"), {}, -1, "not allowed"},
        {"commit", QStringLiteral("COMMIT"), {}, -1, "not allowed"},
        {"bad ref",
         QStringLiteral("UPDATE ITEMS SET TOTAL_QTY = ? WHERE ID = 0"),
         {TSqlBatch::Ref(5)},
         -1,
         "refers to"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSqlBatch bad;
        // This first statement is valid and would set the quantity to 99, so finding 6 afterwards
        // proves that it was undone together with the failing one.
        bad.Add(QStringLiteral("UPDATE ITEMS SET TOTAL_QTY = 99 WHERE ID = ?"), {id}, 1);
        bad.Add(c.sql, c.params, c.expect);
        // Caught by hand because the message is checked too. It counts statements from 1, so the
        // second is called Statement 2.
        try {
            ExecSqlBatch(*dm, bad);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
        EXPECT_EQ(
            dm->GetRecordCount(QStringLiteral("SELECT * FROM ITEMS WHERE ID = %1 AND TOTAL_QTY = 6").arg(id)),
            1);
    }
}

TEST_F(BatchTest, LookupClientsMayNotWrite)
{
    start(QLatin1Char('S'));
    TSqlBatch b;
    b.Add(QStringLiteral("DELETE FROM ITEMS"));
    // Nothing is wrong with the statement itself; it is refused because of the kind of client this
    // session was started with.
    EXPECT_THROW(ExecSqlBatch(*dm, b), EDatabaseError);
}
