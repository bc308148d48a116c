// The windows of desk/ that open by class name.
#pragma once

class QDialog;

void RegisterDeskWindows();
// The desk (a TCheckIOForm) on its Fines / Payments list for the first
// demo borrower who owes money, as the window pictures show it.
void PrepareDeskFinesSample(QDialog *desk);
