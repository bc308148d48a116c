// The borrower's panes: active loans, loan history, fines and payments and
// reservations as read-only grids with their row counts in the tab captions,
// and the borrower's fine balance under the fines; one tab widget for the
// desk, the borrower lists and the loans window.
#pragma once

#include "SqlBatch.h"

#include <QTabWidget>
#include <functional>

class QLabel;
class QTableView;
class QVBoxLayout;
class TClientDataSet;
class TDataSetModel;

enum class TBorrowerPane { Loans, History, Fines, Reservations };

// What the borrower owes: the FINES balance (negative = owed) and the fines
// the overdue open loans would incur now (0 or negative).
struct TBorrowerFines {
    double Balance = 0, Future = 0;
};

struct TBorrowerPanesSpec {
    QList<TBorrowerPane> Panes{TBorrowerPane::Loans, TBorrowerPane::History, TBorrowerPane::Fines,
                               TBorrowerPane::Reservations};
    // The set each pane reads into, by TBorrowerPane.
    TClientDataSet *Sets[4] = {};
    QString Captions[4] = {QStringLiteral("Active Loans"), QStringLiteral("Loan History"),
                           QStringLiteral("Fines / Payments"), QStringLiteral("Reservations")};
    // A column right of each grid for the caller's buttons.
    bool Buttons = false;
    // The FINE column of the active loans filled as the loans stand today.
    bool FineColumn = false;
    // The balance under the fines grid, with its caption owed or in credit;
    // Figures gives it (unset: no strip).
    std::function<TBorrowerFines(const QString &borIdno)> Figures;
    QString OwedCaption = QStringLiteral("Overdue Fines :"), CreditCaption = QStringLiteral("Overpaid :");
    // Changes the active loans' statement (the desk's maintenance modes).
    std::function<QString(const QString &sql)> LoanQuery;
};

class TBorrowerPanes : public QTabWidget {
    Q_OBJECT
public:
    explicit TBorrowerPanes(const TBorrowerPanesSpec &spec, QWidget *parent = nullptr);

    const TBorrowerPanesSpec Spec;

    bool Has(TBorrowerPane p) const { return Spec.Panes.contains(p); }
    int PageOf(TBorrowerPane p) const; // -1 without the pane
    QTableView *Grid(TBorrowerPane p) const { return FGrids[int(p)]; }
    TDataSetModel *Model(TBorrowerPane p) const { return FModels[int(p)]; }
    TClientDataSet *DataSet(TBorrowerPane p) const { return Spec.Sets[int(p)]; }
    QVBoxLayout *Buttons(TBorrowerPane p) const { return FButtons[int(p)]; }
    // A further list page in the panes' look; returns its index.
    int AddListPage(const QString &caption, TClientDataSet *ds, QTableView *&grid, TDataSetModel *&model,
                    QVBoxLayout **buttons = nullptr);

    // The statement a pane reads for the borrower (or a read-ahead reference).
    TFill PaneFill(TBorrowerPane p, const QVariant &borIdno) const;
    // Every pane for the borrower; onlyCurrent: only the shown pane is read,
    // the others keep their rows and show their plain captions (a tab change
    // then reads the newly shown one).
    void Show(const QString &borIdno, bool onlyCurrent = false);
    // The statements Show reads, to be read ahead; borIdno may be a reference (TDM::Ref).
    QList<TFill> ShowFills(const QVariant &borIdno, bool onlyCurrent = false) const;
    // One pane read, sized and counted; an empty borrower empties it with the count 0.
    void LoadPane(TBorrowerPane p, const QString &borIdno);
    QString Borrower() const { return FBorrower; }

    // The figure of the last fines pane read; Shown false without a borrower.
    bool FinesShown() const { return FFinesShown; }
    TBorrowerFines Fines() const { return FFines; }
    QString BalanceCaption() const;
    QString BalanceText() const; // |balance| as currency, empty when not shown
    QString FutureText() const;
    QLabel *BalanceLabel = nullptr, *BalanceAmount = nullptr; // the strip under the fines

    // The pane's data set on the row the operator selected in its grid;
    // false on an empty list.
    bool SelectCurrent(TBorrowerPane p);
    // A set on the data module's connection, for panes of a window's own.
    static TClientDataSet *NewSet(QObject *owner);
    // |v| as currency with 2 decimals.
    static QString Amount(double v);
    // The tab caption's text before "(" then "(count)"; a negative count only drops the old one.
    static void SetCount(QTabWidget *tabs, int page, int count);
    void SizeColumns(TBorrowerPane p);
    // Title 300, the third column from the end 200, the second 80, the last (ID) hidden, else 120.
    static void SizeReservationColumns(QTableView *grid);

signals:
    void FinesChanged(); // the fine figure was read or cleared

private:
    void plainCaptions();
    void showFigures(const QString &borIdno);
    QTableView *FGrids[4] = {};
    TDataSetModel *FModels[4] = {};
    QVBoxLayout *FButtons[4] = {};
    QString FBorrower;
    bool FOnlyCurrent = false, FFinesShown = false;
    TBorrowerFines FFines;
};
