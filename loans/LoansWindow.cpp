/*
 * Runs the loans window in one of several modes: the loan, old loan, fine and reservation tables,
 * and the three manage modes with their own search page. The mode flags must be set before the
 * first show, when Prepare derives the table, builds the list and shows the mode's buttons.
 * ModeSpec gives the list its SELECT, joins, order and keys, and ManageConditions turns the search
 * controls into SQL conditions when the list asks for them. Commands read the current or displayed
 * rows from List->Rows, act through the data module, then refresh the page and call RowChanged.
 * FWalking silences RowChanged while a dialog moves through the same rows.
 */
#include "LoansWindow.h"

#include "AdminLogin.h"
#include "AmountDelegate.h"
#include "CheckIn.h"
#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "DueDateForm.h"
#include "EmailNotice.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "ListWindow.h"
#include "LoanCommands.h"
#include "PrintedNotice.h"
#include "RecordEditors.h"
#include "ReservationActionDialog.h"
#include "TablePlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A column name as it stands, in double quotes.
QString quotedColumn(const QString &column)
{
    return QLatin1Char('"') + column + QLatin1Char('"');
}

// The text for a barcode comparison: trimmed, upper-cased, then escaped for use inside an SQL
// literal. The caller adds the surrounding quotes. The column is not upper-cased in those
// conditions, so the match is against the value as stored.
QString upperText(const QLineEdit *e)
{
    return QuoteSQLText(e->text().trimmed().toUpper());
}

// Indexed by the date combos of buildSearchPages: 0 ALL, 1 Less Than, 2 Equal To, 3 Greater Than.
// The opening quote is part of the operator and the caller closes it after the date, so index 1
// gives A."column"<'date'. Index 0 has no operator, and callers skip the condition for it. A new
// choice must go into both lists at the same position.
const char *const dateOps[] = {"", "<'", "='", ">'"};

// The box has no parent yet; the layout it is placed in gives it one, and with it an owner.
QComboBox *combo(const QStringList &items)
{
    auto *c = new QComboBox;
    c->addItems(items);
    return c;
}

// A data set of the window's own, read through the data module's link.
TClientDataSet *paneDataSet(QObject *owner)
{
    auto *ds = new TClientDataSet(owner);
    // Without a data module the set is still returned, but with no connection or provider.
    if (DM) {
        ds->setConnection(DM->SQLConnection1);
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    }
    return ds;
}

// Caption and control pairs in two columns, so the search tabs stay low.
struct TPairGrid {
    // The layout installs itself on the page, which then owns it. The struct is only a helper for
    // filling it and may go out of scope afterwards.
    explicit TPairGrid(QWidget *page) : Grid(new QGridLayout(page)) {}
    QGridLayout *Grid;
    // Pairs placed so far, which is also the position of the next one.
    int Count = 0;
    void addRow(QWidget *caption, QWidget *field) { place(caption, field, nullptr); }
    void addRow(QWidget *caption, QLayout *field) { place(caption, nullptr, field); }
    void addRow(const QString &caption, QWidget *field) { place(new QLabel(caption), field, nullptr); }
    void addRow(const QString &caption, QLayout *field) { place(new QLabel(caption), nullptr, field); }

private:
    void place(QWidget *caption, QWidget *field, QLayout *fieldLayout)
    {
        // A pair takes two grid columns and two pairs fill a row. The third pair (Count 2) goes to
        // row 1, column 0, and the fourth (Count 3) to row 1, column 2, with the fields in columns
        // 1 and 3.
        const int row = Count / 2, col = (Count % 2) * 2;
        ++Count;
        Grid->addWidget(caption, row, col);
        // The addRow overloads pass either a widget or a layout and null for the other, so a null
        // field means the layout is the one to add.
        if (field)
            Grid->addWidget(field, row, col + 1);
        else
            Grid->addLayout(fieldLayout, row, col + 1);
        // The field columns take the spare width; the captions keep their natural size.
        Grid->setColumnStretch(col + 1, 1);
    }
};

// The list of a manage mode: the table's rows A with their item B and borrower C.
void manageList(TListWindowSpec &s, const QString &caption, const QStringList &cols, const QString &table,
                const QString &itemKey)
{
    // Both joins are inner joins, so a row whose item or borrower no longer exists is left out of
    // the manage lists. The item key differs by table: ITEM_IDNO in the loans, IDNO in the
    // reservations. Callers must name their columns with the prefixes A, B and C as set here.
    s.Caption = caption;
    s.ColumnPart = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QLatin1Char(' ');
    s.FromPart = QStringLiteral(" FROM ") + table + QStringLiteral(" A JOIN ") + INVENTORY +
                 QStringLiteral(" B ON A.") + itemKey + QStringLiteral("=B.IDNO JOIN ") + BORROWERS +
                 QStringLiteral(" C ON A.BOR_IDNO=C.BOR_IDNO");
    s.Tables = {
        {table, QStringLiteral("A")}, {INVENTORY, QStringLiteral("B")}, {BORROWERS, QStringLiteral("C")}};
}

QDateEdit *datePicker()
{
    // Starts at the date of Clock, the same source the search conditions take today from.
    auto *d = new QDateEdit(Clock::today());
    d->setCalendarPopup(true);
    return d;
}

} // namespace

// The order of the build steps matters: the search pages need ManageTabs, and connectControls
// needs the widgets of all the steps before it. No list exists yet; Prepare makes it once the mode
// flags are known.
TLoansForm::TLoansForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoansForm"));
    setWindowTitle(QStringLiteral("LOANS Database"));
    auto *root = new QVBoxLayout(this);
    ManageTabs = new QTabWidget;
    ManageTabs->setObjectName(QStringLiteral("ManageTabs"));
    root->addWidget(ManageTabs);
    ManageTabs->hide(); // holds the pages; the mode's page goes to the list

    buildSearchPages();
    buildSearchRow(root);
    buildCommandRow(root);
    buildDetails(root);

    StatusLabel = new QLabel;
    root->addWidget(StatusLabel);

    connectControls();
    resize(1150, 740);
}

// Builds the three search pages whatever the mode is, so the code that reads their controls never
// meets a null pointer. They must be added in the order loans, reservations, fines, because
// placeInList picks the page by its index 0, 1 or 2.
void TLoansForm::buildSearchPages()
{
    const QStringList dateChoices{QStringLiteral("ALL"), QStringLiteral("Less Than"),
                                  QStringLiteral("Equal To"), QStringLiteral("Greater Than")};
    // A date condition: the comparison, and the date beside it.
    const auto dateRow = [&dateChoices](QComboBox *&op, QDateEdit *&date) {
        // Both parameters are references to member pointers, so the new controls are stored in the
        // form as well as in the row.
        op = combo(dateChoices);
        date = datePicker();
        auto *row = new QHBoxLayout;
        row->addWidget(op);
        row->addWidget(date);
        return row;
    };
    // Manage Loans
    auto *loansPage = new QWidget;
    TPairGrid lf(loansPage);
    // These choices are provisional; fillShowChoices replaces them in Prepare when the options of
    // the data module are taken into account.
    ShowRG = combo({QStringLiteral("All"), QStringLiteral("Outstanding"), QStringLiteral("Overdue"),
                    QStringLiteral("All Loaned Out")});
    OverdueByCB = combo({QStringLiteral("More than"), QStringLiteral("Less than")});
    Label4 = new QLabel(QStringLiteral("Loaned : "));
    Edit1 = new QSpinBox;
    // 0 stands for no condition on the days.
    Edit1->setRange(0, 999);
    auto *days = new QHBoxLayout;
    days->addWidget(OverdueByCB);
    days->addWidget(Edit1);
    days->addWidget(new QLabel(QStringLiteral("days")));
    Edit3 = new QLineEdit;
    Edit4 = new QLineEdit;
    Edit5 = new QLineEdit;
    Edit6 = new QLineEdit;
    lf.addRow(QStringLiteral("Show:"), ShowRG);
    lf.addRow(Label4, days);
    lf.addRow(QStringLiteral("Borrower Name :"), Edit3);
    lf.addRow(QStringLiteral("Item Name :"), Edit5);
    lf.addRow(QStringLiteral("Borrower Barcode:"), Edit4);
    lf.addRow(QStringLiteral("Item Barcode:"), Edit6);
    ManageTabs->addTab(loansPage, QStringLiteral("Search"));
    // Manage Reservations
    auto *resPage = new QWidget;
    TPairGrid rf(resPage);
    // ManageConditions switches on the index of this box, so the order of the choices is part of
    // its meaning.
    ResShowRG = combo({QStringLiteral("All"), QStringLiteral("Active"), QStringLiteral("Not Active"),
                       QStringLiteral("Old")});
    QHBoxLayout *resDate = dateRow(ResDateCB, ResDateDP);
    Edit8 = new QLineEdit;
    Edit9 = new QLineEdit;
    Edit10 = new QLineEdit;
    rf.addRow(QStringLiteral("Show:"), ResShowRG);
    rf.addRow(QStringLiteral("Reservation Date :"), resDate);
    rf.addRow(QStringLiteral("Borrower Name :"), Edit8);
    rf.addRow(QStringLiteral("Borrower Barcode:"), Edit9);
    rf.addRow(QStringLiteral("Item Name :"), Edit10);
    ManageTabs->addTab(resPage, QStringLiteral("Search"));
    // Manage Fines
    auto *finePage = new QWidget;
    TPairGrid ff(finePage);
    // The index is used in ManageConditions and is handed to the notice dialogs as FineMode, so
    // the order must stay.
    FineShowRG =
        combo({QStringLiteral("Fines and Payments"), QStringLiteral("Fines"), QStringLiteral("Payments")});
    QHBoxLayout *fineDate = dateRow(FineDateCB, FineDateDP);
    Edit7 = new QLineEdit;
    Edit11 = new QLineEdit;
    ff.addRow(QStringLiteral("Show:"), FineShowRG);
    ff.addRow(QStringLiteral("Fine Date :"), fineDate);
    ff.addRow(QStringLiteral("Borrower Name :"), Edit7);
    ff.addRow(QStringLiteral("Borrower Barcode:"), Edit11);
    FineSummaryCB = new QCheckBox(QStringLiteral("Display Fine Summary"));
    ff.addRow(QString(), FineSummaryCB);
    ManageTabs->addTab(finePage, QStringLiteral("Search"));
}

