// The desk's money figures: the two fines panels of the borrower group, the
// payment through "Pay Now" and the fines and payments of the Fines /
// Payments list. Every change is one FINES row; the balance is read back
// from the server afterwards, so the desk shows what is stored.
#include "BorrowerOps.h"
#include "DataModule.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "FineForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Drops the sign as well as rounding to two decimals: the balance is negative while the borrower
// owes, so -3.5 comes out as "3.50". The captions and the red colour set in ShowFinesPanel have to
// tell owed from overpaid.
QString fixed2(double v)
{
    return QString::number(qAbs(v), 'f', 2);
}
} // namespace

void TCheckIOForm::buildFinesPanels(QFormLayout *borrowerForm)
{
    QWidget *page = borrowerForm->parentWidget();
    PatronLoansLabel = new QLabel(page);
    PatronOverdueLabel = new QLabel(page);
    PatronReservedLabel = new QLabel(page);
    auto *counters = new QHBoxLayout;
    for (auto [caption, label] :
         {std::pair{"Loans:", PatronLoansLabel}, std::pair{"Overdue:", PatronOverdueLabel},
          std::pair{"Reserved:", PatronReservedLabel}}) {
        counters->addWidget(new QLabel(QLatin1String(caption), page));
        counters->addWidget(label);
        counters->addSpacing(12);
    }
    counters->addStretch();
    borrowerForm->addRow(counters);

    // "Fines Due :" with the amount owed and "Pay Now".
    FineLabel1Panel = new QWidget(page);
    auto *due = new QHBoxLayout(FineLabel1Panel);
    due->setContentsMargins(0, 0, 0, 0);
    Label46 = new QLabel(QStringLiteral("Fines Due :"), FineLabel1Panel);
    QFont bold = FinesDueLabel->font();
    bold.setBold(true);
    FinesDueLabel->setFont(bold);
    // FinesDueLabel is not made here but taken over, so it has to exist before this method runs;
    // the new parent moves it into the panel.
    FinesDueLabel->setParent(FineLabel1Panel);
    PayBtn = new QPushButton(QStringLiteral("Pay Now"), FineLabel1Panel);
    PayBtn->setEnabled(false);
    due->addWidget(Label46);
    due->addWidget(FinesDueLabel);
    due->addStretch();
    due->addWidget(PayBtn);
    borrowerForm->addRow(FineLabel1Panel);

    // Past fines, the fines the open loans would incur now and both together.
    FineLabelPanel = new QWidget(page);
    auto *fl = new QFormLayout(FineLabelPanel);
    fl->setContentsMargins(0, 0, 0, 0);
    Label39 = new QLabel(QStringLiteral("Overdue Fines :"), FineLabelPanel);
    PastDueLabel = new QLabel(FineLabelPanel);
    Label40 = new QLabel(QStringLiteral("Future Fines:"), FineLabelPanel);
    NewFineLabel = new QLabel(FineLabelPanel);
    Label42 = new QLabel(QStringLiteral("Future Balance:"), FineLabelPanel);
    TotDueLabel = new QLabel(FineLabelPanel);
    Label26 = new QLabel(QStringLiteral("(overpaid)"), FineLabelPanel);
    fl->addRow(Label39, PastDueLabel);
    fl->addRow(Label40, NewFineLabel);
    fl->addRow(Label42, TotDueLabel);
    fl->addRow(Label26);
    for (QWidget *w : std::initializer_list<QWidget *>{Label42, TotDueLabel, Label26})
        w->hide();
    borrowerForm->addRow(FineLabelPanel);
    connect(PayBtn, &QPushButton::clicked, this, &TCheckIOForm::PayBtnClick);
}

// Paints both panels from two numbers and reads nothing itself: PastDue, the stored balance, and
// Fine, what the open loans would add. With PastDue at -3.5 the amount is a red 3.50 and paying is
// possible; with 2 the captions read "Overpaid :" and "No fines due"; 0 counts as neither.
void TCheckIOForm::ShowFinesPanel()
{
    if (!DM->UseFines)
        return;
    TotDueLabel->setText(fixed2(Fine + PastDue));
    PastDueLabel->setText(fixed2(PastDue));
    FinesDueLabel->setText(fixed2(PastDue));
    NewFineLabel->setText(fixed2(Fine));
    Label39->setText(PastDue > 0 ? QStringLiteral("Overpaid :") : QStringLiteral("Overdue Fines :"));
    const bool owes = PastDue < 0;
    FinesDueLabel->setStyleSheet(owes ? QStringLiteral("color: red;") : QString());
    FinesDueLabel->setVisible(owes);
    Label46->setText(owes ? QStringLiteral("Fines Due :") : QStringLiteral("No fines due"));
    PayBtn->setEnabled(owes);
    // Pay1Btn comes from buildLowerPages and PayBtn from buildFinesPanels, so both must have run
    // before the first call.
    Pay1Btn->setEnabled(owes);
}

