/*
 * Runs the circulation desk dialog: a scanned or typed barcode selects a borrower or a unit, and
 * one main button then checks it out, checks it in, renews or reserves it. A code goes from the
 * scan box through BarcodeTimer or ENTER to scanCode, which looks it up and leaves the result in
 * the B_ (borrower) and I_ (item) fields. SetDeskMode turns those fields and the current tab into
 * the status text, the dates, the button's Tag and its enabled state, and processItem acts on that
 * Tag. ClientDataSet1 serves both borrower and item lookups, so each lookup replaces the last one,
 * while ClientDataSet4 holds the borrower's open loans. FormShow has to run before the first scan,
 * because it copies the settings the handlers test.
 */
#include "DeskWindow.h"

#include "CheckIn.h"
#include "CheckOut.h"
#include "Clock.h"
#include "ConfirmCheckIn.h"
#include "ConfirmCheckOut.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "DeskItemRow.h"
#include "DeskWarnings.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "LoanRules.h"
#include "MaintCali.h"
#include "ProviderConnection.h"
#include "SqlBatch.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
} // namespace

TCheckIOForm::TCheckIOForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Circulation"));
    // The file name is given as a function that yields an empty string when there is no data
    // module or no library folder, so the dialog can be constructed without either.
    Placement = new TWindowPlacement(this, [] {
        const QString folder = DM ? DM->LibraryDataFolder() : QString();
        return folder.isEmpty() ? QString() : folder + QStringLiteral("io.wnd");
    });
    // FormShow sets FShown itself, so if it was called directly before the window appeared, the
    // first show does not run it a second time.
    Placement->OnFirstShow([this] {
        if (!FShown)
            FormShow();
    });
    auto *main = new QVBoxLayout(this);
    StatusBar1 = new QLabel(QStringLiteral("Status: READY"), this);

    TopPg = new QTabWidget(this);
    // The order of these boxes is the order of the tabs, of ScanBox and of the caption arrays: 0
    // check out, 1 check in, 2 renew, 3 reserve. Moving one entry means moving it in all of them.
    QLineEdit **boxes[] = {&BarcodeOutEd, &BarcodeInEd, &BarcodeRenewEd, &BarcodeResEd};
    const char *tabs[] = {" CHECK OUT ", " CHECK IN ", " RENEW ", " RESERVE "};
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget;
        auto *l = new QHBoxLayout(page);
        l->addWidget(new QLabel(QStringLiteral("Enter, scan barcode:")));
        *boxes[i] = new QLineEdit(page);
        (*boxes[i])->setToolTip(QStringLiteral("Scan in or type in Item or Borrower Barcode"));
        l->addWidget(*boxes[i]);
        // All four boxes share one handler, which asks ScanBox for the current box instead of
        // looking at the sender.
        connect(*boxes[i], &QLineEdit::textChanged, this, &TCheckIOForm::BarcodeOutEdChange);
        TopPg->addTab(page, QLatin1String(tabs[i]));
    }
    BitBtn6 = new QPushButton(QStringLiteral("Close"), this);
    connect(BitBtn6, &QPushButton::clicked, this, &QDialog::close);
    auto *top = new QHBoxLayout;
    top->addWidget(TopPg, 1);
    top->addWidget(BitBtn6);
    main->addLayout(top);

    auto *upper = new QHBoxLayout;
    upper->addWidget(buildBorrowerGroup(), 2);
    upper->addWidget(buildItemGroup(), 5);

    auto *buttons = new QVBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Check Out"), this);
    BitBtn1->setToolTip(QStringLiteral("Click to complete transaction"));
    // The button stays off until SetDeskMode finds both an item (or kit) and a borrower.
    BitBtn1->setEnabled(false);
    BitBtn3 = new QPushButton(QStringLiteral("Clear"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Options"), this);
    AutoInOutCB = new QCheckBox(QStringLiteral("Auto Processing"), this);
    AutoInOutCB->setToolTip(QStringLiteral("Check this option to activate Auto Processing"));
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn1, BitBtn3, BitBtn4, AutoInOutCB})
        buttons->addWidget(w);
    BitBtn16 = new QPushButton(QStringLiteral("Web Help"), this);
    buttons->addWidget(BitBtn16);
    buttons->addStretch();
    upper->addLayout(buttons);
    main->addLayout(upper, 1);

    // The layout returned here is passed on to buildDeskExtras, so the lower pages are built
    // before it.
    QVBoxLayout *lb = buildLowerPages();
    main->addWidget(PageControl3, 1);
    main->addWidget(StatusBar1);
    buildDeskExtras(buttons, lb);

    BarcodeTimer = new QTimer(this);
    // Each change of the text restarts this timer, so a code is looked up once, half a second
    // after its last character, and not once per character.
    BarcodeTimer->setInterval(500);
    BarcodeTimer->setSingleShot(true);
    Timer3 = new QTimer(this);
    // Automatic processing is put off by 100 ms so that scanCode can return and reset
    // BarcodeTimerTag before the main button is pressed for the operator.
    Timer3->setInterval(100);
    Timer3->setSingleShot(true);
    connect(BarcodeTimer, &QTimer::timeout, this, &TCheckIOForm::BarcodeTimerTimer);
    connect(Timer3, &QTimer::timeout, this, &TCheckIOForm::Timer3Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &TCheckIOForm::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TCheckIOForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TCheckIOForm::BitBtn4Click);
    // Both buttons use one handler; the button passed in is how returnFromList tells one loan from
    // all loans.
    connect(ReturnBtn, &QPushButton::clicked, this, [this] { ReturnBtnClick(ReturnBtn); });
    connect(ReturnAllBtn, &QPushButton::clicked, this, [this] { ReturnBtnClick(ReturnAllBtn); });
    connect(TopPg, &QTabWidget::currentChanged, this, &TCheckIOForm::TopPgChange);
    for (QComboBox *box : {ComboBox1, ComboBox2}) {
        box->setEditable(true);
        // The boxes are editable for typing the first letters of a name; NoInsert keeps what was
        // typed from becoming an entry of the list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(20);
        // The width follows the minimum contents length and not the longest name, so a long title
        // cannot stretch the dialog.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(10);
        box->installEventFilter(this);
    }
    // QComboBox sends activated only for a choice made by the user, so setting the index from code
    // does not start a lookup.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    // This slot can read from the server, and an exception must not leave a Qt slot, so the step
    // goes through guarded.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { guarded([this] { loadCopiesIfShown(); }); });
    buildRenewReservePanels();
}

QGroupBox *TCheckIOForm::buildBorrowerGroup()
{
    auto *bor = FBorrowerGroup = new QGroupBox(QStringLiteral("Borrower"), this);
    auto *borBox = new QVBoxLayout(bor);
    ComboBox2 = new QComboBox(bor);
    ComboBox2->setToolTip(QStringLiteral("Type in first letters of Borrower's Name"));
    borBox->addWidget(ComboBox2);
    PageControl2 = new QTabWidget(bor);
    auto *borPage = new QWidget;
    auto *borRow = new QHBoxLayout(borPage);
    // The form is kept in a member because FormShow later hides or captions the row of
    // ExtraPFld1Label through it.
    auto *bl = FBorrowerForm = new QFormLayout;
    borRow->addLayout(bl, 1);
    PatronImage = new QLabel(borPage);
    PatronImage->setFixedSize(90, 90);
    PatronImage->setAlignment(Qt::AlignCenter);
    PatronImage->setFrameShape(QFrame::StyledPanel);
    borRow->addWidget(PatronImage, 0, Qt::AlignTop);
    PatronLabel = new QLabel(borPage);
    PatronBCLabel = new QLabel(borPage);
    Status1Label = new QLabel(borPage);
    FinesDueLabel = new QLabel(borPage);
    bl->addRow(QStringLiteral("Name:"), PatronLabel);
    bl->addRow(QStringLiteral("Barcode:"), PatronBCLabel);
    bl->addRow(QStringLiteral("Status:"), Status1Label);
    PatronPhLabel = new QLabel(borPage);
    PatronTypeLabel = new QLabel(borPage);
    ExtraPFld1Label = new QLabel(borPage);
    bl->addRow(QStringLiteral("Phone:"), PatronPhLabel);
    bl->addRow(QStringLiteral("Type:"), PatronTypeLabel);
    bl->addRow(QStringLiteral("Extra:"), ExtraPFld1Label); // captioned by the column in FormShow
    buildFinesPanels(bl);
    GroupBox4 = new QGroupBox(QStringLiteral("Fields Saved in Loan Transactions: "), borPage);
    auto *xl = new QFormLayout(GroupBox4);
    Extra1Lbl = new QLabel(GroupBox4);
    Extra2Lbl = new QLabel(GroupBox4);
    PatronUsr1Ed = new QLineEdit(GroupBox4);
    PatronUsr2Ed = new QLineEdit(GroupBox4);
    xl->addRow(Extra1Lbl, PatronUsr1Ed);
    xl->addRow(Extra2Lbl, PatronUsr2Ed);
    bl->addRow(GroupBox4);
    PageControl2->addTab(borPage, QStringLiteral("Borrower"));
    // FormShow hides the last page of this control in simple mode, so a page added after this one
    // would be hidden in its place.
    PageControl2->addTab(buildLookupPage(false), QStringLiteral("Lookup"));
    borBox->addWidget(PageControl2, 1);
    return bor;
}

