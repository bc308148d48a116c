/*
 * Shows the members of a kit and asks whether to lend, return, reserve or renew it. The opener
 * sets the kit, the mode flag and, if wanted, QtyLst before showing; the first show runs FormShow,
 * which has fillGrid read the members into Rows and Headers. The grid model and the picture
 * delegate keep no data of their own but read those lists from the form. With quantities, a loan
 * or return also gets one quantity box per row, and Yes copies the chosen numbers into QtyLst.
 * Rows, Spinners and QtyLst share one row order, which must be kept.
 */
#include "KitDialog.h"

#include "DataModule.h"
#include "Dialogs.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString KitHelpUrl = QStringLiteral("https://quen.example.org/help/kit-check-out-check-in.htm");

// Falls back to the given name when DM has no field name for it.
QString columnOf(const char *name)
{
    const QString n = DM->GetFldName(ITEMS, QLatin1String(name));
    return n.isEmpty() ? QLatin1String(name) : n;
}

// The picture column draws the member's picture stretched over the cell.
class TPictureDelegate : public QStyledItemDelegate {
public:
    TPictureDelegate(TKitForm *form) : QStyledItemDelegate(form), FForm(form) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int r = index.row();
        // The row is checked against Rows because the delegate reads the form directly and not
        // through the model. A member without a loaded image falls through to the default drawing,
        // which shows the picture text.
        if (r >= 0 && r < FForm->Rows.size() && !FForm->Rows[r].Image.isNull()) {
            p->drawImage(option.rect, FForm->Rows[r].Image);
            return;
        }
        QStyledItemDelegate::paint(p, option, index);
    }

private:
    TKitForm *FForm;
};
} // namespace

// The form is both parent and data source, so the model cannot outlive the lists it reads.
TKitGridModel::TKitGridModel(TKitForm *form) : QAbstractTableModel(form), FForm(form) {}

// A valid parent gives 0, as the table is flat and its cells have no children.
int TKitGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FForm->Rows.size());
}

int TKitGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FForm->Headers.size());
}

// The column numbers follow the order in which fillGrid adds Headers: the mark, four item fields
// and, with quantities only, KitQty and ItemType. That makes 5 or 7 columns, and a change in one
// place needs the other.
QVariant TKitGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FForm->Rows.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == 0 ? QVariant(Qt::AlignCenter) : QVariant();
    const TKitRow &r = FForm->Rows[index.row()];
    switch (index.column()) {
    case 0:
        return r.Mark;
    case 1:
        return r.Title;
    case 2:
        return r.Barcode;
    case 3:
        return r.Picture;
    case 4:
        return r.Loaned;
    case 5:
        return r.KitQty;
    case 6:
        return r.ItemType;
    default:
        return {};
    }
}

QVariant TKitGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= FForm->Headers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return FForm->Headers[section];
}

// The mark column is editable only while quantity boxes exist, that is, for a loan or return with
// quantities.
Qt::ItemFlags TKitGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without quantities nothing can be picked or typed.
    if (!FForm->UseQty)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && !FForm->Spinners.isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

bool TKitGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 0 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Goes through the same method as typing in a box, so the value is limited and the box, the
    // row and the view stay in step.
    FForm->StringGrid1SetEditText(index.row(), value.toString());
    return true;
}

// Must run after Rows or Headers change. A reset also makes the view drop its cell widgets, so
// addSpinners has to come later.
void TKitGridModel::Reload()
{
    beginResetModel();
    endResetModel();
}

void TKitGridModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, 0));
}

// Holds only the widgets and the row number; Max, Position and the reactions to clicks and typing
// are supplied by addSpinners.
TKitQtyBox::TKitQtyBox(int row, QWidget *parent) : QWidget(parent), Tag(row)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(1, 0, 1, 0);
    h->setSpacing(1);
    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    Up = new QToolButton(this);
    Down = new QToolButton(this);
    Up->setArrowType(Qt::UpArrow);
    Down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {Up, Down}) {
        b->setFixedSize(10, 9);
        b->setAutoRaise(true);
        arrows->addWidget(b);
    }
    h->addLayout(arrows);
    Edit = new QLineEdit(this);
    Edit->setFrame(false);
    Edit->setAlignment(Qt::AlignCenter);
    // Digits only; backspace edits as always.
    Edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit));
    h->addWidget(Edit, 1);
}

