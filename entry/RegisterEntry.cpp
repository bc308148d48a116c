#include "RegisterEntry.h"

#include "WindowRegistry.h"

void RegisterEntryWindows() {}
