// Kit records, default barcodes and kit membership over a real library.
#include "Kits.h"
#include "ProbeWindow.h"
#include "WindowRegistry.h"
#include "test_lost_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

class KitsTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        // With this prefix and length kit 42 gets K00042; the barcodes expected in these tests
        // depend on both settings.
        dm->BasketBarcodePrefix = "K";
        dm->BasketBarcodeLength = 5;
    }
};

TEST_F(KitsTest, NewKitGetsItsOwnDefaultBarcodeAndTakenOnesAreRefused)
{
    // The second value is the barcode; left empty, it makes AddKit build the default one from the
    // new kit's number.
    const int a = AddKit({"Survey kit", "", "", "", "", ""});
    ASSERT_GT(a, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT KIT_BARCODE FROM KITS WHERE KIT_ID=%1").arg(a)),
              QStringLiteral("K%1").arg(a, 5, 10, QLatin1Char('0')));
    // A typed barcode that a unit or another kit has is refused on add and on edit.
    for (const char *taken : {"B101", "K"}) {
        // "K" stands for the default barcode of the first kit, read from the table because its
        // number is not known beforehand. The query needs no WHERE, as there is just one kit at
        // this point.
        const QString b = QString(taken) == "K" ? value("SELECT KIT_BARCODE FROM KITS") : QString(taken);
        DialogScript s;
        s.expect("is already used");
        EXPECT_EQ(AddKit({"Other", b, "", "", "", ""}), -1);
    }
    // Both refused calls must leave no row behind.
    EXPECT_EQ(count("SELECT KIT_ID FROM KITS"), 1);
    const int b = AddKit({"Second", "MYKIT", "", "", "", ""});
    {
        DialogScript s;
        s.expect("is already used");
        EXPECT_FALSE(EditKit(b, {"Second",
                                 value(QStringLiteral("SELECT KIT_BARCODE FROM KITS WHERE KIT_ID=%1").arg(a)),
                                 "", "", "", ""}));
    }
    EXPECT_TRUE(EditKit(b, {"Second", "MYKIT", "n", "", "", ""})); // its own barcode is free for it
    EXPECT_EQ(value(QStringLiteral("SELECT KIT_BARCODE FROM KITS WHERE KIT_ID=%1").arg(b)), "MYKIT");
}

TEST_F(KitsTest, DefaultBarcodeStepsAroundTakenOnes)
{
    sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (900, 'x', 'K00042')");
    sql("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (300, 1, '900042')");
    // K00042 belongs to kit 900. Putting 9 in place of the first character gives 900042, which
    // unit 300 has, so the second character becomes 9 as well: 990042.
    EXPECT_EQ(DefaultKitBarcode(42), "990042"); // K -> 9 taken by a unit, then the second character
    // A number longer than five digits keeps its last five, so 1234567 ends as 34567 behind the
    // prefix.
    EXPECT_EQ(DefaultKitBarcode(1234567), "K34567");
    EXPECT_EQ(DefaultKitBarcode(0), "");
}

TEST_F(KitsTest, MembershipAddRemoveAndPerMemberQuantity)
{
    dm->UseQuantity = true;
    dm->SetMainFields();
    // All five pieces are out, so the unit counts as loaned when it is added below.
    sql("UPDATE ITEMS SET ITEM_TYPE='INVENTORY', TOTAL_QTY=5, LOANED_QTY=5, LOANED='Y' WHERE ID=101");
    const int kit = AddKit({"Kit", "", "", "", "", ""});
    EXPECT_EQ(AddItemToKit(kit, 101, 3), TKitAdd::Added); // loaned: no question with quantities
    EXPECT_EQ(value("SELECT KIT_ID || '/' || KIT_QTY FROM ITEMS WHERE ID=101"),
              QStringLiteral("%1/3").arg(kit));
    {
        DialogScript s;
        s.expect("already in this kit");
        EXPECT_EQ(AddItemToKit(kit, 101, 1), TKitAdd::AlreadyIn);
    }
    // The total of 5 is the upper limit: 9 is refused and 4 is stored.
    EXPECT_FALSE(ChangeKitQty(101, 9));
    EXPECT_TRUE(ChangeKitQty(101, 4));
    const int other = AddKit({"Other", "", "", "", "", ""});
    {
        DialogScript s;
        s.answer(mrNo, "already belongs to kit");
        // Answering No leaves the unit in its first kit.
        EXPECT_EQ(AddItemToKit(other, 101, 1), TKitAdd::Cancelled);
    }
    RemoveItemFromKit(101);
    // Removal clears the membership but keeps the quantity, so the 4 set above is still there.
    EXPECT_EQ(value("SELECT COALESCE(KIT_ID, 0) || '/' || KIT_QTY FROM ITEMS WHERE ID=101"), "0/4");
}

