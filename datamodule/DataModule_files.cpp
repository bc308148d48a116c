// TDM: file transfer between the server and the local cache, the bundles,
// the picture look-ups and the library's settings files.
#include "DataModule.h"

#include "Clock.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "LoanRules.h"
#include "SafeZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <functional>

namespace {

// Moves files between the server and the local folders and reloads a library's settings from them.
// Downloads run through DownloadTo, which checks the target, makes the server call and lets
// CopyDownloadStream store the result; FetchBundle adds the unpacking, and uploads run through
// UploadFile. These helpers pass a lost link on as ETransportError and turn other exceptions into
// a failed result. SafeFileName reduces a caller's path to a bare name before it is joined to a
// cache folder. LoadOptions uses the downloads in a fixed order, as the lists and rules are read
// from the files just fetched.
constexpr qint64 ChunkSize = 1024;

// The folder that stands for the program folder in writes: the program's own
// folder when writable, else the user's data folder (as CacheRoot decides).
QString WritableProgramFolder()
{
    const QString root = CacheRoot();
    // Cuts the last folder off by its length of 8 characters: /data/cl_temp/ becomes /data/. This
    // relies on CacheRoot ending in exactly that text.
    return root.left(root.size() - int(qstrlen("cl_temp/")));
}

QString StylesFolder()
{
    return CacheRoot() + QStringLiteral("styles/");
}

// Both separators count on every platform, since a path may have been typed on another system.
bool HasFolderPart(const QString &s)
{
    return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\'));
}

// A zip entry name that stays inside the target folder.
QStringList LinesOf(const QString &path)
{
    QFile f(path);
    // An unreadable file gives the same empty list as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return DecodeTextFile(f.readAll())
        .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

// Moves every file below from into to, replacing what is there.
bool MoveFilesInto(const QString &from, const QString &to)
{
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // The relative path keeps the subfolders, so img/a.jpg below from becomes img/a.jpg below
        // to. The parts are simply joined, so to must end in a separator.
        const QString dst = to + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        // QFile::rename does not overwrite, so the old file has to go first.
        QFile::remove(dst);
        // The rename stands before ok, so the remaining files are still moved after one has
        // failed; the result is then false.
        ok = QFile::rename(src, dst) && ok;
    }
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------
// Folders

void TDM::CreateDataDirs()
{
    QDir().mkpath(CacheRoot());
    QDir().mkpath(FLibDataFolder);
    SetDataSubdirs();
}

// The folder names are built by plain joining, so FLibDataFolder must end in a slash. Call this
// again whenever that folder changes, or the pictures and views of the earlier library stay in
// use.
void TDM::SetDataSubdirs()
{
    GraphicDir = FLibDataFolder + QStringLiteral("db_img/");
    CoverImageFolder = FLibDataFolder + QStringLiteral("cover_img/");
    ViewFolder = FLibDataFolder + QStringLiteral("view/");
    QDir d;
    for (const QString &f :
         QStringList{GraphicDir, CoverImageFolder, ViewFolder, FLibDataFolder + QStringLiteral("expimp/")})
        d.mkpath(f);
    // The shipped styles are unpacked only while the folder is missing, which leaves styles
    // downloaded later untouched.
    if (!QFileInfo(StylesFolder()).isDir()) {
        d.mkpath(StylesFolder());
        UnzipSkinFiles();
    }
    d.mkpath(GetScriptDir());
}

// False when the program folder has no styles.zip or when it cannot be unpacked.
bool TDM::UnzipSkinFiles()
{
    QDir().mkpath(StylesFolder());
    const QString zip = AppFolder + QStringLiteral("styles.zip");
    return QFileInfo::exists(zip) && UnzipBundle(zip, StylesFolder());
}

QString TDM::GetScriptDir() const
{
    return CacheRoot() + QStringLiteral("scripts/");
}

// Gives the folder above the library's own: /data/lib1/ becomes /data/. A path of up to three
// characters, such as C:/, has nothing above it and gives an empty string.
QString TDM::GetDataDirRoot() const
{
    QString s = FLibDataFolder;
    if (s.size() <= 3)
        return QString();
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    const qsizetype cut = s.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : s.left(cut + 1);
}

// ---------------------------------------------------------------------------
// Names

QString TDM::SafeFileName(const QString &name)
{
    // A ".." anywhere in a path refuses the whole name, not just its last part.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.contains(QStringLiteral("..")))
        return QString();
    // Both separators split the name, so covers\a.jpg gives a.jpg; a path that ends in a separator
    // leaves an empty part and is refused below.
    const QString base = parts.last();
    // Refuses hidden names, drive or stream forms with a colon, and control characters. The empty
    // result is the sign of refusal, and callers must test it before joining it to a folder, or
    // they would get the folder itself.
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')) || base.contains(QLatin1Char(':')) ||
        std::any_of(base.begin(), base.end(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return QString();
    return base;
}

// ---------------------------------------------------------------------------
// The download procedure

bool TDM::CopyDownloadStream(QIODevice *stream, qint64 size, const QString &localPath)
{
    bool good = false;
    // A null stream or a size of zero or less is a failed download, so an empty file cannot be
    // fetched this way.
    if (stream && size > 0) {
        // Written beside the target and renamed over it only when whole.
        QSaveFile f(localPath);
        if (f.open(QIODevice::WriteOnly)) {
            // A stream that can seek may have been read already, so it is put back to its start.
            if (!stream->isSequential())
                stream->seek(0);
            char buf[ChunkSize];
            qint64 total = 0;
            // The loop goes on when total equals size, so that one more read can show surplus
            // bytes. A size of 3000 is read as 1024, 1024 and 952, and the next read ends the
            // loop.
            while (total <= size) {
                qint64 r = stream->read(buf, ChunkSize);
                // On a sequential stream zero bytes may only mean that nothing has arrived yet, so
                // it waits up to 30 seconds for more before taking it as the end.
                if (r == 0 && stream->isSequential() && stream->waitForReadyRead(30000))
                    continue;
                if (r <= 0)
                    break;
                total += r;
                if (total > size || f.write(buf, r) != r)
                    break;
                // Repaints only: a click here could start another call of the
                // same method and free the stream under us.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            // Without the commit QSaveFile throws its temporary file away, so a short or overlong
            // transfer never reaches the target name.
            good = total == size && f.commit();
        }
    }
    // An earlier copy goes too: after a failed download no outdated file is left that could pass
    // for the new one.
    if (!good)
        QFile::remove(localPath);
    return good;
}

namespace {

// Nil means that the call returned no stream, Bad covers a refused path, an error or an incomplete
// transfer, and Good a file stored whole.
enum class Fetch { Nil, Bad, Good };

// Every download: the local file must be creatable before the server is
// asked; any error of the call is a failed download.
Fetch DownloadTo(const QString &localPath, const std::function<QIODevice *(qint64 &)> &call)
{
    const QFileInfo dir(QFileInfo(localPath).absolutePath());
    if (localPath.isEmpty() || !dir.isDir() || !dir.isWritable() || QFileInfo(localPath).isDir())
        return Fetch::Bad;
    QIODevice *stream = nullptr;
    qint64 size = 0;
    try {
        // The call reports the expected length through size, which CopyDownloadStream then holds
        // the stream to.
        stream = call(size);
    } catch (const ETransportError &) {
        // Thrown on before the local file is touched, so a copy from an earlier download survives
        // a link that fails during the call.
        throw; // a dead link is not a missing file
    } catch (const std::exception &) {
        QFile::remove(localPath);
        return Fetch::Bad;
    }
    const bool good = TDM::CopyDownloadStream(stream, size, localPath);
    return !stream ? Fetch::Nil : good ? Fetch::Good : Fetch::Bad;
}

// Reduces the three outcomes to the local path or an empty string.
QString DownloadFile(const QString &localPath, const std::function<QIODevice *(qint64 &)> &call)
{
    return DownloadTo(localPath, call) == Fetch::Good ? localPath : QString();
}

} // namespace

// Asks the server each time and replaces the local copy, unlike the style and picture downloads,
// which use a file already there.
QString TDM::ExecDownloadDataFile(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty())
        return QString();
    return DownloadFile(FLibDataFolder + name, [&](qint64 &size) {
        return ServerMethods1Client()->ExecDownloadDataFile(size, name);
    });
}

// Drops the last extension only: dark.vsf gives dark and dark.v2.vsf gives dark.v2.
QString TDM::StyleBaseName(const QString &styleName)
{
    const QString name = SafeFileName(styleName);
    return name.isEmpty() ? QString() : SafeFileName(QFileInfo(name).completeBaseName());
}

QString TDM::StyleFile(const QString &styleName)
{
    const QString base = StyleBaseName(styleName);
    return base.isEmpty() ? QString() : StylesFolder() + base + QStringLiteral(".qss");
}

QString TDM::ExecDownloadSkin(const QString &fileName)
{
    // The server is asked for "<name>.vsf" and sends its style sheet; the
    // cache keeps it as "<name>.qss", the one file the windows read.
    const QString local = StyleFile(fileName);
    if (local.isEmpty())
        return QString();
    // A cached style gives this fixed word and a fresh download gives the path, so the result can
    // only be tested for being empty; StyleFile gives the path.
    if (QFileInfo(local).isFile())
        return QStringLiteral("fname");
    const QString asked = StyleBaseName(fileName) + QStringLiteral(".vsf");
    return DownloadFile(local,
                        [&](qint64 &size) { return ServerMethods1Client()->ExecDownloadSkin(size, asked); });
}

QString TDM::DownloadTextFile(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty())
        return QString();
    return DownloadFile(WritableProgramFolder() + name, [&](qint64 &size) {
        return ServerMethods1Client()->ExecDownloadTextFile(size, name);
    });
}

QString TDM::DownloadItemPicture(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty())
        return QString();
    // The cover folder is searched before the general picture folder. If both hold the name the
    // cover wins, and a picture fetched from the server is stored as a cover.
    for (const QString &dir : {CoverImageFolder, GraphicDir})
        if (QFileInfo(dir + name).isFile())
            return dir + name;
    return DownloadFile(CoverImageFolder + name, [&](qint64 &size) {
        return ServerMethods1Client()->ExecDownloadItemPicture(size, name);
    });
}

// The file name has precedence; only when it is empty does barcode 1001 lead to 1001.jpg. A file
// name that is refused ends the call without trying the barcode.
QString TDM::DownloadBorrowerPicture(const QString &fileName, const QString &barcode)
{
    QString name;
    if (!fileName.isEmpty())
        name = SafeFileName(fileName);
    else if (!barcode.isEmpty())
        name = SafeFileName(barcode + QStringLiteral(".jpg"));
    if (name.isEmpty())
        return QString();
    const QString path = GraphicDir + name;
    if (QFileInfo(path).isFile())
        return path;
    // When the local name was made from the barcode, the server gets an empty file name and the
    // barcode, not the made-up name.
    const QString sent = fileName.isEmpty() ? QString() : name;
    return DownloadFile(path, [&](qint64 &size) {
        return ServerMethods1Client()->ExecDownloadBorrowerPicture(size, sent, barcode);
    });
}

// ---------------------------------------------------------------------------
// Bundles

bool TDM::UnzipBundle(const QString &zipFile, const QString &targetDir)
{
    // Unpacked beside the target first, so that a damaged bundle changes nothing.
    QDir().mkpath(targetDir);
    // Lies in the cache and is deleted with all that is left in it when the method returns.
    QTemporaryDir tmp(CacheRoot() + QStringLiteral("unzip-XXXXXX"));
    if (!tmp.isValid())
        return false;
    try {
        UnzipChecked(zipFile, tmp.path());
    } catch (const std::exception &) {
        return false;
    }
    QString target = targetDir;
    AddTrailingBackslash(target);
    // A file that cannot be moved gives false, but the files moved before it stay in the target.
    return MoveFilesInto(tmp.path() + QLatin1Char('/'), target);
}

namespace {

// Fetches a bundle into the cache, replacing any earlier copy, and unpacks it.
bool FetchBundle(const QString &zip, const QString &target, bool keepZip,
                 const std::function<QIODevice *(qint64 &)> &call)
{
    const Fetch f = DownloadTo(zip, call);
    // Nothing is left to delete here, as a missing stream has already removed the local file.
    if (f == Fetch::Nil)
        return false;
    const bool unpacked = f == Fetch::Good && TDM::UnzipBundle(zip, target);
    // A zip that did not unpack is removed even when it should be kept. Otherwise
    // ExecDownloadScriptFiles would take the broken file for a fresh one until it is too old.
    if (!keepZip || !unpacked)
        QFile::remove(zip);
    return unpacked;
}

} // namespace

bool TDM::ExecDownloadDropdownFiles()
{
    return FetchBundle(
        CacheRoot() + QStringLiteral("ddlists.zip"), FLibDataFolder, false,
        [this](qint64 &size) { return ServerMethods1Client()->ExecDownloadDropdownListFiles(size); });
}

bool TDM::ExecDownloadViewFiles()
{
    return FetchBundle(CacheRoot() + QStringLiteral("view.zip"), ViewFolder, false,
                       [this](qint64 &size) { return ServerMethods1Client()->ExecDownloadViewFiles(size); });
}

// The zip stays in the cache after unpacking; UploadDefinition deletes it when a report or label
// is sent.
bool TDM::ExecDownloadReportFiles()
{
    return FetchBundle(
        CacheRoot() + QStringLiteral("reports.zip"), FLibDataFolder, true,
        [this](qint64 &size) { return ServerMethods1Client()->ExecDownloadReportFiles(size); });
}

bool TDM::ExecDownloadScriptFiles()
{
    const QString zip = GetScriptDir() + QStringLiteral("scripts.zip");
    const QFileInfo fi(zip);
    if (fi.isFile()) {
        // Today's date (midnight) against the zip's date and time of last change.
        const QDateTime today(Clock::today(), QTime(0, 0));
        // Up to seven days count as fresh. A zip written on the 1st at 10:00 is 6 days 14 hours
        // old at midnight of the 8th and stays; on the 9th it is 7 days 14 hours old and is
        // fetched again. A fresh zip is not unpacked again.
        if (fi.lastModified().msecsTo(today) <= qint64(7) * 24 * 3600 * 1000)
            return true;
        QFile::remove(zip);
    }
    QDir().mkpath(GetScriptDir());
    return FetchBundle(zip, GetScriptDir(), true, [this](qint64 &size) {
        return ServerMethods1Client()->ExecDownloadScriptFiles(size);
    });
}

// ---------------------------------------------------------------------------
// Uploads: a refused upload is ignored, as a failed download is; a lost
// link is not.

namespace {

// False when the file could not be read or the server refused it.
bool UploadFile(const QString &localPath, const std::function<void(QIODevice *)> &send)
{
    QFile f(localPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    try {
        f.seek(0);
        // The file object ends with this method, so the call must have finished reading it on
        // return and must not keep the pointer.
        send(&f);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

} // namespace

// Takes a name inside the library folder; UploadDataFile below takes the path of a file anywhere.
// A missing file is passed over silently.
void TDM::ExecUploadDataFile(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty() || !QFileInfo(FLibDataFolder + name).isFile())
        return;
    UploadFile(FLibDataFolder + name,
               [&](QIODevice *f) { ServerMethods1Client()->ExecUploadDataFile(name, f); });
}

bool TDM::ExecDeleteDataFile(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty())
        return false;
    // The local copy goes first and stays gone even when the server refuses or the link fails.
    QFile::remove(FLibDataFolder + name);
    try {
        return ServerMethods1Client()->ExecDeleteDataFile(name);
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
        return false;
    }
}

void TDM::UploadDataFile(const QString &fName)
{
    const QString name = SafeFileName(fName);
    if (name.isEmpty())
        return;
    // The file is read from the full path, but the server is given only its bare name.
    UploadFile(fName, [&](QIODevice *f) { ServerMethods1Client()->ExecUploadDataFile(name, f); });
}

void TDM::UploadTextFile(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    const QString path = WritableProgramFolder() + name;
    if (name.isEmpty() || !QFileInfo(path).isFile())
        return;
    UploadFile(path, [&](QIODevice *f) { ServerMethods1Client()->ExecUploadTextFile(name, f); });
}

// Reads the view from the caller's path and sends the table it belongs to along with the bare
// name.
void TDM::ExecUploadViewFile(const QString &fileName, const QString &tableName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    UploadFile(fileName,
               [&](QIODevice *f) { ServerMethods1Client()->ExecUploadViewFile(name, tableName, f); });
}

// An unusable name gives false without asking the server. There is no handler here, so server
// errors reach the caller.
bool TDM::DeleteViewFile(const QString &fileName, const QString &tableName)
{
    const QString name = SafeFileName(fileName);
    return !name.isEmpty() && ServerMethods1Client()->ExecDeleteViewFile(name, tableName);
}

void TDM::UploadItemPicture(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    // The question's errors reach the caller; a picture the server has stays.
    if (ServerMethods1Client()->ExecItemPictureExists(name))
        return;
    UploadFile(fileName, [&](QIODevice *f) { ServerMethods1Client()->ExecUploadItemPicture(name, f); });
}

// As with item pictures, one that the server already has under this name is not replaced, and
// errors of that question reach the caller.
void TDM::UploadBorrowerPicture(const QString &fileName)
{
    const QString name = SafeFileName(fileName);
    if (name.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    if (ServerMethods1Client()->ExecBorrowerPictureExists(name))
        return;
    UploadFile(fileName, [&](QIODevice *f) { ServerMethods1Client()->ExecUploadBorrowerPicture(name, f); });
}

namespace {

// Sends a report or label definition (name + ext from the library folder);
// a definition that cannot be read or that the server refuses is reported.
bool UploadDefinition(TDM &dm, const QString &name, const QString &ext, const QString &what,
                      const std::function<bool(QIODevice *)> &send)
{
    const QString bare = TDM::SafeFileName(name + ext);
    // The name must pass unchanged: sub/list would be cut to list.rpt, which differs from
    // sub/list.rpt, so it is refused. No message is shown in this case.
    if (name.isEmpty() || bare != name + ext)
        return false;
    bool accepted = false;
    const bool sent =
        UploadFile(dm.LibraryDataFolder() + bare, [&](QIODevice *f) { accepted = send(f); }) && accepted;
    // The cached bundle may no longer match the server's definitions, so it is dropped even after
    // a refusal.
    QFile::remove(CacheRoot() + QStringLiteral("reports.zip"));
    if (!sent)
        MessageDlg(QStringLiteral("ERROR! ") + what + QStringLiteral(" \"") + name +
                       QStringLiteral("\" could not be uploaded to the server."),
                   mtError, mbOK);
    return sent;
}

} // namespace

// The server gets the name without its extension; .rpt is added only to find the local file.
bool TDM::UploadReport(const QString &repName, const QString &repDesc, const QString &repCategory)
{
    return UploadDefinition(
        *this, repName, QStringLiteral(".rpt"), QStringLiteral("Report"), [&](QIODevice *f) {
            return ServerMethods1Client()->ExecUploadReport(repName, repDesc, repCategory, f);
        });
}

bool TDM::UploadLabel(const QString &lblName, const QString &lblDesc, const QString &lblCategory)
{
    return UploadDefinition(
        *this, lblName, QStringLiteral(".lab"), QStringLiteral("Label"), [&](QIODevice *f) {
            return ServerMethods1Client()->ExecUploadLabel(lblName, lblDesc, lblCategory, f);
        });
}

// ---------------------------------------------------------------------------
// Pictures on the workstation

QString TDM::GetPictureFileLink(const QString &s0, const QString &barcode) const
{
    // Looks only on this workstation and gives an empty string when no such file exists;
    // downloading is left to the callers.
    if (s0.isEmpty() && barcode.isEmpty())
        return QString();
    QString candidate;
    if (HasFolderPart(s0)) {
        // A full path that staff typed for a picture on this workstation.
        candidate = QString(s0).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Only a whole part equal to .. refuses the path, so a name such as a..b.jpg is still
        // accepted.
        if (candidate.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            candidate.clear();
    } else if (!s0.isEmpty() && !SafeFileName(s0).isEmpty()) {
        candidate = GraphicDir + s0;
    }
    // The barcode stands in only when no name was given: an empty name with barcode 1001 leads to
    // 1001.jpg in GraphicDir. A name whose file is missing does not fall back to it.
    if (!QFileInfo(candidate).isFile() && s0.isEmpty() && !barcode.isEmpty()) {
        const QString name = SafeFileName(barcode + QStringLiteral(".jpg"));
        candidate = name.isEmpty() ? QString() : GraphicDir + name;
    }
    return !candidate.isEmpty() && QFileInfo(candidate).isFile() ? candidate : QString();
}

QString TDM::GetPatronPictureLink(const QString &s0, const QString &barcode) const
{
    const QString path = GetPictureFileLink(s0, barcode);
    if (path.isEmpty())
        return QString();
    return QStringLiteral("file://") + QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void TDM::SetPatronPicture(const QString &fName, const QString &barcode, QLabel *img)
{
    QString path;
    if (!fName.isEmpty()) {
        // Only the bare name is looked up, so a path stored on another workstation still finds the
        // picture in this library's folder. If the name is refused, the empty string lets the
        // barcode decide.
        path = GetPictureFileLink(SafeFileName(fName), barcode);
        if (path.isEmpty())
            path = DownloadBorrowerPicture(fName, barcode);
    } else {
        path = GetPictureFileLink(QString(), barcode);
    }
    if (path.isEmpty())
        path = DownloadBorrowerPicture(fName, barcode);
    QPixmap pic;
    // When nothing was found or the file does not load, the label is cleared, so the previous
    // borrower's picture does not stay on show.
    if (!path.isEmpty() && QFileInfo(path).isFile() && pic.load(path, "JPEG"))
        img->setPixmap(pic);
    else
        img->clear();
}

// ---------------------------------------------------------------------------
// Settings files

void TDM::LoadDropdownMasterFiles()
{
    ReloadDropdownLists();
}

void TDM::LoadOptions()
{
    // A library without a file gets the defaults, not the previous library's values.
    // A step that fails on the server is skipped; a lost link ends the reload
    // before anything is cleared.
    const auto guard = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const ETransportError &) {
            throw;
        } catch (const std::exception &) {
        }
    };
    // Left outside the guard on purpose of order: a lost link leaves here, while the old values
    // are still whole.
    const QString opt = ExecDownloadDataFile(QStringLiteral("options.ini"));
    if (opt.isEmpty()) {
        for (QString *s : {&AdminSkin, &AddSkin, &SearchSkin, &CheckIOSkin, &DefaultLib})
            s->clear();
    } else {
        try {
            const TMemIniFile ini(opt);
            // A style names a file of the cache: only its safe base name is kept.
            const auto readSkin = [&ini](const char *key, QString &skin) {
                const QString v =
                    StyleBaseName(ini.ReadString(QStringLiteral("skins"), QLatin1String(key), QString()));
                if (!v.isEmpty())
                    skin = v;
            };
            readSkin("admin", AdminSkin);
            readSkin("add", AddSkin);
            readSkin("search", SearchSkin);
            readSkin("checkio", CheckIOSkin);
            DefaultLib =
                ini.ReadString(QStringLiteral("options"), QStringLiteral("default_library"), QString());
        } catch (const std::exception &) {
        }
    }
    // A style that cannot be fetched keeps its name; the default look stands in.
    const QString skin = ClientKind == QLatin1Char('I')   ? CheckIOSkin
                         : ClientKind == QLatin1Char('A') ? AddSkin
                         : ClientKind == QLatin1Char('S') ? SearchSkin
                                                          : AdminSkin;
    // Needs no guard, because a failed style download comes back as an empty string and only a
    // lost link is thrown.
    if (!skin.isEmpty())
        ExecDownloadSkin(skin);
    // Value lists and rule files.
    const auto valueList = [this](const char *file, QStringList &list) {
        // A file that did not come empties the list, so no values of another library remain; blank
        // lines in the file are skipped.
        const QString p = ExecDownloadDataFile(QLatin1String(file));
        list = p.isEmpty() ? QStringList() : LinesOf(p);
    };
    guard([&] { valueList("dd.txt", DueDateValueList); });
    guard([&] { valueList("max.txt", MaxItemsValueList); });
    // A rule file that did not come leaves no local copy, so the rules reload empty.
    guard([&] {
        // The download has to come before LoadRules, which works on the file just stored. The rule
        // list itself may not exist yet, hence the test.
        ExecDownloadDataFile(QStringLiteral("fine.txt"));
        if (FineRulesList)
            FineRulesList->LoadRules();
    });
    guard([&] { valueList("rent.txt", RentalFeeValueList); });
    guard([&] {
        for (const char *f : {"av_na.ini", "av_eu.ini", "av_sp.ini"})
            ExecDownloadDataFile(QLatin1String(f));
    });
    // Each file has its own guard, so a failure with one does not keep the next from being
    // fetched.
    for (const char *f : {"home.htm", "home.jpg", "stat.ini"})
        guard([&] { ExecDownloadDataFile(QLatin1String(f)); });
    // The bundle is unpacked into the library folder before the next step reloads the lists; in
    // the other order they would show the earlier files.
    guard([&] { ExecDownloadDropdownFiles(); });
    guard([&] { LoadDropdownMasterFiles(); });
    guard([&] { ExecDownloadViewFiles(); });
    guard([&] { valueList("loan.map", LoanFieldMap); });
    guard([&] {
        ExecDownloadDataFile(QStringLiteral("loan.txt"));
        if (LoanRulesList)
            LoanRulesList->LoadRules();
    });
    guard([&] { ExecDownloadReportFiles(); });
    guard([&] { ExecDownloadScriptFiles(); });
}

void TDM::SaveOptions()
{
    TMemIniFile ini(FLibDataFolder + QStringLiteral("options.ini"));
    ini.WriteString(QStringLiteral("skins"), QStringLiteral("admin"), AdminSkin);
    ini.WriteString(QStringLiteral("skins"), QStringLiteral("add"), AddSkin);
    ini.WriteString(QStringLiteral("skins"), QStringLiteral("search"), SearchSkin);
    ini.WriteString(QStringLiteral("skins"), QStringLiteral("checkio"), CheckIOSkin);
    ini.WriteString(QStringLiteral("options"), QStringLiteral("default_library"), DefaultLib);
    // Writes the values to disk. This must precede the uploads below, which send the file and not
    // the values in memory.
    ini.UpdateFile();
    // The certificate folder has a file of its own that is not among the uploads, so it stays a
    // setting of this workstation.
    TMemIniFile cert(FLibDataFolder + QStringLiteral("certdir.txt"));
    cert.WriteString(QStringLiteral("certificates"), QStringLiteral("folder"), CertificatesFolder);
    cert.UpdateFile();
    // The rule files are sent as they stand on disk; one that does not exist locally is skipped by
    // ExecUploadDataFile.
    for (const char *f : {"options.ini", "loan.txt", "fine.txt"})
        ExecUploadDataFile(QLatin1String(f));
}
