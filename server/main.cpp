// quenserver: reads the command line, opens the libraries and serves until stopped.
#include "Backup.h"
#include "FbEmbed.h"
#include "FbRead.h"
#include "HttpServer.h"
#include "Logins.h"
#include "ServerContext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Process exit codes. ExitUsage also answers a certificate or key that does not load, and
// ExitPortInUse answers a failed bind whatever its cause.
enum Exit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitPortInUse = 3, ExitDataDir = 4 };

// Prints the message and hands the code back without ending the process, so callers write "return
// failWith(...)". In the functions that return std::optional<int> the code becomes a set value,
// which main() takes as the order to stop.
int failWith(int code, const QString &msg)
{
    std::fprintf(stderr, "quenserver: %s\n", qPrintable(msg));
    return code;
}

// Compares text and resolves no names, so another host name that maps to this machine still counts
// as a network address. The comparison is case-sensitive.
bool isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
           host == QLatin1String("::1");
}

// What parseOptions() found. With a tool named, just cfg.dataDir, tool and toolArgs are filled in
// and the rest keeps its defaults, so serve() must not be called with such a set.
struct Options {
    ServerConfig cfg;
    QString host;
    int port = 0;
    QString listen;
    QString certFile, keyFile;
    bool allowPlain = false;
    bool resetLogins = false;
    QString tool;           // a Firebird tool to run instead of serving
    qsizetype toolArgs = 0; // arguments for it, as the parser found them
    // Looking at the certificate alone is enough because parseOptions() refuses one of the two
    // options given without the other.
    bool tls() const { return !certFile.isEmpty(); }
};

