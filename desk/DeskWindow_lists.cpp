// The desk's lower lists: the borrower's active loans, loan history, fines
// and reservations and the item's reservations, each a read-only grid of a
// TDM data set with its buttons; the counters of the borrower tab; and the
// Active Loans grid's click, double-click and fine cells.
#include "AmountDelegate.h"
#include "CheckIn.h"
#include "CheckOut.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "LayoutFiles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

namespace {
enum { pgLoans, pgHistory, pgFines, pgBorrowerRes, pgItemRes };

QString q(const QString &v)
{
    return QLatin1Char('\'') + QuoteSQLText(v) + QLatin1Char('\'');
}

QString fieldText(TClientDataSet *ds, const QString &name)
{
    TField *f = name.isEmpty() || !ds->Active() ? nullptr : ds->FindField(name);
    return f ? f->AsString() : QString();
}

QTableView *listGrid(QWidget *page, TDataSetModel *model)
{
    auto *g = new QTableView(page);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    model->setReadOnly(true);
    g->setModel(model);
    return g;
}

// A page of PageControl3: the grid and, on its right, a button column.
QVBoxLayout *listPage(QTabWidget *tabs, const QString &caption, QTableView *&grid, TDataSetModel *&model,
                      TClientDataSet *ds, QObject *owner)
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    model = new TDataSetModel(ds, owner);
    grid = listGrid(page, model);
    row->addWidget(grid, 1);
    auto *buttons = new QVBoxLayout;
    row->addLayout(buttons);
    tabs->addTab(page, caption + QStringLiteral("(0)"));
    return buttons;
}

QPushButton *button(QVBoxLayout *column, const QString &caption)
{
    auto *b = new QPushButton(caption, column->parentWidget());
    b->setEnabled(false);
    column->addWidget(b);
    return b;
}

// Widths by column name and position; a width below 0 hides the column.
void sizeColumns(QTableView *grid, TDataSetModel *model,
                 const std::function<int(const QString &name, int column, int count)> &width)
{
    const int n = model->columnCount();
    for (int i = 0; i < n; ++i) {
        const TField *f = model->fieldOfColumn(i);
        const int w = width(f ? f->FieldName().toUpper() : QString(), i, n);
        grid->setColumnHidden(i, w < 0);
        if (w >= 0)
            grid->setColumnWidth(i, w);
    }
}

// Reservation lists: title 300, then 120, the third from the end 200, the
// second from the end 80, the last (ID) hidden.
int reservationWidth(const QString &, int column, int count)
{
    if (column == count - 1)
        return -1;
    if (column == count - 2)
        return 80;
    if (column == count - 3)
        return 200;
    return column == 0 ? 300 : 120;
}

void closeList(TClientDataSet *ds, TDataSetModel *model, QTabWidget *tabs, int page)
{
    // An open list keeps its columns: the next one shown has the same, and the
    // grid's header need not be laid out again.
    if (ds->Active())
        ds->EmptyDataSet();
    model->setDataSet(ds);
    TCheckIOForm::SetPageCount(0, tabs, page);
}
} // namespace

