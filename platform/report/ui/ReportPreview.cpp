/*
 * Shows report pages on screen, in a small first-page pane and in a full dialog with paging,
 * printing and saving. Both wrap a TRenderPreview, a scroll area that holds the document, page
 * number, zoom and ruler choice, while its inner TPageView turns that state into a cached picture
 * and paints it. A change of that state has to end in relayout, which marks the picture stale and
 * resizes the view; the next paint or picture request renders it again. Zoom changes are signalled
 * back to the toolbars, page changes are not. The free functions at the end of each part write the
 * preview JPEG and run the save dialog.
 */
#include "ReportPreview.h"

#include "Dialogs.h"
#include "ReportPrint.h"
#include "ReportRender.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QToolBar>
#include <stdexcept>

namespace {
constexpr int RulerSize = 20;
// Limits in percent. SetZoomFactor and both fit calculations clamp to them, so a fit never yields
// a zoom that the setter would alter.
constexpr double MinZoom = 10, MaxZoom = 800;
constexpr double ZoomStep = 10; // percent points of one zoom in or out
} // namespace

// The scrolled content: grey ground, rulers, the page and its shadow.
class TPageView : public QWidget {
public:
    // Stores the owner and reads nothing from it, because this runs inside the owner's own
    // initializer list.
    explicit TPageView(TRenderPreview *owner) : QWidget(owner), FOwner(owner) {}

    int ruler() const { return FOwner->FRulers == TRenderPreview::ruNone ? 0 : RulerSize; }
    // A percentage of the ruler size in pixels, but at least 4: 100 gives 20, while 10 would give
    // 2 and becomes 4.
    int margin() const { return qMax(4, RulerSize * FOwner->MarginPercent / 100); }
    // Top left corner of the paper in this widget. Painting, sizing and the fit calculations all
    // start from it, so they stay in step.
    QPoint origin() const { return QPoint(ruler() + margin(), ruler() + margin()); }
    // Pixels per paper inch at the current zoom: a 96 dpi screen at 150 percent gives 144.
    double dpi() const { return FOwner->screenDpi() * FOwner->FZoom / 100; }

