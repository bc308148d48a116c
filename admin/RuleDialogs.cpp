#include "RuleDialogs.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

bool usable(const QString &column)
{
    return !column.trimmed().isEmpty() && column.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0;
}

// Each value of the first column of ds once, in the order the rows come.
void fillValues(QComboBox *box, TClientDataSet *ds)
{
    box->clear();
    QStringList seen;
    if (!ds->Active())
        return;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString v = ds->Fields(0)->AsString();
        if (!seen.contains(v)) {
            seen << v;
            box->addItem(v);
        }
    }
}

QDialogButtonBox *okCancel(QDialog *d)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

QString ruleNumberText(int v)
{
    return v < 0 ? QString() : QString::number(v);
}

// Empty: no limit (-1); otherwise the number (a non-number 0).
int ruleNumberOf(const QString &s)
{
    if (s.trimmed().isEmpty())
        return -1;
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

TRuleValuesForm::TRuleValuesForm(QWidget *parent) : QDialog(parent)
{
    RuleItemFieldEd = new QLineEdit;
    RulePatronFieldEd = new QLineEdit;
    for (QLineEdit *e : {RuleItemFieldEd, RulePatronFieldEd}) {
        e->setReadOnly(true);
        e->setEnabled(false);
    }
    ItemValueCB = new QComboBox;
    PatronValueCB = new QComboBox;
    for (QComboBox *c : {ItemValueCB, PatronValueCB}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(200);
    }
    auto *root = new QVBoxLayout(this);
    auto *grid = new QFormLayout;
    const auto pair = [](QLineEdit *field, QComboBox *value) {
        auto *h = new QHBoxLayout;
        h->addWidget(field);
        h->addWidget(new QLabel(QStringLiteral(" = ")));
        h->addWidget(value, 1);
        return h;
    };
    grid->addRow(QStringLiteral("Item Field :"), pair(RuleItemFieldEd, ItemValueCB));
    grid->addRow(QString(),
                 new QLabel(QStringLiteral("If Item Field Value is blank the rule applies to all items.")));
    grid->addRow(QStringLiteral("Borrower Field :"), pair(RulePatronFieldEd, PatronValueCB));
    grid->addRow(QString(), new QLabel(QStringLiteral(
                                "If Borrower Field Value is blank the rule applies to all borrowers.")));
    root->addLayout(grid);
}

void TRuleValuesForm::showEvent(QShowEvent *e)
{
    Prepare();
    QDialog::showEvent(e);
}

void TRuleValuesForm::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    const QString itemText = ItemValueCB->currentText(), patronText = PatronValueCB->currentText();
    DM->TmpClientDataSet->Close();
    DM->TmpClientDataSet2->Close();
    if (usable(ItemField))
        DM->ExecQueryTmp(QStringLiteral("SELECT \"") + ItemField + QStringLiteral("\" FROM ") + INVENTORY);
    if (usable(PatronField))
        DM->ExecQueryTmp2(QStringLiteral("SELECT \"") + PatronField + QStringLiteral("\" FROM ") + BORROWERS);
    RuleItemFieldEd->setText(ItemField);
    RulePatronFieldEd->setText(PatronField);
    fillValues(ItemValueCB, DM->TmpClientDataSet);
    fillValues(PatronValueCB, DM->TmpClientDataSet2);
    // What the opener typed stays; the loan rule dialog selects on its own.
    ItemValueCB->setCurrentIndex(-1);
    PatronValueCB->setCurrentIndex(-1);
    ItemValueCB->setEditText(itemText);
    PatronValueCB->setEditText(patronText);
}

void TRuleValuesForm::done(int r)
{
    if (r == QDialog::Accepted) {
        if (ItemValueCB->currentText().isEmpty() && PatronValueCB->currentText().isEmpty()) {
            MessageDlg(QStringLiteral("Warning: You cannot leave both field values blank!"), mtError, mbOK);
            return;
        }
        if (!checkValues())
            return;
    }
    DM->TmpClientDataSet->Close();
    DM->TmpClientDataSet2->Close();
    QDialog::done(r);
}

TLoanRuleForm::TLoanRuleForm(QWidget *parent) : TRuleValuesForm(parent)
{
    setObjectName(QStringLiteral("LoanRuleForm"));
    setWindowTitle(QStringLiteral("Add / Edit Loan Period, Item Limits, Patron Limit Rule"));
    LoanPeriodEd = new QLineEdit;
    QtyLimitEd = new QLineEdit;
    for (QLineEdit *e : {LoanPeriodEd, QtyLimitEd}) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), e));
        e->setPlaceholderText(QStringLiteral("no limit"));
    }
    auto *f = new QFormLayout;
    f->addRow(QStringLiteral("Loan Period (in days) :"), LoanPeriodEd);
    f->addRow(QStringLiteral("Quantity Limit :"), QtyLimitEd);
    auto *root = static_cast<QVBoxLayout *>(layout());
    root->addLayout(f);
    root->addWidget(okCancel(this));
}

