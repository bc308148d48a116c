// The borrower editor walking the list and adding in a row, its Pay Fine,
// and the list window's information page and detail grids.
#include "BorrowerEditor.h"
#include "BorrowerList.h"
#include "BorrowersFixture.h"
#include "DataSetModel.h"
#include "ReportPreview.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

namespace {

// Runs one of the window's listed actions: picks it by its exact text, then calls the button's
// handler directly. A failed ASSERT leaves only this function, so the calling test carries on
// after it.
void execute(TBorrowerListForm &w, const QString &action)
{
    const auto found = w.ActionLB->findItems(action, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << action.toStdString();
    w.ActionLB->setCurrentItem(found.first());
    w.BitBtn29Click();
}

// The document's text, one line per baseline, the pieces of a line joined
// in their order across the page.
QString Lines(const TReportDocument &doc)
{
    QString out;
    for (const TReportPage &p : doc.pages) {
        // Sorted maps do the ordering: the outer key is the baseline in hundredths, the inner one
        // the x position. Baselines 12.339 and 12.341 both round to 1234 and so make one line;
        // pieces drawn at the same x are appended in drawing order.
        QMap<int, QMap<double, QString>> lines;
        for (const TReportOp &op : p.ops)
            if (const auto *t = std::get_if<TTextOp>(&op))
                lines[qRound(t->pos.y() * 100)][t->pos.x()] += t->text;
        for (const auto &line : lines) {
            for (const QString &piece : line)
                out += piece;
            out += QLatin1Char('\n');
        }
    }
    // Pages follow each other without a mark between them, and a document without text gives an
    // empty string, which the check for an unknown borrower relies on.
    return out;
}

} // namespace

TEST_F(BorrowersTest, EditorWalksTheGridAndStopsAtBothEnds)
{
    // One argument fills each %1 in the statement, so the first pass writes key 1, name P1 and
    // barcode X1.
    for (int i = 1; i <= 3; ++i)
        exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (%1, 'P%1', 'X%1')")
                 .arg(i));
    TPatronsForm w;
    w.show();
    // The timer's handler is called directly, because no event loop runs here that would let the
    // timer fire; the rows must be loaded once it returns.
    w.Timer1Timer();
    ASSERT_EQ(w.Rows->RecordCount(), 3);
    // The names are taken in the grid's own order instead of assuming P1 to P3, since the editor
    // is expected to walk in that order.
    QStringList names;
    for (w.Rows->First(); !w.Rows->Eof(); w.Rows->Next())
        names << w.Rows->FieldByName(QStringLiteral("NAME"))->AsString();
    // The editor has to open on the last row for the steps below, so the cursor goes there first
    // and the grid timer's handler is then run by hand.
    w.Rows->Last();
    w.GridTimerTimer();
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                // The cast is not checked at run time, so the class name passed after the lambda
                // has to stay in step with it.
                auto *f = static_cast<TPatronForm *>(d);
                // An ASSERT cannot be used in a lambda that returns a value, so a missing control
                // cancels the form instead; the counts after the dialog then fail the test.
                if (!f->PatronNameEd)
                    return int(mrCancel);
                EXPECT_EQ(f->PatronNameEd->text(), names[2]);
                f->PatronNameEd->setText(names[2] + QStringLiteral("x"));
                // Past the last row: saved, told, and the last row shown again.
                const struct {
                    QPushButton *button;
                    const char *status;
                    // Index into names of the row on show after the click. The walk starts at 2,
                    // stays there on Next, goes back to 1 and 0, and stays at 0 on the last Prev.
                    int shown;
                } steps[] = {{f->NextBtn, "Last record reached.", 2},
                             {f->PrevBtn, "Record saved.", 1},
                             {f->PrevBtn, "Record saved.", 0},
                             {f->PrevBtn, "First record reached.", 0}};
                for (const auto &st : steps) {
                    st.button->click();
                    EXPECT_EQ(f->StatusBar1->currentMessage(), QLatin1String(st.status));
                    // Row 2 was renamed before the first click, so its expected text carries the
                    // added "x"; the other rows must still show the names read from the grid.
                    EXPECT_EQ(f->PatronNameEd->text(),
                              st.shown == 2 ? names[2] + QStringLiteral("x") : names[st.shown]);
                }
                // The form is ended by its own button, so the script hands back FormResult instead
                // of a code of its own such as mrCancel.
                f->BitBtn2->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        w.BitBtn4Click();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE NAME=") + QLatin1Char('\'') + names[2] +
                    QStringLiteral("x'")),
              1);
    // Together with the count above this shows that the walk changed one name and neither added
    // nor lost a row.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS")), 3);
}

