// The server link against a small in-test HTTP peer that speaks wire.h.
#include "SelfSigned.h"
#include "ServerProxy.h"
#include "SqlConnection.h"
#include "wire.h"

#include <QBuffer>
#include <QCborArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <thread>

using wire::Param;

namespace {

// Decodes as UTF-8, so literals with accents or Japanese text reach the tests intact.
QString qs(const char *s)
{
    return QString::fromUtf8(s);
}

// What the peer sends back, filled by position: {200, body, true} is a gzipped answer and a fourth
// value delays it. On /login an empty body with status 200 has a special meaning: the peer then
// makes up a normal login answer.
struct Answer {
    int status = 200;
    QCborMap body;
    bool gzip = false;
    int delayMs = 0;
};

// One received request, taken down by the peer's thread and examined later by the test. Fields
// that do not apply, such as login on a /call, keep their defaults.
struct Seen {
    std::string path;
    QString cmd;
    QList<Param> params;
    QCborMap login;
    bool gzipped = false;
    // Size of the body before compression, so it can be compared with the gzip threshold even when
    // the request arrived packed.
    size_t rawSize = 0;
    std::string acceptEncoding;
    std::string session;
    int remotePort = -1;
};

// An undefined result leaves the "result" key out altogether, which is not the same as sending a
// null; a test below depends on the key being absent.
QCborMap callAnswer(const QCborArray &params, const QCborValue &result = QCborValue(QCborValue::Undefined))
{
    QCborMap m{{qs("params"), params}};
    if (!result.isUndefined())
        m.insert(qs("result"), result);
    return m;
}

// A protocol peer: /login hands out tokens, /call answers through onCall.
class Peer {
public:
    // Optional; a status other than 200 or a body of its own replaces the built-in answer. Both
    // hooks run with FMutex held, so they must not call token(), logins() or seen(), which would
    // lock it a second time.
    std::function<Answer(const QCborMap &)> onLogin;
    // By default the parameters are echoed and no result is sent.
    std::function<Answer(const QString &, const QCborArray &)> onCall = [](const QString &,
                                                                           const QCborArray &p) {
        return Answer{200, callAnswer(p)};
    };

