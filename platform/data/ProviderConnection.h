// What a TClientDataSet needs of the server link: fetch a provider's rows and
// send a delta back. TSQLConnection implements it over the wire; see wire.h.
#pragma once

#include "wire.h"

#include <QCborMap>
#include <QString>
#include <stdexcept>
#include <string>

// A server method raised: the message is the server's, unchanged.
class EServerError : public std::runtime_error {
public:
    explicit EServerError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The link itself failed: connection refused or reset, session expired,
// login refused. The application-wide handler restarts the program on these.
class ETransportError : public std::runtime_error {
public:
    explicit ETransportError(const QString &msg) : std::runtime_error(msg.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class IProviderConnection {
public:
    virtual ~IProviderConnection() = default;
    // Rows of the provider's current statement (wire.h packet).
    virtual wire::Packet fetch(const QString &providerName) = 0;
    // Sets a statement with one of the server's statement methods (command,
    // e.g. "ExecSQL") and returns the rows of providerName, in one exchange.
    // args: the values of the statement's "?", in order.
    virtual wire::Packet fetchFor(const QString &providerName, const QString &command, const QString &sql,
                                  const QVariantList &args = {})
    {
        (void)providerName, (void)command, (void)sql, (void)args;
        throw EServerError(QStringLiteral("This connection cannot set a statement."));
    }
    // Applies a delta (wire.h); returns {"errors": int, "message": text}.
    virtual QCborMap applyDelta(const QString &providerName, const QCborMap &delta) = 0;
};
