// What a window does when it shows and closes, owned for it by composition:
// its start run once, on the first show; its placement file (".wnd") read
// when the start asks (a main window without a file comes up centred at its
// default size, any other maximized); the file written once on every way
// of closing: the close box, Esc, an Exit or OK button, done(); and, for a
// window that keeps no file, centring on the screen at every show.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

class TWindowPlacement : public QObject {
public:
    // file gives the path when it is read or written (the open library may
    // change while the window is open); none, or an empty path, reads and
    // writes nothing.
    TWindowPlacement(QWidget *window, std::function<QString()> file = nullptr);
    // The window's start: run once, when the window first shows, before its
    // own showEvent.
    void OnFirstShow(std::function<void()> start) { FStart = std::move(start); }
    // Centres the window on its screen's free area, not on its opener, at
    // every show before the start.
    void CentreOnShow() { FCentre = true; }
    // Reads the file; from then on the window's closing writes it. Later calls do nothing.
    void Restore();
    bool Restored() const { return FRestored; }
    // Writes the file now, once per showing; closing calls it.
    void Save();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *FWindow;
    const QMetaObject *FClass; // the window's class as it is built
    std::function<QString()> FFile;
    std::function<void()> FStart;
    bool FRestored = false, FSaved = false, FStarted = false, FCentre = false;
    QString path() const { return FFile ? FFile() : QString(); }
};
