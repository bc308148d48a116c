// The drop-down list editor over TDM's lists: ticking, saving, updating from
// the table without case duplicates, and the upload to the server.
#include "AdminFixture.h"
#include "DropDownListSettings.h"
#include "DropDownLists.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {
// Each test starts with a fresh server, an empty ITEMS table and five INVENTORY rows whose
// CATEGORY values differ only in case or are blank, so the number of items an update adds can be
// worked out by hand.
class DDListTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        useFreshServer(server);
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS"));
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        for (const char *v : {"red", "Red", "blue", " ", ""})
            dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, CATEGORY) VALUES (0, '%1')")
                                        .arg(QLatin1String(v)));
    }
    // The row in the check list doubles as the index that f.lst takes, so one number serves both.
    // An absent name gives -1, which the test rules out before it calls item().
    int row(TDDListForm &f, const QString &name)
    {
        const auto found = f.CheckListBox1->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : f.CheckListBox1->row(found.first());
    }
};
} // namespace

TEST_F(DDListTest, TicksSavesUpdatesFromTheTableAndUploads)
{
    TDDListForm f;
    f.show();
    const int price = row(f, QStringLiteral("PRICE")), cat = row(f, QStringLiteral("CATEGORY"));
    ASSERT_GE(price, 0);
    ASSERT_GE(cat, 0);
    {
        DialogScript s;
        s.expect(QStringLiteral("Only Single-line Character Fields"));
        // The warning comes up inside setCheckState, so the script has to be in place first. The
        // tick is taken back afterwards, and f.lst must not have kept it either.
        f.CheckListBox1->item(price)->setCheckState(Qt::Checked);
    }
    EXPECT_EQ(f.CheckListBox1->item(price)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(f.lst->IsDropdown(price));

    f.CheckListBox1->setCurrentRow(cat);
    {
        DialogScript s;
        s.expect(QStringLiteral("You have to check this item first"));
        f.SaveItemsBtnClick();
    }
    f.CheckListBox1->item(cat)->setCheckState(Qt::Checked);
    EXPECT_EQ(f.lst->DropdownMode(cat), 1);
    EXPECT_EQ(f.RadioGroup1->checkedId(), 1);

    // Empty lines are dropped when saved.
    f.Memo1->setPlainText(QStringLiteral("Green\n\nBLUE"));
    f.SaveItemsBtnClick();
    QStringList items;
    f.lst->GetListItems(cat, items);
    EXPECT_EQ(items, (QStringList{"Green", "BLUE"}));

    // "blue" is already there as "BLUE"; "red" and "Red" give one line.
    {
        DialogScript s;
        s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
        // The blank and the empty value add nothing, so five rows come to a count of 1.
        s.answer(mrYes, QStringLiteral("1 items added."));
        f.UpdateBtnClick();
    }
    f.lst->GetListItems(cat, items);
    EXPECT_EQ(items, (QStringList{"Green", "BLUE", "red"}));
    {
        // After the first update each value has its line, so a second run must leave the list as
        // it is.
        DialogScript s;
        s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
        s.expect(QStringLiteral("No items added."));
        f.UpdateBtnClick();
    }

    f.RadioGroup1->button(2)->click();
    EXPECT_EQ(f.lst->DropdownMode(cat), 2);

    // The server holds the files: a fresh download shows the list.
    const QString file = QFileInfo(f.lst->ListFileName(cat)).fileName();
    // The local copy goes first, so that the content read below can only have come with the
    // download.
    QFile::remove(f.lst->ListFileName(cat));
    dm->ExecDownloadDataFile(file);
    QFile back(f.lst->ListFileName(cat));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(back.readAll()).contains(QStringLiteral("red")));
}
