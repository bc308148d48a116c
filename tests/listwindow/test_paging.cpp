// Paging a list window through ties and NULLs in its sort columns with the
// PgDn and PgUp buttons: every row once, in the order of the full statement.
#include "DataSetModel.h"
#include "ListWindow.h"
#include "ListWindowWaits.h"
#include "TdmFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

namespace {
TListWindowSpec unitsSpec()
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TPagedUnitsForm");
    s.Caption = QStringLiteral("Units");
    s.FromPart = QStringLiteral(" FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO");
    s.Tables = {{QStringLiteral("ITEMS"), QStringLiteral("A")},
                {QStringLiteral("INVENTORY"), QStringLiteral("B")}};
    s.ColumnPart =
        QStringLiteral("SELECT A.ID, A.IDNO, A.BARCODE, A.DATE_ADDED, B.ITEM_NAME, B.CATEGORY, B.PRICE ");
    s.KeyColumn = QStringLiteral("ID");
    s.TitleColumn = QStringLiteral("ITEM_NAME");
    s.BarcodeColumn = QStringLiteral("BARCODE");
    s.LayoutKey = QStringLiteral("PAGEDUNITS");
    s.SavedSearchSections = {QStringLiteral("PAGEDUNITS")};
    s.Category = QStringLiteral("PAGEDUNITS");
    s.ViewTable = QStringLiteral("INVENTORY");
    s.Placement = false;
    return s;
}

TListWindowSpec itemsSpec()
{
    TListWindowSpec s = unitsSpec();
    s.ClassName = QStringLiteral("TPagedItemsForm");
    s.FromPart = QStringLiteral(" FROM INVENTORY");
    s.Tables = {{QStringLiteral("INVENTORY"), QString()}};
    s.ColumnPart = QStringLiteral("SELECT IDNO, ITEM_NAME, CATEGORY, PRICE ");
    s.KeyColumn = QStringLiteral("IDNO");
    s.BarcodeColumn.clear();
    s.LayoutKey = s.Category = QStringLiteral("PAGEDITEMS");
    s.SavedSearchSections = {s.Category};
    return s;
}
// Loans with their borrower and item, kept when either is missing.
TListWindowSpec loansSpec()
{
    TListWindowSpec s = unitsSpec();
    s.ClassName = QStringLiteral("TPagedLoansForm");
    s.FromPart = QStringLiteral(" FROM LOAN A LEFT JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO LEFT JOIN "
                                "INVENTORY C ON A.ITEM_IDNO=C.IDNO");
    s.Tables = {{QStringLiteral("LOAN"), QStringLiteral("A")},
                {QStringLiteral("BORROWERS"), QStringLiteral("B")},
                {QStringLiteral("INVENTORY"), QStringLiteral("C")}};
    s.OrphanTables = {{QStringLiteral("B"), QStringLiteral("LOAN_NO_BORROWER")},
                      {QStringLiteral("C"), QStringLiteral("LOAN_NO_ITEM")}};
    s.ColumnPart = QStringLiteral("SELECT B.\"NAME\", C.\"ITEM_NAME\", A.* ");
    s.BarcodeColumn = QStringLiteral("I_BARCODE");
    s.LayoutKey = s.Category = QStringLiteral("PAGEDLOANS");
    s.SavedSearchSections = {s.Category};
    return s;
}
// Clicks the grid title of field as a user does.
void clickTitle(TListWindow &w, const char *field)
{
    const int c = w.Model->columnOfField(QLatin1String(field));
    ASSERT_GE(c, 0) << field;
    w.DBGrid1->scrollTo(w.Model->index(0, c));
    QHeaderView *h = w.DBGrid1->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(c) + 5, h->height() / 2));
}
} // namespace

class PagingTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // 40 items: 24 named "Same", 5 without a name, the rest apart; the
        // categories and prices repeat and are sometimes NULL. Each item has
        // one or two units, several added on one day.
        items(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 40) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, PRICE) VALUES (:I, "
            "CASE WHEN MOD(:I * 7, 40) < 24 THEN 'Same' WHEN MOD(:I, 8) = 1 THEN NULL "
            "ELSE 'n' || (100 - :I) END, "
            "CASE WHEN MOD(:I, 5) = 0 THEN NULL ELSE 'c' || MOD(:I, 3) END, "
            "CASE WHEN MOD(:I, 4) = 0 THEN NULL ELSE MOD(:I, 3) + 0.25 END); "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, DATE_ADDED) VALUES (100 - :I, :I, 'B' || :I, "
            "DATEADD(MOD(:I, 3) DAY TO DATE '2024-03-01')); "
            "IF (MOD(:I, 3) = 0) THEN INSERT INTO ITEMS (ID, IDNO, BARCODE, DATE_ADDED) VALUES "
            "(200 + :I, :I, 'C' || :I, NULL); I = I + 1; END END"));
        dm->PageSize = 7;
    }

    // The library's items and units replaced by those block writes.
    void items(const QString &block)
    {
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        dm->DeleteOrUpdateQuery(block);
    }

    std::unique_ptr<TListWindow> open(const TListWindowSpec &spec)
    {
        auto w = std::make_unique<TListWindow>(spec);
        w->show();
        w->Timer1Timer();
        return w;
    }

    QStringList keys(TListWindow &w)
    {
        QStringList out;
        TClientDataSet *ds = w.Rows;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(w.Spec.KeyColumn)->AsString();
        ds->First();
        return out;
    }

    // The keys of the page's full order, without paging; the key breaks the
    // ties the chosen sort leaves.
    QStringList expected(TListWindow &w)
    {
        QString select = w.Shown.Select;
        const QString key = w.Builder.Qualified(w.Spec.KeyColumn);
        if (!select.endsWith(key))
            select += QStringLiteral(", ") + key;
        dm->ExecQuery(select);
        QStringList out;
        for (dm->ClientDataSet1->First(); !dm->ClientDataSet1->Eof(); dm->ClientDataSet1->Next())
            out << dm->ClientDataSet1->FieldByName(w.Spec.KeyColumn)->AsString();
        return out;
    }

    // Pages to the end with PgDn and back with PgUp; each page's counter
    // starts at its first row. walked: how many pages were read along the
    // leading column's index, their ties ordered by the window.
    void pageThrough(TListWindow &w, int *walked = nullptr)
    {
        const QStringList all = expected(w);
        ASSERT_GT(all.size(), 2 * w.Paging.PageSize);
        QList<QStringList> pages{keys(w)};
        int n = w.ShownWalked ? 1 : 0;
        const auto count = qScopeGuard([&] {
            if (walked)
                *walked = n;
        });
        while (w.BitBtn3->isEnabled()) {
            QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
            n += w.ShownWalked ? 1 : 0;
            pages << keys(w);
            EXPECT_EQ(counter(w), QStringLiteral("%1/%2").arg((pages.size() - 1) * 7 + 1).arg(all.size()));
            ASSERT_LE(pages.size(), all.size());
        }
        QStringList forward;
        for (const QStringList &p : pages)
            forward += p;
        EXPECT_EQ(forward, all);
        for (int i = int(pages.size()) - 2; i >= 0; --i) {
            ASSERT_TRUE(w.BitBtn2->isEnabled());
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            n += w.ShownWalked ? 1 : 0;
            EXPECT_EQ(keys(w), pages.at(i)) << "page " << i + 1;
            EXPECT_EQ(counter(w), QStringLiteral("%1/%2").arg(i * 7 + 1).arg(all.size()));
        }
        EXPECT_FALSE(w.BitBtn2->isEnabled());
    }
};

