// The public search against the same statements (its pieces' counts and the
// search) run through the link alone: a library of 100 000 items and 150 000 units, a keyword search over
// title, author and notes and a browse by title prefix, from typed text to
// the rows in the result list; and the type-ahead of a browse box per
// typed character. Prints medians and ratios.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "PublicSearch.h"
#include "TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <vector>

namespace {

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which chooses the platform plugin in its constructor. A preset
    // value is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestServer server;
    QTemporaryDir appDir;
    const std::unique_ptr<TDM> connected = ConnectBenchTdm(server, appDir);
    if (!connected)
        return 1;
    TDM &dm = *connected;
    // The search window is handed no data module, so the global has to be set before the window is
    // made.
    DM = &dm;
    // The item loop starts at 1, 10001 and so on up to 90001, and each upper bound is exclusive:
    // the last block writes 90001 to 100000.
    try {
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // In parts, each well within the link's time (the search pieces are written with the items).
        for (int from = 1; from <= 100000; from += 10000)
            dm.DeleteOrUpdateQuery(
                QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, AUTHOR, CATEGORY, MODEL, NOTES) VALUES "
                    "(:I, 'Item ' || MOD(:I * 7919, 100000), 'Workshop ' || MOD(:I, 97), 'Tools', "
                    "'Model ' || :I, 'Note ' || MOD(:I, 1000)); I = I + 1; END END")
                    .arg(from)
                    .arg(from + 10000));
        // Units go round the items: unit 100000 belongs to item 100000 and unit 100001 to item 1
        // again. Items 1 to 50000 thus have two units, the rest one.
        dm.DeleteOrUpdateQuery(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 150000) DO BEGIN "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (:I, MOD(:I - 1, 100000) + 1, 'B' || :I, "
            "'N'); I = I + 1; END END"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return 1;
    }
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 9;
    TSeaForm1 w;
    w.FormShow();
    // Names and widths pair up by position and must be in place before BuildResultColumns, which
    // takes no arguments. Set after FormShow, they replace whatever it put there.
    w.GridLst = {QStringLiteral("ITEM_NAME"), QStringLiteral("AUTHOR"), QStringLiteral("MODEL")};
    w.GridWidths = {200, 120, 100};
    w.BuildResultColumns();
    w.KeywordFields = {QStringLiteral("ITEM_NAME"), QStringLiteral("AUTHOR"), QStringLiteral("NOTES")};
    w.ASCB[0]->clear();
    // The first item added to an emptied combo box becomes its current one, so the keyword search
    // is selected without a further call.
    w.ASCB[0]->addItem(QStringLiteral("<KEYWORD>"));
    w.BS[0] = QStringLiteral("ITEM_NAME");

    std::vector<double> kw, kwLink, br, brLink, ta;
    for (int r = 0; r < runs; ++r) {
        w.ASEd[0]->setText(QStringLiteral("item 4242"));
        kw.push_back(timeMs([&] { w.BitBtn1Click(); }));
        // Taken at once, because the browse search below is read back through the same member.
        const QString kq = w.LastFullQuery;
        // The result of CandidateJoin is dropped; it is called so that its cost counts on the
        // link's side as well.
        kwLink.push_back(timeMs([&] {
            w.CandidateJoin(w.LastFilter);
            dm.ExecQuery(kq);
        }));
        // 7919 shares no factor with 100000, so each number from 0 to 99999 occurs in one title.
        // Eleven titles start with this text: Item 1234 and Item 12340 to 12349.
        w.BCB[0]->setEditText(QStringLiteral("Item 1234"));
        br.push_back(timeMs([&] { w.BuildBrowseSearch(); }));
        const QString bq = w.LastFullQuery;
        brLink.push_back(timeMs([&] {
            w.CandidateJoin(w.LastFilter);
            dm.ExecQuery(bq);
        }));
        w.BoxEnter(0);
        // Emptied so that each run types from the first character. Seven characters in nine runs
        // give 63 samples.
        w.BCB[0]->setEditText(QString());
        for (QChar c : QStringLiteral("item 77"))
            ta.push_back(timeMs([&] { w.BoxKeyPress(0, c); }));
    }
    // The browse was the last search run, so the count is printed on its line.
    const int rows = w.ListView1->topLevelItemCount();
    const double k = median(kw), kl = median(kwLink), b = median(br), bl = median(brLink), t = median(ta);
    std::printf("keyword search in the window:   %8.2f ms\n", k);
    std::printf("keyword search through the link:%8.2f ms\n", kl);
    std::printf("browse search in the window:    %8.2f ms (%d rows)\n", b, rows);
    std::printf("browse search through the link: %8.2f ms\n", bl);
    std::printf("ratio keyword window/link:      %8.2f (goal: at most 1.5)\n", k / kl);
    std::printf("ratio browse window/link:       %8.2f (goal: at most 1.5)\n", b / bl);
    std::printf("type-ahead per character:       %8.2f ms median (goal: at most 100)\n", t);
    // The data module is freed when main returns, so the global is cleared first.
    DM = nullptr;
    return 0;
}
