// Renewing and reserving at the desk against a real library, the reservation
// dialog on lending and on return, and the reservation notice sent through
// a real local SMTP peer (STARTTLS, AUTH after TLS).
#include "Clock.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "FormatSettings.h"
#include "ReservationActionDialog.h"
#include "ReservationNoticeMail.h"
#include "SmtpPeer.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace {
// SetUp adds 100 before using it, so the first test works with ids from 200 and the next from 300.
// Offsets from base must stay below 100 to keep the ids of two tests apart.
int nextBase = 100;
// The tests compare against literal dates counted from this day, such as 2025-03-17 for a week
// later, so moving it means rewriting those strings.
const QDate Today(2025, 3, 10);

// The quotes are part of the result, so the SQL templates must leave their date placeholders
// unquoted. A default-constructed QDate is invalid and becomes a bare NULL.
QString sqlDate(const QDate &d)
{
    return d.isValid() ? QStringLiteral("'%1'").arg(d.toString(Qt::ISODate)) : QStringLiteral("NULL");
}
} // namespace

// Fixture that prepares rows with plain SQL, drives the desk form through its handlers and
// widgets, and reads the outcome back from the tables. Each test gets three borrowers: Ann at
// base, Bo at base + 1 and Cy at base + 2.
class DeskReserveTest : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        // Holds and renewals are dated from the clock, so it has to be fixed before a form is
        // opened. TearDown releases it again.
        Clock::setNow(QDateTime(Today, QTime(12, 0)));
        base = nextBase += 100;
        // Set again for each test, because one of them changes the due date period to 0. The two
        // periods of 7 days explain most expected dates: 10 March plus 7 is 17 March.
        dm->DefaultDueDatePeriod = 7;
        dm->ReservePeriod = 7;
        borrower(base, "Ann", "ann@home.test");
        borrower(base + 1, "Bo", "bo@home.test");
        // Cy has no address on purpose: tests rely on the e-mail button being disabled and on a
        // failed message for this borrower.
        borrower(base + 2, "Cy", "");
    }
    void TearDown() override
    {
        // The form goes first, while the clock is still fixed and the base fixture has not yet
        // been torn down.
        desk.reset();
        Clock::reset();
        MailTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // The barcode is the letter P followed by the id, which is what scan("P", id) sends to find
    // the borrower.
    void borrower(int id, const char *name, const char *email)
    {
        sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS, EMAIL) VALUES "
                           "(%1, '%2', 'P%1', 'Active', '%3')")
                .arg(id)
                .arg(QLatin1String(name), QLatin1String(email)));
    }
    // An item with its units (ids idno*10+1...), the first `lent` of them out.
    void item(int idno, int units, int lent = 0)
    {
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Drill %1')").arg(idno));
        // Item 201 with two units gives ids 2011 and 2012 with barcodes I2011 and I2012. More than
        // nine units would run into the next item's numbers, since idno * 10 + 10 belongs to idno
        // + 1.
        for (int k = 1; k <= units; ++k)
            sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (%1, %2, 'I%1', '%3')")
                    .arg(idno * 10 + k)
                    .arg(idno)
                    .arg(k <= lent ? QStringLiteral("Y") : QStringLiteral("N")));
    }
    // The item number is recovered by integer division, 2011 / 10 = 201, so unitId must follow the
    // numbering of item(). The LOANED flag is not touched here: pass a matching `lent` count to
    // item() as well.
    void openLoan(int unitId, int bor, const QDate &due)
    {
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE) "
                "VALUES (0, %1, %2, %3, 'I%1', '2025-02-20', %4)")
                .arg(unitId)
                .arg(unitId / 10)
                .arg(bor)
                .arg(sqlDate(due)));
    }
    // Leaving out from and until stores NULL for both, which is a reservation still waiting for a
    // copy. A kit of 0 also becomes NULL, making it a reservation of the item itself.
    void reserve(int idno, int bor, const QDate &on, const QDate &from = {}, const QDate &until = {},
                 int kit = 0)
    {
        sql(QStringLiteral(
                "INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, "
                "RESERVEDFOR, KIT_ID) VALUES (0, %1, %2, %3, %4, %5, 7, %6)")
                .arg(idno)
                .arg(bor)
                .arg(sqlDate(on), sqlDate(from), sqlDate(until),
                     kit ? QString::number(kit) : QStringLiteral("NULL")));
    }
    // Gives the first field of the first row as text. The two markers keep a missing row and a
    // NULL field apart from an empty string. It replaces whatever TmpClientDataSet2 held before.
    QString value(const QString &q)
    {
        dm->ExecQueryTmp2(q);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->IsEmpty()             ? QStringLiteral("<none>")
               : dm->TmpClientDataSet2->Fields(0)->IsNull() ? QStringLiteral("<null>")
                                                            : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
    // "from..until" of a borrower's reservation of an item ("-" for a NULL date).
    QString hold(int idno, int bor)
    {
        return value(QStringLiteral("SELECT COALESCE(CAST(AVAILABLEFROM AS VARCHAR(10)), '-') || '..' || "
                                    "COALESCE(CAST(RESERVEDUNTIL AS VARCHAR(10)), '-') FROM RESERVE "
                                    "WHERE IDNO=%1 AND BOR_IDNO=%2")
                         .arg(idno)
                         .arg(bor));
    }
    // Looks the loan up by unit alone, without an order, so a test should give a unit no more than
    // one loan row.
    QString due(int unitId)
    {
        return value(
            QStringLiteral("SELECT CAST(DUEDATE AS VARCHAR(10)) FROM LOAN WHERE ITEM_ID=%1").arg(unitId));
    }
    // InitOp has to be set before FormShow, which opens the form for that operation. A second call
    // within a test replaces the earlier form, so references to the old one must not be kept.
    TCheckIOForm &open(int op)
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->InitOp = op;
        desk->FormShow();
        return *desk;
    }
    // Calls the timer's handler directly, so the scan is processed before this returns and no
    // event loop or delay is needed. A dialog caused by the scan must be scripted beforehand.
    void scan(const QString &code)
    {
        desk->SetScanText(code);
        desk->BarcodeTimerTimer();
    }
    // Builds the code the way borrower() and item() store it. For "I" the id is that of the unit,
    // not of the item: 2011, not 201.
    void scan(const char *prefix, int id) { scan(QLatin1String(prefix) + QString::number(id)); }
    // Queues the answer to a question that comes up later, so call it before the action that asks.
    // The handler writes through `asked` at that time, so the string must still exist then.
    static void chooseOverride(DialogScript &script, int choice, QString *asked = nullptr)
    {
        script.form(
            [choice, asked](QDialog *d) {
                auto *f = static_cast<TActionForm *>(d);
                if (asked)
                    *asked = f->Label1->text();
                (choice ? f->Choice1 : f->Choice0)->setChecked(true);
                // The result is supplied directly instead of pressing a button on the form; the
                // radio choice has to be made before this.
                return int(mrOk);
            },
            QStringLiteral("TAction3Form"));
    }
    // Call it before the mail dialog opens, since the dialog takes its subject and text from the
    // file.
    void serverTemplate(const QString &name, const QString &text)
    {
        QDir().mkpath(server->dataDir() + QStringLiteral("/shared"));
        QFile f(server->dataDir() + QStringLiteral("/shared/") + name);
        // A failed ASSERT leaves just this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    int base = 0;
    std::unique_ptr<TCheckIOForm> desk;
};