TEST_F(KitsTest, ForcedReturnClosesLoansLikeACheckInWithoutFineOrKitChange)
{
    // 102 is out, overdue, as the only member of kit `old` lent.
    dm->UseFines = true;
    // Three days overdue at 0.5 a day would come to 1.5, so a return that charged fines would add
    // a row to FINES.
    dm->FineType = 1; // per day
    dm->FineAmount = 0.5;
    const int old = AddKit({"Old", "", "", "", "", ""});
    sql(QStringLiteral("UPDATE KITS SET LOANED='Y' WHERE KIT_ID=%1").arg(old));
    sql(QStringLiteral("UPDATE ITEMS SET LOANED='Y', KIT_ID=%1, KIT_ID_LOAN=%1 WHERE ID=102").arg(old));
    sql(QStringLiteral(
            "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, NOTES, OUT_QTY, IN_QTY, DUEDATE, KIT_ID) "
            "VALUES (1, 102, 1, 101, 'x', 1, 0, CURRENT_DATE - 3, %1)")
            .arg(old));
    // Counted beforehand, so that fines already in the library do not affect the comparison at the
    // end.
    const int fines = count("SELECT ID FROM FINES");
    const int kit = AddKit({"Kit", "", "", "", "", ""});
    {
        DialogScript s;
        // Two questions come in this order: moving the unit out of its old kit, then forcing the
        // return of its open loan.
        s.answer(mrYes, "already belongs to kit");
        s.answer(mrYes, "force the return");
        EXPECT_EQ(AddItemToKit(kit, 102, 1), TKitAdd::Added);
    }
    // The loan is found by its new return date, and its note has changed from 'x' to the forced
    // return's text.
    EXPECT_EQ(value("SELECT NOTES FROM LOAN WHERE RETURNDATE=CURRENT_DATE AND RETURNTIME IS NOT NULL"),
              "fixed return");
    EXPECT_EQ(value("SELECT COALESCE(LOANED, '') || '|' || KIT_ID FROM ITEMS WHERE ID=102"),
              QStringLiteral("N|%1").arg(kit));
    // The desk's check-in wrote the return's LOG row.
    EXPECT_EQ(count("SELECT OPERATION FROM LOG WHERE OPERATION='Check In' AND NOTES LIKE '%Forced Return%'"),
              1);
    EXPECT_EQ(value("SELECT COALESCE(KIT_ID_LOAN, 0) FROM ITEMS WHERE ID=102"), "0");
    // No fine, and the kit it was lent under is left as it was.
    EXPECT_EQ(count("SELECT ID FROM FINES"), fines);
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM KITS WHERE KIT_ID=%1").arg(old)), "Y");
}

