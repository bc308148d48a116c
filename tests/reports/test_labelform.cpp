// The label window offscreen: opened from the borrower list's hand-off, a
// layout with a barcode designed and saved, reopened by name, and seen by a
// second client; stock labels and units on the layout pages.
#include "BorrowerList.h"
#include "ClientDataSet.h"
#include "FontColorDialog.h"
#include "LabelForm.h"
#include "LabelSheet.h"
#include "RegisterReports.h"
#include "ReportPreview.h"
#include "ReportWindow.h"
#include "TdmFixture.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// The save dialog answered with a name, as if typed and saved.
inline DialogScript &saveAs(DialogScript &script, const char *name)
{
    // Captures name as a pointer, so the text has to live until the dialog is answered; the
    // callers pass literals. The script is returned so that expect() or answer() can be chained
    // for the box that comes next.
    return script.form(
        [name](QDialog *d) {
            d->setProperty("ReportName", QString::fromUtf8(name));
            return int(mrOk);
        },
        QStringLiteral("TRepSaveForm"));
}

namespace {
QStringList entries(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}
// How many drawing operations of one kind a document holds.
template <class Op> int opCount(const TReportDocument &doc)
{
    int n = 0;
    for (const TReportPage &p : doc.pages)
        for (const TReportOp &op : p.ops)
            n += std::holds_alternative<Op>(op);
    return n;
}
int barcodeCount(const TReportDocument &doc)
{
    return opCount<TBarcodeOp>(doc);
}
} // namespace

class LabelFormTest : public TdmTest {};

