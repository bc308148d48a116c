// The item editor's side buttons: quantity changes and history, file
// selection into a box, file links, and what the editor does on activation
// and closing.
#include "ItemEditor.h"

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "HttpFetch.h"
#include "SqlBatch.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {
// Shared by "Select File" and the two link buttons. The ";;" is Qt's separator between filters,
// and the first entry is the one a file dialog starts with.
const QString LinkFilter = QStringLiteral("PDF Files (*.pdf);;HTML Files (*.html);;HTM Files (*.htm);;"
                                          "DOC Files (*.doc);;DOCX Files (*.docx);;TXT Files (*.txt);;"
                                          "All Files (*)");

} // namespace

TClientDataSet *TEditNewLibForm::quantityRow() const
{
    // The unit's own dataset wins when there is one; otherwise the main dataset is taken to carry
    // the quantity fields. The result can be null, so callers test it before use.
    return ACopyDataset ? ACopyDataset : ADataset;
}

// The unit's total changes by the amount chosen in the quantity dialog, never
// below the units out on loan; the new total and its history row are stored
// together, and only when nobody changed the unit meanwhile.
void TEditNewLibForm::BitBtn6Click()
{
    TClientDataSet *ds = quantityRow();
    // The total quantity field is looked up here because the main dataset may stand in for the
    // unit's; without that field there is nothing to change.
    if (!DM->UseQuantity || !ds || ds->IsEmpty() || !ds->FindField(DM->ItemTotalQtyField))
        return;
    const QString id = FieldText(ds, QStringLiteral("ID"));
    int total = FieldText(ds, DM->ItemTotalQtyField).toInt();
    int loaned = FieldText(ds, DM->ItemLoanedQtyField).toInt();
    QString type = FieldText(ds, DM->ItemTypeField);
    // The stored values: the desk may have lent units since the row was read.
    DM->ExecQueryTmp2(QStringLiteral("SELECT ") + DM->ItemTotalQtyField + QStringLiteral(", ") +
                      DM->ItemLoanedQtyField + QStringLiteral(", ") + DM->ItemTypeField +
                      QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" WHERE ID = '") + QuoteSQLText(id) +
                      QLatin1Char('\''));
    // Values read from the row above remain in force if the query finds no record. These figures
    // set the dialog's limits and are compared again in the UPDATE.
    if (!DM->TmpClientDataSet2->IsEmpty()) {
        total = DM->TmpClientDataSet2->Fields(0)->AsInteger();
        loaned = DM->TmpClientDataSet2->Fields(1)->AsInteger();
        type = DM->TmpClientDataSet2->Fields(2)->AsString();
    }
    DM->TmpClientDataSet2->Close();
    // The type just read from the table decides, so a unit switched to UNIQUE since the row was
    // loaded is refused here too, before the dialog opens.
    if (type.compare(QLatin1String("UNIQUE"), Qt::CaseInsensitive) == 0) {
        MessageDlg(QStringLiteral("WARNING! Quantity of the selected item cannot be changed\nbecause ") +
                       DM->ItemTypeField + QStringLiteral(" is: UNIQUE!"),
                   mtWarning, mbOK);
        return;
    }
    std::unique_ptr<QDialog> dlg = OpenRegisteredWindow(QStringLiteral("TSetQtyForm"), this);
    if (!dlg)
        return;
    SetWindowField(dlg.get(), "ItemName", ATitle);
    SetWindowField(dlg.get(), "ItemType", type);
    SetWindowField(dlg.get(), "Barcode", FieldText(ds, DM->ItemBarcodeField));
    SetWindowField(dlg.get(), "TotalQty", total);
    SetWindowField(dlg.get(), "Amount", 1);
    // Amount is a signed change, not a new total. With 5 units in total and 3 on loan the minimum
    // is 3 - 5 = -2, which leaves exactly the loaned units.
    SetWindowField(dlg.get(), "MinAmount", loaned - total);
    SetWindowField(dlg.get(), "MaxAmount", 99999);
    if (ShowModalForm(dlg.get()) != mrOk)
        return;
    int delta = dlg->property("Amount").toInt();
    const QString comment = dlg->property("Comment").toString().trimmed();
    // Repeats the lower limit on the value read back, whatever the dialog returned. With total 5,
    // loaned 3 and an amount of -4, delta becomes -2 and the new total 3. The history row stores
    // this adjusted delta, so it agrees with the total.
    if (total + delta < loaned)
        delta = loaned - total;
    const int newTotal = total + delta;
    // The loaned flag has to follow the total, since it says whether any unit is left: total 3
    // with 3 on loan gives Y, and raising the total to 4 turns it back to N.
    const QString flag = newTotal == loaned ? QStringLiteral("Y") : QStringLiteral("N");

    TSqlBatch batch;
    // The old total and loaned count in the WHERE clause act as an optimistic lock: a loan or
    // another quantity change made while the dialog was open leaves no matching row. COALESCE lets
    // a NULL column match the 0 that AsInteger gives for it.
    batch.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + DM->ItemTotalQtyField +
                  QStringLiteral(" = ?, ") + DM->ItemLoanedField +
                  QStringLiteral(" = ? WHERE ID = ? AND COALESCE(") + DM->ItemTotalQtyField +
                  QStringLiteral(", 0) = ? AND COALESCE(") + DM->ItemLoanedQtyField +
                  QStringLiteral(", 0) = ?"),
              {newTotal, flag, id.toInt(), total, loaned}, 1);
    const QString idno = FieldText(ds, QStringLiteral("IDNO"));
    // Without a comment the COMMENTS column is left out of the INSERT rather than filled with an
    // empty string. A longer comment is cut to 250 characters.
    if (comment.isEmpty())
        batch.Add(QStringLiteral("INSERT INTO ") + QTY +
                      QStringLiteral(" (ID, IDNO, QTY, TR_DATE) VALUES (?, ?, ?, ?)"),
                  {id.toInt(), idno.toInt(), delta, Clock::today()}, 1);
    else
        batch.Add(QStringLiteral("INSERT INTO ") + QTY +
                      QStringLiteral(" (ID, IDNO, QTY, TR_DATE, COMMENTS) VALUES (?, ?, ?, ?, ?)"),
                  {id.toInt(), idno.toInt(), delta, Clock::today(), comment.left(250)}, 1);
    try {
        // Must come before the dataset and the controls are touched: on an error the method
        // returns with the editor still showing the old quantity.
        ExecSqlBatch(*DM, batch);
    } catch (const EDatabaseError &) {
        QApplication::beep();
        MessageDlg(QStringLiteral("ERROR! The quantity was not changed. The item may have been changed by "
                                  "another user; please try again."),
                   mtError, mbOK);
        return;
    }
    // The row shows what is stored now; nothing of it is left to send.
    const bool wasBrowsing = ds->State() == dsBrowse;
    // A dataset already in edit or insert state is left in that state, with the new values set in
    // the open record, so the user's other pending edits are not posted early.
    if (wasBrowsing)
        ds->Edit();
    ds->FieldByName(DM->ItemTotalQtyField)->SetValue(newTotal);
    if (TField *f = ds->FindField(DM->ItemLoanedField))
        f->SetValue(flag);
    // Posting puts the change in the client dataset's change log; merging the log makes the new
    // values the baseline, so a later save does not send the same quantity again.
    if (wasBrowsing) {
        ds->Post();
        ds->MergeChangeLog();
    }
    IQtyLabel->setText(QStringLiteral("Total Qty : ") + QString::number(newTotal));
    // The spin box is given at least 1, while the label beside it shows the true total, which can
    // be 0.
    UpDown3->setValue(qMax(1, newTotal));
}

