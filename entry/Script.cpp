/*
 * Runs a line-based script that picks values out of a text file and keeps them in named variables.
 * Process reads the declarations with GetVariables, then feeds the script's lines one by one to
 * dispatch, which handles the while and if blocks itself and hands other statements to callCommand
 * or assign. The input commands share one reading position: CurrentLine, the 1-based CurrentNdx in
 * it and the line count LineNdx. A script that ends with break leaves the input open, so the next
 * Process call goes on from that position; any other end closes it.
 */
#include "Script.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <optional>
#include <stdexcept>

namespace {

// Files are byte texts: one byte, one character.
QStringList readLines(const QString &path, qint64 maxBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open file");
    // Whatever lies beyond maxBytes is ignored, so the last line can be cut short.
    const QByteArray data = f.read(maxBytes);
    QStringList lines;
    qsizetype start = 0;
    // A closing newline adds no empty line: for "a\n" start becomes 2, the data size, and the loop
    // ends with one line.
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        qsizetype end = nl < 0 ? data.size() : nl;
        qsizetype stop = end;
        // A "\r" is dropped only in front of a "\n": "a\r\nb\r" gives "a" and "b\r".
        if (nl >= 0 && stop > start && data.at(stop - 1) == '\r')
            --stop;
        lines << QString::fromLatin1(data.constData() + start, stop - start);
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return lines;
}

// Plain ASCII only, so an accented letter or an underscore ends a variable name.
bool isAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Changes a to z only; the other Latin-1 letters that readLines can deliver stay as they are.
QString asciiUpper(QString s)
{
    for (QChar &c : s)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 32);
    return s;
}

QString asciiLower(QString s)
{
    for (QChar &c : s)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return s;
}

// 1-based position of sub in s, 0 when absent or sub is empty.
int pos(const QString &sub, const QString &s)
{
    // indexOf finds an empty text at index 0, which would count as a hit at position 1.
    if (sub.isEmpty())
        return 0;
    return int(s.indexOf(sub)) + 1;
}

bool isBlankOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanksTabsLeft(const QString &s)
{
    int i = 0;
    while (i < s.size() && isBlankOrTab(s.at(i)))
        ++i;
    return s.mid(i);
}

QString trimBlanksTabsRight(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlankOrTab(s.at(n - 1)))
        --n;
    return s.left(n);
}

QString trimSpaces(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && s.at(b - 1) == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

QString replaceNoCase(QString s, const QString &from, const QString &to)
{
    return s.replace(from, to, Qt::CaseInsensitive);
}

// Thrown when a run exceeds MaxStatements; Process catches it together with every other error.
struct ScriptAbort {};

} // namespace

// Accepts leading spaces, one sign and a "$", "0x" or "x" prefix for hex. Anything else left over,
// even a trailing space, makes it fail, and value then keeps what it had.
bool ScriptStrToInt(const QString &s, int &value)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        neg = s.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s.at(i) == QLatin1Char('0') &&
               (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    } else if (i < s.size() && (s.at(i) == QLatin1Char('x') || s.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    }
    if (i >= s.size())
        return false;
    quint64 v = 0;
    for (; i < s.size(); ++i) {
        const int d = hexValue(s.at(i));
        if (d < 0 || (!hex && d > 9))
            return false;
        v = v * (hex ? 16 : 10) + quint64(d);
        // Testing after each digit keeps v within 32 bits, so the next multiplication cannot
        // overflow 64 bits however long the text is.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        // Hex may fill all 32 bits and is then read as signed: "$FFFFFFFF" gives -1 and
        // "-$FFFFFFFF" gives 1.
        const qint32 w = qint32(quint32(v));
        value = neg ? qint32(0u - quint32(w)) : w;
        return true;
    }
    // The negative range is one larger: "-2147483648" is accepted, "2147483648" is not.
    if (neg ? v > 2147483648ull : v > 2147483647ull)
        return false;
    value = neg ? int(-qint64(v)) : int(v);
    return true;
}

// The state of one run.
struct TScript::Run {
    QStringList script;
    int scriptPos = 0;
    // The lines of the while loop being replayed, from which Process reads instead of script as
    // long as replaying is set.
    QStringList body;
    int bodyPos = 0;
    int passes = 0;
    bool replaying = false;
    QString loopCond;
    // condResult belongs to the latest if and matters only while thenPart or elsePart is set.
    bool thenPart = false, elsePart = false, condResult = false;
    // The answer of lastfound: "1" after a successful find, otherwise "0".
    QString found = QStringLiteral("0");
    bool exitFlag = false, breakFlag = false;
    // Replayed lines count each time, so this limits loops as well as long scripts.
    qint64 statements = 0;
};

