/*
 * Runs a three-page dialog that takes a text file, maps its fields to the columns of a staging
 * table, previews the result and appends the records. FormShow reads the table's columns once, and
 * their order is the index shared by the field list, the duplicate combo box and the parser.
 * Before a preview or an import, prepareParser copies the controls into GOptions and from there
 * into Parser, which turns the file's lines into records. OKBtnClick reads them all into memory,
 * asks, and only then passes them to StoreImportRecords. GOptions keeps most choices from one
 * dialog to the next.
 */
#include "ImportWizard.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "NewButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Empty text gives a null QChar, which the options read as "no delimiter"; indexing an empty
// string would be out of range.
QChar firstChar(const QString &s)
{
    return s.isEmpty() ? QChar() : s[0];
}

// The options outlive the wizard until the program ends.
TImportOptions GOptions;

} // namespace

// Builds the widgets only; the table's columns and the stored options are filled in later by
// FormShow, so TableName can still be changed between construction and showing.
TExpImpDlg::TExpImpDlg(QWidget *parent) : QDialog(parent), TableName(INVENTORY_NEW)
{
    setObjectName(QStringLiteral("ExpImpDlg"));
    setWindowTitle(QStringLiteral("Import From Text File"));
    // The first dialog of a run takes the system's short date format. Lower case matches the
    // spelling of the settings: "dd/MM/yyyy" becomes "dd/mm/yyyy".
    if (GOptions.DateFormat.isEmpty())
        GOptions.DateFormat = QLocale().dateFormat(QLocale::ShortFormat).toLower();
    if (DM)
        QDir().mkpath(ExpImpFolder());

    auto *top = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    top->addWidget(Pages);

    // The order of the three addWidget calls fixes the page numbers 0, 1 and 2 that NextBtnClick
    // and PrevBtnClick test, so a new page in between means changing those checks too.
    Pages->addWidget(buildFilePage());
    auto *p2 = new QWidget;
    auto *l2 = new QHBoxLayout(p2);
    l2->addWidget(buildMappingGroup(p2));
    l2->addWidget(buildOptionsGroup(p2));
    Pages->addWidget(p2);
    Pages->addWidget(buildImportPage());

    auto *bottom = new QHBoxLayout;
    top->addLayout(bottom);
    HelpBtn = NewButton(QStringLiteral("Web Help"), {this, bottom});
    bottom->addStretch();
    PrevBtn = NewButton(QStringLiteral("< Previous"), {this, bottom});
    NextBtn = NewButton(QStringLiteral("Next >"), {this, bottom});
    CloseBtn = NewButton(QStringLiteral("Close"), {this, bottom});

    // Must come after all pages and the bottom row are built, because connecting needs every one
    // of these pointers to be set.
    connectControls();
    resize(900, 560);
}

// Page 1: the text file and its contents.
QWidget *TExpImpDlg::buildFilePage()
{
    auto *p1 = new QWidget;
    auto *l1 = new QVBoxLayout(p1);
    l1->addWidget(new QLabel(QStringLiteral("Select Text File (import source)"), p1));
    auto *fr = new QHBoxLayout;
    l1->addLayout(fr);
    fr->addWidget(new QLabel(QStringLiteral("Text File"), p1));
    FileEdit1 = new QLineEdit(p1);
    fr->addWidget(FileEdit1);
    BitBtn2 = NewButton(QStringLiteral("Select"), {p1, fr});
    auto *tf = new QGroupBox(QStringLiteral("Text Format"), p1);
    auto *tfl = new QHBoxLayout(tf);
    PlainRB = new QRadioButton(QStringLiteral("Plain Text"), tf);
    Utf8RB = new QRadioButton(QStringLiteral("Unicode Text (UTF-8)"), tf);
    PlainRB->setChecked(true);
    tfl->addWidget(PlainRB);
    tfl->addWidget(Utf8RB);
    l1->addWidget(tf);
    l1->addWidget(new QLabel(QStringLiteral("Text File Contents"), p1));
    Memo2 = new QPlainTextEdit(p1);
    l1->addWidget(Memo2);
    auto *sr = new QHBoxLayout;
    l1->addLayout(sr);
    BitBtn3 = NewButton(QStringLiteral("Save"), {p1, sr});
    sr->addStretch();
    return p1;
}

