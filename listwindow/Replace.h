// The Replace tab's work: one mode applied to the current grid row
// (ReplaceInCurrentRecord) or to every row of the window's filter with one
// UPDATE (ReplaceInTableSql, modes 0, 7, 9 and 10).
#pragma once

#include <QString>

class TDM;

enum TReplaceMode {
    rmEntireField = 0,
    rmSubstring = 1,
    rmAutoIncrement = 2,
    rmAutoDecrement = 3,
    rmInsertInFront = 4,
    rmAppendToEnd = 5,
    rmRemoveFilePath = 6,
    rmOtherField = 7,
    rmFirstLetterUpper = 8,
    rmUpperCase = 9,
    rmLowerCase = 10,
    rmNameFormat = 11,
};

// The text modes (0, 1, 4, 5, 6, 8, 9, 10, 11) on one value: true when the
// column is to be set to result. nameFormat: 0 "John Smith", 1 "Smith, John".
bool ReplaceTextValue(int mode, const QString &value, const QString &withText, const QString &searchTextUpper,
                      int nameFormat, QString &result);
// The running number of modes 2 and 3 in a text column: zero-padded to width,
// the sign in front ("-01" for -1 in width 3); wider numbers in full.
QString ReplaceNumberText(int number, int width);
// A number text with one leading "$" and the thousands separators removed.
QString StripMoneyText(const QString &s);

// number: the running number (modes 2, 3; moved on by one per call) or the
// name format (mode 11). The row is ClientDataSet1's current row; it is read
// again into TmpClientDataSet2 by keyField, changed and applied. Errors reach
// the caller. dm: DM when null.
void ReplaceInCurrentRecord(int &number, int mode, const QString &fieldName, const QString &withText,
                            const QString &otherField, const QString &keyField,
                            const QString &searchTextUpper, const QString &tableName, TDM *dm = nullptr);
// The same for the row of keyValue, in a walk over rowCount rows of a
// window's own data set.
void ReplaceInRecord(int &number, int mode, const QString &fieldName, const QString &withText,
                     const QString &otherField, const QString &keyField, const QString &keyValue,
                     int rowCount, const QString &searchTextUpper, const QString &tableName,
                     TDM *dm = nullptr);
// One UPDATE of tableName over lastWhere (empty or " WHERE ..."). A date or
// numeric value is parsed and written in SQL form, NULL when empty; the
// column names must be columns of the table.
void ReplaceInTableSql(int mode, const QString &fieldName, const QString &withText, const QString &otherField,
                       const QString &tableName, bool isDate, bool isNumeric, const QString &lastWhere,
                       TDM *dm = nullptr);
// The statement ReplaceInTableSql runs; empty for a mode not run as one.
QString ReplaceTableSqlText(int mode, const QString &fieldName, const QString &withText,
                            const QString &otherField, const QString &tableName, bool isDate, bool isNumeric,
                            const QString &lastWhere, TDM *dm = nullptr);
