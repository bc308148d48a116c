/*
 * Computes replacement values and writes them to the catalogue in one of two ways. ReplaceInRecord
 * loads one row by key, works out the new value, through ReplaceTextValue for the text modes, and
 * posts it; ReplaceInTableSql changes all matching rows with a single UPDATE, for the few modes
 * SQL can express. Column names pass through Column in both, and a null data module means the
 * global one.
 */
#include "Replace.h"

#include "DataModule.h"
#include "FormatSettings.h"

#include <QStringList>

namespace {

// Changes only a to z, so the length never changes. ReplaceTextValue depends on this to use
// positions found in the upper-case copy on the original.
QChar AsciiUpper(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c;
}

QChar AsciiLower(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
}

QString AsciiUpper(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = AsciiUpper(c);
    return r;
}

QString AsciiLower(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        c = AsciiLower(c);
    return r;
}

// Counting modes leave BCD out, so such a field is given the padded text; copying from another
// field counts BCD as a number.
bool IsNumberType(FieldType t, bool withBcd)
{
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
           (withBcd && t == FieldType::BCD);
}

// Format 1 puts the last word first, "John A Smith" to "Smith, John A"; format 0 turns that back.
// A single word or a name already in the wanted form is returned untouched, while a converted one
// has its repeated spaces reduced to one.
QString NameFormat(const QString &value, int format)
{
    QStringList w = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() < 2)
        return value;
    const bool commaFirst = w.first().endsWith(QLatin1Char(','));
    if (format == 1 && !commaFirst) {
        QString last = w.takeLast();
        if (!last.endsWith(QLatin1Char(',')))
            last += QLatin1Char(',');
        w.prepend(last);
    } else if (format == 0 && commaFirst) {
        QString first = w.takeFirst();
        first.chop(1);
        w.append(first);
    } else {
        return value;
    }
    return w.join(QLatin1Char(' '));
}

// A typed value in SQL form: dates and numbers parsed first, NULL when empty.
QString SqlValue(const QString &text, bool isDate, bool isNumeric)
{
    // Only dates and numbers become NULL; an empty text for any other column is still written as a
    // quoted string.
    if ((isDate || isNumeric) && text.isEmpty())
        return QStringLiteral("NULL");
    if (isDate) {
        // Typed in the workstation's format, as every other date field.
        bool ok = false;
        const QDate dt = StrToDate(text.trimmed(), &ok);
        if (!ok || !dt.isValid())
            throw EDatabaseError(QStringLiteral("'%1' is not a valid date").arg(text));
        return QLatin1Char('\'') + DateToSQLText(dt) + QLatin1Char('\'');
    }
    if (isNumeric) {
        bool ok = false;
        const double v = StrToFloat(text.trimmed(), &ok);
        if (!ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid number").arg(text));
        // QString::number writes a period whatever the workstation's separator, as SQL needs:
        // "1,5" typed with a decimal comma becomes 1.5.
        return QString::number(v, 'g', 15);
    }
    return QLatin1Char('\'') + QuoteSQLText(text) + QLatin1Char('\'');
}

TDM &Dm(TDM *dm)
{
    return dm ? *dm : *DM;
}

// Column names are pasted into SQL text, so an unknown one throws here instead of getting that
// far.
QString Column(TDM &dm, const QString &table, const QString &column)
{
    const QString c = dm.CheckedColumn(table, column);
    if (c.isEmpty())
        throw EDatabaseError(QStringLiteral("Column unknown: ") + table + QLatin1Char('.') + column);
    return c;
}

} // namespace

