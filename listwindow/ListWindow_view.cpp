// The list window's record view pane, the Quick Edit grids and the hand-offs
// to the report and label windows.
#include "ListWindow.h"

#include "CatalogueHandOff.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "QuickEditGrid.h"
#include "UWebBrowser.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QScopeGuard>
#include <QStringConverter>
#include <QTimer>
#include <QToolButton>

// ---- record view and hand-offs ----

void TListWindow::GridTimerTimer()
{
    // Stopped first, so one start of the timer gives one refresh of the tabs, the counter and the
    // record view.
    GridTimer->stop();
    FDetailRan = true;
    if (Spec.LetterTabs && !FLetterSortField.isEmpty() && Rows->Active() && !Rows->IsEmpty()) {
        // On the first row, with the value "Abba", both "A" and "0" are checked; if it is the sole
        // row, "9" is as well.
        const QString v = Rows->FieldByName(FLetterSortField)->AsString().trimmed().left(1).toUpper();
        for (QWidget *panel : {LTPanel, LTPanelH})
            for (QToolButton *b : panel->findChildren<QToolButton *>())
                b->setChecked(b->text() == v || (b->text() == QLatin1String("0") && Rows->RecNo() == 1) ||
                              (b->text() == QLatin1String("9") && Rows->RecNo() == Rows->RecordCount()));
    }
    UpdateRecordCounter();
    ShowItemView();
    if (Spec.AfterRowRefresh)
        Spec.AfterRowRefresh(this);
}

// Runs a query through the read-only provider, then gives the dataset its former provider back.
// The guard does so even when Fill throws, which matters because ShowItemView catches the error
// and goes on.
void FillReadOnly(TClientDataSet *ds, const QString &sql, const QVariantList &args)
{
    const QString provider = ds->ProviderName();
    ds->SetProviderName(QStringLiteral("DataSetProviderReadOnly"));
    const auto restore = qScopeGuard([&] { ds->SetProviderName(provider); });
    DM->Fill(ds, "ExecSQLReadOnly", sql, args);
}

// Builds the query for the full record behind a grid row. The table is the one Builder names as
// the source of the key column, or the first of Spec.Tables when none matches. The key is passed
// as a parameter, so a quote in it cannot break the statement.
TFill TListWindow::recordFill(const QVariant &key) const
{
    QString keyTable = Spec.Tables.isEmpty() ? QString() : Spec.Tables.first().first;
    for (const auto &t : Spec.Tables)
        if (Builder.SourceOf(Spec.KeyColumn) && Builder.SourceOf(Spec.KeyColumn)->Table == t.first)
            keyTable = t.first;
    return {Row,
            "ExecSQLReadOnly",
            QStringLiteral("SELECT * FROM ") + keyTable + QStringLiteral(" WHERE ") +
                QuoteIdentifier(Spec.KeyColumn) + QStringLiteral("=?"),
            {key}};
}

void TListWindow::ShowItemView()
{
    QString html;
    // Closed before the lookup, so without a current row no old record lingers: the pane gets
    // empty html and fillQuickEdit returns at once.
    Row->Close();
    const TField *key = Rows->Active() && !Rows->IsEmpty() ? Rows->FindField(Spec.KeyColumn) : nullptr;
    if (key && !key->IsNull()) {
        try {
            const TFill f = recordFill(key->AsString());
            FillReadOnly(Row, f.sql, f.args);
            Row->First();
            const QString tmpl =
                ViewTemplateCB->currentIndex() > 0 ? ViewTemplateCB->currentText() : QString();
            // The window's own RecordView comes before a chosen template, and that before the
            // default view. Entry 0 of ViewTemplateCB counts as no template.
            if (Spec.RecordView)
                html = Spec.RecordView(Row, tmpl);
            else if (!tmpl.isEmpty())
                DM->GetViewStrFromTemplate1(
                    html, Row, DM->ViewFolder + Spec.ViewTable + QLatin1Char('/') + tmpl, QString(), 100);
            else
                DM->GetDefaultViewStr1(html, Row, QString(), 100);
        } catch (const std::exception &e) {
            StatusLabel->setText(QString::fromUtf8(e.what()));
        }
    }
    UnicodeWebBrowser->LoadFromString(html, QStringConverter::Utf8);
    fillQuickEdit();
}

