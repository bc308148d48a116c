/*
 * Runs the label designer window, whose tabs edit a layout that is kept in a .lab file and
 * rendered for preview or print. LoadTemplate reads the file into LabelRec and LabelRecToControls
 * shows it; ControlsToLabelRec goes the other way before a save. A run reads the controls, not the
 * record: BuildLabels captures and checks the settings, rebuilds the query, collects the rows and
 * passes them to RunLabels. Included is the master of the chosen fields and ListBox2 is redrawn
 * from it. While Busy is above zero, quick previews are skipped.
 */
#include "LabelForm.h"

#include "Barcode.h"
#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FontColorDialog.h"
#include "FormatSettings.h"
#include "LabelStock.h"
#include "LayoutFiles.h"
#include "RadioGroup.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "ReportQuery.h"
#include "ReportRender.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString NewLabels = QStringLiteral("NEW LABELS");
const QString CustomQuery = QStringLiteral("Custom Query");
// An entry of a label body that is no column of the data. BuildFieldList adds it to the list,
// CaptureLabelSettings adds it to the known fields, and runRebuild leaves it out of the query.
const QString Space = QStringLiteral("$SPACE");
const QString NoFields = QStringLiteral("ERROR! No data fields selected.");
const QString NoPrinters = QStringLiteral("ERROR! No printers found on this system.");

bool isInline(const QString &e)
{
    return TIncludedFields::IsInLine(e);
}
QString bare(const QString &e)
{
    return TIncludedFields::Bare(e);
}

// A length box restarts the quick preview when it holds a number.
void restartOnNumber(TLabelForm *f, QLineEdit *e)
{
    // textChanged is emitted for setText as well as for typing, so loading a record into these
    // boxes also reaches PgWidthEdChange.
    QObject::connect(e, &QLineEdit::textChanged, f, &TLabelForm::PgWidthEdChange);
}

// Stores the page through w and returns it too, so a create method can build its layout on the
// result and then use the member as the parent of its controls.
QWidget *addPage(QTabWidget *pages, QWidget *&w, const QString &caption)
{
    w = new QWidget(pages);
    pages->addTab(w, caption);
    return w;
}

// The pattern limits which characters can be typed, not whether they form a number: "1.2.3" passes
// the default one. The value is worked out where the text is read.
QLineEdit *numberBox(QWidget *parent, const char *pattern = "[0-9.]*")
{
    auto *e = new QLineEdit(parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(pattern)), e));
    return e;
}

QSpinBox *spin(QWidget *parent, int max, const QString &hint)
{
    auto *s = new QSpinBox(parent);
    s->setRange(1, max);
    s->setValue(1);
    s->setToolTip(hint);
    return s;
}

// Red sits in the lowest byte here, the reverse of a QRgb. 0xFF8000 gives red 0, green 128 and
// blue 255.
QColor fromColorRef(qint32 c)
{
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}
// The inverse of fromColorRef; the alpha of the colour is lost.
qint32 toColorRef(const QColor &c)
{
    return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// A sheet of paper w by h pixels, turned down at a corner, with a caption.
QLabel *pagePicture(QWidget *parent, int w, int h, const QString &caption)
{
    // The outline runs from 1 to w + 1, so the pixmap needs w + 2 columns, and likewise h + 2
    // rows, to hold it.
    QPixmap pix(w + 2, h + 2);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const int fold = qMin(w, h) / 4;
    const QPolygon sheet{{1, 1}, {w + 1 - fold, 1}, {w + 1, 1 + fold}, {w + 1, h + 1}, {1, h + 1}};
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygon{{w + 1 - fold, 1}, {w + 1 - fold, 1 + fold}, {w + 1, 1 + fold}});
    if (!caption.isEmpty()) {
        QFont f = p.font();
        // On a sheet 34 pixels wide, w / 5 gives 6, so the lower limit of 7 applies.
        f.setPixelSize(qMax(7, w / 5));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(1, 1 + fold, w, h - fold), Qt::AlignCenter, caption);
    }
    // Painting has to finish before the label takes its copy of the pixmap.
    p.end();
    auto *l = new QLabel(parent);
    l->setPixmap(pix);
    return l;
}

} // namespace

// Turns style bits into text for display. The words are not parsed back: the bits themselves stay
// in FontStyle and HFFontStyle, and those are what is saved and printed.
QString ShowFontStyle(int style)
{
    if (!(style & (fsBold | fsItalic | fsUnderline | fsStrikeOut)))
        return QStringLiteral("Regular");
    QString s;
    if (style & fsBold)
        s += QStringLiteral("Bold ");
    if (style & fsItalic)
        s += QStringLiteral("Italic ");
    if (style & fsUnderline)
        s += QStringLiteral("Underline ");
    if (style & fsStrikeOut)
        s += QStringLiteral("Strikeout");
    return s;
}

TLabelForm::TLabelForm(QWidget *owner)
    : TCatalogueDesignForm(owner, QStringLiteral("Preview Labels"), 100),
      LabelRec(std::make_unique<TLabelRec>())
{
    setObjectName(QStringLiteral("LabelForm"));
    setWindowTitle(QStringLiteral("Print Labels"));
    resize(968, 680);
    createMainTab();
    createDatabaseTab();
    createFieldsTab();
    createPageTab();
    createLabelTypeTab();
    createBodyTab();
    createHeaderFooterTab();
    createLogoTab();
    createBarcodeTab();
    // Connected once the tabs exist. Adding the first page to an empty tab widget already emits
    // currentChanged, and PageControl1Change compares with BarcodeTS, which the last of the create
    // methods sets.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TLabelForm::PageControl1Change);
    createSidePanel();
    finishShell();
}

void TLabelForm::createMainTab()
{
    auto *f = new QFormLayout(addPage(PageControl1, MainTS, QStringLiteral("Main")));
    RepCatEd = new QLineEdit(MainTS);
    RepCatEd->setReadOnly(true);
    f->addRow(QStringLiteral("Category :"), RepCatEd);
    TemplateCB = new QComboBox(MainTS);
    f->addRow(QStringLiteral("Labels :"), TemplateCB);
    LabDescLabel = new QLabel(MainTS);
    LabDescLabel->setWordWrap(true);
    f->addRow(QString(), LabDescLabel);
    auto *opts = new QHBoxLayout;
    PrintFromRG = new TRadioGroup(QStringLiteral("Record :"),
                                  {QStringLiteral("From Current"), QStringLiteral("From First")}, 1, MainTS);
    RecordScopeRG = new TRadioGroup(QStringLiteral("Print :"),
                                    {QStringLiteral("1 Record"), QStringLiteral("All Records")}, 1, MainTS);
    opts->addWidget(PrintFromRG);
    opts->addWidget(RecordScopeRG);
    f->addRow(opts);
    PrintCB = new QCheckBox(QStringLiteral("Use PRINT marker"), MainTS);
    PrintCopyCB = new QCheckBox(QStringLiteral("Use PRINT ITEM marker"), MainTS);
    f->addRow(PrintCB);
    f->addRow(PrintCopyCB);
    CopiesEd = spin(MainTS, 999, QStringLiteral("Number Of Copies Of Each Label"));
    FromLabelEd =
        spin(MainTS, 999, QStringLiteral("Label # counted from left to right and from top to bottom"));
    RecPerLabelEd = spin(MainTS, 99, QStringLiteral("Number Of Records printed on each label"));
    f->addRow(QStringLiteral("Copies:"), CopiesEd);
    f->addRow(QStringLiteral("Print From Label #:"), FromLabelEd);
    f->addRow(QStringLiteral("Records Per Label:"), RecPerLabelEd);
    BarcodeScopeGB = new QGroupBox(QStringLiteral("Barcode Print Scope : "), MainTS);
    BarcodeScopeGB->hide();
    f->addRow(BarcodeScopeGB);
    // activated is emitted for a choice the user makes, not for setCurrentIndex. FillTemplateList
    // and LoadTemplate can therefore select the current template here without loading it again.
    connect(TemplateCB, &QComboBox::activated, this, &TLabelForm::TemplateCBClick);
    for (TRadioGroup *g : {PrintFromRG, RecordScopeRG})
        connect(g, &TRadioGroup::Click, this, [this] {
            BarcodeScopeGB->hide();
            Restart();
        });
    // valueChanged, unlike activated, also follows setValue, so filling FromLabelEd and
    // RecPerLabelEd from a record calls Restart as well.
    for (QSpinBox *s : {CopiesEd, FromLabelEd, RecPerLabelEd})
        connect(s, &QSpinBox::valueChanged, this, &TLabelForm::Restart);
}

void TLabelForm::createDatabaseTab()
{
    auto *l = new QVBoxLayout(addPage(PageControl1, DatabaseTS, QStringLiteral("Database")));
    l->addWidget(new QLabel(QStringLiteral("Database / Record Selection :"), DatabaseTS));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Custom View :"), DatabaseTS));
    CustViewsCB = new QComboBox(DatabaseTS);
    row->addWidget(CustViewsCB, 1);
    BitBtn10 = new QPushButton(QStringLiteral("Custom Views"), DatabaseTS);
    row->addWidget(BitBtn10);
    l->addLayout(row);
    SQLQueryMemo = new QPlainTextEdit(DatabaseTS);
    SQLQueryMemo->setReadOnly(true);
    l->addWidget(SQLQueryMemo, 1);
    connect(CustViewsCB, &QComboBox::activated, this, &TLabelForm::CustViewsCBClick);
    connect(BitBtn10, &QPushButton::clicked, this, &TLabelForm::BitBtn10Click);
}