TScript::TScript() = default;
TScript::~TScript() = default;

// Takes every "#name" from the lines that begin with "def" and gives it an empty value. Only the
// first such line adds to PublicVarCount: "def #title #author" followed by "def #tmp" gives three
// variables, two of them public.
void TScript::GetVariables()
{
    VariableNames.clear();
    VariableValues.clear();
    PublicVarCount = 0;
    if (ScriptFile.isEmpty() || !QFileInfo::exists(ScriptFile))
        return;
    QStringList lines;
    try {
        lines = readLines(ScriptFile, MaxInputBytes);
    } catch (...) {
        return;
    }
    bool first = true;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("//")) || !line.startsWith(QLatin1String("def")))
            continue;
        for (int i = 3; i < line.size(); ++i) {
            if (line.at(i) != QLatin1Char('#'))
                continue;
            int j = i + 1;
            while (j < line.size() && isAlnum(line.at(j)))
                ++j;
            if (j > i + 1) {
                VariableNames << line.mid(i + 1, j - i - 1);
                VariableValues << QString();
                if (first)
                    ++PublicVarCount;
            }
            // j stands on the first character after the name, and the loop's ++i goes there next,
            // so "#a#b" yields both names.
            i = j - 1;
        }
        first = false;
    }
}

// A value in "defurl" alone does not make an item; that name is compared with exact case here.
bool TScript::ItemFound() const
{
    for (int i = 0; i < VariableNames.size(); ++i)
        if (VariableNames.at(i) != QLatin1String("defurl") && !VariableValues.at(i).isEmpty())
            return true;
    return false;
}