QGroupBox *TCheckIOForm::buildItemGroup()
{
    auto *item = new QGroupBox(QStringLiteral("Item"), this);
    auto *itemBox = new QVBoxLayout(item);
    ComboBox1 = new QComboBox(item);
    ComboBox1->setToolTip(QStringLiteral("Type in first letters of Item's Name"));
    itemBox->addWidget(ComboBox1);
    PageControl1 = new QTabWidget(item);
    itemBox->addWidget(PageControl1, 1);
    auto *itemPage = new QWidget;
    auto *itemRow = new QHBoxLayout(itemPage);
    auto *il = new QFormLayout;
    itemRow->addLayout(il, 1);
    ItemLabel = new QLabel(item);
    ItemBCLabel = new QLabel(item);
    ItemStatusLabel = new QLabel(item);
    CopiesLabel = new QLabel(item);
    LoanDateDP = new QDateEdit(item);
    DueDateDP = new QDateEdit(item);
    ReturnDateDP = new QDateEdit(item);
    for (QDateEdit *d : {LoanDateDP, DueDateDP, ReturnDateDP}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("M/d/yyyy"));
        d->setSpecialValueText(QStringLiteral(" ")); // its minimum: no date
    }
    LoanTimeEd = new QLineEdit(item);
    DueTimeEd = new QLineEdit(item);
    ReturnTimeEd = new QLineEdit(item);
    // With this mask an empty box still returns ":" from text(), so isEmpty() does not tell
    // whether a time was entered.
    for (QLineEdit *e : {LoanTimeEd, DueTimeEd, ReturnTimeEd})
        e->setInputMask(QStringLiteral("99:99"));
    LoanNotesEd = new QLineEdit(item);
    QtyOutUpDown = new QSpinBox(item);
    QtyOutUpDown->setRange(0, 10000);
    MaxQtyLabel = new QLabel(item);
    il->addRow(QStringLiteral("Item:"), ItemLabel);
    il->addRow(QStringLiteral("Barcode:"), ItemBCLabel);
    il->addRow(QStringLiteral("Status:"), ItemStatusLabel);
    il->addRow(QStringLiteral("Copies:"), CopiesLabel);
    FCopiesCaption = qobject_cast<QLabel *>(il->labelForField(CopiesLabel));
    // Each date with its time box, on one row.
    auto dateRow = [item](QDateEdit *date, QLineEdit *time) {
        // The date box has to stay item 0 of the row: SetCheckOutDates treats everything after
        // item 0 as part of the time and hides it when times are not in use.
        auto *row = new QHBoxLayout;
        row->addWidget(date, 1);
        row->addWidget(new QLabel(QStringLiteral("HH:MM"), item));
        row->addWidget(time);
        return row;
    };
    // The three row layouts are kept so that SetCheckOutDates can show or hide a whole row,
    // caption included, for the current operation.
    il->addRow(QStringLiteral("Loan Date:"), FLoanRow = dateRow(LoanDateDP, LoanTimeEd));
    il->addRow(QStringLiteral("Due Date:"), FDueRow = dateRow(DueDateDP, DueTimeEd));
    il->addRow(QStringLiteral("Return Date:"), FReturnRow = dateRow(ReturnDateDP, ReturnTimeEd));
    il->addRow(QStringLiteral("Check Out Notes:"), LoanNotesEd);
    FItemForm = il;
    auto *qtyRow = FQtyRow = new QHBoxLayout;
    qtyRow->addWidget(QtyOutUpDown);
    qtyRow->addWidget(MaxQtyLabel);
    il->addRow(QStringLiteral("Quantity:"), qtyRow);
    ConsumableLabel = new QLabel(item);
    ReservationsLabel = new QLabel(item);
    ResWaitEd = new QLineEdit(item);
    ResWaitEd->setReadOnly(true);
    ResWaitEd->setMaximumWidth(80);
    ResWaitEd->setToolTip(QStringLiteral("Waiting time in days"));
    // Row numbers count from 0 and shift with each insert. Type goes in at 3, after Item, Barcode
    // and Status, which moves Copies to 4; Reserved then goes in at 5, just below Copies. Doing
    // the two inserts in the other order would put Reserved between the loan date and the due
    // date.
    il->insertRow(3, QStringLiteral("Type:"), ConsumableLabel);
    auto *resRow = new QHBoxLayout;
    resRow->addWidget(ReservationsLabel);
    resRow->addWidget(new QLabel(QStringLiteral("Wait (days):"), item));
    resRow->addWidget(ResWaitEd);
    resRow->addStretch();
    il->insertRow(5, QStringLiteral("Reserved:"), resRow);
    ItemImage = new QLabel(itemPage);
    ItemImage->setFixedSize(110, 110);
    ItemImage->setAlignment(Qt::AlignCenter);
    ItemImage->setFrameShape(QFrame::StyledPanel);
    itemRow->addWidget(ItemImage, 0, Qt::AlignTop);
    PageControl1->addTab(itemPage, QStringLiteral("Item"));
    ItemMemo = new QPlainTextEdit(PageControl1);
    ItemMemo->setReadOnly(true);
    PageControl1->addTab(ItemMemo, QStringLiteral("Details"));
    // This page has to remain number 2 (after Item and Details), since FormShow hides it by that
    // number in simple mode.
    PageControl1->addTab(buildLookupPage(true), QStringLiteral("Lookup"));
    DBGrid1 = new QTableView(PageControl1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is created even when there is no data module, then with a null data set, so the
    // grid has a model in either case.
    DataSource7 = new TDataSetModel(DM ? DM->ClientDataSet7 : nullptr, this);
    DataSource7->setReadOnly(true);
    DBGrid1->setModel(DataSource7);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TCheckIOForm::DBGrid1DblClick);
    PageControl1->addTab(DBGrid1, QStringLiteral("Copies(0)"));
    buildMaintPages();
    return item;
}

TCheckIOForm::~TCheckIOForm() = default;

// Applies the settings to the widgets that the constructor built. Unlike the constructor it uses
// DM without testing it, so the data module must exist by now. The displays are emptied first,
// then the tabs are arranged for InitOp and IOAllow, and TopPgChange comes after that because it
// reads the current tab.
void TCheckIOForm::FormShow()
{
    FShown = true;
    Placement->Restore();
    ComboBox1->setVisible(DM->ShowIONameLookup);
    ComboBox2->setVisible(DM->ShowIONameLookup);
    AutoInOutCB->setVisible(DM->ShowAutoProcessing);
    fillLookupFields();
    setUpExtraFields();
    FIsReturnAll = false;
    // Mode 0 reads a code after a pause in typing, mode 1 waits for ENTER; BarcodeOutEdChange and
    // keyPressEvent each test for their own value.
    ScanMode = DM->ScanMode;
    ShowNotesField = DM->ShowNotesField;
    {
        QFormLayout *form = FBorrowerForm;
        // The row for the borrower's extra column is shown only when the settings name such a
        // column, and its caption is then the column name itself.
        const bool extra = usedSetting(DM->ExtraPatronField);
        form->setRowVisible(ExtraPFld1Label, extra);
        if (auto *caption = qobject_cast<QLabel *>(form->labelForField(ExtraPFld1Label)); caption && extra)
            caption->setText(DM->ExtraPatronField + QLatin1Char(':'));
    }
    // Besides emptying the labels, these two calls refresh the loan, history, fine and reservation
    // lists, so the desk opens with no item and no borrower.
    ClearItemDisplay();
    ClearBorrowerDisplay();
    QtyOutUpDown->setVisible(DM->UseQuantity);
    MaxQtyLabel->setVisible(DM->UseQuantity);
    FItemForm->setRowVisible(FQtyRow, DM->UseQuantity);
    const TLinkSettings link = ReadLinkSettings(AppFolder + QStringLiteral("quenlink.ini"));
    setWindowTitle(QStringLiteral("Circulation - { Host: ") + link.Host + QStringLiteral(", Port: ") +
                   link.Port + QStringLiteral(" }"));
    // Values 0 to 3 of InitOp are tab numbers. Values from 4 up are the maintenance and
    // calibration modes, which reuse the check-out or check-in tab under another caption: 6, for
    // example, takes captions[2], "CALIBRATION CHECK OUT".
    if (InitOp < 4) {
        TopPg->setCurrentIndex(InitOp);
    } else {
        const TDeskOp tab = (InitOp == opMaintOut || InitOp == opCaliOut) ? opCheckOut : opCheckIn;
        static const char *captions[] = {"MAINTENANCE CHECK OUT", "MAINTENANCE CHECK IN",
                                         "CALIBRATION CHECK OUT", "CALIBRATION CHECK IN"};
        QString cap = QLatin1String(captions[InitOp - 4]);
        if (IsInOut && tab == opCheckOut)
            cap += QStringLiteral("/IN");
        // The wanted tab is selected before the others are hidden, because hiding the current tab
        // would make Qt move to another one and run TopPgChange for it.
        TopPg->setCurrentIndex(tab);
        TopPg->setTabText(tab, cap);
        for (int i = 0; i < 4; ++i)
            TopPg->setTabVisible(i, i == tab);
        ReturnAllBtn->hide();
        ReturnBtn->setVisible(!IsInOut);
        captionForTechnician();
    }
    setUpLowerPages();
    // IOAllow 1 takes away the CHECK IN tab, and 2 takes away CHECK OUT and RENEW; other values
    // leave the tabs as they are.
    if (IOAllow == 1)
        TopPg->setTabVisible(1, false);
    else if (IOAllow == 2) {
        TopPg->setTabVisible(0, false);
        TopPg->setTabVisible(2, false);
    }
    if (IsSimpleMode) {
        for (QPushButton *b : {ReturnBtn, ReturnAllBtn})
            b->hide();
        PageControl1->setTabVisible(PageControl1->indexOf(DBGrid1), false);
        PageControl1->setTabVisible(2, false);
        PageControl2->setTabVisible(PageControl2->count() - 1, false);
    }
    initRenewReserve();
    setUpDeskExtras();
    ApplyScanOptions();
    // setCurrentIndex sends no signal when the tab is already current, as with check out at index
    // 0, so the handler is called by hand to set the caption, status and focus.
    TopPgChange();
    setUpMaintPages();
    // The technician of the mode, ready to scan (ENTER mode: the operator presses ENTER).
    if (InitOp >= opMaintOut && InitOp <= opCaliIn) {
        // Putting the barcode in the scan box starts BarcodeTimer in mode 0, so the technician is
        // looked up by the same path as a scanned card.
        const QString tech =
            InitOp == opMaintOut || InitOp == opMaintIn ? DM->Technician_BC : DM->Technician2_BC;
        if (!tech.isEmpty())
            SetScanText(tech);
    }
}

// Gives the scan box of the current tab. The index is held within 0 to 3, so a tab widget with no
// current tab (-1) gives the check-out box.
QLineEdit *TCheckIOForm::ScanBox() const
{
    QLineEdit *boxes[] = {BarcodeOutEd, BarcodeInEd, BarcodeRenewEd, BarcodeResEd};
    return boxes[qBound(0, TopPg->currentIndex(), 3)];
}

// Setting the text fires textChanged, so in mode 0 this also starts the lookup timer. A caller
// that wants no timer sets BarcodeTimerTag to 1 around the call, as returnFromList does.
void TCheckIOForm::SetScanText(const QString &s)
{
    ScanBox()->setText(s);
}

// Restarts the wait at each change of the text. It does nothing while BarcodeTimerTag is 1 (a code
// is being processed, or the box is being filled by code) or in ENTER mode. Ten characters
// arriving 5 ms apart give one lookup, 500 ms after the tenth; emptying the box cancels a waiting
// one.
void TCheckIOForm::BarcodeOutEdChange()
{
    if (BarcodeTimerTag == 1 || ScanMode != 0)
        return;
    BarcodeTimer->stop();
    if (!ScanBox()->text().isEmpty())
        BarcodeTimer->start();
}

