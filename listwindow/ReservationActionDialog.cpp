/*
 * Shows the reservations of one item, or of one kit when BasketId is set, and carries out what the
 * operator decides about them. The opener fills the public fields, calls AddItems to run the query
 * and build the list, then shows the dialog; FormShow adapts the controls to those fields on the
 * first show. List rows and data set rows are tied together by the reservation's ID in a hidden
 * column, which is how the borrower panel, the deletions and the e-mail flags find their record.
 * The query lives in the data module's shared scratch set, so it must stay open and unreplaced
 * until done() closes it.
 */
#include "ReservationActionDialog.h"

#include "ClientDataSet.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "ReservationNoticeMail.h"
#include "SqlBatch.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// RESERVE's columns come first in the dialog's rows (SELECT A.*, B.*).
enum { resId = 0, resIdno, resBorIdno, resOn, resFrom, resUntil, resHoldDays, resNotes, resKitId };

// A null date becomes an empty cell; the null test comes first so that no date is formatted for a
// field without one.
QString dateText(TField *f)
{
    return f->IsNull() ? QString() : DateToStr(f->AsDate());
}

// A BORROWERS column of the joined row: the last field of that column, since
// RESERVE's columns (NOTES among them) come first.
TField *borrowerField(TClientDataSet *ds, const char *name)
{
    // The logical name is mapped to the table's column name first; when the mapping is empty the
    // column counts as absent.
    const QString column = DM->GetFldName(BORROWERS, QLatin1String(name));
    if (column.isEmpty())
        return nullptr;
    // The scan runs backwards and stops above resKitId (8), so RESERVE's own columns up to that
    // index are never returned. For NOTES, index 7 belongs to the reservation, and the borrower's
    // field is met first from the end.
    for (int i = ds->FieldCount() - 1; i > resKitId; --i)
        if (ds->Fields(i)->ColumnName().compare(column, Qt::CaseInsensitive) == 0)
            return ds->Fields(i);
    return nullptr;
}

// An absent borrower column reads as empty text, so callers can join the parts without testing
// each field.
QString borrowerText(TClientDataSet *ds, const char *name)
{
    TField *f = borrowerField(ds, name);
    return f ? f->AsString() : QString();
}
} // namespace

// Builds the controls only; nothing is read from the database here, since the opener sets the item
// or kit after construction.
TReserveActionDlg::TReserveActionDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("WARNING! This item is Reserved"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    Label1 = new QLabel(QStringLiteral("Reserved Item:"));
    Edit1 = new QLineEdit;
    Edit1->setReadOnly(true);
    Label4 = new QLabel(QStringLiteral("Items Available:"));
    Edit2 = new QLineEdit;
    Edit2->setReadOnly(true);
    ResWaitLbl = new QLabel(QStringLiteral("Est. Wait Time (days):"));
    ResWaitEd = new QLineEdit;
    ResWaitEd->setReadOnly(true);
    top->addRow(Label1, Edit1);
    top->addRow(Label4, Edit2);
    top->addRow(ResWaitLbl, ResWaitEd);
    root->addLayout(top);
    Label3 = new QLabel;
    Label3->setWordWrap(true);
    Label3->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    Label3->hide();
    root->addWidget(Label3);

    auto *middle = new QHBoxLayout;
    ListView1 = new QTreeWidget;
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Reserved By"), QStringLiteral("Reserved On"),
                                QStringLiteral("Available From"), QStringLiteral("Reserved Until"),
                                QStringLiteral("Notes"), QStringLiteral("BorIdno"), QStringLiteral("Kit Id"),
                                QStringLiteral("ID")});
    ListView1->setColumnWidth(0, 160);
    for (int c = colOn; c <= colUntil; ++c)
        ListView1->setColumnWidth(c, 95);
    // Columns 5 to 7 are hidden but not spare: BorIdno preselects the borrower in FormShow, and ID
    // is the key for Locate and DELETE.
    for (int c = colBorIdno; c <= colId; ++c)
        ListView1->setColumnHidden(c, true);
    middle->addWidget(ListView1, 3);
    auto *patron = new QGroupBox(QStringLiteral("Patron Info : "));
    auto *pl = new QVBoxLayout(patron);
    Image3 = new QLabel;
    Image3->setFixedSize(96, 96);
    Image3->setAlignment(Qt::AlignCenter);
    Image3->setFrameShape(QFrame::StyledPanel);
    StatusLabel = new QLabel;
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    pl->addWidget(Image3, 0, Qt::AlignHCenter);
    pl->addWidget(StatusLabel);
    pl->addWidget(Memo1, 1);
    middle->addWidget(patron, 2);
    root->addLayout(middle, 1);

    RadioGroup1 = new QGroupBox(QStringLiteral(" What do you want to do? "));
    auto *rl = new QVBoxLayout(RadioGroup1);
    RadioGroup1Items = new QButtonGroup(this);
    const char *items[] = {"Do not loan this item.", "LOAN this item and LEAVE the reservations.",
                           "LOAN this item and DELETE the SELECTED reservations.",
                           "LOAN this item and DELETE ALL reservations."};
    // The button ids 0 to 3 are the loop index, so the order of the texts must match the enum
    // riDoNotLoan to riDeleteAll that BitBtn1Click switches on.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QLatin1String(items[i]));
        RadioGroup1Items->addButton(b, i);
        rl->addWidget(b);
    }
    SetItemIndex(riDoNotLoan);
    root->addWidget(RadioGroup1);

    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("Delete Selected Reservations"));
    BitBtn10 = new QPushButton(QStringLiteral("Email Notices To Selected Borrowers"));
    BitBtn10->setEnabled(false);
    BitBtn1 = new QPushButton(QStringLiteral("Continue"));
    BitBtn1->setDefault(true);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn10);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    root->addLayout(buttons);

    // currentItemChanged also fires for keyboard moves and when the current row is deleted, so the
    // borrower panel follows the list in those cases too.
    connect(ListView1, &QTreeWidget::currentItemChanged, this, &TReserveActionDlg::ListView1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TReserveActionDlg::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TReserveActionDlg::BitBtn2Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TReserveActionDlg::BitBtn10Click);
    resize(820, 520);
}

