// Notice templates without widgets: a template file's subject and body, the
// recipients of a notice's rows, and the body filled for one recipient. The
// e-mail and printed notice windows and the desk's reservation notice use them.
#pragma once

#include "Mail.h"

#include <QList>
#include <QString>
#include <QStringList>

class TClientDataSet;

enum TLoanMode { lmNone, lmOverdue, lmOutstanding };
enum TFineMode { fmAll, fmFines, fmPayments };

// One recipient line: the stored e-mail column of the first borrower with it.
struct TNoticeRecipient {
    QString Email, Name, LastSent, BorIdno, Barcode;
};

// The borrower's address as up to three lines: ADDRESS1, ADDRESS2 and
// "CITY, STATE ZIP"; empty lines dropped.
QStringList BorrowerAddress(const QString &borIdno);

struct TNoticeKind {
    TLoanMode LoanMode = lmNone;
    TFineMode FineMode = fmAll;
    bool IsReservation = false, IsFine = false, IsFineSummary = false, IsBorrowers = false;
    // Printed notices: rows belong to the borrower by BOR_IDNO, item lines carry no author.
    bool Printed = false;
};

// The recipient's body: markers replaced, the recipient's rows of ds listed
// at <ITEM_LIST> and <FINE_LIST>, the borrower's address at <ADDRESS>. Rows
// belong to the recipient when their e-mail column matches its address
// ignoring case and outer blanks (printed notices: by BOR_IDNO).
QStringList FillNoticeTemplate(const TNoticeKind &kind, TClientDataSet *ds, const TNoticeRecipient &to,
                               const QStringList &body);
// The recipient lines of ds: every row (sendAll) or the current one, one line
// per address compared ignoring case; selected (when not empty) gives "1" per
// row for the lines to check. Lines without an address are left out.
QList<TNoticeRecipient> NoticeRecipients(const TNoticeKind &kind, TClientDataSet *ds, bool sendAll,
                                         const QString &borIdno);

// Small parts the notice windows share.
namespace NoticeParts {
// The display text of a column of the current row; empty when there is none.
QString valueOf(TClientDataSet *ds, const QString &column);
// The open library's e-mail column of BORROWERS.
QString emailColumn();
// Two addresses compared ignoring case and outer blanks.
bool sameAddress(const QString &a, const QString &b);
} // namespace NoticeParts
