// The custom views window and the assistant over a real library: a ";"
// inside a literal, scripts behind the administrator, refused changes,
// deletes that reach the server, the assistant's statements.
#include "ClientDataSet.h"
#include "CustomViewAssistant.h"
#include "CustomViews.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "TdmFixture.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

// Drives the custom view window, its save and organize dialog and the assistant over a library
// whose INVENTORY table holds just two known rows. SetUp starts the server and writes those rows,
// so every test can tell by counts and keys which statement ran. The windows are worked through
// their handlers or real mouse clicks, and results are then read back from the database with a
// query of the test's own, or from a freshly downloaded custview.ini. Windows that ask questions
// need a DialogScript in place before the click that opens them.
class CustViewTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        // The table is emptied first, so IDNO 1 and 2 are its only rows. One name holds a
        // semicolon and the other an apostrophe, the two characters that break careless splitting
        // and quoting.
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (1, 'a;b', 'X')"));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (2, 'O''Brien', 'Y')"));
    }
    // Asks the database through the second temporary set, so the answer does not depend on what
    // the window displays.
    QString nameOf(int idno)
    {
        dm->ExecQueryTmp2(QStringLiteral("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = %1").arg(idno));
        return dm->TmpClientDataSet2->Fields(0)->AsString();
    }
};

TEST_F(CustViewTest, DisplayRunsOneReadOnlySelect)
{
    TCustomViewForm f;
    f.FormShow();
    // One semicolon is inside a literal and the other in a comment, so this still counts as a
    // single statement and runs without a question.
    f.Memo1->setPlainText(QStringLiteral("SELECT IDNO FROM INVENTORY WHERE ITEM_NAME = 'a;b' -- x;y\n"));
    f.BitBtn2Click();
    EXPECT_TRUE(f.LastError.isEmpty()) << f.LastError.toStdString();
    EXPECT_EQ(f.DataSource1->rowCount(), 1);
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("1/1"));

    // A change without ";" goes the read-only way and is refused.
    f.Memo1->setPlainText(QStringLiteral("UPDATE INVENTORY SET ITEM_NAME = 'gone'"));
    f.BitBtn2Click();
    EXPECT_FALSE(f.LastError.isEmpty());
    // The refusal is checked in the database too: an error text alone would not prove that the row
    // was left as it was.
    EXPECT_EQ(nameOf(1), QStringLiteral("a;b"));
}

// A join's second MODEL sorts by its own column, and the row clicked in the
// grid is the one the counter shows.
TEST_F(CustViewTest, JoinedColumnSortsAndClickedRowCounts)
{
    TCustomViewForm f;
    f.show();
    // The condition pairs each row with the other one: A's key 1 meets B's key 2 with model Y, and
    // A's key 2 meets B's key 1 with model X.
    f.Memo1->setPlainText(QStringLiteral("SELECT A.IDNO, A.MODEL, B.MODEL FROM INVENTORY A JOIN INVENTORY B "
                                         "ON B.IDNO = 3 - A.IDNO ORDER BY A.IDNO"));
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    ASSERT_EQ(f.DataSource1->rowCount(), 2);
    // The header's user role carries the field name, which must be unique even though both columns
    // are called MODEL in the statement.
    ASSERT_EQ(f.DataSource1->headerData(2, Qt::Horizontal, Qt::UserRole).toString(),
              QStringLiteral("MODEL_1"));
    QHeaderView *titles = f.DBGrid1->horizontalHeader();
    // The title is hit 5 pixels inside its left edge at half height, in the coordinates of the
    // header's viewport.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(2) + 5, titles->height() / 2));
    EXPECT_TRUE(f.LastError.isEmpty()) << f.LastError.toStdString();
    // The order names the column by its position, 3, because the bare name MODEL would be
    // ambiguous in this join. Either direction is accepted here, and the check of the first key
    // follows it.
    EXPECT_TRUE(f.Memo1->toPlainText().endsWith(f.IsSortDesc ? QStringLiteral("ORDER BY 3 DESC")
                                                             : QStringLiteral("ORDER BY 3")))
        << f.Memo1->toPlainText().toStdString();
    // B's models run Y, X against A's keys 1, 2.
    const QString firstKey = f.DataSource1->data(f.DataSource1->index(0, 0)).toString();
    // Ascending puts X first, which belongs to key 2; descending puts Y first, which belongs to
    // key 1.
    EXPECT_EQ(firstKey, f.IsSortDesc ? QStringLiteral("1") : QStringLiteral("2"));
    EXPECT_TRUE(titles->isSortIndicatorShown());

    QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {},
                      f.DBGrid1->visualRect(f.DataSource1->index(1, 0)).center());
    EXPECT_EQ(f.RecNoLabel->text(), QStringLiteral("2/2"));
    // A new Display drops the sort arrow of the last one.
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(titles->isSortIndicatorShown());
}

