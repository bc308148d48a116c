/*
 * Routes exceptions thrown by event handlers to one replaceable handler, and keeps the hooks for
 * starting and ending programs.
 */
#include "AppEvents.h"

#include "Dialogs.h"

#include <QProcess>

std::function<void(const std::exception &)> TApplication::OnException;

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Qt does not support exceptions passing through its event loop, so they stop here.
    // EUnexpectedDialog is itself a std::exception and must be caught before the general case, or
    // it would open another dialog.
    try {
        return QApplication::notify(receiver, event);
    } catch (const EUnexpectedDialog &) {
        // a test's dialog script has already recorded the failure
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::runtime_error("Unknown error"));
    }
    return false;
}

void TApplication::HandleException(const std::exception &e)
{
    if (OnException)
        OnException(e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception &e)
{
    MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
}

TStartProgram &StartProgram()
{
    // Returned by reference, so assigning to the result replaces the hook for later callers.
    static TStartProgram fn = [](const QString &program, const QStringList &args, const QString &workDir) {
        return QProcess::startDetached(program, args, workDir);
    };
    return fn;
}

std::function<void()> &TerminateProgram()
{
    static std::function<void()> fn = [] { QCoreApplication::exit(0); };
    return fn;
}
