/*
 * Plays a queue of scripted clicks and key presses against a window while that window, or dialogs
 * opened from it, run their own event loops. The builder methods only queue steps; exec() or run()
 * starts the session, and a chain of single-shot timers calls pump(), which performs the front
 * step once its condition holds. Because pump() is rescheduled before an action runs, it also
 * turns inside any modal loop the action enters. A step that stays unready past the limit fails
 * the test and closes the windows opened since the start, so the blocked loop returns.
 */
#include "ModalLoop.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEventLoop>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr int PollMs = 5;

QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("none");
    return QString::fromLatin1(w->metaObject()->className()) +
           (w->windowTitle().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(w->windowTitle()));
}

using Windows = std::vector<QPointer<QWidget>>;

// QPointer entries turn null when a window is deleted, so a later window allocated at the same
// address still counts as new.
Windows shownWindows()
{
    Windows shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown.emplace_back(w);
    return shown;
}

// A shown window that is not in `before`, or nullptr.
QWidget *newWindow(const Windows &before)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() &&
            std::none_of(before.cbegin(), before.cend(), [w](const QPointer<QWidget> &p) { return p == w; }))
            return w;
    return nullptr;
}

} // namespace

ModalLoop::ModalLoop(QWidget *window, Ms limit)
    : FWindow(window), FLimit(limit), FAlive(std::make_shared<bool>(true))
{
}

// Timers still queued hold their own copy of the flag, so they see false and leave the destroyed
// object alone.
ModalLoop::~ModalLoop()
{
    *FAlive = false;
}

// Exposure is required because the input goes to the native window handle, which may not exist
// before the window is first shown.
bool ModalLoop::reachable(const QWidget *w)
{
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    const QWindow *h = w->window()->windowHandle();
    return h && h->isExposed();
}

// The event goes to the top-level window rather than to the widget, so Qt routes it as it would a
// user's click. The point (-1, -1) stands for the widget's centre.
void ModalLoop::clickNow(QWidget *w, QPoint at)
{
    QWidget *top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      w->mapTo(top, at == QPoint(-1, -1) ? w->rect().center() : at));
}

ModalLoop &ModalLoop::step(const QString &what, std::function<bool()> ready, std::function<void()> act)
{
    FSteps.push_back({what, std::move(ready), std::move(act)});
    return *this;
}

ModalLoop &ModalLoop::waitFor(const QString &what, std::function<bool()> ready)
{
    return step(what, std::move(ready), [] {});
}

ModalLoop &ModalLoop::then(const QString &what, std::function<void()> act)
{
    return step(
        what, [] { return true; }, std::move(act));
}

ModalLoop &ModalLoop::click(const QString &what, std::function<QWidget *()> target,
                            std::function<QPoint(QWidget *)> at)
{
    step(
        what, [target] { return reachable(target()); },
        [target, at] {
            // Looked up again, since the widget found by the readiness check is not kept.
            QWidget *w = target();
            clickNow(w, at ? at(w) : w->rect().center());
        });
    // Tests in the same order as reachable(), so a timeout names the first condition that failed.
    FSteps.back().state = [target] {
        const QWidget *w = target();
        return !w                ? QStringLiteral("no such widget")
               : !w->isVisible() ? QStringLiteral("hidden")
               : !w->isEnabled() ? QStringLiteral("disabled")
                                 : QStringLiteral("its window not exposed");
    };
    return *this;
}