// Renew from the action button and from the list: "Use Current Due Date"
// counts from each loan's own due date (Renew All included), "Use Current
// Date" from today; a loan returned meanwhile is not extended.
TEST_F(DeskReserveTest, RenewOneAndAll)
{
    // With base 200 this is item 201 with units 2011 and 2012.
    const int idno = base + 1, u1 = idno * 10 + 1, u2 = idno * 10 + 2;
    item(idno, 2, 2);
    openLoan(u1, base, Today);
    openLoan(u2, base, Today.addDays(2));
    open(opRenew);
    scan("P", base);
    scan("I", u1);
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    // The scanned loan was due today, so 7 days lead to 17 March. The other loan of the same
    // borrower must keep its 12 March.
    desk->RenewDaysEd->setValue(7);
    desk->BitBtn1Click();
    EXPECT_EQ(due(u1), QStringLiteral("2025-03-17"));
    EXPECT_EQ(due(u2), QStringLiteral("2025-03-12"));
    EXPECT_EQ(desk->DueDateEd->text(), DateToStr(QDate(2025, 3, 17)));

    // Every loan moves on from its own date: 17 to 24 March and 12 to 19 March. Counting from one
    // common date would make the two equal.
    desk->RenewAllBtn->click();
    EXPECT_EQ(due(u1), QStringLiteral("2025-03-24"));
    EXPECT_EQ(due(u2), QStringLiteral("2025-03-19"));

    // From here the count starts today, so u2 goes back from 19 to 17 March, which shows that its
    // own due date no longer matters.
    desk->RenewRG1->click();
    EXPECT_EQ(desk->NewDueDateEd->text(), DateToStr(Today.addDays(7)));
    // Renew1Btn acts on the current row of this data set, so the wanted loan has to be located
    // first.
    ASSERT_TRUE(dm->ClientDataSet4->Locate(QStringLiteral("ITEM_ID"), u2));
    desk->Renew1Btn->click();
    EXPECT_EQ(due(u2), QStringLiteral("2025-03-17"));
    EXPECT_EQ(due(u1), QStringLiteral("2025-03-24"));

    // Returned by another desk since the list was read.
    sql(QStringLiteral("UPDATE LOAN SET RETURNDATE='2025-03-10' WHERE ITEM_ID=%1").arg(u1));
    // The row is still found because the list was read before the direct UPDATE; the return is
    // noticed when the renewal is attempted.
    ASSERT_TRUE(dm->ClientDataSet4->Locate(QStringLiteral("ITEM_ID"), u1));
    DialogScript script;
    script.expect(QStringLiteral("ERROR! Could not extend the loan."));
    desk->Renew1Btn->click();
    // Nothing remaining means that the expected message really appeared, not just that the date
    // stayed the same.
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_EQ(due(u1), QStringLiteral("2025-03-24"));
}

