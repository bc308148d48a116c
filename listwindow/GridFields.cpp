/*
 * Lets the user tick the fields a grid shows and writes the choice into the caller's column list
 * as widths. Both list pointers are set before the dialog is shown, because the show event
 * rebuilds the check list from them. Ticks stay on the screen until OK, which edits the caller's
 * entries in place; Cancel leaves them as they were. When a click clears the last tick, the first
 * field is ticked again, and a busy flag keeps ticks set by code from running that rule.
 */
#include "GridFields.h"

#include "Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The result points into the caller's list, so it holds only until that list is changed; a null
// list finds nothing.
TNamedValue *Find(QList<TNamedValue> *l, const QString &name)
{
    if (l)
        for (TNamedValue &e : *l)
            if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &e;
    return nullptr;
}

} // namespace

TGridColumnsForm::TGridColumnsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GridColumnsForm"));
    setWindowTitle(QStringLiteral("Select Grid Fields"));
    Label1 = new QLabel(QStringLiteral("Grid Fields :"), this);
    CheckListBox1 = new QListWidget(this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    UncheckBtn = new QPushButton(QStringLiteral("Uncheck All"), this);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(CheckListBox1);
    auto *h = new QHBoxLayout;
    h->addWidget(UncheckBtn);
    h->addStretch();
    h->addWidget(OKBtn);
    h->addWidget(CancelBtn);
    v->addLayout(h);
    resize(300, 460);

    connect(CheckListBox1, &QListWidget::itemChanged, this, &TGridColumnsForm::CheckListBox1Click);
    connect(UncheckBtn, &QPushButton::clicked, this, &TGridColumnsForm::UncheckBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TGridColumnsForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TGridColumnsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TGridColumnsForm::FormShow()
{
    // Filling an item sends itemChanged too; without the flag the first field, alone and not yet
    // ticked, would be ticked by CheckListBox1Click.
    FBusy = true;
    CheckListBox1->clear();
    if (FieldLst)
        for (const TNamedValue &f : *FieldLst) {
            auto *it = new QListWidgetItem(f.Name, CheckListBox1);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setData(Qt::UserRole, f.Value);
            it->setCheckState(Find(DBColumns, f.Name) ? Qt::Checked : Qt::Unchecked);
        }
    FBusy = false;
}

int TGridColumnsForm::Count() const
{
    return CheckListBox1->count();
}

QString TGridColumnsForm::Text(int i) const
{
    return CheckListBox1->item(i)->text();
}

bool TGridColumnsForm::Checked(int i) const
{
    return CheckListBox1->item(i)->checkState() == Qt::Checked;
}

int TGridColumnsForm::Tag(int i) const
{
    return CheckListBox1->item(i)->data(Qt::UserRole).toInt();
}

void TGridColumnsForm::CheckListBox1Click()
{
    if (FBusy || Count() == 0)
        return;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            return;
    FBusy = true;
    CheckListBox1->item(0)->setCheckState(Qt::Checked);
    FBusy = false;
}

void TGridColumnsForm::UncheckBtnClick()
{
    if (Count() == 0)
        return;
    FBusy = true;
    for (int i = 0; i < Count(); ++i)
        CheckListBox1->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
    FBusy = false;
}

void TGridColumnsForm::OKBtnClick()
{
    for (int i = 0; i < Count(); ++i)
        if (TNamedValue *col = Find(DBColumns, Text(i))) {
            // A cleared column gets -1. A ticked one keeps a width above 0 and otherwise gets 150:
            // 80 stays 80, -1 becomes 150. Ticked fields that DBColumns lacks are not added.
            if (!Checked(i))
                col->Value = -1;
            else if (col->Value <= 0)
                col->Value = 150;
        }
    done(mrOk);
}
