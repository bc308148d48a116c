// The grid's view of a TClientDataSet: one row per record in the data set's
// current order and filter, one column per visible field. Row and column
// counts are cached and change only inside begin/end notifications, so a view
// never sees the data set mid-change (DisableControls included).
#pragma once

#include "ClientDataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(TClientDataSet *ds = nullptr, QObject *parent = nullptr);

    void setDataSet(TClientDataSet *ds);
    TClientDataSet *dataSet() const { return FDataSet; }
    // Read-only grids refuse edits; otherwise a cell edit runs Edit, set, Post.
    bool readOnly() const { return FReadOnly; }
    void setReadOnly(bool r) { FReadOnly = r; }

    TField *fieldOfColumn(int column) const;
    int columnOfField(const QString &name) const; // -1 when hidden or missing
    int currentRow() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Sorts through the data set (IndexFieldNames, or a descending index).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    void currentRowChanged(int row);
    // The set was reopened, refreshed, sorted or filtered: every row may be
    // new (a model reset, or the rows alone when the columns stayed).
    void rowsReplaced();
    void editFailed(const QString &message); // a cell edit the data set refused

private:
    void reset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

    QPointer<TClientDataSet> FDataSet;
    QList<int> visibleColumns() const; // of the set as it is now
    QList<int> FColumns;               // field index per column
    QStringList FHeads;                // each column's field name and label
    int FRows = 0;
    bool FReadOnly = false;
};
