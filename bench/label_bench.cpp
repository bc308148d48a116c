// Labels from a real library to PDF against the printing layer's barcode
// floor: 3 000 items on 3 x 10 sheets, four text lines and a Code 128
// barcode each, run through the label window from its query to the file;
// the floor draws the same strings and the same zint bars, scaled into
// their boxes, with a bare QPainter on a QPdfWriter.
#include "BenchFloor.h"
#include "BenchStats.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "LabelForm.h"
#include "LabelRun.h"
#include "ReportRender.h"
#include "TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <variant>
#include <vector>

namespace {
// At 3 x 10 labels a sheet this fills 100 sheets exactly, which the page count printed at the end
// can be checked against.
constexpr int Rows = 3000;

} // namespace

// The library is filled, the form set up by hand and one untimed build made, whose document
// becomes the floor's input. Two rounds of ratio follow, then a separate timing of the single
// stages that doesn't enter the ratios.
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
    // One name serves as the INSERT's column, as the last of the label's fields and as the
    // barcode's source; if they parted, the bars would no longer encode the generated codes.
    const QString code = QStringLiteral("MODEL");
    try {
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // The codes run from T100001 to T103000: adding 100000 keeps each at seven characters, so
        // no barcode is longer than another. The column name is put into the text because SQL
        // takes no parameter in place of an identifier.
        dm.DeleteOrUpdateQuery(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, MANUFACTURER, NOTES, %2) VALUES "
                "(:I, 'Item ' || :I, 'Category ' || MOD(:I, 12), 'Maker ' || MOD(:I, 31), "
                "'Note ' || :I, 'T' || (100000 + :I)); I = I + 1; END END")
                .arg(Rows)
                .arg(code));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return 1;
    }

    TLabelForm form;
    form.SQLQuery0 = QStringLiteral("SELECT * FROM INVENTORY ORDER BY IDNO");
    form.LabelCategory = QStringLiteral("INVENTORY");
    form.TempLabelFile = QStringLiteral("NEW LABELS");
    // The form works on the same dataset that the stage timings below read their rows from.
    form.SetClientDataSet(dm.TmpClientDataSet);
    form.LabelRec->fields = {QStringLiteral("ITEM_NAME"), QStringLiteral("CATEGORY"),
                             QStringLiteral("MANUFACTURER"), QStringLiteral("NOTES"), code};
    form.LabelRec->Bar_FieldName = code;
    form.LabelRec->Bar_Type = 6;
    form.LabelRec->Bar_Size = 0;
    form.LabelRec->fontSize = 7;
    form.LabelRec->bodyT = QStringLiteral("0.05");
    form.LabelRec->labelType = 3;
    form.LabelRec->labelW = QStringLiteral("2.625");
    form.LabelRec->labelH = QStringLiteral("1");
    form.LabelRec->gapH = QStringLiteral("2.75");
    form.LabelRec->gapV = QStringLiteral("1");
    form.LabelRec->marginL = QStringLiteral("0.1875");
    form.LabelRec->marginT = QStringLiteral("0.5");
    form.LabelRec->across = QStringLiteral("3");
    form.LabelRec->down = QStringLiteral("10");
    form.show();

    QTemporaryDir out;
    const QString labelPath = out.filePath(QStringLiteral("labels.pdf"));
    const QString floorPath = out.filePath(QStringLiteral("floor.pdf"));
    TReportDocument doc;
    QString error;
    bool written = true;
    const auto labels = [&] {
        // The order matters: WritePdf runs only on a document that was built, and written comes
        // last so that the work is done in full even after an earlier failure, while one failure
        // keeps the flag false. With written first, later runs would skip the work and time
        // nothing.
        written = form.BuildLabels(false, &doc, false) && WritePdf(doc, labelPath, &error) && written;
    };
    labels(); // warms the link and the font caches
    if (!written) {
        std::fprintf(stderr, "labels not written: %s\n", qPrintable(error));
        return 1;
    }
    // A copy, because later calls of labels hand doc to BuildLabels again. The floor thus draws
    // the same finished document in each run.
    const TReportDocument reference = doc;
    // Unset, non-numeric, zero and negative values all give 9. The two rounds then build the
    // labels 18 times after the warm-up.
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 9;
    // The ratio is measured twice in one run: a busy moment moves one of them.
    const auto ratio = [&](double *wholeMs, double *floorMs) {
        std::vector<double> whole, floor;
        for (int i = 0; i < runs; ++i) {
            // floorPdf gets only the finished document and a path, so no query or row collection
            // is in its time, whereas labels starts from the query.
            floor.push_back(timeMs([&] { floorPdf(reference, floorPath); }));
            whole.push_back(timeMs(labels));
        }
        *wholeMs = median(whole);
        *floorMs = median(floor);
        return *wholeMs / *floorMs;
    };
    double w1 = 0, f1 = 0, w2 = 0, f2 = 0;
    const double first = ratio(&w1, &f1);
    const double second = ratio(&w2, &f2);
    // Where the time goes: the same steps one by one.
    std::vector<double> query, collect, layout, pdf;
    // Each stage feeds the next, so their order is fixed: the query's rows are collected, laid out
    // and then written. The medians are taken stage by stage and need not add up to the whole
    // run's median.
    for (int i = 0; i < runs; ++i) {
        query.push_back(timeMs([&] { dm.ExecQueryTmp(form.LastQuery); }));
        // Declared outside the timed lambda, as the layout stage still needs the rows; freeing
        // them at the end of the pass is not timed either.
        TReportRows rows;
        collect.push_back(timeMs([&] {
            rows = CollectReportRows(*dm.TmpClientDataSet, false, QString(), QString(), false, false);
        }));
        TReportDocument d;
        // Captured between two timers, so reading the form's settings is charged to neither stage.
        TLabelSettings s = form.CaptureLabelSettings(false);
        s.Outlines = false;
        layout.push_back(timeMs([&] { d = RunLabels(s, rows); }));
        // Goes to the same path as the whole run, replacing the file written there before.
        pdf.push_back(timeMs([&] { WritePdf(d, labelPath, &error); }));
    }
    std::printf("  query through the link:                                %8.1f ms\n", median(query));
    std::printf("  rows collected:                                        %8.1f ms\n", median(collect));
    std::printf("  labels laid out, barcodes encoded:                     %8.1f ms\n", median(layout));
    std::printf("  PDF written:                                           %8.1f ms\n", median(pdf));
    // The pages are counted in the warm-up's document, the one the floor draws.
    std::printf("labels: %d, pages: %d, query: %s\n", Rows, int(reference.pages.size()),
                qPrintable(form.LastQuery));
    std::printf("floor (zint bars and text, bare QPainter on QPdfWriter): %8.1f ms, %8.1f ms\n", f1, f2);
    std::printf("labels, query to PDF file:                               %8.1f ms, %8.1f ms\n", w1, w2);
    std::printf("ratio labels/floor, first:                               %8.2f (goal: at most 1.50)\n",
                first);
    std::printf("ratio labels/floor, second:                              %8.2f (goal: at most 1.50)\n",
                second);
    return 0;
}
