// Maintenance and calibration at the desk (modes 4-7): the Maintenance and
// Calibration item tabs, the record dialog opened after a copy is
// identified, the copy's history and what a return writes besides the loan.
#include "DataModule.h"
#include "DataSetModel.h"
#include "DatePicker.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "MaintCali.h"
#include "MaintenanceRecordDialog.h"
#include "SqlBatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {
// Hands the new model back through source. The owner keeps the model; the grid has no parent until
// it is added as a tab.
QTableView *historyGrid(TDataSetModel *&source, QObject *owner)
{
    auto *grid = new QTableView;
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    source = new TDataSetModel(nullptr, owner);
    source->setReadOnly(true);
    grid->setModel(source);
    return grid;
}

// The scroll area takes ownership of w and, being resizable, stretches it to the free width.
QWidget *scrolled(QWidget *w)
{
    auto *s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidget(w);
    return s;
}

// The distinct non-empty values of a MAIN_CAL column, sorted.
QStringList mainCalValues(const QString &column, const QString &cond)
{
    // cond is appended as it stands, so it must be empty or begin with " AND ". The values are
    // copied out and the shared set closed before returning, which leaves TmpClientDataSet2 free
    // for the next query.
    DM->ExecQueryTmp2(QStringLiteral("SELECT DISTINCT ") + column + QStringLiteral(" FROM ") + MAIN_CAL +
                      QStringLiteral(" WHERE ") + column + QStringLiteral(" IS NOT NULL AND ") + column +
                      QStringLiteral("<>''") + cond + QStringLiteral(" ORDER BY 1"));
    QStringList values;
    TClientDataSet *ds = DM->TmpClientDataSet2;
    for (ds->First(); !ds->Eof(); ds->Next())
        values << ds->Fields(0)->AsString();
    ds->Close();
    return values;
}

void fillList(QComboBox *box, const QStringList &values)
{
    box->clear();
    box->addItems(values);
    // Filling an empty box selects its first entry; undoing that keeps a value nobody chose out of
    // the record.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

// Copies the texts only; item data is not carried over.
void copyList(QComboBox *from, QComboBox *to)
{
    QStringList values;
    for (int i = 0; i < from->count(); ++i)
        values << from->itemText(i);
    fillList(to, values);
}
} // namespace

// The order of the tabs is fixed, since other methods address them by number: in MainTS data 0 and
// history 1, in CaliTS data 0, certificate 1 and history 2.
void TCheckIOForm::buildMaintPages()
{
    MainBoxes = new TMaintCaliBoxes(false);
    CaliBoxes = new TMaintCaliBoxes(true);
    MainTS = new QTabWidget(PageControl1);
    MainTS->addTab(scrolled(MainBoxes), QStringLiteral("Maintenance Data"));
    MaintHistGrid = historyGrid(MaintHistSource, this);
    MainTS->addTab(MaintHistGrid, QStringLiteral("Maintenance History(0)"));
    CaliTS = new QTabWidget(PageControl1);
    CaliTS->addTab(scrolled(CaliBoxes), QStringLiteral("Calibration Data"));
    CaliTS->addTab(CaliBoxes->CertPage, QStringLiteral("Calibration Certificate"));
    CaliHistGrid = historyGrid(CaliHistSource, this);
    CaliTS->addTab(CaliHistGrid, QStringLiteral("Calibration History(0)"));
    PageControl1->addTab(MainTS, QStringLiteral("Maintenance"));
    PageControl1->addTab(CaliTS, QStringLiteral("Calibration"));
    // Both pages start hidden; setUpMaintPages shows the one that fits the mode.
    PageControl1->setTabVisible(PageControl1->indexOf(MainTS), false);
    PageControl1->setTabVisible(PageControl1->indexOf(CaliTS), false);
    // Fires once, 300 ms after its last start, so the record dialog opens after the copy has been
    // shown and not in the middle of it.
    MaintCaliTimer = new QTimer(this);
    MaintCaliTimer->setInterval(300);
    MaintCaliTimer->setSingleShot(true);
    connect(MaintCaliTimer, &QTimer::timeout, this, &TCheckIOForm::MaintCaliTimerTimer);
    // Each history has a data set of its own. The sets are made even without DM, so
    // clearMaintPages can ask whether they are active.
    for (auto *ds : {&FMaintHist, &FCaliHist}) {
        *ds = std::make_unique<TClientDataSet>();
        if (DM) {
            (*ds)->setConnection(DM->SQLConnection1);
            (*ds)->SetProviderName(QStringLiteral("DataSetProvider1"));
        }
    }
}