// A period of 0 switches from counting days to the fixed DefaultDueDate. Counting from today then
// makes no sense, so that choice is refused with a message and the selection returns to the first
// button.
TEST_F(DeskReserveTest, ConstantDueDateBlocksCurrentDateAndIsSetOutsideTheRenewTab)
{
    const int idno = base + 1, u1 = idno * 10 + 1;
    item(idno, 1, 1);
    openLoan(u1, base, Today);
    // Both settings are changed before the form opens, so it starts out with the constant date.
    dm->DefaultDueDatePeriod = 0;
    dm->DefaultDueDate = QDate(2025, 4, 1);
    open(opRenew);
    {
        DialogScript script;
        script.expect(QStringLiteral("Loan Options are set to a constant Due Date!"));
        desk->RenewRG1->click();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(desk->RenewRG0->isChecked());

    open(opCheckIn);
    scan("I", u1); // the holder comes with the item
    ASSERT_EQ(desk->B_Idno, QString::number(base));
    // The loan was due on 10 March and gets exactly 1 April, with no days added, although the form
    // was opened for checking in.
    desk->Renew1Btn->click();
    EXPECT_EQ(due(u1), QStringLiteral("2025-04-01"));
}

// Reserving on the RESERVE tab: the warning about existing reservations, the
// hold a new reservation gets (or not), simple mode's refusal.
TEST_F(DeskReserveTest, ReserveGivesAHoldOnlyWhenACopyIsFreeForIt)
{
    // With two copies and one held by Bo, a copy is left and the new reservation is held from
    // today for 7 days. With a single copy it has to wait. A reservation for 30 days ahead gets no
    // hold yet, even with both copies free.
    struct Case {
        const char *what;
        int units;
        bool otherHolds; // another borrower's active reservation exists
        int inDays;      // the reserved-on date from today
        bool simple;
        QString expected; // the new row's hold, "<none>" when none was written
    } cases[] = {
        {"two copies, one held", 2, true, 0, false, QStringLiteral("2025-03-10..2025-03-17")},
        {"one copy, one held", 1, true, 0, false, QStringLiteral("-..-")},
        {"reserved for in 30 days", 2, false, 30, false, QStringLiteral("-..-")},
        {"simple mode cannot override", 2, true, 0, true, QStringLiteral("<none>")},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new item number for each case, 210, 211 and so on for base 200, keeps the reservations
        // of earlier cases out of the queries.
        const int idno = base + 10 + k++;
        item(idno, c.units);
        if (c.otherHolds)
            reserve(idno, base + 1, Today, Today, Today.addDays(7));
        open(opReserve);
        // Every case opens a new form, so the mode is set each time, before anything is scanned.
        desk->IsSimpleMode = c.simple;
        scan("I", idno * 10 + 1);
        scan("P", base);
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        desk->ResOnDP->setDate(Today.addDays(c.inDays));
        desk->ResNotesEd->setText(QStringLiteral("for the weekend"));
        DialogScript script;
        QString asked;
        // The same overriding choice is made in simple mode too, where it must still leave no row
        // behind.
        if (c.otherHolds)
            chooseOverride(script, 1, &asked);
        desk->BitBtn1Click();
        EXPECT_EQ(script.remaining(), 0);
        if (c.otherHolds) {
            EXPECT_TRUE(asked.startsWith(QStringLiteral("There is already a reservation for this item for ")))
                << asked.toStdString();
        }
        EXPECT_EQ(hold(idno, base), c.expected);
        // Without a row there is nothing to compare, and the second attempt below would not meet a
        // duplicate.
        if (c.expected == QLatin1String("<none>"))
            continue;
        // Joining the fields checks them with one query. For the case 30 days ahead the text is "7
        // for the weekend 2025-04-09".
        EXPECT_EQ(value(QStringLiteral("SELECT RESERVEDFOR || ' ' || NOTES || ' ' || "
                                       "CAST(RESERVEDON AS VARCHAR(10)) FROM RESERVE WHERE IDNO=%1 AND "
                                       "BOR_IDNO=%2")
                            .arg(idno)
                            .arg(base)),
                  QStringLiteral("7 for the weekend ") + Today.addDays(c.inDays).toString(Qt::ISODate));
        // A second reservation by the same borrower: the alert, no error box.
        DialogScript again;
        // No answer to the override question is queued here, even where Bo holds a copy: the
        // duplicate is reported instead of asking about other reservations.
        again.expect(QStringLiteral("ALERT! This item is already Reserved by the same borrower!"));
        desk->ReserveBtnClick(desk.get());
        EXPECT_EQ(again.remaining(), 0);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM RESERVE WHERE IDNO=%1 AND BOR_IDNO=%2")
                            .arg(idno)
                            .arg(base)),
                  QStringLiteral("1"));
    }
}

