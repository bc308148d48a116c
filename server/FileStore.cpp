/*
 * Turns names and folder settings into paths under the data folder, and reads, replaces and merges
 * the files there. Names are checked by safeName or safeBaseName, while the path builders only
 * join strings and neither check their input nor create folders. Writers and the ini functions
 * share one table of per-file locks, through FileLock, and take the lock before they touch the
 * file. The ini setters are small edits handed to iniUpdate, which does the locking, loading and
 * saving.
 */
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

} // namespace

struct FileLock::Entry {
    std::recursive_mutex mutex;
    // Counts holders and waiters alike, and is guarded by lockTableMutex rather than by the mutex
    // beside it.
    int users = 0;
};

namespace {
std::mutex lockTableMutex;
std::map<QString, FileLock::Entry> lockTable;
} // namespace

// The absolute path is the key, so a relative path and its absolute form share one lock.
FileLock::FileLock(const QString &path) : FKey(QFileInfo(path).absoluteFilePath())
{
    {
        std::lock_guard lock(lockTableMutex);
        FEntry = &lockTable[FKey]; // std::map keeps its nodes in place
        // Counted before the wait below, so the entry cannot be erased under a waiter. With A
        // holding and B waiting users is 2; A leaving makes it 1 and the entry stays for B.
        ++FEntry->users;
    }
    // Waits with the table mutex already released; otherwise one busy file would stall locking of
    // every other file.
    FEntry->mutex.lock();
}

FileLock::~FileLock()
{
    // Must come before the count drops, since erasing the entry destroys this mutex.
    FEntry->mutex.unlock();
    std::lock_guard lock(lockTableMutex);
    if (--FEntry->users == 0)
        lockTable.erase(FKey);
}

std::optional<QString> safeName(const QString &name)
{
    // The length limit counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256
    // and are refused.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.toUtf8().size() > 255)
        return std::nullopt;
    // The category test also catches the control characters 0x80 to 0x9f, which the two numeric
    // tests let through.
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return std::nullopt;
    return name;
}

std::optional<QString> safeBaseName(const QString &name)
{
    static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
    // Empty parts are kept, so the list has at least one element and "a/b/" ends in an empty name,
    // which safeName refuses.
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
    // Only the last suffix is cut: "a.b.fdb" gives the folder "a.b".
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
    // isFile follows links, so a link needs its own test.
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
    // Also returns false when the write above failed, and then the old file stays as it was.
    return f.commit();
}

// The catalogues are read and written with the clients' own ini rules.
bool iniUpdate(const QString &path, const std::function<bool(TMemIniFile &)> &edit)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Taken before loading, so that no other holder of the lock can change the file between the
    // read and the save.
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
        // Returning false skips the save, yet iniUpdate still reports true: deleting an absent key
        // counts as success.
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
    // The iterator promises no order, so sorting gives the same list for the same files.
    std::sort(out.begin(), out.end(), [](const ZipEntry &a, const ZipEntry &b) { return a.name < b.name; });
    return out;
}

void mergeInto(const QString &from, const QString &to)
{
    const QDir base(from);
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    // The full list is gathered first because the moves below change the tree being walked.
    QStringList files;
    while (it.hasNext())
        files << it.next();
    for (const QString &src : std::as_const(files)) {
        const QString dst = join(to, base.relativeFilePath(src));
        QDir().mkpath(QFileInfo(dst).absolutePath());
        // A folder standing where a file must go is removed with its contents; QFile::remove
        // cannot delete it.
        if (QFileInfo(dst).isDir())
            QDir(dst).removeRecursively();
        // QFile::rename refuses to overwrite, so the old file has to go first. Failure here is
        // ignored because the target may simply not exist; a target that remains makes the rename
        // fail and raise.
        QFile::remove(dst);
        if (!QFile::rename(src, dst))
            raise(QStringLiteral("cannot move %1 into place").arg(dst));
    }
    // Reached only when every listed file has moved. It clears the emptied folders and the links
    // that were not listed; after a raise, from keeps the files not yet moved.
    QDir(from).removeRecursively();
}

} // namespace filestore
