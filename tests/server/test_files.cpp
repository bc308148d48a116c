// File transfer, the file store's name checks and the zip bundles, against
// a real quenserver.
#include "IniFiles.h"
#include "TestFiles.h"
#include "TestServer.h"
#include "WireClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <zip.h>

using wire::Param;

namespace {

// A size of -1 means that the call itself failed. A missing file or a refused name is a normal
// reply with size 0.
struct Download {
    int status;
    qint64 size;
    QVariant stream;
};

// Calls a download method and takes both parts of its answer: the size, returned through the first
// parameter, and the content, returned as the result. args holds what follows the size.
Download download(WireClient &c, const QString &method, QList<Param> args)
{
    args.prepend(Param::int64(12345)); // the value sent means nothing
    const WireReply r = c.call(method, args);
    if (r.status != 200)
        return {r.status, -1, {}};
    // The first parameter is passed in both directions, so its new value is read from the params
    // of the reply, not from the result.
    const qint64 size = wire::decodeParam(r.body.value(QStringLiteral("params")).toArray().at(0)).toInt64();
    return {r.status, size, resultOf(r).value};
}

// Expects the call to succeed and returns the server's yes or no. A refused name is a reply of 200
// with false; where a test expects status 500 it uses call directly instead.
bool upload(WireClient &c, const QString &method, QList<Param> args)
{
    const WireReply r = c.call(method, args);
    EXPECT_EQ(r.status, 200) << method.toStdString() << ": " << r.error().toStdString();
    return resultOf(r).toBool();
}

// The bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, all 256 values occur before the
// pattern repeats, zero and line ends among them, so a transfer that treats the data as text would
// change it.
QByteArray pattern(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}

// The entries of a zip held in memory, name -> content.
QMap<QString, QByteArray> unzip(const QByteArray &bytes)
{
    QMap<QString, QByteArray> out;
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the memory with the caller, so bytes must stay valid until the archive is
    // closed.
    zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
    // The second flag asks for stricter consistency checks. An opened archive owns the source and
    // frees it on close, so the source is freed by hand only when opening fails.
    zip_t *za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
    if (!za) {
        // Marks the test as failed but lets it go on with an empty map. A check that a bundle is
        // empty therefore cannot pass unnoticed on broken data.
        ADD_FAILURE() << "not a zip: " << zip_error_strerror(&err);
        if (src)
            zip_source_free(src);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // The size comes from the archive's directory, and the read below must deliver exactly
        // that many bytes.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(f, data.data(), st.size), zip_int64_t(st.size));
        zip_fclose(f);
        // The map sorts by name, so the tests compare keys() with a sorted list whatever the order
        // in the archive.
        out.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(za);
    return out;
}

// A catalogue's sections and entries in order, one line: "[S] k=v [T] ...".
QString catalogue(const QByteArray &bytes)
{
    TMemIniFile ini;
    // Splits at CR LF only, so the line ends of the file are part of what is compared.
    ini.SetStrings(QString::fromUtf8(bytes).split(QStringLiteral("\r\n")));
    QStringList out;
    for (const QString &section : ini.ReadSections()) {
        // Written even when the section has no entries, so an emptied category shows as "[S]"
        // alone.
        out << QLatin1Char('[') + section + QLatin1Char(']');
        out << ini.ReadSectionValues(section);
    }
    return out.join(QLatin1Char(' '));
}

class FileTest : public SharedServerTest {
protected:
    // The data folder of the library these tests work in unless a session selects another one.
    QString libDir() const { return server->dataDir() + QStringLiteral("/libdata/db"); }
};

} // namespace

TEST_F(FileTest, DataFileRoundTripUnderItsBaseName)
{
    const QByteArray data = pattern(2048);
    // Clients send local paths in either form; the server keeps the base name.
    ASSERT_TRUE(upload(
        c, QStringLiteral("ExecUploadDataFile"),
        {Param::str(QStringLiteral("C:\\Program Files\\quen\\cl_temp\\db\\stat.ini")), Param::bytes(data)}));
    ASSERT_TRUE(upload(
        c, QStringLiteral("ExecUploadDataFile"),
        {Param::str(QStringLiteral("/home/ann/quen/cl_temp/db/home.htm")), Param::bytes("<p>hi</p>")}));
    // Looks on the disk as well: the folders of the path sent are gone and the file lies directly
    // in the library's folder.
    EXPECT_TRUE(QFileInfo::exists(libDir() + QStringLiteral("/stat.ini")));

    const Download d =
        download(c, QStringLiteral("ExecDownloadDataFile"), {Param::str(QStringLiteral("stat.ini"))});
    EXPECT_EQ(d.size, 2048);
    EXPECT_EQ(d.stream.toByteArray(), data);
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadDataFile"), {Param::str(QStringLiteral("home.htm"))})
                  .stream.toByteArray(),
              QByteArray("<p>hi</p>"));

