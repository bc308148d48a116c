// Loan and fine rules: a borrower condition and an item condition each, with
// a loan period and item limit (loan.txt) or a fine rate (fine.txt). TDM owns
// one list of each; the desk asks the loan rules, the fine computation the
// fine rules.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;
class TDM;

// Fixed notation with two decimals: 18 significant digits first, then a half
// rounded away from zero. Never "-0.00".
QString FloatToFixed2(double v, QChar decimalSeparator);

// "FIELD=VALUE", split at the first "="; no "=" gives two empty texts.
void SplitRuleCondition(const QString &condition, QString &field, QString &value);

// The two conditions every rule has; each rule reads its own columns.
class TRuleCondition {
public:
    virtual ~TRuleCondition() = default;

    QString PatronField() const { return FPatronField; }
    QString PatronValue() const { return FPatronValue; }
    QString ItemField() const { return FItemField; }
    QString ItemValue() const { return FItemValue; }
    void SetPatronField(const QString &s) { FPatronField = s; }
    void SetPatronValue(const QString &s) { FPatronValue = s; }
    void SetItemField(const QString &s) { FItemField = s; }
    void SetItemValue(const QString &s) { FItemValue = s; }

    // Values are compared exactly; a condition without field or value holds for all.
    bool Matches(const QString &pval, const QString &ival) const;
    // The same against rows: a non-empty pType/iType stands for the row's
    // value, else the rule's own column of the row is read (empty when the
    // row is null or has no such column).
    bool MatchesRows(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                     const QString &pType) const;

protected:
    TRuleCondition(const QString &aPatron, const QString &aItem);

    QString FPatronField, FPatronValue, FItemField, FItemValue;
};

class TLoanRuleObject : public TRuleCondition {
public:
    TLoanRuleObject(const QString &aPatron, const QString &aItem, const QString &aMaxPeriod,
                    const QString &aMaxQty);

    int MaxPeriod() const { return FMaxPeriod; }
    int MaxQty() const { return FMaxQty; }
    void SetMaxPeriod(int v) { FMaxPeriod = v; }
    void SetMaxQty(int v) { FMaxQty = v; }

    // -1 when a condition fails or the rule gives no value.
    int GetMaxQty(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                  const QString &pType) const;
    int GetMaxPeriod(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                     const QString &pType) const;

private:
    int FMaxPeriod = -1;
    int FMaxQty = -1;
};

class TFineRuleObject : public TRuleCondition {
public:
    TFineRuleObject(const QString &aPatron, const QString &aItem, const QString &aFine);

    double Fine() const { return FFine; }
    void SetFine(double v) { FFine = v; }

    // 0.0 when a condition fails, else Fine (-1.0: the rule gives none).
    double GetFine(const QString &pval, const QString &ival) const;

private:
    double FFine = -1.0;
};

// What both rule lists share: the rules, the rule file in groups of lines,
// the borrower and item types set for one query, the rows the conditions
// read and the three passes of a look-up.
class TRuleListBase {
public:
    virtual ~TRuleListBase();

    int Count() const { return int(FRules.size()); }
    void DeleteAll();
    void DeleteItem(int Index);
    void LoadRules();
    void SaveRules() const; // throws on a write error
    void SetItemType(const QString &aType) { FItemType = aType; }
    void SetPatronType(const QString &aType) { FPatronType = aType; }

protected:
    TRuleListBase(TDM *dm, QString fileName, int linesPerRule);

    TRuleCondition *rule(int i) const;
    virtual void addFromLines(const QStringList &group) = 0;
    virtual QStringList linesOf(const TRuleCondition &r) const = 0;
    // The borrower's row by BOR_IDNO into TmpClientDataSet; null when the key
    // is not a number or no row has it.
    const TClientDataSet *borrowerRow(const QString &bIdno);
    // The first row of a statement into TmpClientDataSet2 (the item's row).
    const TClientDataSet *itemRow(const QString &select);
    void closeRows();
    // Pass 1: rules with both values; pass 2: rules with a borrower value;
    // pass 3: all. visit sees each rule of a pass; a pass after which
    // decided() holds is the last.
    void passes(const std::function<void(const TRuleCondition &)> &visit,
                const std::function<bool()> &decided) const;

    TDM *FDM;
    std::vector<std::unique_ptr<TRuleCondition>> FRules;
    QString FItemType, FPatronType;

private:
    QString FFileName;
    int FLinesPerRule;
};

class TLoanRuleList : public TRuleListBase {
public:
    explicit TLoanRuleList(TDM *dm);

    TLoanRuleObject *GetRuleObject(int i) const { return static_cast<TLoanRuleObject *>(rule(i)); }
    TLoanRuleObject *Rules(int i) const { return GetRuleObject(i); }
    void AddRule(const QString &aPType, const QString &aIType, const QString &aMaxPeriod,
                 const QString &aMaxQty);

    int GetMaxQty(const QString &bIdno, const QString &iIdno, const QString &iId);
    int GetMaxPeriod(const QString &bIdno, const QString &iIdno, const QString &iId);

    static QString FileName() { return QStringLiteral("loan.txt"); }

protected:
    void addFromLines(const QStringList &group) override;
    QStringList linesOf(const TRuleCondition &r) const override;

private:
    int choose(const QString &bIdno, const QString &iIdno, const QString &iId, bool period);
};

class TFineRuleList : public TRuleListBase {
public:
    explicit TFineRuleList(TDM *dm);

    TFineRuleObject *GetRuleObject(int i) const { return static_cast<TFineRuleObject *>(rule(i)); }
    TFineRuleObject *Rules(int i) const { return GetRuleObject(i); }
    void AddRule(const QString &aPType, const QString &aIType, const QString &aFine);
    // Forgets the types set for the next query.
    void ClearCache();

    // Rate for the borrower and item: -1.0 when the rules cannot be applied
    // or only rules without a fine match, 0.0 when rules exist and none matches.
    // Each rule compares its own columns of the borrower's and the item's rows.
    double GetFine(const QString &bIdno, const QString &iIdno, const QString &iType, bool iTypeFound);

    static QString FileName() { return QStringLiteral("fine.txt"); }

protected:
    void addFromLines(const QStringList &group) override;
    QStringList linesOf(const TRuleCondition &r) const override;
};
