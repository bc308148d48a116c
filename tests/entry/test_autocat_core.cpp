// ISBN functions, the sites ini, search order, addresses, field mapping and
// import rules of auto cataloguing.
#include "AutoCatalogueCore.h"
#include "FieldMap.h"
#include "IniFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace autocat;

// Follows a typed ISBN through the helpers a search relies on: the search type is recognised, the
// term is cleaned, a 978 number is turned into its ten-digit form, and a term no site could answer
// is held back.
TEST(AutocatIsbn, CleaningAndConversion)
{
    // The type name matches in either letter case, but the bare word without a hyphen and suffix
    // is not an ISBN search.
    EXPECT_TRUE(IsIsbnSearch(QStringLiteral("ISBN-13")));
    EXPECT_TRUE(IsIsbnSearch(QStringLiteral("isbn-x")));
    EXPECT_FALSE(IsIsbnSearch(QStringLiteral("ISBN")));
    EXPECT_FALSE(IsIsbnSearch(QStringLiteral("UPC-A")));
    // With true the text is cleaned as an ISBN: blanks, hyphens and line ends go, and a final x
    // becomes X. With false only the ends are trimmed, so the blank inside a title stays.
    EXPECT_EQ(CleanTerm(QStringLiteral(" 0-306-40615-x\r\n"), true), "030640615X");
    EXPECT_EQ(CleanTerm(QStringLiteral(" a title \r"), false), "a title");
    // The 978 prefix and the old check digit are dropped and a new one is worked out. For
    // 030640615 the weights 10 down to 2 give 130; 130 mod 11 is 9, and 11 - 9 = 2. For 080442957
    // the sum is 199, the remainder 1 and the result 10, written as X.
    EXPECT_EQ(To10IfPossible(QStringLiteral("9780306406157")), "0306406152");
    EXPECT_EQ(To10IfPossible(QStringLiteral("9780804429573")), "080442957X");
    // A 979 number has no ten-digit form, so it comes back unchanged.
    EXPECT_EQ(To10IfPossible(QStringLiteral("9791234567896")), "9791234567896");
    EXPECT_EQ(Isbn10CheckDigit(QStringLiteral("030640615")), QLatin1Char('2'));
    EXPECT_FALSE(IsRequestableIsbn(QStringLiteral("12345")));
}

TEST(AutocatIsbn, Validation)
{
    // The validator cleans nothing itself: a hyphen counts as an invalid character and a small x
    // as a wrong check digit, so typed text has to pass CleanTerm first. X is accepted as a last
    // character of the ten-digit form only. Texts of 9, 11 and 12 digits get the ten-digit
    // message, the one of 14 the thirteen-digit message.
    const struct {
        const char *text;
        bool valid;
        const char *message;
    } cases[] = {
        {"0306406152", true, "Valid 10-digit ISBN number"},
        {"080442957X", true, "Valid 10-digit ISBN number"},
        {"080442957x", false, "Check digit incorrect. Valid check digit is: X"},
        {"0306406153", false, "Check digit incorrect. Valid check digit is: 2"},
        {"9780306406157", true, "Valid 13-digit ISBN number"},
        {"9780306406158", false, "Check digit incorrect. Valid check digit is: 7"},
        {"978030640615X", false, "Error: invalid characters entered"},
        {"97803064061570", false, "Error: it is not a 13-digit number"},
        {"030640615", false, "Error: it is not a 10-digit number"},
        {"03064061-2", false, "Error: invalid characters entered"},
        {"03064061520", false, "Error: it is not a 10-digit number"},
        {"030640615200", false, "Error: it is not a 10-digit number"},
    };
    for (const auto &c : cases) {
        // A new string for each case, so a message left from the case before cannot satisfy the
        // comparison. The message is filled in for valid numbers too.
        QString msg;
        EXPECT_EQ(ValidateIsbn(QLatin1String(c.text), msg), c.valid) << c.text;
        EXPECT_EQ(msg, QLatin1String(c.message)) << c.text;
    }
}

