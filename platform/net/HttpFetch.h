// Outgoing HTTP(S) requests: one place that sets the protocols, redirects,
// time limits, size limit and TLS checks for every caller.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct THttpRequest {
    QString Url;               // http or https only
    QList<QByteArray> Headers; // "Name: value"
    QByteArray Body;           // sent as POST when not empty
    QString UserAgent = QStringLiteral("Mozilla/3.0 (compatible; quen)");
    int MaxRedirects = 3;
    int ConnectTimeoutSecs = 10;
    int TimeoutSecs = 20;
    qint64 MaxBytes = 5 * 1024 * 1024;
};

struct THttpReply {
    bool Ok = false; // the transfer completed (any status)
    long Status = 0;
    QByteArray Body;
    QString Error; // why the transfer failed, '' when Ok
    bool TooLarge = false;
};

// When set, every request fails at once with "no internet access".
void SetNoInternet(bool on);
bool NoInternetAccess();

// True once this program has sent a request (whatever its outcome); never
// cleared. Windows that close after a search note the day in OPTIONS.
bool InternetWasUsed();

THttpReply HttpFetch(const THttpRequest &request);
