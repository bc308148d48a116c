#include "RegisterInventory.h"

#include "WindowRegistry.h"

void RegisterInventoryWindows() {}
