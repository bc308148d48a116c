// The server's logins: one id and password pair per client kind, kept as a
// salted PBKDF2 hash in the main library's login table.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace logins {

// Marker stored in an OPTIONS password column when a password is set.
constexpr const char *PasswordMarker = "********";
// The OPTIONS id and password columns of each kind.
struct KindColumns {
    QChar kind;
    const char *idColumn;
    const char *passColumn;
};
extern const KindColumns kindColumns[4];
const KindColumns *columnsForPassword(const QString &column);
const KindColumns *columnsForId(const QString &column);

QByteArray hashPassword(const QString &password, const QByteArray &salt, int iterations);

struct Record {
    QString id;
    QByteArray salt;
    QByteArray hash; // empty: no password
    int iterations = 0;
    bool configured() const { return !id.isEmpty() || !hash.isEmpty(); }
};

Record read(QSqlDatabase &main, QChar kind);
// Sets the pair of a kind; an empty password clears it.
void setId(QSqlDatabase &main, QChar kind, const QString &id);
void setPassword(QSqlDatabase &main, QChar kind, const QString &password);
bool verify(const Record &r, const QString &id, const QString &password);

// Moves clear-text passwords found in the OPTIONS row into the login table and
// leaves the marker in their place; copies the ids. Owner attachment.
void sweepOptions(QSqlDatabase &main);
// Clears every login (ids in OPTIONS included).
void resetAll(QSqlDatabase &main);

} // namespace logins