TEST_F(LabelFormTest, BorrowerHandOffSaveReopenAndShare)
{
    start();
    for (const char *t : {"LOAN", "RESERVE", "FINES", "BORROWERS"})
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    for (int i = 1; i <= 4; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (%1, 'Name %1', 'B%1')")
                .arg(i));
    RegisterReportsWindows();

    // The checks on the label window run inside a script callback. If the window did not open they
    // would be skipped without a failure, so the flag is checked at the end.
    bool seen = false;
    {
        TPatronsForm list;
        list.show();
        list.Timer1Timer();
        ASSERT_EQ(list.Rows->RecordCount(), 4);
        list.LabelsCB->setCurrentIndex(list.LabelsCB->findText("NEW LABELS"));
        {
            DialogScript script;
            // This callback runs inside LabelsCBClick() further down, while the label window is
            // open, so the locals it captures by reference are still alive.
            script.form(
                [&](QDialog *d) {
                    seen = true;
                    // The cast is unchecked and relies on the script matching the dialog by the
                    // name TLabelForm.
                    auto *f = static_cast<TLabelForm *>(d);
                    EXPECT_EQ(f->LabelCategory, "BORROWERS");
                    EXPECT_EQ(f->KeyField, "BOR_IDNO");
                    EXPECT_FALSE(f->SQLQuery0.isEmpty());
                    EXPECT_TRUE(f->PrintFromRG->isEnabled());
                    // A new layout: design mode, the first three columns included.
                    EXPECT_TRUE(f->SaveBtn->isVisibleTo(f));
                    EXPECT_EQ(f->ListBox2->count(), 3);
                    EXPECT_EQ(f->LastDocument.pages.size(), 1);
                    f->ExAllBtnClick();
                    for (const char *name : {"NAME", "BARCODE"}) {
                        // The row is looked up in FieldLst, so ListBox1 must list the fields in
                        // the same order.
                        f->ListBox1->setCurrentRow(int(f->FieldLst.indexOf(name)));
                        f->IncludeBtnClick();
                    }
                    f->ListBox2->setCurrentRow(0);
                    // Selecting a row in code is not a click, so the handler is called by hand.
                    f->ListBox2Click();
                    f->BoldCB->setChecked(true);
                    // setChecked() emits toggled but not clicked, so the attribute is applied by
                    // hand. Further down, click() on the same box does without this call.
                    f->ApplyFieldAttributes();
                    f->PageControl1->setCurrentWidget(f->BarcodeTS);
                    f->BarCodeFieldCB->setCurrentIndex(f->BarCodeFieldCB->findText("BARCODE"));
                    f->BarCodeTypeCB->setCurrentIndex(6);
                    f->LabelType->SetItemIndex(3); // Custom sheet
                    // The sheet fits Letter: 0.1875 + 2 x 2.75 + 2.625 is 8.3125 of 8.5 inches
                    // across, and 0.5 + 10 x 1 is 10.5 of 11 inches down. That makes 30 places for
                    // the 8 labels printed below.
                    f->WidthEd->setText("2.625");
                    f->HeightEd->setText("1");
                    f->SpaceW->setText("2.75");
                    f->SpaceH->setText("1");
                    f->SpaceL->setText("0.1875");
                    f->SpaceT->setText("0.5");
                    f->NumAcross->setText("3");
                    f->NumDown->setText("10");
                    f->CopiesEd->setValue(2);
                    TReportDocument printed;
                    // Hands the printed document to the test. The variable printed belongs to this
                    // callback, so no print may follow once the callback has returned.
                    f->OnPrint = [&](const TReportDocument &doc) { printed = doc; };
                    f->PrintBtnClick();
                    EXPECT_EQ(barcodeCount(printed), 8); // 4 rows x 2 copies
                    // A sheet that cannot print is refused before the run.
                    f->NumAcross->setText("0");
                    // Emptied first, so that the pages of the good run are not mistaken for output
                    // of the refused one.
                    printed = {};
                    DialogScript inner;
                    inner.expect("across and down");
                    f->PrintBtnClick();
                    EXPECT_TRUE(printed.pages.isEmpty());
                    f->NumAcross->setText("3");
                    return int(mrOk);
                },
                "TLabelForm");
            list.LabelsCBClick();
        }
    }
    ASSERT_TRUE(seen);

    // Saved under a name with a point; reopened by name in browse mode.
    {
        auto f = std::make_unique<TLabelForm>();
        // Without the borrower list, the test sets by hand what the hand-off supplied: the query,
        // the category, the template name and the data set, before show().
        f->SQLQuery0 = "SELECT * FROM BORROWERS";
        f->LabelCategory = "BORROWERS";
        f->TempLabelFile = "NEW LABELS";
        f->SetClientDataSet(dm->TmpClientDataSet);
        f->show();
        f->ExAllBtnClick();
        f->ListBox1->setCurrentRow(int(f->FieldLst.indexOf("NAME")));
        f->IncludeBtnClick();
        f->ListBox1->setCurrentRow(int(f->FieldLst.indexOf("BARCODE")));
        f->IncludeBtnClick();
        // NAME bold and centred.
        f->ListBox2->setCurrentRow(0);
        f->ListBox2Click();
        f->BoldCB->click();
        f->JustRG->SetItemIndex(1);
        f->PageControl1Change();
        f->BarCodeFieldCB->setCurrentIndex(f->BarCodeFieldCB->findText("BARCODE"));
        f->RadioGroup2->SetItemIndex(1); // centimetres
        {
            DialogScript script;
            // The point in the name is the hard part: .lab must be added after 1.5 and not replace
            // .5.
            saveAs(script, "Members 1.5");
            f->SaveBtnClick();
        }
        EXPECT_EQ(f->TempLabelFile, "Members 1.5");
        EXPECT_TRUE(QFile::exists(dm->LibraryDataFolder() + "Members 1.5.lab"));
        {
            DialogScript script;
            saveAs(script, "bad/name").expect("ERROR! A label name");
            f->SaveBtnClick();
        }
        {
            // Overwrite refused: nothing written.
            DialogScript script;
            saveAs(script, "Members 1.5").answer(mrNo, "exists");
            f->SaveBtnClick();
        }
    }
    {
        auto again = std::make_unique<TLabelForm>();
        again->SQLQuery0 = "SELECT * FROM BORROWERS";
        again->LabelCategory = "BORROWERS";
        again->TempLabelFile = "Members 1.5";
        again->SetClientDataSet(dm->TmpClientDataSet);
        again->show();
        EXPECT_FALSE(again->SaveBtn->isVisibleTo(again.get()));
        EXPECT_EQ(again->TemplateCB->currentText(), "Members 1.5");
        EXPECT_EQ(entries(again->ListBox2), QStringList({"NAME", "BARCODE"}));
        again->ListBox2->setCurrentRow(0);
        again->ListBox2Click();
        EXPECT_TRUE(again->BoldCB->isChecked());
        EXPECT_EQ(again->JustRG->ItemIndex(), 1);
        EXPECT_EQ(again->BarCodeFieldCB->currentText(), "BARCODE");
        EXPECT_EQ(again->RadioGroup2->ItemIndex(), 1);
        EXPECT_EQ(again->PgWidthEd->text(), "21.59"); // Letter in centimetres
        // Four rows at one copy, against 8 barcodes with two copies in the first window.
        EXPECT_EQ(barcodeCount(again->LastDocument), 4);
    }

    // A second client receives the upload.
    dm.reset();
    QTemporaryDir other;
    const QString keep = AppFolder;
    AppFolder = other.path() + "/";
    // The new folder needs its own link file, with the same server's port, before start().
    writeLinkIni(AppFolder, server->port());
    start();
    dm->ExecDownloadReportFiles();
    QStringList names;
    dm->GetLabelNames(&names, "BORROWERS");
    EXPECT_TRUE(names.contains("Members 1.5"));
    TLabelRec rec;
    EXPECT_TRUE(rec.LoadLabel(dm->LibraryDataFolder() + "Members 1.5.lab"));
    EXPECT_EQ(rec.fields, QStringList({"NAME", "BARCODE"}));
    // Closed while its folder still exists: other deletes the folder at the end of the test.
    // AppFolder is a global and is put back for the tests that follow.
    dm.reset();
    AppFolder = keep;
}

