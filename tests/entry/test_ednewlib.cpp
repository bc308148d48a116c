/*
 * Drives the item editor TEditNewLibForm through its own fields and button handlers, then checks
 * with SQL what reached the library database. A test opens query results on the global DM, lends
 * those data sets to the form, calls FormShow (or shows the real window), types into the boxes and
 * clicks. Since the form and the SQL helper both work through DM, the session DM points to decides
 * which connection is used. Dialogs that a click would open are answered by a DialogScript, which
 * has to be filled before that click. A derived fixture switches DM to quantity mode and replaces
 * the two quantity windows with probes that expose what the editor passed to them.
 */
#include "ItemEditor.h"

#include "Clock.h"
#include "HttpFetch.h"
#include "ItemExistsDialog.h"
#include "ProbeWindow.h"
#include "ServerProxy.h"
#include "TdmFixture.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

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
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
        // here; otherwise start() would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        start();
    }
    // Gives the first field of the first row as text, and a null QString when there is no row. It
    // runs on TmpClientDataSet2, a data set that no form here is given, so it can be called while
    // an editor is still open on ClientDataSet11, ClientDataSet3 or TmpClientDataSet.
    QString one(const QString &sql)
    {
        DM->ExecQueryTmp2(sql);
        return DM->TmpClientDataSet2->IsEmpty() ? QString() : DM->TmpClientDataSet2->Fields(0)->AsString();
    }
    // Finds the box through the form's column list, so the form must have been shown first. The
    // result is null when the section lacks the column or its control is not a QLineEdit; the
    // callers use it unchecked, so they should name plain text fields.
    QLineEdit *box(TEditNewLibForm &f, TEntrySection s, const QString &name)
    {
        const TEntryColumn *c = f.Pages()->FindColumn(s, name);
        return c ? qobject_cast<QLineEdit *>(c->Control) : nullptr;
    }
    // The inventory window's Add Item hand-over.
    void prepareAddItem(TEditNewLibForm &f)
    {
        // ROWS 0 returns no rows but still describes the columns, which gives the form the fields
        // of both tables with nothing filled in.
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
    // Runs one complete add and returns the IDNO of the new item. The key is empty if no item was
    // added, so callers whose later SQL is built from it assert on it first.
    QString addItem(const QString &title, const QString &barcode)
    {
        TEditNewLibForm f;
        prepareAddItem(f);
        f.FormShow();
        box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(title);
        box(f, TEntrySection::Copy, QStringLiteral("BARCODE"))->setText(barcode);
        f.BitBtn1Click();
        // ASSERT macros need a function returning void, so this helper can only use EXPECT. The
        // status bar text is added because the form reports there why a save did not go through.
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
    // The answer is queued before the save, since the dialog opens inside BitBtn1Click. Choosing
    // Actions[0] adds the unit to the item that already has this title.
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
    // Leaving out ED-1 and blank codes leaves just the unit added without typing. A NULL barcode
    // would not pass the <> tests either, so a count of 1 proves that a real default was stored.
    EXPECT_EQ(
        one("SELECT COUNT(*) FROM ITEMS WHERE IDNO = " + idno + " AND BARCODE <> 'ED-1' AND BARCODE <> ''"),
        QStringLiteral("1"));
    // The new copy with a typed barcode, saved with the window's own button: the
    // barcode check must not lose the existing item the copy belongs to.
    script.form(
        [](QDialog *d) {
            static_cast<TAddItemForm *>(d)->Actions[0]->setChecked(true);
            return int(mrOk);
        },
        QStringLiteral("TAddItemForm"));
    {
        TEditNewLibForm f;
        prepareAddItem(f);
        // This round shows the real window and sends a mouse click, so the focus and click events
        // of the button take part, unlike a direct call of BitBtn1Click.
        f.show();
        box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(QStringLiteral("Cordless Drill"));
        box(f, TEntrySection::Copy, QStringLiteral("BARCODE"))->setText(QStringLiteral("ED-COPY"));
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        EXPECT_EQ(f.result(), int(QDialog::Accepted)) << f.StatusBar2->currentMessage().toStdString();
    }
    EXPECT_EQ(one("SELECT IDNO FROM ITEMS WHERE BARCODE = 'ED-COPY'"), idno);
    EXPECT_EQ(one("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'Cordless Drill'"), QStringLiteral("1"));

    // Edit: a 300-character title is cut to 247 characters and "...".
    DM->ExecQuery(QStringLiteral("SELECT IDNO FROM INVENTORY ORDER BY IDNO"));
    // The grid data set must stand on its last row before Next is pressed. The query sorts by IDNO
    // and the drill is the newest item, so Last() should land on it; the assertion below confirms
    // that.
    DM->ClientDataSet1->Last();
    ASSERT_EQ(DM->ClientDataSet1->FieldByName(QStringLiteral("IDNO"))->AsString(), idno);
    DM->ExecQuery3("SELECT * FROM INVENTORY WHERE IDNO = " + idno);
    TEditNewLibForm f;
    f.DbName = INVENTORY;
    // Two data sets are at work: ClientDataSet3 holds the one row being edited, while
    // ClientDataSet1 is the list that Next steps through.
    f.ADataset = DM->ClientDataSet3;
    f.GridDS = DM->ClientDataSet1;
    f.GridKeyField = QStringLiteral("IDNO");
    f.FormShow();
    box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(QString(300, QLatin1Char('x')));
    // Next saves first and then moves. With no row left to move to, the form stays on this record
    // and reloads it, so the box that held 300 characters now shows the stored 247 + 3 = 250.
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
    // Sets the form up to add units to an existing item. With IsLibDb off, ITEMS is the main
    // table, which is why BARCODE is looked up in the Main section here and not in Copy. Idno0
    // names the item that the new units belong to.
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
        // The heading is cut as well: a title of 61 characters shows its first 60 and then three
        // dots.
        EXPECT_EQ(f.Label3->text(), QString(60, QLatin1Char('t')) + QStringLiteral("..."));
        box(f, TEntrySection::Main, QStringLiteral("BARCODE"))->setText(QStringLiteral("LD-1"));
        f.BitBtn1Click();
        EXPECT_TRUE(f.WasError);
        EXPECT_NE(f.result(), int(QDialog::Accepted));
    }
    TEditNewLibForm f;
    unitEditor(f);
    // Three units are saved in one go. The typed LD-2 can go to one of them only, so the other two
    // get default codes. Together with LD-1 from the start that makes 1 + 3 = 4 different
    // barcodes, while PRINT_ITEM is 'Y' on the three new units alone.
    f.UpDown1->setValue(3);
    box(f, TEntrySection::Main, QStringLiteral("BARCODE"))->setText(QStringLiteral("LD-2"));
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEMS WHERE IDNO = " + idno + " AND PRINT_ITEM = 'Y'"),
              QStringLiteral("3"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEMS WHERE BARCODE = 'LD-2'"), QStringLiteral("1"));
    EXPECT_EQ(one("SELECT COUNT(DISTINCT BARCODE) FROM ITEMS WHERE IDNO = " + idno), QStringLiteral("4"));
    // After a save of several units AddedKey holds the ID of the newest one, not the IDNO.
    EXPECT_EQ(f.AddedKey, one("SELECT MAX(ID) FROM ITEMS WHERE IDNO = " + idno));
}

TEST_F(EditNewLibTest, TwoSessionsAddingAtOnceEachGetTheirOwnRow)
{
    // A second workstation on the same library.
    TDM *first = DM;
    DialogScript script;
    // The login answer must be queued before DataModuleCreate, which asks for it while connecting.
    answerLogin(script);
    auto second = std::make_unique<TDM>();
    second->DataModuleCreate();
    // Creating the second module moves the global DM to it. Both pointers are kept so that the
    // test can switch between the sessions.
    TDM *other = DM;
    ASSERT_NE(other, first);

    QString keys[2];
    for (int i = 0; i < 2; ++i) {
        // DM is switched before the form is built, and the form is destroyed at the end of the
        // same pass, so each editor lives entirely within one session.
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
    // The second module is destroyed while DM points to it. Afterwards DM goes back to the first
    // one, which the fixture's teardown expects to find.
    DM = other;
    second.reset();
    DM = first;
}

TEST_F(EditNewLibTest, LayoutFileOfTheLibraryGivesThePages)
{
    // The folder and file name are joined without a separator, so LibraryDataFolder() has to end
    // with one.
    QFile frm(DM->LibraryDataFolder() + QStringLiteral("INVENTORY.frm"));
    ASSERT_TRUE(frm.open(QIODevice::WriteOnly));
    // The numbers pick columns and their order is kept: 2,1 gives ITEM_NAME and then IDNO, and 3
    // under COPY_DB gives BARCODE. Each key becomes the caption of a page, so "Unit" is the second
    // tab.
    frm.write("[MAIN_DB]\nMain=2,1\n[COPY_DB]\nUnit=3\n");
    frm.close();
    TEditNewLibForm f;
    prepareAddItem(f);
    f.FormShow();
    // The layout is read during FormShow, so the file can go now. Removing it before the
    // assertions below keeps it from changing the pages in other tests if one of them fails.
    frm.remove();
    EXPECT_EQ(f.DataFields(), (QStringList{"ITEM_NAME", "IDNO"}));
    EXPECT_EQ(f.CopyDataFields(), (QStringList{"BARCODE"}));
    ASSERT_EQ(f.PageControl1->count(), 2);
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("Unit"));
    EXPECT_NE(f.BarcodeEd, nullptr);
    EXPECT_NE(f.TitleEd, nullptr);
}

TEST_F(EditNewLibTest, SaveAndNextInAddModeClearsOrKeepsTheForm)
{
    DM->ExecQuery(QStringLiteral("SELECT * FROM INVENTORY"));
    TEditNewLibForm f;
    prepareAddItem(f);
    f.GridDS = DM->ClientDataSet1;
    f.FormShow();
    ASSERT_TRUE(f.CheckBox1->isChecked()); // "Clear Form" ticked in add mode
    QLineEdit *title = box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"));
    QLineEdit *code = box(f, TEntrySection::Copy, QStringLiteral("BARCODE"));
    title->setText(QStringLiteral("Hedge Trimmer"));
    code->setText(QStringLiteral("HT-1"));
    f.NextBtnClick(f.NextBtn);
    EXPECT_EQ(f.StatusBar2->currentMessage(), QStringLiteral("New record added."));
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_TRUE(code->text().isEmpty());
    // AddedKey is overwritten by the next save, so the key is copied after each one.
    const QString first = f.AddedKey;

    // Unticked: the typed values stay for the next record.
    f.CheckBox1->setChecked(false);
    title->setText(QStringLiteral("Leaf Blower"));
    f.NextBtnClick(f.NextBtn);
    EXPECT_EQ(title->text(), QStringLiteral("Leaf Blower"));
    const QString second = f.AddedKey;
    // Left in the box, this code would already belong to a unit, and a taken barcode is refused.
    code->clear(); // the box shows the default barcode just given
    // The same title again: another item, chosen in "Item Exists".
    DialogScript script;
    script.form(
        [](QDialog *d) {
            // Actions[1] creates a separate item with the same title, where Actions[0] would add a
            // unit to the existing one. Hence two "Leaf Blower" rows are expected below, and still
            // one unit under the second key.
            static_cast<TAddItemForm *>(d)->Actions[1]->setChecked(true);
            return int(mrOk);
        },
        QStringLiteral("TAddItemForm"));
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), int(QDialog::Accepted));

    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(one("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = " + first), QStringLiteral("Hedge Trimmer"));
    EXPECT_EQ(one("SELECT BARCODE FROM ITEMS WHERE IDNO = " + first), QStringLiteral("HT-1"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME = 'Leaf Blower'"), QStringLiteral("2"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM ITEMS WHERE IDNO = " + second), QStringLiteral("1"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Add Record' AND NOTES LIKE '%Leaf Blower%'"),
              QStringLiteral("2"));
}

