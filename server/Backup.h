// Backups and restores of a library, run in the background: the database
// with Firebird's gbak (SuperClassic lets it attach beside the server), the
// library's data folder as a zip. Each job writes its outcome into
// last_backup.log or last_restore.log in the library's data folder.
#pragma once

#include <QString>
#include <QStringList>

class Session;

namespace backup {

// What ExecGetBackupFiles lists for a library, newest first: lines
// "<yyyyMMdd-HHmmss>/<db>.fbk", or "<yyyyMMdd-HHmmss>/<db>-data.zip" for data.
QStringList listBackups(const QString &dataDir, const QString &dbFile, bool data);

// what 0: back up the database and the data folder; 1: restore the database
// from bakFile; 2: restore the data folder from bakFile; 3: back up the data
// folder alone. bakFile must be a line of listBackups. True when the job was
// accepted.
bool schedule(Session &s, int what, const QString &dbFile, const QString &bakFile);

// A library's job slot: a backup or restore holds it while it runs, and so
// does deleting the library, so that neither meets the other. False when taken.
bool claim(const QString &dbFile);
void release(const QString &dbFile);

// Waits until no job runs any more (the server calls it before it ends).
void waitForJobs();

} // namespace backup