    // Renders on demand and keeps the result until invalidate() is called, so scrolling and
    // repainting cost no new rendering. FPage counts from 1 and the renderer from 0, hence the
    // minus one. A document without pages gives a null picture, which callers must expect.
    const QImage &picture()
    {
        if (FDirty) {
            FPicture = FOwner->FDoc.pages.isEmpty() ? QImage()
                                                    : RenderPageImage(FOwner->FDoc, FOwner->FPage - 1, dpi());
            FDirty = false;
        }
        return FPicture;
    }
    // Sizes the widget from the paper, which is in inches, and not from the picture, so nothing is
    // rendered here. Letter paper 8.5 inches wide at 96 dpi takes 816 pixels, plus ruler and
    // margin on the left and shadow and margin on the right. The scroll bars follow from this
    // size.
    void invalidate()
    {
        FDirty = true;
        const QSize page(qRound(FOwner->FDoc.paper.width() * dpi()),
                         qRound(FOwner->FDoc.paper.height() * dpi()));
        resize(origin().x() + page.width() + FOwner->ShadowDepth + margin(),
               origin().y() + page.height() + FOwner->ShadowDepth + margin());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QImage &img = picture();
        const QPoint o = origin();
        if (!img.isNull()) {
            const int s = FOwner->ShadowDepth;
            // The shadow is a full page-sized rectangle moved down and right. It must be painted
            // before the picture, which covers all but the strips at the right and bottom.
            p.fillRect(QRect(o + QPoint(s, s), img.size()), Qt::black);
            p.drawImage(o, img);
            p.setPen(Qt::black);
            // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle, so
            // it is shrunk to keep the frame on the page.
            p.drawRect(QRect(o, img.size()).adjusted(0, 0, -1, -1));
            // An invalid colour means no grid. Otherwise the lines are one inch apart, whichever
            // unit the rulers use.
            if (FOwner->GridPen.isValid()) {
                p.setPen(QPen(FOwner->GridPen, 0, Qt::DotLine));
                const double step = dpi();
                for (double x = o.x() + step; x < o.x() + img.width(); x += step)
                    p.drawLine(QPointF(x, o.y()), QPointF(x, o.y() + img.height()));
                for (double y = o.y() + step; y < o.y() + img.height(); y += step)
                    p.drawLine(QPointF(o.x(), y), QPointF(o.x() + img.width(), y));
            }
        }
        if (ruler() > 0)
            drawRulers(p, o);
    }

private:
    // Paints both rulers in the content widget's own coordinates, so they scroll along with the
    // page. Zero lies at the paper corner o, not at the widget's edge.
    void drawRulers(QPainter &p, QPoint o)
    {
        const bool cm = FOwner->FRulers == TRenderPreview::ruCentimeters;
        // At 96 dpi an inch is 96 pixels and a centimetre about 37.8.
        const double unit = cm ? dpi() / 2.54 : dpi(); // pixels per inch or cm
        const int ticks = cm ? 10 : 8;                 // millimetres or eighths
        const double w = FOwner->FDoc.paper.width() * dpi(), h = FOwner->FDoc.paper.height() * dpi();
        p.fillRect(QRect(0, 0, width(), RulerSize), QColor(0xf0, 0xf0, 0xf0));
        p.fillRect(QRect(0, 0, RulerSize, height()), QColor(0xf0, 0xf0, 0xf0));
        p.setPen(Qt::black);
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        // Each position is computed from i, so rounding errors do not add up. The extra half pixel
        // keeps a tick that falls exactly on the paper's edge: 816 pixels at 12 per eighth of an
        // inch end with i = 68.
        for (int i = 0; i * unit / ticks <= w + 0.5; ++i) {
            const double x = o.x() + i * unit / ticks;
            // Whole units get 10 pixels, halves 6 and the rest 4. With 8 ticks the halves are at i
            // = 4, 12, 20; with 10 they are at 5, 15, 25.
            const int len =
                i % ticks == 0 ? RulerSize / 2 : (i % (ticks / 2) == 0 ? RulerSize / 3 : RulerSize / 5);
            p.drawLine(QPointF(x, RulerSize - len), QPointF(x, RulerSize));
            // Numbers need at least 24 pixels per unit, or they would crowd each other. On a 96
            // dpi screen inches lose theirs below 25 percent zoom. Zero is not labelled.
            if (i % ticks == 0 && i > 0 && unit >= 24)
                p.drawText(QPointF(x + 2, 10), QString::number(i / ticks));
        }
        for (int i = 0; i * unit / ticks <= h + 0.5; ++i) {
            const double y = o.y() + i * unit / ticks;
            const int len =
                i % ticks == 0 ? RulerSize / 2 : (i % (ticks / 2) == 0 ? RulerSize / 3 : RulerSize / 5);
            p.drawLine(QPointF(RulerSize - len, y), QPointF(RulerSize, y));
            if (i % ticks == 0 && i > 0 && unit >= 24)
                p.drawText(QPointF(2, y + 10), QString::number(i / ticks));
        }
        p.drawLine(0, RulerSize, width(), RulerSize);
        p.drawLine(RulerSize, 0, RulerSize, height());
    }

    TRenderPreview *FOwner;
    QImage FPicture;
    // Starts true so that the first request renders.
    bool FDirty = true;
};

// --- TRenderPreview ---

TRenderPreview::TRenderPreview(QWidget *parent) : QScrollArea(parent), FView(new TPageView(this))
{
    setObjectName(QStringLiteral("RvRenderPreview1"));
    setWidget(FView);
    // The view sets its own size in invalidate(); a resizable widget would be stretched to the
    // viewport instead.
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
    // Gives the view a size before any document is set.
    FView->invalidate();
}

TRenderPreview::~TRenderPreview() = default;

// The horizontal resolution serves both axes, which keeps the page's proportions; 96 stands in
// when the device reports none.
double TRenderPreview::screenDpi() const
{
    return logicalDpiX() > 0 ? logicalDpiX() : 96;
}

