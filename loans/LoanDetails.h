// Amount columns of the loans window's grids: shown as "#,##0.00", in red
// when something is owed.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class TAmountDelegate : public QStyledItemDelegate {
public:
    // nonZeroIsRed: a fine column (red unless empty or zero); otherwise an
    // amount column (red below 0).
    TAmountDelegate(const QStringList &columns, bool nonZeroIsRed, QObject *parent = nullptr);

    QStringList Columns;
    bool NonZeroIsRed = false;

    bool IsAmount(const QModelIndex &index) const;
    bool IsRed(const QModelIndex &index) const;
    QString TextOf(const QModelIndex &index) const; // as the cell shows it

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
