/*
 * Keeps window placements, grid layouts and view choices in small text files, and applies user
 * levels and fonts to windows. Placement files hold "name=value" lines that are looked up by name,
 * while grid files hold one "~ " separated line per column, whose order is the column order. The
 * per-user folder holds the grid and view files; placement paths come from the caller. The context
 * set by SetLayoutContext decides the grid file's name and its fallback folder, so it must be set
 * before grid layouts are loaded or saved.
 */
#include "LayoutFiles.h"

#include "Clock.h"
#include "ConfirmAction.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "TextLines.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QWidget>

namespace {

// Layout files are line files (TextLines); false when the file is not there.
bool readLines(const QString &path, QStringList &lines)
{
    // On false the caller's list is left untouched.
    if (!QFileInfo(path).isFile())
        return false;
    lines = ReadTextLines(path);
    return true;
}

// The first line with the name wins, in any letter case: "Left=10" has its "=" at 4 and gives
// "10". A line that starts with "=" has no name and is passed over. A missing name and an empty
// value both give an empty string.
QString valueOf(const QStringList &lines, const QString &name)
{
    for (const QString &l : lines) {
        const int eq = l.indexOf(QLatin1Char('='));
        if (eq > 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return QString();
}

bool intValue(const QStringList &lines, const QString &name, int &v)
{
    bool ok = false;
    // A missing, empty or non-numeric value sets v to 0, so only the returned flag tells it from a
    // stored 0.
    v = valueOf(lines, name).trimmed().toInt(&ok);
    return ok;
}

// Follows the chain of proxy models down to the source; null when it ends in some other model or
// there is none.
TDataSetModel *dataSetModel(QAbstractItemModel *m)
{
    while (m) {
        if (auto *dm = qobject_cast<TDataSetModel *>(m))
            return dm;
        auto *proxy = qobject_cast<QAbstractProxyModel *>(m);
        m = proxy ? proxy->sourceModel() : nullptr;
    }
    return nullptr;
}

TLayoutContext &layoutContext()
{
    // Built on first use, so SetLayoutContext may run at any time during start-up.
    static TLayoutContext c;
    return c;
}

// The key "items" gives "items.grd", or "itemsq.grd" in quantity mode, so the two modes keep
// separate layouts. An unset IsQuantity counts as no quantity mode.
QString gridFileName(const QString &key)
{
    const auto &c = layoutContext();
    return key + (c.IsQuantity && c.IsQuantity() ? QStringLiteral("q") : QString()) + QStringLiteral(".grd");
}

// A grid layout line: its parts split at every "~ ".
QStringList SplitToStrings(const QString &line)
{
    return line.split(QStringLiteral("~ "));
}

} // namespace

void SetLayoutContext(TLayoutContext context)
{
    layoutContext() = std::move(context);
}

QString PerUserFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString f = base + QStringLiteral("quenvault/");
    // The folder is created on each call, so callers can write into it at once.
    QDir().mkpath(f);
    return f;
}

void SaveWindowPlacement(const QString &path, QWidget *form)
{
    // A maximized window stores the geometry it would return to, not the size of the screen.
    const QRect g = form->isMaximized() ? form->normalGeometry() : form->geometry();
    WriteTextLines(
        path,
        {QStringLiteral("Left=%1").arg(g.left()), QStringLiteral("Top=%1").arg(g.top()),
         QStringLiteral("Width=%1").arg(g.width()), QStringLiteral("Height=%1").arg(g.height()),
         QStringLiteral("Maximized=") + (form->isMaximized() ? QStringLiteral("Y") : QStringLiteral("N"))});
}

void LoadWindowPlacement(const QString &path, QWidget *form)
{
    static const QMap<QString, QSize> mainWindows{{QStringLiteral("admin.wnd"), QSize(900, 698)},
                                                  {QStringLiteral("add.wnd"), QSize(700, 300)},
                                                  {QStringLiteral("search.wnd"), QSize(830, 610)},
                                                  {QStringLiteral("ioprg.wnd"), QSize(650, 260)}};
    const QString name = QFileInfo(path).fileName().toLower();
    // An existing file decides alone; the default sizes below serve only when there is none.
    if (QFileInfo::exists(path)) {
        QStringList lines;
        if (!readLines(path, lines))
            return;
        // A maximized window skips the stored numbers altogether.
        if (valueOf(lines, QStringLiteral("Maximized")) == QLatin1String("Y")) {
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
            return;
        }
        // Each value is applied as soon as it is read, and the first missing or non-numeric one
        // ends the work. A file with only Left and Top moves the window and keeps its size.
        int v = 0;
        if (!intValue(lines, QStringLiteral("Left"), v))
            return;
        form->move(v, form->y());
        if (!intValue(lines, QStringLiteral("Top"), v))
            return;
        form->move(form->x(), v);
        if (!intValue(lines, QStringLiteral("Width"), v))
            return;
        form->resize(v, form->height());
        if (!intValue(lines, QStringLiteral("Height"), v))
            return;
        form->resize(form->width(), v);
        return;
    }
    // Windows outside the table have no default size and open maximized.
    if (!mainWindows.contains(name)) {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
        return;
    }
    const QSize size = mainWindows.value(name);
    form->resize(size);
    const QScreen *scr = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QRect s = scr ? scr->geometry() : QRect(0, 0, size.width(), size.height());
    // For 900 x 698 on a 1920 x 1080 screen this gives 510, 191. Without a screen the rectangle
    // equals the window's size, so the position is 0, 0.
    form->move((s.width() - size.width()) / 2, (s.height() - size.height()) / 2);
}

// Age is counted back from the start of today, not from now. With days = 1, a file changed 25
// hours before midnight is older and one changed 23 hours before is not. A missing file is never
// older.
bool IsFileOlderThanDays(int days, const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    const QDateTime midnight(Clock::today(), QTime(0, 0));
    // The product needs 64 bits: 25 days are already 2,160,000,000 ms, beyond a 32-bit int.
    return fi.lastModified().msecsTo(midnight) > qint64(days) * 24 * 3600 * 1000;
}

QString LoadViewTemplateChoice(const QString &key)
{
    QStringList lines;
    if (!readLines(PerUserFolder() + key + QStringLiteral(".view"), lines) || lines.isEmpty())
        return QString();
    return lines.first();
}

void SaveViewTemplateChoice(const QString &key, const QString &templateName)
{
    WriteTextLines(PerUserFolder() + key + QStringLiteral(".view"), {templateName});
}

// Writes one line per section from left to right: position, field name, caption, width. The grid
// must have a model; if no TDataSetModel lies beneath it, the field names stay empty.
void SaveGridLayout(QTableView *grid, const QString &key)
{
    TDataSetModel *model = dataSetModel(grid->model());
    QHeaderView *h = grid->horizontalHeader();
    QStringList lines;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        TField *f = model ? model->fieldOfColumn(logical) : nullptr;
        const QString name = f ? f->FieldName() : QString();
        const QString title = grid->model()->headerData(logical, Qt::Horizontal).toString();
        lines << QStringLiteral("%1~ %2~ %3~ %4").arg(visual).arg(name, title).arg(h->sectionSize(logical));
    }
    WriteTextLines(PerUserFolder() + gridFileName(key), lines);
}

