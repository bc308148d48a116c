/*
 * Works out the loan period, loan quantity or fine for a borrower and an item from rules kept as
 * text files in the library's data folder. A rule pairs a patron condition with an item condition
 * and occupies a fixed number of lines. A query fetches the rows it needs, lets passes() offer the
 * rules from the specific to the general, and combines the values of those that match: loan
 * queries keep the smallest limit, fine queries the largest amount. The rows live in the data
 * module's shared temporary data sets, which are closed when the query ends.
 */
#include "LoanRules.h"

#include "DataModule.h"
#include "IniFiles.h"
#include "RecordViews.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

QString FloatToFixed2(double v, QChar decimalSeparator)
{
    // NaN and the infinities have no digits to work on and read as zero.
    if (!std::isfinite(v))
        return QStringLiteral("0") + decimalSeparator + QStringLiteral("00");
    // 18 significant digits as text, then the cut at two decimals done on the
    // digits, so 0.125 rounds up as a decimal half would. Kept as text
    // throughout: no integer type holds the cents of every double.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
    QString digits;
    int exp = 0;
    for (const char *p = buf; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += QLatin1Char(*p);
        else if (*p == 'e') {
            exp = std::atoi(p + 1);
            break;
        }
    }
    // For 0.125 the text is "1.25...e-01", so exp is -1 and no digit stands before the point.
    const int intDigits = exp + 1; // digits before the decimal point
    const auto digitAt = [&](int i) { return i >= 0 && i < digits.size() ? digits.at(i).digitValue() : 0; };
    // The cents as decimal digits, most significant first; at least three.
    QList<int> cents;
    // Starts below index 0 for numbers under 1, where digitAt gives the leading zeros: 0.125
    // yields 0, 1, 2, and the next digit, 5, makes that 0, 1, 3, so "0.13".
    for (int i = qMin(0, intDigits - 1); i < intDigits + 2; ++i)
        cents << digitAt(i);
    while (cents.size() < 3)
        cents.prepend(0);
    // A 9 that is rounded up passes the carry to the left: 9.996 turns 9, 9, 9 into zeros and gets
    // a 1 in front, which gives "10.00".
    if (digitAt(intDigits + 2) >= 5) {
        int i = int(cents.size()) - 1;
        for (; i >= 0 && cents[i] == 9; --i)
            cents[i] = 0;
        if (i >= 0)
            ++cents[i];
        else
            cents.prepend(1);
    }
    QString s;
    for (int i = 0; i < cents.size(); ++i) {
        if (i == cents.size() - 2)
            s += decimalSeparator;
        s += QLatin1Char(char('0' + cents[i]));
    }
    // Leading zeros of the whole part go, but one digit stays.
    const qsizetype sep = s.size() - 3;
    qsizetype lead = 0;
    while (lead < sep - 1 && s.at(lead) == QLatin1Char('0'))
        ++lead;
    s.remove(0, lead);
    // Tested after rounding, so -0.001 gives "0.00" without a minus sign.
    const bool zero = std::all_of(cents.begin(), cents.end(), [](int d) { return d == 0; });
    if (v < 0 && !zero)
        s.prepend(QLatin1Char('-'));
    return s;
}

void SplitRuleCondition(const QString &condition, QString &field, QString &value)
{
    // Only the first "=" splits, so "A=B=C" gives field "A" and value "B=C". Without one both
    // parts are empty, which Matches takes as no restriction.
    const qsizetype eq = condition.indexOf(QLatin1Char('='));
    if (eq < 0) {
        field.clear();
        value.clear();
        return;
    }
    field = condition.left(eq);
    value = condition.mid(eq + 1);
}

