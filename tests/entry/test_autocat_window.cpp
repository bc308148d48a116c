// Auto cataloguing end to end: the window against a real quenserver and local
// peers (a book site, a JSON API, a union catalogue over https, an SRU
// gateway served by yaz-ztest, the signed product-data service, covers).
#include "AutoCatalogue.h"
#include "AutoCatalogueOptions.h"
#include "HttpFetch.h"
#include "PlacementRoundTrip.h"
#include "SelfSigned.h"
#include "ServiceSigning.h"
#include "TdmFixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

// Lists compared as one readable text.
std::string J(const QStringList &l)
{
    return l.join(QStringLiteral(" | ")).toStdString();
}

// The same two values are stored on the server and used by the peer that checks the signatures, so
// both sides work from one key.
const QString Secret = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
const QString AccessKey = QStringLiteral("AKIDEXAMPLE");

// Empty parts are skipped, so the line end after the last line adds no entry. A file that cannot
// be opened gives an empty list.
QStringList readTextLines(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Port 0 lets the system choose a free port. The socket closes when the function returns, which
// frees the number for the process started on it.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// True when the request carries a V4 signature of its own headers and body.
bool signatureValid(const httplib::Request &req)
{
    // The headers are collected in sorted order with the values that really arrived, so a header
    // changed on the way gives another canonical text.
    QStringList headers;
    for (const char *h : {"content-encoding", "content-type", "host", "x-amz-date", "x-amz-target"})
        headers << QLatin1String(h) + QLatin1Char(':') + QString::fromStdString(req.get_header_value(h));
    QString signedHeaders;
    const QString canonical = aws::BuildCanonicalRequest(signedHeaders, QString::fromStdString(req.body),
                                                         headers, QString::fromStdString(req.path));
    const QString amzDate = QString::fromStdString(req.get_header_value("x-amz-date"));
    const QString dateStamp = aws::UtcDateStamp(amzDate);
    // Rebuilds the signature from the received body, path and time with the known secret, the way
    // the receiving service would. Nothing the client computed is used, apart from the header it
    // is compared with.
    const QString sig = aws::BytesToLowerHex(
        aws::HmacSha256(aws::BuildStringToSign(canonical, amzDate, dateStamp),
                        aws::DeriveSigningKeyV4(Secret, dateStamp, QStringLiteral("us-east-1"),
                                                QStringLiteral("ProductAdvertisingAPI"))));
    // The builder returns the whole header line; the first 14 characters, "Authorization:", are
    // cut because the request holds only the value.
    const QString want = aws::BuildAuthHeaderV4(AccessKey, sig, dateStamp, signedHeaders).mid(14);
    return QString::fromStdString(req.get_header_value("Authorization")) == want;
}

// $break() ends a run after one book and $exit() ends the reading when no further <h1> is found,
// so one page can deliver several results.
const char *BookScript = "def #title245 #author #isbn020\n"
                         "$find(<h1>)\nif ($lastfound()=0)\n$exit()\nendif\n"
                         "#title245=$copyuntil(</h1>)\n$find(<span>)\n#author=$copyuntil(</span>)\n"
                         "$find(<i>)\n#isbn020=$copyuntil(</i>)\n$break()\n";
// Has neither $break() nor $exit(), so a reply is read in one run and gives at most one result.
const char *JsonScript = "def #title245 #author #isbn020\n"
                         "$find(\"title\": \")\n#title245=$copyuntil(\")\n"
                         "$find(\"author\": \")\n#author=$copyuntil(\")\n"
                         "$find(\"isbn\": \")\n#isbn020=$copyuntil(\")\n";
// The author is read before the title because field 100 precedes 245 in the record and a find only
// moves forward. isbn020 is declared but never filled.
const char *MarcScript = "def #title245 #author #isbn020\n"
                         "$find(tag=\"100\")\n$find(code=\"a\">)\n#author=$copyuntil(<)\n"
                         "$find(tag=\"245\")\n$find(code=\"a\">)\n#title245=$copyuntil(<)\n";

// Sets up everything the window talks to: a plain HTTP server, two TLS servers, a gateway process
// and the script, ini and mapping files that lead to them. The handlers run on server threads and
// record each request; a test runs a search and then compares that record with what the window
// shows.
class AutocatWindowTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        // A fatal failure in the base class does not stop this function by itself, and the steps
        // below need its library and server.
        if (HasFatalFailure())
            return;
        start();
        if (HasFatalFailure())
            return;
        certDir = std::make_unique<QTemporaryDir>();
        // The same certificate is used by both TLS servers and handed to the window as its CA
        // file, so the self-signed peers are accepted with checking switched on.
        certFile = certDir->filePath(QStringLiteral("cert.pem"));
        const QString keyFile = certDir->filePath(QStringLiteral("key.pem"));
        cert = std::make_unique<SelfSigned>(certFile, keyFile);

        // Only the known ISBN gets a page with books, and that page has two, so one request gives
        // two results. The first title holds an entity, which the result list must show decoded.
        // The cookie set here is looked for by the JSON handler.
        plain.Get(R"(/book/(\w+))", [this](const httplib::Request &r, httplib::Response &res) {
            hit("book/" + r.matches[1].str());
            res.set_header("Set-Cookie", "visit=1; Path=/");
            if (r.matches[1] == "9780306406157")
                res.set_content("<html><h1>Signals &#38; Systems</h1><span>Ann Oak</span><i>0306406152</i>\n"
                                "<h1>Second Book</h1><span>Bob</span><i>9780306406157</i></html>\n",
                                "text/html");
            else
                res.set_content("<html>nothing</html>", "text/html");
        });
        plain.Get("/api/books", [this](const httplib::Request &r, httplib::Response &res) {
            // The book site's cookie comes back within the window's life.
            hit("api/" + r.get_param_value("isbn") +
                (r.get_header_value("Cookie") == "visit=1" ? "+cookie" : ""));
            if (r.get_param_value("isbn") == "9780306406157")
                res.set_content(R"({"title": "Json Title", "author": "Cy", "isbn": "9780306406157"})",
                                "application/json");
            else
                res.set_content("{}", "application/json");
        });
        // Answers for any key, so the record of requests tells which key the window asked for.
        plain.Get(R"(/c/(.+)\.jpg)", [this](const httplib::Request &r, httplib::Response &res) {
            hit("cover/" + r.matches[1].str());
            res.set_content(coverJpeg.toStdString(), "image/jpeg");
        });
        plain.Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            hit("slow");
            std::unique_lock lock(slowMutex);
            slowArrived = true;
            // Holds the reply back until TearDown releases it, so a search that ends earlier can
            // only have ended by being aborted. The time limit keeps the server thread from
            // waiting forever.
            slowCv.wait_for(lock, std::chrono::seconds(60), [this] { return slowRelease; });
            res.set_content("late", "text/html");
        });
        // Binding comes before the thread starts, because the port number is needed for the
        // addresses in the ini file and connections can already queue up.
        plainPort = plain.bind_to_any_port("127.0.0.1");
        plainThread = std::thread([this] { plain.listen_after_bind(); });

        tls = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                   keyFile.toLocal8Bit().constData());
        // The union catalogue has a TLS server of its own: the product-data
        // service's host decides the request kind.
        wc = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                  keyFile.toLocal8Bit().constData());
        // The first reply has no book and the second one does, so a result from this site shows
        // that the window asked again.
        wc->Get(R"(/wc/(\w+))", [this](const httplib::Request &r, httplib::Response &res) {
            const int n = ++wcCalls;
            hit("wc/" + r.matches[1].str());
            if (n == 1)
                res.set_content("<html>busy</html>", "text/html");
            else
                res.set_content("<html><h1>Union Title</h1><span>Dee</span><i>0306406152</i>" +
                                    std::string(300, ' ') + "</html>\n",
                                "text/html");
        });
        tls->Post(R"(/paapi5/(\w+))", [this](const httplib::Request &r, httplib::Response &res) {
            hit("paapi5/" + r.matches[1].str());
            // Kept before the signature is checked, so a refused request can be looked at too. The
            // test reads it once the search is over.
            lastBody = r.body;
            if (!signatureValid(r)) {
                res.status = 403;
                res.set_content("refused", "text/plain");
                return;
            }
            res.set_content(R"({"title": "Product Title", "author": "Eve", "isbn": "0306406152"})",
                            "application/json");
        });
        wcPort = wc->bind_to_any_port("127.0.0.1");
        wcThread = std::thread([this] { wc->listen_after_bind(); });
        tlsPort = tls->bind_to_any_port("127.0.0.1");
        tlsThread = std::thread([this] { tls->listen_after_bind(); });

        yazPort = freePort();
        // The gateway is a separate program. If it cannot be started the setup fails here, rather
        // than later with a missing result.
        yaz.start(QStringLiteral("yaz-ztest"), {QStringLiteral("tcp:127.0.0.1:%1").arg(yazPort)});
        ASSERT_TRUE(yaz.waitForStarted());

        // The port is part of the host: the same text stands in the ProductData address, and a
        // difference would keep the request from being treated as one for the signed service.
        serviceHost = QStringLiteral("127.0.0.1:%1").arg(tlsPort);
        aws::WriteServiceSettings(*dm, AccessKey, serviceHost, Secret);
        // The &0 is where the cover key goes. The second cover address is cleared, so covers are
        // asked for only at the local server.
        dm->CoverImgURL = QStringLiteral("http://127.0.0.1:%1/c/&0.jpg").arg(plainPort);
        dm->CoverImgURL2.clear();

        const QString p = QString::number(plainPort), t = QString::number(tlsPort),
                      y = QString::number(yazPort), c = QString::number(wcPort);
        scriptDir = dm->GetScriptDir();
        // Names the list of sites and the local gateway, whose port changes with every run.
        writeFile(scriptDir + "scripts.ini",
                  "[All]\nscript=books.ini\ngateway_host=127.0.0.1:" + y.toLatin1() + "\n");
        // Each section has one purpose: BookSite gives two results and a link, worldcat-oclc is
        // asked twice, Gateway returns a MARC record and ProductData sends a signed body.
        // GoogleBooks shares the address of JsonApi, so only the form of the ISBN tells their
        // requests apart.
        writeFile(scriptDir + "books.ini",
                  ("[BookSite]\n$1=ISBN-13\n$2=Title-Words\nISBN-13=http://127.0.0.1:" + p +
                   "/book/@\nISBN-13_script=book.txt\nTitle-Words=http://127.0.0.1:" + p +
                   "/slow?q=@\nTitle-Words_script=book.txt\ndef_url=http://127.0.0.1:" + p +
                   "/item/@\n"
                   "[JsonApi]\n$1=ISBN-13\nISBN-13=http://127.0.0.1:" +
                   p +
                   "/api/books?isbn=@\nISBN-13_script=json.txt\n"
                   "[worldcat-oclc]\n$1=ISBN-13\nISBN-13=https://127.0.0.1:" +
                   c +
                   "/wc/@\nISBN-13_script=book.txt\n"
                   "[Gateway]\n$1=ISBN-13\nISBN-13=http://127.0.0.1:" +
                   y +
                   "/Default?version=1.1&operation=searchRetrieve&query=computer&maximumRecords=1&"
                   "recordSchema=marcxml"
                   "\nISBN-13_script=marc.txt\n"
                   "[ProductData]\n$1=ISBN-13\nISBN-13=https://127.0.0.1:" +
                   t +
                   "/paapi5/getitems\nISBN-13_script=json.txt\npayload=pay.txt\n"
                   "[GoogleBooks]\n$1=ISBN-13\nISBN-13=http://127.0.0.1:" +
                   p + "/api/books?isbn=@\nISBN-13_script=json.txt\n")
                      .toLatin1());
        writeFile(scriptDir + "book.txt", BookScript);
        writeFile(scriptDir + "json.txt", JsonScript);
        writeFile(scriptDir + "marc.txt", MarcScript);
        // The line break in the template must be gone from the body that is sent; the first test
        // compares the received text.
        writeFile(scriptDir + "pay.txt", "{\"ItemIds\": [\"@\"],\r\n \"Operation\": \"GetItems\"}");
        // A search order saved by an earlier test would change the order of sites these tests
        // expect.
        QFile::remove(scriptDir + "opt.txt");
        // NOTES is filled by two lines: the first sets it to the site name, the second appends ";
        // " and the author. The title is written three times to USER5 so that it exceeds the
        // column's length.
        writeFile(dm->LibraryDataFolder() + "books.map",
                  "[title245]=>{ITEM_NAME}\n[author]=>{AUTHOR}\n[isbn020]=>{ISBN}\n[^]=>{NOTES}\n; "
                  "[author]+>{NOTES}\n"
                  "[title245] [title245] [title245]=> {USER5}\n");
    }
    void TearDown() override
    {
        {
            // The waiting handler has to be released first, as stopping the server and joining its
            // thread would wait for it. The block ends before the notification, so the woken
            // thread can take the lock at once.
            std::lock_guard lock(slowMutex);
            slowRelease = true;
        }
        slowCv.notify_all();
        plain.stop();
        // The setup may have stopped half way, so a thread may never have been started and a TLS
        // server may not exist.
        if (plainThread.joinable())
            plainThread.join();
        if (tls)
            tls->stop();
        if (tlsThread.joinable())
            tlsThread.join();
        if (wc)
            wc->stop();
        if (wcThread.joinable())
            wcThread.join();
        yaz.kill();
        yaz.waitForFinished();
        // The base class comes last: the handlers use members of this object, and by now no server
        // thread is left.
        TdmTest::TearDown();
    }
    void hit(const std::string &what)
    {
        // Three servers call this from their own threads, so the list is changed only under the
        // lock.
        std::lock_guard lock(hitMutex);
        hits << QString::fromStdString(what);
    }
    QStringList takeHits()
    {
        std::lock_guard lock(hitMutex);
        // Hands the record over and leaves an empty one, so each check sees only the requests made
        // since the one before.
        return std::exchange(hits, {});
    }
    std::unique_ptr<THtmlSearchForm> open()
    {
        auto w = std::make_unique<THtmlSearchForm>();
        // Without the pauses between attempts and sites the tests do not wait. FormShow comes
        // after the settings and fills the list of sites and the saved choices.
        w->AttemptPauseMs = w->GatewayPauseMs = w->SitePauseMs = w->RetryPauseMs = 0;
        w->CaFile = certFile;
        w->FormShow();
        return w;
    }
    static QStringList column(QTreeWidget *list, int c)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(c);
        return out;
    }

    std::unique_ptr<QTemporaryDir> certDir;
    QString certFile, scriptDir, serviceHost;
    // The certificate files lie in certDir, which is declared earlier and therefore outlives this
    // object.
    std::unique_ptr<SelfSigned> cert;
    httplib::Server plain;
    std::unique_ptr<httplib::SSLServer> tls, wc;
    std::thread plainThread, tlsThread, wcThread;
    int plainPort = 0, tlsPort = 0, wcPort = 0, yazPort = 0;
    QProcess yaz;
    // One lock guards the record of requests and the other the slow reply, so a held reply does
    // not block the recording of other requests.
    std::mutex hitMutex, slowMutex;
    std::condition_variable slowCv;
    bool slowArrived = false, slowRelease = false;
    QStringList hits;
    // Starts at zero for each test, since the fixture is built anew, so the first request to the
    // union catalogue always gets the page without a book.
    std::atomic_int wcCalls{0};
    std::string lastBody;
    // The picture is drawn and encoded when the fixture is built, so no image file has to come
    // with the tests.
    QByteArray coverJpeg = [] {
        QImage img(8, 12, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG");
        return b.data();
    }();
};

} // namespace

