/*
 * Keeps the kits of the library, their barcodes and the units that belong to them, and runs the
 * window in which staff edit both. The free functions do the database work: they check, ask the
 * user where needed and then write with ExecSqlBatch, while a forced return goes through CheckIn.
 * The window holds four datasets, for kits, members, look-up results and the scanned unit, and the
 * current row of Kits decides which members are shown and which kit receives a unit. A unit is
 * first selected by barcode or look-up, which fills ItemId, and is then added. After a change the
 * rows are read again rather than patched in the grids. FormShow must fill the field lists before
 * LoadKits reads them, and FormClose stops the timers and saves the layout once.
 */
#include "Kits.h"

#include "AdminLogin.h"
#include "CatalogueHandOff.h"
#include "CheckIn.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "ItemKeys.h"
#include "LayoutFiles.h"
#include "LostItems.h"
#include "SqlBatch.h"
#include "TablePlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Runs sql on a new dataset and leaves it on its first row, so callers can test IsEmpty or read
// Fields(0) at once. The caller owns the dataset, and a temporary one lives until the end of the
// full expression that uses it.
std::unique_ptr<TClientDataSet> readRows(const QString &sql)
{
    auto ds = std::make_unique<TClientDataSet>();
    ConnectDataSet(ds.get());
    DM->ExecQueryReadOnly(ds.get(), sql);
    ds->First();
    return ds;
}
// Kits other than kitId, or any unit, with barcode b.
bool barcodeInUse(const QString &b, int kitId)
{
    // The kit's own row may hold the barcode, so the rows are compared by KIT_ID instead of
    // testing for an empty result. Without this, saving a kit with its barcode unchanged would be
    // refused.
    auto kits = readRows(QStringLiteral("SELECT KIT_ID FROM ") + KITS +
                         QStringLiteral(" WHERE KIT_BARCODE=") + SqlLiteral(b));
    for (; !kits->Eof(); kits->Next())
        if (kits->Fields(0)->AsInteger() != kitId)
            return true;
    // Units have no such exception: one unit with this barcode is enough, because kits and units
    // must not share a barcode.
    return !readRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                     DM->ItemBarcodeField + QStringLiteral("=") + SqlLiteral(b))
                ->IsEmpty();
}
} // namespace

// kitId names the kit that is to carry the barcode, so its own stored barcode counts as free. For
// a kit not yet inserted, AddKit passes the number it has just drawn.
bool IsKitBarcodeFree(const QString &b, int kitId)
{
    return !barcodeInUse(b, kitId);
}

// Builds a barcode from the prefix and the kit number, then tries variants until one is free. With
// prefix "KT", length 6 and kit 42 the candidates are KT000042, 9T000042, 99000042, then
// 990000420, 990000421 and so on up to 99000042999. An empty result means that no candidate was
// free or that kitId is not positive; AddKit and EditKit then ask for a typed barcode.
QString DefaultKitBarcode(int kitId)
{
    if (kitId <= 0)
        return {};
    // The length counts the digits without the prefix. Zero or a negative setting means no fixed
    // length, so the number is used as it is.
    const int len = qMax(0, DM->BasketBarcodeLength);
    QString digits = QString::number(kitId);
    if (len > 0) {
        // A number that is too long keeps its last digits: 12345 at length 4 gives 2345. Kit 2345
        // gives the same digits, which is one reason why the result still has to be tested.
        if (digits.size() > len)
            digits = digits.right(len);
        digits = digits.rightJustified(len, QLatin1Char('0'));
    }
    QString b = DM->BasketBarcodePrefix + digits;
    if (IsKitBarcodeFree(b, kitId))
        return b;
    // The changes add up: the second try has a 9 in both leading places. They overwrite
    // characters, so the barcode keeps its length, and a barcode of one character gets a single
    // try.
    for (int i = 0; i < 2 && i < b.size(); ++i) {
        b[i] = QLatin1Char('9');
        if (IsKitBarcodeFree(b, kitId))
            return b;
    }
    // The number is appended to b as the loop above left it, with its leading 9s, so these
    // barcodes are one to three characters longer than the set length.
    for (int n = 0; n <= 999; ++n)
        if (IsKitBarcodeFree(b + QString::number(n), kitId))
            return b + QString::number(n);
    return {};
}

// Returns the new KIT_ID, or -1 after telling the user why nothing was written. A database error
// from the batch is not caught here and reaches the caller.
int AddKit(const TKitFields &f)
{
    // The number is drawn before the barcode is checked because the default barcode is made from
    // it. When a later check fails, the number is not used for a kit.
    const int kitId = NextGeneratorId(QStringLiteral("KITS_GEN"));
    if (kitId <= 0) {
        MessageDlg(QStringLiteral("ERROR! A new kit number could not be had."), mtError, mbOK);
        return -1;
    }
    QString barcode = f.Barcode.trimmed();
    if (!barcode.isEmpty() && !IsKitBarcodeFree(barcode, kitId)) {
        MessageDlg(QStringLiteral("WARNING! Barcode ") + barcode +
                       QStringLiteral(" is already used by a kit or an item."),
                   mtWarning, mbOK);
        return -1;
    }
    // A barcode of blanks was trimmed to empty above, so it also gets the default.
    if (barcode.isEmpty())
        barcode = DefaultKitBarcode(kitId);
    if (barcode.isEmpty()) {
        MessageDlg(QStringLiteral("ERROR! No free default barcode for the kit. Please type a barcode."),
                   mtError, mbOK);
        return -1;
    }
    TSqlBatch b;
    b.Add(
        QStringLiteral("INSERT INTO ") + KITS +
            QStringLiteral(
                " (KIT_ID, KIT_NAME, KIT_BARCODE, KIT_NOTES, KIT_USER1, KIT_USER2, KIT_USER3) VALUES (?, ?, "
                "?, ?, ?, ?, ?)"),
        {kitId, f.Name, barcode, f.Notes, f.User1, f.User2, f.User3}, 1);
    ExecSqlBatch(*DM, b);
    return kitId;
}

