// Unpacking zip files that came from elsewhere: every entry is checked
// before anything is written. Used by the server (data-folder restores) and
// the clients (bundles).
#pragma once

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
