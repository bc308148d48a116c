/*
 * Runs row counts on a second server session in a worker thread. Count hands the shared State to
 * an async task, which locks the mutex, reuses or opens the connection and wraps the given
 * statement in SELECT COUNT(*). The mutex guards the connection together with the target it was
 * opened for, so counts run one after another and Close waits for a running one. A count that
 * throws drops the session, and the next one logs in again.
 */
#include "SideLink.h"

#include "SqlConnection.h"
#include "wire.h"

#include <mutex>

struct TSideLink::State {
    std::mutex mutex;
    std::unique_ptr<TSQLConnection> conn;
    Target target;

    void close()
    {
        if (conn)
            conn->Close();
        conn.reset();
    }

    // The two timeouts are not compared: a change of a timeout alone keeps the open session.
    static bool sameSession(const Target &a, const Target &b)
    {
        return a.host == b.host && a.port == b.port && a.uniqueId == b.uniqueId && a.user == b.user &&
               a.password == b.password && a.useTls == b.useTls && a.caFile == b.caFile &&
               a.library == b.library;
    }

    TSQLConnection &open(const Target &t)
    {
        if (conn && conn->Connected() && sameSession(t, target))
            return *conn;
        close();
        conn = std::make_unique<TSQLConnection>();
        conn->HostName = t.host;
        conn->Port = t.port;
        conn->UniqueId = t.uniqueId;
        conn->DSAuthenticationUser = t.user;
        conn->DSAuthenticationPassword = t.password;
        conn->UseTls = t.useTls;
        conn->CaFile = t.caFile;
        conn->ConnectTimeoutSec = t.connectTimeoutSec;
        conn->ReadTimeoutSec = t.readTimeoutSec;
        conn->Open();
        // Recorded once the login worked. If the library call below fails, the connection is
        // dropped, so a later open does not reuse it on the strength of this target.
        target = t;
        if (!t.library.isEmpty()) {
            QList<wire::Param> p{wire::Param::str(t.library)};
            wire::Param r{'b', false};
            conn->call(QStringLiteral("TServerMethods1.SetLibraryDB"), p, &r);
            if (!r.toBool()) {
                close();
                throw ETransportError(QStringLiteral("The side session could not open ") + t.library);
            }
        }
        return *conn;
    }

    qint64 count(const Target &t, const QString &select)
    {
        std::lock_guard lock(mutex);
        try {
            TSQLConnection &c = open(t);
            QList<wire::Param> p{
                wire::Param::str(QStringLiteral("SELECT COUNT(*) FROM (") + select + QStringLiteral(")"))};
            c.call(QStringLiteral("TServerMethods1.ExecSQLReadOnly"), p, nullptr);
            const wire::Packet rows = c.fetch(QStringLiteral("DataSetProviderReadOnly"));
            // An answer without a row or a column counts as 0, not as a failure.
            if (rows.rows.empty() || rows.rows.front().isEmpty())
                return 0;
            return rows.rows.front().front().toLongLong();
        } catch (...) {
            close(); // the next count starts a fresh session
            throw;
        }
    }
};

TSideLink::TSideLink() : FState(std::make_shared<State>()) {}

TSideLink::~TSideLink()
{
    Close();
}

std::future<qint64> TSideLink::Count(const Target &target, const QString &select)
{
    // The task holds its own share of State, so State stays alive for a running count whatever
    // happens to this object.
    std::shared_ptr<State> s = FState;
    return std::async(std::launch::async, [s, target, select] { return s->count(target, select); });
}

void TSideLink::Close()
{
    std::lock_guard lock(FState->mutex);
    FState->close();
}
