/*
 * Runs the window for items waiting in the INVENTORY_NEW table: editing, copying, deleting and
 * marking them, checking barcodes and moving them to the main inventory. The constructor hands
 * MakeSpec() to the list base class, regroups that class's panes into tabs and connects the
 * buttons. Rows holds the listed rows and Row the record shown beside them. Commands take the key
 * from Rows, work on the server through DM's shared datasets or a batch, then reload or patch the
 * list. Moving the whole list runs in the GUI thread, with a progress window that reports on it
 * and can stop it.
 */
#include "NewItemsWindow.h"

#include "ActionList.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "ImportWizard.h"
#include "ItemEditor.h"
#include "ItemInfoPrint.h"
#include "LayoutFiles.h"
#include "QuickEditGrid.h"
#include "ReportPreview.h"
#include "SqlBatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

// A QPointer, because the window deletes itself on closing: the null tests in the move code then
// see that it is gone.
QPointer<TMoveStatusForm> MoveStatusForm;

// Reduces a typed ISBN to the name of its cover file: the digits, plus a final X where the trimmed
// text ends in x or X. "0-8044-2957-x" gives "080442957X". Text without a digit, even a lone "X",
// gives an empty string, which callers take as no ISBN. Applied to its own result it changes
// nothing, so FetchCoverImage() may run it again.
QString CoverIsbn(const QString &isbn)
{
    QString d;
    // isDigit() also accepts the digits of other scripts; the code point test keeps the file name
    // to ASCII.
    for (QChar c : isbn)
        if (c.isDigit() && c.unicode() < 128)
            d += c;
    const QString t = isbn.trimmed();
    if (!d.isEmpty() && t.endsWith(QLatin1Char('X'), Qt::CaseInsensitive))
        d += QLatin1Char('X');
    return d;
}

// Halves go to the even number in the default rounding mode: 3 of 8 is 37.5 and gives 38, while 1
// of 8 is 12.5 and gives 12. A total of zero or less gives 0 instead of a division by zero.
int MovePercent(int processed, int total)
{
    return total <= 0 ? 0 : int(std::nearbyint(100.0 * processed / total));
}

// ---- progress window ----

