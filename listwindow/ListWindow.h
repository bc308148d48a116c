// One list window of the system: a table shown page by page, searched,
// sorted three ways, with saved searches, letter tabs, column layout, a
// record view, Replace, Quick Edit / Quick Add and hand-offs to the report,
// label and export windows. Each concrete window is a TListWindow given
// its TListWindowSpec; it adds its own commands around it.
#pragma once

#include <future>

#include "GridColumns.h"
#include "ListQuery.h"
#include "SqlBatch.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TClientDataSet;
class TDataSetModel;
class TDbEditGrid;
class TListWindow;
class TMyDatePicker;
class TUnicodeWebBrowser;

// The key columns of the system's tables and the references to them; a
// Quick pane shows them read-only in every window.
inline QStringList KeyColumnNames()
{
    return {QStringLiteral("ID"), QStringLiteral("IDNO"), QStringLiteral("ITEM_ID"),
            QStringLiteral("ITEM_IDNO"), QStringLiteral("BOR_IDNO")};
}

// ds filled by sql and its values through the server's read-only provider,
// whatever provider ds is bound to.
void FillReadOnly(TClientDataSet *ds, const QString &sql, const QVariantList &args);

// What a list window is, without widgets.
struct TListWindowSpec {
    QString ClassName, Caption;
    // The FROM part and its tables: alias "" for a single table. The first
    // table whose columns hold a name qualifies it.
    QString FromPart;
    QList<QPair<QString, QString>> Tables; // table, alias
    // Outer joined tables whose missing rows the server lists: alias, and the
    // table of the first table's keys that have no row of that alias. A page
    // sorted by such a table's column reads those rows by key.
    QMap<QString, QString> OrphanTables;
    QString ColumnPart; // "SELECT ... " when the window does not pick columns itself
    QString KeyColumn, TitleColumn, BarcodeColumn, DateColumn, DateCaption;
    QString LayoutKey;               // grid layout, ".sort", ".lt" and ".cols" files
    QStringList SavedSearchSections; // all are listed; searches are saved in SaveSection
    int SaveSection = 0;             // index into SavedSearchSections
    // A saved search of the section with this index was loaded; true when the
    // hook has shown the page itself (a window whose sections are its modes).
    std::function<bool(TListWindow *, int section)> SavedSearchChosen;
    QString Category;                        // reports and labels
    QString ViewTable;                       // record view templates
    std::function<QStringList()> Conditions; // the window's own restrictions
    QString
        DefaultOrderBy;  // " ORDER BY ..." when no sort is chosen (no title sort at open); empty: title, key
    QString GroupByPart; // " GROUP BY ..." after the FROM part; the conditions then go into HAVING
    // The advanced search text as the statement needs it (a grouped list's
    // column names rewritten to their sums); the box keeps what was typed.
    std::function<QString(const QString &memo)> MemoText;
    // The record view of the current row; empty: the default view of the row.
    std::function<QString(TClientDataSet *row, const QString &templateName)> RecordView;
    // The grid menu's entries for a data row (markers); the menu shows them off the title row.
    std::function<void(TListWindow *w, QMenu *menu)> GridMenuRowEntries;
    // Runs after each row refresh (row change, new page), for the window's own panes.
    std::function<void(TListWindow *w)> AfterRowRefresh;
    // What that refresh reads of a new page's current row, by valueOf(column)
    // of that row (a reference to the page's first row while the page is
    // read): when the refresh runs at once (the first one), read with the
    // page and the record view's row in one exchange; what the refresh does
    // not read is dropped once the page is shown.
    using TRowValue = std::function<QVariant(const QString &column)>;
    std::function<QList<TFill>(TListWindow *w, const TRowValue &valueOf)> CurrentRowReads;
    // Runs at the end of each first load (Timer1Timer), with or without a default sort.
    std::function<void(TListWindow *w)> FirstLoaded;
    QStringList FixedColumns;                             // always selected after the key column
    QString HandOffColumns = QStringLiteral("SELECT * "); // the column part of the hand-off query
    QString HandOffKeyColumn;         // the report and label windows' key column; empty: KeyColumn
    QString HelpPage;                 // "Web Help": a page of the help site, "inventory.htm"
    QString ReplaceTable, ReplaceKey; // Replace's target
    // Or one target per table, table and key: the first table holding the column.
    QList<QPair<QString, QString>> ReplaceTargets;
    QStringList ReplaceRefused; // never rewritten by one statement
    // Where the windows' descriptions differ:
    QStringList FindColumns;    // first "Field to Search" entries; empty: every column
    bool FindColumnsAll = true; // then every other column as well
    QString ColumnListFile;     // in the data folder; empty: LayoutKey + ".cols"
    // Instead of ColumnListFile, one file per table: the grid shows their
    // columns in this order, and each file keeps the chosen columns of its table.
    struct TColumnList {
        QString File;                    // in the data folder
        QString Table;                   // a table of Tables
        QStringList Defaults;            // when the file is missing (or empty, with EmptyGivesDefaults)
        bool EmptyGivesDefaults = false; // an existing empty file gives Defaults too
        QString OlderFile;               // read once instead of File when present, then deleted
    };
    QList<TColumnList> ColumnLists;
    QStringList DefaultGridFields;   // the columns when the column list file is missing or empty
    QString PlacementFile;           // in the library's data folder; empty: LayoutKey + ".wnd"
    int MaxColumnWidth = 0;          // wider columns are narrowed before the layout file applies; 0: no cap
    int TitleColumnWidth = 0;        // the width of TitleColumn before the layout file applies; 0: none
    QMap<QString, int> ColumnWidths; // by column in upper case, before the layout file; 0 hides
    QStringList HideableKeys;        // key columns beside KeyColumn, hidden and shown again as it is
    QString FrontColumn;             // a column of this name at the third place or later is moved first
    bool DefaultSortForced = true;   // the default sort file is in force at open even when ACTIVE=N
    int TitleSortUnlessDefaults = 1; // no title sort at open under a default sort of this many columns
    bool Paging = true, LetterTabs = true, ColumnChooser = true, Replace = true, QuickEdit = true,
         QuickAdd = true, MultiSelect = false, Placement = true;