// Page 2, left: which columns the file's fields go to.
QGroupBox *TExpImpDlg::buildMappingGroup(QWidget *p2)
{
    auto *map = new QGroupBox(QStringLiteral("Import Fields (Field Mapping) :"), p2);
    auto *ml = new QGridLayout(map);
    ml->addWidget(new QLabel(QStringLiteral("All Fields:"), map), 0, 0);
    ml->addWidget(new QLabel(QStringLiteral("Fields Included:"), map), 0, 2);
    SrcList = new QListWidget(map);
    DstList = new QListWidget(map);
    ml->addWidget(SrcList, 1, 0);
    ml->addWidget(DstList, 1, 2);
    auto *mb = new QVBoxLayout;
    ml->addLayout(mb, 1, 1);
    IncludeBtn = NewButton(QStringLiteral(">"), {map, mb});
    IncAllBtn = NewButton(QStringLiteral(">>"), {map, mb});
    ExcludeBtn = NewButton(QStringLiteral("<"), {map, mb});
    ExAllBtn = NewButton(QStringLiteral("<<"), {map, mb});
    MoveUpBtn = NewButton(QStringLiteral("Up"), {map, mb});
    MoveDownBtn = NewButton(QStringLiteral("Down"), {map, mb});
    IncludeBtn->setToolTip(QStringLiteral("Click to include selected"));
    IncAllBtn->setToolTip(QStringLiteral("Click to include all"));
    ExcludeBtn->setToolTip(QStringLiteral("Click to exclude selected"));
    ExAllBtn->setToolTip(QStringLiteral("Click to exclude all"));
    MoveUpBtn->setToolTip(QStringLiteral("Move Up"));
    MoveDownBtn->setToolTip(QStringLiteral("Move Down"));
    FirstLineCB = new QCheckBox(QStringLiteral("First Line Contains Field Names"), map);
    ml->addWidget(FirstLineCB, 2, 0, 1, 3);
    return map;
}

// Page 2, right: how the file is read, with the preview and the templates.
QGroupBox *TExpImpDlg::buildOptionsGroup(QWidget *p2)
{
    auto *opt = new QGroupBox(QStringLiteral("Import Options :"), p2);
    auto *ol = new QGridLayout(opt);
    // Grid row counter: a label is placed at r and its control at r++, so the pair shares a row
    // and the next pair moves down by one.
    int r = 0;
    ol->addWidget(new QLabel(QStringLiteral("Fields Separated By:"), opt), r, 0);
    SepTabRB = new QRadioButton(QStringLiteral("TABs"), opt);
    SepCommaRB = new QRadioButton(QStringLiteral("Commas"), opt);
    SepOtherRB = new QRadioButton(QStringLiteral("Other:"), opt);
    Edit1 = new QLineEdit(opt);
    Edit1->setMaxLength(1);
    // Adding the buttons to a layout on sepBox makes sepBox their parent. Radio buttons exclude
    // each other within one parent, so this box keeps the separator choice independent of the
    // delimiter choice, which has its own box below.
    auto *sepBox = new QWidget(opt);
    auto *sepL = new QHBoxLayout(sepBox);
    sepL->setContentsMargins(0, 0, 0, 0);
    // The casts give the braced list one element type; with mixed pointer types the loop would not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(SepTabRB), static_cast<QWidget *>(SepCommaRB),
                       static_cast<QWidget *>(SepOtherRB), static_cast<QWidget *>(Edit1)})
        sepL->addWidget(w);
    ol->addWidget(sepBox, r++, 1);
    ol->addWidget(new QLabel(QStringLiteral("Fields Delimited By:"), opt), r, 0);
    DelNoneRB = new QRadioButton(QStringLiteral("Nothing"), opt);
    DelQuoteRB = new QRadioButton(QStringLiteral("Quotes"), opt);
    DelOtherRB = new QRadioButton(QStringLiteral("Other:"), opt);
    Edit2 = new QLineEdit(opt);
    Edit2->setMaxLength(1);
    auto *delBox = new QWidget(opt);
    auto *delL = new QHBoxLayout(delBox);
    delL->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(DelNoneRB), static_cast<QWidget *>(DelQuoteRB),
                       static_cast<QWidget *>(DelOtherRB), static_cast<QWidget *>(Edit2)})
        delL->addWidget(w);
    ol->addWidget(delBox, r++, 1);
    ol->addWidget(new QLabel(QStringLiteral("Memo Fields Delimited By:"), opt), r, 0);
    MemoDelimiterEd = new QLineEdit(opt);
    MemoDelimiterEd->setMaxLength(1);
    MemoDelimiterEd->setToolTip(
        QStringLiteral("If you are importing a multi-line field it must be surrounded by "
                       "some character not used inside this field."));
    ol->addWidget(MemoDelimiterEd, r++, 1);
    ol->addWidget(new QLabel(QStringLiteral("Replace:  Text:"), opt), r, 0);
    auto *repBox = new QWidget(opt);
    auto *repL = new QHBoxLayout(repBox);
    repL->setContentsMargins(0, 0, 0, 0);
    Edit3 = new QLineEdit(opt);
    Edit4 = new QLineEdit(opt);
    repL->addWidget(Edit3);
    repL->addWidget(new QLabel(QStringLiteral("With:"), opt));
    repL->addWidget(Edit4);
    ol->addWidget(repBox, r++, 1);
    ol->addWidget(new QLabel(QStringLiteral("Date Format: "), opt), r, 0);
    DateFmtCB = new QComboBox(opt);
    // Editable so that formats outside the list can be typed, and so that the system's own format
    // set by ShowImportOptions shows even when it is not one of the items.
    DateFmtCB->setEditable(true);
    DateFmtCB->addItems({QStringLiteral("mm/dd/yy"), QStringLiteral("mm/dd/yyyy"), QStringLiteral("dd/mm/yy"),
                         QStringLiteral("dd/mm/yyyy"), QStringLiteral("yy/mm/dd"),
                         QStringLiteral("yyyy/mm/dd"), QStringLiteral("dd-mm-yyyy")});
    ol->addWidget(DateFmtCB, r++, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Don't Import if"), opt);
    // Stays empty until FormShow adds the table's columns; the chosen index is later stored as
    // DupColumn.
    FieldCB = new QComboBox(opt);
    auto *dupBox = new QWidget(opt);
    auto *dupL = new QHBoxLayout(dupBox);
    dupL->setContentsMargins(0, 0, 0, 0);
    dupL->addWidget(FieldCB);
    dupL->addWidget(new QLabel(QStringLiteral("exists."), opt));
    ol->addWidget(CheckBox1, r, 0);
    ol->addWidget(dupBox, r++, 1);
    ol->addWidget(new QLabel(QStringLiteral("Other :"), opt), r, 0);
    CheckBox2 = new QCheckBox(QStringLiteral("Set BARCODE to blank"), opt);
    SkipCB = new QCheckBox(QStringLiteral("Skip First Line"), opt);
    auto *othBox = new QWidget(opt);
    auto *othL = new QHBoxLayout(othBox);
    othL->setContentsMargins(0, 0, 0, 0);
    othL->addWidget(CheckBox2);
    othL->addWidget(SkipCB);
    ol->addWidget(othBox, r++, 1);
    ol->addWidget(new QLabel(QStringLiteral("Import Preview :"), opt), r++, 0);
    Memo3 = new QPlainTextEdit(opt);
    Memo3->setReadOnly(true);
    ol->addWidget(Memo3, r++, 0, 1, 2);
    auto *pb = new QHBoxLayout;
    ol->addLayout(pb, r++, 0, 1, 2);
    PreviewBtn = NewButton(QStringLiteral("Preview On Screen"), {opt, pb});
    LoadBtn = NewButton(QStringLiteral("Load Import Settings From Template"), {opt, pb});
    SaveBtn = NewButton(QStringLiteral("Save Import Settings As Template"), {opt, pb});
    return opt;
}

