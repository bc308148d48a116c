// The windows of entry/ that open by class name.
#pragma once

void RegisterEntryWindows();