void TLabelForm::createFieldsTab()
{
    auto *l = new QHBoxLayout(addPage(PageControl1, FieldsTS, QStringLiteral("Fields")));
    auto *c1 = new QVBoxLayout;
    c1->addWidget(new QLabel(QStringLiteral("All Fields:"), FieldsTS));
    ListBox1 = new QListWidget(FieldsTS);
    c1->addWidget(ListBox1);
    l->addLayout(c1, 2);
    auto *btns = new QVBoxLayout;
    const auto btn = [&](QPushButton *&b, const QString &text, const QString &hint) {
        b = new QPushButton(text, FieldsTS);
        b->setToolTip(hint);
        btns->addWidget(b);
    };
    btn(IncludeBtn, QStringLiteral(">"), QStringLiteral("Include Selected Field"));
    btn(InLineBtn, QStringLiteral("+>"), QStringLiteral("Include In The Same Line"));
    btn(IncAllBtn, QStringLiteral(">>"), QStringLiteral("Include All Fields"));
    btn(ExcludeBtn, QStringLiteral("<"), QStringLiteral("Exclude Selected Field"));
    btn(ExAllBtn, QStringLiteral("<<"), QStringLiteral("Exclude All Fields"));
    btn(MoveUpBtn, QStringLiteral("Up"), QStringLiteral("Move Up"));
    btn(MoveDownBtn, QStringLiteral("Down"), QStringLiteral("Move Down"));
    btns->addStretch();
    l->addLayout(btns);
    auto *c2 = new QVBoxLayout;
    c2->addWidget(new QLabel(QStringLiteral("Included Fields:"), FieldsTS));
    ListBox2 = new QListWidget(FieldsTS);
    c2->addWidget(ListBox2);
    l->addLayout(c2, 2);
    auto *c3 = new QVBoxLayout;
    GroupBox20 = new QGroupBox(QStringLiteral("Field Attributes:"), FieldsTS);
    auto *g = new QVBoxLayout(GroupBox20);
    BoldCB = new QCheckBox(QStringLiteral("Bold"), GroupBox20);
    ItalicCB = new QCheckBox(QStringLiteral("Italic"), GroupBox20);
    UnderlineCB = new QCheckBox(QStringLiteral("Underline"), GroupBox20);
    g->addWidget(BoldCB);
    g->addWidget(ItalicCB);
    g->addWidget(UnderlineCB);
    c3->addWidget(GroupBox20);
    JustRG = new TRadioGroup(QStringLiteral("Field Justification:"),
                             {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")}, 0,
                             FieldsTS);
    c3->addWidget(JustRG);
    auto *pw = new QHBoxLayout;
    pw->addWidget(new QLabel(QStringLiteral("Picture Width:"), FieldsTS));
    PicWEd = numberBox(FieldsTS);
    pw->addWidget(PicWEd);
    c3->addLayout(pw);
    SpaceCB = new QCheckBox(QStringLiteral("Space->New Line"), FieldsTS);
    SpaceCB->setToolTip(QStringLiteral("Convert Spaces to New Line characters - use for Spine Labels"));
    SkipCB = new QCheckBox(QStringLiteral("Skip Blank Fields"), FieldsTS);
    NoWrapCB = new QCheckBox(QStringLiteral("No text wrapping"), FieldsTS);
    c3->addWidget(SpaceCB);
    c3->addWidget(SkipCB);
    c3->addWidget(NoWrapCB);
    SortByCB = new QComboBox(FieldsTS);
    SortByCB->hide();
    c3->addStretch();
    l->addLayout(c3, 1);
    connect(ListBox2, &QListWidget::itemClicked, this, &TLabelForm::ListBox2Click);
    // clicked is not emitted by setChecked, so when ListBox2Click shows the attributes of another
    // entry the boxes do not write them straight back.
    for (QCheckBox *c : {BoldCB, ItalicCB, UnderlineCB})
        connect(c, &QCheckBox::clicked, this, [this] {
            ApplyFieldAttributes();
            Restart();
        });
    connect(JustRG, &TRadioGroup::Click, this, [this] {
        ApplyFieldAttributes();
        Restart();
    });
    // textEdited reports typing alone. The setText calls that show PictureWidthStr in this box do
    // not come back through PicWEdChange.
    connect(PicWEd, &QLineEdit::textEdited, this, &TLabelForm::PicWEdChange);
    for (QCheckBox *c : {SpaceCB, SkipCB, NoWrapCB})
        connect(c, &QCheckBox::toggled, this, &TLabelForm::Restart);
}

void TLabelForm::createPageTab()
{
    auto *l = new QVBoxLayout(addPage(PageControl1, PageTS, QStringLiteral("Page")));
    l->addWidget(new QLabel(QStringLiteral("Page Settings :"), PageTS));
    auto *size = new QGroupBox(QStringLiteral("Page Size in Units"), PageTS);
    auto *sf = new QFormLayout(size);
    PgWidthEd = numberBox(size);
    PgHeightEd = numberBox(size);
    sf->addRow(QStringLiteral("Width:"), PgWidthEd);
    sf->addRow(QStringLiteral("Height:"), PgHeightEd);
    l->addWidget(size);
    auto *row = new QHBoxLayout;
    SizeRG = new TRadioGroup(
        QStringLiteral("Page Size"),
        {QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("A4"), QStringLiteral("Custom")},
        0, PageTS);
    SizeRG->setToolTip(QStringLiteral("Some Page Sizes may not be accepted by your Printer"));
    OrientationRG = new TRadioGroup(QStringLiteral("Page Orientation"),
                                    {QStringLiteral("Portrait"), QStringLiteral("Landscape")}, 0, PageTS);
    RadioGroup2 = new TRadioGroup(QStringLiteral("Units Of Measure"),
                                  {QStringLiteral("inches"), QStringLiteral("centimeters")}, 0, PageTS);
    RadioGroup2->setToolTip(QStringLiteral("Units Of Measure (used by widths, heights, margins, etc.)"));
    row->addWidget(SizeRG);
    row->addWidget(OrientationRG);
    row->addWidget(RadioGroup2);
    l->addLayout(row);
    auto *pictures = new QHBoxLayout;
    Image1 = pagePicture(PageTS, 34, 44, QString());
    Image2 = pagePicture(PageTS, 44, 34, QString());
    Image3 = pagePicture(PageTS, 34, 44, QStringLiteral("Letter\nA4"));
    Image4 = pagePicture(PageTS, 34, 56, QStringLiteral("Legal"));
    for (QLabel *i : {Image1, Image2, Image3, Image4})
        pictures->addWidget(i);
    pictures->addStretch();
    l->addLayout(pictures);
    // The pictures start out matching index 0 of both groups: the upright sheet for Portrait and
    // the shorter one for Letter.
    Image2->hide();
    Image4->hide();
    l->addStretch();
    connect(SizeRG, &TRadioGroup::Click, this, &TLabelForm::SizeRGClick);
    connect(OrientationRG, &TRadioGroup::Click, this, &TLabelForm::OrientationRGClick);
    connect(RadioGroup2, &TRadioGroup::Click, this, &TLabelForm::RadioGroup2Click);
    restartOnNumber(this, PgWidthEd);
    restartOnNumber(this, PgHeightEd);
}

void TLabelForm::createLabelTypeTab()
{
    auto *l = new QVBoxLayout(addPage(PageControl1, LabelTypeTS, QStringLiteral("Label Type")));
    l->addWidget(new QLabel(QStringLiteral("Label Settings :"), LabelTypeTS));
    auto *row = new QHBoxLayout;
    LabelType =
        new TRadioGroup(QStringLiteral("LabelType"),
                        {QStringLiteral("North America (Avery, ...)"), QStringLiteral("Europe (Avery, ...)"),
                         QStringLiteral("Specialized"), QStringLiteral("Custom")},
                        0, LabelTypeTS);
    LabelShape =
        new TRadioGroup(QStringLiteral("Shape"),
                        {QStringLiteral("Round Rect."), QStringLiteral("Rectangle"), QStringLiteral("Round")},
                        0, LabelTypeTS);
    row->addWidget(LabelType);
    row->addWidget(LabelShape);
    l->addLayout(row);
    AveryType = new QComboBox(LabelTypeTS);
    AveryType->setToolTip(QStringLiteral("AVERY Label Type"));
    l->addWidget(AveryType);
    auto *grid = new QHBoxLayout;
    // The boxes come in by reference to the member pointers, so those built here are the ones the
    // rest of the form reads. The pattern is passed in because the label counts allow digits only,
    // while the lengths also allow a decimal point.
    const auto group = [&](const QString &caption, QLineEdit *&a, const QString &ca, QLineEdit *&b,
                           const QString &cb, const char *pattern) {
        auto *g = new QGroupBox(caption, LabelTypeTS);
        auto *f = new QFormLayout(g);
        a = numberBox(g, pattern);
        b = numberBox(g, pattern);
        f->addRow(ca, a);
        f->addRow(cb, b);
        grid->addWidget(g);
        restartOnNumber(this, a);
        restartOnNumber(this, b);
    };
    group(QStringLiteral("Number Of Labels On One Page"), NumAcross, QStringLiteral("Across:"), NumDown,
          QStringLiteral("Down:"), "[0-9]*");
    group(QStringLiteral("Label Size [Units]"), WidthEd, QStringLiteral("Width:"), HeightEd,
          QStringLiteral("Height:"), "[0-9.]*");
    // Pitch is measured from one label's edge to the same edge of the next, so it includes the
    // label itself. A label 2.5 wide with a gap of 0.25 has a pitch of 2.75.
    group(QStringLiteral("Label Pitch [Units] (size+gap)"), SpaceW, QStringLiteral("Horiz.:"), SpaceH,
          QStringLiteral("Vert.:"), "[0-9.]*");
    group(QStringLiteral("Page Margins [Units]"), SpaceL, QStringLiteral("Left:"), SpaceT,
          QStringLiteral("Top:"), "[0-9.]*");
    l->addLayout(grid);
    l->addStretch();
    connect(LabelType, &TRadioGroup::Click, this, &TLabelForm::LabelTypeClick);
    connect(LabelShape, &TRadioGroup::Click, this, &TLabelForm::Restart);
    connect(AveryType, &QComboBox::activated, this, &TLabelForm::AveryTypeChange);
}

void TLabelForm::createBodyTab()
{
    auto *l = new QVBoxLayout(addPage(PageControl1, BodyTS, QStringLiteral("Body")));
    l->addWidget(new QLabel(QStringLiteral("Label Body :"), BodyTS));
    auto *m = new QGroupBox(QStringLiteral("Body Text Margins [Units]"), BodyTS);
    auto *mf = new QFormLayout(m);
    LabelLM = numberBox(m);
    LabelTM = numberBox(m);
    mf->addRow(QStringLiteral("Left:"), LabelLM);
    mf->addRow(QStringLiteral("Top:"), LabelTM);
    l->addWidget(m);
    auto *fg = new QGroupBox(QStringLiteral("Text Font"), BodyTS);
    auto *ff = new QFormLayout(fg);
    FontEd = new QLineEdit(fg);
    StyleEd = new QLineEdit(fg);
    SizeEd = new QLineEdit(fg);
    // Changes go through chooseFont, which writes name, style text and size together with the
    // style bits. Text typed into the style box would not reach those bits.
    for (QLineEdit *e : {FontEd, StyleEd, SizeEd})
        e->setReadOnly(true);
    ff->addRow(QStringLiteral("Font Name:"), FontEd);
    ff->addRow(QStringLiteral("Font Style:"), StyleEd);
    ff->addRow(QStringLiteral("Font Size:"), SizeEd);
    FontBtn = new QPushButton(QStringLiteral("Change Font"), fg);
    ff->addRow(FontBtn);
    l->addWidget(fg);
    l->addStretch();
    restartOnNumber(this, LabelLM);
    restartOnNumber(this, LabelTM);
    connect(FontBtn, &QPushButton::clicked, this, &TLabelForm::FontBtnClick);
}

void TLabelForm::createHeaderFooterTab()
{
    auto *l = new QVBoxLayout(addPage(PageControl1, HFTS, QStringLiteral("Header/Footer")));
    l->addWidget(new QLabel(QStringLiteral("Label Header/Footer :"), HFTS));
    l->addWidget(new QLabel(QStringLiteral("Header/Footer Text:"), HFTS));
    HFText = new QPlainTextEdit(HFTS);
    HFText->setContextMenuPolicy(Qt::CustomContextMenu);
    HeaderMenu = new QMenu(HFText);
    l->addWidget(HFText, 1);
    auto *row = new QHBoxLayout;
    auto *m = new QGroupBox(QStringLiteral("Header/Footer Margins [Units]"), HFTS);
    auto *mf = new QFormLayout(m);
    HFLeft = numberBox(m);
    HFTop = numberBox(m);
    mf->addRow(QStringLiteral("Left:"), HFLeft);
    mf->addRow(QStringLiteral("Top:"), HFTop);
    row->addWidget(m);
    auto *fg = new QGroupBox(QStringLiteral("Header/Footer Font"), HFTS);
    auto *ff = new QFormLayout(fg);
    HFFontEd = new QLineEdit(fg);
    HFStyleEd = new QLineEdit(fg);
    HFSizeEd = new QLineEdit(fg);
    for (QLineEdit *e : {HFFontEd, HFStyleEd, HFSizeEd})
        e->setReadOnly(true);
    ff->addRow(QStringLiteral("Font Name:"), HFFontEd);
    ff->addRow(QStringLiteral("Font Style:"), HFStyleEd);
    ff->addRow(QStringLiteral("Font Size:"), HFSizeEd);
    BitBtn7 = new QPushButton(QStringLiteral("Change Font"), fg);
    ff->addRow(BitBtn7);
    row->addWidget(fg);
    l->addLayout(row);
    restartOnNumber(this, HFLeft);
    restartOnNumber(this, HFTop);
    connect(HFText, &QPlainTextEdit::textChanged, this, &TLabelForm::Restart);
    // The menu is built anew at each request, so it offers the fields ListBox1 holds at that
    // moment.
    connect(HFText, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        HeaderMenuPopup();
        HeaderMenu->popup(HFText->mapToGlobal(p));
    });
    connect(BitBtn7, &QPushButton::clicked, this, &TLabelForm::BitBtn7Click);
}

