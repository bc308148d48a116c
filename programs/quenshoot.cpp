// quenshoot: pictures of the main window and of every registered window,
// taken offscreen against a running quenserver (scripts/screenshots starts
// one on a demo library). Exits with 1 when a window failed to open.
#include "Admin1.h"
#include "AppEvents.h"
#include "ClientModuleUnit1.h"
#include "Dialogs.h"
#include "WindowRegistry.h"
#include "allwindows.h"
#include "funcform.h"
#include "login1.h"
#include "shots.h"

#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {
// Program folder and user folders of its own, so that a run leaves nothing
// behind and reads no layout another run saved.
void useFolders(const QTemporaryDir &tmp)
{
    for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = tmp.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, QFile::encodeName(dir));
    }
}
} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    useFolders(tmp);
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenshoot"));
    QTextStream err(stderr);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Pictures of every registered window."));
    p.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("Port of quenserver on 127.0.0.1."), QStringLiteral("N"));
    const QCommandLineOption outOpt(
        QStringLiteral("out"), QStringLiteral("Folder for the PNG files and index."), QStringLiteral("DIR"));
    const QCommandLineOption userOpt(QStringLiteral("user"), QStringLiteral("Login user id (default: none)."),
                                     QStringLiteral("ID"));
    const QCommandLineOption passOpt(QStringLiteral("password"), QStringLiteral("Login password."),
                                     QStringLiteral("PASS"));
    p.addOptions({portOpt, outOpt, userOpt, passOpt});
    p.process(app);
    if (!p.isSet(portOpt) || !p.isSet(outOpt)) {
        err << "quenshoot: --port and --out are required\n";
        return 2;
    }

    AppFolder = tmp.path() + QStringLiteral("/program/");
    QDir().mkpath(AppFolder);
    {
        QFile ini(AppFolder + QStringLiteral("quenlink.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 2;
        ini.write(
            QStringLiteral("Host=127.0.0.1\r\nPort=%1\r\nUserid=\r\n").arg(p.value(portOpt)).toLatin1());
    }
    ClientKind = QLatin1Char('L');
    RegisterAllWindows();

    QStringList failures;
    DialogScript::setFailureHandler([&failures](const QString &msg) { failures << msg; });
    TDM dm;
    {
        DialogScript login;
        login.form(
            [&](QDialog *d) {
                auto *f = static_cast<TLoginForm1 *>(d);
                f->Edit1->setText(p.value(userOpt));
                f->Edit2->setText(p.value(passOpt));
                return int(mrOk);
            },
            QStringLiteral("TLoginForm1"));
        try {
            dm.DataModuleCreate();
        } catch (const std::exception &e) {
            failures << QString::fromUtf8(e.what());
        }
    }
    if (ServerLinkFailed || !failures.isEmpty()) {
        err << "quenshoot: no connection to the server: " << failures.join(QStringLiteral(" | "))
            << MessageLog::texts().join(QStringLiteral(" | ")) << "\n";
        return 1;
    }

    QList<TWindowShot> shots;
    std::unique_ptr<TAdminForm> main;
    {
        TWindowShot shot;
        shot.Name = QStringLiteral("TAdminForm");
        RecordErrors(shot, [&] {
            main = std::make_unique<TAdminForm>();
            main->show();
            // The start screen's timers would ask for the administrator login.
            main->Timer2->stop();
            main->Timer4->stop();
            shot.Image = ShootWidget(main.get());
        });
        shots << shot;
    }
    // The main window with each of its other lower panels.
    const int shownPanel = main ? main->PageControl2->currentIndex() : -1;
    for (int i = 0; main && i < main->PageControl2->count(); ++i) {
        if (i == shownPanel || !main->PageControl2->isTabVisible(i))
            continue;
        TWindowShot shot;
        shot.Name = QStringLiteral("TAdminForm-") + main->PageControl2->tabText(i).remove(QLatin1Char('&'));
        shot.Name.replace(QLatin1Char(' '), QLatin1Char('_'));
        RecordErrors(shot, [&] {
            main->PageControl2->setCurrentIndex(i);
            shot.Image = ShootWidget(main.get());
        });
        shots << shot;
    }
    if (main)
        main->PageControl2->setCurrentIndex(shownPanel);
    if (main) {
        TWindowShot shot;
        shot.Name = QStringLiteral("TFunctionForm");
        RecordErrors(shot, [&] {
            ShowFunctionSearch(main.get(), main->FuncSeachBtn);
            // It closes itself when it loses the focus, so no settling here.
            const QPointer<QWidget> f = FunctionForm;
            QCoreApplication::processEvents();
            if (f)
                shot.Image = f->grab().toImage();
            else
                shot.Errors << QStringLiteral("The function search closed itself.");
            CloseFunctionSearch();
        });
        shots << shot;
    }
    for (const QString &cls : RegisteredWindows())
        shots << ShootRegisteredWindow(cls, main.get());

    int failed = 0;
    for (TWindowShot &s : shots) {
        if (s.Image.isNull() && s.Errors.isEmpty())
            s.Errors << QStringLiteral("Nothing was shown.");
        if (!s.Errors.isEmpty()) {
            ++failed;
            s.Image = QImage();
            err << "quenshoot: " << s.Name << ": " << s.Errors.join(QStringLiteral(" | ")) << "\n";
        }
    }
    QString error;
    const QString out = QDir(p.value(outOpt)).absolutePath();
    if (!WriteShots(shots, out, &error)) {
        err << "quenshoot: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << shots.size() - failed << " of " << shots.size() << " windows written to " << out
                        << "/index.html\n";
    main.reset();
    DialogScript::setFailureHandler({});
    return failed ? 1 : 0;
}
