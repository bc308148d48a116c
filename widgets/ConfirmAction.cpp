/*
 * Shows a prompt whose answer depends on a check box. Both buttons close through done(), and so
 * does Escape by way of reject(), so the override there is the one place that decides the result.
 */
#include "ConfirmAction.h"

#include "Dialogs.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TConfirmForm::TConfirmForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ConfirmForm"));
    setWindowTitle(QStringLiteral("Confirm Action"));
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setMinimumHeight(60);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CheckBox1 = new QCheckBox(QStringLiteral("Check This Box to CONFIRM the action"), this);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(Label1, 1);
    lay->addWidget(CheckBox1);
    lay->addLayout(buttons);
    setFixedSize(420, 170);
    // Centring uses rect(), so it has to follow setFixedSize.
    if (auto *scr = QGuiApplication::primaryScreen())
        move(scr->geometry().center() - rect().center());
}

void TConfirmForm::done(int r)
{
    // With the box clear, each way of closing gives mrNo, Cancel included. With it ticked, r
    // passes through: OK gives mrOk. The dialog closes in either case.
    QDialog::done(CheckBox1->isChecked() ? r : int(mrNo));
}
