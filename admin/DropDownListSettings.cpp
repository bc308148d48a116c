/*
 * Edits drop-down lists column by column: the chosen table selects one of DM's list objects, its
 * columns fill a check list, and the selected row's values and mode appear in the memo and the
 * radio buttons. Check list rows serve as column indexes into the list object, so they must keep
 * the order GetFields gives. Ticks and mode clicks go to the list object at once, while edited
 * memo text waits for Save Items. FLoading mutes the combo box and tick signals while the form
 * fills its own widgets.
 */
#include "DropDownListSettings.h"

#include "ConfirmAction.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "DropDownLists.h"
#include "LayoutFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
// Maps a combo box entry to DM's list object. The order has to match the entries FormShow adds and
// the array in TableOfEntry: entry 2 is BORROWERS in all three. An index of -1, no choice, ends in
// the default and gives null.
TDropDownListClass *listOfEntry(int index)
{
    switch (index) {
    case 0:
        return DM->LibDropdownFieldList;
    case 1:
        return DM->LibNewDropdownFieldList;
    case 2:
        return DM->BorDropdownFieldList;
    case 3:
        return DM->BorNewDropdownFieldList;
    case 4:
        return DM->LibCopiesDropdownFieldList;
    default:
        return nullptr;
    }
}
} // namespace

