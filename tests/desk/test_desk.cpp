// The desk against a real library: scans through the window's handlers,
// then the LOAN, ITEMS, KITS and FINES rows read back.
#include "CheckOut.h"
#include "TdmFixture.h"
#include "actio.h"
#include "checkio.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {
int nextBase = 100;
}

class DeskTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(22, 30)));
        base = nextBase += 100;
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Drill')").arg(base));
        sql(QStringLiteral(
                "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Ann Lee', 'P%1', "
                "'Active')")
                .arg(base));
        sql(QStringLiteral(
                "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Bo Yu', 'P%1', "
                "'Suspended')")
                .arg(base + 1));
        dm->UseBaskets = true;
        dm->DefaultDueDatePeriod = 7;
    }
    void TearDown() override
    {
        desk.reset();
        Clock::reset();
        TdmTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    void unit(int id, const QString &type = QStringLiteral("UNIQUE"), int total = 1, int loaned = 0)
    {
        sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE, TOTAL_QTY, LOANED_QTY) "
                           "VALUES (%1, %2, 'I%1', 'N', '%3', %4, %5)")
                .arg(id)
                .arg(base)
                .arg(type)
                .arg(total)
                .arg(loaned));
    }
    QString value(const QString &q)
    {
        dm->ExecQueryTmp2(q);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->IsEmpty()             ? QStringLiteral("<none>")
               : dm->TmpClientDataSet2->Fields(0)->IsNull() ? QStringLiteral("<null>")
                                                            : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
    TCheckIOForm &open(int op = 0)
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->InitOp = op;
        desk->FormShow();
        return *desk;
    }
    void scan(const QString &code)
    {
        desk->SetScanText(code);
        desk->BarcodeTimerTimer();
    }
    int base = 0;
    std::unique_ptr<TCheckIOForm> desk;
};

TEST_F(DeskTest, ScanOrderByTabAndPrefix)
{
    unit(base + 1);
    dm->PatronBarcodePrefix = QStringLiteral("P");
    dm->ItemBarcodePrefix = QStringLiteral("I");
    open();
    scan(QStringLiteral("P%1").arg(base));
    EXPECT_EQ(desk->B_Idno, QString::number(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    EXPECT_EQ(desk->I_Id, QString::number(base + 1));
    EXPECT_TRUE(desk->BitBtn1->isEnabled());
    EXPECT_EQ(desk->StatusBar1->text(), QStringLiteral("Status: CHECK OUT MODE"));
    // Nothing matches: the information box, the scan box emptied.
    DialogScript script;
    script.expect(QStringLiteral("You entered: X999"));
    scan(QStringLiteral("X999"));
    EXPECT_TRUE(desk->ScanBox()->text().isEmpty());
}

TEST_F(DeskTest, CheckOutWritesLoanAndUnitInOneGo)
{
    unit(base + 1);
    dm->UseTime = true;
    open();
    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    desk->LoanNotesEd->setText(QStringLiteral("it's\r\nfine"));
    desk->BitBtn1Click();
    const QString loan = QStringLiteral(" FROM LOAN WHERE ITEM_ID=%1").arg(base + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT BOR_IDNO") + loan), QString::number(base));
    EXPECT_EQ(value(QStringLiteral("SELECT NOTES") + loan), QStringLiteral("it's fine"));
    EXPECT_EQ(value(QStringLiteral("SELECT DUETIME") + loan), QStringLiteral("22:30"));
    EXPECT_EQ(value(QStringLiteral("SELECT RETURNDATE") + loan), QStringLiteral("<null>"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("Y"));
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked Out"));
}

TEST_F(DeskTest, RefusalsWriteNothingAndOverridesAreLogged)
{
    unit(base + 1);
    open();
    {
        DialogScript script;
        script.expect(QStringLiteral("Suspended"));
        scan(QStringLiteral("P%1").arg(base + 1)); // suspended
        scan(QStringLiteral("I%1").arg(base + 1));
        script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TAction3Form")); // choice 0
        desk->BitBtn1Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1").arg(base + 1)),
              QStringLiteral("0"));
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                static_cast<TActionForm *>(d)->Choice1->setChecked(true);
                return int(mrOk);
            },
            QStringLiteral("TAction3Form"));
        desk->BitBtn1Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1").arg(base + 1)),
              QStringLiteral("1"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE NOTES LIKE '%%Rule: suspended%%Item: %1 %%'")
                  .arg(base + 1)),
        QStringLiteral("1"));
}

TEST_F(DeskTest, OverdueReturnChargesFineAndFreesUnit)
{
    unit(base + 1);
    dm->UseFines = true;
    dm->FineType = 1;
    dm->FineAmount = 0.5;
    sql(QStringLiteral(
            "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE) VALUES "
            "(0, %1, %2, %2, 'I%1', '2/20/2025', '3/06/2025')")
            .arg(base + 1)
            .arg(base));
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 1));
    open(opCheckIn);
    scan(QStringLiteral("I%1").arg(base + 1)); // the holder comes with the item
    ASSERT_EQ(desk->B_Idno, QString::number(base));
    desk->BitBtn1Click();
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked In"));
    EXPECT_EQ(value(QStringLiteral("SELECT RETURNDATE FROM LOAN WHERE ITEM_ID=%1").arg(base + 1)).isEmpty(),
              false);
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("N"));
    EXPECT_EQ(value(QStringLiteral("SELECT AMOUNT FROM FINES WHERE BOR_IDNO=%1").arg(base)).toDouble(), -2.0);
}

TEST_F(DeskTest, ReturnAllLowersOnlyThisBorrowersUnits)
{
    dm->UseQuantity = true;
    dm->SetMainFields();
    unit(base + 1, QStringLiteral("INVENTORY"), 10, 5);
    for (int b : {base, base + 1})
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, "
                "OUT_QTY, IN_QTY, ITEM_TYPE) VALUES (0, %1, %2, %3, 'I%1', '3/01/2025', '3/20/2025', "
                "%4, 0, 'INVENTORY')")
                .arg(base + 1)
                .arg(base)
                .arg(b)
                .arg(b == base ? 2 : 3));
    open(opCheckIn);
    scan(QStringLiteral("P%1").arg(base));
    desk->ReturnBtnClick(desk->ReturnAllBtn);
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED_QTY FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("SELECT IN_QTY FROM LOAN WHERE BOR_IDNO=%1").arg(base)),
              QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT IN_QTY FROM LOAN WHERE BOR_IDNO=%1").arg(base + 1)),
              QStringLiteral("0"));
}

TEST(DeskRules, DueTimePastMidnightMovesTheDate)
{
    struct Case {
        const char *time;
        int minutes;
        const char *out;
        int days;
    } cases[] = {{"22:30", 120, "00:30", 1},
                 {"23:30", 90, "01:00", 1},
                 {"10:00", 30, "10:30", 0},
                 {"10:00", 3000, "12:00", 2},
                 {"  :  ", 30, "  :  ", 0}};
    for (const Case &c : cases) {
        QDate d(2025, 3, 10);
        QString t = QLatin1String(c.time);
        AddMinutesToDue(d, t, c.minutes);
        EXPECT_EQ(t, QLatin1String(c.out)) << c.time;
        EXPECT_EQ(QDate(2025, 3, 10).daysTo(d), c.days) << c.time;
    }
    EXPECT_EQ(CleanLoanText(QStringLiteral("a\r\nb\rc\nd"), 5), QStringLiteral("a b c"));
}
