/*
 * Turns loan rows into receipt lines and lays those lines out on pages. FromTemplate looks for a
 * list block and fills the template through either the field or the list mode, while BuiltIn
 * composes a fixed layout and notes where each loan ends, so that PrintReceipt can break pages
 * between loans. All the filling reads the current row of one shared loans set, so the position of
 * its cursor decides what a marker yields, and code that walks the set has to mind where it leaves
 * it.
 */
#include "Receipt.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "FormatSettings.h"
#include "LoanRules.h"
#include "PageCanvas.h"

#include <QFile>
#include <QLocale>
#include <cmath>

namespace {

const QString ListStart = QStringLiteral("<LIST_START>");
const QString ListEnd = QStringLiteral("<LIST_END>");
const QString FieldMarker = QStringLiteral("FIELD<");

void replaceFirst(QString &line, const QString &marker, const QString &value)
{
    const int at = line.indexOf(marker);
    if (at >= 0)
        line.replace(at, marker.size(), value);
}

// A missing set, an empty column name and an unknown column all give an empty text, so a mistyped
// column leaves a gap in the receipt and does not stop it.
QString columnText(TClientDataSet *ds, const QString &column)
{
    TField *f = column.isEmpty() || !ds ? nullptr : ds->FindField(column);
    return f ? f->DisplayText() : QString();
}

// Walks the rows of ds; the cursor goes back where it was.
template <class Fn> void eachRow(TClientDataSet *ds, Fn fn)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // FromTemplate relies on this position: filling a template can walk the same set in the middle
    // of its own loop over the rows, which would otherwise lose its place.
    const int at = ds->RecNo();
    for (ds->First(); !ds->Eof(); ds->Next())
        fn();
    if (at > 0)
        ds->SetRecNo(at);
}

} // namespace

TReceipt::TReceipt(const TReceiptSource &src) : S(src) {}

QString TReceipt::field(const QString &column) const
{
    return columnText(S.Loans, column);
}

// Needs a loans set, which is not checked here; the callers ask only from inside eachRow. A row
// without a date does not count.
bool TReceipt::loanedFromToday() const
{
    TField *f = S.Loans->FindField(S.LoanDateField);
    return f && !f->IsNull() && f->AsDate() >= S.Today;
}

// Stricter than loanedFromToday: the column is fixed and the day must match exactly, so a loan
// dated tomorrow appears in list mode but not in a block.
bool TReceipt::loanedToday() const
{
    TField *f = S.Loans->FindField(QStringLiteral("LOANDATE"));
    return f && !f->IsNull() && f->AsDate() == S.Today;
}

QStringList TReceipt::ItemLines(int number) const
{
    QStringList out{QString::number(number) + QStringLiteral(") ") + field(S.TitleField)};
    const QString barcode = field(QStringLiteral("I_BARCODE"));
    if (!barcode.isEmpty())
        out << QStringLiteral("    ") + barcode;
    if (S.UseQuantity)
        out << QStringLiteral("    Quantity : ") + field(S.QtyOutField);
    out << QStringLiteral("    Loan Date: ") + field(S.LoanDateField);
    out << QStringLiteral("    Due: ") + field(S.DueDateField);
    if (S.ShowFines)
        if (TField *f = S.Loans->FindField(QStringLiteral("FINE"))) {
            // The text decides whether there is a fine to show, the number how it is shown: "0"
            // and "0.00" give no line, and the sign is dropped, so -4.5 prints as a positive
            // amount.
            const QString text = f->AsString();
            if (!text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("0.00"))
                out << QStringLiteral("    Fine : ") + QLocale().currencySymbol() +
                           FloatToFixed2(std::fabs(f->AsFloat()), FormatSettings().DecimalSeparator);
        }
    return out;
}

QString TReceipt::replaceMarkers(QString line) const
{
    replaceFirst(line, QStringLiteral("<BORROWER>"), S.BorName);
    replaceFirst(line, QStringLiteral("<DATE>"), DateToStr(S.Today));
    return line;
}

