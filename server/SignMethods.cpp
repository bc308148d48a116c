// ExecSigning: requests to the product-data web service are signed here, so
// the service's secret key stays in the library's server-only secrets table
// and never reaches a client.
//
// Request packet {"op": ...}:
//   "settings"                             -> {"accessKey", "host", "hasSecret"}
//   "set" {"accessKey", "host", "secret"?} -> {} (administrator only; a missing
//                                             "secret" keeps the stored one)
//   "v2" {"url", "amzDate"}                -> {"url": the signed REST address, "" when
//                                             it cannot be signed}
//   "v4" {"canonical", "amzDate"}          -> {"authorization": header value}
// amzDate is the client's one request time (YYYYMMDDTHHMMSSZ); the date stamp
// of a V4 signature is its first eight characters.
#include "Secrets.h"
#include "ServerContext.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QCborMap>
#include <QRegularExpression>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

using wire::Param;

namespace methods {

namespace {

// These three names are the keys of the stored values; "set" writes under them and readKeys reads
// them back, so renaming one loses sight of what libraries already hold.
const QString AccessKeyName = QStringLiteral("AWS_ACCESS_KEY");
const QString SecretName = QStringLiteral("AWS_SECRET_KEY");
const QString HostName = QStringLiteral("AWS_HOST");
// Region and Service enter both the scope text and the key derivation of signV4; the two uses must
// agree or the signature does not verify.
const QString Region = QStringLiteral("us-east-1");
const QString Service = QStringLiteral("ProductAdvertisingAPI");
// The longest text accepted for signing, this length included. signV2 measures the finished text
// to sign, signV4 the canonical request.
constexpr qsizetype MaxSigned = 65535;

struct Keys {
    QString accessKey, secret, host;
};

// The keys belong to the session's open library, so another library can have other keys.
// ensureTable comes before the reads.
Keys readKeys(Session &s)
{
    return s.context().withOwner(s.libraryFile(), [](QSqlDatabase &owner) {
        secrets::ensureTable(owner);
        Keys k;
        k.accessKey = secrets::read(owner, AccessKeyName);
        k.secret = secrets::read(owner, SecretName);
        k.host = secrets::read(owner, HostName);
        return k;
    });
}

// Returns the raw 32 bytes, not hex, because signV4 uses one result as the key of the next call.
// Callers encode the last one themselves.
QByteArray hmac(const QByteArray &key, const QByteArray &msg)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char *>(msg.constData()), size_t(msg.size()), out, &len))
        fail(QStringLiteral("SHA256 hashing is not available!"));
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

// 64 lower-case hex digits, the form in which V4 expects a hash.
QString sha256Hex(const QByteArray &data)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), SHA256_DIGEST_LENGTH).toHex());
}

QByteArray base64(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Each started group of three bytes becomes four characters, and EVP_EncodeBlock adds a
    // closing zero byte, hence the + 1. A 32-byte HMAC gives 4 * (34 / 3) = 44 characters in a
    // buffer of 45, which truncate cuts back to 44.
    QByteArray out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
    out.truncate(n);
    return out;
}

// The fixed positions checked here are what the mid() calls of signV2 and the left(8) of signV4
// rely on, so this must run before either.
bool validAmzDate(const QString &d)
{
    static const QRegularExpression re(QStringLiteral("^\\d{8}T\\d{6}Z$"));
    return re.match(d).hasMatch();
}

// The host is required as well, since both signers compare the request with it. "settings" skips
// this check and can therefore report values that are still empty.
void requireKeys(const Keys &k)
{
    if (k.secret.isEmpty() || k.accessKey.isEmpty() || k.host.isEmpty())
        fail(QStringLiteral("ERROR! The product-data web service keys are not set."));
}

