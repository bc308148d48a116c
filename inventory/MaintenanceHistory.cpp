/*
 * Shows the MAIN_CAL history in a dialog that hosts a list window and deletes records from it, one
 * or a whole page. The dialog starts empty: the list's caption, category, help page and search
 * columns depend on IsCalibration, so Prepare builds it at the first show, when the mode is known.
 * After that a change of mode no longer alters those parts, while the row restriction is worked
 * out anew at each call. The delete commands use the list's row set and end by refreshing it and
 * writing to its status label.
 */
#include "MaintenanceHistory.h"

#include "AdminLogin.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "Upkeep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The category text feeds the caption, the saved searches and the list's category together. DM
// must exist already, because the search columns are looked up through it.
TListWindowSpec MainCaliSpec(bool calibration, std::function<QStringList()> conditions)
{
    TListWindowSpec s;
    const QString category = calibration ? QStringLiteral("CALIBRATION") : QStringLiteral("MAINTENANCE");
    s.ClassName = QStringLiteral("TMainCaliForm");
    s.Caption = category + QStringLiteral(" HISTORY Table");
    s.FromPart = QStringLiteral(" FROM ") + MAIN_CAL;
    s.Tables = {{MAIN_CAL, QString()}};
    s.ColumnPart = QStringLiteral("SELECT * ");
    s.KeyColumn = QStringLiteral("MAIN_CAL_ID");
    s.TitleColumn = QStringLiteral("INVENTORY_NAME");
    s.DateColumn = QStringLiteral("DATE_OUT");
    s.DateCaption = QStringLiteral("Checkout Date :");
    s.DefaultOrderBy = QStringLiteral(" ORDER BY MAIN_CAL_ID DESC");
    s.LayoutKey = MAIN_CAL;
    s.SavedSearchSections = {category};
    s.Category = category;
    s.ViewTable = MAIN_CAL;
    s.HelpPage = calibration ? QStringLiteral("calibration.htm") : QStringLiteral("maintenance.htm");
    for (const char *c : {"INVENTORY_NAME", "I_BARCODE", "TECHNICIAN_NAME", "T_BARCODE", "MAINT_TYPE",
                          "USER1", "CERTIFICATENO"}) {
        // The type is no search column in calibration mode, where the window is held to a single
        // type.
        if (calibration && qstrcmp(c, "MAINT_TYPE") == 0)
            continue;
        const QString n = DM->GetFldName(MAIN_CAL, QLatin1String(c));
        // Falls back to the plain column name when the lookup has no answer, so no empty column
        // gets into the search.
        s.FindColumns << (n.isEmpty() ? QString::fromLatin1(c) : n);
    }
    s.FindColumnsAll = false;
    s.MaxColumnWidth = 100;
    s.Conditions = std::move(conditions);
    s.Placement = false;
    s.DefaultSortForced = false;
    s.LetterTabs = s.ColumnChooser = s.Replace = s.QuickEdit = s.QuickAdd = false;
    return s;
}

