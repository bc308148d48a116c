#include "Backup.h"
#include "FbEmbed.h"
#include "HttpServer.h"
#include "Logins.h"
#include "ServerContext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTime>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

namespace {

enum Exit { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitPortInUse = 3, ExitDataDir = 4 };

int failWith(int code, const QString &msg)
{
    std::fprintf(stderr, "quenserver: %s\n", qPrintable(msg));
    return code;
}

bool isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
           host == QLatin1String("::1");
}

} // namespace

int main(int argc, char *argv[])
{
    // Signals are taken by one thread with sigwait, so block them everywhere first.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenserver"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUEN_VERSION));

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
    const QCommandLineOption resetOpt(
        QStringLiteral("reset-logins"),
        QStringLiteral("Clear every client login of the main library and exit."));
    p.addOptions({dataOpt, listenOpt, certOpt, keyOpt, fbOpt, demoOpt, plainOpt, idleOpt, resetOpt});
    if (!p.parse(QCoreApplication::arguments()))
        return failWith(ExitUsage, p.errorText() + QStringLiteral(" (see --help)"));
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText()), stdout);
        return ExitOk;
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::printf("quenserver %s\n", QUEN_VERSION);
        return ExitOk;
    }
    if (!p.positionalArguments().isEmpty())
        return failWith(ExitUsage,
                        QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first()));
    if (!p.isSet(dataOpt))
        return failWith(ExitUsage, QStringLiteral("--data DIR is required (see --help)"));

    ServerConfig cfg;
    cfg.dataDir = QDir(p.value(dataOpt)).absolutePath();
    cfg.firebirdHost = p.value(fbOpt);
    cfg.demo = p.isSet(demoOpt);
    bool ok = false;
    cfg.idleMinutes = p.value(idleOpt).toDouble(&ok);
    if (!ok || cfg.idleMinutes <= 0)
        return failWith(ExitUsage, QStringLiteral("--idle-minutes needs a positive number of minutes"));

    const QString listen = p.value(listenOpt);
    const int colon = listen.lastIndexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? listen.left(colon) : QString();
    const int port = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : -1;
    if (colon <= 0 || !ok || port < 0 || port > 65535)
        return failWith(ExitUsage, QStringLiteral("--listen needs HOST:PORT, got \"%1\"").arg(listen));
    if (p.isSet(certOpt) != p.isSet(keyOpt))
        return failWith(ExitUsage, QStringLiteral("--tls-cert and --tls-key go together"));
    const bool tls = p.isSet(certOpt);
    if (!tls && !isLoopback(host) && !p.isSet(plainOpt))
        return failWith(ExitUsage,
                        QStringLiteral("serving %1 without TLS needs --allow-plain-network").arg(host));

    if (!QDir().mkpath(cfg.dataDir))
        return failWith(ExitDataDir, QStringLiteral("cannot create the data folder %1").arg(cfg.dataDir));
    {
        QTemporaryFile probe(cfg.dataDir + QStringLiteral("/.write-test-XXXXXX"));
        if (!probe.open())
            return failWith(ExitDataDir,
                            QStringLiteral("the data folder %1 is not writable").arg(cfg.dataDir));
    }

    if (cfg.firebirdHost.isEmpty()) {
        const QString err = fb::prepareEmbeddedRoot(cfg.dataDir + QStringLiteral("/.firebird"));
        if (!err.isEmpty())
            return failWith(ExitFailure, err);
    }

    ServerContext ctx(cfg);
    try {
        ctx.initialize();
        if (p.isSet(resetOpt)) {
            ctx.withOwnerMain([](QSqlDatabase &db) {
                logins::resetAll(db);
                QSqlQuery q(db);
                q.exec(QStringLiteral(
                           "INSERT INTO LOG (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
                           "VALUES ('%1', '', '', 'Reset Logins', 'OPTIONS', 'quenserver --reset-logins')")
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm"))));
                return 0;
            });
            std::printf("quenserver: every client login of %s was cleared\n", qPrintable(ctx.mainPath()));
            return ExitOk;
        }
    } catch (const std::exception &e) {
        return failWith(ExitFailure, QString::fromUtf8(e.what()));
    }

    HttpServer server(ctx, p.value(certOpt), p.value(keyOpt));
    if (!server.valid())
        return failWith(ExitUsage, QStringLiteral("cannot load the TLS certificate or key"));
    const int bound = server.bind(host, port);
    if (bound < 0)
        return failWith(ExitPortInUse, QStringLiteral("cannot listen on %1 (port in use?)").arg(listen));
    if (!tls && !isLoopback(host))
        std::fprintf(stderr, "quenserver: WARNING: serving %s without TLS\n", qPrintable(host));

    std::thread sigThread([&] {
        int sig = 0;
        sigwait(&sigs, &sig);
        server.stop();
    });
    std::thread reaper([&] {
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            ctx.expireIdle();
        }
    });
    reaper.detach();

    std::printf("quenserver listening on %s:%d (%s)\n", qPrintable(host), bound, tls ? "TLS" : "plain");
    std::fflush(stdout);
    server.listen();
    backup::waitForJobs(); // a restore half done must finish before the server's state goes
    pthread_kill(sigThread.native_handle(), SIGTERM);
    sigThread.join();
    return ExitOk;
}
