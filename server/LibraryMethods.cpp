// The server methods of libraries: names, create, rename, delete, and scheduled backups and restores.
#include "Backup.h"
#include "FbEmbed.h"
#include "FileStore.h"
#include "Schema.h"
#include "ServerContext.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>
#include <unistd.h>

using wire::Param;

namespace methods {

namespace {

const QString MainDb = QStringLiteral("db.fdb");

// The main library, the blank template, and names whose folder in a
// workstation's cache would fall on the cache's own folders (styles, scripts,
// help pages, unpacking folders).
bool isReserved(const QString &file)
{
    const QString stem = QFileInfo(file).completeBaseName();
    for (const char *own : {"db", "blank", "styles", "scripts", "help"})
        if (stem.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return stem.startsWith(QLatin1String("unzip-"), Qt::CaseInsensitive);
}

bool validDisplayName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.size() > 80)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.category() == QChar::Other_Control; });
}

void logError(const QString &what, const QString &err)
{
    std::fprintf(stderr, "quenserver: %s: %s\n", qPrintable(what), qPrintable(err));
}

int dbsRowsFor(ServerContext &ctx, const QString &file)
{
    return ctx.withOwnerMain([file](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM DBS WHERE UPPER(DB_FILE) = UPPER(?)"));
        q.addBindValue(file);
        if (!q.exec() || !q.next())
            throw std::runtime_error(q.lastError().text().toStdString());
        return q.value(0).toInt();
    });
}

void execBound(QSqlDatabase &db, const QString &sql, const QVariantList &values, int *affected = nullptr)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    if (affected)
        *affected = q.numRowsAffected();
}

// Drops the owner's attachment so that the file can be removed or replaced.
void detachOwner(ServerContext &ctx, const QString &file)
{
    ctx.withOwner(file, [](QSqlDatabase &db) {
        db.close();
        return 0;
    });
}

QString uniqueDbName(Session &s)
{
    ServerContext &ctx = s.context();
    for (int n = 1;; ++n) {
        const QString f = QStringLiteral("lib%1.fdb").arg(n);
        if (!QFileInfo::exists(ctx.dbPath(f)) &&
            !QFileInfo::exists(filestore::libraryDir(ctx.dataDir(), f)) && dbsRowsFor(ctx, f) == 0)
            return f;
    }
}

// A new library as a copy of the template: a file copy and a rename instead
// of the DDL of every table and grant.
bool copyTemplate(Session &s, const QString &dbName, const QString &file)
{
    ServerContext &ctx = s.context();
    const QString path = ctx.dbPath(file);
    // A name of its own, so that two creations of one file never share it.
    const QString part = ctx.dbPath(QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128));
    if (!QFile::copy(ctx.templatePath(), part)) {
        logError(QStringLiteral("CreateNewLibrary"), QStringLiteral("cannot copy the library template"));
        return false;
    }
    // rename() would replace a file made meanwhile; link() refuses to.
    const bool placed = ::link(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
    QFile::remove(part);
    if (!placed)
        return false;
    try {
        ctx.withOwnerMain([&](QSqlDatabase &db) {
            execBound(db, QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"),
                      {dbName.trimmed(), file});
            return 0;
        });
    } catch (const std::exception &e) {
        logError(QStringLiteral("CreateNewLibrary"), QString::fromUtf8(e.what()));
        QFile::remove(path);
        return false;
    }
    QDir().mkpath(filestore::libraryDir(ctx.dataDir(), file));
    return true;
}

bool createLibrary(Session &s, const QString &dbName, const QString &file)
{
    ServerContext &ctx = s.context();
    if (!validDisplayName(dbName) || !ServerContext::isValidDbFileName(file) || isReserved(file))
        return false;
    const QString path = ctx.dbPath(file);
    std::unique_lock excl(ctx.libraryLock(file)); // not while a library of that name is deleted
    if (QFileInfo::exists(path) || dbsRowsFor(ctx, file) > 0)
        return false;
    if (ctx.config().firebirdHost.isEmpty())
        return copyTemplate(s, dbName, file);
    try {
        fb::createDatabase(ctx.config().firebirdHost, path);
    } catch (const std::exception &e) {
        logError(QStringLiteral("CreateNewLibrary"), QString::fromUtf8(e.what()));
        return false;
    }
    try {
        ctx.withOwner(file, [](QSqlDatabase &db) {
            Schema::instance().create(db);
            db.commit();
            Schema::syncGrants(db);
            return 0;
        });
        ctx.withOwnerMain([&](QSqlDatabase &db) {
            execBound(db, QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"),
                      {dbName.trimmed(), file});
            return 0;
        });
        ctx.prepareLibrary(file);
    } catch (const std::exception &e) {
        logError(QStringLiteral("CreateNewLibrary"), QString::fromUtf8(e.what()));
        try {
            detachOwner(ctx, file);
        } catch (const std::exception &) {
        }
        QFile::remove(path);
        return false;
    }
    QDir().mkpath(filestore::libraryDir(ctx.dataDir(), file));
    return true;
}

