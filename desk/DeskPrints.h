// The desk's list prints: the rows of a lower list as a numbered text list
// (the date, a heading, then each row's lines), for the report preview.
#pragma once

#include "ReportDocument.h"

#include <QDate>
#include <QList>
#include <QStringList>

class TClientDataSet;
class TDM;

// One row's lines, the first of them numbered by the list.
using TDeskListRow = QStringList;

TReportDocument DeskListDocument(const QString &heading, const QList<TDeskListRow> &rows, const QDate &day);

// Title, barcode, loan and due dates, a fine other than 0 and the notes of
// each active loan, an empty line after each.
QList<TDeskListRow> LoanListRows(const TDM &dm, TClientDataSet *loans);
// nameColumn (the title, or the borrower's name) and the reservation dates.
QList<TDeskListRow> ReservationListRows(const TDM &dm, TClientDataSet *reservations,
                                        const QString &nameColumn);
