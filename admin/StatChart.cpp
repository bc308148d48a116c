/*
 * Reduces a data set to at most eleven name and value pairs and shows them as a bar, pie or line
 * chart that can be printed. BuildChartLists makes the two lists; the form plots NameLst and
 * ValueLst, which have to be filled before its first show. All three series are built once from
 * the same numbers, and the combo box only switches which one is visible. Printing draws the chart
 * as currently shown into an image, places it on a page and opens the report preview.
 */
#include "StatChart.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "PageCanvas.h"
#include "ReportPreview.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {
// Used for the sum of the remaining records and for plotting, so both read a value text by the
// same rule.
double chartValue(const QString &s)
{
    return StrToFloatOrZero(s);
}
} // namespace

// Takes names from the first column and values from the last, in the current record order. It
// moves the cursor of the data set and leaves it on the first record. A null, closed or
// column-less data set gives two empty lists.
void BuildChartLists(TClientDataSet *ds, QStringList &names, QStringList &values)
{
    names.clear();
    values.clear();
    if (!ds || !ds->Active() || ds->FieldCount() == 0)
        return;
    TField *first = ds->Fields(0);
    TField *last = ds->Fields(ds->FieldCount() - 1);
    const bool more = ds->RecordCount() > 10;
    double rest = 0;
    // Record numbers start at 1, so 11 is the first one past the ten listed below. With 12 records
    // whose last two values are 3 and 4, OTHER becomes 7.
    if (more)
        for (ds->SetRecNo(11); !ds->Eof(); ds->Next())
            rest += chartValue(last->AsString());
    ds->First();
    for (int i = 0; i < 10 && !ds->Eof(); ++i, ds->Next()) {
        names << first->AsString().left(30);
        values << last->AsString();
    }
    // A remainder of zero or less gets no entry of its own.
    if (more && rest > 0) {
        names << QStringLiteral("OTHER");
        values << FloatToStr(rest);
    }
    ds->First();
}

TChartForm::TChartForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Chart"));
    resize(820, 600);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Print"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems(
        {QStringLiteral("Bar Chart"), QStringLiteral("Pie Chart"), QStringLiteral("Line Chart")});
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Chart Type :"), this));
    top->addWidget(ComboBox1);
    v->addLayout(top);
    auto *chart = new QChart;
    QFont tf = chart->titleFont();
    tf.setBold(true);
    tf.setItalic(true);
    tf.setPointSize(tf.pointSize() + 2);
    chart->setTitleFont(tf);
    chart->setTheme(QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    Chart1 = new QChartView(chart, this);
    Chart1->setRenderHint(QPainter::Antialiasing);
    v->addWidget(Chart1, 1);
    // The form owns the series and axes until FormShow adds them to the chart, which then takes
    // them over.
    BarSeries = new QStackedBarSeries(this);
    PieSeries = new QPieSeries(this);
    LineSeries = new QLineSeries(this);
    XAxis = new QBarCategoryAxis(this);
    YAxis = new QValueAxis(this);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // Connected after the entries were added, so filling the box does not call the handler.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
}

void TChartForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // FormShow appends to the series and adds them to the chart, so a second run would double the
    // data.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TChartForm::FormShow()
{
    QChart *chart = Chart1->chart();
    // Lists of unequal length are cut to the shorter one.
    const int n = int(std::min(NameLst.size(), ValueLst.size()));
    for (int i = 0; i < n; ++i) {
        const double value = chartValue(ValueLst[i]);
        // Each name gets its own set, holding its value at its own position and zeros elsewhere.
        // Values 5, 2, 7 give 5,0,0 then 0,2,0 then 0,0,7; stacked, they leave one bar per
        // category, each in its own colour.
        auto *set = new QBarSet(NameLst[i]);
        for (int j = 0; j < n; ++j)
            *set << (j == i ? value : 0.0);
        BarSeries->append(set);
        QPieSlice *slice = PieSeries->append(NameLst[i], value);
        slice->setLabelVisible(true);
        // The index serves as x, because a category axis centres category i on position i; the
        // points so line up with the bars.
        LineSeries->append(i, value);
    }
    XAxis->setCategories(NameLst.mid(0, n));
    XAxis->setTitleText(XAxisLabel);
    YAxis->setTitleText(YAxisLabel);
    chart->addSeries(BarSeries);
    chart->addSeries(PieSeries);
    chart->addSeries(LineSeries);
    chart->addAxis(XAxis, Qt::AlignBottom);
    chart->addAxis(YAxis, Qt::AlignLeft);
    // Attaching works only once both the series and the axis belong to the chart.
    BarSeries->attachAxis(XAxis);
    BarSeries->attachAxis(YAxis);
    LineSeries->attachAxis(XAxis);
    LineSeries->attachAxis(YAxis);
    // Rounds the range the attached series have given the axis, so it has to follow the attaching.
    YAxis->applyNiceNumbers();
    chart->setTitle(Title);
    chart->legend()->setVisible(false);
    // The combo box has not changed, so no signal comes; without this call all three series would
    // show on top of each other.
    ComboBox1Change();
}

// The pie has no axes but needs the legend; the other two types are the reverse.
void TChartForm::ComboBox1Change()
{
    const int t = ComboBox1->currentIndex();
    BarSeries->setVisible(t == 0);
    PieSeries->setVisible(t == 1);
    LineSeries->setVisible(t == 2);
    XAxis->setVisible(t != 1);
    YAxis->setVisible(t != 1);
    Chart1->chart()->legend()->setVisible(t == 1);
}

TReportDocument TChartForm::BuildReport()
{
    // The chart at twice its size on screen, so the page keeps it sharp.
    const QSize size = Chart1->size().isEmpty() ? QSize(800, 600) : Chart1->size();
    QImage img(size * 2, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before drawing.
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is used on the page.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Chart1->render(&p, QRectF(QPointF(0, 0), QSizeF(img.size())), Chart1->rect());
    }
    TPageCanvas c;
    c.BeginDoc(Title.isEmpty() ? QStringLiteral("Chart") : Title);
    const double pw = c.PageWidth(), ph = c.PageHeight();
    // A tenth of the page is the margin: with a page width of 2000, left is 200 and the picture is
    // 1600 wide.
    const double left = pw / 10, top = ph / 10;
    const double h = pw * double(height()) / std::max(1, width());
    c.StretchDraw(QRectF(left, top, pw - pw / 10 - left, h), img);
    c.EndDoc();
    return c.TakeDocument();
}

void TChartForm::BitBtn2Click()
{
    TReportDocument doc;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The block brings the normal cursor back before the preview opens, while doc, declared
        // outside it, outlives the preview form.
        doc = BuildReport();
    }
    TReportPreviewForm preview(doc, this);
    ShowModalForm(&preview);
}
