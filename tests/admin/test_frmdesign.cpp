// The entry-form designer over a real library: ".frm" files opened and saved
// again as the editors' reader takes them, the refusals while placing
// columns, pages added and deleted, and the file removed everywhere when no
// page is left.
#include "AdminFixture.h"
#include "EntryForm.h"
#include "EntryFormDesigner.h"
#include "RegisterAdmin.h"
#include "SettingsDialog.h"
#include "SettingsSmallDialogs.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {
class FrmDesignTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        useFreshServer(server);
        start();
    }
    QString path(const QString &table) const
    {
        return dm->LibraryDataFolder() + table + QStringLiteral(".frm");
    }
    void write(const QString &table, const QByteArray &text)
    {
        QFile f(path(table));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read(const QString &table)
    {
        QFile f(path(table));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // "Caption:COL,COL" per page, "*" after the first unit page's caption.
    static QStringList pages(const TDataEntryForm &f)
    {
        QStringList out;
        for (int p = 0; p < f.PageList.size(); ++p)
            out << f.PageList[p].Caption + (p == f.CopyFirstTab ? QStringLiteral("*") : QString()) +
                       QLatin1Char(':') + f.PageList[p].Fields.join(QLatin1Char(','));
        return out;
    }
    static QStringList pages(const TEntryFormLayout &l)
    {
        QStringList out;
        for (int p = 0; p < l.Tabs.size(); ++p)
            out << l.Tabs[p] + (p == l.CopyFirstTab ? QStringLiteral("*") : QString()) + QLatin1Char(':') +
                       l.PageFields[p].join(QLatin1Char(','));
        return out;
    }
    static QStringList checked(const TDataEntryForm &f)
    {
        QStringList out;
        for (int row = 0; row < f.FldList.size(); ++row)
            if (f.IsChecked(row))
                out << f.FldList[row];
        return out;
    }
    static void check(TDataEntryForm &f, int row, bool on = true)
    {
        ASSERT_GE(row, 0);
        f.ListView1->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
};
} // namespace

// Each file is opened, saved again, and the saved file read by the editors'
// reader over the real tables: unit columns by their position in ITEMS
// (ID 1, IDNO 2, BARCODE 3), which the designer does not offer as IDNO.
TEST_F(FrmDesignTest, FilesRoundTripThroughTheEditorsReader)
{
    struct Case {
        const char *what;
        QString table;
        QByteArray in;
        QStringList designer; // the pages as the designer shows them
        QByteArray out;       // the file after Save, "<none>" when removed
    };
    const QList<Case> cases{
        {"item and unit pages",
         INVENTORY,
         "[MAIN_DB]\nMain=1,2\n[COPY_DB]\nCopies=3\n",
         {"Main:IDNO,ITEM_NAME", "Copies*:BARCODE"},
         "[MAIN_DB]\nMain=1,2\n[COPY_DB]\nCopies=3\n"},
        {"unit columns by their real position; IDNO and duplicates skipped",
         INVENTORY,
         "[MAIN_DB]\r\nMain=2,2,99\r\n[COPY_DB]\r\nUnits=1,2,3\r\nMore=\r\n",
         {"Main:ITEM_NAME", "Units*:ID,BARCODE"},
         "[MAIN_DB]\nMain=2\n[COPY_DB]\nUnits=1,3\n"},
        {"an item file without [MAIN_DB] opens empty and its Save removes it",
         INVENTORY,
         "Main=1,2\n",
         {"Page 1:"},
         "<none>"},
        {"the unit table alone stops at [COPY_DB]",
         ITEMS,
         "[MAIN_DB]\nA=3,1\n[COPY_DB]\nB=1\n",
         {"A:BARCODE,ID"},
         "[MAIN_DB]\nA=3,1\n"},
        {"a borrower file has no [MAIN_DB]; empty pages are left out",
         BORROWERS,
         "Main=3,2\nEmpty=\nNotes=6\n",
         {"Main:NAME,BARCODE", "Notes:EXPIRY"},
         "Main=3,2\nNotes=6\n"},
        {"a borrower file with [MAIN_DB] opens too",
         BORROWERS_NEW,
         "[MAIN_DB]\nMain=4\n",
         {"Main:NAME"},
         "Main=4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(c.table, c.in);
        {
            TDataEntryForm f;
            f.TableName = c.table;
            f.show();
            EXPECT_EQ(pages(f), c.designer);
            EXPECT_EQ(f.PageControl1->count(), f.PageList.size());
            QStringList placed;
            for (const auto &p : f.PageList)
                placed += p.Fields;
            QStringList names = checked(f);
            placed.sort();
            names.sort();
            EXPECT_EQ(names, placed);
            DialogScript s;
            s.answer(mrYes, QStringLiteral("exists!\r Do you want to overwrite it?"));
            f.SaveBtnClick();
            EXPECT_EQ(f.result(), QDialog::Accepted);
        }
        EXPECT_EQ(read(c.table), c.out);
        if (c.out == "<none>")
            continue;

        // The editors read what the designer showed.
        const bool inventory = c.table == INVENTORY;
        const bool item = inventory || c.table == ITEMS;
        dm->ExecQuery4(QStringLiteral("SELECT * FROM ") + c.table + QStringLiteral(" ROWS 1 TO 1"));
        dm->ExecQuery5(QStringLiteral("SELECT * FROM ") + ITEMS + QStringLiteral(" ROWS 1 TO 1"));
        const TEntryFormLayout l = TEntryFormLayout::Load(
            path(c.table), dm->ClientDataSet4, inventory ? dm->ClientDataSet5 : nullptr,
            item ? TEntryFormLayout::Item : TEntryFormLayout::Borrower);
        EXPECT_TRUE(l.Used);
        EXPECT_EQ(pages(l), c.designer);
    }

    // No keeps the file and closes the dialog.
    write(INVENTORY, "[MAIN_DB]\nMain=1\n");
    TDataEntryForm f;
    f.TableName = INVENTORY;
    f.show();
    check(f, f.FieldRow(QStringLiteral("ISBN"), false));
    {
        DialogScript s;
        s.answer(mrNo, QStringLiteral("Form file: ") + path(INVENTORY) + QStringLiteral(" exists!"));
        f.SaveBtnClick();
    }
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(read(INVENTORY), QByteArray("[MAIN_DB]\nMain=1\n"));
}

TEST_F(FrmDesignTest, PlacingRefusalsAndPages)
{
    QFile::remove(path(INVENTORY));
    TDataEntryForm f;
    f.TableName = INVENTORY;
    f.show();
    EXPECT_TRUE(f.windowTitle().endsWith(QStringLiteral(" - ") + INVENTORY));
    EXPECT_TRUE(f.AddCopyPageBtn->isVisible());
    const int barcode = f.FieldRow(QStringLiteral("BARCODE"), true);
    const int name = f.FieldRow(QStringLiteral("ITEM_NAME"), false);
    const int isbn = f.FieldRow(QStringLiteral("ISBN"), false);
    ASSERT_EQ(f.FldList.value(f.CopyFirstField - 1), TDataEntryForm::CopyFieldsEntry);
    EXPECT_EQ(f.FieldRow(QStringLiteral("IDNO"), true), -1); // the unit list leaves IDNO out

    // The separator takes no check mark; a unit column no item page.
    check(f, f.CopyFirstField - 1);
    EXPECT_FALSE(f.IsChecked(f.CopyFirstField - 1));
    {
        DialogScript s;
        s.expect(QStringLiteral("BARCODE is an Item Copy Field cannot be placed on the displayed page!"));
        check(f, barcode);
    }
    EXPECT_FALSE(f.IsChecked(barcode));
    check(f, name);
    check(f, isbn);
    EXPECT_EQ(f.StatusBar1->currentMessage(), QStringLiteral("ISBN field inserted."));

    // A unit page, then an item page that goes in front of it.
    {
        DialogScript s;
        s.input(QStringLiteral("Units"), QStringLiteral("Name"));
        f.AddCopyPageBtnClick();
    }
    EXPECT_EQ(f.CopyFirstTab, 1);
    EXPECT_EQ(f.PageControl1->currentIndex(), 1);
    {
        DialogScript s;
        s.expect(QStringLiteral("AUTHOR is an Item Main Field cannot be placed on the displayed page!"));
        check(f, f.FieldRow(QStringLiteral("AUTHOR"), false));
    }
    check(f, barcode);
    {
        DialogScript s;
        s.input(QStringLiteral("More"));
        f.AddPageBtnClick();
    }
    EXPECT_EQ(pages(f), (QStringList{"Page 1:ITEM_NAME,ISBN", "More:", "Units*:BARCODE"}));
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("More"));

    // "=" would cut the caption short in the file.
    {
        DialogScript s;
        s.input(QStringLiteral("A=B"));
        s.expect(QStringLiteral("A page name cannot contain \"=\"."));
        f.RenamePageBtnClick();
    }
    EXPECT_EQ(f.PageList[1].Caption, QStringLiteral("More"));

    // Moves within the page of the selected column.
    f.PageControl1->setCurrentIndex(2);
    f.ListView1->setCurrentItem(f.ListView1->topLevelItem(isbn));
    f.MoveUpBtnClick();
    EXPECT_EQ(f.PageList[0].Fields, (QStringList{"ISBN", "ITEM_NAME"}));
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.StatusBar1->currentMessage(), QStringLiteral("ISBN field moved one position up."));
    f.MoveUpBtnClick(); // already first
    EXPECT_EQ(f.PageList[0].Fields, (QStringList{"ISBN", "ITEM_NAME"}));
    QList<QWidget *> shown = f.PageControls(0);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->objectName(), QStringLiteral("Fld_ISBN"));

    // A full page takes no more column.
    f.PageControl1->setCurrentIndex(1);
    int fit = 1;
    while (28 * fit + 52 < f.PageHeight())
        ++fit;
    QList<int> rows;
    for (int row = 0; row < f.CopyFirstField - 1 && rows.size() <= fit; ++row)
        if (!f.IsChecked(row) && f.FldList[row] != QLatin1String("NOTES"))
            rows << row;
    ASSERT_EQ(rows.size(), fit + 1);
    for (int i = 0; i < fit; ++i)
        check(f, rows[i]);
    {
        DialogScript s;
        s.expect(QStringLiteral("Page full! Please, add a new page."));
        check(f, rows[fit]);
    }
    EXPECT_FALSE(f.IsChecked(rows[fit]));
    EXPECT_EQ(f.PageList[1].Fields.size(), fit);

    // Deleting a page in front of the unit pages takes its check marks.
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Are you sure you want to delete page : More?"));
        f.DeletePageBtnClick();
    }
    EXPECT_EQ(pages(f), (QStringList{"Page 1:ISBN,ITEM_NAME", "Units*:BARCODE"}));
    for (int i = 0; i < fit; ++i)
        EXPECT_FALSE(f.IsChecked(rows[i]));

    // Unchecking removes the column from its page.
    check(f, name, false);
    EXPECT_EQ(f.PageList[0].Fields, QStringList{"ISBN"});
    EXPECT_EQ(f.StatusBar1->currentMessage(), QStringLiteral("ITEM_NAME field removed."));
}

