// The list window's grid: its menu, its columns (chosen, hidden, their
// widths) and the record navigator.
#include "ListWindow.h"

#include "DataSetModel.h"
#include "Dialogs.h"
#include "GridFields.h"
#include "LayoutFiles.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

// ---- columns ----

void TListWindow::AddRemoveFields1Click()
{
    // Both lists go to the dialog by pointer: shown holds the visible columns in model order with
    // their widths, offered every selectable name. A column at width 0 counts as hidden here even
    // if the view does not flag it so.
    QList<TNamedValue> shown, offered;
    for (int c = 0; c < Model->columnCount(); ++c)
        if (const TField *f = Model->fieldOfColumn(c);
            f && !DBGrid1->isColumnHidden(c) && DBGrid1->columnWidth(c) > 0)
            shown.append({f->FieldName().toUpper(), DBGrid1->columnWidth(c)});
    QStringList seen;
    for (int s = 0; s < Builder.Sources.size(); ++s)
        for (int i = 0; i < Builder.Sources.at(s).Columns.size(); ++i) {
            const QString n = Builder.Sources.at(s).Columns.at(i);
            // A name that occurs in several sources is offered once, with the index of the first
            // source whose column of that name is not a memo.
            if (!seen.contains(n) && Builder.Sources.at(s).Kinds.value(i) != ckMemo) {
                seen << n;
                offered.append({n, s});
            }
        }
    TGridColumnsForm dlg(this);
    dlg.DBColumns = &shown;
    dlg.FieldLst = &offered;
    if (ShowModalForm(&dlg) != mrOk)
        return;
    // Key columns are hidden or shown; a chosen column the layout hid is shown again.
    const QStringList keys = KeyColumns();
    // The chosen list is rebuilt from the ticked rows in the dialog's order, only after the dialog
    // was accepted, so cancelling leaves it untouched. Key columns never enter it; their state
    // lives in Columns.
    GridFields.clear();
    for (int i = 0; i < dlg.Count(); ++i) {
        const QString n = dlg.Text(i).toUpper();
        const int c = Model->columnOfField(n);
        if (keys.contains(n)) {
            if (!dlg.Checked(i))
                Columns.Hide(n);
            else if (c < 0 || Columns.IsHidden(n) || ColumnHiddenInGrid(DBGrid1, c))
                Columns.Show(n);
        } else if (dlg.Checked(i)) {
            GridFields << n;
            if (c >= 0 && ColumnHiddenInGrid(DBGrid1, c))
                Columns.Show(n);
        }
    }
    // The select part has to follow the new GridFields before the page is read again, or the page
    // would come back with the old columns.
    applySelectPart();
    DisplayPage();
}

// Names are upper-cased because callers test them with a case-sensitive contains() against
// upper-cased field names. KeyColumn comes first, then HideableKeys in their own order.
QStringList TListWindow::KeyColumns() const
{
    QStringList keys{Spec.KeyColumn.toUpper()};
    for (const QString &k : Spec.HideableKeys)
        keys << k.toUpper();
    return keys;
}

// The rules of the window's description around the layout file.
void TListWindow::shapeColumns()
{
    TColumnRules rules;
    rules.MaxWidth = Spec.MaxColumnWidth;
    rules.Keys = KeyColumns();
    for (auto w = Spec.ColumnWidths.cbegin(); w != Spec.ColumnWidths.cend(); ++w)
        rules.Widths.insert(w.key().toUpper(), w.value());
    // Inserted after ColumnWidths, so for the title column this width replaces one given there:
    // 100 in ColumnWidths and 250 here gives 250.
    if (Spec.TitleColumnWidth > 0 && !Spec.TitleColumn.isEmpty())
        rules.Widths.insert(Spec.TitleColumn.toUpper(), Spec.TitleColumnWidth);
    rules.FrontColumn = Spec.FrontColumn;
    ShapeGridColumns(DBGrid1, Model, rules, Columns, Spec.LayoutKey);
}

void TListWindow::SaveGridLayout1Click()
{
    if (!FInDisplayPage)
        SaveGridLayout(DBGrid1, Spec.LayoutKey);
}

