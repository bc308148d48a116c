/*
 * Supplies a generator's next number and builds an INSERT from a data set's current row. The
 * number is fetched from the server at once, while the INSERT is only added to the caller's batch.
 */
#include "ItemKeys.h"

#include "DataModule.h"
#include "SqlBatch.h"

#include <stdexcept>

int NextGeneratorId(const QString &generator)
{
    try {
        // GEN_ID with step 1 advances the generator as it reads it, so each call uses up a number.
        // RDB$DATABASE serves as a table of one row.
        DM->ExecQueryTmp2(QStringLiteral("SELECT GEN_ID(") + generator +
                          QStringLiteral(", 1) FROM RDB$DATABASE"));
        TClientDataSet *ds = DM->TmpClientDataSet2;
        ds->First();
        const int id = ds->IsEmpty() ? -1 : ds->Fields(0)->AsInteger();
        ds->Close();
        return id;
    } catch (const std::exception &) {
        DM->TmpClientDataSet2->Close();
        return -1;
    }
}

int AddRowInsert(TSqlBatch &batch, const QString &table, TClientDataSet *ds,
                 const QList<QPair<QString, QVariant>> &overrides, const QString &returning)
{
    QStringList cols, marks;
    QVariantList params;
    QStringList overridden;
    // Overrides go first, and their upper-case names keep the loop below from listing a column
    // twice. One the data set lacks is skipped; a null override is still written, whereas null
    // fields are left out.
    for (const auto &[name, value] : overrides) {
        if (!ds->FindField(name))
            continue;
        cols << name;
        marks << QStringLiteral("?");
        params << value;
        overridden << name.toUpper();
    }
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField *f = ds->Fields(i);
        if (f->IsNull() || overridden.contains(f->FieldName().toUpper()))
            continue;
        QString name = f->FieldName();
        QuoteReservedFieldName(name);
        cols << name;
        marks << QStringLiteral("?");
        params << f->Value();
    }
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                  cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!returning.isEmpty())
        sql += QStringLiteral(" RETURNING ") + returning;
    return batch.Add(sql, params, 1);
}
