// A list window's page against the same page fetched through the link alone:
// a library of 100 000 items and 150 000 units, the copy-row query of the
// inventory window, the first page of 1 000 rows (query, count, model
// filled; the count runs beside it and is waited for after the measure) and
// a PgDn (no count: the query is unchanged), measured in turns;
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
#include "ListBench.h"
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
        std::fprintf(stderr, "unexpected page: %d rows of %d\n", w.Rows->RecordCount(),
                     int(w.Paging.TotRecCount));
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
        (void)int(w.Paging.TotRecCount); // the count beside ends before the next measure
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
                windowRows, int(w.Paging.TotRecCount));
    std::printf("%s%8.2f ms (%d rows)\n", label("first page through the link:").constData(), fl, linkRows);
    std::printf("%s%8.2f ms\n", label("PgDn in the window:").constData(), p);
    std::printf("%s%8.2f ms\n", label("PgDn page through the link:").constData(), pl);
    std::printf("%s%8.2f (the count beside; goal: at most 1.30)\n",
                label("ratio first page window/link:").constData(), f / fl);
    std::printf("%s%8.2f (goal: at most 1.30)\n", label("ratio PgDn window/link:").constData(), p / pl);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    TBenchSession session(argc, argv);
    if (!session.dm)
        return 1;
    const auto generate = [&] {
        TDM &dm = *session.dm;
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // In parts, each well within the link's time (the server keeps the
        // items' search pieces as they are written).
        for (int from = 1; from <= 100000; from += 10000)
            dm.DeleteOrUpdateQuery(
                QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN, AUTHOR, CATEGORY, TYPE, MANUFACTURER, "
                    "MODEL, "
                    "MODELNR, STORAGE, SUPPLIER, PRICE, PRINT, AUDIT) VALUES (:I, 'Item ' || MOD(:I * 7919, "
                    "100000), '978' || :I, 'Workshop ' || MOD(:I, 97), 'Tools', 'Power tool', 'Maker ' || "
                    "MOD(:I, 31), 'Model ' || :I, 'MN-' || :I, 'Shelf ' || MOD(:I, 50), 'Supplier', :I / "
                    "10.0, "
                    "'N', 'N'); I = I + 1; END END")
                    .arg(from)
                    .arg(from + 10000));
        dm.DeleteOrUpdateQuery(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 150000) DO BEGIN "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL, DATE_ADDED, LOANED, ITEM_TYPE) VALUES "
            "(:I, MOD(:I - 1, 100000) + 1, 'B' || :I, 'C-' || MOD(:I, 1000), 'S' || :I, "
            "DATEADD(-MOD(:I, 3000) DAY TO DATE '2024-01-01'), 'N', 'U'); I = I + 1; END END"));
    };
    if (!GenerateLibrary("100000 items, 150000 units", generate) || !session.Reconnect())
        return 1;
    TDM &dm = *session.dm;

    dm.PageSize = 1000;
    dm.DisplayLowQty = false;
    const int runs = session.runs;
    {
        TListWindow w(copyRowSpec());
        if (!benchWindow(dm, w, "", runs))
            return 1;
    }
    TLibForm lib;
    if (!benchWindow(dm, lib, "inventory window ", runs) ||
        !benchAgainstFloor(dm, lib, "inventory window, units ", runs, 20001))
        return 1;
    lib.ItemsWithCopiesCB->setChecked(false);
    lib.ItemsWithCopiesCBClick();
    if (!benchAgainstFloor(dm, lib, "inventory window, items ", runs, 20001))
        return 1;
    return 0;
}
