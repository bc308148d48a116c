// Cost of CreateNewLibrary on a real quenserver, against a floor measured in
// the same run: a plain file copy of the server's library template.
#include "BenchStats.h"
#include "SqlConnection.h"
#include "TestServer.h"
#include "wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <vector>

namespace {

// Sends the map as a CBOR body and returns the reply's map. No reply at all (printed as -1) or a
// status other than 200 ends the whole program with code 1, so callers use the result without
// checking for a failed request.
QCborMap post(httplib::Client &cli, const std::string &path, const QCborMap &m, const QString &token)
{
    const QByteArray body = QCborValue(m).toCbor();
    httplib::Headers h;
    // The login call passes no token and so goes out without the session header; the later calls
    // carry the token it returned.
    if (!token.isEmpty())
        h.emplace(wire::SessionHeader, token.toStdString());
    auto res = cli.Post(path.c_str(), h, body.constData(), size_t(body.size()), wire::ContentType);
    if (!res || res->status != 200) {
        std::fprintf(stderr, "%s failed (%d)\n", path.c_str(), res ? res->status : -1);
        std::exit(1);
    }
    // The size is passed along because CBOR is binary and may hold zero bytes. A body that is not
    // a CBOR map comes back as an empty map.
    return QCborValue::fromCbor(QByteArray(res->body.data(), qsizetype(res->body.size()))).toMap();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServer server;
    if (!server.started()) {
        std::fprintf(stderr, "quenserver did not start:\n%s\n", qPrintable(server.output()));
        return 1;
    }
    httplib::Client cli("127.0.0.1", server.port());
    const TSQLConnection link; // the product's link timeouts
    cli.set_connection_timeout(link.ConnectTimeoutSec, 0);
    cli.set_read_timeout(link.ReadTimeoutSec, 0);
    cli.set_write_timeout(link.ReadTimeoutSec, 0);
    QCborMap login;
    login.insert(QStringLiteral("user"), QStringLiteral("L"));
    login.insert(QStringLiteral("password"), QString());
    const QString token = post(cli, "/login", login, {}).value(QStringLiteral("token")).toString();

    constexpr int Runs = 7;
    std::vector<double> create, copy;
    QTemporaryDir scratch;
    for (int i = 0; i < Runs; ++i) {
        // Name and file name carry the run number, so run 3 asks for "Bench 3" in bench3.fdb and
        // no run meets a library made by an earlier one.
        QCborMap call;
        call.insert(QStringLiteral("cmd"), QStringLiteral("TServerMethods1.CreateNewLibrary"));
        call.insert(QStringLiteral("params"),
                    QCborArray{wire::encodeParam(wire::Param::str(QStringLiteral("Bench %1").arg(i))),
                               wire::encodeParam(wire::Param::str(QStringLiteral("bench%1.fdb").arg(i)))});
        // The request map is built before the clock starts; the measure covers encoding, the HTTP
        // round trip and decoding of the reply.
        QElapsedTimer t;
        t.start();
        const QCborMap r = post(cli, "/call", call, token);
        create.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!wire::decodeParam(r.value(QStringLiteral("result"))).toBool()) {
            std::fprintf(stderr, "CreateNewLibrary refused bench%d.fdb\n", i);
            return 1;
        }
        // Restarted so that the check of the reply does not count towards the copy.
        t.restart();
        // QFile::copy does not overwrite an existing file, hence a new target name for each run.
        if (!QFile::copy(server.dataDir() + QStringLiteral("/.template.fdb"),
                         scratch.filePath(QStringLiteral("copy%1.fdb").arg(i)))) {
            std::fprintf(stderr, "cannot copy the library template\n");
            return 1;
        }
        copy.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double c = median(create), floor = median(copy);
    std::printf("CreateNewLibrary: %.1f ms (median of %d; goal under 500 ms)\n", c, Runs);
    std::printf("template file copy: %.1f ms\n", floor);
    std::printf("ratio CreateNewLibrary / template copy: %.1f\n", c / floor);
    return 0;
}
