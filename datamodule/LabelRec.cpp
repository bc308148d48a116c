/*
 * Turns a label layout into a flat byte stream and back, and edits the per-field attribute strings
 * inside it. Store and Load walk the record through a small Writer and Reader, which know strings
 * with a length byte, little-endian integers, flag bytes and lists. Both carry an ok flag that
 * drops at the first failure and stops further device access, so the long sequences need no test
 * after each value.
 */
#include "LabelRec.h"

#include "Dialogs.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

namespace {

// Stands for an empty header or footer line in the file, where an element of length 0 would end
// the list.
const QChar EmptyLine(0x0005);
const QString Blank4 = QStringLiteral("    ");

// The workstation's ANSI code page; Latin-1 where the conversion is missing.
// A character the code page lacks becomes "?".
QString throughCodePage(const QString &s)
{
    QStringEncoder enc("windows-1252");
    QStringDecoder dec("windows-1252");
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const int len = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QString ch = s.mid(i, len);
        i += len - 1;
        if (!enc.isValid()) {
            out += ch.size() == 1 && ch[0].unicode() < 256 ? ch : QStringLiteral("?");
            continue;
        }
        // A character belongs to the code page if it survives the way there and back unchanged.
        const QString back = dec.decode(enc.encode(ch));
        out += back == ch ? ch : QStringLiteral("?");
    }
    return out;
}

// UTF-8 of s cut to at most max bytes without splitting a character.
QByteArray cutUtf8(const QString &s, int max)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const int len = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QByteArray piece = s.mid(i, len).toUtf8();
        // With 254 bytes used and max 255, a two-byte character would make 256, so the result ends
        // at 254.
        if (out.size() + piece.size() > max)
            break;
        out += piece;
        i += len - 1;
    }
    return out;
}

// Writes the kinds of value the file knows. After the first short write ok is false and later
// calls write nothing, so Store can return it once at the end.
class Writer {
public:
    explicit Writer(QIODevice &d) : FDev(d) {}
    bool ok = true;
    void bytes(const QByteArray &b)
    {
        if (ok && FDev.write(b) != b.size())
            ok = false;
    }
    void byte(quint8 b) { bytes(QByteArray(1, char(b))); }
    void str(const QString &s, bool viaCodePage = true)
    {
        const QByteArray b = LabelShortString(s, viaCodePage);
        byte(quint8(b.size()));
        bytes(b);
    }
    void integer(qint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes(QByteArray(b, 4));
    }
    void boolean(bool v) { byte(v ? 9 : 8); }
    // No element may have length 0: a reader stops there.
    void list(const QStringList &l, bool hfLines, const QString &emptyAs = QString())
    {
        // A 1 opens the list and a 0 closes it: the single entry "ab" is stored as the bytes 1, 2,
        // 97, 98, 0.
        byte(1);
        for (const QString &e : l) {
            QString v = e;
            if (hfLines && v.isEmpty())
                v = EmptyLine;
            else if (v.isEmpty())
                v = emptyAs;
            // Tests the encoded bytes, as they decide the length that is written. Empty entries of
            // fields are dropped here, while FieldAttr has four blanks put in for them and so
            // keeps its positions.
            if (LabelShortString(v, !hfLines).isEmpty())
                continue;
            str(v, !hfLines);
        }
        byte(0);
    }

private:
    QIODevice &FDev;
};

// Counterpart of Writer. After a failure ok stays false and the typed reads give empty, zero or
// false, so callers test ok before they keep a value.
class Reader {
public:
    explicit Reader(QIODevice &d) : FDev(d) {}
    bool ok = true;
    QByteArray bytes(qint64 n)
    {
        if (!ok)
            return {};
        const QByteArray b = FDev.read(n);
        if (b.size() != n)
            ok = false;
        return b;
    }
    quint8 byte()
    {
        const QByteArray b = bytes(1);
        return ok ? quint8(b[0]) : 0;
    }
    QString str()
    {
        const int len = byte();
        const QByteArray b = bytes(len);
        QStringDecoder dec(QStringDecoder::Utf8); // invalid sequences give U+FFFD
        return ok ? QString(dec.decode(b)) : QString();
    }
    qint32 integer()
    {
        const QByteArray b = bytes(4);
        return ok ? qFromLittleEndian<qint32>(b.constData()) : 0;
    }
    bool boolean()
    {
        const quint8 b = byte();
        // Another byte means that the stream is out of step with the expected order, so reading
        // ends here.
        if (b != 8 && b != 9)
            ok = false;
        return b == 9;
    }
    void list(QStringList &l, bool hfLines)
    {
        l.clear();
        if (byte() != 1) {
            ok = false;
            return;
        }
        while (ok) {
            char next = 0;
            // Only peeks, as a byte other than 0 is the length of the next string and str() must
            // still read it. Data that ends before the closing 0 is malformed.
            if (!FDev.peek(&next, 1)) {
                ok = false;
                return;
            }
            if (next == 0) {
                byte();
                return;
            }
            const QString s = str();
            if (ok)
                l << (hfLines && s == QString(EmptyLine) ? QString() : s);
        }
    }

private:
    QIODevice &FDev;
};

} // namespace