void TRenderPreview::relayout()
{
    FView->invalidate();
}

// Keeps the zoom, and the page number as far as the new document has that page. The number stays
// at 1 for an empty document, and picture() handles that case. No signal is sent, so a form
// showing page numbers must refresh them itself.
void TRenderPreview::SetDocument(const TReportDocument &doc)
{
    FDoc = doc;
    FPage = qBound(1, FPage, qMax(1, PageCount()));
    relayout();
}

void TRenderPreview::SetPageNo(int page)
{
    // Out-of-range numbers land on the nearest page, so callers may pass PageNo() - 1 or a typed
    // number unchecked.
    page = qBound(1, page, qMax(1, PageCount()));
    if (page == FPage)
        return;
    FPage = page;
    relayout();
}

void TRenderPreview::SetZoomFactor(double zoom)
{
    zoom = qBound(MinZoom, zoom, MaxZoom);
    // Compared after clamping: asking for 900 while at 800 changes nothing and sends no
    // ZoomChange.
    if (qFuzzyCompare(zoom, FZoom))
        return;
    FZoom = zoom;
    relayout();
    emit ZoomChange();
}

void TRenderPreview::ZoomIn()
{
    // Adds percentage points and does not multiply: 100 becomes 110, then 120.
    SetZoomFactor(FZoom + ZoomStep);
}

void TRenderPreview::ZoomOut()
{
    SetZoomFactor(FZoom - ZoomStep);
}

// Calculates the zoom without applying it. The origin counts the ruler once per side although it
// exists only on the left, so one ruler width is added back. With a 900 pixel viewport, ruler and
// margin of 20, shadow 4 and scroll bar 16, chrome is 100 and 820 pixels remain; 8.5 inches at 96
// dpi need 816, giving about 100.5 percent.
double TRenderPreview::ZoomPageWidthFactor() const
{
    const int chrome = 2 * (FView->origin().x()) + ShadowDepth + verticalScrollBar()->sizeHint().width();
    const double avail = qMax(1, viewport()->width() - chrome + FView->ruler());
    return qBound(MinZoom, avail / (FDoc.paper.width() * screenDpi()) * 100, MaxZoom);
}

double TRenderPreview::ZoomPageFactor() const
{
    const int chrome = 2 * FView->origin().y() + ShadowDepth;
    const double availH = qMax(1, viewport()->height() - chrome + FView->ruler());
    // The smaller of the two fits wins, so neither direction overflows.
    return qMin(ZoomPageWidthFactor(),
                qBound(MinZoom, availH / (FDoc.paper.height() * screenDpi()) * 100, MaxZoom));
}

void TRenderPreview::SetRulerUnits(TRulerUnits u)
{
    FRulers = u;
    // Showing or hiding the rulers moves the page origin, so the view must be resized too.
    relayout();
}

QImage TRenderPreview::PagePicture() const
{
    // Renders first if the cached picture is stale, so this is current even before the pane has
    // been painted.
    return FView->picture();
}

int TRenderPreview::PagePictureWidth() const
{
    return FView->picture().width();
}

// --- TPreviewPane ---

QString QuickPreviewNotice(const QString &previewCaption)
{
    return QStringLiteral("Only 1st page is displayed. Click on %1 to display all pages.")
        .arg(previewCaption);
}