// Takes the balance from the text in B_Due and writes it back in a fixed form, "-3.5" becoming
// "-3.50". Without a borrower the balance is 0, so the amount of the previous one does not stay on
// the panel.
void TCheckIOForm::UpdatePastDue()
{
    if (!DM->UseFines)
        return;
    const double v = B_Idno.isEmpty() ? 0 : StrToFloatOrZero(B_Due);
    B_Due = QString::number(v, 'f', 2);
    PastDue = v;
    ShowFinesPanel();
}

// Works on the loans already loaded in ClientDataSet4, so that list has to be refreshed first. A
// closed list gives 0.
void TCheckIOForm::RecalcFutureFines()
{
    if (!DM->UseFines)
        return;
    TClientDataSet *ds = DM->ClientDataSet4;
    Fine = ds->Active() ? DM->ReCalcFines(B_Idno, ds, QString(), QString()) : 0;
    if (ds->Active())
        ds->MergeChangeLog(); // the FINE column is shown, never sent
    UpdateFutureFinesPanel();
}

// Fine is kept up to date even when UseFutureFines is off; only the repaint is left out then.
void TCheckIOForm::UpdateFutureFinesPanel()
{
    if (DM->UseFines && UseFutureFines)
        ShowFinesPanel();
}

// Reads the total again instead of adding the new amount to the old one, then goes through B_Due
// so that UpdatePastDue formats and paints it. It has to follow every stored fine or payment.
void TCheckIOForm::fineChanged()
{
    B_Due = QString::number(DM->GetFineTotal(B_Idno), 'f', 2);
    UpdatePastDue();
}

// Hands over B_Due as the desk holds it before the new row; the caller runs fineChanged next to
// bring it up to date.
void TCheckIOForm::SaveBorrowerFine(double amount, const QString &note, bool isFine, const QString &what)
{
    DM->SaveFine(B_Due, B_Idno, amount, note, isFine, what);
}

// Serves both "Pay Now" buttons, the one in the borrower group and the one beside the fines list.
// The result of PayFine is not looked at: balance, future fines and list are read again even if
// nothing was paid.
void TCheckIOForm::PayBtnClick()
{
    if (B_Idno.isEmpty())
        return;
    guarded([this] {
        // The one payment step of the programs: asks through TPayForm and stores the row.
        BorrowerOps::PayFine(this, B_Idno, BorrowerOps::TPayRefusal::WhenBalancePaid);
        fineChanged();
        RecalcFutureFines();
        RefreshFines();
    });
}

// The shared path of the three fine buttons, which differ only in the two flags that prepare the
// form.
void TCheckIOForm::addFine(bool lost, bool damaged)
{
    if (B_Idno.isEmpty())
        return;
    TFineForm f(this);
    f.IsLost = lost;
    f.IsDamaged = damaged;
    if (ShowModalForm(&f) != mrOk)
        return;
    const QString text = f.Amount().trimmed();
    // The sign typed by the operator is dropped, so "-5" is stored as 5; fine or payment is told
    // by the isFine flag instead. Empty text or an amount of 0 ends here without a message and
    // without a row.
    const double amount = qAbs(StrToFloatOrZero(text));
    if (text.isEmpty() || amount <= 0)
        return;
    guarded([&] {
        // Only choice 0 of the form passes isFine as false, so the order of the choices there
        // matters here. If saving throws, the three refreshes below are skipped.
        SaveBorrowerFine(amount, f.Note(), f.WhatIndex() != 0, f.What());
        fineChanged();
        RecalcFutureFines();
        RefreshFines();
    });
}

void TCheckIOForm::AddFineBtnClick()
{
    addFine(false, false);
}

void TCheckIOForm::LostFineBtnClick()
{
    addFine(true, false);
}

void TCheckIOForm::DamagedFineBtnClick()
{
    addFine(false, true);
}
