// TDM, continued: the column-name lists of the open library, the column
// settings of the tables, new barcodes and the units behind an item condition.
#include "DataModule.h"

#include "Dialogs.h"
#include "FormatSettings.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Maps the standard column names to the names the open library uses. Each tableLists row ties a
// short code and a table name to two TDM lists, the open library's columns and the standard
// template. parseFieldText or LoadFields fills them; GetFldNdx finds a name's position in the
// template, GetFldName reads the open list at that position, and SetMainFields stores the results.
// The template must be loaded before the open library, since only loading the latter refreshes the
// stored names. New barcodes and the unit counts build their SQL on those names.
struct TableLists {
    const char *code;
    const char *table;
    QStringList TDM::*open;
    QStringList TDM::*tmpl;
};
// The last two entries are pointers to members, so one row serves any TDM object through this->*.
// A table without a row here is unknown to the look-ups below.
const TableLists tableLists[] = {
    {"B", "BORROWERS", &TDM::BorFieldList, &TDM::BorFldLst},
    {"BN", "BORROWERS_NEW", &TDM::BorNewFieldList, &TDM::BorNewFldLst},
    {"BO", "BORROWERS_OLD", &TDM::BorOldFieldList, &TDM::BorOldFldLst},
    {"F", "FINES", &TDM::FinesFieldList, &TDM::FinesFldLst},
    {"L", "INVENTORY", &TDM::LibFieldList, &TDM::LibFldLst},
    {"LN", "INVENTORY_NEW", &TDM::LibNewFieldList, &TDM::LibNewFldLst},
    {"LL", "INVENTORY_LOST", &TDM::LibLostFieldList, &TDM::LibLostFldLst},
    {"LC", "ITEMS", &TDM::LibCopiesFieldList, &TDM::LibCopiesFldLst},
    {"LO", "LOAN", &TDM::LoanFieldList, &TDM::LoanFldLst},
    {"OL", "OLD_LOANS", &TDM::OldLoansFieldList, &TDM::OldLoansFldLst},
    {"R", "RESERVE", &TDM::ResFieldList, &TDM::ResFldLst},
    {"MC", "MAIN_CAL", &TDM::MainCaliFieldList, &TDM::MainCaliFldLst},
};