TMoveStatusForm::TMoveStatusForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MoveStatusForm"));
    setWindowTitle(QStringLiteral("Moving Items - Status"));
    // CustomizeWindowHint with nothing but the title hint leaves out the close button, so the
    // window is closed through BitBtn2.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setCursor(Qt::WaitCursor);
    auto *v = new QVBoxLayout(this);
    auto *g = new QFormLayout;
    v->addLayout(g);
    const char *captions[] = {"Total Number of Items to be Moved :",
                              "Number of Items Moved :",
                              "Percent of Items Processed :",
                              "Time Elapsed :",
                              "Estimated Time Remaining :",
                              "Items not Moved :",
                              "New barcode count :",
                              "New Items created :",
                              "New Copies created :"};
    // Paired with captions by position: both arrays need nine entries in the same order, or a
    // count appears beside the wrong text.
    QLabel **labels[] = {&L1, &L2, &L3, &L4, &L5, &L6, &L7, &L8, &L9};
    for (int i = 0; i < 9; ++i) {
        *labels[i] = new QLabel(QStringLiteral("0"), this);
        g->addRow(QLatin1String(captions[i]), *labels[i]);
    }
    Label7 = new QLabel(
        QStringLiteral(
            "NOTE: If a barcode of a moved item already exists in main LIBRARY table a new barcode will "
            "be created. Barcode  labels for such items will have to be reprinted. COPY_NOTES field of "
            "those items will contain \"new barcode\" text and will have PRINT_C marker set."),
        this);
    Label7->setWordWrap(true);
    v->addWidget(Label7);
    auto *b = new QHBoxLayout;
    v->addLayout(b);
    BitBtn1 = new QPushButton(QStringLiteral("Abort"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    // closeEvent() takes a disabled Close button as the sign of a running move.
    // MoveItemsBtnClick() swaps the state of the two buttons when it ends.
    BitBtn2->setEnabled(false);
    b->addStretch();
    b->addWidget(BitBtn1);
    b->addWidget(BitBtn2);
    StatusBar1 = new QLabel(this);
    v->addWidget(StatusBar1);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(BitBtn1, &QPushButton::clicked, this, &TMoveStatusForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMoveStatusForm::BitBtn2Click);
    FormShow();
}

// Called by the constructor for the starting texts. L7 to L9 are not touched here and keep the "0"
// they were created with.
void TMoveStatusForm::FormShow()
{
    L1->setText(QStringLiteral("0"));
    L2->setText(QStringLiteral("0"));
    L6->setText(QStringLiteral("0"));
    L3->setText(QStringLiteral("0%"));
    L4->setText(QStringLiteral("00:00:00"));
    L5->setText(QStringLiteral("00:00:00"));
}

// Only raises a flag. The move loop reads Tag after a row is finished, so an abort never cuts a
// row's move in half.
void TMoveStatusForm::BitBtn1Click()
{
    Tag = 1;
}

void TMoveStatusForm::BitBtn2Click()
{
    close();
}

// Once closing is allowed, FStatusWinClosed tells the list window, which stays disabled until
// then.
void TMoveStatusForm::closeEvent(QCloseEvent *e)
{
    if (!BitBtn2->isEnabled()) { // no closing while the move runs
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
    if (FStatusWinClosed)
        FStatusWinClosed();
}

// Escape means Abort here. QDialog would take it as a rejection and dismiss the window while rows
// are still being moved.
void TMoveStatusForm::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        BitBtn1Click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- the window ----

TListWindowSpec TLibNewForm::MakeSpec()
{
    // Runs before the base class is constructed, so nothing here may depend on members of the
    // window. DM may still be null, and fixed column names are used then. The cast in
    // AfterRowRefresh holds because the constructor passes this spec along with a TLibNewForm.
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TLibNewForm");
    s.Caption = INVENTORY_NEW + QStringLiteral(" Table");
    s.FromPart = QStringLiteral(" FROM ") + INVENTORY_NEW;
    s.Tables = {{INVENTORY_NEW, QString()}};
    s.ColumnPart = QStringLiteral("SELECT * ");
    s.KeyColumn = QStringLiteral("ID");
    s.TitleColumn = DM ? DM->LibTitleField : QStringLiteral("ITEM_NAME");
    s.BarcodeColumn = DM ? DM->ItemBarcodeField : QStringLiteral("BARCODE");
    s.DateColumn = QStringLiteral("DATE_ADDED");
    s.DateCaption = QStringLiteral("Date Added");
    s.LayoutKey = QStringLiteral("LIBNEW");
    s.SavedSearchSections = {QStringLiteral("LIBNEW")};
    s.Category = QStringLiteral("LIBNEW");
    s.ViewTable = INVENTORY_NEW;
    s.ColumnListFile = QStringLiteral("LIBNEW_GRIDFIELDS.txt");
    s.HelpPage = QStringLiteral("inventory_new.htm");
    s.ReplaceTable = INVENTORY_NEW;
    s.ReplaceKey = QStringLiteral("ID");
    s.ReplaceRefused = {QStringLiteral("ID")};
    // After every page load and row change.
    s.AfterRowRefresh = [](TListWindow *w) { static_cast<TLibNewForm *>(w)->RowShown(); };
    return s;
}

namespace {
QPushButton *addButton(const QString &caption, QWidget *parent, QLayout *l)
{
    auto *b = new QPushButton(caption, parent);
    l->addWidget(b);
    return b;
}
} // namespace

// The two tab builders create most of the buttons and the command row the rest, so
// connectControls() has to come last.
TLibNewForm::TLibNewForm(QWidget *parent) : TListWindow(MakeSpec(), parent)
{
    setObjectName(QStringLiteral("LibNewForm"));
    if (DM && DM->UseWindowsStyles && !DM->NewLibWndStyle.isEmpty()) {
        QFile style(TDM::StyleFile(DM->NewLibWndStyle)); // a missing style keeps the plain look
        if (style.open(QIODevice::ReadOnly))
            setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    // The panes start at column 2 of the record: text 0 belongs to column 2, text 1 to column 3.
    // BitBtn20Click() and SaveQuickAdd() count on this offset when they write the texts back.
    QuickEdit->FirstFieldNdx = 2;
    QuickAdd->FirstFieldNdx = 2;
    QuickEdit->DropDownLists = DM ? DM->LibNewDropdownFieldList : nullptr;
    QuickAdd->DropDownLists = QuickEdit->DropDownLists;
    QuickEdit->AddDivider(QStringLiteral("Copy Information"), QStringLiteral("CUSTOM9"));
    QuickAdd->AddDivider(QStringLiteral("Copy Information"), QStringLiteral("CUSTOM9"));

    buildTopTabs();
    buildRightTabs();

    // Record commands above the tabs.
    auto *cmds = new QHBoxLayout;
    BitBtn21 = addButton(QStringLiteral("Add"), this, cmds);
    BitBtn21->setToolTip(QStringLiteral("Add New Item"));
    BitBtn4 = addButton(QStringLiteral("Edit"), this, cmds);
    BitBtn4->setToolTip(QStringLiteral("Edit Item"));
    BitBtn5 = addButton(QStringLiteral("Delete"), this, cmds);
    BitBtn5->setToolTip(QStringLiteral("Delete selected Item"));
    cmds->addStretch();
    StatusBar1 = new QLabel(this);
    cmds->addWidget(StatusBar1);
    // The cast needs the base class to lay itself out with a QVBoxLayout. Inserting the command
    // row at 0 pushes the lists to index 1, which is why the stretch is set there.
    auto *top = static_cast<QVBoxLayout *>(layout());
    top->insertLayout(0, cmds);
    top->setStretch(1, 1); // the lists take the height, not the command row

    connectControls();
}

// Above the list: Add Items, Move Items and the Miscellaneous tab of the displayed items.
void TLibNewForm::buildTopTabs()
{
    // The fixed positions hold only in this order: Add Items goes in at 2, then Move Items at 3,
    // and Miscellaneous is appended behind whatever the base class already placed there.
    AddItemsTab = new QWidget;
    auto *al = new QHBoxLayout(AddItemsTab);
    BitBtn18 = addButton(QStringLiteral("Add Items From Text File"), AddItemsTab, al);
    al->addStretch();
    PageControl2->insertTab(2, AddItemsTab, QStringLiteral("Add Items"));

    MoveItemsTab = new QWidget;
    // The note above the controls, so that the page fits a small screen.
    auto *mv = new QVBoxLayout(MoveItemsTab);
    mv->addWidget(new QLabel(QStringLiteral("Use this function to add new Items to main INVENTORY table."),
                             MoveItemsTab));
    auto *ml = new QHBoxLayout;
    mv->addLayout(ml);
    mv->addStretch(1);
    RadioGroup2 = new QComboBox(MoveItemsTab);
    // The index is what the move reads: 0 takes the current row only, anything else the whole
    // list.
    RadioGroup2->addItems({QStringLiteral("Selected Item(s)"), QStringLiteral("ALL Items")});
    RadioGroup1 = new QComboBox(MoveItemsTab);
    // MoveNewItemRow() passes the index of this choice on as a number, 0 for another copy, 1 for a
    // new tool and 2 for not adding, so reordering the texts would change what a move does.
    RadioGroup1->addItems(
        {QStringLiteral("Add Another Copy"), QStringLiteral("Add New Tool"), QStringLiteral("Do not Add")});
    ml->addWidget(new QLabel(QStringLiteral("Move"), MoveItemsTab));
    ml->addWidget(RadioGroup2);
    ml->addWidget(new QLabel(QStringLiteral("If ITEM Exists"), MoveItemsTab));
    ml->addWidget(RadioGroup1);
    MoveBtn = addButton(QStringLiteral("Move Items"), MoveItemsTab, ml);
    ml->addStretch(1);
    PageControl2->insertTab(3, MoveItemsTab, QStringLiteral("Move Items"));

    // After Replace: export and delete the displayed items, their PRINT markers.
    ListMiscTab = new QWidget;
    auto *x1 = new QHBoxLayout(ListMiscTab);
    auto *shown = new QVBoxLayout;
    x1->addLayout(shown);
    // This button exists before this method runs; adding it to the layout takes it out of its
    // former place, so it appears here only.
    shown->addWidget(BitBtn16); // the framework's "Export Displayed Items"
    BitBtn26 = addButton(QStringLiteral("Delete Displayed Items"), ListMiscTab, shown);
    auto *marker = new QGroupBox(QStringLiteral("PRINT marker for All Items"), ListMiscTab);
    auto *gl = new QHBoxLayout(marker);
    BitBtn10 = addButton(QStringLiteral("Set"), marker, gl);
    BitBtn14 = addButton(QStringLiteral("Clear"), marker, gl);
    x1->addWidget(marker, 0, Qt::AlignTop);
    x1->addStretch();
    PageControl2->addTab(ListMiscTab, QStringLiteral("Miscellaneous"));
}

// Beside the list: View, Quick Edit, Miscellaneous (the row panes) and Quick Add.
void TLibNewForm::buildRightTabs()
{
    // The template box and the browser sit directly in the right-hand pane at first. They leave
    // its layout before they join the View tab, and the tab control then takes their place at the
    // top with the stretch.
    QWidget *right = WebBrowser1->parentWidget();
    auto *rightLayout = static_cast<QVBoxLayout *>(right->layout());
    PageControl3 = new QTabWidget(right);
    auto *view = new QWidget;
    auto *vl = new QVBoxLayout(view);
    vl->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(ViewTemplateCB), static_cast<QWidget *>(WebBrowser1)}) {
        rightLayout->removeWidget(w);
        vl->addWidget(w);
    }
    PageControl3->addTab(view, QStringLiteral("View"));
    rightLayout->insertWidget(0, PageControl3, 1);

    // Each Quick pane on a tab of its own with its buttons below it.
    const auto paneTab = [&](QScrollArea *box, const QString &caption, const QStringList &buttons) {
        // Makes the buttons first and looks for the pane second, so the caller gets its buttons in
        // the order of the captions whether or not the pane is present in PageControl2.
        QList<QPushButton *> made;
        auto *tab = new QWidget;
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QHBoxLayout;
        for (const QString &b : buttons)
            made << addButton(b, tab, bar);
        bar->addStretch();
        const int at = PageControl2->indexOf(box);
        if (at >= 0) { // the pane moves onto the tab
            // removeTab() does not delete the page but leaves it hidden, hence the show() once it
            // has its new layout.
            PageControl2->removeTab(at);
            l->addWidget(box);
            box->show();
            l->addLayout(bar);
            PageControl3->addTab(tab, caption);
        } else { // hidden pane: the buttons stay, unseen
            // The buttons are needed even without a pane: connectControls() and
            // EnableRowCommands() use their pointers without a null test. The window owns this tab
            // and deletes it.
            tab->setParent(this);
            tab->hide();
        }
        return made;
    };
    const QList<QPushButton *> editBtns = paneTab(QuickEditBox, QStringLiteral("Quick Edit"),
                                                  {QStringLiteral("Save"), QStringLiteral("Add Copy")});
    BitBtn20 = editBtns[0];
    BitBtn17 = editBtns[1];
    BitBtn17->setToolTip(QStringLiteral("Duplicate the selected Item"));
    // Built between the two Quick panes because addTab() appends: the tabs come out as View, Quick
    // Edit, Miscellaneous and Quick Add, less a Quick pane that is not shown.
    buildRowPanes();
    PageControl3->addTab(MiscTab, QStringLiteral("Miscellaneous"));
    BitBtn22 = paneTab(QuickAddBox, QStringLiteral("Quick Add"), {QStringLiteral("Save New")})[0];
}

// The right-hand Miscellaneous tab: barcode note, actions, barcode, marker, row labels, picture.
void TLibNewForm::buildRowPanes()
{
    MiscTab = new QWidget;
    auto *xl = new QGridLayout(MiscTab);
    auto *Label16 =
        new QLabel(QStringLiteral("If you have a pre-printed barcode label for the selected item scan "
                                  "it in and click on Save Barcode. "),
                   MiscTab);
    Label16->setWordWrap(true);
    xl->addWidget(Label16, 0, 0, 1, 3);
    // Labels above their boxes, so that the narrow pane keeps the lists readable.
    xl->addWidget(new QLabel(QStringLiteral("Actions :"), MiscTab), 1, 0, 1, 2);
    ActionLB = new QListWidget(MiscTab);
    ActionLB->setMaximumHeight(80);
    xl->addWidget(ActionLB, 2, 0, 1, 2);
    auto *x2 = new QVBoxLayout;
    xl->addLayout(x2, 2, 2, Qt::AlignTop);
    BitBtn29 = addButton(QStringLiteral("Execute"), MiscTab, x2);
    xl->addWidget(new QLabel(QStringLiteral("Create/Modify Barcode:"), MiscTab), 3, 0, 1, 2);
    Edit1 = new QLineEdit(MiscTab);
    xl->addWidget(Edit1, 4, 0, 1, 2);
    auto *x3 = new QHBoxLayout;
    xl->addLayout(x3, 4, 2);
    BitBtn7 = addButton(QStringLiteral("Save Barcode"), MiscTab, x3);
    PrintMarkerCB = new QCheckBox(QStringLiteral("Print Marker"), MiscTab);
    xl->addWidget(PrintMarkerCB, 5, 0);
    BarcodeLbl = new QLabel(MiscTab);
    TitleLbl = new QLabel(MiscTab);
    TitleLbl->setWordWrap(true);
    xl->addWidget(BarcodeLbl, 5, 1, 1, 2);
    xl->addWidget(TitleLbl, 6, 0, 1, 3);
    Label17 = new QLabel(MiscTab);
    Label17->setWordWrap(true);
    xl->addWidget(Label17, 7, 0, 1, 3);
    Image1 = new QLabel(MiscTab);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(120, 120);
    xl->addWidget(Image1, 8, 0, 1, 3);
    // The picture row takes the spare height, so the controls above it stay together when the
    // window grows.
    xl->setRowStretch(8, 1);
    xl->setColumnStretch(1, 1);
}

void TLibNewForm::connectControls()
{
    connect(BitBtn18, &QPushButton::clicked, this, &TLibNewForm::BitBtn18Click);
    connect(MoveBtn, &QPushButton::clicked, this, &TLibNewForm::MoveItemsBtnClick);
    connect(BitBtn26, &QPushButton::clicked, this, &TLibNewForm::BitBtn26Click);
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(true); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { BitBtn10Click(false); });
    connect(BitBtn29, &QPushButton::clicked, this, &TLibNewForm::BitBtn29Click);
    connect(ActionLB, &QListWidget::itemDoubleClicked, this, &TLibNewForm::BitBtn29Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TLibNewForm::BitBtn7Click);
    connect(BitBtn21, &QPushButton::clicked, this, &TLibNewForm::BitBtn21Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TLibNewForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TLibNewForm::BitBtn5Click);
    connect(BitBtn20, &QPushButton::clicked, this, &TLibNewForm::BitBtn20Click);
    connect(BitBtn17, &QPushButton::clicked, this, &TLibNewForm::BitBtn17Click);
    connect(BitBtn22, &QPushButton::clicked, this, &TLibNewForm::BitBtn22Click);
    // Ticking the marker saves the whole record just as the Save button does. The signal has to be
    // clicked and not toggled: ShowRowLabels() sets the box from code for each row, and that must
    // not start a save.
    connect(PrintMarkerCB, &QCheckBox::clicked, this, &TLibNewForm::BitBtn20Click);
}

