/*
 * Lays out the data entry pages of one table and stores them as its .frm file. FldList runs
 * parallel to the rows of ListView1, PageList runs parallel to the tabs, and a tick means that the
 * column stands on some page. FormShow, which needs TableName set before the first show, reads the
 * file into PageList and draws the previews; ticks, moves and page buttons then change PageList
 * and redraw through placeFields, and Save formats PageList. For INVENTORY the unit columns start
 * at row CopyFirstField and their pages at tab CopyFirstTab, behind the item pages; -1 means there
 * are none.
 */
#include "EntryFormDesigner.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "EntryForm.h"
#include "LayoutFiles.h"
#include "SettingsSmallDialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

const QString TDataEntryForm::CopyFieldsEntry = QStringLiteral("=== COPY FIELDS ===");
const QString TDataEntryForm::HelpUrl =
    QStringLiteral("https://quen.example.org/help/entry-form-designer.htm");

namespace {
// Pixel measures of the preview. A one-line control advances by kStep, a memo by kMemoStep, which
// is kMemoHeight plus a gap of 8. The overflow test in placeFields uses its own numbers, so a
// change here has to be weighed against it.
constexpr int kPagesWidth = 560, kPagesHeight = 440, kLeft = 8, kTop = 8, kStep = 28, kMemoHeight = 100,
              kMemoStep = 108, kNarrow = 120;
// Dynamic property on each preview control that holds its row in ListView1; eventFilter uses it to
// get from a click to the column.
constexpr const char *kRowProperty = "FieldRow";

// A null field, which sampleField returns for an unknown column, counts as no date.
bool isDate(const TField *f)
{
    return f && f->DataType() == FieldType::Date;
}
} // namespace

