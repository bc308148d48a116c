/*
 * Turns a window's search inputs, sorts and page position into Firebird queries, and joins the
 * rows of a page that was read along an index. Build takes the conditions from WherePieces and the
 * order from OrderBy, then looks for a page form that sorts fewer rows: starting after the
 * previous page's end, bounding the leading column, splitting off rows without an outer joined
 * row, or walking the leading index. A helper that meets a text of another shape returns nothing
 * or the text unchanged, and Build goes on with a plainer form. TPaging keeps the row range and
 * the page ends, which hold only while the query text stays the same. The reads of a walk are not
 * yet a page: MergeWalkedPage orders their ties or refuses them.
 */
#include "ListQuery.h"

#include "ClientDataSet.h"
#include "DataModule.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

// Returns the message for the user, empty when the condition passes. One pass follows quotes and
// parentheses and copies the text outside quotes into words, with a blank for each quoted
// character. So NAME = 'DROP IT' passes the word test below, while DROP outside quotes does not.
QString CheckConditionText(const QString &condition)
{
    const QString s = condition;
    QChar quote;
    int depth = 0;
    QString words; // the text outside quotes, upper case
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A doubled quote needs no case of its own: in 'O''BRIEN' the second quote closes the text
        // and the third opens it again at once.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            words += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            words += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char(';'))
            return QStringLiteral("A search condition cannot hold \";\".");
        if ((c == QLatin1Char('-') && s.mid(i, 2) == QLatin1String("--")) ||
            (c == QLatin1Char('/') && s.mid(i, 2) == QLatin1String("/*")))
            return QStringLiteral("A search condition cannot hold a comment.");
        if (c == QLatin1Char('('))
            ++depth;
        // Tested at each closing parenthesis and not only at the end: ") OR (" balances in total,
        // but would close the parentheses WherePieces puts around the condition.
        if (c == QLatin1Char(')') && --depth < 0)
            return QStringLiteral("The parentheses of the search condition do not match.");
        words += c.toUpper();
    }
    if (!quote.isNull())
        return QStringLiteral("A quoted text of the search condition is not closed.");
    if (depth != 0)
        return QStringLiteral("The parentheses of the search condition do not match.");
    // Whole words only: OFFSET and LAST_UPDATE pass although they contain SET and UPDATE. A column
    // whose name is one of these words passes when it is quoted, as quoted text is blank in words.
    static const QRegularExpression statement(QStringLiteral(
        "\\b(INSERT|UPDATE|DELETE|MERGE|DROP|ALTER|CREATE|RECREATE|EXECUTE|GRANT|REVOKE|COMMIT|"
        "ROLLBACK|SET|DECLARE|UNION|ORDER|GROUP|ROWS|FIRST|SKIP|INTO)\\b"));
    if (statement.match(words).hasMatch())
        return QStringLiteral("A search condition can only be a condition, not a statement.");
    // SELECT is refused only as the first word, so a condition such as ID IN (SELECT ...) can be
    // used.
    static const QRegularExpression bareSelect(QStringLiteral("^\\s*SELECT\\b"));
    if (bareSelect.match(words).hasMatch())
        return QStringLiteral("A search condition can only be a condition, not a statement.");
    return {};
}

// ---- paging ----

void TPaging::Reset(int pageSize)
{
    // The page ends belong to the old query and go with it. A page size of 0 or less turns paging
    // off: the moves return false and RowsClause adds nothing.
    KeysetSelect.clear();
    PageEnds.clear();
    PageSize = qMax(0, pageSize);
    First = 1;
    Last = PageSize;
    RecCount = 0;
    TotRecCount = -1;
}

void TPaging::ToFirstPage()
{
    if (PageSize > 0) {
        First = 1;
        Last = PageSize;
    }
}

bool TPaging::PageDown()
{
    if (PageSize <= 0)
        return false;
    // With 50 rows a page, 1 to 50 becomes 51 to 100. The record count is not consulted, so the
    // range can pass the last row.
    First = Last + 1;
    Last += PageSize;
    return true;
}

bool TPaging::PageUp()
{
    if (PageSize <= 0)
        return false;
    // Never before row 1, and Last follows from First so that the page keeps its full size: from
    // 21 with 50 rows the range becomes 1 to 50.
    First = qMax(1, First - PageSize);
    Last = First + PageSize - 1;
    return true;
}

bool TPaging::GoToPage(const QString &text)
{
    if (PageSize <= 0 || text.trimmed().isEmpty())
        return false;
    bool ok = false;
    // Counted in 64 bits, so that page 50000000 of 50 rows, 2.5 billion, is refused instead of
    // wrapping round in an int. Page 3 gives rows 101 to 150. A refused text leaves the range as
    // it was.
    const qint64 p = text.trimmed().toLongLong(&ok);
    if (!ok || p <= 0 || p * PageSize > std::numeric_limits<int>::max())
        return false;
    First = int((p - 1) * PageSize + 1);
    Last = int(p * PageSize);
    return true;
}

int TPaging::PageNumber() const
{
    // Derived from First, so there is no page number to keep in step: 101 with 50 rows a page is
    // (101 - 1) / 50 + 1 = 3.
    return PageSize > 0 ? (First - 1) / PageSize + 1 : 1;
}

QString TPaging::RowsClause() const
{
    if (PageSize <= 0)
        return {};
    return QStringLiteral(" ROWS %1 TO %2").arg(First).arg(Last);
}

// Reading the number waits for a pending count, so code that must not block asks Known first. If
// the future throws, the fallback gives the number, and 0 stands in when that throws or is not
// set. The future and the fallback are then dropped, so later reads return the stored number at
// once.
TRecordCount::operator int() const
{
    if (FPending.valid()) {
        try {
            FValue = int(FPending.get());
        } catch (const std::exception &) {
            try {
                FValue = FFallback ? FFallback() : 0;
            } catch (const std::exception &) {
                FValue = 0;
            }
        }
        FPending = {};
        FFallback = {};
    }
    return FValue;
}

void TRecordCount::Await(std::shared_future<qint64> future, std::function<int()> fallback)
{
    FValue = -1;
    FPending = std::move(future);
    FFallback = std::move(fallback);
}