// Works like AddKit on an existing kit: false means the user was told and the row is unchanged.
// Because kitId is passed to the check, keeping the present barcode is accepted.
bool EditKit(int kitId, const TKitFields &f)
{
    QString barcode = f.Barcode.trimmed();
    if (!barcode.isEmpty() && !IsKitBarcodeFree(barcode, kitId)) {
        MessageDlg(QStringLiteral("WARNING! Barcode ") + barcode +
                       QStringLiteral(" is already used by a kit or an item."),
                   mtWarning, mbOK);
        return false;
    }
    // Blanking the barcode of an existing kit builds the default again. If the kit already has its
    // plain default, it gets the same one back, since its own row does not count as a use.
    if (barcode.isEmpty())
        barcode = DefaultKitBarcode(kitId);
    if (barcode.isEmpty()) {
        MessageDlg(QStringLiteral("ERROR! No free default barcode for the kit. Please type a barcode."),
                   mtError, mbOK);
        return false;
    }
    TSqlBatch b;
    b.Add(
        QStringLiteral("UPDATE ") + KITS +
            QStringLiteral(" SET KIT_NAME = ?, KIT_BARCODE = ?, KIT_NOTES = ?, KIT_USER1 = ?, KIT_USER2 = ?, "
                           "KIT_USER3 = ? WHERE KIT_ID = ?"),
        {f.Name, barcode, f.Notes, f.User1, f.User2, f.User3, kitId}, 1);
    ExecSqlBatch(*DM, b);
    return true;
}

// Tests that the kit exists and is not lent, then asks for confirmation and for the login, and
// writes last. False covers a missing kit, a refusal and a cancelled question, so the caller
// reloads only after a real deletion.
bool DeleteKit(int kitId)
{
    auto kit = readRows(QStringLiteral("SELECT KIT_NAME FROM ") + KITS + QStringLiteral(" WHERE KIT_ID='") +
                        QString::number(kitId) + QLatin1Char('\''));
    if (kit->IsEmpty())
        return false;
    // The test reads KIT_ID_LOAN, not KIT_ID. A unit lent under this kit therefore blocks the
    // deletion even if its membership has changed since.
    if (!readRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE KIT_ID_LOAN='") +
                  QString::number(kitId) + QLatin1Char('\''))
             ->IsEmpty()) {
        MessageDlg(
            QStringLiteral("ERROR! Kit ") + kit->Fields(0)->AsString() +
                QStringLiteral(" is checked out and cannot be deleted.\rPlease, Check In the kit first."),
            mtError, mbOK);
        return false;
    }
    // The login dialog comes second in the condition, so it appears only after the user has
    // answered Yes.
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE kit :") + kit->Fields(0)->AsString() +
                       QStringLiteral(" ?"),
                   mtConfirmation, mbYesNo) != mrYes ||
        !ShowLoginDialog())
        return false;
    // The three statements go into one batch: the units are detached before the kit row goes, so
    // none keeps a KIT_ID without a kit, and the LOG row is written along with them. The units
    // themselves stay in the inventory.
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET KIT_ID = NULL WHERE KIT_ID = ?"), {kitId});
    b.Add(QStringLiteral("DELETE FROM ") + KITS + QStringLiteral(" WHERE KIT_ID = ?"), {kitId}, 1);
    b.Add(QStringLiteral("INSERT INTO ") + LOG +
              QStringLiteral(" (TIME_ADDED, OPERATION, TABLE_NAME, NOTES) VALUES (?, 'Delete Kit', ?, ?)"),
          {TimeToHHMM(Clock::time()), KITS, QStringLiteral("KIT_ID: %1").arg(kitId)});
    ExecSqlBatch(*DM, b);
    return true;
}

// Finds the loans of the unit that have no return date and checks them in by their ID order. A
// unit without open loans passes through without a change.
void ForceReturnItem(int id)
{
    // Each open loan of the unit comes back through the check-in: the same
    // rows, quantities and LOG row as a return at the desk, but no fine and
    // no change to the kit the loan was lent under.
    auto loans =
        readRows(QStringLiteral("SELECT ID, BOR_IDNO, ITEM_IDNO FROM ") + LOAN +
                 QStringLiteral(" WHERE ITEM_ID='") + QString::number(id) + QStringLiteral("' AND ") +
                 DM->LoanReturnDateField + QStringLiteral(" IS NULL ORDER BY ID"));
    for (; !loans->Eof(); loans->Next()) {
        TCheckInRequest r;
        r.LoanId = loans->Fields(0)->AsString();
        r.BorIdno = loans->Fields(1)->AsString();
        r.ItemIdno = loans->Fields(2)->AsString();
        r.ItemId = QString::number(id);
        r.Whole = true;
        r.SetNotes = true;
        r.Notes = QStringLiteral("fixed return");
        r.LogNote = QStringLiteral("Forced Return");
        r.ChargeFine = false;
        r.ReleaseKit = false;
        const TCheckInResult done = CheckIn(*DM, r);
        // The exception ends the loop at the first loan that cannot be returned. It also passes
        // through AddItemToKit, so the unit is not put in a kit while that loan is still open.
        if (!done.Ok)
            throw EDatabaseError(done.Error);
    }
}

// Puts unit id in kit kitId, asking first when it belongs to another kit or is on loan. Missing,
// AlreadyIn and Cancelled leave the kit membership as it was, and only Added follows a write. name
// serves the message text alone and may be empty.
TKitAdd AddItemToKit(int kitId, int id, int qty, const QString &name)
{
    auto unit = readRows(QStringLiteral("SELECT KIT_ID, ") + DM->ItemLoanedField + QStringLiteral(" FROM ") +
                         ITEMS + QStringLiteral(" WHERE ID='") + QString::number(id) + QLatin1Char('\''));
    if (unit->IsEmpty())
        return TKitAdd::Missing;
    // A null KIT_ID is read as 0, which stands for no kit in the tests below.
    const int present = unit->Fields(0)->IsNull() ? 0 : unit->Fields(0)->AsInteger();
    if (present == kitId) {
        MessageDlg(QStringLiteral("Item ") + (name.isEmpty() ? QString() : name + QLatin1Char(' ')) +
                       QStringLiteral("is already in this kit."),
                   mtWarning, mbOK);
        return TKitAdd::AlreadyIn;
    }
    // The question needs the other kit's name and barcode. If that kit row no longer exists there
    // is nothing to ask about, and the unit is moved without a question.
    if (present > 0) {
        auto other =
            readRows(QStringLiteral("SELECT KIT_NAME, KIT_BARCODE FROM ") + KITS +
                     QStringLiteral(" WHERE KIT_ID='") + QString::number(present) + QLatin1Char('\''));
        if (!other->IsEmpty() &&
            MessageDlg(QStringLiteral("This item already belongs to kit: \r") + other->Fields(0)->AsString() +
                           QStringLiteral("\r") + other->Fields(1)->AsString() +
                           QStringLiteral("\rDo you want to move it to the current kit?"),
                       mtConfirmation, mbYesNo) != mrYes)
            return TKitAdd::Cancelled;
    }
    // The loan flag is tested only when quantities are off, where a unit marked "Y" cannot join a
    // kit before its return. With quantities on, the unit may be added whatever the flag says.
    if (!DM->UseQuantity && unit->Fields(1)->AsString() == QLatin1String("Y")) {
        if (MessageDlg(
                QStringLiteral("This item is marked as LOANED and cannot be added to a kit until it is "
                               "returned.\rDo you want to force the return of this item?"),
                mtConfirmation, mbYesNo) != mrYes ||
            !ShowLoginDialog())
            return TKitAdd::Cancelled;
        // The return must come before the kit update below: if it throws, the batch is never
        // built.
        ForceReturnItem(id);
    }
    TSqlBatch b;
    // The quantity is limited by the total stored in the row at the time of the update, not by
    // what the window showed. A request for 5 of a unit with a total of 3 stores 3, a request for
    // 0 stores 1, and a null total counts as 1.
    if (DM->UseQuantity)
        b.Add(QStringLiteral("UPDATE ") + ITEMS +
                  QStringLiteral(" SET KIT_ID = ?, KIT_QTY = MINVALUE(?, COALESCE(") + DM->ItemTotalQtyField +
                  QStringLiteral(", 1)) WHERE ID = ?"),
              {kitId, qMax(1, qty), id}, 1);
    else
        b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET KIT_ID = ? WHERE ID = ?"), {kitId, id},
              1);
    ExecSqlBatch(*DM, b);
    return TKitAdd::Added;
}

