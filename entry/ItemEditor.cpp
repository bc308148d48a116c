/*
 * Lets the user add or edit one record and, when ACopyDataset is set, the unit row that belongs to
 * it. The caller sets the data sets, DbName and the flags before the dialog is shown, because
 * FormShow reads them once, loads the matching layout and has FPages build the edit controls from
 * it. Each save button runs SaveItemRecord, which checks title and barcode and then hands over to
 * addItem, addUnitRows or editRecord. These steps talk to each other through members: AddAction
 * holds the choice made about a duplicate title, WasError and ErrorCnt tell why a save stopped,
 * and Barcode0 and Title0 hold the values the record had when it was loaded.
 */
#include "ItemEditor.h"

#include "Clock.h"
#include "DataModule.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "DropDownLists.h"
#include "FormatSettings.h"
#include "ItemExistsDialog.h"
#include "ServerProxy.h"
#include "SqlBatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A blank name or a column the table lacks is skipped silently, so callers can pass optional
// column settings without testing them first.
void setField(TClientDataSet *ds, const QString &name, const QVariant &v)
{
    if (TField *f = name.isEmpty() ? nullptr : ds->FindField(name))
        f->SetValue(v);
}

// A failed call counts as "not there", so choosing a picture still works without the server; the
// name is then checked against the local folder alone.
bool pictureOnServer(const QString &name)
{
    try {
        return DM->ServerMethods1Client()->ExecItemPictureExists(name);
    } catch (const std::exception &) {
        return false;
    }
}

// Acts only in browse state, so a row already being inserted or edited keeps its values. An empty
// data set has no row to edit and gets a new one instead.
void putInEdit(TClientDataSet *ds)
{
    if (ds->State() == dsBrowse) {
        if (ds->IsEmpty())
            ds->Append();
        else
            ds->Edit();
    }
}
} // namespace

// Only creates and connects the widgets. Everything that depends on the record waits for FormShow,
// since the caller fills in the data sets and flags after construction. DM may be null here, but
// not from FormShow on.
TEditNewLibForm::TEditNewLibForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("EditNewLibForm"));
    setWindowTitle(QStringLiteral("Edit Item"));
    resize(940, 620);
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);

    buildMaintenanceTabs();
    top->addWidget(PageControl2, 1);

    auto *panel3 = new QVBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Save && Close"));
    BitBtn2 = new QPushButton(QStringLiteral("Close"));
    NextBtn = new QPushButton(QStringLiteral("Save && Next"));
    PrevBtn = new QPushButton(QStringLiteral("Save && Prev."));
    CheckBox1 = new QCheckBox(QStringLiteral("Clear Form"));
    CheckBox1->hide();
    for (QWidget *w :
         {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(NextBtn),
          static_cast<QWidget *>(PrevBtn), static_cast<QWidget *>(CheckBox1)})
        panel3->addWidget(w);
    panel3->addStretch();
    top->addLayout(panel3);

    auto *middle = new QHBoxLayout;
    root->addLayout(middle, 1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    middle->addWidget(PageControl1, 1);

    buildPicturePanel();
    middle->addWidget(PicturePanel);

    StatusBar2 = new QStatusBar(this);
    root->addWidget(StatusBar2);
    // Fires once, 300 ms after FormShow ends, and has Timer1Timer reload the combo box texts.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TEditNewLibForm::Timer1Timer);

    connectControls();
    // BitBtn4Click asks for its file through this member, so the file dialog can be replaced by
    // another function.
    ChooseFile = [](QWidget *parent, const QString &dir, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, QString(), dir, filter);
    };

    FPages = std::make_unique<TEntryFormPages>(PageControl1);
    if (DM) {
        UseQty = DM->UseQuantity;
        AddMarkerFld = DM->LibTitleField;
    }
}

// Barcode, marker and link tools of the item and of its copy.
void TEditNewLibForm::buildMaintenanceTabs()
{
    PageControl2 = new QTabWidget(this);
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    PageControl2->addTab(TabSheet3, QStringLiteral("Maintenance"));
    PageControl2->addTab(TabSheet4, QStringLiteral("Copy Maintenance"));
    auto *t3 = new QGridLayout(TabSheet3);
    BitBtn13 = new QPushButton(QStringLiteral("Verify Barcode"));
    BitBtn8 = new QPushButton(QStringLiteral("Set Default Barcode"));
    Label2 = new QLabel(QStringLiteral("To create a default barcode leave it BLANK."));
    Label7 = new QLabel(QStringLiteral("It will be created  after you MOVE item(s) to main table."));
    PrintCB = new QCheckBox(QStringLiteral("Print Marker"));
    PrintCopyCB = new QCheckBox(QStringLiteral("Print Item Marker"));
    Link1aBtn = new QPushButton(QStringLiteral("Select File (LINK1)"));
    Link2aBtn = new QPushButton(QStringLiteral("Select File (LINK2)"));
    t3->addWidget(BitBtn13, 0, 0);
    t3->addWidget(BitBtn8, 0, 1);
    t3->addWidget(PrintCB, 0, 2);
    t3->addWidget(PrintCopyCB, 0, 3);
    t3->addWidget(Label2, 1, 0, 1, 2);
    t3->addWidget(Label7, 2, 0, 1, 2);
    t3->addWidget(Link1aBtn, 1, 2);
    t3->addWidget(Link2aBtn, 1, 3);
    // These three start hidden. FormShow brings up Label2 for a new library item, and the link
    // buttons once the layout turns out to contain a LINK1 or LINK2 box.
    Label2->hide();
    Link1aBtn->hide();
    Link2aBtn->hide();
    auto *t4 = new QGridLayout(TabSheet4);
    Label3 = new QLabel;
    Label3->setStyleSheet(QStringLiteral("color: blue"));
    Label1a = new QLabel(QStringLiteral("Number Of Items :"));
    UpDown1 = new QSpinBox;
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setRange(1, 100);
    UpDown1->setValue(1);
    BitBtn8a = new QPushButton(QStringLiteral("Set Default Barcode"));
    PrintCopy1CB = new QCheckBox(QStringLiteral("Print Item Marker"));
    BitBtn13a = new QPushButton(QStringLiteral("Verify Barcode"));
    Label8 = new QLabel(QStringLiteral("To create a default barcode leave it BLANK."));
    Link1Btn = new QPushButton(QStringLiteral("Select File (LINK1)"));
    Link2Btn = new QPushButton(QStringLiteral("Select File (LINK2)"));
    t4->addWidget(Label3, 0, 0, 1, 4);
    t4->addWidget(Label1a, 1, 0);
    t4->addWidget(UpDown1, 1, 1);
    t4->addWidget(BitBtn13a, 1, 2);
    t4->addWidget(BitBtn8a, 1, 3);
    t4->addWidget(PrintCopy1CB, 2, 0);
    t4->addWidget(Label8, 2, 1, 1, 2);
    t4->addWidget(Link1Btn, 3, 0);
    t4->addWidget(Link2Btn, 3, 1);
    // The unit count is shown by FormShow only for a new unit while quantities are off;
    // SaveItemRecord takes a hidden count as 1.
    Label1a->hide();
    UpDown1->hide();
    Link1Btn->hide();
    Link2Btn->hide();
}

