// Receipts, quantity removal and the record editors of the desk, against a
// real library: templates fetched from the server, the receipt printed to
// PDF and mailed to a local SMTP peer, and the ITEMS, QTY and LOAN rows read
// back after a removal.
#include "BorrowerEditor.h"
#include "Clock.h"
#include "DeskWindow.h"
#include "EmailNotice.h"
#include "FormatSettings.h"
#include "ItemEditor.h"
#include "Quantity.h"
#include "Receipt.h"
#include "RegisterBorrowers.h"
#include "RegisterEntry.h"
#include "RegisterLoans.h"
#include "ReportPreview.h"
#include "SmtpPeer.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

// Readable values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Every date in the fixture is counted from this one, and SetUp sets Clock to noon of it, so which
// loans count as today's does not depend on the day the tests run.
const QDate Today(2025, 3, 5);
}

// Each test starts from the same two borrowers and four loans, all lent to ANN. The usual order in
// a test is: change rows or dm settings, open() a desk, scan() a borrower or unit, then drive the
// desk's buttons or build a receipt() from its loans.
class ReceiptTest : public MailTest {
protected:
    void SetUp() override
    {
        // The base must be set up first, since everything below uses dm. A failed ASSERT there
        // only returns from the base method, so the fatal failure has to be asked for here, or the
        // SQL below would still run.
        MailTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterEntryWindows(); // the record editors and the e-mail dialog
        RegisterBorrowersWindows();
        RegisterLoansWindows();
        Clock::setNow(QDateTime(Today, QTime(12, 0)));
        // LOAN and QTY rows refer to units, units to INVENTORY, loans to borrowers, so the
        // referring tables are emptied first.
        for (const char *t : {"LOAN", "QTY", "ITEMS", "INVENTORY", "BORROWERS"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Only ANN gets an address; the e-mail test depends on it. BOB has no loans here, and
        // tests that need one for him insert it themselves.
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, EMAIL, STATUS) VALUES "
            "(1, 'B1', 'ANN', 'ann@home.test', 'Active')");
        sql("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, STATUS) VALUES (2, 'B2', 'BOB', 'Active')");
        // Loaned today (DRILL with notes, SAW), yesterday (LEVEL), dated tomorrow (AXE).
        const struct {
            int id;
            const char *title;
            int days;
            const char *notes;
        } loans[] = {
            {1, "DRILL", 0, "handle loose"}, {2, "SAW", 0, ""}, {3, "LEVEL", -1, ""}, {4, "AXE", 1, ""}};
        // Loan, item and unit numbers are tied together: loan 1 is item 1, unit 11, barcode I11,
        // and loan 4 is item 4, unit 14, barcode I14. The tests quote these barcodes directly.
        for (const auto &l : loans) {
            sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, '%2')")
                    .arg(l.id)
                    .arg(l.title));
            unit(10 + l.id, l.id);
            // %1 stands twice, as loan ID and ITEM_IDNO, and %2 gives both the unit and its
            // barcode. The last arg call fills %3 to %5 in one pass, so a text put in for one of
            // them is not searched for markers again. Empty notes become NULL, not an empty
            // string.
            sql(QStringLiteral(
                    "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, "
                    "LOANDATE, DUEDATE, NOTES) VALUES (%1, %2, %1, 1, 'I%2', 'B1', '%3', '%4', %5)")
                    .arg(l.id)
                    .arg(10 + l.id)
                    .arg(DateToSQLText(Today.addDays(l.days)), DateToSQLText(Today.addDays(l.days + 7)),
                         *l.notes ? QStringLiteral("'%1'").arg(QLatin1String(l.notes))
                                  : QStringLiteral("NULL")));
        }
        // The scripts find the removal dialog under this name. TearDown takes the registration
        // back, so it does not outlast the test.
        RegisterWindow(QStringLiteral("TSetQtyForm"), [](QWidget *o) { return new TSetQtyForm(o); });
    }
    void TearDown() override
    {
        // The desk is destroyed first, while the window registry, the fixed clock and what the
        // base set up are still in place.
        desk.reset();
        UnregisterWindow(QStringLiteral("TSetQtyForm"));
        Clock::reset();
        MailTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    void sql(const char *s) { sql(QString::fromUtf8(s)); }
    void unit(int id, int idno, const QString &type = QStringLiteral("UNIQUE"), int total = 1, int loaned = 0)
    {
        sql(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE, TOTAL_QTY, LOANED_QTY) "
                           "VALUES (%1, %2, 'I%1', 'N', '%3', %4, %5)")
                .arg(id)
                .arg(idno)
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
    // The file is opened without text translation, so line ends arrive on the server exactly as
    // given, and it is closed when f goes out of scope. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    void serverTemplate(const QString &name, const QString &text)
    {
        QDir().mkpath(server->dataDir() + QStringLiteral("/shared"));
        QFile f(server->dataDir() + QStringLiteral("/shared/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // May be called again within a test: the new desk is built before the old one is destroyed.
    // FormShow is called directly and the window itself is not shown, so tests check visibility
    // relative to the desk.
    TCheckIOForm &open()
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->FormShow();
        return *desk;
    }
    // Runs the timer's handler at once instead of waiting for it, so the scan has been handled
    // when this returns.
    void scan(const QString &code)
    {
        desk->SetScanText(code);
        desk->BarcodeTimerTimer();
    }
    // Takes the borrower from the desk and the heading, quantity flag and field names from dm at
    // the moment of the call. After changing any of them a test must call this again; an earlier
    // TReceipt keeps the old values.
    TReceipt receipt(TClientDataSet *loans)
    {
        TReceiptSource s;
        s.Loans = loans;
        s.BorIdno = desk->B_Idno;
        s.BorName = desk->B_Name;
        s.Today = Today;
        s.Heading = dm->ReceiptHeading;
        s.UseQuantity = dm->UseQuantity;
        s.TitleField = dm->LibTitleField;
        s.LoanDateField = dm->LoanLoanDateField;
        s.DueDateField = dm->LoanDueDateField;
        s.QtyOutField = dm->LoanQtyOutField;
        return TReceipt(s);
    }
    // The item lines of one loan of the fixture.
    static QStringList item(int n, const QString &title, const QString &barcode, int days)
    {
        // item(2, "SAW", "I12", 0) gives "2) SAW", the indented barcode, a loan date of Today and
        // a due date of Today + 7, matching the rows from SetUp. The empty line that follows a
        // loan in template lists is not included; callers add it.
        return {QStringLiteral("%1) ").arg(n) + title, QStringLiteral("    ") + barcode,
                QStringLiteral("    Loan Date: ") + DateToStr(Today.addDays(days)),
                QStringLiteral("    Due: ") + DateToStr(Today.addDays(days + 7))};
    }
    // The texts of a printed document, page by page.
    static QStringList printed(const TReportDocument &doc)
    {
        // Only text operations are collected; other drawing on the page is skipped.
        QStringList out;
        for (const TReportPage &p : doc.pages)
            for (const TReportOp &op : p.ops)
                if (const auto *t = std::get_if<TTextOp>(&op))
                    out << t->text;
        return out;
    }
    // Null until open() is called, so scan() and receipt() must not be used before it.
    std::unique_ptr<TCheckIOForm> desk;
};

// Runs FromTemplate over a table of small templates and compares whole line lists, so an extra or
// missing empty line fails as well.
TEST_F(ReceiptTest, TemplateModes)
{
    open();
    scan(QStringLiteral("B1"));
    ASSERT_EQ(desk->B_Idno, QStringLiteral("1"));
    // The set holds all four loans, LEVEL included. Leaving out the older ones is the work of the
    // receipt, not of this query.
    TClientDataSet *loans = desk->ReceiptLoans();
    ASSERT_EQ(loans->RecordCount(), 4);
    const QString date = DateToStr(Today);
    // Rows newest first: AXE (tomorrow), LEVEL (yesterday), SAW, DRILL.
    const QStringList axe = item(1, QStringLiteral("AXE"), QStringLiteral("I14"), 1);
    // Numbers count the listed loans, not the rows: LEVEL is the second row but is skipped, so SAW
    // gets 2.
    const QStringList saw = item(2, QStringLiteral("SAW"), QStringLiteral("I12"), 0);
    const QStringList drill = item(3, QStringLiteral("DRILL"), QStringLiteral("I11"), 0);
    // AXE, dated tomorrow, tells the modes apart: the list markers include it, the block does not.
    // In the first case two empty lines follow DRILL, one closing the loan and one being what is
    // left of the marker line. FIELD<LOAN:NOTES> comes out empty in the field case because the
    // current loan is AXE, whose notes are NULL. Once a template has FIELD markers, <BOOK_LIST> is
    // left as plain text.
    struct Case {
        const char *name;
        QString tmpl;
        QStringList want;
    } cases[] = {
        {"list: the loans from today on, each with an empty line, above the rest of the marker line",
         QStringLiteral("Receipt for <BORROWER> <BORROWER>\n<DATE>\n<BOOK_LIST>\nThanks, <BORROWER>"),
         QStringList{QStringLiteral("Receipt for ANN <BORROWER>"), date}
             << axe << QString() << saw << QString() << drill << QString() << QString()
             << QStringLiteral("Thanks, ANN")},
        {"item-list marker, rest of the line kept", QStringLiteral("Items: <ITEM_LIST>end"),
         QStringList() << axe << QString() << saw << QString() << drill << QString()
                       << QStringLiteral("Items: end")},
        {"field: current loan, borrower, wrong case, unclosed marker",
         QStringLiteral("FIELD<LOAN:NOTES>\nMail FIELD<BORROWERS:EMAIL>.\nFIELD<borrowers:EMAIL>\n"
                        "x FIELD<LOAN:NOTES\n<BOOK_LIST>"),
         {QString(), QStringLiteral("Mail ann@home.test."), QString(), QStringLiteral("x LOAN:NOTES"),
          QStringLiteral("<BOOK_LIST>")}},
        {"block: header once, the block per loan dated today, footer once; one marker a line",
         QStringLiteral("Head <BORROWER>\n<LIST_START>\n* FIELD<LOAN:I_BARCODE> FIELD<LOAN:NOTES>\n"
                        "FIELD<INVENTORY:ITEM_NAME>\nFIELD<ITEMS:BARCODE>\n<LIST_END>\nFoot"),
         {QStringLiteral("Head ANN"), QStringLiteral("* I12 FIELD<LOAN:NOTES>"), QStringLiteral("SAW"),
          QStringLiteral("I12"), QStringLiteral("* I11 FIELD<LOAN:NOTES>"), QStringLiteral("DRILL"),
          QStringLiteral("I11"), QStringLiteral("Foot")}},
        {"a start line without an end line is no block", QStringLiteral("<LIST_START>\n<BOOK_LIST>"),
         QStringList{QStringLiteral("<LIST_START>")} << axe << QString() << saw << QString() << drill
                                                     << QString() << QString()},
    };
    for (const Case &c : cases) {
        // The field case reads the current loan, so each template has to start on the first row.
        loans->First();
        EXPECT_EQ(receipt(loans).FromTemplate(c.tmpl.split(QLatin1Char('\n'))), c.want) << c.name;
        // Building the text walks through the loans, but the desk shares this set, so the cursor
        // must be back where it was.
        EXPECT_EQ(loans->RecNo(), 1) << c.name;
    }
}

// Follows one desk through the built-in layout, the heading, a server template and the preview.
// The steps build on each other: the template put on the server stays in force for the preview.
TEST_F(ReceiptTest, PrintedFromTheServerTemplateElseBuiltInAndSavedAsPdf)
{
    // A title long enough to be cut on the printed line.
    const QString longTitle = QString(150, QLatin1Char('W'));
    // Item 2 is SAW. The title is changed before the desk opens, so the loans it reads already
    // carry the long one.
    sql(QStringLiteral("UPDATE INVENTORY SET ITEM_NAME='%1' WHERE IDNO=2").arg(longTitle));
    open();
    // Without a borrower there is nothing to print; the scan below is what enables the three
    // buttons.
    EXPECT_FALSE(desk->PrintBtn->isEnabled());
    scan(QStringLiteral("B1"));
    EXPECT_TRUE(desk->PrintBtn->isEnabled());
    EXPECT_TRUE(desk->PreviewBtn->isEnabled());
    EXPECT_TRUE(desk->EmailBtn->isEnabled());

    // No template on the server and no heading: the built-in layout.
    dm->ReceiptHeading.clear();
    TReceiptText builtIn = receipt(desk->ReceiptLoans()).BuiltIn(true);
    EXPECT_EQ(builtIn.Lines.mid(0, 6), (QStringList{QString(), DateToStr(Today) + QStringLiteral("  "),
                                                    QStringLiteral("Borrowed By: ANN"), QString(), QString(),
                                                    QStringLiteral("1) AXE")}));
    EXPECT_EQ(builtIn.LoanEnds, (QList<int>{9, 13, 17}));
    QStringList texts = printed(desk->RvSystem1Print());
    // The next checks index into the list, so a short one must end the test here.
    ASSERT_GE(texts.size(), 5);
    // The built-in text begins with an empty line, yet the first printed text is the date: empty
    // lines take no text operation of their own.
    EXPECT_EQ(texts[0], DateToStr(Today) + QStringLiteral("  "));
    EXPECT_EQ(texts[1], QStringLiteral("Borrowed By: ANN"));
    // The title is cut to 97 characters plus three dots, 100 in all; the number in front is not
    // counted.
    EXPECT_TRUE(texts.contains(QStringLiteral("2) ") + longTitle.left(97) + QStringLiteral("...")));
    EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("LEVEL")));

    // The heading goes on the date line, an empty line below it.
    dm->ReceiptHeading = QStringLiteral("City Tool Library");
    builtIn = receipt(desk->ReceiptLoans()).BuiltIn(true);
    EXPECT_EQ(builtIn.Lines.mid(0, 4),
              (QStringList{QString(), DateToStr(Today) + QStringLiteral("  City Tool Library   "), QString(),
                           QStringLiteral("Borrowed By: ANN")}));

    // A template on the server wins, fetched at every print.
    serverTemplate(QStringLiteral("prt_receipt.txt"),
                   QStringLiteral("Receipt <BORROWER>\r\n<BOOK_LIST>\r\n"));
    // The same desk prints again without being reopened, which shows that the template is not
    // remembered from the earlier print. The exact match on the first line also shows that the
    // carriage return is stripped.
    texts = printed(desk->RvSystem1Print());
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), QStringLiteral("Receipt ANN"));
    EXPECT_FALSE(texts.contains(QStringLiteral("Borrowed By: ANN")));

    // Preview,Print: the preview saves the receipt as PDF.
    const QString pdf = FApp->filePath(QStringLiteral("receipt.pdf"));
    // The script has to be in place before the click, because the preview is modal and the click
    // returns only after the dialog has been answered.
    DialogScript script;
    script.form(
        [&](QDialog *d) {
            auto *p = static_cast<TReportPreviewForm *>(d);
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Report Preview"));
            EXPECT_TRUE(p->SaveAs(pdf));
            return int(mrOk);
        },
        QStringLiteral("TReportPreviewForm"));
    desk->PreviewBtn->click();
    QProcess toText;
    // Needs the pdftotext program on the search path; "-" sends the text to standard output.
    // Reading the file back checks the text in the PDF itself, not just that a file was written.
    toText.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(toText.waitForFinished(60000));
    const QString pdfText = QString::fromUtf8(toText.readAllStandardOutput());
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Receipt ANN"))) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(QStringLiteral("1) AXE"))) << pdfText.toStdString();
}

