/*
 * Shows the activity log in a grid beside an HTML view of the current record, with search boxes,
 * paging, printing and pruning. FormShow resets the state and starts a short timer, whose slot
 * runs the first DisplayPage; later searches, page moves and pruning go through DisplayPage too.
 * It builds the SQL from the search boxes and the First to Last row range, opens the result in the
 * data set shared through DM, then updates the counters. A non-zero Tag on that data set mutes the
 * scroll handler while a query or a report moves through the records. FormClose must detach the
 * form from the data set before closing it.
 */
#include "ActivityLog.h"

#include "AdminLogin.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"
#include "PageCanvas.h"
#include "ProviderConnection.h"
#include "QuickEditGrid.h"
#include "ReportPreview.h"
#include "UWebBrowser.h"
#include "WindowPlacement.h"

#include "Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// For example, 31 August 2024 gives 29 February 2024. BitBtn26Click passes the result to PruneLog.
QDate LogCutOffDate(const QDate &today)
{
    // addMonths keeps the day, or takes the month's last day when it is shorter.
    return today.addMonths(-6);
}

// Builds and wires the widgets only. No query runs here, and the lambdas reach the data set
// through ds() only when a signal fires, so the constructor itself does not need DM.
TLogForm::TLogForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("LOG Database"));
    resize(1000, 640);
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("log.wnd") : QString(); });
    Placement->OnFirstShow([this] { FormShow(); });
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn10 = new QPushButton(QStringLiteral("Print"), this);
    BitBtn26 = new QPushButton(QStringLiteral("Delete Log Items older than 6 months"), this);
    for (QPushButton *b : {BitBtn1, BitBtn10, BitBtn26}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a search
        // box could press one of them, Close included.
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    top->addStretch(1);
    outer->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split, 1);
    auto *left = new QWidget(split);
    auto *lh = new QHBoxLayout(left);
    lh->setContentsMargins(0, 0, 0, 0);

    auto *search = new QWidget(left);
    search->setMaximumWidth(260);
    auto *form = new QFormLayout(search);
    // The order of these items is a contract: whereSql uses the index to pick the SQL operator and
    // BuildReport uses it to pick the title. Index 0 means no date condition.
    RadioGroup3 = new QComboBox(search);
    RadioGroup3->addItems({QStringLiteral("ALL"), QStringLiteral("Less Than"), QStringLiteral("Equal To"),
                           QStringLiteral("Greater Than")});
    form->addRow(QStringLiteral("Date Added :"), RadioGroup3);
    DatePicker1 = new TMyDatePicker(search);
    DatePicker1->setToolTip(QStringLiteral("Click Down Arrow to display a calendar"));
    form->addRow(QString(), DatePicker1);
    IPAddEd = new QLineEdit(search);
    PCNameEd = new QLineEdit(search);
    OpEd = new QLineEdit(search);
    TableEd = new QLineEdit(search);
    NotesEd = new QLineEdit(search);
    form->addRow(QStringLiteral("IP ADDRESS Contains:"), IPAddEd);
    form->addRow(QStringLiteral("PC NAME Contains:"), PCNameEd);
    form->addRow(QStringLiteral("OPERATION Contains:"), OpEd);
    form->addRow(QStringLiteral("TABLE NAME Contains:"), TableEd);
    form->addRow(QStringLiteral("NOTES Contains:"), NotesEd);
    BitBtn7 = new QPushButton(QStringLiteral("Search"), search);
    BitBtn13 = new QPushButton(QStringLiteral("Clear"), search);
    BitBtn13->setToolTip(QStringLiteral("Clear Search - Display All"));
    auto *sr = new QHBoxLayout;
    sr->addWidget(BitBtn7);
    sr->addWidget(BitBtn13);
    form->addRow(sr);
    RecNoLabel = new QLabel(QStringLiteral("0/0"), search);
    form->addRow(RecNoLabel);
    auto *nav = new QHBoxLayout;
    const auto navButton = [&](const QString &hint, Qt::ArrowType arrow) {
        auto *b = new QToolButton(search);
        b->setArrowType(arrow);
        b->setToolTip(hint);
        nav->addWidget(b);
        return b;
    };
    NavFirst = navButton(QStringLiteral("First Record"), Qt::LeftArrow);
    NavPriorPage = navButton(QStringLiteral("Previous Page"), Qt::UpArrow);
    NavNextPage = navButton(QStringLiteral("Next Page"), Qt::DownArrow);
    NavLast = navButton(QStringLiteral("Last Record"), Qt::RightArrow);
    form->addRow(nav);
    BitBtn6 = new QPushButton(QStringLiteral("Previous Record"), search);
    BitBtn8 = new QPushButton(QStringLiteral("Next Record"), search);
    form->addRow(BitBtn6);
    form->addRow(BitBtn8);
    for (QPushButton *b : {BitBtn7, BitBtn13, BitBtn6, BitBtn8})
        b->setAutoDefault(false);
    lh->addWidget(search);

    auto *gridSide = new QWidget(left);
    auto *gv = new QVBoxLayout(gridSide);
    gv->setContentsMargins(0, 0, 0, 0);
    PgPanel = new QWidget(gridSide);
    auto *pg = new QHBoxLayout(PgPanel);
    pg->setContentsMargins(0, 0, 0, 0);
    BitBtn2 = new QPushButton(QStringLiteral("PgUp"), PgPanel);
    BitBtn3 = new QPushButton(QStringLiteral("PgDn"), PgPanel);
    GotoPageEd = new QLineEdit(PgPanel);
    // The validator limits typing only; it still lets 0 and an empty box through, so
    // GotoPgBtnClick checks both again. The line edit owns it as its parent.
    GotoPageEd->setValidator(new QIntValidator(0, 999999, GotoPageEd));
    GotoPageEd->setToolTip(QStringLiteral("Enter Page Number"));
    GotoPageEd->setMaximumWidth(70);
    GotoPgBtn = new QPushButton(QStringLiteral("GoTo Page ->"), PgPanel);
    for (QPushButton *b : {BitBtn2, BitBtn3, GotoPgBtn})
        b->setAutoDefault(false);
    pg->addWidget(BitBtn2);
    pg->addWidget(BitBtn3);
    pg->addStretch(1);
    pg->addWidget(GotoPageEd);
    pg->addWidget(GotoPgBtn);
    gv->addWidget(PgPanel);
    DBGrid1 = new QTableView(gridSide);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model starts without a data set. FormShow attaches the shared one and FormClose takes it
    // away again.
    DataSource1 = new TDataSetModel(nullptr, this);
    DataSource1->setReadOnly(true);
    DBGrid1->setModel(DataSource1);
    DBGrid1->installEventFilter(this);
    gv->addWidget(DBGrid1, 1);
    lh->addWidget(gridSide, 1);

    WebBrowser1 = new QTextBrowser(split);
    UnicodeWebBrowser = new TUnicodeWebBrowser(WebBrowser1);
    // Adding both panes in this order fixes their splitter indexes, which the stretch factors
    // below rely on: 0 is the search and grid side, 1 is the record view.
    split->addWidget(left);
    split->addWidget(WebBrowser1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    outer->addWidget(StatusBar1);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(BitBtn26, &QPushButton::clicked, this, [this] { BitBtn26Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(GotoPgBtn, &QPushButton::clicked, this, [this] { GotoPgBtnClick(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    // The record buttons move within the rows already fetched. With paging on, First Record is the
    // first row of the current page, not of the whole log.
    connect(NavFirst, &QToolButton::clicked, this, [this] {
        if (ds()->Active())
            ds()->First();
    });
    connect(NavLast, &QToolButton::clicked, this, [this] {
        if (ds()->Active())
            ds()->Last();
    });
    // These two only scroll the grid by one view height. They neither fetch another page of the
    // log nor change the current record.
    connect(NavPriorPage, &QToolButton::clicked, this,
            [this] { DBGrid1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); });
    connect(NavNextPage, &QToolButton::clicked, this,
            [this] { DBGrid1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    // Carries a click in the grid over to the data set. Rows count from 0 and RecNo from 1, so row
    // 4 is record 5. Comparing first stops an endless exchange with the connection below, which
    // works the other way. The selection model exists only once setModel has been called, so this
    // must come after it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) {
                if (cur.isValid() && ds()->Active() && cur.row() + 1 != ds()->RecNo())
                    ds()->SetRecNo(cur.row() + 1);
            });
    connect(DataSource1, &TDataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->selectRow(row);
    });
}

// Covers a form destroyed without being closed. The child widgets and the model still exist while
// this body runs, so FormClose can use them; after a normal close it returns at once.
TLogForm::~TLogForm()
{
    FormClose();
}

// The data set belongs to DM and is not this form's own. DM must not be null here, which is why
// FormClose tests it before calling.
TClientDataSet *TLogForm::ds() const
{
    return DM->ClientDataSet1;
}

// Puts paging, the shared data set and the title into their starting state. The steps leave the
// data set closed with Tag 0, which is what Timer1Timer requires before it loads anything.
void TLogForm::FormShow()
{
    Placement->Restore();
    ApplyFormFont(this, DM->FontLarge);
    DM->CloseAllDbs();
    DatePicker1->SetDate(Clock::today());
    RecCount = 0;
    First = 1;
    // A page size of 50 makes the first page rows 1 to 50. A page size of 0 turns paging off, so
    // DisplayPage fetches all matching rows and the paging panel is hidden.
    Last = PageSize = DM->PageSize;
    ds()->Tag = 0;
    ds()->Close();
    DataSource1->setDataSet(ds());
    // The unique connection keeps the handler from running twice per scroll if this method is
    // called again. Qt supports that flag for member functions but not for lambdas.
    connect(ds(), &TClientDataSet::afterScroll, this, &TLogForm::ClientDataSet1AfterScroll,
            Qt::UniqueConnection);
    if (!DM->LibNameList.isEmpty() && DM->SelectedLibNdx >= 0 && DM->SelectedLibNdx < DM->LibNameList.size())
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + DM->LibNameList[DM->SelectedLibNdx]);
    PgPanel->setVisible(DM->PageSize != 0);
    // The delay lets control return to the event loop before the first query blocks it. With this
    // as context, the call is dropped if the form is destroyed first.
    QTimer::singleShot(100, this, [this] { Timer1Timer(); });
}

// The form may have been closed, or a search may have opened the data set, during the delay. In
// either case the first load is skipped.
void TLogForm::Timer1Timer()
{
    if (!FClosed && ds()->Tag == 0 && !ds()->Active())
        DisplayPage();
}

// Builds the query without order or row range, so that DisplayPage and the count in UpdateCounters
// use the same filter. Filled boxes are joined with AND, so each one narrows the result. Text is
// not trimmed: a single space counts as a filled box.
QString TLogForm::whereSql() const
{
    QStringList conds;
    const int choice = RadioGroup3->currentIndex();
    if (choice > 0) {
        // Each operator carries the opening quote of the date literal and the closing one is added
        // after the date, so choice 1 gives DATE_ADDED<'...'. The first entry is never used
        // because choice is above 0 here.
        static const char *ops[] = {"", "<'", "='", ">'"};
        const QDate d = DatePicker1->TheDate();
        conds << QStringLiteral("DATE_ADDED") + QLatin1String(ops[choice]) +
                     DateToSQLText(d.isValid() ? d : QDate(1899, 12, 30)) + QLatin1Char('\'');
    }
    const std::pair<QLineEdit *, const char *> boxes[] = {{IPAddEd, "IPADDRESS"},
                                                          {PCNameEd, "PCNAME"},
                                                          {OpEd, "OPERATION"},
                                                          {TableEd, "TABLE_NAME"},
                                                          {NotesEd, "NOTES"}};
    for (const auto &[box, col] : boxes)
        if (!box->text().isEmpty())
            conds << ContainsCondition(QLatin1String(col), box->text());
    QString s = QStringLiteral("SELECT * FROM ") + LOG;
    if (!conds.isEmpty())
        s += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    return s;
}

// Newest entries come first. The order is part of the paging, since the row range picks rows by
// their position in the sorted result.
QString TLogForm::BuildSelectSql() const
{
    return whereSql() + QStringLiteral(" ORDER BY DATE_ADDED DESC, TIME_ADDED DESC");
}

// Loads the rows First to Last under the current filter and shows the first of them. Callers set
// First and Last beforehand.
void TLogForm::DisplayPage()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on every way out, so the wait cursor is always taken back. On a normal exit RecCount is
    // already set by then, which UpdateCounters needs for the buttons and the total.
    const auto done = qScopeGuard([this] {
        UpdateCounters();
        QApplication::restoreOverrideCursor();
    });
    QString q = BuildSelectSql();
    // The range counts from 1 and includes both ends: with a page size of 50, page 2 asks for ROWS
    // 51 TO 100.
    if (PageSize > 0)
        q += QStringLiteral(" ROWS %1 TO %2").arg(First).arg(Last);
    // Opening the query can scroll the data set, and the tag makes ClientDataSet1AfterScroll
    // ignore that. The record view is then filled by the direct call at the end, once Tag is 0
    // again.
    ds()->Tag = 1;
    {
        const auto untag = qScopeGuard([this] { ds()->Tag = 0; });
        DM->ExecQuery(q);
    }
    // Widths are set after each query. The last column gets 300 pixels and the others are capped
    // at 100, while narrower ones stay as they are.
    const int cols = DataSource1->columnCount();
    for (int c = 0; c < cols; ++c)
        DBGrid1->setColumnWidth(c, c == cols - 1 ? 300 : std::min(100, DBGrid1->columnWidth(c)));
    RecCount = ds()->RecordCount();
    ds()->First();
    ClientDataSet1AfterScroll();
}

// With paging on, RecCount covers just the fetched page, so the total takes a second query.
// Without paging the fetched rows are the total.
void TLogForm::UpdateCounters()
{
    TotRecCount = PageSize > 0 ? DM->GetRecordCount(whereSql()) : RecCount;
    BitBtn2->setEnabled(PageSize > 0 && First > 1);
    // A full page that ends exactly at the last row has nothing after it.
    BitBtn3->setEnabled(PageSize > 0 && RecCount >= PageSize && Last < TotRecCount);
    if (TotRecCount <= 0 || !ds()->Active() || ds()->IsEmpty()) {
        RecNoLabel->setText(QStringLiteral("0/0"));
    } else {
        // RecNo counts within the page, so the rows before it are added: record 3 of a page
        // starting at row 51 is 3 + 51 - 1 = 53.
        const int n = PageSize > 0 ? ds()->RecNo() + First - 1 : ds()->RecNo();
        RecNoLabel->setText(QStringLiteral("%1/%2").arg(n).arg(TotRecCount));
    }
    // Row 51 with a page size of 50 gives (51 - 1) / 50 + 1 = page 2.
    if (PageSize > 0)
        GotoPageEd->setText(QString::number((First - 1) / PageSize + 1));
}

// Runs on each move to another record, updates the position label and rebuilds the HTML table of
// field names and values. On the first load TotRecCount is still 0, so the label waits for
// UpdateCounters.
void TLogForm::ClientDataSet1AfterScroll()
{
    if (ds()->Tag != 0 || !ds()->Active())
        return;
    if (TotRecCount > 0 && !ds()->IsEmpty()) {
        const int n = PageSize > 0 ? ds()->RecNo() + First - 1 : ds()->RecNo();
        RecNoLabel->setText(QStringLiteral("%1/%2").arg(n).arg(TotRecCount));
    }
    // Every name and value is escaped: a note may hold any text.
    const QString cr = QStringLiteral("\r");
    QString s = QStringLiteral("<HTML><BODY>") + cr + QStringLiteral("<TABLE>") + cr;
    // An empty result still loads a table without rows, which clears the details of the record
    // shown before.
    if (!ds()->IsEmpty())
        for (int i = 0; i < ds()->FieldCount(); ++i) {
            TField *f = ds()->Fields(i);
            s += QStringLiteral("<TR><TD VALIGN=\"top\"><B><FONT SIZE=2>") + f->FieldName().toHtmlEscaped() +
                 QStringLiteral("</FONT></B></TD>") + cr + QStringLiteral("<TD><FONT SIZE=2>") +
                 FieldTextAsUtf8(f).toHtmlEscaped() + QStringLiteral("</FONT></TD></TR>") + cr;
        }
    s += QStringLiteral("</TABLE>") + cr + QStringLiteral("</BODY></HTML>") + cr;
    UnicodeWebBrowser->LoadFromString(s, QStringConverter::Utf8);
}

void TLogForm::BitBtn2Click()
{
    if (PageSize <= 0)
        return;
    // The start never drops below row 1, and Last is worked out from the new First, so the range
    // keeps its full length: 51 to 100 becomes 1 to 50.
    First = std::max(1, First - PageSize);
    Last = First + PageSize - 1;
    DisplayPage();
}

void TLogForm::BitBtn3Click()
{
    if (PageSize <= 0)
        return;
    // First must be set while Last still holds the old page's end: 1 to 50 becomes 51 to 100.
    // Nothing here tests for the end of the log; UpdateCounters disables the button there.
    First = Last + 1;
    Last += PageSize;
    DisplayPage();
}

void TLogForm::GotoPgBtnClick()
{
    if (PageSize <= 0 || GotoPageEd->text().isEmpty())
        return;
    bool ok = false;
    const int p = GotoPageEd->text().toInt(&ok);
    if (!ok || p <= 0)
        return;
    // Page 3 with a page size of 50 gives rows 101 to 150. A page past the end loads no rows and
    // the label shows 0/0, but PgUp stays enabled because First is above 1.
    First = (p - 1) * PageSize + 1;
    Last = p * PageSize;
    DisplayPage();
}

void TLogForm::BitBtn7Click()
{
    DisplayPage();
}

void TLogForm::BitBtn13Click()
{
    // Index 0 alone removes the date condition, whatever the picker holds.
    RadioGroup3->setCurrentIndex(0);
    DatePicker1->ClearDate();
    for (QLineEdit *e : {IPAddEd, PCNameEd, OpEd, TableEd, NotesEd})
        e->clear();
    DisplayPage();
}

void TLogForm::BitBtn26Click()
{
    // A failed login or any answer but Yes leaves the log untouched. The page is loaded again
    // after pruning, because the rows and total on screen may have changed.
    if (!ShowLoginDialog())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to delete old log items?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    DM->PruneLog(LogCutOffDate(Clock::today()));
    DisplayPage();
}

// Moves the data set only. The grid selection follows through the model's currentRowChanged, and
// no neighbouring page is fetched at the edge.
void TLogForm::BitBtn6Click()
{
    if (ds()->Active())
        ds()->Prior();
}

void TLogForm::BitBtn8Click()
{
    if (ds()->Active())
        ds()->Next();
}

// Prints the fetched rows, not the whole log, as a ruled table. The data set must be open with at
// least one field, since the closing line uses column ncols - 1. It walks the records and leaves
// them at the end, so BitBtn10Click mutes the scroll handler first and goes back to the first
// record afterwards.
TReportDocument TLogForm::BuildReport()
{
    static const double widths[] = {0.75, 0.75, 1, 0.8, 1.5, 1.2, 1.8};
    TPageCanvas c;
    c.SetMargins(0.2, 1, 0.3, 0.8);
    c.BeginDoc(QStringLiteral("Log"));
    static const char *titles[] = {"Log - All Dates", "Log - Date < ", "Log - Date = ", "Log - Date > "};
    // The clamp covers index -1, which a combo box reports when nothing is selected.
    QString title = QLatin1String(titles[std::clamp(RadioGroup3->currentIndex(), 0, 3)]);
    if (RadioGroup3->currentIndex() > 0)
        title += DatePicker1->Text();
    c.SetFont(QStringLiteral("Arial"), 12);
    c.SetBold(true);
    c.SetUnderline(true);
    c.PrintCenter(title, c.LeftMargin + (c.PageWidth() - c.LeftMargin - c.RightMargin) / 2);
    c.NewLine();
    c.NewLine();
    c.NewLine();
    c.SetFont(QStringLiteral("Arial"), 8);
    // There are seven widths, so further fields are left out; with fewer fields only that many
    // columns are drawn.
    const int ncols = std::min(7, ds()->FieldCount());
    QList<double> xs;
    double x = c.LeftMargin;
    // Turns widths into left edges: measured from the left margin, the columns start at 0, 0.75,
    // 1.5, 2.5, 3.3, 4.8 and 6.
    for (double w : widths) {
        xs << x;
        x += w;
    }
    const auto header = [&] {
        const double top = c.LineTop(), bottom = c.LineBottom();
        for (int i = 0; i < ncols; ++i) {
            c.Rectangle(xs[i], top, xs[i] + widths[i], bottom);
            c.PrintCenter(ds()->Fields(i)->FieldName(), xs[i] + widths[i] / 2);
        }
        c.NewLine();
    };
    header();
    // Taken after the font is set to size 8, because the row boxes are computed from it. Each new
    // page sets the same font again before drawing.
    const double lh = c.LineHeight();
    for (ds()->First(); !ds()->Eof(); ds()->Next()) {
        QList<TMemoBuf> cells(ncols);
        for (int i = 0; i < ncols; ++i) {
            cells[i].SetText(ds()->Fields(i)->AsString());
            // The small inset on both sides keeps the text off the vertical rules.
            cells[i].PrintStart = xs[i] + 0.03;
            cells[i].PrintEnd = xs[i] + widths[i] - 0.03;
        }
        // A row taller than the rest of the page goes on over the next page.
        while (true) {
            if (c.LinesLeft() < 3) {
                c.NewPage();
                c.SetFont(QStringLiteral("Arial"), 8);
                header();
            }
            int need = 1;
            for (const TMemoBuf &m : std::as_const(cells))
                need = std::max(need, m.MemoLinesLeft(c));
            // All cells of a row print the same number of lines in one pass. If the tallest needs
            // 10 and 6 fit, 6 are printed and the loop goes round with the other 4 on the next
            // page.
            const int lines = std::min(need, c.LinesLeft());
            const double y0 = c.YPos, top = c.LineTop();
            for (TMemoBuf &m : cells) {
                // Printing a cell can move the position, so every cell starts again from the row's
                // top.
                c.YPos = y0;
                m.PrintMemo(c, lines);
            }
            c.YPos = y0 + lines * lh;
            const double bottom = top + lines * lh;
            for (int i = 0; i < ncols; ++i) {
                c.Line(xs[i], top, xs[i], bottom);
                c.Line(xs[i] + widths[i], top, xs[i] + widths[i], bottom);
            }
            // Only the last part of a row gets a bottom rule, so a row split over two pages stays
            // open at the break.
            if (lines >= need) {
                c.Line(xs[0], bottom, xs[ncols - 1] + widths[ncols - 1], bottom);
                break;
            }
            c.NewPage();
            c.SetFont(QStringLiteral("Arial"), 8);
            header();
        }
        c.CR();
    }
    c.EndDoc();
    return c.TakeDocument();
}

void TLogForm::BitBtn10Click()
{
    if (!ds()->Active() || ds()->FieldCount() == 0)
        return;
    DBGrid1->setUpdatesEnabled(false);
    // The report steps through every record, and without the tag each step would rebuild the
    // record view.
    ds()->Tag = 1;
    TReportDocument doc;
    {
        // The inner block ends before the preview opens, so the grid is live again behind it. Tag
        // is cleared before First so that the scroll handler can refresh the record view.
        const auto restore = qScopeGuard([this] {
            ds()->Tag = 0;
            DBGrid1->setUpdatesEnabled(true);
            ds()->First();
        });
        doc = BuildReport();
    }
    TReportPreviewForm preview(doc, this);
    ShowModalForm(&preview);
}

// When the mouse leaves the grid, focus moves to the Close button. The event is still passed on,
// so the grid handles it as usual.
bool TLogForm::eventFilter(QObject *o, QEvent *e)
{
    if (o == DBGrid1 && e->type() == QEvent::Leave)
        BitBtn1->setFocus();
    return QDialog::eventFilter(o, e);
}

void TLogForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // A BrowserWidth below 100 is ignored, which leaves the width of the record view to the
    // splitter.
    if (DM && DM->BrowserWidth >= 100)
        WebBrowser1->setFixedWidth(DM->BrowserWidth);
}

void TLogForm::closeEvent(QCloseEvent *e)
{
    FormClose();
    QDialog::closeEvent(e);
}

// Close, accept and reject end here, and closing by the window frame also passes through
// closeEvent. FormClose may therefore be called more than once for one closing.
void TLogForm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TLogForm::FormClose()
{
    if (FClosed || !DM)
        return;
    // Set first, so later calls do nothing. It is not reset, so a form object serves for one
    // showing only.
    FClosed = true;
    Placement->Save();
    // The form and its model must let go before the data set closes, or closing it could still
    // call the scroll handler or update the grid.
    disconnect(ds(), nullptr, this, nullptr);
    DataSource1->setDataSet(nullptr);
    ds()->Close();
}
