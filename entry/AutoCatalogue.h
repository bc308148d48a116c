// THtmlSearchForm: auto cataloguing. Looks item data up on the web (scraped
// pages, JSON APIs, gateways, the signed product-data service), lists what
// the site scripts extract, and adds the checked results to INVENTORY_NEW
// through the field mapping and import rules.
#pragma once

#include "AutoCatalogueCore.h"
#include "FieldMap.h"
#include "IniFiles.h"
#include "Script.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
struct THttpRequest;
struct THttpReply;

class TWindowPlacement;

class THtmlSearchForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Tag MEMBER Tag)
public:
    explicit THtmlSearchForm(QWidget *owner = nullptr);
    ~THtmlSearchForm() override;

    int Tag = 0;

    // Pauses of the search (milliseconds); tests shorten them.
    int AttemptPauseMs = 1010, GatewayPauseMs = 2100, SitePauseMs = 1200, RetryPauseMs = 200;
    // Settings of the installation (scripts.ini, section "All"): the host of
    // the Z39.50 gateway and the title search page. The product-data
    // service's host and access key come from the server.
    QString GatewayHost, TitleSearchPage, ServiceHost, AccessKey;
    QString CaFile; // CA file for https requests; '' = system store

    QString ScriptDir;
    std::unique_ptr<TMemIniFile> ini;
    QString SitesIniName;
    QStringList SearchSitesLst, SearchSitesLst0, CheckedLst, ScriptVariables, FieldLabels;
    int SearchMode = 0;
    TScript AScript;
    QString TableName, ResultFile, ipwHTTP1URL, aLink, OriginalItem;
    bool IsSSL = false, IsTimeout = false, IsInit0 = false, ListSortDesc = false;
    int Step = 1;
    autocat::TImportRules Rules;
    // Every request made, for the status and for tests.
    QStringList RequestLog;

    // Controls
    QTabWidget *MainTabs, *PageControl2, *PageControl1;
    QComboBox *ComboBox2;
    QTreeWidget *ListView2, *ListView1;
    QPushButton *OptionsBtn, *BitBtn4, *BitBtn5, *Button2, *BitBtn7, *BitBtn1, *BitBtn6, *BitBtn3, *BitBtn2,
        *BitBtn19, *Button3, *Button4, *Button7;
    QPlainTextEdit *Memo2, *Memo1, *DetailsMemo, *NotFoundMemo, *RulesMemo;
    QLabel *Image1, *StepLabel[4], *StatusPanel0, *StatusPanel1;
    QLineEdit *EditValidate, *EditValid, *EditInvalid;
    QTextBrowser *WebBrowser2;
    QWidget *TabDetails, *TabMapping, *TabRules, *TabFound, *TabNotFound;
    QMenu *PopupMenu1;

public slots:
    void FormShow();
    void ComboBox2Change();
    void ListView2Click();
    void OptionsBtnClick();
    void Button2Click();
    void BitBtn7Click();
    void ListView1Click();
    void ListView1ColumnClick(int column);
    void OpenLink1Click();
    void WebBrowser2LinkClick(const QUrl &url);
    void BitBtn6Click();
    void Memo2Change();
    void BitBtn4Click();
    void BitBtn5Click();
    void Memo2Click();
    void Button7Click();
    void BitBtn3Click();
    void BitBtn19Click();
    void BitBtn1Click();
    void Button3Click();
    void Button4Click();
    void FormClose();

public:
    // The search of one term at one site; true when a result was listed.
    bool SearchSite(const QString &site, const QString &termLine);
    void UpdateStepGuide();
    bool StopRequested() const { return FStop; }
    // Checks a site in the site list by name (case ignored).
    void CheckSite(const QString &name, bool on = true);
    QTreeWidgetItem *SiteItem(const QString &name) const;
    autocat::TFoundItem FoundItem(int row) const;
    // Adds the checked results; returns the number of rows added.
    int AddCheckedItems();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    QVBoxLayout *buildTermSteps(QWidget *searchTab);
    QVBoxLayout *buildResultTabs(QWidget *searchTab);
    void connectControls();
    void Memo1Popup(const QPoint &p);
    void fillSiteList();
    void rebuildResultColumns();
    void processReply(const QString &site, const QString &scriptName, bool &found);
    void addResult(const QString &site);
    void attempt(const QString &site, const QString &address, const QString &term, bool isbnSearch,
                 const QString &payloadName);
    THttpReply fetch(THttpRequest req);
    void pause(int ms);
    void saveResult(const QByteArray &body);
    void loadMappingAndRules();
    void writeWebFile();
    void applyMappingLine(const QString &line, const autocat::TFoundItem &item);
    void showCover(const QString &key);
    QString searchType() const;

    bool FShown = false;
    bool FSearching = false;
    bool FEscaped = false;
    std::atomic_bool FStop{false};
    bool FAmazonWarmedUp = false;
    bool FClosed = false;
    TWindowPlacement *Placement = nullptr;
    QString FLastSelectedSite;
    QTemporaryDir FCookieDir; // the window's cookies live as long as it does
};
