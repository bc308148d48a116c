/*
 * Runs one blocking HTTP or HTTPS request per call with libcurl. HttpFetch turns away offline mode
 * and unsuitable addresses before it makes a handle, then lets collect gather the body into a Sink
 * on its own stack and sorts the outcome into the reply. The two flags are atomic and shared by
 * the whole program, so they can be set and read from different threads.
 */
#include "HttpFetch.h"

#include <QUrl>
#include <atomic>
#include <curl/curl.h>

namespace {
std::atomic_bool noInternet{false};
std::atomic_bool internetUsed{false};

struct Sink {
    QByteArray body;
    qint64 limit = 0;
    bool tooBig = false;
};

// libcurl calls this for each chunk received. A chunk that would pass the limit is dropped whole:
// with a limit of 10 and 8 bytes held, 3 more abort the transfer. tooBig then tells this abort
// from other write errors.
size_t collect(char *data, size_t size, size_t n, void *user)
{
    auto *s = static_cast<Sink *>(user);
    const size_t len = size * n;
    if (qint64(s->body.size()) + qint64(len) > s->limit) {
        s->tooBig = true;
        return 0; // aborts the transfer
    }
    s->body.append(data, qsizetype(len));
    return len;
}

void curlOnce()
{
    // The static is initialised once even when several threads arrive together, so
    // curl_global_init runs once from here.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    Q_UNUSED(done);
}
} // namespace

void SetNoInternet(bool on)
{
    noInternet = on;
}

bool NoInternetAccess()
{
    return noInternet;
}

bool InternetWasUsed()
{
    return internetUsed;
}

THttpReply HttpFetch(const THttpRequest &request)
{
    THttpReply reply;
    if (noInternet) {
        reply.Error = QStringLiteral("no internet access");
        return reply;
    }
    const QUrl u(request.Url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (request.Url.isEmpty() || !u.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        reply.Error = QStringLiteral("not an http or https address");
        return reply;
    }
    curlOnce();
    CURL *c = curl_easy_init();
    if (!c) {
        reply.Error = QStringLiteral("no curl handle");
        return reply;
    }
    Sink sink;
    sink.limit = request.MaxBytes;
    const QByteArray target = u.toEncoded();
    const QByteArray agent = request.UserAgent.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.MaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(request.MaxRedirects));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(request.ConnectTimeoutSecs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(request.TimeoutSecs));
    // Keeps libcurl from using signals for its time limits, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The asterisk matches every host, so proxies set in the environment are not used.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Takes effect when the server announces a size; collect catches bodies that grow past the
    // limit unannounced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.MaxBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_slist *headers = nullptr;
    for (const QByteArray &h : request.Headers)
        headers = curl_slist_append(headers, h.constData());
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!request.Body.isEmpty()) {
        // Makes the request a POST. libcurl does not copy these bytes, so request.Body must stay
        // unchanged until the transfer ends; the explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Set before the transfer so that failed attempts count; requests turned away above do not.
    internetUsed = true;
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.Status);
    // The list must outlive curl_easy_perform, as the handle only points to it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    reply.TooLarge = sink.tooBig || rc == CURLE_FILESIZE_EXCEEDED;
    if (reply.TooLarge)
        reply.Error = QStringLiteral("too large");
    else if (rc != CURLE_OK)
        reply.Error = QString::fromUtf8(curl_easy_strerror(rc));
    else {
        // A 404 also ends here, so callers have to look at Status. After a failure Body stays
        // empty, though Status may be set.
        reply.Ok = true;
        reply.Body = sink.body;
    }
    return reply;
}
