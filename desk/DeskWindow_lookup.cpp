// The desk's other ways to a borrower or an item (type-ahead name boxes,
// Lookup tabs), the loan extra-field choices and the files the desk keeps in
// the library data folder (window placement, Auto Processing state).
#include "DataModule.h"
#include "DataSetModel.h"
#include "DeskWindow.h"
#include "IniFiles.h"
#include "LayoutFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Uppercased to be compared with an UPPER(...) column. The surrounding quotes are written by the
// caller.
QString quotedUpper(const QString &s)
{
    return QuoteSQLText(s).toUpper();
}

// Row cap of one Lookup search, added as ROWS 1000 when DM->PageSize is above zero. PageSize acts
// only as the switch here; its value is not the limit.
constexpr int LookupPageSize = 1000;

// The row's value of the column, the grid's current row made current first.
QString rowValue(QTableView *grid, TClientDataSet *ds, const QString &column)
{
    // A closed or empty set gives an empty string, which the double-click handlers take as no row
    // chosen.
    if (!ds->Active() || ds->IsEmpty())
        return QString();
    // Without a current index the first row counts, so Select works straight after a search. Grid
    // rows start at 0 and record numbers at 1: row 4 is record 5.
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    ds->SetRecNo(row + 1);
    TField *f = ds->FindField(column);
    return f ? f->AsString() : QString();
}

// The match is exact and case-sensitive, so "Drill" and "drill" become two entries. New texts go
// on top; a repeated one keeps its place.
void addHistory(QComboBox *box, const QString &s)
{
    if (box->findText(s) < 0)
        box->insertItem(0, s);
}
} // namespace

// Both Lookup pages come from this one layout; the flag decides which members receive the widgets
// and which slots are connected. The page has no parent yet, so the caller has to put it into one.
QWidget *TCheckIOForm::buildLookupPage(bool items)
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    auto *field = new QComboBox(page);
    auto *text = new QComboBox(page);
    text->setEditable(true);
    text->setInsertPolicy(QComboBox::NoInsert);
    auto *search = new QPushButton(QStringLiteral("Search"), page);
    auto *select = new QPushButton(QStringLiteral("Select"), page);
    // Sizing by a minimum of six characters keeps long field names and searched texts from
    // widening the page.
    for (QComboBox *box : {field, text}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
    }
    row->addWidget(field, 1);
    row->addWidget(text, 2);
    v->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(search);
    buttons->addWidget(select);
    buttons->addStretch();
    v->addLayout(buttons);
    auto *grid = new QTableView(page);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // DM may be null while the page is built; the model then starts without a data set and gets
    // one after the first search. The form owns the model, since setModel takes no ownership.
    auto *model = new TDataSetModel(DM ? (items ? DM->ClientDataSet8 : DM->ClientDataSet9) : nullptr, this);
    model->setReadOnly(true);
    grid->setModel(model);
    v->addWidget(grid, 1);
    if (items) {
        ItemFieldFindCB = field, ItemFindCB = text, BitBtn2 = search, BitBtn8 = select;
        DBGrid5 = grid, DataSource5 = model;
        connect(search, &QPushButton::clicked, this, &TCheckIOForm::BitBtn2Click);
        // The button and a double-click share one slot that takes no index, so the slot works from
        // the grid's current row.
        connect(select, &QPushButton::clicked, this, &TCheckIOForm::DBGrid5DblClick);
        connect(grid, &QTableView::doubleClicked, this, &TCheckIOForm::DBGrid5DblClick);
    } else {
        PatronFieldFindCB = field, PatronFindCB = text, BitBtn5 = search, BitBtn7 = select;
        DBGrid6 = grid, DataSource6 = model;
        connect(search, &QPushButton::clicked, this, &TCheckIOForm::BitBtn5Click);
        connect(select, &QPushButton::clicked, this, &TCheckIOForm::DBGrid6DblClick);
        connect(grid, &QTableView::doubleClicked, this, &TCheckIOForm::DBGrid6DblClick);
    }
    return page;
}