// Pages the file cannot hold on one screen are split as they are built.
TEST_F(FrmDesignTest, OverfullPageIsSplitOnOpening)
{
    QStringList numbers;
    for (int n = 2; n <= 26; ++n)
        if (n != 13) // NOTES
            numbers << QString::number(n);
    write(INVENTORY, "[MAIN_DB]\nAll=" + numbers.join(QLatin1Char(',')).toUtf8() + "\n[COPY_DB]\nUnits=3\n");
    TDataEntryForm f;
    f.TableName = INVENTORY;
    f.show();
    ASSERT_EQ(f.PageList.size(), 3);
    EXPECT_EQ(f.PageList[1].Caption, QStringLiteral("Page 2"));
    EXPECT_EQ(f.CopyFirstTab, 2);
    EXPECT_EQ(f.PageList[0].Fields.size() + f.PageList[1].Fields.size(), numbers.size());
    EXPECT_EQ(f.PageList[0].Fields.first(), QStringLiteral("ITEM_NAME"));
}

// Deleting every page and saving removes the file here and on the server,
// so the editors fall back to their own pages everywhere.
TEST_F(FrmDesignTest, NoPageLeftRemovesTheFileEverywhere)
{
    {
        TDataEntryForm f;
        f.TableName = BORROWERS;
        f.show();
        check(f, f.FieldRow(QStringLiteral("NAME"), false));
        f.SaveBtnClick();
    }
    EXPECT_EQ(read(BORROWERS), QByteArray("Page 1=3\n"));
    QFile::remove(path(BORROWERS));
    ASSERT_FALSE(dm->ExecDownloadDataFile(QStringLiteral("BORROWERS.frm")).isEmpty());

    TDataEntryForm f;
    f.TableName = BORROWERS;
    f.show();
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("delete page : Page 1?"));
        f.DeletePageBtnClick();
    }
    EXPECT_EQ(pages(f), QStringList{"Page 1:"});
    EXPECT_TRUE(checked(f).isEmpty());
    {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("exists!"));
        f.SaveBtnClick();
    }
    EXPECT_FALSE(QFileInfo::exists(path(BORROWERS)));
    EXPECT_TRUE(dm->ExecDownloadDataFile(QStringLiteral("BORROWERS.frm")).isEmpty());
}

// The settings dialog's "Data Entry Forms" asks for the table first.
TEST_F(FrmDesignTest, SettingsOpenTheDesignerForThePickedTable)
{
    RegisterAdminWindows();
    TOptionsForm options;
    options.show();
    QPushButton *button = nullptr;
    for (QPushButton *b : options.findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Data Entry Forms"))
            button = b;
    ASSERT_TRUE(button);
    QString opened;
    {
        DialogScript s;
        s.form(
            [](QDialog *d) {
                auto *sel = static_cast<TSelTableForm *>(d);
                EXPECT_GE(sel->ComboBox1->findText(BORROWERS_OLD), 0);
                sel->ComboBox1->setCurrentIndex(sel->ComboBox1->findText(INVENTORY_LOST));
                return int(mrOk);
            },
            QStringLiteral("TSelTableForm"));
        s.form(
            [&opened](QDialog *d) {
                opened = static_cast<TDataEntryForm *>(d)->TableName;
                return int(mrCancel);
            },
            QStringLiteral("TDataEntryForm"));
        button->click();
    }
    EXPECT_EQ(opened, INVENTORY_LOST);
    {
        DialogScript s;
        s.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TSelTableForm"));
        button->click(); // nothing else opens
    }
}
