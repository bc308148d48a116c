// The windows of reports/ that open by class name.
#pragma once

void RegisterReportsWindows();