void TCheckIOForm::buildLowerPages(QVBoxLayout *loanButtons)
{
    // Under the buttons already there, above their closing stretch.
    if (loanButtons->count() > 0 && loanButtons->itemAt(loanButtons->count() - 1)->spacerItem())
        delete loanButtons->takeAt(loanButtons->count() - 1);
    PrtBtn = button(loanButtons, QStringLiteral("Print"));
    OverdueCB = new QCheckBox(QStringLiteral("Overdue"), loanButtons->parentWidget());
    OverdueCB->setToolTip(QStringLiteral("Show overdue loans only"));
    loanButtons->addWidget(OverdueCB);
    loanButtons->addStretch();
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(OverdueCB, &QCheckBox::toggled, this, &TCheckIOForm::OverdueCBClick);
    connect(PrtBtn, &QPushButton::clicked, this, &TCheckIOForm::PrtBtnClick);
    connect(DBGrid2, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGrid2CellClick(i); });
    // The grid's current row and the list's current loan are one, whichever
    // moved: the buttons beside the list act on the row the operator sees.
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                TClientDataSet *ds = DM->ClientDataSet4;
                if (cur.isValid() && ds->Active() && cur.row() + 1 != ds->RecNo())
                    ds->SetRecNo(cur.row() + 1);
            });
    connect(DataSource2, &TDataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < DataSource2->rowCount() && DBGrid2->currentIndex().row() != row)
            DBGrid2->selectRow(row);
    });
    // The notes and the dates follow the list's current loan.
    if (DM)
        connect(DM->ClientDataSet4, &TClientDataSet::afterScroll, this, [this] {
            ShowSelectedLoanNotes();
            const int tab = TopPg->currentIndex();
            if ((tab == 1 || tab == 2) && (!B_Idno.isEmpty() || !I_Id.isEmpty()))
                showLoanDates(true);
        });
    connect(DBGrid2, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { DBGrid2DblClick(i); });

    listPage(PageControl3, QStringLiteral("Loan History"), DBGrid3, DataSource3,
             DM ? DM->ClientDataSet5 : nullptr, this)
        ->addStretch();

    QVBoxLayout *fines = listPage(PageControl3, QStringLiteral("Fines / Payments"), DBGrid4, DataSource4,
                                  DM ? DM->ClientDataSet6 : nullptr, this);
    AddFineBtn = button(fines, QStringLiteral("Add Fine"));
    LostFineBtn = button(fines, QStringLiteral("Item Lost Fine"));
    DamagedFineBtn = button(fines, QStringLiteral("Item Damaged Fine"));
    Pay1Btn = button(fines, QStringLiteral("Pay Now"));
    fines->addStretch();
    connect(AddFineBtn, &QPushButton::clicked, this, &TCheckIOForm::AddFineBtnClick);
    connect(LostFineBtn, &QPushButton::clicked, this, &TCheckIOForm::LostFineBtnClick);
    connect(DamagedFineBtn, &QPushButton::clicked, this, &TCheckIOForm::DamagedFineBtnClick);
    connect(Pay1Btn, &QPushButton::clicked, this, &TCheckIOForm::PayBtnClick);

    QVBoxLayout *byBorrower = listPage(PageControl3, QStringLiteral("Reservation - Borrower"), DBGrid7,
                                       DataSource10, DM ? DM->ClientDataSet10 : nullptr, this);
    Prt3Btn = button(byBorrower, QStringLiteral("Print"));
    Delete3Btn = button(byBorrower, QStringLiteral("Delete"));
    byBorrower->addStretch();
    QVBoxLayout *byItem = listPage(PageControl3, QStringLiteral("Reservation - Item"), DBGrid8, DataSource11,
                                   DM ? DM->ClientDataSet11 : nullptr, this);
    Prt4Btn = button(byItem, QStringLiteral("Print"));
    Delete4Btn = button(byItem, QStringLiteral("Delete"));
    byItem->addStretch();
    connect(Prt3Btn, &QPushButton::clicked, this, &TCheckIOForm::Prt3BtnClick);
    connect(Prt4Btn, &QPushButton::clicked, this, &TCheckIOForm::Prt4BtnClick);
    connect(Delete3Btn, &QPushButton::clicked, this, &TCheckIOForm::Delete3BtnClick);
    connect(Delete4Btn, &QPushButton::clicked, this, &TCheckIOForm::Delete4BtnClick);
    connect(BitBtn16, &QPushButton::clicked, this, &TCheckIOForm::BitBtn16Click);
}

bool TCheckIOForm::lowerListsShown() const
{
    return !PageControl3->isHidden();
}

