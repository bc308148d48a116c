// A columns report from a real library to PDF against the printing layer's
// floor: 10 000 items, six columns (one a wrapping memo), grouped by
// category with group headers and price totals, run through the report
// window from its query to the file; the floor draws the same strings and
// rules at the same positions with a bare QPainter on a QPdfWriter.
#include "BenchFloor.h"
#include "BenchStats.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "ReportDefinition.h"
#include "ReportRender.h"
#include "ReportWindow.h"
#include "TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <variant>
#include <vector>

namespace {
// Sets both the loop bound of the generating block and the count printed at the end, so the two
// cannot drift apart.
constexpr int Rows = 10000;

TReportDefinition benchDefinition()
{
    TReportDefinition d;
    d.Fields = {{QStringLiteral("CATEGORY"), QStringLiteral("1.0")},
                {QStringLiteral("ITEM_NAME"), QStringLiteral("1.4")},
                {QStringLiteral("MANUFACTURER"), QStringLiteral("1.1")},
                {QStringLiteral("MODEL"), QStringLiteral("1.0")},
                {QStringLiteral("PRICE"), QStringLiteral("-0.9")},
                {QStringLiteral("NOTES"), QStringLiteral("2.1")}};
    // Generated items change category on every row, so sorting by the column that heads the groups
    // is what brings equal categories together. With 10000 rows, categories 1 to 4 get 834 items
    // each and the other eight get 833.
    d.OrderBy = QStringLiteral("CATEGORY");
    d.Group = true;
    d.GroupByHeader = QStringLiteral("CATEGORY, ");
    d.LMargin = d.RMargin = d.TMargin = d.BMargin = QStringLiteral("0.5");
    d.FontName = QStringLiteral("Arial");
    d.FontStyle = QStringLiteral("Regular");
    d.FontSize = QStringLiteral("9");
    d.Title = QStringLiteral("Inventory by category");
    d.PageNo = 2;
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // value already in the environment wins, which allows a run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestServer server;
    QTemporaryDir appDir;
    // Declared after the server and the folder, so it is destroyed before them and the data module
    // never outlives what it was connected with.
    const std::unique_ptr<TDM> connected = ConnectBenchTdm(server, appDir);
    if (!connected)
        return 1;
    TDM &dm = *connected;

    try {
        // Both tables are emptied so that the report covers just the generated items. Units refer
        // to inventory rows by IDNO, so they go first.
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // The loop runs inside the server as one statement instead of 10000 round trips. For I =
        // 12 it writes Item 95028 (12 * 7919), Category 0, Maker 12, Model 12, price 1.2 and, as
        // 12 divides by 4, the long note. A quarter of the rows, 2500, therefore carry the
        // wrapping memo.
        dm.DeleteOrUpdateQuery(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, MANUFACTURER, MODEL, PRICE, NOTES) VALUES "
                "(:I, 'Item ' || MOD(:I * 7919, 100000), 'Category ' || MOD(:I, 12), 'Maker ' || MOD(:I, "
                "31), "
                "'Model ' || :I, :I / 10.0, IIF(MOD(:I, 4) = 0, 'Longer note for item ' || :I || "
                "' that wraps over two or three lines in its column of the report.', 'Note ' || :I)); "
                "I = I + 1; END END")
                .arg(Rows));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return 1;
    }

    const QString name = QStringLiteral("Bench");
    // The same name leads to the definition file, the registered report and the form's
    // TempReportFile, so all three have to change together.
    WriteReportDefinition(dm.LibraryDataFolder() + ReportFileName(name), benchDefinition());
    dm.AddReport(QStringLiteral("INVENTORY"), name, QString());

    TPrintForm form;
    form.SQLQuery0 = QStringLiteral("SELECT * FROM INVENTORY ORDER BY IDNO");
    form.ReportCategory = QStringLiteral("INVENTORY");
    form.TempReportFile = name;
    form.KeyField = QStringLiteral("IDNO");
    form.SetClientDataSet(dm.TmpClientDataSet);
    form.show();
    form.RecordRG->SetItemIndex(1); // all records

    QTemporaryDir out;
    const QString reportPath = out.filePath(QStringLiteral("report.pdf"));
    const QString floorPath = out.filePath(QStringLiteral("floor.pdf"));
    TReportDocument doc;
    QString error;
    bool written = true;
    const auto report = [&] {
        doc = form.BuildReport(false);
        // WritePdf stands before the && so that it runs each time, even after a failure, while one
        // failed run keeps the flag false for good.
        written = WritePdf(doc, reportPath, &error) && written;
    };
    report(); // warms the link and the font caches
    if (!written) {
        std::fprintf(stderr, "report not written: %s\n", qPrintable(error));
        return 1;
    }
    // A copy, because each timed run assigns doc anew. The floor draws from this one, and its page
    // count is the yardstick for the check after the runs.
    const TReportDocument reference = doc;
    // QUEN_REPORT_PDF=path keeps a copy of the report to look at.
    if (const QString keep = qEnvironmentVariable("QUEN_REPORT_PDF"); !keep.isEmpty()) {
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(keep);
        QFile::copy(reportPath, keep);
    }

    // An unset, non-numeric, zero or negative value ends in the default of 5.
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 5;
    std::vector<double> whole, floor;
    // Floor and report take turns, so a machine that slows down or speeds up affects both samples
    // alike.
    for (int i = 0; i < runs; ++i) {
        floor.push_back(timeMs([&] { floorPdf(reference, floorPath); }));
        whole.push_back(timeMs(report));
    }
    if (!written || doc.pages.size() != reference.pages.size()) {
        std::fprintf(stderr, "report not written: %s\n", qPrintable(error));
        return 1;
    }
    // Where the time goes: the same steps one by one.
    std::vector<double> query, collect, layout, pdf;
    // Each step works on the result of the one before: the query fills TmpClientDataSet, the rows
    // are collected from it, the layout takes the rows and the PDF takes the layout. Rows and
    // document live outside the timed lambdas for that reason. Medians are taken per step, so they
    // need not add up to the whole.
    for (int i = 0; i < runs; ++i) {
        query.push_back(timeMs([&] { dm.ExecQueryTmp(form.LastQuery); }));
        TReportRows rows;
        collect.push_back(timeMs([&] {
            rows = CollectReportRows(*dm.TmpClientDataSet, false, form.KeyField, QString(), false, false);
        }));
        TReportDocument d;
        layout.push_back(timeMs([&] { d = RunReport(form.CaptureReportSettings(false), rows); }));
        pdf.push_back(timeMs([&] { WritePdf(d, reportPath, &error); }));
    }
    const double w = median(whole), f = median(floor);
    std::printf("  query through the link:            %8.1f ms\n", median(query));
    std::printf("  rows collected:                    %8.1f ms\n", median(collect));
    std::printf("  layout on the page canvas:         %8.1f ms\n", median(layout));
    std::printf("  PDF written:                       %8.1f ms\n", median(pdf));
    std::printf("rows: %d, pages: %d, query: %s\n", Rows, int(reference.pages.size()),
                qPrintable(form.LastQuery));
    std::printf("floor (bare QPainter on QPdfWriter): %8.1f ms\n", f);
    std::printf("report, query to PDF file:           %8.1f ms\n", w);
    // A floor of 400 ms and a report of 600 ms give 1.50, which still meets the goal. The goal is
    // only printed; the exit code stays 0 either way.
    std::printf("ratio report/floor:                  %8.2f (goal: at most 1.50)\n", w / f);
    return 0;
}
