// Drop-down value lists over the real INVENTORY columns (26: 11 PRICE is a
// number, 12 NOTES a memo, the rest mostly text).
#include "DropDownLists.h"
#include "TdmFixture.h"
#include "TestFiles.h"

namespace {

} // namespace

// Opens a list object on a table's columns, reads or changes its lists and compares the files in
// the workstation's folder with those on the server. The master file gives a mode for each column
// number, and a separate file per column holds the values. SetUp starts the library first and then
// asks dm for the folder, which the tests fill directly to stand for files that were already
// there. Changes made through the object must show up in the local file and in the server's copy
// without a separate save.
class DropDownTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dir = dm->LibraryDataFolder();
    }
    // The object reads the files that are in dir at this moment, so a test has to write them
    // before it calls open().
    std::unique_ptr<TDropDownListClass> open()
    {
        return std::make_unique<TDropDownListClass>(QStringLiteral("INVENTORY"), dir, dm.get());
    }
    QString onServer(const QString &name) const
    {
        return server->dataDir() + QStringLiteral("/libdata/db/") + name;
    }
    QString dir;
};

TEST_F(DropDownTest, MasterFileLinesGiveModesAndSkipBadOnes)
{
    // The byte-order mark is a literal of its own because a hex escape takes in all hex digits
    // after it: written together, \xBF would swallow the 3. The mark must also not become part of
    // the first key, or column 3 would have no list.
    writeFile(dir + QStringLiteral("INVENTORY.lst"),
              "\xEF\xBB\xBF"
              "3=1\r\n13=5\r\nx=1\r\n40=1\r\n11=1\r\n12=2\r\n4=2\r\n4=abc\r\n-1=1\r\n7\r\n");
    writeFile(dir + QStringLiteral("INVENTORY_3.txt"), "\xEF\xBB\xBFSmith\r\nJones\r\n");
    writeFile(dir + QStringLiteral("INVENTORY_4.txt"), "Tools\r\n");
    auto l = open();
    ASSERT_EQ(l->FieldCount(), 26);

    struct Case {
        int ndx;
        bool list;
        int mode;
    };
    const Case cases[] = {
        {3, true, 1},   // Editable, values read
        {13, true, 0},  // mode 5 counts as Locked
        {11, false, 0}, // a number column never has a list
        {12, false, 0}, // nor a memo
        {4, true, 0},   // the later line replaces the earlier; a bad mode is 0
        {40, false, 0}, {-1, false, 0}, {5, false, 0}, {7, false, 0}, // a line without "=" names no column
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ndx);
        EXPECT_EQ(l->IsDropdown(c.ndx), c.list);
        EXPECT_EQ(l->DropdownMode(c.ndx), c.mode);
    }
    QStringList items;
    l->GetListItems(3, items);
    EXPECT_EQ(items, QStringList({QStringLiteral("Smith"), QStringLiteral("Jones")}));
    EXPECT_EQ(l->GetItemIndex(3, QStringLiteral("Jones")), 1);
    // Values are looked up with case, and a miss gives -1, as does a column without a list.
    EXPECT_EQ(l->GetItemIndex(3, QStringLiteral("jones")), -1);
    EXPECT_EQ(l->GetItemIndex(5, QStringLiteral("x")), -1);
    EXPECT_FALSE(l->CanBeDropdownList(11));
    EXPECT_TRUE(l->CanBeDropdownList(1));
    QStringList fields;
    l->GetFields(&fields);
    EXPECT_EQ(fields.first(), QStringLiteral("IDNO"));
    EXPECT_EQ(fields.size(), 26);

    // The master file is written anew, without the byte-order mark it was read with.
    l->SetListMode(3, 2);
    // The lines come out in column order with the modes as they were understood: 13=5 and 4=abc
    // are now 0. The refused lines for x, 40, 11, 12, -1 and 7 are gone.
    EXPECT_EQ(readFile(dir + QStringLiteral("INVENTORY.lst")), QByteArray("3=2\r\n4=0\r\n13=0\r\n"));
    QFile::remove(onServer(QStringLiteral("INVENTORY.lst"))); // the next library starts without lists
}

