// Firebird plumbing of the server: the embedded engine's root folder and
// creating database files (Qt SQL cannot create one).
#pragma once

#include <QString>
#include <ibase.h>

namespace fb {

// The embedded engine's root folder of a data folder.
QString embeddedRoot(const QString &dataDir);

// Points FIREBIRD at a root folder of our own with ServerMode = SuperClassic,
// and FIREBIRD_LOCK at its lock folder, so that every process set up so
// shares one lock table and can open a library beside the others. Leaves
// what is already in place untouched (a server may be running on it). Must
// run before the first attachment. Returns an error text or "".
QString prepareEmbeddedRoot(const QString &rootDir);

// The path of a Firebird tool by the name an administrator knows it by
// (isql-fb, gbak, gfix, gstat), or "" for any other name.
QString toolPath(const QString &name);

// The connect string for a database file: the plain path when embedded,
// "host:path" when a Firebird server is used.
QString connectString(const QString &host, const QString &path);

// Creates an empty UTF8 database owned by SYSDBA. Throws std::runtime_error.
void createDatabase(const QString &host, const QString &path);

// The text of a Firebird status vector.
QString statusText(const ISC_STATUS *status);

// Firebird user names the sessions attach as, one per client kind.
QString userForKind(QChar kind);
constexpr const char *OwnerUser = "SYSDBA";

} // namespace fb
