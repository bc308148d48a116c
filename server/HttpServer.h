// The network side of quenserver: login and method calls over HTTP/1.1
// with CBOR bodies (platform/wire.h), optional TLS.
#pragma once

#include <QString>
#include <memory>

class ServerContext;
namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
} // namespace httplib

class HttpServer {
public:
    HttpServer(ServerContext &ctx, const QString &certFile, const QString &keyFile);
    ~HttpServer();
    bool valid() const;
    // Binds; port 0 picks a free one. Returns the port or -1.
    int bind(const QString &host, int port);
    void listen(); // blocks until stop()
    // Stops accepting and ends idle connections, so that listen() returns
    // once the calls still running have answered. Safe from another thread.
    void stop();

private:
    void install();
    void login(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    void call(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader);
    ServerContext &FCtx;
    std::unique_ptr<httplib::Server> FServer;
    int FPort = -1;
    int FListenSocket = -1; // the last socket httplib made to bind
};
