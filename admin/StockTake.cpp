/*
 * Audits the stock by comparing what is scanned with what the database expects on the shelf.
 * Opening the dialog wipes the audit marks of all units and lists those on loan; each barcode,
 * typed or loaded from a file, then adds a row to ListView1 and marks its units through
 * processUnits. Process reads the marks back to fill ListView2 with what is missing, and Mark
 * Missing writes that list to the database, so Process has to follow the last scan. Check In
 * returns units that were scanned although they are listed as loaned. FQty decides throughout
 * whether units are counted in pieces or just seen or not.
 */
#include "StockTake.h"

#include "AdminLogin.h"
#include "CheckIn.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "PageCanvas.h"
#include "ReportPreview.h"
#include "SqlBatch.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const char *const AuditHelpUrl = "audit.html";

// An empty column name, or a column that the result does not have, gives an empty string, so field
// names from DM can be passed without a test.
QString str(TClientDataSet *ds, const QString &col)
{
    TField *f = col.isEmpty() ? nullptr : ds->FindField(col);
    return f ? f->AsString() : QString();
}

// Spaces around the number are allowed. Text that is not a whole number, such as "" or "2.5",
// gives def.
int num(const QString &s, int def = 0)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

// The three lists share one column layout. The blank title belongs to the quantity column, which
// the constructor names for the scanned and the missing list and hides in the loaned one. The two
// hidden columns carry keys: the kit column tells a unit scanned through its kit from one scanned
// by itself.
QTreeWidget *makeList()
{
    auto *lv = new QTreeWidget;
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Item"), QStringLiteral("Barcode"),
                         QStringLiteral("Total Qty"), QStringLiteral("Loaned Qty"), QString(),
                         QStringLiteral("IDNO"), QStringLiteral("Kit")});
    lv->setColumnWidth(TAuditDlg::colItem, 300);
    lv->setColumnHidden(TAuditDlg::colIdno, true);
    lv->setColumnHidden(TAuditDlg::colKit, true);
    return lv;
}

// Removes the hourglass and enables the dialog again however the block ends.
auto busy(QWidget *w)
{
    w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([w] {
        QApplication::restoreOverrideCursor();
        w->setEnabled(true);
    });
}

const QStringList Instructions = {QStringLiteral("Please, follow these steps:"),
                                  QStringLiteral("1. Scan in all ITEMS (or load from files)."),
                                  QStringLiteral("2. Click on Process button."),
                                  QStringLiteral("3. View, Print, Mark \"Missing Items\".")};
} // namespace