bool TRecordCount::Known() const
{
    // A wait of zero seconds only asks for the state. With nothing pending the stored number
    // counts as known.
    return !FPending.valid() || FPending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QString TPaging::Counter(int recNo) const
{
    // This test has to come first, because the comparison below converts the count and would wait
    // for it. Row 3 of a page that starts at 51 shows as 53/... and later as 53/120.
    if (!TotRecCount.Known()) // filled in when the count arrives
        return QStringLiteral("%1/...").arg(PageSize > 0 ? recNo + First - 1 : recNo);
    if (TotRecCount <= 0)
        return QStringLiteral("0/0");
    const int n = PageSize > 0 ? recNo + First - 1 : recNo;
    return QStringLiteral("%1/%2").arg(n).arg(int(TotRecCount));
}

// Stores the order values of the last row of the current page. It has to be called while First
// still stands on the page that was read, since PageNumber is the key. Another query text means
// another search or order, in which the old ends say nothing, so they are dropped.
void TPaging::RememberPageEnd(const QString &select, const QStringList &values)
{
    if (select != KeysetSelect) {
        PageEnds.clear();
        KeysetSelect = select;
    }
    PageEnds.insert(PageNumber(), values);
}

// For page 3 this is the end of page 2. Null on page 1, for another query text, or when the page
// before was not read, as after a jump by GoToPage; Build then counts rows instead. The pointer
// goes into PageEnds and holds until that map changes.
const QStringList *TPaging::StartAfter(const QString &select) const
{
    const int page = PageNumber();
    if (PageSize <= 0 || page <= 1 || select != KeysetSelect)
        return nullptr;
    const auto it = PageEnds.constFind(page - 1);
    return it == PageEnds.constEnd() ? nullptr : &it.value();
}

// The SQL text of a value for AfterCondition. NULL is written without quotes, so a text field that
// holds the word NULL, written 'NULL', cannot be taken for it. An empty result means there is no
// field or its type has no literal here, so it cannot be used as a page end.
QString KeysetLiteral(const TField *f)
{
    if (!f)
        return {};
    if (f->IsNull())
        return QStringLiteral("NULL");
    const QVariant v = f->Value();
    switch (f->DataType()) {
    case FieldType::String:
        return QLatin1Char('\'') + QuoteSQLText(v.toString()) + QLatin1Char('\'');
    case FieldType::Integer:
    case FieldType::LargeInt:
        return QString::number(v.toLongLong());
    case FieldType::BCD:
        return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Date:
        return QLatin1Char('\'') + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    default:
        return {};
    }
}

// Reads the active indexes and the collated columns of the source's table, using ds as a working
// set, and then decides whether OrphanTable can stay. IndexesKnown turns true only after the whole
// read. While it is false, BoundsPage assumes a usable index and Build makes no walk.
void LoadIndexes(TColumnSource &src, TClientDataSet *ds)
{
    src.Indexes.clear();
    src.IndexesKnown = false;
    if (!DM || src.Table.isEmpty())
        return;
    try {
        // The indexes' columns; then, without an index name, the collated columns.
        const QString table = QuoteSQLText(src.Table.trimmed().toUpper());
        // Both lists come in one round trip: index rows carry a name, collated columns have NULL
        // in its place. The order by name and position brings the columns of an index together and
        // in their key order, which the loop below relies on. Expression indexes are left out, as
        // they have no plain column to compare.
        DM->ExecQueryReadOnly(
            ds, QStringLiteral("SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_TYPE, 0), "
                               "TRIM(S.RDB$FIELD_NAME), S.RDB$FIELD_POSITION FROM RDB$INDICES I JOIN "
                               "RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE "
                               "I.RDB$RELATION_NAME = '") +
                    table +
                    QStringLiteral(
                        "' AND I.RDB$EXPRESSION_BLR IS NULL AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
                        "UNION ALL SELECT NULL, 0, TRIM(R.RDB$FIELD_NAME), 0 FROM RDB$RELATION_FIELDS R "
                        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE "
                        "R.RDB$RELATION_NAME = '") +
                    table +
                    QStringLiteral(
                        "' AND COALESCE(R.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) <> 0 ORDER BY 1, 4"));
        src.Collated.clear();
        QString last;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (ds->Fields(0)->IsNull()) {
                src.Collated << ds->Fields(2)->AsString().toUpper();
                continue;
            }
            const QString name = ds->Fields(0)->AsString();
            // A new name starts a new entry and the same name adds to the last one: IX1 A, IX1 B,
            // IX2 A gives the entries (A, B) and (A).
            if (name != last || src.Indexes.isEmpty())
                src.Indexes.append({{}, ds->Fields(1)->AsInteger() == 1});
            last = name;
            src.Indexes.last().first << ds->Fields(2)->AsString().toUpper();
        }
        ds->Close();
        src.IndexesKnown = true;
    } catch (const std::exception &) {
        src.Indexes.clear();
    }
    if (src.OrphanTable.isEmpty())
        return;
    const QString table = QuoteSQLText(src.Table.trimmed().toUpper());
    try {
        // The list of keys is kept only when active triggers of at least two tables refer to it
        // and the source's own table is one of them. A split page takes its rows without a joined
        // row from this list alone, so rows would be absent from the page if nothing kept the list
        // up to date.
        DM->ExecQueryReadOnly(
            ds, QStringLiteral("SELECT COUNT(DISTINCT T.RDB$RELATION_NAME), "
                               "SUM(IIF(T.RDB$RELATION_NAME = '") +
                    table +
                    QStringLiteral("', 1, 0)) FROM RDB$DEPENDENCIES D JOIN RDB$TRIGGERS T ON "
                                   "T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME WHERE D.RDB$DEPENDENT_TYPE = 2 "
                                   "AND D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$DEPENDED_ON_NAME = '") +
                    QuoteSQLText(src.OrphanTable.trimmed().toUpper()) +
                    QStringLiteral("' AND COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0"));
        // The count is tested first: with no such trigger it is 0, and the sum, which SQL gives as
        // NULL over no rows, is not read.
        const bool kept = ds->Fields(0)->AsInteger() >= 2 && ds->Fields(1)->AsInteger() > 0;
        ds->Close();
        if (!kept)
            src.OrphanTable.clear();
    } catch (const std::exception &) {
        // Without the name OrphanSplitPage finds no source and Build uses another page form, so a
        // failed check does not change which rows are listed.
        src.OrphanTable.clear();
    }
}

// ---- sorts ----

void TSortState::TitleClick(int index, const QString &column)
{
    MenuSort.clear();
    DefaultActive = false;
    // Has to be worked out before TitleIndex changes. Clicks on column 2 sort it ascending,
    // descending, ascending; a click on column 4 then starts ascending.
    TitleDesc = index == TitleIndex && !TitleDesc;
    TitleIndex = index;
    TitleColumn = column;
}

void TSortState::MenuSortOnly(int index, const QString &column, bool desc)
{
    MenuSort.clear();
    DefaultActive = false;
    TitleDesc = desc;
    TitleIndex = index;
    TitleColumn = column;
}

void TSortState::MenuAdd(const QString &column, bool desc)
{
    // The first column added from the menu keeps the title's sort in front of it: with NAME
    // descending by title, adding CITY gives NAME descending, then CITY. Clearing the title
    // afterwards makes the next title click start ascending.
    if (MenuSort.isEmpty() && TitleIndex >= 0 && !TitleColumn.isEmpty())
        MenuSort.append({TitleColumn, TitleDesc});
    DefaultActive = false;
    TitleDesc = false;
    MenuSort.append({column, desc});
    TitleIndex = -1;
    TitleColumn.clear();
}

void TSortState::SetDefault(const QStringList &lines)
{
    DefaultSort = lines;
    // An empty list turns the default sort off and leaves the menu sort in place; a list with
    // lines replaces it.
    DefaultActive = !lines.isEmpty();
    if (DefaultActive)
        MenuSort.clear();
}

void TSortState::LoadDefault(const QStringList &fileLines, const std::function<bool(const QString &)> &known)
{
    DefaultSort.clear();
    QStringList lines;
    for (const QString &l : fileLines)
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    // A file without lines clears DefaultSort but leaves DefaultActive alone, which has no effect
    // on the order, as the flag counts only together with lines.
    if (lines.isEmpty())
        return;
    const QString first = lines.first();
    // The first line may hold the switch, as DefaultFileLines writes it. Without one the first
    // line is taken as a column and the default sort stays off.
    if (first.section(QLatin1Char('='), 0, 0).trimmed().toUpper() == QLatin1String("ACTIVE")) {
        DefaultActive = first.section(QLatin1Char('='), 1).trimmed().toUpper() == QLatin1String("Y");
        lines.removeFirst();
    } else {
        DefaultActive = false;
    }
    for (const QString &l : lines) {
        const QString name = l.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        // The line is kept whole, not just its name, because OrderBy reads the direction from its
        // last character. Columns that known refuses are dropped, so the list can come out shorter
        // than the file.
        if (!name.isEmpty() && (!known || known(name)))
            DefaultSort << l;
    }
}

QStringList TSortState::DefaultFileLines() const
{
    QStringList out{DefaultActive ? QStringLiteral("ACTIVE=Y") : QStringLiteral("ACTIVE=N")};
    out += DefaultSort;
    return out;
}

QStringList TSortState::SortColumns() const
{
    QStringList out;
    // The same precedence as in OrderBy: default sort, then menu sort, then title. The two have to
    // stay in step, or the columns named here would differ from those the query sorts by.
    if (DefaultActive && !DefaultSort.isEmpty()) {
        for (const QString &l : DefaultSort)
            out << l.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
    } else if (!MenuSort.isEmpty()) {
        for (const auto &m : MenuSort)
            out << m.first;
    } else if (TitleIndex >= 0 && !TitleColumn.isEmpty()) {
        out << TitleColumn;
    }
    return out;
}

bool TSortState::TitleSortAtOpen(int minDefaultLines) const
{
    // True unless an active default sort has enough lines. With two lines and a minimum of 3 the
    // title sort is used; a minimum of 0 counts as 1.
    return !(DefaultActive && !DefaultSort.isEmpty() && DefaultSort.size() >= qMax(1, minDefaultLines));
}

// ---- builder ----

QStringList TListQueryBuilder::FieldChoices(const QStringList &leading, bool appendAll) const
{
    QStringList out;
    for (const QString &l : leading) {
        const QString n = l.trimmed().toUpper();
        if (!n.isEmpty() && HasColumn(n) && !out.contains(n))
            out << n;
    }
    // Every column is offered when asked for, and also when none of the leading names exists, so
    // that the choice is not left empty while the sources have columns. A name found in two
    // sources appears once.
    if (appendAll || out.isEmpty())
        for (const TColumnSource &s : Sources)
            for (const QString &c : s.Columns)
                if (!out.contains(c))
                    out << c;
    return out;
}

const TColumnSource *TListQueryBuilder::SourceOf(const QString &column) const
{
    const QString c = column.trimmed().toUpper();
    // The first source that has the name wins, so the order of Sources decides which alias a
    // shared name such as ID gets. The pointer goes into Sources and holds until that list
    // changes.
    for (const TColumnSource &s : Sources)
        if (s.Columns.contains(c))
            return &s;
    return nullptr;
}

