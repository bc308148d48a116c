// The desk against a real library: scans through the window's handlers,
// then the LOAN, ITEMS, KITS and FINES rows read back.
#include "CheckIn.h"
#include "CheckOut.h"
#include "DataSetModel.h"
#include "DeskFixture.h"
#include "DeskItemRow.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "ItemPicture.h"
#include "LoanRules.h"
#include "PlacementRoundTrip.h"
#include "TdmFixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSoundEffect>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <httplib.h>
#include <sys/prctl.h>
#include <thread>

namespace {
// SetUp adds 100 before each DeskTest case, so the first case works with base 200, the next with
// 300. A case must keep its own keys below base + 100, or they run into the range of the case
// after it.
int nextBase = 100;
}

// Every case starts from the same small stock: one title, an active borrower and a suspended one,
// all keyed from base. Barcodes are derived from the keys (P200 for borrower 200, I201 for unit
// 201), so a test can work out a code to scan from the number alone.
class DeskTest : public DeskFixture {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // The clock stands still at 10 March 2025, 22:30, and the expected values below are worked
        // out from it: a seven-day loan falls due on 17 March, and a stored due time reads 22:30.
        // DeskFixture's TearDown puts the clock back.
        Clock::setNow(QDateTime(QDate(2025, 3, 10), QTime(22, 30)));
        base = nextBase += 100;
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Drill')").arg(base));
        sql(QStringLiteral(
                "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Ann Lee', 'P%1', "
                "'Active')")
                .arg(base));
        // The key base + 1 is taken among borrowers by someone who may not borrow. Tests that need
        // a second borrower in good standing take base + 2 or higher, while units may use base +
        // 1, because they live in another table.
        sql(QStringLiteral(
                "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'Bo Yu', 'P%1', "
                "'Suspended')")
                .arg(base + 1));
        dm->UseBaskets = true;
        // Seven days is the period that most due dates in these tests rest on. ConstantDueDate
        // sets it to 0 so that the fixed date counts instead.
        dm->DefaultDueDatePeriod = 7;
    }
    // Adds a copy of the title `base`. LOANED is written as 'N' even when `loaned` is above zero,
    // so a test that wants a marked unit must set the mark itself, as several do right after the
    // call.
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
    void borrower(int id, const QString &barcode, const QString &extra = QString())
    {
        // The first arg() puts the key into each %1; the second call fills %2, %3 and %4 in one
        // pass. With `extra` empty both optional pieces are empty, so the column list and the
        // value list stay the same length.
        sql(QStringLiteral(
                "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS%3) VALUES (%1, 'B%1', '%2', "
                "'Active'%4)")
                .arg(id)
                .arg(barcode, extra.isEmpty() ? QString() : QStringLiteral(", EXPIRY"),
                     extra.isEmpty() ? QString() : QStringLiteral(", '") + extra + QStringLiteral("'")));
    }
    // Writes the LOAN row and nothing else: neither the LOANED mark nor LOANED_QTY of the unit
    // changes. Callers that need a consistent unit set these too, and tests about a lost mark
    // depend on their staying as they were. The loan date is fixed at 20 February 2025, before the
    // test clock's day.
    void openLoan(int unitId, int bor, const QString &due, int out = 0, const QString &type = QString())
    {
        // With `out` at 0 the quantity columns are left out of the statement altogether. Otherwise
        // %5 brings three more columns and %6 three more values, so the two must be changed
        // together.
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE%5) "
                "VALUES (0, %1, %2, %3, 'I%1', '2025-02-20', '%4'%6)")
                .arg(unitId)
                .arg(base)
                .arg(bor)
                .arg(due, out ? QStringLiteral(", OUT_QTY, IN_QTY, ITEM_TYPE") : QString(),
                     out ? QStringLiteral(", %1, 0, '%2'").arg(out).arg(type) : QString()));
    }
    // `cond` is glued to the WHERE clause as it stands, so it has to start with " AND ". The count
    // comes back as text, because value() returns strings, and is compared with "0" or "1" rather
    // than with a number.
    QString loanCount(int unitId, const QString &cond = QString())
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1").arg(unitId) + cond);
    }
    // Answers the next override question: 0 keeps the refusal, 1 overrides.
    static void chooseOverride(DialogScript &script, int choice, QString *asked = nullptr)
    {
        // The answer is queued before the action that opens the question, since a modal dialog
        // would otherwise hold the test up. `asked` is written while the dialog is open, so the
        // string it points to must still exist then. The casts rely on the class name given as the
        // filter.
        script.form(
            [choice, asked](QDialog *d) {
                if (asked)
                    *asked = static_cast<TActionForm *>(d)->Label1->text();
                (choice ? static_cast<TActionForm *>(d)->Choice1 : static_cast<TActionForm *>(d)->Choice0)
                    ->setChecked(true);
                return int(mrOk);
            },
            QStringLiteral("TAction3Form"));
    }
};

// With both prefixes set, a borrower code and then an item code each reach their own look-up, and
// the check-out button is ready once both are on the desk. The last part scans a code that starts
// with neither prefix.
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
    // Queued ahead of the scan, because the box is modal and scan() does not return until somebody
    // has closed it.
    expectInfo(script, QStringLiteral("You entered: X999"));
    scan(QStringLiteral("X999"));
    EXPECT_TRUE(desk->ScanBox()->text().isEmpty());
}

// One click has to leave the LOAN row and the LOANED mark of the unit agreeing with each other.
// The database is read back column by column, so a wrong value points at the column that failed.
TEST_F(DeskTest, CheckOutWritesLoanAndUnitInOneGo)
{
    unit(base + 1);
    // With times in use the loan also gets a due time; the 22:30 expected below is the time of the
    // fixed clock.
    dm->UseTime = true;
    open();
    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    // The text holds an apostrophe, which must survive its way into the SQL, and a line break of
    // two characters, which must be stored as a single blank.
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

// The Active Loans list and the Copies label follow a check-out and a
// check-in without reading them again: they must match what the server lists.
TEST_F(DeskTest, LoanListAndCopiesFollowCheckOutAndCheckIn)
{
    unit(base + 1);
    unit(base + 2);
    unit(base + 3);
    openLoan(base + 3, base, QStringLiteral("2025-03-20"));
    // Together with the loan just inserted this makes the third unit properly lent. Two of three
    // copies are then free, which is the "2/3" the Copies label shows after the scan.
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 3));
    dm->UseTime = true;
    // Flattens a data set into one text per row, with field names included, so that a missing
    // field, another field order or another value all make the lists differ. It walks the set to
    // its end, so the cursor is no longer on the row it was on before.
    auto rows = [](TClientDataSet *ds) {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QStringList cells;
            for (int i = 0; i < ds->FieldCount(); ++i)
                cells << ds->Fields(i)->FieldName() + QLatin1Char('=') + ds->Fields(i)->AsString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    // Runs the loan query afresh into the temporary data set, leaving ClientDataSet4, the list the
    // desk has kept up by itself, untouched for the comparison.
    auto serverRows = [&] {
        dm->ExecQueryTmp2(dm->GetLoanQuery(QString::number(base)));
        return rows(dm->TmpClientDataSet2);
    };
    open();
    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    EXPECT_EQ(desk->CopiesLabel->text(), QStringLiteral("2/3"));
    // Notes with a line break and an extra field are filled in on purpose: the row added to the
    // list must hold the text as the server stored it, not as it was typed.
    desk->LoanNotesEd->setText(QStringLiteral("two\r\nlines"));
    desk->PatronUsr1Ed->setText(QStringLiteral("bay 4"));
    desk->BitBtn1Click();
    EXPECT_EQ(desk->CopiesLabel->text(), QStringLiteral("1/3"));
    EXPECT_EQ(rows(dm->ClientDataSet4), serverRows());
    EXPECT_EQ(dm->ClientDataSet4->RecordCount(), 2);

    // Tab 1 is CHECK IN. The unit scanned there is the one lent before the desk opened, so the
    // list goes from two loans to one and the free copies from 1 back to 2 of 3.
    desk->TopPg->setCurrentIndex(1);
    scan(QStringLiteral("I%1").arg(base + 3));
    desk->BitBtn1Click();
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked In"));
    EXPECT_EQ(desk->CopiesLabel->text(), QStringLiteral("2/3"));
    EXPECT_EQ(rows(dm->ClientDataSet4), serverRows());
    EXPECT_EQ(dm->ClientDataSet4->RecordCount(), 1);
}

// The unit was free when scanned and another desk lent it before the click:
// the check-out is undone whole and the desk says so.
TEST_F(DeskTest, UnitLentMeanwhileUndoesTheCheckOut)
{
    unit(base + 1);
    open();
    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    // Plays the other desk. The scan has already been answered with a free unit, so the window
    // still believes it can lend it and the conflict shows up only when the check-out is written.
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 1));
    DialogScript script;
    script.expect(QStringLiteral("nothing was changed"));
    desk->BitBtn1Click();
    EXPECT_EQ(script.remaining(), 0);
    // A count of 0 shows that no loan stayed behind when the unit could not be marked; a loan
    // without its unit would be a half-done check-out.
    EXPECT_EQ(loanCount(base + 1), QStringLiteral("0"));
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Not processed"));
}

// A suspended borrower is tried twice with the same unit. Keeping the refusal must write no loan,
// while overriding it must write one loan and one line in the log.
TEST_F(DeskTest, RefusalsWriteNothingAndOverridesAreLogged)
{
    unit(base + 1);
    open();
    {
        DialogScript script;
        // The borrower's state is reported at the scan already, before any item is known. The
        // question with the choice to override comes later, at the check-out button.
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
        // Nothing is scanned again for the second try: after a refusal the borrower and the item
        // are still on the desk, and the same button asks the question once more.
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
    // In LIKE two percent signs match the same as one. The blank after the item number matters:
    // without it a search for item 201 would also match a line about item 2011.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE NOTES LIKE '%%Rule: suspended%%Item: %1 %%'")
                  .arg(base + 1)),
        QStringLiteral("1"));
}

// The loan fell due on 6 March and comes back on the 10th, four days late. At 0.5 a day the fine
// is 2, and it is stored as the negative amount -2.0.
TEST_F(DeskTest, OverdueReturnChargesFineAndFreesUnit)
{
    unit(base + 1);
    dm->UseFines = true;
    dm->FineType = 1;
    dm->FineAmount = 0.5;
    // The dates are written month first here, unlike the year-first dates of openLoan(), so the
    // overdue count is also checked on loans stored in that form.
    sql(QStringLiteral(
            "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE) VALUES "
            "(0, %1, %2, %2, 'I%1', '2/20/2025', '3/06/2025')")
            .arg(base + 1)
            .arg(base));
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 1));
    open(opCheckIn);
    // No borrower is scanned. The open loan of the unit supplies the borrower key, and the ASSERT
    // stops the test if it does not, since the fine could not be booked to anyone.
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

// One countable unit is out with two borrowers, 2 pieces and 3 pieces, which makes the 5 lent of
// 10. Returning everything for the first must take 2 off the unit, leaving 3, and must not touch
// the other loan.
TEST_F(DeskTest, ReturnAllLowersOnlyThisBorrowersUnits)
{
    useQuantities();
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
    // The two return buttons share one handler, which is told by its argument which of them was
    // pressed; ReturnFromListMendsTheLoanedMark passes the other one.
    desk->ReturnBtnClick(desk->ReturnAllBtn);
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED_QTY FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("SELECT IN_QTY FROM LOAN WHERE BOR_IDNO=%1").arg(base)),
              QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT IN_QTY FROM LOAN WHERE BOR_IDNO=%1").arg(base + 1)),
              QStringLiteral("0"));
}

