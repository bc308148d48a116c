/*
 * Checks that an item model laid over a client dataset mirrors it and sends views the right
 * signals. The tests load a small CBOR packet, change the data either through the dataset or
 * through the model, then compare cells, headers and recorded signals. A model tester stays
 * attached throughout, so an inconsistent notification aborts the run even where no expectation
 * looks for it. Bulk changes have to arrive as one row replacement, with a full reset kept for a
 * changed set of columns.
 */
#include "DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QCborArray>
#include <QHeaderView>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The names are loaded unsorted, so sorting by NAME in either direction gives an order that
// differs from the loaded one.
QCborMap packet()
{
    const auto f = [](const char *name, const char *type) {
        return QCborMap{{QStringLiteral("name"), QString::fromLatin1(name)},
                        {QStringLiteral("type"), QString::fromLatin1(type)},
                        {QStringLiteral("table"), QStringLiteral("T")}};
    };
    QCborArray rows;
    rows.append(QCborArray{1, "pear", 2.5});
    rows.append(QCborArray{2, "apple", 1.0});
    rows.append(QCborArray{3, "fig", QCborValue(QCborValue::Null)});
    return QCborMap{
        {QStringLiteral("table"), QStringLiteral("T")},
        {QStringLiteral("keys"), QCborArray{"ID"}},
        {QStringLiteral("fields"), QCborArray{f("ID", "integer"), f("NAME", "string"), f("PRICE", "float")}},
        {QStringLiteral("rows"), rows}};
}

// Stops at the model's own rowCount(), so one comparison shows both which records pass the filter
// and the order they are in.
QStringList column(const TDataSetModel &m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, c)).toString();
    return out;
}

class ModelTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the tester goes before the model it watches, and the
    // model before the dataset it points to. Keep this order.
    TClientDataSet ds;
    TDataSetModel model{&ds};
    // Fails the test on any inconsistent notification.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ModelTest, FollowsOpenSortFilterAndClose)
{
    EXPECT_EQ(model.rowCount(), 0);
    ds.SetData(packet());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(column(model, 1), (QStringList{"pear", "apple", "fig"}));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));

    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(column(model, 1), (QStringList{"pear", "fig", "apple"}));
    model.sort(1, Qt::AscendingOrder);
    // The sort is stored in the dataset's own index, so the dataset and the view share one order.
    EXPECT_EQ(ds.IndexFieldNames(), QStringLiteral("NAME"));
    EXPECT_EQ(column(model, 1), (QStringList{"apple", "fig", "pear"}));

    // The filter works on top of the sort: apple, fig, pear loses fig and keeps its order.
    ds.SetFilter(QStringLiteral("NAME <> 'fig'"));
    ds.SetFiltered(true);
    EXPECT_EQ(column(model, 1), (QStringList{"apple", "pear"}));

    // Hiding ID shifts the other columns left: NAME moves from 1 to 0 and PRICE from 2 to 1. A
    // stored column number goes stale here, while columnOfField looks the field up by name,
    // ignoring case.
    ds.FieldByName(QStringLiteral("ID"))->SetVisible(false);
    ds.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Name"));
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(model.columnOfField(QStringLiteral("price")), 1);

    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(ModelTest, InsertDeleteAndEditNotifyRows)
{
    ds.SetData(packet());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    ds.First();
    ds.Next();
    // The cursor is on apple in row 1 and the new record goes in before it, so kiwi takes row 1
    // and apple moves to row 2.
    ds.InsertRecord({4, QStringLiteral("kiwi"), 3.0});
    ASSERT_EQ(inserted.size(), 1);
    // Argument 0 of the row signals is the parent index, argument 1 the first affected row.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(column(model, 1), (QStringList{"pear", "kiwi", "apple", "fig"}));

    ds.Last();
    ds.Delete();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 3);

    // The edit moves the dataset's cursor to the edited row, converts the text to a number and
    // posts at once. That is why the state is browse again and RecNo, which counts from one, is 1
    // for row 0.
    EXPECT_TRUE(model.setData(model.index(0, 2), QStringLiteral("9.5")));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 9.5);
    EXPECT_FALSE(changed.isEmpty());
    // One insert, one delete and one edit.
    EXPECT_EQ(ds.ChangeCount(), 3);

    QSignalSpy failed(&model, &TDataSetModel::editFailed);
    // ID is an integer field, so "x" cannot be converted. The reason travels in editFailed, and
    // the dataset must not be left in edit state.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("x")));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("not a valid integer")));
    EXPECT_EQ(ds.State(), dsBrowse);

    model.setReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(ModelTest, DisabledControlsResetOnce)
{
    ds.SetData(packet());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy replaced(&model, &TDataSetModel::rowsReplaced);
    ds.DisableControls();
    // Pear goes and lime joins, so there are three records again, now sorted by name. The view
    // hears of these steps together, when the controls are enabled.
    ds.First();
    ds.Delete();
    ds.AppendRecord({5, QStringLiteral("lime"), 1.0});
    ds.SetIndexFieldNames(QStringLiteral("NAME"));
    EXPECT_EQ(model.rowCount(), 3); // the view still sees the old shape
    ds.EnableControls();
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_EQ(resets.size(), 0); // the same columns: the header keeps its sections
    EXPECT_EQ(column(model, 1), (QStringList{"apple", "fig", "lime"}));
}

TEST_F(ModelTest, ReopenedSetReplacesRowsOnceAndResetsOnlyForOtherColumns)
{
    ds.SetData(packet());
    QHeaderView header(Qt::Horizontal);
    header.setModel(&model);
    header.resizeSection(1, 77); // a width the user set
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy replaced(&model, &TDataSetModel::rowsReplaced);
    // Going through bytes yields a typed packet that can be altered before it is opened; cutting
    // it to one row leaves only pear.
    wire::Packet p = wire::decodePacket(QCborValue(packet()).toCbor());
    p.rows.resize(1);
    ds.OpenPacket(std::move(p)); // closed and opened again: one change for the view
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(header.sectionSize(1), 77);
    wire::Packet other = wire::decodePacket(QCborValue(packet()).toCbor());
    // There are still three columns, so it is the changed name that calls for the reset. The spy
    // has been counting since before the first reopening, which added nothing.
    other.fields[1].name = QStringLiteral("TITLE");
    ds.OpenPacket(std::move(other));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("TITLE"));
    EXPECT_EQ(model.rowCount(), 3);
}

} // namespace
