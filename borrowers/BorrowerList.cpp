/*
 * Runs the list window for the three borrower tables as one form class steered by its
 * TBorrowerKind. BorrowerListSpec describes a table to the TListWindow base (columns, files,
 * callbacks); the constructor then adds the borrower controls to the frame the base has built.
 * Rows holds the page shown in the grid and Row the record in view; the AfterRowRefresh callback
 * leads to RowRefresh, which fills the right pane from Row. Actions take their keys from the grid
 * and write by key, then either patch the loaded row or query the page again and go back to the
 * key. ClientDataSet3 and TmpClientDataSet2 of DM are shared scratch sets, so whoever needs one
 * runs a query of its own first.
 */
#include "BorrowerList.h"

#include "AdminLogin.h"
#include "BorrowerEditor.h"
#include "BorrowerOps.h"
#include "BorrowerPanes.h"
#include "Clock.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "NewButton.h"
#include "PageCanvas.h"
#include "QuickEditGrid.h"
#include "ReportPreview.h"
#include "TextLines.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>
#include <stdexcept>

using namespace BorrowerOps;

namespace {
// The capitalised word also goes into log entries and the title of the printed page, so a change
// here shows there too.
const QString Term = QStringLiteral("Borrower");
const QString term = QStringLiteral("borrower");

// Whatever is neither Current nor New lands on BORROWERS_OLD, so a further kind would work on the
// former borrowers' table until it gets a branch here.
QString tableOf(TBorrowerKind k)
{
    return k == TBorrowerKind::Current ? BORROWERS : k == TBorrowerKind::New ? BORROWERS_NEW : BORROWERS_OLD;
}

// The older column list of the borrower list gives way to the newer file.
void migrateColumnList()
{
    const QString folder = DM->LibraryDataFolder();
    const QString older = folder + QStringLiteral("BOR_GRIDEXTRAFIELDS.txt");
    const QString newer = folder + QStringLiteral("BOR_GRIDFIELDS.txt");
    // This is the usual way out once a migration has succeeded, because the last step removes the
    // older file.
    if (!QFile::exists(older))
        return;
    // A newer file that is already there wins: the older one is then removed without being read.
    if (!QFile::exists(newer)) {
        QStringList lines;
        for (const QString &l : ReadTextLines(older))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        // The four standard columns are appended only where missing, whatever their case. If the
        // file holds CITY and type, and the table's column for TYPE is called TYPE, the result is
        // CITY, type and then the name, barcode and status columns. A column the table lacks comes
        // back as an empty name and is passed over.
        for (const QString &c :
             {NameColumn(), BarcodeColumn(), DM->GetFldName(BORROWERS, QStringLiteral("TYPE")),
              DM->GetFldName(BORROWERS, QStringLiteral("STATUS"))})
            if (!c.isEmpty() && !lines.contains(c, Qt::CaseInsensitive))
                lines << c;
        WriteTextLines(newer, lines); // throws, keeping the older file, when it cannot write
    }
    QFile::remove(older);
}
} // namespace

// Called while the base class is being constructed, so it can use DM and the kind but no part of
// the window. The callbacks stored here run long after it has returned, which is why they capture
// kind and table by value and get the window as an argument.
TListWindowSpec BorrowerListSpec(TBorrowerKind kind)
{
    const QString table = tableOf(kind);
    TListWindowSpec s;
    s.ClassName = kind == TBorrowerKind::Current ? QStringLiteral("TPatronsForm")
                  : kind == TBorrowerKind::New   ? QStringLiteral("TPatronsNewForm")
                                                 : QStringLiteral("TPatronsOldForm");
    s.Caption = kind == TBorrowerKind::Current ? QStringLiteral("BORROWERS Table")
                : kind == TBorrowerKind::New   ? QStringLiteral("BORROWERS_NEW Table")
                                               : QStringLiteral("BORROWERS_OLD Table (Old Patrons)");
    s.FromPart = QStringLiteral(" FROM ") + table;
    s.Tables = {{table, QString()}};
    // The key is BOR_IDNO in BORROWERS and ID in the two other tables. The form goes through
    // Spec.KeyColumn for most of its updates and deletes, so this line decides which column they
    // match on.
    s.KeyColumn = kind == TBorrowerKind::Current ? QStringLiteral("BOR_IDNO") : QStringLiteral("ID");
    s.TitleColumn = NameColumn();
    s.BarcodeColumn = BarcodeColumn();
    s.DateColumn = QStringLiteral("DATE_ADDED");
    s.DateCaption = QStringLiteral("Date Added :");
    s.NamedAfter(table);
    s.HelpPage = kind == TBorrowerKind::Current ? QStringLiteral("borrowers.htm")
                 : kind == TBorrowerKind::New   ? QStringLiteral("new_borrowers.htm")
                                                : QStringLiteral("old_borrowers.htm");
    s.ReplaceTable = table;
    s.ReplaceKey = s.KeyColumn;
    // The old list is keyed by ID, which makes BOR_IDNO an ordinary column there; it needs an
    // entry of its own to be kept out of replacing.
    if (kind == TBorrowerKind::Old)
        s.ReplaceRefused = {QStringLiteral("BOR_IDNO")};
    s.FindColumns = {NameColumn(), BarcodeColumn()};
    for (const char *c : {"CITY", "STATE", "ZIP", "PHONE1"}) {
        // GetFldName turns a general name into the column this table really has; an empty answer
        // means there is none, and the search simply does without it.
        const QString n = DM->GetFldName(table, QLatin1String(c));
        if (!n.isEmpty())
            s.FindColumns << n;
    }
    s.FindColumnsAll = kind == TBorrowerKind::Current;
    const QStringList defaults{NameColumn(), BarcodeColumn(), DM->GetFldName(table, QStringLiteral("TYPE")),
                               DM->GetFldName(table, QStringLiteral("STATUS"))};
    // The key goes in first, since the form finds the current row and the selected rows through
    // this column.
    QStringList cols{s.KeyColumn};
    for (const QString &c : defaults)
        if (!c.isEmpty())
            cols << c;
    if (kind == TBorrowerKind::Old) {
        QStringList all;
        // The loop variable is a copy because QuoteReservedFieldName changes its argument in
        // place; the quoted form is needed because the names go straight into the SELECT text.
        for (QString c : ColumnsOf(table)) {
            QuoteReservedFieldName(c);
            all << c;
        }
        // Former borrowers are shown with every column of their table, so there is nothing to
        // choose and the column chooser is turned off.
        s.ColumnPart = QStringLiteral("SELECT ") + all.join(QStringLiteral(", ")) + QLatin1Char(' ');
        s.ColumnChooser = false;
        s.QuickAdd = false;
        s.ColumnListFile = QStringLiteral("BOROLD_GRIDFIELDS.txt");
    } else {
        s.ColumnPart = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QLatin1Char(' ');
        // Drops the key from the defaults: from key, name, barcode the list keeps name, barcode.
        s.DefaultGridFields = cols.mid(1);
        // Runs before the list file is named to the base, so that the migrated file is in place by
        // the time the window can read it.
        if (kind == TBorrowerKind::Current)
            migrateColumnList();
        s.ColumnListFile = kind == TBorrowerKind::Current ? QStringLiteral("BOR_GRIDFIELDS.txt")
                                                          : QStringLiteral("BORNEW_GRIDFIELDS.txt");
    }
    if (kind != TBorrowerKind::Current)
        s.MaxColumnWidth = 100;
    s.TitleSortUnlessDefaults = kind == TBorrowerKind::Current ? 1 : 2;
    s.MultiSelect = true;
    // With a template the view is made from the file of that name in the table's own folder below
    // ViewFolder. Without one the default patron view is used, which needs a picture link made
    // from the picture name and the barcode.
    s.RecordView = [table](TClientDataSet *row, const QString &tmpl) {
        QString html;
        if (!tmpl.isEmpty()) {
            DM->GetViewStrFromTemplate(html, row, DM->ViewFolder + table + QLatin1Char('/') + tmpl);
        } else {
            // The picture column may be unset, and either field may be absent from the row; both
            // cases end as empty strings in the link call, not as a null pointer.
            const TField *pic = PictureColumn().isEmpty() ? nullptr : row->FindField(PictureColumn());
            const TField *bc = row->FindField(BarcodeColumn());
            DM->GetDefaultViewStrPatron(
                html, row,
                DM->GetPatronPictureLink(pic ? pic->AsString() : QString(), bc ? bc->AsString() : QString()));
        }
        return html;
    };
    // The cast gives null for other windows, and also while the base constructor is still running,
    // when the object is not yet a TBorrowerListForm. RowRefresh is therefore not entered before
    // its controls can exist.
    s.AfterRowRefresh = [](TListWindow *w) {
        if (auto *b = qobject_cast<TBorrowerListForm *>(w))
            b->RowRefresh();
    };
    // Only the current list has detail pages; the others report no reads. The flag is the same
    // test RowRefresh ends up passing to the pages' Show, true when paging is on, so the two have
    // to be changed together.
    s.CurrentRowReads = [](TListWindow *w, const TListWindowSpec::TRowValue &valueOf) {
        auto *b = qobject_cast<TBorrowerListForm *>(w);
        return b && b->PageControl1
                   ? b->PageControl1->ShowFills(valueOf(w->Spec.KeyColumn), b->Paging.PageSize != 0)
                   : QList<TFill>();
    };
    s.GridMenuRowEntries = [kind](TListWindow *w, QMenu *menu) {
        auto *b = qobject_cast<TBorrowerListForm *>(w);
        if (!b)
            return;
        const QString all = kind == TBorrowerKind::Current ? QStringLiteral(" for All Patrons")
                                                           : QStringLiteral(" for All Items");
        // The entry only ticks the box; its toggled signal then does the writing in
        // PrintMarkerCBClick. If the box already has that state no signal comes and nothing is
        // written.
        menu->addAction(QStringLiteral("Set Print Marker"), b, [b] { b->PrintMarkerCB->setChecked(true); });
        menu->addAction(QStringLiteral("Clear Print Marker"), b,
                        [b] { b->PrintMarkerCB->setChecked(false); });
        menu->addAction(QStringLiteral("Set Print Marker") + all, b,
                        [b] { b->SetColumnForPage(QStringLiteral("PRINT"), QStringLiteral("Y")); });
        // An empty value stands for a cleared marker, and SetColumnForPage picks its question by
        // it.
        menu->addAction(QStringLiteral("Clear Print Marker") + all, b,
                        [b] { b->SetColumnForPage(QStringLiteral("PRINT"), QString()); });
        // SuspendedCB is created in the current list only, so entries that use it without a null
        // test may be added only here.
        if (kind == TBorrowerKind::Current) {
            menu->addAction(QStringLiteral("Set Suspended"), b, [b] { b->SuspendedCB->setChecked(true); });
            menu->addAction(QStringLiteral("Clear Suspended"), b, [b] { b->SuspendedCB->setChecked(false); });
            menu->addAction(QStringLiteral("Set Suspended for All Patrons"), b, [b] {
                b->SetColumnForPage(QStringLiteral("STATUS"), QStringLiteral("Suspended"));
            });
            menu->addAction(QStringLiteral("Clear Suspended for All Patrons"), b,
                            [b] { b->SetColumnForPage(QStringLiteral("STATUS"), QStringLiteral("Active")); });
        }
    };
    return s;
}