void TCheckIOForm::setUpLowerPages()
{
    const bool maint = InitOp == opMaintOut || InitOp == opMaintIn;
    const bool cali = InitOp == opCaliOut || InitOp == opCaliIn;
    PageControl3->setTabText(pgLoans, maint  ? QStringLiteral("In Maintenance(0)")
                                      : cali ? QStringLiteral("In Calibration(0)")
                                             : QStringLiteral("Active Loans(0)"));
    PageControl3->setTabText(pgHistory, maint  ? QStringLiteral("Maintenance History(0)")
                                        : cali ? QStringLiteral("Calibration History(0)")
                                               : QStringLiteral("Loan History(0)"));
    for (int page = pgLoans; page <= pgItemRes; ++page)
        PageControl3->setTabVisible(page, true);
    if (!DM->UseFines)
        PageControl3->setTabVisible(pgFines, false);
    if (HideTransactionTables) {
        PageControl3->setTabVisible(pgHistory, false);
        PageControl3->setTabVisible(pgFines, false);
        PageControl3->setTabVisible(pgBorrowerRes, InitOp == opReserve);
        PageControl3->setTabVisible(pgItemRes, InitOp == opReserve);
    }
    if (InitOp >= opMaintOut) {
        OverdueCB->hide();
        for (int page : {pgFines, pgBorrowerRes, pgItemRes})
            PageControl3->setTabVisible(page, false);
    }
    if (IsSimpleMode)
        for (QWidget *w : std::initializer_list<QWidget *>{OverdueCB, PrtBtn, AddFineBtn, LostFineBtn,
                                                           DamagedFineBtn, Pay1Btn})
            w->hide();
    // The FINE column in red while the lists are shown in full.
    if (!HideTransactionTables && DM->UseFines)
        DBGrid2->setItemDelegate(new TAmountDelegate({QStringLiteral("FINE")}, true, DBGrid2));
    FineLabel1Panel->setVisible(DM->UseFines);
    FineLabelPanel->setVisible(DM->UseFines);
    Label40->setVisible(UseFutureFines);
    NewFineLabel->setVisible(UseFutureFines);
    PageControl3->setCurrentIndex(pgLoans);
}

void TCheckIOForm::lowerPagesForTab()
{
    if (InitOp >= opMaintOut)
        return;
    if (TopPg->currentIndex() == opReserve) {
        if (!lowerListsShown())
            return;
        if (!PageControl3->isTabVisible(pgBorrowerRes)) {
            PageControl3->setTabVisible(pgBorrowerRes, true);
            guarded([this] { RefreshBorrowerReservations(); });
        }
        if (!PageControl3->isTabVisible(pgItemRes)) {
            PageControl3->setTabVisible(pgItemRes, true);
            guarded([this] { RefreshItemReservations(); });
        }
        PageControl3->setCurrentIndex(pgItemRes);
        return;
    }
    if (HideTransactionTables) {
        PageControl3->setTabVisible(pgBorrowerRes, false);
        PageControl3->setTabVisible(pgItemRes, false);
    }
    PageControl3->setCurrentIndex(pgLoans);
}

void TCheckIOForm::SetPageCount(int count, QTabWidget *tabs, int tab)
{
    QString caption = tabs->tabText(tab).section(QLatin1Char('('), 0, 0);
    if (count >= 0)
        caption += QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
    tabs->setTabText(tab, caption);
}

void TCheckIOForm::SetItemLoanedFlag(const QString &id, const QString &flag)
{
    const bool loaned = flag == QLatin1String("Y");
    if (DM->UseBaskets && I_IsBasket)
        // A kit not lent is NULL, as check-in leaves it.
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + KITS + QStringLiteral(" SET ") +
                                KitLoanedColumn(*DM) +
                                (loaned ? QStringLiteral("='Y'") : QStringLiteral("=NULL")) +
                                QStringLiteral(" WHERE KIT_ID=") + q(id));
    else
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") +
                                DM->ItemLoanedField +
                                (loaned ? QStringLiteral("='Y'") : QStringLiteral("='N'")) +
                                QStringLiteral(" WHERE ID=") + q(id));
}

