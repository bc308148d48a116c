/*
 * Holds the behaviour shared by the windows that design a report or label from a data set's
 * columns. A query fills FClientDataSet, buildCatalogue turns its columns into the parallel lists
 * FieldLst and FieldKinds, and the buttons move those columns into Included. An edit ends in
 * Restart, whose timer leads to the derived window's quickPreview once the user pauses. Derived
 * constructors create the controls and then call finishShell, which needs them for its
 * connections. Busy and FLoading hold the preview back while code is working on the controls.
 */
#include "CatalogueDesigner.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "ReportQuery.h"
#include "WindowPlacement.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

void ApplyReportWindowStyle(QWidget *w)
{
    if (!DM || !DM->UseWindowsStyles || DM->RepWndStyle.isEmpty())
        return;
    QFile f(TDM::StyleFile(DM->RepWndStyle));
    if (f.open(QIODevice::ReadOnly))
        w->setStyleSheet(QString::fromUtf8(f.readAll()));
}

// The preview is a local object that refers to the caller's document, so both have to last until
// the modal form returns.
void ShowFullPreview(const TReportDocument &doc, QWidget *parent)
{
    TReportPreviewForm preview(doc, parent);
    preview.setWindowTitle(QStringLiteral("Report Preview"));
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.Preview->SetZoomFactor(100);
    ShowModalForm(&preview);
}

// Builds only the frame: the pages area, the side panel and the timer. The buttons and lists are
// still uninitialised pointers here, so nothing in this constructor may touch them.
TCatalogueDesignForm::TCatalogueDesignForm(QWidget *owner, const QString &previewCaption, int previewDelayMs)
    : QDialog(owner), FClientDataSet(DM ? DM->ClientDataSet1 : nullptr), FPreviewCaption(previewCaption)
{
    ApplyReportWindowStyle(this);
    // The path is worked out when the placement asks for it, not now, and is empty when there is
    // no data module.
    Placement = new TWindowPlacement(
        this, [] { return DM ? DM->LibraryDataFolder() + QStringLiteral("prt.wnd") : QString(); });
    // FormShow is pure virtual and cannot be called from this constructor; waiting for the first
    // show guarantees that the derived window is complete.
    Placement->OnFirstShow([this] { FormShow(); });
    FRoot = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    FRoot->addLayout(top, 0);
    PageControl1 = new QTabWidget(this);
    top->addWidget(PageControl1, 1);
    FSide = new QVBoxLayout;
    top->addLayout(FSide);
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(previewDelayMs);
}

// The scratch set belongs to the data module and outlives this window, so the sort order left on
// it is cleared for its next user.
TCatalogueDesignForm::~TCatalogueDesignForm()
{
    if (DM && DM->TmpClientDataSet)
        DM->TmpClientDataSet->SetIndexFieldNames(QString());
}

// Call once, at the end of the derived constructor: connect needs every button and list named here
// to exist, and a second call would double the connections and the preview pane.
void TCatalogueDesignForm::finishShell()
{
    // The preview pane last: it follows the pages and the side panel in the focus chain.
    PreviewPane = new TPreviewPane(QuickPreviewNotice(FPreviewCaption), this);
    FRoot->addWidget(PreviewPane, 1);
    connect(Timer1, &QTimer::timeout, this, &TCatalogueDesignForm::Timer1Timer);
    connect(DesignBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::DesignBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::CancelBtnClick);
    connect(IncludeBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::IncludeBtnClick);
    connect(InLineBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::InLineBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::IncAllBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::ExcludeBtnClick);
    connect(ExAllBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::ExAllBtnClick);
    connect(MoveUpBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::MoveUpBtnClick);
    connect(MoveDownBtn, &QPushButton::clicked, this, &TCatalogueDesignForm::MoveDownBtnClick);
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TCatalogueDesignForm::UpdateFieldButtons);
    for (QCheckBox *c : {PrintCB, PrintCopyCB})
        connect(c, &QCheckBox::clicked, this, &TCatalogueDesignForm::Restart);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
    // Together with the visible Design button this is the state outside design mode, as
    // setDesignMode(false) would leave these buttons.
    CancelBtn->hide();
    SaveBtn->hide();
    SaveViewCB->hide();
    AutoUpdateCB->hide();
}

