// E-mail notices over a real library and a real SMTP peer: recipients
// merged by address, templates from the server, one message per address, a
// refused recipient counted as failed, Cancel between messages.
#include "Clock.h"
#include "EmailNotice.h"
#include "FormatSettings.h"
#include "ListWindow.h"
#include "LoansWindow.h"
#include "PrintedNotice.h"
#include "ReportRender.h"
#include "SmtpPeer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
// The fixed "today" of these tests. Loans are made on 23 February and fall due on 3 March 2025, so
// they are two days late whenever the tests run.
const QDate Today(2025, 3, 5);
}

// Sets up five borrowers with one late loan each, chosen for their addresses: two in one field
// (ANN), one shared by two people (BOB and CAROL), one the peer refuses (DAN) and none (EVE). The
// tests' counts follow from these rows, so a change here shifts the expected numbers below.
class NoticeTest : public MailTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the statements below already need dm.
        MailTest::SetUp();
        Clock::setNow(QDateTime(Today, QTime(12, 0)));
        // Emptied so that the fixed ids used below cannot collide with rows already there and the
        // record counts hold.
        for (const char *t : {"LOAN", "RESERVE", "FINES", "ITEMS", "INVENTORY", "BORROWERS"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // ANN is the only borrower with a postal address, which the test of the filled message
        // expects to see written out.
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, EMAIL, ADDRESS1, CITY, STATE, ZIP) VALUES "
            "(1, 'B1', 'ANN', 'ann@home.test; ann2@home.test', '1 Mill Lane', 'Leeds', 'WY', 'LS1')");
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, EMAIL) VALUES (2, 'B2', 'BOB', "
            "'bob@home.test')");
        // Same address as BOB's except for upper and lower case, so merging has to ignore case.
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, EMAIL) VALUES (3, 'B3', 'CAROL', "
            "'BOB@Home.test')");
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, EMAIL) VALUES (4, 'B4', 'DAN', "
            "'refused@home.test')");
        // EMAIL is left out, so EVE has a loan but cannot be mailed.
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME) VALUES (5, 'B5', 'EVE')");
        // Numbers item and loan alike, in list order: 1 DRILL for ANN, 2 SAW for BOB, 3 LEVEL for
        // CAROL, 4 SAW for EVE, 5 AXE for DAN. Barcodes follow from it, so BOB's saw is I2.
        int id = 1;
        // DAN's loan comes first by title and by newest.
        for (const auto &[bor, title] : std::initializer_list<std::pair<int, const char *>>{
                 {1, "DRILL"}, {2, "SAW"}, {3, "LEVEL"}, {5, "SAW"}, {4, "AXE"}}) {
            sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, '%2')")
                    .arg(id)
                    .arg(title));
            // The first arg call replaces every %1 at once, the next one %2, and the last call
            // fills %3 and %4 together. For EVE, id 4 and borrower 5 give barcodes I4 and B5.
            sql(QStringLiteral("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, "
                               "LOANDATE, DUEDATE) VALUES (%1, %1, %1, %2, 'I%1', 'B%2', '%3', '%4')")
                    .arg(id)
                    .arg(bor)
                    .arg(DateToSQLText(Today.addDays(-10)), DateToSQLText(Today.addDays(-2))));
            ++id;
        }
        // Large enough for the five loans to be displayed together.
        dm->PageSize = 50;
    }
    void TearDown() override
    {
        // Gives the clock back so that the fixed noon does not reach tests that run later.
        Clock::reset();
        MailTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // Takes the literal as UTF-8 and passes it to the overload above.
    void sql(const char *s) { sql(QString::fromUtf8(s)); }
    // Puts a template straight into the server's shared folder, as if it had been saved earlier.
    // The file is closed when the helper returns, so call it before opening a dialog that needs
    // the text. A failed ASSERT leaves only this helper, not the test that called it.
    void serverTemplate(const QString &name, const QString &text)
    {
        QDir().mkpath(server->dataDir() + QStringLiteral("/shared"));
        QFile f(server->dataDir() + QStringLiteral("/shared/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // Opens the loans window in manage mode, picks the third entry of ShowRG and calls the click
    // handler directly, so the filter is applied before the form is handed over. The caller owns
    // the form.
    std::unique_ptr<TLoansForm> overdueLoans()
    {
        auto f = std::make_unique<TLoansForm>();
        f->IsManageLoans = true;
        f->show();
        f->ShowRG->setCurrentIndex(2);
        f->ShowRGClick();
        return f;
    }
    // Finds a message by the second line of the peer's record, which must be exactly "TO " plus
    // the addresses, in the same case and order. Returns the first match, or an empty string when
    // there is none, which callers can assert on.
    static QString lineOf(const QStringList &messages, const QString &to)
    {
        for (const QString &m : messages)
            if (m.section(QLatin1Char('\n'), 1, 1) == QStringLiteral("TO ") + to)
                return m;
        return {};
    }
};

// Follows five loans to the mail: EVE drops out, BOB and CAROL merge, and of the three messages
// left the peer accepts two and refuses DAN's.
TEST_F(NoticeTest, EmailAllSendsOneFilledMessagePerAddressAndCountsTheRefusedOne)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    useServer(peer.port);
    // The first line of the template becomes the subject and the rest the body.
    serverTemplate(QStringLiteral("email_overdue.txt"),
                   QStringLiteral("Overdue items\nDear <BORROWER>,\n<ADDRESS>\n<ITEM_LIST><I_BARCODE>\n"
                                  "Sent <DATE> to <B_BARCODE>\n"));
    auto f = overdueLoans();
    ASSERT_EQ(f->List->Rows->RecordCount(), 5);

    TEmailDlg3 *dlg = nullptr;
    DialogScript script;
    // The script is set before the button is clicked, because the dialog is handled while that
    // click is still running. The callback does the work of the user, and its return value is the
    // dialog's result.
    script.form(
        [&](QDialog *d) {
            dlg = static_cast<TEmailDlg3 *>(d);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Send Email - Overdue/Reminder Notices"));
            EXPECT_EQ(dlg->EditSubject->text(), QStringLiteral("Overdue items"));
            // EVE has no address; BOB shares CAROL's, whose LEVEL comes before his SAW.
            QStringList lines;
            // Column 1 holds the name. The lines are sorted because their order in the list is not
            // what is tested here.
            for (int i = 0; i < dlg->ListView1->topLevelItemCount(); ++i)
                lines << dlg->ListView1->topLevelItem(i)->text(1);
            lines.sort();
            EXPECT_EQ(lines, (QStringList{"ANN", "CAROL", "DAN"}));
            dlg->ButtonSend->click();
            // ANN's message and the shared one are sent; DAN's is refused, and that must not keep
            // the others from going out.
            EXPECT_EQ(dlg->SentCount, 2);
            EXPECT_EQ(dlg->FailedCount, 1);
            EXPECT_EQ(dlg->StatusText->text(), QStringLiteral("ERRORS! Some Message(s) could not be sent."));
            for (int i = 0; i < dlg->ListView1->topLevelItemCount(); ++i) {
                QTreeWidgetItem *it = dlg->ListView1->topLevelItem(i);
                // Compares two truths, so it fails both when DAN is not marked as failed and when
                // anyone else is.
                EXPECT_EQ(it->text(3).startsWith(QStringLiteral("Failed")),
                          it->text(1) == QLatin1String("DAN"))
                    << it->text(3).toStdString();
            }
            return int(mrOk);
        },
        QStringLiteral("TEmailDlg3"));
    f->EmailAllBtn->click();
    // Still null if the dialog never opened, in which case none of the checks in the callback ran.
    // The pointer is only compared here, not used.
    ASSERT_NE(dlg, nullptr);

    const QStringList m = peer.messages();
    ASSERT_EQ(m.size(), 2);
    // ANN's two addresses are recipients of one message. The shared address appears in CAROL's
    // spelling, since her row comes first.
    const QString ann = lineOf(m, QStringLiteral("ann@home.test ann2@home.test"));
    const QString bob = lineOf(m, QStringLiteral("BOB@Home.test"));
    ASSERT_FALSE(ann.isEmpty());
    ASSERT_FALSE(bob.isEmpty());
    EXPECT_TRUE(ann.contains(QStringLiteral("Subject: Overdue items\r\n")));
    const QString due = DateToStr(Today.addDays(-2));
    // The barcode tag stands on the line of the item list and is filled for the item, giving "1)
    // DRILL I1". The blank line after the address comes from the filling, as the template has
    // none. Passing both dates in one arg call keeps the first from being scanned for
    // placeholders.
    EXPECT_EQ(decodedBody(ann),
              QStringLiteral("Dear ANN,\r\n1 Mill Lane\r\nLeeds, WY LS1\r\n\r\n1) DRILL I1\r\n"
                             "    Due: %1\r\nSent %2 to B1")
                  .arg(due, DateToStr(Today)));
    // One message lists the rows of both borrowers of the shared address.
    const QString bobBody = decodedBody(bob);
    // The greeting uses the name of the first row, while the list below it must carry the loans of
    // both. The item numbers are left open.
    EXPECT_TRUE(bobBody.startsWith(QStringLiteral("Dear CAROL,"))) << bobBody.toStdString();
    EXPECT_TRUE(bobBody.contains(QStringLiteral(") SAW I2"))) << bobBody.toStdString();
    EXPECT_TRUE(bobBody.contains(QStringLiteral(") LEVEL I3"))) << bobBody.toStdString();
}

// "Email All" of "Display Fine Summary": one message per borrower with the
// balance, and the dialog ready again after the run.
TEST_F(NoticeTest, FineSummaryEmailAllSendsTheBalance)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    useServer(peer.port);
    dm->UseFines = true;
    // A negative amount is owed and a positive one is credit: ANN owes 3.00, while BOB's balance
    // of 2 leaves nothing due.
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (1, 1, '2025-03-01', -3, 'fine')");
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (2, 2, '2025-03-01', 2, 'payment')");
    serverTemplate(QStringLiteral("email_fine.txt"),
                   QStringLiteral("Fines\nDear <BORROWER>,\n<FINE_LIST>\n"));
    TLoansForm f;
    f.IsManageFines = true;
    f.show();
    // Clicks near the left edge, on the box itself; a check box reacts only over its box and
    // label, so the middle of a wide one could miss.
    QTest::mouseClick(f.FineSummaryCB, Qt::LeftButton, {}, QPoint(6, f.FineSummaryCB->height() / 2));
    ASSERT_TRUE(f.FineSummary());
    // One row per borrower with entries in FINES, here ANN and BOB.
    ASSERT_EQ(f.List->Rows->RecordCount(), 2) << f.List->LastError.toStdString();
    TEmailDlg3 *dlg = nullptr;
    DialogScript script;
    script.form(
        [&](QDialog *d) {
            dlg = static_cast<TEmailDlg3 *>(d);
            QTest::mouseClick(dlg->ButtonSend, Qt::LeftButton);
            EXPECT_EQ(dlg->SentCount, 2);
            // The run must undo what it changed for its duration: the button works again and no
            // wait cursor is left on the application.
            EXPECT_TRUE(dlg->ButtonSend->isEnabled());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            return int(mrOk);
        },
        QStringLiteral("TEmailDlg3"));
    QTest::mouseClick(f.EmailAllBtn, Qt::LeftButton);
    ASSERT_NE(dlg, nullptr);
    const QStringList m = peer.messages();
    ASSERT_EQ(m.size(), 2);
    const QString ann = decodedBody(lineOf(m, QStringLiteral("ann@home.test ann2@home.test")));
    // BOB is mailed in his own spelling here, because CAROL has no fines and so no row to merge
    // with.
    const QString bob = decodedBody(lineOf(m, QStringLiteral("bob@home.test")));
    EXPECT_TRUE(ann.startsWith(QStringLiteral("Dear ANN,\r\n\r\nFines Due : 3.00"))) << ann.toStdString();
    EXPECT_TRUE(bob.startsWith(QStringLiteral("Dear BOB,\r\n\r\nNo fines are due."))) << bob.toStdString();
}

// Calls the dialog directly, without a loans window, and cancels while the first of three messages
// is under way.
TEST_F(NoticeTest, CancelStopsBetweenMessages)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    useServer(peer.port);
    // DAN gets an address the peer accepts, so a failure count above zero could not be put down to
    // the refusal.
    sql("UPDATE BORROWERS SET EMAIL = 'dan@home.test' WHERE BOR_IDNO = 4");
    // Fills the query that the dialog takes its borrowers from, so it has to run before Prepare.
    dm->ExecQueryTmp2(QStringLiteral("SELECT * FROM BORROWERS ORDER BY BOR_IDNO"));
    TEmailDlg3 dlg;
    // The properties choose what Prepare collects and must be set before it. Five borrowers give
    // three lines: ANN, the shared address and DAN.
    dlg.setProperty("IsBorrowers", true);
    dlg.setProperty("SendAll", true);
    dlg.Prepare();
    ASSERT_EQ(dlg.ListView1->topLevelItemCount(), 3);
    // Queued now and delivered when the send run first lets events through. One message is out by
    // then, and the other two must stay unsent without counting as failed.
    QTimer::singleShot(0, dlg.BtnCancel, &QPushButton::click);
    dlg.ButtonSendClick();
    EXPECT_EQ(dlg.SentCount, 1);
    EXPECT_EQ(dlg.FailedCount, 0);
    ASSERT_EQ(peer.messages().size(), 1);
    // The borrower windows' plain notice: subject and the date line.
    EXPECT_TRUE(peer.messages()[0].contains(QStringLiteral("Subject: Notice\r\n")));
    EXPECT_EQ(decodedBody(peer.messages()[0]), DateToStr(Today) + QStringLiteral("\r\n"));
}

