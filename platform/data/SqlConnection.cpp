/*
 * Carries provider calls to the server as CBOR over HTTP, within a session identified by a token.
 * The fetch and update methods build a parameter list and pass it to exchange, which logs in first
 * if needed, posts the request and feeds the answer to a reader as it arrives. Login uses the same
 * post routine, but reads its answer as one map. The HTTP client is built on first use and
 * discarded on a transport failure or on Close. Failures surface as distinct exceptions for server
 * errors, refused logins, expired sessions and a broken link.
 */
#include "SqlConnection.h"

#include <QCborArray>
#include <QCborParserError>
#include <QFile>
#include <csignal>
#include <httplib.h>
#include <stdexcept>

namespace {
const QString kError = QStringLiteral("error");

// Prefers the server's own text. An empty map, as from a body that was not CBOR, gives the
// fallback with the status, such as "Login failed (HTTP 502)".
QString errorText(const QCborMap &answer, int status, const char *fallback)
{
    const QString msg = answer.value(kError).toString();
    if (!msg.isEmpty())
        return msg;
    return QStringLiteral("%1 (HTTP %2)").arg(QLatin1String(fallback)).arg(status);
}
} // namespace

TSQLConnection::TSQLConnection(QObject *parent) : QObject(parent)
{
    // A server that closes a connection while we still send must end the
    // call with a transport error, not the program with SIGPIPE.
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(ignored);
}

TSQLConnection::~TSQLConnection()
{
    Close();
}

void TSQLConnection::setConnected(bool on)
{
    if (on)
        Open();
    else
        Close();
}

// Returns the kept client or builds one from the current settings. Later changes to host, port,
// TLS or timeouts take effect only once FClient has been reset. The reference is valid until that
// reset.
httplib::Client &TSQLConnection::client()
{
    if (FClient)
        return *FClient;
    bool ok = false;
    const int port = Port.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw ETransportError(QStringLiteral("Invalid server port \"%1\"").arg(Port));
    QString host = HostName.trimmed();
    // A bare IPv6 address needs brackets to keep its colons apart from the port: "::1" with port
    // 8080 becomes "[::1]:8080".
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    const QString url = (UseTls ? QStringLiteral("https://") : QStringLiteral("http://")) + host + u':' +
                        QString::number(port);
    auto cli = std::make_unique<httplib::Client>(url.toStdString());
    if (!cli->is_valid())
        throw ETransportError(QStringLiteral("Invalid server address %1").arg(url));
    cli->set_keep_alive(true);
    cli->set_tcp_nodelay(true); // headers and body go out in separate writes
    cli->set_decompress(true);
    cli->set_compress(false); // request bodies are compressed here, by the wire rule
    cli->set_connection_timeout(ConnectTimeoutSec, 0);
    cli->set_read_timeout(ReadTimeoutSec, 0);
    cli->set_write_timeout(ReadTimeoutSec, 0);
    if (UseTls) {
        cli->enable_server_certificate_verification(true);
        if (!CaFile.isEmpty())
            cli->set_ca_cert_path(QFile::encodeName(CaFile).toStdString());
    }
    // Stored only when fully configured, so a throw above leaves no half-built client behind.
    FClient = std::move(cli);
    return *FClient;
}

// Judges by the spelling of the host name alone; nothing is resolved.
bool TSQLConnection::onLoopback() const
{
    const QString h = HostName.trimmed().toLower();
    return h == QLatin1String("localhost") || h.startsWith(QLatin1String("127.")) ||
           h == QLatin1String("::1");
}