QByteArray LabelShortString(const QString &s, bool viaCodePage)
{
    return cutUtf8(viaCodePage ? throughCodePage(s) : s, 255);
}

TLabelRec::TLabelRec(const QString &aName) : name(aName) {}

bool TLabelRec::Store(QIODevice &out) const
{
    // The values carry no names or tags, so Load must read the same kinds in the same order; a
    // change on one side needs the same change on the other.
    Writer w(out);
    w.str(name);
    w.list(fields, false);
    w.integer(labelType);
    w.integer(labelShape);
    w.str(averyName);
    for (const QString *s : {&labelW, &labelH, &gapH, &gapV, &marginL, &marginT, &across, &down, &from,
                             &bodyL, &bodyT, &fontName})
        w.str(*s);
    w.byte(fontStyle);
    w.integer(fontSize);
    w.list(HFText, true);
    w.str(HFLeft);
    w.str(HFTop);
    w.str(HFfontName);
    w.byte(HFfontStyle);
    w.integer(HFfontSize);
    w.str(LogoName);
    w.str(LogoLeft);
    w.str(LogoTop);
    w.integer(pgOrient);
    w.byte(units);
    w.integer(HFFontColor);
    w.integer(FontColor);
    w.str(pgWidth);
    w.str(pgHeight);
    w.integer(pgSize);
    w.integer(RecPerLabel);
    w.str(Bar_FieldName);
    w.integer(Bar_Type);
    w.str(Bar_Font);
    w.str(Bar_FontScale);
    w.str(Bar_HeightScale);
    w.integer(Bar_Size);
    w.boolean(Bar_HDensity);
    w.boolean(Bar_Readable);
    w.integer(Bar_Rotation);
    w.list(FieldAttr, false, Blank4);
    w.str(PictureWidth);
    w.boolean(SkipBlankFields);
    w.boolean(NoTextWrap);
    w.boolean(SpaceNewLn);
    w.str(SQL);
    w.str(HiddenQuery);
    return w.ok;
}

bool TLabelRec::Load(QIODevice &in)
{
    Reader r(in);
    // Each value is kept as soon as it is read.
    const auto s = [&](QString &f) {
        // A failed read leaves the member as it was, so a false return can mean a record that is
        // partly overwritten.
        const QString v = r.str();
        if (r.ok)
            f = v;
    };
    const auto i = [&](qint32 &f) {
        const qint32 v = r.integer();
        if (r.ok)
            f = v;
    };
    const auto b = [&](quint8 &f) {
        const quint8 v = r.byte();
        if (r.ok)
            f = v;
    };
    const auto flag = [&](bool &f) {
        const bool v = r.boolean();
        if (r.ok)
            f = v;
    };
    s(name);
    r.list(fields, false);
    i(labelType);
    i(labelShape);
    s(averyName);
    for (QString *f : {&labelW, &labelH, &gapH, &gapV, &marginL, &marginT, &across, &down, &from, &bodyL,
                       &bodyT, &fontName})
        s(*f);
    b(fontStyle);
    i(fontSize);
    // Reader::list empties its target before it reads, so it is not called once an earlier value
    // has failed.
    if (r.ok)
        r.list(HFText, true);
    s(HFLeft);
    s(HFTop);
    s(HFfontName);
    b(HFfontStyle);
    i(HFfontSize);
    s(LogoName);
    s(LogoLeft);
    s(LogoTop);
    i(pgOrient);
    b(units);
    i(HFFontColor);
    i(FontColor);
    s(pgWidth);
    s(pgHeight);
    i(pgSize);
    i(RecPerLabel);
    s(Bar_FieldName);
    i(Bar_Type);
    s(Bar_Font);
    s(Bar_FontScale);
    s(Bar_HeightScale);
    i(Bar_Size);
    flag(Bar_HDensity);
    flag(Bar_Readable);
    i(Bar_Rotation);
    if (r.ok)
        r.list(FieldAttr, false);
    // Emptied first, so a failed read of this value leaves it blank and not with its earlier text.
    if (r.ok)
        PictureWidth.clear();
    s(PictureWidth);
    flag(SkipBlankFields);
    flag(NoTextWrap);
    flag(SpaceNewLn);
    s(SQL);
    // Comes before the end test: a file that stops inside the values above is damaged, while one
    // that stops right after SQL is complete.
    if (!r.ok)
        return false;
    // Files written before the stored query existed end here.
    if (in.atEnd())
        return true;
    s(HiddenQuery);
    return true;
}

