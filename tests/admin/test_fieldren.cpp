// The field renaming wizard over a real library: the columns renamed in the
// table and its sister tables in one transaction, what the server knows of
// them afterwards, the checks of the new names, and the stored files
// rewritten by whole names and seen by another workstation.
#include "AdminFixture.h"
#include "ChangeFieldNames.h"
#include "IniFiles.h"
#include "LabelRec.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

namespace {

// A file that cannot be opened gives an empty array, just like an empty file. A missing file
// therefore shows up as a failed comparison in the caller, not here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The assertion ends only this helper: the test records the failure and goes on. The file is
// opened without the text flag, so each \r\n in the data reaches the disk as written and whole
// files can be compared byte by byte.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

// Gives each test a fresh server. The two helpers that query the database go through the global DM
// and not the fixture's dm, so they follow whichever workstation DM points at; a test that
// switches DM has to put it back before using them.
class FieldRenameTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        useFreshServer(server);
        start();
    }
    // Takes the first field of the first row as text. The value is read before Close, while the
    // data set still has its row. No row gives a null string, which QString compares as equal to
    // an empty one, so a missing row and an empty value look the same to the caller.
    static QString one(const QString &sql)
    {
        DM->ExecQueryTmp(sql);
        DM->TmpClientDataSet->First();
        const QString v =
            DM->TmpClientDataSet->IsEmpty() ? QString() : DM->TmpClientDataSet->Fields(0)->AsString();
        DM->TmpClientDataSet->Close();
        return v;
    }
    static QStringList columns(const QString &table)
    {
        // ROWS 0 asks for the columns without any data, so the names come back for an empty table
        // as well.
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 0"));
        QStringList out;
        for (int i = 0; i < DM->TmpClientDataSet->FieldCount(); ++i)
            out << DM->TmpClientDataSet->Fields(i)->FieldName();
        DM->TmpClientDataSet->Close();
        return out;
    }
    // Chooses the table and gives the listed entries their new names.
    static void rename(TChangeFieldsForm &f, const QString &table, const QList<TFieldRename> &renames)
    {
        // The entries in ListBox1 belong to the chosen table, so the table is set before any name
        // is looked up.
        f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(table));
        for (const auto &r : renames) {
            const auto found = f.ListBox1->findItems(r.oldName, Qt::MatchExactly);
            ASSERT_FALSE(found.isEmpty()) << r.oldName.toStdString();
            // Selecting an item in code is no click, so the handler is called by hand, before the
            // new name goes into the box. UpdateBtnClick then changes the text of this entry,
            // which means that later pairs are looked up among entries already renamed.
            f.ListBox1->setCurrentItem(found.first());
            f.ListBox1Click();
            f.Edit1->setText(r.newName);
            f.UpdateBtnClick();
        }
        f.NextBtnClick();
    }
    static void applyConfirmed(TChangeFieldsForm &f, const QString &table, const QStringList &thenShown = {})
    {
        // The dialogs open inside ApplyBtnClick, so all answers are queued before the call.
        // Messages given in thenShown belong between the question and the closing message. A
        // remaining count of 0 proves that none of the queued dialogs was left out.
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Are you sure you want to rename some fields for : ") + table +
                            QStringLiteral(" database?"));
        for (const QString &t : thenShown)
            s.expect(t);
        s.expect(QStringLiteral("Field names have been changed."));
        f.ApplyBtnClick();
        EXPECT_EQ(s.remaining(), 0);
    }
    // A workstation of its own: program folder, cache and library data folder.
    std::unique_ptr<TDM> workstation(QTemporaryDir &folder)
    {
        // The new data module is created against this folder, so AppFolder and the link file have
        // to be ready first. AppFolder still points at the new folder on return: callers keep the
        // old value, and DM too, and put both back.
        AppFolder = folder.path() + QLatin1Char('/');
        writeLinkIni(AppFolder, server->port());
        DialogScript script;
        // The login answer is queued before DataModuleCreate, because the new module logs in while
        // it is being set up.
        answerLogin(script);
        auto other = std::make_unique<TDM>();
        other->DataModuleCreate();
        return other;
    }
};

} // namespace

