// The database commands of the main window over a real library: empty,
// synchronize loans, reset IDs, create/rename/delete, backup and restore with
// their logs; and the small settings dialogs.
#include "AdminFixture.h"
#include "AdminWindow.h"
#include "LibraryChooser.h"
#include "NewLibraryName.h"
#include "ProviderConnection.h"
#include "ResetIds.h"
#include "SettingsSmallDialogs.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {
// The server runs backups and restores as jobs: waits for the job's log to
// carry its result line (the local copy is removed first so a fresh one is read).
QString waitForResult(TDM &dm, const QString &name)
{
    // At most 1500 rounds of 200 ms, about five minutes plus the time for the downloads.
    for (int i = 0; i < 1500; ++i) {
        QFile::remove(dm.LibraryDataFolder() + name);
        QFile f(dm.ExecDownloadDataFile(name));
        // Early on there may be no log to open yet; that counts as "not ready" and leads to
        // another round.
        if (f.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(f.readAll());
            // A log that is still being written lacks this line, so a half-finished one is never
            // returned.
            if (text.contains(QStringLiteral("Result: ")))
                return text;
        }
        // qWait keeps the event loop running, which a plain sleep would not.
        QTest::qWait(200);
    }
    // After the time is up the text is empty, so the callers' search for "Result: OK" fails.
    return QString();
}

// Runs the commands through the buttons of a real TAdminForm, with each dialog answered by a
// DialogScript, and then checks the outcome by query. Commands that a session may not run are
// called on dm directly, past the window.
class DbCommandsTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function. Without this check the code
        // below would go on with a server that may not be there.
        if (HasFatalFailure())
            return;
        useFreshServer(server); // these tests change what the library holds
        start();
        // Created after start(), since the window works with the session in dm.
        form = std::make_unique<TAdminForm>();
        form->show();
        // With its timers stopped the window does nothing on its own between the steps of a test.
        form->Timer2->stop();
        form->Timer4->stop();
        // A small library: four units of one item and a borrower.
        exec(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, 'Drill')"));
        // The four rows are all given ID 0 and still end up with different IDs, so the library
        // numbers them itself. The tests therefore look the IDs up and do not assume them.
        for (int i = 1; i <= 4; ++i)
            exec(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, LOANED) VALUES (0, 1, 'N')"));
        exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (0, 'Ann')"));
    }
    void TearDown() override
    {
        // The window goes before the base class takes down the session it uses.
        form.reset();
        TdmTest::TearDown();
    }
    qint64 value(const QString &sql)
    {
        dm->ExecQuery3(sql);
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->Fields(0)->Value().toLongLong();
    }
    QString text(const QString &sql)
    {
        dm->ExecQuery3(sql);
        dm->ClientDataSet3->First();
        // Trimmed, because a fixed-length CHAR column comes back padded with blanks and would not
        // equal the plain text.
        return dm->ClientDataSet3->Fields(0)->AsString().trimmed();
    }
    void exec(const QString &sql) { dm->DeleteOrUpdateQuery(sql); }
    // Queues an OK for the confirmation window. As with any entry of a script, its place in the
    // queue must match the moment the window appears.
    static DialogScript &confirm(DialogScript &s)
    {
        return s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
    }
    std::unique_ptr<TAdminForm> form;
};
} // namespace

