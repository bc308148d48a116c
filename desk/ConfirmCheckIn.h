// The desk's question before a return: a unit already marked returned
// (without quantities) is taken back only when the operator says so.
#pragma once

#include <QString>

class TDM;

// Reads the unit's loaned mark and asks; false = No (or the unit is gone).
bool ConfirmCheckIn(TDM &dm, const QString &itemId);
// The same question from the loaned mark the caller has just read.
bool ConfirmCheckInOf(const TDM &dm, const QString &loanedMark);
