#include "RegisterLoans.h"

#include "DueDateForm.h"
#include "EmailNotice.h"
#include "ListWindow.h"
#include "LoansWindow.h"
#include "PrintedNotice.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QTimer>

void RegisterLoansWindows()
{
    // Pictured in the overdue mode of Manage Loans.
    RegisterWindow(
        QStringLiteral("TLoansForm"), [](QWidget *owner) { return new TLoansForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TLoansForm *>(d);
            f->IsManageLoans = true;
            f->ShowRG->setCurrentIndex(2);
            // The first page without waiting for the list's start timer.
            QTimer::singleShot(0, f, [f] {
                if (f->List)
                    f->List->Timer1Timer();
            });
        });
    RegisterEmailNotice();
    RegisterPrintedNotices();
    RegisterDueDateForm();
}
