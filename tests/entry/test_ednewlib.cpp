#include "ednewlib.h"

#include "TdmFixture.h"
#include "lib_add.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

namespace {

class EditNewLibTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        if (HasFatalFailure())
            return;
        start();
    }
    QString one(const QString &sql)
    {
        DM->ExecQueryTmp2(sql);
        return DM->TmpClientDataSet2->IsEmpty() ? QString() : DM->TmpClientDataSet2->Fields(0)->AsString();
    }
    QLineEdit *box(TEditNewLibForm &f, TEntrySection s, const QString &name)
    {
        const TEntryColumn *c = f.Pages()->FindColumn(s, name);
        return c ? qobject_cast<QLineEdit *>(c->Control) : nullptr;
    }
    // The inventory window's Add Item hand-over.
    void prepareAddItem(TEditNewLibForm &f)
    {
        DM->ExecQuery11(QStringLiteral("SELECT * FROM INVENTORY ROWS 0"));
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS ROWS 0"));
        f.ADataset = DM->ClientDataSet11;
        f.ACopyDataset = DM->TmpClientDataSet;
        f.IsNewRecord = true;
        f.GridKeyField = QStringLiteral("IDNO");
        f.LastLibFieldText = QStringLiteral("Copy Info");
        f.ReadOnlyFields << QStringLiteral("ID") << QStringLiteral("IDNO") << QStringLiteral("LOANED")
                         << QStringLiteral("PRINT_ITEM") << QStringLiteral("PRINT");
    }
    QString addItem(const QString &title, const QString &barcode)
    {
        TEditNewLibForm f;
        prepareAddItem(f);
        f.FormShow();
        box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(title);
        box(f, TEntrySection::Copy, QStringLiteral("BARCODE"))->setText(barcode);
        f.BitBtn1Click();
        EXPECT_EQ(f.result(), int(QDialog::Accepted)) << f.StatusBar2->currentMessage().toStdString();
        return f.AddedKey;
    }
};