class EditNewLibQtyTest : public EditNewLibTest {
protected:
    void SetUp() override
    {
        EditNewLibTest::SetUp();
        if (HasFatalFailure())
            return;
        // SetMainFields is called after each change of UseQuantity, here and in TearDown, so that
        // the field setup follows the flag.
        DM->UseQuantity = true;
        DM->SetMainFields();
        // The editor opens these windows by class name, so a probe registered under that name
        // takes their place. The lambda copies only the pointer, which stays valid because it
        // refers to a string literal.
        for (const char *cls : {"TSetQtyForm", "TQtyHistForm"})
            RegisterWindow(QLatin1String(cls),
                           [cls](QWidget *owner) { return new TProbeWindow(QLatin1String(cls), owner); });
    }
    void TearDown() override
    {
        UnregisterWindow(QStringLiteral("TSetQtyForm"));
        UnregisterWindow(QStringLiteral("TQtyHistForm"));
        // TearDown also runs when SetUp failed, and then DM may be null. The mode is put back
        // before the base teardown, while the session still exists.
        if (DM) {
            DM->UseQuantity = false;
            DM->SetMainFields();
        }
        EditNewLibTest::TearDown();
    }
    // The inventory window's Edit on an item with its unit.
    void prepareEdit(TEditNewLibForm &f, const QString &idno)
    {
        // Opens the item's row and its units in separate data sets, since the form keeps both open
        // together. IsNewRecord is left alone, so this is an edit, and the totals are read-only
        // because they change through the quantity button.
        DM->ExecQuery3("SELECT * FROM INVENTORY WHERE IDNO = " + idno);
        DM->ExecQueryTmp("SELECT * FROM ITEMS WHERE IDNO = " + idno);
        f.DbName = INVENTORY;
        f.ADataset = DM->ClientDataSet3;
        f.ACopyDataset = DM->TmpClientDataSet;
        f.GridKeyField = QStringLiteral("IDNO");
        f.ATitle = QStringLiteral("Extension Cord");
        f.ReadOnlyFields << QStringLiteral("ID") << QStringLiteral("IDNO") << QStringLiteral("TOTAL_QTY")
                         << QStringLiteral("LOANED_QTY") << QStringLiteral("ITEM_TYPE");
        f.FormShow();
    }
};

