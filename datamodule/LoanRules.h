// Loan and fine rules: a borrower condition and an item condition each, with
// a loan period and item limit (loan.txt) or a fine rate (fine.txt). TDM owns
// one list of each; the desk asks the loan rules, the fine computation the
// fine rules.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TClientDataSet;
class TDM;

// Fixed notation with two decimals: 18 significant digits first, then a half
// rounded away from zero. Never "-0.00".
QString FloatToFixed2(double v, QChar decimalSeparator);

// "FIELD=VALUE", split at the first "="; no "=" gives two empty texts.
void SplitRuleCondition(const QString &condition, QString &field, QString &value);

class TLoanRuleObject {
public:
    TLoanRuleObject(const QString &aPatron, const QString &aItem, const QString &aMaxPeriod,
                    const QString &aMaxQty);

    QString PatronField() const { return FPatronField; }
    QString PatronValue() const { return FPatronValue; }
    QString ItemField() const { return FItemField; }
    QString ItemValue() const { return FItemValue; }
    int MaxPeriod() const { return FMaxPeriod; }
    int MaxQty() const { return FMaxQty; }
    void SetPatronField(const QString &s) { FPatronField = s; }
    void SetPatronValue(const QString &s) { FPatronValue = s; }
    void SetItemField(const QString &s) { FItemField = s; }
    void SetItemValue(const QString &s) { FItemValue = s; }
    void SetMaxPeriod(int v) { FMaxPeriod = v; }
    void SetMaxQty(int v) { FMaxQty = v; }

    // -1 when a condition fails or the rule gives no value.
    int GetMaxQty(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                  const QString &pType) const;
    int GetMaxPeriod(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                     const QString &pType) const;

private:
    bool matches(const TClientDataSet *aPcds, const TClientDataSet *aIcds, const QString &iType,
                 const QString &pType) const;

    QString FPatronField, FPatronValue, FItemField, FItemValue;
    int FMaxPeriod = -1;
    int FMaxQty = -1;
};

class TFineRuleObject {
public:
    TFineRuleObject(const QString &aPatron, const QString &aItem, const QString &aFine);

    QString PatronField() const { return FPatronField; }
    QString PatronValue() const { return FPatronValue; }
    QString ItemField() const { return FItemField; }
    QString ItemValue() const { return FItemValue; }
    double Fine() const { return FFine; }
    void SetPatronField(const QString &s) { FPatronField = s; }
    void SetPatronValue(const QString &s) { FPatronValue = s; }
    void SetItemField(const QString &s) { FItemField = s; }
    void SetItemValue(const QString &s) { FItemValue = s; }
    void SetFine(double v) { FFine = v; }

    bool Matches(const QString &pval, const QString &ival) const;
    // 0.0 when a condition fails, else Fine (-1.0: the rule gives none).
    double GetFine(const QString &pval, const QString &ival) const;

private:
    QString FPatronField, FPatronValue, FItemField, FItemValue;
    double FFine = -1.0;
};

class TLoanRuleList {
public:
    explicit TLoanRuleList(TDM *dm);
    ~TLoanRuleList();

    int Count() const { return int(FRules.size()); }
    TLoanRuleObject *GetRuleObject(int i) const;
    TLoanRuleObject *Rules(int i) const { return GetRuleObject(i); }

    void DeleteAll();
    void DeleteItem(int Index);
    void AddRule(const QString &aPType, const QString &aIType, const QString &aMaxPeriod,
                 const QString &aMaxQty);
    void LoadRules();
    void SaveRules() const; // throws on a write error
    void SetItemType(const QString &aType) { FItemType = aType; }
    void SetPatronType(const QString &aType) { FPatronType = aType; }

    int GetMaxQty(const QString &bIdno, const QString &iIdno, const QString &iId);
    int GetMaxPeriod(const QString &bIdno, const QString &iIdno, const QString &iId);

    static QString FileName() { return QStringLiteral("loan.txt"); }

private:
    int choose(const QString &bIdno, const QString &iIdno, const QString &iId, bool period);

    TDM *FDM;
    std::vector<std::unique_ptr<TLoanRuleObject>> FRules;
    QString FItemType, FPatronType;
};

class TFineRuleList {
public:
    explicit TFineRuleList(TDM *dm);
    ~TFineRuleList();

    int Count() const { return int(FRules.size()); }
    TFineRuleObject *GetRuleObject(int i) const;
    TFineRuleObject *Rules(int i) const { return GetRuleObject(i); }

    void DeleteAll();
    void DeleteItem(int Index);
    void AddRule(const QString &aPType, const QString &aIType, const QString &aFine);
    void LoadRules();
    void SaveRules() const; // throws on a write error
    void SetItemType(const QString &aType) { FItemType = aType; }
    void SetPatronType(const QString &aType) { FPatronType = aType; }
    // Forgets the last borrower and the types set for the next query.
    void ClearCache();

    // Rate for the borrower and item: -1.0 when the rules cannot be applied
    // or only rules without a fine match, 0.0 when rules exist and none matches.
    double GetFine(const QString &bIdno, const QString &iIdno, const QString &iType, bool iTypeFound);

    static QString FileName() { return QStringLiteral("fine.txt"); }

private:
    TDM *FDM;
    std::vector<std::unique_ptr<TFineRuleObject>> FRules;
    QString FItemType, FPatronType, FLastBorId, FLastBorType;
};
