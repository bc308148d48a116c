// The page-scraping script language on small pages written for the tests.
#include "Script.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts a script and a page into files of its own temporary folder, because the interpreter takes
// both by path. Tests that need several runs over one page keep the runner and call Process
// themselves.
struct ScriptRunner {
    // Declared before the script object, so the folder is removed only after the interpreter is
    // gone.
    QTemporaryDir dir;
    TScript s;
    ScriptRunner(const QByteArray &script, const QByteArray &page)
    {
        write("s.txt", script);
        write("p.htm", page);
        s.ScriptFile = dir.filePath(QStringLiteral("s.txt"));
        s.InputFile = dir.filePath(QStringLiteral("p.htm"));
    }
    // The file object closes at the end of the call, so the bytes are on disk before the
    // interpreter opens the file.
    void write(const char *name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QString run(const char *var = "a")
    {
        s.Process();
        return s.Value(QLatin1String(var));
    }
};

// The value of #a after one run of "def #a #b #c" + body over page.
QString first(const QByteArray &body, const QByteArray &page = "line one\nline two\n")
{
    // Only these three names are declared; a script body that assigns to another one tests an
    // undeclared variable.
    ScriptRunner r("def #a #b #c\n" + body, page);
    return r.run();
}

} // namespace

TEST(AutocatScript, Declarations)
{
    // A name ends at the first character that is neither letter nor digit, so #a_b declares a and
    // #c#d declares two names. A lone # and a commented line declare nothing.
    ScriptRunner r("// def #skipped\ndef #title245 #a_b #1x # #c#d\nx\ndef #priv #defurl\n", "");
    r.s.GetVariables();
    EXPECT_EQ(r.s.VariableNames, (QStringList{"title245", "a", "1x", "c", "d", "priv", "defurl"}));
    // The first def line gives the five public variables; priv and defurl of the second line
    // follow them in the list but are not counted.
    EXPECT_EQ(r.s.PublicVarCount, 5);
}

