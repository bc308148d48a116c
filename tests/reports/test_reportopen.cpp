// The report window as its callers open it: the hand-off of a real list
// window and the main window's report panel, each with a saved report whose
// name holds a dot; and the server's gate on a stored query.
#include "ClientDataSet.h"
#include "DataSetModel.h"
#include "ListWindow.h"
#include "PanelsFixture.h"
#include "RegisterReports.h"
#include "ReportFiles.h"
#include "ReportRender.h"
#include "ReportWindow.h"
#include "TdmFixture.h"

#include <QComboBox>
#include <QListWidget>
#include <QTreeWidget>

namespace {

// Login pairs as the options window stores them.
void setLogins(TDM &dm, const QList<QPair<const char *, const char *>> &values)
{
    // ExecQuery3 fills ClientDataSet3, and its first row is edited in place. The server has the
    // new pairs only after ApplyUpdates, so UserLoginChanged comes last.
    TClientDataSet *ds = dm.ClientDataSet3;
    dm.ExecQuery3(QStringLiteral("SELECT * FROM OPTIONS"));
    ds->First();
    ds->Edit();
    for (const auto &v : values)
        ds->FieldByName(QString::fromLatin1(v.first))->SetAsString(QString::fromLatin1(v.second));
    ds->Post();
    // The argument 0 tolerates no failed row, and the result is the number of errors. A failure
    // here leaves this helper only, not the test that called it.
    ASSERT_EQ(ds->ApplyUpdates(0), 0);
    dm.UserLoginChanged();
}

// Empties the table first, so the keys are exactly 1 to rows. The marker %1 occurs twice in the
// statement and one arg call fills both, making price equal to key. Key 1 is named b25, 22 is a04
// and 25 is b01, so name order differs from key order and a wrong sort shows.
void seedInventory(TDM &dm, int rows)
{
    dm.DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
    // Names a/b by parity, numbered against the key; the price is the key.
    for (int i = 1; i <= rows; ++i)
        dm.DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, PRICE) VALUES (%1, '%2', %1)")
                .arg(i)
                .arg(QStringLiteral("%1%2")
                         .arg(i % 2 ? QLatin1Char('b') : QLatin1Char('a'))
                         .arg(26 - i, 2, 10, QLatin1Char('0'))));
}

} // namespace

class ReportOpenTest : public TdmTest {};