TDM::TFill TCheckIOForm::activeLoansFill(const QVariant &idno) const
{
    QString sql = DM->GetLoanQuery(TDM::ArgSlot);
    const QString mc = DM->GetFldName(LOAN, QStringLiteral("MAINT_CAL"));
    if (!mc.isEmpty()) {
        if (InitOp >= opMaintOut) {
            sql.insert(sql.indexOf(QStringLiteral(" FROM ")), QStringLiteral(", A.") + mc);
            sql.insert(sql.indexOf(QStringLiteral(" ORDER BY ")),
                       QStringLiteral(" AND A.") + mc +
                           (InitOp <= opMaintIn ? QStringLiteral("='M'") : QStringLiteral("='C'")));
        } else if (DM->IsMainCaliSystem) {
            // Equipment away for maintenance or calibration is no loan.
            sql.insert(sql.indexOf(QStringLiteral(" ORDER BY ")),
                       QStringLiteral(" AND A.") + mc + QStringLiteral(" IS NULL"));
        }
    }
    return {DM->ClientDataSet4, "ExecSQL", sql, {idno}};
}

TDM::TFill TCheckIOForm::overdueCountFill(const QVariant &idno) const
{
    return {DM->TmpClientDataSet,
            "ExecSQLTmp",
            QStringLiteral("SELECT COUNT(*) FROM (SELECT ID FROM ") + LOAN +
                QStringLiteral(" WHERE BOR_IDNO=? AND ") + DM->LoanReturnDateField +
                QStringLiteral(" IS NULL AND ") + DM->LoanDueDateField + QStringLiteral("<") +
                q(DateToSQLText(Clock::today())) + QStringLiteral(")"),
            {idno}};
}

TDM::TFill TCheckIOForm::historyFill(const QVariant &idno) const
{
    return {DM->ClientDataSet5, "ExecSQL", DM->GetLoanHistoryQuery(TDM::ArgSlot), {idno}};
}

TDM::TFill TCheckIOForm::finesFill(const QVariant &idno) const
{
    return {DM->ClientDataSet6, "ExecSQL", DM->GetFineQuery(TDM::ArgSlot), {idno}};
}

TDM::TFill TCheckIOForm::borrowerReservationsFill(const QVariant &idno) const
{
    return {DM->ClientDataSet10, "ExecSQL", DM->GetReservationQuery(TDM::ArgSlot), {idno}};
}

QList<TDM::TFill> TCheckIOForm::borrowerListFills(const QVariant &idno) const
{
    // What RefreshActiveLoans, RefreshLoanHistory, RefreshFines and
    // RefreshBorrowerReservations read for the borrower.
    QList<TDM::TFill> f{activeLoansFill(idno), overdueCountFill(idno), borrowerReservationsFill(idno)};
    if (!HideTransactionTables && lowerListsShown())
        f << historyFill(idno) << finesFill(idno);
    return f;
}

void TCheckIOForm::fillFrom(const TDM::TFill &f)
{
    DM->Fill(f.ds, f.command, f.sql, f.args);
}

void TCheckIOForm::RefreshBorrowerLists()
{
    const TDM::TReadAhead ahead(*DM, B_Idno.isEmpty() ? QList<TDM::TFill>{} : borrowerListFills(B_Idno));
    RefreshActiveLoans();
    RefreshLoanHistory();
    RefreshFines();
    RefreshBorrowerReservations();
}

void TCheckIOForm::RefreshActiveLoans()
{
    {
        const QSignalBlocker b(OverdueCB);
        OverdueCBTag = 1;
        OverdueCB->setChecked(false);
        OverdueCBTag = 0;
    }
    TClientDataSet *ds = DM->ClientDataSet4;
    ds->SetOnFilterRecord({});
    ds->SetFiltered(false);
    if (B_Idno.isEmpty()) {
        closeList(ds, DataSource2, PageControl3, pgLoans);
        loansListChanged();
        return;
    }
    fillFrom(activeLoansFill(B_Idno));
    DataSource2->setDataSet(ds);
    if (lowerListsShown()) {
        const QString title = DM->LibTitleField.toUpper(), notes = DM->LoanNotesField.toUpper();
        const QStringList qty{DM->LoanQtyOutField.toUpper(), DM->LoanQtyInField.toUpper()};
        sizeColumns(DBGrid2, DataSource2, [&](const QString &name, int, int) {
            if (name == QLatin1String("ITEM_ID") || name == QLatin1String("ITEM_IDNO") ||
                name == QLatin1String("ID"))
                return -1;
            if (name == title)
                return 300;
            if (DM->UseQuantity && qty.contains(name))
                return 80;
            if (name == notes)
                return 200;
            return name == QLatin1String("FINE") ? 60 : 120;
        });
    }
    fillFrom(overdueCountFill(B_Idno));
    PatronOverdueLabel->setText(
        DM->TmpClientDataSet->IsEmpty() ? QStringLiteral("0") : DM->TmpClientDataSet->Fields(0)->AsString());
    loansListChanged();
    ds->First();
    if (!I_Id.isEmpty())
        ds->Locate(QStringLiteral("ITEM_ID"), I_Id.toInt());
}

