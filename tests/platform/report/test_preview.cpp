/*
 * Covers the way from a finished document to the screen, to an image file and to a printer. The
 * quick pane shows and zooms the first page, the preview form pages through the whole document and
 * saves it by file extension, and PrintDocument sends it to a QPrinter. The pages helper supplies
 * the documents, and pdfPages counts the pages of a written PDF through the external tool pdfinfo.
 */
#include "Dialogs.h"
#include "PageCanvas.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "ReportTestUtil.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// BeginDoc already opens page 1, so NewPage is called from the second page on; calling it each
// time would leave an empty first page.
TReportDocument pages(int n)
{
    TPageCanvas c;
    c.BeginDoc(QStringLiteral("pages"));
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            c.NewPage();
        c.Println(QStringLiteral("Page %1").arg(i));
    }
    return c.TakeDocument();
}

// Returns -1 when the tool fails or prints no page count, a value no test expects, so a broken PDF
// cannot pass as an empty one.
int pdfPages(const QString &pdf)
{
    bool ok = false;
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf}, &ok);
    const auto m = QRegularExpression(QStringLiteral("Pages: +(\\d+)")).match(info);
    return ok && m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

TEST(PreviewPane, ZoomStepsFitsAndShowsOneDecimal)
{
    TPreviewPane pane(QuickPreviewNotice(QStringLiteral("Preview Report")));
    pane.resize(800, 500);
    pane.show();
    EXPECT_EQ(pane.NoticeLabel->text(),
              QStringLiteral("Only 1st page is displayed. Click on Preview Report to display all pages."));
    pane.ShowDocument(pages(3));
    EXPECT_EQ(pane.RvRenderPreview1->PageCount(), 1); // the quick pane keeps page 1
    EXPECT_EQ(pane.ZoomEdit->text(), QStringLiteral("100.0"));
    const int width100 = pane.RvRenderPreview1->PagePictureWidth();
    pane.actnZoom_InClick();
    EXPECT_EQ(pane.ZoomEdit->text(), QStringLiteral("110.0"));
    EXPECT_GT(pane.RvRenderPreview1->PagePictureWidth(), width100);
    pane.actnZoom_OutClick();
    pane.actnZoom_OutClick();
    // Steps are 10 points each: 110 down to 100, then 90.
    EXPECT_EQ(pane.ZoomEdit->text(), QStringLiteral("90.0"));

    pane.actnZoom_PageWidthClick();
    const double fit = pane.RvRenderPreview1->ZoomFactor();
    EXPECT_LE(pane.RvRenderPreview1->PagePictureWidth(), pane.RvRenderPreview1->viewport()->width());
    // Leaving the box brings the factor to the decimal shown, and no further.
    pane.ZoomEditExit();
    // The box shows one decimal, so taking its text over moves the factor by at most half of 0.1.
    // Leaving the box again must change nothing, otherwise each visit would shift the zoom a
    // little.
    EXPECT_NEAR(pane.RvRenderPreview1->ZoomFactor(), fit, 0.05);
    const double shown = pane.RvRenderPreview1->ZoomFactor();
    pane.ZoomEditExit();
    EXPECT_EQ(pane.RvRenderPreview1->ZoomFactor(), shown);

    pane.actnZoom_PageClick();
    // The whole page has to fit in height as well as in width, so its factor cannot exceed the one
    // for the width.
    EXPECT_LE(pane.RvRenderPreview1->ZoomFactor(), fit);
}

