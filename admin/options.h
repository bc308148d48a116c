// TOptionsForm: the library settings dialog. Every page is filled from the
// OPTIONS row when the dialog opens; Save checks every page, then writes the
// columns that changed in one update of the row and reloads the settings.
#pragma once

#include <QDialog>
#include <QMap>
#include <QVariant>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsForm(QWidget *parent = nullptr);

    QTabWidget *PageControl1;
    QWidget *TabSheet7; // Users
    QLabel *UsersLabel, *Label19;
    QPushButton *BitBtn5, *BitBtn1; // Save, Cancel

    // General and modules
    QLineEdit *PageSizeEd, *LockoutEd, *BrowserWidthEd, *ILowQtyEd, *CLowQtyEd;
    QCheckBox *LargeFontCB, *HintsCB, *UseKitsCB, *HideQACB, *HideQECB, *NoAutoCatCB, *UseLocHelpCB, *LowQty;
    QComboBox *StartScreenRG, *DefaultLibCB;
    QCheckBox *AddOnCB, *SearchOnCB, *IOOnCB, *AllowNewItemsCB, *AllowNewPatronsCB;
    QPushButton *BarcodeBtn;
    // Desk
    QLineEdit *ReceiptHeadingEd;
    QComboBox *ExtraItemFieldCB, *ExtraPatronFieldCB, *ScanModeRG, *IOAllowRG;
    QCheckBox *ShowAutoPrCB, *ShowNotesFieldCB, *DispExtraCB, *NoAutoWarnCB, *SimpleModeCB, *IO_Allow_EditCB,
        *ShowLookupCB;
    // Loans
    QLineEdit *DueDateEd, *DueDateDP, *MaxItemsEd, *ResPeriodEd, *RuleItemFieldEd, *RulePatronFieldEd;
    QListWidget *LoanRulesLV;
    // Fines
    QLineEdit *FineAmountEd, *MaxFineEd, *DamagedFineEd, *RuleFineIFieldEd, *RuleFinePFieldEd;
    QComboBox *FineTypeRG, *LostFineEd;
    QCheckBox *UseFinesCB, *UseFutureFinesCB;
    QListWidget *FineRulesLV;
    // E-mail
    QLineEdit *SmtpServerAddressEd, *SmtpPortEd, *SmtpFromEd, *SmtpReplyEd, *SmtpSignonEd, *SmtpUseridEd,
        *SmtpPassEd;
    QComboBox *SmtpLoginTypeCB;
    QCheckBox *SmtpUseSSLCB;
    // Users
    QLineEdit *AdminidEd, *AdminPassEd, *SearchidEd, *SearchPassEd, *AddidEd, *AddPassEd, *IOidEd, *IOPassEd;
    QPushButton *BitBtn18, *BitBtn19; // Change, Save
    QTimer *Timer1;
    // Styles
    QComboBox *AdminSkinCB, *SearchSkinCB, *AddSkinCB, *CheckIOSkinCB;
    QCheckBox *StylesCB;
    QWidget *StylesGB;
    QList<QComboBox *> WindowStyleBoxes;

    // Pending barcode settings (barcode options dialog).
    QString IBcPrefix, IBcLength, BBcPrefix, BBcLength;

    // The columns Save would write, after checking every page; empty with
    // *error set when a page holds a value that cannot be stored.
    QMap<QString, QVariant> ChangedColumns(QString *error) const;
    // Save without closing: false (error box shown) when nothing was written.
    bool SaveSettings();
    void Cancel();

public slots:
    void BitBtn5Click();
    void BitBtn1Click();
    void BitBtn18Click(); // unlock the users page
    void BitBtn19Click(); // store the logins
    void LockUsers();
    void SendTestMail();

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Binding {
        QString column;
        std::function<QVariant()> value; // the stored form of the control
        std::function<void(const QVariant &)> load;
        std::function<QString()> check; // empty when fine
    };
    std::vector<Binding> FBindings;
    QMap<QString, QVariant> FLoaded; // column -> value as read
    QStringList FColumns;            // columns the row has
    QString FRuleI, FRuleP, FFineI, FFineP;
    bool FShown = false;

    void buildPages();
    void loadRow();
    void fillRuleLists();
    void fillStyles();
    void applyStyles();
    void bind(const QString &column, std::function<QVariant()> value,
              std::function<void(const QVariant &)> load, std::function<QString()> check = {});
    void bindYN(const QString &column, QCheckBox *cb, const QString &on, const QString &off);
    void bindText(const QString &column, QLineEdit *ed);
    void bindInt(const QString &column, QLineEdit *ed, int lo, int hi, const QString &caption);
    void bindFloat(const QString &column, QLineEdit *ed, const QString &caption, bool allowEmpty);
    void bindIndex(const QString &column, QComboBox *cb);
    void bindPick(const QString &column, QComboBox *cb, const QString &caption);
};
