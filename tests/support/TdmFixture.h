// A TDM started against a real quenserver, with the Remote Login answered.
#pragma once

#include "AppEvents.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "RemoteLogin.h"
#include "ServerSuite.h"

#include "Clock.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline void writeLinkIni(const QString &folder, int port)
{
    QFile f(folder + QStringLiteral("quenlink.ini"));
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("Host=127.0.0.1\r\nPort=%1\r\nUserid=\r\n").arg(port).toLatin1());
}

// Answers the Remote Login with an id and password.
inline DialogScript &answerLogin(DialogScript &script, const QString &id = QString(),
                                 const QString &pass = QString())
{
    return script.form(
        [id, pass](QDialog *d) {
            auto *f = static_cast<TLoginForm1 *>(d);
            f->Edit1->setText(id);
            f->Edit2->setText(pass);
            return int(mrOk);
        },
        QStringLiteral("TLoginForm1"));
}

class TdmTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        FApp = std::make_unique<QTemporaryDir>();
        AppFolder = FApp->path() + QLatin1Char('/');
        writeLinkIni(AppFolder, server->port());
        ClientKind = QLatin1Char('L');
        ServerLinkFailed = false;
    }
    void TearDown() override
    {
        dm.reset();
        AppFolder.clear();
    }
    // Starts a TDM through its whole start-up.
    void start(QChar kind = QLatin1Char('L'), const QString &id = QString(), const QString &pass = QString())
    {
        ClientKind = kind;
        DialogScript script;
        answerLogin(script, id, pass);
        dm = std::make_unique<TDM>();
        dm->DataModuleCreate();
        ASSERT_FALSE(ServerLinkFailed) << MessageLog::texts().join(QStringLiteral(" | ")).toStdString();
    }
    std::unique_ptr<QTemporaryDir> FApp;
    std::unique_ptr<TDM> dm;
};

// A TDM started as the administrator against a real server with the demo
// library as it ships.
class DemoTdmTest : public TdmTest {
protected:
    static void SetUpTestSuite() { server = new TestServer({}, true); }
    void SetUp() override
    {
        TdmTest::SetUp();
        if (HasFatalFailure())
            return;
        start();
    }
    void TearDown() override
    {
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
    }
};

// A TDM that never connects: only its folders and switches are used.
class OfflineTdmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFolder = FApp.path() + QLatin1Char('/');
        dm = std::make_unique<TDM>();
        dm->SetLibraryDataFolder(FApp.path() + QStringLiteral("/cl_temp/db/"));
        QDir().mkpath(dm->LibraryDataFolder());
    }
    void TearDown() override
    {
        dm.reset();
        AppFolder.clear();
    }
    QTemporaryDir FApp;
    std::unique_ptr<TDM> dm;
};
