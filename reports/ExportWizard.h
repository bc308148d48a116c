// The export wizard: the rows of a list to delimited text (or CSV) or to an
// XML or binary data packet. Text exports read the rows page by page.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class TClientDataSet;

struct TExportSettings {
    QString Separator = QStringLiteral("\t");
    QString Delimiter;
    QString MemoDelimiter = QStringLiteral("\"");
    bool FieldNamesFirst = false;
    bool Csv = false; // values quoted as RFC 4180 wants; no delimiter counts
};

// Appends the rows of ds from its first row (and, first, the field names
// when asked) to out; D and S count values that hold a delimiter or the
// separator.
void AppendExportRows(TClientDataSet &ds, const QStringList &fields, const TExportSettings &s, QString &out,
                      int &d, int &sep, bool withNames);
// The value with every line break (CR LF, CR or LF) made CR LF.
QString CrLfLines(const QString &value);
// One value quoted for CSV when it holds the separator, a quote or a line break.
QString CsvField(const QString &value, const QString &separator);
// The page statement of an export, or the statement itself when it cannot
// be paged (no ORDER BY of its own, or a row limit already in it).
bool PageableQuery(const QString &sql);
// Writes every row and field of ds as a data packet: XML for a name ending
// in ".xml" (any case), the binary packet otherwise. False with the reason
// when the packet cannot be written or would not read back.
bool SaveDataPacket(TClientDataSet &ds, const QString &path, QString *error);

class TExportForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString SQLQuery MEMBER SQLQuery)
    Q_PROPERTY(QString SQL MEMBER SQLQuery)
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery)
public:
    explicit TExportForm(QWidget *parent = nullptr);

    TClientDataSet *Dataset = nullptr;
    QString SQLQuery;
    int PageSize = 100;
    QStringList RunQueries; // the statements run for rows, in order

    QStackedWidget *PageControl1;
    QRadioButton *FormatText, *FormatXml; // FormatRG
    QListWidget *SrcList, *DstList;
    QPushButton *IncludeBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn, *MoveUpBtn, *MoveDownBtn;
    QCheckBox *FirstLineCB, *CsvCB;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5, *RadioButton6;
    QLineEdit *Edit1, *Edit2, *MemoDelimiterEd, *FileNameEd;
    QRadioButton *PlainTextRB, *Utf8RB; // TextFormatRG
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4,
        *BitBtn5; // Export, Close, Next, Previous, Select File
    QStatusBar *StatusBar1;

    TExportSettings Settings() const;
    // The text of every row: the pages of SQLQuery, or Dataset as it is.
    QString BuildExportText(int &d, int &s);
    // The same text a page at a time, in order.
    void ExportPages(int &d, int &s, const std::function<void(const QString &)> &page);
    // The file a text export writes for the name typed.
    QString TextFileName() const;

public slots:
    void FormShow();
    void FetchFieldList();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void UpdateExportButton();
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    bool ExportToText();
    bool ExportToXml();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fetch(const QString &sql);
    void pageButtons();
    int FirstRecord = 1, LastRecord = 100;
};
