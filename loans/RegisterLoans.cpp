#include "RegisterLoans.h"

#include "WindowRegistry.h"

void RegisterLoansWindows() {}
