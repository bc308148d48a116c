/*
 * Describes the MAIN_CAL history as a list window and adds a Delete button to it. The constructor
 * hands the list a callback on ModeConditions, so IsCalibration and ItemId are read when the
 * restriction is asked for, not when the window is built. Both must therefore be set before the
 * window shows; showEvent then picks the matching title. A delete takes the current row, logs the
 * outcome and refreshes the page.
 */
#include "MainCali.h"

#include "ClientModuleUnit1.h"
#include "Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

TListWindowSpec MainCaliSpec(std::function<QStringList()> conditions)
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TMainCaliForm");
    s.Caption = QStringLiteral("MAINTENANCE HISTORY Table");
    s.FromPart = QStringLiteral(" FROM ") + MAIN_CAL;
    s.Tables = {{MAIN_CAL, QString()}};
    s.ColumnPart = QStringLiteral("SELECT * ");
    s.KeyColumn = QStringLiteral("MAIN_CAL_ID");
    s.TitleColumn = QStringLiteral("INVENTORY_NAME");
    s.DateColumn = QStringLiteral("DATE_OUT");
    s.DateCaption = QStringLiteral("Checkout Date :");
    s.LayoutKey = MAIN_CAL;
    s.SavedSearchSections = {QStringLiteral("MAINTENANCE")};
    s.Category = QStringLiteral("MAINTENANCE");
    s.ViewTable = MAIN_CAL;
    s.HelpPage = QStringLiteral("maintenance.htm");
    s.FindColumns = {QStringLiteral("INVENTORY_NAME"),  QStringLiteral("I_BARCODE"),
                     QStringLiteral("TECHNICIAN_NAME"), QStringLiteral("T_BARCODE"),
                     QStringLiteral("MAINT_TYPE"),      QStringLiteral("USER1"),
                     QStringLiteral("CERTIFICATENO")};
    s.FindColumnsAll = false;
    s.MaxColumnWidth = 100;
    s.Conditions = std::move(conditions);
    s.Placement = false;
    s.LetterTabs = s.ColumnChooser = s.Replace = s.QuickEdit = s.QuickAdd = false;
    return s;
}

// The callback captures this while the base class is still being built. IsCalibration and ItemId
// get their initial values only after the base constructor returns, so the callback must not run
// before then.
TMainCaliForm::TMainCaliForm(QWidget *parent)
    : TListWindow(MainCaliSpec([this] { return ModeConditions(); }), parent)
{
    setObjectName(QStringLiteral("TMainCaliForm"));
    auto *misc = new QWidget;
    auto *ml = new QHBoxLayout(misc);
    BitBtn5 = new QPushButton(QStringLiteral("Delete"), misc);
    ml->addWidget(BitBtn5);
    ml->addStretch();
    PageControl2->addTab(misc, QStringLiteral("Miscellaneous"));
    connect(BitBtn5, &QPushButton::clicked, this, &TMainCaliForm::BitBtn5Click);
}

QStringList TMainCaliForm::ModeConditions() const
{
    // An empty answer from GetFldName falls back to the literal column name, so the condition
    // never starts with a bare operator.
    const QString type = DM->GetFldName(MAIN_CAL, QStringLiteral("MAINT_TYPE")).isEmpty()
                             ? QStringLiteral("MAINT_TYPE")
                             : DM->GetFldName(MAIN_CAL, QStringLiteral("MAINT_TYPE"));
    QStringList c{type +
                  (IsCalibration ? QStringLiteral("='CALIBRATION'") : QStringLiteral("<>'CALIBRATION'"))};
    // toInt lets only a number into the SQL: "12" gives ITEM_ID=12, and text that is no number
    // gives ITEM_ID=0.
    if (!ItemId.isEmpty())
        c << QStringLiteral("ITEM_ID=") + QString::number(ItemId.toInt());
    return c;
}

void TMainCaliForm::showEvent(QShowEvent *e)
{
    setWindowTitle(IsCalibration ? QStringLiteral("CALIBRATION HISTORY Table")
                                 : QStringLiteral("MAINTENANCE HISTORY Table"));
    TListWindow::showEvent(e);
}

void TMainCaliForm::BitBtn5Click()
{
    if (!Rows->Active() || Rows->IsEmpty())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    // The key is read before the delete and the refresh, while the row is still the current one.
    const QString id = Rows->FieldByName(QStringLiteral("MAIN_CAL_ID"))->AsString();
    QString status = QStringLiteral("Record deleted.");
    try {
        DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + MAIN_CAL +
                                QStringLiteral(" WHERE MAIN_CAL_ID='") + id + QLatin1Char('\''));
        DM->AddToLog(QStringLiteral("Delete Record"), MAIN_CAL, QString());
    } catch (const std::exception &) {
        status = QStringLiteral("ERROR! Record could not be deleted.");
        DM->AddToLog(QStringLiteral("Delete Record"), MAIN_CAL, QStringLiteral("error"));
    }
    RefreshPage();
    // Set after the refresh, on success and on error alike, so a text written by the refresh
    // cannot replace the outcome.
    StatusLabel->setText(status);
}
