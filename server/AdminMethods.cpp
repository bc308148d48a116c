// Library maintenance for the administrator: emptying a library,
// recomputing the loan state of every unit and renaming columns. Each runs in
// one transaction of the session's library, all or nothing.
#include "FbRead.h"
#include "Provider.h"
#include "Schema.h"
#include "ServerContext.h"
#include "ServerMethods.h"
#include "Session.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <algorithm>

using wire::Param;

namespace methods {

namespace {

// Runs fn inside one transaction of the library: committed when it returns,
// rolled back (and the error passed on) when it throws.
template <typename Fn> auto inTransaction(QSqlDatabase &db, Fn fn)
{
    if (!db.transaction())
        fail(db.lastError().text());
    try {
        auto r = fn();
        if (!db.commit())
            fail(db.lastError().text());
        return r;
    } catch (...) {
        db.rollback();
        throw;
    }
}

void exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(q.lastError().text() + QStringLiteral("\n") + sql);
}

qint64 count(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        fail(q.lastError().text());
    return q.value(0).toLongLong();
}

void addLog(Session &s, QSqlDatabase &db, const QString &operation, const QString &table,
            const QString &notes)
{
    exec(db,
         QStringLiteral("INSERT INTO LOG (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
                        "VALUES (?, '', ?, ?, ?, ?)"),
         {QTime::currentTime().toString(QStringLiteral("HH:mm")), s.address.left(40), operation, table,
          notes.left(250)});
}

// An OPTIONS flag of the open library: on when the column holds 'Y', dflt
// when the library has no such column or leaves it empty.
// `dflt` is for a library without the column; where the row has it, only "Y"
// is on, as the clients read it (the settings write empty text for off).
bool optionOn(QSqlDatabase &db, const char *column, bool dflt)
{
    const QString col = QLatin1String(column);
    if (!Schema::columnsOf(db, QStringLiteral("OPTIONS")).contains(col))
        return dflt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM OPTIONS").arg(col)) || !q.next())
        return dflt;
    return q.value(0).toString().trimmed().toUpper() == QLatin1String("Y");
}

// A standard column under the name the open library gives it, quoted.
QString col(Session &s, const char *table, const char *standard)
{
    QString name = columnInUse(s, QLatin1String(table), QLatin1String(standard));
    if (name.isEmpty())
        name = QLatin1String(standard);
    return QLatin1Char('"') + name + QLatin1Char('"');
}

int emptyLibrary(Session &s, const QString &libraryName)
{
    QSqlDatabase &db = s.library();
    const QStringList tables = Schema::userTables(db);
    const QStringList gens = Schema::generators(db);
    const bool kits = optionOn(db, "USE_KITS", true);
    const bool qty = optionOn(db, "USE_QTY", false);
    return inTransaction(db, [&] {
        QStringList empty{
            QStringLiteral("BORROWERS"), QStringLiteral("BORROWERS_NEW"), QStringLiteral("BORROWERS_OLD"),
            QStringLiteral("INVENTORY"), QStringLiteral("INVENTORY_NEW"), QStringLiteral("INVENTORY_LOST"),
            QStringLiteral("ITEMS"),     QStringLiteral("FINES"),         QStringLiteral("RESERVE"),
            QStringLiteral("LOAN"),      QStringLiteral("OLD_LOANS"),     QStringLiteral("LOG")};
        QList<std::pair<const char *, int>> restart{{"BORROWERS_GEN", 100}, {"FINES_GEN", 0},
                                                    {"LOAN_GEN", 0},        {"RESERVE_GEN", 0},
                                                    {"INVENTORY_GEN", 0},   {"ITEMS_GEN", 1000}};
        if (kits) {
            empty << QStringLiteral("KITS");
            restart.append(std::pair{"KITS_GEN", 0});
        }
        if (qty)
            empty << QStringLiteral("QTY");
        if (tables.contains(QLatin1String("MAIN_CAL"))) {
            empty << QStringLiteral("MAIN_CAL");
            restart.append(std::pair{"MAIN_CAL_GEN", 0});
        }
        int rows = 0;
        for (const QString &t : empty) {
            if (!tables.contains(t))
                continue;
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("DELETE FROM ") + t))
                fail(q.lastError().text());
            rows += std::max(0, q.numRowsAffected());
        }
        for (const auto &[gen, value] : restart)
            if (gens.contains(QLatin1String(gen)))
                exec(db, QStringLiteral("SET GENERATOR %1 TO %2").arg(QLatin1String(gen)).arg(value));
        addLog(s, db, QStringLiteral("DATABASE EMPTIED"), QString(), libraryName);
        return rows;
    });
}