    // A window of one table's rows: its layout, saved searches, reports and
    // record views all go by that table's name.
    void NamedAfter(const QString &table)
    {
        LayoutKey = Category = ViewTable = table;
        SavedSearchSections = {table};
    }
};

class TListWindow : public QDialog {
    Q_OBJECT
public:
    explicit TListWindow(TListWindowSpec spec, QWidget *parent = nullptr);
    ~TListWindow() override;

    TListWindowSpec Spec; // changed only through Reconfigure
    TListQueryBuilder Builder;
    TSortState Sort;
    TPaging Paging;
    TQuerySnapshot Shown;     // the query of the page on screen
    bool ShownWalked = false; // its rows came from its walked read, not from Paged
    TClientDataSet *Rows;     // the window's own rows
    TClientDataSet *Row;      // the full row of the record view
    TDataSetModel *Model;
    QStringList GridFields; // the columns the user chose; empty: ColumnPart
    // Key columns stay in the page query; this hides them in the grid or shows them again.
    TColumnState Columns;

    // Controls, named as the list windows name them.
    QTableView *DBGrid1;
    QLabel *RecNoLabel, *RowsLabel, *StatusLabel;
    QWidget *PgPanel, *DBNavigator1;
    QHBoxLayout *GridBar; // above the grid: saved searches, sort, counter, navigator
    QMenu *GridMenu;
    QPushButton *BitBtn2, *BitBtn3, *GotoPgBtn, *SortOptBitBtn;
    QLineEdit *GotoPageEd;
    QTabWidget *PageControl2;
    QComboBox *FindCB, *FieldFindCB, *RadioGroup3;
    QDateEdit *DatePicker1;
    QLineEdit *BarcodeSearchEd;
    // The barcode group: a scan searches 500 ms after its last character when
    // "Use timer" is ticked, else on Enter or "Search"; the box is emptied after.
    QWidget *BarcodeGroup;
    QCheckBox *ScannerModeCB;
    QPushButton *BitBtn51, *BitBtn52;
    QTimer *BCTimer;
    QPushButton *FindBtn, *BitBtn13;
    QComboBox *SearchFld1CB, *OpCB, *LoadFilterCB, *View1CB;
    QLineEdit *SearchText1Ed;
    QDateEdit *FilterDateDP;
    QRadioButton *AndRG, *OrRG;
    QPushButton *IncludeBtn, *ApplyBtn, *FClearBtn, *FSaveBtn, *FOrganizeBtn;
    QPushButton *BitBtn28; // "Clear" beside "View :"
    QPlainTextEdit *FilterSQLMemo;
    QWidget *LTPanel, *LTPanelH;
    QCheckBox *LCB, *LCBh;
    int LTLocation = 3;
    QComboBox *ViewTemplateCB, *ReportCB, *LabelsCB;
    QTextBrowser *WebBrowser1;
    QSplitter *Splitter1; // the grid's side and the record pane Panel1
    QWidget *Panel1;
    TUnicodeWebBrowser *UnicodeWebBrowser;
    QPushButton *BitBtn16;
    QPushButton *BitBtn6, *BitBtn8;  // previous and next record
    QPushButton *BitBtn12, *BitBtn1; // Web Help, Close
    // Replace
    QComboBox *RepFieldCB, *ReplaceModeCB, *RepWithCB, *RepWithNameCB;
    QLineEdit *RepWithEd, *RepSubstringEd;
    TMyDatePicker *RepWithDP;
    QLabel *RLabel5, *RLabel18, *Label19;
    QRadioButton *FirstRecRB, *CurrentRecRB;
    QPushButton *RepBtn, *StopRBtn, *RepClearBtn;
    QLabel *ReplaceLB1;
    // Quick Edit / Quick Add
    QScrollArea *QuickEditBox, *QuickAddBox;
    TDbEditGrid *QuickEdit, *QuickAdd;
    QTimer *Timer1, *GridTimer;

