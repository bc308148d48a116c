// The inventory window over a real library of items, units, loans and a kit.
#include "DataModule.h"
#include "DataSetModel.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "InventoryWindow.h"
#include "ItemEditor.h"
#include "ItemExistsDialog.h"
#include "Kits.h"
#include "LayoutFiles.h"
#include "LostItems.h"
#include "Maintenance.h"
#include "Quantity.h"
#include "QuickEditGrid.h"
#include "RegisterEntry.h"
#include "RegisterInventory.h"
#include "ReportRender.h"
#include "SaveSearch.h"
#include "TdmFixture.h"
#include "TestFiles.h"
#include "UserInput.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

class LibFormTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        RegisterEntryWindows(); // the item editor
        start();
        for (const char *t : {"LOAN", "QTY", "ITEMS", "INVENTORY", "KITS", "BORROWERS"})
            dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        // Item 1 "Drill" has units 11, 12, 13; items 2..12 one unit each (10 + IDNO * 10).
        for (int i = 1; i <= 12; ++i)
            dm->DeleteOrUpdateQuery(
                QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CATEGORY) VALUES "
                               "(%1, '%2', 'Tools')")
                    .arg(i)
                    .arg(i == 1 ? QStringLiteral("Drill")
                                : QStringLiteral("Tool %1").arg(i, 2, 10, QLatin1Char('0'))));
        for (int id : {11, 12, 13})
            unit(id, 1);
        for (int i = 2; i <= 12; ++i)
            unit(10 * i + 10, i);
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME) VALUES (1, 'Ann Smith')"));
        dm->DeleteOrUpdateQuery(QStringLiteral(
            "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, DUEDATE, RETURNDATE) VALUES "
            "(1, 11, 1, 1, '2024-01-02', '2024-01-09', '2024-01-05')"));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, "
                           "DUEDATE) VALUES (2, 12, 1, 1, '2024-02-01', '2024-02-08')"));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE) VALUES (1, 'Kit', 'K1')"));
        // Keys past the rows above, as a library that gave them out itself.
        for (const char *g : {"INVENTORY_GEN", "ITEMS_GEN", "LOAN_GEN", "KITS_GEN"})
            dm->DeleteOrUpdateQuery(QStringLiteral("SET GENERATOR %1 TO 1000").arg(QLatin1String(g)));
        dm->PageSize = 5;
    }
    void unit(int id, int idno)
    {
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, LOANED, TOTAL_QTY, "
                           "LOANED_QTY) VALUES (%1, %2, 'B%1', 'C%1', 'N', 1, 0)")
                .arg(id)
                .arg(idno));
    }
    std::unique_ptr<TLibForm> open()
    {
        auto w = std::make_unique<TLibForm>();
        w->show();
        w->Timer1Timer();
        return w;
    }
    // A click on a row of the main grid, and the panes it refreshes.
    void clickRow(TLibForm &w, int row)
    {
        user::clickRow(w.DBGrid1, row);
        settle(w);
    }
    // Opened on screen, for a user's clicks and keys.
    std::unique_ptr<TLibForm> openOnScreen()
    {
        auto w = open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 60000));
        return w;
    }
    void select(TLibForm &w, const QString &column, int value)
    {
        ASSERT_TRUE(w.Rows->Locate(column, value));
        w.GridTimerTimer();
        settle(w);
    }
    // The row's panes and then the unit's, each after its own short wait.
    static void settle(TLibForm &w)
    {
        EXPECT_TRUE(user::waitFor([&] { return !w.GridTimer->isActive() && !w.CopyGridTimer->isActive(); }));
    }
    // Another session adds a unit to the drill and renames one of its barcodes.
    void drillChanged(int added, int renamed)
    {
        unit(added, 1);
        dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET BARCODE='X%1' WHERE ID=%1").arg(renamed));
    }
    // The units caption, the barcodes in the units grid and the unit's barcode pane.
    static QString unitsShown(TLibForm &w)
    {
        const int c = w.CopiesModel->columnOfField(QStringLiteral("BARCODE"));
        QStringList grid;
        for (int r = 0; r < w.DBGrid2->model()->rowCount(); ++r)
            grid << w.DBGrid2->model()->index(r, c).data().toString();
        return w.CopiesCaption() + QLatin1Char(' ') + grid.join(QLatin1Char(',')) + QLatin1Char(' ') +
               w.Edit1->text();
    }
    QString value(const QString &sql)
    {
        dm->ExecQueryTmp(sql);
        dm->TmpClientDataSet->First();
        return dm->TmpClientDataSet->IsEmpty() ? QStringLiteral("<none>")
                                               : dm->TmpClientDataSet->Fields(0)->AsString();
    }
};

TEST_F(LibFormTest, RowModesPageSortAndFillTheDetailPanes)
{
    auto w = open();
    EXPECT_EQ(w->Spec.KeyColumn, QStringLiteral("ID"));
    EXPECT_EQ(w->Rows->RecordCount(), 5);
    EXPECT_EQ(w->Paging.TotRecCount, 14); // units
    EXPECT_TRUE(w->Rows->FindField(QStringLiteral("BARCODE")));
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Drill")); // title sort
    w->BitBtn3Click();
    EXPECT_EQ(w->Rows->RecordCount(), 5);
    w->Paging.ToFirstPage();
    w->DisplayPage();

    w->PageControl1->setCurrentWidget(w->TabSheet2);
    select(*w, QStringLiteral("ID"), 12);
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(2/3)"));
    EXPECT_EQ(w->LoansCaption(), QStringLiteral("Loans(2)"));
    EXPECT_EQ(w->Loans->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ann Smith"));
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("B12"));
    EXPECT_EQ(w->TitleLbl->text(), QStringLiteral("Drill"));

    // With the units page in front the loans wait for their page.
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    select(*w, QStringLiteral("ID"), 30);
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(1/1)"));
    EXPECT_EQ(w->LoansCaption(), QStringLiteral("Loans"));

    w->ItemsWithCopiesCB->setChecked(false);
    w->ItemsWithCopiesCBClick();
    EXPECT_EQ(w->Spec.KeyColumn, QStringLiteral("IDNO"));
    EXPECT_EQ(w->Paging.TotRecCount, 12);
    EXPECT_FALSE(w->Rows->FindField(QStringLiteral("BARCODE")));
    EXPECT_FALSE(w->BarcodeSearchEd->isVisibleTo(w.get()));
    const int title = w->Model->columnOfField(QStringLiteral("ITEM_NAME"));
    w->DBGrid1TitleClick(title); // the open sorts by title: a click turns it descending
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(), QStringLiteral("Tool 12"));
    select(*w, QStringLiteral("IDNO"), 12);
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(1/1)"));
    w->ItemsWithCopiesCB->setChecked(true);
    w->ItemsWithCopiesCBClick();
    EXPECT_TRUE(w->Rows->FindField(QStringLiteral("BARCODE")));
}

TEST_F(LibFormTest, MarkersForOneUnitAllUnitsAndTheRowsShown)
{
    auto w = open();
    w->BitBtn3Click(); // page 2: units 40..80 of items 4..8 in title order
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Set PRINT marker for all displayed items"));
        w->SetPrintMarkerAllDisplayed(true);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE PRINT='Y'")), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("SELECT PRINT FROM INVENTORY WHERE IDNO=1")), QStringLiteral(""));

    w->Paging.ToFirstPage();
    w->DisplayPage();
    select(*w, QStringLiteral("ID"), 11);
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("PRINT COPY marker for all copies of the selected item"));
        w->SetPrintCopyMarkerForAllCopies(true);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE PRINT_ITEM='Y'")), QStringLiteral("3"));
    EXPECT_TRUE(w->PrintCopyCB->isChecked());
    // One unit's missing flag through the pane; clearing writes the empty text.
    w->MissingCB->setChecked(true);
    w->MissingCBClick();
    EXPECT_EQ(value(QStringLiteral("SELECT MISSING FROM ITEMS WHERE ID=11")), QStringLiteral("Y"));
    w->ClearIsMissing1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(MISSING, 'null') FROM ITEMS WHERE ID=11")), QString());
    {
        DialogScript s;
        s.answer(mrNo);
        w->SetMissingAllDisplayed(true);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE MISSING='Y'")), QStringLiteral("0"));
}