// False means the record is to be left alone, whatever result holds. The search text must already
// be upper case, since it is compared with an upper-case copy of the value.
bool ReplaceTextValue(int mode, const QString &value, const QString &withText, const QString &searchTextUpper,
                      int nameFormat, QString &result)
{
    switch (mode) {
    case rmEntireField:
        result = withText;
        return true;
    case rmSubstring:
    case rmInsertInFront:
    case rmAppendToEnd: {
        // An empty search text matches every value, and in substring mode the whole value is then
        // replaced.
        if (searchTextUpper.isEmpty()) {
            result = mode == rmSubstring       ? withText
                     : mode == rmInsertInFront ? withText + value
                                               : value + withText;
            return true;
        }
        QString upper = AsciiUpper(value);
        qsizetype at = upper.indexOf(searchTextUpper);
        if (at < 0)
            return false;
        // For inserting and appending, the search text only decides whether the value qualifies;
        // where it was found does not matter.
        if (mode == rmInsertInFront) {
            result = withText + value;
            return true;
        }
        if (mode == rmAppendToEnd) {
            result = value + withText;
            return true;
        }
        result = value;
        // Both strings are edited alike so that positions stay equal: "Cat cat" with CAT and "dog"
        // gives "dog dog". The search resumes after the inserted text, so replacing "a" with "aa"
        // still ends.
        while (at >= 0) {
            result.replace(at, searchTextUpper.size(), withText);
            upper.replace(at, searchTextUpper.size(), withText);
            at = upper.indexOf(searchTextUpper, at + withText.size());
        }
        return true;
    }
    case rmRemoveFilePath: {
        if (value.isEmpty())
            return false;
        // Paths stored from other workstations may use either separator or a drive colon.
        const qsizetype cut =
            std::max({value.lastIndexOf(QLatin1Char('\\')), value.lastIndexOf(QLatin1Char(':')),
                      value.lastIndexOf(QLatin1Char('/'))});
        // Without a separator cut is -1, mid(0) returns the whole value and the record counts as
        // unchanged.
        result = value.mid(cut + 1);
        return result != value;
    }
    case rmFirstLetterUpper: {
        result = value;
        // Only letters after white space are raised and the rest keep their case: "o'neil smith"
        // becomes "O'neil Smith".
        for (qsizetype i = 0; i < result.size(); ++i) {
            const QChar prev = i == 0 ? QLatin1Char(' ') : result.at(i - 1);
            if (prev == QLatin1Char(' ') || prev == QLatin1Char('\t') || prev == QLatin1Char('\n') ||
                prev == QLatin1Char('\r'))
                result[i] = AsciiUpper(result.at(i));
        }
        return result != value;
    }
    case rmUpperCase:
    case rmLowerCase:
        if (value.isEmpty())
            return false;
        result = mode == rmUpperCase ? AsciiUpper(value) : AsciiLower(value);
        // A value that is already in the wanted case also reports true.
        return true;
    case rmNameFormat:
        result = NameFormat(value, nameFormat);
        return result != value;
    default:
        return false;
    }
}

// Pads to width with the minus sign counted: for width 3, 7 gives "007" and -7 gives "-07". Longer
// numbers are not cut. The widening to 64 bits is needed because the smallest int has no positive
// counterpart.
QString ReplaceNumberText(int number, int width)
{
    const QString digits = QString::number(qAbs(qint64(number)));
    if (number >= 0)
        return digits.rightJustified(width, QLatin1Char('0'));
    return QLatin1Char('-') + digits.rightJustified(width - 1, QLatin1Char('0'));
}

// "$1,234.50" becomes "1234.50", and with a decimal comma "$1.234,50" becomes "1234,50". A dollar
// sign is removed only at the very start.
QString StripMoneyText(const QString &s)
{
    QString r = s.startsWith(QLatin1Char('$')) ? s.mid(1) : s;
    // The workstation's thousands separator is the one that is not its decimal separator.
    const QChar thousands =
        FormatSettings().DecimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    r.remove(thousands);
    return r;
}

// Takes the key and the row count from ClientDataSet1, which must stand on the record to change.
void ReplaceInCurrentRecord(int &number, int mode, const QString &fieldName, const QString &withText,
                            const QString &otherField, const QString &keyField,
                            const QString &searchTextUpper, const QString &tableName, TDM *dm)
{
    TDM &d = Dm(dm);
    ReplaceInRecord(number, mode, fieldName, withText, otherField, keyField,
                    d.ClientDataSet1->FieldByName(keyField)->AsString(), d.ClientDataSet1->RecordCount(),
                    searchTextUpper, tableName, dm);
}

