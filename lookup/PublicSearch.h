// The public catalogue search: library chooser, simple, advanced and browse
// searches, the numbered result list with its sort order, the record view
// with availability, and the printed result list.
#pragma once

#include "SearchPieces.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QSplitter;
class QTreeWidget;
class QLineEdit;
class TUnicodeWebBrowser;
class TLibraryChooser;
class TWindowPlacement;

struct TReportDocument;

// Application-wide error hook of the three small programs: a lost link
// restarts the program, any other error shows "ERROR! ..." and goes on.
void LookupRestartOnConnectionLoss(const std::exception &e);
// The style of a client program: "Windows" the plain look, another name its
// style sheet; a style that cannot be loaded keeps the current one.
void ApplyModuleStyle(QWidget *w, const QString &name);
// The module switch: false (after the warning) when it is off.
bool CheckModuleSwitch(bool isOn, const QString &module);

class TSeaForm1 : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsAdmin MEMBER IsAdmin)
public:
    explicit TSeaForm1(QWidget *owner = nullptr);
    ~TSeaForm1() override;

    // Fields of the window.
    int ViewWidth = 200;
    QStringList AllFields, KeywordFields, PrintLst;
    QStringList SortFields;
    QList<bool> SortDesc; // per SortFields entry
    QString DefSortField, ViewTemplate, LastQuery, LastFullQuery;
    QStringList GridLst;
    QList<int> GridWidths;
    bool WasInShowForm = false, IsAllCopies = false, IsAdmin = false, BWasQExecuted = false;
    QString SS[4], BS[3];
    int TopTab = 0, PageOrientation = 0;
    int BCBFocused = -1; // browse box that last had the focus
    bool Searching = false;

    // Widgets.
    TLibraryChooser *ComboBox2;
    QLabel *Label15, *RecNoLabel, *SortLabel, *Label6, *BSLabel[3];
    QWidget *Panel5;
    QPushButton *Button1, *BitBtn23, *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7,
        *AllItemsBtn, *SSBtn[4];
    QTabWidget *PageControl1;
    QComboBox *SSCB, *ASCB[3], *BCB[3];
    QLineEdit *ASEd[3];
    QRadioButton *AndOr1Or, *AndOr2Or;
    QTreeWidget *ListView1;
    QSplitter *Splitter1;
    QWidget *Panel9, *LTPanel, *LTPanelH; // the result pane and its letter-tab rows
    QCheckBox *LCB, *LCBh;
    QMenu *PopupMenu1;
    int LTLocation = 3; // 0 none, 1 left, 2 right, 3 top, 4 bottom
    QTextBrowser *WebBrowser1;
    TUnicodeWebBrowser *UnicodeWebBrowser;
    QStatusBar *StatusBar1;
    QTimer *Timer1, *Timer2;
    int Timer2Tag = 0, BCBTag[3] = {0, 0, 0};
    QString FBText[3];

    // Settings file.
    void ReadSearchSettings(); // fetches and reads the open library's search.ini
    // Writes a temporary copy and uploads it only when it was written; false when refused.
    bool SaveSearchSettings();

    // A column as the statements name it (with its table's alias).
    QString Qualified(const QString &column) const;
    QStringList Qualified(const QStringList &columns) const;
    QString BuildSearchSelect() const;
    // filter: the tests of s's condition, whose candidate items it reads
    // when the library keeps the search pieces.
    void ExecuteSearch(const QString &s, const SearchPieces::TFilter &filter = {});
    SearchPieces::TFilter LastFilter; // of LastQuery
    bool PiecesKept = false;          // the open library's pieces follow its items
    // The join to the candidate items of the filter; empty when the search
    // reads every item.
    QString CandidateJoin(const SearchPieces::TFilter &filter) const;
    void BuildSortLabel();
    void ClearSortOrder();
    void ShowSortMarkers();
    void BuildResultColumns();
    void ReadResultColumns(); // GridLst from the list's columns as they are now
    // The columns of the simple-search buttons and browse boxes before search.ini names any.
    QString DefaultSS(int i) const;
    QString DefaultBS(int i) const;
    void ShowRowPosition();
    void EnableSearchControls(bool on);
    void ShowKeywordStatus();
    void ShowResultDetails();
    void ShowAvailability();
    void BuildBrowseSearch();
    void FillBrowseDropDown(int box);
    QStringList SearchColumns() const; // the library's columns a setting may name

    // Letter tabs over the result rows, by the first ORDER BY column.
    bool GetLetterTabField(QString &column);
    void RefreshLetterTabs();
    bool LocateByLetter(const QString &column, const QString &text);

    // The result list printed; without a search result only the title and
    // the column header row (false).
    bool BuildResultsDocument(TReportDocument &doc);
    bool PrintResultsToPdf(const QString &path);

public slots:
    void FormShow();
    void Timer1Timer();
    void LibrarySwitched(); // after a pick in the library chooser
    void Button1Click();
    void SS1BtnClick(int button);
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn4Click(bool fromBrowse = false);
    void BitBtn5Click();
    void BitBtn6Click();
    void ListView1ColumnClick(int column);
    void ListView1SelectItem();
    void AllItemsBtnClick();
    void Timer2Timer();
    // The browse boxes; box is 0, 1 or 2, -1 the window.
    void B1CBChange(int box);
    void BoxEnter(int box);
    void BoxExit(int box);
    void BoxDropDown(int box);
    void BoxCloseUp(int box);
    void BoxKeyDown(int box, int key);
    void BoxKeyUp(int box, int key);
    bool BoxKeyPress(int box, QChar ch); // true: swallowed
    void PseudoLinkClicked(const QString &fileName);
    void LTAxClick(QToolButton *button);
    void None1Click(int location); // the letter-tab location menu
    void LCBClick();
    void LCBhClick();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The window, built top to bottom.
    void buildTopStrip(QVBoxLayout *outer);
    void buildSearchStrip(QVBoxLayout *outer);
    void buildSimplePage();
    void buildAdvancedPage();
    void buildBrowsePage();
    void buildStatusStrip(QVBoxLayout *outer);
    void buildResultPane(QVBoxLayout *outer);
    void buildLetterTabs();
    void connectControls();
    void applySettings(const QString &path);
    TWindowPlacement *Placement; // "search.wnd"
    bool FSizePanes = false;     // the first show's pane sizing is due
    QVBoxLayout *Panel9Layout;
    QHBoxLayout *ListRow;
    void letterBoxClick(QCheckBox *box, QWidget *panel);
};
