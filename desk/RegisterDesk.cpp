#include "RegisterDesk.h"

#include "WindowRegistry.h"

void RegisterDeskWindows() {}
