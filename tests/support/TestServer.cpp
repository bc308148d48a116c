/*
 * Drives quenserver as a child process and learns its port by scanning the merged output for the
 * listening line. That port doubles as the started flag: FPort is -1 until the line is seen and
 * again after stop(). FArgs keeps the command line so that restart() can repeat it over the same
 * folder. FDir owns the data folder, which reopen() moves into a new TestServer.
 */
#include "TestServer.h"

#include <csignal>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#ifndef QUENSERVER_PATH
#error QUENSERVER_PATH must name the quenserver binary
#endif
#ifndef QUEN_TEST_TEMPLATE_DIR
#error QUEN_TEST_TEMPLATE_DIR must name a folder in the build tree
#endif

namespace {

// QFile::copy() never overwrites, so a database already in the target folder stays as it is.
void copyDatabases(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList({QStringLiteral("*.fdb")}, QDir::Files | QDir::Hidden))
        QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
}

} // namespace

QString TestServer::serverPath()
{
    return QStringLiteral(QUENSERVER_PATH);
}

int TestServer::runOnce(const QStringList &args, QString *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(serverPath(), args);
    p.waitForFinished(timeoutMs);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A crashed process has no meaningful exit code, so it is reported as -1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Test programs running in parallel share the template folder, so the check and the build both
// happen under one exclusive file lock; a program that waited for it then finds the stamp
// matching.
void TestServer::prepareTemplate()
{
    const QString tpl = QStringLiteral(QUEN_TEST_TEMPLATE_DIR);
    QDir().mkpath(tpl);
    const QByteArray lockPath = QFile::encodeName(tpl + QStringLiteral("/.lock"));
    const int fd = ::open(lockPath.constData(), O_CREAT | O_RDWR, 0644);
    ::flock(fd, LOCK_EX);
    const QString ready = tpl + QStringLiteral("/ready");
    // The stamp is the server binary's modification time, so a rebuilt server gets new templates.
    const QString stamp = QString::number(QFileInfo(serverPath()).lastModified().toMSecsSinceEpoch());
    QFile rf(ready);
    bool fresh = rf.open(QIODevice::ReadOnly) && QString::fromLatin1(rf.readAll()) == stamp;
    rf.close();
    if (!fresh) {
        const QString work = tpl + QStringLiteral("/data");
        QDir(work).removeRecursively();
        runOnce({QStringLiteral("--data"), work, QStringLiteral("--reset-logins")});
        // Written after the build: a program killed halfway leaves no matching stamp, and the next
        // one builds again.
        QFile w(ready);
        if (w.open(QIODevice::WriteOnly))
            w.write(stamp.toLatin1());
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

TestServer::TestServer(const QStringList &extraArgs, bool demo)
{
    FDir = std::make_unique<QTemporaryDir>();
    if (!demo) {
        prepareTemplate();
        copyDatabases(QStringLiteral(QUEN_TEST_TEMPLATE_DIR) + QStringLiteral("/data"), FDir->path());
    }
    // Port 0 lets the system pick a free port, which launch() then reads from the output.
    FArgs = QStringList{QStringLiteral("--data"), FDir->path(), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:0")};
    if (demo)
        FArgs << QStringLiteral("--demo");
    FArgs << extraArgs;
    launch();
}

bool TestServer::restart()
{
    stop();
    // Without this, launch() would match the listening line of the previous run and take its old
    // port.
    FOutput.clear();
    launch();
    return started();
}

TestServer::TestServer(std::unique_ptr<QTemporaryDir> dir) : FDir(std::move(dir))
{
    start(
        {QStringLiteral("--data"), FDir->path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
}

// The new server gets only the data folder and a loopback address, not the demo flag or extraArgs
// of the old one. The old object owns no folder afterwards, so its dataDir() must not be called.
std::unique_ptr<TestServer> TestServer::reopen(TestServer &stopped)
{
    stopped.stop();
    return std::unique_ptr<TestServer>(new TestServer(std::move(stopped.FDir)));
}

void TestServer::start(const QStringList &args)
{
    FArgs = args;
    launch();
}

void TestServer::launch()
{
    FProc = std::make_unique<QProcess>();
    FProc->setProcessChannelMode(QProcess::MergedChannels);
    // A test program that crashes must not leave its server running.
    FProc->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FProc->start(serverPath(), FArgs);
    static const QRegularExpression re(QStringLiteral("listening on [^:]+:(\\d+)"));
    QElapsedTimer t;
    t.start();
    // A demo library takes over a minute to make on a busy machine.
    while (t.elapsed() < 240000) {
        // A quiet 200 ms alone only goes round again; the wait is given up early when the process
        // has also ended.
        if (!FProc->waitForReadyRead(200) && FProc->state() != QProcess::Running)
            break;
        FOutput += QString::fromLocal8Bit(FProc->readAll());
        const auto m = re.match(FOutput);
        if (m.hasMatch()) {
            FPort = m.captured(1).toInt();
            return;
        }
    }
    // No port was found: FPort keeps -1, and the output is there to tell why.
    FOutput += QString::fromLocal8Bit(FProc->readAll());
}

void TestServer::stop()
{
    if (FProc && FProc->state() == QProcess::Running) {
        FProc->terminate();
        if (!FProc->waitForFinished(10000)) {
            FProc->kill();
            FProc->waitForFinished(3000);
        }
    }
    FPort = -1;
}

qint64 TestServer::pid() const
{
    return FProc && FProc->state() == QProcess::Running ? FProc->processId() : 0;
}

bool TestServer::terminate(int timeoutMs)
{
    if (!FProc || FProc->state() != QProcess::Running)
        return true;
    FProc->terminate();
    const bool ended = FProc->waitForFinished(timeoutMs);
    // Collects what the server printed while shutting down, so that output() includes it.
    FOutput += QString::fromLocal8Bit(FProc->readAll());
    if (!ended)
        stop();
    FPort = -1;
    return ended;
}

int TestServer::exitCode() const
{
    // On Unix a process ended by a signal it does not handle counts as crashed, and so gives -1
    // here.
    return FProc && FProc->exitStatus() == QProcess::NormalExit ? FProc->exitCode() : -1;
}

TestServer::~TestServer()
{
    stop();
}

QString TestServer::ownerSql(const QString &dbFile, const QString &sql) const
{
    // Through the server's own tool command: the engine set-up it runs with.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(serverPath(), {QStringLiteral("--tool"), QStringLiteral("isql-fb"), QStringLiteral("--data"),
                           dataDir(), QStringLiteral("--"), QStringLiteral("-q"), QStringLiteral("-user"),
                           QStringLiteral("SYSDBA"), dataDir() + QLatin1Char('/') + dbFile});
    // The semicolon ends the caller's statement, so sql is passed without one; quit then ends
    // isql.
    p.write((sql + QStringLiteral(";\nquit;\n")).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAll());
}