TEST_F(AutocatWindowTest, SearchesEverySourceAndAddsCheckedResults)
{
    auto w = open();
    ASSERT_EQ(w->ComboBox2->currentText(), "ISBN-13");
    EXPECT_EQ(J(column(w->ListView2, 0)), J(QStringList{"BookSite", "JsonApi", "worldcat-oclc", "Gateway",
                                                        "ProductData", "GoogleBooks"}));
    // GoogleBooks is left unchecked, so it must appear neither among the requests nor among the
    // terms not found.
    for (const char *s : {"BookSite", "JsonApi", "worldcat-oclc", "Gateway", "ProductData"})
        w->CheckSite(QLatin1String(s));
    // Mode 1 asks every checked site for each term; mode 0 stops at the first one that finds
    // something.
    w->SearchMode = 1;
    // The hyphens must be gone from the requests: 978-0-306-40615-7 is sent as 9780306406157. The
    // second term is too short for an ISBN.
    w->Memo2->setPlainText(QStringLiteral("978-0-306-40615-7\n12345"));
    w->Button2Click();

    // The sites are asked one after the other in list order, so the record can be compared as a
    // whole. The cookie of BookSite has reached JsonApi, and worldcat-oclc appears twice because
    // of its first empty reply. The gateway is a process of its own and leaves no entry.
    EXPECT_EQ(J(takeHits()), J(QStringList{"book/9780306406157", "api/9780306406157+cookie",
                                           "wc/9780306406157", "wc/9780306406157", "paapi5/getitems"}));
    // The body carries the ten-digit form of the thirteen-digit term, and the line break of the
    // template has been removed.
    EXPECT_EQ(lastBody, "{\"ItemIds\": [\"0306406152\"], \"Operation\": \"GetItems\"}");
    // BookSite stands twice because its page holds two books, so there is one more result than
    // there are sites.
    EXPECT_EQ(J(column(w->ListView1, 0)),
              J(QStringList{"BookSite", "BookSite", "JsonApi", "worldcat-oclc", "Gateway", "ProductData"}));
    EXPECT_EQ(J(column(w->ListView1, 1)),
              J(QStringList{"Signals & Systems", "Second Book", "Json Title", "Union Title",
                            "How to program a computer", "Product Title"}));
    // The link is kept with the row. It is made from the site's def_url and the term that was
    // searched for, not from the ISBN found on the page.
    EXPECT_EQ(w->ListView1->topLevelItem(0)->data(0, Qt::UserRole + 1).toString(),
              QStringLiteral("http://127.0.0.1:%1/item/9780306406157").arg(plainPort));
    // The five-digit term is requested nowhere and not found everywhere.
    EXPECT_EQ(w->NotFoundMemo->toPlainText().toStdString(),
              "BookSite, 12345\nJsonApi, 12345\nworldcat-oclc, 12345\nGateway, 12345\nProductData, 12345");
    EXPECT_TRUE(w->BitBtn1->isEnabled());
    EXPECT_EQ(w->StatusPanel0->text(), "DONE.");

    // A result's details and its cover.
    dm->CoverImgMode = 0;
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
    w->ListView1Click();
    EXPECT_TRUE(w->DetailsMemo->toPlainText().startsWith("Site: BookSite\ntitle245: Signals & Systems"));
    // The key is the ISBN read from the page, 0306406152, and not the thirteen-digit search term.
    EXPECT_TRUE(takeHits().contains("cover/0306406152"));
    EXPECT_FALSE(QFileInfo::exists(dm->CoverImageFolder + "0306406152.jpg"));

    // Three checked results: three staging rows and one log row.
    for (int i : {1, 3, 5})
        w->ListView1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    // Counts are compared before and after, because the tables may hold rows already.
    const int before = dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW"));
    const int logsBefore =
        dm->GetRecordCount(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION = 'Auto Catalog Import' "
                                          "AND NOTES = '3 records imported.'"));
    // From here on covers are stored with the imported items, which the picture checks below
    // depend on.
    dm->CoverImgMode = 1;
    {
        DialogScript script;
        script.expect(QStringLiteral("Are you sure"), mrYes);
        w->BitBtn1Click();
    }
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW")), before + 3);
    EXPECT_EQ(
        dm->GetRecordCount(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION = 'Auto Catalog Import' "
                                          "AND NOTES = '3 records imported.'")),
        logsBefore + 1);
    dm->ExecQueryTmp(QStringLiteral("SELECT ITEM_NAME, AUTHOR, ISBN, NOTES, IMAGE, USER5 FROM INVENTORY_NEW "
                                    "WHERE ITEM_NAME = 'Signals & Systems'"));
    // The reads that follow need a current row, so the test stops here if the item is missing or
    // was added twice.
    ASSERT_EQ(dm->TmpClientDataSet->RecordCount(), 1);
    EXPECT_EQ(dm->TmpClientDataSet->FieldByName("AUTHOR")->AsString(), "Ann Oak");
    // Shows both mapping lines at work: the site name set by the first and the author appended by
    // the second.
    EXPECT_EQ(dm->TmpClientDataSet->FieldByName("NOTES")->AsString(), "BookSite; Ann Oak");
    // Cut to the column's 40 characters.
    EXPECT_EQ(dm->TmpClientDataSet->FieldByName("USER5")->AsString(),
              "Signals & Systems Signals & Systems Sign");
    // The picture column holds the bare name of the uploaded cover.
    EXPECT_EQ(dm->TmpClientDataSet->FieldByName("IMAGE")->AsString(), "0306406152.jpg");
    // The row holds just a name, so the picture itself has to be looked for on the server.
    EXPECT_TRUE(dm->ServerMethods1Client()->ExecItemPictureExists(QStringLiteral("0306406152.jpg")));

    // Added results are unchecked: a second click adds nothing.
    {
        DialogScript script;
        script.expect(QStringLiteral("Are you sure"), mrYes);
        // The question is still asked, and the answer is yes; only the missing check marks keep
        // the rows from being added again.
        w->BitBtn1Click();
    }
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT ID FROM INVENTORY_NEW")), before + 3);
}

