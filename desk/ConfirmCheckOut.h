// The desk's question before a loan: a unit already marked LOANED (without
// quantities) is lent only when the operator says so.
#pragma once

#include <QString>

class TDM;

// The question from the loaned mark the caller has just read; false = No,
// the default answer. A Yes means LoanedMarkKept for the check-out request.
bool ConfirmCheckOutOf(const TDM &dm, const QString &loanedMark);
