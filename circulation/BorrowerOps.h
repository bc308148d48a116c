// The borrower operations that write several rows: moves between the three
// borrower tables, deletes, batch markers, new rows and payments (the one
// "Pay Fine" that asks through a dialog). Each write is one server transaction (TSqlBatch); the checks
// that may refuse a row run before it and say which rule refused.
#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;
class TClientDataSet;

namespace BorrowerOps {

// Column names of the open library.
QString NameColumn();
QString BarcodeColumn();
QString PictureColumn();
QString ZipColumn(const QString &table); // "ZIP" when the library names none
// The open library's columns of a borrower table, upper case.
QStringList ColumnsOf(const QString &table);
bool HasOpenLoans(const QString &borId);
bool HasLoanHistory(const QString &borId);
// BOR_IDNO of every active borrower holding the barcode.
QList<int> BarcodeHolders(const QString &barcode);
// Active borrowers of that name and ZIP; an empty ZIP matches an empty or missing one.
int SameNameAndZip(const QString &name, const QString &zip);
// A fresh key from the table's generator.
int NextKey(const QString &generator);

// Deletes borrowers with their reservations and, when withHistory, their
// loans; FINES rows stay with the borrower number. One transaction.
void DeleteBorrowers(const QStringList &borIds, bool withHistory);
// Rows of a table by key, in one transaction.
void DeleteRows(const QString &table, const QString &keyColumn, const QStringList &keys);
// One column of several rows in one transaction: "UPDATE table SET column=value WHERE key=id".
void SetColumnForKeys(const QString &table, const QString &keyColumn, const QStringList &keys,
                      const QString &column, const QString &value);

// BORROWERS -> BORROWERS_OLD: the row is copied server-side and removed with
// its reservations and loan history; fines stay under the kept BOR_IDNO.
void MoveToOld(const QString &borId);

enum class TMoveResult { Moved, NoName, SameNameZip, BarcodeMarked, BarcodeInUse, Failed };
struct TMoveOutcome {
    TMoveResult Result = TMoveResult::Failed;
    QString Why; // the rule that refused, or the server's message
    int NewKey = 0;
    QString Barcode;
    bool moved() const { return Result == TMoveResult::Moved; }
};
// BORROWERS_NEW -> BORROWERS: a key first, the default barcode when the
// row's barcode is empty or already held, then one transaction writing the
// new row and deleting the staged one.
TMoveOutcome MoveNewToCurrent(const QString &newId, const QDate &today);
// BORROWERS_OLD -> BORROWERS, back under its old number when that is free.
// A barcode held by an active borrower refuses the row; the row itself is
// left as it is.
TMoveOutcome Reactivate(const QString &oldId);

// A new row of a borrower table with its key taken first; for BORROWERS an
// empty barcode becomes the default barcode of that key in the same insert.
// Values are column -> text (empty text writes NULL). Returns the key.
int InsertBorrower(const QString &table, const QMap<QString, QVariant> &values);

// A payment (positive amount) in FINES for the borrower.
void SavePayment(const QString &borId, double amount, const QString &note, const QDate &day);

// What the borrower owes: the FINES balance (negative = owed) and the fines
// the borrower's overdue open loans would incur now (0 unless fines and
// future fines are on).
struct TFinesDue {
    double Balance = 0, Future = 0;
    double total() const { return Balance + Future; }
};
TFinesDue FinesDue(const QString &borId);

// When a payment is refused as "No fines are due.": the past-due balance
// and the future fines together, or the past-due balance alone.
enum class TPayRefusal { WhenTotalPaid, WhenBalancePaid };
// "Pay Fine" for a borrower: computes what is due, says "No fines are due."
// when nothing is, else asks the amount and note (the payment dialog when
// registered, an input box otherwise) and stores the payment. True when a
// payment was written; a failed write is reported here.
bool PayFine(QWidget *parent, const QString &borId, TPayRefusal refusal = TPayRefusal::WhenTotalPaid);

// Text cut to the column's declared length in characters (the field size).
QString FitToColumn(const QString &text, int declaredChars);

// A name for a picture copied into the picture folder that no other file
// there has: the file's own name, or name-2, name-3 ... before the extension.
QString UniquePictureName(const QString &folder, const QString &fileName);
// Copies a chosen picture into the picture folder under a unique name; the
// bare name, or empty when it could not be copied. A file already inside
// the folder keeps its name.
QString AdoptPicture(const QString &chosenPath, const QString &pictureFolder);

} // namespace BorrowerOps