namespace {
// Encodes a plain one-colour picture in memory. The format name decides how large the result is:
// PNG shrinks it to very little, while BMP keeps each pixel.
QByteArray picture(int w, int h, const char *format)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}
// The ASSERT leaves only this helper, not the test that called it, and works only because the
// function returns void. An existing file is overwritten, and the data reaches the disk when `f`
// goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Web references come from a peer of the test's own; files only from the
// picture folders, whatever folder the reference names.
TEST_F(DeskTest, ItemPictureReferences)
{
    httplib::Server srv;
    const QByteArray png = picture(30, 20, "PNG");
    // An uncompressed picture just over the cap: it would read if it came whole.
    const QByteArray big = picture(1200, 1200, "BMP");
    // The picture has 1200 x 1200 pixels of three bytes, about 4.3 million bytes. If the limit
    // were raised above that, the "big.bmp" case would no longer test it, so the test stops here.
    ASSERT_GT(big.size(), MaxPictureBytes);
    // The handlers run on the server's thread and read `png` and `big` by reference. Both are
    // declared before the object that stops the server, so they outlive the last request.
    srv.Get("/img.png", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(png.constData(), size_t(png.size())), "image/png");
    });
    srv.Get("/text.png", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("not a picture", "text/plain");
    });
    srv.Get("/big.bmp", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(big.constData(), size_t(big.size())), "image/bmp");
    });
    srv.Get("/missing.png", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
    // Binding comes first because it gives the free port chosen by the system, which the addresses
    // below need. The serving loop blocks, hence the thread of its own.
    const int port = srv.bind_to_any_port("127.0.0.1");
    std::thread t([&] { srv.listen_after_bind(); });
    // Ends the server on each way out of the test, an ASSERT included. The order counts: the
    // serving loop must be stopped before the join can return, and a std::thread destroyed without
    // a join ends the whole program. It is declared last so that it is destroyed first.
    struct Stop {
        httplib::Server &s;
        std::thread &t;
        ~Stop()
        {
            s.stop();
            t.join();
        }
    } stop{srv, t};
    QTemporaryDir outside;
    // This picture does exist and is readable, so the cases that name it by its full path or as a
    // file reference fail because of the folder and not because nothing is there.
    writeBytes(outside.filePath(QStringLiteral("away.png")), png);
    writeBytes(dm->CoverImageFolder + QStringLiteral("cover.png"), png);
    writeBytes(dm->GraphicDir + QStringLiteral("graphic.png"), png);
    const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    const struct {
        QString ref;
        bool loads;
    } cases[] = {
        {web + QStringLiteral("img.png"), true},
        {web + QStringLiteral("text.png"), false},
        {web + QStringLiteral("big.bmp"), false},
        {web + QStringLiteral("missing.png"), false},
        {QStringLiteral("cover.png"), true},
        {QStringLiteral("graphic.png"), true},
        {outside.filePath(QStringLiteral("away.png")), false},
        {QStringLiteral("file://") + outside.filePath(QStringLiteral("away.png")), false},
        {QStringLiteral("../../away.png"), false},
        {outside.filePath(QStringLiteral("cover.png")), true}, // the bare name, from the covers
    };
    for (const auto &c : cases) {
        const QImage img = LoadItemPicture(*dm, c.ref);
        EXPECT_EQ(!img.isNull(), c.loads) << c.ref.toStdString();
        if (c.loads) {
            // The size shows that the picture loaded is the 30 x 20 one that was written or
            // served, not some other image in its place.
            EXPECT_EQ(img.size(), QSize(30, 20)) << c.ref.toStdString();
        }
    }
}

// The maintenance and calibration rules at the scan: each refusal clears the
// item, an override keeps it.
TEST_F(DeskTest, MaintenanceAndCalibrationChecks)
{
    dm->IsMainCaliSystem = true;
    dm->UseMaintenance = true;
    dm->UseCalibration = true;
    // The two dates of 12 March lie inside the loan period, which runs from 10 to 17 March, so the
    // unit would still be out on its scheduled day.
    const struct {
        int op;
        const char *set; // ITEMS columns of the unit
        const char *asked;
    } cases[] = {
        {opMaintIn, "MAINT_CAL = NULL", "was not checked out for Maintenance"},
        {opCaliIn, "MAINT_CAL = NULL", "was not checked out for Calibration"},
        {opCheckOut, "MAINT_CAL = 'M'", "checked out for Maintenance! Please, use Maintenance Check In"},
        {opCheckOut, "MAINT_CAL = 'C'", "checked out for Calibration! Please, use Calibration Check In"},
        {opCheckOut, "MAINT_NEXT = '2025-03-12'", "scheduled for Maintenance on"},
        {opCheckOut, "CAL_NEXT = '2025-03-12'", "scheduled for Calibration on"},
        {opCheckOut, "FAILED = 'Y'", "marked as Failed"},
    };
    int id = base;
    for (const auto &c : cases) {
        // Both answers are tried on a fresh unit each, seven rows twice, so the keys run from base
        // + 1 to base + 14 and no case sees what another one left.
        for (int choice : {0, 1}) {
            SCOPED_TRACE(std::string(c.set) + (choice ? " overridden" : " refused"));
            unit(++id);
            sql(QStringLiteral("UPDATE ITEMS SET %1 WHERE ID=%2").arg(QLatin1String(c.set)).arg(id));
            open(c.op);
            // A check-out has its borrower on the desk before the item is scanned; the two
            // check-in modes are tried with the item alone.
            if (c.op == opCheckOut)
                scan(QStringLiteral("P%1").arg(base));
            DialogScript script;
            QString asked;
            chooseOverride(script, choice, &asked);
            // Overriding the first refusal on a unit that is not out leads to a second question.
            // It must be queued after the first answer, in the order in which the dialogs open.
            if (choice && c.op != opCheckOut) // the unit is not out: "check it out instead?" No
                script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TAction1Form"));
            scan(QStringLiteral("I%1").arg(id));
            EXPECT_TRUE(asked.contains(QLatin1String(c.asked))) << asked.toStdString();
            // The item stays only for an overridden check-out. A refused one is cleared, and so is
            // an overridden maintenance or calibration check-in, because its second question is
            // answered with Cancel. For the row with MAINT_CAL = 'M', answer 0 leaves no key and
            // answer 1 leaves the unit's.
            EXPECT_EQ(desk->I_Id.isEmpty(), !choice || c.op != opCheckOut);
            EXPECT_EQ(script.remaining(), 0);
        }
    }
}

// A loan of the list whose unit lost its loaned mark is mended and returned.
TEST_F(DeskTest, ReturnFromListMendsTheLoanedMark)
{
    unit(base + 1); // marked 'N' although lent
    openLoan(base + 1, base, QStringLiteral("2025-03-20"));
    open(opCheckIn);
    scan(QStringLiteral("P%1").arg(base));
    ASSERT_EQ(dm->ClientDataSet4->RecordCount(), 1);
    // Nothing is queued, so a dialog that opens during the return is an unexpected one and turns
    // up in failures().
    DialogScript script; // no error box
    desk->ReturnBtnClick(desk->ReturnBtn);
    EXPECT_TRUE(script.failures().isEmpty());
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked In"));
    EXPECT_EQ(loanCount(base + 1, QStringLiteral(" AND RETURNDATE IS NULL")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("N"));
}

// The other ways to a borrower or an item: the Lookup searches and their
// picks, and the type-ahead name box.
TEST_F(DeskTest, LookupTabsAndNameBoxes)
{
    // A title and a copy of its own, apart from the common 'Drill'. The number inside the name
    // makes the search match this one title, whatever else the library holds.
    const int item = base + 50;
    sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Zq%1 O''Brien wrench')")
            .arg(item));
    sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (%1, %2, 'I%1', 'N')")
            .arg(item + 1)
            .arg(item));
    dm->ShowIONameLookup = true;
    open();
    ASSERT_FALSE(desk->ComboBox1->isHidden());
    // Item search: o'b in any case; the one copy of the one result is picked.
    desk->ItemFindCB->setEditText(QStringLiteral("zq%1 o'b").arg(item));
    desk->BitBtn2Click();
    ASSERT_EQ(dm->ClientDataSet8->RecordCount(), 1);
    // The result list holds titles, while the desk works with units. The pick therefore ends with
    // the key of the copy, item + 1, and not with that of the title.
    desk->DBGrid5DblClick();
    EXPECT_EQ(desk->I_Id, QString::number(item + 1));
    // Borrower search and pick.
    desk->PatronFindCB->setEditText(QStringLiteral("ann l"));
    desk->BitBtn5Click();
    // More than one borrower may match "ann l", as each DeskTest case adds an Ann Lee. The test
    // asks for at least one and then looks for its own by key.
    ASSERT_GE(dm->ClientDataSet9->RecordCount(), 1);
    ASSERT_TRUE(dm->ClientDataSet9->Locate(QStringLiteral("BOR_IDNO"), base));
    // RecNo counts from 1 and the rows of the model from 0, hence the minus one. Without it the
    // double click would pick the next borrower.
    desk->DBGrid6->setCurrentIndex(desk->DataSource6->index(dm->ClientDataSet9->RecNo() - 1, 0));
    desk->DBGrid6DblClick();
    EXPECT_EQ(desk->B_Idno, QString::number(base));
    // Name box: the typed letters pick the first name that begins so; a letter
    // that matches nothing is taken back; ENTER shows the item's copy.
    desk->BitBtn3Click();
    desk->ComboBox1->setFocus();
    // The letters are typed one by one in lower case, and the box must end up with the full name
    // in its stored spelling. What was typed is kept apart from what is shown, in FCombo1Text.
    QTest::keyClicks(desk->ComboBox1, QStringLiteral("zq%1").arg(item));
    EXPECT_EQ(desk->ComboBox1->currentText(), QStringLiteral("Zq%1 O'Brien wrench").arg(item));
    QTest::keyClick(desk->ComboBox1, Qt::Key_X);
    EXPECT_EQ(desk->FCombo1Text, QStringLiteral("zq%1").arg(item));
    QTest::keyClick(desk->ComboBox1, Qt::Key_Backspace);
    // Backspace shortens the typed part by one character and not the shown name: the shorter
    // beginning still leads to the same title, so the box goes on showing it whole.
    EXPECT_EQ(desk->FCombo1Text, QStringLiteral("zq%1").arg(item).chopped(1));
    EXPECT_EQ(desk->ComboBox1->currentText(), QStringLiteral("Zq%1 O'Brien wrench").arg(item));
    QTest::keyClick(desk->ComboBox1, Qt::Key_Return);
    EXPECT_EQ(desk->I_Id, QString::number(item + 1));
}

// The desk comes up where "io.wnd" says and writes where it was left, on Esc
// and on its Close button alike.
TEST_F(DeskTest, PlacementOnEveryWayOfClosing)
{
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "Close");
        desk = std::make_unique<TCheckIOForm>();
        // The end position differs between the two rounds, 90 against 120 from the left, so the
        // file left by the first way of closing cannot make the second one pass.
        const QRect from(40, 30, 1000, 700), to(esc ? 90 : 120, 60, 1040, 720);
        expectPlacementRoundTrip(desk.get(), dm->LibraryDataFolder() + QStringLiteral("io.wnd"), from, to,
                                 [&](ModalLoop &loop) {
                                     if (esc)
                                         loop.key(Qt::Key_Escape);
                                     else
                                         loop.click(desk->BitBtn6);
                                 });
    }
}