// Parses the command line into opts; returns an exit code when the program
// is to end at once (help, version, usage errors).
std::optional<int> parseOptions(Options &opts)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Application server of the lending system, in front of Firebird."));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Data folder (required)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption listenOpt(
        QStringLiteral("listen"),
        QStringLiteral("Address and port (default 127.0.0.1:1230; port 0 picks a free one)."),
        QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:1230"));
    const QCommandLineOption certOpt(QStringLiteral("tls-cert"), QStringLiteral("TLS certificate (PEM)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption keyOpt(QStringLiteral("tls-key"), QStringLiteral("TLS private key (PEM)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption fbOpt(
        QStringLiteral("firebird"),
        QStringLiteral(
            "Use the Firebird server on HOST instead of the embedded engine (password in ISC_PASSWORD)."),
        QStringLiteral("HOST"));
    const QCommandLineOption demoOpt(
        QStringLiteral("demo"), QStringLiteral("Load the demo library when the main library is created."));
    const QCommandLineOption plainOpt(QStringLiteral("allow-plain-network"),
                                      QStringLiteral("Allow serving a non-loopback address without TLS."));
    const QCommandLineOption idleOpt(
        QStringLiteral("idle-minutes"),
        QStringLiteral("Minutes after which an idle session expires (default 60; fractions allowed)."),
        QStringLiteral("N"), QStringLiteral("60"));
    // This limit and the next take their defaults from a fresh ServerConfig, so the help text and
    // the value used cannot drift apart.
    const QCommandLineOption maxOpt(
        QStringLiteral("max-sessions"),
        QStringLiteral("Sessions open at once (default %1).").arg(ServerConfig().maxSessions),
        QStringLiteral("N"), QString::number(ServerConfig().maxSessions));
    const QCommandLineOption maxAddrOpt(QStringLiteral("max-sessions-per-address"),
                                        QStringLiteral("Sessions open at once from one client address "
                                                       "(default %1).")
                                            .arg(ServerConfig().maxSessionsPerAddress),
                                        QStringLiteral("N"),
                                        QString::number(ServerConfig().maxSessionsPerAddress));
    const QCommandLineOption resetOpt(
        QStringLiteral("reset-logins"),
        QStringLiteral("Clear every client login of the main library and exit."));
    const QCommandLineOption toolOpt(
        QStringLiteral("tool"),
        QStringLiteral("Run the Firebird tool NAME (isql-fb, gbak, gfix or gstat) on the data folder's "
                       "engine, also while the server runs; the tool's arguments follow --."),
        QStringLiteral("NAME"));
    p.addOptions({dataOpt, listenOpt, certOpt, keyOpt, fbOpt, demoOpt, plainOpt, idleOpt, maxOpt, maxAddrOpt,
                  resetOpt, toolOpt});
    // parse() and not process(): process() would end the program by itself on an error, --help or
    // --version, while here each outcome must become an exit code of this program.
    if (!p.parse(QCoreApplication::arguments()))
        return failWith(ExitUsage, p.errorText() + QStringLiteral(" (see --help)"));
    // Help and version are answered before --data is demanded, so both work on a bare command
    // line.
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText()), stdout);
        return ExitOk;
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::printf("quenserver %s\n", QUEN_VERSION);
        return ExitOk;
    }
    if (!p.isSet(dataOpt))
        return failWith(ExitUsage, QStringLiteral("--data DIR is required (see --help)"));
    // Tool mode returns before the serving options are read. The loop below refuses them, so that
    // a --listen or --firebird that would have no effect is reported and not silently dropped.
    if (p.isSet(toolOpt)) {
        opts.tool = p.value(toolOpt);
        if (fb::toolPath(opts.tool).isEmpty())
            return failWith(
                ExitUsage,
                QStringLiteral("unknown tool \"%1\" (isql-fb, gbak, gfix or gstat)").arg(opts.tool));
        for (const QString &name : p.optionNames())
            if (name != toolOpt.names().first() && name != dataOpt.names().first())
                return failWith(ExitUsage,
                                QStringLiteral("--tool goes with --data alone, not --%1").arg(name));
        opts.cfg.dataDir = QDir(p.value(dataOpt)).absolutePath();
        // The parser counts the words after "--" together with stray words before it; runTool()
        // compares this number with its own count to tell the two apart.
        opts.toolArgs = p.positionalArguments().size();
        return std::nullopt;
    }
    if (!p.positionalArguments().isEmpty())
        return failWith(ExitUsage,
                        QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first()));

    ServerConfig &cfg = opts.cfg;
    cfg.dataDir = QDir(p.value(dataOpt)).absolutePath();
    cfg.firebirdHost = p.value(fbOpt);
    cfg.demo = p.isSet(demoOpt);
    bool ok = false;
    cfg.idleMinutes = p.value(idleOpt).toDouble(&ok);
    if (!ok || cfg.idleMinutes <= 0)
        return failWith(ExitUsage, QStringLiteral("--idle-minutes needs a positive number of minutes"));
    cfg.maxSessions = p.value(maxOpt).toInt(&ok);
    if (!ok || cfg.maxSessions <= 0)
        return failWith(ExitUsage, QStringLiteral("--max-sessions needs a positive number"));
    cfg.maxSessionsPerAddress = p.value(maxAddrOpt).toInt(&ok);
    if (!ok || cfg.maxSessionsPerAddress <= 0)
        return failWith(ExitUsage, QStringLiteral("--max-sessions-per-address needs a positive number"));

    // Splits at the last colon, so an IPv6 host keeps its own: "::1:1230" gives host "::1" and
    // port 1230. ":1230" has its colon at 0 and is refused for want of a host, and "localhost:"
    // fails because an empty port is no number. When there is no usable colon, ok still holds the
    // result of an earlier option, which is why the colon is tested before it.
    opts.listen = p.value(listenOpt);
    const int colon = opts.listen.lastIndexOf(QLatin1Char(':'));
    opts.host = colon > 0 ? opts.listen.left(colon) : QString();
    opts.port = colon > 0 ? opts.listen.mid(colon + 1).toInt(&ok) : -1;
    if (colon <= 0 || !ok || opts.port < 0 || opts.port > 65535)
        return failWith(ExitUsage, QStringLiteral("--listen needs HOST:PORT, got \"%1\"").arg(opts.listen));
    if (p.isSet(certOpt) != p.isSet(keyOpt))
        return failWith(ExitUsage, QStringLiteral("--tls-cert and --tls-key go together"));
    opts.certFile = p.value(certOpt);
    opts.keyFile = p.value(keyOpt);
    opts.allowPlain = p.isSet(plainOpt);
    opts.resetLogins = p.isSet(resetOpt);
    // Plain HTTP beyond the loopback address takes an explicit flag. With the flag given, serve()
    // still prints a warning.
    if (!opts.tls() && !isLoopback(opts.host) && !opts.allowPlain)
        return failWith(ExitUsage,
                        QStringLiteral("serving %1 without TLS needs --allow-plain-network").arg(opts.host));
    return std::nullopt;
}

