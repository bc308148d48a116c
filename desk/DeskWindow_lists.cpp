// The desk's lower lists: the borrower's panes with the desk's buttons beside
// each and the item's reservations after them; the counters of the borrower
// tab; and the Active Loans grid's click and double-click.
#include "BorrowerPanes.h"
#include "CheckIn.h"
#include "CheckOut.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "DeskWarnings.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "NewButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

namespace {
// Tab positions in PageControl3: the panes of TBorrowerPanes first, then the item page that
// buildLowerPages adds last. Captions, counts and visibility all go by these numbers, so a page
// added or moved has to be reflected here.
enum { pgLoans, pgHistory, pgFines, pgBorrowerRes, pgItemRes };

// Shows a list as empty: drops its rows, binds the model again so the grid follows, and sets the
// count in the caption to 0.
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

// Builds the tabs, takes the grids and models out of TBorrowerPanes into the desk's own members
// and wires the buttons. It copes with a missing DM, leaving the data sets unset. The loans pane's
// button column is returned so that the caller can add further buttons to it.
QVBoxLayout *TCheckIOForm::buildLowerPages()
{
    TBorrowerPanesSpec spec;
    if (DM) {
        // The order follows the panes: loans, history, fines, reservations. The refresh methods
        // below use the same data sets by name, so the two must agree.
        spec.Sets[0] = DM->ClientDataSet4;
        spec.Sets[1] = DM->ClientDataSet5;
        spec.Sets[2] = DM->ClientDataSet6;
        spec.Sets[3] = DM->ClientDataSet10;
    }
    spec.Captions[3] = QStringLiteral("Reservation - Borrower");
    spec.Buttons = true;
    // Called back whenever the pane needs its SQL, so the mode in InitOp at that moment counts,
    // not the one at the time of building.
    spec.LoanQuery = [this](const QString &sql) { return activeLoansQuery(sql); };
    PageControl3 = new TBorrowerPanes(spec, this);
    using P = TBorrowerPane;
    DBGrid2 = PageControl3->Grid(P::Loans);
    DataSource2 = PageControl3->Model(P::Loans);
    DBGrid3 = PageControl3->Grid(P::History);
    DataSource3 = PageControl3->Model(P::History);
    DBGrid4 = PageControl3->Grid(P::Fines);
    DataSource4 = PageControl3->Model(P::Fines);
    DBGrid7 = PageControl3->Grid(P::Reservations);
    DataSource10 = PageControl3->Model(P::Reservations);
    QVBoxLayout *byItem = nullptr;
    // Hands back the grid, the model and the button column through its last three arguments;
    // byItem is null until this has run and is used for the buttons further down.
    PageControl3->AddListPage(QStringLiteral("Reservation - Item"), DM ? DM->ClientDataSet11 : nullptr,
                              DBGrid8, DataSource11, &byItem);

    QVBoxLayout *loanButtons = PageControl3->Buttons(P::Loans);
    // The parent given here matters later: loansListChanged and DBGrid2CellClick search the
    // children of ReturnBtn's parent to find the list's buttons.
    ReturnBtn = NewButton(QStringLiteral("Return"), {DBGrid2->parentWidget(), loanButtons});
    ReturnAllBtn = NewButton(QStringLiteral("Return All"), {DBGrid2->parentWidget(), loanButtons});
    PrtBtn = NewButton(QStringLiteral("Print"), {loanButtons->parentWidget(), loanButtons});
    OverdueCB = new QCheckBox(QStringLiteral("Overdue"), DBGrid2->parentWidget());
    OverdueCB->setToolTip(QStringLiteral("Show overdue loans only"));
    loanButtons->addWidget(OverdueCB);
    loanButtons->addStretch();
    connect(OverdueCB, &QCheckBox::toggled, this, &TCheckIOForm::OverdueCBClick);
    connect(PrtBtn, &QPushButton::clicked, this, &TCheckIOForm::PrtBtnClick);
    connect(DBGrid2, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGrid2CellClick(i); });
    // The notes and the dates follow the list's current loan.
    if (DM)
        connect(DM->ClientDataSet4, &TClientDataSet::afterScroll, this, [this] {
            ShowSelectedLoanNotes();
            const int tab = TopPg->currentIndex();
            // The dates follow the row only on tabs 1 and 2, check in and renew, where an existing
            // loan is handled. On check out they belong to the new loan and must not be
            // overwritten by scrolling.
            if ((tab == 1 || tab == 2) && (!B_Idno.isEmpty() || !I_Id.isEmpty()))
                showLoanDates(true);
        });
    connect(DBGrid2, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { DBGrid2DblClick(i); });

