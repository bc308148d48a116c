#include "Kits.h"

#include "ClientModuleUnit1.h"
#include "Clock.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "LostItems.h"
#include "SqlBatch.h"
#include "ednewlib.h"
#include "login.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
std::unique_ptr<TClientDataSet> readRows(const QString &sql)
{
    auto ds = std::make_unique<TClientDataSet>();
    ConnectDataSet(ds.get());
    DM->ExecQueryReadOnly(ds.get(), sql);
    ds->First();
    return ds;
}
QString q(const QString &s)
{
    return QLatin1Char('\'') + QuoteSQLText(s) + QLatin1Char('\'');
}
// Kits other than kitId, or any unit, with barcode b.
bool barcodeInUse(const QString &b, int kitId)
{
    auto kits =
        readRows(QStringLiteral("SELECT KIT_ID FROM ") + KITS + QStringLiteral(" WHERE KIT_BARCODE=") + q(b));
    for (; !kits->Eof(); kits->Next())
        if (kits->Fields(0)->AsInteger() != kitId)
            return true;
    return !readRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                     DM->ItemBarcodeField + QStringLiteral("=") + q(b))
                ->IsEmpty();
}
} // namespace

bool IsKitBarcodeFree(const QString &b, int kitId)
{
    return !barcodeInUse(b, kitId);
}

QString DefaultKitBarcode(int kitId)
{
    if (kitId <= 0)
        return {};
    const int len = qMax(0, DM->BasketBarcodeLength);
    QString digits = QString::number(kitId);
    if (len > 0) {
        if (digits.size() > len)
            digits = digits.right(len);
        digits = digits.rightJustified(len, QLatin1Char('0'));
    }
    QString b = DM->BasketBarcodePrefix + digits;
    if (IsKitBarcodeFree(b, kitId))
        return b;
    for (int i = 0; i < 2 && i < b.size(); ++i) {
        b[i] = QLatin1Char('9');
        if (IsKitBarcodeFree(b, kitId))
            return b;
    }
    for (int n = 0; n <= 999; ++n)
        if (IsKitBarcodeFree(b + QString::number(n), kitId))
            return b + QString::number(n);
    return {};
}

int AddKit(const TKitFields &f)
{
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

bool EditKit(int kitId, const TKitFields &f)
{
    QString barcode = f.Barcode.trimmed();
    if (!barcode.isEmpty() && !IsKitBarcodeFree(barcode, kitId)) {
        MessageDlg(QStringLiteral("WARNING! Barcode ") + barcode +
                       QStringLiteral(" is already used by a kit or an item."),
                   mtWarning, mbOK);
        return false;
    }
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

bool DeleteKit(int kitId)
{
    auto kit = readRows(QStringLiteral("SELECT KIT_NAME FROM ") + KITS + QStringLiteral(" WHERE KIT_ID='") +
                        QString::number(kitId) + QLatin1Char('\''));
    if (kit->IsEmpty())
        return false;
    if (!readRows(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE KIT_ID_LOAN='") +
                  QString::number(kitId) + QLatin1Char('\''))
             ->IsEmpty()) {
        MessageDlg(
            QStringLiteral("ERROR! Kit ") + kit->Fields(0)->AsString() +
                QStringLiteral(" is checked out and cannot be deleted.\rPlease, Check In the kit first."),
            mtError, mbOK);
        return false;
    }
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE kit :") + kit->Fields(0)->AsString() +
                       QStringLiteral(" ?"),
                   mtConfirmation, mbYesNo) != mrYes ||
        !ShowLoginDialog())
        return false;
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET KIT_ID = NULL WHERE KIT_ID = ?"), {kitId});
    b.Add(QStringLiteral("DELETE FROM ") + KITS + QStringLiteral(" WHERE KIT_ID = ?"), {kitId}, 1);
    b.Add(QStringLiteral("INSERT INTO ") + LOG +
              QStringLiteral(" (TIME_ADDED, OPERATION, TABLE_NAME, NOTES) VALUES (?, 'Delete Kit', ?, ?)"),
          {TimeToHHMM(Clock::time()), KITS, QStringLiteral("KIT_ID: %1").arg(kitId)});
    ExecSqlBatch(*DM, b);
    return true;
}