// The search buttons, the notice buttons and the action choice. ActionsCB stays empty here;
// Prepare calls fillActions once the mode is known.
void TLoansForm::buildSearchRow(QVBoxLayout *root)
{
    auto *searchRow = new QHBoxLayout;
    BitBtn10 = new QPushButton(QStringLiteral("Search"));
    BitBtn12 = new QPushButton(QStringLiteral("Clear"));
    searchRow->addWidget(BitBtn10);
    searchRow->addWidget(BitBtn12);
    searchRow->addSpacing(24);
    searchRow->addWidget(new QLabel(QStringLiteral("Notices : ")));
    EmailAllBtn = new QPushButton(QStringLiteral("Email All"));
    EmailOneBtn = new QPushButton(QStringLiteral("Email One"));
    searchRow->addWidget(EmailAllBtn);
    searchRow->addWidget(EmailOneBtn);
    PrintAllBtn = new QPushButton(QStringLiteral("Print All"));
    PrintOneBtn = new QPushButton(QStringLiteral("Print One"));
    searchRow->addWidget(PrintAllBtn);
    searchRow->addWidget(PrintOneBtn);
    searchRow->addSpacing(24);
    searchRow->addWidget(new QLabel(QStringLiteral("Actions :")));
    ActionsCB = new QComboBox;
    // Gives the box a usable width although it has no entries yet when the layout is first made.
    ActionsCB->setMinimumContentsLength(12);
    BitBtn35 = new QPushButton(QStringLiteral("Execute"));
    searchRow->addWidget(ActionsCB);
    searchRow->addWidget(BitBtn35);
    searchRow->addStretch();
    root->addLayout(searchRow);
}

void TLoansForm::buildCommandRow(QVBoxLayout *root)
{
    auto *cmds = new QHBoxLayout;
    BitBtn18 = new QPushButton(QStringLiteral("Check In"));
    BitBtn18->setToolTip(QStringLiteral("Return Loaned Item"));
    DueDateEd = new QLineEdit;
    DueDateEd->setReadOnly(true);
    RenewDaysEd = new QSpinBox;
    // At least one day, so a renewal moves the due date forward and never leaves it as it was.
    RenewDaysEd->setRange(1, 100);
    RenewDaysEd->setValue(1);
    NewDueDateEd = new QLineEdit;
    // The field is more than a display: RenewDaysEdChange writes the date here and Renew1BtnClick
    // reads it back to save it. Being read-only keeps the two in step.
    NewDueDateEd->setReadOnly(true);
    Renew1Btn = new QPushButton(QStringLiteral("Renew"));
    BitBtn11 = new QPushButton(QStringLiteral("Move Loan"));
    BitBtn34 = new QPushButton(QStringLiteral("Move ALL Loans"));
    BitBtn26 = new QPushButton(QStringLiteral("Delete Displayed Records"));
    BitBtn4 = new QPushButton(QStringLiteral("Edit"));
    BitBtn4->setToolTip(QStringLiteral("Edit Item"));
    BitBtn5 = new QPushButton(QStringLiteral("Delete"));
    BitBtn5->setToolTip(QStringLiteral("Delete selected Item"));
    BitBtn36 = new QPushButton(QStringLiteral("Modify Due Date"));
    ActivateBtn = new QPushButton(QStringLiteral("Update Activation for Displayed Reservations"));
    for (QWidget *w : std::initializer_list<QWidget *>{
             BitBtn18, new QLabel(QStringLiteral("Due Date:")), DueDateEd,
             new QLabel(QStringLiteral("Extra Days:")), RenewDaysEd,
             new QLabel(QStringLiteral("New Due Date:")), NewDueDateEd, Renew1Btn, BitBtn11, BitBtn34,
             BitBtn26, BitBtn4, BitBtn5, BitBtn36, ActivateBtn})
        cmds->addWidget(w);
    cmds->addStretch();
    root->addLayout(cmds);
    // Prepare shows the buttons of the mode; all of them at once would make
    // the window wider than the screen before it shows.
    for (QWidget *w : std::initializer_list<QWidget *>{
             BitBtn18, DueDateEd, RenewDaysEd, NewDueDateEd, Renew1Btn, BitBtn11, BitBtn34, BitBtn4, BitBtn5,
             BitBtn36, ActivateBtn, EmailAllBtn, EmailOneBtn, PrintAllBtn, PrintOneBtn})
        w->hide();
}

// Builds the panel under one parent, DetailsPanel, so that placeInList can move it into the list
// and takeFromList can bring it back as a whole.
void TLoansForm::buildDetails(QVBoxLayout *root)
{
    // Row details: the borrower's panes on the left, the row's item, the
    // borrower and the fine figures on the right.
    DetailsPanel = new QWidget;
    auto *details = new QHBoxLayout(DetailsPanel);
    details->setContentsMargins(0, 0, 0, 0);
    // Must come before the borrower page below, which is added to PageControl1.
    buildPanes();
    // The borrower of the row as a record view.
    {
        auto *page = new QWidget;
        auto *pl = new QVBoxLayout(page);
        pl->setContentsMargins(0, 0, 0, 0);
        ViewTemplate2CB = new QComboBox;
        WebBrowser2 = new QTextBrowser;
        pl->addWidget(ViewTemplate2CB);
        pl->addWidget(WebBrowser2, 1);
        PageControl1->addTab(page, QStringLiteral("Borrower Details"));
        // The activated signal comes from a choice by the user, so filling the box in Prepare does
        // not load a borrower.
        connect(ViewTemplate2CB, &QComboBox::activated, this, &TLoansForm::ShowBorrowerOfRow);
    }
    PageControl1->setMaximumHeight(180);
    details->addWidget(PageControl1, 1);
    MiscPanel = new QGroupBox(QStringLiteral("Miscellaneous"));
    auto *ml = new QFormLayout(MiscPanel);
    TitleLabel = new QLabel;
    IBarcodeLabel = new QLabel;
    PatronLabel = new QLabel;
    PBarcodeLabel = new QLabel;
    Image1 = new QLabel;
    Image1->setFixedSize(48, 60);
    Image1->setFrameShape(QFrame::StyledPanel);
    // The picture is stretched to the fixed size of the label, whatever its own proportions.
    Image1->setScaledContents(true);
    ml->addRow(QStringLiteral("Item :"), TitleLabel);
    ml->addRow(QStringLiteral("Item Barcode :"), IBarcodeLabel);
    ml->addRow(QStringLiteral("Borrower :"), PatronLabel);
    ml->addRow(QStringLiteral("Borrower Barcode :"), PBarcodeLabel);
    ml->addRow(QString(), Image1);
    PayPanel = new QWidget;
    auto *pay = new QFormLayout(PayPanel);
    pay->setContentsMargins(0, 0, 0, 0);
    Label39 = new QLabel(QStringLiteral("Overdue Fines :"));
    PastDueLabel = new QLabel(QStringLiteral("$0.00"));
    Label40 = new QLabel(QStringLiteral("Future Fines :"));
    NewFineLabel = new QLabel(QStringLiteral("$0.00"));
    pay->addRow(Label39, PastDueLabel);
    pay->addRow(Label40, NewFineLabel);
    ml->addRow(PayPanel);
    MiscPanel->setMaximumHeight(180);
    details->addWidget(MiscPanel);
    root->addWidget(DetailsPanel);
    GridTimer = new QTimer(this);
    // Single shot, so that each start during a quick run of row changes sets the 100 ms back and
    // the panes load once at the end.
    GridTimer->setSingleShot(true);
    GridTimer->setInterval(100);
    PreparedLoans = paneDataSet(this);
}

// The combo boxes use activated and the check box uses clicked, signals that code setting a value
// does not raise. That lets Prepare and the Clear button change them without starting a search for
// each one. The spin box uses valueChanged, which also follows changes made by code.
void TLoansForm::connectControls()
{
    connect(BitBtn10, &QPushButton::clicked, this, &TLoansForm::BitBtn10Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TLoansForm::BitBtn12Click);
    connect(ShowRG, &QComboBox::activated, this, &TLoansForm::ShowRGClick);
    // For reservations and fines a new Show choice is simply a new search from the first page; for
    // loans ShowRGClick also has to change the caption of the days.
    connect(ResShowRG, &QComboBox::activated, this, &TLoansForm::BitBtn10Click);
    connect(FineShowRG, &QComboBox::activated, this, &TLoansForm::BitBtn10Click);
    connect(EmailAllBtn, &QPushButton::clicked, this, [this] { EmailNotices(true); });
    connect(EmailOneBtn, &QPushButton::clicked, this, [this] { EmailNotices(false); });
    connect(PrintAllBtn, &QPushButton::clicked, this, [this] { PrintNotices(true); });
    connect(PrintOneBtn, &QPushButton::clicked, this, [this] { PrintNotices(false); });
    connect(BitBtn18, &QPushButton::clicked, this, &TLoansForm::BitBtn18Click);
    connect(RenewDaysEd, &QSpinBox::valueChanged, this, &TLoansForm::RenewDaysEdChange);
    connect(Renew1Btn, &QPushButton::clicked, this, &TLoansForm::Renew1BtnClick);
    connect(BitBtn11, &QPushButton::clicked, this, &TLoansForm::BitBtn11Click);
    connect(BitBtn34, &QPushButton::clicked, this, &TLoansForm::BitBtn34Click);
    connect(BitBtn26, &QPushButton::clicked, this, &TLoansForm::BitBtn26Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TLoansForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TLoansForm::BitBtn5Click);
    connect(BitBtn36, &QPushButton::clicked, this, &TLoansForm::BitBtn36Click);
    connect(ActivateBtn, &QPushButton::clicked, this, &TLoansForm::ActivateBtnClick);
    connect(BitBtn35, &QPushButton::clicked, this, &TLoansForm::BitBtn35Click);
    connect(FineSummaryCB, &QCheckBox::clicked, this, &TLoansForm::FineSummaryCBClick);
    connect(GridTimer, &QTimer::timeout, this, &TLoansForm::GridTimerTimer);
}