TPreviewPane::TPreviewPane(const QString &notice, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(25);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->addSeparator();
    // Adds one toolbar action and connects it; the order of the calls is the order of the buttons.
    const auto action = [this](const QString &name, const QString &text, const QString &hint, auto slot) {
        QAction *a = ToolBar1->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    actnZoom_In = action(QStringLiteral("actnZoom_In"), QStringLiteral("+"), QStringLiteral("Zoom In"),
                         &TPreviewPane::actnZoom_InClick);
    actnZoom_Out = action(QStringLiteral("actnZoom_Out"), QStringLiteral("-"), QStringLiteral("Zoom Out"),
                          &TPreviewPane::actnZoom_OutClick);
    actnZoom_PageWidth = action(QStringLiteral("actnZoom_PageWidth"), QStringLiteral("Width"),
                                QStringLiteral("Fit Page Width"), &TPreviewPane::actnZoom_PageWidthClick);
    actnZoom_Page = action(QStringLiteral("actnZoom_Page"), QStringLiteral("Page"),
                           QStringLiteral("Fit Whole Page"), &TPreviewPane::actnZoom_PageClick);
    ToolBar1->addWidget(new QLabel(QStringLiteral(" Zoom "), ToolBar1));
    ZoomEdit = new QLineEdit(QStringLiteral("100.0"), ToolBar1);
    ZoomEdit->setObjectName(QStringLiteral("ZoomEdit"));
    // Users cannot type here; the text follows the zoom through ZoomChange.
    ZoomEdit->setReadOnly(true);
    ZoomEdit->setMaxLength(10);
    ZoomEdit->setFixedWidth(50);
    connect(ZoomEdit, &QLineEdit::editingFinished, this, &TPreviewPane::ZoomEditExit);
    ToolBar1->addWidget(ZoomEdit);
    ToolBar1->addWidget(new QLabel(QStringLiteral("%"), ToolBar1));
    auto *spacer = new QWidget(ToolBar1);
    // Takes up the free width and so pushes the notice to the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar1->addWidget(spacer);
    NoticeLabel = new QLabel(notice, ToolBar1);
    ToolBar1->addWidget(NoticeLabel);
    layout->addWidget(ToolBar1);
    RvRenderPreview1 = new TRenderPreview(this);
    layout->addWidget(RvRenderPreview1, 1);
    connect(RvRenderPreview1, &TRenderPreview::ZoomChange, this, &TPreviewPane::RvRenderPreview1ZoomChange);
}

void TPreviewPane::ShowDocument(const TReportDocument &doc)
{
    // Cuts a copy down to its first page, leaving the caller's document whole.
    TReportDocument first = doc;
    if (first.pages.size() > 1)
        first.pages.resize(1);
    RvRenderPreview1->SetDocument(first);
}

void TPreviewPane::actnZoom_InClick()
{
    RvRenderPreview1->ZoomIn();
}

void TPreviewPane::actnZoom_OutClick()
{
    RvRenderPreview1->ZoomOut();
}

void TPreviewPane::actnZoom_PageWidthClick()
{
    RvRenderPreview1->SetZoomFactor(RvRenderPreview1->ZoomPageWidthFactor());
}

void TPreviewPane::actnZoom_PageClick()
{
    RvRenderPreview1->SetZoomFactor(RvRenderPreview1->ZoomPageFactor());
}

void TPreviewPane::RvRenderPreview1ZoomChange()
{
    ZoomEdit->setText(QString::number(RvRenderPreview1->ZoomFactor(), 'f', 1).left(10));
}

void TPreviewPane::ZoomEditExit()
{
    bool ok = false;
    const double z = ZoomEdit->text().toDouble(&ok);
    // Text that is not a number is ignored, and a value equal to the current zoom is not applied
    // again.
    if (ok && !qFuzzyCompare(z, RvRenderPreview1->ZoomFactor()))
        RvRenderPreview1->SetZoomFactor(z);
}

QString PreviewImageFile(const QString &dataFolder, const QString &reportName)
{
    QString name = reportName;
    // Only the last extension is replaced: a.b.rpt becomes a.b.jpg, and a name without a dot just
    // gains .jpg.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return QDir(dataFolder).filePath(name + QStringLiteral(".jpg"));
}

// Returns false when there is nothing to do: an unsaved report, a name that is not a plain file
// name, a refused overwrite or no page. A failed write throws instead, so callers must handle
// both.
bool CreatePreviewImage(TPreviewPane *pane, const QString &dataFolder, const QString &reportName,
                        const QString &unsavedName, const QString &message)
{
    if (reportName.isEmpty() || reportName == unsavedName)
        return false;
    // The report's name comes from the catalogue; it never leaves the folder.
    if (reportName.contains(u'/') || reportName.contains(u'\\') || reportName.startsWith(u'.'))
        return false;
    const QString file = PreviewImageFile(dataFolder, reportName);
    if (QFileInfo::exists(file) && MessageDlg(QStringLiteral("Image File : ") + file +
                                                  QStringLiteral(" exists. Do you want to overwrite it?"),
                                              mtConfirmation, mbYesNo) != mrYes)
        return false;
    // The page as the pane shows it, from the page's top down to the pane's bottom.
    const QImage page = pane->RvRenderPreview1->PagePicture();
    if (page.isNull())
        return false;
    // A page 1056 pixels high in a pane 400 high gives the top 400 rows at full width, wherever
    // the pane is scrolled. The lower bound of 1 avoids an empty picture when the viewport has no
    // height.
    const int height = qMax(1, qMin(page.height(), pane->RvRenderPreview1->viewport()->height()));
    const QImage shot = page.copy(0, 0, page.width(), height);
    // QSaveFile replaces the target only on commit, so an earlier picture survives a failed write.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !shot.save(&out, "JPG") || !out.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1.").arg(file).toStdString());
    MessageDlg(message, mtInformation, mbOK);
    return true;
}

// --- TReportPreviewForm ---

TReportPreviewForm::TReportPreviewForm(const TReportDocument &doc, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TReportPreviewForm"));
    setWindowTitle(QStringLiteral("Report Preview"));
    resize(900, 700);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    // The slot may be a member function or a lambda, as both are used below.
    const auto action = [this](const QString &text, const QString &hint, auto slot) {
        QAction *a = ToolBar1->addAction(text);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    PrintBtn = action(QStringLiteral("Print"), QStringLiteral("Print"), &TReportPreviewForm::PrintBtnClick);
    SaveBtn = action(QStringLiteral("Save As"), QStringLiteral("Save the report to a file"),
                     &TReportPreviewForm::SaveBtnClick);
    ToolBar1->addSeparator();
    Preview = new TRenderPreview(this);
    ZoomInBtn = action(QStringLiteral("+"), QStringLiteral("Zoom In"), [this] { Preview->ZoomIn(); });
    ZoomOutBtn = action(QStringLiteral("-"), QStringLiteral("Zoom Out"), [this] { Preview->ZoomOut(); });
    PageWidthBtn = action(QStringLiteral("Width"), QStringLiteral("Fit Page Width"),
                          [this] { Preview->SetZoomFactor(Preview->ZoomPageWidthFactor()); });
    WholePageBtn = action(QStringLiteral("Page"), QStringLiteral("Fit Whole Page"),
                          [this] { Preview->SetZoomFactor(Preview->ZoomPageFactor()); });
    ZoomEdit = new QLineEdit(QStringLiteral("100.0"), ToolBar1);
    ZoomEdit->setFixedWidth(50);
    connect(ZoomEdit, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double z = ZoomEdit->text().toDouble(&ok);
        if (ok)
            Preview->SetZoomFactor(z);
        // Needed beside the signal: rejected text, or a value clamped to the current zoom, sends
        // no ZoomChange, and the box would keep what was typed.
        ZoomChanged();
    });
    ToolBar1->addWidget(ZoomEdit);
    ToolBar1->addWidget(new QLabel(QStringLiteral("% "), ToolBar1));
    ToolBar1->addSeparator();
    FirstBtn = action(QStringLiteral("|<"), QStringLiteral("First Page"), &TReportPreviewForm::FirstBtnClick);
    PriorBtn =
        action(QStringLiteral("<"), QStringLiteral("Previous Page"), &TReportPreviewForm::PriorBtnClick);
    PageEdit = new QLineEdit(ToolBar1);
    PageEdit->setFixedWidth(40);
    connect(PageEdit, &QLineEdit::editingFinished, this, &TReportPreviewForm::PageEditExit);
    ToolBar1->addWidget(PageEdit);
    PageLabel = new QLabel(ToolBar1);
    ToolBar1->addWidget(PageLabel);
    NextBtn = action(QStringLiteral(">"), QStringLiteral("Next Page"), &TReportPreviewForm::NextBtnClick);
    LastBtn = action(QStringLiteral(">|"), QStringLiteral("Last Page"), &TReportPreviewForm::LastBtnClick);
    layout->addWidget(ToolBar1);
    layout->addWidget(Preview, 1);
    connect(Preview, &TRenderPreview::ZoomChange, this, &TReportPreviewForm::ZoomChanged);
    Preview->SetDocument(doc);
    showPage();
}

// Brings the page box, the count and the four buttons in line with the preview. Every handler that
// moves the page must call it, because the preview does not announce page changes.
void TReportPreviewForm::showPage()
{
    PageEdit->setText(QString::number(Preview->PageNo()));
    PageLabel->setText(QStringLiteral(" of %1 ").arg(Preview->PageCount()));
    FirstBtn->setEnabled(Preview->PageNo() > 1);
    PriorBtn->setEnabled(Preview->PageNo() > 1);
    NextBtn->setEnabled(Preview->PageNo() < Preview->PageCount());
    LastBtn->setEnabled(Preview->PageNo() < Preview->PageCount());
}

void TReportPreviewForm::FirstBtnClick()
{
    Preview->SetPageNo(1);
    showPage();
}

void TReportPreviewForm::PriorBtnClick()
{
    Preview->SetPageNo(Preview->PageNo() - 1);
    showPage();
}

void TReportPreviewForm::NextBtnClick()
{
    Preview->SetPageNo(Preview->PageNo() + 1);
    showPage();
}

void TReportPreviewForm::LastBtnClick()
{
    Preview->SetPageNo(Preview->PageCount());
    showPage();
}

void TReportPreviewForm::PageEditExit()
{
    bool ok = false;
    const int n = PageEdit->text().toInt(&ok);
    if (ok)
        Preview->SetPageNo(n);
    // Runs for bad input as well, which puts the real number back: in a five page report 99 shows
    // 5, and letters restore the current page.
    showPage();
}

void TReportPreviewForm::ZoomChanged()
{
    ZoomEdit->setText(QString::number(Preview->ZoomFactor(), 'f', 1));
}

void TReportPreviewForm::PrintBtnClick()
{
    PrintWithDialog(Preview->Document(), this);
}

// Saves to a given path without the file dialog; the extension decides the format.
bool TReportPreviewForm::SaveAs(const QString &path)
{
    return SaveDocumentShowingErrors(Preview->Document(), path);
}

void TReportPreviewForm::SaveBtnClick()
{
    SaveDocumentAsked(Preview->Document(), this);
}

bool SaveDocumentShowingErrors(const TReportDocument &doc, const QString &path)
{
    QString error;
    if (!SaveDocumentAs(doc, path, &error)) {
        MessageDlg(error, mtError, mbOK);
        return false;
    }
    return true;
}

bool SaveDocumentAsked(const TReportDocument &doc, QWidget *parent)
{
    QStringList filters;
    // Qt separates the patterns of a name filter with spaces, so the semicolons are replaced.
    for (const TOutputKind &k : OutputKinds())
        filters << k.name + QStringLiteral(" (") + QString(k.pattern).replace(u';', u' ') + QLatin1Char(')');
    // Through the modal runner, so that a script can answer it.
    QFileDialog dlg(parent, QStringLiteral("Save File"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filters);
    if (ShowModalForm(&dlg) != mrOk || dlg.selectedFiles().isEmpty())
        return false;
    QString file = dlg.selectedFiles().constFirst();
    if (file.isEmpty())
        return false;
    // The format is chosen by extension, so a name without one takes it from the selected filter.
    // Filters and OutputKinds() share one order, which makes the index valid for both; an unknown
    // filter falls back to the first kind. A pattern *.htm;*.html would yield *.htm and then .htm.
    if (QFileInfo(file).suffix().isEmpty()) {
        const int i = int(filters.indexOf(dlg.selectedNameFilter()));
        file += OutputKinds().value(qMax(0, i)).pattern.section(u';', 0, 0).mid(1);
    }
    return SaveDocumentShowingErrors(doc, file);
}
