#include "HttpServer.h"

#include "Provider.h"
#include "ServerContext.h"
#include "ServerMethods.h"
#include "Session.h"
#include "wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborParserError>
#include <QCborValue>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

QByteArray toBody(const QCborMap &m)
{
    return QCborValue(m).toCbor();
}

bool onLoopback(const std::string &addr)
{
    return addr.rfind("127.", 0) == 0 || addr == "::1" || addr.rfind("::ffff:127.", 0) == 0;
}

// gzip for a client that takes it. On loopback compressing costs more time
// than the bytes it saves, so there only for a client that refuses the plain
// form ("identity;q=0"), as one behind a tunnel to a far server may.
bool gzipFor(const httplib::Request &req)
{
    bool gzip = false, plainRefused = false;
    for (size_t i = 0; i < req.get_header_value_count("Accept-Encoding"); ++i) {
        const QString value = QString::fromStdString(req.get_header_value("Accept-Encoding", i));
        for (const QString &item : value.split(QLatin1Char(','))) {
            const QStringList parts = item.split(QLatin1Char(';'));
            const QString coding = parts.first().trimmed().toLower();
            double q = 1;
            for (qsizetype k = 1; k < parts.size(); ++k)
                if (const QString p = parts[k].trimmed(); p.startsWith(QLatin1String("q=")))
                    q = p.mid(2).toDouble();
            if (coding == QLatin1String("gzip") && q > 0)
                gzip = true;
            else if (coding == QLatin1String("identity") && q == 0)
                plainRefused = true;
        }
    }
    return gzip && (plainRefused || !onLoopback(req.remote_addr));
}

void replyBytes(const httplib::Request &req, httplib::Response &res, int status, QByteArray body)
{
    if (body.size() > wire::GzipThreshold && gzipFor(req)) {
        body = wire::gzipCompress(body);
        res.set_header("Content-Encoding", "gzip");
    }
    res.status = status;
    res.set_content(body.constData(), size_t(body.size()), wire::ContentType);
}

void reply(const httplib::Request &req, httplib::Response &res, int status, const QCborMap &m)
{
    replyBytes(req, res, status, toBody(m));
}

void replyError(const httplib::Request &req, httplib::Response &res, int status, const QString &msg)
{
    QCborMap m;
    m.insert(QStringLiteral("error"), msg);
    reply(req, res, status, m);
}

// A reply whose packet is sent in chunks while the session's worker reads
// its rows: the client reads the first rows while the server reads the
// next. The session stays locked to this call until the last chunk went out.
struct PacketReply {
    std::shared_ptr<Session> session;
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<provider::PacketStream> stream; // released on the worker, before the lock
    QByteArray head;
    std::unique_ptr<wire::GzipStream> gzip;
};

// Big enough that a chunk costs little to send, small enough that the
// client decodes the first rows early and the last ones soon.
constexpr qsizetype ChunkBytes = 16 * 1024;

bool sendPacket(PacketReply &r, httplib::DataSink &sink)
{
    bool ok = true;
    const auto send = [&](const QByteArray &bytes, bool last) {
        if (r.gzip) {
            const QByteArray z = r.gzip->compress(bytes.constData(), bytes.size(), last);
            ok = sink.write(z.constData(), size_t(z.size()));
        } else if (!bytes.isEmpty()) {
            ok = sink.write(bytes.constData(), size_t(bytes.size()));
        }
    };
    try {
        // The worker writes to the connection while this thread waits for it.
        r.session->run([&] {
            QByteArray chunk = std::move(r.head);
            chunk.reserve(ChunkBytes + 4096);
            bool more = true;
            for (; more && ok; chunk.resize(0)) {
                try {
                    more = r.stream->next(chunk, ChunkBytes);
                } catch (const std::exception &e) {
                    // Too late for an error status: the message ends the rows.
                    wire::PacketWriter(chunk).fail(QString::fromUtf8(e.what()));
                    more = false;
                }
                send(chunk, !more);
            }
            // Released here, on the worker, rather than by one more hand-over later.
            if (!more)
                r.stream.reset();
        });
    } catch (const std::exception &) {
        ok = false;
    }
    if (ok)
        sink.done();
    return ok; // false ends the connection: the client sees a cut reply
}

void replyPacket(const httplib::Request &req, httplib::Response &res, std::shared_ptr<PacketReply> r)
{
    if (gzipFor(req)) {
        r->gzip = std::make_unique<wire::GzipStream>();
        res.set_header("Content-Encoding", "gzip");
    }
    res.status = 200;
    res.set_chunked_content_provider(wire::ContentType,
                                     [r](size_t, httplib::DataSink &sink) { return sendPacket(*r, sink); });
}

// Request bodies are read through httplib's content reader, which inflates
// gzip on the fly: the limits count inflated bytes, so a small compressed
// body that would inflate past them is stopped after at most the limit.
constexpr qsizetype MaxBody = qsizetype(128) << 20; // a call of a logged-in session
constexpr qsizetype MaxAnonymousBody = 4096;        // a login, or anything without a session
constexpr const char *LoginDelayHeader = "X-Login-Delay-Ms";