TEST_F(ReceiptTest, WithQuantitiesAConsumableHandedOutTodayIsListed)
{
    // Switched on before the desk opens, with SetMainFields after the flag, so that desk and
    // receipt work with the quantity fields.
    dm->UseQuantity = true;
    dm->SetMainFields();
    sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (5, 'TAPE')");
    unit(15, 5, QStringLiteral("CONSUMABLE"), 20);
    // Born returned: its return date lies before its loan date.
    sql(QStringLiteral("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, "
                       "RETURNDATE, OUT_QTY, IN_QTY) VALUES (5, 15, 5, 1, 'I15', '%1', '%1', '%2', 5, 0)")
            .arg(DateToSQLText(Today), DateToSQLText(Today.addDays(-1))));
    // Returned in the usual way: not on the receipt.
    sql(QStringLiteral("UPDATE LOAN SET RETURNDATE='%1', OUT_QTY=1, IN_QTY=1 WHERE ID=2")
            .arg(DateToSQLText(Today)));
    open();
    scan(QStringLiteral("B1"));
    // The 5 comes from OUT_QTY of the loan, not from the 20 units in stock. Both loans have a
    // return date, so having one cannot be the reason to drop a loan: TAPE must stay while SAW
    // goes.
    const QStringList lines = receipt(desk->ReceiptLoans()).BuiltIn(false).Lines;
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("1) TAPE\n    I15\n    Quantity : 5\n"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("SAW"))) << all.toStdString();
}