// A view typed by hand: its own lower-case order (and a quoted "order by"
// in a value) gives way to the title's, and its ROWS clause stays last.
TEST_F(CustViewTest, TitleClickReplacesATypedOrderAndKeepsRows)
{
    TCustomViewForm f;
    f.show();
    // Both models differ from the literal, so the WHERE clause keeps the two rows and "rows 1 to
    // 2" cuts none of them off.
    f.Memo1->setPlainText(QStringLiteral("select IDNO, MODEL from INVENTORY\nwhere MODEL <> 'x order by y'\n"
                                         "order by IDNO desc rows 1 to 2"));
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    ASSERT_TRUE(f.LastError.isEmpty()) << f.LastError.toStdString();
    QHeaderView *titles = f.DBGrid1->horizontalHeader();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                      QPoint(titles->sectionViewportPosition(0) + 5, titles->height() / 2));
    EXPECT_TRUE(f.LastError.isEmpty()) << f.LastError.toStdString();
    const QString sql = f.Memo1->toPlainText();
    // Three would mean that the new order was added behind the typed one; one would mean that the
    // literal was mistaken for a clause and cut.
    EXPECT_EQ(sql.count(QStringLiteral("order by"), Qt::CaseInsensitive), 2)
        << sql.toStdString(); // the value's and one
    EXPECT_TRUE(sql.endsWith(QStringLiteral(" rows 1 to 2"))) << sql.toStdString();
    EXPECT_EQ(f.DataSource1->rowCount(), 2);
}

TEST_F(CustViewTest, ScriptsNeedTheAdministratorAndStopAtTheFirstError)
{
    TCustomViewForm f;
    f.FormShow();
    // Splitting at every semicolon would make four pieces of this, since 'p;q' holds one; the
    // question below must speak of 3 statements.
    f.Memo1->setPlainText(QStringLiteral("UPDATE INVENTORY SET MODEL = 'p;q' WHERE IDNO = 1;\n"
                                         "UPDATE NO_SUCH_TABLE SET X = 1;\n"
                                         "UPDATE INVENTORY SET MODEL = 'late' WHERE IDNO = 2;"));
    {
        DialogScript script; // a declined question changes nothing
        script.answer(mrNo, QStringLiteral("3 statement(s)"));
        f.BitBtn2Click();
    }
    {
        DialogScript script;
        // The yes to the question is followed by the failure message for the second statement, in
        // that order.
        script.answer(mrYes, QStringLiteral("Run it?")).expect(QStringLiteral("Statement 2 of 3 failed"));
        f.BitBtn2Click();
    }
    // Row 1 keeps the first statement's change, so the failure does not undo what ran before it.
    // Row 2 still has Y, so the third statement never ran.
    dm->ExecQueryTmp2(QStringLiteral("SELECT MODEL FROM INVENTORY ORDER BY IDNO"));
    dm->TmpClientDataSet2->First();
    EXPECT_EQ(dm->TmpClientDataSet2->Fields(0)->AsString(), QStringLiteral("p;q"));
    dm->TmpClientDataSet2->Next();
    EXPECT_EQ(dm->TmpClientDataSet2->Fields(0)->AsString(), QStringLiteral("Y"));
}

