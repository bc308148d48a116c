// The inventory audit over a small library: scans, Process, Mark Missing,
// check-in of found loaned units, barcode files and the printout.
#include "AdminFixture.h"
#include "ReportRender.h"
#include "StockTake.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Works on a library of two items and seven units, with one unit on loan (12), one shared barcode
// and one kit. Tests drive the dialog through open() and scan(), which fire its timers by hand,
// and then compare the lists on screen with the rows on the server.
class AuditTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        // SetUp deletes whole tables, so it asks for a server of its own, and does so before
        // start() connects to one.
        useFreshServer(server);
        start();
        // Rows that point to others go first: loans to units, units to kits and items.
        sql("DELETE FROM LOAN");
        sql("DELETE FROM ITEMS");
        sql("DELETE FROM KITS");
        sql("DELETE FROM INVENTORY");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')");
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'Saw')");
        // 13 has NULL marks; 14 and 15 share a barcode; 16 and 17 form kit 7.
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, AUDIT, TOTAL_QTY, LOANED_QTY) VALUES "
            "(11, 1, 'B11', 'N', 'N', 1, 0)");
        // Unit 12 is marked as lent but has no LOAN row, so the loaned list has to be built from
        // the marks in ITEMS.
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, AUDIT, TOTAL_QTY, LOANED_QTY) VALUES "
            "(12, 1, 'B12', 'Y', 'N', 1, 1)");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (13, 2, 'B13')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (14, 2, 'DUP', 'N')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (15, 2, 'DUP', 'N')");
        sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (7, 'Set', 'KIT7')");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, KIT_ID, KIT_QTY) VALUES (16, 1, 'B16', 'N', 7, "
            "2)");
        sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, KIT_ID, KIT_QTY) VALUES (17, 2, 'B17', 'N', 7, "
            "3)");
    }
    void useQuantity()
    {
        sql("UPDATE OPTIONS SET USE_QTY = 'Y'"); // a unit may be out on several loans
        // The option is set in the table and in the running dm alike, and SetMainFields comes
        // after the flag. Tests call this before they create the dialog.
        dm->UseQuantity = true;
        dm->SetMainFields();
    }
    void sql(const char *s) { dm->DeleteOrUpdateQuery(QString::fromUtf8(s)); }
    QString value(const QString &q)
    {
        dm->ExecQuery3(q);
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->Eof() ? QStringLiteral("<none>")
                                         : dm->ClientDataSet3->Fields(0)->AsString();
    }
    // Returns one column in screen order, the unit IDs unless another column is asked for.
    static QStringList ids(QTreeWidget *lv, int col = TAuditDlg::colId)
    {
        QStringList r;
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            r << lv->topLevelItem(i)->text(col);
        return r;
    }
    void open(TAuditDlg &f)
    {
        f.show();
        // The first load normally waits for Timer2. Stopping it and calling its handler loads the
        // lists at once and keeps a second load from coming later.
        f.Timer2->stop();
        f.Timer2Timer();
    }
    // Typing starts Timer1, and the lookup happens when it runs out; calling the handler spares
    // the wait. If the timer is not running, the text has already been dealt with, as for a kit's
    // barcode, and a further call would be one too many.
    void scan(TAuditDlg &f, const QString &code)
    {
        f.Edit1->setText(code);
        if (f.Timer1->isActive())
            f.Timer1Timer();
    }
};
} // namespace