// Sends twice from the same desk, first with the built-in text and then with a template, and
// compares the second message as the peer received it.
TEST_F(ReceiptTest, EmailedToTheBorrowerFromTheServerTemplate)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    // The mail settings must point at the peer's port before the desk sends anything.
    useServer(peer.port);
    open();
    scan(QStringLiteral("B1"));
    // Each call sets up its own script and clicks the e-mail button. The text is read from the
    // dialog before sending, so body holds what the user would see, while peer.messages() holds
    // what went out.
    const auto send = [&](QString *body) {
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *dlg = static_cast<TEmailDlg3 *>(d);
                EXPECT_EQ(dlg->EditSubject->text(), QStringLiteral("Receipt"));
                EXPECT_FALSE(dlg->ComboBox1->isVisible());
                EXPECT_EQ(dlg->ListView1->topLevelItemCount(), 1);
                *body = dlg->Memo1->toPlainText();
                dlg->ButtonSend->click();
                // Checked straight after the click, so sending has to be finished when the click
                // returns.
                EXPECT_EQ(dlg->SentCount, 1);
                // Returned where the form's own button has already ended the dialog, in place of a
                // fixed result such as mrOk.
                return DialogScript::FormResult;
            },
            QStringLiteral("TEmailDlg3"));
        desk->EmailBtn->click();
    };
    QString body;
    // Without a template: the built-in body, the heading on a line of its own.
    dm->ReceiptHeading = QStringLiteral("City Tool Library");
    // In the mail the heading stands below the date, while the printed layout has both on one
    // line.
    send(&body);
    EXPECT_TRUE(body.startsWith(QStringLiteral("\n") + DateToStr(Today) +
                                QStringLiteral("  \nCity Tool Library   \n\nBorrowed By: ANN\n\n\n1) AXE\n")))
        << body.toStdString();

    serverTemplate(QStringLiteral("email_receipt.txt"), QStringLiteral("Dear <BORROWER>,\n<BOOK_LIST>Bye\n"));
    send(&body);
    const QStringList m = peer.messages();
    // The first message is the built-in one; the checks below index the second.
    ASSERT_EQ(m.size(), 2);
    EXPECT_TRUE(m[1].contains(QStringLiteral("TO ann@home.test\n"))) << m[1].toStdString();
    EXPECT_TRUE(m[1].contains(QStringLiteral("Subject: Receipt\r\n")));
    const QStringList want = QStringList{QStringLiteral("Dear ANN,")}
                             << item(1, QStringLiteral("AXE"), QStringLiteral("I14"), 1) << QString()
                             << item(2, QStringLiteral("SAW"), QStringLiteral("I12"), 0) << QString()
                             << item(3, QStringLiteral("DRILL"), QStringLiteral("I11"), 0) << QString()
                             << QStringLiteral("Bye");
    // Lines are joined with CRLF as in the message. "Bye" follows the marker on its line and so
    // lands below the list; the template's final line break adds nothing to the expected text.
    EXPECT_EQ(decodedBody(m[1]), want.join(QStringLiteral("\r\n")));
}

