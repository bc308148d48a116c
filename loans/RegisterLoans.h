// The windows of loans/ that open by class name.
#pragma once

void RegisterLoansWindows();
