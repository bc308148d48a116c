// "Output Options": where a finished report goes before it is produced:
// the printer (through the print dialog), the full preview or a file. Only
// the printer needs an installed print queue; without one it is not
// offered and the preview is chosen.
#pragma once

#include "ReportDocument.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

enum TOutputDestination { odPrinter, odPreview, odFile };

class TOutputOptionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOutputOptionsForm(QWidget *parent = nullptr);

    QRadioButton *PrinterRB, *PreviewRB, *FileRB;
    QLabel *NoPrinterLabel; // shown when the machine has no printer
    QPushButton *OKBtn, *CancelBtn;

    TOutputDestination Destination() const;
    // The printer falls back to the preview when there is none.
    void SetDestination(TOutputDestination d);
};

// Asks for the destination, then prints, previews (maximised) or saves doc.
// False when the user cancelled or the output failed.
bool RunReportOutput(const TReportDocument &doc, QWidget *parent, TOutputDestination preferred = odPrinter);