void TLoanRuleForm::Prepare()
{
    if (FPrepared)
        return;
    TRuleValuesForm::Prepare();
    const auto select = [](QComboBox *box, const QString &value) {
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
        if (!value.isEmpty())
            box->setCurrentIndex(box->findText(value, Qt::MatchExactly));
        if (box->currentIndex() < 0)
            box->setEditText(QString());
    };
    select(ItemValueCB, ItemValue);
    select(PatronValueCB, PatronValue);
}

bool TLoanRuleForm::checkValues()
{
    // Empty is no limit; a limit of 0 would refuse every loan.
    for (QLineEdit *e : {LoanPeriodEd, QtyLimitEd})
        if (!e->text().trimmed().isEmpty() && e->text().trimmed().toInt() <= 0) {
            MessageDlg(QStringLiteral("The loan period and the quantity limit must be more than 0, or left "
                                      "empty for no limit."),
                       mtError, mbOK);
            e->setFocus();
            return false;
        }
    return true;
}

TFineRuleForm::TFineRuleForm(QWidget *parent) : TRuleValuesForm(parent)
{
    setObjectName(QStringLiteral("FineRuleForm"));
    setWindowTitle(QStringLiteral("Add / Edit Fine Rule"));
    FineEd = new QLineEdit;
    FineEd->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), FineEd));
    auto *f = new QFormLayout;
    f->addRow(QStringLiteral("Fine :"), FineEd);
    auto *root = static_cast<QVBoxLayout *>(layout());
    root->addLayout(f);
    root->addWidget(okCancel(this));
}

TLoanRuleFieldsForm::TLoanRuleFieldsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoanRuleFieldsForm"));
    setWindowTitle(QStringLiteral("Change Loan Rule Fields"));
    ItemFieldCB = new QComboBox;
    PatronFieldCB = new QComboBox;
    auto *root = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    f->addRow(QStringLiteral("Item Field :"), ItemFieldCB);
    f->addRow(QStringLiteral("Borrower Field :"), PatronFieldCB);
    root->addLayout(f);
    root->addWidget(new QLabel(
        QStringLiteral("WARNING! If you change Item or Patron Field all existing rules will be deleted.")));
    root->addWidget(okCancel(this));
}

void TLoanRuleFieldsForm::showEvent(QShowEvent *e)
{
    Prepare();
    QDialog::showEvent(e);
}

void TLoanRuleFieldsForm::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" ROWS 0"));
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" ROWS 0"));
    const auto fill = [](QComboBox *box, TClientDataSet *ds, const QString &current) {
        box->clear();
        box->addItems(ds->GetFieldNames());
        int i = box->findText(current, Qt::MatchExactly);
        if (i < 0)
            i = box->findText(QStringLiteral("TYPE"), Qt::MatchExactly);
        box->setCurrentIndex(i < 0 ? 0 : i);
    };
    fill(ItemFieldCB, DM->TmpClientDataSet, ItemField);
    fill(PatronFieldCB, DM->TmpClientDataSet2, PatronField);
}

bool AddLoanRule(QWidget *owner)
{
    TLoanRuleForm f(owner);
    f.ItemField = DM->RuleItemField;
    f.PatronField = DM->RulePatronField;
    if (ShowModalForm(&f) != mrOk)
        return false;
    DM->LoanRulesList->AddRule(DM->RulePatronField + QLatin1Char('=') + f.PatronValueCB->currentText(),
                               DM->RuleItemField + QLatin1Char('=') + f.ItemValueCB->currentText(),
                               f.LoanPeriodEd->text().trimmed(), f.QtyLimitEd->text().trimmed());
    return true;
}

