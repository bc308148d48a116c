// The desk's check-out and check-in against one raw write transaction of the
// same rows: a library of 100 000 units and 20 000 borrowers; a desk step runs
// from the scan to the committed transaction, the raw one is the INSERT/UPDATE
// pair sent through the batch method alone. Medians of a few hundred runs of
// the server-side time (what the server states for each call it answered,
// summed over the step's calls), of the whole step measured at the client
// over loopback (the list and panel reads after the commit included), and of
// the CPU time the server's threads and the client's thread ran meanwhile.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "CheckOut.h"
#include "Clock.h"
#include "DataModule.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "SqlBatch.h"
#include "TestServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

// CPU time the server's threads have run, from the kernel's per-thread
// scheduler counters (ns); waits for the disk are not in it.
qint64 serverCpuNs(qint64 pid)
{
    qint64 sum = 0;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &t : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(dir + QLatin1Char('/') + t + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            sum += f.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qint64 serverPid = 0;
TSQLConnection *deskLink = nullptr;
// Each step's series: the whole step at the client, server-side time, server
// CPU, client CPU.
struct Series {
    std::vector<double> wall, server, serverCpu, clientCpu;
};

template <typename Fn> void step(Series &s, Fn fn)
{
    const qint64 cpu0 = serverPid ? serverCpuNs(serverPid) : 0;
    const double server0 = deskLink->stats().serverMs;
    const double client0 = threadCpuMs();
    QElapsedTimer e;
    e.start();
    fn();
    s.wall.push_back(double(e.nsecsElapsed()) / 1e6);
    s.clientCpu.push_back(threadCpuMs() - client0);
    s.server.push_back(deskLink->stats().serverMs - server0);
    if (serverPid)
        s.serverCpu.push_back(double(serverCpuNs(serverPid) - cpu0) / 1e6);
}

void scan(TCheckIOForm &desk, const QString &code)
{
    desk.SetScanText(code);
    desk.BarcodeTimerTimer();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Clock::pinTimeZone(); // as the programs start
    QApplication app(argc, argv);
    TestServer server;
    QTemporaryDir appDir;
    const std::unique_ptr<TDM> connected = ConnectBenchTdm(server, appDir);
    if (!connected)
        return 1;
    TDM &dm = *connected;

    QElapsedTimer gen;
    gen.start();
    try {
        dm.DeleteOrUpdateQuery(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY) VALUES (:I, 'Item ' || :I, 'Tools'); "
            "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (:I, 'Borrower ' || :I, "
            "'P' || :I, 'Active'); I = I + 1; END END"));
        dm.DeleteOrUpdateQuery(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE) VALUES (:I, MOD(:I - 1, 20000) + 1, "
            "'I' || :I, 'N', 'UNIQUE'); I = I + 1; END END"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return 1;
    }
    std::printf("library generated:                %8.0f ms (100000 units, 20000 borrowers)\n",
                double(gen.nsecsElapsed()) / 1e6);

    dm.DefaultDueDatePeriod = 7;
    dm.PatronBarcodePrefix = QStringLiteral("P");
    dm.ItemBarcodePrefix = QStringLiteral("I");
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 300;
    DialogScript quiet; // any dialog would stop the bench: none is expected
    TCheckIOForm out;
    out.FormShow();
    Series outDesk, outRaw, inDesk, inRaw;
    serverPid = server.pid();
    deskLink = dm.SQLConnection1;
    int failed = 0;
    qint64 outRequests = 0, inRequests = 0;
    // Desk units come from the low end, raw ones from the high end.
    for (int i = 1; i <= runs; ++i) {
        const int bor = 1 + (i * 37) % 20000;
        const qint64 req0 = dm.SQLConnection1->stats().requests;
        step(outDesk, [&] {
            scan(out, QStringLiteral("P%1").arg(bor));
            scan(out, QStringLiteral("I%1").arg(i));
            out.BitBtn1Click();
        });
        outRequests += dm.SQLConnection1->stats().requests - req0;
        failed += out.ItemStatusLabel->text() != QLatin1String("Checked Out");
        const int raw = 100000 - i;
        step(outRaw, [&] {
            TSqlBatch b;
            b.Add(
                QStringLiteral("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, "
                               "LOANDATE, LOANTIME, DUEDATE, DUETIME) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {raw, 1 + (raw - 1) % 20000, bor, QStringLiteral("I%1").arg(raw),
                 QStringLiteral("P%1").arg(bor), Clock::today(), QStringLiteral("10:00"),
                 Clock::today().addDays(7), QStringLiteral("10:00")},
                1);
            b.Add(QStringLiteral(
                      "UPDATE ITEMS SET MISSING = NULL, KIT_ID_LOAN = NULL, LOANED = 'Y' WHERE ID = ?"),
                  {raw}, 1);
            ExecSqlBatch(dm, b);
        });
    }
    // With QUEN_BENCH_PROBE set: single reads as the desk sends them, to show
    // what one read costs whatever its statement.
    if (qEnvironmentVariableIsSet("QUEN_BENCH_PROBE")) {
        const QStringList probes{
            QStringLiteral("SELECT 1 FROM RDB$DATABASE"),
            QStringLiteral("SELECT * FROM BORROWERS WHERE BARCODE='P77'"),
            QStringLiteral("SELECT * FROM ITEMS WHERE BARCODE='I77'"),
            QStringLiteral("SELECT * FROM INVENTORY WHERE IDNO=77"),
            dm.GetLoanQuery(QStringLiteral("77")),
            QStringLiteral("SELECT A.*, (SELECT SUM(F.AMOUNT) FROM FINES F WHERE F.BOR_IDNO = A.BOR_IDNO) AS "
                           "X FROM BORROWERS A WHERE A.BARCODE='P77'")};
        for (const QString &p : probes) {
            Series probe;
            for (int k = 0; k < 50; ++k)
                step(probe, [&] { dm.ExecQueryTmp(p); });
            std::printf("%6.2f ms, server-side %6.2f ms, server CPU %6.2f ms: %s\n", median(probe.wall),
                        median(probe.server), median(probe.serverCpu), qPrintable(p.left(80)));
        }
    }
    TCheckIOForm in;
    in.InitOp = opCheckIn;
    in.FormShow();
    for (int i = 1; i <= runs; ++i) {
        const qint64 req0 = dm.SQLConnection1->stats().requests;
        step(inDesk, [&] {
            scan(in, QStringLiteral("I%1").arg(i)); // the holder comes with the unit
            in.BitBtn1Click();
        });
        inRequests += dm.SQLConnection1->stats().requests - req0;
        failed += in.ItemStatusLabel->text() != QLatin1String("Checked In");
        const int raw = 100000 - i;
        step(inRaw, [&] {
            TSqlBatch b;
            b.Add(QStringLiteral("UPDATE LOAN SET RETURNDATE = ?, RETURNTIME = ? WHERE ITEM_ID = ? AND "
                                 "RETURNDATE IS NULL"),
                  {Clock::today(), QStringLiteral("11:00"), raw}, 1);
            b.Add(QStringLiteral("UPDATE ITEMS SET LOANED = 'N' WHERE ID = ?"), {raw}, 1);
            ExecSqlBatch(dm, b);
        });
    }
    if (failed || !quiet.failures().isEmpty()) {
        std::fprintf(stderr, "%d desk steps failed; %s\n", failed,
                     qPrintable(quiet.failures().join(QStringLiteral(" | "))));
        return 1;
    }
    std::printf("requests per desk check-out:      %8.1f (the raw transaction: 1)\n",
                double(outRequests) / runs);
    std::printf("requests per desk check-in:       %8.1f\n", double(inRequests) / runs);
    const auto pair = [](const char *what, const std::vector<double> &desk, const std::vector<double> &raw,
                         const char *goal) {
        const double d = median(desk), r = median(raw);
        std::printf("%-42s%8.2f / %.2f ms\n", (std::string(what) + " desk/raw:").c_str(), d, r);
        std::printf("%-42s%8.2f%s\n", (std::string("ratio ") + what + ":").c_str(), d / r, goal);
    };
    // The goal: the server-side time of a step, from the scan to the commit.
    pair("server-side check-out", outDesk.server, outRaw.server, " (goal: at most 2.00)");
    pair("server-side check-in", inDesk.server, inRaw.server, " (goal: at most 2.00)");
    pair("whole check-out at the client", outDesk.wall, outRaw.wall, "");
    pair("whole check-in at the client", inDesk.wall, inRaw.wall, "");
    if (!outDesk.serverCpu.empty()) {
        pair("server CPU check-out", outDesk.serverCpu, outRaw.serverCpu, "");
        pair("server CPU check-in", inDesk.serverCpu, inRaw.serverCpu, "");
    }
    pair("client CPU check-out", outDesk.clientCpu, outRaw.clientCpu, "");
    pair("client CPU check-in", inDesk.clientCpu, inRaw.clientCpu, "");
    return 0;
}
