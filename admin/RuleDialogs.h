// The loan and fine rule dialogs: one rule's values (loan period and
// quantity limit, or fine), the columns the rules are keyed on, and the
// openers that add or edit a rule in the data module's lists (the settings
// dialog writes loan.txt and fine.txt on its Save).
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// The value boxes of both rule dialogs: the distinct values of the item and
// borrower columns; both empty is refused on OK.
class TRuleValuesForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString ItemField MEMBER ItemField)
    Q_PROPERTY(QString PatronField MEMBER PatronField)
public:
    QString ItemField, PatronField;
    QLineEdit *RuleItemFieldEd, *RulePatronFieldEd;
    QComboBox *ItemValueCB, *PatronValueCB;

    // Fills the value lists; the first show runs it.
    virtual void Prepare();
    void done(int r) override;

protected:
    explicit TRuleValuesForm(QWidget *parent);
    void showEvent(QShowEvent *e) override;
    // The dialog's own check on OK; false keeps it open.
    virtual bool checkValues() { return true; }
    bool FPrepared = false;
};

class TLoanRuleForm : public TRuleValuesForm {
    Q_OBJECT
    Q_PROPERTY(QString ItemValue MEMBER ItemValue)
    Q_PROPERTY(QString PatronValue MEMBER PatronValue)
public:
    explicit TLoanRuleForm(QWidget *parent = nullptr);
    QString ItemValue, PatronValue;       // selected when listed
    QLineEdit *LoanPeriodEd, *QtyLimitEd; // empty: no limit
    void Prepare() override;

protected:
    bool checkValues() override;
};

class TFineRuleForm : public TRuleValuesForm {
    Q_OBJECT
public:
    explicit TFineRuleForm(QWidget *parent = nullptr);
    QLineEdit *FineEd; // digits and "." only
};

class TLoanRuleFieldsForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString ItemField MEMBER ItemField)
    Q_PROPERTY(QString PatronField MEMBER PatronField)
public:
    explicit TLoanRuleFieldsForm(QWidget *parent = nullptr);
    QString ItemField, PatronField;
    QComboBox *ItemFieldCB, *PatronFieldCB;
    void Prepare();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FPrepared = false;
};

// The openers: each shows its dialog and, on OK, changes the data module's
// rule list in memory. True when a rule changed.
bool AddLoanRule(QWidget *owner);
bool EditLoanRule(QWidget *owner, int index);
bool AddFineRule(QWidget *owner);
bool EditFineRule(QWidget *owner, int index);
// Changes the columns of the loan (or fine) rules; the rules are deleted
// from the list after a confirmation when a column changes.
bool ChangeRuleFields(QWidget *owner, bool fineRules);

void RegisterRuleDialogs();