// Ignores case and takes the first match, so of a name declared twice only the first value can be
// reached.
int TScript::varIndex(const QString &name) const
{
    for (int i = 0; i < VariableNames.size(); ++i)
        if (VariableNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TScript::varValue(const QString &name) const
{
    const int i = varIndex(name);
    return i < 0 ? QString() : VariableValues.at(i);
}

// An undeclared name and an empty variable look the same to the caller: both give an empty text.
QString TScript::Value(const QString &name) const
{
    return varValue(name);
}

// An assignment to a name that no def line declares is dropped without an error.
void TScript::setVar(const QString &name, const QString &value)
{
    const int i = varIndex(name);
    if (i >= 0)
        VariableValues[i] = value;
}

// ---- input ----

void TScript::openInput()
{
    // The whole input is held in memory, so going back to the top later is just a reset of
    // FInputPos.
    FInputLines = readLines(InputFile, MaxInputBytes);
    FInputPos = 0;
}

void TScript::reopenInput()
{
    FInputPos = 0;
}

void TScript::readNextLine()
{
    CurrentLine = atEnd() ? QString() : FInputLines.at(FInputPos++);
    // Counts even when no line is left, so the loop in GotoBookmark also ends for a bookmark set
    // behind the last line.
    ++LineNdx;
}

QString TScript::restOfLine() const
{
    // Positions 0 and 1 both give the whole line; a position behind the end gives an empty text.
    return CurrentNdx < 2 ? CurrentLine : CurrentLine.mid(CurrentNdx - 1);
}

// Fetches the first line for a copy command that runs before anything was read, at the start or
// after gotop.
void TScript::ensureLine()
{
    if (LineNdx == 0 && CurrentLine.isEmpty()) {
        readNextLine();
        LineNdx = 1;
    }
}

void TScript::SetBookmark()
{
    CurrentNdx0 = CurrentNdx;
    LineNdx0 = LineNdx;
}

void TScript::GotoBookmark()
{
    // Zero means that no bookmark is set; one set before the first line was read counts as none
    // too.
    if (LineNdx0 == 0)
        return;
    // Another line is reached by reading again from the top until the count agrees; on the same
    // line only the position changes.
    if (LineNdx0 != LineNdx) {
        reopenInput();
        CurrentLine.clear();
        LineNdx = 0;
        while (LineNdx < LineNdx0)
            readNextLine();
    }
    CurrentNdx = CurrentNdx0;
}

void TScript::ClearBookmark()
{
    CurrentNdx0 = 0;
    LineNdx0 = 0;
}

QString TScript::normalise(QString s, bool trim) const
{
    // Trimming comes before decoding, so blanks that result from "%20" or "&nbsp;" survive at both
    // ends.
    if (trim)
        s = trimSpaces(s);
    if (HexToDec && s.contains(QLatin1Char('%'))) {
        QString out;
        out.reserve(s.size());
        for (int i = 0; i < s.size(); ++i) {
            const int d1 = s.at(i) == QLatin1Char('%') && i + 1 < s.size() ? hexValue(s.at(i + 1)) : -1;
            if (d1 < 0) {
                out += s.at(i);
                continue;
            }
            // Two hex digits give one character, "%41" becoming "A". With a single one, as in
            // "%4G", the character with code 4 is put out and "G" is kept. A "%" without a hex
            // digit, as in "100%", stays.
            const int d2 = i + 2 < s.size() ? hexValue(s.at(i + 2)) : -1;
            if (d2 >= 0) {
                out += QChar(d1 * 16 + d2);
                i += 2;
            } else {
                out += QChar(d1);
                i += 1;
            }
        }
        s = out;
    }
    return s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
}

// ---- one run ----

void TScript::Process()
{
    // Done before the files are checked, so the values of an earlier run are gone even when this
    // one returns at once.
    GetVariables();
    if (ScriptFile.isEmpty() || InputFile.isEmpty() || !QFileInfo::exists(ScriptFile) ||
        !QFileInfo::exists(InputFile))
        return;
    Run r;
    try {
        HexToDec = true;
        r.script = readLines(ScriptFile, MaxInputBytes);
        // Skipped when the previous run ended with break: reading position and bookmark carry on
        // while the variables start empty. A script that breaks after one record can thus be run
        // again for the next.
        if (!FIsInputFileOpen) {
            openInput();
            FIsInputFileOpen = true;
            CurrentLine.clear();
            CurrentNdx = 1;
            LineNdx = 0;
            CurrentNdx0 = 0;
            LineNdx0 = 0;
            DefUrl.clear();
        }
        for (;;) {
            if (r.exitFlag || r.breakFlag)
                break;
            QString line;
            const bool fromBody = r.replaying;
            if (fromBody) {
                // Taken as a copy, because dispatch may clear r.body while it works on this line.
                line = r.body.at(r.bodyPos++);
            } else {
                if (r.scriptPos >= r.script.size())
                    break;
                line = r.script.at(r.scriptPos++);
                if (line.startsWith(QLatin1String("def ")))
                    continue;
            }
            if (++r.statements > MaxStatements)
                throw ScriptAbort();
            dispatch(r, line);
            // After the body's last line: the next pass while the condition holds.
            if (fromBody && r.replaying && r.bodyPos >= r.body.size()) {
                ++r.passes;
                // passes is 1 after the first pass, so the body runs at most MaxLoopPasses times.
                // The limit is tested first because the condition may call a command such as find,
                // which moves the reading position.
                if (r.passes <= MaxLoopPasses - 1 && condition(r, r.loopCond)) {
                    r.bodyPos = 0;
                } else {
                    r.replaying = false;
                    r.body.clear();
                }
            }
        }
    } catch (...) {
        r.breakFlag = false; // an error ends the run and closes the input
    }
    DefUrl.clear();
    // The search starts behind the public variables, so a defurl on the first def line is not
    // used.
    for (int i = PublicVarCount; i < VariableNames.size(); ++i)
        if (VariableNames.at(i) == QLatin1String("defurl")) {
            DefUrl = VariableValues.at(i);
            break;
        }
    if (!r.breakFlag) {
        FIsInputFileOpen = false;
        FInputLines.clear();
        FInputPos = 0;
    }
}

namespace {
// The text between the first "(" and the last ")" of a line.
QString parenText(const QString &line)
{
    const qsizetype a = line.indexOf(QLatin1Char('('));
    // Taking the last parenthesis keeps the ones of a command inside the condition: "while
    // ($eof()=0)" gives "$eof()=0".
    const qsizetype b = line.lastIndexOf(QLatin1Char(')'));
    if (a < 0 || b <= a)
        return {};
    return line.mid(a + 1, b - a - 1);
}
} // namespace

void TScript::dispatch(Run &r, const QString &raw)
{
    if (raw.startsWith(QLatin1String("//")))
        return;
    // An empty line closes an if block just as endif does; a line of blanks is skipped below and
    // leaves the block open.
    if (raw.isEmpty()) {
        r.thenPart = r.elsePart = false;
        return;
    }
    const QString line = trimBlanksTabsLeft(raw);
    if (line.isEmpty())
        return;
    if (line.startsWith(QLatin1String("while"))) {
        const QString cond = parenText(line);
        const bool holds = condition(r, cond);
        r.replaying = false;
        r.body.clear();
        // The body is taken out of the script even when the condition is false, so that the run
        // goes on behind the loop.
        while (r.scriptPos < r.script.size()) {
            const QString b = r.script.at(r.scriptPos++);
            // The first line with endwhile in its first column closes the body, whichever while it
            // was meant for, so loops cannot be nested.
            if (b.startsWith(QLatin1String("endwhile")))
                break;
            r.body << b;
        }
        if (holds && !r.body.isEmpty()) {
            r.loopCond = cond;
            r.replaying = true;
            r.passes = 0;
            r.bodyPos = 0;
        } else {
            r.body.clear();
        }
        return;
    }
    if (line == QLatin1String("endwhile")) {
        r.replaying = false;
        r.body.clear();
        return;
    }
    if (line == QLatin1String("endif")) {
        r.thenPart = r.elsePart = false;
        return;
    }
    if (line.startsWith(QLatin1String("else"))) {
        r.elsePart = true;
        r.thenPart = false;
        return;
    }
    if (line.startsWith(QLatin1String("if"))) {
        // There is one condResult and no stack, so an if inside another block replaces the outer
        // result.
        r.thenPart = true;
        r.condResult = condition(r, parenText(line));
        return;
    }
    // Stands after the block words, which have to be seen in a skipped branch too; otherwise else
    // and endif could not end the skipping.
    if ((r.thenPart && !r.condResult) || (r.elsePart && r.condResult))
        return;
    if (line.startsWith(QLatin1Char('$')))
        callCommand(r, line);
    else if (line.startsWith(QLatin1Char('#')))
        assign(r, line);
}

void TScript::assign(Run &r, const QString &line)
{
    int i = 1;
    while (i < line.size() && isAlnum(line.at(i)))
        ++i;
    const QString name = line.mid(1, i - 1);
    // Text between the name and "=" is passed over, so "#a =1" and "#a=1" assign alike.
    const qsizetype eq = line.indexOf(QLatin1Char('='), i);
    if (name.isEmpty() || eq < 0)
        return;
    qsizetype k = eq + 1;
    while (k < line.size() && isBlankOrTab(line.at(k)))
        ++k;
    const QString rest = line.mid(k);
    QString value;
    // The whole rest counts as the name, so a trailing blank makes it an unknown variable and the
    // value empty.
    if (rest.startsWith(QLatin1Char('#')))
        value = varValue(rest.mid(1));
    else if (rest.startsWith(QLatin1Char('$')))
        value = callCommand(r, rest);
    else
        value = rest;
    if (value == QLatin1String("\"\""))
        value.clear();
    setVar(name, value);
}

// Nothing is trimmed here: in a condition "#n =1" the name looked up is "n " with its blank, which
// no variable has, so the left side is empty.
QString TScript::operand(Run &r, const QString &text)
{
    if (text.startsWith(QLatin1Char('#')))
        return varValue(text.mid(1));
    if (text.startsWith(QLatin1Char('$')))
        return callCommand(r, text);
    return text;
}

bool TScript::condition(Run &r, const QString &text)
{
    qsizetype p = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>')) {
            p = i;
            break;
        }
    }
    // A condition without an operator, or with nothing before it, is false; this also covers an if
    // or while line without parentheses.
    if (p <= 0)
        return false;
    const QString leftText = text.left(p);
    QString op(text.at(p));
    if (text.at(p) == QLatin1Char('<') && p + 1 < text.size() && text.at(p + 1) == QLatin1Char('>'))
        op = QStringLiteral("<>");
    const QString rightText = text.mid(p + op.size());
    const QString a = operand(r, leftText);
    // An empty right side stands for an empty text, so "#title<>" asks whether title has a value.
    const QString b = rightText.isEmpty() ? QString() : operand(r, rightText);
    int cmp;
    int x, y;
    // Two numbers compare by value, so 10 is greater than 9, whereas the text "10" sorts before
    // "9". As soon as one side is not a number, both are compared as texts, with case.
    if (ScriptStrToInt(a, x) && ScriptStrToInt(b, y))
        cmp = x < y ? -1 : (x > y ? 1 : 0);
    else
        cmp = QString::compare(a, b, Qt::CaseSensitive);
    if (op == QLatin1String("="))
        return cmp == 0;
    if (op == QLatin1String("<>"))
        return cmp != 0;
    if (op == QLatin1String("<"))
        return cmp < 0;
    return cmp > 0;
}

