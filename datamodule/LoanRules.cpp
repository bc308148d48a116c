#include "LoanRules.h"

#include "ClientModuleUnit1.h"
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
    const int intDigits = exp + 1; // digits before the decimal point
    const auto digitAt = [&](int i) { return i >= 0 && i < digits.size() ? digits.at(i).digitValue() : 0; };
    // The cents as decimal digits, most significant first; at least three.
    QList<int> cents;
    for (int i = qMin(0, intDigits - 1); i < intDigits + 2; ++i)
        cents << digitAt(i);
    while (cents.size() < 3)
        cents.prepend(0);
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
    const bool zero = std::all_of(cents.begin(), cents.end(), [](int d) { return d == 0; });
    if (v < 0 && !zero)
        s.prepend(QLatin1Char('-'));
    return s;
}

void SplitRuleCondition(const QString &condition, QString &field, QString &value)
{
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

QString fieldText(const TClientDataSet *ds, const QString &name)
{
    if (!ds || name.isEmpty())
        return {};
    const TField *f = ds->FindField(name);
    return f ? f->AsString() : QString();
}

bool isKey(const QString &s)
{
    bool ok = false;
    s.trimmed().toLongLong(&ok);
    return ok;
}

QStringList readRuleLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    // BOM, else UTF-8 when valid, else the single-byte code page.
    static const QRegularExpression eol(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = DecodeTextFileBytes(bytes).split(eol);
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
    f.write(bytes);
    if (!f.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()).toStdString());
}

// Closes the rule query data sets and clears the one-query values whatever
// way the query ends.
template <class F> struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
template <class F> ScopeExit(F) -> ScopeExit<F>;
} // namespace

// ---------------------------------------------------------------------------

TLoanRuleObject::TLoanRuleObject(const QString &aPatron, const QString &aItem, const QString &aMaxPeriod,
                                 const QString &aMaxQty)
{
    SplitRuleCondition(aPatron, FPatronField, FPatronValue);
    SplitRuleCondition(aItem, FItemField, FItemValue);
    FMaxPeriod = ruleNumber(aMaxPeriod);
    FMaxQty = ruleNumber(aMaxQty);
}

bool TLoanRuleObject::matches(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                              const QString &pType) const
{
    const QString pval = !pType.isEmpty() ? pType : fieldText(aPcds, FPatronField);
    const QString ival = !iType.isEmpty() ? iType : fieldText(aIcds, FItemField);
    if (!FPatronField.isEmpty() && !FPatronValue.isEmpty() && pval != FPatronValue)
        return false;
    if (!FItemField.isEmpty() && !FItemValue.isEmpty() && ival != FItemValue)
        return false;
    return true;
}

int TLoanRuleObject::GetMaxQty(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                               const QString &pType) const
{
    return matches(aPcds, aIcds, iType, pType) ? FMaxQty : -1;
}

int TLoanRuleObject::GetMaxPeriod(const TClientDataSet *aPcds, const TClientDataSet *aIcds,
                                  const QString &iType, const QString &pType) const
{
    return matches(aPcds, aIcds, iType, pType) ? FMaxPeriod : -1;
}

TFineRuleObject::TFineRuleObject(const QString &aPatron, const QString &aItem, const QString &aFine)
{
    SplitRuleCondition(aPatron, FPatronField, FPatronValue);
    SplitRuleCondition(aItem, FItemField, FItemValue);
    FFine = ruleFine(aFine);
}

bool TFineRuleObject::Matches(const QString &pval, const QString &ival) const
{
    if (!FPatronField.isEmpty() && !FPatronValue.isEmpty() && pval != FPatronValue)
        return false;
    if (!FItemField.isEmpty() && !FItemValue.isEmpty() && ival != FItemValue)
        return false;
    return true;
}

double TFineRuleObject::GetFine(const QString &pval, const QString &ival) const
{
    return Matches(pval, ival) ? FFine : 0.0;
}

// ---------------------------------------------------------------------------

TLoanRuleList::TLoanRuleList(TDM *dm) : FDM(dm) {}

TLoanRuleList::~TLoanRuleList()
{
    DeleteAll();
}

TLoanRuleObject *TLoanRuleList::GetRuleObject(int i) const
{
    return i >= 0 && i < Count() ? FRules[size_t(i)].get() : nullptr;
}

void TLoanRuleList::DeleteAll()
{
    FRules.clear();
}

