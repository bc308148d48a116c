// A small list window over a real library: paging, sorts, searches, saved
// searches, letter tabs, layout, record view, hand-off, Replace, bad memo.
#include "AdminFixture.h"
#include "AdminLogin.h"
#include "DataSetModel.h"
#include "DatePicker.h"
#include "GridFields.h"
#include "LayoutFiles.h"
#include "ListWindow.h"
#include "ListWindowWaits.h"
#include "ModalLoop.h"
#include "ProbeWindow.h"
#include "Replace.h"
#include "SaveSearch.h"
#include "TdmFixture.h"
#include "TestFiles.h"
#include "TextLines.h"
#include "WindowRegistry.h"

#include <QListWidget>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace {
// Describes a window over INVENTORY with four columns shown. Tests copy it and change single
// settings; LayoutKey decides the names of the files a window keeps, so tests needing a layout of
// their own set another key.
TListWindowSpec itemsSpec()
{
    TListWindowSpec s;
    s.ClassName = QStringLiteral("TSmallListForm");
    s.Caption = QStringLiteral("Items");
    s.FromPart = QStringLiteral(" FROM INVENTORY");
    s.Tables = {{QStringLiteral("INVENTORY"), QString()}};
    s.ColumnPart = QStringLiteral("SELECT IDNO, ITEM_NAME, CATEGORY, PRICE ");
    s.KeyColumn = QStringLiteral("IDNO");
    s.TitleColumn = QStringLiteral("ITEM_NAME");
    s.LayoutKey = QStringLiteral("SMALLLIST");
    s.SavedSearchSections = {QStringLiteral("SMALLLIST")};
    s.Category = QStringLiteral("SMALLLIST");
    s.ViewTable = QStringLiteral("INVENTORY");
    // The window's own restriction, joined to every ordinary search. SetUp stores a row 999, so a
    // query that loses the restriction shows up as one row too many.
    s.Conditions = [] { return QStringList{QStringLiteral("IDNO <> 999")}; };
    // Window size and position are not kept by default. EscAndCloseSaveTheStateOnce turns this on,
    // because it checks the placement file.
    s.Placement = false;
    return s;
}
} // namespace

// Opens windows over 25 numbered rows and gives the tests small helpers for menus and columns. The
// handlers are mostly called directly, so the results can be read straight after the call.
class ListWindowTest : public TdmTest {
protected:
    // Odd keys get a "b" name and even keys an "a" name, with the number running backwards: key 1
    // is b25, 2 is a24, 24 is a02 and 25 is b01. Sorted by name, the twelve "a" rows come first,
    // starting with key 24. PRICE equals the key, so a sort by PRICE can be read off the keys.
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // 25 rows: names a01..a25 reversed against their keys, category by parity.
        for (int i = 1; i <= 25; ++i)
            dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY, PRICE) "
                                                   "VALUES (%1, '%2', '%3', %4)")
                                        .arg(i)
                                        .arg(QStringLiteral("%1%2")
                                                 .arg(i % 2 ? QLatin1Char('b') : QLatin1Char('a'))
                                                 .arg(26 - i, 2, 10, QLatin1Char('0')))
                                        .arg(i % 2 ? QStringLiteral("odd") : QStringLiteral("even"))
                                        .arg(i));
        // This row has neither CATEGORY nor PRICE. Counts taken directly from the table include
        // it, which explains the extra NULL in the Replace test.
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (999, 'hidden')"));
        // Set before a window is opened. 25 visible rows then make pages of 10, 10 and 5.
        dm->PageSize = 10;
    }
    // Runs the timer's handler by hand, so the first page is loaded when the window is returned
    // and no event loop is needed. The specification is taken by value, so a test can go on using
    // its own.
    std::unique_ptr<TListWindow> open(TListWindowSpec spec = itemsSpec())
    {
        auto w = std::make_unique<TListWindow>(spec);
        w->show();
        w->Timer1Timer();
        return w;
    }
    // Gives null when the caption is missing. The menu is filled anew by FillGridMenu, so tests
    // look a submenu up again after each filling instead of keeping the pointer.
    static QMenu *subMenu(TListWindow &w, const QString &caption)
    {
        for (QAction *a : w.GridMenu->actions())
            if (a->text() == caption)
                return a->menu();
        return nullptr;
    }
    // A null menu counts as empty, so a missing submenu shows up as a failed comparison and not as
    // a crash.
    static QStringList entries(QMenu *m)
    {
        QStringList out;
        for (QAction *a : m ? m->actions() : QList<QAction *>())
            out << a->text();
        return out;
    }
    // Stops at the first entry of that name. A missing entry is recorded as a failure, and the
    // test goes on.
    static void trigger(QMenu *m, const QString &name)
    {
        for (QAction *a : m ? m->actions() : QList<QAction *>())
            if (a->text() == name)
                return a->trigger();
        ADD_FAILURE() << "no entry " << name.toStdString();
    }
    // Reads one column of the loaded page, not of the whole list, with NULL told apart from empty
    // text. It walks the window's own cursor and leaves it on the first row, so a test that cares
    // about the position must not rely on it afterwards.
    static QStringList column(TListWindow &w, const QString &name)
    {
        QStringList out;
        TClientDataSet *ds = w.Rows;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << (ds->FieldByName(name)->IsNull() ? QStringLiteral("<null>")
                                                    : ds->FieldByName(name)->AsString());
        ds->First();
        return out;
    }
};

