/*
 * Builds the desk's printed lists in two steps and shows them in a modal preview. LoanListRows and
 * ReservationListRows walk a dataset and turn each record into a few text lines; DeskListDocument
 * numbers these and lays them out on pages. The button handlers join the two, choosing the
 * dataset, the heading and the name column. The row builders move the cursor of the dataset they
 * are given and leave it on the first record.
 */
#include "DeskPrints.h"

#include "Clock.h"
#include "DataModule.h"
#include "DeskWindow.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "PageCanvas.h"
#include "ReportPreview.h"

namespace {
void showPreview(QWidget *owner, const TReportDocument &doc)
{
    TReportPreviewForm preview(doc, owner);
    preview.setWindowTitle(QStringLiteral("Report Preview"));
    // The maximized flag is added to the present state, so other window state flags stay set.
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    ShowModalForm(&preview);
}
} // namespace

TReportDocument DeskListDocument(const QString &heading, const QList<TDeskListRow> &rows, const QDate &day)
{
    TPageCanvas c;
    c.SetMargins(0.2, 0.5, 0.5, 0.5);
    c.SetFont(QStringLiteral("Arial"), 10);
    c.BeginDoc(QStringLiteral("Rave Report"));
    // A new page when this one has no line left.
    const auto PrintListLine = [&c](const QString &line) {
        // The test comes before the line is printed, so a list that exactly fills a page does not
        // leave an empty one behind it.
        if (c.LinesLeft() < 1)
            c.NewPage();
        c.PrintLeft(line, 0.2);
        c.NewLine();
    };
    PrintListLine(QString());
    PrintListLine(DateToStr(day) + QStringLiteral("  "));
    PrintListLine(heading);
    PrintListLine(QString());
    PrintListLine(QString());
    // Only the first line of a row gets the number, which is the index plus one: the second row
    // {"Atlas", "    Due: 5"} prints as "2) Atlas" and then "    Due: 5".
    for (int i = 0; i < rows.size(); ++i)
        for (int l = 0; l < rows[i].size(); ++l)
            PrintListLine(l == 0 ? QStringLiteral("%1) ").arg(i + 1) + rows[i][l] : rows[i][l]);
    return c.TakeDocument();
}

QList<TDeskListRow> LoanListRows(const TDM &dm, TClientDataSet *loans)
{
    QList<TDeskListRow> rows;
    // A null or closed dataset gives no rows; the print then holds just the date and heading.
    if (!loans || !loans->Active())
        return rows;
    // Settled once before the walk. It includes the presence of the FINE column, which the
    // FieldByName call in the loop relies on.
    const bool fines = dm.UseFines && UseFutureFines && loans->FindField(QStringLiteral("FINE"));
    for (loans->First(); !loans->Eof(); loans->Next()) {
        TDeskListRow r{FieldText(loans, dm.LibTitleField)};
        const QString barcode = FieldText(loans, QStringLiteral("I_BARCODE"));
        if (!barcode.isEmpty())
            r << QStringLiteral("    ") + barcode;
        r << QStringLiteral("    Loaned: ") + FieldText(loans, dm.LoanLoanDateField);
        r << QStringLiteral("    Due: ") + FieldText(loans, dm.LoanDueDateField);
        if (fines) {
            const QString fine = loans->FieldByName(QStringLiteral("FINE"))->AsString();
            // The fine is compared as text: empty, "0" and "0.00" print no line, while "2.50"
            // prints "    Fine : 2.50".
            if (!fine.isEmpty() && fine != QLatin1String("0") && fine != QLatin1String("0.00"))
                r << QStringLiteral("    Fine : ") + fine;
        }
        const QString notes = FieldText(loans, dm.LoanNotesField);
        if (!notes.isEmpty())
            r << QStringLiteral("   Note: ") + notes;
        r << QString();
        rows << r;
    }
    // Back to the first record, wherever the cursor stood before the walk.
    loans->First();
    return rows;
}

QList<TDeskListRow> ReservationListRows(const TDM &dm, TClientDataSet *reservations,
                                        const QString &nameColumn)
{
    QList<TDeskListRow> rows;
    if (!reservations || !reservations->Active())
        return rows;
    // Both column names are resolved once here, not again for each record.
    const QString on = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDON"));
    const QString until = dm.GetFldName(RESERVE, QStringLiteral("RESERVEDUNTIL"));
    for (reservations->First(); !reservations->Eof(); reservations->Next())
        rows << TDeskListRow{FieldText(reservations, nameColumn),
                             QStringLiteral("    Reserved On: ") + FieldText(reservations, on),
                             QStringLiteral("    Reserved Until: ") + FieldText(reservations, until)};
    reservations->First();
    return rows;
}

void TCheckIOForm::PrtBtnClick()
{
    LoanReport = 0;
    // The operation in InitOp picks the heading; the out and in forms of maintenance share one, as
    // do those of calibration. Any other operation prints as current loans.
    const QString heading =
        InitOp == opMaintOut || InitOp == opMaintIn ? QStringLiteral("In Maintenance By: ")
        : InitOp == opCaliOut || InitOp == opCaliIn ? QStringLiteral("In Calibration By: ")
                                                    : QStringLiteral("Current Loans By: ");
    showPreview(this,
                DeskListDocument(heading + B_Name, LoanListRows(*DM, DM->ClientDataSet4), Clock::today()));
}

void TCheckIOForm::Prt3BtnClick()
{
    // The list belongs to one borrower, so each row is named by its title.
    showPreview(this, DeskListDocument(QStringLiteral("Reservations By: ") + B_Name,
                                       ReservationListRows(*DM, DM->ClientDataSet10, DM->LibTitleField),
                                       Clock::today()));
}

void TCheckIOForm::Prt4BtnClick()
{
    // Here the title is fixed in the heading, so each row is named by the borrower.
    showPreview(this, DeskListDocument(QStringLiteral("Reservations For: ") + I_Title,
                                       ReservationListRows(*DM, DM->ClientDataSet11, DM->PatronNameField),
                                       Clock::today()));
}

void TCheckIOForm::BitBtn16Click()
{
    static const QString base = QStringLiteral("https://quen.example.org/help/");
    // The help page follows the same three-way split of InitOp as the heading of the loan print.
    DM->DisplayHelp(base +
                    (InitOp == opMaintOut || InitOp == opMaintIn ? QStringLiteral("maintenance-desk.htm")
                     : InitOp == opCaliOut || InitOp == opCaliIn ? QStringLiteral("calibration-desk.htm")
                                                                 : QStringLiteral("circulation-desk.htm")));
}