TEST_F(EditNewLibQtyTest, AddsAStockItemWithItsInitialQuantityAndChangesIt)
{
    QString idno;
    {
        TEditNewLibForm f;
        prepareAddItem(f);
        f.FormShow();
        // isHidden reads the widget's own flag and works even if the window is not on screen,
        // whereas isVisible would also need all its parents to be shown.
        ASSERT_FALSE(f.QtyPanel->isHidden());
        EXPECT_TRUE(f.BitBtn6->isHidden()); // no quantity change before the unit exists
        f.ItemTypeI->click();
        EXPECT_FALSE(f.UpDown3->isHidden());
        f.UpDown3->setValue(10);
        box(f, TEntrySection::Main, QStringLiteral("ITEM_NAME"))->setText(QStringLiteral("Extension Cord"));
        box(f, TEntrySection::Copy, QStringLiteral("BARCODE"))->setText(QStringLiteral("EC-1"));
        f.BitBtn1Click();
        ASSERT_EQ(f.result(), int(QDialog::Accepted));
        idno = f.AddedKey;
    }
    const QString id = one("SELECT ID FROM ITEMS WHERE IDNO = " + idno);
    // COALESCE is needed because joining a NULL with || makes the whole text NULL.
    EXPECT_EQ(one("SELECT ITEM_TYPE || '/' || TOTAL_QTY || '/' || COALESCE(LOANED_QTY, 0) || '/' || LOANED "
                  "FROM ITEMS WHERE ID = " +
                  id),
              QStringLiteral("INVENTORY/10/0/N"));
    EXPECT_EQ(
        one("SELECT QTY || '/' || IS_INIT || '/' || COMMENTS || '/' || TR_DATE FROM QTY WHERE ID = " + id),
        QStringLiteral("10/Y/initial quantity/") + Clock::today().toString(Qt::ISODate));

    // Four units go out meanwhile: the change reads the stored counts, and a
    // decrease of 8 stops at the 4 on loan.
    DM->DeleteOrUpdateQuery("UPDATE ITEMS SET LOANED_QTY = 4 WHERE ID = " + id);
    TEditNewLibForm f;
    prepareEdit(f, idno);
    EXPECT_EQ(f.IQtyLabel->text(), QStringLiteral("Total Qty : 10"));
    EXPECT_TRUE(f.ItemTypeI->isChecked());
    EXPECT_FALSE(f.ItemTypeRG->isEnabled());
    QString shown;
    DialogScript script;
    script.form([&](QDialog *d) {
        shown = static_cast<TProbeWindow *>(d)->Cls;
        EXPECT_EQ(d->property("TotalQty").toInt(), 10);
        // The lowest allowed change is the units on loan minus the total: 4 - 10 = -6. The -8 set
        // below is therefore cut to -6, which leaves 10 - 6 = 4. All four are then on loan, so
        // LOANED turns to 'Y'.
        EXPECT_EQ(d->property("MinAmount").toInt(), -6);
        EXPECT_EQ(d->property("Amount").toInt(), 1);
        EXPECT_EQ(d->property("Barcode").toString(), QStringLiteral("EC-1"));
        EXPECT_EQ(d->property("ItemName").toString(), QStringLiteral("Extension Cord"));
        d->setProperty("Amount", -8);
        // The apostrophe checks that the comment reaches the QTY table unbroken.
        d->setProperty("Comment", QStringLiteral("two cut, it's worn"));
        return int(mrOk);
    });
    f.BitBtn6Click();
    EXPECT_EQ(shown, QStringLiteral("TSetQtyForm"));
    EXPECT_EQ(f.IQtyLabel->text(), QStringLiteral("Total Qty : 4"));
    EXPECT_EQ(one("SELECT TOTAL_QTY || '/' || LOANED FROM ITEMS WHERE ID = " + id), QStringLiteral("4/Y"));
    // The table already holds the initial quantity row, so the newest ID0 is taken to read the
    // change itself. Its IS_INIT is NULL, shown here as '-'.
    EXPECT_EQ(one("SELECT QTY || '/' || COALESCE(IS_INIT, '-') || '/' || COMMENTS FROM QTY WHERE ID = " + id +
                  " ORDER BY ID0 DESC ROWS 1"),
              QStringLiteral("-6/-/two cut, it's worn"));

    // Saving the editor afterwards keeps the changed total.
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    // The editor was opened when the total was 10. Had the save written that old value back, the
    // change made through the button would be lost.
    EXPECT_EQ(one("SELECT TOTAL_QTY FROM ITEMS WHERE ID = " + id), QStringLiteral("4"));

    // The history window opens on the unit.
    script.form([&](QDialog *d) {
        EXPECT_EQ(d->property("Id").toString(), id);
        EXPECT_EQ(d->property("Item").toString(), QStringLiteral("Extension Cord"));
        EXPECT_EQ(d->property("Barcode").toString(), QStringLiteral("EC-1"));
        return int(mrOk);
    });
    f.BitBtn7Click();
    // The checks in the script run only if the dialog opens, so an empty queue proves that they
    // did.
    EXPECT_EQ(script.remaining(), 0);
}