TEST_F(AutocatWindowTest, UntilFoundStopsAtTheFirstSiteAndSkipsUnrequestableTerms)
{
    auto w = open();
    w->CheckSite(QStringLiteral("BookSite"));
    w->CheckSite(QStringLiteral("JsonApi"));
    w->CheckSite(QStringLiteral("GoogleBooks"));
    // BookSite finds the first term, so the other two sites are not asked for it. For the second
    // term BookSite and JsonApi have nothing.
    w->SearchMode = 0;
    // GoogleBooks gets the ISBN-10 form and never a 979 number; the scanner's
    // Enter after the last term starts no further term.
    w->Memo2->setPlainText(QStringLiteral("9780306406157\n9791234567896\n"));
    w->Button2Click();
    EXPECT_EQ(J(takeHits()),
              J(QStringList{"book/9780306406157", "book/9791234567896", "api/9791234567896+cookie"}));
    // GoogleBooks is listed as not having found the 979 number although no request was sent to it.
    EXPECT_EQ(w->NotFoundMemo->toPlainText().toStdString(),
              "BookSite, 9791234567896\nJsonApi, 9791234567896\nGoogleBooks, 9791234567896");
}

TEST_F(AutocatWindowTest, AbortStopsTheRunningRequest)
{
    auto w = open();
    w->ComboBox2->setCurrentText(QStringLiteral("Title-Words"));
    w->CheckSite(QStringLiteral("BookSite"));
    // The second term must not be requested after the abort; a single "slow" in the record proves
    // it.
    w->Memo2->setPlainText(QStringLiteral("a title\nsecond"));
    QTimer poll;
    // Button2Click returns only when the search is over, so the abort has to come from a timer
    // that fires while it runs. It waits until the request has reached the server; an earlier
    // click would not test a running request.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // slowArrived is set on a server thread and read here on the window's thread, hence the
        // lock.
        std::lock_guard lock(slowMutex);
        if (slowArrived)
            w->BitBtn7Click();
    });
    poll.start(5);
    w->Button2Click();
    poll.stop();
    EXPECT_EQ(J(takeHits()), "slow");
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
    EXPECT_FALSE(w->BitBtn7->isEnabled());
    EXPECT_EQ(w->StatusPanel0->text(), "DONE.");
}

