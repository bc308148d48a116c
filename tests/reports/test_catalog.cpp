// The report and label catalogue dialogs over a real library: moves, the
// description save, deletes that reach the server, names refused whole.
#include "CatalogueSave.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "OrganizeCatalogue.h"
#include "TdmFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

// The catalogue lives on the server: each test starts on a server and library of its own.
class CatalogTest : public TdmTest {
protected:
    // EndServer comes after the base TearDown, so the data module is finished with the server
    // before it goes; the next test then starts with an unchanged catalogue.
    void TearDown() override
    {
        TdmTest::TearDown();
        EndServer();
    }
    // Gives each test three INVENTORY reports in the order R1, R2, R3, each with a minimal file
    // and the description "about" plus its name. The moves and deletes below count on this order.
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        for (const char *n : {"R1", "R2", "R3"}) {
            QFile f(dm->LibraryDataFolder() + QString::fromLatin1(n) + QStringLiteral(".rpt"));
            f.open(QIODevice::WriteOnly);
            f.write("[Report]\r\n");
            f.close();
            dm->AddReport(QStringLiteral("INVENTORY"), QString::fromLatin1(n),
                          QStringLiteral("about ") + QString::fromLatin1(n));
        }
    }
    QStringList names()
    {
        QStringList l;
        dm->GetReportNames(&l, QStringLiteral("INVENTORY"));
        return l;
    }
    // The catalogue as the server sends it to the next download.
    QStringList serverNames()
    {
        // The local catalogue is deleted first, so the names read afterwards can only come from
        // the download and not from what the test itself wrote.
        const QString mine = dm->LibraryDataFolder() + QStringLiteral("reports.ini");
        QFile::remove(mine);
        dm->ExecDownloadReportFiles();
        return names();
    }
};

TEST_F(CatalogTest, MovesAndDescriptionReachTheCatalogueAndTheServer)
{
    TOrgReportsForm f;
    f.DbName = QStringLiteral("INVENTORY");
    f.FormShow();
    ASSERT_EQ(f.ListBox1->count(), 3);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("about R1"));
    // Nothing at the ends or with no selection.
    f.BitBtn4Click();
    // Row 2 is the last of three, so moving down has nowhere to go; the click before it tried to
    // move row 0 up.
    f.ListBox1->setCurrentRow(2);
    f.BitBtn5Click();
    f.ListBox1->setCurrentRow(-1);
    f.BitBtn4Click();
    f.BitBtn2Click();
    EXPECT_EQ(names(), (QStringList{"R1", "R2", "R3"}));

    // R2 moves from row 1 to row 0 and the selection moves with it, so the description saved next
    // belongs to R2 and not to R1.
    f.ListBox1->setCurrentRow(1);
    f.BitBtn4Click();
    EXPECT_EQ(names(), (QStringList{"R2", "R1", "R3"}));
    EXPECT_EQ(f.ListBox1->currentRow(), 0);
    // The line break must come back as a single blank: the catalogue keeps a description on one
    // line.
    f.Memo1->setPlainText(QStringLiteral("two\r\nlines"));
    f.BitBtn2Click();
    EXPECT_EQ(dm->GetReportDesc(QStringLiteral("INVENTORY"), QStringLiteral("R2")),
              QStringLiteral("two lines"));
    // This call replaces the local catalogue with the server's, so the description check after it
    // tests the server's copy, while the one before tested the local copy.
    EXPECT_EQ(serverNames(), (QStringList{"R2", "R1", "R3"}));
    EXPECT_EQ(dm->GetReportDesc(QStringLiteral("INVENTORY"), QStringLiteral("R2")),
              QStringLiteral("two lines"));
}

TEST_F(CatalogTest, DeletesReachTheServer)
{
    {
        TOrgReportsForm f;
        f.DbName = QStringLiteral("INVENTORY");
        f.FormShow();
        // The row is looked up by name, not by position. A missing name gives a null item, which
        // clears the selection.
        f.ListBox1->setCurrentItem(f.ListBox1->findItems(QStringLiteral("R1"), Qt::MatchExactly).value(0));
        DialogScript script;
        script.answer(mrYes, QStringLiteral("DELETE the selected report"));
        f.BitBtn3Click();
        EXPECT_EQ(f.ListBox1->count(), 2);
        // The selection is dropped after a delete and does not slide to the neighbouring report.
        EXPECT_EQ(f.ListBox1->currentRow(), -1);
        EXPECT_FALSE(names().contains(QStringLiteral("R1")));
    }
    {
        // The save dialog deletes as well, with a question worded differently. R1 is already gone,
        // so removing R3 leaves R2 alone.
        TRepSaveForm f;
        f.ReportCategory = QStringLiteral("INVENTORY");
        f.FormShow();
        f.ListBox1->setCurrentItem(f.ListBox1->findItems(QStringLiteral("R3"), Qt::MatchExactly).value(0));
        DialogScript script;
        script.answer(mrYes, QStringLiteral("DELETE selected report"));
        f.BitBtn3Click();
        EXPECT_EQ(f.ListBox1->count(), 1);
        EXPECT_EQ(names(), (QStringList{"R2"}));
    }
    EXPECT_FALSE(QFile::exists(dm->LibraryDataFolder() + QStringLiteral("R3.rpt")));
    EXPECT_EQ(serverNames(), (QStringList{"R2"}));
}

TEST_F(CatalogTest, SaveDialogRefusesWholeNamesAndListsTheCategory)
{
    TRepSaveForm f;
    f.IsLabels = true;
    f.ReportCategory = QStringLiteral("INVENTORY");
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Save Labels"));
    f.IsLabels = false;
    // FormShow runs a second time on the same dialog, so the count of 3 also shows that the list
    // is filled anew and not doubled to 6.
    f.FormShow();
    EXPECT_EQ(f.ListBox1->count(), 3);
    // These hold path separators of either kind, two dots in a row, a colon, or the equals sign
    // that parts key from value in an ini file.
    for (const char *bad : {"../up", "a/b", "a\\b", "x..y", "a:b", "k=v"}) {
        SCOPED_TRACE(bad);
        f.Edit1->setText(QString::fromLatin1(bad)); // pasted text is not filtered by keys
        // Resets the result, so an Accepted found below could only come from this click.
        f.setResult(0);
        DialogScript script;
        script.expect(QStringLiteral("ERROR! A name"));
        f.BitBtn1Click();
        EXPECT_NE(f.result(), int(QDialog::Accepted));
    }
    // A single dot, a blank and brackets are allowed; what the list above refuses is the double
    // dot.
    f.Edit1->setText(QStringLiteral("Items (1.5)"));
    f.BitBtn1Click();
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    EXPECT_EQ(f.property("ReportName").toString(), QStringLiteral("Items (1.5)"));
}