TEST_F(EditNewLibQtyTest, RefusesAUniqueUnitAndAChangeMadeMeanwhile)
{
    const QString idno = addItem(QStringLiteral("Work Light"), QStringLiteral("WL-1"));
    const QString id = one("SELECT ID FROM ITEMS WHERE IDNO = " + idno);
    // An item added without choosing a type is UNIQUE, and for such a unit the quantity button
    // shows a message instead of the dialog.
    ASSERT_EQ(one("SELECT ITEM_TYPE FROM ITEMS WHERE ID = " + id), QStringLiteral("UNIQUE"));
    {
        TEditNewLibForm f;
        prepareEdit(f, idno);
        DialogScript script;
        script.expect(QStringLiteral("because ITEM_TYPE is: UNIQUE!"));
        f.BitBtn6Click();
    }
    DM->DeleteOrUpdateQuery("UPDATE ITEMS SET ITEM_TYPE = 'CONSUMABLE', TOTAL_QTY = 5 WHERE ID = " + id);
    TEditNewLibForm f;
    prepareEdit(f, idno);
    DialogScript script;
    script.form([&](QDialog *d) {
        // Another workstation lends two units while the dialog is open.
        DM->DeleteOrUpdateQuery("UPDATE ITEMS SET LOANED_QTY = 2 WHERE ID = " + id);
        // When the dialog opened, 5 units were in stock and none on loan, so -5 was allowed. With
        // 2 lent meanwhile it would leave 0, below the loans, so the stored counts must be checked
        // again at the update.
        d->setProperty("Amount", -5);
        return int(mrOk);
    });
    script.expect(QStringLiteral("not changed"));
    f.BitBtn6Click();
    EXPECT_EQ(one("SELECT TOTAL_QTY FROM ITEMS WHERE ID = " + id), QStringLiteral("5"));
    // Changes are stored with a NULL IS_INIT, so a count of 0 shows that the refused one left no
    // history row either.
    EXPECT_EQ(one("SELECT COUNT(*) FROM QTY WHERE ID = " + id + " AND IS_INIT IS NULL"), QStringLiteral("0"));
}