    // A file that is not there is no error for the client: the status is 200, the size 0 and the
    // stream null.
    const Download missing =
        download(c, QStringLiteral("ExecDownloadDataFile"), {Param::str(QStringLiteral("loan.txt"))});
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.size, 0);
    EXPECT_TRUE(missing.stream.isNull());

    // The job logs are written by the server only.
    EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadDataFile"),
                        {Param::str(QStringLiteral("last_backup.log")), Param::bytes("fake")}));
    // A search client uploads nothing.
    WireClient s(server->port());
    ASSERT_TRUE(s.login(QStringLiteral("S")));
    EXPECT_EQ(
        s.call(QStringLiteral("ExecUploadDataFile"), {Param::str(QStringLiteral("x.ini")), Param::bytes("x")})
            .status,
        500);
}

// Removing a data file is the administrator's, and stays in the folder.
TEST_F(FileTest, DataFileDeletedByTheAdministratorOnly)
{
    // Returns the whole reply, because the test needs the status for a session without the right
    // and the result for a refused name.
    const auto del = [](WireClient &w, const QString &name) {
        return w.call(QStringLiteral("ExecDeleteDataFile"), {Param::str(name)});
    };
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadDataFile"),
                       {Param::str(QStringLiteral("ITEMS.frm")), Param::bytes("[MAIN_DB]\nA=1\n")}));
    WireClient desk(server->port());
    // This session may not delete at all, so the call fails and the file stays.
    ASSERT_TRUE(desk.login(QStringLiteral("I")));
    EXPECT_EQ(del(desk, QStringLiteral("ITEMS.frm")).status, 500);
    EXPECT_TRUE(QFileInfo::exists(libDir() + QStringLiteral("/ITEMS.frm")));

    // This path leads back to the very same file, yet it is refused for its parent step. The
    // absolute path in the next call is only cut to its base name and does delete.
    EXPECT_FALSE(resultOf(del(c, QStringLiteral("../db/ITEMS.frm"))).toBool());
    EXPECT_TRUE(QFileInfo::exists(libDir() + QStringLiteral("/ITEMS.frm")));
    EXPECT_TRUE(resultOf(del(c, QStringLiteral("/home/ann/cl_temp/db/ITEMS.frm"))).toBool());
    EXPECT_FALSE(QFileInfo::exists(libDir() + QStringLiteral("/ITEMS.frm")));
    // The file is gone by now, and deleting nothing reports false.
    EXPECT_FALSE(resultOf(del(c, QStringLiteral("ITEMS.frm"))).toBool());
    // Written directly to the folder, since an upload under this name is refused. It has to exist,
    // or the false below could simply mean a missing file.
    QFile log(libDir() + QStringLiteral("/last_backup.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    EXPECT_FALSE(resultOf(del(c, QStringLiteral("last_backup.log"))).toBool());
    EXPECT_TRUE(log.exists());
}

TEST_F(FileTest, UnsafeNamesAreRefused)
{
    // A file beside the data folders that an escaping name would reach.
    writeFile(server->dataDir() + QStringLiteral("/secret.txt"), "secret");
    // Parent steps with either separator, at the start and further in, then a leading dot, a
    // double dot inside a name, a control character, a name ending in a slash and an empty name.
    const QString names[] = {QStringLiteral("../secret.txt"),
                             QStringLiteral("..\\..\\secret.txt"),
                             QStringLiteral("a/../../secret.txt"),
                             QStringLiteral(".hidden"),
                             QStringLiteral("x..y"),
                             QStringLiteral("bad\x01name"),
                             QStringLiteral("dir/"),
                             QString()};
    for (const QString &n : names) {
        SCOPED_TRACE(n.toStdString());
        // The trace above names the value on a failure, since the same checks run for each of
        // them.
        for (const char *m : {"ExecUploadDataFile", "ExecUploadTextFile", "ExecUploadItemPicture",
                              "ExecUploadBorrowerPicture"})
            EXPECT_FALSE(upload(c, QString::fromLatin1(m), {Param::str(n), Param::bytes("evil")}));
        for (const char *m :
             {"ExecDownloadDataFile", "ExecDownloadTextFile", "ExecDownloadItemPicture", "ExecDownloadSkin"})
            EXPECT_EQ(download(c, QString::fromLatin1(m), {Param::str(n)}).size, 0);
        // This method takes a file name and a barcode. Each is given the bad value in turn with
        // the other one empty, so both have to pass the check.
        EXPECT_EQ(
            download(c, QStringLiteral("ExecDownloadBorrowerPicture"), {Param::str(n), Param::str(QString())})
                .size,
            0);
        EXPECT_EQ(
            download(c, QStringLiteral("ExecDownloadBorrowerPicture"), {Param::str(QString()), Param::str(n)})
                .size,
            0);
        // Here the file name is good and the folder is bad: the table name becomes part of the
        // path too.
        EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadViewFile"),
                            {Param::str(QStringLiteral("a.htm")), Param::str(n), Param::bytes("v")}));
        EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadReport"),
                            {Param::str(n), Param::str(QStringLiteral("d")),
                             Param::str(QStringLiteral("INVENTORY")), Param::bytes("r")}));
        // For a label the bad value goes into the category, while the call before tests the
        // report's own name.
        EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadLabel"),
                            {Param::str(QStringLiteral("ok")), Param::str(QStringLiteral("d")), Param::str(n),
                             Param::bytes("l")}));
    }
    // Bare names only where a name is not a file path.
    EXPECT_FALSE(upload(
        c, QStringLiteral("ExecUploadViewFile"),
        {Param::str(QStringLiteral("a.htm")), Param::str(QStringLiteral("INVENTORY/x")), Param::bytes("v")}));
    EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadReport"),
                        {Param::str(QStringLiteral("sub/Stock")), Param::str(QStringLiteral("d")),
                         Param::str(QStringLiteral("INVENTORY")), Param::bytes("r")}));
    // The name becomes a key in the catalogue, where the first equals sign ends the key; "a=b"
    // would be read back as a.
    EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadReport"),
                        {Param::str(QStringLiteral("a=b")), Param::str(QStringLiteral("d")),
                         Param::str(QStringLiteral("INVENTORY")), Param::bytes("r")}));

    // The replies alone do not prove that nothing was written, so the file outside the data
    // folders is read again.
    QFile secret(server->dataDir() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), QByteArray("secret"));
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + QStringLiteral("/libdata/evil")));
}