void TListWindow::fillQuickEdit()
{
    if (!Spec.QuickEdit || !Row->Active())
        return;
    // The inputs are set up once, from the columns of the first record shown; later calls just
    // fill in values.
    if (QuickEdit->RowCount() == 0) {
        // Keys are shown, never typed over: a changed key would move the row
        // to another record.
        for (int f = 0; f < Row->FieldCount(); ++f) {
            const QString name = Row->Fields(f)->FieldName();
            if (name.compare(Spec.KeyColumn, Qt::CaseInsensitive) == 0 ||
                KeyColumnNames().contains(name, Qt::CaseInsensitive)) {
                QuickEdit->SetReadOnly(f);
                QuickAdd->SetReadOnly(f);
            }
        }
        QuickEdit->Init(Row, QuickEditBox);
    }
    // Input i shows column FirstFieldNdx + i: the pane has no input for the columns before it.
    const int first = QuickEdit->FirstFieldNdx;
    // With FirstFieldNdx at 1, input 0 shows column 1. The second bound stops at the last column,
    // and an empty Row blanks the inputs.
    for (int i = 0; i < QuickEdit->RowCount() && first + i < Row->FieldCount(); ++i)
        QuickEdit->SetText(i, Row->IsEmpty() ? QString() : Row->Fields(first + i)->AsString());
    if (Spec.QuickAdd && QuickAdd->RowCount() == 0)
        QuickAdd->Init(Row, QuickAddBox);
}

void TListWindow::LoadReportNames()
{
    QStringList names;
    ReportCB->clear();
    ReportCB->addItem(QStringLiteral("NEW REPORT"));
    DM->GetReportNames(&names, Spec.Category);
    ReportCB->addItems(names);
    // Left without a choice because handOff ignores an index below 0; NEW REPORT is an entry to
    // pick like the others.
    ReportCB->setCurrentIndex(-1);
    names.clear();
    LabelsCB->clear();
    LabelsCB->addItem(QStringLiteral("NEW LABELS"));
    DM->GetLabelNames(&names, Spec.Category);
    LabelsCB->addItems(names);
    LabelsCB->setCurrentIndex(-1);
}

void TListWindow::handOff(bool isLabel)
{
    QComboBox *cb = isLabel ? LabelsCB : ReportCB;
    if (cb->currentIndex() < 0 || Shown.isEmpty())
        return;
    TCatalogueHandOff h;
    h.Labels = isLabel;
    h.Category = Spec.Category;
    h.TemplateName = CatalogueTemplateName(cb->currentText(), isLabel);
    // Trimming takes the leading space off the FROM part, so Spec.HandOffColumns has to end with
    // one.
    h.Sql = Spec.HandOffColumns + Shown.From.trimmed() + Shown.Where + Shown.OrderBy;
    h.KeyField = Spec.HandOffKeyColumn.isEmpty() ? Spec.KeyColumn : Spec.HandOffKeyColumn;
    const TField *k = Rows->Active() && !Rows->IsEmpty() ? Rows->FindField(h.KeyField) : nullptr;
    h.KeyValue = k ? k->AsString() : QString();
    const QString index = Rows->IndexFieldNames();
    // A sort set on the dataset wins over the ORDER BY of the query.
    h.SortField = index.isEmpty() ? TDM::GetOrderByFieldFromSQL(h.Sql) : index;
    // The shown sort's first column, its direction and its value in the current
    // row: "From Current" starts there.
    const QString firstSort =
        index.isEmpty() ? Shown.OrderBy.section(QLatin1Char(','), 0, 0).trimmed() : QString();
    // For " ORDER BY a.Title DESC, a.ID" the part before the comma ends in " DESC", so this is
    // false. With an index on Rows, firstSort is empty and the sort counts as ascending.
    h.IsSortAsc = !firstSort.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    // Cuts the sort down to a bare column name for FindField: "a.Title;a.ID" becomes "Title".
    const QString sortColumn =
        h.SortField.section(QLatin1Char(';'), 0, 0).trimmed().section(QLatin1Char('.'), -1);
    const TField *s = k && !sortColumn.isEmpty() ? Rows->FindField(sortColumn) : nullptr;
    h.SortField1Value = s ? s->AsString() : QString();
    Rows->DisableControls();
    {
        const auto enable = qScopeGuard([this] { Rows->EnableControls(); });
        RunCatalogueWindow(h);
    }
    // The window may have changed the saved templates, so the names are read again; this also puts
    // both lists back to no choice.
    LoadReportNames();
}

void TListWindow::ReportCBClick()
{
    handOff(false);
}

void TListWindow::LabelsCBClick()
{
    handOff(true);
}

void TListWindow::BitBtn16Click()
{
    if (Shown.isEmpty())
        return;
    // The dialog is owned by this pointer and deleted on return, although this window is its
    // parent.
    std::unique_ptr<QDialog> w = OpenRegisteredWindow(QStringLiteral("TExportForm"), this);
    if (!w)
        return;
    // The key becomes the last sort column, so rows with equal values have a fixed order: " ORDER
    // BY a.Title" turns into " ORDER BY a.Title, a.ID". A sort that already names the key is left
    // alone.
    QString order = Shown.OrderBy;
    const QString key = Builder.Qualified(Spec.KeyColumn);
    if (order.isEmpty())
        order = QStringLiteral(" ORDER BY ") + key;
    else if (!order.contains(key))
        order += QStringLiteral(", ") + key;
    const QString query = Spec.HandOffColumns + Shown.From.trimmed() + Shown.Where + order;
    SetWindowField(w.get(), "SQLQuery", query);
    SetWindowField(w.get(), "SQLQuery0", query);
    ShowModalForm(w.get());
}
