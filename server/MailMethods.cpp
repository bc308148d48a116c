// SendMail: one message to its recipients over SMTP with the settings of the
// session's library (OPTIONS row; the password from the secrets table, so it
// never leaves the server). TLS is required before anything else is said:
// implicit TLS when SMTPUSESSL is set, else STARTTLS, and the server's
// certificate is verified (against QUEN_SMTP_CA_FILE when that is set, else
// the system store).
//
// Request packet: {"to": [address, ...], "subject": text, "body": text}
// Reply packet:   {"ok": bool, "error": text, "log": text (the server's lines),
//                  "connectFailed": bool (the SMTP server was not reached or
//                  refused the session: every further message would fail alike)}
#include "Secrets.h"
#include "ServerContext.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <curl/curl.h>
#include <memory>

using wire::Param;

namespace methods {

namespace {

// The limit counts entries of "to", duplicates included: 100 pass, and 101 are refused before the
// settings are read.
constexpr int MaxRecipients = 100;

// Filled by readSettings and checked by sendMail, so a value in here has not yet been proved
// usable. The password stays empty unless auth is set.
struct SmtpSettings {
    QString host, from, reply, signon, userId, password;
    int port = 0;
    bool auth = false, implicitTls = false;
};

// One plain address, nothing a header or an SMTP command could be split with.
bool isValidAddress(const QString &a)
{
    // Spaces, commas, angle brackets and non-ASCII letters cannot match, so an address can be put
    // between < and >, joined with commas and passed through toLatin1 without loss. The $ also
    // accepts one final line feed, so the trimming done by the callers is part of this check. A
    // domain without a dot passes.
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return a.size() <= 254 && re.match(a).hasMatch();
}

bool isValidHostName(const QString &h)
{
    // The host and greeting names are pasted into the URL, so a slash, colon or @ must not get
    // through; an IPv6 literal is therefore refused too.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9.-]{1,253}$"));
    return re.match(h).hasMatch();
}

QString optionText(const QSqlRecord &rec, const char *column)
{
    // A column the table lacks reads the same as a blank one, so the checks in sendMail decide
    // what a missing setting means.
    const int i = rec.indexOf(QLatin1String(column));
    return i < 0 ? QString() : rec.value(i).toString().trimmed();
}

SmtpSettings readSettings(Session &s)
{
    QSqlQuery q(s.library());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM OPTIONS ROWS 1")))
        fail(q.lastError().text());
    if (!q.next())
        fail(QStringLiteral("ERROR! The library has no options row."));
    const QSqlRecord rec = q.record();
    SmtpSettings st;
    st.host = optionText(rec, "SMTPSERVER");
    // Text that is not a number gives 0, which the port range check in sendMail refuses.
    st.port = optionText(rec, "SMTPPORT").toInt();
    st.from = optionText(rec, "SMTPFROM");
    st.reply = optionText(rec, "SMTPREPLY");
    st.signon = optionText(rec, "SMTPSIGNON");
    st.userId = optionText(rec, "SMTPUSERID");
    st.auth = optionText(rec, "SMTPTYPE").toInt() != 0;
    st.implicitTls = optionText(rec, "SMTPUSESSL").compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    q.finish();
    // The password is fetched over the owner connection, and only when the settings ask for a
    // login.
    if (st.auth)
        st.password = s.context().withOwner(s.libraryFile(), [](QSqlDatabase &owner) {
            return secrets::read(owner, QStringLiteral("SMTPPASS"));
        });
    return st;
}

// A header value: ASCII as it stands, anything else as an RFC 2047 word.
QByteArray headerText(const QString &text)
{
    bool ascii = true;
    // Control characters count as non-ASCII here, so they end up inside the base64 text and never
    // stand raw in a header. "Café" becomes =?UTF-8?B?Q2Fmw6k=?=.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray buildMessage(const SmtpSettings &st, const QStringList &to, const QString &subject,
                        const QString &body)
{
    // Relies on sendMail having checked the sender, reply and recipient addresses: they are
    // written into the headers as they are.
    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + st.from.toLatin1() + "\r\n";
    if (!st.reply.isEmpty())
        m += "Reply-To: " + st.reply.toLatin1() + "\r\n";
    m += "To: " + to.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    m += "Subject: " + headerText(subject) + "\r\n";
    // A checked sender holds exactly one @, so section 1 is its whole domain.
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
         st.from.section(QLatin1Char('@'), 1).toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=utf-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    QString text = body;
    // Existing CRLF pairs are reduced to LF first. Without that step the second replace would turn
    // "a\r\nb" into "a\r\r\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray b64 = text.toUtf8().toBase64();
    // Base64 text must be broken into lines of at most 76 characters: 200 characters give lines of
    // 76, 76 and 48. An empty body adds no line.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        m += b64.mid(i, 76) + "\r\n";
    return m;
}

// Failures of reaching the SMTP server or of its session (TLS, login), as
// against a refusal of this message or its recipients.
bool isSessionFailure(CURLcode rc)
{
    // CURLE_OK falls to the default, which sendMail relies on because it asks after a success as
    // well. A code not listed counts as the fault of this message alone, so the client may go on
    // with the next one. A timeout counts as a session failure even if it came during the
    // transfer.
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

// The message and how much of it libcurl has taken; pos never passes the end of data.
struct Upload {
    QByteArray data;
    qsizetype pos = 0;
};

size_t readMessage(char *buf, size_t size, size_t n, void *user)
{
    auto *u = static_cast<Upload *>(user);
    // libcurl calls this until it returns 0, which happens once pos reaches the end. With a
    // 16384-byte buffer, a message of 40000 bytes goes out as 16384, 16384 and 7232 bytes, then 0.
    const size_t len = std::min(size * n, size_t(u->data.size() - u->pos));
    memcpy(buf, u->data.constData() + u->pos, len);
    u->pos += qsizetype(len);
    return len;
}

int traceReplies(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Only what the server sent is kept. The commands going out, the login among them, and the
    // message text arrive under other types and are dropped, so they do not reach the log returned
    // to the client.
    if (type == CURLINFO_HEADER_IN)
        static_cast<QByteArray *>(user)->append(data, qsizetype(size));
    return 0;
}

void sendMail(Session &s, QList<Param> &p, Param &r)
{
    requireWriter(s, QStringLiteral("Sending e-mail"));
    const QCborMap req = p[0].toPacket();
    const QString subject = req.value(QStringLiteral("subject")).toString();
    const QString body = req.value(QStringLiteral("body")).toString();
    QStringList to;
    // A "to" that is missing or not an array gives an empty list and so "No recipient."; an entry
    // that is not text becomes empty and fails the address check.
    for (const QCborValue &v : req.value(QStringLiteral("to")).toArray())
        to << v.toString().trimmed();

    QString error;
    QByteArray log;
    bool connectFailed = false;
    // Captures by reference, so it packs the values held at the time of the call; set error, log
    // and connectFailed before calling it.
    const auto reply = [&] {
        QCborMap out;
        out.insert(QStringLiteral("ok"), error.isEmpty());
        out.insert(QStringLiteral("connectFailed"), connectFailed);
        out.insert(QStringLiteral("error"), error);
        out.insert(QStringLiteral("log"), QString::fromUtf8(log));
        r = Param::packet(out);
    };

    if (to.isEmpty())
        error = QStringLiteral("No recipient.");
    else if (to.size() > MaxRecipients)
        error = QStringLiteral("Too many recipients.");
    // The first bad address is the one reported, and an earlier error is kept.
    for (const QString &a : to)
        if (error.isEmpty() && !isValidAddress(a))
            error = QStringLiteral("Not a valid e-mail address: \"%1\"").arg(a);
    if (error.isEmpty() && (subject.contains(QLatin1Char('\r')) || subject.contains(QLatin1Char('\n'))))
        error = QStringLiteral("The subject holds a line break.");
    if (!error.isEmpty())
        return reply();

    const SmtpSettings st = readSettings(s);
    if (st.host.isEmpty() || !isValidHostName(st.host))
        error = QStringLiteral("No valid SMTP server is set.");
    else if (st.port <= 0 || st.port > 65535)
        error = QStringLiteral("No valid SMTP port is set.");
    else if (!isValidAddress(st.from))
        error = QStringLiteral("The sender address is not valid: \"%1\"").arg(st.from);
    else if (!st.reply.isEmpty() && !isValidAddress(st.reply))
        error = QStringLiteral("The reply address is not valid: \"%1\"").arg(st.reply);
    else if (!st.signon.isEmpty() && !isValidHostName(st.signon))
        error = QStringLiteral("The greeting name is not valid: \"%1\"").arg(st.signon);
    // Wrong settings would stop each further message as well, so they are reported as a connection
    // failure, unlike the bad input above.
    if (!error.isEmpty()) {
        connectFailed = true;
        return reply();
    }

    // The log is declared before the handle and so outlives it: the trace callback still has a
    // valid target while cleanup closes the connection.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        fail(QStringLiteral("ERROR! The mail transport cannot start."));
    CURL *c = curl.get();
    // The path of an SMTP address is the name EHLO gives.
    const QByteArray url =
        QStringLiteral("%1://%2:%3/%4")
            .arg(st.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), st.host)
            .arg(st.port)
            .arg(st.signon.isEmpty() ? QStringLiteral("localhost") : st.signon)
            .toLatin1();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Over a plain smtp URL, a server that offers no STARTTLS makes the transfer fail before login
    // instead of going on in clear text.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl also check that the certificate was issued for this host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = qgetenv("QUEN_SMTP_CA_FILE");
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 300L);
    // Keeps libcurl from using signals for its timeouts, which would disturb the other threads of
    // the process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const QByteArray user = (st.userId.isEmpty() ? QStringLiteral("anonymous") : st.userId).toUtf8();
    const QByteArray pass = st.password.toUtf8();
    // Without a user name set, libcurl does not try to log in.
    if (st.auth) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray from = "<" + st.from.toLatin1() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_slist *rcpt = nullptr;
    QList<QByteArray> rcptTexts;
    for (const QString &a : to)
        rcptTexts << "<" + a.toLatin1() + ">";
    for (const QByteArray &a : rcptTexts)
        rcpt = curl_slist_append(rcpt, a.constData());
    // libcurl keeps only the pointer to this list, so the guard must live until the transfer is
    // over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptGuard(rcpt, curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    // READDATA points at this object, so it must stay in place during curl_easy_perform.
    Upload up{buildMessage(st, to, subject, body)};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, traceReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &log);
    // The trace callback is called only in verbose mode; without this the log would stay empty.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    char errBuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errBuf);
    const CURLcode rc = curl_easy_perform(c);
    // The buffer starts zeroed and is filled only when libcurl has details; otherwise the general
    // text for the code is used.
    if (rc != CURLE_OK)
        error = QString::fromUtf8(errBuf[0] ? errBuf : curl_easy_strerror(rc));
    connectFailed = isSessionFailure(rc);
    reply();
}

} // namespace

void registerMailMethods(Registry &m)
{
    // One packet in and one packet out, matching p[0] and r in sendMail.
    add(m, "SendMail", "p", 'p', sendMail);
}

} // namespace methods
