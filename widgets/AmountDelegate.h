// Amount columns of a grid of a TDataSetModel: shown as "#,##0.00", in red
// when something is owed.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class TAmountDelegate : public QStyledItemDelegate {
public:
    // nonZeroIsRed: a fine column (red unless empty or zero); otherwise an
    // amount column (red below 0).
    TAmountDelegate(const QStringList &columns, bool nonZeroIsRed, QObject *parent = nullptr);

    QStringList Columns;
    bool NonZeroIsRed = false;
    // When set and false, cells are drawn as they are.
    std::function<bool()> Active;

    bool IsAmount(const QModelIndex &index) const;
    bool IsRed(const QModelIndex &index) const;
    QString TextOf(const QModelIndex &index) const; // as the cell shows it

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
