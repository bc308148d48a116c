// File transfer and the local cache against a real quenserver.
#include "Clock.h"
#include "IniFiles.h"
#include "TdmFixture.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDateTime>
#include <QLabel>
#include <zip.h>

namespace {

// Sends data files, pictures, reports, list bundles, scripts, styles and settings between a
// running server and the workstation's cache, then compares the bytes and checks which local files
// remain. The tests of stream copying, file names and unzipping call static TDM routines and need
// no server; the others call start() first. Many tests plant a stale or broken local file
// beforehand, so that a transfer which did nothing, or failed halfway, cannot pass as a success.
// Uploads often start in a folder outside the cache, which keeps the source apart from the copy
// that comes back.
QByteArray pattern(int n)
{
    // Leaving the bytes uninitialized is fine because the loop writes each of them.
    QByteArray b(n, Qt::Uninitialized);
    // 26 divides neither 1024 nor 100, so a block that is lost, repeated or shifted changes the
    // bytes and not just the length.
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

// A stream that gives at most 100 bytes per read, as a network stream may.
class TrickleBuffer : public QBuffer {
protected:
    // With this cap, 2500 bytes need at least 25 calls. A copy that took a short read for the end
    // of the stream would stop early.
    qint64 readData(char *data, qint64 maxSize) override
    {
        return QBuffer::readData(data, qMin<qint64>(maxSize, 100));
    }
};

} // namespace

using FilesTest = TdmTest;

TEST(CopyDownloadStream, KeepsTheFileOnlyWhenTheDeclaredSizeArrived)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/f.bin");
    struct Case {
        const char *what;
        int bytes;
        qint64 declared;
        bool nil, trickle, good;
    } cases[] = {
        {"two whole chunks", 2048, 2048, false, false, true},
        {"short reads", 2500, 2500, false, true, true},
        {"declared larger than sent", 1000, 1500, false, false, false},
        {"declared smaller than sent", 1500, 1000, false, false, false},
        {"size 0", 10, 0, false, false, false},
        {"no stream", 0, 10, true, false, false},
    };
    for (const Case &c : cases) {
        // The old copy shows what a failure leaves behind: the file has to be gone, with neither
        // the old nor partial content in its place.
        writeFile(path, "old copy");
        TrickleBuffer trickle;
        QBuffer plain;
        // A QBuffer cannot be copied, so both exist and the reference picks one.
        QBuffer &b = c.trickle ? trickle : plain;
        b.setData(pattern(c.bytes));
        b.open(QIODevice::ReadOnly);
        b.seek(b.size()); // the routine starts at 0 itself
        // For "no stream" the buffer is prepared as usual but a null pointer is passed.
        const bool good = TDM::CopyDownloadStream(c.nil ? nullptr : &b, c.declared, path);
        EXPECT_EQ(good, c.good) << c.what;
        EXPECT_EQ(QFileInfo::exists(path), c.good) << c.what;
        if (c.good) {
            EXPECT_EQ(readFile(path), pattern(c.bytes)) << c.what;
        }
        // Hidden files are counted too, since a temporary file may start with a dot. The one file
        // allowed is f.bin itself.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.good ? 1 : 0)
            << c.what << ": no temporary file stays";
    }
}

TEST(SafeFileName, NamesAreReducedToTheirBaseOrRefused)
{
    // An ordinary path is cut to its last part, with either kind of slash. A ".." part refuses the
    // whole name: "a/../b.txt" does not become "b.txt". A name that ends in a slash has no base
    // left and is refused as well.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"stat.ini", "stat.ini"},
        {"C:\\Users\\me\\stat.ini", "stat.ini"},
        {"/home/me/home.htm", "home.htm"},
        {"../x", ""},
        {"a/../b.txt", ""},
        {"..", ""},
        {".hidden", ""},
        {"dir/", ""},
        {"a\tb", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDM::SafeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(UnzipBundle, RefusesEntriesThatLeaveTheFolder)
{
    QTemporaryDir dir;
    // AppFolder is global and outlives the test, so it is emptied at the end; the temporary folder
    // is deleted with dir.
    AppFolder = dir.path() + QLatin1Char('/');
    const QString target = dir.path() + QStringLiteral("/out/");
    for (const char *bad : {"../x", "/abs", "sub/../../x"}) {
        const QString zipPath = dir.path() + QStringLiteral("/b.zip");
        QFile::remove(zipPath);
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_TRUE(z);
        // libzip does not copy these buffers and reads them in zip_close, so they must live until
        // then. The 0 as last argument of zip_source_buffer tells it not to free them.
        static const char ok[] = "fine", evil[] = "evil";
        // The good entry comes first. Unpacking one by one would write ok.txt before the bad name
        // is met, so its absence shows that the names are checked beforehand.
        zip_file_add(z, "ok.txt", zip_source_buffer(z, ok, 4, 0), 0);
        ASSERT_GE(zip_file_add(z, bad, zip_source_buffer(z, evil, 4, 0), 0), 0) << bad;
        ASSERT_EQ(zip_close(z), 0);

        EXPECT_FALSE(TDM::UnzipBundle(zipPath, target)) << bad;
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("ok.txt"))) << bad << ": nothing is unpacked";
        // The target is out/ inside dir, so "../x" would land here, and "sub/../../x" resolves to
        // the same place.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/x"))) << bad;
    }
    AppFolder.clear();
}

