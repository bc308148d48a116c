// Message boxes, input queries and the modal runner. Every box and nested
// modal window of the programs goes through here, so that tests can script
// the answers: while a DialogScript is active nothing is shown; each dialog
// takes the next scripted step, and a dialog that no step expects records a
// failure and throws EUnexpectedDialog instead of waiting for a click.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <stdexcept>

class QDialog;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
    mbClose = 1 << 11,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results; a dialog closed by its frame or Escape gives mrCancel.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx = 0);
void ShowMessage(const QString &text);
bool InputQuery(const QString &caption, const QString &prompt, QString &value);
QString InputBox(const QString &caption, const QString &prompt, const QString &def);
// Runs dlg modally and returns its modal result (QDialog::Rejected -> mrCancel).
int ShowModalForm(QDialog *dlg);
// The owner of a window shown beside the running modal loops (a progress
// window): the innermost modal window, else w's own window. A window without
// one is blocked by the modal window, its buttons dead.
QWidget *ModalOwner(QWidget *w);

// Texts of every message box and input query shown (scripted or not).
class MessageLog {
public:
    static QStringList texts();
    static QString last();
    static void clear();
    static void add(const QString &text);
};

class EUnexpectedDialog : public std::runtime_error {
public:
    explicit EUnexpectedDialog(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// While one lives, every dialog runs its real modal loop, even offscreen and
// under an active DialogScript: a test then plays the user through the event
// loop (tests/support/ModalLoop.h).
class LiveDialogs {
public:
    LiveDialogs();
    ~LiveDialogs();
    LiveDialogs(const LiveDialogs &) = delete;
    LiveDialogs &operator=(const LiveDialogs &) = delete;
    static bool active();
};

class DialogScript {
public:
    using FormHandler = std::function<int(QDialog *)>;

    DialogScript();
    ~DialogScript(); // unused steps and failures go to the failure handler
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    // The script that answers dialogs now: none while LiveDialogs are on.
    static DialogScript *active();

    // A message box answered with `answer`; its text must contain `contains`.
    DialogScript &answer(int answer, const QString &contains = QString());
    DialogScript &expect(const QString &contains, int answer = mrOk)
    {
        return this->answer(answer, contains);
    }
    // An input query answered with `value` (OK), or cancelled.
    DialogScript &input(const QString &value, const QString &contains = QString());
    DialogScript &cancelInput(const QString &contains = QString());
    // A modal form: the handler gets the shown form, may fill and click its
    // widgets, and returns the modal result, or FormResult when it closed the
    // form through the form's own buttons (the form's result then counts).
    // `className` (optional) must match the form's class name.
    static constexpr int FormResult = -1;
    DialogScript &form(FormHandler handler, const QString &className = QString());

    int remaining() const { return int(FSteps.size()); }
    QStringList shown() const { return FShown; }       // texts and form class names, in order
    QStringList failures() const { return FFailures; } // unexpected or mismatched dialogs
    void clearFailures() { FFailures.clear(); }

    // Called for each failure (tests install one that fails the test).
    static void setFailureHandler(std::function<void(const QString &)> fn);

    // Used by the dialog functions.
    struct Step {
        enum Kind { Message, Input, Form } kind = Message;
        int answer = mrOk;
        QString value;
        bool cancelled = false;
        QString contains;
        FormHandler handler;
    };
    Step take(Step::Kind kind, const QString &text);

private:
    [[noreturn]] void fail(const QString &msg);

    std::deque<Step> FSteps;
    QStringList FShown;
    QStringList FFailures;
    DialogScript *FPrevious;
};