TBorrowerListForm::TBorrowerListForm(TBorrowerKind kind, QWidget *parent)
    : TListWindow(BorrowerListSpec(kind), parent), Kind(kind)
{
    // The library name is added only when the selected index falls inside the list. With three
    // names, index 2 gives a suffix, while -1 or 3 leaves the plain caption.
    setWindowTitle(Spec.Caption + (DM->LibNameList.isEmpty() || DM->SelectedLibNdx < 0 ||
                                           DM->SelectedLibNdx >= DM->LibNameList.size()
                                       ? QString()
                                       : QStringLiteral(" - ") + DM->LibNameList.at(DM->SelectedLibNdx)));
    // These steps depend on their order: EnableRecordButtons uses the buttons and boxes made by
    // buildBorrowerControls without a null test, and can reach the Quick Edit button only after
    // buildQuickPanes has made it.
    buildBorrowerControls();
    buildQuickPanes();
    EnableRecordButtons(false);
    resize(1003, 716);
}

QString TBorrowerListForm::Table() const
{
    return tableOf(Kind);
}

void TBorrowerListForm::buildBorrowerControls()
{
    // Edit bar: under the top tabs.
    auto *leftLayout = qobject_cast<QVBoxLayout *>(PageControl2->parentWidget()->layout());
    // The borrower controls are slotted into layouts the base class made, here at position 1 and
    // in the right pane at 2 and 3. Those numbers count the widgets TListWindow has placed, so a
    // change of its layout shifts these controls.
    auto *editBar = new QHBoxLayout;
    leftLayout->insertLayout(1, editBar);
    QWidget *lw = PageControl2->parentWidget();
    // Former borrowers are not added by hand. The pointer then stays null, and the connect below
    // tests for it.
    if (Kind != TBorrowerKind::Old)
        BitBtn23 = NewButton(QStringLiteral("Add"), {lw, editBar});
    BitBtn4 = NewButton(QStringLiteral("Edit"), {lw, editBar});
    BitBtn5 = NewButton(QStringLiteral("Delete"), {lw, editBar});
    BitBtn5->setToolTip(QStringLiteral("Delete selected Borrower"));
    editBar->addStretch();
    if (BitBtn23)
        connect(BitBtn23, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn23Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn5Click);

    buildTopTabs();

    // Right pane: header data, actions, barcode, fines, detail pages.
    QWidget *right = WebBrowser1->parentWidget();
    auto *rv = qobject_cast<QVBoxLayout *>(right->layout());
    auto *box = new QGroupBox(QStringLiteral("Miscellaneous"), right);
    auto *bl = new QGridLayout(box);
    NameLabel = new QLabel(box);
    BarcodeLabel = new QLabel(box);
    PictureImg = new QLabel(box);
    PictureImg->setFixedSize(140, 140);
    PictureImg->setAlignment(Qt::AlignCenter);
    PictureImg->setScaledContents(false);
    PrintMarkerCB = new QCheckBox(QStringLiteral("Print Marker"), box);
    bl->addWidget(PictureImg, 0, 0, 4, 1);
    bl->addWidget(NameLabel, 0, 1);
    bl->addWidget(BarcodeLabel, 1, 1);
    bl->addWidget(PrintMarkerCB, 2, 1);
    // The toggled signal fires on setChecked as well as on a click. The grid menu relies on that,
    // and RowRefresh has to silence it with FSilent while it loads a row.
    connect(PrintMarkerCB, &QCheckBox::toggled, this, &TBorrowerListForm::PrintMarkerCBClick);
    if (Kind == TBorrowerKind::Current) {
        SuspendedCB = new QCheckBox(QStringLiteral("Suspended"), box);
        bl->addWidget(SuspendedCB, 3, 1);
        connect(SuspendedCB, &QCheckBox::toggled, this, &TBorrowerListForm::SuspendedCBClick);
    }
    ActionLB = new QListWidget(box);
    // BitBtn29Click compares these texts letter for letter. A caption changed here but not there
    // leaves an entry that does nothing when executed.
    if (Kind == TBorrowerKind::Current)
        ActionLB->addItems({QStringLiteral("Select Picture"), QStringLiteral("Clear Picture"),
                            QStringLiteral("Pay Fine"), QStringLiteral("Print Borrower Info"),
                            QStringLiteral("Barcode Verify"), QStringLiteral("Barcode Set Default"),
                            QStringLiteral("Move Borrower"), QStringLiteral("Send Email")});
    else if (Kind == TBorrowerKind::New)
        ActionLB->addItems({QStringLiteral("Select Picture"), QStringLiteral("Clear Picture"),
                            QStringLiteral("Print Borrower Info"), QStringLiteral("Barcode Verify")});
    else
        ActionLB->addItems({QStringLiteral("Select Picture"), QStringLiteral("Clear Picture"),
                            QStringLiteral("Print Borrower Info"), QStringLiteral("Barcode Verify"),
                            QStringLiteral("Move Borrower")});
    ActionLB->setMaximumHeight(90);
    bl->addWidget(new QLabel(QStringLiteral("Actions :"), box), 0, 2);
    bl->addWidget(ActionLB, 1, 2, 3, 1);
    BitBtn29 = new QPushButton(QStringLiteral("Execute"), box);
    bl->addWidget(BitBtn29, 4, 2);
    connect(BitBtn29, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn29Click);
    connect(ActionLB, &QListWidget::itemDoubleClicked, this, &TBorrowerListForm::BitBtn29Click);
    bl->addWidget(new QLabel(QStringLiteral("Create/Modify Barcode:"), box), 4, 0);
    Edit1 = new QLineEdit(box);
    bl->addWidget(Edit1, 4, 1);
    SaveBarcodeBtn = new QPushButton(QStringLiteral("Save Barcode"), box);
    bl->addWidget(SaveBarcodeBtn, 5, 1);
    connect(SaveBarcodeBtn, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn6Click);
    rv->insertWidget(2, box);
    // The fines panel and the detail pages belong to the current list alone. The methods that use
    // them test FinesPanel or PageControl1 first, and new code has to do the same.
    if (Kind == TBorrowerKind::Current) {
        FinesPanel = new QGroupBox(box);
        auto *fl = new QGridLayout(FinesPanel);
        PastDueLabel = new QLabel(QStringLiteral("Overdue Fines :"), FinesPanel);
        PastDueAmount = new QLabel(FinesPanel);
        FutureLabel = new QLabel(QStringLiteral("Future Fines :"), FinesPanel);
        FutureAmount = new QLabel(FinesPanel);
        fl->addWidget(PastDueLabel, 0, 0);
        fl->addWidget(PastDueAmount, 0, 1);
        fl->addWidget(FutureLabel, 1, 0);
        fl->addWidget(FutureAmount, 1, 1);
        bl->addWidget(FinesPanel, 5, 2);

        // Comes after the fines labels, because the panes' FinesChanged handler writes into them.
        PageControl1 = buildDetailPages(right);
        rv->insertWidget(3, PageControl1);
    }
}