TEST_F(EditNewLibTest, SelectFileLinksAndTheInternetDay)
{
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("manual.pdf"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at once. Only
    // its existence matters here.
    QFile(doc).open(QIODevice::WriteOnly);
    QString chosen = doc;

    // A unit with LINK1: the link box gets the plain path; a file that is
    // not there empties it.
    const QString idno = addItem(QStringLiteral("Chain Saw"), QStringLiteral("CS-1"));
    DM->ExecQuery11("SELECT * FROM ITEMS WHERE IDNO = " + idno);
    TEditNewLibForm f;
    f.ADataset = DM->ClientDataSet11;
    f.IsLibDb = false;
    f.GridKeyField = QStringLiteral("ID");
    // Stands in for the file dialog. It captures the variable by reference, so assigning to chosen
    // changes what the next click returns.
    f.ChooseFile = [&](QWidget *, const QString &, const QString &) { return chosen; };
    f.show();
    ASSERT_NE(f.Link1Ed, nullptr);
    EXPECT_FALSE(f.Link1Btn->isHidden());
    f.Link1Btn->click();
    EXPECT_EQ(qobject_cast<QLineEdit *>(f.Link1Ed)->text(), doc);
    chosen = dir.filePath(QStringLiteral("gone.pdf"));
    f.Link1Btn->click();
    EXPECT_TRUE(qobject_cast<QLineEdit *>(f.Link1Ed)->text().isEmpty());

    // Select File writes into the box focused last, never the barcode box.
    chosen = doc;
    DialogScript script;
    f.LastFocusedEdit = nullptr;
    script.expect(QStringLiteral("Please, select edit control first!"));
    f.BitBtn5Click();
    f.activateWindow();
    // Lets the window activation be processed before the focus is set below; without an active
    // window the box may not receive it.
    QCoreApplication::processEvents();
    const TEntryColumn *notes = nullptr;
    // Takes the first plain text box that is neither the barcode nor a link box, whatever layout
    // is in use.
    for (const TEntryColumn &c : f.Pages()->Columns())
        if (c.Kind == TEntryControlKind::EditBox && c.Control != f.BarcodeEd && c.Control != f.Link1Ed &&
            c.Control != f.Link2Ed && !notes)
            notes = &c;
    ASSERT_NE(notes, nullptr);
    // A control on a tab that is not current is hidden and cannot take the focus, so its page is
    // brought to the front first.
    f.PageControl1->setCurrentIndex(notes->Page);
    notes->Control->setFocus();
    // The box is remembered when the mouse enters the button, because the click itself may move
    // the focus away. With the barcode box focused, the same step leaves no target, so a file path
    // cannot overwrite the code.
    f.BitBtn5MouseEnter();
    ASSERT_EQ(f.LastFocusedEdit, notes->Control);
    f.BitBtn5Click();
    EXPECT_EQ(qobject_cast<QLineEdit *>(notes->Control)->text(), doc);
    f.PageControl1->setCurrentIndex(f.BarcodePg);
    f.BarcodeEd->setFocus();
    f.BitBtn5MouseEnter();
    EXPECT_EQ(f.LastFocusedEdit, nullptr);

    // The day of internet use is noted at closing, with any button.
    DM->DeleteOrUpdateQuery(QStringLiteral("UPDATE OPTIONS SET LASTINETACCESS = NULL"));
    THttpRequest r;
    r.Url = QStringLiteral("http://127.0.0.1:1/");
    r.ConnectTimeoutSecs = 60;
    // The outcome of the request is ignored: the attempt alone has to set the flag that the form
    // looks at when it closes.
    HttpFetch(r);
    ASSERT_TRUE(InternetWasUsed());
    f.BitBtn2->click();
    // Joining with an empty text makes the database format the date, so the comparison does not
    // depend on how the data set formats dates.
    EXPECT_EQ(one("SELECT LASTINETACCESS || '' FROM OPTIONS"), Clock::today().toString(Qt::ISODate));
}

TEST_F(EditNewLibTest, CoverFromTheCacheOnlyWhenItIsAPicture)
{
    const QString idno = addItem(QStringLiteral("Pruning Saw"), QStringLiteral("PS-1"));
    DM->DeleteOrUpdateQuery("UPDATE INVENTORY SET ISBN = '0-306-40615-2', IMAGE = NULL WHERE IDNO = " + idno);
    const int mode = DM->CoverImgMode;
    DM->CoverImgMode = 1; // no cover address: nothing is fetched
    QDir().mkpath(DM->CoverImageFolder);
    // The cache file is named after the ISBN without its hyphens: 0-306-40615-2 becomes
    // 0306406152.jpg.
    const QString cached = DM->CoverImageFolder + QStringLiteral("0306406152.jpg");
    auto open = [&](TEditNewLibForm &f) {
        DM->ExecQuery3("SELECT * FROM INVENTORY WHERE IDNO = " + idno);
        f.DbName = INVENTORY;
        f.ADataset = DM->ClientDataSet3;
        f.GridKeyField = QStringLiteral("IDNO");
        f.FormShow();
    };
    {
        QFile bad(cached);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The file has the right name, but 200 letters are no image. The form must leave both the
        // picture and PictureName empty, or a save would link the item to an unusable file.
        bad.write(QByteArray(200, 'x'));
        bad.close();
        TEditNewLibForm f;
        open(f);
        EXPECT_TRUE(f.PictureName.isEmpty());
        EXPECT_TRUE(f.Image1->pixmap().isNull());
    }
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QFile::remove(cached);
    // The same name now holds a real 8 by 8 JPEG, so the two cases differ only in the file's
    // content.
    ASSERT_TRUE(img.save(cached, "JPG"));
    TEditNewLibForm f;
    open(f);
    EXPECT_EQ(f.PictureName, QStringLiteral("0306406152.jpg"));
    EXPECT_FALSE(f.Image1->pixmap().isNull());
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    // IMAGE was set to NULL at the start, so the name found here was written by this save, which
    // also has to hand the picture itself to the server.
    EXPECT_EQ(one("SELECT IMAGE FROM INVENTORY WHERE IDNO = " + idno), QStringLiteral("0306406152.jpg"));
    EXPECT_TRUE(DM->ServerMethods1Client()->ExecItemPictureExists(QStringLiteral("0306406152.jpg")));
    // The cached file and the cover mode outlive the form, so both are put back for whatever runs
    // next.
    QFile::remove(cached);
    DM->CoverImgMode = mode;
}

} // namespace