    QString LastError; // of the last failed page query

    // The page query and its display.
    void DisplayPage();
    void RefreshPage(); // DisplayPage with the rows counted again (after changes)
    // Another description for the same window (a row mode): the state files
    // of the old one are saved, the columns, sorts and lists are loaded anew;
    // the caller shows the page.
    void Reconfigure(TListWindowSpec spec);
    void UpdateRecordCounter();
    QString StateFile(const QString &ext) const;
    QString ColumnListPath() const;
    QStringList readColumnLists() const; // the chosen columns from their files, older files deleted
    void writeColumnLists() const;
    QString PlacementPath() const;
    TColumnKind KindOf(const QString &column) const { return Builder.KindOf(column); }
    TSearchInputs Inputs() const;

public slots:
    void FormShow();
    void FormClose();
    void Timer1Timer();
    void BitBtn2Click(); // PgUp
    void BitBtn3Click(); // PgDn
    void GotoPgBtnClick();
    void DBGrid1TitleClick(int column);
    void SortMenuClick(int column, bool desc, bool add);
    void SortOptBitBtnClick();
    void LoadDefaultSort();
    void SaveDefaultSort();
    void FindBtnClick();
    void BitBtn13Click();
    void BarcodeSearchEdChange();
    void BCTimerTimer(); // the barcode search; also the group's "Search"
    void SearchFld1CBClick();
    void IncludeBtnClick();
    void ApplyBtnClick();
    void FClearBtnClick();
    void FillSavedSearchLists();
    void FSaveBtnClick();
    void LoadFilterCBClick();
    void View1CBClick();
    void FOrganizeBtnClick();
    // Letter tabs
    void RefreshLetterTabs();
    void LTAxClick(QToolButton *button);
    void LTMNoneClick(int location);
    // Columns
    void AddRemoveFields1Click();
    // Fills GridMenu as at each opening: sorts, columns and layout on the
    // title row, the window's own row entries elsewhere, letter tabs always.
    void FillGridMenu(bool onTitle);
    void GridMenuPopup(const QPoint &pos);
    void InsertGridFieldClick(const QString &column);
    void RemoveGridFieldClick(const QString &column);
    QStringList RemovableGridFields() const;
    QStringList KeyColumns() const;  // KeyColumn and HideableKeys, upper case
    void NavigatorClick(int button); // 0 first, 1 a screen up, 2 a screen down, 3 last
    void SaveGridLayout1Click();
    // Record view and hand-offs
    void GridTimerTimer();
    void ShowItemView();
    void LoadReportNames();
    void ReportCBClick();
    void LabelsCBClick();
    void BitBtn16Click(); // Export Displayed Items
    void BitBtn6Click();  // previous record
    void BitBtn8Click();  // next record
    void BitBtn12Click(); // Web Help
    void BitBtn1Click();  // Close
    void DBGrid1MouseLeave();
    // Replace
    void RepFieldCBClick();
    void ReplaceModeCBClick();
    void RepWithCBClick();
    void RepClearBtnClick();
    void RepBtnClick();
    void StopRBtnClick();
    int ReplaceRowCount() const;                                        // the rows one statement would change
    QPair<QString, QString> ReplaceTarget(const QString &column) const; // table and key; empty: none

