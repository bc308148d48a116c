// The list grid's column pass around its saved layout file: widths by rule,
// key columns hidden or brought back, and a grid whose every column was hidden
// shown again.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QTableView;
class TDataSetModel;
class TListQueryBuilder;

struct TColumnRules {
    int MaxWidth = 0;          // wider columns are narrowed; 0: no cap
    QStringList Keys;          // 60 wide; hidden and shown again through TColumnState
    QMap<QString, int> Widths; // by column name in upper case, after the cap and the keys; 0 hides
    QString FrontColumn;       // moved first when it stands third or later
};

// What the user did to the columns since the window opened: key columns
// hidden, and columns to show at the next display whatever their saved width.
struct TColumnState {
    QStringList Hidden, Forced;
    bool IsHidden(const QString &column) const { return Hidden.contains(column.toUpper()); }
    void Hide(const QString &column);
    void Show(const QString &column);
};

// The rules, then the layout file of layoutKey, then the state; the layout
// file is written again when the state or the rescue changed what it holds.
void ShapeGridColumns(QTableView *grid, TDataSetModel *model, const TColumnRules &rules, TColumnState &state,
                      const QString &layoutKey);

// A column the grid holds but does not show (hidden, or 0 wide).
bool ColumnHiddenInGrid(const QTableView *grid, int column);

// A column of a column list file as the library names it now: the name when a
// table of the list has it, else the library's name of that standard column;
// upper case, empty when neither is there.
QString ListedColumn(const TListQueryBuilder &builder, const QString &listed);
