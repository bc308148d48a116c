/*
 * Runs backups and restores, each on a detached thread of its own. schedule() checks the request,
 * takes the library's slot with claim(), starts the log on the caller's thread and gives the job
 * function copies of all it needs. The job works through gbak or the zip helpers and ends in
 * JobLog::finish(), which frees the slot and writes the result. Threads share two things here, the
 * set of busy libraries and the count of running jobs, each behind its own mutex. Errors inside a
 * job travel as exceptions up to the job function, which turns them into the log's last lines.
 */
#include "Backup.h"

#include "FbEmbed.h"
#include "FbRead.h"
#include "FileStore.h"
#include "SafeZip.h"
#include "Schema.h"
#include "ServerContext.h"
#include "Session.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace backup {

namespace {

// Four hours in milliseconds, 14,400,000, which still fits the int that waitForFinished() takes.
constexpr int GbakTimeoutMs = 4 * 3600 * 1000;

// The message is carried as UTF-8, and the job functions read what() back as UTF-8, so paths with
// other letters survive the trip.
[[noreturn]] void raise(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}

// One job per library at a time.
std::mutex busyMutex;
// Holds the names in lower case: Main.fdb and MAIN.FDB share one slot.
QSet<QString> busy;

std::mutex jobsMutex;
std::condition_variable jobsDone;
int jobsRunning = 0;

// Runs a job on its own thread; waitForJobs() knows of it.
template <typename Fn> void startJob(Fn fn)
{
    {
        // Counted before the thread exists, so that a waitForJobs() right after the start cannot
        // see zero and return too early.
        std::lock_guard lock(jobsMutex);
        ++jobsRunning;
    }
    std::thread([fn]() mutable {
        // fn must keep its exceptions to itself: one that left the thread function would end the
        // whole process.
        fn();
        // Held to the end of the lambda, so a waiter goes on only after notify_all() has returned.
        std::lock_guard lock(jobsMutex);
        --jobsRunning;
        jobsDone.notify_all();
    }).detach();
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The log of one job, rewritten whole at each step so a download never sees half a line.
class JobLog {
public:
    // Only collects the first lines in memory; the file is first touched by running() or finish().
    JobLog(QString path, const QString &title) : FPath(std::move(path))
    {
        FLines << title << QStringLiteral("Started: ") + now();
    }
    // Lines added by a job show in the file with finish(), since running() is called once, before
    // the thread starts.
    void add(const QString &line) { FLines << line; }
    // The status line goes into a temporary list and not into FLines, so the next write no longer
    // has it.
    void running() { write(FLines + QStringList{QStringLiteral("Status: running")}); }
    void finish(const QString &result, const QString &error = {})
    {
        if (!error.isEmpty())
            FLines << QStringLiteral("Error: ") + error;
        FLines << QStringLiteral("Finished: ") + now() << QStringLiteral("Result: ") + result;
        // Free the library before the result shows: a client that reads the log
        // may start the next job at once.
        if (!FRelease.isEmpty())
            release(FRelease);
        write(FLines);
    }
    // To be called only once the slot is claimed. The job's copy of the log carries the name
    // along, and finish() on that copy frees the slot.
    void releaseOnFinish(const QString &dbFile) { FRelease = dbFile; }

private:
    void write(const QStringList &lines)
    {
        filestore::writeFile(FPath, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    QString FPath;
    QStringList FLines;
    QString FRelease;
};

// Blocks the job's thread until gbak ends. Returns an empty string on success, else the error
// text; gbak's own output goes into the log in both cases, as it is added before the exit code is
// looked at.
QString runGbak(const QStringList &args, JobLog &log)
{
    QProcess p;
    // readAll() below reads standard output alone; merging brings the error messages along in
    // their place.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(fb::toolPath(QStringLiteral("gbak")), args); // FIREBIRD of the server's environment goes along
    if (!p.waitForStarted(30000))
        return QStringLiteral("gbak did not start: ") + p.errorString();
    if (!p.waitForFinished(GbakTimeoutMs)) {
        p.kill();
        // Gives the killed process up to ten seconds to be gone before the caller removes its
        // output file.
        p.waitForFinished(10000);
        return QStringLiteral("gbak did not finish in time");
    }
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (!out.isEmpty())
        for (const QString &l : out.split(QLatin1Char('\n')))
            log.add(QStringLiteral("gbak: ") + l.trimmed());
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("gbak failed (exit code %1)").arg(p.exitCode());
    return {};
}

// Cuts at the last dot only: town.2.fdb gives town.2. Backup files, the restore's temporary file
// and the staging folder are all named by it.
QString stemOf(const QString &dbFile)
{
    return QFileInfo(dbFile).completeBaseName();
}

// Whether the file exists is asked only without a Firebird host: with one, the database need not
// lie on this machine.
bool isLibraryFile(ServerContext &ctx, const QString &dbFile)
{
    return ServerContext::isValidDbFileName(dbFile) &&
           dbFile.compare(QLatin1String("blank.fdb"), Qt::CaseInsensitive) != 0 &&
           (!ctx.config().firebirdHost.isEmpty() || QFileInfo::exists(ctx.dbPath(dbFile)));
}

// A new folder backups/<stamp>[-n] that holds no backup of this library yet.
QString newBackupFolder(const QString &dataDir, const QString &stem)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString dir = filestore::backupsDir(dataDir) + QLatin1Char('/') + stamp;
    // Reads dir by reference, so each pass of the loop tests the new name: <stamp>, then
    // <stamp>-2, <stamp>-3. Only this library's files count, and two libraries backed up in the
    // same second may share a folder.
    const auto taken = [&] {
        return QFileInfo::exists(dir + QLatin1Char('/') + stem + QStringLiteral(".fbk")) ||
               QFileInfo::exists(dir + QLatin1Char('/') + stem + QStringLiteral("-data.zip"));
    };
    for (int n = 2; taken(); ++n)
        dir =
            filestore::backupsDir(dataDir) + QLatin1Char('/') + stamp + QLatin1Char('-') + QString::number(n);
    return dir;
}

QList<ZipEntry> dataFolderEntries(const QString &libDir)
{
    QList<ZipEntry> entries = filestore::filesUnder(libDir);
    // The job logs stay out of the zip: one of them belongs to the job now running, and old ones
    // would come back with a restore.
    entries.removeIf([](const ZipEntry &e) {
        return e.name == QLatin1String("last_backup.log") || e.name == QLatin1String("last_restore.log");
    });
    return entries;
}

// withDatabase false: the data folder alone.
void backupJob(QString dataDir, QString host, QString dbFile, QString dbPath, bool withDatabase, JobLog log)
{
    const QString stem = stemOf(dbFile);
    const QString libDir = filestore::libraryDir(dataDir, dbFile);
    try {
        const QString folder = newBackupFolder(dataDir, stem);
        if (!QDir().mkpath(folder))
            raise(QStringLiteral("cannot create the backup folder ") + folder);
        const QString rel = QFileInfo(folder).fileName();
        if (withDatabase) {
            const QString fbk = folder + QLatin1Char('/') + stem + QStringLiteral(".fbk");
            log.add(QStringLiteral("Database backup: ") + rel + QLatin1Char('/') + stem +
                    QStringLiteral(".fbk"));
            const QString err =
                runGbak({QStringLiteral("-b"), QStringLiteral("-user"), QString::fromLatin1(fb::OwnerUser),
                         fb::connectString(host, dbPath), fbk},
                        log);
            if (!err.isEmpty()) {
                // A partial file must go, as listBackups() looks at the name only and would offer
                // it for a restore.
                QFile::remove(fbk);
                raise(err);
            }
            log.add(QStringLiteral("Database backup done: %1 bytes").arg(QFileInfo(fbk).size()));
        }
        const QString zip = folder + QLatin1Char('/') + stem + QStringLiteral("-data.zip");
        const auto entries = dataFolderEntries(libDir);
        log.add(QStringLiteral("Data folder backup: ") + rel + QLatin1Char('/') + stem +
                QStringLiteral("-data.zip"));
        ZipToFile(entries, zip);
        log.add(QStringLiteral("Data folder backup done: %1 files").arg(entries.size()));
        log.finish(QStringLiteral("OK"));
    } catch (const std::exception &e) {
        log.finish(QStringLiteral("FAILED"), QString::fromUtf8(e.what()));
    }
}

// Puts the restored file in place of the library, under the library's lock:
// no session opens it meanwhile, and a library deleted since is left deleted.
// No other session may have it open; the caller's own attachment is closed
// around the swap and opened again after it.
void swapIn(ServerContext &ctx, const QString &token, const QString &dbFile, const QString &restored)
{
    // The session that asked may have ended while gbak ran; then own is false and nothing is
    // opened again.
    auto sess = ctx.find(token);
    bool reopen = false;
    {
        std::unique_lock excl(ctx.libraryLock(dbFile));
        if (!QFileInfo::exists(ctx.dbPath(dbFile)))
            raise(QStringLiteral("the library was deleted during the restore; it stays deleted"));
        // Asked once for the count and again inside run(), as the session may have moved to
        // another library in between.
        auto isOn = [&] { return sess->libraryFile().compare(dbFile, Qt::CaseInsensitive) == 0; };
        const bool own = sess && isOn();
        // With the caller's session on the library a count of 1 passes and 2 is refused; without
        // it, 1 is refused already.
        if (ctx.sessionsOnLibrary(dbFile) > (own ? 1 : 0))
            raise(QStringLiteral(
                "another session opened the library during the restore; it was left as it was"));
        // Left open, the owner's connection would go on working with the old file after the
        // rename.
        ctx.withOwner(dbFile, [](QSqlDatabase &db) {
            db.close();
            return 0;
        });
        if (own)
            reopen = sess->run([&] {
                const bool attached = isOn() && sess->library().isOpen();
                if (attached) {
                    // The order matters: with a cursor still open endReads() would only mark the
                    // transaction, and on a closed database it finds no handle to look it up by.
                    sess->pageCursor = {};
                    fb::endReads(sess->library());
                    sess->library().close();
                }
                return attached;
            });
        // A failure is kept and thrown at the end, so that the caller's session gets its library
        // back in that case too.
        std::exception_ptr failed;
        try {
            std::error_code ec;
            // Replaces the existing file in one step, so the library's name is never without a
            // file.
            std::filesystem::rename(QFile::encodeName(restored).toStdString(),
                                    QFile::encodeName(ctx.dbPath(dbFile)).toStdString(), ec);
            if (ec)
                raise(QStringLiteral("cannot put the restored database in place: ") +
                      QString::fromStdString(ec.message()));
            // Upgraded and granted before any session can open it.
            ctx.withOwner(dbFile, [](QSqlDatabase &db) {
                Schema::instance().upgrade(db);
                db.commit();
                Schema::syncGrants(db);
                return 0;
            });
        } catch (...) {
            failed = std::current_exception();
        }
        excl.unlock();
        // Opening takes the lock itself.
        if (reopen)
            sess->run([&] { sess->openLibrary(dbFile); });
        if (failed)
            std::rethrow_exception(failed);
    }
}

void restoreDbJob(ServerContext *ctx, QString token, QString dbFile, QString fbk, JobLog log)
{
    // For main.fdb this is .restore-main.tmp, named through the same dbPath() as the library it
    // will replace.
    const QString tmp = ctx->dbPath(QStringLiteral(".restore-") + stemOf(dbFile) + QStringLiteral(".tmp"));
    try {
        // gbak -c creates a database and refuses a file that exists, so the remains of a broken
        // run are removed first.
        QFile::remove(tmp);
        const QString err = runGbak(
            {QStringLiteral("-c"), QStringLiteral("-user"), QString::fromLatin1(fb::OwnerUser), fbk, tmp},
            log);
        if (!err.isEmpty())
            raise(err);
        log.add(QStringLiteral("Database restored into a new file; replacing ") + dbFile);
        swapIn(*ctx, token, dbFile, tmp);
        log.finish(QStringLiteral("OK"));
    } catch (const std::exception &e) {
        // After a rename that worked the name is gone already and this does nothing.
        QFile::remove(tmp);
        log.finish(QStringLiteral("FAILED"), QString::fromUtf8(e.what()));
    }
}

void restoreDataJob(QString dataDir, QString dbFile, QString zip, JobLog log)
{
    const QString libDir = filestore::libraryDir(dataDir, dbFile);
    const QString staging = filestore::backupsDir(dataDir) + QStringLiteral("/.staging-") + stemOf(dbFile);
    try {
        // Files left from an interrupted run would otherwise be merged into the library along with
        // the new ones.
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging))
            raise(QStringLiteral("cannot create ") + staging);
        // Unpacked aside first: if this throws, the library's data folder has not been touched.
        const int n = UnzipChecked(zip, staging);
        filestore::mergeInto(staging, libDir);
        log.add(QStringLiteral("Files restored: %1").arg(n));
        log.finish(QStringLiteral("OK"));
    } catch (const std::exception &e) {
        QDir(staging).removeRecursively();
        log.finish(QStringLiteral("FAILED"), QString::fromUtf8(e.what()));
    }
}

} // namespace

