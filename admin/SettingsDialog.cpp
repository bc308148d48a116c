/*
 * Builds the tabbed options dialog of a library program and carries settings between its widgets,
 * a row of the options table and the shared DM object. The constructor creates the pages first and
 * then a list of bindings, which pair a column with ways to read, load and check its widget. Data
 * arrives at the first show, when loadRow fills the widgets and remembers the row in FLoaded. Save
 * posts the columns whose widgets now differ from FLoaded, then refreshes DM and stores the rules,
 * loan.map and styles. Rule edits change DM's lists at once, so Cancel has to reload them. Logins
 * have their own unlock, time limit and save.
 */
#include "SettingsDialog.h"

#include "AdminLogin.h"
#include "Clock.h"
#include "DataModule.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "EntryFormDesigner.h"
#include "IniFiles.h"
#include "LayoutFiles.h"
#include "LoanRules.h"
#include "Mail.h"
#include "RuleDialogs.h"
#include "ViewPageDesigner.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
// A null column and a blank one both give an empty string, so the comparisons and loaders built on
// this treat them alike.
QString str(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Stored forms compare as text: "5" and 5 are the same setting.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null equals blank text but not zero: a null column against a box value of 0 compares "" with
    // "0" and counts as a change. This is how defaults shown for an unset column get stored at the
    // next Save.
    if (a.isNull() || b.isNull())
        return str(a) == str(b);
    // qFuzzyCompare is relative and fails when one side is 0, so both sides are shifted by 1. A
    // stored "2.50" and a typed 2.5 become 3.5 and 3.5 and match.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return qFuzzyCompare(1.0 + a.toDouble(), 1.0 + b.toDouble());
    // Compared as dates, since the text of a stored date or timestamp may differ in form from that
    // of the picker's value.
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    return str(a) == str(b);
}

// A maxLen of 0 sets no limit of its own and leaves the widget's default.
QLineEdit *lineEdit(int maxLen = 0)
{
    auto *e = new QLineEdit;
    if (maxLen > 0)
        e->setMaxLength(maxLen);
    return e;
}

// The order of the items matters: where bindIndex is used, the position in this list is the number
// stored in the column.
QComboBox *choices(const QStringList &items)
{
    auto *c = new QComboBox;
    c->addItems(items);
    return c;
}

// A rule list: one row per rule, in titled columns of fixed widths.
QTreeWidget *ruleList(const QStringList &captions)
{
    auto *t = new QTreeWidget;
    t->setRootIsDecorated(false);
    t->setHeaderLabels(captions);
    t->header()->setStretchLastSection(false);
    // The two condition columns get 150 pixels, the number columns after them 100.
    for (int c = 0; c < captions.size(); ++c)
        t->setColumnWidth(c, c < 2 ? 150 : 100);
    return t;
}

// Id and password alternate, so an odd index is a password. BitBtn19Click walks this array side by
// side with its edit boxes, and the two orders must stay equal.
const char *const loginColumns[8] = {"ADMIN_ID", "ADMIN_PASS", "SEARCH_ID", "SEARCH_PASS",
                                     "ADD_ID",   "ADD_PASS",   "IO_ID",     "IO_PASS"};
} // namespace

TOptionsForm::TOptionsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    resize(760, 560);
    // The path is worked out when the placement code asks for it, not here, because DM may not
    // exist yet; in that case the name is empty.
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("opt.wnd") : QString(); });
    // Reading the data waits for the first show, while the widgets and bindings are made right
    // here, so they exist by the time FormShow runs.
    Placement->OnFirstShow([this] { FormShow(); });
    buildPages();
}

// Appends one entry to FBindings. The order of the calls is the order in which columns are loaded
// and in which their errors are listed. Column names must be upper case, as they are looked up in
// FColumns, which holds upper-case names. A binding without a check accepts what its widget holds.
void TOptionsForm::bind(const QString &column, std::function<QVariant()> value,
                        std::function<void(const QVariant &)> load, std::function<QString()> check)
{
    FBindings.push_back({column, std::move(value), std::move(load), std::move(check)});
}

// The box is ticked when the trimmed column equals the "on" text; other content unticks it. With
// "N" as the off text, a null column loads unticked and is written as "N" at the next Save, while
// an empty off text matches null and causes no write.
void TOptionsForm::bindYN(const QString &column, QCheckBox *cb, const QString &on, const QString &off)
{
    bind(
        column, [cb, on, off] { return QVariant(cb->isChecked() ? on : off); },
        [cb, on](const QVariant &v) { cb->setChecked(str(v) == on); });
}

// The text is handed over untrimmed, but sameValue trims both sides, so adding nothing but spaces
// around it is not seen as a change.
void TOptionsForm::bindText(const QString &column, QLineEdit *ed)
{
    bind(
        column, [ed] { return QVariant(ed->text()); }, [ed](const QVariant &v) { ed->setText(str(v)); });
}

// Binds a whole number in the range lo to hi, both ends allowed. A blank box stands for 0, so it
// passes for a range that starts at 0, such as PAGE_SIZE, and is refused for BROWSER_WIDTH, whose
// range starts at 100. The value is read after the check has passed, so text that is no number is
// not stored as 0.
void TOptionsForm::bindInt(const QString &column, QLineEdit *ed, int lo, int hi, const QString &caption,
                           std::optional<int> ifNull)
{
    bind(
        column, [ed] { return QVariant(ed->text().trimmed().isEmpty() ? 0 : ed->text().trimmed().toInt()); },
        [ed, ifNull](const QVariant &v) {
            // The default applies to a null column alone. A stored 0 is shown as "0", even where
            // it lies outside the range.
            if (!v.isNull())
                ed->setText(QString::number(v.toInt()));
            else
                ed->setText(ifNull ? QString::number(*ifNull) : QString());
        },
        [ed, lo, hi, caption]() -> QString {
            const QString t = ed->text().trimmed();
            // ok starts as true because a blank box skips toInt and would otherwise be reported as
            // an error.
            bool ok = true;
            const int n = t.isEmpty() ? 0 : t.toInt(&ok);
            if (!ok || n < lo || n > hi)
                return QStringLiteral("%1 must be a whole number from %2 to %3.")
                    .arg(caption)
                    .arg(lo)
                    .arg(hi);
            return {};
        });
}

// Amounts are read and shown in the user's locale, so the decimal sign follows the system: a
// German locale takes "2,50" for 2.5. A blank box that allowEmpty lets through is stored as 0,
// also over a null column.
void TOptionsForm::bindFloat(const QString &column, QLineEdit *ed, const QString &caption, bool allowEmpty)
{
    bind(
        column, [ed] { return QVariant(QLocale().toDouble(ed->text().trimmed())); },
        [ed](const QVariant &v) { ed->setText(v.isNull() ? QString() : QLocale().toString(v.toDouble())); },
        [ed, caption, allowEmpty]() -> QString {
            const QString t = ed->text().trimmed();
            if (t.isEmpty())
                return allowEmpty ? QString() : QStringLiteral("Please enter the %1.").arg(caption);
            bool ok = false;
            const double d = QLocale().toDouble(t, &ok);
            // Zero is a valid amount; negative ones are refused.
            if (!ok || d < 0)
                return QStringLiteral("%1 is not a valid amount: %2").arg(caption, t);
            return {};
        });
}

// Stores the position of the entry, not its text, so inserting or reordering entries of such a
// combo box changes the meaning of rows already stored.
void TOptionsForm::bindIndex(const QString &column, QComboBox *cb)
{
    bind(
        column, [cb] { return QVariant(cb->currentIndex()); },
        [cb](const QVariant &v) {
            // Null becomes 0. A stored number beyond the list also falls back to the first entry:
            // 7 in a box of four shows entry 0, and the next Save writes that 0.
            const int i = v.toInt();
            cb->setCurrentIndex(i >= 0 && i < cb->count() ? i : 0);
        });
}

// Stores the chosen text, here a column name. The box must already hold its list when this loads;
// a stored name that is not in it selects nothing, reads back as empty text and is saved as empty.
void TOptionsForm::bindPick(const QString &column, QComboBox *cb, const QString &caption)
{
    bind(
        column, [cb] { return QVariant(cb->currentText()); },
        [cb](const QVariant &v) { cb->setCurrentIndex(cb->findText(str(v))); },
        [cb, caption]() -> QString {
            if (!cb->currentText().isEmpty() && cb->findText(cb->currentText()) < 0)
                return QStringLiteral("%1: \"%2\" is not a column of the table.")
                    .arg(caption, cb->currentText());
            return {};
        });
}

// The order of the page calls is the order of the tabs. The binding calls must come last, since
// they copy the widget pointers that the page builders assign.
void TOptionsForm::buildPages()
{
    auto *top = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    // Every tab in sight: the dialog is as wide as its tab bar.
    PageControl1->setUsesScrollButtons(false);
    // Without eliding or scroll buttons the tab captions keep their full width, which widens the
    // dialog as captions are added.
    PageControl1->setElideMode(Qt::ElideNone);
    top->addWidget(PageControl1);
    buildGeneralPage();
    buildMaintenancePage();
    buildCheckInOutPage();
    buildLoanPage();
    buildFinePage();
    buildEmailPage();
    buildUsersPage();
    buildStylesPage();
    buildModulesPage();
    buildCoverImagesPage();
    buildRentalPage();
    buildButtons(top);
    bindGeneralColumns();
    bindDeskColumns();
}

// A page scrolls when the screen is too low for it (large font).
QFormLayout *TOptionsForm::addPage(const QString &caption, const QString &name)
{
    // The scroll area itself is the tab page and carries the object name. FormShow finds a page by
    // that name, and the calls to widget(count - 1) return this scroll area.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *w = new QWidget;
    scroll->setWidget(w);
    PageControl1->addTab(scroll, caption);
    return new QFormLayout(w);
}