TEST_F(ListWindowTest, PagesCountOnceAndGoTo)
{
    auto w = open();
    // The tester stays attached while the pages change below and aborts the run if the model
    // announces its changes inconsistently.
    QAbstractItemModelTester tester(w->Model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(w->Rows->RecordCount(), 10);
    EXPECT_EQ(counter(*w), QStringLiteral("1/25")); // 999 is the window's own restriction
    EXPECT_FALSE(w->BitBtn2->isEnabled());
    EXPECT_TRUE(w->BitBtn3->isEnabled());
    EXPECT_TRUE(w->Shown.Paged.endsWith(QStringLiteral(" ROWS 1 TO 10")));
    // Fallback order: title then key.
    EXPECT_EQ(column(*w, QStringLiteral("ITEM_NAME")).first(), QStringLiteral("a02"));
    // The next page is fetched as ten rows following the last one shown, so the ROWS clause stays
    // the same while the counter moves on to 11.
    w->BitBtn3Click();
    EXPECT_TRUE(w->Shown.Paged.endsWith(QStringLiteral(" ROWS 1 TO 10"))); // after the last row shown
    EXPECT_EQ(counter(*w), QStringLiteral("11/25"));
    EXPECT_EQ(w->GotoPageEd->text(), QStringLiteral("2"));
    // Page 3 holds rows 21 to 25. Five rows are fewer than the page size, so there is no further
    // page and the button goes dark.
    w->GotoPageEd->setText(QStringLiteral("3"));
    w->GotoPgBtnClick();
    EXPECT_EQ(w->Rows->RecordCount(), 5);
    EXPECT_FALSE(w->BitBtn3->isEnabled());
    // One page back from 21 gives 11. Text that is no page number leaves the list there.
    w->BitBtn2Click();
    EXPECT_EQ(w->Paging.First, 11);
    w->GotoPageEd->setText(QStringLiteral("x"));
    w->GotoPgBtnClick();
    EXPECT_EQ(w->Paging.First, 11);
}

// The grid's row numbers take the room a plain header over the same rows
// takes, page after page and after a change of font.
TEST_F(ListWindowTest, RowNumbersSizedAsAPlainHeader)
{
    // Pages of 12 split the 25 rows into 12, 12 and 1, so the row numbers go from two digits down
    // to one at the last page.
    dm->PageSize = 12;
    auto w = open();
    QHeaderView *numbers = w->DBGrid1->verticalHeader();
    // An ordinary header over the same model serves as the measure, so the test needs no pixel
    // numbers that depend on the font or style.
    QHeaderView plain(Qt::Vertical);
    plain.setModel(w->Model);
    EXPECT_EQ(numbers->sizeHint(), plain.sizeHint());
    QFont big = numbers->font();
    // Tripling the font on both headers shows that a width remembered from the old font is not
    // used again.
    big.setPointSize(big.pointSize() * 3);
    for (QHeaderView *h : {numbers, &plain})
        h->setFont(big);
    EXPECT_EQ(numbers->sizeHint(), plain.sizeHint());
    w->BitBtn3Click();
    w->BitBtn3Click(); // the last page: one row
    ASSERT_EQ(w->Rows->RecordCount(), 1);
    EXPECT_EQ(numbers->sizeHint(), plain.sizeHint());
}

TEST_F(ListWindowTest, TitleClickThreeTimesAndDefaultSortFile)
{
    auto w = open();
    // The variable holds the column of PRICE. A negative index would mean that the field is not in
    // the grid, and the clicks below would have nothing to act on.
    const int cat = w->Model->columnOfField(QStringLiteral("PRICE"));
    ASSERT_GE(cat, 0);
    // PRICE equals the key, so the first key is 1 ascending and 25 descending. The key stays
    // ascending behind it in either case.
    w->DBGrid1TitleClick(cat);
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE, IDNO"));
    EXPECT_EQ(column(*w, QStringLiteral("IDNO")).first(), QStringLiteral("1"));
    w->DBGrid1TitleClick(cat);
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE DESC, IDNO"));
    EXPECT_EQ(column(*w, QStringLiteral("IDNO")).first(), QStringLiteral("25"));
    w->DBGrid1TitleClick(cat);
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE, IDNO"));

    // The default sort is set in memory, and closing the window writes it with the ACTIVE line in
    // front.
    w->Sort.SetDefault({QStringLiteral("CATEGORY=Text"), QStringLiteral("PRICE=Numeric~")});
    w->close();
    EXPECT_EQ(ReadTextLines(dm->LibraryDataFolder() + QStringLiteral("SMALLLIST.sort")),
              QStringList({QStringLiteral("ACTIVE=Y"), QStringLiteral("CATEGORY=Text"),
                           QStringLiteral("PRICE=Numeric~")}));
    // A new window reads the file. "even" sorts before "odd", and the highest PRICE among the even
    // keys is 24.
    auto again = open();
    EXPECT_EQ(again->Shown.OrderBy, QStringLiteral(" ORDER BY CATEGORY, PRICE DESC"));
    EXPECT_EQ(column(*again, QStringLiteral("IDNO")).first(), QStringLiteral("24"));
}

TEST_F(ListWindowTest, SavedSearchSavedLoadedAndOrganised)
{
    auto w = open();
    // Each "Include" turns the three inputs into one piece of the memo. Text is compared in upper
    // case, a number as typed.
    w->SearchFld1CB->setCurrentText(QStringLiteral("CATEGORY"));
    w->OpCB->setCurrentIndex(2);
    w->SearchText1Ed->setText(QStringLiteral("odd"));
    w->IncludeBtnClick();
    // Chosen before the second piece is included, because it decides the word placed between that
    // piece and the one already there.
    w->OrRG->setChecked(true);
    w->SearchFld1CB->setCurrentText(QStringLiteral("PRICE"));
    w->OpCB->setCurrentIndex(1);
    w->SearchText1Ed->setText(QStringLiteral("3"));
    w->IncludeBtnClick();
    EXPECT_EQ(w->FilterSQLMemo->toPlainText(), QStringLiteral("(UPPER(CATEGORY)='ODD') OR (PRICE<'3')"));
    w->ApplyBtnClick();
    EXPECT_EQ(counter(*w), QStringLiteral("1/14")); // 13 odd + IDNO 2, never 999
    {
        // The script has to exist before the button is pressed: the dialog is modal, so the click
        // does not return until something answers it. The form step sets the name and accepts.
        DialogScript script;
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TSaveFilterForm *>(d);
                f->FilterName = QStringLiteral("odd or cheap");
                return int(mrOk);
            },
            QStringLiteral("TSaveFilterForm"));
        w->FSaveBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    ASSERT_EQ(w->View1CB->count(), 1);
    // Clearing brings back 25 rows, so the later 14 must come from the stored search and not from
    // conditions left in the window.
    w->FClearBtnClick();
    EXPECT_EQ(counter(*w), QStringLiteral("1/25"));
    // The entry is selected and its handler called, as a choice by the user would do. The saved
    // text is then applied at once.
    w->View1CB->setCurrentIndex(0);
    w->View1CBClick();
    EXPECT_EQ(counter(*w), QStringLiteral("1/14"));
    // "Clear" beside the view shows every item again.
    QTest::mouseClick(w->BitBtn28, Qt::LeftButton);
    EXPECT_EQ(counter(*w), QStringLiteral("1/25"));
    EXPECT_EQ(w->View1CB->currentIndex(), -1);
    EXPECT_TRUE(w->FilterSQLMemo->toPlainText().isEmpty());
    {
        // Accepting the organiser without a change must keep the stored search, so one entry
        // remains.
        DialogScript script;
        script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TOrgFilterForm"));
        w->FOrganizeBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    EXPECT_EQ(w->LoadFilterCB->count(), 1);
}

TEST_F(ListWindowTest, BadMemoGivesOneErrorBoxAndTheLastGoodList)
{
    auto w = open();
    // Twelve names contain "a", so the count of 25 further down shows that the find text was
    // dropped together with the faulty memo.
    w->FindCB->setEditText(QStringLiteral("a"));
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    // A well-formed condition on a column the table lacks, so it is the query that fails.
    w->FilterSQLMemo->setPlainText(QStringLiteral("NO_SUCH_COLUMN = 1"));
    {
        // One answer is scripted. No failures and none remaining together mean that exactly one
        // box appeared.
        DialogScript script;
        script.answer(mrOk, QStringLiteral("could not be shown"));
        w->DisplayPage();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_TRUE(w->FilterSQLMemo->toPlainText().isEmpty());
    EXPECT_FALSE(w->StatusLabel->text().isEmpty());
    EXPECT_EQ(counter(*w), QStringLiteral("1/25")); // unfiltered but still restricted
    EXPECT_FALSE(w->Shown.Where.contains(QStringLiteral("NO_SUCH")));
    // A memo that is a statement never reaches the server.
    w->FilterSQLMemo->setPlainText(QStringLiteral("1=1) OR (1=1"));
    {
        DialogScript script;
        script.answer(mrOk, QStringLiteral("parentheses"));
        w->ApplyBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    EXPECT_EQ(counter(*w), QStringLiteral("1/25"));
}

// The first half checks the letter tabs in the window, the second fills a page template with the
// values of the current record.
TEST_F(ListWindowTest, LetterTabsAndRecordView)
{
    auto w = open();
    // Location 3 shows the flat panel, the one examined here.
    w->LTMNoneClick(3);
    ASSERT_FALSE(w->LTPanelH->isHidden());
    QToolButton *a = nullptr, *b = nullptr, *z = nullptr;
    for (QToolButton *t : w->LTPanelH->findChildren<QToolButton *>()) {
        if (t->text() == QLatin1String("A"))
            a = t;
        if (t->text() == QLatin1String("B"))
            b = t;
        if (t->text() == QLatin1String("Z"))
            z = t;
    }
    ASSERT_TRUE(a && b && z);
    // Left to right: "0", "A" to "Z", "9".
    QList<QToolButton *> tabs = w->LTPanelH->findChildren<QToolButton *>();
    // Children come in the order they were made, with "9" before "B", so they are sorted by
    // position to read the row as a user sees it.
    std::sort(tabs.begin(), tabs.end(), [](QToolButton *l, QToolButton *r) { return l->x() < r->x(); });
    QString order;
    for (QToolButton *t : tabs)
        order += t->text();
    EXPECT_EQ(order, QStringLiteral("0ABCDEFGHIJKLMNOPQRSTUVWXYZ9"));
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled()); // the first page holds only the "a" names
    EXPECT_FALSE(z->isEnabled());
    // From the last row a click on A goes back to the first "a" name, which is row 1 of the page.
    w->Rows->Last();
    w->LTAxClick(a);
    EXPECT_EQ(w->Rows->RecNo(), 1);

    // Record view from a template of the view folder.
    QDir().mkpath(dm->ViewFolder + QStringLiteral("INVENTORY"));
    // The template is written before the second window is opened, and that window must offer it in
    // its list. The marker in the page is replaced by the field of the current row, a02 on the
    // first page.
    QFile t(dm->ViewFolder + QStringLiteral("INVENTORY/card.htm"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("<html><body>Card of <!--KESTROVAN:ITEM_NAME--></body></html>\n");
    t.close();
    auto v = open();
    ASSERT_GE(v->ViewTemplateCB->findText(QStringLiteral("card.htm")), 0);
    v->ViewTemplateCB->setCurrentIndex(v->ViewTemplateCB->findText(QStringLiteral("card.htm")));
    v->ShowItemView();
    EXPECT_TRUE(v->WebBrowser1->toPlainText().contains(QStringLiteral("Card of a02")))
        << v->WebBrowser1->toPlainText().toStdString();
}

TEST_F(ListWindowTest, HandOffCarriesTheShownQuery)
{
    TProbeWindow *probe = nullptr;
    // The factory holds a reference to a local variable, so it has to be unregistered before the
    // test returns.
    RegisterWindow(QStringLiteral("TPrintForm"), [&probe](QWidget *o) {
        probe = new TProbeWindow(QStringLiteral("TPrintForm"), o);
        return probe;
    });
    auto w = open();
    w->FindCB->setEditText(QStringLiteral("b"));
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    w->FindBtnClick();
    // Changed after the search was applied. The query further down still has '%B%', so it comes
    // from the last search and not from the edit box.
    w->FindCB->setEditText(QStringLiteral("typed but not applied"));
    QString captured, key;
    {
        // The script reads the properties while the probe window is open. They are copied out, so
        // nothing depends on the probe afterwards.
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                captured = d->property("SQLQuery0").toString();
                key = d->property("KeyField").toString();
                return int(mrOk);
            },
            QStringLiteral("TProbeWindow"));
        w->ReportCB->setCurrentIndex(0);
        w->ReportCBClick();
    }
    UnregisterWindow(QStringLiteral("TPrintForm"));
    EXPECT_EQ(key, QStringLiteral("IDNO"));
    // The query carries the search, the window's restriction and the order, but selects every
    // column and has no ROWS clause, so it covers all pages and not just the ten rows shown.
    EXPECT_EQ(captured,
              QStringLiteral("SELECT * FROM INVENTORY WHERE (UPPER(ITEM_NAME) LIKE '%B%' ESCAPE '\\') "
                             "AND (IDNO <> 999) ORDER BY ITEM_NAME, IDNO"));
}

// One window runs four replacements in turn. The filter on "odd" stays in force throughout, so
// each count below starts from those 13 rows.
TEST_F(ListWindowTest, ReplaceBothFormsApostropheNullAndRefusedKey)
{
    auto w = open();
    w->FilterSQLMemo->setPlainText(QStringLiteral("CATEGORY = 'odd'"));
    w->ApplyBtnClick();
    // One statement over the shown search, all pages.
    w->RepFieldCB->setCurrentText(QStringLiteral("AUTHOR"));
    w->ReplaceModeCB->setCurrentIndex(rmEntireField);
    w->RepWithEd->setText(QStringLiteral("O'Brien"));
    w->FirstRecRB->setChecked(true);
    {
        DialogScript script;
        // 13 is the number of odd rows over both pages, although the grid shows ten. The answers
        // must be queued in the order the boxes appear: first the question, then the report.
        script.answer(mrYes, QStringLiteral("13 rows will be changed"));
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    // The name has to arrive with a single apostrophe; the doubled one here belongs to this
    // query's own literal.
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE AUTHOR = 'O''Brien'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 13);
    // The replacement leaves an entry in LOG whose note starts with the name of the changed
    // column.
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE NOTES LIKE 'AUTHOR%'"));
    EXPECT_GE(dm->TmpClientDataSet->Fields(0)->AsInteger(), 1);
    // An empty number clears it to NULL.
    w->RepFieldCB->setCurrentText(QStringLiteral("PRICE"));
    w->RepWithEd->clear();
    {
        DialogScript script;
        script.answer(mrYes);
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE PRICE IS NULL"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 14); // 13 odd + 999
    // The key column is not offered, and refused when forced.
    EXPECT_LT(w->RepFieldCB->findText(QStringLiteral("IDNO")), 0);
    // The list does not offer the key, so the box is made editable to force the name in. This
    // reaches the check behind the button and not merely the contents of the list.
    w->RepFieldCB->setEditable(true);
    w->RepFieldCB->setEditText(QStringLiteral("IDNO"));
    w->RepWithEd->setText(QStringLiteral("1"));
    {
        DialogScript script;
        script.answer(mrOk, QStringLiteral("key"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    // Row by row over the page, with an apostrophe.
    w->RepFieldCB->setEditable(false);
    w->RepFieldCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    // Appending works on the rows of the loaded page, so ten rows change and not the 13 of the
    // whole search.
    w->ReplaceModeCB->setCurrentIndex(rmAppendToEnd);
    w->RepWithEd->setText(QStringLiteral("'s"));
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("10 rows"));
        script.answer(mrOk, QStringLiteral("10 rows changed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME LIKE '%''s'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 10);
}

TEST_F(ListWindowTest, ColumnChooserAndLayoutFile)
{
    auto w = open();
    {
        DialogScript script;
        // Ticks two columns and unticks the others. AUTHOR was not selected by the window before,
        // so accepting the dialog has to change the query as well as the grid.
        script.form(
            [](QDialog *d) {
                auto *f = static_cast<TGridColumnsForm *>(d);
                for (int i = 0; i < f->CheckListBox1->count(); ++i) {
                    const QString n = f->CheckListBox1->item(i)->text();
                    f->CheckListBox1->item(i)->setCheckState(
                        n == QLatin1String("ITEM_NAME") || n == QLatin1String("AUTHOR") ? Qt::Checked
                                                                                        : Qt::Unchecked);
                }
                return int(mrOk);
            },
            QStringLiteral("TGridColumnsForm"));
        w->AddRemoveFields1Click();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    EXPECT_EQ(w->GridFields, QStringList({QStringLiteral("ITEM_NAME"), QStringLiteral("AUTHOR")}));
    EXPECT_GE(w->Model->columnOfField(QStringLiteral("AUTHOR")), 0);
    EXPECT_LT(w->Model->columnOfField(QStringLiteral("CATEGORY")), 0);
    // An unusual width, so finding 77 in the next window proves that it came from the saved
    // layout.
    w->DBGrid1->setColumnWidth(w->Model->columnOfField(QStringLiteral("AUTHOR")), 77);
    w->SaveGridLayout1Click();
    w->close();
    auto again = open();
    EXPECT_EQ(again->GridFields, w->GridFields);
    EXPECT_EQ(again->DBGrid1->columnWidth(again->Model->columnOfField(QStringLiteral("AUTHOR"))), 77);
    // The key column left unticked stays in the query, hidden.
    EXPECT_TRUE(again->Columns.IsHidden(QStringLiteral("IDNO")));
    EXPECT_TRUE(again->DBGrid1->isColumnHidden(again->Model->columnOfField(QStringLiteral("IDNO"))));
    again->close();
    // The layout lies in the user's folder and not with the library's data, so it is removed by
    // hand. Left there, it would set the widths of later windows with the same key.
    QFile::remove(PerUserFolder() + QStringLiteral("SMALLLIST.grd"));
}

TEST_F(ListWindowTest, ColumnListFileDefaultsAndSearchFields)
{
    TListWindowSpec spec = itemsSpec();
    spec.ColumnListFile = QStringLiteral("SMALL_GRIDFIELDS.txt");
    // A default column that the table lacks is dropped, and the other two remain in the given
    // order.
    spec.DefaultGridFields = {QStringLiteral("ITEM_NAME"), QStringLiteral("NO_SUCH"),
                              QStringLiteral("AUTHOR")};
    spec.FindColumns = {QStringLiteral("CATEGORY"), QStringLiteral("ITEM_NAME")};
    // Limits the quick search to the two names above, in that order. The advanced search further
    // down is not limited by it.
    spec.FindColumnsAll = false;
    auto w = open(spec);
    EXPECT_EQ(w->GridFields, QStringList({QStringLiteral("ITEM_NAME"), QStringLiteral("AUTHOR")}));
    EXPECT_LT(w->Model->columnOfField(QStringLiteral("PRICE")), 0);
    ASSERT_EQ(w->FieldFindCB->count(), 2);
    EXPECT_EQ(w->FieldFindCB->itemText(0), QStringLiteral("CATEGORY"));
    EXPECT_GT(w->SearchFld1CB->count(), 2); // Advanced Search offers every column
    // Changed directly, without showing the page again. Closing writes the list to the column
    // file, and the last line shows that the file then takes precedence over the defaults.
    w->GridFields = {QStringLiteral("CATEGORY")};
    w->close();
    QFile f(dm->LibraryDataFolder() + QStringLiteral("SMALL_GRIDFIELDS.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QStringLiteral("CATEGORY"));
    f.close();
    EXPECT_EQ(open(spec)->GridFields, QStringList{QStringLiteral("CATEGORY")});
}

TEST_F(ListWindowTest, ExportCarriesTheShownQueryOrderedToTheKey)
{
    // One row gets a name with an apostrophe, so the search must double it in the query and still
    // match "o'b" typed in lower case.
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY SET ITEM_NAME = 'O''Brien' WHERE IDNO = 4"));
    RegisterWindow(QStringLiteral("TExportForm"),
                   [](QWidget *o) { return new TProbeWindow(QStringLiteral("TExportForm"), o); });
    auto w = open();
    w->FindCB->setEditText(QStringLiteral("o'b"));
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    w->FindBtnClick();
    EXPECT_EQ(counter(*w), QStringLiteral("1/1"));
    // The sort is chosen after the search, so the exported query must combine both while ignoring
    // the text typed afterwards.
    w->DBGrid1TitleClick(w->Model->columnOfField(QStringLiteral("PRICE")));
    w->FindCB->setEditText(QStringLiteral("typed but not applied"));
    QString query;
    {
        DialogScript script;
        // This window receives its query in the property SQLQuery, where the print window above
        // uses SQLQuery0.
        script.form(
            [&](QDialog *d) {
                query = d->property("SQLQuery").toString();
                return int(mrOk);
            },
            QStringLiteral("TProbeWindow"));
        w->BitBtn16Click();
        EXPECT_TRUE(script.failures().isEmpty());
    }
    UnregisterWindow(QStringLiteral("TExportForm"));
    EXPECT_EQ(query,
              QStringLiteral("SELECT * FROM INVENTORY WHERE (UPPER(ITEM_NAME) LIKE '%O''B%' ESCAPE '\\') "
                             "AND (IDNO <> 999) ORDER BY PRICE, IDNO"));
    // Without a sort of the window, the key alone orders the rows.
    w->Sort = TSortState();
    w->Shown.OrderBy.clear();
    {
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                query = d->property("SQLQuery").toString();
                return int(mrOk);
            },
            QStringLiteral("TProbeWindow"));
        RegisterWindow(QStringLiteral("TExportForm"),
                       [](QWidget *o) { return new TProbeWindow(QStringLiteral("TExportForm"), o); });
        w->BitBtn16Click();
        UnregisterWindow(QStringLiteral("TExportForm"));
    }
    EXPECT_TRUE(query.endsWith(QStringLiteral("(IDNO <> 999) ORDER BY IDNO"))) << query.toStdString();
}

TEST_F(ListWindowTest, ReplaceAsksTheAdministratorLogin)
{
    setAdminLogin(*dm, QStringLiteral("Boss"), QStringLiteral("s3cret"));
    // Without this the replacement could go ahead with no login asked. The flag is cleared before
    // the window is opened.
    dm->IsAdminLoggedIn = false;
    auto w = open();
    w->RepFieldCB->setCurrentText(QStringLiteral("AUTHOR"));
    w->ReplaceModeCB->setCurrentIndex(rmEntireField);
    w->RepWithEd->setText(QStringLiteral("Gate"));
    w->FirstRecRB->setChecked(true);
    // Builds the step that fills in the login form and presses its button. A form still visible
    // after that has refused the password, so the step cancels it; otherwise the form's own result
    // stands.
    const auto pass = [](const QString &password) {
        return [password](QDialog *d) {
            auto *f = static_cast<TLoginForm *>(d);
            f->Userid->setText(QStringLiteral("Boss"));
            f->Pass->setText(password);
            f->BitBtn1->click();
            return f->isVisible() ? int(mrCancel) : DialogScript::FormResult;
        };
    };
    {
        // A wrong password and Cancel: nothing asked further, nothing written.
        DialogScript script;
        // The list of shown dialogs must hold the login form alone, so the question about changing
        // rows did not appear after the cancelled login.
        script.form(pass(QStringLiteral("wrong")), QStringLiteral("TLoginForm"));
        w->RepBtnClick();
        EXPECT_EQ(script.shown(), QStringList{QStringLiteral("TLoginForm")});
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE AUTHOR = 'Gate'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 0);
    {
        DialogScript script;
        script.form(pass(QStringLiteral("s3cret")), QStringLiteral("TLoginForm"));
        // No filter is set, so the question names the 25 visible rows. Row 999 is outside the
        // window and stays as it was.
        script.answer(mrYes, QStringLiteral("25 rows will be changed"));
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE AUTHOR = 'Gate'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 25);
    setAdminLogin(*dm, QString(), QString());
}

TEST_F(ListWindowTest, GridMenuSortsByTitleRowAndRowEntriesElsewhere)
{
    TListWindowSpec spec = itemsSpec();
    int rowEntries = 0;
    // The entries a window adds for its rows. The counter shows that the function is called once
    // for one filling of the menu outside the title row.
    spec.GridMenuRowEntries = [&rowEntries](TListWindow *, QMenu *m) {
        ++rowEntries;
        m->addAction(QStringLiteral("Set Print Marker"));
    };
    auto w = open(spec);
    // False stands for a click on the rows: no caption containing "Sort" may appear, which covers
    // the "Add Sort" entries too.
    w->FillGridMenu(false);
    EXPECT_EQ(entries(w->GridMenu).filter(QStringLiteral("Sort")), QStringList());
    EXPECT_TRUE(entries(w->GridMenu).contains(QStringLiteral("Set Print Marker")));
    EXPECT_TRUE(subMenu(*w, QStringLiteral("Letter Tabs Location")));
    EXPECT_EQ(rowEntries, 1);

    // True stands for the title row. The menu is built afresh, so the row entry of the previous
    // filling is gone and the sort entries take its place.
    w->FillGridMenu(true);
    EXPECT_FALSE(entries(w->GridMenu).contains(QStringLiteral("Set Print Marker")));
    EXPECT_TRUE(subMenu(*w, QStringLiteral("Letter Tabs Location")));
    // The title sort of the first load is on ITEM_NAME: the add-sorts leave it out.
    EXPECT_EQ(entries(subMenu(*w, QStringLiteral("Sort Ascending"))),
              QStringList({QStringLiteral("IDNO"), QStringLiteral("ITEM_NAME"), QStringLiteral("CATEGORY"),
                           QStringLiteral("PRICE")}));
    EXPECT_EQ(entries(subMenu(*w, QStringLiteral("Add Sort Ascending"))),
              QStringList({QStringLiteral("IDNO"), QStringLiteral("CATEGORY"), QStringLiteral("PRICE")}));
    // A plain sort from the menu replaces the order at once, and the key is added behind it as
    // with a title click.
    trigger(subMenu(*w, QStringLiteral("Sort Descending")), QStringLiteral("PRICE"));
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY PRICE DESC, IDNO"));
    EXPECT_EQ(column(*w, QStringLiteral("IDNO")).first(), QStringLiteral("25"));
    // Once the menu sort holds columns, the add-sorts list every other one.
    w->FillGridMenu(true);
    EXPECT_EQ(entries(subMenu(*w, QStringLiteral("Add Sort Descending"))),
              QStringList({QStringLiteral("IDNO"), QStringLiteral("ITEM_NAME"), QStringLiteral("CATEGORY")}));
    trigger(subMenu(*w, QStringLiteral("Sort Ascending")), QStringLiteral("CATEGORY"));
    w->FillGridMenu(true);
    // An added sort goes behind the one chosen before it, and no key follows. The even rows come
    // first, with the highest PRICE, key 24, on top.
    trigger(subMenu(*w, QStringLiteral("Add Sort Descending")), QStringLiteral("PRICE"));
    EXPECT_EQ(w->Shown.OrderBy, QStringLiteral(" ORDER BY CATEGORY, PRICE DESC"));
    EXPECT_EQ(column(*w, QStringLiteral("IDNO")).first(), QStringLiteral("24"));
    // Letter tab location from the menu.
    w->FillGridMenu(false);
    trigger(subMenu(*w, QStringLiteral("Letter Tabs Location")), QStringLiteral("None"));
    EXPECT_EQ(w->LTLocation, 0);
    EXPECT_FALSE(w->LTPanelH->isVisible());
}

TEST_F(ListWindowTest, GridMenuInsertsAndRemovesFieldsAndTheKeyColumn)
{
    auto w = open();
    const QString key = QStringLiteral("IDNO");
    // Fields already in the grid, memo fields and the visible key are not offered for insertion.
    w->FillGridMenu(true);
    QStringList offered = entries(subMenu(*w, QStringLiteral("Insert Field Into Grid")));
    EXPECT_TRUE(offered.contains(QStringLiteral("AUTHOR")));
    EXPECT_FALSE(offered.contains(QStringLiteral("ITEM_NAME")));
    EXPECT_FALSE(offered.contains(QStringLiteral("NOTES"))); // a memo
    EXPECT_FALSE(offered.contains(key));
    EXPECT_EQ(
        entries(subMenu(*w, QStringLiteral("Remove Field From Grid"))),
        QStringList({key, QStringLiteral("ITEM_NAME"), QStringLiteral("CATEGORY"), QStringLiteral("PRICE")}));
    // The new field goes to the end of the list. GridFields does not name the key, although its
    // column is showing.
    trigger(subMenu(*w, QStringLiteral("Insert Field Into Grid")), QStringLiteral("AUTHOR"));
    EXPECT_EQ(w->GridFields, QStringList({QStringLiteral("ITEM_NAME"), QStringLiteral("CATEGORY"),
                                          QStringLiteral("PRICE"), QStringLiteral("AUTHOR")}));
    EXPECT_GE(w->Model->columnOfField(QStringLiteral("AUTHOR")), 0);
    // The submenus are rebuilt before each choice, because the previous one changed the fields on
    // offer.
    w->FillGridMenu(true);
    trigger(subMenu(*w, QStringLiteral("Remove Field From Grid")), QStringLiteral("CATEGORY"));
    EXPECT_LT(w->Model->columnOfField(QStringLiteral("CATEGORY")), 0);
    // The key column is hidden, never dropped from the query or put in the list.
    w->FillGridMenu(true);
    trigger(subMenu(*w, QStringLiteral("Remove Field From Grid")), key);
    EXPECT_TRUE(w->Columns.IsHidden(key));
    // The key must still be found in the model after removal. The window goes on working with it,
    // so removal amounts to hiding the grid column.
    const int kc = w->Model->columnOfField(key);
    ASSERT_GE(kc, 0);
    EXPECT_TRUE(w->DBGrid1->isColumnHidden(kc));
    EXPECT_FALSE(w->GridFields.contains(key));
    w->close();

    // The second window must restore both the field list and the hidden key from what closing
    // stored.
    auto again = open();
    EXPECT_EQ(again->GridFields,
              QStringList({QStringLiteral("ITEM_NAME"), QStringLiteral("PRICE"), QStringLiteral("AUTHOR")}));
    EXPECT_TRUE(again->Columns.IsHidden(key));
    EXPECT_TRUE(again->DBGrid1->isColumnHidden(again->Model->columnOfField(key)));
    again->FillGridMenu(true);
    EXPECT_FALSE(entries(subMenu(*again, QStringLiteral("Remove Field From Grid"))).contains(key));
    // Once hidden, the key moves from the remove list to the insert list. Inserting it again shows
    // it 60 wide and does not leave it at zero.
    trigger(subMenu(*again, QStringLiteral("Insert Field Into Grid")), key);
    const int kc2 = again->Model->columnOfField(key);
    EXPECT_FALSE(again->Columns.IsHidden(key));
    EXPECT_FALSE(again->DBGrid1->isColumnHidden(kc2));
    EXPECT_EQ(again->DBGrid1->columnWidth(kc2), 60);
    // The last two columns cannot be removed from the menu.
    again->GridFields = {QStringLiteral("ITEM_NAME")};
    again->RemoveGridFieldClick(QStringLiteral("ITEM_NAME"));
    EXPECT_GE(again->Model->columnOfField(QStringLiteral("PRICE")), 0); // no page shown again
    EXPECT_EQ(again->GridFields, QStringList{QStringLiteral("ITEM_NAME")});
}

TEST_F(ListWindowTest, ColumnWidthCapAndFrontColumn)
{
    TListWindowSpec spec = itemsSpec();
    // The limit narrows ITEM_NAME to 40, but the key keeps its 60, as the widths below show.
    spec.MaxColumnWidth = 40;
    spec.FrontColumn = QStringLiteral("PRICE");
    spec.LayoutKey = QStringLiteral("CAPPEDLIST"); // no layout file yet
    auto w = open(spec);
    QHeaderView *h = w->DBGrid1->horizontalHeader();
    // The front column is moved in the header, so its place on the screen is 0 while its index in
    // the model stays as it was. Hence the lookup through both.
    EXPECT_EQ(h->visualIndex(w->Model->columnOfField(QStringLiteral("PRICE"))), 0);
    EXPECT_EQ(w->DBGrid1->columnWidth(w->Model->columnOfField(QStringLiteral("IDNO"))), 60);
    EXPECT_EQ(w->DBGrid1->columnWidth(w->Model->columnOfField(QStringLiteral("ITEM_NAME"))), 40);
    // Navigator: last and first row of the page.
    w->NavigatorClick(3);
    EXPECT_EQ(w->Rows->RecNo(), 10);
    w->NavigatorClick(1);
    EXPECT_LT(w->Rows->RecNo(), 10);
    w->NavigatorClick(0);
    EXPECT_EQ(w->Rows->RecNo(), 1);
}

// Widths by column before the layout file (0 hides), and the ways back for
// hidden columns: a layout that hides every column shows the first one again,
// and a hidden column is offered by "Insert Field Into Grid" and shown again.
TEST_F(ListWindowTest, ColumnWidthsByNameAndHiddenColumnsShownAgain)
{
    TListWindowSpec spec = itemsSpec();
    spec.LayoutKey = QStringLiteral("HIDELIST");
    // A width of 0 hides PRICE from the start, although it is part of the query.
    spec.ColumnWidths = {{QStringLiteral("PRICE"), 0}, {QStringLiteral("CATEGORY"), 150}};
    const QString layout = PerUserFolder() + QStringLiteral("HIDELIST.grd");
    // Both the start and the end remove the layout file, as it lies in the user's folder and would
    // override the widths given above.
    QFile::remove(layout);
    // Reports 0 for a hidden column, so one number covers both states. The column has to be in the
    // model.
    const auto width = [](TListWindow &w, const char *column) {
        const int c = w.Model->columnOfField(QLatin1String(column));
        return w.DBGrid1->isColumnHidden(c) ? 0 : w.DBGrid1->columnWidth(c);
    };
    {
        auto w = open(spec);
        EXPECT_EQ(width(*w, "PRICE"), 0);
        EXPECT_EQ(width(*w, "CATEGORY"), 150);
        w->FillGridMenu(true);
        EXPECT_TRUE(entries(subMenu(*w, QStringLiteral("Insert Field Into Grid"))).contains("PRICE"));
        // PRICE was hidden but already in the field list. Inserting it gives a width of 100 and
        // must not list it a second time.
        trigger(subMenu(*w, QStringLiteral("Insert Field Into Grid")), QStringLiteral("PRICE"));
        EXPECT_EQ(width(*w, "PRICE"), 100);
        EXPECT_EQ(w->GridFields.count(QStringLiteral("PRICE")), 1);
        w->close();
    }
    {
        // The saved width of 100 wins over the 0 in the specification, so a column the user
        // brought back stays visible.
        auto w = open(spec); // the layout saved at close keeps it
        EXPECT_EQ(width(*w, "PRICE"), 100);
        w->close();
    }
    // The last number in each line is the width, and both 0 and a negative one count as hidden.
    // With four hidden columns the grid would be empty, so the first one, the key, comes back.
    writeFile(layout, "0~ IDNO~ IDNO~ 0\r\n1~ ITEM_NAME~ ITEM_NAME~ 0\r\n2~ CATEGORY~ CATEGORY~ 0\r\n"
                      "3~ PRICE~ PRICE~ -5\r\n");
    auto w = open(spec);
    EXPECT_EQ(width(*w, "IDNO"), 60);
    EXPECT_FALSE(w->Columns.IsHidden(QStringLiteral("IDNO")));
    for (const char *c : {"ITEM_NAME", "CATEGORY", "PRICE"})
        EXPECT_EQ(width(*w, c), 0) << c;
    // The repaired width is already in the file after opening, before the window is closed.
    EXPECT_TRUE(readFile(layout).contains("IDNO~ IDNO~ 60")) << readFile(layout).toStdString();
    w->FillGridMenu(true);
    trigger(subMenu(*w, QStringLiteral("Insert Field Into Grid")), QStringLiteral("ITEM_NAME"));
    EXPECT_EQ(width(*w, "ITEM_NAME"), 100);
    w->close();
    QFile::remove(layout);
}

TEST_F(ListWindowTest, RecordButtonsMouseLeaveAndClose)
{
    auto w = open();
    w->show();
    EXPECT_EQ(w->Rows->RecNo(), 1);
    w->BitBtn6Click(); // nothing before the first row
    EXPECT_EQ(w->Rows->RecNo(), 1);
    // Two steps forward lead from row 1 to row 3, and one step back gives row 2.
    w->BitBtn8Click();
    w->BitBtn8Click();
    EXPECT_EQ(w->Rows->RecNo(), 3);
    w->BitBtn6Click();
    EXPECT_EQ(w->Rows->RecNo(), 2);
    // Leaving the grid hands the keyboard to "Close", which closes the window.
    QEvent leave(QEvent::Leave);
    // The event is sent directly, so the test does not depend on where the real mouse pointer is.
    // focusWidget() reports the window's own focus child even if the window is not the active one.
    QCoreApplication::sendEvent(w->DBGrid1, &leave);
    EXPECT_EQ(w->focusWidget(), w->BitBtn1);
    w->BitBtn1->click();
    EXPECT_EQ(w->result(), int(QDialog::Accepted));
    EXPECT_FALSE(w->isVisible());
}

// Esc and the Close button in the window's own modal loop save its state as
// closing through the frame does: sorts, columns, letter tabs, view, placement.
TEST_F(ListWindowTest, EscAndCloseSaveTheStateOnce)
{
    TListWindowSpec spec = itemsSpec();
    // itemsSpec leaves placement off, and without it there would be no .wnd file to check.
    spec.Placement = true;
    const QString folder = dm->LibraryDataFolder();
    // Positions in this list are used further down: 0 is the sort file and 3 the placement file.
    const QStringList files{folder + QStringLiteral("SMALLLIST.sort"),
                            folder + QStringLiteral("SMALLLIST.cols"),
                            folder + QStringLiteral("SMALLLIST.lt"), folder + QStringLiteral("SMALLLIST.wnd"),
                            PerUserFolder() + QStringLiteral("INVENTORY.view")};
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "Close");
        // Removed before each pass, so a file found afterwards was written by this way of closing
        // and not by the one before.
        for (const QString &f : files)
            QFile::remove(f);
        // The window lives on the stack and outlasts its modal loop, so it can be closed a second
        // time at the end of the pass.
        TListWindow w(spec);
        int width = 0;
        // The steps are queued here and run inside exec(). They wait for the full first page,
        // since changes to the grid made before it would have no columns to act on.
        ModalLoop loop(&w);
        loop.waitFor("the page", [&] { return w.Rows->Active() && w.Rows->RecordCount() == 10; })
            .step(
                "state to save", [] { return true; },
                [&] {
                    // Every kind of state is changed to something unlike its starting value: sort,
                    // tab location, window size and a column width. The width is noted after the
                    // resize, for comparison with the file.
                    w.Sort.SetDefault({QStringLiteral("CATEGORY=Text"), QStringLiteral("PRICE=Numeric~")});
                    w.LTMNoneClick(1);
                    w.resize(w.width() - 60, w.height() - 40);
                    width = w.width();
                    w.DBGrid1->setColumnWidth(w.Model->columnOfField(QStringLiteral("CATEGORY")), 177);
                });
        if (esc)
            loop.key(Qt::Key_Escape);
        else
            loop.click(w.BitBtn1);
        // Esc ends the dialog as rejected and the button as accepted, yet the files must be
        // written in both cases.
        EXPECT_EQ(loop.exec(), esc ? int(QDialog::Rejected) : int(QDialog::Accepted));
        for (const QString &f : files)
            EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
        EXPECT_TRUE(readFile(files[3]).contains(QStringLiteral("Width=%1").arg(width).toUtf8()));
        // Opened before the sort file is removed below, because it has to read that file to prove
        // that the saved values are usable.
        auto again = open(spec);
        EXPECT_EQ(again->Shown.OrderBy, QStringLiteral(" ORDER BY CATEGORY, PRICE DESC"));
        EXPECT_EQ(again->LTLocation, 1);
        EXPECT_EQ(again->DBGrid1->columnWidth(again->Model->columnOfField(QStringLiteral("CATEGORY"))), 177);
        // Saved once: a later close of the hidden window writes nothing more.
        QFile::remove(files[0]);
        w.close();
        EXPECT_FALSE(QFile::exists(files[0]));
    }
}

// The barcode group: a scan searches by itself with "Use timer", on Enter or
// "Search" without; it drops every other condition and leaves the box empty, so
// the next search is not held to the scanned row.
TEST_F(ListWindowTest, BarcodeScanSearchesOnceAndEmptiesTheBox)
{
    TListWindowSpec spec = itemsSpec();
    // The names stand in for barcodes, so the scans below are simply names of known rows.
    spec.BarcodeColumn = QStringLiteral("ITEM_NAME");
    auto w = open(spec);
    ASSERT_TRUE(w->BarcodeGroup->isVisibleTo(w.get()));
    // Polls for up to a minute, since with the timer the search starts by itself some time after
    // the last key. Once the expected rows are there, the box must already be empty.
    const auto waitForRows = [&](const QStringList &names) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return column(*w, QStringLiteral("ITEM_NAME")) == names; }, 60000))
            << column(*w, QStringLiteral("ITEM_NAME")).join(',').toStdString();
        EXPECT_TRUE(w->BarcodeSearchEd->text().isEmpty());
    };
    enum How { Timer, Enter, Button };
    const struct {
        bool timer;
        const char *scan;
        How how;
    } cases[] = {
        {true, "a24", Timer}, {false, "b25", Button}, {false, "a22", Enter}, {true, "hidden", Enter}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scan);
        // The click goes near the left edge, where the box itself is drawn. The middle of a wide
        // check box can lie beyond its label and would then have no effect.
        if (w->ScannerModeCB->isChecked() != c.timer)
            QTest::mouseClick(w->ScannerModeCB, Qt::LeftButton, {},
                              QPoint(6, w->ScannerModeCB->height() / 2));
        ASSERT_EQ(w->ScannerModeCB->isChecked(), c.timer);
        QTest::keyClicks(w->BarcodeSearchEd, QLatin1String(c.scan));
        // Typing starts the timer only when "Use timer" is ticked. Without it nothing is searched
        // until Enter or the button.
        EXPECT_EQ(w->BCTimer->isActive(), c.timer);
        if (c.how == Enter)
            QTest::keyClick(w->BarcodeSearchEd, Qt::Key_Return);
        else if (c.how == Button)
            QTest::mouseClick(w->BitBtn51, Qt::LeftButton);
        waitForRows({QLatin1String(c.scan)}); // "hidden": the window's own condition gives way too
    }
    // A text search after a scan searches the whole list.
    w->FieldFindCB->setCurrentText(QStringLiteral("ITEM_NAME"));
    // 13 names contain "b". A leftover scan would hold this search to a single row.
    w->FindCB->setEditText(QStringLiteral("b"));
    QTest::mouseClick(w->FindBtn, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Paging.TotRecCount == 13; }, 60000)) << w->Paging.TotRecCount;
    // The group's Clear is the Search tab's.
    QTest::mouseClick(w->BitBtn52, Qt::LeftButton);
    EXPECT_TRUE(w->FindCB->currentText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Paging.TotRecCount == 25; }, 60000)) << w->Paging.TotRecCount;
}