ModalLoop &ModalLoop::clickTab(QTabWidget *tabs, const QString &text)
{
    QPointer<QTabBar> bar = tabs->tabBar();
    return click(
        QStringLiteral("tab ") + text, [bar]() -> QWidget * { return bar; },
        [text](QWidget *w) {
            // The middle of the tab's part that the bar's scroll buttons leave visible.
            auto *b = static_cast<QTabBar *>(w);
            // With a 200 pixel wide bar and a scroll button at x = 160, the right edge becomes
            // 159; a tab spanning 120 to 219 is then clicked at x = 139, not under the button.
            QRect visible = b->rect();
            for (const QWidget *c : b->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (c->isVisible())
                    visible.setRight(qMin(visible.right(), c->x() - 1));
            for (int i = 0; i < b->count(); ++i)
                if (b->tabText(i).remove(QLatin1Char('&')) == text)
                    return (b->tabRect(i) & visible).center();
            return QPoint(-1, -1);
        });
}

ModalLoop &ModalLoop::click(QWidget *target)
{
    // The label is built now, while the target surely exists; if it is deleted before its turn,
    // the pointer reads null and the step times out as "no such widget".
    QPointer<QWidget> p(target);
    QString what = QStringLiteral("click ") + describe(target);
    if (auto *b = qobject_cast<QAbstractButton *>(target))
        what += QStringLiteral(" \"%1\"").arg(b->text());
    return click(what, [p]() -> QWidget * { return p; });
}

QWidget *ModalLoop::keyTarget() const
{
    // A real keyboard types into the active window: an open popup, else the
    // innermost modal window, else the window run.
    if (QWidget *p = QApplication::activePopupWidget())
        return p;
    if (QWidget *m = QApplication::activeModalWidget())
        return m;
    return FWindow ? FWindow->window() : nullptr;
}

ModalLoop &ModalLoop::keyStep(const QString &what, std::function<void(QWindow *)> press)
{
    return step(
        what,
        [this] {
            QWidget *w = keyTarget();
            if (!reachable(w))
                return false;
            // An open popup takes the keys without having to be the active window. Any other
            // window is asked to activate, and the next poll checks whether it did.
            if (w->isActiveWindow() || QApplication::activePopupWidget() == w)
                return true;
            // What a window manager does when the window above closes.
            w->activateWindow();
            return false;
        },
        [this, press] { press(keyTarget()->windowHandle()); });
}

ModalLoop &ModalLoop::key(Qt::Key key, Qt::KeyboardModifiers mods)
{
    return keyStep(QStringLiteral("key ") + QKeySequence(key | mods).toString(),
                   [key, mods](QWindow *w) { QTest::keyClick(w, key, mods); });
}

// Queues one step per character, so each looks up its key target afresh and follows a popup the
// previous one opened. 'a' is sent as key 0x41 with text "a"; 'é' (upper case 0xC9) lies outside
// the ASCII range and goes as Key_unknown, with its text intact.
ModalLoop &ModalLoop::type(const QString &text)
{
    for (const QChar c : text) {
        const QChar upper = c.toUpper();
        const Qt::Key k =
            upper.unicode() >= 0x20 && upper.unicode() < 0x7f ? Qt::Key(upper.unicode()) : Qt::Key_unknown;
        keyStep(QStringLiteral("type '%1'").arg(c),
                [k, c](QWindow *w) { QTest::sendKeyEvent(QTest::Click, w, k, QString(c), Qt::NoModifier); });
    }
    return *this;
}

void ModalLoop::schedule(int ms)
{
    const std::shared_ptr<bool> alive = FAlive;
    QTimer::singleShot(ms, qApp, [this, alive] {
        if (*alive)
            pump();
    });
}

void ModalLoop::pump()
{
    // A timer left over from a finished session ends here.
    if (!FRunning)
        return;
    if (FFailed) { // windows the program still opens are closed too
        closeAll();
        schedule(PollMs);
        return;
    }
    const qint64 limit = FLimit.count();
    if (FSteps.empty()) {
        // exec(): the window must close; run(): no modal window may be left open.
        const bool ended = FExec ? !(FWindow && FWindow->isVisible())
                                 : QApplication::activeModalWidget() == FModalBefore.data();
        if (ended) {
            FEnded = true;
            if (FLoop)
                FLoop->quit();
            return;
        }
        // FWaiting restarts with each step taken, so the limit applies to each wait and not to the
        // whole session.
        if (FWaiting.hasExpired(limit)) {
            fail(QStringLiteral("the loop did not end within %1 ms after the last step (open: %2)")
                     .arg(limit)
                     .arg(describe(QApplication::activeModalWidget())));
            return;
        }
        schedule(PollMs);
        return;
    }
    // mayGoOn() comes first, so a step's condition is not evaluated while the previous action is
    // still busy.
    if (!mayGoOn() || !FSteps.front().ready()) {
        if (FWaiting.hasExpired(limit))
            fail(QStringLiteral("step %1 (%2) not ready within %3 ms (%4modal: %5, popup: %6)")
                     .arg(FTaken + 1)
                     .arg(FSteps.front().what)
                     .arg(limit)
                     .arg(!mayGoOn()             ? QStringLiteral("the step before has not returned; ")
                          : FSteps.front().state ? FSteps.front().state() + QStringLiteral("; ")
                                                 : QString())
                     .arg(describe(QApplication::activeModalWidget()),
                          describe(QApplication::activePopupWidget())));
        else
            schedule(PollMs);
        return;
    }
    // Taken off the queue before acting, because the action may re-enter pump() or end in
    // closeAll(), and both change FSteps.
    Step s = std::move(FSteps.front());
    FSteps.pop_front();
    ++FTaken;
    FWaiting.restart();
    // The next step is pumped even while this one's action runs a modal loop.
    schedule(0);
    // If later steps ran inside this action's loop, FActs has moved past id, and the returning
    // outer action leaves FActDone to them.
    const int id = ++FActs;
    FActDone = false;
    FActShown = shownWindows();
    s.act();
    if (id == FActs)
        FActDone = true;
}

// The next step waits for the last action to return, unless that action
// showed a window (a modal one, a popup, a progress window) and runs an event
// loop with it; a loop the action runs on its way (the flash of a list it
// closes) is no user's turn.
bool ModalLoop::mayGoOn() const
{
    return FActDone || newWindow(FActShown);
}

void ModalLoop::fail(const QString &why)
{
    // Set before closing anything, so a pump() that runs meanwhile goes on closing windows instead
    // of taking steps.
    FFailed = true;
    ADD_FAILURE() << "ModalLoop: " << why.toStdString();
    closeAll();
    schedule(PollMs);
}

void ModalLoop::closeAll()
{
    FSteps.clear();
    // Innermost first: popups, then the modal windows, then what the run opened.
    for (int guard = 0; guard < 50; ++guard) {
        QPointer<QWidget> w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        // A modal window that was open before the session belongs to the caller and stays open.
        if (!w || w == FModalBefore)
            break;
        if (auto *d = qobject_cast<QDialog *>(w.data()))
            d->reject();
        else
            w->close();
        // A window may refuse to close, or be deleted by closing, hence the hide and the guarded
        // pointer.
        if (w && w->isVisible())
            w->hide();
    }
    for (int guard = 0; guard < 50; ++guard) {
        QPointer<QWidget> w = newWindow(FShownBefore);
        if (!w)
            break;
        w->close();
        if (w && w->isVisible())
            w->hide();
    }
    if (FLoop)
        FLoop->quit();
}

void ModalLoop::begin(bool exec)
{
    FExec = exec;
    FRunning = true;
    FFailed = FEnded = false;
    // No action precedes the first step, so nothing holds it back.
    FActDone = true;
    FModalBefore = QApplication::activeModalWidget();
    FShownBefore = shownWindows();
    // The driven window counts as opened by the session even if it was already visible, so
    // closeAll() closes it too.
    std::erase_if(FShownBefore, [this](const QPointer<QWidget> &w) { return w == FWindow; });
    FLive = std::make_unique<LiveDialogs>();
    FWaiting.start();
    schedule(0);
}

void ModalLoop::end()
{
    FRunning = false;
    FLive.reset();
    // Reached when the window closes before its script is through, for example when an early click
    // already accepts the dialog.
    if (!FFailed && !FSteps.empty()) {
        QStringList left;
        for (const Step &s : FSteps)
            left << s.what;
        FFailed = true;
        ADD_FAILURE() << "ModalLoop: the window closed with " << FSteps.size()
                      << " step(s) left: " << left.join(QStringLiteral(" | ")).toStdString();
        FSteps.clear();
    }
}

// Returns the dialog's own result; after a failed step that is normally Rejected, since closeAll()
// rejects open dialogs.
int ModalLoop::exec()
{
    auto *dlg = qobject_cast<QDialog *>(FWindow.data());
    if (!dlg) {
        ADD_FAILURE() << "ModalLoop::exec needs a dialog, got " << describe(FWindow).toStdString();
        return QDialog::Rejected;
    }
    begin(true);
    const int r = dlg->exec();
    end();
    return r;
}

bool ModalLoop::run()
{
    if (!FWindow) {
        ADD_FAILURE() << "ModalLoop::run without a window";
        return false;
    }
    QEventLoop loop;
    FLoop = &loop;
    // Begins before show(), so windows that showing opens are missing from the snapshot and count
    // as the session's own.
    begin(false);
    FWindow->show();
    loop.exec();
    FLoop = nullptr;
    end();
    return !FFailed;
}
