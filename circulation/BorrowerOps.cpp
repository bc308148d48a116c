/*
 * Holds the database side of borrower handling: checks, deletes, inserts, moves between the three
 * borrower tables, fine payments and picture files. Lookups run through one shared scratch
 * dataset, whereas changes are gathered in a TSqlBatch and executed together. The two moves into
 * BORROWERS read the source row first, go through their refusals, and only then draw a key and
 * copy the row. Failures there come back in a TMoveOutcome, while the plain delete, insert and
 * update functions let exceptions through to the caller.
 */
#include "BorrowerOps.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "SqlBatch.h"
#include "WindowRegistry.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace BorrowerOps {

namespace {
// The result set of ExecQueryTmp2, shared by all helpers here. The next query replaces its
// content, so values must be copied out before another helper is called.
TClientDataSet *scratch()
{
    return DM->TmpClientDataSet2;
}

const QStringList *listOf(const QString &table)
{
    if (table.compare(BORROWERS, Qt::CaseInsensitive) == 0)
        return &DM->BorFieldList;
    if (table.compare(BORROWERS_NEW, Qt::CaseInsensitive) == 0)
        return &DM->BorNewFieldList;
    if (table.compare(BORROWERS_OLD, Qt::CaseInsensitive) == 0)
        return &DM->BorOldFieldList;
    return nullptr;
}

// The columns both tables have, without the ones the caller sets itself.
QStringList common(const QString &from, const QString &to, const QStringList &skip)
{
    // ColumnsOf returns upper-case names, so the plain contains matches whatever the case in the
    // database.
    const QStringList target = ColumnsOf(to);
    QStringList out;
    for (const QString &c : ColumnsOf(from))
        if (target.contains(c) && !skip.contains(c, Qt::CaseInsensitive))
            out << c;
    return out;
}

QString quotedList(QStringList cols)
{
    for (QString &c : cols)
        QuoteReservedFieldName(c);
    return cols.join(QStringLiteral(", "));
}
} // namespace

QString NameColumn()
{
    return DM->PatronNameField.isEmpty() ? QStringLiteral("NAME") : DM->PatronNameField;
}

QString BarcodeColumn()
{
    return DM->PatronBarcodeField.isEmpty() ? QStringLiteral("BARCODE") : DM->PatronBarcodeField;
}

// Has no fallback, unlike the name and barcode columns, so callers must expect an empty string.
QString PictureColumn()
{
    return DM->PatronPictureField;
}

QString ZipColumn(const QString &table)
{
    const QString z = DM->GetFldName(table, QStringLiteral("ZIP"));
    return z.isEmpty() ? QStringLiteral("ZIP") : z;
}

// Uses the loaded field list when there is one, else asks the database with ROWS 0, which yields
// the fields without reading a row. Names come back in upper case, and callers must compare in
// upper case.
QStringList ColumnsOf(const QString &table)
{
    const QStringList *l = listOf(table);
    if (l && !l->isEmpty()) {
        QStringList out;
        for (const QString &c : *l)
            out << c.toUpper();
        return out;
    }
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 0"));
    QStringList out;
    for (int i = 0; i < scratch()->FieldCount(); ++i)
        out << scratch()->Fields(i)->FieldName().toUpper();
    scratch()->Close();
    return out;
}

// A loan is open while its return date is NULL.
bool HasOpenLoans(const QString &borId)
{
    DM->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO FROM ") + LOAN + QStringLiteral(" WHERE BOR_IDNO=") +
                      SqlLiteral(borId) + QStringLiteral(" AND ") + DM->LoanReturnDateField +
                      QStringLiteral(" IS NULL"));
    const bool any = !scratch()->IsEmpty();
    scratch()->Close();
    return any;
}

// Counts open and returned loans alike, so it says nothing about whether the borrower may be
// moved.
bool HasLoanHistory(const QString &borId)
{
    DM->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO FROM ") + LOAN + QStringLiteral(" WHERE BOR_IDNO=") +
                      SqlLiteral(borId));
    const bool any = !scratch()->IsEmpty();
    scratch()->Close();
    return any;
}

QList<int> BarcodeHolders(const QString &barcode)
{
    QList<int> out;
    // Borrowers without a barcode do not clash with one another, so an empty barcode has no
    // holders.
    if (barcode.isEmpty())
        return out;
    DM->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO FROM ") + BORROWERS + QStringLiteral(" WHERE ") +
                      BarcodeColumn() + QLatin1Char('=') + SqlLiteral(barcode));
    for (scratch()->First(); !scratch()->Eof(); scratch()->Next())
        out << scratch()->Fields(0)->AsInteger();
    scratch()->Close();
    return out;
}