TDataEntryForm::TDataEntryForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Entry Form Designer"));
    ListView1 = new QTreeWidget;
    ListView1->setHeaderLabels({QStringLiteral("Field Name")});
    ListView1->setRootIsDecorated(false);
    ListView1->setMinimumWidth(230);
    PageControl1 = new QTabWidget;
    PageControl1->setFixedSize(kPagesWidth, kPagesHeight);
    // This first tab is made once, here. buildPages reuses it and removes only the tabs after it.
    PageControl1->addTab(newPageBox(), QStringLiteral("Page 1"));
    PageControl1->widget(0)->setObjectName(QStringLiteral("TabSheet1"));

    AddPageBtn = new QPushButton(QStringLiteral("Add Page"));
    AddCopyPageBtn = new QPushButton(QStringLiteral("Add Copy Page"));
    DeletePageBtn = new QPushButton(QStringLiteral("Delete Page"));
    RenamePageBtn = new QPushButton(QStringLiteral("Rename Page"));
    MoveUpBtn = new QPushButton(QStringLiteral("Move Up"));
    MoveDownBtn = new QPushButton(QStringLiteral("Move Down"));
    SaveBtn = new QPushButton(QStringLiteral("Save"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    HelpBtn = new QPushButton(QStringLiteral("Help"));
    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);

    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Table Fields :")), 0, 0);
    g->addWidget(ListView1, 1, 0);
    g->addWidget(PageControl1, 1, 1);
    auto *pageButtons = new QVBoxLayout;
    for (QPushButton *b : {AddPageBtn, AddCopyPageBtn, DeletePageBtn, RenamePageBtn, MoveUpBtn, MoveDownBtn})
        pageButtons->addWidget(b);
    pageButtons->addStretch(1);
    g->addLayout(pageButtons, 1, 2);
    g->addWidget(
        new QLabel(QStringLiteral("* Click on the check box to remove or insert the field on the form.")), 2,
        0, 1, 3);
    g->addWidget(
        new QLabel(QStringLiteral(
            "* Click on the field name to select it, use the Move buttons to change the field position.")),
        3, 0, 1, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    for (QPushButton *b : {SaveBtn, CancelBtn, HelpBtn})
        bottom->addWidget(b);
    auto *v = new QVBoxLayout(this);
    v->addLayout(g, 1);
    v->addLayout(bottom);
    v->addWidget(StatusBar1);
    // Push buttons in a dialog are auto-default, so Enter would otherwise press one of them,
    // possibly Save.
    for (QPushButton *b : {AddPageBtn, AddCopyPageBtn, DeletePageBtn, RenamePageBtn, MoveUpBtn, MoveDownBtn,
                           SaveBtn, CancelBtn, HelpBtn})
        b->setAutoDefault(false);

    // Also fires when the program sets a tick; ListView1Check ignores those by way of FChecking.
    connect(ListView1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { ListView1Check(item); });
    connect(AddPageBtn, &QPushButton::clicked, this, [this] { AddPageBtnClick(); });
    connect(AddCopyPageBtn, &QPushButton::clicked, this, [this] { AddCopyPageBtnClick(); });
    connect(DeletePageBtn, &QPushButton::clicked, this, [this] { DeletePageBtnClick(); });
    connect(RenamePageBtn, &QPushButton::clicked, this, [this] { RenamePageBtnClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { DM->DisplayHelp(HelpUrl); });
}

// The dataset belongs to DM and is opened by FormShow, so it is closed only if the form was shown.
// DM itself may already be gone.
TDataEntryForm::~TDataEntryForm()
{
    if (DM && FShown)
        DM->ClientDataSet3->Close();
}

void TDataEntryForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// ---- Tables ----

bool TDataEntryForm::isInventory() const
{
    return TableName == INVENTORY;
}

// Selects the Item or the Borrower variant of the file format. Reading and saving both ask here
// and so use the same one.
bool TDataEntryForm::isItemTable() const
{
    return TableName == INVENTORY || TableName == ITEMS || TableName == INVENTORY_NEW ||
           TableName == INVENTORY_LOST;
}

// The table's columns in the order DM holds them. The file refers to columns by position, so Parse
// and Format must be given this same list. An unknown table gives an empty one.
QStringList TDataEntryForm::mainFields() const
{
    if (TableName == INVENTORY)
        return DM->LibFieldList;
    if (TableName == INVENTORY_NEW)
        return DM->LibNewFieldList;
    if (TableName == ITEMS)
        return DM->LibCopiesFieldList;
    if (TableName == BORROWERS)
        return DM->BorFieldList;
    if (TableName == BORROWERS_NEW)
        return DM->BorNewFieldList;
    if (TableName == BORROWERS_OLD)
        return DM->BorOldFieldList;
    if (TableName == INVENTORY_LOST)
        return DM->LibLostFieldList;
    return {};
}

QString TDataEntryForm::FormFileName() const
{
    return DM->LibraryDataFolder() + TableName + QStringLiteral(".frm");
}

bool TDataEntryForm::isUnitPage(int page) const
{
    // A page is either an item page or a unit page as a whole; the unit pages form one run that
    // reaches to the last tab.
    return isInventory() && CopyFirstTab >= 0 && page >= CopyFirstTab;
}

bool TDataEntryForm::isUnitRow(int row) const
{
    // The separator sits at CopyFirstField - 1 and so does not count as a unit row.
    return CopyFirstField >= 0 && row >= CopyFirstField;
}

// A name can occur both among the item columns and among the unit columns, so the search stays
// within one section. With 10 item columns the separator is row 10 and CopyFirstField is 11: item
// names are sought in rows 0 to 9, unit names from 11 on. Returns -1 when the name is absent or
// the table has no unit section.
int TDataEntryForm::FieldRow(const QString &name, bool unitSection) const
{
    const int sep = CopyFirstField >= 0 ? CopyFirstField - 1 : FldList.size();
    const int from = unitSection ? CopyFirstField : 0;
    const int to = unitSection ? FldList.size() : sep;
    if (from < 0)
        return -1;
    for (int i = from; i < to; ++i)
        if (FldList[i] == name)
            return i;
    return -1;
}

bool TDataEntryForm::IsChecked(int row) const
{
    const QTreeWidgetItem *it = ListView1->topLevelItem(row);
    return it && it->checkState(0) == Qt::Checked;
}

// Used for the column's type, which decides the kind of preview control. Null when the query is
// not open or has no such column.
const TField *TDataEntryForm::sampleField(const QString &name) const
{
    return DM->ClientDataSet3->Active() ? DM->ClientDataSet3->FindField(name) : nullptr;
}

// ---- Opening ----

void TDataEntryForm::FormShow()
{
    ApplyFormFont(this, DM->FontLarge);
    // The ticks set from here to the end mirror the file. Were they handled as user clicks,
    // ListView1Check would place the columns a second time.
    FChecking = true;
    CopyFirstField = CopyFirstTab = -1;
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + TableName);
    AddCopyPageBtn->setVisible(isInventory());

    FldList = mainFields();
    if (TableName == INVENTORY) {
        FldList << CopyFieldsEntry;
        // Taken after the separator was added, so it is the row of the first unit column and the
        // separator is the row before it.
        CopyFirstField = FldList.size();
        // IDNO, which joins the two tables in the query below, gets no row in the unit section. If
        // a unit page in the file names it, FieldRow finds nothing and readFormFile skips it.
        for (const QString &f : DM->LibCopiesFieldList)
            if (f != QLatin1String("IDNO"))
                FldList << f;
        // Columns in ReadOnlyFields can be placed like others but are drawn as plain labels.
        // placeFields compares the names without regard to case.
        ReadOnlyFields = {QStringLiteral("ID"),        QStringLiteral("IDNO"),  QStringLiteral("LOANED"),
                          QStringLiteral("PRINT"),     QStringLiteral("AUDIT"), QStringLiteral("MISSING"),
                          QStringLiteral("PRINT_ITEM")};
        if (!DM->ItemTypeField.isEmpty())
            ReadOnlyFields << DM->ItemTypeField;
        ReadOnlyFields << QStringLiteral("KIT_ID");
    } else if (TableName == INVENTORY_NEW) {
        ReadOnlyFields = {QStringLiteral("ID"), QStringLiteral("DATE_ADDED")};
    } else if (TableName == ITEMS) {
        ReadOnlyFields = {QStringLiteral("ID"),     QStringLiteral("IDNO"),  QStringLiteral("DATE_ADDED"),
                          QStringLiteral("LOANED"), QStringLiteral("PRINT"), QStringLiteral("PRINT_ITEM")};
    } else if (TableName == BORROWERS || TableName == BORROWERS_NEW) {
        ReadOnlyFields = {QStringLiteral("BOR_IDNO"), QStringLiteral("DATE_ADDED"), QStringLiteral("PRINT"),
                          QStringLiteral("STATUS")};
    } else if (TableName == BORROWERS_OLD) {
        ReadOnlyFields = {QStringLiteral("ID"), QStringLiteral("BOR_IDNO"), QStringLiteral("DATE_ADDED")};
    } else if (TableName == INVENTORY_LOST) {
        ReadOnlyFields = {QStringLiteral("ID"), QStringLiteral("IDNO"), QStringLiteral("DATE_LOST")};
    } else {
        ReadOnlyFields.clear();
    }
    ListView1->clear();
    // Rows are made in FldList order and must stay so: row numbers are used as FldList indexes
    // throughout.
    for (const QString &f : FldList) {
        auto *it = new QTreeWidgetItem(ListView1, {f});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
    }

    // One row is enough, since the previews show column names and need just the types. The join
    // brings item and unit columns into one dataset, so sampleField can look up both.
    if (isInventory())
        DM->ExecQuery3(QStringLiteral("SELECT A.*, B.* FROM ") + ITEMS + QStringLiteral(" A JOIN ") +
                       INVENTORY + QStringLiteral(" B ON A.IDNO=B.IDNO ROWS 1 TO 1"));
    else
        DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" ROWS 1 TO 1"));

    // The order counts: reading needs FldList and the rows it ticks, and drawing needs the pages
    // read and the dataset open.
    readFormFile();
    buildPages();
    FChecking = false;
}