TKitForm::TKitForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Loan Kit"));
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    KitNameL = new QLabel(this);
    KitBarcodeL = new QLabel(this);
    KitStatusL = new QLabel(this);
    g->addWidget(new QLabel(QStringLiteral("Kit Name :"), this), 0, 0);
    g->addWidget(KitNameL, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Kit Barcode :"), this), 1, 0);
    g->addWidget(KitBarcodeL, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Kit Status :"), this), 2, 0);
    g->addWidget(KitStatusL, 2, 1);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    v->addWidget(new QLabel(QStringLiteral("Kit Content :"), this));
    StringGrid1 = new QTableView(this);
    Grid = new TKitGridModel(this);
    StringGrid1->setModel(Grid);
    StringGrid1->setItemDelegateForColumn(3, new TPictureDelegate(this));
    StringGrid1->verticalHeader()->hide();
    // The view opens no editors of its own; quantities are typed in the boxes laid over column 0.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(StringGrid1, 1);
    Label4 =
        new QLabel(QStringLiteral("* Items without a \"+\" cannot be included in this operation."), this);
    v->addWidget(Label4);
    Msg1L = new QLabel(this);
    Msg2L = new QLabel(this);
    QFont bold = Msg1L->font();
    bold.setBold(true);
    Msg1L->setFont(bold);
    v->addWidget(Msg1L);
    v->addWidget(Msg2L);
    auto *buttons = new QHBoxLayout;
    BitBtn12 = new QPushButton(QStringLiteral("Web Help"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Yes"), this);
    BitBtn2 = new QPushButton(QStringLiteral("No"), this);
    buttons->addWidget(BitBtn12);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TKitForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(BitBtn12, &QPushButton::clicked, this, &TKitForm::BitBtn12Click);
    setFixedSize(660, 460);
}

// The kit is loaded on the first show only, so the opener's settings must be in place by then.
void TKitForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown)
        FormShow();
}

void TKitForm::FormShow()
{
    FShown = true;
    // Taken once here, so that columns, marks and checks all follow the same setting while the
    // dialog is open.
    UseQty = DM->UseQuantity;
    if (IsLoan) {
        setWindowTitle(QStringLiteral("Loan Kit"));
        Msg1L->setText(QStringLiteral("Are you sure you want to loan this kit?"));
    } else if (IsReturn) {
        setWindowTitle(QStringLiteral("Return Kit"));
        Msg1L->setText(QStringLiteral("Are you sure you want to return this kit?"));
    } else if (IsReservation) {
        setWindowTitle(QStringLiteral("Reserve Kit"));
        Msg1L->setText(QStringLiteral("Are you sure you want to reserve this kit?"));
    } else if (IsRenewal) {
        setWindowTitle(QStringLiteral("Renew Kit Loan"));
        Msg1L->setText(QStringLiteral("Are you sure you want to renew the loan for this kit?"));
    }
    fillGrid();
    StringGrid1->clearSelection();
    StringGrid1->selectionModel()->clearCurrentIndex();
    if (UseQty)
        Label4->setText(QStringLiteral("* CONSUMABLE items are typically not returned."));
}

// Takes the Yes button away, leaving Cancel as the only button that ends the dialog. Nothing here
// brings it back.
void TKitForm::block(const QString &text)
{
    Msg1L->setText(text);
    BitBtn1->hide();
    BitBtn2->setText(QStringLiteral("Cancel"));
}

void TKitForm::fillGrid()
{
    ItemId.clear();
    KitNameL->clear();
    KitBarcodeL->clear();
    KitStatusL->clear();
    Rows.clear();
    Headers.clear();
    // The boxes belong to the old rows and are deleted before new rows are read, as their handlers
    // carry row numbers.
    qDeleteAll(Spinners);
    Spinners.clear();
    // Without a kit the grid is left empty, and neither warnings nor boxes are set up.
    if (KitId.isEmpty()) {
        Grid->Reload();
        return;
    }
    KitNameL->setText(KitName);
    KitBarcodeL->setText(KitBarcode);
    KitStatusL->setText(KitLoaned ? QStringLiteral("LOANED") : QStringLiteral("NOT LOANED"));
    const QString kit = SqlLiteral(KitId);
    // The fields are read by position below: 0 title, 1 barcode, 2 picture, 3 loaned flag, 4
    // KIT_ID, 5 ID, 6 KIT_ID_LOAN, then with quantities 7 KIT_QTY, 8 total, 9 loaned and 10 type.
    // A new field belongs at the end.
    QString sql = QStringLiteral("SELECT B.") + DM->LibTitleField + QStringLiteral(", A.") +
                  DM->ItemBarcodeField + QStringLiteral(", B.") + DM->ItemPictureField +
                  QStringLiteral(", A.") + DM->ItemLoanedField +
                  QStringLiteral(", A.KIT_ID, A.ID, A.KIT_ID_LOAN");
    if (UseQty)
        sql += QStringLiteral(", A.") + columnOf("KIT_QTY") + QStringLiteral(", A.") + DM->ItemTotalQtyField +
               QStringLiteral(", A.") + DM->ItemLoanedQtyField + QStringLiteral(", A.") + DM->ItemTypeField;
    // The inner join leaves out a member that has no matching INVENTORY record.
    sql += QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" A JOIN ") + INVENTORY +
           QStringLiteral(" B ON A.IDNO=B.IDNO WHERE A.KIT_ID=") + kit + QStringLiteral(" ORDER BY A.ID");
    DM->ExecQueryTmp2(sql);
    TClientDataSet *m = DM->TmpClientDataSet2;
    Headers << (UseQty ? QStringLiteral("QTY") : QString());
    for (int i = 0; i < 4; ++i)
        Headers << m->Fields(i)->FieldName();
    if (UseQty)
        Headers << m->Fields(7)->FieldName() << m->Fields(10)->FieldName();
    // Open quantities of the kit's loans (of the borrower on the desk).
    const QList<std::pair<QString, int>> open =
        UseQty && (IsReturn || IsRenewal) ? openMemberQuantities() : QList<std::pair<QString, int>>();
    if (UseQty && QtyLst)
        QtyLst->Clear();
    // Counters for showRowsAndWarnings. Without quantities a counts members not lent, b those
    // lent, and c those lent when the kit is to be loaned. With quantities a counts members with
    // something to return, b those with something to lend, and c those short of stock.
    int a = 0, b = 0, c = 0;
    for (m->First(); !m->Eof(); m->Next()) {
        TKitRow r;
        r.Title = m->Fields(0)->AsString();
        r.Barcode = m->Fields(1)->AsString();
        r.Picture = m->Fields(2)->AsString();
        r.Loaned = m->Fields(3)->AsString();
        r.Id = m->Fields(5)->AsString();
        r.KitIdLoan = m->Fields(6)->AsString();
        int kitQty = 0, avail = 0;
        if (UseQty) {
            // One entry per row in the same order, so that BitBtn1Click can match quantities to
            // rows by index.
            if (QtyLst)
                QtyLst->Add(r.Id);
            kitQty = m->Fields(7)->AsInteger();
            // With KIT_QTY 3, a total of 5 and 3 lent, avail is 2. The row then shows "Y", and for
            // a loan the mark becomes 2 and c goes up by one.
            avail = m->Fields(8)->AsInteger() - m->Fields(9)->AsInteger();
            r.KitQty = m->Fields(7)->AsString();
            r.ItemType = m->Fields(10)->AsString();
            // In this dialog's rows only: short of stock counts as lent.
            r.Loaned = kitQty > avail ? QStringLiteral("Y") : QStringLiteral("N");
        }
        const QString file = DM->GetPictureFileLink(r.Picture, QString());
        if (!file.isEmpty() && QFileInfo::exists(file))
            r.Image.load(file);
        if (r.Loaned.isEmpty())
            r.Loaned = QStringLiteral("N");
        if (UseQty) {
            if (IsRenewal) {
                r.Mark = QStringLiteral("+");
            } else if (IsReturn) {
                // Stays 0 when the member has no open quantity. Otherwise the first entry found
                // counts, which is the loan with the lowest ID.
                int n = 0;
                for (const auto &[id, qty] : open)
                    if (id == r.Id) {
                        n = qty;
                        break;
                    }
                r.Mark = QString::number(n);
                if (n > 0)
                    ++a;
            } else if (IsLoan) {
                int n = kitQty;
                if (kitQty > avail) {
                    n = avail;
                    ++c;
                }
                r.Mark = QString::number(n);
                if (r.Mark != QLatin1String("0"))
                    ++b;
            }
        } else if (r.Loaned != QLatin1String("Y")) {
            ++a;
            if (IsLoan)
                r.Mark = QStringLiteral("+");
        } else {
            ++b;
            if (IsLoan)
                ++c;
            // Only a member lent as part of this kit is marked for return or renewal; one lent
            // separately stays unmarked.
            if ((IsReturn || IsRenewal) && r.KitIdLoan == KitId)
                r.Mark = QStringLiteral("+");
        }
        // A reservation marks every member, lent or not.
        if (IsReservation)
            r.Mark = QStringLiteral("+");
        // ItemId becomes the first member marked "+". For a loan or return with quantities the
        // marks are numbers, so it stays empty.
        if (r.Mark == QLatin1String("+") && ItemId.isEmpty())
            ItemId = r.Id;
        // The starting number is also the upper limit of the quantity box: a mark of 2 gives 2,
        // while "+" is no number and gives 0.
        r.Max = r.Mark.toInt();
        Rows << r;
    }
    m->Close();
    // The view must know the new rows before heights are set and boxes are placed in them.
    Grid->Reload();
    showRowsAndWarnings(a, b, c);
}