// Page 3: start and cancel, the note and the progress.
QWidget *TExpImpDlg::buildImportPage()
{
    auto *p3 = new QWidget;
    auto *l3 = new QVBoxLayout(p3);
    auto *ib = new QHBoxLayout;
    l3->addLayout(ib);
    OKBtn = NewButton(QStringLiteral("Start Import"), {p3, ib});
    CancelBtn = NewButton(QStringLiteral("Cancel Import"), {p3, ib});
    // Enabled only while OKBtnClick runs, since there is nothing to cancel otherwise.
    CancelBtn->setEnabled(false);
    ib->addStretch();
    l3->addWidget(new QLabel(QStringLiteral("Note: New Items are imported to a temporary \ndatabase. The "
                                            "administrator \nhas to move them to main database."),
                             p3));
    ProgressBar1 = new QProgressBar(p3);
    l3->addWidget(ProgressBar1);
    auto *st = new QHBoxLayout;
    l3->addLayout(st);
    StatusPanel1 = new QLabel(p3);
    StatusPanel1->setMinimumWidth(220);
    StatusPanel2 = new QLabel(p3);
    StatusPanel2->setMinimumWidth(50);
    st->addWidget(StatusPanel1);
    st->addWidget(StatusPanel2);
    l3->addStretch();
    return p3;
}