TEST_F(FileTest, PicturesTextFilesAndStyles)
{
    // These first bytes are not valid UTF-8, so a picture that passed through a string conversion
    // would come back changed.
    const QByteArray jpeg = "\xFF\xD8\xFF\xE0 not really a picture";
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadBorrowerPicture"),
                       {Param::str(QStringLiteral("D:\\pics\\00042.jpg")), Param::bytes(jpeg)}));
    // Takes the method as a parameter, so the same file name can be asked for among items and
    // among borrowers.
    auto exists = [&](const char *m, const char *name) {
        return resultOf(c.call(QString::fromLatin1(m), {Param::str(QString::fromLatin1(name))})).toBool();
    };
    EXPECT_TRUE(exists("ExecBorrowerPictureExists", "00042.jpg"));
    EXPECT_FALSE(exists("ExecItemPictureExists", "00042.jpg")); // items and borrowers are apart
    // By barcode alone when no file name is given; a given name wins.
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadBorrowerPicture"),
                       {Param::str(QString()), Param::str(QStringLiteral("00042"))})
                  .stream.toByteArray(),
              jpeg);
    // other.jpg does not exist, and the server does not fall back to the barcode although 00042
    // has a picture.
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadBorrowerPicture"),
                       {Param::str(QStringLiteral("other.jpg")), Param::str(QStringLiteral("00042"))})
                  .size,
              0);
    // The barcode is turned into a file name, so it is held to the same rules.
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadBorrowerPicture"),
                       {Param::str(QString()), Param::str(QStringLiteral("../00042"))})
                  .size,
              0);

    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadItemPicture"),
                       {Param::str(QStringLiteral("/tmp/drill.jpg")), Param::bytes("drill")}));
    EXPECT_TRUE(exists("ExecItemPictureExists", "drill.jpg"));
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadItemPicture"),
                       {Param::str(QStringLiteral("C:\\x\\drill.jpg"))})
                  .stream.toByteArray(),
              QByteArray("drill"));

    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadTextFile"),
                       {Param::str(QStringLiteral("receipt.txt")), Param::bytes("Thank you")}));
    // Text files lie in the shared folder, outside the folder of a single library.
    EXPECT_TRUE(QFileInfo::exists(server->dataDir() + QStringLiteral("/shared/receipt.txt")));
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadTextFile"), {Param::str(QStringLiteral("receipt.txt"))})
                  .stream.toByteArray(),
              QByteArray("Thank you"));
    // This kind of session may upload reports, as the concurrent test does, but not the shared
    // text files.
    WireClient desk(server->port());
    ASSERT_TRUE(desk.login(QStringLiteral("I")));
    EXPECT_EQ(desk.call(QStringLiteral("ExecUploadTextFile"),
                        {Param::str(QStringLiteral("receipt.txt")), Param::bytes("x")})
                  .status,
              500);

    writeFile(server->dataDir() + QStringLiteral("/shared/styles/Dark Blue.qss"), "QWidget { color: navy; }");
    writeFile(server->dataDir() + QStringLiteral("/shared/styles/amber.qss"), "QWidget { color: orange; }");
    writeFile(server->dataDir() + QStringLiteral("/shared/styles/readme.txt"), "not a style");
    // Windows leads the list without having a file. The others follow without their extension and
    // sorted regardless of case: by character code "Dark Blue" would come before "amber". The
    // readme is left out.
    EXPECT_EQ(resultOf(c.call(QStringLiteral("GetSkinList"))).toString(),
              QStringLiteral("Windows\r\namber\r\nDark Blue"));
    // Asked with the clients' style extension, served from our .qss.
    EXPECT_EQ(download(c, QStringLiteral("ExecDownloadSkin"), {Param::str(QStringLiteral("Dark Blue.vsf"))})
                  .stream.toByteArray(),
              QByteArray("QWidget { color: navy; }"));
    // Windows is a name in the list with nothing behind it to send, so it answers like a missing
    // file.
    EXPECT_EQ(
        download(c, QStringLiteral("ExecDownloadSkin"), {Param::str(QStringLiteral("Windows.vsf"))}).size, 0);
}

