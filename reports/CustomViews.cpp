/*
 * Lets the user pick, edit, run, sort, save and reorder named SQL statements kept in the VIEWS
 * section of custview.ini. The chosen view is loaded into the main window's memo, and Display,
 * Report, Export and Save View work from that text, not from the stored view. Results live in DM's
 * shared TmpClientDataSet, so the grid model is detached before that set is closed or refilled.
 * The smaller dialog asks for a name to save under or, with IsOrganize set, renames; its deletions
 * and moves are stored and uploaded at once.
 */
#include "CustomViews.h"

#include "AdminLogin.h"
#include "ClientDataSet.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "LayoutFiles.h"
#include "ReportWindow.h"
#include "SqlScript.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>
#include <memory>

// Column of the latest title click, kept outside the window so that it survives closing it; -1
// equals no column.
int CustomViewLastSortColumn = -1;

namespace {

const QString Views = QStringLiteral("VIEWS");
const QString HelpPage = QStringLiteral("inventory-custom-view-assistant.htm");

// An ini value takes one line, so each CR and each LF becomes a blank; a CR LF pair leaves two.
QString OneLine(QString s)
{
    return s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString ViewsFile()
{
    return DM->LibraryDataFolder() + QStringLiteral("custview.ini");
}

// The catalogue goes to the server after every change, a delete too, so that
// the next download does not bring a view back.
void SendViews()
{
    // The transport handler stands first so that a lost connection reaches the caller; other
    // standard exceptions from the upload end here and the local file stays as written.
    try {
        DM->UploadDataFile(ViewsFile());
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
}

} // namespace

// True when a semicolon stands outside literals and comments, even as the last character: SELECT
// 1; is a script, SELECT ';' FROM T is not. BitBtn2Click chooses between its two ways of running
// by this answer. A literal or comment with no end swallows the rest of the text, so the answer is
// then false.
bool IsSqlScript(const QString &text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = text.indexOf(c, i + 1);
            // A doubled quote inside continues the same literal.
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            const int end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const int end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == QLatin1Char(';')) {
            return true;
        }
    }
    return false;
}

// The name becomes a key in an ini section: = would end the key, brackets mark sections and a
// leading ; marks a comment. The test is made on the trimmed name, so callers must store the
// trimmed one too. Empty names fail.
bool ValidViewName(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty() || t.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : t)
        if (c.unicode() < 0x20 || QStringLiteral("=[]/\\").contains(c))
            return false;
    return !t.startsWith(QLatin1Char(';'));
}

// ---------------------------------------------------------------------------

TSaveCustomViewForm::TSaveCustomViewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SaveCustomViewForm"));
    setWindowTitle(QStringLiteral("Save Custom View"));
    auto *g = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Save Custom View As :"), this);
    Edit1 = new QLineEdit(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);
    ListBox1 = new QListWidget(this);
    BitBtn1 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Move Up"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Move Down"), this);
    g->addWidget(Label1, 0, 0);
    g->addWidget(Edit1, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("View Definition :"), this), 2, 0);
    g->addWidget(Memo1, 3, 0);
    g->addWidget(new QLabel(QStringLiteral("Existing Custom Views :"), this), 4, 0);
    g->addWidget(ListBox1, 5, 0, 4, 1);
    g->addWidget(BitBtn1, 1, 1);
    g->addWidget(BitBtn2, 3, 1, Qt::AlignTop);
    g->addWidget(BitBtn4, 5, 1);
    g->addWidget(BitBtn5, 6, 1);
    g->addWidget(BitBtn3, 7, 1);
    connect(BitBtn1, &QPushButton::clicked, this, &TSaveCustomViewForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &TSaveCustomViewForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TSaveCustomViewForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TSaveCustomViewForm::BitBtn5Click);
    // itemClicked comes from the mouse alone, so code that changes the current row calls
    // ListBox1Click itself.
    connect(ListBox1, &QListWidget::itemClicked, this, &TSaveCustomViewForm::ListBox1Click);
    resize(460, 420);
}

void TSaveCustomViewForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TSaveCustomViewForm::FormShow()
{
    if (!DM)
        return;
    ApplyFormFont(this, DM->FontLarge);
    if (IsOrganize) {
        setWindowTitle(QStringLiteral("Organize Custom Views"));
        Label1->setText(QStringLiteral("Selected Custom View :"));
        BitBtn1->setText(QStringLiteral("Rename"));
    }
    QStringList names;
    DM->GetCustomViewNames(&names, Views);
    ListBox1->clear();
    ListBox1->addItems(names);
}

