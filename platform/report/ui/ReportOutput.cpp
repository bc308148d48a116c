/*
 * Asks where a finished report should go and sends it there. RunReportOutput shows the options
 * dialog modally, reads the checked button back as a destination and hands the same document to
 * the print dialog, a maximised preview or the save dialog. The dialog produces no output itself:
 * it holds the choice, and it looks for printers once, while it is being built.
 */
#include "ReportOutput.h"

#include "Dialogs.h"
#include "ReportPreview.h"
#include "ReportPrint.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TOutputOptionsForm::TOutputOptionsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TOutputOptionsForm"));
    setWindowTitle(QStringLiteral("Output Options"));
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Report Destination"));
    auto *g = new QVBoxLayout(group);
    PrinterRB = new QRadioButton(QStringLiteral("Printer"));
    PreviewRB = new QRadioButton(QStringLiteral("Preview"));
    FileRB = new QRadioButton(QStringLiteral("File"));
    for (QRadioButton *rb : {PrinterRB, PreviewRB, FileRB})
        g->addWidget(rb);
    NoPrinterLabel = new QLabel(QStringLiteral("No printers found on this system."));
    g->addWidget(NoPrinterLabel);
    outer->addWidget(group);
    auto *buttons = new QDialogButtonBox;
    OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const bool printers = !NoPrintersInstalled();
    PrinterRB->setEnabled(printers);
    NoPrinterLabel->setVisible(!printers);
    // Comes after the enabling above, because SetDestination reads the printer button's enabled
    // state to decide between printer and preview.
    SetDestination(odPrinter);
}

TOutputDestination TOutputOptionsForm::Destination() const
{
    if (PrinterRB->isChecked())
        return odPrinter;
    // The three buttons share one parent, so Qt keeps at most one checked; preview is also the
    // answer when none is.
    return FileRB->isChecked() ? odFile : odPreview;
}

void TOutputOptionsForm::SetDestination(TOutputDestination d)
{
    if (d == odPrinter && !PrinterRB->isEnabled())
        d = odPreview;
    (d == odPrinter ? PrinterRB : d == odFile ? FileRB : PreviewRB)->setChecked(true);
}

bool RunReportOutput(const TReportDocument &doc, QWidget *parent, TOutputDestination preferred)
{
    TOutputOptionsForm options(parent);
    options.SetDestination(preferred);
    if (ShowModalForm(&options) != mrOk)
        return false;
    switch (options.Destination()) {
    case odPrinter:
        return PrintWithDialog(doc, parent);
    case odPreview: {
        TReportPreviewForm preview(doc, parent);
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        ShowModalForm(&preview);
        // Closing the preview counts as success whatever was done in it; the other two branches
        // pass on the result of their dialog.
        return true;
    }
    case odFile:
        return SaveDocumentAsked(doc, parent);
    }
    return false;
}