TEST_F(LabelFormTest, FieldMovesStockLabelsAndUnits)
{
    start();
    // Written before the window opens, as the stock list is filled from it. The index names Spine,
    // but no [Spine] section follows; the failed load below depends on that.
    QFile stock(dm->LibraryDataFolder() + "av_na.ini");
    ASSERT_TRUE(stock.open(QIODevice::WriteOnly));
    stock.write("[Index]\r\nAddress 30\r\nSpine\r\n\r\n[Address 30]\r\nShape=Rectangle\r\nWidth=2.625\r\n"
                "Height=1\r\nSpacingWidth=2.75\r\nSpacingHeight=1\r\nSpacingLeft=0.1875\r\nSpacingTop=0.5\r\n"
                "Across=3\r\nDown=10\r\n");
    stock.close();
    TLabelForm f;
    showNewLabels(f, dm->TmpClientDataSet, "SELECT IDNO, ITEM_NAME, PRICE, NOTES FROM INVENTORY",
                  "INVENTORY");
    // The stock table filled the sheet; the list holds both names.
    EXPECT_EQ(f.AveryType->count(), 2);
    EXPECT_EQ(f.WidthEd->text(), "2.625");
    EXPECT_EQ(f.LabelShape->ItemIndex(), 1);
    // Sizes from a stock label are locked. After the failed load the type falls back to index 3,
    // the custom sheet, and the box can be edited again.
    EXPECT_TRUE(f.WidthEd->isReadOnly());
    {
        DialogScript script;
        script.expect("Cannot load label settings");
        f.AveryType->setCurrentIndex(1);
        f.AveryTypeChange();
    }
    EXPECT_EQ(f.LabelType->ItemIndex(), 3);
    EXPECT_FALSE(f.WidthEd->isReadOnly());

    // Units: label sizes and Letter converted, back again exactly.
    f.RadioGroup2->SetItemIndex(1);
    // 2.625 x 2.54 = 6.6675, and Letter's 8.5 x 11 inches become 21.59 x 27.94.
    EXPECT_EQ(f.WidthEd->text(), "6.6675");
    EXPECT_EQ(f.PgWidthEd->text(), "21.59");
    EXPECT_EQ(f.PgHeightEd->text(), "27.94");
    f.RadioGroup2->SetItemIndex(0);
    EXPECT_EQ(f.WidthEd->text(), "2.625");
    EXPECT_EQ(f.PgWidthEd->text(), "8.5");
    f.SizeRG->SetItemIndex(2);
    EXPECT_EQ(f.PgWidthEd->text(), "8.26771653543307");
    f.RadioGroup2->SetItemIndex(1);
    // The inch text for 29.7 cm is 11.6929133858268, rounded to 15 digits. Multiplying that text
    // by 2.54 would give 29.7000000000001, so the size must not be rebuilt from the rounded text.
    EXPECT_EQ(f.PgHeightEd->text(), "29.7");
    // Orientation twice restores the geometry.
    const QString w = f.WidthEd->text(), a = f.NumAcross->text();
    f.OrientationRG->SetItemIndex(1);
    // Turning the sheet swaps the label's sides: 2.54 is the height of 1 inch in centimetres.
    EXPECT_EQ(f.WidthEd->text(), "2.54");
    f.OrientationRG->SetItemIndex(0);
    EXPECT_EQ(f.WidthEd->text(), w);
    EXPECT_EQ(f.NumAcross->text(), a);

    // A, B, +C with A bold: B up gives B, +C, A with A still bold.
    f.ExAllBtnClick();
    for (const char *n : {"IDNO", "ITEM_NAME"}) {
        f.ListBox1->setCurrentRow(int(f.FieldLst.indexOf(n)));
        f.IncludeBtnClick();
    }
    f.ListBox1->setCurrentRow(int(f.FieldLst.indexOf("PRICE")));
    // ITEM_NAME, the entry included last, is the current row here, so PRICE joins its line.
    f.InLineBtnClick();
    EXPECT_EQ(entries(f.ListBox2), QStringList({"IDNO", "ITEM_NAME", "+ PRICE"}));
    f.ListBox2->setCurrentRow(0);
    f.ListBox2Click();
    f.BoldCB->setChecked(true);
    f.ApplyFieldAttributes();
    f.ListBox2->setCurrentRow(1);
    // Row 1 heads a line of two entries, so both pass IDNO, and the selection follows ITEM_NAME to
    // row 0. The attribute of IDNO moves with it from row 0 to row 2.
    f.MoveUpBtnClick();
    EXPECT_EQ(entries(f.ListBox2), QStringList({"ITEM_NAME", "+ PRICE", "IDNO"}));
    EXPECT_EQ(f.ListBox2->currentRow(), 0);
    EXPECT_EQ(f.Included.Attr(2), "LB  ");
    f.ListBox2->setCurrentRow(2);
    f.MoveDownBtnClick();
    EXPECT_EQ(entries(f.ListBox2), QStringList({"ITEM_NAME", "+ PRICE", "IDNO"}));
    // Excluding a main entry takes its same-line entries along.
    f.ListBox2->setCurrentRow(0);
    f.ExcludeBtnClick();
    EXPECT_EQ(entries(f.ListBox2), QStringList({"IDNO"}));
    EXPECT_EQ(f.Included.Attr(0), "LB  ");
    // A memo on the same line is refused.
    f.ListBox2->setCurrentRow(0);
    f.ListBox1->setCurrentRow(int(f.FieldLst.indexOf("NOTES")));
    // The refusal below proves something only if NOTES really counts as a memo.
    ASSERT_TRUE(f.IsMemoField(int(f.FieldLst.indexOf("NOTES"))));
    f.InLineBtnClick();
    EXPECT_EQ(entries(f.ListBox2), QStringList({"IDNO"}));
    // The header menu's marker line.
    f.InsertFieldMarker("ITEM_NAME");
    EXPECT_TRUE(f.HFText->toPlainText().endsWith("<$FIELD:ITEM_NAME:$>"));
}

