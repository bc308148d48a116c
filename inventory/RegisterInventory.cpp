#include "RegisterInventory.h"

#include "LibForm.h"
#include "WindowRegistry.h"

void RegisterInventoryWindows()
{
    RegisterLibForm();
}
