// A real quenserver on a free loopback port over a fresh data folder.
// The first fixture of a build makes the template databases once; later
// ones copy them, so a server starts in well under a second.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TestServer {
public:
    // extraArgs go to quenserver as they are (e.g. "--idle-minutes", "1").
    explicit TestServer(const QStringList &extraArgs = {}, bool demo = false);
    ~TestServer();

    bool started() const { return FPort > 0; }
    int port() const { return FPort; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString dataDir() const { return FDir->path(); }
    QString output() const { return FOutput; }
    qint64 pid() const;
    void stop();
    // Sends SIGTERM and waits up to timeoutMs for the exit; false when the
    // server was still running then (it is killed).
    bool terminate(int timeoutMs);
    int exitCode() const;
    // Stops the server and starts it again over the same data folder; true
    // when it listens again (on a new port).
    bool restart();

    // A new server over the data folder of a stopped one, which hands it over
    // (its start-up then brings the libraries up to the schema again).
    static std::unique_ptr<TestServer> reopen(TestServer &stopped);

    // Runs SQL on a library of the data folder as its owner through isql,
    // beside the server, and returns what isql printed.
    QString ownerSql(const QString &dbFile, const QString &sql) const;

    static QString serverPath();
    // Runs quenserver with the given arguments and waits; returns exit code.
    static int runOnce(const QStringList &args, QString *output = nullptr, int timeoutMs = 60000);

private:
    explicit TestServer(std::unique_ptr<QTemporaryDir> dir);
    void start(const QStringList &args);
    void prepareTemplate();
    void launch();
    QStringList FArgs;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FProc;
    int FPort = -1;
    QString FOutput;
};