    PageControl3->Buttons(P::History)->addStretch();
    QVBoxLayout *fines = PageControl3->Buttons(P::Fines);
    AddFineBtn = NewButton(QStringLiteral("Add Fine"), {fines->parentWidget(), fines});
    LostFineBtn = NewButton(QStringLiteral("Item Lost Fine"), {fines->parentWidget(), fines});
    DamagedFineBtn = NewButton(QStringLiteral("Item Damaged Fine"), {fines->parentWidget(), fines});
    Pay1Btn = NewButton(QStringLiteral("Pay Now"), {fines->parentWidget(), fines});
    fines->addStretch();
    connect(AddFineBtn, &QPushButton::clicked, this, &TCheckIOForm::AddFineBtnClick);
    connect(LostFineBtn, &QPushButton::clicked, this, &TCheckIOForm::LostFineBtnClick);
    connect(DamagedFineBtn, &QPushButton::clicked, this, &TCheckIOForm::DamagedFineBtnClick);
    connect(Pay1Btn, &QPushButton::clicked, this, &TCheckIOForm::PayBtnClick);

    QVBoxLayout *byBorrower = PageControl3->Buttons(P::Reservations);
    Prt3Btn = NewButton(QStringLiteral("Print"), {byBorrower->parentWidget(), byBorrower});
    Delete3Btn = NewButton(QStringLiteral("Delete"), {byBorrower->parentWidget(), byBorrower});
    byBorrower->addStretch();
    Prt4Btn = NewButton(QStringLiteral("Print"), {byItem->parentWidget(), byItem});
    Delete4Btn = NewButton(QStringLiteral("Delete"), {byItem->parentWidget(), byItem});
    byItem->addStretch();
    connect(Prt3Btn, &QPushButton::clicked, this, &TCheckIOForm::Prt3BtnClick);
    connect(Prt4Btn, &QPushButton::clicked, this, &TCheckIOForm::Prt4BtnClick);
    connect(Delete3Btn, &QPushButton::clicked, this, &TCheckIOForm::Delete3BtnClick);
    connect(Delete4Btn, &QPushButton::clicked, this, &TCheckIOForm::Delete4BtnClick);
    // Off until the desk shows what they act on.
    for (QPushButton *b :
         {PrtBtn, AddFineBtn, LostFineBtn, DamagedFineBtn, Pay1Btn, Prt3Btn, Delete3Btn, Prt4Btn, Delete4Btn})
        b->setEnabled(false);
    connect(BitBtn16, &QPushButton::clicked, this, &TCheckIOForm::BitBtn16Click);
    return loanButtons;
}

bool TCheckIOForm::lowerListsShown() const
{
    // isHidden is true only after an explicit hide, whereas isVisible would also be false while
    // the window itself is not on screen yet. Lists can thus be filled before the desk is shown.
    return !PageControl3->isHidden();
}