// The file through the editors' reader: item columns by their position in
// the table, unit columns by their position in the unit table.
void TDataEntryForm::readFormFile()
{
    PageList.clear();
    const QStringList unitFields = DM->LibCopiesFieldList;
    // Without the unit column list, passed as null for other tables, the file is read as having
    // item or borrower columns alone.
    const TEntryFormLayout layout = TEntryFormLayout::Parse(
        TEntryFormLayout::ReadLines(FormFileName()), mainFields(), isInventory() ? &unitFields : nullptr,
        isItemTable() ? TEntryFormLayout::Item : TEntryFormLayout::Borrower);
    for (int p = 0; p < layout.Tabs.size(); ++p) {
        // The layout's CopyFirstTab counts pages of the file, while the member of the same name
        // counts entries of PageList, from which empty pages are left out.
        const bool unit = isInventory() && layout.CopyFirstTab >= 0 && p >= layout.CopyFirstTab;
        TPage page{layout.Tabs[p], {}};
        for (const QString &name : layout.PageFields.value(p)) {
            const int row = FieldRow(name, unit);
            // A column the list does not offer, or one already placed, is skipped.
            if (row >= 0 && !IsChecked(row)) {
                page.Fields << name;
                // The tick doubles as the mark that the column is placed; without it a name
                // repeated on a later page would be taken twice.
                setChecked(row, true);
            }
        }
        // A page that names no column does not appear.
        if (page.Fields.isEmpty())
            continue;
        // Set at the first unit page that is kept. If the file has four pages, units start at page
        // 2 and page 1 is empty, PageList holds pages 0, 2 and 3 and CopyFirstTab becomes 1.
        if (unit && CopyFirstTab < 0)
            CopyFirstTab = PageList.size();
        PageList << page;
    }
    // PageList keeps at least one page, to match the tab that is there from the start.
    if (PageList.isEmpty())
        PageList << TPage{QStringLiteral("Page 1"), {}};
}

