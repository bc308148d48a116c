/*
 * Checks how lines of a layout file become pages of an entry form, and how column values pass from
 * a data set into controls and back. Small data sets come from fixture(); TEntryFormLayout::Parse
 * or Load turns lines into a layout, and TEntryFormPages::Build makes tabs from it, or splits the
 * columns into pages itself when the layout is empty. Tests read the result from the widgets with
 * pagesOf() or through Columns() and ControlText(). Read-only names, dividers and page breaks are
 * set on the pages object before Build, and WriteRecord runs on a record already in edit state.
 */
#include "EntryForm.h"

#include "DatePicker.h"
#include "FormatSettings.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Col {
    QString name;
    FieldType type = FieldType::String;
    int size = 20;
};

// The field definitions have to be complete before CreateDataSet. The row gives its values in
// column order; an empty one adds no record, so such a data set has columns but no data.
std::unique_ptr<TClientDataSet> fixture(const QList<Col> &cols, const QVariantList &row = {})
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const Col &c : cols) {
        TFieldDef d;
        d.Name = c.name;
        d.DataType = c.type;
        d.Size = c.size;
        ds->FieldDefs().append(d);
    }
    ds->CreateDataSet();
    if (!row.isEmpty())
        ds->AppendRecord(row);
    return ds;
}

// Page caption: the caption labels of its columns, in order of their tops.
QStringList pagesOf(QTabWidget &tabs)
{
    QStringList out;
    for (int p = 0; p < tabs.count(); ++p) {
        auto *box = qobject_cast<QScrollArea *>(tabs.widget(p));
        // A read-only column shows its value in a QLabel too, so labels are picked by their left
        // edge, 8 or 4, and not by type alone. Moving the captions in the form means changing
        // these numbers.
        QList<QLabel *> labels;
        for (QLabel *l : box->widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->x() == 8 || l->x() == 4)
                labels << l;
        // Child order need not be the order on screen, so the labels are sorted by top edge. The
        // stable sort keeps child order for labels on the same height.
        std::stable_sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->y() < b->y(); });
        QStringList names;
        for (QLabel *l : labels)
            names << l->text();
        out << tabs.tabText(p) + QLatin1Char(':') + names.join(QLatin1Char(','));
    }
    return out;
}