// Sends one request and sets status from the answer. With a 200 and an onOk the body goes to the
// callback and the return value is empty; otherwise the body is returned. HTTP error statuses do
// not throw here, so callers must check status; a failed link does throw.
QByteArray TSQLConnection::post(const char *path, const QCborMap &body, int &status,
                                const std::function<void(const char *, size_t)> &onOk)
{
    QByteArray data = body.toCborValue().toCbor();
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    // "identity;q=0" tells the server that an uncompressed answer is not acceptable; plain "gzip"
    // leaves it the choice.
    req.headers = {{"Accept-Encoding", CompressAnswers ? "gzip, identity;q=0" : "gzip"},
                   {"Content-Type", wire::ContentType}};
    if (!FToken.isEmpty())
        req.headers.emplace(wire::SessionHeader, FToken.toStdString());
    // As the server does: on loopback compressing costs more than it saves.
    if (data.size() > wire::GzipThreshold && (CompressAnswers || !onLoopback())) {
        data = wire::gzipCompress(data);
        req.headers.emplace("Content-Encoding", "gzip");
        ++FStats.compressedSent;
    }
    req.body.assign(data.constData(), size_t(data.size()));
    // A 200 answer goes to onOk as it arrives (inflated); any other is kept whole.
    QByteArray whole;
    std::exception_ptr failed;
    // Runs once the headers are in and before any body bytes, so the receiver below can already
    // rely on status.
    req.response_handler = [&](const httplib::Response &r) {
        status = r.status;
        if (r.get_header_value("Content-Encoding") == "gzip")
            ++FStats.compressedReceived;
        const std::string timing = r.get_header_value("Server-Timing");
        // Skips the four characters of "dur=": "total;dur=12.5" adds 12.5. Text that does not
        // parse as a number adds 0.
        if (const size_t at = timing.find("dur="); at != std::string::npos)
            FStats.serverMs += QByteArray::fromStdString(timing.substr(at + 4)).toDouble();
        return true;
    };
    req.content_receiver = [&](const char *bytes, size_t n, uint64_t, uint64_t) {
        // Counts inflated bytes, whereas bytesSent counts the body after compression.
        FStats.bytesReceived += qint64(n);
        if (failed)
            return true; // the rest is read and dropped: the connection stays usable
        if (status != 200 || !onOk) {
            whole.append(bytes, qsizetype(n));
            return true;
        }
        // The callback's exception is held back rather than thrown through the HTTP library, and
        // is rethrown once the exchange has ended.
        try {
            onOk(bytes, n);
        } catch (...) {
            failed = std::current_exception();
        }
        return true;
    };
    auto &cli = client();
    ++FStats.requests;
    FStats.bytesSent += data.size();
    httplib::Result res = cli.send(req);
    if (!res) {
        const QString reason = QString::fromStdString(httplib::to_string(res.error()));
        // A half-dead socket must not be reused by the next call.
        FClient.reset();
        throw ETransportError(QStringLiteral("Connection to %1:%2 failed: %3").arg(HostName, Port, reason));
    }
    status = res->status;
    // Reached only when the link held up; a transport failure takes precedence over an error from
    // the callback.
    if (failed)
        std::rethrow_exception(failed);
    return whole;
}

// For answers small enough to be read whole. An unreadable body is an error only with status 200;
// with any other status it yields an empty map, so that the caller can report the status instead.
QCborMap TSQLConnection::postForMap(const char *path, const QCborMap &body, int &status)
{
    QCborParserError perr;
    const QCborValue v = QCborValue::fromCbor(post(path, body, status), &perr);
    if (perr.error != QCborError::NoError || !v.isMap()) {
        if (status == 200)
            throw ETransportError(QStringLiteral("Malformed answer from the server"));
        return {};
    }
    return v.toMap();
}

