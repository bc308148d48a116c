/*
 * Keeps secret values in a table of their own and leaves a marker or NULL in the OPTIONS row.
 * write() and writeValue() share store(), which checks the table before it changes a value, and
 * they commit afterwards. They divide the names between them: write() accepts only the secret
 * columns of OPTIONS, writeValue() refuses those. Names are stored and looked up in upper case.
 */
#include "Secrets.h"

#include "Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace secrets {

namespace {

// A column added here is also swept by sweepOptions() and closed to the writers by
// Schema::syncGrants().
const char *const secretColumns[] = {"SMTPPASS", "SERV_P"};

[[noreturn]] void sqlFail(const QSqlQuery &q)
{
    throw std::runtime_error(q.lastError().text().toStdString());
}

// A trigger on the table would see every value written; the administrator
// kind may create triggers, so none is allowed there.
void refuseTriggers(QSqlDatabase &owner)
{
    QSqlQuery q(owner);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = ?"));
    q.addBindValue(QLatin1String(Table));
    // COUNT gives a row even for no triggers, so a missing row is an error, and a failed check
    // stops the write too.
    if (!q.exec() || !q.next())
        sqlFail(q);
    if (q.value(0).toInt() > 0)
        throw std::runtime_error("ERROR! The secrets table carries a trigger; no secret is stored.");
}

} // namespace

bool isSecretColumn(const QString &column)
{
    for (const char *c : secretColumns)
        if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ensureTable(QSqlDatabase &owner)
{
    if (Schema::userTables(owner).contains(QLatin1String(Table)))
        return;
    execOrThrow(owner,
                QStringLiteral("CREATE TABLE %1 (NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL PRIMARY KEY, "
                               "SECRET_VALUE VARCHAR(1000) CHARACTER SET UTF8)")
                    .arg(QLatin1String(Table)));
    // Firebird lets statements use a new table only after the commit. It also commits whatever the
    // caller had pending.
    owner.commit();
}

QString read(QSqlDatabase &owner, const QString &column)
{
    QSqlQuery q(owner);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT SECRET_VALUE FROM %1 WHERE NAME = ?").arg(QLatin1String(Table)));
    q.addBindValue(column.toUpper());
    if (!q.exec())
        sqlFail(q);
    // A value never set and one that was cleared both give a null string.
    return q.next() ? q.value(0).toString() : QString();
}

namespace {
void store(QSqlDatabase &owner, const QString &name, const QString &value)
{
    ensureTable(owner);
    refuseTriggers(owner);
    QSqlQuery q(owner);
    // Clearing deletes the row, so no empty value is ever stored.
    if (value.isEmpty()) {
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE NAME = ?").arg(QLatin1String(Table)));
        q.addBindValue(name);
    } else {
        q.prepare(
            QStringLiteral("UPDATE OR INSERT INTO %1 (NAME, SECRET_VALUE) VALUES (?, ?) MATCHING (NAME)")
                .arg(QLatin1String(Table)));
        q.addBindValue(name);
        q.addBindValue(value);
    }
    if (!q.exec())
        sqlFail(q);
}
} // namespace

void writeValue(QSqlDatabase &owner, const QString &name, const QString &value)
{
    if (isSecretColumn(name))
        throw std::runtime_error(QStringLiteral("a secret column: %1").arg(name).toStdString());
    store(owner, name.toUpper(), value);
    owner.commit();
}

void write(QSqlDatabase &owner, const QString &column, const QString &value)
{
    if (!isSecretColumn(column))
        throw std::runtime_error(QStringLiteral("not a secret column: %1").arg(column).toStdString());
    const QString name = column.toUpper();
    store(owner, name, value);
    // Runs before the commit, so the value and its marker are saved together. The name can go into
    // the text because it has passed isSecretColumn().
    execOrThrow(owner, QStringLiteral("UPDATE OPTIONS SET \"%1\" = %2")
                           .arg(name, value.isEmpty() ? QStringLiteral("NULL")
                                                      : QStringLiteral("'%1'").arg(QLatin1String(Marker))));
    owner.commit();
}

void sweepOptions(QSqlDatabase &owner)
{
    QSqlQuery q(owner);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM OPTIONS ROWS 1")) || !q.next())
        return;
    const QSqlRecord rec = q.record();
    QList<std::pair<QString, QString>> found;
    for (const char *c : secretColumns) {
        const int i = rec.indexOf(QLatin1String(c));
        if (i < 0)
            continue;
        const QString v = q.value(i).toString();
        // The marker must be skipped: moving it would overwrite the real secret with asterisks.
        if (!v.isEmpty() && v != QLatin1String(Marker))
            found.append({QLatin1String(c), v});
    }
    // Closes the read of OPTIONS before write() updates that table and commits.
    q.finish();
    for (const auto &[column, value] : found)
        write(owner, column, value);
}

} // namespace secrets
