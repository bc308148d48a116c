/*
 * Asks for a library's display name, either for a new library or to rename one. The constructor
 * builds the widgets with the labels still empty; FormShow fills in the texts each time the dialog
 * is shown and picks the wording from IsNew, so the caller must set IsNew before showing it. A new
 * library also gets a file name from the data module. The dialog is accepted only through
 * BitBtn1Click; the caller then reads the name from LibNameEd.
 */
#include "NewLibraryName.h"

#include "DataModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {
const QString DbWord = QStringLiteral("Database");
}

TNewLibForm::TNewLibForm(QWidget *parent) : QDialog(parent)
{
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Label3->setWordWrap(true);
    Label3->hide();
    LibNameEd = new QLineEdit(this);
    LibNameEd->setMaxLength(80);
    FileNameEd = new QLineEdit(this);
    FileNameEd->setReadOnly(true);
    FileNameEd->setEnabled(false);
    UseQtyCB = new QCheckBox(QStringLiteral("Use Quantity"), this);
    UseQtyCB->hide();
    BitBtn1 = new QPushButton(QStringLiteral("Create"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(LibNameEd, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(FileNameEd, 1, 1);
    grid->addWidget(UseQtyCB, 2, 1);
    grid->addWidget(Label3, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // Ties the dialog to its layout's size hint, so it grows by itself when FormShow reveals the
    // explanation in Label3.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(BitBtn1, &QPushButton::clicked, this, &TNewLibForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewLibForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; they must not run the setup again.
    if (!e->spontaneous())
        FormShow();
}

void TNewLibForm::FormShow()
{
    if (DM && DM->FontLarge) {
        QFont f = font();
        f.setPointSize(f.pointSize() + 2);
        f.setBold(false);
        f.setItalic(false);
        setFont(f);
    }
    setWindowTitle(QStringLiteral("Create New ") + DbWord);
    Label1->setText(DbWord + QStringLiteral(" Name:"));
    Label2->setText(DbWord + QStringLiteral(" File Name:"));
    Label3->setText(
        QStringLiteral("This function will create a separate database with all needed tables "
                       "(BORROWERS, INVENTORY, LOAN, etc.) and separate data options (reports, labels, "
                       "view templates, etc.)."));
    if (IsNew) {
        // Without a data module the file name stays empty. When renaming, this field is left as
        // the caller set it.
        FileNameEd->setText(DM ? DM->GetUniqueDbName() : QString());
        Label3->show();
    } else {
        setWindowTitle(QStringLiteral("Edit ") + DbWord + QStringLiteral(" Name"));
        BitBtn1->setText(QStringLiteral("Change"));
    }
}

void TNewLibForm::BitBtn1Click()
{
    // A name of blanks only beeps and keeps the dialog open. The trimming is just for this test;
    // LibNameEd keeps the text as typed.
    if (LibNameEd->text().trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    accept();
}