// QLineEdit passes ENTER on to its parent, so the key reaches the dialog from the scan box. In
// mode 1 it starts the lookup directly; in other modes it is swallowed, and the remaining keys,
// such as Escape, keep their normal dialog behaviour.
void TCheckIOForm::keyPressEvent(QKeyEvent *e)
{
    if (ScanMode == 1 && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        BarcodeTimerTimer();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return; // the dialog's default button must not close the desk
    QDialog::keyPressEvent(e);
}

namespace {
// Lists the unit's columns that the desk reads. A column joins the list only when the setting that
// uses it is on; with every option off there are four. itemSelect and itemColumns both build on
// this list, so the statement and the column count stay in step.
QStringList itemColumnList(const TDM &dm)
{
    QStringList c{QStringLiteral("ID"), QStringLiteral("IDNO"), dm.ItemLoanedField, dm.ItemBarcodeField};
    if (dm.UseBaskets)
        c << QStringLiteral("KIT_ID") << QStringLiteral("KIT_ID_LOAN");
    if (dm.UseConsumable || dm.UseQuantity)
        c << dm.ItemTypeField;
    if (dm.UseQuantity)
        c << dm.ItemTotalQtyField << dm.ItemLoanedQtyField << QStringLiteral("KIT_QTY");
    if (dm.IsMainCaliSystem)
        for (const char *name : {"MAINT_CAL", "MAINT_NEXT", "CAL_NEXT", "FAILED"}) {
            // GetFldName can give an empty name, and such a column is left out so that the SELECT
            // list has no gap.
            const QString f = dm.GetFldName(ITEMS, QLatin1String(name));
            if (!f.isEmpty())
                c << f;
        }
    return c;
}
} // namespace

namespace {
// Columns read with a scanned unit, ahead of the item's own.
QStringList stateColumnList(const TDM &dm)
{
    const QString l = dm.ItemLoanedField;
    // In SQL a comparison with NULL is not true, so without the IS NULL test a unit whose mark was
    // never set would not count as free.
    const QString freeUnit =
        QStringLiteral("(C.") + l + QStringLiteral(" IS NULL OR C.") + l + QStringLiteral(" <> 'Y')");
    // A reservation counts when it has no end date or ends today or later. The string is left with
    // its parenthesis open, so that the kit condition can still be added to the WHERE; the closing
    // one comes with the DESK_RESERVED alias. With kits in use, reservations made for a kit are
    // not counted for the single item.
    QString reserved = QStringLiteral("(SELECT COUNT(*) FROM ") + RESERVE +
                       QStringLiteral(" R WHERE R.IDNO = A.IDNO AND (R.RESERVEDUNTIL IS NULL OR "
                                      "R.RESERVEDUNTIL >= ") +
                       SqlLiteral(DateToSQLText(Clock::today())) + QStringLiteral(")");
    if (dm.UseBaskets)
        reserved += QStringLiteral(" AND R.KIT_ID IS NULL");
    // The columns that begin with "L." need the join to the loan table, which itemSelect adds only
    // when withState is true.
    return {QStringLiteral("(SELECT COUNT(*) FROM ") + ITEMS +
                QStringLiteral(" C WHERE C.IDNO = A.IDNO) AS DESK_COPIES"),
            QStringLiteral("(SELECT COUNT(*) FROM ") + ITEMS +
                QStringLiteral(" C WHERE C.IDNO = A.IDNO AND ") + freeUnit +
                QStringLiteral(") AS DESK_AVAIL"),
            reserved + QStringLiteral(") AS DESK_RESERVED"),
            QStringLiteral("L.ID AS DESK_LOAN_ID"),
            QStringLiteral("L.BOR_IDNO AS DESK_HOLDER"),
            QStringLiteral("L.KIT_ID AS DESK_LOAN_KIT"),
            QStringLiteral("L.") + dm.LoanLoanDateField + QStringLiteral(" AS DESK_LOANDATE"),
            QStringLiteral("L.") + dm.LoanLoanTimeField + QStringLiteral(" AS DESK_LOANTIME"),
            QStringLiteral("L.") + dm.LoanDueDateField + QStringLiteral(" AS DESK_DUEDATE"),
            QStringLiteral("L.") + dm.LoanDueTimeField + QStringLiteral(" AS DESK_DUETIME"),
            QStringLiteral("L.") + dm.LoanNotesField + QStringLiteral(" AS DESK_LOAN_NOTES")};
}
} // namespace

// Must match the SELECT list of itemSelect(true), which puts these columns first and "B.*" last.
// With every option off it is 4 unit columns and 11 state columns, so the item's own columns begin
// at index 15.
int TCheckIOForm::itemColumns() const
{
    // The leading columns of a scanned unit's row; the item's own follow.
    return int(itemColumnList(*DM).size() + stateColumnList(*DM).size());
}

// Returns a statement without a WHERE, which the callers append, using the alias A for the unit
// and B for its item. The inner join means that a unit without a matching inventory row is not
// found at all.
QString TCheckIOForm::itemSelect(bool withState) const
{
    // The unit, its item, and (one scan) the counts and the unit's open loan.
    QStringList cols = itemColumnList(*DM);
    for (QString &c : cols)
        c.prepend(QStringLiteral("A."));
    QString from = QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
                   QStringLiteral(" B ON A.IDNO=B.IDNO");
    if (withState) {
        cols << stateColumnList(*DM);
        // The LEFT JOIN keeps a unit that has no open loan, with the L columns NULL. FIRST 1 with
        // ORDER BY takes the open loan with the lowest ID, so a unit with several open loans still
        // gives a single row.
        from += QStringLiteral(" LEFT JOIN ") + LOAN +
                QStringLiteral(" L ON L.ID = (SELECT FIRST 1 L2.ID FROM ") + LOAN +
                QStringLiteral(" L2 WHERE L2.ITEM_ID = A.ID AND L2.") + DM->LoanReturnDateField +
                QStringLiteral(" IS NULL ORDER BY L2.ID)");
    }
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(", B.*") + from;
}

namespace {
// A scanned code as a statement's value: compared as text of any length (a
// bare "?" takes the column's length, and a longer code would be an error
// instead of no match).
const QString ScannedText = QStringLiteral("CAST(? AS VARCHAR(8191))");

// The borrower's row and, last, the sum of the borrower's fines.
QString borrowerSelect()
{
    // The sum is NULL, not 0, for a borrower without fine rows. The statement ends at the alias A,
    // and borrowerFill adds the condition.
    return QStringLiteral("SELECT A.*, (SELECT SUM(F.") + DM->GetFldName(FINES, QStringLiteral("AMOUNT")) +
           QStringLiteral(") FROM ") + FINES +
           QStringLiteral(" F WHERE F.BOR_IDNO = A.BOR_IDNO) AS DESK_FINES FROM ") + BORROWERS +
           QStringLiteral(" A");
}
} // namespace

// Describes the borrower lookup without running it, so the same request can be read ahead or
// filled at once. BOR_IDNO is compared through a plain parameter and other columns through
// ScannedText, as their value may be a scanned code of any length. The value is bound, so it must
// be passed without SQL quoting.
TDM::TFill TCheckIOForm::borrowerFill(const QString &column, const QVariant &value) const
{
    return {DM->ClientDataSet1,
            "ExecSQL",
            borrowerSelect() + QStringLiteral(" WHERE A.") + column + QStringLiteral("=") +
                (column == QLatin1String("BOR_IDNO") ? QStringLiteral("?") : ScannedText),
            {value}};
}

// Returns true when the code belonged to a borrower and the scan is thereby finished; scanCode
// then stops. On false nothing on the desk has changed apart from the contents of ClientDataSet1,
// and the caller can go on to look for something else.
bool TCheckIOForm::findBorrowerByBarcode(const QString &code, bool likely)
{
    // A card the prefix names comes with the borrower's lists, in one exchange.
    const TDM::TFill borrower = borrowerFill(DM->PatronBarcodeField, code);
    QList<TDM::TFill> ahead;
    if (likely) {
        // The borrower has to be the first entry, because Ref(0, ...) takes BOR_IDNO from the
        // result of entry 0. When the prefix does not name a borrower, the list stays empty and
        // only the borrower's row is read.
        ahead << borrower;
        if (code != B_Barcode) // the lists of the borrower on show stay as they are
            ahead << borrowerListFills(TDM::Ref(0, QStringLiteral("BOR_IDNO")));
    }
    // The read-ahead object lives until the function returns, so the lists it holds are still
    // there while ShowBorrower runs.
    const TDM::TReadAhead read(*DM, ahead);
    fillFrom(borrower);
    DM->ClientDataSet1->First();
    if (DM->ClientDataSet1->IsEmpty())
        return false;
    SetBoxText(ScanBox(), QString());
    ShowBorrower(true);
    // With FAutoGo set the main button is pressed shortly after the card is shown. Timer3Timer
    // tests whether it is enabled, so a borrower scanned before any item starts nothing.
    if (FAutoGo)
        Timer3->start();
    return true;
}

// Expects the code already passed through QuoteSQLText, as it is placed in the statement text. It
// returns true when a kit was found, even if the operator then closed the dialog; FKitCancelled
// tells the two apart. On a full success ClientDataSet1 holds the kit's members that suit the
// current operation, which can be none.
bool TCheckIOForm::findKitByBarcode(const QString &code)
{
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + KITS + QStringLiteral(" WHERE KIT_BARCODE='") + code +
                     QStringLiteral("'"));
    TClientDataSet *t = DM->TmpClientDataSet;
    t->First();
    if (t->IsEmpty())
        return false;
    I_IsBasket = true;
    I_BasketId = FieldText(t, QStringLiteral("KIT_ID"));
    I_BasketName = FieldText(t, QStringLiteral("KIT_NAME"));
    I_BasketBarcode = FieldText(t, QStringLiteral("KIT_BARCODE"));
    I_IsBasketLoaned = FieldText(t, KitLoanedColumn(*DM));
    const TDeskOp op = currentOp();
    // On CHECK IN without a borrower the dialog waits for the kit's display.
    QString chosen;
    if ((op != opCheckIn || !B_Idno.isEmpty()) && !OpenKitDialog(chosen)) {
        // Returning true with this flag makes scanCode clear the display and stop; false would
        // send it on to look for a borrower with the kit's barcode.
        FKitCancelled = true;
        return true;
    }
    // The members are narrowed by operation: check out takes those not on loan, check in and renew
    // take those on loan (with quantities, those with a loaned quantity), and reserve takes the
    // whole kit.
    QString cond = QStringLiteral(" WHERE A.KIT_ID='") + QuoteSQLText(I_BasketId) + QStringLiteral("'");
    if (op == opCheckOut)
        cond += QStringLiteral(" AND (A.") + DM->ItemLoanedField + QStringLiteral("!='Y' OR A.") +
                DM->ItemLoanedField + QStringLiteral(" IS NULL)");
    else if (op == opCheckIn || op == opRenew)
        cond += DM->UseQuantity ? QStringLiteral(" AND ") + DM->ItemLoanedQtyField + QStringLiteral(">'0'")
                                : QStringLiteral(" AND A.") + DM->ItemLoanedField + QStringLiteral("='Y'");
    // The query is saved before the chosen member is added to the condition, because doCheckOut
    // runs it again to go through the kit's members, while the display needs only the chosen one.
    I_BasketQuery = itemSelect() + cond;
    if (!chosen.isEmpty())
        cond += QStringLiteral(" AND A.ID='") + QuoteSQLText(chosen) + QStringLiteral("'");
    DM->ExecQuery(itemSelect() + cond);
    DM->ClientDataSet1->First();
    return true;
}