// The setup waits for the first showing, so IsAddItems can still be set after construction. The
// flag keeps a later hide and show from clearing the controls again.
void TLibNewForm::showEvent(QShowEvent *e)
{
    TListWindow::showEvent(e);
    if (!FLibNewShown) {
        FLibNewShown = true;
        LibNewShow();
    }
}

void TLibNewForm::LibNewShow()
{
    Edit1->clear();
    TitleLbl->clear();
    BarcodeLbl->clear();
    QString caption = INVENTORY_NEW + QStringLiteral(" Table");
    // The index is tested against the list, so an unset or outdated selection leaves the plain
    // caption.
    if (!DM->LibNameList.isEmpty() && DM->SelectedLibNdx >= 0 && DM->SelectedLibNdx < DM->LibNameList.size())
        caption += QStringLiteral(" - ") + DM->LibNameList[DM->SelectedLibNdx];
    setWindowTitle(caption);
    // Stays off until RowShown() finds a row to work on.
    EnableRowCommands(false);
    Label17->setText(
        QStringLiteral("If you leave Barcode blank it will be automatically created by the system "
                       "after you MOVE the item to the main INVENTORY table and you can print the "
                       "barcode label later."));
    PageControl2->setCurrentWidget(IsAddItems ? AddItemsTab : PageControl2->widget(0));
    ActionLB->clear();
    // RunCurrentAction() is given its functions in this same order in BitBtn29Click(); a text
    // added or moved here needs the same change there.
    ActionLB->addItems({QStringLiteral("Number of Tools by Item Name"), QStringLiteral("Copy Selected Item"),
                        QStringLiteral("Print Item Info"), QStringLiteral("Barcode Verify")});
    // Only the administrator moves items (the server refuses everyone else).
    const int moveTab = PageControl2->indexOf(MoveItemsTab);
    // removeTab() only takes the page out and does not delete it, so MoveBtn remains valid for
    // EnableRowCommands().
    if (!DM->IsAdminLoggedIn && moveTab >= 0)
        PageControl2->removeTab(moveTab);
    DM->UIUpdateFunction(QStringLiteral("Table"), QString(), QStringLiteral("Library-New Items"));
}

