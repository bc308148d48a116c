#include "LabelForm.h"

#include "Barcode.h"
#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FontColorDialog.h"
#include "FormatSettings.h"
#include "LabelStock.h"
#include "LayoutFiles.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "ReportQuery.h"
#include "ReportRender.h"
#include "ReportWindow.h"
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
#include <QVBoxLayout>

namespace {
const QString NewLabels = QStringLiteral("NEW LABELS");
const QString CustomQuery = QStringLiteral("Custom Query");
const QString Space = QStringLiteral("$SPACE");
const QString NoFields = QStringLiteral("ERROR! No data fields selected.");
const QString NoPrinters = QStringLiteral("ERROR! No printers found on this system.");

bool isInline(const QString &e)
{
    return e.startsWith(QLatin1String("+ "));
}
QString bare(const QString &e)
{
    return isInline(e) ? e.mid(2) : e;
}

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

QColor fromColorRef(qint32 c)
{
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}
qint32 toColorRef(const QColor &c)
{
    return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// A sheet of paper w by h pixels, turned down at a corner, with a caption.
QLabel *pagePicture(QWidget *parent, int w, int h, const QString &caption)
{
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
        f.setPixelSize(qMax(7, w / 5));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(1, 1 + fold, w, h - fold), Qt::AlignCenter, caption);
    }
    p.end();
    auto *l = new QLabel(parent);
    l->setPixmap(pix);
    return l;
}