// Clears the membership alone. KIT_QTY keeps its old value, which AddItemToKit replaces when the
// unit joins a kit again with quantities on.
void RemoveItemFromKit(int id)
{
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET KIT_ID = NULL WHERE ID = ?"), {id});
    ExecSqlBatch(*DM, b);
}

// Sets how many copies of a unit belong to its kit. The range is part of the WHERE clause, so it
// is tested against the stored total in the same statement that writes.
bool ChangeKitQty(int id, int qty)
{
    TSqlBatch b;
    // The parameters are the new value, the key, then the value twice for the lower and upper
    // bound. With a total of 4, quantity 4 matches the row while 0 or 5 matches none.
    b.Add(QStringLiteral("UPDATE ") + ITEMS +
              QStringLiteral(" SET KIT_QTY = ? WHERE ID = ? AND ? >= 1 AND ? <= COALESCE(") +
              DM->ItemTotalQtyField + QStringLiteral(", 1)"),
          {qty, id, qty, qty}, 1);
    try {
        ExecSqlBatch(*DM, b);
        return true;
    } catch (const EDatabaseError &) {
        // A database error becomes false here, and BitBtn9Click answers it with the message about
        // the range.
        return false;
    }
}

// ---- dialogs ----

TBasketEditForm::TBasketEditForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBasketEditForm"));
    setWindowTitle(QStringLiteral("Edit Kit"));
    auto *f = new QFormLayout(this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    // An empty field is valid input: AddKit and EditKit replace it with DefaultKitBarcode.
    Edit2->setPlaceholderText(QStringLiteral("Leave Blank to create a Default Barcode"));
    Memo1 = new QPlainTextEdit(this);
    Edit3 = new QLineEdit(this);
    Edit4 = new QLineEdit(this);
    Edit5 = new QLineEdit(this);
    f->addRow(QStringLiteral("KIT_NAME:"), Edit1);
    f->addRow(QStringLiteral("KIT_BARCODE:"), Edit2);
    f->addRow(QStringLiteral("KIT_NOTES:"), Memo1);
    f->addRow(QStringLiteral("KIT_USER1:"), Edit3);
    f->addRow(QStringLiteral("KIT_USER2:"), Edit4);
    f->addRow(QStringLiteral("KIT_USER3:"), Edit5);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    f->addRow(bb);
    // The dialog closes without checking its fields. The checks need the kit number and are made
    // by AddKit or EditKit after it has closed.
    connect(bb, &QDialogButtonBox::accepted, this, [this] { done(mrOk); });
    connect(bb, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
}

// The title is changed here and not in the constructor because the caller sets IsNewBasket after
// the form has been built.
void TBasketEditForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (IsNewBasket)
        setWindowTitle(QStringLiteral("Add Kit"));
}

// The values are matched to the members of TKitFields by position, so a change in the order of
// that struct must be followed here and in BitBtn4Click.
TKitFields TBasketEditForm::Fields() const
{
    return {Edit1->text(), Edit2->text(), Memo1->toPlainText(), Edit3->text(), Edit4->text(), Edit5->text()};
}

void TBasketEditForm::SetFields(const TKitFields &f)
{
    Edit1->setText(f.Name);
    Edit2->setText(f.Barcode);
    Memo1->setPlainText(f.Notes);
    Edit3->setText(f.User1);
    Edit4->setText(f.User2);
    Edit5->setText(f.User3);
}

// A plain form for one number. The caller fills both labels and replaces the range with 1 to the
// unit's total before showing it.
TChangeQtyForm::TChangeQtyForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TChangeQtyForm"));
    setWindowTitle(QStringLiteral("Change Quantity"));
    auto *f = new QFormLayout(this);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    f->addRow(Label1);
    f->addRow(Label2);
    auto *row = new QHBoxLayout;
    QtyUpDown = new QSpinBox(this);
    QtyUpDown->setRange(1, 99999);
    QtyUpDown->setValue(1);
    QtyLabel = new QLabel(QStringLiteral("of"), this);
    row->addWidget(QtyUpDown);
    row->addWidget(QtyLabel);
    f->addRow(QStringLiteral("Item Qty :"), row);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    f->addRow(bb);
    connect(bb, &QDialogButtonBox::accepted, this, [this] { done(mrOk); });
    connect(bb, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
}

// ---- the kits window ----

