// The report window offscreen: opened as the list windows hand over, a new
// report of three columns, saved, reopened, and seen on a second client.
#include "ClientDataSet.h"
#include "RegisterReports.h"
#include "ReportPreview.h"
#include "ReportWindow.h"
#include "TdmFixture.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

// The save dialog answered with a name, as if typed and saved.
inline DialogScript &saveAs(DialogScript &script, const char *name)
{
    return script.form(
        [name](QDialog *d) {
            d->setProperty("ReportName", QString::fromUtf8(name));
            return int(mrOk);
        },
        QStringLiteral("TRepSaveForm"));
}

class PrintFormTest : public TdmTest {};

TEST_F(PrintFormTest, NewReportSaveReopenAndShare)
{
    start();
    dm->DeleteOrUpdateQuery("DELETE FROM INVENTORY");
    for (int i = 1; i <= 5; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, PRICE) VALUES (%1, 'item%1', %1)")
                .arg(i));
    RegisterReportsWindows();
    std::unique_ptr<QDialog> w(CreateRegisteredWindow("TPrintForm", nullptr));
    ASSERT_TRUE(w);
    w->setProperty("SQLQuery0", "SELECT * FROM INVENTORY ORDER BY IDNO");
    w->setProperty("KeyField", "IDNO");
    w->setProperty("KeyValue", "1");
    w->setProperty("ReportCategory", "INVENTORY");
    w->setProperty("TempReportFile", "NEW REPORT");
    ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "SetClientDataSet",
                                          Q_ARG(TClientDataSet *, dm->TmpClientDataSet)));
    auto *f = static_cast<TPrintForm *>(w.get());
    f->show();
    ASSERT_EQ(f->ListBox2a->topLevelItemCount(), 3);
    EXPECT_EQ(f->ListBox2a->topLevelItem(0)->text(1), "2");
    EXPECT_TRUE(f->SaveBtn->isVisibleTo(f));
    EXPECT_EQ(f->PageControl1->currentWidget(), f->FieldsTS);
    ASSERT_EQ(f->LastDocument.pages.size(), 1); // the quick preview of page 1
    EXPECT_TRUE(f->LastQuery.endsWith("ROWS 1 TO 11")) << f->LastQuery.toStdString();

    TReportDocument full;
    f->OnPreview = [&](const TReportDocument &d) { full = d; };
    f->PreviewBtnClick();
    EXPECT_EQ(full.pages.size(), 1);

    {
        DialogScript script;
        saveAs(script, "Shelf List");
        f->SaveBtnClick();
    }
    EXPECT_EQ(f->TempReportFile, "Shelf List");
    EXPECT_TRUE(QFile::exists(dm->LibraryDataFolder() + "Shelf List.rpt"));
    {
        DialogScript script;
        saveAs(script, "bad/name").expect("ERROR! A report name");
        f->SaveBtnClick();
    }
    f->close();
    w.reset();

    // Reopened by name: print mode with the saved columns.
    auto again = std::make_unique<TPrintForm>();
    again->SQLQuery0 = "SELECT * FROM INVENTORY";
    again->ReportCategory = "INVENTORY";
    again->TempReportFile = "Shelf List";
    again->SetClientDataSet(dm->TmpClientDataSet);
    again->show();
    EXPECT_EQ(again->ListBox2a->topLevelItemCount(), 3);
    EXPECT_FALSE(again->SaveBtn->isVisibleTo(again.get()));
    EXPECT_EQ(again->TemplateCB->currentText(), "Shelf List");
    again.reset();

    // A second client receives the upload.
    auto first = std::move(dm);
    QTemporaryDir other;
    const QString keep = AppFolder;
    AppFolder = other.path() + "/";
    writeLinkIni(AppFolder, server->port());
    start();
    dm->ExecDownloadReportFiles();
    QStringList names;
    dm->GetReportNames(&names, "INVENTORY");
    EXPECT_TRUE(names.contains("Shelf List"));
    EXPECT_TRUE(QFile::exists(dm->LibraryDataFolder() + "Shelf List.rpt"));
    dm.reset();
    AppFolder = keep;
}