TEST_F(DbCommandsTest, EmptyLibraryLeavesOneLogRowAndRestartsTheGenerators)
{
    // Without rows to begin with, the zero counts below would prove nothing.
    ASSERT_GT(value(QStringLiteral("SELECT COUNT(*) FROM ITEMS")), 0);
    // Kits off as the settings write it (empty text): the kits stay.
    exec(QStringLiteral("UPDATE OPTIONS SET USE_KITS = ''"));
    exec(QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME) VALUES (0, 'Kept kit')"));
    // Counted rather than assumed, as the library may bring kits of its own.
    const qint64 kits = value(QStringLiteral("SELECT COUNT(*) FROM KITS"));
    {
        DialogScript script;
        // The order the user sees: the warning, the confirmation window, then the result.
        script.expect(QStringLiteral("EXTREMELY DANGEROUS"), mrYes);
        confirm(script);
        script.expect(QStringLiteral("DATABASE has been emptied."));
        form->BitBtn40->click();
        EXPECT_EQ(script.remaining(), 0);
    }
    for (const char *t : {"BORROWERS", "INVENTORY", "ITEMS", "LOAN", "OLD_LOANS", "FINES", "RESERVE"})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t)), 0) << t;
    // The single row is the entry for the emptying itself, so it must be written after the log has
    // been cleared.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOG")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT OPERATION FROM LOG")), QStringLiteral("DATABASE EMPTIED"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM OPTIONS")), 1); // settings kept
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM KITS")), kits);
    // NEXT VALUE moves the generator on by one and returns the new number. 101, 1001 and 1
    // therefore mean that the generators were set back to 100, 1000 and 0.
    EXPECT_EQ(value(QStringLiteral("SELECT NEXT VALUE FOR BORROWERS_GEN FROM RDB$DATABASE")), 101);
    EXPECT_EQ(value(QStringLiteral("SELECT NEXT VALUE FOR ITEMS_GEN FROM RDB$DATABASE")), 1001);
    EXPECT_EQ(value(QStringLiteral("SELECT NEXT VALUE FOR LOAN_GEN FROM RDB$DATABASE")), 1);

    // Refused for a desk session: nothing changes.
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (0, 'Kept')"));
    // The old session is closed before one of another kind is opened on the same library.
    dm.reset();
    start(QLatin1Char('I'));
    // The server must refuse by itself, so the call goes straight to it and not through a button
    // that could be hidden or disabled.
    EXPECT_THROW(dm->ServerMethods1Client()->ExecEmptyLibrary(QStringLiteral("x")), EServerError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM BORROWERS")), 1);
}

TEST_F(DbCommandsTest, SynchronizeLoansWithoutQuantities)
{
    exec(QStringLiteral("UPDATE OPTIONS SET USE_QTY='N'"));
    exec(QStringLiteral("DELETE FROM LOAN"));
    // Every unit starts out as lent, so the flags that end up as N must have been corrected by the
    // command.
    exec(QStringLiteral("UPDATE ITEMS SET LOANED='Y'"));
    // a and c are the two lowest IDs and b the highest. With four units they are all different,
    // and one unit is left without any loan.
    const qint64 a = value(QStringLiteral("SELECT MIN(ID) FROM ITEMS"));
    const qint64 b = value(QStringLiteral("SELECT MAX(ID) FROM ITEMS"));
    const qint64 c = value(QStringLiteral("SELECT MIN(ID) FROM ITEMS WHERE ID>%1").arg(a));
    // Open loans of two units, a returned loan of a third.
    for (const QString &v : {QStringLiteral("%1, NULL").arg(a), QStringLiteral("%1, NULL").arg(c),
                             QStringLiteral("%1, CURRENT_DATE").arg(b)})
        exec(QStringLiteral("INSERT INTO LOAN (ITEM_ID, RETURNDATE) VALUES (%1)").arg(v));
    {
        DialogScript script;
        script.expect(QStringLiteral("Synchronize LOANED"), mrYes);
        // Of the three loans added, the one with a return date does not count as open.
        script.expect(QStringLiteral("2 open loans"));
        form->SyncLoansBtn->click();
        EXPECT_EQ(script.remaining(), 0);
    }
    for (qint64 open : {a, c})
        EXPECT_EQ(text(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(open)),
                  QStringLiteral("Y"));
    // IS DISTINCT FROM also counts a NULL flag, which a plain <> would pass over. This covers the
    // returned unit b and the unit without a loan.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE LOANED IS DISTINCT FROM 'N' AND ID<>%1 "
                                   "AND ID<>%2")
                        .arg(a)
                        .arg(c)),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION='Synchronize LOAN Field'")), 1);
}

