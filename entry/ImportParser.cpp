/*
 * Reads a delimited text file into typed records and stores them in a table. Parse joins the lines
 * into one text, cuts it into fields with readField and converts each mapped field with
 * StoreValue; the records then go to PreviewText or StoreImportRecords. Columns, Opt and Locale
 * must be set before Parse, and ExpImpFields too unless the first line names the fields, in which
 * case Parse rebuilds it. A bad value marks its record with a reason and does not stop the run.
 * The template functions save and load the separators and field list on their own.
 */
#include "ImportParser.h"

#include "DataModule.h"
#include "IniFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>

namespace {
const QString CrLf = QStringLiteral("\r\n");

bool isNumericType(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
           t == FieldType::BCD;
}
bool isDateType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::TimeStamp;
}

const QRegularExpression &lineBreak()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

// StoreValue uses this only when no field delimiter is set, because readField has otherwise
// removed the quotes: "Smith" in quotes becomes Smith.
QString unquoted(const QString &v)
{
    if (v.size() >= 3 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        return v.mid(1, v.size() - 2);
    return v;
}
} // namespace

// An empty list means that the file could not be opened or is empty.
QStringList ReadTextLines(const QString &fileName, bool utf8)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QString text;
    if (utf8) {
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    } else {
        text = DecodeTextFile(bytes); // as the other text files: a byte-order mark, UTF-8, else Windows-1252
    }
    // The pair CR LF stands first in the pattern; otherwise each Windows line end would count as
    // two breaks and add an empty line.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break after the last line starts no line
    return lines;
}

QString ImportDateFormat(const QString &fmt)
{
    QString q = fmt.trimmed().toLower();
    // In Qt date formats "M" is the month and "m" the minute, so "DD/MM/YYYY" has to become
    // "dd/MM/yyyy".
    q.replace(QLatin1Char('m'), QLatin1Char('M'));
    return q;
}

bool SaveImportTemplate(const QString &fileName, const TImportTemplate &t)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The position of a line is its meaning: five settings, then one field per line.
    // LoadImportTemplate reads by the same positions, so both must change together.
    QStringList lines{t.Separator, t.Delimiter, t.MemoDelimiter, t.ReplaceText, t.ReplaceWith};
    lines += t.Fields;
    f.write((lines.join(CrLf) + CrLf).toUtf8());
    return true;
}

bool LoadImportTemplate(const QString &fileName, TImportTemplate &t)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(CrLf);
    // The final CR LF written by SaveImportTemplate leaves one empty piece after the split; kept,
    // it would become an extra field.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A file with fewer than five lines is refused before t is touched, so the caller keeps its
    // settings.
    if (lines.size() <= 4)
        return false;
    while (lines.size() < 5)
        lines << QString();
    t.Separator = lines[0];
    t.Delimiter = lines[1];
    t.MemoDelimiter = lines[2];
    t.ReplaceText = lines[3];
    t.ReplaceWith = lines[4];
    t.Fields = lines.mid(5);
    return true;
}