namespace {
int ruleNumber(const QString &s)
{
    // -1 stands for a rule that sets no number, which keeps it apart from a stated 0; text that is
    // no number counts as 0.
    if (s.isEmpty())
        return -1;
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Rule files are shared by workstations of any locale: "." and "," both read.
double ruleFine(const QString &s)
{
    if (s.isEmpty())
        return -1.0;
    QString t = s.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

bool isKey(const QString &s)
{
    // Accepts whole numbers, with or without blanks around them; the queries below treat another
    // id as not found and do not ask the server.
    bool ok = false;
    s.trimmed().toLongLong(&ok);
    return ok;
}

QStringList readRuleLines(const QString &path)
{
    QFile f(path);
    // A file that cannot be read counts as one without rules.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    // BOM, else UTF-8 when valid, else the single-byte code page.
    static const QRegularExpression eol(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = DecodeTextFile(bytes).split(eol);
    // Removes just the one entry that the final line end leaves, as a fine rule may have an empty
    // last line of its own. "A=1\r\nB=2\r\n\r\n" splits into four entries and three stay, the
    // third being the empty amount.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeRuleLines(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()).toStdString());
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += l.toUtf8() + "\r\n";
    // The result is not tested here, since QSaveFile remembers a failed write and commit then
    // returns false, with the old file left in place.
    f.write(bytes);
    if (!f.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()).toStdString());
}

// Runs f when the scope ends, whatever way it ends.
template <class F> struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
template <class F> ScopeExit(F) -> ScopeExit<F>;
} // namespace

// ---------------------------------------------------------------------------

TRuleCondition::TRuleCondition(const QString &aPatron, const QString &aItem)
{
    SplitRuleCondition(aPatron, FPatronField, FPatronValue);
    SplitRuleCondition(aItem, FItemField, FItemValue);
}

bool TRuleCondition::Matches(const QString &pval, const QString &ival) const
{
    // A side without a field or a value restricts nothing; otherwise the texts must be equal, case
    // included.
    if (!FPatronField.isEmpty() && !FPatronValue.isEmpty() && pval != FPatronValue)
        return false;
    if (!FItemField.isEmpty() && !FItemValue.isEmpty() && ival != FItemValue)
        return false;
    return true;
}

bool TRuleCondition::MatchesRows(const TClientDataSet *aPcds, const TClientDataSet *aIcds,
                                 const QString &iType, const QString &pType) const
{
    // A type that is passed in replaces the row's column, whatever field the rule names.
    return Matches(!pType.isEmpty() ? pType : FieldText(aPcds, FPatronField),
                   !iType.isEmpty() ? iType : FieldText(aIcds, FItemField));
}

TLoanRuleObject::TLoanRuleObject(const QString &aPatron, const QString &aItem, const QString &aMaxPeriod,
                                 const QString &aMaxQty)
    : TRuleCondition(aPatron, aItem), FMaxPeriod(ruleNumber(aMaxPeriod)), FMaxQty(ruleNumber(aMaxQty))
{
}

int TLoanRuleObject::GetMaxQty(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                               const QString &pType) const
{
    // -1 means either that the rule does not match or that it sets no quantity; choose() skips
    // both.
    return MatchesRows(aPcds, aIcds, iType, pType) ? FMaxQty : -1;
}

int TLoanRuleObject::GetMaxPeriod(const TClientDataSet *aPcds, const TClientDataSet *aIcds,
                                  const QString &iType, const QString &pType) const
{
    return MatchesRows(aPcds, aIcds, iType, pType) ? FMaxPeriod : -1;
}

TFineRuleObject::TFineRuleObject(const QString &aPatron, const QString &aItem, const QString &aFine)
    : TRuleCondition(aPatron, aItem), FFine(ruleFine(aFine))
{
}

double TFineRuleObject::GetFine(const QString &pval, const QString &ival) const
{
    return Matches(pval, ival) ? FFine : 0.0;
}

// ---------------------------------------------------------------------------

TRuleListBase::TRuleListBase(TDM *dm, QString fileName, int linesPerRule)
    : FDM(dm), FFileName(std::move(fileName)), FLinesPerRule(linesPerRule)
{
}

TRuleListBase::~TRuleListBase() = default;

TRuleCondition *TRuleListBase::rule(int i) const
{
    return i >= 0 && i < Count() ? FRules[size_t(i)].get() : nullptr;
}

void TRuleListBase::DeleteAll()
{
    FRules.clear();
}

void TRuleListBase::DeleteItem(int Index)
{
    if (Index >= 0 && Index < Count())
        FRules.erase(FRules.begin() + Index);
}

void TRuleListBase::LoadRules()
{
    DeleteAll();
    FItemType.clear();
    FPatronType.clear();
    const QStringList l = readRuleLines(FDM->LibraryDataFolder() + FFileName);
    // An incomplete last group is left out.
    for (int i = 0; i + FLinesPerRule <= l.size(); i += FLinesPerRule)
        addFromLines(l.mid(i, FLinesPerRule));
}

void TRuleListBase::SaveRules() const
{
    QStringList l;
    // The two condition lines come first, and linesOf must add exactly FLinesPerRule - 2 more;
    // otherwise the groups that LoadRules cuts would shift.
    for (const auto &r : FRules)
        l << r->PatronField() + QLatin1Char('=') + r->PatronValue()
          << r->ItemField() + QLatin1Char('=') + r->ItemValue() << linesOf(*r);
    writeRuleLines(FDM->LibraryDataFolder() + FFileName, l);
}

const TClientDataSet *TRuleListBase::borrowerRow(const QString &bIdno)
{
    if (!isKey(bIdno))
        return nullptr;
    // The row lives in the shared TmpClientDataSet, so it can be used until the next ExecQueryTmp
    // or closeRows. itemRow takes the second data set so that both rows can be read side by side.
    FDM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO='") +
                      QuoteSQLText(bIdno.trimmed()) + QStringLiteral("'"));
    FDM->TmpClientDataSet->First();
    return FDM->TmpClientDataSet->IsEmpty() ? nullptr : FDM->TmpClientDataSet;
}

const TClientDataSet *TRuleListBase::itemRow(const QString &select)
{
    FDM->ExecQueryTmp2(select);
    FDM->TmpClientDataSet2->First();
    return FDM->TmpClientDataSet2->IsEmpty() ? nullptr : FDM->TmpClientDataSet2;
}

void TRuleListBase::closeRows()
{
    FDM->TmpClientDataSet->Close();
    FDM->TmpClientDataSet2->Close();
}

void TRuleListBase::passes(const std::function<void(const TRuleCondition &)> &visit,
                           const std::function<bool()> &decided) const
{
    // The passes widen: rules with both values, then those with a patron value, then all. A rule
    // can come up again in a later pass, so visit must bear repetition, as keeping a minimum or
    // maximum does.
    const std::function<bool(const TRuleCondition &)> takes[] = {
        [](const TRuleCondition &r) { return !r.PatronValue().isEmpty() && !r.ItemValue().isEmpty(); },
        [](const TRuleCondition &r) { return !r.PatronValue().isEmpty(); },
        [](const TRuleCondition &) { return true; },
    };
    for (const auto &take : takes) {
        for (const auto &r : FRules)
            if (take(*r))
                visit(*r);
        // Asked after a whole pass, so that rules of equal rank compete and their order in the
        // file does not matter.
        if (decided())
            return;
    }
}

// ---------------------------------------------------------------------------

TLoanRuleList::TLoanRuleList(TDM *dm) : TRuleListBase(dm, FileName(), 4) {}

void TLoanRuleList::AddRule(const QString &aPType, const QString &aIType, const QString &aMaxPeriod,
                            const QString &aMaxQty)
{
    FRules.push_back(std::make_unique<TLoanRuleObject>(aPType, aIType, aMaxPeriod, aMaxQty));
}

void TLoanRuleList::addFromLines(const QStringList &g)
{
    AddRule(g[0], g[1], g[2], g[3]);
}

QStringList TLoanRuleList::linesOf(const TRuleCondition &c) const
{
    const auto &r = static_cast<const TLoanRuleObject &>(c);
    // A negative number is written as an empty line, which ruleNumber reads back as -1.
    return {r.MaxPeriod() < 0 ? QString() : QString::number(r.MaxPeriod()),
            r.MaxQty() < 0 ? QString() : QString::number(r.MaxQty())};
}

int TLoanRuleList::GetMaxQty(const QString &bIdno, const QString &iIdno, const QString &iId)
{
    return choose(bIdno, iIdno, iId, false);
}

int TLoanRuleList::GetMaxPeriod(const QString &bIdno, const QString &iIdno, const QString &iId)
{
    return choose(bIdno, iIdno, iId, true);
}

int TLoanRuleList::choose(const QString &bIdno, const QString &iIdno, const QString &iId, bool period)
{
    // Runs on each way out, the early returns too. Types set beforehand therefore serve one query
    // and then have to be set again.
    ScopeExit done{[this] {
        closeRows();
        FItemType.clear();
        FPatronType.clear();
    }};
    const TClientDataSet *pcds = nullptr;
    const TClientDataSet *icds = nullptr;
    // The row is fetched only when no patron type is set; a borrower who is not found ends the
    // query without a limit.
    if (!bIdno.isEmpty() && FPatronType.isEmpty() && !(pcds = borrowerRow(bIdno)))
        return -1;
    if (!iIdno.isEmpty() && !iId.isEmpty() && FItemType.isEmpty()) {
        if (!isKey(iId))
            return -1;
        icds = itemRow(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
                       QStringLiteral(" B ON A.IDNO = B.IDNO WHERE A.ID='") + QuoteSQLText(iId.trimmed()) +
                       QStringLiteral("'"));
        if (!icds)
            return -1;
    }
    // Starts above the highest limit that counts, 999998. When limits of 14 and 7 match in one
    // pass, the result is 7; a limit of 0 counts as well.
    int best = 999999;
    passes(
        [&](const TRuleCondition &c) {
            const auto &r = static_cast<const TLoanRuleObject &>(c);
            const int v = period ? r.GetMaxPeriod(pcds, icds, FItemType, FPatronType)
                                 : r.GetMaxQty(pcds, icds, FItemType, FPatronType);
            if (v >= 0 && v < best)
                best = v;
        },
        [&] { return best <= 999998; });
    return best <= 999998 ? best : -1;
}

// ---------------------------------------------------------------------------

TFineRuleList::TFineRuleList(TDM *dm) : TRuleListBase(dm, FileName(), 3) {}

void TFineRuleList::AddRule(const QString &aPType, const QString &aIType, const QString &aFine)
{
    FRules.push_back(std::make_unique<TFineRuleObject>(aPType, aIType, aFine));
}

void TFineRuleList::addFromLines(const QStringList &g)
{
    AddRule(g[0], g[1], g[2]);
}

QStringList TFineRuleList::linesOf(const TRuleCondition &c) const
{
    const auto &r = static_cast<const TFineRuleObject &>(c);
    // An empty line keeps "no fine" apart from a fine of 0.
    return {r.Fine() < 0 ? QString() : FloatToFixed2(r.Fine(), QLatin1Char('.'))};
}

void TFineRuleList::ClearCache()
{
    FItemType.clear();
    FPatronType.clear();
}

double TFineRuleList::GetFine(const QString &bIdno, const QString &iIdno, const QString &iType,
                              bool iTypeFound)
{
    // The types never outlive one query.
    ScopeExit done{[this] { ClearCache(); }};
    if (bIdno.isEmpty() || iIdno.isEmpty() || FRules.empty())
        return -1.0;
    // Declared after the early return, as no row has been fetched before that. It is destroyed
    // before done, so the rows close first and the types are cleared after.
    ScopeExit closeSets{[this] { closeRows(); }};
    // Whole rows, so that every rule finds its own columns in them.
    const TClientDataSet *prow = nullptr;
    const TClientDataSet *irow = nullptr;
    if (FPatronType.isEmpty() && !(prow = borrowerRow(bIdno)))
        return -1.0;
    // iTypeFound with an empty iType still counts as given: the item is then not looked up, and
    // its value is empty unless FItemType is set.
    const bool itemGiven = iTypeFound || !FItemType.isEmpty();
    const QString ival = !FItemType.isEmpty() ? FItemType : iType;
    if (!itemGiven) {
        if (!isKey(iIdno))
            return -1.0;
        irow = itemRow(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE IDNO='") +
                       QuoteSQLText(iIdno.trimmed()) + QStringLiteral("'"));
        if (!irow)
            return -1.0;
    }
    double best = 0.0;
    // The flags explain a best that stayed at 0: a rule with a fine of 0 matched, or one without a
    // fine.
    bool matchedZero = false, matchedNoFine = false;
    // Only a positive fine ends the search, so a specific rule with 0 still gives way to a general
    // one with 0.25.
    passes(
        [&](const TRuleCondition &c) {
            const auto &r = static_cast<const TFineRuleObject &>(c);
            const QString pv = !FPatronType.isEmpty() ? FPatronType : FieldText(prow, r.PatronField());
            const QString iv = itemGiven ? ival : FieldText(irow, r.ItemField());
            if (!r.Matches(pv, iv))
                return;
            const double f = r.Fine();
            if (f < 0)
                matchedNoFine = true;
            else if (f == 0)
                matchedZero = true;
            else if (f > best)
                best = f;
        },
        [&] { return best > 0; });
    // No match at all gives 0, and so does a matching 0, even when a rule without a fine matched
    // beside it.
    if (best > 0 || matchedZero || !matchedNoFine)
        return best;
    return -1.0; // only rules without a fine matched: the library's amount applies
}