TEST_F(AuditTest, ScansMarkUnitsAndCountUnknownDuplicateAndKitBarcodes)
{
    dm->UseQuantity = false;
    TAuditDlg f;
    open(f);
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(ids(f.ListView3), QStringList{QStringLiteral("12")});
    {
        DialogScript s;
        // Queued in the order of the scans below: NOPE is unknown, the second B11 is a repeat, and
        // DUP belongs to two units.
        s.expect(QStringLiteral("BARCODE NOPE not found"));
        s.expect(QStringLiteral("already scanned in this barcode"));
        s.expect(QStringLiteral("duplicate barcode in"));
        scan(f, QStringLiteral("B11"));
        scan(f, QStringLiteral("NOPE"));
        scan(f, QStringLiteral("B11"));
        scan(f, QStringLiteral("DUP"));
        // A kit goes in at once with its members, and again on a second scan.
        f.Edit1->setText(QStringLiteral("KIT7"));
        // QLineEdit reports a change only if the text differs, so this second scan counts only
        // because the first one emptied the box.
        f.Edit1->setText(QStringLiteral("KIT7"));
        EXPECT_FALSE(f.Timer1->isActive());
    }
    EXPECT_EQ(f.NotFoundCnt, 1);
    EXPECT_EQ(f.DuplicateCnt, 1);
    // The repeated B11 adds no row and DUP adds one for each of its two units, while the kit
    // scanned twice lists both members twice: 1 + 2 + 2 + 2 = 7.
    EXPECT_EQ(ids(f.ListView1), (QStringList{"11", "14", "15", "16", "17", "16", "17"}));
    EXPECT_EQ(ids(f.ListView1, TAuditDlg::colKit), (QStringList{"", "", "", "7", "7", "7", "7"}));
    // The label counts rows, not different units. Only five units are marked on the server: 11,
    // 14, 15, 16 and 17.
    EXPECT_EQ(f.Label1->text(), QStringLiteral("Scanned-in Items : 7"));
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("- Not Found : 1")));
    // Both units of the shared barcode are marked.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMS WHERE AUDIT = 'Y'"), QStringLiteral("5"));
    EXPECT_EQ(value("SELECT AUDIT FROM ITEMS WHERE ID = 15"), QStringLiteral("Y"));

    // A unit met by its own barcode after its kit gets a second row.
    scan(f, QStringLiteral("B16"));
    EXPECT_EQ(f.ListView1->topLevelItemCount(), 8);
}

TEST_F(AuditTest, ProcessListsUnitsWithNullMarksAndMarkMissingAsksFirst)
{
    dm->UseQuantity = false;
    TAuditDlg f;
    open(f);
    // Right after opening every unit on the shelf is missing, NULL marks included.
    f.ProcessBtnClick();
    // Unit 12 is left out because it is on loan, so nobody expects it on the shelf.
    EXPECT_EQ(ids(f.ListView2), (QStringList{"11", "13", "14", "15", "16", "17"}));
    // A scan alone is not enough to change the missing list; Process has to be run again to drop
    // unit 11.
    scan(f, QStringLiteral("B11"));
    f.ProcessBtnClick();
    EXPECT_EQ(ids(f.ListView2), (QStringList{"13", "14", "15", "16", "17"}));
    EXPECT_TRUE(f.MarkBtn->isEnabled());
    {
        DialogScript s;
        // Answering No must leave the table untouched, which the count of 0 below confirms.
        s.answer(mrNo, QStringLiteral("will be marked"));
        f.MarkBtnClick();
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMS WHERE MISSING = 'Y'"), QStringLiteral("0"));
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("will be marked"));
        s.expect(QStringLiteral("Missing Items have been marked"));
        f.MarkBtnClick();
    }
    // The inner query sorts the IDs before LIST joins them, so the result can be compared as one
    // text.
    EXPECT_EQ(value("SELECT LIST(ID, ',') FROM (SELECT ID FROM ITEMS WHERE MISSING = 'Y' ORDER BY ID)"),
              QStringLiteral("13,14,15,16,17"));
}

