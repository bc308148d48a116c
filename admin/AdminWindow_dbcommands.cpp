// TAdminForm: the database commands (libraries, backups, restores and logs).
#include "AdminWindow.h"

#include "AdminLogin.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "ProviderConnection.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Gives an empty string when SelectedLibNdx matches no entry, because value() falls back to a
// default instead of reading out of range.
QString openLibraryName()
{
    return DM->LibNameList.value(DM->SelectedLibNdx);
}

// Waits about 100 ms with the events running.
void pause100()
{
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows a server log of the open library, fetched afresh; a log still being
// written is polled up to 21 times until it has more than 10 lines.
void showServerLog(QWidget *owner, const QString &name, const QString &caption)
{
    QDialog dlg(owner);
    dlg.setWindowTitle(caption);
    dlg.resize(640, 420);
    auto *lay = new QVBoxLayout(&dlg);
    lay->addWidget(new QLabel(
        QStringLiteral("Read the log carefully to make sure the Backup/Restore function was successful:")));
    auto *memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    lay->addWidget(memo);
    auto *close = new QPushButton(QStringLiteral("Close"));
    lay->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    // The local copy goes first, so a log kept from an earlier call cannot be taken for the fresh
    // one. The name is appended directly, so LibraryDataFolder() has to end with a separator.
    QFile::remove(DM->LibraryDataFolder() + name);
    const QString path = DM->ExecDownloadDataFile(name);
    // The zero timer defers the loop until the dialog's own event loop runs. Started before
    // ShowModalForm, the loop would find the dialog not yet visible and stop after one round. The
    // captured references stay valid because this nested work has to unwind before the modal call
    // can return.
    QTimer::singleShot(0, &dlg, [&] {
        // With about 100 ms between rounds, the reading lasts roughly two seconds at the longest.
        for (int i = 0; i < 21; ++i) {
            QFile f(path);
            QStringList lines;
            // An empty path or a file that does not open leaves lines empty; the memo is then
            // blank for this round and the loop goes on.
            if (!path.isEmpty() && f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            memo->setPlainText(lines.join(QLatin1Char('\n')));
            // split() counts the part after the last newline too, so ten newlines give 11 parts
            // and end the loop, while nine give 10 and do not. The visibility test ends it soon
            // after the user closes the dialog, which cannot finish closing while this loop is
            // still running.
            if (lines.size() > 10 || !dlg.isVisible())
                break;
            pause100();
        }
    });
    ShowModalForm(&dlg);
}

// Waits while the server's restore job of the open library runs: true when
// its log ends with the result OK.
bool restoreJobSucceeded()
{
    const QString name = QStringLiteral("last_restore.log");
    for (;;) {
        QFile::remove(DM->LibraryDataFolder() + name);
        QFile f(DM->ExecDownloadDataFile(name));
        // A log that cannot be opened counts as empty text, which holds neither marker below and
        // so ends the wait with false.
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        // The result is looked for before the status, so a log containing both "Status: running"
        // and "Result: OK" counts as finished.
        if (text.contains(QStringLiteral("Result: ")))
            return text.contains(QStringLiteral("Result: OK"));
        if (!text.contains(QStringLiteral("Status: running")))
            return false;
        // Five pauses of 100 ms put about half a second between two downloads while the window
        // keeps repainting.
        for (int i = 0; i < 5; ++i)
            pause100();
    }
}

// The backup file chosen from the server's list, or empty.
QString chooseBackup(QWidget *owner, bool data)
{
    // Skipping empty parts keeps a trailing line break from becoming a blank row: "a\r\nb\r\n"
    // gives two entries.
    const QStringList files = DM->ExecGetBackupFiles(data).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (files.isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! No backup files found on the server."), mtWarning, mbOK);
        return {};
    }
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("BackupFileListForm"));
    dlg.setWindowTitle(QStringLiteral("Backup File List"));
    auto *lay = new QVBoxLayout(&dlg);
    lay->addWidget(new QLabel(QStringLiteral("Restore From This File: ")));
    auto *list = new QListWidget;
    list->addItems(files);
    lay->addWidget(list);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    lay->addWidget(bb);
    QObject::connect(bb, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // OK can be pressed with no current row, hence the second test before the item is
    // dereferenced.
    if (ShowModalForm(&dlg) != mrOk || !list->currentItem())
        return {};
    return list->currentItem()->text();
}
} // namespace

// The combo is refilled whatever CreateNewLibrary did, so it follows the library list even after a
// cancelled creation.
void TAdminForm::CreateLibraryClick()
{
    raise();
    DM->CreateNewLibrary();
    FillLibraryCombo();
}

void TAdminForm::RenameLibraryClick()
{
    raise();
    DM->RenameLibrary();
    FillLibraryCombo();
}

// Passes through the index check, a warning, the login and a confirmation naming the library, in
// that order; a refusal at any of them leaves the library untouched.
void TAdminForm::DeleteLibraryClick()
{
    raise();
    // Index 0 is the main database, and a negative index means none is selected; neither may be
    // deleted.
    if (DM->SelectedLibNdx <= 0) {
        MessageDlg(QStringLiteral("WARNING! This Database cannot be deleted."), mtWarning, mbOK);
        return;
    }
    if (MessageDlg(
            QStringLiteral("WARNING! This function is EXTREMELY DANGEROUS.\nIt will permanently erase the "
                           "selected Database!!!\nMake sure nobody is currently using it.\nAre you sure "
                           "you want to Continue?"),
            mtWarning, mbYesNo) != mrYes)
        return;
    if (!ShowLoginDialog())
        return;
    // The || order matters: DeleteLibrary is called only after the confirmation, and the name is
    // read while the library is still the selected one.
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete ") + openLibraryName() +
                       QStringLiteral(" Database?")) ||
        !DM->DeleteLibrary())
        return;
    // From here on the window still shows the deleted library's data, so the combo, statistics,
    // notices and both category lists are all filled again.
    FillLibraryCombo();
    MessageDlg(QStringLiteral("Database deleted."), mtInformation, mbOK);
    ShowStatistic();
    MsgMemo->clear();
    Timer4Tag = 0;
    ShowStartupNotices();
    FillReportCategories();
    FillLabelCategories();
}