// Sets captions and visible pages for the mode in InitOp. The rules run from general to special
// and later ones win, so their order matters.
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
    // Starts from everything visible, so that pages hidden by an earlier call in another mode come
    // back.
    for (int page = pgLoans; page <= pgItemRes; ++page)
        PageControl3->setTabVisible(page, true);
    if (!DM->UseFines)
        PageControl3->setTabVisible(pgFines, false);
    if (HideTransactionTables) {
        PageControl3->setTabVisible(pgHistory, false);
        PageControl3->setTabVisible(pgFines, false);
        // With the tables hidden, the reservation pages stay only if the desk was opened for
        // reserving; lowerPagesForTab brings them in when the operator changes to that tab later.
        PageControl3->setTabVisible(pgBorrowerRes, InitOp == opReserve);
        PageControl3->setTabVisible(pgItemRes, InitOp == opReserve);
    }
    // Maintenance and calibration have neither fines nor reservations, which leaves the loans page
    // and, unless the tables are hidden, the history.
    if (InitOp >= opMaintOut) {
        OverdueCB->hide();
        for (int page : {pgFines, pgBorrowerRes, pgItemRes})
            PageControl3->setTabVisible(page, false);
    }
    if (IsSimpleMode)
        for (QWidget *w : std::initializer_list<QWidget *>{OverdueCB, PrtBtn, AddFineBtn, LostFineBtn,
                                                           DamagedFineBtn, Pay1Btn})
            w->hide();
    // The FINE column in red only while the lists are shown in full.
    if (HideTransactionTables)
        DBGrid2->setItemDelegate(new QStyledItemDelegate(DBGrid2));
    FineLabel1Panel->setVisible(DM->UseFines);
    FineLabelPanel->setVisible(DM->UseFines);
    Label40->setVisible(UseFutureFines);
    NewFineLabel->setVisible(UseFutureFines);
    PageControl3->setCurrentIndex(pgLoans);
}

// Follows the operation tab: reserving brings the item's reservations to the front, every other
// tab the active loans. The maintenance and calibration modes keep the pages that setUpLowerPages
// chose.
void TCheckIOForm::lowerPagesForTab()
{
    if (InitOp >= opMaintOut)
        return;
    if (TopPg->currentIndex() == opReserve) {
        if (!lowerListsShown())
            return;
        // A page that was hidden may hold old rows or none, so it is read when it appears; one
        // already visible is kept current by the normal refreshes.
        if (!PageControl3->isTabVisible(pgBorrowerRes)) {
            PageControl3->setTabVisible(pgBorrowerRes, true);
            guarded([this] { RefreshBorrowerReservations(); });
        }
        if (!PageControl3->isTabVisible(pgItemRes)) {
            // Must come before the refresh, because RefreshItemReservations returns at once while
            // its page is hidden.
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
    TBorrowerPanes::SetCount(tabs, tab, count);
}

// The meaning of id depends on what is shown: KIT_ID when the item is a kit, otherwise the ID of
// the ITEMS row. The caller has to pass the matching one. Any flag other than "Y" counts as not
// lent.
void TCheckIOForm::SetItemLoanedFlag(const QString &id, const QString &flag)
{
    const bool loaned = flag == QLatin1String("Y");
    if (DM->UseBaskets && I_IsBasket)
        // A kit not lent is NULL, as check-in leaves it.
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + KITS + QStringLiteral(" SET ") +
                                KitLoanedColumn(*DM) +
                                (loaned ? QStringLiteral("='Y'") : QStringLiteral("=NULL")) +
                                QStringLiteral(" WHERE KIT_ID=") + SqlLiteral(id));
    else
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") +
                                DM->ItemLoanedField +
                                (loaned ? QStringLiteral("='Y'") : QStringLiteral("='N'")) +
                                QStringLiteral(" WHERE ID=") + SqlLiteral(id));
}