namespace {
// The colours of the text a document draws, by text.
QColor colorOf(const TReportDocument &doc, const QString &text)
{
    for (const TReportPage &p : doc.pages)
        for (const TReportOp &op : p.ops)
            if (const auto *t = std::get_if<TTextOp>(&op); t && t->text.contains(text))
                return t->color;
    // An invalid colour equals neither red nor black, so a text missing from the document fails
    // the checks.
    return QColor();
}
// The font dialog answered: a colour chosen, then OK or Cancel clicked.
DialogScript &pickColor(DialogScript &script, const QString &color, bool ok)
{
    // Captures by copy because the callback runs after this function has returned; the string made
    // from the caller's literal is gone by then.
    return script.form(
        [=](QDialog *d) {
            auto *f = static_cast<TFontColorDialog *>(d);
            f->ColorCB->setCurrentIndex(f->ColorCB->findText(color));
            QTest::mouseClick(ok ? f->OkBtn : f->CancelBtn, Qt::LeftButton);
            // The same value is returned for both buttons, so OK or Cancel has to come from the
            // click.
            return DialogScript::FormResult;
        },
        "TFontColorDialog");
}
// The logo dialog answered with a file typed into its name box.
DialogScript &pickFile(DialogScript &script, const QString &path)
{
    return script.form(
        [=](QDialog *d) {
            // fileNameEdit is the name box of Qt's own file dialog; a native dialog has no such
            // child. The test on name turns a missing box into a failure and not a crash.
            auto *name = d->findChild<QLineEdit *>("fileNameEdit");
            EXPECT_TRUE(name);
            if (name)
                name->setText(path);
            return int(mrOk);
        },
        "QFileDialog");
}
} // namespace