// The REST form: parameters sorted by their whole text, not encoded again.
QString signV2(const Keys &k, QString url, const QString &amzDate)
{
    // The colons stand escaped already.
    const QString colon = QStringLiteral("%3A");
    // 20240305T070809Z becomes 2024-03-05T07%3A08%3A09Z.
    const QString ts = amzDate.mid(0, 4) + QLatin1Char('-') + amzDate.mid(4, 2) + QLatin1Char('-') +
                       amzDate.mid(6, 2) + QLatin1Char('T') + amzDate.mid(9, 2) + colon + amzDate.mid(11, 2) +
                       colon + amzDate.mid(13, 2) + QLatin1Char('Z');
    if (!url.contains(QLatin1String("&AWSAccessKeyId=")))
        url += QStringLiteral("&AWSAccessKeyId=") + k.accessKey;
    // Added before the sort, because these parameters are part of the signed text.
    url +=
        QStringLiteral("&Timestamp=") + ts + QStringLiteral("&SignatureMethod=HmacSHA256&Version=2009-01-01");
    // The signature covers the escaped text, so this has to happen before signing; the same text
    // is then returned as the address.
    url.replace(QLatin1Char(','), QStringLiteral("%2C"));
    url.replace(QLatin1Char(';'), QStringLiteral("%3B"));
    // From here on, an address that does not fit yields an empty result instead of an error. The 7
    // below is the length of this prefix.
    if (!url.startsWith(QLatin1String("http://")))
        return {};
    url = url.mid(7);
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString host = url.left(slash);
    const qsizetype q = url.indexOf(QLatin1Char('?'), slash);
    if (q < 0)
        return {};
    // Only requests to the configured host are signed. A port is part of the comparison, as host
    // is everything up to the first slash.
    if (host.compare(k.host, Qt::CaseInsensitive) != 0)
        return {};
    const QString path = url.mid(slash, q - slash);
    QStringList params = url.mid(q + 1).split(QLatin1Char('&'));
    if (!params.isEmpty() && params.last().isEmpty())
        params.removeLast();
    if (params.isEmpty())
        return {};
    // V2 wants byte order, not a language's order. QString::compare goes by character code, so
    // capitals come before small letters: "Version=..." sorts ahead of "item=...".
    std::stable_sort(params.begin(), params.end(),
                     [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    const QString query = params.join(QLatin1Char('&'));
    const QByteArray toSign =
        (QStringLiteral("GET\n") + host + QLatin1Char('\n') + path + QLatin1Char('\n') + query).toLatin1();
    if (toSign.size() > MaxSigned)
        return {};
    QString sig = QString::fromLatin1(base64(hmac(k.secret.toUtf8(), toSign)));
    // A bare + in a query would be read as a space. The 32-byte HMAC always ends in one =, so the
    // signature ends in %3D.
    sig.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    sig.replace(QLatin1Char('='), QStringLiteral("%3D"));
    // The query goes out in its sorted form; Signature is added last because it cannot be part of
    // what it signs.
    return QStringLiteral("http://") + host + path + QLatin1Char('?') + query +
           QStringLiteral("&Signature=") + sig;
}

// The JSON form: the signature of a canonical request the client built.
QString signV4(const Keys &k, const QString &canonical, const QString &amzDate)
{
    const QStringList lines = canonical.split(QLatin1Char('\n'));
    // The minimum of six lines also keeps the index size - 2 further down valid.
    if (canonical.size() > MaxSigned || lines.size() < 6 || lines.at(0) != QLatin1String("POST"))
        fail(QStringLiteral("ERROR! Not a request that can be signed."));
    // Whole lines are compared, exactly and with case, so "host:" must be followed directly by the
    // stored host. The time must equal amzDate because that value also goes into the text to sign.
    if (!lines.contains(QStringLiteral("host:") + k.host) ||
        !lines.contains(QStringLiteral("x-amz-date:") + amzDate))
        fail(QStringLiteral("ERROR! The request names another host or time."));
    // For 20240305T070809Z the scope is 20240305/us-east-1/ProductAdvertisingAPI/aws4_request.
    const QString dateStamp = amzDate.left(8);
    const QString scope =
        dateStamp + QLatin1Char('/') + Region + QLatin1Char('/') + Service + QStringLiteral("/aws4_request");
    const QString toSign = QStringLiteral("AWS4-HMAC-SHA256\n") + amzDate + QLatin1Char('\n') + scope +
                           QLatin1Char('\n') + sha256Hex(canonical.toUtf8());
    // Each result is the key of the next step, so the order date, region, service, terminator is
    // fixed, and it mirrors the parts of scope. The derived key holds for one day, region and
    // service.
    QByteArray key = hmac((QStringLiteral("AWS4") + k.secret).toUtf8(), dateStamp.toUtf8());
    key = hmac(key, Region.toUtf8());
    key = hmac(key, Service.toUtf8());
    key = hmac(key, QByteArrayLiteral("aws4_request"));
    const QString signature = QString::fromLatin1(hmac(key, toSign.toUtf8()).toHex());
    // A canonical request ends with the signed header names and then the payload hash, so the
    // names stand second to last. A line break after the hash would shift this to the hash itself.
    const QString signedHeaders = lines.at(lines.size() - 2);
    return QStringLiteral("AWS4-HMAC-SHA256 Credential=") + k.accessKey + QLatin1Char('/') + scope +
           QStringLiteral(" SignedHeaders=") + signedHeaders + QStringLiteral(" Signature=") + signature;
}

void execSigning(Session &s, QList<Param> &p, Param &r)
{
    // p[0] relies on the one-packet signature given in registerSignMethods.
    const QCborMap req = p[0].toPacket();
    const QString op = req.value(QStringLiteral("op")).toString();
    QCborMap out;
    if (op == QLatin1String("set")) {
        requireAdmin(s, QStringLiteral("Setting the web service keys"));
        const QString accessKey = req.value(QStringLiteral("accessKey")).toString().trimmed();
        const QString host = req.value(QStringLiteral("host")).toString().trimmed();
        // Presence counts, not content: a secret sent as empty text is still written. Unlike the
        // other two values it is not trimmed.
        const bool hasSecret = req.contains(QStringLiteral("secret"));
        const QString secret = req.value(QStringLiteral("secret")).toString();
        // Takes letters, digits, dots and hyphens with an optional port, such as example.org:8080,
        // but no scheme or path. An empty host passes too; signing then stops in requireKeys.
        static const QRegularExpression hostRe(QStringLiteral("^[A-Za-z0-9.-]{0,253}(:\\d{1,5})?$"));
        if (!hostRe.match(host).hasMatch())
            fail(QStringLiteral("ERROR! Not a host name: \"%1\"").arg(host));
        if (secret.size() > 255 || accessKey.size() > 255)
            fail(QStringLiteral("ERROR! A key is longer than 255 characters."));
        s.context().withOwner(s.libraryFile(), [&](QSqlDatabase &owner) {
            secrets::writeValue(owner, AccessKeyName, accessKey);
            secrets::writeValue(owner, HostName, host);
            if (hasSecret)
                secrets::writeValue(owner, SecretName, secret);
            return 0;
        });
    } else if (op == QLatin1String("settings")) {
        const Keys k = readKeys(s);
        out.insert(QStringLiteral("accessKey"), k.accessKey);
        out.insert(QStringLiteral("host"), k.host);
        out.insert(QStringLiteral("hasSecret"), !k.secret.isEmpty());
    } else if (op == QLatin1String("v2") || op == QLatin1String("v4")) {
        const QString amzDate = req.value(QStringLiteral("amzDate")).toString();
        if (!validAmzDate(amzDate))
            fail(QStringLiteral("ERROR! Not a request time: \"%1\"").arg(amzDate));
        // Read afresh for each request, so keys changed by "set" apply from the next signature on.
        const Keys k = readKeys(s);
        requireKeys(k);
        if (op == QLatin1String("v2"))
            out.insert(QStringLiteral("url"),
                       signV2(k, req.value(QStringLiteral("url")).toString(), amzDate));
        else
            out.insert(QStringLiteral("authorization"),
                       signV4(k, req.value(QStringLiteral("canonical")).toString(), amzDate));
    } else {
        // A missing op ends here too, since it reads as empty text.
        fail(QStringLiteral("ERROR! Unknown signing request."));
    }
    r = Param::packet(out);
}

} // namespace

void registerSignMethods(Registry &m)
{
    // One packet in, one packet out; execSigning answers with a packet even for "set", where it is
    // empty.
    add(m, "ExecSigning", "p", 'p', execSigning);
}

} // namespace methods