// Item type and quantity above the picture and its buttons.
void TEditNewLibForm::buildPicturePanel()
{
    PicturePanel = new QWidget(this);
    PicturePanel->setFixedWidth(220);
    auto *pp = new QVBoxLayout(PicturePanel);
    QtyPanel = new QWidget;
    auto *qp = new QVBoxLayout(QtyPanel);
    ItemTypeRG = new QGroupBox(QStringLiteral("Item Type : "));
    auto *rg = new QVBoxLayout(ItemTypeRG);
    ItemTypeU = new QRadioButton(QStringLiteral("Unique"));
    ItemTypeI = new QRadioButton(QStringLiteral("Inventory"));
    ItemTypeC = new QRadioButton(QStringLiteral("Consumable"));
    for (QRadioButton *b : {ItemTypeU, ItemTypeI, ItemTypeC}) {
        rg->addWidget(b);
        // clicked is not emitted by setChecked(), so code that selects a type itself has to call
        // ItemTypeRGClick, as loadQuantityPanel does.
        connect(b, &QRadioButton::clicked, this, &TEditNewLibForm::ItemTypeRGClick);
    }
    IQtyLabel = new QLabel(QStringLiteral("Total Qty :"));
    UpDown3 = new QSpinBox;
    UpDown3->setRange(1, 99999);
    UpDown3->setValue(1);
    BitBtn6 = new QPushButton(QStringLiteral("Add / Remove Qty"));
    BitBtn7 = new QPushButton(QStringLiteral("Display Qty History"));
    for (QWidget *w :
         {static_cast<QWidget *>(ItemTypeRG), static_cast<QWidget *>(IQtyLabel),
          static_cast<QWidget *>(UpDown3), static_cast<QWidget *>(BitBtn6), static_cast<QWidget *>(BitBtn7)})
        qp->addWidget(w);
    QtyPanel->hide();
    ImagePanel = new QWidget;
    auto *ip = new QVBoxLayout(ImagePanel);
    Image1 = new QLabel;
    Image1->setMinimumHeight(200);
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setAlignment(Qt::AlignCenter);
    BitBtn4 = new QPushButton(QStringLiteral("Select Picture"));
    BitBtn3 = new QPushButton(QStringLiteral("Clear Picture"));
    BitBtn5 = new QPushButton(QStringLiteral("Select File"));
    BitBtn12 = new QPushButton(QStringLiteral("Web Help"));
    for (QWidget *w :
         {static_cast<QWidget *>(Image1), static_cast<QWidget *>(BitBtn4), static_cast<QWidget *>(BitBtn3),
          static_cast<QWidget *>(BitBtn5), static_cast<QWidget *>(BitBtn12)})
        ip->addWidget(w);
    pp->addWidget(QtyPanel);
    pp->addWidget(ImagePanel);
    pp->addStretch();
    PicturePanel->hide();
}

void TEditNewLibForm::connectControls()
{
    connect(BitBtn1, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The button is passed along because NextBtnClick also serves PrevBtn and tells the direction
    // by comparing its argument with PrevBtn.
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(NextBtn); });
    connect(PrevBtn, &QPushButton::clicked, this, &TEditNewLibForm::PrevBtnClick);
    connect(BitBtn4, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn3Click);
    connect(BitBtn13, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn13Click);
    connect(BitBtn13a, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn13Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn8Click);
    connect(BitBtn8a, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn8Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn12Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn7Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TEditNewLibForm::BitBtn5Click);
    for (QPushButton *b : {Link1Btn, Link1aBtn})
        connect(b, &QPushButton::clicked, this, &TEditNewLibForm::Link1BtnClick);
    for (QPushButton *b : {Link2Btn, Link2aBtn})
        connect(b, &QPushButton::clicked, this, &TEditNewLibForm::Link2BtnClick);
    BitBtn5->installEventFilter(this);
    PageControl1->installEventFilter(this);
    // Clicking BitBtn5 moves the focus to that button, so the control the user was in before is
    // remembered here. Widgets outside this dialog are ignored.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now != BitBtn5 && isAncestorOf(now))
            FLastFocus = now;
    });
}

TEditNewLibForm::~TEditNewLibForm() = default;

// Only stores the divider. FormShow passes the list to FPages before the pages are built, so a
// call after the first show has no effect.
void TEditNewLibForm::AddDivider(int position, const QString &title)
{
    FDividers.append({position, title});
}

void TEditNewLibForm::showEvent(QShowEvent *e)
{
    // FormShow sets FShown as its first step, so hiding and showing the dialog again neither
    // rebuilds the pages nor appends a second blank row.
    QDialog::showEvent(e);
    if (!FShown)
        FormShow();
}

void TEditNewLibForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Before FormShow has run there are no built pages whose controls could be resized.
    if (FShown)
        FormResize();
}