// Runs one desk action and turns server failures into messages. A step that ends without an
// exception clears FLinkLost, which re-arms the message about a lost connection. Slots call
// through here because exceptions must not pass into Qt's event loop.
void TCheckIOForm::guarded(const std::function<void()> &step)
{
    try {
        step();
        FLinkLost = false;
    } catch (const ETransportError &) {
        // Whatever was under way was not written; say so once, not at every scan.
        // What the desk still shows is not processed until a scan gets through.
        BitBtn1->setEnabled(false);
        // The sound, the item status and the status bar report every failed attempt; the dialog
        // box below opens only for the first one until a step succeeds again.
        PlayDeskSound(QStringLiteral("error.wav"));
        LastError = QStringLiteral("The connection to the server was lost.");
        ItemStatusLabel->setText(QStringLiteral("Not processed"));
        StatusBar1->setText(QStringLiteral("Status: NO CONNECTION"));
        if (!FLinkLost) {
            FLinkLost = true;
            MessageDlg(QStringLiteral("The connection to the server was lost. The last transaction was not "
                                      "completed.\rCheck the connection, then scan again."),
                       mtError, mbOK);
        }
    } catch (const std::runtime_error &e) {
        // A refused statement or transaction: nothing of it was written.
        if (!dynamic_cast<const EDatabaseError *>(&e) && !dynamic_cast<const EServerError *>(&e))
            throw;
        // Only database and server errors are reported here; another runtime_error is passed on to
        // the caller. The main button is not touched, so after a refused transaction it stays off,
        // as processItem left it.
        PlayDeskSound(QStringLiteral("error.wav"));
        LastError = QString::fromUtf8(e.what());
        ItemStatusLabel->setText(QStringLiteral("Not processed"));
        MessageDlg(LastError, mtError, mbOK);
    }
}

// Reached from the timer, from ENTER and from returnFromList. Stopping the timer first prevents a
// second lookup of a code that was taken early by ENTER. The tag test prevents re-entry: a message
// box opened by scanCode runs its own event loop, in which timers keep firing.
void TCheckIOForm::BarcodeTimerTimer()
{
    BarcodeTimer->stop();
    if (BarcodeTimerTag == 1 || ScanBox()->text().isEmpty())
        return;
    guarded([this] { scanCode(); });
}

// Decides what a code stands for and shows it. On CHECK OUT a borrower is tried first, unless the
// prefix names an item; then comes a unit, then a kit, and on the other tabs a borrower last. The
// first match ends the search, so this order decides what happens when a borrower and an item
// share a code.
void TCheckIOForm::scanCode()
{
    BarcodeTimerTag = 1;
    FKitDialogShown = FKitCancelled = false;
    // The guard lifts the block on every way out, exceptions included; otherwise one failed scan
    // would make the desk ignore those that follow.
    auto reset = qScopeGuard([this] { BarcodeTimerTag = 0; });
    const QString scanned = ScanBox()->text();
    // This quoted form is for findKitByBarcode, which builds its statement as text. The lookups
    // with bound values take the unquoted text, or a code with a quote in it would not match.
    const QString code = QuoteSQLText(scanned);
    const QString bp = DM->PatronBarcodePrefix, ip = DM->ItemBarcodePrefix;
    bool hasBor = false, hasItem = false;
    // A prefix counts only when something follows it: with the borrower prefix "P", the code "P12"
    // is a borrower's and "P" alone is not. The item prefix is looked at only when a borrower
    // prefix is set and does not fit; without a borrower prefix both flags stay false and the code
    // can be either.
    if (!code.isEmpty() && !bp.isEmpty()) {
        hasBor = code.size() > bp.size() && code.startsWith(bp);
        if (!hasBor)
            hasItem = !ip.isEmpty() && code.size() > ip.size() && code.startsWith(ip);
    }
    const TDeskOp op = currentOp();
    // DBGrid2Tag 1 means that the code came from a row of the loans list, so it is looked up as a
    // unit and not as a borrower or a kit.
    const bool fromLoans = DBGrid2Tag == 1;
    if (op == opCheckOut && !fromLoans && (bp.isEmpty() || hasBor || !hasItem) &&
        findBorrowerByBarcode(scanned, hasBor))
        return;
    // The unit, and in one exchange what showing it reads next: the item's
    // reservations and, on return, the holder and the holder's lists.
    const TDM::TFill unit{DM->ClientDataSet1,
                          "ExecSQL",
                          itemSelect(true) + QStringLiteral(" WHERE A.") + DM->ItemBarcodeField +
                              QStringLiteral("=") + ScannedText,
                          {scanned}};
    QList<TDM::TFill> ahead;
    if (!hasBor && !fromLoans) {
        // The unit has to be entry 0, since the requests added below take IDNO and DESK_HOLDER
        // from its row through Ref(0, ...).
        ahead << unit;
        if (itemReservationsShown())
            ahead << itemReservationsFill(TDM::Ref(0, QStringLiteral("IDNO")));
        if (op == opCheckIn && !DM->UseQuantity) {
            const QVariant holder = TDM::Ref(0, QStringLiteral("DESK_HOLDER"));
            ahead << borrowerFill(QStringLiteral("BOR_IDNO"), holder) << borrowerListFills(holder);
        }
    }
    const TDM::TReadAhead read(*DM, ahead);
    fillFrom(unit);
    bool found = !DM->ClientDataSet1->IsEmpty();
    // A single unit ends the state of a kit scanned before it; left set, the flag would make
    // processItem handle the old kit.
    if (found)
        I_IsBasket = false;
    bool kit = false;
    // Kits are looked for only when no unit has the code, and not in the maintenance and
    // calibration modes.
    if (DM->UseBaskets && !found && !fromLoans && InitOp < 4)
        kit = findKitByBarcode(code);
    if (FKitCancelled) {
        SetBoxText(ScanBox(), QString());
        ClearItemDisplay();
        return;
    }
    // CHECK OUT is left out here because it has already tried the borrower above, or ruled it out
    // by the item prefix.
    if (!found && !fromLoans && !kit && op != opCheckOut && findBorrowerByBarcode(scanned, hasBor))
        return;
    SetBoxText(ScanBox(), QString());
    DM->ClientDataSet1->First();
    if (DM->ClientDataSet1->IsEmpty() && !kit) {
        // FormShow enters the technician's barcode by itself, so one that matches nothing is
        // dropped without the advice on typing codes by hand.
        if (scanned != DM->Technician_BC && scanned != DM->Technician2_BC) {
            PlayDeskSound(QStringLiteral("error.wav"));
            ShowInfoWithHelp(QStringLiteral("You entered: ") + scanned +
                                 QStringLiteral("\rProbably, you are entering barcode "
                                                "numbers manually.\rTry to change your "
                                                "Barcode Scanning Mode in Options.\rClick "
                                                "Help to review instruction."),
                             QStringLiteral("https://quen.example.org/help/barcode-scanning.htm"));
        }
        DBGrid2Tag = 0;
        return;
    }
    PlayDeskSound(QStringLiteral("ok.wav"));
    ShowItem();
    // On CHECK IN without a borrower findKitByBarcode puts the kit dialog off; it opens here,
    // after ShowItem, unless it was already shown during this scan. Closing it drops the kit.
    if (DM->UseBaskets && I_IsBasket && !FKitDialogShown) {
        QString chosen;
        if (!OpenKitDialog(chosen)) {
            ClearItemDisplay();
            return;
        }
    }
    if (autoProcessingApplies())
        Timer3->start();
}

// Presses the main button for the operator. SetDeskMode enables that button only with both an item
// and a borrower on show, so auto processing waits for the second of the two scans.
void TCheckIOForm::Timer3Timer()
{
    Timer3->stop();
    if (BitBtn1->isEnabled())
        BitBtn1Click();
}

