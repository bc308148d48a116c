/*
 * Shows message boxes, input queries and modal forms, or lets a script answer them. MessageDlg,
 * InputQuery and ShowModalForm each ask for the active script first; with one, the next step is
 * taken from its queue and supplies the result. Without one, requireInteractive throws if nobody
 * could click, and only then does the real modal loop run. The active script, the count of
 * LiveDialogs and the message log are shared by the whole process and have no locking.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QStringList &logTexts()
{
    static QStringList texts;
    return texts;
}

// The innermost living script. Each script remembers the one before it, so scripts must be
// destroyed in the reverse order of their creation.
DialogScript *activeScript = nullptr;
// A count rather than a flag, so that nested LiveDialogs keep live mode on until the last one is
// gone.
int liveDialogs = 0;
std::function<void(const QString &)> failureHandler;

void reportFailure(const QString &msg)
{
    if (failureHandler)
        failureHandler(msg);
    else
        qWarning().noquote() << msg;
}

// Without a script a dialog needs a screen someone can click.
void requireInteractive(const QString &what)
{
    // Checked first, because live mode permits real dialogs on the offscreen platform too.
    if (LiveDialogs::active())
        return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QString msg = QStringLiteral("Unexpected dialog (no script): %1").arg(what);
        reportFailure(msg);
        throw EUnexpectedDialog(msg);
    }
}

// Ties a button flag to its modal result and its Qt button. A row with NoButton needs a caption,
// since MessageDlg then builds the button from that text.
struct ButtonMap {
    TMsgDlgBtn button;
    int result;
    QMessageBox::StandardButton standard;
    const char *caption; // buttons without a standard counterpart
};
constexpr ButtonMap buttonMap[] = {
    {mbYes, mrYes, QMessageBox::Yes, nullptr},
    {mbNo, mrNo, QMessageBox::No, nullptr},
    {mbOK, mrOk, QMessageBox::Ok, nullptr},
    {mbCancel, mrCancel, QMessageBox::Cancel, nullptr},
    {mbAbort, mrAbort, QMessageBox::Abort, nullptr},
    {mbRetry, mrRetry, QMessageBox::Retry, nullptr},
    {mbIgnore, mrIgnore, QMessageBox::Ignore, nullptr},
    {mbAll, mrAll, QMessageBox::NoButton, "&All"},
    {mbNoToAll, mrNoToAll, QMessageBox::NoToAll, nullptr},
    {mbYesToAll, mrYesToAll, QMessageBox::YesToAll, nullptr},
    {mbHelp, mrHelp, QMessageBox::Help, nullptr},
    {mbClose, mrClose, QMessageBox::Close, nullptr},
};

QString captionOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    case mtCustom:
        break;
    }
    return QCoreApplication::applicationName();
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// ---------------------------------------------------------------- MessageLog

QStringList MessageLog::texts()
{
    return logTexts();
}

QString MessageLog::last()
{
    return logTexts().isEmpty() ? QString() : logTexts().last();
}

void MessageLog::clear()
{
    logTexts().clear();
}

void MessageLog::add(const QString &text)
{
    logTexts() << text;
}

// ---------------------------------------------------------------- LiveDialogs

LiveDialogs::LiveDialogs()
{
    ++liveDialogs;
}

LiveDialogs::~LiveDialogs()
{
    --liveDialogs;
}

bool LiveDialogs::active()
{
    return liveDialogs > 0;
}

// ---------------------------------------------------------------- DialogScript

DialogScript::DialogScript() : FPrevious(activeScript)
{
    activeScript = this;
}

DialogScript::~DialogScript()
{
    // The outer script is restored before leftovers are reported, so a dialog opened by the
    // failure handler would not take steps from this dying script.
    activeScript = FPrevious;
    if (!FSteps.empty()) {
        QStringList left;
        for (const Step &s : FSteps)
            left << (s.contains.isEmpty() ? QStringLiteral("(any)") : s.contains);
        reportFailure(QStringLiteral("%1 scripted dialog(s) never shown: %2")
                          .arg(FSteps.size())
                          .arg(left.join(QStringLiteral(" | "))));
    }
}

DialogScript *DialogScript::active()
{
    // Live mode hides the script without discarding it: its remaining steps are served again once
    // the last LiveDialogs ends.
    return LiveDialogs::active() ? nullptr : activeScript;
}

void DialogScript::setFailureHandler(std::function<void(const QString &)> fn)
{
    failureHandler = std::move(fn);
}

DialogScript &DialogScript::answer(int answer, const QString &contains)
{
    Step s;
    s.kind = Step::Message;
    s.answer = answer;
    s.contains = contains;
    FSteps.push_back(s);
    return *this;
}

DialogScript &DialogScript::input(const QString &value, const QString &contains)
{
    Step s;
    s.kind = Step::Input;
    s.value = value;
    s.contains = contains;
    FSteps.push_back(s);
    return *this;
}

DialogScript &DialogScript::cancelInput(const QString &contains)
{
    Step s;
    s.kind = Step::Input;
    s.cancelled = true;
    s.contains = contains;
    FSteps.push_back(s);
    return *this;
}

DialogScript &DialogScript::form(FormHandler handler, const QString &className)
{
    Step s;
    s.kind = Step::Form;
    s.handler = std::move(handler);
    s.contains = className;
    FSteps.push_back(s);
    return *this;
}

void DialogScript::fail(const QString &msg)
{
    // Recorded and reported before the throw, so the failure stays known even where the exception
    // is swallowed, as TApplication::notify does.
    FFailures << msg;
    reportFailure(msg);
    throw EUnexpectedDialog(msg);
}

DialogScript::Step DialogScript::take(Step::Kind kind, const QString &text)
{
    // Indexed by Step::Kind, so the order must follow that enum.
    static const char *kindNames[] = {"message box", "input query", "modal form"};
    FShown << text;
    if (FSteps.empty())
        fail(QStringLiteral("Unexpected %1: %2").arg(QLatin1String(kindNames[kind]), text));
    Step s = FSteps.front();
    // The step is used up before it is checked. A mismatch therefore still consumes it, and the
    // next dialog is compared with the following step.
    FSteps.pop_front();
    if (s.kind != kind)
        fail(QStringLiteral("Expected a %1, got a %2: %3")
                 .arg(QLatin1String(kindNames[s.kind]), QLatin1String(kindNames[kind]), text));
    // Forms need the exact class name, while boxes and queries need only a part of their text. An
    // empty expectation accepts either: "Save" matches the text "Save changes?" but not a form
    // class "SaveForm".
    const bool match =
        kind == Step::Form ? (s.contains.isEmpty() || text == s.contains) : text.contains(s.contains);
    if (!match)
        fail(QStringLiteral("Expected a %1 with \"%2\", got: %3")
                 .arg(QLatin1String(kindNames[kind]), s.contains, text));
    return s;
}

// ---------------------------------------------------------------- dialogs

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpCtx*/)
{
    // Logged before the script or the screen is consulted, so the text is kept even when the
    // dialog is refused with an exception.
    MessageLog::add(text);
    if (DialogScript *script = DialogScript::active()) {
        const DialogScript::Step s = script->take(DialogScript::Step::Message, text);
        // The scripted answer is returned as it is, without a check that the box offers such a
        // button.
        return s.answer;
    }
    requireInteractive(text);

    QMessageBox box(iconOf(type), captionOf(type), text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QPair<QAbstractButton *, int>> results;
    for (const ButtonMap &b : buttonMap) {
        if (!(buttons & b.button))
            continue;
        QAbstractButton *btn = b.standard != QMessageBox::NoButton
                                   ? static_cast<QAbstractButton *>(box.addButton(b.standard))
                                   : box.addButton(QString::fromLatin1(b.caption), QMessageBox::AcceptRole);
        results.append({btn, b.result});
    }
    // An empty button set still gets an OK button, so the box can be answered.
    if (results.isEmpty())
        results.append({box.addButton(QMessageBox::Ok), mrOk});
    box.exec();
    for (const auto &r : results)
        if (box.clickedButton() == r.first)
            return r.second;
    return mrCancel;
}

void ShowMessage(const QString &text)
{
    MessageDlg(text, mtCustom, mbOK);
}

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    MessageLog::add(prompt);
    if (DialogScript *script = DialogScript::active()) {
        const DialogScript::Step s = script->take(DialogScript::Step::Input, prompt);
        // The caller's value is written only on OK; a cancelled query leaves it untouched,
        // scripted or real.
        if (s.cancelled)
            return false;
        value = s.value;
        return true;
    }
    requireInteractive(prompt);
    bool ok = false;
    const QString typed =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = typed;
    return ok;
}

