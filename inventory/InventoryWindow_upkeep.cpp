// The Maintenance and Calibration panes of the inventory window: the unit's
// dates and schedule, the next-date commands, the schedule dialog, the
// history window and the calibration certificate link.
#include "DataModule.h"
#include "DatePicker.h"
#include "DblClickLabel.h"
#include "Dialogs.h"
#include "InventoryWindow.h"
#include "LostItems.h"
#include "Maintenance.h"
#include "NewButton.h"
#include "SqlBatch.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// A null kind is read as 0, and a value outside the known kinds gives an empty text, so the label
// goes blank instead of showing a wrong schedule.
QString scheduleText(const QVariant &kind)
{
    switch (kind.isNull() ? 0 : kind.toInt()) {
    case skNone:
        return QStringLiteral("No schedule set for this item");
    case skDaily:
        return QStringLiteral("Daily schedule set for this item");
    case skWeekly:
        return QStringLiteral("Weekly schedule set for this item");
    case skMonthly:
        return QStringLiteral("Monthly schedule set for this item");
    case skYearly:
        return QStringLiteral("Yearly schedule set for this item");
    default:
        return QString();
    }
}

// The typed date as the text SetNextUpkeepDate reads; a text that is no
// date goes through unchanged so that it is refused there.
QString dateText(TMyDatePicker *dp)
{
    // A valid date always leaves in ISO form whatever the box displays, so 5 March 2024 becomes
    // "2024-03-05".
    const QDate d = dp->TheDate();
    return d.isValid() ? d.toString(Qt::ISODate) : dp->Text().trimmed();
}
} // namespace

