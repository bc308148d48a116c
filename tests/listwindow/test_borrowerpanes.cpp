// The borrower's panes against a real library: counters, amounts, the fine
// figure, paging and the row a button acts on.
#include "BorrowerOps.h"
#include "BorrowerPanes.h"
#include "Clock.h"
#include "DataSetModel.h"
#include "FormatSettings.h"
#include "TdmFixture.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {
// Follows a borrower's loans, fines and reservations from rows in the database to tab captions,
// grid cells and the fine figure. The fixture pins the clock to this day, because overdue days and
// the fines worked out from them depend on it. Three borrowers cover a debt, an overpayment and an
// empty record. Most tests build the panes through panes(), call Show with a borrower's number and
// then read the widgets; the caption test at the end needs neither the database nor the fixture.
const QDate Today(2025, 3, 14);

// Gives a date as a quoted SQL literal, counted from Today: -3 is 11 March 2025. The quotes are
// included so that callers can pass the word NULL in the same place.
QString d(int days)
{
    return QLatin1Char('\'') + DateToSQLText(Today.addDays(days)) + QLatin1Char('\'');
}
} // namespace

class BorrowerPanesTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        // Set before start(), so that the data module already runs on the fixed day.
        Clock::setNow(QDateTime(Today, QTime(12, 0)));
        start();
        // Leaves only the rows inserted below, which the counters in the captions rely on.
        for (const char *t : {"LOAN", "RESERVE", "FINES", "ITEMS", "INVENTORY", "BORROWERS"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        for (int b = 1; b <= 3; ++b)
            sql(QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME) VALUES (%1, 'B%1', 'N%1')")
                    .arg(b));
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (10, 'DRILL')"));
        sql(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (11, 'SAW')"));
        // Borrower 1: DRILL 3 days overdue, SAW not yet due, one returned; owes 5 - 2.
        loan(1, 10, 1, d(-10), d(-3), QStringLiteral("NULL"));
        // Still out, so it counts as active, but due in five days and without a fine so far.
        loan(2, 11, 1, d(-1), d(5), QStringLiteral("NULL"));
        // Returned a day before it was due. It appears in the history, which holds all three
        // loans, but not among the two active ones.
        loan(3, 11, 1, d(-20), d(-15), d(-16));
        // A fine is stored as a negative amount and a payment as a positive one, so a balance
        // below zero means money owed: -5 + 2 = -3.
        sql(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (0, 1, %1, -5, "
                           "'fine')")
                .arg(d(-2)));
        sql(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (0, 1, %1, 2, "
                           "'payment')")
                .arg(d(-1)));
        sql(QStringLiteral("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON) VALUES (0, 11, 1, %1)")
                .arg(d(0)));
        // Borrower 2 paid 7 for a fine of 5; borrower 3 has nothing.
        sql(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT, WHAT) VALUES (0, 2, -5, 'fine')"));
        sql(QStringLiteral("INSERT INTO FINES (ID, BOR_IDNO, AMOUNT, WHAT) VALUES (0, 2, 7, 'payment')"));
        // At 0.5 a day, the loan 3 days overdue brings 1.50 that is not yet in FINES: the future
        // fine.
        dm->UseFines = true;
        dm->FineType = 1; // per day
        dm->FineAmount = 0.5;
        // UseFutureFines is a global that outlives the data module, so its value is kept here and
        // put back in TearDown.
        FutureWere = UseFutureFines;
        UseFutureFines = true;
    }
    void TearDown() override
    {
        UseFutureFines = FutureWere;
        Clock::reset();
        TdmTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // The three dates go into the statement as SQL text, so they must come already quoted or as
    // NULL. The unit number fills both places marked %1, so unit 1 gets the barcode I1.
    void loan(int unit, int item, int bor, const QString &out, const QString &due, const QString &back)
    {
        sql(QStringLiteral(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, LOANDATE, DUEDATE, "
                "RETURNDATE) VALUES (0, %1, %2, %3, 'I%1', %4, %5, %6)")
                .arg(unit)
                .arg(item)
                .arg(bor)
                .arg(out, due, back));
    }
    // The borrower list's panes: its own sets, the FINE column and the figure.
    std::unique_ptr<TBorrowerPanes> panes()
    {
        TBorrowerPanesSpec spec;
        // Bound by reference, so the new set is stored in the spec itself; each pane needs one of
        // its own to read into.
        for (TClientDataSet *&ds : spec.Sets)
            ds = TBorrowerPanes::NewSet(dm.get());
        spec.FineColumn = true;
        // The panes ask this callback for the figure and do not add up the fines themselves. It
        // passes on both the balance and the future fines from BorrowerOps.
        spec.Figures = [](const QString &b) {
            const BorrowerOps::TFinesDue due = BorrowerOps::FinesDue(b);
            return TBorrowerFines{due.Balance, due.Future};
        };
        auto p = std::make_unique<TBorrowerPanes>(spec);
        p->resize(900, 300);
        p->show();
        return p;
    }
    QStringList captions(const TBorrowerPanes &p) const
    {
        QStringList c;
        for (int i = 0; i < p.count(); ++i)
            c << p.tabText(i);
        return c;
    }
    bool FutureWere = false;
};

TEST_F(BorrowerPanesTest, CountersAndTheFineFigureByBorrower)
{
    // Formats with the machine's own locale, so the expected texts fit whichever currency symbol
    // and separators it uses.
    const auto money = [](double v) { return QLocale().toCurrencyString(v, QLocale().currencySymbol(), 2); };
    struct Case {
        const char *borrower;
        QStringList captions;
        const char *caption;
        QString balance, future;
    };
    // The amounts are shown without a sign, and the caption tells the direction: -3 reads as
    // overdue 3, and -5 + 7 = 2 as overpaid 2. A balance of zero keeps the overdue caption.
    const Case cases[] = {
        {"1",
         {"Active Loans(2)", "Loan History(3)", "Fines / Payments(2)", "Reservations(1)"},
         "Overdue Fines :",
         money(3),
         money(1.5)},
        {"2",
         {"Active Loans(0)", "Loan History(0)", "Fines / Payments(2)", "Reservations(0)"},
         "Overpaid :",
         money(2),
         money(0)},
        {"3",
         {"Active Loans(0)", "Loan History(0)", "Fines / Payments(0)", "Reservations(0)"},
         "Overdue Fines :",
         money(0),
         money(0)},
        // No borrower: every list empty, no figure.
        {"",
         {"Active Loans(0)", "Loan History(0)", "Fines / Payments(0)", "Reservations(0)"},
         "Overdue Fines :",
         QString(),
         QString()},
    };
    auto p = panes();
    int changes = 0;
    QObject::connect(p.get(), &TBorrowerPanes::FinesChanged, [&] { ++changes; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.borrower);
        // Reset for each borrower, because one call of Show must announce the fines exactly once,
        // even when there is nothing to show.
        changes = 0;
        p->Show(QLatin1String(c.borrower));
        EXPECT_EQ(captions(*p), c.captions);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(p->BalanceLabel->text(), QLatin1String(c.caption));
        EXPECT_EQ(p->BalanceAmount->text(), c.balance);
        EXPECT_EQ(p->FutureText(), c.future);
        // Borrower 3 still gets a figure, of zero; only the empty number hides it.
        EXPECT_EQ(p->FinesShown(), c.borrower[0] != 0);
    }
    // The figure is the one the payment takes: balance -3, future -1.50.
    p->Show(QStringLiteral("1"));
    // Unlike the labels, Fines() keeps the signs.
    EXPECT_DOUBLE_EQ(p->Fines().Balance, -3);
    EXPECT_DOUBLE_EQ(p->Fines().Future, -1.5);
}

TEST_F(BorrowerPanesTest, AmountsAndColumnsOfTheLoansPane)
{
    auto p = panes();
    p->Show(QStringLiteral("1"));
    TDataSetModel *m = p->Model(TBorrowerPane::Loans);
    QTableView *g = p->Grid(TBorrowerPane::Loans);
    const int fine = m->columnOfField(QStringLiteral("FINE"));
    ASSERT_GE(fine, 0);
    QStringList fines;
    for (int r = 0; r < m->rowCount(); ++r)
        fines << m->index(r, fine).data().toString();
    // Sorted as text so that the check does not depend on the order of the rows. The minus sign
    // sorts before the zero.
    fines.sort();
    // DRILL is 3 days overdue at 0.5 a day, shown as a negative amount like the stored fines; SAW
    // is not yet due.
    EXPECT_EQ(fines, (QStringList{QStringLiteral("-1.5"), QStringLiteral("0")}));
    // The keys must stay in the set although they are hidden from the operator.
    EXPECT_TRUE(g->isColumnHidden(m->columnOfField(QStringLiteral("ID"))));
    EXPECT_TRUE(g->isColumnHidden(m->columnOfField(QStringLiteral("ITEM_ID"))));
    EXPECT_EQ(g->columnWidth(m->columnOfField(dm->LibTitleField)), 300);
    EXPECT_EQ(g->columnWidth(fine), 60);
    // Without future fines the column stays as the server gave it.
    UseFutureFines = false;
    // The setting takes effect when the borrower is read again, so Show is repeated. The model is
    // then asked for anew and not taken from m.
    p->Show(QStringLiteral("1"));
    EXPECT_LT(p->Model(TBorrowerPane::Loans)->columnOfField(QStringLiteral("FINE")), 0);
    EXPECT_DOUBLE_EQ(p->Fines().Future, 0);
    // Without fines the rows are still listed but no figure is shown.
    dm->UseFines = false;
    p->Show(QStringLiteral("1"));
    // PageOf turns a pane into its tab number, which depends on the panes that were chosen.
    EXPECT_EQ(p->tabText(p->PageOf(TBorrowerPane::Fines)), QStringLiteral("Fines / Payments(2)"));
    EXPECT_FALSE(p->FinesShown());
    EXPECT_TRUE(p->BalanceAmount->text().isEmpty());
}

TEST_F(BorrowerPanesTest, PagingReadsTheShownPaneOnly)
{
    auto p = panes();
    p->Show(QStringLiteral("1"));
    // The second argument turns paging on, so only the current tab, the active loans, is read for
    // borrower 3.
    p->Show(QStringLiteral("3"), true);
    // The other panes keep borrower 1's rows but lose their counts.
    EXPECT_EQ(captions(*p),
              (QStringList{QStringLiteral("Active Loans(0)"), QStringLiteral("Loan History"),
                           QStringLiteral("Fines / Payments"), QStringLiteral("Reservations")}));
    // Three rows are still borrower 1's, which is why the caption may not show a count for
    // borrower 3.
    EXPECT_EQ(p->DataSet(TBorrowerPane::History)->RecordCount(), 3);
    // Switching the tab reads that pane for borrower 3. The tab left behind loses its count too,
    // although it was read a moment ago.
    p->setCurrentIndex(p->PageOf(TBorrowerPane::History));
    EXPECT_EQ(captions(*p),
              (QStringList{QStringLiteral("Active Loans"), QStringLiteral("Loan History(0)"),
                           QStringLiteral("Fines / Payments"), QStringLiteral("Reservations")}));
    // Without paging a tab change reads nothing.
    p->Show(QStringLiteral("1"));
    p->setCurrentIndex(0);
    // The 3 comes from Show, which had read all panes at once for borrower 1.
    EXPECT_EQ(p->tabText(1), QStringLiteral("Loan History(3)"));
}

TEST_F(BorrowerPanesTest, ButtonsActOnTheRowTheOperatorClicked)
{
    TBorrowerPanesSpec spec;
    // A window may ask for a single pane. Only that pane's entry in Sets is filled, and the tabs
    // hold just that one.
    spec.Panes = {TBorrowerPane::History};
    spec.Sets[int(TBorrowerPane::History)] = TBorrowerPanes::NewSet(dm.get());
    spec.Buttons = true;
    TBorrowerPanes p(spec);
    p.resize(900, 300);
    p.show();
    // The grid must be laid out on screen before a cell's rectangle can be used for a click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    EXPECT_EQ(p.count(), 1);
    EXPECT_TRUE(p.Buttons(TBorrowerPane::History));
    EXPECT_FALSE(p.Has(TBorrowerPane::Loans));
    EXPECT_FALSE(p.SelectCurrent(TBorrowerPane::History)); // nothing read yet
    p.Show(QStringLiteral("1"));
    QTableView *g = p.Grid(TBorrowerPane::History);
    TClientDataSet *ds = p.DataSet(TBorrowerPane::History);
    // Puts the set on the first record, so that ending on the third can only come from the click.
    ds->First();
    // Grid rows count from 0 and records from 1: row 2 is record 3.
    const QRect cell = g->visualRect(g->model()->index(2, 0));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(p.SelectCurrent(TBorrowerPane::History));
    EXPECT_EQ(ds->RecNo(), 3);
    // The set moved by code moves the grid's selection too.
    ds->First();
    EXPECT_EQ(g->currentIndex().row(), 0);
}

TEST(BorrowerPanesCaptions, CountReplacesTheOldOne)
{
    // An old count in brackets is replaced, not followed by a second one. Zero is written out as
    // (0), while -1 takes the count away, as paging does for panes not yet read.
    struct Case {
        const char *before;
        int count;
        const char *after;
    } cases[] = {{"Loan History(4)", 7, "Loan History(7)"},
                 {"Active Loans", 3, "Active Loans(3)"},
                 {"Fines / Payments(2)", -1, "Fines / Payments"},
                 {"Reservations", 0, "Reservations(0)"}};
    QTabWidget tabs;
    // The tab widget takes ownership of the page, so it is not deleted here.
    tabs.addTab(new QWidget, QString());
    for (const Case &c : cases) {
        tabs.setTabText(0, QLatin1String(c.before));
        TBorrowerPanes::SetCount(&tabs, 0, c.count);
        EXPECT_EQ(tabs.tabText(0), QLatin1String(c.after));
    }
}