TEST_F(KitsTest, KitOutCannotBeDeletedOtherwiseMembersAreReleased)
{
    const int kit = AddKit({"Kit", "", "", "", "", ""});
    // KIT_ID is membership, while KIT_ID_LOAN names the kit the unit was lent under. The second
    // one is what blocks the deletion here.
    sql(QStringLiteral("UPDATE ITEMS SET KIT_ID=%1, KIT_QTY=2, KIT_ID_LOAN=%1 WHERE ID=101").arg(kit));
    {
        DialogScript s;
        s.expect("is checked out and cannot be deleted");
        EXPECT_FALSE(DeleteKit(kit));
    }
    sql("UPDATE ITEMS SET KIT_ID_LOAN=NULL");
    {
        DialogScript s;
        s.answer(mrYes, "DELETE kit :Kit ?");
        EXPECT_TRUE(DeleteKit(kit));
    }
    // The unit outlives its kit: the membership is cleared and the quantity of 2 stays.
    EXPECT_EQ(value("SELECT COALESCE(KIT_ID, 0) || '/' || KIT_QTY FROM ITEMS WHERE ID=101"), "0/2");
    EXPECT_EQ(count("SELECT OPERATION FROM LOG WHERE OPERATION='Delete Kit'"), 1);
}

TEST_F(KitsTest, WindowAddsKitAndUnitByBarcode)
{
    TEditBasketsForm w;
    w.show();
    {
        DialogScript s;
        s.form(
            [](QDialog *d) {
                // The cast relies on the class name passed to form() below, which must match the
                // dialog that opens.
                static_cast<TBasketEditForm *>(d)->Edit1->setText("Field kit");
                return int(mrOk);
            },
            "TBasketEditForm");
        w.BitBtn21Click();
    }
    ASSERT_EQ(w.Kits->RecordCount(), 1);
    EXPECT_EQ(w.Kits->FieldByName("KIT_NAME")->AsString(), "Field kit");
    w.Edit1->setText("B201");
    // Calling the timer's handler directly runs the barcode search without waiting for the delay
    // after typing.
    w.Timer1Timer();
    EXPECT_EQ(w.ItemId, "201");
    w.BitBtn2Click();
    EXPECT_EQ(w.KitItems->RecordCount(), 1);
    {
        DialogScript s;
        s.answer(mrYes, "delete selected item from the kit");
        w.BitBtn3Click();
    }
    EXPECT_EQ(w.KitItems->RecordCount(), 0);
}

TEST_F(KitsTest, WindowLookupSelectAutoAddingChangeQtyAndHandOff)
{
    dm->UseQuantity = true;
    dm->SetMainFields();
    sql("UPDATE ITEMS SET ITEM_TYPE='INVENTORY', TOTAL_QTY=5, LOANED_QTY=0");
    const int kit = AddKit({"Bench kit", "", "", "", "", ""});
    ASSERT_GT(kit, 0);
    TEditBasketsForm w;
    w.show();
    // Look-up: Select writes the barcode without starting the barcode search.
    w.ItemFindCB->setText("dri");
    w.BitBtn6Click();
    ASSERT_EQ(w.Lookup->RecordCount(), 2);
    // Record numbers start at 1, so this is the second of the two units found.
    w.Lookup->SetRecNo(2);
    w.BitBtn8Click();
    EXPECT_EQ(w.ItemId, "102");
    EXPECT_EQ(w.Edit1->text(), "B102");
    // A running timer here would search again for the barcode that Select has just written.
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.QtyLabel->text(), "of 5");
    w.QtyUpDown->setValue(3);
    w.BitBtn2Click();
    EXPECT_EQ(value("SELECT KIT_ID || '/' || KIT_QTY FROM ITEMS WHERE ID=102"), QString::number(kit) + "/3");
    // Typing restarts the single-shot search; with Auto Adding the found unit joins at once.
    w.AutoAddCB->setChecked(true);
    w.Edit1->setText("B20");
    EXPECT_TRUE(w.Timer1->isActive());
    w.Edit1->setText("B201");
    EXPECT_TRUE(w.Timer1->isActive());
    w.Timer1Timer();
    // The search stops its own timer, so one pause in typing leads to one search and one added
    // unit.
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(value("SELECT KIT_ID FROM ITEMS WHERE ID=201"), QString::number(kit));
    EXPECT_EQ(w.KitItems->RecordCount(), 2);
    // Change Qty through its dialog, bounded by the unit's total.
    w.KitItems->First(); // unit 102
    {
        DialogScript s;
        s.form(
            [](QDialog *d) {
                auto *f = static_cast<TChangeQtyForm *>(d);
                EXPECT_EQ(f->QtyUpDown->value(), 3);
                EXPECT_EQ(f->QtyLabel->text(), "of 5");
                // The spin box clamps to its maximum, so 9 becomes 5 and that is the quantity
                // saved.
                f->QtyUpDown->setValue(9); // beyond the total: held at 5
                return int(mrOk);
            },
            "TChangeQtyForm");
        w.BitBtn9Click();
    }
    EXPECT_EQ(value("SELECT KIT_QTY FROM ITEMS WHERE ID=102"), "5");
    // Labels get the kits and the current kit.
    TProbeWindow *probe = nullptr;
    RegisterWindow("TLabelForm", [&probe](QWidget *o) { return probe = new TProbeWindow("TLabelForm", o); });
    QString handed;
    {
        DialogScript s;
        s.form([&](QDialog *d) {
            // The properties are read while the dialog is still open and copied into a string that
            // outlives it.
            handed = d->property("SQLQuery0").toString() + "|" + d->property("KeyValue").toString() + "|" +
                     d->property("LabelCategory").toString();
            return int(mrOk);
        });
        w.LabelsCB->setCurrentIndex(0);
        w.LabelsCBClick();
    }
    // The registered function holds a reference to the local probe, so it must be gone before this
    // test returns.
    UnregisterWindow("TLabelForm");
    EXPECT_EQ(handed, "SELECT * FROM KITS|" + QString::number(kit) + "|KITS");
}