TEST_F(LibFormTest, SaveVerifyAndDefaultBarcodes)
{
    auto w = open();
    select(*w, QStringLiteral("ID"), 12);
    struct Case {
        const char *typed;
        const char *message; // empty: nothing shown, nothing written
    };
    for (const Case &c : {Case{"B12", ""}, Case{"B13", "It already exists"}, Case{"K1", "It already exists"},
                          Case{"!!dup", "beginning with !!"}}) {
        DialogScript s;
        if (*c.message)
            s.expect(QLatin1String(c.message));
        w->Edit1->setText(QLatin1String(c.typed));
        w->BitBtn15Click();
        EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM ITEMS WHERE ID=12")), QStringLiteral("B12"))
            << c.typed;
    }
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Save a new barcode")).expect(QStringLiteral("Barcode N12 Saved."));
        w->Edit1->setText(QStringLiteral("N12"));
        w->BitBtn15Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM ITEMS WHERE ID=12")), QStringLiteral("N12"));
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("BARCODE"))->AsString(), QStringLiteral("N12"));

    for (const auto &[typed, message] :
         std::initializer_list<std::pair<const char *, const char *>>{{"N12", "can be used"},
                                                                      {"B13", "cannot be used"},
                                                                      {"K1", "cannot be used"},
                                                                      {"!!x", "marked with !! characters"},
                                                                      {"X!!1", "can be used"}}) {
        DialogScript s;
        s.expect(QLatin1String(message));
        w->Edit1->setText(QLatin1String(typed));
        w->VerifyBarcode();
    }

    const QString d = dm->CreateItemBarcode(12);
    {
        DialogScript s;
        s.expect(QStringLiteral("Default Barcode Created and Saved : ") + d);
        w->SetDefaultBarcode1Click();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM ITEMS WHERE ID=12")), d);
    {
        DialogScript s;
        s.expect(QStringLiteral("already uses the Default Barcode"));
        w->SetDefaultBarcode1Click();
    }
    // No unit selected: nothing to give a default barcode.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS WHERE IDNO=2"));
    w->ItemsWithCopiesCB->setChecked(false);
    w->ItemsWithCopiesCBClick();
    select(*w, QStringLiteral("IDNO"), 2);
    DialogScript s;
    s.expect(QStringLiteral("select an item copy"));
    w->SetDefaultBarcode1Click();
}

// The action list runs the command of the row chosen with the mouse, from
// Execute or from a double click on the row.
TEST_F(LibFormTest, ActionListRunsTheChosenRow)
{
    auto w = openOnScreen();
    select(*w, QStringLiteral("ID"), 12);
    ASSERT_TRUE(user::clickTab(w->PageControl3, QStringLiteral("Miscellaneous")));
    const QString d = dm->CreateItemBarcode(12);
    const struct {
        int row;
        bool doubleClick;
        const char *typed, *message;
    } cases[] = {{0, true, "", "There are 3 instances of this Item"},
                 {3, false, "B13", "Barcode B13 cannot be used."},
                 {3, true, "Z9", "Barcode Z9 can be used."},
                 {4, false, nullptr, "Default Barcode Created and Saved"},
                 {4, true, nullptr, "already uses the Default Barcode"}};
    for (const auto &c : cases) {
        if (c.typed) {
            w->Edit1->clear();
            QTest::keyClicks(w->Edit1, QLatin1String(c.typed));
        }
        const QPoint at = w->ActionLB->visualItemRect(w->ActionLB->item(c.row)).center();
        DialogScript s;
        s.expect(QLatin1String(c.message));
        QTest::mouseClick(w->ActionLB->viewport(), Qt::LeftButton, {}, at);
        if (c.doubleClick)
            QTest::mouseDClick(w->ActionLB->viewport(), Qt::LeftButton, {}, at);
        else
            user::click(w->BitBtn29);
        EXPECT_EQ(s.remaining(), 0) << c.message;
    }
    EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM ITEMS WHERE ID=12")), d);
}

TEST_F(LibFormTest, QuickEditKeepsAnotherSessionsLoanedQuantity)
{
    auto w = open();
    select(*w, QStringLiteral("ID"), 13);
    int callRow = -1;
    for (int r = 0; r < w->EditDbEdit->RowCount(); ++r)
        if (w->EditDbEdit->GetLabel(r) == QLatin1String("CALL"))
            callRow = r;
    ASSERT_GE(callRow, 0);
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET LOANED_QTY=1, LOANED='Y' WHERE ID=13"));
    w->EditDbEdit->SetText(callRow, QStringLiteral("Shelf 9"));
    w->BitBtn20Click();
    EXPECT_EQ(w->StatusLabel->text(), QStringLiteral("Item Changes saved."));
    EXPECT_EQ(
        value(QStringLiteral("SELECT CALL || '/' || LOANED_QTY || '/' || LOANED FROM ITEMS WHERE ID=13")),
        QStringLiteral("Shelf 9/1/Y"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION='Edit Item'")),
              QStringLiteral("1"));
    // An empty title is refused before anything is written.
    w->EditDbEdit->SetText(0, QString());
    DialogScript s;
    s.expect(QStringLiteral("The TITLE field cannot be empty"));
    w->BitBtn20Click();
    EXPECT_EQ(value(QStringLiteral("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO=1")), QStringLiteral("Drill"));
}

TEST_F(LibFormTest, QuickAddNewItemsAndDuplicateTitles)
{
    dm->UseQuantity = true;
    dm->SetMainFields();
    auto w = open();
    select(*w, QStringLiteral("ID"), 11);
    const auto add = [&](const QString &title, int choice) {
        w->AddDbEdit->SetText(0, title);
        DialogScript s;
        if (choice >= 0)
            s.form(
                [choice](QDialog *d) {
                    static_cast<TAddItemForm *>(d)->Actions[choice]->setChecked(true);
                    return choice == 2 ? int(mrCancel) : int(mrOk);
                },
                QStringLiteral("TAddItemForm"));
        w->BitBtn22Click();
    };
    w->CRG->setChecked(true);
    w->QtyUD->setValue(25);
    add(QStringLiteral("Glue"), -1);
    EXPECT_EQ(w->StatusLabel->text(), QStringLiteral("Item Added."));
    EXPECT_EQ(
        value(QStringLiteral("SELECT I.ITEM_TYPE || '/' || I.TOTAL_QTY || '/' || I.LOANED_QTY || '/' || "
                             "I.PRINT_ITEM || '/' || Q.QTY || '/' || Q.IS_INIT FROM ITEMS I JOIN INVENTORY "
                             "V ON V.IDNO=I.IDNO JOIN QTY Q ON Q.ID=I.ID WHERE V.ITEM_NAME='Glue'")),
        QStringLiteral("CONSUMABLE/25/0/Y/25/Y"));
    EXPECT_NE(value(QStringLiteral("SELECT I.BARCODE FROM ITEMS I JOIN INVENTORY V ON V.IDNO=I.IDNO WHERE "
                                   "V.ITEM_NAME='Glue'")),
              QString());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME LIKE '!!%'")),
              QStringLiteral("0"));

    add(QStringLiteral("Drill"), 0); // a unit of the existing item
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Drill'")),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMS WHERE IDNO=1")), QStringLiteral("4"));
    add(QStringLiteral("Drill"), 1); // another item
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Drill'")),
              QStringLiteral("2"));
    add(QStringLiteral("Drill"), 2); // abort: nothing added, no error shown or logged
    EXPECT_EQ(w->StatusLabel->text(), QStringLiteral("Item not added."));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Drill'")),
              QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION='Add Item' AND NOTES='ERROR'")),
              QStringLiteral("0"));
    dm->UseQuantity = false;
}