// The order matters: table name and quantity mode first, then the side panels, whose width decides
// the room for the pages, then the callback, the layout, the blank row for a new record and
// finally Build. The window titles and check boxes come last because they depend on the controls
// and the record.
void TEditNewLibForm::FormShow()
{
    FShown = true;
    // 1. The table.
    if (IsLoansFinesOrReservationsDb) {
        ImagePanel->hide();
    } else if (ACopyDataset || !IsLibDb) {
        // A library record with a copy is edited in INVENTORY, and a non-library one is itself a
        // unit in ITEMS. In the first branch the caller's DbName stands; in the last one a blank
        // name falls back to INVENTORY_NEW.
        DbName = IsLibDb ? INVENTORY : ITEMS;
    } else {
        if (DbName.isEmpty()) {
            DbName = INVENTORY_NEW;
            BitBtn8->hide();
        }
        PrintCB->hide();
        PrintCopyCB->hide();
    }
    // 2.-4. Quantities and pictures.
    UseQty = DM->UseQuantity && (DbName == INVENTORY || DbName == ITEMS);
    if (!UseQty)
        QtyPanel->hide();
    else {
        QtyPanel->show();
        if (IsNewRecord) {
            BitBtn6->hide();
            BitBtn7->hide();
        }
    }
    TabSheet4->setWindowTitle(QStringLiteral("Item Maintenance"));
    PageControl2->setTabText(1, QStringLiteral("Item Maintenance"));
    // This decides more than the look: loadItemPicture, addItem and editRecord all leave the
    // picture alone while the panel is hidden.
    PicturePanel->setVisible((!DM->ItemPictureField.isEmpty() && IsLibDb) || UseQty);
    // 5.-6.
    if (!ADataset)
        ADataset = DM->ClientDataSet1;
    // The barcode the record starts with, taken from the unit row: that is ACopyDataset for a
    // library item and ADataset otherwise. barcodeFree needs it to accept a record's own barcode,
    // so ADataset must have its fallback before this point.
    if (ACopyDataset && IsLibDb)
        Barcode0 = FieldText(ACopyDataset, DM->ItemBarcodeField);
    else if (!IsLibDb)
        Barcode0 = FieldText(ADataset, DM->ItemBarcodeField);
    Title0 = IsLibDb ? FieldText(ADataset, DM->LibTitleField) : QString();

    // 7.-11. The pages.
    ApplyFormFont(this, DM->FontLarge);
    FPages->ReadOnlyFields = ReadOnlyFields;
    FPages->DropDownLists = DropDownLists;
    FPages->CopyDropDownLists = CopyDropDownLists;
    FPages->LastLibField = LastLibField;
    FPages->LastLibFieldText = LastLibFieldText;
    // The pages' size once the side panels shown above take their room.
    layout()->activate();
    // FormResize uses the same formula. A tab control 700 wide gives controls of 508, and at 392
    // or less the floor of 200 applies.
    FPages->ControlWidth = qMax(200, PageControl1->width() - 192);
    FPages->PageHeight = qMax(200, PageControl1->height() - 30);
    for (const auto &[pos, title] : FDividers)
        FPages->AddDivider(pos, title);
    // Has to be set before Build creates the controls. It picks out the few boxes this dialog
    // works with directly; if the layout has none for barcode, title or links, the pointer stays
    // unset and the methods using it cope with that.
    FPages->ControlMade = [this](const TEntryColumn &c) {
        if (c.Kind != TEntryControlKind::EditBox && c.Kind != TEntryControlKind::NumberBox)
            return;
        // True for a column that describes a single unit: one in the copy section, or one of the
        // record itself when the database is not a library.
        const bool unitCol = c.Section == TEntrySection::Copy || !IsLibDb;
        if (c.Name.compare(DM->ItemBarcodeField, Qt::CaseInsensitive) == 0 &&
            (c.Section == TEntrySection::Copy || IsLibDb || DbName == ITEMS)) {
            BarcodeEd = c.Control;
            BarcodePg = c.Page;
        } else if (unitCol &&
                   c.Name.compare(DM->GetFldName(ITEMS, QStringLiteral("LINK1")), Qt::CaseInsensitive) == 0) {
            Link1Ed = c.Control;
            Link1Btn->show();
            Link1aBtn->show();
        } else if (unitCol &&
                   c.Name.compare(DM->GetFldName(ITEMS, QStringLiteral("LINK2")), Qt::CaseInsensitive) == 0) {
            Link2Ed = c.Control;
            Link2Btn->show();
            Link2aBtn->show();
        } else if (c.Name.compare(DM->LibTitleField, Qt::CaseInsensitive) == 0) {
            TitleEd = c.Control;
        }
    };
    // The layout file is named after the table, which is why DbName must be settled by now.
    FLayout = std::make_unique<TEntryFormLayout>(TEntryFormLayout::Load(
        DM->LibraryDataFolder() + DbName + QStringLiteral(".frm"), ADataset, ACopyDataset));
    // The blank rows are appended before Build, so the pages are made with the data sets already
    // standing on the new record.
    if (IsNewRecord) {
        ADataset->Append();
        if (ACopyDataset)
            ACopyDataset->Append();
    }
    FPages->Build(*FLayout, ADataset, ACopyDataset);

    auto shortTitle = [this] {
        // A title of 75 characters is shown as its first 60 and three dots; one of exactly 60
        // stays whole.
        return ATitle.size() > 60 ? ATitle.left(60) + QStringLiteral("...") : ATitle;
    };
    if (IsNewRecord) {
        PrevBtn->hide();
        CheckBox1->show();
        CheckBox1->setChecked(true);
        if (IsLibDb && !IsLoansFinesOrReservationsDb) {
            setWindowTitle(QStringLiteral("Add Item"));
            BitBtn8->hide();
            Label2->show();
            PrintCB->setChecked(false);
            PrintCopyCB->setChecked(false);
        } else if (!IsLibDb) {
            setWindowTitle(QStringLiteral("Add Item"));
            Label8->setText(
                QStringLiteral("If you leave the Barcode blank an automatic BARCODE will be created"));
            BitBtn8a->hide();
            // With quantities on, one unit row carries a total, so asking for several rows makes
            // sense only when they are off.
            Label1a->setVisible(!DM->UseQuantity);
            UpDown1->setVisible(!DM->UseQuantity);
            PrintCopy1CB->setChecked(false);
            PrintCopy1CB->setEnabled(false);
            Label3->setText(shortTitle());
            // Barcode0 was read above from the row the data set stood on before the append. It
            // does not belong to the new unit, so both it and the box are emptied.
            Barcode0.clear();
            setBarcodeText(QString());
        }
    } else {
        loadItemPicture();
        if (ACopyDataset) {
            PrintCB->setChecked(FieldText(ADataset, QStringLiteral("PRINT")) == QLatin1String("Y"));
            PrintCopyCB->setChecked(FieldText(ACopyDataset, QStringLiteral("PRINT_ITEM")) ==
                                    QLatin1String("Y"));
        }
        if (IsLoansFinesOrReservationsDb)
            PageControl2->hide();
        if (!IsLibDb && !IsLoansFinesOrReservationsDb) {
            setWindowTitle(QStringLiteral("Edit Item"));
            PrintCopy1CB->setChecked(FieldText(ADataset, QStringLiteral("PRINT_ITEM")) == QLatin1String("Y"));
            Label3->setText(shortTitle());
        }
        if (!CopyNo.isEmpty())
            setWindowTitle(windowTitle() + QStringLiteral(" (Copy ") + CopyNo + QLatin1Char(')'));
    }
    if (UseQty)
        loadQuantityPanel();
    PageControl2->setTabVisible(0, IsLibDb);
    PageControl2->setTabVisible(1, !IsLibDb);
    PageControl2->setCurrentIndex(IsLibDb ? 0 : 1);
    // Without a grid there are no neighbouring records to step to.
    if (!GridDS) {
        PrevBtn->hide();
        NextBtn->hide();
        CheckBox1->hide();
    }
    if (GridKeyField.isEmpty())
        GridKeyField = QStringLiteral("ID");
    // isHidden() reports the label's own flag, whereas isVisible() would also be false whenever
    // the dialog or the tab around the label is not on screen yet.
    Label7->setVisible(DbName == INVENTORY_NEW && !Label2->isHidden());
    Timer1->start();
}

void TEditNewLibForm::FormResize()
{
    FPages->Resize(qMax(200, PageControl1->width() - 192));
}

void TEditNewLibForm::Timer1Timer()
{
    FPages->ReloadComboTexts(TEntrySection::Main, ADataset);
    if (ACopyDataset)
        FPages->ReloadComboTexts(TEntrySection::Copy, ACopyDataset);
}

void TEditNewLibForm::ItemTypeRGClick()
{
    // With neither Inventory nor Consumable checked the type is "U". Such an item has a quantity
    // of exactly 1, so the box is set to 1 and hidden; the other types let the user enter a
    // number.
    ItemType = ItemTypeI->isChecked()   ? QStringLiteral("I")
               : ItemTypeC->isChecked() ? QStringLiteral("C")
                                        : QStringLiteral("U");
    if (ItemType == QLatin1String("U")) {
        IQtyLabel->setText(QStringLiteral("Total Qty : 1"));
        UpDown3->setValue(1);
        UpDown3->hide();
    } else {
        IQtyLabel->setText(QStringLiteral("Total Qty : "));
        UpDown3->show();
    }
}

