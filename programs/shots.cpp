/*
 * Opens windows one at a time, pictures them and turns the pictures into a folder of PNG files
 * with an HTML index. ShootRegisteredWindow drives a single window inside RecordErrors, so a
 * dialog or exception ends up in the shot's error list instead of stopping the run. WriteShots
 * then relies on one rule set there: a shot with errors has a null image. UseOffscreenScreen has
 * to run before the application object exists, because Qt reads the platform setting when that
 * object is built.
 */
#include "shots.h"

#include "AppEvents.h"
#include "Dialogs.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSaveFile>
#include <QScopeGuard>
#include <QWidget>
#include <memory>

namespace {
void settle()
{
    // Show handlers post layout requests and zero-time timers; a few rounds
    // let what they post in turn run too.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
} // namespace

// The grab comes after settle() so that the picture shows the final layout and whatever the show
// handlers filled in, not the first raw state.
QImage ShootWidget(QWidget *w)
{
    w->show();
    settle();
    return w->grab().toImage();
}

void UseOffscreenScreen(const QSize &size, const QString &folder)
{
    const QString path = folder + QStringLiteral("/screen.json");
    // QSaveFile writes to a temporary file and puts it under the real name only at commit(), so a
    // half-written screen.json never appears. It does not create folder, which must already exist.
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"Screen\", "
                               "\"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                    .arg(size.width())
                    .arg(size.height())
                    .toUtf8());
        f.commit();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

// w must already be shown: before that the frame and the client area can be the same size, and the
// margins would come out as zero.
void MeasureWindow(TWindowShot &shot, const QWidget *w)
{
    const QRect frame = w->frameGeometry();
    const QSize margins = frame.size() - w->geometry().size();
    shot.Size = frame.size();
    // The larger of hint and explicit minimum is taken for width and height separately, then the
    // frame is added. A hint of 200 x 100 with a minimum of 250 x 0 gives 250 x 100; with margins
    // of 8 x 30 the result is 258 x 130.
    shot.MinSize = w->minimumSizeHint().expandedTo(w->minimumSize()) + margins;
}

QString ExceedsScreen(const TWindowShot &shot, const QSize &screen)
{
    // Both sides must fit, and an exact match counts: 1024 x 768 fits a 1024 x 768 screen, 1025 x
    // 700 does not.
    const auto fits = [&screen](const QSize &s) {
        return s.width() <= screen.width() && s.height() <= screen.height();
    };
    const auto text = [](const QSize &s) { return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()); };
    if (!fits(shot.Size))
        return QStringLiteral("The window is %1, larger than the %2 screen.")
            .arg(text(shot.Size), text(screen));
    if (!fits(shot.MinSize))
        return QStringLiteral("The window needs at least %1, more than the %2 screen.")
            .arg(text(shot.MinSize), text(screen));
    return QString();
}

void RecordErrors(TWindowShot &shot, const std::function<void()> &f)
{
    // No step is scripted: every dialog is a failure the script records.
    DialogScript script;
    // The application-wide handler is swapped only for this call. The scope guard puts the old one
    // back however the function ends, which matters because the temporary handler holds a
    // reference to shot.
    const auto savedHandler = TApplication::OnException;
    const auto restore = qScopeGuard([&] { TApplication::OnException = savedHandler; });
    TApplication::OnException = [&shot](const std::exception &e) {
        shot.Errors << QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    };
    try {
        f();
    } catch (const EUnexpectedDialog &) {
        // recorded by the script
    } catch (const std::exception &e) {
        shot.Errors << QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    // Dialog failures go in front of the exceptions and of anything f itself added, so the list is
    // grouped by source and not by time.
    shot.Errors = script.failures() + shot.Errors;
}

TWindowShot ShootRegisteredWindow(const QString &className, QWidget *owner)
{
    TWindowShot shot;
    shot.Name = className;
    RecordErrors(shot, [&] {
        std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(className, owner));
        if (!dlg) {
            shot.Errors << QStringLiteral("No window is registered under this name.");
            return;
        }
        PrepareSampleWindow(className, dlg.get());
        shot.Image = ShootWidget(dlg.get());
        // Measured while the window is still open, since its frame is what gets measured.
        MeasureWindow(shot, dlg.get());
        dlg->close();
        settle();
        if (dlg->isVisible())
            shot.Errors << QStringLiteral("The window did not close.");
    });
    // One error is enough to discard a picture that was grabbed without trouble, for example when
    // the window then refused to close. The null image is what makes WriteShots list the errors.
    if (!shot.Errors.isEmpty())
        shot.Image = QImage();
    return shot;
}

// Stops at the first file that cannot be written and leaves the PNG files saved so far in place.
// index.html is written last, once every picture is on disk. error may be null when the caller
// needs only the result.
bool WriteShots(const QList<TWindowShot> &shots, const QString &folder, QString *error)
{
    const auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create %1").arg(folder));
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                  "<title>Windows</title></head><body>\n<h1>Windows</h1>\n");
    for (const TWindowShot &s : shots) {
        const QString name = s.Name.toHtmlEscaped();
        html += QStringLiteral("<h2 id=\"%1\">%1</h2>\n").arg(name);
        if (s.Image.isNull()) {
            html += QStringLiteral("<p>Failed to open:</p>\n<ul>\n");
            for (const QString &e : s.Errors)
                html += QStringLiteral("<li>%1</li>\n").arg(e.toHtmlEscaped());
            html += QStringLiteral("</ul>\n");
            continue;
        }
        // The file on disk takes the raw name, while the page uses the escaped form of it.
        const QString file = s.Name + QStringLiteral(".png");
        if (!s.Image.save(folder + QLatin1Char('/') + file, "PNG"))
            return fail(QStringLiteral("Cannot write %1").arg(file));
        html += QStringLiteral("<p><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"%4\"></p>\n")
                    .arg(file.toHtmlEscaped())
                    .arg(s.Image.width())
                    .arg(s.Image.height())
                    .arg(name);
    }
    html += QStringLiteral("</body></html>\n");
    QFile index(folder + QStringLiteral("/index.html"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate) || index.write(html.toUtf8()) < 0)
        return fail(QStringLiteral("Cannot write index.html"));
    return true;
}
