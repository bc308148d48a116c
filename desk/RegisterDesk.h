// The windows of desk/ that open by class name.
#pragma once

void RegisterDeskWindows();