namespace {
// The prompt for the state in which no unit waits to be added; the search handlers and
// BitBtn2Click go back to it.
const QString readyText = QStringLiteral("Scan or type in Item Barcode or use item Lookup Search");

// Builds a grid with one selectable row at a time. The model is set here because connectControls
// needs the selection model that belongs to it.
QTableView *rowGrid(QAbstractItemModel *model, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

// The kit quantity column as the library names it.
QString kitQtyField()
{
    // An empty name from the library's field table falls back to the column name, so the SQL built
    // from it stays valid.
    const QString n = DM->GetFldName(ITEMS, QStringLiteral("KIT_QTY"));
    return n.isEmpty() ? QStringLiteral("KIT_QTY") : n;
}

// The unit columns of the barcode and look-up searches.
QString unitSearchColumns(bool withType)
{
    // Callers append their own WHERE, using A for the unit and B for its item. The title must stay
    // the first column, since the look-up sorts with ORDER BY 1. The type is read only for the
    // look-up with quantities on, which matches what showSelection reads.
    QString cols = QStringLiteral("SELECT B.") + DM->LibTitleField + QStringLiteral(", A.") +
                   DM->ItemBarcodeField + QStringLiteral(", A.ID, A.") + DM->ItemLoanedField +
                   QStringLiteral(", A.KIT_ID");
    if (DM->UseQuantity) {
        cols += QStringLiteral(", A.") + DM->ItemTotalQtyField + QStringLiteral(", A.") +
                DM->ItemLoanedQtyField + QStringLiteral(", A.KIT_QTY");
        if (withType)
            cols += QStringLiteral(", A.") + DM->ItemTypeField;
    }
    return cols + QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
           QStringLiteral(" B ON A.IDNO=B.IDNO");
}
} // namespace

TEditBasketsForm::TEditBasketsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditBasketsForm"));
    setWindowTitle(QStringLiteral("Kits Maintenance"));
    Kits = new TClientDataSet(this);
    KitItems = new TClientDataSet(this);
    Lookup = new TClientDataSet(this);
    Found = new TClientDataSet(this);
    for (TClientDataSet *ds : {Kits, KitItems, Lookup, Found})
        ConnectDataSet(ds);
    KitsModel = new TDataSetModel(Kits, this);
    KitItemsModel = new TDataSetModel(KitItems, this);
    LookupModel = new TDataSetModel(Lookup, this);
    // The grids only display. Changes go through the kit functions, where the barcode, loan and
    // quantity checks are made.
    for (TDataSetModel *m : {KitsModel, KitItemsModel, LookupModel})
        m->setReadOnly(true);
    const bool qty = DM && DM->UseQuantity;
    auto *top = new QVBoxLayout(this);
    // Kits search, help and close.
    auto *search = new QHBoxLayout;
    top->addLayout(search);
    search->addWidget(new QLabel(QStringLiteral("Text to Find:"), this));
    FindCB = new QComboBox(this);
    FindCB->setEditable(true);
    // The box does not store typed text by itself; LoadKits adds each searched text once, at the
    // top.
    FindCB->setInsertPolicy(QComboBox::NoInsert);
    FindCB->setMinimumWidth(160);
    search->addWidget(FindCB);
    search->addWidget(new QLabel(QStringLiteral("Field to Search:"), this));
    FieldFindCB = new QComboBox(this);
    search->addWidget(FieldFindCB);
    BitBtn7 = new QPushButton(QStringLiteral("Search"), this);
    BitBtn13 = new QPushButton(QStringLiteral("Clear"), this);
    search->addWidget(BitBtn7);
    search->addWidget(BitBtn13);
    search->addStretch();
    BitBtn12 = new QPushButton(QStringLiteral("Web Help"), this);
    auto *closeBtn = new QPushButton(QStringLiteral("Close"), this);
    search->addWidget(BitBtn12);
    search->addWidget(closeBtn);
    // Reports and labels.
    auto *hand = new QHBoxLayout;
    top->addLayout(hand);
    hand->addWidget(new QLabel(QStringLiteral("Report :"), this));
    ReportCB = new QComboBox(this);
    hand->addWidget(ReportCB);
    hand->addWidget(new QLabel(QStringLiteral("Labels :"), this));
    LabelsCB = new QComboBox(this);
    hand->addWidget(LabelsCB);
    hand->addStretch();
    // Counter, kit steps and member commands.
    auto *bar = new QHBoxLayout;
    top->addLayout(bar);
    RecNoLabel = new QLabel(QStringLiteral("0/0"), this);
    bar->addWidget(RecNoLabel);
    BitBtn24 = new QPushButton(QStringLiteral("Previous Record"), this);
    BitBtn25 = new QPushButton(QStringLiteral("Next Record"), this);
    bar->addWidget(BitBtn24);
    bar->addWidget(BitBtn25);
    DBNavigator1 = new QWidget(this);
    auto *nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    const char *navText[] = {"|<", "<<", ">>", ">|"};
    const char *navHint[] = {"First Record", "Previous Page", "Next Page", "Last Record"};
    // The index is captured by value and tells NavigatorClick which button was pressed: 0 first, 1
    // page up, 2 page down, 3 last.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(DBNavigator1);
        b->setText(QLatin1String(navText[i]));
        b->setToolTip(QLatin1String(navHint[i]));
        nav->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { NavigatorClick(i); });
    }
    bar->addWidget(DBNavigator1);
    bar->addStretch();
    BitBtn3 = new QPushButton(QStringLiteral("Delete Item From Kit"), this);
    BitBtn9 = new QPushButton(QStringLiteral("Change Qty"), this);
    BitBtn9->setDefault(true);
    BitBtn9->setVisible(qty);
    // Both commands need a member row, so they start disabled until ShowKitItems has found one.
    BitBtn3->setEnabled(false);
    BitBtn9->setEnabled(false);
    bar->addWidget(BitBtn3);
    bar->addWidget(BitBtn9);
    // Left: kits and adding; right: the kit's members.
    auto *split = Splitter1 = new QSplitter(this);
    top->addWidget(split, 1);
    PageControl1 = new QTabWidget(split);
    auto *kitsTab = new QWidget;
    auto *kl = new QVBoxLayout(kitsTab);
    auto *kitBtns = new QHBoxLayout;
    kl->addLayout(kitBtns);
    BitBtn21 = new QPushButton(QStringLiteral("Add Kit"), kitsTab);
    BitBtn4 = new QPushButton(QStringLiteral("Edit Kit"), kitsTab);
    BitBtn5 = new QPushButton(QStringLiteral("Delete Kit"), kitsTab);
    for (QPushButton *p : {BitBtn21, BitBtn4, BitBtn5})
        kitBtns->addWidget(p);
    kitBtns->addStretch();
    DBGrid1 = rowGrid(KitsModel, kitsTab);
    kl->addWidget(DBGrid1);
    PageControl1->addTab(kitsTab, QStringLiteral("Kits"));
    PageControl1->addTab(buildAddTab(qty), QStringLiteral("Add Items To Kit"));
    PageControl3 = new QTabWidget(split);
    DBGrid2 = rowGrid(KitItemsModel, PageControl3);
    PageControl3->addTab(DBGrid2, QStringLiteral("Items in Kit"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // Gives a scanner or typist one second after the last change before the barcode is looked up.
    // Edit1Change restarts it with each change.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    // Fires once, 200 ms after FormShow, to divide the splitter when the window has its real
    // width.
    Timer2 = new QTimer(this);
    Timer2->setSingleShot(true);
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, &TEditBasketsForm::Timer2Timer);

    connect(closeBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    // Must come after the controls and grids have been created, those of buildAddTab included,
    // because it connects to all of them.
    connectControls();
}

// Builds the tab for adding units. qty decides whether the quantity row is visible; when hidden,
// the spin box still has a value, but AddItemToKit does not use it.
QWidget *TEditBasketsForm::buildAddTab(bool qty)
{
    auto *addTab = new QWidget;
    auto *al = new QVBoxLayout(addTab);
    auto *bcBox = new QGroupBox(QStringLiteral("Barcode Search : "), addTab);
    auto *bcl = new QHBoxLayout(bcBox);
    bcl->addWidget(new QLabel(QStringLiteral("Item Barcode :"), bcBox));
    Edit1 = new QLineEdit(bcBox);
    bcl->addWidget(Edit1);
    AutoAddCB = new QCheckBox(QStringLiteral("Auto Adding"), bcBox);
    bcl->addWidget(AutoAddCB);
    al->addWidget(bcBox);
    auto *selBox = new QGroupBox(QStringLiteral("Item Selected : "), addTab);
    auto *sl = new QGridLayout(selBox);
    Label4 = new QLabel(selBox);
    Label10 = new QLabel(selBox);
    sl->addWidget(Label4, 0, 0, 1, 2);
    sl->addWidget(Label10, 1, 0);
    BitBtn2 = new QPushButton(QStringLiteral("Add Item to Kit"), selBox);
    // Enabled by showSelection once a unit is chosen, and disabled again after an attempt to add
    // it.
    BitBtn2->setEnabled(false);
    sl->addWidget(BitBtn2, 1, 1);
    QtyPanel = new QWidget(selBox);
    auto *ql = new QHBoxLayout(QtyPanel);
    ql->setContentsMargins(0, 0, 0, 0);
    ql->addWidget(new QLabel(QStringLiteral("Item Qty :"), QtyPanel));
    QtyUpDown = new QSpinBox(QtyPanel);
    QtyUpDown->setRange(1, 100000);
    ql->addWidget(QtyUpDown);
    QtyLabel = new QLabel(QStringLiteral("of"), QtyPanel);
    ql->addWidget(QtyLabel);
    QtyPanel->setVisible(qty);
    sl->addWidget(QtyPanel, 2, 0, 1, 2);
    al->addWidget(selBox);
    StatusLabel = new QLabel(readyText, addTab);
    al->addWidget(StatusLabel);
    auto *lookBox = new QGroupBox(QStringLiteral("Lookup Search : "), addTab);
    auto *ll = new QVBoxLayout(lookBox);
    auto *lrow = new QHBoxLayout;
    ll->addLayout(lrow);
    lrow->addWidget(new QLabel(QStringLiteral("Field to Search:"), lookBox));
    ItemFieldFindCB = new QComboBox(lookBox);
    lrow->addWidget(ItemFieldFindCB);
    lrow->addWidget(new QLabel(QStringLiteral("Text to Find:"), lookBox));
    ItemFindCB = new QLineEdit(lookBox);
    lrow->addWidget(ItemFindCB);
    BitBtn6 = new QPushButton(QStringLiteral("Search"), lookBox);
    BitBtn8 = new QPushButton(QStringLiteral("Select"), lookBox);
    lrow->addWidget(BitBtn6);
    lrow->addWidget(BitBtn8);
    DBGrid3 = rowGrid(LookupModel, lookBox);
    ll->addWidget(DBGrid3);
    al->addWidget(lookBox, 1);
    return addTab;
}

void TEditBasketsForm::connectControls()
{
    connect(BitBtn7, &QPushButton::clicked, this, &TEditBasketsForm::LoadKits);
    connect(BitBtn13, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn13Click);
    connect(BitBtn12, &QPushButton::clicked, this, [] { DM->DisplayHelp(QStringLiteral("kits.htm")); });
    // The comma expression moves the dataset first and then hands the new kit's number to
    // locateKit, which finds the row again and brings grid, counter and members into line. The
    // test of RecNo keeps the cursor from leaving the first row; the next button has the matching
    // test for the last.
    connect(BitBtn24, &QPushButton::clicked, this, [this] {
        if (Kits->Active() && Kits->RecNo() > 1)
            locateKit((Kits->Prior(), CurrentKitId()));
    });
    connect(BitBtn25, &QPushButton::clicked, this, [this] {
        if (Kits->Active() && Kits->RecNo() < Kits->RecordCount())
            locateKit((Kits->Next(), CurrentKitId()));
    });
    connect(BitBtn21, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn21Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn3Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn9Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn8Click);
    connect(DBGrid3, &QTableView::doubleClicked, this, &TEditBasketsForm::BitBtn8Click);
    connect(ItemFindCB, &QLineEdit::returnPressed, this, &TEditBasketsForm::BitBtn6Click);
    connect(Edit1, &QLineEdit::textChanged, this, &TEditBasketsForm::Edit1Change);
    // Enter looks the barcode up at once. Timer1Timer stops the waiting timer first, so the same
    // text is not looked up a second time.
    connect(Edit1, &QLineEdit::returnPressed, this, &TEditBasketsForm::Timer1Timer);
    connect(Timer1, &QTimer::timeout, this, &TEditBasketsForm::Timer1Timer);
    connect(ReportCB, &QComboBox::activated, this, &TEditBasketsForm::ReportCBClick);
    connect(LabelsCB, &QComboBox::activated, this, &TEditBasketsForm::LabelsCBClick);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                // Grid rows count from 0 and RecNo from 1, so row 4 is record 5. If the dataset is
                // already there, the selection came from code that moved the cursor first and
                // updates the members itself, and loading them here would repeat the query.
                if (i.isValid() && Kits->Active() && i.row() + 1 != Kits->RecNo()) {
                    Kits->SetRecNo(i.row() + 1);
                    UpdateKitCounter();
                    ShowKitItems();
                }
            });
    // Keeps the dataset cursor on the highlighted member, because CurrentItemId and BitBtn9Click
    // read the current record and not the grid. The look-up grid below does the same for
    // BitBtn8Click.
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                if (i.isValid() && KitItems->Active())
                    KitItems->SetRecNo(i.row() + 1);
            });
    connect(DBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                if (i.isValid() && Lookup->Active())
                    Lookup->SetRecNo(i.row() + 1);
            });
}