// The entries serve as column names, not just captions: the searches put the chosen text into
// their SQL. DM must exist by now.
void TCheckIOForm::fillLookupFields()
{
    auto fill = [](QComboBox *box, QStringList names) {
        // An empty name is dropped, as it would leave a gap between two commas in the SELECT of
        // BitBtn5Click.
        names.removeAll(QString());
        box->clear();
        box->addItems(names);
        box->setCurrentIndex(names.isEmpty() ? -1 : 0);
    };
    QStringList items{DM->LibTitleField};
    for (const char *c : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"})
        items << DM->GetFldName(INVENTORY, QLatin1String(c));
    fill(ItemFieldFindCB, items);
    QStringList bors{DM->PatronNameField, DM->PatronBarcodeField};
    for (const char *c : {"PHONE", "EMAIL", "ZIP", "ADDRESS1"})
        bors << DM->GetFldName(BORROWERS, QLatin1String(c));
    fill(PatronFieldFindCB, bors);
}

void TCheckIOForm::BitBtn2Click()
{
    const QString s = ItemFindCB->currentText(), f = ItemFieldFindCB->currentText();
    if (s.isEmpty() || f.isEmpty())
        return;
    guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard puts the cursor back on every way out of the lambda, also when the query
        // throws.
        auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        const QString cat = DM->GetFldName(INVENTORY, QStringLiteral("CATEGORY"));
        // The widths below go by this column order: title, category, number of copies, IDNO.
        // Without a category column the widths 200, 80 and 60 fall to title, copies and IDNO. IDNO
        // has to stay in the list because DBGrid5DblClick reads it.
        QString sql = QStringLiteral("SELECT A.") + DM->LibTitleField +
                      (cat.isEmpty() ? QString() : QStringLiteral(", A.") + cat) +
                      QStringLiteral(", (SELECT COUNT(*) FROM ") + ITEMS +
                      QStringLiteral(" B WHERE A.IDNO=B.IDNO) AS \"ITEMS\", A.IDNO FROM ") + INVENTORY +
                      QStringLiteral(" A WHERE ") + ContainsCondition(f, s) + QStringLiteral(" ORDER BY A.") +
                      DM->LibTitleField;
        if (DM->PageSize > 0)
            sql += QStringLiteral(" ROWS %1").arg(LookupPageSize);
        DM->ExecQuery8(sql);
        DataSource5->setDataSet(DM->ClientDataSet8);
        addHistory(ItemFindCB, s);
        const int cols = DataSource5->columnCount();
        // Capping all columns at 60 first keeps a fourth one narrow; the first three then get
        // their fixed widths.
        for (int c = 0; c < cols; ++c)
            DBGrid5->setColumnWidth(c, qMin(DBGrid5->columnWidth(c), 60));
        static constexpr int widths[] = {200, 80, 60};
        if (cols > 2)
            for (int c = 0; c < 3; ++c)
                DBGrid5->setColumnWidth(c, widths[c]);
    });
}

void TCheckIOForm::BitBtn5Click()
{
    const QString s = PatronFindCB->currentText(), f = PatronFieldFindCB->currentText();
    if (s.isEmpty() || f.isEmpty())
        return;
    guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        QString sql = QStringLiteral("SELECT ");
        // The box's entries become the columns, in box order. The barcode is skipped here and
        // added after the loop, so it appears once: NAME, CODE and PHONE, with CODE as the
        // barcode, give SELECT NAME, PHONE, CODE, BOR_IDNO.
        for (int i = 0; i < PatronFieldFindCB->count(); ++i)
            if (PatronFieldFindCB->itemText(i) != DM->PatronBarcodeField)
                sql += PatronFieldFindCB->itemText(i) + QStringLiteral(", ");
        sql += DM->PatronBarcodeField + QStringLiteral(", BOR_IDNO FROM ") + BORROWERS +
               QStringLiteral(" WHERE ") + ContainsCondition(f, s);
        if (DM->PageSize > 0)
            sql += QStringLiteral(" ROWS %1").arg(LookupPageSize);
        DM->ExecQuery9(sql);
        DataSource6->setDataSet(DM->ClientDataSet9);
        addHistory(PatronFindCB, s);
        const int cols = DataSource6->columnCount();
        for (int c = 0; c < cols; ++c)
            DBGrid6->setColumnWidth(c, qMin(DBGrid6->columnWidth(c), 80));
        const int added = DataSource6->columnOfField(QStringLiteral("DATE_ADDED"));
        if (added >= 0)
            DBGrid6->setColumnHidden(added, true);
        static constexpr int widths[] = {100, 60, 60};
        // The result can have as few as two columns, barcode and BOR_IDNO, so the loop stops at
        // the column count if that is below 3.
        for (int c = 0; c < qMin(cols, 3); ++c)
            DBGrid6->setColumnWidth(c, widths[c]);
    });
}