// A new record starts as Unique with a quantity of 1. An existing one shows its stored type and
// total, both locked here.
void TEditNewLibForm::loadQuantityPanel()
{
    if (IsNewRecord) {
        UpDown3->setValue(1);
        ItemType = QStringLiteral("U");
        ItemTypeU->setChecked(true);
        IQtyLabel->setText(QStringLiteral("Total Qty : 1"));
        UpDown3->hide();
        // A type given by the caller is final, so the group is disabled. The handler is called by
        // hand to bring the label and the quantity box in line with it.
        if (!ItemTypeInit.isEmpty()) {
            ItemType = ItemTypeInit;
            (ItemTypeInit == QLatin1String("U")   ? ItemTypeU
             : ItemTypeInit == QLatin1String("I") ? ItemTypeI
                                                  : ItemTypeC)
                ->setChecked(true);
            ItemTypeRGClick();
            ItemTypeRG->setEnabled(false);
        }
        return;
    }
    ItemTypeRG->setEnabled(false);
    TClientDataSet *ds = ACopyDataset ? ACopyDataset : ADataset;
    const QString total = FieldText(ds, DM->ItemTotalQtyField);
    // The table stores whole words, while ItemType holds single letters. Text other than UNIQUE or
    // INVENTORY, a blank included, selects Consumable. ItemType is not updated here, because
    // writeMarkers reads it for new records only.
    const QString type = FieldText(ds, DM->ItemTypeField).toUpper();
    (type == QLatin1String("UNIQUE")      ? ItemTypeU
     : type == QLatin1String("INVENTORY") ? ItemTypeI
                                          : ItemTypeC)
        ->setChecked(true);
    IQtyLabel->setText(QStringLiteral("Total Qty : ") + total);
    // The label shows the stored text unchanged, but the box cannot go below 1, so a blank or 0
    // total puts 1 in it.
    UpDown3->setValue(qMax(1, total.toInt()));
    UpDown3->hide();
}

// ---- Pictures ----

// The cover cache file of an ISBN (dashes dropped, as the cover fetch names
// it), or empty when the text is no ISBN.
QString TEditNewLibForm::coverImageFor(const QString &isbn) const
{
    // Accepts nine digits followed by a digit or X, or thirteen digits. Only the form is tested,
    // not the check digit, and a blank inside the number makes it fail.
    static const QRegularExpression isbnDigits(QStringLiteral("^(\\d{9}[\\dXx]|\\d{13})$"));
    const QString d = QString(isbn).remove(QLatin1Char('-')).trimmed();
    if (!isbnDigits.match(d).hasMatch())
        return QString();
    // "0-8044-2957-x" becomes "080442957X.jpg" in the cover folder.
    return DM->CoverImageFolder + d.toUpper() + QStringLiteral(".jpg");
}

// Looks for the picture in steps, each tried only if the ones before found no file: the stored
// name, the cached cover of the ISBN, a freshly fetched cover, and the server's copy. PictureName
// is set only at the very end, so after any early return it is empty and pictureForSave keeps the
// stored name.
void TEditNewLibForm::loadItemPicture()
{
    if (!IsLibDb || PicturePanel->isHidden())
        return;
    Image1->clear();
    PictureName.clear();
    if (IsNewRecord || !ADataset || ADataset->IsEmpty() || DM->ItemPictureField.isEmpty())
        return;
    QString name = FieldText(ADataset, DM->ItemPictureField);
    QString isbn;
    // The ISBN is used only when no picture is stored and CoverImgMode is 1. From here on a filled
    // isbn means that a cover may be fetched, so it is cleared again when the text is no ISBN.
    if (name.isEmpty() && DM->CoverImgMode == 1 && !DM->LibIsbnField.isEmpty()) {
        isbn = FieldText(ADataset, DM->LibIsbnField).trimmed();
        const QString cached = coverImageFor(isbn);
        if (cached.isEmpty())
            isbn.clear();
        else if (QFileInfo::exists(cached))
            name = cached;
    }
    if (name.isEmpty() && isbn.isEmpty())
        return;
    QString path = name;
    // True for a name without a folder: "cup.jpg" is searched in the cover folder and then in
    // GraphicDir, while "C:/pics/cup.jpg" is used as it stands.
    if (!name.isEmpty() && QFileInfo(name).fileName() == name) {
        path = DM->CoverImageFolder + name;
        if (!QFileInfo::exists(path))
            path = DM->GraphicDir + name;
    }
    // With a valid ISBN and no cached cover, path is still empty here, which counts as a missing
    // file and starts the fetch.
    if (!QFileInfo::exists(path) && !isbn.isEmpty()) {
        try {
            DM->GetCoverPageImgLink(isbn); // stores the cover in the cache
        } catch (const std::exception &) {
            // no cover then
        }
        path = coverImageFor(isbn);
    }
    if (!QFileInfo::exists(path) && !name.isEmpty()) {
        // The server's copy of a picture another workstation chose.
        try {
            const QString got = DM->DownloadItemPicture(QFileInfo(name).fileName());
            if (!got.isEmpty())
                path = got;
        } catch (const std::exception &) {
        }
        // The download may fail or give no usable path; the cover folder is then tried once more
        // under the bare file name.
        if (!QFileInfo::exists(path))
            path = DM->CoverImageFolder + QFileInfo(name).fileName();
    }
    if (!QFileInfo::exists(path))
        return; // the stored name stays (see pictureForSave)
    // Only a file that reads as a picture is shown and kept.
    const QImage img = QImageReader(path).read();
    if (img.isNull())
        return;
    Image1->setPixmap(QPixmap::fromImage(img).scaled(Image1->size(), Qt::KeepAspectRatio));
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // A file in one of the two picture folders is remembered by its bare name, any other by its
    // full path. pictureForSave relies on this to find the file again. Both sides get a closing
    // slash and are compared without regard to case.
    const bool known =
        folder.compare(QDir(DM->GraphicDir).absolutePath() + QLatin1Char('/'), Qt::CaseInsensitive) == 0 ||
        folder.compare(QDir(DM->CoverImageFolder).absolutePath() + QLatin1Char('/'), Qt::CaseInsensitive) ==
            0;
    PictureName = known ? QFileInfo(path).fileName() : path;
}

// The picture column's value: a picture that is not cached here keeps its
// stored name; only "Clear Picture" empties it. A picture not yet stored is
// sent to the server.
QString TEditNewLibForm::pictureForSave(TClientDataSet *ds) const
{
    const QString stored = FieldText(ds, DM->ItemPictureField);
    // An empty PictureName can mean that no picture could be loaded or that the user removed it.
    // The pictureCleared property tells the two apart; without it, saving a record whose picture
    // is missing here would erase the stored name.
    if (PictureName.isEmpty())
        return property("pictureCleared").toBool() ? QString() : stored;
    QString path = PictureName;
    if (QFileInfo(path).fileName() == path) {
        path = DM->GraphicDir + PictureName;
        if (!QFileInfo::exists(path))
            path = DM->CoverImageFolder + PictureName;
    }
    const QString name = QFileInfo(path).fileName();
    // A record whose picture name has not changed sends nothing. The value returned is the bare
    // file name, even when PictureName holds a full path.
    if (name != stored)
        DM->UploadItemPicture(path);
    return name;
}

void TEditNewLibForm::BitBtn4Click()
{
    const QString file = ChooseFile(this, DM->GraphicDir, QStringLiteral("JPEG Files (*.jpg)"));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // QFile::copy does not create folders, so the target has to exist first.
    QDir().mkpath(DM->GraphicDir);
    QString name = QFileInfo(file).fileName();
    const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    // A picture chosen from GraphicDir itself is used in place, without a copy or a new name.
    if (folder.compare(QDir(DM->GraphicDir).absolutePath() + QLatin1Char('/'), Qt::CaseInsensitive) != 0) {
        // A different picture of the same name gets a name of its own.
        const QString base = QFileInfo(name).completeBaseName(), ext = QFileInfo(name).suffix();
        // If "cup.jpg" is taken here or on the server, "cup_1.jpg" is tried, then "cup_2.jpg".
        // Each try starts from base, so the suffixes do not pile up. The local test is needed
        // because QFile::copy does not overwrite a file.
        for (int n = 1; QFileInfo::exists(DM->GraphicDir + name) || pictureOnServer(name); ++n)
            name = base + QStringLiteral("_%1.").arg(n) + ext;
        QFile::copy(file, DM->GraphicDir + name);
    }
    PictureName = name;
    // Choosing a picture withdraws an earlier "Clear Picture".
    setProperty("pictureCleared", false);
    Image1->setPixmap(QPixmap(DM->GraphicDir + name).scaled(Image1->size(), Qt::KeepAspectRatio));
}