TEST_F(FileTest, BundlesCarryTheCurrentFiles)
{
    // Drop-down lists: master and value files of tables; other data files stay out.
    for (const char *f : {"INVENTORY.lst", "INVENTORY_3.txt", "BORROWERS_12.txt", "dd.txt", "NOTATABLE_1.txt",
                          "LIBNEW_GRIDFIELDS.txt"})
        ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadDataFile"),
                           {Param::str(QString::fromLatin1(f)), Param::bytes(QByteArray(f))}));
    // A value file is the name of a table, an underscore and a number. NOTATABLE_1 fails on the
    // table and LIBNEW_GRIDFIELDS on the number; dd.txt has neither.
    auto dd = unzip(download(c, QStringLiteral("ExecDownloadDropdownListFiles"), {}).stream.toByteArray());
    EXPECT_EQ(dd.keys(), (QStringList{QStringLiteral("BORROWERS_12.txt"), QStringLiteral("INVENTORY.lst"),
                                      QStringLiteral("INVENTORY_3.txt")}));
    // Each file was uploaded with its own name as content, so this also shows that names and
    // contents were not mixed up.
    EXPECT_EQ(dd.value(QStringLiteral("INVENTORY_3.txt")), QByteArray("INVENTORY_3.txt"));

    // View templates, one folder per table, relative to the view folder.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadViewFile"),
                       {Param::str(QStringLiteral("C:\\q\\cl_temp\\db\\view\\INVENTORY\\big.htm")),
                        Param::str(QStringLiteral("INVENTORY")), Param::bytes("<b>big</b>")}));
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadViewFile"),
                       {Param::str(QStringLiteral("card.htm")), Param::str(QStringLiteral("BORROWERS")),
                        Param::bytes("card")}));
    // The first upload sent a full client path and the second a bare name. Both end up as table
    // folder and base name, with a forward slash inside the zip.
    auto views = unzip(download(c, QStringLiteral("ExecDownloadViewFiles"), {}).stream.toByteArray());
    EXPECT_EQ(views.keys(),
              (QStringList{QStringLiteral("BORROWERS/card.htm"), QStringLiteral("INVENTORY/big.htm")}));

    // Reports and labels with their catalogues, and the shared custom views.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadReport"),
                       {Param::str(QStringLiteral("Stock")), Param::str(QStringLiteral("All\r\nunits")),
                        Param::str(QStringLiteral("INVENTORY")), Param::bytes("rpt1")}));
    // The dot in the name must survive: the file is to be Q1.v2.rpt and the key in the catalogue
    // Q1.v2.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadReport"),
                       {Param::str(QStringLiteral("Q1.v2")), Param::str(QStringLiteral("Quarter")),
                        Param::str(QStringLiteral("Custom Query")), Param::bytes("rpt2")}));
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadLabel"),
                       {Param::str(QStringLiteral("Badge")), Param::str(QStringLiteral("Name badge")),
                        Param::str(QStringLiteral("BORROWERS")), Param::bytes("lab")}));
    // Sent as an ordinary data file, but handed out together with the reports.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadDataFile"),
                       {Param::str(QStringLiteral("/home/ann/cl_temp/db/custview.ini")),
                        Param::bytes("[VIEWS]\r\nMine=SELECT * FROM ITEMS\r\n")}));
    auto reports = unzip(download(c, QStringLiteral("ExecDownloadReportFiles"), {}).stream.toByteArray());
    // The keys sort by character code, so the capitals come before the lower-case ini files.
    EXPECT_EQ(reports.keys(), (QStringList{QStringLiteral("Badge.lab"), QStringLiteral("Q1.v2.rpt"),
                                           QStringLiteral("Stock.rpt"), QStringLiteral("custview.ini"),
                                           QStringLiteral("labels.ini"), QStringLiteral("reports.ini")}));
    // The catalogues read as the workstations read them; a line break in a description becomes a blank.
    EXPECT_EQ(catalogue(reports.value(QStringLiteral("reports.ini"))),
              QStringLiteral("[INVENTORY] Stock=All units [Custom Query] Q1.v2=Quarter"));
    EXPECT_EQ(catalogue(reports.value(QStringLiteral("labels.ini"))),
              QStringLiteral("[BORROWERS] Badge=Name badge"));
    EXPECT_EQ(reports.value(QStringLiteral("Q1.v2.rpt")), QByteArray("rpt2"));

    // A delete drops the entry and the file that the upload wrote, dotted names included.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecDeleteReport"),
                       {Param::str(QStringLiteral("Q1.v2")), Param::str(QStringLiteral("custom query"))}));
    // The report delete before this one names its category as "custom query" while it was stored
    // as "Custom Query": the case of a category does not matter.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecDeleteLabel"),
                       {Param::str(QStringLiteral("Badge")), Param::str(QStringLiteral("BORROWERS"))}));
    // Fetched again, because the map from before the deletes still holds the old bundle.
    reports = unzip(download(c, QStringLiteral("ExecDownloadReportFiles"), {}).stream.toByteArray());
    EXPECT_FALSE(reports.contains(QStringLiteral("Q1.v2.rpt")));
    EXPECT_FALSE(reports.contains(QStringLiteral("Badge.lab")));
    // The section stays in the catalogue after its last report is gone.
    EXPECT_EQ(catalogue(reports.value(QStringLiteral("reports.ini"))),
              QStringLiteral("[INVENTORY] Stock=All units [Custom Query]"));
    EXPECT_EQ(catalogue(reports.value(QStringLiteral("labels.ini"))), QStringLiteral("[BORROWERS]"));

    // Scripts: the shared scripts folder with its sub-folders; links and dot files stay out.
    writeFile(server->dataDir() + QStringLiteral("/shared/scripts/scripts.ini"), "[scripts]\r\n");
    writeFile(server->dataDir() + QStringLiteral("/shared/scripts/sites/loc.js"), "x()");
    writeFile(server->dataDir() + QStringLiteral("/shared/scripts/.git/config"), "no");
    // The link leads out of the scripts folder to the database file, which must not travel with
    // the scripts.
    QFile::link(server->dataDir() + QStringLiteral("/db.fdb"),
                server->dataDir() + QStringLiteral("/shared/scripts/db.fdb"));
    auto scripts = unzip(download(c, QStringLiteral("ExecDownloadScriptFiles"), {}).stream.toByteArray());
    EXPECT_EQ(scripts.keys(), (QStringList{QStringLiteral("scripts.ini"), QStringLiteral("sites/loc.js")}));
}

