// The report preview: a page at a zoom with rulers and a shadow
// (TRenderPreview), the quick pane below the report and label settings
// (TPreviewPane: page 1, zoom tool bar, notice) and the full preview window
// (TReportPreviewForm: every page, navigation, Print, Save As).
#pragma once

#include "ReportDocument.h"

#include <QDialog>
#include <QScrollArea>

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class TPageView;

class TRenderPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit TRenderPreview(QWidget *parent = nullptr);
    ~TRenderPreview() override;

    void SetDocument(const TReportDocument &doc);
    const TReportDocument &Document() const { return FDoc; }
    int PageCount() const { return int(FDoc.pages.size()); }
    int PageNo() const { return FPage; } // from 1
    void SetPageNo(int page);

    double ZoomFactor() const { return FZoom; } // percent
    void SetZoomFactor(double zoom);
    void ZoomIn();
    void ZoomOut();
    double ZoomPageWidthFactor() const;
    double ZoomPageFactor() const;

    enum TRulerUnits { ruNone, ruInches, ruCentimeters };
    void SetRulerUnits(TRulerUnits u);
    TRulerUnits RulerUnits() const { return FRulers; }
    int ShadowDepth = 2;
    int MarginPercent = 100; // the grey border around the page, percent of a ruler's width
    QColor GridPen;          // a blue pen in the report window; invalid: none

    // The current page as drawn at the current zoom.
    QImage PagePicture() const;
    int PagePictureWidth() const;

signals:
    void ZoomChange();

private:
    friend class TPageView;
    double screenDpi() const;
    void relayout();
    TReportDocument FDoc;
    int FPage = 1;
    double FZoom = 100;
    TRulerUnits FRulers = ruInches;
    TPageView *FView;
};

// The notice of a quick pane whose window opens the full preview with the
// button captioned previewCaption ("Preview Report", "Preview Labels").
QString QuickPreviewNotice(const QString &previewCaption);

// The quick preview pane: page 1 of the last run, the zoom tool bar and
// the notice that only the first page is shown.
class TPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPane(const QString &notice, QWidget *parent = nullptr);

    QToolBar *ToolBar1;
    QAction *actnZoom_In, *actnZoom_Out, *actnZoom_PageWidth, *actnZoom_Page;
    QLineEdit *ZoomEdit;
    QLabel *NoticeLabel;
    TRenderPreview *RvRenderPreview1;

    // Shows page 1 of doc.
    void ShowDocument(const TReportDocument &doc);

public slots:
    void actnZoom_InClick();
    void actnZoom_OutClick();
    void actnZoom_PageWidthClick();
    void actnZoom_PageClick();
    void RvRenderPreview1ZoomChange();
    void ZoomEditExit();
};

// "Create Report Image": page 1 as shown in the pane, saved as JPEG under
// the data folder named after the report loaded now (its extension
// replaced by ".jpg"). Nothing for the unsaved name or a declined
// overwrite; success (and message) only once the file is written. Errors
// are thrown to the application's error handler.
bool CreatePreviewImage(TPreviewPane *pane, const QString &dataFolder, const QString &reportName,
                        const QString &unsavedName, const QString &message);
QString PreviewImageFile(const QString &dataFolder, const QString &reportName);

// Writes doc to path in the kind of its extension; an error box when it
// could not be written.
bool SaveDocumentShowingErrors(const TReportDocument &doc, const QString &path);
// Asks for the file with the "Save File" dialog that offers every output
// kind (a name without an extension takes the chosen kind's) and writes doc
// there. False when cancelled or not written.
bool SaveDocumentAsked(const TReportDocument &doc, QWidget *parent);

// The full preview: every page with navigation, zoom, Print and Save As.
class TReportPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreviewForm(const TReportDocument &doc, QWidget *parent = nullptr);

    QToolBar *ToolBar1;
    QAction *FirstBtn, *PriorBtn, *NextBtn, *LastBtn;
    QAction *ZoomInBtn, *ZoomOutBtn, *PageWidthBtn, *WholePageBtn;
    QAction *PrintBtn, *SaveBtn;
    QLineEdit *PageEdit, *ZoomEdit;
    QLabel *PageLabel;
    TRenderPreview *Preview;

    // Writes the document to path in the kind of its extension.
    bool SaveAs(const QString &path);

public slots:
    void FirstBtnClick();
    void PriorBtnClick();
    void NextBtnClick();
    void LastBtnClick();
    void PageEditExit();
    void PrintBtnClick();
    void SaveBtnClick();
    void ZoomChanged();

private:
    void showPage();
};
