// Barcodes of units (save, verify, default), the action list and the item
// information print.
#include "ActionList.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "InventoryWindow.h"
#include "PageCanvas.h"
#include "ReportPreview.h"
#include "SqlBatch.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {
// Only the start of the text counts: "!!123" is marked, while "!123" and "12!!3" are not.
// BitBtn15Click refuses to save a marked barcode, and VerifyBarcode reports it without searching
// the tables.
bool marksDuplicate(const QString &barcode)
{
    return barcode.startsWith(QLatin1String("!!"));
}
} // namespace

// Units holding the barcode (other than exceptId) and kits holding it.
bool TLibForm::barcodeInUse(const QString &barcode, const QString &exceptId, int *count)
{
    // One dataset serves both queries, so the units must be counted before the kits query replaces
    // their rows. The barcode is placed inside the SQL text and therefore goes through
    // QuoteSQLText first, unlike the updates in this file, which bind it as a parameter.
    TClientDataSet ds(nullptr);
    ds.setConnection(DM->SQLConnection1);
    ds.SetProviderName(QStringLiteral("DataSetProvider1"));
    const QString q = QuoteSQLText(barcode);
    DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                                   DM->ItemBarcodeField + QStringLiteral("='") + q + QLatin1Char('\''));
    int units = 0;
    bool other = false;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ++units;
        // With an empty exceptId no unit is left out, because a stored ID never reads as empty
        // text. Example: units 12 and 15 hold the barcode and exceptId is "12"; the loop ends with
        // units = 2 and other = true because of unit 15.
        if (ds.FieldByName(QStringLiteral("ID"))->AsString() != exceptId)
            other = true;
    }
    // The count includes the unit named by exceptId but no kits, so it can be 1 while the function
    // returns false.
    if (count)
        *count = units;
    DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT KIT_ID FROM ") + KITS +
                                   QStringLiteral(" WHERE KIT_BARCODE='") + q + QLatin1Char('\''));
    return other || !ds.IsEmpty();
}

// Saves the barcode typed in Edit1 to the current unit. The checks run from cheap to costly, and
// the confirmation comes last, so the person is asked only about a barcode that passed them all.
void TLibForm::BitBtn15Click()
{
    const QString b = Edit1->text();
    const QString id = CopyId();
    // An unchanged barcode ends here without a message. This also lets the search below run with
    // no exception: the unit's own stored barcode does not get that far.
    if (b.isEmpty() || id.isEmpty() || b == Copies->FieldByName(DM->ItemBarcodeField)->AsString())
        return;
    if (marksDuplicate(b)) {
        MessageDlg(
            QStringLiteral("WARNING! A barcode beginning with !! marks a duplicate and cannot be saved."),
            mtWarning, mbOK);
        return;
    }
    if (barcodeInUse(b, QString())) {
        MessageDlg(QStringLiteral("WARNING! This Barcode cannot be used. It already exists."), mtError, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Are you sure you want to Save a new barcode?"), mtConfirmation, mbYesNo) !=
        mrYes)
        return;
    try {
        TSqlBatch batch;
        batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + DM->ItemBarcodeField +
                      QStringLiteral("=? WHERE ID=?"),
                  {b, id.toInt()}, 1);
        // The success log entry, the grid updates and the final message all come after this call.
        // A failure is logged and reported in the catch block, which leaves the grids as they
        // were.
        ExecSqlBatch(*DM, batch);
    } catch (const std::exception &) {
        DM->AddToLog(QStringLiteral("Change Barcode"), ITEMS, QStringLiteral("Error - ID :") + id);
        MessageDlg(QStringLiteral("ERROR! Barcode ") + b + QStringLiteral(" could not be Saved."), mtError,
                   mbOK);
        return;
    }
    DM->AddToLog(QStringLiteral("Change Barcode"), ITEMS, QStringLiteral("ID :") + id);
    // In copy-row mode the shown row is patched in place, which spares reloading the page. That
    // needs the barcode column to be part of the page and the main row to be the saved unit. In
    // item-row mode a main row stands for an item, so only the units grid is reloaded.
    if (CopyRows() && Rows->FindField(DM->ItemBarcodeField) &&
        Rows->FieldByName(QStringLiteral("ID"))->AsString() == id) {
        Rows->Edit();
        Rows->FieldByName(DM->ItemBarcodeField)->SetAsString(b);
        Rows->Post();
        // A pending GridTimer run is cancelled, since the units grid and the item view are
        // refreshed directly below.
        GridTimer->stop();
    }
    reloadUnitsKeepingRow();
    ShowItemView();
    MessageDlg(QStringLiteral("Barcode ") + b + QStringLiteral(" Saved."), mtInformation, mbOK);
}