// Restores width, caption and order line by line. The line's index is the target position; the
// number stored in its first part is not read. An empty line or an unknown field is skipped but
// still uses up its index, while a line with fewer than four parts or a bad width ends the
// loading, with the earlier lines already applied.
void LoadGridLayout(QTableView *grid, const QString &key)
{
    TDataSetModel *model = dataSetModel(grid->model());
    if (!model)
        return;
    // The user's own layout first; the library's file is the default.
    const QString name = gridFileName(key);
    QString path = PerUserFolder() + name;
    const QString library =
        layoutContext().LibraryDataFolder ? layoutContext().LibraryDataFolder() : QString();
    if (!QFileInfo::exists(path) && !library.isEmpty())
        path = library + name;
    QStringList lines;
    if (!QFileInfo::exists(path) || !readLines(path, lines))
        return;
    QHeaderView *h = grid->horizontalHeader();
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const QStringList parts = SplitToStrings(lines.at(i));
        if (parts.size() < 4)
            return;
        bool ok = false;
        const int width = parts.at(3).trimmed().toInt(&ok);
        if (!ok)
            return;
        const int column = model->columnOfField(parts.at(1));
        // The name is compared again, so a column whose field name differs from the stored one,
        // even in case, is not touched.
        if (column < 0 || model->fieldOfColumn(column)->FieldName() != parts.at(1))
            continue;
        // Columns of a proxy keep the source's numbering (sorting proxies).
        h->resizeSection(column, qMax(0, width));
        model->fieldOfColumn(column)->SetDisplayLabel(parts.at(2));
        // Working from the left keeps settled columns in place. With A, B, C shown and C, A, B
        // stored, C moves from 2 to 0, and A and B are then already at 1 and 2.
        if (i < h->count())
            h->moveSection(h->visualIndex(column), i);
    }
}

// Works by position in the menu bar, so reordering the menus changes what is hidden. It only
// hides: a later call with another level does not bring entries back.
void ApplyUserLevelToMenu(QMenuBar *menu, TUserLevel level)
{
    if (!menu)
        return;
    const QList<QAction *> top = menu->actions();
    auto hide = [&top](int i) {
        if (i < top.size())
            top.at(i)->setVisible(false);
    };
    switch (level) {
    case ulEasy:
        hide(1);
        hide(2);
        hide(3);
        if (!top.isEmpty() && top.first()->menu()) {
            const QList<QAction *> main = top.first()->menu()->actions();
            // Index 6 is the seventh entry of the first menu, and separators count too.
            if (main.size() > 6)
                main.at(6)->setVisible(false);
        }
        break;
    case ulAdvanced:
        break;
    case ulPower:
        hide(1);
        hide(2);
        break;
    }
}

// The font family is kept; size becomes 11 or 10 points and all styles are cleared.
void ApplyFormFont(QWidget *form, bool large)
{
    // Qt scales by the screen's own density; only the size and style follow.
    QFont f = form->font();
    f.setPointSize(large ? 11 : 10);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    form->setFont(f);
}

bool ConfirmAction(const QString &prompt)
{
    TConfirmForm dlg;
    dlg.Label1->setText(prompt);
    // Any way of closing other than OK counts as no.
    return ShowModalForm(&dlg) == mrOk;
}