// Column names match without regard to case, while openList and templateList compare table names
// exactly. The first match wins and -1 means none.
int indexOfCi(const QStringList &l, const QString &name)
{
    for (int i = 0; i < l.size(); ++i)
        if (l[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

// Points into this object and is not a copy, so the content changes with each reload. Null means
// that the table has no row in tableLists.
QStringList *TDM::openList(const QString &db)
{
    for (const auto &t : tableLists)
        if (db == QLatin1String(t.table))
            return &(this->*t.open);
    return nullptr;
}

const QStringList *TDM::openList(const QString &db) const
{
    for (const auto &t : tableLists)
        if (db == QLatin1String(t.table))
            return &(this->*t.open);
    return nullptr;
}

const QStringList *TDM::templateList(const QString &db) const
{
    for (const auto &t : tableLists)
        if (db == QLatin1String(t.table))
            return &(this->*t.tmpl);
    return nullptr;
}

// The text is a run of sections: a header such as <BN> gives a table's code, and the lines up to
// the next header are its columns. Their order must be kept, because GetFldName pairs the open and
// template lists by position.
void TDM::parseFieldText(const QString &s, bool blank)
{
    // Only the chosen set is emptied, but the whole of it: a table without a section in the text
    // ends up with an empty list.
    for (const auto &t : tableLists)
        (this->*(blank ? t.tmpl : t.open)).clear();
    bool sawMC = false;
    QStringList *current = nullptr;
    for (const QString &line : s.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('<'))) {
            // Drops the first and the last character: <BN> has size 4, so mid(1, 2) gives BN.
            const QString code = line.mid(1, line.size() - 2);
            // Reset before the search, so that lines under an unknown code are dropped and do not
            // land in the previous table's list.
            current = nullptr;
            for (const auto &t : tableLists)
                if (code == QLatin1String(t.code))
                    current = &(this->*(blank ? t.tmpl : t.open));
            if (code == QLatin1String("MC"))
                sawMC = true;
            continue;
        }
        if (current)
            current->append(line);
    }
    if (!blank)
        IsMainCaliSystem = sawMC; // follows the open library, not the template
}

// Does not refresh the main field names, so it has to run before LoadFields1 or LoadFields, whose
// SetMainFields call reads the template.
void TDM::LoadBlankDbFields(const QString &s)
{
    parseFieldText(s, true);
}

void TDM::LoadFields1(const QString &s)
{
    parseFieldText(s, false);
    SetMainFields();
}

// Builds the open lists from the database itself instead of a text. An exception other than
// EServerError leaves the method at once, with the lists only partly filled.
void TDM::LoadFields()
{
    for (const auto &t : tableLists)
        (this->*t.open).clear();
    IsMainCaliSystem = false;
    for (const auto &t : tableLists) {
        try {
            ClientDataSet3->Close();
            // One row is enough, as only the column names of the result are used.
            ServerMethods1Client()->ExecSQL(QStringLiteral("SELECT * FROM ") + QLatin1String(t.table) +
                                            QStringLiteral(" ROWS 1 TO 1"));
            ClientDataSet3->Open();
        } catch (const EServerError &) {
            continue; // a table this library lacks is skipped
        }
        QStringList &l = this->*t.open;
        for (int i = 0; i < ClientDataSet3->FieldCount(); ++i)
            l << ClientDataSet3->Fields(i)->FieldName();
        // Reached only after the query on MAIN_CAL succeeded, so the flag tells that this library
        // has the table.
        if (QLatin1String(t.code) == QLatin1String("MC"))
            IsMainCaliSystem = true;
    }
    ClientDataSet3->Close();
    SetMainFields();
}

// Position of a standard column in the template, or -1 for an unknown table or column. The name
// itself is tried before its alias, so a template that does hold PHONE keeps that column's own
// position.
int TDM::GetFldNdx(const QString &db, const QString &fieldName) const
{
    const QStringList *l = templateList(db);
    if (!l)
        return -1;
    const int i = indexOfCi(*l, fieldName);
    if (i >= 0)
        return i;
    // One column goes by two names in the windows; the schema keeps one.
    static const std::pair<const char *, const char *> aliases[] = {{"PHONE", "PHONE1"},
                                                                    {"B_BARCODE", "BARCODE"}};
    // The aliases hold for the borrower tables alone: PHONE in BORROWERS gives the position of
    // PHONE1, while PHONE in LOAN falls through to -1.
    for (const auto &[alias, name] : aliases)
        if (fieldName.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0 &&
            (db == BORROWERS || db == BORROWERS_NEW || db == BORROWERS_OLD))
            return indexOfCi(*l, QLatin1String(name));
    return -1;
}

// Searches the open library's own names, without aliases; a column that the library renamed must
// be asked for by its new name.
int TDM::GetFieldNdx(const QString &db, const QString &fieldName) const
{
    const QStringList *l = openList(db);
    return l ? indexOfCi(*l, fieldName) : -1;
}

// If the template has NAME at position 2 and the open list has FULL_NAME there, NAME gives
// FULL_NAME. An unknown column gives an empty string.
QString TDM::GetFldName(const QString &db, const QString &fieldName) const
{
    const int i = GetFldNdx(db, fieldName);
    if (i < 0)
        return {};
    const QStringList *l = openList(db);
    // Cannot be null here, because GetFldNdx has just found a position in the same list.
    const QStringList *t = templateList(db);
    // Lists of different length cannot be matched by position: use the standard name.
    if (!l || i >= l->size() || l->size() != t->size())
        return t->at(i);
    return l->at(i);
}

// The fields are copies of the names, so this has to run after each change of the open lists; both
// loaders end with it.
void TDM::SetMainFields()
{
    LibTitleField = GetFldName(INVENTORY, QStringLiteral("ITEM_NAME"));
    ItemBarcodeField = GetFldName(ITEMS, QStringLiteral("BARCODE"));
    ItemLoanedField = GetFldName(ITEMS, QStringLiteral("LOANED"));
    LibIsbnField = GetFldName(INVENTORY, QStringLiteral("ISBN"));
    PatronBarcodeField = GetFldName(BORROWERS, QStringLiteral("BARCODE"));
    PatronPictureField = GetFldName(BORROWERS, QStringLiteral("PICTURE"));
    PatronNameField = GetFldName(BORROWERS, QStringLiteral("NAME"));
    LoanLoanDateField = GetFldName(LOAN, QStringLiteral("LOANDATE"));
    LoanLoanTimeField = GetFldName(LOAN, QStringLiteral("LOANTIME"));
    LoanDueDateField = GetFldName(LOAN, QStringLiteral("DUEDATE"));
    LoanDueTimeField = GetFldName(LOAN, QStringLiteral("DUETIME"));
    LoanReturnDateField = GetFldName(LOAN, QStringLiteral("RETURNDATE"));
    LoanReturnTimeField = GetFldName(LOAN, QStringLiteral("RETURNTIME"));
    LoanNotesField = GetFldName(LOAN, QStringLiteral("NOTES"));
    // Without quantities these names keep whatever they held, so code that uses them must test
    // UseQuantity first.
    if (UseQuantity) {
        ItemTotalQtyField = GetFldName(ITEMS, QStringLiteral("TOTAL_QTY"));
        ItemLoanedQtyField = GetFldName(ITEMS, QStringLiteral("LOANED_QTY"));
        LoanQtyInField = GetFldName(LOAN, QStringLiteral("IN_QTY"));
        LoanQtyOutField = GetFldName(LOAN, QStringLiteral("OUT_QTY"));
        ItemTypeField = GetFldName(ITEMS, QStringLiteral("ITEM_TYPE"));
    }
}

namespace {
// Barcode suffixes are not secrets: one generator, seeded once.
QRandomGenerator &suffixRandom()
{
    static QRandomGenerator g(QRandomGenerator::system()->generate());
    return g;
}
} // namespace

QString TDM::createBarcode(int n, const QString &prefix, int length, const QString &table,
                           const QString &keyCol, const QString &barcodeCol)
{
    // Candidates are tried in a fixed order. With prefix I, length 6 and n 123 they are I000123,
    // I900123, I990123, then I9901230 up to I990123999. Nothing is reserved in the table, so a
    // code counts as taken only once the caller has stored it.
    if (n <= 0)
        return {};
    QString digits = QString::number(n);
    // Fits the number to the length: at length 6, 123 becomes 000123 and 1234567 loses its front
    // to become 234567. Two records can therefore start from the same code, which the checks below
    // sort out.
    if (digits.size() > length)
        digits = digits.right(qMax(0, length));
    else
        digits = digits.rightJustified(length, QLatin1Char('0'));
    // True means free. With ownRecordFree a single hit that is record n itself passes too, so a
    // record can be given the barcode it already holds.
    auto count = [&](const QString &candidate, bool ownRecordFree) -> bool {
        ExecQueryTmp2(QStringLiteral("SELECT ") + keyCol + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE ") + barcodeCol + QStringLiteral("='") +
                      QuoteSQLText(candidate) + QStringLiteral("'"));
        const int rows = TmpClientDataSet2->RecordCount();
        if (rows == 0)
            return true;
        if (ownRecordFree && rows == 1) {
            TmpClientDataSet2->First();
            return TmpClientDataSet2->Fields(0)->AsInteger() == n;
        }
        return false;
    };
    QString candidate = prefix + digits;
    bool free = count(candidate, true);
    // On a collision the digits change and the prefix stays: the desk tells
    // items from borrowers by it.
    if (!free && !digits.isEmpty()) {
        QString d = digits;
        d[0] = QLatin1Char('9');
        candidate = prefix + d;
        // For the changed digits even the record's own row counts as taken.
        free = count(candidate, false);
        if (!free && d.size() > 1) {
            d[1] = QLatin1Char('9');
            candidate = prefix + d;
            free = count(candidate, false);
        }
        if (!free) {
            const QString base = candidate;
            // The number is appended, so these codes are one to three characters longer than the
            // set length.
            for (int k = 0; k <= 999 && !free; ++k) {
                candidate = base + QString::number(k);
                free = count(candidate, false);
            }
        }
    }
    if (!free)
        throw EDatabaseError(QStringLiteral("ERROR! No free barcode could be made for record %1.").arg(n));
    // The suffix is added to the free code found above and checked again. bounded(999) gives 0 to
    // 998, padded to three digits, as in I000123-007; fifty taken draws in a row end in the error.
    if (IsBarcodeSuffix) {
        const QString base = candidate;
        for (int tries = 0; tries < 50; ++tries) {
            candidate =
                base + QStringLiteral("-%1").arg(suffixRandom().bounded(999), 3, 10, QLatin1Char('0'));
            if (count(candidate, true))
                return candidate;
        }
        throw EDatabaseError(QStringLiteral("ERROR! No free barcode could be made for record %1.").arg(n));
    }
    return candidate;
}

// n is the ID of the unit in ITEMS, not the IDNO that links it to its INVENTORY record.
QString TDM::CreateItemBarcode(int n)
{
    return createBarcode(n, ItemBarcodePrefix, ItemBarcodeLength, ITEMS, QStringLiteral("ID"),
                         ItemBarcodeField);
}

QString TDM::CreatePatronBarcode(int n)
{
    return createBarcode(n, PatronBarcodePrefix, PatronBarcodeLength, BORROWERS, QStringLiteral("BOR_IDNO"),
                         PatronBarcodeField);
}

namespace {
// Units of the items that meet a condition on INVENTORY.
int numCopiesWhere(TDM &dm, const QString &condition)
{
    // The condition goes into the SQL as it is, so callers must have quoted the values in it.
    TClientDataSet *ds = dm.TmpClientDataSet;
    ds->Close();
    dm.ExecQueryTmp(QStringLiteral("SELECT * FROM ") + INVENTORY + QStringLiteral(" WHERE ") + condition);
    // The ids are gathered first because the query for each item reuses this same dataset and
    // would break off the walk through the result.
    QList<int> ids;
    for (ds->First(); !ds->Eof(); ds->Next())
        ids << ds->FieldByName(QStringLiteral("IDNO"))->AsInteger();
    int n = 0;
    for (int id : ids) {
        dm.ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                        QString::number(id) + QStringLiteral("'"));
        // Each row of ITEMS is one unit: two items with 2 and 3 rows give 5.
        n += ds->RecordCount();
    }
    ds->Close();
    return n;
}
} // namespace