TEST_F(CustViewTest, SaveRenameMoveDeleteReachTheServer)
{
    TCustomViewForm f;
    f.FormShow();
    for (const char *n : {"One", "Two"}) {
        f.Memo1->setPlainText(QStringLiteral("SELECT IDNO\r\nFROM INVENTORY"));
        DialogScript script;
        // Runs when the click below opens the save dialog: it types the name and answers OK. The
        // name is captured by value because the call comes later.
        script.form([n](QDialog *d) {
            static_cast<TSaveCustomViewForm *>(d)->Edit1->setText(QString::fromLatin1(n));
            return int(mrOk);
        });
        f.BitBtn3Click();
    }
    ASSERT_EQ(f.ComboBox1->count(), 2);
    // The break between the two lines was saved as one blank.
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("SELECT IDNO FROM INVENTORY"));

    TSaveCustomViewForm o;
    // Set before FormShow, so that the dialog opens for organizing and not for saving.
    o.IsOrganize = true;
    o.FormShow();
    // Two moves up from row 1 and stays selected, as the edit box shows.
    o.ListBox1->setCurrentRow(1);
    o.BitBtn4Click();
    EXPECT_EQ(o.Edit1->text(), QStringLiteral("Two"));
    o.Edit1->setText(QStringLiteral("../x"));
    {
        DialogScript script;
        script.expect(QStringLiteral("ERROR! A view name"));
        o.BitBtn1Click();
    }
    // After the move the order is Two, One, so row 1 is now One and its removal leaves Two.
    o.ListBox1->setCurrentRow(1);
    {
        DialogScript script;
        script.answer(mrYes, QStringLiteral("DELETE the selected View"));
        o.BitBtn3Click();
    }
    QStringList names;
    dm->GetCustomViewNames(&names, QStringLiteral("VIEWS"));
    EXPECT_EQ(names, QStringList{QStringLiteral("Two")});
    // The server's copy came along: a fresh download lists the same.
    const QString path = dm->LibraryDataFolder() + QStringLiteral("custview.ini");
    // Without the local file, the list can only come from the server's copy. The same string list
    // is used again, so the call has to replace its contents for the comparison to hold.
    QFile::remove(path);
    dm->ExecDownloadDataFile(QStringLiteral("custview.ini"));
    dm->GetCustomViewNames(&names, QStringLiteral("VIEWS"));
    EXPECT_EQ(names, QStringList{QStringLiteral("Two")});
}

TEST_F(CustViewTest, AssistantBuildsQuotedStatements)
{
    TCustViewAssistForm a;
    a.FormShow();
    // The ASSERT leaves only this lambda, so after a missing item the test goes on with a recorded
    // failure.
    const auto tick = [](QListWidget *l, const QString &text) {
        const auto items = l->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << text.toStdString();
        items.first()->setCheckState(Qt::Checked);
    };
    tick(a.Table1LB, QStringLiteral("INVENTORY"));
    // With a table but no column ticked, the statement selects everything.
    a.UpdateSQLBtnClick();
    EXPECT_EQ(a.sql(), QStringLiteral("SELECT * FROM INVENTORY"));

    tick(a.FieldsLB, QStringLiteral("ITEM_NAME"));
    tick(a.FieldsLB, QStringLiteral("MODEL"));
    tick(a.FieldsLB, QStringLiteral("*")); // unticked again: columns are ticked
    a.WhereFieldsLB->setCurrentItem(
        a.WhereFieldsLB->findItems(QStringLiteral("ITEM_NAME"), Qt::MatchExactly)[0]);
    a.OpCB->setCurrentText(QStringLiteral("Is Equal To"));
    {
        // A comparison needs a value. The refused condition must not be kept, and the final
        // statement indeed holds it only once.
        DialogScript script;
        script.expect(QStringLiteral("Value edit box cannot be empty"));
        a.UpdateBtnClick();
    }
    a.ValueEd->setText(QStringLiteral("O'Brien"));
    a.UpdateBtnClick();
    // "Is Empty" takes no value and becomes IS NULL. The OR chosen here is put in front of this
    // second condition; the first one carries no such word.
    a.WhereFieldsLB->setCurrentItem(a.WhereFieldsLB->findItems(QStringLiteral("PRICE"), Qt::MatchExactly)[0]);
    a.OpCB->setCurrentText(QStringLiteral("Is Empty"));
    a.ValueEd->clear();
    a.OrRB->setChecked(true);
    a.UpdateBtnClick();
    tick(a.OrderLB, QStringLiteral("IDNO"));
    a.DescRB->setChecked(true);
    a.UpdateSQLBtnClick();
    // Carriage returns are dropped before comparing, so the break between the conditions may be
    // written either way. The apostrophe in the value comes out doubled.
    EXPECT_EQ(QString(a.sql()).remove(QLatin1Char('\r')),
              QStringLiteral("SELECT ITEM_NAME, MODEL  FROM INVENTORY WHERE ITEM_NAME='O''Brien'\n"
                             "OR PRICE IS NULL ORDER BY IDNO DESC"));
    // The statement runs and finds the row.
    dm->ExecQueryTmp2(QString(a.sql()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Row 2 matches by its name, and SetUp gave neither row a price, so the OR part brings in row
    // 1 as well.
    EXPECT_EQ(dm->TmpClientDataSet2->RecordCount(), 2);
}