bool claim(const QString &dbFile)
{
    // Test and insert share one lock, so of two callers at once only one gets the slot. Who gets
    // true must see to it that release() follows.
    std::lock_guard lock(busyMutex);
    const QString key = dbFile.toLower();
    if (busy.contains(key))
        return false;
    busy.insert(key);
    return true;
}

void release(const QString &dbFile)
{
    std::lock_guard lock(busyMutex);
    // Does not ask who holds the slot, so only its holder may call this; a name not in the set
    // does no harm.
    busy.remove(dbFile.toLower());
}

void waitForJobs()
{
    std::unique_lock lock(jobsMutex);
    // Has no time limit: a running gbak can hold it up for as long as GbakTimeoutMs allows.
    jobsDone.wait(lock, [] { return jobsRunning == 0; });
}

QStringList listBackups(const QString &dataDir, const QString &dbFile, bool data)
{
    // Folders of other names, such as the staging folder, are passed over.
    static const QRegularExpression stamp(QStringLiteral("^[0-9]{8}-[0-9]{6}(-[0-9]+)?$"));
    const QString file = stemOf(dbFile) + (data ? QStringLiteral("-data.zip") : QStringLiteral(".fbk"));
    QStringList out;
    const QDir dir(filestore::backupsDir(dataDir));
    // The stamps have a fixed width, so sorting by name sorts by time, and reversed the newest
    // comes first; <stamp>-2 stands before <stamp>.
    for (const QString &d :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::Reversed)) {
        const QFileInfo fi(dir.filePath(d + QLatin1Char('/') + file));
        if (stamp.match(d).hasMatch() && fi.isFile() && !fi.isSymLink())
            out << d + QLatin1Char('/') + file;
    }
    return out;
}