TDDListForm::TDDListForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dropdown Lists"));
    ComboBox1 = new QComboBox;
    CheckListBox1 = new QListWidget;
    Memo1 = new QPlainTextEdit;
    RadioGroup1 = new QButtonGroup(this);
    auto *modes = new QGroupBox(QStringLiteral("Dropdown List TYPE:"));
    auto *mh = new QHBoxLayout(modes);
    int id = 0;
    // The ids 0, 1 and 2 follow this order and are the mode numbers exchanged through SetListMode
    // and DropdownMode, so reordering the captions would change what a stored mode means.
    for (const char *m : {"Locked", "Editable", "Auto-Add"}) {
        auto *r = new QRadioButton(QLatin1String(m));
        RadioGroup1->addButton(r, id++);
        mh->addWidget(r);
    }
    SaveItemsBtn = new QPushButton(QStringLiteral("Save Items"));
    LoadBtn = new QPushButton(QStringLiteral("Load From File"));
    SaveBtn = new QPushButton(QStringLiteral("Save To File"));
    DeleteAllBtn = new QPushButton(QStringLiteral("Delete All"));
    UpdateBtn = new QPushButton(QStringLiteral("Update From Table"));
    CloseBtn = new QPushButton(QStringLiteral("Close"));

    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Database:")), 0, 0);
    g->addWidget(ComboBox1, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Data Fields (checked fields are drop-down lists):")), 2, 0);
    g->addWidget(CheckListBox1, 3, 0, 3, 1);
    g->addWidget(modes, 0, 1, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Dropdown List Items:")), 2, 1);
    g->addWidget(Memo1, 3, 1);
    auto *b = new QHBoxLayout;
    for (QPushButton *p : {SaveItemsBtn, LoadBtn, SaveBtn, DeleteAllBtn, UpdateBtn})
        b->addWidget(p);
    g->addLayout(b, 4, 1);
    auto *c = new QHBoxLayout;
    c->addStretch(1);
    c->addWidget(CloseBtn);
    g->addLayout(c, 5, 1);
    resize(760, 520);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            ComboBox1Change();
    });
    // Not held back by FLoading: clearing the list leaves no current row, and CheckListBox1Click
    // returns on -1.
    connect(CheckListBox1, &QListWidget::currentRowChanged, this, [this] { CheckListBox1Click(); });
    // itemChanged reports program changes as well as user ticks. Without the test, showing the
    // stored ticks would create and remove lists.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem *it) {
        if (!FLoading)
            CheckListBox1ClickCheck(CheckListBox1->row(it));
    });
    // idClicked comes from user clicks and not from setChecked, so showing a column's mode does
    // not write it back.
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
    connect(SaveItemsBtn, &QPushButton::clicked, this, [this] { SaveItemsBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(DeleteAllBtn, &QPushButton::clicked, this, [this] { DeleteAllBtnClick(); });
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TDDListForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog can get more than one show event; a second FormShow would reset the chosen table
    // and drop unsaved memo text.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TDDListForm::FormShow()
{
    ApplyFormFont(this, DM->FontLarge);
    // Adding the first entry already changes the index, so the signal is muted and the table is
    // loaded once, by the explicit call at the end.
    FLoading = true;
    ComboBox1->clear();
    ComboBox1->addItems({INVENTORY, INVENTORY_NEW, QStringLiteral("BORROWERS"),
                         QStringLiteral("BORROWERS_NEW"), QStringLiteral("ITEMS")});
    ComboBox1->setCurrentIndex(0);
    FLoading = false;
    ComboBox1Change();
}

QString TDDListForm::TableOfEntry(int index) const
{
    const QString tables[] = {INVENTORY, INVENTORY_NEW, BORROWERS, BORROWERS_NEW, ITEMS};
    return index >= 0 && index < 5 ? tables[index] : QString();
}

// Gives -1 for no list as well as for no selected row, so a caller that has ruled out negative
// values may use lst without a null test.
int TDDListForm::current() const
{
    return lst ? CheckListBox1->currentRow() : -1;
}

void TDDListForm::ComboBox1Change()
{
    // The first list object stands for all five: while it is null, DM is asked to create the
    // lists.
    if (!DM->LibDropdownFieldList)
        DM->CreateDropdownLists();
    lst = listOfEntry(ComboBox1->currentIndex());
    FLoading = true;
    CheckListBox1->clear();
    Memo1->clear();
    if (lst) {
        QStringList names;
        lst->GetFields(&names);
        // Row i is column i of lst. Sorting the widget would make ticks and items land on other
        // columns.
        for (int i = 0; i < names.size(); ++i) {
            auto *it = new QListWidgetItem(names[i], CheckListBox1);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(lst->IsDropdown(i) ? Qt::Checked : Qt::Unchecked);
        }
    }
    FLoading = false;
}

void TDDListForm::CheckListBox1Click()
{
    const int i = current();
    if (i < 0)
        return;
    QStringList items;
    lst->GetListItems(i, items);
    Memo1->setPlainText(items.join(QLatin1Char('\n')));
    // A column without a list shows button 0, Locked. A mode that has no button leaves the choice
    // as it was.
    if (QAbstractButton *b = RadioGroup1->button(lst->IsDropdown(i) ? lst->DropdownMode(i) : 0))
        b->setChecked(true);
}

// Works on the row whose tick changed, which need not be the selected one; the memo and mode are
// therefore reloaded only when the two are the same.
void TDDListForm::CheckListBox1ClickCheck(int row)
{
    if (!lst || row < 0 || row >= lst->FieldCount())
        return;
    QListWidgetItem *it = CheckListBox1->item(row);
    if (it->checkState() == Qt::Checked) {
        if (!lst->CanBeDropdownList(row)) {
            MessageDlg(
                QStringLiteral("WARNING! Only Single-line Character Fields can become dropdown lists!"),
                mtWarning, mbOK);
            // Taking the tick back fires itemChanged again. Unmuted, it would come in here as an
            // untick and call RemoveList for a list that was not created.
            FLoading = true;
            it->setCheckState(Qt::Unchecked);
            FLoading = false;
            return;
        }
        lst->CreateList(row, 1);
    } else {
        lst->RemoveList(row);
    }
    if (row == CheckListBox1->currentRow())
        CheckListBox1Click();
}

void TDDListForm::RadioGroup1Click()
{
    const int i = current();
    // A click made while the column has no list is not stored.
    if (i >= 0 && lst->IsDropdown(i))
        lst->SetListMode(i, RadioGroup1->checkedId());
}

// Splitting an empty text would give one empty item, so that case returns no items. A final line
// break does count: A, B and a break after B give three items, the last one empty.
QStringList TDDListForm::MemoLines() const
{
    const QString text = Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TDDListForm::SaveItemsBtnClick()
{
    const int i = current();
    if (i < 0)
        return;
    if (!lst->IsDropdown(i)) {
        MessageDlg(QStringLiteral("You have to check this item first in order to create a Dropdown List!"),
                   mtWarning, mbOK);
        return;
    }
    lst->AssignListItems(i, MemoLines());
}

void TDDListForm::DeleteAllBtnClick()
{
    const int i = current();
    if (i < 0)
        return;
    TConfirmForm confirm(this);
    confirm.Label1->setText(QStringLiteral("Are you sure you want to delete all items?"));
    if (ShowModalForm(&confirm) != mrOk)
        return;
    Memo1->clear();
    lst->ClearList(i);
}

void TDDListForm::UpdateBtnClick()
{
    const int i = current();
    if (i < 0)
        return;
    const QString column = CheckListBox1->item(i)->text();
    TConfirmForm confirm(this);
    confirm.Label1->setText(QStringLiteral("Are you sure you want to Update ") + column +
                            QStringLiteral(" items from the table?"));
    if (ShowModalForm(&confirm) != mrOk)
        return;
    // Starts from the memo, so unsaved edits are kept. With Fiction in the memo, the table values
    // FICTION, Poetry, poetry and an empty one add just Poetry, because an added value joins lines
    // at once and stops its later duplicates.
    QStringList lines = MemoLines();
    int added = 0;
    {
        setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Runs when this block ends, also if the query throws, so the form is not left disabled.
        // The block closes before the message boxes, which then open with the form enabled and the
        // normal cursor.
        const auto restore = qScopeGuard([this] {
            QApplication::restoreOverrideCursor();
            setEnabled(true);
        });
        // The column comes from the table's own column list, never from typing.
        DM->ExecQueryTmp(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") +
                         TableOfEntry(ComboBox1->currentIndex()));
        TClientDataSet *ds = DM->TmpClientDataSet;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const QString v = ds->Fields(0)->AsString();
            if (v.isEmpty() || v == QLatin1String(" ") || lines.contains(v, Qt::CaseInsensitive))
                continue;
            lines << v;
            ++added;
        }
        ds->Close();
    }
    if (added == 0) {
        MessageDlg(QStringLiteral("No items added."), mtInformation, mbOK);
        return;
    }
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // On No the merged lines stay in the memo alone. On Yes a column without a tick is still
    // turned down by SaveItemsBtnClick.
    if (MessageDlg(QString::number(added) + QStringLiteral(" items added. Do you want to save them?"),
                   mtConfirmation, mbYesNo) == mrYes)
        SaveItemsBtnClick();
}

// Fills the memo only; the list object changes when the items are saved. A file that cannot be
// opened, or that has no lines, leaves the memo as it is.
void TDDListForm::LoadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QStringList lines;
    QTextStream ts(&f);
    while (!ts.atEnd())
        lines << ts.readLine();
    if (!lines.isEmpty())
        Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

// Writes what the memo shows, saved to the list or not, as UTF-8 with a line break after each
// item. Throws when the file cannot be opened.
void TDDListForm::SaveToFile(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(QString(QStringLiteral("Cannot write ") + path).toStdString());
    for (const QString &l : MemoLines())
        f.write(l.toUtf8() + "\n");
}

void TDDListForm::LoadBtnClick()
{
    const QString p = QFileDialog::getOpenFileName(this, QStringLiteral("Load List Items from Text File"),
                                                   DM->LibraryDataFolder(), QStringLiteral("*.txt"));
    if (!p.isEmpty())
        LoadFromFile(p);
}

void TDDListForm::SaveBtnClick()
{
    QString p = QFileDialog::getSaveFileName(this, QStringLiteral("Save List Items to Text File"),
                                             DM->LibraryDataFolder(), QStringLiteral("*.txt"));
    if (p.isEmpty())
        return;
    // A typed name genres becomes genres.txt, while genres.lst keeps its ending.
    if (QFileInfo(p).suffix().isEmpty())
        p += QStringLiteral(".txt");
    SaveToFile(p);
}