void TSaveCustomViewForm::ListBox1Click()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it || !DM)
        return;
    QString sql;
    DM->LoadCustomView(sql, it->text(), Views);
    Edit1->setText(it->text());
    Memo1->setPlainText(sql);
}

// Replaces the whole section with pairs of names[i] and sql[i], so both lists need the same length
// and must hold each view that is to survive. The order of the lists becomes the order in the
// file.
void TSaveCustomViewForm::writeViews(const QStringList &names, const QStringList &sql)
{
    {
        TMemIniFile ini(ViewsFile());
        ini.EraseSection(Views);
        for (int i = 0; i < names.size(); ++i)
            ini.WriteString(Views, names[i], OneLine(sql[i]));
        // The ini object works in memory; until this call the file still has the old section.
        ini.UpdateFile();
    }
    SendViews();
}

// Save mode checks the name and closes, leaving the storing to TCustomViewForm::BitBtn3Click,
// which skips an empty name. Organize mode renames on the spot and keeps the dialog open.
void TSaveCustomViewForm::BitBtn1Click()
{
    const QString name = Edit1->text().trimmed();
    if (!name.isEmpty() && !ValidViewName(name)) {
        MessageDlg(QStringLiteral("ERROR! A view name may not hold \"=\", brackets, slashes, \"..\" or line "
                                  "breaks."),
                   mtError, mbOK);
        return;
    }
    if (!IsOrganize) {
        accept();
        return;
    }
    QListWidgetItem *it = ListBox1->currentItem();
    if (name.isEmpty() || !it || ListBox1->count() == 0)
        return;
    // A name in use, in any case, is refused without a message; the selected view's own name
    // counts as well.
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            return;
    if (MessageDlg(QStringLiteral("Are you sure you want to Rename the selected View?"), mtConfirmation,
                   mbYes | mbNo) != mrYes)
        return;
    QString sql;
    // Definitions are read from the store, so they are all gathered before writeViews erases the
    // section.
    DM->LoadCustomView(sql, it->text(), Views);
    QStringList names, texts;
    for (int i = 0; i < ListBox1->count(); ++i) {
        if (ListBox1->item(i) == it)
            continue;
        QString s;
        names << ListBox1->item(i)->text();
        DM->LoadCustomView(s, names.last(), Views);
        texts << s;
    }
    // The renamed view goes to the end, here and in the list box, which keeps file and list in the
    // same order.
    names << name;
    texts << sql;
    delete ListBox1->takeItem(ListBox1->row(it));
    ListBox1->addItem(name);
    writeViews(names, texts);
}

void TSaveCustomViewForm::BitBtn3Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || !DM)
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected View?"), mtConfirmation,
                   mbYes | mbNo) != mrYes)
        return;
    DM->DeleteCustomView(ListBox1->item(row)->text(), Views);
    SendViews();
    delete ListBox1->takeItem(row);
    if (ListBox1->count() > 0) {
        // The row after the deleted one moves up and is selected; at the end the new last row is.
        // Deleting row 3 of rows 0 to 3 leaves a count of 3, so min(3, 2) picks row 2.
        ListBox1->setCurrentRow(std::min(row, ListBox1->count() - 1));
        ListBox1Click();
    } else {
        Edit1->clear();
        Memo1->clear();
    }
}

// Moves the current view by one step, -1 up or 1 down. A step past either end, or no current row,
// does nothing.
void TSaveCustomViewForm::move(int by)
{
    const int row = ListBox1->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ListBox1->count() || !DM)
        return;
    QStringList names, texts;
    for (int i = 0; i < ListBox1->count(); ++i) {
        QString s;
        names << ListBox1->item(i)->text();
        DM->LoadCustomView(s, names.last(), Views);
        texts << s;
    }
    // The moves all take the final position. With A, B, C and row 1 going to 2, taking B out
    // leaves A, C and inserting at 2 gives A, C, B.
    names.move(row, to);
    texts.move(row, to);
    ListBox1->insertItem(to, ListBox1->takeItem(row));
    ListBox1->setCurrentRow(to);
    writeViews(names, texts);
    ListBox1Click();
}

void TSaveCustomViewForm::BitBtn4Click()
{
    move(-1);
}