// Takes a warning, the login and a second confirmation with the database name before the server
// call. Unlike deletion, it has no index check, so the main database can be emptied as well.
void TAdminForm::EmptyLibraryClick()
{
    raise();
    if (MessageDlg(QStringLiteral("WARNING! This function is EXTREMELY DANGEROUS.\nIt will erase all records "
                                  "from all tables in the selected database!!!\nAre you sure you want to "
                                  "Continue?"),
                   mtWarning, mbYesNo) != mrYes ||
        !ShowLoginDialog())
        return;
    if (!ConfirmAction(QStringLiteral("Are you sure you want to Empty all tables in ") + openLibraryName() +
                       QStringLiteral(" database?")))
        return;
    try {
        // The server empties the tables, restarts their generators and logs
        // it, all in one transaction.
        DM->ServerMethods1Client()->ExecEmptyLibrary(openLibraryName());
    } catch (const EServerError &e) {
        MessageDlg(QStringLiteral("ERROR! The database was not emptied.\n") + QString::fromUtf8(e.what()),
                   mtError, mbOK);
        return;
    }
    MessageDlg(QStringLiteral("DATABASE has been emptied."), mtInformation, mbOK);
    ShowStatistic();
}

// Counts on the server call blocking: the window is disabled under a wait cursor meanwhile, and
// the outcome is reported once both are restored.
void TAdminForm::SyncLoansClick()
{
    if (!ShowLoginDialog() ||
        MessageDlg(QStringLiteral("Are you sure you want to Synchronize LOANED field?\nIt can take several "
                                  "minutes."),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // -1 marks a failed call, since an exception leaves it unchanged. Zero open loans is a valid
    // result and is reported as success.
    int open = -1;
    QString error;
    {
        // The inner block ends before the message box, so the cursor and the window are back to
        // normal by then, even if an exception other than EServerError passes through.
        const auto restore = qScopeGuard([this] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        });
        try {
            open = DM->ServerMethods1Client()->ExecSynchronizeLoans();
        } catch (const EServerError &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (open < 0)
        MessageDlg(QStringLiteral("ERROR! Loans were not synchronized.\n") + error, mtError, mbOK);
    else
        MessageDlg(QStringLiteral("LOANED field synchronized: %1 open loans.").arg(open), mtInformation,
                   mbOK);
    ShowStatistic();
}

// The backup commands: asked, run by the server as a job, the notices refilled.
void TAdminForm::runBackup(bool dataOnly)
{
    raise();
    if (!ShowLoginDialog())
        return;
    const QString question =
        dataOnly ? QStringLiteral("Are you sure you want to Back Up the DATA folder of ") +
                       openLibraryName() + QStringLiteral("?")
                 : QStringLiteral("Are you sure you want to Back Up ") + openLibraryName() +
                       QStringLiteral(" database?\nIt may take 1-2 minutes to complete this function.");
    if (!ConfirmAction(question))
        return;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    {
        // Tied to the inner block, so the window is usable again before the result is shown.
        const auto restore = qScopeGuard([this] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        });
        // The server's database backup takes the data folder along.
        ok = dataOnly ? DM->DoBackupDataFolder() : DM->DoBackup(false, DM->BackupFolder, DM->RestoreFolder);
    }
    if (ok)
        MessageDlg(QStringLiteral(
                       "Backup completed.\nPlease, check Last Backup Log to make sure there are no errors."),
                   mtInformation, mbOK);
    else
        MessageDlg(QStringLiteral("ERROR! Backup function failed!"), mtInformation, mbOK);
    ShowStatistic();
    // The old notices are cleared first so that ShowStartupNotices fills an empty memo;
    // DeleteLibraryClick prepares it the same way.
    Timer4Tag = 0;
    MsgMemo->clear();
    ShowStartupNotices();
}

void TAdminForm::BackupClick()
{
    runBackup(false);
}

void TAdminForm::BackupDataClick()
{
    runBackup(true);
}

void TAdminForm::BackupLogClick()
{
    raise();
    showServerLog(this, QStringLiteral("last_backup.log"), QStringLiteral("Backup Log"));
    ShowStatistic();
}

void TAdminForm::RestoreLogClick()
{
    showServerLog(this, QStringLiteral("last_restore.log"), QStringLiteral("Restore Log"));
    ShowStatistic();
}

// Nothing is sent to the server until the question, the login and the file choice have all been
// passed.
void TAdminForm::RestoreClick()
{
    if (!ConfirmAction(QStringLiteral("Are you sure you want to Restore ") + openLibraryName() +
                       QStringLiteral(" database?\nIt may take 1-2 minutes to complete this function.")) ||
        !ShowLoginDialog())
        return;
    const QString file = chooseBackup(this, false);
    if (file.isEmpty())
        return;
    // The server restores as a job; the settings are read again once it has ended.
    bool restored = false;
    {
        // restoreJobSucceeded lets events run while it waits, so the disabled window is what keeps
        // the user from starting another command from it during the restore.
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto done = qScopeGuard([this] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        });
        // DoRestore only has to start the job; the log is polled only if it returned true, and
        // both must succeed for the restore to count.
        restored = DM->DoRestore(DM->BackupFolder, DM->RestoreFolder, file, DM->CopyRestore) &&
                   restoreJobSucceeded();
        // The restored library's settings, rules and lists replace the open ones.
        DM->LoadFields();
        // The reloads run after a failed restore too, and before the guard enables the window, so
        // no command is used with half-loaded settings.
        DM->LoadDbOptions();
        DM->LoadOptions();
        ShowStatistic();
    }
    if (restored)
        MessageDlg(
            QStringLiteral(
                "Restore completed.\nPlease, check Last Restore Log to make sure there are no errors."),
            mtInformation, mbOK);
    else
        MessageDlg(QStringLiteral("ERROR! Restore function failed!"), mtInformation, mbOK);
}

// Differs from RestoreClick in that DoRestoreDataZip's own result is final: no job log is polled
// and no settings are reloaded.
void TAdminForm::RestoreDataClick()
{
    if (!ShowLoginDialog() || !ConfirmAction(QStringLiteral("Are you sure you want to Restore DATA folder?")))
        return;
    const QString file = chooseBackup(this, true);
    if (file.isEmpty())
        return;
    if (DM->DoRestoreDataZip(DM->RestoreFolder, file, DM->CopyRestore))
        MessageDlg(QStringLiteral("DATA Folder restored."), mtInformation, mbOK);
    else
        MessageDlg(QStringLiteral("ERROR! DATA Folder could not be fully restored."), mtError, mbOK);
}