// General
void TOptionsForm::buildGeneralPage()
{
    QFormLayout *g = addPage(QStringLiteral("General"), QStringLiteral("TabSheet1"));
    PageSizeEd = lineEdit(6);
    g->addRow(QStringLiteral("Display Page Size (# of records retrieved):"), PageSizeEd);
    g->addRow(QString(), new QLabel(QStringLiteral("0 means no limit")));
    BrowserWidthEd = lineEdit(3);
    g->addRow(QStringLiteral("View Panel Width:"), BrowserWidthEd);
    LockoutEd = lineEdit(4);
    g->addRow(QStringLiteral("Program Lockout Time [minutes]:"), LockoutEd);
    g->addRow(QString(), new QLabel(QStringLiteral("(use 0 to deactivate Lockout)")));
    StartScreenRG = choices({QStringLiteral("Main"), QStringLiteral("Inventory"), QStringLiteral("Borrowers"),
                             QStringLiteral("Check In/Out"), QStringLiteral("Manage Loans")});
    g->addRow(QStringLiteral("Start Screen :"), StartScreenRG);
    DefaultLibCB = new QComboBox;
    g->addRow(QStringLiteral("Default Database:"), DefaultLibCB);
    Label19 = new QLabel(QStringLiteral("Default Library can only be Changed when Main Database is loaded!"));
    Label19->hide();
    g->addRow(Label19);
    // The list holds addresses of the member pointers, so the loop can both create each check box
    // and store it in its member.
    for (auto [cb, caption] : {std::pair{&LargeFontCB, "Use Large Font"},
                               {&HintsCB, "Display Hints"},
                               {&UseKitsCB, "Use Kits"},
                               {&HideQACB, "Hide Quick Add"},
                               {&HideQECB, "Hide Quick Edit"},
                               {&NoAutoCatCB, "No Auto Cataloging"},
                               {&UseLocHelpCB, "Use Local Help (if installed)"}}) {
        *cb = new QCheckBox(QLatin1String(caption));
        g->addRow(*cb);
    }
    ILowQtyEd = lineEdit(5);
    CLowQtyEd = lineEdit(5);
    LowQty = new QCheckBox(QStringLiteral("Display Warnings"));
    g->addRow(QStringLiteral("Low Quantity for INVENTORY Items :"), ILowQtyEd);
    g->addRow(QStringLiteral("Low Quantity for CONSUMABLE Items :"), CLowQtyEd);
    g->addRow(LowQty);
    BarcodeBtn = new QPushButton(QStringLiteral("Barcode Options"));
    g->addRow(BarcodeBtn);
    // The four barcode settings have no widgets on this page. They live in the members, which the
    // bindings of the BC_ columns read, so a change made here reaches the row at Save and is
    // dropped by Cancel.
    connect(BarcodeBtn, &QPushButton::clicked, this, [this] {
        // The dialog has this window as its parent, yet the unique_ptr destroys it when the
        // handler ends; otherwise each click would leave one more hidden child until the options
        // close.
        std::unique_ptr<QDialog> d(CreateRegisteredWindow(QStringLiteral("TBarcodeOptForm"), this));
        if (!d)
            return;
        // The strings travel by position, so this order must match the reading of v[0] to v[3]
        // below.
        SetWindowField(d.get(), "Values", QStringList{IBcPrefix, IBcLength, BBcPrefix, BBcLength});
        if (ShowModalForm(d.get()) == mrOk) {
            const QStringList v = d->property("Values").toStringList();
            // A list of another length is ignored and the old settings stay, which also keeps the
            // indexes in range.
            if (v.size() == 4) {
                IBcPrefix = v[0];
                IBcLength = v[1];
                BBcPrefix = v[2];
                BBcLength = v[3];
            }
        }
    });

    auto *mc = new QGroupBox;
    MainCaliGB = mc;
    auto *mcf = new QFormLayout(mc);
    UseMaintCB = new QCheckBox(QStringLiteral("Use Maintenance"));
    UseCalibCB = new QCheckBox(QStringLiteral("Use Calibration"));
    StartTabRG =
        choices({QStringLiteral("Main"), QStringLiteral("Maintenance"), QStringLiteral("Calibration")});
    TechBCEdit = lineEdit(40);
    Tech2BCEdit = lineEdit(40);
    mcf->addRow(UseMaintCB);
    mcf->addRow(UseCalibCB);
    mcf->addRow(QStringLiteral("Starting Main Tab :"), StartTabRG);
    mcf->addRow(QStringLiteral("Default Maintenance Technician Barcode :"), TechBCEdit);
    mcf->addRow(QStringLiteral("Default Calibration Technician Barcode :"), Tech2BCEdit);
    g->addRow(mc);
    // The activated signal comes from the user's choices and not from setCurrentIndex. Loading
    // therefore does not run this handler, and loadRow calls it directly.
    connect(StartTabRG, &QComboBox::activated, this, &TOptionsForm::StartTabRGClick);
    connect(UseLocHelpCB, &QCheckBox::clicked, this, &TOptionsForm::UseLocHelpCBClick);
}

// Maintenance
void TOptionsForm::buildMaintenancePage()
{
    QFormLayout *m = addPage(QStringLiteral("Maintenance"), QStringLiteral("TabSheet2"));
    m->addRow(new QLabel(QStringLiteral("It is very important to use Backup function regularly!!!")));
    // Each caption goes with the class name under which the tool's window is registered. The names
    // are compared again in the click handler, so renaming one here means changing it there too.
    const std::pair<const char *, const char *> tools[] = {{"Change Field Names", "TChangeFieldsForm"},
                                                           {"Dropdown Lists", "TDDListForm"},
                                                           {"Data Entry Forms", "TDataEntryForm"},
                                                           {"View Pages", "TPrtHtmlDlg"},
                                                           {"Edit Home Page", "THomePgForm"}};
    for (const auto &[caption, cls] : tools) {
        auto *b = new QPushButton(QLatin1String(caption));
        m->addRow(b);
        // A copy for the lambda, which runs long after this local array and loop variable are
        // gone.
        const QString className = QLatin1String(cls);
        connect(b, &QPushButton::clicked, this, [this, className] {
            // The designers work on the table picked first.
            QString table;
            // Leaving the table picker without a choice ends the click before a designer is
            // created.
            if (className == QLatin1String("TDataEntryForm") && !ChooseEntryFormTable(this, table))
                return;
            if (className == QLatin1String("TPrtHtmlDlg") && !ChooseViewPageTable(this, table))
                return;
            std::unique_ptr<QDialog> d(CreateRegisteredWindow(className, this));
            if (!d) {
                MessageDlg(QStringLiteral("This tool is not available."), mtInformation, mbOK);
                return;
            }
            // The two designers take the table under different property names. For the other tools
            // the table is empty and no property is set.
            if (!table.isEmpty())
                d->setProperty(className == QLatin1String("TPrtHtmlDlg") ? "ATableName" : "TableName", table);
            ShowModalForm(d.get());
            // Runs whatever the dialog returned, because renamed fields may already be in effect
            // by the time it closes.
            if (className == QLatin1String("TChangeFieldsForm"))
                FieldNamesChanged();
        });
    }
}

// Check In/Out
void TOptionsForm::buildCheckInOutPage()
{
    QFormLayout *c = addPage(QStringLiteral("Check In/Out"), QStringLiteral("TabSheet3"));
    ReceiptHeadingEd = lineEdit();
    c->addRow(QStringLiteral("Check In / Check Out Receipt Heading:"), ReceiptHeadingEd);
    ExtraItemFieldCB = new QComboBox;
    ExtraPatronFieldCB = new QComboBox;
    c->addRow(QStringLiteral("Display Additional Item Field :"), ExtraItemFieldCB);
    c->addRow(QStringLiteral("Display Additional Borrower Field :"), ExtraPatronFieldCB);
    ScanModeRG = choices({QStringLiteral("Timer"), QStringLiteral("ENTER key")});
    c->addRow(QStringLiteral("Barcode Scanning Mode :"), ScanModeRG);
    IOAllowRG = choices(
        {QStringLiteral("Loans and Returns"), QStringLiteral("Loans Only"), QStringLiteral("Returns Only")});
    c->addRow(QStringLiteral("Allow:"), IOAllowRG);
    for (auto [cb, caption] : {std::pair{&ShowAutoPrCB, "Display Auto Processing option"},
                               {&ShowNotesFieldCB, "Display Check Out Notes Field"},
                               {&DispExtraCB, "Display Check Out Extra1,2 Fields"},
                               {&NoAutoWarnCB, "Don't display Check In/Out AutoProcessing Warnings"},
                               {&SimpleModeCB, "Simple Mode"},
                               {&IO_Allow_EditCB, "Allow Item and Borrower Editing"},
                               {&ShowLookupCB, "Display Item/Borrower Name Lookup Dropdowns"}}) {
        *cb = new QCheckBox(QLatin1String(caption));
        c->addRow(*cb);
    }
    ExtraFieldsLB = new QListWidget;
    // Holds the chosen lines, "EXTRA1=column" and "EXTRA2=column". ChangedColumns refuses a third
    // line or a different order.
    ExtraFieldsLB2 = new QListWidget;
    ExtraFieldsLB2->setMaximumHeight(60);
    BitBtn10 = new QPushButton(QStringLiteral("Clear Extra Fields"));
    auto *extras = new QHBoxLayout;
    extras->addWidget(ExtraFieldsLB);
    auto *chosen = new QVBoxLayout;
    chosen->addWidget(ExtraFieldsLB2);
    chosen->addWidget(BitBtn10);
    chosen->addStretch();
    extras->addLayout(chosen);
    c->addRow(QStringLiteral("Select Extra1 and Extra2 fields :"), extras);
    connect(ExtraFieldsLB, &QListWidget::itemClicked, this, &TOptionsForm::ExtraFieldsLBClick);
    connect(BitBtn10, &QPushButton::clicked, this, &TOptionsForm::BitBtn10Click);
}