void TLabelForm::createLogoTab()
{
    auto *l = new QFormLayout(addPage(PageControl1, LogoTS, QStringLiteral("Logo")));
    l->addRow(new QLabel(QStringLiteral("Logo Settings :"), LogoTS));
    auto *row = new QHBoxLayout;
    LogoFEd = new QLineEdit(LogoTS);
    LogoFEd->setToolTip(QStringLiteral("Logo File Name (must be BMP file)"));
    Button1 = new QPushButton(QStringLiteral("Select"), LogoTS);
    row->addWidget(LogoFEd, 1);
    row->addWidget(Button1);
    l->addRow(QStringLiteral("Logo File Name (BMP):"), row);
    auto *g = new QGroupBox(QStringLiteral("Logo Position [Units]"), LogoTS);
    auto *gf = new QFormLayout(g);
    LogoLEd = numberBox(g);
    LogoTEd = numberBox(g);
    LogoLEd->setToolTip(QStringLiteral("Distance from Label Border to Left Edge of Logo"));
    LogoTEd->setToolTip(QStringLiteral("Distance from Label Border to Top Edge of Logo"));
    gf->addRow(QStringLiteral("Left:"), LogoLEd);
    gf->addRow(QStringLiteral("Top:"), LogoTEd);
    l->addRow(g);
    connect(Button1, &QPushButton::clicked, this, &TLabelForm::Button1Click);
}

void TLabelForm::createBarcodeTab()
{
    auto *l = new QFormLayout(addPage(PageControl1, BarcodeTS, QStringLiteral("Barcode")));
    l->addRow(new QLabel(QStringLiteral("Bar Code Settings :"), BarcodeTS));
    BarCodeFieldCB = new QComboBox(BarcodeTS);
    BarCodeTypeCB = new QComboBox(BarcodeTS);
    BarCodeTypeCB->addItems(BarcodeTypeNames());
    FontNameCB = new QComboBox(BarcodeTS);
    FontNameCB->addItems(QFontDatabase::families());
    BarCodeWidthCB = new QComboBox(BarcodeTS);
    // The entries show 1 to 8, but the index is what is stored and passed to the run: a shown 3 is
    // saved as 2.
    for (int i = 1; i <= 8; ++i)
        BarCodeWidthCB->addItem(QString::number(i));
    RotationCB = new QComboBox(BarcodeTS);
    RotationCB->addItems({QStringLiteral("0"), QStringLiteral("90 degrees"), QStringLiteral("180 degrees"),
                          QStringLiteral("270 degrees")});
    ReadableCB = new QCheckBox(QStringLiteral("Text Readable"), BarcodeTS);
    ReadableCB->setChecked(true);
    FontScaleEd = numberBox(BarcodeTS, "[0-9]{0,3}");
    HeightScaleEd = numberBox(BarcodeTS, "[0-9]{0,3}");
    FontScaleEd->setText(QStringLiteral("100"));
    HeightScaleEd->setText(QStringLiteral("100"));
    // Both scale boxes stay out of sight and out of the layout, yet they still carry the record's
    // scale values from a load to the next save.
    FontScaleEd->hide();
    HeightScaleEd->hide();
    l->addRow(QStringLiteral("Bar Code Field:"), BarCodeFieldCB);
    l->addRow(QStringLiteral("Bar Code Type:"), BarCodeTypeCB);
    l->addRow(QStringLiteral("Font Name:"), FontNameCB);
    l->addRow(QStringLiteral("Bar Code Height:"), BarCodeWidthCB);
    l->addRow(QStringLiteral("Rotation:"), RotationCB);
    l->addRow(ReadableCB);
    for (QComboBox *c : {BarCodeFieldCB, BarCodeTypeCB, FontNameCB, BarCodeWidthCB, RotationCB})
        connect(c, &QComboBox::activated, this, &TLabelForm::Restart);
    connect(ReadableCB, &QCheckBox::toggled, this, &TLabelForm::Restart);
}