bool TLabelRec::LoadLabel(const QString &fName)
{
    if (fName.isEmpty() || !QFile::exists(fName))
        return false;
    QFile f(fName);
    // A file that exists but cannot be opened throws, unlike a missing or damaged one.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fName, f.errorString()).toStdString());
    if (!Load(f)) {
        MessageDlg(QStringLiteral("Error reading label template file!"), mtError, mbOK);
        return false;
    }
    return true;
}

bool TLabelRec::SaveLabel(const QString &fName, QString *error) const
{
    QFile f(fName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !Store(f)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QStringList TLabelRec::OverlongValues() const
{
    QStringList out;
    const auto check = [&](const QString &field, const QString &v, bool viaCodePage = true) {
        // Measures the text as Store encodes it but without the cut: 255 bytes pass, 256 are
        // reported. Header and footer lines pass false, since they skip the code page.
        const QString t = viaCodePage ? throughCodePage(v) : v;
        if (t.toUtf8().size() > 255)
            out << field;
    };
    check(QStringLiteral("name"), name);
    for (const QString &e : fields)
        check(QStringLiteral("field ") + e.left(20), e);
    for (const QString &e : HFText)
        check(QStringLiteral("header/footer line ") + e.left(20), e, false);
    const QList<QPair<const char *, const QString *>> plain = {
        {"label type", &averyName},       {"logo", &LogoName},
        {"body font", &fontName},         {"barcode font", &Bar_Font},
        {"picture width", &PictureWidth}, {"custom view", &SQL},
        {"query", &HiddenQuery}};
    for (const auto &p : plain)
        check(QLatin1String(p.first), *p.second);
    return out;
}

QString TLabelRec::GetFieldAttr(int n) const
{
    // An index without an entry reads as four blanks, which the getters below turn into
    // left-justified plain text.
    return n >= 0 && n < FieldAttr.size() ? FieldAttr[n] : Blank4;
}

void TLabelRec::InsertAttr(int n, const QString &s)
{
    // n equal to the size is allowed and appends; other indexes outside the list are ignored.
    if (n >= 0 && n <= FieldAttr.size())
        FieldAttr.insert(n, s);
}

void TLabelRec::DeleteAttr(int n)
{
    if (n >= 0 && n < FieldAttr.size())
        FieldAttr.removeAt(n);
}

QChar TLabelRec::GetFieldJust(int n) const
{
    const QString a = GetFieldAttr(n);
    if (!a.isEmpty() && (a[0] == QLatin1Char('C') || a[0] == QLatin1Char('R')))
        return a[0];
    return QLatin1Char('L');
}

QChar TLabelRec::GetFieldBold(int n) const
{
    const QString a = GetFieldAttr(n);
    return a.size() > 1 && a[1] == QLatin1Char('B') ? QLatin1Char('B') : QLatin1Char(' ');
}

QChar TLabelRec::GetFieldItalic(int n) const
{
    const QString a = GetFieldAttr(n);
    return a.size() > 2 && a[2] == QLatin1Char('I') ? QLatin1Char('I') : QLatin1Char(' ');
}

QChar TLabelRec::GetFieldUnderline(int n) const
{
    const QString a = GetFieldAttr(n);
    return a.size() > 3 && a[3] == QLatin1Char('U') ? QLatin1Char('U') : QLatin1Char(' ');
}

void TLabelRec::setAttr(int n, int pos, QChar c)
{
    if (n < 0)
        return;
    // Fills the gap up to n with blank entries: with one entry and n = 3, three are added.
    while (FieldAttr.size() <= n)
        FieldAttr << Blank4;
    QString &a = FieldAttr[n];
    while (a.size() < 4)
        a += QLatin1Char(' ');
    a[pos] = c;
}