TEST(AutocatScript, CommandsAndAssignments)
{
    // The double blank, the entity and the percent signs are there to show which commands change
    // the text they copy and which leave it alone.
    const QByteArray page =
        "<html><b>Title:</b> The  Book &amp; Co</td>\n<i>Author</i> A%42C %2541 100% x&nbsp;y\nend\n";
    // After a find the cursor stands behind the match. Percent codes are decoded once: %2541
    // becomes %41 and not A. Positions count from 1. A comma beyond the expected arguments belongs
    // to the last one, so addstring(ab,c,d) gives "abc,d". Numbers may be hexadecimal, $10 + 0x10
    // = 32, and sums wrap at 32 bits. An unknown command, missing arguments or a blank before the
    // parenthesis gives an empty text.
    const struct {
        const char *body;
        const char *want;
    } cases[] = {
        {"$find(Title:</b>)\n#a=$copyuntil(</td>)", "The  Book &amp; Co"},
        {"$find(Title:)\n#a=$copycount(8)", "</b> The"},
        {"$find(Author</i>)\n#a=$copyuntilnewln()", "ABC %41 100% x y"},
        {"$find(Author</i>)\n$hextodec(0)\n#a=$copyuntilnewln()", "A%42C %2541 100% x y"},
        {"$find(Author</i>)\n#a=$copyuntilnewln1()", " ABC %41 100% x y"},
        {"#b=<i>x</i> <a\n#a=$strdelhtml(#b)", "x <a"},
        {"#a=$substr(abcdef,2,3)", "bcd"},
        {"#a=$substr(abc,2)", "ab"},
        {"#a=$delstring(b,abcb)", "acb"},
        {"#a=$delstring(abc)", "abc"},
        {"#a=$struntil(:,key:value)", "key"},
        {"#a=$strfromuntil(<b>,</b>,x<b>bold</b>y)", "bold"},
        {"#a=$strfromuntil2((,],;,x(y;z)", "y"},
        {"#a=$strdelmarc($,|,-,$aone$btwo|rest)", "-one-two"},
        {"#a=$replacespecial(&AMP;&gt;&Lt;)", "&><"},
        {"#a=$replacestr(X,o,foo)", "fXo"},
        {"#a=$replaceallstr(X,o,foo)", "fXX"},
        {"#a=$addstring(ab,c,d)", "abc,d"},
        {"#a=$findstr(c,abc)", "3"},
        {"#a=$findstr(,abc)", "0"},
        {"#a=$assignhex(4142)", "AB"},
        {"#a=$assignhex(41zz)", "A"},
        {"#a=$length(abc)", "3"},
        {"#a=$uppercase(abc\xe4)", "ABC\xe4"},
        {"#a=$ltrim(  \tx )", "x "},
        {"#a=$addnum(2147483647,1)", "-2147483648"},
        {"#a=$subtractnum(5,x)", ""},
        {"#a=$addnum($10,0x10)", "32"},
        {"#a=$addstring(a)", ""},
        {"#a=$find (line)", ""},
        {"#a=\"\"", ""},
        {"#b=v\n#a=#b", "v"},
        {"#a =  keep  ", "keep  "},
        {"#undeclared=1\n#a=$lastfound()", "0"},
        {"$find()\n#a=$lastfound()", "0"},
        {"$find(Author)\n#a=$lastfound()", "1"},
        {"#a=$nosuch(x)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(c.body, page), QString::fromLatin1(c.want)) << c.body;
}

TEST(AutocatScript, ConditionsAndBlocks)
{
    // Numbers compare as numbers, so 10<9 fails, and hexadecimal forms are accepted: x10 equals
    // 16. A blank before the = counts, so the empty #b matches "#b=" but not "#b = ". Unlike in
    // the import rules, a<=b does not hold here.
    const struct {
        const char *cond;
        bool holds;
    } cases[] = {
        {"10<9", false}, {"abc<abd", true}, {"2=2", true},    {" 2=2", true},    {"a<=b", false},
        {"=1", false},   {"", false},       {"x", false},     {"1<>2", true},    {"x10=16", true},
        {"a=", false},   {"#b=", true},     {"#b = ", false}, {"0x1F=31", true}, {"-5<3", true},
    };
    for (const auto &c : cases) {
        // Both branches assign, so a condition that ran neither of them would leave #a empty and
        // fail as well.
        const QByteArray body = QByteArray("if (") + c.cond + ")\n#a=yes\nelse\n#a=no\nendif\n";
        EXPECT_EQ(first(body), c.holds ? "yes" : "no") << c.cond;
    }
    // Blocks do not nest; an empty line ends one; keywords respect case.
    EXPECT_EQ(first("if (1=2)\n#a=x\n\n#b=y\n#a=$addstring(#a,#b)"), "y");
    // "If" is not taken as a keyword, so no block begins and the assignment below it runs
    // unconditionally.
    EXPECT_EQ(first("If (1=2)\n#a=ran"), "ran");
    // A condition's command moves the cursor even when the condition is false.
    EXPECT_EQ(first("if ($find(one)=0)\nendif\n#a=$copyuntilnewln()"), "");
    // The find in the condition leaves the cursor behind "line" on the first line, so the block
    // copies the rest, "one".
    EXPECT_EQ(first("if (1=$find(line))\n#a=$copyuntilnewln()\nendif"), "one");
}

TEST(AutocatScript, Loops)
{
    // A loop whose condition stays true runs 10,000 times, also as the script's last lines.
    EXPECT_EQ(first("#a=0\nwhile (1=1)\n#a=$addnum(#a,1)\nendwhile"), "10000");
    // The condition is tested again before each round: it holds for 0, 1 and 2 and fails at 3,
    // after which the script goes on behind endwhile.
    EXPECT_EQ(first("#a=0\nwhile (#a<3)\n#a=$addnum(#a,1)\nendwhile\n#a=$addstring(#a,!)"), "3!");
    // A condition that is false at the start skips the body altogether.
    EXPECT_EQ(first("#a=0\nwhile (#a>3)\n#a=x\nendwhile"), "0");
    // copyuntilnewln sticks on the last line; copyuntilnewln1 empties it so eof ends the loop.
    EXPECT_EQ(first("#a=0\nwhile ($eof()=0)\n#b=$copyuntilnewln()\n#a=$addnum(#a,1)\nendwhile", "xx\nyy"),
              "10000");
    // Two lines, two rounds: the second copy uses up "yy", so $eof() gives 1 before a third round.
    EXPECT_EQ(first("#a=0\nwhile ($eof()=0)\n#b=$copyuntilnewln1()\n#a=$addnum(#a,1)\nendwhile", "xx\nyy"),
              "2");
    // Every item of a list, one per find.
    EXPECT_EQ(first("#c=<li>\nwhile ($find(#c)=1)\n#b=$copyuntil(</li>)\n#a=$addstring(#a,#b)\nendwhile",
                    "<li>a</li><li>b</li>\n<li>c</li>\n"),
              "abc");
}

TEST(AutocatScript, InputCursor)
{
    // copyuntil stops when it reads the last line.
    EXPECT_EQ(first("#a=$copyuntil(END)", "a\nb\nc END"), "a b");
    // Reaching the last line ends the copy before its text is taken, so "c END" is still there for
    // the next command. The lines before it were joined with a blank.
    EXPECT_EQ(first("#b=$copyuntil(END)\n#a=$copyuntilnewln()", "a\nb\nc END"), "c END");
    // Bookmarks: going back to a line read earlier; gotop starts over.
    EXPECT_EQ(
        first("$find(b)\n$setbookmark()\n$find(d)\n$gotobookmark()\n#a=$copyuntilnewln()", "a\nbX\nc\nd\n"),
        "X");
    // Without a bookmark set, going to it leads to the top of the page.
    EXPECT_EQ(first("$gotobookmark()\n#a=$copyuntilnewln()", "a\nb\n"), "a");
    EXPECT_EQ(first("$find(c)\n$gotop()\n#a=$copyuntilnewln()", "a\nb\nc\n"), "a");
    EXPECT_EQ(first("$skipby(3)\n#a=$copyuntilnewln()", "abcdef\n"), "def");
    // finduntil stops in front of its mark, and the following find does not get to the x on the
    // next line: the copy still begins at STOP.
    EXPECT_EQ(first("$finduntil(STOP)\n$find(x)\n#a=$copyuntilnewln()", "a STOP\nx\n"), "STOP");
    EXPECT_EQ(first("$goend()\n#a=$eof()", "a\nb\n"), "1");
    EXPECT_EQ(first("#a=$eof()", "a\n"), "0");
}

TEST(AutocatScript, RunsItemsAndLinks)
{
    // Each run reads one item. $break() ends the run and keeps the place in the page, so the next
    // run goes on behind the first item; $exit() ends the whole reading once no <item> is left.
    ScriptRunner r("def #title245 #isbn020\ndef #defurl\n$find(<item>)\nif ($lastfound()=0)\n$exit()\nendif\n"
                   "#title245=$copyuntil(|)\n$skipby(1)\n#isbn020=$copyuntil(<)\n#defurl=$addstring(http://x/"
                   ",#isbn020)\n"
                   "$break()\n",
                   "<item>One|111<\n<item>Two|222<\n");
    // The script counts as finished before its first run too, so reading the items needs a loop
    // that runs Process before it asks.
    EXPECT_TRUE(r.s.IsFinished());
    QStringList titles;
    do {
        r.s.Process();
        // The third run finds no <item> and leaves through $exit(), so it delivers no item and
        // must not be added to the list.
        if (r.s.ItemFound())
            titles << r.s.Value(QStringLiteral("title245")) + QLatin1Char('/') + r.s.DefUrl;
    } while (!r.s.IsFinished() && titles.size() < 10);
    EXPECT_EQ(titles, (QStringList{"One/http://x/111", "Two/http://x/222"}));

    // defurl alone is no item; a script that always breaks never finishes.
    ScriptRunner b("def #a\ndef #defurl\n#defurl=x\n$break()\n", "a\n");
    // Five runs on a page of one line: each ends in $break(), so the script never reports itself
    // finished, and a caller needs another reason to stop.
    for (int i = 0; i < 5; ++i) {
        b.s.Process();
        EXPECT_FALSE(b.s.ItemFound());
        EXPECT_EQ(b.s.DefUrl, "x");
    }
    EXPECT_FALSE(b.s.IsFinished());

    // A missing input empties the variables and leaves the input state alone.
    b.s.InputFile = b.dir.filePath(QStringLiteral("none.htm"));
    b.s.Process();
    EXPECT_FALSE(b.s.IsFinished());
}
