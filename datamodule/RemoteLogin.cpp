/*
 * Asks for a user id and password in a small dialog laid out in code. OK and Cancel only close it
 * with accept or reject; the entered text stays in the public edit fields for the caller to read.
 */
#include "RemoteLogin.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TLoginForm1::TLoginForm1(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Remote Login"));
    auto *grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("User Id :"), this);
    Label2 = new QLabel(QStringLiteral("Password:"), this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit2->setEchoMode(QLineEdit::Password);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setDefault(true);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // Ties the dialog to its layout's size hint: a larger form font makes it grow, and the user
    // cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    connect(BitBtn1, &QPushButton::clicked, this, &TLoginForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TLoginForm1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TLoginForm1::FormShow()
{
    // DM can be null here; the font is then applied as not large.
    ApplyFormFont(this, DM && DM->FontLarge);
}

bool TLoginForm1::WarnOfEmptyUserid = false;

void TLoginForm1::BitBtn1Click()
{
    // An empty user id is still accepted: the warning only informs, and accept() follows in both
    // cases.
    if (Edit1->text().isEmpty() && WarnOfEmptyUserid)
        MessageDlg(QStringLiteral("WARNING! It is strongly recommended that you set Userid and Password!\r\r"
                                  "To do that click on Options/Users in the main window."),
                   mtWarning, mbOK);
    accept();
}