void TLabelForm::createSidePanel()
{
    // Creates a button and adds it to the side panel, so the order of the calls below is the order
    // from top to bottom.
    const auto sideBtn = [this](QPushButton *&b, const QString &text) {
        b = new QPushButton(text, this);
        FSide->addWidget(b);
    };
    sideBtn(BitBtn9, QStringLiteral("Organize Labels"));
    sideBtn(BitBtn3, QStringLiteral("Create Labels Image"));
    sideBtn(DesignBtn, QStringLiteral("Design Labels"));
    sideBtn(CancelBtn, QStringLiteral("Cancel Design"));
    sideBtn(SaveBtn, QStringLiteral("Save Labels"));
    SaveViewCB = new QCheckBox(QStringLiteral("Save with View"), this);
    FSide->addWidget(SaveViewCB);
    sideBtn(PreviewBtn, QStringLiteral("Preview Labels"));
    sideBtn(QPreviewBtn, QStringLiteral("Quick Preview"));
    FSide->addStretch();
    sideBtn(BitBtn1, QStringLiteral("Close"));
    sideBtn(BitBtn2, QStringLiteral("Web Help"));
    sideBtn(SelectBtn, QStringLiteral("Select Printer"));
    sideBtn(PrintBtn, QStringLiteral("Print Labels"));
    AutoUpdateCB = new QCheckBox(QStringLiteral("Auto Update"), this);
    FSide->addWidget(AutoUpdateCB);
    connect(BitBtn9, &QPushButton::clicked, this, &TLabelForm::BitBtn9Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TLabelForm::BitBtn3Click);
    connect(SaveBtn, &QPushButton::clicked, this, &TLabelForm::SaveBtnClick);
    connect(PreviewBtn, &QPushButton::clicked, this, &TLabelForm::PreviewBtnClick);
    connect(QPreviewBtn, &QPushButton::clicked, this, &TLabelForm::QPreviewBtnClick);
    connect(BitBtn2, &QPushButton::clicked, this, [] { DM->DisplayHelp(QStringLiteral("labels.htm")); });
    connect(SelectBtn, &QPushButton::clicked, this, &TLabelForm::SelectPrinterClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TLabelForm::PrintBtnClick);
}

// The parts are joined without a separator, so the library folder has to end in one. With name
// "SPINE" the file is SPINE.lab in that folder.
QString TLabelForm::LabelFile(const QString &name) const
{
    return DM->LibraryDataFolder() + name + QStringLiteral(".lab");
}

// ---- show and close ----

void TLabelForm::FormShow()
{
    // The order of the steps counts: the template list is filled before LoadTemplate selects the
    // current name in it, the field lists are built before their rows are selected, and the
    // preview comes after the controls have their values.
    FLoading = true;
    FirstRecord = 1;
    PictureWidthStr = QStringLiteral("2.0");
    LastRecord = FirstRecord + 100 - 1;
    ApplyFormFont(this, DM->FontLarge);
    FillTemplateList();
    // Font and barcode type get defaults before LoadTemplate. LabelRecToControls replaces them
    // with the record's values, so they last only when the template fails to load and LoadTemplate
    // returns early.
    if (FontNameCB->findText(QStringLiteral("Arial")) >= 0)
        FontNameCB->setCurrentIndex(FontNameCB->findText(QStringLiteral("Arial")));
    BarCodeTypeCB->setCurrentIndex(btCode39);
    LoadTemplate();
    RefreshFieldLists();
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    if (!Included.IsEmpty())
        ListBox2->setCurrentRow(0);
    UpdateFieldButtons();
    // The orientation of the template is set aside and put back, so it stands whatever SizeRGClick
    // and ApplyLabelType do to the group. Busy is raised around the two so that neither leads to a
    // quick preview.
    const int orientation = OrientationRG->ItemIndex();
    ++Busy;
    SizeRGClick();
    ApplyLabelType();
    --Busy;
    OrientationRG->SetItemIndex(orientation);
    PicWEd->setText(PictureWidthStr);
    PageControl1->setTabVisible(PageControl1->indexOf(MainTS), ShowTempTab);
    BarcodeScopeGB->hide();
    // New labels open ready for design; a stored template opens with design mode off.
    if (TempLabelFile == NewLabels)
        DesignBtnClick();
    else
        setDesignMode(false);
    // At the easy user level the Database page is shown for the Custom Query category alone.
    if (DM->UserLevel == ulEasy && LabelCategory != CustomQuery)
        PageControl1->setTabVisible(PageControl1->indexOf(DatabaseTS), false);
    // Printing from the current record needs a key to find that record by, so without a key field
    // the choice is disabled.
    PrintFromRG->setEnabled(!KeyField.isEmpty());
    // A waiting timer run is dropped because the preview is made right here. FQuietPreview keeps
    // an invalid label sheet from raising a message while the window is only being opened.
    Timer1->stop();
    FQuietPreview = true;
    QuickPreviewLabels();
    FQuietPreview = false;
    FLoading = false;
    Placement->Restore();
}

void TLabelForm::FillTemplateList()
{
    // "NEW LABELS" goes in at index 0 and the stored names after it, and BuildLabels relies on
    // this when it takes an index above 0 for a stored template. If TempLabelFile is no longer
    // among the names, findText gives -1 and nothing is selected.
    QStringList names;
    DM->GetLabelNames(&names, LabelCategory);
    TemplateCB->clear();
    TemplateCB->addItem(NewLabels);
    TemplateCB->addItems(names);
    TemplateCB->setCurrentIndex(TemplateCB->findText(TempLabelFile));
    RepCatEd->setText(LabelCategory);
    LabDescLabel->setText(DM->GetLabelDesc(LabelCategory, TempLabelFile));
    fillViewList();
}

// ---- templates ----

void TLabelForm::TemplateCBClick()
{
    LabDescLabel->setText(DM->GetLabelDesc(LabelCategory, TemplateCB->currentText()));
    const QString name = TemplateCB->currentIndex() >= 0 ? TemplateCB->currentText() : QString();
    if (!name.isEmpty() && name != NewLabels) {
        TempLabelFile = name;
        LoadTemplate();
    } else {
        LabDescLabel->clear();
        // The name has to change before ResetLabel, which calls LoadTemplate: with the old name
        // still in place the previous template would be read again.
        TempLabelFile = NewLabels;
        ResetLabel();
        RefreshFieldLists();
        DesignBtnClick();
    }
    FQuietPreview = true;
    QuickPreviewLabels();
    FQuietPreview = false;
}

void TLabelForm::ResetLabel()
{
    // The guard lives until the method returns, so the many changes below do not each lead to a
    // preview.
    const auto busy = holdBusy();
    Included.Clear();
    // A fresh record replaces the old one so that no value of the last template survives. For new
    // labels LoadTemplate reads no file, and LabelRecToControls then shows the defaults of this
    // record.
    LabelRec = std::make_unique<TLabelRec>();
    showIncluded(-1);
    RefreshFieldLists();
    SizeRGClick();
    OrientationRG->SetItemIndex(0);
    PicWEd->setText(PictureWidthStr);
    LoadTemplate();
    ApplyLabelType();
    UpdateFieldButtons();
}

void TLabelForm::LoadTemplate()
{
    const QString file = LabelFile(TempLabelFile);
    // Starts from the caller's query and switches to the memo when the template brings a statement
    // of its own, or when the caller gave none.
    UseSQLQuery = false;
    const auto busy = holdBusy();
    if (TempLabelFile != NewLabels && QFileInfo(file).isFile()) {
        // A failed load returns before LabelRecToControls, so the layout controls keep the values
        // they showed.
        if (!LabelRec->LoadLabel(file)) {
            MessageDlg(QStringLiteral("ERROR! Could not load Labels from ") + file + QStringLiteral(" file."),
                       mtError, mbOK);
            return;
        }
        // LabelRec->SQL holds the name of a custom view, not a statement. LoadCustomView puts the
        // statement stored under that name into viewSQL, and if it stays empty the view is not
        // used.
        QString view = LabelRec->SQL, viewSQL;
        if (!view.isEmpty())
            DM->LoadCustomView(viewSQL, view, QStringLiteral("VIEWS"));
        UseSQLQuery = !viewSQL.isEmpty();
        // A query saved with the labels wins over the view when the window was opened from the
        // main window. Clearing view then leaves the view list without a selection, since the
        // statement belongs to no named view.
        if (!LabelRec->HiddenQuery.isEmpty() && IsFromMainWindow) {
            UseSQLQuery = true;
            viewSQL = LabelRec->HiddenQuery;
            view.clear();
        }
        if (UseSQLQuery) {
            CustViewsCB->setCurrentIndex(view.isEmpty() ? -1 : CustViewsCB->findText(view));
            SQLQueryMemo->setPlainText(viewSQL);
        }
        if (!viewSQL.isEmpty() && UseSQLQuery)
            RefreshFieldLists();
    }
    // With a caller's query the lists are read again from whichever source was chosen above.
    // Without one the memo is the only source, so UseSQLQuery is forced on, and new labels with an
    // empty memo start from the whole inventory table.
    if (!SQLQuery0.isEmpty()) {
        RefreshFieldLists();
    } else {
        UseSQLQuery = true;
        if (TempLabelFile == NewLabels && SQLQueryMemo->toPlainText().isEmpty())
            SQLQueryMemo->setPlainText(QStringLiteral("SELECT * FROM ") + INVENTORY);
        RefreshFieldLists();
    }
    TemplateCB->setCurrentIndex(TemplateCB->findText(TempLabelFile));
    RepCatEd->setText(LabelCategory);
    // The stock list and the measures of its first entry go in before the record is shown.
    // LabelRecToControls comes after them so that the record's own sizes, pitches and margins have
    // the last word.
    LabelTypeClick();
    if (AveryType->count() > 0)
        AveryType->setCurrentIndex(0);
    AveryTypeChange();
    LabelRecToControls();
    // New labels start with the first three rows of the field list, or fewer when the list is
    // shorter: with two rows, qMin(3, 2) takes both. The barcode list is filled again because it
    // is made from Included, which has just changed.
    if (TempLabelFile == NewLabels && Included.IsEmpty()) {
        for (int i = 0; i < qMin(3, ListBox1->count()); ++i)
            Included.Append(ListBox1->item(i)->text());
        showIncluded(-1);
        fillBarcodeFields();
    }
}

