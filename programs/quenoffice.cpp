// quenoffice: the administrator's program.
#include "ClientModuleUnit1.h"
#include "_about1.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QMainWindow>

namespace {
// The start of the administrator's main window: the open library and its totals.
QMainWindow *createMainWindow()
{
    auto *w = new QMainWindow;
    w->setWindowTitle(QStringLiteral("quen — %1").arg(DM->LibNameList.value(DM->SelectedLibNdx)));
    auto *central = new QWidget(w);
    auto *form = new QFormLayout(central);
    int items = 0, copies = 0, patrons = 0, loaned = 0, overdue = 0;
    DM->ServerMethods1Client()->GetMainStats(items, copies, patrons, loaned, overdue);
    form->addRow(QStringLiteral("Library:"), new QLabel(DM->LibNameList.value(DM->SelectedLibNdx)));
    form->addRow(QStringLiteral("Items:"), new QLabel(QString::number(items)));
    form->addRow(QStringLiteral("Units:"), new QLabel(QString::number(copies)));
    form->addRow(QStringLiteral("Borrowers:"), new QLabel(QString::number(patrons)));
    form->addRow(QStringLiteral("Loaned out:"), new QLabel(QString::number(loaned)));
    form->addRow(QStringLiteral("Overdue:"), new QLabel(QString::number(overdue)));
    w->setCentralWidget(central);
    w->resize(420, 240);
    return w;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenoffice"));
    AppFolder = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    ClientKind = QLatin1Char('L');
    AboutBox = new TAboutBox;
    AboutBox->show();
    QCoreApplication::processEvents();
    TDM dm;
    dm.DataModuleCreate();
    if (ServerLinkFailed) {
        delete AboutBox;
        return 1;
    }
    QMainWindow *main = createMainWindow();
    delete AboutBox;
    main->show();
    const int rc = QApplication::exec();
    delete main;
    return rc;
}