TEST_F(PagingTest, EveryRowOnceForwardAndBackInEachOrder)
{
    struct Case {
        const char *name;
        TListWindowSpec spec;
        std::function<void(TListWindow &)> sort;
        bool bounded; // the page bounded by its last row's leading value, read from an index
        // At least so many pages read along the leading column's index, their
        // ties ordered by the window: a page that starts at the first row or
        // after a known one (a DOUBLE PRECISION sort column tells no page end).
        int walked;
    };
    const auto column = [](TListWindow &w, const char *name) {
        return w.Model->columnOfField(QLatin1String(name));
    };
    const QList<Case> cases = {
        {"title, key", itemsSpec(), [](TListWindow &) {}, false, 0},
        {"title descending", itemsSpec(), [](TListWindow &w) { clickTitle(w, "ITEM_NAME"); }, true, 8},
        {"title then price descending, no key chosen", itemsSpec(),
         [&](TListWindow &w) { w.SortMenuClick(column(w, "PRICE"), true, true); }, true, 2},
        {"units: title of the joined table, unit key", unitsSpec(), [](TListWindow &) {}, true, 8},
        {"units: category descending then date", unitsSpec(),
         [&](TListWindow &w) {
             w.SortMenuClick(column(w, "CATEGORY"), true, false);
             w.SortMenuClick(column(w, "DATE_ADDED"), false, true);
         },
         false, 0},
        {"units: barcode", unitsSpec(), [](TListWindow &w) { clickTitle(w, "BARCODE"); }, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = open(c.spec);
        c.sort(*w);
        EXPECT_EQ(w->Shown.Paged.contains(QStringLiteral(" PB)")), c.bounded) << w->Shown.Paged.toStdString();
        int walked = 0;
        pageThrough(*w, &walked);
        if (c.walked > 0)
            EXPECT_GE(walked, c.walked);
        else
            EXPECT_EQ(walked, 0);
    }
}

// A column whose collation makes "same" and "SAME" one value: its ties are
// left to the server, which alone knows which values are ties.
TEST_F(PagingTest, TiesOfACollatedColumnAreOrderedByTheServer)
{
    dm->ServerMethods1Client()->ExecSQLDirect(QStringLiteral(
        "ALTER TABLE INVENTORY ADD CI_NAME VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI"));
    dm->ServerMethods1Client()->ExecSQLDirect(
        QStringLiteral("CREATE INDEX IX_TEST_CI_NAME ON INVENTORY (CI_NAME)"));
    // Written last key first, so that the index holds the ties against key order.
    items(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 40; BEGIN WHILE (I >= 1) DO BEGIN "
        "INSERT INTO INVENTORY (IDNO, ITEM_NAME, CI_NAME) VALUES (:I, 'n' || :I, "
        "CASE MOD(:I, 3) WHEN 0 THEN 'same' WHEN 1 THEN 'SAME' ELSE 'other' || MOD(:I, 4) END); "
        "I = I - 1; END END"));
    TListWindowSpec spec = itemsSpec();
    spec.ColumnPart = QStringLiteral("SELECT IDNO, ITEM_NAME, CI_NAME ");
    auto w = open(spec);
    clickTitle(*w, "CI_NAME");
    EXPECT_TRUE(w->Shown.Paged.contains(QStringLiteral(" PB)"))); // its index bounds the page
    EXPECT_TRUE(w->Shown.Walk.isEmpty());
    EXPECT_EQ(keys(*w), expected(*w).mid(0, 7));
}

// The first page shows its first row at once; a PgDn is one exchange, the
// page alone, and what its first row shows follows once the detail
// refresh's wait is over.
TEST_F(PagingTest, APageInOneExchangeItsFirstRowAfterTheWait)
{
    auto w = open(itemsSpec());
    EXPECT_EQ(w->Row->FieldByName(QStringLiteral("IDNO"))->AsString(), keys(*w).value(0));
    const qint64 before = dm->SQLConnection1->stats().requests;
    QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(dm->SQLConnection1->stats().requests - before, 1);
    EXPECT_EQ(keys(*w), expected(*w).mid(7, 7));
    EXPECT_TRUE(w->GridTimer->isActive());
    detailShown(*w);
    EXPECT_EQ(w->Row->FieldByName(QStringLiteral("IDNO"))->AsString(), keys(*w).value(0));
}