bool schedule(Session &s, int what, const QString &dbFile, const QString &bakFile)
{
    ServerContext &ctx = s.context();
    // claim() stands last because it changes state: a request refused by the earlier tests must
    // not keep a slot. From here on, each path has to end in finish(), here or in the job.
    if (what < 0 || what > 3 || !isLibraryFile(ctx, dbFile) || !claim(dbFile))
        return false;
    const QString dataDir = ctx.dataDir();
    const QString host = ctx.config().firebirdHost;
    const QString libDir = filestore::libraryDir(dataDir, dbFile);
    if (what == 0 || what == 3) {
        // The log shows the new job before the call returns, never the last one's result.
        JobLog log(libDir + QStringLiteral("/last_backup.log"),
                   (what == 0 ? QStringLiteral("Backup of library database ")
                              : QStringLiteral("Backup of the data folder of ")) +
                       dbFile);
        log.releaseOnFinish(dbFile);
        log.running();
        const QString dbPath = ctx.dbPath(dbFile);
        // Captured by value, as the thread outlives this call; the session itself is not handed
        // over.
        startJob([=] { backupJob(dataDir, host, dbFile, dbPath, what == 0, log); });
        return true;
    }

    JobLog log(libDir + QStringLiteral("/last_restore.log"),
               (what == 1 ? QStringLiteral("Restore of library database ")
                          : QStringLiteral("Restore of the data folder of ")) +
                   dbFile);
    log.add(QStringLiteral("From: ") + bakFile);
    log.releaseOnFinish(dbFile);
    // Ends a restore before any thread starts. The reason lands in last_restore.log, and false
    // goes back to the caller.
    auto refuse = [&](const QString &why) {
        log.finish(QStringLiteral("REFUSED"), why); // frees the library
        return false;
    };
    // Only a name that the listing gives back is a backup file.
    if (!listBackups(dataDir, dbFile, what == 2).contains(bakFile))
        return refuse(QStringLiteral("\"%1\" is not a backup file of this library").arg(bakFile));
    const QString path = filestore::backupsDir(dataDir) + QLatin1Char('/') + bakFile;
    if (what == 2) {
        log.running();
        startJob([=] { restoreDataJob(dataDir, dbFile, path, log); });
        return true;
    }
    if (!host.isEmpty())
        return refuse(
            QStringLiteral("a database on a Firebird server is restored with that server's own tools"));
    const bool own = s.libraryFile().compare(dbFile, Qt::CaseInsensitive) == 0;
    // A first check that answers at once: three sessions with the caller's among them make two
    // others. swapIn() counts again under the lock, as sessions may come while gbak runs.
    const int others = ctx.sessionsOnLibrary(dbFile) - (own ? 1 : 0);
    if (others > 0)
        return refuse(QStringLiteral("%1 other session(s) have the library open; they must close it first")
                          .arg(others));
    log.running();
    // The job uses the context by pointer, so the context must live until waitForJobs() has
    // returned.
    ServerContext *context = &ctx;
    // The token and not the session, which may end before the job does; swapIn() looks it up
    // again.
    const QString token = s.token;
    startJob([=] { restoreDbJob(context, token, dbFile, path, log); });
    return true;
}

} // namespace backup
