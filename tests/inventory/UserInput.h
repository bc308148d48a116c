// A user's input to a window on screen: clicks, keys and choices through
// the controls' own event handling.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace user {

// Lets events run until `done` holds; false when it never did (a generous
// bound for a busy machine, never a pause the test relies on).
template <class F> bool waitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 120000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

inline void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// A check box is clicked on its box, at its left end.
inline void tick(QWidget *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// A click on row `row` of the grid, in its first visible column.
inline void clickRow(QTableView *grid, int row, Qt::KeyboardModifiers keys = {})
{
    int col = 0;
    while (col < grid->model()->columnCount() && grid->isColumnHidden(col))
        ++col;
    const QModelIndex at = grid->model()->index(row, col);
    grid->scrollTo(at);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys, grid->visualRect(at).center());
}

// The tab labelled `text` (up to its first "(").
inline bool clickTab(QTabWidget *tabs, const QString &text)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i).section(QLatin1Char('('), 0, 0).trimmed() == text) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
            return tabs->currentIndex() == i;
        }
    return false;
}

// The entry `text` of a drop-down list chosen with the keyboard: Home, then Down.
inline bool pick(QComboBox *box, const QString &text)
{
    const int target = box->findText(text);
    if (target < 0)
        return false;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentIndex() < target)
        QTest::keyClick(box, Qt::Key_Down);
    return box->currentIndex() == target;
}

} // namespace user
