// The windows of borrowers/ that open by class name.
#pragma once

void RegisterBorrowersWindows();
