// Returning units, without widgets: the LOAN row closed (whole or in part,
// a surplus spread over the borrower's other loans of the unit), the overdue
// fine, the unit's loan state and quantities, the kit released when its last
// member is back and the LOG row, all in one server transaction. The desk,
// the loans window, the audit and the kits window call it, each with the
// options of its own kind of return.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class TDM;
class TSqlBatch;

// CR LF, CR and LF become one blank each, then the text is cut to max
// characters: LOAN's one-line columns as check-out and check-in write them.
QString CleanLoanText(const QString &text, int max);
// The KITS column of the loaned flag.
QString KitLoanedColumn(const TDM &dm);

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
    bool ChargeFine = true;    // a late return writes its overdue fine
    bool ReleaseKit = true;    // the loan's kit is marked not lent once its last member is back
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

// Who holds units of a countable unit, and how many each (open loans:
// consumables by IN_QTY < OUT_QTY, others by no return date).
struct TLoanHolder {
    QString BorIdno;
    int Qty = 0;
};
QList<TLoanHolder> HoldersOf(TDM &dm, const QString &itemId, bool consumable);

// The return of the whole of one loan, read from its LOAN row (borrower,
// unit, item, barcode, kind). False with the reason when the loan is gone or
// already returned.
bool LoanCheckInRequest(TDM &dm, const QString &loanId, TCheckInRequest &r, QString *error = nullptr);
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
