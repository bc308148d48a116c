// The server method that moves new items into the inventory, with their units and barcodes.
#include "Schema.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>
#include <stdexcept>

using wire::Param;

namespace methods {

namespace {

[[noreturn]] void sqlFail(const QSqlQuery &q)
{
    throw std::runtime_error(q.lastError().text().toStdString());
}

// A quoted identifier is case-sensitive in Firebird, so the name must be spelt exactly as the
// database spells it. That is why client input passes through resolve() or inUse() first, which
// hand back the table's own spelling.
QString quoted(const QString &column)
{
    return QLatin1Char('"') + column + QLatin1Char('"');
}

int indexOfCi(const QStringList &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A table's columns in the template and in the library. Columns are matched
// by position, so renamed columns of sister tables still pair up.
struct Columns {
    // The same index means the same column in both lists. The name in blank is the standard name
    // the code reasons with, and the name in lib is the one that goes into SQL. With blank {ID,
    // TITLE} and lib {ID, NAME, SHELF}, standardOf(1) is TITLE and inUse("TITLE") is NAME.
    QStringList blank, lib;

    // Past the template's end the library's own name serves as the standard one, so SHELF above
    // stands for itself. The index must be valid for lib.
    QString standardOf(int i) const { return i < blank.size() ? blank[i] : lib[i]; }
    // Returns an empty string when the library lacks the column; callers test for that before they
    // build SQL. The lookup in blank is by exact case, the one in lib ignores case.
    QString inUse(const QString &standard) const
    {
        const int i = blank.indexOf(standard);
        if (i >= 0 && i < lib.size())
            return lib[i];
        const int j = indexOfCi(lib, standard); // a column of the library's own
        return j >= 0 ? lib[j] : QString();
    }
};

Columns columnsOf(Session &s, const QString &table)
{
    return {Schema::columnsOf(s.blank(), table), Schema::columnsOf(s.library(), table)};
}

// A column named by the client, as the real column of INVENTORY_NEW and of
// the target table. Names that are neither are refused before any SQL.
struct ColumnPair {
    QString staged, target;
};

// Has three outcomes: a pair, no value for a blank name or a column that only one of the two
// tables has, and an exception for a name neither table knows. The target table is searched first,
// so it decides when both tables use the name for different columns.
std::optional<ColumnPair> resolve(const QString &name, const Columns &staged, const Columns &target)
{
    if (name.trimmed().isEmpty())
        return std::nullopt;
    QString standard;
    if (const int i = indexOfCi(target.lib, name.trimmed()); i >= 0)
        standard = target.standardOf(i);
    else if (const int j = indexOfCi(staged.lib, name.trimmed()); j >= 0)
        standard = staged.standardOf(j);
    else
        throw std::runtime_error(
            QStringLiteral("ERROR! %1 is not a column of INVENTORY_NEW or its target table.")
                .arg(name)
                .toStdString());
    // The standard name is the link between the tables. If INVENTORY calls TITLE "NAME" and
    // INVENTORY_NEW calls it "HEADING", either name yields the pair {HEADING, NAME}.
    ColumnPair p{staged.inUse(standard), target.inUse(standard)};
    if (p.staged.isEmpty() || p.target.isEmpty())
        return std::nullopt;
    return p;
}

// Text of spaces alone counts as empty, in line with the trimming done before values are compared
// or used as barcodes.
bool isEmptyValue(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Generators work outside transactions: a rollback does not give the number back, so a failed move
// leaves a gap but no number is handed out twice. RDB$DATABASE is used because it holds exactly
// one row. The generator's name becomes SQL text and must come from the code.
qint64 nextId(QSqlDatabase &db, const char *generator)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QLatin1String(generator))) ||
        !q.next())
        sqlFail(q);
    return q.value(0).toLongLong();
}

// Values are bound by position, so both loops must walk the list in the same order. A column may
// appear only once in it, or the INSERT fails.
void insertRow(QSqlDatabase &db, const QString &table, const QList<std::pair<QString, QVariant>> &values)
{
    QStringList cols, marks;
    for (const auto &[c, v] : values) {
        cols << quoted(c);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const auto &[c, v] : values)
        q.addBindValue(v);
    if (!q.exec())
        sqlFail(q);
}

// Where a unit barcode must be unique: the units and the kits.
struct BarcodeColumns {
    QString items, kits; // kits empty: the library has no kit barcodes
};