// The first match counts, letter case ignored. The -1 for an unknown name is also the mark
// ExpImpFields uses for a file column that is skipped.
int TImportParser::ColumnIndex(const QString &name) const
{
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Without a memo delimiter, a memo column is read and stored like ordinary text. A col of -1 is
// allowed and gives false.
bool TImportParser::IsMemoColumn(int col) const
{
    return col >= 0 && col < Columns.size() && Columns[col].Type == FieldType::Memo &&
           !Opt.MemoDelimiter.isNull();
}

// One field from pos; pos ends after the separator, or at the line break
// (consumed, rowEnded set), or right after a closing delimiter of the last
// mapped column.
QString TImportParser::readField(const QString &t, int &pos, int col, bool lastMapped, bool &rowEnded,
                                 bool &unclosed) const
{
    const int n = int(t.size());
    const QChar sep = Opt.Separator, dl = Opt.Delimiter, md = Opt.MemoDelimiter;
    auto atBreak = [&](int p) { return p < n && (t[p] == QLatin1Char('\r') || t[p] == QLatin1Char('\n')); };
    auto skipBreak = [&] {
        if (pos < n && t[pos] == QLatin1Char('\r'))
            ++pos;
        if (pos < n && t[pos] == QLatin1Char('\n'))
            ++pos;
    };
    QString v;
    // This branch is for memos without a field delimiter. With one set, the whole memo sits inside
    // a delimited field, and StoreValue takes off the memo marks.
    if (IsMemoColumn(col) && dl.isNull()) {
        while (pos < n && t[pos] != md)
            v += t[pos++]; // before the opening delimiter
        if (pos < n)
            ++pos;
        // Between the marks, separators and line breaks belong to the value: with ";" and "~", the
        // field ~a;b~ gives a;b.
        while (pos < n && t[pos] != md)
            v += t[pos++];
        if (pos < n)
            ++pos;
        // Text after the closing mark is added up to the separator.
        while (pos < n && t[pos] != sep) {
            if (atBreak(pos)) {
                // The break has to be copied before skipBreak moves pos. It becomes part of the
                // value, and StoreValue drops the empty last line this causes.
                v += t[pos] == QLatin1Char('\r') && pos + 1 < n && t[pos + 1] == QLatin1Char('\n')
                         ? CrLf
                         : QString(t[pos]);
                skipBreak();
                rowEnded = true;
                return v;
            }
            v += t[pos++];
        }
        if (pos < n)
            ++pos;
        return v;
    }
    // The delimiter counts only as the very first character; after a leading blank the field is
    // read as a plain one.
    if (!dl.isNull() && pos < n && t[pos] == dl) {
        ++pos;
        // A closing delimiter not followed by a separator or a break is taken back into the
        // value's flow. In "a""b" the second quote closes, the third is added as text, and reading
        // goes on to b, giving a"b.
        for (;;) {
            while (pos < n && t[pos] != dl)
                v += t[pos++]; // separators and line breaks inside belong to the value
            if (pos >= n) {    // the text ended inside the value
                rowEnded = true;
                unclosed = true;
                return v;
            }
            ++pos; // closing delimiter
            // Nothing after this field is needed, so pos stays behind the delimiter and Parse
            // skips the rest of the line.
            if (lastMapped)
                return v;
            if (pos >= n) {
                rowEnded = true;
                return v;
            }
            if (t[pos] == sep) {
                ++pos;
                return v;
            }
            if (atBreak(pos)) { // a short line whose last field is delimited
                skipBreak();
                rowEnded = true;
                return v;
            }
            if (v.size() < 255)
                v += t[pos];
            ++pos;
        }
    }
    while (pos < n && t[pos] != sep) {
        if (atBreak(pos)) {
            skipBreak();
            rowEnded = true;
            return v;
        }
        const QChar c = t[pos++];
        // Drops control characters other than the tab, and stray memo delimiters.
        if ((c == QLatin1Char('\t') || c.unicode() >= 32) && !(c == md && !md.isNull()))
            v += c;
    }
    if (pos < n)
        ++pos;
    else
        rowEnded = true;
    return v;
}

// Returns false only on an abort, with AbortMessage set. True can also mean that there was nothing
// to do. Records are appended to out, which is not cleared here.
bool TImportParser::Parse(const QStringList &lines, int maxRecords, QList<TImportRecord> &out,
                          const std::function<bool()> &cancelled)
{
    Warnings.clear();
    AbortMessage.clear();
    AbortIsError = false;
    Consumed = 0;
    if (lines.isEmpty())
        return true;
    // Work needs either a separator together with a field list, or a first line that supplies the
    // names.
    if (!((!Opt.Separator.isNull() && !ExpImpFields.isEmpty()) || Opt.FirstLineNames))
        return true;
    int first = 0;
    if (Opt.FirstLineNames) {
        ExpImpFields.clear();
        QStringList missing;
        bool any = false;
        for (const QString &name : lines.first().split(Opt.Separator)) {
            QString nm = name.trimmed();
            if (!Opt.Delimiter.isNull() && nm.size() >= 2 && nm.startsWith(Opt.Delimiter) &&
                nm.endsWith(Opt.Delimiter))
                nm = nm.mid(1, nm.size() - 2);
            const int i = ColumnIndex(nm);
            // Unknown names are entered as -1 instead of being left out, so that entry i stays the
            // i-th field of the file. If Title is column 0 and Year column 3, the line
            // "Title,Foo,Year" gives 0, -1, 3.
            ExpImpFields << i;
            if (i < 0)
                missing << nm;
            else
                any = true;
        }
        if (!any) {
            AbortMessage =
                QStringLiteral("You selected \"First Line Contains Field Names\" option\rand no fields "
                               "were found that would correspong to\rdata fields in the database.\rThe "
                               "import function is aborting.");
            return false;
        }
        // Some names were found, so the import goes on with those and only warns about the others.
        if (!missing.isEmpty()) {
            QString m =
                QStringLiteral("You selected \"First Line Contains Field Names\" option, the following\r"
                               "field names in the 1st line of your text file do not have\rcorresponding "
                               "data fields in the database: \r");
            for (const QString &s : missing)
                m += s + QStringLiteral(", ");
            m += QStringLiteral(
                "\rThose fields will not be imported. Only fields listed in\rthe preview window "
                "will be imported.");
            Warnings << m;
        }
        first = 1;
    } else if (Opt.SkipFirstLine) {
        first = 1;
    }
    // Position in the file of the last field that is wanted; later ones are never read. For 2, -1,
    // 0, -1 it is 2.
    int lastMapped = -1;
    for (int i = 0; i < ExpImpFields.size(); ++i)
        if (ExpImpFields[i] >= 0)
            lastMapped = i;
    // No field leads to a column: this ends as a success without records.
    if (lastMapped < 0)
        return true;

    // Memo check on the first data line.
    if (!Opt.MemoDelimiter.isNull() && first < lines.size()) {
        for (int i = 0; i < ExpImpFields.size(); ++i) {
            if (!IsMemoColumn(ExpImpFields[i]))
                continue;
            const QString &line = lines[first];
            int p = 0;
            // Walks to the start of field i by counting separators. For i = 2 and "12;Ann;~x~", p
            // goes 0, 3, 7, where the memo mark is expected.
            for (int k = 0; k < i && p >= 0; ++k) {
                p = int(line.indexOf(Opt.Separator, p));
                if (p >= 0)
                    ++p;
            }
            if (p >= 0 && p < line.size() && !Opt.Delimiter.isNull() && line[p] == Opt.Delimiter &&
                Opt.Delimiter != Opt.MemoDelimiter)
                ++p; // the memo inside a delimited field
            if (p < 0 || p >= line.size() || line[p] != Opt.MemoDelimiter) {
                AbortMessage =
                    QStringLiteral("The MEMO fields are not correctly delimited!\rThe import function is "
                                   "aborting.");
                AbortIsError = true;
                return false;
            }
            // Only the first mapped memo column is checked, and only on this one line.
            break;
        }
    }

    QString t;
    // Joining the lines again lets a delimited value run over several of them, and gives the last
    // line a break as well.
    for (int i = first; i < lines.size(); ++i)
        t += lines[i] + CrLf;
    int pos = 0;
    const int n = int(t.size());
    // A negative maxRecords means no limit. Consumed counts records, not lines, and includes those
    // with errors.
    while (pos < n && (maxRecords < 0 || Consumed < maxRecords)) {
        TImportRecord r;
        // One slot for each table column; columns the file does not supply stay null.
        r.Values.resize(Columns.size());
        bool rowEnded = false;
        // A short line sets rowEnded early, and its remaining columns stay null.
        for (int fi = 0; fi < ExpImpFields.size() && !rowEnded; ++fi) {
            const int col = ExpImpFields[fi];
            bool unclosed = false;
            // Fields without a column are read too, because this is what moves pos on to the next
            // field.
            const QString raw = readField(t, pos, col, fi == lastMapped, rowEnded, unclosed);
            // The first error of a record is kept and later ones do not replace it. An unclosed
            // value has swallowed all the remaining text, so its record is also the last.
            if (unclosed && !r.Error) {
                r.Error = true;
                r.Reason = QStringLiteral("%1: the closing %2 is missing")
                               .arg(col >= 0 ? Columns[col].Name : QStringLiteral("column %1").arg(fi + 1),
                                    QString(Opt.Delimiter));
            }
            if (col >= 0) {
                bool err = false;
                QString reason;
                r.Values[col] = StoreValue(col, raw, err, reason);
                if (err && !r.Error) {
                    r.Error = true;
                    r.Reason = reason;
                }
            }
            if (fi == lastMapped)
                break;
        }
        // When rowEnded is set, readField has already passed the break; skipping again would lose
        // the next record.
        if (!rowEnded) { // the rest of the line is skipped
            while (pos < n && t[pos] != QLatin1Char('\r') && t[pos] != QLatin1Char('\n'))
                ++pos;
            if (pos < n && t[pos] == QLatin1Char('\r'))
                ++pos;
            if (pos < n && t[pos] == QLatin1Char('\n'))
                ++pos;
        }
        out << r;
        ++Consumed;
        // Asked after each record. On a cancel, the records read so far stay in out and Parse
        // still returns true.
        if (cancelled && cancelled())
            break;
    }
    return true;
}

// Converts one raw field to the type of its column. Null means an empty field or, with err set,
// one that did not convert.
QVariant TImportParser::StoreValue(int col, const QString &raw, bool &err, QString &reason) const
{
    const TImportColumn &c = Columns[col];
    // With BlankBarcode set, barcode columns stay null whatever the file holds.
    if (Opt.BlankBarcode)
        for (const QString &b : BarcodeColumns)
            if (!b.isEmpty() && c.Name.toUpper() == b.toUpper())
                return {};
    auto replaced = [this](QString s) {
        if (!Opt.ReplaceText.isEmpty())
            s.replace(Opt.ReplaceText, Opt.ReplaceWith, Qt::CaseSensitive);
        return s;
    };
    if (IsMemoColumn(col)) {
        QString m = raw;
        const QChar md = Opt.MemoDelimiter;
        if (!Opt.Delimiter.isNull() && md != Opt.Delimiter && m.size() >= 2 && m.startsWith(md) &&
            m.endsWith(md))
            m = m.mid(1, m.size() - 2); // a memo inside a delimited field
        // Each line gets its own replacement and a line feed after it, so "a" CR LF "b" is stored
        // as "a\nb\n".
        QStringList lines = m.split(lineBreak());
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        QString v;
        for (const QString &l : lines)
            v += replaced(l) + QLatin1Char('\n');
        return raw.isEmpty() ? QVariant() : QVariant(v);
    }
    const QString v = Opt.Delimiter.isNull() ? unquoted(raw) : raw;
    if (isNumericType(c.Type)) {
        QString s = v.trimmed();
        if (s.isEmpty())
            return {};
        // Group signs go first, then a leading currency sign. In a US locale "$1,234.50" becomes
        // "1234.50" and converts to 1234.5.
        s.remove(Locale.groupSeparator());
        const QString cur = Locale.currencySymbol();
        if (!cur.isEmpty() && s.startsWith(cur))
            s = s.mid(cur.size()).trimmed();
        bool ok = false;
        const double d = Locale.toDouble(s, &ok);
        if (!ok) {
            err = true;
            reason = QStringLiteral("%1: \"%2\" is not a number").arg(c.Name, raw);
            return {};
        }
        // Whole-number columns take the rounded value, so 2.6 is stored as 3.
        if (c.Type == FieldType::Integer || c.Type == FieldType::LargeInt)
            return QVariant(qint64(qRound64(d)));
        return d;
    }
    if (isDateType(c.Type)) {
        const QString s = v.trimmed();
        if (s.isEmpty())
            return {};
        const QString fmt = ImportDateFormat(Opt.DateFormat);
        // For "dd/MM/yyyy" the loose form is "d/M/yyyy", which takes both 5/3/2020 and 05/03/2020;
        // the strict form is tried only if that fails.
        QString loose = fmt; // days and months with or without a leading zero
        loose.replace(QStringLiteral("MM"), QStringLiteral("M"))
            .replace(QStringLiteral("dd"), QStringLiteral("d"));
        QDate d = QDate::fromString(s, loose);
        if (!d.isValid())
            d = QDate::fromString(s, fmt);
        // Qt reads a two-digit year as 19xx. Years before 1950 move up a century, so 24 becomes
        // 2024 while 75 stays 1975. Formats with "yyyy" are left alone.
        if (d.isValid() && !fmt.contains(QStringLiteral("yyyy")) && d.year() < 1950)
            d = d.addYears(100);
        if (!d.isValid()) {
            err = true;
            reason =
                QStringLiteral("%1: \"%2\" is not a date of the form %3").arg(c.Name, raw, Opt.DateFormat);
            return {};
        }
        return d;
    }
    QString s = replaced(v);
    // A delimited value over several lines.
    if (s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'))) {
        QStringList lines = s.split(lineBreak());
        // Only a memo column can hold several lines. It gets here when no memo delimiter is set;
        // its trailing empty lines are dropped and line feeds join the rest.
        if (c.Type != FieldType::Memo) {
            err = true;
            reason = QStringLiteral("%1: \"%2...\" has more than one line").arg(c.Name, lines.first());
            return {};
        }
        while (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        s = lines.join(QLatin1Char('\n'));
    }
    // Runs after the replacement, so a longer ReplaceWith cannot push the text past the column
    // size.
    if (c.Type == FieldType::String && c.Size > 0 && s.size() > c.Size)
        s.truncate(c.Size);
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Lists the mapped columns in file order. It relies on the ExpImpFields that Parse may have
// rebuilt, so it has to run after Parse.
QString TImportParser::PreviewText(const QList<TImportRecord> &records) const
{
    QString out;
    int good = 0;
    for (const TImportRecord &r : records) {
        out += QStringLiteral("===== Record %1 =====").arg(good + 1) + CrLf;
        for (int col : ExpImpFields) {
            if (col < 0)
                continue;
            const QVariant v = r.Values.value(col);
            // Dates are written in the import format, so they can be compared with the file.
            QString text = v.isNull() ? QString()
                           : v.typeId() == QMetaType::QDate
                               ? v.toDate().toString(ImportDateFormat(Opt.DateFormat))
                               : v.toString();
            if (IsMemoColumn(col) || text.contains(QLatin1Char('\n'))) {
                out += QLatin1Char('<') + Columns[col].Name + QStringLiteral(">: ") + CrLf;
                // Stored memos end in a line feed; skipping empty parts avoids a blank line for
                // it, but also hides blank lines within the memo.
                for (const QString &l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    out += l + CrLf;
            } else {
                out += QLatin1Char('<') + Columns[col].Name + QStringLiteral(">: ") + text + CrLf;
            }
        }
        if (r.Error)
            out += QStringLiteral("ERROR: ") + r.Reason + CrLf;
        else
            ++good;
        out += CrLf;
    }
    return out;
}

// Up to five text or memo columns, each followed by a tab, then the reason. Line feeds become
// blanks.
QString NotImportedLine(const TImportParser &p, const TImportRecord &r)
{
    QString line;
    int n = 0;
    for (int i = 0; i < p.Columns.size() && n < 5; ++i) {
        const FieldType t = p.Columns[i].Type;
        if (t != FieldType::String && t != FieldType::Memo)
            continue;
        line += r.Values.value(i).toString().replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\t');
        ++n;
    }
    return line + r.Reason;
}

// First sorts out records with errors and duplicates, then stores the rest in chunks. Errors
// counts values that did not convert; Refused counts duplicates and rows the database turned down.
TImportResult StoreImportRecords(TDM &dm, const QString &table, const TImportParser &p,
                                 QList<TImportRecord> &records, int &lastRecno,
                                 const std::function<void(const QString &)> &status)
{
    TImportResult res;
    const int dup = p.Opt.DupCheck ? p.Opt.DupColumn : -1;
    // Place of the key column, or -1 when the table columns include no ID; then no provisional key
    // is set.
    const int keyCol = p.ColumnIndex(QStringLiteral("ID"));
    QList<int> keep;
    for (int i = 0; i < records.size(); ++i) {
        TImportRecord &r = records[i];
        if (r.Error) {
            ++res.Errors;
            res.NotImported << NotImportedLine(p, r);
            continue;
        }
        if (dup >= 0 && dup < p.Columns.size()) {
            const QString v = r.Values.value(dup).toString().trimmed();
            // An empty value is never looked up, so records without one pass the duplicate check.
            if (!v.isEmpty()) {
                dm.ExecQueryTmp(QStringLiteral("SELECT FIRST 1 1 FROM ") + table +
                                QStringLiteral(" WHERE UPPER(") + p.Columns[dup].Name +
                                QStringLiteral(") = UPPER('") + QuoteSQLText(v) + QStringLiteral("')"));
                // The answer has to be taken before the data set is closed.
                const bool exists = !dm.TmpClientDataSet->IsEmpty();
                dm.TmpClientDataSet->Close();
                if (exists) {
                    r.Reason = QStringLiteral("%1 \"%2\" exists").arg(p.Columns[dup].Name, v);
                    res.NotImported << NotImportedLine(p, r);
                    ++res.Refused;
                    continue;
                }
            }
            if (status)
                status(QStringLiteral("Saving improted records :%1.").arg(keep.size() + 1));
        }
        // Holds positions in records, not copies, so a later refusal can write its reason into the
        // caller's list.
        keep << i;
    }

    TClientDataSet *ds = dm.TmpClientDataSet2;
    // Returns no rows, only the structure of the table, which gives an empty data set to append
    // to.
    const QString blank = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 0");
    int serial = 0;
    auto append = [&](const TImportRecord &r) {
        ds->Append();
        // Values go in by position, so Columns must be in the order of the table's fields.
        for (int c = 0; c < p.Columns.size() && c < ds->FieldCount(); ++c)
            if (!r.Values[c].isNull())
                ds->Fields(c)->SetValue(r.Values[c]);
        // Set after the values, so it overrides an ID from the file. With lastRecno 10 the keys
        // run -11, -12 and so on.
        if (keyCol >= 0)
            ds->Fields(keyCol)->SetValue(-(++serial + lastRecno)); // unique; the key trigger replaces it
        ds->Post();
    };
    constexpr int Chunk = 2000;
    // 4500 kept records make chunks of 2000, 2000 and 500.
    for (int start = 0; start < keep.size(); start += Chunk) {
        const int end = std::min<int>(int(keep.size()), start + Chunk);
        dm.ExecQueryTmp2(blank);
        // Remembered so that the row-by-row pass can give out the same provisional keys again.
        const int serial0 = serial;
        for (int k = start; k < end; ++k)
            append(records[keep[k]]);
        if (status)
            status(QStringLiteral("Saving records."));
        // Zero means that the whole chunk went in. The retry below relies on a failed call having
        // stored none of its rows; otherwise some would be stored twice.
        if (ds->ApplyUpdates(0) == 0) {
            res.Stored += end - start;
            continue;
        }
        // Someone in the chunk was refused: each row on its own.
        serial = serial0;
        for (int k = start; k < end; ++k) {
            // A fresh empty set for each row keeps a refused row from being applied again with the
            // next one.
            dm.ExecQueryTmp2(blank);
            append(records[keep[k]]);
            if (ds->ApplyUpdates(0) == 0) {
                ++res.Stored;
            } else {
                TImportRecord &r = records[keep[k]];
                r.Reason = ds->LastApplyError();
                res.NotImported << NotImportedLine(p, r);
                ++res.Refused;
            }
        }
    }
    ds->Close();
    // Moves on by all records, not just the stored ones. At most that many keys were used, so the
    // next call cannot repeat one: from 10, three records lead to 13 and a next key of -14.
    lastRecno += int(records.size());
    return res;
}