// ---- data source and field lists ----

void TLabelForm::RefreshFieldLists()
{
    // The caller's query counts while UseSQLQuery is off, and the memo text when it is on. With
    // neither, SQLQuery stays as it was.
    if (!SQLQuery0.isEmpty() && !UseSQLQuery)
        SQLQuery = SQLQuery0;
    else if (UseSQLQuery)
        SQLQuery = SQLQueryMemo->toPlainText();
    runProbe();
    BuildFieldList();
    // $SPACE is named here because it is a valid entry although the data has no such column.
    dropMissingEntries({Space});
}

void TLabelForm::BuildFieldList()
{
    // RefreshFieldLists has just run the probe, so this second one happens only if there is a
    // query but the data set is absent, closed or without fields.
    if (!SQLQuery.isEmpty() &&
        (!FClientDataSet || !FClientDataSet->Active() || FClientDataSet->FieldCount() == 0))
        runProbe();
    buildCatalogue();
    // The blank entry of a label body.
    ListBox1->addItem(Space);
    ListBox1->setCurrentRow(0);
}

void TLabelForm::CustViewsCBClick()
{
    if (CustViewsCB->count() == 0 || CustViewsCB->currentIndex() < 0)
        return;
    // The chosen fields belong to the previous view, so they go before the new one is read.
    // BitBtn6Click then finds the list empty and includes the first field of the new view.
    Included.Clear();
    showIncluded(-1);
    QString sql;
    DM->LoadCustomView(sql, CustViewsCB->currentText(), QStringLiteral("VIEWS"));
    // The memo must hold the new statement before BitBtn6Click runs, because that takes its query
    // from the memo.
    SQLQueryMemo->setPlainText(sql);
    BitBtn6Click();
}

void TLabelForm::BitBtn6Click()
{
    SQLQuery = SQLQueryMemo->toPlainText();
    runProbe();
    BuildFieldList();
    dropMissingEntries({Space});
    // Puts in one field when none is left, since a preview without fields ends in an error
    // message.
    if (Included.IsEmpty() && ListBox1->count() > 0) {
        ListBox1->setCurrentRow(0);
        IncludeBtnClick();
    }
}

void TLabelForm::BitBtn10Click()
{
    openCustomViews();
    // The view list is read again, as views may have changed in the window just closed.
    fillViewList();
}

// ---- included fields ----

int TLabelForm::includedRow() const
{
    return ListBox2->currentRow();
}

void TLabelForm::showIncluded(int row)
{
    // Signals are held while the list is emptied and refilled, so the passing row changes are not
    // reported. Row i of ListBox2 is entry i of Included afterwards, and -1 leaves no row
    // selected.
    const QSignalBlocker quiet(ListBox2);
    ListBox2->clear();
    ListBox2->addItems(Included.Entries());
    ListBox2->setCurrentRow(row);
}

void TLabelForm::ListBox2Click()
{
    PicWEd->setVisible(true);
    const int i = includedRow();
    if (i < 0)
        return;
    // The attribute controls are offered for line heads only; for an in-line entry they are hidden
    // and left as they were.
    const bool inl = isInline(Included.Entry(i));
    GroupBox20->setVisible(!inl);
    JustRG->setVisible(!inl);
    if (inl)
        return;
    // The entry's attribute text read as the layout record reads it.
    TLabelRec attr;
    // The entry's text becomes field 0 of a temporary record, so the record's own getters decide
    // which character means what. ApplyFieldAttributes uses the setters in the same way.
    attr.FieldAttr = {Included.Attr(i)};
    // While Tag is 1, ApplyFieldAttributes returns at once, so a control set here cannot write a
    // half shown state back to the entry.
    BoldCB->setProperty("Tag", 1);
    BoldCB->setChecked(attr.GetFieldBold(0) == QLatin1Char('B'));
    ItalicCB->setChecked(attr.GetFieldItalic(0) == QLatin1Char('I'));
    UnderlineCB->setChecked(attr.GetFieldUnderline(0) == QLatin1Char('U'));
    const QChar j = attr.GetFieldJust(0);
    // C is centre and R is right; other characters, the blank included, show as left.
    JustRG->SetItemIndex(j == QLatin1Char('C') ? 1 : j == QLatin1Char('R') ? 2 : 0);
    BoldCB->setProperty("Tag", 0);
}

void TLabelForm::ApplyFieldAttributes()
{
    const int i = includedRow();
    if (i < 0 || i >= Included.Count() || BoldCB->property("Tag").toInt() != 0)
        return;
    // Starts from the entry's present text, so with no justification button chosen the old
    // justification stays.
    TLabelRec attr;
    attr.FieldAttr = {Included.Attr(i)};
    attr.SetFieldBold(0, BoldCB->isChecked() ? QLatin1Char('B') : QLatin1Char(' '));
    attr.SetFieldItalic(0, ItalicCB->isChecked() ? QLatin1Char('I') : QLatin1Char(' '));
    attr.SetFieldUnderline(0, UnderlineCB->isChecked() ? QLatin1Char('U') : QLatin1Char(' '));
    const int j = JustRG->ItemIndex();
    // The button index picks the letter: 0 gives L, 1 gives C and 2 gives R.
    if (j >= 0)
        attr.SetFieldJust(0, QStringLiteral("LCR")[j]);
    Included.SetAttr(i, attr.GetFieldAttr(0));
}

void TLabelForm::PicWEdChange()
{
    PictureWidthStr = PicWEd->text();
    Restart();
}

// ---- the layout record and the controls ----

void TLabelForm::fillBarcodeFields()
{
    // The choice is kept by text, as clear() loses it and rows may have moved. A field that was
    // excluded, or whose entry gained or lost its "+ ", is not found and the choice falls back to
    // NONE.
    const QString was = BarCodeFieldCB->currentText();
    BarCodeFieldCB->clear();
    BarCodeFieldCB->addItem(QStringLiteral("NONE"));
    BarCodeFieldCB->addItems(Included.Entries());
    const int at = BarCodeFieldCB->findText(was);
    BarCodeFieldCB->setCurrentIndex(at < 0 ? 0 : at);
}