// COALESCE makes a NULL ZIP equal to an empty one, so two borrowers of the same name without a ZIP
// count as the same. The ZIP is trimmed here but the name is not; that is left to the caller.
int SameNameAndZip(const QString &name, const QString &zip)
{
    DM->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO FROM ") + BORROWERS + QStringLiteral(" WHERE ") +
                      NameColumn() + QLatin1Char('=') + SqlLiteral(name) + QStringLiteral(" AND COALESCE(") +
                      ZipColumn(BORROWERS) + QStringLiteral(", '')=") + SqlLiteral(zip.trimmed()));
    const int n = scratch()->RecordCount();
    scratch()->Close();
    return n;
}

// A generator step is not undone by a rollback, so an insert that fails later leaves a gap in the
// numbers, but a key is not handed out twice.
int NextKey(const QString &generator)
{
    TSqlBatch b;
    b.Add(QStringLiteral("SELECT GEN_ID(") + generator + QStringLiteral(", 1) FROM RDB$DATABASE"));
    return ExecSqlBatch(*DM, b).Value(0).toInt();
}

// Puts all borrowers into one batch, dependent rows before the borrower's own. Without withHistory
// the LOAN rows stay. Open loans are not checked here.
void DeleteBorrowers(const QStringList &borIds, bool withHistory)
{
    TSqlBatch b;
    for (const QString &id : borIds) {
        const int n = id.toInt();
        b.Add(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE BOR_IDNO=?"), {n});
        if (withHistory)
            b.Add(QStringLiteral("DELETE FROM ") + LOAN + QStringLiteral(" WHERE BOR_IDNO=?"), {n});
        b.Add(QStringLiteral("DELETE FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=?"), {n}, 1);
    }
    if (!b.IsEmpty())
        ExecSqlBatch(*DM, b);
}

void DeleteRows(const QString &table, const QString &keyColumn, const QStringList &keys)
{
    TSqlBatch b;
    for (const QString &k : keys)
        b.Add(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyColumn +
                  QStringLiteral("=?"),
              {k.toInt()}, 1);
    if (!b.IsEmpty())
        ExecSqlBatch(*DM, b);
}

void SetColumnForKeys(const QString &table, const QString &keyColumn, const QStringList &keys,
                      const QString &column, const QString &value)
{
    // The column name becomes part of the SQL text, so it must be one the table has; an unknown
    // one ends the call without an error.
    if (!ColumnsOf(table).contains(column.toUpper()))
        return;
    TSqlBatch b;
    for (const QString &k : keys)
        b.Add(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + column +
                  QStringLiteral("=? WHERE ") + keyColumn + QStringLiteral("=?"),
              {value.isEmpty() ? QVariant(QString()) : QVariant(value), k.toInt()});
    if (!b.IsEmpty())
        ExecSqlBatch(*DM, b);
}

// The insert selects from the BORROWERS row and so must come before the deletes. ID is kept out of
// the common columns because the statement sets it itself, and naming it twice would be an SQL
// error. Fines are not touched. Open loans would be deleted with the history, so callers check
// HasOpenLoans first.
void MoveToOld(const QString &borId)
{
    const QString cols = quotedList(common(BORROWERS, BORROWERS_OLD, {QStringLiteral("ID")}));
    const int n = borId.toInt();
    TSqlBatch b;
    b.Add(QStringLiteral("INSERT INTO ") + BORROWERS_OLD + QStringLiteral(" (ID, ") + cols +
              QStringLiteral(") SELECT 0, ") + cols + QStringLiteral(" FROM ") + BORROWERS +
              QStringLiteral(" WHERE BOR_IDNO=?"),
          {n}, 1);
    b.Add(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE BOR_IDNO=?"), {n});
    b.Add(QStringLiteral("DELETE FROM ") + LOAN + QStringLiteral(" WHERE BOR_IDNO=?"), {n});
    b.Add(QStringLiteral("DELETE FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=?"), {n}, 1);
    ExecSqlBatch(*DM, b);
}

namespace {
struct TSourceRow {
    bool found = false;
    QString name, zip, barcode;
    int borIdno = 0;
};

// Copies what the checks need and closes the dataset, as those checks query through it again. A
// column the table lacks reads as empty, and a missing or NULL BOR_IDNO as 0, which Reactivate
// takes as having no number.
TSourceRow readSource(const QString &table, const QString &id)
{
    TSourceRow r;
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ID=") +
                      SqlLiteral(id));
    TClientDataSet *ds = scratch();
    ds->First();
    if (!ds->IsEmpty()) {
        r.found = true;
        auto text = [ds](const QString &c) {
            const TField *f = ds->FindField(c);
            return f ? f->AsString() : QString();
        };
        r.name = text(NameColumn()).trimmed();
        r.zip = text(ZipColumn(table)).trimmed();
        r.barcode = text(BarcodeColumn()).trimmed();
        if (const TField *f = ds->FindField(QStringLiteral("BOR_IDNO")))
            r.borIdno = f->IsNull() ? 0 : f->AsInteger();
    }
    ds->Close();
    return r;
}

// One transaction: the BORROWERS row from the source row, then the source row deleted.
void copyIntoBorrowers(const QString &from, const QString &id, int key, const QString &barcode,
                       const QDate *dateAdded)
{
    // These columns get their values from the parameters or are not carried over at all; left
    // among the common ones, they would appear twice in the insert.
    QStringList skip{QStringLiteral("ID"), QStringLiteral("BOR_IDNO"), BarcodeColumn()};
    if (dateAdded)
        skip << QStringLiteral("DATE_ADDED");
    const QStringList cols = common(from, BORROWERS, skip);
    QString target = QStringLiteral("BOR_IDNO, ") + BarcodeColumn();
    // Firebird cannot tell the type of a bare parameter in a select list, hence the casts.
    QString source = QStringLiteral("CAST(? AS INTEGER), CAST(? AS VARCHAR(250))");
    QVariantList params{key, barcode.isEmpty() ? QVariant(QString()) : QVariant(barcode)};
    if (dateAdded) {
        target += QStringLiteral(", DATE_ADDED");
        source += QStringLiteral(", CAST(? AS DATE)");
        params << *dateAdded;
    }
    if (!cols.isEmpty()) {
        target += QStringLiteral(", ") + quotedList(cols);
        source += QStringLiteral(", ") + quotedList(cols);
    }
    // Parameters are matched by position: key, barcode, the date if given, and last the source ID
    // for the WHERE clause. A new column with a parameter has to be added at the same place in
    // target, source and params.
    params << id.toInt();
    TSqlBatch b;
    b.Add(QStringLiteral("INSERT INTO ") + BORROWERS + QStringLiteral(" (") + target +
              QStringLiteral(") SELECT ") + source + QStringLiteral(" FROM ") + from +
              QStringLiteral(" WHERE ID=?"),
          params, 1);
    b.Add(QStringLiteral("DELETE FROM ") + from + QStringLiteral(" WHERE ID=?"), {id.toInt()}, 1);
    ExecSqlBatch(*DM, b);
}
} // namespace

// Refuses a row that is gone, has no name or matches an existing borrower in name and ZIP. A
// barcode already in use is no reason to refuse; it is replaced.
TMoveOutcome MoveNewToCurrent(const QString &newId, const QDate &today)
{
    TMoveOutcome out;
    const TSourceRow r = readSource(BORROWERS_NEW, newId);
    if (!r.found) {
        out.Why = QStringLiteral("the row is no longer there");
        return out;
    }
    if (r.name.isEmpty()) {
        out.Result = TMoveResult::NoName;
        out.Why = QStringLiteral("no name");
        return out;
    }
    if (SameNameAndZip(r.name, r.zip) > 0) {
        out.Result = TMoveResult::SameNameZip;
        out.Why = QStringLiteral("a borrower of the same name and ZIP exists");
        return out;
    }
    try {
        // Drawn after the refusals, so a refused row uses up no number, and before the barcode,
        // because the default barcode is made from the key.
        out.NewKey = NextKey(QStringLiteral("BORROWERS_GEN"));
        out.Barcode = r.barcode;
        if (!out.Barcode.isEmpty() && !BarcodeHolders(out.Barcode).isEmpty())
            out.Barcode.clear(); // a barcode in use gives way to the default one
        if (out.Barcode.isEmpty())
            out.Barcode = DM->CreatePatronBarcode(out.NewKey);
        copyIntoBorrowers(BORROWERS_NEW, newId, out.NewKey, out.Barcode, &today);
        out.Result = TMoveResult::Moved;
    } catch (const std::exception &e) {
        out.Result = TMoveResult::Failed;
        out.Why = QString::fromUtf8(e.what());
    }
    return out;
}

// Stricter than MoveNewToCurrent about barcodes: one that is in use stops the move instead of
// being replaced. An empty barcode passes and stays empty, with no default made.
TMoveOutcome Reactivate(const QString &oldId)
{
    TMoveOutcome out;
    const TSourceRow r = readSource(BORROWERS_OLD, oldId);
    if (!r.found) {
        out.Why = QStringLiteral("the row is no longer there");
        return out;
    }
    if (r.barcode.startsWith(QLatin1String("!!"))) {
        out.Result = TMoveResult::BarcodeMarked;
        out.Why = QStringLiteral("ERROR! This barcode already exists.");
        return out;
    }
    if (!r.barcode.isEmpty() && !BarcodeHolders(r.barcode).isEmpty()) {
        out.Result = TMoveResult::BarcodeInUse;
        out.Why = QStringLiteral("ERROR! Barcode ") + r.barcode +
                  QStringLiteral(" is used by an active borrower. Change the barcode and move again.");
        return out;
    }
    if (r.name.isEmpty()) {
        out.Result = TMoveResult::NoName;
        out.Why = QStringLiteral("ERROR! Patron NAME is missing.");
        return out;
    }
    if (SameNameAndZip(r.name, r.zip) > 0) {
        out.Result = TMoveResult::SameNameZip;
        out.Why = QStringLiteral("ERROR! This patron already exists (same name and zip code).");
        return out;
    }
    try {
        int key = r.borIdno;
        // The former number is kept if it is free, so whatever is still stored under it, such as
        // fines, belongs to the borrower again. For 120, the key stays 120 when BORROWERS has no
        // such row; otherwise it is set to 0 and the generator supplies a new one.
        if (key > 0) {
            DM->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO FROM ") + BORROWERS +
                              QStringLiteral(" WHERE BOR_IDNO=") + SqlLiteral(QString::number(key)));
            if (!scratch()->IsEmpty())
                key = 0;
            scratch()->Close();
        }
        if (key <= 0)
            key = NextKey(QStringLiteral("BORROWERS_GEN"));
        out.NewKey = key;
        out.Barcode = r.barcode;
        // Without a date, DATE_ADDED is copied like the other common columns and keeps its old
        // value.
        copyIntoBorrowers(BORROWERS_OLD, oldId, key, r.barcode, nullptr);
        out.Result = TMoveResult::Moved;
    } catch (const std::exception &e) {
        out.Result = TMoveResult::Failed;
        out.Why = QString::fromUtf8(e.what());
    }
    return out;
}