bool isCompressed(const httplib::Request &req)
{
    const std::string enc = req.get_header_value("Content-Encoding");
    return !enc.empty() && enc != "identity";
}

enum class Body {
    Ok,
    TooLarge, // the rest was read and dropped: the connection goes on
    Cut,      // over the limit and left unread: the connection ends
    Unreadable
};

// Reads at most limit bytes of the body into out. A plain body of a declared
// length over the limit is read to its end and dropped, so that the client
// gets the refusal; a compressed one (reading it means inflating it) or one
// of no declared length is cut off.
Body readBody(const httplib::Request &req, const httplib::ContentReader &reader, qsizetype limit,
              QByteArray &out)
{
    const bool hasLength = req.has_header("Content-Length");
    const bool drain = hasLength && !isCompressed(req);
    const bool declaredOver = hasLength && req.get_header_value<uint64_t>("Content-Length") > uint64_t(limit);
    if (declaredOver && !drain)
        return Body::Cut;
    bool over = false;
    const bool ok = reader([&](const char *data, size_t n) {
        if (!over && out.size() + qsizetype(n) <= limit) {
            out.append(data, qsizetype(n));
            return true;
        }
        if (!over)
            out.clear();
        over = true;
        return drain;
    });
    if (over || declaredOver)
        return drain ? Body::TooLarge : Body::Cut;
    return ok ? Body::Ok : Body::Unreadable;
}

void refuseBody(const httplib::Request &req, httplib::Response &res, Body why)
{
    if (why != Body::TooLarge)
        res.set_header("Connection", "close");
    if (why == Body::Unreadable)
        replyError(req, res, 400, QStringLiteral("Unreadable request body."));
    else
        replyError(req, res, 413, QStringLiteral("Request body too large."));
}

QCborMap decodeBody(QByteArray body, qsizetype limit)
{
    // A body still framed as gzip (sent without its header) is inflated here.
    if (body.size() >= 2 && uchar(body[0]) == 0x1f && uchar(body[1]) == 0x8b)
        body = wire::gzipDecompress(body, limit);
    QCborParserError err;
    const QCborValue v = QCborValue::fromCbor(body, &err);
    if (err.error != QCborError::NoError || !v.isMap())
        throw std::runtime_error("malformed request body");
    return v.toMap();
}

// Ends reading on every accepted connection of this server's port. A pool
// thread waiting on an idle keep-alive connection then sees the end of input
// and returns; a call still running finishes and sends its reply.
void shutDownReading(int port)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent *e = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        struct stat st;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t len = sizeof local;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &len) != 0)
            continue;
        int localPort = -1;
        if (local.ss_family == AF_INET)
            localPort = ntohs(reinterpret_cast<const sockaddr_in &>(local).sin_port);
        else if (local.ss_family == AF_INET6)
            localPort = ntohs(reinterpret_cast<const sockaddr_in6 &>(local).sin6_port);
        len = sizeof peer;
        if (localPort == port && getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &len) == 0)
            ::shutdown(int(fd), SHUT_RD);
    }
    closedir(dir);
}

} // namespace

HttpServer::HttpServer(ServerContext &ctx, const QString &certFile, const QString &keyFile) : FCtx(ctx)
{
    if (!certFile.isEmpty())
        FServer = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                       keyFile.toLocal8Bit().constData());
    else
        FServer = std::make_unique<httplib::Server>();
    // Address reuse only: a second server on the same port must fail to bind.
    FServer->set_socket_options([this](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void *>(&yes), sizeof yes);
        FListenSocket = sock;
    });
    FServer->set_tcp_nodelay(true);
    FServer->set_keep_alive_max_count(100000);
    FServer->set_keep_alive_timeout(60);
    FServer->set_payload_max_length(size_t(MaxBody));
    // Each open connection holds a pool thread while it lives (keep-alive
    // included), so the pool has room for every session the server allows.
    const size_t threads = size_t(std::max(8, ctx.config().maxSessions + 8));
    FServer->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    FServer->set_read_timeout(300);
    FServer->set_write_timeout(300);
    install();
}

HttpServer::~HttpServer() = default;

bool HttpServer::valid() const
{
    return FServer && FServer->is_valid();
}

int HttpServer::bind(const QString &host, int port)
{
    const std::string h = host.toStdString();
    if (port == 0)
        FPort = FServer->bind_to_any_port(h);
    else
        FPort = FServer->bind_to_port(h, port) ? port : -1;
    // The shared library listens with a backlog of 5, fixed when it was
    // built; a crowd connecting at once would be dropped past that. Listening
    // again on the bound socket raises it.
    if (FPort > 0 && ::listen(FListenSocket, SOMAXCONN) != 0)
        FPort = -1;
    return FPort;
}

void HttpServer::listen()
{
    FServer->listen_after_bind();
}