// Forgets the unit or kit on show and leaves the borrower alone. The fields are emptied before
// RefreshItemReservations and UpdateDeskButtons run at the end, so that those see no item.
void TCheckIOForm::ClearItemDisplay()
{
    I_Id.clear(), I_Idno.clear(), I_Barcode.clear(), I_Title.clear(), I_IsLoaned.clear(), I_ItemType.clear();
    I_MaxItemsFieldVal.clear(), I_Type.clear(), I_LoanId.clear();
    I_IsConsumable = false;
    I_IsBasket = false;
    I_WasReturnedOrLoaned = false;
    I_BasketId.clear(), I_BasketName.clear(), I_BasketBarcode.clear(), I_IsBasketLoaned.clear(),
        I_BasketQuery.clear();
    I_MaxQty = I_MaxInQty = I_TotalQty = 0;
    I_Copies = I_Avail = I_Reserved = I_DueMinutes = 0;
    I_Holder.clear();
    // The open loan has to go together with the unit's fields, since showLoanDates takes dates
    // from it and doCheckIn passes it on as the known loan; one left over would belong to the
    // previous unit.
    I_Open = {};
    I_LoanNotes.clear();
    QtyAvail = 0;
    if (QtyOutUpDown->value() != 0)
        QtyOutUpDown->setValue(0);
    MaxQtyLabel->clear();
    for (QLabel *l : {ItemLabel, ItemBCLabel, ItemStatusLabel, CopiesLabel, ConsumableLabel, ItemImage,
                      ReservationsLabel})
        l->clear();
    PageControl1->setTabText(PageControl1->indexOf(DBGrid1), QStringLiteral("Items"));
    SetBoxText(ResWaitEd, QString());
    I_MainCali.clear(), I_Failed.clear();
    I_MainNext = I_CaliNext = QDate();
    clearMaintPages();
    // The box and FLoanNotesShown are cleared together because doCheckIn compares them: a
    // difference counts as an edit and would be written to the loan.
    SetBoxText(LoanNotesEd, QString());
    FLoanNotesShown.clear();
    clearRenewReserveFields();
    StatusBar1->setText(QStringLiteral("Status: READY"));
    BitBtn1->setEnabled(false);
    RefreshItemReservations();
    if (!ComboBox1->isHidden() && (ComboBox1->currentIndex() != -1 || !ComboBox1->currentText().isEmpty())) {
        // Signals are blocked so that emptying the combo box is not taken for a choice of another
        // item.
        const QSignalBlocker b(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
    }
    UpdateDeskButtons();
}

// Forgets the borrower and leaves the item alone. B_Idno is emptied before the four list
// refreshes, so they run for no borrower; in the other order they could bring back the lists of
// the one just cleared.
void TCheckIOForm::ClearBorrowerDisplay()
{
    B_Expiry = QDate();
    B_Name.clear(), B_Idno.clear(), B_Idno0.clear(), B_Barcode.clear(), B_ExpiryDate.clear(), B_Type.clear();
    B_MaxItemsFieldVal.clear();
    B_IsActive = false;
    Fine = PastDue = 0;
    B_Due.clear();
    for (QLabel *l : {PatronLabel, PatronBCLabel, Status1Label, FinesDueLabel, PastDueLabel, NewFineLabel,
                      TotDueLabel, PatronLoansLabel, PatronOverdueLabel, PatronReservedLabel, PatronPhLabel,
                      PatronTypeLabel, ExtraPFld1Label, PatronImage})
        l->clear();
    SetBoxText(PatronUsr1Ed, QString());
    SetBoxText(PatronUsr2Ed, QString());
    RefreshActiveLoans();
    RefreshLoanHistory();
    RefreshFines();
    RefreshBorrowerReservations();
    // The fine buttons act on a borrower's account, so they go off as soon as there is no
    // borrower.
    for (QPushButton *b : {PayBtn, Pay1Btn, AddFineBtn, LostFineBtn, DamagedFineBtn})
        b->setEnabled(false);
    BitBtn1->setEnabled(false);
    UpdateDeskButtons();
}

// Puts the loan just written at the top of the loans list without reading the list again. A
// one-step loan, or a consumable when quantities are in use, leaves nothing to return and gets no
// row. If the list is not open there is nothing to insert into, so it is read from the server
// instead.
void TCheckIOForm::addLoanRow(const TCheckOutRequest &r, const QString &loanId)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    const bool open = !r.IsInOut && !(DM->UseQuantity && r.IsConsumable);
    if (!ds->Active()) {
        RefreshActiveLoans();
        return;
    }
    if (open) {
        // The columns of the list's query, by name; the rest stay empty.
        QHash<QString, QVariant> v;
        // Names are upper-cased here and again when the row is built, so the match ignores case.
        // Empty names and empty strings are left out, which keeps those columns NULL. If two
        // settings name the same column, the later value replaces the earlier one.
        auto put = [&v](const QString &name, const QVariant &value) {
            if (!name.isEmpty() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
                v.insert(name.toUpper(), value);
        };
        put(DM->LibTitleField, I_Title);
        if (usedSetting(DM->RuleItemField))
            put(DM->RuleItemField, I_MaxItemsFieldVal);
        put(QStringLiteral("I_BARCODE"), r.ItemBarcode);
        if (DM->UseQuantity) {
            put(DM->LoanQtyOutField, r.Qty);
            put(DM->LoanQtyInField, 0);
            put(DM->ItemTypeField, r.ItemType);
        }
        put(DM->LoanLoanDateField, r.LoanDate);
        put(DM->LoanLoanTimeField, CleanTimeText(r.LoanTime));
        put(DM->LoanDueDateField, r.DueDate);
        put(DM->LoanDueTimeField, CleanTimeText(r.DueTime));
        put(DM->LoanNotesField, CleanLoanText(r.Notes, 253));
        put(QStringLiteral("FINE"), 0.0);
        put(QStringLiteral("ITEM_ID"), r.ItemId.toInt());
        put(QStringLiteral("ITEM_IDNO"), r.ItemIdno.toInt());
        put(QStringLiteral("ID"), loanId.toInt());
        put(DM->GetFldName(LOAN, QStringLiteral("EXTRA1")), CleanLoanText(r.Extra1, 79));
        put(DM->GetFldName(LOAN, QStringLiteral("EXTRA2")), CleanLoanText(r.Extra2, 79));
        // InsertRecord takes values by position, so the row follows the data set's own field
        // order; a column with no value gets an invalid QVariant.
        QVariantList row;
        for (int i = 0; i < ds->FieldCount(); ++i)
            row << v.value(ds->Fields(i)->FieldName().toUpper());
        ds->First();
        ds->InsertRecord(row); // newest first, as the list is ordered
        // The loan is already stored on the server, so the row is merged into the data and does
        // not remain as a pending change.
        ds->MergeChangeLog();
        // A loan due yesterday adds one to the overdue count; one due today does not. dropLoanRow
        // uses the same test, so a loan is taken off the count just as it was put on.
        if (r.DueDate < Clock::today())
            PatronOverdueLabel->setText(QString::number(PatronOverdueLabel->text().toInt() + 1));
    }
    loansListChanged();
}

// The counterpart of addLoanRow: takes one returned loan out of the list. Without an open list, a
// loan ID or a matching row it reads the whole list again, so the display is right in those cases
// too.
void TCheckIOForm::dropLoanRow(const QString &loanId)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || loanId.isEmpty() || !ds->Locate(QStringLiteral("ID"), loanId.toInt())) {
        RefreshActiveLoans();
        return;
    }
    // The due date is read before Delete, which moves the data set on to another row.
    TField *due = ds->FindField(DM->LoanDueDateField);
    // The count is kept from going below 0 in case the label was empty, which reads as 0.
    if (due && !due->IsNull() && due->AsDate() < Clock::today())
        PatronOverdueLabel->setText(QString::number(qMax(0, PatronOverdueLabel->text().toInt() - 1)));
    ds->Delete();
    ds->MergeChangeLog();
    loansListChanged();
}

// An item is prepared for one operation, so changing the tab drops it while the borrower stays.
// The button's Tag still holds the previous operation at this point; SetDeskMode updates it below,
// so the comparison has to come first.
void TCheckIOForm::TopPgChange()
{
    const TDeskOp op = currentOp();
    if (!I_Idno.isEmpty() && int(op) != BitBtn1->property("Tag").toInt())
        ClearItemDisplay();
    static const char *captions[] = {"Check Out", "Check In", "Renew", "Reserve"};
    BitBtn1->setText(QLatin1String(captions[op]));
    SetDeskMode();
    lowerPagesForTab();
    applyAutoIo();
    ScanBox()->setFocus();
}

// Brings the status text, main button, dates and extra fields in line with the current tab and
// what has been selected. It also refuses a unit that does not fit the operation, so an item
// present before the call may be gone after it.
void TCheckIOForm::SetDeskMode()
{
    const TDeskOp op = currentOp();
    static const char *modes[] = {"CHECK OUT MODE", "CHECK IN MODE", "RENEW MODE", "RESERVE MODE"};
    static const char *captions[] = {"Check Out", "Check In", "Renew", "Reserve"};
    QString status;
    // A kit counts as an item through its own ID, as I_Id names a single unit and can be empty for
    // a kit.
    const bool hasItem = !I_Id.isEmpty() || (I_IsBasket && !I_BasketId.isEmpty());
    if (!hasItem && B_Idno.isEmpty()) {
        status = op == opCheckIn ? QStringLiteral("Status: READY; select Item")
                                 : QStringLiteral("Status: READY; select Borrower");
    } else if (!hasItem) {
        status = QStringLiteral("Status: ") + QLatin1String(modes[op]) + QStringLiteral("; select Item");
    } else {
        // Check in and renew need a unit marked as loaned. With quantities in use the mark is not
        // tested here.
        if ((op == opCheckIn || op == opRenew) && I_IsLoaned != QLatin1String("Y") && !DM->UseQuantity) {
            PlayDeskSound(QStringLiteral("error.wav"));
            MessageDlg(op == opCheckIn
                           ? QStringLiteral("This item was not Checked Out so, it cannot be checked in!")
                           : QStringLiteral("This item was not Checked Out so it cannot be renewed!"),
                       mtError, mbOK);
            // ClearItemDisplay also disables the main button, so leaving here gives the operator
            // nothing to process.
            ClearItemDisplay();
            StatusBar1->setText(QStringLiteral("Status: ") + QLatin1String(modes[op]));
            return;
        }
        status = QStringLiteral("Status: ") + QLatin1String(modes[op]);
        if (B_Idno.isEmpty() && (op == opCheckOut || op == opReserve))
            status += QStringLiteral("; select Borrower");
    }
    BitBtn1->setText(QLatin1String(captions[op]));
    // processItem decides what to do by this Tag and not by the tab, so the two have to be set
    // together with the caption.
    BitBtn1->setProperty("Tag", int(op));
    IsLoanMode = op == opCheckOut;
    if (IsInOut) {
        BitBtn1->setText(QStringLiteral("Process"));
        // One-step processing is confirmed by hand, so auto processing is switched off and its box
        // locked.
        AutoInOutCB->setChecked(false);
        AutoInOutCB->setEnabled(false);
        status.replace(QStringLiteral("CHECK OUT MODE"), InitOp == opMaintOut
                                                             ? QStringLiteral("1-STEP MAINT. MODE")
                                                             : QStringLiteral("1-STEP CAL. MODE"));
    }
    // 8 is the length of "Borrower": in these modes "select Borrower" reads "select Technician".
    if (InitOp >= 4)
        status.replace(status.indexOf(QStringLiteral("Borrower")), 8, QStringLiteral("Technician"));
    StatusBar1->setText(status);
    BitBtn1->setEnabled(hasItem && !B_Idno.isEmpty());
    UpdateDeskButtons();
    // The due date depends on both the item's type and the borrower's through the loan rules, so
    // it is worked out again after either of them may have changed.
    SetCheckOutDates();
    // Where a combo box stands in for an extra field, it is switched instead of the text box. The
    // fields can be edited only on CHECK OUT, where doCheckOut stores them with the loan.
    for (QWidget *w : {PatronUsr1CB ? static_cast<QWidget *>(PatronUsr1CB) : PatronUsr1Ed,
                       PatronUsr2CB ? static_cast<QWidget *>(PatronUsr2CB) : PatronUsr2Ed})
        w->setEnabled(op == opCheckOut);
}

