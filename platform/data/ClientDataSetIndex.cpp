// TClientDataSet, continued: filters, indexes, ranges and Locate.
#include "ClientDataSet.h"

#include "FormatSettings.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Three-way comparison shared by sorting, Locate, Lookup and the filter: negative, zero or
// positive. Null comes before any value and equals another null, so nulls lead an ascending sort
// and end a descending one.
int compareValues(const QVariant &a, const QVariant &b, FieldType t, bool caseIns)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (t) {
    case FieldType::String:
    case FieldType::Memo: {
        // Dictionary order on every workstation: letters without regard to
        // case, then lower case before upper case.
        const QString x = a.toString(), y = b.toString();
        const int c = x.compare(y, Qt::CaseInsensitive);
        if (c != 0 || caseIns)
            return c;
        // Reached when the texts differ in case at most. By character code "Apple" is below
        // "apple"; the minus sign turns this round, so "apple" sorts first. With caseIns they
        // count as equal.
        return -x.compare(y, Qt::CaseSensitive);
    }
    case FieldType::Integer:
    case FieldType::LargeInt: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        // Compared rather than subtracted, since the difference of two 64-bit values can overflow
        // and would not fit the int result.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Float:
    case FieldType::BCD: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Boolean:
        return int(a.toBool()) - int(b.toBool());
    case FieldType::Date: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Time: {
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::TimeStamp: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

QStringList splitNames(const QString &names)
{
    QStringList out;
    // Blank parts are dropped and the rest trimmed, so " A ; ;B" gives "A" and "B".
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            out << n.trimmed();
    return out;
}

// One key value stands alone; several come as a list.
QVariantList keyList(const QList<int> &fields, const QVariant &keyValues)
{
    // A list passed for a single field is used as it is, so the value 5 and the list [5] search
    // for the same key.
    return fields.size() == 1 && keyValues.typeId() != QMetaType::QVariantList ? QVariantList{keyValues}
                                                                               : keyValues.toList();
}

} // namespace

// ---------------------------------------------------------------- filter

struct TClientDataSet::FilterNode {
    // The kind decides which members count: And and Or use a and b, Not uses a alone, and the
    // other kinds are leaves that use field. Compare adds op and literal, Like adds the compiled
    // pattern.
    enum Kind { And, Or, Not, Compare, Like, IsNull, NotNull } kind = Compare;
    std::shared_ptr<FilterNode> a, b;
    int field = -1;
    QString op;
    QVariant literal;
    QRegularExpression like;
};

namespace {

struct Token {
    // End is the default, so a default-made Token serves as the end mark. Str holds the text
    // without its quotes, and keywords are ordinary Name tokens.
    enum Kind { End, Name, Str, Num, Op, LParen, RParen } kind = End;
    QString text;
};

// Recursive descent parser that turns filter text into a FilterNode tree. The calls run from
// orExpr through andExpr and notExpr to comparison, which sets the precedence: A = 1 OR B = 2 AND
// C = 3 becomes Or(A, And(B, C)). Field names are turned into column indexes while parsing.
class FilterParser {
public:
    FilterParser(const QString &text, const std::function<int(const QString &)> &field, bool caseIns)
        : FText(text), FField(field), FCaseIns(caseIns)
    {
        // Splitting happens here, so bad characters and unclosed quotes throw from the
        // constructor, before parse() is called.
        tokenize();
    }

    std::shared_ptr<TClientDataSet::FilterNode> parse()
    {
        auto n = orExpr();
        // A complete expression may be followed by more tokens, as in "A = 1 B". Without this
        // check the rest would be silently ignored.
        if (peek().kind != Token::End)
            error();
        return n;
    }

private:
    using Node = TClientDataSet::FilterNode;

    [[noreturn]] void error() const
    {
        throw EDatabaseError(QStringLiteral("Invalid filter expression: %1").arg(FText));
    }

    void tokenize()
    {
        const QString &s = FText;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (c.isSpace()) {
                ++i;
            } else if (c == u'\'') {
                QString lit;
                ++i;
                for (;;) {
                    if (i >= s.size())
                        error();
                    if (s.at(i) == u'\'') {
                        // A doubled quote stands for one quote inside the literal: 'it''s' yields
                        // it's. A single quote ends the literal, and reaching the end of the text
                        // first is an error.
                        if (i + 1 < s.size() && s.at(i + 1) == u'\'') {
                            lit += u'\'';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    lit += s.at(i++);
                }
                FTokens.push_back({Token::Str, lit});
            } else if (c == u'[' || c == u'"') {
                // Brackets or double quotes allow names with spaces or signs, such as [Unit
                // Price]. Everything up to the closing mark is taken literally.
                const QChar close = c == u'[' ? u']' : u'"';
                const qsizetype e = s.indexOf(close, i + 1);
                if (e < 0)
                    error();
                FTokens.push_back({Token::Name, s.mid(i + 1, e - i - 1)});
                i = e + 1;
            } else if (c == u'(') {
                FTokens.push_back({Token::LParen, QStringLiteral("(")});
                ++i;
            } else if (c == u')') {
                FTokens.push_back({Token::RParen, QStringLiteral(")")});
                ++i;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
                // A two-character operator is taken whole, so "<=" does not become "<" and "=".
                // "!=" is stored as "<>", which leaves evaluation with one spelling for unequal. A
                // lone "!" is an error.
                QString op(c);
                if (i + 1 < s.size() && (s.at(i + 1) == u'=' || (c == u'<' && s.at(i + 1) == u'>')))
                    op += s.at(++i);
                ++i;
                if (op == QLatin1String("!="))
                    op = QStringLiteral("<>");
                else if (op == QLatin1String("!"))
                    error();
                FTokens.push_back({Token::Op, op});
            } else if (c.isDigit() ||
                       ((c == u'-' || c == u'.') && i + 1 < s.size() && s.at(i + 1).isDigit())) {
                // A minus or a dot starts a number when a digit follows directly, so "-5" and ".5"
                // are read as numbers while "- 5" is an error.
                qsizetype e = i + 1;
                while (e < s.size() && (s.at(e).isDigit() || s.at(e) == u'.'))
                    ++e;
                FTokens.push_back({Token::Num, s.mid(i, e - i)});
                i = e;
            } else if (c.isLetter() || c == u'_') {
                qsizetype e = i + 1;
                while (e < s.size() && (s.at(e).isLetterOrNumber() || s.at(e) == u'_' || s.at(e) == u'$'))
                    ++e;
                FTokens.push_back({Token::Name, s.mid(i, e - i)});
                i = e;
            } else {
                error();
            }
        }
    }

    const Token &peek() const
    {
        // Past the last token the shared End token is returned, and take() no longer advances. The
        // parse methods can therefore look ahead without checking for the end.
        static const Token end;
        return FPos < FTokens.size() ? FTokens[FPos] : end;
    }
    Token take()
    {
        Token t = peek();
        if (FPos < FTokens.size())
            ++FPos;
        return t;
    }
    bool keyword(const char *kw) const
    {
        // Keywords are recognised by position: the grammar asks for one where it may stand, in any
        // letter case.
        return peek().kind == Token::Name && peek().text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    // operand (keyword operand)*, grouped to the left.
    std::shared_ptr<Node> chain(const char *kw, Node::Kind kind,
                                std::shared_ptr<Node> (FilterParser::*operand)())
    {
        auto left = (this->*operand)();
        // The loop builds from the left, so A AND B AND C becomes And(And(A, B), C). A single
        // operand is returned without a wrapping node.
        while (keyword(kw)) {
            take();
            auto n = std::make_shared<Node>();
            n->kind = kind;
            n->a = left;
            n->b = (this->*operand)();
            left = n;
        }
        return left;
    }
    std::shared_ptr<Node> orExpr() { return chain("OR", Node::Or, &FilterParser::andExpr); }
    std::shared_ptr<Node> andExpr() { return chain("AND", Node::And, &FilterParser::notExpr); }

    std::shared_ptr<Node> notExpr()
    {
        if (keyword("NOT")) {
            take();
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            // NOT takes the next operand only, so NOT A = 1 AND B = 2 means And(Not(A = 1), B =
            // 2). Calling itself allows a repeated NOT.
            n->a = notExpr();
            return n;
        }
        if (peek().kind == Token::LParen) {
            take();
            // Parentheses start again at the lowest precedence, so OR can be grouped inside AND.
            auto n = orExpr();
            if (take().kind != Token::RParen)
                error();
            return n;
        }
        return comparison();
    }

    std::shared_ptr<Node> comparison()
    {
        // The left side must be a field and the right side a literal. Two fields cannot be
        // compared: in A = B the second name is an error unless it reads TRUE or FALSE.
        const Token f = take();
        if (f.kind != Token::Name)
            error();
        auto n = std::make_shared<Node>();
        n->field = FField(f.text);
        if (keyword("IS")) {
            take();
            bool negate = false;
            if (keyword("NOT")) {
                take();
                negate = true;
            }
            if (!keyword("NULL"))
                error();
            take();
            n->kind = negate ? Node::NotNull : Node::IsNull;
            return n;
        }
        bool negate = false;
        // After a field name NOT is accepted before LIKE alone; the form that negates a whole
        // comparison is handled in notExpr.
        if (keyword("NOT")) {
            take();
            negate = true;
            if (!keyword("LIKE"))
                error();
        }
        if (keyword("LIKE")) {
            take();
            const Token lit = take();
            if (lit.kind != Token::Str)
                error();
            n->kind = Node::Like;
            // The pattern is translated one character at a time, so regex signs in the text stay
            // literal. 'A_%.x' becomes A..*\.x, where just the last dot stands for itself.
            QString re;
            for (QChar c : lit.text) {
                if (c == u'%')
                    re += QLatin1String(".*");
                else if (c == u'_')
                    re += u'.';
                else
                    re += QRegularExpression::escape(QString(c));
            }
            // Anchoring makes the pattern cover the whole text, so 'AB' does not match "ABC". The
            // dot also matches line breaks, so % can span the lines of a memo. Case sensitivity is
            // fixed in the pattern at this point.
            n->like = QRegularExpression(
                QRegularExpression::anchoredPattern(re),
                (FCaseIns ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption) |
                    QRegularExpression::DotMatchesEverythingOption);
            // Negation is a Not node around the Like. Since Like is false for a null field, NOT
            // LIKE is true for it.
            if (negate) {
                auto w = std::make_shared<Node>();
                w->kind = Node::Not;
                w->a = n;
                return w;
            }
            return n;
        }
        const Token op = take();
        if (op.kind != Token::Op)
            error();
        const Token lit = take();
        // The literal keeps the type of its token: text, double or Boolean. passesFilter adapts it
        // to the field for each comparison.
        if (lit.kind == Token::Str)
            n->literal = lit.text;
        else if (lit.kind == Token::Num)
            n->literal = lit.text.toDouble();
        else if (lit.kind == Token::Name &&
                 (lit.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                  lit.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0))
            n->literal = lit.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        else
            error();
        n->kind = Node::Compare;
        n->op = op.text;
        return n;
    }

    QString FText;
    std::function<int(const QString &)> FField;
    bool FCaseIns;
    std::vector<Token> FTokens;
    size_t FPos = 0;
};

} // namespace

QList<int> TClientDataSet::fieldList(const QString &names) const
{
    QList<int> out;
    for (const QString &n : splitNames(names))
        out << FieldByName(n)->Index();
    return out;
}

// ---- searching

bool TClientDataSet::matches(int recId, const QList<int> &fields, const QVariantList &values,
                             TLocateOptions opts) const
{
    const QList<QVariant> &row = FRecords[recId].cur;
    const Qt::CaseSensitivity cs = (opts & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < fields.size(); ++i) {
        const TField *f = FFields[fields[i]].get();
        const QVariant &have = row.value(fields[i]);
        const QVariant &want = values.value(i);
        // A null key matches a null field and nothing else. A value list shorter than the field
        // list acts as if it were filled up with nulls.
        if (want.isNull() || !want.isValid()) {
            if (!have.isNull())
                return false;
            continue;
        }
        if (have.isNull())
            return false;
        if (f->FType == FieldType::String || f->FType == FieldType::Memo) {
            const QString h = have.toString(), w = want.toString();
            // loPartialKey makes "Ber" match "Berlin". It applies to text fields; fields of other
            // types need an equal value.
            if ((opts & loPartialKey) ? !h.startsWith(w, cs) : h.compare(w, cs) != 0)
                return false;
            continue;
        }
        QVariant key;
        // A key that cannot be converted to the field's type, such as "abc" for an integer, means
        // no match rather than an error for the caller.
        try {
            key = f->convert(want);
        } catch (const EDatabaseError &) {
            return false;
        }
        if (compareValues(have, key, f->FType, false) != 0)
            return false;
    }
    return true;
}

bool TClientDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    checkActive();
    CheckBrowseMode();
    const QList<int> fields = fieldList(keyFields);
    const QVariantList values = keyList(fields, keyValues);
    // The search runs through FView from the first row, not from the cursor, so it finds the first
    // match in the current order and misses rows the filter hides. Without a match the cursor,
    // FBof and FEof stay as they are.
    for (int row = 0; row < FView.size(); ++row)
        if (matches(FView[row], fields, values, options)) {
            FBof = FEof = false;
            setCursor(row);
            emit afterScroll();
            return true;
        }
    return false;
}

QVariant TClientDataSet::Lookup(const QString &keyFields, const QVariant &keyValues,
                                const QString &resultFields) const
{
    checkActive();
    const QList<int> fields = fieldList(keyFields);
    const QList<int> result = fieldList(resultFields);
    const QVariantList values = keyList(fields, keyValues);
    // Searches the same view as Locate, but by exact match and without moving the cursor. One
    // result field gives its bare value, several give a list, and no match gives an invalid
    // QVariant.
    for (int id : FView)
        if (matches(id, fields, values, 0)) {
            if (result.size() == 1)
                return FRecords[id].cur.value(result[0]);
            QVariantList out;
            for (int r : result)
                out << FRecords[id].cur.value(r);
            return out;
        }
    return QVariant();
}

// ---- order and filter

std::vector<TClientDataSet::SortKey> TClientDataSet::sortKeys() const
{
    std::vector<SortKey> keys;
    // A named index takes precedence over plain field names. SetIndexName and SetIndexFieldNames
    // each clear the other's setting, so just one is in effect.
    if (!FIndexName.isEmpty()) {
        for (const IndexDef &ix : FIndexes)
            if (ix.name.compare(FIndexName, Qt::CaseInsensitive) == 0) {
                for (const QString &n : ix.fields) {
                    // A list of descending fields replaces the index-wide option. With fields
                    // "A;B" and descFields "B", A ascends and B descends whatever ixDescending
                    // says. Case sensitivity follows the same rule.
                    const bool desc = ix.descFields.isEmpty()
                                          ? (ix.options & ixDescending) != 0
                                          : ix.descFields.contains(n, Qt::CaseInsensitive);
                    const bool ci = ix.caseInsFields.isEmpty()
                                        ? (ix.options & ixCaseInsensitive) != 0
                                        : ix.caseInsFields.contains(n, Qt::CaseInsensitive);
                    keys.push_back({FieldByName(n)->Index(), desc, ci});
                }
            }
    } else {
        for (const QString &n : splitNames(FIndexFieldNames))
            keys.push_back({FieldByName(n)->Index(), false, false});
    }
    return keys;
}

bool TClientDataSet::passesFilter(int recId) const
{
    const QList<QVariant> &row = FRecords[recId].cur;
    const bool ci = FFilterOptions & foCaseInsensitive;
    const bool partial = !(FFilterOptions & foNoPartialCompare);
    // Evaluates the tree for one record. It is a std::function because a lambda cannot call itself
    // by name. And and Or stop as soon as the result is known.
    std::function<bool(const FilterNode &)> eval = [&](const FilterNode &n) -> bool {
        switch (n.kind) {
        case FilterNode::And:
            return eval(*n.a) && eval(*n.b);
        case FilterNode::Or:
            return eval(*n.a) || eval(*n.b);
        case FilterNode::Not:
            return !eval(*n.a);
        case FilterNode::IsNull:
            return row.value(n.field).isNull();
        case FilterNode::NotNull:
            return !row.value(n.field).isNull();
        case FilterNode::Like: {
            const QVariant &v = row.value(n.field);
            return !v.isNull() && n.like.match(FFields[n.field]->textOf(v)).hasMatch();
        }
        case FilterNode::Compare:
            break;
        }
        const QVariant &v = row.value(n.field);
        // A null field fails each comparison, "<>" included. Under NOT this turns round: NOT A = 1
        // is true for a null A.
        if (v.isNull())
            return false;
        const TField *f = FFields[n.field].get();
        int c;
        if (f->FType == FieldType::String || f->FType == FieldType::Memo) {
            // A text field compared with a bare number is compared as text, so the number is first
            // written out by FloatToStr.
            QString lit = n.literal.typeId() == QMetaType::Double ? FloatToStr(n.literal.toDouble())
                                                                  : n.literal.toString();
            const QString s = v.toString();
            const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // A trailing star means "starts with": CODE = 'AB*' accepts "ABC", and CODE <> 'AB*'
            // rejects it. With foNoPartialCompare, or with operators such as "<", the star is an
            // ordinary character.
            if (partial && lit.endsWith(u'*') &&
                (n.op == QLatin1String("=") || n.op == QLatin1String("<>"))) {
                lit.chop(1);
                return s.startsWith(lit, cs) == (n.op == QLatin1String("="));
            }
            c = s.compare(lit, cs);
        } else {
            QVariant lit;
            // A literal that does not convert to the field's type makes the comparison false, so
            // the filter does not stop with an error in the middle of the rows.
            try {
                lit = f->convert(n.literal);
            } catch (const EDatabaseError &) {
                return false;
            }
            c = compareValues(v, lit, f->FType, false);
        }
        if (n.op == QLatin1String("="))
            return c == 0;
        if (n.op == QLatin1String("<>"))
            return c != 0;
        if (n.op == QLatin1String("<"))
            return c < 0;
        if (n.op == QLatin1String(">"))
            return c > 0;
        if (n.op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    };
    // The expression and the callback must both accept the record. The callback runs second, and
    // just for records that the expression lets through.
    if (FFilterTree && !eval(*FFilterTree))
        return false;
    if (FOnFilterRecord) {
        auto *self = const_cast<TClientDataSet *>(this);
        const int saved = self->FFilterRec;
        // FFilterRec names the record under test while the callback runs. The earlier value is put
        // back on return and on an exception; otherwise the data set would go on pointing at the
        // tested record.
        self->FFilterRec = recId;
        bool ok = false;
        try {
            ok = FOnFilterRecord(*self);
        } catch (...) {
            self->FFilterRec = saved;
            throw;
        }
        self->FFilterRec = saved;
        return ok;
    }
    return true;
}

// Builds FView anew from FBase: drop deleted records, filter, sort, then place the cursor. keep is
// the record id the cursor should follow, or negative for none. It notifies nobody and leaves FBof
// and FEof alone; that is up to the caller.
void TClientDataSet::rebuildView(TBookmark keep)
{
    // The keys are resolved before FView is cleared, so an unknown field name throws while the old
    // view is still whole.
    const auto keys = sortKeys();
    FView.clear();
    FView.reserve(FBase.size());
    const bool filtering = FFiltered && (FFilterTree || FOnFilterRecord);
    for (int id : FBase)
        if (FRecords[id].status != usDeleted && (!filtering || passesFilter(id)))
            FView << id;
    // The sort is stable, so records with equal keys keep their order from FBase. With no keys the
    // view simply follows FBase.
    if (!keys.empty())
        std::stable_sort(FView.begin(), FView.end(), [&](int a, int b) {
            const QList<QVariant> &ra = FRecords[a].cur, &rb = FRecords[b].cur;
            for (const SortKey &k : keys) {
                const int c =
                    compareValues(ra.value(k.field), rb.value(k.field), FFields[k.field]->FType, k.caseIns);
                // The first key that differs decides. A descending key swaps the test instead of
                // negating the result, so equal records still compare as not less, as
                // std::stable_sort requires.
                if (c != 0)
                    return k.desc ? c > 0 : c < 0;
            }
            return false;
        });
    const int row = keep >= 0 ? int(FView.indexOf(int(keep))) : -1;
    if (row >= 0)
        FCur = row;
    else
        FCur = FView.isEmpty() ? -1 : std::clamp(FCur, 0, int(FView.size()) - 1);
}

void TClientDataSet::SetIndexFieldNames(const QString &names)
{
    // Names are checked before anything changes, so an error keeps the old order. On a closed data
    // set there are no fields to check against and the names are stored as given.
    if (Active())
        fieldList(names); // throws on an unknown field
    CheckBrowseMode();
    FIndexFieldNames = names;
    FIndexName.clear();
    if (Active()) {
        reorder();
    }
}

void TClientDataSet::AddIndex(const QString &name, const QString &fields, TIndexOptions options,
                              const QString &descFields, const QString &caseInsFields)
{
    if (Active())
        fieldList(fields);
    IndexDef ix{name, splitNames(fields), options, splitNames(descFields), splitNames(caseInsFields)};
    // Index names are unique without regard to case: adding an existing name replaces its
    // definition. If that index is in use, the view is sorted again at once.
    for (IndexDef &d : FIndexes)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            d = ix;
            if (Active() && FIndexName.compare(name, Qt::CaseInsensitive) == 0) {
                reorder();
            }
            return;
        }
    FIndexes << ix;
}

void TClientDataSet::DeleteIndex(const QString &name)
{
    for (qsizetype i = 0; i < FIndexes.size(); ++i)
        if (FIndexes[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            FIndexes.removeAt(i);
            // Deleting the index in use returns the view to the order of FBase. The empty name
            // passes SetIndexName without a lookup, so it does not matter that the definition is
            // already gone.
            if (FIndexName.compare(name, Qt::CaseInsensitive) == 0)
                SetIndexName(QString());
            return;
        }
    throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(name));
}

void TClientDataSet::SetIndexName(const QString &name)
{
    if (!name.isEmpty()) {
        const bool known = std::any_of(FIndexes.begin(), FIndexes.end(), [&](const IndexDef &d) {
            return d.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        // An unknown name is refused before any state changes, on a closed data set as well. An
        // empty name means no index.
        if (!known)
            throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(name));
    }
    CheckBrowseMode();
    FIndexName = name;
    FIndexFieldNames.clear();
    if (Active()) {
        reorder();
    }
}

void TClientDataSet::compileFilter()
{
    // The old tree goes first, so a parse error leaves no tree rather than one that belongs to an
    // earlier text. A null tree means there is no expression to test, and FFilter is not parsed
    // while filtering is off.
    FFilterTree.reset();
    if (!FFiltered || FFilter.trimmed().isEmpty() || FState == dsInactive)
        return;
    FilterParser p(
        FFilter, [this](const QString &n) { return FieldByName(n)->Index(); },
        FFilterOptions & foCaseInsensitive);
    FFilterTree = p.parse();
}

void TClientDataSet::reorder()
{
    // A new order keeps the cursor on the same record, though its row number may change. Compare
    // refilter(), which goes to the first row.
    rebuildView(GetBookmark());
    notifyReset();
}

void TClientDataSet::refilter()
{
    CheckBrowseMode();
    rebuildView(-1);
    notifyReset();
    First();
}

void TClientDataSet::SetFilter(const QString &expr)
{
    const QString old = FFilter;
    FFilter = expr;
    if (!Active())
        return;
    try {
        compileFilter();
    } catch (...) {
        // After a bad expression the old text is restored and compiled again, because
        // compileFilter() has already dropped its tree. The caller sees the error and the data set
        // filters as before.
        FFilter = old;
        compileFilter();
        throw;
    }
    // With filtering off, the text was stored without being parsed, so a mistake in it shows up
    // when SetFiltered(true) compiles it.
    if (FFiltered) {
        refilter();
    }
}

void TClientDataSet::SetFiltered(bool on)
{
    if (FFiltered == on)
        return;
    FFiltered = on;
    if (!Active())
        return;
    try {
        compileFilter();
    } catch (...) {
        // Compiling can fail just when filtering is being switched on, since compileFilter()
        // returns before parsing when it is off. Setting false therefore restores the earlier
        // state.
        FFiltered = false;
        FFilterTree.reset();
        throw;
    }
    refilter();
}

void TClientDataSet::SetFilterOptions(TFilterOptions o)
{
    FFilterOptions = o;
    if (Active() && FFiltered) {
        // The tree has to be rebuilt, not just evaluated again, because the case option is built
        // into the LIKE patterns.
        compileFilter();
        refilter();
    }
}

void TClientDataSet::SetOnFilterRecord(std::function<bool(TClientDataSet &)> fn)
{
    FOnFilterRecord = std::move(fn);
    // The callback is no part of the tree, so nothing is compiled here. An empty function removes
    // the test, and the view is rebuilt either way while filtering is on.
    if (Active() && FFiltered) {
        refilter();
    }
}
