// The client end of the server link: logs in, keeps the session token and
// carries server method calls and provider calls over HTTP (see wire.h).
// Main thread only; every call blocks until the server answers.
#pragma once

#include "ProviderConnection.h"
#include "wire.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace httplib {
class Client;
}

// The server refused the login (403); the message is the server's.
class ELoginRefused : public ETransportError {
public:
    using ETransportError::ETransportError;
};

// The server no longer knows the session (401); the connection is closed.
class ESessionExpired : public ETransportError {
public:
    using ETransportError::ETransportError;
};

class TSQLConnection : public QObject, public IProviderConnection {
    Q_OBJECT
public:
    explicit TSQLConnection(QObject *parent = nullptr);
    ~TSQLConnection() override;

    // Read when the connection opens; changes apply at the next Open().
    QString HostName = QStringLiteral("localhost");
    QString Port = QStringLiteral("1230");
    QString UniqueId;
    QString DSAuthenticationUser;
    QString DSAuthenticationPassword;
    bool UseTls = false;
    QString CaFile; // with TLS: verify against this file, else the system store
    // Asks for gzip answers even where the server sees the client on its own
    // machine and would send them plain (a tunnel to a far server), and
    // compresses large request bodies to a server on loopback too.
    bool CompressAnswers = false;
    int ConnectTimeoutSec = 10;
    int ReadTimeoutSec = 300;

    // Runs before every open, while the connection is still closed.
    std::function<void(TSQLConnection &)> BeforeConnect;
    // Runs after every login, before the call that opened the connection; when
    // it throws, the new session is closed again and the error reaches the caller.
    std::function<void(TSQLConnection &)> AfterConnect;

    bool Connected() const { return !FToken.isEmpty(); }
    void setConnected(bool on);
    void Open();  // throws ELoginRefused or ETransportError
    void Close(); // forgets the session; nothing is sent

    // What the login answered.
    QString kind() const { return FKind; }
    bool loginConfigured() const { return FLoginConfigured; }
    bool admin() const { return FAdmin; }

    // Sends one command; opens the connection first when it is closed.
    // Every parameter the server returns replaces the one at its ordinal;
    // result (when given) receives the method's result.
    // Throws EServerError (the method raised) or ETransportError.
    void call(const QString &cmdText, QList<wire::Param> &params, wire::Param *result = nullptr);

    wire::Packet fetch(const QString &providerName) override;
    wire::Packet fetchFor(const QString &providerName, const QString &command, const QString &sql,
                          const QVariantList &args = {}) override;
    QCborMap fetchPacket(const QString &providerName); // the same packet as a CBOR map
    QCborMap applyDelta(const QString &providerName, const QCborMap &delta) override;

    struct Stats {
        qint64 requests = 0;
        qint64 bytesSent = 0;     // request bodies as sent (compressed when gzip)
        qint64 bytesReceived = 0; // response bodies after inflating
        qint64 compressedSent = 0;
        qint64 compressedReceived = 0;
        double serverMs = 0; // the server's own time for the calls, as it states it (Server-Timing)
    };
    const Stats &stats() const { return FStats; }
    void resetStats() { FStats = {}; }

private:
    bool onLoopback() const; // the server's host names this machine
    QByteArray post(const char *path, const QCborMap &body, int &status,
                    const std::function<void(const char *, size_t)> &onOk = {});
    QCborMap postForMap(const char *path, const QCborMap &body, int &status);
    void exchange(const QString &cmdText, QList<wire::Param> &params, wire::Param *result,
                  wire::Packet *packet);
    httplib::Client &client();

    std::unique_ptr<httplib::Client> FClient;
    QString FClientKey; // settings FClient was made with
    QString FToken;
    QString FKind;
    bool FLoginConfigured = false;
    bool FAdmin = false;
    Stats FStats;
};
