// The administrator login gate: asked before protected operations and by
// the main window's lock-out. The typed pair is checked by the server.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget *parent = nullptr);

    QString Adminid, Adminpass; // the configured pair (the password is a marker)
    bool IsLocked = false;      // open disabled for 5 seconds
    int Tag = 0;                // failed attempts; -99 after a reset on the server

    QLabel *Label1, *Label2, *Label3; // Label3: the red message line
    QLineEdit *Userid, *Pass;
    QPushButton *BitBtn1, *BitBtn2; // OK, Cancel
    QMenu *PopupMenu1;              // "Reset Passwords"
    QTimer *Timer1;                 // 5000 ms, the short lock

public slots:
    void FormShow();
    void BitBtn1Click();
    void ResetPasswords1Click();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
};

// The instance on screen, kept so that the lock-out never stacks a second one.
extern TLoginForm *LoginForm;

// True at once when no administrator login is configured; otherwise asks.
bool ShowLoginDialog();
