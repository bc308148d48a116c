// The application object of the desktop programs: every exception that
// reaches the event loop ends in OnException (the default error box until a
// main window installs its own handler). Starting and ending programs goes
// through hooks that tests replace.
#pragma once

#include <QApplication>
#include <QStringList>
#include <exception>
#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Application.OnException; empty: the default error box.
    static std::function<void(const std::exception &)> OnException;
    static void HandleException(const std::exception &e);
    static void ShowException(const std::exception &e);
};

// Starts a program detached, with its own folder as working folder.
using TStartProgram =
    std::function<bool(const QString &program, const QStringList &args, const QString &workDir)>;
TStartProgram &StartProgram();
// Ends the running program (leaves the event loop).
std::function<void()> &TerminateProgram();