// Adds quantities to the receipt fixture and an item 9 without units. Each test inserts unit 91
// itself, with the type and counts it needs, and units() and qtyRows() read back that unit only.
class RemoveQtyTest : public ReceiptTest {
protected:
    void SetUp() override
    {
        ReceiptTest::SetUp();
        if (HasFatalFailure())
            return;
        // Set before any test calls open(), because the desks opened later are to work with
        // quantities.
        dm->UseQuantity = true;
        dm->SetMainFields();
        sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9, 'CLAMP')");
    }
    // Answers the removal dialog with n units; *most gets its maximum.
    static void removing(DialogScript &script, int n, int *most, const std::function<void()> &meanwhile = {})
    {
        // The handler runs later, when the dialog opens, so n and meanwhile are captured by copy.
        // most is copied as a pointer only: the variable behind it must live until the dialog has
        // been answered.
        script.form(
            [=](QDialog *d) {
                auto *f = static_cast<TSetQtyForm *>(d);
                EXPECT_EQ(f->windowTitle(), QStringLiteral("Remove Quantity (Lost or Damaged Items)"));
                *most = f->TotalUD->maximum();
                f->TotalUD->setValue(n);
                EXPECT_EQ(f->Label1->text(), QStringLiteral("Remove Quantity :"));
                f->Edit1->setText(QStringLiteral("dropped"));
                // Runs after the dialog has its maximum and its input, but before OK, which is the
                // gap in which another desk could change the rows.
                if (meanwhile)
                    meanwhile();
                return int(mrOk);
            },
            QStringLiteral("TSetQtyForm"));
    }
    // Total, loaned count and loaned flag in one text, such as 8/0/N. A NULL count is shown as -1,
    // since a NULL in the concatenation would turn the whole result into NULL.
    QString units()
    {
        return value(QStringLiteral("SELECT TOTAL_QTY || '/' || COALESCE(LOANED_QTY, -1) || '/' || "
                                    "LOANED FROM ITEMS WHERE ID=91"));
    }
    // All QTY rows of the unit in one text, so comparing with "-1:dropped" also proves that there
    // is just one row. Without rows LIST gives NULL, which value() returns as <null>.
    QString qtyRows()
    {
        return value(QStringLiteral("SELECT LIST(QTY || ':' || COMMENTS) FROM QTY WHERE ID=91"));
    }
};