// Rebuilds the whole menu from the current columns and sorts, so entries need no updating between
// openings. The lambdas capture column indexes and names by value, as they are at this opening.
void TListWindow::FillGridMenu(bool onTitle)
{
    GridMenu->clear();
    // Logical indexes in on-screen order, so the sort submenus list columns as the user sees them
    // after dragging headers.
    QList<int> order;
    for (int v = 0; v < DBGrid1->horizontalHeader()->count(); ++v)
        order << DBGrid1->horizontalHeader()->logicalIndex(v);
    QStringList menuSorted;
    for (const auto &m : Sort.MenuSort)
        menuSorted << m.first;
    if (onTitle) {
        const char *sortCaptions[] = {"Sort Ascending", "Sort Descending", "Add Sort Ascending",
                                      "Add Sort Descending"};
        // k encodes both flags of SortMenuClick: odd means descending, 2 and above means add to
        // the present sort. For k = 3, "Add Sort Descending", desc and add are both true.
        for (int k = 0; k < 4; ++k) {
            QMenu *sub = GridMenu->addMenu(QLatin1String(sortCaptions[k]));
            for (int c : order) {
                const TField *f = Model->fieldOfColumn(c);
                if (!f || f->DataType() == FieldType::Memo || DBGrid1->isColumnHidden(c))
                    continue;
                const QString name = f->FieldName().toUpper();
                // The two "Add" submenus leave out columns already sorted by. The title-click
                // column counts only while no menu sort exists.
                if (k >= 2 && (menuSorted.contains(name) || (menuSorted.isEmpty() && c == Sort.TitleIndex)))
                    continue;
                QAction *a = sub->addAction(name);
                a->setData(c);
                connect(a, &QAction::triggered, this, [this, c, k] { SortMenuClick(c, k % 2 == 1, k >= 2); });
            }
        }
        connect(GridMenu->addAction(QStringLiteral("Default Sort Options")), &QAction::triggered, this,
                &TListWindow::SortOptBitBtnClick);
        GridMenu->addSeparator();
        QMenu *ins = GridMenu->addMenu(QStringLiteral("Insert Field Into Grid"));
        QStringList seen;
        for (const TColumnSource &src : Builder.Sources)
            for (int i = 0; i < src.Columns.size(); ++i) {
                const QString n = src.Columns.at(i);
                const int c = Model->columnOfField(n);
                // A column that is in the model but hidden counts as not in the grid, so it is
                // offered here and can be brought back.
                const bool inGrid = c >= 0 && !ColumnHiddenInGrid(DBGrid1, c);
                if (seen.contains(n) || inGrid || src.Kinds.value(i) == ckMemo)
                    continue;
                seen << n;
                QAction *a = ins->addAction(n);
                a->setData(n);
                connect(a, &QAction::triggered, this, [this, n] { InsertGridFieldClick(n); });
            }
        QMenu *rem = GridMenu->addMenu(QStringLiteral("Remove Field From Grid"));
        for (const QString &n : RemovableGridFields()) {
            QAction *a = rem->addAction(n);
            a->setData(n);
            connect(a, &QAction::triggered, this, [this, n] { RemoveGridFieldClick(n); });
        }
        ins->menuAction()->setVisible(Spec.ColumnChooser);
        rem->menuAction()->setVisible(Spec.ColumnChooser);
        QAction *ar = GridMenu->addAction(QStringLiteral("Add/Remove Fields"));
        ar->setVisible(Spec.ColumnChooser);
        connect(ar, &QAction::triggered, this, &TListWindow::AddRemoveFields1Click);
        connect(GridMenu->addAction(QStringLiteral("Save Grid Layout")), &QAction::triggered, this,
                &TListWindow::SaveGridLayout1Click);
        GridMenu->addSeparator();
    } else if (Spec.GridMenuRowEntries) {
        // The menu was just cleared, so the hook must add its entries anew at each call.
        Spec.GridMenuRowEntries(this, GridMenu);
        GridMenu->addSeparator();
    }
    if (Spec.LetterTabs) {
        QMenu *lt = GridMenu->addMenu(QStringLiteral("Letter Tabs Location"));
        const char *where[] = {"None", "Left", "Right", "Top", "Bottom"};
        for (int t = 0; t < 5; ++t) {
            QAction *a = lt->addAction(QLatin1String(where[t]));
            a->setCheckable(true);
            // The position in the list is the location value itself: the initial LTLocation of 3
            // ticks "Top".
            a->setChecked(t == LTLocation);
            a->setData(t);
            connect(a, &QAction::triggered, this, [this, t] { LTMNoneClick(t); });
        }
    }
}

