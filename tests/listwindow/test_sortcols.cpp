// "Default Sort Options" and "Select Grid Fields" over local fixture data sets.
#include "ClientDataSet.h"
#include "GridFields.h"
#include "SortOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds an empty data set from name and type pairs. The definitions go in before CreateDataSet,
// and no rows are added, so the forms under test have field names and types to work from but no
// data.
std::unique_ptr<TClientDataSet> fixture(const QList<QPair<QString, FieldType>> &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const auto &[name, type] : fields) {
        TFieldDef d;
        d.Name = name;
        d.DataType = type;
        d.Size = 20;
        ds->FieldDefs().append(d);
    }
    ds->CreateDataSet();
    return ds;
}

// Flattens each row to "name|type|descending", so one list comparison checks the order and all
// three columns at once: the entry "TITLE=Text~" shows as "TITLE|Text|Y".
QStringList rows(const TSortForm &f)
{
    QStringList l;
    for (int i = 0; i < f.ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = f.ListView1->topLevelItem(i);
        l << it->text(0) + QLatin1Char('|') + it->text(1) + QLatin1Char('|') + it->text(2);
    }
    return l;
}

// findText matches the exact case by default and gives -1 for a name that is not offered, which
// leaves the combo box with no selection when the handler runs.
void add(TSortForm &f, const QString &name)
{
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(name));
    f.AddBtnClick();
}

} // namespace

// Googletest makes a new object for each test, so both data sets start fresh. CODE is in both on
// purpose, as text in the items and as an integer in the units, to show which type wins.
class SortFormTest : public ::testing::Test {
protected:
    std::unique_ptr<TClientDataSet> items = fixture({{QStringLiteral("TITLE"), FieldType::String},
                                                     {QStringLiteral("ADDED"), FieldType::Date},
                                                     {QStringLiteral("PRICE"), FieldType::BCD},
                                                     {QStringLiteral("NOTES"), FieldType::Memo},
                                                     {QStringLiteral("STAMP"), FieldType::TimeStamp},
                                                     {QStringLiteral("CODE"), FieldType::String}});
    std::unique_ptr<TClientDataSet> units = fixture(
        {{QStringLiteral("CODE"), FieldType::Integer}, {QStringLiteral("BARCODE"), FieldType::String}});
};

TEST_F(SortFormTest, RoundTripKeepsTypesAndDescending)
{
    // An entry is "NAME=Type", with a trailing "~" for descending. The form works through a
    // pointer to this list, so the list is declared first and outlives it.
    QStringList list{QStringLiteral("TITLE=Text~"), QStringLiteral("ADDED=Date")};
    TSortForm f;
    f.SFieldList = &list;
    f.CDS = items.get();
    f.FormShow();
    EXPECT_TRUE(f.CheckBox1->isHidden());
    EXPECT_EQ(rows(f), QStringList({QStringLiteral("TITLE|Text|Y"), QStringLiteral("ADDED|Date|")}));
    QStringList offered;
    for (int i = 0; i < f.ComboBox1->count(); ++i)
        offered << f.ComboBox1->itemText(i);
    EXPECT_FALSE(offered.contains(QStringLiteral("NOTES")));

    add(f, QStringLiteral("STAMP"));
    add(f, QStringLiteral("PRICE"));
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(QStringLiteral("TITLE")));
    f.AddBtnClick(); // already listed
    // mid(2) skips the two loaded rows. A time stamp gets an empty type and a BCD field becomes
    // Numeric; the second TITLE added no row.
    EXPECT_EQ(rows(f).mid(2), QStringList({QStringLiteral("STAMP||"), QStringLiteral("PRICE|Numeric|")}));

    // Selecting a row only shows its state; ticking writes it.
    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(0));
    EXPECT_TRUE(f.DescCB->isChecked());
    EXPECT_EQ(rows(f)[0], QStringLiteral("TITLE|Text|Y"));
    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(3));
    EXPECT_FALSE(f.DescCB->isChecked());
    f.DescCB->setChecked(true);
    // PRICE moves from row 3 to row 2 and stays selected, which puts it before STAMP in the saved
    // list.
    f.UpBtnClick();
    EXPECT_EQ(f.ListView1->indexOfTopLevelItem(f.ListView1->currentItem()), 2);

    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    EXPECT_EQ(list, QStringList({QStringLiteral("TITLE=Text~"), QStringLiteral("ADDED=Date"),
                                 QStringLiteral("PRICE=Numeric~"), QStringLiteral("STAMP=")}));

    // A second form reads the saved list back, to prove that "STAMP=", an entry with an empty
    // type, survives a round trip.
    TSortForm again;
    again.SFieldList = &list;
    again.CDS = items.get();
    again.FormShow();
    EXPECT_EQ(rows(again).last(), QStringLiteral("STAMP||"));
}

