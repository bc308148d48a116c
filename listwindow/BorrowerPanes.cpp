/*
 * Shows one borrower's loans, history, fines and reservations as tabs, each a grid over a data set
 * the caller supplies. Show stores the borrower and runs LoadPane for the wanted panes: PaneFill
 * builds the statement, DM->Fill runs it, then the model, column widths, tab count and fine figure
 * follow. ShowFills hands out the same statements without running them. Grids, models, sets and
 * captions are indexed by the TBorrowerPane value, whereas tab positions follow Spec.Panes and
 * must be asked from PageOf.
 */
#include "BorrowerPanes.h"

#include "AmountDelegate.h"
#include "DataModule.h"
#include "DataSetModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Amounts drawn only while fines are on.
TAmountDelegate *amountCells(const QStringList &columns, bool nonZeroIsRed, QObject *parent)
{
    auto *d = new TAmountDelegate(columns, nonZeroIsRed, parent);
    // Evaluated whenever the delegate asks, so switching fines on or off needs no new delegate.
    d->Active = [] { return DM && DM->UseFines; };
    return d;
}

// Widths by column name; below 0 hides the column.
int paneWidth(TBorrowerPane p, const QString &name)
{
    if (name == QLatin1String("ID"))
        return -1;
    // Fines columns are settled here, before the loan and item names below are compared. Both
    // sides of each comparison are upper case, as SizeColumns passes the name that way.
    if (p == TBorrowerPane::Fines)
        return name == DM->GetFldName(FINES, QStringLiteral("NOTE")).toUpper() ? 200 : 120;
    if (name == QLatin1String("ITEM_ID") || name == QLatin1String("ITEM_IDNO"))
        return -1;
    if (name == DM->LibTitleField.toUpper())
        return 300;
    if (name == DM->LoanNotesField.toUpper())
        return 200;
    if (p == TBorrowerPane::Loans && DM->UseQuantity &&
        (name == DM->LoanQtyOutField.toUpper() || name == DM->LoanQtyInField.toUpper()))
        return 80;
    return p == TBorrowerPane::Loans && name == QLatin1String("FINE") ? 60 : 120;
}
} // namespace

TBorrowerPanes::TBorrowerPanes(const TBorrowerPanesSpec &spec, QWidget *parent)
    : QTabWidget(parent), Spec(spec)
{
    // With Panes {Fines, Loans} the fines become page 0 yet stay at array index 2, and the loans
    // become page 1 at index 0.
    for (TBorrowerPane p : Spec.Panes) {
        const int i = int(p);
        QVBoxLayout *buttons = nullptr;
        AddListPage(Spec.Captions[i], Spec.Sets[i], FGrids[i], FModels[i], Spec.Buttons ? &buttons : nullptr);
        FButtons[i] = buttons;
    }
    if (QTableView *g = Grid(TBorrowerPane::Loans))
        g->setItemDelegate(amountCells({QStringLiteral("FINE")}, true, g));
    if (QTableView *g = Grid(TBorrowerPane::Fines)) {
        g->setItemDelegate(amountCells(
            {DM ? DM->GetFldName(FINES, QStringLiteral("AMOUNT")) : QStringLiteral("AMOUNT")}, false, g));
        if (Spec.Figures) {
            auto *strip = new QHBoxLayout;
            BalanceLabel = new QLabel(Spec.OwedCaption);
            BalanceAmount = new QLabel;
            strip->addWidget(BalanceLabel);
            strip->addWidget(BalanceAmount);
            strip->addStretch();
            // Item 0 of the page's layout is the left column, because AddListPage adds it before
            // the buttons; changing that order would misplace the strip or make the cast fail.
            auto *column = qobject_cast<QVBoxLayout *>(g->parentWidget()->layout()->itemAt(0)->layout());
            column->addLayout(strip);
        }
    }
    // Connected after the pages exist, so adding the first tab does not trigger a load.
    connect(this, &QTabWidget::currentChanged, this, [this](int page) {
        if (!FOnlyCurrent)
            return;
        plainCaptions();
        // A page added separately through AddListPage matches no pane here, so its owner has to
        // load it.
        for (int i = 0; i < 4; ++i)
            if (PageOf(TBorrowerPane(i)) == page)
                LoadPane(TBorrowerPane(i), FBorrower);
    });
}

