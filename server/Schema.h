// The one schema of every library database: created from schema.sql,
// upgraded to it on open, and the grants that bound each client kind.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct SchemaColumn {
    QString name;
    QString definition; // type and constraints as written in schema.sql
};

struct SchemaTable {
    QString name;
    QList<SchemaColumn> columns;
    QString createStatement;
};

class Schema {
public:
    static const Schema &instance();

    QStringList statements() const { return FStatements; }
    const QList<SchemaTable> &tables() const { return FTables; }
    const SchemaTable *table(const QString &name) const;

    // Runs every statement on a new, empty database (owner attachment).
    void create(QSqlDatabase &db) const;
    // Adds missing tables, columns, generators, indexes and triggers, and moves clear
    // text out of the OPTIONS secret columns. Returns what it did.
    QStringList upgrade(QSqlDatabase &db) const;

    // Table of the server's logins; lives in the main library only and is
    // granted to no client kind.
    static constexpr const char *LoginTable = "SRV_LOGIN";
    static void ensureLoginTable(QSqlDatabase &db);
    // Tables of the server itself (logins, secrets): granted to no client
    // kind and listed to none.
    static bool isServerTable(const QString &name);

    // Grants each kind's Firebird user its rights on every table and generator.
    static void syncGrants(QSqlDatabase &db);

    // Drops the triggers on table that keep the search pieces and name one of
    // columns, which Firebird would refuse to rename. The search reads the
    // pieces only while their triggers are there; an upgrade makes them again
    // (and fills the pieces) once the standard names are back. Returns the
    // triggers dropped.
    static QStringList dropPiecesTriggers(QSqlDatabase &db, const QString &table, const QStringList &columns);

    static QStringList userTables(QSqlDatabase &db);
    static QStringList generators(QSqlDatabase &db);
    static QStringList columnsOf(QSqlDatabase &db, const QString &table);

private:
    Schema();
    QStringList FStatements;
    QList<SchemaTable> FTables;
};

// Throws std::runtime_error with the database's message.
void execOrThrow(QSqlDatabase &db, const QString &sql);
bool isIdentifier(const QString &s);
