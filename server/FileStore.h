// The server's files: where each kind lives under the data folder, the one
// check every name from the link goes through, catalogue ini files and zips.
#pragma once

#include "SafeZip.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TMemIniFile;

namespace filestore {

constexpr qint64 MaxUpload = qint64(64) << 20;

// A name that must already be bare: refused (nullopt) when empty, holding a
// separator, "..", a control character, or starting with a dot.
std::optional<QString> safeName(const QString &name);
// A file name or a client's local path ("C:\x\stat.ini", "/home/u/stat.ini"):
// reduced to its last part, then checked as safeName. A ".." part anywhere
// refuses the whole name.
std::optional<QString> safeBaseName(const QString &name);

// Folders under the data folder DIR.
QString sharedDir(const QString &dataDir);  // DIR/shared: text files
QString stylesDir(const QString &dataDir);  // DIR/shared/styles
QString scriptsDir(const QString &dataDir); // DIR/shared/scripts
QString backupsDir(const QString &dataDir); // DIR/backups
// DIR/libdata/<database file without .fdb>; dbFile must be a valid name.
QString libraryDir(const QString &dataDir, const QString &dbFile);
QString itemPictureDir(const QString &libDir);     // db_img
QString borrowerPictureDir(const QString &libDir); // bor_img
QString viewDir(const QString &libDir);            // view
QString reportDir(const QString &libDir);          // reports: *.rpt + reports.ini
QString labelDir(const QString &libDir);           // labels: *.lab + labels.ini

// The server-wide lock of one file, held by every write and every
// read-modify-write of it, so that concurrent sessions never lose each
// other's changes. The same thread may take it again while it holds it.
class FileLock {
public:
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    struct Entry;

private:
    QString FKey;
    Entry *FEntry;
};

// A regular file's bytes (no links); a null array when missing or larger than max.
QByteArray readFile(const QString &path, qint64 max = MaxUpload);
// Writes the whole file at once (a temporary file renamed over it) under its
// lock, creating its folder. False on failure.
bool writeFile(const QString &path, const QByteArray &data);

// Catalogue ini files: sections and keys matched without regard to case,
// order kept, one key=value per line. Values lose their line breaks. Each
// change reads, edits and replaces the file under its lock; edit returns
// whether there is anything to write.
bool iniUpdate(const QString &path, const std::function<bool(TMemIniFile &)> &edit);
bool iniSetValue(const QString &path, const QString &section, const QString &key, const QString &value);
bool iniDeleteKey(const QString &path, const QString &section, const QString &key);
bool iniHasKeyAnywhere(const QString &path, const QString &key);

// Regular files below dir (no links, no dot names), named relative to dir.
QList<ZipEntry> filesUnder(const QString &dir);
// Moves every file of from into to (replacing), then removes from.
void mergeInto(const QString &from, const QString &to);

} // namespace filestore
