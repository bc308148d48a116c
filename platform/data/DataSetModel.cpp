/*
 * Presents a client data set to Qt views as a flat table, keeping its own copy of the column list
 * and row count. Signals of the data set drive it: a row about to change opens a begin
 * notification, and the matching slot adjusts the count and closes it. Larger changes go through
 * reset, which rebuilds both caches. Reads map a view column to a field through the cached list,
 * while edits and sorting go to the data set, whose signals then bring the outcome back here.
 */
#include "DataSetModel.h"

TDataSetModel::TDataSetModel(TClientDataSet *ds, QObject *parent) : QAbstractTableModel(parent)
{
    setDataSet(ds);
}

void TDataSetModel::setDataSet(TClientDataSet *ds)
{
    // The set shown already, as the model shows it (its resets reach the model
    // by signal): a second reset would only size the grid's header again.
    if (ds && ds == FDataSet && FColumns == visibleColumns() &&
        FRows == (ds->Active() ? ds->RecordCount() : 0))
        return;
    // Drops all connections from the old set to this model, the lambdas included, so its signals
    // can no longer move the counts of the new one.
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = ds;
    if (ds) {
        connect(ds, &TClientDataSet::controlsReset, this, &TDataSetModel::reset);
        // The begin call has to come while FRows still holds the old count; rowInserted raises it
        // afterwards.
        connect(ds, &TClientDataSet::controlsRowAboutToBeInserted, this,
                [this](int row) { beginInsertRows(QModelIndex(), row, row); });
        connect(ds, &TClientDataSet::controlsRowInserted, this, &TDataSetModel::rowInserted);
        connect(ds, &TClientDataSet::controlsRowAboutToBeRemoved, this,
                [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        connect(ds, &TClientDataSet::controlsRowRemoved, this, &TDataSetModel::rowRemoved);
        connect(ds, &TClientDataSet::controlsRowChanged, this, &TDataSetModel::rowChanged);
        connect(ds, &TClientDataSet::controlsCurrentChanged, this, &TDataSetModel::currentRowChanged);
        // By the time destroyed is emitted the QPointer is already null, so this touches only the
        // caches. Clearing FHeads also makes the next reset take the full path.
        connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            FColumns.clear();
            FHeads.clear();
            FRows = 0;
            endResetModel();
        });
    }
    reset();
}

// Rebuilds the caches from the set as it is now. With no set, or a closed one, the column list is
// empty, so the loop never dereferences FDataSet and the model ends up with no rows or columns.
// With unchanged heads, going from 5 rows to 2 removes rows 0 to 4 and then inserts 0 to 1.
void TDataSetModel::reset()
{
    const QList<int> columns = visibleColumns();
    QStringList heads;
    for (int i : columns)
        heads << FDataSet->Fields(i)->FieldName() + QLatin1Char('\n') + FDataSet->Fields(i)->DisplayLabel();
    const int rows = FDataSet && FDataSet->Active() ? FDataSet->RecordCount() : 0;
    // The same columns as before: only the rows change, and the header keeps
    // its sections (laying them out again is most of a small list's refresh).
    if (!columns.isEmpty() && heads == FHeads) {
        // An empty range would be passed as 0 to -1, which Qt does not accept, hence the test here
        // and before the insert.
        if (FRows > 0) {
            beginRemoveRows(QModelIndex(), 0, FRows - 1);
            // Views ask for rowCount during endRemoveRows, so the count must be right before that
            // call.
            FRows = 0;
            endRemoveRows();
        }
        // Equal heads do not mean equal field indexes: a hidden field added in front moves a
        // column from field 0 to field 1. The list is swapped while the model has no rows.
        FColumns = columns;
        if (rows > 0) {
            beginInsertRows(QModelIndex(), 0, rows - 1);
            FRows = rows;
            endInsertRows();
        }
        emit rowsReplaced();
        return;
    }
    beginResetModel();
    FColumns = columns;
    FHeads = heads;
    FRows = rows;
    endResetModel();
    emit rowsReplaced();
}

