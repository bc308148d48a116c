// Zip archives. Unpacking those that came from elsewhere: every entry is
// checked before anything is written (the server's data-folder restores, the
// clients' bundles). Writing: the server's bundles and data-folder backups.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

constexpr qint64 MaxZipEntry = qint64(64) << 20;
constexpr qint64 MaxZipTotal = qint64(512) << 20;
constexpr int MaxZipEntries = 100000;

// A relative name of plain parts: no leading "/", "\", drive colon, "." or
// ".." part, leading dot or control character.
bool IsSafeZipEntryName(const QString &name);

// Unpacks zipFile into targetDir and returns the number of files written.
// Refuses (std::runtime_error, nothing written) unsafe names, links and
// special files, entries over MaxZipEntry, archives over MaxZipTotal or
// MaxZipEntries; an entry that does not match its declared size is an error.
int UnzipChecked(const QString &zipFile, const QString &targetDir);

struct ZipEntry {
    QString name; // path inside the zip, "/" separated
    QString file; // file on disk
};
// A zip of the entries, in memory or written to toFile (which must not
// exist afterwards). Throws std::runtime_error.
QByteArray ZipToMemory(const QList<ZipEntry> &entries);
void ZipToFile(const QList<ZipEntry> &entries, const QString &toFile);