// A logo chosen anywhere prints from its copy in the picture folder; text
// colours come from the font dialogs and are kept with the template; the
// image of a template whose name has a point takes the whole name.
TEST_F(LabelFormTest, LogoColoursAndTheImageOfADottedName)
{
    start();
    dm->DeleteOrUpdateQuery("DELETE FROM INVENTORY");
    for (int i = 1; i <= 3; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, 'Saw %1')").arg(i));
    RegisterReportsWindows();
    QTemporaryDir elsewhere;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString outside = elsewhere.filePath("logo.png");
    ASSERT_TRUE(red.save(outside));

    TLabelForm f;
    showNewLabels(f, dm->TmpClientDataSet, "SELECT * FROM INVENTORY ORDER BY IDNO", "INVENTORY");
    typeCustomSheet(f);
    f.LogoLEd->setText("1.5");
    f.ExAllBtnClick();
    f.ListBox1->setCurrentRow(int(f.FieldLst.indexOf("ITEM_NAME")));
    f.IncludeBtnClick();
    f.HFText->setPlainText("Workshop");

    const QString copy = QDir(dm->GraphicDir).filePath("logo.png");
    f.PageControl1->setCurrentWidget(f.LogoTS);
    {
        DialogScript script;
        pickFile(script, outside);
        QTest::mouseClick(f.Button1, Qt::LeftButton);
    }
    EXPECT_EQ(f.LogoFEd->text(), copy);
    EXPECT_TRUE(QFile::exists(copy));
    // Another file of that name: replaced only when the user says so.
    QImage blue(red);
    blue.fill(Qt::blue);
    QTemporaryDir other;
    ASSERT_TRUE(blue.save(other.filePath("logo.png")));
    // Emptied so that a path written in spite of the No would show.
    f.LogoFEd->clear();
    {
        DialogScript script;
        pickFile(script, other.filePath("logo.png")).answer(mrNo, "exists. Do you want to replace it?");
        QTest::mouseClick(f.Button1, Qt::LeftButton);
    }
    EXPECT_TRUE(f.LogoFEd->text().isEmpty());
    // PNG keeps colours exactly, so one pixel tells the old red picture from the blue one.
    EXPECT_EQ(QImage(copy).pixelColor(1, 1), QColor(Qt::red));
    f.LogoFEd->setText(copy);

    // Body red; the header/footer dialog cancelled keeps black.
    {
        DialogScript script;
        // The answers are scripted in the order the dialogs open: Red for the body's, then Blue
        // for the header and footer's, which is cancelled.
        pickColor(script, "Red", true);
        pickColor(script, "Blue", false);
        f.PageControl1->setCurrentWidget(f.BodyTS);
        QTest::mouseClick(f.FontBtn, Qt::LeftButton);
        f.PageControl1->setCurrentWidget(f.HFTS);
        QTest::mouseClick(f.BitBtn7, Qt::LeftButton);
    }
    EXPECT_EQ(f.BodyFontColor, QColor(Qt::red));
    EXPECT_EQ(f.HFFontColor, QColor(Qt::black));
    TReportDocument shown;
    // A new preview replaces shown, so the counts below belong to the latest click. If the second
    // preview brought no document, shown would still hold 3 images and the check for 0 would fail.
    f.OnPreview = [&](const TReportDocument &d) { shown = d; };
    QTest::mouseClick(f.PreviewBtn, Qt::LeftButton);
    EXPECT_EQ(colorOf(shown, "Saw 1"), QColor(Qt::red));
    EXPECT_EQ(colorOf(shown, "Workshop"), QColor(Qt::black));
    EXPECT_EQ(opCount<TImageOp>(shown), 3) << "the logo on each label";

    // A logo typed from outside the library's folders is said to be left out.
    const QString typed = elsewhere.filePath("stamp.png");
    ASSERT_TRUE(red.save(typed));
    f.LogoFEd->setText(typed);
    {
        DialogScript script;
        script.expect("is not in the library's picture folders");
        QTest::mouseClick(f.PreviewBtn, Qt::LeftButton);
    }
    EXPECT_EQ(opCount<TImageOp>(shown), 0);
    // Restored before saving, since the reopened window is checked for this path.
    f.LogoFEd->setText(copy);

    {
        DialogScript script;
        saveAs(script, "Units 1.5");
        QTest::mouseClick(f.SaveBtn, Qt::LeftButton);
    }
    // Cutting the name at its last point would give Units 1.jpg, which is checked to be absent.
    const QString image = dm->LibraryDataFolder() + "Units 1.5.jpg";
    {
        DialogScript script;
        script.expect("Captured image of the Labels Preview will be displayed in main window.");
        QTest::mouseClick(f.BitBtn3, Qt::LeftButton);
    }
    EXPECT_TRUE(QFile::exists(image));
    EXPECT_FALSE(QFile::exists(dm->LibraryDataFolder() + "Units 1.jpg"));

    // This window gets neither colour nor logo from f, so both must come through the saved
    // template.
    TLabelForm again;
    again.SQLQuery0 = f.SQLQuery0;
    again.LabelCategory = "INVENTORY";
    again.TempLabelFile = "Units 1.5";
    again.SetClientDataSet(dm->TmpClientDataSet);
    again.show();
    EXPECT_EQ(again.BodyFontColor, QColor(Qt::red));
    EXPECT_EQ(again.LogoFEd->text(), copy);
}
