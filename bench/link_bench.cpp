// Median cost of the server link: EchoString, and a 1000-row, 15-column
// page fetched through the data module compared with the same query run
// directly on an embedded Firebird attachment in this process, the two
// measured in turns.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "RemoteLogin.h"
#include "TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs fn the given number of times and returns the median in milliseconds. With runs = 1 the
// median is that single time, which the alternating loop in main relies on.
template <typename Fn> double timeMs(int runs, Fn fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        fn();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
    }
    return median(t);
}

// Names 15 columns; the column loop of the direct run in main counts to the same 15, so the two
// have to change together.
const char *PageQuery =
    "SELECT IDNO, ITEM_NAME, ISBN, AUTHOR, CATEGORY, TYPE, MANUFACTURER, MODEL, MODELNR, STORAGE, "
    "SUPPLIER, PRICE, IMAGE, PRINT, AUDIT FROM INVENTORY ORDER BY IDNO ROWS 1 TO 1000";

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform already set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestServer server;
    QTemporaryDir appDir;
    // Declared after server and appDir, so it is destroyed before them and the client is gone
    // while the server and its directory still exist.
    const std::unique_ptr<TDM> connected = ConnectBenchTdm(server, appDir);
    if (!connected)
        return 1;
    TDM &dm = *connected;

    // 1000 rows of 15 columns.
    for (int i = 0; i < 1000; ++i)
        dm.DeleteOrUpdateQuery(
            QStringLiteral(
                "INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN, AUTHOR, CATEGORY, TYPE, MANUFACTURER, MODEL, "
                "MODELNR, STORAGE, SUPPLIER, PRICE, IMAGE, PRINT, AUDIT) VALUES (0, 'Cordless drill %1', "
                "'978000000%1', 'Workshop', 'Tools', 'Power tool', 'Maker %1', 'Model %1', 'MN-%1', "
                "'Shelf %1', 'Supplier', %1.5, 'img%1.jpg', 'N', 'N')")
                .arg(i));

    // Unset, non-numeric, zero and negative values all end in the default of 21, so the medians
    // have at least one sample.
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 21;
    const double echo = timeMs(runs, [&] { dm.ServerMethods1Client()->EchoString(QStringLiteral("Hello")); });

    if (qEnvironmentVariableIsSet("QUEN_BENCH_DETAIL")) {
        const double sqlOnly =
            timeMs(runs, [&] { dm.ServerMethods1Client()->ExecSQL(QString::fromLatin1(PageQuery)); });
        const double fetchOnly =
            timeMs(runs, [&] { (void)dm.SQLConnection1->fetch(QStringLiteral("DataSetProvider1")); });
        // Taken once outside the measures: decoding, packing and unpacking below all work on this
        // one page, and its sizes are printed with them.
        const QByteArray cbor =
            QCborValue(dm.SQLConnection1->fetchPacket(QStringLiteral("DataSetProvider1"))).toCbor();
        const double decode = timeMs(runs, [&] { (void)wire::decodePacket(cbor); });
        const QByteArray packed = wire::gzipCompress(cbor);
        const double zip = timeMs(runs, [&] { (void)wire::gzipCompress(cbor); });
        const double unzip = timeMs(runs, [&] { (void)wire::gzipDecompress(packed); });
        std::printf("detail: ExecSQL %.2f, fetch %.2f, decode %.2f, gzip %.2f, gunzip %.2f, bytes %lld -> "
                    "%lld\n",
                    sqlOnly, fetchOnly, decode, zip, unzip, (long long)cbor.size(), (long long)packed.size());
    }
    // The same page straight from an embedded attachment of this process.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
    // Set before db.open(), as the Firebird client library takes its root directory from this
    // variable. The server is already running and keeps its own environment.
    qputenv("FIREBIRD", QFile::encodeName(server.dataDir() + QStringLiteral("/.firebird")));
    // The database file the rows were inserted into through the link, so both ways read the same
    // data.
    db.setDatabaseName(server.dataDir() + QStringLiteral("/db.fdb"));
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        std::fprintf(stderr, "direct attachment failed: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    int rows = 0, directRows = 0;
    // Each run overwrites rows, so the count printed at the end is that of the last run and not a
    // sum.
    const auto viaLinkRun = [&] {
        dm.ExecQuery(QString::fromLatin1(PageQuery));
        rows = dm.ClientDataSet1->RecordCount();
    };
    // The statement is prepared, run and read to its end inside the measure, and the query object
    // is released with it.
    const auto directRun = [&] {
        QSqlQuery q(db);
        // Lets the driver hand the rows over in one pass without keeping them for scrolling back.
        q.setForwardOnly(true);
        q.exec(QString::fromLatin1(PageQuery));
        // Reset inside the run; otherwise 21 runs of 1000 rows would print as 21000.
        directRows = 0;
        while (q.next()) {
            // Fetches the values too, since the page through the link also arrives with its column
            // values.
            for (int c = 0; c < 15; ++c)
                (void)q.value(c);
            ++directRows;
        }
    };
    // Taken in turns, so that both medians see the same load of a busy machine.
    std::vector<double> linkTimes, directTimes;
    for (int i = 0; i < runs; ++i) {
        linkTimes.push_back(timeMs(1, viaLinkRun));
        directTimes.push_back(timeMs(1, directRun));
    }
    // The ratio is taken between the two medians, not as a median of the ratios of single turns.
    const double viaLink = median(linkTimes), direct = median(directTimes);

    std::printf("EchoString median:              %8.3f ms\n", echo);
    std::printf("1000-row page via ExecQuery:    %8.3f ms (%d rows)\n", viaLink, rows);
    std::printf("1000-row page direct embedded:  %8.3f ms (%d rows)\n", direct, directRows);
    std::printf("ratio link/direct:              %8.2f (goal: at most 1.50)\n", viaLink / direct);
    return 0;
}
