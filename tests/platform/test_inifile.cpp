/*
 * Exercises ini files and plain line files through real files in a temporary folder, comparing raw
 * bytes wherever line ends or encodings matter. A test writes exact bytes, lets the class under
 * test parse or change them, and reads the file back. TMemIniFile keeps changes in memory until
 * UpdateFile, whereas TIniFile puts each change on disk at once. The typed values also depend on
 * the shared format settings, which that test sets first and resets last.
 */
#include "FormatSettings.h"
#include "IniFiles.h"
#include "TextLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class IniTest : public ::testing::Test {
protected:
    // Opened without text mode, so the bytes reach the disk unchanged and a test decides between
    // LF and CR LF itself. The file closes when f goes out of scope, before the caller opens the
    // returned path. Writing the same name again replaces the content.
    QString write(const QByteArray &bytes, const char *name = "t.ini")
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Also binary: text mode would turn CR LF into LF and hide wrong line ends from the byte
    // comparisons.
    QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A new fixture object is built for each test, so no test sees files of another, and the
    // folder is removed with it.
    QTemporaryDir dir;
};

TEST_F(IniTest, ParsesLikeTheWindowsFiles)
{
    const QString path = write("orphan=ignored\r\n"
                               "[Views]\r\n"
                               "; a comment\r\n"
                               "Second = SELECT * FROM T WHERE A='x=y'  \r\n"
                               "first=a  b\r\n"
                               "first=duplicate\r\n"
                               "\r\n"
                               "[options]\n"
                               "Default_Library=Main\n"
                               "bare line\n"
                               "[VIEWS]\r\n"
                               "third=3\r\n");
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Views", "options"}));
    // The later [VIEWS] block joins the first [Views] because section names ignore case, which
    // puts third at the end. A repeated key stays listed twice, and the comment line is not
    // listed.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("views")), (QStringList{"Second", "first", "first", "third"}));
    // Only the first equals sign splits the line, so the x=y inside the value survives. Blanks
    // around the key and at the end of the value are trimmed.
    EXPECT_EQ(ini.ReadString(QStringLiteral("VIEWS"), QStringLiteral("SECOND"), QString()),
              QStringLiteral("SELECT * FROM T WHERE A='x=y'"));
    // Of two equal keys the first wins, and double blanks inside a value are kept.
    EXPECT_EQ(ini.ReadString(QStringLiteral("views"), QStringLiteral("first"), QString()),
              QStringLiteral("a  b"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("options"), QStringLiteral("default_library"), QString()),
              QStringLiteral("Main"));
    // A key above the first section header belongs to no section, so looking it up gives the
    // default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("options"), QStringLiteral("orphan"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("nope"), QStringLiteral("x"), QStringLiteral("def")),
              QStringLiteral("def"));
    // A line without an equals sign has no value, yet ReadSectionValues below still returns it.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("options"), QStringLiteral("bare line")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("OPTIONS"), QStringLiteral("DEFAULT_LIBRARY")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Options")));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("options")),
              (QStringList{"Default_Library=Main", "bare line"}));
}

TEST_F(IniTest, WritesInPlaceWithCrLf)
{
    const QString path = write("[A]\nk1=1\nk2=2\n[B]\nx=y\n");
    TMemIniFile ini(path);
    // The lookup ignores case, and the line keeps the spelling already in the file: K1 changes k1.
    ini.WriteString(QStringLiteral("a"), QStringLiteral("K1"), QStringLiteral("one"));
    // A line break inside a value would start a new line in the file. Each break, CR LF or LF
    // alone, becomes one blank.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k3"), QStringLiteral("multi\r\nline\ntext"));
    ini.WriteString(QStringLiteral("C"), QStringLiteral("new"), QString());
    ini.DeleteKey(QStringLiteral("A"), QStringLiteral("K2"));
    ini.EraseSection(QStringLiteral("b"));
    EXPECT_EQ(read(path), QByteArray("[A]\nk1=1\nk2=2\n[B]\nx=y\n")); // not yet written
    ini.UpdateFile();
    // Saving turns the LF ends into CR LF and puts an empty line between sections. An empty value
    // still creates its section and key.
    EXPECT_EQ(read(path), QByteArray("[A]\r\nk1=one\r\nk3=multi line text\r\n\r\n[C]\r\nnew=\r\n"));
}

TEST_F(IniTest, TIniFileWritesEveryChange)
{
    const QString path = dir.filePath(QStringLiteral("sub.ini"));
    {
        TIniFile ini(path);
        ini.WriteBool(QStringLiteral("s"), QStringLiteral("on"), true);
        // Read while ini is still alive, so the bytes come from WriteBool itself and not from a
        // destructor.
        EXPECT_EQ(read(path), QByteArray("[s]\r\non=1\r\n"));
    }
    TIniFile again(path);
    EXPECT_TRUE(again.ReadBool(QStringLiteral("S"), QStringLiteral("ON"), false));

    // Opening a path in a missing folder is no error, since a missing file counts as empty; only
    // the write throws.
    TIniFile nowhere(dir.filePath(QStringLiteral("missing/dir/x.ini")));
    EXPECT_THROW(nowhere.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")),
                 EIniFileException);
}