bool renameLibrary(Session &s, const QString &file, const QString &dbName)
{
    ServerContext &ctx = s.context();
    if (!validDisplayName(dbName) || !ServerContext::isValidDbFileName(file))
        return false;
    const bool isFile = QFileInfo::exists(ctx.dbPath(file)) &&
                        file.compare(QLatin1String("blank.fdb"), Qt::CaseInsensitive) != 0;
    return ctx.withOwnerMain([&](QSqlDatabase &db) {
        int n = 0;
        execBound(db, QStringLiteral("UPDATE DBS SET DB_NAME = ? WHERE UPPER(DB_FILE) = UPPER(?)"),
                  {dbName.trimmed(), file}, &n);
        if (n == 0 && isFile)
            execBound(db, QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)"),
                      {dbName.trimmed(), file}, &n);
        return n > 0;
    });
}

// The caller's own session is switched to the main library first (the client
// does so right after a delete anyway); any other session on it refuses, and
// so does a backup or restore job of it. The library's lock keeps sessions
// from opening it while it goes.
bool deleteLibrary(Session &s, const QString &file)
{
    ServerContext &ctx = s.context();
    if (!ServerContext::isValidDbFileName(file) || isReserved(file))
        return false;
    if (!backup::claim(file))
        return false;
    struct Slot {
        QString file;
        ~Slot() { backup::release(file); }
    } slot{file};
    const bool own = s.libraryFile().compare(file, Qt::CaseInsensitive) == 0;
    const QString path = ctx.dbPath(file);
    if (own)
        s.openLibrary(MainDb);
    bool removed = false;
    {
        std::unique_lock excl(ctx.libraryLock(file));
        if (ctx.sessionsOnLibrary(file) == 0) {
            if (QFileInfo::exists(path)) {
                detachOwner(ctx, file);
                if (!QFile::remove(path))
                    logError(QStringLiteral("DeleteLibrary"), QStringLiteral("cannot remove ") + path);
                else
                    removed = true;
            } else {
                removed = true;
            }
        }
        if (removed) {
            // Every row of the file goes, however it is spelt, as the clients list it once.
            ctx.withOwnerMain([&](QSqlDatabase &db) {
                execBound(db, QStringLiteral("DELETE FROM DBS WHERE UPPER(DB_FILE) = UPPER(?)"), {file});
                return 0;
            });
            // The data folder goes among the backups, so that a later library of the
            // same file name starts empty and the files are not lost.
            const QString dataFolder = filestore::libraryDir(ctx.dataDir(), file);
            if (QFileInfo(dataFolder).isDir()) {
                const QString stamp =
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
                const QString to = filestore::backupsDir(ctx.dataDir()) + QLatin1Char('/') + stamp +
                                   QLatin1Char('/') + QFileInfo(file).completeBaseName() +
                                   QStringLiteral("-deleted-data");
                QDir().mkpath(QFileInfo(to).absolutePath());
                if (QFileInfo::exists(to) || !QDir().rename(dataFolder, to))
                    QDir(dataFolder).removeRecursively();
            }
        }
    }
    if (!removed && own && QFileInfo::exists(path))
        s.openLibrary(file);
    return removed;
}

} // namespace

void registerLibraryMethods(Registry &m)
{
    add(m, "GetUniqueDbName", "", 's', [](Session &s, QList<Param> &, Param &r) {
        requireAdmin(s, QStringLiteral("Creating libraries"));
        r = Param::str(uniqueDbName(s));
    });
    add(m, "CreateNewLibrary", "ss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Creating libraries"));
        r = Param::boolean(createLibrary(s, p[0].toString(), p[1].toString()));
    });
    add(m, "RenameLibrary", "ss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Renaming libraries"));
        r = Param::boolean(renameLibrary(s, p[0].toString(), p[1].toString()));
    });
    add(m, "DeleteLibrary", "s", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Deleting libraries"));
        r = Param::boolean(deleteLibrary(s, p[0].toString()));
    });
    add(m, "ScheduleBackupRestore", "iss", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Backup and restore"));
        r = Param::boolean(backup::schedule(s, p[0].toInt(), p[1].toString(), p[2].toString()));
    });
    add(m, "ExecGetBackupFiles", "b", 's', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Backup and restore"));
        r = Param::str(backup::listBackups(s.context().dataDir(), s.libraryFile(), p[0].toBool())
                           .join(QStringLiteral("\r\n")));
    });
}

} // namespace methods
