// Mail through the server to a real local SMTP peer (STARTTLS, AUTH, a
// certificate of its own that the server is told to trust).
#include "ClientDataSet.h"
#include "Mail.h"
#include "SelfSigned.h"
#include "TdmFixture.h"

#include <QDir>
#include <QProcess>

namespace {

// The SMTP peer: a python3-aiosmtpd server writing each message to a folder.
struct SmtpPeer {
    QProcess proc;
    QTemporaryDir dir;
    int port = 0;
    SmtpPeer(const QString &cert, const QString &key)
    {
        proc.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUEN_SMTP_PEER), cert, key, dir.path(),
                                                        QStringLiteral("clerk"), QStringLiteral("s3cret")});
        if (proc.waitForStarted(60000))
            while (port == 0 && proc.state() == QProcess::Running && proc.waitForReadyRead(60000))
                port = proc.readLine().trimmed().toInt();
    }
    ~SmtpPeer()
    {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(30000))
            proc.kill();
    }
    QStringList messages() const
    {
        QStringList out;
        for (const QString &f :
             QDir(dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(f));
            file.open(QIODevice::ReadOnly);
            out << QString::fromUtf8(file.readAll());
        }
        return out;
    }
};

QString decodedBody(const QString &message)
{
    const QString b64 =
        message.section(QStringLiteral("\r\n\r\n"), 1).remove(QStringLiteral("\r\n")).trimmed();
    return QString::fromUtf8(QByteArray::fromBase64(b64.toLatin1()));
}

} // namespace

class MailTest : public TdmTest {
protected:
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        trusted = new SelfSigned(certDir->filePath(QStringLiteral("peer.pem")),
                                 certDir->filePath(QStringLiteral("peer.key")));
        other = new SelfSigned(certDir->filePath(QStringLiteral("other.pem")),
                               certDir->filePath(QStringLiteral("other.key")));
        qputenv("QUEN_SMTP_CA_FILE", certDir->filePath(QStringLiteral("peer.pem")).toLocal8Bit());
        TdmTest::SetUpTestSuite();
        qunsetenv("QUEN_SMTP_CA_FILE");
    }
    static void TearDownTestSuite()
    {
        TdmTest::TearDownTestSuite();
        delete trusted;
        delete other;
        delete certDir;
    }
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
    }
    void useServer(int port, const QString &password = QStringLiteral("s3cret"))
    {
        dm->DeleteOrUpdateQuery(
            QStringLiteral("UPDATE OPTIONS SET SMTPSERVER='127.0.0.1', SMTPPORT=%1, "
                           "SMTPFROM='desk@library.test', SMTPREPLY='help@library.test', "
                           "SMTPSIGNON='desk.library.test', SMTPTYPE=1, SMTPUSERID='clerk', "
                           "SMTPPASS='%2', SMTPUSESSL='N'")
                .arg(port)
                .arg(password));
    }
    inline static QTemporaryDir *certDir = nullptr;
    inline static SelfSigned *trusted = nullptr, *other = nullptr;
};

TEST_F(MailTest, SendsOverStartTlsWithLoginAndKeepsThePasswordOnTheServer)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    ASSERT_GT(peer.port, 0);
    useServer(peer.port);
    dm->ExecQueryTmp(QStringLiteral("SELECT SMTPPASS FROM OPTIONS"));
    EXPECT_NE(dm->TmpClientDataSet->Fields(0)->AsString(), QStringLiteral("s3cret"));

    const TMailResult r =
        SendMail(*dm, SplitMailAddresses(QStringLiteral("ann@home.test; bob@home.test")),
                 QStringLiteral("Overdue notice"), QStringLiteral("Dear Zoë,\nplease return:\n1) Drill"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const QStringList m = peer.messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("FROM desk@library.test\nTO ann@home.test bob@home.test\n")));
    EXPECT_TRUE(m[0].contains(QStringLiteral("LOGIN clerk"))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QStringLiteral("Subject: Overdue notice\r\n")));
    EXPECT_TRUE(m[0].contains(QStringLiteral("Reply-To: help@library.test\r\n")));
    EXPECT_EQ(decodedBody(m[0]), QStringLiteral("Dear Zoë,\r\nplease return:\r\n1) Drill"));
}

TEST_F(MailTest, FailuresComeBackAsFailedWithTheReason)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    SmtpPeer untrusted(certDir->filePath(QStringLiteral("other.pem")),
                       certDir->filePath(QStringLiteral("other.key")));
    ASSERT_GT(peer.port, 0);
    ASSERT_GT(untrusted.port, 0);
    struct Case {
        const char *what;
        QStringList to;
        QString subject;
        int port;
        QString password;
    } cases[] = {
        {"refused recipient",
         {QStringLiteral("refused@home.test")},
         QStringLiteral("s"),
         peer.port,
         QStringLiteral("s3cret")},
        {"header injection in an address",
         {QStringLiteral("a@home.test\r\nBcc: x@evil.test")},
         QStringLiteral("s"),
         peer.port,
         QStringLiteral("s3cret")},
        {"empty address", {QString()}, QStringLiteral("s"), peer.port, QStringLiteral("s3cret")},
        {"line break in the subject",
         {QStringLiteral("a@home.test")},
         QStringLiteral("s\r\nBcc: x@evil.test"),
         peer.port,
         QStringLiteral("s3cret")},
        {"wrong password",
         {QStringLiteral("a@home.test")},
         QStringLiteral("s"),
         peer.port,
         QStringLiteral("wrong")},
        {"certificate not trusted",
         {QStringLiteral("a@home.test")},
         QStringLiteral("s"),
         untrusted.port,
         QStringLiteral("s3cret")},
    };
    for (const Case &c : cases) {
        useServer(c.port, c.password);
        const TMailResult r = SendMail(*dm, c.to, c.subject, QStringLiteral("body"));
        EXPECT_FALSE(r.Ok) << c.what;
        EXPECT_FALSE(r.Error.isEmpty()) << c.what;
    }
    EXPECT_TRUE(peer.messages().isEmpty());
    EXPECT_TRUE(untrusted.messages().isEmpty());
}