TEST_F(PagingTest, JumpsAndSearchesCountFromTheStart)
{
    auto w = open(unitsSpec());
    const QStringList all = expected(*w);
    QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
    // Page 4 by number, then PgUp to 3 and PgDn to 4 again by the rows around them.
    w->GotoPageEd->setText(QStringLiteral("4"));
    QTest::mouseClick(w->GotoPgBtn, Qt::LeftButton);
    EXPECT_EQ(keys(*w), all.mid(21, 7));
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(keys(*w), all.mid(14, 7));
    QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
    QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(keys(*w), all.mid(28, 7));
    // A new search starts again at page 1, and its pages follow its own order.
    w->FilterSQLMemo->setPlainText(QStringLiteral("B.CATEGORY = 'c1'"));
    w->ApplyBtnClick();
    const QStringList some = expected(*w);
    EXPECT_EQ(keys(*w), some.mid(0, 7));
    QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(keys(*w), some.mid(7, 7));
}

TEST(PageJoinOrder, SortedTableFirstOnlyWhenTheRowsStayTheSame)
{
    struct Case {
        const char *from, *column, *expected; // expected empty: unchanged
    };
    const Case cases[] = {
        {" FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO", "B.ITEM_NAME",
         " FROM INVENTORY B JOIN ITEMS A ON A.IDNO=B.IDNO"},
        {" FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO", "A.ID", ""},
        {" FROM ITEMS A LEFT JOIN INVENTORY B ON A.IDNO=B.IDNO", "B.ITEM_NAME", ""},
        {" FROM LOAN A JOIN INVENTORY B ON A.ITEM_IDNO=B.IDNO JOIN BORROWERS C ON A.BOR_IDNO=C.BOR_IDNO",
         "C.NAME",
         " FROM BORROWERS C JOIN LOAN A ON A.BOR_IDNO=C.BOR_IDNO JOIN INVENTORY B ON A.ITEM_IDNO=B.IDNO"},
        // C joins through B: it cannot lead.
        {" FROM LOAN A JOIN INVENTORY B ON A.ITEM_IDNO=B.IDNO JOIN KITS C ON B.KIT_ID=C.KIT_ID", "C.KIT_NAME",
         ""},
        {" FROM INVENTORY", "ITEM_NAME", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        TListQueryBuilder b;
        b.FromPart = QLatin1String(c.from);
        const QString expected = QLatin1String(c.expected);
        EXPECT_EQ(b.FromLedBy(QLatin1String(c.column)), expected.isEmpty() ? b.FromPart : expected);
    }
}

TEST(PageBound, OnlyWhenTheLeadingIndexLeavesASort)
{
    TListQueryBuilder b;
    b.KeyColumn = QStringLiteral("ID");
    TColumnSource loans{QStringLiteral("LOAN"), QStringLiteral("A"), {"ID", "LOANDATE", "I_BARCODE"}, {}};
    loans.Indexes = {{{"ID"}, false}, {{"LOANDATE", "ID"}, true}, {{"I_BARCODE", "ID"}, false}};
    loans.IndexesKnown = true;
    TColumnSource items{QStringLiteral("INVENTORY"), QStringLiteral("C"), {"IDNO", "ITEM_NAME", "NOTES"}, {}};
    items.Indexes = {{{"ITEM_NAME", "IDNO"}, false}};
    items.IndexesKnown = true;
    b.Sources = {loans, items};
    const QString inner = QStringLiteral(" FROM LOAN A JOIN INVENTORY C ON A.ITEM_IDNO=C.IDNO");
    const QString outer = QStringLiteral(" FROM LOAN A LEFT JOIN INVENTORY C ON A.ITEM_IDNO=C.IDNO");
    const QString ledByItems = QStringLiteral(" FROM INVENTORY C JOIN LOAN A ON A.ITEM_IDNO=C.IDNO");
    struct Case {
        QString from, orderBy;
        bool bounded;
    } cases[] = {
        {inner, " ORDER BY A.I_BARCODE, A.ID", false},          // the index holds the order
        {inner, " ORDER BY A.LOANDATE DESC, A.ID DESC", false}, // and descending
        {inner, " ORDER BY A.LOANDATE DESC, A.ID", true},       // the key ascending: sorted after the walk
        {inner, " ORDER BY A.I_BARCODE DESC, A.ID", false},     // no descending index to walk
        {ledByItems, " ORDER BY C.ITEM_NAME, A.ID", true},      // the key of the other table
        {outer, " ORDER BY C.ITEM_NAME, A.ID", false},          // an outer joined table never leads
        {inner, " ORDER BY C.NOTES, A.ID", false},              // nothing to walk
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.from + c.orderBy).toStdString());
        EXPECT_EQ(b.BoundsPage(c.from, b.PageOrder(c.orderBy)), c.bounded);
    }
    // Indexes not read: bounded as before.
    b.Sources[1].IndexesKnown = false;
    EXPECT_TRUE(b.BoundsPage(inner, b.PageOrder(QStringLiteral(" ORDER BY C.NOTES, A.ID"))));
}

