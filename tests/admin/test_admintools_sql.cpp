// The SQL console: the script splitter, and scripts run against a real server.
#include "AdminFixture.h"
#include "SqlConsole.h"
#include "SqlConsoleSaved.h"
#include "SqlScript.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

// Each row pairs a script with the exact list of statements it must give: separators are dropped,
// outer blanks trimmed, and a comment inside a statement stays with it. A semicolon ends a
// statement only outside quotes, comments and BEGIN ... END blocks. The last row guards word
// matching: the END of a CASE closes no block, and END_DATE is not END, so that script still gives
// two statements.
TEST(SqlScriptSplit, CutsOnlyAtStatementEnds)
{
    const struct {
        QString text;
        // An empty list means there is nothing to run, as for a script made of a comment and bare
        // semicolons.
        QStringList want;
    } cases[] = {
        {QStringLiteral("A; B"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("A; B;\r\n"), {QStringLiteral("A"), QStringLiteral("B")}},
        {QStringLiteral("UPDATE T SET N = 'a;b'; SELECT 1"),
         {QStringLiteral("UPDATE T SET N = 'a;b'"), QStringLiteral("SELECT 1")}},
        {QStringLiteral("SELECT 'it''s; here' FROM T"), {QStringLiteral("SELECT 'it''s; here' FROM T")}},
        {QStringLiteral("SELECT \"A;B\" FROM T"), {QStringLiteral("SELECT \"A;B\" FROM T")}},
        {QStringLiteral("A -- not; here\n; B"), {QStringLiteral("A -- not; here"), QStringLiteral("B")}},
        {QStringLiteral("A /* x; y */; B"), {QStringLiteral("A /* x; y */"), QStringLiteral("B")}},
        {QStringLiteral("-- only a comment;\n;  ;"), {}},
        {QStringLiteral("EXECUTE BLOCK AS DECLARE I INT; BEGIN I = 1; IF (I = 1) THEN BEGIN I = 2; END END; "
                        "SELECT 1"),
         {QStringLiteral("EXECUTE BLOCK AS DECLARE I INT; BEGIN I = 1; IF (I = 1) THEN BEGIN I = 2; END END"),
          QStringLiteral("SELECT 1")}},
        {QStringLiteral("SELECT CASE WHEN 1=1 THEN 'x;' END FROM T; SELECT END_DATE FROM T"),
         {QStringLiteral("SELECT CASE WHEN 1=1 THEN 'x;' END FROM T"),
          QStringLiteral("SELECT END_DATE FROM T")}},
    };
    // EXPECT rather than ASSERT lets the later rows run after a mismatch; the script text is
    // printed because all rows share this one line.
    for (const auto &c : cases)
        EXPECT_EQ(SplitSqlScript(c.text), c.want) << c.text.toStdString();
}

TEST(SqlScriptSplit, OneLineKeepsLineCommentsFromSwallowingCode)
{
    EXPECT_EQ(SqlToOneLine(QStringLiteral("SELECT A -- the count\r\nFROM T WHERE N = '--x'")),
              QStringLiteral("SELECT A /* the count */  FROM T WHERE N = '--x'"));
    // The opposite direction: each statement gets a line of its own, and the blanks after a
    // semicolon are dropped.
    EXPECT_EQ(SqlForEditor(QStringLiteral("A;   B; C")), QStringLiteral("A;\nB;\nC"));
}

namespace {
// Starts each test with an empty LOG, so a note read by lastLogNote() can only come from the run
// under test.
class ConsoleTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM LOG"));
    }
    // Reads the first column of the first row. It shares ClientDataSet3 with lastLogNote(), so
    // each call replaces the result of the one before.
    int count(const QString &sql)
    {
        dm->ExecQuery3(sql);
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->Fields(0)->AsInteger();
    }
    QString lastLogNote()
    {
        dm->ExecQuery3(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION = 'Run SQL'"));
        dm->ClientDataSet3->Last();
        // No row gives an empty string, which the login test uses as proof that nothing was
        // logged.
        return dm->ClientDataSet3->IsEmpty() ? QString() : dm->ClientDataSet3->Fields(0)->AsString();
    }
};
} // namespace

TEST_F(ConsoleTest, RunsAScriptWithLiteralsAndABlock)
{
    TRawSQLForm f;
    // Marks the login as done, so the click goes on to the script.
    f.LoginChecked = true;
    // Splits into four statements: CREATE, INSERT, the whole EXECUTE BLOCK and SELECT. The
    // semicolons in 'a;b', in the comment and inside the block must not add to that number.
    f.Memo1->setPlainText(QStringLiteral("CREATE TABLE T_CONSOLE (N VARCHAR(20));\n"
                                         "INSERT INTO T_CONSOLE VALUES ('a;b');\n"
                                         "-- a comment; with a semicolon\n"
                                         "EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN WHILE (I < 3) DO BEGIN "
                                         "INSERT INTO T_CONSOLE VALUES ('n'); "
                                         "I = I + 1; END END;\n"
                                         "SELECT COUNT(*) FROM T_CONSOLE;"));
    // The expected dialogs are queued before the click, because the click does not return until
    // they have been answered; remaining() then shows whether they all came up.
    DialogScript script;
    script.expect(QStringLiteral("SQL Query executed."));
    f.Button1Click();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_CONSOLE WHERE N = 'a;b'")), 1);
    // One row from the plain INSERT and three from the loop, which runs for I = 0, 1 and 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_CONSOLE")), 4);
    EXPECT_TRUE(lastLogNote().startsWith(QStringLiteral("4 statement(s) executed")))
        << lastLogNote().toStdString();
    // The script made this table itself, so it is dropped here; a second run on the same library
    // could not create it again otherwise.
    dm->ExecuteDirect(QStringLiteral("DROP TABLE T_CONSOLE"), false);
}