TAuditDlg::TAuditDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Inventory Audit"));
    setObjectName(QStringLiteral("AuditDlg"));
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);
    Memo1->setPlainText(Instructions.join(QLatin1Char('\n')));
    Edit1 = new QLineEdit;
    QtyEd = new QSpinBox;
    // LoadBarcodeFile clamps quantities from a file to this same range.
    QtyEd->setRange(1, 9999);
    QtyEd->setValue(1);
    auto *qtyLabel = new QLabel(QStringLiteral("Qty :"));
    qtyLabel->setObjectName(QStringLiteral("QtyLabel"));
    QtyEd->hide();
    qtyLabel->hide();
    LoadBtn = new QPushButton(QStringLiteral("Load Scanned Barcodes from File(s)"));
    ProcessBtn = new QPushButton(QStringLiteral("Process"));
    ProcessBtn->setDefault(true);
    MarkBtn = new QPushButton(QStringLiteral("Mark Missing"));
    MarkBtn->setEnabled(false);
    PrintBtn = new QPushButton(QStringLiteral("Print"));
    ClearBtn = new QPushButton(QStringLiteral("Clear"));
    SaveBtn = new QPushButton(QStringLiteral("Save to File"));
    SaveBtn->setToolTip(QStringLiteral("You can later Load the saved barcodes and continue scanning"));
    CheckInBtn = new QPushButton(QStringLiteral("Check In"));
    CheckInBtn->setEnabled(false);
    HelpBtn = new QPushButton(QStringLiteral("Web Help"));
    CloseBtn = new QPushButton(QStringLiteral("Close"));
    Label1 = new QLabel(QStringLiteral("Scanned-in Items :"));
    Label2 = new QLabel(QStringLiteral("Missing Items :"));
    Label3 = new QLabel(QStringLiteral("Loaned Items :"));
    ListView1 = makeList();
    ListView2 = makeList();
    ListView3 = makeList();
    ListView1->headerItem()->setText(colQty, QStringLiteral("Scanned Qty"));
    ListView2->headerItem()->setText(colQty, QStringLiteral("Missing Qty"));
    ListView3->setColumnHidden(colQty, true);

    auto *scan = new QHBoxLayout;
    scan->addWidget(new QLabel(QStringLiteral("Scan in the Bar Code:")));
    scan->addWidget(Edit1, 1);
    scan->addWidget(qtyLabel);
    scan->addWidget(QtyEd);
    scan->addWidget(LoadBtn);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {ProcessBtn, MarkBtn, PrintBtn, ClearBtn, SaveBtn, CheckInBtn, HelpBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Memo1);
    v->addLayout(scan);
    v->addWidget(Label1);
    v->addWidget(ListView1, 1);
    v->addWidget(Label2);
    v->addWidget(ListView2, 1);
    v->addWidget(Label3);
    v->addWidget(ListView3, 1);
    v->addLayout(buttons);

    // Timer1 is restarted by each change of the barcode field, so it fires two seconds after the
    // last character and a barcode is looked up whole. Timer2 delays the first queries until the
    // dialog has had time to appear.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(2000);
    Timer2 = new QTimer(this);
    Timer2->setSingleShot(true);
    Timer2->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(ProcessBtn, &QPushButton::clicked, this, [this] { ProcessBtnClick(); });
    connect(MarkBtn, &QPushButton::clicked, this, [this] { MarkBtnClick(); });
    connect(CheckInBtn, &QPushButton::clicked, this, [this] { CheckInBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { DM->DisplayHelp(QLatin1String(AuditHelpUrl)); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    setWindowState(windowState() | Qt::WindowMaximized); // the lists want the whole screen
}

TAuditDlg::~TAuditDlg() = default;

void TAuditDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow leads to StartAudit, which wipes the marks, so it must not run again when the
    // dialog is merely shown a second time.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TAuditDlg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
}

// Fits the dialog to the library's settings and starts Timer2, which begins the audit. The
// quantity controls are created hidden and shown here if quantities are in use; otherwise the
// three quantity columns are hidden in all lists.
void TAuditDlg::FormShow()
{
    DM->UIUpdateFunction(QStringLiteral("Maintenance"), QString(), QStringLiteral("Audit"));
    ApplyFormFont(this, DM->FontLarge);
    DuplicateCnt = NotFoundCnt = 0;
    FQty = DM->UseQuantity;
    FKits = DM->UseBaskets;
    if (FQty) {
        QtyEd->show();
        if (auto *l = findChild<QLabel *>(QStringLiteral("QtyLabel")))
            l->show();
        for (QTreeWidget *lv : {ListView1, ListView2, ListView3})
            lv->setColumnWidth(colItem, 350);
    } else {
        for (QTreeWidget *lv : {ListView1, ListView2, ListView3})
            for (int c : {colTotal, colLoaned, colQty})
                lv->setColumnHidden(c, true);
    }
    Timer2->start();
}

void TAuditDlg::Timer2Timer()
{
    Timer2->stop();
    const auto restore = busy(this);
    StartAudit();
}

// Builds the query shared by scanning, the loaned list and the missing list. The condition is
// inserted as it stands, so callers must quote values and prefix columns with A for ITEMS or B for
// INVENTORY. The inner join leaves out units that have no INVENTORY record.
QString TAuditDlg::selectUnits(const QString &where) const
{
    return QStringLiteral("SELECT A.*, B.") + DM->LibTitleField + QStringLiteral(" FROM ") + ITEMS +
           QStringLiteral(" A JOIN ") + INVENTORY + QStringLiteral(" B ON A.IDNO = B.IDNO WHERE ") + where +
           QStringLiteral(" ORDER BY A.ID");
}

// Resets the marks of all units, so each opening of the dialog and each Clear begins a new audit.
// An interrupted one is continued by saving the barcodes and loading them again, which sets the
// marks anew. This must run before the first scan.
void TAuditDlg::StartAudit()
{
    FQty = DM->UseQuantity;
    FKits = DM->UseBaskets;
    DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET AUDIT = ''") +
                            (FQty ? QStringLiteral(", AUDIT_QTY = 0") : QString()));
    fillLoaned();
}

// Lists units with a loaned quantity above 0 or, without quantities, those flagged 'Y'. It also
// sets the Check In button, which needs at least one scanned and one loaned row.
void TAuditDlg::fillLoaned()
{
    ListView3->clear();
    AQuery = selectUnits(FQty ? QStringLiteral("A.") + DM->ItemLoanedQtyField + QStringLiteral(" > 0")
                              : QStringLiteral("A.") + DM->ItemLoanedField + QStringLiteral(" = 'Y'"));
    DM->ExecQuery(AQuery);
    TClientDataSet *ds = DM->ClientDataSet1;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        auto *it = new QTreeWidgetItem(ListView3);
        it->setText(colId, str(ds, QStringLiteral("ID")));
        it->setText(colItem, str(ds, DM->LibTitleField));
        it->setText(colBarcode, str(ds, DM->ItemBarcodeField));
        it->setText(colTotal, str(ds, DM->ItemTotalQtyField));
        it->setText(colLoaned, str(ds, DM->ItemLoanedQtyField));
        it->setText(colIdno, str(ds, QStringLiteral("IDNO")));
    }
    ds->Close();
    Label3->setText(QStringLiteral("Loaned Items : ") + QString::number(ListView3->topLevelItemCount()));
    CheckInBtn->setEnabled(ListView1->topLevelItemCount() > 0 && ListView3->topLevelItemCount() > 0);
}

