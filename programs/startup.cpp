/*
 * Runs a desktop program from start to exit code in a fixed order: time zone, application object,
 * globals, window registrations, data module, main window, event loop. The splash comes before or
 * after the data module depending on SplashAfterData. The main window lives in the inner scope, so
 * it is gone before the data module is deleted.
 */
#include "startup.h"

#include "AboutBox.h"
#include "AppEvents.h"
#include "Clock.h"
#include "DataModule.h"

#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QWidget>

namespace {
void showSplash(bool autoClose)
{
    AboutBox = new TAboutBox;
    AboutBox->OKButton->hide();
    AboutBox->AutoClose = autoClose;
    AboutBox->show();
    QCoreApplication::processEvents();
}
} // namespace

int RunProgram(int argc, char *argv[], const TProgramStart &start)
{
    Clock::pinTimeZone();
    TApplication app(argc, argv);
    QApplication::setApplicationName(start.Name);
    AppFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    ClientKind = start.Kind;
    if (start.RegisterWindows)
        start.RegisterWindows();

    if (!start.SplashAfterData)
        showSplash(false);
    auto *dm = new TDM(&app);
    // Stays 1 unless the event loop runs, so a failed server link or an exception during start-up
    // ends with a failure code.
    int rc = 1;
    try {
        dm->DataModuleCreate();
        QCoreApplication::processEvents();
        if (!ServerLinkFailed) {
            if (start.SplashAfterData) {
                showSplash(true);
                // Until its own timer closes it.
                QEventLoop wait;
                QObject::connect(AboutBox, &QDialog::finished, &wait, &QEventLoop::quit);
                // If the splash is already closed, its finished signal has passed and the wait
                // would never end, hence the check.
                if (AboutBox->isVisible())
                    wait.exec();
            }
            const std::unique_ptr<QWidget> w = start.MainWindow();
            w->show();
            rc = QApplication::exec();
        }
    } catch (const std::exception &e) {
        // Before the main window's first show: the plain error box.
        TApplication::ShowException(e);
    }
    delete AboutBox;
    // Deleted by hand although app is its parent: this removes it from app's children, so it goes
    // while the application object still exists and is not deleted twice.
    delete dm;
    return rc;
}
