// Firebird plumbing of the server: the embedded engine's root folder and
// creating database files (Qt SQL cannot create one).
#pragma once

#include <QString>
#include <ibase.h>

namespace fb {

// Points FIREBIRD at a root folder of our own with ServerMode = SuperClassic,
// so that gbak, isql and a second process can open a library while we run.
// Must run before the first attachment. Returns an error text or "".
QString prepareEmbeddedRoot(const QString &rootDir);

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
