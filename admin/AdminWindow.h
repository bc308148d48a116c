// TAdminForm: the main window of quenoffice, the hub that opens every other
// window. Windows of the other folders come from the window registry; a
// closed window may leave a window code (10 to 75) that the dispatch timer
// turns into the next window.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <memory>
#include <utility>

class QAction;
class QChartView;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPieSeries;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTimer;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TDataSetModel;
class TIniFile;
class TStatTitleModel;
class TLibraryChooser;
class TWindowPlacement;

class TAdminForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TAdminForm(QWidget *parent = nullptr);
    ~TAdminForm() override;

    // ---- Own fields ----
    std::unique_ptr<TIniFile> StatIni; // stat.ini of the open library
    bool WasInShowForm = false;
    int StatsErrCount = 0;
    QStringList FieldSQLLst; // lines of the field assignment file

    // ---- Controls ----
    QLabel *Label15;
    TLibraryChooser *ComboBox2;
    QPushButton *BitBtn7; // E&xit
    QTabWidget *PageControl1, *PageControl2;
    QWidget *MainTabSheet, *MainTS, *CalTS, *AddTabSheet, *EditTabSheet, *TabSheet2, *TabSheet4,
        *HelpTabSheet, *UpdatesTabSheet, *AppsTabSheet, *TabSheet7;
    QTextBrowser *WebBrowser1;
    QWidget *BottomPanel;
    QToolButton *SpeedButton1;
    QPushButton *FuncSeachBtn;
    QLabel *Label6;
    QPlainTextEdit *MsgMemo;
    QCheckBox *AllowNewItemsCB, *AllowNewPatronsCB;
    QAction *AutoCataloging1;
    QTimer *Timer1, *Timer2, *Timer3, *Timer4;
    int Timer1Tag = 0; // the last window code handed over

    // "Main"
    QPushButton *CheckOutBtn, *CheckInBtn, *RenewBtn, *ReserveBtn, *BitBtn57, *BitBtn60, *BitBtn56,
        *ManageLoansBtn, *ManageFinesBtn, *ManageReservationsBtn, *Button3, *StatisticsBtn, *CustomViewsBtn,
        *QtyBtn2;
    // "Maintenance", "Calibration"
    QPushButton *MaintOutBtn, *MaintInBtn, *MaintInOutBtn, *BitBtn45, *CalOutBtn, *CalInBtn, *CalInOutBtn,
        *BitBtn47;
    // "Add Items/Borrowers"
    QPushButton *BitBtn50, *BitBtn51;
    // "Edit/View Table"
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn24, *BitBtn23, *BitBtn33, *BitBtn25, *BitBtn30,
        *BitBtn29, *BitBtn41, *QtyBtn;
    // "Backup"
    QPushButton *BackupBtn, *BackupLogBtn, *RestoreBtn, *RestoreDataBtn, *RestoreLogBtn;
    QPushButton *BitBtn63, *BitBtn62; // Backup Database+Data Folder, Backup Data Folder
    // "Miscellaneous"
    QPushButton *BitBtn52, *RawSQLBtn, *BitBtn21, *SyncLoansBtn, *BitBtn40, *BitBtn39, *BitBtn43, *BitBtn42;
    // "Help", updates, "Apps"
    QPushButton *BitBtn16, *BitBtn8, *BitBtn6, *BitBtn64, *BitBtn53, *BitBtn65, *BitBtn66, *BitBtn67;

    static const QString HowToHelpUrl, EulaUrl;

    // ---- Lower panels ----
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5; // counter captions
    QLabel *TotItemsL, *TotCopiesL, *LoanedOutL, *OverdueL, *TotPatronsL;
    QWidget *ReportsTS, *LabelsTS, *StatsTS, *TabSheet15;
    // "Statistics"
    QListWidget *StatLB;
    QTabWidget *PageControl3;
    QTableView *DBGrid1;
    TDataSetModel *DataSource1;
    QWidget *Panel4;
    QChartView *DBChart1;
    QPieSeries *Series1;
    int FSortedColumn = -1; // grid column whose title is bold
    // "Reports", "Labels"
    QComboBox *ReportCatCB, *LabelsCatCB;
    QListWidget *ReportLB, *LabelsLB;
    QLabel *ReportDescLabel, *LabelsDescLabel, *Image1, *Image2;
    QPushButton *BitBtn11, *BitBtn12;
    // "Help Links"
    QLineEdit *HelpSearchEd;
    QPushButton *Button1, *Button2, *BitBtn69;
    QTreeWidget *ListView1; // topic of an item: data(0, Qt::UserRole)
    // Quick menu and its sub-menus.
    QMenu *PopupMenu1A, *Statistics1, *CustomViews1, *Reports1, *Labels1, *Recent1, *MostUsed1;
    int Timer4Tag = 0; // 1 once the notices were shown
    static const QString HelpLinksUrl;
    // A help topic from help.txt that may be opened: an http(s) address or a
    // page of the local help folder.
    static bool HelpTopicAllowed(const QString &topic);

    // A window of the registry: created (owned by this window or by nothing),
    // given its mode fields, shown modally and freed. With handOver its Tag
    // goes to the dispatch timer, also when the window raised an error.
    // False when this build has no such window (a message says so).
    bool OpenWindow(const QString &className, bool owned,
                    const QList<std::pair<const char *, QVariant>> &fields, bool handOver);
    static QString WindowTitle(const QString &className);
    static void NotAvailable(const QString &what);
    // Sets a field the window declares as a property; any other name throws.
    static void SetWindowField(QObject *window, const char *name, const QVariant &value);

public slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void LibrarySwitched(); // after a pick in the library chooser
    void ApplicationEvents1Idle();
    void ApplicationEvents1Message();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void AllowNewItemsCBClick();
    void AllowNewPatronsCBClick();
    void SessionEnding();

    void ApplyStyleAndHomePage();
    void ApplyWindowStyle(); // the main window's own style, when window styles are on
    void ApplyItemTermCaptions();
    void FillLibraryCombo(); // the chooser again, after a library was created, renamed or deleted
    void ArrangeKitsButton();
    void ApplyFieldAssignments();
    void ArrangeMainTabButtons();
    void ReopenWindowByCode();
    void RefreshPanels();

    // Buttons; BitBtn9Click reads the sender's Tag ("InitOp") when it is a button.
    void BitBtn9Click(QObject *Sender = nullptr);
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn10Click();
    void BitBtn20Click();
    void BitBtn21Click();
    void BitBtn22Click();
    void BitBtn23Click();
    void BitBtn24Click();
    void BitBtn25Click();
    void BitBtn27Click();
    void BitBtn29Click();
    void BitBtn30Click();
    void BitBtn33Click();
    void BitBtn36Click();
    void BitBtn41Click();
    void BitBtn45Click();
    void BitBtn47Click();
    void BitBtn50Click();
    void BitBtn51Click();
    void BitBtn52Click();
    void BitBtn60Click();
    void QtyBtnClick();
    void RawSQL1Click();
    void Button3Click();
    void AutoCataloging1Click();
    void BitBtn16Click();
    void BitBtn8Click();
    void BitBtn6Click();
    void BitBtn64Click();
    void BitBtn53Click();
    void BitBtn65Click();
    void BitBtn66Click();
    void BitBtn67Click();
    // The database administration commands of the "Backup" and
    // "Miscellaneous" tabs (window codes 61 to 64 and 71 to 75).
    void CreateLibraryClick();
    void RenameLibraryClick();
    void DeleteLibraryClick();
    void EmptyLibraryClick();
    void SyncLoansClick();
    void BackupClick();
    void BackupDataClick();
    void BackupLogClick();
    void RestoreClick();
    void RestoreDataClick();
    void RestoreLogClick();

    // The menu entries that only call a button's handler.
    void Library1Click() { BitBtn1Click(); }
    void LibraryLostItems1Click() { BitBtn24Click(); }
    void LibraryNewItems1Click() { BitBtn23Click(); }
    void Borrowers1Click() { BitBtn2Click(); }
    void OldBorrowers1Click() { BitBtn33Click(); }
    void NewBorrowers1Click() { BitBtn25Click(); }
    void Loans1Click() { BitBtn3Click(); }
    void OldLoans1Click() { BitBtn30Click(); }
    void Fines1Click() { BitBtn4Click(); }
    void Reservations1Click() { BitBtn29Click(); }
    void ManageLoans2Click() { BitBtn27Click(); }
    void ManageFines1Click() { BitBtn22Click(); }
    void ManageReservations1Click() { BitBtn36Click(); }
    void Options1Click() { Button3Click(); }

    // Lower panels
    void ShowStatistic();
    void ShowStartupNotices();
    void FillReportCategories();
    void FillLabelCategories();
    void OpenReportByName(const QString &category, const QString &reportName);
    void OpenLabelsByName(const QString &category, const QString &labelName);
    void OpenStatisticByName(const QString &statName);
    void OpenCustomViewByName(const QString &viewName);
    void LoadHelpLinks();
    void FillStatList();
    void StatLBClick();
    void DBGrid1TitleClick(int column);
    void ReportCatCBClick();
    void ReportLBClick();
    void ReportLBDblClick();
    void BitBtn11Click();
    void LabelsCatCBClick();
    void LabelsLBClick();
    void LabelsLBDblClick();
    void BitBtn12Click();
    void SpeedButton1MouseDown();
    void PopupMenu1Popup();
    void StatisticMenuItemClick(QAction *Sender);
    void CustomViewMenuItemClick(QAction *Sender);
    void ReportMenuItemClick(QAction *Sender);
    void LabelsMenuItemClick(QAction *Sender);
    void RunFunctionMenuItem(QAction *Sender);
    void Button1Click();
    void Button2Click();
    void HelpSearchEdKeyUp(int key);
    void ListView1Click();
    void PageControl2Change();
    void BitBtn69Click();
    // Function search
    void FuncSeachBtnClick();
    void RunSelectedFunction();
    void RunFunctionEntry(const QString &category, const QString &subcategory, const QString &name);

    // Application.OnException from the first show on.
    static void RestartOnConnectionLoss(const std::exception &e);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Building the window, top to bottom.
    TWindowPlacement *Placement; // "admin.wnd"
    void createTopStrip(QWidget *central, QVBoxLayout *outer);
    void createMainTab();
    void createDeskTabs();
    void createAddTab();
    void createEditTab();
    void createDatabaseTabs();
    void createHelpTabs();
    void createHomePage(QWidget *central, QVBoxLayout *outer);
    void runBackup(bool dataOnly);
    void createBottomPanel(QWidget *central, QVBoxLayout *outer);
    void createTimers();
    void connectButtons();
    void connectApplicationEvents();

    // A registered window, or nothing after saying that it is not available.
    std::unique_ptr<QDialog> createWindow(const QString &className, bool owned);
    void handOverFrom(std::unique_ptr<QDialog> &dlg);
    // Opens what a window code names; false for a code that names nothing.
    bool openByCode(int code);

    struct TCatalogueSide;
    TCatalogueSide reportSide();
    TCatalogueSide labelSide();
    void createPanels();
    void createCounters();
    void createCataloguePages();
    void createStatisticsPage();
    void createHelpLinksPage();
    void createQuickMenu();
    void fillCategories(const TCatalogueSide &side);
    void categoryClick(const TCatalogueSide &side);
    void entryClick(const TCatalogueSide &side);
    void previewPrint(const TCatalogueSide &side);
    void openByName(const TCatalogueSide &side, const QString &category, const QString &name);
    bool runCatalogueWindow(const TCatalogueSide &side, const QString &category, const QString &file,
                            bool needsTemplate);
    void fillCatalogueMenu(const TCatalogueSide &side, QMenu *menu);
    void catalogueMenuItemClick(const TCatalogueSide &side, QAction *Sender);
    void addHelpLink(const QString &topic, const QString &title);
    TStatTitleModel *FStatTitles = nullptr;

    void startApp(const QString &name);
    void pointStatIni();
    void updateLowerArea();
    QString fieldAssignmentFile() const;
};