TEST_F(AuditTest, MarkMissingAsksTheAdministratorLogin)
{
    setAdminLogin(*dm, QStringLiteral("boss"), QStringLiteral("s3cret"));
    dm->UseQuantity = false;
    TAuditDlg f;
    open(f);
    f.ProcessBtnClick();
    {
        DialogScript s;
        // The login is asked before the usual question, for which no answer is queued here;
        // cancelling it ends the click with nothing marked.
        s.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TLoginForm"));
        f.MarkBtnClick();
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM ITEMS WHERE MISSING = 'Y'"), QStringLiteral("0"));
}

TEST_F(AuditTest, QuantitiesGrowWithTheBoxAndFileLinesTakeTheirQuantity)
{
    useQuantity();
    sql("UPDATE ITEMS SET TOTAL_QTY = 5, LOANED_QTY = 0 WHERE ID = 11");
    TAuditDlg f;
    open(f);
    // The quantity is taken by the next scan, after which the box falls back to 1; the second scan
    // therefore adds just one piece.
    f.QtyEd->setValue(3);
    scan(f, QStringLiteral("B11"));
    EXPECT_EQ(f.QtyEd->value(), 1);
    scan(f, QStringLiteral("B11"));
    // With quantities a repeated barcode is no error but adds to the row already there: 3 + 1 = 4,
    // written to AUDIT_QTY as well.
    ASSERT_EQ(f.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(f.ListView1->topLevelItem(0)->text(TAuditDlg::colQty), QStringLiteral("4"));
    EXPECT_EQ(value("SELECT AUDIT_QTY FROM ITEMS WHERE ID = 11"), QStringLiteral("4"));

    // "x" is no number: the line counts once; the unknown code only counts.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One line per barcode with an optional quantity after a comma.
    file.write("B11,x\nB13,2\nNOPE\n");
    file.close();
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("contains 3 bar codes"));
        // Asked because of NOPE and answered No; the other two lines have been counted all the
        // same, and the closing message still speaks of three.
        s.answer(mrNo, QStringLiteral("Some barcodes were not found"));
        s.expect(QStringLiteral("3 bar codes processed."));
        f.LoadBarcodeFile(path);
    }
    // The 4 pieces from the scans plus 1 for the line with the unreadable quantity.
    EXPECT_EQ(value("SELECT AUDIT_QTY FROM ITEMS WHERE ID = 11"), QStringLiteral("5"));
    // This unit had no counted quantity before, so NULL has to be treated as 0 for the sum to come
    // to 2.
    EXPECT_EQ(value("SELECT AUDIT_QTY FROM ITEMS WHERE ID = 13"), QStringLiteral("2"));
    EXPECT_EQ(f.NotFoundCnt, 1);
    {
        // The same file a second time is refused, so its pieces are not counted twice.
        DialogScript s;
        s.expect(QStringLiteral("This file was already loaded"));
        f.LoadBarcodeFile(path);
    }
    // Missing quantity: total - loaned - counted, NULL as 0.
    f.ProcessBtnClick();
    // 5 in total, 0 lent and 5 counted leave 0 missing, so the unit is not listed.
    EXPECT_FALSE(ids(f.ListView2).contains(QStringLiteral("11")));
}

TEST_F(AuditTest, CheckInReturnsThePiecesFoundBeyondTheShelfFromTheOldestLoanWithoutAFine)
{
    useQuantity();
    // Fines are switched on to prove that the audit leaves them out: loan 502 is three days
    // overdue and would cost 3 x 0.5 = 1.5 if its return were charged.
    dm->UseFines = true;
    dm->FineType = 1; // per day
    dm->FineAmount = 0.5;
    sql("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (900, 'Doe')");
    // With 5 pieces in total and 2 lent, 3 belong on the shelf. Counting 4 means that one lent
    // piece has come back unnoticed.
    sql("UPDATE ITEMS SET TOTAL_QTY = 5, LOANED_QTY = 2, LOANED = 'Y' WHERE ID = 11");
    sql("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, OUT_QTY, IN_QTY, ITEM_TYPE) VALUES "
        "(501, 11, 1, 900, CURRENT_DATE - 1, 1, 0, 'Countable')");
    // This is the older loan by date although it has the higher ID, so choosing by ID would return
    // the wrong one.
    sql("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, DUEDATE, OUT_QTY, IN_QTY, ITEM_TYPE) "
        "VALUES (502, 11, 1, 900, CURRENT_DATE - 5, CURRENT_DATE - 3, 1, 0, 'Countable')");
    TAuditDlg f;
    open(f);
    f.QtyEd->setValue(4);
    scan(f, QStringLiteral("B11"));
    EXPECT_TRUE(f.CheckInBtn->isEnabled());
    {
        DialogScript s;
        // Two questions follow each other; the second names how many pieces are really affected,
        // here 4 - 3 = 1.
        s.answer(mrYes, QStringLiteral("will be checked in."));
        s.answer(mrYes, QStringLiteral("1 item will be checked in."));
        f.CheckInBtnClick();
    }
    // Only the loan made five days ago gets a return date; yesterday's stays open, and the lent
    // quantity drops from 2 to 1.
    EXPECT_FALSE(value("SELECT RETURNDATE FROM LOAN WHERE ID = 502").isEmpty());
    EXPECT_TRUE(value("SELECT RETURNDATE FROM LOAN WHERE ID = 501").isEmpty());
    EXPECT_EQ(value("SELECT LOANED_QTY FROM ITEMS WHERE ID = 11"), QStringLiteral("1"));
    // Found on the shelf, the overdue loan is neither fined nor logged.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LOG WHERE NOTES CONTAINING 'Audit'"), QStringLiteral("0"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM FINES WHERE BOR_IDNO = 900"), QStringLiteral("0"));
}