TEST_F(DropDownTest, AutoAddKeepsWhatTheModeAllowsAndTheFileKeepsItsBom)
{
    writeFile(dir + QStringLiteral("INVENTORY.lst"), "5=2\r\n6=1\r\n");
    writeFile(dir + QStringLiteral("INVENTORY_5.txt"), "\xEF\xBB\xBFred\r\n");
    writeFile(dir + QStringLiteral("INVENTORY_6.txt"), "red\r\n");
    auto l = open();
    // Column 5 has mode 2 and takes new values; column 6 has mode 1 and stays as read. "Red" is
    // added next to "red" because case counts, the second "red" is a duplicate, and empty or blank
    // values are dropped.
    for (const QString &v : {QStringLiteral("Red"), QStringLiteral("red"), QString(), QStringLiteral(" ")}) {
        l->AddListItem(5, v);
        l->AddListItem(6, v);
    }
    QStringList auto5, edit6;
    l->GetListItems(5, auto5);
    l->GetListItems(6, edit6);
    EXPECT_EQ(auto5, QStringList({QStringLiteral("red"), QStringLiteral("Red")}));
    EXPECT_EQ(edit6, QStringList({QStringLiteral("red")}));
    EXPECT_EQ(readFile(dir + QStringLiteral("INVENTORY_5.txt")), QByteArray("\xEF\xBB\xBFred\r\nRed\r\n"));
    EXPECT_EQ(readFile(onServer(QStringLiteral("INVENTORY_5.txt"))),
              readFile(dir + QStringLiteral("INVENTORY_5.txt")));
}

TEST_F(DropDownTest, ChangesAreSavedAndUploadedAtOnce)
{
    auto l = open();
    l->CreateList(11, 1); // a number column: nothing, no file
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("INVENTORY.lst")));

    l->CreateList(7, 2);
    // The empty and the blank value are left out, so two of the four reach the file.
    l->AssignListItems(7, {QStringLiteral("A"), QString(), QStringLiteral(" "), QStringLiteral("B")});
    EXPECT_EQ(readFile(dir + QStringLiteral("INVENTORY_7.txt")), QByteArray("A\r\nB\r\n"));
    EXPECT_EQ(readFile(onServer(QStringLiteral("INVENTORY_7.txt"))), QByteArray("A\r\nB\r\n"));
    EXPECT_EQ(readFile(onServer(QStringLiteral("INVENTORY.lst"))), QByteArray("7=2\r\n"));

    // Mode 0 still is a list, so column 7 keeps its line. Column 2 is created later but written
    // first.
    l->SetListMode(7, 0);
    l->CreateList(2, 1);
    EXPECT_EQ(readFile(onServer(QStringLiteral("INVENTORY.lst"))), QByteArray("2=1\r\n7=0\r\n"));

    // The value file outlives RemoveList and comes back with the master file.
    l->RemoveList(7);
    l->CreateList(7, 1);
    QStringList items;
    l->GetListItems(7, items);
    // CreateList starts without values even though the file still holds A and B; they are read
    // with the master file.
    EXPECT_TRUE(items.isEmpty());
    l->LoadMasterFile();
    l->GetListItems(7, items);
    EXPECT_EQ(items, QStringList({QStringLiteral("A"), QStringLiteral("B")}));

    l->ClearList(7);
    EXPECT_EQ(readFile(onServer(QStringLiteral("INVENTORY_7.txt"))), QByteArray());
}

TEST_F(DropDownTest, TdmOwnsOneObjectPerTableAndReloadsThem)
{
    ASSERT_NE(dm->LibDropdownFieldList, nullptr);
    EXPECT_EQ(dm->LibDropdownFieldList->DbName, INVENTORY);
    EXPECT_EQ(dm->LibCopiesDropdownFieldList->DbName, ITEMS);
    EXPECT_EQ(dm->BorNewDropdownFieldList->DbName, BORROWERS_NEW);
    EXPECT_EQ(dm->LibDropdownFieldList->DataDir, dir);

    writeFile(dir + QStringLiteral("INVENTORY.lst"), "1=1\r\n");
    // The lists were built at start, before this file was written, so column 1 becomes a drop-down
    // only through the reload.
    dm->ReloadDropdownLists();
    EXPECT_TRUE(dm->LibDropdownFieldList->IsDropdown(1));
}