// A line "Books: <BOOK_LIST> end" gives the item lines first and then "Books:  end". Without a
// matching loan only that remainder is written. One list marker is handled per line, with
// "<BOOK_LIST>" taking precedence over "<ITEM_LIST>".
QStringList TReceipt::FillReceiptTemplate(const QStringList &lines)
{
    QStringList out;
    for (const QString &original : lines) {
        QString line = replaceMarkers(original);
        int at = line.indexOf(QStringLiteral("<BOOK_LIST>"));
        if (at < 0)
            at = line.indexOf(QStringLiteral("<ITEM_LIST>"));
        if (at >= 0) {
            // Both list markers are 11 characters long, so one length serves either; a marker of
            // another length would need its own.
            line.remove(at, 11);
            int n = 0;
            eachRow(S.Loans, [&] {
                if (!loanedFromToday())
                    return;
                out << ItemLines(++n) << QString();
            });
        }
        out << line;
    }
    return out;
}

// In "Due FIELD<LOAN:DUEDATE>" the prefix at 4 is removed first, which leaves the colon at 8 and
// the bracket at 16. The table is then the 4 characters from 4, the column the 7 from 9, and the
// 13 characters from 4 on give way to the value. Without a colon or closing bracket the line comes
// back with just the prefix gone.
QString TReceipt::ExpandFieldMarker(const QString &line)
{
    QString out = line;
    const int at = out.indexOf(FieldMarker);
    if (at < 0)
        return out;
    out.remove(at, FieldMarker.size());
    const int colon = out.indexOf(QLatin1Char(':'), at);
    const int close = colon < 0 ? -1 : out.indexOf(QLatin1Char('>'), colon + 1);
    if (close < 0)
        return out;
    const QString value = GetFieldMarkerValue(out.mid(at, colon - at), out.mid(colon + 1, close - colon - 1));
    out.replace(at, close - at + 1, value);
    return out;
}

QString TReceipt::GetFieldMarkerValue(const QString &table, const QString &column)
{
    // Even a borrower column needs an active loans set with rows; without one every marker becomes
    // empty.
    if (table.isEmpty() || column.isEmpty() || !S.Loans || !S.Loans->Active() || S.Loans->IsEmpty())
        return {};
    if (table == QLatin1String("LOAN"))
        return field(column);
    // Holds the table and a condition whose last quote is still open; the query below closes it.
    // It stays empty for an unknown table or a missing key, and then no query runs.
    QString where;
    if (table == QLatin1String("BORROWERS"))
        where = S.BorIdno.isEmpty()
                    ? QString()
                    : BORROWERS + QStringLiteral(" WHERE BOR_IDNO='") + QuoteSQLText(S.BorIdno);
    else if (table == QLatin1String("INVENTORY")) {
        const QString idno = field(QStringLiteral("ITEM_IDNO"));
        where = idno.isEmpty() ? QString() : INVENTORY + QStringLiteral(" WHERE IDNO='") + QuoteSQLText(idno);
    } else if (table == QLatin1String("ITEMS")) {
        const QString id = field(QStringLiteral("ITEM_ID"));
        where = id.isEmpty() ? QString() : ITEMS + QStringLiteral(" WHERE ID='") + QuoteSQLText(id);
    }
    if (where.isEmpty())
        return {};
    // The column only picks a value out of the row; it never reaches the SQL.
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + where + QLatin1Char('\''));
    TClientDataSet *t = DM->TmpClientDataSet2;
    t->First();
    return t->IsEmpty() ? QString() : columnText(t, column);
}

QStringList TReceipt::FillFieldTemplate(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << ExpandFieldMarker(replaceMarkers(line));
    return out;
}

// A marker counts only when it is the whole line, so surrounding spaces disable it. A start line
// may be missing or lie after the end, which the caller has to test.
void TReceipt::FindListBlock(const QStringList &lines, int &start, int &end)
{
    start = end = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] == ListStart)
            start = i;
        else if (lines[i] == ListEnd)
            end = i;
    }
    if (end < 0)
        start = -1;
}

