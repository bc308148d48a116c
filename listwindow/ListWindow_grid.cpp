// The list window's grid: its menu, the columns added and removed, and the
// record navigator.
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
    QList<TNamedValue> shown, offered;
    for (int c = 0; c < Model->columnCount(); ++c)
        if (const TField *f = Model->fieldOfColumn(c);
            f && !DBGrid1->isColumnHidden(c) && DBGrid1->columnWidth(c) > 0)
            shown.append({f->FieldName().toUpper(), DBGrid1->columnWidth(c)});
    QStringList seen;
    for (int s = 0; s < Builder.Sources.size(); ++s)
        for (int i = 0; i < Builder.Sources.at(s).Columns.size(); ++i) {
            const QString n = Builder.Sources.at(s).Columns.at(i);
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
    GridFields.clear();
    for (int i = 0; i < dlg.Count(); ++i)
        if (dlg.Checked(i))
            GridFields << dlg.Text(i).toUpper();
    applySelectPart();
    DisplayPage();
}

void TListWindow::SaveGridLayout1Click()
{
    if (!FInDisplayPage)
        SaveGridLayout(DBGrid1, Spec.LayoutKey);
}

void TListWindow::FillGridMenu(bool onTitle)
{
    GridMenu->clear();
    QList<int> order;
    for (int v = 0; v < DBGrid1->horizontalHeader()->count(); ++v)
        order << DBGrid1->horizontalHeader()->logicalIndex(v);
    QStringList menuSorted;
    for (const auto &m : Sort.MenuSort)
        menuSorted << m.first;
    if (onTitle) {
        const char *sortCaptions[] = {"Sort Ascending", "Sort Descending", "Add Sort Ascending",
                                      "Add Sort Descending"};
        for (int k = 0; k < 4; ++k) {
            QMenu *sub = GridMenu->addMenu(QLatin1String(sortCaptions[k]));
            for (int c : order) {
                const TField *f = Model->fieldOfColumn(c);
                if (!f || f->DataType() == FieldType::Memo || DBGrid1->isColumnHidden(c))
                    continue;
                const QString name = f->FieldName().toUpper();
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
                const bool inGrid =
                    Model->columnOfField(n) >= 0 && !(IdIsHidden && n == Spec.KeyColumn.toUpper());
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
        Spec.GridMenuRowEntries(this, GridMenu);
        GridMenu->addSeparator();
    }
    if (Spec.LetterTabs) {
        QMenu *lt = GridMenu->addMenu(QStringLiteral("Letter Tabs Location"));
        const char *where[] = {"None", "Left", "Right", "Top", "Bottom"};
        for (int t = 0; t < 5; ++t) {
            QAction *a = lt->addAction(QLatin1String(where[t]));
            a->setCheckable(true);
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
    if (!GridMenu->isEmpty())
        GridMenu->popup(DBGrid1->mapToGlobal(pos));
}

// The key column while shown, then the chosen columns the grid has.
QStringList TListWindow::RemovableGridFields() const
{
    QStringList out;
    const QString key = Spec.KeyColumn.toUpper();
    if (!IdIsHidden && Model->columnOfField(key) >= 0)
        out << key;
    QStringList chosen = GridFields;
    if (chosen.isEmpty())
        for (int c = 0; c < Model->columnCount(); ++c)
            if (const TField *f = Model->fieldOfColumn(c))
                chosen << f->FieldName().toUpper();
    for (const QString &n : chosen)
        if (n != key && Model->columnOfField(n) >= 0)
            out << n;
    return out;
}

void TListWindow::InsertGridFieldClick(const QString &column)
{
    const QString n = column.toUpper();
    if (!Builder.HasColumn(n))
        return;
    ForceIdVisible = false;
    if (n == Spec.KeyColumn.toUpper()) {
        IdIsHidden = false;
        ForceIdVisible = true;
    } else {
        if (GridFields.isEmpty()) {
            GridFields = RemovableGridFields();
            GridFields.removeAll(Spec.KeyColumn.toUpper());
        }
        if (!GridFields.contains(n))
            GridFields << n;
        applySelectPart();
    }
    DisplayPage();
}

void TListWindow::RemoveGridFieldClick(const QString &column)
{
    const QStringList removable = RemovableGridFields();
    const QString n = column.toUpper();
    if (removable.size() <= 2 || !removable.contains(n)) // the last columns stay
        return;
    if (n == Spec.KeyColumn.toUpper()) {
        IdIsHidden = true;
        ForceIdVisible = false;
    } else {
        GridFields = removable;
        GridFields.removeAll(Spec.KeyColumn.toUpper());
        GridFields.removeAll(n);
        applySelectPart();
    }
    DisplayPage();
}

void TListWindow::NavigatorClick(int button)
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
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
    to = qBound(1, to, last);
    Rows->SetRecNo(to);
    DBGrid1->selectRow(to - 1);
}