TEST_F(LibFormTest, PictureLookUpOrderAndUndecodableFiles)
{
    dm->ItemPictureField = QStringLiteral("IMAGE");
    QDir().mkpath(dm->CoverImageFolder);
    QDir().mkpath(dm->GraphicDir);
    QImage red(20, 10, QImage::Format_RGB32), blue(10, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(dm->CoverImageFolder + QStringLiteral("p.png")));
    ASSERT_TRUE(blue.save(dm->GraphicDir + QStringLiteral("p.png")));
    ASSERT_TRUE(blue.save(dm->GraphicDir + QStringLiteral("g.png")));
    QFile bad(dm->GraphicDir + QStringLiteral("bad.png"));
    bad.open(QIODevice::WriteOnly);
    bad.write("not a picture");
    bad.close();
    auto w = open();
    struct Case {
        const char *value;
        int width; // of the picture shown; 0: none
    };
    for (const Case &c : {Case{"p.png", 140}, Case{"g.png", 70}, Case{"bad.png", 0}, Case{"/etc/passwd", 0},
                          Case{"../g.png", 70}}) {
        dm->DeleteOrUpdateQuery(
            QStringLiteral("UPDATE INVENTORY SET IMAGE='%1' WHERE IDNO=1").arg(QLatin1String(c.value)));
        select(*w, QStringLiteral("ID"), 11);
        const QPixmap p = w->Image1->pixmap();
        EXPECT_EQ(p.isNull() ? 0 : p.width(), c.width) << c.value;
    }
}

