// Pages of the other list windows on a large library against the floor of
// reading 1 000 rows of their columns by a key range through the link: the
// borrowers window over 20 000 borrowers and the loans window over 50 000
// loans (first page, PgDn, PgDn at the last full page, a title-sorted first page
// either way), then the search program's keyword and browse searches over
// 100 000 items and 150 000 units. Each ratio is printed twice.
// QUEN_BENCH_ONLY=search makes and measures the search part alone.
#include "BenchSupport.h"
#include "BorrowerList.h"
#include "ListBench.h"
#include "LoansWindow.h"
#include "PublicSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

void generate(TDM &dm, bool searchOnly)
{
    for (const char *t : {"LOAN", "ITEMS", "INVENTORY", "BORROWERS"})
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    // Items with one unit each, and every second item a second unit; in
    // parts, each well within the link's time (the items' search pieces are
    // written with them).
    for (int from = 1; from <= 100000; from += 10000)
        dm.DeleteOrUpdateQuery(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                "INSERT INTO INVENTORY (IDNO, ITEM_NAME, AUTHOR, CATEGORY, MODEL, NOTES) VALUES (:I, "
                "'Item ' || MOD(:I * 7919, 100000), 'Workshop ' || MOD(:I, 97), 'Tools', 'Model ' || :I, "
                "'Note ' || MOD(:I, 1000)); "
                "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, ITEM_TYPE) VALUES (:I, :I, 'B' || :I, "
                "'N', 'U'); IF (MOD(:I, 2) = 0) THEN INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, "
                "ITEM_TYPE) VALUES "
                "(100000 + :I / 2, :I, 'B' || (100000 + :I / 2), 'N', 'U'); I = I + 1; END END")
                .arg(from)
                .arg(from + 10000));
    if (searchOnly)
        return;
    dm.DeleteOrUpdateQuery(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
        "INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, TYPE, STATUS, CITY) VALUES (:I, 'P' || :I, "
        "'Name ' || MOD(:I * 7919, 20000), 'Adult', 'Active', 'Town ' || MOD(:I, 40)); I = I + 1; END END"));
    // Each loan a unit of its own, by one of the borrowers, over eight years.
    dm.DeleteOrUpdateQuery(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 50000) DO BEGIN "
        "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, LOANDATE, DUEDATE) "
        "VALUES (:I, :I, :I, MOD(:I * 13, 20000) + 1, 'B' || :I, 'P' || (MOD(:I * 13, 20000) + 1), "
        "DATEADD(-MOD(:I, 3000) DAY TO DATE '2026-12-01'), DATEADD(14 - MOD(:I, 3000) DAY TO DATE "
        "'2026-12-01')); I = I + 1; END END"));
    dm.DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET LOANED = 'Y' WHERE ID <= 50000"));
}

// The search program's keyword and browse searches against 1 000 units read
// by a key range with the columns and joins of the same statement.
bool benchSearch(TDM &dm, int runs)
{
    TSeaForm1 w;
    w.FormShow();
    // Title, model and category shown; the keyword looks in title and model.
    w.GridLst = {QStringLiteral("ITEM_NAME"), QStringLiteral("MODEL"), QStringLiteral("CATEGORY")};
    w.GridWidths = {220, 110, 90};
    w.BuildResultColumns();
    w.KeywordFields = {QStringLiteral("ITEM_NAME"), QStringLiteral("MODEL")};
    w.BS[0] = QStringLiteral("ITEM_NAME");
    w.ASCB[0]->clear();
    w.ASCB[0]->addItem(QStringLiteral("<KEYWORD>"));
    const auto keyword = [&] {
        w.ASEd[0]->setText(QStringLiteral("item 4242"));
        w.BitBtn1Click();
    };
    const auto browse = [&] {
        w.BCB[0]->setEditText(QStringLiteral("Item 1234"));
        w.BuildBrowseSearch();
    };
    keyword();
    // The search's own statement, before the server is told which table leads.
    const QString q = w.LastQuery;
    const qsizetype cut = q.indexOf(QStringLiteral(" WHERE "));
    if (cut < 0) {
        std::fprintf(stderr, "no WHERE in the search statement: %s\n", qPrintable(q));
        return false;
    }
    const QString floorQuery = q.left(cut) + QStringLiteral(" WHERE A.ID BETWEEN 5001 AND 6000");
    int floorRows = 0;
    for (int round = 1; round <= 2; ++round) {
        std::vector<double> floor, kw, br;
        int kwRows = 0, brRows = 0;
        for (int i = 0; i < runs; ++i) {
            floor.push_back(timeMs([&] {
                dm.ExecQuery(floorQuery);
                floorRows = dm.ClientDataSet1->RecordCount();
            }));
            kw.push_back(timeMs(keyword));
            kwRows = w.ListView1->topLevelItemCount();
            br.push_back(timeMs(browse));
            brRows = w.ListView1->topLevelItemCount();
        }
        const double f = median(floor);
        std::printf("%s%8.2f ms (%d rows, round %d)\n",
                    QByteArray("search program, floor, rows by key range:").leftJustified(62).constData(), f,
                    floorRows, round);
        std::printf("%s%8.2f (%.2f ms, %d rows; goal: at most 3.0)\n",
                    QByteArray("search program, ratio keyword search/floor:").leftJustified(62).constData(),
                    median(kw) / f, median(kw), kwRows);
        std::printf("%s%8.2f (%.2f ms, %d rows; goal: at most 3.0)\n",
                    QByteArray("search program, ratio browse search/floor:").leftJustified(62).constData(),
                    median(br) / f, median(br), brRows);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    TBenchSession session(argc, argv);
    if (!session.dm)
        return 1;
    const int runs = session.runs;
    const bool searchOnly = qEnvironmentVariable("QUEN_BENCH_ONLY") == QLatin1String("search");
    if (!GenerateLibrary(searchOnly ? "100000 items, 150000 units"
                                    : "20000 borrowers, 50000 loans, 100000 items, 150000 units",
                         [&] { generate(*session.dm, searchOnly); }) ||
        !session.Reconnect())
        return 1;
    TDM &dm = *session.dm;
    dm.PageSize = 1000;
    if (searchOnly)
        return benchSearch(dm, runs) ? 0 : 1;
    {
        TPatronsForm borrowers;
        borrowers.show();
        borrowers.Timer1Timer();
        if (!benchAgainstFloor(dm, borrowers, "borrowers window ", runs, 5001, 20))
            return 1;
    }
    {
        TLoansForm loans;
        loans.show();
        loans.List->Timer1Timer();
        if (!benchAgainstFloor(dm, *loans.List, "loans window ", runs, 5001, 50))
            return 1;
    }
    return benchSearch(dm, runs) ? 0 : 1;
}