// Top tabs: Add Borrowers (new), Move Borrowers, Miscellaneous.
void TBorrowerListForm::buildTopTabs()
{
    if (Kind == TBorrowerKind::New) {
        AddTab = new QWidget;
        auto *al = new QVBoxLayout(AddTab);
        al->addWidget(new QLabel(QStringLiteral("Borrowers will be added to BORROWERS_NEW table."), AddTab));
        ImportBtn = NewButton(QStringLiteral("Add Borrowers From Text File"), {AddTab, al});
        connect(ImportBtn, &QPushButton::clicked, this, &TBorrowerListForm::ImportFromTextFile);
        // Position 2 follows the two tabs kept in front; the Move tab is put in behind this one.
        PageControl2->insertTab(2, AddTab, QStringLiteral("Add Borrowers"));
    }
    MoveTab = new QWidget;
    auto *ml = new QVBoxLayout(MoveTab);
    ml->addWidget(new QLabel(
        Kind == TBorrowerKind::Current ? QStringLiteral("Use this function to deactivate old Borrowers.")
        : Kind == TBorrowerKind::New
            ? QStringLiteral("Use this function to add new Borrowers to main BORROWERS table.")
            : QStringLiteral("Use this function to reactivate Borrowers that had been "
                             "previously deactivated."),
        MoveTab));
    auto *rg = new QGroupBox(QStringLiteral("Move"), MoveTab);
    auto *rl = new QHBoxLayout(rg);
    MoveSelRB = new QRadioButton(Kind == TBorrowerKind::New ? QStringLiteral("Selected Borrower(s)")
                                                            : QStringLiteral("Selected Borrower"),
                                 rg);
    MoveAllRB = new QRadioButton(QStringLiteral("ALL Borrowers"), rg);
    MoveSelRB->setChecked(true);
    rl->addWidget(MoveSelRB);
    rl->addWidget(MoveAllRB);
    ml->addWidget(rg);
    MoveBtn = NewButton(QStringLiteral("Move Borrowers"), {MoveTab, ml});
    connect(MoveBtn, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn18Click);
    // In the new list the Add Borrowers tab already holds position 2, so Move goes to 3; elsewhere
    // it takes 2 itself.
    PageControl2->insertTab(Kind == TBorrowerKind::New ? 3 : 2, MoveTab, QStringLiteral("Move Borrowers"));

    auto *misc = new QWidget;
    auto *xl = new QHBoxLayout(misc);
    BitBtn26 = NewButton(Kind == TBorrowerKind::Current ? QStringLiteral("Delete")
                                                        : QStringLiteral("Delete Displayed Borrowers"),
                         {misc, xl});
    connect(BitBtn26, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn26Click);
    auto *pg =
        new QGroupBox(Kind == TBorrowerKind::Current ? QStringLiteral("PRINT marker ")
                                                     : QStringLiteral("PRINT marker for All Borrowers"),
                      misc);
    auto *pgl = new QHBoxLayout(pg);
    PrintSetBtn = NewButton(
        Kind == TBorrowerKind::Current ? QStringLiteral("Set All") : QStringLiteral("Set"), {pg, pgl});
    PrintClearBtn = NewButton(
        Kind == TBorrowerKind::Current ? QStringLiteral("Clear All") : QStringLiteral("Clear"), {pg, pgl});
    xl->addWidget(pg);
    connect(PrintSetBtn, &QPushButton::clicked, this,
            [this] { SetColumnForPage(QStringLiteral("PRINT"), QStringLiteral("Y")); });
    connect(PrintClearBtn, &QPushButton::clicked, this,
            [this] { SetColumnForPage(QStringLiteral("PRINT"), QString()); });
    if (Kind == TBorrowerKind::Current) {
        auto *sg = new QGroupBox(QStringLiteral("SUSPENDED status "), misc);
        auto *sgl = new QHBoxLayout(sg);
        SuspSetBtn = NewButton(QStringLiteral("Set All"), {sg, sgl});
        SuspClearBtn = NewButton(QStringLiteral("Clear All"), {sg, sgl});
        xl->addWidget(sg);
        connect(SuspSetBtn, &QPushButton::clicked, this,
                [this] { SetColumnForPage(QStringLiteral("STATUS"), QStringLiteral("Suspended")); });
        // Lifting a suspension writes Active, not a blank. RowRefresh reads both as not suspended,
        // but the stored text differs.
        connect(SuspClearBtn, &QPushButton::clicked, this,
                [this] { SetColumnForPage(QStringLiteral("STATUS"), QStringLiteral("Active")); });
        auto *eg = new QGroupBox(QStringLiteral("Send Email "), misc);
        auto *egl = new QHBoxLayout(eg);
        BitBtn15 = NewButton(QStringLiteral("Email All"), {eg, egl});
        BitBtn17 = NewButton(QStringLiteral("Email One"), {eg, egl});
        xl->addWidget(eg);
        connect(BitBtn15, &QPushButton::clicked, this, [this] { EmailBorrowers(true); });
        connect(BitBtn17, &QPushButton::clicked, this, [this] { EmailBorrowers(false); });
    }
    PageControl2->addTab(misc, QStringLiteral("Miscellaneous"));
}

// The Quick panes from the third column on: the keys stay out of them. In
// the current list the columns the window writes itself (print marker,
// status, mailing marks and dates) are shown, not typed; in the new list
// only the mailing ones. Value lists per table, none for former borrowers.
void TBorrowerListForm::buildQuickPanes()
{
    QStringList shown;
    // GetFldName may return an empty name here; such entries stay in the list and are sorted out
    // in the loop below.
    for (const char *c : {"SENDTXTMSG", "SENDEMAILS", "LASTEMAIL", "LASTTXTMSG"})
        shown << DM->GetFldName(Table(), QLatin1String(c));
    if (Kind == TBorrowerKind::Current)
        shown << QStringLiteral("PRINT") << DM->GetFldName(Table(), QStringLiteral("STATUS"));
    // The old list gets no column names, so every lookup below gives -1 and no column is locked
    // there.
    const QStringList columns = Kind == TBorrowerKind::Old ? QStringList() : ColumnsOf(Table());
    TDropDownListClass *lists = Kind == TBorrowerKind::Current ? DM->BorDropdownFieldList
                                : Kind == TBorrowerKind::New   ? DM->BorNewDropdownFieldList
                                                               : nullptr;
    for (TDbEditGrid *g : {QuickEdit, QuickAdd}) {
        // Fields 0 and 1 of the table are never offered. The save handlers read this same number
        // back to match pane rows with fields, so it is set in one place only.
        g->FirstFieldNdx = 2;
        g->DropDownLists = lists;
        // The index passed to SetReadOnly counts all columns of the table, not the rows of the
        // pane: a column at position 7 is passed as 7 although it shows as row 5. Empty names and
        // columns the table lacks are skipped.
        for (const QString &c : shown)
            if (const int at = columns.indexOf(c.toUpper()); !c.isEmpty() && at >= 0)
                g->SetReadOnly(at);
    }
    // Each pane on a tab of its own with its button below it.
    const auto wrap = [this](QScrollArea *box, const QString &caption, const QString &buttonText,
                             QPushButton *&btn) -> QWidget * {
        // The position is taken before the page is removed, so the new tab can go back to the same
        // place. If the box is not a page at all, null is returned and btn stays untouched, which
        // is why the buttons are tested before they are connected.
        const int at = PageControl2->indexOf(box);
        if (at < 0)
            return nullptr;
        PageControl2->removeTab(at);
        auto *tab = new QWidget;
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(box);
        // A tab widget hides the pages that are not in front, and the hidden state stays with the
        // box when it gets a new parent. Without this call the new tab could come up empty.
        box->show();
        auto *bar = new QHBoxLayout;
        // btn is a reference to the member, so the button made here is the one connected and
        // enabled elsewhere.
        btn = NewButton(buttonText, {tab, bar});
        bar->addStretch();
        l->addLayout(bar);
        PageControl2->insertTab(at, tab, caption);
        return tab;
    };
    QuickEditTab = wrap(QuickEditBox, QStringLiteral("Quick Edit"), QStringLiteral("Save"), BitBtn20);
    QuickAddTab = wrap(QuickAddBox, QStringLiteral("Quick Add"), QStringLiteral("Save New"), BitBtn22);
    if (BitBtn20)
        connect(BitBtn20, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn20Click);
    if (BitBtn22)
        connect(BitBtn22, &QPushButton::clicked, this, &TBorrowerListForm::BitBtn22Click);
}

// The Quick Add pane on the table's columns, blank, also before any row is
// shown (an empty table).
void TBorrowerListForm::prepareQuickAdd()
{
    // A pane that already has rows is left alone, so values typed earlier survive when the window
    // is hidden and shown again.
    if (!Spec.QuickAdd || QuickAdd->RowCount() > 0)
        return;
    TClientDataSet *shape = DM->TmpClientDataSet2;
    // ROWS 0 returns the columns without any record, which is all that is needed to lay out a
    // blank pane.
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + Table() + QStringLiteral(" ROWS 0"));
    QuickAdd->Init(shape, QuickAddBox);
    shape->Close();
}

void TBorrowerListForm::showEvent(QShowEvent *e)
{
    // The option is read at each showing, so a change in the settings takes effect the next time
    // the window appears.
    const bool fines = DM->UseFines;
    if (FinesPanel) {
        FinesPanel->setVisible(fines);
        // Future fines have a switch of their own; the panel can be visible with only the overdue
        // figure in it.
        FutureLabel->setVisible(UseFutureFines);
        FutureAmount->setVisible(UseFutureFines);
        // Tab 2 of the detail pages is hidden or shown together with the fines panel, so a change
        // in the order of the panes has to be followed here.
        PageControl1->setTabVisible(2, fines);
    }
    // In the new list the Move tab shows only to a logged-in administrator, or to everybody when
    // no administrator login is set up.
    if (Kind == TBorrowerKind::New)
        PageControl2->setTabVisible(PageControl2->indexOf(MoveTab),
                                    DM->IsAdminLoggedIn || !DM->AdminLoginConfigured());
    // A tab page: shown or hidden through its tab, never by itself.
    if (const int qe = PageControl2->indexOf(QuickEditTab); qe >= 0)
        PageControl2->setTabVisible(qe, !DM->HideQuickEdit);
    if (const int qa = PageControl2->indexOf(QuickAddTab); qa >= 0)
        PageControl2->setTabVisible(qa, !DM->HideQuickAdd);
    prepareQuickAdd(); // before the first row: the framework would fill it from that row
    TListWindow::showEvent(e);
    // Indexed with the numeric value of Kind, so the names must stand in the order of the
    // TBorrowerKind enumerators.
    static const char *names[] = {"Borrowers", "New Borrowers", "Old Borrowers"};
    DM->UIUpdateFunction(QStringLiteral("Table"), QString(), QLatin1String(names[int(Kind)]));
}