void TSaveCustomViewForm::BitBtn5Click()
{
    move(1);
}

// ---------------------------------------------------------------------------

namespace {

struct MenuEntry {
    const char *caption;
    int code;
};

// The entries member only refers to its array; the table built from this type is static, and its
// arrays live as long as it does.
struct MenuGroup {
    const char *title;
    std::initializer_list<MenuEntry> entries;
};

} // namespace

TCustomViewForm::TCustomViewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CustomViewForm"));
    setWindowTitle(QStringLiteral("Custom Views"));
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("stat.wnd") : QString(); });
    Placement->OnFirstShow([this] { FormShow(); });
    auto *top = new QVBoxLayout(this);
    MainMenu1 = new QMenuBar(this);
    top->setMenuBar(MainMenu1);
    static const MenuGroup groups[] = {
        {"Main",
         {{"Check In / Check Out", 10},
          {"Catalog", 13},
          {"Patrons", 14},
          {"Manage Loans", 11},
          {"Manage Fines", 19},
          {"Manage Reservations", 12},
          {"Statistics", 15},
          {"Custom Views", 16},
          {"Options", 18}}},
        {"Add Items / Patrons", {{"Add Items", 21}, {"Add Patrons", 31}}},
        {"Edit / View Database",
         {{"Library", 41},
          {"Library - New Items", 42},
          {"Library - Lost Items", 43},
          {"Patrons", 44},
          {"New Patrons", 45},
          {"Old Patrons", 46},
          {"Loans", 47},
          {"Old Loans", 48},
          {"Fines", 49},
          {"Reservations", 50},
          {"Log", 51}}},
        {"Maintenance",
         {{"Create New Library", 61},
          {"Change Library Name", 62},
          {"Delete Library", 63},
          {"Empty Library", 64},
          {"Audit Library", 65}}},
        {"Backup / Restore",
         {{"Backup Database", 71},
          {"View Last Backup Log", 72},
          {"Restore Database", 73},
          {"Restore Data Folder", 74},
          {"View Last Restore Log", 75}}},
    };
    for (const MenuGroup &g : groups) {
        QMenu *m = MainMenu1->addMenu(QString::fromLatin1(g.title));
        for (const MenuEntry &e : g.entries) {
            const int code = e.code;
            connect(m->addAction(QString::fromLatin1(e.caption)), &QAction::triggered, this,
                    [this, code] { CheckInCheckOut1Click(code); });
        }
    }

    TopPanel = new QWidget(this);
    auto *tl = new QHBoxLayout(TopPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    auto *pick = new QHBoxLayout;
    pick->addWidget(new QLabel(QStringLiteral("Custom Views :"), TopPanel));
    ComboBox1 = new QComboBox(TopPanel);
    ComboBox1->setMinimumWidth(220);
    pick->addWidget(ComboBox1, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Show Custom View Definition :"), TopPanel);
    CheckBox1->setChecked(true);
    Memo1 = new QPlainTextEdit(TopPanel);
    left->addLayout(pick);
    left->addWidget(CheckBox1);
    left->addWidget(Memo1, 1);
    tl->addLayout(left, 1);
    ButtonPanel = new QWidget(TopPanel);
    auto *bl = new QGridLayout(ButtonPanel);
    bl->setContentsMargins(0, 0, 0, 0);
    BitBtn2 = new QPushButton(QStringLiteral("Display"), ButtonPanel);
    BitBtn4 = new QPushButton(QStringLiteral("Report"), ButtonPanel);
    BitBtn16 = new QPushButton(QStringLiteral("Export Custom View"), ButtonPanel);
    BitBtn6a = new QPushButton(QStringLiteral("View Assistant"), ButtonPanel);
    BitBtn6a->setToolTip(QStringLiteral("Create SQL Query"));
    BitBtn3 = new QPushButton(QStringLiteral("Save View"), ButtonPanel);
    BitBtn5 = new QPushButton(QStringLiteral("Organize Views"), ButtonPanel);
    BitBtn23 = new QPushButton(QStringLiteral("Web Help"), ButtonPanel);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), ButtonPanel);
    const QList<QPushButton *> buttons{BitBtn2, BitBtn4, BitBtn16, BitBtn6a,
                                       BitBtn3, BitBtn5, BitBtn23, BitBtn1};
    for (int i = 0; i < buttons.size(); ++i)
        bl->addWidget(buttons[i], i / 2, i % 2);
    tl->addWidget(ButtonPanel, 0, Qt::AlignTop);
    TopPanel->setFixedHeight(161);
    top->addWidget(TopPanel);

    DBGrid1 = new QTableView(this);
    DataSource1 = new TDataSetModel(nullptr, this);
    DBGrid1->setModel(DataSource1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    top->addWidget(DBGrid1, 1);
    RecNoLabel = new QLabel(this);
    top->addWidget(RecNoLabel);

    // The activated signal is emitted for a user's choice, not for setCurrentIndex, so
    // LoadViewList and FormShow call ComboBox1Click themselves.
    connect(ComboBox1, &QComboBox::activated, this, &TCustomViewForm::ComboBox1Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TCustomViewForm::CheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &TCustomViewForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TCustomViewForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TCustomViewForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TCustomViewForm::BitBtn5Click);
    connect(BitBtn6a, &QPushButton::clicked, this, &TCustomViewForm::BitBtn6aClick);
    connect(BitBtn16, &QPushButton::clicked, this, &TCustomViewForm::BitBtn16Click);
    connect(BitBtn23, &QPushButton::clicked, this, &TCustomViewForm::BitBtn23Click);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TCustomViewForm::DBGrid1TitleClick);
    if (DM)
        connect(DM->TmpClientDataSet, &TClientDataSet::afterScroll, this, &TCustomViewForm::UpdateRecNoLabel);
    // A row chosen in the grid is the set's current row.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                // Grid rows count from 0 and record numbers from 1, so row 4 is record 5.
                if (TClientDataSet *ds = DataSource1->dataSet(); ds && cur.isValid() && ds->Active())
                    ds->SetRecNo(cur.row() + 1);
            });
    resize(900, 600);
}