int TBorrowerPanes::AddListPage(const QString &caption, TClientDataSet *ds, QTableView *&grid,
                                TDataSetModel *&model, QVBoxLayout **buttons)
{
    // The grid with what goes under it on the left, the button column on the right.
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    if (!buttons)
        row->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    row->addLayout(left, 1);
    model = new TDataSetModel(ds, this);
    model->setReadOnly(true);
    grid = new QTableView(page);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->setModel(model);
    left->addWidget(grid, 1);
    if (buttons) {
        *buttons = new QVBoxLayout;
        row->addLayout(*buttons);
    }
    // The grid's current row and its set's current row are one, whichever
    // moved: a button beside the list acts on the row the operator sees.
    QTableView *g = grid;
    TDataSetModel *m = model;
    // The selection model comes into being with setModel, so this must follow it. A later setModel
    // on the grid would leave the connection on the old one; LoadPane therefore changes the data
    // set inside the model instead.
    connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [m](const QModelIndex &cur) {
        TClientDataSet *d = m->dataSet();
        // Rows count from 0 and RecNo from 1: row 4 is record 5. Comparing first stops the two
        // handlers from calling each other endlessly.
        if (cur.isValid() && d && d->Active() && cur.row() + 1 != d->RecNo())
            d->SetRecNo(cur.row() + 1);
    });
    connect(m, &TDataSetModel::currentRowChanged, this, [g, m](int r) {
        if (r >= 0 && r < m->rowCount() && g->currentIndex().row() != r)
            g->selectRow(r);
    });
    return addTab(page, caption + QStringLiteral("(0)"));
}

int TBorrowerPanes::PageOf(TBorrowerPane p) const
{
    // Looked up through the grid's parent page, so the index stays right when tabs are inserted or
    // moved.
    return Grid(p) ? indexOf(Grid(p)->parentWidget()) : -1;
}

TFill TBorrowerPanes::PaneFill(TBorrowerPane p, const QVariant &borIdno) const
{
    QString sql;
    // Each statement carries ArgSlot where the borrower belongs, and the value travels in the
    // argument list. That lets one text serve a real number as well as a reference.
    switch (p) {
    case TBorrowerPane::Loans:
        sql = DM->GetLoanQuery(TDM::ArgSlot);
        if (Spec.LoanQuery)
            sql = Spec.LoanQuery(sql);
        break;
    case TBorrowerPane::History:
        sql = DM->GetLoanHistoryQuery(TDM::ArgSlot);
        break;
    case TBorrowerPane::Fines:
        sql = DM->GetFineQuery(TDM::ArgSlot);
        break;
    case TBorrowerPane::Reservations:
        sql = DM->GetReservationQuery(TDM::ArgSlot);
    }
    return {DataSet(p), "ExecSQL", sql, {borIdno}};
}

void TBorrowerPanes::plainCaptions()
{
    for (int i = 0; i < 4; ++i)
        if (Has(TBorrowerPane(i)))
            SetCount(this, PageOf(TBorrowerPane(i)), -1);
}

void TBorrowerPanes::Show(const QString &borIdno, bool onlyCurrent)
{
    // Both fields are set before loading because the tab-change handler reads them later.
    FBorrower = borIdno;
    FOnlyCurrent = onlyCurrent;
    if (onlyCurrent)
        plainCaptions();
    for (int i = 0; i < 4; ++i) {
        const auto p = TBorrowerPane(i);
        if (Has(p) && (!onlyCurrent || PageOf(p) == currentIndex()))
            LoadPane(p, borIdno);
    }
}

QList<TFill> TBorrowerPanes::ShowFills(const QVariant &borIdno, bool onlyCurrent) const
{
    QList<TFill> fills;
    for (int i = 0; i < 4 && borIdno.isValid(); ++i) {
        const auto p = TBorrowerPane(i);
        // The same choice of panes as in Show and LoadPane; a change to one must be made in the
        // other, or statements read ahead would no longer match those run.
        if (Has(p) && DataSet(p) && (!onlyCurrent || PageOf(p) == currentIndex()))
            fills << PaneFill(p, borIdno);
    }
    return fills;
}

void TBorrowerPanes::LoadPane(TBorrowerPane p, const QString &borIdno)
{
    TClientDataSet *ds = DataSet(p);
    if (!ds)
        return;
    if (borIdno.isEmpty()) {
        // An emptied list keeps its columns: the next borrower's has the same.
        if (ds->Active())
            ds->EmptyDataSet();
        Model(p)->setDataSet(ds);
        SetCount(this, PageOf(p), 0);
        if (p == TBorrowerPane::Fines)
            showFigures(QString());
        return;
    }
    const TFill f = PaneFill(p, borIdno);
    DM->Fill(f.ds, f.command, f.sql, f.args);
    // The recalculation needs the fines setting, the caller's wish and a FINE column in the
    // result; otherwise the column keeps what the query returned.
    if (p == TBorrowerPane::Loans && Spec.FineColumn && DM->UseFines && UseFutureFines &&
        ds->FindField(QStringLiteral("FINE"))) {
        DM->ReCalcFines(borIdno, ds, QString(), QString());
        // Returns to the first record after the recalculation, so the list starts at its top.
        ds->First();
    }
    Model(p)->setDataSet(ds);
    // Widths go by the model's fields, so the model must have the filled set first.
    SizeColumns(p);
    SetCount(this, PageOf(p), ds->RecordCount());
    if (p == TBorrowerPane::Fines)
        showFigures(borIdno);
}