// Only the pointer changes; the catalogue keeps the old columns until buildCatalogue runs. The set
// is not owned here, and execQuery later points the window at the scratch set instead.
void TCatalogueDesignForm::SetClientDataSet(TClientDataSet *ds)
{
    FClientDataSet = ds;
}

// This and the three tests below accept an index out of range and answer false, so the -1 that
// FieldIndex returns for an unknown entry can be passed straight in.
bool TCatalogueDesignForm::IsNumericField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('N');
}
bool TCatalogueDesignForm::IsMemoField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('M');
}
bool TCatalogueDesignForm::IsPictureField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('G');
}
bool TCatalogueDesignForm::IsDateField(int i) const
{
    return i >= 0 && i < FieldKinds.size() && FieldKinds[i] == QLatin1Char('D');
}

// Relies on updateMarkerBoxes to uncheck a box it hides; otherwise a marker the data no longer has
// could still count.
bool TCatalogueDesignForm::UsesPrintMarkers() const
{
    return PrintCB->isChecked() || PrintCopyCB->isChecked();
}

int TCatalogueDesignForm::FieldIndex(const QString &entry) const
{
    const QString name = TIncludedFields::Bare(entry);
    for (int i = 0; i < FieldLst.size(); ++i)
        if (FieldLst[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TCatalogueDesignForm::isCustomQuery() const
{
    return category() == QLatin1String("Custom Query");
}

// ---- design mode ----

void TCatalogueDesignForm::setDesignMode(bool design)
{
    const bool custom = isCustomQuery();
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget *p = PageControl1->widget(i);
        if (p != MainTS)
            PageControl1->setTabVisible(i, design && (p != DatabaseTS || custom));
    }
    if (design) {
        PageControl1->setCurrentWidget(custom ? DatabaseTS : FieldsTS);
        SaveViewCB->setVisible(!custom);
        SaveViewCB->setChecked(!custom && IsFromMainWindow);
        // Selecting the first entry and replaying its click lets the derived window fill its
        // controls for that entry.
        if (!Included.IsEmpty()) {
            showIncluded(0);
            ListBox2Click();
        }
    } else {
        PageControl1->setCurrentWidget(MainTS);
        SaveViewCB->hide();
    }
    SaveBtn->setVisible(design);
    CancelBtn->setVisible(design);
    DesignBtn->setVisible(!design);
}

void TCatalogueDesignForm::DesignBtnClick()
{
    setDesignMode(true);
}

void TCatalogueDesignForm::CancelBtnClick()
{
    setDesignMode(false);
}

// ---- the data query and its columns ----

void TCatalogueDesignForm::execQuery(const QString &sql)
{
    LastQuery = sql;
    // Stored statements (a view, the query of a saved design) run read-only.
    if (UseSQLQuery)
        DM->ExecQueryReadOnly(DM->TmpClientDataSet, sql);
    else
        DM->ExecQueryTmp(sql);
    FClientDataSet = DM->TmpClientDataSet;
    FClientDataSet->First();
}

void TCatalogueDesignForm::runProbe()
{
    if (!SQLQuery.isEmpty())
        execQuery(ReportProbeQuery(SQLQuery));
}

// Rebuilds everything derived from the columns, keeping FieldLst and FieldKinds in step by index.
// Columns ITEM (text), NOTES (memo) and YEAR (numeric) give kinds T, M, N and sort choices NONE,
// ITEM, YEAR. The sort list starts with NONE and skips memos, so its positions are not catalogue
// indexes. Without an active data set the lists stay empty, apart from NONE.
void TCatalogueDesignForm::buildCatalogue()
{
    FieldLst.clear();
    FieldKinds.clear();
    ListBox1->clear();
    // Silences the sort box until the function returns, so neither the refill nor the reset to
    // NONE looks like a choice by the user.
    const QSignalBlocker quiet(SortByCB);
    SortByCB->clear();
    SortByCB->addItem(QStringLiteral("NONE"));
    if (FClientDataSet && FClientDataSet->Active()) {
        for (int i = 0; i < FClientDataSet->FieldCount(); ++i) {
            const TField *f = FClientDataSet->Fields(i);
            const QString name = f->FieldName();
            // The second key of a join of the two item tables is never offered.
            if (name == QLatin1String("IDNO_1"))
                continue;
            // T is the fallback kind. The tests run in order, so a picture is recognised by its
            // field name only if the column is not numeric, memo or date.
            QChar k = QLatin1Char('T');
            if (f->IsNumeric())
                k = QLatin1Char('N');
            else if (f->DataType() == FieldType::Memo)
                k = QLatin1Char('M');
            else if (f->DataType() == FieldType::Date)
                k = QLatin1Char('D');
            else if (name == DM->PatronPictureField || name == DM->ItemPictureField)
                k = QLatin1Char('G');
            FieldLst << name;
            FieldKinds << k;
            ListBox1->addItem(name);
            if (k != QLatin1Char('M'))
                SortByCB->addItem(name);
        }
    }
    SortByCB->setCurrentIndex(0);
    updateMarkerBoxes();
}

void TCatalogueDesignForm::updateMarkerBoxes()
{
    const bool print = !HidePrintMarkers && FieldLst.contains(QStringLiteral("PRINT"));
    const bool item = !HidePrintMarkers && FieldLst.contains(QStringLiteral("PRINT_ITEM"));
    PrintCB->setVisible(print);
    PrintCopyCB->setVisible(item);
    if (!print)
        PrintCB->setChecked(false);
    if (!item)
        PrintCopyCB->setChecked(false);
}

void TCatalogueDesignForm::fillViewList()
{
    QStringList names;
    DM->GetCustomViewNames(&names, QStringLiteral("VIEWS"));
    CustViewsCB->clear();
    CustViewsCB->addItems(names);
    // Filling an empty combo box selects its first item; -1 undoes that, and askSaveName reads it
    // as no view chosen.
    CustViewsCB->setCurrentIndex(-1);
}

// Entries named in extra stay even though the catalogue lacks them; that comparison is
// case-sensitive, unlike FieldIndex.
void TCatalogueDesignForm::dropMissingEntries(const QStringList &extra)
{
    // Runs backwards because Remove shifts the later entries down, and a forward loop would skip
    // the one after each removal.
    for (int i = Included.Count() - 1; i >= 0; --i)
        if (FieldIndex(Included.Entry(i)) < 0 && !extra.contains(TIncludedFields::Bare(Included.Entry(i))))
            Included.Remove(i);
    // The old selection is pulled back into range: row 4 with three entries left becomes row 2,
    // and an empty list gives -1.
    showIncluded(qMin(includedRow(), Included.Count() - 1));
}

// ---- the included fields ----

bool TCatalogueDesignForm::inLineAllowed(int row, int column) const
{
    // A memo or a picture fills its line alone; a "=>" look-up never joins one.
    if (column >= 0 && column < ListBox1->count()) {
        const QString source = ListBox1->item(column)->text();
        // Looked up by text and not by position, since the list can hold look-up items that are
        // not in the catalogue; those give -1 and are caught by the "=>" test.
        const int c = FieldIndex(source);
        if (IsMemoField(c) || IsPictureField(c) || source.contains(QLatin1String("=>")))
            return false;
    }
    // Only an entry that starts a line is tested. One that is itself in-line, such as "+ TITLE",
    // already shares its line.
    if (row >= 0 && row < Included.Count() && !TIncludedFields::IsInLine(Included.Entry(row))) {
        const int head = FieldIndex(Included.Entry(row));
        if (IsMemoField(head) || IsPictureField(head))
            return false;
    }
    return true;
}

// Does nothing by default; a derived window overrides it to act on new entries.
void TCatalogueDesignForm::entryIncluded(int, bool) {}

// Adds the selected column and moves on to the next, so repeated clicks take the columns in turn.
// The new entry is shown before entryIncluded runs, so the hook finds it in the list and selected.
void TCatalogueDesignForm::IncludeBtnClick()
{
    const int col = ListBox1->currentRow();
    if (col < 0)
        return;
    const int at = Included.Include(includedRow(), ListBox1->item(col)->text());
    showIncluded(at);
    if (col + 1 < ListBox1->count())
        ListBox1->setCurrentRow(col + 1);
    else if (FSourceClearsAtEnd)
        ListBox1->setCurrentRow(-1);
    entryIncluded(at, true);
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

void TCatalogueDesignForm::InLineBtnClick()
{
    const int row = includedRow(), col = ListBox1->currentRow();
    // Checked again here, so the rule holds even if the button's state is out of date. A refused
    // click changes no entry but still refreshes the entry's controls and restarts the timer.
    if (row >= 0 && col >= 0 && inLineAllowed(row, col)) {
        showIncluded(Included.InLine(row, ListBox1->item(col)->text()));
        if (col + 1 < ListBox1->count())
            ListBox1->setCurrentRow(col + 1);
        else if (FSourceClearsAtEnd)
            ListBox1->setCurrentRow(-1);
    }
    ListBox2Click();
    Restart();
}

// Replaces the whole list, so earlier order and in-line placement are lost. The hook runs in a
// second pass, when all entries are in place and shown, with false to mark them as added in bulk.
void TCatalogueDesignForm::IncAllBtnClick()
{
    Included.Clear();
    for (int i = 0; i < ListBox1->count(); ++i)
        Included.Append(ListBox1->item(i)->text());
    showIncluded(Included.IsEmpty() ? -1 : 0);
    for (int i = 0; i < Included.Count(); ++i)
        entryIncluded(i, false);
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

void TCatalogueDesignForm::ExcludeBtnClick()
{
    // Exclude returns the row to select next, which is passed on directly.
    if (includedRow() >= 0)
        showIncluded(Included.Exclude(includedRow()));
    UpdateFieldButtons();
    Restart();
}

void TCatalogueDesignForm::ExAllBtnClick()
{
    Included.Clear();
    showIncluded(-1);
    UpdateFieldButtons();
    Restart();
}

// MoveUp returns where the entry ended up, so the selection follows it and the button can be
// pressed repeatedly. MoveDownBtnClick works the same way.
void TCatalogueDesignForm::MoveUpBtnClick()
{
    if (includedRow() < 0)
        return;
    showIncluded(Included.MoveUp(includedRow()));
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

void TCatalogueDesignForm::MoveDownBtnClick()
{
    if (includedRow() < 0)
        return;
    showIncluded(Included.MoveDown(includedRow()));
    UpdateFieldButtons();
    ListBox2Click();
    Restart();
}

// Including needs columns, while everything acting on a design, printing and saving among them,
// needs at least one entry. The include button ignores the selection, which is why IncludeBtnClick
// tests for a missing one.
void TCatalogueDesignForm::UpdateFieldButtons()
{
    const bool cols = ListBox1->count() > 0, any = !Included.IsEmpty();
    IncludeBtn->setEnabled(cols);
    IncAllBtn->setEnabled(cols);
    for (QPushButton *b :
         {ExcludeBtn, ExAllBtn, MoveUpBtn, MoveDownBtn, InLineBtn, PrintBtn, PreviewBtn, SaveBtn})
        b->setEnabled(any);
    // Must follow the loop, which has just enabled this button along with the others.
    if (!inLineAllowed(includedRow(), ListBox1->currentRow()))
        InLineBtn->setEnabled(false);
}

// ---- the quick preview's timer ----

void TCatalogueDesignForm::Restart()
{
    if (Busy)
        return;
    Timer1->stop();
    Timer1->start();
}

void TCatalogueDesignForm::Timer1Timer()
{
    Timer1->stop();
    // Tested again because work may have begun since the timer started. The timeout is then
    // dropped, not postponed; the next Restart sets a new one.
    if (!Busy && !FLoading && AutoUpdateCB->isChecked())
        quickPreview();
}

// ---- other windows and the printer ----

void TCatalogueDesignForm::openCustomViews()
{
    std::unique_ptr<QDialog> w = OpenRegisteredWindow(QStringLiteral("TCustomViewForm"), this);
    if (!w)
        return;
    ShowModalForm(w.get());
}

void TCatalogueDesignForm::openOrganize(bool labels)
{
    std::unique_ptr<QDialog> w = OpenRegisteredWindow(QStringLiteral("TOrgReportsForm"), this);
    if (!w)
        return;
    // The fields are set before the window is shown, so its show handlers can already read them.
    // IsLabels is left at the window's own default for reports.
    SetWindowField(w.get(), "DbName", category());
    if (labels)
        SetWindowField(w.get(), "IsLabels", true);
    ShowModalForm(w.get());
}

// Fills name and desc through the registered save dialog, or asks for the name alone when there is
// none, in which case desc keeps the caller's text. The outputs may already be changed when the
// result is false, so callers should use them only after true.
bool TCatalogueDesignForm::askSaveName(const QString &kind, const QString &current, QString *name,
                                       QString *desc)
{
    const bool labels = kind == QLatin1String("Label");
    // A custom query taken from a stored statement needs a selected view, unless the user has
    // ticked the box to save the view as well.
    if (UseSQLQuery && CustViewsCB->currentIndex() < 0 && !SaveViewCB->isChecked() && isCustomQuery()) {
        MessageDlg(QStringLiteral("Report cannot be saved! Custom View is not selected."), mtWarning, mbOK);
        return false;
    }
    if (std::unique_ptr<QDialog> dlg{CreateRegisteredWindow(QStringLiteral("TRepSaveForm"), nullptr)}) {
        if (labels) {
            SetWindowField(dlg.get(), "IsLabels", true);
            SetWindowField(dlg.get(), "ReportName", current);
        }
        SetWindowField(dlg.get(), "ReportCategory", category());
        if (ShowModalForm(dlg.get()) != mrOk)
            return false;
        *name = dlg->property("ReportName").toString();
        *desc = dlg->property("ReportDesc").toString();
    } else {
        *name = current;
        if (!InputQuery(QStringLiteral("Save ") + (labels ? QStringLiteral("Labels") : kind),
                        kind + QStringLiteral(" Name :"), *name))
            return false;
    }
    *name = name->trimmed();
    // Puts the description on one line. The pair goes first so that "a\r\nb" becomes "a b";
    // replacing the line feed first would leave the carriage return behind.
    desc->replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A name of blanks only is empty after trimming and ends the save without a message, whereas
    // forbidden characters are reported.
    if (name->isEmpty())
        return false;
    if (!ValidReportName(*name)) {
        MessageDlg(QStringLiteral("ERROR! A ") + kind.toLower() +
                       QStringLiteral(" name may hold only letters, digits, blanks and - _ . ( )."),
                   mtError, mbOK);
        return false;
    }
    return true;
}

void TCatalogueDesignForm::showSaved(const QString &name, const QString &useKind)
{
    // Added only when missing, so saving under an existing name selects that entry instead of
    // listing it twice.
    if (TemplateCB->findText(name) < 0)
        TemplateCB->addItem(name);
    TemplateCB->setCurrentIndex(TemplateCB->findText(name));
    DM->UIUpdateFunction(useKind, category(), name);
}

void TCatalogueDesignForm::SelectPrinterClick()
{
    if (NoPrintersInstalled()) {
        MessageDlg(QStringLiteral("WARNING! No printers detected."), mtWarning, mbOK);
        return;
    }
    // The dialog changes the printer only when it is accepted.
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dlg(FPrinter.get(), this);
    dlg.setOptions({});
    dlg.setWindowTitle(QStringLiteral("Select Printer"));
    ShowModalForm(&dlg);
}

// The window keeps ownership of the chosen printer and only lends it for the call; without one,
// the other overload supplies its own.
bool TCatalogueDesignForm::printDocument(const TReportDocument &doc)
{
    if (!FPrinter)
        return PrintWithDialog(doc, this);
    return PrintWithDialog(doc, *FPrinter, this);
}
