#include "WindowPlacement.h"

#include "LayoutFiles.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

TWindowPlacement::TWindowPlacement(QWidget *window, std::function<QString()> file)
    : QObject(window), FWindow(window), FClass(window->metaObject()), FFile(std::move(file))
{
    window->installEventFilter(this);
}

void TWindowPlacement::Restore()
{
    if (FRestored)
        return;
    FRestored = true;
    FSaved = false;
    if (const QString file = path(); !file.isEmpty())
        LoadWindowPlacement(file, FWindow);
}

void TWindowPlacement::Save()
{
    if (!FRestored || FSaved)
        return;
    FSaved = true;
    if (const QString file = path(); !file.isEmpty())
        SaveWindowPlacement(file, FWindow);
}

bool TWindowPlacement::eventFilter(QObject *o, QEvent *e)
{
    // A hide the program makes (closing, done()) writes; one the window
    // system makes (minimizing) does not, nor one from the destructors of the
    // window's base classes, when its own parts are gone.
    if (o == FWindow && !e->spontaneous() && FWindow->metaObject()->inherits(FClass)) {
        if (e->type() == QEvent::Show) {
            FSaved = false;
            if (const QScreen *s = FWindow->screen(); FCentre && s)
                FWindow->move(s->availableGeometry().center() -
                              QPoint(FWindow->width() / 2, FWindow->height() / 2));
            if (FStart && !FStarted) {
                FStarted = true;
                FStart();
            }
        } else if (e->type() == QEvent::Hide)
            Save();
    }
    return QObject::eventFilter(o, e);
}