// Lists what is still out for each member: 5 out and 2 in gives 3. Only loans made under this kit
// count, not separate loans of a member, and without BorIdno the loans of all borrowers are
// included. It uses TmpClientDataSet because fillGrid still has its member rows open in
// TmpClientDataSet2.
QList<std::pair<QString, int>> TKitForm::openMemberQuantities()
{
    const QString kit = SqlLiteral(KitId);
    QList<std::pair<QString, int>> open;
    QString loans = QStringLiteral("SELECT A.ITEM_ID, A.") + DM->LoanQtyOutField + QStringLiteral(", A.") +
                    DM->LoanQtyInField + QStringLiteral(" FROM ") + LOAN + QStringLiteral(" A JOIN ") +
                    ITEMS + QStringLiteral(" B ON A.ITEM_ID=B.ID WHERE B.KIT_ID=") + kit +
                    QStringLiteral(" AND A.KIT_ID=") + kit + QStringLiteral(" AND A.") + DM->LoanQtyInField +
                    QStringLiteral("<A.") + DM->LoanQtyOutField;
    if (!BorIdno.isEmpty())
        loans += QStringLiteral(" AND A.BOR_IDNO=") + SqlLiteral(BorIdno);
    DM->ExecQueryTmp(loans + QStringLiteral(" ORDER BY A.ID"));
    TClientDataSet *t = DM->TmpClientDataSet;
    for (t->First(); !t->Eof(); t->Next())
        open.append({t->Fields(0)->AsString(), t->Fields(1)->AsInteger() - t->Fields(2)->AsInteger()});
    t->Close();
    return open;
}