TEST_F(SortFormTest, CopiesTypeSharedNamesFromUnitsAndDeleteSelectsNeighbour)
{
    QStringList list{QStringLiteral("title=Text")};
    TSortForm f;
    f.SFieldList = &list;
    f.CDS = items.get();
    f.CDS2 = units.get();
    f.IsCopies = true;
    f.GridCDS = units.get();
    f.FormShow();
    EXPECT_FALSE(f.CheckBox1->isHidden());
    // Five of the six item fields plus the two unit fields make 7.
    EXPECT_EQ(f.ComboBox1->count(), 7); // CODE offered twice, NOTES left out
    add(f, QStringLiteral("TITLE"));    // in other case: nothing
    add(f, QStringLiteral("CODE"));
    add(f, QStringLiteral("BARCODE"));
    // The loaded "title" blocks TITLE because names are compared without regard to case. CODE
    // comes out Numeric, the units' integer type, not the items' text type.
    EXPECT_EQ(rows(f), QStringList({QStringLiteral("title|Text|"), QStringLiteral("CODE|Numeric|"),
                                    QStringLiteral("BARCODE|Text|")}));

    f.CheckBox1->setChecked(true);
    f.CheckBox1Click();
    // With the box ticked, the choices shrink to the two fields of the units data set.
    EXPECT_EQ(f.ComboBox1->count(), 2);

    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(2));
    f.DelBtnClick();
    // Deleting the last row selects the one above it. Deleting row 0 of two selects the row that
    // moves up into its place, and deleting the only row leaves no current item.
    EXPECT_EQ(f.ListView1->indexOfTopLevelItem(f.ListView1->currentItem()), 1);
    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(0));
    f.DelBtnClick();
    EXPECT_EQ(f.ListView1->indexOfTopLevelItem(f.ListView1->currentItem()), 0);
    f.DelBtnClick();
    EXPECT_EQ(f.ListView1->currentItem(), nullptr);
    EXPECT_EQ(list, QStringList({QStringLiteral("title=Text")})); // no OK: unchanged
}

TEST(GridColumnsForm, AtLeastOneTickedAndWidthsOnOk)
{
    // The values here are column widths, while those in the field list come back through Tag().
    // PRICE has width 0 and is still ticked, so being in the list is what counts.
    QList<TNamedValue> columns{
        {QStringLiteral("TITLE"), 80}, {QStringLiteral("PRICE"), 0}, {QStringLiteral("BARCODE"), 60}};
    QList<TNamedValue> fields{{QStringLiteral("TITLE"), 0},
                              {QStringLiteral("PRICE"), 0},
                              {QStringLiteral("BARCODE"), 1},
                              {QStringLiteral("AUTHOR"), 0}};
    TGridColumnsForm f;
    f.DBColumns = &columns;
    f.FieldLst = &fields;
    f.FormShow();
    ASSERT_EQ(f.Count(), 4);
    EXPECT_TRUE(f.Checked(0) && f.Checked(1) && f.Checked(2) && !f.Checked(3));
    EXPECT_EQ(f.Tag(2), 1);

    f.UncheckBtnClick();
    EXPECT_TRUE(f.Checked(0));
    EXPECT_FALSE(f.Checked(1) || f.Checked(2));
    // Unticking the only ticked entry is undone, so the grid cannot end up without columns.
    f.CheckListBox1->item(0)->setCheckState(Qt::Unchecked); // the last ticked one
    EXPECT_TRUE(f.Checked(0));

    f.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    f.CheckListBox1->item(3)->setCheckState(Qt::Checked);
    f.OKBtnClick();
    EXPECT_EQ(f.result(), 1);
    ASSERT_EQ(columns.size(), 3); // AUTHOR is not added
    // A ticked column keeps its width of 80, a ticked one with width 0 gets 150, and the unticked
    // BARCODE is marked -1 instead of being removed.
    EXPECT_EQ(columns[0].Value, 80);
    EXPECT_EQ(columns[1].Value, 150);
    EXPECT_EQ(columns[2].Value, -1);

    // With no fields there is nothing to keep ticked, and both handlers must cope with the empty
    // list.
    QList<TNamedValue> none;
    TGridColumnsForm empty;
    empty.DBColumns = &columns;
    empty.FieldLst = &none;
    empty.FormShow();
    empty.UncheckBtnClick();
    empty.CheckListBox1Click();
    EXPECT_EQ(empty.Count(), 0);
}
