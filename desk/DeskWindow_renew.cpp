// Renewing at the desk: the RENEW tab's box, the action button on that tab
// and the "Renew" / "Renew All" buttons of the Active Loans list.
#include "Clock.h"
#include "DataModule.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "RenewReserve.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
} // namespace

// Builds the Renew and Reserve boxes as hidden rows of the item form and puts the two renew
// buttons into the loans list. FItemForm, TopPg and ReturnBtn must already exist.
void TCheckIOForm::buildRenewReservePanels()
{
    auto *renew = new QGroupBox(QStringLiteral("Renew"), this);
    renew->setObjectName(QStringLiteral("GroupBox5"));
    auto *rl = new QFormLayout(renew);
    DueDateEd = new QLineEdit(renew);
    // This box is also an input: renewBase reads the current due date back from it, so its text
    // must stay a date that StrToDate understands. NewDueDateEd stays editable, so a date can be
    // typed in directly.
    DueDateEd->setReadOnly(true);
    // The two modes in one row, captioned like the other rows.
    RenewRG = new QGroupBox(renew);
    RenewRG->setFlat(true);
    auto *rg = new QHBoxLayout(RenewRG);
    rg->setContentsMargins(0, 0, 0, 0);
    RenewRG0 = new QRadioButton(QStringLiteral("Use Current Due Date"), RenewRG);
    RenewRG1 = new QRadioButton(QStringLiteral("Use Current Date"), RenewRG);
    RenewRG0->setChecked(true);
    rg->addWidget(RenewRG0);
    rg->addWidget(RenewRG1);
    RenewDaysEd = new QSpinBox(renew);
    // initRenewReserve limits the default loan period to these same bounds, so the two places have
    // to change together.
    RenewDaysEd->setRange(1, 100);
    RenewDaysEd->setValue(8);
    NewDueDateEd = new QLineEdit(renew);
    rl->addRow(QStringLiteral("Current Due Date:"), DueDateEd);
    rl->addRow(QStringLiteral("Renew Mode : "), RenewRG);
    rl->addRow(QStringLiteral("Renew (days):"), RenewDaysEd);
    rl->addRow(QStringLiteral("New Due Date:"), NewDueDateEd);

    auto *reserve = new QGroupBox(QStringLiteral("Reserve"), this);
    reserve->setObjectName(QStringLiteral("GroupBox6"));
    auto *sl = new QFormLayout(reserve);
    ResOnDP = new QDateEdit(reserve);
    ResOnDP->setCalendarPopup(true);
    ResOnDP->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    ResForEd = new QSpinBox(reserve);
    ResForEd->setRange(1, 999);
    ResForEd->setValue(7);
    ResNotesEd = new QLineEdit(reserve);
    sl->addRow(QStringLiteral("Reserved On:"), ResOnDP);
    sl->addRow(QStringLiteral("Reserved For (days)"), ResForEd);
    sl->addRow(QStringLiteral("Notes:"), ResNotesEd);
    FItemForm->addRow(renew);
    FItemForm->addRow(reserve);
    FItemForm->setRowVisible(renew, false);
    FItemForm->setRowVisible(reserve, false);
    // Each tab shows its own box.
    connect(TopPg, &QTabWidget::currentChanged, this, [this, renew, reserve] {
        const TDeskOp op = currentOp();
        FItemForm->setRowVisible(renew, op == opRenew);
        FItemForm->setRowVisible(reserve, op == opReserve);
    });

    // "Renew" and "Renew All" stand above "Return" in the Active Loans list.
    Renew1Btn = new QPushButton(QStringLiteral("Renew"), ReturnBtn->parentWidget());
    RenewAllBtn = new QPushButton(QStringLiteral("Renew All"), ReturnBtn->parentWidget());
    // The layout that holds ReturnBtn is not known here, so the one that gives an index for it is
    // searched for.
    for (QVBoxLayout *l : ReturnBtn->parentWidget()->findChildren<QVBoxLayout *>()) {
        const int at = l->indexOf(ReturnBtn);
        if (at >= 0) {
            // Both buttons go in at the same index, so the later one pushes the earlier one down:
            // the order becomes Renew, Renew All, Return.
            l->insertWidget(at, RenewAllBtn);
            l->insertWidget(at, Renew1Btn);
            break;
        }
    }
    connect(Renew1Btn, &QPushButton::clicked, this, [this] { Renew1BtnClick(Renew1Btn); });
    connect(RenewAllBtn, &QPushButton::clicked, this, [this] { Renew1BtnClick(RenewAllBtn); });
    connect(RenewDaysEd, &QSpinBox::valueChanged, this, &TCheckIOForm::RenewDaysEdChange);
    connect(RenewRG0, &QRadioButton::clicked, this, &TCheckIOForm::RenewRGClick);
    connect(RenewRG1, &QRadioButton::clicked, this, &TCheckIOForm::RenewRGClick);
}

