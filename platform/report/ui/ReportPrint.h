// The printer path of the report layer: a document onto a QPrinter as the
// print dialog left it (copies, collation, duplex, page range).
#pragma once

#include "ReportDocument.h"

class QPrinter;
class QWidget;

// The machine has no print queue.
bool NoPrintersInstalled();
// Prints doc on printer, the full page, with the printer's copies and page
// range; false with *error for a refused range or a failed start.
bool PrintDocument(const TReportDocument &doc, QPrinter &printer, QString *error);
// Sets the printer's paper from the document.
void PreparePrinter(const TReportDocument &doc, QPrinter &printer);
// Asks for printer, copies and range with the print dialog, then prints;
// refused ranges and errors are shown in an error box.
bool PrintWithDialog(const TReportDocument &doc, QWidget *parent);
// The same on a printer chosen before (the dialog opens on it).
bool PrintWithDialog(const TReportDocument &doc, QPrinter &printer, QWidget *parent);
