/*
 * Prepares the Firebird library files at start, answers logins and keeps the table of live
 * sessions. Database work that needs the owner's rights runs on the FOwner worker, where
 * FOwnerDbs, FOwnerConns and FPrepared are used; FSessMutex guards the session table and
 * FLockMutex the map of library locks. initialize() has to come before the first login, because
 * login() reads the login records from db.fdb and opens that library for the new session. A
 * session enters the table at the end of login(), is kept alive by find(), and leaves through
 * logout() or once it has been idle too long. Sessions taken out singly or by expiry are released
 * after the table's lock, so closing one does not hold up the others.
 */
#include "ServerContext.h"

#include "FbEmbed.h"
#include "FbRead.h"
#include "FileStore.h"
#include "Logins.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <openssl/rand.h>
#include <stdexcept>
#include <thread>

ServerContext::ServerContext(ServerConfig cfg) : FCfg(std::move(cfg)) {}

// Sessions go first, as they hold a reference to this context. The owner's attachments are then
// closed on the worker that opened them, while FOwner is still running.
ServerContext::~ServerContext()
{
    {
        std::lock_guard lock(FSessMutex);
        FSessions.clear();
    }
    FOwner.run([this] {
        for (auto &db : FOwnerDbs)
            db.close();
        // Qt wants no QSqlDatabase copy left when a connection is removed, so the handles are
        // dropped before the loop.
        FOwnerDbs.clear();
        for (const QString &conn : std::as_const(FOwnerConns))
            QSqlDatabase::removeDatabase(conn);
        FOwnerConns.clear();
    });
}

// Neither the name nor the file is checked here. A name that comes from a client goes through
// isValidDbFileName() first, as setLibraryDb() does.
QString ServerContext::dbPath(const QString &fileName) const
{
    return QDir(FCfg.dataDir).absoluteFilePath(fileName);
}

// The dot is allowed just in the lower-case ending and slashes not at all: "main-2.fdb" passes,
// while "../db.fdb", ".template.fdb" and "db.fdb.new" do not.
bool ServerContext::isValidDbFileName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]+\\.fdb$"));
    return re.match(name).hasMatch();
}

// Call this on the owner worker. An attachment that is still open is reused, otherwise it is
// opened again. The reference points into FOwnerDbs, so it must not be used after a call that
// opens another file, which may move the entries, or after its entry is removed.
QSqlDatabase &ServerContext::ownerDb(const QString &fileName)
{
    auto it = FOwnerDbs.find(fileName);
    if (it != FOwnerDbs.end() && it->isOpen())
        return *it;
    const QString conn = QStringLiteral("owner:") + fileName;
    // The connection name may still be registered after a close or a failed open. Passing false
    // stops Qt from opening it before the settings below are in place.
    QSqlDatabase db = QSqlDatabase::contains(conn)
                          ? QSqlDatabase::database(conn, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conn);
    db.setDatabaseName(fb::connectString(FCfg.firebirdHost, dbPath(fileName)));
    db.setUserName(QString::fromLatin1(fb::OwnerUser));
    if (!FCfg.firebirdHost.isEmpty())
        db.setPassword(qEnvironmentVariable("ISC_PASSWORD"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        throw std::runtime_error(
            QStringLiteral("cannot open %1: %2").arg(fileName, db.lastError().text()).toStdString());
    // Reached after a successful open, so a failed one is not cached and the next call tries
    // again.
    FOwnerConns.insert(fileName, conn);
    FOwnerDbs.insert(fileName, db);
    return FOwnerDbs[fileName];
}

void ServerContext::createLibraryFile(const QString &path, bool blank)
{
    fb::createDatabase(FCfg.firebirdHost, path);
    const QString name = QFileInfo(path).fileName();
    QSqlDatabase &db = ownerDb(name);
    Schema::instance().create(db);
    if (!blank)
        execOrThrow(db, QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Main', 'db.fdb')"));
    db.commit();
}

// Runs a resource statement by statement. A line holding just "^" ends a statement, so semicolons
// within a trigger body do not split it. Whole-line "--" comments are dropped, and the last
// statement needs no closing "^". The caller commits.
void ServerContext::loadScript(QSqlDatabase &db, const QString &resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("missing resource %1").arg(resource).toStdString());
    QString current;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String("^")) {
            // Two "^" lines in a row, or a block of comments alone, leave nothing to run.
            if (!current.trimmed().isEmpty())
                execOrThrow(db, current);
            current.clear();
        } else if (!line.trimmed().startsWith(QLatin1String("--"))) {
            current += line + QLatin1Char('\n');
        }
    }
    if (!current.trimmed().isEmpty())
        execOrThrow(db, current);
}

