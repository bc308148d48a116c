// What the benchmarks share: a quenserver over a fresh library and a TDM
// logged in to it as the administrator.
#pragma once

#include "DataModule.h"
#include "Dialogs.h"
#include "TestServer.h"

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