void TLoanRuleList::DeleteItem(int Index)
{
    if (Index >= 0 && Index < Count())
        FRules.erase(FRules.begin() + Index);
}

void TLoanRuleList::AddRule(const QString &aPType, const QString &aIType, const QString &aMaxPeriod,
                            const QString &aMaxQty)
{
    FRules.push_back(std::make_unique<TLoanRuleObject>(aPType, aIType, aMaxPeriod, aMaxQty));
}

void TLoanRuleList::LoadRules()
{
    DeleteAll();
    const QStringList l = readRuleLines(FDM->LibraryDataFolder() + FileName());
    for (int i = 0; i + 3 < l.size(); i += 4)
        AddRule(l[i], l[i + 1], l[i + 2], l[i + 3]);
}

void TLoanRuleList::SaveRules() const
{
    QStringList l;
    for (const auto &r : FRules) {
        l << r->PatronField() + QLatin1Char('=') + r->PatronValue();
        l << r->ItemField() + QLatin1Char('=') + r->ItemValue();
        l << (r->MaxPeriod() < 0 ? QString() : QString::number(r->MaxPeriod()));
        l << (r->MaxQty() < 0 ? QString() : QString::number(r->MaxQty()));
    }
    writeRuleLines(FDM->LibraryDataFolder() + FileName(), l);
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
    ScopeExit done{[this] {
        FDM->TmpClientDataSet->Close();
        FDM->TmpClientDataSet2->Close();
        FItemType.clear();
        FPatronType.clear();
    }};
    TClientDataSet *pcds = nullptr;
    TClientDataSet *icds = nullptr;
    if (!bIdno.isEmpty() && FPatronType.isEmpty()) {
        if (!isKey(bIdno))
            return -1;
        FDM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO='") +
                          QuoteSQLText(bIdno.trimmed()) + QStringLiteral("'"));
        FDM->TmpClientDataSet->First();
        if (FDM->TmpClientDataSet->IsEmpty())
            return -1;
        pcds = FDM->TmpClientDataSet;
    }
    if (!iIdno.isEmpty() && !iId.isEmpty() && FItemType.isEmpty()) {
        if (!isKey(iId))
            return -1;
        FDM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
                           QStringLiteral(" B ON A.IDNO = B.IDNO WHERE A.ID='") +
                           QuoteSQLText(iId.trimmed()) + QStringLiteral("'"));
        FDM->TmpClientDataSet2->First();
        if (FDM->TmpClientDataSet2->IsEmpty())
            return -1;
        icds = FDM->TmpClientDataSet2;
    }
    int best = 999999;
    auto pass = [&](auto take) {
        for (const auto &r : FRules) {
            if (!take(*r))
                continue;
            const int v = period ? r->GetMaxPeriod(pcds, icds, FItemType, FPatronType)
                                 : r->GetMaxQty(pcds, icds, FItemType, FPatronType);
            if (v >= 0 && v < best)
                best = v;
        }
    };
    pass([](const TLoanRuleObject &r) { return !r.PatronValue().isEmpty() && !r.ItemValue().isEmpty(); });
    if (best > 999998)
        pass([](const TLoanRuleObject &r) { return !r.PatronValue().isEmpty(); });
    if (best > 999998)
        pass([](const TLoanRuleObject &) { return true; });
    return best <= 999998 ? best : -1;
}

// ---------------------------------------------------------------------------

TFineRuleList::TFineRuleList(TDM *dm) : FDM(dm) {}

TFineRuleList::~TFineRuleList()
{
    DeleteAll();
}

TFineRuleObject *TFineRuleList::GetRuleObject(int i) const
{
    return i >= 0 && i < Count() ? FRules[size_t(i)].get() : nullptr;
}

void TFineRuleList::DeleteAll()
{
    FRules.clear();
}

void TFineRuleList::DeleteItem(int Index)
{
    if (Index >= 0 && Index < Count())
        FRules.erase(FRules.begin() + Index);
}

void TFineRuleList::AddRule(const QString &aPType, const QString &aIType, const QString &aFine)
{
    FRules.push_back(std::make_unique<TFineRuleObject>(aPType, aIType, aFine));
}

void TFineRuleList::ClearCache()
{
    FItemType.clear();
    FPatronType.clear();
    FLastBorId.clear();
    FLastBorType.clear();
}