TEST_F(FileTest, EmptyBundlesAreValidZips)
{
    // A fresh library: the drop-down bundle still unpacks (to nothing), so the client counts it fetched.
    const Download d = download(c, QStringLiteral("ExecDownloadDropdownListFiles"), {});
    // Even a zip without entries has its closing record, so its size is above 0. A size of 0 would
    // look like a missing file to the client.
    EXPECT_GT(d.size, 0);
    // The library is switched in a session of its own, so c stays with the one it has.
    WireClient other(server->port());
    ASSERT_TRUE(other.login(QStringLiteral("L")));
    // Another library's files are not this one's.
    ASSERT_TRUE(
        resultOf(other.call(QStringLiteral("CreateNewLibrary"),
                            {Param::str(QStringLiteral("Empty")), Param::str(QStringLiteral("empty.fdb"))}))
            .toBool());
    // Creating a library does not select it, hence the second call before anything is fetched.
    ASSERT_TRUE(
        resultOf(other.call(QStringLiteral("SetLibraryDB"), {Param::str(QStringLiteral("empty.fdb"))}))
            .toBool());
    // The library has just been created, so the bundle must unpack to nothing. An unreadable zip
    // would be reported by unzip itself and not pass as empty.
    EXPECT_TRUE(
        unzip(download(other, QStringLiteral("ExecDownloadViewFiles"), {}).stream.toByteArray()).isEmpty());
    EXPECT_EQ(
        download(other, QStringLiteral("ExecDownloadDataFile"), {Param::str(QStringLiteral("stat.ini"))})
            .size,
        0);
}