TReserveActionDlg::~TReserveActionDlg() = default;

// Gives -1 when no button is checked, which BitBtn1Click treats like riDoNotLoan.
int TReserveActionDlg::ItemIndex() const
{
    return RadioGroup1Items->checkedId();
}

// An index without a button is ignored and the present choice stays.
void TReserveActionDlg::SetItemIndex(int i)
{
    if (QAbstractButton *b = RadioGroup1Items->button(i))
        b->setChecked(true);
}

TClientDataSet *TReserveActionDlg::DataSet() const
{
    return DM->TmpClientDataSet;
}

// Runs the query and rebuilds the list from it. ItemIdNo or BasketId must be set before the call.
void TReserveActionDlg::AddItems()
{
    ListView1->clear();
    const QString on = DM->GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
    // A kit is matched by KIT_ID alone. A single item also needs KIT_ID to be null, so
    // reservations made for a kit are not listed under the item.
    const QString where = BasketId.isEmpty() ? QString(QStringLiteral("A.IDNO=") + SqlLiteral(ItemIdNo) +
                                                       QStringLiteral(" AND A.KIT_ID IS NULL"))
                                             : QString(QStringLiteral("A.KIT_ID=") + SqlLiteral(BasketId));
    // The inner join drops a reservation whose borrower record does not exist. A.* must stay in
    // front of B.*, as the res... indexes count from the first column. Rows with the same
    // reservation date are ordered by ID.
    DM->ExecQueryTmp(QStringLiteral("SELECT A.*, B.* FROM ") + RESERVE + QStringLiteral(" A JOIN ") +
                     BORROWERS + QStringLiteral(" B ON A.BOR_IDNO=B.BOR_IDNO WHERE ") + where +
                     QStringLiteral(" ORDER BY A.") + on + QStringLiteral(", A.ID"));
    TClientDataSet *ds = DataSet();
    const QDate today = Clock::today();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // The cells follow the list's column enum, with the name at 0 and the ID at 7; a new
        // column must be added in both places.
        const QStringList cells{borrowerText(ds, "NAME"),
                                dateText(ds->Fields(resOn)),
                                dateText(ds->Fields(resFrom)),
                                dateText(ds->Fields(resUntil)),
                                ds->Fields(resNotes)->AsString(),
                                ds->Fields(resBorIdno)->AsString(),
                                DM->UseBaskets ? ds->Fields(resKitId)->AsString() : QString(),
                                ds->Fields(resId)->AsString()};
        auto *row = new QTreeWidgetItem(ListView1, cells);
        // A reservation whose last day has passed starts out ticked, ready for deletion. With
        // today 10 May, one until 9 May is ticked and one until 10 May is not; a null end date
        // never counts as expired.
        const bool expired = !ds->Fields(resOn)->IsNull() && ds->Fields(resOn)->AsDate() < today &&
                             !ds->Fields(resUntil)->IsNull() && ds->Fields(resUntil)->AsDate() < today;
        row->setCheckState(0, expired ? Qt::Checked : Qt::Unchecked);
    }
    // The walk left the set at its end, so it is put back on a record.
    ds->First();
}

