// Returning units at the desk, without widgets: the LOAN row closed (whole
// or in part, a surplus spread over the borrower's other loans of the unit),
// the overdue fine, the unit's loan state and quantities, the kit released
// when its last member is back, all in one server transaction. The desk,
// the loans window and the lost-items return call it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class TDM;
class TSqlBatch;

// An open loan as the caller has just read it.
struct TKnownLoan {
    QString Id, BorIdno, KitId, LoanDate, LoanTime, DueDate, DueTime;
};

struct TCheckInRequest {
    QString BorIdno, ItemId, ItemIdno, ItemBarcode;
    QString LoanId;     // only this loan when set (the selected row)
    int Qty = 1;        // units returned (quantities in use)
    bool Whole = false; // the whole outstanding quantity (Return All, kit members)
    bool IsConsumable = false;
    bool SetNotes = false; // NOTES := Notes on the closed loan
    QString Notes;
    QString FineItemType; // the fine rules' item value, when given
    bool FineItemTypeGiven = false;
    QString BorFineType;       // the fine rules' borrower value
    bool IsMaintCalIn = false; // maintenance/calibration check-in: the mark is cleared
    QString LogNote;           // a LOG row with this text goes with the return when set
    // Without quantities: this borrower's open loan of the unit, taken instead
    // of reading it again (the return still requires it open).
    TKnownLoan Known;
    // Further statements of the same transaction (a maintenance record),
    // added once the return is planned.
    std::function<void(TSqlBatch &)> AddToBatch;
};

struct TCheckInResult {
    bool Ok = false;
    QString Error;       // why nothing was returned (Ok false)
    int Returned = 0;    // units booked back in
    int SurplusLeft = 0; // units that found no open loan
    double Fine = 0;     // overdue fine charged (negative amount written), 0 when none
    QString LoanId;      // the loan this return booked first
    QString KitId;       // kit of the closed loan
    QString LoanDate, LoanTime, DueDate, DueTime; // of the closed loan
};

// Asks the questions a return needs before anything is written (a unit
// already marked returned, without quantities); false = No.
bool ConfirmCheckIn(TDM &dm, const QString &itemId);
// The same question from the loaned mark the caller has just read.
bool ConfirmCheckInOf(const TDM &dm, const QString &loanedMark);
// One return in one transaction. No open loan: Ok false with the message,
// nothing written. A server refusal throws EDatabaseError; nothing written.
TCheckInResult CheckIn(TDM &dm, const TCheckInRequest &r);
// Every open loan of the borrower under the kit, in one transaction; the
// kit is marked not lent. Consumable members are left open. With quantities
// and memberQtys (member copy ID -> units chosen in the kit dialog) a member
// gives back the units chosen for it (none when 0; a consumable only then),
// else all it still has out.
QList<TCheckInResult> CheckInKit(TDM &dm, const QString &borIdno, const QString &kitId,
                                 const TCheckInRequest &common, const QHash<QString, int> &memberQtys = {});
