// The label layout record and its .lab file, the stock label tables and the
// number texts of the label window.
#include "Dialogs.h"
#include "FormatSettings.h"
#include "LabelRec.h"
#include "LabelStock.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TLabelRec workedExample()
{
    // Members not set here keep the defaults of TLabelRec, and those are part of the expected
    // bytes: a changed default breaks the byte test.
    TLabelRec r;
    r.name = "Test";
    r.fields = {"ITEM_NAME", "BARCODE"};
    r.HFText = {"Tools", ""};
    r.FieldAttr = {"LB  ", "C   "};
    return r;
}

QByteArray stored(const TLabelRec &r)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(r.Store(b));
    return b.data();
}

bool loadBytes(TLabelRec &r, const QByteArray &bytes)
{
    // QBuffer takes a pointer to an array it may change, hence the copy of the const argument.
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    return r.Load(b);
}

} // namespace

TEST(LabelFile, WorkedExampleByteForByte)
{
    const QByteArray expected = QByteArray::fromHex(
        QByteArray("04 54 65 73 74 01 09 49 54 45 4d 5f 4e 41 4d 45 07 42 41 52 43 4f 44 45 "
                   "00 00 00 00 00 00 00 00 00 08 41 56 20 53 54 41 52 54 00 00 00 00 00 00 "
                   "00 00 01 31 04 30 2e 31 35 04 30 2e 31 32 06 54 61 68 6f 6d 61 00 0a 00 "
                   "00 00 01 05 54 6f 6f 6c 73 01 05 00 04 30 2e 31 35 03 30 2e 32 05 41 72 "
                   "69 61 6c 00 08 00 00 00 00 03 32 2e 30 03 30 2e 32 00 00 00 00 00 00 00 "
                   "00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 03 31 "
                   "30 30 03 31 30 30 02 00 00 00 08 09 00 00 00 00 01 04 4c 42 20 20 04 43 "
                   "20 20 20 00 00 08 08 08 00 00 ")
            .replace(' ', ""));
    // Guards the constant itself: a byte lost in typing shows here and not as a shift in the long
    // comparison.
    ASSERT_EQ(expected.size(), 178);
    const QByteArray bytes = stored(workedExample());
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));

    TLabelRec back;
    ASSERT_TRUE(loadBytes(back, bytes));
    EXPECT_EQ(back.fields, workedExample().fields);
    EXPECT_EQ(back.HFText, QStringList({"Tools", ""})); // 01 05 is an empty line
    EXPECT_EQ(back.FieldAttr, workedExample().FieldAttr);
    // Storing the loaded record again also covers the members that are not compared by name above.
    EXPECT_EQ(stored(back), bytes);
}

TEST(LabelFile, ShortFilesAndBadBytes)
{
    TLabelRec r = workedExample();
    r.HiddenQuery = "SELECT * FROM INVENTORY";
    const QByteArray full = stored(r);
    // An empty query takes one byte, so dropping the last byte gives a file that ends before
    // HiddenQuery. Loading it succeeds and leaves the old value in place.
    const QByteArray withoutQuery = stored(workedExample()).chopped(1); // ends right after SQL

    TLabelRec older;
    older.HiddenQuery = "kept";
    EXPECT_TRUE(loadBytes(older, withoutQuery));
    EXPECT_EQ(older.HiddenQuery, "kept");

    // Inside SpaceNewLn: a failure, with what came before kept.
    TLabelRec cut;
    EXPECT_FALSE(loadBytes(cut, withoutQuery.chopped(2)));
    EXPECT_EQ(cut.fields, r.fields);

    // A Boolean byte other than 08/09 fails; 07 where Bar_HDensity stands.
    QByteArray bad = full;
    // Four bytes of the pattern come before the Boolean, so 4 is added to reach its 08. The
    // pattern has to be present: indexOf gives -1 otherwise, and the change would land on byte 3.
    const qsizetype at = bad.indexOf(QByteArray::fromHex("020000000809")) + 4;
    bad[at] = 7;
    TLabelRec b;
    EXPECT_FALSE(loadBytes(b, bad));

    // U+0005 is an empty line in the header text only.
    TLabelRec u = workedExample();
    u.fields = {QString(QChar(5))};
    TLabelRec ub;
    ASSERT_TRUE(loadBytes(ub, stored(u)));
    EXPECT_EQ(ub.fields, QStringList({QString(QChar(5))}));

    // The damaged file through LoadLabel: one error box, false.
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.lab");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(withoutQuery.chopped(2));
    f.close();
    DialogScript script;
    script.expect("Error reading label template file!");
    TLabelRec fromFile;
    EXPECT_FALSE(fromFile.LoadLabel(path));
    EXPECT_FALSE(TLabelRec().LoadLabel(dir.filePath("missing.lab")));
}