TEST_F(FilesTest, RoundTripUnderTheBaseNameAndMissingFilesRemoveTheCopy)
{
    start();
    QTemporaryDir elsewhere;
    const QString local = elsewhere.path() + QStringLiteral("/stat.ini");
    writeFile(local, pattern(2048));
    // Given a full path from another folder, the server must store the file under stat.ini alone.
    dm->UploadDataFile(local);
    EXPECT_EQ(readFile(server->dataDir() + QStringLiteral("/libdata/db/stat.ini")), pattern(2048));

    const QString got = dm->ExecDownloadDataFile(QStringLiteral("stat.ini"));
    EXPECT_EQ(got, dm->LibraryDataFolder() + QStringLiteral("stat.ini"));
    EXPECT_EQ(readFile(got), pattern(2048));

    // The server has no such file: the stale local copy goes.
    writeFile(dm->LibraryDataFolder() + QStringLiteral("gone.txt"), "stale");
    // An empty result is the sign of failure.
    EXPECT_TRUE(dm->ExecDownloadDataFile(QStringLiteral("gone.txt")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dm->LibraryDataFolder() + QStringLiteral("gone.txt")));

    // A name from data never leaves the cache folder.
    EXPECT_TRUE(dm->ExecDownloadDataFile(QStringLiteral("../stat.ini")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(CacheRoot() + QStringLiteral("stat.ini")));
}

TEST_F(FilesTest, BorrowerPictureByBarcodeAndNoReplaceOnUpload)
{
    start();
    QTemporaryDir elsewhere;
    const QString pic = elsewhere.path() + QStringLiteral("/00042.jpg");
    writeFile(pic, "first picture");
    dm->UploadBorrowerPicture(pic);
    writeFile(pic, "second picture");
    dm->UploadBorrowerPicture(pic); // the server has one of that name: nothing is sent

    const QString expected = dm->GraphicDir + QStringLiteral("00042.jpg");
    // The picture is on the server but not in GraphicDir yet, so there is no link. This has to be
    // asked before the download below.
    EXPECT_TRUE(dm->GetPictureFileLink(QString(), QStringLiteral("00042")).isEmpty());
    EXPECT_EQ(dm->DownloadBorrowerPicture(QString(), QStringLiteral("00042")), expected);
    // Shows that the second upload did not replace the server's copy.
    EXPECT_EQ(readFile(expected), QByteArray("first picture"));
    EXPECT_EQ(dm->GetPatronPictureLink(QString(), QStringLiteral("00042")),
              QStringLiteral("file://") + expected);
    EXPECT_TRUE(dm->DownloadBorrowerPicture(QString(), QString()).isEmpty());
    EXPECT_TRUE(dm->DownloadBorrowerPicture(QString(), QStringLiteral("../00042")).isEmpty());

    // Item pictures land in the cover image folder.
    const QString item = elsewhere.path() + QStringLiteral("/drill.jpg");
    writeFile(item, "drill");
    dm->UploadItemPicture(item);
    // The folders of the Windows path are dropped and the picture is fetched by its base name.
    EXPECT_EQ(dm->DownloadItemPicture(QStringLiteral("C:\\pics\\drill.jpg")),
              dm->CoverImageFolder + QStringLiteral("drill.jpg"));

    QLabel img;
    dm->SetPatronPicture(QString(), QStringLiteral("00042"), &img); // not a JPEG: cleared
    EXPECT_TRUE(img.pixmap().isNull());
}

TEST_F(FilesTest, StaleBundlesAreReplacedAndLeftoversDoNotBlock)
{
    start();
    // A report on the server, and stale copies on the workstation.
    writeFile(dm->LibraryDataFolder() + QStringLiteral("Stock.rpt"), "report body");
    dm->UploadReport(QStringLiteral("Stock"), QStringLiteral("Stock list"), QStringLiteral("INVENTORY"));
    // Either leftover would satisfy a check for mere presence: the ini has an entry the server
    // does not know, and the zip cannot be unpacked.
    writeFile(dm->LibraryDataFolder() + QStringLiteral("reports.ini"), "[OLD]\r\nGone=old\r\n");
    writeFile(CacheRoot() + QStringLiteral("reports.zip"), "not a zip");
    ASSERT_TRUE(dm->ExecDownloadReportFiles());
    const QString ini = QString::fromUtf8(readFile(dm->LibraryDataFolder() + QStringLiteral("reports.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Stock=Stock list"))) << ini.toStdString();
    EXPECT_FALSE(ini.contains(QStringLiteral("Gone")));
    EXPECT_TRUE(QFileInfo::exists(CacheRoot() + QStringLiteral("reports.zip")));
    dm->UploadReport(QStringLiteral("Stock"), QStringLiteral("Stock list"), QStringLiteral("INVENTORY"));
    // The zip stays after a download, so an upload, which makes it out of date, must remove it.
    EXPECT_FALSE(QFileInfo::exists(CacheRoot() + QStringLiteral("reports.zip")));

    // A drop-down list on the server; a leftover zip from an earlier run.
    writeFile(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.lst"), "CATEGORY\r\n");
    dm->ExecUploadDataFile(QStringLiteral("INVENTORY.lst"));
    // With the local copy gone, the list can come back only through the bundle.
    QFile::remove(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.lst"));
    writeFile(CacheRoot() + QStringLiteral("ddlists.zip"), "leftover");
    EXPECT_TRUE(dm->ExecDownloadDropdownFiles());
    EXPECT_EQ(readFile(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.lst")),
              QByteArray("CATEGORY\r\n"));
    // Unlike reports.zip, this one is removed once it is unpacked.
    EXPECT_FALSE(QFileInfo::exists(CacheRoot() + QStringLiteral("ddlists.zip")));
}

TEST_F(FilesTest, ScriptBundleIsFetchedAgainAfterSevenDays)
{
    writeFile(server->dataDir() + QStringLiteral("/shared/scripts/page.js"), "v2");
    start();
    const QString zip = dm->GetScriptDir() + QStringLiteral("scripts.zip");
    const QString script = dm->GetScriptDir() + QStringLiteral("page.js");
    // The zip changed at noon; the age counts from today's date, not from now.
    const QDateTime base(QDate::currentDate().addDays(-30), QTime(12, 0));
    // Counted from midnight, a zip of noon on day 0 is 6.5 days old all through day 7, so even 7
    // days and 1 hour fetch nothing. On day 8 it is 7.5 days old and is replaced.
    const struct {
        int days, hours;
        bool fetched;
    } cases[] = {{6, 0, false}, {7, 1, false}, {8, 0, true}};
    for (const auto &c : cases) {
        // A fetch replaces both files, so each round puts the old ones back.
        writeFile(zip, "old zip");
        writeFile(script, "v1");
        QFile f(zip);
        // The file time can be set only on an open file, and ReadWrite leaves the content as it
        // is.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(base, QFileDevice::FileModificationTime);
        f.close();
        Clock::setNow(base.addDays(c.days).addSecs(c.hours * 3600));
        // The result is true with or without a fetch, so only the content of page.js tells them
        // apart.
        EXPECT_TRUE(dm->ExecDownloadScriptFiles()) << c.days << "d " << c.hours << "h";
        EXPECT_EQ(readFile(script), c.fetched ? QByteArray("v2") : QByteArray("v1"))
            << c.days << "d " << c.hours << "h";
    }
    Clock::reset();
}

TEST_F(FilesTest, SaveOptionsAndLoadOptionsKeepTheSettings)
{
    start();
    dm->AdminSkin = QStringLiteral("NoSuchStyle");
    dm->AddSkin = QStringLiteral("Green");
    dm->DefaultLib = QStringLiteral("Main");
    dm->CertificatesFolder = QStringLiteral("/certs");
    writeFile(dm->LibraryDataFolder() + QStringLiteral("dd.txt"), "7\r\n14\r\n");
    dm->ExecUploadDataFile(QStringLiteral("dd.txt"));
    dm->SaveOptions();
    TMemIniFile cert(dm->LibraryDataFolder() + QStringLiteral("certdir.txt"));
    EXPECT_EQ(cert.ReadString(QStringLiteral("certificates"), QStringLiteral("folder"), QString()),
              QStringLiteral("/certs"));

    // With the fields emptied and the local options.ini deleted, the settings can return only from
    // what SaveOptions sent to the server.
    dm->AdminSkin.clear();
    dm->AddSkin.clear();
    dm->DefaultLib.clear();
    QFile::remove(dm->LibraryDataFolder() + QStringLiteral("options.ini"));
    dm->LoadOptions();
    // The style cannot be fetched, but its name stays configured.
    EXPECT_EQ(dm->AdminSkin, QStringLiteral("NoSuchStyle"));
    EXPECT_EQ(dm->AddSkin, QStringLiteral("Green"));
    EXPECT_EQ(dm->DefaultLib, QStringLiteral("Main"));
    EXPECT_EQ(dm->DueDateValueList, (QStringList{QStringLiteral("7"), QStringLiteral("14")}));
    // A failed fetch must leave no file, because a style that is present locally is not fetched
    // again.
    EXPECT_FALSE(QFileInfo::exists(CacheRoot() + QStringLiteral("styles/NoSuchStyle.qss")));
}

TEST_F(FilesTest, StyleFilesAndPartialOptionsIni)
{
    const QString serverStyle = server->dataDir() + QStringLiteral("/shared/styles/Mint Audit.qss");
    writeFile(serverStyle, "QWidget { color: green; }");
    start();
    // The style sheet travels under the style's name and is cached as .qss.
    const QString local = CacheRoot() + QStringLiteral("styles/Mint Audit.qss");
    // The extension of the name is replaced, so Mint Audit.vsf and Mint Audit share one cached
    // file.
    EXPECT_EQ(TDM::StyleFile(QStringLiteral("Mint Audit.vsf")), local);
    EXPECT_EQ(dm->ExecDownloadSkin(QStringLiteral("Mint Audit")), local);
    EXPECT_EQ(readFile(local), QByteArray("QWidget { color: green; }"));
    // Present locally: not fetched again, whatever extension the name carries.
    writeFile(serverStyle, "QWidget { color: red; }");
    // For a style already in the cache the result is the fixed text "fname", which cannot be used
    // as a path.
    EXPECT_EQ(dm->ExecDownloadSkin(QStringLiteral("Mint Audit.xyz")), QStringLiteral("fname"));
    EXPECT_EQ(readFile(local), QByteArray("QWidget { color: green; }"));

    // A style key that is missing keeps the name in use; a missing default library empties it.
    writeFile(dm->LibraryDataFolder() + QStringLiteral("options.ini"), "[Skins]\r\nADMIN=Mint Audit\r\n");
    dm->ExecUploadDataFile(QStringLiteral("options.ini"));
    // The ini written above has no key for this skin, so the value set here must survive
    // LoadOptions.
    dm->AddSkin = QStringLiteral("Kept");
    dm->DefaultLib = QStringLiteral("Old");
    dm->LoadOptions();
    EXPECT_EQ(dm->AdminSkin, QStringLiteral("Mint Audit"));
    EXPECT_EQ(dm->AddSkin, QStringLiteral("Kept"));
    EXPECT_TRUE(dm->DefaultLib.isEmpty());

    // Names from options.ini are reduced to a safe base name or refused.
    const struct {
        const char *written, *kept;
    } names[] = {{"Mint Audit.vsf", "Mint Audit"},
                 {"styles/Mint Audit.qss", "Mint Audit"},
                 {"../../etc/passwd", "Kept"},
                 {"..", "Kept"},
                 {".hidden", "Kept"}};
    for (const auto &n : names) {
        writeFile(dm->LibraryDataFolder() + QStringLiteral("options.ini"),
                  QByteArray("[Skins]\r\nADMIN=") + n.written + "\r\n");
        // Uploaded in each round, so that LoadOptions finds the same text on the server as in the
        // local folder.
        dm->ExecUploadDataFile(QStringLiteral("options.ini"));
        // Set again each time, or the name accepted in an earlier round would still be there when
        // a later one is refused.
        dm->AdminSkin = QStringLiteral("Kept");
        dm->LoadOptions();
        EXPECT_EQ(dm->AdminSkin, QLatin1String(n.kept)) << n.written;
    }
    EXPECT_TRUE(TDM::StyleFile(QStringLiteral("../x")).isEmpty());
}
