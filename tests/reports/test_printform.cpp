// The report window offscreen: opened as the list windows hand over, a new
// report of three columns, saved, reopened, and seen on a second client.
#include "ClientDataSet.h"
#include "PlacementRoundTrip.h"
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
    // The name is kept as a pointer and read only when the dialog comes up, so it must outlive the
    // script, as the string literals passed here do. The script is returned so that a caller can
    // chain what it expects next.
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
    // Clears the table so that the five rows below are its only contents.
    dm->DeleteOrUpdateQuery("DELETE FROM INVENTORY");
    for (int i = 1; i <= 5; ++i)
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, PRICE) VALUES (%1, 'item%1', %1)")
                .arg(i));
    RegisterReportsWindows();
    std::unique_ptr<QDialog> w(CreateRegisteredWindow("TPrintForm", nullptr));
    ASSERT_TRUE(w);
    // The window is known here only as a QDialog made by its name, so the values go in as
    // properties. They have to be set before show(), which fills the lists and runs the first
    // preview.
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
    // The ROWS clause limits the quick preview to at most 11 records, however large the table is.
    EXPECT_TRUE(f->LastQuery.endsWith("ROWS 1 TO 11")) << f->LastQuery.toStdString();

    TReportDocument full;
    // The handler writes into the local variable above, and the click has to deliver the document
    // before it returns, because the page count is checked right after.
    f->OnPreview = [&](const TReportDocument &d) { full = d; };
    f->PreviewBtnClick();
    EXPECT_EQ(full.pages.size(), 1);

    {
        DialogScript script;
        saveAs(script, "Shelf List");
        f->SaveBtnClick();
    }
    // The window takes over the typed name in place of NEW REPORT, and the same name plus .rpt is
    // the file name.
    EXPECT_EQ(f->TempReportFile, "Shelf List");
    EXPECT_TRUE(QFile::exists(dm->LibraryDataFolder() + "Shelf List.rpt"));
    {
        DialogScript script;
        // The dialog is answered with OK here too, so the refusal has to come as a message. A
        // slash would be read as a folder separator in the file name.
        saveAs(script, "bad/name").expect("ERROR! A report name");
        f->SaveBtnClick();
    }
    f->close();
    // From here on f points to a destroyed window and must not be used.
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
    // The window was given a data set of dm, so it goes before dm is moved away.
    again.reset();

    // A second client receives the upload.
    auto first = std::move(dm);
    QTemporaryDir other;
    // AppFolder is global: it is put back at the end, or later tests would run in a deleted
    // folder.
    const QString keep = AppFolder;
    AppFolder = other.path() + "/";
    // The link file must be in the new folder before start(), so that the second client finds the
    // port of the server already running.
    writeLinkIni(AppFolder, server->port());
    start();
    dm->ExecDownloadReportFiles();
    QStringList names;
    dm->GetReportNames(&names, "INVENTORY");
    EXPECT_TRUE(names.contains("Shelf List"));
    EXPECT_TRUE(QFile::exists(dm->LibraryDataFolder() + "Shelf List.rpt"));
    // The second client is destroyed while AppFolder still names its folder and before that
    // temporary folder is removed.
    dm.reset();
    AppFolder = keep;
}

// The report, label and custom view windows come up where their file says
// and write where they were left, on Esc and on their Close button alike.
TEST_F(PrintFormTest, PlacementOnEveryWayOfClosing)
{
    start();
    RegisterReportsWindows();
    const struct {
        const char *window, *file;
        bool esc;
    } cases[] = {{"TPrintForm", "prt.wnd", true},       {"TPrintForm", "prt.wnd", false},
                 {"TLabelForm", "prt.wnd", true},       {"TLabelForm", "prt.wnd", false},
                 {"TCustomViewForm", "stat.wnd", true}, {"TCustomViewForm", "stat.wnd", false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.window) + (c.esc ? " Esc" : " Close"));
        std::unique_ptr<QDialog> w(CreateRegisteredWindow(QLatin1String(c.window), nullptr));
        ASSERT_TRUE(w);
        PrepareSampleWindow(QLatin1String(c.window), w.get());
        ++n;
        // Several cases share one placement file, so each uses its own rectangles and cannot pass
        // on what the case before left there. Case 1 goes from (40, 30) to (75, 50) with width
        // 970, case 2 from (50, 40) to (80, 50) with width 960.
        const QRect from(30 + 10 * n, 20 + 10 * n, 900, 640), to(70 + 5 * n, 50, 980 - 10 * n, 700);
        expectPlacementRoundTrip(
            w.get(), dm->LibraryDataFolder() + QLatin1String(c.file), from, to, [&](ModalLoop &loop) {
                if (c.esc)
                    loop.key(Qt::Key_Escape);
                else
                    loop.click("the Close button",
                               [&] { return shownButton(w.get(), QStringLiteral("Close")); });
            });
    }
}
