// The windows of inventory/ that open by class name.
#pragma once

void RegisterInventoryWindows();