namespace {
// k1 to k4 have the values 1 to 4, which callCommand passes on as the number of arguments, so
// their order must stay. Commands of kind kOwn split their argument text themselves; for kNone it
// is ignored.
enum Kind { kNone, k1, k2, k3, k4, kOwn };
struct CommandDef {
    const char *name;
    Kind kind;
};
// A working command needs a row here and a branch in inputCommand, textCommand or otherCommand.
// Its kind must cover the highest a.at() index the branch uses, since the list is filled to
// exactly that length.
const CommandDef commandTable[] = {
    {"find", k1},
    {"finduntil", k1},
    {"gotop", kNone},
    {"goend", kNone},
    {"skiptonewline", kNone},
    {"skipby", k1},
    {"eof", kNone},
    {"setbookmark", kNone},
    {"gotobookmark", kNone},
    {"clearbookmark", kNone},
    {"copyuntil", k1},
    {"copycount", k1},
    {"copyuntilnewln", kNone},
    {"copyuntilnewln1", kNone},
    {"uppercase", k1},
    {"lowercase", k1},
    {"ltrim", k1},
    {"rtrim", k1},
    {"length", k1},
    {"substr", kOwn},
    {"delstring", kOwn},
    {"struntil", kOwn},
    {"strfromuntil", k3},
    {"strfromuntil2", k4},
    {"strdelhtml", k1},
    {"strdelmarc", k4},
    {"replacespecial", k1},
    {"replacestr", k3},
    {"replaceallstr", k3},
    {"addstring", k2},
    {"findstr", k2},
    {"assignhex", k1},
    {"newline", kNone},
    {"date", kNone},
    {"time", kNone},
    {"addnum", k2},
    {"subtractnum", k2},
    {"lastfound", kNone},
    {"hextodec", k1},
    {"exit", kNone},
    {"break", kNone},
    {"open_out_file", kNone},
    {"writestr_out_file", k1},
    {"writeln_out_file", kNone},
    {"close_out_file", kNone},
};

// Splits at the first n-1 commas; false when there are fewer.
bool splitArgs(const QString &text, int n, QStringList &out)
{
    out.clear();
    qsizetype start = 0;
    for (int i = 0; i < n - 1; ++i) {
        const qsizetype c = text.indexOf(QLatin1Char(','), start);
        if (c < 0)
            return false;
        out << text.mid(start, c - start);
        start = c + 1;
    }
    // The last argument keeps its commas: "a,b,x, y" with n = 3 gives "a", "b" and "x, y".
    out << text.mid(start);
    return true;
}

QString strFromUntil(const QString &f, const QStringList &untils, const QString &t)
{
    const int pf = pos(f, t);
    if (pf == 0)
        return {};
    const QString after = t.mid(pf - 1 + f.size());
    // The order of the list decides, not the position in the text: a second end text is tried only
    // when the first is absent. With "[" and "]" the text "a[b]c" gives "b".
    for (const QString &u : untils) {
        const int pu = pos(u, after);
        if (pu > 0)
            return after.left(pu - 1);
    }
    return {};
}
} // namespace