// With only EVE selected there is nobody to write to, so the dialog says so and leaves Send
// disabled.
TEST_F(NoticeTest, NoAddressDisablesSend)
{
    dm->ExecQueryTmp2(QStringLiteral("SELECT * FROM BORROWERS WHERE BOR_IDNO = 5"));
    DialogScript script;
    // Announced before the dialog is built, so that the message is answered when it appears
    // instead of blocking the test.
    script.expect(QStringLiteral("have no email addresses"));
    TEmailDlg3 dlg;
    dlg.setProperty("IsBorrowers", true);
    dlg.Prepare();
    EXPECT_FALSE(dlg.ButtonSend->isEnabled());
}

// Fills the template without sending anything and compares the lines for two fine modes over the
// same rows.
TEST_F(NoticeTest, FineListsByMode)
{
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (1, 2, '2025-03-01', -4.5, 'Late')");
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (2, 2, '2025-03-02', 1.25, 'Paid')");
    sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (3, 1, '2025-03-02', -9, 'Lost')");
    // The result holds both of BOB's rows and also ANN's fine of 9. Her row must be left out for
    // BOB; counted in, it would raise his total from 3.25 to 12.25.
    dm->ExecQuery3(QStringLiteral("SELECT A.*, C.EMAIL FROM FINES A JOIN BORROWERS C ON A.BOR_IDNO = "
                                  "C.BOR_IDNO WHERE A.AMOUNT < 0 OR A.BOR_IDNO = 2 ORDER BY A.ID"));
    // Built by hand in place of the dialog's merging; the id "2" matches the BOR_IDNO of BOB's
    // rows.
    const TNoticeRecipient bob{QStringLiteral("bob@home.test"),
                               QStringLiteral("BOB"),
                               {},
                               QStringLiteral("2"),
                               QStringLiteral("B2")};
    const QString d1 = DateToStr(QDate(2025, 3, 1)), d2 = DateToStr(QDate(2025, 3, 2));
    struct Case {
        TFineMode mode;
        QStringList want;
    } cases[] = {
        {fmFines,
         {"<BORROWER>:", "", "All Fines (payments not listed) :", "", "1) " + d1 + " Late : 4.50",
          "2) " + d2 + " Paid : 1.25"}},
        {fmAll,
         {"<BORROWER>:", "", "All Fines and Payments :", "", "1) " + d1 + " Late : 4.50",
          "2) " + d2 + " Paid : 1.25", "", "Fines Due : 3.25"}},
    };
    for (const Case &c : cases) {
        TNoticeKind k;
        k.IsFine = true;
        k.FineMode = c.mode;
        QStringList want = c.want;
        // The table keeps the raw tag in the first line; the filled name replaces it before
        // comparing.
        want[0] = QStringLiteral("BOB:");
        // Two template lines grow into several, as the fine list brings its own blank lines and
        // heading. Amounts appear without a sign, and only fmAll adds the total: 4.50 less 1.25 is
        // 3.25.
        EXPECT_EQ(FillNoticeTemplate(k, dm->ClientDataSet3, bob, {"<BORROWER>:", "<FINE_LIST>"}), want)
            << int(c.mode);
    }
}

