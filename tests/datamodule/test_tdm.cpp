// The data module: settings, start-up, SQL text routines, column lists,
// OPTIONS row and barcodes, against a real server.
#include "FormatSettings.h"
#include "TdmFixture.h"

#include <QTemporaryFile>

namespace {

// Writes the bytes to a throwaway quenlink.ini and parses it. The settings come back by value,
// which matters because the temporary directory and the file in it are deleted as soon as this
// function returns.
TLinkSettings linkFrom(const QByteArray &content)
{
    QTemporaryDir d;
    QFile f(d.path() + QStringLiteral("/quenlink.ini"));
    // Opened without the Text flag, so the line ends in the test data reach the file byte for byte
    // on every platform and both \r\n and \n rows test what they show.
    f.open(QIODevice::WriteOnly);
    f.write(content);
    // Closing flushes the data. ReadLinkSettings opens the file again by name and could otherwise
    // see an empty file.
    f.close();
    return ReadLinkSettings(f.fileName());
}

} // namespace

TEST(LinkSettings, LinesAndDefaults)
{
    // The number of lines decides what is read: with two or fewer the whole file is ignored, and
    // Userid and UseTls come from a file of four. In the last row the blank line after "userid=u"
    // is the fourth line, so "u" is taken; the same row shows that keys match in any case and any
    // order. An empty "Host=" keeps the default "localhost" while the Port beside it is still
    // read.
    struct Case {
        const char *content;
        const char *host, *port, *userid;
        bool tls;
    } cases[] = {
        {"", "localhost", "1230", "", false},
        {"Host=srv\r\nPort=99\r\n", "localhost", "1230", "", false}, // two lines are not more than two
        {"[link]\r\nHost=srv\r\nPort=99\r\n", "srv", "99", "", false},
        {"Host=\r\nPort=77\r\nx=1\r\n", "localhost", "77", "", false},
        {"Host=srv\r\nPort=99\r\nUserid=desk7\r\n", "srv", "99", "", false}, // Userid needs four lines
        {"Host=srv\r\nPort=99\r\nUserid=desk7\r\nUseTls=1\r\n", "srv", "99", "desk7", true},
        {"port=5\nHOST=h\nuserid=u\n\n", "h", "5", "u", false},
    };
    // The content is streamed into each check, as the row has no other name by which a failure
    // could be found.
    for (const auto &c : cases) {
        const TLinkSettings s = linkFrom(c.content);
        EXPECT_EQ(s.Host, QLatin1String(c.host)) << c.content;
        EXPECT_EQ(s.Port, QLatin1String(c.port)) << c.content;
        EXPECT_EQ(s.Userid, QLatin1String(c.userid)) << c.content;
        EXPECT_EQ(s.UseTls, c.tls) << c.content;
    }
    // A file that cannot be opened yields the defaults and no error, so a fresh installation can
    // start without one.
    EXPECT_EQ(ReadLinkSettings(QStringLiteral("/nonexistent/quenlink.ini")).Host,
              QStringLiteral("localhost"));
}

