// TLogForm: browses, searches, prints and prunes the activity log (LOG) of
// the open library, a page at a time.
#pragma once

#include "ReportDocument.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QTextBrowser;
class QToolButton;
class TDataSetModel;
class TMyDatePicker;
class TUnicodeWebBrowser;
class TClientDataSet;
class TWindowPlacement;

// The day six months before today: the same day of the month, or the last
// day of that month when it is shorter.
QDate LogCutOffDate(const QDate &today);

class TLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogForm(QWidget *parent = nullptr);
    ~TLogForm() override;

    int First = 1, Last = 0, PageSize = 0, RecCount = 0, TotRecCount = 0;

    QPushButton *BitBtn1, *BitBtn10, *BitBtn26; // Close, Print, Delete old items
    QComboBox *RadioGroup3;
    TMyDatePicker *DatePicker1;
    QLineEdit *IPAddEd, *PCNameEd, *OpEd, *TableEd, *NotesEd;
    QPushButton *BitBtn7, *BitBtn13, *BitBtn6, *BitBtn8; // Search, Clear, Previous/Next Record
    QToolButton *NavFirst, *NavPriorPage, *NavNextPage, *NavLast;
    QLabel *RecNoLabel;
    QWidget *PgPanel;
    QPushButton *BitBtn2, *BitBtn3, *GotoPgBtn; // PgUp, PgDn, GoTo Page
    QLineEdit *GotoPageEd;
    QTableView *DBGrid1;
    TDataSetModel *DataSource1;
    QTextBrowser *WebBrowser1;
    TUnicodeWebBrowser *UnicodeWebBrowser;
    QStatusBar *StatusBar1;

    QString BuildSelectSql() const;
    // The report of the page in the grid, as Print hands it to the preview.
    TReportDocument BuildReport();

public slots:
    void FormShow();
    void Timer1Timer();
    void DisplayPage();
    void UpdateCounters();
    void ClientDataSet1AfterScroll();
    void BitBtn2Click();
    void BitBtn3Click();
    void GotoPgBtnClick();
    void BitBtn7Click();
    void BitBtn13Click();
    void BitBtn26Click();
    void BitBtn10Click();
    void BitBtn6Click();
    void BitBtn8Click();
    void FormClose();

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString whereSql() const;
    TClientDataSet *ds() const;
    bool FClosed = false;
    TWindowPlacement *Placement; // "log.wnd"
};