TEST_F(AutocatWindowTest, RefusalsBeforeAnyRequest)
{
    auto w = open();
    w->CheckSite(QStringLiteral("BookSite"));
    w->Memo2->setPlainText(QStringLiteral("9780306406157"));
    // With a site and a term in place, this setting is the only reason left for the search to be
    // refused.
    dm->NoInternet = true;
    {
        DialogScript script;
        script.expect(QStringLiteral("You cannot access Internet!"));
        w->Button2Click();
    }
    dm->NoInternet = false;
    w->Memo2->clear();
    {
        DialogScript script;
        script.expect(QStringLiteral("No items to search!"));
        w->Button2Click();
    }
    // Checked after both refusals: neither may have sent anything before its message.
    EXPECT_TRUE(takeHits().isEmpty());
    // No mapping line names a column in braces.
    w->Memo1->setPlainText(QStringLiteral("[title245]=>ITEM_NAME"));
    // A row is put in by hand, so the add button has a result to work on and the mapping is what
    // stops it.
    w->ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{"x"}));
    {
        DialogScript script;
        script.expect(QStringLiteral("Field Mapping is missing"));
        w->BitBtn1Click();
    }

    // Only absolute http and https links open.
    QStringList opened;
    // Records the link instead of starting a browser.
    dm->OpenUrl = [&](const QString &u) {
        opened << u;
        return true;
    };
    for (const char *link :
         {"file:///etc/passwd", "javascript:alert(1)", "/item/1", "https://127.0.0.1/item/1"}) {
        // Writes the link where a search would keep it, so the check is made when the link is
        // opened and whatever its origin.
        w->ListView1->topLevelItem(0)->setData(0, Qt::UserRole + 1, QLatin1String(link));
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
        w->OpenLink1Click();
    }
    EXPECT_EQ(J(opened), "https://127.0.0.1/item/1");
}