TEST_F(KitsTest, WindowNavigatorFirstLayoutAndSavedPlacement)
{
    // Two-digit numbers make name order match number order, so "Kit 40" is the last record; 40
    // kits also give the grid something to scroll.
    for (int i = 1; i <= 40; ++i)
        ASSERT_GT(AddKit({QStringLiteral("Kit %1").arg(i, 2, 10, QLatin1Char('0')), "", "", "", "", ""}), 0);
    {
        TEditBasketsForm w;
        w.show();
        EXPECT_TRUE(w.Timer2->isActive());
        w.showNormal(); // no placement yet: the window opened maximized
        w.resize(1600, 700);
        QCoreApplication::processEvents();
        // Run by hand, as the first layout would otherwise wait for the timer; it must also stop
        // that timer so that the panes are not split again.
        w.Timer2Timer();
        EXPECT_FALSE(w.Timer2->isActive());
        const QList<int> sizes = w.Splitter1->sizes();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_LE(qAbs(sizes[0] - sizes[1]), 12); // the members' pane takes half

        // Button 3 goes to the last kit and 0 to the first; 2 and 1 page down and up.
        w.NavigatorClick(3);
        EXPECT_EQ(w.RecNoLabel->text(), "40/40");
        EXPECT_EQ(w.Kits->FieldByName("KIT_NAME")->AsString(), "Kit 40");
        w.NavigatorClick(0);
        EXPECT_EQ(w.RecNoLabel->text(), "1/40");
        // The page buttons scroll the grid and leave the current kit alone.
        QScrollBar *bar = w.DBGrid1->verticalScrollBar();
        // With nothing to scroll, the page button checks below could not succeed.
        ASSERT_GT(bar->maximum(), 0);
        w.NavigatorClick(2);
        EXPECT_GT(bar->value(), 0);
        EXPECT_EQ(w.RecNoLabel->text(), "1/40");
        w.NavigatorClick(1);
        EXPECT_EQ(bar->value(), 0);

        // Neither value is a default, so finding both in the second window shows that they were
        // saved when this one closed.
        w.DBGrid1->setColumnWidth(1, 333);
        w.resize(1500, 900);
        w.done(mrOk);
    }
    TEditBasketsForm again;
    again.show();
    EXPECT_EQ(again.DBGrid1->columnWidth(1), 333);
    EXPECT_EQ(again.size(), QSize(1500, 900));
}
