// The text import without widgets: reading delimited text into records of a
// staging table, the settings templates, and storing the records through TDM.
#pragma once

#include "ClientDataSet.h"

#include <QChar>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TDM;

struct TImportColumn {
    QString Name;
    FieldType Type = FieldType::String;
    int Size = 0; // declared length in characters; 0: no limit
};

struct TImportOptions {
    QChar Separator = QLatin1Char('\t');
    QChar Delimiter;     // null: "Nothing"
    QChar MemoDelimiter; // null: none
    QString ReplaceText, ReplaceWith;
    QString DateFormat; // "mm/dd/yyyy" and the like
    bool FirstLineNames = false, SkipFirstLine = false, BlankBarcode = false;
    bool DupCheck = false;
    int DupColumn = 0;
};

struct TImportRecord {
    QList<QVariant> Values; // one per table column; null: empty
    bool Error = false;
    QString Reason;
};

// The settings a template file holds.
struct TImportTemplate {
    QString Separator, Delimiter, MemoDelimiter, ReplaceText, ReplaceWith;
    QStringList Fields;
};
bool SaveImportTemplate(const QString &fileName, const TImportTemplate &t);
// False when the file is missing or has 4 lines or fewer.
bool LoadImportTemplate(const QString &fileName, TImportTemplate &t);

// The lines of a text file: UTF-8 when asked, else a byte-order mark decides
// (without one UTF-8, or Windows-1252 when the bytes are no UTF-8). Any of CR,
// LF or CR LF ends a line.
QStringList ReadTextLines(const QString &fileName, bool utf8);

class TImportParser {
public:
    QList<TImportColumn> Columns; // the table's columns
    QStringList BarcodeColumns;   // left empty with "Set BARCODE to blank"
    TImportOptions Opt;
    QList<int> ExpImpFields; // per file column: table column index, -1 skipped
    QLocale Locale;          // numbers
    QStringList Warnings;    // messages shown while reading goes on
    QString AbortMessage;    // set when reading was refused
    bool AbortIsError = false;
    int Consumed = 0; // records read by the last Parse

    // Reads at most maxRecords records (-1: all); false when aborted.
    // cancelled is asked after each record.
    bool Parse(const QStringList &lines, int maxRecords, QList<TImportRecord> &out,
               const std::function<bool()> &cancelled = {});
    // The value a column gets from a field's text; err set (with a reason)
    // when a value is there but does not fit the column.
    QVariant StoreValue(int col, const QString &raw, bool &err, QString &reason) const;
    // The preview text of records: "===== Record n =====" and "<COLUMN>: value" lines.
    QString PreviewText(const QList<TImportRecord> &records) const;
    bool IsMemoColumn(int col) const;
    int ColumnIndex(const QString &name) const; // case-insensitive; -1 when missing

private:
    // unclosed: the text ended inside a delimited field.
    QString readField(const QString &t, int &pos, int col, bool lastMapped, bool &rowEnded,
                      bool &unclosed) const;
};

// Converts a date format of the settings ("dd/mm/yy") into a QDate format.
QString ImportDateFormat(const QString &fmt);

struct TImportResult {
    int Stored = 0, Errors = 0, Refused = 0;
    QStringList NotImported; // lines of notimported.txt
};

// Appends the records to table: error rows and duplicates (by the option's
// rule) are not stored but listed; the rest go to the server in chunks, and a
// chunk the server refuses is retried row by row so that only the refused
// rows stay out. lastRecno offsets the temporary keys and grows by the rows read.
TImportResult StoreImportRecords(TDM &dm, const QString &table, const TImportParser &p,
                                 QList<TImportRecord> &records, int &lastRecno,
                                 const std::function<void(const QString &)> &status = {});
// One line of notimported.txt: the first five text values, each followed by a TAB, then the reason.
QString NotImportedLine(const TImportParser &p, const TImportRecord &r);