TEST_F(AutocatWindowTest, ProductServiceRefusesAChangedBody)
{
    // The headers are made once for this body and then sent with both bodies, so the text of the
    // body is the only difference between the two requests.
    const QString body = QStringLiteral("{\"ItemIds\": [\"0306406152\"]}");
    const QString amzDate = aws::UtcAmzDate(QDateTime::currentDateTimeUtc());
    const QStringList headers =
        aws::SignJsonRequest(*dm, serviceHost, body, QStringLiteral("GetItems"), amzDate);
    // The changed body turns 0306406152 into 0307407152: same length, still valid JSON, but
    // another hash and so another signature.
    for (const auto &[sent, status] :
         {std::pair{body, 200L}, std::pair{QString(body).replace('6', '7'), 403L}}) {
        THttpRequest req;
        req.Url = QStringLiteral("https://%1/paapi5/getitems").arg(serviceHost);
        req.CaFile = certFile;
        // Only the first colon divides name and value. The host value has a colon of its own
        // before the port, which section(':', 1) keeps.
        for (const QString &h : headers)
            req.Headers << (h.section(':', 0, 0) + ": " + h.section(':', 1)).toUtf8();
        req.Body = sent.toUtf8();
        EXPECT_EQ(HttpFetch(req).Status, status) << sent.toStdString();
    }
}