// The desk's files in the library data folder: extra-field choices, the Auto
// Processing state and the window placement.
TEST_F(DeskTest, ExtraFieldChoicesAndSavedDeskState)
{
    unit(base + 1);
    const QString folder = dm->LibraryDataFolder();
    // Two lines in the file become two entries of a drop-down box. For the second field there is
    // no file, and no drop-down is created at all, so its pointer stays null.
    writeBytes(folder + QStringLiteral("extra1.txt"), "bay 1\r\nbay 2\r\n");
    QFile::remove(folder + QStringLiteral("extra2.txt"));
    // Removed up front so that its presence at the end proves that closing this desk wrote it.
    QFile::remove(folder + QStringLiteral("io.wnd"));
    writeBytes(folder + QStringLiteral("options.ini"), "[options]\r\nauto_io=Y\r\n");
    dm->DisplayExtra12Fields = true;
    dm->ShowAutoProcessing = true;
    open();
    ASSERT_NE(desk->PatronUsr1CB, nullptr);
    EXPECT_EQ(desk->PatronUsr2CB, nullptr);
    EXPECT_EQ(desk->PatronUsr1CB->count(), 2);
    EXPECT_TRUE(desk->AutoInOutCB->isChecked());
    // Automatic processing is off on tab 2 and comes back on the return to tab 0: the tab hides
    // the state without losing it. Only the change made by hand further down is what ends up in
    // the options file.
    desk->TopPg->setCurrentIndex(2);
    EXPECT_FALSE(desk->AutoInOutCB->isChecked());
    desk->TopPg->setCurrentIndex(0);
    EXPECT_TRUE(desk->AutoInOutCB->isChecked());
    desk->AutoInOutCB->setChecked(false);

    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    // Index 1 is the second line of the file, "bay 2", and this text, not the index, is what the
    // loan must store.
    desk->PatronUsr1CB->setCurrentIndex(1);
    desk->BitBtn1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT EXTRA1 FROM LOAN WHERE ITEM_ID=%1").arg(base + 1)),
              QStringLiteral("bay 2"));

    desk->show();
    desk->close();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("io.wnd")));
    QFile ini(folder + QStringLiteral("options.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("auto_io=N"));
}

// Needs no library and no window, only the two functions. The date and the time are passed in and
// changed in place: 23:30 plus 90 minutes gives 01:00 one day on, and 10:00 plus 3000 minutes,
// which is 50 hours, gives 12:00 two days on. A time box left blank changes neither.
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
    // Each line break becomes one blank, the two-character one included, which gives "a b c d".
    // That is seven characters, and the limit of 5 cuts it to "a b c".
    EXPECT_EQ(CleanLoanText(QStringLiteral("a\r\nb\rc\nd"), 5), QStringLiteral("a b c"));
}

// Checks which look-up answers a code, for several pairs of prefixes and for the CHECK OUT and
// CHECK IN tabs. Each row starts from a newly opened desk, and both keys are compared, so a code
// that filled the wrong side fails as well.
TEST_F(DeskTest, ScanDispatcher)
{
    // Codes that name a borrower and a unit at once show which look-up wins.
    unit(base + 1);
    unit(base + 2);
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 2));
    openLoan(base + 2, base, QStringLiteral("2025-03-20"));
    // Three borrowers with unusual cards: one whose code has neither prefix, and two whose codes
    // equal the barcodes of the free unit and of the lent one. Only with such doubles can the
    // order of the look-ups be seen from outside.
    borrower(base + 3, QStringLiteral("X%1").arg(base));
    borrower(base + 4, QStringLiteral("I%1").arg(base + 1));
    borrower(base + 5, QStringLiteral("I%1").arg(base + 2));
    dm->Technician_BC = QStringLiteral("T%1").arg(base);
    const QString P = QStringLiteral("P%1").arg(base), I1 = QStringLiteral("I%1").arg(base + 1),
                  I2 = QStringLiteral("I%1").arg(base + 2), X = QStringLiteral("X%1").arg(base);
    // `borrower` and `unit` are the keys expected on the desk after the scan. Where both are
    // given, the unit was scanned and its open loan brought the holder along.
    struct Case {
        const char *bp, *ip;
        int tab;
        QString code;
        int borrower, unit; // expected keys, 0 = none
        bool message;
    } cases[] = {
        {"P", "I", 0, P, base, 0, false},
        {"P", "I", 0, I1, 0, base + 1, false}, // item prefix: straight to the unit
        {"P", "I", 0, X, base + 3, 0, false},  // neither prefix: borrower first
        {"", "I", 0, I1, base + 4, 0, false},  // no borrower prefix: borrower first
        {"P", "I", 0, QStringLiteral("P"), 0, 0, true},
        {"P", "I", 1, I2, base, base + 2, false}, // check-in: the unit, and its holder comes
        {"P", "I", 1, P, base, 0, false},         // check-in: borrower after the unit look-ups
        {"P", "I", 1, QStringLiteral("Z9"), 0, 0, true},
        {"P", "I", 1, dm->Technician_BC, 0, 0, false}, // a technician code that matches nothing: silent
        // Quotes and codes longer than any barcode column match nothing, with the same message.
        {"P", "I", 0, QStringLiteral("P'%1").arg(base), 0, 0, true},
        {"P", "I", 1, QStringLiteral("I'%1").arg(base + 1), 0, 0, true},
        {"P", "I", 0, QStringLiteral("P") + QString(60, QLatin1Char('7')), 0, 0, true},
        {"P", "I", 0, QStringLiteral("I") + QString(60, QLatin1Char('7')), 0, 0, true},
        {"P", "I", 1, QStringLiteral("I") + QString(60, QLatin1Char('7')), 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString() + " tab " + std::to_string(c.tab) + " prefix " + c.bp);
        // The prefixes are set before the desk is opened, and a new desk is opened for each row,
        // so nothing carries over from the row before.
        dm->PatronBarcodePrefix = QLatin1String(c.bp);
        dm->ItemBarcodePrefix = QLatin1String(c.ip);
        open(c.tab);
        DialogScript script;
        if (c.message)
            expectInfo(script, QStringLiteral("You entered: ") + c.code);
        scan(c.code);
        EXPECT_EQ(desk->B_Idno, c.borrower ? QString::number(c.borrower) : QString());
        EXPECT_EQ(desk->I_Id, c.unit ? QString::number(c.unit) : QString());
        // Catches the opposite mistake too: for a row without a message no answer is queued, so a
        // box that appears all the same counts as a failure.
        EXPECT_TRUE(script.failures().isEmpty())
            << script.failures().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(desk->ScanBox()->text().isEmpty());
    }
}

// Each rule is met twice with the same borrower and unit: first the refusal is kept, then it is
// overridden. The borrower scan may bring a warning of its own, and the question with the choice
// comes at the check-out button.
TEST_F(DeskTest, CheckOutRefusalsAndOverrides)
{
    struct Case {
        const char *rule;
        const char *text;
        std::function<void(int bor)> setup;
        bool borrowerWarning; // the borrower scan warns first
    } cases[] = {
        {"max fine", "Max Fine amount",
         [&](int bor) {
             // A debt of 5 against a limit of 1. Fines are stored as negative amounts, as in the
             // overdue test, so -5 is what the borrower owes.
             dm->UseFines = true;
             dm->MaxFine = 1;
             sql(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (0, %1, "
                                "'2025-03-01', -5, 'fine')")
                     .arg(bor));
         },
         true},
        {"max items", "Max # of Items (1)",
         [&](int bor) {
             dm->MaxItems = 1;
             // The loan names a unit key for which no ITEMS row is added; the LOAN row alone is
             // enough to use up the limit of one item.
             openLoan(bor + 50, bor, QStringLiteral("2025-03-20")); // a unit of the borrower's own
         },
         false},
        {"rule limit", "Max # of Items (1)",
         [&](int bor) {
             dm->RuleItemField = QStringLiteral("CATEGORY");
             // The last argument is the limit on items, as the expected text shows: "1" gives "Max
             // # of Items (1)". With "0" in the next case the item cannot be lent at all and the
             // question has another wording.
             dm->LoanRulesList->AddRule(QString(), QString(), QStringLiteral("7"), QStringLiteral("1"));
             openLoan(bor + 50, bor, QStringLiteral("2025-03-20"));
         },
         false},
        {"rule limit 0", "can only be used at this location",
         [&](int) {
             dm->LoanRulesList->AddRule(QString(), QString(), QStringLiteral("7"), QStringLiteral("0"));
         },
         false},
        {"expiry", "Expiry Date is coming up sooner",
         [&](int bor) {
             // The card runs out on 12 March, before the loan's due date of 17 March, though it is
             // still valid on the day of the check-out.
             sql(QStringLiteral("UPDATE BORROWERS SET EXPIRY='2025-03-12' WHERE BOR_IDNO=%1").arg(bor));
         },
         false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        // The two keys are initialised from left to right, so `bor` still sees the old n and only
        // then is it raised. With base 200 the first case uses borrower 210 and unit 230, the
        // second 211 and 231.
        const int bor = base + 10 + n, id = base + 30 + n++;
        borrower(bor, QStringLiteral("P%1").arg(bor));
        unit(id);
        // The switches live in the shared `dm` and would carry over from one case to the next.
        // They are put back to neutral before setup() turns on the single rule under test, and the
        // desk opens only after that.
        dm->UseFines = false;
        dm->MaxFine = 0;
        dm->MaxItems = 0;
        dm->RuleItemField.clear();
        dm->LoanRulesList->DeleteAll();
        c.setup(bor);
        open();
        for (int choice : {0, 1}) {
            DialogScript script;
            if (c.borrowerWarning)
                script.expect(QStringLiteral("WARNINGS"));
            // Borrower and item are scanned again in both rounds, so a borrower with a fine brings
            // the warning twice, and each round's script expects it.
            scan(QStringLiteral("P%1").arg(bor));
            scan(QStringLiteral("I%1").arg(id));
            QString asked;
            chooseOverride(script, choice, &asked);
            desk->BitBtn1Click();
            EXPECT_TRUE(script.failures().isEmpty())
                << script.failures().join(QStringLiteral(" | ")).toStdString();
            EXPECT_TRUE(asked.contains(QLatin1String(c.text))) << asked.toStdString();
            // The number of the choice is also the number of loans: 0 after the kept refusal, 1
            // after the override.
            EXPECT_EQ(loanCount(id), QString::number(choice)) << "choice " << choice;
            EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(id)),
                      choice ? QStringLiteral("Y") : QStringLiteral("N"));
        }
        // One line after two rounds means that only the override is logged. The semicolon after
        // the rule name keeps "rule limit" from matching a line about "rule limit 0".
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE NOTES LIKE '%%Rule: %1;%%Item: %2 %%'")
                            .arg(QLatin1String(c.rule))
                            .arg(id)),
                  QStringLiteral("1"));
    }
    dm->LoanRulesList->DeleteAll();
}