void TLibForm::SetDefaultBarcode1Click()
{
    const QString id = CopyId();
    if (id.isEmpty()) {
        MessageDlg(QStringLiteral("Please, select an item copy first."), mtWarning, mbOK);
        return;
    }
    // The default barcode is made from the unit's numeric ID. An empty result means that none
    // could be made, and nothing is changed.
    const QString d = DM->CreateItemBarcode(id.toInt());
    if (d.isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! No default barcode could be made for this item."), mtWarning,
                   mbOK);
        return;
    }
    if (d == Edit1->text()) {
        MessageDlg(QStringLiteral("This item already uses the Default Barcode."), mtInformation, mbOK);
        return;
    }
    if (barcodeInUse(d, QString())) {
        MessageDlg(QStringLiteral("WARNING! Barcode ") + d +
                       QStringLiteral(" cannot be used. It already exists."),
                   mtError, mbOK);
        return;
    }
    Edit1->setText(d);
    TSqlBatch batch;
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + DM->ItemBarcodeField +
                  QStringLiteral("=? WHERE ID=?"),
              {d, id.toInt()}, 1);
    ExecSqlBatch(*DM, batch);
    // The two modes find their place again differently. Copy rows reload the page at the main
    // row's own ID. Item rows keep the page and reload only the units grid; the unit is then
    // located again and CopiesAfterScroll is called for it, in that order, so that it works on the
    // right row.
    if (CopyRows()) {
        reloadPageAt(QStringLiteral("ID"), Rows->FieldByName(QStringLiteral("ID"))->AsString());
    } else {
        LoadCopiesGrid();
        Copies->Locate(QStringLiteral("ID"), id);
        CopiesAfterScroll();
    }
    DM->AddToLog(QStringLiteral("Create Default Barcode"), ITEMS, QStringLiteral("ID :") + id);
    ShowItemView();
    MessageDlg(QStringLiteral("Default Barcode Created and Saved : ") + d + QLatin1Char('.'), mtInformation,
               mbOK);
}

// Checks the text in Edit1 without saving anything, so it can be run on a barcode still being
// typed.
void TLibForm::VerifyBarcode()
{
    const QString t = Edit1->text();
    if (t.isEmpty())
        return;
    QString msg;
    if (marksDuplicate(t)) {
        msg = QStringLiteral("Barcode ") + t +
              QStringLiteral(
                  " is marked with !! characters as a duplicate barcode. Try to use a different one.");
    } else {
        int units = 0;
        // The current unit is the exception here, so its own barcode passes. If unit 12 is current
        // and alone holds "A100", units is 1, other is false and the message says it can be used;
        // a kit holding "A100" turns that into the warning.
        const bool other = barcodeInUse(t, CopyId(), &units);
        msg = other || units > 1 ? QStringLiteral("WARNING! Barcode ") + t +
                                       QStringLiteral(" cannot be used. It already exists.")
                                 : QStringLiteral("Barcode ") + t + QStringLiteral(" can be used.");
    }
    MessageDlg(msg, mtInformation, mbOK);
    Edit1->setFocus();
}

void TLibForm::ShowItemCountByName()
{
    if (!Item->Active() || Item->IsEmpty())
        return;
    // The lookup is given the title, not the IDNO of the current item.
    const int n = DM->GetNumCopiesByTitle(Item->FieldByName(DM->LibTitleField)->AsString());
    MessageDlg(n == 0   ? QStringLiteral("There are NO instances of this Item in INVENTORY table.")
               : n == 1 ? QStringLiteral("There is 1 instance of this Item in INVENTORY table.")
                        : QStringLiteral("There are %1 instances of this Item in INVENTORY table.").arg(n),
               mtInformation, mbOK);
}

void TLibForm::BitBtn29Click()
{
    // The callbacks carry no names, so their order ties them to the entries of ActionLB; a change
    // to one list must be made in the other.
    RunCurrentAction(ActionLB, {[this] { ShowItemCountByName(); }, [this] { CopySelectedItem(); },
                                [this] { PrintItemInfo(); }, [this] { VerifyBarcode(); },
                                [this] {
                                    SetDefaultBarcode1Click();
                                    // Focus returns to the barcode box on every normal return,
                                    // including the early ones. VerifyBarcode does this itself.
                                    Edit1->setFocus();
                                },
                                [this] {
                                    // Going through the button keeps its enabled state as the one
                                    // condition for this action.
                                    if (BitBtn11->isEnabled())
                                        BitBtn11->click();
                                }});
}

