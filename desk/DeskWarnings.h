// The desk's warning dialogs: a warning with an optional override, the
// "cannot be checked in/out" choices, the information box with Help, the
// desk's temporary options, and the desk's sounds.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSoundEffect;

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

// An information box with OK and Help; Help opens HelpLink (when set) and
// leaves the box open.
class TMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TMsgForm(QWidget *parent = nullptr);
    QLabel *MsgLabel;
    QString HelpLink;
    void HelpBtnClick();
};

// The desk's scanning mode and notes box for this opening of the desk.
class TOptIOForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptIOForm(QWidget *parent = nullptr);
    QRadioButton *ScanModeRG0, *ScanModeRG1; // "Timer", "ENTER key"
    QCheckBox *ShowNotesFieldCB;
    int ScanMode() const;
    void SetScanMode(int mode);
};

// The information box; returns its modal result (mrOk for OK).
int ShowInfoWithHelp(const QString &message, const QString &helpLink);
// Plays the error sound and asks; true only for an override chosen with OK.
bool AskOverride(const QString &message, bool noOverride);
// A Yes/No question asked before something is written; true for Yes. No is
// the default button and neither button answers to a letter, so a scanner's
// Enter (or a code typed into the box) never says Yes.
bool AskDefaultNo(const QString &text, bool confirmation = false);
// Plays a sound file of the program folder ("ok.wav", "error.wav",
// "process.wav") without waiting; the system beep when the file is missing.
// A machine without sound output plays nothing and does not wait either.
void PlayDeskSound(const QString &name);
// The player of that file (made on first use), or null when it is missing.
QSoundEffect *DeskSound(const QString &name);
// Sets a box only when its text differs: laying text out again is not free,
// and the desk resets most boxes at every scan.
void SetBoxText(QLineEdit *box, const QString &text);
void SetMemoText(QPlainTextEdit *memo, const QString &text);