// Child widgets are destroyed by the base class after this body has run. A signal from the list's
// model at that point would reach a form whose own members are already gone, so the connections to
// it are cut first.
TLoansForm::~TLoansForm()
{
    // The list goes with the dialog's children, after this part of the window.
    if (List)
        disconnect(List->Model, nullptr, this, nullptr);
}

// Describes the list for the current mode. It reads DbName and ListOrphanRecords, so Prepare must
// have set them. The manage modes are tested before the table modes, and the fine summary before
// plain Manage Fines, since both have IsManageFines set. What the branches leave empty, such as
// the order and the layout key, is filled in after them.
TListWindowSpec TLoansForm::ModeSpec() const
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TLoansForm");
    const QString name = DM->PatronNameField, title = DM->LibTitleField, barcode = DM->PatronBarcodeField;
    // With LEFT JOIN a loan whose borrower or item record is gone still appears, with empty
    // columns for it; with JOIN it would drop out. Old loans, fines and reservations use the inner
    // join, because Prepare sets the flag for the plain loans list alone.
    const QString join = ListOrphanRecords ? QStringLiteral(" LEFT JOIN ") : QStringLiteral(" JOIN ");
    s.KeyColumn = QStringLiteral("ID");
    s.Replace = s.QuickEdit = s.QuickAdd = s.ColumnChooser = false;
    s.Placement = false;
    s.ViewTable = DbName;
    s.Category = DbName;
    // The conditions are read from the controls when the list calls this, not when the spec is
    // made, so a changed search needs no new spec. The function holds the form's pointer and must
    // not be called after the form is gone.
    s.Conditions = [this] { return ManageConditions(); };
    const QString onBorrower = QStringLiteral(" B ON A.BOR_IDNO=B.BOR_IDNO");
    if (IsManageLoans) {
        manageLoansSpec(s);
    } else if (IsManageReservations) {
        manageReservationsSpec(s);
    } else if (IsManageFines && FineSummary()) {
        // The summary has one row per borrower and so needs other columns, grouping and key than
        // the single fines below.
        fineSummarySpec(s);
    } else if (IsManageFines) {
        const QString email = DM->GetFldName(BORROWERS, QStringLiteral("EMAIL"));
        const QString last = DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL"));
        s.Caption = QStringLiteral("Manage Fines");
        s.ColumnPart = QStringLiteral("SELECT C.") + quotedColumn(name) + QStringLiteral(", C.") +
                       quotedColumn(barcode) + QStringLiteral(", C.") + quotedColumn(email) +
                       QStringLiteral(", C.") + quotedColumn(last) + QStringLiteral(", A.* ");
        s.FromPart = QStringLiteral(" FROM ") + FINES + QStringLiteral(" A JOIN ") + BORROWERS +
                     QStringLiteral(" C ON A.BOR_IDNO=C.BOR_IDNO");
        s.Tables = {{FINES, QStringLiteral("A")}, {BORROWERS, QStringLiteral("C")}};
        s.DefaultOrderBy = QStringLiteral(" ORDER BY A.") +
                           quotedColumn(DM->GetFldName(FINES, QStringLiteral("FINEDATE"))) +
                           QStringLiteral(" DESC, A.ID");
        s.LayoutKey = QStringLiteral("FINES2");
        // DateColumn is left empty in this branch, as in the other manage modes. They must
        // therefore set DefaultOrderBy themselves, or the fallback further down would order by an
        // empty column name.
        s.TitleColumn = name;
    } else if (IsFines) {
        s.Caption = FINES + QStringLiteral(" Table");
        s.ColumnPart = QStringLiteral("SELECT A.*, B.") + quotedColumn(name) + QStringLiteral(", B.") +
                       quotedColumn(barcode) + QLatin1Char(' ');
        // The borrower is B in the table modes but C in the manage modes. Conditions and column
        // names have to use the prefix of their own mode.
        s.FromPart = QStringLiteral(" FROM ") + FINES + QStringLiteral(" A") + join + BORROWERS + onBorrower;
        s.Tables = {{FINES, QStringLiteral("A")}, {BORROWERS, QStringLiteral("B")}};
        s.DateColumn = DM->GetFldName(FINES, QStringLiteral("FINEDATE"));
        s.DateCaption = QStringLiteral("Fine Date");
        s.FindColumns = {name, barcode, QStringLiteral("NOTE")};
        s.TitleColumn = name;
    } else if (IsReservations) {
        s.Caption = RESERVE + QStringLiteral(" Table");
        s.ColumnPart = QStringLiteral("SELECT A.*, B.") + quotedColumn(name) + QStringLiteral(", B.") +
                       quotedColumn(barcode) + QStringLiteral(", C.") + quotedColumn(title) +
                       QLatin1Char(' ');
        s.FromPart = QStringLiteral(" FROM ") + RESERVE + QStringLiteral(" A") + join + BORROWERS +
                     onBorrower + join + INVENTORY + QStringLiteral(" C ON A.IDNO=C.IDNO");
        s.Tables = {{RESERVE, QStringLiteral("A")},
                    {BORROWERS, QStringLiteral("B")},
                    {INVENTORY, QStringLiteral("C")}};
        s.DateColumn = DM->GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
        s.DateCaption = QStringLiteral("Reserved On");
        s.FindColumns = {title, name, barcode, QStringLiteral("NOTES")};
        s.TitleColumn = title;
    } else {
        // The plain loans list and the old loans share this branch, as their columns are addressed
        // in the same way.
        const QString table = IsOldLoans ? OLD_LOANS : LOAN;
        s.Caption = IsOldLoans ? OLD_LOANS + QStringLiteral(" Table") : QStringLiteral("LOANS Database");
        // When the old loans table has the borrower's name as a column of its own, it is read
        // alone without joins. An old loan then stays listed even if its borrower or item has
        // since been deleted. The table has no alias in this case, which the default order below
        // allows for.
        if (IsOldLoans && DM->OldLoansFieldList.contains(name, Qt::CaseInsensitive)) {
            s.ColumnPart = QStringLiteral("SELECT * ");
            s.FromPart = QStringLiteral(" FROM ") + table;
            s.Tables = {{table, QString()}};
        } else {
            s.ColumnPart = QStringLiteral("SELECT B.") + quotedColumn(name) + QStringLiteral(", C.") +
                           quotedColumn(title) + QStringLiteral(", A.* ");
            s.FromPart = QStringLiteral(" FROM ") + table + QStringLiteral(" A") + join + BORROWERS +
                         onBorrower + join + INVENTORY + QStringLiteral(" C ON A.ITEM_IDNO=C.IDNO");
            s.Tables = {{table, QStringLiteral("A")},
                        {BORROWERS, QStringLiteral("B")},
                        {INVENTORY, QStringLiteral("C")}};
            // Names the two joined tables by alias, so that the list can tell a loan without a
            // borrower from one without an item. It applies just where the LEFT JOIN lets such
            // rows through.
            if (ListOrphanRecords && table == LOAN)
                s.OrphanTables = {{QStringLiteral("B"), QStringLiteral("LOAN_NO_BORROWER")},
                                  {QStringLiteral("C"), QStringLiteral("LOAN_NO_ITEM")}};
        }
        s.DateColumn = DM->LoanLoanDateField;
        s.DateCaption = QStringLiteral("Loan Date :");
        s.FindColumns = {title, QStringLiteral("I_BARCODE"), name, QStringLiteral("B_BARCODE")};
        s.TitleColumn = title;
    }
    // Newest first by the mode's date, with ID to settle rows of the same date. Without that
    // second column the order of equal dates would be open, and a row could show on two pages or
    // on none. For loans this gives ORDER BY A."date" DESC, A.ID; for old loans read alone the A.
    // falls away.
    if (s.DefaultOrderBy.isEmpty()) {
        const QString alias = s.Tables.value(0).second;
        const QString prefix = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
        s.DefaultOrderBy = QStringLiteral(" ORDER BY ") + prefix + quotedColumn(s.DateColumn) +
                           QStringLiteral(" DESC, ") + prefix + QStringLiteral("ID");
    }
    s.FindColumnsAll = false;
    // The key the report and label windows get: the unit of a loan, the row
    // itself in the other tables, the borrower in the fine summary.
    s.HandOffKeyColumn = s.KeyColumn == QLatin1String("BOR_IDNO") ? s.KeyColumn
                         : DbName == LOAN                         ? QStringLiteral("ITEM_ID")
                                                                  : QStringLiteral("ID");
    // The manage modes bring their own layout key, so their columns are kept apart from those of
    // the plain table with the same DbName.
    if (s.LayoutKey.isEmpty())
        s.LayoutKey = DbName;
    s.SavedSearchSections = {DbName};
    // The library's name is added to the caption if the selected index lies within the list;
    // otherwise the caption stays as the mode set it.
    if (!DM->LibNameList.isEmpty() && DM->SelectedLibNdx >= 0 && DM->SelectedLibNdx < DM->LibNameList.size())
        s.Caption += QStringLiteral(" - ") + DM->LibNameList[DM->SelectedLibNdx];
    return s;
}