// The number has two uses: the counter for the increment and decrement modes, advanced for the
// next call, and the name format for rmNameFormat. A key without a row returns before the counter
// moves.
void ReplaceInRecord(int &number, int mode, const QString &fieldName, const QString &withText,
                     const QString &otherField, const QString &keyField, const QString &keyValue,
                     int rowCount, const QString &searchTextUpper, const QString &tableName, TDM *dm)
{
    TDM &d = Dm(dm);
    // The padding follows the size of the whole set, so 250 rows give three digits.
    const int width = int(QString::number(rowCount).size());
    const QString key = Column(d, tableName, keyField);
    const QString col = Column(d, tableName, fieldName);
    d.ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + tableName + QStringLiteral(" WHERE ") + key +
                    QStringLiteral("='") + QuoteSQLText(keyValue) + QLatin1Char('\''));
    TClientDataSet *ds = d.TmpClientDataSet2;
    if (ds->IsEmpty())
        return;
    ds->Edit();
    TField *f = ds->FieldByName(col);
    bool set = true;
    try {
        switch (mode) {
        case rmAutoIncrement:
        case rmAutoDecrement:
            if (IsNumberType(f->DataType(), false))
                f->SetAsInteger(number);
            else
                f->SetAsString(ReplaceNumberText(number, width));
            number += mode == rmAutoIncrement ? 1 : -1;
            break;
        case rmOtherField: {
            const QString src = ds->FieldByName(Column(d, tableName, otherField))->AsString();
            if (!IsNumberType(f->DataType(), true))
                f->SetAsString(src);
            else if (src.isEmpty())
                f->SetAsInteger(0);
            else
                try {
                    // The text is tried as it stands, and the money signs are stripped only if the
                    // field refuses it. A second refusal goes to the outer handler.
                    f->SetAsString(src);
                } catch (const EDatabaseError &) {
                    f->SetAsString(StripMoneyText(src));
                }
            break;
        }
        default: {
            QString v;
            set = ReplaceTextValue(mode, f->AsString(), withText, searchTextUpper, number, v);
            if (set)
                f->SetAsString(v);
        }
        }
    } catch (...) {
        // Leaves edit mode before the error goes on, so the data set is not left with a half-made
        // change.
        ds->Cancel();
        throw;
    }
    if (!set) {
        ds->Cancel();
        return;
    }
    ds->Post();
    // Zero errors are tolerated. The message is fetched before the rejected change is dropped,
    // then thrown to the caller.
    if (ds->ApplyUpdates(0) > 0) {
        const QString err = ds->LastApplyError();
        ds->CancelUpdates();
        throw EDatabaseError(err);
    }
}

// Returns an empty string for modes that one UPDATE cannot express here. The case modes use the
// database's UPPER and LOWER, not the ASCII rules above.
QString ReplaceTableSqlText(int mode, const QString &fieldName, const QString &withText,
                            const QString &otherField, const QString &tableName, bool isDate, bool isNumeric,
                            const QString &lastWhere, TDM *dm)
{
    if (mode != rmEntireField && mode != rmOtherField && mode != rmUpperCase && mode != rmLowerCase)
        return {};
    TDM &d = Dm(dm);
    const QString col = Column(d, tableName, fieldName);
    // The filter is appended directly, so its leading space is required. An empty one updates the
    // whole table.
    if (!lastWhere.isEmpty() && !lastWhere.startsWith(QLatin1String(" WHERE "), Qt::CaseInsensitive))
        throw EDatabaseError(QStringLiteral("Invalid filter: ") + lastWhere);
    QString set;
    if (mode == rmUpperCase)
        set = QStringLiteral("UPPER(") + col + QLatin1Char(')');
    else if (mode == rmLowerCase)
        set = QStringLiteral("LOWER(") + col + QLatin1Char(')');
    else if (mode == rmOtherField)
        set = Column(d, tableName, otherField);
    else
        set = SqlValue(withText, isDate, isNumeric);
    return QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ") + col + QLatin1Char('=') + set +
           lastWhere;
}

void ReplaceInTableSql(int mode, const QString &fieldName, const QString &withText, const QString &otherField,
                       const QString &tableName, bool isDate, bool isNumeric, const QString &lastWhere,
                       TDM *dm)
{
    const QString sql = ReplaceTableSqlText(mode, fieldName, withText, otherField, tableName, isDate,
                                            isNumeric, lastWhere, dm);
    // An unsupported mode runs nothing and raises no error.
    if (!sql.isEmpty())
        Dm(dm).DeleteOrUpdateQuery(sql);
}