// A return frees the copy: the first waiting reservation is held from today
// and the dialog tells the desk, the expired one ticked, nothing to choose.
TEST_F(DeskReserveTest, ReturnGivesTheHoldAndShowsTheReservations)
{
    const int idno = base + 1, u1 = idno * 10 + 1;
    item(idno, 1, 1);
    openLoan(u1, base, Today.addDays(5));
    reserve(idno, base + 2, QDate(2025, 3, 1), QDate(2025, 3, 1), QDate(2025, 3, 5)); // expired
    // Bo reserved a day before Ann, so the single returned copy goes to Bo, held from 10 to 17
    // March, and Ann keeps waiting.
    reserve(idno, base + 1, QDate(2025, 3, 8));
    reserve(idno, base, QDate(2025, 3, 9));
    open(opCheckIn);
    scan("I", u1);
    DialogScript script;
    // The dialog opens inside the check-in handler below, so its script must be in place first.
    script.form(
        [&](QDialog *d) {
            auto *f = static_cast<TReserveActionDlg *>(d);
            EXPECT_EQ(f->windowTitle(), QStringLiteral("ALERT! The returned item is Reserved."));
            EXPECT_TRUE(f->RadioGroup1->isHidden());
            EXPECT_FALSE(f->Label3->isHidden());
            EXPECT_EQ(f->Edit1->text(), QStringLiteral("Drill %1").arg(idno));
            const int n = f->ListView1->topLevelItemCount();
            EXPECT_EQ(n, 3);
            QStringList ticked;
            // Name and tick are joined to compare order and state at once. The rows come in the
            // order of their reservation dates, and Bo, who just received the hold, is not ticked.
            for (int i = 0; i < n; ++i)
                ticked << f->ListView1->topLevelItem(i)->text(0) +
                              (f->ListView1->topLevelItem(i)->checkState(0) == Qt::Checked ? "+" : "-");
            // The desk's borrower has a reservation too: it is ticked as well.
            EXPECT_EQ(ticked, (QStringList{"Cy+", "Bo-", "Ann+"}));
            f->BitBtn1Click();
            return DialogScript::FormResult;
        },
        QStringLiteral("TReserveActionDlg"));
    desk->BitBtn1Click();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_EQ(desk->ItemStatusLabel->text(), QStringLiteral("Checked In"));
    EXPECT_EQ(hold(idno, base + 1), QStringLiteral("2025-03-10..2025-03-17"));
    EXPECT_EQ(hold(idno, base), QStringLiteral("-..-"));
    // The expired hold is ticked but not removed or changed by closing the dialog.
    EXPECT_EQ(hold(idno, base + 2), QStringLiteral("2025-03-01..2025-03-05"));
}