void TCheckIOForm::loansListChanged()
{
    TClientDataSet *ds = DM->ClientDataSet4;
    const int n = ds->Active() ? ds->RecordCount() : 0;
    SetPageCount(n, PageControl3, pgLoans);
    // Every button of the list acts on its rows; Remove Qty only on a row that counts.
    for (QPushButton *b : ReturnBtn->parentWidget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        b->setEnabled(n > 0);
    if (auto *removeQty = ReturnBtn->parentWidget()->findChild<QPushButton *>(QStringLiteral("RemoveQtyBtn")))
        removeQty->setEnabled(
            n > 0 && DM->UseQuantity &&
            fieldText(ds, DM->ItemTypeField).compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) != 0);
    PatronLoansLabel->setText(B_Idno.isEmpty() ? QString() : QString::number(n));
    if (n > 0)
        RecalcFutureFines();
    else if (DM->UseFines)
        Fine = 0, UpdateFutureFinesPanel();
}

void TCheckIOForm::OverdueCBClick()
{
    if (OverdueCBTag != 0)
        return;
    TClientDataSet *ds = DM->ClientDataSet4;
    if (OverdueCB->isChecked()) {
        const QString due = DM->LoanDueDateField;
        ds->SetOnFilterRecord([due](TClientDataSet &d) {
            TField *f = d.FindField(due);
            return f && !f->IsNull() && f->AsDate() < Clock::today();
        });
        ds->SetFiltered(true);
    } else {
        ds->SetOnFilterRecord({});
        ds->SetFiltered(false);
    }
    DataSource2->setDataSet(ds);
}

void TCheckIOForm::RefreshLoanHistory()
{
    if (HideTransactionTables || !lowerListsShown())
        return;
    TClientDataSet *ds = DM->ClientDataSet5;
    if (B_Idno.isEmpty()) {
        closeList(ds, DataSource3, PageControl3, pgHistory);
        return;
    }
    fillFrom(historyFill(B_Idno));
    DataSource3->setDataSet(ds);
    const QString title = DM->LibTitleField.toUpper(), notes = DM->LoanNotesField.toUpper();
    sizeColumns(DBGrid3, DataSource3, [&](const QString &name, int, int) {
        if (name == QLatin1String("ITEM_ID") || name == QLatin1String("ITEM_IDNO") ||
            name == QLatin1String("ID"))
            return -1;
        return name == title ? 300 : name == notes ? 200 : 120;
    });
    SetPageCount(ds->RecordCount(), PageControl3, pgHistory);
}

void TCheckIOForm::RefreshFines()
{
    if (HideTransactionTables || !lowerListsShown())
        return;
    TClientDataSet *ds = DM->ClientDataSet6;
    if (B_Idno.isEmpty()) {
        closeList(ds, DataSource4, PageControl3, pgFines);
        return;
    }
    fillFrom(finesFill(B_Idno));
    DataSource4->setDataSet(ds);
    const QString note = DM->GetFldName(FINES, QStringLiteral("NOTE")).toUpper();
    sizeColumns(DBGrid4, DataSource4, [&](const QString &name, int, int) {
        return name == QLatin1String("ID") ? -1 : name == note ? 200 : 120;
    });
    SetPageCount(ds->RecordCount(), PageControl3, pgFines);
}