// Loan Options
void TOptionsForm::buildLoanPage()
{
    QFormLayout *l = addPage(QStringLiteral("Loan Options"), QStringLiteral("TabSheet4"));
    DueDateEd = lineEdit(3);
    // The period box and the date picker share one row, and applyDueDateMode shows one of them at
    // a time.
    DueDateDP = new TMyDatePicker;
    // Room for a whole date beside the arrow.
    DueDateDP->setFixedWidth(DueDateDP->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 40);
    MaxItemsEd = lineEdit(3);
    ResPeriodEd = lineEdit(3);
    // Zero to three digits may be typed, so the box can be emptied while editing. The binding's
    // check settles the range at Save.
    DueDateEd->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    MaxItemsEd->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    DueDateModeRG = choices({QStringLiteral("Period (in days)"), QStringLiteral("Date")});
    l->addRow(QStringLiteral("Default Due Date Mode : "), DueDateModeRG);
    DueDateLbl = new QLabel(QStringLiteral("Default Due Date Period (days) :"));
    auto *due = new QHBoxLayout;
    due->addWidget(DueDateEd);
    due->addWidget(DueDateDP);
    l->addRow(DueDateLbl, due);
    connect(DueDateModeRG, &QComboBox::activated, this, &TOptionsForm::DueDateModeRGClick);
    l->addRow(QStringLiteral("Max Items Loaned in Total :"), MaxItemsEd);
    l->addRow(QStringLiteral("Default Reservation Period (days) :"), ResPeriodEd);
    RuleItemFieldEd = lineEdit();
    RulePatronFieldEd = lineEdit();
    // Read-only because the rule fields are picked through the Change button; fillRuleLists then
    // shows what DM holds.
    RuleItemFieldEd->setReadOnly(true);
    RulePatronFieldEd->setReadOnly(true);
    l->addRow(QStringLiteral("Use this field in rules (ITEMS):"), RuleItemFieldEd);
    l->addRow(QStringLiteral("Use this field in rules (BORROWERS):"), RulePatronFieldEd);
    LoanRulesLV = ruleList({QStringLiteral("Item"), QStringLiteral("Borrower"), QStringLiteral("Loan Period"),
                            QStringLiteral("Quantity Limit")});
    l->addRow(QStringLiteral("Loan Period, Item Limits, Borrower Limits rules :"), LoanRulesLV);
    // false ties the buttons to the loan rules, true (on the fine page) to the fine rules.
    addRuleButtons(l, false);
}

// Fine Options
void TOptionsForm::buildFinePage()
{
    QFormLayout *fi = addPage(QStringLiteral("Fine Options"), QStringLiteral("TabSheet5"));
    FineAmountEd = lineEdit(12);
    MaxFineEd = lineEdit(12);
    MaxFineEd->setToolTip(QStringLiteral("Maximum Fine Amount Allowed"));
    DamagedFineEd = lineEdit(12);
    FineTypeRG = choices({QStringLiteral("Flat Fee"), QStringLiteral("Per Day"), QStringLiteral("Per Week"),
                          QStringLiteral("Per Month")});
    LostFineEd = new QComboBox;
    fi->addRow(QStringLiteral("Default Fine Amount:"), FineAmountEd);
    fi->addRow(QStringLiteral("Fine Type:"), FineTypeRG);
    fi->addRow(QStringLiteral("Max. Fine Amount:"), MaxFineEd);
    fi->addRow(QStringLiteral("Lost Item Fine, use field :"), LostFineEd);
    fi->addRow(QStringLiteral("Damaged Item Fine, use value :"), DamagedFineEd);
    UseFinesCB = new QCheckBox(QStringLiteral("Use Fines"));
    UseFutureFinesCB = new QCheckBox(QStringLiteral("Use Future Fines"));
    fi->addRow(UseFinesCB);
    fi->addRow(UseFutureFinesCB);
    // Future fines cannot stay ticked once fines are switched off. The toggled signal also fires
    // when loading changes the box; USEFINES is bound before USERFEES, so the stored value of the
    // second is applied after this reset.
    connect(UseFinesCB, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            UseFutureFinesCB->setChecked(false);
    });
    RuleFineIFieldEd = lineEdit();
    RuleFinePFieldEd = lineEdit();
    RuleFineIFieldEd->setReadOnly(true);
    RuleFinePFieldEd->setReadOnly(true);
    fi->addRow(QStringLiteral("Use this field in rules (ITEMS):"), RuleFineIFieldEd);
    fi->addRow(QStringLiteral("Use this field in rules (BORROWERS):"), RuleFinePFieldEd);
    FineRulesLV =
        ruleList({QStringLiteral("Item"), QStringLiteral("Borrower"), QStringLiteral("Fine Amount")});
    fi->addRow(QStringLiteral("Fine Rules:"), FineRulesLV);
    addRuleButtons(fi, true);
}

// Email Options
void TOptionsForm::buildEmailPage()
{
    QFormLayout *e = addPage(QStringLiteral("Email Options"), QStringLiteral("TabSheet6"));
    SmtpServerAddressEd = lineEdit(80);
    SmtpServerAddressEd->setPlaceholderText(QStringLiteral("mail.example.org"));
    SmtpPortEd = lineEdit(5);
    SmtpFromEd = lineEdit(50);
    SmtpFromEd->setPlaceholderText(QStringLiteral("desk@example.org"));
    SmtpReplyEd = lineEdit(50);
    SmtpSignonEd = lineEdit(50);
    SmtpUseridEd = lineEdit(50);
    SmtpPassEd = lineEdit(30);
    SmtpPassEd->setEchoMode(QLineEdit::Password);
    SmtpLoginTypeCB = choices({QStringLiteral("None"), QStringLiteral("Login")});
    SmtpUseSSLCB = new QCheckBox(QStringLiteral("Use Secure SSL/TLS Connection"));
    e->addRow(QStringLiteral("SMTP Server Address"), SmtpServerAddressEd);
    e->addRow(QStringLiteral("Port (usually 25):"), SmtpPortEd);
    e->addRow(QStringLiteral("From Address"), SmtpFromEd);
    e->addRow(QStringLiteral("Reply To"), SmtpReplyEd);
    e->addRow(QStringLiteral("Signon Text (optional - only if HELLO command required) :"), SmtpSignonEd);
    auto *login = new QGroupBox(QStringLiteral("Optional - only if login required) :"));
    auto *lf = new QFormLayout(login);
    lf->addRow(QStringLiteral("Userid :"), SmtpUseridEd);
    lf->addRow(QStringLiteral("Password :"), SmtpPassEd);
    lf->addRow(QStringLiteral("Login Type :"), SmtpLoginTypeCB);
    e->addRow(login);
    e->addRow(SmtpUseSSLCB);
    auto *notices = new QPushButton(QStringLiteral("Edit Notification Messages"));
    e->addRow(notices);
    // The messages are edited in a window of their own, apart from the bindings, so closing it
    // leaves the fields of this dialog as they were.
    connect(notices, &QPushButton::clicked, this, [this] {
        std::unique_ptr<QDialog> d(CreateRegisteredWindow(QStringLiteral("TEmailMsgForm"), nullptr));
        if (d)
            ShowModalForm(d.get());
    });
    auto *testMail = new QPushButton(QStringLiteral("Send Test Message"));
    e->addRow(testMail);
    connect(testMail, &QPushButton::clicked, this, &TOptionsForm::SendTestMail);
}

// Users
void TOptionsForm::buildUsersPage()
{
    QFormLayout *u = addPage(QStringLiteral("Users"), QStringLiteral("TabSheet7"));
    // The page just added is the last tab. This has to be read before another page is added.
    TabSheet7 = PageControl1->widget(PageControl1->count() - 1);
    // Pairs of id and password box, in the order of the groups below: entry 2*i is the id and 2*i
    // + 1 the password of group i. Group 2, the data entry module, uses entries 4 and 5.
    QLineEdit **userEds[8] = {&AdminidEd, &AdminPassEd, &SearchidEd, &SearchPassEd,
                              &AddidEd,   &AddPassEd,   &IOidEd,     &IOPassEd};
    const char *groups[4] = {"Administrator", "Search Module", "Data Entry Module", "Check In/Out Module"};
    for (int i = 0; i < 4; ++i) {
        auto *box = new QGroupBox(QLatin1String(groups[i]));
        auto *bf = new QFormLayout(box);
        *userEds[2 * i] = lineEdit(20);
        *userEds[2 * i + 1] = lineEdit(20);
        (*userEds[2 * i + 1])->setEchoMode(QLineEdit::Password);
        (*userEds[2 * i + 1])->setPlaceholderText(QStringLiteral("(unchanged)"));
        bf->addRow(QStringLiteral("User id:"), *userEds[2 * i]);
        bf->addRow(QStringLiteral("Password:"), *userEds[2 * i + 1]);
        u->addRow(box);
    }
    BitBtn18 = new QPushButton(QStringLiteral("Change"));
    BitBtn19 = new QPushButton(QStringLiteral("Save"));
    auto *ub = new QHBoxLayout;
    ub->addWidget(BitBtn18);
    ub->addWidget(BitBtn19);
    u->addRow(ub);
    UsersLabel =
        new QLabel(QStringLiteral("These options can only be Changed when Main Database is loaded!"));
    UsersLabel->setObjectName(QStringLiteral("UsersLabel"));
    UsersLabel->hide();
    u->addRow(UsersLabel);
    // One shot after 60000 ms, which is one minute. BitBtn18Click starts it on unlocking, and
    // LockUsers ends the editing when it fires, discarding what was typed but not saved.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, &TOptionsForm::LockUsers);
    connect(BitBtn18, &QPushButton::clicked, this, &TOptionsForm::BitBtn18Click);
    connect(BitBtn19, &QPushButton::clicked, this, &TOptionsForm::BitBtn19Click);
}