void TLabelForm::LabelRecToControls()
{
    // Previews are held off until the record is fully shown; a run in the middle would mix values
    // of the old and the new layout. Numbers that pick a row or button are mostly brought into
    // range first, as the record may come from a file.
    ++Busy;
    const TLabelRec &r = *LabelRec;
    OrientationRG->SetItemIndex(r.pgOrient);
    LabelType->SetItemIndex(qBound(0, int(r.labelType), 3));
    LabelShape->SetItemIndex(r.labelShape);
    if (AveryType->findText(r.averyName) >= 0)
        AveryType->setCurrentIndex(AveryType->findText(r.averyName));
    // gapH and gapV hold the pitches, not the bare gaps. They go to the boxes labelled
    // "(size+gap)": gapH to the horizontal SpaceW and gapV to the vertical SpaceH.
    const QList<QPair<QLineEdit *, QString>> lengths = {
        {WidthEd, r.labelW}, {HeightEd, r.labelH}, {SpaceW, r.gapH},      {SpaceH, r.gapV},
        {SpaceL, r.marginL}, {SpaceT, r.marginT},  {LabelLM, r.bodyL},    {LabelTM, r.bodyT},
        {HFLeft, r.HFLeft},  {HFTop, r.HFTop},     {LogoLEd, r.LogoLeft}, {LogoTEd, r.LogoTop}};
    for (const auto &p : lengths)
        p.first->setText(NormalizeDecimalText(p.second));
    NumAcross->setText(r.across);
    NumDown->setText(r.down);
    // from is text. An empty one counts as 0 and becomes 1, "5" stays 5, and "1200" is cut to 999.
    FromLabelEd->setValue(qBound(1, StrToIntOrZero(r.from), 999));
    FontEd->setText(r.fontName);
    FontStyle = r.fontStyle;
    StyleEd->setText(ShowFontStyle(FontStyle));
    SizeEd->setText(QString::number(r.fontSize));
    HFText->setPlainText(r.HFText.join(QLatin1Char('\n')));
    HFFontEd->setText(r.HFfontName);
    HFFontStyle = r.HFfontStyle;
    HFStyleEd->setText(ShowFontStyle(HFFontStyle));
    HFSizeEd->setText(QString::number(r.HFfontSize));
    LogoFEd->setText(r.LogoName);
    Included.Clear();
    // Empty names are skipped, while the attribute is still looked up by the position in the
    // record. From A, empty, B the second entry is B, with attribute 2 and not 1.
    for (int i = 0; i < r.fields.size(); ++i)
        if (!r.fields[i].isEmpty())
            Included.Append(r.fields[i], r.GetFieldAttr(i));
    showIncluded(-1);
    // Tag marks the unit change as coming from the record: the lengths shown above are already in
    // the record's units.
    RadioGroup2->setProperty("Tag", 1);
    RadioGroup2->SetItemIndex(r.units ? 1 : 0);
    RadioGroup2->setProperty("Tag", 0);
    BodyFontColor = fromColorRef(r.FontColor);
    HFFontColor = fromColorRef(r.HFFontColor);
    PgWidthEd->setText(NormalizeDecimalText(r.pgWidth));
    PgHeightEd->setText(NormalizeDecimalText(r.pgHeight));
    FPageWidth = LengthValue(PgWidthEd->text());
    FPageHeight = LengthValue(PgHeightEd->text());
    // When the button already matches, SizeRGClick is called directly, so the steps for a page
    // size run even though the index does not change.
    if (SizeRG->ItemIndex() == r.pgSize)
        SizeRGClick();
    else
        SizeRG->SetItemIndex(qBound(0, int(r.pgSize), 3));
    RecPerLabelEd->setValue(qBound(1, int(r.RecPerLabel), 99));
    BarCodeFieldCB->clear();
    BarCodeFieldCB->addItem(QStringLiteral("NONE"));
    BarCodeFieldCB->addItems(Included.Entries());
    // A field that is not among the entries gives -1, which qMax turns into 0, the NONE row. A
    // barcode font missing on this system likewise becomes the first font listed, and an unknown
    // barcode type becomes Code 39.
    BarCodeFieldCB->setCurrentIndex(qMax(0, BarCodeFieldCB->findText(r.Bar_FieldName)));
    BarCodeTypeCB->setCurrentIndex(r.Bar_Type >= 0 && r.Bar_Type < btCount ? r.Bar_Type : btCode39);
    FontNameCB->setCurrentIndex(qMax(0, FontNameCB->findText(r.Bar_Font)));
    FontScaleEd->setText(r.Bar_FontScale);
    HeightScaleEd->setText(r.Bar_HeightScale);
    BarCodeWidthCB->setCurrentIndex(qBound(0, int(r.Bar_Size), 7));
    ReadableCB->setChecked(r.Bar_Readable);
    RotationCB->setCurrentIndex(qBound(0, int(r.Bar_Rotation), 3));
    PictureWidthStr = r.PictureWidth;
    PicWEd->setText(PictureWidthStr);
    SkipCB->setChecked(r.SkipBlankFields);
    NoWrapCB->setChecked(r.NoTextWrap);
    SpaceCB->setChecked(r.SpaceNewLn);
    --Busy;
}

// SaveBtnClick calls this before it writes the file. Lengths are stored as typed, in the unit
// chosen in RadioGroup2, and units is stored with them so that a later load reads them the same
// way.
void TLabelForm::ControlsToLabelRec()
{
    TLabelRec &r = *LabelRec;
    r.labelType = LabelType->ItemIndex();
    r.labelShape = LabelShape->ItemIndex();
    r.averyName = AveryType->currentText();
    r.labelW = WidthEd->text();
    r.labelH = HeightEd->text();
    r.gapH = SpaceW->text();
    r.gapV = SpaceH->text();
    r.marginL = SpaceL->text();
    r.marginT = SpaceT->text();
    r.across = NumAcross->text();
    r.down = NumDown->text();
    r.from = QString::number(FromLabelEd->value());
    r.bodyL = LabelLM->text();
    r.bodyT = LabelTM->text();
    r.fontName = FontEd->text();
    r.fontStyle = quint8(FontStyle);
    r.fontSize = StrToIntOrZero(SizeEd->text());
    // Splitting an empty string gives a list with one empty line, so empty text is stored as an
    // empty list instead.
    r.HFText =
        HFText->toPlainText().isEmpty() ? QStringList() : HFText->toPlainText().split(QLatin1Char('\n'));
    r.HFLeft = HFLeft->text();
    r.HFTop = HFTop->text();
    r.HFfontName = HFFontEd->text();
    r.HFfontStyle = quint8(HFFontStyle);
    r.HFfontSize = StrToIntOrZero(HFSizeEd->text());
    r.LogoName = LogoFEd->text();
    r.LogoLeft = LogoLEd->text();
    r.LogoTop = LogoTEd->text();
    r.pgOrient = OrientationRG->ItemIndex();
    r.units = quint8(RadioGroup2->ItemIndex() == 1 ? 1 : 0);
    r.FontColor = toColorRef(BodyFontColor);
    r.HFFontColor = toColorRef(HFFontColor);
    r.pgWidth = PgWidthEd->text();
    r.pgHeight = PgHeightEd->text();
    r.pgSize = SizeRG->ItemIndex();
    r.RecPerLabel = RecPerLabelEd->value();
    r.fields = Included.Entries();
    r.FieldAttr = Included.Attrs();
    r.Bar_FieldName = BarCodeFieldCB->currentText();
    r.Bar_Type = BarCodeTypeCB->currentIndex();
    r.Bar_Font = FontNameCB->currentText();
    r.Bar_FontScale = FontScaleEd->text();
    r.Bar_HeightScale = HeightScaleEd->text();
    r.Bar_Size = BarCodeWidthCB->currentIndex();
    r.Bar_Readable = ReadableCB->isChecked();
    r.Bar_Rotation = RotationCB->currentIndex();
    r.PictureWidth = PictureWidthStr;
    r.SkipBlankFields = SkipCB->isChecked();
    r.NoTextWrap = NoWrapCB->isChecked();
    r.SpaceNewLn = SpaceCB->isChecked();
    // The name of the view is saved, not its statement; LoadTemplate looks the statement up again
    // by this name.
    r.SQL = UseSQLQuery ? CustViewsCB->currentText() : QString();
    // The caller's query is kept when the box is checked and has not been hidden. isVisibleTo asks
    // whether the box would show inside this window, so the answer does not depend on the window
    // being on screen.
    r.HiddenQuery = SaveViewCB->isChecked() && SaveViewCB->isVisibleTo(this) ? SQLQuery0 : QString();
}

// ---- fonts, header menu, logo, barcode page ----

void TLabelForm::chooseFont(QLineEdit *name, QLineEdit *style, QLineEdit *size, int &styleBits, QColor &color)
{
    // Builds a font from the texts and style bits, lets the user change it, and on OK writes the
    // parts back through the references. An empty size box counts as 0, which is no valid point
    // size, so 1 is used.
    QFont f(name->text(), qMax(1, StrToIntOrZero(size->text())));
    f.setBold(styleBits & fsBold);
    f.setItalic(styleBits & fsItalic);
    f.setUnderline(styleBits & fsUnderline);
    f.setStrikeOut(styleBits & fsStrikeOut);
    if (ChooseFontAndColor(this, f, color)) {
        name->setText(f.family());
        styleBits = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) |
                    (f.underline() ? fsUnderline : 0) | (f.strikeOut() ? fsStrikeOut : 0);
        style->setText(ShowFontStyle(styleBits));
        size->setText(QString::number(f.pointSize()));
    }
    Restart();
}

void TLabelForm::FontBtnClick()
{
    chooseFont(FontEd, StyleEd, SizeEd, FontStyle, BodyFontColor);
}

void TLabelForm::BitBtn7Click()
{
    chooseFont(HFFontEd, HFStyleEd, HFSizeEd, HFFontStyle, HFFontColor);
}

void TLabelForm::HeaderMenuPopup()
{
    // Clearing also deletes the old actions that belong to the menu alone, and their connections
    // go with them, so repeated popups do not pile up entries.
    HeaderMenu->clear();
    QAction *title = HeaderMenu->addAction(QStringLiteral("Insert Field :"));
    title->setEnabled(false);
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QString f = ListBox1->item(i)->text();
        // The name is captured by value because the list item may be gone by the time the action
        // is chosen.
        connect(HeaderMenu->addAction(f), &QAction::triggered, this, [this, f] { InsertFieldMarker(f); });
    }
}

void TLabelForm::InsertFieldMarker(const QString &field)
{
    // Adds the marker as a new line at the end of the text, wherever the cursor is. For the field
    // TITLE the line is <$FIELD:TITLE:$>.
    HFText->appendPlainText(QStringLiteral("<$FIELD:") + field + QStringLiteral(":$>"));
}