// Takes the place of the instructions from the first scan on. FScanned holds barcodes scanned by
// hand and the names of loaded files, not the barcodes inside those files.
void TAuditDlg::updateMemo()
{
    Memo1->setPlainText(QStringLiteral("- Duplicates : ") + QString::number(DuplicateCnt) +
                        QStringLiteral("\n- Not Found : ") + QString::number(NotFoundCnt) +
                        QLatin1Char('\n') + FScanned.join(QStringLiteral(", ")));
}

// Runs after every scan, found or not, and readies the dialog for the next one. The field is
// cleared with its signals blocked so that the clearing is not taken for input. The quantity
// returns to 1 after a scan by hand, so that a count entered for one item is not applied to the
// next.
void TAuditDlg::afterScan()
{
    Edit1->blockSignals(true);
    Edit1->clear();
    Edit1->blockSignals(false);
    Label1->setText(QStringLiteral("Scanned-in Items : ") + QString::number(ListView1->topLevelItemCount()));
    if (FQty && !BarcodesFromFile)
        QtyEd->setValue(1);
    CheckInBtn->setEnabled(ListView1->topLevelItemCount() > 0 && ListView3->topLevelItemCount() > 0);
}

// Returns the first row with that unit number, or null. With withoutKit, rows that came from a kit
// are passed over.
QTreeWidgetItem *TAuditDlg::findRow(QTreeWidget *lv, const QString &id, bool withoutKit) const
{
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = lv->topLevelItem(i);
        if (it->text(colId) == id && (!withoutKit || it->text(colKit).isEmpty()))
            return it;
    }
    return nullptr;
}

// Tests whether text is exactly the barcode of a kit and, if so, scans in all units of that kit at
// once. Returns false without a query if kits are not in use, which leaves the text to the
// ordinary lookup.
bool TAuditDlg::LookUpKit(const QString &text)
{
    I_IsBasket = false;
    if (!DM->UseBaskets || text.isEmpty())
        return false;
    DM->ExecQueryTmp(QStringLiteral("SELECT KIT_ID FROM ") + KITS + QStringLiteral(" WHERE KIT_BARCODE = ") +
                     SqlLiteral(text));
    TClientDataSet *ds = DM->TmpClientDataSet;
    ds->First();
    const QString kitId = ds->Eof() ? QString() : str(ds, QStringLiteral("KIT_ID"));
    ds->Close();
    if (kitId.isEmpty())
        return false;
    I_IsBasket = true;
    // Set before the units are processed, so that a change of the field meanwhile does not start a
    // second scan. The guard clears it again and calls afterScan even if a query throws.
    FInScan = true;
    const auto done = qScopeGuard([this] {
        FInScan = false;
        I_IsBasket = false;
        afterScan();
    });
    FScanned << text;
    processUnits(QStringLiteral("A.KIT_ID = ") + SqlLiteral(kitId), true);
    updateMemo();
    return true;
}

// Reacts to every change of the field. A kit is handled at once, while other text waits for
// Timer1. If earlier characters had already started the timer, it fires after the kit, finds the
// field empty and adds nothing.
void TAuditDlg::Edit1Change()
{
    const QString text = Edit1->text();
    if (text.isEmpty() || FInScan)
        return;
    if (LookUpKit(text))
        return;
    Timer1->start();
}