// The data set belongs to DM and can outlive the window; a later scroll must not reach
// UpdateRecNoLabel while its label is being torn down.
TCustomViewForm::~TCustomViewForm()
{
    if (DM)
        disconnect(DM->TmpClientDataSet, nullptr, this, nullptr);
}

// InitView, when filled, names a view to show at once, matched in any case. If none matches, the
// first view stays loaded and is not run.
void TCustomViewForm::FormShow()
{
    if (!DM)
        return;
    Placement->Restore();
    ApplyFormFont(this, DM->FontLarge);
    DataSource1->setDataSet(nullptr);
    DM->TmpClientDataSet->Close();
    LoadViewList();
    if (InitView.isEmpty())
        return;
    for (int i = 0; i < ComboBox1->count(); ++i)
        if (ComboBox1->itemText(i).compare(InitView, Qt::CaseInsensitive) == 0) {
            ComboBox1->setCurrentIndex(i);
            ComboBox1Click();
            BitBtn2Click();
            return;
        }
}

// Refills the box from the stored views and selects the first, whose definition replaces the memo
// text, unsaved edits included.
void TCustomViewForm::LoadViewList()
{
    QStringList names;
    DM->GetCustomViewNames(&names, Views);
    ComboBox1->clear();
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(names.isEmpty() ? -1 : 0);
    if (names.isEmpty())
        Memo1->clear();
    else
        ComboBox1Click();
}

void TCustomViewForm::ComboBox1Click()
{
    if (ComboBox1->currentIndex() < 0)
        return;
    QString sql;
    DM->LoadCustomView(sql, ComboBox1->currentText(), Views);
    Memo1->setPlainText(sql);
}

