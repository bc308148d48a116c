// Firebird's tools through quenserver --tool, beside a running server.
#include "TestServer.h"
#include "WireClient.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using wire::Param;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// quenserver --tool NAME --data DIR -- args, with input on its stdin.
ToolRun runTool(const QString &dataDir, const QString &tool, const QStringList &args,
                const QByteArray &input = {})
{
    QProcess p;
    p.start(TestServer::serverPath(), QStringList{QStringLiteral("--tool"), tool, QStringLiteral("--data"),
                                                  dataDir, QStringLiteral("--")} +
                                          args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QStringList kitNames(WireClient &c)
{
    const WireReply r = c.select(QStringLiteral("SELECT KIT_NAME FROM KITS"));
    QStringList names;
    for (const QCborValue &row : resultPacket(r).value(QStringLiteral("rows")).toArray())
        names << row.toArray().at(0).toString();
    return names;
}

} // namespace

TEST(ServerTools, ToolsAndServerShareOneEngine)
{
    TestServer server; // its own: it is stopped for the validation
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QString dir = server.dataDir();
    const QString db = dir + QStringLiteral("/db.fdb");
    WireClient c(server.port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    EXPECT_FALSE(kitNames(c).contains(QStringLiteral("from the tool")));

    // A row isql commits from a script on its input is read by the server's next query.
    ToolRun r = runTool(dir, QStringLiteral("isql-fb"), {QStringLiteral("-q"), db},
                        "INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'from the tool');\nCOMMIT;\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(kitNames(c).contains(QStringLiteral("from the tool")));

    // A row the server commits is seen by the tool, here reading a script
    // whose name a shell would split and expand.
    ASSERT_EQ(c.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                     {Param::str(QStringLiteral(
                         "INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'from the server')"))})
                  .status,
              200);
    const QString script = dir + QStringLiteral("/it's a $(script); *.sql");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SELECT COUNT(*) AS SEEN FROM KITS WHERE KIT_NAME = 'from the server';\n");
    f.close();
    r = runTool(dir, QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script, db});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.simplified(), QStringLiteral("SEEN ===================== 1")) << r.out.toStdString();

    // The tool's failures are its own: exit code and error output.
    r = runTool(dir, QStringLiteral("gfix"), {QStringLiteral("-v"), dir + QStringLiteral("/none.fdb")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("none.fdb"))) << r.err.toStdString();

    // Both writers left a sound file (a full validation wants it to itself).
    server.stop();
    r = runTool(dir, QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), db});
    const QString said = r.out + r.err;
    EXPECT_EQ(r.exitCode, 0) << said.toStdString();
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
}

TEST(ServerTools, OnlyKnownToolsOnAnExistingDataFolder)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const struct {
        QStringList args;
        int exitCode;
        const char *says;
    } cases[] = {
        {{QStringLiteral("--tool"), QStringLiteral("sh"), QStringLiteral("--data"), d}, 2, "unknown tool"},
        {{QStringLiteral("--tool"), QStringLiteral("gbak"), QStringLiteral("--data"), d, QStringLiteral("x")},
         2,
         "after --"},
        {{QStringLiteral("--tool"), QStringLiteral("gbak"), QStringLiteral("--data"), d,
          QStringLiteral("--demo"), QStringLiteral("--")},
         2,
         "--demo"},
        {{QStringLiteral("--tool"), QStringLiteral("gbak"), QStringLiteral("--data"),
          d + QStringLiteral("/none")},
         4,
         "no data folder"},
    };
    for (const auto &t : cases) {
        QString out;
        EXPECT_EQ(TestServer::runOnce(t.args, &out), t.exitCode) << t.args.join(' ').toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(t.says))) << out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/.firebird")));
}
