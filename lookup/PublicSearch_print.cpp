// The search window's printouts: the result list as a table report (to the
// printer, the preview or a file) and the shown record page in the preview.
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "PageCanvas.h"
#include "PublicSearch.h"
#include "ReportOutput.h"
#include "ReportRender.h"
#include "SearchSql.h"

#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBrowser>

using namespace SearchSql;

void TSeaForm1::BitBtn6Click()
{
    if (Searching)
        return;
    TReportDocument doc;
    BuildResultsDocument(doc);
    // Printer, preview or file: only the printer needs one installed.
    RunReportOutput(doc, this);
}

void TSeaForm1::BitBtn5Click()
{
    // The shown record page in the print preview; its errors are not the user's business.
    try {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog dlg(&printer, this);
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter *p) { WebBrowser1->document()->print(p); });
        ShowModalForm(&dlg);
    } catch (const EUnexpectedDialog &) {
        throw;
    } catch (const std::exception &) {
    }
}

bool TSeaForm1::PrintResultsToPdf(const QString &path)
{
    TReportDocument doc;
    if (!BuildResultsDocument(doc))
        return false;
    QString err;
    return WritePdf(doc, path, &err);
}

bool TSeaForm1::BuildResultsDocument(TReportDocument &doc)
{
    // Without a search result (none yet, or cleared) the table has no rows.
    const bool result = DM->ClientDataSet1->Active() && !LastFullQuery.isEmpty();
    if (result) {
        QStringList printed;
        for (const QString &e : PrintLst)
            printed << Qualified(e.section(QLatin1Char('='), 0, 0)) + QLatin1Char('=') +
                           e.section(QLatin1Char('='), 1);
        DM->ExecQueryTmp(BuildPrintSql(printed, LastFullQuery, QStringLiteral("A.ID")));
    }
    TClientDataSet *ds = DM->TmpClientDataSet;
    struct TCol {
        QString name, field;
        double width;
    };
    QList<TCol> cols;
    for (const QString &e : PrintLst) {
        TCol c;
        c.name = e.section(QLatin1Char('='), 0, 0);
        // Widths are written with "." whatever the workstation's locale.
        bool ok = false;
        c.width = e.section(QLatin1Char('='), 1)
                      .trimmed()
                      .replace(QLatin1Char(','), QLatin1Char('.'))
                      .toDouble(&ok);
        if (!ok || c.width <= 0)
            c.width = 1.0;
        const QString f = DM->GetFldName(INVENTORY, c.name);
        c.field = f.isEmpty() ? c.name : f;
        cols << c;
    }
    TPageCanvas pc;
    pc.SetPaper(TPaper::Letter, PageOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    pc.SetMargins(0.2, 0.2, 0.2, 0.5);
    const QString today =
        QLocale().toString(Clock::today(), WidenShortDateFormat(QLocale().dateFormat(QLocale::ShortFormat)));
    auto setTabs = [&](TPrintJustify j) {
        pc.ClearTabs();
        for (int i = 0; i < cols.size(); ++i)
            pc.SetTab(i == 0 ? 0.2 : -1, j, cols.at(i).width, 2, BOXLINEALL, 0);
    };
    pc.OnPrintHeader = [&](TPageCanvas &c) {
        c.SetFont(QStringLiteral("Arial"), 16);
        c.SetBold(true);
        c.NewLine();
        c.PrintCenter(QStringLiteral("Search Results - ") + today, c.PageWidth() / 2);
        c.SetBold(false);
        c.SetFont(QStringLiteral("Arial"), 10);
        c.YPos = 0.6;
        setTabs(pjCenter);
        c.SetBold(true);
        c.NewLine();
        for (const TCol &col : cols)
            c.PrintTab(col.name);
        c.SetBold(false);
        setTabs(pjLeft);
        c.NewLine();
    };
    pc.BeginDoc(QStringLiteral("Search Results"));
    int recNo = 0;
    for (ds->First(); result && !ds->Eof(); ds->Next()) {
        ++recNo;
        QList<TMemoBuf> bufs(cols.size());
        for (int i = 0; i < cols.size(); ++i) {
            TField *f = ds->FindField(cols.at(i).field);
            bufs[i].SetText(cols.at(i).name == QLatin1String("#") ? QString::number(recNo)
                                                                  : (f ? f->AsString() : QString()));
            bufs[i].PrintStart = pc.TabAt(i).start();
            bufs[i].PrintEnd = pc.TabAt(i).end();
        }
        // A row starts on a new page when fewer than two lines are left; a
        // cut cell goes on at the top of the next page before the next record.
        for (;;) {
            if (pc.LinesLeft() < 2)
                pc.NewPage();
            const double top = pc.YPos;
            double bottom = top;
            bool more = false;
            const int left = pc.LinesLeft();
            for (int i = 0; i < cols.size(); ++i) {
                pc.YPos = top;
                const int need = bufs[i].MemoLinesLeft(pc);
                bufs[i].PrintMemo(pc, qMin(need, qMax(1, left)));
                more = more || !bufs[i].Empty();
                bottom = qMax(bottom, pc.YPos);
            }
            const double lh = pc.LineHeight();
            pc.SetPen(Qt::black, 0);
            const double y1 = top - lh + 0.03, y2 = bottom - lh + 0.05;
            for (int i = 0; i < pc.TabCount(); ++i) {
                pc.MoveTo(pc.TabAt(i).pos, y1);
                pc.LineTo(pc.TabAt(i).pos, y2);
            }
            const TTabStop &last = pc.TabAt(pc.TabCount() - 1);
            pc.MoveTo(last.pos + last.width, y1);
            pc.LineTo(last.pos + last.width, y2);
            pc.MoveTo(pc.TabAt(0).pos, y2);
            pc.LineTo(last.pos + last.width, y2);
            pc.YPos = bottom + 0.02;
            if (!more)
                break;
            pc.NewPage();
        }
    }
    pc.EndDoc();
    doc = pc.TakeDocument();
    return result;
}
