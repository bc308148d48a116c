/*
 * Registers the desk's dialogs under their class names, each with a function that creates the
 * window and, for all but one, a function that fills it with sample data. The fillers query the
 * shared data module and hand the values to the dialog, mostly through its public fields. Since
 * they reuse the module's temporary data sets, a value has to be copied out before the next query
 * replaces it. PrepareDeskFinesSample sets up the desk separately and switches fines on for as
 * long as it works.
 */
#include "RegisterDesk.h"

#include "CheckIn.h"
#include "CheckOut.h"
#include "Clock.h"
#include "DataModule.h"
#include "DeskWindow.h"
#include "FineForm.h"
#include "KitDialog.h"
#include "MaintenanceRecordDialog.h"
#include "PayForm.h"
#include "RenewReserve.h"
#include "ReservationActionDialog.h"
#include "ReservationNoticeMail.h"
#include "WindowRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

void RegisterDeskWindows()
{
    // Sample: the first demo borrower with nothing overdue (whose scan would
    // warn) lends the first unit that is in.
    RegisterWindow(
        QStringLiteral("TCheckIOForm"), [](QWidget *owner) { return new TCheckIOForm(owner); },
        [](QDialog *d) {
            // The cast is unchecked and holds because the factory registered beside it creates
            // this very type; the two must be changed together.
            auto *f = static_cast<TCheckIOForm *>(d);
            // Without a data module the window still opens, just without sample data. The other
            // fillers that query the database do the same.
            if (!DM)
                return;
            f->FormShow();
            // Returned loans are ignored, and a loan due today is not yet overdue, as the
            // comparison is strict.
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 B.") + DM->PatronBarcodeField +
                              QStringLiteral(" FROM ") + BORROWERS +
                              QStringLiteral(" B WHERE NOT EXISTS (SELECT 1 FROM ") + LOAN +
                              QStringLiteral(" L WHERE L.BOR_IDNO = B.BOR_IDNO AND L.RETURNDATE IS NULL AND "
                                             "L.DUEDATE < CURRENT_DATE) ORDER BY B.BOR_IDNO"));
            DM->TmpClientDataSet2->First();
            if (DM->TmpClientDataSet2->IsEmpty())
                return;
            f->SetScanText(DM->TmpClientDataSet2->Fields(0)->AsString());
            // The timer's handler is called directly, so the scanned text is processed at once and
            // the borrower is on the desk before the item is looked up.
            f->BarcodeTimerTimer();
            // The second condition is needed because in SQL a comparison with NULL is never true;
            // units whose loan mark was not filled in would be left out.
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 ") + DM->ItemBarcodeField +
                              QStringLiteral(" FROM ") + ITEMS + QStringLiteral(" WHERE ") +
                              DM->ItemLoanedField + QStringLiteral("<>'Y' OR ") + DM->ItemLoanedField +
                              QStringLiteral(" IS NULL ORDER BY ID"));
            DM->TmpClientDataSet2->First();
            if (DM->TmpClientDataSet2->IsEmpty())
                return;
            f->SetScanText(DM->TmpClientDataSet2->Fields(0)->AsString());
            f->BarcodeTimerTimer();
            // The click handler is called directly, which a disabled button would not prevent, so
            // its state is asked first.
            if (f->BitBtn1->isEnabled())
                f->BitBtn1Click();
        });
    // Samples: a borrower owing 25.00 with 4.50 of future fines; a lost item's fine.
    RegisterWindow(
        QStringLiteral("TPayForm"), [](QWidget *owner) { return new TPayForm(owner); },
        [](QDialog *d) {
            // Only the texts are set here. The dialog copies them into its labels when it is first
            // shown, so they must be in place by then.
            auto *f = static_cast<TPayForm *>(d);
            f->PastDue = QStringLiteral("25.00");
            f->NewFine = QStringLiteral("4.50");
            f->TotalDue = QStringLiteral("29.50");
        });
    RegisterWindow(
        QStringLiteral("TFineForm"), [](QWidget *owner) { return new TFineForm(owner); },
        [](QDialog *d) { static_cast<TFineForm *>(d)->IsLost = true; });

    // Sample: the first item of the library reserved by the first two borrowers.
    RegisterWindow(
        QStringLiteral("TReserveActionDlg"), [](QWidget *owner) { return new TReserveActionDlg(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TReserveActionDlg *>(d);
            if (!DM)
                return;
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 IDNO, ") + DM->LibTitleField +
                              QStringLiteral(" FROM ") + INVENTORY + QStringLiteral(" ORDER BY IDNO"));
            DM->TmpClientDataSet2->First();
            if (DM->TmpClientDataSet2->IsEmpty())
                return;
            // Both values are taken before the count and the borrower query below, which may reuse
            // the temporary set.
            f->ItemIdNo = DM->TmpClientDataSet2->Fields(0)->AsString();
            f->Edit1->setText(DM->TmpClientDataSet2->Fields(1)->AsString());
            // The sample reservations are really inserted, so they are added only while the item
            // has none; opening the window again does not pile up more.
            if (DM->GetRecordCount(QStringLiteral("SELECT ID FROM ") + RESERVE +
                                   QStringLiteral(" WHERE IDNO=") + f->ItemIdNo) == 0) {
                // The borrower numbers are collected into a list first, so adding reservations
                // does not depend on the temporary set keeping its rows.
                DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 2 BOR_IDNO FROM ") + BORROWERS +
                                  QStringLiteral(" ORDER BY BOR_IDNO"));
                QStringList borrowers;
                for (DM->TmpClientDataSet2->First(); !DM->TmpClientDataSet2->Eof();
                     DM->TmpClientDataSet2->Next())
                    borrowers << DM->TmpClientDataSet2->Fields(0)->AsString();
                int k = 0;
                for (const QString &b : borrowers) {
                    TNewReservation r;
                    r.Idno = f->ItemIdNo;
                    r.BorIdno = b;
                    r.ReservedOn = Clock::today().addDays(k);
                    r.HoldDays = 7;
                    // The first borrower reserves today and holds the copy from today for 7 days.
                    // The second reserves for tomorrow and gets no hold dates, which
                    // AddReservation stores as NULL, so that reservation is still waiting.
                    if (k++ == 0) {
                        r.AvailableFrom = r.ReservedOn;
                        r.ReservedUntil = r.ReservedOn.addDays(7);
                    }
                    r.Notes = QStringLiteral("Needed for the weekend");
                    AddReservation(*DM, r);
                }
            }
            // One available copy fits the reservations made above: one hold and one borrower
            // waiting. The fields are set before AddItems is called to fill the list.
            f->CopiesAvail = 1;
            f->ResWaitEd->setText(QStringLiteral("7"));
            f->AddItems();
        });
    // Sample: the reservation notice for the library's first reservations.
    RegisterWindow(
        QStringLiteral("TEmailDlg3a"), [](QWidget *owner) { return new TEmailDlg3a(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TEmailDlg3a *>(d);
            if (!DM)
                return;
            // This goes to the other temporary set, because the dialog keeps a pointer to it and
            // the rows stay in use after the filler has returned.
            DM->ExecQueryTmp(QStringLiteral("SELECT A.*, B.* FROM ") + RESERVE + QStringLiteral(" A JOIN ") +
                             BORROWERS + QStringLiteral(" B ON A.BOR_IDNO=B.BOR_IDNO ORDER BY A.ID ROWS 5"));
            f->ADataSet = DM->TmpClientDataSet;
            // One entry per row, at most 5 here, marks every reservation as selected. The set and
            // this list must be ready before FormShow.
            for (int i = 0; i < DM->TmpClientDataSet->RecordCount(); ++i)
                f->SelectedLst << QStringLiteral("1");
            f->FormShow();
            // The sample text is only a fallback: a subject already filled in by FormShow is kept
            // together with its message.
            if (f->EditSubject->text().isEmpty()) {
                f->EditSubject->setText(QStringLiteral("Reserved item available"));
                f->Memo1->setPlainText(QStringLiteral("<DATE>\n\nDear <BORROWER>,\n\nThe item you reserved, "
                                                      "<BOOK_LIST>, is available.\nIt is held for you until "
                                                      "<RESERVED_UNTIL>."));
            }
        });
    // Sample: the first kit of the library, to be lent.
    RegisterWindow(
        QStringLiteral("TKitForm"), [](QWidget *owner) { return new TKitForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TKitForm *>(d);
            if (!DM)
                return;
            // Static because the dialog receives its address and outlives this function. All
            // openings of the sample share the one list, so quantities entered earlier can still
            // be in it.
            static TKitQtyList quantities;
            DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 KIT_ID, KIT_NAME, KIT_BARCODE, ") +
                              KitLoanedColumn(*DM) + QStringLiteral(" FROM ") + KITS +
                              QStringLiteral(" ORDER BY KIT_ID"));
            TClientDataSet *k = DM->TmpClientDataSet2;
            k->First();
            if (k->IsEmpty())
                return;
            // The indexes follow the order of the SELECT; the loan mark is read by position
            // because its column name comes from KitLoanedColumn.
            f->KitId = k->Fields(0)->AsString();
            f->KitName = k->Fields(1)->AsString();
            f->KitBarcode = k->Fields(2)->AsString();
            f->KitLoaned = k->Fields(3)->AsString() == QLatin1String("Y");
            f->IsLoan = true;
            f->QtyLst = &quantities;
            f->FormShow();
        });
    RegisterWindow(QStringLiteral("TMaintInfoForm"),
                   [](QWidget *owner) { return new TMaintInfoForm(owner); });
}