// Runs a Firebird tool on the data folder's embedded engine, set up as the
// server sets it up, so that both share one lock table. The tool takes over
// this process: input, output, signals and exit code are its own. What
// follows the first "--" of argv goes to it byte for byte.
int runTool(const Options &opts, int argc, char **argv)
{
    char **const end = argv + argc;
    // The search starts after the program name. The words are taken from argv and not from the
    // parser because the parser's QStrings have been decoded, and encoding them again might change
    // bytes such as those of a file name.
    char **const dashes =
        std::find_if(argv + 1, end, [](const char *a) { return std::strcmp(a, "--") == 0; });
    // Both counts must agree. For "--tool gstat --data d x -- -h" the parser found two arguments,
    // x and -h, but one follows the dashes, so the stray x is reported as a usage error.
    if (opts.toolArgs != (dashes == end ? 0 : end - dashes - 1))
        return failWith(ExitUsage, QStringLiteral("the tool's arguments go after --"));
    const QString &dataDir = opts.cfg.dataDir;
    // The folder has to exist already: unlike prepareDataDir(), a tool run does not create it, so
    // a mistyped path leaves nothing behind.
    if (!QFileInfo(dataDir).isDir())
        return failWith(ExitDataDir, QStringLiteral("no data folder %1").arg(dataDir));
    const QString err = fb::prepareEmbeddedRoot(fb::embeddedRoot(dataDir));
    if (!err.isEmpty())
        return failWith(ExitFailure, err);
    // args holds a pointer into this byte array, so path has to stay alive and unchanged until
    // execv().
    const QByteArray path = QFile::encodeName(fb::toolPath(opts.tool));
    std::vector<char *> args{const_cast<char *>(path.constData())};
    if (dashes != end)
        args.insert(args.end(), dashes + 1, end);
    // execv() finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives execv(), and main() has blocked SIGINT and SIGTERM by now. Without
    // this line the tool would inherit the block.
    pthread_sigmask(SIG_SETMASK, &none, nullptr); // the tool stops on Ctrl-C as it would on its own
    // Returns only on failure; on success the tool's program replaces this one and nothing below
    // runs.
    execv(path.constData(), args.data());
    return failWith(ExitFailure,
                    QStringLiteral("cannot run %1: %2")
                        .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno))));
}

// The data folder exists and is writable; the embedded engine has its root.
std::optional<int> prepareDataDir(const ServerConfig &cfg)
{
    if (!QDir().mkpath(cfg.dataDir))
        return failWith(ExitDataDir, QStringLiteral("cannot create the data folder %1").arg(cfg.dataDir));
    {
        // Creates a real file, because permission bits alone do not show a read-only file system
        // or a full disk. The probe deletes its file at the end of this block.
        QTemporaryFile probe(cfg.dataDir + QStringLiteral("/.write-test-XXXXXX"));
        if (!probe.open())
            return failWith(ExitDataDir,
                            QStringLiteral("the data folder %1 is not writable").arg(cfg.dataDir));
    }
    // With a Firebird server on another host the embedded engine is not used, so its root is not
    // set up.
    if (cfg.firebirdHost.isEmpty()) {
        const QString err = fb::prepareEmbeddedRoot(fb::embeddedRoot(cfg.dataDir));
        if (!err.isEmpty())
            return failWith(ExitFailure, err);
    }
    return std::nullopt;
}

// An exception from the database passes through to main(), which prints it and exits with
// ExitFailure; the success line at the end is then not reached.
void resetLogins(ServerContext &ctx)
{
    ctx.withOwnerMain([](QSqlDatabase &db) {
        logins::resetAll(db);
        QSqlQuery q(db);
        q.exec(QStringLiteral("INSERT INTO LOG (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
                              "VALUES ('%1', '', '', 'Reset Logins', 'OPTIONS', 'quenserver --reset-logins')")
                   .arg(QTime::currentTime().toString(QStringLiteral("HH:mm"))));
        return 0;
    });
    std::printf("quenserver: every client login of %s was cleared\n", qPrintable(ctx.mainPath()));
}