void TExpImpDlg::connectControls()
{
    // textChanged also fires for setText, so picking a file with the Select button loads its
    // contents without further code.
    connect(FileEdit1, &QLineEdit::textChanged, this, &TExpImpDlg::FileEdit1Change);
    connect(BitBtn2, &QPushButton::clicked, this, &TExpImpDlg::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TExpImpDlg::BitBtn3Click);
    // Save is offered only while there is text to write; FormShow sets the same disabled state at
    // the start.
    connect(Memo2, &QPlainTextEdit::textChanged, this,
            [this] { BitBtn3->setEnabled(!Memo2->toPlainText().isEmpty()); });
    connect(NextBtn, &QPushButton::clicked, this, &TExpImpDlg::NextBtnClick);
    connect(PrevBtn, &QPushButton::clicked, this, &TExpImpDlg::PrevBtnClick);
    connect(IncludeBtn, &QPushButton::clicked, this, &TExpImpDlg::IncludeBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TExpImpDlg::IncAllBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TExpImpDlg::ExcludeBtnClick);
    connect(ExAllBtn, &QPushButton::clicked, this, &TExpImpDlg::ExAllBtnClick);
    connect(MoveUpBtn, &QPushButton::clicked, this, &TExpImpDlg::MoveUpBtnClick);
    connect(MoveDownBtn, &QPushButton::clicked, this, &TExpImpDlg::MoveDownBtnClick);
    // Ticking the box empties the mapping through SetButtons, because the file's first line then
    // supplies the field names.
    connect(FirstLineCB, &QCheckBox::toggled, this, &TExpImpDlg::SetButtons);
    // textEdited fires for typing only, not for clear or setText. Emptying the box from code
    // therefore does not jump back to "Other".
    connect(Edit1, &QLineEdit::textEdited, this, [this] { SepOtherRB->setChecked(true); });
    connect(Edit2, &QLineEdit::textEdited, this, [this] { DelOtherRB->setChecked(true); });
    // clicked, unlike toggled, does not fire for setChecked, so ShowImportOptions and LoadTemplate
    // can select a button without these boxes being cleared behind their back.
    for (QRadioButton *b : {SepTabRB, SepCommaRB})
        connect(b, &QRadioButton::clicked, Edit1, &QLineEdit::clear);
    for (QRadioButton *b : {DelNoneRB, DelQuoteRB})
        connect(b, &QRadioButton::clicked, Edit2, &QLineEdit::clear);
    connect(PreviewBtn, &QPushButton::clicked, this, &TExpImpDlg::PreviewBtnClick);
    connect(LoadBtn, &QPushButton::clicked, this, &TExpImpDlg::LoadBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TExpImpDlg::SaveBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TExpImpDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TExpImpDlg::CancelBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TExpImpDlg::HelpBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TExpImpDlg::~TExpImpDlg() = default;

// The result ends in a slash, so callers append a file name directly. Without a data module it is
// empty, and a file dialog then gets no start folder.
QString TExpImpDlg::ExpImpFolder() const
{
    return DM ? DM->LibraryDataFolder() + QStringLiteral("expimp/") : QString();
}

// A window can get more than one show event, for instance when it is restored after being
// minimized. FShown keeps later ones from running FormShow again, which would go back to page 1
// and reset the controls.
void TExpImpDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// The Close button, Esc and the window's close box all end here, so the choices are copied into
// GOptions before the dialog goes away and the next one can start with them.
void TExpImpDlg::reject()
{
    ReadImportOptions();
    QDialog::reject();
}

// Loads the table's structure and puts the dialog in its starting state. It needs DM and a valid
// TableName; an opener that changes TableName has to do so before this runs.
void TExpImpDlg::FormShow()
{
    FShown = true; // run by the opener before showing: not again at the show
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    // FieldNameLst, Parser.Columns and the items of FieldCB are refilled together in the same
    // order. Index i must mean the same column in all three, since ExpImpFields and DupColumn hold
    // plain indexes.
    FieldNameLst.clear();
    Parser.Columns.clear();
    // ROWS 0 fetches no records; the query is run just for the names, types and sizes of the
    // columns.
    DM->ExecQuery(QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" ROWS 0;"));
    for (int i = 0; i < DM->ClientDataSet1->FieldCount(); ++i) {
        const TField *f = DM->ClientDataSet1->Fields(i);
        FieldNameLst << f->FieldName();
        Parser.Columns << TImportColumn{f->FieldName(), f->DataType(), f->Size()};
    }
    SrcList->clear();
    SrcList->addItems(FieldNameLst);
    if (SrcList->count())
        SrcList->setCurrentRow(0);
    FieldCB->clear();
    FieldCB->addItems(FieldNameLst);
    SetButtons();
    // Has to follow the filling of FieldCB, because the remembered duplicate column can be
    // selected only once its item exists.
    ShowImportOptions();
    Pages->setCurrentIndex(0);
    PrevBtn->setEnabled(false);
    NextBtn->setEnabled(true);
    BitBtn3->setEnabled(false);
    // Temporary keys start from zero for each opening; later imports in the same dialog continue
    // from the value the previous one left.
    FLastRecno = 0;
}

// Runs at each keystroke in the file name, hence the check that the file exists. For a name that
// does not exist yet the memo keeps its text, so text can be typed or pasted first and saved under
// a new name. The memo is only a view: preview and import read the file from disk again.
void TExpImpDlg::FileEdit1Change()
{
    const QString f = FileEdit1->text();
    if (!f.isEmpty() && QFile::exists(f))
        Memo2->setPlainText(ReadTextLines(f, Utf8RB->isChecked()).join(QLatin1Char('\n')));
}

void TExpImpDlg::BitBtn2Click()
{
    const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Select Text File for Import"),
                                                   ExpImpFolder(), QStringLiteral("Text File (*.txt)"));
    if (!f.isEmpty())
        FileEdit1->setText(f);
}

// Writes the memo to the named file, so that edits made there reach the import, which reads the
// file and not the memo.
void TExpImpDlg::BitBtn3Click()
{
    const QString f = FileEdit1->text();
    if (f.isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! You have to enter Text File Name to save text for Import!"),
                   mtWarning, mbOK);
        return;
    }
    if (QFile::exists(f) &&
        MessageDlg(QStringLiteral("WARNING! The file already exists! Do you want to overwrite it?"),
                   mtConfirmation, mbYesNo) == mrNo)
        return;
    QFile out(f);
    // The bytes are UTF-8 without a byte-order mark. ReadTextLines accepts that with either Text
    // Format choice, as unmarked valid UTF-8 is recognized when "Plain Text" is set.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(Memo2->toPlainText().toUtf8());
}

