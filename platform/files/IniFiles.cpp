/*
 * Keeps an ini file in memory as ordered sections of entries and writes it back whole. load()
 * turns the bytes into text and remembers the encoding, SetStrings() parses the lines, and
 * UpdateFile() takes the reverse path through GetStrings() and EncodeTextFile(). The typed readers
 * and writers go through ReadString() and WriteString(), so key matching and the removal of line
 * breaks sit there. Section and key names match without regard to case.
 */
#include "IniFiles.h"

#include "FormatSettings.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr char16_t cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes outside 0x80 to 0x9F have the same number in Unicode: 0xE9 becomes U+00E9. An unassigned
// byte keeps its own value too, so no input fails and each byte gives one character.
QString fromCp1252(QByteArrayView bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0 && cp1252High[b - 0x80])
            s.append(QChar(cp1252High[b - 0x80]));
        else
            s.append(QChar(char16_t(b)));
    }
    return s;
}

QByteArray toCp1252(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            out.append(char(u));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (cp1252High[i] == u)
                mapped = char(0x80 + i);
        out.append(mapped);
    }
    return out;
}

// A break kept in a value would be read back as a separate line. The pair is replaced first, or it
// would leave two spaces.
QString oneLine(QString v)
{
    v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}
} // namespace

QString DecodeTextFile(const QByteArray &bytes, TIniEncoding *found)
{
    TIniEncoding enc = TIniEncoding::Utf8;
    QString text;
    // A byte order mark decides at once and is cut from the text; EncodeTextFile() puts it back
    // from the encoding reported here.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        enc = TIniEncoding::Utf8Bom;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        enc = TIniEncoding::Utf16LE;
        QStringDecoder dec(QStringConverter::Utf16LE);
        text = dec(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        enc = TIniEncoding::Utf16BE;
        QStringDecoder dec(QStringConverter::Utf16BE);
        text = dec(QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder dec(QStringConverter::Utf8);
        text = dec(bytes);
        // The assignment above runs the decoder, so only now is the error state known. Plain ASCII
        // passes as UTF-8; a 0xE9 followed by a letter fails, and the bytes are read again as
        // Windows-1252.
        if (dec.hasError()) {
            enc = TIniEncoding::Windows1252;
            text = fromCp1252(bytes);
        }
    }
    if (found)
        *found = enc;
    return text;
}

QByteArray EncodeTextFile(const QString &text, TIniEncoding encoding)
{
    switch (encoding) {
    case TIniEncoding::Utf8:
        return text.toUtf8();
    case TIniEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TIniEncoding::Utf16LE: {
        // The encoder writes no byte order mark by default, so it is put in front by hand.
        QStringEncoder enc(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(enc(text));
    }
    case TIniEncoding::Utf16BE: {
        QStringEncoder enc(QStringConverter::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(enc(text));
    }
    case TIniEncoding::Windows1252:
        return toCp1252(text);
    }
    return text.toUtf8();
}

TMemIniFile::TMemIniFile(const QString &fileName) : FFileName(fileName)
{
    load();
}

void TMemIniFile::load()
{
    // Cleared before the file is tried, so a missing or unreadable file gives an empty set that
    // will be written as UTF-8.
    FSections.clear();
    FEncoding = TIniEncoding::Utf8;
    if (FFileName.isEmpty())
        return;
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    TIniEncoding enc;
    const QString text = DecodeTextFile(f.readAll(), &enc);
    // Text that is not valid UTF-8 is written back as UTF-8.
    FEncoding = enc == TIniEncoding::Windows1252 ? TIniEncoding::Utf8 : enc;
    QStringList lines = text.split(QLatin1Char('\n'));
    SetStrings(lines);
}

void TMemIniFile::SetStrings(const QStringList &lines)
{
    FSections.clear();
    // Points into FSections, so it is set anew after each append, which may move the sections.
    Section *cur = nullptr;
    for (const QString &raw : lines) {
        const QString s = raw.trimmed();
        // Inside a section a ";" line with a value is an entry whose name
        // starts with ";" (the writer writes such names as they are).
        if (s.isEmpty() || (s.startsWith(QLatin1Char(';')) && (!cur || !s.contains(QLatin1Char('=')))))
            continue;
        // Both brackets are needed: inside a section, "[a" or "[a]=1" is taken as an entry.
        if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
            const QString name = s.mid(1, s.size() - 2).trimmed();
            // A repeated section continues the first one.
            cur = findSection(name);
            if (!cur) {
                FSections.append(Section{name, {}});
                cur = &FSections.last();
            }
            continue;
        }
        // Entries ahead of the first section header are dropped.
        if (!cur)
            continue;
        // The first "=" splits, so "a = b=c" has the key "a" and the value "b=c". A line without
        // one is kept as a bare name, and hasValue tells it from "a=", whose value is empty.
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq < 0)
            cur->entries.append(Entry{s, QString(), false});
        else
            cur->entries.append(Entry{s.left(eq).trimmed(), s.mid(eq + 1).trimmed(), true});
    }
}

QStringList TMemIniFile::GetStrings() const
{
    QStringList out;
    for (const Section &sec : FSections) {
        if (!out.isEmpty())
            out << QString();
        out << QLatin1Char('[') + sec.name + QLatin1Char(']');
        for (const Entry &e : sec.entries)
            out << (e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
    }
    return out;
}

void TMemIniFile::UpdateFile()
{
    if (FFileName.isEmpty())
        return;
    QString text;
    for (const QString &line : GetStrings())
        text += line + QLatin1String("\r\n");
    // The data goes to a temporary file that replaces the real one only at commit(), so a failed
    // write leaves the old contents in place. Without text mode, the "\r\n" built above is written
    // as it is.
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(EncodeTextFile(text, FEncoding)) < 0 || !f.commit())
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FFileName));
}

