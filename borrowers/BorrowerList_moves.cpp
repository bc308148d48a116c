// The borrower lists' moves: current borrowers to the former ones, new
// borrowers into the current ones, former borrowers back.
#include "BorrowerList.h"

#include "BorrowerOps.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "MoveProgress.h"

#include <QRadioButton>

using namespace BorrowerOps;

namespace {
// Term opens a message or stands inside a title-like phrase; term is the form used in the middle
// of a sentence.
const QString Term = QStringLiteral("Borrower");
const QString term = QStringLiteral("borrower");
} // namespace

// Works on the current grid row, so a caller with a list of keys has to locate each one first.
// True means that MoveToOld ran to its end; an empty key, open loans or a "No" give false. A
// database error is thrown on to the caller, so every call needs a try block around it.
bool TBorrowerListForm::MoveBorrowerToOld(bool askHistory)
{
    const QString id = CurrentKey();
    const QString op = QStringLiteral("Move Borrower(s) to BORROWERS_OLD db");
    if (id.isEmpty())
        return false;
    // This has to come before MoveToOld, which deletes all LOAN rows of the borrower: with an open
    // loan, the record of who holds the item would go too.
    if (HasOpenLoans(id)) {
        if (!ErrWasDisplayed)
            MessageDlg(QStringLiteral("ERROR! This ") + term +
                           QStringLiteral(" has Active Loans and cannot be moved.") +
                           QStringLiteral("\rPlease, check in this ") + term +
                           QStringLiteral(" items first."),
                       mtError, mbOK);
        // In a batch the box appears for the first such borrower; the later ones are only written
        // to the log.
        ErrWasDisplayed = true;
        DM->AddToLog(op, BORROWERS, QStringLiteral("error - patron has active loans"));
        return false;
    }
    // A balance is asked about for every borrower that has one, whatever
    // the batch showed before.
    Declined = false;
    // A balance may have either sign, hence qAbs below. The limit is half a cent: 0.004 would
    // print as 0.00 and raises no question, while -0.01 does. With UseFines off the balance counts
    // as 0 and nothing is asked.
    const double balance = DM->UseFines ? DM->GetFineTotal(id) : 0;
    if (qAbs(balance) >= 0.005) {
        QString name;
        if (const TField *n = Rows->FindField(NameColumn()))
            name = n->AsString();
        if (MessageDlg(QStringLiteral("This ") + term + QStringLiteral(" (") + name +
                           QStringLiteral(") has a balance of ") + QString::number(balance, 'f', 2) +
                           QStringLiteral(". The fines and payments stay with the former ") + term +
                           QStringLiteral(".\rDo you want to move it?"),
                       mtWarning, mbYesNo) != mrYes) {
            Declined = true;
            return false;
        }
    }
    // The move of a whole page passes askHistory as false, because its opening question has
    // already said that loan history will be deleted.
    if (askHistory && HasLoanHistory(id) && !ErrWasDisplayed) {
        ErrWasDisplayed = true;
        if (!ConfirmAction(QStringLiteral("This ") + term +
                           QStringLiteral(" has Loan History (Circulation) - it will be deleted. ") +
                           QStringLiteral("\rDo you want to continue?"))) {
            Declined = true;
            return false;
        }
    }
    try {
        MoveToOld(id);
    } catch (const std::exception &e) {
        if (!ErrWasDisplayed)
            MessageDlg(QStringLiteral("ERROR! Could not move selected ") + term +
                           QStringLiteral(" to BORROWERS_OLD table.\r") + QString::fromUtf8(e.what()),
                       mtError, mbOK);
        ErrWasDisplayed = true;
        // Thrown on so that the caller can count or log the failure; returning false here would
        // look like a refusal.
        throw;
    }
    return true;
}