TEST(PreviewPane, CreateImageIsNamedAfterTheReportAndWrittenFirst)
{
    QTemporaryDir tmp;
    TPreviewPane pane(QString{});
    pane.resize(600, 400);
    pane.show();
    pane.ShowDocument(pages(1));
    const QString msg =
        QStringLiteral("Captured image of the Report Preview will be displayed in main window.");
    // The name equals the one passed for an unnamed report, so there is nothing to name the image
    // after, and no file may appear. A name that leads out of the folder is refused too.
    EXPECT_FALSE(CreatePreviewImage(&pane, tmp.path(), QStringLiteral("NEW REPORT"),
                                    QStringLiteral("NEW REPORT"), msg));
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    EXPECT_FALSE(
        CreatePreviewImage(&pane, tmp.path(), QStringLiteral("../up"), QStringLiteral("NEW REPORT"), msg));

    // Just the last ending is replaced: loans.v2.rep becomes loans.v2.jpg, and the dot inside the
    // name stays.
    const QString file = tmp.filePath(QStringLiteral("loans.v2.jpg"));
    {
        DialogScript s;
        s.expect(msg);
        EXPECT_TRUE(CreatePreviewImage(&pane, tmp.path(), QStringLiteral("loans.v2.rep"),
                                       QStringLiteral("NEW REPORT"), msg));
    }
    const QImage first(file);
    ASSERT_FALSE(first.isNull());
    // The image is as wide as the page picture on screen, so after zooming in, the width tells
    // which picture the file holds.
    EXPECT_EQ(first.width(), pane.RvRenderPreview1->PagePictureWidth());
    // Zoomed in, declined: the old picture stays; accepted: a wider one.
    pane.actnZoom_InClick();
    {
        DialogScript s;
        s.answer(mrNo, QStringLiteral("exists. Do you want to overwrite it?"));
        EXPECT_FALSE(CreatePreviewImage(&pane, tmp.path(), QStringLiteral("loans.v2.rep"),
                                        QStringLiteral("NEW REPORT"), msg));
    }
    EXPECT_EQ(QImage(file).width(), first.width());
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Image File : ") + file).expect(msg);
        EXPECT_TRUE(CreatePreviewImage(&pane, tmp.path(), QStringLiteral("loans.v2.rep"),
                                       QStringLiteral("NEW REPORT"), msg));
    }
    EXPECT_GT(QImage(file).width(), first.width());
}

TEST(ReportPreviewForm, PagesNavigateAndSaveAsWritesEveryPage)
{
    QTemporaryDir tmp;
    TReportPreviewForm f(pages(2));
    f.show();
    EXPECT_EQ(f.PageLabel->text(), QStringLiteral(" of 2 "));
    EXPECT_FALSE(f.PriorBtn->isEnabled());
    f.NextBtnClick();
    EXPECT_EQ(f.Preview->PageNo(), 2);
    EXPECT_FALSE(f.NextBtn->isEnabled());
    f.PageEdit->setText(QStringLiteral("9"));
    // Page 9 does not exist in a document of 2, so the box returns to 2.
    f.PageEditExit();
    EXPECT_EQ(f.PageEdit->text(), QStringLiteral("2"));
    f.FirstBtnClick();
    EXPECT_EQ(f.Preview->PageNo(), 1);

    const QString pdf = tmp.filePath(QStringLiteral("all.pdf"));
    ASSERT_TRUE(f.SaveAs(pdf));
    EXPECT_EQ(pdfPages(pdf), 2);
    for (const char *ext : {"html", "txt", "jpg"}) {
        const QString out = tmp.filePath(QStringLiteral("all.") + QLatin1String(ext));
        EXPECT_TRUE(f.SaveAs(out)) << ext;
    }
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("all.html"))));
    // Images are written one per page, hence the number in the name.
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("all2.jpg"))));
}

// The printer path runs against Qt's PDF printer: no print queue needed.
TEST(ReportPrint, PageRangeAndCopiesReachThePrinter)
{
    QTemporaryDir tmp;
    const TReportDocument doc = pages(3);
    // from and to both 0 mean the whole document, as in QPrinter. Copies show up as repeated
    // pages: 2 to 3 twice gives 2 * 2 = 4, and page 1 three times gives 3.
    struct Case {
        int from, to, copies;
        bool collate;
        int pages;
    } cases[] = {{0, 0, 1, true, 3}, {2, 3, 1, true, 2}, {2, 3, 2, true, 4}, {1, 1, 3, false, 3}};
    int n = 0;
    for (const Case &k : cases) {
        const QString pdf = tmp.filePath(QStringLiteral("p%1.pdf").arg(++n));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        if (k.from || k.to) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(k.from, k.to);
        }
        printer.setCopyCount(k.copies);
        printer.setCollateCopies(k.collate);
        QString error;
        const bool ok = PrintDocument(doc, printer, &error);
        ASSERT_TRUE(ok) << error.toStdString();
        // The printer object still exists here, so PrintDocument must have ended its painting by
        // itself for the file to be complete.
        EXPECT_EQ(pdfPages(pdf), k.pages) << n;
    }
}