// Checks the separator before the delimiter and stops at the first empty box, so the user gets one
// message and the cursor is already in the box to fill.
bool TExpImpDlg::otherBoxesFilled()
{
    if (SepOtherRB->isChecked() && Edit1->text().isEmpty()) {
        MessageDlg(
            QStringLiteral("When you set Fields Separated By option to Other\ryou have to enter a separator "
                           "character into the edit box!"),
            mtWarning, mbOK);
        Edit1->setFocus();
        return false;
    }
    if (DelOtherRB->isChecked() && Edit2->text().isEmpty()) {
        MessageDlg(
            QStringLiteral("When you set Fields Delimited By option to Other\ryou have to enter a delimiter "
                           "character into the edit box!"),
            mtWarning, mbOK);
        Edit2->setFocus();
        return false;
    }
    return true;
}

// Checks only the page being left: page 0 needs a file name, though not an existing file, and page
// 1 needs its "Other" boxes filled. On a failed check the page stays.
void TExpImpDlg::NextBtnClick()
{
    const int page = Pages->currentIndex();
    if (page == 0 && FileEdit1->text().isEmpty()) {
        MessageDlg(QStringLiteral("WARNING! You have to select Text File for Import!"), mtWarning, mbOK);
        return;
    }
    if (page == 1 && !otherBoxesFilled())
        return;
    if (page < 2)
        Pages->setCurrentIndex(page + 1);
    // Both buttons are worked out from the page now shown, so they are right whether or not the
    // page changed.
    PrevBtn->setEnabled(Pages->currentIndex() > 0);
    NextBtn->setEnabled(Pages->currentIndex() < 2);
}

void TExpImpDlg::PrevBtnClick()
{
    if (Pages->currentIndex() > 0)
        Pages->setCurrentIndex(Pages->currentIndex() - 1);
    PrevBtn->setEnabled(Pages->currentIndex() > 0);
    NextBtn->setEnabled(Pages->currentIndex() < 2);
}

// Adds the selected field to the mapping and moves the selection on, so repeated clicks walk down
// the list and include field after field.
void TExpImpDlg::IncludeBtnClick()
{
    QListWidgetItem *it = SrcList->currentItem();
    if (!it)
        return;
    // A field may be mapped once only; a second click on the same name adds nothing.
    if (DstList->findItems(it->text(), Qt::MatchExactly).isEmpty())
        DstList->addItem(it->text());
    DstList->setCurrentRow(DstList->count() - 1);
    if (SrcList->currentRow() < SrcList->count() - 1)
        SrcList->setCurrentRow(SrcList->currentRow() + 1);
    SetButtons();
}

void TExpImpDlg::IncAllBtnClick()
{
    DstList->clear();
    DstList->addItems(FieldNameLst);
    SetButtons();
}

void TExpImpDlg::ExcludeBtnClick()
{
    const int row = DstList->currentRow();
    if (row < 0)
        return;
    // takeItem removes the item from the list and hands over its ownership, so it has to be
    // deleted here.
    delete DstList->takeItem(row);
    // Keeps the selection at the same position for repeated clicks. Removing row 4 of five leaves
    // four rows, and min(4, 3) selects row 3, the new last one.
    if (DstList->count())
        DstList->setCurrentRow(std::min(row, DstList->count() - 1));
    SetButtons();
}

void TExpImpDlg::ExAllBtnClick()
{
    DstList->clear();
    SetButtons();
}

void TExpImpDlg::MoveUpBtnClick()
{
    const int row = DstList->currentRow();
    if (row <= 0)
        return;
    // The item is taken out before it is inserted, so the target row counts in the shortened list.
    // With A, B, C and row 2, taking C leaves A, B, and inserting at 1 gives A, C, B.
    DstList->insertItem(row - 1, DstList->takeItem(row));
    DstList->setCurrentRow(row - 1);
}

void TExpImpDlg::MoveDownBtnClick()
{
    const int row = DstList->currentRow();
    if (row < 0 || row >= DstList->count() - 1)
        return;
    // With A, B, C and row 0, taking A leaves B, C, and inserting at 1 gives B, A, C.
    DstList->insertItem(row + 1, DstList->takeItem(row));
    DstList->setCurrentRow(row + 1);
}

// Brings the buttons in line with the mapping, and is called after each change of its length.
// Import and preview need either mapped fields or names from the file's first line; the mapping
// buttons work only in the first case.
void TExpImpDlg::SetButtons()
{
    const bool first = FirstLineCB->isChecked();
    if (first)
        DstList->clear();
    IncludeBtn->setEnabled(!first && SrcList->count() > 0);
    IncAllBtn->setEnabled(!first && SrcList->count() > 0);
    for (QPushButton *b : {ExcludeBtn, ExAllBtn, MoveUpBtn, MoveDownBtn})
        b->setEnabled(!first && DstList->count() > 0);
    OKBtn->setEnabled(first || DstList->count() > 0);
    PreviewBtn->setEnabled(first || DstList->count() > 0);
}