// Both panes are built by this one method and differ only by the flag. The click handlers capture
// the flag by value, because they run long after the call has ended.
void TLibForm::buildUpkeepPane(TUpkeepPane &p, bool calibration)
{
    // The two words are joined into the captions, giving "Set Next Maint. Date" on one pane and
    // "Save Next Cal. Date" on the other.
    const QString what = calibration ? QStringLiteral("Cal.") : QStringLiteral("Maint.");
    const QString verb = calibration ? QStringLiteral("Save") : QStringLiteral("Set");
    p.Page = new QWidget;
    // The layout belongs to the widget ScrolledPage returns, while the controls are created with
    // p.Page as parent. Adding a control to the layout moves it to the widget that the layout
    // manages.
    auto *v = new QVBoxLayout(ScrolledPage(p.Page));
    p.TitleLbl = new QLabel(p.Page);
    p.TitleLbl->setWordWrap(true);
    p.BarcodeLbl = new QLabel(p.Page);
    v->addWidget(p.TitleLbl);
    v->addWidget(p.BarcodeLbl);
    auto *g = new QGridLayout;
    v->addLayout(g);
    p.LastDP = new TMyDatePicker(p.Page);
    // The last date is display only here; the commands below change the next date or the schedule.
    p.LastDP->SetReadOnly(true);
    p.NextDP = new TMyDatePicker(p.Page);
    g->addWidget(new QLabel(QStringLiteral("Item Last %1 Date :").arg(what), p.Page), 0, 0);
    g->addWidget(p.LastDP, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Item Next %1 Date :").arg(what), p.Page), 1, 0);
    g->addWidget(p.NextDP, 1, 1);
    // Capturing by reference is fine for this helper, since it is called only while the method is
    // still running.
    const auto button = [&](const QString &text) { return NewButton(text, {p.Page, v}); };
    p.SetNextBtn = button(QStringLiteral("%1 Next %2 Date").arg(verb, what));
    p.SetNextAllBtn = button(QStringLiteral("%1 Next %2 Date for All Items").arg(verb, what));
    p.ClearNextBtn = button(QStringLiteral("Clear Next %1 Date").arg(what));
    p.ClearNextAllBtn = button(QStringLiteral("Clear Next %1 Date for All Items").arg(what));
    p.ClearShownBtn = button(QStringLiteral("Clear Next %1 Date for All Inventory").arg(what));
    p.SchedLabel = new QLabel(p.Page);
    v->addWidget(p.SchedLabel);
    p.SetSchedBtn = button(QStringLiteral("Set Schedule"));
    p.HistoryBtn =
        button(calibration ? QStringLiteral("Calibration History") : QStringLiteral("Maintenance History"));
    // Four buttons share SetNextDateClick. After the calibration flag, the first argument selects
    // all units of the item and the second selects clearing instead of setting.
    connect(p.SetNextBtn, &QPushButton::clicked, this,
            [this, calibration] { SetNextDateClick(calibration, false, false); });
    connect(p.SetNextAllBtn, &QPushButton::clicked, this,
            [this, calibration] { SetNextDateClick(calibration, true, false); });
    connect(p.ClearNextBtn, &QPushButton::clicked, this,
            [this, calibration] { SetNextDateClick(calibration, false, true); });
    connect(p.ClearNextAllBtn, &QPushButton::clicked, this,
            [this, calibration] { SetNextDateClick(calibration, true, true); });
    connect(p.ClearShownBtn, &QPushButton::clicked, this,
            [this, calibration] { ClearNextDateShownClick(calibration); });
    connect(p.SetSchedBtn, &QPushButton::clicked, this,
            [this, calibration] { SetScheduleClick(calibration); });
    connect(p.HistoryBtn, &QPushButton::clicked, this,
            [this, calibration] { ShowUpkeepHistory(calibration); });
    // The certificate controls exist once the calibration pane has been built, so code that
    // touches them has to be tied to that pane.
    if (calibration) {
        CaliCertPanel = new QWidget(p.Page);
        auto *cl = new QVBoxLayout(CaliCertPanel);
        cl->addWidget(new QLabel(QStringLiteral("Calibration Certificate :"), CaliCertPanel));
        auto *img = new TDblClickLabel(CaliCertPanel);
        img->setFixedSize(64, 64);
        img->setAlignment(Qt::AlignCenter);
        img->setCursor(Qt::PointingHandCursor);
        img->OnDoubleClick = [this] { Link1ImgDblClick(); };
        Link1Img = img;
        Link1Btn = new QPushButton(QStringLiteral("Select File"), CaliCertPanel);
        cl->addWidget(Link1Img);
        cl->addWidget(Link1Btn);
        v->addWidget(CaliCertPanel);
        connect(Link1Btn, &QPushButton::clicked, this, &TLibForm::Link1BtnClick);
        // The file dialog sits behind a callable member, so another chooser can be put in its
        // place. An empty result means the user cancelled, and Link1BtnClick relies on that.
        ChooseCertificate = [](QWidget *parent, const QString &dir) {
            return QFileDialog::getOpenFileName(parent, QString(), dir, CertificateFilter);
        };
    }
    v->addStretch();
    PageControl3->addTab(p.Page, calibration ? QStringLiteral("Calibration") : QStringLiteral("Maintenance"));
}

void TLibForm::buildUpkeepSearch(TUpkeepSearch &t, bool calibration)
{
    t.Page = new QWidget;
    auto *l = new QHBoxLayout(t.Page);
    l->addWidget(new QLabel(calibration ? QStringLiteral("Find Items with Calibration :")
                                        : QStringLiteral("Find Items with Maintenance :"),
                            t.Page));
    // The position of a choice is its meaning: the index goes straight to UpkeepSearchCondition,
    // and UpkeepChoiceClick tests for fixed positions. Reordering the list means changing both.
    t.Choice = new QComboBox(t.Page);
    t.Choice->addItems(UpkeepSearchChoices());
    l->addWidget(t.Choice);
    t.DaysUD = new QSpinBox(t.Page);
    t.DaysUD->setRange(0, 365);
    t.DaysLbl = new QLabel(QStringLiteral("days"), t.Page);
    // The days box starts hidden because the first entry is selected at the start and takes no
    // number of days.
    t.DaysUD->hide();
    t.DaysLbl->hide();
    l->addWidget(t.DaysUD);
    l->addWidget(t.DaysLbl);
    t.ClearBtn = new QPushButton(QStringLiteral("Clear"), t.Page);
    t.SearchBtn = new QPushButton(QStringLiteral("Search"), t.Page);
    l->addWidget(t.ClearBtn);
    l->addWidget(t.SearchBtn);
    l->addStretch();
    PageControl2->addTab(t.Page,
                         calibration ? QStringLiteral("Cal. Search") : QStringLiteral("Maint. Search"));
    // Connected after the list is filled: adding entries to an empty combo box selects the first
    // one and emits this signal, which would otherwise run the handler during construction.
    connect(t.Choice, &QComboBox::currentIndexChanged, this,
            [this, calibration] { UpkeepChoiceClick(calibration); });
    connect(t.ClearBtn, &QPushButton::clicked, this,
            [this, calibration] { UpkeepSearchClearClick(calibration); });
    connect(t.SearchBtn, &QPushButton::clicked, this,
            [this, calibration] { UpkeepSearchClick(calibration); });
}

void TLibForm::UpkeepChoiceClick(bool calibration)
{
    TUpkeepSearch &t = calibration ? CaliSearch : MaintSearch;
    const int c = t.Choice->currentIndex();
    // Only the choices at positions 8 and 9 use the number of days. Picking a choice just shows or
    // hides the box; the rows stay as they are until Search is pressed or the page is next loaded.
    const bool days = c == 8 || c == 9;
    t.DaysUD->setVisible(days);
    t.DaysLbl->setVisible(days);
}

// Going back to the first entry also hides the days box through UpkeepChoiceClick, if another
// entry was selected. The number in the box is kept.
void TLibForm::UpkeepSearchClearClick(bool calibration)
{
    (calibration ? CaliSearch : MaintSearch).Choice->setCurrentIndex(0);
    Paging.ToFirstPage();
    DisplayPage();
}

void TLibForm::UpkeepSearchClick(bool calibration)
{
    // A new condition changes the number of pages, so the old page position no longer means
    // anything. The choice on the other tab is reset as well, so that a search started here runs
    // on one of the two conditions only.
    Paging.ToFirstPage();
    (calibration ? MaintSearch : CaliSearch).Choice->setCurrentIndex(0);
    // The conditions apply to unit rows only, so an item list is first switched over. setChecked
    // does not emit clicked, which is why the handler is called by hand; this path then returns
    // without calling DisplayPage itself.
    if (!CopyRows()) {
        ItemsWithCopiesCB->setChecked(true);
        ItemsWithCopiesCBClick();
        return;
    }
    DisplayPage();
}

// A choice stays in force for every page, sort and search until it is reset;
// item rows have no units to match.
QStringList TLibForm::UpkeepConditions() const
{
    QStringList out;
    if (!CopyRows())
        return out;
    for (bool cal : {false, true}) {
        const TUpkeepSearch &t = cal ? CaliSearch : MaintSearch;
        // A search tab that was not built or is hidden adds no condition, even if its combo box
        // still holds a choice. The null test has to come first.
        if (!t.Page || !PageControl2->isTabVisible(PageControl2->indexOf(t.Page)))
            continue;
        // An empty column name means there is nothing to compare with, so the choice is ignored
        // instead of producing broken SQL.
        const QString col = TUpkeepColumns::Of(cal).Next;
        const QString c = col.isEmpty()
                              ? QString()
                              : UpkeepSearchCondition(t.Choice->currentIndex(), col, t.DaysUD->value());
        if (!c.isEmpty())
            out << c;
    }
    return out;
}

// Dates, schedule and certificate of the current unit, titles of the item.
void TLibForm::RefreshUpkeepPanes()
{
    // False when the unit data set is closed or has no row. Everything below then falls back to
    // empty dates, empty texts and disabled buttons.
    const bool unit = Copy->Active() && !Copy->IsEmpty();
    for (bool cal : {false, true}) {
        TUpkeepPane &p = cal ? CaliPane : MaintPane;
        if (!(cal ? DM->UseCalibration : DM->UseMaintenance))
            continue;
        const TUpkeepColumns c = TUpkeepColumns::Of(cal);
        p.TitleLbl->setText(TitleLbl->text());
        p.BarcodeLbl->setText(BarcodeLbl->text());
        // A column without a name, a field not in the data set and a null value all end as an
        // invalid QDate, so a date from the unit before cannot remain in the box.
        const auto date = [&](const QString &col) {
            const TField *f = unit && !col.isEmpty() ? Copy->FindField(col) : nullptr;
            return f && !f->IsNull() ? f->AsDateTime().date() : QDate();
        };
        p.LastDP->SetDate(date(c.Last));
        p.NextDP->SetDate(date(c.Next));
        const TField *type = unit && !c.Type.isEmpty() ? Copy->FindField(c.Type) : nullptr;
        // A unit whose type field is missing or null still gets a text, from kind 0, while no unit
        // at all gives an empty label.
        p.SchedLabel->setText(unit ? scheduleText(type ? type->Value() : QVariant()) : QString());
        // These commands need a current unit. The button for all inventory is left out because it
        // works on the page shown, not on the unit.
        for (QPushButton *b :
             {p.SetNextBtn, p.SetNextAllBtn, p.ClearNextBtn, p.ClearNextAllBtn, p.SetSchedBtn})
            b->setEnabled(unit);
    }
    // The panel itself, not its page: the link follows the unit on any tab.
    if (DM->UseCalibration && !CaliCertPanel->isHidden()) {
        const QString col = DM->GetFldName(ITEMS, QStringLiteral("CERTIFICATELINK"));
        const TField *f = unit && !col.isEmpty() ? Copy->FindField(col) : nullptr;
        // I_Link1 has to be set before ShowCertificateLink, which draws from it; the double click
        // later opens the same value.
        I_Link1 = f ? f->AsString() : QString();
        Link1Btn->setEnabled(unit);
        ShowCertificateLink();
    }
}

// The date box still shows the unit before: setting it waits for the refresh.
void TLibForm::HoldUpkeepPanes()
{
    // Only the two Set buttons read the date box. The Clear buttons send an empty date and can
    // stay enabled. RefreshUpkeepPanes enables the Set buttons again once a unit is loaded.
    for (TUpkeepPane *p : {&MaintPane, &CaliPane})
        for (QPushButton *b : {p->SetNextBtn, p->SetNextAllBtn})
            b->setEnabled(false);
}

void TLibForm::SetNextDateClick(bool calibration, bool allUnits, bool clear)
{
    // Read before anything moves: the loop below leaves Copies at its end, and this id is what
    // brings the window back to the same unit.
    const QString id = CopyId();
    if (id.isEmpty())
        return;
    TUpkeepPane &p = calibration ? CaliPane : MaintPane;
    if (clear)
        p.NextDP->ClearDate();
    QList<int> ids;
    // Takes every unit loaded for the current item, not just the selected one.
    if (allUnits)
        for (Copies->First(); !Copies->Eof(); Copies->Next())
            ids << Copies->FieldByName(QStringLiteral("ID"))->AsInteger();
    else
        ids << id.toInt();
    // An empty text clears the date. When the call returns false nothing is reloaded and the
    // window stays as the user left it.
    if (!SetNextUpkeepDate(calibration, ids, clear ? QString() : dateText(p.NextDP)))
        return;
    // The page is reloaded first, at the row with the same key, and then the units, at the unit
    // that was current.
    reloadPageAt(Spec.KeyColumn, Rows->FieldByName(Spec.KeyColumn)->AsString());
    reloadUnitsAt(id);
}

// Uses a data set of its own, so the cursors of Rows and Copies do not move. The page query is
// nested as a source of IDNO values; because IN only tests membership, an item listed twice does
// not repeat its units. Two items with 2 and 3 units give 5 ids.
QList<int> TLibForm::shownUnitIds()
{
    TClientDataSet units(nullptr);
    ConnectDataSet(&units);
    DM->ExecQueryReadOnly(&units, QStringLiteral("SELECT ID FROM ") + ITEMS +
                                      QStringLiteral(" WHERE IDNO IN (SELECT IDNO FROM (") + Shown.Paged +
                                      QStringLiteral("))"));
    QList<int> ids;
    for (units.First(); !units.Eof(); units.Next())
        ids << units.Fields(0)->AsInteger();
    return ids;
}

void TLibForm::ClearNextDateShownClick(bool calibration)
{
    // With nothing shown the method ends before the question is asked.
    if (Shown.isEmpty() ||
        MessageDlg(
            QStringLiteral("Are you sure you want to Clear Next %1 Date for ALL Displayed INVENTORY items?")
                .arg(calibration ? QStringLiteral("Calibration") : QStringLiteral("Maintenance")),
            mtConfirmation, mbYesNo) != mrYes)
        return;
    // Every unit of each item shown, by the page query as it was sent.
    const QList<int> ids = shownUnitIds();
    // Row key and unit id are noted before the update, so the same place can be found after the
    // reload. The key stays empty when the list has no row.
    const QString key =
        Rows->Active() && !Rows->IsEmpty() ? Rows->FieldByName(Spec.KeyColumn)->AsString() : QString();
    const QString id = CopyId();
    if (!SetNextUpkeepDate(calibration, ids, QString()))
        return;
    reloadPageAt(Spec.KeyColumn, key);
    reloadUnitsAt(id);
    MessageDlg(calibration ? QStringLiteral("Next Calibration Date cleared.")
                           : QStringLiteral("Next Maintenance Date cleared."),
               mtInformation, mbOK);
}

void TLibForm::SetScheduleClick(bool calibration)
{
    const QString id = CopyId();
    if (id.isEmpty())
        return;
    TMCScheduleForm dlg(this);
    dlg.ItemId = id.toInt();
    dlg.IsCali = calibration;
    if (ShowModalForm(&dlg) != mrOk)
        return;
    // The list position is used directly as the schedule kind, so the entries of MaintRG must stay
    // in the order of the sk constants.
    const int kind = dlg.MaintRG->currentIndex();
    // Only a yearly schedule carries a start date; for the other kinds an invalid date is passed
    // on.
    const QDate start = kind == skYearly ? dlg.MYearlyDP->TheDate() : QDate();
    QList<int> ids;
    // The scope decides which units are changed: position 2 is every item shown, 1 the current
    // item, and anything else the current unit. Only the widest scope asks for confirmation.
    switch (dlg.MScopeRG->currentIndex()) {
    case 2: { // every unit of every item shown
        if (MessageDlg(
                QStringLiteral("Are you sure you want to Set %1 Schedule for ALL Displayed INVENTORY items?")
                    .arg(calibration ? QStringLiteral("Calibration") : QStringLiteral("Maintenance")),
                mtConfirmation, mbYesNo) != mrYes)
            return;
        ids = shownUnitIds();
        break;
    }
    case 1:
        for (Copies->First(); !Copies->Eof(); Copies->Next())
            ids << Copies->FieldByName(QStringLiteral("ID"))->AsInteger();
        break;
    default:
        ids << id.toInt();
    }
    // If the schedule is not applied, the reload and the closing message are both skipped.
    if (!ApplySchedule(calibration, ids, kind, dlg.DayText(), start))
        return;
    reloadPageAt(Spec.KeyColumn, Rows->FieldByName(Spec.KeyColumn)->AsString());
    reloadUnitsAt(id);
    if (dlg.MScopeRG->currentIndex() == 2)
        MessageDlg(calibration ? QStringLiteral("Calibration Schedule set.")
                               : QStringLiteral("Maintenance Schedule set."),
                   mtInformation, mbOK);
}

void TLibForm::ShowUpkeepHistory(bool calibration)
{
    // release() hands the window over to this method, which must therefore delete it on every way
    // out. A null pointer means no window was opened.
    QDialog *w = OpenRegisteredWindow(QStringLiteral("TMainCaliForm"), this).release();
    if (!w)
        return;
    // The window receives its mode and unit through fields set by name, before it is shown.
    SetWindowField(w, "IsCalibration", calibration);
    SetWindowField(w, "ItemId", CopyId());
    try {
        ShowModalForm(w);
    } catch (...) {
        // An exception from the modal run would skip the normal delete below, so the window is
        // freed here and the exception passed on.
        delete w;
        throw;
    }
    delete w;
}

void TLibForm::ShowCertificateLink()
{
    // Clearing first means that an empty link leaves a blank label, not the picture of the unit
    // before.
    Link1Img->clear();
    Link1Img->setToolTip(I_Link1);
    if (I_Link1.isEmpty())
        return;
    // A link that can be read as a picture is shown as a thumbnail with its proportions kept, so
    // 640 by 320 becomes 64 by 32. Any other file is shown by its name.
    const QImage img = CertificatePicture(I_Link1);
    if (!img.isNull())
        Link1Img->setPixmap(
            QPixmap::fromImage(img.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        Link1Img->setText(QFileInfo(I_Link1).fileName());
}

void TLibForm::Link1BtnClick()
{
    const QString id = CopyId();
    const QString col = DM->GetFldName(ITEMS, QStringLiteral("CERTIFICATELINK"));
    if (id.isEmpty() || !ChooseCertificate)
        return;
    const QString file = ChooseCertificate(this, DM->CertificatesFolder);
    if (file.isEmpty())
        return;
    // The link kept is the one TakeCertificateFile returns, which need not be the path the user
    // picked.
    I_Link1 = TakeCertificateFile(file);
    ShowCertificateLink();
    // Without a certificate column there is nothing to store, and the link lasts only until the
    // pane is next refreshed.
    if (col.isEmpty())
        return;
    TSqlBatch b;
    b.Add(QStringLiteral("UPDATE ") + ITEMS + QStringLiteral(" SET ") + col + QStringLiteral("=? WHERE ID=?"),
          {I_Link1, id.toInt()}, 1);
    // An error here leaves the method, so the reload below runs only after the link has been
    // written.
    ExecSqlBatch(*DM, b);
    reloadUnitsKeepingRow();
    ShowItemView();
}

void TLibForm::Link1ImgDblClick()
{
    if (!I_Link1.isEmpty())
        OpenCertificateLink(I_Link1, {DM->CertificatesFolder});
    // Focus goes to the panel whether or not there was a link to open.
    CaliCertPanel->setFocus();
}