// Returns the key of the new row, which is always generated: a key in values is ignored, and so
// are columns the table does not have. Only BORROWERS gets a default barcode.
int InsertBorrower(const QString &table, const QMap<QString, QVariant> &values)
{
    const bool main = table.compare(BORROWERS, Qt::CaseInsensitive) == 0;
    const QString keyCol = main ? QStringLiteral("BOR_IDNO") : QStringLiteral("ID");
    const QString gen = main ? QStringLiteral("BORROWERS_GEN") : table.toUpper() + QStringLiteral("_GEN");
    const int key = NextKey(gen);
    const QStringList known = ColumnsOf(table);
    QStringList cols{keyCol};
    QVariantList params{key};
    bool barcodeSet = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString c = it.key().toUpper();
        if (c == keyCol || !known.contains(c))
            continue;
        QString q = c;
        QuoteReservedFieldName(q);
        cols << q;
        const QVariant v = it.value();
        // Empty strings are stored as NULL, so a cleared field and one never filled look the same
        // in the table.
        params << ((v.typeId() == QMetaType::QString && v.toString().isEmpty()) ? QVariant() : v);
        if (c == BarcodeColumn().toUpper()) {
            barcodeSet = !params.last().isNull();
            if (!barcodeSet && main) {
                // The column is already in cols, so its value is replaced in place; adding it
                // again below would name it twice.
                params.last() = DM->CreatePatronBarcode(key);
                barcodeSet = true;
            }
        }
    }
    // Covers the case where values held no barcode entry at all.
    if (main && !barcodeSet && known.contains(BarcodeColumn().toUpper())) {
        cols << BarcodeColumn();
        params << DM->CreatePatronBarcode(key);
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    TSqlBatch b;
    b.Add(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
              QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
          params, 1);
    ExecSqlBatch(*DM, b);
    return key;
}