// Lending a reserved item: each choice of the dialog and what it leaves.
TEST_F(DeskReserveTest, LendingAReservedItemAsksWhatBecomesOfTheReservations)
{
    // Choice 0 changes nothing and takes the item off the desk. Choice 1 clears Bo's hold but
    // keeps all three rows. Choice 2 deletes the ticked reservation, Ann's, and leaves Bo's hold.
    // Choice 3 deletes every reservation of the item.
    struct Case {
        int choice;
        bool lendable;    // the item stays on the desk to be lent
        QStringList left; // hold of Bo, Ann, Cy afterwards
    } cases[] = {
        {0, false, {"2025-03-09..2025-03-16", "-..-", "-..-"}},
        {1, true, {"-..-", "-..-", "-..-"}},
        {2, true, {"2025-03-09..2025-03-16", "<none>", "-..-"}},
        {3, true, {"<none>", "<none>", "<none>"}},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        const int idno = base + 10 + k++;
        item(idno, 1);
        reserve(idno, base + 1, QDate(2025, 3, 9), QDate(2025, 3, 9), QDate(2025, 3, 16));
        reserve(idno, base, Today);
        reserve(idno, base + 2, Today.addDays(1));
        open(opCheckOut);
        // The borrower is scanned before the item, so that the dialog can recognise and tick Ann's
        // own reservation.
        scan("P", base);
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *f = static_cast<TReserveActionDlg *>(d);
                EXPECT_FALSE(f->RadioGroup1->isHidden());
                EXPECT_EQ(f->Edit2->text(), QStringLiteral("1"));
                // The desk's borrower's own reservation comes ticked and selected.
                QTreeWidget *l = f->ListView1;
                EXPECT_EQ(l->currentItem()->text(0), QStringLiteral("Ann"));
                // Row 1 is Ann: the rows follow the reservation dates, Bo on the 9th, Ann on the
                // 10th and Cy on the 11th.
                for (int i = 0; i < l->topLevelItemCount(); ++i)
                    EXPECT_EQ(l->topLevelItem(i)->checkState(0) == Qt::Checked, i == 1);
                // No address, no e-mail.
                EXPECT_TRUE(f->BitBtn10->isEnabled());
                // This moves the selection to Cy but leaves the tick on Ann. Choice 2 later
                // deletes Ann's row and not Cy's, so the ticks decide and not the selection.
                l->setCurrentItem(l->topLevelItem(2));
                EXPECT_FALSE(f->BitBtn10->isEnabled());
                EXPECT_TRUE(f->Memo1->toPlainText().startsWith(QStringLiteral("Cy\n")));
                f->SetItemIndex(c.choice);
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TReserveActionDlg"));
        scan("I", idno * 10 + 1);
        EXPECT_EQ(script.remaining(), 0);
        // An empty I_Id means that the item was dropped from the desk, in which case the lending
        // button must be disabled too.
        EXPECT_EQ(!desk->I_Id.isEmpty(), c.lendable);
        EXPECT_EQ(desk->BitBtn1->isEnabled(), c.lendable);
        EXPECT_EQ((QStringList{hold(idno, base + 1), hold(idno, base), hold(idno, base + 2)}), c.left);
    }
}