TEST_F(BorrowersTest, AddingWithClearFormUntickedKeepsTheValuesForTheNextBorrower)
{
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                if (!f->PatronNameEd || !f->BarcodeEd)
                    return int(mrCancel);
                // The box starts ticked, so the test has to untick it before the first save to
                // reach the case where the values are kept.
                EXPECT_TRUE(f->CheckBox3->isChecked());
                f->CheckBox3->setChecked(false);
                f->PatronNameEd->setText(QStringLiteral("Gamma"));
                f->NextBtn->click();
                EXPECT_EQ(f->StatusBar1->currentMessage(), QStringLiteral("Record saved."));
                // The controls keep the saved borrower, its default barcode too,
                // which the next one may not take.
                EXPECT_EQ(f->PatronNameEd->text(), QStringLiteral("Gamma"));
                // Nothing was typed into the barcode box, so a text here can only be the default
                // one. It is remembered because the next save is expected to be refused over it.
                const QString first = f->BarcodeEd->text();
                EXPECT_FALSE(first.isEmpty());
                f->PatronNameEd->setText(QStringLiteral("Delta"));
                {
                    // The refusal appears while the editor is still open, so it gets a script of
                    // its own, whose scope ends before the next save.
                    DialogScript inner;
                    inner.expect(QLatin1Char('"') + first + QStringLiteral("\" cannot be used"));
                    f->BitBtn1->click();
                }
                // A refused save must leave the editor open, otherwise the barcode could not be
                // corrected below.
                EXPECT_TRUE(f->isVisible());
                // With the box empty, the save has to make a new default barcode from the second
                // borrower's own key.
                f->BarcodeEd->clear();
                f->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        w.BitBtn23Click();
    }
    // Two rows, each with its own key and default barcode.
    dm->ExecQueryTmp2(QStringLiteral("SELECT BOR_IDNO, NAME, BARCODE FROM BORROWERS ORDER BY NAME"));
    QStringList rows, want;
    for (auto *ds = dm->TmpClientDataSet2; !ds->Eof(); ds->Next())
        rows << ds->Fields(0)->AsString() + QLatin1Char('/') + ds->Fields(1)->AsString() + QLatin1Char('/') +
                    ds->Fields(2)->AsString();
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString key = rows[i].section(QLatin1Char('/'), 0, 0);
        // Sorting by name puts Delta at index 0 and Gamma at 1. The key is taken from the row
        // itself, as its value is not known beforehand; the comparison therefore tests the name
        // and that the barcode is the one made from that key.
        want << key + QLatin1Char('/') + QLatin1String(i ? "Gamma" : "Delta") + QLatin1Char('/') +
                    dm->CreatePatronBarcode(key.toInt());
    }
    EXPECT_EQ(rows, want);
}

TEST_F(BorrowersTest, PayFineFromInsideTheEditor)
{
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Alpha', 'A1')"));
    // A fine is stored as a negative amount and a payment as a positive one, so -5 shows as 5.00
    // due.
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 1, -5)"));
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPatronForm *>(d);
                EXPECT_TRUE(f->PastDueAmount->text().contains(QStringLiteral("5.00")));
                {
                    DialogScript inner;
                    // Two answers are queued for the two clicks below. Zero leaves the debt alone,
                    // so the second prompt still says 5.00; the minus sign of -3 is dropped and 3
                    // is paid, leaving 2.00.
                    inner.input(QStringLiteral("0"), QStringLiteral("Total Due : 5.00")); // stores nothing
                    inner.input(QStringLiteral("-3"), QStringLiteral("Overdue Fines : 5.00"));
                    f->Pay1Btn->click();
                    f->Pay1Btn->click();
                }
                EXPECT_TRUE(f->PastDueAmount->text().contains(QStringLiteral("2.00")));
                EXPECT_EQ(f->PastDueLabel->text(), QStringLiteral("Past Due Fines: "));
                {
                    DialogScript inner;
                    // Paying 4 on the remaining 2 is accepted and turns the balance into 2
                    // overpaid, which changes the label.
                    inner.input(QStringLiteral("4"));
                    f->Pay1Btn->click();
                }
                EXPECT_EQ(f->PastDueLabel->text(), QStringLiteral("Past Overpaid: "));
                {
                    DialogScript inner;
                    // Once nothing is owed, the button brings up a message and no prompt for an
                    // amount.
                    inner.expect(QStringLiteral("No fines are due."));
                    f->Pay1Btn->click();
                }
                f->BitBtn2->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TPatronForm"));
        w.BitBtn4Click();
    }
    // Only payments are positive, so exactly two rows, 3 and 4, prove that the zero answer and the
    // click with nothing due wrote none.
    dm->ExecQueryTmp2(QStringLiteral("SELECT AMOUNT, WHAT FROM FINES WHERE AMOUNT > 0 ORDER BY AMOUNT"));
    ASSERT_EQ(dm->TmpClientDataSet2->RecordCount(), 2);
    EXPECT_DOUBLE_EQ(dm->TmpClientDataSet2->Fields(0)->AsFloat(), 3);
    EXPECT_EQ(dm->TmpClientDataSet2->Fields(1)->AsString(), QStringLiteral("payment"));
    // The balance is the sum of the rows: -5 + 3 + 4 = 2, where a positive total means overpaid.
    EXPECT_DOUBLE_EQ(dm->GetFineTotal(QStringLiteral("1")), 2);
    // The list's fines page follows the editor's payments.
    EXPECT_EQ(w.FinesPageLabel->text(), QStringLiteral("Past Overpaid :"));
}

