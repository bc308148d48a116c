/*
 * Lets the user edit the search window's settings on four tabs: general, search, grid layout and
 * print. The constructor only builds the controls; the creator then sets the public fields, and
 * the first show copies them into the controls. On the grid and print tabs, ticking a field adds a
 * row to the chosen list beside it and unticking removes it, while the rows' order and widths are
 * edited there. OK checks the grid widths, then writes the two chosen lists through the pointers
 * GridFields, GridWidths and PrintFields, a null one being skipped. The other choices stay in the
 * controls, and Cancel writes nothing.
 */
#include "SearchOptions.h"

#include "DataModule.h"
#include "Dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

// The width cell of a chosen list, edited in place; other cells are not.
class TWidthDelegate : public QStyledItemDelegate {
public:
    TWidthDelegate(std::function<bool(QChar)> allow, QObject *parent)
        : QStyledItemDelegate(parent), FAllow(std::move(allow))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        return index.column() == 0 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }

protected:
    // Sees the keys of the open cell editor and swallows printable characters the form's test
    // refuses. Control characters such as Enter or Escape pass on, since the base class commits or
    // closes the editor on them. Pasted text is not tested here, so the widths are checked again
    // on OK.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent *>(e)->text();
            if (!t.isEmpty() && t.at(0).unicode() >= 32 && !FAllow(t.at(0)))
                return true;
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

private:
    std::function<bool(QChar)> FAllow;
};

QListWidget *checkList()
{
    auto *l = new QListWidget;
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

// Column 0 holds the width and column 1 the field name; the delegate, toggleChosen and the OK
// handler rely on this order.
QTreeWidget *chosenList()
{
    auto *t = new QTreeWidget;
    t->setRootIsDecorated(false);
    t->setAllColumnsShowFocus(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setHeaderLabels({QStringLiteral("Width"), QStringLiteral("Field")});
    t->setColumnWidth(0, 60);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::SelectedClicked);
    return t;
}

// Setting flags and check states raises itemChanged, so a caller must hold FFilling while it fills
// a list wired to a chosen list.
void fillCheckList(QListWidget *l, const QStringList &items, const QStringList &ticked)
{
    l->clear();
    for (const QString &s : items) {
        auto *it = new QListWidgetItem(s, l);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(ticked.contains(s) ? Qt::Checked : Qt::Unchecked);
    }
}

// A negative position appends. The row must be made editable here, as tree items are not by
// default; the tree then owns it.
void addChosen(QTreeWidget *t, const QString &width, const QString &name, int at = -1)
{
    auto *it = new QTreeWidgetItem({width, name});
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    if (at < 0)
        t->addTopLevelItem(it);
    else
        t->insertTopLevelItem(at, it);
}

// A ticked field goes to the end with the default width. Unticking discards its row, so a field
// set to 120 and ticked again comes back last with the default.
void toggleChosen(QTreeWidget *t, QListWidgetItem *item, const QString &width)
{
    if (item->checkState() == Qt::Checked) {
        addChosen(t, width, item->text());
        return;
    }
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->text(1) == item->text()) {
            // Taking the row out of the tree passes its ownership to the caller, hence the delete.
            delete t->takeTopLevelItem(i);
            return;
        }
}

// Moves the selected row by delta places; without a selection, or at either end, nothing happens.
void moveChosen(QTreeWidget *t, int delta)
{
    QTreeWidgetItem *cur = t->currentItem();
    if (!cur || !cur->isSelected())
        return;
    const int i = t->indexOfTopLevelItem(cur);
    const int j = i + delta;
    if (j < 0 || j >= t->topLevelItemCount())
        return;
    QTreeWidgetItem *it = t->takeTopLevelItem(i);
    // The target index also holds after the removal: in A, B, C, moving A by 1 leaves B, C, and
    // inserting at 1 gives B, A, C.
    t->insertTopLevelItem(j, it);
    // A removed row loses its selection, so it is selected again and the next click moves the same
    // row.
    t->setCurrentItem(it);
    it->setSelected(true);
    t->setFocus();
}

// An empty or unknown text leaves the box without a choice, as findText gives -1 for it.
void selectText(QComboBox *cb, const QString &text)
{
    cb->setCurrentIndex(text.isEmpty() ? -1 : cb->findText(text));
}

QComboBox *dropDown()
{
    auto *cb = new QComboBox;
    cb->setMinimumWidth(200);
    return cb;
}