TEST_F(EditNewLibTest, AddsItemWithUnitEditsItAndStepsToTheLastRow)
{
    const QString idno = addItem(QStringLiteral("Cordless Drill"), QStringLiteral("ED-1"));
    ASSERT_FALSE(idno.isEmpty());
    EXPECT_EQ(one("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = " + idno), QStringLiteral("Cordless Drill"));
    EXPECT_EQ(one("SELECT BARCODE FROM ITEMS WHERE IDNO = " + idno), QStringLiteral("ED-1"));
    EXPECT_EQ(
        one("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Add Record' AND NOTES LIKE 'IDNO: " + idno + ",%'"),
        QStringLiteral("1"));

    // A default barcode when none is typed; the same title asks through "Item Exists".
    DialogScript script;
    script.form(
        [](QDialog *d) {
            static_cast<TAddItemForm *>(d)->Actions[0]->setChecked(true);
            return int(mrOk);
        },
        QStringLiteral("TAddItemForm"));
    {
        TEditNewLibForm f;
        prepareAddItem(f);
        f.FormShow();
        box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(QStringLiteral("Cordless Drill"));
        f.BitBtn1Click();
        EXPECT_EQ(f.result(), int(QDialog::Accepted));
        EXPECT_TRUE(f.AddedKey.isEmpty()); // a unit of the existing item
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'Cordless Drill'"), QStringLiteral("1"));
    EXPECT_EQ(
        one("SELECT COUNT(*) FROM ITEMS WHERE IDNO = " + idno + " AND BARCODE <> 'ED-1' AND BARCODE <> ''"),
        QStringLiteral("1"));

    // Edit: a 300-character title is cut to 247 characters and "...".
    DM->ExecQuery(QStringLiteral("SELECT IDNO FROM INVENTORY ORDER BY IDNO"));
    DM->ClientDataSet1->Last();
    ASSERT_EQ(DM->ClientDataSet1->FieldByName(QStringLiteral("IDNO"))->AsString(), idno);
    DM->ExecQuery3("SELECT * FROM INVENTORY WHERE IDNO = " + idno);
    TEditNewLibForm f;
    f.DbName = INVENTORY;
    f.ADataset = DM->ClientDataSet3;
    f.GridDS = DM->ClientDataSet1;
    f.GridKeyField = QStringLiteral("IDNO");
    f.FormShow();
    box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(QString(300, QLatin1Char('x')));
    f.NextBtnClick(f.NextBtn);
    EXPECT_EQ(f.StatusBar2->currentMessage(), QStringLiteral("Last record reached."));
    EXPECT_EQ(one("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = " + idno),
              QString(247, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->text().size(), 250); // the row again
}

TEST_F(EditNewLibTest, AddsUnitsWithTypedAndDefaultBarcodesAndRefusesATakenOne)
{
    const QString idno = addItem(QStringLiteral("Ladder"), QStringLiteral("LD-1"));
    ASSERT_FALSE(idno.isEmpty());
    auto unitEditor = [&](TEditNewLibForm &f) {
        DM->ExecQuery11(QStringLiteral("SELECT * FROM ITEMS ROWS 0"));
        f.ADataset = DM->ClientDataSet11;
        f.IsNewRecord = true;
        f.IsLibDb = false;
        f.GridKeyField = QStringLiteral("ID");
        f.Idno0 = idno;
        f.ATitle = QString(61, QLatin1Char('t'));
        f.ReadOnlyFields << QStringLiteral("ID") << QStringLiteral("IDNO") << QStringLiteral("DATE_ADDED");
        f.FormShow();
    };
    {
        DialogScript script;
        script.expect(QStringLiteral("cannot be used"));
        TEditNewLibForm f;
        unitEditor(f);
        EXPECT_EQ(f.Label3->text(), QString(60, QLatin1Char('t')) + QStringLiteral("..."));
        box(f, TEntrySection::Main, QStringLiteral("BARCODE"))->setText(QStringLiteral("LD-1"));
        f.BitBtn1Click();
        EXPECT_TRUE(f.WasError);
        EXPECT_NE(f.result(), int(QDialog::Accepted));
    }
    TEditNewLibForm f;
    unitEditor(f);
    f.UpDown1->setValue(3);
    box(f, TEntrySection::Main, QStringLiteral("BARCODE"))->setText(QStringLiteral("LD-2"));
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEMS WHERE IDNO = " + idno + " AND PRINT_ITEM = 'Y'"),
              QStringLiteral("3"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEMS WHERE BARCODE = 'LD-2'"), QStringLiteral("1"));
    EXPECT_EQ(one("SELECT COUNT(DISTINCT BARCODE) FROM ITEMS WHERE IDNO = " + idno), QStringLiteral("4"));
    EXPECT_EQ(f.AddedKey, one("SELECT MAX(ID) FROM ITEMS WHERE IDNO = " + idno));
}

TEST_F(EditNewLibTest, TwoSessionsAddingAtOnceEachGetTheirOwnRow)
{
    // A second workstation on the same library.
    TDM *first = DM;
    DialogScript script;
    answerLogin(script);
    auto second = std::make_unique<TDM>();
    second->DataModuleCreate();
    TDM *other = DM;
    ASSERT_NE(other, first);

    QString keys[2];
    for (int i = 0; i < 2; ++i) {
        DM = i == 0 ? first : other;
        TEditNewLibForm f;
        prepareAddItem(f);
        f.FormShow();
        box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(QStringLiteral("Twin %1").arg(i));
        f.BitBtn1Click();
        keys[i] = f.AddedKey;
    }
    DM = first;
    ASSERT_FALSE(keys[0].isEmpty());
    ASSERT_FALSE(keys[1].isEmpty());
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(one("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = " + keys[0]), QStringLiteral("Twin 0"));
    EXPECT_EQ(one("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = " + keys[1]), QStringLiteral("Twin 1"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEMS WHERE IDNO IN (" + keys[0] + ", " + keys[1] + ")"),
              QStringLiteral("2"));
    DM = other;
    second.reset();
    DM = first;
}

TEST_F(EditNewLibTest, LayoutFileOfTheLibraryGivesThePages)
{
    QFile frm(DM->LibraryDataFolder() + QStringLiteral("INVENTORY.frm"));
    ASSERT_TRUE(frm.open(QIODevice::WriteOnly));
    frm.write("[MAIN_DB]\nMain=2,1\n[COPY_DB]\nUnit=3\n");
    frm.close();
    TEditNewLibForm f;
    prepareAddItem(f);
    f.FormShow();
    frm.remove();
    EXPECT_EQ(f.DataFields(), (QStringList{"ITEM_NAME", "IDNO"}));
    EXPECT_EQ(f.CopyDataFields(), (QStringList{"BARCODE"}));
    ASSERT_EQ(f.PageControl1->count(), 2);
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("Unit"));
    EXPECT_NE(f.BarcodeEd, nullptr);
    EXPECT_NE(f.TitleEd, nullptr);
}

} // namespace