TEST_F(ListWindowTest, ReplaceModeInputsAndTypeWarnings)
{
    auto w = open();
    // Sets a field and a mode the way a user would: each selection is followed by its handler, and
    // the field comes first because its kind decides which modes are accepted.
    auto choose = [&w](const QString &column, int mode) {
        w->RepFieldCB->setCurrentIndex(w->RepFieldCB->findText(column));
        w->RepFieldCBClick();
        w->ReplaceModeCB->setCurrentIndex(mode);
        w->ReplaceModeCBClick();
    };
    // Nothing is preselected, so the button has to complain about the field first and, once that
    // is chosen, about the mode.
    EXPECT_EQ(w->RepFieldCB->currentIndex(), -1);
    EXPECT_EQ(w->ReplaceModeCB->currentIndex(), -1);
    {
        DialogScript script;
        script.answer(mrOk, QStringLiteral("Replace Field not selected"));
        w->RepBtnClick();
        w->RepFieldCB->setCurrentIndex(w->RepFieldCB->findText(QStringLiteral("ITEM_NAME")));
        script.answer(mrOk, QStringLiteral("Replace Mode not selected"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    // Per-mode inputs on a text column.
    struct Case {
        int mode;
        bool sub;
        QString subLabel;
        bool with;
        QString withLabel;
        bool other, names;
    };
    const Case cases[] = {
        {rmEntireField, false, {}, true, QStringLiteral("Replace With:"), false, false},
        {rmSubstring, true, QStringLiteral("Substring To Replace:"), true, QStringLiteral("Replace With:"),
         false, false},
        {rmAutoIncrement, true, QStringLiteral("Start From:"), false, {}, false, false},
        {rmInsertInFront, true, QStringLiteral("Insert If Found:"), true, QStringLiteral("Insert This Text:"),
         false, false},
        {rmAppendToEnd, true, QStringLiteral("Append If Found:"), true, QStringLiteral("Append This Text:"),
         false, false},
        {rmRemoveFilePath, false, {}, false, {}, false, false},
        {rmOtherField, false, {}, false, QStringLiteral("Replace With:"), true, false},
        {rmUpperCase, false, {}, false, {}, false, false},
        {rmNameFormat, false, {}, false, QStringLiteral("Change Name Format To :"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        choose(QStringLiteral("ITEM_NAME"), c.mode);
        EXPECT_EQ(w->ReplaceModeCB->currentIndex(), c.mode);
        // isHidden() looks at the widget's own state, so the check holds even if a parent of the
        // input is not on the screen at that moment.
        EXPECT_EQ(!w->RepSubstringEd->isHidden(), c.sub);
        if (c.sub) {
            EXPECT_EQ(w->RLabel18->text(), c.subLabel);
        }
        EXPECT_EQ(!w->RepWithEd->isHidden(), c.with);
        // The date picker stays away in every mode here, because ITEM_NAME is a text column.
        EXPECT_TRUE(w->RepWithDP->isHidden());
        EXPECT_EQ(!w->RLabel5->isHidden(), !c.withLabel.isEmpty());
        if (!c.withLabel.isEmpty()) {
            EXPECT_EQ(w->RLabel5->text(), c.withLabel);
        }
        EXPECT_EQ(!w->RepWithCB->isHidden(), c.other);
        EXPECT_EQ(!w->RepWithNameCB->isHidden(), c.names);
    }
    // "Start From:" keeps whole numbers only.
    w->RepSubstringEd->setText(QStringLiteral("abc"));
    choose(QStringLiteral("ITEM_NAME"), rmAutoDecrement);
    EXPECT_EQ(w->RepSubstringEd->text(), QString());
    w->RepSubstringEd->setText(QStringLiteral("7"));
    choose(QStringLiteral("ITEM_NAME"), rmAutoIncrement);
    EXPECT_EQ(w->RepSubstringEd->text(), QStringLiteral("7"));

    // A numeric column: refused modes fall back, only number keys, a numeric other column.
    {
        DialogScript script;
        // The answer is queued before the choice, because the refusal appears within it. The mode
        // then goes back to replacing the entire field, with its input visible.
        script.answer(mrOk, QStringLiteral("with a Numeric field!"));
        choose(QStringLiteral("PRICE"), rmSubstring);
        EXPECT_EQ(w->ReplaceModeCB->currentIndex(), rmEntireField);
        EXPECT_FALSE(w->RepWithEd->isHidden());
        int pos = 0;
        // Invalid means that the character cannot even be typed. A negative fraction is accepted.
        // The text has to be a variable, since validate() takes it by reference.
        QString typed = QStringLiteral("1x");
        ASSERT_TRUE(w->RepWithEd->validator());
        EXPECT_EQ(w->RepWithEd->validator()->validate(typed, pos), QValidator::Invalid);
        typed = QStringLiteral("-1.5");
        EXPECT_EQ(w->RepWithEd->validator()->validate(typed, pos), QValidator::Acceptable);
        choose(QStringLiteral("PRICE"), rmAutoIncrement); // allowed
        EXPECT_EQ(w->ReplaceModeCB->currentIndex(), rmAutoIncrement);
        choose(QStringLiteral("PRICE"), rmOtherField);
        // A text column cannot fill a number. The choice is undone with a message, and pressing
        // the button with nothing chosen gives an error of its own.
        w->RepWithCB->setCurrentIndex(w->RepWithCB->findText(QStringLiteral("ITEM_NAME")));
        script.answer(mrOk, QStringLiteral("select a Numeric field from Replace With"));
        w->RepWithCBClick();
        EXPECT_EQ(w->RepWithCB->currentIndex(), -1);
        script.answer(mrOk, QStringLiteral("ERROR! You have to select a Numeric Field"));
        w->RepBtnClick();
        // A memo cannot take a name format.
        choose(QStringLiteral("NOTES"), rmNameFormat);
        // Queued after the choice, because the mode is accepted for a memo and the refusal comes
        // with the button.
        script.answer(mrOk, QStringLiteral("select a Text Field from Replace Field"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    // With a column that is not numeric chosen, the validator has to be gone, or text could not be
    // typed there.
    EXPECT_EQ(w->RepWithEd->validator(), nullptr);
    // Moved off its starting value, so the check at the end shows that clearing resets the radio
    // button as well as the two lists.
    w->CurrentRecRB->setChecked(true);
    w->RepClearBtnClick();
    EXPECT_EQ(w->RepFieldCB->currentIndex(), -1);
    EXPECT_EQ(w->ReplaceModeCB->currentIndex(), -1);
    EXPECT_TRUE(w->FirstRecRB->isChecked());
}

TEST_F(ListWindowTest, ReplaceDateColumnTakesThePickedDate)
{
    // Three units of items 1 to 3, dated 1 to 3 January 2020, so none carries the new date yet.
    for (int i = 1; i <= 3; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO ITEMS (ID, IDNO, DATE_ADDED) VALUES (%1, %1, '2020-01-0%1')").arg(i));
    // The same window turned to the ITEMS table. The inherited restriction on IDNO still works,
    // because that table has the column too.
    TListWindowSpec spec = itemsSpec();
    spec.FromPart = QStringLiteral(" FROM ITEMS");
    spec.Tables = {{QStringLiteral("ITEMS"), QString()}};
    spec.ColumnPart = QStringLiteral("SELECT ID, IDNO, DATE_ADDED ");
    spec.KeyColumn = QStringLiteral("ID");
    spec.TitleColumn = QStringLiteral("IDNO");
    spec.LayoutKey = QStringLiteral("SMALLUNITS");
    auto w = open(spec);
    w->RepFieldCB->setCurrentIndex(w->RepFieldCB->findText(QStringLiteral("DATE_ADDED")));
    w->RepFieldCBClick();
    // Choosing a date column puts the picker in place of the text box, before a mode is selected.
    EXPECT_FALSE(w->RepWithDP->isHidden());
    EXPECT_TRUE(w->RepWithEd->isHidden());
    {
        DialogScript script;
        // Upper case makes no sense for a date, so the mode is refused with a message and falls
        // back to the entire field. The picker must remain after that.
        w->ReplaceModeCB->setCurrentIndex(rmUpperCase);
        script.answer(mrOk, QStringLiteral("with a Date field!"));
        w->ReplaceModeCBClick();
        EXPECT_EQ(w->ReplaceModeCB->currentIndex(), rmEntireField);
        EXPECT_FALSE(w->RepWithDP->isHidden());
        w->RepWithDP->SetDate(QDate(2021, 5, 6));
        // The question counts the three units. The query below then looks for the picked date in
        // each of them, which shows that it was stored as the same day.
        script.answer(mrYes, QStringLiteral("3 rows will be changed"));
        script.answer(mrOk, QStringLiteral("completed"));
        w->RepBtnClick();
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('|')).toStdString();
    }
    dm->ExecQueryTmp(QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE DATE_ADDED = '2021-05-06'"));
    EXPECT_EQ(dm->TmpClientDataSet->Fields(0)->AsInteger(), 3);
}
