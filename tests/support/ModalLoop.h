// Runs a window's real exec() (or show()) while queued steps play the user
// with real key and mouse events delivered through the window system: a step
// waits, within an explicit limit, until its condition holds, then acts from
// a timer inside whatever event loop is running, so the steps go on inside
// the loops of the windows an earlier step opened (modal ones, popups,
// progress windows), once that step's action waits there. Every dialog runs for real
// meanwhile (LiveDialogs). A step that never gets ready, or a loop that does
// not end, fails the test and closes the windows, so the program goes on.
#pragma once

#include "Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QEventLoop;
class QTabWidget;
class QWidget;
class QWindow;

class ModalLoop {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms DefaultLimit = std::chrono::seconds(120);

    // `limit`: how long any one step may wait for its condition, and the loop
    // for its end after the last step.
    explicit ModalLoop(QWidget *window, Ms limit = DefaultLimit);
    ~ModalLoop();
    ModalLoop(const ModalLoop &) = delete;
    ModalLoop &operator=(const ModalLoop &) = delete;

    // Waits until `ready` holds, then runs `act` (which may open a modal window).
    ModalLoop &step(const QString &what, std::function<bool()> ready, std::function<void()> act);
    // Waits until `ready` holds.
    ModalLoop &waitFor(const QString &what, std::function<bool()> ready);
    // Runs `act` at once when its turn comes: checks of what the steps before did.
    ModalLoop &then(const QString &what, std::function<void()> act);
    // A left click in the middle of the widget `target` gives, once it is
    // shown, enabled and its window exposed. The click goes through the window
    // system, so a window a modal one blocks does not get it.
    // `at` (optional) gives the point in the widget instead of its middle.
    ModalLoop &click(const QString &what, std::function<QWidget *()> target,
                     std::function<QPoint(QWidget *)> at = nullptr);
    ModalLoop &click(QWidget *target);
    // A click on the tab of `tabs` labelled `text`.
    ModalLoop &clickTab(QTabWidget *tabs, const QString &text);
    // A key pressed and released on the window that has the keyboard (a popup
    // open gets it), once a window has it.
    ModalLoop &key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Each character as a key click.
    ModalLoop &type(const QString &text);

    // Runs the dialog's exec() and returns its result; the test fails when a
    // step or the loop's end is not reached within the limit, or steps are
    // left when the window closed.
    int exec();
    // Shows the window and runs the event loop until every step has run; the
    // window stays as the steps left it. False (and the test fails) when a
    // step was not reached within the limit.
    bool run();

    bool failed() const { return FFailed; }

    // The shown top-level window of class T (the innermost modal one first), or nullptr.
    template <class T> static T *window()
    {
        if (auto *m = qobject_cast<T *>(QApplication::activeModalWidget()))
            return m;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        return nullptr;
    }
    // True when `w` is shown and enabled, and its window is exposed.
    static bool reachable(const QWidget *w);
    // A left click through the window system at once, at `at` in the widget
    // (its middle by default): for a hook the program calls inside a step.
    static void clickNow(QWidget *w, QPoint at = QPoint(-1, -1));

private:
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
        std::function<QString()> state; // why it is not ready, for the failure
    };
    QWidget *keyTarget() const;
    ModalLoop &keyStep(const QString &what, std::function<void(QWindow *)> press);
    void begin(bool exec);
    void end();
    bool mayGoOn() const;
    void schedule(int ms);
    void pump();
    void fail(const QString &why);
    void closeAll();

    QPointer<QWidget> FWindow;
    QPointer<QWidget> FModalBefore; // the modal window open before the run
    QEventLoop *FLoop = nullptr;    // run()'s loop
    bool FExec = false;
    Ms FLimit;
    std::deque<Step> FSteps;
    int FTaken = 0;
    bool FRunning = false;
    bool FFailed = false;
    bool FEnded = false;                      // run(): every step taken
    int FActs = 0;                            // actions started
    bool FActDone = true;                     // the last action started has returned
    std::vector<QPointer<QWidget>> FActShown; // the windows shown when it started
    QElapsedTimer FWaiting;                   // since the front step (or the loop's end) was first awaited
    std::vector<QPointer<QWidget>> FShownBefore;
    std::unique_ptr<LiveDialogs> FLive;
    std::shared_ptr<bool> FAlive; // pumps queued after this object went away do nothing
};
