// The server's logins: one id and password pair per client kind, kept as a
// salted PBKDF2 hash in the main library's login table.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <map>
#include <mutex>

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
// Takes the same time whether the id, the password or neither matches.
bool verify(const Record &r, const QString &id, const QString &password);

// Slows repeated failed logins down, counted per client address and per
// login id (kind letter + id), so that hammering one id or from one address
// never slows another address's tries at another id.
class Throttle {
public:
    using Clock = std::chrono::steady_clock;
    struct Policy {
        int freeFailures = 3;
        std::chrono::milliseconds step{500};
        std::chrono::milliseconds maxDelay{5000};
        std::chrono::minutes forgetAfter{15};
        size_t maxEntries = 10000;
    };
    struct Ticket {
        bool refused = false;              // another delayed try of this address is running
        std::chrono::milliseconds delay{}; // wait this long before checking
        QString address, key;
    };

    Throttle() : Throttle(Policy{}) {}
    explicit Throttle(Policy p);
    // Before a check: how long to wait, or refused at once. Pair with end().
    Ticket begin(const QString &address, const QString &key);
    void end(const Ticket &t, bool success);

private:
    struct Entry {
        int failures = 0;
        int inFlight = 0;
        Clock::time_point lastFailure;
    };
    std::chrono::milliseconds penalty(int failures) const;
    void prune(Clock::time_point now);

    Policy FPolicy;
    std::mutex FMutex;
    std::map<QByteArray, Entry> FEntries;
};

// Moves clear-text passwords found in the OPTIONS row into the login table and
// leaves the marker in their place; copies the ids. Owner attachment.
void sweepOptions(QSqlDatabase &main);
// Clears every login (ids in OPTIONS included).
void resetAll(QSqlDatabase &main);

} // namespace logins