void TListWindow::GridMenuPopup(const QPoint &pos)
{
    // pos is in the grid's coordinates: the title row is the header.
    FillGridMenu(DBGrid1->horizontalHeader()->geometry().contains(pos));
    // Off the title row the menu stays empty when the window has neither row entries nor letter
    // tabs; nothing pops up then.
    if (!GridMenu->isEmpty())
        GridMenu->popup(DBGrid1->mapToGlobal(pos));
}

// The key columns while shown, then the chosen columns the grid has.
QStringList TListWindow::RemovableGridFields() const
{
    QStringList out;
    const QStringList keys = KeyColumns();
    for (const QString &k : keys)
        if (!Columns.IsHidden(k) && Model->columnOfField(k) >= 0)
            out << k;
    QStringList chosen = GridFields;
    // With no chosen list, the columns of the current page stand in for it; the loop below still
    // drops the keys.
    if (chosen.isEmpty())
        for (int c = 0; c < Model->columnCount(); ++c)
            if (const TField *f = Model->fieldOfColumn(c))
                chosen << f->FieldName().toUpper();
    for (const QString &n : chosen)
        if (!keys.contains(n) && Model->columnOfField(n) >= 0)
            out << n;
    return out;
}

void TListWindow::InsertGridFieldClick(const QString &column)
{
    const QString n = column.toUpper();
    if (!Builder.HasColumn(n))
        return;
    Columns.Forced.clear();
    const QStringList keys = KeyColumns();
    if (keys.contains(n)) {
        Columns.Show(n);
    } else {
        // An empty list means no explicit choice yet. It is first filled with the present non-key
        // columns; otherwise adding one name would reduce the choice to that single column.
        if (GridFields.isEmpty()) {
            GridFields = RemovableGridFields();
            for (const QString &k : keys)
                GridFields.removeAll(k);
        }
        if (!GridFields.contains(n))
            GridFields << n;
        else
            Columns.Show(n); // in the grid but hidden by its layout
        applySelectPart();
    }
    DisplayPage();
}

// A key column is only hidden, so the select part stays as it is; another column leaves GridFields
// and the select part is rebuilt.
void TListWindow::RemoveGridFieldClick(const QString &column)
{
    const QStringList removable = RemovableGridFields();
    const QString n = column.toUpper();
    // Shown keys count too: with ID, TITLE and AUTHOR one may go, and after that the remaining two
    // are refused.
    if (removable.size() <= 2 || !removable.contains(n)) // the last columns stay
        return;
    const QStringList keys = KeyColumns();
    if (keys.contains(n)) {
        Columns.Hide(n);
    } else {
        // Starting from the removable list turns an empty GridFields into an explicit one and
        // drops chosen names the model does not have.
        GridFields = removable;
        for (const QString &k : keys)
            GridFields.removeAll(k);
        GridFields.removeAll(n);
        applySelectPart();
    }
    DisplayPage();
}

void TListWindow::NavigatorClick(int button)
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    // At least 1, as it divides the viewport height next. A 400 pixel viewport with 24 pixel rows
    // gives a screen of 16.
    const int rowHeight = qMax(1, DBGrid1->verticalHeader()->defaultSectionSize());
    const int screen = qMax(1, DBGrid1->viewport()->height() / rowHeight);
    const int last = Rows->RecordCount();
    int to = Rows->RecNo();
    switch (button) {
    case 0:
        to = 1;
        break;
    case 1:
        to -= screen;
        break;
    case 2:
        to += screen;
        break;
    default:
        to = last;
        break;
    }
    // Steps past either end stop at the first or last row: with 50 rows and a screen of 16, row 5
    // up gives -11 and lands on 1, row 45 down gives 61 and lands on 50.
    to = qBound(1, to, last);
    Rows->SetRecNo(to);
    // Record numbers start at 1, view rows at 0.
    DBGrid1->selectRow(to - 1);
}