TEST_F(LibFormTest, ItemInformationPrintsToPdf)
{
    auto w = open();
    select(*w, QStringLiteral("ID"), 12);
    const TReportDocument doc = w->ItemInfoDocument();
    const QString text = RenderText(doc);
    for (const char *part : {"Item Information", "ITEM_NAME : Drill", "Total Number of Loans : 2",
                             "ITEMS :", "1) BARCODE : B11", "3) BARCODE : B13", "LOANED OUT :", "(overdue)"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
    const QString pdf = AppFolder + QStringLiteral("info.pdf");
    QString error;
    ASSERT_TRUE(WritePdf(doc, pdf, &error)) << error.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

// Each command of the window reaches its dialog, window or rows.
TEST_F(LibFormTest, CommandsReachTheirDialogsWindowsAndRows)
{
    RegisterInventoryWindows();
    dm->UseQuantity = dm->UseMaintenance = dm->UseCalibration = true;
    dm->DisplayLowQty = false;
    dm->SetMainFields();
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET ITEM_TYPE='INVENTORY' WHERE ID=50"));
    auto w = open();
    QString opened; // what the last dialog or window was given
    const auto editor = [&opened](DialogScript &s) {
        s.form(
            [&opened](QDialog *d) {
                auto *f = static_cast<TEditNewLibForm *>(d);
                opened = f->GridKeyField +
                         (f->IsNewRecord ? QStringLiteral(" new") : QStringLiteral(" edit")) +
                         (f->IsLibDb ? QStringLiteral(" item") : QStringLiteral(" unit")) +
                         (f->ACopyDataset ? QStringLiteral("+unit") : QString()) +
                         (f->Idno0.isEmpty() ? QString() : QStringLiteral(" of ") + f->Idno0);
                return int(mrCancel);
            },
            QStringLiteral("TEditNewLibForm"));
    };
    const auto window = [&opened](DialogScript &s, const char *cls, const char *property) {
        s.form(
            [&opened, cls, property](QDialog *d) {
                opened = QLatin1String(cls) + QLatin1Char(' ') + d->property(property).toString();
                return int(mrCancel);
            },
            QLatin1String(cls));
    };
    const auto confirm = [](DialogScript &s) {
        s.form([](QDialog *) { return int(mrOk); }, QStringLiteral("TConfirmForm"));
    };
    const auto count = [this](const char *sql) { return value(QLatin1String(sql)); };
    struct Case {
        const char *what;
        int unit; // the row chosen first (ID)
        std::function<void(DialogScript &)> answers;
        std::function<void()> press;
        std::function<QString()> outcome;
        const char *expected;
    };
    const Case cases[] = {
        {"Add item", 11, editor, [&] { w->AddBtn->click(); }, [&] { return opened; }, "IDNO new item+unit"},
        {"Edit item", 13, editor, [&] { w->BitBtn4->click(); }, [&] { return opened; },
         "IDNO edit item+unit"},
        {"Add unit", 13, editor, [&] { w->BitBtn17->click(); }, [&] { return opened; }, "ID new unit of 1"},
        {"Edit unit", 13, editor, [&] { w->BitBtn18->click(); }, [&] { return opened; }, "ID edit unit"},
        {"Duplicate unit",
         13,
         {},
         [&] { w->DuplicateCopy1->trigger(); },
         [&] { return count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=1"); },
         "4"},
        {"Copy item", 13, [](DialogScript &s) { s.expect(QStringLiteral("Item copied successfully.")); },
         [&] {
             w->ActionLB->setCurrentRow(1);
             w->BitBtn29Click();
         },
         [&] { return count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Drill'"); }, "2"},
        {"Delete unit", 13, confirm, [&] { w->BitBtn19->click(); },
         [&] { return count("SELECT COUNT(*) FROM ITEMS WHERE ID=13"); }, "0"},
        {"Delete item", 40, confirm, [&] { w->BitBtn5->click(); },
         [&] { return count("SELECT COUNT(*) FROM INVENTORY WHERE IDNO=3"); }, "0"},
        {"Move to lost", 60, confirm, [&] { w->BitBtn11->click(); },
         [&] { return count("SELECT COUNT(*) FROM INVENTORY_LOST"); }, "1"},
        {"Kits", 50, [&](DialogScript &s) { window(s, "TEditBasketsForm", "objectName"); },
         [&] { w->BitBtn24->click(); }, [&] { return opened.section(QLatin1Char(' '), 0, 0); },
         "TEditBasketsForm"},
        {"Quantity", 50,
         [](DialogScript &s) {
             s.form(
                 [](QDialog *d) {
                     static_cast<TSetQtyForm *>(d)->TotalUD->setValue(4);
                     return int(mrOk);
                 },
                 QStringLiteral("TSetQtyForm"));
         },
         [&] { w->Qty0Btn->click(); }, [&] { return count("SELECT TOTAL_QTY FROM ITEMS WHERE ID=50"); }, "5"},
        {"Quantity history", 50, [&](DialogScript &s) { window(s, "TQtyHistForm", "Id"); },
         [&] { w->QtyBtn->click(); }, [&] { return opened; }, "TQtyHistForm 50"},
        {"Next maintenance date",
         50,
         {},
         [&] {
             w->MaintPane.NextDP->SetDate(QDate(2030, 1, 2));
             w->MaintPane.SetNextBtn->click();
         },
         [&] { return count("SELECT EXTRACT(YEAR FROM MAINT_NEXT) FROM ITEMS WHERE ID=50"); },
         "2030"},
        {"Calibration schedule", 50,
         [](DialogScript &s) {
             s.form(
                 [](QDialog *d) {
                     auto *f = static_cast<TMCScheduleForm *>(d);
                     f->MaintRG->setCurrentIndex(skDaily);
                     f->MDailyEd->setValue(7);
                     return int(mrOk);
                 },
                 QStringLiteral("TMCScheduleForm"));
         },
         [&] { w->CaliPane.SetSchedBtn->click(); },
         [&] { return count("SELECT CAL_TYPE || '/' || CAL_DAY FROM ITEMS WHERE ID=50"); }, "1/7"},
        {"Calibration history", 50, [&](DialogScript &s) { window(s, "TMainCaliForm", "IsCalibration"); },
         [&] { w->CaliPane.HistoryBtn->click(); }, [&] { return opened; }, "TMainCaliForm true"},
        // Page 1: the Drill units (one on loan), the copied Drill and Tool 02.
        {"Delete displayed items", 11,
         [](DialogScript &s) {
             s.answer(mrYes, QStringLiteral("DELETE ALL displayed"))
                 .answer(mrYes, QStringLiteral("all copies will be deleted"))
                 .expect(QStringLiteral("Selected items deleted"));
         },
         [&] { w->BitBtn26->click(); },
         [&] { return count("SELECT LIST(IDNO) FROM INVENTORY WHERE ITEM_NAME IN ('Drill', 'Tool 02')"); },
         "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w->Paging.ToFirstPage();
        w->DisplayPage();
        if (!w->Rows->Locate(QStringLiteral("ID"), c.unit)) { // a unit of a later page
            w->BarcodeSearchEd->setText(QStringLiteral("B%1").arg(c.unit));
            w->DisplayPage();
            w->BarcodeSearchEd->clear();
        }
        select(*w, QStringLiteral("ID"), c.unit);
        opened.clear();
        {
            DialogScript s;
            if (c.answers)
                c.answers(s);
            c.press();
        }
        EXPECT_EQ(c.outcome(), QLatin1String(c.expected)) << w->StatusLabel->text().toStdString();
    }
}

// The low-quantity notice follows the first load also under a default sort.
TEST_F(LibFormTest, LowQuantityNoticeUnderADefaultSort)
{
    dm->UseQuantity = true;
    dm->SetMainFields();
    dm->ILowQuantity = 3;
    dm->DeleteOrUpdateQuery(
        QStringLiteral("UPDATE ITEMS SET ITEM_TYPE='INVENTORY', TOTAL_QTY=2 WHERE ID IN (50, 60)"));
    TLibForm w;
    QFile sort(w.StateFile(QStringLiteral(".sort")));
    ASSERT_TRUE(sort.open(QIODevice::WriteOnly));
    sort.write("ACTIVE=Y\nCALL=0~\n");
    sort.close();
    w.show();
    DialogScript s;
    s.expect(QStringLiteral("ATTENTION: 2 items have LOW Quantity."));
    w.Timer1Timer();
    EXPECT_EQ(w.Rows->FieldByName(QStringLiteral("CALL"))->AsString(),
              QStringLiteral("C90")); // the default sort
    // The title column at its width before any layout file.
    EXPECT_EQ(w.DBGrid1->columnWidth(w.Model->columnOfField(QStringLiteral("ITEM_NAME"))), 200);
}

// The due-date search tabs narrow the copy rows; the certificate link of a unit.
TEST_F(LibFormTest, UpkeepSearchTabsAndTheCertificateLink)
{
    dm->UseMaintenance = dm->UseCalibration = true;
    dm->SetMainFields();
    const QDate today = QDate::fromString(
        value(QStringLiteral("SELECT CAST(CURRENT_DATE AS VARCHAR(10)) FROM RDB$DATABASE")), Qt::ISODate);
    ASSERT_TRUE(today.isValid());
    const auto setDate = [this](const char *col, int id, const QDate &d) {
        dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET %1='%2' WHERE ID=%3")
                                    .arg(QLatin1String(col), d.toString(Qt::ISODate))
                                    .arg(id));
    };
    setDate("MAINT_NEXT", 11, today.addDays(-1));
    setDate("MAINT_NEXT", 12, today.addDays(1));
    setDate("MAINT_NEXT", 30, today.addDays(3));
    setDate("CAL_NEXT", 11, today.addDays(-2));
    setDate("CAL_NEXT", 30, today.addDays(20));
    auto w = open();
    const auto ids = [&] {
        QStringList out;
        for (w->Rows->First(); !w->Rows->Eof(); w->Rows->Next())
            out << w->Rows->FieldByName(QStringLiteral("ID"))->AsString();
        out.sort();
        return out.join(QLatin1Char(','));
    };
    ASSERT_TRUE(w->PageControl2->isTabVisible(w->PageControl2->indexOf(w->MaintSearch.Page)));

    // The days box belongs to "in Less Than" and "in More Than" only.
    w->MaintSearch.Choice->setCurrentIndex(8);
    EXPECT_FALSE(w->MaintSearch.DaysUD->isHidden());
    w->MaintSearch.Choice->setCurrentIndex(3);
    EXPECT_TRUE(w->MaintSearch.DaysUD->isHidden());

    const struct {
        int choice, days;
        const char *ids;
    } cases[] = {{1, 0, "11,12,30"}, {2, 0, nullptr}, {3, 0, "11"}, {8, 2, "12"},
                 {8, 0, ""},         {9, 1, "30"},    {10, 0, "12"}};
    for (const auto &c : cases) {
        w->MaintSearch.Choice->setCurrentIndex(c.choice);
        w->MaintSearch.DaysUD->setValue(c.days);
        w->MaintSearch.SearchBtn->click();
        if (!c.ids) // more than a page: the units without a date
            EXPECT_EQ(w->Paging.TotRecCount, 11);
        else
            EXPECT_EQ(ids(), QLatin1String(c.ids)) << c.choice << " " << c.days;
    }

    // A maintenance search in force, a calibration choice picked without searching and a
    // sort: both conditions hold together.
    w->MaintSearch.Choice->setCurrentIndex(1);
    w->MaintSearch.SearchBtn->click();
    w->CaliSearch.Choice->setCurrentIndex(3);
    w->DBGrid1TitleClick(w->Model->columnOfField(QStringLiteral("ITEM_NAME")));
    EXPECT_EQ(ids(), QStringLiteral("11"));

    // Search from item rows: back to unit rows on page 1, the other tab at "ALL".
    w->ItemsWithCopiesCB->setChecked(false);
    w->ItemsWithCopiesCBClick();
    EXPECT_EQ(w->Paging.TotRecCount, 12); // item rows ignore the choices
    w->BitBtn3Click();
    w->MaintSearch.SearchBtn->click();
    EXPECT_TRUE(w->CopyRows());
    EXPECT_EQ(w->CaliSearch.Choice->currentIndex(), 0);
    EXPECT_EQ(w->Paging.First, 1);
    EXPECT_EQ(ids(), QStringLiteral("11,12,30"));
    w->MaintSearch.ClearBtn->click();
    EXPECT_EQ(w->MaintSearch.Choice->currentIndex(), 0);
    EXPECT_EQ(w->Paging.TotRecCount, 14);

    // Certificate: the chosen file's full path is stored, a cancel changes nothing, a file
    // that does not exist leaves the unit without a link.
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cal-30.pdf"));
    QFile f(cert);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    ASSERT_FALSE(w->CaliCertPanel->isHidden());
    select(*w, QStringLiteral("ID"), 30);
    QString answer = cert;
    QString openedIn;
    w->ChooseCertificate = [&](QWidget *, const QString &dir) {
        openedIn = dir;
        return answer;
    };
    const auto link = [this] {
        return value(QStringLiteral("SELECT CERTIFICATELINK FROM ITEMS WHERE ID=30"));
    };
    w->Link1BtnClick();
    EXPECT_EQ(link(), QFileInfo(cert).absoluteFilePath());
    EXPECT_EQ(w->I_Link1, QFileInfo(cert).absoluteFilePath());
    EXPECT_EQ(dm->CertificatesFolder, QFileInfo(cert).absolutePath() + QLatin1Char('/'));
    answer.clear();
    w->Link1BtnClick();
    EXPECT_EQ(openedIn, dm->CertificatesFolder);
    EXPECT_EQ(link(), QFileInfo(cert).absoluteFilePath());
    {
        // Opening asks first; No opens nothing.
        DialogScript s;
        s.answer(mrNo, QStringLiteral("Open the certificate cal-30.pdf?"));
        w->Link1ImgDblClick();
    }
    select(*w, QStringLiteral("ID"), 11);
    EXPECT_TRUE(w->I_Link1.isEmpty());
    select(*w, QStringLiteral("ID"), 30);
    EXPECT_EQ(w->I_Link1, QFileInfo(cert).absoluteFilePath());
    answer = certs.filePath(QStringLiteral("gone.pdf"));
    w->Link1BtnClick();
    EXPECT_EQ(link(), QString());
}

TEST_F(LibFormTest, ItemAndUnitColumnListsAreKeptApart)
{
    const QString folder = dm->LibraryDataFolder();
    auto lines = [&](const char *file) {
        QFile f(folder + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        return QString::fromUtf8(f.readAll())
            .split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts)
            .join(QLatin1Char(','));
    };
    auto write = [&](const char *file, const QByteArray &text) {
        QFile f(folder + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    for (const char *f : {"LIB_GRIDFIELDS.txt", "LIB_GRIDFIELDS2.txt"})
        QFile::remove(folder + QLatin1String(f));
    {
        auto w = open(); // units: item columns, then unit columns
        EXPECT_TRUE(w->Rows->FindField(QStringLiteral("CATEGORY")));
        EXPECT_TRUE(w->Rows->FindField(QStringLiteral("CALL")));
        w->FormClose();
    }
    EXPECT_EQ(lines("LIB_GRIDFIELDS.txt"), QStringLiteral("ITEM_NAME,CATEGORY"));
    EXPECT_EQ(lines("LIB_GRIDFIELDS2.txt"), QStringLiteral("BARCODE,CALL"));

    // An older item list beside the current one is dropped unread; a column
    // the library lacks is gone after the close; item-row mode keeps the unit list.
    write("LIB_GRIDEXTRAFIELDS.txt", "MODEL\r\n");
    write("LIB_GRIDFIELDS.txt", "ITEM_NAME\r\nNO_SUCH_COLUMN\r\nSUPPLIER\r\n");
    write("LIB_GRIDFIELDS2.txt", "CALL\r\n");
    {
        auto w = open();
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("LIB_GRIDEXTRAFIELDS.txt")));
        EXPECT_FALSE(w->Rows->FindField(QStringLiteral("MODEL")));
        EXPECT_TRUE(w->Rows->FindField(QStringLiteral("SUPPLIER")));
        EXPECT_FALSE(w->GridFields.contains(QStringLiteral("BARCODE")));
        w->ItemsWithCopiesCB->setChecked(false);
        w->ItemsWithCopiesCBClick();
        EXPECT_FALSE(w->Rows->FindField(QStringLiteral("CALL")));
        w->FormClose();
    }
    EXPECT_EQ(lines("LIB_GRIDFIELDS.txt"), QStringLiteral("ITEM_NAME,SUPPLIER"));
    EXPECT_EQ(lines("LIB_GRIDFIELDS2.txt"), QStringLiteral("CALL"));

    // The older unit list alone becomes the unit list.
    QFile::remove(folder + QStringLiteral("LIB_GRIDFIELDS2.txt"));
    write("LIB_GRIDEXTRAFIELDS2.txt", "CALL\r\nBARCODE\r\n");
    {
        auto w = open();
        w->FormClose();
    }
    EXPECT_EQ(lines("LIB_GRIDFIELDS2.txt"), QStringLiteral("CALL,BARCODE"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("LIB_GRIDEXTRAFIELDS2.txt")));
}

// In unit rows, the mode the window opens in, an item column is replaced in
// the items and a unit column in the units; a walk changes each item once
// for its neighbouring unit rows.
TEST_F(LibFormTest, ReplaceItemAndUnitColumnsInUnitRows)
{
    auto w = openOnScreen();
    ASSERT_TRUE(user::clickTab(w->PageControl2, QStringLiteral("Replace")));
    ASSERT_TRUE(user::clickTab(w->PageControl2, QStringLiteral("Search")));
    EXPECT_TRUE(w->focusWidget() == w->FindCB ||
                w->focusWidget() == w->FindCB->lineEdit()); // the search text
    ASSERT_TRUE(user::clickTab(w->PageControl2, QStringLiteral("Replace")));
    const auto run = [&](const QString &column, const QString &mode, const QString &with, int rows) {
        ASSERT_TRUE(user::pick(w->RepFieldCB, column));
        ASSERT_TRUE(user::pick(w->ReplaceModeCB, mode));
        w->RepWithEd->clear();
        QTest::keyClicks(w->RepWithEd, with);
        DialogScript s;
        s.answer(mrYes, QStringLiteral("%1 rows will be changed").arg(rows))
            .expect(QStringLiteral("Replace function completed successfully!"));
        user::click(w->RepBtn);
    };
    // "First Record" walks the page shown (units 11, 12 and 13 of the drill, 30 and 40), not
    // the whole search: an item on several rows changes once.
    run(QStringLiteral("CATEGORY"), QStringLiteral("Entire Field Contents"), QStringLiteral("Power"), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(IDNO, ',') FROM (SELECT IDNO FROM INVENTORY "
                                   "WHERE CATEGORY='Power' ORDER BY IDNO)")),
              QStringLiteral("1,2,3"));
    run(QStringLiteral("CALL"), QStringLiteral("Entire Field Contents"), QStringLiteral("Shelf"), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM ITEMS WHERE CALL='Shelf' "
                                   "ORDER BY ID)")),
              QStringLiteral("11,12,13,30,40"));

    // From the second row: units 12 and 13 of the drill, then units 30 and 40.
    clickRow(*w, 1);
    ASSERT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), 12);
    user::click(w->CurrentRecRB);
    run(QStringLiteral("ITEM_NAME"), QStringLiteral("Append To End"), QStringLiteral(" X"), 4);
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(ITEM_NAME, '|') FROM (SELECT ITEM_NAME FROM INVENTORY "
                                   "WHERE IDNO<=4 ORDER BY IDNO)")),
              QStringLiteral("Drill X|Tool 02 X|Tool 03 X|Tool 04"));
}

