#include "HttpServer.h"

#include "ServerContext.h"
#include "ServerMethods.h"
#include "wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <httplib.h>

namespace {

QByteArray toBody(const QCborMap &m)
{
    return QCborValue(m).toCbor();
}

void replyBytes(httplib::Response &res, int status, QByteArray body)
{
    if (body.size() > wire::GzipThreshold) {
        body = wire::gzipCompress(body);
        res.set_header("Content-Encoding", "gzip");
    }
    res.status = status;
    res.set_content(body.constData(), size_t(body.size()), wire::ContentType);
}

void reply(httplib::Response &res, int status, const QCborMap &m)
{
    replyBytes(res, status, toBody(m));
}

void replyError(httplib::Response &res, int status, const QString &msg)
{
    QCborMap m;
    m.insert(QStringLiteral("error"), msg);
    reply(res, status, m);
}

QCborMap readBody(const httplib::Request &req)
{
    QByteArray body(req.body.data(), qsizetype(req.body.size()));
    // httplib inflates gzip bodies itself; a body still framed as gzip is inflated here.
    if (body.size() >= 2 && uchar(body[0]) == 0x1f && uchar(body[1]) == 0x8b)
        body = wire::gzipDecompress(body, qsizetype(256) << 20);
    QCborParserError err;
    const QCborValue v = QCborValue::fromCbor(body, &err);
    if (err.error != QCborError::NoError || !v.isMap())
        throw std::runtime_error("malformed request body");
    return v.toMap();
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
    FServer->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void *>(&yes), sizeof yes);
    });
    FServer->set_tcp_nodelay(true);
    FServer->set_keep_alive_max_count(100000);
    FServer->set_keep_alive_timeout(60);
    FServer->set_payload_max_length(size_t(512) << 20);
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
        return FServer->bind_to_any_port(h);
    return FServer->bind_to_port(h, port) ? port : -1;
}

void HttpServer::listen()
{
    FServer->listen_after_bind();
}

void HttpServer::stop()
{
    FServer->stop();
}

void HttpServer::install()
{
    FServer->Post("/login", [this](const httplib::Request &req, httplib::Response &res) {
        try {
            const QCborMap m = readBody(req);
            const auto r = FCtx.login(m.value(QStringLiteral("user")).toString(),
                                      m.value(QStringLiteral("password")).toString());
            if (!r.ok) {
                replyError(res, 403, r.error);
                return;
            }
            QCborMap out;
            out.insert(QStringLiteral("token"), r.session->token);
            out.insert(QStringLiteral("kind"), QString(r.session->kind));
            out.insert(QStringLiteral("loginConfigured"), r.session->loginConfigured);
            out.insert(QStringLiteral("admin"), r.session->admin);
            reply(res, 200, out);
        } catch (const std::exception &e) {
            replyError(res, 500, QString::fromUtf8(e.what()));
        }
    });
    FServer->Post("/logout", [this](const httplib::Request &req, httplib::Response &res) {
        FCtx.logout(QString::fromStdString(req.get_header_value(wire::SessionHeader)));
        res.status = 204;
    });
    FServer->Post("/call", [this](const httplib::Request &req, httplib::Response &res) {
        const QString token = QString::fromStdString(req.get_header_value(wire::SessionHeader));
        auto session = FCtx.find(token);
        if (!session) {
            replyError(res, 401, QStringLiteral("Session expired or unknown; please log in again."));
            return;
        }
        try {
            const QCborMap m = readBody(req);
            const QString cmd = m.value(QStringLiteral("cmd")).toString();
            QList<wire::Param> params;
            for (const QCborValue &v : m.value(QStringLiteral("params")).toArray())
                params << wire::decodeParam(v);
            wire::Param result;
            bool hasResult = false;
            {
                std::lock_guard lock(session->callMutex);
                session->run([&] { methods::dispatch(*session, cmd, params, &result, &hasResult); });
            }
            replyBytes(res, 200, wire::encodeReply(params, hasResult ? &result : nullptr));
        } catch (const std::exception &e) {
            replyError(res, 500, QString::fromUtf8(e.what()));
        }
    });
}