TColumnKind TListQueryBuilder::KindOf(const QString &column) const
{
    const TColumnSource *s = SourceOf(column);
    if (!s)
        return ckOther;
    const int i = s->Columns.indexOf(column.trimmed().toUpper());
    // Kinds runs parallel to Columns but may be shorter; a column beyond its end counts as
    // ckOther.
    return i < s->Kinds.size() ? s->Kinds.at(i) : ckOther;
}

QStringList TListQueryBuilder::AggregateNames(const QString &columnPart)
{
    // SUM(QTY) AS TOTAL, COUNT(*) AS N gives TOTAL and N. The argument may hold no parentheses of
    // its own, so that a match cannot run on into the next column.
    static const QRegularExpression re(
        QStringLiteral("\\b(?:SUM|COUNT|MIN|MAX|AVG)\\s*\\([^()]*\\)\\s+AS\\s+([A-Z_][A-Z0-9_$]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = re.globalMatch(columnPart); it.hasNext();) {
        const QString n = it.next().captured(1).toUpper();
        if (!out.contains(n))
            out << n;
    }
    return out;
}

QString TListQueryBuilder::Qualified(const QString &column) const
{
    // An empty result means that no source has the column and it is no aggregate; OrderBy drops
    // such a term. NAME of a source with alias A becomes A. followed by the quoted name.
    const TColumnSource *s = SourceOf(column);
    if (!s) // an aggregate goes by its name; the window turns it back into the sum
        return Aggregates.contains(column.trimmed().toUpper()) ? QuoteIdentifier(column.trimmed().toUpper())
                                                               : QString();
    const QString q = QuoteIdentifier(column);
    return s->Alias.isEmpty() ? q : s->Alias + QLatin1Char('.') + q;
}

QStringList TListQueryBuilder::WherePieces(const TSearchInputs &in) const
{
    QStringList pieces;
    // A barcode stands in for the find text, the date and the memo, which are all ignored then;
    // the fixed conditions still apply. Build uses the same test to leave out the sort.
    if (!in.Barcode.trimmed().isEmpty() && HasColumn(BarcodeColumn)) {
        pieces << QLatin1Char('(') + Qualified(BarcodeColumn) + QStringLiteral("='") +
                      QuoteSQLText(in.Barcode.trimmed()) + QStringLiteral("')");
        for (const QString &c : in.Conditions)
            if (!c.trimmed().isEmpty())
                pieces << QLatin1Char('(') + c.trimmed() + QLatin1Char(')');
        return pieces;
    }
    // Both sides are in upper case, so the search ignores case. The ESCAPE clause belongs to
    // EscapeLikeText, without which a typed % could not be told from a wildcard.
    if (!in.FindText.isEmpty() && HasColumn(in.FindColumn))
        pieces << QStringLiteral("(UPPER(") + Qualified(in.FindColumn) + QStringLiteral(") LIKE '%") +
                      EscapeLikeText(in.FindText.toUpper()) + QStringLiteral("%' ESCAPE '\\')");
    if (in.DateOp >= 1 && in.DateOp <= 3 && in.Date.isValid() && HasColumn(DateColumn)) {
        // Indexed by DateOp, 1 before, 2 on, 3 after the date; the opening quote is part of the
        // operator and the closing one follows the date. The range test above keeps the index
        // inside the array.
        static const char *ops[] = {"", "<'", "='", ">'"};
        pieces << QLatin1Char('(') + Qualified(DateColumn) + QLatin1String(ops[in.DateOp]) +
                      DateToSQLText(in.Date) + QStringLiteral("')");
    }
    // The parentheses keep an OR inside the memo together: X=1 OR Y=2 is joined to the other
    // pieces as (X=1 OR Y=2) AND ..., not split by the AND. Line breaks become blanks.
    if (!in.Memo.trimmed().isEmpty())
        pieces << QLatin1Char('(') +
                      QString(in.Memo)
                          .replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" "))
                          .trimmed() +
                      QLatin1Char(')');
    for (const QString &c : in.Conditions)
        if (!c.trimmed().isEmpty())
            pieces << QLatin1Char('(') + c.trimmed() + QLatin1Char(')');
    return pieces;
}

QString TListQueryBuilder::Where(const TSearchInputs &in) const
{
    const QStringList p = WherePieces(in);
    const QString conditions = p.join(QStringLiteral(" AND "));
    // A grouped query puts its conditions after GROUP BY, as HAVING, where they can test the sums.
    // The grouping is returned even when there is no condition.
    if (!GroupByPart.isEmpty())
        return GroupByPart + (p.isEmpty() ? QString() : QStringLiteral(" HAVING ") + conditions);
    return p.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions;
}

QString TListQueryBuilder::FallbackOrderBy() const
{
    if (!DefaultOrderBy.isEmpty())
        return DefaultOrderBy;
    // The title column, then the key to settle equal titles; the key is left out when it is the
    // title column itself.
    QStringList cols;
    if (HasColumn(TitleColumn))
        cols << Qualified(TitleColumn);
    if (HasColumn(KeyColumn) && KeyColumn.toUpper() != TitleColumn.toUpper())
        cols << Qualified(KeyColumn);
    return cols.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
}

QString TListQueryBuilder::OrderBy(const TSortState &sort) const
{
    QStringList cols;
    if (sort.DefaultActive && !sort.DefaultSort.isEmpty()) {
        for (const QString &l : sort.DefaultSort) {
            // A line is a column name, then "=" and more text, and a final "~" means descending. A
            // name that is no longer a column gives an empty text and is skipped; when all are
            // skipped, the fallback order below applies.
            const QString q = Qualified(l.section(QLatin1Char('='), 0, 0));
            if (!q.isEmpty())
                cols << q + (l.endsWith(QLatin1Char('~')) ? QStringLiteral(" DESC") : QString());
        }
    } else if (!sort.MenuSort.isEmpty()) {
        for (const auto &m : sort.MenuSort) {
            const QString q = Qualified(m.first);
            if (!q.isEmpty())
                cols << q + (m.second ? QStringLiteral(" DESC") : QString());
        }
    } else if (sort.TitleIndex >= 0 && HasColumn(sort.TitleColumn)) {
        cols << Qualified(sort.TitleColumn) + (sort.TitleDesc ? QStringLiteral(" DESC") : QString());
        // A title sort adds the key, so that rows with the same title value keep one order.
        // Default and menu sorts get it from PageOrder instead, and only for a page that can use
        // it.
        if (HasColumn(KeyColumn) && sort.TitleColumn.toUpper() != KeyColumn.toUpper())
            cols << Qualified(KeyColumn);
    }
    if (cols.isEmpty())
        return FallbackOrderBy();
    return QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
}