// Plain text on the page canvas; values wrap inside the right margin.
TReportDocument TLibForm::ItemInfoDocument()
{
    TPageCanvas c;
    c.SetMargins(0.5, 1, 0.5, 0.8);
    c.BeginDoc(QStringLiteral("Item Information"));
    c.SetFont(QStringLiteral("Arial"), 10);
    c.SetLineHeight(1.0 / 6); // six lines an inch, also in the plain-text output
    // Prints one text as a wrapped paragraph from the current position to the right margin,
    // starting a new page when fewer than two lines are left. Bold is switched off afterwards, so
    // a SetBold(true) before a call covers that one paragraph only.
    const auto memoLine = [&c](const QString &text) {
        if (c.LinesLeft() < 2)
            c.NewPage();
        TMemoBuf m;
        m.SetText(text);
        m.PrintStart = c.XPos;
        m.PrintEnd = c.PageWidth() - c.RightMargin;
        m.PrintMemo(c);
        c.CR();
        c.SetBold(false);
    };
    const QString idno = ItemKey();
    TClientDataSet ds(nullptr);
    ds.setConnection(DM->SQLConnection1);
    ds.SetProviderName(QStringLiteral("DataSetProvider1"));
    if (!idno.isEmpty())
        DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT * FROM ") + INVENTORY +
                                       QStringLiteral(" WHERE IDNO='") + QuoteSQLText(idno) +
                                       QLatin1Char('\''));
    // With no current item, or one no longer in the table, the result is a finished document
    // without text. EndDoc comes before TakeDocument on this path too.
    if (idno.isEmpty() || ds.IsEmpty()) {
        c.EndDoc();
        return c.TakeDocument();
    }
    ds.First();
    c.Home();
    c.SetBold(true);
    c.PrintCenter(QStringLiteral("Item Information"), c.PageWidth() / 2);
    c.NewLine();
    c.NewLine();
    c.NewLine();
    c.SetBold(false);
    memoLine(QStringLiteral(" "));
    // An unnamed or absent column gives empty text, so a table lacking an optional column still
    // prints.
    const auto value = [](TClientDataSet &d, const QString &col) {
        const TField *f = col.isEmpty() ? nullptr : d.FindField(col);
        return f ? f->AsString() : QString();
    };
    for (const QString &col : {DM->LibTitleField, DM->GetFldName(INVENTORY, QStringLiteral("TYPE")),
                               DM->GetFldName(INVENTORY, QStringLiteral("MODEL")),
                               DM->GetFldName(INVENTORY, QStringLiteral("MODELNR"))}) {
        if (col.isEmpty())
            continue;
        memoLine(col + QStringLiteral(" : ") + value(ds, col));
    }
    // The dataset is reused from here on, so the item's own fields have to be printed before this
    // query.
    DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT COUNT(*) AS N FROM ") + LOAN +
                                   QStringLiteral(" WHERE ITEM_IDNO='") + QuoteSQLText(idno) +
                                   QLatin1Char('\''));
    ds.First();
    if (!ds.IsEmpty())
        memoLine(QStringLiteral("Total Number of Loans : ") + ds.Fields(0)->AsString());
    c.SetBold(true);
    memoLine(QStringLiteral("   ITEMS :"));
    const QStringList unitCols{DM->GetFldName(ITEMS, QStringLiteral("BARCODE")),
                               DM->GetFldName(ITEMS, QStringLiteral("SERIAL")),
                               DM->GetFldName(ITEMS, QStringLiteral("ITEM_NOTES")), DM->ItemLoanedField};
    // "ID + 0": the item's few units sorted, not found along the whole key index.
    DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO='") +
                                   QuoteSQLText(idno) + QStringLiteral("' ORDER BY ID + 0"));
    int n = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList parts;
        // Columns without a name are dropped with their labels. With columns BARCODE and SERIAL,
        // the first unit could read "1) BARCODE : A100   SERIAL : 77".
        for (const QString &col : unitCols)
            if (!col.isEmpty())
                parts << col + QStringLiteral(" : ") + value(ds, col);
        memoLine(QStringLiteral("     %1) ").arg(++n) + parts.join(QStringLiteral("   ")));
    }
    // Only loans without a return date are listed, newest first, whereas the total above counts
    // returned ones too.
    DM->ExecQueryReadOnly(
        &ds, QStringLiteral("SELECT * FROM ") + LOAN + QStringLiteral(" WHERE ITEM_IDNO='") +
                 QuoteSQLText(idno) + QStringLiteral("' AND ") + DM->LoanReturnDateField +
                 QStringLiteral(" IS NULL ORDER BY ") + DM->LoanLoanDateField + QStringLiteral(" DESC"));
    n = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // The heading is printed with the first open loan, so an item with none gets no empty
        // section.
        if (n == 0) {
            c.SetBold(true);
            memoLine(QStringLiteral("   LOANED OUT :"));
        }
        const TField *due = ds.FindField(DM->LoanDueDateField);
        // Only the dates are compared: a loan due today is not yet overdue, one due yesterday is.
        // A loan without a due date is not marked.
        const bool overdue = due && !due->IsNull() && due->AsDateTime().date() < Clock::today();
        memoLine(QStringLiteral("     %1) ").arg(++n) + DM->LoanLoanDateField + QStringLiteral(" : ") +
                 value(ds, DM->LoanLoanDateField) + QStringLiteral("   ") + DM->LoanDueDateField +
                 QStringLiteral(" : ") + value(ds, DM->LoanDueDateField) +
                 (overdue ? QStringLiteral("   (overdue)") : QString()));
    }
    c.EndDoc();
    return c.TakeDocument();
}

void TLibForm::PrintItemInfo()
{
    // The document is built before the preview opens and shows the data of that moment. The form
    // is a local object, so it has to be shown modally; it is destroyed when this method returns.
    TReportPreviewForm preview(ItemInfoDocument(), this);
    preview.setWindowTitle(QStringLiteral("Report Preview"));
    ShowModalForm(&preview);
}
