// Catalogues of the library data folder and the two saved-search dialogs,
// against a real quenserver.
#include "OrganizeSearches.h"
#include "SaveSearch.h"
#include "TdmFixture.h"
#include "TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

} // namespace

// The catalogues live on the server: each test starts on a server and library of its own.
class CatalogueTest : public TdmTest {
protected:
    // The order matters: the base fixture first, then the server, and only then the library
    // folder, which the tests use as the local side of each comparison.
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        lib = dm->LibraryDataFolder();
    }
    // The base teardown runs while the server is still up; the server is ended last.
    void TearDown() override
    {
        TdmTest::TearDown();
        EndServer();
    }
    // The server's own copy of the library folder, read straight from disk so that a check does
    // not depend on the client code under test. Ends in a slash, so file names are appended
    // directly.
    QString serverLib() const { return server->dataDir() + QStringLiteral("/libdata/db/"); }
    // Takes the getter as a member pointer, so one helper serves the filter, view, report and
    // label lists. Each call starts from an empty list, so nothing left by an earlier call can
    // make a comparison pass.
    QStringList names(void (TDM::*get)(QStringList *, const QString &), const QString &cat)
    {
        QStringList l;
        (dm.get()->*get)(&l, cat);
        return l;
    }
    QString lib;
};

TEST_F(CatalogueTest, FiltersKeepWriteOrderIgnoreCaseAndFlattenLineBreaks)
{
    // CR and LF each turn into a space of their own, which is why the text comes back with two
    // spaces between "A=1" and "AND".
    dm->SaveFilter(QStringLiteral("A=1\r\nAND B=2"), QStringLiteral("INVENTORY"), QStringLiteral("Zeta"));
    dm->SaveFilter(QStringLiteral("X=1"), QStringLiteral("inventory"), QStringLiteral("Alpha"));
    dm->SaveFilter(QStringLiteral("Y=2"), QStringLiteral("BORROWERS"), QStringLiteral("Mid"));
    // Replaces the value of "Alpha" in place: the entry keeps its first spelling and its position
    // after "Zeta", and only its text becomes "X=3".
    dm->SaveFilter(QStringLiteral("X=3"), QStringLiteral("INVENTORY"), QStringLiteral("ALPHA")); // same key

    QString txt;
    dm->LoadFilter(txt, QStringLiteral("Inventory"), QStringLiteral("zeta"));
    EXPECT_EQ(txt, QStringLiteral("A=1  AND B=2"));
    dm->LoadFilter(txt, QStringLiteral("INVENTORY"), QStringLiteral("Alpha"));
    EXPECT_EQ(txt, QStringLiteral("X=3"));
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")),
              QStringList({QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(names(&TDM::GetFilters, QStringLiteral("INVENTORY")),
              QStringList({QStringLiteral("Zeta=A=1  AND B=2"), QStringLiteral("Alpha=X=3")}));
    QStringList cats;
    // Two categories, not three: "inventory" joined the section already written as "INVENTORY",
    // whose spelling stays.
    dm->GetFilterCategories(&cats);
    EXPECT_EQ(cats, QStringList({QStringLiteral("INVENTORY"), QStringLiteral("BORROWERS")}));

    dm->GetFilterCategories(nullptr); // a nil list: nothing happens
    // Deleting a name that is not there must leave the other entries alone.
    dm->DeleteFilter(QStringLiteral("INVENTORY"), QStringLiteral("Nope"));
    dm->DeleteFilter(QStringLiteral("INVENTORY"), QStringLiteral("zeta"));
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")),
              QStringList({QStringLiteral("Alpha")}));
    dm->DeleteAllFilters(QStringLiteral("inventory"));
    // txt still holds "X=3" from the earlier load, so an empty result shows that loading a missing
    // filter clears the caller's string.
    dm->LoadFilter(txt, QStringLiteral("INVENTORY"), QStringLiteral("Alpha"));
    EXPECT_TRUE(txt.isEmpty());
    // Saved searches stay on the workstation.
    EXPECT_FALSE(QFile::exists(serverLib() + QStringLiteral("filters.ini")));
}

TEST_F(CatalogueTest, NamesBeginningWithASemicolonSurviveARead)
{
    // A leading semicolon marks a comment line in INI files, so a plain reader would drop these
    // entries. They have to come back as ordinary names.
    dm->SaveFilter(QStringLiteral("TYPE='Drill'"), QStringLiteral("INVENTORY"), QStringLiteral(";drills"));
    dm->SaveCustomView(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), QStringLiteral(";one"),
                       QStringLiteral("Misc"));
    // (Report and label names hold only letters, digits and a few marks: no ";".)
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")),
              QStringList{QStringLiteral(";drills")});
    EXPECT_EQ(names(&TDM::GetCustomViewNames, QStringLiteral("Misc")), QStringList{QStringLiteral(";one")});
    QFile::remove(serverLib() + QStringLiteral("custview.ini")); // the next tests share the server
}