TEST_F(BorrowersTest, InformationPageAndDetailGrids)
{
    exec(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, TYPE, ADDRESS1, CITY, STATE, ZIP) "
                        "VALUES (1, 'Alpha', 'A1', 'Staff', '1 Road', 'Town', 'ST', '999')"));
    // One loan is long overdue, one is not due until 2999 and one was returned on its due date, so
    // the outcome does not depend on the day the test runs.
    const char *loans[] = {"(0, 1, 'I-LATE', '2001-01-01', '2001-01-02', NULL)",
                           "(0, 1, 'I-SOON', '2001-01-01', '2999-01-01', NULL)",
                           "(0, 1, 'I-BACK', '2001-01-01', '2001-01-02', '2001-01-02')"};
    for (const char *l : loans)
        exec(QStringLiteral(
                 "INSERT INTO LOAN (ID, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, RETURNDATE) VALUES ") +
             QLatin1String(l));
    exec(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT) VALUES (0, 1, -5)"));
    // ID and BOR_IDNO differ on purpose: the former borrower's page is asked for below with 4, the
    // ID, and not with 9.
    exec(QStringLiteral(
        "INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, NAME, BARCODE) VALUES (4, 9, 'Omega', 'O9')"));
    TPatronsForm w;
    w.show();
    w.Timer1Timer();
    QString page;
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                // The text is copied out while the preview is open, because the form is only at
                // hand inside this callback.
                page = Lines(static_cast<TReportPreviewForm *>(d)->Preview->Document());
                return int(mrOk);
            },
            QStringLiteral("TReportPreviewForm"));
        execute(w, QStringLiteral("Print Borrower Info"));
    }
    // The total counts the three loans, the returned one included, while the numbered list holds
    // only those still out and so ends at 2.
    for (const char *line : {"Borrower Information", "NAME : Alpha", "BARCODE : A1", "TYPE : Staff",
                             "ADDRESS : 1 Road, Town, ST 999", "Total Number of Loans : 3",
                             "LOANED OUT :", "1) Item Barcode : I-LATE", "2) Item Barcode : I-SOON"})
        EXPECT_TRUE(page.contains(QLatin1String(line))) << line << "\n" << page.toStdString();
    // Only I-LATE may carry the mark; I-SOON is also out, but its due date has not passed.
    EXPECT_EQ(page.count(QStringLiteral("(overdue)")), 1);
    EXPECT_FALSE(page.contains(QStringLiteral("I-BACK")));
    // A former borrower's page has no loans.
    const QString old = Lines(BorrowerInfoDocument(TBorrowerKind::Old, QStringLiteral("4")));
    EXPECT_TRUE(old.contains(QStringLiteral("NAME : Omega")));
    EXPECT_FALSE(old.contains(QStringLiteral("Loans")));
    EXPECT_TRUE(Lines(BorrowerInfoDocument(TBorrowerKind::Current, QStringLiteral("77"))).isEmpty());

    // Column widths of each detail page once it has been shown.
    for (int p = 0; p < 4; ++p) {
        w.PageControl1->setCurrentIndex(p);
        w.RefreshDetailPages(true);
    }
    // Widths by role: the title 300, the notes 200, the keys hidden.
    const struct {
        QTableView *grid;
        QString column;
        // -1 stands for a column that must be hidden.
        int width;
    } widths[] = {{w.DBGrid2, dm->LibTitleField, 300},
                  {w.DBGrid2, dm->LoanNotesField, 200},
                  {w.DBGrid2, QStringLiteral("ID"), -1},
                  {w.DBGrid3, dm->LibTitleField, 300},
                  {w.DBGrid3, QStringLiteral("ITEM_ID"), -1},
                  {w.DBGrid4, dm->GetFldName(FINES, QStringLiteral("NOTE")), 200},
                  {w.DBGrid4, dm->GetFldName(FINES, QStringLiteral("AMOUNT")), 120}};
    for (const auto &g : widths) {
        SCOPED_TRACE(g.column.toStdString());
        const int c = static_cast<TDataSetModel *>(g.grid->model())->columnOfField(g.column);
        // Stops before a column that was not found is used as an index in the checks below.
        ASSERT_GE(c, 0);
        EXPECT_EQ(g.grid->isColumnHidden(c), g.width < 0);
        // A hidden column has no width of its own to compare, so only the visible ones are
        // measured.
        if (g.width >= 0)
            EXPECT_EQ(g.grid->columnWidth(c), g.width);
    }
}