TEST(FieldNames, ReplacementTakesWholeNamesOnly)
{
    // Letters, digits, underscore and $ continue a name, so CUSTOM10, MY_CUSTOM1 and CUSTOM1$ are
    // other names and stay. Dots, commas, brackets, operators and quotes end one, so even the
    // quoted 'CUSTOM1' is replaced. Case counts: custom1 is left alone.
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"CUSTOM1", "SERIAL_NO"},
        {"SELECT A.CUSTOM1, CUSTOM10, MY_CUSTOM1 FROM T", "SELECT A.SERIAL_NO, CUSTOM10, MY_CUSTOM1 FROM T"},
        {"(CUSTOM1)+CUSTOM1='CUSTOM1'", "(SERIAL_NO)+SERIAL_NO='SERIAL_NO'"},
        {"custom1 CUSTOM1X CUSTOM1$ XCUSTOM1 CUSTOM1CUSTOM1",
         "custom1 CUSTOM1X CUSTOM1$ XCUSTOM1 CUSTOM1CUSTOM1"},
        {"+ CUSTOM1", "+ SERIAL_NO"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            ReplaceFieldName(QLatin1String(c.text), QStringLiteral("CUSTOM1"), QStringLiteral("SERIAL_NO")),
            QLatin1String(c.expected))
            << c.text;
    // With an empty old or new name the text comes back unchanged. Otherwise an empty new name
    // would cut the column out of stored SQL.
    EXPECT_EQ(ReplaceFieldName(QStringLiteral("CUSTOM1"), QStringLiteral("CUSTOM1"), QString()),
              QStringLiteral("CUSTOM1"));
    EXPECT_EQ(ReplaceFieldName(QStringLiteral("CUSTOM1"), QString(), QStringLiteral("X")),
              QStringLiteral("CUSTOM1"));
}

TEST(FieldNames, NewNamesAreCheckedBeforeAnything)
{
    // Names are matched by position: {ID, SERIAL_NO, CUSTOM2} against this list means that CUSTOM1
    // becomes SERIAL_NO. A list of another length cannot be matched and is refused.
    const QStringList current{QStringLiteral("ID"), QStringLiteral("CUSTOM1"), QStringLiteral("CUSTOM2")};
    // The length limit lies between 31 and 32 characters. Names are compared without regard to
    // case, so barcode is refused as BARCODE, and SERIAL_NO with serial_no counts as one name
    // given twice. Taking CUSTOM2 while that column keeps its name and swapping CUSTOM1 with
    // CUSTOM2 are separate cases with separate messages.
    const struct {
        QStringList target;
        const char *refusal; // part of the message; empty: accepted
    } cases[] = {
        {{"ID", "SERIAL_NO", "CUSTOM2"}, ""},
        {{"ID", "serial_no", "CUSTOM2"}, ""},
        {{"ID", "MAINT_TYPE", "CUSTOM2"}, ""},
        {{"ID", QString(31, QLatin1Char('A')), "CUSTOM2"}, ""},
        {{"ID", QString(32, QLatin1Char('A')), "CUSTOM2"}, "is not a valid field name"},
        {{"ID", "1ST", "CUSTOM2"}, "is not a valid field name"},
        {{"ID", "", "CUSTOM2"}, "is not a valid field name"},
        {{"ID", "A-B", "CUSTOM2"}, "is not a valid field name"},
        {{"KEY_NO", "CUSTOM1", "CUSTOM2"}, "ID: This is a reserved field and cannot be renamed."},
        {{"ID", "BARCODE", "CUSTOM2"}, "BARCODE: This is a reserved word and cannot be used."},
        {{"ID", "barcode", "CUSTOM2"}, "BARCODE: This is a reserved word and cannot be used."},
        {{"ID", "CUSTOM2", "CUSTOM2"}, "CUSTOM2 is already the name of another field"},
        {{"ID", "CUSTOM2", "CUSTOM1"}, "cannot swap"},
        {{"ID", "SERIAL_NO", "serial_no"}, "SERIAL_NO is given to more than one field."},
        {{"ID", "CUSTOM1"}, "Wrong file format"},
    };
    for (const auto &c : cases) {
        const QString why = FieldNamesRefusal(current, c.target);
        // Any string contains the empty string, so contains() would pass for every accepted case.
        // Those are compared with an empty answer instead.
        if (*c.refusal)
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal)))
                << c.target.join(',').toStdString() << ": " << why.toStdString();
        else
            EXPECT_EQ(why, QString()) << c.target.join(',').toStdString();
    }
    // Positions that keep their name drop out, and the new name comes back in capitals although it
    // was given as serial_no.
    EXPECT_EQ(ChangedFieldNames(current, {"ID", "serial_no", "CUSTOM2"}),
              (QList<TFieldRename>{{QStringLiteral("CUSTOM1"), QStringLiteral("SERIAL_NO")}}));
}

