// Loan receipts: the lines of a receipt over a set of loan rows, from a text
// template ("prt_receipt.txt", "email_receipt.txt") or the built-in layout,
// and the printed page of those lines. The same lines serve the printer and
// the e-mail body.
//
// Template markers: "<BORROWER>", "<DATE>", "<BOOK_LIST>" (or "<ITEM_LIST>"),
// "FIELD<table:column>", and the lines "<LIST_START>" / "<LIST_END>" around
// a block repeated for each loan of today.
#pragma once

#include "ReportDocument.h"

#include <QDate>
#include <QList>
#include <QStringList>

class TClientDataSet;
class TPageCanvas;

struct TReceiptSource {
    TClientDataSet *Loans = nullptr; // the loan rows; read from its current row
    QString BorIdno, BorName, Heading;
    QDate Today;
    bool UseQuantity = false;
    bool ShowFines = false; // fines in use and future fines shown
    // Column names of the loan rows.
    QString TitleField, LoanDateField, DueDateField, QtyOutField;
};

// A receipt as lines. LoanEnds: for the built-in layout, the line counts at
// which one loan's lines end (a page may break there).
struct TReceiptText {
    QStringList Lines;
    QList<int> LoanEnds;
};

class TReceipt {
public:
    explicit TReceipt(const TReceiptSource &src);

    // A loaded template in its mode: block when a "<LIST_START>" line comes
    // before a "<LIST_END>" line, else field when some line holds "FIELD<",
    // else list. The loans set ends on its first row.
    QStringList FromTemplate(const QStringList &lines);
    // The built-in layout: printed (the heading on the date line) or mailed
    // (the heading on a line of its own).
    TReceiptText BuiltIn(bool printed);

    // List mode: markers replaced, the item lines of today's loans (each
    // followed by an empty line) inserted above the rest of a book-list line.
    QStringList FillReceiptTemplate(const QStringList &lines);
    // Field mode: per line the first borrower, date and FIELD marker.
    QStringList FillFieldTemplate(const QStringList &lines);
    QString ExpandFieldMarker(const QString &line);
    // The value of a column of the borrower, the current loan's item or unit,
    // or the current loan; empty for anything else.
    QString GetFieldMarkerValue(const QString &table, const QString &column);
    // The last "<LIST_START>" and "<LIST_END>" lines; both -1 without an end.
    static void FindListBlock(const QStringList &lines, int &start, int &end);
    static bool HasFieldMarkers(const QStringList &lines);
    // The item lines of the current loan row.
    QStringList ItemLines(int number) const;

private:
    bool loanedFromToday() const; // list mode and built-in: loan date today or later
    bool loanedToday() const;     // block mode: LOANDATE is today
    QString field(const QString &column) const;
    QString replaceMarkers(QString line) const;
    QStringList fill(const QStringList &lines);
    TReceiptSource S;
};

// The template's lines, one per line of the file; false when it cannot be read.
bool ReadReceiptTemplate(const QString &path, QStringList &lines);

// One receipt line: a new page when fewer than 5 lines are left, a text
// over 100 characters cut to them and "...".
void PrintReceiptLine(TPageCanvas &c, const QString &text);
// The printed receipt: every line through PrintReceiptLine at 0.2 inch; the
// built-in layout also starts a new page after a loan when fewer than 5
// lines are left and loans remain.
TReportDocument PrintReceipt(const TReceiptText &text);