// Gives the loan period in days. The default period comes first; if it is 0, a fixed due date is
// turned into days, so on June 10 a fixed date of June 24 gives 14. A loan rule then overrides
// both.
int TCheckIOForm::GetLoanDays()
{
    int days = DM->DefaultDueDatePeriod;
    if (days == 0 && DM->DefaultDueDate.isValid())
        days = int(Clock::today().daysTo(DM->DefaultDueDate));
    if (DM->LoanRulesList && DM->LoanRulesList->Count() > 0) {
        // The two types are stored in the rules object before the question is asked; left unset,
        // GetMaxPeriod would answer for the previous item or borrower. A result of 0 is a real
        // period (due today), while a negative one leaves the default in force.
        DM->LoanRulesList->SetItemType(I_MaxItemsFieldVal);
        DM->LoanRulesList->SetPatronType(B_MaxItemsFieldVal);
        const int p = DM->LoanRulesList->GetMaxPeriod(B_Idno, I_Idno, I_Id);
        if (p >= 0)
            days = p;
    }
    return days;
}

namespace {
// An invalid date leaves the box empty (its minimum shows as a blank).
void setBoxDate(QDateEdit *box, const QDate &date)
{
    const QDate d = date.isValid() ? date : box->minimumDate();
    if (box->date() != d)
        box->setDate(d);
}
} // namespace

// Shows the date rows that belong to the operation and fills them: check out proposes today and a
// due date, check in and renew show the dates of the existing loan with now as the return. The
// tests with opCheckIn rely on check out and check in being the first two operations.
void TCheckIOForm::SetCheckOutDates()
{
    const TDeskOp op = currentOp();
    LoanDateDP->setEnabled(op == opCheckOut);
    DueDateDP->setEnabled(op == opCheckOut);
    // The loan box is CHECK OUT's and CHECK IN's; RENEW and RESERVE show their own.
    FItemForm->setRowVisible(FLoanRow, op <= opCheckIn);
    FItemForm->setRowVisible(FDueRow, op <= opCheckIn);
    FItemForm->setRowVisible(LoanNotesEd, op <= opCheckIn && ShowNotesField);
    FItemForm->setRowVisible(FReturnRow, op == opCheckIn);
    FItemForm->setRowVisible(FQtyRow, DM->UseQuantity && op <= opCheckIn);
    // A shown row shows all of its boxes: the times again only with UseTime.
    for (QHBoxLayout *row : {FLoanRow, FDueRow, FReturnRow})
        for (int i = 1; i < row->count(); ++i)
            if (QWidget *w = row->itemAt(i)->widget())
                w->setVisible(DM->UseTime && !row->itemAt(0)->widget()->isHidden());
    // Without an item the dates and times go blank. The renew boxes in this list may not exist,
    // hence the test before each is written.
    if (I_Id.isEmpty() && !I_IsBasket) {
        for (QDateEdit *d : {LoanDateDP, DueDateDP, ReturnDateDP})
            setBoxDate(d, QDate());
        for (QLineEdit *e : {LoanTimeEd, DueTimeEd, ReturnTimeEd, DueDateEd, NewDueDateEd})
            if (e)
                SetBoxText(e, QString());
        return;
    }
    // The clock is read once, so that date and time belong together even when midnight passes in
    // between.
    const QDateTime at = Clock::now();
    const QString now = TimeToHHMM(at.time());
    if (op == opCheckIn || op == opRenew) {
        // The boxes show when the loan was made and due, not today, and they are disabled on this
        // tab.
        showLoanDates(false);
        setBoxDate(ReturnDateDP, at.date());
        SetBoxText(ReturnTimeEd, now);
        return;
    }
    if (op != opCheckOut)
        return;
    setBoxDate(LoanDateDP, at.date());
    SetBoxText(LoanTimeEd, now);
    // With a period of 14 days a loan made on March 1 at 10:30 is due on March 15 at 10:30. When
    // times are in use the item's extra minutes are then added; this can pass midnight, so both
    // date and time are handed over.
    QDate due = at.date().addDays(GetLoanDays());
    QString dueTime = now;
    if (DM->UseTime && !I_Idno.isEmpty())
        AddMinutesToDue(due, dueTime, I_DueMinutes);
    setBoxDate(DueDateDP, due);
    SetBoxText(DueTimeEd, dueTime);
}

// Fills the loan and due boxes, and the renew boxes derived from them. When neither the list row
// nor the scanned loan applies, the dates are invalid and the boxes go blank, so no dates of an
// earlier unit remain.
void TCheckIOForm::showLoanDates(bool anyRow)
{
    // The loan of the list's current row when it is the shown unit's (or
    // kit's) or anyRow, else the unit's open loan as the scan read it.
    TClientDataSet *ds = DM->ClientDataSet4;
    // A kit is matched by its KIT_ID, as I_Id names only one of its members. The test for an empty
    // I_BasketId matters: without it, an empty ID would match the rows of loans that belong to no
    // kit.
    const bool useRow = ds->Active() && !ds->IsEmpty() &&
                        (anyRow || (I_IsBasket ? !I_BasketId.isEmpty() &&
                                                     FieldText(ds, QStringLiteral("KIT_ID")) == I_BasketId
                                               : FieldText(ds, QStringLiteral("ITEM_ID")) == I_Id));
    QDate loan, due;
    QString loanTime, dueTime;
    if (useRow) {
        auto date = [ds](const QString &name) {
            TField *f = ds->FindField(name);
            return f && !f->IsNull() ? f->AsDate() : QDate();
        };
        loan = date(DM->LoanLoanDateField);
        due = date(DM->LoanDueDateField);
        loanTime = FieldText(ds, DM->LoanLoanTimeField);
        dueTime = FieldText(ds, DM->LoanDueTimeField);
    } else if (!I_IsBasket && !I_Open.Id.isEmpty() && I_Open.BorIdno == B_Idno) {
        // The loan that came with the scan is used only when it is the loan of the borrower on
        // show; a unit lent to somebody else leaves the dates blank.
        loan = StrToDate(I_Open.LoanDate);
        due = StrToDate(I_Open.DueDate);
        loanTime = I_Open.LoanTime;
        dueTime = I_Open.DueTime;
    }
    setBoxDate(LoanDateDP, loan);
    SetBoxText(LoanTimeEd, CleanTimeText(loanTime));
    setBoxDate(DueDateDP, due);
    SetBoxText(DueTimeEd, CleanTimeText(dueTime));
    // The renew box: the current due date and the new one the renewal would write.
    SetBoxText(DueDateEd, due.isValid() ? DateToStr(due) : QString());
    if (!due.isValid())
        SetBoxText(NewDueDateEd, QString());
    RenewDaysEdChange();
}

// Money owed is held as a negative number. With MaxFine 10 a PastDue of -12 is over the limit,
// while -10 is not. A MaxFine of 0 means no limit.
bool TCheckIOForm::IsFineLimitExceeded() const
{
    return !B_Idno.isEmpty() && DM->UseFines && DM->MaxFine > 0 && PastDue < 0 && -PastDue > DM->MaxFine;
}

// Starts over with neither item nor borrower. SetDeskMode comes last because it reads the emptied
// fields to show the READY prompt.
void TCheckIOForm::BitBtn3Click()
{
    ClearItemDisplay();
    ClearBorrowerDisplay();
    SetBoxText(ScanBox(), QString());
    ScanBox()->setFocus();
    SetDeskMode();
}

// Checks whether the loan may go ahead. False stops it; true lets it go on, with the names of the
// rules the operator chose to override collected in overrides for the loan record. The checks run
// in order and the first refusal ends them, so later questions are not asked.
bool TCheckIOForm::checkOutRules(QStringList &overrides)
{
    // With auto processing on and AutoWarning off, the checks that test warn are skipped. The
    // quantity, the past due date, a rule limit of 0 and the expiry date are still checked.
    const bool warn = !(AutoInOutCB->isChecked() && !DM->AutoWarning);
    auto ask = [&](const QString &rule, const QString &text) {
        if (!AskOverride(text, IsSimpleMode))
            return false;
        overrides << rule;
        return true;
    };
    if (warn && !B_IsActive &&
        !ask(QStringLiteral("suspended"), QStringLiteral("This borrower is Suspended (not Active)!")))
        return false;
    // This check and the next offer no override: the loan has to be changed before it can be made.
    if (DM->UseQuantity && QtyOutUpDown->value() > I_MaxQty) {
        MessageDlg(QStringLiteral("The Quantity exceeds the number of available items!"), mtWarning, mbOK);
        return false;
    }
    // A fixed due date matters only when the default period is 0 and there are no loan rules, so a
    // past date is reported only then.
    if (DM->DefaultDueDatePeriod == 0 && DM->DefaultDueDate.isValid() &&
        DM->DefaultDueDate < Clock::today() && !(DM->LoanRulesList && DM->LoanRulesList->Count() > 0)) {
        MessageDlg(QStringLiteral("The constant Due Date ") + DateToSQLText(DM->DefaultDueDate) +
                       QStringLiteral(" is in the past! Please, change it in Options."),
                   mtError, mbOK);
        return false;
    }
    if (warn && DM->UseFines && IsFineLimitExceeded() &&
        !ask(QStringLiteral("max fine"),
             QStringLiteral("Max Fine amount of ") + QLocale().currencySymbol() +
                 QString::number(DM->MaxFine) +
                 QStringLiteral(" exceeded!\rThe borrower should pay the fine first.")))
        return false;
    // The borrower's open loans, counted by the server.
    auto openLoans = [this] {
        // The count costs a server query. It stands last in the conditions that use it, so it runs
        // only when a limit is set and the check applies.
        return DM->GetRecordCount(QStringLiteral("SELECT ID FROM ") + LOAN +
                                  QStringLiteral(" WHERE BOR_IDNO=") + SqlLiteral(B_Idno) +
                                  QStringLiteral(" AND ") + DM->LoanReturnDateField +
                                  QStringLiteral(" IS NULL"));
    };
    auto maxItems = [](int n) {
        return QStringLiteral("Max # of Items (%1) exceeded! \rThe borrower should return some items first.")
            .arg(n);
    };
    const bool rules = DM->LoanRulesList && DM->LoanRulesList->Count() > 0;
    // The general limit applies here only when there are no rules; with rules it serves as the
    // fallback further down. The test is >= because the new loan comes on top: with a limit of 5,
    // a borrower who has 5 is asked about and one who has 4 is not.
    if (warn && DM->MaxItems > 0 && !rules && openLoans() >= DM->MaxItems &&
        !ask(QStringLiteral("max items"), maxItems(DM->MaxItems)))
        return false;
    if (rules) {
        DM->LoanRulesList->SetItemType(I_MaxItemsFieldVal);
        DM->LoanRulesList->SetPatronType(B_MaxItemsFieldVal);
        // A positive limit is the most this borrower may have of this category, 0 means that the
        // item does not leave the location, and a negative value means that no rule sets a limit,
        // so the general MaxItems counts.
        const int limit = DM->LoanRulesList->GetMaxQty(B_Idno, I_Idno, I_Id);
        if (limit > 0 && warn &&
            DM->CountPatronLoanedItemsInCategory(B_Idno, DM->RuleItemField, I_MaxItemsFieldVal) >= limit &&
            !ask(QStringLiteral("rule limit"), maxItems(limit)))
            return false;
        if (limit == 0 &&
            !ask(QStringLiteral("rule limit 0"),
                 QStringLiteral("This Item cannot be checked out (can only be used at this location)!")))
            return false;
        if (limit < 0 && warn && DM->MaxItems > 0 && openLoans() >= DM->MaxItems &&
            !ask(QStringLiteral("max items"), maxItems(DM->MaxItems)))
            return false;
    }
    {
        const QDate exp = B_Expiry;
        // A due date on the expiry day itself passes; only a later one raises the question.
        if (exp.isValid() && DueDateDP->date() > exp &&
            !ask(QStringLiteral("expiry"),
                 InitOp > 3 ? QStringLiteral("This technician's Expiry Date is coming up sooner "
                                             "than item Due Date!")
                            : QStringLiteral("This borrower Expiry Date is coming up sooner than "
                                             "item Due Date!")))
            return false;
    }
    return true;
}