bool barcodeTaken(QSqlDatabase &db, const BarcodeColumns &cols, const QString &barcode)
{
    auto used = [&](const QString &table, const QString &column) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, quoted(column)));
        q.addBindValue(barcode);
        if (!q.exec() || !q.next())
            sqlFail(q);
        return q.value(0).toInt() > 0;
    };
    // KITS is queried only when ITEMS does not hold the code and the library has a kit barcode
    // column.
    return used(QStringLiteral("ITEMS"), cols.items) ||
           (!cols.kits.isEmpty() && used(QStringLiteral("KITS"), cols.kits));
}

// The default unit barcode, as the clients' CreateItemBarcode makes it:
// prefix + the unit's number in a fixed width. While that is taken the
// digits change and the prefix stays (the desk tells items from borrowers by
// it): "9" over the first digit, then over the second, then a counter. The
// optional random suffix is part of the text that must be free.
QString makeBarcode(QSqlDatabase &db, const BarcodeColumns &cols, qint64 n, const QString &prefix, int length,
                    bool suffix)
{
    if (length <= 0)
        length = 6;
    QString digits = QString::number(n);
    // Numbers that are too long keep their last digits, short ones get leading zeros. With length
    // 6, 42 becomes 000042 and 1234567 becomes 234567. Cutting can make two units share their
    // digits, which the search below resolves.
    digits = digits.size() > length ? digits.right(length) : digits.rightJustified(length, QLatin1Char('0'));
    QString cand = prefix + digits;
    bool free = !barcodeTaken(db, cols, cand);
    // With prefix B and digits 000042 the order of tries is B000042, B900042, B990042, then
    // B9900420, B9900421 and so on up to B990042999. The counter is appended, so these last codes
    // are longer than the asked width. With a single digit the second 9 is skipped.
    if (!free) {
        QString d = digits;
        d[0] = QLatin1Char('9');
        cand = prefix + d;
        free = !barcodeTaken(db, cols, cand);
        if (!free && d.size() > 1) {
            d[1] = QLatin1Char('9');
            cand = prefix + d;
            free = !barcodeTaken(db, cols, cand);
        }
        const QString base = cand;
        for (int k = 0; k <= 999 && !free; ++k) {
            cand = base + QString::number(k);
            free = !barcodeTaken(db, cols, cand);
        }
    }
    const QString none = QStringLiteral("ERROR! No free barcode could be made for record %1.").arg(n);
    if (!free)
        throw std::runtime_error(none.toStdString());
    if (!suffix)
        return cand;
    const QString base = cand;
    // Even a free base gets the suffix, and the whole text is checked again. The random part is
    // 000 to 998, always three digits, as in B000042-017. After 50 taken codes the move fails
    // instead of looping on.
    for (int tries = 0; tries < 50; ++tries) {
        cand = base +
               QStringLiteral("-%1").arg(QRandomGenerator::global()->bounded(999), 3, 10, QLatin1Char('0'));
        if (!barcodeTaken(db, cols, cand))
            return cand;
    }
    throw std::runtime_error(none.toStdString());
}

// The client's arguments as they came. The fields ending in F and barcodeField are column names,
// not values, and mean nothing until resolve() has matched them to real columns.
struct MoveArgs {
    int id;
    QString barcodeField;
    int mode; // 0 another unit, 1 a new item, 2 nothing when the item exists
    QString isbnF, titleF, modelF, modelnrF;
    QString prefix;
    // Digits after the prefix; zero or less means 6.
    int length;
    bool suffix;
};

// What one move added: INVENTORY rows, ITEMS rows, and barcodes made here. A barcode taken over
// from the staged row is not counted.
struct MoveCounts {
    int items = 0, units = 0, barcodes = 0;
};