// Makes the item current and brings its copies up on the DBGrid1 page. An empty idno clears I_Idno
// and the list instead, without changing the page.
void TCheckIOForm::showCopiesOf(const QString &idno)
{
    I_Idno = idno;
    if (idno.isEmpty()) {
        DM->ClientDataSet7->Close();
        DataSource7->setDataSet(DM->ClientDataSet7);
        return;
    }
    // The flag has to be set before the page changes, because that change does the reading. With
    // the page already in front no change is signalled, so the load is called directly.
    FCopiesStale = true;
    if (PageControl1->currentWidget() == DBGrid1)
        loadCopiesIfShown();
    else
        PageControl1->setCurrentWidget(DBGrid1); // its page change reads the list
    // A single copy needs no choosing: its row is made current and opened as if double-clicked.
    // With none or several the list waits for the user.
    if (DM->ClientDataSet7->Active() && DM->ClientDataSet7->RecordCount() == 1) {
        DBGrid1->setCurrentIndex(DataSource7->index(0, 0));
        DBGrid1DblClick();
    }
}

void TCheckIOForm::DBGrid5DblClick()
{
    // No row means an empty idno, and showCopiesOf then empties the copies list. DBGrid6DblClick
    // differs: it returns early and leaves the loaded borrower alone.
    guarded([this] { showCopiesOf(rowValue(DBGrid5, DM->ClientDataSet8, QStringLiteral("IDNO"))); });
}

void TCheckIOForm::DBGrid6DblClick()
{
    const QString idno = rowValue(DBGrid6, DM->ClientDataSet9, QStringLiteral("BOR_IDNO"));
    if (idno.isEmpty())
        return;
    guarded([&] {
        loadBorrower(idno, true);
        // If loadBorrower throws, this is skipped and the current tab stays in front.
        PageControl2->setCurrentIndex(0);
    });
}

// Type-ahead name boxes ------------------------------------------------------

void TCheckIOForm::FillItemNameList()
{
    // The prefix comes from FCombo1Text and not from the box, whose text may already be a
    // completed title. An empty prefix lists all titles.
    const QString t = FCombo1Text, title = DM->LibTitleField;
    // Typing "ha" gives UPPER(LEFT(title,2))='HA'; the length is that of the text before quoting.
    // arg works on its own literal before the pieces are joined, so a "%1" among the typed
    // characters is left alone.
    DM->ExecQueryTmp2(QStringLiteral("SELECT IDNO, ") + title + QStringLiteral(" FROM ") + INVENTORY +
                      (t.isEmpty() ? QString()
                                   : QStringLiteral(" WHERE UPPER(LEFT(") + title +
                                         QStringLiteral(",%1))='").arg(t.size()) + quotedUpper(t) +
                                         QStringLiteral("'")) +
                      QStringLiteral(" ORDER BY ") + title);
    // Clearing and filling move the current entry; with signals blocked this does not pass for a
    // choice by the user.
    const QSignalBlocker b(ComboBox1);
    ComboBox1->clear();
    TClientDataSet *ds = DM->TmpClientDataSet2;
    // Each title carries its IDNO as item data, which ComboBox1Change hands to showCopiesOf.
    for (ds->First(); !ds->Eof(); ds->Next())
        ComboBox1->addItem(ds->Fields(1)->AsString(), ds->Fields(0)->AsInteger());
}

// Works as FillItemNameList does, with FCombo2Text as prefix and BOR_IDNO as item data. Both read
// through TmpClientDataSet2, so a result there lasts only until the next ExecQueryTmp2.
void TCheckIOForm::FillBorrowerNameList()
{
    const QString t = FCombo2Text, name = DM->PatronNameField;
    DM->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO, ") + name + QStringLiteral(" FROM ") + BORROWERS +
                      (t.isEmpty() ? QString()
                                   : QStringLiteral(" WHERE UPPER(LEFT(") + name +
                                         QStringLiteral(",%1))='").arg(t.size()) + quotedUpper(t) +
                                         QStringLiteral("'")) +
                      QStringLiteral(" ORDER BY ") + name);
    const QSignalBlocker b(ComboBox2);
    ComboBox2->clear();
    TClientDataSet *ds = DM->TmpClientDataSet2;
    for (ds->First(); !ds->Eof(); ds->Next())
        ComboBox2->addItem(ds->Fields(1)->AsString(), ds->Fields(0)->AsInteger());
}

