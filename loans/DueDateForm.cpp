/*
 * Builds the due-date dialog and shows only the input that fits the chosen mode. It changes no
 * loans itself: the opener reads the two combo boxes, the date and the day count from the public
 * widgets after the dialog is accepted. Registration lets the dialog be created by its class name.
 */
#include "DueDateForm.h"

#include "Clock.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TDueDateForm::TDueDateForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DueDateForm"));
    setWindowTitle(QStringLiteral("Modify Due Date For Outstanding Loans"));
    ReplaceRG = new QComboBox;
    ReplaceRG->addItems(
        {QStringLiteral("All Outstanding"), QStringLiteral("All Overdue"), QStringLiteral("All Loaned Out")});
    ModeRG = new QComboBox;
    ModeRG->addItems({QStringLiteral("Set New Due Date"), QStringLiteral("Add Days To Due Date"),
                      QStringLiteral("Add Days To Current Date")});
    DatePicker1 = new QDateEdit(Clock::today());
    DatePicker1->setCalendarPopup(true);
    UpDown1 = new QSpinBox;
    // Negative counts are allowed, so a due date can also be moved earlier, by up to 365 days.
    UpDown1->setRange(-365, 365);
    UpDown1->setValue(7);
    DateLabel = new QLabel(QStringLiteral("New Due Date :"));
    DaysLabel = new QLabel(QStringLiteral("Add Days :"));
    auto *root = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    f->addRow(QStringLiteral("Replace : "), ReplaceRG);
    f->addRow(QStringLiteral("Mode : "), ModeRG);
    f->addRow(DateLabel, DatePicker1);
    f->addRow(DaysLabel, UpDown1);
    root->addLayout(f);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(b);
    connect(ModeRG, &QComboBox::activated, this, &TDueDateForm::ModeRGClick);
    // The activated signal comes only from a choice by the user, so the first state has to be set
    // by hand; without this call both input rows would show.
    ModeRGClick();
}

void TDueDateForm::ModeRGClick()
{
    const bool date = ModeRG->currentIndex() == 0;
    DateLabel->setVisible(date);
    DatePicker1->setVisible(date);
    DaysLabel->setVisible(!date);
    UpDown1->setVisible(!date);
}

void RegisterDueDateForm()
{
    RegisterWindow(QStringLiteral("TDueDateForm"), [](QWidget *owner) { return new TDueDateForm(owner); });
}