// One- and two-letter fields grow to full width while their order and separator stay: "yy-M-d"
// becomes "yyyy-MM-dd". A format that is already wide comes back unchanged, and so does one with a
// month name such as "MMM d, yyyy".
TEST(ShortDateFormat, WidenedToFixedWidthFields)
{
    const std::pair<const char *, const char *> cases[] = {
        {"M/d/yy", "MM/dd/yyyy"},     {"M/dd/yyyy", "MM/dd/yyyy"},  {"M/d/yyyy", "MM/dd/yyyy"},
        {"dd.MM.yy", "dd.MM.yyyy"},   {"d.M.yyyy", "dd.MM.yyyy"},   {"yy-M-d", "yyyy-MM-dd"},
        {"yyyy-MM-dd", "yyyy-MM-dd"}, {"dd/MM/yyyy", "dd/MM/yyyy"}, {"MMM d, yyyy", "MMM d, yyyy"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(WidenShortDateFormat(QLatin1String(in)), QLatin1String(out)) << in;
}

TEST(SqlText, Routines)
{
    // Only the inner apostrophes are doubled; the surrounding quotes are not added, so the caller
    // has to put them round the result.
    EXPECT_EQ(QuoteSQLText(QStringLiteral("O'Brien's")), QStringLiteral("O''Brien''s"));
    EXPECT_EQ(QuoteSQLText(QString()), QString());
    // The month is not padded but the day is: 5 March gives "3/05/2024". Code that compares or
    // parses these texts depends on this uneven form.
    EXPECT_EQ(DateToSQLText(QDate(2024, 3, 5)), QStringLiteral("3/05/2024"));
    EXPECT_EQ(DateToSQLText(QDate(2024, 11, 25)), QStringLiteral("11/25/2024"));
    EXPECT_EQ(TimeToHHMM(QTime(7, 5)), QStringLiteral("07:05"));
    // A reserved name is quoted only when the whole name matches in upper case. "Value" and
    // "DATE_ADDED" must therefore come through untouched.
    for (const auto &[in, out] :
         std::initializer_list<std::pair<const char *, const char *>>{{"VALUE", "\"VALUE\""},
                                                                      {"DATE", "\"DATE\""},
                                                                      {"Value", "Value"},
                                                                      {"DATE_ADDED", "DATE_ADDED"}}) {
        // The routine changes its argument in place, so it needs a named string and the check
        // looks at that string afterwards.
        QString s = QLatin1String(in);
        QuoteReservedFieldName(s);
        EXPECT_EQ(s, QLatin1String(out));
    }
    // One bad character makes the whole text 0; the leading "12" is not salvaged. Blanks around a
    // number are accepted.
    EXPECT_EQ(StrToIntOrZero(QStringLiteral("12x")), 0);
    EXPECT_EQ(StrToIntOrZero(QStringLiteral(" 42 ")), 42);
    // The text is built with the separator currently set in FormatSettings, so the check holds
    // both where a comma and where a point is the decimal sign.
    const QString minus = QStringLiteral("-12") + FormatSettings().DecimalSeparator + QStringLiteral("5");
    EXPECT_DOUBLE_EQ(StrToFloatOrZero(minus), -12.5);
    EXPECT_DOUBLE_EQ(StrToFloatOrZero(QStringLiteral("abc")), 0);
}

TEST(SqlText, OrderByAndSelectSurgery)
{
    // Expected results of three routines for one statement. Removing the order cuts from ORDER BY
    // up to a following ROWS clause, which must survive: "... X=1 ORDER BY A ROWS 1 TO 10" becomes
    // "... X=1 ROWS 1 TO 10". The field list is upper-cased, loses ASC and DESC and is joined with
    // "; ", so "name DESC, title" gives "NAME; TITLE". Keywords inside quotes, comments, brackets
    // or longer words such as DESCRIPTION must not count.
    struct Case {
        const char *in;
        const char *noOrder;
        const char *noSelect;
        const char *orderFields;
    } cases[] = {
        {"SELECT A, B FROM T WHERE X=1 ORDER BY A ROWS 1 TO 10", "SELECT A, B FROM T WHERE X=1 ROWS 1 TO 10",
         " FROM T WHERE X=1 ORDER BY A ROWS 1 TO 10", "A"},
        {"SELECT * FROM T ORDER BY a", "SELECT * FROM T ", " FROM T ORDER BY a", "A"},
        {"SELECT DESCRIPTION FROM T ORDER BY name DESC, title ROWS 1 TO 5",
         "SELECT DESCRIPTION FROM T ROWS 1 TO 5", " FROM T ORDER BY name DESC, title ROWS 1 TO 5",
         "NAME; TITLE"},
        {"SELECT * FROM T WHERE N = ' ORDER BY x' ORDER BY N", "SELECT * FROM T WHERE N = ' ORDER BY x' ",
         " FROM T WHERE N = ' ORDER BY x' ORDER BY N", "N"},
        {"SELECT \" FROM \" FROM T", "SELECT \" FROM \" FROM T", " FROM T", ""},
        // Typed by hand: lower case, a line break, a sub-select with its own order.
        {"select * from T where ID in (SELECT ID FROM U ORDER BY ID)\norder by  name asc, b",
         "select * from T where ID in (SELECT ID FROM U ORDER BY ID)\n",
         " from T where ID in (SELECT ID FROM U ORDER BY ID)\norder by  name asc, b", "NAME; B"},
        {"SELECT * FROM T -- ORDER BY X\nORDER BY Y", "SELECT * FROM T -- ORDER BY X\n",
         " FROM T -- ORDER BY X\nORDER BY Y", "Y"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        // Both removal routines edit their argument, so each gets its own copy of the statement;
        // sharing one would feed the second routine the output of the first.
        QString a = QLatin1String(c.in);
        TDM::RemoveOrderByFromSQL(a);
        EXPECT_EQ(a, QLatin1String(c.noOrder)) << c.in;
        QString b = QLatin1String(c.in);
        TDM::RemoveSelectFromSQL(b);
        EXPECT_EQ(b, QLatin1String(c.noSelect)) << c.in;
        EXPECT_EQ(TDM::GetOrderByFieldFromSQL(QLatin1String(c.in)), QLatin1String(c.orderFields)) << c.in;
    }
}

using StartTest = TdmTest;

// Dialogs open while DataModuleCreate is running, so the replies must be queued before that call.
// The tests that expect a failed start build the module by hand here instead of going through
// start().
TEST_F(StartTest, WrongPortGivesTwoErrorBoxesAndNoMainWindow)
{
    writeLinkIni(AppFolder, 1); // nothing listens there
    DialogScript script;
    answerLogin(script);
    script.answer(mrOk).expect(
        QStringLiteral("Connection with the Host could not be established!!! {Host :127.0.0.1, Port :1}"));
    dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    EXPECT_TRUE(ServerLinkFailed);
    // Nothing left in the script means that the login and both boxes really appeared; without this
    // check a start that failed silently would also pass.
    EXPECT_EQ(script.remaining(), 0);
}

TEST_F(StartTest, RefusedLoginFailsTheLinkTest)
{
    // Has to be set before DataModuleCreate, because the login takes place inside that call.
    ClientKind = QLatin1Char('Q'); // no such client kind: the server refuses
    DialogScript script;
    answerLogin(script, QStringLiteral("x"));
    script.expect(QStringLiteral("Login refused"))
        .expect(QStringLiteral("Make sure that the server program is running"));
    dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    EXPECT_TRUE(ServerLinkFailed);
}

TEST_F(StartTest, CancelledLoginSendsNoUserNameAndFailsTheLinkTest)
{
    DialogScript script;
    // The handler closes the login form with mrCancel and fills in nothing, so the start goes on
    // with whatever user name the connection already holds, which must be none.
    script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TLoginForm1"));
    // Only an empty user name makes the server name an unknown client kind.
    script.expect(QStringLiteral("unknown client kind"))
        .expect(QStringLiteral("Connection with the Host could not be established!!!"));
    dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    EXPECT_TRUE(ServerLinkFailed);
    // Looks at the connection itself, so the test does not rest on the wording of the server's
    // answer alone.
    EXPECT_TRUE(dm->SQLConnection1->DSAuthenticationUser.isEmpty());
    EXPECT_EQ(script.remaining(), 0);
}

TEST(ServerProxy, LostLinkInGuardedMethodReachesTheCallerWithoutABox)
{
    // The program's lost-link handler restarts it; the method must not return
    // as if the call had run.
    TSQLConnection dead;
    dead.HostName = QStringLiteral("127.0.0.1");
    dead.Port = QStringLiteral("1"); // nothing listens there
    TServerMethods1Client proxy(&dead, true);
    // The message log is static and may hold texts from earlier tests, which would make the
    // emptiness check below fail for the wrong reason.
    MessageLog::clear();
    DialogScript script;
    // SetSchemaToTables catches server errors itself, which is why it is the one tried here: a
    // lost link has to pass through that guard as ETransportError.
    EXPECT_THROW(proxy.SetSchemaToTables(), ETransportError);
    EXPECT_TRUE(MessageLog::texts().isEmpty())
        << MessageLog::texts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(StartTest, GoodStartFillsListsColumnsAndOptions)
{
    start();
    ASSERT_GE(dm->LibDbList.size(), 1);
    EXPECT_EQ(dm->LibDbList.first(), QStringLiteral("db.fdb"));
    EXPECT_EQ(dm->LibNameList.first(), QStringLiteral("Main"));
    EXPECT_EQ(dm->SelectedLibNdx, 0);
    EXPECT_EQ(dm->LibCopiesFieldList.first(), QStringLiteral("ID"));
    // LibCopiesFieldList has the columns as the database names them and LibCopiesFldLst the
    // standard names. They are equal here because no column has been renamed yet; GetFldName
    // relies on both having the same order and length.
    EXPECT_EQ(dm->LibCopiesFieldList, dm->LibCopiesFldLst);
    EXPECT_EQ(dm->ItemBarcodeField, QStringLiteral("BARCODE"));
    EXPECT_EQ(dm->PatronNameField, QStringLiteral("NAME"));
    EXPECT_EQ(dm->LoanDueDateField, QStringLiteral("DUEDATE"));
    EXPECT_EQ(dm->ItemBarcodeLength, 6);
    EXPECT_EQ(dm->PatronBarcodeLength, 5);
    EXPECT_EQ(dm->BasketBarcodeLength, 5);
    EXPECT_EQ(dm->RuleItemField, QStringLiteral("TYPE"));
    EXPECT_EQ(dm->ItemPictureField, QStringLiteral("IMAGE"));
    EXPECT_TRUE(dm->IsAdminLoggedIn); // an administrator session with no login configured
    EXPECT_TRUE(dm->IsMainCaliSystem);
    // Widening a wide format changes nothing, so this equality holds only if the start has already
    // widened the global format.
    EXPECT_EQ(FormatSettings().ShortDateFormat, WidenShortDateFormat(FormatSettings().ShortDateFormat));

    // DBS: a second start after the main row was removed gains it again;
    // a file named twice in other case is listed once.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM DBS"));
    // With DBS emptied, the two rows added here are the only ones. BuildLibraryList must put
    // db.fdb back as "Main" in first place, keep "Second" for lib2.fdb and drop "Again", whose
    // LIB2.fdb differs only in case.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Second', 'lib2.fdb')"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Again', 'LIB2.fdb')"));
    dm->BuildLibraryList();
    EXPECT_EQ(dm->LibDbList, (QStringList{QStringLiteral("db.fdb"), QStringLiteral("lib2.fdb")}));
    EXPECT_EQ(dm->LibNameList, (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    // The main library has to be stored in the table too, and exactly once, not merely added to
    // the lists in memory.
    EXPECT_EQ(
        dm->GetRecordCount(QStringLiteral("SELECT * FROM DBS WHERE DB_FILE = 'db.fdb' AND DB_NAME = 'Main'")),
        1);
    // A main row that exists under another name keeps that name; "Main" is used only when the row
    // has to be created.
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE DBS SET DB_NAME = 'Workshop' WHERE DB_FILE = 'db.fdb'"));
    dm->BuildLibraryList();
    EXPECT_EQ(dm->LibNameList.first(), QStringLiteral("Workshop"));
    // Other tests use the same server, so the extra libraries are removed and the main row stays.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM DBS WHERE DB_FILE <> 'db.fdb'"));
}

TEST_F(StartTest, ContainsConditionTakesWildcardsAndQuotesAsTyped)
{
    start();
    int n = 0;
    // The names come in near pairs, so a wildcard that is not escaped would find one row too many:
    // a raw "_" in "a_b" would also match "axb". The counter gives every row its own file name.
    // The name goes in by the first arg call, so a name with a percent sign before a digit would
    // be taken as a place marker by the second.
    for (const char *name : {"50% off", "50X off", "a_b", "axb", "it's", "IT'S", "c\\d"})
        dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (%1, 'x%2.fdb')")
                                    .arg(SqlLiteral(QString::fromUtf8(name)))
                                    .arg(++n));
    // The search ignores case, hence "t's" finds two rows, and ORDER BY puts the upper-case one
    // first. The last row shows that no match gives an empty list and not an error.
    struct Case {
        const char *typed;
        QStringList found;
    } cases[] = {
        {"50%", {"50% off"}}, {"a_b", {"a_b"}}, {"t's", {"IT'S", "it's"}}, {"c\\d", {"c\\d"}}, {"zz", {}}};
    for (const auto &c : cases) {
        TClientDataSet &ds = *dm->ClientDataSet1;
        dm->ExecQueryReadOnly(&ds,
                              QStringLiteral("SELECT DB_NAME FROM DBS WHERE ") +
                                  ContainsCondition(QStringLiteral("DB_NAME"), QString::fromUtf8(c.typed)) +
                                  QStringLiteral(" ORDER BY DB_NAME"));
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names << ds.FieldByName(QStringLiteral("DB_NAME"))->AsString();
        EXPECT_EQ(names, c.found) << c.typed;
    }
}

TEST_F(StartTest, OptionFlagsCountOnlyUpperCaseY)
{
    start();
    // One statement sets up several rules at once: a lower-case 'y' counts as off, a large-font
    // value of 2 is not on, and NULL falls back to a default, 6 for the item barcode length and 3
    // for the low quantity.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("UPDATE OPTIONS SET IO_ON = 'y', ADD_ON = 'Y', IS_LARGE_FONT = 2, "
                       "COPYRESTORE = 'N', BC_LENGTH_LIB = NULL, USE_QTY = 'Y', ILOW_QTY = NULL"));
    // The options are held in members, so a changed row has no effect until it is loaded again.
    dm->LoadDbOptions();
    EXPECT_FALSE(dm->IOIsOn);
    EXPECT_TRUE(dm->AddIsOn);
    EXPECT_FALSE(dm->FontLarge);
    EXPECT_TRUE(dm->CopyRestore); // whatever the column holds
    EXPECT_EQ(dm->ItemBarcodeLength, 6);
    EXPECT_EQ(dm->BasketBarcodeLength, 5);
    EXPECT_TRUE(dm->UseQuantity);
    EXPECT_EQ(dm->ILowQuantity, 3);
    EXPECT_EQ(dm->ItemTotalQtyField, QStringLiteral("TOTAL_QTY"));
    // The OPTIONS row is shared with other tests, so the two flags that could disturb them are put
    // back.
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE OPTIONS SET USE_QTY = NULL, IO_ON = 'Y'"));
}

TEST_F(StartTest, OldLibraryIsUpgradedAndRead)
{
    start();
    // Makes the table look like one from an older library by dropping two columns that
    // LoadDbOptions expects.
    dm->ExecQueryDirect(QStringLiteral("ALTER TABLE OPTIONS DROP LOST_FINE, DROP DAMAGED_FINE"));
    // A stale value is planted so that the check for an empty field proves a reset and not just an
    // untouched default.
    dm->LostItemFineField = QStringLiteral("PRICE");
    dm->LoadDbOptions();
    // After loading, ClientDataSet3 still holds the OPTIONS row, so the presence of the field
    // shows that the row was read again after the column had been added.
    EXPECT_NE(dm->ClientDataSet3->FindField(QStringLiteral("LOST_FINE")), nullptr);
    EXPECT_TRUE(dm->LostItemFineField.isEmpty());
    EXPECT_EQ(dm->DamagedItemFineValue, 0);
    // Naming the column in the SQL proves that it exists in the database itself; the query would
    // fail otherwise.
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT LOST_FINE FROM OPTIONS")), 1);
}

TEST_F(StartTest, MissingOptionsRowResetsSettingsButNotLogins)
{
    TestServer own; // the row is deleted: not on the shared server
    ASSERT_TRUE(own.started()) << own.output().toStdString();
    // Must come before start(), which connects to whatever port the ini file names.
    writeLinkIni(AppFolder, own.port());
    start();
    dm->DeleteOrUpdateQuery(
        QStringLiteral("UPDATE OPTIONS SET BC_PREFIX_LIB = 'ZZ', LAST_IBC_PRINTED = 'ZZ000009', "
                       "LAST_IDATE_PRINTED = '3/05/2026', BACKUP_DIR = '/srv/bak', USEFINES = 'Y'"));
    dm->LoadDbOptions();
    // These stop the test if the values were never loaded; without them the emptiness checks after
    // the delete would prove nothing.
    ASSERT_EQ(dm->ItemBarcodePrefix, QStringLiteral("ZZ"));
    ASSERT_EQ(dm->Last_IBarcode_Printed, QStringLiteral("ZZ000009"));
    ASSERT_EQ(dm->BackupFolder, QStringLiteral("/srv/bak"));
    // Set in memory only. It stands for a login made earlier in the session, which a reload
    // without an OPTIONS row must leave alone.
    dm->Adminid = QStringLiteral("keeper");

    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM OPTIONS"));
    dm->LoadDbOptions();
    EXPECT_TRUE(dm->ItemBarcodePrefix.isEmpty());
    EXPECT_TRUE(dm->Last_IBarcode_Printed.isEmpty());
    EXPECT_FALSE(dm->Last_IDate_Printed.isValid());
    EXPECT_TRUE(dm->BackupFolder.isEmpty());
    EXPECT_FALSE(dm->UseFines);
    // A missing row gives the default length of 6, not 0, so barcodes can still be made.
    EXPECT_EQ(dm->ItemBarcodeLength, 6);
    EXPECT_EQ(dm->Adminid, QStringLiteral("keeper"));
    // The fixture's dm outlives the local server, so it is destroyed here while its server is
    // still running; left to the fixture, it would go down with a dead link.
    dm.reset();
}

TEST_F(StartTest, LogRowsQtyRowsAndCounts)
{
    start();
    // With a fixed clock the stored time can be compared exactly; 9:07 must be written as "09:07"
    // with a leading zero.
    Clock::setNow(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
    dm->AddToLog(QStringLiteral("Delete Record(s)"), QStringLiteral("INVENTORY"),
                 QStringLiteral("O'Neill's kit"));
    dm->ExecQuery3(
        QStringLiteral("SELECT TIME_ADDED, PCNAME, OPERATION, TABLE_NAME, NOTES, DATE_ADDED FROM LOG "
                       "WHERE OPERATION = 'Delete Record(s)'"));
    ASSERT_EQ(dm->ClientDataSet3->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet3->Fields(0)->AsString(), QStringLiteral("09:07"));
    // The PCNAME column reads back as empty text, while the apostrophes in the note survive the
    // trip through the SQL text.
    EXPECT_EQ(dm->ClientDataSet3->Fields(1)->AsString(), QString());
    EXPECT_EQ(dm->ClientDataSet3->Fields(4)->AsString(), QStringLiteral("O'Neill's kit"));
    EXPECT_FALSE(dm->ClientDataSet3->Fields(5)->IsNull()); // the database dates it

    dm->AddQtyRecord(QStringLiteral("4711"), QStringLiteral("3"), QString(), QStringLiteral("5"),
                     QStringLiteral("Y"));
    dm->ExecQuery3(QStringLiteral("SELECT IDNO, QTY, IS_INIT, TR_DATE, COMMENTS FROM QTY WHERE ID = 4711"));
    ASSERT_EQ(dm->ClientDataSet3->RecordCount(), 1);
    EXPECT_EQ(dm->ClientDataSet3->Fields(2)->AsString(), QStringLiteral("Y"));
    EXPECT_EQ(dm->ClientDataSet3->Fields(3)->AsDate(), QDate(2026, 3, 5));
    // Stays NULL and does not become an empty string, a difference that SQL conditions on this
    // column would notice.
    EXPECT_TRUE(dm->ClientDataSet3->Fields(4)->IsNull());
    // The fixed time is global and would otherwise carry over into later tests.
    Clock::reset();

    // An empty statement counts as 0 records and raises no error.
    EXPECT_EQ(dm->GetRecordCount(QString()), 0);
    dm->ClientDataSet1->SetIndexFieldNames(QStringLiteral("KIT_NAME"));
    dm->ExecQuery(QStringLiteral("SELECT * FROM KITS ORDER BY KIT_ID DESC"));
    EXPECT_TRUE(dm->ClientDataSet1->IndexFieldNames().isEmpty()); // the statement's order, not an old sort
}

TEST_F(StartTest, RenamedColumnsResolveByPosition)
{
    start();
    // The rename changes the database alone. LoadFields must follow, since the module answers from
    // its lists and not from the live table.
    dm->ExecQueryDirect(QStringLiteral("ALTER TABLE ITEMS ALTER BARCODE TO TAG_NO"));
    dm->LoadFields();
    // The standard name is looked up by position, and the name at the same position in the real
    // list is returned. Case does not matter for the column but it does for the table: "items"
    // finds nothing.
    EXPECT_EQ(dm->GetFldName(QStringLiteral("ITEMS"), QStringLiteral("barcode")), QStringLiteral("TAG_NO"));
    EXPECT_EQ(dm->GetFldName(QStringLiteral("ITEMS"), QStringLiteral("BARCODE")), QStringLiteral("TAG_NO"));
    EXPECT_EQ(dm->GetFldName(QStringLiteral("items"), QStringLiteral("BARCODE")), QString());
    EXPECT_EQ(dm->GetFldName(QStringLiteral("BORROWERS"), QStringLiteral("PHONE")), QStringLiteral("PHONE1"));
    // GetFieldNdx searches by the real name and GetFldNdx by the standard one; both must land on
    // the same position or the mapping breaks.
    EXPECT_EQ(dm->GetFieldNdx(QStringLiteral("ITEMS"), QStringLiteral("TAG_NO")),
              dm->GetFldNdx(QStringLiteral("ITEMS"), QStringLiteral("BARCODE")));
    EXPECT_EQ(dm->ItemBarcodeField, QStringLiteral("TAG_NO"));
    // The rename is undone because other tests share this table.
    dm->ExecQueryDirect(QStringLiteral("ALTER TABLE ITEMS ALTER TAG_NO TO BARCODE"));
    dm->LoadFields();
    EXPECT_EQ(dm->ItemBarcodeField, QStringLiteral("BARCODE"));

    // Lists of different length fall back to the standard name.
    dm->LibCopiesFieldList.removeLast();
    EXPECT_EQ(dm->GetFldName(QStringLiteral("ITEMS"), QStringLiteral("BARCODE")), QStringLiteral("BARCODE"));
}

TEST_F(StartTest, DefaultBarcodes)
{
    start();
    // Changes the settings in memory only, so the OPTIONS row needs no repair afterwards.
    dm->ItemBarcodePrefix = QStringLiteral("ABC");
    dm->ItemBarcodeLength = 6;
    dm->IsBarcodeSuffix = false;
    // Zero and negative IDs give no barcode at all.
    EXPECT_EQ(dm->CreateItemBarcode(0), QString());
    EXPECT_EQ(dm->CreateItemBarcode(-5), QString());
    // The number is fitted to six digits: 1234567 keeps its last six, 234567, and 42 is padded to
    // 000042.
    EXPECT_EQ(dm->CreateItemBarcode(1234567), QStringLiteral("ABC234567"));
    EXPECT_EQ(dm->CreateItemBarcode(42), QStringLiteral("ABC000042"));
    // Taken by another unit: the digits change, the prefix stays.
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (90001, 1, 'ABC000042')"));
    // Nines replace the digits from the left while the code is taken: 000042, then 900042, then
    // 990042. When that is taken too, a digit is added at the end, giving 9900420, which is longer
    // than the set length.
    EXPECT_EQ(dm->CreateItemBarcode(42), QStringLiteral("ABC900042"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (90002, 1, 'ABC900042')"));
    EXPECT_EQ(dm->CreateItemBarcode(42), QStringLiteral("ABC990042"));
    dm->DeleteOrUpdateQuery(
        QStringLiteral("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (90003, 1, 'ABC990042')"));
    EXPECT_EQ(dm->CreateItemBarcode(42), QStringLiteral("ABC9900420"));
    // The unit that already carries the candidate keeps it.
    EXPECT_EQ(dm->CreateItemBarcode(90001), QStringLiteral("ABC090001"));
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE ITEMS SET BARCODE = 'ABC090001' WHERE ID = 90001"));
    // The code is now in the table, but under the very ID that asks for it, so it does not count
    // as taken.
    EXPECT_EQ(dm->CreateItemBarcode(90001), QStringLiteral("ABC090001"));
    // Suffix: three digits, unique.
    dm->IsBarcodeSuffix = true;
    const QString s = dm->CreateItemBarcode(7);
    // The suffix digits are not predictable, so only the shape is checked: the usual code, a
    // hyphen and three digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ABC000007-\\d{3}$")).match(s).hasMatch())
        << s.toStdString();
    dm->PatronBarcodePrefix = QStringLiteral("P");
    dm->PatronBarcodeLength = 5;
    dm->IsBarcodeSuffix = false;
    EXPECT_EQ(dm->CreatePatronBarcode(12), QStringLiteral("P00012"));
    // Removes just the rows made here, so their barcodes do not collide with those of other tests.
    dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ITEMS WHERE ID >= 90001"));
}

TEST_F(StartTest, CopiesByTitleAndIsbn)
{
    start();
    dm->DeleteOrUpdateQuery(QStringLiteral(
        "INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN) VALUES (7001, 'O''Brien''s Tools', '978-1')"));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, LOANED) VALUES (0, 7001, 'Y')"));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, LOANED) VALUES (0, 7001, 'Y')"));
    // The title is typed in lower case and with single apostrophes, so both the case-blind
    // comparison and the quoting inside the routine are tested.
    EXPECT_EQ(dm->GetNumCopiesByTitle(QStringLiteral("o'brien's tools")), 2);
    EXPECT_EQ(dm->GetNumCopiesByIsbn(QStringLiteral("978-1")), 2);
    // An empty ISBN must count nothing; otherwise titles without one would be taken for copies of
    // each other.
    EXPECT_EQ(dm->GetNumCopiesByIsbn(QString()), 0);
    // With both copies on loan there is none to give out; one more copy with LOANED = 'N' is
    // enough to change the answer.
    EXPECT_FALSE(dm->IsItemCopyAvailable(QStringLiteral("7001")));
    dm->DeleteOrUpdateQuery(QStringLiteral("INSERT INTO ITEMS (ID, IDNO, LOANED) VALUES (0, 7001, 'N')"));
    EXPECT_TRUE(dm->IsItemCopyAvailable(QStringLiteral("7001")));
}

TEST_F(StartTest, SchemaModeListsTables)
{
    start();
    // The data set now lists tables instead of query rows. The login table SRV_LOGIN must not
    // appear in that list.
    dm->SetSchemaToTables2();
    EXPECT_TRUE(dm->TmpClientDataSet2->Locate(QStringLiteral("TableName"), QStringLiteral("INVENTORY")));
    EXPECT_FALSE(dm->TmpClientDataSet2->Locate(QStringLiteral("TableName"), QStringLiteral("SRV_LOGIN")));
    // Ordinary queries need the normal mode back, and the count after it shows that it has been
    // restored.
    dm->ResetSchemaToNormal2();
    EXPECT_EQ(dm->GetRecordCount(QStringLiteral("SELECT * FROM OPTIONS")), 1);
}

TEST_F(StartTest, WebCatalogueLinkSettingsWrittenOnce)
{
    // AppFolder already ends with a separator, so the file name is simply appended.
    QFile f(AppFolder + QStringLiteral("quenlink.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written by hand because this test needs a user id. The empty line is the fourth one, without
    // which Userid would be ignored.
    f.write(
        QStringLiteral("Host=127.0.0.1\r\nPort=%1\r\nUserid=desk7\r\n\r\n").arg(server->port()).toLatin1());
    f.close();
    start();
    EXPECT_EQ(dm->ServerUsername, QStringLiteral("desk7"));
    EXPECT_EQ(dm->ServerPass.size(), 16);          // the installation's random link password
    EXPECT_EQ(dm->ServerPass, dm->GenPassCloud()); // the same for every library
    EXPECT_FALSE(dm->ExecIsUserLinkValid());       // no catalogue is linked
    // Reads the stored row directly, to show that user, host and port from the ini file were saved
    // in the database and not only kept in members.
    dm->ExecQuery3(QStringLiteral("SELECT SERV_U, SERV_AD, SERV_PORT FROM OPTIONS"));
    EXPECT_EQ(dm->ClientDataSet3->Fields(0)->AsString(), QStringLiteral("desk7"));
    EXPECT_EQ(dm->ClientDataSet3->Fields(1)->AsString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dm->ClientDataSet3->Fields(2)->AsString(), QString::number(server->port()));
    EXPECT_EQ(TDM::GenPass().size(), 10);
    EXPECT_NE(TDM::GenPass(), TDM::GenPass());
}
