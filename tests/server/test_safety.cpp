// The server's own safety on the link: body limits, slowed logins, session
// caps, resources released, a crowd connecting at once, and a prompt stop.
#include "SqlConnection.h"
#include "TestServer.h"
#include "WireClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using wire::Param;

namespace {

// The tests read this reply header rather than timing the reply: above 0 means the login was held
// back, 0 means it was answered at once. RawReply::header() gives -1 when it is missing, so a
// check for 0 also needs the header to be there.
constexpr const char *LoginDelayHeader = "X-Login-Delay-Ms";

// The server closes a connection whose body it refuses while the client may
// still be writing it; that must fail the write, not end the test program.
const bool pipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// A field of /proc/<pid>/status (kB for memory fields), -1 when missing.
qint64 procStatus(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a field from matching a longer name that starts the same way. For "VmHWM:
    // 12345 kB" the prefix is cut off, the blanks are trimmed and the first word, 12345, is
    // returned without its unit.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// gzip of n zero bytes, deflated in pieces so that the test never holds n bytes.
QByteArray gzipZeros(qint64 n)
{
    // Window bits of 15 plus 16 ask zlib for the largest window with a gzip header and trailer
    // instead of the zlib ones, to match the "Content-Encoding: gzip" the body is sent with.
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // One block of 1 MiB is fed again and again, so 1 GiB takes 1024 rounds. The const_cast
    // further down only suits zlib's pointer type; deflate reads its input and does not write it.
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buf[1 << 16];
    for (qint64 left = n; left > 0 || zs.avail_in > 0;) {
        if (zs.avail_in == 0) {
            const qint64 take = std::min<qint64>(left, zeros.size());
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            zs.avail_in = uInt(take);
            left -= take;
        }
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room. By then it has taken all of the input, and the next block can be set.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buf);
            zs.avail_out = sizeof buf;
            deflate(&zs, Z_NO_FLUSH);
            out.append(buf, qsizetype(sizeof buf - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    int rc;
    // Z_FINISH has to be repeated with fresh output space until Z_STREAM_END; stopping earlier
    // would cut off buffered data and the gzip trailer.
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = deflate(&zs, Z_FINISH);
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
    } while (rc != Z_STREAM_END);
    deflateEnd(&zs);
    return out;
}

// A status of 0 stands for no usable reply: the socket could not be bound or connected, or what
// came back had no HTTP/1.1 status line or no end of headers.
struct RawReply {
    int status = 0;
    std::string headers;
    QCborMap body;
    qint64 header(const char *name) const
    {
        // The leading line break ties the match to the start of a header line, and the name must
        // match in case. The first header is found too, because the status line is kept in front
        // of it. stoll stops at the line break after the number.
        const std::string key = std::string("\r\n") + name + ": ";
        const auto at = headers.find(key);
        return at == std::string::npos ? -1 : std::stoll(headers.substr(at + key.size()));
    }
};

// One HTTP request from a chosen loopback source address (127.0.0.x), so
// that a test can speak as several client machines.
RawReply postFrom(const char *source, int port, const std::string &path, const QByteArray &body,
                  const QString &token = {})
{
    RawReply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const TSQLConnection link; // the product's timeouts
    timeval tv{link.ReadTimeoutSec, 0};
    // With these timeouts a silent server makes recv fail after ReadTimeoutSec, so the caller sees
    // status 0 instead of a test that hangs.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(quint16(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return r;
    }
    // "Connection: close" matters here: the reply is read until the server closes, with no look at
    // its Content-Length.
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                      "Content-Type: application/cbor\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n";
    if (!token.isEmpty())
        req += std::string(wire::SessionHeader) + ": " + token.toStdString() + "\r\n";
    req += "\r\n";
    req.append(body.constData(), size_t(body.size()));
    // send may take only part of the request, so the rest is offered again. A failure ends the
    // loop but not the function, since the server may have answered before reading everything and
    // that reply is still worth reading.
    for (size_t sent = 0; sent < req.size();) {
        const ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    std::string in;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        in.append(buf, size_t(n));
    ::close(fd);
    const auto end = in.find("\r\n\r\n");
    if (in.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos)
        return r;
    // In "HTTP/1.1 403 ..." the three characters from position 9 are the status. The headers keep
    // their last line break (end + 2), and the body starts after the blank line (end + 4). A body
    // that is not a CBOR map gives an empty map.
    r.status = std::stoi(in.substr(9, 3));
    r.headers = in.substr(0, end + 2);
    r.body = QCborValue::fromCbor(QByteArray(in.data() + end + 4, qsizetype(in.size() - end - 4))).toMap();
    return r;
}

RawReply loginFrom(const char *source, int port, const QString &user, const QString &password)
{
    const QCborMap m{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}};
    return postFrom(source, port, "/login", QCborValue(m).toCbor());
}

// A refused call may carry no "result" at all, so callers check the status before they trust this
// value.
bool resultBool(const WireReply &r)
{
    return wire::decodeParam(r.body.value(QStringLiteral("result"))).toBool();
}

// The assignments go into the statement as written, so callers supply their own SQL quotes. There
// is no WHERE, so every row of OPTIONS is changed. A failed ASSERT returns from this helper only.
void setLogins(WireClient &admin, const QString &assignments)
{
    const auto r = admin.call(QStringLiteral("ExecDeleteOrUpdateQuery"),
                              {Param::str(QStringLiteral("UPDATE OPTIONS SET ") + assignments)});
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
}

} // namespace

TEST(ServerSafety, BodiesAreBoundedBeforeAndAfterLogin)
{
    ASSERT_TRUE(pipeIgnored);
    TestServer server;
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QCborMap login{{QStringLiteral("user"), QStringLiteral("L")},
                         {QStringLiteral("password"), QString()}};

    // Before login: no compressed login, nothing but a small body.
    WireClient anon(server.port());
    EXPECT_EQ(anon.post("/login", login, true).status, 415);
    QCborMap padded = login;
    // 8000 extra characters push an otherwise valid login over the limit that holds before login,
    // so the 413 is due to size alone.
    padded.insert(QStringLiteral("uniqueId"), QString(8000, QLatin1Char('x')));
    EXPECT_EQ(anon.post("/login", padded).status, 413);
    const QByteArray big(64 * 1024, 'x');
    // Without a session these bodies are turned down for other reasons than their size: 401 for a
    // call that needs a login, 404 for a path that does not exist. The plain login after them
    // shows that the refusals did not block this client.
    EXPECT_EQ(anon.postBytes("/call", big).status, 401);
    EXPECT_EQ(anon.postBytes("/elsewhere", big).status, 404);
    EXPECT_EQ(anon.post("/login", login).status, 200);

    // After login: a small gzip body that inflates to 1 GiB is stopped at the
    // limit, never inflated whole; the server goes on serving.
    WireClient c(server.port());
    ASSERT_TRUE(c.login(QStringLiteral("L")));
    ASSERT_EQ(c.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 200);
    // VmHWM is the highest resident size so far and never falls by itself, so a spike shows even
    // if the memory was freed before the second reading. The ordinary call just before puts its
    // own cost into the baseline.
    const qint64 peakBefore = procStatus(server.pid(), "VmHWM");
    const QByteArray bomb = gzipZeros(qint64(1) << 30);
    // The body on the wire stays below 8 MiB, so it is the inflated size that is put to the test.
    ASSERT_LT(bomb.size(), 8 << 20);
    // Its rest is left unread, so the client may see the connection close
    // before it reads the refusal.
    const WireReply refused = c.postBytes("/call", bomb, {{"Content-Encoding", "gzip"}});
    EXPECT_TRUE(refused.status == 413 || refused.status == 0) << refused.status;
    const qint64 peakAfter = procStatus(server.pid(), "VmHWM");
    // The fields are in kB, so 512 * 1024 is 512 MiB, half of what holding the inflated body whole
    // would take.
    EXPECT_LT(peakAfter - peakBefore, 512 * 1024) << "kB more at the peak";
    // A new client is used because the refusal may have closed the other one's connection.
    WireClient after(server.port());
    ASSERT_TRUE(after.login(QStringLiteral("L")));
    EXPECT_EQ(after.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 200);
}

// The first letter of the user picks the program's kind and the rest is its id, so "Sboss" is id
// boss for kind S. Failures add up in the one server for the whole test, so the order of the steps
// and the choice of a fresh address for each question decide what a delay proves.
TEST(ServerSafety, FailedLoginsAreSlowedPerAddressAndId)
{
    TestServer server;
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const int port = server.port();
    WireClient admin(port);
    ASSERT_TRUE(admin.login(QStringLiteral("L")));
    // The lookup kind's pair is the administrator's own.
    setLogins(admin,
              QStringLiteral("ADMIN_ID = 'boss', ADMIN_PASS = 'right', IO_ID = 'boss', IO_PASS = 'right', "
                             "SEARCH_ID = 'boss', SEARCH_PASS = 'right'"));

    // One address hammers the lookup kind: its later tries are held back...
    RawReply last;
    // Each try must still end in 403, held back or not. Only the last one's delay is looked at, as
    // the first few may be answered without one.
    for (int i = 0; i < 6; ++i) {
        last = loginFrom("127.0.0.2", port, QStringLiteral("Sboss"), QStringLiteral("wrong"));
        ASSERT_EQ(last.status, 403);
    }
    EXPECT_GT(last.header(LoginDelayHeader), 0);
    // ...while the administrator, elsewhere, logs in at once.
    const RawReply boss = loginFrom("127.0.0.3", port, QStringLiteral("Lboss"), QStringLiteral("right"));
    // Six failures for "Sboss" must not slow "Lboss", although both ids read boss; otherwise
    // anyone at the lookup kind could hold up the administrator.
    EXPECT_EQ(boss.status, 200);
    EXPECT_EQ(boss.header(LoginDelayHeader), 0);
    // The hammering address is slowed for any id, yet a right pair still gets in.
    const RawReply slowed = loginFrom("127.0.0.2", port, QStringLiteral("Iboss"), QStringLiteral("right"));
    // "Iboss" has had no failure yet, so this delay can only come from the address.
    EXPECT_EQ(slowed.status, 200);
    EXPECT_GT(slowed.header(LoginDelayHeader), 0);

    // Failures at one id, spread over addresses, slow that id everywhere.
    for (const char *from : {"127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"})
        ASSERT_EQ(loginFrom(from, port, QStringLiteral("Lboss"), QStringLiteral("guess")).status, 403);
    // This address is new and the five before it failed once each, so the delay has to come from
    // the id.
    const RawReply byId = loginFrom("127.0.0.9", port, QStringLiteral("Lboss"), QStringLiteral("right"));
    EXPECT_EQ(byId.status, 200);
    EXPECT_GT(byId.header(LoginDelayHeader), 0);

    // The lookup kind is never told that its pair is the administrator's.
    const RawReply lookup = loginFrom("127.0.0.10", port, QStringLiteral("Sboss"), QStringLiteral("right"));
    ASSERT_EQ(lookup.status, 200);
    // A missing "admin" entry reads as false too. The same pair at kind I, just below, must report
    // true.
    EXPECT_FALSE(lookup.body.value(QStringLiteral("admin")).toBool());
    const RawReply desk = loginFrom("127.0.0.10", port, QStringLiteral("Iboss"), QStringLiteral("right"));
    ASSERT_EQ(desk.status, 200);
    EXPECT_TRUE(desk.body.value(QStringLiteral("admin")).toBool());
}

TEST(ServerSafety, AdminCheckIsForTheKindsThatUseItAndCountsAsALogin)
{
    TestServer server;
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const int port = server.port();
    WireClient admin(port);
    ASSERT_TRUE(admin.login(QStringLiteral("L")));
    setLogins(admin, QStringLiteral("ADMIN_ID = 'boss', ADMIN_PASS = 'right'"));

    auto check = [](WireClient &c, const char *id, const char *pass) {
        return c.call(QStringLiteral("ExecCheckAdminLogin"),
                      {Param::str(QLatin1String(id)), Param::str(QLatin1String(pass))});
    };
    WireClient lookup(port), desk(port), intake(port);
    ASSERT_TRUE(lookup.login(QStringLiteral("S")));
    ASSERT_TRUE(desk.login(QStringLiteral("I")));
    ASSERT_TRUE(intake.login(QStringLiteral("A")));
    const WireReply refused = check(lookup, "boss", "right");
    // The pair is right, yet kind S gets an error without a "result", so the reply does not tell
    // it whether the pair was right.
    EXPECT_EQ(refused.status, 500);
    EXPECT_FALSE(refused.body.contains(QStringLiteral("result")));
    for (WireClient *c : {&admin, &desk, &intake}) {
        const WireReply good = check(*c, "boss", "right");
        ASSERT_EQ(good.status, 200) << good.error().toStdString();
        EXPECT_TRUE(resultBool(good));
        // For the kinds that may ask, a wrong pair is a normal answer: status 200 with false.
        // These three wrong checks, one per client, come on top of the three in the next loop, six
        // in all.
        const WireReply bad = check(*c, "boss", "wrong");
        ASSERT_EQ(bad.status, 200) << bad.error().toStdString();
        EXPECT_FALSE(resultBool(bad));
    }
    // Wrong checks count against the administrator's id like failed logins.
    for (int i = 0; i < 3; ++i) {
        const WireReply bad = check(desk, "boss", "wrong");
        ASSERT_EQ(bad.status, 200) << bad.error().toStdString();
        EXPECT_FALSE(resultBool(bad));
    }
    const RawReply login = loginFrom("127.0.0.2", port, QStringLiteral("Lboss"), QStringLiteral("right"));
    EXPECT_EQ(login.status, 200);
    EXPECT_GT(login.header(LoginDelayHeader), 0);
}

TEST(ServerSafety, SessionsAreCappedPerAddressAndOverall)
{
    // The two caps differ so that each can be reached alone: three sessions from one address fill
    // its share while two of the five places are still free.
    TestServer server({QStringLiteral("--max-sessions"), QStringLiteral("5"),
                       QStringLiteral("--max-sessions-per-address"), QStringLiteral("3")});
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const int port = server.port();
    std::vector<std::unique_ptr<WireClient>> local;
    for (int i = 0; i < 3; ++i) {
        local.push_back(std::make_unique<WireClient>(port));
        ASSERT_TRUE(local.back()->login(QStringLiteral("S")));
    }
    // Only three of five sessions exist at this point, so it is the cap per address that refuses.
    EXPECT_FALSE(WireClient(port).login(QStringLiteral("S"))) << "a fourth from one address";
    EXPECT_EQ(loginFrom("127.0.0.2", port, QStringLiteral("S"), {}).status, 200);
    EXPECT_EQ(loginFrom("127.0.0.3", port, QStringLiteral("S"), {}).status, 200);
    // This address holds no session of its own, so the overall cap refuses it: three local
    // sessions and the two above make five. Those two still count although postFrom has closed
    // their connections.
    const RawReply full = loginFrom("127.0.0.4", port, QStringLiteral("S"), {});
    EXPECT_EQ(full.status, 403);
    EXPECT_TRUE(
        full.body.value(QStringLiteral("error")).toString().contains(QStringLiteral("too many sessions")));
    // A logout makes room again.
    EXPECT_EQ(local.front()->post("/logout", QCborMap()).status, 204);
    EXPECT_EQ(loginFrom("127.0.0.4", port, QStringLiteral("S"), {}).status, 200);
}

TEST(ServerSafety, ManyLoginsLeaveMemoryAndThreadsBounded)
{
    // Sessions left behind expire after 3 s.
    TestServer server({QStringLiteral("--idle-minutes"), QStringLiteral("0.05")});
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const qint64 pid = server.pid();
    // Even rounds log in as L and odd ones as I. With leaveSome, each fourth round skips the
    // logout: 0, 4, ... 296 out of 300, which makes 75 sessions. Their connections close with the
    // client, but the sessions stay until they expire.
    auto cycle = [&](int i, bool leaveSome) {
        WireClient c(server.port());
        ASSERT_TRUE(c.login(i % 2 ? QStringLiteral("I") : QStringLiteral("L")));
        const WireReply r = c.select(QStringLiteral("SELECT COUNT(*) FROM ITEMS"));
        ASSERT_EQ(r.status, 200) << r.error().toStdString();
        if (!leaveSome || i % 4 != 0) {
            ASSERT_EQ(c.post("/logout", QCborMap()).status, 204);
        }
    };
    for (int i = 0; i < 40; ++i)
        cycle(i, false);
    // The baseline is taken after 40 rounds that all log out, so what the server sets up once and
    // keeps is already in it.
    const qint64 threadsBase = procStatus(pid, "Threads");
    const qint64 rssBase = procStatus(pid, "VmRSS");
    ASSERT_GT(threadsBase, 0);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 300; ++i) {
        cycle(i, true);
        // An ASSERT inside the lambda leaves only the lambda, so the test has to stop itself here.
        if (HasFatalFailure())
            return;
    }
    // The sessions left behind expire; wait for them with a generous bound.
    t.restart();
    qint64 threads = procStatus(pid, "Threads");
    // Four threads above the baseline are allowed for. If the 120 s run out, the loop ends and the
    // check below reports the failure.
    while (threads > threadsBase + 4 && t.elapsed() < 120000) {
        QThread::msleep(200);
        threads = procStatus(pid, "Threads");
    }
    const qint64 rss = procStatus(pid, "VmRSS");
    EXPECT_LE(threads, threadsBase + 4) << "75 sessions were left to expire";
    // The bound is 150 MiB. Over 300 logins that is 512 kB each, so keeping that much per login
    // would fail the test.
    EXPECT_LT(rss - rssBase, 150 * 1024) << "kB grown: " << rss - rssBase << " over " << rssBase;
}