// The bound's read leaves out the left joins no condition names.
TEST(PageBound, ReadsOnlyTheJoinsItNeeds)
{
    TListQueryBuilder b;
    b.KeyColumn = QStringLiteral("ID");
    b.SelectPart = QStringLiteral("SELECT A.*, B.NAME ");
    b.FromPart = QStringLiteral(" FROM LOAN A LEFT JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO");
    b.DefaultOrderBy = QStringLiteral(" ORDER BY A.LOANDATE DESC, A.ID");
    TColumnSource loans{QStringLiteral("LOAN"), QStringLiteral("A"), {"ID", "LOANDATE", "BOR_IDNO"}, {}};
    loans.Indexes = {{{"LOANDATE", "ID"}, true}};
    loans.IndexesKnown = true;
    b.Sources = {loans, {QStringLiteral("BORROWERS"), QStringLiteral("B"), {"BOR_IDNO", "NAME"}, {}}};
    TPaging paging;
    paging.Reset(10);
    const auto bound = [&](const TSearchInputs &in) {
        const QString paged = b.Build(in, TSortState(), paging).Paged;
        return paged.mid(paged.indexOf(QStringLiteral("(SELECT MIN(K)")));
    };
    EXPECT_EQ(bound({}), QStringLiteral("(SELECT MIN(K) FROM (SELECT FIRST 10 A.LOANDATE AS K FROM LOAN A "
                                        "ORDER BY A.LOANDATE DESC) PB)) ORDER BY A.LOANDATE DESC, A.ID "
                                        "ROWS 1 TO 10"));
    TSearchInputs named;
    named.FindText = QStringLiteral("lee");
    named.FindColumn = QStringLiteral("NAME");
    EXPECT_TRUE(bound(named).contains(QStringLiteral("AS K FROM LOAN A LEFT JOIN BORROWERS B ON")));
}