void TEditNewLibForm::BitBtn3Click()
{
    PictureName.clear();
    // The flag is what makes pictureForSave write an empty name; clearing PictureName alone would
    // keep the stored one.
    setProperty("pictureCleared", true);
    Image1->clear();
}

// ---- Barcode buttons ----

QString TEditNewLibForm::barcodeText() const
{
    // The cast gives null both when the layout has no barcode box and when the control is not a
    // line edit; the barcode then reads as blank.
    auto *e = qobject_cast<QLineEdit *>(BarcodeEd);
    return e ? e->text().trimmed() : QString();
}

void TEditNewLibForm::setBarcodeText(const QString &s)
{
    if (auto *e = qobject_cast<QLineEdit *>(BarcodeEd))
        e->setText(s);
}

QString TEditNewLibForm::titleText() const
{
    auto *e = qobject_cast<QLineEdit *>(TitleEd);
    return e ? e->text() : QString();
}

// Counts the rows of ITEMS with this barcode. No row means free. While editing, one row is also
// fine if the code equals Barcode0, since that row is the record itself; a second row means
// another unit has it too. For a new record a single row is enough to refuse. The query overwrites
// TmpClientDataSet2, so callers must read earlier results first.
bool TEditNewLibForm::barcodeFree(const QString &code) const
{
    DM->ExecQueryTmp2(QStringLiteral("SELECT ID FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                      DM->ItemBarcodeField + QStringLiteral(" = ") + SqlLiteral(code));
    const int n = DM->TmpClientDataSet2->RecordCount();
    return n == 0 || (!IsNewRecord && code == Barcode0 && n < 2);
}

void TEditNewLibForm::BitBtn13Click()
{
    if (!BarcodeEd)
        return;
    const QString code = barcodeText();
    if (code.isEmpty()) {
        MessageDlg(QStringLiteral("Barcode value is empty. The new default value will be created."),
                   mtInformation, mbOK);
        return;
    }
    // The page is brought to the front first, so that the box is on screen when it gets the focus
    // below.
    PageControl1->setCurrentIndex(BarcodePg);
    if (barcodeFree(code))
        MessageDlg(QStringLiteral("The barcode \"") + code + QStringLiteral("\" can be used."), mtInformation,
                   mbOK);
    else
        MessageDlg(QStringLiteral("WARNING! The barcode \"") + code +
                       QStringLiteral("\" cannot be used. It already exists."),
                   mtInformation, mbOK);
    BarcodeEd->setFocus();
}

void TEditNewLibForm::BitBtn8Click()
{
    if (!BarcodeEd)
        return;
    PageControl1->setCurrentIndex(BarcodePg);
    // The default barcode is made from the ID of the unit: the copy row for a library item,
    // otherwise the main row. It is 0 when neither has an ID.
    int n = 0;
    if (IsLibDb && ACopyDataset)
        n = FieldText(ACopyDataset, QStringLiteral("ID")).toInt();
    else if (ADataset->FindField(QStringLiteral("ID")))
        n = FieldText(ADataset, QStringLiteral("ID")).toInt();
    setBarcodeText(DM->CreateItemBarcode(n));
    BarcodeEd->setFocus();
}

void TEditNewLibForm::BitBtn12Click()
{
    DM->DisplayHelp(TDM::MainHelpUrl + QStringLiteral("enter_tool_equipment_data.htm"));
}

// ---- The save ----

bool TEditNewLibForm::CheckItemTitle()
{
    // A layout without a title box passes unchecked, and AddAction keeps the value SaveItemRecord
    // gave it.
    if (!TitleEd)
        return true;
    const QString title = titleText().trimmed();
    if (title.isEmpty()) {
        QApplication::beep();
        MessageDlg(QStringLiteral("WARNING! The ") + DM->LibTitleField +
                       QStringLiteral(" field cannot be empty."),
                   mtWarning, mbOK);
        // Tells NextBtnClick that the user has already seen a message, so it does not add a second
        // one.
        WasError = true;
        return false;
    }
    // Looks for the exact title in the current table. The rows found stay in TmpClientDataSet2,
    // where SaveItemRecord picks up the IDNO of the existing item.
    DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ") + DbName + QStringLiteral(" WHERE ") +
                      DM->LibTitleField + QStringLiteral(" = ") + SqlLiteral(title));
    const int n = DM->TmpClientDataSet2->RecordCount();
    // SaveItemRecord reads the value as 0 for a unit added to the existing item, 1 for a record of
    // its own and 2 for no save. Here -1 means that nothing has been decided yet.
    AddAction = -1;
    bool duplicate = false;
    if (IsNewRecord) {
        if (n > 0 && ACopyDataset) {
            // Set before the dialog opens, so leaving it without OK means no save. The method
            // still returns true in that case, and SaveItemRecord stops on the 2.
            AddAction = 2;
            TAddItemForm form(this);
            form.TitleLabel->setText(title);
            if (ShowModalForm(&form) == mrOk)
                AddAction = form.ActionIndex();
            duplicate = true;
        } else
            duplicate = n > 0;
    } else {
        // An unchanged title would find the record's own row, so only a changed one is tested.
        duplicate = title != Title0 && n > 0;
    }
    if (!duplicate) {
        AddAction = 1;
        return true;
    }
    // Still -1 means that the three-way dialog was not used, so a plain yes or no question
    // decides.
    if (AddAction == -1) {
        AddAction = 1;
        const QString text = IsNewRecord
                                 ? QStringLiteral("Item already exists! Do you still want to add/save it?")
                                 : QStringLiteral("Item already exists! Do you still want to save it?");
        if (MessageDlg(text, mtConfirmation, mbYesNo) != mrYes) {
            AddAction = 2;
            return false;
        }
    }
    return true;
}

bool TEditNewLibForm::CheckBarcodeUnique()
{
    const QString code = barcodeText();
    // A blank barcode passes because the save methods create one from the unit's ID.
    return code.isEmpty() || barcodeFree(code);
}

// Copies the controls of one section into the data set, which must already be in edit or insert
// state. WriteRecord returns the name of a column whose text is not a number, or an empty string
// when all went well. On failure the row is left unposted for the caller.
bool TEditNewLibForm::writeControls(TEntrySection section, TClientDataSet *ds)
{
    const QString title = DM->LibTitleField;
    const QString bad =
        FPages->WriteRecord(section, ds, [&title](const QString &col, const QString &text) -> QString {
            // A title of 300 characters is stored as its first 247 and three dots, 250 in all.
            if (col.compare(title, Qt::CaseInsensitive) == 0 && text.size() > 250)
                return text.left(247) + QStringLiteral("...");
            return text;
        });
    if (bad.isEmpty())
        return true;
    MessageDlg(QStringLiteral("The value of ") + bad + QStringLiteral(" is not a number."), mtWarning, mbOK);
    WasError = true;
    return false;
}

void TEditNewLibForm::writeMarkers(TClientDataSet *ds, bool unitTable)
{
    // Each maintenance tab has its own box for the item marker, and only the tab for the current
    // kind of database is shown.
    QCheckBox *printItem = IsLibDb ? PrintCopyCB : PrintCopy1CB;
    if (ds->FindField(QStringLiteral("PRINT_ITEM")))
        setField(ds, QStringLiteral("PRINT_ITEM"), printItem->isChecked() ? QStringLiteral("Y") : QString());
    // Type and quantities are written once, when the unit is created. Later saves leave these
    // columns alone.
    if (unitTable && IsNewRecord && UseQty) {
        setField(ds, DM->ItemTypeField,
                 ItemType == QLatin1String("C")   ? QStringLiteral("CONSUMABLE")
                 : ItemType == QLatin1String("I") ? QStringLiteral("INVENTORY")
                                                  : QStringLiteral("UNIQUE"));
        setField(ds, DM->ItemTotalQtyField, UpDown3->value());
        if (FieldText(ds, DM->ItemLoanedQtyField).isEmpty())
            setField(ds, DM->ItemLoanedQtyField, 0);
        const int loaned = FieldText(ds, DM->ItemLoanedQtyField).toInt();
        // The unit counts as loaned only when its whole quantity is out: a total of 3 with 0
        // loaned gives "N", and 3 with 3 loaned gives "Y".
        setField(ds, DM->ItemLoanedField,
                 UpDown3->value() == loaned ? QStringLiteral("Y") : QStringLiteral("N"));
    }
    if (IsLibDb && ds->FindField(QStringLiteral("PRINT")))
        setField(ds, QStringLiteral("PRINT"), PrintCB->isChecked() ? QStringLiteral("Y") : QString());
}

// New units of item idno, keyed from the generator before they are written,
// stored with their first quantity rows in one transaction.
bool TEditNewLibForm::addUnitRows(int count, const QString &idno, bool withQtyHistory)
{
    // In ITEMS the unit is the form's main record; for a library item it is the copy section.
    TClientDataSet *ds = DbName == ITEMS ? ADataset : ACopyDataset;
    const TEntrySection section = DbName == ITEMS ? TEntrySection::Main : TEntrySection::Copy;
    const QString typed = barcodeText();
    TSqlBatch batch;
    QList<int> ids;
    QList<QString> codes;
    for (int i = 0; i < count; ++i) {
        // All IDs and barcodes are drawn before a row is touched, so a failing generator, shown by
        // a negative number, ends the method with the data set as it was.
        const int id = NextGeneratorId(ITEMS + QStringLiteral("_GEN"));
        if (id < 0)
            return false;
        ids << id;
        // Only the first unit can take the typed barcode. With "1001" typed and a count of 3, the
        // codes are 1001 and two created from the other units' IDs.
        QString code = i == 0 ? typed : QString();
        // Another workstation may have taken the barcode meanwhile.
        if (!code.isEmpty() && !barcodeFree(code))
            code.clear();
        codes << (code.isEmpty() ? DM->CreateItemBarcode(id) : code);
    }
    // Drops the blank row that was appended for typing, so the loop below adds exactly count rows.
    // What the user typed is still in the controls.
    ds->Cancel();
    for (int i = 0; i < count; ++i) {
        ds->Append();
        if (!writeControls(section, ds)) {
            ds->Cancel();
            return false;
        }
        writeMarkers(ds, true);
        // Keys, date and barcode are set after writeControls, so they win over whatever the boxes
        // put in the same columns.
        setField(ds, QStringLiteral("ID"), ids[i]);
        setField(ds, QStringLiteral("IDNO"), idno.toInt());
        setField(ds, QStringLiteral("DATE_ADDED"), Clock::today());
        setField(ds, DM->ItemBarcodeField, codes[i]);
        if (DbName == ITEMS)
            setField(ds, QStringLiteral("PRINT_ITEM"), QStringLiteral("Y"));
        ds->Post();
        // Posting changes only the data set in memory. The insert is collected in the batch and
        // reaches the database with ExecSqlBatch.
        AddRowInsert(batch, ITEMS, ds);
        if (withQtyHistory && UseQty)
            batch.Add(
                QStringLiteral("INSERT INTO ") + QTY +
                    QStringLiteral(
                        " (ID, IDNO, QTY, IS_INIT, TR_DATE, COMMENTS) VALUES (?, ?, ?, 'Y', ?, ?)"),
                {ids[i], idno.toInt(), UpDown3->value(), Clock::today(), QStringLiteral("initial quantity")},
                1);
    }
    try {
        ExecSqlBatch(*DM, batch);
        ErrorCnt = 0;
    } catch (const EDatabaseError &) {
        ErrorCnt = 1;
    }
    if (ErrorCnt) {
        // The batch was not stored, so the rows posted in memory are taken back as well.
        ds->CancelUpdates();
        DM->AddToLog(count > 1 ? QStringLiteral("Add Records") : QStringLiteral("Add Record"), DbName,
                     QString::number(ErrorCnt) + QStringLiteral(" errors"));
        return false;
    }
    // The batch has already inserted these rows. Merging the change log marks them as saved,
    // otherwise a later ApplyUpdates would send them again.
    ds->MergeChangeLog();
    setBarcodeText(codes.last());
    // A grid keyed by another column cannot find a unit by its ID, so AddedKey then stays blank.
    if (GridKeyField == QLatin1String("ID"))
        AddedKey = QString::number(ids.last());
    return true;
}

// A new item (and its first unit): keys drawn before the rows are written,
// item, unit and quantity row in one transaction.
bool TEditNewLibForm::addItem()
{
    TClientDataSet *ds = ADataset;
    putInEdit(ds);
    if (!writeControls(TEntrySection::Main, ds))
        return false;
    writeMarkers(ds, false);
    // The column is left as it is when the picture panel is hidden, since the form then has no
    // picture to speak for it.
    if (!DM->ItemPictureField.isEmpty() && ds->FindField(DM->ItemPictureField) && !PicturePanel->isHidden())
        setField(ds, DM->ItemPictureField, pictureForSave(ds));
    const bool isInventory = DbName == INVENTORY;
    // INVENTORY is keyed by IDNO and the other tables by ID. The generator is the table name plus
    // "_GEN", except for INVENTORY_NEW and INVENTORY_LOST, which have shorter names.
    const QString keyCol = isInventory ? QStringLiteral("IDNO") : QStringLiteral("ID");
    QString generator = isInventory ? INVENTORY + QStringLiteral("_GEN") : QString();
    if (DbName == INVENTORY_NEW)
        generator = QStringLiteral("INV_NEW_GEN");
    else if (DbName == INVENTORY_LOST)
        generator = QStringLiteral("INV_LOST_GEN");
    else if (!isInventory)
        generator = DbName + QStringLiteral("_GEN");
    const int key = NextGeneratorId(generator);
    if (key < 0)
        return false;
    setField(ds, keyCol, key);
    // In a library table other than INVENTORY the new key went into ID, so IDNO is stored as 0
    // rather than left null.
    if (!isInventory && IsLibDb && ds->FindField(QStringLiteral("IDNO")))
        setField(ds, QStringLiteral("IDNO"), 0);
    ds->Post();
    TSqlBatch batch;
    AddRowInsert(batch, DbName, ds);

    int unitId = -1;
    if (ACopyDataset) {
        unitId = NextGeneratorId(ITEMS + QStringLiteral("_GEN"));
        if (unitId < 0)
            return false;
        QString code = barcodeText();
        // The same repeated check as in addUnitRows: a barcode taken since SaveItemRecord looked
        // is replaced by a default one.
        if (!code.isEmpty() && !barcodeFree(code))
            code.clear();
        if (code.isEmpty())
            code = DM->CreateItemBarcode(unitId);
        putInEdit(ACopyDataset);
        if (!writeControls(TEntrySection::Copy, ACopyDataset))
            return false;
        writeMarkers(ACopyDataset, true);
        setField(ACopyDataset, QStringLiteral("ID"), unitId);
        // This links the unit to its item. With key 57 and unitId 90 the unit is stored with ID 90
        // and IDNO 57.
        setField(ACopyDataset, QStringLiteral("IDNO"), key);
        setField(ACopyDataset, QStringLiteral("DATE_ADDED"), Clock::today());
        setField(ACopyDataset, DM->ItemBarcodeField, code);
        ACopyDataset->Post();
        AddRowInsert(batch, ITEMS, ACopyDataset);
        if (IsNewRecord && UseQty)
            batch.Add(QStringLiteral("INSERT INTO ") + QTY +
                          QStringLiteral(
                              " (ID, IDNO, QTY, IS_INIT, TR_DATE, COMMENTS) VALUES (?, ?, ?, 'Y', ?, ?)"),
                      {unitId, key, UpDown3->value(), Clock::today(), QStringLiteral("initial quantity")}, 1);
    }
    try {
        ExecSqlBatch(*DM, batch);
        ErrorCnt = 0;
    } catch (const EDatabaseError &) {
        ErrorCnt = 1;
    }
    if (ErrorCnt) {
        DM->AddToLog(QStringLiteral("Add Record"), DbName,
                     QString::number(ErrorCnt) + QStringLiteral(" errors"));
        return false;
    }
    // As in addUnitRows, the rows are already in the database and must not be sent again.
    ds->MergeChangeLog();
    if (ACopyDataset) {
        ACopyDataset->MergeChangeLog();
        // Shows the barcode really stored, which may have been created above.
        setBarcodeText(FieldText(ACopyDataset, DM->ItemBarcodeField));
    }
    // The formulas are evaluated by a query on the stored row, so they can run only after the
    // insert has succeeded.
    if (isInventory)
        applyRowFormulas(ds);
    return true;
}

// Fills calculated columns of one INVENTORY row. Each line of FieldSQLLst has the form
// NAME=expression; "TOTAL=PRICE*2" for item 57 asks the database for SELECT (PRICE*2) AS A from
// INVENTORY where IDNO is 57 and puts the result in TOTAL. Without formulas or a positive IDNO
// nothing happens.
void TEditNewLibForm::applyRowFormulas(TClientDataSet *ds)
{
    if (!FieldSQLLst || FieldSQLLst->isEmpty())
        return;
    const int idno = FieldText(ds, QStringLiteral("IDNO")).toInt();
    if (idno <= 0)
        return;
    putInEdit(ds);
    for (const QString &line : *FieldSQLLst) {
        // The split is at the first equals sign, so the expression may contain more of them. A
        // line without a name or without the sign is skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString expr = line.mid(eq + 1).trimmed();
        // One expression only: a statement separator or comment ends nothing here.
        if (expr.isEmpty() || !ds->FindField(name) || expr.contains(QLatin1Char(';')) ||
            expr.contains(QStringLiteral("--")) || expr.contains(QStringLiteral("/*")))
            continue;
        try {
            DM->ExecQueryReadOnly(DM->TmpClientDataSet2, QStringLiteral("SELECT (") + expr +
                                                             QStringLiteral(") AS A FROM ") + INVENTORY +
                                                             QStringLiteral(" WHERE IDNO = ") +
                                                             SqlLiteral(QString::number(idno)));
            if (!DM->TmpClientDataSet2->IsEmpty())
                ds->FieldByName(name)->SetValue(DM->TmpClientDataSet2->Fields(0)->Value());
        } catch (const std::exception &) {
            // a formula that does not run leaves its column alone
        }
    }
    // The results are written together at the end. Each expression therefore sees the row as it
    // was stored before, not the results of the lines above it.
    ds->Post();
    ds->ApplyUpdates(0);
}

// Saves the item first and goes on to the unit only if that brought no error. The error count of
// ApplyUpdates goes into ErrorCnt, from which BitBtn1Click decides whether to report a failed
// save.
bool TEditNewLibForm::editRecord()
{
    TClientDataSet *ds = ADataset;
    putInEdit(ds);
    if (!writeControls(TEntrySection::Main, ds))
        return false;
    writeMarkers(ds, DbName == ITEMS);
    if (!DM->ItemPictureField.isEmpty() && ds->FindField(DM->ItemPictureField) && !PicturePanel->isHidden() &&
        IsLibDb)
        setField(ds, DM->ItemPictureField, pictureForSave(ds));
    // An existing unit whose barcode was emptied gets the default one made from its ID.
    if (DbName == ITEMS && FieldText(ds, DM->ItemBarcodeField).isEmpty())
        setField(ds, DM->ItemBarcodeField,
                 DM->CreateItemBarcode(FieldText(ds, QStringLiteral("ID")).toInt()));
    ds->Post();
    ErrorCnt = ds->ApplyUpdates(0);
    if (ErrorCnt == 0 && DbName == INVENTORY)
        applyRowFormulas(ds);
    // An empty copy data set is left out, because putInEdit would append a new unit to it.
    if (ErrorCnt == 0 && ACopyDataset && !ACopyDataset->IsEmpty()) {
        putInEdit(ACopyDataset);
        if (!writeControls(TEntrySection::Copy, ACopyDataset))
            return false;
        writeMarkers(ACopyDataset, true);
        if (FieldText(ACopyDataset, DM->ItemBarcodeField).isEmpty())
            setField(ACopyDataset, DM->ItemBarcodeField,
                     DM->CreateItemBarcode(FieldText(ACopyDataset, QStringLiteral("ID")).toInt()));
        ACopyDataset->Post();
        ErrorCnt = ACopyDataset->ApplyUpdates(0);
    }
    return ErrorCnt == 0;
}

bool TEditNewLibForm::SaveItemRecord()
{
    // The results of the previous attempt are cleared first, since the buttons read them after
    // this call. WasError then means that a check refused the input and told the user, and an
    // ErrorCnt above 0 that the database refused the rows.
    WasError = false;
    AddAction = IsLibDb ? 1 : 0;
    AddedKey.clear();
    ErrorCnt = 0;
    if (!CheckItemTitle())
        return false;
    // The item a new copy joins, read before the barcode check reuses the data set.
    const QString existingIdno = FieldText(DM->TmpClientDataSet2, QStringLiteral("IDNO"));
    if (!CheckBarcodeUnique()) {
        QApplication::beep();
        MessageDlg(QStringLiteral("WARNING! The barcode \"") + barcodeText() +
                       QStringLiteral("\" cannot be used. It already exists."),
                   mtWarning, mbOK);
        WasError = true;
        return false;
    }
    if (IsNewRecord && DbName == ITEMS) {
        // A hidden count stands for one unit. The box goes back to 1 before the rows are added, so
        // the next "Save && Next" does not repeat a larger number.
        const int n = UpDown1->isVisible() || !UpDown1->isHidden() ? UpDown1->value() : 1;
        UpDown1->setValue(1);
        return addUnitRows(qMax(1, n), Idno0, true);
    }
    if (IsNewRecord) {
        bool ok = false;
        // The user declined in the dialog about the existing title. Only the status bar tells of
        // it, and no row is written.
        if (AddAction == 2) {
            StatusBar2->showMessage(QStringLiteral("ERROR! New item not added."));
            return false;
        }
        if (AddAction == 1) {
            ok = addItem();
            if (ok)
                AddedKey = FieldText(ADataset, GridKeyField);
        } else if (AddAction == 0 && ACopyDataset) {
            // The new unit joins an item that already exists, so the item row typed here is
            // dropped and only the unit is stored. Without an IDNO from the title query there is
            // nothing to join and the save fails.
            ADataset->Cancel();
            ok = !existingIdno.isEmpty() && addUnitRows(1, existingIdno, true);
            AddedKey.clear();
        }
        if (!ok)
            StatusBar2->showMessage(QStringLiteral("ERROR! New item not added."));
        return ok;
    }
    return editRecord();
}

void TEditNewLibForm::LogSavedRecord()
{
    const QString op = IsNewRecord ? QStringLiteral("Add Record") : QStringLiteral("Edit Record");
    TClientDataSet *ds = ADataset;
    // For INVENTORY the log note looks like: IDNO: 57, "Title up to 20 chars", Author. A table
    // without the title column gets the barcode instead. It reads the current row, so it must run
    // before the data set moves on, as both callers make sure.
    QString note = DbName == INVENTORY ? QStringLiteral("IDNO: ") + FieldText(ds, QStringLiteral("IDNO"))
                                       : QStringLiteral("ID: ") + FieldText(ds, QStringLiteral("ID"));
    const QString titleCol = DM->GetFldName(INVENTORY, DM->LibTitleField);
    if (!titleCol.isEmpty() && ds->FindField(titleCol)) {
        const QString title = FieldText(ds, titleCol);
        if (!title.isEmpty())
            note += QStringLiteral(", \"") + title.left(20) + QLatin1Char('"');
        const QString author = FieldText(ds, DM->GetFldName(INVENTORY, QStringLiteral("AUTHOR")));
        if (!author.isEmpty())
            note += QStringLiteral(", ") + author;
    } else if (ds->FindField(DM->ItemBarcodeField)) {
        note += QStringLiteral(", BARCODE: ") + FieldText(ds, DM->ItemBarcodeField);
    }
    DM->AddToLog(op, DbName, note);
}

void TEditNewLibForm::failedSave()
{
    QApplication::beep();
    MessageDlg(QStringLiteral("ERROR! Could not save changes."), mtError, mbOK);
    DM->AddToLog(IsNewRecord ? QStringLiteral("Add Record") : QStringLiteral("Edit Record"), DbName,
                 QStringLiteral("errors"));
}

void TEditNewLibForm::BitBtn1Click()
{
    noteInternetAccess();
    // The dialog closes only after a successful save; otherwise it stays open with the input, and
    // a database failure is reported below.
    if (SaveItemRecord()) {
        LogSavedRecord();
        accept();
        return;
    }
    if (ErrorCnt > 0)
        failedSave();
}

void TEditNewLibForm::PrevBtnClick()
{
    NextBtnClick(PrevBtn);
}

void TEditNewLibForm::NextBtnClick(QObject *sender)
{
    if (!SaveItemRecord()) {
        // With WasError set the user has already been told what is wrong.
        if (!WasError)
            failedSave();
        return;
    }
    // While adding, the dialog stays open on a fresh blank row instead of stepping through the
    // grid.
    if (IsNewRecord) {
        StatusBar2->showMessage(QStringLiteral("New record added."));
        LogSavedRecord();
        ADataset->Append();
        if (ACopyDataset)
            ACopyDataset->Append();
        PictureName.clear();
        // The fresh unit row needs the number of its item again, as Append leaves it blank.
        if (DbName == ITEMS)
            setField(ADataset, QStringLiteral("IDNO"), Idno0.toInt());
        // Units added after the first one keep its type.
        if (UseQty)
            ItemTypeRG->setEnabled(false);
        // Loading the blank row empties the controls. With the box unticked the typed values stay
        // as a start for the next record.
        if (CheckBox1->isChecked()) {
            FPages->LoadRecord(TEntrySection::Main, ADataset);
            if (ACopyDataset)
                FPages->LoadRecord(TEntrySection::Copy, ACopyDataset);
        }
        return;
    }
    StatusBar2->showMessage(QStringLiteral("Record saved."));
    LogSavedRecord();
    if (!GridDS)
        return;
    if (sender == PrevBtn) {
        GridDS->Prior();
        // Stepping back from the first row sets Bof; the grid then stays on that row, which is
        // loaded again below.
        if (GridDS->Bof()) {
            QApplication::beep();
            StatusBar2->showMessage(QStringLiteral("First record reached."));
            GridDS->First();
        }
    } else {
        const int before = GridDS->RecNo();
        GridDS->Next();
        // An unchanged record number is taken as the end too, in case Next did not move although
        // Eof is not set.
        if (GridDS->Eof() || GridDS->RecNo() == before) {
            QApplication::beep();
            StatusBar2->showMessage(QStringLiteral("Last record reached."));
            GridDS->Last();
        }
    }
    // The grid supplies only the key. The full row is read from the table again, and ADataset
    // points to ClientDataSet11 from then on, whichever data set the caller gave.
    const int key = FieldText(GridDS, GridKeyField).toInt();
    DM->ExecQuery11(QStringLiteral("SELECT * FROM ") + DbName + QStringLiteral(" WHERE ") + GridKeyField +
                    QStringLiteral(" = ") + SqlLiteral(QString::number(key)));
    ADataset = DM->ClientDataSet11;
    // The row may have been deleted since the grid was loaded; there is nothing left to edit, so
    // the dialog closes.
    if (ADataset->IsEmpty()) {
        MessageDlg(QStringLiteral("ERROR! Could not find next record."), mtError, mbOK);
        reject();
        return;
    }
    if (ACopyDataset) {
        // A grid with an ID column names the exact unit. Otherwise the units of the item are
        // fetched by its IDNO.
        if (GridDS->FindField(QStringLiteral("ID")))
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE ID = ") +
                             SqlLiteral(FieldText(GridDS, QStringLiteral("ID"))));
        else
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" WHERE IDNO = ") +
                             SqlLiteral(QString::number(key)));
        ACopyDataset = DM->TmpClientDataSet;
    }
    // Barcode0 and Title0 must follow the record just loaded. With the old values, barcodeFree
    // would refuse this record's own barcode and CheckItemTitle would report its own title as a
    // duplicate.
    Barcode0 =
        IsLibDb ? FieldText(ACopyDataset, DM->ItemBarcodeField) : FieldText(ADataset, DM->ItemBarcodeField);
    FPages->LoadRecord(TEntrySection::Main, ADataset);
    if (ACopyDataset)
        FPages->LoadRecord(TEntrySection::Copy, ACopyDataset);
    if (IsLibDb)
        Title0 = FieldText(ADataset, DM->LibTitleField);
    // Also resets PictureName, so the previous record's picture is not saved with this one.
    loadItemPicture();
    if (UseQty)
        loadQuantityPanel();
}
