/*
 * Finds who gets a notice and fills a template for one recipient. NoticeRecipients takes addresses
 * from the data set, and FillNoticeTemplate walks such a set again to gather the rows that belong
 * to the recipient it is given. Both compare e-mail addresses through sameAddress, so the rows
 * merged under one address are the rows listed in its notice. The walks leave the cursor at the
 * end of the data set, and address lookups overwrite the DataModule's scratch data sets.
 */
#include "NoticeTemplates.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "FormatSettings.h"
#include "LoanRules.h"

#include <QFile>
#include <cmath>

namespace NoticeParts {

QString valueOf(TClientDataSet *ds, const QString &column)
{
    // A column unknown to the library or absent from the data set reads as empty, so callers need
    // not test for it.
    TField *f = column.isEmpty() ? nullptr : ds->FindField(column);
    return f ? f->DisplayText() : QString();
}

QString emailColumn()
{
    return DM->GetFldName(BORROWERS, QStringLiteral("EMAIL"));
}

bool sameAddress(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace NoticeParts

using namespace NoticeParts;

namespace {

QString money(double v)
{
    // The sign is dropped because debts are negative here and the text around the amount says what
    // it is.
    return FloatToFixed2(std::fabs(v), FormatSettings().DecimalSeparator);
}

// Cuts the first marker out of line; true when it was there.
bool cut(QString &line, const QString &marker, const QString &value)
{
    // A second copy of the same marker in the line stays as it is.
    const int at = line.indexOf(marker);
    if (at < 0)
        return false;
    line.replace(at, marker.size(), value);
    return true;
}

} // namespace

QStringList BorrowerAddress(const QString &borIdno)
{
    bool isNumber = false;
    borIdno.trimmed().toLongLong(&isNumber);
    // The number goes into the SQL without quotes, so other text ends here with no address.
    if (!isNumber)
        return {};
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                     borIdno.trimmed());
    TClientDataSet *t = DM->TmpClientDataSet;
    if (t->IsEmpty())
        return {};
    const auto col = [&](const char *name) {
        return valueOf(t, DM->GetFldName(BORROWERS, QLatin1String(name))).trimmed();
    };
    // City "Salem", state "OR" and zip "97301" give "Salem, OR 97301"; without a city the comma
    // goes too. Empty parts leave no blank line.
    QString place = col("CITY");
    const QString stateZip = QStringList{col("STATE"), col("ZIP")}.join(QLatin1Char(' ')).trimmed();
    if (!place.isEmpty() && !stateZip.isEmpty())
        place += QStringLiteral(", ");
    place += stateZip;
    QStringList out;
    for (const QString &l : {col("ADDRESS1"), col("ADDRESS2"), place})
        if (!l.isEmpty())
            out << l;
    return out;
}

QList<TNoticeRecipient> NoticeRecipients(const TNoticeKind &kind, TClientDataSet *ds, bool sendAll,
                                         const QString &borIdno)
{
    QList<TNoticeRecipient> out;
    if (!ds)
        return out;
    const QString email = emailColumn();
    // Fine and reservation notices carry no last e-mail date; the empty column name makes valueOf
    // return an empty text.
    const QString last = kind.IsFine || kind.IsReservation
                             ? QString()
                             : DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL"));
    const QString barcode = kind.IsBorrowers || ds->FindField(DM->PatronBarcodeField)
                                ? DM->PatronBarcodeField
                                : QStringLiteral("B_BARCODE");
    const auto fromRow = [&](TClientDataSet *row, const QString &bor) {
        return TNoticeRecipient{valueOf(row, email), valueOf(row, DM->PatronNameField), valueOf(row, last),
                                bor, valueOf(row, barcode)};
    };
    if (sendAll) {
        if (!ds->Active())
            return out;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const TNoticeRecipient r = fromRow(ds, valueOf(ds, QStringLiteral("BOR_IDNO")));
            if (r.Email.trimmed().isEmpty())
                continue;
            // Each address is taken once, and its first row supplies name, number and barcode.
            // Borrowers who share an address therefore get one notice between them.
            const bool seen = std::any_of(out.begin(), out.end(), [&](const TNoticeRecipient &o) {
                return sameAddress(o.Email, r.Email);
            });
            if (!seen)
                out << r;
        }
        return out;
    }
    TNoticeRecipient r;
    // The current row is used as it stands, so the caller must have placed the cursor. The
    // borrower number is looked up only when the data set is closed, empty or has no e-mail
    // column.
    if (ds->Active() && !ds->IsEmpty() && ds->FindField(email)) {
        r = fromRow(ds, valueOf(ds, QStringLiteral("BOR_IDNO")));
    } else if (!borIdno.isEmpty()) {
        DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO='") +
                          QuoteSQLText(borIdno) + QLatin1Char('\''));
        TClientDataSet *t = DM->TmpClientDataSet2;
        if (!t->IsEmpty())
            r = TNoticeRecipient{valueOf(t, email), valueOf(t, DM->PatronNameField),
                                 valueOf(t, DM->GetFldName(BORROWERS, QStringLiteral("LASTEMAIL"))), borIdno,
                                 valueOf(t, DM->PatronBarcodeField)};
    }
    if (!r.Email.trimmed().isEmpty())
        out << r;
    return out;
}