bool TReceipt::HasFieldMarkers(const QStringList &lines)
{
    for (const QString &l : lines)
        if (l.contains(FieldMarker))
            return true;
    return false;
}

// One field marker anywhere switches the whole template to field mode, where list markers stay in
// the text as they are.
QStringList TReceipt::fill(const QStringList &lines)
{
    return HasFieldMarkers(lines) ? FillFieldTemplate(lines) : FillReceiptTemplate(lines);
}

QStringList TReceipt::FromTemplate(const QStringList &lines)
{
    int start = -1, end = -1;
    FindListBlock(lines, start, end);
    QStringList out;
    TClientDataSet *ds = S.Loans;
    if (start < 0 || end < start || !ds || !ds->Active()) {
        out = fill(lines);
    } else {
        // The marker lines are found again in each filled copy: a book-list
        // marker above the block moves them down by the lines it inserts.
        const auto part = [&](int which) {
            const QStringList filled = fill(lines);
            int s = -1, e = -1;
            FindListBlock(filled, s, e);
            return which < 0    ? filled.mid(0, s)
                   : which == 0 ? filled.mid(s + 1, e - s - 1)
                                : filled.mid(e + 1);
        };
        // The part above the block takes its loan fields from the first row, and the part below it
        // from the last row, whether or not those loans are of today.
        ds->First();
        out << part(-1);
        for (ds->First(); !ds->Eof(); ds->Next())
            if (loanedToday())
                out << part(0);
        ds->Last();
        out << part(1);
    }
    if (ds && ds->Active())
        ds->First();
    return out;
}

TReceiptText TReceipt::BuiltIn(bool printed)
{
    TReceiptText t;
    QString date = DateToStr(S.Today) + QStringLiteral("  ");
    t.Lines << QString();
    if (printed) {
        if (!S.Heading.isEmpty())
            t.Lines << date + S.Heading + QStringLiteral("   ") << QString();
        else
            t.Lines << date;
    } else {
        t.Lines << date;
        if (!S.Heading.isEmpty())
            t.Lines << S.Heading + QStringLiteral("   ");
        t.Lines << QString();
    }
    t.Lines << QStringLiteral("Borrowed By: ") + S.BorName << QString() << QString();
    int n = 0;
    eachRow(S.Loans, [&] {
        if (!loanedFromToday())
            return;
        // The count after a loan's lines marks its end. A printed receipt with a heading has 6
        // lines before the loans, so a first loan of 4 lines ends at 10.
        t.Lines << ItemLines(++n);
        t.LoanEnds << int(t.Lines.size());
    });
    if (S.Loans && S.Loans->Active())
        S.Loans->First();
    return t;
}

bool ReadReceiptTemplate(const QString &path, QStringList &lines)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    // A byte order mark or a carriage return left in the text would keep a line from equalling a
    // block marker.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QLatin1Char('\r'));
    // Only one final line break is dropped, so an intended empty last line survives. An empty file
    // succeeds with no lines, and a failed read leaves the caller's list untouched.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return true;
}

void PrintReceiptLine(TPageCanvas &c, const QString &text)
{
    if (c.LinesLeft() < 5) {
        c.NewPage();
        c.Home();
    }
    // The dots come on top of the 100 characters, so a text of 101 prints as 103.
    c.Println(text.size() > 100 ? text.left(100) + QStringLiteral("...") : text);
}

TReportDocument PrintReceipt(const TReceiptText &text)
{
    TPageCanvas c;
    c.SetMargins(0.2, 0.2, 0.2, 0.2);
    c.BeginDoc(QStringLiteral("Rave Report"));
    c.Home();
    int next = 0;
    for (int i = 0; i < text.Lines.size(); ++i) {
        PrintReceiptLine(c, text.Lines[i]);
        if (next < text.LoanEnds.size() && text.LoanEnds[next] == i + 1) {
            ++next;
            if (next < text.LoanEnds.size() && c.LinesLeft() < 5) {
                c.NewPage();
                c.Home();
            }
        }
    }
    c.EndDoc();
    return c.TakeDocument();
}
