// The return of a copy from maintenance or calibration, without widgets:
// the copy's outcome and next date, and the MAIN_CAL history row, added to
// the batch of the return so that all of it happens together.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class TDM;
class TSqlBatch;

// What the operator entered on the Maintenance or Calibration page.
struct TMaintCaliEntry {
    QString MaintType; // maintenance only; a calibration writes "CALIBRATION"
    QString User1, Cost, Note1, Note2, Summary;
    bool Failed = false;
    QString Result;
    QString Text[6];
    QDate Date1; // null: a blank box
    QString Number1, Memo1;
    QString CertNo, CertLink; // calibration only
};

// The copy's schedule and dates as read before the return.
struct TUpkeepState {
    int Kind = 0;
    QString Param;
    QDate Start, Last, Next;
};

struct TMaintCaliReturn {
    bool IsCali = false;
    bool OneStep = false; // out and back in one action: LAST is today too
    QString ItemId, ItemIdno, Title, Barcode;
    QString TechIdno, TechName, TechBarcode;
    QDate DateOut;
    QString TimeOut;
    TMaintCaliEntry Entry;
    TUpkeepState State;
};

// The copy's schedule columns of one side; a copy without the row gives the
// empty state.
TUpkeepState ReadUpkeepState(TDM &dm, const QString &itemId, bool calibration);

// A Cost or Number1 text as a number: empty is none (ok true, null value);
// the locale's decimal separator and the point are taken; anything else
// sets ok false.
QVariant ParseEnteredNumber(const QString &text, bool *ok);

// Adds the copy row's outcome: FAILED, RESULT, the certificate link (a
// calibration), the next date by the desk's rule and, one-step, LAST today.
void SetNextMaintCaliDate(TSqlBatch &batch, TDM &dm, const TMaintCaliReturn &r);
// Adds the MAIN_CAL history row. Throws EDatabaseError when Cost or Number1
// is no number (nothing is sent then).
void WriteMaintCaliRecord(TSqlBatch &batch, TDM &dm, const TMaintCaliReturn &r);

// The copy's maintenance or calibration history, newest first.
QString MaintCaliHistorySql(const TDM &dm, bool calibration, const QString &itemId);
