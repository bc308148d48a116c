// Several statements that must happen together: run by the server in one
// transaction, all or nothing. Parameters are positional ("?"); a later
// statement may take a value an earlier one returned (INSERT ... RETURNING,
// SELECT GEN_ID(...)), so a new row's key never has to be found again.
//
//   TSqlBatch b;
//   const int item = b.Add("INSERT INTO INVENTORY (TITLE) VALUES (?) RETURNING IDNO", {title});
//   b.Add("INSERT INTO ITEMS (IDNO, BARCODE) VALUES (?, ?)", {TSqlBatch::Ref(item), code});
//   b.Add("UPDATE ITEMS SET TOTAL_QTY = TOTAL_QTY + ? WHERE ID = ?", {d, id}, 1);
//   const TBatchResult r = DM->ExecBatch(b);   // throws EDatabaseError; nothing written then
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

class TDM;
class TClientDataSet;

// A data set's fill: the server's statement method command sets sql, whose
// "?" take args in order.
struct TFill {
    TClientDataSet *ds;
    const char *command;
    QString sql;
    QVariantList args = {};
};

// Column col of the row statement stmt returned.
struct TBatchRef {
    int stmt = 0;
    int col = 0;
};
Q_DECLARE_METATYPE(TBatchRef)

class TSqlBatch {
public:
    // Adds a statement; expectRows >= 0 makes any other count of changed rows
    // undo the whole batch. Returns the statement's index.
    int Add(const QString &sql, const QVariantList &params = {}, int expectRows = -1);
    static QVariant Ref(int stmt, int col = 0) { return QVariant::fromValue(TBatchRef{stmt, col}); }
    int Count() const { return int(FStatements.size()); }
    bool IsEmpty() const { return FStatements.isEmpty(); }
    void Clear() { FStatements.clear(); }
    // Read in the same exchange once the batch is committed, while a
    // read-ahead scope of the data module is open (their rows go to it);
    // values only, no references to other fills.
    QList<TFill> ReadsAfter;

    struct Statement {
        QString sql;
        QVariantList params;
        int expectRows = -1;
    };
    const QList<Statement> &Statements() const { return FStatements; }

private:
    QList<Statement> FStatements;
};

struct TBatchResult {
    QList<int> Rows;              // rows changed (or 1/0 for a statement returning a row)
    QList<QVariantList> Returned; // the row each statement returned, empty when none
    QVariant Value(int stmt, int col = 0) const
    {
        return stmt >= 0 && stmt < Returned.size() && col >= 0 && col < Returned[stmt].size()
                   ? Returned[stmt][col]
                   : QVariant();
    }
};

// Runs the batch through the server's ExecBatch; throws EDatabaseError with
// the server's message (naming the failed statement) when nothing was written.
TBatchResult ExecSqlBatch(TDM &dm, const TSqlBatch &batch);