// A kit's reservations carry the IDNO of one member's item: they are
// released and deleted by KIT_ID.
TEST_F(DeskReserveTest, KitReservationsAreReleasedAndDeletedByKit)
{
    dm->UseBaskets = true;
    const int idno = base + 1, kit = base + 7;
    item(idno, 1);
    reserve(idno, base + 1, QDate(2025, 3, 9), QDate(2025, 3, 9), QDate(2025, 3, 16), kit);
    reserve(idno, base, Today, {}, {}, kit);
    reserve(idno, base + 2, Today, Today, Today.addDays(7)); // the item's own, not the kit's
    // The order matters: releasing needs the rows that choice 3 deletes. Both passes find two
    // rows, because a release clears the dates and keeps the reservations.
    for (int choice : {1, 3}) {
        SCOPED_TRACE(choice);
        TReserveActionDlg dlg;
        // No reservation here has this item number, so the two rows can be found through the kit
        // alone.
        dlg.ItemIdNo = QStringLiteral("999999"); // the opener's copy may be of another member
        dlg.BasketId = QString::number(kit);
        dlg.AddItems();
        EXPECT_EQ(dlg.ListView1->topLevelItemCount(), 2);
        dlg.FormShow();
        dlg.SetItemIndex(choice);
        dlg.BitBtn1Click();
        if (choice == 1) {
            EXPECT_EQ(hold(idno, base + 1), QStringLiteral("-..-"));
        }
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM RESERVE WHERE KIT_ID=%1").arg(kit)),
              QStringLiteral("0"));
    // This row shares the IDNO of the kit's rows, so it would be lost if either action went by
    // item number.
    EXPECT_EQ(hold(idno, base + 2), QStringLiteral("2025-03-10..2025-03-17"));
}

// The notice from the reservation dialog: one message per ticked row that is
// still a reservation, each with its own name and hold date.
TEST_F(DeskReserveTest, ReservationNoticeGoesToTheTickedBorrowers)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    useServer(peer.port);
    sql(QStringLiteral("UPDATE BORROWERS SET EMAIL='cy@home.test' WHERE BOR_IDNO=%1").arg(base + 2));
    // The first line becomes the subject and the rest the body. The borrower's tag appears twice
    // on purpose, to show that just the first one is filled in.
    serverTemplate(QStringLiteral("email_reserve.txt"),
                   QStringLiteral("Your reservation\nDear <BORROWER> <BORROWER>,\n<BOOK_LIST> is held until "
                                  "<RESERVED_UNTIL>.\nSent <DATE>\n"));
    const int idno = base + 1;
    item(idno, 1);
    reserve(idno, base, QDate(2025, 3, 8), Today, Today.addDays(7));
    reserve(idno, base + 1, QDate(2025, 3, 9));
    reserve(idno, base + 2, Today, Today, Today.addDays(3));
    TReserveActionDlg dlg;
    dlg.ItemIdNo = QString::number(idno);
    // The notice takes the title from this box: the mails say "Drill", although the item's row is
    // named "Drill 201" for base 200.
    dlg.Edit1->setText(QStringLiteral("Drill"));
    dlg.AddItems();
    dlg.FormShow();
    QTreeWidget *l = dlg.ListView1;
    ASSERT_EQ(l->topLevelItemCount(), 3);
    // Bo's reservation goes from the list; the data set keeps its row.
    l->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dlg.BitBtn2Click();
    ASSERT_EQ(l->topLevelItemCount(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM RESERVE WHERE IDNO=%1").arg(idno)),
              QStringLiteral("2"));
    // The list now has Ann and Cy as rows 0 and 1, while Cy is still row 2 of the data set.
    l->topLevelItem(0)->setCheckState(0, Qt::Checked);
    l->topLevelItem(1)->setCheckState(0, Qt::Checked);

    DialogScript script;
    script.form(
        [&](QDialog *d) {
            auto *f = static_cast<TEmailDlg3a *>(d);
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Send Email - Reservation Notice"));
            EXPECT_EQ(f->EditSubject->text(), QStringLiteral("Your reservation"));
            // The flags follow the data set's three rows, not the two left in the list. Using list
            // positions would mark Bo's deleted reservation instead of Cy's.
            EXPECT_EQ(f->SelectedLst, (QStringList{"1", "0", "1"}));
            f->ButtonSend->click();
            EXPECT_EQ(f->SentCount, 2);
            EXPECT_EQ(f->StatusBar1Panel0->text(), QStringLiteral("Message(s) sent."));
            EXPECT_FALSE(f->isVisible()); // "Close After Sending Email"
            return DialogScript::FormResult;
        },
        QStringLiteral("TEmailDlg3a"));
    dlg.BitBtn10Click();
    EXPECT_EQ(script.remaining(), 0);

    const QStringList m = peer.messages();
    ASSERT_EQ(m.size(), 2);
    const QString sent = DateToStr(Today);
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("FROM desk@library.test\nTO ann@home.test\nLOGIN clerk\n")))
        << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QStringLiteral("Subject: Your reservation\r\n")));
    // Each message starts again from the template, so the name and date of one borrower must not
    // carry over: Ann's hold ends on 17 March, Cy's on 13 March.
    EXPECT_EQ(decodedBody(m[0]),
              QStringLiteral("Dear Ann <BORROWER>,\r\n\"Drill\" is held until %1.\r\nSent %2")
                  .arg(DateToStr(Today.addDays(7)), sent));
    EXPECT_TRUE(m[1].startsWith(QStringLiteral("FROM desk@library.test\nTO cy@home.test\n")));
    EXPECT_EQ(decodedBody(m[1]),
              QStringLiteral("Dear Cy <BORROWER>,\r\n\"Drill\" is held until %1.\r\nSent %2")
                  .arg(DateToStr(Today.addDays(3)), sent));
}