// Show events can come more than once; FShown keeps a later one from resetting the operator's
// ticks and choice.
void TReserveActionDlg::showEvent(QShowEvent *e)
{
    if (!FShown)
        FormShow();
    QDialog::showEvent(e);
}

// Expects the list to be filled already, as it picks the current row from it.
void TReserveActionDlg::FormShow()
{
    FShown = true;
    if (ResWaitEd->text().isEmpty() || DM->UseQuantity) {
        ResWaitEd->hide();
        ResWaitLbl->hide();
    }
    ApplyFormFont(this, DM->FontLarge);
    Label4->setText(QStringLiteral("Items Available:"));
    // A negative count, the default -1, means the number is not known and hides the field; 0 is a
    // real count and is shown.
    Label4->setVisible(CopiesAvail >= 0);
    Edit2->setVisible(CopiesAvail >= 0);
    if (CopiesAvail >= 0)
        Edit2->setText(QString::number(CopiesAvail));
    if (IsItemReturned) {
        setWindowTitle(QStringLiteral("ALERT! The returned item is Reserved."));
        Label3->setText(QStringLiteral("ALERT! The item that was returned is Reserved. ") +
                        QLatin1Char('\r') +
                        QStringLiteral("You may want to call/email this person that the item is available."));
        Label3->show();
        // With the choice fixed to riDoNotLoan and the group hidden, Continue only closes the
        // dialog for a returned item and leaves the reservations alone.
        SetItemIndex(riDoNotLoan);
        RadioGroup1->hide();
    }
    {
        // Signals are held back while the current row may change twice, so the borrower is loaded
        // once, by the ListView1Click call below.
        const QSignalBlocker b(ListView1);
        if (ListView1->topLevelItemCount() > 0)
            ListView1->setCurrentItem(ListView1->topLevelItem(0));
        // The first reservation of the borrower at hand is ticked and made current. Ticks set by
        // AddItems for expired reservations stay.
        if (!BorrowerIdNo.isEmpty())
            for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = ListView1->topLevelItem(i);
                if (row->text(colBorIdno) == BorrowerIdNo) {
                    row->setCheckState(0, Qt::Checked);
                    ListView1->setCurrentItem(row);
                    break;
                }
            }
    }
    ListView1Click();
}

void TReserveActionDlg::ClearBorrower()
{
    Memo1->clear();
    Image3->clear();
    StatusLabel->clear();
    BitBtn10->setEnabled(false);
}

// Moves the data set to the record of the current list row and shows its borrower.
void TReserveActionDlg::ListView1Click()
{
    // Clearing first means that a missing row, a closed set or a failed Locate leaves an empty
    // panel instead of the previous borrower.
    ClearBorrower();
    QTreeWidgetItem *row = ListView1->currentItem();
    TClientDataSet *ds = DataSet();
    // Locate is needed for its side effect: it moves the cursor, and the borrowerText calls below
    // read the record it stops on.
    if (!row || !ds->Active() || !ds->Locate(ds->Fields(resId)->FieldName(), row->text(colId).toLongLong()))
        return;
    DM->SetPatronPicture(borrowerText(ds, "PICTURE"), borrowerText(ds, "BARCODE"), Image3);
    StatusLabel->setText(borrowerText(ds, "STATUS"));
    const QString email = borrowerText(ds, "EMAIL");
    Memo1->setPlainText(
        QStringList{borrowerText(ds, "NAME"), borrowerText(ds, "TYPE"), borrowerText(ds, "ADDRESS1"),
                    borrowerText(ds, "CITY") + QStringLiteral(", ") + borrowerText(ds, "STATE") +
                        QLatin1Char(' ') + borrowerText(ds, "ZIP"),
                    borrowerText(ds, "PHONE"), email, borrowerText(ds, "NOTES")}
            .join(QLatin1Char('\n')));
    // An address of blanks only counts as none.
    BitBtn10->setEnabled(!email.trimmed().isEmpty());
}

// Returns the rows in list order. The tree still owns them, so the pointers hold only until the
// rows are deleted.
QList<QTreeWidgetItem *> TReserveActionDlg::tickedRows() const
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << ListView1->topLevelItem(i);
    return out;
}