TEST_F(CatalogueTest, CustomViewsUploadWholeFileAndStatNeedsAName)
{
    // With an empty name nothing is written, not even the local file.
    dm->SaveCustomView(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), QString(), QStringLiteral("VIEWS"));
    EXPECT_FALSE(QFile::exists(lib + QStringLiteral("custview.ini")));

    dm->SaveCustomView(QStringLiteral("SELECT * FROM INVENTORY"), QStringLiteral("All"),
                       QStringLiteral("VIEWS"));
    dm->SaveCustomView(QStringLiteral("SELECT * FROM KITS"), QStringLiteral("KITS"),
                       QStringLiteral("Reports"));
    // Compares the whole files: after two saves into different sections the server must hold both,
    // byte for byte as the local file has them.
    EXPECT_EQ(readFile(serverLib() + QStringLiteral("custview.ini")),
              readFile(lib + QStringLiteral("custview.ini")));
    QString sql;
    dm->LoadCustomView(sql, QStringLiteral("all"), QStringLiteral("views"));
    EXPECT_EQ(sql, QStringLiteral("SELECT * FROM INVENTORY"));
    EXPECT_EQ(names(&TDM::GetCustomViewSQL, QStringLiteral("Reports")),
              QStringList({QStringLiteral("KITS=SELECT * FROM KITS")}));

    // Deleting is local until the next save sends the file again.
    dm->DeleteCustomView(QStringLiteral("All"), QStringLiteral("VIEWS"));
    EXPECT_TRUE(names(&TDM::GetCustomViewNames, QStringLiteral("VIEWS")).isEmpty());
    // The view is gone from the local list, yet its SQL is still in the server's file.
    EXPECT_TRUE(readFile(serverLib() + QStringLiteral("custview.ini")).contains("SELECT * FROM INVENTORY"));

    // The local file is written by hand and any server copy removed, so the presence of stat.ini
    // on the server can only come from the upload.
    writeFile(lib + QStringLiteral("stat.ini"), "[Stats]\r\nA=1\r\n");
    QFile::remove(serverLib() + QStringLiteral("stat.ini"));
    // The second argument decides: empty sends nothing, while "Loans" below sends the same file
    // unchanged.
    dm->UploadStat(QString(), QString());
    EXPECT_FALSE(QFile::exists(serverLib() + QStringLiteral("stat.ini")));
    dm->UploadStat(QString(), QStringLiteral("Loans"));
    EXPECT_EQ(readFile(serverLib() + QStringLiteral("stat.ini")), QByteArray("[Stats]\r\nA=1\r\n"));
}