void TCheckIOForm::initRenewReserve()
{
    {
        // Without the blocker, setting the default would call RenewDaysEdChange and could write a
        // new due date before anyone asked for one.
        const QSignalBlocker b(RenewDaysEd);
        // A loan period of 0 becomes 1 and one of 365 becomes 100.
        RenewDaysEd->setValue(qBound(1, GetLoanDays(), 100));
    }
    // A reserve period of 14 is used as it is; 0 or less keeps the value already in the box.
    ResForEd->setValue(qBound(1, DM->ReservePeriod > 0 ? DM->ReservePeriod : ResForEd->value(), 999));
    ResOnDP->setDate(Clock::today());
    const bool listButtons = !IsSimpleMode && InitOp < 4;
    Renew1Btn->setVisible(listButtons);
    RenewAllBtn->setVisible(listButtons);
    const TDeskOp op = currentOp();
    // The boxes are found by the object names given in buildRenewReservePanels. The starting tab
    // is handled here because currentChanged fires only when the tab changes.
    FItemForm->setRowVisible(findChild<QGroupBox *>(QStringLiteral("GroupBox5")), op == opRenew);
    FItemForm->setRowVisible(findChild<QGroupBox *>(QStringLiteral("GroupBox6")), op == opReserve);
}

void TCheckIOForm::clearRenewReserveFields()
{
    // DueDateEd stands for all the boxes created with it: while it is null there is nothing to
    // clear.
    if (!DueDateEd)
        return;
    SetBoxText(DueDateEd, QString());
    SetBoxText(NewDueDateEd, QString());
    if (ResOnDP->date() != Clock::today())
        ResOnDP->setDate(Clock::today());
}

// A fixed due date counts only when no period is set, so a period other than 0 wins over a valid
// date.
bool TCheckIOForm::hasConstantDueDate() const
{
    return DM->DefaultDueDatePeriod == 0 && DM->DefaultDueDate.isValid();
}

// The date the renewal days are added to: today, or the due date shown in DueDateEd. It is invalid
// when that box is empty or holds no date, so callers test it before adding days.
QDate TCheckIOForm::renewBase() const
{
    return RenewRG1->isChecked() ? Clock::today() : StrToDate(DueDateEd->text());
}

void TCheckIOForm::RenewDaysEdChange()
{
    // Away from the RENEW tab a constant due date decides, so the number of days has no effect on
    // the new date.
    if (currentOp() != opRenew && hasConstantDueDate())
        return;
    const QDate base = renewBase();
    // From a current due date of May 3, 8 days give May 11.
    if (base.isValid())
        NewDueDateEd->setText(DateToStr(base.addDays(RenewDaysEd->value())));
}

void TCheckIOForm::RenewRGClick()
{
    if (RenewRGTag == 1)
        return;
    // A constant date leaves no choice of base, so the selection goes back to the current due
    // date.
    if (hasConstantDueDate()) {
        MessageDlg(QStringLiteral("Loan Options are set to a constant Due Date!"), mtInformation, mbOK);
        RenewRGTag = 1;
        RenewRG0->setChecked(true);
        RenewRGTag = 0;
        return;
    }
    // With no due date shown, no loan has been picked yet and nothing is recalculated.
    if (!DueDateEd->text().isEmpty())
        RenewDaysEdChange();
}

void TCheckIOForm::Renew1BtnClick(QObject *Sender)
{
    RenewBtnClick(Sender);
}