TEST_F(DbCommandsTest, SynchronizeLoansWithQuantities)
{
    exec(QStringLiteral("UPDATE OPTIONS SET USE_QTY='Y'"));
    exec(QStringLiteral("DELETE FROM LOAN"));
    // Removes the stored quantity history, so that each unit has just the history its case below
    // gives it.
    exec(QStringLiteral("DELETE FROM QTY"));
    // One unit before and after the command. The history gives the total, or the stored total is
    // kept if there is none; the open loans give the lent quantity; and the flag is Y only when
    // every piece is out.
    struct Unit {
        const char *name;
        const char *type;
        int history; // sum of quantity rows; 0: no rows
        int total;   // stored total before
        // The OUT_QTY of each open loan; none of their pieces has come back.
        QList<int> open;
        int wantTotal, wantLoaned;
        const char *wantFlag;
    };
    // Traced by hand: "all out" has 3 pieces and 1 + 2 lent, so Y. "some out" has 5 and lends 3,
    // so two are left and the flag is N. "consumed" gives out 4 of 10 for good, so the total falls
    // to 6 and nothing counts as lent.
    const Unit units[] = {
        {"all out", "INVENTORY", 3, 9, {1, 2}, 3, 3, "Y"},
        {"some out", "INVENTORY", 5, 9, {1, 2}, 5, 3, "N"},
        {"consumed", "CONSUMABLE", 10, 10, {4}, 6, 0, "N"},
        {"no history", "INVENTORY", 0, 7, {}, 7, 0, "N"}, // the total is kept
    };
    QList<qint64> ids;
    const qint64 first = value(QStringLiteral("SELECT MIN(ID) FROM ITEMS"));
    for (int i = 0; i < 4; ++i) {
        // Finds the unit for case i by its ID, counting up from the lowest one; this expects the
        // four IDs to follow each other.
        const qint64 id = value(QStringLiteral("SELECT MIN(ID) FROM ITEMS WHERE ID>=%1").arg(first + i));
        ids << id;
        const Unit &u = units[i];
        // 99 pieces lent and the flag Y are wrong for every case or for most of its values, so a
        // unit the command passed over would show.
        exec(QStringLiteral(
                 "UPDATE ITEMS SET ITEM_TYPE='%1', TOTAL_QTY=%2, LOANED_QTY=99, LOANED='Y' WHERE ID=%3")
                 .arg(QLatin1String(u.type))
                 .arg(u.total)
                 .arg(id));
        // A history of 0 adds no row at all, which is the case where the total may not be
        // recalculated.
        if (u.history)
            exec(QStringLiteral("INSERT INTO QTY (ID, QTY) VALUES (%1, %2)").arg(id).arg(u.history));
        for (int q : u.open)
            exec(QStringLiteral("INSERT INTO LOAN (ITEM_ID, OUT_QTY, IN_QTY) VALUES (%1, %2, 0)")
                     .arg(id)
                     .arg(q));
    }
    // The result is the number of open loans, 2 + 2 + 1 + 0 = 5, not the number of units or
    // pieces.
    EXPECT_EQ(dm->ServerMethods1Client()->ExecSynchronizeLoans(), 5);
    for (int i = 0; i < 4; ++i) {
        const Unit &u = units[i];
        const QString where = QStringLiteral(" FROM ITEMS WHERE ID=%1").arg(ids[i]);
        EXPECT_EQ(value(QStringLiteral("SELECT TOTAL_QTY") + where), u.wantTotal) << u.name;
        EXPECT_EQ(value(QStringLiteral("SELECT LOANED_QTY") + where), u.wantLoaned) << u.name;
        EXPECT_EQ(text(QStringLiteral("SELECT LOANED") + where), QLatin1String(u.wantFlag)) << u.name;
    }
    dm.reset();
    // A session of this kind is refused too; as above, the call bypasses the window.
    start(QLatin1Char('S'));
    EXPECT_THROW(dm->ServerMethods1Client()->ExecSynchronizeLoans(), EServerError);
}