// Copies the controls into GOptions and rebuilds ExpImpFields. With the "Other" buttons the first
// character of the box counts, and an empty box gives a null character.
void TExpImpDlg::ReadImportOptions()
{
    TImportOptions &o = GOptions;
    o.Separator = SepTabRB->isChecked()     ? QChar(QLatin1Char('\t'))
                  : SepCommaRB->isChecked() ? QChar(QLatin1Char(','))
                                            : firstChar(Edit1->text());
    o.Delimiter = DelNoneRB->isChecked()    ? QChar()
                  : DelQuoteRB->isChecked() ? QChar(QLatin1Char('"'))
                                            : firstChar(Edit2->text());
    o.MemoDelimiter = firstChar(MemoDelimiterEd->text());
    o.ReplaceText = Edit3->text();
    o.ReplaceWith = Edit4->text();
    o.DateFormat = DateFmtCB->currentText();
    o.DupCheck = CheckBox1->isChecked();
    // An index into FieldCB, which equals the table column index because both lists are filled in
    // the same order; -1 when the box has no items.
    o.DupColumn = FieldCB->currentIndex();
    o.BlankBarcode = CheckBox2->isChecked();
    o.FirstLineNames = FirstLineCB->isChecked();
    o.SkipFirstLine = SkipCB->isChecked();
    ExpImpFields.clear();
    // The position in DstList is the field's position in the file, the value is its table column.
    // For a table with BARCODE, TITLE, AUTHOR and a mapping of TITLE, BARCODE the result is 1, 0.
    for (int i = 0; i < DstList->count(); ++i)
        ExpImpFields << int(FieldNameLst.indexOf(DstList->item(i)->text()));
}

void TExpImpDlg::ShowImportOptions()
{
    const TImportOptions &o = GOptions;
    // Both boxes are emptied first, so that a character is left only in the box whose "Other"
    // button gets selected below.
    Edit1->clear();
    Edit2->clear();
    if (o.Separator == QLatin1Char('\t'))
        SepTabRB->setChecked(true);
    else if (o.Separator == QLatin1Char(','))
        SepCommaRB->setChecked(true);
    else
        SepOtherRB->setChecked(true), Edit1->setText(o.Separator);
    if (o.Delimiter.isNull())
        DelNoneRB->setChecked(true);
    else if (o.Delimiter == QLatin1Char('"'))
        DelQuoteRB->setChecked(true);
    else
        DelOtherRB->setChecked(true), Edit2->setText(o.Delimiter);
    DateFmtCB->setCurrentText(o.DateFormat);
    CheckBox1->setChecked(o.DupCheck);
    // The remembered index may come from a dialog on a table with more columns, so it is checked
    // against the current list.
    if (o.DupColumn >= 0 && o.DupColumn < FieldCB->count())
        FieldCB->setCurrentIndex(o.DupColumn);
    CheckBox2->setChecked(o.BlankBarcode);
    MemoDelimiterEd->clear();
}

// Gives Parser its own copy of the options and the mapping. Controls changed later, or
// ExpImpFields being cleared after a run, therefore do not affect it. Parser.Columns must already
// be filled by FormShow.
void TExpImpDlg::prepareParser()
{
    ReadImportOptions();
    Parser.Opt = GOptions;
    Parser.ExpImpFields = ExpImpFields;
    Parser.Locale = QLocale();
    Parser.BarcodeColumns = {DM->ItemBarcodeField, DM->PatronBarcodeField};
}

// Locks the controls during a run, where processEvents would otherwise let clicks start a second
// one. CancelBtn is left out because it has to work just then.
void TExpImpDlg::enableButtons(bool on)
{
    for (QPushButton *b : {OKBtn, HelpBtn, PreviewBtn, LoadBtn, SaveBtn, IncludeBtn, IncAllBtn, ExcludeBtn,
                           ExAllBtn, MoveUpBtn, MoveDownBtn})
        b->setEnabled(on);
    // Switching everything on may enable too much, such as "Up" with an empty mapping; SetButtons
    // then narrows it down again.
    if (on)
        SetButtons();
}