QString InputBox(const QString &caption, const QString &prompt, const QString &def)
{
    QString value = def;
    return InputQuery(caption, prompt, value) ? value : def;
}

int ShowModalForm(QDialog *dlg)
{
    const QString cls = QString::fromLatin1(dlg->metaObject()->className());
    if (DialogScript *script = DialogScript::active()) {
        const DialogScript::Step s = script->take(DialogScript::Step::Form, cls);
        // Shown without a modal loop so that its show handlers run; the
        // handler then plays the user.
        dlg->show();
        // Delivers the pending events, so that work queued by the show handlers is done before the
        // script's handler looks at the form.
        QCoreApplication::processEvents();
        int r = s.handler ? s.handler(dlg) : mrOk;
        // FormResult is negative, so the form's own state decides. Still visible means nothing
        // closed it and counts as cancel; a form closed with done(mrYes) gives 6, and one that was
        // rejected gives mrCancel, not 0.
        if (r < 0) // the handler closed the form through its own buttons
            r = dlg->isVisible() ? mrCancel : (dlg->result() == QDialog::Rejected ? mrCancel : dlg->result());
        else if (dlg->isVisible())
            dlg->done(r);
        dlg->hide();
        return r;
    }
    requireInteractive(cls);
    const int r = dlg->exec();
    // Qt's Rejected is 0, which equals mrNone here, so it is mapped to mrCancel. Accepted is 1 and
    // already equals mrOk; other results pass through.
    return r == QDialog::Rejected ? mrCancel : r;
}

QWidget *ModalOwner(QWidget *w)
{
    // The modal window comes before w, because w may lie in a window that it blocks. The result is
    // null when there is neither.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return w ? w->window() : nullptr;
}