TEST_F(FieldRenameTest, RenamesTheTableAndItsSistersAndTheServerKeepsUp)
{
    // Each of the three tables gets its own value in CUSTOM1. Finding SN-1, SN-2 and SN-3 under
    // the new name later shows that the columns were renamed with their data, not dropped and
    // added again.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, CUSTOM1) VALUES (0, 'Drill', 'SN-1')"));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY_NEW (ID, CUSTOM1) VALUES (0, 'SN-2')"));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO INVENTORY_LOST (ID, CUSTOM1) VALUES (0, 'SN-3')"));

    TChangeFieldsForm f;
    f.show();
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    f.NextBtnClick(); // no table yet
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    rename(f, INVENTORY,
           {{QStringLiteral("CUSTOM1"), QStringLiteral("SERIAL_NO")},
            {QStringLiteral("ITEM_NAME"), QStringLiteral("TITLE")}});
    // An assertion that fails inside rename ends only that helper. This check stops the test if
    // the wizard did not get to the page it applies from.
    ASSERT_EQ(f.PageControl1->currentIndex(), 2);
    EXPECT_EQ(f.Edit2->text(), INVENTORY);
    applyConfirmed(f, INVENTORY);
    // A finished run puts the wizard back to its start. The entries and FieldLst are emptied
    // together, as both held names from before the rename.
    EXPECT_EQ(f.PageControl1->currentIndex(), 0);
    EXPECT_EQ(f.ListBox1->count(), 0);
    EXPECT_TRUE(f.FieldLst.isEmpty());

    const struct {
        const char *table, *value;
    } sisters[] = {{"INVENTORY", "SN-1"}, {"INVENTORY_NEW", "SN-2"}, {"INVENTORY_LOST", "SN-3"}};
    for (const auto &t : sisters) {
        const QStringList cols = columns(QLatin1String(t.table));
        EXPECT_TRUE(cols.contains(QStringLiteral("SERIAL_NO")) && cols.contains(QStringLiteral("TITLE")))
            << t.table;
        EXPECT_FALSE(cols.contains(QStringLiteral("CUSTOM1")) || cols.contains(QStringLiteral("ITEM_NAME")))
            << t.table;
        EXPECT_EQ(one(QStringLiteral("SELECT SERIAL_NO FROM ") + QLatin1String(t.table)),
                  QLatin1String(t.value));
    }
    // The index follows its column; the names in use follow the database.
    EXPECT_EQ(one(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS "
                                 "WHERE RDB$INDEX_NAME = 'IX_INVENTORY_ITEM_NAME'")),
              QStringLiteral("TITLE"));
    // The old name stays the key: code goes on asking for CUSTOM1 and gets the name the column has
    // now.
    EXPECT_EQ(dm->GetFldName(INVENTORY, QStringLiteral("CUSTOM1")), QStringLiteral("SERIAL_NO"));
    EXPECT_EQ(dm->LibTitleField, QStringLiteral("TITLE"));
    // CUSTOM1 was typed first, yet the note begins with ITEM_NAME, so the pairs are not logged in
    // the order of typing.
    EXPECT_EQ(
        one(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION = 'Field Names changed' AND TABLE_NAME = "
                           "'INVENTORY'")),
        QStringLiteral("ITEM_NAME -> TITLE, CUSTOM1 -> SERIAL_NO"));

    // A new start of the server brings the library up to the schema: the
    // renamed columns count as there, nothing is added under the old names.
    dm.reset();
    ASSERT_TRUE(server->restart()) << server->output().toStdString();
    // The link file is written again with the port the restarted server reports, before start()
    // connects through it.
    writeLinkIni(AppFolder, server->port());
    start(QLatin1Char('I'));
    EXPECT_EQ(dm->LibFieldList.size(), dm->LibFldLst.size());
    EXPECT_EQ(dm->LibNewFieldList.size(), dm->LibNewFldLst.size());
    EXPECT_FALSE(dm->LibLostFieldList.contains(QStringLiteral("CUSTOM1")));
    EXPECT_EQ(dm->GetFldName(INVENTORY_LOST, QStringLiteral("CUSTOM1")), QStringLiteral("SERIAL_NO"));
    // The desk's grants hold for the renamed columns; renaming is not its to do.
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE INVENTORY SET SERIAL_NO = 'SN-9' WHERE TITLE = 'Drill'"));
    EXPECT_EQ(one(QStringLiteral("SELECT SERIAL_NO FROM INVENTORY")), QStringLiteral("SN-9"));
    // This call goes to the server method directly, past the form, so the exception shows that the
    // server itself turns the rename down. The next check shows that the column kept its name.
    EXPECT_THROW(dm->ServerMethods1Client()->ExecRenameFields(INVENTORY, QStringLiteral("SERIAL_NO=CUSTOM1")),
                 EServerError);
    EXPECT_TRUE(columns(INVENTORY).contains(QStringLiteral("SERIAL_NO")));
}

