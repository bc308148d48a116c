/*
 * Builds the small dialog that asks for a kind, an amount and a note, and hands all three back as
 * plain text. The constructor creates the widgets, while the preselected kind is applied on the
 * first show, so IsLost and IsDamaged must be set before that. A change of kind runs WhatCBChange,
 * which rewords the amount label and the OK button.
 */
#include "FineForm.h"

#include "DataModule.h"
#include "LayoutFiles.h"
#include "PayForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFineForm::TFineForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Fine / Payment"));
    auto *form = new QFormLayout;
    Label1 = new QLabel(QStringLiteral("Fine/Payment Type:"), this);
    WhatCB = new QComboBox(this);
    WhatCB->setEditable(true);
    // Typed kinds are not added to the list, so the fixed positions that FormShow and WhatCBChange
    // rely on stay valid.
    WhatCB->setInsertPolicy(QComboBox::NoInsert);
    WhatCB->addItems({QStringLiteral("payment"), QStringLiteral("fine"), QStringLiteral("item lost"),
                      QStringLiteral("damage"), QStringLiteral("other")});
    WhatCB->lineEdit()->setMaxLength(10);
    // On an editable box this sets only the text; the current index is set in FormShow.
    WhatCB->setCurrentText(QStringLiteral("fine"));
    Label2 = new QLabel(QStringLiteral("Fine Amount:"), this);
    AmountEd = new QLineEdit(this);
    InstallAmountKeyFilter(AmountEd);
    Label3 = new QLabel(QStringLiteral("Note:"), this);
    NoteEd = new QLineEdit(this);
    form->addRow(Label1, WhatCB);
    form->addRow(Label2, AmountEd);
    form->addRow(Label3, NoteEd);
    BitBtn1 = new QPushButton(QStringLiteral("Add Fine"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(WhatCB, &QComboBox::currentIndexChanged, this, &TFineForm::WhatCBChange);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    AmountEd->setFocus();
}

// FShown limits FormShow to the first show, so showing the dialog again keeps what was entered.
void TFineForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown)
        FormShow();
}

void TFineForm::FormShow()
{
    FShown = true;
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    // Lost wins when both flags are set: index 2 is "item lost", 3 "damage" and 1 "fine".
    WhatCB->setCurrentIndex(IsLost ? 2 : IsDamaged ? 3 : 1);
    // Called directly too, since the box sends no signal when the index does not change.
    WhatCBChange();
    AmountEd->setFocus();
}

void TFineForm::WhatCBChange()
{
    const bool payment = WhatCB->currentIndex() == 0;
    Label2->setText(payment ? QStringLiteral("Payment Amount:") : QStringLiteral("Fine Amount:"));
    BitBtn1->setText(payment ? QStringLiteral("Add Payment") : QStringLiteral("Add Fine"));
}

QString TFineForm::What() const
{
    return WhatCB->currentText();
}

int TFineForm::WhatIndex() const
{
    // Searched by text because typing need not move the current index: "fine" gives 1, a typed
    // "late" gives -1.
    return WhatCB->findText(WhatCB->currentText(), Qt::MatchExactly);
}

QString TFineForm::Amount() const
{
    return AmountEd->text();
}

QString TFineForm::Note() const
{
    return NoteEd->text();
}