// Each button's id is its position in items, which lets FormShow find the button by TopTab. The
// list must not be empty, because button 0 is checked at the end.
QButtonGroup *radioGroup(QGroupBox *box, const QStringList &items)
{
    auto *g = new QButtonGroup(box);
    auto *v = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i));
        g->addButton(r, i);
        v->addWidget(r);
    }
    g->button(0)->setChecked(true);
    return g;
}

} // namespace

// Builds the pages and wires the controls. Only the style names are loaded here; the field lists
// wait for FormShow, since AllFields is set after construction.
TSOptForm::TSOptForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SOptForm"));
    setWindowTitle(QStringLiteral("Options"));
    setFont(QFont(QStringLiteral("Segoe UI"), font().pointSize()));
    resize(697, 585);
    auto *outer = new QHBoxLayout(this);
    PageControl1 = new QTabWidget;
    outer->addWidget(PageControl1, 1);
    auto *buttons = new QVBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"));
    BitBtn1->setDefault(true);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    outer->addLayout(buttons);

    // General.
    auto *general = new QWidget;
    auto *gv = new QVBoxLayout(general);
    auto *rg = new QGroupBox(QStringLiteral("Default Search :"));
    RadioGroup1 = radioGroup(
        rg, {QStringLiteral("Simple Search"), QStringLiteral("Advanced Search"), QStringLiteral("Browse")});
    gv->addWidget(rg);
    auto *gf = new QFormLayout;
    DefSortCB = dropDown();
    ViewCB = dropDown();
    SearchSkinCB = dropDown();
    gf->addRow(QStringLiteral("Default Sort Field :"), DefSortCB);
    gf->addRow(QStringLiteral("View Template :"), ViewCB);
    gf->addRow(QStringLiteral("Search Module Style :"), SearchSkinCB);
    gv->addLayout(gf);
    gv->addStretch();
    PageControl1->addTab(general, QStringLiteral("General"));

    // Search.
    auto *search = new QWidget;
    auto *sv = new QGridLayout(search);
    auto *simple = new QGroupBox(QStringLiteral("Simple Search : "));
    auto *sf = new QFormLayout(simple);
    for (int i = 0; i < 4; ++i) {
        SSCB[i] = dropDown();
        sf->addRow(QStringLiteral("Simple Search Field %1 :").arg(i + 1), SSCB[i]);
    }
    auto *browse = new QGroupBox(QStringLiteral("Browse Search : "));
    auto *bf = new QFormLayout(browse);
    for (int i = 0; i < 3; ++i) {
        BSCB[i] = dropDown();
        bf->addRow(QStringLiteral("Browse Search Field %1 :").arg(i + 1), BSCB[i]);
    }
    auto *adv = new QGroupBox(QStringLiteral("Advanced Search : "));
    auto *ag = new QGridLayout(adv);
    CheckListBox2 = checkList();
    KeywordLB = checkList();
    ag->addWidget(new QLabel(QStringLiteral("Advanced Search Fields :")), 0, 0);
    ag->addWidget(new QLabel(QStringLiteral("\"KEYWORD\" Field :")), 0, 1);
    ag->addWidget(CheckListBox2, 1, 0);
    ag->addWidget(KeywordLB, 1, 1);
    sv->addWidget(simple, 0, 0);
    sv->addWidget(browse, 0, 1);
    sv->addWidget(adv, 1, 0, 1, 2);
    PageControl1->addTab(search, QStringLiteral("Search"));

    // Grid Layout and Print: all fields, the chosen ones, Move Up/Dn, Clear.
    auto chooser = [](const QString &title, const QString &chosenLabel, QListWidget *&all,
                      QTreeWidget *&chosen, QPushButton *&up, QPushButton *&dn, QPushButton *&clear) {
        // The controls are created into the caller's pointers, so one routine lays out both
        // chooser pages.
        auto *box = new QGroupBox(title);
        auto *g = new QGridLayout(box);
        all = checkList();
        chosen = chosenList();
        up = new QPushButton(QStringLiteral("Move Up"));
        dn = new QPushButton(QStringLiteral("Move Dn"));
        clear = new QPushButton(QStringLiteral("Clear"));
        g->addWidget(new QLabel(QStringLiteral("All Fields :")), 0, 0);
        g->addWidget(new QLabel(chosenLabel), 0, 1);
        g->addWidget(all, 1, 0);
        g->addWidget(chosen, 1, 1);
        auto *b = new QVBoxLayout;
        b->addWidget(up);
        b->addWidget(dn);
        b->addWidget(clear);
        b->addStretch();
        g->addLayout(b, 1, 2);
        return box;
    };
    auto *grid = new QWidget;
    auto *grv = new QVBoxLayout(grid);
    grv->addWidget(chooser(QStringLiteral("Grid Fields : "), QStringLiteral("Grid Fields :"), CheckListBox1,
                           ListView1, BitBtn3, BitBtn4, BitBtn5));
    PageControl1->addTab(grid, QStringLiteral("Grid Layout"));
    auto *print = new QWidget;
    auto *pv = new QVBoxLayout(print);
    // The buttons' numbers run downwards on this page: BitBtn8 moves up, BitBtn7 moves down and
    // BitBtn6 clears.
    pv->addWidget(chooser(QStringLiteral("Print Fields : "), QStringLiteral("Print Fields :"), PrintFieldsLB,
                          PrintLV, BitBtn8, BitBtn7, BitBtn6));
    auto *po = new QGroupBox(QStringLiteral("Page Orientation : "));
    PgOrientRG = radioGroup(po, {QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    pv->addWidget(po);
    PageControl1->addTab(print, QStringLiteral("Print"));

    // A view does not own its delegate, so the form is made the parent and deletes it.
    ListView1->setItemDelegate(new TWidthDelegate([this](QChar c) { return ListView1KeyPress(c); }, this));
    PrintLV->setItemDelegate(new TWidthDelegate([this](QChar c) { return PrintLVKeyPress(c); }, this));
    // Keeps Enter pressed in the print list from reaching the dialog, where it would press the
    // default OK button.
    PrintLV->installEventFilter(this);

    // itemChanged also fires while the program fills the list; the handlers tell the two cases
    // apart by FFilling.
    connect(CheckListBox1, &QListWidget::itemChanged, this, &TSOptForm::CheckListBox1ClickCheck);
    connect(PrintFieldsLB, &QListWidget::itemChanged, this, &TSOptForm::PrintFieldsLBClickCheck);
    connect(BitBtn3, &QPushButton::clicked, this, &TSOptForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TSOptForm::BitBtn4Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TSOptForm::BitBtn8Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TSOptForm::BitBtn7Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TSOptForm::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TSOptForm::BitBtn6Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TSOptForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // The style names the server offers.
    if (DM)
        SearchSkinCB->addItems(DM->SkinLst);
}

// Only the first show fills the controls; showing the window again keeps what the user has edited.
void TSOptForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TSOptForm::FormShow()
{
    // Without this flag each box ticked below would add its field to the chosen list a second
    // time.
    FFilling = true;
    selectText(SearchSkinCB, DM ? DM->SearchSkin : QString());
    for (QComboBox *cb : {DefSortCB, SSCB[0], SSCB[1], SSCB[2], SSCB[3], BSCB[0], BSCB[1], BSCB[2]}) {
        cb->clear();
        cb->addItems(AllFields);
    }
    selectText(DefSortCB, DefSortField);
    for (int i = 0; i < 4; ++i)
        selectText(SSCB[i], SS[i]);
    for (int i = 0; i < 3; ++i)
        selectText(BSCB[i], BS[i]);

    ListView1->clear();
    QStringList gridNames;
    if (GridFields)
        for (int i = 0; i < GridFields->size(); ++i) {
            // A field without a stored width gets 80: with three fields and two widths, the third
            // shows 80.
            addChosen(ListView1, QString::number(GridWidths ? GridWidths->value(i, 80) : 80),
                      GridFields->at(i));
            gridNames << GridFields->at(i);
        }
    fillCheckList(CheckListBox1, AllFields, gridNames);
    fillCheckList(CheckListBox2, AllFields, SearchFields);
    fillCheckList(KeywordLB, AllFields, KeywordFields);

    ViewCB->clear();
    if (DM) {
        QStringList views;
        DM->GetViewList(&views, INVENTORY);
        ViewCB->addItems(views);
    }
    // With no template set, the box stays on the first view, because a combo box makes its first
    // added item current.
    if (!ViewTemplate.isEmpty())
        selectText(ViewCB, ViewTemplate);

    PrintLV->clear();
    QStringList printNames;
    if (PrintFields)
        for (const QString &e : *PrintFields) {
            // An entry is split at its first "=": "TITLE=2.5" gives the width 2.5 and the name
            // TITLE. Without "=" the width cell is empty and is saved as 1.0.
            addChosen(PrintLV, e.section(QLatin1Char('='), 1), e.section(QLatin1Char('='), 0, 0));
            printNames << e.section(QLatin1Char('='), 0, 0);
        }
    fillCheckList(PrintFieldsLB, AllFields, printNames);

    // A tab number out of range is brought to the nearest end, so 5 selects Browse and -1 Simple
    // Search.
    if (QAbstractButton *b = RadioGroup1->button(qBound(0, TopTab, 2)))
        b->setChecked(true);
    PageControl1->setCurrentIndex(0);
    FFilling = false;
}

void TSOptForm::CheckListBox1ClickCheck(QListWidgetItem *item)
{
    if (!FFilling && item)
        toggleChosen(ListView1, item, QStringLiteral("80"));
}

void TSOptForm::PrintFieldsLBClickCheck(QListWidgetItem *item)
{
    if (!FFilling && item)
        toggleChosen(PrintLV, item, QStringLiteral("2.5"));
}

void TSOptForm::BitBtn3Click()
{
    moveChosen(ListView1, -1);
}

void TSOptForm::BitBtn4Click()
{
    moveChosen(ListView1, 1);
}

void TSOptForm::BitBtn8Click()
{
    moveChosen(PrintLV, -1);
}

void TSOptForm::BitBtn7Click()
{
    moveChosen(PrintLV, 1);
}

void TSOptForm::BitBtn5Click()
{
    ListView1->clear();
}

void TSOptForm::BitBtn6Click()
{
    PrintLV->clear();
}

// Only digits and Backspace pass, which keeps signs and decimal points out of the pixel widths.
bool TSOptForm::ListView1KeyPress(QChar ch)
{
    return ch == QChar(8) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
}

bool TSOptForm::PrintLVKeyPress(QChar ch)
{
    if (ch.unicode() > 255)
        return false;
    // Both "." and the locale's own decimal sign may be typed; NormalPrintWidth later turns the
    // latter into ".".
    return ListView1KeyPress(ch) || ch == QLatin1Char('.') || ch == QLocale().decimalPoint().at(0);
}

bool TSOptForm::PrintLVKeyDown(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool TSOptForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == PrintLV && e->type() == QEvent::KeyPress && PrintLVKeyDown(static_cast<QKeyEvent *>(e)->key()))
        return true;
    return QDialog::eventFilter(o, e);
}

// The names come back in the list's order, not in the order they were ticked.
QStringList TSOptForm::Checked(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

// Returns the width with "." as its decimal sign, so the stored setting does not depend on the
// locale. Where the comma is the decimal sign "2,5" becomes "2.5"; empty text, letters, zero and
// negative numbers become "1.0". A valid width keeps its digits as typed.
QString TSOptForm::NormalPrintWidth(const QString &typed)
{
    QString w = typed.trimmed();
    const QString sep = QLocale().decimalPoint();
    if (sep != QLatin1String("."))
        w.replace(sep, QStringLiteral("."));
    bool ok = false;
    const double v = QLocale::c().toDouble(w, &ok);
    if (!ok || v <= 0)
        return QStringLiteral("1.0");
    return w;
}

// Works in two passes, so a refused width leaves the caller's lists unchanged and the window open.
void TSOptForm::BitBtn1Click()
{
    // Every grid width must be a whole number before the lists are touched.
    QList<int> widths;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = ListView1->topLevelItem(i);
        bool ok = false;
        const int w = it->text(0).trimmed().toInt(&ok);
        // Empty text, "12.5" and "-3" are refused, while 0 is allowed. The Grid Layout tab, index
        // 2, comes forward with the row at fault before the message appears.
        if (!ok || w < 0) {
            PageControl1->setCurrentIndex(2);
            ListView1->setCurrentItem(it);
            MessageDlg(QStringLiteral("Please, enter the width of ") + it->text(1) +
                           QStringLiteral(" in pixels as a whole number."),
                       mtError, mbOK);
            return;
        }
        widths << w;
    }
    if (GridFields) {
        GridFields->clear();
        if (GridWidths)
            GridWidths->clear();
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            *GridFields << ListView1->topLevelItem(i)->text(1);
            // Names and widths are written in the same row order, so equal indexes belong
            // together.
            if (GridWidths)
                *GridWidths << widths.at(i);
        }
    }
    if (PrintFields) {
        PrintFields->clear();
        for (int i = 0; i < PrintLV->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = PrintLV->topLevelItem(i);
            *PrintFields << it->text(1) + QLatin1Char('=') + NormalPrintWidth(it->text(0));
        }
    }
    done(mrOk);
}