// Runs the memo text. A script goes statement by statement through DeleteOrUpdateQuery after an
// administrator login and a question; a single statement goes through ExecQueryReadOnly into the
// grid. An empty memo, a failed login or a No leaves before anything is run.
void TCustomViewForm::BitBtn2Click()
{
    const QString text = Memo1->toPlainText();
    if (text.trimmed().isEmpty() || !DM)
        return;
    LastError.clear();
    if (IsSqlScript(text)) {
        // A script changes the library: the administrator only, after a question.
        if (!DM->IsAdminLoggedIn && !ShowLoginDialog())
            return;
        const QStringList statements = SplitSqlScript(text);
        if (statements.isEmpty() ||
            MessageDlg(
                QStringLiteral("This view is a script of %1 statement(s) that will change the library. "
                               "Run it?")
                    .arg(statements.size()),
                mtConfirmation, mbYes | mbNo) != mrYes)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The first failing statement ends the run and the later ones are not sent. The message
        // counts from 1, so a failure at i = 1 of 4 reads Statement 2 of 4.
        for (int i = 0; i < statements.size(); ++i) {
            try {
                DM->DeleteOrUpdateQuery(statements[i]);
            } catch (const ETransportError &) {
                // The override cursor is application-wide and must be popped on each way out, this
                // one included.
                QApplication::restoreOverrideCursor();
                throw;
            } catch (const std::exception &e) {
                // The last arg call fills both remaining places in one pass, so a % sign followed
                // by a digit in the SQL is not taken for a placeholder.
                LastError = QStringLiteral("Statement %1 of %2 failed: %3\n%4")
                                .arg(i + 1)
                                .arg(statements.size())
                                .arg(statements[i], QString::fromUtf8(e.what()));
                break;
            }
        }
        QApplication::restoreOverrideCursor();
        if (!LastError.isEmpty())
            MessageDlg(QStringLiteral("ERROR! ") + LastError, mtError, mbOK);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The model lets go of the set before the query refills it and gets it back only on
        // success; a null set is how DBGrid1TitleClick sees a failure.
        DataSource1->setDataSet(nullptr);
        DBGrid1->horizontalHeader()->setSortIndicatorShown(false);
        try {
            DM->ExecQueryReadOnly(DM->TmpClientDataSet, text.trimmed());
            DataSource1->setDataSet(DM->TmpClientDataSet);
            for (int i = 0; i < DataSource1->columnCount(); ++i)
                DBGrid1->setColumnWidth(i, 200);
        } catch (const ETransportError &) {
            QApplication::restoreOverrideCursor();
            throw;
        } catch (const std::exception &e) {
            LastError = QString::fromUtf8(e.what());
        }
        QApplication::restoreOverrideCursor();
        UpdateRecNoLabel();
    }
    DM->UIUpdateFunction(QStringLiteral("Custom Views"), QString(), ComboBox1->currentText());
}

// Sorting happens in the statement, not in the grid: the memo gets a new ORDER BY and is run again
// through BitBtn2Click. Memo columns are left alone.
void TCustomViewForm::DBGrid1TitleClick(int column)
{
    TClientDataSet *ds = DataSource1->dataSet();
    if (!ds || column < 0 || column >= ds->FieldCount())
        return;
    const TField *f = ds->Fields(column);
    if (f->DataType() == FieldType::Memo)
        return;
    const QString field = f->FieldName();
    // Worked out before the column is stored below: another column starts ascending, the same one
    // flips. Clicking column 2 three times after column 0 gives ascending, descending, ascending.
    IsSortDesc = column == CustomViewLastSortColumn && !IsSortDesc;
    CustomViewLastSortColumn = column;
    // The typed statement without its own order (in any case and spacing); a
    // ROWS clause stays after the new one.
    QString unsorted = WithoutOrderBy(Memo1->toPlainText());
    QString rows;
    // SELECT * FROM BOOKS ROWS 10 splits into the part before ROWS and ROWS 10, so sorting by
    // TITLE downwards gives SELECT * FROM BOOKS ORDER BY "TITLE" DESC ROWS 10.
    if (const qsizetype at = FindTopLevelClause(unsorted, QStringLiteral("ROWS")); at >= 0) {
        rows = QLatin1Char(' ') + unsorted.mid(at).trimmed();
        unsorted.truncate(at);
    }
    // The field name comes from the result; quoted so that any name sorts. A
    // name the set made unique (a join's second IDNO, IDNO_1) is no column of
    // the statement: that one sorts by its place.
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // Places in ORDER BY count from 1 while Index counts from 0, hence the added one.
    const QString key = field == f->ColumnName() ? QLatin1Char('"') + quoted + QLatin1Char('"')
                                                 : QString::number(f->Index() + 1);
    Memo1->setPlainText(unsorted.trimmed() + QStringLiteral(" ORDER BY ") + key +
                        (IsSortDesc ? QStringLiteral(" DESC") : QString()) + rows);
    BitBtn2Click();
    if (DataSource1->dataSet() && DataSource1->columnCount() > column) {
        DBGrid1->horizontalHeader()->setSortIndicatorShown(true);
        DBGrid1->horizontalHeader()->setSortIndicator(column,
                                                      IsSortDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
    } else {
        // A failed run leaves the model without a data set. The statement is then put back without
        // an ORDER BY and run again, so the grid is filled if the unsorted text works.
        Memo1->setPlainText(unsorted.trimmed() + rows);
        BitBtn2Click();
    }
}

// Called on each scroll of the set and after a query; a closed or empty set clears the label,
// otherwise record 3 of 120 shows 3/120.
void TCustomViewForm::UpdateRecNoLabel()
{
    TClientDataSet *ds = DM ? DM->TmpClientDataSet : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty())
        RecNoLabel->clear();
    else
        RecNoLabel->setText(QStringLiteral("%1/%2").arg(ds->RecNo()).arg(ds->RecordCount()));
}

