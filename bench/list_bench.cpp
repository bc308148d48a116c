// A list window's page against the same page fetched through the link alone:
// a library of 100 000 items and 150 000 units, the copy-row query of the
// inventory window, the first page of 1 000 rows (query, count, model
// filled) and a PgDn (no count: the query is unchanged), measured in turns;
// then the same for the inventory window itself in copy-row mode, its
// detail refresh of the current row included. Then the inventory window in
// both row modes against a floor of 1 000 rows of its columns read by a key
// range: first page, PgDn, PgDn at page 100 and a title-sorted first page.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "InventoryWindow.h"
#include "ListWindow.h"
#include "RemoteLogin.h"
#include "TestServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

TListWindowSpec copyRowSpec()
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TBenchListForm");
    s.Caption = QStringLiteral("Inventory");
    s.FromPart = QStringLiteral(" FROM ITEMS A JOIN INVENTORY B ON A.IDNO = B.IDNO");
    s.Tables = {{QStringLiteral("ITEMS"), QStringLiteral("A")},
                {QStringLiteral("INVENTORY"), QStringLiteral("B")}};
    s.ColumnPart =
        QStringLiteral("SELECT A.ID, A.IDNO, A.BARCODE, B.ITEM_NAME, B.AUTHOR, B.CATEGORY, B.TYPE, "
                       "B.MANUFACTURER, B.MODEL, A.CALL, A.SERIAL, A.DATE_ADDED, A.LOANED, "
                       "A.ITEM_TYPE, B.PRICE ");
    s.KeyColumn = QStringLiteral("ID");
    s.TitleColumn = QStringLiteral("ITEM_NAME");
    s.BarcodeColumn = QStringLiteral("BARCODE");
    s.DateColumn = QStringLiteral("DATE_ADDED");
    s.LayoutKey = QStringLiteral("INVENTORY2");
    s.SavedSearchSections = {QStringLiteral("INVENTORY+ITEMS")};
    s.Category = QStringLiteral("INVENTORY+ITEMS");
    s.ViewTable = QStringLiteral("INVENTORY");
    s.Placement = false;
    return s;
}

// First page and PgDn of window w against the link, printed with ratios.
bool benchWindow(TDM &dm, TListWindow &w, const char *name, int runs)
{
    w.show();
    w.Timer1Timer();
    if (w.Rows->RecordCount() != 1000 || w.Paging.TotRecCount != 150000) {
        std::fprintf(stderr, "unexpected page: %d rows of %d\n", w.Rows->RecordCount(), w.Paging.TotRecCount);
        return false;
    }
    const QString firstPage = w.Shown.Paged;
    w.BitBtn3Click();
    const QString secondPage = w.Shown.Paged;
    int windowRows = 0, linkRows = 0;
    const auto windowFirst = [&] {
        w.Paging.ToFirstPage();
        w.RefreshPage(); // counts again
        windowRows = w.Model->rowCount();
    };
    const auto windowPgDn = [&] {
        w.BitBtn3Click();
        windowRows = w.Model->rowCount();
    };
    const auto linkFetch = [&](const QString &q) {
        dm.ExecQuery(q);
        linkRows = dm.ClientDataSet1->RecordCount();
    };
    std::vector<double> first, firstLink, pgdn, pgdnLink;
    for (int i = 0; i < runs; ++i) {
        first.push_back(timeMs(windowFirst));
        firstLink.push_back(timeMs([&] { linkFetch(firstPage); }));
        pgdn.push_back(timeMs(windowPgDn)); // page 1 -> 2
        pgdnLink.push_back(timeMs([&] { linkFetch(secondPage); }));
    }
    const double f = median(first), fl = median(firstLink), p = median(pgdn), pl = median(pgdnLink);
    const QByteArray n = QByteArray(name);
    const auto label = [&](const char *text) {
        return QByteArray(n + text).leftJustified(n.isEmpty() ? 32 : 49);
    };
    std::printf("%s%8.2f ms (%d rows, count %d)\n", label("first page in the window:").constData(), f,
                windowRows, w.Paging.TotRecCount);
    std::printf("%s%8.2f ms (%d rows)\n", label("first page through the link:").constData(), fl, linkRows);
    std::printf("%s%8.2f ms\n", label("PgDn in the window:").constData(), p);
    std::printf("%s%8.2f ms\n", label("PgDn page through the link:").constData(), pl);
    std::printf("%s%8.2f (with the count; goal: at most 1.30)\n",
                label("ratio first page window/link:").constData(), f / fl);
    std::printf("%s%8.2f (goal: at most 1.30)\n", label("ratio PgDn window/link:").constData(), p / pl);
    return true;
}