// An INVENTORY item like the staged row: the same ISBN when the row has one,
// else the same title (any case) with the same model and model number.
std::optional<qint64> existingItem(QSqlDatabase &db, const QSqlRecord &row,
                                   const std::optional<ColumnPair> &isbn,
                                   const std::optional<ColumnPair> &title, const QList<ColumnPair> &models)
{
    QString where;
    QVariantList binds;
    // A row with an ISBN is judged by it alone: when no item has that ISBN the title is not tried.
    // A row with neither ISBN nor title matches nothing and so becomes a new item.
    if (isbn && !isEmptyValue(row.value(isbn->staged))) {
        where = quoted(isbn->target) + QStringLiteral(" = ?");
        binds << row.value(isbn->staged).toString().trimmed();
    } else if (title && !isEmptyValue(row.value(title->staged))) {
        where = QStringLiteral("UPPER(%1) = UPPER(?)").arg(quoted(title->target));
        binds << row.value(title->staged).toString().trimmed();
        for (const ColumnPair &m : models) {
            // An empty model must meet an empty one, else a plain title would be joined to an item
            // that has a model. COALESCE makes NULL and '' equal here. Each placeholder added to
            // the text needs its bind at the same moment, to keep the order.
            const QVariant v = row.value(m.staged);
            if (isEmptyValue(v)) {
                where += QStringLiteral(" AND COALESCE(%1, '') = ''").arg(quoted(m.target));
            } else {
                where += QStringLiteral(" AND %1 = ?").arg(quoted(m.target));
                binds << v.toString().trimmed();
            }
        }
    } else {
        return std::nullopt;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // MIN gives one row even without a match, with NULL in it, so a missing row is an error and
    // NULL means not found. Among several matches the lowest IDNO wins.
    q.prepare(QStringLiteral("SELECT MIN(IDNO) FROM INVENTORY WHERE ") + where);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        sqlFail(q);
    if (q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// Moves one INVENTORY_NEW row into INVENTORY and ITEMS and deletes it from
// INVENTORY_NEW, all in one transaction.
bool moveNewItem(Session &s, const MoveArgs &a, MoveCounts &done)
{
    QSqlDatabase &db = s.library();
    const Columns staged = columnsOf(s, QStringLiteral("INVENTORY_NEW"));
    const Columns inv = columnsOf(s, QStringLiteral("INVENTORY"));
    const Columns items = columnsOf(s, QStringLiteral("ITEMS"));
    const Columns kits = columnsOf(s, QStringLiteral("KITS"));
    if (staged.lib.isEmpty() || inv.lib.isEmpty() || items.lib.isEmpty())
        throw std::runtime_error("ERROR! The library has no INVENTORY_NEW, INVENTORY or ITEMS table.");

    // Column names are resolved before the transaction starts, so a wrong name from the client
    // fails with nothing written.
    const auto isbn = resolve(a.isbnF, staged, inv);
    const auto title = resolve(a.titleF, staged, inv);
    QList<ColumnPair> models;
    for (const QString &f : {a.modelF, a.modelnrF})
        if (const auto m = resolve(f, staged, inv))
            models << *m;
    // A blank field name falls back to the BARCODE column as this library names it. The target is
    // ITEMS here, not INVENTORY, because barcodes belong to units.
    const auto barcode =
        resolve(a.barcodeField.trimmed().isEmpty() ? items.inUse(QStringLiteral("BARCODE")) : a.barcodeField,
                staged, items);
    if (!barcode)
        throw std::runtime_error("ERROR! No barcode column for the units.");

    QSqlQuery rq(db);
    rq.setForwardOnly(true);
    rq.prepare(QStringLiteral("SELECT * FROM INVENTORY_NEW WHERE %1 = ?")
                   .arg(quoted(staged.inUse(QStringLiteral("ID")))));
    rq.addBindValue(a.id);
    if (!rq.exec())
        sqlFail(rq);
    if (!rq.next())
        return false;
    // The record is a copy of the row's values. It outlives finish(), which closes the cursor
    // before the transaction begins.
    const QSqlRecord row = rq.record();
    rq.finish();

    const std::optional<qint64> found = existingItem(db, row, isbn, title, models);
    if (found && a.mode == 2)
        return false; // the row stays staged
    // With a match, mode 0 adds a unit to the found item and mode 1 makes a second item. Without a
    // match every mode makes a new one.
    const bool newItem = !found || a.mode == 1;

    // Counted apart from done, which is set only after the commit. A move that rolls back
    // therefore reports nothing.
    MoveCounts counts;
    if (!db.transaction())
        throw std::runtime_error(db.lastError().text().toStdString());
    try {
        qint64 idno = found.value_or(0);
        const QString idnoCol = inv.inUse(QStringLiteral("IDNO"));
        if (newItem) {
            idno = nextId(db, "INVENTORY_GEN");
            QList<std::pair<QString, QVariant>> values{{idnoCol, idno}};
            // Goes through INVENTORY's columns and finds each one's staged partner by its standard
            // name. IDNO is already in the list, and columns that are NULL or not staged are left
            // out, so that the table's defaults can apply.
            for (int i = 0; i < inv.lib.size(); ++i) {
                const QString src = staged.inUse(inv.standardOf(i));
                if (inv.lib[i] == idnoCol || src.isEmpty() || row.value(src).isNull())
                    continue;
                values.append({inv.lib[i], row.value(src)});
            }
            insertRow(db, QStringLiteral("INVENTORY"), values);
            ++counts.items;
        }

        // This number also becomes the digits of a generated barcode, so it must be drawn before
        // makeBarcode() runs.
        const qint64 unitId = nextId(db, "ITEMS_GEN");
        const QString idCol = items.inUse(QStringLiteral("ID"));
        const QString unitIdno = items.inUse(QStringLiteral("IDNO"));
        QList<std::pair<QString, QVariant>> values{{idCol, unitId}, {unitIdno, idno}};
        QString code = row.value(barcode->staged).toString().trimmed();
        const bool wasGiven = !code.isEmpty();
        // A library without KITS gives an empty column name here, which turns the kit check off.
        const BarcodeColumns unique{barcode->target, kits.inUse(QStringLiteral("KIT_BARCODE"))};
        // A staged barcode is kept when it is free. If it is taken, the unit gets a generated one,
        // and clash makes the column loop below mark the unit for a new label.
        const bool clash = wasGiven && barcodeTaken(db, unique, code);
        if (!wasGiven || clash) {
            code = makeBarcode(db, unique, unitId, a.prefix, a.length, a.suffix);
            ++counts.barcodes;
        }
        values.append({barcode->target, code});
        // Each of these is empty when the library lacks the column. No real column name equals an
        // empty string, so the matching special case below is then passed over.
        const QString notesCol = items.inUse(QStringLiteral("ITEM_NOTES"));
        const QString printCol = items.inUse(QStringLiteral("PRINT_ITEM"));
        const QString loanedCol = items.inUse(QStringLiteral("LOANED"));
        for (int i = 0; i < items.lib.size(); ++i) {
            const QString col = items.lib[i];
            // These three are already in the list with their final values; the staged row must not
            // add them again.
            if (col == idCol || col == unitIdno || col == barcode->target)
                continue;
            const QString src = staged.inUse(items.standardOf(i));
            // Starts from the staged value, or NULL when nothing is staged for the column. After a
            // clash notes such as "signed" become "signed new barcode". A LOANED without a value
            // becomes N.
            QVariant v = src.isEmpty() ? QVariant() : row.value(src);
            if (clash && col == notesCol) // the label with the old barcode must be reprinted
                v = isEmptyValue(v) ? QStringLiteral("new barcode")
                                    : v.toString() + QStringLiteral(" new barcode");
            else if (clash && col == printCol)
                v = QStringLiteral("Y");
            else if (col == loanedCol && v.isNull())
                v = QStringLiteral("N");
            if (!v.isNull())
                values.append({col, v});
        }
        insertRow(db, QStringLiteral("ITEMS"), values);
        ++counts.units;
        // The delete shares the transaction with the inserts, so a row cannot end up both staged
        // and moved, or lost from both places.
        QSqlQuery del(db);
        del.prepare(QStringLiteral("DELETE FROM INVENTORY_NEW WHERE %1 = ?")
                        .arg(quoted(staged.inUse(QStringLiteral("ID")))));
        del.addBindValue(a.id);
        if (!del.exec())
            sqlFail(del);
        if (!db.commit())
            throw std::runtime_error(db.lastError().text().toStdString());
    } catch (...) {
        // Reached by any failed insert, delete or commit. The staged row is still there
        // afterwards, and the exception goes on to the caller.
        db.rollback();
        throw;
    }
    done = counts;
    return true;
}

} // namespace

void registerItemMethods(Registry &m)
{
    // The first three parameters go in and out: they are running totals to which this call adds
    // its own counts. With 4, 9, 2 passed in, a new item with a free barcode of its own returns 5,
    // 10, 2. When the result is false the totals are unchanged, and an exception leaves them
    // unwritten.
    add(m, "ExecMoveNewItem", "iiiisisssssib", 'b', [](Session &s, QList<Param> &p, Param &r) {
        requireAdmin(s, QStringLiteral("Moving new items"));
        const MoveArgs a{p[3].toInt(),    p[4].toString(), p[5].toInt(),     p[6].toString(), p[7].toString(),
                         p[8].toString(), p[9].toString(), p[10].toString(), p[11].toInt(),   p[12].toBool()};
        MoveCounts done;
        const bool ok = moveNewItem(s, a, done);
        p[0] = Param::int32(p[0].toInt() + done.items);
        p[1] = Param::int32(p[1].toInt() + done.units);
        p[2] = Param::int32(p[2].toInt() + done.barcodes);
        r = Param::boolean(ok);
    });
}

} // namespace methods
