#include "FileStore.h"

#include "IniFiles.h"
#include "SafeZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace filestore {

namespace {

[[noreturn]] void raise(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}

QString join(const QString &dir, const QString &name)
{
    return dir + QLatin1Char('/') + name;
}

// The smallest valid zip: an end-of-central-directory record and nothing else.
QByteArray emptyZip()
{
    return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
}

void addEntries(zip_t *za, const QList<ZipEntry> &entries)
{
    for (const ZipEntry &e : entries) {
        zip_source_t *src = zip_source_file(za, QFile::encodeName(e.file).constData(), 0, -1);
        if (!src)
            raise(QStringLiteral("cannot read %1: %2").arg(e.file, QString::fromUtf8(zip_strerror(za))));
        if (zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            raise(QStringLiteral("cannot add %1: %2").arg(e.name, QString::fromUtf8(zip_strerror(za))));
        }
    }
}

} // namespace

struct FileLock::Entry {
    std::recursive_mutex mutex;
    int users = 0;
};

namespace {
std::mutex lockTableMutex;
std::map<QString, FileLock::Entry> lockTable;
} // namespace

FileLock::FileLock(const QString &path) : FKey(QFileInfo(path).absoluteFilePath())
{
    {
        std::lock_guard lock(lockTableMutex);
        FEntry = &lockTable[FKey]; // std::map keeps its nodes in place
        ++FEntry->users;
    }
    FEntry->mutex.lock();
}

FileLock::~FileLock()
{
    FEntry->mutex.unlock();
    std::lock_guard lock(lockTableMutex);
    if (--FEntry->users == 0)
        lockTable.erase(FKey);
}

std::optional<QString> safeName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.toUtf8().size() > 255)
        return std::nullopt;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return std::nullopt;
    return name;
}

std::optional<QString> safeBaseName(const QString &name)
{
    static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(sep);
    if (parts.contains(QStringLiteral("..")))
        return std::nullopt;
    return safeName(parts.last());
}

QString sharedDir(const QString &dataDir)
{
    return join(dataDir, QStringLiteral("shared"));
}

QString stylesDir(const QString &dataDir)
{
    return join(sharedDir(dataDir), QStringLiteral("styles"));
}

QString scriptsDir(const QString &dataDir)
{
    return join(sharedDir(dataDir), QStringLiteral("scripts"));
}

QString backupsDir(const QString &dataDir)
{
    return join(dataDir, QStringLiteral("backups"));
}

QString libraryDir(const QString &dataDir, const QString &dbFile)
{
    return join(join(dataDir, QStringLiteral("libdata")), QFileInfo(dbFile).completeBaseName());
}

QString itemPictureDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("db_img"));
}

QString borrowerPictureDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("bor_img"));
}

QString viewDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("view"));
}

QString reportDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("reports"));
}

QString labelDir(const QString &libDir)
{
    return join(libDir, QStringLiteral("labels"));
}

QByteArray readFile(const QString &path, qint64 max)
{
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isFile() || fi.size() > max)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    if (data.isNull())
        data = QByteArray(""); // an empty file is still a file
    return data;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    FileLock lock(path);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

// The catalogues are read and written with the clients' own ini rules.
bool iniUpdate(const QString &path, const std::function<bool(TMemIniFile &)> &edit)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileLock lock(path);
    try {
        TMemIniFile ini(path);
        if (edit(ini))
            ini.UpdateFile(); // a temporary file renamed over the old one
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool iniSetValue(const QString &path, const QString &section, const QString &key, const QString &value)
{
    return iniUpdate(path, [&](TMemIniFile &ini) {
        ini.WriteString(section, key, value); // line breaks become blanks
        return true;
    });
}

bool iniDeleteKey(const QString &path, const QString &section, const QString &key)
{
    return iniUpdate(path, [&](TMemIniFile &ini) {
        if (!ini.ValueExists(section, key))
            return false;
        ini.DeleteKey(section, key);
        return true;
    });
}

bool iniHasKeyAnywhere(const QString &path, const QString &key)
{
    FileLock lock(path);
    const TMemIniFile ini(path);
    for (const QString &section : ini.ReadSections())
        if (ini.ValueExists(section, key))
            return true;
    return false;
}

QList<ZipEntry> filesUnder(const QString &dir)
{
    QList<ZipEntry> out;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            continue;
        const QString rel = base.relativeFilePath(path);
        if (IsSafeZipEntryName(rel))
            out.append({rel, path});
    }
    std::sort(out.begin(), out.end(), [](const ZipEntry &a, const ZipEntry &b) { return a.name < b.name; });
    return out;
}

QByteArray zipToMemory(const QList<ZipEntry> &entries)
{
    if (entries.isEmpty())
        return emptyZip();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *buf = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buf)
        raise(QStringLiteral("zip: %1").arg(QString::fromUtf8(zip_error_strerror(&err))));
    zip_t *za = zip_open_from_source(buf, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(buf);
        raise(QStringLiteral("zip: %1").arg(QString::fromUtf8(zip_error_strerror(&err))));
    }
    zip_source_keep(buf);
    try {
        addEntries(za, entries);
    } catch (...) {
        zip_discard(za);
        zip_source_free(buf);
        throw;
    }
    if (zip_close(za) < 0) {
        const QString msg = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        zip_source_free(buf);
        raise(QStringLiteral("zip: %1").arg(msg));
    }
    QByteArray out;
    if (zip_source_open(buf) == 0) {
        zip_source_seek(buf, 0, SEEK_END);
        const zip_int64_t n = zip_source_tell(buf);
        zip_source_seek(buf, 0, SEEK_SET);
        out.resize(qsizetype(std::max<zip_int64_t>(n, 0)));
        if (zip_source_read(buf, out.data(), zip_uint64_t(out.size())) != n)
            out.clear();
        zip_source_close(buf);
    }
    zip_source_free(buf);
    if (out.isEmpty())
        raise(QStringLiteral("zip: cannot read the archive back"));
    return out;
}

void zipToFile(const QList<ZipEntry> &entries, const QString &toFile)
{
    QFile::remove(toFile);
    if (entries.isEmpty()) {
        if (!writeFile(toFile, emptyZip()))
            raise(QStringLiteral("cannot write %1").arg(toFile));
        return;
    }
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(toFile).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za)
        raise(QStringLiteral("cannot create %1 (libzip error %2)").arg(toFile).arg(code));
    try {
        addEntries(za, entries);
    } catch (...) {
        zip_discard(za);
        throw;
    }
    if (zip_close(za) < 0) {
        const QString msg = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        QFile::remove(toFile);
        raise(QStringLiteral("cannot write %1: %2").arg(toFile, msg));
    }
}

void mergeInto(const QString &from, const QString &to)
{
    const QDir base(from);
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    for (const QString &src : std::as_const(files)) {
        const QString dst = join(to, base.relativeFilePath(src));
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (QFileInfo(dst).isDir())
            QDir(dst).removeRecursively();
        QFile::remove(dst);
        if (!QFile::rename(src, dst))
            raise(QStringLiteral("cannot move %1 into place").arg(dst));
    }
    QDir(from).removeRecursively();
}

} // namespace filestore