void TPatronsNewForm::showEvent(QShowEvent *e)
{
    // The front tab is chosen before the base handler runs, so whoever opens the window must set
    // IsAddPatrons before showing it.
    PageControl2->setCurrentIndex(IsAddPatrons ? PageControl2->indexOf(AddTab) : 0);
    TBorrowerListForm::showEvent(e);
}

// ---- state of the current row ----

QString TBorrowerListForm::CurrentKey() const
{
    // An empty string stands for no usable row: set closed, page empty, key column absent or null.
    // The actions test for it and do nothing.
    if (!Rows->Active() || Rows->IsEmpty())
        return QString();
    const TField *f = Rows->FindField(Spec.KeyColumn);
    return f && !f->IsNull() ? f->AsString() : QString();
}

QStringList TBorrowerListForm::SelectedKeys() const
{
    QStringList keys;
    // Keys are read from the model's key column, one index for each fully selected grid row. When
    // the model has no such column the selection is ignored and the current row is used.
    const int kc = Model->columnOfField(Spec.KeyColumn);
    if (kc >= 0 && DBGrid1->selectionModel())
        for (const QModelIndex &i : DBGrid1->selectionModel()->selectedRows(kc))
            keys << Model->data(i).toString();
    // Only two or more selected rows count as a selection. With none or one the current row of
    // Rows decides, so the result has one key, or none when there is no current row.
    if (keys.size() <= 1) {
        keys.clear();
        if (!CurrentKey().isEmpty())
            keys << CurrentKey();
    }
    return keys;
}

QStringList TBorrowerListForm::PageKeys() const
{
    QStringList keys;
    if (!Rows->Active())
        return keys;
    // The walk moves the cursor of the set the grid shows, so the position is kept and put back
    // afterwards. Record numbers start at 1; a 0 means there was no record to return to.
    const int at = Rows->RecNo();
    for (Rows->First(); !Rows->Eof(); Rows->Next())
        keys << Rows->FieldByName(Spec.KeyColumn)->AsString();
    if (at > 0 && at <= Rows->RecordCount())
        Rows->SetRecNo(at);
    return keys;
}

bool TBorrowerListForm::AdminGate()
{
    // Tested from left to right, so the login dialog opens only when a login is set up and nobody
    // is logged in. Callers stop when this returns false, which includes a failed or cancelled
    // login.
    return !DM->AdminLoginConfigured() || DM->IsAdminLoggedIn || ShowLoginDialog();
}

void TBorrowerListForm::setStatus(const QString &text)
{
    StatusLabel->setText(text);
}

void TBorrowerListForm::refreshKeepingStatus()
{
    // Callers set their message first and call this afterwards. The text has to be saved before
    // the query, because it is gone once the page has been reloaded.
    const QString status = StatusLabel->text();
    RefreshPage();
    if (StatusLabel->text().isEmpty()) // the page query clears it, unless it failed
        setStatus(status);
}

void TBorrowerListForm::locateKey(const QString &key)
{
    // After an insert or a move the key may be on no loaded page; then Locate fails and this
    // method leaves cursor and selection as they are.
    if (key.isEmpty() || !Rows->Active())
        return;
    if (Rows->Locate(Spec.KeyColumn, key)) {
        // Record numbers start at 1 and grid rows at 0, so record 5 is row 4.
        DBGrid1->selectRow(Rows->RecNo() - 1);
        GridTimerTimer();
    }
}

void TBorrowerListForm::EnableRecordButtons(bool enabled)
{
    // The casts give the braced list one common element type. The Add button is not among these,
    // since adding needs no current row.
    for (QWidget *w : {static_cast<QWidget *>(BitBtn4), static_cast<QWidget *>(BitBtn5),
                       static_cast<QWidget *>(SaveBarcodeBtn), static_cast<QWidget *>(PrintMarkerCB)})
        w->setEnabled(enabled);
    if (BitBtn20)
        BitBtn20->setEnabled(enabled);
    if (SuspendedCB)
        SuspendedCB->setEnabled(enabled);
    // The Move button follows the current row in the new and the old list only; in the current
    // list its state is not touched here.
    if (Kind != TBorrowerKind::Current)
        MoveBtn->setEnabled(enabled);
}

void TBorrowerListForm::RowRefresh()
{
    // While this is set writeOne returns at once. Without it, going from a borrower marked Y to
    // one without the mark would untick the box, fire its toggled signal and write to the record
    // just opened.
    FSilent = true;
    const bool any = Row->Active() && !Row->IsEmpty();
    EnableRecordButtons(any);
    Edit1->clear();
    NameLabel->clear();
    BarcodeLabel->clear();
    PictureImg->clear();
    // Both boxes start unticked, so a row without the PRINT or STATUS column does not show the
    // previous borrower's state.
    PrintMarkerCB->setChecked(false);
    if (SuspendedCB)
        SuspendedCB->setChecked(false);
    if (any) {
        const TField *n = Row->FindField(NameColumn());
        const TField *b = Row->FindField(BarcodeColumn());
        NameLabel->setText(n ? n->AsString() : QString());
        BarcodeLabel->setText(b ? b->AsString() : QString());
        if (const TField *p = Row->FindField(QStringLiteral("PRINT")))
            PrintMarkerCB->setChecked(p->AsString() == QLatin1String("Y"));
        // Blank and Active count as not suspended; any other text ticks the box, so a status such
        // as Expired shows as suspended too.
        if (SuspendedCB)
            if (const TField *s = Row->FindField(QStringLiteral("STATUS")))
                SuspendedCB->setChecked(!s->AsString().isEmpty() && s->AsString() != QLatin1String("Active"));
    }
    FSilent = false;
    if (!any)
        QuickEdit->ClearAll();
    // Needs Row to be filled already, because it reads the barcode and the picture from it again.
    if (any)
        RefreshBarcodeAndPicture();
    // This also runs without a current row; the pages then get an empty key. With paging off
    // (PageSize 0) the argument is true.
    if (PageControl1)
        RefreshDetailPages(Paging.PageSize == 0);
}

void TBorrowerListForm::RefreshBarcodeAndPicture()
{
    const bool any = Row->Active() && !Row->IsEmpty();
    // Reads both fields afresh instead of taking them from RowRefresh, so it can also be called
    // alone after a barcode or a picture has been written.
    const TField *b = any ? Row->FindField(BarcodeColumn()) : nullptr;
    const TField *p = any && !PictureColumn().isEmpty() ? Row->FindField(PictureColumn()) : nullptr;
    Edit1->setText(b ? b->AsString() : QString());
    PictureImg->clear();
    if (p && !p->AsString().isEmpty()) {
        try {
            // A picture that cannot be loaded leaves the image blank and does not stop the rest of
            // the row from being shown.
            DM->SetPatronPicture(p->AsString(), b ? b->AsString() : QString(), PictureImg);
        } catch (const std::exception &) {
            PictureImg->clear();
        }
    }
}

// ---- detail pages ----

TBorrowerPanes *TBorrowerListForm::buildDetailPages(QWidget *parent)
{
    TBorrowerPanesSpec spec;
    // The panes load into data sets that belong to DM. Other code that reuses 4 to 7 while this
    // window is open would replace what a pane shows.
    spec.Sets[0] = DM->ClientDataSet4;
    spec.Sets[1] = DM->ClientDataSet5;
    spec.Sets[2] = DM->ClientDataSet6;
    spec.Sets[3] = DM->ClientDataSet7;
    spec.FineColumn = true;
    // Passed as a function, so the amounts are worked out for the borrower being shown and not
    // once when the window is built.
    spec.Figures = [](const QString &id) {
        const TFinesDue due = FinesDue(id);
        return TBorrowerFines{due.Balance, due.Future};
    };
    spec.OwedCaption = QStringLiteral("Past Due Fines :");
    spec.CreditCaption = QStringLiteral("Past Overpaid :");
    auto *pages = new TBorrowerPanes(spec, parent);
    DBGrid2 = pages->Grid(TBorrowerPane::Loans);
    DBGrid3 = pages->Grid(TBorrowerPane::History);
    DBGrid4 = pages->Grid(TBorrowerPane::Fines);
    DBGrid5 = pages->Grid(TBorrowerPane::Reservations);
    FinesPageLabel = pages->BalanceLabel;
    FinesPageAmount = pages->BalanceAmount;
    // The fines panel repeats the figure under the fines grid.
    connect(pages, &TBorrowerPanes::FinesChanged, this, [this] {
        // PageControl1 gets its value only after buildDetailPages has returned, so FinesChanged
        // must not be emitted while the panes are being built. The panel copies the finished texts
        // and does no reckoning of its own, which keeps both places in step.
        PastDueLabel->setText(PageControl1->BalanceCaption());
        PastDueAmount->setText(PageControl1->BalanceText());
        FutureAmount->setText(PageControl1->FutureText());
    });
    return pages;
}

void TBorrowerListForm::RefreshDetailPages(bool all)
{
    if (!PageControl1)
        return;
    try {
        // The flag is turned round on the way: PageSize 0 makes all true and passes false.
        // Failures go to the status line, because this runs on each change of row and a dialog
        // would get in the way.
        PageControl1->Show(CurrentKey(), !all);
    } catch (const std::exception &e) {
        setStatus(QString::fromUtf8(e.what()));
    }
}