TEST(LabelFile, LongAndForeignStrings)
{
    // 200 two-byte characters: cut at 254 bytes, never inside a character.
    const QString longName = QString(200, QChar(0x00E9));
    // The limit is 255 bytes, and 200 characters of two bytes make 400. 127 characters fill 254
    // bytes; one more would need byte 256.
    const QByteArray cut = LabelShortString(longName, true);
    EXPECT_EQ(cut.size(), 254);
    EXPECT_EQ(QString::fromUtf8(cut), QString(127, QChar(0x00E9)));
    // A character outside the code page becomes "?" in a field name, not in a header line.
    EXPECT_EQ(LabelShortString(QStringLiteral("A\u4E2DB"), true), QByteArray("A?B"));
    EXPECT_EQ(LabelShortString(QStringLiteral("A\u4E2DB"), false), QStringLiteral("A\u4E2DB").toUtf8());
    // An emoji is four bytes: 63 of them fill 252 bytes, the 64th would split.
    QString emoji;
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(LabelShortString(emoji, false).size(), 252);

    TLabelRec r;
    // 7 + 300 characters exceed the 255 bytes that fit, while the header line with 10 does not, so
    // the query is the one value named.
    r.HiddenQuery = "SELECT " + QString(300, 'X');
    r.HFText = {QString(10, 'a')};
    EXPECT_EQ(r.OverlongValues(), QStringList({"query"}));
    // A long value written still reads back as a whole record.
    TLabelRec back;
    ASSERT_TRUE(loadBytes(back, stored(r)));
    EXPECT_EQ(back.HiddenQuery.size(), 255);
}

TEST(LabelFile, FieldAttributes)
{
    TLabelRec r;
    r.FieldAttr = {"XBIU", "L", ""};
    // The four places hold justification, bold, italic and underline. X is no known justification
    // and reads as L, as does a missing one; a missing style reads as a blank.
    EXPECT_EQ(r.GetFieldJust(0), 'L');
    EXPECT_EQ(r.GetFieldBold(0), 'B');
    EXPECT_EQ(r.GetFieldUnderline(0), 'U');
    EXPECT_EQ(r.GetFieldBold(1), ' ');
    EXPECT_EQ(r.GetFieldJust(2), 'L');
    EXPECT_EQ(r.GetFieldAttr(-1), "    ");
    // Positions past the end are ignored on insert and delete, so the list stays at three entries.
    r.InsertAttr(5, "C   ");
    EXPECT_EQ(r.FieldAttr.size(), 3);
    r.DeleteAttr(9);
    EXPECT_EQ(r.FieldAttr.size(), 3);

    TLabelRec e;
    e.SetFieldItalic(3, 'I');
    EXPECT_EQ(e.FieldAttr, QStringList({"    ", "    ", "    ", "  I "}));
    e.SetFieldJust(3, 'R');
    EXPECT_EQ(e.GetFieldJust(3), 'R');
}

