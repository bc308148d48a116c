// quenoffice: the administrator's program.
#include "Admin1.h"
#include "AppEvents.h"
#include "ClientModuleUnit1.h"
#include "Dialogs.h"
#include "_about1.h"

#include <QDir>
#include <QPushButton>

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenoffice"));
    AppFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    ClientKind = QLatin1Char('L');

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
            TAdminForm w;
            w.show();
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
