// quenshoot: pictures of the main window and of every registered window,
// taken offscreen against a running quenserver (scripts/screenshots starts
// one on a demo library). Exits with 1 when a window failed to open.
#include "AdminWindow.h"
#include "AppEvents.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FunctionSearch.h"
#include "PageCanvas.h"
#include "RegisterDesk.h"
#include "RemoteLogin.h"
#include "ReportPreview.h"
#include "WindowRegistry.h"
#include "allwindows.h"
#include "shots.h"

#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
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
// Two pages of a ruled table with a wrapping column, for the full preview.
TReportDocument sampleReport()
{
    TPageCanvas c;
    c.OnPrintHeader = [](TPageCanvas &cv) {
        cv.SetFont(QStringLiteral("Arial"), 14);
        cv.SetBold(true);
        cv.PrintCenter(QStringLiteral("Equipment on loan"), cv.PageWidth() / 2);
        cv.NewLine();
        cv.SetBold(false);
        cv.SetFont(QStringLiteral("Arial"), 10);
        cv.NewLine();
    };
    c.OnPrintFooter = [](TPageCanvas &cv) {
        cv.SetFont(QStringLiteral("Arial"), 8);
        cv.YPos = cv.PageHeight() - 0.3;
        cv.PrintRight(QStringLiteral("Page %1").arg(cv.CurrentPage()), cv.PageWidth() - cv.RightMargin);
    };
    c.BeginDoc(QStringLiteral("Equipment on loan"));
    const auto tabs = [&] {
        c.ClearTabs();
        c.SetTab(c.LeftMargin, pjLeft, 1.2, 8, BOXLINEALL);
        c.SetTab(-1, pjLeft, 2.3, 8, BOXLINEALL);
        c.SetTab(-1, pjLeft, 1.5, 8, BOXLINEALL);
        c.SetTab(-1, pjLeft, 2.5, 8, BOXLINEALL);
    };
    tabs();
    c.SetBold(true);
    for (const char *h : {"Barcode", "Item", "Borrower", "Notes"})
        c.PrintTab(QString::fromLatin1(h));
    c.SetBold(false);
    c.NewLine();
    const QStringList items = {QStringLiteral("Cordless drill 18 V"), QStringLiteral("Laser level"),
                               QStringLiteral("Ladder, 3 m"), QStringLiteral("Projector"),
                               QStringLiteral("Pressure washer")};
    for (int row = 0; row < 70; ++row) {
        tabs();
        TMemoBuf memo;
        memo.SetText(row % 3
                         ? QStringLiteral("Returned clean.")
                         : QStringLiteral("Battery pack and charger in the case; check the chuck before the "
                                          "next loan."));
        memo.PrintStart = c.TabAt(3).start();
        memo.PrintEnd = c.TabAt(3).end();
        const int lines = memo.MemoLinesLeft(c);
        if (c.LinesLeft() < lines + 1) {
            c.NewPage();
            tabs();
        }
        const double top = c.LineTop();
        c.PrintTab(QStringLiteral("%1").arg(31000200 + row));
        c.PrintTab(items[row % items.size()]);
        c.PrintTab(QStringLiteral("Borrower %1").arg(100 + row * 7 % 53));
        memo.PrintMemo(c, lines);
        const double bottom = c.LineTop();
        for (int t = 0; t < c.TabCount(); ++t)
            c.DrawTabBox(t, top, bottom);
    }
    return c.TakeDocument();
}

