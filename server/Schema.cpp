/*
 * Parses the script in the schema resource once, into a list of statements and a model of its
 * tables, and uses both to build a new database or bring an existing one up to the script.
 * create() runs the whole list, while upgrade() compares it with the database's system tables and
 * runs what is absent. Both follow the order of the script, so a table has to stand before its
 * indexes, triggers and starting rows. The static helpers keep no state and ask the system tables
 * on every call. syncGrants() works the same way for rights: it reads what is held, then sends the
 * differences.
 */
#include "Schema.h"

#include "FbEmbed.h"
#include "Logins.h"
#include "Secrets.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

// Does not commit; the caller decides when the transaction ends.
void execOrThrow(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

bool isIdentifier(const QString &s)
{
    // A letter, then up to 62 letters, digits, "_" or "$", so 63 characters at most: "A$1" passes,
    // while "1A", "_A" and an empty string do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return re.match(s).hasMatch();
}

namespace {
// The first column of every row the statement returns.
QStringList firstColumn(QSqlDatabase &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q(db);
    // A refused statement gives an empty list, just like one that finds no rows.
    q.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}
} // namespace

// The object is built on the first call, and the language makes that safe between threads. If the
// constructor throws, the next call tries again.
const Schema &Schema::instance()
{
    static const Schema s;
    return s;
}

Schema::Schema()
{
    QFile f(QStringLiteral(":/server/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("schema resource missing");
    const QString text = QString::fromUtf8(f.readAll());
    // A line holding just "^" ends a statement, so the semicolons inside a trigger body do not
    // split it. Lines that start with "--" are left out, which keeps CREATE at the very start of a
    // statement, where the patterns here and in upgrade() expect it.
    QString current;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t == QLatin1String("^")) {
            if (!current.trimmed().isEmpty())
                FStatements << current.trimmed();
            current.clear();
        } else if (!t.startsWith(QLatin1String("--"))) {
            current += line + QLatin1Char('\n');
        }
    }
    // The last statement needs no "^" after it.
    if (!current.trimmed().isEmpty())
        FStatements << current.trimmed();

    // The body group is greedy and runs to the last closing parenthesis, so parentheses inside
    // column types stay part of it. The dot has to match line ends because a body spans several
    // lines.
    static const QRegularExpression createRe(
        QStringLiteral("^CREATE\\s+TABLE\\s+([A-Za-z0-9_$]+)\\s*\\((.*)\\)\\s*;?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    for (const QString &st : std::as_const(FStatements)) {
        const auto m = createRe.match(st);
        if (!m.hasMatch())
            continue;
        SchemaTable t;
        t.name = m.captured(1).toUpper();
        t.createStatement = st;
        // Split the body on commas outside parentheses.
        const QString body = m.captured(2);
        // For "A INTEGER, B NUMERIC(10,2)" the first comma is at depth 0 and splits, the one in
        // "(10,2)" is at depth 1 and does not, which gives two parts.
        QStringList parts;
        int depth = 0;
        QString cur;
        for (QChar c : body) {
            if (c == QLatin1Char('('))
                ++depth;
            if (c == QLatin1Char(')'))
                --depth;
            if (c == QLatin1Char(',') && depth == 0) {
                parts << cur.trimmed();
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.trimmed().isEmpty())
            parts << cur.trimmed();
        // Table constraints are not columns and are passed over; upgrade() therefore never adds
        // one to an existing table.
        for (const QString &p : parts) {
            const QString upper = p.toUpper();
            if (upper.startsWith(QLatin1String("CONSTRAINT")) ||
                upper.startsWith(QLatin1String("PRIMARY KEY")) || upper.startsWith(QLatin1String("UNIQUE")) ||
                upper.startsWith(QLatin1String("FOREIGN KEY")))
                continue;
            const int sp = p.indexOf(QRegularExpression(QStringLiteral("\\s")));
            if (sp <= 0)
                continue;
            // A quoted name loses its quotes and line breaks in the definition become single
            // spaces: "X" VARCHAR(40), a line break and NOT NULL give the name X and the
            // definition VARCHAR(40) NOT NULL.
            QString name = p.left(sp).remove(QLatin1Char('"'));
            t.columns.append({name.toUpper(), p.mid(sp + 1).simplified()});
        }
        FTables.append(t);
    }
}

// The pointer leads into FTables, which does not change after construction, so it stays valid as
// long as the Schema does. An unknown name gives nullptr.
const SchemaTable *Schema::table(const QString &name) const
{
    for (const auto &t : FTables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// The first refused statement throws and the rest are not run. There is no commit of its own here:
// secrets::ensureTable() commits when it creates its table.
void Schema::create(QSqlDatabase &db) const
{
    for (const QString &st : FStatements) {
        execOrThrow(db, st);
    }
    secrets::ensureTable(db);
}

bool Schema::isServerTable(const QString &name)
{
    return name.compare(QLatin1String(LoginTable), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String(secrets::Table), Qt::CaseInsensitive) == 0;
}

QStringList Schema::dropPiecesTriggers(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    QStringList dropped;
    QSqlQuery q(db);
    // The join gives one row for each column of its own table that a trigger depends on (dependent
    // type 2 is a trigger, depended-on type 0 a table). EXISTS keeps just the triggers that also
    // use INVENTORY_PIECES. A trigger naming two of the columns comes back twice, hence the check
    // against dropped below.
    q.prepare(QStringLiteral(
        "SELECT DISTINCT TRIM(T.RDB$TRIGGER_NAME), TRIM(D.RDB$FIELD_NAME) FROM RDB$TRIGGERS T "
        "JOIN RDB$DEPENDENCIES D ON D.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME AND D.RDB$DEPENDENT_TYPE = 2 "
        "AND D.RDB$DEPENDED_ON_TYPE = 0 AND D.RDB$DEPENDED_ON_NAME = T.RDB$RELATION_NAME "
        "WHERE T.RDB$RELATION_NAME = ? AND EXISTS (SELECT 1 FROM RDB$DEPENDENCIES P WHERE "
        "P.RDB$DEPENDENT_NAME = T.RDB$TRIGGER_NAME AND P.RDB$DEPENDED_ON_NAME = 'INVENTORY_PIECES')"));
    q.addBindValue(table.toUpper());
    if (!q.exec())
        return dropped;
    while (q.next())
        if (const QString name = q.value(0).toString();
            columns.contains(q.value(1).toString(), Qt::CaseInsensitive) && !dropped.contains(name))
            dropped << name;
    // The drops wait until the result has been read to its end, since they change the system
    // tables it comes from. They are not committed here.
    for (const QString &name : std::as_const(dropped))
        execOrThrow(db, QStringLiteral("DROP TRIGGER ") + name);
    return dropped;
}

// RDB$RELATIONS lists views along with tables, so views are returned too and syncGrants() covers
// them. TRIM takes off the blanks that pad names in the system tables.
QStringList Schema::userTables(QSqlDatabase &db)
{
    return firstColumn(db,
                       QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$RELATION_NAME"));
}

QStringList Schema::generators(QSqlDatabase &db)
{
    return firstColumn(db,
                       QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY RDB$GENERATOR_NAME"));
}

// The name is compared exactly, so it must be given as stored, normally in upper case; an unknown
// table gives an empty list. The order by position matters to upgrade(), which recognises renamed
// columns by their place.
QStringList Schema::columnsOf(QSqlDatabase &db, const QString &table)
{
    QStringList out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                             "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION"));
    q.addBindValue(table);
    q.exec();
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The lists of tables, generators, triggers and indexes are read once at the start and not
// refreshed; what this run creates is tracked separately. Each statement of the script goes to the
// first branch whose pattern it fits, and one that fits none is passed over. A refused table,
// column, generator or fill throws, while a refused index or trigger is tolerated and tried again
// by the next upgrade, because it is still absent then.
QStringList Schema::upgrade(QSqlDatabase &db) const
{
    QStringList done;
    const QStringList tables = userTables(db);
    const QStringList gens = generators(db);
    const QStringList triggers = firstColumn(
        db, QStringLiteral(
                "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    static const QRegularExpression genRe(
        QStringLiteral("^CREATE\\s+(GENERATOR|SEQUENCE)\\s+([A-Za-z0-9_$]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trgRe(QStringLiteral("^CREATE\\s+TRIGGER\\s+([A-Za-z0-9_$]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression idxRe(
        QStringLiteral(
            "^CREATE\\s+(?:(?:ASC|DESC)(?:ENDING)?\\s+)?INDEX\\s+([A-Za-z0-9_$]+)\\s+ON\\s+([A-Za-z0-9_$]+)"
            "\\s*\\(([^)]*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    // An expression index: its columns are the names in the expression not
    // followed by "(" (those are functions).
    static const QRegularExpression computedRe(
        QStringLiteral(
            "^CREATE\\s+INDEX\\s+([A-Za-z0-9_$]+)\\s+ON\\s+([A-Za-z0-9_$]+)\\s+COMPUTED\\s+(?:BY\\s*)?"
            "\\((.*)\\)\\s*;?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Group 2 catches an opening parenthesis after the name: in UPPER(TITLE), UPPER has one and is
    // taken as a function, TITLE has none and is taken as a column.
    static const QRegularExpression nameRe(QStringLiteral("([A-Za-z_][A-Za-z0-9_$]*)(\\s*\\()?"));
    QStringList indexes;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral(
            "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        while (q.next())
            indexes << q.value(0).toString();
    }
    static const QRegularExpression tabRe(QStringLiteral("^CREATE\\s+TABLE\\s+([A-Za-z0-9_$]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Rows a table starts with (an INSERT, or a block whose first INSERT
    // names it): for a table this upgrade creates, or whose keeping trigger
    // it creates (the table is emptied first); never for a table whose
    // trigger could not be made (a renamed column), which nobody then reads.
    static const QRegularExpression fillRe(
        QStringLiteral("^(?:INSERT|EXECUTE\\s+BLOCK\\b.*?\\bINSERT)\\s+INTO\\s+([A-Za-z0-9_$]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Tells whether one of the statements changes rows of table; merely reading it does not count.
    // The closing word boundary keeps longer names apart: INSERT INTO INVENTORY_PIECES is no match
    // for INVENTORY.
    const auto writes = [](const QStringList &statements, const QString &table) {
        const QRegularExpression word(
            QStringLiteral("\\b(?:INSERT\\s+INTO|UPDATE|DELETE\\s+FROM|MERGE\\s+INTO)\\s+%1\\b").arg(table),
            QRegularExpression::CaseInsensitiveOption);
        for (const QString &st : statements)
            if (st.contains(word))
                return true;
        return false;
    };
    // Filled while the script is walked, so a fill statement is judged by the tables and triggers
    // that stand before it.
    QStringList created, madeTriggers, failedTriggers;
    for (const QString &st : FStatements) {
        if (auto m = genRe.match(st); m.hasMatch()) {
            if (!gens.contains(m.captured(2).toUpper())) {
                execOrThrow(db, st);
                done << st;
            }
        } else if (auto m = tabRe.match(st); m.hasMatch()) {
            const QString name = m.captured(1).toUpper();
            if (!tables.contains(name)) {
                execOrThrow(db, st);
                done << st;
                created << name;
                // A table just created has all its columns already.
                continue;
            }
            // For its columns to be found here, a CREATE TABLE of the script must also fit the
            // constructor's pattern, with its body in parentheses up to the end.
            const SchemaTable *t = table(name);
            const QStringList have = columnsOf(db, name);
            QStringList standard;
            for (const auto &c : t->columns)
                standard << c.name;
            // Say the schema has A, B, C. If the table has A, X, C, then B is absent but X,
            // unknown to the schema, stands in its place, so B counts as renamed and nothing is
            // added. If the table has A, C, then C stands in B's place, and since C is a standard
            // name B is added, at the end of the table.
            for (qsizetype i = 0; i < t->columns.size(); ++i) {
                const SchemaColumn &c = t->columns[i];
                // A column renamed by the administrator keeps its position
                // under a name the schema does not know: it is there.
                if (have.contains(c.name) || (i < have.size() && !standard.contains(have[i])))
                    continue;
                QString def = c.definition;
                // A column added to a table with rows cannot be NOT NULL.
                def.remove(QRegularExpression(QStringLiteral("\\bNOT\\s+NULL\\b"),
                                              QRegularExpression::CaseInsensitiveOption));
                // A primary key cannot hold NULL, which is what the existing rows would get in the
                // new column. INTEGER NOT NULL PRIMARY KEY is thus added as a plain INTEGER.
                def.remove(QRegularExpression(QStringLiteral("\\bPRIMARY\\s+KEY\\b"),
                                              QRegularExpression::CaseInsensitiveOption));
                const QString alter = QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(name, c.name, def);
                execOrThrow(db, alter);
                done << alter;
            }
        } else if (auto m = idxRe.match(st), cm = computedRe.match(st); m.hasMatch() || cm.hasMatch()) {
            // Both patterns capture the index name first and the table second, so the code below
            // can use either match.
            const auto &im = m.hasMatch() ? m : cm;
            QStringList cols;
            if (m.hasMatch()) {
                for (const QString &c : m.captured(3).split(QLatin1Char(',')))
                    cols << c.trimmed().toUpper();
            } else {
                for (auto it = nameRe.globalMatch(cm.captured(3)); it.hasNext();)
                    if (const auto n = it.next(); n.captured(2).isEmpty())
                        cols << n.captured(1).toUpper();
            }
            // Only where the library still has every column under its standard name.
            const QStringList have = columnsOf(db, im.captured(2).toUpper());
            // The columns are read afresh, so a table created earlier in this run counts. An
            // unknown table has no columns and gets no index.
            bool columnsThere = !have.isEmpty() && !cols.isEmpty();
            for (const QString &c : cols)
                columnsThere = columnsThere && have.contains(c);
            if (!indexes.contains(im.captured(1).toUpper()) && columnsThere) {
                QSqlQuery q(db);
                if (q.exec(st))
                    done << st;
            }
        } else if (auto m = trgRe.match(st); m.hasMatch()) {
            // Triggers are compared by name alone: one that exists keeps its body even if the
            // script now has another.
            if (!triggers.contains(m.captured(1).toUpper())) {
                QSqlQuery q(db);
                if (q.exec(st)) {
                    done << st;
                    madeTriggers << st;
                } else {
                    // Creation can fail when a column the trigger names has been renamed. The text
                    // is kept so that the tables it would have maintained are not filled.
                    failedTriggers << st;
                }
            }
        } else if (auto m = fillRe.match(st); m.hasMatch()) {
            const QString name = m.captured(1).toUpper();
            // In an ordinary upgrade, with no table or trigger made, a fill is skipped and
            // existing rows stay. After dropPiecesTriggers(), once all the pieces triggers can be
            // made again, the pieces table is emptied and refilled; if just one of them fails, it
            // is left alone.
            const bool fresh = created.contains(name);
            if ((!fresh && !writes(madeTriggers, name)) || writes(failedTriggers, name))
                continue;
            // An existing table is emptied before each of its fill statements, so a single
            // statement has to supply all its rows.
            if (!fresh)
                execOrThrow(db, QStringLiteral("DELETE FROM ") + name);
            execOrThrow(db, st);
            done << st;
        }
    }
    // Commits the changes above before the secrets functions run, which make commits of their own.
    db.commit();
    if (!tables.contains(QLatin1String(secrets::Table))) {
        secrets::ensureTable(db);
        done << QLatin1String(secrets::Table);
    }
    // Runs in every upgrade, not only when the secrets table is new, so clear text that has got
    // into OPTIONS since is moved as well. These moves are not listed in the result.
    secrets::sweepOptions(db);
    return done;
}

// KIND is the primary key, so there is at most one login row per kind. Nothing is committed here.
void Schema::ensureLoginTable(QSqlDatabase &db)
{
    if (userTables(db).contains(QLatin1String(LoginTable)))
        return;
    execOrThrow(db, QStringLiteral("CREATE TABLE %1 (KIND CHAR(1) NOT NULL PRIMARY KEY, "
                                   "LOGIN_ID VARCHAR(40) CHARACTER SET UTF8, SALT VARCHAR(64), "
                                   "PASS_HASH VARCHAR(128), ITERATIONS INTEGER)")
                        .arg(QLatin1String(LoginTable)));
}

// The reader gets SELECT; the writers can also change rows, with narrower rights on OPTIONS and
// LOG; the administrator gets all row rights and REFERENCES. Server tables are skipped, so no
// right on them is given. Refused statements are passed over and do not stop the rest.
void Schema::syncGrants(QSqlDatabase &db)
{
    const QString admin = fb::userForKind(QLatin1Char('L'));
    const QStringList writers{fb::userForKind(QLatin1Char('I')), fb::userForKind(QLatin1Char('A'))};
    const QString reader = fb::userForKind(QLatin1Char('S'));

    // What each user already holds, so that only missing grants are sent.
    QSet<QString> held;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral(
            "SELECT TRIM(RDB$USER), TRIM(RDB$RELATION_NAME), RDB$PRIVILEGE, TRIM(RDB$FIELD_NAME) "
            "FROM RDB$USER_PRIVILEGES WHERE RDB$USER STARTING WITH 'Q_'"));
        while (q.next()) {
            // Column grants count as "held" for the column only.
            const QString field = q.value(3).toString();
            // Keys have the form user|object|privilege, such as Q_X|LOG|S. A right on one column
            // adds its name, as in Q_X|OPTIONS|U:C, and so is never mistaken for a right on the
            // whole table.
            held.insert(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                        q.value(2).toString().trimmed() +
                        (field.isEmpty() ? QString() : QLatin1Char(':') + field));
        }
    }
    auto grant = [&](const QString &user, const QString &object, const QString &priv, const QString &sql) {
        if (held.contains(user + QLatin1Char('|') + object + QLatin1Char('|') + priv))
            return;
        QSqlQuery q(db);
        q.exec(sql); // an existing grant is not an error worth stopping for
    };
    // Takes back what an older server granted.
    auto revoke = [&](const QString &user, const QString &object, const QString &priv, const QString &sql) {
        if (!held.contains(user + QLatin1Char('|') + object + QLatin1Char('|') + priv))
            return;
        QSqlQuery q(db);
        q.exec(sql);
    };
    for (const QString &t : userTables(db)) {
        if (isServerTable(t))
            continue;
        grant(reader, t, QStringLiteral("S"), QStringLiteral("GRANT SELECT ON %1 TO USER %2").arg(t, reader));
        if (t == QLatin1String("OPTIONS")) {
            // The desk and intake kinds may change settings but never the
            // client logins, nor add or remove the row. Secrets reach the
            // server's table through the resolver, never the column.
            QStringList cols;
            // Columns fall into three groups: secret ones lose an UPDATE right granted before,
            // login names and passwords are just left out of the grant, and the rest are collected
            // in double quotes for the GRANT below. The else belongs to the isSecretColumn() test,
            // not to the loop.
            for (const QString &c : columnsOf(db, t)) {
                if (secrets::isSecretColumn(c))
                    for (const QString &w : writers)
                        revoke(w, t, QStringLiteral("U:") + c,
                               QStringLiteral("REVOKE UPDATE (\"%1\") ON %2 FROM USER %3").arg(c, t, w));
                else if (!logins::columnsForId(c) && !logins::columnsForPassword(c))
                    cols << QLatin1Char('"') + c + QLatin1Char('"');
            }
            for (const QString &w : writers) {
                grant(w, t, QStringLiteral("S"), QStringLiteral("GRANT SELECT ON %1 TO USER %2").arg(t, w));
                // A right to update the whole table would also cover the login and secret columns
                // and make the column grants pointless, so it is taken back first.
                for (const char *p : {"U", "I", "D"})
                    if (held.contains(w + QLatin1Char('|') + t + QLatin1Char('|') + QLatin1String(p))) {
                        QSqlQuery q(db);
                        q.exec(QStringLiteral("REVOKE %1 ON %2 FROM USER %3")
                                   .arg(QLatin1String(p[0] == 'U'   ? "UPDATE"
                                                      : p[0] == 'I' ? "INSERT"
                                                                    : "DELETE"),
                                        t, w));
                    }
                QStringList missing;
                // mid() strips the quotes to get the name as it stands in held: "ABC" in quotes
                // has 5 characters, and 3 from position 1 are ABC.
                for (const QString &c : cols)
                    if (!held.contains(w + QLatin1Char('|') + t + QStringLiteral("|U:") +
                                       c.mid(1, c.size() - 2)))
                        missing << c;
                if (!missing.isEmpty()) {
                    QSqlQuery q(db);
                    q.exec(QStringLiteral("GRANT UPDATE (%1) ON %2 TO USER %3")
                               .arg(missing.join(QStringLiteral(", ")), t, w));
                }
            }
        }
        // OPTIONS was dealt with above and must not get the table-wide rights given here.
        for (const QString &w : writers) {
            if (t == QLatin1String("OPTIONS"))
                break;
            grant(w, t, QStringLiteral("S"), QStringLiteral("GRANT SELECT ON %1 TO USER %2").arg(t, w));
            grant(w, t, QStringLiteral("I"), QStringLiteral("GRANT INSERT ON %1 TO USER %2").arg(t, w));
            if (t == QLatin1String("LOG")) {
                // The activity log is written by every change and pruned by the administrator only.
                revoke(w, t, QStringLiteral("U"),
                       QStringLiteral("REVOKE UPDATE ON %1 FROM USER %2").arg(t, w));
                revoke(w, t, QStringLiteral("D"),
                       QStringLiteral("REVOKE DELETE ON %1 FROM USER %2").arg(t, w));
                continue;
            }
            grant(w, t, QStringLiteral("U"), QStringLiteral("GRANT UPDATE ON %1 TO USER %2").arg(t, w));
            grant(w, t, QStringLiteral("D"), QStringLiteral("GRANT DELETE ON %1 TO USER %2").arg(t, w));
        }
        static const std::pair<const char *, const char *> adminPrivs[] = {
            {"S", "SELECT"}, {"I", "INSERT"}, {"U", "UPDATE"}, {"D", "DELETE"}, {"R", "REFERENCES"}};
        for (const auto &[code, word] : adminPrivs)
            grant(admin, t, QString::fromLatin1(code),
                  QStringLiteral("GRANT %1 ON %2 TO USER %3").arg(QString::fromLatin1(word), t, admin));
    }
    for (const QString &g : generators(db)) {
        // The reader is left out: it has no right to insert rows, so it needs no new numbers.
        for (const QString &u : {admin, writers[0], writers[1]})
            grant(u, g, QStringLiteral("G"),
                  QStringLiteral("GRANT USAGE ON GENERATOR %1 TO USER %2").arg(g, u));
    }
    // The administrator kind may change the schema (never the login table's rows).
    for (const char *ddl :
         {"CREATE TABLE", "ALTER ANY TABLE", "DROP ANY TABLE", "CREATE GENERATOR", "ALTER ANY GENERATOR",
          "DROP ANY GENERATOR", "CREATE VIEW", "ALTER ANY VIEW", "DROP ANY VIEW", "CREATE PROCEDURE",
          "ALTER ANY PROCEDURE", "DROP ANY PROCEDURE"}) {
        // These rights are not looked up in held, so they are sent on every run.
        QSqlQuery q(db);
        q.exec(QStringLiteral("GRANT %1 TO USER %2").arg(QString::fromLatin1(ddl), admin));
    }
    // Firebird applies grants and revokes at commit, so the new rights take effect together.
    db.commit();
}