// The schedule dialog shows the panel of the chosen kind and takes only
// what the kind allows; a monthly schedule counts from the last service, so
// an old one is missed.
TEST_F(LibFormTest, ScheduleDialogPanelsAndAMissedMonthlySchedule)
{
    dm->UseMaintenance = dm->UseCalibration = true;
    dm->SetMainFields();
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET MAINT_LAST='2020-01-14' WHERE ID=30"));
    QString help;
    dm->OpenUrl = [&help](const QString &u) {
        help = u;
        return true;
    };
    auto w = openOnScreen();
    clickRow(*w, 3);
    ASSERT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), 30);
    const auto panels = [](TMCScheduleForm *f) {
        QString shown;
        for (QWidget *p : {f->MDailyPanel, f->MWeeklyPanel, f->MMonthlyPanel, f->MYearlyPanel})
            shown += p->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        return shown;
    };
    const auto button = [](QDialog *d, const QString &text) {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text().remove(QLatin1Char('&')) == text)
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TMCScheduleForm *>(d);
                EXPECT_EQ(f->KindLbl->text(), QStringLiteral("Maintenance Schedule : "));
                EXPECT_EQ(panels(f), QStringLiteral("0000"));
                EXPECT_TRUE(user::pick(f->MaintRG, QStringLiteral("Monthly")));
                EXPECT_EQ(panels(f), QStringLiteral("0010"));
                QTest::keyClicks(f->MMonthlyEd, QStringLiteral("1x4"));
                EXPECT_EQ(f->MMonthlyEd->text(), QStringLiteral("14"));
                user::click(button(d, QStringLiteral("OK")));
                return DialogScript::FormResult;
            },
            QStringLiteral("TMCScheduleForm"));
        ASSERT_TRUE(user::clickTab(w->PageControl3, QStringLiteral("Maintenance")));
        user::click(w->MaintPane.SetSchedBtn);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(MAINT_TYPE, 9) || '/' || COALESCE(MAINT_DAY, '-') || '/' "
                                   "|| COALESCE(MAINT_NEXT, '2000-01-01') FROM ITEMS WHERE ID=30")),
              QStringLiteral("3/14/2020-02-14"));
    ASSERT_TRUE(user::clickTab(w->PageControl2, QStringLiteral("Maint. Search")));
    ASSERT_TRUE(user::pick(w->MaintSearch.Choice, QStringLiteral("Missed")));
    user::click(w->MaintSearch.SearchBtn);
    ASSERT_EQ(w->Rows->RecordCount(), 1);
    EXPECT_EQ(w->Rows->FieldByName(QStringLiteral("ID"))->AsInteger(), 30);

    // Calibration: its own caption and help page; the days box takes numbers from 1 to 31 only.
    {
        DialogScript s;
        s.form(
            [&](QDialog *d) {
                auto *f = static_cast<TMCScheduleForm *>(d);
                EXPECT_EQ(f->KindLbl->text(), QStringLiteral("Calibration Schedule : "));
                EXPECT_TRUE(user::pick(f->MaintRG, QStringLiteral("Daily")));
                EXPECT_EQ(panels(f), QStringLiteral("1000"));
                f->MDailyEd->setFocus();
                QTest::keyClick(f->MDailyEd, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(f->MDailyEd, QStringLiteral("x45"));
                user::click(f->BitBtn16);
                user::click(button(d, QStringLiteral("OK")));
                return DialogScript::FormResult;
            },
            QStringLiteral("TMCScheduleForm"));
        ASSERT_TRUE(user::clickTab(w->PageControl3, QStringLiteral("Calibration")));
        user::click(w->CaliPane.SetSchedBtn);
    }
    EXPECT_TRUE(help.endsWith(QStringLiteral("calibration-schedule.htm"))) << help.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CAL_TYPE || '/' || CAL_DAY FROM ITEMS WHERE ID=30")),
              QStringLiteral("1/4"));
    dm->OpenUrl = nullptr;
}

