// A second session of this client, beside the main one, for read-only
// counts: a list's record count runs there while the main session fetches
// the page, so the count no longer adds to the wait for the page.
//
// The side session logs in with the main session's login, opens the same
// library and is used from one worker thread at a time. A session holds its
// library open, so the side session is closed before the client switches,
// renames, deletes or restores a library and when the main one closes.
#pragma once

#include <QString>
#include <future>
#include <memory>

class TSideLink {
public:
    struct Target {
        QString host, port, uniqueId, user, password, caFile;
        bool useTls = false;
        QString library; // empty: the session's start library
        int connectTimeoutSec = 10, readTimeoutSec = 300;
    };

    TSideLink();
    ~TSideLink(); // waits for a running count and ends the session

    // Counts the rows of one SELECT (run read-only) on the side session. The
    // future throws when the count failed; the caller then counts on the main
    // session.
    std::future<qint64> Count(const Target &target, const QString &select);
    void Close();

private:
    struct State;
    std::shared_ptr<State> FState;
};