// Color Styles
void TOptionsForm::buildStylesPage()
{
    QFormLayout *s = addPage(QStringLiteral("Color Styles"), QStringLiteral("TabSheet8"));
    AdminSkinCB = new QComboBox;
    SearchSkinCB = new QComboBox;
    AddSkinCB = new QComboBox;
    CheckIOSkinCB = new QComboBox;
    s->addRow(QStringLiteral("Administrator Color Style :"), AdminSkinCB);
    s->addRow(QStringLiteral("Search Module Color Style :"), SearchSkinCB);
    s->addRow(QStringLiteral("Data Add Module Color Style :"), AddSkinCB);
    s->addRow(QStringLiteral("Check In/Out Module Color Style :"), CheckIOSkinCB);
    StylesCB = new QCheckBox(QStringLiteral("Use Color Styles for Individual Windows"));
    s->addRow(StylesCB);
    auto *gb = new QGroupBox(QStringLiteral("Windows Styles : "));
    StylesGB = gb;
    auto *gf = new QFormLayout(gb);
    // The order of these ten captions is a contract: WindowStyleBoxes is matched by position with
    // the win arrays in fillStyles and applyStyles and with the last ten names of the preview
    // below.
    for (const char *caption : {"Main Window Color Style :", "Check In/Out Window Color Style :",
                                "Items Window Color Style :", "New Items Window Color Style :",
                                "Lost Items Window Color Style :", "Borrowers Window Color Style :",
                                "New Borrowers Window Color Style :", "Old Borrowers Window Color Style :",
                                "Loans Window Color Style :", "Reports and Labels Window Color Style :"}) {
        auto *cb = new QComboBox;
        WindowStyleBoxes << cb;
        gf->addRow(QLatin1String(caption), cb);
    }
    s->addRow(gb);
    // Greys out the whole group with its boxes. Their selections remain and are still stored by
    // applyStyles.
    connect(StylesCB, &QCheckBox::toggled, StylesGB, &QWidget::setEnabled);
    auto *preview = new QPushButton(QStringLiteral("Preview/Select Color Styles"));
    s->addRow(preview);
    connect(preview, &QPushButton::clicked, this, [this] {
        std::unique_ptr<QDialog> d(CreateRegisteredWindow(QStringLiteral("TStylePreviewForm"), this));
        if (!d)
            return;
        static const char *const names[14] = {
            "Administrrator Module", "Search Module",        "Data Add Module",     "Check In/Out Module",
            "Main Window",           "Check IO Window",      "Items Window",        "NewItems Window",
            "LostItems Window",      "Borrowers Window",     "NewBorrowers Window", "OldBorrowers Window",
            "Loans Window",          "Reports/Labels Window"};
        // Four module boxes followed by the ten window boxes make the 14 entries, in the same
        // order as names.
        QList<QComboBox *> boxes{AdminSkinCB, SearchSkinCB, AddSkinCB, CheckIOSkinCB};
        boxes += WindowStyleBoxes;
        QStringList init;
        // Each line is "name=style", for example "Main Window=" followed by the text of the fifth
        // box.
        for (int i = 0; i < 14; ++i)
            init << QLatin1String(names[i]) + QLatin1Char('=') + boxes[i]->currentText();
        SetWindowField(d.get(), "InitStyles", init);
        if (ShowModalForm(d.get()) != mrOk)
            return;
        const QStringList out = d->property("InitStyles").toStringList();
        // The result is read by position, and the name before the first "=" is not compared. A
        // shorter list leaves the remaining boxes alone, and a style unknown to a box clears its
        // selection. DM learns of the choice at Save, through applyStyles.
        for (int i = 0; i < 14 && i < out.size(); ++i)
            boxes[i]->setCurrentIndex(boxes[i]->findText(out[i].section(QLatin1Char('='), 1)));
    });
}

// Modules
void TOptionsForm::buildModulesPage()
{
    QFormLayout *mo = addPage(QStringLiteral("Modules"), QStringLiteral("TabSheet9"));
    for (auto [cb, caption] : {std::pair{&AddOnCB, "Data Entry Module Enabled"},
                               {&SearchOnCB, "Search Module Enabled"},
                               {&IOOnCB, "Check In/Out Module Enabled"},
                               {&AllowNewItemsCB, "Allow New Items"},
                               {&AllowNewPatronsCB, "Allow New Borrowers"}}) {
        *cb = new QCheckBox(QLatin1String(caption));
        mo->addRow(*cb);
    }
}

// Cover Images (tab hidden)
void TOptionsForm::buildCoverImagesPage()
{
    QFormLayout *ci = addPage(QStringLiteral("Cover Images"), QStringLiteral("TabSheet10"));
    CoverImagesTS = PageControl1->widget(PageControl1->count() - 1);
    auto *ciNote =
        new QLabel(QStringLiteral("Cover images are stored in the cover_img folder of the library data "
                                  "folder, named after the ISBN followed by \".jpg\"."));
    ciNote->setWordWrap(true);
    ci->addRow(ciNote);
    CovImgModeRG = choices({QStringLiteral("Download from Internet, do not Save locally"),
                            QStringLiteral("Download from Internet, Save locally")});
    ci->addRow(QStringLiteral("Cover Images Mode :"), CovImgModeRG);
    CovImgCB = new QCheckBox(
        QStringLiteral("Never Download Images from Internet (only local images will be displayed)"));
    ci->addRow(CovImgCB);
    CoverPageURLEd = lineEdit(250);
    CoverPageURLEd2 = lineEdit(250);
    ci->addRow(QStringLiteral("Web address (\"&0\" stands for the ISBN; blank: default) :"), CoverPageURLEd);
    ci->addRow(QStringLiteral("Second web address :"), CoverPageURLEd2);
    // The clicked signal, like activated below, is limited to the user's actions, so the two
    // handlers that adjust each other's widget do not set each other off, nor do they run while
    // the row is loaded.
    connect(CovImgCB, &QCheckBox::clicked, this, &TOptionsForm::CovImgCBClick);
    connect(CovImgModeRG, &QComboBox::activated, this, &TOptionsForm::CovImgModeRGClick);
    // Hiding the tab does not remove the page. Its widgets stay bound to the COVIMG columns, which
    // are still loaded and compared at Save.
    PageControl1->setTabVisible(PageControl1->indexOf(CoverImagesTS), false);
}

// Rental Options (tab hidden)
void TOptionsForm::buildRentalPage()
{
    QFormLayout *rf = addPage(QStringLiteral("Rental Options"), QStringLiteral("TabSheet11"));
    RentalTS = PageControl1->widget(PageControl1->count() - 1);
    RFeeValueEd = lineEdit(40);
    RFeeAmountEd = lineEdit(12);
    RFeeAddBtn = new QPushButton(QStringLiteral("Add/Edit"));
    auto *rfRow = new QHBoxLayout;
    rfRow->addWidget(RFeeValueEd);
    rfRow->addWidget(RFeeAmountEd);
    rfRow->addWidget(RFeeAddBtn);
    rf->addRow(QStringLiteral("Rental Fee (field value, amount) :"), rfRow);
    RFeeLB = new QListWidget;
    rf->addRow(RFeeLB);
    RFeeTypeRG = choices({QStringLiteral("Flat Fee"), QStringLiteral("Per Hour"), QStringLiteral("Per Day"),
                          QStringLiteral("Per Week"), QStringLiteral("Per Month")});
    rf->addRow(QStringLiteral("Fee Type:"), RFeeTypeRG);
    RFeeDefaultEd = lineEdit(12);
    rf->addRow(QStringLiteral("Default Fee:"), RFeeDefaultEd);
    UseRFeesCB = new QCheckBox(QStringLiteral("Use Rental Fees"));
    rf->addRow(UseRFeesCB);
    connect(RFeeAddBtn, &QPushButton::clicked, this, &TOptionsForm::RFeeAddBtnClick);
    connect(RFeeLB, &QListWidget::itemClicked, this, &TOptionsForm::RFeeLBClick);
    PageControl1->setTabVisible(PageControl1->indexOf(RentalTS), false);
}

void TOptionsForm::buildButtons(QVBoxLayout *top)
{
    auto *buttons = new QHBoxLayout;
    auto *help = new QPushButton(QStringLiteral("Web Help"));
    connect(help, &QPushButton::clicked, this,
            [] { DM->DisplayHelp(QStringLiteral("https://localhost/help/options.htm")); });
    BitBtn5 = new QPushButton(QStringLiteral("Save"));
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(BitBtn5);
    buttons->addWidget(BitBtn1);
    top->addLayout(buttons);
    // Save closes the dialog with done, past reject. Cancel goes through reject, as the Esc key
    // and the window's close button do in a QDialog, so all of them undo the rule edits.
    connect(BitBtn5, &QPushButton::clicked, this, &TOptionsForm::BitBtn5Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TOptionsForm::BitBtn1Click);
}