TEST_F(RemoveQtyTest, FromTheShelfAtMostTheUnitsThere)
{
    // The maximum is total minus loaned: 10 - 0 = 10 and 10 - 8 = 2. Removing 2 in the second case
    // leaves 8 units, all lent, so the flag turns to Y and the label shows 0 on the shelf of 8.
    struct Case {
        int total, loaned, remove, most;
        QString units, copies;
    } cases[] = {
        {10, 0, 2, 10, QStringLiteral("8/0/N"), QStringLiteral("8/8")},
        // What is left is all lent: the unit counts as loaned.
        {10, 8, 2, 2, QStringLiteral("8/8/Y"), QStringLiteral("0/8")},
    };
    for (const Case &c : cases) {
        // Clears what the previous pass wrote, as both cases use unit 91; the fresh desk below
        // drops the old counts held in its fields.
        sql("DELETE FROM QTY");
        sql("DELETE FROM ITEMS WHERE ID=91");
        unit(91, 9, QStringLiteral("INVENTORY"), c.total, c.loaned);
        open();
        scan(QStringLiteral("I91"));
        ASSERT_EQ(desk->I_Id, QStringLiteral("91"));
        // The desk window is not shown, so plain isVisible() would be false for any of its
        // buttons.
        EXPECT_TRUE(desk->RemoveQtyBtn2->isVisibleTo(desk.get()));
        EXPECT_TRUE(desk->RemoveQtyBtn2->isEnabled());
        int most = 0;
        DialogScript script;
        removing(script, c.remove, &most);
        desk->RemoveQtyBtn2->click();
        EXPECT_EQ(most, c.most);
        EXPECT_EQ(units(), c.units);
        EXPECT_EQ(qtyRows(), QStringLiteral("-%1:dropped").arg(c.remove));
        EXPECT_EQ(desk->CopiesLabel->text(), c.copies);
        EXPECT_EQ(desk->I_TotalQty, c.total - c.remove);
    }
    // Nothing on the shelf: nothing to remove.
    sql("UPDATE ITEMS SET LOANED_QTY=8 WHERE ID=91");
    DialogScript script;
    script.expect(QStringLiteral("No units of this item are on the shelf"));
    // Calls the handler directly, because a click on a disabled button does nothing in Qt and the
    // handler's own check would not be reached.
    desk->RemoveQtyBtnClick(desk->RemoveQtyBtn2);
}

