#pragma once
// The windows of lookup/ that open by class name.

void RegisterLookupWindows();
