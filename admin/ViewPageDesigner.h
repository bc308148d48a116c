// TPrtHtmlDlg: the HTML view page designer. Lists, edits, previews (with
// one real row of the table), saves, uploads and deletes the record-view
// templates of one table.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class TClientDataSet;
class TUnicodeWebBrowser;

// The preview page of template lines over the first row of row: markers
// filled, values escaped; the reading stops at "</body>".
struct TPreviewResult {
    QString page;
    bool wasHtml = false;
    int bodyStart = -1, bodyEnd = -1; // 1-based line numbers
};
TPreviewResult BuildTemplatePreview(const QStringList &lines, TClientDataSet *row, int copyFirstField);
// The markup "Insert Field" adds for field name n.
QString MakeFieldMarkup(const QString &n, bool tableFormat, bool includeName);
// Template file names that the designer never lists.
bool IsReservedTemplateName(const QString &name);
// The table picker with LOAN after the standard tables; false on Cancel.
bool ChooseViewPageTable(QWidget *owner, QString &table);

class TPrtHtmlDlg : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString ATableName MEMBER ATableName)
public:
    explicit TPrtHtmlDlg(QWidget *parent = nullptr);
    ~TPrtHtmlDlg() override;

    QString ATableName;
    TClientDataSet *Table1;
    TUnicodeWebBrowser *UnicodeWebBrowser;
    bool WasHtml = false;
    int CopyFirstField = 0;
    int BodyStartNdx = -1, BodyEndNdx = -1;

    QComboBox *ComboBox1; // templates
    int ComboBox1Tag = 0;
    QPushButton *AddBtn, *DeleteBtn, *CloseBtn, *HelpBtn, *InsertBtn, *SaveBtn;
    QTabWidget *PageControl1;
    QWidget *PreviewTS, *EditTS;
    QTextBrowser *WebBrowser1;
    QPlainTextEdit *Memo1;
    QMenu *PopupMenu1;
    QListWidget *ListBox1; // field list
    QCheckBox *IncludeNameCB, *TableFormatCB;

    static const QString NoTemplates;
    static const QString Separator;
    QString TemplateFolder() const;
    QString SampleSql() const;
    // Inserts at the cursor: the selection wrapped when there is one and
    // close is not empty, else open + close.
    void InsertTags(const QString &open, const QString &close);
    // The editor's text from a file, or into one (asked before overwriting).
    bool LoadFromFile(const QString &path);
    bool SaveToFile(const QString &path);

public slots:
    void FormShow();
    void ComboBox1Change();
    void BuildPreview();
    // The preview of the editor's text as it stands.
    void PreviewEditorText();
    void InsertBtnClick();
    void SaveBtnClick();
    void AddBtnClick();
    void DeleteBtnClick();
    void ClearClick();
    void LoadFromFileClick();
    void SaveToFileClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildMenu();
    bool FShown = false;
};