// Collects one request per unit, sends them in a single CheckOut call and then brings the screen
// up to date, mostly from values it already has. Until that call nothing has been written, so the
// earlier returns leave the data as it was. If CheckOut throws, the display code below is skipped
// and guarded reports the error.
void TCheckIOForm::doCheckOut(const QStringList &overrides)
{
    TCheckOutRequest base;
    base.BorIdno = B_Idno;
    base.BorBarcode = B_Barcode;
    base.LoanDate = LoanDateDP->date();
    base.DueDate = DueDateDP->date();
    base.LoanTime = LoanTimeEd->text();
    base.DueTime = DueTimeEd->text();
    base.Notes = LoanNotesEd->text();
    base.Extra1 = PatronUsr1Ed->text();
    base.Extra2 = PatronUsr2Ed->text();
    base.MaintCal = InitOp == opMaintOut  ? QStringLiteral("M")
                    : InitOp == opCaliOut ? QStringLiteral("C")
                                          : QString();
    base.IsInOut = IsInOut;
    base.Overrides = overrides;
    QList<TCheckOutRequest> units;
    const int qty = QtyOutUpDown->value();
    if (DM->UseBaskets && I_IsBasket) {
        // The members are read again at this moment through the query saved by findKitByBarcode,
        // which selects those not on loan.
        DM->ExecQueryTmp2(I_BasketQuery);
        TClientDataSet *m = DM->TmpClientDataSet2;
        for (m->First(); !m->Eof(); m->Next()) {
            TCheckOutRequest r = base;
            r.ItemId = FieldText(m, QStringLiteral("ID"));
            r.ItemIdno = FieldText(m, QStringLiteral("IDNO"));
            r.ItemBarcode = FieldText(m, DM->ItemBarcodeField);
            r.ItemType = FieldText(m, DM->ItemTypeField);
            r.IsConsumable = r.ItemType.compare(QLatin1String("CONSUMABLE"), Qt::CaseInsensitive) == 0;
            r.KitId = I_BasketId;
            if (DM->UseQuantity) {
                // The quantity is the chosen one, or KIT_QTY when none was chosen, but no more
                // than is free. With a total of 5, 3 on loan and KIT_QTY 4, 2 are lent; a member
                // with nothing free is passed over.
                const int avail = StrToIntOrZero(FieldText(m, DM->ItemTotalQtyField)) -
                                  StrToIntOrZero(FieldText(m, DM->ItemLoanedQtyField));
                r.Qty = qMin(
                    I_BasketQtyLst.QtyOf(r.ItemId, StrToIntOrZero(FieldText(m, QStringLiteral("KIT_QTY")))),
                    avail);
                if (r.Qty <= 0)
                    continue;
            }
            const QString mark = FieldText(m, DM->ItemLoanedField);
            // Declining a single member ends the whole kit's check out, as no request has been
            // sent yet.
            if (!ConfirmCheckOutOf(*DM, mark))
                return;
            r.LoanedMarkKept = mark == QLatin1String("Y");
            // The overrides were given once for the whole kit, so only the first unit carries
            // them; on each member they would be recorded several times.
            r.Overrides = units.isEmpty() ? overrides : QStringList();
            units << r;
        }
        m->Close();
    } else {
        TCheckOutRequest r = base;
        r.ItemId = I_Id;
        r.ItemIdno = I_Idno;
        r.ItemBarcode = I_Barcode;
        r.ItemType = I_ItemType;
        r.IsConsumable = I_IsConsumable;
        r.Qty = qty;
        if (!ConfirmCheckOutOf(*DM, I_IsLoaned))
            return;
        r.LoanedMarkKept = I_IsLoaned == QLatin1String("Y");
        // In one-step mode the unit goes out and comes back at once, so the maintenance or
        // calibration record is added to the same batch as the loan. The values are copied into
        // the lambda, because it runs later, when the batch is built.
        if (IsInOut && isMaintCaliReturn()) {
            const TMaintCaliReturn m = maintCaliReturn(true);
            r.AddToBatch = [m](TSqlBatch &b) {
                SetNextMaintCaliDate(b, *DM, m);
                WriteMaintCaliRecord(b, *DM, m);
            };
        }
        // What processItem shows after the loan comes with its commit.
        if (!HideTransactionTables && lowerListsShown())
            readAfter(r, {historyFill(B_Idno)});
        units << r;
    }
    const QStringList loanIds = CheckOut(*DM, units, I_IsBasket ? I_BasketId : QString());
    I_WasReturnedOrLoaned = true;
    // The new loan joins the list as the server would list it; a kit's
    // members come from the server.
    if (!I_IsBasket && loanIds.size() == 1 && !loanIds.first().isEmpty())
        addLoanRow(units.first(), loanIds.first());
    else
        RefreshActiveLoans();
    QString st =
        InitOp == opMaintOut  ? (IsInOut ? maintStatusAfterOneStep() : QStringLiteral("In Maintenance"))
        : InitOp == opCaliOut ? (IsInOut ? maintStatusAfterOneStep() : QStringLiteral("In Calibration"))
                              : QStringLiteral("Checked Out");
    if (!I_IsBasket && DM->UseQuantity && qty > 0)
        st += QStringLiteral(" (%1)").arg(qty);
    ItemStatusLabel->setText(st);
    // The copies follow: one unit fewer on the shelf, the kit out.
    if (I_IsBasket) {
        I_IsBasketLoaned = QStringLiteral("Y");
        CopiesLabel->setText(QStringLiteral("0/1"));
    } else if (!DM->UseQuantity) {
        // The shelf count falls only if this unit was on the shelf: one already marked as loaned
        // was not counted, and a one-step unit is back at once.
        if (I_IsLoaned != QLatin1String("Y") && !IsInOut)
            QtyAvail = qMax(0, QtyAvail - 1);
        I_Avail = QtyAvail;
        ShowItemCopies();
    }
    I_IsLoaned = QStringLiteral("Y");
    if (DM->UseQuantity && !I_IsBasket) {
        I_MaxQty -= I_IsConsumable ? 0 : qty;
        if (I_IsConsumable)
            I_TotalQty -= qty;
        QtyOutUpDown->setMaximum(qMax(0, I_MaxQty));
        // The next quantity is proposed as 1, or 0 when nothing is left.
        QtyOutUpDown->setValue(qMin(1, I_MaxQty));
        MaxQtyLabel->setText(QStringLiteral("of ") + QString::number(I_MaxQty));
        CopiesLabel->setText(QStringLiteral("%1/%2").arg(I_MaxQty).arg(I_TotalQty));
        // processItem switched the button off before the loan; while units remain it comes back
        // on, so the same item can be lent again without another scan.
        if (I_MaxQty > 0)
            BitBtn1->setEnabled(true);
    }
    RefreshMaintCaliHistory();
}