TEST_F(FieldRenameTest, ReservedAndRefusedNamesRenameNothing)
{
    TChangeFieldsForm f;
    f.show();
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(ITEMS));
    const auto pick = [&](const char *name) {
        f.ListBox1->setCurrentItem(f.ListBox1->findItems(QLatin1String(name), Qt::MatchExactly).value(0));
        f.ListBox1Click();
    };
    // A refused name puts the entry's own name back into the box.
    const struct {
        const char *entry, *typed, *warning;
    } refused[] = {{"ID", "KEY_NO", "This is a reserved field and cannot be renamed."},
                   {"SERIAL", "BARCODE", "This is a reserved word and cannot be used."}};
    for (const auto &c : refused) {
        pick(c.entry);
        f.Edit1->setText(QLatin1String(c.typed));
        // A script for each round ties the warning to the entry just picked.
        DialogScript s;
        s.expect(QLatin1String(c.warning));
        f.UpdateBtnClick();
        EXPECT_EQ(f.Edit1->text(), QLatin1String(c.entry));
    }
    // SERIAL is still the picked entry after the loop, so it is the one that becomes MAINT_TYPE.
    f.Edit1->setText(QStringLiteral("MAINT_TYPE")); // not reserved as a new name
    f.UpdateBtnClick();
    EXPECT_EQ(f.ListBox1->currentItem()->text(), QStringLiteral("MAINT_TYPE"));
    // ... but another column has it.
    f.NextBtnClick();
    {
        DialogScript s;
        // UpdateBtnClick let the name pass; the clash with another column is found only on Apply,
        // when the entries are checked as a whole. The script expects the warning alone, as the
        // question whether to rename is not reached.
        s.expect(QStringLiteral("MAINT_TYPE is already the name of another field"));
        f.ApplyBtnClick();
    }

    // A word of the database itself: the server refuses the whole run.
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(INVENTORY));
    // The first pair would be fine by itself. VALUE passes the form's checks and is stopped by the
    // server, so finding CUSTOM1 still in the table shows that no part of the run was carried out.
    const QList<TFieldRename> words{{QStringLiteral("CUSTOM1"), QStringLiteral("SERIAL_NO")},
                                    {QStringLiteral("CUSTOM2"), QStringLiteral("VALUE")}};
    rename(f, INVENTORY, words);
    // The server's refusal, after the question was answered.
    const auto refusal = [&f]() -> QString {
        DialogScript s;
        s.answer(mrYes, QStringLiteral("Are you sure"));
        // ApplyBtnClick lets the server's exception through, and its text is handed back. A run
        // that succeeds gives a null string, so the checks on the message fail instead of passing
        // unnoticed.
        try {
            f.ApplyBtnClick();
        } catch (const EServerError &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_TRUE(refusal().contains(QStringLiteral("VALUE is a reserved word of the database")));
    EXPECT_TRUE(columns(INVENTORY).contains(QStringLiteral("CUSTOM1")));

    // A statement the database refuses half way: the rename before it is undone,
    // and no stored file is touched.
    dm->ExecQueryDirect(QStringLiteral("CREATE VIEW V_MAKERS AS SELECT CUSTOM2 FROM INVENTORY"));
    // The statistic uses the old name of the column whose rename is undone. If files were
    // rewritten before the database had accepted the whole run, CUSTOM1 would be gone from it.
    const QString stat = dm->LibraryDataFolder() + QStringLiteral("stat.ini");
    writeFile(stat, "[Serials]\r\nname=Serials\r\nsql=SELECT CUSTOM1 FROM INVENTORY\r\n");
    // The entries still carry the names of the refused run, and a combo box signals no change when
    // it is set to the index it already has. Going by way of ITEMS makes the next choice of
    // INVENTORY load its columns afresh.
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(ITEMS));
    // V_MAKERS selects CUSTOM2, which ties that column to its name, while nothing holds CUSTOM1.
    // Both old names must still be there afterwards, so the first rename was not committed on its
    // own.
    rename(f, INVENTORY,
           {{QStringLiteral("CUSTOM1"), QStringLiteral("SERIAL_NO")},
            {QStringLiteral("CUSTOM2"), QStringLiteral("MAKER")}});
    const QString why = refusal();
    EXPECT_TRUE(why.contains(QStringLiteral("V_MAKERS")) &&
                why.contains(QStringLiteral("No field was renamed.")))
        << why.toStdString();
    const QStringList cols = columns(INVENTORY);
    EXPECT_TRUE(cols.contains(QStringLiteral("CUSTOM1")) && cols.contains(QStringLiteral("CUSTOM2")));
    EXPECT_FALSE(cols.contains(QStringLiteral("SERIAL_NO")));
    EXPECT_TRUE(readFile(stat).contains("SELECT CUSTOM1 FROM"));
    // The count covers the whole test, so none of the refused runs above may have left a log
    // entry.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Field Names changed'")),
              QStringLiteral("0"));
}