// The program folder's quenlink.ini, naming the server on the loopback port.
bool writeLinkIni(const QString &port)
{
    QFile ini(AppFolder + QStringLiteral("quenlink.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QStringLiteral("Host=127.0.0.1\r\nPort=%1\r\nUserid=\r\n").arg(port).toLatin1());
    return true;
}

// Logs in as user (the login form answered) and starts the data module; failures collects what went wrong.
void connectToServer(TDM &dm, const QString &user, const QString &password, QStringList &failures)
{
    DialogScript login;
    login.form(
        [&](QDialog *d) {
            auto *f = static_cast<TLoginForm1 *>(d);
            f->Edit1->setText(user);
            f->Edit2->setText(password);
            return int(mrOk);
        },
        QStringLiteral("TLoginForm1"));
    try {
        dm.DataModuleCreate();
    } catch (const std::exception &e) {
        failures << QString::fromUtf8(e.what());
    }
}

// The main window (left open in main), once with each of its lower panels, and the function search over it.
QList<TWindowShot> shootMainWindow(std::unique_ptr<TAdminForm> &main)
{
    QList<TWindowShot> shots;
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
            MeasureWindow(shot, main.get());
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
    return shots;
}

// Writes each shot's errors, a window over the screen's size included; the number of failed windows.
int checkShots(QList<TWindowShot> &shots, QTextStream &err)
{
    int failed = 0;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (TWindowShot &s : shots) {
        if (s.Image.isNull() && s.Errors.isEmpty())
            s.Errors << QStringLiteral("Nothing was shown.");
        if (const QString big = ExceedsScreen(s, screen); !big.isEmpty())
            s.Errors << big;
        if (!s.Errors.isEmpty()) {
            ++failed;
            s.Image = QImage();
            err << "quenshoot: " << s.Name << ": " << s.Errors.join(QStringLiteral(" | ")) << "\n";
        }
    }
    return failed;
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir tmp;
    // Offscreen, the screen a user has: every window must fit on it.
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (qpa.isEmpty() || qpa == "offscreen")
        UseOffscreenScreen(QSize(1280, 800), tmp.path());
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
    if (!writeLinkIni(p.value(portOpt)))
        return 2;
    ClientKind = QLatin1Char('L');
    RegisterAllWindows();

    QStringList failures;
    DialogScript::setFailureHandler([&failures](const QString &msg) { failures << msg; });
    TDM dm;
    connectToServer(dm, p.value(userOpt), p.value(passOpt), failures);
    if (ServerLinkFailed || !failures.isEmpty()) {
        err << "quenshoot: no connection to the server: " << failures.join(QStringLiteral(" | "))
            << MessageLog::texts().join(QStringLiteral(" | ")) << "\n";
        return 1;
    }

    std::unique_ptr<TAdminForm> main;
    QList<TWindowShot> shots = shootMainWindow(main);
    {
        // No program opens the full preview by name; it is shown on a report.
        TWindowShot shot;
        shot.Name = QStringLiteral("TReportPreviewForm");
        RecordErrors(shot, [&] {
            TReportPreviewForm f(sampleReport(), main.get());
            f.resize(900, 700);
            shot.Image = ShootWidget(&f);
            f.close();
        });
        shots << shot;
    }
    for (const QString &cls : RegisteredWindows())
        shots << ShootRegisteredWindow(cls, main.get());
    if (WindowAvailable(QStringLiteral("TCheckIOForm"))) {
        // The desk once more, on its Fines / Payments list.
        TWindowShot shot;
        shot.Name = QStringLiteral("TCheckIOForm-Fines_Payments");
        RecordErrors(shot, [&] {
            std::unique_ptr<QDialog> desk(CreateRegisteredWindow(QStringLiteral("TCheckIOForm"), main.get()));
            PrepareDeskFinesSample(desk.get());
            shot.Image = ShootWidget(desk.get());
            MeasureWindow(shot, desk.get());
            desk->close();
        });
        shots << shot;
    }

    if (WindowAvailable(QStringLiteral("TLibForm"))) {
        // The inventory window once more, on its Advanced Search tab.
        TWindowShot shot;
        shot.Name = QStringLiteral("TLibForm-Advanced_Search");
        RecordErrors(shot, [&] {
            std::unique_ptr<QDialog> w(CreateRegisteredWindow(QStringLiteral("TLibForm"), main.get()));
            PrepareSampleWindow(QStringLiteral("TLibForm"), w.get());
            for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->tabText(i) == QStringLiteral("Advanced Search"))
                        tabs->setCurrentIndex(i);
            shot.Image = ShootWidget(w.get());
            MeasureWindow(shot, w.get());
            w->close();
        });
        shots << shot;
    }
    const int failed = checkShots(shots, err);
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