// Adapts the pane's loan query to the mode by inserting text, so the query must call the loan
// table A and contain " FROM ", a WHERE clause and " ORDER BY ". Without a MAINT_CAL column it is
// returned unchanged.
QString TCheckIOForm::activeLoansQuery(QString sql) const
{
    const QString mc = DM->GetFldName(LOAN, QStringLiteral("MAINT_CAL"));
    if (!mc.isEmpty()) {
        if (InitOp >= opMaintOut) {
            // In maintenance mode "SELECT A.ID FROM LOAN A WHERE A.X=? ORDER BY A.ID" becomes
            // "SELECT A.ID, A.MAINT_CAL FROM LOAN A WHERE A.X=? AND A.MAINT_CAL='M' ORDER BY
            // A.ID". The second position is searched after the first insertion, which has moved
            // it.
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
    return sql;
}

TDM::TFill TCheckIOForm::activeLoansFill(const QVariant &idno) const
{
    return PageControl3->PaneFill(TBorrowerPane::Loans, idno);
}

// Describes the read without running it, so the same fill can be read ahead and then run by
// RefreshActiveLoans. A loan due today is not overdue yet, the same limit as in the filter of
// OverdueCBClick.
TDM::TFill TCheckIOForm::overdueCountFill(const QVariant &idno) const
{
    return {DM->TmpClientDataSet,
            "ExecSQLTmp",
            QStringLiteral("SELECT COUNT(*) FROM (SELECT ID FROM ") + LOAN +
                QStringLiteral(" WHERE BOR_IDNO=? AND ") + DM->LoanReturnDateField +
                QStringLiteral(" IS NULL AND ") + DM->LoanDueDateField + QStringLiteral("<") +
                SqlLiteral(DateToSQLText(Clock::today())) + QStringLiteral(")"),
            {idno}};
}

TDM::TFill TCheckIOForm::historyFill(const QVariant &idno) const
{
    return PageControl3->PaneFill(TBorrowerPane::History, idno);
}

TDM::TFill TCheckIOForm::finesFill(const QVariant &idno) const
{
    return PageControl3->PaneFill(TBorrowerPane::Fines, idno);
}

TDM::TFill TCheckIOForm::borrowerReservationsFill(const QVariant &idno) const
{
    return PageControl3->PaneFill(TBorrowerPane::Reservations, idno);
}

QList<TDM::TFill> TCheckIOForm::borrowerListFills(const QVariant &idno) const
{
    // What RefreshActiveLoans, RefreshLoanHistory, RefreshFines and
    // RefreshBorrowerReservations read for the borrower.
    QList<TDM::TFill> f{activeLoansFill(idno), overdueCountFill(idno), borrowerReservationsFill(idno)};
    // The same condition guards RefreshLoanHistory and RefreshFines. Keep the three in step, or
    // lists would be read ahead that nobody loads, or loaded without having been read ahead.
    if (!HideTransactionTables && lowerListsShown())
        f << historyFill(idno) << finesFill(idno);
    return f;
}

void TCheckIOForm::fillFrom(const TDM::TFill &f)
{
    DM->Fill(f.ds, f.command, f.sql, f.args);
}

// Loads the four lists of a borrower together.
void TCheckIOForm::RefreshBorrowerLists()
{
    // Must stay a named variable: it lives to the end of the method and so covers the four
    // refreshes, which ask for the same fills. Without a borrower there is nothing to read ahead,
    // and the refreshes just empty their lists.
    const TDM::TReadAhead ahead(*DM, B_Idno.isEmpty() ? QList<TDM::TFill>{} : borrowerListFills(B_Idno));
    RefreshActiveLoans();
    RefreshLoanHistory();
    RefreshFines();
    RefreshBorrowerReservations();
}

// Loads the open loans, or empties the list when there is no borrower, and brings everything that
// depends on them up to date through loansListChanged.
void TCheckIOForm::RefreshActiveLoans()
{
    {
        // The box is cleared without running OverdueCBClick: the signal is blocked and the tag
        // makes the handler return as well. The filter is removed below, so the new list starts
        // complete.
        const QSignalBlocker b(OverdueCB);
        OverdueCBTag = 1;
        OverdueCB->setChecked(false);
        OverdueCBTag = 0;
    }
    TClientDataSet *ds = DM->ClientDataSet4;
    ds->SetOnFilterRecord({});
    ds->SetFiltered(false);
    PageControl3->LoadPane(TBorrowerPane::Loans, B_Idno);
    if (B_Idno.isEmpty()) {
        loansListChanged();
        return;
    }
    // Counted by the server into TmpClientDataSet, which other queries share, so the figure is
    // taken over at once.
    fillFrom(overdueCountFill(B_Idno));
    PatronOverdueLabel->setText(
        DM->TmpClientDataSet->IsEmpty() ? QStringLiteral("0") : DM->TmpClientDataSet->Fields(0)->AsString());
    loansListChanged();
    // Comes after loansListChanged, which passes the same data set to ReCalcFines; the current row
    // then does not depend on where that leaves it. If the shown unit is among the loans, its row
    // becomes the current one.
    ds->First();
    if (!I_Id.isEmpty())
        ds->Locate(QStringLiteral("ITEM_ID"), I_Id.toInt());
}

// Brings the caption, the buttons, the loan counter and the future fines in line with the rows in
// ClientDataSet4. Anything that changes that list has to call it.
void TCheckIOForm::loansListChanged()
{
    TClientDataSet *ds = DM->ClientDataSet4;
    const int n = ds->Active() ? ds->RecordCount() : 0;
    SetPageCount(n, PageControl3, pgLoans);
    // Every button of the list acts on its rows; Remove Qty only on a row that counts.
    for (QPushButton *b : ReturnBtn->parentWidget()->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        b->setEnabled(n > 0);
    // Has to follow the loop, which has just enabled this button with the rest. It stays on only
    // with quantities in use and a current row whose type is not "UNIQUE", in any case of letters.
    if (auto *removeQty = ReturnBtn->parentWidget()->findChild<QPushButton *>(QStringLiteral("RemoveQtyBtn")))
        removeQty->setEnabled(
            n > 0 && DM->UseQuantity &&
            FieldText(ds, DM->ItemTypeField).compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) != 0);
    PatronLoansLabel->setText(B_Idno.isEmpty() ? QString() : QString::number(n));
    // ReCalcFines runs only when there are rows; for an empty list Fine is set to 0 here, or the
    // panel would go on showing the sum of the previous borrower.
    if (n > 0)
        RecalcFutureFines();
    else if (DM->UseFines)
        Fine = 0, UpdateFutureFinesPanel();
}

// Filters the rows already loaded and sends no query. Page count and buttons are not touched, so
// the caption keeps the number of all loans.
void TCheckIOForm::OverdueCBClick()
{
    if (OverdueCBTag != 0)
        return;
    TClientDataSet *ds = DM->ClientDataSet4;
    if (OverdueCB->isChecked()) {
        // Copied into the filter by value, because the data set goes on calling the filter after
        // this method has returned.
        const QString due = DM->LoanDueDateField;
        ds->SetOnFilterRecord([due](TClientDataSet &d) {
            TField *f = d.FindField(due);
            // A loan without a due date is never taken as overdue, nor is one due today.
            return f && !f->IsNull() && f->AsDate() < Clock::today();
        });
        ds->SetFiltered(true);
    } else {
        ds->SetOnFilterRecord({});
        ds->SetFiltered(false);
    }
    // Bound again so that the grid shows the rows the filter has left.
    DataSource2->setDataSet(ds);
}

void TCheckIOForm::RefreshLoanHistory()
{
    if (HideTransactionTables || !lowerListsShown())
        return;
    PageControl3->LoadPane(TBorrowerPane::History, B_Idno);
}

void TCheckIOForm::RefreshFines()
{
    if (HideTransactionTables || !lowerListsShown())
        return;
    PageControl3->LoadPane(TBorrowerPane::Fines, B_Idno);
}

// Loads the pane with or without a borrower, so old rows go in both cases. Print and Delete are on
// only while there is a row to act on.
void TCheckIOForm::RefreshBorrowerReservations()
{
    TClientDataSet *ds = DM->ClientDataSet10;
    PageControl3->LoadPane(TBorrowerPane::Reservations, B_Idno);
    if (B_Idno.isEmpty()) {
        Prt3Btn->setEnabled(false);
        Delete3Btn->setEnabled(false);
        return;
    }
    const int n = ds->RecordCount();
    PatronReservedLabel->setText(QString::number(n));
    Prt3Btn->setEnabled(n > 0);
    Delete3Btn->setEnabled(n > 0);
}

TDM::TFill TCheckIOForm::itemReservationsFill(const QVariant &idno) const
{
    // Gives the column its name in this database, or the standard one when GetFldName returns
    // nothing: r("NOTES") then adds ", A.NOTES". The leading comma means it can only follow
    // another column.
    const auto r = [](const char *standard) -> QString {
        const QString c = DM->GetFldName(RESERVE, QLatin1String(standard));
        return QStringLiteral(", A.") + (c.isEmpty() ? QString::fromLatin1(standard) : c);
    };
    QString sql = QStringLiteral("SELECT B.") + DM->LibTitleField + QStringLiteral(", C.") +
                  DM->PatronNameField + r("RESERVEDON") + r("AVAILABLEFROM") + r("RESERVEDUNTIL") +
                  r("NOTES");
    if (DM->UseBaskets)
        sql += r("KIT_ID");
    // A.ID has to be in the list because deleteReservation finds the row by it. The joins are
    // inner ones, so a reservation whose title or borrower no longer exists does not appear. The
    // newest comes first.
    sql += QStringLiteral(", A.ID FROM ") + RESERVE + QStringLiteral(" A JOIN ") + INVENTORY +
           QStringLiteral(" B ON A.IDNO=B.IDNO JOIN ") + BORROWERS +
           QStringLiteral(" C ON A.BOR_IDNO=C.BOR_IDNO WHERE A.IDNO=? ORDER BY A.ID DESC");
    return {DM->ClientDataSet11, "ExecSQL", sql, {idno}};
}

bool TCheckIOForm::itemReservationsShown() const
{
    return PageControl3->isTabVisible(pgItemRes) && lowerListsShown();
}

// Reads nothing while the page or the whole lower part is hidden; lowerPagesForTab calls it again
// once the page appears.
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
    // Done after the model has its data set, since the columns to be sized come from there.
    TBorrowerPanes::SizeReservationColumns(DBGrid8);
    const int n = ds->RecordCount();
    SetPageCount(n, PageControl3, pgItemRes);
    Prt4Btn->setEnabled(n > 0);
    Delete4Btn->setEnabled(n > 0);
}

// Makes the clicked row the current loan and, with quantities, adjusts what depends on that row.
void TCheckIOForm::DBGrid2CellClick(const QModelIndex &index)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || ds->IsEmpty())
        return;
    // Grid rows count from 0 and records from 1, so row 0 is record 1.
    if (index.isValid())
        ds->SetRecNo(index.row() + 1);
    if (!DM->UseQuantity)
        return;
    if (auto *removeQty = ReturnBtn->parentWidget()->findChild<QPushButton *>(QStringLiteral("RemoveQtyBtn")))
        removeQty->setEnabled(
            FieldText(ds, DM->ItemTypeField).compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) != 0);
    // With quantities a borrower can have several loans of the same unit, and the click chooses
    // which one is meant. The number offered is what is still out: 5 lent and 2 returned give 3. A
    // row of another unit changes nothing here.
    if (!I_Id.isEmpty() && FieldText(ds, QStringLiteral("ITEM_ID")) == I_Id) {
        I_LoanId = FieldText(ds, QStringLiteral("ID"));
        QtyOutUpDown->setValue(StrToIntOrZero(FieldText(ds, DM->LoanQtyOutField)) -
                               StrToIntOrZero(FieldText(ds, DM->LoanQtyInField)));
    }
}