TEST_F(ReportOpenTest, ListWindowHandOffPrintsFromTheCurrentRowInTheShownSort)
{
    start();
    seedInventory(*dm, 25);
    RegisterReportsWindows();
    // The dot is the point of the name: code that took ".2" for a file extension would look for
    // "Shelf v1".
    writeReport(*dm, QStringLiteral("SMALLREP"), QStringLiteral("Shelf v1.2"),
                {{QStringLiteral("ITEM_NAME"), QStringLiteral("2")},
                 {QStringLiteral("PRICE"), QStringLiteral("-1")}});

    TListWindowSpec s;
    s.ClassName = QStringLiteral("TSmallReportList");
    s.Caption = QStringLiteral("Items");
    s.FromPart = QStringLiteral(" FROM INVENTORY");
    s.Tables = {{QStringLiteral("INVENTORY"), QString()}};
    s.ColumnPart = QStringLiteral("SELECT IDNO, ITEM_NAME, PRICE ");
    s.KeyColumn = QStringLiteral("IDNO");
    s.TitleColumn = QStringLiteral("ITEM_NAME");
    s.LayoutKey = QStringLiteral("SMALLREP");
    s.Category = QStringLiteral("SMALLREP");
    s.ViewTable = QStringLiteral("INVENTORY");
    s.Placement = false;
    // With ten rows to a page the 25 items do not fit on the first one, yet the report has to run
    // down to the last of them.
    dm->PageSize = 10;
    TListWindow w(s);
    w.show();
    // Called directly, so the test does not wait for the timer to fire.
    w.Timer1Timer();
    const int price = w.Model->columnOfField(QStringLiteral("PRICE"));
    // The first click sorts by price and the second turns the direction. The key follows in the
    // ORDER BY, so equal prices would still have a fixed order.
    w.DBGrid1TitleClick(price);
    w.DBGrid1TitleClick(price); // descending
    ASSERT_EQ(w.Shown.OrderBy, QStringLiteral(" ORDER BY PRICE DESC, IDNO"));
    // Descending from 25, three steps pass 24 and 23 and stop at 22.
    w.Rows->First();
    for (int i = 0; i < 3; ++i)
        w.Rows->Next(); // the row of price 22
    ASSERT_EQ(w.Rows->FieldByName(QStringLiteral("IDNO"))->AsString(), QStringLiteral("22"));

    const int entry = w.ReportCB->findText(QStringLiteral("Shelf v1.2"));
    // findText gives -1 for a missing name, and index 0 is not accepted for a saved report either.
    ASSERT_GT(entry, 0);
    QString text, file, template_, first;
    bool asc = true;
    {
        // The script has to be ready before ReportCBClick opens the dialog. Nothing left over in
        // it afterwards proves that the dialog did open.
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPrintForm *>(d);
                file = f->TempReportFile;
                template_ = f->TemplateCB->currentText();
                first = f->SortField1Value;
                asc = f->IsSortAsc;
                f->RecordRG->SetItemIndex(0); // From Current
                // Takes the document the preview would show and keeps its text, which is checked
                // after the dialog has closed.
                f->OnPreview = [&](const TReportDocument &doc) { text = RenderText(doc); };
                f->PreviewBtnClick();
                return int(mrOk);
            },
            QStringLiteral("TPrintForm"));
        w.ReportCB->setCurrentIndex(entry);
        w.ReportCBClick();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(file, QStringLiteral("Shelf v1.2"));
    EXPECT_EQ(template_, QStringLiteral("Shelf v1.2"));
    // The value handed over is that of the first sort column, PRICE, in the current row.
    EXPECT_EQ(first, QStringLiteral("22"));
    EXPECT_FALSE(asc);
    // Rows 22 down to 1 in the shown order, and their total 1 + ... + 22.
    EXPECT_TRUE(text.contains(QStringLiteral("a04"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("b25")));
    // 26 - 23 = 3 with an odd key, so b03 is the item of price 23, just above the current row. b01
    // is the top row, price 25.
    EXPECT_FALSE(text.contains(QStringLiteral("b03"))) << "a row above the current one";
    EXPECT_FALSE(text.contains(QStringLiteral("b01")));
    EXPECT_LT(text.indexOf(QStringLiteral("a04")), text.indexOf(QStringLiteral("b05")));
    EXPECT_TRUE(text.contains(QStringLiteral("253")));
}