// The columns, in the order the pages list them: the general ones first.
void TOptionsForm::bindGeneralColumns()
{
    // No default is given, so a null column shows an empty box, which stands for 0 and, by the
    // label on the page, for no limit.
    bindInt(QStringLiteral("PAGE_SIZE"), PageSizeEd, 0, 100000, QStringLiteral("Display Page Size"));
    // A row that has none of these shows the default, which Save then stores.
    bindInt(QStringLiteral("BROWSER_WIDTH"), BrowserWidthEd, 100, 999, QStringLiteral("View Panel Width"),
            240);
    bindInt(QStringLiteral("LOCKOUT_MIN"), LockoutEd, 0, 1440, QStringLiteral("Program Lockout Time"));
    bindIndex(QStringLiteral("START_SCR"), StartScreenRG);
    // Stored as the number 1 or 0, unlike the "Y" columns, which is why it does not use bindYN.
    bind(
        QStringLiteral("IS_LARGE_FONT"), [this] { return QVariant(LargeFontCB->isChecked() ? 1 : 0); },
        [this](const QVariant &v) { LargeFontCB->setChecked(v.toInt() == 1); });
    bindYN(QStringLiteral("HINTS_ON"), HintsCB, QStringLiteral("Y"), QString());
    bindYN(QStringLiteral("USE_KITS"), UseKitsCB, QStringLiteral("Y"), QString());
    bindYN(QStringLiteral("HIDE_QADD"), HideQACB, QStringLiteral("Y"), QString());
    bindYN(QStringLiteral("HIDE_QEDIT"), HideQECB, QStringLiteral("Y"), QString());
    bindYN(QStringLiteral("NO_AUTOCAT"), NoAutoCatCB, QStringLiteral("Y"), QString());
    bindYN(QStringLiteral("LOCAL_HELP"), UseLocHelpCB, QStringLiteral("Y"), QString());
    bindInt(QStringLiteral("ILOW_QTY"), ILowQtyEd, 1, 10000,
            QStringLiteral("Low Quantity for INVENTORY Items"), 3);
    bindInt(QStringLiteral("CLOW_QTY"), CLowQtyEd, 1, 10000,
            QStringLiteral("Low Quantity for CONSUMABLE Items"), 20);
    bindYN(QStringLiteral("LOW_QTY"), LowQty, QStringLiteral("Y"), QString());
    // "Y" only while the library has maintenance and calibration and the box is ticked.
    for (auto [column, cb] : {std::pair{"USE_MAINT", UseMaintCB}, {"USE_CALIB", UseCalibCB}})
        bind(
            QLatin1String(column),
            [cb] {
                // Evaluated at Save: without the maintenance and calibration system the column
                // becomes "N", whatever the box says.
                return QVariant(DM->IsMainCaliSystem && cb->isChecked() ? QStringLiteral("Y")
                                                                        : QStringLiteral("N"));
            },
            [cb](const QVariant &v) { cb->setChecked(str(v) == QLatin1String("Y")); });
    bindIndex(QStringLiteral("START_TAB"), StartTabRG);
    bindText(QStringLiteral("TECHNICIAN_BC"), TechBCEdit);
    bindText(QStringLiteral("TECHNICIAN2_BC"), Tech2BCEdit);
    // One number stands for two widgets: 0 and 1 are the entries of the mode box, and 4 is written
    // when downloads are switched off. Each value above 1 loads as switched off, so a stored 2
    // comes back as 4 at the next Save.
    bind(
        QStringLiteral("COVIMG_MODE"),
        [this] { return QVariant(CovImgCB->isChecked() ? 4 : std::max(0, CovImgModeRG->currentIndex())); },
        [this](const QVariant &v) {
            const int mode = v.toInt();
            CovImgCB->setChecked(mode > 1);
            // With downloads switched off no mode is selected. The reader above turns that index
            // of -1 into 0 if the box is unticked without a mode being chosen.
            CovImgModeRG->setCurrentIndex(mode > 1 ? -1 : std::max(0, mode));
        });
    bindText(QStringLiteral("COVIMG_URL"), CoverPageURLEd);
    bindText(QStringLiteral("COVIMG_URL2"), CoverPageURLEd2);
    bindYN(QStringLiteral("ADD_ON"), AddOnCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindYN(QStringLiteral("SEARCH_ON"), SearchOnCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindYN(QStringLiteral("IO_ON"), IOOnCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindYN(QStringLiteral("ALLOW_NEW_IT"), AllowNewItemsCB, QStringLiteral("Y"), QString());
    bindYN(QStringLiteral("ALLOW_NEW_B"), AllowNewPatronsCB, QStringLiteral("Y"), QString());
    // This column and the next three are bound to members, as their values are edited in the
    // separate barcode dialog.
    bind(
        QStringLiteral("BC_PREFIX_LIB"), [this] { return QVariant(IBcPrefix); },
        [this](const QVariant &v) { IBcPrefix = str(v); });
    bind(
        QStringLiteral("BC_LENGTH_LIB"), [this] { return QVariant(IBcLength); },
        [this](const QVariant &v) { IBcLength = str(v); },
        [this]() -> QString {
            // Text that is blank or no number converts to 0 and is refused like a length of 3, so
            // Save waits until the barcode dialog has supplied a length.
            const int n = IBcLength.toInt();
            return n >= 4 && n <= 10 ? QString()
                                     : QStringLiteral("Item Barcode Length must be from 4 to 10.");
        });
    bind(
        QStringLiteral("BC_PREFIX_BOR"), [this] { return QVariant(BBcPrefix); },
        [this](const QVariant &v) { BBcPrefix = str(v); });
    bind(
        QStringLiteral("BC_LENGTH_BOR"), [this] { return QVariant(BBcLength); },
        [this](const QVariant &v) { BBcLength = str(v); },
        [this]() -> QString {
            const int n = BBcLength.toInt();
            return n >= 4 && n <= 10 ? QString()
                                     : QStringLiteral("Borrower Barcode Length must be from 4 to 10.");
        });
}

// Then the desk, loan, fine and e-mail columns.
void TOptionsForm::bindDeskColumns()
{
    bindText(QStringLiteral("IORECEIPT"), ReceiptHeadingEd);
    // The pick boxes depend on their lists: loadRow has to call fillFieldLists before it runs
    // these loaders.
    bindPick(QStringLiteral("EXITEMFIELD"), ExtraItemFieldCB,
             QStringLiteral("Display Additional Item Field"));
    bindPick(QStringLiteral("EXPATRONFIELD"), ExtraPatronFieldCB,
             QStringLiteral("Display Additional Borrower Field"));
    bindIndex(QStringLiteral("SCANMODE"), ScanModeRG);
    bindIndex(QStringLiteral("IO_ALLOW"), IOAllowRG);
    bindYN(QStringLiteral("SHOWAUTOPROC"), ShowAutoPrCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindYN(QStringLiteral("SHOWNOTES"), ShowNotesFieldCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindYN(QStringLiteral("DISP_EXTRA"), DispExtraCB, QStringLiteral("Y"), QStringLiteral("N"));
    // Reversed: ticking "Don't display" stores "N". A null column leaves the box unticked and is
    // written as "Y".
    bindYN(QStringLiteral("AUTO_WARN"), NoAutoWarnCB, QStringLiteral("N"), QStringLiteral("Y"));
    bindYN(QStringLiteral("IO_SIMPLE_MODE"), SimpleModeCB, QStringLiteral("Y"), QStringLiteral("N"));
    // Reversed as well, since the column forbids what the box allows. Ticked stores an empty text,
    // so a null column loads as ticked.
    bindYN(QStringLiteral("IO_NO_EDIT"), IO_Allow_EditCB, QString(), QStringLiteral("Y"));
    bindYN(QStringLiteral("IO_LOOKUP"), ShowLookupCB, QStringLiteral("Y"), QString());
    // A stored 0 together with a date means date mode, so 0 must remain a legal period here.
    bindInt(QStringLiteral("DEF_DD_PERIOD"), DueDateEd, 0, 999, QStringLiteral("Default Due Date Period"),
            14);
    bind(
        QStringLiteral("DEF_DUE_DATE"),
        [this] {
            const QDate d = DueDateDP->TheDate();
            // The empty value is a null variant of date type. sameValue sees it as equal to a null
            // column, so a blank picker over an unset date writes nothing.
            return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
        },
        [this](const QVariant &v) {
            const QDate d = v.toDate();
            // Dates up to the year 1900 count as not set and leave the picker empty.
            if (d.isValid() && d.year() > 1900)
                DueDateDP->SetDate(d);
            else
                DueDateDP->ClearDate();
        },
        [this]() -> QString {
            const QString t = DueDateDP->Text().trimmed();
            // Empty text is accepted. Text that the picker cannot turn into a date is refused
            // here; otherwise it would be stored as no date at all.
            if (!t.isEmpty() && !DueDateDP->TheDate().isValid())
                return QStringLiteral("Default Due Date is not a date: %1").arg(t);
            return {};
        });
    bindInt(QStringLiteral("MAX_ITEMS"), MaxItemsEd, 0, 999, QStringLiteral("Max Items Loaned in Total"));
    bindInt(QStringLiteral("RES_PERIOD"), ResPeriodEd, 1, 999, QStringLiteral("Default Reservation Period"),
            7);
    bindText(QStringLiteral("RULE_I_FIELD"), RuleItemFieldEd);
    bindText(QStringLiteral("RULE_P_FIELD"), RulePatronFieldEd);
    bindFloat(QStringLiteral("FINE_AMOUNT"), FineAmountEd, QStringLiteral("Default Fine Amount"), false);
    bindFloat(QStringLiteral("MAX_FINE"), MaxFineEd, QStringLiteral("Max. Fine Amount"), true);
    bindFloat(QStringLiteral("DAMAGED_FINE"), DamagedFineEd, QStringLiteral("Damaged Item Fine"), true);
    bindIndex(QStringLiteral("FINE_TYPE"), FineTypeRG);
    bindPick(QStringLiteral("LOST_FINE"), LostFineEd, QStringLiteral("Lost Item Fine"));
    bindText(QStringLiteral("FINE_I_FIELD"), RuleFineIFieldEd);
    bindText(QStringLiteral("FINE_P_FIELD"), RuleFinePFieldEd);
    bindYN(QStringLiteral("USEFINES"), UseFinesCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindYN(QStringLiteral("USERFEES"), UseFutureFinesCB, QStringLiteral("Y"), QStringLiteral("N"));
    bindText(QStringLiteral("SMTPSERVER"), SmtpServerAddressEd);
    bindInt(QStringLiteral("SMTPPORT"), SmtpPortEd, 1, 65535, QStringLiteral("Port"), 25);
    bindText(QStringLiteral("SMTPFROM"), SmtpFromEd);
    bindText(QStringLiteral("SMTPREPLY"), SmtpReplyEd);
    bindText(QStringLiteral("SMTPSIGNON"), SmtpSignonEd);
    bindText(QStringLiteral("SMTPUSERID"), SmtpUseridEd);
    bindIndex(QStringLiteral("SMTPTYPE"), SmtpLoginTypeCB);
    bindYN(QStringLiteral("SMTPUSESSL"), SmtpUseSSLCB, QStringLiteral("Y"), QStringLiteral("N"));
    // Write-only: the box starts empty and a typed password goes to the
    // server's secret store; an empty box leaves the stored one.
    bind(
        QStringLiteral("SMTPPASS"),
        [this] {
            // An empty box returns the loaded value itself, which compares as equal and keeps the
            // column out of the update.
            return SmtpPassEd->text().isEmpty() ? FLoaded.value(QStringLiteral("SMTPPASS"))
                                                : SmtpPassEd->text();
        },
        [this](const QVariant &v) {
            SmtpPassEd->clear();
            // The hint shows that a password is stored without showing any of it.
            SmtpPassEd->setPlaceholderText(str(v).isEmpty() ? QString() : QStringLiteral("(unchanged)"));
        },
        [this]() -> QString {
            // The check sits on the password column but looks at the login type and the SSL box as
            // they stand now, so it refuses the combination even when neither was changed in this
            // session.
            if (SmtpLoginTypeCB->currentIndex() == 1 && !SmtpUseSSLCB->isChecked())
                return QStringLiteral("Login Type \"Login\" needs \"Use Secure SSL/TLS Connection\": "
                                      "the password would cross the network in clear.");
            return {};
        });
}

// Change, Add, Edit and Delete under the loan or the fine rules.
void TOptionsForm::addRuleButtons(QFormLayout *f, bool fines)
{
    auto *row = new QHBoxLayout;
    for (const char *caption : {"Change", "Add", "Edit", "Delete"}) {
        auto *b = new QPushButton(QLatin1String(caption));
        row->addWidget(b);
        const QString what = QLatin1String(caption);
        connect(b, &QPushButton::clicked, this, [this, what, fines] {
            QTreeWidget *lv = fines ? FineRulesLV : LoanRulesLV;
            // The rows are added in list order and are not sorted, so a row's index is also the
            // rule's index in DM's list. No selection gives -1.
            const int i = lv->currentItem() ? lv->indexOfTopLevelItem(lv->currentItem()) : -1;
            // Change and Add need no selected rule; from the test for i < 0 onwards the buttons do
            // nothing without one.
            if (what == QLatin1String("Change"))
                ChangeRuleFields(this, fines);
            else if (what == QLatin1String("Add"))
                fines ? AddFineRule(this) : AddLoanRule(this);
            else if (i < 0)
                return;
            else if (what == QLatin1String("Edit"))
                fines ? EditFineRule(this, i) : EditLoanRule(this, i);
            else if (MessageDlg(QStringLiteral("Are you sure you  want to delete the Selected Rule?"),
                                mtConfirmation, mbYesNo) == mrYes) {
                // Both lists share the base class that deletes by index. The casts give the two
                // branches of the conditional one common type.
                TRuleListBase *list = fines ? static_cast<TRuleListBase *>(DM->FineRulesList)
                                            : static_cast<TRuleListBase *>(DM->LoanRulesList);
                list->DeleteItem(i);
            }
            // The rule dialogs change DM directly, so both lists and the field boxes are read
            // again from there. This happens after a cancelled dialog too and changes nothing
            // then.
            fillRuleLists();
        });
    }
    f->addRow(row);
}

// The window's start, on its first show.
void TOptionsForm::FormShow()
{
    // The placement is restored before the data is loaded, so the window takes its stored place
    // first.
    Placement->Restore();
    ApplyFormFont(this, DM->FontLarge);
    // The caller can set a "Tag" property before showing the dialog: 0 or none opens the first
    // page, another number the Color Styles page.
    if (property("Tag").toInt() == 0)
        PageControl1->setCurrentIndex(0);
    else
        PageControl1->setCurrentWidget(PageControl1->findChild<QWidget *>(QStringLiteral("TabSheet8")));
    // Copies for Cancel. They must be taken before the user can reach the Change button, which
    // alters these fields in DM.
    FRuleI = DM->RuleItemField;
    FRuleP = DM->RulePatronField;
    FFineI = DM->FineItemField;
    FFineP = DM->FinePatronField;
    loadRow();
    LockUsers();
}

// Refills the three column pickers and keeps the current choice where the new list still has it; a
// choice that has gone leaves the box without a selection. loadRow empties the boxes beforehand,
// so that no earlier choice is carried over.
void TOptionsForm::fillFieldLists()
{
    const QStringList none{QStringLiteral("NONE")};
    const auto refill = [](QComboBox *box, const QStringList &items) {
        const QString current = box->currentText();
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(box->findText(current));
    };
    // "NONE" is an entry of the first two boxes and is stored as that word. The lost item box
    // offers columns only.
    refill(ExtraItemFieldCB, none + DM->LibFieldList);
    refill(ExtraPatronFieldCB, none + DM->BorFieldList);
    refill(LostFineEd, DM->LibFieldList);
}

// Offers each borrower column except BOR_IDNO, matched without regard to case.
void TOptionsForm::fillExtraFieldChoices()
{
    ExtraFieldsLB->clear();
    for (const QString &f : std::as_const(DM->BorFieldList))
        if (f.compare(QLatin1String("BOR_IDNO"), Qt::CaseInsensitive) != 0)
            ExtraFieldsLB->addItem(f);
}

void TOptionsForm::FieldNamesChanged()
{
    // The other pages keep what the user typed; only the column lists follow.
    fillFieldLists();
    fillExtraFieldChoices();
    // A desk column that no longer exists is cleared at once, in the row too.
    const struct {
        // Each entry ties together the copy in DM, the list the name must appear in, the box that
        // shows it and the column that stores it.
        QString *field;
        const QStringList *columns;
        QComboBox *box;
        const char *column;
    } extras[] = {{&DM->ExtraPatronField, &DM->BorFieldList, ExtraPatronFieldCB, "EXPATRONFIELD"},
                  {&DM->ExtraItemField, &DM->LibFieldList, ExtraItemFieldCB, "EXITEMFIELD"}};
    for (const auto &e : extras) {
        // Empty and "NONE" mean that no field was chosen, so there is nothing that could have
        // vanished.
        if (e.field->isEmpty() || *e.field == QLatin1String("NONE") ||
            e.columns->contains(*e.field, Qt::CaseInsensitive))
            continue;
        e.field->clear();
        e.box->setCurrentIndex(-1);
        const QString column = QLatin1String(e.column);
        // This update goes to the database at once. It does not wait for Save, and Cancel does not
        // take it back.
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + OPTIONS + QStringLiteral(" SET ") + column +
                                QStringLiteral("=''"));
        // Keeps the remembered row in step with the database, so the emptied box is not reported
        // as an unsaved change.
        FLoaded.insert(column, QString());
    }
}

// Fills the dialog from the row and from DM. The order counts: the lists come first because the
// bindings select entries in them, then the bindings, and after them the steps that correct or
// complete what was loaded.
void TOptionsForm::loadRow()
{
    // Emptied first, so that fillFieldLists finds no earlier text to restore.
    ExtraItemFieldCB->clear();
    ExtraPatronFieldCB->clear();
    LostFineEd->clear();
    fillFieldLists();
    DefaultLibCB->clear();
    DefaultLibCB->addItems(DM->LibNameList);
    DefaultLibCB->setCurrentIndex(std::max(0, int(DM->LibNameList.indexOf(DM->DefaultLib))));
    // Index 0 or below is the main database. The default library and the logins can be changed
    // there alone, and the labels say so when another one is loaded.
    const bool mainDb = DM->SelectedLibNdx <= 0;
    DefaultLibCB->setEnabled(mainDb);
    Label19->setVisible(!mainDb);
    UsersLabel->setVisible(!mainDb);
    const bool qty = DM->UseQuantity;
    ILowQtyEd->setEnabled(qty);
    CLowQtyEd->setEnabled(qty);
    LowQty->setEnabled(qty);

    // Both are rebuilt from the row: FLoaded is what a later Save compares with, and FColumns
    // tells which columns this database has.
    FLoaded.clear();
    FColumns.clear();
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + OPTIONS);
    TClientDataSet *ds = DM->ClientDataSet3;
    // Without a row each binding loads null and shows its default. SaveSettings then refuses to
    // write, whereas saving the logins adds a row.
    const bool hasRow = !ds->IsEmpty();
    for (int i = 0; i < ds->FieldCount(); ++i)
        FColumns << ds->Fields(i)->FieldName().toUpper();
    for (const Binding &b : FBindings) {
        // A column that the table lacks also loads as null. It is not in FColumns, so
        // ChangedColumns passes over it and an older table can still be edited.
        TField *f = hasRow ? ds->FindField(b.column) : nullptr;
        const QVariant v = f ? f->Value() : QVariant();
        FLoaded.insert(b.column, v);
        b.load(v);
    }
    // Logins are never shown: ids come from memory, passwords stay blank.
    const QString ids[4] = {DM->Adminid, DM->Searchid, DM->Addid, DM->IOid};
    QLineEdit *idEds[4] = {AdminidEd, SearchidEd, AddidEd, IOidEd};
    for (int i = 0; i < 4; ++i)
        idEds[i]->setText(ids[i]);
    MainCaliGB->setVisible(DM->IsMainCaliSystem);
    UseMaintCB->setVisible(FColumns.contains(QStringLiteral("USE_MAINT")));
    UseCalibCB->setVisible(FColumns.contains(QStringLiteral("USE_CALIB")));
    // Must follow the bindings, because it tests the loaded start tab against the loaded
    // maintenance and calibration boxes.
    StartTabRGClick();
    // Help that is no longer installed is unticked without a message. The box then differs from
    // the stored "Y", so the next Save writes the change.
    if (UseLocHelpCB->isChecked() && !DM->LocalHelpInstalled())
        UseLocHelpCB->setChecked(false);
    // The due-date mode follows the stored values: a period of 0 with a date is "Date".
    const bool dateMode = DueDateEd->text().trimmed().toInt() == 0 && DueDateDP->TheDate().isValid();
    if (!dateMode) {
        if (DueDateEd->text().trimmed().isEmpty())
            DueDateEd->setText(QString::number(DM->DefaultDueDatePeriod));
        // A date left over beside a period is dropped from the picker, so the next Save clears it
        // in the row as well.
        DueDateDP->ClearDate();
    }
    // Setting the index in code does not raise activated, hence the explicit call to
    // applyDueDateMode after it.
    DueDateModeRG->setCurrentIndex(dateMode ? 1 : 0);
    applyDueDateMode();
    loadExtraFields();
    fillRuleLists();
    fillStyles();
}

// Changes what is visible and nothing else; the values are left to the callers.
void TOptionsForm::applyDueDateMode()
{
    const bool date = DueDateModeRG->currentIndex() == 1;
    DueDateEd->setVisible(!date);
    DueDateDP->setVisible(date);
    DueDateLbl->setText(date ? QStringLiteral("Default Due Date :")
                             : QStringLiteral("Default Due Date Period (days) :"));
}

// Only one of the two values survives a change of mode. Date mode empties the period, which is
// saved as 0, and period mode clears the date; loadRow recognises the mode from exactly that.
// Picking the current entry again also runs this and, in period mode, resets the number.
void TOptionsForm::DueDateModeRGClick()
{
    if (DueDateModeRG->currentIndex() == 1) {
        DueDateEd->clear();
        // A date up to 30 December 1899 counts as not set. Without a usable default the picker
        // keeps its text, or gets today if it is empty.
        if (DM->DefaultDueDate.isValid() && DM->DefaultDueDate > QDate(1899, 12, 30))
            DueDateDP->SetDate(DM->DefaultDueDate);
        else if (DueDateDP->Text().trimmed().isEmpty())
            DueDateDP->SetDate(Clock::today());
    } else {
        DueDateDP->ClearDate();
        // A default of 0 or less is replaced by 14, because a 0 in this box is the sign of date
        // mode.
        DueDateEd->setText(QString::number(DM->DefaultDueDatePeriod > 0 ? DM->DefaultDueDatePeriod : 14));
    }
    applyDueDateMode();
}

// Reads the chosen extra fields from loan.map in the library's data folder. A file that is missing
// or cannot be opened gives an empty choice.
void TOptionsForm::loadExtraFields()
{
    fillExtraFieldChoices();
    FLoanMap.clear();
    QFile in(DM->LibraryDataFolder() + QStringLiteral("loan.map"));
    // Trimming removes the carriage return left by splitting at the line feed, and blank lines are
    // skipped. FLoanMap keeps the lines as read, so that Save can tell whether the file has to be
    // rewritten.
    if (in.open(QIODevice::ReadOnly))
        for (const QString &l : DecodeTextFile(in.readAll()).split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                FLoanMap << l.trimmed();
    ExtraFieldsLB2->clear();
    ExtraFieldsLB2->addItems(FLoanMap);
    if (ExtraFieldsLB2->count() > 0)
        ExtraFieldsLB2->setCurrentRow(0);
}

// The first click fills EXTRA1 and the second EXTRA2. After that a click replaces the selected
// line; if the first one is not selected, and also without a selection, the second is replaced.
void TOptionsForm::ExtraFieldsLBClick()
{
    QListWidgetItem *it = ExtraFieldsLB->currentItem();
    if (!it)
        return;
    const QString field = it->text();
    switch (ExtraFieldsLB2->count()) {
    case 0:
        ExtraFieldsLB2->addItem(QStringLiteral("EXTRA1=") + field);
        break;
    case 1:
        ExtraFieldsLB2->addItem(QStringLiteral("EXTRA2=") + field);
        break;
    default:
        // At least two lines exist here, so item 0 and item 1 are both valid.
        if (ExtraFieldsLB2->currentRow() == 0)
            ExtraFieldsLB2->item(0)->setText(QStringLiteral("EXTRA1=") + field);
        else
            ExtraFieldsLB2->item(1)->setText(QStringLiteral("EXTRA2=") + field);
    }
}

// Clears the list in the dialog alone; loan.map is rewritten at Save.
void TOptionsForm::BitBtn10Click()
{
    ExtraFieldsLB2->clear();
}

// Falls back to Main when the chosen tab belongs to a feature that is not ticked, or when nothing
// is selected. Entry 1 needs the maintenance box, entry 2 the calibration box.
void TOptionsForm::StartTabRGClick()
{
    const int i = StartTabRG->currentIndex();
    if ((i == 1 && !UseMaintCB->isChecked()) || (i == 2 && !UseCalibCB->isChecked()) || i < 0)
        StartTabRG->setCurrentIndex(0);
}

// Ticking takes the selection out of the mode box, and unticking selects the second mode, saving
// locally.
void TOptionsForm::CovImgCBClick()
{
    CovImgModeRG->setCurrentIndex(CovImgCB->isChecked() ? -1 : 1);
}

// Choosing a mode means that downloads are wanted again.
void TOptionsForm::CovImgModeRGClick()
{
    CovImgCB->setChecked(false);
}

void TOptionsForm::UseLocHelpCBClick()
{
    if (UseLocHelpCB->isChecked() && !DM->LocalHelpInstalled()) {
        MessageDlg(QStringLiteral("Local Help is not installed!"), mtWarning, mbOK);
        UseLocHelpCB->setChecked(false);
    }
}

// Adds a "value=amount" line, or replaces the one that has the same value: with "A=1.50" listed,
// entering A and 2 turns that line into "A=2". A blank value is ignored.
void TOptionsForm::RFeeAddBtnClick()
{
    const QString value = RFeeValueEd->text().trimmed();
    if (value.isEmpty())
        return;
    const QString line = value + QLatin1Char('=') + RFeeAmountEd->text().trimmed();
    // The "=" belongs to the text compared, so "A" does not match a line that starts with "AB=".
    for (int i = 0; i < RFeeLB->count(); ++i)
        if (RFeeLB->item(i)->text().startsWith(value + QLatin1Char('='))) {
            RFeeLB->item(i)->setText(line);
            return;
        }
    RFeeLB->addItem(line);
}

// Splits at the first "=", so the amount is everything behind it, and puts both parts back into
// the boxes for editing.
void TOptionsForm::RFeeLBClick()
{
    if (QListWidgetItem *it = RFeeLB->currentItem()) {
        RFeeValueEd->setText(it->text().section(QLatin1Char('='), 0, 0));
        RFeeAmountEd->setText(it->text().section(QLatin1Char('='), 1));
    }
}

QStringList TOptionsForm::ExtraFieldLines() const
{
    QStringList lines;
    for (int i = 0; i < ExtraFieldsLB2->count(); ++i)
        lines << ExtraFieldsLB2->item(i)->text();
    return lines;
}

// Shows the rules and rule fields that DM holds in memory, which may include edits not yet saved.
// An unset loan rule field is shown as "NONE", and SaveSettings turns that word back into an empty
// name.
void TOptionsForm::fillRuleLists()
{
    RuleItemFieldEd->setText(DM->RuleItemField.isEmpty() ? QStringLiteral("NONE") : DM->RuleItemField);
    RulePatronFieldEd->setText(DM->RulePatronField.isEmpty() ? QStringLiteral("NONE") : DM->RulePatronField);
    RuleFineIFieldEd->setText(DM->FineItemField);
    RuleFinePFieldEd->setText(DM->FinePatronField);
    // A negative number means that the rule sets no such value, and the cell stays blank.
    // Otherwise 7 as a period gives "7" and 0.5 as money gives "0.50".
    auto num = [](double v, bool money) {
        return v < 0 ? QString() : money ? QString::number(v, 'f', 2) : QString::number(int(v));
    };
    const auto condition = [](const QString &field, const QString &value) -> QString {
        return field + QLatin1Char('=') + value;
    };
    LoanRulesLV->clear();
    for (int i = 0; i < DM->LoanRulesList->Count(); ++i) {
        const TLoanRuleObject *r = DM->LoanRulesList->Rules(i);
        // An item made with the list as parent adds itself to it and is owned by it, so the clear
        // call above frees the old items.
        new QTreeWidgetItem(LoanRulesLV, {condition(r->ItemField(), r->ItemValue()),
                                          condition(r->PatronField(), r->PatronValue()),
                                          num(r->MaxPeriod(), false), num(r->MaxQty(), false)});
    }
    FineRulesLV->clear();
    for (int i = 0; i < DM->FineRulesList->Count(); ++i) {
        const TFineRuleObject *r = DM->FineRulesList->Rules(i);
        new QTreeWidgetItem(FineRulesLV,
                            {condition(r->ItemField(), r->ItemValue()),
                             condition(r->PatronField(), r->PatronValue()), num(r->Fine(), true)});
    }
}

// Fills the 14 style boxes from the skins and styles in DM. The first entry stands for no
// particular style, and a stored name that is not in the list leaves the box without a selection.
void TOptionsForm::fillStyles()
{
    QList<QComboBox *> client{AdminSkinCB, SearchSkinCB, AddSkinCB, CheckIOSkinCB};
    const QString names[4] = {DM->AdminSkin, DM->SearchSkin, DM->AddSkin, DM->CheckIOSkin};
    for (int i = 0; i < 4; ++i) {
        client[i]->clear();
        client[i]->addItems(DM->SkinLst);
        client[i]->setCurrentIndex(0);
        // "Windows" is treated like an empty name and keeps the first entry.
        if (!names[i].isEmpty() && names[i] != QLatin1String("Windows"))
            client[i]->setCurrentIndex(client[i]->findText(names[i]));
    }
    const QString win[10] = {DM->MainWndStyle,   DM->InOutWndStyle, DM->LibWndStyle,    DM->NewLibWndStyle,
                             DM->OldLibWndStyle, DM->BorWndStyle,   DM->NewBorWndStyle, DM->OldBorWndStyle,
                             DM->LoanWndStyle,   DM->RepWndStyle};
    // win[i] belongs to box i, in the order in which buildStylesPage made them. An eleventh box
    // would run past the end of the array.
    for (int i = 0; i < WindowStyleBoxes.size(); ++i) {
        WindowStyleBoxes[i]->clear();
        WindowStyleBoxes[i]->addItems(DM->SkinLst);
        WindowStyleBoxes[i]->setCurrentIndex(0);
        if (!win[i].isEmpty())
            WindowStyleBoxes[i]->setCurrentIndex(WindowStyleBoxes[i]->findText(win[i]));
    }
    StylesCB->setChecked(DM->UseWindowsStyles);
    // Set here as well because the toggled signal is silent when the box already had this state.
    StylesGB->setEnabled(DM->UseWindowsStyles);
}

// The reverse of fillStyles, with DM as its target. The four module skins are stored by name, even
// for the first entry, whereas a window style at the first entry or without a selection becomes an
// empty name.
void TOptionsForm::applyStyles()
{
    DM->AdminSkin = AdminSkinCB->currentText();
    DM->SearchSkin = SearchSkinCB->currentText();
    DM->AddSkin = AddSkinCB->currentText();
    DM->CheckIOSkin = CheckIOSkinCB->currentText();
    DM->UseWindowsStyles = StylesCB->isChecked();
    QString *win[10] = {&DM->MainWndStyle,   &DM->InOutWndStyle, &DM->LibWndStyle,    &DM->NewLibWndStyle,
                        &DM->OldLibWndStyle, &DM->BorWndStyle,   &DM->NewBorWndStyle, &DM->OldBorWndStyle,
                        &DM->LoanWndStyle,   &DM->RepWndStyle};
    for (int i = 0; i < WindowStyleBoxes.size(); ++i)
        *win[i] = WindowStyleBoxes[i]->currentIndex() > 0 ? WindowStyleBoxes[i]->currentText() : QString();
}

// Collects the columns whose widgets differ from the loaded row and checks all inputs on the way.
// It changes nothing itself, so SendTestMail can also use it to ask whether anything is unsaved.
// Rules, styles and the default library are not part of the answer.
QMap<QString, QVariant> TOptionsForm::ChangedColumns(QString *error) const
{
    QStringList errors;
    QMap<QString, QVariant> out;
    // The low-quantity settings are written only while the library lends quantities.
    static const QStringList quantityColumns{QStringLiteral("ILOW_QTY"), QStringLiteral("CLOW_QTY"),
                                             QStringLiteral("LOW_QTY")};
    for (const Binding &b : FBindings) {
        // Skipped columns are not checked either, so a low quantity out of range cannot block Save
        // while its box is disabled.
        if (!FColumns.contains(b.column) || (!DM->UseQuantity && quantityColumns.contains(b.column)))
            continue;
        if (b.check) {
            const QString e = b.check();
            if (!e.isEmpty()) {
                errors << e;
                // A faulty box does not end the loop; the user gets the messages for all of them
                // at once.
                continue;
            }
        }
        const QVariant v = b.value();
        if (!sameValue(v, FLoaded.value(b.column)))
            out.insert(b.column, v);
    }
    // loan.map names borrower columns; a line from an old file may no longer.
    const QStringList lines = ExtraFieldLines();
    for (int i = 0; i < lines.size(); ++i) {
        const QString key = lines[i].section(QLatin1Char('='), 0, 0);
        const QString col = lines[i].section(QLatin1Char('='), 1);
        if (i > 1 || key != QStringLiteral("EXTRA%1").arg(i + 1) ||
            !DM->BorFieldList.contains(col, Qt::CaseInsensitive))
            errors << QStringLiteral("Select Extra1 and Extra2 fields: \"%1\" is not a borrower column.")
                          .arg(lines[i]);
    }
    if (error)
        *error = errors.join(QLatin1Char('\n'));
    // All or nothing: a single error returns an empty map. A caller therefore has to look at the
    // error text to tell "nothing changed" from "not valid".
    return errors.isEmpty() ? out : QMap<QString, QVariant>();
}

// Returns true when everything went through and leaves closing to the caller, as SendTestMail
// saves while the dialog stays open. The row goes first, then DM is reloaded from it, and then
// come the parts kept outside the row.
bool TOptionsForm::SaveSettings()
{
    QString error;
    QMap<QString, QVariant> changed = ChangedColumns(&error);
    if (!error.isEmpty()) {
        MessageDlg(error, mtError, mbOK);
        return false;
    }
    try {
        // Without changed columns the row is left alone, but the steps below still run, since
        // rules, styles or extra fields may have changed.
        if (!changed.isEmpty()) {
            // One update of the row: the columns that changed and no other.
            DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + OPTIONS);
            // The query is run again because this data set is shared and may have served another
            // query since loadRow.
            TClientDataSet *ds = DM->ClientDataSet3;
            if (ds->IsEmpty())
                throw std::runtime_error("The library has no settings row.");
            ds->Edit();
            for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                ds->FieldByName(it.key())->SetValue(it.value());
            ds->Post();
            // Post changes the local data set, and ApplyUpdates sends it on. A result other than 0
            // means refusal, and the pending edit is then dropped so that it does not linger in
            // the shared data set.
            if (ds->ApplyUpdates(0) != 0) {
                ds->CancelUpdates();
                throw std::runtime_error("The server refused the settings.");
            }
        }
        // Remembered before the reload, so that the font of the open dialog is applied again only
        // if the setting really changed.
        const bool largeFont = DM->FontLarge;
        // Has to follow the update, as it reads the options back from the row, and has to precede
        // the assignments below, which replace some of what it loads.
        DM->LoadDbOptions();
        if (DM->FontLarge != largeFont)
            ApplyFormFont(this, DM->FontLarge);
        // Loaded from the row, but these follow the boxes of this dialog.
        DM->RuleItemField =
            RuleItemFieldEd->text() == QLatin1String("NONE") ? QString() : RuleItemFieldEd->text();
        DM->RulePatronField =
            RulePatronFieldEd->text() == QLatin1String("NONE") ? QString() : RulePatronFieldEd->text();
        // The rules go to the server, which every workstation loads them from.
        DM->LoanRulesList->SaveRules();
        DM->FineRulesList->SaveRules();
        // SaveRules comes first, so the files uploaded here already hold the edited rules.
        for (const QString &file : {TLoanRuleList::FileName(), TFineRuleList::FileName()})
            DM->ExecUploadDataFile(file);
        const QStringList map = ExtraFieldLines();
        if (map != FLoanMap) {
            // QSaveFile writes to a temporary file and replaces loan.map at commit, so a failed
            // write leaves the old file whole. The upload follows a successful commit alone.
            QSaveFile out(DM->LibraryDataFolder() + QStringLiteral("loan.map"));
            if (out.open(QIODevice::WriteOnly)) {
                // Each line ends with a carriage return and line feed, the last one too. Cleared
                // extra fields give an empty file rather than one with a blank line.
                out.write(map.isEmpty()
                              ? QByteArray()
                              : (map.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
                if (out.commit())
                    DM->ExecUploadDataFile(QStringLiteral("loan.map"));
            }
            FLoanMap = map;
        }
        DM->LoanFieldMap = map;
        // With another library loaded the box is disabled, so its content is not taken over.
        if (DM->SelectedLibNdx <= 0)
            DM->DefaultLib = DefaultLibCB->currentText();
        applyStyles();
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("ERROR! The settings were not saved.\n") + QString::fromUtf8(e.what()),
                   mtError, mbOK);
        return false;
    }
    // The saved state becomes the new base for comparison. Without this, a Save after a test
    // message would send the same columns again.
    FLoaded.clear();
    for (const Binding &b : FBindings)
        FLoaded.insert(b.column, changed.contains(b.column) ? changed.value(b.column) : b.value());
    return true;
}

// After a refused or failed save the dialog stays open with the user's input.
void TOptionsForm::BitBtn5Click()
{
    if (SaveSettings())
        done(mrOk);
}

// Puts back the rule fields noted at the first show and reloads both rule lists, which the rule
// buttons changed directly. The widgets need no undoing, as their values reach DM through Save
// alone.
void TOptionsForm::Cancel()
{
    DM->RuleItemField = FRuleI;
    DM->RulePatronField = FRuleP;
    DM->FineItemField = FFineI;
    DM->FinePatronField = FFineP;
    DM->LoanRulesList->LoadRules();
    DM->FineRulesList->LoadRules();
}

void TOptionsForm::BitBtn1Click()
{
    reject();
}

// The override catches each way of leaving without Save, so the rules are restored before the
// dialog reports mrCancel.
void TOptionsForm::reject()
{
    Cancel();
    done(mrCancel);
}

// Ends login editing: at the first show, when the minute is over and after a successful save. The
// ids return to those in DM and the password boxes are emptied, so input that was not saved is
// lost.
void TOptionsForm::LockUsers()
{
    // After a save the timer may still be running and would otherwise fire once more.
    Timer1->stop();
    for (QLineEdit *e :
         {AdminidEd, AdminPassEd, SearchidEd, SearchPassEd, AddidEd, AddPassEd, IOidEd, IOPassEd})
        e->setReadOnly(true);
    for (QLineEdit *e : {AdminPassEd, SearchPassEd, AddPassEd, IOPassEd})
        e->clear();
    const QString ids[4] = {DM->Adminid, DM->Searchid, DM->Addid, DM->IOid};
    QLineEdit *idEds[4] = {AdminidEd, SearchidEd, AddidEd, IOidEd};
    for (int i = 0; i < 4; ++i)
        idEds[i]->setText(ids[i]);
    BitBtn18->setEnabled(true);
    BitBtn19->setEnabled(false);
}

// Unlocks the login boxes for one minute, after the user has passed the login dialog again. With a
// library other than the main one loaded, the button does nothing.
void TOptionsForm::BitBtn18Click()
{
    if (DM->SelectedLibNdx > 0)
        return;
    if (!ShowLoginDialog())
        return;
    for (QLineEdit *e :
         {AdminidEd, AdminPassEd, SearchidEd, SearchPassEd, AddidEd, AddPassEd, IOidEd, IOPassEd})
        e->setReadOnly(false);
    BitBtn18->setEnabled(false);
    BitBtn19->setEnabled(true);
    MessageDlg(QStringLiteral("You can change the User Ids and Passwords now."), mtInformation, mbOK);
    // Started after the message has been closed, so the time spent reading it does not count.
    // Typing does not extend the minute.
    Timer1->start();
    AdminidEd->setFocus();
}

// Writes the logins at once, independent of the dialog's Save and Cancel. On failure the boxes
// stay open for another try until the timer locks them.
void TOptionsForm::BitBtn19Click()
{
    QLineEdit *eds[8] = {AdminidEd, AdminPassEd, SearchidEd, SearchPassEd,
                         AddidEd,   AddPassEd,   IOidEd,     IOPassEd};
    try {
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + OPTIONS);
        TClientDataSet *ds = DM->ClientDataSet3;
        // A table without a row gets its first one here, where SaveSettings would refuse.
        if (ds->IsEmpty())
            ds->Append();
        else
            ds->Edit();
        for (int i = 0; i < 8; ++i) {
            // A blank password box keeps the stored password; the server
            // hashes a typed one and leaves only a marker in the row.
            if (i % 2 == 1 && eds[i]->text().isEmpty())
                continue;
            // A login column that the table lacks is passed over. Ids are written even when blank;
            // only the passwords have the blank rule.
            if (TField *f = ds->FindField(QLatin1String(loginColumns[i])))
                f->SetAsString(eds[i]->text());
        }
        ds->Post();
        if (ds->ApplyUpdates(0) != 0) {
            ds->CancelUpdates();
            throw std::runtime_error("The server refused the logins.");
        }
        // Set after the server has accepted the row, and before LockUsers, which copies these ids
        // back into the boxes.
        DM->Adminid = AdminidEd->text();
        DM->Searchid = SearchidEd->text();
        DM->Addid = AddidEd->text();
        DM->IOid = IOidEd->text();
        DM->UserLoginChanged();
        DM->LoadDbOptions();
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("ERROR! The logins were not saved.\n") + QString::fromUtf8(e.what()),
                   mtError, mbOK);
        return;
    }
    LockUsers();
}

// Sends a message through the server to an address the user confirms, with the reply address as
// the proposal or, if that is blank, the sender's.
void TOptionsForm::SendTestMail()
{
    // The server sends with the stored settings, so unsaved changes go first.
    QString error;
    // Invalid input also returns an empty map, hence the second test. In that case SaveSettings
    // shows the errors and returns false, and nothing is sent.
    if (!ChangedColumns(&error).isEmpty() || !error.isEmpty()) {
        if (MessageDlg(QStringLiteral("Save the changed settings before sending the test message?"),
                       mtConfirmation, mbYesNo) != mrYes ||
            !SaveSettings())
            return;
    }
    QString to = SmtpReplyEd->text().isEmpty() ? SmtpFromEd->text() : SmtpReplyEd->text();
    if (!InputQuery(QStringLiteral("Send Test Message"), QStringLiteral("Send the test message to:"), to) ||
        to.trimmed().isEmpty())
        return;
    // The address text may hold several addresses and is split for sending. The library name is
    // looked up with value(), which gives an empty name for an index outside the list instead of
    // failing.
    const TMailResult r =
        SendMail(*DM, SplitMailAddresses(to), QStringLiteral("Test message"),
                 QStringLiteral("This is a test message sent with the e-mail settings of ") +
                     DM->LibNameList.value(DM->SelectedLibNdx) + QLatin1Char('.'));
    if (r.Ok)
        MessageDlg(QStringLiteral("The test message was sent to ") + to.trimmed() + QLatin1Char('.'),
                   mtInformation, mbOK);
    else
        MessageDlg(QStringLiteral("ERROR! The test message was not sent.\n") + r.Error, mtError, mbOK);
}
