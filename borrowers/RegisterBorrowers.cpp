#include "RegisterBorrowers.h"

#include "WindowRegistry.h"

void RegisterBorrowersWindows() {}