// The amount is stored without its sign; the word "payment" is what marks the row as money
// received.
void SavePayment(const QString &borId, double amount, const QString &note, const QDate &day)
{
    TSqlBatch b;
    DM->AddFineInsert(b, borId, day, qAbs(amount), QStringLiteral("payment"), note);
    ExecSqlBatch(*DM, b);
}

TFinesDue FinesDue(const QString &borId)
{
    TFinesDue due;
    due.Balance = DM->GetFineTotal(borId);
    // Future fines need both switches on. The balance is read regardless of them.
    if (DM->UseFines && UseFutureFines) {
        DM->ExecQuery9(DM->GetPatronOverdueLoans(borId));
        due.Future = DM->ReCalcFines(borId, DM->ClientDataSet9, QString(), QString());
    }
    return due;
}

// Debts are negative: a balance of -2.50 is owed and is shown as 2.50. True means that a payment
// was saved; cancelling, a zero amount and a failed save all give false.
bool PayFine(QWidget *parent, const QString &borId, TPayRefusal refusal)
{
    if (borId.isEmpty())
        return false;
    const TFinesDue due = FinesDue(borId);
    // WhenBalancePaid looks at the balance alone, so with a balance of 0 and only future fines of
    // -1.00 the payment is refused.
    const double owed = refusal == TPayRefusal::WhenBalancePaid ? due.Balance : due.total();
    if (owed >= 0) {
        MessageDlg(QStringLiteral("No fines are due."), mtInformation, mbOK);
        return false;
    }
    const auto fixed = [](double v) { return QString::number(qAbs(v), 'f', 2); };
    QString amountText, note = QStringLiteral("fine payment");
    if (WindowAvailable(QStringLiteral("TPayForm"))) {
        // The unique_ptr deletes the dialog on leaving this block, so its properties are read
        // inside it.
        std::unique_ptr<QDialog> pay(CreateRegisteredWindow(QStringLiteral("TPayForm"), parent));
        SetWindowField(pay.get(), "PastDue", fixed(due.Balance));
        SetWindowField(pay.get(), "NewFine", fixed(due.Future));
        SetWindowField(pay.get(), "TotalDue", fixed(due.total()));
        if (ShowModalForm(pay.get()) == mrOk) {
            amountText = pay->property("Amount").toString();
            if (pay->property("Note").isValid())
                note = pay->property("Note").toString();
        }
    } else {
        // The suggestion is the balance, without future fines. On cancel it has to be cleared, or
        // the suggested amount would be booked as paid.
        amountText = fixed(due.Balance);
        if (!InputQuery(QStringLiteral("Pay Fine"),
                        QStringLiteral("Overdue Fines : ") + fixed(due.Balance) +
                            QStringLiteral("\nFuture Fines : ") + fixed(due.Future) +
                            QStringLiteral("\nTotal Due : ") + fixed(due.total()) +
                            QStringLiteral("\nAmount paid :"),
                        amountText))
            amountText.clear();
    }
    const double amount = qAbs(StrToFloatOrZero(amountText));
    if (amountText.trimmed().isEmpty() || amount <= 0)
        return false;
    try {
        SavePayment(borId, amount, note, Clock::today());
    } catch (const std::exception &) {
        MessageDlg(QStringLiteral("ERROR! Fine could not be saved in FINES database."), mtError, mbOK);
        return false;
    }
    return true;
}