TEST_F(DeskReserveTest, NoticeFailuresAreReportedAsFailed)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    const int idno = base + 1;
    item(idno, 1);
    reserve(idno, base, Today, Today, Today.addDays(7));
    reserve(idno, base + 2, Today); // Cy has no address
    reserve(idno, base + 1, Today);
    // Run again for every case, since the shared TmpClientDataSet may have been refilled. The
    // ticks are matched by position, so the query needs a fixed order.
    auto rows = [&] {
        dm->ExecQueryTmp(QStringLiteral("SELECT A.*, B.* FROM RESERVE A JOIN BORROWERS B ON "
                                        "A.BOR_IDNO=B.BOR_IDNO WHERE A.IDNO=%1 ORDER BY A.ID")
                             .arg(idno));
        return dm->TmpClientDataSet;
    };
    // A refused login counts as one failure, not three, because no message is tried. With a good
    // login the row without an address fails and the other two are sent. Failures still close the
    // dialog; having nothing ticked leaves it open.
    struct Case {
        const char *what;
        QString password;
        QStringList ticked;
        int sent, failed;
        QString status;
        bool connectBox, closed;
    } cases[] = {
        {"refused login",
         QStringLiteral("wrong"),
         {"1", "1", "1"},
         0,
         1,
         QStringLiteral("ERRORS! Some Message(s) could not be sent."),
         true,
         true},
        {"a row without address",
         QStringLiteral("s3cret"),
         {"1", "1", "1"},
         2,
         1,
         QStringLiteral("ERRORS! Some Message(s) could not be sent."),
         false,
         true},
        {"nothing ticked",
         QStringLiteral("s3cret"),
         {"0", "0", "0"},
         0,
         0,
         QStringLiteral("Message(s) sent."),
         false,
         false},
    };
    // The peer lives through all cases and keeps its messages, so the expected total runs on: 0,
    // then 2, then still 2.
    int delivered = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        useServer(peer.port, c.password);
        TEmailDlg3a dlg;
        dlg.ADataSet = rows();
        dlg.SelectedLst = c.ticked;
        dlg.FormShow();
        // Subject and text are set after FormShow, which loads the template and could otherwise
        // replace them.
        dlg.EditSubject->setText(QStringLiteral("Held for you"));
        dlg.Memo1->setPlainText(QStringLiteral("Dear <BORROWER>"));
        DialogScript script;
        if (c.connectBox)
            script.expect(QStringLiteral("Error! Could not connect to SMTP server."));
        dlg.ButtonSendClick();
        EXPECT_EQ(script.remaining(), 0);
        EXPECT_EQ(dlg.SentCount, c.sent);
        EXPECT_EQ(dlg.FailedCount, c.failed);
        EXPECT_EQ(dlg.StatusBar1Panel0->text(), c.status);
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.closed);
        // The button must be usable again after a failure too, so that the operator can retry.
        EXPECT_TRUE(dlg.ButtonSend->isEnabled());
        delivered += c.sent;
        // The password never reaches the log the operator sees.
        EXPECT_FALSE(dlg.Memo2->toPlainText().contains(QStringLiteral("s3cret")));
        EXPECT_EQ(peer.messages().size(), delivered);
    }
}
