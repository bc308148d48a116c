// Renewing and reserving at the desk without widgets: due dates, the
// RESERVE row and the holds of an item's reservations, each written in one
// server transaction.
#pragma once

#include <QDate>
#include <QString>

class TDM;
class TClientDataSet;

// ds: RESERVE rows of one item in the order RESERVEDON, ID, with their ID and
// date columns. The activation rule (ActivationChanges) with `avail` copies
// free: the changed rows are written and ds is brought in line with them.
// Returns the number of rows changed.
int ApplyReservationHolds(TDM &dm, TClientDataSet *ds, int avail);

// The open loan's new due date; false with the server's reason when the loan
// is gone or already returned.
bool ExtendDeskLoan(TDM &dm, const QString &loanId, const QDate &due, QString *error = nullptr);

struct TNewReservation {
    QString Idno, BorIdno, KitId; // KitId empty: no kit
    QDate ReservedOn, AvailableFrom, ReservedUntil;
    int HoldDays = 0;
    QString Notes;
};
// Writes the RESERVE row (columns named); returns its ID, throws
// EDatabaseError when the server refused it.
QString AddReservation(TDM &dm, const TNewReservation &r);