void TCheckIOForm::setUpMaintPages()
{
    const bool maint = InitOp == opMaintOut || InitOp == opMaintIn;
    const bool cali = InitOp == opCaliOut || InitOp == opCaliIn;
    const bool on = DM->IsMainCaliSystem;
    PageControl1->setTabVisible(PageControl1->indexOf(MainTS), on && maint);
    PageControl1->setTabVisible(PageControl1->indexOf(CaliTS), on && cali);
    // In the loan modes, or with the maintenance system off, both pages are now hidden and need no
    // lists.
    if (!on || !(maint || cali))
        return;
    // The record boxes where a copy comes back: the check-in modes and the 1-step desks.
    const bool back = InitOp == opMaintIn || InitOp == opCaliIn || IsInOut;
    // The history tab stays visible in every maintenance or calibration mode, the data tabs only
    // where a copy comes back. Sending out for calibration at a 2-step desk therefore shows
    // history alone and opens on tab 2.
    MainTS->setTabVisible(0, maint && back);
    CaliTS->setTabVisible(0, cali && back);
    CaliTS->setTabVisible(1, cali && back);
    MainBoxes->SetCaptions();
    CaliBoxes->SetCaptions();
    CaliBoxes->Link1Btn->setEnabled(InitOp == opCaliIn || IsInOut);
    if (back) {
        // The library may have its own name for the column; an empty answer falls back to USER1.
        const QString user1 = DM->GetFldName(MAIN_CAL, QStringLiteral("USER1"));
        fillList((cali ? CaliBoxes : MainBoxes)->StatusCB,
                 mainCalValues(user1.isEmpty() ? QStringLiteral("USER1") : user1, QString()));
        // Types are offered for maintenance only, without CALIBRATION, which has its own page.
        if (maint) {
            const QString type = DM->GetFldName(MAIN_CAL, QStringLiteral("MAINT_TYPE"));
            const QString t = type.isEmpty() ? QStringLiteral("MAINT_TYPE") : type;
            fillList(MainBoxes->TypeCB,
                     mainCalValues(t, QStringLiteral(" AND ") + t + QStringLiteral("<>'CALIBRATION'")));
        }
    }
    (maint ? MainTS : CaliTS)->setCurrentIndex(back ? 0 : (maint ? 1 : 2));
}

void TCheckIOForm::clearMaintPages()
{
    // A null MainBoxes means the pages have not been built.
    if (!MainBoxes)
        return;
    // A pending dialog must not open for a copy that is being cleared away.
    MaintCaliTimer->stop();
    MainBoxes->Clear();
    CaliBoxes->Clear();
    if (FMaintHist->Active() || FCaliHist->Active()) {
        FMaintHist->Close();
        FCaliHist->Close();
        MaintHistSource->setDataSet(nullptr);
        CaliHistSource->setDataSet(nullptr);
        MainTS->setTabText(1, QStringLiteral("Maintenance History(0)"));
        CaliTS->setTabText(2, QStringLiteral("Calibration History(0)"));
    }
}

void TCheckIOForm::RefreshMaintCaliHistory()
{
    // Modes below opMaintOut are the loan modes. Without a copy the history on screen is left as
    // it is.
    if (!DM->IsMainCaliSystem || InitOp < opMaintOut || I_Id.isEmpty())
        return;
    const bool cali = InitOp == opCaliOut || InitOp == opCaliIn;
    TClientDataSet *ds = cali ? FCaliHist.get() : FMaintHist.get();
    DM->ExecQueryReadOnly(ds, MaintCaliHistorySql(*DM, cali, I_Id));
    TDataSetModel *source = cali ? CaliHistSource : MaintHistSource;
    // The set is attached before the last column is hidden, because the column count comes from
    // the model. MaintCaliHistorySql must therefore keep the column not meant for display at the
    // end.
    source->setDataSet(ds);
    (cali ? CaliHistGrid : MaintHistGrid)->setColumnHidden(source->columnCount() - 1, true);
    if (cali)
        CaliTS->setTabText(2, QStringLiteral("Calibration History(%1)").arg(ds->RecordCount()));
    else
        MainTS->setTabText(1, QStringLiteral("Maintenance History(%1)").arg(ds->RecordCount()));
}

