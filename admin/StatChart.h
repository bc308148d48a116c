// TChartForm: one statistic as a bar, pie or line chart, printed through
// the report layer.
#pragma once

#include "ReportDocument.h"

#include <QDialog>
#include <QStringList>

class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QPieSeries;
class QPushButton;
class QStackedBarSeries;
class QBarCategoryAxis;
class QValueAxis;
class TClientDataSet;

// The points of a chart of ds: the first ten rows (first column cut to 30
// characters, last column), and "OTHER" with the sum of the rest when there
// are more than ten and that sum is above 0.
void BuildChartLists(TClientDataSet *ds, QStringList &names, QStringList &values);

class TChartForm : public QDialog {
    Q_OBJECT
public:
    explicit TChartForm(QWidget *parent = nullptr);

    QStringList NameLst, ValueLst;
    QString Title, XAxisLabel, YAxisLabel;

    QChartView *Chart1;
    QStackedBarSeries *BarSeries; // one set per point, so each bar has its own colour
    QPieSeries *PieSeries;
    QLineSeries *LineSeries;
    QBarCategoryAxis *XAxis;
    QValueAxis *YAxis;
    QComboBox *ComboBox1;           // Chart Type
    QPushButton *BitBtn1, *BitBtn2; // Close, Print

    // The chart on a page as Print hands it to the preview.
    TReportDocument BuildReport();

public slots:
    void FormShow();
    void ComboBox1Change();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FShown = false;
};