TEST_F(IniTest, EncodingsOnRead)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // What Encoding() reports after loading. The cp1252 bytes are not valid UTF-8, as 0xE9 is
        // followed by a blank; they are read as cp1252 but kept as UTF-8. The UTF-16 case passes
        // 15 code units of two bytes each in host order, which matches its mark on little-endian
        // machines.
        TIniEncoding kept;
    } cases[] = {
        {"utf8", QByteArray("[s]\nk=caf\xC3\xA9 \xE2\x82\xAC\n"), TIniEncoding::Utf8},
        {"utf8bom", QByteArray("\xEF\xBB\xBF[s]\nk=caf\xC3\xA9 \xE2\x82\xAC\n"), TIniEncoding::Utf8Bom},
        {"cp1252", QByteArray("[s]\nk=caf\xE9 \x80\n"), TIniEncoding::Utf8},
        {"utf16",
         QByteArray("\xFF\xFE", 2) +
             QByteArray::fromRawData(reinterpret_cast<const char *>(u"[s]\r\nk=caf\u00e9 \u20ac\r\n"),
                                     2 * 15),
         TIniEncoding::Utf16LE},
    };
    for (const Case &c : cases) {
        const QString path = write(c.bytes, c.name);
        TMemIniFile ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()),
                  QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"))
            << c.name;
        EXPECT_EQ(ini.Encoding(), c.kept) << c.name;
        // written back in the kept encoding, readable again
        ini.WriteString(QStringLiteral("s"), QStringLiteral("k2"), QStringLiteral("\u00fc"));
        ini.UpdateFile();
        TMemIniFile back(path);
        EXPECT_EQ(back.ReadString(QStringLiteral("s"), QStringLiteral("k2"), QString()),
                  QStringLiteral("\u00fc"))
            << c.name;
    }
}

TEST_F(IniTest, LineFilesReadEveryEncodingAndEndAndWriteCrLf)
{
    // A line end closes a line and does not open another: "A\r\nB\r\n" and "A\nB" both give two
    // lines. An empty line in the middle counts, and an empty file gives none.
    struct Case {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\nB", {"A", "B"}},
        {"\xEF\xBB\xBFTitel\n\nName\n", {"Titel", "", "Name"}},
        {"Caf\xE9\r\n", {QStringLiteral("Caf\u00E9")}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadTextLines(write(c.bytes, "lines.txt")), c.lines) << c.bytes.toStdString();
    EXPECT_TRUE(ReadTextLines(dir.filePath(QStringLiteral("missing.txt"))).isEmpty());

    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // Every line gets its CR LF, the last one too, so a trailing empty line survives the round
    // trip. The text is UTF-8 without a mark.
    WriteTextLines(path, {QStringLiteral("Caf\u00E9"), QString()});
    EXPECT_EQ(read(path), QByteArray("Caf\xC3\xA9\r\n\r\n"));
    EXPECT_EQ(ReadTextLines(path), QStringList({QStringLiteral("Caf\u00E9"), QString()}));
    EXPECT_THROW(WriteTextLines(dir.filePath(QStringLiteral("no/such/folder.txt")), {}), std::runtime_error);
}

TEST_F(IniTest, TypedValues)
{
    FormatSettings().ShortDateFormat = QStringLiteral("M/d/yyyy");
    TMemIniFile ini(write("[n]\nint=42\nhex=$1F\nhex2=0x10\nbad=4x\nt=true\nyes=Yes\nzero=0\nf=-12.5\n"
                          "d=3/5/2024\nempty=\n"));
    const QString n = QStringLiteral("n");
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("int"), -1), 42);
    // Both hexadecimal prefixes are read: $1F is 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("hex"), -1), 31);
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("hex2"), -1), 16);
    // The whole text must be a number; 4x gives the default, not 4.
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("bad"), -1), -1);
    EXPECT_EQ(ini.ReadInteger(n, QStringLiteral("empty"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("t"), false));
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("yes"), false));
    EXPECT_FALSE(ini.ReadBool(n, QStringLiteral("zero"), true));
    // Any nonzero number counts as true, here 42, while an empty value gives the default.
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("int"), false));
    EXPECT_TRUE(ini.ReadBool(n, QStringLiteral("empty"), true));
    EXPECT_EQ(ini.ReadFloat(n, QStringLiteral("f"), 0), -12.5);
    EXPECT_EQ(ini.ReadDate(n, QStringLiteral("d"), QDate()), QDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadDate(n, QStringLiteral("bad"), QDate(2000, 1, 1)), QDate(2000, 1, 1));

    ini.WriteFloat(n, QStringLiteral("f2"), 0.25);
    ini.WriteDate(n, QStringLiteral("d2"), QDate(2024, 12, 24));
    ini.WriteBool(n, QStringLiteral("b"), false);
    EXPECT_EQ(ini.ReadString(n, QStringLiteral("f2"), QString()), QStringLiteral("0.25"));
    EXPECT_EQ(ini.ReadString(n, QStringLiteral("d2"), QString()), QStringLiteral("12/24/2024"));
    EXPECT_EQ(ini.ReadString(n, QStringLiteral("b"), QString()), QStringLiteral("0"));
    ResetFormatSettings();
}

} // namespace