bool EditLoanRule(QWidget *owner, int index)
{
    TLoanRuleObject *r =
        index >= 0 && index < DM->LoanRulesList->Count() ? DM->LoanRulesList->Rules(index) : nullptr;
    if (!r)
        return false;
    TLoanRuleForm f(owner);
    f.ItemField = DM->RuleItemField;
    f.PatronField = DM->RulePatronField;
    f.ItemValue = r->ItemValue();
    f.PatronValue = r->PatronValue();
    f.LoanPeriodEd->setText(ruleNumberText(r->MaxPeriod()));
    f.QtyLimitEd->setText(ruleNumberText(r->MaxQty()));
    if (ShowModalForm(&f) != mrOk)
        return false;
    r->SetItemField(DM->RuleItemField);
    r->SetItemValue(f.ItemValueCB->currentText());
    r->SetPatronField(DM->RulePatronField);
    r->SetPatronValue(f.PatronValueCB->currentText());
    r->SetMaxPeriod(ruleNumberOf(f.LoanPeriodEd->text()));
    r->SetMaxQty(ruleNumberOf(f.QtyLimitEd->text()));
    return true;
}

bool AddFineRule(QWidget *owner)
{
    TFineRuleForm f(owner);
    f.ItemField = DM->FineItemField;
    f.PatronField = DM->FinePatronField;
    if (ShowModalForm(&f) != mrOk)
        return false;
    const QString fine = f.FineEd->text().trimmed();
    DM->FineRulesList->AddRule(DM->FinePatronField + QLatin1Char('=') + f.PatronValueCB->currentText(),
                               DM->FineItemField + QLatin1Char('=') + f.ItemValueCB->currentText(),
                               fine.isEmpty() ? QStringLiteral("-1") : fine);
    return true;
}

bool EditFineRule(QWidget *owner, int index)
{
    TFineRuleObject *r =
        index >= 0 && index < DM->FineRulesList->Count() ? DM->FineRulesList->Rules(index) : nullptr;
    if (!r)
        return false;
    TFineRuleForm f(owner);
    f.ItemField = DM->FineItemField;
    f.PatronField = DM->FinePatronField;
    f.ItemValueCB->setEditText(r->ItemValue());
    f.PatronValueCB->setEditText(r->PatronValue());
    f.FineEd->setText(r->Fine() < 0 ? QStringLiteral("0.0") : FloatToFixed2(r->Fine(), QLatin1Char('.')));
    if (ShowModalForm(&f) != mrOk)
        return false;
    r->SetItemField(DM->FineItemField);
    r->SetItemValue(f.ItemValueCB->currentText());
    r->SetPatronField(DM->FinePatronField);
    r->SetPatronValue(f.PatronValueCB->currentText());
    const QString fine = f.FineEd->text().trimmed();
    r->SetFine(fine.isEmpty() ? 0.0 : fine.toDouble());
    return true;
}

bool ChangeRuleFields(QWidget *owner, bool fineRules)
{
    QString &item = fineRules ? DM->FineItemField : DM->RuleItemField;
    QString &patron = fineRules ? DM->FinePatronField : DM->RulePatronField;
    TLoanRuleFieldsForm f(owner);
    if (fineRules)
        f.setWindowTitle(QStringLiteral("Change Fine Rule Fields"));
    f.ItemField = item;
    f.PatronField = patron;
    if (ShowModalForm(&f) != mrOk)
        return false;
    if (f.ItemFieldCB->currentText() == item && f.PatronFieldCB->currentText() == patron)
        return false;
    if (MessageDlg((fineRules ? QStringLiteral("Warrning: All current fine rules will be deleted.")
                              : QStringLiteral("Warrning: All current circulation rules will be deleted.")) +
                       QStringLiteral("\nDo you want to change the field selection?"),
                   mtWarning, mbYesNo) != mrYes)
        return false;
    item = f.ItemFieldCB->currentText();
    patron = f.PatronFieldCB->currentText();
    TRuleListBase &list = fineRules ? static_cast<TRuleListBase &>(*DM->FineRulesList)
                                    : static_cast<TRuleListBase &>(*DM->LoanRulesList);
    list.DeleteAll();
    return true;
}

void RegisterRuleDialogs()
{
    RegisterWindow(
        QStringLiteral("TLoanRuleForm"), [](QWidget *owner) { return new TLoanRuleForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TLoanRuleForm *>(d);
            f->ItemField = DM->RuleItemField;
            f->PatronField = DM->RulePatronField;
        });
    RegisterWindow(
        QStringLiteral("TFineRuleForm"), [](QWidget *owner) { return new TFineRuleForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TFineRuleForm *>(d);
            f->ItemField = DM->FineItemField;
            f->PatronField = DM->FinePatronField;
        });
    RegisterWindow(
        QStringLiteral("TLoanRuleFieldsForm"), [](QWidget *owner) { return new TLoanRuleFieldsForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TLoanRuleFieldsForm *>(d);
            f->ItemField = DM->RuleItemField;
            f->PatronField = DM->RulePatronField;
        });
}