// Returns true for a key it has used up, false to let the box handle it. typed must be the prefix
// member belonging to the box, since the refill reads FCombo1Text or FCombo2Text and not this
// parameter. The prefix is kept apart because the box shows the whole completed name.
bool TCheckIOForm::nameBoxKey(QComboBox *box, QString &typed, QKeyEvent *e)
{
    auto refill = [&] { box == ComboBox1 ? FillItemNameList() : FillBorrowerNameList(); };
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        box == ComboBox1 ? ComboBox1Change() : ComboBox2Change();
        return true;
    }
    // Escape empties the box but leaves its list. As the key is used up here, it does not reach
    // the dialog, which would close on it.
    if (key == Qt::Key_Escape) {
        const QSignalBlocker b(box);
        box->hidePopup();
        box->setCurrentIndex(-1);
        box->clearEditText();
        typed.clear();
        return true;
    }
    // The prefix is dropped before the refill, so the query runs without a WHERE and brings back
    // all names.
    if (key == Qt::Key_Delete) {
        typed.clear();
        const QSignalBlocker b(box);
        box->clearEditText();
        guarded(refill);
        return true;
    }
    const QString ch = e->text();
    const bool back = key == Qt::Key_Backspace;
    // Arrows, function keys and Tab carry no printable text and go on to the box. Backspace is let
    // through because its text, if any, is a control character.
    if (!back && (ch.isEmpty() || ch.at(0) < QLatin1Char(' ')))
        return false;
    if (back)
        typed.chop(1);
    else
        typed += ch;
    // The prefix has to be changed before this call, as the fill builds its query from it.
    guarded(refill);
    int found = -1;
    // Case is ignored here as in the query, which compares in capitals. An empty prefix matches
    // the first entry.
    for (int i = 0; i < box->count() && found < 0; ++i)
        if (box->itemText(i).startsWith(typed, Qt::CaseInsensitive))
            found = i;
    if (found < 0) {
        // Nothing begins so: the letter is taken back and the list opens.
        if (!back)
            typed.chop(1);
        box->showPopup();
        return true;
    }
    const QSignalBlocker b(box);
    box->setCurrentIndex(found);
    box->lineEdit()->setText(box->itemText(found));
    // Only the completed part is selected, so the next letter continues the name: with "sm" typed
    // and "Smith" found, "ith" is marked. The length given is the whole name's; Qt cuts it at the
    // end of the text.
    box->lineEdit()->setSelection(int(typed.size()), int(box->itemText(found).size()));
    return true;
}

bool TCheckIOForm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && (watched == ComboBox1 || watched == ComboBox2)) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Ctrl and Alt combinations skip the type-ahead, so editing shortcuts still reach the box.
        if (!(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return watched == ComboBox1 ? nameBoxKey(ComboBox1, FCombo1Text, ke)
                                        : nameBoxKey(ComboBox2, FCombo2Text, ke);
    }
    if (e->type() == QEvent::FocusIn && (watched == ComboBox1 || watched == ComboBox2)) {
        // Entering a box starts a new name.
        (watched == ComboBox1 ? FCombo1Text : FCombo2Text).clear();
        const QSignalBlocker b(watched);
        static_cast<QComboBox *>(watched)->clearEditText();
    }
    if (e->type() == QEvent::Show && (watched == ItemMemo || watched == PatronMemo))
        setMemoText(static_cast<QPlainTextEdit *>(watched), memoText(static_cast<QPlainTextEdit *>(watched)));
    return QDialog::eventFilter(watched, e);
}

void TCheckIOForm::ComboBox1Change()
{
    const QString text = ComboBox1->currentText();
    // MatchFixedString compares the whole text without regard to case: "smith" finds "Smith",
    // "smi" does not.
    int i = ComboBox1->findText(text, Qt::MatchFixedString);
    if (text.isEmpty() || i < 0) {
        DM->ClientDataSet7->Close();
        DataSource7->setDataSet(DM->ClientDataSet7);
        return;
    }
    guarded([&] { showCopiesOf(ComboBox1->itemData(i).toString()); });
    // showCopiesOf begins by setting I_Idno to the item, so an empty value here means the item was
    // dropped again on the way; the box then shows no choice either.
    if (I_Idno.isEmpty())
        ComboBox1->setCurrentIndex(-1);
}