// Each missing file is built as "<name>.new" and renamed when complete. A start that is
// interrupted therefore leaves no half-made db.fdb that the next start would take for a finished
// one.
void ServerContext::initialize()
{
    if (!QDir().mkpath(FCfg.dataDir))
        throw std::runtime_error(
            QStringLiteral("cannot create data folder %1").arg(FCfg.dataDir).toStdString());
    FOwner.run([this] {
        for (const QString &f : {QStringLiteral("blank.fdb"), QStringLiteral("db.fdb")}) {
            if (QFileInfo::exists(dbPath(f)))
                continue;
            const QString tmp = dbPath(f + QStringLiteral(".new"));
            // Clears what an interrupted start may have left under the temporary name.
            QFile::remove(tmp);
            fb::createDatabase(FCfg.firebirdHost, tmp);
            {
                QSqlDatabase &db = ownerDb(f + QStringLiteral(".new"));
                Schema::instance().create(db);
                if (f == QLatin1String("db.fdb")) {
                    execOrThrow(
                        db, QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Main', 'db.fdb')"));
                    if (FCfg.demo) {
                        loadScript(db, QStringLiteral(":/server/demo.sql"));
                        // The demo library's saved statistics.
                        const QString dir = filestore::libraryDir(FCfg.dataDir, QStringLiteral("db.fdb"));
                        QDir().mkpath(dir);
                        // QFile::copy() does not overwrite, so an older file has to go first.
                        QFile::remove(dir + QStringLiteral("/stat.ini"));
                        QFile::copy(QStringLiteral(":/server/demo/stat.ini"),
                                    dir + QStringLiteral("/stat.ini"));
                        // Files copied out of Qt resources come out read-only; later saves need
                        // the write permission.
                        QFile::setPermissions(dir + QStringLiteral("/stat.ini"),
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                    }
                }
                // The file must be detached before it is renamed, and the handle gone before its
                // connection is removed. db refers to the entry erased here, so it cannot be used
                // after that.
                db.close();
                FOwnerDbs.remove(f + QStringLiteral(".new"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("owner:") + f + QStringLiteral(".new"));
            FOwnerConns.remove(f + QStringLiteral(".new"));
            if (!QFile::rename(tmp, dbPath(f)))
                throw std::runtime_error("cannot move the new database into place");
        }
        // The stock label tables that the label window reads, where the main
        // library has none yet.
        const QString libDir = filestore::libraryDir(FCfg.dataDir, QStringLiteral("db.fdb"));
        QDir().mkpath(libDir);
        // A table already in the folder is left alone, so changes to it survive a restart.
        // Permissions are set just on a file that was copied now.
        for (const char *t : {"av_na.ini", "av_eu.ini", "av_sp.ini"}) {
            const QString to = libDir + QLatin1Char('/') + QLatin1String(t);
            if (!QFileInfo::exists(to) &&
                QFile::copy(QStringLiteral(":/server/labels/") + QLatin1String(t), to))
                QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QSqlDatabase &main = ownerDb(QStringLiteral("db.fdb"));
        Schema::ensureLoginTable(main);
        main.commit();
        logins::sweepOptions(main);
        if (FCfg.firebirdHost.isEmpty())
            prepareTemplate();
    });
    // prepareLibrary() does its own FOwner.run(), so it is called from outside the block above.
    prepareLibrary(QStringLiteral("blank.fdb"));
    prepareLibrary(QStringLiteral("db.fdb"));
}

// Made once from the schema, brought up to it at each start, and left
// detached so that a plain file copy of it is a complete library.
void ServerContext::prepareTemplate()
{
    const QString name = QFileInfo(templatePath()).fileName();
    const bool fresh = !QFileInfo::exists(templatePath());
    // A new template is built under a temporary name like the libraries above; an existing one is
    // upgraded in place.
    const QString work = fresh ? name + QStringLiteral(".new") : name;
    if (fresh) {
        QFile::remove(dbPath(work));
        fb::createDatabase(FCfg.firebirdHost, dbPath(work));
    }
    {
        QSqlDatabase &db = ownerDb(work);
        if (fresh)
            Schema::instance().create(db);
        else
            Schema::instance().upgrade(db);
        db.commit();
        Schema::syncGrants(db);
        db.close();
        FOwnerDbs.remove(work);
    }
    // take() yields the connection name and forgets it in one step. It stands outside the block so
    // that db is out of scope by then, and before the rename, which needs the file detached.
    QSqlDatabase::removeDatabase(FOwnerConns.take(work));
    if (fresh && !QFile::rename(dbPath(work), templatePath()))
        throw std::runtime_error("cannot move the library template into place");
}

// Running on the owner worker puts sessions that open the same library one after another: the
// first does the work, the next finds the name in FPrepared and returns. The name is added last,
// so a failed upgrade throws here and is tried again at the next call.
void ServerContext::prepareLibrary(const QString &fileName)
{
    FOwner.run([this, fileName] {
        if (FPrepared.contains(fileName))
            return;
        if (!QFileInfo::exists(dbPath(fileName)) && FCfg.firebirdHost.isEmpty())
            throw std::runtime_error(QStringLiteral("no such database: %1").arg(fileName).toStdString());
        QSqlDatabase &db = ownerDb(fileName);
        fb::endAllReads(); // they hold the tables an upgrade alters
        Schema::instance().upgrade(db);
        db.commit();
        Schema::syncGrants(db);
        FPrepared.insert(fileName);
    });
}

// FLockMutex guards just the map; the caller locks the returned mutex itself. Entries are not
// removed while the context lives, and unique_ptr keeps each mutex in place, so the reference
// stays good. "Main.fdb" and "main.fdb" share one lock.
std::shared_mutex &ServerContext::libraryLock(const QString &fileName)
{
    std::lock_guard lock(FLockMutex);
    auto &m = FLibraryLocks[fileName.toLower()];
    if (!m)
        m = std::make_unique<std::shared_mutex>();
    return *m;
}

// Goes past FPrepared, because prepareLibrary() would return early for a library already prepared
// in this run.
void ServerContext::regrant(const QString &fileName)
{
    FOwner.run([this, fileName] {
        QSqlDatabase &db = ownerDb(fileName);
        Schema::syncGrants(db);
    });
}

namespace {

const QString TooManyTries =
    QStringLiteral("Login refused: too many failed tries; please wait and try again.");

// Sleeps on the caller's thread. Callers do this before they enter the owner worker and with no
// session lock held, so other clients do not wait along.
void holdBack(std::chrono::milliseconds delay)
{
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
}

} // namespace

// The throttle key has the form of login()'s user string, so "L" plus the id counts together with
// administrator logins from the same address. With no administrator login configured, every pair
// is accepted.
bool ServerContext::checkAdminLogin(const QString &address, const QString &id, const QString &password)
{
    const QString key = QStringLiteral("L") + id;
    const auto ticket = FThrottle.begin(address, key);
    if (ticket.refused)
        throw std::runtime_error(TooManyTries.toStdString());
    holdBack(ticket.delay);
    bool ok = false;
    try {
        const logins::Record r =
            FOwner.run([this] { return logins::read(ownerDb(QStringLiteral("db.fdb")), QLatin1Char('L')); });
        ok = !r.configured() || logins::verify(r, id, password);
    } catch (...) {
        // Each begin() that was not refused needs its end(), also when the read throws; such a try
        // is counted as failed.
        FThrottle.end(ticket, false);
        throw;
    }
    FThrottle.end(ticket, ok);
    return ok;
}

// Compares live sessions with both caps. With a cap of 50 per address, a client holding 49 gets
// one more and a client holding 50 gets none.
bool ServerContext::roomFor(const QString &address, bool expireFirst)
{
    if (expireFirst)
        expireIdle();
    std::lock_guard lock(FSessMutex);
    if (int(FSessions.size()) >= FCfg.maxSessions)
        return false;
    const auto mine = std::count_if(FSessions.begin(), FSessions.end(),
                                    [&](const auto &e) { return e.second->address == address; });
    return mine < FCfg.maxSessionsPerAddress;
}

// user is a client kind letter followed by the id: "Lanna" is kind L with id "anna". Refusals come
// back in error, while database and random source failures are thrown. A kind with no login
// configured accepts any id and password.
ServerContext::LoginResult ServerContext::login(const QString &user, const QString &password,
                                                const QString &address)
{
    LoginResult res;
    if (user.isEmpty() || !QStringLiteral("LIAS").contains(user.at(0))) {
        res.error = QStringLiteral("Login refused: unknown client kind.");
        return res;
    }
    // Idle sessions are swept just when the first count finds no room, and then the count is taken
    // again.
    if (!roomFor(address, false) && !roomFor(address, true)) {
        res.error = QStringLiteral("Login refused: the server has too many sessions open.");
        return res;
    }
    const QChar kind = user.at(0);
    const QString id = user.mid(1);
    const auto ticket = FThrottle.begin(address, user);
    if (ticket.refused) {
        res.error = TooManyTries;
        return res;
    }
    res.delay = ticket.delay;
    holdBack(ticket.delay);
    logins::Record r;
    bool ok = false;
    try {
        r = FOwner.run([this, kind] { return logins::read(ownerDb(QStringLiteral("db.fdb")), kind); });
        ok = !r.configured() || logins::verify(r, id, password);
    } catch (...) {
        FThrottle.end(ticket, false);
        throw;
    }
    FThrottle.end(ticket, ok);
    if (!ok) {
        res.error = QStringLiteral("Login refused: wrong user id or password.");
        return res;
    }
    // 24 random bytes become a token of 48 hex digits, the session's key in FSessions.
    unsigned char raw[24];
    if (RAND_bytes(raw, sizeof raw) != 1)
        throw std::runtime_error("no random source for the session token");
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex());
    auto s = std::make_shared<Session>(*this, token, kind, r.configured(), id, address);
    // The administrator's pair, typed in the desk or intake client, makes the
    // session an administrator's. The lookup kind is never told.
    if (kind == QLatin1Char('L')) {
        s->admin = true;
    } else if (kind != QLatin1Char('S')) {
        const logins::Record admin =
            FOwner.run([this] { return logins::read(ownerDb(QStringLiteral("db.fdb")), QLatin1Char('L')); });
        s->admin = logins::verify(admin, id, password);
    }
    // The library is opened on the session's own worker before the session enters the table. If
    // that throws, no token leads to a half-made session.
    s->run([&] { s->openLibrary(QStringLiteral("db.fdb")); });
    {
        std::lock_guard lock(FSessMutex);
        // The lock was free since roomFor(), so the caps are checked again together with the
        // insert. Of two logins that both saw 49 sessions of an address, the second is refused
        // here.
        const auto mine = std::count_if(FSessions.begin(), FSessions.end(),
                                        [&](const auto &e) { return e.second->address == address; });
        if (int(FSessions.size()) >= FCfg.maxSessions || mine >= FCfg.maxSessionsPerAddress) {
            res.error = QStringLiteral("Login refused: the server has too many sessions open.");
            return res; // s closes its attachments outside the lock
        }
        FSessions[token] = s;
    }
    res.ok = true;
    res.session = s;
    return res;
}

std::shared_ptr<Session> ServerContext::find(const QString &token)
{
    // Locals are destroyed in reverse order, so this has to stay declared before the lock.
    std::shared_ptr<Session> expired; // closed after the lock is released
    std::lock_guard lock(FSessMutex);
    auto it = FSessions.find(token);
    if (it == FSessions.end())
        return nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (now - it->second->lastUsed > idleLimit()) {
        expired = std::move(it->second);
        FSessions.erase(it);
        return nullptr;
    }
    it->second->lastUsed = now;
    return it->second;
}

// idleMinutes may be a fraction: 0.5 gives 30000 ms.
std::chrono::milliseconds ServerContext::idleLimit() const
{
    return std::chrono::milliseconds(qint64(FCfg.idleMinutes * 60000.0));
}

// An unknown token is ignored, so logging out twice does no harm.
void ServerContext::logout(const QString &token)
{
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(FSessMutex);
        auto it = FSessions.find(token);
        if (it == FSessions.end())
            return;
        s = std::move(it->second);
        FSessions.erase(it);
    }
    // s closes its attachments and ends its worker here, or when the last
    // call still holding it ends.
}

// The expired sessions are moved into dead and released when it goes out of scope, after the inner
// block has freed the lock.
void ServerContext::expireIdle()
{
    std::vector<std::shared_ptr<Session>> dead;
    {
        std::lock_guard lock(FSessMutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = FSessions.begin(); it != FSessions.end();) {
            if (now - it->second->lastUsed > idleLimit()) {
                dead.push_back(std::move(it->second));
                it = FSessions.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Counts idle sessions too, until find() or expireIdle() removes them.
int ServerContext::sessionCount()
{
    std::lock_guard lock(FSessMutex);
    return int(FSessions.size());
}

// The pointers are copied first, so libraryFile() is called without the table's lock. The result
// is a snapshot: sessions may come, go or switch library while it is counted.
int ServerContext::sessionsOnLibrary(const QString &fileName)
{
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(FSessMutex);
        for (auto &[k, s] : FSessions)
            all.push_back(s);
    }
    int n = 0;
    for (auto &s : all)
        if (s->libraryFile().compare(fileName, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}
