// The start-up every desktop program shares: the application object, the
// program folder and client kind, the splash, the window registrations, the main window, and the error box of
// a failed start. Each program's main names only what is its own.
#pragma once

#include <QChar>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

struct TProgramStart {
    QString Name;                          // the application name
    QChar Kind;                            // the client kind letter of its logins
    std::function<void()> RegisterWindows; // the Register<Folder>Windows() it links
    std::function<std::unique_ptr<QWidget>()> MainWindow;
    // The splash shows while TDM starts and stays until the main window's
    // first show frees it; with SplashAfterData it shows once TDM has
    // started, closes itself after its 5 s and only then the main window opens.
    bool SplashAfterData = false;
};

// Runs the program to its end; the exit code.
int RunProgram(int argc, char *argv[], const TProgramStart &start);