void TBorrowerListForm::ShowFinesPayments()
{
    if (!PageControl1 || !DM->UseFines)
        return;
    try {
        // Reloads the fines pane alone, which is enough after a payment and spares the other three
        // queries.
        PageControl1->LoadPane(TBorrowerPane::Fines, CurrentKey());
    } catch (const std::exception &e) {
        setStatus(QString::fromUtf8(e.what()));
    }
}

// ---- editor ----

void TBorrowerListForm::openEditor(bool adding)
{
    const QString table = Table();
    const QString key = CurrentKey();
    // Editing needs a row; adding works on an empty list too.
    if (!adding && key.isEmpty())
        return;
    TPatronForm ed(this);
    // For a new record the query brings only the columns. For an edit the whole record is read
    // again by key, because the rows in the grid may hold just the chosen columns.
    DM->ExecQuery3(adding ? QString(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 0"))
                          : QString(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                                    Spec.KeyColumn + QLatin1Char('=') + SqlLiteral(key)));
    // The editor shares this set: it changes the record there, and the result is applied or
    // cancelled below. All these fields must be filled before the form is shown.
    ed.ADataset = DM->ClientDataSet3;
    ed.IsPatronDb = Kind == TBorrowerKind::Current;
    ed.IsNewPatronDb = Kind == TBorrowerKind::New;
    ed.IsOldPatronDb = Kind == TBorrowerKind::Old;
    ed.IsNewRecord = adding;
    ed.DropDownLists = Kind == TBorrowerKind::Current ? DM->BorDropdownFieldList
                       : Kind == TBorrowerKind::New   ? DM->BorNewDropdownFieldList
                                                      : nullptr;
    ed.GridDS = Rows;
    ed.GridKeyField = Spec.KeyColumn;
    // The editor gets Rows as its grid set and can step to other records, so the grid is kept from
    // following until the dialog has closed.
    Rows->DisableControls();
    const bool ok = ShowModalForm(&ed) == mrOk;
    Rows->EnableControls();
    const QString op = adding ? QStringLiteral("Add Record") : QStringLiteral("Edit Record");
    // This is the key to return to. A new record's key comes from the editor. After an edit it is
    // read from the record last open, since the user may have moved on: opened on 12 and left on
    // 14, the list goes to 14.
    QString landed = adding ? ed.AddedKey : key;
    if (!adding && ed.ADataset->Active() && !ed.ADataset->IsEmpty())
        if (const TField *f = ed.ADataset->FindField(Spec.KeyColumn))
            landed = f->AsString();
    if (ok) {
        // Starts at 1 so that an exception in ApplyUpdates counts as a failure just like a
        // reported error.
        int errors = 1;
        try {
            errors = ed.ADataset->ApplyUpdates(0);
        } catch (const std::exception &) {
        }
        if (errors > 0) {
            setStatus(adding ? QStringLiteral("ERROR! ") + Term + QStringLiteral(" could not be added.")
                             : QStringLiteral("ERROR! Changes could not be saved."));
            DM->AddToLog(op, table,
                         QStringLiteral("error; ") + Spec.KeyColumn + QStringLiteral(" :") + landed);
            // Drops the changes that could not be applied from the shared set. After a failed add
            // there is no record to go to, so the key is cleared as well.
            ed.ADataset->CancelUpdates();
            if (adding)
                landed.clear();
        } else {
            setStatus(adding ? Term + QStringLiteral(" Added.") : QStringLiteral("Changes saved."));
        }
    } else {
        ed.ADataset->CancelUpdates();
    }
    // The page is loaded first, because the key can only be found in the new rows; the fines come
    // last, for the borrower then current.
    refreshKeepingStatus();
    locateKey(landed);
    ShowFinesPayments();
}

void TBorrowerListForm::BitBtn23Click()
{
    openEditor(true);
}

void TBorrowerListForm::BitBtn4Click()
{
    openEditor(false);
}

// ---- deletes ----

void TBorrowerListForm::BitBtn5Click()
{
    // Taken before any question is asked, so the confirmation, the deletion and the log all speak
    // of the same rows.
    const QStringList keys = SelectedKeys();
    if (keys.isEmpty() || !AdminGate())
        return;
    const QString table = Table();
    // The new and the old list have no loan checks: one confirmation, then the rows go by key.
    if (Kind != TBorrowerKind::Current) {
        if (MessageDlg(Kind == TBorrowerKind::New
                           ? QStringLiteral("Are you sure you want to DELETE the selected Patron(s)?")
                           : QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"),
                       mtConfirmation, mbYesNo) != mrYes)
            return;
        try {
            DeleteRows(table, Spec.KeyColumn, keys);
        } catch (const std::exception &e) {
            MessageDlg(QStringLiteral("ERROR! ") + QString::fromUtf8(e.what()), mtError, mbOK);
            return;
        }
        const bool old = Kind == TBorrowerKind::Old;
        setStatus(keys.size() > 1 ? QString::number(keys.size()) + QStringLiteral(" records deleted.")
                  : old           ? QStringLiteral("Record Deleted.")
                                  : QStringLiteral("Patron deleted."));
        DM->AddToLog(keys.size() == 1 ? QStringLiteral("Delete Record") : QStringLiteral("Delete Record(s)"),
                     table,
                     keys.size() > 1 ? QString::number(keys.size()) + QStringLiteral(" records deleted")
                     : old           ? QString()
                                     : QStringLiteral("ID :") + keys.first());
        refreshKeepingStatus();
        return;
    }
    if (!ConfirmAction(QStringLiteral("Are you sure you want to delete selected ") + Term +
                       QStringLiteral("?")))
        return;
    // Every key is checked before anything is deleted, and one borrower with open loans stops the
    // whole action. With 5, 8 and 9 selected and a loan out on 8, not even 5 is deleted.
    bool history = false;
    for (const QString &id : keys) {
        if (HasOpenLoans(id)) {
            MessageDlg(QStringLiteral("ERROR! This ") + Term +
                           QStringLiteral(" has Active Loans and cannot be deleted.") +
                           QStringLiteral("\rPlease, check in this ") + Term +
                           QStringLiteral(" items first."),
                       mtError, mbOK);
            DM->AddToLog(QStringLiteral("Delete Record(s)"), table,
                         QStringLiteral("error - patron has active loans"));
            return;
        }
        // One borrower with history is enough to set the flag. The user is then asked once for the
        // whole selection, and the flag is handed on to DeleteBorrowers.
        history = history || HasLoanHistory(id);
    }
    if (history && !ConfirmAction(QStringLiteral("This ") + Term +
                                  QStringLiteral(" has Loan History (Circulation) - it will be deleted. ") +
                                  QStringLiteral("\rDo you want to continue?")))
        return;
    // Built before the deletion, while Row still holds the borrower. Name and barcode are added
    // for a single key only, because Row describes one record.
    QString notes = QStringLiteral("BOR_IDNO: ") + keys.join(QStringLiteral(", "));
    if (keys.size() == 1 && Row->Active() && Row->FindField(NameColumn()))
        notes +=
            QStringLiteral(", ") + Row->FieldByName(NameColumn())->AsString() + QStringLiteral(", ") +
            (Row->FindField(BarcodeColumn()) ? Row->FieldByName(BarcodeColumn())->AsString() : QString());
    try {
        DeleteBorrowers(keys, history);
    } catch (const std::exception &e) {
        MessageDlg(QStringLiteral("ERROR! ") + QString::fromUtf8(e.what()), mtError, mbOK);
        return;
    }
    setStatus(keys.size() == 1 ? Term + QStringLiteral(" deleted.")
                               : QString::number(keys.size()) + QStringLiteral(" records deleted."));
    DM->AddToLog(QStringLiteral("Delete Record"), table, notes);
    refreshKeepingStatus();
}

void TBorrowerListForm::BitBtn26Click()
{
    // These are the rows loaded in the grid, so with paging on the action covers the page in view
    // and not the whole result of the search.
    QStringList keys = PageKeys();
    if (keys.isEmpty() || !AdminGate())
        return;
    const QString table = Table();
    if (MessageDlg(Kind == TBorrowerKind::Current
                       ? QStringLiteral("Are you sure you want to DELETE ALL displayed/selected ") + Term +
                             QStringLiteral("s?")
                       : QStringLiteral("Are you sure you want to DELETE ALL displayed/selected Patrons?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        if (Kind == TBorrowerKind::Current) {
            // Unlike the delete for selected rows, this one leaves out borrowers with open loans
            // and deletes the others: of 50 shown with 3 having loans, 47 go. The key list is
            // replaced, so the status and the log count 47 as well.
            QStringList free;
            for (const QString &id : keys)
                if (!HasOpenLoans(id))
                    free << id;
            keys = free;
            // The flag is set without looking up each borrower's history; the single question
            // above is the only one asked here.
            DeleteBorrowers(keys, true);
        } else {
            DeleteRows(table, Spec.KeyColumn, keys);
        }
    } catch (const std::exception &e) {
        // The message is only noted, so that the wait cursor is restored on the next line in
        // either case before anything is reported.
        error = QString::fromUtf8(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        setStatus(QStringLiteral("ERROR!") + QString::number(keys.size()) +
                  QStringLiteral(" records could not be deleted."));
        DM->AddToLog(QStringLiteral("Delete ALL Records"), table,
                     QString::number(keys.size()) + QStringLiteral(" errors"));
    } else {
        setStatus(Kind == TBorrowerKind::Current
                      ? QString::number(keys.size()) + QStringLiteral(" records deleted.")
                      : QStringLiteral("All Records deleted."));
        DM->AddToLog(QStringLiteral("Delete ALL Records"), table,
                     QString::number(keys.size()) + QStringLiteral(" records deleted"));
    }
    refreshKeepingStatus();
}

// ---- markers ----

void TBorrowerListForm::SetColumnForPage(const QString &column, const QString &value)
{
    // Works on the loaded page, like the delete of displayed rows. The keys are gathered before
    // the question, so the answer applies to the rows the user was looking at.
    const QStringList keys = PageKeys();
    if (keys.isEmpty() || !AdminGate())
        return;
    const QString who =
        Kind == TBorrowerKind::Current ? term + QStringLiteral("s") : QStringLiteral("patrons");
    // The question is worked out from column and value. Everything other than PRINT is worded as
    // the SUSPENDED status, with Active read as clearing it, so a further column would need its
    // own text here.
    const QString q =
        column == QLatin1String("PRINT")
            ? (value.isEmpty()
                   ? QStringLiteral("Are you sure you want to Clear PRINT marker for all displayed ")
                   : QStringLiteral("Are you sure you want to Set PRINT marker for all displayed "))
            : (value == QLatin1String("Active")
                   ? QStringLiteral("Are you sure you want to Clear SUSPENDED status for all displayed ")
                   : QStringLiteral("Are you sure you want to Set SUSPENDED Status for all displayed "));
    if (MessageDlg(q + who + QStringLiteral("?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        SetColumnForKeys(Table(), Spec.KeyColumn, keys, column, value);
    } catch (const std::exception &e) {
        // Kept in the status line; refreshKeepingStatus brings it back once the page has been
        // reloaded.
        setStatus(QString::fromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
    refreshKeepingStatus();
}

void TBorrowerListForm::writeOne(const QString &column, const QString &value)
{
    const QString key = CurrentKey();
    // FSilent is set while RowRefresh fills the boxes; such changes come from the record itself
    // and must not be written back to it.
    if (FSilent || key.isEmpty())
        return;
    try {
        SetColumnForKeys(Table(), Spec.KeyColumn, {key}, column, value);
    } catch (const std::exception &e) {
        // Leaving here keeps the loaded row at its old value, so the grid never shows a mark the
        // table did not take.
        setStatus(QString::fromUtf8(e.what()));
        return;
    }
    // The grid row shows the new value without a new page query.
    if (TField *f = Rows->FindField(column)) {
        Rows->Edit();
        f->SetAsString(value);
        Rows->Post();
    }
    ShowItemView();
}

void TBorrowerListForm::PrintMarkerCBClick()
{
    // The signal arrives after the box has changed, so isChecked is already the new state.
    writeOne(QStringLiteral("PRINT"), PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString());
}

void TBorrowerListForm::SuspendedCBClick()
{
    if (SuspendedCB)
        writeOne(QStringLiteral("STATUS"),
                 SuspendedCB->isChecked() ? QStringLiteral("Suspended") : QStringLiteral("Active"));
}

// ---- barcode ----

bool TBorrowerListForm::VerifyBorrowerBarcode(bool showOk)
{
    // An empty box returns false without a message; a caller that wants one has to show it.
    const QString b = Edit1->text();
    if (b.isEmpty())
        return false;
    if (b.startsWith(QLatin1String("!!"))) {
        MessageDlg(
            QStringLiteral("Barcode ") + b +
                QStringLiteral(
                    " is marked with !! characters as a duplicate barcode. Try to use a different one."),
            mtInformation, mbOK);
        return false;
    }
    const QList<int> holders = BarcodeHolders(b);
    // A borrower may keep the barcode he already has: it passes when there is exactly one holder
    // and that holder is the current key, say holder 17 with key "17". Two holders refuse it even
    // if one is the current borrower. In the other lists each holder refuses it.
    const bool own = Kind == TBorrowerKind::Current && holders.size() == 1 &&
                     QString::number(holders.first()) == CurrentKey();
    if (!holders.isEmpty() && !own) {
        MessageDlg(QStringLiteral("WARNING! Barcode ") + b +
                       QStringLiteral(" cannot be used. It already exists."),
                   mtInformation, mbOK);
        return false;
    }
    if (showOk)
        MessageDlg(QStringLiteral("Barcode ") + b + QStringLiteral(" can be used."), mtInformation, mbOK);
    return true;
}

void TBorrowerListForm::BitBtn6Click()
{
    const QString b = Edit1->text();
    const QString key = CurrentKey();
    // Row may be closed or empty, and the barcode column absent. Where the stored value can be
    // read and equals the typed one, there is nothing to save.
    const TField *cur = Row->Active() && !Row->IsEmpty() ? Row->FindField(BarcodeColumn()) : nullptr;
    if (b.isEmpty() || key.isEmpty() || (cur && cur->AsString() == b))
        return;
    if (Kind == TBorrowerKind::Current) {
        if (!VerifyBorrowerBarcode(false)) {
            MessageDlg(QStringLiteral("WARNING! This barcode cannot be used. It already exists."),
                       mtInformation, mbOK);
            return;
        }
    } else {
        // These lists refuse the barcode as soon as someone holds it or it starts with !!, then
        // ask before saving. The current list saves without a question once the check has passed.
        if (!BarcodeHolders(b).isEmpty() || b.startsWith(QLatin1String("!!"))) {
            MessageDlg(QStringLiteral("WARNING! This Barcode cannot be used. It already Exists."), mtError,
                       mbOK);
            return;
        }
        if (MessageDlg(QStringLiteral("Are you sure you want to Save a new barcode?"), mtConfirmation,
                       mbYesNo) != mrYes)
            return;
    }
    const QString idName = Kind == TBorrowerKind::Current ? QStringLiteral("BOR_IDNO") : QStringLiteral("ID");
    try {
        SetColumnForKeys(Table(), Spec.KeyColumn, {key}, BarcodeColumn(), b);
    } catch (const std::exception &) {
        DM->AddToLog(QStringLiteral("Change Barcode"), Table(),
                     QStringLiteral("Error - ") + idName + QStringLiteral(" :") + key);
        MessageDlg(QStringLiteral("ERROR! Barcode ") + b + QStringLiteral(" could not be Saved."), mtError,
                   mbOK);
        return;
    }
    DM->AddToLog(Kind == TBorrowerKind::Old ? QStringLiteral("Save Barcode")
                                            : QStringLiteral("Change Barcode"),
                 Table(), idName + QStringLiteral(" :") + key);
    // The loaded grid row is patched after the table has been written, so no page query is needed
    // and the current row stays where it is.
    if (TField *f = Rows->FindField(BarcodeColumn())) {
        Rows->Edit();
        f->SetAsString(b);
        Rows->Post();
    }
    ShowItemView();
    // Set by hand, because RefreshBarcodeAndPicture fills the edit box and the picture but not
    // this label.
    BarcodeLabel->setText(b);
    RefreshBarcodeAndPicture();
    MessageDlg(QStringLiteral("Barcode ") + b + QStringLiteral(" Saved."), mtInformation, mbOK);
}

void TBorrowerListForm::SetDefaultBorrowerBarcode()
{
    const QString key = CurrentKey();
    if (key.isEmpty() || Kind != TBorrowerKind::Current)
        return;
    // The default code is made from the numeric key, and the method is therefore kept to the
    // current list, where the key is BOR_IDNO.
    const QString code = DM->CreatePatronBarcode(key.toInt());
    if (code == Edit1->text()) {
        MessageDlg(QStringLiteral("This item already uses the Default Barcode."), mtInformation, mbOK);
        return;
    }
    if (!BarcodeHolders(code).isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! Barcode ") + code +
                       QStringLiteral(" cannot be used. It already exists."),
                   mtError, mbOK);
        return;
    }
    try {
        // As in BitBtn6Click the table is written first and the loaded row patched only
        // afterwards, so a failed write leaves the grid unchanged.
        SetColumnForKeys(BORROWERS, QStringLiteral("BOR_IDNO"), {key}, BarcodeColumn(), code);
    } catch (const std::exception &) {
        DM->AddToLog(QStringLiteral("Create Default Barcode"), BORROWERS,
                     QStringLiteral("Error - BOR_IDNO :") + key);
        MessageDlg(QStringLiteral("ERROR! Default Barcode could not be saved : ") + code + QLatin1Char('.'),
                   mtError, mbOK);
        return;
    }
    DM->AddToLog(QStringLiteral("Create Default Barcode"), BORROWERS, QStringLiteral("BOR_IDNO :") + key);
    if (TField *f = Rows->FindField(BarcodeColumn())) {
        Rows->Edit();
        f->SetAsString(code);
        Rows->Post();
    }
    ShowItemView();
    RefreshBarcodeAndPicture();
    MessageDlg(QStringLiteral("Default Barcode Created and Saved : ") + code, mtInformation, mbOK);
}

// ---- picture ----

void TBorrowerListForm::SelectBorrowerPicture(const QString &chosen)
{
    const QString key = CurrentKey();
    if (key.isEmpty() || PictureColumn().isEmpty())
        return;
    // A path passed in by the caller takes the place of the file dialog.
    QString path = chosen;
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Picture"), DM->GraphicDir,
                                            QStringLiteral("JPEG Files (*.jpg)"));
    // Covers a cancelled dialog as well as a path that is no file; neither is reported or logged.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // The record stores just the file name that AdoptPicture returns, not the path; an empty name
    // means there is no picture to save.
    const QString name = AdoptPicture(path, DM->GraphicDir);
    const QString op = QStringLiteral("Change ") + Term + QStringLiteral(" Picture");
    try {
        // Thrown only to reach the handler below, so a picture that was not adopted and a failed
        // update end with the same message and log entry.
        if (name.isEmpty())
            throw std::runtime_error("copy");
        SetColumnForKeys(Table(), Spec.KeyColumn, {key}, PictureColumn(), name);
    } catch (const std::exception &) {
        setStatus(QStringLiteral("ERROR! Picture could not be saved."));
        DM->AddToLog(op, Table(), QStringLiteral("error; ") + Spec.KeyColumn + QStringLiteral(" :") + key);
        return;
    }
    try {
        // The name is appended directly, so GraphicDir must end with a separator. By now the
        // record is saved; a failed upload changes neither the status nor the log entry.
        DM->UploadBorrowerPicture(DM->GraphicDir + name);
    } catch (const std::exception &) {
    }
    setStatus(QStringLiteral("Picture saved."));
    DM->AddToLog(op, Table(), Spec.KeyColumn + QStringLiteral(" :") + key);
    ShowItemView();
    RefreshBarcodeAndPicture();
}

void TBorrowerListForm::ClearBorrowerPicture()
{
    const QString key = CurrentKey();
    if (key.isEmpty() || PictureColumn().isEmpty())
        return;
    PictureImg->clear();
    const QString op = QStringLiteral("Clear ") + Term + QStringLiteral(" Picture");
    try {
        // Only the column is emptied; this method does not touch the picture file itself.
        SetColumnForKeys(Table(), Spec.KeyColumn, {key}, PictureColumn(), QString());
    } catch (const std::exception &) {
        setStatus(QStringLiteral("ERROR! Picture could not be cleared."));
        DM->AddToLog(op, Table(), QStringLiteral("error; ") + Spec.KeyColumn + QStringLiteral(" :") + key);
        return;
    }
    setStatus(QStringLiteral("Picture cleared."));
    DM->AddToLog(op, Table(), Spec.KeyColumn + QStringLiteral(" :") + key);
    ShowItemView();
}

// ---- fines ----

void TBorrowerListForm::PayBorrowerFine()
{
    if (!DM->UseFines) {
        MessageDlg(QStringLiteral("Fines are not used. Please, set Use Fines in Options."), mtInformation,
                   mbOK);
        return;
    }
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    // A payment is logged only when PayFine reports one, but the pane is loaded again either way.
    if (PayFine(this, key))
        DM->AddToLog(QStringLiteral("Pay Fine"), FINES, QStringLiteral("BOR_IDNO :") + key);
    ShowFinesPayments();
}

// ---- information page ----

// Plain text on the page canvas; each value wraps inside the right margin.
TReportDocument BorrowerInfoDocument(TBorrowerKind kind, const QString &key)
{
    // A free function that needs just kind and key, so the document can be made without a list
    // window.
    const QString table = kind == TBorrowerKind::Current ? BORROWERS
                          : kind == TBorrowerKind::New   ? BORROWERS_NEW
                                                         : BORROWERS_OLD;
    const QString keyCol = kind == TBorrowerKind::Current ? QStringLiteral("BOR_IDNO") : QStringLiteral("ID");
    TPageCanvas c;
    c.SetMargins(0.5, 1, 0.5, 0.8);
    c.BeginDoc(Term + QStringLiteral(" Information"));
    c.SetFont(QStringLiteral("Arial"), 10);
    // Six lines to the unit in which the margins above are given.
    c.SetLineHeight(1.0 / 6);
    // A set of its own on the shared connection, so printing does not replace the records DM's
    // sets hold for the list and its panes.
    TClientDataSet ds(nullptr);
    ds.setConnection(DM->SQLConnection1);
    ds.SetProviderName(QStringLiteral("DataSetProvider1"));
    if (!key.isEmpty())
        DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                                       keyCol + QStringLiteral("='") + QuoteSQLText(key) + QLatin1Char('\''));
    // Without a key or a matching record the document is still ended properly, and the caller gets
    // one with no content.
    if (key.isEmpty() || ds.IsEmpty()) {
        c.EndDoc();
        return c.TakeDocument();
    }
    ds.First();
    // A missing column reads as empty text, so callers need no null test of their own.
    const auto value = [](TClientDataSet &d, const QString &col) {
        const TField *f = col.isEmpty() ? nullptr : d.FindField(col);
        return f ? f->AsString() : QString();
    };
    // A label, then its value as a block wrapped to the right margin.
    const auto labelled = [&c](const QString &label, const QString &text) {
        // Keeps a label from standing alone at the foot of a page: with fewer than two lines left
        // a new page is begun first.
        if (c.LinesLeft() < 2)
            c.NewPage();
        c.Print(label);
        TMemoBuf m;
        m.SetText(text.isEmpty() ? QStringLiteral(" ") : text);
        // The value starts where the label ended and wraps before the right margin. On a page 8.5
        // wide with a right margin of 0.5 the block ends at 8.0.
        m.PrintStart = c.XPos;
        m.PrintEnd = c.PageWidth() - c.RightMargin;
        m.PrintMemo(c);
        c.CR();
    };
    c.Home();
    c.SetBold(true);
    c.PrintCenter(Term + QStringLiteral(" Information"), c.PageWidth() / 2);
    c.NewLine();
    c.NewLine();
    c.NewLine();
    c.SetBold(false);
    QStringList cols{NameColumn(), BarcodeColumn()};
    for (const char *name : {"TYPE", "STATUS", "EXPIRY"})
        cols << DM->GetFldName(table, QLatin1String(name));
    // Columns the table does not have are left out together with their label; a column that exists
    // but is blank still prints its label.
    for (const QString &col : cols)
        if (!col.isEmpty() && ds.FindField(col))
            labelled(col + QStringLiteral(" : "), value(ds, col));
    // Reads from ds, which holds the borrower only until the loan queries below reuse it. Every
    // value of the borrower has to be printed before that.
    const auto part = [&](const char *name) { return value(ds, DM->GetFldName(table, QLatin1String(name))); };
    // The address line depends on ADDRESS1; a second line is put in only when filled, as in "12
    // Elm St, Apt 3, Springfield, IL 62701".
    if (!part("ADDRESS1").isEmpty()) {
        QString address = part("ADDRESS1");
        if (!part("ADDRESS2").isEmpty())
            address += QStringLiteral(", ") + part("ADDRESS2");
        address += QStringLiteral(", ") + part("CITY") + QStringLiteral(", ") + part("STATE") +
                   QLatin1Char(' ') + part("ZIP");
        labelled(QStringLiteral("ADDRESS : "), address);
    }
    if (kind == TBorrowerKind::Current) {
        // Counts every loan on record, returned or not, while the list further down keeps to those
        // without a return date. The two numbers may therefore differ.
        DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT COUNT(*) AS N FROM ") + LOAN +
                                       QStringLiteral(" WHERE BOR_IDNO='") + QuoteSQLText(key) +
                                       QLatin1Char('\''));
        ds.First();
        labelled(QStringLiteral("Total Number of Loans : "),
                 ds.IsEmpty() ? QString() : ds.Fields(0)->AsString());
        c.SetBold(true);
        labelled(QStringLiteral("   LOANED OUT :"), QString());
        c.SetBold(false);
        DM->ExecQueryReadOnly(&ds, QStringLiteral("SELECT * FROM ") + LOAN +
                                       QStringLiteral(" WHERE BOR_IDNO='") + QuoteSQLText(key) +
                                       QStringLiteral("' AND ") + DM->LoanReturnDateField +
                                       QStringLiteral(" IS NULL ORDER BY ") + DM->LoanDueDateField);
        int n = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const TField *due = ds.FindField(DM->LoanDueDateField);
            // Whole days are compared: an item due today is not overdue yet, one due yesterday is.
            // A loan without a due date is never marked.
            const bool overdue = due && !due->IsNull() && due->AsDateTime().date() < Clock::today();
            labelled(QStringLiteral("     %1) Item Barcode : ").arg(++n),
                     value(ds, QStringLiteral("I_BARCODE")) + QStringLiteral("   ") + DM->LoanLoanDateField +
                         QStringLiteral(" : ") + value(ds, DM->LoanLoanDateField) + QStringLiteral("   ") +
                         DM->LoanDueDateField + QStringLiteral(" : ") + value(ds, DM->LoanDueDateField) +
                         (overdue ? QStringLiteral("   (overdue)") : QString()));
        }
    }
    c.EndDoc();
    return c.TakeDocument();
}

void TBorrowerListForm::PrintBorrowerInfo()
{
    const QString key = CurrentKey();
    if (key.isEmpty())
        return;
    // The document is complete before the preview opens, so later changes to the record do not
    // show in it.
    TReportPreviewForm preview(BorrowerInfoDocument(Kind, key), this);
    preview.setWindowTitle(QStringLiteral("Report Preview"));
    ShowModalForm(&preview);
}

// ---- e-mail and import: later windows through the registry ----

void TBorrowerListForm::EmailBorrowers(bool all)
{
    const QString key = CurrentKey();
    if (key.isEmpty() || !AdminGate())
        return;
    if (!all) {
        // The chosen records stay loaded in DM->TmpClientDataSet2 when the dialog opens; the
        // dialog itself is given just two flags.
        DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                          SqlLiteral(key));
        const QString col = DM->GetFldName(BORROWERS, QStringLiteral("EMAIL"));
        const TField *f = col.isEmpty() ? nullptr : DM->TmpClientDataSet2->FindField(col);
        // A column the table lacks, a missing record and a blank address all end in the same
        // warning.
        if (!f || f->AsString().trimmed().isEmpty()) {
            MessageDlg(QStringLiteral("This ") + term + QStringLiteral(" has no EMAIL address! "), mtWarning,
                       mbOK);
            return;
        }
    } else {
        // Reuses the query behind the page in view but trades its column list for an asterisk, so
        // columns not shown in the grid, such as the address, are there too. Worked on as a copy,
        // because RemoveSelectFromSQL changes its argument and Shown.Paged is still needed.
        QString q = Shown.Paged;
        TDM::RemoveSelectFromSQL(q);
        DM->ExecQueryTmp2(QStringLiteral("SELECT * ") + q);
    }
    // The dialog is known here by its registered name only, so its presence has to be tested
    // before it is created.
    if (!WindowAvailable(QStringLiteral("TEmailDlg3"))) {
        MessageDlg(QStringLiteral("\"Send Email\" is not available in this version."), mtInformation, mbOK);
        return;
    }
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TEmailDlg3"), nullptr));
    // Fields are set by name and must be in place before the dialog is shown.
    SetWindowField(dlg.get(), "IsBorrowers", true);
    SetWindowField(dlg.get(), "SendAll", all);
    ShowModalForm(dlg.get());
    Rows->First();
}

void TBorrowerListForm::ImportFromTextFile()
{
    if (!WindowAvailable(QStringLiteral("TExpImpDlg"))) {
        MessageDlg(QStringLiteral("\"Import From Text File\" is not available in this version."),
                   mtInformation, mbOK);
        return;
    }
    // The smart pointer deletes the dialog at the end of this method; a Qt child leaves its parent
    // when deleted, so it is not destroyed a second time.
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TExpImpDlg"), this));
    SetWindowField(dlg.get(), "TableName", BORROWERS_NEW);
    ShowModalForm(dlg.get());
    // Done whatever the dialog returned, since rows may have been added before it was closed.
    RefreshPage();
}

void TBorrowerListForm::BitBtn29Click()
{
    const int i = ActionLB->currentRow();
    if (i < 0)
        return;
    // Goes by the text and not the row number, because the lists differ between the kinds: row 2
    // is Pay Fine in the current list but Print Borrower Info in the others.
    const QString a = ActionLB->item(i)->text();
    if (a == QLatin1String("Select Picture"))
        SelectBorrowerPicture();
    else if (a == QLatin1String("Clear Picture"))
        ClearBorrowerPicture();
    else if (a == QLatin1String("Pay Fine"))
        PayBorrowerFine();
    else if (a == QLatin1String("Print Borrower Info"))
        PrintBorrowerInfo();
    else if (a == QLatin1String("Barcode Verify"))
        VerifyBorrowerBarcode(true);
    else if (a == QLatin1String("Barcode Set Default"))
        SetDefaultBorrowerBarcode();
    else if (a == QLatin1String("Move Borrower"))
        MoveSelectedBorrower();
    else if (a == QLatin1String("Send Email"))
        EmailBorrowers(false);
}

// ---- Quick Edit and Quick Add ----

// The pane's row i shows column FirstFieldNdx + i. Keys are never written;
// PRINT follows the "Print Marker" box; rows shown read-only are the
// window's own and keep their stored value.
void TBorrowerListForm::BitBtn20Click()
{
    const QString key = CurrentKey();
    if (key.isEmpty() || QuickEdit->RowCount() == 0)
        return;
    const bool current = Kind == TBorrowerKind::Current;
    const QString noun = current ? Term : QStringLiteral("Patron");
    // Reads the whole record, because the pane's rows are matched with fields by their position
    // among all columns, which the shorter rows of the grid could not give.
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + Table() + QStringLiteral(" WHERE ") + Spec.KeyColumn +
                   QLatin1Char('=') + SqlLiteral(key));
    TClientDataSet *ds = DM->ClientDataSet3;
    ds->First();
    const TField *nameField = ds->FindField(NameColumn());
    const TField *barcodeField = ds->FindField(BarcodeColumn());
    QString name, barcode;
    // Stays at 1 on each path that throws, including a record that has vanished meanwhile, so all
    // of them end in the error branch.
    int errors = 1;
    try {
        if (ds->IsEmpty())
            throw std::runtime_error("the row is no longer there");
        ds->Edit();
        const int first = QuickEdit->FirstFieldNdx;
        // Stops at whichever ends first, the rows of the pane or the fields of the record.
        for (int i = 0; i < QuickEdit->RowCount() && first + i < ds->FieldCount(); ++i) {
            TField *f = ds->Fields(first + i);
            const QString c = f->FieldName().toUpper();
            // Keys are passed over by name as well, so one that stands beyond the first two fields
            // is protected too.
            if (c == Spec.KeyColumn.toUpper() || c == QLatin1String("BOR_IDNO") || c == QLatin1String("ID"))
                continue;
            QString text;
            // PRINT has to be tested before the read-only check. Its row is a label in the current
            // list, so with the tests swapped the marker would be skipped.
            if (c == QLatin1String("PRINT"))
                text = PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString();
            else if (QuickEdit->RowKind(i) == erLabel)
                continue;
            else
                text = QuickEdit->GetText(i);
            try {
                // An emptied value is stored as null and not as an empty string.
                if (text.isEmpty())
                    f->Clear();
                else
                    f->SetAsString(FitToColumn(text, f->Size()));
            } catch (const std::exception &) {
            }
        }
        // Read after the loop, so the check and the log entry see the new name and barcode and not
        // the stored ones.
        name = nameField ? nameField->AsString().trimmed() : QString();
        barcode = barcodeField ? barcodeField->AsString() : QString();
        // Tested only where the table has a name column. The edit is cancelled and the shared set
        // closed before the message appears, and the pane keeps what was typed.
        if (nameField && name.isEmpty()) {
            ds->Cancel();
            ds->Close();
            MessageDlg(QStringLiteral("WARNING! The Patron Name field cannot be blank."), mtWarning, mbOK);
            return;
        }
        ds->Post();
        errors = ds->ApplyUpdates(0);
    } catch (const std::exception &) {
    }
    const QString idTxt = Spec.KeyColumn + QStringLiteral(": ") + key;
    if (errors > 0) {
        // Throws away what was not applied, so no change is left pending in the shared set.
        ds->CancelUpdates();
        setStatus(QStringLiteral("ERROR! ") + noun + QStringLiteral(" changes could not be saved."));
        DM->AddToLog(QStringLiteral("Change Record"), Table(),
                     (Kind == TBorrowerKind::Old ? QStringLiteral("error, ") : QStringLiteral("error; ")) +
                         idTxt);
    } else {
        setStatus(noun + QStringLiteral(" changes saved."));
        DM->AddToLog(QStringLiteral("Change Record"), Table(),
                     current && nameField
                         ? idTxt + QStringLiteral(", ") + name + QStringLiteral(", ") + barcode
                         : idTxt);
    }
    ds->Close();
    // The page query moves the list, hence the way back by key; the fines pane is then loaded for
    // the row that is current again.
    refreshKeepingStatus();
    locateKey(key);
    ShowFinesPayments();
}