TEST(AutocatSites, TypesSitesAndOrder)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("books.ini")));
    f.open(QIODevice::WriteOnly);
    // The numbered keys list the search types of a site, and the key named after a type holds its
    // address. B names UPC-A with an empty address: the type is still offered, but B is not among
    // its sites.
    f.write("[A]\n$1=ISBN-13\n$2=Title\nISBN-13=http://a/@\nTitle=http://a/t?q=@\n"
            "[B]\n$1=ISBN-13\n$2=UPC-A\nISBN-13=http://b/@\nUPC-A=\n"
            "[C]\n$1=ISBN-13\nISBN-13=http://c/@\n");
    // Closing flushes the buffered text to disk before the ini reader opens the file by name.
    f.close();
    const TMemIniFile ini(f.fileName());
    // Types are collected over all sections in the order they first appear, so ISBN-13 is listed
    // once although three sites have it.
    EXPECT_EQ(SearchTypes(ini), (QStringList{"ISBN-13", "Title", "UPC-A"}));
    EXPECT_EQ(SitesFor(ini, QStringLiteral("ISBN-13")), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(SitesFor(ini, QStringLiteral("UPC-A")), QStringList());

    // The saved lines are a mode followed by site names. In the first case Gone is no longer a
    // site and is dropped, while B was not saved and goes to the end. A lone site name without a
    // mode still counts as an order with mode 0, but an unknown word in first place makes the
    // whole list fall back to file order.
    const QStringList sites{"A", "B", "C"};
    const struct {
        QStringList opt;
        QStringList order;
        int mode;
    } cases[] = {
        {{"1", "C", "Gone", "A"}, {"C", "A", "B"}, 1},
        {{"C"}, {"C", "A", "B"}, 0},
        {{"x", "C", "A"}, {"A", "B", "C"}, 0},
        {{"1"}, {"A", "B", "C"}, 0},
        {{}, {"A", "B", "C"}, 0},
    };
    for (const auto &c : cases) {
        // An impossible start value shows that the mode is written in every case, also for an
        // empty list.
        int mode = -5;
        EXPECT_EQ(ApplySearchOrder(sites, c.opt, mode), c.order) << c.opt.join(',').toStdString();
        EXPECT_EQ(mode, c.mode);
    }
}