void TFineRuleList::LoadRules()
{
    DeleteAll();
    ClearCache();
    const QStringList l = readRuleLines(FDM->LibraryDataFolder() + FileName());
    for (int i = 0; i + 2 < l.size(); i += 3)
        AddRule(l[i], l[i + 1], l[i + 2]);
}

void TFineRuleList::SaveRules() const
{
    QStringList l;
    for (const auto &r : FRules) {
        l << r->PatronField() + QLatin1Char('=') + r->PatronValue();
        l << r->ItemField() + QLatin1Char('=') + r->ItemValue();
        // An empty line keeps "no fine" apart from a fine of 0.
        l << (r->Fine() < 0 ? QString() : FloatToFixed2(r->Fine(), QLatin1Char('.')));
    }
    writeRuleLines(FDM->LibraryDataFolder() + FileName(), l);
}

double TFineRuleList::GetFine(const QString &bIdno, const QString &iIdno, const QString &iType,
                              bool iTypeFound)
{
    // The cache never outlives one query: a borrower's row may change between two.
    ScopeExit done{[this] { ClearCache(); }};
    if (bIdno.isEmpty() || iIdno.isEmpty() || FRules.empty())
        return -1.0;
    ScopeExit closeSets{[this] {
        FDM->TmpClientDataSet->Close();
        FDM->TmpClientDataSet2->Close();
    }};
    const QString patronCol = FRules.front()->PatronField();
    const QString itemCol = FRules.front()->ItemField();
    QString ival = iTypeFound ? iType : QString();
    QString pval;
    const TClientDataSet *prow = nullptr;
    const TClientDataSet *irow = nullptr;

    auto column = [this](const QString &table, const QString &col) -> QString {
        const int i = FDM->GetFieldNdx(table, col);
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Column unknown: ") + table + QLatin1Char('.') + col);
        return col;
    };
    if (FLastBorId == bIdno) {
        pval = FLastBorType;
    } else if (!FPatronType.isEmpty()) {
        pval = FPatronType;
    } else {
        if (!isKey(bIdno))
            return -1.0;
        const QString col = patronCol.isEmpty() ? QStringLiteral("BOR_IDNO") : column(BORROWERS, patronCol);
        FDM->ExecQueryTmp(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM ") + BORROWERS +
                          QStringLiteral(" WHERE BOR_IDNO='") + QuoteSQLText(bIdno.trimmed()) +
                          QStringLiteral("'"));
        FDM->TmpClientDataSet->First();
        if (FDM->TmpClientDataSet->IsEmpty())
            return -1.0;
        prow = FDM->TmpClientDataSet;
    }
    const bool itemGiven = iTypeFound || !FItemType.isEmpty();
    if (itemGiven) {
        ival = !FItemType.isEmpty() ? FItemType : iType;
    } else {
        if (!isKey(iIdno))
            return -1.0;
        const QString col = itemCol.isEmpty() ? QStringLiteral("IDNO") : column(INVENTORY, itemCol);
        FDM->ExecQueryTmp2(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM ") + INVENTORY +
                           QStringLiteral(" WHERE IDNO='") + QuoteSQLText(iIdno.trimmed()) +
                           QStringLiteral("'"));
        FDM->TmpClientDataSet2->First();
        if (FDM->TmpClientDataSet2->IsEmpty())
            return -1.0;
        irow = FDM->TmpClientDataSet2;
    }

    double best = 0.0;
    bool matchedZero = false, matchedNoFine = false;
    auto pass = [&](auto take) {
        for (const auto &r : FRules) {
            if (!take(*r))
                continue;
            if (pval.isEmpty() && FLastBorId != bIdno)
                pval = fieldText(prow, r->PatronField());
            FLastBorId = bIdno;
            FLastBorType = pval;
            if (!itemGiven)
                ival = fieldText(irow, r->ItemField());
            if (!r->Matches(pval, ival))
                continue;
            const double f = r->Fine();
            if (f < 0)
                matchedNoFine = true;
            else if (f == 0)
                matchedZero = true;
            else if (f > best)
                best = f;
        }
    };
    pass([](const TFineRuleObject &r) { return !r.PatronValue().isEmpty() && !r.ItemValue().isEmpty(); });
    if (best <= 0)
        pass([](const TFineRuleObject &r) { return !r.PatronValue().isEmpty(); });
    if (best <= 0)
        pass([](const TFineRuleObject &) { return true; });
    if (best > 0 || matchedZero || !matchedNoFine)
        return best;
    return -1.0; // only rules without a fine matched: the library's amount applies
}