void TBorrowerListForm::BitBtn22Click()
{
    if (QuickAdd->RowCount() == 0)
        return;
    const bool current = Kind == TBorrowerKind::Current;
    // Only the columns are wanted here, for the type and size of each value about to be taken from
    // the pane.
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + Table() + QStringLiteral(" ROWS 0"));
    TClientDataSet *shape = DM->TmpClientDataSet2;
    QMap<QString, QVariant> values;
    QString name;
    const int first = QuickAdd->FirstFieldNdx;
    for (int i = 0; i < QuickAdd->RowCount() && first + i < shape->FieldCount(); ++i) {
        const TField *f = shape->Fields(first + i);
        const QString c = f->FieldName().toUpper();
        // Keys are not taken from the pane, since InsertBorrower supplies the new one, and
        // read-only rows hold nothing the user typed.
        if (c == QLatin1String("ID") || c == QLatin1String("BOR_IDNO") || QuickAdd->RowKind(i) == erLabel)
            continue;
        QString text = FitToColumn(QuickAdd->GetText(i), f->Size());
        if (c == NameColumn().toUpper())
            name = text.trimmed();
        // Dates are passed on as dates and not as text. A blank or unreadable entry goes in as an
        // empty value and does not stop the insert.
        if (f->IsDateTime()) {
            bool ok = false;
            const QDate d = StrToDate(text, &ok);
            values.insert(c, ok && d.isValid() ? QVariant(d) : QVariant(QString()));
        } else {
            values.insert(c, text);
        }
    }
    // Closed before any message box or insert, since the set is shared and its shape is no longer
    // needed.
    shape->Close();
    // Leaves the pane as typed, so the user can add the name and save again.
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! The Patron Name field cannot be blank."), mtWarning, mbOK);
        return;
    }
    // STATUS is among the columns shown but not typed in the current list, so a new borrower gets
    // his starting status here.
    if (current)
        values.insert(DM->GetFldName(Table(), QStringLiteral("STATUS")), QStringLiteral("Active"));
    QString status;
    int key = 0;
    try {
        // Key keeps its 0 if this throws, which is how the end of the method knows there is no
        // record to go to.
        key = InsertBorrower(Table(), values);
        status = current ? Term + QStringLiteral(" added.") : QStringLiteral("Patron added.");
        DM->AddToLog(current ? QStringLiteral("Add Borrower Record") : QStringLiteral("Add Record"), Table(),
                     (current ? QStringLiteral("NAME :") : QStringLiteral("NAME: ")) + name);
        // The pane is emptied only after the insert has gone through; after a failed one the
        // entries remain for another try.
        QuickAdd->ClearAll();
    } catch (const std::exception &) {
        status = current ? QStringLiteral("ERROR! ") + Term + QStringLiteral(" could not be added.")
                         : QStringLiteral("ERROR! Patron could not be added.");
        DM->AddToLog(current ? QStringLiteral("Add Borrower") : QStringLiteral("Add Record"), Table(),
                     current ? QStringLiteral("error") : QStringLiteral("errors"));
    }
    setStatus(status);
    refreshKeepingStatus();
    // Moves to the new borrower if the loaded page contains the record; otherwise the selection
    // made by the refresh stays.
    if (key)
        locateKey(QString::number(key));
}