void TBorrowerListForm::MoveSelectedBorrower()
{
    if (CurrentKey().isEmpty() || !AdminGate())
        return;
    if (Kind == TBorrowerKind::Old) {
        reactivate(false, true);
        return;
    }
    // With false, moveNewBorrowers takes every selected row of the grid, not just the current one
    // as the other two kinds do here.
    if (Kind == TBorrowerKind::New) {
        moveNewBorrowers(false);
        return;
    }
    if (!ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected ") + term +
                       QStringLiteral(" to BORROWERS_OLD table?")))
        return;
    // The flag outlives a run. Left true from an earlier one, it would silence the messages of
    // MoveBorrowerToOld and also skip its question about loan history.
    ErrWasDisplayed = false;
    bool moved = false;
    try {
        moved = MoveBorrowerToOld(true);
    } catch (const std::exception &) {
        DM->AddToLog(QStringLiteral("Move Borrower(s) to BORROWERS_OLD db"), BORROWERS,
                     QStringLiteral("errors"));
    }
    if (moved) {
        MessageDlg(Term + QStringLiteral(" moved to BORROWERS_OLD database."), mtInformation, mbOK);
        DM->AddToLog(QStringLiteral("Move Borrower(s) to BORROWERS_OLD db"), BORROWERS, QString());
    }
    RefreshPage();
}

void TBorrowerListForm::BitBtn18Click()
{
    if (CurrentKey().isEmpty() || !AdminGate())
        return;
    if (Kind == TBorrowerKind::New) {
        moveNewBorrowers(MoveAllRB->isChecked());
        return;
    }
    if (Kind == TBorrowerKind::Old) {
        reactivate(MoveAllRB->isChecked(), false);
        return;
    }
    if (!ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected ") + term +
                       QStringLiteral("s?") + QStringLiteral("\rLoan History (Circulation) for those ") +
                       term + QStringLiteral("s will be deleted; their fines stay with the former ") + term +
                       QStringLiteral("s.")))
        return;
    ErrWasDisplayed = false;
    int moved = 0, failed = 0, declined = 0;
    // The keys are gathered as text before the loop, because Locate changes the current row with
    // each pass. Without "all", this is the one current row, even if more are selected.
    const QStringList keys = MoveAllRB->isChecked() ? PageKeys() : QStringList{CurrentKey()};
    for (const QString &k : keys) {
        // MoveBorrowerToOld reads CurrentKey and the name for its question from this row.
        Rows->Locate(Spec.KeyColumn, k);
        try {
            if (MoveBorrowerToOld(!MoveAllRB->isChecked()))
                ++moved;
            else if (Declined)
                ++declined; // a "No" is the user's choice, not a failure
            else
                ++failed;
        } catch (const std::exception &) {
            ++failed;
        }
    }
    const QString op = QStringLiteral("Move Borrower(s) to BORROWERS_OLD db");
    // Declined moves do not turn the result into an error. Of 5 borrowers with 3 moved and 2
    // answered "No", the box says 3 moved and the log notes "2 declined". A single failure
    // switches to the error text, which gives only the number of failures.
    if (failed == 0) {
        MessageDlg(
            moved == 0
                ? QString(QStringLiteral("No ") + term + QStringLiteral("s moved to BORROWERS_OLD table."))
            : moved == 1
                ? QString(QStringLiteral("1 ") + term + QStringLiteral(" moved to BORROWERS_OLD table."))
                : QString(QString::number(moved) + QLatin1Char(' ') + term +
                          QStringLiteral("s moved to BORROWERS_OLD table.")),
            mtInformation, mbOK);
        DM->AddToLog(op, BORROWERS,
                     declined ? QString::number(declined) + QStringLiteral(" declined") : QString());
    } else {
        MessageDlg(QStringLiteral("ERRORS! ") + QString::number(failed) + QLatin1Char(' ') + term +
                       QStringLiteral("(s) could not be moved."),
                   mtError, mbOK);
        DM->AddToLog(op, BORROWERS, QStringLiteral("errors"));
    }
    RefreshPage();
}

