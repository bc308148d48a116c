// The desk's warning dialogs: a warning with an optional override, and the
// "cannot be checked in/out" choices.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// A warning with two choices; the choice counts only when closed with OK.
class TActionForm : public QDialog {
    Q_OBJECT
public:
    TActionForm(const QString &caption, const QString &choice0, const QString &choice1,
                QWidget *parent = nullptr);
    int Choice() const; // 0 or 1
    QLabel *Label1;
    QRadioButton *Choice0, *Choice1;
};

class TAction1Form : public TActionForm {
    Q_OBJECT
public:
    explicit TAction1Form(QWidget *parent = nullptr);
};

class TAction2Form : public TActionForm {
    Q_OBJECT
public:
    explicit TAction2Form(QWidget *parent = nullptr);
    QString Title, Patron;
    void showEvent(QShowEvent *e) override;
    void prepare(); // the label from Title and Patron
};

class TAction3Form : public TActionForm {
    Q_OBJECT
public:
    explicit TAction3Form(QWidget *parent = nullptr);
};

// Plays the error sound and asks; true only for an override chosen with OK.
bool AskOverride(const QString &message, bool noOverride);
// A Yes/No question asked before something is written; true for Yes. No is
// the default button and neither button answers to a letter, so a scanner's
// Enter (or a code typed into the box) never says Yes.
bool AskDefaultNo(const QString &text, bool confirmation = false);
// The desk's sounds ("ok.wav", "error.wav").
void PlayDeskSound(const QString &name);
// Sets a box only when its text differs: laying text out again is not free,
// and the desk resets most boxes at every scan.
void SetBoxText(QLineEdit *box, const QString &text);
void SetMemoText(QPlainTextEdit *memo, const QString &text);
