// One client session: its kind, its worker thread with the Firebird
// attachments that live on it, and its four providers.
#pragma once

#include "Worker.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <mutex>

class ServerContext;
namespace provider {
class PacketStream;
}

struct ProviderState {
    QString statement;
    QVariantList args;       // the values of the statement's "?"
    bool schemaMode = false; // DataSetProvider1 only: one row per table
    bool blank = false;      // reads the blank template database
    bool readOnly = false;   // a stored statement: one SELECT, run with read rights only
};

// A paged read ("... ROWS a TO b") kept open while the session asks for the
// pages of one statement one after the other, so that each page goes on
// where the last one stopped instead of reading the rows before it again.
struct PageCursor {
    QString provider, base;
    const QSqlDatabase *db = nullptr;
    qint64 next = 0; // the first row of the page that may follow
    std::shared_ptr<provider::PacketStream> stream;
};

class Session {
public:
    Session(ServerContext &ctx, QString token, QChar kind, bool loginConfigured, QString loginId,
            QString address);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    template <typename Fn> auto run(Fn fn) { return FWorker.run(std::move(fn)); }

    const QString token;
    const QChar kind;
    const bool loginConfigured; // a login pair is set for this kind
    const QString loginId;
    const QString address; // the client's, as the login came from it
    bool admin = false;    // logged in with the administrator's id and password
    std::chrono::steady_clock::time_point lastUsed;
    std::mutex callMutex; // one call at a time

    // Worker-thread state: touch only from inside run().
    QSqlDatabase &library();
    QSqlDatabase &blank();
    // The open library attached as the read-only user, whatever this session's kind.
    QSqlDatabase &readOnlyLibrary();
    void closeBlank(); // the blank template is attached again at its next use
    // Safe from any thread.
    QString libraryFile() const
    {
        std::lock_guard lock(FFileMutex);
        return FLibraryFile;
    }
    void openLibrary(const QString &fileName);    // throws
    ProviderState &provider(const QString &name); // throws for an unknown name
    PageCursor pageCursor;                        // worker thread; any other call ends it
    ServerContext &context() { return FCtx; }

private:
    void close();
    void attach(const QString &conn, const QString &fileName, const QString &user = QString());
    void detach(const QString &conn);

    ServerContext &FCtx;
    QString FLibraryFile;
    mutable std::mutex FFileMutex;
    QString FLibConn, FBlankConn, FReadConn;
    QSqlDatabase FLib, FBlank, FRead;
    ProviderState FProv1, FTmp, FBlankProv, FUsers, FReadOnlyProv;
    Worker FWorker; // last: destroyed first, after close() ran on it
};