void TCustomViewForm::BitBtn3Click()
{
    const QString text = OneLine(Memo1->toPlainText());
    TSaveCustomViewForm f(this);
    f.Memo1->setPlainText(text);
    if (ShowModalForm(&f) == mrOk) {
        const QString name = f.Edit1->text().trimmed();
        if (!name.isEmpty() && !text.trimmed().isEmpty() && ValidViewName(name)) {
            // An existing view of that name (any case) keeps its place.
            QStringList names;
            DM->GetCustomViewNames(&names, Views);
            QString key = name;
            // Taking over the stored spelling makes the save overwrite: with New Books on file,
            // new books is saved as New Books and no second entry appears.
            for (const QString &n : names)
                if (n.compare(name, Qt::CaseInsensitive) == 0)
                    key = n;
            DM->SaveCustomView(text, key, Views);
        }
    }
    // Reloaded after a cancel too, because the dialog's Delete and Move buttons change the stored
    // views at once.
    LoadViewList();
}

void TCustomViewForm::BitBtn5Click()
{
    {
        TSaveCustomViewForm f(this);
        f.IsOrganize = true;
        ShowModalForm(&f);
    }
    LoadViewList();
}

// The print window is found by its registered name and set up by field name; without such a window
// nothing happens.
void TCustomViewForm::BitBtn4Click()
{
    std::unique_ptr<QDialog> w = OpenRegisteredWindow(QStringLiteral("TPrintForm"), nullptr);
    if (!w)
        return;
    SetWindowField(w.get(), "SQLQuery0", Memo1->toPlainText());
    SetWindowField(w.get(), "ReportCategory", QStringLiteral("Custom Query"));
    SetWindowField(w.get(), "TempReportFile", QStringLiteral("NEW REPORT"));
    SetWindowField(w.get(), "IsFromMainWindow", true);
    SetWindowField(w.get(), "CustomView0", ComboBox1->currentText());
    if (auto *p = qobject_cast<TPrintForm *>(w.get())) {
        p->SetClientDataSet(DM->TmpClientDataSet);
        p->BitBtn10->hide();
    }
    ShowModalForm(w.get());
}

void TCustomViewForm::BitBtn16Click()
{
    if (Memo1->toPlainText().trimmed().isEmpty())
        return;
    std::unique_ptr<QDialog> w = OpenRegisteredWindow(QStringLiteral("TExportForm"), this);
    if (!w)
        return;
    // Done only once the export window exists. The grid empties here and stays so after the
    // export, until Display fills it again.
    DataSource1->setDataSet(nullptr);
    DM->TmpClientDataSet->Close();
    SetWindowField(w.get(), "SQLQuery", Memo1->toPlainText());
    ShowModalForm(w.get());
}

void TCustomViewForm::BitBtn6aClick()
{
    std::unique_ptr<QDialog> w(CreateRegisteredWindow(QStringLiteral("TCustViewAssistForm"), this));
    if (!w)
        return;
    // The result is read through the Qt property, so the class need not be known here; a cancelled
    // assistant leaves the memo alone.
    if (ShowModalForm(w.get()) == mrOk)
        Memo1->setPlainText(w->property("SQL").toString());
}

void TCustomViewForm::BitBtn23Click()
{
    DM->DisplayHelp(HelpPage);
}

void TCustomViewForm::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    Memo1->setVisible(on);
    // Without the memo the panel shrinks to the buttons' height plus a margin of 4; 161 is the
    // height set in the constructor.
    TopPanel->setFixedHeight(on ? 161 : ButtonPanel->sizeHint().height() + 4);
}

// Leaves the window with the menu code in Tag for the code that opened it; the Close button goes
// through reject instead.
void TCustomViewForm::CheckInCheckOut1Click(int code)
{
    Tag = code;
    done(mrOk);
}