void TCheckIOForm::RefreshBorrowerReservations()
{
    TClientDataSet *ds = DM->ClientDataSet10;
    if (B_Idno.isEmpty()) {
        Prt3Btn->setEnabled(false);
        Delete3Btn->setEnabled(false);
        closeList(ds, DataSource10, PageControl3, pgBorrowerRes);
        return;
    }
    fillFrom(borrowerReservationsFill(B_Idno));
    DataSource10->setDataSet(ds);
    if (PageControl3->isTabVisible(pgBorrowerRes) && lowerListsShown())
        sizeColumns(DBGrid7, DataSource10, reservationWidth);
    const int n = ds->RecordCount();
    SetPageCount(n, PageControl3, pgBorrowerRes);
    PatronReservedLabel->setText(QString::number(n));
    Prt3Btn->setEnabled(n > 0);
    Delete3Btn->setEnabled(n > 0);
}

TDM::TFill TCheckIOForm::itemReservationsFill(const QVariant &idno) const
{
    const auto r = [](const char *standard) -> QString {
        const QString c = DM->GetFldName(RESERVE, QLatin1String(standard));
        return QStringLiteral(", A.") + (c.isEmpty() ? QString::fromLatin1(standard) : c);
    };
    QString sql = QStringLiteral("SELECT B.") + DM->LibTitleField + QStringLiteral(", C.") +
                  DM->PatronNameField + r("RESERVEDON") + r("AVAILABLEFROM") + r("RESERVEDUNTIL") +
                  r("NOTES");
    if (DM->UseBaskets)
        sql += r("KIT_ID");
    sql += QStringLiteral(", A.ID FROM ") + RESERVE + QStringLiteral(" A JOIN ") + INVENTORY +
           QStringLiteral(" B ON A.IDNO=B.IDNO JOIN ") + BORROWERS +
           QStringLiteral(" C ON A.BOR_IDNO=C.BOR_IDNO WHERE A.IDNO=? ORDER BY A.ID DESC");
    return {DM->ClientDataSet11, "ExecSQL", sql, {idno}};
}

bool TCheckIOForm::itemReservationsShown() const
{
    return PageControl3->isTabVisible(pgItemRes) && lowerListsShown();
}

void TCheckIOForm::RefreshItemReservations()
{
    if (!itemReservationsShown())
        return;
    TClientDataSet *ds = DM->ClientDataSet11;
    if (I_Idno.isEmpty()) {
        Prt4Btn->setEnabled(false);
        Delete4Btn->setEnabled(false);
        closeList(ds, DataSource11, PageControl3, pgItemRes);
        return;
    }
    fillFrom(itemReservationsFill(I_Idno));
    DataSource11->setDataSet(ds);
    sizeColumns(DBGrid8, DataSource11, reservationWidth);
    const int n = ds->RecordCount();
    SetPageCount(n, PageControl3, pgItemRes);
    Prt4Btn->setEnabled(n > 0);
    Delete4Btn->setEnabled(n > 0);
}

void TCheckIOForm::DBGrid2CellClick(const QModelIndex &index)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (index.isValid())
        ds->SetRecNo(index.row() + 1);
    if (!DM->UseQuantity)
        return;
    if (auto *removeQty = ReturnBtn->parentWidget()->findChild<QPushButton *>(QStringLiteral("RemoveQtyBtn")))
        removeQty->setEnabled(
            fieldText(ds, DM->ItemTypeField).compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) != 0);
    if (!I_Id.isEmpty() && fieldText(ds, QStringLiteral("ITEM_ID")) == I_Id) {
        I_LoanId = fieldText(ds, QStringLiteral("ID"));
        QtyOutUpDown->setValue(StrToIntOrZero(fieldText(ds, DM->LoanQtyOutField)) -
                               StrToIntOrZero(fieldText(ds, DM->LoanQtyInField)));
    }
}

void TCheckIOForm::ShowSelectedLoanNotes()
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (TopPg->currentIndex() != 1)
        return;
    QString notes;
    if (ds->Active() && !ds->IsEmpty()) {
        if (I_Id.isEmpty() || fieldText(ds, QStringLiteral("ITEM_ID")) != I_Id)
            return;
        notes = fieldText(ds, DM->LoanNotesField);
    }
    showLoanNotes(notes);
}

