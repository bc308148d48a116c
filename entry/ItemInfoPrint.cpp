/*
 * Turns one database row into a printable document: a query through a local dataset finds the row
 * by its key, and those of the chosen columns that it really has become "name : value" lines under
 * a centred title. Without such a row the canvas is still begun and ended, so the caller gets a
 * document either way.
 */
#include "ItemInfoPrint.h"

#include "DataModule.h"
#include "PageCanvas.h"

TReportDocument ItemInfoDocument(const QString &table, const QString &keyColumn, const QString &key)
{
    TPageCanvas c;
    c.SetMargins(0.5, 1.0, 0.5, 0.8);
    c.BeginDoc(QStringLiteral("Item Information"));
    TClientDataSet row(nullptr);
    row.setConnection(DM->SQLConnection1);
    row.SetProviderName(QStringLiteral("DataSetProvider1"));
    DM->ExecQueryReadOnly(&row, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                                    keyColumn + QStringLiteral("='") + QuoteSQLText(key) + QLatin1Char('\''));
    row.First();
    if (!row.IsEmpty()) {
        c.SetFont(QStringLiteral("Arial"), 10);
        c.Home();
        c.SetBold(true);
        c.PrintCenter(QStringLiteral("Item Information"), c.PageWidth() / 2);
        c.NewLine(); // the title line, then two empty ones
        c.NewLine();
        c.NewLine();
        c.SetBold(false);
        QStringList cols{DM->LibTitleField};
        for (const char *n : {"TYPE", "MODEL", "MODELNR", "BARCODE", "SERIAL", "ITEM_NOTES"})
            cols << DM->GetFldName(table, QLatin1String(n));
        for (const QString &col : cols) {
            const TField *f = col.isEmpty() ? nullptr : row.FindField(col);
            if (!f)
                continue; // a column this table lacks
            // A value is started only with at least two lines free; with one line left it goes to
            // the top of a new page.
            if (c.LinesLeft() < 2)
                c.NewPage();
            c.Println(f->FieldName() + QStringLiteral(" : ") + f->AsString());
        }
    }
    row.Close();
    c.EndDoc();
    return c.TakeDocument();
}