void TKitForm::showRowsAndWarnings(int a, int b, int c)
{
    // Column widths; with quantities the mark column widens and takes the loaned flag's place.
    StringGrid1->setColumnWidth(0, UseQty ? 42 : 22);
    StringGrid1->setColumnWidth(1, UseQty ? 278 : 332);
    StringGrid1->setColumnWidth(2, 103);
    StringGrid1->setColumnWidth(3, 84);
    StringGrid1->setColumnWidth(4, 70);
    // The loaned flag is hidden with quantities, but the model keeps the column so that the later
    // column numbers stay the same.
    StringGrid1->setColumnHidden(4, UseQty);
    if (UseQty)
        StringGrid1->setColumnWidth(6, 100);
    // Rows with an image are made taller, as the delegate stretches the picture to the cell.
    for (int i = 0; i < Rows.size(); ++i)
        StringGrid1->setRowHeight(
            i, Rows[i].Image.isNull() ? StringGrid1->verticalHeader()->defaultSectionSize() : 64);

    // The first condition that fits decides, so the state of the whole kit is tested before that
    // of its members. A blocked dialog can only be cancelled, while a text in Msg2L still allows
    // Yes. Lending a kit of 5 with 2 members out gives a 3 and c 2, so it is only a warning; with
    // all 5 out a is 0 and it is blocked.
    if (!UseQty) {
        if (IsLoan && KitLoaned)
            block(QStringLiteral("WARNING! This kit is already loaned."));
        else if (IsReturn && !KitLoaned)
            block(QStringLiteral("WARNING! This kit is already returned."));
        else if (IsLoan && c > 0) {
            if (a == 0)
                block(QStringLiteral("WARNING! All items in the kit were LOANED separately."));
            else
                Msg2L->setText(QStringLiteral("Some items in the kit were LOANED separately."));
        } else if (IsReturn && a > 0)
            Msg2L->setText(QStringLiteral("Some items in the kit were RETURNED separately."));
        else if (IsRenewal && !KitLoaned)
            block(QStringLiteral("WARNING! This kit is not Loaned."));
    } else {
        // Here the counters are about quantities: a loan is blocked when no member has anything to
        // lend, and a return when none has anything open.
        if (IsLoan && KitLoaned)
            block(QStringLiteral("WARNING! This kit is already loaned."));
        else if (IsReturn && !KitLoaned)
            block(QStringLiteral("WARNING! This kit is already returned."));
        else if (IsLoan && b == 0)
            block(
                QStringLiteral("WARNING! All items in the kit were LOANED separately or are out of stock."));
        else if (IsLoan && c > 0)
            Msg2L->setText(QStringLiteral("WARNING! Some items in the kit were LOANED separately."));
        else if (IsReturn && a == 0)
            block(QStringLiteral("WARNING! items in the kit were RETURNED separately."));
        else if (IsRenewal && !KitLoaned)
            block(QStringLiteral("WARNING! This kit is not Loaned."));
        if (IsLoan || IsReturn)
            addSpinners();
    }
}