TEST_F(DbCommandsTest, ResetIdsOnlyForEmptyTables)
{
    // The table must be empty before the form opens, since the form decides then which fields can
    // be edited.
    exec(QStringLiteral("DELETE FROM RESERVE"));
    TResetIdForm f;
    f.show();
    EXPECT_TRUE(f.isFrozen(QStringLiteral("ITEMS"))); // holds rows
    EXPECT_FALSE(f.isFrozen(QStringLiteral("RESERVE")));
    f.edit(QStringLiteral("RESERVE"))->setText(QStringLiteral("500"));
    f.edit(QStringLiteral("FINES"))->clear(); // not a number: skipped
    // GEN_ID with a step of 0 reads a generator without moving it, so the values can be compared
    // before and after.
    const qint64 items = value(QStringLiteral("SELECT GEN_ID(ITEMS_GEN, 0) FROM RDB$DATABASE"));
    const qint64 fines = value(QStringLiteral("SELECT GEN_ID(FINES_GEN, 0) FROM RDB$DATABASE"));
    {
        DialogScript script;
        script.expect(QStringLiteral("Update IDs"), mrYes);
        script.expect(QStringLiteral("IDs updated."));
        // One click handles all fields: RESERVE is set, ITEMS is left alone because its table
        // holds rows, and FINES because its field is empty.
        f.BitBtn1Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT GEN_ID(RESERVE_GEN, 0) FROM RDB$DATABASE")), 500);
    EXPECT_EQ(value(QStringLiteral("SELECT GEN_ID(ITEMS_GEN, 0) FROM RDB$DATABASE")), items);
    EXPECT_EQ(value(QStringLiteral("SELECT GEN_ID(FINES_GEN, 0) FROM RDB$DATABASE")), fines);

    // A row another workstation added since the window opened: that table
    // is refused (the other empty tables take their values again).
    exec(QStringLiteral("INSERT INTO RESERVE (ID, IDNO) VALUES (0, 1)"));
    // The form still takes the table for empty, so only a fresh check at the moment of the update
    // can notice the new row.
    f.edit(QStringLiteral("RESERVE"))->setText(QStringLiteral("10"));
    {
        DialogScript script;
        script.expect(QStringLiteral("Update IDs"), mrYes);
        script.expect(QStringLiteral("IDs updated."));
        f.BitBtn1Click();
    }
    EXPECT_EQ(f.edit(QStringLiteral("RESERVE"))->text(), QStringLiteral("error"));
    // The added row drew its number from the generator, which moved it past 500. Accepting the 10
    // would have set it back and led to IDs being given out twice.
    EXPECT_GT(value(QStringLiteral("SELECT GEN_ID(RESERVE_GEN, 0) FROM RDB$DATABASE")), 500);
}

TEST_F(DbCommandsTest, CreateRenameAndDeleteALibrary)
{
    // The main library cannot be deleted.
    {
        DialogScript script;
        // The test starts in the main library, so the button must refuse before it asks anything.
        script.expect(QStringLiteral("cannot be deleted"));
        form->BitBtn42->click();
    }
    // The later size checks compare with this number, and as lists count from 0 it is also the
    // index of the library about to be added.
    const int before = dm->LibDbList.size();
    {
        DialogScript script;
        script.form(
            [](QDialog *d) {
                // Fills in the name while the dialog is open; the returned mrOk then closes it as
                // the OK button would.
                static_cast<TNewLibForm *>(d)->LibNameEd->setText(QStringLiteral("Workshop"));
                return int(mrOk);
            },
            QStringLiteral("TNewLibForm"));
        script.expect(QStringLiteral("created."));
        form->BitBtn39->click();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    // ASSERT, since the steps below use the index of the new entry.
    ASSERT_EQ(dm->LibDbList.size(), before + 1);
    EXPECT_EQ(form->ComboBox2->count(), before + 1);
    form->ComboBox2->setCurrentIndex(before);
    // Selecting an entry does not count as opening it here; the library is switched by this
    // separate call.
    form->ComboBox2->OpenChosen();
    // The delete button acts on the open library, so the test must not go on unless the new one is
    // really open.
    ASSERT_EQ(dm->SelectedLibNdx, before);
    {
        DialogScript script;
        script.expect(QStringLiteral("EXTREMELY DANGEROUS"), mrYes);
        confirm(script);
        script.expect(QStringLiteral("Database deleted."));
        form->BitBtn42->click();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(dm->LibDbList.size(), before);
    EXPECT_EQ(form->ComboBox2->count(), before);
}

TEST_F(DbCommandsTest, BackupThenRestoreWithTheLogsPolled)
{
    // The test follows two kinds of data: this file stands for the data folder, the receipt
    // heading and the borrowers for the database. Each is changed after the backup and must return
    // with its own restore.
    QFile note(dm->LibraryDataFolder() + QStringLiteral("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("before");
    note.close();
    // The backup is made on the server, so the local file has to be sent there first.
    dm->ExecUploadDataFile(QStringLiteral("note.txt"));
    exec(QStringLiteral("UPDATE OPTIONS SET IORECEIPT='Backed up'"));
    {
        DialogScript script;
        confirm(script);
        script.expect(QStringLiteral("Backup completed."));
        form->BackupBtn->click();
        EXPECT_EQ(script.remaining(), 0);
    }
    // The button returns before the job has ended. Changing data before the log reports its result
    // could put the later state into the backup.
    ASSERT_TRUE(waitForResult(*dm, QStringLiteral("last_backup.log")).contains(QStringLiteral("Result: OK")));
    // The log viewer polls until the log has arrived.
    QString shown;
    // Waits inside the open dialog, up to 200 x 50 ms or ten seconds, and keeps the text in shown,
    // as the window is gone after the click.
    auto readLog = [&shown](QDialog *d) {
        for (int i = 0; i < 200 && d->findChild<QPlainTextEdit *>()->toPlainText().isEmpty(); ++i)
            QTest::qWait(50);
        shown = d->findChild<QPlainTextEdit *>()->toPlainText();
        return int(mrOk);
    };
    {
        DialogScript script;
        script.form(readLog);
        form->BackupLogBtn->click();
    }
    EXPECT_FALSE(shown.isEmpty());

    exec(QStringLiteral("DELETE FROM BORROWERS"));
    exec(QStringLiteral("UPDATE OPTIONS SET IORECEIPT='Changed later'"));
    // Loads the changed heading into dm, so that finding "Backed up" there later proves the
    // settings were read again.
    dm->LoadDbOptions();
    // Opening for writing only empties the file first, so nothing of the old text is left behind
    // "after".
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("after");
    note.close();
    dm->ExecUploadDataFile(QStringLiteral("note.txt"));
    {
        DialogScript script;
        confirm(script);
        script.form(
            [](QDialog *d) {
                auto *list = d->findChild<QListWidget *>();
                // The restore takes the file selected in this list, so a row is chosen before OK.
                list->setCurrentRow(0);
                return int(mrOk);
            },
            QStringLiteral("QDialog"));
        script.expect(QStringLiteral("Restore completed."));
        form->RestoreBtn->click();
        EXPECT_EQ(script.remaining(), 0) << script.shown().join(QLatin1Char('|')).toStdString();
    }
    // The settings were read again after the restore had ended.
    EXPECT_EQ(dm->ReceiptHeading, QStringLiteral("Backed up"));
    ASSERT_TRUE(
        waitForResult(*dm, QStringLiteral("last_restore.log")).contains(QStringLiteral("Result: OK")));
    // The borrowers were deleted after the backup, so any row here must come from it.
    EXPECT_GT(value(QStringLiteral("SELECT COUNT(*) FROM BORROWERS")), 0);

    // The data folder from its backup.
    {
        DialogScript script;
        confirm(script);
        script.form(
            [](QDialog *d) {
                d->findChild<QListWidget *>()->setCurrentRow(0);
                return int(mrOk);
            },
            QStringLiteral("QDialog"));
        script.expect(QStringLiteral("DATA Folder restored."));
        form->RestoreDataBtn->click();
        EXPECT_EQ(script.remaining(), 0) << script.shown().join(QLatin1Char('|')).toStdString();
    }
    QByteArray restored;
    // Waits for the content itself, for up to about five minutes. A log could mislead at this
    // point, because last_restore.log may still hold the result of the database restore above.
    for (int i = 0; i < 1500 && restored != "before"; ++i) {
        QTest::qWait(200);
        // Without the local copy, the text read below can only be what the server holds at this
        // moment.
        QFile::remove(dm->LibraryDataFolder() + QStringLiteral("note.txt"));
        QFile f(dm->ExecDownloadDataFile(QStringLiteral("note.txt")));
        // A failed open counts as empty, which simply leads to another try.
        restored = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    EXPECT_EQ(restored, QByteArray("before"));
}

TEST_F(DbCommandsTest, SmallDialogs)
{
    TBarcodeOptForm bc;
    // 12 is above the range and becomes 10, 2 is below it and becomes 4; the two prefixes pass
    // through unchanged.
    bc.SetValues({QStringLiteral("IT"), QStringLiteral("12"), QStringLiteral("B"), QStringLiteral("2")});
    EXPECT_EQ(bc.Values(), (QStringList{QStringLiteral("IT"), QStringLiteral("10"), QStringLiteral("B"),
                                        QStringLiteral("4")})); // lengths kept within 4 to 10

    TSelTableForm sel;
    sel.ComboBox1->addItem(LOAN);
    sel.show();
    EXPECT_EQ(sel.ComboBox1->count(), 6);
    // The added entry follows the five the form brings along, while the first choice remains
    // INVENTORY.
    EXPECT_EQ(sel.ComboBox1->itemText(5), LOAN);
    EXPECT_EQ(sel.Table(), INVENTORY);

    // Two cached styles; a two-letter file is not listed.
    const QString folder = QFileInfo(TDM::StyleFile(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
    // The folder of the style cache may not exist yet, and without it the files below could not be
    // created.
    QDir().mkpath(folder);
    for (const char *n : {"Amber", "Slate", "ab"}) {
        QFile f(folder + QLatin1String(n) + QStringLiteral(".qss"));
        f.open(QIODevice::WriteOnly);
        f.write("QPushButton { color: red; }");
    }
    TStylePreviewForm sp;
    // Each entry is "window=style", and StyleCB selects which window is being edited.
    sp.InitStyles = {QStringLiteral("Main Window=Slate"), QStringLiteral("Loans Window=Missing")};
    sp.LoadStyles();
    QStringList listed;
    for (int i = 0; i < sp.ListBox1->count(); ++i)
        listed << sp.ListBox1->item(i)->text();
    EXPECT_TRUE(listed.contains(QStringLiteral("Amber")));
    EXPECT_FALSE(listed.contains(QStringLiteral("ab")));
    // The first window is active after loading, so its stored style is the one selected in the
    // list.
    EXPECT_EQ(sp.ListBox1->currentItem()->text(), QStringLiteral("Slate"));
    sp.StyleCB->setCurrentIndex(1);
    sp.StyleCBChange();
    EXPECT_EQ(sp.ListBox1->currentItem(), nullptr); // a style not cached selects none
    // first() needs a match, which is why Amber is checked to be in the list above.
    sp.ListBox1->setCurrentItem(sp.ListBox1->findItems(QStringLiteral("Amber"), Qt::MatchExactly).first());
    sp.SetThisStyle();
    // Only the entry of the chosen window changes; the other keeps its style and its place.
    EXPECT_EQ(sp.InitStyles,
              (QStringList{QStringLiteral("Main Window=Slate"), QStringLiteral("Loans Window=Amber")}));
}

TEST_F(DbCommandsTest, BackupOfTheDataFolderAloneAndItsRestore)
{
    // The server sends the names as one text with a line for each. Empty parts are skipped, so an
    // empty text counts as 0 and a final line break adds nothing.
    const auto count = [&](bool data) {
        return dm->ExecGetBackupFiles(data).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size();
    };
    // The counts are taken before the first backup, so the checks below look at the increase and
    // not at fixed numbers.
    const qsizetype dbBackups = count(false), dataBackups = count(true);
    // Writes the file locally and uploads it, so the server's data folder holds the given text.
    const auto putNote = [&](const QByteArray &text) {
        QFile note(dm->LibraryDataFolder() + QStringLiteral("note.txt"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(text);
        note.close();
        dm->ExecUploadDataFile(QStringLiteral("note.txt"));
    };
    putNote("kept");
    // A text the server would not send, so its absence afterwards shows that the memo was filled
    // again.
    form->MsgMemo->setPlainText(QStringLiteral("stale"));
    {
        DialogScript script;
        confirm(script);
        script.expect(QStringLiteral("Backup completed."));
        form->BitBtn62->click();
        EXPECT_EQ(script.remaining(), 0) << script.shown().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_NE(form->MsgMemo->toPlainText(), QStringLiteral("stale")); // the notices are refilled
    // Besides giving the log, this holds the test until the backup is complete; only then may the
    // note be changed.
    const QString log = waitForResult(*dm, QStringLiteral("last_backup.log"));
    ASSERT_TRUE(log.contains(QStringLiteral("Result: OK"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("data folder"))) << log.toStdString();
    // gbak is the backup tool of Firebird; a log without its name, together with the unchanged
    // count of database backups, shows that only the folder was saved.
    EXPECT_FALSE(log.contains(QStringLiteral("gbak"))) << log.toStdString();
    EXPECT_EQ(count(false), dbBackups); // no database backup was made
    EXPECT_EQ(count(true), dataBackups + 1);

    putNote("changed");
    {
        DialogScript script;
        confirm(script);
        script.form(
            [](QDialog *d) {
                d->findChild<QListWidget *>()->setCurrentRow(0); // the newest
                return int(mrOk);
            },
            QStringLiteral("QDialog"));
        script.expect(QStringLiteral("DATA Folder restored."));
        form->RestoreDataBtn->click();
        EXPECT_EQ(script.remaining(), 0) << script.shown().join(QLatin1Char('|')).toStdString();
    }
    // This is the only restore in the test, and the server is a fresh one, so the result found
    // here belongs to it.
    ASSERT_TRUE(
        waitForResult(*dm, QStringLiteral("last_restore.log")).contains(QStringLiteral("Result: OK")));
    // The local copy still says "changed" and has to go, so that the comparison is made with the
    // server's file.
    QFile::remove(dm->LibraryDataFolder() + QStringLiteral("note.txt"));
    QFile f(dm->ExecDownloadDataFile(QStringLiteral("note.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("kept"));

    // "Backup Database+Data Folder" backs up both.
    {
        DialogScript script;
        confirm(script);
        script.expect(QStringLiteral("Backup completed."));
        form->BitBtn63->click();
    }
    ASSERT_TRUE(waitForResult(*dm, QStringLiteral("last_backup.log")).contains(QStringLiteral("Result: OK")));
    // The combined backup adds one of each kind. The data count is two above the start, because
    // the first half of the test had already made one.
    EXPECT_EQ(count(false), dbBackups + 1);
    EXPECT_EQ(count(true), dataBackups + 2);

    // Not for a desk session.
    dm.reset();
    start(QLatin1Char('I'));
    // The call is made on dm without the window, so the refusal has to come from the server, as
    // its exception type shows.
    EXPECT_THROW(dm->DoBackupDataFolder(), EServerError);
}