// Recomputes LOANED (and, with quantities, the total and loaned quantities)
// of every unit from the loans; the number of open loans.
int synchronizeLoans(Session &s)
{
    QSqlDatabase &db = s.library();
    const bool qty = optionOn(db, "USE_QTY", false);
    const QString id = col(s, "ITEMS", "ID"), loaned = col(s, "ITEMS", "LOANED"),
                  type = col(s, "ITEMS", "ITEM_TYPE"), total = col(s, "ITEMS", "TOTAL_QTY"),
                  out = col(s, "ITEMS", "LOANED_QTY");
    const QString itemId = col(s, "LOAN", "ITEM_ID"), ret = col(s, "LOAN", "RETURNDATE"),
                  qtyIn = col(s, "LOAN", "IN_QTY"), qtyOut = col(s, "LOAN", "OUT_QTY"),
                  loanType = col(s, "LOAN", "ITEM_TYPE");
    return inTransaction(db, [&] {
        if (!qty) {
            const QString open = QStringLiteral("SELECT 1 FROM LOAN C WHERE C.%1 = A.%2 AND C.%3 IS NULL")
                                     .arg(itemId, id, ret);
            exec(db, QStringLiteral("UPDATE ITEMS A SET A.%1 = CASE WHEN EXISTS(%2) THEN 'Y' ELSE 'N' END")
                         .arg(loaned, open));
            addLog(s, db, QStringLiteral("Synchronize LOAN Field"), QStringLiteral("INVENTORY"), QString());
            return int(count(db, QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE %1 IS NULL").arg(ret)));
        }
        // A unit's total is the sum of its quantity history; a unit without
        // history keeps the total it has.
        const bool hasQty = Schema::userTables(db).contains(QLatin1String("QTY"));
        if (hasQty)
            exec(db, QStringLiteral("UPDATE ITEMS A SET A.%1 = COALESCE((SELECT SUM(B.%2) FROM QTY B "
                                    "WHERE B.%3 = A.%4), A.%1)")
                         .arg(total, col(s, "QTY", "QTY"), col(s, "QTY", "ID"), id));
        exec(db, QStringLiteral("UPDATE LOAN A SET A.%1 = (SELECT B.%2 FROM ITEMS B WHERE B.%3 = A.%4) "
                                "WHERE EXISTS(SELECT 1 FROM ITEMS B WHERE B.%3 = A.%4)")
                     .arg(loanType, type, id, itemId));
        exec(db, QStringLiteral("UPDATE ITEMS SET %1 = 'N', %2 = 0").arg(loaned, out));
        exec(db, QStringLiteral("UPDATE ITEMS SET %1 = 'INVENTORY' WHERE (%1 = '' OR %1 IS NULL) AND %2 > 1")
                     .arg(type, total));
        exec(db, QStringLiteral("UPDATE ITEMS SET %1 = 'UNIQUE' WHERE (%1 = '' OR %1 IS NULL) AND %2 = 1")
                     .arg(type, total));
        const QString where =
            QStringLiteral("FROM LOAN C WHERE C.%1 = A.%2 AND C.%3 < C.%4").arg(itemId, id, qtyIn, qtyOut);
        const QString sum = QStringLiteral("(SELECT SUM(C.%1 - C.%2) %3)").arg(qtyOut, qtyIn, where);
        const QString open = QStringLiteral("EXISTS(SELECT 1 %1)").arg(where);
        // Consumed quantity leaves the total; lent quantity is on loan.
        exec(db,
             QStringLiteral("UPDATE ITEMS A SET A.%1 = A.%1 - %2, A.%3 = 0 WHERE A.%4 = 'CONSUMABLE' AND %5")
                 .arg(total, sum, out, type, open));
        exec(db,
             QStringLiteral("UPDATE ITEMS A SET A.%1 = %2 WHERE COALESCE(A.%3, '') <> 'CONSUMABLE' AND %4")
                 .arg(out, sum, type, open));
        // On loan only when all of it is out.
        exec(db, QStringLiteral("UPDATE ITEMS A SET A.%1 = 'Y', A.%2 = %3 WHERE %4 AND A.%5 = A.%2")
                     .arg(loaned, out, sum, open, total));
        addLog(s, db, QStringLiteral("Synchronize LOAN Field"), QStringLiteral("INVENTORY"), QString());
        return int(count(db, QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE %1 < %2").arg(qtyIn, qtyOut)));
    });
}

// The tables whose columns may be renamed, and the sister tables whose
// column of the same name follows.
struct RenamableTable {
    const char *table;
    QList<const char *> sisters;
};
const RenamableTable renamableTables[] = {
    {"BORROWERS", {"BORROWERS_NEW", "BORROWERS_OLD"}},
    {"FINES", {}},
    {"INVENTORY", {"INVENTORY_NEW", "INVENTORY_LOST"}},
    {"ITEMS", {"INVENTORY_NEW", "INVENTORY_LOST"}},
    {"LOAN", {"OLD_LOANS"}},
    {"RESERVE", {}},
    {"MAIN_CAL", {}},
};

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A word the engine keeps for itself cannot stand unquoted where the clients
// write column names; the engine is asked, so that its own list decides.
bool isEngineReservedWord(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return !q.exec(QStringLiteral("SELECT %1 FROM (SELECT 1 AS %1 FROM RDB$DATABASE)").arg(name));
}

struct ColumnRename {
    QString table, oldName, newName;
};

// Why a column of table may not be renamed to newName; empty when it may.
// columns: the table's columns now; standard: those of the blank template.
QString renameRefusal(const QString &table, const QStringList &columns, const QStringList &standard,
                      const QString &oldName, const QString &newName)
{
    if (columns.contains(newName))
        return QStringLiteral("%1 is already a field of %2.").arg(newName, table);
    // A standard name at another position would make the library's columns
    // ambiguous for every workstation and for the schema upgrade.
    const qsizetype pos = standard.indexOf(newName);
    if (pos >= 0 && pos != columns.indexOf(oldName))
        return QStringLiteral("%1 is the standard name of another field of %2.").arg(newName, table);
    return QString();
}

// Drops the triggers keeping the search pieces that name a column of the plan,
// which Firebird would not rename: the search then reads without the pieces.
int dropPiecesTriggers(QSqlDatabase &db, const QList<ColumnRename> &plan)
{
    QHash<QString, QStringList> renamed;
    for (const ColumnRename &r : plan)
        renamed[r.table] << r.oldName;
    int dropped = 0;
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
        dropped += int(Schema::dropPiecesTriggers(db, it.key(), it.value()).size());
    return dropped;
}

// Renames columns of a table and the same columns of its sister tables in one
// transaction. renames: "OLD=NEW" lines. Every new name is checked before any
// statement runs. Returns "TABLE.OLD=NEW" lines of what was renamed.
QString renameFields(Session &s, const QString &table, const QString &renames)
{
    QSqlDatabase &db = s.library();
    const RenamableTable *spec = nullptr;
    for (const RenamableTable &t : renamableTables)
        if (table == QLatin1String(t.table))
            spec = &t;
    const QStringList tables = Schema::userTables(db);
    if (!spec || !tables.contains(table))
        fail(QStringLiteral("ERROR! The fields of %1 cannot be renamed.").arg(table));

    static const QRegularExpression nameRe(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    QHash<QString, QStringList> columns, standard;
    const auto columnsOf = [&](const QString &t) {
        if (!columns.contains(t)) {
            columns.insert(t, Schema::columnsOf(db, t));
            standard.insert(t, Schema::columnsOf(s.blank(), t));
        }
        return columns.value(t);
    };
    QList<ColumnRename> plan;
    QStringList newNames, oldNames;
    for (const QString &line :
         renames.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString oldName = line.left(eq).trimmed();
        // Unquoted names are upper case to the engine; so is every name here.
        const QString newName = line.mid(eq + 1).trimmed().toUpper();
        if (eq < 0 || !columnsOf(table).contains(oldName))
            fail(QStringLiteral("ERROR! %1 has no field %2.").arg(table, oldName));
        if (oldNames.contains(oldName))
            fail(QStringLiteral("ERROR! The field %1 is renamed twice.").arg(oldName));
        oldNames << oldName;
        if (newName == oldName)
            continue;
        if (!nameRe.match(newName).hasMatch() || newName.toUtf8().size() > 31)
            fail(QStringLiteral("ERROR! \"%1\" is not a valid field name: it must start with a letter, hold "
                                "only letters, digits, _ and $, and be at most 31 characters long.")
                     .arg(line.mid(eq + 1).trimmed()));
        if (isEngineReservedWord(db, newName))
            fail(QStringLiteral("ERROR! %1 is a reserved word of the database and cannot be used.")
                     .arg(newName));
        if (newNames.contains(newName))
            fail(QStringLiteral("ERROR! %1 is given to more than one field.").arg(newName));
        newNames << newName;
        plan.append({table, oldName, newName});
    }
    // Checked against the names before this run: no swap or chain of names.
    for (int i = 0, n = int(plan.size()); i < n; ++i) {
        const ColumnRename r = plan[i];
        QString why = renameRefusal(table, columnsOf(table), standard.value(table), r.oldName, r.newName);
        for (const char *sister : spec->sisters) {
            const QString st = QLatin1String(sister);
            if (!why.isEmpty() || !tables.contains(st) || !columnsOf(st).contains(r.oldName))
                continue; // a sister without the column keeps its columns
            why = renameRefusal(st, columns.value(st), standard.value(st), r.oldName, r.newName);
            plan.append({st, r.oldName, r.newName});
        }
        if (!why.isEmpty())
            fail(QStringLiteral("ERROR! %1 No field was renamed.").arg(why));
    }
    if (plan.isEmpty())
        return QString();

    fb::endAllReads(); // they hold the tables the renames change
    // Firebird renames no column that an expression index names: such
    // indexes are dropped first and made again over the new names after.
    struct ExprIndex {
        QString name, table, source;
        bool unique, descending;
    };
    QList<ExprIndex> exprIndexes;
    {
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("SELECT TRIM(RDB$INDEX_NAME), TRIM(RDB$RELATION_NAME), RDB$EXPRESSION_SOURCE, "
                           "COALESCE(RDB$UNIQUE_FLAG, 0), COALESCE(RDB$INDEX_TYPE, 0) FROM RDB$INDICES "
                           "WHERE RDB$EXPRESSION_SOURCE IS NOT NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        while (q.next()) {
            const ExprIndex x{q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed(),
                              q.value(3).toInt() == 1, q.value(4).toInt() == 1};
            for (const ColumnRename &r : plan)
                if (r.table == x.table &&
                    x.source.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(r.oldName),
                                                         QRegularExpression::CaseInsensitiveOption))) {
                    exprIndexes << x;
                    break;
                }
        }
    }
    auto remakeIndexes = [&](bool renamed) {
        for (const ExprIndex &x : exprIndexes) {
            QString source = x.source;
            source.remove(QRegularExpression(QStringLiteral("^COMPUTED\\s+(BY\\s*)?"),
                                             QRegularExpression::CaseInsensitiveOption));
            if (renamed)
                for (const ColumnRename &r : plan)
                    if (r.table == x.table)
                        source.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(r.oldName),
                                                          QRegularExpression::CaseInsensitiveOption),
                                       quotedName(r.newName));
            if (!source.startsWith(QLatin1Char('(')))
                source = QLatin1Char('(') + source + QLatin1Char(')');
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE %1%2INDEX %3 ON %4 COMPUTED BY %5")
                       .arg(x.unique ? QStringLiteral("UNIQUE ") : QString(),
                            x.descending ? QStringLiteral("DESCENDING ") : QString(), x.name, x.table,
                            source));
        }
    };
    if (!exprIndexes.isEmpty())
        inTransaction(db, [&] {
            for (const ExprIndex &x : exprIndexes) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("DROP INDEX %1").arg(x.name)))
                    fail(q.lastError().text());
            }
            return 0;
        });

    inTransaction(db, [&] { return dropPiecesTriggers(db, plan); }); // nor one a trigger names

    QStringList done, notes;
    try {
        inTransaction(db, [&] {
            for (const ColumnRename &r : plan) {
                QSqlQuery q(db);
                const QString sql = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3")
                                        .arg(r.table, quotedName(r.oldName), quotedName(r.newName));
                if (!q.exec(sql))
                    fail(QStringLiteral("ERROR! %1 could not be renamed to %2 in %3: %4")
                             .arg(r.oldName, r.newName, r.table, q.lastError().text()));
                done << QStringLiteral("%1.%2=%3").arg(r.table, r.oldName, r.newName);
                if (r.table == table)
                    notes << r.oldName + QStringLiteral(" -> ") + r.newName;
            }
            addLog(s, db, QStringLiteral("Field Names changed"), table, notes.join(QStringLiteral(", ")));
            return 0;
        });
    } catch (const std::runtime_error &e) {
        remakeIndexes(false);
        fail(QString::fromUtf8(e.what()) + QStringLiteral("\nNo field was renamed."));
    }
    remakeIndexes(true);
    // What the server knows of the columns and the grants follow the schema.
    provider::schemaChanged();
    s.context().regrant(s.libraryFile());
    return done.join(QStringLiteral("\r\n"));
}

} // namespace

void registerAdminMethods(Registry &r)
{
    add(r, "ExecEmptyLibrary", "s", 'i', [](Session &s, QList<Param> &p, Param &res) {
        requireAdmin(s, QStringLiteral("Emptying a library"));
        res = Param::int32(emptyLibrary(s, p[0].toString()));
    });
    // The client knows this method by its misspelt name.
    add(r, "ExecSychronizeLoans", "", 'i', [](Session &s, QList<Param> &, Param &res) {
        requireAdmin(s, QStringLiteral("Synchronizing loans"));
        res = Param::int32(synchronizeLoans(s));
    });
    add(r, "ExecRenameFields", "ss", 's', [](Session &s, QList<Param> &p, Param &res) {
        requireAdmin(s, QStringLiteral("Renaming fields"));
        res = Param::str(renameFields(s, p[0].toString(), p[1].toString()));
    });
}

} // namespace methods
