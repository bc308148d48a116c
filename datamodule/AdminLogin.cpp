/*
 * Asks for the administrator login and reports the outcome through the dialog result and
 * DM->IsAdminLoggedIn. ShowLoginDialog copies the configured pair into the form and shows it
 * modally; BitBtn1Click sends what was typed to the server and closes with mrOk when it matches.
 * Tag links the handlers: it counts failed tries and also carries the mark that
 * ResetPasswords1Click sets before it reuses the OK path.
 */
#include "AdminLogin.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

TLoginForm *LoginForm = nullptr;

TLoginForm::TLoginForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Login"));
    Label1 = new QLabel(QStringLiteral("User Id :"), this);
    Label2 = new QLabel(QStringLiteral("Password:"), this);
    Userid = new QLineEdit(this);
    Pass = new QLineEdit(this);
    Pass->setEchoMode(QLineEdit::Password);
    Label3 = new QLabel(this);
    Label3->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    Label3->setWordWrap(true);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    connect(BitBtn1, &QPushButton::clicked, this, &TLoginForm::BitBtn1Click);
    // Cancel leaves DM->IsAdminLoggedIn as it was.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction(QStringLiteral("Reset Passwords")), &QAction::triggered, this,
            &TLoginForm::ResetPasswords1Click);
    Timer1 = new QTimer(this);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &TLoginForm::Timer1Timer);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Userid, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Pass, 1, 1);
    grid->addWidget(Label3, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(340);
}

void TLoginForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TLoginForm::contextMenuEvent(QContextMenuEvent *e)
{
    PopupMenu1->popup(e->globalPos());
}

// Runs at each show, through showEvent, so IsLocked and the pair must be set before the dialog is
// shown.
void TLoginForm::FormShow()
{
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    // The whole dialog is disabled, Cancel included, until Timer1Timer enables it again. IsLocked
    // is cleared at once so that a later show does not lock it again.
    if (IsLocked) {
        setEnabled(false);
        IsLocked = false;
        Timer1->start();
    }
    Userid->setFocus();
}

void TLoginForm::Timer1Timer()
{
    // Stopped first because the timer repeats; one lock needs one tick.
    Timer1->stop();
    setEnabled(true);
    Userid->setFocus();
}

void TLoginForm::BitBtn1Click()
{
    // The reset path has already done the server check and set the flag, so this only closes the
    // dialog.
    if (Tag == -99) {
        done(mrOk);
        return;
    }
    DM->IsAdminLoggedIn = false;
    // With no login configured there is nothing to compare, and OK is accepted without asking the
    // server.
    if (!TDM::LoginConfigured(Adminid, Adminpass)) {
        DM->IsAdminLoggedIn = true;
        done(mrOk);
        return;
    }
    // A configured id must be typed; with a password alone the id stays empty.
    if (Userid->text().isEmpty() && !Adminid.isEmpty())
        return;
    if (DM->ServerMethods1Client()->ExecCheckAdminLogin(Userid->text(), Pass->text())) {
        DM->IsAdminLoggedIn = true;
        done(mrOk);
        return;
    }
    QApplication::beep();
    Userid->clear();
    Pass->clear();
    Label3->setText(QStringLiteral("Incorrect Userid or Password! Please, try again."));
    Userid->setFocus();
    // The first and second wrong pair leave the dialog open; the third makes Tag 3 and closes it
    // as cancelled.
    if (++Tag >= 3)
        done(mrCancel);
}

void TLoginForm::ResetPasswords1Click()
{
    if (MessageDlg(QStringLiteral("A forgotten administrator login is reset on the server host with\n\n"
                                  "    quenserver --reset-logins --data DIR\n\n"
                                  "which clears every user id and password of the library.\n"
                                  "Has the login been reset on the server?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // With no login left on the server an empty pair passes the check.
    if (!DM->ServerMethods1Client()->ExecCheckAdminLogin(QString(), QString())) {
        MessageDlg(QStringLiteral("The administrator login is still set on the server."), mtWarning, mbOK);
        Userid->setFocus();
        return;
    }
    // The stored pair is cleared only after the server has accepted the empty one, so a mistaken
    // Yes changes nothing.
    DM->ClearLogins();
    Adminid.clear();
    Adminpass.clear();
    MessageDlg(QStringLiteral("Passwords and Userids reset successfully!"), mtInformation, mbOK);
    DM->IsAdminLoggedIn = true;
    Tag = -99;
    BitBtn1Click();
}

bool ShowLoginDialog()
{
    if (!DM->AdminLoginConfigured())
        return true;
    // One login dialog at a time: during the lock-out the gate stays shut, and
    // while the gate asks, the lock-out waits.
    if (LoginForm)
        return false;
    TLoginForm dlg;
    dlg.Adminid = DM->Adminid;
    dlg.Adminpass = DM->AdminPass;
    LoginForm = &dlg;
    // Clears the pointer on each way out, exceptions too; left set, it would point at a destroyed
    // dialog and block later logins.
    const auto done = qScopeGuard([] { LoginForm = nullptr; });
    return ShowModalForm(&dlg) == mrOk;
}