TEST_F(FileTest, SingleCustomViewsAndStatisticsAndTheBlankTemplate)
{
    // The order is the statement, the title and the category. The title becomes the key in
    // custview.ini and the category its section.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadCustView"),
                       {Param::str(QStringLiteral("SELECT * FROM KITS")),
                        Param::str(QStringLiteral("All kits")), Param::str(QStringLiteral("KITS"))}));
    // The line break in the statement has to become a blank, since an ini value ends with its
    // line. The third parameter has no effect on the entry.
    ASSERT_TRUE(upload(c, QStringLiteral("ExecUploadStat"),
                       {Param::str(QStringLiteral("SELECT TYPE, COUNT(*)\r\nFROM BORROWERS GROUP BY TYPE")),
                        Param::str(QStringLiteral("By type")), Param::str(QStringLiteral("ignored"))}));
    // A title is checked like a name, so one with a path in it is refused even though no file is
    // named after it.
    EXPECT_FALSE(upload(c, QStringLiteral("ExecUploadCustView"),
                        {Param::str(QStringLiteral("x")), Param::str(QStringLiteral("../up")),
                         Param::str(QStringLiteral("KITS"))}));
    // The single upload goes into the same custview.ini that the report bundle carries.
    const auto reports =
        unzip(download(c, QStringLiteral("ExecDownloadReportFiles"), {}).stream.toByteArray());
    EXPECT_TRUE(catalogue(reports.value(QStringLiteral("custview.ini")))
                    .contains(QStringLiteral("[KITS] All kits=SELECT * FROM KITS")));
    // Statistics are kept differently from views: each has a section under its title, with the
    // entries name and sql.
    const auto stat =
        download(c, QStringLiteral("ExecDownloadDataFile"), {Param::str(QStringLiteral("stat.ini"))});
    EXPECT_EQ(
        catalogue(stat.stream.toByteArray()),
        QStringLiteral("[By type] name=By type sql=SELECT TYPE, COUNT(*) FROM BORROWERS GROUP BY TYPE"));

    // The search client uploads nothing.
    WireClient s(server->port());
    ASSERT_TRUE(s.login(QStringLiteral("S")));
    EXPECT_EQ(s.call(QStringLiteral("ExecUploadCustView"),
                     {Param::str(QStringLiteral("x")), Param::str(QStringLiteral("y")),
                      Param::str(QStringLiteral("KITS"))})
                  .status,
              500);

    // Closing the blank template only detaches it: the next statement attaches it again.
    ASSERT_EQ(c.call(QStringLiteral("ExecCloseBlankDb"), {Param::str(QStringLiteral("blank.db"))}).status,
              200);
    // Runs on the template just closed, so a success here means that it was attached again. The
    // rows come from the separate fetch below.
    ASSERT_EQ(
        c.call(QStringLiteral("ExecSQLBlank"), {Param::str(QStringLiteral("SELECT * FROM OPTIONS"))}).status,
        200);
    const auto blank =
        c.call(QStringLiteral("Provider.Fetch"), {Param::str(QStringLiteral("BlankDataSetProvider"))});
    ASSERT_EQ(blank.status, 200) << blank.error().toStdString();
    // The template's OPTIONS table holds exactly one row.
    EXPECT_EQ(resultPacket(blank).value(QStringLiteral("rows")).toArray().size(), 1);
}