QStringList FillNoticeTemplate(const TNoticeKind &kind, TClientDataSet *ds, const TNoticeRecipient &to,
                               const QStringList &body)
{
    const QString email = emailColumn();
    // Runs each on the recipient's rows. Printed notices go by borrower number, while e-mailed
    // ones go by address, so all borrowers merged under one address are listed.
    const auto ownRows = [&](const std::function<void()> &each) {
        if (!ds || !ds->Active())
            return;
        for (ds->First(); !ds->Eof(); ds->Next())
            if (kind.Printed ? valueOf(ds, QStringLiteral("BOR_IDNO")).trimmed() == to.BorIdno.trimmed()
                             : sameAddress(valueOf(ds, email), to.Email))
                each();
    };
    const QString author = DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR"));
    QStringList out, address;
    bool withBarcode = false, addressRead = false;
    for (QString line : body) {
        cut(line, QStringLiteral("<BOR_IDNO>"), to.BorIdno);
        cut(line, QStringLiteral("<B_BARCODE>"), to.Barcode);
        // The marker prints nothing itself but switches barcodes on for item lists on this line
        // and the lines after it; a list further up stays without them.
        if (cut(line, QStringLiteral("<I_BARCODE>"), QString()))
            withBarcode = true;
        cut(line, QStringLiteral("<BORROWER>"), to.Name);
        cut(line, QStringLiteral("<DATE>"), DateToStr(Clock::today()));
        QStringList below;
        if (line.contains(QStringLiteral("<ADDRESS>"))) {
            // One lookup serves all <ADDRESS> markers, even when it found nothing. The first
            // address line replaces the marker and the others go below.
            if (!addressRead)
                address = BorrowerAddress(to.BorIdno);
            addressRead = true;
            cut(line, QStringLiteral("<ADDRESS>"), address.value(0));
            below << address.mid(1);
        }
        // The kind is tested before cut() runs, so a borrower notice keeps the marker in its text.
        if (!kind.IsBorrowers && cut(line, QStringLiteral("<ITEM_LIST>"), QString())) {
            int k = 1;
            ownRows([&] {
                QString first = QString::number(k++) + QStringLiteral(") ") + valueOf(ds, DM->LibTitleField);
                if (!kind.Printed && !author.isEmpty() && ds->FindField(author))
                    first += QStringLiteral(", ") + valueOf(ds, author);
                if (withBarcode)
                    first += QLatin1Char(' ') + valueOf(ds, QStringLiteral("I_BARCODE"));
                const QString due = valueOf(ds, DM->LoanDueDateField);
                // Outside the overdue and outstanding modes a list can mix open and returned
                // loans, so the return date decides which date is shown.
                const QString back = valueOf(ds, DM->LoanReturnDateField);
                QString second;
                if (kind.IsReservation)
                    second = QStringLiteral("    Reserved Until: ") +
                             valueOf(ds, DM->GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL")));
                else if (kind.LoanMode == lmOverdue || kind.LoanMode == lmOutstanding || back.isEmpty())
                    second = QStringLiteral("    Due: ") + due;
                else
                    second = QStringLiteral("    Returned: ") + back;
                below << first << second;
            });
        }
        QStringList above;
        // Fines count as negative and payments as positive: a fine of -5 and a payment of 3 sum to
        // -2, shown as a debt of 2. The total appears only with fmAll, since the other modes list
        // one side alone. A summary row brings its own BALANCE and needs neither heading nor
        // numbering.
        if (kind.IsFine && cut(line, QStringLiteral("<FINE_LIST>"), QString())) {
            if (!kind.IsFineSummary)
                above << QString()
                      << (kind.FineMode == fmFines      ? QStringLiteral("All Fines (payments not listed) :")
                          : kind.FineMode == fmPayments ? QStringLiteral("All Payments (fines not listed) :")
                                                        : QStringLiteral("All Fines and Payments :"));
            const QString date = DM->GetFldName(FINES, QStringLiteral("FINEDATE"));
            const QString what = DM->GetFldName(FINES, QStringLiteral("WHAT"));
            const QString amount = DM->GetFldName(FINES, QStringLiteral("AMOUNT"));
            double sum = 0;
            int k = 1;
            ownRows([&] {
                if (kind.IsFineSummary) {
                    const double balance = ds->FieldByName(QStringLiteral("BALANCE"))->AsFloat();
                    below << (balance >= 0 ? QStringLiteral("No fines are due.")
                                           : QStringLiteral("Fines Due : ") + money(balance));
                    return;
                }
                const double a = ds->FieldByName(amount)->AsFloat();
                sum += a;
                below << QString::number(k++) + QStringLiteral(") ") + valueOf(ds, date) + QLatin1Char(' ') +
                             valueOf(ds, what) + QStringLiteral(" : ") + money(a);
            });
            if (kind.FineMode == fmAll && !kind.IsFineSummary)
                below << QString()
                      << (sum >= 0 ? QStringLiteral("No fines are due.")
                                   : QStringLiteral("Fines Due : ") + money(sum));
        }
        // The template line stays between heading and list, even when its marker was all it held
        // and it is now empty.
        out << above << line << below;
    }
    return out;
}