// Lists and marks every unit that meets the condition and returns how many there were; 0 tells
// Timer1Timer that the barcode is unknown. The updates are gathered in a batch and run after the
// data set is closed, so the result is not disturbed while it is being read.
int TAuditDlg::processUnits(const QString &where, bool viaKit)
{
    AQuery = selectUnits(where);
    DM->ExecQuery(AQuery);
    TClientDataSet *ds = DM->ClientDataSet1;
    TSqlBatch marks;
    int found = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ++found;
        const QString id = str(ds, QStringLiteral("ID"));
        // Units of a kit are not looked up among the scanned rows; they get rows of their own that
        // carry the kit number. Their quantity comes from KIT_QTY, or is 1 if that is empty.
        QTreeWidgetItem *row = viaKit ? nullptr : findRow(ListView1, id, false);
        int scanned = viaKit ? num(str(ds, QStringLiteral("KIT_QTY")), 1) : QtyEd->value();
        if (row && row->text(colKit).isEmpty()) {
            // With quantities a repeated barcode means more pieces: a row holding 2 scanned again
            // with 3 becomes 5. Without them the same unit was scanned twice, which is counted as
            // a duplicate and reported, except while a file is loaded.
            if (FQty) {
                scanned = num(row->text(colQty), 1) + QtyEd->value();
                row->setText(colQty, QString::number(scanned));
            } else {
                if (!BarcodesFromFile)
                    MessageDlg(QStringLiteral("WARNING! You have already scanned in this barcode. \r") +
                                   BarcodeStr +
                                   QStringLiteral("\rYou may have the same barcode printed twice."),
                               mtWarning, mbOK);
                ++DuplicateCnt;
            }
        } else {
            row = new QTreeWidgetItem(ListView1);
            row->setText(colId, id);
            row->setText(colItem, str(ds, DM->LibTitleField));
            row->setText(colBarcode, str(ds, DM->ItemBarcodeField));
            row->setText(colTotal, str(ds, DM->ItemTotalQtyField));
            row->setText(colLoaned, str(ds, DM->ItemLoanedQtyField));
            row->setText(colQty, QString::number(scanned));
            row->setText(colIdno, str(ds, QStringLiteral("IDNO")));
            row->setText(colKit, viaKit ? str(ds, QStringLiteral("KIT_ID")) : QString());
            if (!FQty)
                scanned = 1;
        }
        // Every unit found is marked, not only the last.
        if (FQty)
            marks.Add(QStringLiteral("UPDATE ") + ITEMS +
                          QStringLiteral(" SET AUDIT = 'Y', MISSING = '', AUDIT_QTY = ?, MISSING_QTY = 0 "
                                         "WHERE ID = ?"),
                      {num(row->text(colQty), 1), id.toInt()});
        else
            marks.Add(QStringLiteral("UPDATE ") + ITEMS +
                          QStringLiteral(" SET AUDIT = 'Y', MISSING = '' WHERE ID = ?"),
                      {id.toInt()});
    }
    ds->Close();
    if (!marks.IsEmpty())
        ExecSqlBatch(*DM, marks);
    return found;
}

// Looks up one barcode. Timer1 calls it for typed input, taking the text from the field;
// LoadBarcodeFile calls it directly for each line, with BarcodeStr already set.
void TAuditDlg::Timer1Timer()
{
    Timer1->stop();
    // A message box runs its own event loop, in which the timer could fire again; the second call
    // must not disturb the barcode in progress.
    if (FInTimer)
        return;
    FInTimer = true;
    FInScan = true;
    const auto done = qScopeGuard([this] {
        FInTimer = false;
        FInScan = false;
        afterScan();
    });
    if (!BarcodesFromFile)
        BarcodeStr = Edit1->text().trimmed();
    // Reached by a timer that fires on a cleared field, or by a file line such as ",3" when
    // quantities are in use.
    if (BarcodeStr.isEmpty())
        return;
    if (!BarcodesFromFile)
        FScanned << BarcodeStr;
    const int found = processUnits(
        QStringLiteral("A.") + DM->ItemBarcodeField + QStringLiteral(" = ") + SqlLiteral(BarcodeStr), false);
    // While a file is loaded the messages are left out and only the counters move, so that a long
    // file does not stop at each line. A barcode shared by several units is reported as well, but
    // all of them have been marked by then.
    if (found == 0) {
        if (!BarcodesFromFile)
            MessageDlg(QStringLiteral("BARCODE ") + BarcodeStr + QStringLiteral(" not found in ") +
                           INVENTORY + QStringLiteral(" database."),
                       mtWarning, mbOK);
        ++NotFoundCnt;
    } else if (found > 1 && !BarcodesFromFile) {
        MessageDlg(QStringLiteral("WARNING! You may have a duplicate barcode in ") + ITEMS +
                       QStringLiteral(" database."),
                   mtWarning, mbOK);
    }
    updateMemo();
}