TEST(AutocatSites, AddressesPayloadsAndSafeNames)
{
    // The access key replaces ^1 and the term replaces only the first @; the second stays as it
    // is. The term is percent-encoded as UTF-8, so é becomes %C3%A9 and its own & and = cannot
    // split the query.
    EXPECT_EQ(BuildAddress(QStringLiteral("http://h/s?k=^1&q=@&r=@"), QStringLiteral("a b&c=d/é"),
                           QStringLiteral("AK")),
              "http://h/s?k=AK&q=a%20b%26c%3Dd%2F%C3%A9&r=@");
    // The host is compared without regard to letter case. On the service's host the request kind
    // follows from the address; on another host the request is plain.
    EXPECT_EQ(RequestKindOf(QStringLiteral("HTTP://WS.example/onca/xml?x"), QStringLiteral("ws.example")),
              TRequestKind::Rest);
    EXPECT_EQ(RequestKindOf(QStringLiteral("https://ws.example/paapi5"), QStringLiteral("ws.example")),
              TRequestKind::Json);
    EXPECT_EQ(RequestKindOf(QStringLiteral("https://other/"), QStringLiteral("ws.example")),
              TRequestKind::Plain);

    // The line break of the template is removed and only the first @ is filled. Quote, backslash
    // and control characters of the term are escaped, so the term cannot end the JSON string
    // early.
    EXPECT_EQ(
        BuildPayload(QStringLiteral("{\"Keywords\": \"@\",\r\n \"x\": \"@\"}"), QStringLiteral("a\"b\\c\n")),
        "{\"Keywords\": \"a\\\"b\\\\c\\u000a\", \"x\": \"@\"}");
    EXPECT_EQ(PayloadOperation(QStringLiteral("{\"Operation\": \"SearchItems\", \"K\": \"@\"}")),
              "SearchItems");
    // The lookup wants the blank after the colon. Without it the operation is not seen and the
    // default GetItems is returned.
    EXPECT_EQ(PayloadOperation(QStringLiteral("{\"Operation\":\"SearchItems\"}")), "GetItems");
    // A value that is not a plain word, such as the placeholder or one with slashes and dots,
    // gives an empty name instead of the default.
    EXPECT_EQ(PayloadOperation(QStringLiteral("{\"Operation\": \"@\"}")), "");
    EXPECT_EQ(PayloadOperation(QStringLiteral("{\"Operation\": \"Get/../x\"}")), "");

    // Only the bare shape of an ISBN passes, ten characters with an optional final X or thirteen
    // digits, because the key becomes part of a file name. Path parts and extensions give an empty
    // key.
    const struct {
        const char *key;
        const char *safe;
    } keys[] = {{"0306406152", "0306406152"},
                {"080281363x", "080281363X"},
                {"9780306406157", "9780306406157"},
                {"../../x", ""},
                {"030640615", ""},
                {"978030640615X", ""},
                {"0306406152.jpg", ""}};
    for (const auto &k : keys)
        EXPECT_EQ(SafeCoverKey(QLatin1String(k.key)), QLatin1String(k.safe)) << k.key;

    for (const char *ok : {"http://x.org/a", "HTTPS://x.org"})
        EXPECT_TRUE(IsOpenableLink(QLatin1String(ok))) << ok;
    for (const char *bad :
         {"file:///etc/passwd", "/relative", "javascript:alert(1)", "x.org/a", "ftp://x.org", ""})
        EXPECT_FALSE(IsOpenableLink(QLatin1String(bad))) << bad;
}

namespace {
// Columns and Values run in parallel: the value at index 3 belongs to "year", which the rules test
// overwrites by that index. The entity in the title is left encoded to show which step decodes it.
TFoundItem sample()
{
    TFoundItem f;
    f.Site = QStringLiteral("Books");
    f.Columns = {"title245", "author", "date", "year"};
    f.Values = {"A &amp; B", "Smith", "2001", "2005"};
    return f;
}
} // namespace

TEST(AutocatMapping, Lines)
{
    // Column names are matched without regard to case, so {Author} finds AUTHOR. In the templates
    // [$] gives a line break and [^] the site name, and a name the item lacks gives nothing. When
    // a line holds both +> and =>, the => divides it, as "x+>y=>TITLE" shows.
    const QStringList labels{"ID", "TITLE", "NOTES", "AUTHOR"};
    const struct {
        const char *line;
        bool valid;
        bool append;
        const char *column;
        const char *value;
    } cases[] = {
        {"[title245]=>{title}", true, false, "TITLE", "A &amp; B"},
        {"[author] ([date])[$]Source: [^]+>{NOTES}", true, true, "NOTES", "Smith (2001)\r\nSource: Books"},
        {"[author]=>  {Author}", true, false, "AUTHOR", "Smith"},
        {"x+>y=>TITLE", true, false, "TITLE", "x+>y"},
        {"[missing]-[author]=>{TITLE", true, false, "TITLE", "-Smith"},
        {"[author=>{TITLE}", true, false, "TITLE", "Smith"},
        {"[author]=>{NOPE}", false, false, "", ""},
        {"[author] {TITLE}", false, false, "", ""},
    };
    for (const auto &c : cases) {
        const TMappingLine m = ParseMappingLine(QLatin1String(c.line), labels);
        EXPECT_EQ(m.Valid, c.valid) << c.line;
        // For a refused line the table has no expected column or value, so the other checks are
        // skipped.
        if (!m.Valid)
            continue;
        EXPECT_EQ(m.Append, c.append) << c.line;
        EXPECT_EQ(m.Column, QLatin1String(c.column)) << c.line;
        EXPECT_EQ(BuildMappingValue(m.Template, sample()), QLatin1String(c.value)) << c.line;
    }
    // Entities are decoded here, not while the template is filled. The second argument says
    // whether line breaks are kept or turned into blanks; the third is the longest length, with 0
    // for no limit.
    EXPECT_EQ(ColumnValue(QStringLiteral("a\r\nb &#38; c"), false, 0), "a b & c");
    EXPECT_EQ(ColumnValue(QStringLiteral("a\r\nb"), true, 0), "a\r\nb");
    EXPECT_EQ(ColumnValue(QStringLiteral("abcdef"), false, 4), "abcd");
    // One line with its column in braces is enough to make a mapping usable, even beside a line
    // without them.
    EXPECT_FALSE(MappingUsable(QStringLiteral("[a]=>TITLE\n[b]=>NOTES")));
    EXPECT_TRUE(MappingUsable(QStringLiteral("[a]=>TITLE\n[b]=>{NOTES}")));
}

