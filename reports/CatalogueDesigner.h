// TCatalogueDesignForm, the shell the report and label windows share: the
// hand-off fields of the caller's rows, the page control with its design
// mode, the data query and the catalogue of its columns, the included-fields
// list (a TIncludedFields shown in the window's own list), the quick
// preview's busy guard and timer, the chosen printer, the side buttons
// every catalogue window has and the placement both keep in "prt.wnd".
#pragma once

#include "IncludedFields.h"
#include "ReportDocument.h"

#include <QDialog>
#include <QScopeGuard>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class TClientDataSet;
class TPreviewPane;
class TWindowPlacement;

// The window style of the report and label windows, when window styles are
// on; a style that cannot be read leaves the plain look.
void ApplyReportWindowStyle(QWidget *w);
// The full preview of a run: maximized, at zoom 100.
void ShowFullPreview(const TReportDocument &doc, QWidget *parent);

class TCatalogueDesignForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsFromMainWindow MEMBER IsFromMainWindow)
    Q_PROPERTY(QString SQLQuery0 MEMBER SQLQuery0)
    Q_PROPERTY(QString KeyField MEMBER KeyField)
    Q_PROPERTY(QString KeyValue MEMBER KeyValue)
    Q_PROPERTY(QString SortField MEMBER SortField)
    Q_PROPERTY(bool IsSortAsc MEMBER IsSortAsc)
    Q_PROPERTY(QString SortField1Value MEMBER SortField1Value)
    Q_PROPERTY(bool HidePrintMarkers MEMBER HidePrintMarkers)
public:
    ~TCatalogueDesignForm() override;

    // What the caller hands over: its statement, key and sort.
    QString SQLQuery0, KeyField, KeyValue, SortField, SortField1Value;
    bool IsSortAsc = true, IsFromMainWindow = false, HidePrintMarkers = false;

    Q_INVOKABLE void SetClientDataSet(TClientDataSet *ds);

    // Controls both windows have, by their names.
    QTabWidget *PageControl1;
    QWidget *MainTS, *DatabaseTS, *FieldsTS;
    QLineEdit *RepCatEd;
    QComboBox *TemplateCB, *CustViewsCB, *SortByCB;
    QCheckBox *PrintCB, *PrintCopyCB, *SaveViewCB, *AutoUpdateCB;
    QPlainTextEdit *SQLQueryMemo;
    QListWidget *ListBox1;
    QPushButton *IncludeBtn, *InLineBtn, *IncAllBtn, *ExcludeBtn, *ExAllBtn, *MoveUpBtn, *MoveDownBtn;
    QPushButton *BitBtn10, *DesignBtn, *CancelBtn, *SaveBtn, *PreviewBtn, *QPreviewBtn, *BitBtn1, *BitBtn2,
        *PrintBtn;
    TPreviewPane *PreviewPane;
    QTimer *Timer1;

    // The catalogue of the data set's columns and the entries included.
    QStringList FieldLst;
    QList<QChar> FieldKinds;
    TIncludedFields Included;
    bool UseSQLQuery = false;
    QString SQLQuery;
    int FirstRecord = 1, LastRecord = 100;
    int Busy = 0; // the busy counter: code fills the controls or a preview runs

    // The last run: its document and the statement it ran; a test hook
    // receives the full preview's document instead of showing it.
    TReportDocument LastDocument;
    QString LastQuery;
    std::function<void(const TReportDocument &)> OnPreview;

    bool IsNumericField(int i) const;
    bool IsMemoField(int i) const;
    bool IsPictureField(int i) const;
    bool IsDateField(int i) const;
    bool UsesPrintMarkers() const;
    // The catalogue index of an entry ("+ " and case ignored), -1 if none.
    int FieldIndex(const QString &entry) const;

public slots:
    virtual void FormShow() = 0;
    virtual void ListBox2Click() = 0;
    void DesignBtnClick();
    void CancelBtnClick();
    void IncludeBtnClick();
    void InLineBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();
    void UpdateFieldButtons();
    void Restart();
    void Timer1Timer();
    // "Select Printer": the printer chosen here is the one printing offers.
    void SelectPrinterClick();

protected:
    TCatalogueDesignForm(QWidget *owner, const QString &previewCaption, int previewDelayMs);

    // Runs FormShow on the first show; FormShow restores the placement.
    TWindowPlacement *Placement;

    // The category of the window's catalogue ("Custom Query" designs its own query).
    virtual QString category() const = 0;
    // The quick preview of page 1.
    virtual void quickPreview() = 0;
    // Shows Included in the window's list with row selected.
    virtual void showIncluded(int row) = 0;
    virtual int includedRow() const = 0;
    // After an entry was included (one: by Include rather than Include All).
    virtual void entryIncluded(int row, bool one);

    // The row layout of the window, the side panel beside the pages.
    QVBoxLayout *FSide;
    TClientDataSet *FClientDataSet;
    bool FLoading = false;
    // Include's source row after the last entry: none (true) or the last.
    bool FSourceClearsAtEnd = false;

    [[nodiscard]] auto holdBusy()
    {
        ++Busy;
        return qScopeGuard([this] { --Busy; });
    }
    // The preview pane below the pages, and the wiring of the buttons and
    // lists the base handles; once the window's controls exist.
    void finishShell();
    void setDesignMode(bool design);
    bool isCustomQuery() const;
    // Runs a statement into the scratch set: read-only for stored statements.
    void execQuery(const QString &sql);
    void runProbe();
    // FieldLst, FieldKinds, ListBox1, SortByCB and the marker boxes from the
    // data set's columns.
    void buildCatalogue();
    // The marker boxes shown only when the columns hold the markers.
    void updateMarkerBoxes();
    void fillViewList();
    // Drops entries whose column the catalogue no longer has.
    void dropMissingEntries(const QStringList &extra = {});
    bool inLineAllowed(int row, int column) const;
    void openCustomViews();
    void openOrganize(bool labels);
    // The name and description to save a design under: the save dialog (or
    // a name box) and the name checked; false when the user stops or the name
    // is refused. kind: "Report" or "Label".
    bool askSaveName(const QString &kind, const QString &current, QString *name, QString *desc);
    // A saved design chosen in the list and counted as used.
    void showSaved(const QString &name, const QString &useKind);
    // Prints on the chosen printer (or a new one) through the print dialog.
    bool printDocument(const TReportDocument &doc);

private:
    QVBoxLayout *FRoot;
    QString FPreviewCaption;
    std::unique_ptr<QPrinter> FPrinter;
};