// Fills the missing list from the marks in the database, not from the rows of ListView1. With
// quantities a unit is missing if total minus loaned exceeds the audited pieces: of 5 with 1 on
// loan and 3 scanned, 4 > 3 holds and 1 is missing. Without quantities it is missing if it is
// neither marked nor on loan.
void TAuditDlg::ProcessBtnClick()
{
    const auto restore = busy(this);
    ListView2->clear();
    const QString total = QStringLiteral("COALESCE(A.") + DM->ItemTotalQtyField + QStringLiteral(", 0)");
    const QString loaned = QStringLiteral("COALESCE(A.") + DM->ItemLoanedQtyField + QStringLiteral(", 0)");
    // Units whose marks are NULL are missing like the others.
    const QString where =
        FQty ? QString(total + QStringLiteral(" - ") + loaned + QStringLiteral(" > COALESCE(A.AUDIT_QTY, 0)"))
             : QStringLiteral("COALESCE(A.AUDIT, '') <> 'Y' AND COALESCE(A.") + DM->ItemLoanedField +
                   QStringLiteral(", '') <> 'Y'");
    AQuery = selectUnits(where);
    DM->ExecQuery(AQuery);
    TClientDataSet *ds = DM->ClientDataSet1;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        auto *it = new QTreeWidgetItem(ListView2);
        it->setText(colId, str(ds, QStringLiteral("ID")));
        it->setText(colItem, str(ds, DM->LibTitleField));
        it->setText(colBarcode, str(ds, DM->ItemBarcodeField));
        const int t = num(str(ds, DM->ItemTotalQtyField)), l = num(str(ds, DM->ItemLoanedQtyField)),
                  a = num(str(ds, QStringLiteral("AUDIT_QTY")));
        it->setText(colTotal, str(ds, DM->ItemTotalQtyField));
        it->setText(colLoaned, str(ds, DM->ItemLoanedQtyField));
        it->setText(colQty, QString::number(t - l - a));
        it->setText(colIdno, str(ds, QStringLiteral("IDNO")));
    }
    ds->Close();
    Label2->setText(QStringLiteral("Missing Items : ") + QString::number(ListView2->topLevelItemCount()));
    // Mark Missing is enabled here alone, as ListView2 has no contents before.
    MarkBtn->setEnabled(true);
    // Said only if the loaned list is empty too, since a unit on loan has not been seen on the
    // shelf.
    if (ListView2->topLevelItemCount() == 0 && ListView3->topLevelItemCount() == 0)
        MessageDlg(QStringLiteral("All items found."), mtInformation, mbOK);
}

// An empty list ends it before the login is asked for. Login and confirmation both precede the
// first update, so refusing either leaves the database unchanged.
void TAuditDlg::MarkBtnClick()
{
    if (ListView2->topLevelItemCount() == 0)
        return;
    if (!ShowLoginDialog())
        return;
    if (MessageDlg(
            QString::number(ListView2->topLevelItemCount()) +
                QStringLiteral(" Missing Items will be marked in the database.\rDo you want to continue?"),
            mtConfirmation, mbYesNo) != mrYes)
        return;
    const auto restore = busy(this);
    TSqlBatch b;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = ListView2->topLevelItem(i);
        // The quantity is the one Process worked out for the row, not a new calculation.
        if (FQty)
            b.Add(QStringLiteral("UPDATE ") + ITEMS +
                      QStringLiteral(" SET MISSING = 'Y', MISSING_QTY = ? WHERE ID = ?"),
                  {num(it->text(colQty)), it->text(colId).toInt()});
        else
            b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET MISSING = 'Y' WHERE ID = ?"),
                  {it->text(colId).toInt()});
    }
    ExecSqlBatch(*DM, b);
    MessageDlg(QStringLiteral("Missing Items have been marked in the database."), mtInformation, mbOK);
}

