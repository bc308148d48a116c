// What the benchmarks share: a quenserver over a fresh library and a TDM
// logged in to it as the administrator.
#pragma once

#include "DataModule.h"
#include "Dialogs.h"
#include "TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

// The TDM, or nullptr (with the reason on stderr) when the link failed.
inline std::unique_ptr<TDM> ConnectBenchTdm(const TestServer &server, const QTemporaryDir &appDir)
{
    if (!server.started()) {
        std::fprintf(stderr, "quenserver did not start:\n%s\n", qPrintable(server.output()));
        return nullptr;
    }
    AppFolder = appDir.path() + QLatin1Char('/');
    QFile ini(AppFolder + QStringLiteral("quenlink.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("Host=127.0.0.1\r\nPort=%1\r\nUserid=\r\n").arg(server.port()).toLatin1());
    ini.close();
    ClientKind = QLatin1Char('L');
    DialogScript script;
    script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TLoginForm1"));
    auto dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    if (ServerLinkFailed)
        return nullptr;
    return dm;
}

// A bench's offscreen application, its quenserver and the TDM linked to it
// (dm is nullptr when the link failed), and how many runs each measure takes
// (QUEN_BENCH_RUNS, else 9).
struct TBenchSession {
    TBenchSession(int &argc, char **argv)
        : offscreen(
              (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qputenv("QT_QPA_PLATFORM", "offscreen"))),
          app(argc, argv), dm(ConnectBenchTdm(server, appDir))
    {
    }
    bool offscreen;
    QApplication app;
    TestServer server;
    QTemporaryDir appDir;
    std::unique_ptr<TDM> dm;
    // A new session after the library is made: the one that wrote it holds
    // locks on the pages it wrote, which the other attachments then wait for
    // page by page. False, with the reason on stderr, when the link failed.
    bool Reconnect()
    {
        dm.reset();
        dm = ConnectBenchTdm(server, appDir);
        return dm != nullptr;
    }
    int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                   ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                   : 9;
};

// Fills the bench's library with generate and prints how long it took;
// false, with the reason, when it failed.
template <typename Fn> bool GenerateLibrary(const char *what, Fn generate)
{
    QElapsedTimer gen;
    gen.start();
    try {
        generate();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return false;
    }
    std::printf("library generated: %8.0f ms (%s)\n", double(gen.nsecsElapsed()) / 1e6, what);
    return true;
}
