#include "RegisterReports.h"

#include "WindowRegistry.h"

void RegisterReportsWindows() {}