void TCheckIOForm::showLoanNotes(const QString &notes)
{
    SetBoxText(LoanNotesEd, notes);
    FLoanNotesShown = LoanNotesEd->text();
}

void TCheckIOForm::DBGrid2DblClick(const QModelIndex &index)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (index.isValid())
        ds->SetRecNo(index.row() + 1);
    const QString itemId = fieldText(ds, QStringLiteral("ITEM_ID"));
    const QString loanBarcode = fieldText(ds, QStringLiteral("I_BARCODE"));
    if (InitOp == opMaintOut || InitOp == opCaliOut) {
        const bool maint = InitOp == opMaintOut;
        InitOp = maint ? opMaintIn : opCaliIn;
        TopPg->setTabText(1, maint ? QStringLiteral("MAINTENANCE CHECK IN")
                                   : QStringLiteral("CALIBRATION CHECK IN"));
        TopPg->setTabVisible(1, true);
        TopPg->setCurrentIndex(1);
        TopPg->setTabVisible(0, false);
        const QString itemTab = maint ? QStringLiteral("Maintenance") : QStringLiteral("Calibration");
        for (int i = 0; i < PageControl1->count(); ++i)
            if (PageControl1->tabText(i) == itemTab)
                PageControl1->setTabVisible(i, true);
        SetDeskMode();
    } else if (TopPg->currentIndex() == opCheckOut) {
        TopPg->setCurrentIndex(opCheckIn);
        SetDeskMode();
    } else if (TopPg->currentIndex() == opRenew) {
        SetCheckOutDates();
    }
    guarded([&] {
        DM->ExecQueryTmp2(QStringLiteral("SELECT ") + DM->ItemBarcodeField + QStringLiteral(" FROM ") +
                          ITEMS + QStringLiteral(" WHERE ID=") + q(itemId));
        TClientDataSet *t = DM->TmpClientDataSet2;
        t->First();
        // A unit whose ITEMS row is gone is still known by the loan's barcode.
        const QString code = t->IsEmpty() ? loanBarcode : t->Fields(0)->AsString();
        t->Close();
        DBGrid2Tag = 1;
        BarcodeTimerTag = 1;
        SetScanText(code);
        BarcodeTimerTag = 0;
    });
    BarcodeTimerTimer();
}

namespace {
// The reservation of the grid's current row, deleted once the operator
// agrees; then afterwards runs. False when nothing was deleted.
bool deleteReservation(QTableView *grid, TClientDataSet *ds, const std::function<void()> &afterwards)
{
    if (!ds->Active() || ds->IsEmpty())
        return false;
    if (grid->currentIndex().isValid())
        ds->SetRecNo(grid->currentIndex().row() + 1);
    const int id = StrToIntOrZero(fieldText(ds, QStringLiteral("ID")));
    if (!ConfirmAction(QStringLiteral("Are you sure you want to Permanently Delete this Reservation?")))
        return false;
    DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE ID=") +
                            q(QString::number(id)));
    afterwards();
    MessageDlg(QStringLiteral("Reservation deleted."), mtInformation, mbOK);
    return true;
}
} // namespace

void TCheckIOForm::Delete3BtnClick()
{
    guarded([this] {
        deleteReservation(DBGrid7, DM->ClientDataSet10, [this] {
            RefreshBorrowerReservations();
            RefreshItemReservations();
        });
    });
}

void TCheckIOForm::Delete4BtnClick()
{
    guarded([this] {
        deleteReservation(DBGrid8, DM->ClientDataSet11, [this] {
            // The holds move up to the next reservations of the item (or the shown kit).
            LoadCurrentReservations(DM->UseBaskets && I_IsBasket && !I_BasketId.isEmpty() ? I_BasketId
                                                                                          : I_Idno);
            ActivateReservations(DM->ClientDataSet3);
            RefreshItemReservations();
            RefreshBorrowerReservations();
        });
    });
}