TEST_F(ConsoleTest, StopsAtTheFirstErrorAndNamesIt)
{
    dm->ExecuteDirect(QStringLiteral("CREATE TABLE T_STOP (N INTEGER)"), false);
    TRawSQLForm f;
    f.LoginChecked = true;
    f.Memo1->setPlainText(
        QStringLiteral("INSERT INTO T_STOP VALUES (1);\nINSERT INTO NO_SUCH_TABLE VALUES (2);\n"
                       "INSERT INTO T_STOP VALUES (3);"));
    DialogScript script;
    script.expect(QStringLiteral("Statement 2 of 3"));
    f.Button1Click();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(MessageLog::last().contains(QStringLiteral("NO_SUCH_TABLE")));
    // One row means the first INSERT was kept and the third never ran. Undoing the whole script
    // would give 0, carrying on after the error 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_STOP")), 1);
    EXPECT_TRUE(lastLogNote().startsWith(QStringLiteral("Statement 2 of 3 failed")))
        << lastLogNote().toStdString();

    // As one statement the text reaches the server whole, and fails there.
    f.OneStatementCB->setChecked(true);
    // Split in two, this text would succeed and add both rows; sent whole, it is counted as "1 of
    // 1" and adds neither, so the count below stays at 1.
    f.Memo1->setPlainText(QStringLiteral("INSERT INTO T_STOP VALUES (7); INSERT INTO T_STOP VALUES (8)"));
    script.expect(QStringLiteral("Statement 1 of 1"));
    f.Button1Click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM T_STOP")), 1);
    dm->ExecuteDirect(QStringLiteral("DROP TABLE T_STOP"), false);
}

TEST_F(ConsoleTest, AsksForTheAdministratorLoginWhenOneIsSet)
{
    setAdminLogin(*dm, QStringLiteral("Boss"), QStringLiteral("s3cret"));
    // The login is stored through dm and would be asked for in later runs too, so empty values go
    // back however the test ends.
    const auto clear = qScopeGuard([this] { setAdminLogin(*dm, QString(), QString()); });
    TRawSQLForm f;
    f.Memo1->setPlainText(QStringLiteral("DELETE FROM LOG"));
    DialogScript script;
    // Cancelling the login must stop the click before the script is run, and must leave
    // LoginChecked unset.
    script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TLoginForm"));
    f.Button1Click();
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_FALSE(f.LoginChecked);
    EXPECT_EQ(lastLogNote(), QString()); // nothing ran
}

TEST(SaveSqlForm, TitlesAreUniqueWithoutCaseAndRefuseEquals)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/sql.ini");
    // Every call builds a new form, so what one save knows of another comes through the file
    // alone. The form is never shown, hence the direct FormShow call, and the boxes are filled
    // after it.
    const auto save = [&](const QString &title, const QString &sql) {
        TSaveSqlForm f;
        f.FileName = file;
        f.FormShow();
        f.Edit1->setText(title);
        f.Memo1->setPlainText(sql);
        f.SaveBtnClick();
    };
    save(QStringLiteral("Recent"), QStringLiteral("SELECT * FROM LOG -- newest\nORDER BY 1"));
    // Differs from the first title only in case. The list read at the end still holds the first
    // statement, so this save neither adds an entry nor replaces one.
    save(QStringLiteral("RECENT"), QStringLiteral("SELECT 2"));
    {
        DialogScript script;
        script.expect(QStringLiteral("cannot contain"));
        save(QStringLiteral("a=b"), QStringLiteral("SELECT 3"));
    }
    TIniEncoding enc;
    // An entry is stored as title=statement, which is why a title may not hold an equals sign:
    // "a=b" would be read back as title "a".
    EXPECT_EQ(LoadSqlList(file, &enc),
              QStringList{QStringLiteral("Recent=SELECT * FROM LOG /* newest */ ORDER BY 1")});
}

// The semicolon after DECLARE X INT comes before BEGIN, when no block is open yet. The splitter
// has to hold the header together from AS on, or the procedure would be cut after its declaration.
TEST(SqlScriptSplit, ProcedureHeadersKeepTheirDeclarations)
{
    EXPECT_EQ(
        SplitSqlScript(QStringLiteral("CREATE PROCEDURE P AS DECLARE X INT; BEGIN X = 1; END;\nSELECT 1")),
        (QStringList{QStringLiteral("CREATE PROCEDURE P AS DECLARE X INT; BEGIN X = 1; END"),
                     QStringLiteral("SELECT 1")}));
}
