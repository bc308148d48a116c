// Loan and reservation commands without widgets: each reads what it needs
// from the library and writes its rows in one server transaction
// (ExecSqlBatch), so no command half-happens. The one rule for holding
// reserved copies is here; the desk and the loans window both apply it.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TDM;
class TClientDataSet;
class TSqlBatch;

// ---- Reservation activation ----
struct TReservation {
    QString Id;
    QDate ReservedOn, AvailableFrom, ReservedUntil;
    int HoldDays = 0;
};
struct TActivationChange {
    QString Id;
    QDate AvailableFrom, ReservedUntil; // both null: no longer active
};
// RESERVE's column of a standard name in this library (the name itself when unknown).
QString ReserveColumn(const TDM &dm, const char *name);
// The activation rule for one item: units free, its reservations in order.
QList<TActivationChange> ActivationChanges(int units, const QList<TReservation> &res, const QDate &today);
// The RESERVE rows of a data set in its order, their columns found by name.
QList<TReservation> ReservationsOf(TDM &dm, TClientDataSet *ds);
// The rule applied to one item's reservations in order, the changes written
// in one transaction; returns the rows changed.
int ApplyActivation(TDM &dm, int units, const QList<TReservation> &res);
// The UPDATE of each change's two dates, added to b.
void AddActivationUpdates(TDM &dm, TSqlBatch &b, const QList<TActivationChange> &changes);

// Recomputes one item's current and future reservations (kit reservations
// left out when kits are in use). Returns the rows changed.
int ReactivateItemReservations(TDM &dm, const QString &itemIdno);
// Recomputes every item in itemIdnos (kit reservations included).
int ActivateReservations(TDM &dm, const QStringList &itemIdnos);

// ---- Renewal ----
// Sets a loan's due date; false with the reason when the loan is gone or returned.
bool RenewLoan(TDM &dm, const QString &loanId, const QDate &newDue, QString *error = nullptr);
// The number of other borrowers' reservations waiting on the loan's item.
int OthersWaiting(TDM &dm, const QString &itemIdno, const QString &borIdno);

// ---- Due dates of many loans ----
enum TDueScope { dsOutstanding, dsOverdue, dsLoanedOut };
enum TDueMode { dmSetDate, dmAddToDue, dmAddToToday };
QString ModifyDueDateSql(TDM &dm, TDueScope scope, TDueMode mode, const QDate &date, int days,
                         const QDate &today);

// ---- Moves to OLD_LOANS ----
// Moves one returned loan (columns copied by name; EXTRA1/EXTRA2 also into
// USR1/USR2 and the title and borrower name into OLD_LOANS columns of those
// names when it has them). False with the reason when nothing moved.
bool MoveLoanToOld(TDM &dm, const QString &loanId, QString *error = nullptr);
struct TMoveAllResult {
    int Moved = 0, Errors = 0;
};
// Moves each returned loan of the list; open ones are passed over.
TMoveAllResult MoveLoansToOld(TDM &dm, const QStringList &loanIds);

// ---- Deletion ----
// Deletes rows of table by ID; in LOAN open loans are kept. In RESERVE the
// items of the deleted rows are re-activated afterwards.
struct TDeleteResult {
    int Deleted = 0, Errors = 0, Kept = 0;
};
TDeleteResult DeleteRows(TDM &dm, const QString &table, const QStringList &ids);