TEST(ServerSafety, EndsPromptlyOnSigtermWithIdleConnections)
{
    TestServer server;
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    // An idle keep-alive connection, and one that sent half a request.
    WireClient idle(server.port());
    ASSERT_TRUE(idle.login(QStringLiteral("L")));
    ASSERT_EQ(idle.call(QStringLiteral("EchoString"), {Param::str(QStringLiteral("x"))}).status, 200);
    const int half = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(server.port()));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::connect(half, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    // The blank line that ends the headers is left out, so the server is still waiting for the
    // rest. The "- 1" in the send drops the string's closing zero byte.
    const char partial[] = "POST /call HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_GT(::send(half, partial, sizeof partial - 1, MSG_NOSIGNAL), 0);
    QThread::msleep(200); // both connections are in the server's hands

    EXPECT_TRUE(server.terminate(30000)) << "still running 30 s after SIGTERM";
    EXPECT_EQ(server.exitCode(), 0) << server.output().toStdString();
    ::close(half);
}

TEST(ServerSafety, AHundredConnectionsMadeAtOnceAreAllAnswered)
{
    TestServer server;
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    // The server is held still while the clients connect, so that every
    // connection has to wait in its listen queue until it runs again.
    const pid_t pid = pid_t(server.pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // A failed ASSERT returns early, and this guard then wakes the server before TestServer is
    // destroyed, since locals go in reverse order. After the explicit SIGCONT further down, the
    // second one changes nothing.
    const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    constexpr int clients = 100;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(server.port()));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::vector<pollfd> fds;
    const auto closeAll = qScopeGuard([&] {
        for (const pollfd &p : fds)
            ::close(p.fd);
    });
    for (int i = 0; i < clients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        // The socket is listed before connect is tried, so closeAll closes it on a failure too.
        fds.push_back({fd, POLLOUT, 0});
        // Non-blocking sockets let connect return at once, usually with EINPROGRESS, so all the
        // attempts are under way together instead of one waiting for another.
        const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    // The kernel completes each handshake on its own; a queue too short drops
    // the rest, which then get nowhere while the server is held.
    constexpr int handshakeWaitMs = 60000;
    int connected = 0;
    // The loop works on a copy, because finished entries are erased while fds must keep every
    // socket for the later steps. The timeout starts anew with each poll, so it limits a wait
    // without progress and not the whole loop.
    for (std::vector<pollfd> pending = fds; !pending.empty();) {
        if (::poll(pending.data(), nfds_t(pending.size()), handshakeWaitMs) <= 0)
            break;
        for (auto p = pending.begin(); p != pending.end();) {
            int err = 0;
            socklen_t len = sizeof err;
            if (p->revents == 0) {
                ++p;
                continue;
            }
            // poll reports a socket when its connect has ended, well or badly; SO_ERROR tells
            // which, with 0 for success.
            getsockopt(p->fd, SOL_SOCKET, SO_ERROR, &err, &len);
            EXPECT_EQ(err, 0) << std::strerror(err);
            connected += err == 0;
            p = pending.erase(p);
        }
    }
    ASSERT_EQ(connected, clients) << "connections queued while the server was held";

    // The body is one byte, an empty CBOR map, matching the Content-Length of 1. No session is
    // sent, so the expected answer is 401.
    const std::string request = "POST /call HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: application/cbor\r\nContent-Length: 1\r\n\r\n\xa0";
    const TSQLConnection link; // the product's timeouts
    const timeval tv{link.ReadTimeoutSec, 0};
    // Back in blocking mode, send and recv wait up to the timeouts instead of failing at once. The
    // server is still stopped here, so the requests rest in the kernel's socket buffers.
    for (const pollfd &p : fds) {
        ::fcntl(p.fd, F_SETFL, ::fcntl(p.fd, F_GETFL) & ~O_NONBLOCK);
        setsockopt(p.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(p.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        ASSERT_EQ(::send(p.fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()))
            << std::strerror(errno);
    }
    ::kill(pid, SIGCONT);
    int answered = 0;
    for (const pollfd &p : fds) {
        std::string in;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(p.fd, buf, sizeof buf, 0)) > 0)
            in.append(buf, size_t(n));
        // recv ends with 0 when the server closed the connection in order; -1 would mean a timeout
        // or a reset, even if part of a reply had arrived.
        EXPECT_EQ(n, 0) << std::strerror(errno);
        // rfind from position 0 tests how the reply starts. A 401 shows that the server itself
        // read and answered the request, and that the connection did not merely sit in the queue.
        answered += in.rfind("HTTP/1.1 401 ", 0) == 0;
    }
    EXPECT_EQ(answered, clients);
}
