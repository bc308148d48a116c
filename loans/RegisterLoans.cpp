#include "RegisterLoans.h"

#include "DueDateForm.h"
#include "EmailNotice.h"
#include "PrintedNotice.h"
#include "RuleDialogs.h"
#include "WindowRegistry.h"
#include "loans.h"

#include <QComboBox>

void RegisterLoansWindows()
{
    // Pictured in the overdue mode of Manage Loans.
    RegisterWindow(
        QStringLiteral("TLoansForm"), [](QWidget *owner) { return new TLoansForm(owner); },
        [](QDialog *d) {
            auto *f = static_cast<TLoansForm *>(d);
            f->IsManageLoans = true;
            f->ShowRG->setCurrentIndex(2);
        });
    RegisterEmailNotice();
    RegisterRuleDialogs();
    RegisterPrintedNotices();
    RegisterDueDateForm();
}