QString TScript::callCommand(Run &r, const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('), 1);
    const QString name = open < 0 ? text.mid(1) : text.mid(1, open - 1);
    const CommandDef *def = nullptr;
    // Found in any spelling of upper and lower case; the branches then compare with the table's
    // own lower-case name, so they can be exact.
    for (const CommandDef &d : commandTable)
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) {
            def = &d;
            break;
        }
    if (!def)
        return {};
    QString argText;
    if (open >= 0) {
        // Up to the last parenthesis, so "$addstring((a),b)" passes "(a),b". Without a closing one
        // the argument text stays empty.
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (close > open)
            argText = text.mid(open + 1, close - open - 1);
    }
    QStringList a;
    switch (def->kind) {
    case k1:
    case k2:
    case k3:
    case k4:
        if (!splitArgs(argText, int(def->kind), a))
            return {};
        // Values are put in after the split, so a comma inside a variable's value does not
        // separate arguments.
        for (QString &s : a)
            s = argValue(s);
        break;
    default:
        break;
    }
    const QLatin1String n(def->name);
    // An empty optional means that the command belongs to another group, while an optional holding
    // an empty text is a finished result. That is why the branches return QString() and not {}.
    if (std::optional<QString> out = inputCommand(r, n, a))
        return *out;
    if (std::optional<QString> out = textCommand(n, a, argText))
        return *out;
    return otherCommand(r, n, a);
}

// An argument that names a variable ("#name") stands for its value.
QString TScript::argValue(const QString &s) const
{
    return s.startsWith(QLatin1Char('#')) ? varValue(s.mid(1)) : s;
}