// Both sides are put in upper case, so the title matches whatever its case.
int TDM::GetNumCopiesByTitle(const QString &aTitle)
{
    return numCopiesWhere(*this, QStringLiteral("UPPER(") + LibTitleField + QStringLiteral(")='") +
                                     QuoteSQLText(aTitle).toUpper() + QStringLiteral("'"));
}

int TDM::GetNumCopiesByIsbn(const QString &aIsbn)
{
    // An empty value would match the records stored with an empty ISBN and count their units.
    if (aIsbn.isEmpty())
        return 0;
    return numCopiesWhere(*this,
                          LibIsbnField + QStringLiteral("='") + QuoteSQLText(aIsbn) + QStringLiteral("'"));
}

// One unit with LOANED='N' is enough; an id without units gives false.
bool TDM::IsItemCopyAvailable(const QString &item_idno)
{
    ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                 QuoteSQLText(item_idno) + QStringLiteral("' AND LOANED='N'"));
    const bool available = !TmpClientDataSet->IsEmpty();
    TmpClientDataSet->Close();
    return available;
}

bool TDM::MoveNewItem(int &newItemCnt, int &newCopyCnt, int &newBarCodeCnt, int id, const QString &ibcFldName,
                      int addCopyMode, const QString &isbnF, const QString &titleF, const QString &modelF,
                      const QString &modelnrF, const QString &ibcPrefix, int ibcLength, bool ibcIsSuffix)
{
    return ServerMethods1Client()->ExecMoveNewItem(newItemCnt, newCopyCnt, newBarCodeCnt, id, ibcFldName,
                                                   addCopyMode, isbnF, titleF, modelF, modelnrF, ibcPrefix,
                                                   ibcLength, ibcIsSuffix);
}
