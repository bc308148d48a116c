/*
 * Runs the window folders' registrations one after another; quenshoot calls it directly before
 * connecting, while quenoffice, quencounter and quenintake hand it to RunProgram.
 */
#include "allwindows.h"

#include "RegisterAdmin.h"
#include "RegisterBorrowers.h"
#include "RegisterDesk.h"
#include "RegisterEntry.h"
#include "RegisterInventory.h"
#include "RegisterLoans.h"
#include "RegisterLookup.h"
#include "RegisterReports.h"

void RegisterAllWindows()
{
    RegisterAdminWindows();
    RegisterInventoryWindows();
    RegisterEntryWindows();
    RegisterBorrowersWindows();
    RegisterDeskWindows();
    RegisterLoansWindows();
    RegisterReportsWindows();
    // quenlookup passes this one alone to RunProgram, so it has to work without the calls above.
    RegisterLookupWindows();
}
