// Secrets of a library (the SMTP password, the web-catalogue link password):
// the OPTIONS row keeps only a marker that one is set; the value lives in a
// table of the same library that no client kind is granted. Only the server,
// attached as the owner, reads it.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace secrets {

constexpr const char *Table = "SRV_SECRET";
// Stored in an OPTIONS secret column when a value is set.
constexpr const char *Marker = "********";

// OPTIONS columns whose values are secrets.
bool isSecretColumn(const QString &column);

// Owner attachment for all of these.
void ensureTable(QSqlDatabase &owner);
QString read(QSqlDatabase &owner, const QString &column);
// Stores the value (an empty one clears it) and leaves the marker, or NULL,
// in the OPTIONS row. Commits.
void write(QSqlDatabase &owner, const QString &column, const QString &value);
// A server-only value under its own name (no OPTIONS column, no marker);
// an empty value clears it. Commits.
void writeValue(QSqlDatabase &owner, const QString &name, const QString &value);
// Moves clear text found in the OPTIONS secret columns into the table.
void sweepOptions(QSqlDatabase &owner);

} // namespace secrets
