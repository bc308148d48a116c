// Request signing for the product-data web service, client half: the request
// time, headers and canonical request are built here; the signature comes
// from the server (ExecSigning), which keeps the secret key.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TDM;

namespace aws {

QString EncodeBase64(const QByteArray &bytes);
// YYYYMMDDTHHMMSSZ of the UTC time of `now`.
QString UtcAmzDate(const QDateTime &now);
// The date part of a request time, so both steps use one date.
QString UtcDateStamp(const QString &amzDate);
// Appends the five request headers ("name:value").
void AddPaapiHeaders(QStringList &headers, const QString &host, const QString &amzDate,
                     const QString &operation);
QString BuildCanonicalRequest(QString &signedHeaders, const QString &body, const QStringList &headers,
                              const QString &path);
QString BuildStringToSign(const QString &canonical, const QString &amzDate, const QString &dateStamp);
QString BuildAuthHeaderV4(const QString &accessKey, const QString &signature, const QString &dateStamp,
                          const QString &signedHeaders);
void GetPaapiOperation(const QString &body, QString &operation);
QString Sha256Hex(const QString &text);
QByteArray HmacSha256(const QString &message, const QByteArray &key);
QByteArray DeriveSigningKeyV4(const QString &secret, const QString &dateStamp, const QString &region,
                              const QString &service);
QString BytesToLowerHex(const QByteArray &bytes);

// The keys as the server tells them (never the secret).
struct TServiceSettings {
    QString AccessKey;
    QString Host;
    bool HasSecret = false;
};
TServiceSettings ReadServiceSettings(TDM &dm);
// Administrator: stores the keys on the server; an empty secret is kept as it is.
void WriteServiceSettings(TDM &dm, const QString &accessKey, const QString &host, const QString &secret);

// The signed REST address, "" when it cannot be signed.
QString SignQueryUrlV2(TDM &dm, const QString &url, const QString &amzDate);
// The header lines of a signed JSON request, the authorization line first.
QStringList SignJsonRequest(TDM &dm, const QString &host, const QString &body, const QString &operation,
                            const QString &amzDate);

} // namespace aws