// Without quantities (the default) a lent unit found on the shelf is
// checked in whole.
TEST_F(AuditTest, CheckInWithoutQuantitiesReturnsTheLentUnitFound)
{
    dm->UseQuantity = false;
    dm->UseFines = true;
    dm->FineType = 1;
    dm->FineAmount = 0.5;
    sql("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (901, 'Roe')");
    // The mark is set by hand to match the LOAN row added next, as both are read when the unit is
    // found.
    sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 11");
    sql("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, DUEDATE) VALUES "
        "(503, 11, 1, 901, CURRENT_DATE - 5, CURRENT_DATE - 3)");
    TAuditDlg f;
    open(f);
    scan(f, QStringLiteral("B11"));
    // ASSERT, because without an enabled button the questions queued below would have no meaning.
    ASSERT_TRUE(f.CheckInBtn->isEnabled());
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("will be checked in."));
        s.answer(mrYes, QStringLiteral("1 item will be checked in."));
        f.CheckInBtnClick();
    }
    EXPECT_FALSE(value("SELECT RETURNDATE FROM LOAN WHERE ID = 503").isEmpty());
    EXPECT_EQ(value("SELECT LOANED FROM ITEMS WHERE ID = 11"), QStringLiteral("N"));
    // The loaned list on screen has to be refreshed as well, not just the tables.
    EXPECT_FALSE(ids(f.ListView3).contains(QStringLiteral("11")));
    EXPECT_EQ(value("SELECT COUNT(*) FROM FINES WHERE BOR_IDNO = 901"), QStringLiteral("0"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM LOG WHERE NOTES CONTAINING 'Audit'"), QStringLiteral("0"));
}

TEST_F(AuditTest, PrintsMissingAndLoanedItemsToPdf)
{
    dm->UseQuantity = false;
    TAuditDlg f;
    open(f);
    // Fills the missing list, which BuildReport needs for its first section.
    f.ProcessBtnClick();
    const TReportDocument doc = f.BuildReport();
    ASSERT_GE(doc.pages.size(), 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("audit.pdf"));
    QString error;
    ASSERT_TRUE(WritePdf(doc, pdf, &error)) << error.toStdString();
    QString text;
    // A page is a list of drawing operations of different kinds, and only the text ones matter
    // here. The bar between them keeps two neighbouring texts from joining into a match that is
    // not on the page.
    for (const TReportOp &op : doc.pages[0].ops)
        if (const auto *t = std::get_if<TTextOp>(&op))
            text += t->text + QLatin1Char('|');
    for (const char *s : {"Inventory Audit - ", "Missing Items", "Loaned Items", "Saw", "Drill"})
        EXPECT_TRUE(text.contains(QLatin1String(s))) << s;
}