TEST(EntryFormLayout, ParsesPagesAndSkipsWhatNamesNoColumn)
{
    const QStringList main{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QStringList copy{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    struct Case {
        const char *what;
        QStringList lines;
        bool withCopy;
        bool used;
        QStringList data, copyData, tabs;
        QList<int> ends;
    };
    // Positions in a line count from 1, so "Main=2,1" over A, B, C gives B, A. The expected end of
    // a page is the last number of its line less one, within its own data set: "Main=2,1" gives 0,
    // "Unit=3" gives 2, and "P=1,7" gives 6 though only A is shown. A line with no number gives
    // -1.
    const QList<Case> cases{
        {"two sections",
         {"[MAIN_DB]", "Main=2,1", "[COPY_DB]", "Unit=3"},
         true,
         true,
         {"B", "A"},
         {"Z"},
         {"Main", "Unit"},
         {0, 2}},
        {"no unit data set stops at [COPY_DB]",
         {"[MAIN_DB]", "Main=2,1", "[COPY_DB]", "Unit=3"},
         false,
         true,
         {"B", "A"},
         {},
         {"Main"},
         {0}},
        {"lines without = skipped, other characters ignored",
         {"[MAIN_DB]", "note", "P1= 1 ;a, 3,", "P2=2"},
         false,
         true,
         {"A", "C", "B"},
         {},
         {"P1", "P2"},
         {2, 1}},
        {"out of range and empty numbers skipped",
         {"[MAIN_DB]", "P=,,9,0,2,,", "Q="},
         false,
         true,
         {"B"},
         {},
         {"P", "Q"},
         {1, -1}},
        {"a position past the set still ends the page",
         {"[MAIN_DB]", "P=1,7"},
         false,
         true,
         {"A"},
         {},
         {"P"},
         {6}},
        {"first line must be exact", {"[MAIN_DB] ", "P=1"}, false, false, {}, {}, {}, {}},
        {"one line is not enough", {"[MAIN_DB]"}, false, false, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer means there is no unit data set, which differs from an empty list of
        // names.
        const TEntryFormLayout l = TEntryFormLayout::Parse(c.lines, main, c.withCopy ? &copy : nullptr);
        EXPECT_EQ(l.Used, c.used);
        EXPECT_EQ(l.DataFields, c.data);
        EXPECT_EQ(l.CopyDataFields, c.copyData);
        EXPECT_EQ(l.Tabs, c.tabs);
        EXPECT_EQ(l.TabEnds, c.ends);
    }
}

TEST(EntryFormLayout, LoadsFileWithBomAndCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("INVENTORY.frm"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line must match exactly, so a byte order mark or carriage return left in it would
    // make the layout unused.
    f.write("\xEF\xBB\xBF[MAIN_DB]\r\nMain=2,1\r\n");
    f.close();
    auto ds = fixture({{"A"}, {"B"}});
    const TEntryFormLayout l = TEntryFormLayout::Load(path, ds.get(), nullptr);
    EXPECT_TRUE(l.Used);
    EXPECT_EQ(l.DataFields, (QStringList{"B", "A"}));
    // A missing file yields an unused layout, the same result as a file with a wrong first line.
    EXPECT_FALSE(TEntryFormLayout::Load(dir.filePath(QStringLiteral("none.frm")), ds.get(), nullptr).Used);
}

class EntryPages : public ::testing::Test {
protected:
    void SetUp() override { tabs.resize(700, 400); }
    QTabWidget tabs;
};

TEST_F(EntryPages, LayoutFileShowsOnlyItsColumnsOnItsPages)
{
    auto main = fixture({{"A"}, {"B"}, {"C"}}, {"a", "b", "c"});
    auto copy = fixture({{"X"}, {"Y"}, {"Z"}}, {"x", "y", "z"});
    const QStringList lines{"[MAIN_DB]", "Main=2,1", "[COPY_DB]", "Unit=3"};
    // Parse takes the unit names by pointer, so they need a variable that lives through the call.
    const QStringList copyFields = copy->GetFieldNames();
    TEntryFormPages pages(&tabs);
    pages.Build(TEntryFormLayout::Parse(lines, main->GetFieldNames(), &copyFields), main.get(), copy.get());
    EXPECT_EQ(pagesOf(tabs), (QStringList{"Main:B,A", "Unit:Z"}));
    ASSERT_EQ(pages.Columns().size(), 3);
    EXPECT_EQ(pages.Columns()[2].Position, 2); // unit columns follow the main ones in EditLst
    EXPECT_EQ(pages.ControlText(2), QStringLiteral("z"));

    // A second object builds on the same tab widget while the first still exists. The expected
    // list has one tab, so Build must remove the pages already there.
    TEntryFormPages alone(&tabs);
    alone.Build(TEntryFormLayout::Parse(lines, main->GetFieldNames(), nullptr), main.get(), nullptr);
    EXPECT_EQ(pagesOf(tabs), (QStringList{"Main:B,A"}));
}

TEST_F(EntryPages, DefaultPaginationBreaksAfterLastLibFieldAndBeforeUnits)
{
    auto main = fixture({{"A"}, {"CUSTOM9"}, {"C"}});
    auto copy = fixture({{"X"}, {"Y"}});
    TEntryFormPages pages(&tabs);
    // The break falls after this column, so CUSTOM9 still ends page 1 and C opens page 2. The text
    // below goes into the titles of the pages that follow.
    pages.LastLibField = QStringLiteral("CUSTOM9");
    pages.LastLibFieldText = QStringLiteral("Copy Info");
    pages.Build({}, main.get(), copy.get());
    EXPECT_EQ(pagesOf(tabs),
              (QStringList{"Page 1:A,CUSTOM9", "Page 2 - Copy Info:C", "Page 3 - Copy Info:X,Y"}));

    // A full page opens the next one; unit columns start a page of their own.
    pages.LastLibField.clear();
    // The height comes to 8 + 112 + 16 = 136.
    pages.PageHeight = 8 + 4 * 28 + 16; // room for three rows
    auto many = fixture({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}});
    // Five columns split into three and two. Page 2 still has room for a third row, yet X does not
    // go there.
    pages.Build({}, many.get(), copy.get());
    EXPECT_EQ(pagesOf(tabs), (QStringList{"Page 1:A,B,C", "Page 2:D,E", "Page 3 - Copy Info:X,Y"}));
}

TEST_F(EntryPages, DividersStandBeforeTheirColumns)
{
    auto main = fixture({{"ID"}, {"DATE_LOST"}, {"IDNO"}, {"TITLE"}});
    TEntryFormPages pages(&tabs);
    // A divider's position counts columns from 0: 0 puts it above ID, and 3 puts it above TITLE,
    // the fourth column.
    pages.AddDivider(0, QStringLiteral("Read-Only Fields"));
    pages.AddDivider(3, QStringLiteral("Editable Fields"));
    pages.Build({}, main.get(), nullptr);
    EXPECT_EQ(pagesOf(tabs), (QStringList{"Page 1:=== Read-Only Fields ===,ID,DATE_LOST,IDNO,=== Editable "
                                          "Fields ===,TITLE"}));
}

TEST_F(EntryPages, ControlKindsValuesAndNumberDisplay)
{
    auto main = fixture({{"R", FieldType::Date},
                         {"M", FieldType::Memo},
                         {"D", FieldType::Date},
                         {"F", FieldType::Float},
                         {"G", FieldType::Float},
                         {"N", FieldType::Integer},
                         {"T", FieldType::TimeStamp},
                         {"S"}},
                        {QDate(2024, 3, 5), "memo", QDate(2024, 3, 6), 3.5, 3.25, 3,
                         QDateTime(QDate(2024, 3, 7), QTime(10, 0)), "text"});
    TEntryFormPages pages(&tabs);
    // R and D are both dates. Naming R here is what makes it a label instead of a date box.
    pages.ReadOnlyFields << QStringLiteral("R");
    pages.Build({}, main.get(), nullptr);
    QList<TEntryControlKind> kinds;
    for (const TEntryColumn &c : pages.Columns())
        kinds << c.Kind;
    using K = TEntryControlKind;
    EXPECT_EQ(kinds, (QList<K>{K::ReadOnlyLabel, K::Memo, K::DateBox, K::NumberBox, K::NumberBox,
                               K::NumberBox, K::EditBox, K::EditBox}));
    EXPECT_EQ(qobject_cast<QLabel *>(pages.Columns()[0].Control)->text(), DateToStr(QDate(2024, 3, 5)));
    // The separator is taken from the settings, so the expected texts hold on a machine that uses
    // a comma.
    const QChar sep = FormatSettings().DecimalSeparator;
    // Float columns show two decimals, so 3.5 becomes 3.50, while the integer 3 below stays
    // without any.
    EXPECT_EQ(pages.ControlText(3), QStringLiteral("3") + sep + QStringLiteral("50"));
    EXPECT_EQ(pages.ControlText(4), QStringLiteral("3") + sep + QStringLiteral("25"));
    EXPECT_EQ(pages.ControlText(5), QStringLiteral("3"));
    EXPECT_EQ(pages.Columns()[3].Control->width(), 100);
    EXPECT_EQ(pages.Columns()[1].Control->height(), 100);

    // Letters never reach a number box; "-" does, anywhere.
    auto *num = qobject_cast<QLineEdit *>(pages.Columns()[5].Control);
    num->clear();
    // The box filters single characters, not whole numbers: "1-2" gets through, and refusing it is
    // left to WriteRecord.
    QTest::keyClicks(num, QStringLiteral("1a-2b"));
    EXPECT_EQ(num->text(), QStringLiteral("1-2"));
}

TEST_F(EntryPages, WritesBackCutInCharactersAndRefusesBadNumbers)
{
    auto main =
        fixture({{"R"}, {"S", FieldType::String, 5}, {"N", FieldType::Integer}, {"D", FieldType::Date}},
                {"keep", "x", 1, QDate(2024, 1, 2)});
    TEntryFormPages pages(&tabs);
    pages.ReadOnlyFields << QStringLiteral("R");
    pages.Build({}, main.get(), nullptr);
    pages.SetControlText(0, QStringLiteral("changed"));
    // Eight characters go into a column of five. Cutting at five bytes of UTF-8 would split the
    // third letter.
    pages.SetControlText(1, QStringLiteral("äöüßéxyz"));
    pages.SetControlText(2, QStringLiteral("1-2"));
    pages.SetControlText(3, QString());
    main->Edit();
    // The returned name is the column whose text was refused; an empty string means success. S
    // comes before N and is still unchanged, so the texts are checked before the first value is
    // written.
    EXPECT_EQ(pages.WriteRecord(TEntrySection::Main, main.get()), QStringLiteral("N"));
    EXPECT_EQ(main->FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("x")); // nothing written

    pages.SetControlText(2, QStringLiteral("42"));
    EXPECT_EQ(pages.WriteRecord(TEntrySection::Main, main.get()), QString());
    main->Post();
    EXPECT_EQ(main->FieldByName(QStringLiteral("R"))->AsString(), QStringLiteral("keep"));
    EXPECT_EQ(main->FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("äöüßé"));
    EXPECT_EQ(main->FieldByName(QStringLiteral("N"))->AsInteger(), 42);
    // Clearing the date box stores null and does not count as a bad value.
    EXPECT_TRUE(main->FieldByName(QStringLiteral("D"))->IsNull());
}

} // namespace