// Sorted by a column of the item or the borrower, the loans whose item or
// borrower is missing (read from the server's lists) and the others (along
// the column's index) come in the order of the full statement; without the
// lists' triggers the page is read as before.
TEST_F(PagingTest, LoansWithoutTheirItemOrBorrowerInTheirPlace)
{
    // 12 borrowers, 2 of them missing and ties in the names; 60 loans of
    // items 1 to 45 (41 to 45 missing) and one of no item.
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 10) DO BEGIN "
        "INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (:I, CASE WHEN MOD(:I, 3) = 0 THEN 'Lee' "
        "WHEN :I = 4 THEN NULL ELSE 'p' || :I END); I = I + 1; END "
        "I = 1; WHILE (I <= 60) DO BEGIN INSERT INTO LOAN (ID, ITEM_IDNO, BOR_IDNO, I_BARCODE) VALUES "
        "(:I, MOD(:I * 7, 45) + 1, MOD(:I * 5, 12) + 1, 'L' || :I); I = I + 1; END "
        "INSERT INTO LOAN (ID, ITEM_IDNO, BOR_IDNO) VALUES (61, NULL, 2); END"));
    const auto column = [](TListWindow &w, const char *name) {
        return w.Model->columnOfField(QLatin1String(name));
    };
    const QList<std::pair<const char *, std::function<void(TListWindow &)>>> sorts = {
        {"item name", [](TListWindow &) {}},
        {"item name descending", [](TListWindow &w) { clickTitle(w, "ITEM_NAME"); }},
        {"borrower name", [](TListWindow &w) { clickTitle(w, "NAME"); }},
    };
    for (bool lists : {true, false}) {
        if (!lists)
            dm->DeleteOrUpdateQuery(QStringLiteral("ALTER TRIGGER INVENTORY_LOAN_ORPHANS INACTIVE"));
        for (const auto &[name, sort] : sorts) {
            SCOPED_TRACE(std::string(name) + (lists ? "" : ", an item trigger inactive"));
            auto w = open(loansSpec());
            sort(*w);
            const bool itemSort = w->Shown.OrderBy.contains(QStringLiteral("C.ITEM_NAME"));
            EXPECT_EQ(w->Shown.Paged.contains(QStringLiteral("Q_O")), lists || !itemSort)
                << w->Shown.Paged.toStdString();
            int walked = 0;
            pageThrough(*w, &walked);
            // Loans without their borrower or item have values here: the
            // server sorts the page's parts together.
            if (lists)
                EXPECT_GE(walked, 10);
        }
    }
    dm->DeleteOrUpdateQuery(QStringLiteral("ALTER TRIGGER INVENTORY_LOAN_ORPHANS ACTIVE"));
    // Every loan with its borrower, fewer loans of no item name than a page
    // and of one name than four pages: the pages by item name are read along
    // its index, the loans without their item first or last.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM LOAN WHERE BOR_IDNO > 10 OR ITEM_IDNO IN (17, 33)"));
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "UPDATE INVENTORY SET ITEM_NAME = 'n' || IDNO WHERE ITEM_NAME = 'Same' AND MOD(IDNO, 2) = 0"));
    for (const auto &[name, sort] : sorts.mid(0, 2)) {
        SCOPED_TRACE(std::string(name) + ", every borrower there");
        auto w = open(loansSpec());
        sort(*w);
        int walked = 0;
        pageThrough(*w, &walked);
        EXPECT_GE(walked, 8);
    }
    // Newest first, as the loans list opens: ties of one day, the loans of no date last.
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "UPDATE LOAN SET LOANDATE = DATEADD(MOD(ID, 5) DAY TO DATE '2024-01-01') WHERE ID <= 50"));
    {
        SCOPED_TRACE("loan date descending");
        auto w = open(loansSpec());
        w->SortMenuClick(column(*w, "LOANDATE"), true, false);
        int walked = 0;
        pageThrough(*w, &walked);
        EXPECT_GE(walked, 8);
    }
    // A search naming the borrower and the item, and a page by number.
    auto w = open(loansSpec());
    w->FilterSQLMemo->setPlainText(QStringLiteral(
        "(B.NAME IS NULL OR B.NAME <> 'Lee') AND (C.ITEM_NAME IS NULL OR C.ITEM_NAME <> 'n60')"));
    w->ApplyBtnClick();
    EXPECT_TRUE(w->Shown.Paged.contains(QStringLiteral("Q_O"))) << w->Shown.Paged.toStdString();
    const QStringList all = expected(*w);
    w->GotoPageEd->setText(QStringLiteral("3"));
    QTest::mouseClick(w->GotoPgBtn, Qt::LeftButton);
    EXPECT_EQ(keys(*w), all.mid(14, 7));
    QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(keys(*w), all.mid(21, 7));
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(keys(*w), all.mid(7, 7));
}