// A stored certificate opens from every folder certificates were chosen
// from, also after another folder was chosen and in a later session; a
// link elsewhere does not.
TEST_F(LibFormTest, CertificatesOpenFromEveryCertificateFolder)
{
    dm->UseCalibration = true;
    dm->SetMainFields();
    QTemporaryDir a, b, elsewhere;
    const auto make = [](const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        return QFileInfo(path).absoluteFilePath();
    };
    const QString certA = make(a.filePath(QStringLiteral("cal-30.pdf")));
    const QString certB = make(b.filePath(QStringLiteral("cal-40.pdf")));
    const QString other = make(elsewhere.filePath(QStringLiteral("cal-11.pdf")));
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET CERTIFICATELINK='%1' WHERE ID=11").arg(other));
    auto w = openOnScreen();
    ASSERT_TRUE(user::clickTab(w->PageControl3, QStringLiteral("Calibration")));
    QString answer;
    w->ChooseCertificate = [&](QWidget *, const QString &) { return answer; };
    for (const auto &[row, cert] : {std::pair{3, certA}, std::pair{4, certB}}) {
        clickRow(*w, row);
        answer = cert;
        user::click(w->Link1Btn);
    }
    EXPECT_EQ(
        value(QStringLiteral("SELECT LIST(CERTIFICATELINK, '|') FROM (SELECT CERTIFICATELINK FROM ITEMS "
                             "WHERE ID IN (30, 40) ORDER BY ID)")),
        certA + QLatin1Char('|') + certB);
    const struct {
        int row;
        bool laterSession;
        const char *shown;
    } cases[] = {{3, false, "Open the certificate cal-30.pdf?"},
                 {4, false, "Open the certificate cal-40.pdf?"},
                 {3, true, "Open the certificate cal-30.pdf?"},
                 {0, false, "cannot be opened"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.laterSession)
            dm->CertificatesFolder.clear();
        clickRow(*w, c.row);
        DialogScript s;
        s.answer(mrNo, QLatin1String(c.shown));
        QTest::mouseDClick(w->Link1Img, Qt::LeftButton);
    }
}

// The record view shows the item with its picture and the unit of the row;
// in item rows the first unit, or the one chosen in the units grid.
TEST_F(LibFormTest, RecordViewShowsTheUnitsAndThePicture)
{
    dm->ItemPictureField = QStringLiteral("IMAGE");
    QDir().mkpath(dm->CoverImageFolder);
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dm->CoverImageFolder + QStringLiteral("p.png")));
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY SET IMAGE='p.png' WHERE IDNO=1"));
    auto w = openOnScreen();
    const auto units = [&] {
        const QString html = w->WebBrowser1->toHtml();
        QStringList shown;
        for (const char *b : {"B11", "B12", "B13", "B30"})
            if (html.contains(QLatin1String(b)))
                shown << QLatin1String(b);
        EXPECT_TRUE(
            html.contains(QStringLiteral("<img src=\"") + dm->CoverImageFolder + QStringLiteral("p.png")))
            << html.toStdString();
        return shown.join(QLatin1Char(','));
    };
    clickRow(*w, 1);
    EXPECT_EQ(units(), QStringLiteral("B12"));
    user::tick(w->ItemsWithCopiesCB); // item rows: the drill first
    ASSERT_FALSE(w->CopyRows());
    clickRow(*w, 0);
    EXPECT_EQ(units(), QStringLiteral("B11"));
    user::clickRow(w->DBGrid2, 2);
    EXPECT_EQ(units(), QStringLiteral("B13"));
}

// The item's and the unit's commands follow what there is: nothing on an
// empty page, only "Add" of the units for an item without one.
TEST_F(LibFormTest, ButtonsFollowTheRowAndTheUnit)
{
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (13, 'Anvil')"));
    const auto uses = [this] {
        return value(
                   QStringLiteral("SELECT COALESCE(SUM(USED_CNT), 0) FROM UI_HIST WHERE CATEGORY='Table' AND "
                                  "NAME='Library'"))
            .toInt();
    };
    const int usesBefore = uses();
    auto w = openOnScreen();
    const auto enabled = [&] {
        QString s;
        for (QWidget *b : std::initializer_list<QWidget *>{w->BitBtn4, w->BitBtn5, w->BitBtn15, w->BitBtn20,
                                                           w->PrintMarkerCB, w->BitBtn17, w->BitBtn18,
                                                           w->BitBtn19, w->BitBtn11})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    EXPECT_EQ(enabled(), QStringLiteral("111111111"));
    EXPECT_EQ(uses(), usesBefore + 1); // the opening counts as one use
    QTest::keyClicks(w->FindCB->lineEdit(), QStringLiteral("no such item"));
    user::click(w->FindBtn);
    ASSERT_TRUE(w->Rows->IsEmpty());
    EXPECT_EQ(enabled(), QStringLiteral("000000000"));
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(0/0)"));
    EXPECT_EQ(w->LoansCaption(), QStringLiteral("Loans(0/0)"));
    user::click(w->BitBtn13);         // Clear
    user::tick(w->ItemsWithCopiesCB); // item rows: the anvil first
    clickRow(*w, 0);
    ASSERT_EQ(w->Rows->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(), QStringLiteral("Anvil"));
    EXPECT_EQ(enabled(), QStringLiteral("111111000"));
}

// A server error inside Delete Displayed Items gives the window and the
// cursor back.
TEST_F(LibFormTest, DeleteDisplayedItemsGivesTheWindowBackAfterAServerError)
{
    dm->Adminid = QStringLiteral("admin");
    dm->AdminPass = QStringLiteral("secret");
    auto w = openOnScreen();
    ASSERT_TRUE(user::clickTab(w->PageControl2, QStringLiteral("Miscellaneous")));
    {
        DialogScript s;
        s.form(
             [](QDialog *) {
                 server->stop(); // the server goes away once the command has begun
                 return int(mrOk);
             },
             QStringLiteral("TLoginForm"))
            .answer(mrYes, QStringLiteral("DELETE ALL displayed"))
            .answer(mrYes, QStringLiteral("all copies will be deleted"))
            .answer(mrOk); // the error
        user::click(w->BitBtn26);
    }
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    w.reset();
    dm.reset();
    delete server; // the next test starts a new one
    server = nullptr;
}

// The columns of the sort in force have bold titles; the item-row sort file
// is read at the switch to item rows and holds only when it says ACTIVE=Y.
TEST_F(LibFormTest, SortMarkersAndTheItemRowSortFileAtTheSwitch)
{
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "ACTIVE=Y" : "ACTIVE=N");
        QFile f(dm->LibraryDataFolder() + QStringLiteral("INVENTORY.sort"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(active ? "ACTIVE=Y\r\nCATEGORY=Text~\r\n" : "ACTIVE=N\r\nCATEGORY=Text~\r\n");
        f.close();
        auto w = openOnScreen();
        const auto bold = [&] {
            QStringList out;
            for (int c = 0; c < w->Model->columnCount(); ++c)
                if (w->Model->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().bold())
                    out << w->Model->fieldOfColumn(c)->FieldName();
            return out.join(QLatin1Char(','));
        };
        EXPECT_EQ(bold(), QStringLiteral("ITEM_NAME")); // the title sort of the first load
        QHeaderView *h = w->DBGrid1->horizontalHeader();
        EXPECT_FALSE(h->highlightSections()); // the selected row does not make every title bold
        const int category = w->Model->columnOfField(QStringLiteral("CATEGORY"));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(category) + 5, h->height() / 2));
        EXPECT_EQ(bold(), QStringLiteral("CATEGORY"));
        user::tick(w->ItemsWithCopiesCB);
        ASSERT_FALSE(w->CopyRows());
        EXPECT_EQ(w->Shown.OrderBy.contains(QStringLiteral("CATEGORY DESC")), active)
            << w->Shown.OrderBy.toStdString();
        EXPECT_EQ(bold(), active ? QStringLiteral("CATEGORY") : QStringLiteral("ITEM_NAME"));
    }
}