void ForceReturnItem(int id)
{
    // The returned quantity is written with quantities off too.
    const QString in = DM->LoanQtyInField.isEmpty() ? QStringLiteral("IN_QTY") : DM->LoanQtyInField;
    const QString out = DM->LoanQtyOutField.isEmpty() ? QStringLiteral("OUT_QTY") : DM->LoanQtyOutField;
    const QString loaned = DM->ItemLoanedQtyField;
    auto loans = readRows(QStringLiteral("SELECT ID, COALESCE(") + out + QStringLiteral(", 0) - COALESCE(") +
                          in + QStringLiteral(", 0) FROM ") + LOAN + QStringLiteral(" WHERE ITEM_ID='") +
                          QString::number(id) + QStringLiteral("' AND ") + DM->LoanReturnDateField +
                          QStringLiteral(" IS NULL"));
    int units = 0;
    QStringList ids;
    for (; !loans->Eof(); loans->Next()) {
        units += qMax(0, loans->Fields(1)->AsInteger());
        ids << loans->Fields(0)->AsString();
    }
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + LOAN + QStringLiteral(" SET ") + DM->LoanReturnDateField +
              QStringLiteral(" = ?, ") + DM->LoanReturnTimeField + QStringLiteral(" = ?, ") +
              DM->LoanNotesField + QStringLiteral(" = 'fixed return', ") + in + QStringLiteral(" = ") + out +
              QStringLiteral(" WHERE ITEM_ID = ? AND ") + DM->LoanReturnDateField +
              QStringLiteral(" IS NULL"),
          {Clock::today(), TimeToHHMM(Clock::time()), id});
    QString set = QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + DM->ItemLoanedField +
                  QStringLiteral(" = '', KIT_ID_LOAN = NULL");
    QVariantList params;
    if (DM->UseQuantity) {
        set += QStringLiteral(", ") + loaned + QStringLiteral(" = MAXVALUE(0, COALESCE(") + loaned +
               QStringLiteral(", 0) - ?)");
        params << units;
    }
    params << id;
    b.Add(set + QStringLiteral(" WHERE ID = ?"), params, 1);
    b.Add(QStringLiteral("INSERT INTO ") + LOG +
              QStringLiteral(" (TIME_ADDED, OPERATION, TABLE_NAME, NOTES) VALUES (?, 'Forced Return', ?, ?)"),
          {TimeToHHMM(Clock::time()), LOAN,
           QStringLiteral("ITEM ID: %1, loans: %2").arg(id).arg(ids.join(QStringLiteral(", ")))});
    ExecSqlBatch(*DM, b);
}

TKitAdd AddItemToKit(int kitId, int id, int qty)
{
    auto unit = readRows(QStringLiteral("SELECT KIT_ID, ") + DM->ItemLoanedField + QStringLiteral(" FROM ") +
                         ITEMS + QStringLiteral(" WHERE ID='") + QString::number(id) + QLatin1Char('\''));
    if (unit->IsEmpty())
        return TKitAdd::Missing;
    const int present = unit->Fields(0)->IsNull() ? 0 : unit->Fields(0)->AsInteger();
    if (present == kitId) {
        MessageDlg(QStringLiteral("Item is already in this kit."), mtWarning, mbOK);
        return TKitAdd::AlreadyIn;
    }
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
    if (!DM->UseQuantity && unit->Fields(1)->AsString() == QLatin1String("Y")) {
        if (MessageDlg(
                QStringLiteral("This item is marked as LOANED and cannot be added to a kit until it is "
                               "returned.\rDo you want to force the return of this item?"),
                mtConfirmation, mbYesNo) != mrYes ||
            !ShowLoginDialog())
            return TKitAdd::Cancelled;
        ForceReturnItem(id);
    }
    TSqlBatch b;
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

void RemoveItemFromKit(int id)
{
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET KIT_ID = NULL WHERE ID = ?"), {id});
    ExecSqlBatch(*DM, b);
}

bool ChangeKitQty(int id, int qty)
{
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS +
              QStringLiteral(" SET KIT_QTY = ? WHERE ID = ? AND ? >= 1 AND ? <= COALESCE(") +
              DM->ItemTotalQtyField + QStringLiteral(", 1)"),
          {qty, id, qty, qty}, 1);
    try {
        ExecSqlBatch(*DM, b);
        return true;
    } catch (const EDatabaseError &) {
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
    connect(bb, &QDialogButtonBox::accepted, this, [this] { done(mrOk); });
    connect(bb, &QDialogButtonBox::rejected, this, [this] { done(mrCancel); });
}

void TBasketEditForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (IsNewBasket)
        setWindowTitle(QStringLiteral("Add Kit"));
}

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

// ---- the kits window ----