TMainCaliForm::TMainCaliForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMainCaliForm"));
    // A first title only; Prepare replaces it with the mode's caption.
    setWindowTitle(QStringLiteral("MAINTENANCE HISTORY Table"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
}

QStringList TMainCaliForm::ModeConditions() const
{
    QStringList c{MainCaliTypeCondition(IsCalibration)};
    if (!ItemId.isEmpty())
        c << QStringLiteral("ITEM_ID=") + QString::number(ItemId.toInt());
    return c;
}

void TMainCaliForm::Prepare()
{
    // Later shows keep the existing list; building again would add a second list and a second pair
    // of buttons.
    if (List)
        return;
    // The callback reads ItemId and IsCalibration through this each time it is called. The list is
    // a child of the dialog, so the captured pointer stays valid as long as the list lives.
    const TListWindowSpec spec = MainCaliSpec(IsCalibration, [this] { return ModeConditions(); });
    setWindowTitle(spec.Caption);
    List = new TListWindow(spec, this);
    // The list is itself a dialog and would open as a window of its own; the plain widget flag
    // lets it sit in this layout.
    List->setWindowFlags(Qt::Widget);
    layout()->addWidget(List);
    // "Close" of the list closes the window.
    connect(List, &QDialog::finished, this, [this](int r) {
        // The list is closed down first, then the dialog ends with the list's own result.
        List->FormClose();
        done(r);
    });
    auto *misc = new QWidget;
    auto *ml = new QHBoxLayout(misc);
    BitBtn5 = new QPushButton(QStringLiteral("Delete"), misc);
    BitBtn26 = new QPushButton(QStringLiteral("Delete ALL Items"), misc);
    ml->addWidget(BitBtn5);
    ml->addWidget(BitBtn26);
    ml->addStretch();
    List->PageControl2->addTab(misc, QStringLiteral("Miscellaneous"));
    connect(BitBtn5, &QPushButton::clicked, this, &TMainCaliForm::BitBtn5Click);
    connect(BitBtn26, &QPushButton::clicked, this, &TMainCaliForm::BitBtn26Click);
    List->show(); // its first show now, not after the next event loop pass
}

void TMainCaliForm::showEvent(QShowEvent *e)
{
    // Runs before the base handler, so the list is in place when the dialog appears.
    Prepare();
    QDialog::showEvent(e);
}

void TMainCaliForm::closeEvent(QCloseEvent *e)
{
    // Closing by the title bar does not raise the list's finished signal, so its FormClose is
    // called here too. A dialog that was never shown has no list.
    if (List)
        List->FormClose();
    QDialog::closeEvent(e);
}

void TMainCaliForm::BitBtn5Click()
{
    // The button is made in Prepare along with the list, so the list exists whenever this runs by
    // a click.
    TClientDataSet *rows = List->Rows;
    if (!rows->Active() || rows->IsEmpty())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected Item(s)?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    const QString id = rows->FieldByName(QStringLiteral("MAIN_CAL_ID"))->AsString();
    QString status = QStringLiteral("Record deleted.");
    try {
        DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + MAIN_CAL +
                                QStringLiteral(" WHERE MAIN_CAL_ID='") + QuoteSQLText(id) +
                                QLatin1Char('\''));
        DM->AddToLog(QStringLiteral("Delete Record"), MAIN_CAL, QString());
    } catch (const std::exception &) {
        status = QStringLiteral("ERROR! Record could not be deleted.");
        DM->AddToLog(QStringLiteral("Delete Record"), MAIN_CAL, QStringLiteral("error"));
    }
    List->RefreshPage();
    // Comes after the refresh so that the outcome is the text that stays.
    List->StatusLabel->setText(status);
}

void TMainCaliForm::BitBtn26Click()
{
    TClientDataSet *rows = List->Rows;
    // The login is asked for only when there are rows to delete, and before the question.
    if (!rows->Active() || rows->IsEmpty() || !ShowLoginDialog())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE ALL displayed/selected Items?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The displayed page only.
    QStringList ids;
    // All keys are copied first, so the deletes do not depend on the row set or its position.
    for (rows->First(); !rows->Eof(); rows->Next())
        ids << rows->FieldByName(QStringLiteral("MAIN_CAL_ID"))->AsString();
    // Blocks clicks on the dialog and its list until the loop ends.
    setEnabled(false);
    int refused = 0;
    // Each record has its own try block, so one refusal does not stop the rest: with 10 keys and 2
    // refusals, 8 records are gone and the status names 2.
    for (const QString &id : ids) {
        try {
            DM->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + MAIN_CAL +
                                    QStringLiteral(" WHERE MAIN_CAL_ID='") + QuoteSQLText(id) +
                                    QLatin1Char('\''));
        } catch (const std::exception &) {
            ++refused;
        }
    }
    setEnabled(true);
    // The whole run gets one log entry, with the number of errors if there were any.
    if (refused == 0)
        DM->AddToLog(QStringLiteral("Delete ALL Record"), MAIN_CAL, QString());
    else
        DM->AddToLog(QStringLiteral("Delete ALL Records"), MAIN_CAL,
                     QStringLiteral("%1 errors").arg(refused));
    List->RefreshPage();
    List->StatusLabel->setText(refused ? QStringLiteral("ERROR!%1 records could not be deleted.").arg(refused)
                                       : QStringLiteral("All Records deleted."));
}
