// State shared by all sessions: the data folder, the owner's attachments
// (schema, grants, logins) on their own worker, and the session table.
#pragma once

#include "Logins.h"
#include "Session.h"
#include "Worker.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

struct ServerConfig {
    QString dataDir;
    QString firebirdHost;    // empty: embedded
    double idleMinutes = 60; // a session unused this long expires
    bool demo = false;
    int maxSessions = 200;          // live sessions at once
    int maxSessionsPerAddress = 50; // live sessions of one client address
};

class ServerContext {
public:
    explicit ServerContext(ServerConfig cfg);
    ~ServerContext();

    const ServerConfig &config() const { return FCfg; }
    QString dataDir() const { return FCfg.dataDir; }
    QString dbPath(const QString &fileName) const;
    QString blankPath() const { return dbPath(QStringLiteral("blank.fdb")); }
    QString mainPath() const { return dbPath(QStringLiteral("db.fdb")); }
    // A pristine library, schema and grants in place, that no session ever
    // attaches: new libraries are copies of it. Embedded engine only.
    QString templatePath() const { return dbPath(QStringLiteral(".template.fdb")); }
    static bool isValidDbFileName(const QString &name);

    // Creates db.fdb and blank.fdb when missing, upgrades and grants. Throws.
    void initialize();
    // Before a session attaches to a library: upgraded and granted once per run.
    void prepareLibrary(const QString &fileName);
    // Runs fn with the owner's attachment of the main library.
    template <typename Fn> auto withOwnerMain(Fn fn)
    {
        return FOwner.run(
            [this, fn = std::move(fn)]() mutable { return fn(ownerDb(QStringLiteral("db.fdb"))); });
    }
    template <typename Fn> auto withOwner(const QString &fileName, Fn fn)
    {
        return FOwner.run([this, fileName, fn = std::move(fn)]() mutable { return fn(ownerDb(fileName)); });
    }
    // Opening a library holds its lock shared (and gives up rather than wait);
    // deleting, creating or replacing its file holds it exclusively.
    std::shared_mutex &libraryLock(const QString &fileName);
    // After DDL on a library: grants follow the schema.
    void regrant(const QString &fileName);

    // Sessions.
    struct LoginResult {
        bool ok = false;
        QString error;
        std::shared_ptr<Session> session;
        std::chrono::milliseconds delay{}; // how long the try was held back
    };
    LoginResult login(const QString &user, const QString &password, const QString &address);
    std::shared_ptr<Session> find(const QString &token);
    void logout(const QString &token);
    std::chrono::milliseconds idleLimit() const;
    void expireIdle();
    int sessionCount();
    int sessionsOnLibrary(const QString &fileName);
    // Checks a typed pair against the administrator's login, slowed down
    // like a login after repeated failures. Throws when too many tries run.
    bool checkAdminLogin(const QString &address, const QString &id, const QString &password);

private:
    // Whether one more session fits under both caps.
    bool roomFor(const QString &address, bool expireFirst);
    QSqlDatabase &ownerDb(const QString &fileName);
    void createLibraryFile(const QString &path, bool blank);
    void prepareTemplate();
    static void loadScript(QSqlDatabase &db, const QString &resource);

    ServerConfig FCfg;
    QSet<QString> FPrepared;
    QHash<QString, QString> FOwnerConns;
    QHash<QString, QSqlDatabase> FOwnerDbs; // file name -> connection name (owner worker only)
    std::mutex FSessMutex;
    std::map<QString, std::shared_ptr<Session>> FSessions;
    std::mutex FLockMutex;
    std::map<QString, std::unique_ptr<std::shared_mutex>> FLibraryLocks; // lower-case file name
    logins::Throttle FThrottle;
    Worker FOwner; // last: destroyed first
};