TEST_F(RemoveQtyTest, LostOnALoanCountsAsReturnedAndTheLoanStaysOpen)
{
    // Five units, three of them with BOB through the loan below. The loaned count must agree with
    // the loan's OUT_QTY minus IN_QTY for the sums further down to work out.
    unit(91, 9, QStringLiteral("INVENTORY"), 5, 3);
    sql("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, OUT_QTY, IN_QTY, "
        "ITEM_TYPE) VALUES (9, 91, 9, 2, 'I91', '2025-03-01', '2025-03-20', 3, 0, 'INVENTORY')");
    open();
    scan(QStringLiteral("B2"));
    scan(QStringLiteral("I91"));
    // The removal applies to the selected loan, so the cursor is put on loan 9 first.
    ASSERT_TRUE(dm->ClientDataSet4->Locate(QStringLiteral("ID"), 9));
    EXPECT_TRUE(desk->RemoveQtyBtn->isEnabled());
    int most = 0;
    {
        DialogScript script;
        removing(script, 1, &most);
        desk->RemoveQtyBtn->click();
    }
    // The limit is what the loan still has out, 3 - 0 = 3, not the two units on the shelf.
    EXPECT_EQ(most, 3);
    // The lost unit leaves both counts: total 5 - 1 = 4, loaned 3 - 1 = 2. On the loan it raises
    // IN_QTY to 1, and with two units still out no return date is set.
    EXPECT_EQ(units(), QStringLiteral("4/2/N"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT IN_QTY || '/' || COALESCE(RETURNDATE, 'open') FROM LOAN WHERE ID=9")),
        QStringLiteral("1/open"));
    // The desk's own copy of the loan must follow the database, as the next removal starts from
    // it.
    EXPECT_EQ(dm->ClientDataSet4->FieldByName(dm->LoanQtyInField)->AsInteger(), 1);
    EXPECT_EQ(qtyRows(), QStringLiteral("-1:dropped"));

    // The loan changed at another desk meanwhile: nothing of the removal is written.
    {
        DialogScript script;
        // Two units are still out, so removing 2 would be allowed by what the desk knows. The
        // update made while the dialog is open raises IN_QTY from 1 to 2, and the desk has to
        // notice this when it writes.
        removing(script, 2, &most, [this] { sql("UPDATE LOAN SET IN_QTY=2 WHERE ID=9"); });
        script.expect(QStringLiteral("The quantity was not changed"));
        desk->RemoveQtyBtn->click();
    }
    // Unit counts and QTY rows are as before the attempt: the removal is written as a whole or not
    // at all.
    EXPECT_EQ(units(), QStringLiteral("4/2/N"));
    EXPECT_EQ(qtyRows(), QStringLiteral("-1:dropped"));

    // The selected loan must be one of this unit.
    sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (8, 'VICE')");
    unit(81, 8, QStringLiteral("INVENTORY"), 4, 0);
    // Makes unit 81 the desk's unit while loan 9, which belongs to unit 91, is still the selected
    // one.
    scan(QStringLiteral("I81"));
    DialogScript script;
    script.expect(QStringLiteral("Select the loan of this item"));
    desk->RemoveQtyBtnClick(desk->RemoveQtyBtn);
}

TEST_F(RemoveQtyTest, ConsumablesNeverTouchTheLoanNorTheLoanedCount)
{
    // Written out instead of using unit(), which would store 0: here LOANED_QTY stays NULL, and
    // the -1 expected below proves that the removal did not fill it in.
    sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE, TOTAL_QTY) VALUES (91, 9, 'I91', 'N', "
        "'CONSUMABLE', 20)");
    sql("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, RETURNDATE, "
        "OUT_QTY, "
        "IN_QTY, ITEM_TYPE) VALUES (9, 91, 9, 2, 'I91', '2025-03-05', '2025-03-05', '2025-03-04', 4, 0, "
        "'CONSUMABLE')");
    open();
    scan(QStringLiteral("B2"));
    scan(QStringLiteral("I91"));
    int most = 0;
    DialogScript script;
    removing(script, 3, &most);
    desk->RemoveQtyBtnClick(desk->RemoveQtyBtn);
    // The limit is the whole stock of 20, not the 4 units handed out on the selected loan,
    // although the loan's button is used. Removing 3 leaves 17.
    EXPECT_EQ(most, 20);
    EXPECT_EQ(units(), QStringLiteral("17/-1/N"));
    EXPECT_EQ(value(QStringLiteral("SELECT IN_QTY FROM LOAN WHERE ID=9")), QStringLiteral("0"));
}