void TKitForm::addSpinners()
{
    for (int i = 0; i < Rows.size(); ++i) {
        TKitRow &r = Rows[i];
        auto *box = new TKitQtyBox(i);
        // Max comes from the row before the mark may be set to 0 below, so a consumable starts at
        // 0 but can still be raised to the open quantity.
        box->Max = r.Max;
        // A consumable is seldom given back: it starts at 0.
        if (IsReturn && r.ItemType.compare(QLatin1String("CONSUMABLE"), Qt::CaseInsensitive) == 0)
            r.Mark = QStringLiteral("0");
        box->Position = r.Mark.toInt();
        box->Edit->setText(r.Mark);
        // The handlers capture the row number, which holds because fillGrid deletes the boxes
        // before the rows change.
        connect(box->Up, &QToolButton::clicked, this, [this, i] { UpDownClick(i, true); });
        connect(box->Down, &QToolButton::clicked, this, [this, i] { UpDownClick(i, false); });
        // textEdited reports only typing by the user, so setting the text from code does not come
        // back here.
        connect(box->Edit, &QLineEdit::textEdited, this,
                [this, i](const QString &t) { StringGrid1SetEditText(i, t); });
        // Appended in row order, since the handlers find a box by its row index.
        Spinners << box;
        StringGrid1->setIndexWidget(Grid->index(i, 0), box);
    }
}

// Takes text from a box or from the model's setData, limits it to 0 to Max, and writes the result
// to the row, Position and the box. FEditing ignores calls that arrive while this is still
// running.
void TKitForm::StringGrid1SetEditText(int row, const QString &text)
{
    if (!UseQty || FEditing || row < 0 || row >= Spinners.size())
        return;
    FEditing = true;
    TKitQtyBox *box = Spinners[row];
    QString t = text;
    // Strips leading zeros but keeps the last digit: "007" becomes "7" and "0" stays.
    while (t.size() > 1 && t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    bool ok = false;
    const int n = t.toInt(&ok);
    // With Max 4, "9" becomes 4. Text that is no int, such as a number too large for one, keeps
    // the last Position. Negative text can only come through setData, as the box accepts digits
    // alone.
    int value = !ok ? box->Position : n > box->Max ? box->Max : n < 0 ? 0 : n;
    // An emptied box stays empty while typing; it counts as 0.
    if (t.isEmpty())
        value = 0;
    Rows[row].Mark = t.isEmpty() ? QString() : QString::number(value);
    box->Position = value;
    // The box is rewritten only when its text differs, so the cursor is left alone while a valid
    // number is being typed.
    if (box->Edit->text() != Rows[row].Mark) {
        box->Edit->setText(Rows[row].Mark);
        box->Edit->setCursorPosition(int(Rows[row].Mark.size()));
    }
    Grid->RowChanged(row);
    FEditing = false;
}

void TKitForm::UpDownClick(int row, bool up)
{
    if (row < 0 || row >= Spinners.size())
        return;
    TKitQtyBox *box = Spinners[row];
    // Stops at both ends: with Max 4, up from 4 stays at 4. An emptied box has Position 0, so down
    // writes "0" into it.
    box->Position = qBound(0, box->Position + (up ? 1 : -1), box->Max);
    Rows[row].Mark = QString::number(box->Position);
    box->Edit->setText(Rows[row].Mark);
    Grid->RowChanged(row);
}

void TKitForm::BitBtn1Click()
{
    // Only a loan or return with quantities needs a selection; the other cases confirm at once.
    if (UseQty && (IsLoan || IsReturn)) {
        int sum = 0;
        for (int i = 0; i < Rows.size(); ++i) {
            // An emptied box counts as 0 here, as its mark is an empty string.
            const int n = Rows[i].Mark.toInt();
            // Written before the sum is tested, so QtyLst holds the current numbers even when the
            // dialog stays open. The index check covers a list with fewer entries than rows.
            if (QtyLst && i < QtyLst->Qtys.size())
                QtyLst->Qtys[i] = n;
            sum += n;
        }
        // The dialog stays open, so the quantities can still be changed or the operation
        // cancelled.
        if (sum < 1) {
            MessageDlg(QStringLiteral("WARNING! No items selected for this transaction."), mtWarning, mbOK);
            return;
        }
    }
    done(mrOk);
}

void TKitForm::BitBtn12Click()
{
    DM->DisplayHelp(KitHelpUrl);
}