// The content widget keeps its own size, because the box does not resize it; placeFields sets its
// height, and the box scrolls when it is taller than the page.
QScrollArea *TDataEntryForm::newPageBox()
{
    auto *box = new QScrollArea;
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(false);
    auto *content = new QWidget;
    content->resize(kPagesWidth - 24, 16);
    box->setWidget(content);
    return box;
}

// Draws PageList onto the tabs and splits pages that are too long. The size is read anew on each
// turn, so a page inserted for the overflow is drawn next and split again if needed. placeFields
// reports an overflow at index 1 or later, so a split page keeps at least one field and the
// splitting comes to an end.
void TDataEntryForm::buildPages()
{
    while (PageControl1->count() > 1) {
        QWidget *w = PageControl1->widget(1);
        PageControl1->removeTab(1);
        delete w;
    }
    for (int p = 0; p < PageList.size(); ++p) {
        if (p == 0)
            PageControl1->setTabText(0, PageList[0].Caption);
        else
            PageControl1->addTab(newPageBox(), PageList[p].Caption);
        const int over = placeFields(p);
        if (over < 0)
            continue;
        // What does not fit goes to a new page right after this one.
        TPage next{QStringLiteral("Page %1").arg(p + 2), PageList[p].Fields.mid(over)};
        PageList[p].Fields = PageList[p].Fields.mid(0, over);
        PageList.insert(p + 1, next);
        // Splitting an item page pushes the unit pages back by one: with CopyFirstTab at 2, a
        // split of page 1 makes it 3. When the first unit page itself is split, the new page
        // follows it and belongs to the units, so the index stays.
        if (CopyFirstTab > p)
            ++CopyFirstTab;
        // The first pass drew the surplus fields too; this one leaves just those the page kept.
        placeFields(p);
    }
    PageControl1->setCurrentIndex(0);
}

