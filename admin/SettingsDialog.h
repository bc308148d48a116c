// TOptionsForm: the library settings dialog. Every page is filled from the
// OPTIONS row when the dialog opens; Save checks every page, then writes the
// columns that changed in one update of the row and reloads the settings.
#pragma once

#include <QDialog>
#include <QMap>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;
class TMyDatePicker;
class QTimer;
class QWidget;
class TWindowPlacement;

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
    // Maintenance and calibration (General page, maintenance-and-calibration libraries only)
    QWidget *MainCaliGB;
    QCheckBox *UseMaintCB, *UseCalibCB;
    QComboBox *StartTabRG;
    QLineEdit *TechBCEdit, *Tech2BCEdit;
    // Desk
    QLineEdit *ReceiptHeadingEd;
    QComboBox *ExtraItemFieldCB, *ExtraPatronFieldCB, *ScanModeRG, *IOAllowRG;
    QCheckBox *ShowAutoPrCB, *ShowNotesFieldCB, *DispExtraCB, *NoAutoWarnCB, *SimpleModeCB, *IO_Allow_EditCB,
        *ShowLookupCB;
    // The extra loan columns of loan.map: borrower columns, and the chosen lines
    QListWidget *ExtraFieldsLB, *ExtraFieldsLB2;
    QPushButton *BitBtn10; // Clear Extra Fields
    // Loans
    TMyDatePicker *DueDateDP; // blank: no default date
    QLineEdit *DueDateEd, *MaxItemsEd, *ResPeriodEd, *RuleItemFieldEd, *RulePatronFieldEd;
    QComboBox *DueDateModeRG; // "Period (in days)", "Date"; not stored: a period of 0 with a date is "Date"
    QLabel *DueDateLbl;
    QTreeWidget *LoanRulesLV; // "Item", "Borrower", "Loan Period", "Quantity Limit"
    // Fines
    QLineEdit *FineAmountEd, *MaxFineEd, *DamagedFineEd, *RuleFineIFieldEd, *RuleFinePFieldEd;
    QComboBox *FineTypeRG, *LostFineEd;
    QCheckBox *UseFinesCB, *UseFutureFinesCB;
    QTreeWidget *FineRulesLV; // "Item", "Borrower", "Fine Amount"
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
    // Cover Images (tab hidden; its values are loaded and saved)
    QWidget *CoverImagesTS;
    QCheckBox *CovImgCB;
    QComboBox *CovImgModeRG;
    QLineEdit *CoverPageURLEd, *CoverPageURLEd2;
    // Rental Options (tab hidden; nothing of it is loaded or saved)
    QWidget *RentalTS;
    QLineEdit *RFeeValueEd, *RFeeAmountEd, *RFeeDefaultEd;
    QListWidget *RFeeLB;
    QPushButton *RFeeAddBtn;
    QComboBox *RFeeTypeRG;
    QCheckBox *UseRFeesCB;

    // Pending barcode settings (barcode options dialog).
    QString IBcPrefix, IBcLength, BBcPrefix, BBcLength;

    // The columns Save would write, after checking every page; empty with
    // *error set when a page holds a value that cannot be stored.
    QMap<QString, QVariant> ChangedColumns(QString *error) const;
    // Save without closing: false (error box shown) when nothing was written.
    // The rule lists are written to loan.txt and fine.txt and sent to the
    // server here, so that Cancel (or Esc) can drop rule edits.
    bool SaveSettings();
    void Cancel();
    void reject() override; // Esc and the window's close: Cancel
    // The lines of loan.map as the dialog would write them.
    QStringList ExtraFieldLines() const;

public slots:
    void BitBtn5Click();
    void BitBtn1Click();
    void BitBtn18Click(); // unlock the users page
    void BitBtn19Click(); // store the logins
    void LockUsers();
    void SendTestMail();
    void DueDateModeRGClick();
    void ExtraFieldsLBClick();
    void BitBtn10Click();
    void StartTabRGClick();
    void CovImgCBClick();
    void CovImgModeRGClick();
    void UseLocHelpCBClick();
    void RFeeAddBtnClick();
    void RFeeLBClick();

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
    TWindowPlacement *Placement; // "opt.wnd"
    void FormShow();
    // The window, built page by page, then the columns bound to the controls.
    void buildPages();
    QFormLayout *addPage(const QString &caption, const QString &name);
    void buildGeneralPage();
    void buildMaintenancePage();
    void buildCheckInOutPage();
    void buildLoanPage();
    void buildFinePage();
    void addRuleButtons(QFormLayout *f, bool fines);
    void buildEmailPage();
    void buildUsersPage();
    void buildStylesPage();
    void buildModulesPage();
    void buildCoverImagesPage();
    void buildRentalPage();
    void buildButtons(QVBoxLayout *top);
    void bindGeneralColumns();
    void bindDeskColumns();
    void loadRow();
    void fillFieldLists();        // the column choices, keeping what is chosen
    void fillExtraFieldChoices(); // the borrower columns loan.map may name
    // After the field renaming wizard: new column lists, stale desk columns cleared.
    void FieldNamesChanged();
    void fillRuleLists();
    void loadExtraFields();
    void applyDueDateMode();
    QStringList FLoanMap; // loan.map as read
    void fillStyles();
    void applyStyles();
    void bind(const QString &column, std::function<QVariant()> value,
              std::function<void(const QVariant &)> load, std::function<QString()> check = {});
    void bindYN(const QString &column, QCheckBox *cb, const QString &on, const QString &off);
    void bindText(const QString &column, QLineEdit *ed);
    // ifNull: the text shown when the row holds no value.
    void bindInt(const QString &column, QLineEdit *ed, int lo, int hi, const QString &caption,
                 std::optional<int> ifNull = std::nullopt);
    void bindFloat(const QString &column, QLineEdit *ed, const QString &caption, bool allowEmpty);
    void bindIndex(const QString &column, QComboBox *cb);
    void bindPick(const QString &column, QComboBox *cb, const QString &caption);
};