TEST_F(AutocatWindowTest, AFailureThatEscapesTheAttemptSkipsTheOtherSites)
{
    auto w = open();
    w->CheckSite(QStringLiteral("BookSite"));
    w->CheckSite(QStringLiteral("JsonApi"));
    w->SearchMode = 1;
    w->Memo2->setPlainText(QStringLiteral("9780306406157\n9780306406157"));
    // The reply cannot be saved: a folder stands where the result file goes.
    ASSERT_TRUE(QDir().mkpath(scriptDir + "result.htm"));
    {
        DialogScript script;
        // One message for each of the two terms: the failure ends the current term but not the
        // search.
        script.expect(QStringLiteral("Cannot create file")).expect(QStringLiteral("Cannot create file"));
        w->Button2Click();
    }
    // Removed again at once, since later searches need to write a file of that name.
    QDir(scriptDir + "result.htm").removeRecursively();
    // The file is created before the request is sent, so not even BookSite was contacted. JsonApi
    // is missing from the list below because it was skipped, not asked.
    EXPECT_TRUE(takeHits().isEmpty());
    EXPECT_EQ(w->NotFoundMemo->toPlainText().toStdString(),
              "BookSite, 9780306406157\nBookSite, 9780306406157");
}

TEST_F(AutocatWindowTest, RemembersOrderChecksAndSearchType)
{
    {
        auto w = open();
        THtmlOptForm dlg;
        dlg.SetOrder(w->SearchSitesLst0, 0);
        // Moving the first row up changes nothing, so the step down is what swaps BookSite and
        // JsonApi.
        dlg.ListBox1->setCurrentRow(0);
        dlg.MoveUpClick(); // nothing above the first
        dlg.MoveDownClick();
        dlg.ListBox1->setCurrentRow(dlg.ListBox1->count() - 1);
        dlg.MoveDownClick(); // nothing below the last
        dlg.RadioAll->setChecked(true);
        EXPECT_EQ(J(dlg.Order()), "JsonApi | BookSite | worldcat-oclc | Gateway | ProductData | GoogleBooks");
        // The dialog only returns the order and mode; the caller takes them over, and FormClose
        // writes them to file.
        w->SearchSitesLst0 = dlg.Order();
        w->SearchMode = dlg.Mode();
        // Gateway is checked before JsonApi, yet the saved line has JsonApi first: checks are
        // stored in the order of the list, not of the clicks.
        w->CheckSite(QStringLiteral("Gateway"));
        w->Memo2->setPlainText(QStringLiteral("9780306406157"));
        w->CheckSite(QStringLiteral("JsonApi"));
        w->Button2Click();
        w->FormClose();
    }
    // The mode comes first and the sites follow, the form that ApplySearchOrder reads. All sites
    // are saved, checked or not.
    EXPECT_EQ(J(readTextLines(scriptDir + "opt.txt")),
              "1 | JsonApi | BookSite | worldcat-oclc | Gateway | ProductData | GoogleBooks");
    EXPECT_EQ(J(readTextLines(dm->LibraryDataFolder() + "books.web")), "ISBN-13 | JsonApi | Gateway");
    // The search marked the day of the last internet access.
    dm->ExecQueryTmp(QStringLiteral("SELECT LASTINETACCESS FROM OPTIONS"));
    EXPECT_FALSE(dm->TmpClientDataSet->Fields(0)->IsNull());

    // A new window has to read everything from the files; the first one is gone with its block.
    auto w = open();
    EXPECT_EQ(w->SearchMode, 1);
    EXPECT_EQ(J(column(w->ListView2, 0)),
              "JsonApi | BookSite | worldcat-oclc | Gateway | ProductData | GoogleBooks");
    QStringList checked;
    for (int i = 0; i < w->ListView2->topLevelItemCount(); ++i)
        if (w->ListView2->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << w->ListView2->topLevelItem(i)->text(0);
    EXPECT_EQ(J(checked), "JsonApi | Gateway");
    // The remembered checks are enough to allow a search without another click.
    EXPECT_TRUE(w->Button2->isEnabled());
    // Another search type lists its sites in file order, without the remembered checks.
    w->ComboBox2->setCurrentText(QStringLiteral("Title-Words"));
    EXPECT_EQ(J(column(w->ListView2, 0)), "BookSite");
    EXPECT_FALSE(w->OptionsBtn->isEnabled());
}

// The window comes up where "html.wnd" says; Esc and its Close button write
// the placement and the search choices, as the close box does.
TEST_F(AutocatWindowTest, PlacementAndChoicesKeptOnEveryWayOfClosing)
{
    // Each way of closing gets a window of its own and has to save by itself.
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "Close");
        // Deleted in every round, so that the file found at the end was written by this round's
        // closing.
        QFile::remove(scriptDir + "opt.txt");
        auto w = std::make_unique<THtmlSearchForm>();
        w->CaFile = certFile;
        // The target position differs between the rounds, 90 and 120, so the second cannot pass on
        // the placement left by the first.
        const QRect from(40, 30, 1000, 700), to(esc ? 90 : 120, 60, 1040, 720);
        expectPlacementRoundTrip(w.get(), dm->LibraryDataFolder() + QStringLiteral("html.wnd"), from, to,
                                 [&](ModalLoop &loop) {
                                     if (esc)
                                         loop.key(Qt::Key_Escape);
                                     else
                                         loop.click(w->BitBtn2);
                                 });
        EXPECT_FALSE(readTextLines(scriptDir + "opt.txt").isEmpty());
    }
}