TEditBasketsForm::~TEditBasketsForm() = default;

void TEditBasketsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A window can get more than one show event, for example after being minimized. The flag keeps
    // those from reloading the lists and dropping the selection.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TEditBasketsForm::closeEvent(QCloseEvent *e)
{
    FormClose();
    QDialog::closeEvent(e);
}

// Buttons end the dialog through done and the window frame through closeEvent, so both call
// FormClose, which does its work once.
void TEditBasketsForm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TEditBasketsForm::FormClose()
{
    // A window that was never shown has not loaded its placement either, and saving would replace
    // the stored one with default sizes.
    if (FClosed || !FShown)
        return;
    FClosed = true;
    // The timers stop before anything is saved, so no late barcode look-up runs on a closed
    // window.
    Timer1->stop();
    Timer2->stop();
    SaveWindowPlacement(TablePlacementPath(QStringLiteral("table.wnd")), this);
    SaveGridLayout(DBGrid1, KITS);
}

// The navigator's page buttons scroll the kits grid by a page; First and
// Last move to the first and last kit.
void TEditBasketsForm::NavigatorClick(int button)
{
    if (!Kits->Active() || Kits->IsEmpty())
        return;
    switch (button) {
    case 0:
        Kits->First();
        break;
    case 3:
        Kits->Last();
        break;
    // Paging moves the view and not the current kit, so it returns before the counter and the
    // members are refreshed.
    default:
        DBGrid1->verticalScrollBar()->triggerAction(button == 1 ? QAbstractSlider::SliderPageStepSub
                                                                : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    // The dataset has already moved, so the selection handler finds nothing to do and the two
    // calls below do the refresh.
    DBGrid1->selectRow(Kits->RecNo() - 1);
    UpdateKitCounter();
    ShowKitItems();
}

// The first layout, once the window has its size: the members' pane takes half of it.
void TEditBasketsForm::Timer2Timer()
{
    Timer2->stop();
    const int half = Splitter1->width() / 2;
    // The left pane takes the odd pixel: a width of 801 is divided into 401 and 400.
    Splitter1->setSizes({Splitter1->width() - half, half});
}

void TEditBasketsForm::FormShow()
{
    LoadTablePlacement(TablePlacementPath(QStringLiteral("table.wnd")), this);
    PageControl1->setCurrentIndex(0);
    PageControl3->setCurrentIndex(0);
    ClearSelection();
    ItemFieldFindCB->clear();
    // The title field is added without a test, so the list has at least one entry and index 0 is
    // valid. The others are left out when the library has no name for them.
    ItemFieldFindCB->addItem(DM->LibTitleField);
    for (const char *c : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"}) {
        const QString n = DM->GetFldName(INVENTORY, QLatin1String(c));
        if (!n.isEmpty())
            ItemFieldFindCB->addItem(n);
    }
    ItemFieldFindCB->setCurrentIndex(0);
    FieldFindCB->clear();
    FieldFindCB->addItems({QStringLiteral("KIT_ID"), QStringLiteral("KIT_NAME"),
                           QStringLiteral("KIT_BARCODE"), QStringLiteral("KIT_USER1"),
                           QStringLiteral("KIT_USER2"), QStringLiteral("KIT_USER3")});
    // No field chosen is a state of its own, in which LoadKits searches the name and the barcode
    // together.
    FieldFindCB->setCurrentIndex(-1);
    LoadKits();
    LoadKitReportNames();
    Timer2->start();
}

// Forgets the chosen unit and resets its labels and quantity. The barcode field and the status
// line are left to the callers, which need different texts there.
void TEditBasketsForm::ClearSelection()
{
    ItemId.clear();
    ItemIsLoaned.clear();
    ItemType.clear();
    ItemTotalQty = ItemLoanedQty = 0;
    Label4->clear();
    Label10->clear();
    QtyUpDown->setRange(1, 100000);
    QtyUpDown->setValue(1);
    QtyLabel->setText(QStringLiteral("of"));
    BitBtn2->setEnabled(false);
}

// Returns 0 when the dataset is closed or empty, and callers treat 0 or less as no kit.
int TEditBasketsForm::CurrentKitId() const
{
    return Kits->Active() && !Kits->IsEmpty() ? Kits->FieldByName(QStringLiteral("KIT_ID"))->AsInteger() : 0;
}

int TEditBasketsForm::CurrentItemId() const
{
    return KitItems->Active() && !KitItems->IsEmpty()
               ? KitItems->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

// Reads the kits that match the search text, or the whole table when it is blank, and makes the
// first one current. Callers that want another kit call locateKit afterwards.
void TEditBasketsForm::LoadKits()
{
    QString sql = QStringLiteral("SELECT * FROM ") + KITS;
    const QString text = FindCB->currentText().trimmed();
    if (!text.isEmpty()) {
        const QString field = FieldFindCB->currentText();
        // Without a chosen field the text is looked for in the name and the barcode.
        sql += QStringLiteral(" WHERE ") +
               (field.isEmpty()
                    ? ContainsCondition(QStringLiteral("KIT_NAME"), text) + QStringLiteral(" OR ") +
                          ContainsCondition(QStringLiteral("KIT_BARCODE"), text)
                    : ContainsCondition(QStringLiteral("CAST(") + field + QStringLiteral(" AS VARCHAR(250))"),
                                        text));
        if (FindCB->findText(text) < 0)
            FindCB->insertItem(0, text);
    }
    // KIT_ID settles the order of kits with the same name, so their places do not change between
    // reloads.
    sql += QStringLiteral(" ORDER BY KIT_NAME, KIT_ID");
    DM->ExecQueryReadOnly(Kits, sql);
    Kits->First();
    // A width of 0 hides the column, here the fourth. The places follow the column order of the
    // kits table because the query selects *, and columns after the eighth keep their defaults.
    const int widths[] = {80, 200, 140, 0, 100, 100, 100, 100};
    for (int c = 0; c < KitsModel->columnCount() && c < 8; ++c) {
        DBGrid1->setColumnHidden(c, widths[c] == 0);
        if (widths[c])
            DBGrid1->setColumnWidth(c, widths[c]);
    }
    // Loaded after the default widths so that the user's saved layout overrides them.
    LoadGridLayout(DBGrid1, KITS);
    if (!Kits->IsEmpty())
        DBGrid1->selectRow(0);
    UpdateKitCounter();
    ShowKitItems();
}

void TEditBasketsForm::UpdateKitCounter()
{
    RecNoLabel->setText(Kits->Active() && !Kits->IsEmpty()
                            ? QStringLiteral("%1/%2").arg(Kits->RecNo()).arg(Kits->RecordCount())
                            : QStringLiteral("0/0"));
}

void TEditBasketsForm::BitBtn13Click()
{
    FieldFindCB->setCurrentIndex(-1);
    FindCB->setEditText(QString());
}

// Makes the kit with this number current and refreshes what depends on it. It searches the loaded
// rows, so a new kit that does not match the present search text is not found.
void TEditBasketsForm::locateKit(int kitId)
{
    for (Kits->First(); !Kits->Eof(); Kits->Next())
        if (Kits->FieldByName(QStringLiteral("KIT_ID"))->AsInteger() == kitId) {
            DBGrid1->selectRow(Kits->RecNo() - 1);
            break;
        }
    // Eof is true only when the loop ran to the end without a match, since break leaves the cursor
    // on the found row. The first kit then becomes current.
    if (Kits->Eof())
        Kits->First();
    UpdateKitCounter();
    ShowKitItems();
}

// Loads the members of the current kit and sets the tab titles and the member buttons to match. It
// has to run whenever the current kit or its units change.
void TEditBasketsForm::ShowKitItems()
{
    const int kit = CurrentKitId();
    const QString name =
        kit > 0 ? Kits->FieldByName(QStringLiteral("KIT_NAME"))->AsString().left(16) : QString();
    // The name was cut to 16 characters above to keep the tabs narrow.
    PageControl3->setTabText(0, QStringLiteral("Kit: ") + name);
    PageControl1->setTabText(1, kit > 0 ? QStringLiteral("Add Items To: ") + name
                                        : QStringLiteral("Add Items To Kit"));
    // Without a kit the old members must not stay on screen, and closing the dataset also makes
    // CurrentItemId return 0.
    if (kit <= 0) {
        KitItems->Close();
        BitBtn3->setEnabled(false);
        BitBtn9->setEnabled(false);
        return;
    }
    QString cols =
        QStringLiteral("SELECT B.") + DM->LibTitleField + QStringLiteral(", A.") + DM->ItemBarcodeField;
    if (DM->UseQuantity)
        cols += QStringLiteral(", A.") + kitQtyField() + QStringLiteral(", A.") + DM->ItemTotalQtyField +
                QStringLiteral(", A.") + DM->ItemLoanedQtyField + QStringLiteral(", A.") + DM->ItemTypeField;
    // A.ID is needed in the result because CurrentItemId reads it. Sorting by it keeps a member at
    // the same place after a quantity change, which BitBtn9Click relies on to find its row again.
    DM->ExecQueryReadOnly(KitItems, cols + QStringLiteral(", A.ID FROM ") + ITEMS +
                                        QStringLiteral(" A JOIN ") + INVENTORY +
                                        QStringLiteral(" B ON A.IDNO=B.IDNO WHERE A.KIT_ID='") +
                                        QString::number(kit) + QStringLiteral("' ORDER BY A.ID"));
    KitItems->First();
    DBGrid2->setColumnWidth(0, 200);
    BitBtn3->setEnabled(!KitItems->IsEmpty());
    BitBtn9->setEnabled(!KitItems->IsEmpty() && DM->UseQuantity);
}

void TEditBasketsForm::BitBtn21Click()
{
    TBasketEditForm dlg(this);
    dlg.IsNewBasket = true;
    if (ShowModalForm(&dlg) != mrOk)
        return;
    const int id = AddKit(dlg.Fields());
    if (id <= 0)
        return;
    // The reload moves to the first kit, so the new one has to be located after it.
    LoadKits();
    locateKit(id);
}

void TEditBasketsForm::BitBtn4Click()
{
    const int kit = CurrentKitId();
    if (kit <= 0)
        return;
    TBasketEditForm dlg(this);
    auto s = [&](const char *c) { return Kits->FieldByName(QLatin1String(c))->AsString(); };
    dlg.SetFields(
        {s("KIT_NAME"), s("KIT_BARCODE"), s("KIT_NOTES"), s("KIT_USER1"), s("KIT_USER2"), s("KIT_USER3")});
    // The second test runs only after OK. The kit number was taken before the dialog opened and
    // still names the right kit after the reload.
    if (ShowModalForm(&dlg) != mrOk || !EditKit(kit, dlg.Fields()))
        return;
    LoadKits();
    locateKit(kit);
}

void TEditBasketsForm::BitBtn5Click()
{
    const int kit = CurrentKitId();
    if (kit > 0 && DeleteKit(kit))
        LoadKits();
}

// Restarts the waiting time with each change. While FSelecting is set the text comes from the
// program, and the unit has already been chosen or cleared.
void TEditBasketsForm::Edit1Change()
{
    Timer1->stop();
    if (!FSelecting)
        Timer1->start();
}

// Takes over the unit in the current record of row as the selection that BitBtn2Click adds.
// fromLookup tells whether the row has the type column and whether the quantity starts again at 1.
void TEditBasketsForm::showSelection(TClientDataSet *row, bool fromLookup)
{
    ItemId = FieldText(row, QStringLiteral("ID"));
    ItemIsLoaned = FieldText(row, DM->ItemLoanedField);
    ItemType.clear();
    Label4->setText(FieldText(row, DM->LibTitleField));
    Label10->setText(FieldText(row, DM->ItemBarcodeField));
    BitBtn2->setEnabled(true);
    if (DM->UseQuantity) {
        ItemTotalQty = FieldText(row, DM->ItemTotalQtyField).toInt();
        ItemLoanedQty = FieldText(row, DM->ItemLoanedQtyField).toInt();
        if (fromLookup)
            ItemType = FieldText(row, DM->ItemTypeField);
        // The spin box pulls its value into the new range. After a scan a quantity set earlier is
        // kept as far as it fits: 3 becomes 2 for a unit with a total of 2. A total of 0 or null
        // still allows 1.
        QtyUpDown->setRange(1, qMax(1, ItemTotalQty));
        if (fromLookup)
            QtyUpDown->setValue(1);
        QtyLabel->setText(QStringLiteral("of %1").arg(ItemTotalQty));
        StatusLabel->setText(
            QStringLiteral("Item Selected - set \"Item Qty\" and click \"Add Item to Kit\""));
    } else {
        StatusLabel->setText(QStringLiteral("Item Selected - click \"Add Item to Kit\""));
    }
}

// Looks up the typed or scanned barcode, reached from the timer or from Enter. A blank or unknown
// barcode clears the earlier selection, so the add button cannot act on a unit that is no longer
// shown.
void TEditBasketsForm::Timer1Timer()
{
    Timer1->stop();
    const QString b = Edit1->text().trimmed();
    if (b.isEmpty()) {
        ClearSelection();
        StatusLabel->setText(readyText);
        return;
    }
    DM->ExecQueryReadOnly(Found, unitSearchColumns(false) + QStringLiteral(" WHERE A.") +
                                     DM->ItemBarcodeField + QStringLiteral("=") + SqlLiteral(b));
    Found->First();
    if (Found->IsEmpty()) {
        ClearSelection();
        StatusLabel->setText(QStringLiteral("Barcode not found"));
        return;
    }
    showSelection(Found, false);
    // Runs the same steps as the button, with the quantity now in the spin box, so the questions
    // about another kit or a loan still appear.
    if (AutoAddCB->isChecked())
        BitBtn2Click();
}

// Fills the look-up grid with units whose chosen item field contains the text. It also runs after
// a unit has been added, so that the KIT_ID column shows the new state.
void TEditBasketsForm::BitBtn6Click()
{
    const QString text = ItemFindCB->text().trimmed();
    if (text.isEmpty()) {
        Lookup->Close();
        return;
    }
    DM->ExecQueryReadOnly(Lookup,
                          unitSearchColumns(true) + QStringLiteral(" WHERE ") +
                              ContainsCondition(QStringLiteral("B.") + ItemFieldFindCB->currentText(), text) +
                              QStringLiteral(" ORDER BY 1, A.ID"));
    Lookup->First();
    DBGrid3->setColumnWidth(0, 200);
    DBGrid3->setColumnWidth(1, 100);
    // Puts the highlight back on the selected unit after a repeated search. If the unit is not
    // among the results, the first row becomes current.
    if (!ItemId.isEmpty())
        for (Lookup->First(); !Lookup->Eof(); Lookup->Next())
            if (FieldText(Lookup, QStringLiteral("ID")) == ItemId) {
                DBGrid3->selectRow(Lookup->RecNo() - 1);
                return;
            }
    Lookup->First();
}

void TEditBasketsForm::BitBtn8Click()
{
    if (!Lookup->Active() || Lookup->IsEmpty()) {
        ClearSelection();
        StatusLabel->setText(readyText);
        return;
    }
    showSelection(Lookup, true);
    // Edit1 is to show the barcode without a search. Otherwise the timer would select the same
    // unit again without its type and, with Auto Adding ticked, would add it before a quantity
    // could be set.
    FSelecting = true;
    Edit1->setText(FieldText(Lookup, DM->ItemBarcodeField));
    FSelecting = false;
    PageControl3->setCurrentIndex(0);
}

// Adds the selected unit to the current kit and gets the tab ready for the next one.
void TEditBasketsForm::BitBtn2Click()
{
    const int kit = CurrentKitId();
    if (kit <= 0 || ItemId.isEmpty())
        return;
    const TKitAdd r = AddItemToKit(kit, ItemId.toInt(), QtyUpDown->value(), Label4->text());
    // After a refusal or for a vanished unit the field and the selection are emptied. After Added
    // or AlreadyIn, ItemId stays, which lets the repeated look-up find the unit's row again.
    if (r == TKitAdd::Cancelled || r == TKitAdd::Missing) {
        FSelecting = true;
        Edit1->clear();
        FSelecting = false;
        ClearSelection();
    }
    BitBtn2->setEnabled(false);
    StatusLabel->setText(readyText);
    ShowKitItems();
    if (r == TKitAdd::Added && Lookup->Active())
        BitBtn6Click();
}

// Takes the unit out of the kit after a question; the unit itself is not deleted.
void TEditBasketsForm::BitBtn3Click()
{
    const int id = CurrentItemId();
    if (id <= 0)
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to delete selected item from the kit?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    RemoveItemFromKit(id);
    ShowKitItems();
}

void TEditBasketsForm::BitBtn9Click()
{
    const int id = CurrentItemId();
    if (id <= 0 || !DM->UseQuantity)
        return;
    // This total comes from the loaded row and serves the dialog's limits. ChangeKitQty tests the
    // stored total again in case it has changed meanwhile.
    const int total = FieldText(KitItems, DM->ItemTotalQtyField).toInt();
    TChangeQtyForm dlg(this);
    dlg.Label1->setText(FieldText(KitItems, DM->LibTitleField));
    dlg.Label2->setText(FieldText(KitItems, DM->ItemBarcodeField));
    dlg.QtyUpDown->setRange(1, qMax(1, total));
    // The range is set first, so a missing quantity read as 0 is raised to 1.
    dlg.QtyUpDown->setValue(FieldText(KitItems, kitQtyField()).toInt());
    dlg.QtyLabel->setText(QStringLiteral("of %1").arg(total));
    if (ShowModalForm(&dlg) != mrOk)
        return;
    if (!ChangeKitQty(id, dlg.QtyUpDown->value())) {
        MessageDlg(QStringLiteral("The kit quantity must be a number from 1 to %1.").arg(total), mtWarning,
                   mbOK);
        return;
    }
    // ShowKitItems goes back to the first member, so the position is kept and restored. The bounds
    // are tested because the new result may have fewer rows.
    const int at = KitItems->RecNo();
    ShowKitItems();
    if (at > 0 && at <= KitItems->RecordCount()) {
        KitItems->SetRecNo(at);
        DBGrid2->selectRow(at - 1);
    }
}

// Fills both boxes and leaves them without a choice. This cannot start handOff, because activated
// is sent only when the user picks an entry.
void TEditBasketsForm::LoadKitReportNames()
{
    QStringList names;
    ReportCB->clear();
    ReportCB->addItem(QStringLiteral("NEW REPORT"));
    DM->GetReportNames(&names, KITS);
    ReportCB->addItems(names);
    ReportCB->setCurrentIndex(-1);
    // The same list is used for the label names, so the report names have to go first.
    names.clear();
    LabelsCB->clear();
    LabelsCB->addItem(QStringLiteral("NEW LABELS"));
    DM->GetLabelNames(&names, KITS);
    LabelsCB->addItems(names);
    LabelsCB->setCurrentIndex(-1);
}

// Opens the catalogue window for the chosen report or label template, with the current kit as key,
// or an empty key when there is none.
void TEditBasketsForm::handOff(bool isLabel)
{
    QComboBox *cb = isLabel ? LabelsCB : ReportCB;
    if (cb->currentIndex() < 0)
        return;
    TCatalogueHandOff h;
    h.Labels = isLabel;
    h.Category = KITS;
    h.TemplateName = CatalogueTemplateName(cb->currentText(), isLabel);
    // Labels need one row for each kit. Reports get one row for each unit in a kit, with the kit's
    // columns repeated, so a kit without units has no row in them.
    h.Sql = isLabel
                ? QString(QStringLiteral("SELECT * FROM ") + KITS)
                : QStringLiteral("SELECT C.*, B.") + DM->LibTitleField + QStringLiteral(", A.") +
                      DM->ItemBarcodeField + QStringLiteral(", A.ID FROM ") + ITEMS +
                      QStringLiteral(" A JOIN ") + INVENTORY + QStringLiteral(" B ON A.IDNO=B.IDNO JOIN ") +
                      KITS + QStringLiteral(" C ON C.KIT_ID=A.KIT_ID");
    h.KeyField = QStringLiteral("KIT_ID");
    h.KeyValue = CurrentKitId() > 0 ? QString::number(CurrentKitId()) : QString();
    Kits->DisableControls();
    // The guard switches the controls of Kits on again when the function is left, also when the
    // catalogue window throws.
    const auto enable = qScopeGuard([this] { Kits->EnableControls(); });
    RunCatalogueWindow(h);
    // The names are read again because templates may have changed in that window, and both boxes
    // return to no choice.
    LoadKitReportNames();
}

void TEditBasketsForm::ReportCBClick()
{
    handOff(false);
}

void TEditBasketsForm::LabelsCBClick()
{
    handOff(true);
}
