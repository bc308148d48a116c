// The library chooser of the programs' main windows: a box of the server's
// libraries that opens the default one at the start and the one a user picks,
// puts itself back when the data module refuses a library, and tells the
// window after each switch.
#pragma once

#include <QComboBox>

class TLibraryChooser : public QComboBox {
    Q_OBJECT
public:
    explicit TLibraryChooser(QWidget *parent = nullptr);
    // At the start: with several libraries, fills the box and opens the
    // default one (a refused default keeps the library that is open) and
    // returns true; with one, hides the box, opens the main library and
    // returns false.
    bool OpenDefault();
    // After a library was created, renamed or deleted: the list again, on the
    // open library; false (and hidden) with one library.
    bool Refill();
    // Opens the library the box shows, as a pick does: the window is disabled
    // meanwhile, Switched follows.
    void OpenChosen();

signals:
    // A pick was opened or refused; the window reloads what the library gives.
    void Switched();
};