void TCheckIOForm::ComboBox2Change()
{
    const QString text = ComboBox2->currentText();
    const int i = ComboBox2->findText(text, Qt::MatchFixedString);
    if (text.isEmpty() || i < 0) {
        DM->ClientDataSet7->Close();
        DataSource7->setDataSet(DM->ClientDataSet7);
        return;
    }
    guarded([&] {
        // Whatever loadBorrower does to the box raises no signal, so this handler is not entered
        // again from within.
        const QSignalBlocker b(ComboBox2);
        loadBorrower(ComboBox2->itemData(i).toString(), true);
        PageControl2->setCurrentIndex(0);
    });
}

// Loan extra fields and the desk's files ---------------------------------------

void TCheckIOForm::setUpExtraFields()
{
    Extra1Lbl->setText(DM->GetFldName(LOAN, QStringLiteral("EXTRA1")) + QStringLiteral(" :"));
    Extra2Lbl->setText(DM->GetFldName(LOAN, QStringLiteral("EXTRA2")) + QStringLiteral(" :"));
    GroupBox4->setVisible(DM->DisplayExtra12Fields);
    if (!DM->DisplayExtra12Fields)
        return;
    // Addresses of the members, so that the loop can make them point to other widgets.
    QLineEdit **eds[] = {&PatronUsr1Ed, &PatronUsr2Ed};
    QComboBox **cbs[] = {&PatronUsr1CB, &PatronUsr2CB};
    for (int i = 0; i < 2; ++i) {
        const QString path = DM->LibraryDataFolder() + QStringLiteral("extra%1.txt").arg(i + 1);
        // A box made by an earlier call is kept, so the method can run again. Without extra1.txt
        // or extra2.txt the plain edit stays.
        if (*cbs[i] || !QFile::exists(path))
            continue;
        auto *box = new QComboBox(GroupBox4);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setObjectName((*eds[i])->objectName());
        QFile f(path);
        // One choice per line in UTF-8, empty lines skipped. If the file cannot be opened the box
        // has no choices but still accepts typing.
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                const QString choice = QString(line).remove(QLatin1Char('\r'));
                if (!choice.isEmpty())
                    box->addItem(choice);
            }
        box->setCurrentIndex(-1);
        box->clearEditText();
        // replaceWidget hands back the layout item of the old edit, which the caller must delete;
        // the edit itself is not deleted by it.
        delete GroupBox4->layout()->replaceWidget(*eds[i], box);
        // The member is then set to the line edit inside the new box, so code using it keeps
        // working. That line edit belongs to the box and must not be deleted on its own.
        delete *eds[i];
        *cbs[i] = box;
        *eds[i] = box->lineEdit();
    }
}

void TCheckIOForm::applyAutoIo()
{
    if (!DM->ShowAutoProcessing || IsInOut)
        return;
    const TDeskOp op = currentOp();
    AutoInOutCB->setVisible(op <= opCheckIn);
    // From opRenew on the box is unticked and the stored setting is not read.
    if (op >= opRenew) {
        AutoInOutCB->setChecked(false);
        return;
    }
    const TMemIniFile ini(DM->LibraryDataFolder() + QStringLiteral("options.ini"));
    // Only a stored "Y" changes the box; "N" or a missing entry leaves it as it is.
    if (ini.ReadString(QStringLiteral("options"), QStringLiteral("auto_io"), QString()) == QLatin1String("Y"))
        AutoInOutCB->setChecked(true);
}

void TCheckIOForm::saveDeskState()
{
    const QString folder = DM ? DM->LibraryDataFolder() : QString();
    if (folder.isEmpty())
        return;
    // isHidden tells whether the box itself was hidden, whatever its parents' state. After
    // applyAutoIo has hidden and unticked it, nothing is written, so a stored "Y" survives closing
    // the desk in such a mode.
    if (DM->ShowAutoProcessing && !AutoInOutCB->isHidden()) {
        TMemIniFile ini(folder + QStringLiteral("options.ini"));
        // This changes the copy in memory; UpdateFile writes it to disk.
        ini.WriteString(QStringLiteral("options"), QStringLiteral("auto_io"),
                        AutoInOutCB->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
        try {
            ini.UpdateFile();
        } catch (const EIniFileException &) {
            // The state is a convenience; a read-only folder keeps the old one.
        }
    }
}

// The state is saved first, while the dialog is still open; the base class then hides it and
// reports r.
void TCheckIOForm::done(int r)
{
    // Close button, close box and Esc all end here.
    saveDeskState();
    QDialog::done(r);
}