void TMemIniFile::Rename(const QString &fileName, bool reload)
{
    // Without reload the entries and their encoding stay, and the next UpdateFile() writes them to
    // the new name; with it, unwritten edits are dropped.
    FFileName = fileName;
    if (reload)
        load();
}

void TMemIniFile::Clear()
{
    FSections.clear();
    changed();
}

const TMemIniFile::Section *TMemIniFile::findSection(const QString &name) const
{
    for (const Section &s : FSections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

TMemIniFile::Section *TMemIniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

QString TMemIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // Bare names are passed over and so give def; a key with an empty value gives the empty text.
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (e.hasValue && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

int TMemIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const QString s = ReadString(section, key, QString());
    bool ok = false;
    int v = 0;
    // Both "$1F" and "0x1F" read as 31. A missing key, a stray character or a number past the int
    // range leaves ok false and gives def.
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toInt(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else
        v = s.toInt(&ok);
    return ok ? v : def;
}

bool TMemIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const QString s = ReadString(section, key, QString()).toLower();
    bool ok = false;
    // Numbers go first: any but 0 is true, so "-1" counts as true. Words not listed below, such as
    // "on", give def.
    const int v = s.toInt(&ok);
    if (ok)
        return v != 0;
    if (s == QLatin1String("true") || s == QLatin1String("yes"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("no"))
        return false;
    return def;
}

double TMemIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    bool ok = false;
    // StrToFloat also takes ".", the form WriteFloat() stores whatever the workstation separator
    // is.
    const double v = StrToFloat(ReadString(section, key, QString()), &ok);
    return ok ? v : def;
}

QDate TMemIniFile::ReadDate(const QString &section, const QString &key, const QDate &def) const
{
    bool ok = false;
    // Except for ISO text, the order of day and month comes from the short date format in force at
    // this call.
    const QDate d = StrToDate(ReadString(section, key, QString()), &ok);
    return ok ? d : def;
}

QDateTime TMemIniFile::ReadDateTime(const QString &section, const QString &key, const QDateTime &def) const
{
    bool ok = false;
    const QDateTime d = StrToDateTime(ReadString(section, key, QString()), &ok);
    return ok ? d : def;
}

void TMemIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    if (!s) {
        FSections.append(Section{section, {}});
        s = &FSections.last();
    }
    const QString v = oneLine(value);
    bool found = false;
    // A bare name counts as a match here and gains its value in place, so the entry keeps its
    // position.
    for (Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = v;
            e.hasValue = true;
            found = true;
            break;
        }
    if (!found)
        s->entries.append(Entry{key, v, true});
    changed();
}

void TMemIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TMemIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, QString::number(value, 'g', 15));
}

void TMemIniFile::WriteDate(const QString &section, const QString &key, const QDate &value)
{
    // An invalid date is stored as empty text, which ReadDate() answers with its default.
    WriteString(section, key, DateToStr(value));
}

void TMemIniFile::WriteDateTime(const QString &section, const QString &key, const QDateTime &value)
{
    WriteString(section, key, DateTimeToStr(value));
}

QStringList TMemIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    // Bare names are listed too, though ValueExists() denies them.
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            keys << e.key;
    return keys;
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const Section &s : FSections)
        names << s.name;
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            lines << (e.hasValue ? e.key + QLatin1Char('=') + e.value : e.key);
    return lines;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (e.hasValue && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void TMemIniFile::EraseSection(const QString &section)
{
    // At most one section can match, as SetStrings() and WriteString() add a name only when it
    // isn't found.
    for (qsizetype i = 0; i < FSections.size(); ++i)
        if (FSections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            FSections.removeAt(i);
            changed();
            return;
        }
}

void TMemIniFile::DeleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    // Only the first match goes; if the file held the key twice, the second entry stays. changed()
    // runs only when something was removed.
    for (qsizetype i = 0; i < s->entries.size(); ++i)
        if (s->entries[i].key.compare(key, Qt::CaseInsensitive) == 0) {
            s->entries.removeAt(i);
            changed();
            return;
        }
}