// Ends idle sessions now and then, so that their attachments and worker
// threads go even when their clients never come back, and every second the
// read transactions nothing used for a while.
class Reaper {
public:
    explicit Reaper(ServerContext &ctx) : FCtx(ctx), FThread([this] { loop(); }) {}
    ~Reaper()
    {
        {
            // FStop changes under the mutex so that the thread cannot test it, miss the
            // notification and then sleep through a whole tick.
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FCond.notify_all();
        FThread.join();
    }

private:
    void loop()
    {
        // Half the idle limit, held between 100 ms and 30 s: a limit of 60 minutes gives 30 s, one
        // of 600 ms gives 300 ms. The tick is the same but at most 1 s, here 1 s and 300 ms, since
        // idle read transactions are looked at more often than sessions.
        const auto interval = std::clamp<std::chrono::milliseconds>(
            FCtx.idleLimit() / 2, std::chrono::milliseconds(100), std::chrono::seconds(30));
        const auto tick = std::min<std::chrono::milliseconds>(interval, std::chrono::seconds(1));
        auto nextExpiry = std::chrono::steady_clock::now() + interval;
        std::unique_lock lock(FMutex);
        // wait_for() gives the predicate's value: false after a quiet tick, which runs the body,
        // and true once FStop is set, which ends the loop.
        while (!FCond.wait_for(lock, tick, [this] { return FStop; })) {
            // The work runs unlocked so that the destructor can set FStop meanwhile. A stop set
            // during the work is seen at the next wait, which tests the predicate before it
            // sleeps.
            lock.unlock();
            fb::endIdleReads();
            if (std::chrono::steady_clock::now() >= nextExpiry) {
                FCtx.expireIdle();
                nextExpiry = std::chrono::steady_clock::now() + interval;
            }
            lock.lock();
        }
    }

    ServerContext &FCtx;
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FStop = false;
    std::thread FThread; // last: starts after the other members exist
};

// Serves until SIGINT or SIGTERM (blocked in every thread, taken here by
// sigwait), then lets running backups finish.
int serve(ServerContext &ctx, const Options &opts, const sigset_t &sigs)
{
    HttpServer server(ctx, opts.certFile, opts.keyFile);
    if (!server.valid())
        return failWith(ExitUsage, QStringLiteral("cannot load the TLS certificate or key"));
    // The port really bound, which differs from opts.port when that is 0; the line printed below
    // reports this one.
    const int bound = server.bind(opts.host, opts.port);
    if (bound < 0)
        return failWith(ExitPortInUse, QStringLiteral("cannot listen on %1 (port in use?)").arg(opts.listen));
    if (!opts.tls() && !isLoopback(opts.host))
        std::fprintf(stderr, "quenserver: WARNING: serving %s without TLS\n", qPrintable(opts.host));

    // Started after the last early return: destroying a std::thread that was not joined would
    // terminate the program.
    std::thread sigThread([&] {
        int sig = 0;
        sigwait(&sigs, &sig);
        server.stop();
    });
    Reaper reaper(ctx);

    std::printf("quenserver listening on %s:%d (%s)\n", qPrintable(opts.host), bound,
                opts.tls() ? "TLS" : "plain");
    // Standard output is buffered in blocks when it goes to a pipe or file, so without the flush a
    // program waiting for this line would not see it while the server runs.
    std::fflush(stdout);
    server.listen();
    backup::waitForJobs(); // a restore half done must finish before the server's state goes
    // Should listen() have returned without a signal, sigThread still sits in sigwait() and join()
    // would hang; this SIGTERM wakes it. After a real signal the thread may be past sigwait(), but
    // SIGTERM is blocked there and does not end the process.
    pthread_kill(sigThread.native_handle(), SIGTERM);
    sigThread.join();
    return ExitOk;
}

} // namespace

int main(int argc, char *argv[])
{
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // New threads inherit the mask of their creator, so blocking here covers them and leaves the
    // signals to the sigwait() in serve().
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr); // before any thread starts

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUEN_VERSION));

    Options opts;
    if (const auto rc = parseOptions(opts))
        return *rc;
    // Comes before prepareDataDir() and ServerContext, so a tool run neither creates the folder
    // nor opens the libraries.
    if (!opts.tool.isEmpty())
        return runTool(opts, argc, argv);
    if (const auto rc = prepareDataDir(opts.cfg))
        return *rc;
    // Declared here so that it outlives the HTTP server and the Reaper, which both live inside
    // serve() and refer to it.
    ServerContext ctx(opts.cfg);
    try {
        ctx.initialize();
        if (opts.resetLogins) {
            resetLogins(ctx);
            return ExitOk;
        }
    } catch (const std::exception &e) {
        return failWith(ExitFailure, QString::fromUtf8(e.what()));
    }
    return serve(ctx, opts, sigs);
}