// Parses the first three records with the current settings and shows the text in Memo3, also
// leaving a copy in the expimp folder. Nothing is stored in the table.
void TExpImpDlg::PreviewBtnClick()
{
    if (SepOtherRB->isChecked() && Edit1->text().isEmpty()) {
        otherBoxesFilled();
        return;
    }
    prepareParser();
    IsPreview = true;
    enableButtons(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString pf = ExpImpFolder() + QStringLiteral("imp$$$.txt");
    // Removed first so that no preview of an earlier file remains when the source file does not
    // exist.
    QFile::remove(pf);
    QString text;
    if (QFile::exists(FileEdit1->text())) {
        QList<TImportRecord> recs;
        if (!Parser.Parse(ReadTextLines(FileEdit1->text(), Utf8RB->isChecked()), 3, recs)) {
            MessageDlg(Parser.AbortMessage, Parser.AbortIsError ? mtError : mtWarning, mbOK);
        } else {
            for (const QString &w : Parser.Warnings)
                MessageDlg(w, mtWarning, mbOK);
            text = Parser.PreviewText(recs);
        }
        QFile out(pf);
        // The three bytes are the UTF-8 byte-order mark, which tells a reader the encoding. After
        // a refused parse the text is empty and the file holds the mark alone.
        if (out.open(QIODevice::WriteOnly))
            out.write("\xEF\xBB\xBF" + text.toUtf8());
    }
    Memo3->setPlainText(text);
    QApplication::restoreOverrideCursor();
    enableButtons(true);
    IsPreview = false;
    ExpImpFields.clear();
}

// Works in stages: read all records, ask for confirmation, store them, then write the list of rows
// left out and report. Each way out after the controls are locked goes through end, which unlocks
// them.
void TExpImpDlg::OKBtnClick()
{
    prepareParser();
    enableButtons(false);
    CancelBtn->setEnabled(true);
    FCancel = false;
    // An equal minimum and maximum turns the bar into a busy indicator, since the number of
    // records is not known before reading ends.
    ProgressBar1->setRange(0, 0);
    StatusPanel1->clear();
    StatusPanel2->clear();
    auto end = [this](int) {
        CancelBtn->setEnabled(false);
        ProgressBar1->setRange(0, 100);
        enableButtons(true);
        // Has to come after enableButtons(true), whose SetButtons call would enable it again. The
        // same import cannot be started by a second click; a change of the mapping or a preview
        // makes the button available again.
        OKBtn->setEnabled(false);
        ExpImpFields.clear();
    };
    QList<TImportRecord> recs;
    int count = 0, errors = 0;
    // The callback runs after each record, so recs.last() is the one just read. Faulty records
    // raise the error count and not the record number shown.
    const bool ok = Parser.Parse(ReadTextLines(FileEdit1->text(), Utf8RB->isChecked()), -1, recs, [&] {
        const TImportRecord &r = recs.last();
        r.Error ? ++errors : ++count;
        StatusPanel1->setText(QStringLiteral("Record #: %1").arg(count));
        StatusPanel2->setText(QStringLiteral("Errors : %1").arg(errors));
        // Lets the window repaint and a click on Cancel be delivered; without it FCancel could not
        // change during the loop.
        QApplication::processEvents();
        if (FCancel)
            StatusPanel1->setText(QStringLiteral("Import Cancelled!"));
        return FCancel;
    });
    if (!ok) {
        MessageDlg(Parser.AbortMessage, Parser.AbortIsError ? mtError : mtWarning, mbOK);
        end(0);
        return;
    }
    for (const QString &w : Parser.Warnings)
        MessageDlg(w, mtWarning, mbOK);
    // Records read before the cancel are dropped. Nothing has been stored at this point, so the
    // table is unchanged.
    if (FCancel)
        recs.clear();
    if (recs.isEmpty()) {
        end(0);
        return;
    }
    // The number includes records marked as errors, which StoreImportRecords lists instead of
    // storing. With 100 records read and 4 of them faulty the question says 100.
    if (MessageDlg(QStringLiteral("%1 records ready for import.\rDo you want to append them to the database?")
                       .arg(recs.size()),
                   mtConfirmation, mbYesNo) != mrYes) {
        end(0);
        return;
    }
    try {
        // FLastRecno is passed by reference and grows by the rows read, so a second import in the
        // same dialog gets other temporary keys.
        LastResult = StoreImportRecords(*DM, TableName, Parser, recs, FLastRecno, [this](const QString &s) {
            StatusPanel1->setText(s);
            QApplication::processEvents();
        });
    } catch (...) {
        // Unlocks the controls before passing the exception on; otherwise the dialog would stay
        // locked with a busy bar.
        end(0);
        throw;
    }
    const TImportResult &res = LastResult;
    StatusPanel1->setText(QStringLiteral("%1 records appended.").arg(res.Stored));
    StatusPanel2->setText(QStringLiteral("%1 errors.").arg(res.Errors));
    DM->AddToLog(QStringLiteral("Import From Text File"), TableName,
                 QStringLiteral("%1 records imported.").arg(res.Stored));
    const QString ni = ExpImpFolder() + QStringLiteral("notimported.txt");
    // An old list is deleted even when this import leaves nothing out, so the file, if present,
    // belongs to the latest import.
    QFile::remove(ni);
    if (!res.NotImported.isEmpty()) {
        QFile out(ni);
        if (out.open(QIODevice::WriteOnly))
            out.write((res.NotImported.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    const int notImported = int(res.NotImported.size());
    // One stored record is enough for the "Completed" message; the failure message appears only
    // when none was stored.
    if (res.Stored > 0) {
        QString m = QStringLiteral("Import Completed !\n%1 items imported.\n").arg(res.Stored);
        if (res.Errors)
            m += QStringLiteral("%1 errors.\n").arg(res.Errors);
        if (notImported)
            m += QStringLiteral("%1 items not imported - saved in %2 file.").arg(notImported).arg(ni);
        MessageDlg(m, mtInformation, mbOK);
    } else {
        MessageDlg(QStringLiteral("Import Failed !\nNo items could be imported!!!"), mtInformation, mbOK);
    }
    // A handler set in DM->OpenUrl takes precedence. Without one the desktop opens the list,
    // except while a DialogScript is active.
    if (notImported && DM->OpenUrl)
        DM->OpenUrl(QUrl::fromLocalFile(ni).toString());
    else if (notImported && !DialogScript::active())
        QDesktopServices::openUrl(QUrl::fromLocalFile(ni));
    end(int(recs.size()));
    // Leaves the shared dataset with the table's columns and no rows.
    DM->ExecQuery(QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" ROWS 0;"));
}

// Only sets a flag. The callback of Parse returns it after the current record, and reading ends
// there.
void TExpImpDlg::CancelBtnClick()
{
    FCancel = true;
}

// Saves the settings straight from the controls. Fields are stored by name, not by index, so a
// template can still be matched when the table's columns are in another order.
bool TExpImpDlg::SaveTemplate(const QString &fileName)
{
    ReadImportOptions();
    TImportTemplate t;
    t.Separator = SepTabRB->isChecked()     ? QStringLiteral("\t")
                  : SepCommaRB->isChecked() ? QStringLiteral(",")
                                            : Edit1->text();
    t.Delimiter = DelNoneRB->isChecked()    ? QString()
                  : DelQuoteRB->isChecked() ? QStringLiteral("\"")
                                            : Edit2->text();
    t.MemoDelimiter = MemoDelimiterEd->text();
    t.ReplaceText = Edit3->text();
    t.ReplaceWith = Edit4->text();
    for (int i = 0; i < DstList->count(); ++i)
        t.Fields << DstList->item(i)->text();
    QString f = fileName;
    // Another extension is replaced and a missing one is added: "/x/books.txt" becomes
    // "/x/books.eit" and "/x/a.b.txt" becomes "/x/a.b.eit", as completeBaseName cuts at the last
    // dot only.
    if (!f.endsWith(QStringLiteral(".eit"), Qt::CaseInsensitive))
        f = QFileInfo(f).path() + QLatin1Char('/') + QFileInfo(f).completeBaseName() + QStringLiteral(".eit");
    return SaveImportTemplate(f, t);
}

// Reads the whole template before touching a control, so an invalid file leaves the dialog as it
// was.
bool TExpImpDlg::LoadTemplate(const QString &fileName)
{
    TImportTemplate t;
    if (!LoadImportTemplate(fileName, t)) {
        MessageDlg(QStringLiteral("Invalid Template"), mtError, mbOK);
        return false;
    }
    Edit1->clear();
    Edit2->clear();
    if (t.Separator == QLatin1String("\t"))
        SepTabRB->setChecked(true);
    else if (t.Separator == QLatin1String(","))
        SepCommaRB->setChecked(true);
    else
        SepOtherRB->setChecked(true), Edit1->setText(t.Separator);
    // Empty text stands for "Nothing", the same form SaveTemplate writes for that choice.
    if (t.Delimiter.isEmpty())
        DelNoneRB->setChecked(true);
    else if (t.Delimiter == QLatin1String("\""))
        DelQuoteRB->setChecked(true);
    else
        DelOtherRB->setChecked(true), Edit2->setText(t.Delimiter);
    MemoDelimiterEd->setText(t.MemoDelimiter);
    Edit3->setText(t.ReplaceText);
    Edit4->setText(t.ReplaceWith);
    DstList->clear();
    for (const QString &name : t.Fields) {
        // Names must match exactly, including case. A name the table lacks is reported and left
        // out, which moves the fields after it one place forward in the mapping.
        if (FieldNameLst.contains(name))
            DstList->addItem(name);
        else
            MessageDlg(QStringLiteral("Field not found: %1. It may be a template from a diffrent database!")
                           .arg(name),
                       mtWarning, mbOK);
    }
    SetButtons();
    return true;
}

void TExpImpDlg::LoadBtnClick()
{
    const QString f = QFileDialog::getOpenFileName(this, QString(), ExpImpFolder(),
                                                   QStringLiteral("Export/Import Template File (*.eit)"));
    if (!f.isEmpty())
        LoadTemplate(f);
}

void TExpImpDlg::SaveBtnClick()
{
    const QString f = QFileDialog::getSaveFileName(this, QString(), ExpImpFolder(),
                                                   QStringLiteral("Export/Import Template File (*.eit)"));
    if (!f.isEmpty())
        SaveTemplate(f);
}

void TExpImpDlg::HelpBtnClick()
{
    // Resolving a relative name replaces the last path segment of the main help address, so
    // import.htm is looked up beside the main help page.
    DM->DisplayHelp(QUrl(TDM::MainHelpUrl).resolved(QUrl(QStringLiteral("import.htm"))).toString());
}