    // Every way of closing (Close, Esc, the frame, done()) saves the window's
    // state once through FormClose.
    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct TReplaceJob {
        QString column, table, keyColumn, with;
        int mode = 0;
        bool isNumeric = false, isDate = false, single = false;
        int rows = 0; // as the confirmation said
    };
    bool validateReplace(TReplaceJob &job);
    void runReplace(const TReplaceJob &job);
    void buildControls();
    void createSearchTab();
    void createAdvancedSearchTab();
    void createReplaceTab();
    void createQuickEditTabs();
    void createGridBar(QWidget *left, QVBoxLayout *lv);
    void createGrid(QWidget *left, QVBoxLayout *lv);
    void createPagingPanel(QWidget *left, QVBoxLayout *lv);
    void createRecordPane(QSplitter *split);
    void fitRecordPane();
    void loadColumns();
    void applySelectPart();
    // Reads the page and, in the same exchange, what its first row shows.
    bool runPage(const TQuerySnapshot &q);
    bool readWalked(const TQuerySnapshot &q, const QList<TFill> &rowFills); // false: not read so
    QSet<QString> FUnwalked;   // statements whose order is not merged here
    QSet<QString> FSortedWalk; // statements walked in their union form (TQuerySnapshot::WalkUnion)
    void handOff(bool isLabel);
    void fillQuickEdit();
    TFill recordFill(const QVariant &key) const; // the record view's row
    // What the row refresh reads, by the current row's values or the page's first row's.
    QList<TFill> currentRowFills(bool firstOfPage = false);
    int countOf(const QString &select);
    void shapeColumns();
    bool refusedReplaceMode(); // warns and falls back to "Entire Field Contents"
    void showReplaceInputs();
    bool FInDisplayPage = false;
    bool FDetailRan = false; // the first detail refresh has run: later ones wait for GridTimer
    bool FReplacing = false;
    bool FShown = false;
    bool FClosed = false; // FormClose ran for this showing
    // The count of a search, run on the side session beside its first page
    // and kept while the search stays (FROM and WHERE as FCountedSelect).
    void startCount(const TQuerySnapshot &q);
    void forgetCount();
    void showCount();
    void countArrived();
    std::shared_future<qint64> FCounted;
    QString FCountedSelect;
    std::vector<std::shared_future<qint64>> FDroppedCounts; // still running; held till they end
    QTimer *FCountTimer;
    TClientDataSet *FCount;
    QString FLetterSortField;
};