// Puts the table of the ordering column first: FROM ORD O JOIN CUST C ON O.CID = C.ID led by
// C.NAME becomes FROM CUST C JOIN ORD O ON O.CID = C.ID. Inner joins give the same rows in either
// order, outer ones do not, so a FROM part with an outer join, or one this pattern cannot read,
// comes back unchanged.
QString TListQueryBuilder::FromLedBy(const QString &column) const
{
    static const QRegularExpression outer(QStringLiteral("\\b(LEFT|RIGHT|FULL|OUTER|CROSS|NATURAL)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression join(QStringLiteral("\\s+JOIN\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression head(
        QStringLiteral("^\\s*FROM\\s+(\\S+)\\s+([A-Za-z_][A-Za-z0-9_$]*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression joined(
        QStringLiteral("^(\\S+)\\s+([A-Za-z_][A-Za-z0-9_$]*)\\s+ON\\s+(.+)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression aliasRef(QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_$]*)\\s*\\."));
    const QString alias = column.section(QLatin1Char('.'), 0, 0).toUpper();
    if (!column.contains(QLatin1Char('.')) || outer.match(FromPart).hasMatch())
        return FromPart;
    const QStringList parts = FromPart.split(join);
    const auto h = head.match(parts.first());
    if (parts.size() < 2 || !h.hasMatch() || h.captured(2).toUpper() == alias)
        return FromPart;
    for (int i = 1; i < parts.size(); ++i) {
        const auto j = joined.match(parts.at(i).trimmed());
        if (!j.hasMatch())
            return FromPart;
        if (j.captured(2).toUpper() != alias)
            continue;
        // The moved join and the first table now stand alone in front, so the condition may name
        // just these two; another alias would not be joined yet at that point.
        for (auto it = aliasRef.globalMatch(j.captured(3)); it.hasNext();) {
            const QString a = it.next().captured(1).toUpper();
            if (a != alias && a != h.captured(2).toUpper())
                return FromPart;
        }
        QString out = QStringLiteral(" FROM ") + j.captured(1) + QLatin1Char(' ') + j.captured(2) +
                      QStringLiteral(" JOIN ") + h.captured(1) + QLatin1Char(' ') + h.captured(2) +
                      QStringLiteral(" ON ") + j.captured(3).trimmed();
        // The other joins follow in their old order, so whatever their conditions name has already
        // been joined.
        for (int k = 1; k < parts.size(); ++k)
            if (k != i)
                out += QStringLiteral(" JOIN ") + parts.at(k).trimmed();
        return out;
    }
    return FromPart;
}

// Splits the order into plain columns, each with a direction. A function, a column number or any
// other expression gives an empty list, and Build then pages with ROWS over the plain query. ORDER
// BY A.NAME DESC with key A.ID becomes the terms A.NAME descending and A.ID ascending.
QList<TOrderTerm> TListQueryBuilder::PageOrder(const QString &orderBy) const
{
    static const QRegularExpression lead(QStringLiteral("^\\s*ORDER\\s+BY\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression term(
        QStringLiteral(
            "^((?:[A-Za-z_][A-Za-z0-9_$]*\\.)?(?:[A-Za-z_][A-Za-z0-9_$]*|\"[^\"]+\"))(?:\\s+(ASC|DESC))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto l = lead.match(orderBy);
    const QString key = Qualified(KeyColumn);
    if (!l.hasMatch() || key.isEmpty())
        return {};
    QList<TOrderTerm> out;
    bool hasKey = false;
    for (const QString &p : orderBy.mid(l.capturedLength()).split(QLatin1Char(','))) {
        const auto m = term.match(p.trimmed());
        if (!m.hasMatch())
            return {};
        TOrderTerm t;
        t.Expr = m.captured(1);
        t.Field = t.Expr.section(QLatin1Char('.'), -1).remove(QLatin1Char('"')).toUpper();
        t.Desc = m.captured(2).toUpper() == QLatin1String("DESC");
        hasKey = hasKey || t.Expr.toUpper() == key.toUpper();
        out << t;
    }
    // Without the key, rows of equal value could change places between two reads, and "after the
    // last row" would skip or repeat some of them.
    if (!hasKey)
        out << TOrderTerm{key, KeyColumn.trimmed().toUpper(), false};
    return out;
}

// Tells whether limiting the leading column by its index saves a sort. Not when that table is not
// the first one and there is an outer join, and not when one index already gives the complete
// order. Needs at least one term, since the first is read without a test.
bool TListQueryBuilder::BoundsPage(const QString &from, const QList<TOrderTerm> &terms) const
{
    static const QRegularExpression head(
        QStringLiteral("^\\s*FROM\\s+\\S+(?:\\s+(?!(?:LEFT|RIGHT|FULL|INNER|OUTER|CROSS|NATURAL|JOIN)\\b)"
                       "([A-Za-z_][A-Za-z0-9_$]*))?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression outer(QStringLiteral("\\b(LEFT|RIGHT|FULL)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto aliasOf = [](const TOrderTerm &t) {
        return t.Expr.contains(QLatin1Char('.')) ? t.Expr.section(QLatin1Char('.'), 0, 0).toUpper()
                                                 : QString();
    };
    const TOrderTerm &lead = terms.first();
    const QString alias = aliasOf(lead);
    // The pattern does not take a keyword for an alias, so FROM T JOIN ... captures nothing, which
    // equals the empty alias of a column written without one.
    const bool leads = head.match(from).captured(1).toUpper() == alias;
    if (!leads && outer.match(from).hasMatch())
        return false;
    const TColumnSource *src = nullptr;
    for (const TColumnSource &s : Sources)
        if (s.Alias.toUpper() == alias && s.Columns.contains(lead.Field))
            src = &s;
    // With the indexes not known, the bound is used anyway: it changes no rows, only the work.
    if (!src || !src->IndexesKnown)
        return true;
    bool walkable = false;
    for (const auto &[columns, desc] : src->Indexes) {
        // Only an index that begins with the leading column and runs in its direction can be
        // walked for this order; an ascending index is no help to a descending sort.
        if (columns.value(0) != lead.Field || desc != lead.Desc)
            continue;
        walkable = true;
        bool holds = leads && columns.size() == terms.size();
        for (int i = 0; holds && i < terms.size(); ++i)
            holds = aliasOf(terms.at(i)) == alias && terms.at(i).Field == columns.at(i) &&
                    terms.at(i).Desc == desc;
        // An index on (NAME, ID) for ORDER BY NAME, ID delivers the rows ready sorted, so a bound
        // would only add a second read.
        if (holds)
            return false;
    }
    return walkable;
}

// The condition for the rows that follow the row with these values, which must hold one literal
// per term. For NAME, ID after 'Bo', 7 it is (NAME >= 'Bo' AND (NAME > 'Bo' OR (NAME = 'Bo' AND ID
// > 7))). It is built from the last term outwards, each step wrapping what the later terms gave.
QString TListQueryBuilder::AfterCondition(const QList<TOrderTerm> &terms, const QStringList &values,
                                          bool leadNotNull)
{
    // Ascending orders put NULL first, descending ones last.
    QString cond;
    for (int i = int(terms.size()) - 1; i >= 0; --i) {
        const TOrderTerm &t = terms.at(i);
        const QString &v = values.at(i);
        const bool null = v == QLatin1String("NULL");
        const QString c = t.Expr;
        QString gt;
        // After NULL in an ascending order come all rows with a value. In a descending order
        // nothing comes after NULL, hence 1=0, which leaves just the equal branch with the later
        // terms. After a value, a descending order goes on with smaller values and then NULL.
        if (!t.Desc)
            gt = null ? QString(c + QStringLiteral(" IS NOT NULL")) : QString(c + QStringLiteral(" > ") + v);
        else if (!null && leadNotNull && i == 0)
            gt = c + QStringLiteral(" < ") + v;
        else
            gt = null ? QStringLiteral("1=0")
                      : QLatin1Char('(') + c + QStringLiteral(" < ") + v + QStringLiteral(" OR ") + c +
                            QStringLiteral(" IS NULL)");
        // NULL has to be matched by IS NULL, since NULL = NULL is not true in SQL and rows tied on
        // NULL would be lost.
        const QString eq =
            null ? QString(c + QStringLiteral(" IS NULL")) : QString(c + QStringLiteral(" = ") + v);
        cond = cond.isEmpty() ? gt
                              : QLatin1Char('(') + gt + QStringLiteral(" OR (") + eq +
                                    QStringLiteral(" AND ") + cond + QStringLiteral("))");
    }
    // The leading column's range alone, for its index.
    const TOrderTerm &t = terms.first();
    const QString &v = values.first();
    const bool null = v == QLatin1String("NULL");
    // It follows from the full condition and so removes no rows. Ascending after NULL has none,
    // because every row can still follow there. With leadNotNull the NULL rows are left out here
    // too, and the caller has to get them in another way.
    QString range;
    if (!t.Desc && !null)
        range = t.Expr + QStringLiteral(" >= ") + v;
    else if (t.Desc && null)
        range = t.Expr + QStringLiteral(" IS NULL");
    else if (t.Desc && leadNotNull)
        range = t.Expr + QStringLiteral(" <= ") + v;
    else if (t.Desc)
        range = QLatin1Char('(') + t.Expr + QStringLiteral(" <= ") + v + QStringLiteral(" OR ") + t.Expr +
                QStringLiteral(" IS NULL)");
    if (range.isEmpty())
        return QLatin1Char('(') + cond + QLatin1Char(')');
    return QLatin1Char('(') + range + QStringLiteral(" AND ") + cond + QLatin1Char(')');
}

namespace {

struct TFromJoin {
    // Set for LEFT joins alone; parseFrom refuses the other outer kinds, so code that gets this
    // list need not think of them.
    bool Outer = false;
    QString Table, Alias, On;
};

// " FROM T A JOIN U B ON ... LEFT JOIN V C ON ...": the first table, its
// alias and the joins; false when the text has another shape.
bool parseFrom(const QString &from, QString &table, QString &alias, QList<TFromJoin> &joins)
{
    static const QRegularExpression head(
        QStringLiteral("^\\s*FROM\\s+([A-Za-z_][A-Za-z0-9_$]*)\\s+([A-Za-z_][A-Za-z0-9_$]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression join(
        QStringLiteral("\\s+(LEFT\\s+(?:OUTER\\s+)?|INNER\\s+)?JOIN\\s+([A-Za-z_][A-Za-z0-9_$]*)\\s+"
                       "([A-Za-z_][A-Za-z0-9_$]*)\\s+ON\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression words(QStringLiteral("\\b(LEFT|RIGHT|FULL|INNER|OUTER|CROSS|NATURAL|"
                                                         "JOIN|ON|WHERE|SELECT)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto h = head.match(from);
    // In FROM T JOIN U B the pattern would take JOIN for the alias. Tables without an alias are
    // refused, because the callers match columns to tables by alias.
    if (!h.hasMatch() || words.match(h.captured(2)).hasMatch())
        return false;
    table = h.captured(1);
    alias = h.captured(2);
    joins.clear();
    qsizetype at = h.capturedEnd();
    auto it = join.globalMatch(from, at);
    while (it.hasNext()) {
        const auto m = it.next();
        // The first join must start where the first table ends; anything in between, such as a
        // comma and a second table, would be lost silently.
        if (joins.isEmpty() ? m.capturedStart() != at : false)
            return false;
        // A condition ends where the next JOIN begins, so it can be filled in only one step later;
        // the last one takes the rest of the text.
        if (!joins.isEmpty())
            joins.last().On = from.mid(at, m.capturedStart() - at).trimmed();
        joins.append({!m.captured(1).trimmed().isEmpty() &&
                          !m.captured(1).trimmed().toUpper().startsWith(QLatin1String("INNER")),
                      m.captured(2),
                      m.captured(3),
                      {}});
        at = m.capturedEnd();
    }
    if (joins.isEmpty())
        return false;
    joins.last().On = from.mid(at).trimmed();
    // Catches what the join pattern does not know: for RIGHT JOIN it matches from JOIN on and
    // leaves RIGHT at the end of the condition before. A condition with a subselect is refused as
    // well.
    for (const TFromJoin &j : joins)
        if (j.On.isEmpty() || words.match(j.On).hasMatch() || words.match(j.Alias).hasMatch())
            return false;
    return true;
}

// The aliases a condition names ("A" of "A.ID").
QSet<QString> aliasesIn(const QString &text)
{
    static const QRegularExpression quoted(QStringLiteral("'(?:[^']|'')*'"));
    static const QRegularExpression ref(
        QStringLiteral("(?:^|[^A-Za-z0-9_$.\"])([A-Za-z_][A-Za-z0-9_$]*)\\s*\\."));
    QString t = text;
    // Quoted texts are emptied first, or 'Dr. Who' would count as a reference to an alias DR.
    t.replace(quoted, QStringLiteral("''"));
    QSet<QString> out;
    for (auto it = ref.globalMatch(t); it.hasNext();)
        out.insert(it.next().captured(1).toUpper());
    return out;
}

QString joinText(const TFromJoin &j)
{
    return (j.Outer ? QStringLiteral(" LEFT JOIN ") : QStringLiteral(" JOIN ")) + j.Table + QLatin1Char(' ') +
           j.Alias + QStringLiteral(" ON ") + j.On;
}

QString whereOf(const QStringList &pieces)
{
    return pieces.isEmpty() ? QString() : QStringLiteral(" WHERE ") + pieces.join(QStringLiteral(" AND "));
}

// The bound of a page on its leading column: no further than the leading
// value of its first rows, read along the column's index. That read leaves
// out the left joins nothing names: they neither drop rows nor, for the
// bound, add any that matter (more rows only widen it).
QString pageBound(const TOrderTerm &lead, int first, const QString &from, const QStringList &pieces)
{
    QString read = from, headTable, headAlias;
    QList<TFromJoin> joins;
    // A FROM part that cannot be parsed is read with all its joins, which costs time but gives the
    // same bound.
    if (parseFrom(from, headTable, headAlias, joins)) {
        QSet<QString> needed{lead.Expr.section(QLatin1Char('.'), 0, 0).toUpper()};
        for (const QString &p : pieces)
            needed += aliasesIn(p);
        QString kept;
        // From last to first, because the condition of a kept join can name the alias of an
        // earlier one, which is then needed too. Inner joins are kept whether named or not, since
        // they can drop rows.
        for (auto j = joins.crbegin(); j != joins.crend(); ++j) {
            if (j->Outer && !needed.contains(j->Alias.toUpper()))
                continue;
            needed += aliasesIn(j->On);
            kept.prepend(joinText(*j));
        }
        read = QStringLiteral(" FROM ") + headTable + QLatin1Char(' ') + headAlias + kept;
    }
    // For A.NAME and 50 rows: A.NAME is NULL or at most the MAX of the first 50 names. MAX and MIN
    // skip NULLs, so the NULL rows need their own test. If the first 50 names are all NULL, the
    // comparison is never true and the NULL rows alone remain, which already fill the page.
    return QLatin1Char('(') + lead.Expr + QStringLiteral(" IS NULL OR ") + lead.Expr +
           (lead.Desc ? QStringLiteral(" >= (SELECT MIN(K) FROM (")
                      : QStringLiteral(" <= (SELECT MAX(K) FROM (")) +
           QStringLiteral("SELECT FIRST %1 ").arg(first) + lead.Expr + QStringLiteral(" AS K") + read +
           whereOf(pieces) + QStringLiteral(" ORDER BY ") + lead.Expr +
           (lead.Desc ? QStringLiteral(" DESC") : QString()) + QStringLiteral(") PB))");
}

} // namespace

namespace {

// The parts of a FROM part led by an outer joined table, as OrphanSplitPage reads them.
struct TSplitParts {
    TOrderTerm lead;
    // cols is the column list without the word SELECT, key the key column with its alias, and
    // orphans a whole FROM part that starts at the list of keys.
    QString cols, key, head, orphans; // head: the first table and its alias
    QList<TFromJoin> joins;
    qsizetype leadAt;    // the leading table's join
    QStringList missing; // the page's pieces, and the leading table's row missing
};

// A join's row is missing when the columns its ON names of it are NULL.
QStringList missingRow(const TFromJoin &j)
{
    // For ON O.CID = C.ID and alias C the result is C.ID IS NULL. A row that met such an equality
    // has a value there, so NULL shows that no row was joined.
    static const QRegularExpression joinColumn(
        QStringLiteral("([A-Za-z_][A-Za-z0-9_$]*)\\s*\\.\\s*([A-Za-z_][A-Za-z0-9_$]*|\"[^\"]+\")"));
    QStringList out;
    for (auto it = joinColumn.globalMatch(j.On); it.hasNext();)
        if (const auto m = it.next(); m.captured(1).toUpper() == j.Alias.toUpper())
            out << m.captured(1) + QLatin1Char('.') + m.captured(2) + QStringLiteral(" IS NULL");
    return out;
}

// The page of p read along the leading column's index (TOrphanWalk); empty
// when an outer joined table's missing rows are not listed. walked stand for
// pieces in the walk and its group.
TOrphanWalk orphanWalk(const TSplitParts &p, const QList<TColumnSource> &sources, const QStringList &pieces,
                       const QStringList &walked, int first)
{
    const TFromJoin &leadJoin = p.joins.at(p.leadAt);
    // Along the leading column's index: the rows that have every joined
    // row, all joins inner, so that Firebird walks the index, and their
    // last group again. Apart, unsorted: for each other outer join, the
    // rows without its row (and with the joins before it) up to the
    // walk's last value, from its list, and the rows without the leading
    // table's row.
    TOrphanWalk walk;
    const QString leadOrder =
        QStringLiteral(" ORDER BY ") + p.lead.Expr + (p.lead.Desc ? QStringLiteral(" DESC") : QString());
    const QString led = QStringLiteral(" JOIN ") + leadJoin.Table + QLatin1Char(' ') + leadJoin.Alias +
                        QStringLiteral(" ON ") + leadJoin.On;
    // The question mark takes the last leading value of the walk. Ascending, the NULL rows come
    // before it and are asked for as well; descending, they lie beyond it and are left out.
    const QString upToLast = p.lead.Desc
                                 ? QString(p.lead.Expr + QStringLiteral(" >= ?"))
                                 : QString(QLatin1Char('(') + p.lead.Expr + QStringLiteral(" <= ? OR ") +
                                           p.lead.Expr + QStringLiteral(" IS NULL)"));
    QString allInner = QStringLiteral(" FROM ") + leadJoin.Table + QLatin1Char(' ') + leadJoin.Alias +
                       QStringLiteral(" JOIN ") + p.head + QStringLiteral(" ON ") + leadJoin.On;
    const auto branch = [&](int n, const QString &from, const QStringList &where, const QString &order,
                            int k) -> QString {
        // Each part stands in a subquery of its own, because FIRST and ORDER BY are to apply to
        // the part and not to the whole UNION ALL. The number keeps the names of the subqueries
        // apart.
        return QStringLiteral("SELECT * FROM (SELECT FIRST %1 ").arg(n) + p.cols + from + whereOf(where) +
               order + QStringLiteral(") Q_%1").arg(k);
    };
    // Room for four pages of rows with one leading value, 200 for pages of 50. MergeWalkedPage
    // refuses a group that reaches the limit, since it may have been cut off.
    const int limit = 4 * first;
    const QString equal = p.lead.Expr + QStringLiteral(" = ?");
    QStringList others, all, allGroup;
    const auto other = [&](const QString &from, const QStringList &where) {
        others << branch(first, from, where, QString(), int(others.size()) + 1);
    };
    // The parts of the page sorted by the server: the rows with a value
    // of each, and the rows without the leading table's row.
    const auto sorted = [&](const QString &from, const QStringList &where) {
        all << branch(first, from, where, leadOrder, int(all.size()) + 1);
        allGroup << branch(limit, from, where + QStringList(equal), leadOrder, int(allGroup.size()) + 1);
        // Counts the question marks in UnionGroup, one for each part, so that the caller knows how
        // often to pass the value. OthersArgs does the same for Others.
        ++walk.UnionGroupArgs;
    };
    for (qsizetype i = 0; i < p.joins.size(); ++i) {
        const TFromJoin &j = p.joins.at(i);
        if (i == p.leadAt)
            continue;
        allInner += joinText({false, j.Table, j.Alias, j.On});
        if (!j.Outer)
            continue;
        // The walk joins everything inner and so loses the rows that lack this table's row. They
        // can be added again only from a list of their keys; without one no walk is given, and the
        // split page remains.
        const auto list = std::find_if(sources.cbegin(), sources.cend(), [&](const TColumnSource &c) {
            return c.Alias.toUpper() == j.Alias.toUpper() && !c.OrphanTable.isEmpty();
        });
        if (list == sources.cend())
            return {};
        QString without = QStringLiteral(" FROM ") + list->OrphanTable + QStringLiteral(" Q_O JOIN ") +
                          p.head + QStringLiteral(" ON ") + p.key + QStringLiteral(" = Q_O.ID") + led;
        // Joins before this one are made inner, so that a row is listed once: a row without both
        // the first and the second join's row comes under the first, and the inner first join
        // keeps it out of the second's part.
        for (qsizetype o = 0; o < p.joins.size(); ++o)
            if (o != p.leadAt)
                without += joinText({p.joins.at(o).Outer && o >= i, p.joins.at(o).Table, p.joins.at(o).Alias,
                                     p.joins.at(o).On});
        other(without, pieces + missingRow(j) + QStringList(upToLast));
        ++walk.OthersArgs;
        sorted(without, pieces + missingRow(j));
    }
    // These rows have no leading value to compare, so this part has no question mark and is not
    // counted in OthersArgs.
    other(p.orphans, p.missing);
    sorted(allInner, pieces);
    // Left unsorted, as the leading column is NULL in all of these rows; the ORDER BY around the
    // union puts them in their place.
    all << branch(first, p.orphans, p.missing, QString(), int(all.size()) + 1);
    const QString outer = QStringLiteral(") U ORDER BY U.\"") + p.lead.Field + QLatin1Char('"') +
                          (p.lead.Desc ? QStringLiteral(" DESC") : QString());
    walk.Union = QStringLiteral("SELECT * FROM (") + all.join(QStringLiteral(" UNION ALL ")) + outer +
                 QStringLiteral(" ROWS 1 TO %1").arg(first);
    walk.UnionGroup = QStringLiteral("SELECT * FROM (") + allGroup.join(QStringLiteral(" UNION ALL ")) +
                      QStringLiteral(") U");
    // The walk and its group take the conditions in walked, the other parts those in pieces. The
    // two differ when the walk reads only rows with a leading value.
    walk.Walk = QStringLiteral("SELECT ") + p.cols + allInner + whereOf(walked) + leadOrder +
                QStringLiteral(" ROWS 1 TO %1").arg(first);
    // Ordered too, so that Firebird reads along the index here as well.
    walk.Group = QStringLiteral("SELECT ") + p.cols + allInner + whereOf(walked + QStringList(equal)) +
                 leadOrder + QStringLiteral(" ROWS 1 TO %1").arg(limit);
    walk.Others = others.join(QStringLiteral(" UNION ALL "));
    return walk;
}

} // namespace

// Writes the page as two halves joined by UNION ALL: rows that have the leading table's row, read
// as an inner join led by that table and bounded by its index, and rows that lack it, found from
// the list of keys. An empty result means that some condition for this does not hold. The parts
// for a walk are filled in only when walk is given.
QString TListQueryBuilder::OrphanSplitPage(const QList<TOrderTerm> &terms, const QStringList &pieces,
                                           int first, const QString &rows, TOrphanWalk *walk,
                                           const QStringList *walkPieces) const
{
    if (terms.isEmpty() || !GroupByPart.isEmpty())
        return {};
    const TOrderTerm &lead = terms.first();
    const QString alias = lead.Expr.section(QLatin1Char('.'), 0, 0).toUpper();
    const TColumnSource *src = nullptr;
    for (const TColumnSource &s : Sources)
        if (s.Alias.toUpper() == alias && !s.OrphanTable.isEmpty() && s.Columns.contains(lead.Field))
            src = &s;
    QString headTable, headAlias;
    QList<TFromJoin> joins;
    if (!src || !lead.Expr.contains(QLatin1Char('.')) || !parseFrom(FromPart, headTable, headAlias, joins))
        return {};
    const auto leadJoin = std::find_if(joins.cbegin(), joins.cend(),
                                       [&](const TFromJoin &j) { return j.Alias.toUpper() == alias; });
    // The leading join must be a LEFT one, or there are no rows to split off. Its condition may
    // name just its own table and the first one, because the two change places and stand in front
    // of the other joins.
    if (leadJoin == joins.cend() || !leadJoin->Outer ||
        aliasesIn(leadJoin->On) != QSet<QString>{alias, headAlias.toUpper()})
        return {};
    // The names the SELECT part gives its columns: all known and distinct.
    static const QRegularExpression item(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_$]*)\\.(\\*|[A-Za-z_][A-Za-z0-9_$]*|\"[^\"]+\")$"));
    static const QRegularExpression selectWord(QStringLiteral("^\\s*SELECT\\s+"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto sw = selectWord.match(SelectPart);
    // The list is split at commas below, and a function call or subselect can hold commas of its
    // own, so a parenthesis rules the split out.
    if (!sw.hasMatch() || SelectPart.contains(QLatin1Char('(')))
        return {};
    QStringList names;
    for (const QString &part : SelectPart.mid(sw.capturedEnd()).split(QLatin1Char(','))) {
        const auto m = item.match(part.trimmed());
        if (!m.hasMatch())
            return {};
        if (m.captured(2) != QLatin1String("*")) {
            const QString n = m.captured(2);
            names << (n.startsWith(QLatin1Char('"')) ? n.mid(1, n.size() - 2) : n.toUpper());
            continue;
        }
        const auto s = std::find_if(Sources.cbegin(), Sources.cend(), [&](const TColumnSource &c) {
            return c.Alias.toUpper() == m.captured(1).toUpper();
        });
        if (s == Sources.cend() || s->Columns.isEmpty())
            return {};
        names << s->Columns;
    }
    // The outer query sorts by U and a column name, so a name may occur once only: A.ID next to
    // B.ID ends the attempt.
    if (QSet<QString>(names.cbegin(), names.cend()).size() != names.size())
        return {};
    QStringList outerOrder;
    for (const TOrderTerm &t : terms) {
        // The outer ORDER BY sees only what the halves select, so a sort column that is not in the
        // list cannot be used.
        if (!names.contains(t.Field))
            return {};
        outerOrder << QStringLiteral("U.\"") + t.Field + QLatin1Char('"') +
                          (t.Desc ? QStringLiteral(" DESC") : QString());
    }
    // The rows that have the table's row: an inner join led by it.
    const QString key = Qualified(KeyColumn);
    const QString led = QStringLiteral(" FROM ") + leadJoin->Table + QLatin1Char(' ') + leadJoin->Alias +
                        QStringLiteral(" JOIN ") + headTable + QLatin1Char(' ') + headAlias +
                        QStringLiteral(" ON ") + leadJoin->On;
    QString inner = led, joined;
    for (const TFromJoin &j : joins) {
        joined += joinText(j);
        if (&j != &*leadJoin)
            inner += joinText(j);
    }
    // The list holds keys of the first table, so the key column must belong to that table. The
    // bound must pay off too, measured on the inner join, where the leading table now comes first.
    if (key.section(QLatin1Char('.'), 0, 0).toUpper() != headAlias.toUpper() || !BoundsPage(inner, terms))
        return {};
    // Only the half with the joined row is bounded; in the other half the leading column is NULL
    // throughout.
    const QStringList bounded = QStringList(pieces) << pageBound(lead, first, inner, pieces);
    const QString cols = SelectPart.mid(sw.capturedEnd());
    // The rows without it: their keys from the server's list, checked
    // against the join, so that no row comes twice.
    const QString orphans = QStringLiteral(" FROM ") + src->OrphanTable + QStringLiteral(" Q_O JOIN ") +
                            headTable + QLatin1Char(' ') + headAlias + QStringLiteral(" ON ") + key +
                            QStringLiteral(" = Q_O.ID") + joined;
    const QStringList missing = pieces + missingRow(*leadJoin);
    // Both unsorted, so that the page's rows are sorted once.
    const QString split = QStringLiteral("SELECT * FROM (SELECT ") + cols + orphans + whereOf(missing) +
                          QStringLiteral(" UNION ALL SELECT ") + cols + inner + whereOf(bounded) +
                          QStringLiteral(") U ORDER BY ") + outerOrder.join(QStringLiteral(", ")) + rows;
    if (walk)
        *walk = orphanWalk({lead, cols, key, headTable + QLatin1Char(' ') + headAlias, orphans, joins,
                            leadJoin - joins.cbegin(), missing},
                           Sources, pieces, walkPieces ? *walkPieces : pieces, first);
    return split;
}

TQuerySnapshot TListQueryBuilder::Build(const TSearchInputs &in, const TSortState &sort,
                                        const TPaging &paging) const
{
    TQuerySnapshot s;
    s.From = FromPart;
    s.Where = Where(in);
    // A barcode search gets no order, and with that no page order either, so it is paged by the
    // plain ROWS clause further down.
    if (in.Barcode.trimmed().isEmpty() || !HasColumn(BarcodeColumn))
        s.OrderBy = OrderBy(sort);
    if (paging.PageSize > 0 && GroupByPart.isEmpty() && !s.OrderBy.isEmpty())
        s.PageOrder = PageOrder(s.OrderBy);
    const QString from = s.PageOrder.isEmpty() ? FromPart : FromLedBy(s.PageOrder.first().Expr);
    // The complete query without a page, which is also the text the page ends are kept under.
    // RememberPageEnd must be given this same text, or StartAfter finds nothing.
    s.Select = SelectPart + from + s.Where + s.OrderBy;
    if (s.PageOrder.isEmpty()) {
        s.Paged = s.Select + paging.RowsClause();
        return s;
    }
    // A page reads the rows after the last one of the page before when it is
    // known, and no further than the leading column's value of the page's
    // last row (from its index), so that only those rows are sorted.
    const QStringList *after = paging.StartAfter(s.Select);
    // With 50 rows a page, page 3 after a known page 2 reads ROWS 1 TO 50 behind its last row.
    // After a jump it reads ROWS 101 TO 150, and the bound then has to cover 150 rows.
    const bool fromStart = after || paging.PageNumber() == 1;
    QStringList pieces = WherePieces(in);
    if (after)
        pieces << AfterCondition(s.PageOrder, *after);
    const QString rows =
        fromStart ? QStringLiteral(" ROWS 1 TO %1").arg(paging.PageSize) : paging.RowsClause();
    const TOrderTerm &lead = s.PageOrder.first();
    // Read along the index of the leading column alone, the ties ordered
    // here, rather than bounding the rows and sorting them on the server.
    const QString alias = lead.Expr.contains(QLatin1Char('.'))
                              ? lead.Expr.section(QLatin1Char('.'), 0, 0).toUpper()
                              : QString();
    const auto src = std::find_if(Sources.cbegin(), Sources.cend(), [&](const TColumnSource &c) {
        return c.Alias.toUpper() == alias && c.Columns.contains(lead.Field);
    });
    // A walk needs an index that was really read, and a leading column without collation, since
    // MergeWalkedPage compares its texts exactly. A question mark anywhere in the texts, even in a
    // quoted value, rules it out, because the walk's own queries use it as the place for the
    // leading value.
    const bool walkable = fromStart && src != Sources.cend() && src->IndexesKnown &&
                          !src->Collated.contains(lead.Field) &&
                          !QString(SelectPart + FromPart + whereOf(pieces)).contains(QLatin1Char('?'));
    // After a row with a value, a descending walk reads the rows with a
    // value alone: an OR with the NULLs would make Firebird read the
    // column's whole range. The NULLs come last, after a walk that fills the page.
    const bool withValue = after && lead.Desc && after->value(0) != QLatin1String("NULL");
    QStringList walkPieces = WherePieces(in);
    if (after)
        walkPieces << AfterCondition(s.PageOrder, *after, withValue);
    const auto walk = [&](const QString &page, const QString &group) {
        // The merge needs both numbers: the page size, and the limit that shows when the group may
        // be incomplete. For 50 rows these are 50 and 200.
        s.WalkRows = paging.PageSize;
        s.WalkLimit = 4 * paging.PageSize;
        s.Walk = page;
        s.WalkGroup = group;
        s.WalkFullOnly = s.WalkFullOnly || withValue;
    };
    TOrphanWalk orphanWalk;
    if (QString split = OrphanSplitPage(s.PageOrder, pieces, fromStart ? paging.PageSize : paging.Last, rows,
                                        walkable ? &orphanWalk : nullptr, &walkPieces);
        !split.isEmpty()) {
        s.Paged = split;
        if (!orphanWalk.Walk.isEmpty()) {
            s.WalkOthers = orphanWalk.Others;
            s.WalkOthersArgs = orphanWalk.OthersArgs;
            s.WalkUnion = orphanWalk.Union;
            s.WalkUnionGroup = orphanWalk.UnionGroup;
            s.WalkUnionGroupArgs = orphanWalk.UnionGroupArgs;
            // When other outer joins have parts of their own, those go only up to the last value
            // of the walk, so the walk must have filled its page. It is set before the call below,
            // which can turn it on but not off.
            s.WalkFullOnly = orphanWalk.OthersArgs > 0;
            walk(orphanWalk.Walk, orphanWalk.Group);
        }
        return s;
    }
    QStringList order;
    for (const TOrderTerm &t : s.PageOrder)
        order << t.Expr + (t.Desc ? QStringLiteral(" DESC") : QString());
    // A single term is the key alone, which leaves no ties to sort, so neither a bound nor a walk
    // is made for it.
    if (s.PageOrder.size() > 1 && BoundsPage(from, s.PageOrder)) {
        if (walkable) {
            const QString leadOrder =
                QStringLiteral(" ORDER BY ") + lead.Expr + (lead.Desc ? QStringLiteral(" DESC") : QString());
            // Ordered by the leading column alone, so the index can deliver it; ties arrive in any
            // order. The second query fetches all rows of the last leading value, of which the
            // walk may have read only some.
            walk(SelectPart + from + whereOf(walkPieces) + leadOrder + rows,
                 SelectPart + from + whereOf(QStringList(walkPieces) << lead.Expr + QStringLiteral(" = ?")) +
                     leadOrder + QStringLiteral(" ROWS 1 TO %1").arg(4 * paging.PageSize));
        }
        // Added after the walk was written, which reads along the index and needs no bound. The
        // bound is computed from the pieces before it joins them.
        pieces << pageBound(lead, fromStart ? paging.PageSize : paging.Last, from, pieces);
    }
    // Unlike s.Select, the order here includes the key that PageOrder may have added, so the
    // page's last row marks an exact place to go on from.
    s.Paged = SelectPart + from + whereOf(pieces) + QStringLiteral(" ORDER BY ") +
              order.join(QStringLiteral(", ")) + rows;
    return s;
}

// One condition in parentheses for the memo. The operators are 0 contains, 1 less, 2 equal, 3 not
// equal, 4 greater, 5 empty and 6 not empty; 0 to 4 need a value, or a valid date for a date
// column. Anything else gives an empty text, which AppendPiece ignores.
QString TListQueryBuilder::ConditionPiece(const QString &column, int op, const QString &value,
                                          const QDate &date) const
{
    const QString c = Qualified(column);
    if (c.isEmpty() || op < 0 || op > 6)
        return {};
    const TColumnKind kind = KindOf(column);
    const bool isDate = kind == ckDate;
    const bool isText = kind == ckText || kind == ckMemo;
    if (op < 5 && (isDate ? !date.isValid() : value.isEmpty()))
        return {};
    // A text column counts as empty when it is NULL or holds no characters; other kinds can only
    // be NULL, and comparing them with '' would be an error on the server.
    if (op == 5)
        return isText ? QString(QStringLiteral("(") + c + QStringLiteral(" = '' OR ") + c +
                                QStringLiteral(" IS NULL)"))
                      : QString(QStringLiteral("(") + c + QStringLiteral(" IS NULL)"));
    if (op == 6)
        return isText ? QString(QStringLiteral("(") + c + QStringLiteral(" <> '' AND ") + c +
                                QStringLiteral(" IS NOT NULL)"))
                      : QString(QStringLiteral("(") + c + QStringLiteral(" IS NOT NULL)"));
    const QString v = isDate ? DateToSQLText(date) : value;
    if (op == 0) {
        if (isText)
            return QStringLiteral("(UPPER(") + c + QStringLiteral(") LIKE '%") + EscapeLikeText(v.toUpper()) +
                   QStringLiteral("%' ESCAPE '\\')");
        return QStringLiteral("(") + c + QStringLiteral(" LIKE '%") + EscapeLikeText(v) +
               QStringLiteral("%' ESCAPE '\\')");
    }
    // Entry 0 is a filler, as operator 0 has returned by now. Operator 4 on A.QTY with 5 gives
    // (A.QTY>'5'): numbers are quoted too, and the server converts them.
    static const char *ops[] = {"", "<", "=", "<>", ">"};
    if (isText)
        return QStringLiteral("(UPPER(") + c + QLatin1String(")") + QLatin1String(ops[op]) +
               QLatin1Char('\'') + QuoteSQLText(v.toUpper()) + QStringLiteral("')");
    return QStringLiteral("(") + c + QLatin1String(ops[op]) + QLatin1Char('\'') + QuoteSQLText(v) +
           QStringLiteral("')");
}

QString TListQueryBuilder::AppendPiece(const QString &memo, const QString &piece, bool isAnd)
{
    if (piece.isEmpty())
        return memo;
    // The first piece stands alone, whatever isAnd says, so that the condition does not begin with
    // AND or OR.
    if (memo.trimmed().isEmpty())
        return piece;
    return memo + (isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + piece;
}

namespace {

// The server's equality of two values of a leading column: NULLs alike,
// texts without their ending blanks.
bool sameLead(const QVariant &a, const QVariant &b, wire::FieldType type)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (type != wire::FieldType::String)
        return a == b;
    const auto trimmed = [](const QString &t) {
        qsizetype n = t.size();
        while (n > 0 && t.at(n - 1) == QLatin1Char(' '))
            --n;
        return QStringView(t).left(n);
    };
    // The views point into temporary strings that live until the end of this comparison, so they
    // cannot be stored for later. "Bo" and "Bo  " come out equal.
    return trimmed(a.toString()) == trimmed(b.toString());
}

// -1, 0 or 1 as the server orders a and b, NULL first.
int compareValues(const QVariant &a, const QVariant &b, wire::FieldType type)
{
    // Texts are not ordered here, since that depends on the server; the caller allows them only in
    // the leading column, which this function does not get.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : a.isNull() ? -1 : 1;
    switch (type) {
    case wire::FieldType::Integer:
    case wire::FieldType::LargeInt:
    case wire::FieldType::Boolean: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case wire::FieldType::Date: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    default: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    }
}

} // namespace

// Makes the page in walk.rows from the walk and the group of its last leading value. For pages of
// 3 by NAME, ID, a walk of (A,2), (A,1), (B,9) and a group of (B,9), (B,4) give (A,1), (A,2),
// (B,4): the walk had met the wrong B. Each refusal comes before the first change to the rows, so
// walk is then still as it was read.
TWalkMerge MergeWalkedPage(wire::Packet &walk, wire::Packet &&group, const QList<TOrderTerm> &terms,
                           int pageSize, int limit, wire::Packet *others, bool fullOnly)
{
    using wire::FieldType;
    // The terms' columns: each once in both reads, of a type compared here as the server does.
    QList<int> at;
    for (const TOrderTerm &t : terms) {
        int found = -1;
        for (int i = 0; i < walk.fields.size(); ++i)
            if (walk.fields[i].name == t.Field)
                found = found < 0 ? i : -2;
        if (found < 0)
            return TWalkMerge::NotThisOrder;
        const FieldType type = walk.fields[found].type;
        const bool exact = type == FieldType::Integer || type == FieldType::LargeInt ||
                           type == FieldType::Boolean || type == FieldType::Date || type == FieldType::BCD ||
                           type == FieldType::Float;
        // A text can be the leading column, because the server has sorted it and only equality is
        // tested here. As a later term it would have to be ordered here, which could differ from
        // the server's order.
        if (!(exact || (at.isEmpty() && type == FieldType::String)))
            return TWalkMerge::NotThisOrder;
        at << found;
    }
    for (const wire::Packet *read :
         {static_cast<const wire::Packet *>(&group), static_cast<const wire::Packet *>(others)}) {
        if (!read)
            continue;
        // Rows of the other reads are moved into walk.rows as they are, so their columns must
        // match in number, name and type.
        if (read->fields.size() != walk.fields.size())
            return TWalkMerge::NotThisOrder;
        for (int i = 0; i < walk.fields.size(); ++i)
            if (read->fields[i].name != walk.fields[i].name || read->fields[i].type != walk.fields[i].type)
                return TWalkMerge::NotThisOrder;
    }
    const int lead = at.first(), key = at.last();
    const FieldType leadType = walk.fields[lead].type, keyType = walk.fields[key].type;
    // A full page's last leading value may have more rows than it holds:
    // they come from group, all of them, in place of those the walk read.
    auto &rows = walk.rows;
    qsizetype cut = qsizetype(rows.size());
    // A walk shorter than the page has reached the end of the rows. It then holds all rows of its
    // last value, and the group is not used.
    const bool full = cut >= pageSize;
    // The rows read apart join the page only with no leading value: first
    // when ascending, last when descending (after a walk that read them all).
    if (others) {
        // Where such a row with a value goes only the server knows.
        if (std::any_of(others->rows.cbegin(), others->rows.cend(),
                        [&](const QList<QVariant> &r) { return !r.at(lead).isNull(); }))
            return TWalkMerge::OthersHaveValues;
        if (qsizetype(others->rows.size()) >= pageSize)
            return TWalkMerge::NotThisPage;
    }
    if (fullOnly && !full)
        return TWalkMerge::NotThisPage;
    if (full) {
        // The group is read with an equality, which finds nothing for NULL, so a page that ends on
        // NULL cannot be completed this way. At the limit the group may lack rows.
        if (rows.back().at(lead).isNull() || qsizetype(group.rows.size()) >= limit)
            return TWalkMerge::NotThisPage;
        const auto inGroup = [&](const QList<QVariant> &r) {
            return std::any_of(group.rows.cbegin(), group.rows.cend(), [&](const QList<QVariant> &g) {
                return compareValues(g.at(key), r.at(key), keyType) == 0;
            });
        };
        // The rows at the end that the group holds too are cut off, because the whole group is
        // added again later.
        while (cut > 0 && inGroup(rows[size_t(cut - 1)]))
            --cut;
        // A row with the last value that is still there was absent from the group, as can happen
        // when data changes between the two reads. Adding the group would then put the rows of
        // that value out of order.
        for (qsizetype i = 0; i < cut; ++i)
            if (sameLead(rows[size_t(i)].at(lead), rows.back().at(lead), leadType))
                return TWalkMerge::NotThisPage;
    }
    // The other terms order the rows of one leading value.
    const auto before = [&](const QList<QVariant> &x, const QList<QVariant> &y) {
        // Starts at the second term, since rows are compared only within one leading value.
        // Turning the result round for a descending term also moves NULL from first to last, as on
        // the server.
        for (int t = 1; t < terms.size(); ++t) {
            int c = compareValues(x.at(at[t]), y.at(at[t]), walk.fields[at[t]].type);
            if (terms[t].Desc)
                c = -c; // NULL last
            if (c != 0)
                return c < 0;
        }
        return false;
    };
    rows.resize(size_t(cut));
    // Ascending, these NULL rows come before the walk. Descending, they are added only to a short
    // walk, since a full page ends before the first of them.
    if (others && (!terms.first().Desc || !full))
        rows.insert(terms.first().Desc ? rows.end() : rows.begin(),
                    std::make_move_iterator(others->rows.begin()),
                    std::make_move_iterator(others->rows.end()));
    for (size_t from = 0; from < rows.size();) {
        size_t to = from + 1;
        // Finds the end of the run with the same leading value. NULLs count as equal, so rows just
        // added and NULL rows of the walk are sorted as one run.
        while (to < rows.size() && sameLead(rows[to].at(lead), rows[from].at(lead), leadType))
            ++to;
        std::stable_sort(rows.begin() + qsizetype(from), rows.begin() + qsizetype(to), before);
        from = to;
    }
    if (full) {
        // Sorted before it is added, so that the cut to the page size below drops the rows that
        // belong to the next page.
        std::stable_sort(group.rows.begin(), group.rows.end(), before);
        for (auto &r : group.rows)
            rows.push_back(std::move(r));
    }
    if (qsizetype(rows.size()) > pageSize)
        rows.resize(size_t(pageSize));
    return TWalkMerge::Merged;
}
