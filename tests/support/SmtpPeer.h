// A local SMTP peer (python3-aiosmtpd: STARTTLS, AUTH, a certificate of its
// own that the server is told to trust) and the fixture pointing the
// library's mail settings at it.
#pragma once

#include "ClientDataSet.h"
#include "SelfSigned.h"
#include "TdmFixture.h"

#include <QDir>
#include <QProcess>

// The SMTP peer: a python3-aiosmtpd server writing each message to a folder.
struct SmtpPeer {
    QProcess proc;
    QTemporaryDir dir;
    int port = 0;
    SmtpPeer(const QString &cert, const QString &key)
    {
        proc.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUEN_SMTP_PEER), cert, key, dir.path(),
                                                        QStringLiteral("clerk"), QStringLiteral("s3cret")});
        // The peer reports its port as a line on its output. A line that is not a number converts
        // to 0 and the loop reads on; port stays 0 if the process ends or is silent for 60
        // seconds, so 0 means there is no usable peer.
        if (proc.waitForStarted(60000))
            while (port == 0 && proc.state() == QProcess::Running && proc.waitForReadyRead(60000))
                port = proc.readLine().trimmed().toInt();
    }
    ~SmtpPeer()
    {
        // Closes the peer's input and gives it 30 seconds to end by itself before killing it. This
        // happens before the members are destroyed, so the message folder is still there while the
        // peer finishes.
        proc.closeWriteChannel();
        if (!proc.waitForFinished(30000))
            proc.kill();
    }
    // Reads the folder afresh at each call and returns the messages in file name order.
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

// Takes everything after the first blank line as one base64 body, so it suits single-part messages
// only. For example, "Subject: x", a blank line, then "SGVs" and "bG8=" on two lines joins to
// "SGVsbG8=" and gives "Hello". A message without a blank line gives an empty string.
inline QString decodedBody(const QString &message)
{
    const QString b64 =
        message.section(QStringLiteral("\r\n\r\n"), 1).remove(QStringLiteral("\r\n")).trimmed();
    return QString::fromUtf8(QByteArray::fromBase64(b64.toLatin1()));
}

class MailTest : public TdmTest {
protected:
    static void SetUpTestSuite()
    {
        certDir = new QTemporaryDir;
        trusted = new SelfSigned(certDir->filePath(QStringLiteral("peer.pem")),
                                 certDir->filePath(QStringLiteral("peer.key")));
        // The variable below names only peer.pem, so a peer using this second pair shows a
        // certificate the server was not told to trust.
        other = new SelfSigned(certDir->filePath(QStringLiteral("other.pem")),
                               certDir->filePath(QStringLiteral("other.key")));
        // Must be set before the base call, which starts the server, and is removed right after
        // it. A server that SetUp() has to start anew comes up without it.
        qputenv("QUEN_SMTP_CA_FILE", certDir->filePath(QStringLiteral("peer.pem")).toLocal8Bit());
        TdmTest::SetUpTestSuite();
        qunsetenv("QUEN_SMTP_CA_FILE");
    }
    static void TearDownTestSuite()
    {
        // The server ends first, while the certificate files still exist; deleting certDir removes
        // them.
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
    // Has no WHERE, so it changes every OPTIONS row. The default user and password match those
    // SmtpPeer is started with; passing another password makes the two differ.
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