void PrepareDeskFinesSample(QDialog *d)
{
    auto *f = static_cast<TCheckIOForm *>(d);
    if (!DM)
        return;
    // The demo library keeps fines off; the picture shows the page as a
    // library with fines has it.
    const bool useFines = DM->UseFines;
    // Must be on before FormShow and stay on until the page is chosen, since the desk is to be set
    // up as one with fines. The saved value is put back at the end, whether or not a borrower was
    // found.
    DM->UseFines = true;
    f->FormShow();
    // Debts count as negative amounts: -25 and a payment of 10 sum to -15 and qualify, while a
    // settled account sums to 0. A borrower without fines has a NULL sum and is passed over.
    DM->ExecQueryTmp2(QStringLiteral("SELECT FIRST 1 A.BOR_IDNO FROM ") + BORROWERS +
                      QStringLiteral(" A WHERE (SELECT SUM(F.AMOUNT) FROM ") + FINES +
                      QStringLiteral(" F WHERE F.BOR_IDNO = A.BOR_IDNO) < 0 ORDER BY A.BOR_IDNO"));
    DM->TmpClientDataSet2->First();
    if (!DM->TmpClientDataSet2->IsEmpty()) {
        // The first query finds only the number; the full borrower row is loaded before
        // ShowBorrower, which is asked to leave out its warnings.
        DM->ExecQuery(QStringLiteral("SELECT * FROM ") + BORROWERS + QStringLiteral(" WHERE BOR_IDNO=") +
                      QString::number(DM->TmpClientDataSet2->Fields(0)->AsInteger()));
        f->ShowBorrower(false);
    }
    // Tabs count from 0, so this is the third page.
    f->PageControl3->setCurrentIndex(2);
    DM->UseFines = useFines;
}