QList<int> TDataSetModel::visibleColumns() const
{
    QList<int> columns;
    if (FDataSet && FDataSet->Active())
        for (int i = 0; i < FDataSet->FieldCount(); ++i)
            if (FDataSet->Fields(i)->Visible())
                columns << i;
    return columns;
}

// Second half of the insertion begun in the lambda; the count goes up before the views are told.
void TDataSetModel::rowInserted(int)
{
    ++FRows;
    endInsertRows();
}

void TDataSetModel::rowRemoved(int)
{
    --FRows;
    endRemoveRows();
}

void TDataSetModel::rowChanged(int row)
{
    if (row < 0 || row >= FRows || FColumns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
}

// The column list can be older than the set's fields, so the cached index is checked against
// FieldCount too. A non-null result also tells callers that FDataSet is alive.
TField *TDataSetModel::fieldOfColumn(int column) const
{
    if (!FDataSet || column < 0 || column >= FColumns.size() || FColumns[column] >= FDataSet->FieldCount())
        return nullptr;
    return FDataSet->Fields(FColumns[column]);
}

int TDataSetModel::columnOfField(const QString &name) const
{
    for (int c = 0; c < FColumns.size(); ++c)
        if (TField *f = fieldOfColumn(c); f && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TDataSetModel::currentRow() const
{
    return FDataSet ? FDataSet->currentRow() : -1;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

// Takes the value by row and field index. A blob shows a marker, or empty text when null, while
// the edit role hands out the raw value.
QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRows)
        return QVariant();
    TField *f = fieldOfColumn(index.column());
    if (!f)
        return QVariant();
    const QVariant v = FDataSet->valueAt(index.row(), f->Index());
    switch (role) {
    case Qt::DisplayRole:
        if (f->DataType() == FieldType::Blob)
            return v.isNull() ? QString() : QStringLiteral("(BLOB)");
        return f->textOf(v);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        if (f->IsNumeric())
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

// Horizontal sections give the label for display and the field name under UserRole; vertical ones
// number the rows from 1.
QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        TField *f = fieldOfColumn(section);
        if (!f)
            return QVariant();
        if (role == Qt::DisplayRole)
            return f->DisplayLabel();
        if (role == Qt::UserRole)
            return f->FieldName();
        return QVariant();
    }
    if (role == Qt::DisplayRole && section >= 0 && section < FRows)
        return section + 1;
    return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    TField *f = fieldOfColumn(index.column());
    if (!FReadOnly && f && !f->ReadOnly() && f->DataType() != FieldType::Blob)
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TField *f = fieldOfColumn(index.column());
    // The editable flag tested above requires a field, and so a live data set.
    const TBookmark bm = FDataSet->bookmarkAt(index.row());
    if (!f || bm < 0)
        return false;
    // Exceptions must not cross the view's event handling.
    try {
        // Edit works on the current record, so the row being edited has to become current first.
        // It stays current if the edit is then refused.
        if (FDataSet->GetBookmark() != bm)
            FDataSet->GotoBookmark(bm);
        FDataSet->Edit();
        f->SetValue(value);
        FDataSet->Post();
    } catch (const std::exception &e) {
        FDataSet->Cancel();
        emit editFailed(QString::fromUtf8(e.what()));
        return false;
    }
    // No dataChanged is emitted here; the view is refreshed by the set's own row signal through
    // rowChanged.
    return true;
}

// Moves no rows itself: the data set reorders, and its signals update the model. Column -1, which
// Qt views use for no sorting, finds no field and leaves the order alone.
void TDataSetModel::sort(int column, Qt::SortOrder order)
{
    TField *f = fieldOfColumn(column);
    if (!f)
        return;
    if (order == Qt::AscendingOrder) {
        FDataSet->SetIndexFieldNames(f->FieldName());
    } else {
        FDataSet->AddIndex(QStringLiteral("__grid_desc"), f->FieldName(), ixDescending);
        FDataSet->SetIndexName(QStringLiteral("__grid_desc"));
    }
}
