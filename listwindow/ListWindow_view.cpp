// The list window's record view pane, the Quick Edit grids and the hand-offs
// to the report and label windows.
#include "ListWindow.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "QuickEditGrid.h"
#include "UWebBrowser.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QStringConverter>
#include <QTimer>
#include <QToolButton>

// ---- record view and hand-offs ----

void TListWindow::GridTimerTimer()
{
    GridTimer->stop();
    if (Spec.LetterTabs && !FLetterSortField.isEmpty() && Rows->Active() && !Rows->IsEmpty()) {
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

void TListWindow::ShowItemView()
{
    QString html;
    Row->Close();
    const TField *key = Rows->Active() && !Rows->IsEmpty() ? Rows->FindField(Spec.KeyColumn) : nullptr;
    if (key && !key->IsNull()) {
        const QString table = Spec.Tables.isEmpty() ? QString() : Spec.Tables.first().first;
        try {
            QString keyTable = table;
            for (const auto &t : Spec.Tables)
                if (Builder.SourceOf(Spec.KeyColumn) && Builder.SourceOf(Spec.KeyColumn)->Table == t.first)
                    keyTable = t.first;
            DM->ExecQueryReadOnly(Row, QStringLiteral("SELECT * FROM ") + keyTable +
                                           QStringLiteral(" WHERE ") + QuoteIdentifier(Spec.KeyColumn) +
                                           QStringLiteral("='") + QuoteSQLText(key->AsString()) +
                                           QLatin1Char('\''));
            Row->First();
            const QString tmpl =
                ViewTemplateCB->currentIndex() > 0 ? ViewTemplateCB->currentText() : QString();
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
    ReportCB->setCurrentIndex(-1);
    names.clear();
    LabelsCB->clear();
    LabelsCB->addItem(QStringLiteral("NEW LABELS"));
    DM->GetLabelNames(&names, Spec.Category);
    LabelsCB->addItems(names);
    LabelsCB->setCurrentIndex(-1);
}

void TListWindow::handOff(const QString &className, bool isLabel)
{
    QComboBox *cb = isLabel ? LabelsCB : ReportCB;
    if (cb->currentIndex() < 0 || Shown.isEmpty())
        return;
    // An older entry's own extension goes; any other dot belongs to the name.
    const QString ext = isLabel ? QStringLiteral(".lab") : QStringLiteral(".rpt");
    QString name = cb->currentText();
    if (cb->currentIndex() > 0 && name.endsWith(ext, Qt::CaseInsensitive))
        name.chop(ext.size());
    QDialog *w = CreateRegisteredWindow(className, nullptr);
    if (!w) {
        MessageDlg(QStringLiteral("This window is not available in this program."), mtInformation, mbOK);
        return;
    }
    const QString index = Rows->IndexFieldNames();
    const QString query = Spec.HandOffColumns + Shown.From.trimmed() + Shown.Where + Shown.OrderBy;
    w->setProperty("SQLQuery0", query);
    const QString key = Spec.HandOffKeyColumn.isEmpty() ? Spec.KeyColumn : Spec.HandOffKeyColumn;
    w->setProperty("KeyField", key);
    const TField *k = Rows->Active() && !Rows->IsEmpty() ? Rows->FindField(key) : nullptr;
    w->setProperty("KeyValue", k ? k->AsString() : QString());
    const QString sortField = index.isEmpty() ? TDM::GetOrderByFieldFromSQL(query) : index;
    w->setProperty("SortField", sortField);
    // The shown sort's first column, its direction and its value in the current
    // row: "From Current" starts there.
    const QString firstSort =
        index.isEmpty() ? Shown.OrderBy.section(QLatin1Char(','), 0, 0).trimmed() : QString();
    w->setProperty("IsSortAsc", !firstSort.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive));
    const QString sortColumn =
        sortField.section(QLatin1Char(';'), 0, 0).trimmed().section(QLatin1Char('.'), -1);
    const TField *s = k && !sortColumn.isEmpty() ? Rows->FindField(sortColumn) : nullptr;
    w->setProperty("SortField1Value", s ? s->AsString() : QString());
    w->setProperty(isLabel ? "LabelCategory" : "ReportCategory", Spec.Category);
    w->setProperty(isLabel ? "TempLabelFile" : "TempReportFile", name);
    auto *ds = new TClientDataSet(w);
    ds->setConnection(DM->SQLConnection1);
    ds->SetProviderName(QStringLiteral("DataSetProvider1"));
    QMetaObject::invokeMethod(w, "SetClientDataSet", Q_ARG(TClientDataSet *, ds));
    Rows->DisableControls();
    try {
        ShowModalForm(w);
    } catch (...) {
        delete w;
        Rows->EnableControls();
        throw;
    }
    delete w;
    Rows->EnableControls();
    LoadReportNames();
}

void TListWindow::ReportCBClick()
{
    handOff(QStringLiteral("TPrintForm"), false);
}

void TListWindow::LabelsCBClick()
{
    handOff(QStringLiteral("TLabelForm"), true);
}

void TListWindow::BitBtn16Click()
{
    if (Shown.isEmpty())
        return;
    QDialog *w = CreateRegisteredWindow(QStringLiteral("TExportForm"), this);
    if (!w) {
        MessageDlg(QStringLiteral("This window is not available in this program."), mtInformation, mbOK);
        return;
    }
    QString order = Shown.OrderBy;
    const QString key = Builder.Qualified(Spec.KeyColumn);
    if (order.isEmpty())
        order = QStringLiteral(" ORDER BY ") + key;
    else if (!order.contains(key))
        order += QStringLiteral(", ") + key;
    const QString query = Spec.HandOffColumns + Shown.From.trimmed() + Shown.Where + order;
    w->setProperty("SQLQuery", query);
    w->setProperty("SQLQuery0", query);
    ShowModalForm(w);
    delete w;
}
