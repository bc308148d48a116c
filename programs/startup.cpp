#include "startup.h"

#include "AppEvents.h"
#include "ClientModuleUnit1.h"
#include "Clock.h"
#include "_about1.h"

#include <QDir>
#include <QPushButton>
#include <QWidget>

int RunProgram(int argc, char *argv[], const TProgramStart &start)
{
    Clock::pinTimeZone();
    TApplication app(argc, argv);
    QApplication::setApplicationName(start.Name);
    AppFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    ClientKind = start.Kind;
    if (start.RegisterWindows)
        start.RegisterWindows();

    AboutBox = new TAboutBox;
    AboutBox->OKButton->hide();
    AboutBox->AutoClose = false;
    AboutBox->show();
    QCoreApplication::processEvents();

    auto *dm = new TDM(&app);
    int rc = 1;
    try {
        dm->DataModuleCreate();
        QCoreApplication::processEvents();
        if (!ServerLinkFailed) {
            const std::unique_ptr<QWidget> w = start.MainWindow();
            w->show();
            rc = QApplication::exec();
        }
    } catch (const std::exception &e) {
        // Before the main window's first show: the plain error box.
        TApplication::ShowException(e);
    }
    delete AboutBox;
    delete dm;
    return rc;
}