// Commands that read or move in the input; nothing when n is none of them.
std::optional<QString> TScript::inputCommand(Run &r, QLatin1String n, const QStringList &a)
{
    if (n == QLatin1String("find"))
        return cmdFind(r, a.at(0));
    if (n == QLatin1String("finduntil")) {
        // Stays in force for later finds until it is set again; an empty argument switches it off.
        FindUntil = a.at(0);
        return QString();
    }
    if (n == QLatin1String("gotop")) {
        // An empty line with LineNdx 0 is the state in which find and the copy commands fetch the
        // first line.
        CurrentLine.clear();
        CurrentNdx = 1;
        LineNdx = 0;
        reopenInput();
        return QString();
    }
    if (n == QLatin1String("goend")) {
        while (!atEnd())
            readNextLine();
        // Leaves the position on the last character, where eof already answers "1".
        CurrentNdx = int(CurrentLine.size());
        return QString();
    }
    if (n == QLatin1String("skiptonewline")) {
        readNextLine();
        CurrentNdx = 1;
        return QString();
    }
    if (n == QLatin1String("skipby")) {
        cmdSkipBy(a.at(0));
        return QString();
    }
    if (n == QLatin1String("eof"))
        return atEnd() && (CurrentLine.isEmpty() || CurrentNdx >= CurrentLine.size()) ? QStringLiteral("1")
                                                                                      : QStringLiteral("0");
    if (n == QLatin1String("setbookmark")) {
        SetBookmark();
        return QString();
    }
    if (n == QLatin1String("gotobookmark")) {
        GotoBookmark();
        return QString();
    }
    if (n == QLatin1String("clearbookmark")) {
        ClearBookmark();
        return QString();
    }
    if (n == QLatin1String("copyuntil"))
        return cmdCopyUntil(a.at(0));
    if (n == QLatin1String("copycount"))
        return cmdCopyCount(a.at(0));
    if (n == QLatin1String("copyuntilnewln"))
        return cmdCopyUntilNewLn(false);
    if (n == QLatin1String("copyuntilnewln1"))
        return cmdCopyUntilNewLn(true);
    return std::nullopt;
}