// With a fixed due date the loan ends on that day whatever the day of the check-out. The second
// half moves the fixed date into the past while the desk is open.
TEST_F(DeskTest, ConstantDueDate)
{
    unit(base + 1);
    unit(base + 2);
    // A period of 0 switches the counting of days off, and the fixed date takes its place.
    dm->DefaultDueDatePeriod = 0;
    dm->DefaultDueDate = QDate(2025, 4, 1);
    open();
    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    desk->BitBtn1Click();
    EXPECT_EQ(loanCount(base + 1, QStringLiteral(" AND DUEDATE='2025-04-01'")), QStringLiteral("1"));
    // A constant date already gone by is refused with a message and lends nothing.
    dm->DefaultDueDate = QDate(2025, 3, 1);
    // Only the item is scanned: the borrower is still on the desk from the first check-out. The
    // scan itself goes through, and the date is objected to at the button.
    scan(QStringLiteral("I%1").arg(base + 2));
    DialogScript script;
    script.expect(QStringLiteral("The constant Due Date"));
    desk->BitBtn1Click();
    EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(loanCount(base + 2), QStringLiteral("0"));
}

// Both kinds of unit carry quantities, but a check-out does different things to them. A countable
// one raises LOANED_QTY and waits for its return, while a consumable lowers TOTAL_QTY and nothing
// is expected back.
TEST_F(DeskTest, CountableAndConsumableCheckOut)
{
    dm->UseConsumable = true;
    useQuantities();
    unit(base + 1, QStringLiteral("INVENTORY"), 5, 1);
    unit(base + 2, QStringLiteral("CONSUMABLE"), 5, 0);
    open();
    scan(QStringLiteral("P%1").arg(base));
    scan(QStringLiteral("I%1").arg(base + 1));
    // Five pieces less the one already lent leave 4, and the spin box must not allow more. Lending
    // 3 of them makes LOANED_QTY 4 and leaves one free, the "1/5" on the label.
    EXPECT_EQ(desk->QtyOutUpDown->maximum(), 4);
    desk->QtyOutUpDown->setValue(3);
    desk->BitBtn1Click();
    auto unitCol = [&](const char *col, int id) {
        return value(QStringLiteral("SELECT %1 FROM ITEMS WHERE ID=%2").arg(QLatin1String(col)).arg(id));
    };
    EXPECT_EQ(unitCol("LOANED_QTY", base + 1), QStringLiteral("4"));
    EXPECT_EQ(unitCol("LOANED", base + 1), QStringLiteral("N")); // one unit left
    EXPECT_EQ(loanCount(base + 1, QStringLiteral(" AND OUT_QTY=3 AND IN_QTY=0 AND RETURNDATE IS NULL")),
              QStringLiteral("1"));
    EXPECT_EQ(desk->CopiesLabel->text(), QStringLiteral("1/5"));

    // A consumable leaves the stock and its loan is born returned.
    scan(QStringLiteral("I%1").arg(base + 2));
    desk->QtyOutUpDown->setValue(2);
    desk->BitBtn1Click();
    EXPECT_EQ(unitCol("TOTAL_QTY", base + 2), QStringLiteral("3"));
    EXPECT_EQ(unitCol("LOANED_QTY", base + 2), QStringLiteral("0"));
    EXPECT_EQ(loanCount(base + 2), QStringLiteral("1"));
    // The return date is the day before the fixed clock's 10 March. As it is filled in from the
    // start, the loan never counts as open and needs no check-in.
    EXPECT_EQ(loanCount(base + 2, QStringLiteral(" AND RETURNDATE='2025-03-09' AND OUT_QTY=2")),
              QStringLiteral("1"));
}

// With quantities, a unit nobody holds cannot be checked in: the question
// names the borrower on show, if any; ENTER keeps nothing on the desk,
// "Switch to CHECKOUT" lends it from the CHECK OUT tab.
TEST_F(DeskTest, QuantityCheckInOfAUnitNobodyHoldsOffersTheCheckOut)
{
    useQuantities();
    unit(base + 1, QStringLiteral("INVENTORY"), 5);
    const QString code = QStringLiteral("I%1").arg(base + 1);
    openOnScreen(opCheckIn);
    // Scans the unit once, answers the question that follows and hands back its text. The script
    // lives only for this call, so what it expects cannot leak into the next scan.
    auto answer = [&](bool toCheckOut) {
        DialogScript script;
        QString asked;
        script.form(
            [&asked, toCheckOut](QDialog *d) {
                auto *f = static_cast<TActionForm *>(d);
                asked = f->Label1->text();
                // The click goes near the left edge at mid height, where the round button sits,
                // since a click in the middle of a wide control could miss both the circle and its
                // caption.
                if (toCheckOut)
                    QTest::mouseClick(f->Choice1, Qt::LeftButton, {}, QPoint(8, f->Choice1->height() / 2));
                QTest::keyClick(d, Qt::Key_Return);
                return DialogScript::FormResult;
            },
            QStringLiteral("TAction1Form"));
        type(code);
        EXPECT_EQ(script.remaining(), 0);
        return asked;
    };
    EXPECT_EQ(answer(false), QStringLiteral("This item was not checked out!"));
    EXPECT_TRUE(desk->ItemBCLabel->text().isEmpty());
    EXPECT_EQ(desk->TopPg->currentIndex(), 1);

    // With a borrower on the desk the same scan asks about that borrower. It is this one who gets
    // the loan when the second answer moves the desk over to CHECK OUT.
    type(QStringLiteral("P%1").arg(base));
    EXPECT_EQ(answer(true), QStringLiteral("This item was not checked out by selected Borrower!"));
    EXPECT_EQ(desk->TopPg->currentIndex(), 0);
    EXPECT_EQ(desk->ItemBCLabel->text(), code);
    EXPECT_EQ(desk->MaxQtyLabel->text(), QStringLiteral("of 5"));
    EXPECT_EQ(desk->BitBtn1->text(), QStringLiteral("Check Out"));
    QTest::keyClick(desk->QtyOutUpDown, Qt::Key_Up); // 1 -> 2
    click(desk->BitBtn1);
    EXPECT_EQ(loanCount(base + 1,
                        QStringLiteral(" AND BOR_IDNO=%1 AND OUT_QTY=2 AND RETURNDATE IS NULL").arg(base)),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED_QTY FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("2"));
}

// One borrower has two loans of the same countable unit, 2 pieces that are late and 3 that are
// not. Returned pieces go to the late loan first, and what is left over goes to the other.
TEST_F(DeskTest, PartialReturnsChargeTheOverdueFineAndSpreadTheSurplus)
{
    useQuantities();
    dm->UseFines = true;
    dm->FineType = 1;
    dm->FineAmount = 0.5;
    unit(base + 1, QStringLiteral("INVENTORY"), 10, 5);
    openLoan(base + 1, base, QStringLiteral("2025-03-06"), 2, QStringLiteral("INVENTORY")); // 4 days late
    openLoan(base + 1, base, QStringLiteral("2025-03-20"), 3, QStringLiteral("INVENTORY"));
    open(opCheckIn);
    // The quantity also tells the two calls apart: the first returns 1 piece and meets only the
    // overdue warning, the second returns 3 and finds the fine from the first one unpaid.
    auto giveBack = [&](int qty) {
        DialogScript script;
        // The late loan stays overdue; the fine of the first return is unpaid after it.
        script.expect(
            qty > 1 ? QStringLiteral("WARNINGS: 2\r\r1. Items overdue: 1.        \r2. This borrower has "
                                     "some unpaid fines")
                    : QStringLiteral("WARNINGS: 1\r\r1. Items overdue: 1.        \r\r"));
        scan(QStringLiteral("P%1").arg(base));
        scan(QStringLiteral("I%1").arg(base + 1));
        desk->QtyOutUpDown->setValue(qty);
        desk->BitBtn1Click();
    };
    giveBack(1);
    const QString first = QStringLiteral(" AND DUEDATE='2025-03-06'"),
                  second = QStringLiteral(" AND DUEDATE='2025-03-20'");
    // The late loan now has 1 of its 2 pieces back and must stay open, and the unit goes from 5
    // lent to 4.
    EXPECT_EQ(loanCount(base + 1, first + QStringLiteral(" AND IN_QTY=1 AND RETURNDATE IS NULL")),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED_QTY FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("4"));
    // Three more: one closes the late loan, two go to the other one.
    giveBack(3);
    EXPECT_EQ(loanCount(base + 1, first + QStringLiteral(" AND IN_QTY=2 AND RETURNDATE IS NOT NULL")),
              QStringLiteral("1"));
    // Two of the three pieces of the second loan are back, so it stays open. The unit is left with
    // 4 - 3 = 1 piece lent, which matches the one piece still out on this loan.
    EXPECT_EQ(loanCount(base + 1, second + QStringLiteral(" AND IN_QTY=2 AND RETURNDATE IS NULL")),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED_QTY FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("1"));
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked In (3)"));
    // The late loan is fined on each of its returns, the other one never.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM FINES WHERE BOR_IDNO=%1 AND AMOUNT=-2").arg(base)),
              QStringLiteral("2"));
}

// A unit just lent leaves the desk when the next borrower is scanned. Scanned
// again for that borrower, it is lent only through the return of its loan
// ("Check In and Out this item"); ENTER, as a scanner ends each code, keeps
// it with its holder.
TEST_F(DeskTest, LentUnitIsLentAgainOnlyThroughItsReturn)
{
    unit(base + 1);
    borrower(base + 2, QStringLiteral("P%1").arg(base + 2));
    // This string hides the fixture's open() inside the test; openOnScreen() still calls the
    // fixture's own.
    const QString open = QStringLiteral(" AND RETURNDATE IS NULL");
    openOnScreen();
    type(QStringLiteral("P%1").arg(base));
    type(QStringLiteral("I%1").arg(base + 1));
    click(desk->BitBtn1);
    ASSERT_EQ(loanCount(base + 1, open), QStringLiteral("1"));

    type(QStringLiteral("P%1").arg(base + 2));
    EXPECT_TRUE(desk->ItemLabel->text().isEmpty());
    EXPECT_TRUE(desk->ItemBCLabel->text().isEmpty());
    EXPECT_FALSE(desk->BitBtn1->isEnabled());
    QTest::keyClick(desk->ScanBox(), Qt::Key_Return); // a stray ENTER processes nothing
    {
        DialogScript script;
        // ENTER takes the answer already set in the question. The count of all loans, not only the
        // open ones, then shows that nothing was returned or lent behind the scenes.
        pressEnter(script, QStringLiteral("TAction2Form"));
        type(QStringLiteral("I%1").arg(base + 1));
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_FALSE(desk->BitBtn1->isEnabled());
    EXPECT_EQ(loanCount(base + 1), QStringLiteral("1"));
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                // The other choice has to be clicked on purpose. It only prepares the step; the
                // loan changes hands at the check-out button below.
                QRadioButton *both = static_cast<TActionForm *>(d)->Choice1;
                QTest::mouseClick(both, Qt::LeftButton, {}, QPoint(8, both->height() / 2)); // its circle
                QTest::keyClick(d, Qt::Key_Return);
                return DialogScript::FormResult;
            },
            QStringLiteral("TAction2Form"));
        type(QStringLiteral("I%1").arg(base + 1));
    }
    click(desk->BitBtn1);
    // Two rows in all, one of them open: the first loan was closed rather than rewritten, so the
    // history still shows both borrowers.
    EXPECT_EQ(loanCount(base + 1), QStringLiteral("2"));
    EXPECT_EQ(loanCount(base + 1, open), QStringLiteral("1"));
    EXPECT_EQ(loanCount(base + 1, open + QStringLiteral(" AND BOR_IDNO=%1").arg(base + 2)),
              QStringLiteral("1"));
}