TEST(AutocatRules, EvaluateAndModes)
{
    const TFoundItem f = sample();
    // Stands in for the staging row: {NAME} in a rule is looked up through this function, and an
    // unknown name yields an empty text.
    const auto staging = [](const QString &name) {
        return name.compare(QLatin1String("loc"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Shelf 5")
                                                                            : QString();
    };
    // Two numbers are compared as numbers, otherwise as text: 9<10 holds, but 9a<10a does not
    // since "9" sorts after "1". The @ asks whether the left text occurs in the right one,
    // respects case and fails for an empty left side. Blanks around values count, a pair of quotes
    // means empty only directly after the operator, and a line without an operator holds.
    const struct {
        const char *rule;
        bool holds;
    } cases[] = {
        {"[year]>=2000", true},
        {"[year]<2010", true},
        {"[year]<=2004", false},
        {"[year]<>2005", false},
        {"[author]=Smith", true},
        {"[author]<Tom", true},
        {"Smi@[author]", true},
        {"smi@[author]", false},
        {"@[author]", false},
        {"[nope]=\"\"", true},
        {"[nope]= \"\"", false},
        {"{LOC}=Shelf 5", true},
        {"{NOCOL}=", true},
        {"[author]=Smith ", false},
        {"[author]=>Smith", true},
        {"no operator", true},
        {"9<10", true},
        {"9a<10a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TImportRules::Evaluate(QLatin1String(c.rule), f, staging), c.holds) << c.rule;

    // Differs from the first item only in its year, 1999 against 2005, so each mode can be seen to
    // accept one and refuse the other.
    TFoundItem old = f;
    old.Values[3] = QStringLiteral("1999");
    // The first line is the mode: 0 wants every rule to hold, 1 at least one, a higher number
    // none, and -1 lets everything through. Blank rules are left out, so mode 1 with only blanks
    // finds no rule that holds and refuses both items, while mode 0 accepts both. Without a mode
    // line the rules are read as in mode 0.
    const struct {
        QStringList lines;
        bool newPasses, oldPasses;
    } modes[] = {
        {{"0", "[year]>=2000", "[year]<2010"}, true, false},
        {{"1", "[year]>=2000", "[year]=1999"}, true, true},
        {{"2", "[year]=1999"}, true, false},
        {{"7", "[year]=1999"}, true, false},
        {{"-1", "[year]=1999"}, true, true},
        {{"1", "", ""}, false, false},
        {{"0", "", ""}, true, true},
        {{"[year]=2005"}, true, false},
        {{}, true, true},
    };
    for (const auto &m : modes) {
        TImportRules r;
        r.Load(m.lines);
        EXPECT_EQ(r.Passes(f, staging), m.newPasses) << m.lines.join('|').toStdString();
        EXPECT_EQ(r.Passes(old, staging), m.oldPasses) << m.lines.join('|').toStdString();
    }
}
