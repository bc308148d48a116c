// The text import against a plain bulk insert: a 50 000-line tab-separated
// file of items read into INVENTORY_NEW by the import wizard's own routine
// (parse, then store through the server), compared with the same rows
// inserted by one prepared statement in one transaction on a direct embedded
// Firebird attachment. The two are measured in turns; the table is emptied
// (untimed) before each run, and each run counts only the rows it added (keys
// above the table's highest before it), whatever an earlier run left behind.
// QUEN_BENCH_ROWS sets another number of lines.
#include "BenchStats.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ImportWizard.h"
#include "TestServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

const char *Header = "ITEM_NAME\tISBN\tAUTHOR\tCATEGORY\tMANUFACTURER\tMODEL\tSTORAGE\tPRICE";

QStringList rowValues(int i)
{
    return {
        QStringLiteral("Cordless drill %1").arg(i), QStringLiteral("978%1").arg(i, 10, 10, QLatin1Char('0')),
        QStringLiteral("Workshop Ł%1").arg(i % 97), QStringLiteral("Power tools"),
        QStringLiteral("Maker %1").arg(i % 311),    QStringLiteral("Model %1").arg(i),
        QStringLiteral("Shelf %1").arg(i % 50),     QStringLiteral("%1.50").arg(i % 400)};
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
    const int Lines = qEnvironmentVariableIntValue("QUEN_BENCH_ROWS") > 0
                          ? qEnvironmentVariableIntValue("QUEN_BENCH_ROWS")
                          : 50000;

    const QString file = appDir.path() + QStringLiteral("/items.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray text = QByteArray(Header) + "\r\n";
        for (int i = 0; i < Lines; ++i)
            text += rowValues(i).join(QLatin1Char('\t')).toUtf8() + "\r\n";
        out.write(text);
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
    // The server's engine root and lock files: with locks of its own this
    // attachment would keep pages the server has changed since.
    qputenv("FIREBIRD", QFile::encodeName(server.dataDir() + QStringLiteral("/.firebird")));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(server.dataDir() + QStringLiteral("/.firebird/lock")));
    db.setDatabaseName(server.dataDir() + QStringLiteral("/db.fdb"));
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open()) {
        std::fprintf(stderr, "direct attachment failed: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    auto empty = [&] { dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY_NEW")); };
    // Keys come from the table's generator: a run's rows are those above the
    // highest key before it.
    auto read = [&](const QString &select, qint64 key) {
        QSqlQuery q(db);
        q.prepare(select);
        q.addBindValue(key);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    };
    auto highestKey = [&] {
        return read(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM INVENTORY_NEW WHERE ID > ?"), -1);
    };
    auto addedAbove = [&](qint64 key) {
        return int(read(QStringLiteral("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ID > ?"), key));
    };

    int imported = 0;
    const auto wizardRun = [&] {
        TExpImpDlg dlg;
        dlg.TableName = INVENTORY_NEW;
        dlg.FormShow();
        dlg.FileEdit1->setText(file);
        dlg.SepTabRB->setChecked(true);
        dlg.DelNoneRB->setChecked(true);
        dlg.FirstLineCB->setChecked(true);
        DialogScript script;
        script.answer(mrYes, QStringLiteral("records ready for import.")).expect(QStringLiteral("imported."));
        dlg.OKBtnClick();
        imported = dlg.LastResult.Stored;
    };
    bool directOk = true;
    const auto directRun = [&] {
        db.transaction();
        QSqlQuery q(db);
        directOk = q.prepare(
            QStringLiteral("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, ISBN, AUTHOR, CATEGORY, "
                           "MANUFACTURER, MODEL, STORAGE, PRICE) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < Lines && directOk; ++i) {
            const QStringList v = rowValues(i);
            for (int c = 0; c < 7; ++c)
                q.bindValue(c, v[c]);
            q.bindValue(7, v[7].toDouble());
            directOk = q.exec();
        }
        if (!directOk)
            std::fprintf(stderr, "direct insert failed: %s\n", qPrintable(q.lastError().text()));
        db.commit();
    };

    const int runs = qEnvironmentVariableIntValue("QUEN_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("QUEN_BENCH_RUNS")
                         : 3;
    std::vector<double> wizardTimes, directTimes;
    int wizardRows = 0, directRows = 0;
    for (int i = 0; i < runs; ++i) {
        empty();
        qint64 before = highestKey();
        wizardTimes.push_back(timeMs(wizardRun));
        wizardRows = addedAbove(before);
        empty();
        before = highestKey();
        directTimes.push_back(timeMs(directRun));
        directRows = addedAbove(before);
    }
    empty();
    db.close(); // while the server's lock files are still there
    if (!directOk || imported != Lines || wizardRows != Lines || directRows != Lines) {
        std::fprintf(stderr, "row counts differ: imported %d, stored %d, direct %d of %d\n", imported,
                     wizardRows, directRows, Lines);
        return 1;
    }
    const double wizard = median(wizardTimes), direct = median(directTimes);
    std::printf("%d-line import via the wizard:   %10.1f ms\n", Lines, wizard);
    std::printf("%d rows, one prepared insert:    %10.1f ms\n", Lines, direct);
    std::printf("ratio import/direct:                %10.2f (goal: at most 3.0)\n", wizard / direct);
    return 0;
}