TEST_F(RemoveQtyTest, UniqueUnitsKeepTheirQuantity)
{
    unit(91, 9, QStringLiteral("UNIQUE"), 1, 0);
    open();
    scan(QStringLiteral("I91"));
    DialogScript script;
    // Only the message is scripted, no removal dialog: the type is refused before any quantity is
    // asked for.
    script.expect(QStringLiteral("because ITEM_TYPE is: UNIQUE!"));
    desk->RemoveQtyBtnClick(desk->RemoveQtyBtn2);
    EXPECT_EQ(units(), QStringLiteral("1/0/N"));
    // No row was written to QTY.
    EXPECT_EQ(qtyRows(), QStringLiteral("<null>"));
}

TEST_F(ReceiptTest, BorrowerEditorsAtTheDesk)
{
    open();
    scan(QStringLiteral("B2"));
    ASSERT_EQ(desk->B_Idno, QStringLiteral("2"));
    EXPECT_TRUE(desk->BitBtn10->isEnabled());
    // The text is ready before the tab is opened; the memo widget itself is filled only when the
    // page is shown, which is why the desk is really shown next.
    EXPECT_TRUE(desk->memoText(desk->PatronMemo).contains(QStringLiteral("BOB")));
    // The Details tab shows it once opened.
    desk->show();
    desk->PageControl2->setCurrentIndex(1);
    EXPECT_TRUE(desk->PatronMemo->toPlainText().contains(QStringLiteral("BOB")));
    // Edit: the desk's borrower by BOR_IDNO; suspended, the warning follows at once.
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                EXPECT_EQ(f->ADataset->FieldByName(QStringLiteral("BOR_IDNO"))->AsString(),
                          QStringLiteral("2"));
                f->CheckBox1->setChecked(true);
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        // Scripted after the form, in the order in which they appear: the single click on the edit
        // button leads to both.
        script.expect(QStringLiteral("Borrower status: Suspended."));
        desk->BitBtn10->click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO=2")),
              QStringLiteral("Suspended"));
    // ANN's row is checked too, so an update that reached more than the edited borrower would
    // fail.
    EXPECT_EQ(value(QStringLiteral("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO=1")),
              QStringLiteral("Active"));
    EXPECT_EQ(desk->Status1Label->text(), QStringLiteral("Suspended"));

    // Add, then Cancel: the desk keeps its borrower.
    {
        DialogScript script;
        script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TPatronForm"));
        desk->BitBtn11->click();
    }
    // The cancelled form must not clear or replace BOB.
    EXPECT_EQ(desk->B_Idno, QStringLiteral("2"));
    // Add: the new borrower becomes the desk's borrower.
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                f->PatronNameEd->setText(QStringLiteral("CAROL"));
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        desk->BitBtn11->click();
    }
    // The key is given on saving, so it is looked up by name and then compared with the one the
    // desk took over.
    const QString carol = value(QStringLiteral("SELECT BOR_IDNO FROM BORROWERS WHERE NAME='CAROL'"));
    ASSERT_NE(carol, QStringLiteral("<none>"));
    EXPECT_EQ(desk->B_Idno, carol);
    EXPECT_EQ(desk->PatronLabel->text(), QStringLiteral("CAROL"));
    EXPECT_TRUE(desk->PrintBtn->isEnabled());
    // Adding a borrower leaves one log entry whose notes hold the new key; the last character
    // appended closes the SQL string.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION='Add Record' AND NOTES='BOR_IDNO :") +
              carol + QLatin1Char('\'')),
        QStringLiteral("1"));
}

TEST_F(ReceiptTest, EditItemOpensTheItemAndItsUnit)
{
    open();
    // I13 is LEVEL: item 3, unit 13. The editor gets the two keys from different datasets, and
    // both are checked below.
    scan(QStringLiteral("I13"));
    ASSERT_EQ(desk->I_Id, QStringLiteral("13"));
    EXPECT_TRUE(desk->BitBtn12->isEnabled());
    DialogScript script;
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TEditNewLibForm *>(d);
            EXPECT_EQ(f->ADataset->FieldByName(QStringLiteral("IDNO"))->AsString(), QStringLiteral("3"));
            // The pointer is tested first, so a missing unit dataset fails the check instead of
            // crashing the test.
            EXPECT_TRUE(f->ACopyDataset && f->ACopyDataset->FieldByName(QStringLiteral("ID"))->AsString() ==
                                               QStringLiteral("13"));
            EXPECT_TRUE(f->ReadOnlyFields.contains(QStringLiteral("KIT_ID")));
            EXPECT_EQ(f->DbName, QStringLiteral("INVENTORY"));
            return int(mrCancel);
        },
        QStringLiteral("TEditNewLibForm"));
    desk->BitBtn12->click();
}