void TEditNewLibForm::BitBtn7Click()
{
    TClientDataSet *ds = quantityRow();
    // Unlike the quantity change, this only displays, so UNIQUE units and empty datasets are not
    // turned away.
    if (!DM->UseQuantity || !ds)
        return;
    std::unique_ptr<QDialog> dlg = OpenRegisteredWindow(QStringLiteral("TQtyHistForm"), this);
    if (!dlg)
        return;
    SetWindowField(dlg.get(), "Item", ATitle);
    SetWindowField(dlg.get(), "Id", FieldText(ds, QStringLiteral("ID")));
    SetWindowField(dlg.get(), "Barcode", FieldText(ds, DM->ItemBarcodeField));
    ShowModalForm(dlg.get());
}

// ---- Select File ----

// The control "Select File" may write into: a text box (not numeric, not the
// barcode or title box), a list box or a memo of the pages.
static QWidget *fileTarget(const TEntryFormPages *pages, QWidget *w, const QWidget *barcodeEd,
                           const QWidget *titleEd)
{
    // Climbs from the focused widget through its parents, because focus may sit in an inner
    // widget, such as the line edit inside an editable combo box, while the column knows only the
    // outer control.
    for (; w; w = w->parentWidget()) {
        for (const TEntryColumn &c : pages->Columns()) {
            if (c.Control != w)
                continue;
            if (c.Kind == TEntryControlKind::ComboBox || c.Kind == TEntryControlKind::Memo)
                return w;
            if (c.Kind == TEntryControlKind::EditBox && w != barcodeEd && w != titleEd)
                return w;
            // The widget is a column's control but of an unsuitable kind, or the barcode or title
            // box. The search ends here instead of trying its parents.
            return nullptr;
        }
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void TEditNewLibForm::BitBtn5MouseEnter()
{
    QWidget *focused = QApplication::focusWidget();
    // The pointer enters before a click can move the focus, so the box in use is still focused at
    // this moment. If the button itself has the focus, the earlier target is kept. Focus on an
    // unsuitable control clears the target, and the click then asks for a selection.
    if (focused != BitBtn5)
        LastFocusedEdit = fileTarget(FPages.get(), focused, BarcodeEd, TitleEd);
}

bool TEditNewLibForm::eventFilter(QObject *watched, QEvent *e)
{
    // Page resizes before the form has been shown are ignored. The filter only observes: every
    // event goes on to the base class.
    if (watched == PageControl1 && e->type() == QEvent::Resize && FShown)
        FormResize();
    else if (watched == BitBtn5 && e->type() == QEvent::Enter)
        BitBtn5MouseEnter();
    else if (watched == BitBtn5 && e->type() == QEvent::FocusIn) {
        // Reached by the keyboard: the box left last is meant.
        auto *fe = static_cast<QFocusEvent *>(e);
        // Only Tab and Shift+Tab count. By now the button has the focus, so the target comes from
        // FLastFocus; focus gained by a mouse click keeps the target found when the pointer
        // entered.
        if (fe->reason() == Qt::TabFocusReason || fe->reason() == Qt::BacktabFocusReason)
            LastFocusedEdit = fileTarget(FPages.get(), FLastFocus, BarcodeEd, TitleEd);
    }
    return QDialog::eventFilter(watched, e);
}

void TEditNewLibForm::BitBtn5Click()
{
    // LastFocusedEdit is a QPointer, so a control destroyed in the meantime reads as null and
    // leads to the message instead of a dangling pointer.
    QWidget *target = LastFocusedEdit;
    if (!target) {
        MessageDlg(QStringLiteral("Please, select edit control first!"), mtInformation, mbOK);
        return;
    }
    const QString file = ChooseFile(this, QString(), LinkFilter);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QString path = QFileInfo(file).absoluteFilePath();
    // A text box or combo box has its text replaced, while a memo gets the path as a new paragraph
    // after what it already holds.
    if (auto *e = qobject_cast<QLineEdit *>(target))
        e->setText(path);
    else if (auto *cb = qobject_cast<QComboBox *>(target))
        cb->setCurrentText(path);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(target))
        m->appendPlainText(path);
}

// ---- Links ----

// A link column holds the file's plain path; the record view makes the anchor.
void TEditNewLibForm::selectLinkFile(QWidget *linkEd)
{
    // A link column without a line edit, or no link column at all, makes the button do nothing.
    auto *e = qobject_cast<QLineEdit *>(linkEd);
    if (!e)
        return;
    const QString file = ChooseFile(this, QString(), LinkFilter);
    if (file.isEmpty())
        return;
    // Cancelling keeps the old link, but a chosen name that is not an existing file empties the
    // box. "Select File" differs here: it leaves its target unchanged in that case.
    e->setText(QFileInfo(file).isFile() ? QFileInfo(file).absoluteFilePath() : QString());
}

void TEditNewLibForm::Link1BtnClick()
{
    selectLinkFile(Link1Ed);
}

void TEditNewLibForm::Link2BtnClick()
{
    selectLinkFile(Link2Ed);
}

// ---- Activation and closing ----

void TEditNewLibForm::FormActivate()
{
    // Drops the text selection in editable combo boxes, so that typing after a return to the
    // window does not overwrite their content. Combo boxes that are not editable have no line edit
    // and are skipped.
    for (const TEntryColumn &c : FPages->Columns())
        if (auto *cb = qobject_cast<QComboBox *>(c.Control); cb && cb->lineEdit())
            cb->lineEdit()->deselect();
}

void TEditNewLibForm::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Qt sends ActivationChange both when the window gains and when it loses activation;
    // isActiveWindow keeps only the gain.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TEditNewLibForm::noteInternetAccess()
{
    // Does nothing in a session without internet use, or when the data module does not exist. A
    // failed update is swallowed below so that it cannot keep the editor from closing.
    if (!InternetWasUsed() || !DM)
        return;
    try {
        DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE OPTIONS SET LASTINETACCESS='") +
                                DateToSQLText(Clock::today()) + QLatin1Char('\''));
    } catch (const std::exception &) {
        // the day is noted at the next closing
    }
}

void TEditNewLibForm::done(int r)
{
    // Save && Close noted the day before its save.
    if (r != QDialog::Accepted)
        noteInternetAccess();
    QDialog::done(r);
}