// Moves each key by a separate MoveNewToCurrent call, so one refused borrower does not stop the
// rest. Refusals are collected with their reasons and go to the log and the status line rather
// than to a message box each.
void TBorrowerListForm::moveNewBorrowers(bool all)
{
    if (!ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected Patron(s)?")))
        return;
    const QStringList keys = all ? PageKeys() : SelectedKeys();
    QStringList refused;
    TMovePStatusForm *progress = nullptr;
    if (all) {
        // The window deletes itself on closing, and its destructor calls FStatusWinClosed, which
        // unlocks this list again. The list therefore stays locked after the loop until the user
        // closes the progress window.
        progress = new TMovePStatusForm(ModalOwner(this));
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->FStatusWinClosed = [this] { setEnabled(true); };
        setEnabled(false);
        progress->setEnabled(true); // a window of its own: Abort and Close work while this one is locked
        progress->Start(int(keys.size()));
    }
    int processed = 0;
    for (const QString &k : keys) {
        // The name is fetched before the move, since a successful move deletes this row. It is
        // copied into a string because MoveNewToCurrent runs its own queries through the same
        // TmpClientDataSet2.
        DM->ExecQueryTmp2(QStringLiteral("SELECT ") + NameColumn() + QStringLiteral(" FROM ") +
                          BORROWERS_NEW + QStringLiteral(" WHERE ID=") + SqlLiteral(k));
        const QString name =
            DM->TmpClientDataSet2->IsEmpty() ? QString() : DM->TmpClientDataSet2->Fields(0)->AsString();
        if (progress)
            progress->SetStatus(QStringLiteral("Moving Patron: ") + name);
        const TMoveOutcome r = MoveNewToCurrent(k, Clock::today());
        // A row without a name is listed by its key, for instance "ID 57: no name".
        if (!r.moved())
            refused << (name.isEmpty() ? QStringLiteral("ID ") + k : name) + QStringLiteral(": ") + r.Why;
        ++processed;
        if (progress) {
            // Update lets waiting events run, so a click on Abort is handled inside this call and
            // Tag is tested straight after it. Stopping keeps the borrowers moved so far; nothing
            // is rolled back.
            progress->Update(processed, int(refused.size()));
            if (progress->Tag == 1)
                break;
        }
    }
    DM->AddToLog(QStringLiteral("Move Record(s) to BORROWERS db"), BORROWERS_NEW,
                 refused.isEmpty()
                     ? QString()
                     : QStringLiteral("some patrons not moved; ") + refused.join(QStringLiteral("; ")));
    if (progress)
        progress->Finish();
    RefreshPage(); // before the status, which the page refresh clears
    if (!refused.isEmpty())
        setStatus(QStringLiteral("Not moved: ") + refused.join(QStringLiteral("; ")));
}

// The "Move Borrowers" button (the selected row or the page) or the "Move
// Borrower" action (the current row): each asks and reports in its own words.
void TBorrowerListForm::reactivate(bool all, bool fromAction)
{
    if (!ConfirmAction(fromAction
                           ? QStringLiteral("Are you sure you want to MOVE (reactivate) the selected ") +
                                 Term + QStringLiteral("\rto BORROWERS table?")
                           : QStringLiteral("Are you sure you want to MOVE the selected Patron?")))
        return;
    // Only the first refusal of the run shows its reason; the later ones are just counted in
    // failed.
    ErrWasDisplayed = false;
    const QStringList keys = all ? PageKeys() : QStringList{CurrentKey()};
    int failed = 0;
    for (const QString &k : keys) {
        const TMoveOutcome r = Reactivate(k);
        if (r.moved())
            continue;
        ++failed;
        if (!ErrWasDisplayed) {
            ErrWasDisplayed = true;
            MessageDlg(r.Why, mtError, mbOK);
        }
    }
    // The action passes a single key, so failed is 0 or 1 and the text needs no number. The button
    // branch reports success in the log alone, without a box.
    if (fromAction) {
        const QString op = QStringLiteral("Move Record to BORROWERS db");
        if (failed == 0) {
            DM->AddToLog(op, BORROWERS_OLD, QString());
            MessageDlg(Term + QStringLiteral(" moved to BORROWERS database."), mtInformation, mbOK);
        } else {
            MessageDlg(QStringLiteral("ERROR!  record could not be moved."), mtError, mbOK);
            DM->AddToLog(op, BORROWERS_OLD, QStringLiteral("error"));
        }
    } else {
        const QString op = QStringLiteral("Move Record(s) to BORROWERS db");
        if (failed == 0) {
            DM->AddToLog(op, BORROWERS_OLD, QString());
        } else {
            MessageDlg(QStringLiteral("ERRORS! ") + QString::number(failed) +
                           QStringLiteral(" record(s) could not be moved."),
                       mtError, mbOK);
            DM->AddToLog(op, BORROWERS_OLD, QStringLiteral("errors"));
        }
    }
    RefreshPage();
}