    // With cert and key the peer speaks TLS.
    explicit Peer(X509 *cert = nullptr, EVP_PKEY *key = nullptr)
        : FServerPtr(cert ? std::unique_ptr<httplib::Server>(std::make_unique<httplib::SSLServer>(cert, key))
                          : std::make_unique<httplib::Server>()),
          FServer(*FServerPtr)
    {
        FServer.Post("/login", [this](const httplib::Request &req, httplib::Response &res) {
            Answer a;
            {
                // The lock covers recording, hook and token, and ends before the answer is sent.
                // The test thread reads the same members through the locked getters.
                std::lock_guard lock(FMutex);
                Seen s = record(req);
                s.login = body(req).toMap();
                FSeen.push_back(s);
                // Counted before the hook decides, so refused logins are included in logins().
                ++FLogins;
                if (onLogin)
                    a = onLogin(s.login);
                // Fills in the standard answer only if the hook gave none. A 403 has another
                // status and passes through unchanged.
                if (a.status == 200 && a.body.isEmpty()) {
                    // The number makes the token differ after every login: "tok1", then "tok2". A
                    // call that still uses the old session can thus be told from a renewed one.
                    FToken = "tok" + std::to_string(FLogins);
                    a.body = QCborMap{{qs("token"), QString::fromStdString(FToken)},
                                      {qs("kind"), qs("L")},
                                      {qs("loginConfigured"), true},
                                      {qs("admin"), true}};
                }
            }
            send(a, res);
        });
        FServer.Post("/call", [this](const httplib::Request &req, httplib::Response &res) {
            Answer a;
            {
                std::lock_guard lock(FMutex);
                Seen s = record(req);
                const QCborMap b = body(req).toMap();
                s.cmd = b.value(qs("cmd")).toString();
                const QCborArray params = b.value(qs("params")).toArray();
                for (const auto &p : params)
                    s.params.push_back(wire::decodeParam(p));
                // Recorded before the session is checked, so calls answered with 401 also show up
                // in seen().
                FSeen.push_back(s);
                // The test for an empty token is needed: a request without a session header yields
                // an empty string, which would otherwise match the cleared token after
                // expireSession().
                if (FToken.empty() || s.session != FToken)
                    a = Answer{401, QCborMap{{qs("error"), qs("Session expired")}}};
                else
                    a = onCall(s.cmd, params);
            }
            // Sleeps after the lock is released, so a slow answer does not hold up other requests
            // or the getters.
            std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
            send(a, res);
        });
        FServer.set_tcp_nodelay(true);
        // Binding happens here and not in the thread, so the port is known when the constructor
        // returns and connection() can use it at once.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    // stop() ends the listening loop and join() waits for it. Without the join, destroying a
    // running thread would terminate the program, and the handlers could touch members that are
    // already gone.
    ~Peer()
    {
        FServer.stop();
        FThread.join();
    }

    // The connection is configured but not opened, so a test can still set hooks, TLS or timeouts
    // before the first call logs in.
    std::unique_ptr<TSQLConnection> connection() const
    {
        auto c = std::make_unique<TSQLConnection>();
        c->HostName = qs("127.0.0.1");
        c->Port = QString::number(FPort);
        return c;
    }
    // Forgets the session on the peer's side only. The client still believes it is logged in and
    // learns otherwise from the 401 to its next call.
    void expireSession()
    {
        std::lock_guard lock(FMutex);
        FToken.clear();
    }
    std::string token()
    {
        std::lock_guard lock(FMutex);
        return FToken;
    }
    int logins()
    {
        std::lock_guard lock(FMutex);
        return FLogins;
    }
    // Returns a copy made under the lock, so the test can walk through it while the peer goes on
    // recording.
    std::vector<Seen> seen()
    {
        std::lock_guard lock(FMutex);
        return FSeen;
    }
    // Needs at least one recorded request; on an empty list back() is undefined.
    Seen last() { return seen().back(); }

private:
    static Seen record(const httplib::Request &req)
    {
        Seen s;
        s.path = req.path;
        s.gzipped = req.get_header_value("Content-Encoding") == "gzip";
        s.acceptEncoding = req.get_header_value("Accept-Encoding");
        s.session = req.get_header_value(wire::SessionHeader);
        s.remotePort = req.remote_port;
        // The body is decoded and encoded again to get its plain size, since the original bytes
        // may have been compressed.
        s.rawSize = body(req).toCbor().size();
        return s;
    }
    static QCborValue body(const httplib::Request &req)
    {
        QByteArray data(req.body.data(), qsizetype(req.body.size()));
        // These two bytes open every gzip stream. A CBOR map starts with a byte from 0xa0 to 0xbf,
        // so a plain request cannot be mistaken for a packed one.
        if (data.startsWith("\x1f\x8b")) // in case the library left it compressed
            data = wire::gzipDecompress(data);
        return QCborValue::fromCbor(data);
    }
    static void send(const Answer &a, httplib::Response &res)
    {
        res.status = a.status;
        QByteArray data = a.body.toCborValue().toCbor();
        // The header must go with the packed bytes, as it is what tells the client to inflate
        // them.
        if (a.gzip) {
            data = wire::gzipCompress(data);
            res.set_header("Content-Encoding", "gzip");
        }
        res.set_content(data.toStdString(), wire::ContentType);
    }

    // Must stay declared before FServer: members are initialised in this order, and the reference
    // is bound to the object this pointer owns. Holding the base class lets the plain and the TLS
    // server share the rest of the code.
    std::unique_ptr<httplib::Server> FServerPtr;
    httplib::Server &FServer;
    std::thread FThread;
    int FPort = 0;
    // Guards the token, the login count and the list of requests, which the server's threads write
    // and the test reads.
    std::mutex FMutex;
    std::string FToken;
    int FLogins = 0;
    std::vector<Seen> FSeen;
};

void expectSameParam(const Param &got, const Param &want)
{
    EXPECT_EQ(got.type, want.type);
    // Null is compared on its own, because the conversions below can give the same value for a
    // null and an empty parameter.
    EXPECT_EQ(got.value.isNull(), want.value.isNull());
    // Chooses the conversion by the expected type. A wrong type has already been reported above,
    // so the comparison here only adds detail. The default branch compares packets.
    switch (want.type) {
    case 's':
        EXPECT_EQ(got.toString(), want.toString());
        break;
    case 'i':
        EXPECT_EQ(got.toInt(), want.toInt());
        break;
    case 'l':
        EXPECT_EQ(got.toInt64(), want.toInt64());
        break;
    case 'b':
        EXPECT_EQ(got.toBool(), want.toBool());
        break;
    case 'y':
        EXPECT_EQ(got.toBytes(), want.toBytes());
        break;
    default:
        EXPECT_EQ(got.toPacket(), want.toPacket());
    }
}

// Asking for port 0 lets the system pick an unused one. The socket closes on return, so connecting
// to the returned port is then refused.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// ---- transport ----

TEST(Transport, EveryParamTypeTravelsBothWays)
{
    Peer peer;
    // Picked for the edges: text outside ASCII and beyond 16 bits, the limits of both integer
    // types, a boolean of each value, bytes with a NUL inside, and empty bytes next to null bytes,
    // which must stay distinct.
    const QList<Param> sent{Param::str(qs("Zoë – 日本 € \U0001F4DA")),
                            Param::str(QString()),
                            Param::int32(INT32_MIN),
                            Param::int32(INT32_MAX),
                            Param::int64(qint64(1) << 40),
                            Param::int64(INT64_MIN),
                            Param::boolean(true),
                            Param::boolean(false),
                            Param::bytes(QByteArray("\x00\xff\x10\x80", 4)),
                            Param::bytes(QByteArray("")),
                            Param{'y', QVariant()}};
    // The peer answers with the parameters reversed, so each ordinal gets a
    // value of another type back, and the result travels beside them.
    peer.onCall = [](const QString &, const QCborArray &p) {
        // Ordinal 0, a string, receives the null bytes from ordinal 10, and so on inwards. With
        // eleven values the middle one, INT64_MIN at index 5, gets itself back.
        QCborArray back;
        for (qsizetype i = p.size() - 1; i >= 0; --i)
            back.append(p.at(i));
        return Answer{200, callAnswer(back, wire::encodeParam(Param::int64(-5'000'000'000)))};
    };
    auto conn = peer.connection();
    // A copy, because call() overwrites the list with what comes back and the original is needed
    // for comparison.
    QList<Param> params = sent;
    // Only the type is given beforehand. The value sent, -5000000000, does not fit into 32 bits,
    // so any narrowing on the way would show.
    Param result{'l', QVariant()};
    conn->call(qs("Test.Echo"), params, &result);

    const Seen got = peer.last();
    ASSERT_EQ(got.params.size(), sent.size());
    ASSERT_EQ(params.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameParam(got.params[i], sent[i]);
        expectSameParam(params[i], sent[sent.size() - 1 - i]);
    }
    expectSameParam(result, Param::int64(-5'000'000'000));
}

TEST(Transport, AbsentResultLeavesNullOfRequestedType)
{
    Peer peer;
    auto conn = peer.connection();
    QList<Param> params;
    // Starts with a stale value, so the test fails if call() simply leaves the variable alone when
    // the answer has no result.
    Param result = Param::str(qs("stale"));
    conn->call(qs("Test.Proc"), params, &result);
    EXPECT_EQ(result.type, 's');
    EXPECT_TRUE(result.toString().isEmpty());
}

TEST(Transport, RequestBodyIsGzippedOnlyAboveThreshold)
{
    Peer peer;
    auto conn = peer.connection();
    // Sends a text of n characters and returns the request as the peer saw it. As 'x' takes one
    // byte in UTF-8, one more character means one more byte.
    auto sendText = [&](int n) {
        QList<Param> p{Param::str(QString(n, u'x'))};
        conn->call(qs("Test.Echo"), p);
        return peer.last();
    };
    // To a server on loopback bodies go plain, unless compression is asked for (a tunnel).
    EXPECT_FALSE(sendText(5000).gzipped);
    EXPECT_EQ(conn->stats().compressedSent, 0);
    // Lifts the exception for loopback, so from here on size alone decides.
    conn->CompressAnswers = true;
    // Measures the fixed overhead instead of assuming it. If 500 characters made a body of 540
    // bytes, the limit would be 500 + (1024 - 540) = 984. The probe is long enough for its CBOR
    // length field to be as wide as at the limit, which keeps the overhead equal.
    const Seen probe = sendText(500);
    const int atLimit = 500 + int(wire::GzipThreshold - qsizetype(probe.rawSize));

    // A body of exactly the threshold still goes plain; the first one to be packed is a single
    // byte longer.
    const Seen plain = sendText(atLimit);
    EXPECT_EQ(plain.rawSize, size_t(wire::GzipThreshold));
    EXPECT_FALSE(plain.gzipped);
    EXPECT_EQ(conn->stats().compressedSent, 0);

    // The counter runs over the life of the connection, so the size of one request has to be taken
    // as a difference.
    const qint64 sentBefore = conn->stats().bytesSent;
    const Seen packed = sendText(atLimit + 1);
    EXPECT_EQ(packed.rawSize, size_t(wire::GzipThreshold + 1));
    EXPECT_TRUE(packed.gzipped);
    EXPECT_EQ(conn->stats().compressedSent, 1);
    EXPECT_LT(conn->stats().bytesSent - sentBefore, 200); // 1025 bytes of mostly 'x'
}

TEST(Transport, GzipAnswerIsInflated)
{
    Peer peer;
    const QByteArray big(50000, 'z');
    peer.onCall = [&](const QString &, const QCborArray &p) {
        // The third value asks the peer to gzip its answer; the client must undo that before it
        // decodes the CBOR.
        return Answer{200, callAnswer(p, wire::encodeParam(Param::bytes(big))), true};
    };
    auto conn = peer.connection();
    QList<Param> params;
    Param result{'y', QVariant()};
    conn->call(qs("Test.Download"), params, &result);
    EXPECT_EQ(result.toBytes(), big);
    // Just one, since the login answer went out plain.
    EXPECT_EQ(conn->stats().compressedReceived, 1);
    // The client has to announce gzip itself, or a real server would have no leave to compress.
    EXPECT_NE(peer.last().acceptEncoding.find("gzip"), std::string::npos);
}

TEST(Transport, LoginRunsBeforeConnectAndSessionTravelsWithCalls)
{
    Peer peer;
    auto conn = peer.connection();
    conn->UniqueId = qs("desk-7");
    int before = 0;
    // The hook runs before the login request is built, so names and passwords set here are the
    // ones sent. That is how the program can ask for them at the last moment.
    conn->BeforeConnect = [&](TSQLConnection &c) {
        ++before;
        c.DSAuthenticationUser = qs("Ljoe");
        c.DSAuthenticationPassword = qs("sécret");
    };
    EXPECT_FALSE(conn->Connected());
    QList<Param> p;
    // Nothing was opened explicitly: the first call logs in by itself, and the second finds the
    // session ready.
    conn->call(qs("Test.A"), p);
    conn->call(qs("Test.B"), p);

    EXPECT_EQ(before, 1);
    EXPECT_EQ(peer.logins(), 1);
    EXPECT_TRUE(conn->Connected());
    EXPECT_EQ(conn->kind(), qs("L"));
    EXPECT_TRUE(conn->admin());
    const auto seen = peer.seen();
    // One login and two calls, in that order; a second login would show up here as an extra entry.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/login");
    EXPECT_EQ(seen[0].login.value(qs("user")).toString(), qs("Ljoe"));
    EXPECT_EQ(seen[0].login.value(qs("password")).toString(), qs("sécret"));
    EXPECT_EQ(seen[0].login.value(qs("uniqueId")).toString(), qs("desk-7"));
    EXPECT_EQ(seen[1].session, peer.token());
    // keep-alive: both calls and the login share one socket
    EXPECT_EQ(seen[1].remotePort, seen[0].remotePort);
    EXPECT_EQ(seen[2].remotePort, seen[0].remotePort);
}

TEST(Transport, RefusedLoginRaisesELoginRefusedAndTriesAgainNextTime)
{
    Peer peer;
    // The peer refuses every attempt, so the test can also check that a refusal is not remembered.
    peer.onLogin = [](const QCborMap &) {
        return Answer{403, QCborMap{{qs("error"), qs("Invalid user id or password")}}};
    };
    auto conn = peer.connection();
    QList<Param> p;
    // Written out instead of EXPECT_THROW because the server's text must reach the user unchanged,
    // and checking it needs the exception object.
    try {
        conn->call(qs("Test.A"), p);
        FAIL() << "no exception";
    } catch (const ELoginRefused &e) {
        EXPECT_EQ(e.message(), qs("Invalid user id or password"));
    }
    EXPECT_FALSE(conn->Connected());
    // Each attempt asks the server again, which the count of two logins confirms.
    EXPECT_THROW(conn->Open(), ELoginRefused);
    EXPECT_EQ(peer.logins(), 2);
}

TEST(Transport, ExpiredSessionClosesAndNextCallLogsInAgain)
{
    Peer peer;
    auto conn = peer.connection();
    int before = 0;
    conn->BeforeConnect = [&](TSQLConnection &) { ++before; };
    QList<Param> p;
    conn->call(qs("Test.A"), p);
    peer.expireSession();

    try {
        conn->call(qs("Test.A"), p);
        FAIL() << "no exception";
    } catch (const ETransportError &e) {
        // Caught through the base class on purpose: code that handles lost links also sees an
        // expired session, yet can tell the two apart.
        EXPECT_NE(dynamic_cast<const ESessionExpired *>(&e), nullptr);
        EXPECT_EQ(e.message(), qs("Session expired"));
    }
    // The failed call is not repeated behind the caller's back. It closes the connection, and the
    // next call starts with a new login.
    EXPECT_FALSE(conn->Connected());

    conn->call(qs("Test.A"), p);
    // The hook runs again for the second login, so the credentials can be asked for anew.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(peer.logins(), 2);
    // The call must carry the new token; with the old one the peer would have answered 401 again.
    EXPECT_EQ(peer.last().session, peer.token());
}

TEST(Transport, ServerErrorKeepsMessageAndSession)
{
    Peer peer;
    const QString msg = qs("Dynamic SQL Error\nColumn unknown: ÄBC");
    peer.onCall = [&](const QString &, const QCborArray &) {
        return Answer{500, QCborMap{{qs("error"), msg}}};
    };
    auto conn = peer.connection();
    QList<Param> p;
    // The second round shows that the session is still usable after an error: it fails in the same
    // way and needs no new login.
    for (int i = 0; i < 2; ++i) {
        try {
            conn->call(qs("Test.A"), p);
            FAIL() << "no exception";
        } catch (const EServerError &e) {
            EXPECT_EQ(e.message(), msg);
        }
    }
    // An error in the command says nothing about the link, unlike the 401 above, so the connection
    // stays open.
    EXPECT_TRUE(conn->Connected());
    EXPECT_EQ(peer.logins(), 1);
}

TEST(Transport, SocketFailuresRaiseETransportError)
{
    TSQLConnection conn;
    conn.HostName = qs("127.0.0.1");
    conn.Port = QString::number(freePort());
    QList<Param> p;
    try {
        conn.call(qs("Test.A"), p);
        FAIL() << "no exception";
    } catch (const ETransportError &e) {
        // A server that cannot be reached must not look like a refused login, as the user would be
        // told to correct a password that is not at fault.
        EXPECT_EQ(dynamic_cast<const ELoginRefused *>(&e), nullptr);
    }
    // A port that is not a number takes the same path as a dead one, so callers have one exception
    // to handle.
    conn.Port = qs("not a port");
    EXPECT_THROW(conn.Open(), ETransportError);
}

TEST(Transport, ReadTimeoutRaisesAndTheNextCallWorks)
{
    Peer peer;
    // Longer than the read timeout of 1 second set below, so the client gives up first. The hook
    // reads the variable at each call, which lets the test change it later.
    int delay = 2500;
    peer.onCall = [&](const QString &, const QCborArray &p) {
        return Answer{200, callAnswer(p), false, delay};
    };
    auto conn = peer.connection();
    conn->ReadTimeoutSec = 1;
    QList<Param> p;
    // Logs in beforehand, so the timeout can only come from the slow call.
    conn->Open();
    EXPECT_THROW(conn->call(qs("Test.Slow"), p), ETransportError);
    // Affects later calls only. The peer is still sleeping over the first one, and its late answer
    // must not be taken for the reply to the next.
    delay = 0;
    EXPECT_NO_THROW(conn->call(qs("Test.Fast"), p));
}

TEST(Transport, ProviderCallsUseProviderCommands)
{
    Peer peer;
    const QCborMap packet{{qs("table"), qs("DBS")}, {qs("rows"), QCborArray{}}};
    peer.onCall = [&](const QString &cmd, const QCborArray &p) {
        // Answers by command: a fetch gets the packet, anything else the outcome of an update with
        // an error count of 0 and no message.
        const QCborMap r =
            cmd == qs("Provider.Fetch") ? packet : QCborMap{{qs("errors"), 0}, {qs("message"), QString()}};
        return Answer{200, callAnswer(p, wire::encodeParam(Param::packet(r)))};
    };
    auto conn = peer.connection();
    // The provider's name travels as an ordinary string parameter and the packet comes back as the
    // result.
    EXPECT_EQ(conn->fetchPacket(qs("DataSetProvider1")), packet);
    Seen s = peer.last();
    EXPECT_EQ(s.cmd, qs("Provider.Fetch"));
    ASSERT_EQ(s.params.size(), 1);
    EXPECT_EQ(s.params[0].toString(), qs("DataSetProvider1"));

    const QCborMap delta{{qs("table"), qs("DBS")}, {qs("changes"), QCborArray{}}};
    EXPECT_EQ(conn->applyDelta(qs("TmpDataSetProvider"), delta).value(qs("errors")).toInteger(), 0);
    s = peer.last();
    EXPECT_EQ(s.cmd, qs("Provider.ApplyUpdates"));
    ASSERT_EQ(s.params.size(), 2);
    // The delta must go as type 'p', a packet, and arrive with the same content.
    EXPECT_EQ(s.params[1].type, 'p');
    EXPECT_EQ(s.params[1].toPacket(), delta);
}

TEST(Transport, TlsVerifiesTheServerAgainstTheCaFile)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(qs("ours.pem")), other = dir.filePath(qs("other.pem"));
    // Made before the peer and so destroyed after it, because the peer is handed plain pointers to
    // the certificate and key.
    SelfSigned cert(ours);
    SelfSigned stranger(other);
    Peer peer(cert.cert, cert.key);
    QList<Param> p;

    auto conn = peer.connection();
    conn->UseTls = true;
    // A self-signed certificate vouches for itself, so naming its own file as the CA makes this
    // peer trusted.
    conn->CaFile = ours;
    EXPECT_NO_THROW(conn->call(qs("Test.A"), p));
    EXPECT_EQ(peer.last().path, "/call");

    // Neither choice vouches for the peer's certificate, so both must fail. An empty CaFile must
    // not mean that checking is turned off.
    for (const QString &ca : {QString(), other}) { // system store, a foreign CA
        SCOPED_TRACE(ca.toStdString());
        auto untrusted = peer.connection();
        untrusted->UseTls = true;
        untrusted->CaFile = ca;
        EXPECT_THROW(untrusted->Open(), ETransportError);
    }
    // The one login is from the trusted connection. The others failed before sending theirs, so no
    // credentials went to an unverified server.
    EXPECT_EQ(peer.logins(), 1);
}

// ---- proxy ----

class Proxy : public ::testing::Test {
protected:
    // The order of these three matters: the connection needs the peer's port and the proxy needs
    // the connection. They are destroyed in reverse, so the proxy never outlives its link.
    Peer peer;
    std::unique_ptr<TSQLConnection> conn = peer.connection();
    TServerMethods1Client proxy{conn.get(), true};

    // Gives the parameter types as a short word such as "lss", which makes a whole signature
    // comparable in one check.
    QString types(const Seen &s)
    {
        QString t;
        for (const auto &p : s.params)
            t += QChar::fromLatin1(p.type);
        return t;
    }
};

TEST_F(Proxy, CommandIsCreatedOnceAndSharedTextNeverLeaks)
{
    // A real text first, then a null and an empty one. As the command object is reused, a text
    // left over from the first call would be sent again if the parameter were not set each time.
    proxy.ExecSQL(qs("SELECT 1 FROM RDB$DATABASE"));
    proxy.ExecSQL(QString());
    proxy.ExecSQL(qs(""));
    // Three calls of one method share a single command; a different method, further down, adds a
    // second.
    EXPECT_EQ(proxy.commandsCreated(), 1);
    const auto seen = peer.seen();
    ASSERT_EQ(seen.size(), 4u); // login + three calls
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(seen[i].cmd, qs("TServerMethods1.ExecSQL"));
        ASSERT_EQ(seen[i].params.size(), 1);
        EXPECT_EQ(seen[i].params[0].type, 's');
    }
    // Index 2 is the null text, since index 0 is the login and index 1 the first statement.
    EXPECT_EQ(seen[2].params[0].toString(), QString());
    EXPECT_EQ(seen[3].params[0].toString(), QString());

    proxy.EchoString(qs("Hello"));
    EXPECT_EQ(proxy.commandsCreated(), 2);
    EXPECT_EQ(proxy.lastCommandText(), qs("TServerMethods1.EchoString"));
}

TEST_F(Proxy, WireNamesAndParameterTypes)
{
    QBuffer buf;
    buf.open(QIODevice::ReadOnly);
    qint64 size = 0;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    QString s1, s2;
    // Each row runs a method and names the command and parameter types the server must see. The
    // letters are s for string, i for 32-bit and l for 64-bit integers, b for boolean and y for
    // bytes.
    struct Case {
        std::function<void()> run;
        const char *cmd;
        const char *types;
    };
    // The wire name is what counts and can differ from the method's own, as in the first row;
    // changing its spelling would break calls to the server. Parameters that only bring a value
    // back, such as the download size, still take up a place in the list.
    const Case cases[] = {
        {[&] { proxy.ExecSynchronizeLoans(); }, "ExecSychronizeLoans", ""},
        {[&] { proxy.SetSchemaToTables(); }, "SetSchemaToTables", ""},
        {[&] { proxy.UserLoginChanged(); }, "UserLoginChanged", ""},
        {[&] { proxy.ExecGetUsers(qs("x")); }, "ExecGetUsers", "s"},
        {[&] { proxy.ExecCloseBlankDb(qs("blank.db")); }, "ExecCloseBlankDb", "s"},
        {[&] { proxy.ExecDownloadBorrowerPicture(size, qs("f"), qs("b")); }, "ExecDownloadBorrowerPicture",
         "lss"},
        {[&] { proxy.ExecDownloadReportFiles(size); }, "ExecDownloadReportFiles", "l"},
        {[&] { proxy.ExecUploadReport(qs("n"), qs("d"), qs("c"), &buf); }, "ExecUploadReport", "sssy"},
        {[&] { proxy.ExecUploadViewFile(qs("v"), qs("t"), &buf); }, "ExecUploadViewFile", "ssy"},
        {[&] { proxy.ScheduleBackupRestore(1, qs("db"), qs("bak")); }, "ScheduleBackupRestore", "iss"},
        {[&] { proxy.ExecuteDirect(qs("x"), true); }, "ExecuteDirect", "sb"},
        {[&] { proxy.ExecGetBackupFiles(true); }, "ExecGetBackupFiles", "b"},
        {[&] { proxy.GetMainStats(a, b, c, d, e); }, "GetMainStats", "iiiii"},
        {[&] { proxy.GetTableFieldNames(s1, s2); }, "GetTableFieldNames", "ss"},
        {[&] { proxy.ResetId(qs("G"), qs("T"), QString()); }, "ResetId", "sss"},
        {[&] { proxy.ExecIsUserLinkValid(); }, "ExecIsUserLinkValid", ""},
        {[&] {
             proxy.ExecMoveNewItem(a, b, c, 1, qs("f"), 0, qs("i"), qs("t"), qs("m"), qs("n"), qs("p"), 8,
                                   true);
         },
         "ExecMoveNewItem", "iiiisisssssib"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.cmd);
        k.run();
        const Seen s = peer.last();
        EXPECT_EQ(s.cmd, qs("TServerMethods1.") + qs(k.cmd));
        EXPECT_EQ(types(s), qs(k.types));
    }
}

TEST_F(Proxy, VarParametersAreReadBackFromTheirOrdinals)
{
    // The peer adds 10 * (ordinal + 1) to every integer it receives.
    peer.onCall = [](const QString &, const QCborArray &p) {
        // The amount depends on the position, so values read back from the wrong ordinal show up:
        // b = 2 at ordinal 1 becomes 2 + 20 = 22, while swapped ordinals would give other sums.
        QCborArray back;
        for (qsizetype i = 0; i < p.size(); ++i) {
            Param x = wire::decodeParam(p.at(i));
            if (x.type == 'i')
                x = Param::int32(x.toInt() + 10 * int(i + 1));
            if (x.type == 's')
                x = Param::str(x.toString() + qs("+"));
            back.append(wire::encodeParam(x));
        }
        return Answer{200, callAnswer(back, wire::encodeParam(Param::boolean(true)))};
    };
    int a = 1, b = 2, c = 3, d = 4, e = 5;
    proxy.GetMainStats(a, b, c, d, e);
    EXPECT_EQ((std::vector{a, b, c, d, e}), (std::vector{11, 22, 33, 44, 55}));

    int items = 1, copies = 2, barcodes = 3;
    // Only the first three arguments are read back. The later ones are passed by value, so
    // whatever the peer changes in them is lost.
    EXPECT_TRUE(proxy.ExecMoveNewItem(items, copies, barcodes, 7, qs("BARCODE"), 2, qs("ISBN"), qs("TITLE"),
                                      qs("MODEL"), qs("MODELNR"), qs("LIB"), 12, true));
    EXPECT_EQ((std::vector{items, copies, barcodes}), (std::vector{11, 22, 33}));
    const Seen s = peer.last();
    ASSERT_EQ(s.params.size(), 13);
    // A call with thirteen parameters, many of one type, could have two exchanged without any type
    // error, so single positions are checked by value.
    EXPECT_EQ(s.params[3].toInt(), 7);
    EXPECT_EQ(s.params[4].toString(), qs("BARCODE"));
    EXPECT_EQ(s.params[5].toInt(), 2);
    EXPECT_EQ(s.params[7].toString(), qs("TITLE"));
    EXPECT_EQ(s.params[10].toString(), qs("LIB"));
    EXPECT_EQ(s.params[11].toInt(), 12);
    EXPECT_TRUE(s.params[12].toBool());

    QString blank = qs("x"), db = qs("y");
    proxy.GetTableFieldNames(blank, db);
    EXPECT_EQ(blank, qs("x+"));
    EXPECT_EQ(db, qs("y+"));
}

TEST_F(Proxy, UploadsSendTheCallersStreamAndOnlyViewFileStripsThePath)
{
    QBuffer buf;
    // The length is given because the data holds a NUL byte, where a plain C string would end: 6 +
    // 1 + 7 = 14 bytes.
    buf.setData(QByteArray("<html>\0</html>", 14));
    buf.open(QIODevice::ReadOnly);
    struct Case {
        const char *given;
        const char *sent;
    };
    // Both kinds of slash count as separators, even mixed in one path, so a file name from either
    // platform is cut to its last part.
    const Case viewCases[] = {
        {"C:\\Users\\jo\\views\\inventory.html", "inventory.html"},
        {"/home/jo/views/inventory.html", "inventory.html"},
        {"C:\\mixed/dir\\v.htm", "v.htm"},
        {"plain.htm", "plain.htm"},
    };
    for (const auto &k : viewCases) {
        SCOPED_TRACE(k.given);
        // An upload reads the stream to its end, so it is rewound before the next round.
        buf.seek(0);
        proxy.ExecUploadViewFile(qs(k.given), qs("INVENTORY"), &buf);
        const Seen s = peer.last();
        EXPECT_EQ(s.params[0].toString(), qs(k.sent));
        EXPECT_EQ(s.params[1].toString(), qs("INVENTORY"));
        EXPECT_EQ(s.params[2].toBytes(), buf.data());
    }
    EXPECT_TRUE(buf.isOpen()); // still the caller's

    buf.seek(0);
    proxy.ExecUploadDataFile(qs("C:\\data\\loan.ini"), &buf);
    // The path stays whole here; the server sees exactly what the caller passed.
    EXPECT_EQ(peer.last().params[0].toString(), qs("C:\\data\\loan.ini"));

    proxy.ExecUploadItemPicture(qs("a.jpg"), nullptr);
    // No stream is sent as a null parameter, not as empty bytes and not as an error.
    EXPECT_TRUE(peer.last().params[1].value.isNull());
}

TEST_F(Proxy, DownloadsReturnSizeOfTheStreamAndKeepIt)
{
    // Captured by reference, so each step below can set the next answer without a new hook.
    QCborValue result;
    peer.onCall = [&](const QString &, const QCborArray &p) {
        QCborArray back = p;
        // Ordinal 0 is the size parameter. The false 999 shows that the proxy takes the size from
        // the stream it received.
        back[0] = wire::encodeParam(Param::int64(999)); // size must follow the stream, not this
        return Answer{200, callAnswer(back, result)};
    };
    qint64 size = -1;
    result = wire::encodeParam(Param::bytes("hello"));
    QIODevice *text = proxy.ExecDownloadTextFile(size, qs("mail.txt"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 5);

    result = wire::encodeParam(Param::bytes("skin"));
    QIODevice *skin = proxy.ExecDownloadSkin(size, qs("dark.qss"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->readAll(), QByteArray("skin"));
    // Another method's download leaves the first stream alone.
    EXPECT_EQ(text->pos(), 0);
    EXPECT_EQ(text->readAll(), QByteArray("hello"));

    struct Case {
        const char *what;
        QCborValue answer;
    };
    // Three ways in which a server can say that there is no such file. The caller gets size 0 for
    // each of them.
    const Case noFile[] = {
        {"null stream", wire::encodeParam(Param{'y', QVariant()})},
        {"empty stream", wire::encodeParam(Param::bytes(QByteArray("")))},
        {"no result", QCborValue(QCborValue::Undefined)},
    };
    for (const auto &k : noFile) {
        SCOPED_TRACE(k.what);
        result = k.answer;
        // A stale value, so a size that was left untouched would be noticed.
        size = 42;
        QIODevice *s = proxy.ExecDownloadDataFile(size, qs("missing.ini"));
        EXPECT_EQ(size, 0);
        // The returned pointer may be null or an empty stream. Callers should go by the size and
        // not by the pointer.
        if (s) {
            EXPECT_EQ(s->size(), 0);
        }
    }
}

TEST_F(Proxy, ThreeMethodsReportServerFailureThroughOnFatalErrorAndPassLostLinksOn)
{
    // The handler is static and shared by all proxies. It is put back at the end, as the one
    // installed here refers to a local list and would dangle once the test returns.
    const auto saved = TServerMethods1Client::OnFatalError;
    QStringList shown;
    TServerMethods1Client::OnFatalError = [&](const QString &m) { shown << m; };
    peer.onCall = [](const QString &, const QCborArray &) {
        return Answer{500, QCborMap{{qs("error"), qs("boom")}}};
    };
    // A second proxy on a port where nobody listens runs the same methods with a lost link, next
    // to the one whose server answers with an error.
    TSQLConnection dead;
    dead.HostName = qs("127.0.0.1");
    dead.Port = QString::number(freePort());
    TServerMethods1Client deadProxy(&dead, true);

    const std::function<void(TServerMethods1Client &)> methods[] = {
        [](TServerMethods1Client &p) { p.UserLoginChanged(); },
        [](TServerMethods1Client &p) { p.SetSchemaToTables(); },
        [](TServerMethods1Client &p) { p.ResetSchemaToNormal(); },
    };
    for (const auto &m : methods) {
        shown.clear();
        // These methods do not throw on a server error. The handler gets a fixed sentence, and the
        // server's own "boom" is not shown.
        EXPECT_NO_THROW(m(proxy));
        EXPECT_EQ(shown, QStringList{qs("Server closed the connection! Please, restart the program.")});
        // A lost link is not swallowed: it reaches the program's lost-link handler.
        shown.clear();
        EXPECT_THROW(m(deadProxy), ETransportError);
        EXPECT_TRUE(shown.isEmpty());
    }

    // Every other method lets the error through untouched.
    shown.clear();
    // The contrast to the three methods above: the error arrives as an exception with the server's
    // text, and the handler stays silent.
    try {
        proxy.ExecSQLDirect(qs("DELETE FROM X"));
        ADD_FAILURE() << "no exception";
    } catch (const EServerError &e) {
        EXPECT_EQ(e.message(), qs("boom"));
    }
    EXPECT_THROW(deadProxy.ExecSQL(qs("x")), ETransportError);
    EXPECT_TRUE(shown.isEmpty());
    TServerMethods1Client::OnFatalError = saved;
}