// Commands on texts; nothing when n is none of them.
std::optional<QString> TScript::textCommand(QLatin1String n, const QStringList &a, const QString &argText)
{
    if (n == QLatin1String("uppercase"))
        return asciiUpper(a.at(0));
    if (n == QLatin1String("lowercase"))
        return asciiLower(a.at(0));
    if (n == QLatin1String("ltrim"))
        return trimBlanksTabsLeft(a.at(0));
    if (n == QLatin1String("rtrim"))
        return trimBlanksTabsRight(a.at(0));
    if (n == QLatin1String("length"))
        return QString::number(a.at(0).size());
    if (n == QLatin1String("substr")) {
        // Two arguments are text and length, three are text, start and length: "abcdef,2" gives
        // "ab" and "abcdef,2,3" gives "bcd".
        const qsizetype c1 = argText.indexOf(QLatin1Char(','));
        const QString s = argValue(c1 < 0 ? argText : argText.left(c1));
        const QString rest = c1 < 0 ? QString() : argText.mid(c1 + 1);
        const qsizetype c2 = rest.indexOf(QLatin1Char(','));
        const QString pText = argValue(c2 < 0 ? QString() : rest.left(c2));
        const QString nText = argValue(c2 < 0 ? rest : rest.mid(c2 + 1));
        int p = 0, cnt = 0;
        if (!ScriptStrToInt(pText, p))
            p = 0;
        if (!ScriptStrToInt(nText, cnt))
            cnt = 0;
        if (p < 1)
            p = 1;
        if (cnt <= 0 || p > s.size())
            return QString();
        return s.mid(p - 1, cnt);
    }
    if (n == QLatin1String("delstring")) {
        const qsizetype c = argText.indexOf(QLatin1Char(','));
        if (c < 0)
            return argText;
        // The text to delete is taken as written, while the second argument may name a variable.
        // Only its first occurrence is removed.
        const QString d = argText.left(c);
        QString t = argValue(argText.mid(c + 1));
        const int p = pos(d, t);
        if (p > 0)
            t.remove(p - 1, d.size());
        return t;
    }
    if (n == QLatin1String("struntil")) {
        const qsizetype c = argText.indexOf(QLatin1Char(','));
        if (c < 0)
            return QString();
        const QString d = argValue(argText.left(c));
        const QString t = argValue(argText.mid(c + 1));
        const int p = pos(d, t);
        return p > 0 ? t.left(p - 1) : QString();
    }
    if (n == QLatin1String("strfromuntil"))
        return strFromUntil(a.at(0), {a.at(1)}, a.at(2));
    if (n == QLatin1String("strfromuntil2"))
        return strFromUntil(a.at(0), {a.at(1), a.at(2)}, a.at(3));
    if (n == QLatin1String("strdelhtml")) {
        QString t = a.at(0);
        qsizetype mark = -1;
        for (qsizetype i = 0; i < t.size(); ++i) {
            // A later "<" replaces the mark, so in "a<b<i>c" only "<i>" goes and "a<bc" is left. A
            // "<" without a ">" stays.
            if (t.at(i) == QLatin1Char('<'))
                mark = i;
            else if (t.at(i) == QLatin1Char('>') && mark >= 0) {
                t.remove(mark, i - mark + 1);
                // Lets the loop go on with the character that moved into the gap: in "a<b>c" mark
                // is 1, i becomes 0 and the next step looks at "c".
                i = mark - 1;
                mark = -1;
            }
        }
        return t;
    }
    if (n == QLatin1String("strdelmarc")) {
        // Marker, end text, replacement and text: the text is cut before the end text, then each
        // marker goes together with the character after it. With "$", "^" and a blank,
        // "$aTitle$bSub^x" becomes " Title Sub".
        const QString &m = a.at(0), &e = a.at(1), &rep = a.at(2), &t = a.at(3);
        const int pe = pos(e, t);
        if (pe == 0)
            return t;
        QString s = t.left(pe - 1);
        if (m.isEmpty())
            return s;
        qsizetype from = 0;
        for (;;) {
            const qsizetype i = s.indexOf(m, from);
            if (i < 0)
                break;
            // Limits the length when the marker is the last thing in the text and no character
            // follows it.
            const qsizetype len = qMin<qsizetype>(m.size() + 1, s.size() - i);
            s.replace(i, len, rep);
            // Going on behind the replacement keeps the loop finite when the replacement itself
            // contains the marker.
            from = i + rep.size();
        }
        return s;
    }
    if (n == QLatin1String("replacespecial")) {
        // Because "&amp;" is replaced first, a doubly escaped "&amp;lt;" also ends up as "<".
        QString t = replaceNoCase(a.at(0), QStringLiteral("&amp;"), QStringLiteral("&"));
        t = replaceNoCase(t, QStringLiteral("&gt;"), QStringLiteral(">"));
        return replaceNoCase(t, QStringLiteral("&lt;"), QStringLiteral("<"));
    }
    if (n == QLatin1String("replacestr")) {
        // The new text comes first, then the old one: "x,b,abcb" gives "axcb".
        QString t = a.at(2);
        const int p = pos(a.at(1), t);
        if (p > 0)
            t.replace(p - 1, a.at(1).size(), a.at(0));
        return t;
    }
    if (n == QLatin1String("replaceallstr")) {
        QString t = a.at(2);
        // With an empty text to look for, Qt would insert the new one around every character.
        if (!a.at(1).isEmpty())
            t.replace(a.at(1), a.at(0));
        return t;
    }
    if (n == QLatin1String("addstring"))
        return a.at(0) + a.at(1);
    if (n == QLatin1String("findstr"))
        return QString::number(pos(a.at(0), a.at(1)));
    if (n == QLatin1String("assignhex")) {
        // At most 16 digits, which make eight characters: "4142" gives "AB". A single last digit
        // is dropped, and a pair that is not hex ends the result.
        const QString h = asciiLower(a.at(0)).left(16);
        QString out;
        for (int i = 0; i + 1 < h.size(); i += 2) {
            const int d1 = hexValue(h.at(i)), d2 = hexValue(h.at(i + 1));
            if (d1 < 0 || d2 < 0)
                break;
            out += QChar(d1 * 16 + d2);
        }
        return out;
    }
    return std::nullopt;
}

// Numbers, date and time, and the run's flags.
QString TScript::otherCommand(Run &r, QLatin1String n, const QStringList &a)
{
    if (n == QLatin1String("newline"))
        return QStringLiteral("\r\n");
    if (n == QLatin1String("date"))
        return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    if (n == QLatin1String("time"))
        return QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
    if (n == QLatin1String("addnum") || n == QLatin1String("subtractnum")) {
        int x, y;
        if (!ScriptStrToInt(a.at(0), x) || !ScriptStrToInt(a.at(1), y))
            return {};
        // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 plus 1
        // gives -2147483648.
        const quint32 v = n == QLatin1String("addnum") ? quint32(x) + quint32(y) : quint32(x) - quint32(y);
        return QString::number(qint32(v));
    }
    if (n == QLatin1String("lastfound"))
        return r.found;
    if (n == QLatin1String("hextodec")) {
        // Anything but "0" switches the decoding on. The choice lasts for this run, as Process
        // switches it on again at the next start.
        HexToDec = a.at(0) != QLatin1String("0");
        return {};
    }
    if (n == QLatin1String("exit")) {
        r.exitFlag = true;
        return {};
    }
    if (n == QLatin1String("break")) {
        r.breakFlag = true;
        return {};
    }
    return {}; // the output-file commands do nothing
}