// Logs in and stores the session; does nothing when already connected. The session fields are set
// only after the answer has passed all checks, so a refused login leaves them untouched.
void TSQLConnection::Open()
{
    if (Connected())
        return;
    if (BeforeConnect)
        BeforeConnect(*this);
    FClient.reset(); // settings may have changed in BeforeConnect
    const QCborMap body{{QStringLiteral("user"), DSAuthenticationUser},
                        {QStringLiteral("password"), DSAuthenticationPassword},
                        {QStringLiteral("uniqueId"), UniqueId}};
    int status = 0;
    const QCborMap answer = postForMap("/login", body, status);
    if (status == 403)
        throw ELoginRefused(errorText(answer, status, "Login refused"));
    if (status != 200)
        throw ETransportError(errorText(answer, status, "Login failed"));
    const QString token = answer.value(QStringLiteral("token")).toString();
    if (token.isEmpty())
        throw ETransportError(QStringLiteral("Malformed answer from the server"));
    FToken = token;
    FKind = answer.value(QStringLiteral("kind")).toString();
    FLoginConfigured = answer.value(QStringLiteral("loginConfigured")).toBool();
    FAdmin = answer.value(QStringLiteral("admin")).toBool();
    // Runs with the session already in place, so the handler can make calls. If it throws, the new
    // session is closed again and the caller gets the handler's exception.
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

// Can be called repeatedly: without a token or a client no request is sent, and only the local
// state is cleared.
void TSQLConnection::Close()
{
    // Ends the session on the server too, so that it stops holding the library
    // open; a server that cannot be reached forgets it when it expires.
    if (!FToken.isEmpty() && FClient) {
        // Limits the wait for an answer to 2 seconds, as the result of the logout is ignored. The
        // client is discarded below, so the short timeout does not reach later calls.
        FClient->set_read_timeout(2, 0);
        httplib::Headers headers{{wire::SessionHeader, FToken.toStdString()}};
        FClient->Post("/logout", headers, "", 0, wire::ContentType);
    }
    FToken.clear();
    FKind.clear();
    FLoginConfigured = false;
    FAdmin = false;
    FClient.reset();
}

void TSQLConnection::call(const QString &cmdText, QList<wire::Param> &params, wire::Param *result)
{
    exchange(cmdText, params, result, nullptr);
}

// Common path of all calls. The reader gets params, result and packet and fills them from the
// answer; either pointer may be null when the caller has no use for it.
void TSQLConnection::exchange(const QString &cmdText, QList<wire::Param> &params, wire::Param *result,
                              wire::Packet *packet)
{
    if (!Connected())
        Open();
    QCborArray sent;
    for (const auto &p : params)
        sent.append(wire::encodeParam(p));
    const QCborMap body{{QStringLiteral("cmd"), cmdText}, {QStringLiteral("params"), sent}};
    int status = 0;
    // Rows are decoded while the server still sends the next ones.
    wire::ReplyReader reader(params, result, packet);
    QByteArray answer;
    try {
        answer = post("/call", body, status,
                      [&](const char *bytes, size_t n) { reader.feed(bytes, qsizetype(n)); });
        // Only a 200 body was fed to the reader; for other statuses it is in answer and is handled
        // below.
        if (status == 200)
            reader.finish();
    } catch (const wire::RemoteError &e) {
        throw EServerError(QString::fromUtf8(e.what()));
    } catch (const wire::MalformedData &e) {
        throw ETransportError(
            QStringLiteral("Malformed answer from the server: %1").arg(QString::fromUtf8(e.what())));
    }
    if (status != 200) {
        // A body that is not a CBOR map turns into an empty map, and errorText then falls back to
        // the status.
        const QCborMap error = QCborValue::fromCbor(answer).toMap();
        if (status == 401) {
            // Clears the token before the caller sees the exception, so a retry does not send the
            // expired one again.
            Close();
            throw ESessionExpired(errorText(error, status, "Session expired"));
        }
        // Status 500 carries an error raised by the server's method, passed on with its text
        // unchanged; the remaining statuses count as link failures.
        if (status == 500)
            throw EServerError(error.value(kError).toString());
        throw ETransportError(errorText(error, status, "Unexpected answer from the server"));
    }
}

wire::Packet TSQLConnection::fetch(const QString &providerName)
{
    QList<wire::Param> params{wire::Param::str(providerName)};
    wire::Packet packet;
    exchange(QStringLiteral("Provider.Fetch"), params, nullptr, &packet);
    return packet;
}

// Uses the same server command as fetch with a longer list: provider, command and statement, plus
// a fourth parameter holding the values if there are any. Statement and rows thus share one round
// trip.
wire::Packet TSQLConnection::fetchFor(const QString &providerName, const QString &command, const QString &sql,
                                      const QVariantList &args)
{
    QList<wire::Param> params{wire::Param::str(providerName), wire::Param::str(command),
                              wire::Param::str(sql)};
    if (!args.isEmpty())
        params << wire::statementArgs(args);
    wire::Packet packet;
    exchange(QStringLiteral("Provider.Fetch"), params, nullptr, &packet);
    return packet;
}

// Unlike fetch, asks for the rows as the call's result, and returns them as one map instead of a
// decoded packet.
QCborMap TSQLConnection::fetchPacket(const QString &providerName)
{
    QList<wire::Param> params{wire::Param::str(providerName)};
    wire::Param result{'p', {}};
    call(QStringLiteral("Provider.Fetch"), params, &result);
    return result.toPacket();
}

// Errors the server reports inside the returned map do not throw here, so the caller has to look
// at its error count.
QCborMap TSQLConnection::applyDelta(const QString &providerName, const QCborMap &delta)
{
    QList<wire::Param> params{wire::Param::str(providerName), wire::Param::packet(delta)};
    wire::Param result{'p', {}};
    call(QStringLiteral("Provider.ApplyUpdates"), params, &result);
    return result.toPacket();
}
