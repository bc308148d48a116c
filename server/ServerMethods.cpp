/*
 * Carries out the commands of a client session, with dispatch() as the entry. Calls to named
 * server methods are looked up in a registry that holds a signature, a result type and a handler
 * for each, while provider commands read rows or write them back. Statement methods such as
 * ExecSQL merely store SQL in the session's ProviderState, and a later fetch runs it, unless the
 * fetch names the method and the SQL itself. Successive pages of one statement share a cursor in
 * s.pageCursor, which commands other than Provider.Fetch drop. Errors leave as exceptions, for the
 * most part through fail().
 */
#include "ServerMethods.h"

#include "FbRead.h"

#include "Logins.h"
#include "Provider.h"
#include "Schema.h"
#include "Secrets.h"
#include "ServerContext.h"
#include "Session.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <functional>
#include <mutex>
#include <openssl/rand.h>
#include <stdexcept>

using wire::Param;

namespace methods {

// Does not return, and callers count on that: the code after a failed check has no return of its
// own.
void fail(const QString &msg)
{
    throw std::runtime_error(msg.toStdString());
}

// Goes by the client kind, not by s.admin. A session of another kind that logged in with the
// administrator's pair has admin set and is still refused here.
void requireAdmin(Session &s, const QString &what)
{
    if (s.kind != QLatin1Char('L'))
        fail(QStringLiteral("ERROR! %1 is not allowed for this client.").arg(what));
}

void requireWriter(Session &s, const QString &what)
{
    if (s.kind == QLatin1Char('S'))
        fail(QStringLiteral("ERROR! %1 is not allowed for this client.").arg(what));
}

namespace {

bool isAdmin(Session &s)
{
    return s.kind == QLatin1Char('L');
}

// Looks at the first word, in any case. GRANT and REVOKE count as well, so they bring the same
// follow-up work in execDirect() as a CREATE.
bool isDdl(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE|GRANT|REVOKE)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// One SELECT (or WITH ... SELECT): no second statement after a ';'
// outside quotes and comments.
bool isSingleSelect(const QString &sql)
{
    // Gathers the text outside quotes and comments, and the checks below look at that alone.
    // "SELECT 'a;b' FROM T; -- x" leaves "SELECT  FROM T;", whose last semicolon is cut off, and
    // passes. "SELECT 1 FROM T; DELETE FROM T" keeps a semicolon in the middle and is refused.
    QString code;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A doubled quote inside a literal, as in 'it''s', closes the literal and opens it again
        // at once, which comes to the same.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const int nl = sql.indexOf(QLatin1Char('\n'), i);
            // Without a line end the comment runs to the end of the text, and i is set so that the
            // loop stops.
            i = nl < 0 ? int(sql.size()) : nl;
            continue;
        }
        if (c == QLatin1Char('/') && sql.mid(i, 2) == QLatin1String("/*")) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? int(sql.size()) : end + 1;
            continue;
        }
        code += c;
    }
    // An unclosed quote has hidden the rest of the text from the checks, so the statement is
    // refused.
    if (!quote.isNull())
        return false;
    code = code.trimmed();
    while (code.endsWith(QLatin1Char(';')))
        code = code.chopped(1).trimmed();
    if (code.contains(QLatin1Char(';')))
        return false;
    static const QRegularExpression start(QStringLiteral("^(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return start.match(code).hasMatch();
}

// Runs one statement at once and then does what it calls for: a schema change is announced and
// followed by new grants, and SQL that mentions OPTIONS is followed by sweeps of that table. Blank
// SQL does nothing. A failed statement throws before any of the follow-up.
void execDirect(Session &s, bool onBlank, const QString &sql)
{
    if (sql.trimmed().isEmpty())
        return;
    QSqlDatabase &db = onBlank ? s.blank() : s.library();
    if (isDdl(sql))
        fb::endAllReads(); // they hold the tables a DROP or ALTER changes
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(q.lastError().text());
    // Closes the statement before the owner's attachment starts work on the same library.
    q.finish();
    if (isDdl(sql))
        provider::schemaChanged();
    // Goes through the owner's attachment rather than the session's, to the file the statement ran
    // on.
    if (isDdl(sql) && isAdmin(s))
        s.context().regrant(onBlank ? QStringLiteral("blank.fdb") : s.libraryFile());
    // A password typed into the main library's OPTIONS row by SQL is hashed
    // away at once, so it is never readable there.
    static const QRegularExpression options(QStringLiteral("\\bOPTIONS\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The word may stand anywhere in the SQL, even in a literal. MY_OPTIONS does not count, since
    // an underscore is a word character and leaves no boundary.
    if (!onBlank && isAdmin(s) && s.libraryFile() == QLatin1String("db.fdb") && options.match(sql).hasMatch())
        s.context().withOwnerMain([](QSqlDatabase &owner) {
            logins::sweepOptions(owner);
            return 0;
        });
    // So is a secret.
    if (options.match(sql).hasMatch())
        s.context().withOwner(onBlank ? QStringLiteral("blank.fdb") : s.libraryFile(),
                              [](QSqlDatabase &owner) {
                                  secrets::sweepOptions(owner);
                                  return 0;
                              });
}

// The text is a list of lines: "<B>", then the columns of BORROWERS, then the next section. A
// table the library does not have is left out together with its heading.
QString fieldNamesText(QSqlDatabase &db)
{
    static const std::pair<const char *, const char *> sections[] = {
        {"B", "BORROWERS"}, {"BN", "BORROWERS_NEW"}, {"BO", "BORROWERS_OLD"},  {"F", "FINES"},
        {"L", "INVENTORY"}, {"LN", "INVENTORY_NEW"}, {"LL", "INVENTORY_LOST"}, {"LC", "ITEMS"},
        {"LO", "LOAN"},     {"OL", "OLD_LOANS"},     {"R", "RESERVE"},         {"MC", "MAIN_CAL"}};
    const QStringList tables = Schema::userTables(db);
    QStringList lines;
    for (const auto &[code, table] : sections) {
        if (!tables.contains(QLatin1String(table)))
            continue;
        lines << QLatin1Char('<') + QLatin1String(code) + QLatin1Char('>');
        lines << Schema::columnsOf(db, QLatin1String(table));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// A query that fails, for instance because the table is missing, counts as 0, so one bad count
// does not spoil the other figures.
int countOf(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// The web-catalogue link password of this installation: made at random on
// first use and kept in the data folder, readable by the server alone.
QString linkSecret(const QString &dataDir)
{
    // Shared by all sessions, so that two first calls at the same time do not each make and store
    // a password of their own.
    static std::mutex m;
    std::lock_guard lock(m);
    QFile f(dataDir + QStringLiteral("/.link-secret"));
    if (f.open(QIODevice::ReadOnly)) {
        const QString v = QString::fromLatin1(f.readAll()).trimmed();
        // An empty file counts as no password. It is closed first so that it can be opened again
        // for writing.
        if (!v.isEmpty())
            return v;
        f.close();
    }
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1)
        fail(QStringLiteral("no random source"));
    QString v;
    // sizeof includes the terminating zero, hence the minus 1. The 16 random bytes give 16
    // characters.
    for (unsigned char c : raw)
        v += QLatin1Char(alphabet[c % (sizeof alphabet - 1)]);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot store the link password"));
    // The permissions are narrowed while the file is still empty, before the password is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(v.toLatin1());
    return v;
}

// Makes a handler that stores the SQL without running it. The arguments are cleared so that values
// of an earlier statement are not bound to this one. The handler keeps the pointer prov and not a
// copy, so pass a string literal.
Handler setStatement(const char *prov)
{
    return [prov](Session &s, QList<Param> &p, Param &) {
        ProviderState &ps = s.provider(QString::fromLatin1(prov));
        ps.statement = p[0].toString();
        ps.args.clear();
    };
}

Handler answerFalse()
{
    return [](Session &, QList<Param> &, Param &r) { r = Param::boolean(false); };
}

// Answers by overwriting its five parameters. Column names go through columnInUse(), because a
// library may call a column something other than the template does.
void getMainStats(Session &s, QList<Param> &p, Param &)
{
    QSqlDatabase &db = s.library();
    const QString loaned = columnInUse(s, QStringLiteral("ITEMS"), QStringLiteral("LOANED"));
    const QString due = columnInUse(s, QStringLiteral("LOAN"), QStringLiteral("DUEDATE"));
    const QString ret = columnInUse(s, QStringLiteral("LOAN"), QStringLiteral("RETURNDATE"));
    p[0] = Param::int32(countOf(db, QStringLiteral("SELECT COUNT(*) FROM INVENTORY")));
    p[1] = Param::int32(countOf(db, QStringLiteral("SELECT COUNT(*) FROM ITEMS")));
    p[2] = Param::int32(countOf(db, QStringLiteral("SELECT COUNT(*) FROM BORROWERS")));
    p[3] = Param::int32(
        loaned.isEmpty()
            ? 0
            : countOf(db, QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE \"%1\" = 'Y'").arg(loaned)));
    // Without a return date column every loan past its due date counts. Without a due date column
    // this text is not run and the figure is 0.
    QString overdue = QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE \"%1\" < CURRENT_DATE").arg(due);
    if (!ret.isEmpty())
        overdue += QStringLiteral(" AND \"%1\" IS NULL").arg(ret);
    p[4] = Param::int32(due.isEmpty() ? 0 : countOf(db, overdue));
}

// Takes a generator, its table and a new value, and returns the generator's value as text. With an
// empty new value it only reads. An empty result means that the request was turned down or failed.
void resetId(Session &s, QList<Param> &p, Param &r)
{
    requireAdmin(s, QStringLiteral("Resetting IDs"));
    const QString gen = p[0].toString().trimmed().toUpper();
    const QString val = p[2].toString().trimmed();
    r = Param::str(QString());
    QSqlDatabase &db = s.library();
    // Names cannot be bound as values and go into the SQL as text, so each must be a plain
    // identifier that exists in this library.
    if (!isIdentifier(gen) || !Schema::generators(db).contains(gen))
        return;
    if (!val.isEmpty()) {
        bool ok = false;
        const qint64 v = val.toLongLong(&ok);
        if (!ok || v < 0)
            return;
        // Only for a table that is still empty: a row added since the window
        // opened would collide with the keys handed out next.
        const QString table = p[1].toString().trimmed().toUpper();
        if (!isIdentifier(table) || !Schema::userTables(db).contains(table))
            return;
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        // A failed query is treated like a table with rows: the generator stays as it is.
        if (!rows.exec(QStringLiteral("SELECT FIRST 1 1 FROM \"%1\"").arg(table)) || rows.next())
            return;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET GENERATOR %1 TO %2").arg(gen).arg(v)))
            return;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A step of 0 reads the generator without moving it.
    if (q.exec(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(gen)) && q.next())
        r = Param::str(QString::number(q.value(0).toLongLong()));
}

// The name is checked before it is turned into a path. A bad name, a missing file and a failed
// open all give the client false and no error.
void setLibraryDb(Session &s, QList<Param> &p, Param &r)
{
    const QString f = p[0].toString();
    bool ok = false;
    if (ServerContext::isValidDbFileName(f) && QFileInfo::exists(s.context().dbPath(f))) {
        try {
            s.openLibrary(f);
            ok = true;
        } catch (const std::exception &) {
            ok = false;
        }
    }
    r = Param::boolean(ok);
}

// Built on first use, which C++ makes safe between threads, and handed out as const, so sessions
// can look methods up without a lock.
const Registry &registry()
{
    static const Registry r = [] {
        Registry m;
        registerCoreMethods(m);
        registerFileMethods(m);
        registerLibraryMethods(m);
        registerItemMethods(m);
        registerBatchMethods(m);
        registerSignMethods(m);
        registerMailMethods(m);
        registerAdminMethods(m);
        return m;
    }();
    return r;
}

// Columns of a table in the order the blank template has them.
QString columnAt(QSqlDatabase &db, const QString &table, int pos)
{
    // A position out of range gives an empty name. That covers the -1 that indexOf() returns for
    // an unknown column.
    const QStringList cols = Schema::columnsOf(db, table);
    return pos >= 0 && pos < cols.size() ? cols[pos] : QString();
}

} // namespace

// signature has one letter per parameter and result is the letter of the return type, or 0 for
// none. "sb" with 0 means a text and a boolean in and nothing back. dispatch() compares these
// letters with the types it received.
void add(Registry &r, const char *name, const char *signature, char result, Handler run)
{
    r.insert(QString::fromLatin1(name), {QString::fromLatin1(signature), result, std::move(run)});
}

void registerCoreMethods(Registry &r)
{
    add(r, "EchoString", "s", 's',
        [](Session &, QList<Param> &p, Param &res) { res = Param::str(p[0].toString()); });
    add(r, "ExecSQL", "s", 0, setStatement("DataSetProvider1"));
    add(r, "ExecSQLTmp", "s", 0, setStatement("TmpDataSetProvider"));
    add(r, "ExecSQLBlank", "s", 0, setStatement("BlankDataSetProvider"));
    add(r, "ExecGetUsers", "s", 0, setStatement("DataSetProviderUsers"));
    // Stored statements (statistics, custom views) that any workstation may
    // have written: a single SELECT, run with the read-only user's rights.
    add(r, "ExecSQLReadOnly", "s", 0, [](Session &s, QList<Param> &p, Param &) {
        const QString sql = p[0].toString();
        if (!isSingleSelect(sql))
            fail(QStringLiteral("ERROR! Only a single SELECT statement can be run here."));
        // Its own provider: the rows of other statements stay writable
        // whichever was read last.
        ProviderState &ps = s.provider(QStringLiteral("DataSetProviderReadOnly"));
        ps.statement = sql;
        ps.args.clear();
    });
    add(r, "ExecSQLDirect", "s", 0,
        [](Session &s, QList<Param> &p, Param &) { execDirect(s, false, p[0].toString()); });
    add(r, "ExecDeleteOrUpdateQuery", "s", 0,
        [](Session &s, QList<Param> &p, Param &) { execDirect(s, false, p[0].toString()); });
    add(r, "ExecSQLBlankDirect", "s", 0,
        [](Session &s, QList<Param> &p, Param &) { execDirect(s, true, p[0].toString()); });
    add(r, "ExecuteDirect", "sb", 0,
        [](Session &s, QList<Param> &p, Param &) { execDirect(s, p[1].toBool(), p[0].toString()); });
    // While this is set, a fetch from DataSetProvider1 answers with the list of tables and leaves
    // its statement unused, until ResetSchemaToNormal is called.
    add(r, "SetSchemaToTables", "", 0, [](Session &s, QList<Param> &, Param &) {
        s.provider(QStringLiteral("DataSetProvider1")).schemaMode = true;
    });
    add(r, "ResetSchemaToNormal", "", 0, [](Session &s, QList<Param> &, Param &) {
        s.provider(QStringLiteral("DataSetProvider1")).schemaMode = false;
    });
    add(r, "UserLoginChanged", "", 0, [](Session &s, QList<Param> &, Param &) {
        requireAdmin(s, QStringLiteral("Changing logins"));
        s.context().withOwnerMain([](QSqlDatabase &db) {
            logins::sweepOptions(db);
            return 0;
        });
    });
    add(r, "SetLibraryDB", "s", 'b', setLibraryDb);
    // Both answers go back in the parameters: first the blank library's names, then those of the
    // session's library.
    add(r, "GetTableFieldNames", "ss", 0, [](Session &s, QList<Param> &p, Param &) {
        p[0] = Param::str(fieldNamesText(s.blank()));
        p[1] = Param::str(fieldNamesText(s.library()));
    });
    add(r, "GetMainStats", "iiiii", 0, getMainStats);
    add(r, "ResetId", "sss", 's', resetId);
    // The administrator gate of the office, desk and intake programs; the
    // lookup kind has no use for it and must not learn the pair.
    add(r, "ExecCheckAdminLogin", "ss", 'b', [](Session &s, QList<Param> &p, Param &res) {
        requireWriter(s, QStringLiteral("Checking the administrator login"));
        // Uses the address of the session, so tries made here count with the logins from that
        // address.
        res = Param::boolean(s.context().checkAdminLogin(s.address, p[0].toString(), p[1].toString()));
    });
    // Prunes the activity log before a cut-off day ("yyyy-MM-dd") and notes
    // the pruning in the log itself, both or neither.
    add(r, "ExecPruneLog", "s", 'i', [](Session &s, QList<Param> &p, Param &res) {
        requireAdmin(s, QStringLiteral("Deleting log items"));
        const QDate cut = QDate::fromString(p[0].toString(), Qt::ISODate);
        if (!cut.isValid())
            fail(QStringLiteral("ERROR! Invalid date: %1").arg(p[0].toString()));
        QSqlDatabase &db = s.library();
        if (!db.transaction())
            fail(db.lastError().text());
        QSqlQuery q(db);
        // The cut-off day itself is kept: with 2024-03-01 the last entries deleted are those of 29
        // February.
        q.prepare(QStringLiteral("DELETE FROM LOG WHERE DATE_ADDED < ?"));
        q.addBindValue(cut);
        if (!q.exec()) {
            // The error text is fetched before the rollback, which may replace it.
            const QString err = q.lastError().text();
            db.rollback();
            fail(err);
        }
        // The count is read while the query is still active, before finish().
        const int n = q.numRowsAffected();
        q.finish();
        QSqlQuery ins(db);
        ins.prepare(
            QStringLiteral("INSERT INTO LOG (TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
                           "VALUES (?, '', ?, 'Delete Log Items', 'LOG', ?)"));
        ins.addBindValue(QTime::currentTime().toString(QStringLiteral("HH:mm")));
        ins.addBindValue(s.address.left(40));
        ins.addBindValue(
            QStringLiteral("%1 items older than %2 deleted").arg(n).arg(cut.toString(Qt::ISODate)));
        // If the note cannot be written or the commit fails, the rollback also brings the deleted
        // entries back.
        if (!ins.exec() || !db.commit()) {
            const QString err = ins.lastError().text();
            db.rollback();
            fail(err);
        }
        res = Param::int32(n);
    });
    add(r, "ExecGenPassCloud", "", 's',
        [](Session &s, QList<Param> &, Param &res) { res = Param::str(linkSecret(s.context().dataDir())); });
    // No web catalogue is linked to this system.
    add(r, "ExecGetReservationsOn", "s", 'b', answerFalse());
    add(r, "ExecSetUserLink", "ss", 'b', answerFalse());
    add(r, "ExecIsUserLinkValid", "", 'b', answerFalse());
    add(r, "ExecUploadOPACHomePage", "s", 'b', answerFalse());
}

// Finds a column by its position. If DUEDATE has index 4 in the blank library's LOAN, the name at
// index 4 in the session's library is returned, whatever it is. This relies on both having the
// same column order. The result is empty when either has no such column, and callers test for
// that.
QString columnInUse(Session &s, const QString &table, const QString &standard)
{
    const int pos = Schema::columnsOf(s.blank(), table).indexOf(standard.toUpper());
    return columnAt(s.library(), table, pos);
}

namespace {

// The last holder may let go of the stream on another thread, so the deleter hands the delete to
// the session's worker. It keeps a reference to s, so the session must outlive the stream.
std::shared_ptr<provider::PacketStream> newStream(Session &s, QSqlDatabase &db, const QString &statement,
                                                  const QVariantList &args = {}, bool keptOpen = false)
{
    return {new provider::PacketStream(db, statement, args, keptOpen),
            [&s](provider::PacketStream *p) { s.run([p] { delete p; }); }};
}

// The rows of statement. A page that follows the page just read of the same
// statement is read from one cursor: the second page opens it from its first
// row on, later pages go on reading it.
std::shared_ptr<provider::PacketStream> pageStream(Session &s, const QString &providerName, QSqlDatabase &db,
                                                   const QString &statement, const QVariantList &args)
{
    // A statement with bound values is not paged through the shared cursor, since the cursor is
    // matched by its text alone.
    if (!args.isEmpty()) {
        s.pageCursor = {};
        return newStream(s, db, statement, args);
    }
    // Splits "SELECT * FROM T ROWS 101 TO 200" into the base "SELECT * FROM T" and the bounds 101
    // and 200.
    static const QRegularExpression page(
        QStringLiteral("^(.*\\S)\\s+ROWS\\s+(\\d{1,9})\\s+TO\\s+(\\d{1,9})\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = page.match(statement);
    PageCursor &pc = s.pageCursor;
    // SQL without a page, or with bounds that make no sense such as 20 TO 10, runs as it was
    // written and ends the paging.
    if (!m.hasMatch() || m.captured(2).toLongLong() < 1 ||
        m.captured(3).toLongLong() < m.captured(2).toLongLong()) {
        pc = {};
        return newStream(s, db, statement);
    }
    const QString base = m.captured(1);
    const qint64 first = m.captured(2).toLongLong(), last = m.captured(3).toLongLong();
    // A page follows when provider, attachment and base text are the same and it starts right
    // after the last row of the page before.
    const bool follows = pc.provider == providerName && pc.db == &db && pc.base == base && pc.next == first;
    std::shared_ptr<provider::PacketStream> stream;
    // Rows 1 to 100 run as written and note 101 as the next row. Rows 101 to 200 follow with no
    // stream yet, so one is opened from row 101 on and kept. Rows 201 to 300 go on reading that
    // stream. If the page before was not read in full, the cursor is not at the right row and a
    // new one is opened.
    if (follows && pc.stream && pc.stream->pageFull()) {
        stream = pc.stream;
    } else if (follows) {
        // The upper bound is the largest signed 32-bit number and serves as an open end.
        stream = newStream(s, db, base + QStringLiteral(" ROWS %1 TO 2147483647").arg(first), {}, true);
    } else {
        pc = {providerName, base, &db, last + 1, nullptr};
        return newStream(s, db, statement);
    }
    // Both bounds are included, so 101 to 200 makes 100 rows.
    stream->startPage(last - first + 1);
    pc = {providerName, base, &db, last + 1, stream};
    return stream;
}

// The server methods that set a provider's statement.
// The statement methods a fetch may name, and the provider each sets.
const QHash<QString, QString> &statementSetters()
{
    // These pairs repeat what registerCoreMethods() passes to setStatement() or sets itself. A new
    // statement method must be entered in both places, or a fetch that names it is refused.
    static const QHash<QString, QString> setters{
        {QStringLiteral("ExecSQL"), QStringLiteral("DataSetProvider1")},
        {QStringLiteral("ExecSQLTmp"), QStringLiteral("TmpDataSetProvider")},
        {QStringLiteral("ExecSQLBlank"), QStringLiteral("BlankDataSetProvider")},
        {QStringLiteral("ExecSQLReadOnly"), QStringLiteral("DataSetProviderReadOnly")},
        {QStringLiteral("ExecGetUsers"), QStringLiteral("DataSetProviderUsers")}};
    return setters;
}

// Runs a fetch's statement method with sql: the method must set the
// provider the fetch reads, or the rows would be another statement's.
void setFetchStatement(Session &s, const QString &command, const QString &provider, const QString &method,
                       const Param &sql)
{
    const auto it = statementSetters().constFind(method);
    if (it == statementSetters().constEnd())
        fail(QStringLiteral("%1: %2 does not set a statement").arg(command, method));
    if (it.value() != provider)
        fail(QStringLiteral("%1: %2 sets the statement of %3, not of %4")
                 .arg(command, method, it.value(), provider));
    QList<Param> setParams{sql};
    Param none;
    // Runs the registered handler itself, so its own checks apply here as well, such as the single
    // SELECT rule of ExecSQLReadOnly. The handler also clears the provider's old arguments.
    registry().value(method).run(s, setParams, none);
}

} // namespace

// Several fills in one exchange: (provider, statement method, SQL) triples
// or, with the values of the statement's "?", quadruples, each run as
// Provider.Fetch runs one; the packets in order. A value {"ref": [k, column]}
// is that column of the first row fill k read (NULL when it read none);
// {"ref": [k, column, true]} of its last row.
QCborArray readLists(Session &s, const QList<Param> &params)
{
    // The type of the fourth parameter decides for the whole call. Six texts are two triples;
    // three texts and a packet are one quadruple. The two shapes cannot be mixed.
    const int width = params.size() >= 4 && params[3].type == 'p' ? 4 : 3;
    bool wellFormed = !params.isEmpty() && params.size() % width == 0;
    for (qsizetype i = 0; wellFormed && i < params.size(); ++i)
        wellFormed = params[i].type == (i % width == 3 ? 'p' : 's');
    if (!wellFormed)
        fail(QStringLiteral("Provider.FetchMany: bad parameters"));
    QCborArray packets;
    // The finished packets are kept so that later fills can refer to them. Each is decoded on the
    // first reference to it and the result reused.
    std::vector<QByteArray> read;
    QHash<qsizetype, wire::Packet> decoded;
    for (qsizetype i = 0; i < params.size(); i += width) {
        setFetchStatement(s, QStringLiteral("Provider.FetchMany"), params[i].toString(),
                          params[i + 1].toString(), params[i + 2]);
        ProviderState &ps = s.provider(params[i].toString());
        if (width == 4) {
            const QCborArray a = params[i + 3].toPacket().value(QStringLiteral("a")).toArray();
            for (const QCborValue &v : a) {
                const QCborArray ref = v.toMap().value(QStringLiteral("ref")).toArray();
                // Anything but a map with a "ref" list is a plain value.
                if (!v.isMap() || ref.isEmpty()) {
                    ps.args << statementValue(v);
                    continue;
                }
                const qint64 k = ref.at(0).toInteger(-1);
                // Lists are counted from 0 and just those already read can be named: the third
                // fill may use 0 and 1. A number that is missing or no integer becomes -1 and is
                // refused. The message for a missing column counts from 1.
                if (k < 0 || k >= qsizetype(read.size()))
                    fail(QStringLiteral("Provider.FetchMany: a value refers to no earlier list"));
                auto it = decoded.find(k);
                if (it == decoded.end())
                    it = decoded.insert(k, wire::decodePacket(read[size_t(k)]));
                // As a set finds its fields: the first of the name, case aside.
                const auto f = std::find_if(it->fields.begin(), it->fields.end(), [&](const auto &pf) {
                    return pf.name.compare(ref.at(1).toString(), Qt::CaseInsensitive) == 0;
                });
                if (f == it->fields.end())
                    fail(QStringLiteral("Provider.FetchMany: no column %1 in list %2")
                             .arg(ref.at(1).toString())
                             .arg(k + 1));
                const bool last = ref.size() > 2 && ref.at(2).toBool();
                ps.args << (it->rows.empty()
                                ? QVariant()
                                : (last ? it->rows.back() : it->rows.front()).at(f - it->fields.begin()));
            }
        }
        // The blank library goes before the read-only attachment, and the session's own library is
        // the rest.
        QSqlDatabase &db = ps.blank ? s.blank() : ps.readOnly ? s.readOnlyLibrary() : s.library();
        QByteArray bytes;
        if (ps.schemaMode) {
            bytes = QCborValue(provider::tableList(db)).toCbor();
        } else {
            provider::PacketStream stream(db, ps.statement, ps.args);
            // The body is empty because next() does the work, until it returns false. The whole
            // fill is held in memory here, while Provider.Fetch hands over a stream.
            while (stream.next(bytes, qsizetype(1) << 20)) {
            }
        }
        // The packet is appended before the move below empties bytes.
        packets.append(bytes);
        read.push_back(std::move(bytes));
    }
    return packets;
}

// result holds an answer just when hasResult is true. params go both ways, as some methods reply
// by overwriting them. Bad input and failed work are reported by exceptions.
void dispatch(Session &s, const QString &command, QList<Param> &params, Param *result, bool *hasResult)
{
    *hasResult = false;
    // A kept cursor reads on from an earlier moment, and another command may change the rows or
    // switch the library under it.
    if (command != QLatin1String("Provider.Fetch"))
        s.pageCursor = {};
    if (command == QLatin1String("Provider.FetchMany")) {
        *result = Param::bytes(QCborValue(readLists(s, params)).toCbor());
        *hasResult = true;
        return;
    }
    if (command == QLatin1String("Provider.Fetch")) {
        // (provider), (provider, statement method, SQL) or those and {"a": [values of the "?"]}.
        const bool withStatement = (params.size() == 3 || (params.size() == 4 && params[3].type == 'p')) &&
                                   params[1].type == 's' && params[2].type == 's';
        if ((params.size() != 1 && !withStatement) || params[0].type != 's')
            fail(QStringLiteral("Provider.Fetch: bad parameters"));
        // With a provider name alone, the statement stored by an earlier call is run again.
        if (withStatement)
            setFetchStatement(s, QStringLiteral("Provider.Fetch"), params[0].toString(), params[1].toString(),
                              params[2]);
        ProviderState &ps = s.provider(params[0].toString());
        // The values are added to a list that setFetchStatement() has just emptied, as four
        // parameters always come with a statement.
        if (params.size() == 4)
            for (const QCborValue &v : params[3].toPacket().value(QStringLiteral("a")).toArray())
                ps.args << statementValue(v);
        QSqlDatabase &db = ps.blank ? s.blank() : ps.readOnly ? s.readOnlyLibrary() : s.library();
        if (ps.schemaMode) {
            s.pageCursor = {};
            *result = Param::packet(provider::tableList(db));
        } else {
            // 'R': the rows, sent while they are read; the stream dies on this thread.
            *result = Param{
                'R', QVariant::fromValue(pageStream(s, params[0].toString(), db, ps.statement, ps.args))};
        }
        *hasResult = true;
        return;
    }
    if (command == QLatin1String("Provider.ApplyUpdates")) {
        if (params.size() != 2 || params[0].type != 's' || params[1].type != 'p')
            fail(QStringLiteral("Provider.ApplyUpdates: bad parameters"));
        ProviderState &ps = s.provider(params[0].toString());
        // Rows fetched with the read-only user's rights must not be written back through the
        // session's normal attachment, which is the one chosen below.
        if (ps.readOnly)
            fail(QStringLiteral("ERROR! The rows of a stored statement cannot be changed."));
        QSqlDatabase &db = ps.blank ? s.blank() : s.library();
        const bool mainLib = !ps.blank && s.libraryFile() == QLatin1String("db.fdb");
        QStringList loginChanges;
        QList<std::pair<QString, QString>> secretChanges;
        // Login columns of the main library's OPTIONS row go to the login table,
        // secret columns of any OPTIONS row to the library's secrets table.
        auto filter = [&](const QString &table, const QCborMap &change,
                          const QStringList &names) -> QStringList {
            // Returns the columns to leave out of the plain update. The new values are collected
            // in loginChanges and secretChanges and stored once the update has gone through.
            QStringList skip;
            if (table != QLatin1String("OPTIONS"))
                return skip;
            const QCborArray oldRow = change.value(QStringLiteral("old")).toArray();
            const QCborArray newRow = change.value(QStringLiteral("new")).toArray();
            for (int i = 0; i < names.size(); ++i) {
                if (secrets::isSecretColumn(names[i])) {
                    skip << names[i];
                    const QString v = newRow.at(i).toString();
                    // An unchanged value is no change, and neither is the marker that stands in
                    // the row for a stored secret. The column is left out all the same.
                    if (newRow.at(i) == oldRow.at(i) || v == QLatin1String(secrets::Marker))
                        continue;
                    requireWriter(s, QStringLiteral("Changing secrets"));
                    secretChanges.append({names[i], v});
                    continue;
                }
                const auto *pc = logins::columnsForPassword(names[i]);
                if (!pc)
                    continue;
                skip << names[i];
                const QString v = newRow.at(i).toString();
                // Outside the main library a login column is left out and nothing is stored for
                // it.
                if (!mainLib || newRow.at(i) == oldRow.at(i) || v == QLatin1String(logins::PasswordMarker))
                    continue;
                if (!isAdmin(s))
                    fail(QStringLiteral("ERROR! Changing logins is not allowed for this client."));
                // Kind and password travel in one string: kind L with "abc" is "Labc", and an
                // emptied password is just "L". The loop below takes it apart again.
                loginChanges << QString(pc->kind) + v;
            }
            return skip;
        };
        // The filter fills both lists during this call, so they are complete only after it.
        QCborMap res = provider::applyDelta(db, params[1].toPacket(), filter);
        // The session's own attachment writes no secrets; they go through the owner's, and just
        // when the whole update had no errors.
        if (res.value(QStringLiteral("errors")).toInteger() == 0 && !secretChanges.isEmpty())
            s.context().withOwner(ps.blank ? QStringLiteral("blank.fdb") : s.libraryFile(),
                                  [&](QSqlDatabase &owner) {
                                      for (const auto &[column, value] : secretChanges)
                                          secrets::write(owner, column, value);
                                      return 0;
                                  });
        // Runs even without password changes, so that the sweep at its end follows each successful
        // update of the main library.
        if (res.value(QStringLiteral("errors")).toInteger() == 0 && mainLib) {
            s.context().withOwnerMain([&](QSqlDatabase &owner) {
                for (const QString &c : loginChanges) {
                    const auto *kc =
                        std::find_if(std::begin(logins::kindColumns), std::end(logins::kindColumns),
                                     [&](const auto &k) { return k.kind == c.at(0); });
                    logins::setPassword(owner, c.at(0), c.mid(1));
                    // OPTIONS gets the marker in place of the password, or NULL when the password
                    // was emptied. The column name comes from the fixed table kindColumns, so it
                    // can stand in the text.
                    execOrThrow(owner, QStringLiteral("UPDATE OPTIONS SET %1 = %2")
                                           .arg(QLatin1String(kc->passColumn),
                                                c.size() > 1 ? QStringLiteral("'%1'").arg(
                                                                   QLatin1String(logins::PasswordMarker))
                                                             : QStringLiteral("NULL")));
                }
                logins::sweepOptions(owner); // ids follow too
                return 0;
            });
        }
        *result = Param::packet(res);
        *hasResult = true;
        return;
    }
    static const QString prefix = QStringLiteral("TServerMethods1.");
    if (!command.startsWith(prefix))
        fail(QStringLiteral("Unknown command: %1").arg(command));
    const QString name = command.mid(prefix.size());
    const auto &reg = registry();
    const auto it = reg.find(name);
    if (it == reg.end())
        fail(QStringLiteral("Unknown server method: %1").arg(name));
    const Method &m = it.value();
    // Handlers index their parameters without looking at the count, so count and types have to be
    // checked here before the call.
    if (params.size() != m.signature.size())
        fail(QStringLiteral("%1: expected %2 parameters, got %3")
                 .arg(name)
                 .arg(m.signature.size())
                 .arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        if (params[i].type != m.signature.at(i).toLatin1())
            fail(QStringLiteral("%1: parameter %2 has the wrong type").arg(name).arg(i));
    // Goes by the name: a new method that starts with "ExecUpload" is closed to kind S without a
    // check of its own.
    if (name.startsWith(QLatin1String("ExecUpload")))
        requireWriter(s, name);
    Param r;
    // r is passed on just when the method is registered with a result type; what a handler puts
    // there otherwise is dropped.
    m.run(s, params, r);
    if (m.result) {
        *result = r;
        *hasResult = true;
    }
}

} // namespace methods