QString TScript::cmdFind(Run &r, const QString &t)
{
    // Reset first, so that each way out without a hit leaves lastfound at "0".
    r.found = QStringLiteral("0");
    if (CurrentLine.isEmpty() && !atEnd())
        readNextLine();
    for (;;) {
        // Ends the search behind the last line; a last line that holds only the character 0x1A
        // counts as empty.
        if (atEnd() && (CurrentLine.isEmpty() || CurrentLine == QString(QChar(0x1A)))) {
            CurrentNdx = 0;
            CurrentLine.clear();
            return {};
        }
        const QString searched = restOfLine();
        const int p = pos(t, searched);
        if (p > 0) {
            // Moves to the character behind the hit: for "<b>" in "abc<b>x" from position 1, p is
            // 4 and 1 + 4 + 3 - 1 = 7, the "x".
            CurrentNdx = CurrentNdx + p + int(t.size()) - 1;
            r.found = QStringLiteral("1");
            return QStringLiteral("1");
        }
        // Looked at only when the line lacks t, so t wins when both are on it. The position then
        // stops on the stop text, not behind it.
        if (!FindUntil.isEmpty()) {
            const int q = pos(FindUntil, searched);
            if (q > 0) {
                CurrentNdx = CurrentNdx + q - 1;
                return {};
            }
        }
        CurrentNdx = 1;
        readNextLine();
    }
}

void TScript::cmdSkipBy(const QString &text)
{
    int n;
    if (!ScriptStrToInt(text, n))
        return;
    // Computed in 64 bits, so that adding the position to a count near the int limit cannot
    // overflow.
    qint64 N = n;
    for (;;) {
        if (CurrentLine.isEmpty()) {
            readNextLine();
            CurrentNdx = 1;
        }
        const qint64 L = CurrentLine.size(), c = CurrentNdx;
        if (N < L - c) {
            CurrentNdx = int(c + N);
            return;
        }
        N = N + c - L + 1;
        readNextLine();
        CurrentNdx = 1;
        if (atEnd())
            return;
    }
}

QString TScript::cmdCopyUntil(const QString &t)
{
    ensureLine();
    QString out;
    for (;;) {
        // A failed find leaves 0. restOfLine treats that like 1, but the sum below would come out
        // one too small.
        if (CurrentNdx == 0)
            CurrentNdx = 1;
        const QString rest = restOfLine();
        const int p = pos(t, rest);
        if (p > 0) {
            out += rest.left(p - 1);
            // The position stays on the first character of t, so that a following command still
            // sees it: in "Title: X<br>" from position 8, p is 2 and the new position is 9, the
            // "<".
            CurrentNdx = CurrentNdx + p - 1;
            break;
        }
        out += rest;
        if (!atEnd()) {
            readNextLine();
            // The line break becomes one blank, so words on two lines do not run together.
            out += QLatin1Char(' ');
            CurrentNdx = 1;
        }
        if (atEnd())
            break;
    }
    return normalise(out, true);
}

QString TScript::cmdCopyCount(const QString &text)
{
    int n;
    if (!ScriptStrToInt(text, n))
        return {};
    ensureLine();
    qint64 remaining = n;
    QString out;
    for (;;) {
        if (CurrentNdx == 0)
            CurrentNdx = 1;
        const qint64 L = CurrentLine.size(), c = CurrentNdx;
        if (L - c < remaining) {
            out += restOfLine();
            // Recounted from all that was collected, so the blanks put in for earlier line breaks
            // count as characters too.
            remaining = n - out.size();
            if (!atEnd()) {
                readNextLine();
                out += QLatin1Char(' ');
                --remaining;
                CurrentNdx = 1;
            }
        } else {
            // When the count ended exactly with the previous line, the joining blank has taken
            // remaining to -1, and mid() with -1 would copy the whole rest of the line.
            if (remaining > 0)
                out += CurrentLine.mid(c - 1, remaining);
            // The same -1 must not move the position in front of the new line: "abc" copied with a
            // count of 3 leaves it at 1 on the next line.
            CurrentNdx = int(c + qMax<qint64>(remaining, 0));
            break;
        }
        if (atEnd())
            break;
    }
    // Trimming and decoding come after the counting, so the result can be shorter than the count
    // asked for.
    return normalise(out, true);
}

QString TScript::cmdCopyUntilNewLn(bool keepBlanks)
{
    ensureLine();
    if (CurrentNdx == 0)
        CurrentNdx = 1;
    const QString taken = restOfLine();
    if (!atEnd()) {
        readNextLine();
        CurrentNdx = 1;
    } else if (keepBlanks) {
        // With no line left to fetch, emptying the current one makes eof answer "1" and a repeated
        // call return nothing. Without keepBlanks, line and position stay as they are.
        CurrentLine.clear();
    }
    return normalise(taken, !keepBlanks);
}
