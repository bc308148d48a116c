/*
 * Changes how amount cells are painted while the model's data stays untouched. Painting enters at
 * initStyleOption, which asks IsAmount whether the column takes part, then takes the text from
 * TextOf and the colour from IsRed.
 */
#include "AmountDelegate.h"

#include "DataSetModel.h"
#include "FormatSettings.h"

#include <QLocale>
#include <stdexcept>

TAmountDelegate::TAmountDelegate(const QStringList &columns, bool nonZeroIsRed, QObject *parent)
    : QStyledItemDelegate(parent), Columns(columns), NonZeroIsRed(nonZeroIsRed)
{
}

bool TAmountDelegate::IsAmount(const QModelIndex &index) const
{
    // The index must come straight from a TDataSetModel; one from a proxy model fails the cast and
    // is drawn plainly.
    const auto *m = qobject_cast<const TDataSetModel *>(index.model());
    const TField *f = m ? m->fieldOfColumn(index.column()) : nullptr;
    return (!Active || Active()) && f && Columns.contains(f->FieldName(), Qt::CaseInsensitive);
}

bool TAmountDelegate::IsRed(const QModelIndex &index) const
{
    if (!IsAmount(index))
        return false;
    const QString text = index.data().toString().trimmed();
    // Fines are compared as text: "0.00" stays plain, "1.50" turns red.
    if (NonZeroIsRed)
        return !text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("0.00");
    return StrToFloatOrZero(text) < 0;
}

QString TAmountDelegate::TextOf(const QModelIndex &index) const
{
    const QString text = index.data().toString();
    // Blank cells stay blank instead of becoming 0.00.
    if (!IsAmount(index) || text.trimmed().isEmpty())
        return text;
    return QLocale().toString(StrToFloatOrZero(text), 'f', 2);
}

void TAmountDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!IsAmount(index))
        return;
    try {
        option->text = TextOf(index);
        if (IsRed(index)) {
            option->palette.setColor(QPalette::Text, Qt::red);
            // Keeps the red on selected rows, which use this colour role.
            option->palette.setColor(QPalette::HighlightedText, Qt::red);
        }
    } catch (const std::exception &) {
        // A cell that cannot be formatted is drawn as it is.
    }
}