void setReadOnlyLook(QLineEdit *e, bool readOnly)
{
    e->setReadOnly(readOnly);
    e->setBackgroundRole(readOnly ? QPalette::Button : QPalette::Base);
    e->setStyleSheet(readOnly ? QStringLiteral("QLineEdit { background: palette(button); }") : QString());
}
} // namespace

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
    : QDialog(owner), LabelRec(std::make_unique<TLabelRec>()),
      FClientDataSet(DM ? DM->ClientDataSet1 : nullptr)
{
    setObjectName(QStringLiteral("LabelForm"));
    setWindowTitle(QStringLiteral("Print Labels"));
    resize(968, 680);
    ApplyReportWindowStyle(this);
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top, 0);
    PageControl1 = new QTabWidget(this);
    top->addWidget(PageControl1, 1);
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TLabelForm::Timer1Timer);
    const auto page = [&](QWidget *&w, const QString &caption) {
        w = new QWidget(PageControl1);
        PageControl1->addTab(w, caption);
        return w;
    };
    const auto restartOn = [this](QLineEdit *e) {
        connect(e, &QLineEdit::textChanged, this, &TLabelForm::PgWidthEdChange);
    };

    // Main
    {
        auto *f = new QFormLayout(page(MainTS, QStringLiteral("Main")));
        RepCatEd = new QLineEdit(MainTS);
        RepCatEd->setReadOnly(true);
        f->addRow(QStringLiteral("Category :"), RepCatEd);
        TemplateCB = new QComboBox(MainTS);
        f->addRow(QStringLiteral("Labels :"), TemplateCB);
        LabDescLabel = new QLabel(MainTS);
        LabDescLabel->setWordWrap(true);
        f->addRow(QString(), LabDescLabel);
        auto *opts = new QHBoxLayout;
        PrintFromRG =
            new TRadioGroup(QStringLiteral("Record :"),
                            {QStringLiteral("From Current"), QStringLiteral("From First")}, 1, MainTS);
        RecordScopeRG =
            new TRadioGroup(QStringLiteral("Print :"),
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
        connect(TemplateCB, &QComboBox::activated, this, &TLabelForm::TemplateCBClick);
        for (TRadioGroup *g : {PrintFromRG, RecordScopeRG})
            connect(g, &TRadioGroup::Click, this, [this] {
                BarcodeScopeGB->hide();
                Restart();
            });
        for (QCheckBox *c : {PrintCB, PrintCopyCB})
            connect(c, &QCheckBox::toggled, this, &TLabelForm::Restart);
        for (QSpinBox *s : {CopiesEd, FromLabelEd, RecPerLabelEd})
            connect(s, &QSpinBox::valueChanged, this, &TLabelForm::Restart);
    }
    // Database
    {
        auto *l = new QVBoxLayout(page(DatabaseTS, QStringLiteral("Database")));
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
    // Fields
    {
        auto *l = new QHBoxLayout(page(FieldsTS, QStringLiteral("Fields")));
        auto *c1 = new QVBoxLayout;
        c1->addWidget(new QLabel(QStringLiteral("All Fields:"), FieldsTS));
        ListBox1 = new QListWidget(FieldsTS);
        c1->addWidget(ListBox1);
        l->addLayout(c1, 2);
        auto *btns = new QVBoxLayout;
        const auto btn = [&](QPushButton *&b, const QString &text, const QString &hint,
                             void (TLabelForm::*slot)()) {
            b = new QPushButton(text, FieldsTS);
            b->setToolTip(hint);
            btns->addWidget(b);
            connect(b, &QPushButton::clicked, this, slot);
        };
        btn(IncludeBtn, QStringLiteral(">"), QStringLiteral("Include Selected Field"),
            &TLabelForm::IncludeBtnClick);
        btn(InLineBtn, QStringLiteral("+>"), QStringLiteral("Include In The Same Line"),
            &TLabelForm::InLineBtnClick);
        btn(IncAllBtn, QStringLiteral(">>"), QStringLiteral("Include All Fields"),
            &TLabelForm::IncAllBtnClick);
        btn(ExcludeBtn, QStringLiteral("<"), QStringLiteral("Exclude Selected Field"),
            &TLabelForm::ExcludeBtnClick);
        btn(ExAllBtn, QStringLiteral("<<"), QStringLiteral("Exclude All Fields"), &TLabelForm::ExAllBtnClick);
        btn(MoveUpBtn, QStringLiteral("Up"), QStringLiteral("Move Up"), &TLabelForm::MoveUpBtnClick);
        btn(MoveDownBtn, QStringLiteral("Down"), QStringLiteral("Move Down"), &TLabelForm::MoveDownBtnClick);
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
                                 {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")},
                                 0, FieldsTS);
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
        connect(ListBox1, &QListWidget::itemClicked, this, &TLabelForm::UpdateFieldButtons);
        connect(ListBox2, &QListWidget::itemClicked, this, &TLabelForm::ListBox2Click);
        for (QCheckBox *c : {BoldCB, ItalicCB, UnderlineCB})
            connect(c, &QCheckBox::clicked, this, [this] {
                ApplyFieldAttributes();
                Restart();
            });
        connect(JustRG, &TRadioGroup::Click, this, [this] {
            ApplyFieldAttributes();
            Restart();
        });
        connect(PicWEd, &QLineEdit::textEdited, this, &TLabelForm::PicWEdChange);
        for (QCheckBox *c : {SpaceCB, SkipCB, NoWrapCB})
            connect(c, &QCheckBox::toggled, this, &TLabelForm::Restart);
    }
    // Page
    {
        auto *l = new QVBoxLayout(page(PageTS, QStringLiteral("Page")));
        l->addWidget(new QLabel(QStringLiteral("Page Settings :"), PageTS));
        auto *size = new QGroupBox(QStringLiteral("Page Size in Units"), PageTS);
        auto *sf = new QFormLayout(size);
        PgWidthEd = numberBox(size);
        PgHeightEd = numberBox(size);
        sf->addRow(QStringLiteral("Width:"), PgWidthEd);
        sf->addRow(QStringLiteral("Height:"), PgHeightEd);
        l->addWidget(size);
        auto *row = new QHBoxLayout;
        SizeRG = new TRadioGroup(QStringLiteral("Page Size"),
                                 {QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("A4"),
                                  QStringLiteral("Custom")},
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
        Image2->hide();
        Image4->hide();
        l->addStretch();
        connect(SizeRG, &TRadioGroup::Click, this, &TLabelForm::SizeRGClick);
        connect(OrientationRG, &TRadioGroup::Click, this, &TLabelForm::OrientationRGClick);
        connect(RadioGroup2, &TRadioGroup::Click, this, &TLabelForm::RadioGroup2Click);
        restartOn(PgWidthEd);
        restartOn(PgHeightEd);
    }
    // Label Type
    {
        auto *l = new QVBoxLayout(page(LabelTypeTS, QStringLiteral("Label Type")));
        l->addWidget(new QLabel(QStringLiteral("Label Settings :"), LabelTypeTS));
        auto *row = new QHBoxLayout;
        LabelType = new TRadioGroup(QStringLiteral("LabelType"),
                                    {QStringLiteral("North America (Avery, ...)"),
                                     QStringLiteral("Europe (Avery, ...)"), QStringLiteral("Specialized"),
                                     QStringLiteral("Custom")},
                                    0, LabelTypeTS);
        LabelShape = new TRadioGroup(
            QStringLiteral("Shape"),
            {QStringLiteral("Round Rect."), QStringLiteral("Rectangle"), QStringLiteral("Round")}, 0,
            LabelTypeTS);
        row->addWidget(LabelType);
        row->addWidget(LabelShape);
        l->addLayout(row);
        AveryType = new QComboBox(LabelTypeTS);
        AveryType->setToolTip(QStringLiteral("AVERY Label Type"));
        l->addWidget(AveryType);
        auto *grid = new QHBoxLayout;
        const auto group = [&](const QString &caption, QLineEdit *&a, const QString &ca, QLineEdit *&b,
                               const QString &cb, const char *pattern) {
            auto *g = new QGroupBox(caption, LabelTypeTS);
            auto *f = new QFormLayout(g);
            a = numberBox(g, pattern);
            b = numberBox(g, pattern);
            f->addRow(ca, a);
            f->addRow(cb, b);
            grid->addWidget(g);
            restartOn(a);
            restartOn(b);
        };
        group(QStringLiteral("Number Of Labels On One Page"), NumAcross, QStringLiteral("Across:"), NumDown,
              QStringLiteral("Down:"), "[0-9]*");
        group(QStringLiteral("Label Size [Units]"), WidthEd, QStringLiteral("Width:"), HeightEd,
              QStringLiteral("Height:"), "[0-9.]*");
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
    // Body
    {
        auto *l = new QVBoxLayout(page(BodyTS, QStringLiteral("Body")));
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
        for (QLineEdit *e : {FontEd, StyleEd, SizeEd})
            e->setReadOnly(true);
        ff->addRow(QStringLiteral("Font Name:"), FontEd);
        ff->addRow(QStringLiteral("Font Style:"), StyleEd);
        ff->addRow(QStringLiteral("Font Size:"), SizeEd);
        FontBtn = new QPushButton(QStringLiteral("Change Font"), fg);
        ff->addRow(FontBtn);
        l->addWidget(fg);
        l->addStretch();
        restartOn(LabelLM);
        restartOn(LabelTM);
        connect(FontBtn, &QPushButton::clicked, this, &TLabelForm::FontBtnClick);
    }
    // Header/Footer
    {
        auto *l = new QVBoxLayout(page(HFTS, QStringLiteral("Header/Footer")));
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
        restartOn(HFLeft);
        restartOn(HFTop);
        connect(HFText, &QPlainTextEdit::textChanged, this, &TLabelForm::Restart);
        connect(HFText, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            HeaderMenuPopup();
            HeaderMenu->popup(HFText->mapToGlobal(p));
        });
        connect(BitBtn7, &QPushButton::clicked, this, &TLabelForm::BitBtn7Click);
    }
    // Logo
    {
        auto *l = new QFormLayout(page(LogoTS, QStringLiteral("Logo")));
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
    // Barcode
    {
        auto *l = new QFormLayout(page(BarcodeTS, QStringLiteral("Barcode")));
        l->addRow(new QLabel(QStringLiteral("Bar Code Settings :"), BarcodeTS));
        BarCodeFieldCB = new QComboBox(BarcodeTS);
        BarCodeTypeCB = new QComboBox(BarcodeTS);
        BarCodeTypeCB->addItems(BarcodeTypeNames());
        FontNameCB = new QComboBox(BarcodeTS);
        FontNameCB->addItems(QFontDatabase::families());
        BarCodeWidthCB = new QComboBox(BarcodeTS);
        for (int i = 1; i <= 8; ++i)
            BarCodeWidthCB->addItem(QString::number(i));
        RotationCB = new QComboBox(BarcodeTS);
        RotationCB->addItems({QStringLiteral("0"), QStringLiteral("90 degrees"),
                              QStringLiteral("180 degrees"), QStringLiteral("270 degrees")});
        ReadableCB = new QCheckBox(QStringLiteral("Text Readable"), BarcodeTS);
        ReadableCB->setChecked(true);
        FontScaleEd = numberBox(BarcodeTS, "[0-9]{0,3}");
        HeightScaleEd = numberBox(BarcodeTS, "[0-9]{0,3}");
        FontScaleEd->setText(QStringLiteral("100"));
        HeightScaleEd->setText(QStringLiteral("100"));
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
    connect(PageControl1, &QTabWidget::currentChanged, this, &TLabelForm::PageControl1Change);

    // Right-hand panel
    auto *side = new QVBoxLayout;
    top->addLayout(side);
    const auto sideBtn = [&](QPushButton *&b, const QString &text, void (TLabelForm::*slot)()) {
        b = new QPushButton(text, this);
        side->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    sideBtn(BitBtn9, QStringLiteral("Organize Labels"), &TLabelForm::BitBtn9Click);
    sideBtn(BitBtn3, QStringLiteral("Create Labels Image"), &TLabelForm::BitBtn3Click);
    sideBtn(DesignBtn, QStringLiteral("Design Labels"), &TLabelForm::DesignBtnClick);
    sideBtn(CancelBtn, QStringLiteral("Cancel Design"), &TLabelForm::CancelBtnClick);
    sideBtn(SaveBtn, QStringLiteral("Save Labels"), &TLabelForm::SaveBtnClick);
    SaveViewCB = new QCheckBox(QStringLiteral("Save with View"), this);
    side->addWidget(SaveViewCB);
    sideBtn(PreviewBtn, QStringLiteral("Preview Labels"), &TLabelForm::PreviewBtnClick);
    sideBtn(QPreviewBtn, QStringLiteral("Quick Preview"), &TLabelForm::QPreviewBtnClick);
    side->addStretch();
    sideBtn(BitBtn1, QStringLiteral("Close"), nullptr);
    disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
    sideBtn(BitBtn2, QStringLiteral("Web Help"), &TLabelForm::BitBtn2Click);
    sideBtn(SelectBtn, QStringLiteral("Select Printer"), &TLabelForm::SelectBtnClick);
    sideBtn(PrintBtn, QStringLiteral("Print Labels"), &TLabelForm::PrintBtnClick);
    AutoUpdateCB = new QCheckBox(QStringLiteral("Auto Update"), this);
    AutoUpdateCB->hide();
    side->addWidget(AutoUpdateCB);
    CancelBtn->hide();
    SaveBtn->hide();
    SaveViewCB->hide();

    PreviewPane = new TPreviewPane(QuickPreviewNotice(QStringLiteral("Preview Labels")), this);
    root->addWidget(PreviewPane, 1);
}

TLabelForm::~TLabelForm()
{
    if (DM && DM->TmpClientDataSet)
        DM->TmpClientDataSet->SetIndexFieldNames(QString());
}

void TLabelForm::SetClientDataSet(TClientDataSet *cd)
{
    FClientDataSet = cd;
    FClientDataSet0 = cd;
}

QString TLabelForm::LabelFile(const QString &name) const
{
    return DM->LibraryDataFolder() + name + QStringLiteral(".lab");
}

bool TLabelForm::UsesPrintMarkers() const
{
    return PrintCB->isChecked() || PrintCopyCB->isChecked();
}
bool TLabelForm::IsPictureField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('G');
}
bool TLabelForm::IsMemoField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('M');
}
bool TLabelForm::IsNumericField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('N');
}

int TLabelForm::fieldIndex(const QString &entry) const
{
    return int(FieldLst.indexOf(bare(entry)));
}

QList<QLineEdit *> TLabelForm::lengthBoxes() const
{
    return {PgWidthEd, PgHeightEd, WidthEd, HeightEd, SpaceW,  SpaceH,  SpaceL, SpaceT,
            LabelLM,   LabelTM,    HFLeft,  HFTop,    LogoLEd, LogoTEd, PicWEd};
}

// ---- show and close ----

void TLabelForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TLabelForm::closeEvent(QCloseEvent *e)
{
    if (DM)
        SaveWindowPlacement(DM->LibraryDataFolder() + QStringLiteral("prt.wnd"), this);
    QDialog::closeEvent(e);
}

void TLabelForm::FormShow()
{
    FIsLoading = true;
    FirstRecord = 1;
    PictureWidthStr = QStringLiteral("2.0");
    LastRecord = FirstRecord + 100 - 1;
    ApplyFormFont(this, DM->FontLarge);
    FillTemplateList();
    if (FontNameCB->findText(QStringLiteral("Arial")) >= 0)
        FontNameCB->setCurrentIndex(FontNameCB->findText(QStringLiteral("Arial")));
    BarCodeTypeCB->setCurrentIndex(btCode39);
    LoadTemplate();
    RefreshFieldLists();
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    if (ListBox2->count() > 0)
        ListBox2->setCurrentRow(0);
    UpdateFieldButtons();
    const int orientation = OrientationRG->ItemIndex();
    ++Busy;
    SizeRGClick();
    ApplyLabelType();
    --Busy;
    OrientationRG->SetItemIndex(orientation);
    PicWEd->setText(PictureWidthStr);
    PageControl1->setTabVisible(PageControl1->indexOf(MainTS), ShowTempTab);
    BarcodeScopeGB->hide();
    if (TempLabelFile == NewLabels)
        DesignBtnClick();
    else
        setDesignMode(false);
    if (DM->UserLevel == ulEasy && LabelCategory != CustomQuery)
        PageControl1->setTabVisible(PageControl1->indexOf(DatabaseTS), false);
    PrintFromRG->setEnabled(!KeyField.isEmpty());
    Timer1->stop();
    FQuietPreview = true;
    QuickPreviewLabels();
    FQuietPreview = false;
    FIsLoading = false;
    LoadWindowPlacement(DM->LibraryDataFolder() + QStringLiteral("prt.wnd"), this);
}

void TLabelForm::FillTemplateList()
{
    QStringList names;
    DM->GetLabelNames(&names, LabelCategory);
    TemplateCB->clear();
    TemplateCB->addItem(NewLabels);
    TemplateCB->addItems(names);
    TemplateCB->setCurrentIndex(TemplateCB->findText(TempLabelFile));
    RepCatEd->setText(LabelCategory);
    LabDescLabel->setText(DM->GetLabelDesc(LabelCategory, TempLabelFile));
    names.clear();
    DM->GetCustomViewNames(&names, QStringLiteral("VIEWS"));
    CustViewsCB->clear();
    CustViewsCB->addItems(names);
    CustViewsCB->setCurrentIndex(-1);
}

void TLabelForm::setDesignMode(bool design)
{
    for (QWidget *p : {DatabaseTS, FieldsTS, PageTS, LabelTypeTS, BodyTS, HFTS, LogoTS, BarcodeTS})
        PageControl1->setTabVisible(PageControl1->indexOf(p), design);
    if (design) {
        if (LabelCategory != CustomQuery)
            PageControl1->setTabVisible(PageControl1->indexOf(DatabaseTS), false);
        PageControl1->setCurrentWidget(LabelCategory == CustomQuery ? DatabaseTS : FieldsTS);
        SaveViewCB->setVisible(LabelCategory != CustomQuery);
        SaveViewCB->setChecked(LabelCategory != CustomQuery && IsFromMainWindow);
        if (ListBox2->count() > 0) {
            ListBox2->setCurrentRow(0);
            ListBox2Click();
        }
    } else {
        PageControl1->setCurrentWidget(MainTS);
        SaveViewCB->hide();
    }
    SaveBtn->setVisible(design);
    CancelBtn->setVisible(design);
    DesignBtn->setVisible(!design);
}

void TLabelForm::DesignBtnClick()
{
    setDesignMode(true);
}

void TLabelForm::CancelBtnClick()
{
    setDesignMode(false);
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
    ++Busy;
    try {
        ListBox2->clear();
        LabelRec = std::make_unique<TLabelRec>();
        RefreshFieldLists();
        SizeRGClick();
        OrientationRG->SetItemIndex(0);
        PicWEd->setText(PictureWidthStr);
        LoadTemplate();
        ApplyLabelType();
        UpdateFieldButtons();
    } catch (...) {
        --Busy;
        throw;
    }
    --Busy;
}

void TLabelForm::LoadTemplate()
{
    const QString file = LabelFile(TempLabelFile);
    UseSQLQuery = false;
    ++Busy;
    if (TempLabelFile != NewLabels && QFileInfo(file).isFile()) {
        if (!LabelRec->LoadLabel(file)) {
            MessageDlg(QStringLiteral("ERROR! Could not load Labels from ") + file + QStringLiteral(" file."),
                       mtError, mbOK);
            --Busy;
            return;
        }
        QString view = LabelRec->SQL, viewSQL;
        if (!view.isEmpty())
            DM->LoadCustomView(viewSQL, view, QStringLiteral("VIEWS"));
        UseSQLQuery = !viewSQL.isEmpty();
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
    LabelTypeClick();
    if (AveryType->count() > 0)
        AveryType->setCurrentIndex(0);
    AveryTypeChange();
    LabelRecToControls();
    if (TempLabelFile == NewLabels && ListBox2->count() == 0) {
        for (int i = 0; i < qMin(3, ListBox1->count()); ++i) {
            ListBox2->addItem(ListBox1->item(i)->text());
            LabelRec->InsertAttr(i, QStringLiteral("    "));
        }
        fillBarcodeFields();
    }
    --Busy;
}

// ---- data source and field lists ----

void TLabelForm::execLabelQuery(const QString &sql)
{
    LastQuery = sql;
    // Stored statements (a view, the query of a template) run read-only.
    if (UseSQLQuery)
        DM->ExecQueryReadOnly(DM->TmpClientDataSet, sql);
    else
        DM->ExecQueryTmp(sql);
    FClientDataSet = DM->TmpClientDataSet;
    FClientDataSet->First();
}

void TLabelForm::runProbe()
{
    if (!SQLQuery.isEmpty())
        execLabelQuery(ReportProbeQuery(SQLQuery));
}

void TLabelForm::RefreshFieldLists()
{
    if (!SQLQuery0.isEmpty() && !UseSQLQuery)
        SQLQuery = SQLQuery0;
    else if (UseSQLQuery)
        SQLQuery = SQLQueryMemo->toPlainText();
    runProbe();
    BuildFieldList();
    for (int i = ListBox2->count() - 1; i >= 0; --i)
        if (fieldIndex(ListBox2->item(i)->text()) < 0 && bare(ListBox2->item(i)->text()) != Space) {
            delete ListBox2->takeItem(i);
            LabelRec->DeleteAttr(i);
        }
}

void TLabelForm::BuildFieldList()
{
    if (!SQLQuery.isEmpty() &&
        (!FClientDataSet || !FClientDataSet->Active() || FClientDataSet->FieldCount() == 0))
        runProbe();
    SortByCB->clear();
    SortByCB->addItem(QStringLiteral("NONE"));
    ListBox1->clear();
    FieldLst.clear();
    FieldKinds.clear();
    bool print = false, printItem = false;
    if (FClientDataSet && FClientDataSet->Active())
        for (int i = 0; i < FClientDataSet->FieldCount(); ++i) {
            const TField *f = FClientDataSet->Fields(i);
            const QString name = f->FieldName();
            QChar k = QLatin1Char('T');
            if (f->IsNumeric())
                k = QLatin1Char('N');
            else if (f->DataType() == FieldType::Memo)
                k = QLatin1Char('M');
            else if (f->DataType() == FieldType::Date)
                k = QLatin1Char('D');
            else if (name == DM->ItemPictureField || name == DM->PatronPictureField)
                k = QLatin1Char('G');
            if (name == QLatin1String("IDNO_1"))
                continue;
            FieldLst << name;
            FieldKinds << k;
            ListBox1->addItem(name);
            print = print || name == QLatin1String("PRINT");
            printItem = printItem || name == QLatin1String("PRINT_ITEM");
            if (k != QLatin1Char('M'))
                SortByCB->addItem(name);
        }
    ListBox1->addItem(Space);
    ListBox1->setCurrentRow(0);
    PrintCB->setVisible(!HidePrintMarkers && print);
    PrintCopyCB->setVisible(!HidePrintMarkers && printItem);
    if (HidePrintMarkers || !print)
        PrintCB->setChecked(false);
    if (HidePrintMarkers || !printItem)
        PrintCopyCB->setChecked(false);
    SortByCB->setCurrentIndex(0);
}

void TLabelForm::CustViewsCBClick()
{
    if (CustViewsCB->count() == 0 || CustViewsCB->currentIndex() < 0)
        return;
    ListBox2->clear();
    QString sql;
    DM->LoadCustomView(sql, CustViewsCB->currentText(), QStringLiteral("VIEWS"));
    SQLQueryMemo->setPlainText(sql);
    BitBtn6Click();
}

void TLabelForm::BitBtn6Click()
{
    SQLQuery = SQLQueryMemo->toPlainText();
    runProbe();
    BuildFieldList();
    for (int i = ListBox2->count() - 1; i >= 0; --i) {
        bool listed = false;
        for (int j = 0; j < ListBox1->count() && !listed; ++j)
            listed = ListBox1->item(j)->text() == ListBox2->item(i)->text();
        if (!listed)
            delete ListBox2->takeItem(i);
    }
    if (ListBox2->count() == 0 && ListBox1->count() > 0) {
        ListBox1->setCurrentRow(0);
        IncludeBtnClick();
    }
}

void TLabelForm::BitBtn10Click()
{
    std::unique_ptr<QDialog> w(CreateRegisteredWindow(QStringLiteral("TCustomViewForm"), this));
    if (!w) {
        MessageDlg(QStringLiteral("This window is not available in this program."), mtInformation, mbOK);
        return;
    }
    ShowModalForm(w.get());
    QStringList names;
    DM->GetCustomViewNames(&names, QStringLiteral("VIEWS"));
    CustViewsCB->clear();
    CustViewsCB->addItems(names);
    CustViewsCB->setCurrentIndex(-1);
}

// ---- included fields ----

void TLabelForm::IncludeBtnClick()
{
    QListWidgetItem *src = ListBox1->currentItem();
    if (!src)
        return;
    int target = ListBox2->currentRow() + 1;
    while (target < ListBox2->count() && isInline(ListBox2->item(target)->text()))
        ++target;
    target = qMin(target, ListBox2->count());
    ListBox2->insertItem(target, src->text());
    LabelRec->InsertAttr(target, QStringLiteral("    "));
    ListBox2->setCurrentRow(target);
    if (ListBox1->currentRow() + 1 < ListBox1->count())
        ListBox1->setCurrentRow(ListBox1->currentRow() + 1);
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

void TLabelForm::InLineBtnClick()
{
    const int at = ListBox2->currentRow();
    QListWidgetItem *src = ListBox1->currentItem();
    if (at < 0 || !src)
        return;
    const QString sel = ListBox2->item(at)->text();
    const int selIdx = isInline(sel) ? -1 : fieldIndex(sel);
    if (IsMemoField(selIdx) || IsPictureField(selIdx))
        return;
    const int srcIdx = fieldIndex(src->text());
    if (!IsMemoField(srcIdx) && !IsPictureField(srcIdx)) {
        ListBox2->insertItem(at + 1, QStringLiteral("+ ") + src->text());
        LabelRec->InsertAttr(at + 1, QStringLiteral("    "));
        ListBox2->setCurrentRow(at + 1);
        if (ListBox1->currentRow() + 1 < ListBox1->count())
            ListBox1->setCurrentRow(ListBox1->currentRow() + 1);
    }
    ListBox2Click();
    Restart();
}

void TLabelForm::IncAllBtnClick()
{
    ListBox2->clear();
    LabelRec->ClearAttr();
    for (int i = 0; i < ListBox1->count(); ++i)
        ListBox2->addItem(ListBox1->item(i)->text());
    UpdateFieldButtons();
    if (ListBox2->count() > 0)
        ListBox2->setCurrentRow(0);
    ListBox2Click();
    Restart();
}

void TLabelForm::ExcludeBtnClick()
{
    const int at = ListBox2->currentRow();
    if (at < 0)
        return;
    const bool main = !isInline(ListBox2->item(at)->text());
    delete ListBox2->takeItem(at);
    LabelRec->DeleteAttr(at);
    while (main && at < ListBox2->count() && isInline(ListBox2->item(at)->text())) {
        delete ListBox2->takeItem(at);
        LabelRec->DeleteAttr(at);
    }
    if (ListBox2->count() > 0)
        ListBox2->setCurrentRow(qMin(at, ListBox2->count() - 1));
    UpdateFieldButtons();
    Restart();
}

void TLabelForm::ExAllBtnClick()
{
    ListBox2->clear();
    LabelRec->ClearAttr();
    UpdateFieldButtons();
    Restart();
}

void TLabelForm::moveGroup(int from, int count, int to)
{
    while (LabelRec->FieldAttr.size() < ListBox2->count())
        LabelRec->FieldAttr << QStringLiteral("    ");
    QStringList texts, attrs;
    for (int i = 0; i < count; ++i) {
        texts << ListBox2->item(from)->text();
        delete ListBox2->takeItem(from);
        attrs << LabelRec->GetFieldAttr(from);
        LabelRec->DeleteAttr(from);
    }
    for (int i = 0; i < count; ++i) {
        ListBox2->insertItem(to + i, texts[i]);
        LabelRec->InsertAttr(to + i, attrs[i]);
    }
    ListBox2->setCurrentRow(to);
}

void TLabelForm::MoveUpBtnClick()
{
    const int p = ListBox2->currentRow();
    if (p < 1)
        return;
    if (isInline(ListBox2->item(p)->text())) {
        if (isInline(ListBox2->item(p - 1)->text())) {
            // Two entries of one line change places; the attributes stay with the positions.
            QListWidgetItem *it = ListBox2->takeItem(p);
            ListBox2->insertItem(p - 1, it);
            ListBox2->setCurrentRow(p - 1);
        }
    } else {
        int end = p + 1;
        while (end < ListBox2->count() && isInline(ListBox2->item(end)->text()))
            ++end;
        int q = p - 1;
        while (q >= 0 && isInline(ListBox2->item(q)->text()))
            --q;
        if (q >= 0)
            moveGroup(p, end - p, q);
    }
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

void TLabelForm::MoveDownBtnClick()
{
    const int p = ListBox2->currentRow();
    if (p < 0 || p >= ListBox2->count() - 1)
        return;
    if (isInline(ListBox2->item(p)->text())) {
        if (isInline(ListBox2->item(p + 1)->text())) {
            QListWidgetItem *it = ListBox2->takeItem(p);
            ListBox2->insertItem(p + 1, it);
            ListBox2->setCurrentRow(p + 1);
        }
    } else {
        int end = p + 1;
        while (end < ListBox2->count() && isInline(ListBox2->item(end)->text()))
            ++end;
        if (end < ListBox2->count()) {
            int next = end + 1;
            while (next < ListBox2->count() && isInline(ListBox2->item(next)->text()))
                ++next;
            moveGroup(p, end - p, p + (next - end));
        }
    }
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

void TLabelForm::ListBox2Click()
{
    PicWEd->setVisible(true);
    const int i = ListBox2->currentRow();
    if (i < 0)
        return;
    const bool inl = isInline(ListBox2->item(i)->text());
    GroupBox20->setVisible(!inl);
    JustRG->setVisible(!inl);
    if (inl)
        return;
    BoldCB->setProperty("Tag", 1);
    BoldCB->setChecked(LabelRec->GetFieldBold(i) == QLatin1Char('B'));
    ItalicCB->setChecked(LabelRec->GetFieldItalic(i) == QLatin1Char('I'));
    UnderlineCB->setChecked(LabelRec->GetFieldUnderline(i) == QLatin1Char('U'));
    const QChar j = LabelRec->GetFieldJust(i);
    JustRG->SetItemIndex(j == QLatin1Char('C') ? 1 : j == QLatin1Char('R') ? 2 : 0);
    BoldCB->setProperty("Tag", 0);
}

void TLabelForm::ApplyFieldAttributes()
{
    const int i = ListBox2->currentRow();
    if (i < 0 || i >= ListBox2->count() || BoldCB->property("Tag").toInt() != 0)
        return;
    LabelRec->SetFieldBold(i, BoldCB->isChecked() ? QLatin1Char('B') : QLatin1Char(' '));
    LabelRec->SetFieldItalic(i, ItalicCB->isChecked() ? QLatin1Char('I') : QLatin1Char(' '));
    LabelRec->SetFieldUnderline(i, UnderlineCB->isChecked() ? QLatin1Char('U') : QLatin1Char(' '));
    const int j = JustRG->ItemIndex();
    if (j >= 0)
        LabelRec->SetFieldJust(i, QStringLiteral("LCR")[j]);
}

void TLabelForm::UpdateFieldButtons()
{
    const bool all = ListBox1->count() > 0, inc = ListBox2->count() > 0;
    IncludeBtn->setEnabled(all);
    IncAllBtn->setEnabled(all);
    for (QPushButton *b :
         {ExcludeBtn, ExAllBtn, MoveUpBtn, MoveDownBtn, InLineBtn, PrintBtn, PreviewBtn, SaveBtn})
        b->setEnabled(inc);
    if (inc) {
        const int src = ListBox1->currentItem() ? fieldIndex(ListBox1->currentItem()->text()) : -1;
        const QListWidgetItem *sel = ListBox2->currentItem();
        const int dst = sel && !isInline(sel->text()) ? fieldIndex(sel->text()) : -1;
        if (IsMemoField(src) || IsPictureField(src) || IsMemoField(dst) || IsPictureField(dst))
            InLineBtn->setEnabled(false);
    }
}

void TLabelForm::PicWEdChange()
{
    PictureWidthStr = PicWEd->text();
    Restart();
}

// ---- the layout record and the controls ----

void TLabelForm::showIncludedFields()
{
    ListBox2->clear();
    for (const QString &f : LabelRec->fields)
        if (!f.isEmpty())
            ListBox2->addItem(f);
}

void TLabelForm::fillBarcodeFields()
{
    const QString was = BarCodeFieldCB->currentText();
    BarCodeFieldCB->clear();
    BarCodeFieldCB->addItem(QStringLiteral("NONE"));
    for (int i = 0; i < ListBox2->count(); ++i)
        BarCodeFieldCB->addItem(ListBox2->item(i)->text());
    const int at = BarCodeFieldCB->findText(was);
    BarCodeFieldCB->setCurrentIndex(at < 0 ? 0 : at);
}

void TLabelForm::LabelRecToControls()
{
    ++Busy;
    const TLabelRec &r = *LabelRec;
    OrientationRG->SetItemIndex(r.pgOrient);
    LabelType->SetItemIndex(qBound(0, int(r.labelType), 3));
    LabelShape->SetItemIndex(r.labelShape);
    if (AveryType->findText(r.averyName) >= 0)
        AveryType->setCurrentIndex(AveryType->findText(r.averyName));
    const QList<QPair<QLineEdit *, QString>> lengths = {
        {WidthEd, r.labelW}, {HeightEd, r.labelH}, {SpaceW, r.gapH},      {SpaceH, r.gapV},
        {SpaceL, r.marginL}, {SpaceT, r.marginT},  {LabelLM, r.bodyL},    {LabelTM, r.bodyT},
        {HFLeft, r.HFLeft},  {HFTop, r.HFTop},     {LogoLEd, r.LogoLeft}, {LogoTEd, r.LogoTop}};
    for (const auto &p : lengths)
        p.first->setText(NormalizeDecimalText(p.second));
    NumAcross->setText(r.across);
    NumDown->setText(r.down);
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
    showIncludedFields();
    RadioGroup2->setProperty("Tag", 1);
    RadioGroup2->SetItemIndex(r.units ? 1 : 0);
    RadioGroup2->setProperty("Tag", 0);
    BodyFontColor = fromColorRef(r.FontColor);
    HFFontColor = fromColorRef(r.HFFontColor);
    PgWidthEd->setText(NormalizeDecimalText(r.pgWidth));
    PgHeightEd->setText(NormalizeDecimalText(r.pgHeight));
    FPageWidth = LengthValue(PgWidthEd->text());
    FPageHeight = LengthValue(PgHeightEd->text());
    if (SizeRG->ItemIndex() == r.pgSize)
        SizeRGClick();
    else
        SizeRG->SetItemIndex(qBound(0, int(r.pgSize), 3));
    RecPerLabelEd->setValue(qBound(1, int(r.RecPerLabel), 99));
    BarCodeFieldCB->clear();
    BarCodeFieldCB->addItem(QStringLiteral("NONE"));
    for (int i = 0; i < ListBox2->count(); ++i)
        BarCodeFieldCB->addItem(ListBox2->item(i)->text());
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
    r.fields.clear();
    for (int i = 0; i < ListBox2->count(); ++i)
        r.fields << ListBox2->item(i)->text();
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
    r.SQL = UseSQLQuery ? CustViewsCB->currentText() : QString();
    r.HiddenQuery = SaveViewCB->isChecked() && SaveViewCB->isVisibleTo(this) ? SQLQuery0 : QString();
}

// ---- page, units, orientation ----

void TLabelForm::showPageSize()
{
    ++Busy;
    PgWidthEd->setText(LengthText(FPageWidth));
    PgHeightEd->setText(LengthText(FPageHeight));
    --Busy;
}

void TLabelForm::SizeRGClick()
{
    QWidget *keep = PageControl1->currentWidget();
    const bool cm = RadioGroup2->ItemIndex() == 1;
    const double factor = cm ? 2.54 : 1;
    switch (SizeRG->ItemIndex()) {
    case 0:
        FPageWidth = 8.5 * factor, FPageHeight = 11 * factor;
        break;
    case 1:
        FPageWidth = 8.5 * factor, FPageHeight = 14 * factor;
        break;
    case 2:
        FPageWidth = cm ? 21 : 21 / 2.54, FPageHeight = cm ? 29.7 : 29.7 / 2.54;
        break;
    default:
        break;
    }
    const bool fixed = SizeRG->ItemIndex() != 3;
    Image3->setVisible(SizeRG->ItemIndex() == 0 || SizeRG->ItemIndex() == 2);
    Image4->setVisible(SizeRG->ItemIndex() == 1);
    setReadOnlyLook(PgWidthEd, fixed);
    setReadOnlyLook(PgHeightEd, fixed);
    showPageSize();
    PageControl1->setCurrentWidget(keep);
    Restart();
}

void TLabelForm::swapGeometry()
{
    ++Busy;
    for (auto p : {std::pair{WidthEd, HeightEd}, std::pair{SpaceW, SpaceH}, std::pair{SpaceL, SpaceT},
                   std::pair{NumAcross, NumDown}}) {
        const QString a = p.first->text();
        p.first->setText(p.second->text());
        p.second->setText(a);
    }
    --Busy;
}

void TLabelForm::OrientationRGClick()
{
    Image1->setVisible(OrientationRG->ItemIndex() == 0);
    Image2->setVisible(OrientationRG->ItemIndex() == 1);
    swapGeometry();
    Restart();
}

void TLabelForm::RadioGroup2Click()
{
    if (RadioGroup2->property("Tag").toInt() == 1)
        return;
    if (RadioGroup2->ItemIndex() == 1)
        ConvertToCentimetres(false);
    else
        ConvertToInches(false);
    Restart();
}

void TLabelForm::ConvertToInches(bool labelOnly)
{
    ++Busy;
    const auto conv = [](QLineEdit *e) { e->setText(LengthText(LengthValue(e->text()) / 2.54)); };
    if (!labelOnly)
        conv(PicWEd), PictureWidthStr = PicWEd->text();
    for (QLineEdit *e : {WidthEd, HeightEd, SpaceW, SpaceH, SpaceL, SpaceT})
        conv(e);
    if (!labelOnly) {
        if (SizeRG->ItemIndex() == 0)
            PgWidthEd->setText(QStringLiteral("8.5")), PgHeightEd->setText(QStringLiteral("11"));
        else if (SizeRG->ItemIndex() == 1)
            PgWidthEd->setText(QStringLiteral("8.5")), PgHeightEd->setText(QStringLiteral("14"));
        else
            conv(PgWidthEd), conv(PgHeightEd);
        FPageWidth = LengthValue(PgWidthEd->text());
        FPageHeight = LengthValue(PgHeightEd->text());
        for (QLineEdit *e : {LabelLM, LabelTM, HFLeft, HFTop, LogoLEd, LogoTEd})
            conv(e);
    }
    --Busy;
}

void TLabelForm::ConvertToCentimetres(bool labelOnly)
{
    ++Busy;
    const auto conv = [](QLineEdit *e) { e->setText(LengthText(LengthValue(e->text()) * 2.54)); };
    if (!labelOnly)
        conv(PicWEd), PictureWidthStr = PicWEd->text();
    for (QLineEdit *e : {WidthEd, HeightEd, SpaceW, SpaceH, SpaceL, SpaceT})
        conv(e);
    if (!labelOnly) {
        if (SizeRG->ItemIndex() == 2)
            PgWidthEd->setText(QStringLiteral("21")), PgHeightEd->setText(QStringLiteral("29.7"));
        else
            conv(PgWidthEd), conv(PgHeightEd);
        FPageWidth = LengthValue(PgWidthEd->text());
        FPageHeight = LengthValue(PgHeightEd->text());
        for (QLineEdit *e : {LabelLM, LabelTM, HFLeft, HFTop, LogoLEd, LogoTEd})
            conv(e);
    }
    --Busy;
}

// ---- stock labels ----

void TLabelForm::LabelTypeClick()
{
    AveryType->clear();
    const int family = LabelType->ItemIndex();
    if (family >= lfNorthAmerica && family <= lfSpecialized) {
        const QString path = DM->LibraryDataFolder() + StockTableFile(family);
        QStringList names;
        if (!ReadStockIndex(path, &names)) {
            AveryType->clear();
            MessageDlg(QStringLiteral("ERROR! Could not load label: ") + path, mtError, mbOK);
            LabelType->SetItemIndex(lfCustom);
            return;
        }
        AveryType->addItems(names);
    }
    ApplyLabelType();
    Restart();
}

void TLabelForm::ApplyLabelType()
{
    const QList<QLineEdit *> geometry = {NumAcross, NumDown, WidthEd, HeightEd,
                                         SpaceW,    SpaceH,  SpaceL,  SpaceT};
    if (LabelType->ItemIndex() == lfCustom) {
        AveryType->hide();
        for (QLineEdit *e : geometry)
            setReadOnlyLook(e, false);
        LabelShape->setEnabled(true);
        return;
    }
    if (AveryType->currentText().isEmpty() && AveryType->count() > 0)
        AveryType->setCurrentIndex(0);
    AveryType->show();
    for (QLineEdit *e : geometry)
        setReadOnlyLook(e, true);
    LabelShape->setEnabled(false);
    if (!AveryType->currentText().isEmpty())
        LoadStockLabel();
}

void TLabelForm::AveryTypeChange()
{
    ApplyLabelType();
    Restart();
}

void TLabelForm::LoadStockLabel()
{
    const int family = LabelType->ItemIndex();
    if (family == lfCustom || AveryType->count() == 0)
        return;
    ++Busy;
    TStockLabel s;
    if (!ReadStockLabel(DM->LibraryDataFolder() + StockTableFile(family), family, AveryType->currentText(),
                        RadioGroup2->ItemIndex() == 1, &s)) {
        --Busy;
        MessageDlg(QStringLiteral("ERROR! Cannot load label settings."), mtError, mbOK);
        LabelType->SetItemIndex(lfCustom);
        return;
    }
    LabelShape->SetItemIndex(s.shape);
    OrientationRG->SetItemIndex(s.orientation);
    WidthEd->setText(s.width);
    HeightEd->setText(s.height);
    SpaceW->setText(s.pitchW);
    SpaceH->setText(s.pitchH);
    SpaceL->setText(s.left);
    SpaceT->setText(s.top);
    NumAcross->setText(s.across);
    NumDown->setText(s.down);
    --Busy;
}

// ---- fonts, header menu, logo, barcode page ----

void TLabelForm::chooseFont(QLineEdit *name, QLineEdit *style, QLineEdit *size, int &styleBits, QColor &color)
{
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
    HeaderMenu->clear();
    QAction *title = HeaderMenu->addAction(QStringLiteral("Insert Field :"));
    title->setEnabled(false);
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QString f = ListBox1->item(i)->text();
        connect(HeaderMenu->addAction(f), &QAction::triggered, this, [this, f] { InsertFieldMarker(f); });
    }
}

void TLabelForm::InsertFieldMarker(const QString &field)
{
    HFText->appendPlainText(QStringLiteral("<$FIELD:") + field + QStringLiteral(":$>"));
}

QStringList TLabelForm::logoFolders() const
{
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
    if (logo != QFileInfo(chosen).canonicalFilePath()) {
        QDir().mkpath(DM->GraphicDir);
        logo = QDir(DM->GraphicDir).filePath(QFileInfo(chosen).fileName());
        QFile source(chosen), there(logo);
        const bool same = source.open(QIODevice::ReadOnly) && there.open(QIODevice::ReadOnly) &&
                          source.readAll() == there.readAll();
        source.close();
        there.close();
        if (!same) {
            if (QFileInfo::exists(logo) &&
                MessageDlg(QStringLiteral("Picture File : ") + logo +
                               QStringLiteral(" exists. Do you want to replace it?"),
                           mtConfirmation, mbYesNo) != mrYes)
                return;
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
    if (PageControl1->currentWidget() == BarcodeTS)
        fillBarcodeFields();
}

void TLabelForm::PgWidthEdChange(const QString &text)
{
    bool ok = false;
    StrToFloat(text, &ok);
    if (!text.isEmpty() && ok)
        Restart();
}

// ---- the run ----

TLabelSettings TLabelForm::CaptureLabelSettings(bool quick) const
{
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
    const TPaper papers[] = {TPaper::Letter, TPaper::Legal, TPaper::A4, TPaper::Custom};
    s.Paper = papers[qBound(0, SizeRG->ItemIndex(), 3)];
    s.CustomSize = QSizeF(len(PgWidthEd), len(PgHeightEd));
    s.Landscape = OrientationRG->ItemIndex() == 1;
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
    for (int i = 0; i < ListBox2->count(); ++i)
        s.Included << ListBox2->item(i)->text();
    s.AllFields = FieldLst;
    s.AllFields << Space;
    s.Kinds = FieldKinds;
    s.FieldAttr = LabelRec->FieldAttr;
    s.BarField = bare(BarCodeFieldCB->currentText());
    s.BarType = BarCodeTypeCB->currentIndex();
    s.BarSize = BarCodeWidthCB->currentIndex();
    s.BarRotation = RotationCB->currentIndex();
    s.BarReadable = ReadableCB->isChecked();
    s.BarFont = FontNameCB->currentText();
    s.SpaceNewLine = SpaceCB->isChecked();
    s.SkipBlank = SkipCB->isChecked();
    s.NoWrap = NoWrapCB->isChecked();
    s.PictureWidth = LengthValue(PictureWidthStr) / unit;
    if (DM) {
        s.PictureFolders = {DM->CoverImageFolder, DM->GraphicDir};
        s.PictureFolders.removeAll(QString());
        s.CoverFolder = DM->CoverImageFolder;
        s.IsbnField = DM->LibIsbnField;
        // The logo only from the library's own folders.
        const QString logo = LogoFEd->text().trimmed();
        if (!logo.isEmpty()) {
            const QString path = ResolvePicturePath(logo, logoFolders());
            if (!path.isEmpty())
                s.Logo.load(path);
        }
    }
    return s;
}

void TLabelForm::runRebuild(bool quick)
{
    if (SQLQuery.isEmpty())
        return;
    TReportQueryInput in;
    for (int i = 0; i < ListBox2->count(); ++i) {
        const QString name = bare(ListBox2->item(i)->text());
        if (name != Space)
            in.Included << name;
    }
    const QStringList lines =
        HFText->toPlainText().isEmpty() ? QStringList() : HFText->toPlainText().split(QLatin1Char('\n'));
    for (const QString &name : HeaderFooterFields(lines))
        if (FieldLst.contains(name) && !in.Included.contains(name))
            in.Included << name;
    in.AllFields = FieldLst;
    in.OrderBy = SortByCB->currentIndex() > 0 ? SortByCB->currentText() : QString();
    in.PrintMarker = PrintCB->isChecked();
    in.PrintItemMarker = PrintCopyCB->isChecked();
    in.KeyField = KeyField;
    // The caller's sort columns, each without the blanks a list may leave after ";".
    QStringList sorts;
    for (const QString &f : SortField.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            sorts << f.trimmed();
    in.SortField = sorts.join(QLatin1Char(';'));
    in.IsSortAsc = IsSortAsc;
    in.SortField1Value = SortField1Value;
    in.FromCurrent = PrintFromRG->ItemIndex() == 0;
    in.QuickPreview = quick;
    in.IsbnField = DM->LibIsbnField;
    in.HasColumn = [](const QString &t, const QString &c) { return DM->GetFieldNdx(t, c) >= 0; };
    execLabelQuery(RebuildReportQuery(SQLQuery, in));
    LastRecord = -1;
    FirstRecord = 1;
}

bool TLabelForm::BuildLabels(bool quick, TReportDocument *doc, bool outlines)
{
    TLabelSettings s = CaptureLabelSettings(quick);
    const QString invalid = ValidateLabelSheet(s);
    if (!invalid.isEmpty()) {
        // The preview that showing the window or a template starts stays empty.
        if (!(quick && FQuietPreview))
            MessageDlg(invalid, mtError, mbOK);
        return false;
    }
    try {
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
    if (!quick && !logo.isEmpty() && QFileInfo(logo).isFile() &&
        ResolvePicturePath(logo, logoFolders()).isEmpty())
        MessageDlg(
            QStringLiteral("WARNING! The logo ") + logo +
                QStringLiteral(" is not in the library's picture folders and is left out. Choose it with "
                               "\"Select\" (Logo tab) to copy it there."),
            mtWarning, mbOK);
    TReportRows rows;
    if (FClientDataSet && FClientDataSet->Active()) {
        FClientDataSet->DisableControls();
        rows = CollectReportRows(*FClientDataSet, !quick && !UseSQLQuery && PrintFromRG->ItemIndex() == 0,
                                 KeyField, KeyValue, !quick && PrintCB->isChecked(),
                                 !quick && PrintCopyCB->isChecked());
        FClientDataSet->EnableControls();
    }
    s.Outlines = outlines;
    QStringList notes;
    *doc = RunLabels(s, rows, [&](const QString &n) {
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
    if (!quick && TemplateCB->currentIndex() > 0)
        DM->UIUpdateFunction(QStringLiteral("Labels"), LabelCategory, TemplateCB->currentText());
    return true;
}

void TLabelForm::QuickPreviewLabels()
{
    if (Busy > 0 || ListBox1->count() == 0)
        return;
    if (ListBox2->count() == 0) {
        MessageDlg(NoFields, mtError, mbOK);
        return;
    }
    ++Busy;
    try {
        PreviewPane->RvRenderPreview1->SetRulerUnits(
            RadioGroup2->ItemIndex() == 1 ? TRenderPreview::ruCentimeters : TRenderPreview::ruInches);
        TReportDocument doc;
        if (BuildLabels(true, &doc))
            PreviewPane->ShowDocument(doc);
    } catch (...) {
        --Busy;
        throw;
    }
    --Busy;
    if (FClientDataSet && FClientDataSet->Active())
        FClientDataSet->First();
}

void TLabelForm::RunLabelsTo(bool toPrinter)
{
    if (ListBox2->count() == 0) {
        MessageDlg(NoFields, mtError, mbOK);
        if (PageControl1->isTabVisible(PageControl1->indexOf(FieldsTS)))
            PageControl1->setCurrentWidget(FieldsTS);
        return;
    }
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
            PrintWithDialog(doc, this);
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

void TLabelForm::Restart()
{
    if (Busy)
        return;
    Timer1->stop();
    Timer1->start();
}

void TLabelForm::Timer1Timer()
{
    Timer1->stop();
    if (!FIsLoading && AutoUpdateCB->isChecked())
        QuickPreviewLabels();
}

// ---- saving and other buttons ----

void TLabelForm::SaveBtnClick()
{
    if (UseSQLQuery && CustViewsCB->currentIndex() < 0 && !SaveViewCB->isChecked() &&
        LabelCategory == CustomQuery) {
        MessageDlg(QStringLiteral("Report cannot be saved! Custom View is not selected."), mtWarning, mbOK);
        return;
    }
    QString name, desc;
    if (std::unique_ptr<QDialog> dlg{CreateRegisteredWindow(QStringLiteral("TRepSaveForm"), nullptr)}) {
        dlg->setProperty("IsLabels", true);
        dlg->setProperty("ReportCategory", LabelCategory);
        dlg->setProperty("ReportName", TempLabelFile == NewLabels ? QString() : TempLabelFile);
        if (ShowModalForm(dlg.get()) != mrOk)
            return;
        name = dlg->property("ReportName").toString();
        desc = dlg->property("ReportDesc").toString();
    } else {
        name = TempLabelFile == NewLabels ? QString() : TempLabelFile;
        if (!InputQuery(QStringLiteral("Save Labels"), QStringLiteral("Label Name :"), name))
            return;
    }
    ControlsToLabelRec();
    name = name.trimmed();
    desc.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (name.isEmpty())
        return;
    if (!ValidReportName(name)) {
        MessageDlg(QStringLiteral("ERROR! A label name may hold only letters, digits, blanks and - _ . ( )."),
                   mtError, mbOK);
        return;
    }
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
    DM->AddLabel(LabelCategory, name, desc);
    TempLabelFile = name;
    if (TemplateCB->findText(name) < 0)
        TemplateCB->addItem(name);
    TemplateCB->setCurrentIndex(TemplateCB->findText(name));
    DM->UIUpdateFunction(QStringLiteral("Labels"), LabelCategory, name);
}

void TLabelForm::BitBtn9Click()
{
    std::unique_ptr<QDialog> w(CreateRegisteredWindow(QStringLiteral("TOrgReportsForm"), this));
    if (!w) {
        MessageDlg(QStringLiteral("This window is not available in this program."), mtInformation, mbOK);
        return;
    }
    w->setProperty("DbName", LabelCategory);
    w->setProperty("IsLabels", true);
    try {
        ShowModalForm(w.get());
    } catch (...) {
        w.reset();
        FillTemplateList();
        throw;
    }
    w.reset();
    FillTemplateList();
}

void TLabelForm::BitBtn2Click()
{
    DM->DisplayHelp(QStringLiteral("labels.htm"));
}

void TLabelForm::BitBtn3Click()
{
    // Named after the template file, "<whole name>.jpg", where the main
    // window and the catalogue dialogs look for it.
    CreatePreviewImage(
        PreviewPane, DM->LibraryDataFolder(), TempLabelFile + QStringLiteral(".lab"),
        NewLabels + QStringLiteral(".lab"),
        QStringLiteral("Captured image of the Labels Preview will be displayed in main window."));
}

void TLabelForm::SelectBtnClick()
{
    if (NoPrintersInstalled()) {
        MessageDlg(QStringLiteral("WARNING! No printers detected."), mtWarning, mbOK);
        return;
    }
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    ShowModalForm(&dlg);
}
