// The export wizard's text routine against a floor: 200 000 rows x 12
// columns of a real library to CSV through the wizard, and the same page
// statements fetched through the link alone and written with a bare
// QTextStream. Prints both and the ratio, measured twice.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "ClientDataSet.h"
#include "DataModule.h"
#include "ExportWizard.h"
#include "TestServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <vector>

namespace {

// The names go into the page query and into the wizard's DstList, so both routes carry the same 12
// columns in the same order. The INSERT in main gives each of them a value; a name added here
// needs one there too, or its column comes out null.
const QStringList Columns = QStringLiteral("IDNO ITEM_NAME ISBN AUTHOR CATEGORY TYPE MANUFACTURER MODEL "
                                           "MODELNR STORAGE SUPPLIER PRICE")
                                .split(QLatin1Char(' '));

} // namespace

// Control runs from the link to filling INVENTORY, then two rounds of ratio, then the printed
// figures. A failed link or fill ends with 1 before anything is measured.
int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when Qt picks its platform plugin. A
    // platform already chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestServer server;
    QTemporaryDir appDir;
    // Declared after server and appDir, so it is destroyed before them: the link goes down while
    // the server and the folder still exist.
    const std::unique_ptr<TDM> connected = ConnectBenchTdm(server, appDir);
    if (!connected)
        return 1;
    TDM &dm = *connected;
    // An unset or non-numeric variable reads as 0, so it falls back to 200 000 just as zero and
    // negative values do.
    const int rows = qEnvironmentVariableIntValue("QUEN_BENCH_ROWS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_ROWS")
                         : 200000;
    try {
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // One block loops inside the server, so the rows don't cross the link one by one. The
        // values hold the characters CSV has to quote: for I = 1 the name is "Item, 7919" and the
        // author is Workshop "1" with its quotes.
        dm.DeleteOrUpdateQuery(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                "INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN, AUTHOR, CATEGORY, TYPE, MANUFACTURER, MODEL, "
                "MODELNR, STORAGE, SUPPLIER, PRICE, PRINT, AUDIT) VALUES (:I, 'Item, ' || MOD(:I * 7919, "
                "100000), "
                "'978' || :I, 'Workshop \"' || MOD(:I, 97) || '\"', 'Tools', 'Power tool', 'Maker ' || "
                "MOD(:I, 31), "
                "'Model ' || :I, 'MN-' || :I, 'Shelf ' || MOD(:I, 50), 'Supplier', :I / 10.0, 'N', 'N'); "
                "I = I + 1; END END")
                .arg(rows));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "library not generated: %s\n", e.what());
        return 1;
    }
    // The floor cuts this query into separate ROWS statements, which join without gaps or repeats
    // only under a fixed order. IDNO gives one, as it runs from 1 to rows without duplicates.
    const QString sql = QStringLiteral("SELECT ") + Columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM INVENTORY ORDER BY IDNO");
    const QString wizardFile = appDir.path() + QStringLiteral("/wizard.csv");
    const QString bareFile = appDir.path() + QStringLiteral("/bare.csv");
    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 3;

    // The ratio is measured twice in one run: a busy moment moves one of them.
    qint64 wizardBytes = 0, bareBytes = 0;
    // Wizard and floor take turns within a round, so a slow spell tends to hit both. The medians
    // go out through the pointers and their quotient is returned.
    const auto ratio = [&](double *wizardMs, double *floorMs) {
        std::vector<double> wizard, floor;
        for (int r = 0; r < runs; ++r) {
            wizard.push_back(timeMs([&] {
                // Each run builds a new form, so no state carries over from the run before, and
                // the form's construction and FormShow count in the wizard's time.
                TExportForm f;
                f.SQLQuery = sql;
                f.FormShow();
                f.DstList->addItems(Columns);
                f.RadioButton2->setChecked(true);
                f.CsvCB->setChecked(true);
                f.FileNameEd->setText(wizardFile);
                f.ExportToText();
            }));
            // Read outside the timer and overwritten by each run, so the size printed is the last
            // run's. A missing file would show as 0 bytes.
            wizardBytes = QFileInfo(wizardFile).size();
            floor.push_back(timeMs([&] {
                QFile out(bareFile);
                out.open(QIODevice::WriteOnly);
                // Declared after out and so destroyed first: the stream flushes its buffer while
                // the file is still open. Both happen before the lambda returns, so the flush and
                // the close are part of the floor's time.
                QTextStream ts(&out);
                TClientDataSet *ds = dm.TmpClientDataSet;
                // Pages of 100 rows: ROWS 1 TO 100, then 101 TO 200 and so on until a page comes
                // back empty. For 200 000 rows that is 2 000 full pages and one empty one, 2 001
                // statements.
                for (int first = 1;; first += 100) {
                    dm.ExecQueryReadOnly(ds,
                                         sql + QStringLiteral(" ROWS %1 TO %2").arg(first).arg(first + 99));
                    if (ds->IsEmpty())
                        break;
                    for (ds->First(); !ds->Eof(); ds->Next()) {
                        for (int i = 0; i < ds->FieldCount(); ++i) {
                            if (i)
                                ts << ',';
                            // Values go out unquoted, even those with commas or quotes in them.
                            // The floor stands for fetching and text conversion alone, so the two
                            // files' byte counts can differ.
                            ts << ds->Fields(i)->AsString();
                        }
                        ts << "\r\n";
                    }
                }
            }));
            bareBytes = QFileInfo(bareFile).size();
        }
        *wizardMs = median(wizard);
        *floorMs = median(floor);
        return *wizardMs / *floorMs;
    };
    double w1 = 0, f1 = 0, w2 = 0, f2 = 0;
    const double first = ratio(&w1, &f1);
    const double second = ratio(&w2, &f2);
    std::printf("rows x columns:                   %d x %d\n", rows, int(Columns.size()));
    std::printf("wizard to CSV:                    %10.1f ms, %10.1f ms (%lld bytes)\n", w1, w2, wizardBytes);
    std::printf("link + bare QTextStream:          %10.1f ms, %10.1f ms (%lld bytes)\n", f1, f2, bareBytes);
    // The goal is only printed; a ratio above it still ends the program with 0.
    std::printf("ratio wizard/floor, first:        %10.2f (goal: at most 1.30)\n", first);
    std::printf("ratio wizard/floor, second:       %10.2f (goal: at most 1.30)\n", second);
    return 0;
}
