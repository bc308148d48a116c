// Mail through the server to a real local SMTP peer (STARTTLS, AUTH, a
// certificate of its own that the server is told to trust).
#include "Mail.h"
#include "SmtpPeer.h"

// Stores the login, reads the password option back as a client would, then sends one mail and
// compares what the peer recorded with what was asked for.
TEST_F(MailTest, SendsOverStartTlsWithLoginAndKeepsThePasswordOnTheServer)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    // Stops here when the peer has no port to listen on; going on would only produce misleading
    // send errors.
    ASSERT_GT(peer.port, 0);
    useServer(peer.port);
    // The option row is read after useServer has run. Any value other than the clear password
    // passes, so an empty or masked one is fine too.
    dm->ExecQueryTmp(QStringLiteral("SELECT SMTPPASS FROM OPTIONS"));
    EXPECT_NE(dm->TmpClientDataSet->Fields(0)->AsString(), QStringLiteral("s3cret"));

    // One string with a semicolon becomes two recipients. They share a single message, so the peer
    // records one entry with both on its TO line.
    const TMailResult r =
        SendMail(*dm, SplitMailAddresses(QStringLiteral("ann@home.test; bob@home.test")),
                 QStringLiteral("Overdue notice"), QStringLiteral("Dear Zoë,\nplease return:\n1) Drill"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // A recorded message begins with the envelope, FROM on the first line and TO on the second;
    // the login and the mail itself are searched for in the same text.
    const QStringList m = peer.messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("FROM desk@library.test\nTO ann@home.test bob@home.test\n")));
    EXPECT_TRUE(m[0].contains(QStringLiteral("LOGIN clerk"))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(QStringLiteral("Subject: Overdue notice\r\n")));
    EXPECT_TRUE(m[0].contains(QStringLiteral("Reply-To: help@library.test\r\n")));
    // The body went in with bare line feeds and comes out with CRLF, and the ë has to survive the
    // encoding on the way.
    EXPECT_EQ(decodedBody(m[0]), QStringLiteral("Dear Zoë,\r\nplease return:\r\n1) Drill"));
}

// Runs a table of sends that must each fail with a non-empty reason, and then checks that neither
// peer took a message.
TEST_F(MailTest, FailuresComeBackAsFailedWithTheReason)
{
    SmtpPeer peer(certDir->filePath(QStringLiteral("peer.pem")),
                  certDir->filePath(QStringLiteral("peer.key")));
    // This peer shows a different certificate, other.pem, and only the last case sends to its
    // port.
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
        // Set again for each case, so that the port or wrong password of one case cannot carry
        // over and make the next one fail for the wrong reason.
        useServer(c.port, c.password);
        const TMailResult r = SendMail(*dm, c.to, c.subject, QStringLiteral("body"));
        EXPECT_FALSE(r.Ok) << c.what;
        EXPECT_FALSE(r.Error.isEmpty()) << c.what;
    }
    // A failed result alone would not show that nothing went out; the empty records do.
    EXPECT_TRUE(peer.messages().isEmpty());
    EXPECT_TRUE(untrusted.messages().isEmpty());
}