// ---- The preview ----

int TDataEntryForm::PageHeight() const
{
    // The height left for fields: the tab bar and a margin of 6 come off the fixed page size.
    return kPagesHeight - PageControl1->tabBar()->sizeHint().height() - 6;
}

// Deletes the controls at once, not by deleteLater, so PageControls cannot find old ones beside
// the new.
void TDataEntryForm::clearPage(int page)
{
    auto *box = qobject_cast<QScrollArea *>(PageControl1->widget(page));
    if (!box || !box->widget())
        return;
    for (QWidget *w : box->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete w;
}

QList<QWidget *> TDataEntryForm::PageControls(int page) const
{
    auto *box = qobject_cast<QScrollArea *>(PageControl1->widget(page));
    if (!box || !box->widget())
        return {};
    QList<QWidget *> out = box->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Position on the page gives the order from top to bottom, whatever order the children were
    // found in.
    std::stable_sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return out;
}

// Redraws one page from PageList and returns the index of the first field that does not fit, or -1
// when they all fit. Controls are made for the surplus fields as well, so a caller that shortens
// the page has to call it again. Memos, dates and numbers get their own shape or width, judged by
// the sample field.
int TDataEntryForm::placeFields(int page)
{
    clearPage(page);
    auto *box = qobject_cast<QScrollArea *>(PageControl1->widget(page));
    if (!box || page >= PageList.size())
        return -1;
    QWidget *content = box->widget();
    const int wide = kPagesWidth - 192;
    const bool unit = isUnitPage(page);
    const QStringList &fields = PageList[page].Fields;
    int top = kTop, over = -1;
    for (int i = 0; i < fields.size(); ++i) {
        const QString &name = fields[i];
        const TField *f = sampleField(name);
        QWidget *c = nullptr;
        int step = kStep;
        // Tested before the type, so a read-only date or memo column is a label too.
        if (ReadOnlyFields.contains(name, Qt::CaseInsensitive)) {
            auto *l = new QLabel(name, content);
            l->adjustSize();
            c = l;
        } else if (TEntryFormPages::IsMemo(f)) {
            auto *m = new QPlainTextEdit(name, content);
            m->setReadOnly(true);
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m->resize(wide, kMemoHeight);
            // Mouse presses on a text edit arrive at its viewport, so a filter on the edit alone
            // would miss them.
            m->viewport()->installEventFilter(this);
            c = m;
            step = kMemoStep;
        } else if (isDate(f)) {
            auto *cb = new QComboBox(content);
            cb->addItem(name);
            cb->resize(kNarrow, cb->sizeHint().height());
            c = cb;
        } else {
            auto *e = new QLineEdit(name, content);
            e->setReadOnly(true);
            e->resize(TEntryFormPages::IsNumeric(f) ? kNarrow : wide, e->sizeHint().height());
            c = e;
        }
        c->setObjectName(QStringLiteral("Fld_") + name);
        // The page decides the section in which the row is sought, so a name found in both
        // sections leads to the right row.
        c->setProperty(kRowProperty, FieldRow(name, unit));
        c->installEventFilter(this);
        c->move(kLeft, top);
        // A child added to a widget that is already visible stays hidden until it is shown.
        c->show();
        top += step;
        // Looks ahead to the next field and keeps the first overflow found, so the first field of
        // a page is accepted at any height. A memo is asked for 68 pixels, not its full 100, and
        // may be cut at the lower edge. For a page height of 410 and 12 one-line fields, top is
        // 344: another line fits, as 344 + 28 + 16 is 388, but a memo comes to 428 and does not.
        if (over < 0 && i + 1 < fields.size()) {
            const bool nextMemo = TEntryFormPages::IsMemo(sampleField(fields[i + 1])) &&
                                  !ReadOnlyFields.contains(fields[i + 1], Qt::CaseInsensitive);
            if (top + (nextMemo ? 68 : 28) + 16 >= PageHeight())
                over = i + 1;
        }
    }
    // Covers the surplus fields too, so the page can be scrolled to its last control.
    content->resize(content->width(), qMax(16, top + kTop));
    return over;
}

// Clicking a preview control selects its column in the check list.
bool TDataEntryForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        QObject *o = watched;
        // The viewport of a memo carries no row of its own; its parent, the memo, does.
        if (!o->property(kRowProperty).isValid() && o->parent()) // a memo's viewport
            o = o->parent();
        const QVariant row = o->property(kRowProperty);
        // Labels, and so the read-only columns, do not select their row when clicked.
        if (row.isValid() && !qobject_cast<QLabel *>(o)) {
            if (QTreeWidgetItem *it = ListView1->topLevelItem(row.toInt()))
                ListView1->setCurrentItem(it);
            // A combo box only stands for its column; it opens no list.
            if (qobject_cast<QComboBox *>(o))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- The check list ----

void TDataEntryForm::setChecked(int row, bool on)
{
    // A row of -1, as FieldRow returns for an unknown name, finds no item and is ignored.
    QTreeWidgetItem *it = ListView1->topLevelItem(row);
    if (!it)
        return;
    // The old value is put back instead of false, because FormShow calls this through readFormFile
    // with FChecking already set and needs it to stay set.
    const bool was = FChecking;
    FChecking = true;
    it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    FChecking = was;
}

// Finds the page that holds the row's column and, if position is given, its place there. Pages of
// the other section are passed over, since they may hold a column of the same name. Returns -1 for
// a row that is not placed, the separator among them.
int TDataEntryForm::pageOfRow(int row, int *position) const
{
    if (row < 0 || row >= FldList.size())
        return -1;
    const bool unit = isUnitRow(row);
    for (int p = 0; p < PageList.size(); ++p) {
        if (isUnitPage(p) != unit)
            continue;
        const int k = PageList[p].Fields.indexOf(FldList[row]);
        if (k >= 0) {
            if (position)
                *position = k;
            return p;
        }
    }
    return -1;
}

void TDataEntryForm::ListView1Check(QTreeWidgetItem *item)
{
    if (FChecking || !item)
        return;
    const int row = ListView1->indexOfTopLevelItem(item);
    if (row < 0 || row >= FldList.size())
        return;
    // The separator is a heading with a check box; its tick is taken back at once.
    if (isInventory() && row == CopyFirstField - 1) {
        setChecked(row, false);
        return;
    }
    if (item->checkState(0) == Qt::Checked)
        checkField(row);
    else
        uncheckField(row);
}

// Puts the column at the end of the displayed page. The tick is already set when this runs, so
// both refusals, wrong section and full page, have to take it back, or the list would show a
// column that is on no page.
void TDataEntryForm::checkField(int row)
{
    const QString name = FldList[row];
    const int page = qMax(0, PageControl1->currentIndex());
    if (isInventory()) {
        const bool unitRow = isUnitRow(row), unitPage = isUnitPage(page);
        if (unitRow != unitPage) {
            setChecked(row, false);
            MessageDlg(
                name +
                    (unitRow
                         ? QStringLiteral(" is an Item Copy Field cannot be placed on the displayed page!")
                         : QStringLiteral(" is an Item Main Field cannot be placed on the displayed page!")),
                mtWarning, mbOK);
            return;
        }
    }
    // Makes sure PageList has an entry for the displayed tab before it is indexed.
    while (PageList.size() <= page)
        PageList << TPage{PageControl1->tabText(PageList.size()), {}};
    PageList[page].Fields << name;
    // Whether the field fits is found out by drawing it. On overflow it is removed again and the
    // page is redrawn without it.
    if (placeFields(page) >= 0) {
        PageList[page].Fields.removeLast();
        placeFields(page);
        setChecked(row, false);
        MessageDlg(QStringLiteral("Page full! Please, add a new page."), mtWarning, mbOK);
        return;
    }
    StatusBar1->showMessage(name + QStringLiteral(" field inserted."));
}

// Removes the column from the page that holds it, which need not be the displayed one, and then
// brings that page to the front.
void TDataEntryForm::uncheckField(int row)
{
    int k = -1;
    const int page = pageOfRow(row, &k);
    if (page < 0)
        return;
    PageList[page].Fields.removeAt(k);
    placeFields(page);
    StatusBar1->showMessage(FldList[row] + QStringLiteral(" field removed."));
    PageControl1->setCurrentIndex(page);
}

// Swaps the selected column with its neighbour on the same page; step is -1 for up and 1 for down.
// Fields do not cross to another page, so a move past either end does nothing. With no row
// selected the index is -1, and pageOfRow turns that into no page.
void TDataEntryForm::moveField(int step)
{
    const int row = ListView1->indexOfTopLevelItem(ListView1->currentItem());
    int k = -1;
    const int page = pageOfRow(row, &k);
    if (page < 0)
        return;
    QStringList &fields = PageList[page].Fields;
    if (k + step < 0 || k + step >= fields.size())
        return;
    fields.swapItemsAt(k, k + step);
    PageControl1->setCurrentIndex(page);
    placeFields(page);
    ListView1->setFocus();
    StatusBar1->showMessage(FldList[row] + (step < 0 ? QStringLiteral(" field moved one position up.")
                                                     : QStringLiteral(" field moved one position down.")));
}

void TDataEntryForm::MoveUpBtnClick()
{
    moveField(-1);
}

void TDataEntryForm::MoveDownBtnClick()
{
    moveField(1);
}

// ---- Pages ----

// A caption with "=" would end the caption early and hand the rest of it to
// the column numbers when the file is read.
bool TDataEntryForm::captionRefused(const QString &caption) const
{
    if (!caption.contains(QLatin1Char('=')))
        return false;
    MessageDlg(QStringLiteral("A page name cannot contain \"=\"."), mtWarning, mbOK);
    return true;
}

void TDataEntryForm::AddPageBtnClick()
{
    QString name;
    // A cancelled prompt leaves the caption empty; the page is added all the same.
    if (!InputQuery(QStringLiteral("New Page Name"), QStringLiteral("Name"), name))
        name.clear();
    if (captionRefused(name))
        return;
    const bool beforeUnits = isInventory() && CopyFirstTab >= 0;
    // Item pages have to stay ahead of the unit pages. With units from tab 2 on, the new page
    // takes index 2 and CopyFirstTab moves to 3. PageList and the tabs get their entry at the same
    // index.
    const int at = beforeUnits ? CopyFirstTab : PageList.size();
    PageList.insert(at, TPage{name, {}});
    PageControl1->insertTab(at, newPageBox(), name);
    if (beforeUnits)
        ++CopyFirstTab;
    PageControl1->setCurrentIndex(at);
}

void TDataEntryForm::AddCopyPageBtnClick()
{
    if (!isInventory())
        return;
    QString name;
    if (!InputQuery(QStringLiteral("New Page Name"), QStringLiteral("Name"), name))
        name.clear();
    if (captionRefused(name))
        return;
    // A unit page goes to the end, where the unit pages are; the first one added starts the
    // section.
    PageList << TPage{name, {}};
    PageControl1->addTab(newPageBox(), name);
    if (CopyFirstTab < 0)
        CopyFirstTab = PageList.size() - 1;
    PageControl1->setCurrentIndex(PageList.size() - 1);
}

void TDataEntryForm::DeletePageBtnClick()
{
    const int page = PageControl1->currentIndex();
    if (page < 0 || page >= PageList.size())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to delete page : ") + PageList[page].Caption +
                       QStringLiteral("?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // Section and fields are read before the page goes, because the removal shifts the indexes
    // that isUnitPage relies on.
    const bool unit = isUnitPage(page);
    const QStringList fields = PageList[page].Fields;
    // The last remaining page is emptied and renamed instead of removed. It becomes an item page,
    // even if it held units, as CopyFirstTab is reset.
    if (PageList.size() == 1) {
        PageList[0] = TPage{QStringLiteral("Page 1"), {}};
        PageControl1->setTabText(0, PageList[0].Caption);
        CopyFirstTab = -1;
        clearPage(0);
    } else {
        PageList.removeAt(page);
        QWidget *w = PageControl1->widget(page);
        PageControl1->removeTab(page);
        delete w;
        // With four pages and units at tab 3, deleting page 1 moves the units to 2. Deleting page
        // 3 leaves three pages, so index 3 is past the end and there is no unit page any more.
        if (isInventory()) {
            if (page < CopyFirstTab)
                --CopyFirstTab;
            if (CopyFirstTab >= PageList.size())
                CopyFirstTab = -1;
        }
    }
    // setChecked mutes the signal, so ListView1Check does not look for columns on a page that is
    // already gone.
    for (const QString &f : fields)
        setChecked(FieldRow(f, unit), false);
}

void TDataEntryForm::RenamePageBtnClick()
{
    const int page = PageControl1->currentIndex();
    if (page < 0 || page >= PageList.size())
        return;
    QString name = PageList[page].Caption;
    // Cancelling, or a refused caption, leaves the old name in place.
    if (!InputQuery(QStringLiteral("New Tab Name"), QStringLiteral("Name"), name) || captionRefused(name))
        return;
    PageList[page].Caption = name;
    PageControl1->setTabText(page, name);
}

// ---- Save ----

void TDataEntryForm::SaveBtnClick()
{
    const QString path = FormFileName();
    // Answering No closes the designer without saving; it does not lead back to the layout.
    if (QFileInfo::exists(path) && MessageDlg(QStringLiteral("Form file: ") + path +
                                                  QStringLiteral(" exists!\r Do you want to overwrite it?"),
                                              mtConfirmation, mbYesNo) != mrYes) {
        reject();
        return;
    }
    TEntryFormLayout layout;
    for (const TPage &p : PageList) {
        layout.Tabs << p.Caption;
        layout.PageFields << p.Fields;
    }
    layout.CopyFirstTab = isInventory() ? CopyFirstTab : -1;
    // Takes the same column lists and variant as the reading side, so that positions written here
    // lead back to the same columns.
    const QStringList lines =
        layout.Format(mainFields(), DM->LibCopiesFieldList,
                      isItemTable() ? TEntryFormLayout::Item : TEntryFormLayout::Borrower);
    const QString name = TableName + QStringLiteral(".frm");
    if (!TEntryFormLayout::HasPages(lines)) {
        // Nothing laid out: the editors go back to their own pages, here
        // and on every workstation.
        DM->ExecDeleteDataFile(name);
    } else {
        // The upload is given just the file name, so the file must be written first. A failed
        // write throws before anything is sent, and the form is not accepted.
        if (!TEntryFormLayout::Save(path, lines))
            throw std::runtime_error(QString(QStringLiteral("Cannot write ") + path).toStdString());
        DM->ExecUploadDataFile(name);
    }
    accept();
}

// Adds two tables to those the selection dialog offers by itself. When it is cancelled or nothing
// is chosen, table keeps its value and the result is false.
bool ChooseEntryFormTable(QWidget *owner, QString &table)
{
    TSelTableForm sel(owner);
    sel.ComboBox1->addItems({BORROWERS_OLD, INVENTORY_LOST});
    if (ShowModalForm(&sel) != mrOk || sel.Table().isEmpty())
        return false;
    table = sel.Table();
    return true;
}