// Renews along one of three paths: all open loans of the basket on the desk, every row of the
// loans list, or one row. A basket on the desk comes first, whichever button was pressed.
void TCheckIOForm::RenewBtnClick(QObject *Sender)
{
    // Returns the focus to the scan box on every way out, early returns included, so the next scan
    // lands there.
    auto focus = qScopeGuard([this] { ScanBox()->setFocus(); });
    if (B_Idno.isEmpty()) {
        MessageDlg(QStringLiteral("Please, select a Borrower!"), mtWarning, mbOK);
        return;
    }
    // A basket on the desk is accepted in place of a single item.
    if (I_Idno.isEmpty() && !(DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty())) {
        MessageDlg(QStringLiteral("Please, select a Loaned Item!"), mtWarning, mbOK);
        return;
    }
    if (!B_IsActive && !AskOverride(QStringLiteral("This borrower is Suspended (not Active)!"), IsSimpleMode))
        return;
    BitBtn1->setEnabled(false);
    const int days = RenewDaysEd->value();
    // On the RENEW tab the constant date is ignored, and the days or the typed date apply.
    const bool constantHere = currentOp() != opRenew && hasConstantDueDate();
    guarded([&] {
        if (DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty()) {
            DM->ExecQueryTmp(QStringLiteral("SELECT ID FROM ") + LOAN + QStringLiteral(" WHERE KIT_ID=") +
                             SqlLiteral(I_BasketId) + QStringLiteral(" AND BOR_IDNO=") + SqlLiteral(B_Idno) +
                             QStringLiteral(" AND ") + DM->LoanReturnDateField +
                             QStringLiteral(" IS NULL ORDER BY ID"));
            // The IDs are copied first, so the updates do not depend on the shared scratch set
            // keeping its rows.
            QStringList ids;
            TClientDataSet *t = DM->TmpClientDataSet;
            for (t->First(); !t->Eof(); t->Next())
                ids << t->Fields(0)->AsString();
            // One date serves the whole basket: the constant one, else the text already in the
            // box, else base plus days.
            if (constantHere)
                NewDueDateEd->setText(DateToStr(DM->DefaultDueDate));
            else if (NewDueDateEd->text().isEmpty() && renewBase().isValid())
                NewDueDateEd->setText(DateToStr(renewBase().addDays(days)));
            for (const QString &id : ids)
                SetLoanDueDate(id, NewDueDateEd->text());
            // SetLoanDueDate has put the new date into DueDateEd, so the box now offers the next
            // renewal: after renewing to May 11 with 8 days it shows May 19.
            RenewDaysEdChange();
            if (constantHere)
                NewDueDateEd->setText(DateToStr(DM->DefaultDueDate));
        } else {
            TClientDataSet *ds = DM->ClientDataSet4;
            if (Sender == RenewAllBtn) {
                // Each loan counts from its own due date unless a date is set for all.
                for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
                    // The empty box makes RenewLoanRow calculate afresh: with 8 days, loans due
                    // May 3 and May 5 go to May 11 and May 13. Otherwise a date left from the
                    // previous row would be used again.
                    if (RenewRG0->isChecked() && !constantHere)
                        NewDueDateEd->clear();
                    RenewLoanRow(days);
                }
            } else {
                // From the action button: the loan of the unit on the desk,
                // never another row of the list.
                if (Sender != Renew1Btn && !I_Id.isEmpty() &&
                    !(ds->Active() &&
                      ((!I_LoanId.isEmpty() && ds->Locate(QStringLiteral("ID"), I_LoanId.toInt())) ||
                       ds->Locate(QStringLiteral("ITEM_ID"), I_Id.toInt())))) {
                    MessageDlg(QStringLiteral("Please, select a Loaned Item!"), mtWarning, mbOK);
                    // This leaves only the lambda; the refreshes after it still run.
                    return;
                }
                // Works on the current row: the one selected in the list for Renew1Btn, or the one
                // Locate has just moved to for the action button.
                RenewLoanRow(days);
            }
        }
    });
    // The lists are read again whatever the outcome, since some loans may have been renewed before
    // one failed.
    RefreshActiveLoans();
    refreshIfPresent("RefreshLoanHistory");
}

// Renews the loan in the current row of ClientDataSet4. Text already in NewDueDateEd is kept, an
// empty box is filled from base plus days, and a constant date replaces both away from the RENEW
// tab.
void TCheckIOForm::RenewLoanRow(int days)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || ds->Eof() || ds->IsEmpty())
        return;
    TField *due = ds->FindField(DM->LoanDueDateField);
    TField *id = ds->FindField(QStringLiteral("ID"));
    if (!due || !id)
        return;
    // Has to come before renewBase, which reads this box; otherwise the days would count from the
    // loan handled before.
    DueDateEd->setText(due->IsNull() ? QString() : DateToStr(due->AsDate()));
    const QDate base = renewBase();
    if (NewDueDateEd->text().isEmpty() && base.isValid())
        NewDueDateEd->setText(DateToStr(base.addDays(days)));
    if (currentOp() != opRenew && hasConstantDueDate())
        NewDueDateEd->setText(DateToStr(DM->DefaultDueDate));
    const QString loanId = id->AsString();
    // The row in the list changes only once the new date is stored, so a refused renewal leaves
    // the old due date on view.
    if (SetLoanDueDate(loanId, NewDueDateEd->text())) {
        ds->Edit();
        due->SetValue(StrToDate(NewDueDateEd->text()));
        ds->Post();
        ds->MergeChangeLog();
    }
}

// Stores one loan's new due date and returns whether that worked. An empty ID or date gives false
// without a message; an unreadable date or a failed update is reported first.
bool TCheckIOForm::SetLoanDueDate(const QString &loanId, const QString &newDueDate)
{
    if (loanId.isEmpty() || newDueDate.isEmpty())
        return false;
    bool ok = false;
    const QDate due = StrToDate(newDueDate, &ok);
    if (!ok || !due.isValid()) {
        MessageDlg(QStringLiteral("'") + newDueDate + QStringLiteral("' is not a valid date"), mtError, mbOK);
        return false;
    }
    if (!ExtendDeskLoan(*DM, loanId, due, &LastError)) {
        MessageDlg(QStringLiteral("ERROR! Could not extend the loan."), mtError, mbOK);
        return false;
    }
    // The stored date is now the current due date, and later calculations through renewBase start
    // from it.
    DueDateEd->setText(newDueDate);
    return true;
}