TEST(LabelNumbers, NormaliseAndWrite)
{
    // The last separator counts as the decimal one and earlier ones are dropped, so 1.2.5 becomes
    // 12.5. The sign and the unit text go, a leading separator gains a 0, and empty text gives 0.
    const struct {
        const char *in, *out;
    } cases[] = {{"1,234.5", "1234.5"}, {"2,5", "2.5"}, {".75", "0.75"}, {"3 in", "3"}, {"", "0"},
                 {"1.2.5", "12.5"},     {",5", "0.5"},  {"-4", "4"}};
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeDecimalText(c.in), c.out) << c.in;
    EXPECT_EQ(LengthText(2.625 * 2.54), "6.6675");
    EXPECT_EQ(LengthText(4.125 * 2.54), "10.4775");
    EXPECT_EQ(LengthText(21 / 2.54), "8.26771653543307");
    EXPECT_EQ(LengthText(29.7 / 2.54), "11.6929133858268");
    EXPECT_EQ(LengthText(8.5 * 2.54), "21.59");
    EXPECT_DOUBLE_EQ(LengthValue("2,5"), 2.5);
    EXPECT_DOUBLE_EQ(LengthValue("junk"), 0);

    // A workstation that writes a comma reads and writes its own separator.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(NormalizeDecimalText("2.625"), "2,625");
    EXPECT_EQ(LengthText(6.6675), "6,6675");
    EXPECT_DOUBLE_EQ(LengthValue("6.6675"), 6.6675);
    EXPECT_DOUBLE_EQ(LengthValue("6,6675"), 6.6675);
    // The setting is shared by the whole program, so the point is put back for later tests. The
    // checks above use EXPECT, which lets the test run on to this line after a failure.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
}

TEST(LabelStock, TablesAndUnits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("av_na.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Address 30 brings the odd forms: a decimal comma, two points, a leading point and no
    // SpacingTop. Spine gives no Across.
    f.write(
        "[Index]\r\nAddress 30\r\nSpine\r\n\r\n[Address 30]\r\nShape=round\r\nPageOrientation=Portrait\r\n"
        "Width=2,625\r\nHeight=1\r\nSpacingWidth=1.2.5\r\nSpacingHeight=.5\r\nSpacingLeft=0.1875\r\n"
        "Across=3\r\nDown=10\r\n[Spine]\r\nShape=Round\r\nPageOrientation=Landscape\r\nWidth=7\r\n");
    f.close();
    QStringList names;
    ASSERT_TRUE(ReadStockIndex(path, &names));
    EXPECT_EQ(names, QStringList({"Address 30", "Spine"}));

    TStockLabel s;
    ASSERT_TRUE(ReadStockLabel(path, lfNorthAmerica, "Address 30", false, &s));
    EXPECT_EQ(s.shape, 0); // "round" in lower case is no round label
    EXPECT_EQ(s.width, "2.625");
    EXPECT_EQ(s.pitchW, "12.5");
    EXPECT_EQ(s.pitchH, "0.5");
    EXPECT_EQ(s.top, "0"); // missing key
    EXPECT_EQ(s.across, "3");
    ASSERT_TRUE(ReadStockLabel(path, lfNorthAmerica, "Address 30", true, &s));
    EXPECT_EQ(s.width, "6.6675");
    // The European table is in centimetres and inches are asked for: 7 / 2.54 gives
    // 2.75590551181102. s still holds the values of Address 30, so the empty across below shows
    // that a missing key overwrites them.
    ASSERT_TRUE(ReadStockLabel(path, lfEurope, "Spine", false, &s));
    EXPECT_EQ(s.shape, 2);
    EXPECT_EQ(s.orientation, 1);
    EXPECT_EQ(s.width, "2.75590551181102");
    EXPECT_EQ(s.across, ""); // missing: empty
    EXPECT_FALSE(ReadStockLabel(path, lfNorthAmerica, "Nothing", false, &s));

    QFile g(dir.filePath("av_sp.ini"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("Address 30\r\n");
    g.close();
    // names still holds two entries from the first file. A file without an [Index] section is read
    // successfully and empties it.
    ASSERT_TRUE(ReadStockIndex(dir.filePath("av_sp.ini"), &names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(ReadStockIndex(dir.filePath("av_eu.ini"), &names));
}