TEditBasketsForm::TEditBasketsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TEditBasketsForm"));
    setWindowTitle(QStringLiteral("Kits Maintenance"));
    Kits = new TClientDataSet(this);
    KitItems = new TClientDataSet(this);
    ConnectDataSet(Kits);
    ConnectDataSet(KitItems);
    KitsModel = new TDataSetModel(Kits, this);
    KitsModel->setReadOnly(true);
    KitItemsModel = new TDataSetModel(KitItems, this);
    KitItemsModel->setReadOnly(true);
    auto *top = new QVBoxLayout(this);
    auto *search = new QHBoxLayout;
    top->addLayout(search);
    search->addWidget(new QLabel(QStringLiteral("Text to Find:"), this));
    FindCB = new QLineEdit(this);
    search->addWidget(FindCB);
    auto *findBtn = new QPushButton(QStringLiteral("Search"), this);
    search->addWidget(findBtn);
    RecNoLabel = new QLabel(QStringLiteral("0/0"), this);
    search->addWidget(RecNoLabel);
    auto *closeBtn = new QPushButton(QStringLiteral("Close"), this);
    search->addWidget(closeBtn);
    auto *panes = new QHBoxLayout;
    top->addLayout(panes);
    auto *left = new QVBoxLayout;
    panes->addLayout(left);
    auto *kitBtns = new QHBoxLayout;
    left->addLayout(kitBtns);
    BitBtn21 = new QPushButton(QStringLiteral("Add Kit"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Edit Kit"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Delete Kit"), this);
    for (QPushButton *p : {BitBtn21, BitBtn4, BitBtn5})
        kitBtns->addWidget(p);
    DBGrid1 = new QTableView(this);
    DBGrid1->setModel(KitsModel);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(DBGrid1);
    auto *add = new QHBoxLayout;
    left->addLayout(add);
    add->addWidget(new QLabel(QStringLiteral("Item Barcode :"), this));
    Edit1 = new QLineEdit(this);
    add->addWidget(Edit1);
    QtyUpDown = new QSpinBox(this);
    QtyUpDown->setRange(1, 100000);
    QtyUpDown->setVisible(DM && DM->UseQuantity);
    add->addWidget(QtyUpDown);
    BitBtn2 = new QPushButton(QStringLiteral("Add Item to Kit"), this);
    BitBtn2->setEnabled(false);
    add->addWidget(BitBtn2);
    Label4 = new QLabel(this);
    left->addWidget(Label4);
    StatusLabel = new QLabel(QStringLiteral("Scan or type in Item Barcode or use item Lookup Search"), this);
    left->addWidget(StatusLabel);
    auto *right = new QVBoxLayout;
    panes->addLayout(right);
    auto *itemBtns = new QHBoxLayout;
    right->addLayout(itemBtns);
    BitBtn3 = new QPushButton(QStringLiteral("Delete Item From Kit"), this);
    BitBtn9 = new QPushButton(QStringLiteral("Change Qty"), this);
    BitBtn9->setVisible(DM && DM->UseQuantity);
    BitBtn3->setEnabled(false);
    BitBtn9->setEnabled(false);
    itemBtns->addWidget(BitBtn3);
    itemBtns->addWidget(BitBtn9);
    DBGrid2 = new QTableView(this);
    DBGrid2->setModel(KitItemsModel);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    right->addWidget(DBGrid2);
    connect(findBtn, &QPushButton::clicked, this, &TEditBasketsForm::LoadKits);
    connect(closeBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn21, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn21Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn3Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TEditBasketsForm::BitBtn9Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TEditBasketsForm::Timer1Timer);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                if (i.isValid() && Kits->Active() && i.row() + 1 != Kits->RecNo()) {
                    Kits->SetRecNo(i.row() + 1);
                    ShowKitItems();
                }
            });
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
                if (i.isValid() && KitItems->Active())
                    KitItems->SetRecNo(i.row() + 1);
            });
}

TEditBasketsForm::~TEditBasketsForm() = default;

void TEditBasketsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TEditBasketsForm::FormShow()
{
    LoadKits();
}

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