void TLibNewForm::status(const QString &s)
{
    StatusBar1->setText(s);
}

bool TLibNewForm::hasRow() const
{
    return Rows->Active() && !Rows->IsEmpty();
}

// An empty result means that there is no current row; locateKey() then leaves the cursor alone.
QString TLibNewForm::currentKey() const
{
    return hasRow() ? Rows->FieldByName(QStringLiteral("ID"))->AsString() : QString();
}

// The quote marks around the key are added here and QuoteSQLText() handles the text between them:
// key 42 gives a condition of ID='42'.
QString TLibNewForm::rowSql(const QString &key) const
{
    return QStringLiteral("SELECT * FROM ") + INVENTORY_NEW + QStringLiteral(" WHERE ID='") +
           QuoteSQLText(key) + QLatin1Char('\'');
}

// Goes back to a row after a reload. A key that is no longer listed, as after a deletion or on
// another page, puts the cursor on the first row.
void TLibNewForm::locateKey(const QString &key)
{
    if (hasRow() && !key.isEmpty() && !Rows->Locate(QStringLiteral("ID"), key.toInt()))
        Rows->First();
}

// Covers the commands that act on the current row. Add, Save New and the commands for the
// displayed items are left out, since they either need no row or test for one themselves. The
// casts give the braced list one element type.
void TLibNewForm::EnableRowCommands(bool on)
{
    for (QWidget *w :
         {static_cast<QWidget *>(BitBtn4), static_cast<QWidget *>(BitBtn5), static_cast<QWidget *>(BitBtn7),
          static_cast<QWidget *>(BitBtn20), static_cast<QWidget *>(BitBtn17), static_cast<QWidget *>(MoveBtn),
          static_cast<QWidget *>(PrintMarkerCB)})
        w->setEnabled(on);
}

// Rows decides whether there is a current row and Row supplies its values, so both are tested.
// With rows in the list but no record in Row, the texts are cleared and the picture stays; it is
// cleared only when the list has no row.
void TLibNewForm::ShowRowLabels()
{
    if (!hasRow() || !Row->Active() || Row->IsEmpty()) {
        Edit1->clear();
        TitleLbl->clear();
        BarcodeLbl->clear();
        if (!hasRow())
            Image1->clear();
        return;
    }
    const TField *bc = Row->FindField(DM->ItemBarcodeField);
    const TField *t = Row->FindField(DM->LibTitleField);
    Edit1->setText(bc ? bc->AsString() : QString());
    BarcodeLbl->setText(Edit1->text());
    TitleLbl->setText(t ? t->AsString() : QString());
    const TField *p = Row->FindField(QStringLiteral("PRINT"));
    // Only the exact text "Y" counts as marked; a missing column or an empty value clears the box.
    PrintMarkerCB->setChecked(p && p->AsString() == QLatin1String("Y"));
}

// MakeSpec() registers this to run after page loads and row changes. During a move it does
// nothing, as the rows vanish one after another and a refresh for each would be wasted.
void TLibNewForm::RowShown()
{
    if (MovingItems)
        return;
    EnableRowCommands(hasRow());
    ShowRowLabels();
    ShowItemPicture(Row);
}

void TLibNewForm::showRecord()
{
    ShowItemView();
    ShowItemPicture(Row);
}