// A borrower scan: overdue loans are a warning; on CHECK IN and RENEW a unit
// on show stays only with a borrower who holds it; scanning the borrower on
// show again leaves the lists as they are, until Clear.
TEST_F(DeskTest, BorrowerScanWarnsKeepsOnlyAHeldUnitAndReadsListsOnce)
{
    // Unit 1 is out and late with the first borrower. Unit 2 is free now and is lent behind the
    // desk's back further down.
    unit(base + 1);
    unit(base + 2);
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 1));
    openLoan(base + 1, base, QStringLiteral("2025-03-01")); // 9 days late
    const int other = base + 3;
    borrower(other, QStringLiteral("P%1").arg(other));
    const QString ann = QStringLiteral("P%1").arg(base), unit1 = QStringLiteral("I%1").arg(base + 1);
    openOnScreen(opCheckIn);
    const QString overdue = QStringLiteral("WARNINGS: 1\r\r1. Items overdue: 1.        \r\r");
    for (const char *tab : {"CHECK IN", "RENEW"}) {
        SCOPED_TRACE(tab);
        clickTab(desk->TopPg, QLatin1String(tab));
        {
            DialogScript script;
            script.expect(overdue);
            type(ann);
        }
        // Typed with no script around it: the scan of a unit held by the borrower on show is
        // expected to go through without a dialog.
        type(unit1);
        ASSERT_EQ(desk->ItemBCLabel->text(), unit1);
        {
            DialogScript script;
            script.expect(overdue);
            type(ann); // the holder again: the unit stays
        }
        EXPECT_EQ(desk->ItemBCLabel->text(), unit1);
        EXPECT_TRUE(desk->BitBtn1->isEnabled());
        // This borrower exists but holds nothing. Leaving the unit on the desk would offer a
        // return or renewal for somebody who never had it.
        type(QStringLiteral("P%1").arg(other)); // holds nothing: no warning, the unit goes
        EXPECT_EQ(desk->PatronBCLabel->text(), QStringLiteral("P%1").arg(other));
        EXPECT_TRUE(desk->ItemBCLabel->text().isEmpty());
        EXPECT_FALSE(desk->BitBtn1->isEnabled());
    }
    // A loan written elsewhere shows only when the lists are read again.
    const QString loans = QStringLiteral("Active Loans(%1)");
    {
        DialogScript script;
        script.expect(overdue);
        type(ann);
    }
    EXPECT_EQ(desk->PageControl3->tabText(0), loans.arg(1));
    // Written straight to the table, so the desk cannot know of it. The tab still says 1 after the
    // next scan of the same borrower and says 2 only after Clear. The new loan is not late, so the
    // warning text stays the same throughout.
    openLoan(base + 2, base, QStringLiteral("2025-03-20"));
    {
        DialogScript script;
        script.expect(overdue);
        type(ann);
    }
    EXPECT_EQ(desk->PageControl3->tabText(0), loans.arg(1));
    click(desk->BitBtn3);
    {
        DialogScript script;
        script.expect(overdue);
        type(ann);
    }
    EXPECT_EQ(desk->PageControl3->tabText(0), loans.arg(2));
}

// A scanned borrower shows phone, type and the extra borrower column under
// its caption; Clear empties them. Without an extra column its row is hidden.
TEST_F(DeskTest, BorrowerPhoneTypeAndExtraColumnShown)
{
    sql(QStringLiteral("UPDATE BORROWERS SET PHONE1='555-0101', TYPE='Staff', CITY='Leeds' WHERE BOR_IDNO=%1")
            .arg(base));
    // Remembers the value found and puts it back even when the test ends early. The setting
    // belongs to `dm` and not to the desk, so closing the window would not restore it.
    const auto keep = qScopeGuard([this, was = dm->ExtraPatronField] { dm->ExtraPatronField = was; });
    for (const QString &extra : {QStringLiteral("CITY"), QStringLiteral("NONE")}) {
        SCOPED_TRACE(extra.toStdString());
        dm->ExtraPatronField = extra;
        // A new desk is opened for each value, after the setting has changed.
        openOnScreen();
        type(QStringLiteral("P%1").arg(base));
        EXPECT_EQ(desk->PatronPhLabel->text(), QStringLiteral("555-0101"));
        EXPECT_EQ(desk->PatronTypeLabel->text(), QStringLiteral("Staff"));
        EXPECT_EQ(desk->ExtraPFld1Label->isVisible(), extra == QLatin1String("CITY"));
        if (desk->ExtraPFld1Label->isVisible()) {
            EXPECT_EQ(desk->ExtraPFld1Label->text(), QStringLiteral("Leeds"));
            // The caption has no member of its own, so it is reached through the form layout that
            // holds the borrower's labels, by asking for the label that belongs to the field.
            auto *form = desk->PatronLabel->parentWidget()->findChild<QFormLayout *>();
            EXPECT_EQ(static_cast<QLabel *>(form->labelForField(desk->ExtraPFld1Label))->text(),
                      QStringLiteral("CITY:"));
        }
        click(desk->BitBtn3);
        // The extra label is checked in both passes, also when its row is hidden, so no old text
        // can wait there for a later borrower.
        for (QLabel *l : {desk->PatronPhLabel, desk->PatronTypeLabel, desk->ExtraPFld1Label})
            EXPECT_TRUE(l->text().isEmpty());
    }
}

// Clear leaves no count of the item before: reservations and the wait are empty.
TEST_F(DeskTest, ClearEmptiesTheReservationCountAndWait)
{
    unit(base + 1);
    openOnScreen();
    type(QStringLiteral("I%1").arg(base + 1));
    // An item without reservations shows "0", which is an answer about that item. After Clear
    // there is no item, so the boxes must be empty rather than show a zero.
    EXPECT_EQ(desk->ReservationsLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(desk->ResWaitEd->text(), QStringLiteral("0"));
    click(desk->BitBtn3);
    EXPECT_TRUE(desk->ItemBCLabel->text().isEmpty());
    EXPECT_TRUE(desk->ReservationsLabel->text().isEmpty());
    EXPECT_TRUE(desk->ResWaitEd->text().isEmpty());
}

// Each tab's boxes fit a 1280 x 800 screen below a title bar, so no caption
// is cut: at that size every label and button on show is as wide as its text.
TEST_F(DeskTest, EveryTabFitsTheScreenWithWholeCaptions)
{
    useQuantities();
    openOnScreen();
    // Thirty pixels are taken off the height for the title bar, which the window's own size does
    // not include.
    const QSize screen(1280, 800 - 30);
    for (const char *tab : {"CHECK OUT", "CHECK IN", "RENEW", "RESERVE"}) {
        SCOPED_TRACE(tab);
        clickTab(desk->TopPg, QLatin1String(tab));
        const QSize need = desk->minimumSizeHint();
        EXPECT_LE(need.width(), screen.width());
        EXPECT_LE(need.height(), screen.height());
        // The window is shrunk to the least size its layouts ask for. If a caption still fits
        // there, it fits in a larger window as well.
        desk->resize(need);
        // A layout that settles can ask its parent to lay out again, so one pass is not enough.
        // Delivering the posted requests a few times brings the sizes to rest before they are
        // measured.
        for (int i = 0; i < 5; ++i) // the nested layouts settle
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget *w : desk->findChildren<QWidget *>()) {
            QString text;
            if (auto *l = qobject_cast<QLabel *>(w))
                text = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                text = b->text();
            // Only controls on the tab in front are measured, since those on the other tabs count
            // as hidden. Empty labels are passed over because they have no text to cut.
            if (!text.isEmpty() && w->isVisibleTo(desk.get()))
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << text.toStdString();
        }
    }
}

// A unit marked LOANED without an open loan (a mark left behind): the
// question before lending it answers No to ENTER and to the letters of a
// code; only a click on Yes lends it.
TEST_F(DeskTest, MarkedLoanedUnitIsLentOnlyOnAnExplicitYes)
{
    unit(base + 1);
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 1));
    openOnScreen();
    type(QStringLiteral("P%1").arg(base));
    type(QStringLiteral("I%1").arg(base + 1));
    {
        DialogScript script;
        QString asked;
        script.form(
            [&asked](QDialog *d) {
                asked = static_cast<QMessageBox *>(d)->text();
                QTest::keyClicks(d, QStringLiteral("YyNn"));
                // One of the letters may have closed the box already; ENTER is sent only if it is
                // still open. Either way no loan may exist afterwards.
                if (d->isVisible())
                    QTest::keyClick(d, Qt::Key_Return);
                return DialogScript::FormResult;
            },
            QStringLiteral("QMessageBox"));
        click(desk->BitBtn1);
        EXPECT_EQ(asked, QStringLiteral("WARNING! This item is marked as LOANED. Do you want to continue?"));
    }
    EXPECT_EQ(loanCount(base + 1), QStringLiteral("0"));
    // The unit is scanned again before the second try, which this time answers with the button
    // itself.
    type(QStringLiteral("I%1").arg(base + 1));
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                click(static_cast<QMessageBox *>(d)->button(QMessageBox::Yes));
                return DialogScript::FormResult;
            },
            QStringLiteral("QMessageBox"));
        click(desk->BitBtn1);
    }
    EXPECT_EQ(loanCount(base + 1, QStringLiteral(" AND RETURNDATE IS NULL AND BOR_IDNO=%1").arg(base)),
              QStringLiteral("1"));
}