// A declared length of 0 or less means that no limit is known, and the text stays whole. With 5,
// "Johnson" becomes "Johns".
QString FitToColumn(const QString &text, int declaredChars)
{
    return declaredChars > 0 && text.size() > declaredChars ? text.left(declaredChars) : text;
}

// Counts up from 2 until the name is free: if photo.jpg and photo-2.jpg exist, the result is
// photo-3.jpg. Only the last suffix is split off, so a.b.jpg becomes a.b-2.jpg.
QString UniquePictureName(const QString &folder, const QString &fileName)
{
    const QFileInfo fi(fileName);
    const QString base = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    QString name = fi.fileName();
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = base + QLatin1Char('-') + QString::number(n) + ext;
    return name;
}

// Returns the bare file name within the picture folder, or an empty string when the source is no
// file, no folder is set or the copy fails.
QString AdoptPicture(const QString &chosenPath, const QString &pictureFolder)
{
    const QFileInfo fi(chosenPath);
    if (!fi.isFile() || pictureFolder.isEmpty())
        return QString();
    // The folder must exist before the next step, since canonicalPath is empty for a missing one.
    QDir().mkpath(pictureFolder);
    const QString folder = QDir(pictureFolder).canonicalPath();
    // A picture that already lies in the folder is used as it is; copying it would leave a
    // numbered duplicate.
    if (fi.canonicalPath().compare(folder, Qt::CaseInsensitive) == 0)
        return fi.fileName();
    const QString name = UniquePictureName(folder, fi.fileName());
    return QFile::copy(fi.absoluteFilePath(), QDir(folder).filePath(name)) ? name : QString();
}

} // namespace BorrowerOps