// Builds the column list in display order, leaving out columns whose option is off. CurrentValue
// returns an empty text for a column that is not selected, so the commands that read an optional
// one, such as KIT_ID, work either way.
void TLoansForm::manageLoansSpec(TListWindowSpec &s) const
{
    const QString name = DM->PatronNameField, title = DM->LibTitleField;
    QStringList cols{QStringLiteral("B.") + quotedColumn(title), QStringLiteral("A.I_BARCODE"),
                     QStringLiteral("C.") + quotedColumn(name), QStringLiteral("A.B_BARCODE")};
    if (DM->UseQuantity)
        cols << QStringLiteral("A.") + quotedColumn(DM->LoanQtyOutField)
             << QStringLiteral("A.") + quotedColumn(DM->LoanQtyInField);
    for (const QString &c :
         {DM->LoanLoanDateField, DM->LoanLoanTimeField, DM->LoanDueDateField, DM->LoanDueTimeField,
          DM->LoanReturnDateField, DM->LoanReturnTimeField, DM->LoanNotesField})
        cols << QStringLiteral("A.") + quotedColumn(c);
    // NONE in any letter case means no extra column. Another name goes through CheckedColumn
    // first, and an empty result adds nothing to the SELECT.
    const QString extra = DM->ExtraItemField.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0
                              ? QString()
                              : DM->CheckedColumn(INVENTORY, DM->ExtraItemField);
    if (!extra.isEmpty())
        cols << QStringLiteral("B.") + quotedColumn(extra);
    cols << QStringLiteral("A.") + quotedColumn(DM->GetFldName(LOAN, QStringLiteral("EXTRA1")))
         << QStringLiteral("A.") + quotedColumn(DM->GetFldName(LOAN, QStringLiteral("EXTRA2")));
    // The mark that keeps a maintenance or calibration loan from Check In and Renew.
    if (MaintCaliInUse())
        cols << QStringLiteral("A.") + quotedColumn(DM->GetFldName(LOAN, QStringLiteral("MAINT_CAL")));
    if (DM->UseBaskets)
        cols << QStringLiteral("A.KIT_ID");
    if (DM->UseConsumable && !DM->ItemTypeField.isEmpty())
        cols << QStringLiteral("A.") + quotedColumn(DM->ItemTypeField);
    // The keys at the end are needed by the commands and not just for show: ID finds the loan for
    // Check In and Renew, while ITEM_IDNO and BOR_IDNO are used to count the other borrowers
    // waiting. Removing one would make CurrentValue return an empty text there without an error.
    cols << QStringLiteral("C.") + quotedColumn(DM->GetFldName(BORROWERS, QStringLiteral("EMAIL")))
         << QStringLiteral("C.") + quotedColumn(DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL")))
         << QStringLiteral("A.ID") << QStringLiteral("A.ITEM_ID") << QStringLiteral("A.ITEM_IDNO")
         << QStringLiteral("A.BOR_IDNO");
    manageList(s, QStringLiteral("Manage Loans"), cols, LOAN, QStringLiteral("ITEM_IDNO"));
    // Ordered by ID alone, so the loan with the highest number comes first.
    s.DefaultOrderBy = QStringLiteral(" ORDER BY A.ID DESC");
    s.LayoutKey = QStringLiteral("LOAN2");
    s.TitleColumn = title;
}

// Builds the columns of Manage Reservations. Besides the reservation itself it reads the
// borrower's address, contact and picture columns, so that they are at hand in the rows given to
// the notice dialogs.
void TLoansForm::manageReservationsSpec(TListWindowSpec &s) const
{
    const QString name = DM->PatronNameField, title = DM->LibTitleField, barcode = DM->PatronBarcodeField;
    const QStringList res = DM->ResFieldList;
    QStringList cols{QStringLiteral("B.") + quotedColumn(title),
                     QStringLiteral("B.") + quotedColumn(DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR"))),
                     QStringLiteral("C.") + quotedColumn(name), QStringLiteral("C.") + quotedColumn(barcode)};
    // Positions in the reservation table's field list. 3 and 5 are the start and end dates that
    // ManageConditions compares with today. A position beyond the end of a shorter list is
    // skipped.
    for (int i : {3, 4, 5, 7})
        if (i < res.size())
            cols << QStringLiteral("A.") + quotedColumn(res[i]);
    if (DM->UseBaskets)
        cols << QStringLiteral("A.KIT_ID");
    cols << QStringLiteral("C.") + quotedColumn(DM->PatronPictureField)
         << QStringLiteral("C.") + quotedColumn(DM->GetFldName(BORROWERS, QStringLiteral("EMAIL")))
         << QStringLiteral("A.ID") << QStringLiteral("A.IDNO") << QStringLiteral("A.BOR_IDNO");
    for (const char *x :
         {"TYPE", "ADDRESS1", "CITY", "STATE", "ZIP", "PHONE", "STATUS", "SENDEMAILS", "LASTEMAIL"})
        cols << QStringLiteral("C.") + quotedColumn(DM->GetFldName(BORROWERS, QLatin1String(x)));
    manageList(s, QStringLiteral("Manage Reservations"), cols, RESERVE, QStringLiteral("IDNO"));
    s.DefaultOrderBy = QStringLiteral(" ORDER BY A.") +
                       quotedColumn(DM->GetFldName(RESERVE, QStringLiteral("RESERVEDON"))) +
                       QStringLiteral(" DESC, A.ID");
    s.LayoutKey = QStringLiteral("RESERVE2");
    s.TitleColumn = title;
}

// Builds the summary with its grouping. The plain columns of the SELECT and those of GROUP BY must
// stay the same set: a column added to one without the other makes the database reject the query.
void TLoansForm::fineSummarySpec(TListWindowSpec &s) const
{
    const QString name = DM->PatronNameField, barcode = DM->PatronBarcodeField;
    // One row per borrower: the sum of the fines and payments, the future
    // fines filled in after each page.
    const QString email = DM->GetFldName(BORROWERS, QStringLiteral("EMAIL"));
    const QString last = DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL"));
    // The five borrower columns that are selected as they are. BOR_IDNO is among them, so two
    // borrowers of the same name still get a row each.
    const QString grouped = QStringLiteral("C.") + quotedColumn(name) + QStringLiteral(", C.") +
                            quotedColumn(barcode) + QStringLiteral(", C.") + quotedColumn(email) +
                            QStringLiteral(", C.") + quotedColumn(last) + QStringLiteral(", C.BOR_IDNO");
    s.Caption = QStringLiteral("Manage Fines");
    // FUTURE_FINES is selected as a constant 0.00 to give the rows a column that can be filled in
    // later. Without UseFutureFines the column is absent, so code that fills it must expect that.
    s.ColumnPart = QStringLiteral("SELECT C.") + quotedColumn(name) + QStringLiteral(", C.") +
                   quotedColumn(barcode) + QStringLiteral(", C.") + quotedColumn(email) +
                   QStringLiteral(", C.") + quotedColumn(last) + QStringLiteral(", SUM(A.") +
                   quotedColumn(DM->GetFldName(FINES, QStringLiteral("AMOUNT"))) +
                   QStringLiteral(") AS BALANCE") +
                   (UseFutureFines ? QStringLiteral(", 0.00 AS FUTURE_FINES") : QString()) +
                   QStringLiteral(", C.BOR_IDNO ");
    s.FromPart = QStringLiteral(" FROM ") + FINES + QStringLiteral(" A JOIN ") + BORROWERS +
                 QStringLiteral(" C ON A.BOR_IDNO=C.BOR_IDNO");
    s.GroupByPart = QStringLiteral(" GROUP BY ") + grouped;
    // BALANCE is the sum's name in the list, not a column the HAVING knows.
    const QString sum = QStringLiteral("SUM(A.") +
                        quotedColumn(DM->GetFldName(FINES, QStringLiteral("AMOUNT"))) + QLatin1Char(')');
    // Puts the sum in place of the word BALANCE in a condition. BALANCE<'0' splits at the quotes
    // into BALANCE<, 0 and an empty piece; pieces 0 and 2 are outside the quotes, so the first
    // becomes SUM(...)<. The literal in NAME='BALANCE' is piece 1 and stays. A doubled quote
    // inside a literal adds an empty piece and keeps the count right. The sum is captured by value
    // because the function outlives this method.
    s.MemoText = [sum](const QString &memo) {
        static const QRegularExpression balance(QStringLiteral("\\bBALANCE\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Only outside quoted text: every second piece between quotes is a literal.
        QStringList parts = memo.split(QLatin1Char('\''));
        for (int i = 0; i < parts.size(); i += 2)
            parts[i].replace(balance, sum);
        return parts.join(QLatin1Char('\''));
    };
    // The borrower's columns qualify first: only they are grouped.
    s.Tables = {{BORROWERS, QStringLiteral("C")}, {FINES, QStringLiteral("A")}};
    // A summary row stands for a borrower and has no ID column. CurrentValue of ID is therefore
    // empty in this mode, and the commands that need a single row's ID stop there.
    s.KeyColumn = QStringLiteral("BOR_IDNO");
    s.DefaultOrderBy = QStringLiteral(" ORDER BY C.") + quotedColumn(name);
    s.HandOffColumns = s.ColumnPart; // the summary goes to the reports as built
    s.LayoutKey = QStringLiteral("FINESUM");
    s.TitleColumn = name;
    s.LetterTabs = false;
}

// Turns the search controls of the current manage mode into SQL conditions, one entry for each
// control in use. Empty fields and choices that mean all add nothing, and in the table modes the
// result is empty. The prefixes A, B and C are those given by the mode's spec.
QStringList TLoansForm::ManageConditions() const
{
    QStringList c;
    // Date and time are taken once as bare text, without quotes, so the conditions of one search
    // agree with each other. The quotes come from the operators and the code around them.
    const QString today = DateToSQLText(Clock::today());
    const QString now = TimeToHHMM(Clock::now().time());
    const auto a = [](const QString &col) -> QString { return QStringLiteral("A.") + quotedColumn(col); };
    if (IsManageLoans) {
        const QString rd = a(DM->LoanReturnDateField), dd = a(DM->LoanDueDateField),
                      dt = a(DM->LoanDueTimeField);
        const QString name = QStringLiteral("C.") + quotedColumn(DM->PatronNameField);
        const QString title = QStringLiteral("B.") + quotedColumn(DM->LibTitleField);
        const QString show = ShowRG->currentText();
        // Outstanding: due later (or later today with times); overdue: the opposite.
        const auto due = [&](const QString &op, const QString &timeOp) -> QString {
            // Without times the day decides. The operator brings its opening quote, so >=' gives:
            // return date is NULL AND due date >= today. A loan due today is then outstanding and
            // becomes overdue tomorrow.
            if (!DM->UseTime)
                return rd + QStringLiteral(" IS NULL AND ") + dd + op + today + QLatin1Char('\'');
            // With times, left(1) keeps just the < or > sign, so the day is compared strictly and
            // today is settled by the time. At 14:00 a loan due today at 15:00 is outstanding and
            // one due today at 13:00 is overdue. The brackets are needed because AND binds tighter
            // than OR; without them returned loans could slip in through the second half.
            return rd + QStringLiteral(" IS NULL AND (") + dd + op.left(1) + QLatin1Char('\'') + today +
                   QStringLiteral("' OR (") + dd + QStringLiteral("='") + today + QStringLiteral("' AND ") +
                   dt + timeOp + now + QStringLiteral("'))");
        };
        const QString mc = a(DM->GetFldName(LOAN, QStringLiteral("MAINT_CAL")));
        // The choices are compared by text because what stands in the fifth place depends on the
        // options in use. The texts must match those of fillShowChoices letter for letter. An
        // unknown text, like All, adds no condition.
        if (show == QLatin1String("Outstanding"))
            c << due(QStringLiteral(">='"), QStringLiteral(">='"));
        else if (show == QLatin1String("Overdue"))
            c << due(QStringLiteral("<'"), QStringLiteral("<'"));
        else if (show == QLatin1String("All Loaned Out"))
            c << rd + QStringLiteral(" IS NULL");
        else if (show == QLatin1String("Consumable"))
            c << a(DM->ItemTypeField) + QStringLiteral("='CONSUMABLE'");
        else if (show == QLatin1String("In Maintenance"))
            c << rd + QStringLiteral(" IS NULL AND ") + mc + QStringLiteral("='M'");
        else if (show == QLatin1String("In Calibration"))
            c << rd + QStringLiteral(" IS NULL AND ") + mc + QStringLiteral("='C'");
        if (!Edit3->text().trimmed().isEmpty())
            c << ContainsCondition(name, Edit3->text().trimmed());
        // Barcodes must match as a whole, while names and titles are searched for a part of the
        // text.
        if (!Edit4->text().trimmed().isEmpty())
            c << QStringLiteral("A.B_BARCODE='") + upperText(Edit4) + QLatin1Char('\'');
        if (!Edit5->text().trimmed().isEmpty())
            c << ContainsCondition(title, Edit5->text().trimmed());
        if (!Edit6->text().trimmed().isEmpty())
            c << QStringLiteral("A.I_BARCODE='") + upperText(Edit6) + QLatin1Char('\'');
        if (Edit1->value() > 0) {
            // The closing quote of the number is added on the next line, so More than with 5 days
            // ends in >'5'.
            const QString op = OverdueByCB->currentIndex() == 0 ? QStringLiteral(">'") : QStringLiteral("<'");
            const QString n = QString::number(Edit1->value()) + QLatin1Char('\'');
            // The same number of days means three things, following the caption set by
            // ShowRGClick. With 5 and More than, Outstanding finds loans due in more than 5 days,
            // Overdue those more than 5 days late, and the other choices those lent more than 5
            // days ago. CURRENT_DATE is the database's date, whereas the Show conditions take
            // today from Clock.
            if (DaysAreDueIn())
                c << dd + QStringLiteral("-CURRENT_DATE") + op + n;
            else if (show == QLatin1String("Overdue"))
                c << QStringLiteral("CURRENT_DATE-") + dd + op + n;
            else
                c << QStringLiteral("CURRENT_DATE-") + a(DM->LoanLoanDateField) + op + n;
        }
    } else if (IsManageReservations) {
        const QStringList res = DM->ResFieldList;
        // The conditions use positions 3 and 5 of the field list. If the list is shorter, the Show
        // choice and the reservation date are left out rather than read past its end.
        if (res.size() > 5) {
            const QString on = a(res[3]), until = a(res[5]);
            switch (ResShowRG->currentIndex()) {
            // Active: today lies between the start and the end, both days included. A reservation
            // from 1 to 5 May is active on the 5th and old on the 6th.
            case 1:
                c << until + QStringLiteral(" IS NOT NULL AND ") + until + QStringLiteral(">='") + today +
                         QStringLiteral("' AND ") + on + QStringLiteral("<='") + today + QLatin1Char('\'');
                break;
            // Not active covers two cases: a start still to come, or no end date set.
            case 2:
                c << on + QStringLiteral(">'") + today + QStringLiteral("' OR ") + until +
                         QStringLiteral(" IS NULL");
                break;
            // Old: the end has passed. The NULL test keeps reservations without an end out of this
            // group; they belong to the one above.
            case 3:
                c << until + QStringLiteral(" IS NOT NULL AND ") + until + QStringLiteral("<'") + today +
                         QStringLiteral("' AND ") + on + QStringLiteral("<='") + today + QLatin1Char('\'');
                break;
            }
            // Index 0 is ALL and has no operator in dateOps, so it must not reach the line below.
            if (ResDateCB->currentIndex() > 0)
                c << on + QLatin1String(dateOps[ResDateCB->currentIndex()]) +
                         DateToSQLText(ResDateDP->date()) + QLatin1Char('\'');
        }
        if (!Edit8->text().trimmed().isEmpty())
            c << ContainsCondition(QStringLiteral("C.") + quotedColumn(DM->PatronNameField),
                                   Edit8->text().trimmed());
        if (!Edit9->text().trimmed().isEmpty())
            c << QStringLiteral("C.") + quotedColumn(DM->PatronBarcodeField) + QStringLiteral("='") +
                     upperText(Edit9) + QLatin1Char('\'');
        if (!Edit10->text().trimmed().isEmpty())
            c << ContainsCondition(QStringLiteral("B.") + quotedColumn(DM->LibTitleField),
                                   Edit10->text().trimmed());
    } else if (IsManageFines) {
        const bool summary = FineSummary();
        QString amount = a(DM->GetFldName(FINES, QStringLiteral("AMOUNT")));
        // In the summary the sign test is for the borrower's total instead of a single row. A fine
        // of -5.00 and a payment of 3.00 sum to -2.00, so the borrower shows under Fines and not
        // under Payments.
        if (summary)
            amount = QStringLiteral("SUM(") + amount + QLatin1Char(')');
        // Fines are kept as negative amounts and payments as positive ones. A total or row of
        // exactly 0 is in neither choice.
        if (FineShowRG->currentIndex() == 1)
            c << amount + QStringLiteral("<'0'");
        else if (FineShowRG->currentIndex() == 2)
            c << amount + QStringLiteral(">'0'");
        // The fine date belongs to single rows and is neither grouped nor summed, so it cannot
        // restrict the one-row-per-borrower summary and is ignored there.
        if (!summary && FineDateCB->currentIndex() > 0)
            c << a(DM->GetFldName(FINES, QStringLiteral("FINEDATE"))) +
                     QLatin1String(dateOps[FineDateCB->currentIndex()]) + DateToSQLText(FineDateDP->date()) +
                     QLatin1Char('\'');
        if (!Edit7->text().trimmed().isEmpty())
            c << ContainsCondition(QStringLiteral("C.") + quotedColumn(DM->PatronNameField),
                                   Edit7->text().trimmed());
        if (!Edit11->text().trimmed().isEmpty())
            c << QStringLiteral("C.") + quotedColumn(DM->PatronBarcodeField) + QStringLiteral("='") +
                     upperText(Edit11) + QLatin1Char('\'');
    }
    return c;
}

// The name under which Prepare counts the use of a mode. With no flag set the window is the plain
// loans list.
QString TLoansForm::UsageName() const
{
    return IsManageLoans          ? QStringLiteral("Manage Loans")
           : IsManageReservations ? QStringLiteral("Manage Reservations")
           : IsManageFines        ? QStringLiteral("Manage Fines")
           : IsOldLoans           ? QStringLiteral("Old Loans")
           : IsFines              ? QStringLiteral("Fines")
           : IsReservations       ? QStringLiteral("Reservations")
                                  : QStringLiteral("Loans");
}

// Decides both whether the mark column is selected in Manage Loans and whether the maintenance
// choices are offered, so a choice cannot appear without its option.
bool TLoansForm::MaintCaliInUse() const
{
    return DM->IsMainCaliSystem && (DM->UseMaintenance || DM->UseCalibration);
}

// True for the choices where the days count forward to the due date. ShowRGClick uses it for the
// caption and ManageConditions for the SQL, so what the user reads and what is searched cannot
// drift apart.
bool TLoansForm::DaysAreDueIn() const
{
    const QString show = ShowRG->currentText();
    return show == QLatin1String("Outstanding") || show == QLatin1String("In Maintenance") ||
           show == QLatin1String("In Calibration");
}

// A mark of either kind counts. If the list does not select the column, CurrentValue is empty and
// the loan is treated as an ordinary one.
bool TLoansForm::InMaintCali() const
{
    return !CurrentValue(DM->GetFldName(LOAN, QStringLiteral("MAINT_CAL"))).isEmpty();
}

// Offers the choices that fit the options. The first four must keep their places, because the
// notice code tests index 1 for outstanding and 2 for overdue; the later ones are recognised by
// text and may vary. Refilling the box does not raise activated, so no search starts here.
void TLoansForm::fillShowChoices()
{
    QStringList items{QStringLiteral("All"), QStringLiteral("Outstanding"), QStringLiteral("Overdue"),
                      QStringLiteral("All Loaned Out")};
    if (MaintCaliInUse()) {
        if (DM->UseMaintenance)
            items << QStringLiteral("In Maintenance");
        if (DM->UseCalibration)
            items << QStringLiteral("In Calibration");
    } else if (DM->UseConsumable && !DM->ItemTypeField.isEmpty()) {
        // Offered when the maintenance choices are not, and just when there is a type column for
        // its condition to test.
        items << QStringLiteral("Consumable");
    }
    ShowRG->clear();
    ShowRG->addItems(items);
    ShowRG->setCurrentIndex(0);
}

// One-time set-up, run by the first show. The mode flags must be set before it; changing them
// later has no effect on what was derived here, since a second call returns at once. The order is
// table name, then choices, then list, as the list's spec is built from the others.
void TLoansForm::Prepare()
{
    if (FPrepared)
        return;
    FPrepared = true;
    // Any value but 0 tells ShowRGClick that the window is still being set up, so it changes the
    // caption without asking the list for rows. It goes back to 0 at the end.
    Tag = -1;
    const bool manage = IsManageLoans || IsManageReservations || IsManageFines;
    DbName = IsOldLoans                               ? OLD_LOANS
             : IsFines || IsManageFines               ? FINES
             : IsReservations || IsManageReservations ? RESERVE
                                                      : LOAN;
    // True for the plain loans table alone. It must be set before makeList, because it decides the
    // kind of join.
    ListOrphanRecords = !manage && !IsOldLoans && !IsFines && !IsReservations;
    LoadTablePlacement(TablePlacementPath(QStringLiteral("table.wnd")), this);
    // One use of the mode in the function history.
    DM->UIUpdateFunction(QStringLiteral("Table"), QString(), UsageName());
    fillShowChoices();
    // The borrower windows' view choice; this window never writes it.
    ViewTemplate2CB->clear();
    ViewTemplate2CB->addItem(QStringLiteral("DEFAULT"));
    QStringList views;
    DM->GetViewList(&views, BORROWERS);
    ViewTemplate2CB->addItems(views);
    // findText gives -1 when the saved view no longer exists; qMax turns that into 0, the DEFAULT
    // entry.
    ViewTemplate2CB->setCurrentIndex(qMax(0, ViewTemplate2CB->findText(LoadViewTemplateChoice(BORROWERS))));
    makeList();
    BitBtn10->setVisible(manage);
    BitBtn12->setVisible(manage);
    EmailAllBtn->setVisible(manage);
    EmailOneBtn->setVisible(manage);
    PrintAllBtn->setVisible(manage);
    PrintOneBtn->setVisible(manage);
    for (QWidget *w :
         std::initializer_list<QWidget *>{BitBtn18, Renew1Btn, RenewDaysEd, DueDateEd, NewDueDateEd})
        w->setVisible(IsManageLoans);
    // Moving to the old loans is offered in the plain loans table; Manage Loans works on the same
    // table but is excluded by the second test.
    BitBtn11->setVisible(DbName == LOAN && !manage);
    BitBtn34->setVisible(DbName == LOAN && !manage);
    BitBtn4->setVisible(!manage);
    // Single rows can be deleted in the table modes and in Manage Reservations, but not in Manage
    // Loans or Manage Fines.
    BitBtn5->setVisible(!IsManageLoans && !IsManageFines);
    ActivateBtn->setVisible(IsReservations || IsManageReservations);
    BitBtn36->setVisible(DbName == LOAN && !IsOldLoans && (IsManageLoans || !manage));
    ActionsCB->setVisible(manage);
    BitBtn35->setVisible(manage);
    fillActions();
    FineSummaryCB->setVisible(IsManageFines);
    PageControl1->setVisible(!IsOldLoans);
    MiscPanel->setVisible(!IsOldLoans);
    // Tab 2 is tied to its position, so the pages added by buildPanes must keep their order.
    PageControl1->setTabVisible(2, DM->UseFines);
    PayPanel->setVisible(DM->UseFines);
    Label40->setVisible(UseFutureFines);
    NewFineLabel->setVisible(UseFutureFines);
    // Called for the caption of the days. Tag is still -1, so it does not load the page again.
    ShowRGClick();
    Tag = 0;
}

// Moves this form's search page and details panel into the list window. The table modes have no
// page of their own and keep the list's simple search.
void TLoansForm::placeInList()
{
    const int mode = IsManageLoans ? 0 : IsManageReservations ? 1 : IsManageFines ? 2 : -1;
    if (mode >= 0) {
        // The page is taken from ManageTabs the first time and kept in FManagePage. Once it is
        // removed the remaining tabs move up, so the same index would give another mode's page on
        // a later call. removeTab does not delete the widget.
        if (!FManagePage) {
            FManagePage = ManageTabs->widget(mode);
            ManageTabs->removeTab(mode);
        }
        QTabWidget *tabs = List->PageControl2;
        // The list's own search tab is hidden, not removed. Inserting at 0 then pushes it to place
        // 1.
        tabs->setTabVisible(0, false); // the list's simple search
        tabs->insertTab(0, FManagePage, QStringLiteral("Search"));
        tabs->setCurrentIndex(0);
    }
    // The details go directly below the list's record view, which gets the spare height. If that
    // view is not in a box layout, the panel stays where it is.
    if (auto *pane = qobject_cast<QBoxLayout *>(List->WebBrowser1->parentWidget()->layout())) {
        pane->insertWidget(pane->indexOf(List->WebBrowser1) + 1, DetailsPanel);
        pane->setStretchFactor(List->WebBrowser1, 1);
    }
}

// The reverse of placeInList, for use before a list is deleted. Qt deletes children with their
// parent, so without this the search page and the details would go with the list and the form's
// pointers to their controls would dangle. The page is null in the table modes.
void TLoansForm::takeFromList()
{
    for (QWidget *w : {FManagePage, DetailsPanel})
        if (w)
            w->setParent(this);
}

// Prepare comes first, so that the buttons of the mode are settled before the window appears.
// Later shows pass through it without effect.
void TLoansForm::showEvent(QShowEvent *e)
{
    Prepare();
    QDialog::showEvent(e);
}

// The current row's value as text. No list, a closed or empty set, a missing column and a NULL can
// all give an empty text, so callers can test for empty but cannot tell these cases apart.
QString TLoansForm::CurrentValue(const QString &column) const
{
    if (!List || !List->Rows->Active() || List->Rows->IsEmpty())
        return {};
    TField *f = List->Rows->FindField(column);
    return f ? f->AsString() : QString();
}

// The column's value in each loaded row, in list order and with repeats kept. The walk moves the
// list's own cursor, so the row is restored afterwards. A closed set or an unknown column gives an
// empty list.
QStringList TLoansForm::displayedValues(const QString &column) const
{
    QStringList out;
    TClientDataSet *ds = List->Rows;
    if (!ds->Active() || !ds->FindField(column))
        return out;
    const int at = ds->RecNo();
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(column)->AsString();
    if (at > 0)
        ds->SetRecNo(at);
    return out;
}

// Reads the same page again after a command and brings the buttons and panes in line with the row
// that is current then.
void TLoansForm::redisplay()
{
    List->RefreshPage();
    RowChanged();
}

// Goes back to page one because a new search may have fewer pages than the one being shown.
void TLoansForm::BitBtn10Click()
{
    List->Paging.ToFirstPage();
    List->DisplayPage();
    RowChanged();
}

// Empties the fields of all three pages, used or not, and searches once at the end. The Show
// choices stay as they are, and so do the dates, which have no effect while their comparison is at
// ALL.
void TLoansForm::BitBtn12Click()
{
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11})
        e->clear();
    Edit1->setValue(0);
    ResDateCB->setCurrentIndex(0);
    FineDateCB->setCurrentIndex(0);
    BitBtn10Click();
}

void TLoansForm::ShowRGClick()
{
    Label4->setText(DaysAreDueIn()                                      ? QStringLiteral("Due in : ")
                    : ShowRG->currentText() == QLatin1String("Overdue") ? QStringLiteral("Overdue by : ")
                                                                        : QStringLiteral("Loaned : "));
    // The number is reset because its meaning has just changed: 5 days since the loan would
    // otherwise turn into 5 days until the due date.
    Edit1->setValue(0);
    if (Tag == 0 && List)
        redisplay();
}

// Brings the commands and panes in line with the current row. It returns at once while FWalking is
// set, so whoever sets the flag must clear it and call this again afterwards.
void TLoansForm::RowChanged()
{
    if (FWalking)
        return;
    // Check In and Renew need a loan that exists, is not returned and has no maintenance or
    // calibration mark. Outside Manage Loans they stay disabled.
    const bool open = IsManageLoans && !CurrentValue(QStringLiteral("ID")).isEmpty() &&
                      CurrentValue(DM->LoanReturnDateField).isEmpty() && !InMaintCali();
    BitBtn18->setEnabled(open);
    Renew1Btn->setEnabled(open);
    // Must be filled before RenewDaysEdChange below, which works out the new date from this text.
    DueDateEd->setText(open ? CurrentValue(DM->LoanDueDateField) : QString());
    // Cleared first because RenewDaysEdChange leaves the field alone when it cannot read the due
    // date; the date of the previous row would otherwise stay and could be saved to this one.
    NewDueDateEd->clear();
    if (open)
        RenewDaysEdChange();
    // The panes follow 100 ms after the last of a quick series of row changes.
    if (!FGridTimerRan)
        GridTimerTimer();
    else
        GridTimer->start();
}

// Counts from the loan's due date and not from today: due on 10 May with 3 extra days gives 13
// May, even if that has already passed. An unreadable or empty due date leaves the field as it is.
void TLoansForm::RenewDaysEdChange()
{
    bool ok = false;
    const QDate due = StrToDate(DueDateEd->text(), &ok);
    if (ok)
        NewDueDateEd->setText(DateToStr(due.addDays(RenewDaysEd->value())));
}

void TLoansForm::BitBtn18Click()
{
    // Kept for the whole method, since the list is read again before the row is looked up at the
    // end.
    const QString id = CurrentValue(QStringLiteral("ID"));
    if (id.isEmpty() || InMaintCali())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to check in this item:\n") +
                       CurrentValue(DM->LibTitleField) + QLatin1Char('?'),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // Empty when KIT_ID is not selected or the item was lent on its own; then the second question
    // is skipped.
    const QString kit = CurrentValue(QStringLiteral("KIT_ID"));
    if (DM->UseBaskets && !kit.isEmpty() &&
        MessageDlg(QStringLiteral("This item belongs to a kit (KIT_ID: ") + kit +
                       QStringLiteral(").\nDo you still want to return it?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The whole loan comes back as at the desk; then the item's reservations
    // are held by the same rule as there.
    TCheckInRequest r;
    QString error;
    int held = 0;
    try {
        // The request is filled from the loan first, and the reservations are touched only after
        // the check-in has succeeded. Failures and exceptions alike end up in error, which alone
        // decides below between the message and the status line.
        if (LoanCheckInRequest(*DM, id, r, &error)) {
            const TCheckInResult done = CheckIn(*DM, r);
            error = done.Error;
            if (done.Ok)
                held = ReactivateItemReservations(*DM, r.ItemIdno);
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        MessageDlg(error, mtError, mbOK);
    else
        StatusLabel->setText(
            held > 0 ? QStringLiteral("Checked in. Reservations of this item updated: %1.").arg(held)
                     : QStringLiteral("Checked in."));
    // Must run before the list is read again: the dialog takes the item's title from the current
    // row, which may be another one after the refresh.
    if (error.isEmpty())
        showReservationsOfReturned(r.ItemIdno, r.BorIdno);
    redisplay();
    // Goes back to the loan if it is still listed. Under Outstanding, for example, a returned loan
    // drops out and the search finds nothing.
    List->Rows->Locate(QStringLiteral("ID"), id);
}

// Opens the reservation dialog for an item that has just come back, if someone still has a claim
// to it.
void TLoansForm::showReservationsOfReturned(const QString &itemIdno, const QString &borrower)
{
    // The number is put into the SQL text without quotes, so anything that does not convert ends
    // the method here.
    bool number = false;
    const qlonglong idno = itemIdno.toLongLong(&number);
    if (!number)
        return;
    // The dialog lists the item's own reservations; it opens while one of them still holds.
    const QString until = DM->GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
    // Counts reservations made for the item alone, not through a kit, that have no end date or end
    // today or later. One that ended yesterday does not count.
    if (DM->GetRecordCount(QStringLiteral("SELECT ID FROM ") + RESERVE + QStringLiteral(" WHERE IDNO=") +
                           QString::number(idno) + QStringLiteral(" AND KIT_ID IS NULL AND (") +
                           quotedColumn(until) + QStringLiteral(" IS NULL OR ") + quotedColumn(until) +
                           QStringLiteral(">='") + DateToSQLText(Clock::today()) + QStringLiteral("')")) == 0)
        return;
    TReserveActionDlg dlg(this);
    dlg.Edit1->setText(CurrentValue(DM->LibTitleField));
    dlg.BorrowerIdNo = borrower;
    dlg.ItemIdNo = QString::number(idno);
    dlg.AddItems();
    dlg.IsItemReturned = true;
    ShowModalForm(&dlg);
}

void TLoansForm::Renew1BtnClick()
{
    const QString id = CurrentValue(QStringLiteral("ID"));
    bool ok = false;
    // The date comes from the field the user sees, so what was shown is what gets saved.
    const QDate due = StrToDate(NewDueDateEd->text(), &ok);
    QString error;
    if (InMaintCali())
        return;
    // The tests run from left to right, so RenewLoan is called just with an ID and a readable
    // date. The three kinds of failure share one message.
    if (id.isEmpty() || !ok || !RenewLoan(*DM, id, due, &error)) {
        MessageDlg(QStringLiteral("ERROR! Could not extend the loan."), mtError, mbOK);
        return;
    }
    // Read before the refresh, while the renewed loan is still the current row.
    const int waiting = OthersWaiting(*DM, CurrentValue(QStringLiteral("ITEM_IDNO")),
                                      CurrentValue(QStringLiteral("BOR_IDNO")));
    // Restored by position and not by ID: under Overdue the renewed loan may leave the list, and
    // then the row that moved up into its place becomes current.
    const int at = List->Rows->RecNo();
    List->RefreshPage();
    if (at > 0 && at <= List->Rows->RecordCount())
        List->Rows->SetRecNo(at);
    RowChanged();
    // Information after the fact; the renewal is already saved and stays.
    if (waiting > 0)
        MessageDlg(QStringLiteral("WARNING! %1 other borrower(s) are waiting for this item.").arg(waiting),
                   mtWarning, mbOK);
}

// Moves one returned loan to the old loans table. The login comes before anything else, and both
// outcomes are logged.
void TLoansForm::BitBtn11Click()
{
    if (!ShowLoginDialog())
        return;
    const QString id = CurrentValue(QStringLiteral("ID"));
    if (id.isEmpty())
        return;
    if (CurrentValue(DM->LoanReturnDateField).isEmpty()) {
        MessageDlg(QStringLiteral(
                       "WARNING! This loan transaction is not completed (item not returned) and cannot be "
                       "moved!"),
                   mtWarning, mbOK);
        return;
    }
    if (!ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected loan transaction to ") +
                       OLD_LOANS + QStringLiteral(" table?")))
        return;
    // The moved row is gone after the refresh, so the position is kept instead of the ID. With 5
    // rows and row 2 moved, the former row 3 becomes current. If the last row went and nothing
    // took its place, the position lies beyond the count and is not set.
    const int at = List->Rows->RecNo();
    QString error;
    if (MoveLoanToOld(*DM, id, &error)) {
        MessageDlg(QStringLiteral("Loan moved to ") + OLD_LOANS + QStringLiteral(" database."), mtInformation,
                   mbOK);
        DM->AddToLog(QStringLiteral("Move Record to ") + OLD_LOANS, LOAN, QStringLiteral("ID :") + id);
    } else {
        MessageDlg(QStringLiteral("ERROR! Could not move selected loan to ") + OLD_LOANS +
                       QStringLiteral(" database."),
                   mtError, mbOK);
        DM->AddToLog(QStringLiteral("Move Record to ") + OLD_LOANS, LOAN, QStringLiteral("errors"));
    }
    redisplay();
    if (at > 0 && at <= List->Rows->RecordCount())
        List->Rows->SetRecNo(at);
}

void TLoansForm::BitBtn34Click()
{
    if (!ShowLoginDialog() || !List->Rows->Active() || List->Rows->IsEmpty())
        return;
    if (!ConfirmAction(
            QStringLiteral("Are you sure you want to MOVE ALL displayed loan transactions to ") + OLD_LOANS +
            QStringLiteral(" table?\nNOTE: Only loan transactions that have ReturnDate set will be moved.")))
        return;
    // The IDs of the displayed rows are passed on without sorting out open loans here; the result
    // tells how many were moved and how many failed.
    const TMoveAllResult r = MoveLoansToOld(*DM, displayedValues(QStringLiteral("ID")));
    MessageDlg(QStringLiteral("%1 loan transactions moved; %2 errors.").arg(r.Moved).arg(r.Errors),
               mtInformation, mbOK);
    DM->AddToLog(QStringLiteral("Move Records to ") + OLD_LOANS, LOAN,
                 QStringLiteral("%1 records; %2 errors.").arg(r.Moved).arg(r.Errors));
    redisplay();
}

void TLoansForm::BitBtn26Click()
{
    // The list is checked before the login, so nobody is asked to log in for an empty list.
    if (!List->Rows->Active() || List->Rows->IsEmpty() || !ShowLoginDialog())
        return;
    if (MessageDlg(QStringLiteral(
                       "Are you sure you want to DELETE ALL displayed Records?\nActive loans (not returned "
                       "items) will not be deleted."),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    const TDeleteResult r = DeleteRows(*DM, DbName, displayedValues(QStringLiteral("ID")));
    // With errors the status line and the log give the number of failures and not the number
    // deleted, although some rows may have gone.
    if (r.Errors == 0) {
        StatusLabel->setText(QStringLiteral("%1 records deleted.").arg(r.Deleted));
        DM->AddToLog(QStringLiteral("Delete ALL Records"), DbName,
                     QStringLiteral("%1 records deleted").arg(r.Deleted));
    } else {
        StatusLabel->setText(QStringLiteral("ERROR!%1 records could not be deleted.").arg(r.Errors));
        DM->AddToLog(QStringLiteral("Delete ALL Records"), DbName, QStringLiteral("%1 errors").arg(r.Errors));
    }
    redisplay();
}

void TLoansForm::BitBtn5Click()
{
    if (!ShowLoginDialog())
        return;
    const QString id = CurrentValue(QStringLiteral("ID"));
    if (id.isEmpty())
        return;
    // Loans alone have a return date to check; fines, reservations and old loans go straight to
    // the question.
    if (DbName == LOAN && CurrentValue(DM->LoanReturnDateField).isEmpty()) {
        MessageDlg(QStringLiteral(
                       "WARNING! This loan transaction is not completed (item not returned) and cannot be "
                       "deleted!"),
                   mtWarning, mbOK);
        return;
    }
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete selected record?")))
        return;
    const TDeleteResult r = DeleteRows(*DM, DbName, {id});
    // Logged just when a row was really deleted. The list is read again in either case.
    if (r.Deleted > 0)
        DM->AddToLog(QStringLiteral("Delete Record"), DbName, QStringLiteral("ID :") + id);
    redisplay();
}

// The old loans table has no caption of its own and falls through to that of a loan.
QString TLoansForm::EditCaption(const QString &table)
{
    if (table == FINES)
        return QStringLiteral("Edit Fine");
    if (table == RESERVE)
        return QStringLiteral("Edit Reservation");
    return QStringLiteral("Edit Loan");
}

// The keys and barcodes that tie a row to its item and borrower must not be edited by hand: a
// changed one would attach the row to another record. A table that is neither fines nor
// reservations is treated as a loan table.
QStringList TLoansForm::EditReadOnlyFields(const QString &table, bool useQuantity)
{
    if (table == FINES)
        return {QStringLiteral("ID"), QStringLiteral("BOR_IDNO")};
    if (table == RESERVE)
        return {QStringLiteral("ID"), QStringLiteral("IDNO"), QStringLiteral("BOR_IDNO")};
    QStringList out{QStringLiteral("ID"),       QStringLiteral("ITEM_ID"),   QStringLiteral("ITEM_IDNO"),
                    QStringLiteral("BOR_IDNO"), QStringLiteral("I_BARCODE"), QStringLiteral("B_BARCODE")};
    if (useQuantity)
        out << QStringLiteral("CONSUMABLE");
    return out;
}

// Edits the row in the data module's own set, loaded by ID, while the editor may also step through
// the list's rows. The list is held still for that time and then read again, with the last edited
// row made current.
void TLoansForm::BitBtn4Click()
{
    const QString id = CurrentValue(QStringLiteral("ID"));
    if (id.isEmpty())
        return;
    const QString table = DbName;
    // Converting the ID to a number keeps other text out of the SQL; a text that is not a number
    // becomes 0.
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ID=") +
                   QString::number(id.toLongLong()));
    QString editedId = id, itemIdno = CurrentValue(QStringLiteral("IDNO"));
    // The editor can move the list's cursor, and the panes and buttons would otherwise follow each
    // step. Painting of the grid is stopped for the same reason.
    FWalking = true;
    List->DBGrid1->setUpdatesEnabled(false);
    {
        TItemEditorFields ed;
        ed.GridDS = List->Rows;
        ed.GridKeyField = QStringLiteral("ID");
        ed.ADataset = DM->ClientDataSet3;
        ed.DbName = table;
        ed.IsLoansFinesOrReservationsDb = true;
        ed.IsLibDb = false;
        ed.ReadOnlyFields = EditReadOnlyFields(table, DM->UseQuantity);
        ed.Caption = EditCaption(table);
        const bool ok = RunItemEditor(this, ed) == mrOk;
        // Save && Next may have moved the editor to another row.
        if (ed.ADataset && ed.ADataset->Active() && !ed.ADataset->IsEmpty()) {
            // Taken from the editor's set, since the row it ended on may not be the one it began
            // with. If that set is closed or empty, the values read before the editor opened are
            // kept.
            editedId = ed.ADataset->FieldByName(QStringLiteral("ID"))->AsString();
            if (TField *f = ed.ADataset->FindField(QStringLiteral("IDNO")))
                itemIdno = f->AsString();
        }
        if (ok) {
            // The editor has written its row; anything left over goes now.
            const int errors = ed.ADataset ? ed.ADataset->ApplyUpdates(0) : 0;
            StatusLabel->setText(errors != 0 ? QStringLiteral("ERROR! Changes could not be saved.")
                                             : QStringLiteral("Changes saved."));
            // An edited date can change which of the item's reservations are active, so they are
            // worked out again. This is done for the reservations table.
            if (IsReservations)
                ReactivateItemReservations(*DM, itemIdno);
        }
    }
    // Must be cleared before RowChanged at the end, which would otherwise return without doing
    // anything.
    FWalking = false;
    List->DBGrid1->setUpdatesEnabled(true);
    List->RefreshPage();
    // The edit may have moved the row out of this page or search; the first row then takes its
    // place.
    if (!List->Rows->Locate(QStringLiteral("ID"), editedId))
        List->Rows->First();
    RowChanged();
}

void TLoansForm::ActivateBtnClick()
{
    // Items and not reservations are collected, so an item with several displayed reservations is
    // in the list several times.
    const QStringList items = displayedValues(QStringLiteral("IDNO"));
    QString text = QStringLiteral("Are you sure you want to Update Activation for Displayed Reservations?");
    if (List->Rows->RecordCount() > 500)
        text += QStringLiteral("\nIt may take a few minues.");
    if (MessageDlg(text, mtConfirmation, mbYesNo) != mrYes)
        return;
    ActivateReservations(*DM, items);
    redisplay();
}

// Shared by the e-mail and print dialogs. It is a template because it needs no more than members
// of the same names in both. It tells the dialog which rows and which kind of notice to use, shows
// it, and then puts the list back in order.
template <class Dlg> void TLoansForm::runNotice(Dlg &dlg, bool all)
{
    TClientDataSet *ds = List->Rows;
    // Noted before the dialog is set up, so that the single notice can return to the row the user
    // had chosen.
    const int at = ds->RecNo();
    dlg.ADataSet = ds;
    dlg.SendAll = all;
    if (IsManageLoans) {
        // Relies on the fixed first places of fillShowChoices: 1 is outstanding and 2 overdue. The
        // other choices have no notice mode of their own and get a general text instead, with
        // placeholders in angle brackets.
        const int show = ShowRG->currentIndex();
        dlg.LoanMode = show == 1 ? lmOutstanding : show == 2 ? lmOverdue : lmNone;
        if (dlg.LoanMode == lmNone)
            dlg.Memo1->setPlainText(QStringList{
                QStringLiteral("<DATE>"), QString(), QStringLiteral("<BORROWER>"), QString(),
                show == 0 ? QStringLiteral("All Loans :") : QStringLiteral("All Loaned Out Items :"),
                QStringLiteral("<ITEM_LIST>")}
                                        .join(QLatin1Char('\n')));
    } else if (IsManageReservations) {
        dlg.IsReservation = true;
    } else if (IsManageFines) {
        dlg.IsFine = true;
        dlg.IsFineSummary = FineSummary();
        dlg.FineMode = FineShowRG->currentIndex();
    }
    // The dialog works on the list's own rows. The flag keeps the panes from loading for each row
    // it passes, and disabling the list keeps the user from moving the cursor meanwhile.
    FWalking = true;
    List->setEnabled(false);
    // The single notice is for the row that was current.
    if (!all && at > 0)
        ds->SetRecNo(at);
    ShowModalForm(&dlg);
    FWalking = false;
    List->setEnabled(true);
    // The dialog may leave the cursor anywhere, so the list starts again at the first row.
    // FWalking is already cleared, so RowChanged fills the panes for it.
    ds->First();
    RowChanged();
}

void TLoansForm::EmailNotices(bool all)
{
    // Without rows there is nobody to write to, so the dialog does not open.
    if (!List->Rows->Active() || List->Rows->IsEmpty())
        return;
    TEmailDlg3 dlg;
    // The choices other than outstanding and overdue are the ones for which runNotice sets the
    // general text; they get a subject to match.
    if (IsManageLoans && ShowRG->currentIndex() != 1 && ShowRG->currentIndex() != 2)
        dlg.EditSubject->setText(QStringLiteral("Notice"));
    runNotice(dlg, all);
}

void TLoansForm::PrintNotices(bool all)
{
    if (!List->Rows->Active() || List->Rows->IsEmpty())
        return;
    TNoticesDlg dlg(this);
    runNotice(dlg, all);
}

// Changes due dates by the scope and mode chosen in the dialog, not by the list's selection.
// Nothing is written unless both the dialog and the question are confirmed.
void TLoansForm::BitBtn36Click()
{
    TDueDateForm dlg(this);
    // The list is shown again also when nothing was changed.
    if (ShowModalForm(&dlg) != mrOk || MessageDlg(QStringLiteral("Are you sure you want to modify Due Date?"),
                                                  mtConfirmation, mbYesNo) != mrYes) {
        redisplay();
        return;
    }
    // The positions in the two groups are cast straight to the enums, so the choices in the dialog
    // must stand in the order of the enum values. Today is passed in from Clock, so the statement
    // is built from the same date as the searches.
    DM->DeleteOrUpdateQuery(ModifyDueDateSql(*DM, TDueScope(dlg.ReplaceRG->currentIndex()),
                                             TDueMode(dlg.ModeRG->currentIndex()), dlg.DatePicker1->date(),
                                             dlg.UpDown1->value(), Clock::today()));
    redisplay();
}