// Checks in the scanned units that also stand in the loaned list. The first question explains the
// action, and the second gives the number of rows once it is known.
void TAuditDlg::CheckInBtnClick()
{
    if (!ShowLoginDialog())
        return;
    if (MessageDlg(QStringLiteral("All Scanned-in Items that are listed as Loaned Items will be checked in.\r"
                                  "Do you want to continue?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The rows are collected before any check-in, because CheckInAuditedUnit removes entries from
    // ListView3, against which they are matched. The pointers stay valid, as rows of ListView1 are
    // not deleted here.
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = ListView1->topLevelItem(i);
        if (findRow(ListView3, it->text(colId), false))
            rows << it;
    }
    if (rows.isEmpty()) {
        MessageDlg(QStringLiteral("No items will be checked-in."), mtInformation, mbOK);
        return;
    }
    if (MessageDlg(QString::number(rows.size()) + QStringLiteral(" item") +
                       (rows.size() > 1 ? QStringLiteral("s") : QString()) +
                       QStringLiteral(" will be checked in.\rDo you want to continue?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    const auto restore = busy(this);
    for (QTreeWidgetItem *row : std::as_const(rows))
        CheckInAuditedUnit(row->text(colId), row);
    Label3->setText(QStringLiteral("Loaned Items : ") + QString::number(ListView3->topLevelItemCount()));
    CheckInBtn->setEnabled(ListView1->topLevelItemCount() > 0 && ListView3->topLevelItemCount() > 0);
}

// Returns the pieces of one unit that were found although they should be out on loan, beginning
// with the oldest open loan, and then brings the lists up to date. A row scanned through a kit is
// matched only with loans of that kit.
void TAuditDlg::CheckInAuditedUnit(const QString &unitId, QTreeWidgetItem *row)
{
    const QString kitId = FKits ? row->text(colKit) : QString();
    // The quantity columns are named only while quantities are in use.
    const QString qtyCols =
        FQty ? QStringLiteral(", ") + DM->LoanQtyOutField + QStringLiteral(", ") + DM->LoanQtyInField
             : QString();
    DM->ExecQueryTmp(QStringLiteral("SELECT ID, BOR_IDNO") + qtyCols + QStringLiteral(" FROM ") + LOAN +
                     QStringLiteral(" WHERE ") + DM->LoanReturnDateField +
                     QStringLiteral(" IS NULL AND ITEM_ID = ") + SqlLiteral(unitId) +
                     (kitId.isEmpty() ? QString() : QStringLiteral(" AND KIT_ID = ") + SqlLiteral(kitId)) +
                     QStringLiteral(" ORDER BY ") + DM->LoanLoanDateField + QStringLiteral(", ID"));
    struct TOpen {
        QString Id, Bor;
        int Left;
    };
    // The open loans are copied out and the data set closed before the first check-in, so that it
    // is free for other queries during the loop.
    QList<TOpen> loans;
    TClientDataSet *ds = DM->TmpClientDataSet;
    for (ds->First(); !ds->Eof(); ds->Next())
        loans << TOpen{str(ds, QStringLiteral("ID")), str(ds, QStringLiteral("BOR_IDNO")),
                       FQty ? num(str(ds, DM->LoanQtyOutField)) - num(str(ds, DM->LoanQtyInField)) : 1};
    ds->Close();
    if (loans.isEmpty())
        return;
    // The pieces found beyond those expected on the shelf.
    int pieces = FQty ? num(row->text(colQty)) + num(row->text(colLoaned)) - num(row->text(colTotal)) : 1;
    int returned = 0;
    for (const TOpen &l : std::as_const(loans)) {
        if (pieces <= 0)
            break;
        TCheckInRequest r;
        r.BorIdno = l.Bor;
        r.ItemId = unitId;
        r.LoanId = l.Id;
        // A loan takes no more than it has open. With 3 pieces and loans that have 2 and 4 left,
        // the first gets 2 and the second 1.
        r.Qty = FQty ? std::min(l.Left, pieces) : 1;
        r.ChargeFine = false; // found on the shelf, back on an unknown day: no fine, no LOG row
        const TCheckInResult res = CheckIn(*DM, r);
        // A loan that cannot be checked in uses up no pieces, so the next one is tried with the
        // same number.
        if (!res.Ok)
            continue;
        returned += res.Returned;
        pieces -= FQty ? res.Returned : 1;
    }
    if (returned == 0)
        return;
    // The loaned state is read back from the database after the check-ins and not worked out from
    // the pieces returned.
    DM->ExecQueryTmp(QStringLiteral("SELECT ") + DM->ItemLoanedField +
                     (FQty ? QStringLiteral(", ") + DM->ItemLoanedQtyField : QString()) +
                     QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" WHERE ID = ") + SqlLiteral(unitId));
    ds->First();
    const QString loanedFlag = str(ds, DM->ItemLoanedField);
    const QString loanedQty = FQty ? str(ds, DM->ItemLoanedQtyField) : QString();
    ds->Close();
    QTreeWidgetItem *loanedRow = findRow(ListView3, unitId, false);
    if (FQty) {
        // Keeps a second Check In from returning the same pieces: with 4 scanned, 5 in total and
        // loaned now 1 instead of 2, the sum is 4 + 1 - 5 = 0.
        row->setText(colLoaned, loanedQty);
        if (loanedRow)
            loanedRow->setText(colLoaned, loanedQty);
    }
    // The entry goes once nothing of the unit is on loan. Without quantities loanedQty is empty
    // and counts as 0, so the flag alone decides.
    if (loanedRow && loanedFlag != QLatin1String("Y") && num(loanedQty) <= 0)
        delete loanedRow;
}

// Starts the audit over, in the database as well as in the lists. StartAudit wipes the marks and
// fills ListView3 again, and the counters return to 0. The list of loaded files is emptied too, so
// that the same files can be loaded once more.
void TAuditDlg::ClearBtnClick()
{
    if (MessageDlg(QStringLiteral("Are you sure you want to clear all scanned items?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    ListView1->clear();
    ListView2->clear();
    ListView3->clear();
    LoadedFilesLst.clear();
    FScanned.clear();
    {
        const auto restore = busy(this);
        StartAudit();
    }
    DuplicateCnt = NotFoundCnt = 0;
    Label2->setText(QStringLiteral("Missing Items :"));
    Label1->setText(QStringLiteral("Scanned-in Items :"));
    Memo1->setPlainText(Instructions.join(QLatin1Char('\n')));
    // The missing list is empty again, so Process must run before anything can be marked.
    MarkBtn->setEnabled(false);
}

// Returns the folder last used, kept in a small text file: 2 stands for saving, and other values
// for loading. If the file cannot be opened or its first line is blank, AppFolder is used.
QString TAuditDlg::LoadAuditFolder(int which) const
{
    QFile f(DM->LibraryDataFolder() +
            (which == 2 ? QStringLiteral("auditdir2.txt") : QStringLiteral("auditdir.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return AppFolder;
    const QString dir = QString::fromUtf8(f.readLine()).trimmed();
    return dir.isEmpty() ? AppFolder : dir;
}

void TAuditDlg::SaveAuditFolder(int which, const QString &folder)
{
    QFile f(DM->LibraryDataFolder() +
            (which == 2 ? QStringLiteral("auditdir2.txt") : QStringLiteral("auditdir.txt")));
    // A failure to open is passed over; the dialog then merely starts in the former folder next
    // time.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QString dir = folder;
        AddTrailingBackslash(dir);
        f.write(dir.toUtf8() + "\n");
    }
}

// Writes one barcode per line, the form that LoadBarcodeFile reads. Units scanned through a kit
// are written with their own barcodes, not with that of the kit. Throws if the file cannot be
// opened, in which case the remembered folder stays as it was.
void TAuditDlg::SaveBarcodeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(QString(QStringLiteral("Cannot write ") + path).toStdString());
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        f.write(ListView1->topLevelItem(i)->text(colBarcode).toUtf8() + "\n");
    SaveAuditFolder(2, QFileInfo(path).absolutePath());
}

void TAuditDlg::SaveBtnClick()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Barcodes"), LoadAuditFolder(2), QStringLiteral("Text File (*.txt)"));
    if (path.isEmpty())
        return;
    // A name without an extension gets .txt, so "shelf" becomes "shelf.txt" while "shelf.csv" is
    // kept.
    SaveBarcodeFile(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".txt") : path);
}

void TAuditDlg::LoadBtnClick()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Load Barcodes"), LoadAuditFolder(1), QStringLiteral("Text File (*.txt)"));
    for (const QString &p : files)
        LoadBarcodeFile(p);
}

// Feeds the barcodes of a text file through Timer1Timer, one per line with blank lines left out. A
// file is known by its full path and refused a second time until Clear, because its pieces would
// be counted again.
void TAuditDlg::LoadBarcodeFile(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    if (LoadedFilesLst.contains(full)) {
        MessageDlg(QStringLiteral("WARNING! This file was already loaded!"), mtWarning, mbOK);
        return;
    }
    QFile f(full);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QStringList lines;
    QTextStream ts(&f);
    while (!ts.atEnd()) {
        const QString l = ts.readLine().trimmed();
        if (!l.isEmpty())
            lines << l;
    }
    if (MessageDlg(QStringLiteral("The file you have selected \r") + full + QStringLiteral("\rcontains ") +
                       QString::number(lines.size()) +
                       QStringLiteral(" bar codes. Do you want to process this file?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // Noted after the user has agreed, so a file that was declined can be chosen again.
    LoadedFilesLst << full;
    SaveAuditFolder(1, QFileInfo(full).absolutePath());
    FScanned << QFileInfo(full).fileName();
    updateMemo();
    // While this is set, Timer1Timer takes BarcodeStr instead of the field and shows no messages.
    // The guard clears it even if a query throws; otherwise later scans by hand would be ignored.
    BarcodesFromFile = true;
    const auto done = qScopeGuard([this] {
        BarcodesFromFile = false;
        if (FQty)
            QtyEd->setValue(1);
    });
    bool asked = false;
    int processed = 0;
    for (const QString &line : std::as_const(lines)) {
        BarcodeStr = line;
        // With quantities a line may read "1234,3": barcode 1234, 3 pieces. "1234,x" counts as 1
        // and "1234,20000" as 9999. Without quantities the comma is part of the barcode.
        if (FQty) {
            const int comma = line.indexOf(QLatin1Char(','));
            if (comma >= 0) {
                BarcodeStr = line.left(comma).trimmed();
                QtyEd->setValue(std::clamp(num(line.mid(comma + 1), 1), 1, 9999));
            }
        }
        Timer1Timer();
        ++processed;
        // The question comes at most once per file. Cancelling stops the loop, but the barcodes
        // handled so far stay scanned and marked.
        if (!asked && (DuplicateCnt > 0 || NotFoundCnt > 0)) {
            asked = true;
            if (MessageDlg(QStringLiteral("Some barcodes were not found or were duplicate!\r"
                                          "Do you want to Cancel?"),
                           mtConfirmation, mbYesNo) == mrYes)
                break;
        }
    }
    MessageDlg(QString::number(processed) + QStringLiteral(" bar codes processed."), mtInformation, mbOK);
}

// Prints the missing and the loaned list as they stand, as two ruled tables. The closures share
// the canvas and the column positions, so both tables and the headings repeated on new pages line
// up.
TReportDocument TAuditDlg::BuildReport() const
{
    TPageCanvas c;
    c.BeginDoc(QStringLiteral("Inventory Audit"));
    // With quantities the table runs from 0.3 to 7.8, the last 1.0 being the quantity column.
    // Without them it runs from 0.5 to 7.5, and qtyX is then its right edge.
    const double idX = FQty ? 0.3 : 0.5, idW = 0.5, itemW = FQty ? 6.0 : 6.5, qtyW = 1.0;
    const double itemX = idX + idW, qtyX = itemX + itemW;
    c.SetFont(QStringLiteral("Arial"), 14);
    c.SetBold(true);
    c.SetUnderline(true);
    c.PrintCenter(QStringLiteral("Inventory Audit - ") + DateToStr(Clock::today()), c.PageWidth() / 2);
    c.NewLine();
    c.NewLine();
    c.NewLine();
    auto body = [&] {
        c.SetFont(QStringLiteral("Arial"), 10);
        c.SetBold(false);
        c.SetUnderline(false);
        c.SetItalic(false);
    };
    // Ends by calling body, so the rows that follow are not printed in the bold italics of the
    // heading.
    auto heading = [&](bool missing) {
        c.SetBold(true);
        c.SetItalic(true);
        const double top = c.LineTop(), bottom = c.LineBottom();
        c.Rectangle(idX, top, idX + idW, bottom);
        c.Rectangle(itemX, top, itemX + itemW, bottom);
        c.PrintCenter(QStringLiteral("ID"), idX + idW / 2);
        c.PrintCenter(QStringLiteral("Item"), itemX + itemW / 2);
        if (FQty) {
            c.Rectangle(qtyX, top, qtyX + qtyW, bottom);
            c.PrintCenter(missing ? QStringLiteral("Missing Qty") : QStringLiteral("Loaned Qty"),
                          qtyX + qtyW / 2);
        }
        c.NewLine();
        body();
    };
    auto section = [&](const QString &title, QTreeWidget *lv, bool missing) {
        c.SetBold(true);
        c.PrintLeft(title, 0.5);
        c.NewLine();
        heading(missing);
        const double lh = c.LineHeight();
        for (int i = 0; i < lv->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = lv->topLevelItem(i);
            TMemoBuf memo;
            memo.SetText(it->text(colItem));
            memo.PrintStart = itemX + 0.02;
            memo.PrintEnd = itemX + itemW - 0.05;
            // Prints one row, over several pages if its title needs it. If 5 lines are needed and
            // 3 are left, 3 are printed, a new page with a heading follows, and the next turn
            // prints the other 2. The number and the quantity are repeated on the new page.
            while (true) {
                if (c.LinesLeft() < 1) {
                    c.NewPage();
                    body();
                    heading(missing);
                }
                // At least one line, so that a unit with an empty title still gets a row for its
                // number.
                const int need = std::max(1, memo.MemoLinesLeft(c));
                const int lines = std::min(need, c.LinesLeft());
                // Printing the title moves YPos, so the start is kept and the end set from the
                // number of lines, which keeps the rules and the next row in place.
                const double y0 = c.YPos, top = c.LineTop();
                c.PrintLeft(it->text(colId), idX + 0.03);
                if (FQty)
                    c.PrintRight(it->text(missing ? colQty : colLoaned), qtyX + qtyW - 0.05);
                c.YPos = y0;
                memo.PrintMemo(c, lines);
                c.YPos = y0 + lines * lh;
                const double bottom = top + lines * lh;
                // Without quantities the rule at qtyX + qtyW is left out, because the table ends
                // at qtyX.
                for (double x : {idX, itemX, qtyX, qtyX + qtyW})
                    if (FQty || x <= qtyX)
                        c.Line(x, top, x, bottom);
                // The closing rule is drawn under the last part of a row only; a row that goes on
                // overleaf stays open at the bottom.
                if (lines >= need) {
                    c.Line(idX, bottom, FQty ? qtyX + qtyW : qtyX, bottom);
                    break;
                }
                c.NewPage();
                body();
                heading(missing);
            }
            c.CR();
        }
    };
    body();
    section(QStringLiteral("Missing Items"), ListView2, true);
    c.NewLine();
    // The title and the heading take two lines, so five leave room for at least three lines of
    // rows below them.
    if (c.LinesLeft() < 5) {
        c.NewPage();
        body();
    }
    section(QStringLiteral("Loaned Items"), ListView3, false);
    c.EndDoc();
    return c.TakeDocument();
}

void TAuditDlg::PrintBtnClick()
{
    TReportPreviewForm preview(BuildReport(), this);
    preview.setWindowState(Qt::WindowMaximized);
    ShowModalForm(&preview);
}