void TReserveActionDlg::deleteRows(const QList<QTreeWidgetItem *> &rows)
{
    if (rows.isEmpty())
        return;
    // By the reservation's ID, and only a reservation of the item (or kit) shown.
    const bool kit = !BasketId.isEmpty();
    // The statements are built from the row texts before any row is destroyed. The second
    // condition ties each ID to the item or kit on display, so an ID belonging to another one
    // deletes nothing.
    TSqlBatch b;
    for (QTreeWidgetItem *row : rows)
        b.Add(QStringLiteral("DELETE FROM ") + RESERVE + QStringLiteral(" WHERE ID = ? AND ") +
                  (kit ? QStringLiteral("KIT_ID = ?") : QStringLiteral("IDNO = ?")),
              {row->text(colId).toLongLong(), (kit ? BasketId : ItemIdNo).toLongLong()});
    ExecSqlBatch(*DM, b);
    // The rows go after the database work, so an exception there leaves the list as it was. The
    // data set is not queried again and still holds the deleted records.
    for (QTreeWidgetItem *row : rows)
        delete row;
    // The current row may be gone; this shows the new one or empties the panel.
    ListView1Click();
}

// Carries out the chosen action and closes. Every choice ends in accept(), riDoNotLoan included,
// so the result code does not tell them apart; ItemIndex() does.
void TReserveActionDlg::BitBtn1Click()
{
    switch (ItemIndex()) {
    case riLeave: {
        // The copy goes out now: the holds it would have served wait again.
        const QString on = DM->GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
        const QString from = DM->GetFldName(RESERVE, QStringLiteral("AVAILABLEFROM"));
        const QString until = DM->GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
        const bool kit = !BasketId.isEmpty();
        const QDate today = Clock::today();
        TSqlBatch b;
        // Only holds that are open today lose their dates. With today 10 May, one from 8 to 12 May
        // is reset, while one starting 12 May is kept. Null dates fail the comparisons, so waiting
        // reservations are not touched. The values must stay in the order of the question marks.
        b.Add(QStringLiteral("UPDATE ") + RESERVE + QStringLiteral(" SET ") + from +
                  QStringLiteral(" = NULL, ") + until + QStringLiteral(" = NULL WHERE ") +
                  (kit ? QStringLiteral("KIT_ID = ?") : QStringLiteral("IDNO = ?")) +
                  QStringLiteral(" AND ") + until + QStringLiteral(" >= ? AND ") + on +
                  QStringLiteral(" <= ? AND ") + from + QStringLiteral(" <= ?"),
              {(kit ? BasketId : ItemIdNo).toLongLong(), today, today, today});
        ExecSqlBatch(*DM, b);
        break;
    }
    case riDeleteSelected:
        deleteRows(tickedRows());
        break;
    case riDeleteAll: {
        // The rows are collected before deleteRows runs, because deleting while indexing the tree
        // would shift the rows and skip some.
        QList<QTreeWidgetItem *> all;
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
            all << ListView1->topLevelItem(i);
        deleteRows(all);
        break;
    }
    default:
        break;
    }
    accept();
}

// Deletes the ticked reservations and keeps the dialog open, unlike the riDeleteSelected choice.
void TReserveActionDlg::BitBtn2Click()
{
    deleteRows(tickedRows());
}

void TReserveActionDlg::BitBtn10Click()
{
    TClientDataSet *ds = DataSet();
    // One flag per row of the data set, found by the reservation's ID, so that
    // rows deleted from the list are skipped rather than shifting the flags.
    QSet<QString> ticked;
    for (QTreeWidgetItem *row : tickedRows())
        ticked.insert(row->text(colId));
    TEmailDlg3a dlg(this);
    dlg.ADataSet = ds;
    dlg.BookTitle = Edit1->text();
    // The flags must be in the order in which the mail dialog walks the same set, from First to
    // Eof. With three records and only the second ticked, the list is 0, 1, 0. The walk moves the
    // cursor; ListView1Click locates its record again when needed.
    if (ds->Active())
        for (ds->First(); !ds->Eof(); ds->Next())
            dlg.SelectedLst << (ticked.contains(ds->Fields(resId)->AsString()) ? QStringLiteral("1")
                                                                               : QStringLiteral("0"));
    ShowModalForm(&dlg);
}

// Accepting and rejecting both pass through here, so the shared scratch set is closed whichever
// way the dialog ends.
void TReserveActionDlg::done(int r)
{
    DataSet()->Close();
    QDialog::done(r);
}
