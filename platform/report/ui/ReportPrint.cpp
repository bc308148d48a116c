/*
 * Sends a report document to a QPrinter, either directly or after the print dialog. The dialog
 * path first puts the document's paper and page range on the printer, then passes that same
 * printer to PrintDocument, which reads the range, copies and collation back from it.
 * PrintDocument reports failure through its error text, and PrintWithDialog turns that text into
 * an error box.
 */
#include "ReportPrint.h"

#include "Dialogs.h"
#include "ReportRender.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

bool NoPrintersInstalled()
{
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

void PreparePrinter(const TReportDocument &doc, QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(doc.pageSize(), doc.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Inch));
    printer.setDocName(doc.title);
}

bool PrintDocument(const TReportDocument &doc, QPrinter &printer, QString *error)
{
    int from = 1, to = int(doc.pages.size());
    // A page number of 0 means that end is not set: from 3 and to 0 in a document of 8 pages
    // prints 3 to 8.
    if (printer.printRange() == QPrinter::PageRange || printer.fromPage() > 0 || printer.toPage() > 0) {
        from = printer.fromPage() > 0 ? printer.fromPage() : 1;
        to = printer.toPage() > 0 ? printer.toPage() : int(doc.pages.size());
    }
    const QString refused = CheckPageRange(from, to);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    // CheckPageRange is not given the page count, so the upper end is cut here: an accepted 2 to
    // 99 in a document of 5 pages becomes 2 to 5.
    to = qMin(to, int(doc.pages.size()));
    PreparePrinter(doc, printer);
    // A driver that makes the copies itself gets the pages once.
    const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    // Zero-based page indexes in print order. Pages 2 to 3 in two copies give 1, 2, 1, 2 collated
    // and 1, 1, 2, 2 otherwise.
    QList<int> order;
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int i = from; i <= to; ++i)
                order << i - 1;
    } else {
        for (int i = from; i <= to; ++i)
            for (int c = 0; c < copies; ++c)
                order << i - 1;
    }
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer could not be started.");
        return false;
    }
    const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
    for (int k = 0; k < order.size(); ++k) {
        // Starting the painter already opened the first sheet, so a new one is needed only between
        // pages.
        if (k > 0)
            printer.newPage();
        RenderPage(p, doc.pages[order[k]], dpiX, dpiY);
    }
    p.end();
    return true;
}

bool PrintWithDialog(const TReportDocument &doc, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    return PrintWithDialog(doc, printer, parent);
}

bool PrintWithDialog(const TReportDocument &doc, QPrinter &printer, QWidget *parent)
{
    if (NoPrintersInstalled()) {
        MessageDlg(QStringLiteral("ERROR! No printers found on this system."), mtError, mbOK);
        return false;
    }
    PreparePrinter(doc, printer);
    printer.setFromTo(1, int(doc.pages.size()));
    QPrintDialog dlg(&printer, parent);
    dlg.setMinMax(1, qMax(1, int(doc.pages.size())));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    if (ShowModalForm(&dlg) != mrOk)
        return false;
    QString error;
    if (!PrintDocument(doc, printer, &error)) {
        MessageDlg(error, mtError, mbOK);
        return false;
    }
    return true;
}