TEST_F(CatalogueTest, DeleteReportRemovesWhatUploadReportWrote)
{
    const QString srv = serverLib() + QStringLiteral("reports/");
    // "Stock.v2" has a dot of its own, which must not be taken for an extension: its definition is
    // "Stock.v2.rpt" on both sides.
    for (const QString &name : {QStringLiteral("Stock"), QStringLiteral("Stock.v2")}) {
        SCOPED_TRACE(name.toStdString());
        // The definition has to be in the library folder before AddReport, which sends it from
        // there.
        writeFile(lib + name + QStringLiteral(".rpt"), "definition");
        dm->AddReport(QStringLiteral("INVENTORY"), name, QStringLiteral("Stock list"));
        ASSERT_TRUE(QFile::exists(srv + name + QStringLiteral(".rpt")));
        EXPECT_TRUE(readFile(srv + QStringLiteral("reports.ini"))
                        .contains((name + QStringLiteral("=Stock list")).toUtf8()));
        // The category is matched without regard to case here too.
        EXPECT_EQ(dm->GetReportDesc(QStringLiteral("inventory"), name), QStringLiteral("Stock list"));

        // A cached bundle would still contain the deleted report, so DeleteReport has to remove it
        // along with the local file, the server file and the index entry.
        writeFile(CacheRoot() + QStringLiteral("reports.zip"), "old bundle");
        dm->DeleteReport(QStringLiteral("INVENTORY"), name);
        EXPECT_FALSE(QFile::exists(lib + name + QStringLiteral(".rpt")));
        EXPECT_FALSE(QFile::exists(CacheRoot() + QStringLiteral("reports.zip")));
        EXPECT_FALSE(QFile::exists(srv + name + QStringLiteral(".rpt")));
        // The "=" ties the match to the key, so the name turning up elsewhere in the index would
        // not count.
        EXPECT_FALSE(readFile(srv + QStringLiteral("reports.ini")).contains(QByteArray(name.toUtf8() + "=")));
        EXPECT_TRUE(names(&TDM::GetReportNames, QStringLiteral("INVENTORY")).isEmpty());
    }
}