namespace {
// Collects the texts of a page in drawing order and passes over operations of other kinds, for
// which get_if gives null.
QStringList pageTexts(const TReportPage &page)
{
    QStringList out;
    for (const TReportOp &op : page.ops)
        if (const auto *t = std::get_if<TTextOp>(&op))
            out << t->text;
    return out;
}
} // namespace

// Takes a template from the editor through the server to the print dialog, then checks how the
// finished document is split into pages.
TEST_F(NoticeTest, PrintedNoticesOnePerBorrowerFromTheSavedTemplate)
{
    // The editor saves the template and the server gets it.
    {
        TEmailMsgForm editor;
        // The fifth choice is the message that is stored as prt_overdue.txt, the file read back
        // below.
        editor.RadioGroup1[4]->click();
        editor.Memo1->setPlainText(
            QStringLiteral("OVERDUE NOTICE\nDear <BORROWER>,\n<ITEM_LIST>\nEnd of notice"));
        // Ready before the save button is clicked, since the question comes up during the click.
        // The block ends the editor and this script before the print dialog gets its own.
        DialogScript script;
        script.answer(mrYes, QStringLiteral("save this message"));
        editor.BitBtn2->click();
    }
    // Read from the server's own folder, which shows that the text arrived there and was not just
    // kept by the client.
    QFile shared(server->dataDir() + QStringLiteral("/shared/prt_overdue.txt"));
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shared.readAll().startsWith("OVERDUE NOTICE\nDear <BORROWER>,"));
    // ANN's notice runs over a page.
    for (int id = 100; id < 170; ++id)
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, LOANDATE, "
                "DUEDATE) VALUES (%1, 1, 1, 1, 'I1', 'B1', '%2', '%3')")
                .arg(id)
                .arg(DateToSQLText(Today.addDays(-10)), DateToSQLText(Today.addDays(-2))));

    // Print All covers the displayed rows: every loan on one page.
    dm->PageSize = 0;
    // There are now 75 loans, 71 of them ANN's, which is more than the page of 50 from SetUp would
    // display.
    auto f = overdueLoans();
    // Declared outside the callback so that the pages can still be examined once the dialog is
    // closed.
    TReportDocument doc;
    DialogScript script;
    script.form(
        [&](QDialog *d) {
            auto *dlg = static_cast<TNoticesDlg *>(d);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Print Overdue/Reminder Notices"));
            EXPECT_TRUE(dlg->Memo1->toPlainText().startsWith(QStringLiteral("OVERDUE NOTICE\n")));
            // One line per borrower; the last one left out.
            EXPECT_EQ(dlg->ListView1->topLevelItemCount(), 5);
            // All five borrowers are listed, EVE included, because a printed notice needs no
            // e-mail address.
            QTreeWidgetItem *last = dlg->ListView1->topLevelItem(4);
            // Unchecked before the document is built, which leaves four notices.
            last->setCheckState(0, Qt::Unchecked);
            doc = dlg->BuildDocument();
            // Removes itself and the PDF at the end of the callback.
            QTemporaryDir out;
            QString error;
            EXPECT_TRUE(WritePdf(doc, out.filePath(QStringLiteral("n.pdf")), &error)) << error.toStdString();
            QFile pdf(out.filePath(QStringLiteral("n.pdf")));
            // The file is read only if it could be opened; its first five bytes mark it as a PDF.
            EXPECT_TRUE(pdf.open(QIODevice::ReadOnly) && pdf.read(5) == "%PDF-");
            return int(mrCancel);
        },
        QStringLiteral("TNoticesDlg"));
    f->PrintAllBtn->click();
    // Four notices with at least one running over make five pages or more. The check also protects
    // the page lookups that follow.
    ASSERT_GE(doc.pages.size(), 5);
    // Every notice starts a page with its first line; ANN's goes on over two.
    QStringList starts;
    for (const TReportPage &p : doc.pages) {
        const QStringList t = pageTexts(p);
        // A page without text would have no first line to take below.
        ASSERT_FALSE(t.isEmpty());
        starts << t.first();
    }
    EXPECT_EQ(starts.count(QStringLiteral("OVERDUE NOTICE")), 4);
    // The index of the page that greets ANN, which is where her notice begins.
    const int ann = int(std::find_if(doc.pages.begin(), doc.pages.end(),
                                     [](const TReportPage &p) {
                                         return pageTexts(p).contains(QStringLiteral("Dear ANN,"));
                                     }) -
                        doc.pages.begin());
    // Moves on to the next page that opens a notice, or to the end of the document. If ANN's
    // notice starts on page 0 and fills two pages, end becomes 2.
    int end = ann + 1;
    while (end < doc.pages.size() && starts[end] != QStringLiteral("OVERDUE NOTICE"))
        ++end;
    EXPECT_GE(end - ann, 2);
    // The other three notices take one page each, so with two pages for ANN the document has five.
    EXPECT_EQ(doc.pages.size(), 3 + (end - ann));
    // The closing line belongs after the last item, so it must be missing on ANN's first page and
    // present on her last.
    EXPECT_FALSE(pageTexts(doc.pages[ann]).contains(QStringLiteral("End of notice")));
    EXPECT_TRUE(pageTexts(doc.pages[end - 1]).contains(QStringLiteral("End of notice")));
    EXPECT_TRUE(pageTexts(doc.pages.last()).contains(QStringLiteral("End of notice")));
}