void TCheckIOForm::maintItemShown()
{
    if (!DM->IsMainCaliSystem || InitOp < opMaintOut)
        return;
    const bool cali = InitOp == opCaliOut || InitOp == opCaliIn;
    if (cali && !I_Id.isEmpty()) {
        // The copy's certificate so far: kept unless another one is chosen.
        const QString link = DM->GetFldName(ITEMS, QStringLiteral("CERTIFICATELINK"));
        if (!link.isEmpty()) {
            // The id goes through a number, so text that is not one asks for ID=0.
            DM->ExecQueryTmp2(QStringLiteral("SELECT ") + link + QStringLiteral(" FROM ") + ITEMS +
                              QStringLiteral(" WHERE ID=") + QString::number(StrToIntOrZero(I_Id)));
            DM->TmpClientDataSet2->First();
            CaliBoxes->I_CertLink =
                DM->TmpClientDataSet2->IsEmpty() ? QString() : DM->TmpClientDataSet2->Fields(0)->AsString();
            DM->TmpClientDataSet2->Close();
        }
        // Called even when the library has no certificate column, so the display follows
        // I_CertLink in either case.
        CaliBoxes->ShowCertificateLink();
    }
    RefreshMaintCaliHistory();
    if (InitOp == opMaintIn || InitOp == opCaliIn || IsInOut) {
        // Restarting the wait means that of several copies shown within 300 ms only the last one
        // opens the dialog.
        MaintCaliTimer->stop();
        MaintCaliTimer->start();
    }
}

void TCheckIOForm::MaintCaliTimerTimer()
{
    MaintCaliTimer->stop();
    // The mode is tested again because it may have changed since the timer was started.
    if (!DM->IsMainCaliSystem || InitOp < opMaintOut)
        return;
    const bool cali = InitOp == opCaliOut || InitOp == opCaliIn;
    TMaintInfoForm f(this);
    f.IsCali = cali;
    TMaintCaliBoxes *desk = cali ? CaliBoxes : MainBoxes, *dlg = cali ? f.Cali : f.Main;
    if (!cali)
        copyList(MainBoxes->TypeCB, f.Main->TypeCB);
    // The choices are copied from the desk's boxes, which saves asking the database again for each
    // copy.
    copyList(desk->StatusCB, dlg->StatusCB);
    if (cali) {
        // The dialog starts from the copy's certificate, so that OK keeps it.
        dlg->ChooseCertificate = desk->ChooseCertificate;
        dlg->I_CertLink = desk->I_CertLink;
        dlg->ShowCertificateLink();
    }
    // OK and Yes both take over the entry; Yes also starts Timer3. Any other answer leaves the
    // desk's boxes as they were.
    const int r = ShowModalForm(&f);
    if (r != mrOk && r != mrYes)
        return;
    // The entry has to be copied now, as the dialog is destroyed at the end of this method.
    desk->SetEntry(dlg->Entry(), cali ? dlg->Link1FileLbl->text() : QString());
    if (r == mrYes) {
        Timer3->stop();
        Timer3->start();
    }
}

bool TCheckIOForm::isMaintCaliReturn() const
{
    // At a 1-step desk the copy goes out and comes back in one go, so the out modes count as
    // returns too. At a 2-step desk opMaintOut gives false.
    return DM->IsMainCaliSystem && (InitOp == opMaintIn || InitOp == opCaliIn ||
                                    (IsInOut && (InitOp == opMaintOut || InitOp == opCaliOut)));
}

TMaintCaliReturn TCheckIOForm::maintCaliReturn(bool oneStep) const
{
    TMaintCaliReturn r;
    r.IsCali = InitOp == opCaliOut || InitOp == opCaliIn;
    r.OneStep = oneStep;
    r.ItemId = I_Id;
    r.ItemIdno = I_Idno;
    r.Title = I_Title;
    r.Barcode = I_Barcode;
    r.TechIdno = B_Idno;
    r.TechName = B_Name;
    r.TechBarcode = B_Barcode;
    // The desk's own date and time hold for a 1-step return, and also when the copy has no open
    // loan date.
    r.DateOut = LoanDateDP->date();
    r.TimeOut = LoanTimeEd->text();
    if (!oneStep && !I_Open.LoanDate.isEmpty()) {
        // The day the copy went out is its open loan's.
        r.DateOut = StrToDate(I_Open.LoanDate);
        r.TimeOut = I_Open.LoanTime;
    }
    r.Entry = (r.IsCali ? CaliBoxes : MainBoxes)->Entry();
    // Read from the database at the moment of the call, so it reflects whatever has been written
    // by then.
    r.State = ReadUpkeepState(*DM, I_Id, r.IsCali);
    return r;
}

QString TCheckIOForm::maintStatusAfterOneStep() const
{
    // Only opCaliOut selects the calibration boxes, so this is meant for the out modes of a 1-step
    // desk; opCaliIn would read the maintenance tick.
    const bool cali = InitOp == opCaliOut;
    if ((cali ? CaliBoxes : MainBoxes)->FailedCB->isChecked())
        return cali ? QStringLiteral("FAILED CALIBRATION") : QStringLiteral("FAILED MAINTENANCE");
    return QStringLiteral("Available");
}