// Three outcomes on the check in tab: an empty list clears the box, the row of the shown unit puts
// its notes in, and a row of any other unit leaves the box as it is, so scrolling does not wipe
// what belongs to the unit being returned.
void TCheckIOForm::ShowSelectedLoanNotes()
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (TopPg->currentIndex() != 1)
        return;
    QString notes;
    if (ds->Active() && !ds->IsEmpty()) {
        if (I_Id.isEmpty() || FieldText(ds, QStringLiteral("ITEM_ID")) != I_Id)
            return;
        notes = FieldText(ds, DM->LoanNotesField);
    }
    showLoanNotes(notes);
}

void TCheckIOForm::showLoanNotes(const QString &notes)
{
    SetBoxText(LoanNotesEd, notes);
    // Read back from the box instead of copied from notes, so it matches what the box really holds
    // even if that differs from the stored text.
    FLoanNotesShown = LoanNotesEd->text();
}

// Turns a double-click on a loan into a scan of its unit. Check out changes to check in first, and
// the two outgoing service modes change to their incoming ones; on the renew tab only the dates
// are set.
void TCheckIOForm::DBGrid2DblClick(const QModelIndex &index)
{
    TClientDataSet *ds = DM->ClientDataSet4;
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (index.isValid())
        ds->SetRecNo(index.row() + 1);
    // Taken before any tab is changed, so the loan that was clicked stays the one meant even if
    // the change moves the current row.
    const QString itemId = FieldText(ds, QStringLiteral("ITEM_ID"));
    const QString loanBarcode = FieldText(ds, QStringLiteral("I_BARCODE"));
    if (InitOp == opMaintOut || InitOp == opCaliOut) {
        const bool maint = InitOp == opMaintOut;
        // Changes the mode of the desk itself, not just the tab, and nothing in this method sets
        // it back. checkMaintCal and activeLoansQuery go by the new value from here on.
        InitOp = maint ? opMaintIn : opCaliIn;
        TopPg->setTabText(1, maint ? QStringLiteral("MAINTENANCE CHECK IN")
                                   : QStringLiteral("CALIBRATION CHECK IN"));
        // Tab 1 is shown and selected before tab 0 is hidden; hiding the current tab first would
        // make the tab widget choose another one by itself.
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
        // The barcode is looked up by the unit's ID, so one changed since the loan was made is
        // still found.
        DM->ExecQueryTmp2(QStringLiteral("SELECT ") + DM->ItemBarcodeField + QStringLiteral(" FROM ") +
                          ITEMS + QStringLiteral(" WHERE ID=") + SqlLiteral(itemId));
        TClientDataSet *t = DM->TmpClientDataSet2;
        t->First();
        // A unit whose ITEMS row is gone is still known by the loan's barcode.
        const QString code = t->IsEmpty() ? loanBarcode : t->Fields(0)->AsString();
        t->Close();
        // Set before the scan is handled, so that CheckItemReservations does not open its dialog
        // for a unit chosen from this list.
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
    // Moves the data set to the row selected in the grid, so the reservation the operator sees
    // marked is the one deleted.
    if (grid->currentIndex().isValid())
        ds->SetRecNo(grid->currentIndex().row() + 1);
    // Read before the question is asked, so the reservation is fixed whatever happens to the list
    // while the dialog is open.
    const int id = StrToIntOrZero(FieldText(ds, QStringLiteral("ID")));
    if (!ConfirmAction(QStringLiteral("Are you sure you want to Permanently Delete this Reservation?")))
        return false;
    DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE ID=") +
                            SqlLiteral(QString::number(id)));
    // Runs before the message, so the lists behind it no longer show the row. It reloads the data
    // set, which is why the ID had to be taken earlier.
    afterwards();
    MessageDlg(QStringLiteral("Reservation deleted."), mtInformation, mbOK);
    return true;
}
} // namespace

// One reservation can stand in both lists, the borrower's and the item's, so both are read again;
// the second call does nothing while its page is hidden.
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
            // Works on ClientDataSet3, so the reservations have to be loaded just before. Both
            // lists are refreshed only afterwards, so that they show the holds as they are after
            // the move.
            ActivateReservations(DM->ClientDataSet3);
            RefreshItemReservations();
            RefreshBorrowerReservations();
        });
    });
}
