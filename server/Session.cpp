/*
 * Keeps a session's named Firebird connections: the open library, the blank template and a second,
 * read-only attachment of the library. openLibrary replaces the library, while blank() and
 * readOnlyLibrary() attach on first use and ask Qt's connection registry whether that has
 * happened. The accessors return references to member handles, which have to be cleared before
 * their connection is removed. Qt ties a connection to the thread that made it, so the work on
 * them, teardown included, belongs on the session's worker.
 */
#include "Session.h"

#include "FbEmbed.h"
#include "FbRead.h"
#include "ServerContext.h"

#include <QSqlError>
#include <stdexcept>

Session::Session(ServerContext &ctx, QString tok, QChar k, bool configured, QString id, QString addr)
    : token(std::move(tok)), kind(k), loginConfigured(configured), loginId(std::move(id)),
      address(std::move(addr)), lastUsed(std::chrono::steady_clock::now()), FCtx(ctx)
{
    // Qt's connection names are global to the process; the token keeps those of different sessions
    // apart.
    FLibConn = QStringLiteral("lib:") + token;
    FBlankConn = QStringLiteral("blank:") + token;
    FReadConn = QStringLiteral("read:") + token;
    FBlankProv.blank = true;
    FReadOnlyProv.readOnly = true;
}

Session::~Session()
{
    FWorker.run([this] { close(); });
}

void Session::close()
{
    // The cursor and the member handles go first, because removeDatabase expects that no copy of
    // the connection is left. The inner block below ends the life of db for the same reason.
    pageCursor = {};
    FLib = QSqlDatabase();
    FBlank = QSqlDatabase();
    FRead = QSqlDatabase();
    for (const QString &c : {FLibConn, FBlankConn, FReadConn}) {
        if (!QSqlDatabase::contains(c))
            continue;
        {
            // The false keeps Qt from opening a closed connection merely to look it up.
            QSqlDatabase db = QSqlDatabase::database(c, false);
            if (db.isOpen()) {
                fb::endReads(db);
                db.rollback();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(c);
    }
}

void Session::detach(const QString &conn)
{
    if (!QSqlDatabase::contains(conn))
        return;
    {
        QSqlDatabase old = QSqlDatabase::database(conn, false);
        fb::endReads(old);
        old.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

void Session::attach(const QString &conn, const QString &fileName, const QString &user)
{
    if (QSqlDatabase::contains(conn)) {
        {
            QSqlDatabase old = QSqlDatabase::database(conn, false);
            fb::endReads(old);
            old.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), conn);
    db.setDatabaseName(fb::connectString(FCtx.config().firebirdHost, FCtx.dbPath(fileName)));
    // Without a user the session's kind decides; readOnlyLibrary() passes one, so there the kind
    // has no say.
    db.setUserName(user.isEmpty() ? fb::userForKind(kind) : user);
    if (!FCtx.config().firebirdHost.isEmpty())
        db.setPassword(qEnvironmentVariable("ISC_PASSWORD"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        const QString err = db.lastError().text();
        QSqlDatabase::removeDatabase(conn);
        throw std::runtime_error(QStringLiteral("cannot open %1: %2").arg(fileName, err).toStdString());
    }
}

QSqlDatabase &Session::library()
{
    // Looked up by name at each call, so the handle follows openLibrary. Before a library is open
    // it is an invalid handle, not an exception.
    FLib = QSqlDatabase::database(FLibConn, false);
    return FLib;
}

QSqlDatabase &Session::blank()
{
    if (!QSqlDatabase::contains(FBlankConn)) {
        FCtx.prepareLibrary(QStringLiteral("blank.fdb"));
        attach(FBlankConn, QStringLiteral("blank.fdb"));
    }
    FBlank = QSqlDatabase::database(FBlankConn, false);
    return FBlank;
}

void Session::closeBlank()
{
    FBlank = QSqlDatabase();
    detach(FBlankConn);
}

QSqlDatabase &Session::readOnlyLibrary()
{
    if (!QSqlDatabase::contains(FReadConn))
        attach(FReadConn, libraryFile(), fb::userForKind(QLatin1Char('S')));
    FRead = QSqlDatabase::database(FReadConn, false);
    return FRead;
}

void Session::openLibrary(const QString &fileName)
{
    // The template's name is refused in any letter case, BLANK.FDB too; it is reached through
    // blank() instead.
    if (!ServerContext::isValidDbFileName(fileName) ||
        fileName.compare(QLatin1String("blank.fdb"), Qt::CaseInsensitive) == 0)
        throw std::runtime_error(QStringLiteral("not a library database: %1").arg(fileName).toStdString());
    // Shared, so several sessions can open the same library together. try_to_lock gives up at once
    // instead of blocking the worker behind an exclusive holder, and the lock stays held until
    // this method returns, over both attaches.
    std::shared_lock busy(FCtx.libraryLock(fileName), std::try_to_lock);
    if (!busy.owns_lock())
        throw std::runtime_error(
            QStringLiteral("the library %1 is being deleted or restored; try again later")
                .arg(fileName)
                .toStdString());
    FCtx.prepareLibrary(fileName);
    // Attach under a scratch name first so that a failure keeps the open library.
    const QString trial = FLibConn + QStringLiteral(":next");
    attach(trial, fileName);
    {
        QSqlDatabase t = QSqlDatabase::database(trial, false);
        t.close();
    }
    QSqlDatabase::removeDatabase(trial);
    FLib = QSqlDatabase();
    FRead = QSqlDatabase();
    detach(FReadConn); // re-attached to the new library on first use
    attach(FLibConn, fileName);
    // The mutex is for libraryFile(), which other threads may call.
    std::lock_guard lock(FFileMutex);
    FLibraryFile = fileName;
}

// Returns a reference to the session's own state, so what one call stores there is found by the
// next. Names are compared case-sensitively.
ProviderState &Session::provider(const QString &name)
{
    if (name == QLatin1String("DataSetProvider1"))
        return FProv1;
    if (name == QLatin1String("TmpDataSetProvider"))
        return FTmp;
    if (name == QLatin1String("BlankDataSetProvider"))
        return FBlankProv;
    if (name == QLatin1String("DataSetProviderUsers"))
        return FUsers;
    if (name == QLatin1String("DataSetProviderReadOnly"))
        return FReadOnlyProv;
    throw std::runtime_error(QStringLiteral("unknown provider %1").arg(name).toStdString());
}
