/*
 * Builds the text pieces of AWS Signature Version 4 for the product API and passes signing
 * requests to the server client of TDM as CBOR maps, with "op" naming the action. SignJsonRequest
 * assembles the headers, derives the canonical request from them, and puts the authorization value
 * from the reply in front of the list. One amzDate string has to serve the headers and the signing
 * request alike, because the signature covers it. The functions keep no state between calls.
 */
#include "ServiceSigning.h"

#include "DataModule.h"

#include <QCborMap>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTimeZone>

namespace aws {

namespace {
// Follows the date stamp directly, hence the leading slash. The string to sign and the Credential
// field share it, since the signature only verifies when both carry the same scope.
const QString Scope = QStringLiteral("/us-east-1/ProductAdvertisingAPI/aws4_request");
} // namespace

QString EncodeBase64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString UtcAmzDate(const QDateTime &now)
{
    // Converts to UTC before formatting; the quotes keep T and Z literal. 14:07:09 at +02:00 gives
    // a time part of T120709Z.
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString UtcDateStamp(const QString &amzDate)
{
    return amzDate.left(8);
}

void AddPaapiHeaders(QStringList &headers, const QString &host, const QString &amzDate,
                     const QString &operation)
{
    // Signature Version 4 wants header names in lower case and sorted. BuildCanonicalRequest keeps
    // the order it is given, so a new header must be inserted at its alphabetical place here.
    headers << QStringLiteral("content-encoding:amz-1.0")
            << QStringLiteral("content-type:application/json; charset=utf-8")
            << QStringLiteral("host:") + host << QStringLiteral("x-amz-date:") + amzDate
            << QStringLiteral("x-amz-target:com.amazon.paapi5.v1.ProductAdvertisingAPIv1.") + operation;
}

QString BuildCanonicalRequest(QString &signedHeaders, const QString &body, const QStringList &headers,
                              const QString &path)
{
    // The second newline closes an empty query string line. Only the path is lowered:
    // "/paapi5/GetItems" is signed as "/paapi5/getitems".
    QString c = QStringLiteral("POST\n") + path.toLower() + QStringLiteral("\n\n");
    QStringList names;
    for (const QString &h : headers) {
        c += h + QLatin1Char('\n');
        names << h.section(QLatin1Char(':'), 0, 0);
    }
    // An empty line must end the header block before the list of signed names.
    c += QLatin1Char('\n');
    signedHeaders = names.join(QLatin1Char(';'));
    c += signedHeaders + QLatin1Char('\n');
    c += Sha256Hex(body);
    return c;
}

QString BuildStringToSign(const QString &canonical, const QString &amzDate, const QString &dateStamp)
{
    return QStringLiteral("AWS4-HMAC-SHA256\n") + amzDate + QLatin1Char('\n') + dateStamp + Scope +
           QLatin1Char('\n') + Sha256Hex(canonical);
}

QString BuildAuthHeaderV4(const QString &accessKey, const QString &signature, const QString &dateStamp,
                          const QString &signedHeaders)
{
    return QStringLiteral("Authorization:AWS4-HMAC-SHA256 Credential=") + accessKey + QLatin1Char('/') +
           dateStamp + Scope + QStringLiteral(" SignedHeaders=") + signedHeaders +
           QStringLiteral(" Signature=") + signature;
}

void GetPaapiOperation(const QString &body, QString &operation)
{
    // Matches exactly one space after the colon, so compact JSON is not recognised; operation then
    // keeps its previous value.
    static const QString marker = QStringLiteral("\"Operation\": \"");
    const qsizetype p = body.indexOf(marker);
    if (p < 0)
        return;
    const qsizetype q = body.indexOf(QLatin1Char('"'), p + marker.size());
    if (q < 0)
        return;
    // For {"Operation": "GetItems"} p is 1, the marker is 14 long and q is 23, which leaves 8
    // characters from position 15.
    operation = body.mid(p + marker.size(), q - p - marker.size());
}

QString Sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray HmacSha256(const QString &message, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(message.toUtf8(), key, QCryptographicHash::Sha256);
}

QByteArray DeriveSigningKeyV4(const QString &secret, const QString &dateStamp, const QString &region,
                              const QString &service)
{
    // Each HMAC result is the key of the next step, as raw bytes and not hex. The order date,
    // region, service, terminator is fixed by the standard.
    QByteArray k = HmacSha256(dateStamp, (QStringLiteral("AWS4") + secret).toUtf8());
    k = HmacSha256(region, k);
    k = HmacSha256(service, k);
    return HmacSha256(QStringLiteral("aws4_request"), k);
}

QString BytesToLowerHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

TServiceSettings ReadServiceSettings(TDM &dm)
{
    QCborMap req;
    req.insert(QStringLiteral("op"), QStringLiteral("settings"));
    const QCborMap r = dm.ServerMethods1Client()->ExecSigning(req);
    TServiceSettings s;
    s.AccessKey = r.value(QStringLiteral("accessKey")).toString();
    s.Host = r.value(QStringLiteral("host")).toString();
    s.HasSecret = r.value(QStringLiteral("hasSecret")).toBool();
    return s;
}

void WriteServiceSettings(TDM &dm, const QString &accessKey, const QString &host, const QString &secret)
{
    QCborMap req;
    req.insert(QStringLiteral("op"), QStringLiteral("set"));
    req.insert(QStringLiteral("accessKey"), accessKey);
    req.insert(QStringLiteral("host"), host);
    // An empty secret is left out of the request instead of being sent as an empty value.
    if (!secret.isEmpty())
        req.insert(QStringLiteral("secret"), secret);
    dm.ServerMethods1Client()->ExecSigning(req);
}

QString SignQueryUrlV2(TDM &dm, const QString &url, const QString &amzDate)
{
    QCborMap req;
    req.insert(QStringLiteral("op"), QStringLiteral("v2"));
    req.insert(QStringLiteral("url"), url);
    req.insert(QStringLiteral("amzDate"), amzDate);
    return dm.ServerMethods1Client()->ExecSigning(req).value(QStringLiteral("url")).toString();
}

QStringList SignJsonRequest(TDM &dm, const QString &host, const QString &body, const QString &operation,
                            const QString &amzDate)
{
    QStringList headers;
    AddPaapiHeaders(headers, host, amzDate, operation);
    QString signedHeaders;
    const QString canonical =
        BuildCanonicalRequest(signedHeaders, body, headers, QStringLiteral("/paapi5/") + operation);
    QCborMap req;
    req.insert(QStringLiteral("op"), QStringLiteral("v4"));
    req.insert(QStringLiteral("canonical"), canonical);
    req.insert(QStringLiteral("amzDate"), amzDate);
    const QString auth =
        dm.ServerMethods1Client()->ExecSigning(req).value(QStringLiteral("authorization")).toString();
    // Added only after the canonical request is built, as the signature cannot cover its own
    // header.
    headers.prepend(QStringLiteral("Authorization:") + auth);
    return headers;
}

} // namespace aws