// The library itself keeps a unit that cannot be out twice (no quantities,
// or a UNIQUE unit) to one open loan, whatever a client sends; countable
// units with quantities go to several borrowers at once.
TEST_F(DeskTest, LibraryRefusesASecondOpenLoanOfAUnitThatCannotBeOutTwice)
{
    // The ways a second open loan could come about: written directly, made by opening a closed
    // loan again, or sent as the desk's own check-out, with and without the LOANED mark in place.
    enum How { RawInsert, Reopen, Batch, BatchMarkKept };
    const struct {
        const char *what;
        bool quantities;
        const char *type;
        How how;
        bool refused;
    } cases[] = {
        // Quantities off first: the cases with quantities switch them on for good.
        {"raw insert, no quantities", false, "INVENTORY", RawInsert, true},
        {"a returned loan opened again", false, "UNIQUE", Reopen, true},
        {"the desk's batch, unit not marked", false, "UNIQUE", Batch, true},
        {"the desk's batch, question skipped", false, "UNIQUE", BatchMarkKept, true},
        {"raw insert, unique unit", true, "UNIQUE", RawInsert, true},
        {"raw insert, countable unit", true, "INVENTORY", RawInsert, false},
    };
    const int other = base + 2;
    borrower(other, QStringLiteral("P%1").arg(other));
    int id = base + 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.quantities)
            useQuantities();
        // The total is 5 in every case, also for the UNIQUE units, so it is the type and the use
        // of quantities that decide, not the number of pieces.
        unit(++id, QLatin1String(c.type), 5);
        openLoan(id, base, QStringLiteral("2025-03-20"));
        QString refusal;
        // A refusal arrives as an exception. Its text is kept, and an empty text means that the
        // library accepted the loan.
        try {
            if (c.how == RawInsert) {
                openLoan(id, other, QStringLiteral("2025-03-21"));
            } else if (c.how == Reopen) {
                // The second loan goes in as a returned one, which does not clash with the open
                // loan. Only clearing its return date would make two open at once.
                sql(QStringLiteral("INSERT INTO LOAN (ID, ITEM_ID, BOR_IDNO, RETURNDATE) VALUES (0, %1, %2, "
                                   "'2025-03-01')")
                        .arg(id)
                        .arg(other));
                sql(QStringLiteral("UPDATE LOAN SET RETURNDATE = NULL WHERE ITEM_ID=%1 AND BOR_IDNO=%2")
                        .arg(id)
                        .arg(other));
            } else {
                if (c.how == BatchMarkKept)
                    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(id));
                TCheckOutRequest r;
                r.ItemId = QString::number(id);
                r.ItemIdno = QString::number(base);
                r.BorIdno = QString::number(other);
                r.LoanDate = Clock::today();
                r.DueDate = Clock::today().addDays(7);
                // With the mark set and this flag on, the request looks like one whose question
                // about the mark has been answered, so the open loan itself has to bring the
                // refusal.
                r.LoanedMarkKept = c.how == BatchMarkKept;
                // Called directly with a list of one request, without a window, so no question of
                // the desk can step in before the library's rule.
                CheckOut(*dm, {r});
            }
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.how == Batch || c.how == BatchMarkKept)
            EXPECT_EQ(refusal, QStringLiteral("ERROR! This item is on loan already; nothing was changed."));
        // The loan inserted first must survive in every case. One open loan means that the second
        // was kept out, two that the countable unit went to both borrowers.
        EXPECT_EQ(loanCount(id, QStringLiteral(" AND RETURNDATE IS NULL")),
                  c.refused ? QStringLiteral("1") : QStringLiteral("2"));
    }
}

// A kit is scanned by its own barcode and goes out as a whole: each member gets a loan with the
// kit's key, and members and kit are marked. The return undoes all of it.
TEST_F(DeskTest, KitLentAndReturned)
{
    sql(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (%1, 'Case', 'K%1')")
            .arg(base));
    for (int id : {base + 1, base + 2}) {
        unit(id);
        sql(QStringLiteral("UPDATE ITEMS SET KIT_ID=%1 WHERE ID=%2").arg(base).arg(id));
    }
    // The kit dialog is confirmed at each scan of the kit.
    auto confirmKit = [](DialogScript &script) {
        script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TKitForm"));
    };
    open();
    scan(QStringLiteral("P%1").arg(base));
    {
        DialogScript script;
        confirmKit(script);
        scan(QStringLiteral("K%1").arg(base));
    }
    ASSERT_TRUE(desk->I_IsBasket);
    desk->BitBtn1Click();
    const QString kit = QStringLiteral("SELECT LOANED FROM KITS WHERE KIT_ID=%1").arg(base);
    EXPECT_EQ(value(kit), QStringLiteral("Y"));
    for (int id : {base + 1, base + 2}) {
        EXPECT_EQ(loanCount(id, QStringLiteral(" AND KIT_ID=%1 AND RETURNDATE IS NULL").arg(base)),
                  QStringLiteral("1"));
        // Mark and kit key are joined into one value to be read in one go. In SQL a NULL on either
        // side makes the joined value NULL, so a missing kit key would fail too.
        EXPECT_EQ(value(QStringLiteral("SELECT LOANED || '/' || KIT_ID_LOAN FROM ITEMS WHERE ID=%1").arg(id)),
                  QStringLiteral("Y/%1").arg(base));
    }
    // A member scanned on its own asks the kit question; ENTER answers No and
    // leaves it alone.
    open(opCheckIn);
    scan(QStringLiteral("P%1").arg(base));
    {
        DialogScript script;
        QString asked;
        // Waits for the message box with ENTER as the answer and keeps its text. The member on its
        // own must not stay on the desk, since the kit comes back as one below.
        pressEnter(script, QStringLiteral("QMessageBox"), &asked);
        scan(QStringLiteral("I%1").arg(base + 1));
        EXPECT_TRUE(asked.startsWith(QStringLiteral("This item belongs to a kit (KIT_ID: %1)").arg(base)));
        EXPECT_TRUE(desk->I_Id.isEmpty());
    }
    {
        DialogScript script;
        confirmKit(script);
        scan(QStringLiteral("K%1").arg(base));
    }
    desk->BitBtn1Click();
    // After the return the kit's mark is NULL and not 'N', while its members go back to 'N'.
    // Queries on the two tables have to allow for that.
    EXPECT_EQ(value(kit), QStringLiteral("<null>"));
    for (int id : {base + 1, base + 2}) {
        EXPECT_EQ(loanCount(id, QStringLiteral(" AND RETURNDATE IS NOT NULL")), QStringLiteral("1"));
        EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(id)), QStringLiteral("N"));
    }
}

// A server of the test's own, killed while the desk lends one unit after
// another; a second server on the same data folder then shows what stayed.
// Options: the scanning mode and the notes box change for this opening of
// the desk only; Cancel changes nothing.
TEST_F(DeskTest, OptionsChangeScanModeAndNotesBoxForThisOpening)
{
    // The library's own options start with both features off. openOnScreen() is not used here
    // because it would set the ENTER mode itself.
    dm->ScanMode = 0;
    dm->ShowNotesField = false;
    open();
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk.get(), 60000));
    EXPECT_FALSE(desk->LoanNotesEd->isVisible());
    auto options = [this](bool ok) {
        DialogScript script;
        script.form(
            [ok](QDialog *d) {
                auto *f = static_cast<TOptIOForm *>(d);
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Check In/Out Options (temporary settings)"));
                // Both controls are clicked in both rounds, whichever button follows. The Cancel
                // round therefore shows that changed controls are thrown away, not merely that
                // nothing was touched.
                for (QAbstractButton *b : {static_cast<QAbstractButton *>(f->ScanModeRG1),
                                           static_cast<QAbstractButton *>(f->ShowNotesFieldCB)})
                    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); // on the box
                auto *box = f->findChild<QDialogButtonBox *>();
                click(box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel));
                return DialogScript::FormResult;
            },
            QStringLiteral("TOptIOForm"));
        click(desk->BitBtn4);
    };
    options(false);
    EXPECT_EQ(desk->ScanMode, 0);
    EXPECT_FALSE(desk->LoanNotesEd->isVisible());
    options(true);
    EXPECT_EQ(desk->ScanMode, 1);
    EXPECT_TRUE(desk->LoanNotesEd->isVisible());
    // The proof that the new mode is in force: in ENTER mode the borrower is there as soon as the
    // key has been handled, with no timer to wait for.
    type(QStringLiteral("P%1").arg(base)); // ENTER takes the scan at once
    EXPECT_EQ(desk->B_Idno, QString::number(base));
    // Nothing was stored: the next desk starts from the library's options.
    EXPECT_EQ(dm->ScanMode, 0);
    open();
    EXPECT_EQ(desk->ScanMode, 0);
    EXPECT_FALSE(desk->ShowNotesField);
}

// A code that matches nothing: the information box, whose Help opens the
// help page and leaves the box open until OK.
TEST_F(DeskTest, UnknownCodeShowsTheInformationBoxWithHelp)
{
    QStringList opened;
    // Takes the place of the real opener, so no browser starts, and notes each address. It writes
    // to a local list, and the guard below takes it out again before that list is gone.
    dm->OpenUrl = [&opened](const QString &u) {
        opened << u;
        return true;
    };
    const auto restore = qScopeGuard([this] { dm->OpenUrl = nullptr; });
    openOnScreen();
    DialogScript script;
    int result = -1;
    script.form(
        [&](QDialog *d) {
            auto *f = static_cast<TMsgForm *>(d);
            EXPECT_TRUE(f->MsgLabel->text().startsWith(QStringLiteral("You entered: X999\r")));
            auto *box = f->findChild<QDialogButtonBox *>();
            click(box->button(QDialogButtonBox::Help));
            EXPECT_EQ(opened.size(), 1);
            // A result still at 0 after the click on Help shows that this button did not end the
            // dialog. The page must have been opened once by then, and still only once after OK.
            EXPECT_EQ(f->result(), 0); // still open
            click(box->button(QDialogButtonBox::Ok));
            result = f->result();
            return DialogScript::FormResult;
        },
        QStringLiteral("TMsgForm"));
    type(QStringLiteral("X999"));
    EXPECT_EQ(result, int(QDialog::Accepted));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".htm")));
}

// The sounds are the program folder's files; a machine without sound output
// neither waits nor fails, and a missing file only beeps.
TEST_F(DeskTest, DeskSoundsPlayFromTheProgramFolderWithoutWaiting)
{
    QTemporaryDir dir;
    const QString was = AppFolder;
    const auto restore = qScopeGuard([was] { AppFolder = was; });
    // The program folder is a global that other tests use as well, so it points to an empty folder
    // only until the guard puts it back. The closing slash is needed because file names are simply
    // appended to it.
    AppFolder = dir.path() + QLatin1Char('/');
    // With no file there is no player. The same name must give one further down, once the file
    // exists, so the failed look-up may not be remembered.
    EXPECT_EQ(DeskSound(QStringLiteral("ok.wav")), nullptr);
    PlayDeskSound(QStringLiteral("ok.wav")); // the beep
    // A tenth of a second of silence, 8 kHz mono 8 bit.
    QByteArray wav("RIFF");
    const quint32 samples = 800;
    // Appends the number as it lies in memory, low byte first on the usual processors, which is
    // the order a WAV file uses.
    auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    // This field counts what follows it: a header of 44 bytes less the first 8, plus 800 bytes of
    // samples, which gives 836.
    u32(36 + samples);
    wav += "WAVEfmt ";
    // In order: length of the format block, plain PCM, one channel, 8000 samples a second, 8000
    // bytes a second, one byte per sample frame, 8 bits per sample. The three rates must agree, or
    // a player may reject the file.
    u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
    wav += "data";
    u32(samples);
    // Samples of 8 bits are unsigned in a WAV file, so silence is the middle value 0x80 and not
    // zero.
    wav += QByteArray(int(samples), char(0x80));
    for (const char *name : {"ok.wav", "error.wav", "process.wav"})
        writeBytes(AppFolder + QLatin1String(name), wav);
    unit(base + 1);
    openOnScreen();
    type(QStringLiteral("P%1").arg(base));
    type(QStringLiteral("I%1").arg(base + 1));
    click(desk->BitBtn1);
    EXPECT_EQ(loanCount(base + 1, QStringLiteral(" AND RETURNDATE IS NULL")), QStringLiteral("1"));
    for (const char *name : {"ok.wav", "process.wav"}) {
        QSoundEffect *p = DeskSound(QLatin1String(name));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->source(), QUrl::fromLocalFile(AppFolder + QLatin1String(name)));
    }
}