// Handles three kinds of return: all loans of the list, a kit, or the unit on show. Each fills
// results, and the shared part after them refreshes the lists, reports failures and updates the
// display. Only when each result is Ok does the screen say "Checked In".
void TCheckIOForm::doCheckIn()
{
    TCheckInRequest r;
    r.BorIdno = B_Idno;
    r.FineItemTypeGiven = !DM->FineItemField.isEmpty();
    r.BorFineType = B_Type;
    r.IsMaintCalIn = InitOp == opMaintIn || InitOp == opCaliIn;
    QList<TCheckInResult> results;
    QList<QPair<QString, QString>> returnedItems; // IDNO and title, for their reservations
    if (FIsReturnAll) {
        TClientDataSet *ds = DM->ClientDataSet4;
        // The requests are gathered before the first CheckIn, so the walk through the data set is
        // over before any loan is changed.
        QList<TCheckInRequest> rows;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            TCheckInRequest x = r;
            x.LoanId = FieldText(ds, QStringLiteral("ID"));
            x.ItemId = FieldText(ds, QStringLiteral("ITEM_ID"));
            x.ItemIdno = FieldText(ds, QStringLiteral("ITEM_IDNO"));
            x.ItemBarcode = FieldText(ds, QStringLiteral("I_BARCODE"));
            x.IsConsumable =
                FieldText(ds, DM->ItemTypeField).compare(QLatin1String("CONSUMABLE"), Qt::CaseInsensitive) ==
                0;
            x.FineItemType = usedSetting(DM->RuleItemField) ? FieldText(ds, DM->RuleItemField) : I_Type;
            x.Whole = true;
            rows << x;
            // Each item is noted once by its IDNO, so two returned copies of one title bring up
            // its reservations a single time.
            if (!x.ItemIdno.isEmpty() &&
                std::none_of(returnedItems.begin(), returnedItems.end(),
                             [&x](const QPair<QString, QString> &p) { return p.first == x.ItemIdno; }))
                returnedItems << qMakePair(x.ItemIdno, FieldText(ds, DM->LibTitleField));
        }
        for (const TCheckInRequest &x : rows)
            results << CheckIn(*DM, x);
    } else if (DM->UseBaskets && I_IsBasket) {
        QHash<QString, int> chosen;
        if (DM->UseQuantity)
            for (int i = 0; i < I_BasketQtyLst.Ids.size(); ++i)
                chosen.insert(I_BasketQtyLst.Ids[i], I_BasketQtyLst.Qtys[i]);
        results = CheckInKit(*DM, B_Idno, I_BasketId, r, chosen);
        // An empty answer is replaced by one default result, so that the checks below have an
        // entry to work on.
        if (results.isEmpty())
            results << TCheckInResult{};
    } else {
        if (!ConfirmCheckInOf(*DM, I_IsLoaned))
            return;
        // The open loan found by the scan is passed along with the request.
        r.Known = I_Open;
        r.ItemId = I_Id;
        r.ItemIdno = I_Idno;
        r.ItemBarcode = I_Barcode;
        r.IsConsumable = I_IsConsumable;
        r.FineItemType = I_Type;
        r.Qty = DM->UseQuantity ? QtyOutUpDown->value() : 1;
        // The loan keeps its notes unless the operator changed what the box showed.
        r.SetNotes = LoanNotesEd->text() != FLoanNotesShown;
        r.Notes = LoanNotesEd->text();
        // I_LoanId is set when the return was started from a row of the loans list, so the
        // quantity is booked on that loan and not on another open loan of the same unit.
        if (DM->UseQuantity && !I_IsConsumable && !I_LoanId.isEmpty())
            r.LoanId = I_LoanId;
        if (isMaintCaliReturn()) {
            const TMaintCaliReturn m = maintCaliReturn(false);
            r.AddToBatch = [m](TSqlBatch &b) {
                SetNextMaintCaliDate(b, *DM, m);
                WriteMaintCaliRecord(b, *DM, m);
            };
        }
        // What ShowReservationsOnReturn and processItem read after the return comes with its commit.
        QList<TDM::TFill> after;
        // Without an item number there are no reservations or copies to ask for, so only the
        // history may be read with the commit.
        if (!I_Idno.isEmpty())
            after << openReservationsFill(I_Idno, false) << availableCopiesFill(I_Idno);
        if (!HideTransactionTables && lowerListsShown())
            after << historyFill(B_Idno);
        readAfter(r, after);
        results << CheckIn(*DM, r);
    }
    // A whole return of one unit leaves the list by its row; the rest is read again.
    if (results.size() == 1 && results.first().Ok && !FIsReturnAll && !I_IsBasket && !DM->UseQuantity)
        dropLoanRow(results.first().LoanId);
    else
        RefreshActiveLoans();
    // The fine total changes only when a fine was charged.
    if (DM->UseFines &&
        std::any_of(results.begin(), results.end(), [](const TCheckInResult &x) { return x.Fine < 0; })) {
        // A charged fine is negative, so a result below 0 is what brings the code here.
        fineChanged();
        RefreshFines();
    }
    int returned = 0;
    // The first failure ends the method before anything says the unit came back. The loans list
    // has already been refreshed above, so it reflects the returns that did go through.
    for (const TCheckInResult &res : results) {
        if (!res.Ok) {
            // A failed return never says it came back.
            PlayDeskSound(QStringLiteral("error.wav"));
            LastError =
                res.Error.isEmpty() ? QStringLiteral("ERROR! LOAN table could not be updated.") : res.Error;
            MessageDlg(LastError, mtError, mbOK);
            ItemStatusLabel->setText(QStringLiteral("Check In failed"));
            return;
        }
        // SurplusLeft is the part of the quantity that could not be booked as returned; the
        // operator is told, and the rest of the return still stands.
        if (res.SurplusLeft > 0)
            MessageDlg(QStringLiteral("ERROR! %1 items could not be returned.").arg(res.SurplusLeft),
                       mtWarning, mbOK);
        returned += res.Returned;
    }
    I_WasReturnedOrLoaned = true;
    QString st = QStringLiteral("Checked In");
    if (DM->UseQuantity && !FIsReturnAll && !I_IsBasket && returned > 0)
        st += QStringLiteral(" (%1)").arg(returned);
    ItemStatusLabel->setText(st);
    if (!FIsReturnAll && !I_IsBasket && !DM->UseQuantity && I_IsLoaned == QLatin1String("Y")) {
        // The count goes up by one but not above the number of copies: with 3 copies, 2 on the
        // shelf become 3 and 3 stay 3.
        QtyAvail = qMin(I_Copies, QtyAvail + 1);
        I_Avail = QtyAvail;
        ShowItemCopies();
    }
    // The unit is now free: the mark, holder and open loan are reset together, so that a further
    // action on the same unit does not refer to the loan just closed.
    I_IsLoaned = QStringLiteral("N");
    I_Holder.clear();
    I_Open = {};
    // The loan just closed keeps its dates on show (the list has moved to another).
    if (results.size() == 1 && !FIsReturnAll && !I_IsBasket) {
        const TCheckInResult &res = results.first();
        setBoxDate(LoanDateDP, StrToDate(res.LoanDate));
        SetBoxText(LoanTimeEd, CleanTimeText(res.LoanTime));
        setBoxDate(DueDateDP, StrToDate(res.DueDate));
        SetBoxText(DueTimeEd, CleanTimeText(res.DueTime));
    }
    // Reservations are shown only after the return has succeeded: once per title when all loans
    // came back, under the kit's name for a kit, otherwise for the unit's item.
    if (FIsReturnAll)
        for (const auto &[idno, title] : returnedItems)
            ShowReservationsOnReturn(idno, title, false);
    else if (DM->UseBaskets && I_IsBasket)
        ShowReservationsOnReturn(I_Idno, I_BasketName, true);
    else
        ShowReservationsOnReturn(I_Idno, I_Title, false);
    RefreshMaintCaliHistory();
}

// Called by the click and also directly by Timer3Timer and returnFromList, and a direct call does
// not stop at a disabled button by itself.
void TCheckIOForm::BitBtn1Click()
{
    if (!BitBtn1->isEnabled())
        return; // nothing to process: the unit on show is done, or a scan failed
    guarded([this] { processItem(); });
}

// Carries out the operation stored in the button's Tag: 0 check out, 1 check in, 2 renew, 3
// reserve. Renew and reserve have their own handlers and leave early, so the rules, the locking of
// the button and the list refreshes below serve only the first two.
void TCheckIOForm::processItem()
{
    // A kit is accepted without a unit ID, but not without its own ID.
    if ((I_Id.isEmpty() && !I_IsBasket) || (DM->UseBaskets && I_IsBasket && I_BasketId.isEmpty())) {
        MessageDlg(QStringLiteral("Please, select a Loaned Item!"), mtWarning, mbOK);
        ScanBox()->setFocus();
        return;
    }
    if (B_Idno.isEmpty()) {
        MessageDlg(QStringLiteral("Please, select a Borrower!"), mtWarning, mbOK);
        ScanBox()->setFocus();
        return;
    }
    const int tag = BitBtn1->property("Tag").toInt();
    if (tag == 2) {
        RenewBtnClick(this);
        return;
    }
    if (tag == 3) {
        ReserveBtnClick(this);
        return;
    }
    QStringList overrides;
    // A refused loan leaves the button enabled, so the operator can change the quantity or dates
    // and try again.
    if (IsLoanMode && !checkOutRules(overrides)) {
        ScanBox()->setFocus();
        return;
    }
    // Switched off before anything is written, so that a second click or Timer3 cannot process the
    // same item twice while a message box is open.
    BitBtn1->setEnabled(false);
    // The scan box gets the focus back on every way out, exceptions included, so the next scan
    // lands in it.
    auto focus = qScopeGuard([this] { ScanBox()->setFocus(); });
    LastError.clear();
    // Lists read ahead after the return (ShowReservationsOnReturn) last until the history is shown.
    const TDM::TReadAhead keep(*DM, {});
    if (tag == 0) {
        doCheckOut(overrides);
    } else {
        doCheckIn();
    }
    OverdueCBClick();
    RefreshLoanHistory();
    PlayDeskSound(QStringLiteral("process.wav"));
}

void TCheckIOForm::ReturnBtnClick(QObject *Sender)
{
    guarded([this, Sender] { returnFromList(Sender); });
}

// Returns either the selected loan or, with ReturnAllBtn, all loans of the list. It needs an open
// list with at least one row and does nothing in the maintenance and calibration modes.
void TCheckIOForm::returnFromList(QObject *Sender)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || ds->IsEmpty() || InitOp >= 4)
        return;
    FIsReturnAll = Sender == ReturnAllBtn;
    // If the flag outlived a failed call, the next single return would return all the loans in the
    // list.
    auto reset = qScopeGuard([this] { FIsReturnAll = false; });
    if (currentOp() != opCheckIn) {
        // With signals blocked, the change of tab does not run TopPgChange, which would clear the
        // item on show and move the focus.
        const QSignalBlocker b(TopPg);
        TopPg->setCurrentIndex(opCheckIn);
    }
    if (FIsReturnAll) {
        I_Id = FieldText(ds, QStringLiteral("ITEM_ID"));
        I_IsLoaned = QStringLiteral("Y");
        // Returning all loans skips the scan and processItem, and no tab signal was sent, so the
        // check-in state that SetDeskMode would set is set here by hand.
        BitBtn1->setProperty("Tag", 1);
        IsLoanMode = false;
        doCheckIn();
        SetDeskMode();
        return;
    }
    // The row's unit is identified as if scanned from the list.
    const QString code = FieldText(ds, QStringLiteral("I_BARCODE"));
    // The loan's ID and quantities are read before the scan, because showing the unit can fill the
    // loans list again and move its current row.
    const QString loanId = FieldText(ds, QStringLiteral("ID"));
    // What is still out on this loan: 5 lent and 2 already returned leave 3.
    const int outstanding = StrToIntOrZero(FieldText(ds, DM->LoanQtyOutField)) -
                            StrToIntOrZero(FieldText(ds, DM->LoanQtyInField));
    DBGrid2Tag = 1;
    // The tag keeps SetScanText from starting the timer, then goes back to 0 because
    // BarcodeTimerTimer refuses to work while it is 1. The direct call makes the lookup finish
    // before the next line, in either scan mode.
    BarcodeTimerTag = 1;
    SetScanText(code);
    BarcodeTimerTag = 0;
    BarcodeTimerTimer();
    // ClearItemDisplay empties I_LoanId, so it is set only after the scan is done; doCheckIn then
    // returns against this very loan.
    I_LoanId = loanId;
    // One unit of the row's loan comes back.
    if (DM->UseQuantity) {
        // With 3 outstanding the box allows up to 3 and proposes 1; with none outstanding it
        // proposes 0.
        QtyOutUpDown->setMaximum(qMax(1, outstanding));
        QtyOutUpDown->setValue(qMin(1, outstanding));
    }
    if (BitBtn1->isEnabled())
        BitBtn1Click();
}
