/*
 * Edits an ordered list of sort fields kept as text lines of the form name=type, with a trailing ~
 * for descending. FormShow parses the opener's SFieldList into the rows of ListView1, the buttons
 * change only those rows, and OK writes them back in row order; until then the opener's list is
 * untouched. The fields on offer come from the data sets the opener assigns, which must be set
 * before the dialog is shown.
 */
#include "SortOptions.h"

#include "ClientDataSet.h"
#include "Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Memo fields are left out and cannot be chosen for sorting. A null data set gives an empty list.
QStringList SortableFields(const TClientDataSet *ds)
{
    QStringList l;
    if (ds)
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->DataType() != FieldType::Memo)
                l << ds->Fields(i)->FieldName();
    return l;
}

} // namespace

// Builds and connects the controls; the fields and rows are filled in by FormShow.
TSortForm::TSortForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SortForm"));
    setWindowTitle(QStringLiteral("Default Sort Options"));
    CheckBox1 = new QCheckBox(QStringLiteral("Show Only Grid Fields"), this);
    Label1 = new QLabel(QStringLiteral("Select Field :"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMaxVisibleItems(20);
    AddBtn = new QPushButton(QStringLiteral("Add to Sort Fields"), this);
    ListView1 = new QTreeWidget(this);
    ListView1->setHeaderLabels(
        {QStringLiteral("Sort Field"), QStringLiteral("Type"), QStringLiteral("Desc")});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    DescCB = new QCheckBox(QStringLiteral("Descending"), this);
    UpBtn = new QPushButton(QStringLiteral("Move Up"), this);
    DownBtn = new QPushButton(QStringLiteral("Move Down"), this);
    DelBtn = new QPushButton(QStringLiteral("Delete"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(CheckBox1, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(ComboBox1, 1, 1);
    grid->addWidget(AddBtn, 1, 2);
    grid->addWidget(ListView1, 2, 0, 1, 2);
    auto *side = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(DescCB), static_cast<QWidget *>(UpBtn),
                       static_cast<QWidget *>(DownBtn), static_cast<QWidget *>(DelBtn)})
        side->addWidget(w);
    side->addStretch();
    grid->addLayout(side, 2, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    grid->addLayout(bottom, 3, 0, 1, 3);
    resize(520, 400);

    connect(CheckBox1, &QCheckBox::clicked, this, &TSortForm::CheckBox1Click);
    connect(AddBtn, &QPushButton::clicked, this, &TSortForm::AddBtnClick);
    connect(ListView1, &QTreeWidget::currentItemChanged, this, &TSortForm::ListView1SelectItem);
    // toggled also fires when the program sets the box, unlike clicked; FSettingDesc exists to
    // tell the two apart.
    connect(DescCB, &QCheckBox::toggled, this, &TSortForm::DescCBClick);
    connect(UpBtn, &QPushButton::clicked, this, &TSortForm::UpBtnClick);
    connect(DownBtn, &QPushButton::clicked, this, &TSortForm::DownBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TSortForm::DelBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TSortForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Each show reloads the rows from SFieldList, so changes not confirmed with OK are dropped when
// the dialog is shown again.
void TSortForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Gives the type word stored after the equals sign. The four number types share one word; an
// unknown field or another type gives empty text.
QString TSortForm::SortTypeOf(const TClientDataSet *ds, const QString &name)
{
    const TField *f = ds ? ds->FindField(name) : nullptr;
    if (!f)
        return {};
    switch (f->DataType()) {
    case FieldType::String:
        return QStringLiteral("Text");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::BCD:
        return QStringLiteral("Numeric");
    default:
        return {};
    }
}

void TSortForm::FormShow()
{
    CheckBox1->setVisible(GridCDS != nullptr);
    ListView1->clear();
    if (SFieldList)
        for (const QString &line : *SFieldList) {
            // "Title=Text~" becomes the name Title, the type Text and Y in the Desc column. A line
            // without an equals sign is taken as a bare name, ascending and with no type.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? line : line.left(eq);
            QString type = eq < 0 ? QString() : line.mid(eq + 1);
            // The mark is noted before it is cut off, so that the Type column holds the plain
            // word.
            const bool desc = type.endsWith(QLatin1Char('~'));
            if (desc)
                type.chop(1);
            new QTreeWidgetItem(ListView1, {name, type, desc ? QStringLiteral("Y") : QString()});
        }
    // Kept in a member so that fillFields can return to the full list when the grid filter is
    // switched off. The second set's fields follow the first's when copies are sorted.
    FAllFields = SortableFields(CDS);
    if (IsCopies && CDS2)
        FAllFields << SortableFields(CDS2);
    fillFields(false);
}

// Refills the combo box from the grid's data set or from the full list; the rows already chosen
// are not affected.
void TSortForm::fillFields(bool gridOnly)
{
    ComboBox1->clear();
    ComboBox1->addItems(gridOnly ? SortableFields(GridCDS) : FAllFields);
}

void TSortForm::CheckBox1Click()
{
    fillFields(CheckBox1->isChecked());
}

void TSortForm::AddBtnClick()
{
    if (ComboBox1->count() == 0)
        return;
    const QString name = ComboBox1->currentText();
    // A field may appear once; the names are compared without regard to case and a repeat is
    // ignored.
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->text(0).compare(name, Qt::CaseInsensitive) == 0)
            return;
    // Finds the set that supplies the type. For copies CDS2 is asked first, so it decides when
    // both sets have a field of that name. A name found in neither set, which the grid's list
    // could offer, is not added.
    const TClientDataSet *from = nullptr;
    if (IsCopies && CDS2 && CDS2->FindField(name))
        from = CDS2;
    else if (CDS && CDS->FindField(name))
        from = CDS;
    if (!from)
        return;
    // The tree takes ownership of the new row, which goes to the end and starts as ascending.
    new QTreeWidgetItem(ListView1, {name, SortTypeOf(from, name), QString()});
}

void TSortForm::ListView1SelectItem()
{
    const QTreeWidgetItem *it = ListView1->currentItem();
    if (!it)
        return;
    // setChecked emits toggled when the state changes; the flag makes DescCBClick ignore it, so
    // that merely selecting a row never writes to one.
    FSettingDesc = true;
    DescCB->setChecked(it->text(2) == QLatin1String("Y"));
    FSettingDesc = false;
}

void TSortForm::DescCBClick()
{
    if (FSettingDesc)
        return;
    if (QTreeWidgetItem *it = ListView1->currentItem())
        it->setText(2, DescCB->isChecked() ? QStringLiteral("Y") : QString());
}

// Moves the row at a to b, which for neighbours is a swap. From A, B, C, the call (2, 1) takes out
// C and puts it back at 1: A, C, B. Taking the row out changes the current item, so it is selected
// again and the same button can be pressed repeatedly.
void TSortForm::swapRows(int a, int b)
{
    QTreeWidgetItem *it = ListView1->takeTopLevelItem(a);
    ListView1->insertTopLevelItem(b, it);
    ListView1->setCurrentItem(it);
    ListView1->setFocus();
}

// Without a current row the index is -1, and the first row is 0; neither can move up.
void TSortForm::UpBtnClick()
{
    const int row = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (row > 0)
        swapRows(row, row - 1);
}

void TSortForm::DownBtnClick()
{
    const int row = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    // The lower bound shuts out the missing selection, the upper one the last row.
    if (row >= 0 && row < ListView1->topLevelItemCount() - 1)
        swapRows(row, row + 1);
}

void TSortForm::DelBtnClick()
{
    const int row = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    if (row < 0)
        return;
    // Taking the row out hands its ownership to this method, which therefore deletes it.
    delete ListView1->takeTopLevelItem(row);
    const int n = ListView1->topLevelItemCount();
    // The row that moved up into the gap is selected, or the new last one. Deleting row 2 of three
    // leaves two rows, and min(2, 1) picks row 1.
    if (n > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(std::min(row, n - 1)));
    else
        ListView1->setCurrentItem(nullptr);
    ListView1->setFocus();
}

void TSortForm::OKBtnClick()
{
    // The list is emptied first and rebuilt from the rows, in the format FormShow reads: Title,
    // Text and Y give "Title=Text~". With no rows it ends up empty.
    if (SFieldList) {
        SFieldList->clear();
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = ListView1->topLevelItem(i);
            *SFieldList << it->text(0) + QLatin1Char('=') + it->text(1) +
                               (it->text(2) == QLatin1String("Y") ? QStringLiteral("~") : QString());
        }
    }
    done(mrOk);
}