// What a borrower scan fills: the loan's extra fields from the borrower
// columns loan.map names (CHECK OUT only, and stored with the loan), and,
// with Auto Processing, the check-out of an item scanned first.
TEST_F(DeskTest, BorrowerScanFillsMappedExtrasAndGoesOnWithAutoProcessing)
{
    unit(base + 1);
    sql(QStringLiteral("UPDATE BORROWERS SET CITY='Leeds' WHERE BOR_IDNO=%1").arg(base));
    // Left of the equals sign is the column of the loan, right of it the column of the borrower.
    // Only EXTRA1 is mapped, so the second extra box must stay empty.
    dm->LoanFieldMap = {QStringLiteral("EXTRA1=CITY")};
    dm->ShowAutoProcessing = true;
    const QString ann = QStringLiteral("P%1").arg(base);
    // The first scan is on CHECK IN, where no loan is being written, and must leave the box empty.
    // The same borrower is then scanned again on CHECK OUT, where the box is filled.
    openOnScreen(opCheckIn);
    type(ann);
    EXPECT_TRUE(desk->PatronUsr1Ed->text().isEmpty());
    clickTab(desk->TopPg, QStringLiteral("CHECK OUT"));
    type(ann);
    EXPECT_EQ(desk->PatronUsr1Ed->text(), QStringLiteral("Leeds"));
    EXPECT_TRUE(desk->PatronUsr2Ed->text().isEmpty());
    click(desk->BitBtn3);
    // The box may come up ticked from the saved desk state, and a click without the test would
    // then switch it off.
    if (!desk->AutoInOutCB->isChecked())
        click(desk->AutoInOutCB);
    type(QStringLiteral("I%1").arg(base + 1)); // no borrower yet: nothing happens
    EXPECT_EQ(loanCount(base + 1), QStringLiteral("0"));
    type(ann);
    QElapsedTimer t;
    t.start();
    // The automatic check-out may come after the scan has returned, so the test polls for the
    // loan. qWait() keeps the event loop running meanwhile, which a plain sleep would not, and the
    // limit ends a failing test.
    while (loanCount(base + 1) == QLatin1String("0") && t.elapsed() < 120000)
        QTest::qWait(20);
    EXPECT_EQ(value(QStringLiteral("SELECT EXTRA1 FROM LOAN WHERE ITEM_ID=%1 AND BOR_IDNO=%2")
                        .arg(base + 1)
                        .arg(base)),
              QStringLiteral("Leeds"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(base + 1)),
              QStringLiteral("Y"));
}

// Loan and due times show only with UseTime; a cleared item leaves the
// copies tab captioned "Items"; modes 4-7 speak of a technician and tools.
TEST_F(DeskTest, TimeBoxesCopiesCaptionAndTechnicianCaptions)
{
    unit(base + 1);
    for (bool useTime : {false, true}) {
        SCOPED_TRACE(useTime);
        dm->UseTime = useTime;
        openOnScreen();
        type(QStringLiteral("I%1").arg(base + 1));
        EXPECT_TRUE(desk->LoanDateDP->isVisible());
        EXPECT_EQ(desk->LoanTimeEd->isVisible(), useTime);
        EXPECT_EQ(desk->DueTimeEd->isVisible(), useTime);
        // The tab is found by the grid it holds rather than by a number, so the check does not
        // depend on the order of the tabs.
        EXPECT_EQ(desk->PageControl1->tabText(desk->PageControl1->indexOf(desk->DBGrid1)),
                  QStringLiteral("Copies(1)"));
        click(desk->BitBtn3);
        EXPECT_EQ(desk->PageControl1->tabText(desk->PageControl1->indexOf(desk->DBGrid1)),
                  QStringLiteral("Items"));
    }
    open(opMaintOut);
    EXPECT_EQ(desk->PageControl2->tabText(0), QStringLiteral("Technician"));
    EXPECT_EQ(desk->BitBtn10->text(), QStringLiteral("Edit"));
    QStringList captions;
    // These captions are looked for among all labels of the window by their text.
    for (QLabel *l : desk->findChildren<QLabel *>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Check Out Date:")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Tools Available:")));
}

// The scanned row read without a window: the unit's fields, what the scan
// read with it, the item's own columns as details; a kit's row gives the
// item fields only. Quantities: units on the shelf are all less lent.
TEST_F(DeskTest, ItemRowReadWithoutAWindow)
{
    // Set on `dm` alone and not through useQuantities(), since nothing is lent here and the
    // OPTIONS row does not matter. SetMainFields() comes after the switch and before the field
    // names are used.
    dm->UseQuantity = true;
    dm->SetMainFields();
    TClientDataSet ds;
    // The order is that of the values appended below, thirteen of each. Whoever adds a column must
    // add its value at the same place.
    const QStringList names{QStringLiteral("ID"),
                            QStringLiteral("IDNO"),
                            dm->ItemLoanedField,
                            dm->ItemBarcodeField,
                            dm->ItemTypeField,
                            dm->ItemTotalQtyField,
                            dm->ItemLoanedQtyField,
                            QStringLiteral("DESK_COPIES"),
                            QStringLiteral("DESK_HOLDER"),
                            QStringLiteral("DESK_LOAN_ID"),
                            QStringLiteral("DESK_LOAN_NOTES"),
                            dm->LibTitleField,
                            dm->GetFldName(INVENTORY, QStringLiteral("USER5"))};
    // Each column is text, the numbers included, so the reader has to convert them. The type is
    // given in lower case and must come out as "CONSUMABLE".
    for (const QString &n : names)
        ds.FieldDefs() << TFieldDef{n, FieldType::String, 40, false, {}};
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("Y"), QStringLiteral("I7"),
                     QStringLiteral("consumable"), QStringLiteral("10"), QStringLiteral("4"),
                     QStringLiteral("2"), QStringLiteral("55"), QStringLiteral("91"),
                     QStringLiteral("dented"), QStringLiteral("Drill"), QStringLiteral("x")});
    ds.First();
    for (bool kit : {false, true}) {
        SCOPED_TRACE(kit);
        const TDeskItem r = readItemRow(&ds, *dm, kit, 11);
        EXPECT_EQ(r.Id, QStringLiteral("7"));
        EXPECT_EQ(r.Title, QStringLiteral("Drill"));
        EXPECT_TRUE(r.IsConsumable);
        EXPECT_EQ(r.ItemType, QStringLiteral("CONSUMABLE"));
        // Ten in total less the 4 lent.
        EXPECT_EQ(r.MaxQty, 6);
        EXPECT_EQ(r.DueMinutes, 0); // not a number
        EXPECT_EQ(r.Copies, kit ? 0 : 2);
        EXPECT_EQ(r.Holder, kit ? QString() : QStringLiteral("55"));
        EXPECT_EQ(r.Open.Id, kit ? QString() : QStringLiteral("91"));
        EXPECT_EQ(r.Open.BorIdno, r.Holder);
        EXPECT_EQ(r.LoanNotes, kit ? QString() : QStringLiteral("dented"));
        // Each detail takes two lines, the field name with a colon and then the value indented by
        // three blanks. The expected ones are the title and USER5, the last two columns; the keys
        // and the DESK_ columns before them must not appear.
        const QStringList details{dm->LibTitleField + QStringLiteral(" :"), QStringLiteral("   Drill"),
                                  names.last() + QStringLiteral(" :"), QStringLiteral("   x")};
        EXPECT_EQ(r.Details, kit ? QStringList() : details);
    }
}

// After a check-in the loan boxes keep the dates of the loan just closed,
// though the Active Loans list has moved on to another loan.
TEST_F(DeskTest, CheckInKeepsTheClosedLoansDatesOnShow)
{
    unit(base + 1);
    unit(base + 2);
    // The loan that stays in the list is dated 20 February and due on 20 March. The one closed
    // below runs from 10 to 17 March, so boxes that followed the list would show other dates.
    openLoan(base + 2, base, QStringLiteral("2025-03-20"));
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y' WHERE ID=%1").arg(base + 2));
    openOnScreen();
    type(QStringLiteral("P%1").arg(base));
    type(QStringLiteral("I%1").arg(base + 1));
    click(desk->BitBtn1);
    clickTab(desk->TopPg, QStringLiteral("CHECK IN"));
    type(QStringLiteral("I%1").arg(base + 1));
    EXPECT_EQ(desk->LoanDateDP->date(), QDate(2025, 3, 10));
    click(desk->BitBtn1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID=%1 AND RETURNDATE IS NULL")
                        .arg(base + 1)),
              QStringLiteral("0"));
    EXPECT_EQ(desk->LoanDateDP->date(), QDate(2025, 3, 10));
    EXPECT_EQ(desk->DueDateDP->date(), QDate(2025, 3, 17));
}

