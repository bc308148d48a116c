/*
 * Decides which grid columns show and how wide, and finds a listed column's name in a query.
 * ShapeGridColumns applies the rules, then the saved layout, then the choices held in
 * TColumnState, and saves the layout when that last stage changed something. Hide and Show store
 * names in upper case, and each takes the column out of the other's list.
 */
#include "GridColumns.h"

#include "DataModule.h"
#include "DataSetModel.h"
#include "LayoutFiles.h"
#include "ListQuery.h"

#include <QHeaderView>
#include <QTableView>

namespace {
const int kKeyWidth = 60;
const int kShownAgainWidth = 100;
} // namespace

void TColumnState::Hide(const QString &column)
{
    const QString c = column.toUpper();
    Forced.removeAll(c);
    if (!Hidden.contains(c))
        Hidden << c;
}

void TColumnState::Show(const QString &column)
{
    const QString c = column.toUpper();
    Hidden.removeAll(c);
    if (!Forced.contains(c))
        Forced << c;
}

bool ColumnHiddenInGrid(const QTableView *grid, int column)
{
    return grid->isColumnHidden(column) || grid->columnWidth(column) < 1;
}

void ShapeGridColumns(QTableView *grid, TDataSetModel *model, const TColumnRules &rules, TColumnState &state,
                      const QString &layoutKey)
{
    QHeaderView *h = grid->horizontalHeader();
    const auto setWidth = [grid](int c, int width) {
        grid->setColumnHidden(c, width < 1);
        if (width > 0)
            grid->setColumnWidth(c, width);
    };
    for (int c = 0; c < model->columnCount(); ++c) {
        // Hiding left from an earlier call would otherwise outlast a change of rules or layout.
        grid->setColumnHidden(c, false);
        if (rules.MaxWidth > 0 && grid->columnWidth(c) > rules.MaxWidth)
            grid->setColumnWidth(c, rules.MaxWidth);
    }
    // Before the layout a column is hidden by its width alone, so that the layout can show it.
    for (const QString &k : rules.Keys)
        if (const int c = model->columnOfField(k); c >= 0)
            grid->setColumnWidth(c, state.IsHidden(k) ? 0 : kKeyWidth);
    for (auto w = rules.Widths.cbegin(); w != rules.Widths.cend(); ++w)
        if (const int c = model->columnOfField(w.key()); c >= 0)
            grid->setColumnWidth(c, qMax(0, w.value()));
    if (!rules.FrontColumn.isEmpty()) {
        const int fc = model->columnOfField(rules.FrontColumn);
        // A front column that is already first or second stays where it is.
        if (fc >= 0 && h->visualIndex(fc) >= 2)
            h->moveSection(h->visualIndex(fc), 0);
    }
    LoadGridLayout(grid, layoutKey);
    // A width of 0 left by the rules or the layout now becomes real hiding.
    for (int c = 0; c < model->columnCount(); ++c)
        if (grid->columnWidth(c) < 1)
            grid->setColumnHidden(c, true);

    bool changed = false;
    for (const QString &k : rules.Keys) {
        const int c = model->columnOfField(k);
        // Passes over keys that are visible and not marked hidden. The rest are either shown on
        // request or hidden in both grid and state, so that the two agree.
        if (c < 0 || (!ColumnHiddenInGrid(grid, c) && !state.IsHidden(k)))
            continue;
        if (state.Forced.contains(k.toUpper())) {
            setWidth(c, kKeyWidth);
            state.Hidden.removeAll(k.toUpper());
        } else {
            setWidth(c, 0);
            state.Hide(k);
        }
        changed = true;
    }
    // Columns chosen again after the layout hid them.
    for (const QString &f : std::as_const(state.Forced))
        if (const int c = model->columnOfField(f); c >= 0 && ColumnHiddenInGrid(grid, c)) {
            // A MaxWidth of 80 gives 80; 300, or no limit, gives 100.
            setWidth(c, rules.MaxWidth > 0 ? qMin(rules.MaxWidth, kShownAgainWidth) : kShownAgainWidth);
            changed = true;
        }
    // A request to show a column holds for one call.
    state.Forced.clear();

    bool anyShown = false;
    for (int c = 0; c < model->columnCount() && !anyShown; ++c)
        anyShown = !ColumnHiddenInGrid(grid, c);
    // Keeps the grid from being blank: the leftmost column is shown, and unmarked so that the next
    // call does not hide it again.
    if (!anyShown && model->columnCount() > 0) {
        const int first = h->logicalIndex(0);
        setWidth(first, kKeyWidth);
        if (const TField *f = model->fieldOfColumn(first))
            state.Hidden.removeAll(f->FieldName().toUpper());
        changed = true;
    }
    if (changed)
        SaveGridLayout(grid, layoutKey);
}

QString ListedColumn(const TListQueryBuilder &builder, const QString &listed)
{
    const QString name = listed.trimmed().toUpper();
    if (name.isEmpty() || builder.HasColumn(name))
        return name;
    for (const TColumnSource &src : builder.Sources) {
        const QString renamed = DM->GetFldName(src.Table, name).toUpper();
        // The first source whose own columns include the new name wins; an empty result means that
        // no source has the column.
        if (!renamed.isEmpty() && renamed != name && src.Columns.contains(renamed))
            return renamed;
    }
    return QString();
}