TEST_F(FieldRenameTest, FieldNameFilesAndRunsWithoutChanges)
{
    TChangeFieldsForm f;
    f.show();
    f.ComboBox1->setCurrentIndex(f.ComboBox1->findText(RESERVE));
    ASSERT_GT(f.ListBox1->count(), 2);
    f.NextBtnClick();
    {
        DialogScript s;
        // Entries equal to the table's own columns end the run with this message; the script
        // expects no question before it.
        s.expect(QStringLiteral("No field names were changed."));
        f.ApplyBtnClick();
    }

    const QString lib = dm->LibraryDataFolder();
    ASSERT_TRUE(f.SaveToFile(lib + QStringLiteral("reserve.fld")));
    QStringList names = f.Entries();
    // Position 7 is fixed in this test. If the columns of the table ever change order, it stops
    // here and does not rename some other field.
    ASSERT_EQ(names.value(7), QStringLiteral("NOTES"));
    names[7] = QStringLiteral("NOTE_TEXT");
    // The file ends with a line break, which must not count as one more name, or the list would be
    // too long for the table.
    writeFile(lib + QStringLiteral("renamed.fld"), names.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    f.LoadFromFile(lib + QStringLiteral("renamed.fld"));
    EXPECT_EQ(f.Entries(), names);

    // One line short, or a name the checks refuse: the entries stay.
    writeFile(lib + QStringLiteral("short.fld"), names.mid(1).join(QLatin1Char('\n')).toUtf8());
    names[3] = QStringLiteral("STATUS");
    // This file has bare \n line ends. It is refused for STATUS and not for its format, so either
    // kind of line end is read.
    writeFile(lib + QStringLiteral("reserved.fld"), names.join(QLatin1Char('\n')).toUtf8());
    {
        DialogScript s;
        s.expect(QStringLiteral("ERROR! Wrong file format."));
        s.expect(QStringLiteral("STATUS: This is a reserved word and cannot be used."));
        f.LoadFromFile(lib + QStringLiteral("short.fld"));
        f.LoadFromFile(lib + QStringLiteral("reserved.fld"));
    }
    // NOTE_TEXT comes from the file loaded before. A refused file thus neither changes the entries
    // in part nor sets them back to the table's own names.
    EXPECT_EQ(f.Entries().value(7), QStringLiteral("NOTE_TEXT"));
    EXPECT_EQ(f.Entries().value(3), QStringLiteral("RESERVEDON"));

    // This file was saved before any entry was changed, so loading it brings back the names in
    // FieldLst, which the loads in between have left alone.
    f.LoadFromFile(lib + QStringLiteral("reserve.fld"));
    EXPECT_EQ(f.Entries(), f.FieldLst);
    // More entries than the table has columns: Apply does nothing at all.
    f.ListBox1->addItem(QStringLiteral("EXTRA"));
    f.ApplyBtnClick();
}

TEST_F(FieldRenameTest, StoredFilesAreRewrittenByWholeNamesAndReachOtherWorkstations)
{
    const QString lib = dm->LibraryDataFolder();
    // CUSTOM10 and MY_CUSTOM1 stand beside CUSTOM1 to catch a plain text replacement, which would
    // turn them into SERIAL_NO0 and MY_SERIAL_NO.
    writeFile(lib + QStringLiteral("stat.ini"),
              "[Serials]\r\nname=Serials\r\nsql=SELECT CUSTOM1, CUSTOM10, MY_CUSTOM1 FROM INVENTORY\r\n");
    dm->UploadStat(QString(), QStringLiteral("Serials"));
    writeFile(lib + QStringLiteral("search.ini"), "[INVENTORY]\r\nfield1=CUSTOM1\r\nfield2=CUSTOM10\r\n");
    dm->ExecUploadDataFile(QStringLiteral("search.ini"));
    // The view and the filter are themselves called CUSTOM1. Only their stored text may change:
    // the keys in custview.ini and filters.ini are still expected to read CUSTOM1=.
    dm->SaveCustomView(QStringLiteral("SELECT CUSTOM1, CUSTOM10 FROM INVENTORY"), QStringLiteral("CUSTOM1"),
                       INVENTORY);
    dm->SaveFilter(QStringLiteral("CUSTOM1 = 'x' AND CUSTOM10 = 'y'"), INVENTORY, QStringLiteral("CUSTOM1"));
    writeFile(lib + QStringLiteral("Serials.rpt"), "[Fields]\r\nField1=CUSTOM1\r\nField2=CUSTOM10\r\n");
    dm->AddReport(INVENTORY, QStringLiteral("Serials"), QStringLiteral("Serial numbers"));
    TLabelRec tag(QStringLiteral("Tags"));
    // The field name is put into each part of the label that can hold one: the field list, with
    // and without the leading plus, both SQL texts and the bar code field.
    tag.fields = QStringList{QStringLiteral("CUSTOM1"), QStringLiteral("+ CUSTOM10")};
    tag.SQL = QStringLiteral("CUSTOM1 list");
    tag.HiddenQuery = QStringLiteral("SELECT CUSTOM1 FROM INVENTORY");
    tag.Bar_FieldName = QStringLiteral("CUSTOM1");
    ASSERT_TRUE(tag.SaveLabel(lib + QStringLiteral("Tags.lab")));
    dm->AddLabel(INVENTORY, QStringLiteral("Tags"), QStringLiteral("Asset tags"));
    // These seven bytes are no label template. The rewrite has to report the file, leave it as it
    // is and go on with the others.
    writeFile(lib + QStringLiteral("Broken.lab"), "CUSTOM1");
    dm->AddLabel(INVENTORY, QStringLiteral("Broken"), QStringLiteral("Damaged"));

    // Meanwhile another workstation, which stays online through the rename,
    // saves a statistic this one has not fetched.
    TDM *first = DM;
    const QString firstFolder = AppFolder;
    QTemporaryDir otherFolder;
    auto other = workstation(otherFolder);
    const QString otherStat = other->LibraryDataFolder() + QStringLiteral("stat.ini");
    ASSERT_TRUE(readFile(otherStat).contains("Serials"));
    // This SQL reads from ITEMS, yet its CUSTOM1 is expected to change too: stored texts are
    // rewritten by field name, whatever table they use. The rename must also pick up this entry
    // although the first workstation's own stat.ini lacks it.
    TIniFile(otherStat).WriteString(QStringLiteral("Other"), QStringLiteral("sql"),
                                    QStringLiteral("SELECT CUSTOM1 FROM ITEMS"));
    other->UploadStat(QString(), QStringLiteral("Other"));
    other->ExecQuery(QStringLiteral("SELECT * FROM INVENTORY"));
    DM = first;
    AppFolder = firstFolder;

    TChangeFieldsForm f;
    f.show();
    rename(f, INVENTORY, {{QStringLiteral("CUSTOM1"), QStringLiteral("SERIAL_NO")}});
    // The extra message is the one for Broken.lab. The closing message still follows, so one
    // damaged file does not stop the run.
    applyConfirmed(f, INVENTORY, {QStringLiteral("Error reading label template file!")});
    // The workstation online goes on with the new names once it reloads them.
    DM = other.get();
    other->LoadFields();
    EXPECT_EQ(other->GetFldName(INVENTORY, QStringLiteral("CUSTOM1")), QStringLiteral("SERIAL_NO"));
    other->ExecQuery(QStringLiteral("SELECT SERIAL_NO FROM INVENTORY"));
    // DM still points at this module, so it is set back at once, before a helper uses it again.
    other.reset();
    DM = first;

    // Checks the folder where the rename ran and that of a workstation started later; the trace
    // tells which one failed. filters.ini is expected only in the first, as saved filters do not
    // reach the other workstation.
    const auto checkFolder = [](const QString &folder, bool withFilters) {
        SCOPED_TRACE(folder.toStdString());
        const QByteArray stat = readFile(folder + QStringLiteral("stat.ini"));
        EXPECT_TRUE(stat.contains("sql=SELECT SERIAL_NO, CUSTOM10, MY_CUSTOM1 FROM INVENTORY"))
            << stat.constData();
        EXPECT_TRUE(stat.contains("sql=SELECT SERIAL_NO FROM ITEMS")) << stat.constData();
        const QByteArray view = readFile(folder + QStringLiteral("custview.ini"));
        EXPECT_TRUE(view.contains("CUSTOM1=SELECT SERIAL_NO, CUSTOM10 FROM INVENTORY")) << view.constData();
        // The whole file is compared, so the line ends and the untouched lines have to survive the
        // rewrite as well.
        EXPECT_EQ(readFile(folder + QStringLiteral("Serials.rpt")),
                  QByteArray("[Fields]\r\nField1=SERIAL_NO\r\nField2=CUSTOM10\r\n"));
        TLabelRec lab;
        ASSERT_TRUE(lab.LoadLabel(folder + QStringLiteral("Tags.lab")));
        EXPECT_EQ(lab.fields, (QStringList{QStringLiteral("SERIAL_NO"), QStringLiteral("+ CUSTOM10")}));
        EXPECT_EQ(lab.SQL, QStringLiteral("SERIAL_NO list"));
        EXPECT_EQ(lab.HiddenQuery, QStringLiteral("SELECT SERIAL_NO FROM INVENTORY"));
        EXPECT_EQ(lab.Bar_FieldName, QStringLiteral("SERIAL_NO"));
        EXPECT_EQ(readFile(folder + QStringLiteral("Broken.lab")), QByteArray("CUSTOM1"));
        EXPECT_EQ(QFile::exists(folder + QStringLiteral("filters.ini")), withFilters);
    };
    checkFolder(lib, true);
    // search.ini is checked apart from checkFolder because the later workstation asks for it with
    // a download of its own further down.
    EXPECT_EQ(readFile(lib + QStringLiteral("search.ini")),
              QByteArray("[INVENTORY]\r\nfield1=SERIAL_NO\r\nfield2=CUSTOM10\r\n"));
    EXPECT_TRUE(
        readFile(lib + QStringLiteral("filters.ini")).contains("CUSTOM1=SERIAL_NO = 'x' AND CUSTOM10 = 'y'"));

    // A workstation that starts now gets the rewritten files from the server.
    QTemporaryDir laterFolder;
    auto later = workstation(laterFolder);
    checkFolder(later->LibraryDataFolder(), false);
    ASSERT_FALSE(later->ExecDownloadDataFile(QStringLiteral("search.ini")).isEmpty());
    EXPECT_TRUE(
        readFile(later->LibraryDataFolder() + QStringLiteral("search.ini")).contains("field1=SERIAL_NO"));
    // This workstation started after the rename and knows the new name without a call to
    // LoadFields, unlike the one that was online.
    EXPECT_EQ(later->GetFldName(INVENTORY, QStringLiteral("CUSTOM1")), QStringLiteral("SERIAL_NO"));
    later.reset();
    DM = first;
    AppFolder = firstFolder;
}