// Looks for the picture in steps: the path or name stored in the record, then a cover file already
// on disk, then a cover fetched by ISBN. The label is cleared when none of them gives a file.
void TLibNewForm::ShowItemPicture(TClientDataSet *record)
{
    if (Image1->isHidden())
        return;
    if (!hasRow() || !record || !record->Active() || record->IsEmpty()) {
        Image1->clear();
        return;
    }
    if (DM->ItemPictureField.isEmpty())
        return;
    auto text = [record](const QString &column) {
        const TField *f = column.isEmpty() ? nullptr : record->FindField(column);
        return f ? f->AsString().trimmed() : QString();
    };
    // The cover name stays empty unless the cover mode is 1 and the record has a usable ISBN.
    // Below, an empty cover therefore switches off both the local cover and the fetch.
    const QString isbn = DM->CoverImgMode == 1 ? CoverIsbn(text(DM->LibIsbnField)) : QString();
    const QString cover = isbn.isEmpty() ? QString() : DM->CoverImageFolder + isbn + QStringLiteral(".jpg");
    QString pic = text(DM->ItemPictureField);
    if (pic.isEmpty()) {
        if (!cover.isEmpty() && QFileInfo(cover).isFile())
            pic = cover;
    } else if (pic.contains(QLatin1Char('/')) || pic.contains(QLatin1Char('\\'))) {
        // A full path typed for a picture on this workstation.
        pic.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The backslashes are turned into slashes first, so one split finds a ".." step in either
        // style: "a\..\b.jpg" is dropped, while a name such as "a..b.jpg" inside a path is kept.
        if (pic.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            pic.clear();
    } else if (TDM::SafeFileName(pic).isEmpty()) {
        pic.clear();
    } else {
        // A bare name is tried in the cover folder first; only when no such file is there does it
        // refer to GraphicDir.
        const QString inCovers = DM->CoverImageFolder + pic;
        pic = QFileInfo(inCovers).isFile() ? inCovers : DM->GraphicDir + pic;
    }
    // Also reached when the record names a picture whose file is gone, so the cover replaces it.
    // Whether the fetch worked is not asked here; the file test below decides.
    if ((pic.isEmpty() || !QFileInfo(pic).isFile()) && !cover.isEmpty()) {
        FetchCoverImage(isbn);
        pic = cover;
    }
    QImage img;
    if (pic.isEmpty() || !QFileInfo(pic).isFile()) {
        Image1->clear();
        return;
    }
    QImageReader reader(pic);
    // Turns the picture as its stored orientation says, so that photographs taken sideways appear
    // upright.
    reader.setAutoTransform(true);
    if (!reader.read(&img)) {
        Image1->clear();
        status(QStringLiteral("ERROR! Picture %1 could not be read.").arg(QFileInfo(pic).fileName()));
        return;
    }
    // Before layout the label may have no size, and scaling to an empty size would give an empty
    // picture; 160 by 160 is used in that case.
    const QSize box = Image1->size().isEmpty() ? QSize(160, 160) : Image1->size();
    Image1->setPixmap(QPixmap::fromImage(img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Does nothing without an ISBN or when the cover file is already on disk, so going back to a row
// causes no second fetch.
void TLibNewForm::FetchCoverImage(const QString &isbn)
{
    const QString name = CoverIsbn(isbn);
    if (name.isEmpty() || QFileInfo(DM->CoverImageFolder + name + QStringLiteral(".jpg")).isFile())
        return;
    DM->GetCoverPageImgLink(name); // keeps the picture under that name in cover mode 1
}

// ---- Move Items ----

bool TLibNewForm::MoveNewItemRow()
{
    // Moves the current row of Rows and returns whether it went. The list itself is left to the
    // caller, which removes the row on true. The three counters add up over a run and are the ones
    // ShowMoveProgress() displays.
    if (MoveStatusForm)
        MoveStatusForm->StatusBar1->setText(QStringLiteral("Moving Item: ") +
                                            Rows->FieldByName(DM->LibTitleField)->AsString());
    const int id = Rows->FieldByName(QStringLiteral("ID"))->AsInteger();
    // Closes the shared dataset on leaving the method, also when MoveNewItem() throws. The return
    // value is worked out before the destructor runs.
    struct CloseRow {
        TClientDataSet *ds;
        ~CloseRow() { ds->Close(); }
    } closer{DM->ClientDataSet3};
    return DM->MoveNewItem(NewItemCnt, NewCopyCnt, NewBarCodeCnt, id, DM->ItemBarcodeField,
                           RadioGroup1->currentIndex(), DM->LibIsbnField, DM->LibTitleField,
                           DM->GetFldName(INVENTORY_NEW, QStringLiteral("MODEL")),
                           DM->GetFldName(INVENTORY_NEW, QStringLiteral("MODELNR")), DM->ItemBarcodePrefix,
                           DM->ItemBarcodeLength, DM->IsBarcodeSuffix);
}

// Called after FMoveProcessed has been raised for the row. With 3 rows processed and 1 of them
// refused, the moved count shows 2.
void TLibNewForm::ShowMoveProgress()
{
    TMoveStatusForm *f = MoveStatusForm;
    if (!f)
        return;
    f->L2->setText(QString::number(FMoveProcessed - FNotMoved));
    f->L3->setText(QString::number(MovePercent(FMoveProcessed, FMoveTotal)) + QLatin1Char('%'));
    const qint64 elapsed = FMoveStart.secsTo(QDateTime::currentDateTime());
    f->L4->setText(ElapsedText(elapsed));
    // Projects the whole time from the rows done so far: 10 of 40 rows in 30 seconds give 30 * 40
    // / 10 = 120 seconds in total, so 90 remain. Multiplying before dividing keeps the integer
    // result from losing precision.
    const qint64 total = FMoveProcessed > 0 ? elapsed * FMoveTotal / FMoveProcessed : 0;
    f->L5->setText(ElapsedText(total - elapsed));
    f->L6->setText(QString::number(FNotMoved));
    f->L7->setText(QString::number(NewBarCodeCnt));
    f->L8->setText(QString::number(NewItemCnt));
    f->L9->setText(QString::number(NewCopyCnt));
    // The loop holds the GUI thread, so without this the window would not repaint and a click on
    // Abort would never arrive.
    QApplication::processEvents();
}

// The pointer is cleared by hand because the closing window is deleted later, not at once.
// Enabling the list here is what ends the lock set at the start of the move.
void TLibNewForm::MoveStatusClosed()
{
    MoveStatusForm = nullptr;
    setEnabled(true);
}

// Moves one row or the whole list. The single row needs no progress window; the list gets one and
// stays locked until the user closes it, so the final figures can be read first. Both ways share
// the counters and the cleanup.
void TLibNewForm::MoveItemsBtnClick()
{
    if (!hasRow() || !ConfirmAction(QStringLiteral("Are you sure you want to MOVE the selected Item(s)?")))
        return;
    FNotMoved = 0;
    FMoveProcessed = 0;
    MovingItems = true;
    NewItemCnt = NewCopyCnt = NewBarCodeCnt = 0;
    Rows->DisableControls();
    bool opened = false;
    // The server moved the row and deleted it from the staging table in one
    // transaction; the list only forgets it.
    auto forget = [this] {
        // Merging the change log right away drops the pending deletion, so a later ApplyUpdates()
        // on the list does not try to delete the row again.
        Rows->Delete();
        Rows->MergeChangeLog();
    };
    auto restore = [&] {
        // Runs on success and on an exception alike. MovingItems is reset before First(), so that
        // RowShown() answers to row changes again. The test of opened keeps a single-row move from
        // touching a progress window it did not create.
        Rows->EnableControls();
        if (opened && MoveStatusForm) {
            MoveStatusForm->BitBtn2->setEnabled(true);
            MoveStatusForm->BitBtn1->setEnabled(false);
        }
        MovingItems = false;
        if (hasRow())
            Rows->First();
        if (MoveStatusForm)
            MoveStatusForm->setCursor(Qt::ArrowCursor);
        GridTimer->start();
    };
    try {
        if (RadioGroup2->currentIndex() == 0) {
            if (MoveNewItemRow())
                forget();
            else
                FNotMoved = 1;
        } else {
            auto *f = new TMoveStatusForm(ModalOwner(this));
            MoveStatusForm = f;
            opened = true;
            f->FStatusWinClosed = [this] { MoveStatusClosed(); };
            setEnabled(false);
            f->setEnabled(true); // a window of its own: Abort works while this one is locked
            f->show();
            FMoveStart = QDateTime::currentDateTime();
            // Taken before the loop, because forget() shortens the list with each row moved and
            // the percentage needs the original number.
            FMoveTotal = Rows->RecordCount();
            f->L1->setText(QString::number(FMoveTotal));
            Rows->First();
            // Deleting a moved row already brings up the following one, so only a refused row
            // needs Next(); calling it after both would skip items. IsEmpty() ends the loop when
            // the last row has gone.
            while (!Rows->Eof() && !Rows->IsEmpty()) {
                if (MoveNewItemRow()) {
                    forget();
                } else {
                    ++FNotMoved;
                    Rows->Next();
                }
                ++FMoveProcessed;
                ShowMoveProgress();
                // An optional hook that gets the number of rows processed. It runs before the
                // abort test, so an abort raised in it stops the loop at this same row.
                if (AfterMoveRow)
                    AfterMoveRow(FMoveProcessed);
                if (MoveStatusForm && MoveStatusForm->Tag == 1)
                    break;
            }
        }
        // Reached after an abort too, but not when the move ended with an exception.
        DM->AddToLog(QStringLiteral("Move Record(s) to LIBRARY db"), INVENTORY_NEW,
                     FNotMoved ? QStringLiteral("some items not moved.") : QString());
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---- record commands ----

void TLibNewForm::prepareEditor(TEditNewLibForm *f)
{
    // Shared by Add and Edit; the caller still has to set ADataset, and IsNewRecord for a new
    // item, before showing the form.
    f->DbName = INVENTORY_NEW;
    f->GridDS = Rows;
    f->GridKeyField = QStringLiteral("ID");
    f->ReadOnlyFields << QStringLiteral("ID") << QStringLiteral("DATE_ADDED");
    f->DropDownLists = DM->LibNewDropdownFieldList;
    f->LastLibField = QStringLiteral("CUSTOM9");
    f->LastLibFieldText = QStringLiteral("Copy Info");
}

// Reloads first and then seeks the key, as a reload does not keep the cursor on the edited row.
// The panes are refreshed last, for the row found.
void TLibNewForm::afterEditor(const QString &key)
{
    RefreshPage();
    if (hasRow()) {
        locateKey(key);
        showRecord();
        ShowRowLabels();
    }
}

// Remembers the row that was current, so that a cancelled entry returns to it, while a saved one
// goes to the new item's key.
void TLibNewForm::BitBtn21Click()
{
    const QString key0 = currentKey();
    // ROWS 0 fetches the columns without any row, which gives the editor an empty dataset of the
    // right structure.
    DM->ExecQuery11(QStringLiteral("SELECT * FROM ") + INVENTORY_NEW + QStringLiteral(" ROWS 0"));
    auto f = std::make_unique<TEditNewLibForm>(this);
    prepareEditor(f.get());
    f->ADataset = DM->ClientDataSet11;
    f->IsNewRecord = true;
    Rows->DisableControls();
    QString added;
    try {
        // A dataset not in browse state still holds an unfinished entry; it is dropped so that the
        // shared dataset is not left in the middle of an edit.
        if (ShowModalForm(f.get()) != mrOk && DM->ClientDataSet11->State() != dsBrowse)
            DM->ClientDataSet11->Cancel();
        added = f->AddedKey;
    } catch (...) {
        Rows->EnableControls();
        afterEditor(key0);
        DM->TmpClientDataSet->Close();
        throw;
    }
    Rows->EnableControls();
    afterEditor(added.isEmpty() ? key0 : added);
    DM->TmpClientDataSet->Close();
}

// Edits a copy of the row fetched anew into ClientDataSet3, not the list's own row. The list
// learns of the changes through the reload in afterEditor().
void TLibNewForm::BitBtn4Click()
{
    if (!hasRow())
        return;
    QString key = currentKey();
    DM->ExecQuery3(rowSql(key));
    auto f = std::make_unique<TEditNewLibForm>(this);
    prepareEditor(f.get());
    f->ADataset = DM->ClientDataSet3;
    Rows->DisableControls();
    // The order counts: the key is read while the editor and its dataset still exist, then the
    // editor goes, and only then is the dataset it used closed.
    auto finish = [&] {
        // The editor may have stepped to another row with Save && Next.
        if (f->ADataset && f->ADataset->Active() && !f->ADataset->IsEmpty())
            key = f->ADataset->FieldByName(QStringLiteral("ID"))->AsString();
        f.reset();
        DM->ClientDataSet3->Close();
        Rows->EnableControls();
        afterEditor(key);
    };
    try {
        ShowModalForm(f.get());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Deletes the current row on the server and then takes it out of the list, without reloading the
// page. A failure is reported in the status line and the log and is not passed on.
void TLibNewForm::BitBtn5Click()
{
    if (!hasRow() || MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"),
                                mtConfirmation, mbYesNo) != mrYes)
        return;
    const QString key = currentKey();
    const QString sql = QStringLiteral("DELETE FROM ") + INVENTORY_NEW + QStringLiteral(" WHERE ID='") +
                        QuoteSQLText(key) + QLatin1Char('\'');
    bool ok = true;
    try {
        DM->DeleteOrUpdateQuery(sql);
    } catch (const std::exception &) {
        ok = false;
    }
    if (ok) {
        Rows->Delete(); // only after the server took it: a failed delete keeps the row in the list
        Rows->MergeChangeLog();
        status(QStringLiteral("Record deleted."));
        DM->AddToLog(QStringLiteral("Delete Record"), INVENTORY_NEW, QStringLiteral("ID: ") + key);
    } else {
        status(QStringLiteral("ERROR! Record could not be deleted."));
        DM->AddToLog(QStringLiteral("Delete Record"), INVENTORY_NEW, QStringLiteral("error"));
    }
    RefreshLetterTabs();
}

// Works on the rows loaded in the list. The window is disabled meanwhile, and restore() enables it
// again and reloads, so refused rows show up as those that are left.
void TLibNewForm::BitBtn26Click()
{
    if (!hasRow() ||
        MessageDlg(QStringLiteral("Are you sure you want to DELETE ALL displayed/selected Items?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Rows->DisableControls();
    setEnabled(false);
    auto restore = [this] {
        Rows->EnableControls();
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        RefreshPage();
    };
    try {
        // One statement per row, each on its own: a refused row is counted and
        // the others still go; a lost connection ends the command.
        const int n = Rows->RecordCount();
        const int idCol = Rows->FieldByName(QStringLiteral("ID"))->Index();
        // The keys are gathered by row number before the first deletion, so the list's cursor
        // never moves and the deletions do not depend on it.
        QVariantList keys;
        for (int i = 0; i < n; ++i)
            keys << Rows->valueAt(i, idCol);
        int e = 0;
        for (const QVariant &key : keys) {
            TSqlBatch batch;
            batch.Add(QStringLiteral("DELETE FROM ") + INVENTORY_NEW + QStringLiteral(" WHERE ID = ?"), {key},
                      1);
            // Catches only database errors of this one row; anything else goes to the outer
            // handler, which restores the window and throws on.
            try {
                ExecSqlBatch(*DM, batch);
            } catch (const EDatabaseError &) {
                ++e;
            }
        }
        if (e > 0) {
            status(QStringLiteral("ERROR!%1 records could not be deleted.").arg(e));
            DM->AddToLog(QStringLiteral("Delete ALL Records"), INVENTORY_NEW,
                         QStringLiteral("%1 errors").arg(e));
        } else {
            status(QStringLiteral("All Records deleted."));
            DM->AddToLog(QStringLiteral("Delete ALL Records"), INVENTORY_NEW,
                         QStringLiteral("%1 records deleted").arg(n));
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Fetches the record anew, writes the Quick Edit texts and the marker into it and applies the
// change. If the row is no longer on the server, nothing is done.
void TLibNewForm::BitBtn20Click()
{
    if (!hasRow())
        return;
    const QString key = currentKey();
    DM->ExecQuery3(rowSql(key));
    TClientDataSet *ds = DM->ClientDataSet3;
    if (ds->IsEmpty())
        return;
    // The loop below takes its values from the pane, so a pane without rows is set up first.
    if (QuickEdit->RowCount() == 0)
        QuickEdit->Init(ds, QuickEditBox);
    ds->Edit();
    // i counts pane texts while c counts columns. PRINT has a text as well but takes its value
    // from the check box, so i is raised for it: when column 3 is PRINT, text 1 is passed over and
    // column 4 gets text 2.
    int i = 0;
    for (int c = QuickEdit->FirstFieldNdx; c < ds->FieldCount(); ++c) {
        TField *f = ds->Fields(c);
        if (f->FieldName() == QLatin1String("PRINT")) {
            f->SetAsString(PrintMarkerCB->isChecked() ? QStringLiteral("Y") : QString());
            ++i;
            continue;
        }
        if (f->FieldName() == QLatin1String("ID"))
            continue;
        QString v = QuickEdit->GetText(i++);
        // Keeps a title within 250 characters: one of 300 is cut to 247 and gets three dots.
        if (f->FieldName() == DM->LibTitleField && v.size() > 250)
            v = v.left(247) + QStringLiteral("...");
        try {
            v.isEmpty() ? f->Clear() : f->SetAsString(v);
        } catch (const EDatabaseError &) {
        }
    }
    // Tested after the loop, when the new title is in the record; Cancel() then drops the other
    // changes along with it.
    if (ds->FieldByName(DM->LibTitleField)->AsString().isEmpty()) {
        ds->Cancel();
        MessageDlg(QStringLiteral("WARNING! The TITLE field cannot be empty."), mtWarning, mbOK);
        return;
    }
    ds->Post();
    // ApplyUpdates() returns the number of records that failed, with 0 as the number of errors
    // tolerated, so anything above zero means that the change was not stored.
    if (ds->ApplyUpdates(0) > 0) {
        status(QStringLiteral("ERROR! Item changes could not be saved."));
        DM->AddToLog(QStringLiteral("Change Item"), INVENTORY_NEW, QStringLiteral("error, ID: ") + key);
    } else {
        status(QStringLiteral("Item Changes saved."));
        DM->AddToLog(QStringLiteral("Change Item"), INVENTORY_NEW, QStringLiteral("ID: ") + key);
    }
    RefreshPage();
    locateKey(key);
    ShowRowLabels();
}

// Inserts a copy of src's current row, column by column name; the key and the
// date added are left to the server's trigger and default. The copy's key
// comes back from the insert itself.
static qint64 insertCopyOf(TClientDataSet *src)
{
    // cols, marks and values grow together and have to stay the same length. A record with
    // ITEM_NAME and BARCODE filled and MODEL null gives two quoted names and two question marks.
    // Null columns are left out, so the table's own defaults apply to them.
    QStringList cols, marks;
    QVariantList values;
    for (int c = 0; c < src->FieldCount(); ++c) {
        const TField *f = src->Fields(c);
        const QString name = f->FieldName().toUpper();
        if (name == QLatin1String("ID") || name == QLatin1String("DATE_ADDED") || f->IsNull())
            continue;
        cols << QLatin1Char('"') + f->FieldName() + QLatin1Char('"');
        marks << QStringLiteral("?");
        values << f->Value();
    }
    TSqlBatch b;
    // Add() returns the position of this statement in the batch, which is used below to pick out
    // the ID returned by the insert.
    const int ins = b.Add(QStringLiteral("INSERT INTO ") + INVENTORY_NEW + QStringLiteral(" (") +
                              cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                              marks.join(QLatin1Char(',')) + QStringLiteral(") RETURNING ID"),
                          values);
    return ExecSqlBatch(*DM, b).Value(ins).toLongLong();
}

// Copies the row as it stands on the server, not the texts typed in Quick Edit. The cursor returns
// to the source item, whereas CopySelectedItem() goes to the new one.
void TLibNewForm::BitBtn17Click()
{
    if (!hasRow())
        return;
    const QString key = currentKey();
    const QString title = Rows->FieldByName(DM->LibTitleField)->AsString();
    DM->ExecQuery3(rowSql(key));
    if (!DM->ClientDataSet3->IsEmpty()) {
        DM->ClientDataSet3->First();
        try {
            insertCopyOf(DM->ClientDataSet3);
            status(QStringLiteral("Copy added."));
            DM->AddToLog(QStringLiteral("Add Copy"), INVENTORY_NEW, QStringLiteral("TITLE: ") + title);
        } catch (const EDatabaseError &) {
            status(QStringLiteral("ERROR! Copy could not be added."));
            DM->AddToLog(QStringLiteral("Add Copy"), INVENTORY_NEW, QStringLiteral("error"));
        }
    }
    DM->ClientDataSet3->Close();
    RefreshPage();
    locateKey(key);
}

void TLibNewForm::CopySelectedItem()
{
    if (!hasRow())
        return;
    const QString key = currentKey();
    DM->ExecQuery3(rowSql(key));
    if (DM->ClientDataSet3->IsEmpty()) {
        status(QStringLiteral("ERROR! Item could not be copied."));
        DM->AddToLog(QStringLiteral("Copy Item"), INVENTORY_NEW, QStringLiteral("errors"));
        return;
    }
    DM->ClientDataSet3->First();
    // Stays 0 when the insert throws, and that is how the code after the reload tells failure from
    // success.
    qint64 newKey = 0;
    try {
        newKey = insertCopyOf(DM->ClientDataSet3);
    } catch (const EDatabaseError &e) {
        status(e.message());
    }
    RefreshPage();
    if (newKey > 0) {
        Rows->First();
        locateKey(QString::number(newKey));
        MessageDlg(QStringLiteral("Item copied successfully."), mtInformation, mbOK);
    } else {
        MessageDlg(QStringLiteral("ERROR! Item could not be copied."), mtError, mbOK);
    }
}

// Adds an item from the Quick Add texts. Returns true only once the server has accepted it;
// without pane rows, on a refused duplicate, an empty title or a failed insert it returns false.
bool TLibNewForm::SaveQuickAdd()
{
    if (QuickAdd->RowCount() == 0)
        return false;
    QString t = QuickAdd->GetText(0);
    // Shortened before the search, so that the duplicate check compares the same text that is
    // stored.
    if (t.size() > 250)
        t = t.left(247) + QStringLiteral("...");
    DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + INVENTORY_NEW + QStringLiteral(" WHERE ") +
                     DM->LibTitleField + QStringLiteral("='") + QuoteSQLText(t) + QLatin1Char('\''));
    const bool exists = !DM->TmpClientDataSet->IsEmpty();
    // Closed before the question, so the shared dataset is not held open while the message waits.
    DM->TmpClientDataSet->Close();
    if (exists && MessageDlg(QStringLiteral("Item already exists! Do you still want to add it?"),
                             mtConfirmation, mbYesNo) != mrYes)
        return false;
    DM->ExecQuery3(QStringLiteral("SELECT * FROM ") + INVENTORY_NEW + QStringLiteral(" ROWS 0"));
    TClientDataSet *ds = DM->ClientDataSet3;
    ds->Append();
    // Column FirstFieldNdx pairs with text 0, for which the shortened title is used. Empty texts
    // are passed over and leave their field null.
    for (int c = QuickAdd->FirstFieldNdx, i = 0; c < ds->FieldCount(); ++c, ++i) {
        const QString v = i == 0 ? t : QuickAdd->GetText(i);
        try {
            if (!v.isEmpty())
                ds->Fields(c)->SetAsString(v);
        } catch (const EDatabaseError &) {
        }
    }
    if (ds->FieldByName(DM->LibTitleField)->AsString().isEmpty()) {
        ds->Cancel();
        MessageDlg(QStringLiteral("WARNING! The TITLE field cannot be empty."), mtWarning, mbOK);
        return false;
    }
    ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(-1);
    ds->Post();
    if (ds->ApplyUpdates(0) > 0) {
        // Discards the refused row, so that it does not stay pending in the shared dataset.
        ds->CancelUpdates();
        status(QStringLiteral("ERROR! New item could not be added."));
        DM->AddToLog(QStringLiteral("Add Record"), INVENTORY_NEW, QStringLiteral("errors"));
        MessageDlg(StatusBar1->text(), mtError, mbOK);
        return false;
    }
    status(QStringLiteral("New item added."));
    DM->AddToLog(QStringLiteral("Add Record"), INVENTORY_NEW, QStringLiteral("TITLE: ") + t);
    return true;
}

// The texts are cleared only after success; otherwise they stay in the pane to be corrected and
// saved again.
void TLibNewForm::BitBtn22Click()
{
    if (SaveQuickAdd()) {
        status(QStringLiteral("Item Added."));
        QuickAdd->ClearAll();
    } else {
        status(QStringLiteral("ERROR! Item could not be added."));
    }
    RefreshPage();
}

// Writes "Y" to set the marker and NULL to clear it, not an empty text.
void TLibNewForm::BitBtn10Click(bool set)
{
    const QString value = set ? QStringLiteral("Y") : QString();
    if (MessageDlg(QStringLiteral("Are you sure you want to %1 PRINT marker for all displayed items?")
                       .arg(set ? QStringLiteral("Set") : QStringLiteral("Clear")),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    if (!hasRow())
        return;
    // The displayed rows only (the current page when paging is on), in one go.
    TSqlBatch b;
    const int idCol = Rows->FieldByName(QStringLiteral("ID"))->Index();
    for (int i = 0; i < Rows->RecordCount(); ++i)
        b.Add(QStringLiteral("UPDATE ") + INVENTORY_NEW + QStringLiteral(" SET PRINT = ? WHERE ID = ?"),
              {value.isEmpty() ? QVariant() : QVariant(value), Rows->valueAt(i, idCol)});
    Rows->DisableControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Reloading also after an error makes the list show what the server really holds.
    auto restore = [this] {
        Rows->EnableControls();
        QApplication::restoreOverrideCursor();
        RefreshPage();
    };
    try {
        ExecSqlBatch(*DM, b);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Also reached by a double click in the list. The functions go by position and match the texts
// that LibNewShow() adds.
void TLibNewForm::BitBtn29Click()
{
    RunCurrentAction(ActionLB, {[this] { ShowCopiesByTitle(); }, [this] { CopySelectedItem(); },
                                [this] { PrintItemInfo(); }, [this] { VerifyBarcode(); }});
}

void TLibNewForm::PrintItemInfo()
{
    if (!hasRow())
        return;
    TReportPreviewForm preview(ItemInfoDocument(INVENTORY_NEW, QStringLiteral("ID"),
                                                Rows->FieldByName(QStringLiteral("ID"))->AsString()),
                               this);
    preview.setWindowTitle(QStringLiteral("Report Preview"));
    ShowModalForm(&preview);
}

void TLibNewForm::ShowCopiesByTitle()
{
    if (!hasRow())
        return;
    const int n = DM->GetNumCopiesByTitle(Rows->FieldByName(DM->LibTitleField)->AsString());
    const QString m = n == 0 ? QStringLiteral("There are NO instances of this Item in INVENTORY table.")
                      : n == 1
                          ? QStringLiteral("There is 1 instance of this Item in INVENTORY table.")
                          : QStringLiteral("There are %1 instances of this Item in INVENTORY table.").arg(n);
    MessageDlg(m, mtInformation, mbOK);
}

// Searches ITEMS, the table of items already in the inventory, and not the waiting ones. The
// dataset is closed before returning, so callers may use TmpClientDataSet2 again.
static bool unitBarcodeTaken(const QString &b)
{
    DM->ExecQueryTmp2(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                      DM->ItemBarcodeField + QStringLiteral("='") + QuoteSQLText(b) + QLatin1Char('\''));
    const bool taken = !DM->TmpClientDataSet2->IsEmpty();
    DM->TmpClientDataSet2->Close();
    return taken;
}

// Checks the text in the box, which may differ from the stored barcode, and saves nothing. The
// "!!" mark is tested first, so a marked barcode is reported without a query.
void TLibNewForm::VerifyBarcode()
{
    const QString b = Edit1->text();
    if (b.isEmpty())
        return;
    QString m;
    if (b.startsWith(QStringLiteral("!!")))
        m = QStringLiteral(
                "Barcode %1 is marked with !! characters as a duplicate barcode. Try to use a different "
                "one.")
                .arg(b);
    else if (!unitBarcodeTaken(b))
        m = QStringLiteral("Barcode %1 can be used.").arg(b);
    else
        m = QStringLiteral("WARNING! Barcode %1 cannot be used. It already exists.").arg(b);
    MessageDlg(m, mtInformation, mbOK);
    Edit1->setFocus();
}

// An empty or unchanged barcode is passed over without a message. The search for a duplicate comes
// before the question, so the user is not asked to confirm a barcode that would be refused.
void TLibNewForm::BitBtn7Click()
{
    const QString b = Edit1->text();
    if (!hasRow() || b.isEmpty() || b == Rows->FieldByName(DM->ItemBarcodeField)->AsString())
        return;
    if (unitBarcodeTaken(b)) {
        MessageDlg(QStringLiteral("WARNING! This Barcode cannot be used. It already Exists."), mtError, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Are you sure you want to Save a new barcode?"), mtConfirmation, mbYesNo) !=
        mrYes)
        return;
    const QString key = currentKey();
    DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE ") + INVENTORY_NEW + QStringLiteral(" SET ") +
                            DM->ItemBarcodeField + QStringLiteral("='") + QuoteSQLText(b) +
                            QStringLiteral("' WHERE ID='") + QuoteSQLText(key) + QLatin1Char('\''));
    // Success is judged by reading the column back and comparing it with the text entered, not by
    // the update having returned.
    DM->ExecQueryTmp2(QStringLiteral("SELECT ") + DM->ItemBarcodeField + QStringLiteral(" FROM ") +
                      INVENTORY_NEW + QStringLiteral(" WHERE ID='") + QuoteSQLText(key) + QLatin1Char('\''));
    const bool saved = !DM->TmpClientDataSet2->IsEmpty() && DM->TmpClientDataSet2->Fields(0)->AsString() == b;
    DM->TmpClientDataSet2->Close();
    if (saved) {
        if (TField *f = Rows->FindField(DM->ItemBarcodeField)) { // the list shows it without a new query
            // Edits the list's own copy only. The server has the value already, so the change log
            // is merged to leave no second update pending.
            Rows->Edit();
            f->SetAsString(b);
            Rows->Post();
            Rows->MergeChangeLog();
        }
        DM->AddToLog(QStringLiteral("Change Barcode"), INVENTORY_NEW, QStringLiteral("ID: ") + key);
        showRecord();
        ShowRowLabels();
        MessageDlg(QStringLiteral("Barcode %1 Saved.").arg(b), mtInformation, mbOK);
    } else {
        DM->AddToLog(QStringLiteral("Change Barcode"), INVENTORY_NEW, QStringLiteral("Error - ID :") + key);
        MessageDlg(QStringLiteral("ERROR! Barcode %1 could not be Saved.").arg(b), mtError, mbOK);
    }
}

// The import dialog works on the table itself, so the list's controls are detached while it is
// open.
void TLibNewForm::BitBtn18Click()
{
    Rows->DisableControls();
    auto dlg = std::make_unique<TExpImpDlg>(this);
    dlg->TableName = INVENTORY_NEW;
    // Its destructor runs when the dialog returns and also when it throws. Being declared after
    // dlg, it runs before the dialog is destroyed.
    struct Restore {
        TLibNewForm *w;
        ~Restore()
        {
            w->Rows->EnableControls();
            w->Timer1->start();
        }
    } restore{this};
    ShowModalForm(dlg.get());
}