// Saved searches of both row modes are listed; each applies in the mode it
// was saved in, and a new one is saved in the section of the mode shown.
TEST_F(LibFormTest, SavedSearchesOfBothRowModesSwitchTheMode)
{
    dm->SaveFilter(QStringLiteral("ITEM_NAME='Drill'"), INVENTORY, QStringLiteral("drill item"));
    dm->SaveFilter(QStringLiteral("A.CALL='C30'"), QStringLiteral("INVENTORY+ITEMS"),
                   QStringLiteral("unit c30"));
    auto w = openOnScreen(); // unit rows
    for (QComboBox *cb : {w->LoadFilterCB, w->View1CB}) {
        ASSERT_EQ(cb->count(), 2);
        EXPECT_EQ(cb->itemText(0), QStringLiteral("drill item"));
        EXPECT_EQ(cb->itemText(1), QStringLiteral("unit c30"));
    }
    const auto keys = [&](const char *column) {
        QStringList out;
        for (w->Rows->First(); !w->Rows->Eof(); w->Rows->Next())
            out << w->Rows->FieldByName(QLatin1String(column))->AsString();
        return out;
    };
    ASSERT_TRUE(user::pick(w->LoadFilterCB, QStringLiteral("drill item")));
    EXPECT_FALSE(w->ItemsWithCopiesCB->isChecked());
    EXPECT_EQ(keys("IDNO"), QStringList{"1"});
    ASSERT_TRUE(user::pick(w->View1CB, QStringLiteral("unit c30")));
    EXPECT_TRUE(w->ItemsWithCopiesCB->isChecked());
    EXPECT_EQ(keys("ID"), QStringList{"30"});
    EXPECT_EQ(w->FilterSQLMemo->toPlainText(), QStringLiteral("A.CALL='C30'"));

    DialogScript script;
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TSaveFilterForm *>(d);
            QTest::keyClicks(f->Edit1, QStringLiteral("again"));
            f->BitBtn1->click();
            return DialogScript::FormResult;
        },
        QStringLiteral("TSaveFilterForm"));
    user::click(w->FSaveBtn);
    QStringList names;
    dm->GetFilterNames(&names, QStringLiteral("INVENTORY+ITEMS"));
    EXPECT_EQ(names, (QStringList{"unit c30", "again"}));
}

// The units grid keeps the widths the user left at the window's close.
TEST_F(LibFormTest, UnitsGridLayoutIsSavedAtClose)
{
    QFile::remove(PerUserFolder() + QStringLiteral("INVENTORY3.grd"));
    int barcode = -1;
    {
        auto w = openOnScreen();
        clickRow(*w, 0);
        barcode = w->CopiesModel->columnOfField(QStringLiteral("BARCODE"));
        ASSERT_GE(barcode, 0);
        w->DBGrid2->horizontalHeader()->resizeSection(barcode, 173);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    }
    auto w = openOnScreen();
    clickRow(*w, 0);
    EXPECT_EQ(w->DBGrid2->columnWidth(w->CopiesModel->columnOfField(QStringLiteral("BARCODE"))), 173);
}

// The settings' look of both inventory windows: the large form font and the
// window's own style with per-window styles on.
TEST_F(LibFormTest, WindowLookFromTheSettings)
{
    const QString sheet = QStringLiteral("QPushButton { color: rgb(1, 2, 3); }");
    const QString path = TDM::StyleFile(QStringLiteral("Slate"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sheet.toUtf8());
    }
    dm->UseWindowsStyles = true;
    dm->FontLarge = true;
    dm->LibWndStyle = dm->OldLibWndStyle = QStringLiteral("Slate");
    const auto check = [&](TListWindow &w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
        EXPECT_EQ(w.styleSheet(), sheet);
        EXPECT_EQ(w.font().pointSize(), 11);
    };
    {
        SCOPED_TRACE("inventory");
        TLibForm w;
        check(w);
    }
    {
        SCOPED_TRACE("lost items");
        TLibLostForm w;
        check(w);
    }
    QFile::remove(path);
}

// Before the saved layout every column is at most 100 wide and the title 200.
TEST_F(LibFormTest, ColumnsCappedBeforeTheSavedLayout)
{
    QFile::remove(PerUserFolder() + QStringLiteral("INVENTORY2.grd"));
    auto w = openOnScreen();
    const int category = w->Model->columnOfField(QStringLiteral("CATEGORY"));
    const int title = w->Model->columnOfField(QStringLiteral("ITEM_NAME"));
    w->DBGrid1->horizontalHeader()->resizeSection(category, 180);
    user::click(w->BitBtn3); // PgDn
    EXPECT_EQ(w->DBGrid1->columnWidth(category), 100);
    EXPECT_EQ(w->DBGrid1->columnWidth(title), 200);
}

// The column passes of the unit rows: PRINT and PRINT_ITEM 60 wide, the item
// key IDNO hidden and shown again from the grid menu as the unit key is, and
// a standard column name in the item column list shown and kept under the
// name the library gave that column.
TEST_F(LibFormTest, MarkerColumnsItemKeyAndRenamedListedColumns)
{
    dm->ServerMethods1Client()->ExecRenameFields(INVENTORY, QStringLiteral("CUSTOM1=SERIAL_NO"));
    dm->LoadFields();
    const QString folder = dm->LibraryDataFolder();
    writeFile(folder + QStringLiteral("LIB_GRIDFIELDS.txt"), "ITEM_NAME\r\nCUSTOM1\r\nPRINT\r\n");
    writeFile(folder + QStringLiteral("LIB_GRIDFIELDS2.txt"), "BARCODE\r\nPRINT_ITEM\r\n");
    QFile::remove(PerUserFolder() + QStringLiteral("INVENTORY2.grd"));
    const auto menuEntries = [](TLibForm &w, const QString &caption) {
        w.FillGridMenu(true);
        for (QAction *a : w.GridMenu->actions())
            if (a->text() == caption && a->menu())
                return a->menu()->actions();
        return QList<QAction *>();
    };
    const auto trigger = [&](TLibForm &w, const QString &caption, const QString &column) {
        for (QAction *a : menuEntries(w, caption))
            if (a->text() == column)
                return a->trigger();
        ADD_FAILURE() << caption.toStdString() << ": no " << column.toStdString();
    };
    const auto hidden = [](TLibForm &w, const char *column) {
        const int c = w.Model->columnOfField(QLatin1String(column));
        return c >= 0 && w.DBGrid1->isColumnHidden(c);
    };
    {
        auto w = openOnScreen();
        EXPECT_GE(w->Model->columnOfField(QStringLiteral("SERIAL_NO")), 0);
        for (const char *c : {"PRINT", "PRINT_ITEM", "IDNO", "ID"})
            EXPECT_EQ(w->DBGrid1->columnWidth(w->Model->columnOfField(QLatin1String(c))), 60) << c;
        trigger(*w, QStringLiteral("Remove Field From Grid"), QStringLiteral("IDNO"));
        EXPECT_TRUE(hidden(*w, "IDNO"));
        EXPECT_FALSE(hidden(*w, "ID"));
        QTest::keyClick(w.get(), Qt::Key_Escape);
    }
    EXPECT_TRUE(readFile(folder + QStringLiteral("LIB_GRIDFIELDS.txt")).contains("SERIAL_NO"));
    auto w = openOnScreen();
    EXPECT_TRUE(hidden(*w, "IDNO"));
    trigger(*w, QStringLiteral("Insert Field Into Grid"), QStringLiteral("IDNO"));
    EXPECT_FALSE(hidden(*w, "IDNO"));
    EXPECT_EQ(w->DBGrid1->columnWidth(w->Model->columnOfField(QStringLiteral("IDNO"))), 60);
    w.reset();
    dm.reset();
    delete server; // the next test starts from a library without the renamed column
    server = nullptr;
}

// The placement is the library's "table.wnd"; a user's older file is read
// until then. The record pane opens as wide as the view panel setting and
// keeps that width when the window grows.
TEST_F(LibFormTest, PlacementOfTheLibraryAndTheRecordPaneWidth)
{
    const QString mine = dm->LibraryDataFolder() + QStringLiteral("table.wnd");
    const QString older = PerUserFolder() + QStringLiteral("table.wnd");
    QFile::remove(mine);
    writeFile(older, "Left=10\r\nTop=20\r\nWidth=1180\r\nHeight=760\r\nMaximized=N\r\n");
    dm->BrowserWidth = 240;
    {
        auto w = openOnScreen();
        EXPECT_EQ(w->size(), QSize(1180, 760));
        EXPECT_TRUE(user::waitFor([&] { return w->Panel1->width() == 240; })) << w->Panel1->width();
        w->resize(1260, 760);
        EXPECT_TRUE(user::waitFor([&] { return w->width() == 1260; }));
        EXPECT_EQ(w->Panel1->width(), 240);
        QTest::keyClick(w.get(), Qt::Key_Escape);
    }
    EXPECT_TRUE(readFile(mine).contains("Width=1260")) << readFile(mine).toStdString();
    EXPECT_TRUE(readFile(older).contains("Width=1180"));
    writeFile(mine, "Left=0\r\nTop=0\r\nWidth=1000\r\nHeight=700\r\nMaximized=N\r\n");
    auto w = openOnScreen();
    EXPECT_EQ(w->size(), QSize(1000, 700));
    w.reset();
    QFile::remove(older);
}

