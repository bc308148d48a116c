// A bare client of the wire protocol, for testing the server's own rules
// (logins, rights, compression) below the proxy.
#pragma once

#include "ServerSuite.h"
#include "SqlConnection.h"
#include "TestServer.h"
#include "wire.h"

#include <QCborMap>
#include <gtest/gtest.h>
#include <httplib.h>

struct WireReply {
    int status = 0;
    QCborMap body;
    bool gzip = false;
    httplib::Headers headers;
    QString error() const { return body.value(QStringLiteral("error")).toString(); }
};

class WireClient {
public:
    explicit WireClient(int port) : FCli("127.0.0.1", port)
    {
        FCli.set_decompress(true);
        // The product's link timeouts, never the library's defaults.
        const TSQLConnection link;
        FCli.set_connection_timeout(link.ConnectTimeoutSec, 0);
        FCli.set_read_timeout(link.ReadTimeoutSec, 0);
        FCli.set_write_timeout(link.ReadTimeoutSec, 0);
    }

    WireReply post(const std::string &path, const QCborMap &m, bool gzip = false)
    {
        QByteArray body = QCborValue(m).toCbor();
        httplib::Headers h;
        if (gzip) {
            body = wire::gzipCompress(body);
            h.emplace("Content-Encoding", "gzip");
        }
        return postBytes(path, body, h);
    }

    // Sends body as it is, with the session header and any extra headers.
    WireReply postBytes(const std::string &path, const QByteArray &body, httplib::Headers h = {})
    {
        h.emplace("Accept-Encoding", "gzip");
        if (!token.isEmpty())
            h.emplace(wire::SessionHeader, token.toStdString());
        auto res = FCli.Post(path.c_str(), h, body.constData(), size_t(body.size()), wire::ContentType);
        WireReply r;
        if (!res)
            return r;
        r.status = res->status;
        r.gzip = res->get_header_value("Content-Encoding") == "gzip";
        r.headers = res->headers;
        r.body = QCborValue::fromCbor(QByteArray(res->body.data(), qsizetype(res->body.size()))).toMap();
        return r;
    }

    bool login(const QString &user, const QString &password = {})
    {
        QCborMap m;
        m.insert(QStringLiteral("user"), user);
        m.insert(QStringLiteral("password"), password);
        const WireReply r = post("/login", m);
        token = r.status == 200 ? r.body.value(QStringLiteral("token")).toString() : QString();
        return r.status == 200;
    }

    WireReply call(const QString &method, const QList<wire::Param> &params = {})
    {
        QCborMap m;
        m.insert(QStringLiteral("cmd"),
                 method.contains(QLatin1Char('.')) ? method : QStringLiteral("TServerMethods1.") + method);
        QCborArray ps;
        for (const auto &p : params)
            ps.append(wire::encodeParam(p));
        m.insert(QStringLiteral("params"), ps);
        return post("/call", m);
    }

    // Convenience: runs a statement into DataSetProvider1 and fetches it.
    WireReply select(const QString &sql)
    {
        const WireReply r = call(QStringLiteral("ExecSQL"), {wire::Param::str(sql)});
        if (r.status != 200)
            return r;
        return call(QStringLiteral("Provider.Fetch"), {wire::Param::str(QStringLiteral("DataSetProvider1"))});
    }

    QString token;

private:
    httplib::Client FCli;
};

// The result of a call; a failed call fails the test with the server's message
// instead of showing as a malformed result.
inline wire::Param resultOf(const WireReply &r)
{
    EXPECT_EQ(r.status, 200) << r.error().toStdString();
    if (r.status != 200)
        return {};
    return wire::decodeParam(r.body.value(QStringLiteral("result")));
}

inline QCborMap resultPacket(const WireReply &r)
{
    return resultOf(r).toPacket();
}

// One real quenserver per test suite, and a client logged in as the administrator.
class SharedServerTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(c.login(QStringLiteral("L")));
    }
    WireClient c{server->port()};
};