void TEditBasketsForm::LoadKits()
{
    QString sql = QStringLiteral("SELECT * FROM ") + KITS;
    const QString text = FindCB->text().trimmed();
    if (!text.isEmpty())
        sql += QStringLiteral(" WHERE UPPER(KIT_NAME) LIKE '%") + QuoteSQLText(text.toUpper()) +
               QStringLiteral("%' OR UPPER(KIT_BARCODE) LIKE '%") + QuoteSQLText(text.toUpper()) +
               QStringLiteral("%'");
    sql += QStringLiteral(" ORDER BY KIT_NAME, KIT_ID");
    DM->ExecQueryReadOnly(Kits, sql);
    Kits->First();
    RecNoLabel->setText(Kits->IsEmpty()
                            ? QStringLiteral("0/0")
                            : QStringLiteral("%1/%2").arg(Kits->RecNo()).arg(Kits->RecordCount()));
    if (!Kits->IsEmpty())
        DBGrid1->selectRow(0);
    ShowKitItems();
}

void TEditBasketsForm::locateKit(int kitId)
{
    for (Kits->First(); !Kits->Eof(); Kits->Next())
        if (Kits->FieldByName(QStringLiteral("KIT_ID"))->AsInteger() == kitId) {
            DBGrid1->selectRow(Kits->RecNo() - 1);
            break;
        }
    if (Kits->Eof())
        Kits->First();
    ShowKitItems();
}

void TEditBasketsForm::ShowKitItems()
{
    const int kit = CurrentKitId();
    if (kit <= 0) {
        KitItems->Close();
        BitBtn3->setEnabled(false);
        BitBtn9->setEnabled(false);
        return;
    }
    QString cols =
        QStringLiteral("SELECT B.") + DM->LibTitleField + QStringLiteral(", A.") + DM->ItemBarcodeField;
    if (DM->UseQuantity)
        cols += QStringLiteral(", A.KIT_QTY, A.") + DM->ItemTotalQtyField + QStringLiteral(", A.") +
                DM->ItemLoanedQtyField + QStringLiteral(", A.") + DM->ItemTypeField;
    DM->ExecQueryReadOnly(KitItems, cols + QStringLiteral(", A.ID FROM ") + ITEMS +
                                        QStringLiteral(" A JOIN ") + INVENTORY +
                                        QStringLiteral(" B ON A.IDNO=B.IDNO WHERE A.KIT_ID='") +
                                        QString::number(kit) + QStringLiteral("' ORDER BY A.ID"));
    KitItems->First();
    Label4->setText(QStringLiteral("Kit: ") +
                    Kits->FieldByName(QStringLiteral("KIT_NAME"))->AsString().left(16));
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

void TEditBasketsForm::Timer1Timer()
{
    ItemId.clear();
    BitBtn2->setEnabled(false);
    const QString b = Edit1->text().trimmed();
    if (b.isEmpty()) {
        StatusLabel->setText(QStringLiteral("Scan or type in Item Barcode or use item Lookup Search"));
        return;
    }
    TClientDataSet unit;
    ConnectDataSet(&unit);
    DM->ExecQueryReadOnly(&unit, QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                                     DM->ItemBarcodeField + QStringLiteral("=") + q(b));
    unit.First();
    if (unit.IsEmpty()) {
        StatusLabel->setText(QStringLiteral("Barcode not found"));
        return;
    }
    ItemId = unit.Fields(0)->AsString();
    BitBtn2->setEnabled(true);
    StatusLabel->setText(
        DM->UseQuantity ? QStringLiteral("Item Selected - set \"Item Qty\" and click \"Add Item to Kit\"")
                        : QStringLiteral("Item Selected - click \"Add Item to Kit\""));
}

void TEditBasketsForm::BitBtn2Click()
{
    const int kit = CurrentKitId();
    if (kit <= 0 || ItemId.isEmpty())
        return;
    const TKitAdd r = AddItemToKit(kit, ItemId.toInt(), QtyUpDown->value());
    if (r == TKitAdd::Cancelled) {
        Edit1->clear();
        ItemId.clear();
    }
    BitBtn2->setEnabled(false);
    StatusLabel->setText(QStringLiteral("Scan or type in Item Barcode or use item Lookup Search"));
    ShowKitItems();
}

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
    const int total = KitItems->FieldByName(DM->ItemTotalQtyField)->AsInteger();
    QString value = KitItems->FieldByName(QStringLiteral("KIT_QTY"))->AsString();
    if (!InputQuery(QStringLiteral("Change Quantity"), QStringLiteral("Item Qty (of %1) :").arg(total),
                    value))
        return;
    bool ok = false;
    const int qty = value.trimmed().toInt(&ok);
    if (!ok || !ChangeKitQty(id, qty)) {
        MessageDlg(QStringLiteral("The kit quantity must be a number from 1 to %1.").arg(total), mtWarning,
                   mbOK);
        return;
    }
    ShowKitItems();
}