void TBorrowerPanes::showFigures(const QString &borIdno)
{
    // Without Figures the constructor makes no labels, and the lines below would use null
    // pointers.
    if (!Spec.Figures)
        return;
    // Only while fines are on; without a borrower the figure is cleared.
    FFinesShown = !borIdno.isEmpty() && DM->UseFines;
    FFines = FFinesShown ? Spec.Figures(borIdno) : TBorrowerFines{};
    BalanceLabel->setText(BalanceCaption());
    BalanceAmount->setText(BalanceText());
    // Sent on clearing too, so listeners can drop a figure they still show.
    emit FinesChanged();
}

QString TBorrowerPanes::BalanceCaption() const
{
    // A balance of -12.5 is owed and 3 is credit; 0 keeps the owed caption. The sign shows only
    // here, since Amount drops it.
    return FFinesShown && FFines.Balance > 0 ? Spec.CreditCaption : Spec.OwedCaption;
}

QString TBorrowerPanes::BalanceText() const
{
    return FFinesShown ? Amount(FFines.Balance) : QString();
}

QString TBorrowerPanes::FutureText() const
{
    return FFinesShown ? Amount(FFines.Future) : QString();
}

bool TBorrowerPanes::SelectCurrent(TBorrowerPane p)
{
    TClientDataSet *ds = DataSet(p);
    if (!ds || !ds->Active() || ds->IsEmpty())
        return false;
    const QModelIndex cur = Grid(p)->currentIndex();
    // The grid's row wins over the set's. With no current row in the grid the set stays where it
    // is, and the result is still true.
    if (cur.isValid() && cur.row() + 1 != ds->RecNo())
        ds->SetRecNo(cur.row() + 1);
    return true;
}

TClientDataSet *TBorrowerPanes::NewSet(QObject *owner)
{
    auto *ds = new TClientDataSet(owner);
    if (DM) {
        ds->setConnection(DM->SQLConnection1);
        ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    }
    return ds;
}

QString TBorrowerPanes::Amount(double v)
{
    return QLocale().toCurrencyString(qAbs(v), QLocale().currencySymbol(), 2);
}

void TBorrowerPanes::SetCount(QTabWidget *tabs, int page, int count)
{
    if (page < 0)
        return;
    // "Active Loans(0)" with count 3 becomes "Active Loans(3)". The cut is at the first bracket,
    // so a caption must not contain one of its own.
    QString caption = tabs->tabText(page).section(QLatin1Char('('), 0, 0);
    if (count >= 0)
        caption += QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
    tabs->setTabText(page, caption);
}

void TBorrowerPanes::SizeColumns(TBorrowerPane p)
{
    QTableView *g = Grid(p);
    if (p == TBorrowerPane::Reservations) {
        SizeReservationColumns(g);
        return;
    }
    const int n = Model(p)->columnCount();
    for (int i = 0; i < n; ++i) {
        const TField *f = Model(p)->fieldOfColumn(i);
        const int w = paneWidth(p, f ? f->FieldName().toUpper() : QString());
        // Set in both directions, so a column hidden for an earlier result reappears when another
        // field takes its place.
        g->setColumnHidden(i, w < 0);
        if (w >= 0)
            g->setColumnWidth(i, w);
    }
}

void TBorrowerPanes::SizeReservationColumns(QTableView *grid)
{
    // Title 300, then 120, the third from the end 200, the second from the
    // end 80, the last (ID) hidden.
    const int n = grid->model()->columnCount();
    for (int i = 0; i < n; ++i) {
        // With 7 columns the widths are 300, 120, 120, 120, 200, 80 and hidden. Positions from the
        // end are tested first, so with 3 columns the first one gets 200 instead of 300.
        const int w = i == n - 1 ? -1 : i == n - 2 ? 80 : i == n - 3 ? 200 : i == 0 ? 300 : 120;
        grid->setColumnHidden(i, w < 0);
        if (w >= 0)
            grid->setColumnWidth(i, w);
    }
}