TEST_F(ReportOpenTest, StoredQueryUploadsOnlyFromTheAdministrator)
{
    start();
    const QString serverReports = server->dataDir() + QStringLiteral("/libdata/db/reports/");
    // The two reports differ in the stored query alone, so a different outcome on upload can only
    // come from it.
    writeReport(*dm, QString(), QStringLiteral("Stored"), {{QStringLiteral("IDNO"), QStringLiteral("1")}},
                [](TReportDefinition &d) { d.HiddenQuery = QStringLiteral("SELECT * FROM INVENTORY"); });
    writeReport(*dm, QString(), QStringLiteral("Plain"), {{QStringLiteral("IDNO"), QStringLiteral("1")}});
    // The administrator's pair and the intake client's own.
    setLogins(*dm, {{"ADMIN_ID", "Boss"}, {"ADMIN_PASS", "s3cret"}, {"ADD_ID", "Clerk"}, {"ADD_PASS", "pw"}});
    // Ends the first session; the next one logs in with the pairs just stored.
    dm.reset();

    // An intake session: a writer, not the administrator.
    start(QLatin1Char('A'), QStringLiteral("Clerk"), QStringLiteral("pw"));
    // A fatal check inside start leaves only start, so the test has to stop here by itself.
    ASSERT_FALSE(HasFatalFailure());
    {
        DialogScript script;
        script.expect(QStringLiteral("ERROR! Report \"Stored\" could not be uploaded to the server."));
        dm->AddReport(QStringLiteral("INVENTORY"), QStringLiteral("Stored"), QString());
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_FALSE(QFile::exists(serverReports + QStringLiteral("Stored.rpt")));
    // The same session may upload a report without a query, which shows that the refusal above was
    // about the query and not about the session.
    dm->AddReport(QStringLiteral("INVENTORY"), QStringLiteral("Plain"), QString());
    EXPECT_TRUE(QFile::exists(serverReports + QStringLiteral("Plain.rpt")));
    dm.reset();

    // The administrator's session may store it.
    start(QLatin1Char('L'), QStringLiteral("Boss"), QStringLiteral("s3cret"));
    dm->AddReport(QStringLiteral("INVENTORY"), QStringLiteral("Stored"), QString());
    EXPECT_TRUE(QFile::exists(serverReports + QStringLiteral("Stored.rpt")));
    // Empties the login pairs again, so the passwords do not outlast the test.
    setLogins(*dm, {{"ADMIN_ID", ""}, {"ADMIN_PASS", ""}, {"ADD_ID", ""}, {"ADD_PASS", ""}});
}

TEST_F(PanelsTest, ReportPanelOpensTheSavedReportByItsWholeName)
{
    showMain([this] {
        seedInventory(*dm, 3);
        // Tools is the category of both the view and the report, and it is the entry picked in the
        // panel's list below.
        dm->SaveCustomView(QStringLiteral("SELECT * FROM INVENTORY ORDER BY IDNO"), QStringLiteral("Tools"),
                           QStringLiteral("Reports"));
        writeReport(*dm, QStringLiteral("Tools"), QStringLiteral("Stock v1.2"),
                    {{QStringLiteral("ITEM_NAME"), QStringLiteral("2")}});
    });
    RegisterReportsWindows();
    // Setting the index from code is not a user's choice to Qt and sends no activated signal, so
    // the click handler is called by hand.
    form->ReportCatCB->setCurrentIndex(form->ReportCatCB->findText(QStringLiteral("Tools")));
    form->ReportCatCBClick();
    const auto found = form->ReportLB->findItems(QStringLiteral("Stock v1.2"), Qt::MatchExactly);
    // An exact match, so a name cut at its dot would not be found.
    ASSERT_EQ(found.size(), 1);
    form->ReportLB->setCurrentItem(found.first());
    form->ReportLBClick();
    QString file, template_, text;
    int columns = 0;
    bool fromMain = false;
    {
        DialogScript script;
        script.form(
            [&](QDialog *d) {
                auto *f = static_cast<TPrintForm *>(d);
                file = f->TempReportFile;
                template_ = f->TemplateCB->currentText();
                fromMain = f->IsFromMainWindow;
                columns = f->ListBox2a->topLevelItemCount();
                // No button is pressed here: the form already holds a document when the handler
                // runs.
                text = RenderText(f->LastDocument); // the quick preview
                return int(mrOk);
            },
            QStringLiteral("TPrintForm"));
        form->BitBtn11Click();
        EXPECT_EQ(script.remaining(), 0);
    }
    EXPECT_EQ(file, QStringLiteral("Stock v1.2"));
    EXPECT_EQ(template_, QStringLiteral("Stock v1.2"));
    EXPECT_TRUE(fromMain);
    // The saved report has the one column ITEM_NAME, so a form opened with defaults instead of the
    // file would show here.
    EXPECT_EQ(columns, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("b25"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("b23")));
}