TEST_F(FileTest, ConcurrentUploadsKeepEveryCatalogueEntry)
{
    // Four sessions with 60 reports each make 240 uploads, all of which change the same catalogue.
    constexpr int Sessions = 4, PerSession = 60;
    // A library of its own, so that only these uploads are counted.
    ASSERT_TRUE(resultOf(c.call(QStringLiteral("CreateNewLibrary"),
                                {Param::str(QStringLiteral("Busy")), Param::str(QStringLiteral("busy.fdb"))}))
                    .toBool());
    // Each thread gets a connection of its own. They are opened and logged in here, before any
    // thread starts, because a fatal check must be able to end the test.
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int k = 0; k < Sessions; ++k) {
        clients.push_back(std::make_unique<WireClient>(server->port()));
        // Alternates between two kinds of session, both of which may upload reports and
        // statistics.
        ASSERT_TRUE(clients.back()->login(k % 2 ? QStringLiteral("I") : QStringLiteral("L")));
        ASSERT_TRUE(resultOf(clients.back()->call(QStringLiteral("SetLibraryDB"),
                                                  {Param::str(QStringLiteral("busy.fdb"))}))
                        .toBool());
    }
    // Several threads count into it at once. It gathers failed replies of both kinds of upload and
    // is compared after the join.
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // k is copied into the thread because the loop changes it while the threads run. Everything
    // else is taken by reference and stays alive until the join below.
    for (int k = 0; k < Sessions; ++k)
        threads.emplace_back([&, k] {
            WireClient &w = *clients[k];
            for (int i = 0; i < PerSession; ++i) {
                // Session and step make the name unique, so no upload replaces another and each
                // one must leave an entry.
                const QString name = QStringLiteral("R%1-%2").arg(k).arg(i);
                // Every session writes into the same two categories.
                const WireReply r =
                    w.call(QStringLiteral("ExecUploadReport"),
                           {Param::str(name), Param::str(QStringLiteral("made by %1").arg(k)),
                            Param::str(i % 2 ? QStringLiteral("INVENTORY") : QStringLiteral("BORROWERS")),
                            Param::bytes(name.toUtf8())});
                // Checks the status first, since a failed call has no result to decode.
                if (r.status != 200 || !wire::decodeParam(r.body.value(QStringLiteral("result"))).toBool())
                    ++failed;
                // True for i = 0, 4, up to 56, which is 15 statistics for each session and puts a
                // second shared file under load in between.
                if (i % 4 == 0) {
                    const WireReply st =
                        w.call(QStringLiteral("ExecUploadStat"),
                               {Param::str(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(i)),
                                Param::str(name), Param::str(QString())});
                    if (st.status != 200 ||
                        !wire::decodeParam(st.body.value(QStringLiteral("result"))).toBool())
                        ++failed;
                }
            }
        });
    // The bundle may be read only after all uploads have ended, and a thread that is still
    // joinable when destroyed ends the program.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failed, 0);

    const auto reports =
        unzip(download(*clients[0], QStringLiteral("ExecDownloadReportFiles"), {}).stream.toByteArray());
    TMemIniFile ini;
    ini.SetStrings(
        QString::fromUtf8(reports.value(QStringLiteral("reports.ini"))).split(QStringLiteral("\r\n")));
    // Adds up both categories. If two sessions read the catalogue and wrote it back one after the
    // other, the later one would erase the entry of the earlier, and the sum would fall below 240.
    int entries = 0;
    for (const QString &section : ini.ReadSections())
        entries += int(ini.ReadSection(section).size());
    EXPECT_EQ(entries, Sessions * PerSession);
    // The files are counted apart from the catalogue: a report could be stored without its entry,
    // or listed without its file.
    EXPECT_EQ(int(std::count_if(reports.keyBegin(), reports.keyEnd(),
                                [](const QString &n) { return n.endsWith(QLatin1String(".rpt")); })),
              Sessions * PerSession);
    const QString dir = server->dataDir() + QStringLiteral("/libdata/busy");
    TMemIniFile stat(dir + QStringLiteral("/stat.ini"));
    // 240 / 4 = 60 sections, 15 from each of the four sessions.
    EXPECT_EQ(stat.ReadSections().size(), Sessions * PerSession / 4);
    // A sample from the last session: 8 is divisible by 4, so this name has a statistic, and its
    // statement carries the same 8.
    EXPECT_EQ(stat.ReadString(QStringLiteral("R3-8"), QStringLiteral("sql"), QString()),
              QStringLiteral("SELECT 8 FROM RDB$DATABASE"));
    // No temporary file of the atomic writes is left behind.
    EXPECT_EQ(QDir(dir + QStringLiteral("/reports")).entryList(QDir::Files | QDir::Hidden).size(),
              Sessions * PerSession + 1);
}
