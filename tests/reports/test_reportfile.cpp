// The .rpt reader and writer: key order, defaults, [Fields] widths and
// same-line entries, rewriting an existing file.
#include "IniFiles.h"
#include "ReportDefinition.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Opened without the Text flag, so that \r\n reaches the comparison unchanged. If the file cannot
// be opened the result is empty and the comparison fails.
QString readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}
} // namespace

TEST(ReportFile, WriterKeyOrderByteForByte)
{
    QTemporaryDir dir;
    // The dot inside the name shows that the path is used as given and not cut at the first dot.
    const QString path = dir.filePath("Stock 2.5.rpt");
    TReportDefinition d;
    // ITEM_NAME comes twice: one line is written for it, with the first width, 2, and the later 3
    // is dropped. An entry without a width still gets its line, with nothing after the equals
    // sign.
    d.Fields = {{"ITEM_NAME", "2"}, {"+ AUTHOR", ""}, {"PRICE", "-1.5"}, {"ITEM_NAME", "3"}};
    d.OrderBy = "NONE";
    d.PgWidth = "8.5";
    d.PgHeight = "11";
    WriteReportDefinition(path, d);
    const QString expected =
        "[Fields]\r\nITEM_NAME=2\r\n+ AUTHOR=\r\nPRICE=-1.5\r\n"
        "\r\n[OrderGroup]\r\nOrderBy=NONE\r\nGroup=0\r\nSummary=0\r\nGroupByHeader=\r\nGroupNewPage=0\r\n"
        "\r\n[Options]\r\nFieldNames=0\r\nLayout=0\r\nGrid=0\r\nUnits=0\r\nTotal=0\r\nPictureWidth=\r\n"
        "\r\n[Page]\r\nLMargin=0\r\nRMargin=0\r\nTMargin=0\r\nBMargin=0\r\nPgWidth=8.5\r\nPgHeight=11\r\n"
        "PageSize=0\r\nOrientation=0\r\n"
        "\r\n[Fonts]\r\nFontName=Tahoma\r\nFontStyle=Regular\r\nFontSize=10\r\n"
        "\r\n[Title]\r\nTitle=\r\nTitleOpt=0\r\nPageNo=0\r\nBold=0\r\nItalic=0\r\nUnderlined=0\r\n"
        "Alignment=1\r\n"
        "\r\n[Advanced]\r\nSQL=0\r\nHiddenQuery=\r\nSQLQuery=\r\n";
    EXPECT_EQ(readAll(path).toStdString(), expected.toStdString());

    // Saved again: every key keeps its line, [Fields] is written anew at the end.
    d.Fields = {{"PRICE", "1"}};
    d.Title = "Stock";
    // Entry names are the keys of [Fields], so merging key by key would leave ITEM_NAME and +
    // AUTHOR behind. The other sections have fixed keys and can be updated in place.
    WriteReportDefinition(path, d);
    const QString again = readAll(path);
    EXPECT_TRUE(again.startsWith("[OrderGroup]\r\n"));
    EXPECT_TRUE(again.endsWith("[Fields]\r\nPRICE=1\r\n"));
    EXPECT_TRUE(again.contains("\r\n[Title]\r\nTitle=Stock\r\n"));

    // Reading does not depend on the order of sections: [Fields] is now the last one.
    const TReportDefinition r = ReadReportDefinition(path);
    EXPECT_EQ(r.Fields.size(), 1);
    EXPECT_EQ(r.Title, "Stock");
}

TEST(ReportFile, ReaderDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("only.rpt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("[Fields]\r\nITEM_NAME=2\r\n+ AUTHOR=\r\nPRICE=-1.5\r\n[Options]\r\nTotal=1\r\nLayout=x\r\n");
    f.close();
    const TReportDefinition d = ReadReportDefinition(path);
    ASSERT_EQ(d.Fields.size(), 3);
    EXPECT_EQ(d.Fields[1].first, "+ AUTHOR");
    EXPECT_EQ(d.Fields[2].second, "-1.5");
    EXPECT_EQ(d.Layout, 0); // not a number
    EXPECT_EQ(d.Total, 1);
    // The file has no [Page] section, so these are the reader's own defaults, kept as text like
    // the widths.
    EXPECT_EQ(d.PgWidth, "8.5");
    EXPECT_EQ(d.PgHeight, "11");
    EXPECT_EQ(d.LMargin, "0");
    EXPECT_EQ(d.Alignment, 1);
    // A missing font name is read as empty, although the writer puts Tahoma in the file for a
    // definition that set none.
    EXPECT_TRUE(d.FontName.isEmpty());
    EXPECT_FALSE(d.Group);
}

TEST(ReportFile, GroupHeaderText)
{
    // A name ends at a comma followed by a blank, so the trailing pair adds no empty entry. A
    // comma alone does not separate and is lost, which joins the two names in the next case. A
    // last name without the pair still counts.
    EXPECT_EQ(ParseGroupHeaderFields("CATEGORY, TYPE, "), (QStringList{"CATEGORY", "TYPE"}));
    EXPECT_EQ(ParseGroupHeaderFields("CATEGORY,TYPE, "), (QStringList{"CATEGORYTYPE"}));
    EXPECT_EQ(ParseGroupHeaderFields("CATEGORY"), (QStringList{"CATEGORY"}));
    EXPECT_TRUE(ParseGroupHeaderFields("").isEmpty());
    // The text ends with the separator as well, the form the parser above accepts.
    EXPECT_EQ(GroupHeaderText({"A", "B"}), "A, B, ");
}