// The window's pages against the floor: 1 000 rows of the same columns read
// by a key range through the link. Each ratio is printed twice, from two
// rounds of runs.
bool benchAgainstFloor(TDM &dm, TListWindow &w, const char *name, int runs)
{
    const int titleCol = w.Model->columnOfField(w.Spec.TitleColumn);
    const int otherCol =
        w.Model->columnOfField(w.Spec.BarcodeColumn.isEmpty() ? w.Spec.KeyColumn : w.Spec.BarcodeColumn);
    if (titleCol < 0 || otherCol < 0) {
        std::fprintf(stderr, "no title or barcode column\n");
        return false;
    }
    const QString key = w.Builder.Qualified(w.Spec.KeyColumn);
    const QString floorQuery = w.Builder.SelectPart + w.Builder.FromPart + QStringLiteral(" WHERE ") + key +
                               QStringLiteral(" BETWEEN 20001 AND 21000");
    int floorRows = 0;
    const auto floorFetch = [&] {
        dm.ExecQuery(floorQuery);
        floorRows = dm.ClientDataSet1->RecordCount();
    };
    const auto titleSort = [&] {
        w.Paging.ToFirstPage();
        w.SortMenuClick(titleCol, false, false);
    };
    titleSort();
    // To page 99 once: PgUp from page 100 returns there by the rows around it.
    while (w.Paging.PageNumber() < 99)
        w.BitBtn3Click();
    const auto firstPage = [&] {
        w.Paging.ToFirstPage();
        w.DisplayPage();
    };
    const QByteArray n = QByteArray(name);
    for (int round = 1; round <= 2; ++round) {
        std::vector<double> floor, first, pgdn, pgdn100, title;
        for (int i = 0; i < runs; ++i) {
            pgdn100.push_back(timeMs([&] { w.BitBtn3Click(); })); // 99 -> 100
            if (w.Paging.PageNumber() != 100 || w.Rows->RecordCount() != 1000)
                return std::fprintf(stderr, "page 100 not reached\n"), false;
            w.BitBtn2Click();
            floor.push_back(timeMs(floorFetch));
            w.Paging.ToFirstPage();
            w.SortMenuClick(otherCol, false, false);
            title.push_back(timeMs(titleSort));
            first.push_back(timeMs(firstPage));
            pgdn.push_back(timeMs([&] { w.BitBtn3Click(); })); // 1 -> 2
            w.Paging.GoToPage(QStringLiteral("99"));
            w.DisplayPage();
        }
        const double f = median(floor);
        const auto line = [&](const char *what, double ms) {
            std::printf("%s%8.2f (%.2f ms against %.2f ms; goal: at most 3.0)\n",
                        QByteArray(n + "ratio " + what + "/floor:").leftJustified(62).constData(), ms / f, ms,
                        f);
        };
        std::printf("%s%8.2f ms (%d rows, round %d)\n",
                    QByteArray(n + "floor, rows by key range:").leftJustified(62).constData(), f, floorRows,
                    round);
        line("first page", median(first));
        line("PgDn", median(pgdn));
        line("PgDn at page 100", median(pgdn100));
        line("title-sorted first page", median(title));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        dm.DeleteOrUpdateQuery(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN, AUTHOR, CATEGORY, TYPE, MANUFACTURER, MODEL, "
            "MODELNR, STORAGE, SUPPLIER, PRICE, PRINT, AUDIT) VALUES (:I, 'Item ' || MOD(:I * 7919, 100000), "
            "'978' || :I, 'Workshop ' || MOD(:I, 97), 'Tools', 'Power tool', 'Maker ' || MOD(:I, 31), "
            "'Model ' || :I, 'MN-' || :I, 'Shelf ' || MOD(:I, 50), 'Supplier', :I / 10.0, 'N', 'N'); "
            "I = I + 1; END END"));
        dm.DeleteOrUpdateQuery(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 150000) DO BEGIN "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL, DATE_ADDED, LOANED, ITEM_TYPE) VALUES "
            "(:I, MOD(:I - 1, 100000) + 1, 'B' || :I, 'C-' || MOD(:I, 1000), 'S' || :I, "
            "DATEADD(-MOD(:I, 3000) DAY TO DATE '2024-01-01'), 'N', 'U'); I = I + 1; END END"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return 1;
    }
    std::printf("library generated:              %8.0f ms (100000 items, 150000 units)\n",
                double(gen.nsecsElapsed()) / 1e6);

    dm.PageSize = 1000;
    dm.DisplayLowQty = false;
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 9;
    {
        TListWindow w(copyRowSpec());
        if (!benchWindow(dm, w, "", runs))
            return 1;
    }
    TLibForm lib;
    if (!benchWindow(dm, lib, "inventory window ", runs) ||
        !benchAgainstFloor(dm, lib, "inventory window, units ", runs))
        return 1;
    lib.ItemsWithCopiesCB->setChecked(false);
    lib.ItemsWithCopiesCBClick();
    if (!benchAgainstFloor(dm, lib, "inventory window, items ", runs))
        return 1;
    return 0;
}