TEST_F(CatalogueTest, ReorderedReportsAndLabelsSurviveTheNextDownload)
{
    const QStringList first{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QStringList order{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")};
    for (const QString &n : first) {
        writeFile(lib + n + QStringLiteral(".rpt"), n.toUtf8());
        writeFile(lib + n + QStringLiteral(".lab"), n.toUtf8());
        dm->AddReport(QStringLiteral("INVENTORY"), n, QStringLiteral("desc ") + n);
        dm->AddLabel(QStringLiteral("BORROWERS"), n, QStringLiteral("label ") + n);
    }
    // The organisers: clear the category, add again in the new order.
    dm->DeleteAllReports(QStringLiteral("INVENTORY"));
    // Clears the entries of the category but must leave the .rpt and .lab files in the library
    // folder, because the adds below send them again.
    dm->DeleteAllLabels(QStringLiteral("BORROWERS"));
    EXPECT_TRUE(names(&TDM::GetReportNames, QStringLiteral("INVENTORY")).isEmpty());
    // The order of the adds is the order of the list, so C, A, B has to reach the server's index
    // in that sequence.
    for (const QString &n : order) {
        dm->AddReport(QStringLiteral("INVENTORY"), n, QStringLiteral("desc ") + n);
        dm->AddLabel(QStringLiteral("BORROWERS"), n, QStringLiteral("label ") + n);
    }
    // Another workstation's view: only what the server sends.
    for (const char *f : {"reports.ini", "labels.ini", "A.rpt", "B.rpt", "C.rpt", "A.lab", "B.lab", "C.lab"})
        QFile::remove(lib + QLatin1String(f));
    // With the index and definition files removed locally, whatever the checks below find was
    // brought by this download.
    ASSERT_TRUE(dm->ExecDownloadReportFiles());
    EXPECT_EQ(names(&TDM::GetReportNames, QStringLiteral("INVENTORY")), order);
    EXPECT_EQ(
        names(&TDM::GetLabels, QStringLiteral("BORROWERS")),
        QStringList({QStringLiteral("C=label C"), QStringLiteral("A=label A"), QStringLiteral("B=label B")}));
    // The content equals the name written at the start, which shows that the definition itself
    // made the round trip and not just its index line.
    EXPECT_EQ(readFile(lib + QStringLiteral("B.lab")), QByteArray("B"));
    EXPECT_TRUE(QFile::exists(lib + QStringLiteral("A.rpt")));
}

TEST_F(CatalogueTest, FailedUploadKeepsTheServerCopyAndIsReported)
{
    const QString srv = serverLib() + QStringLiteral("reports/");
    writeFile(lib + QStringLiteral("Stock.rpt"), "definition");
    dm->AddReport(QStringLiteral("INVENTORY"), QStringLiteral("Stock"), QStringLiteral("Stock list"));
    ASSERT_TRUE(QFile::exists(srv + QStringLiteral("Stock.rpt")));

    // The organiser adds it again, but the definition cannot be read.
    dm->DeleteAllReports(QStringLiteral("INVENTORY"));
    QFile::remove(lib + QStringLiteral("Stock.rpt"));
    // A folder in place of the file: the path exists but cannot be read as a file, so the upload
    // fails while the server is still reachable.
    QDir().mkpath(lib + QStringLiteral("Stock.rpt"));
    {
        DialogScript script;
        script.expect(QStringLiteral("ERROR! Report \"Stock\" could not be uploaded to the server."));
        dm->AddReport(QStringLiteral("INVENTORY"), QStringLiteral("Stock"), QStringLiteral("Stock list"));
        // Nothing remaining means the error message did come up; without this check a silent
        // failure would pass.
        EXPECT_EQ(script.remaining(), 0);
    }
    // Both the definition and the index line of the first add are still on the server, although
    // the category was cleared locally before the failed one.
    EXPECT_EQ(readFile(srv + QStringLiteral("Stock.rpt")), QByteArray("definition"));
    EXPECT_TRUE(readFile(srv + QStringLiteral("reports.ini")).contains("Stock=Stock list"));

    // A category the server refuses.
    writeFile(lib + QStringLiteral("Badge.lab"), "label");
    {
        DialogScript script;
        script.expect(QStringLiteral("ERROR! Label \"Badge\" could not be uploaded to the server."));
        // The definition is readable this time, so the failure comes from the category. Square
        // brackets enclose section names in an INI file.
        dm->AddLabel(QStringLiteral("BOR[1]"), QStringLiteral("Badge"), QStringLiteral("Name badge"));
        EXPECT_EQ(script.remaining(), 0);
    }
    // A refused label must not leave its definition behind on the server.
    EXPECT_FALSE(QFile::exists(serverLib() + QStringLiteral("labels/Badge.lab")));
}

TEST_F(CatalogueTest, AddLabelUploadsDefinitionWithDescriptionAndCategory)
{
    writeFile(lib + QStringLiteral("Badge.lab"), "label bytes");
    dm->AddLabel(QStringLiteral("BORROWERS"), QStringLiteral("Badge"), QStringLiteral("Name badge"));
    EXPECT_EQ(dm->GetLabelDesc(QStringLiteral("BORROWERS"), QStringLiteral("Badge")),
              QStringLiteral("Name badge"));
    const QString srv = serverLib() + QStringLiteral("labels/");
    EXPECT_EQ(readFile(srv + QStringLiteral("Badge.lab")), QByteArray("label bytes"));
    const QByteArray ini = readFile(srv + QStringLiteral("labels.ini"));
    // The line breaks on both sides make this match a whole line, so a longer name ending in
    // "Badge" or extra text after the description would fail.
    EXPECT_TRUE(ini.contains("[BORROWERS]") && ini.contains("\r\nBadge=Name badge\r\n")) << ini.toStdString();
}

TEST_F(CatalogueTest, SaveSearchRefusesEqualsAndWarnsOnDuplicateInOtherCase)
{
    // Stored in lower case, so that the "Overdue" typed below differs from it only in its first
    // letter.
    dm->SaveFilter(QStringLiteral("X=1"), QStringLiteral("LOAN"), QStringLiteral("overdue"));
    QWidget opener; // in a corner: the dialog still comes up in the middle of the desktop
    opener.setGeometry(0, 0, 200, 150);
    opener.show();
    TSaveFilterForm f(&opener);
    f.DbName = QStringLiteral("LOAN");
    QString chosen;
    {
        DialogScript script;
        // The dialogs are scripted in the order they appear: the form first, then the warning
        // raised from inside its handler.
        script.form(
            [&](QDialog *d) {
                auto *form = static_cast<TSaveFilterForm *>(d);
                const QPoint mid = form->screen()->availableGeometry().center();
                // Up to 40 pixels of horizontal and vertical offset together are allowed, measured
                // on the frame and not on the client area.
                EXPECT_LE((form->frameGeometry().center() - mid).manhattanLength(), 40);
                EXPECT_EQ(form->ListBox1->count(), 1);
                // "=" separates name and value in the catalogue, so the edit drops it as it is
                // typed and "Over=due" becomes "Overdue".
                QTest::keyClicks(form->Edit1, QStringLiteral("Over=due"));
                EXPECT_EQ(form->Edit1->text(), QStringLiteral("Overdue"));
                form->BitBtn1->click(); // the warning; the dialog stays
                EXPECT_TRUE(form->isVisible());
                // A name not in the list is accepted, and this second click ends the dialog with
                // mrOk.
                form->Edit1->setText(QStringLiteral("Late"));
                form->BitBtn1->click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TSaveFilterForm"));
        script.expect(QStringLiteral("Filter already exists! Please, use a different Filter Name."));
        EXPECT_EQ(ShowModalForm(&f), mrOk);
    }
    EXPECT_EQ(f.FilterName, QStringLiteral("Late"));
    // The dialog only hands back the chosen name; "Late" is not in the catalogue, so saving the
    // filter is up to the caller.
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("LOAN")), QStringList({QStringLiteral("overdue")}));
}

TEST_F(CatalogueTest, OrganizeSearchMovesSavesAndDeletes)
{
    for (const char *n : {"First", "Second", "Third"})
        dm->SaveFilter(QStringLiteral("T ") + QLatin1String(n), QStringLiteral("INVENTORY"),
                       QLatin1String(n));
    dm->SaveFilter(QStringLiteral("B"), QStringLiteral("BORROWERS"), QStringLiteral("Other"));
    TOrgFilterForm f;
    f.DbName = QStringLiteral("Inventory"); // sections match without regard to case
    // Called directly, without showing the dialog. It reads DbName, so that has to be set first.
    f.FormShow();
    EXPECT_EQ(f.CategoryCB->currentText(), QStringLiteral("INVENTORY"));
    // The first entry is selected on opening and its text is in the memo.
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("T First"));

    f.ListBox1->setCurrentRow(1);
    // Moves "Second" from row 1 to row 0. The stored order changes at once, and the selection
    // follows the moved entry.
    f.BitBtn4Click();
    const QStringList moved{QStringLiteral("Second"), QStringLiteral("First"), QStringLiteral("Third")};
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")), moved);
    EXPECT_EQ(f.ListBox1->currentRow(), 0);
    // At either end of the list the move does nothing, and the stored order stays as it was.
    f.BitBtn4Click(); // already first
    f.ListBox1->setCurrentRow(2);
    f.BitBtn5Click(); // already last
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")), moved);

    // Row 1 is "First" since the move above.
    f.ListBox1->setCurrentRow(1);
    // A lone LF becomes one space, where the CR LF of a Windows line break would give two.
    f.Memo1->setPlainText(QStringLiteral("A=1\nB=2"));
    f.BitBtn2Click();
    QString txt;
    dm->LoadFilter(txt, QStringLiteral("INVENTORY"), QStringLiteral("First"));
    EXPECT_EQ(txt, QStringLiteral("A=1 B=2"));
    // Saving changed text keeps the entry in its place in the list.
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")), moved);

    {
        DialogScript script;
        // The first click is answered with No and must keep "First"; the second, with Yes, removes
        // it. Two deletions would leave one row instead of two.
        script.answer(mrNo, QStringLiteral("Are you sure you want to DELETE the selected filter?"));
        script.answer(mrYes, QStringLiteral("DELETE"));
        f.BitBtn3Click();
        f.BitBtn3Click();
    }
    EXPECT_EQ(names(&TDM::GetFilterNames, QStringLiteral("INVENTORY")),
              QStringList({QStringLiteral("Second"), QStringLiteral("Third")}));
    EXPECT_EQ(f.ListBox1->count(), 2);

    f.DbName = QStringLiteral("NOSUCH");
    // An unknown category must also empty the list, which still held two rows from the previous
    // showing.
    f.FormShow();
    EXPECT_EQ(f.CategoryCB->currentIndex(), -1);
    EXPECT_EQ(f.ListBox1->count(), 0);
}