QStringList TLabelForm::logoFolders() const
{
    // The same folders serve the choice of a logo, the loading of it for a run and the warning in
    // BuildLabels, so the three agree on which logos are accepted.
    return {DM->LibraryDataFolder(), DM->GraphicDir, DM->CoverImageFolder};
}

void TLabelForm::Button1Click()
{
    QFileDialog dlg(this, QStringLiteral("Logo"), DM->GraphicDir,
                    QStringLiteral("Pictures (*.bmp *.png *.jpg);;All Files (*)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.selectFile(QStringLiteral("*.bmp"));
    if (ShowModalForm(&dlg) != mrOk || dlg.selectedFiles().isEmpty())
        return;
    const QString chosen = QFileInfo(dlg.selectedFiles().first()).absoluteFilePath();
    if (!QFileInfo(chosen).isFile())
        return;
    // The run reads logos from the library's folders only: a logo from
    // anywhere else is copied into the picture folder, as pictures are.
    QString logo = ResolvePicturePath(chosen, logoFolders());
    // Equal paths mean the chosen file already lies in one of the folders and can be used where it
    // is. An empty result or another file leads to the copy.
    if (logo != QFileInfo(chosen).canonicalFilePath()) {
        QDir().mkpath(DM->GraphicDir);
        logo = QDir(DM->GraphicDir).filePath(QFileInfo(chosen).fileName());
        QFile source(chosen), there(logo);
        // If the picture folder already holds a file of this name with the same bytes, there is
        // nothing to copy and no question to ask. A file that cannot be opened counts as
        // different.
        const bool same = source.open(QIODevice::ReadOnly) && there.open(QIODevice::ReadOnly) &&
                          source.readAll() == there.readAll();
        // Both files are closed before the removal and copy below, since some platforms refuse to
        // remove a file that is open.
        source.close();
        there.close();
        if (!same) {
            if (QFileInfo::exists(logo) &&
                MessageDlg(QStringLiteral("Picture File : ") + logo +
                               QStringLiteral(" exists. Do you want to replace it?"),
                           mtConfirmation, mbYesNo) != mrYes)
                return;
            // QFile::copy does not overwrite, so the old picture has to go first. If the user
            // refused above, the method has returned and the logo box keeps its former text.
            QFile::remove(logo);
            if (!QFile::copy(chosen, logo)) {
                MessageDlg(QStringLiteral("ERROR! The logo could not be copied to ") + logo, mtError, mbOK);
                return;
            }
        }
    }
    LogoFEd->setText(logo);
    Restart();
}

void TLabelForm::PageControl1Change()
{
    // The barcode choices are refreshed when their page comes up, because fields may have been
    // included or excluded on the Fields page since.
    if (PageControl1->currentWidget() == BarcodeTS)
        fillBarcodeFields();
}

void TLabelForm::PgWidthEdChange(const QString &text)
{
    // While a box is empty or holds just "." on the way to a new value, no preview is started.
    bool ok = false;
    StrToFloat(text, &ok);
    if (!text.isEmpty() && ok)
        Restart();
}

// ---- the run ----

TLabelSettings TLabelForm::CaptureLabelSettings(bool quick) const
{
    // Lengths in the settings are in inches, so centimetres are divided by 2.54: a page width of
    // 21 becomes about 8.27. The inch setting divides by 1.
    const double unit = RadioGroup2->ItemIndex() == 1 ? 2.54 : 1;
    const auto len = [&](const QLineEdit *e) { return LengthValue(e->text()) / unit; };
    TLabelSettings s;
    s.LabelW = len(WidthEd);
    s.LabelH = len(HeightEd);
    s.PitchW = len(SpaceW);
    s.PitchH = len(SpaceH);
    s.Left = len(SpaceL);
    s.Top = len(SpaceT);
    s.Across = StrToIntOrZero(NumAcross->text());
    s.Down = StrToIntOrZero(NumDown->text());
    s.Shape = LabelShape->ItemIndex();
    // The order has to match the buttons of SizeRG. With no button chosen, -1 is raised to 0,
    // which is Letter.
    const TPaper papers[] = {TPaper::Letter, TPaper::Legal, TPaper::A4, TPaper::Custom};
    s.Paper = papers[qBound(0, SizeRG->ItemIndex(), 3)];
    s.CustomSize = QSizeF(len(PgWidthEd), len(PgHeightEd));
    s.Landscape = OrientationRG->ItemIndex() == 1;
    // A quick preview starts on the first label whatever FromLabelEd says; that number applies to
    // the full preview and the print.
    s.StartLabel = quick ? 1 : FromLabelEd->value();
    s.Copies = CopiesEd->value();
    s.RecPerLabel = RecPerLabelEd->value();
    s.OneRecord = RecordScopeRG->ItemIndex() == 0;
    s.QuickPreview = quick;
    s.BodyL = len(LabelLM);
    s.BodyT = len(LabelTM);
    s.HFL = len(HFLeft);
    s.HFT = len(HFTop);
    s.LogoL = len(LogoLEd);
    s.LogoT = len(LogoTEd);
    s.FontName = FontEd->text();
    s.FontSize = StrToIntOrZero(SizeEd->text());
    s.FontStyle = FontStyle;
    s.FontColor = BodyFontColor;
    s.HFFontName = HFFontEd->text();
    s.HFFontSize = StrToIntOrZero(HFSizeEd->text());
    s.HFFontStyle = HFFontStyle;
    s.HFFontColor = HFFontColor;
    s.HFText =
        HFText->toPlainText().isEmpty() ? QStringList() : HFText->toPlainText().split(QLatin1Char('\n'));
    s.Included = Included.Entries();
    s.AllFields = FieldLst;
    s.AllFields << Space;
    s.Kinds = FieldKinds;
    s.FieldAttr = Included.Attrs();
    // The list shows in-line entries with their "+ ", while the run needs the plain column name.
    s.BarField = bare(BarCodeFieldCB->currentText());
    s.BarType = BarCodeTypeCB->currentIndex();
    s.BarSize = BarCodeWidthCB->currentIndex();
    s.BarRotation = RotationCB->currentIndex();
    s.BarReadable = ReadableCB->isChecked();
    s.BarFont = FontNameCB->currentText();
    s.SpaceNewLine = SpaceCB->isChecked();
    s.SkipBlank = SkipCB->isChecked();
    s.NoWrap = NoWrapCB->isChecked();
    // The picture width is typed in the same unit as the other lengths, so it is converted like
    // them.
    s.PictureWidth = LengthValue(PictureWidthStr) / unit;
    if (DM) {
        s.PictureFolders = {DM->CoverImageFolder, DM->GraphicDir};
        // A folder that is not set is an empty string and must not count as a place to search.
        s.PictureFolders.removeAll(QString());
        s.CoverFolder = DM->CoverImageFolder;
        s.IsbnField = DM->LibIsbnField;
        // The logo only from the library's own folders.
        const QString logo = LogoFEd->text().trimmed();
        if (!logo.isEmpty()) {
            const QString path = ResolvePicturePath(logo, logoFolders());
            // A logo that does not resolve to one of the folders is not loaded, and s.Logo stays a
            // null picture.
            if (!path.isEmpty())
                s.Logo.load(path);
        }
    }
    return s;
}

void TLabelForm::runRebuild(bool quick)
{
    // Without a query nothing is run, and the data set stays as it is.
    if (SQLQuery.isEmpty())
        return;
    TReportQueryInput in;
    // The query needs column names, so the "+ " is taken off and $SPACE is left out. With A, "+ B"
    // and $SPACE chosen, it asks for A and B.
    for (const QString &entry : Included.Entries()) {
        const QString name = bare(entry);
        if (name != Space)
            in.Included << name;
    }
    const QStringList lines =
        HFText->toPlainText().isEmpty() ? QStringList() : HFText->toPlainText().split(QLatin1Char('\n'));
    // Fields named only in the header or footer text have to be fetched too. Names that are not in
    // FieldLst are passed over, and one already included is not added twice.
    for (const QString &name : HeaderFooterFields(lines))
        if (FieldLst.contains(name) && !in.Included.contains(name))
            in.Included << name;
    in.AllFields = FieldLst;
    // Index 0 and no selection both mean no sort column from this box.
    in.OrderBy = SortByCB->currentIndex() > 0 ? SortByCB->currentText() : QString();
    in.PrintMarker = PrintCB->isChecked();
    in.PrintItemMarker = PrintCopyCB->isChecked();
    in.KeyField = KeyField;
    // The caller's sort columns, each without the blanks a list may leave after ";".
    QStringList sorts;
    // SkipEmptyParts drops empty parts but not blank ones, hence the second test. "AUTHOR; TITLE;
    // " gives AUTHOR and TITLE, joined as "AUTHOR;TITLE".
    for (const QString &f : SortField.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            sorts << f.trimmed();
    in.SortField = sorts.join(QLatin1Char(';'));
    in.IsSortAsc = IsSortAsc;
    in.SortField1Value = SortField1Value;
    in.FromCurrent = PrintFromRG->ItemIndex() == 0;
    in.QuickPreview = quick;
    // The ISBN finds a cover only for an included picture column.
    for (const QString &entry : Included.Entries())
        if (IsPictureField(FieldIndex(entry)))
            in.IsbnField = DM->LibIsbnField;
    in.HasColumn = [](const QString &t, const QString &c) { return DM->GetFieldNdx(t, c) >= 0; };
    execQuery(RebuildReportQuery(SQLQuery, in));
    LastRecord = -1;
    FirstRecord = 1;
}

bool TLabelForm::BuildLabels(bool quick, TReportDocument *doc, bool outlines)
{
    // The sheet is checked before the query is run, so unusable measures cost no database work. On
    // a false return *doc has not been touched.
    TLabelSettings s = CaptureLabelSettings(quick);
    const QString invalid = ValidateLabelSheet(s);
    if (!invalid.isEmpty()) {
        // The preview that showing the window or a template starts stays empty.
        if (!(quick && FQuietPreview))
            MessageDlg(invalid, mtError, mbOK);
        return false;
    }
    try {
        // EUnexpectedDialog has its own handler ahead of the general one so that it passes through
        // to the caller; the first handler that matches wins. Other standard exceptions end in the
        // message and a false return.
        runRebuild(quick);
    } catch (const EUnexpectedDialog &) {
        throw;
    } catch (const std::exception &) {
        MessageDlg(QStringLiteral("ERROR! Labels could not be created.\rIf your database is very large we "
                                  "suggest\rusing a Filter to select a smaller number of records."),
                   mtError, mbOK);
        return false;
    }
    const QString logo = LogoFEd->text().trimmed();
    // Warns about a logo that exists but lies outside the accepted folders, since the labels are
    // built without it. A name that leads to no file gives no warning here, and quick previews
    // skip the test.
    if (!quick && !logo.isEmpty() && QFileInfo(logo).isFile() &&
        ResolvePicturePath(logo, logoFolders()).isEmpty())
        MessageDlg(
            QStringLiteral("WARNING! The logo ") + logo +
                QStringLiteral(" is not in the library's picture folders and is left out. Choose it with "
                               "\"Select\" (Logo tab) to copy it there."),
            mtWarning, mbOK);
    // Stays empty when no data set is open; RunLabels is then called without rows.
    TReportRows rows;
    if (FClientDataSet && FClientDataSet->Active()) {
        // Controls bound to the data set are cut off while its rows are collected, so they do not
        // follow each step.
        FClientDataSet->DisableControls();
        // Starting at the current record needs a full run on the caller's query, because KeyValue
        // comes from there and not from the memo's statement. A quick preview ignores both the
        // start record and the print markers.
        rows = CollectReportRows(*FClientDataSet, !quick && !UseSQLQuery && PrintFromRG->ItemIndex() == 0,
                                 KeyField, KeyValue, !quick && PrintCB->isChecked(),
                                 !quick && PrintCopyCB->isChecked());
        FClientDataSet->EnableControls();
    }
    s.Outlines = outlines;
    QStringList notes;
    *doc = RunLabels(s, rows, [&](const QString &n) {
        // The same problem can come up on many labels, so each text is kept once. Full runs show
        // at most the first five texts.
        if (!notes.contains(n))
            notes << n;
    });
    LastDocument = *doc;
    FirstRecord = 1;
    LastRecord = 100;
    if (!notes.isEmpty() && !quick)
        MessageDlg(QStringLiteral("WARNING! Some barcodes could not be printed:\r") +
                       notes.mid(0, 5).join(QLatin1Char('\r')),
                   mtWarning, mbOK);
    // Index 0 is "NEW LABELS" and -1 is no selection, so the use is reported for stored templates
    // only.
    if (!quick && TemplateCB->currentIndex() > 0)
        DM->UIUpdateFunction(QStringLiteral("Labels"), LabelCategory, TemplateCB->currentText());
    return true;
}

void TLabelForm::QuickPreviewLabels()
{
    // Does nothing while another step holds Busy or before the field list is filled.
    if (Busy > 0 || ListBox1->count() == 0)
        return;
    if (Included.IsEmpty()) {
        MessageDlg(NoFields, mtError, mbOK);
        return;
    }
    {
        // Busy is held for the length of this block, so a preview request that arrives while the
        // labels are built, for instance during a message, is turned away by the test above.
        const auto busy = holdBusy();
        PreviewPane->RvRenderPreview1->SetRulerUnits(
            RadioGroup2->ItemIndex() == 1 ? TRenderPreview::ruCentimeters : TRenderPreview::ruInches);
        TReportDocument doc;
        // When the labels cannot be built, the pane is not given a new document.
        if (BuildLabels(true, &doc))
            PreviewPane->ShowDocument(doc);
    }
    // Puts the data set back on its first row after the run.
    if (FClientDataSet && FClientDataSet->Active())
        FClientDataSet->First();
}

// The shared path of the full preview and the print. OnPrint and OnPreview, when set, receive the
// finished document in place of the printer or the preview window.
void TLabelForm::RunLabelsTo(bool toPrinter)
{
    if (Included.IsEmpty()) {
        MessageDlg(NoFields, mtError, mbOK);
        if (PageControl1->isTabVisible(PageControl1->indexOf(FieldsTS)))
            PageControl1->setCurrentWidget(FieldsTS);
        return;
    }
    // An OnPrint handler takes the document itself, so the search for a printer is made only
    // without one.
    if (toPrinter && !OnPrint && NoPrintersInstalled()) {
        MessageDlg(NoPrinters, mtError, mbOK);
        return;
    }
    TReportDocument doc;
    // Outlines are for the screen only.
    if (!BuildLabels(false, &doc, !toPrinter))
        return;
    if (toPrinter) {
        if (OnPrint)
            OnPrint(doc);
        else
            printDocument(doc);
    } else if (OnPreview) {
        OnPreview(doc);
    } else {
        ShowFullPreview(doc, this);
    }
    if (FClientDataSet && FClientDataSet->Active())
        FClientDataSet->First();
}

void TLabelForm::QPreviewBtnClick()
{
    // Stops the timer first, so a preview that was already waiting does not repeat the one made
    // now.
    Timer1->stop();
    QuickPreviewLabels();
}

void TLabelForm::PreviewBtnClick()
{
    RunLabelsTo(false);
}

void TLabelForm::PrintBtnClick()
{
    RunLabelsTo(true);
}

// ---- saving and other buttons ----

void TLabelForm::SaveBtnClick()
{
    QString name, desc;
    // New labels get no suggested name, so "NEW LABELS" is not offered as the name of a file.
    if (!askSaveName(QStringLiteral("Label"), TempLabelFile == NewLabels ? QString() : TempLabelFile, &name,
                     &desc))
        return;
    // The record must be filled before OverlongValues, which measures what would be written. If
    // the save is given up later, the record keeps these values, but previews and prints read the
    // controls.
    ControlsToLabelRec();
    LabelRec->name = name;
    // Values past a short string: a query is refused (cut it would not run),
    // anything else is shortened on a character boundary after a warning.
    const QStringList overlong = LabelRec->OverlongValues();
    if (overlong.contains(QStringLiteral("query"))) {
        MessageDlg(QStringLiteral("ERROR! The query is longer than 255 bytes and cannot be saved with the "
                                  "labels. Save them without the view."),
                   mtError, mbOK);
        return;
    }
    if (!overlong.isEmpty() &&
        MessageDlg(QStringLiteral("WARNING! These values are longer than 255 bytes and will be shortened: ") +
                       overlong.join(QStringLiteral(", ")) + QStringLiteral(". Save anyway?"),
                   mtWarning, mbYes | mbNo) != mrYes)
        return;
    const QString file = LabelFile(name);
    // Saving a template under its own name asks as well, since its file exists.
    if (QFileInfo::exists(file) && MessageDlg(QStringLiteral("Label Template: ") + name +
                                                  QStringLiteral(" exists. Do you want to overwrite it?"),
                                              mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    QString error;
    if (!LabelRec->SaveLabel(file, &error)) {
        MessageDlg(QStringLiteral("ERROR! Could not save ") + file + QStringLiteral(": ") + error, mtError,
                   mbOK);
        return;
    }
    // The template is added to the category after its file has been written, so a failed save
    // leaves no entry without a file. TempLabelFile changes last, and later saves then suggest the
    // new name.
    DM->AddLabel(LabelCategory, name, desc);
    TempLabelFile = name;
    showSaved(name, QStringLiteral("Labels"));
}

void TLabelForm::BitBtn9Click()
{
    openOrganize(true);
    // Templates may have been changed in the organizer, so the list is read again.
    FillTemplateList();
}

// For a template SPINE the name passed is "SPINE.lab", which makes the picture "SPINE.lab.jpg".
// The fourth argument is the name that labels not yet saved would have, so that they can be told
// apart.
void TLabelForm::BitBtn3Click()
{
    // Named after the template file, "<whole name>.jpg", where the main
    // window and the catalogue dialogs look for it.
    CreatePreviewImage(
        PreviewPane, DM->LibraryDataFolder(), TempLabelFile + QStringLiteral(".lab"),
        NewLabels + QStringLiteral(".lab"),
        QStringLiteral("Captured image of the Labels Preview will be displayed in main window."));
}