// A series of unit changes in the units grid shows the unit's barcode and
// markers at once and its count, dates and certificate once, after the last
// change; a command's result shows at once.
TEST_F(LibFormTest, UnitCountsAndDatesFollowASeriesOfUnitChangesOnce)
{
    dm->UseMaintenance = true;
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET MAINT_NEXT='2031-05-13' WHERE ID=13"));
    auto w = openOnScreen();
    user::tick(w->ItemsWithCopiesCB); // item rows: the units of the drill in its grid
    clickRow(*w, 0);
    ASSERT_EQ(w->Copies->RecordCount(), 3);
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(1/3)"));
    w->DBGrid2->setFocus();
    QTest::keyClick(w->DBGrid2, Qt::Key_Down);
    QTest::keyClick(w->DBGrid2, Qt::Key_Down);
    // No event has run since the keys: the count waits, the barcode does not.
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("B13"));
    EXPECT_TRUE(w->CopyGridTimer->isActive());
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(1/3)"));
    EXPECT_FALSE(w->MaintPane.SetNextBtn->isEnabled());
    settle(*w);
    EXPECT_EQ(w->CopiesCaption(), QStringLiteral("Items(3/3)"));
    EXPECT_EQ(w->MaintPane.NextDP->TheDate(), QDate(2031, 5, 13));
    EXPECT_TRUE(w->MaintPane.SetNextBtn->isEnabled());
    // A command's result: no wait.
    ASSERT_TRUE(user::clickTab(w->PageControl3, QStringLiteral("Maintenance")));
    user::click(w->MaintPane.ClearNextBtn);
    EXPECT_FALSE(w->CopyGridTimer->isActive());
    EXPECT_FALSE(w->MaintPane.NextDP->TheDate().isValid());
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(MAINT_NEXT, 'none') FROM ITEMS WHERE ID=13")),
              QStringLiteral("none"));
}

// "In :" lists the item's usual columns, the grid's other item columns after
// them, and in unit rows the barcode, CALL and the grid's unit columns.
TEST_F(LibFormTest, SearchFieldsFollowTheRowModeAndTheGridColumns)
{
    const QString folder = dm->LibraryDataFolder();
    writeFile(folder + QStringLiteral("LIB_GRIDFIELDS.txt"), "ITEM_NAME\r\nAUTHOR\r\nPRICE\r\n");
    writeFile(folder + QStringLiteral("LIB_GRIDFIELDS2.txt"), "BARCODE\r\nCALL\r\nPRINT_ITEM\r\n");
    const auto listed = [](TLibForm &w) {
        QStringList out;
        for (int i = 0; i < w.FieldFindCB->count(); ++i)
            out << w.FieldFindCB->itemText(i);
        return out.join(QLatin1Char(','));
    };
    const QString usual = QStringLiteral("ITEM_NAME,CATEGORY,TYPE,MANUFACTURER,MODEL,STORAGE,SUPPLIER,NOTES");
    auto w = openOnScreen();
    EXPECT_EQ(listed(*w), usual + QStringLiteral(",PRICE,AUTHOR,BARCODE,CALL,PRINT_ITEM"));
    user::tick(w->ItemsWithCopiesCB);
    ASSERT_FALSE(w->CopyRows());
    EXPECT_EQ(listed(*w), usual + QStringLiteral(",PRICE,AUTHOR"));
    user::tick(w->ItemsWithCopiesCB);
    EXPECT_EQ(listed(*w), usual + QStringLiteral(",PRICE,AUTHOR,BARCODE,CALL,PRINT_ITEM"));
}

// Each row change reads the item's units once more, for the record pane, the
// units grid and the unit's panes alike: what another session changed in
// between shows in all of them, in either row mode.
TEST_F(LibFormTest, RowChangeShowsTheUnitsAsTheyAreNow)
{
    auto w = openOnScreen();
    const auto shown = [&] { return unitsShown(*w); };
    const auto view = [&] { return w->WebBrowser1->toHtml(); };
    const auto meanwhile = [&](int added, int renamed) { drillChanged(added, renamed); };
    // Unit rows: the drill's units 11, 12, 13 lead the page.
    clickRow(*w, 0);
    EXPECT_EQ(shown(), QStringLiteral("Items(1/3) B11,B12,B13 B11"));
    meanwhile(14, 13);
    clickRow(*w, 1);
    EXPECT_EQ(shown(), QStringLiteral("Items(2/4) B11,B12,X13,B14 B12"));
    EXPECT_EQ(w->TitleLbl->text(), QStringLiteral("Drill"));
    EXPECT_TRUE(view().contains(QLatin1String("B12")) && !view().contains(QLatin1String("X13")));

    // Item rows: the drill first, its first unit in the panes.
    user::tick(w->ItemsWithCopiesCB);
    clickRow(*w, 0);
    EXPECT_EQ(shown(), QStringLiteral("Items(1/4) B11,B12,X13,B14 B11"));
    meanwhile(15, 11);
    clickRow(*w, 1);
    EXPECT_EQ(shown(), QStringLiteral("Items(1/1) B30 B30"));
    clickRow(*w, 0);
    EXPECT_EQ(shown(), QStringLiteral("Items(1/5) X11,B12,X13,B14,B15 X11"));
    EXPECT_EQ(w->Copy->RecordCount(), 1);
    EXPECT_TRUE(view().contains(QLatin1String("X11")));
    // A unit chosen in the units grid: its own row in the panes.
    user::clickRow(w->DBGrid2, 2);
    settle(*w);
    EXPECT_EQ(shown(), QStringLiteral("Items(3/5) X11,B12,X13,B14,B15 X13"));
}

// A new page reads its first row's record, item and units together after the
// page: what another session changed while another page was shown shows in
// the record pane, the units grid and the unit's pane, in either row mode.
TEST_F(LibFormTest, NewPageShowsItsFirstRowAsItIsNow)
{
    auto w = openOnScreen();
    const auto shown = [&] { return unitsShown(*w); };
    const auto view = [&] { return w->WebBrowser1->toPlainText(); };
    const auto meanwhile = [&](int added, int renamed, const char *category) {
        drillChanged(added, renamed);
        dm->DeleteOrUpdateQuery(
            QStringLiteral("UPDATE INVENTORY SET CATEGORY='%1' WHERE IDNO=1").arg(QLatin1String(category)));
    };
    // Unit rows: the drill's units 11, 12, 13 lead the first page.
    EXPECT_EQ(shown(), QStringLiteral("Items(1/3) B11,B12,B13 B11"));
    user::click(w->BitBtn3);
    settle(*w);
    ASSERT_EQ(w->Paging.PageNumber(), 2);
    meanwhile(14, 11, "Saws");
    user::click(w->BitBtn2);
    settle(*w);
    ASSERT_EQ(w->Paging.PageNumber(), 1);
    EXPECT_EQ(shown(), QStringLiteral("Items(1/4) X11,B12,B13,B14 X11"));
    EXPECT_EQ(w->TitleLbl->text(), QStringLiteral("Drill"));
    EXPECT_TRUE(view().contains(QLatin1String("Saws")) && view().contains(QLatin1String("X11")));

    // Item rows: the drill leads the first page.
    user::tick(w->ItemsWithCopiesCB);
    user::click(w->BitBtn3);
    settle(*w);
    ASSERT_EQ(w->Paging.PageNumber(), 2);
    meanwhile(15, 12, "Pumps");
    user::click(w->BitBtn2);
    settle(*w);
    EXPECT_EQ(shown(), QStringLiteral("Items(1/5) X11,X12,B13,B14,B15 X11"));
    EXPECT_TRUE(view().contains(QLatin1String("Pumps")) && view().contains(QLatin1String("X11")));
}
