// Lending units, without widgets: the LOAN row, the unit's loan state and
// quantities, the kit flag and the log rows of overridden warnings go to the
// server in one batch, all or nothing. The desk lends single units and kits
// through it.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TDM;
class TSqlBatch;

// A due time of "HH:MM" plus minutes; whole days past midnight move the date.
void AddMinutesToDue(QDate &date, QString &time, int minutes);
// The text itself when it starts with a digit, else empty (an unfilled "  :  ").
QString CleanTimeText(const QString &text);

struct TCheckOutRequest {
    QString ItemId, ItemIdno, BorIdno, ItemBarcode, BorBarcode;
    QDate LoanDate, DueDate;
    QString LoanTime, DueTime;
    QString Notes, Extra1, Extra2;
    QString ItemType;          // written with quantities in use
    bool IsConsumable = false; // with quantities: stock falls, the loan is born returned
    int Qty = 1;               // units lent (quantities in use)
    QString MaintCal;          // "M" or "C" in the maintenance/calibration modes
    bool IsInOut = false;      // one-step maintenance/calibration
    QString KitId;             // lent as a member of this kit
    QStringList Overrides;     // warnings the operator overrode, one LOG row each
    // Without quantities the unit must not be lent when the batch runs: not
    // marked LOANED, or, when the operator went on with a unit marked so,
    // without an open loan.
    bool LoanedMarkKept = false;
    // Further statements of the same transaction (a one-step maintenance record).
    std::function<void(TSqlBatch &)> AddToBatch;
};

// Adds the statements of one check-out to batch. The unit's row must still
// hold the state the desk read (quantities: enough units left; else not
// lent), else the whole batch is undone. Returns the statement whose row
// holds the new loan's ID.
int AddCheckOut(TSqlBatch &batch, TDM &dm, const TCheckOutRequest &r);
// The statement that marks a kit lent.
void AddKitLoaned(TSqlBatch &batch, TDM &dm, const QString &kitId, bool loaned);
// One LOG row for an overridden check-out warning.
void AddOverrideLog(TSqlBatch &batch, TDM &dm, const QString &rule, const TCheckOutRequest &r);

// Runs one check-out (or several, for a kit) in one transaction; throws
// EDatabaseError when the server refused it (a unit that is out already
// among the reasons), and then nothing is written. Returns the new loans'
// IDs in the order of units.
QStringList CheckOut(TDM &dm, const QList<TCheckOutRequest> &units, const QString &kitId = QString());