// The borrower's picture: the card's "<barcode>.jpg" in the picture folder,
// shown with the borrower and gone with Clear.
TEST_F(DeskTest, BorrowerPictureShownAndCleared)
{
    // With an empty folder name the picture would be written to the current directory, so the test
    // stops first.
    ASSERT_FALSE(dm->GraphicDir.isEmpty());
    QDir().mkpath(dm->GraphicDir);
    QImage face(40, 40, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    ASSERT_TRUE(face.save(dm->GraphicDir + QStringLiteral("P%1.jpg").arg(base), "JPEG"));
    openOnScreen();
    type(QStringLiteral("P%1").arg(base));
    EXPECT_FALSE(desk->PatronImage->pixmap().isNull());
    click(desk->BitBtn3);
    EXPECT_TRUE(desk->PatronImage->pixmap().isNull());
}

// These cases stop or kill their server or open its database beside it, so each starts one of its
// own. They begin with an empty library, which is why plain keys such as 1 and 2 will do, and they
// run without the fixed clock.
class DeskLinkTest : public TdmTest {
protected:
    void TearDown() override
    {
        // The order matters: the window uses the link and goes first, then the link is closed, and
        // only then is the second server asked to end, with up to thirty seconds to do so.
        desk.reset();
        dm.reset();
        if (again && again->state() == QProcess::Running) {
            again->terminate();
            again->waitForFinished(30000);
        }
        TdmTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // Starts a server on an existing data folder and returns the port it reports, or -1 after
    // recording a failure. It waits as long as the process is alive and gives up only when that
    // has ended.
    int startAgain(const QString &dataDir)
    {
        again = std::make_unique<QProcess>();
        again->setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child before the server program is loaded. The kernel then sends the server
        // SIGTERM if the test dies, so a crashed run leaves no server behind on the data folder.
        again->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Port 0 lets the system choose a free one, so the number has to be read from the server's
        // output.
        again->start(TestServer::serverPath(), {QStringLiteral("--data"), dataDir, QStringLiteral("--listen"),
                                                QStringLiteral("127.0.0.1:0")});
        static const QRegularExpression re(QStringLiteral("listening on [^:]+:(\\d+)"));
        QString out;
        while (again->state() != QProcess::NotRunning) {
            again->waitForReadyRead(200);
            // The output is collected because the line may arrive in pieces; a match against the
            // latest piece alone could miss it.
            out += QString::fromLocal8Bit(again->readAll());
            const auto m = re.match(out);
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
        ADD_FAILURE() << out.toStdString();
        return -1;
    }
    std::unique_ptr<TestServer> own;
    std::unique_ptr<QProcess> again;
    std::unique_ptr<TCheckIOForm> desk;
};

// A scan that fails for want of a connection must not leave the earlier item ready for processing.
// Otherwise the next click would lend unit I2 although the operator had just scanned I1.
TEST_F(DeskLinkTest, LostLinkLeavesNothingToProcess)
{
    own = std::make_unique<TestServer>();
    ASSERT_TRUE(own->started()) << own->output().toStdString();
    // Written before start(), which connects to the address found there; the other way round the
    // test would reach a different server.
    writeLinkIni(AppFolder, own->port());
    start();
    sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Saw')"));
    sql(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (1, 'Ann', 'P1', 'Active')"));
    sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (1, 1, 'I1', 'N')"));
    sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (2, 1, 'I2', 'N')"));
    dm->DefaultDueDatePeriod = 7;
    desk = std::make_unique<TCheckIOForm>();
    desk->FormShow();
    const auto scan = [&](const QString &code) {
        desk->SetScanText(code);
        desk->BarcodeTimerTimer();
    };
    scan(QStringLiteral("P1"));
    scan(QStringLiteral("I1"));
    desk->BitBtn1Click();
    ASSERT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked Out"));
    scan(QStringLiteral("P1")); // the unit just lent leaves the desk
    EXPECT_TRUE(desk->I_Id.isEmpty());
    EXPECT_FALSE(desk->BitBtn1->isEnabled());
    scan(QStringLiteral("I2"));
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    // The next scan does not get through: the unit on show is not processed.
    own->stop();
    DialogScript script;
    script.expect(QStringLiteral("connection to the server was lost"));
    scan(QStringLiteral("I1"));
    EXPECT_FALSE(desk->BitBtn1->isEnabled());
    desk->BitBtn1Click(); // nothing asked, nothing sent
    // The single message belongs to the scan. Had the click tried the server too, a second box
    // would have opened, and that would count as a failure.
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QStringLiteral(" | ")).toStdString();
}

namespace {
// isql on a library of the server's data folder, beside the running server.
void startIsql(QProcess &p, const TestServer &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // isql opens the database file itself and not through the server. Both must use the same lock
    // folder, or neither would see the other's open transaction and the insert would not wait.
    const QString root = server.dataDir() + QStringLiteral("/.firebird");
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/isql-fb"),
            {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
             server.dataDir() + QStringLiteral("/db.fdb")});
    p.waitForStarted(-1);
}
} // namespace

// Two desks lend one unit at the same moment. The first one's loan is written
// and not yet committed (an isql session beside the server) when the desk's
// check-out reaches the server: the desk's loan waits for it and is refused.
// The library is an existing one brought up to the schema at the server's
// start, its rule removed beforehand.
TEST_F(DeskLinkTest, TwoDesksLendingOneUnitAtOnceLendItOnce)
{
    own = std::make_unique<TestServer>();
    ASSERT_TRUE(own->started()) << own->output().toStdString();
    own->stop();
    // Dropped while the server is stopped, so that the restart has to put the rule back into a
    // library that already exists. If the drop failed, the test would only be checking the rule
    // that was there before.
    const QString dropped =
        own->ownerSql(QStringLiteral("db.fdb"),
                      QStringLiteral("DROP TRIGGER LOAN_ONE_OPEN; DROP TABLE LOAN_REFUSED; COMMIT"));
    ASSERT_FALSE(dropped.contains(QLatin1String("failed"))) << dropped.toStdString();
    ASSERT_TRUE(own->restart()) << own->output().toStdString();
    writeLinkIni(AppFolder, own->port());
    start();
    sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Saw')"));
    for (int b : {1, 2})
        sql(QStringLiteral(
                "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (%1, 'B%1', 'P%1', "
                "'Active')")
                .arg(b));
    sql(QStringLiteral(
        "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE) VALUES (1, 1, 'I1', 'N', 'UNIQUE')"));
    dm->DefaultDueDatePeriod = 7;
    dm->ScanMode = 1;

    // The other desk: its loan stays uncommitted until the desk's loan waits
    // for it (or the desk is done without waiting).
    const qint64 limit = 120000; // ms; a failing test ends, a passing one never comes near
    // The flags guide the two sides: `held` lets the desk begin once the first loan is written,
    // `sawWaiting` lets the first loan be committed, and `deskDone` ends the watching if the desk
    // never waits.
    std::atomic<bool> held{false}, deskDone{false}, sawWaiting{false};
    // A plain string shared by two threads. The other thread fills it before it sets `held` and
    // touches it again only after its watching loop, so the desk's side reads it in between and
    // after the join.
    QString otherOutput;
    // A thread is needed because the click on the desk blocks until the loan is settled, and the
    // commit that settles it must come from elsewhere. The QProcess objects are created inside, in
    // the thread that uses them.
    std::unique_ptr<QThread> other(QThread::create([&] {
        QProcess first;
        startIsql(first, *own);
        // There is no COMMIT, so the loan stays open within its transaction. The SELECT after it
        // prints its word only once the insert has been carried out, which is the sign the thread
        // waits for.
        first.write("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO) VALUES (0, 1, 1, 1);\n"
                    "SELECT 'HELD' FROM RDB$DATABASE;\n");
        QElapsedTimer t;
        t.start();
        while (!otherOutput.contains(QLatin1String("HELD")) && t.elapsed() < limit &&
               first.state() == QProcess::Running) {
            first.waitForReadyRead(200);
            otherOutput += QString::fromUtf8(first.readAll());
        }
        // Set on a time-out as well, so that the desk's side does not wait longer; the check for
        // the word then fails with the output collected.
        held = true;
        while (!deskDone && !sawWaiting && t.elapsed() < limit) {
            // A new session for each look: the monitoring tables keep one picture for a whole
            // transaction, so a session kept open could go on showing the state before the desk's
            // insert.
            QProcess look;
            startIsql(look, *own);
            // Counts running statements of other connections. Its own must be left out because its
            // text also contains the words it searches for and would be counted each time.
            look.write(
                "SELECT 'WAITING', COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'INSERT INTO LOAN';\n"
                "quit;\n");
            look.closeWriteChannel();
            look.waitForFinished(-1);
            static const QRegularExpression count(QStringLiteral("WAITING\\s+(\\d+)"));
            const auto m = count.match(QString::fromUtf8(look.readAll()));
            sawWaiting = m.hasMatch() && m.captured(1).toInt() > 0;
        }
        // Ends the wait. The desk's insert goes on after the commit, finds the unit with an open
        // loan and is refused.
        first.write("COMMIT;\nquit;\n");
        first.closeWriteChannel();
        first.waitForFinished(-1);
        otherOutput += QString::fromUtf8(first.readAll());
    }));
    other->start();
    // Covers the early exits. After a failed ASSERT the thread is told to stop and waited for;
    // otherwise it would go on using local variables that no longer exist.
    auto finish = qScopeGuard([&] {
        deskDone = true;
        other->wait();
    });
    QElapsedTimer t;
    t.start();
    while (!held && t.elapsed() < limit)
        QThread::msleep(5);
    ASSERT_TRUE(otherOutput.contains(QLatin1String("HELD"))) << otherOutput.toStdString();

    desk = std::make_unique<TCheckIOForm>();
    desk->FormShow();
    desk->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(desk.get(), 60000));
    auto type = [&](const QString &code) {
        QTest::keyClicks(desk->ScanBox(), code);
        QTest::keyClick(desk->ScanBox(), Qt::Key_Return);
    };
    type(QStringLiteral("P2"));
    type(QStringLiteral("I1")); // free as far as anything committed says
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    {
        DialogScript script;
        script.expect(QStringLiteral("nothing was changed"));
        // Blocks until the server has answered, which is after the other side's commit. The
        // message is closed within this call.
        QTest::mouseClick(desk->BitBtn1, Qt::LeftButton);
        deskDone = true;
        EXPECT_EQ(script.remaining(), 0);
    }
    other->wait();
    // Shows that the two loans really overlapped. Without it the test could pass with the first
    // loan committed before the desk's was sent.
    EXPECT_TRUE(sawWaiting);
    EXPECT_FALSE(otherOutput.contains(QLatin1String("failed"))) << otherOutput.toStdString();
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Not processed"));
    dm->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID = 1 AND RETURNDATE IS NULL"));
    EXPECT_EQ(dm->TmpClientDataSet2->RecordCount(), 1);
    dm->TmpClientDataSet2->First();
    // The one open loan belongs to borrower 1, who was first, and not to the desk's borrower 2.
    EXPECT_EQ(dm->TmpClientDataSet2->Fields(0)->AsInteger(), 1);
}

// The server is killed while a burst of check-outs is running. Wherever the kill lands, the
// library must hold only whole check-outs: a loan together with the mark of its unit, or neither.
TEST_F(DeskLinkTest, ServerKilledMidBurstLeavesNoLoanWithoutItsUnit)
{
    own = std::make_unique<TestServer>();
    ASSERT_TRUE(own->started()) << own->output().toStdString();
    writeLinkIni(AppFolder, own->port());
    start();
    const int units = 40;
    sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Saw')"));
    sql(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (1, 'Ann', 'P1', 'Active')"));
    for (int i = 1; i <= units; ++i)
        sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (%1, 1, 'I%1', 'N')")
                .arg(i));
    dm->DefaultDueDatePeriod = 7;
    desk = std::make_unique<TCheckIOForm>();
    desk->FormShow();

    // The kill lands wherever the desk is once a few loans went through.
    std::atomic<int> lent{0};
    const qint64 pid = own->pid();
    // SIGKILL gives the server no chance to tidy up or to finish a transaction. The thread waits
    // for five confirmed loans, so there is something to find afterwards, and the moment of the
    // kill within the sixth or a later one is left to chance.
    std::thread killer([&] {
        while (lent.load() < 5)
            std::this_thread::yield();
        ::kill(pid, SIGKILL);
    });
    DialogScript script;
    // One message is expected for the whole burst. The loop goes on through all forty units after
    // the link is gone, and the later attempts must stay silent.
    script.expect(QStringLiteral("connection to the server was lost"));
    for (int i = 1; i <= units; ++i) {
        desk->SetScanText(QStringLiteral("P1"));
        desk->BarcodeTimerTimer();
        desk->SetScanText(QStringLiteral("I%1").arg(i));
        desk->BarcodeTimerTimer();
        desk->BitBtn1Click();
        // Counts only what the desk itself reported as done, with no error and with the status
        // shown. These are the loans that must still be there after the restart.
        if (desk->LastError.isEmpty() && desk->ItemStatusLabel->text() == QLatin1String("Checked Out"))
            ++lent;
    }
    if (lent.load() < 5)
        lent = 5; // the server died early on its own: let the thread end
    killer.join();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(script.shown().filter(QStringLiteral("connection to the server was lost")).size(), 1);
    EXPECT_FALSE(desk->LastError.isEmpty());
    // The window and the old link go before the second server is started, as start() below makes a
    // new `dm`.
    desk.reset();
    dm.reset();

    const int port = startAgain(own->dataDir());
    ASSERT_GT(port, 0);
    writeLinkIni(AppFolder, port);
    start();
    auto count = [&](const QString &q) {
        dm->ExecQueryTmp2(q);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->Fields(0)->AsInteger();
    };
    const int loans = count(QStringLiteral("SELECT COUNT(*) FROM LOAN"));
    // At least five and not exactly `lent`: a check-out may have been committed just before the
    // kill while its answer never reached the desk.
    EXPECT_GE(loans, 5);
    // Looks for loans whose unit is not marked. The comparison below covers the other direction:
    // with as many marked units as loans, no unit is marked without a loan either.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM LOAN L WHERE NOT EXISTS (SELECT 1 FROM ITEMS I WHERE "
                             "I.ID = L.ITEM_ID AND I.LOANED = 'Y')")),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE LOANED = 'Y'")), loans);
}
