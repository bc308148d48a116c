// The list benches' measure of a list window's pages against the floor of
// reading as many rows of its columns by a key range through the link.
#pragma once

#include "BenchStats.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "ListWindow.h"

#include <QByteArray>
#include <cstdio>
#include <functional>
#include <vector>

// The window's pages against the floor: 1 000 rows of the same columns read
// by a key range (from firstKey) through the link. The first page and the
// PgDn are in the window's own order (no sort chosen), then the title
// sorts. Each ratio is printed twice, from two rounds of runs after one to
// warm up. The window's page size is 1 000 and its list at least deepPage
// pages long.
inline bool benchAgainstFloor(TDM &dm, TListWindow &w, const char *name, int runs, int firstKey,
                              int deepPage = 100)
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
                               QStringLiteral(" BETWEEN %1 AND %2").arg(firstKey).arg(firstKey + 999);
    int floorRows = 0;
    const auto floorFetch = [&] {
        dm.ExecQuery(floorQuery);
        floorRows = dm.ClientDataSet1->RecordCount();
    };
    const auto titleSort = [&] {
        w.Paging.ToFirstPage();
        w.SortMenuClick(titleCol, false, false);
    };
    const auto titleSortDesc = [&] {
        w.Paging.ToFirstPage();
        w.SortMenuClick(titleCol, true, false);
    };
    const auto ownOrder = [&] {
        w.Paging.ToFirstPage();
        w.Sort = TSortState();
        w.DisplayPage();
    };
    ownOrder();
    // To the page before the deep one once: PgUp from there returns by the rows around it.
    while (w.Paging.PageNumber() < deepPage - 1)
        w.BitBtn3Click();
    // The page's own reads: its walked read when the window read it so.
    const auto pageReads = [&](const TQuerySnapshot q, bool walked) -> std::function<void()> {
        if (!walked)
            return [&dm, q] { dm.ExecQuery(q.Paged); };
        return [&dm, q] {
            const QVariant last = TDM::LastRef(0, q.PageOrder.first().Field);
            QList<TFill> fills{{dm.ClientDataSet1, "ExecSQL", q.Walk},
                               {dm.ClientDataSet1, "ExecSQL", q.WalkGroup, {last}}};
            if (!q.WalkOthers.isEmpty())
                fills.append(
                    {dm.ClientDataSet1, "ExecSQL", q.WalkOthers, QVariantList(q.WalkOthersArgs, last)});
            dm.FetchMany(fills);
        };
    };
    const QByteArray n = QByteArray(name);
    // Round 0 warms up, unprinted: right after the library is made its
    // pages are still being written out.
    for (int round = 0; round <= 2; ++round) {
        std::vector<double> floor, first, pgdn, pgdn100, title, titleDesc, statement, statementDesc;
        for (int i = 0; i < runs; ++i) {
            pgdn100.push_back(timeMs([&] { w.BitBtn3Click(); }));
            if (w.Paging.PageNumber() != deepPage || w.Rows->RecordCount() != 1000)
                return std::fprintf(stderr, "page %d not reached\n", deepPage), false;
            w.BitBtn2Click();
            floor.push_back(timeMs(floorFetch));
            w.Paging.ToFirstPage();
            w.SortMenuClick(otherCol, false, false);
            title.push_back(timeMs(titleSort));
            w.SortMenuClick(otherCol, false, false);
            titleDesc.push_back(timeMs(titleSortDesc));
            statementDesc.push_back(timeMs(pageReads(w.Shown, w.ShownWalked)));
            first.push_back(timeMs(ownOrder));
            statement.push_back(timeMs(pageReads(w.Shown, w.ShownWalked)));
            pgdn.push_back(timeMs([&] { w.BitBtn3Click(); })); // 1 -> 2
            w.Paging.GoToPage(QString::number(deepPage - 1));
            w.DisplayPage();
        }
        if (round == 0)
            continue;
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
        line("first page's statements alone", median(statement));
        line("PgDn", median(pgdn));
        line(QByteArray("PgDn at page " + QByteArray::number(deepPage)).constData(), median(pgdn100));
        line("title-sorted first page", median(title));
        line("title-sorted first page, descending", median(titleDesc));
        line("title-sorted first page, descending, statements alone", median(statementDesc));
    }
    return true;
}
