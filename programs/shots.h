// Pictures of windows: each registered window opened on its own (with its
// sample set-up), shown offscreen, grabbed and closed again; and the
// folder of PNG files with an index page that scripts/screenshots writes.
#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

struct TWindowShot {
    QString Name;       // the class name; the file is <Name>.png
    QImage Image;       // null when the window failed
    QStringList Errors; // dialogs it raised, errors it threw, a window left open
    QSize Size;         // the window with its frame, as it first showed
    QSize MinSize;      // the least it can shrink to without cutting its content, frame included
};

// Shows w, lets its show handlers and layouts run, and grabs it. The
// window stays shown.
QImage ShootWidget(QWidget *w);

// The offscreen platform with one screen of the given size (the window
// system's frames included), for a program that has not made its
// application yet. The settings file goes into folder.
void UseOffscreenScreen(const QSize &size, const QString &folder);
// Size and MinSize of the shown window w.
void MeasureWindow(TWindowShot &shot, const QWidget *w);
// Why the shot's window does not fit on a screen of that size (larger, or
// unable to shrink to it): empty when it fits.
QString ExceedsScreen(const TWindowShot &shot, const QSize &screen);

// Opens the registered window className with owner as its parent, grabs it,
// closes and frees it. While it runs every message box or nested window
// counts as an error (a picture never waits for a click), as does an
// exception that reaches the event loop.
TWindowShot ShootRegisteredWindow(const QString &className, QWidget *owner = nullptr);

// Runs f the same way and collects what went wrong into shot.Errors.
void RecordErrors(TWindowShot &shot, const std::function<void()> &f);

// Writes <Name>.png of each shot with an image and index.html listing them
// (the failed ones with their errors). False with *error when a file could
// not be written.
bool WriteShots(const QList<TWindowShot> &shots, const QString &folder, QString *error);