void HttpServer::stop()
{
    FServer->stop();
    if (FPort > 0)
        shutDownReading(FPort);
}

void HttpServer::install()
{
    FServer->Post("/login", [this](const httplib::Request &req, httplib::Response &res,
                                   const httplib::ContentReader &reader) { login(req, res, reader); });
    FServer->Post("/logout", [this](const httplib::Request &req, httplib::Response &res,
                                    const httplib::ContentReader &reader) {
        QByteArray ignored;
        const Body b = readBody(req, reader, MaxAnonymousBody, ignored);
        FCtx.logout(QString::fromStdString(req.get_header_value(wire::SessionHeader)));
        if (b == Body::Cut || b == Body::Unreadable)
            res.set_header("Connection", "close");
        res.status = 204;
    });
    FServer->Post("/call", [this](const httplib::Request &req, httplib::Response &res,
                                  const httplib::ContentReader &reader) { call(req, res, reader); });
    // Any other request with a body: refused, the body never kept. Without
    // these httplib would read it whole before answering 404.
    const auto notFound = [](const httplib::Request &req, httplib::Response &res,
                             const httplib::ContentReader &reader) {
        QByteArray ignored;
        if (const Body b = readBody(req, reader, 0, ignored); b == Body::Cut || b == Body::Unreadable)
            res.set_header("Connection", "close");
        replyError(req, res, 404, QStringLiteral("Not found."));
    };
    FServer->Post(".*", notFound);
    FServer->Put(".*", notFound);
    FServer->Patch(".*", notFound);
    FServer->Delete(".*", notFound);
}

void HttpServer::login(const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader)
{
    if (isCompressed(req)) {
        res.set_header("Connection", "close");
        replyError(req, res, 415, QStringLiteral("A login is sent uncompressed."));
        return;
    }
    QByteArray body;
    if (const Body b = readBody(req, reader, MaxAnonymousBody, body); b != Body::Ok) {
        refuseBody(req, res, b);
        return;
    }
    try {
        const QCborMap m = decodeBody(body, MaxAnonymousBody);
        const auto r = FCtx.login(m.value(QStringLiteral("user")).toString(),
                                  m.value(QStringLiteral("password")).toString(),
                                  QString::fromStdString(req.remote_addr));
        res.set_header(LoginDelayHeader, std::to_string(r.delay.count()));
        if (!r.ok) {
            replyError(req, res, 403, r.error);
            return;
        }
        QCborMap out;
        out.insert(QStringLiteral("token"), r.session->token);
        out.insert(QStringLiteral("kind"), QString(r.session->kind));
        out.insert(QStringLiteral("loginConfigured"), r.session->loginConfigured);
        out.insert(QStringLiteral("admin"), r.session->admin);
        reply(req, res, 200, out);
    } catch (const std::exception &e) {
        replyError(req, res, 500, QString::fromUtf8(e.what()));
    }
}

void HttpServer::call(const httplib::Request &req, httplib::Response &res,
                      const httplib::ContentReader &reader)
{
    // How long the call took here, up to its answer (a packet's rows follow it).
    const auto begun = std::chrono::steady_clock::now();
    const auto timing = [&] {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        res.set_header("Server-Timing", "app;dur=" + QByteArray::number(ms, 'f', 3).toStdString());
    };
    const QString token = QString::fromStdString(req.get_header_value(wire::SessionHeader));
    auto session = FCtx.find(token);
    QByteArray body;
    if (!session) {
        // The body of a call without a session is never kept.
        if (const Body b = readBody(req, reader, MaxAnonymousBody, body);
            b == Body::Cut || b == Body::Unreadable)
            res.set_header("Connection", "close");
        replyError(req, res, 401, QStringLiteral("Session expired or unknown; please log in again."));
        return;
    }
    if (const Body b = readBody(req, reader, MaxBody, body); b != Body::Ok) {
        refuseBody(req, res, b);
        return;
    }
    try {
        const QCborMap m = decodeBody(std::move(body), MaxBody);
        const QString cmd = m.value(QStringLiteral("cmd")).toString();
        QList<wire::Param> params;
        for (const QCborValue &v : m.value(QStringLiteral("params")).toArray())
            params << wire::decodeParam(v);
        wire::Param result;
        bool hasResult = false;
        std::unique_lock lock(session->callMutex);
        session->run([&] { methods::dispatch(*session, cmd, params, &result, &hasResult); });
        if (hasResult && result.type == 'R') {
            auto r = std::make_shared<PacketReply>();
            r->session = session;
            r->lock = std::move(lock);
            r->stream = result.value.value<std::shared_ptr<provider::PacketStream>>();
            result = {};
            r->head = wire::encodePacketReplyHead(params);
            timing();
            replyPacket(req, res, std::move(r));
            return;
        }
        lock.unlock();
        timing();
        replyBytes(req, res, 200, wire::encodeReply(params, hasResult ? &result : nullptr));
    } catch (const std::exception &e) {
        replyError(req, res, 500, QString::fromUtf8(e.what()));
    }
}