TEST_F(AutocatWindowTest, TitleSearchPageFollowsItsOwnLinksOnly)
{
    const QString folder = dm->LibraryDataFolder();
    writeFile(folder + "searchpg.htm", "<a href=\"more.htm\">more</a> <a href=\"../../outside.htm\">out</a>");
    writeFile(folder + "more.htm", "<p>more</p>");
    // The outside page really exists, so staying on the first page means the link was refused and
    // not that its target was missing.
    writeFile(QDir(folder).absoluteFilePath("../../outside.htm"), "<p>outside</p>");
    auto w = open();
    w->WebBrowser2->setSource(QUrl::fromLocalFile(folder + "searchpg.htm"));
    // The link is relative and resolves to two folders above the library's data; the source must
    // stay unchanged.
    w->WebBrowser2LinkClick(QUrl(QStringLiteral("../../outside.htm")));
    EXPECT_TRUE(w->WebBrowser2->source().toLocalFile().endsWith("searchpg.htm"));
    // The page next to it is followed, which shows that the refusal above does not come from
    // relative links as such.
    w->WebBrowser2LinkClick(QUrl(QStringLiteral("more.htm")));
    EXPECT_TRUE(w->WebBrowser2->source().toLocalFile().endsWith("/more.htm"));
    EXPECT_TRUE(w->WebBrowser2->toPlainText().contains("more"));
}
