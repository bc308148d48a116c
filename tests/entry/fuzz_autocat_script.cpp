// Random scripts over random pages for the script interpreter: runs for the
// given seconds (default 60) and fails only by crashing or hanging. Scripts
// are built from the language's keywords, commands and operators so that
// most lines parse; pages mix markup, percent escapes and odd line ends.
#include "Script.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace {

// Opening calls, commas and closing brackets are separate pieces, so calls also come out nested,
// cut short or with the wrong number of arguments. The large numbers and -1 probe counts and
// positions at their limits.
const char *const Pieces[] = {
    "$find(",
    "$finduntil(",
    "$gotop()",
    "$goend()",
    "$skiptonewline()",
    "$skipby(",
    "$eof()",
    "$setbookmark()",
    "$gotobookmark()",
    "$clearbookmark()",
    "$copyuntil(",
    "$copycount(",
    "$copyuntilnewln()",
    "$copyuntilnewln1()",
    "$uppercase(",
    "$lowercase(",
    "$ltrim(",
    "$rtrim(",
    "$length(",
    "$substr(",
    "$delstring(",
    "$struntil(",
    "$strfromuntil(",
    "$strfromuntil2(",
    "$strdelhtml(",
    "$strdelmarc(",
    "$replacespecial(",
    "$replacestr(",
    "$replaceallstr(",
    "$addstring(",
    "$findstr(",
    "$assignhex(",
    "$newline()",
    "$addnum(",
    "$subtractnum(",
    "$lastfound()",
    "$hextodec(",
    "$exit()",
    "$break()",
    "while (",
    "endwhile",
    "if (",
    "else",
    "endif",
    "#a=",
    "#b=",
    "#defurl=",
    "#a",
    "#b",
    ")",
    ",",
    "=",
    "<",
    ">",
    "<>",
    "%41",
    "<b>",
    "</b>",
    "-1",
    "0x7fffffff",
    "2147483647",
    "\"\"",
    " ",
    "\t",
    "//",
    "def #a #b",
    "x",
    "1",
    "0",
};
// Cut-off escapes ("%" and "%4") stand beside a whole one, and all three line endings occur.
const char *const PagePieces[] = {"<h1>", "</h1>", "<b>", "%",    "%4",    "%41", "&nbsp;",
                                  "\r\n", "\n",    "\r",  "\x1a", "title", ",",   ";",
                                  "a",    "1",     " ",   "\t",   "<",     ">",   "0306406152"};

// Joins 0 to maxPieces - 1 pieces, so the result may be empty; maxPieces must be above 0, as it is
// the divisor. With `lines`, about one piece in four ends its line. About one in fifty is followed
// by an arbitrary byte, which may be zero.
QByteArray randomText(std::mt19937 &rng, const char *const *pieces, size_t count, int maxPieces, bool lines)
{
    QByteArray out;
    const int n = int(rng() % unsigned(maxPieces));
    for (int i = 0; i < n; ++i) {
        out += pieces[rng() % count];
        if (lines && rng() % 4 == 0)
            out += '\n';
        if (rng() % 50 == 0)
            out += char(rng() % 256);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number converts to 0, and the loop then runs no case.
    const qint64 seconds = argc > 1 ? QByteArray(argv[1]).toLongLong() : 60;
    // A crash skips the destructor, so the script and page of the failing case stay on disk.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.txt")),
                  page = dir.filePath(QStringLiteral("p.htm"));
    // The same seed repeats the same sequence of cases; how far it gets depends on the time
    // allowed.
    std::mt19937 rng(argc > 2 ? unsigned(QByteArray(argv[2]).toUInt()) : 12345u);
    QElapsedTimer t;
    t.start();
    qint64 cases = 0;
    // The time is checked between cases, so a hang shows as a run that does not end.
    while (t.elapsed() < seconds * 1000) {
        QFile s(script), p(page);
        s.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The header declares the variables the pieces refer to, so assignments to them can take
        // effect.
        s.write("def #a #b #title245\ndef #defurl\n" + randomText(rng, Pieces, std::size(Pieces), 60, true));
        s.close();
        p.open(QIODevice::WriteOnly | QIODevice::Truncate);
        p.write(randomText(rng, PagePieces, std::size(PagePieces), 400, false));
        p.close();
        // A new interpreter for each case keeps variables and bookmarks from carrying over.
        TScript sc;
        sc.ScriptFile = script;
        sc.InputFile = page;
        // Callers stop after their own bound when a script breaks forever.
        for (int run = 0; run < 50; ++run) {
            sc.Process();
            (void)sc.ItemFound();
            if (sc.IsFinished())
                break;
        }
        ++cases;
    }
    std::printf("%lld cases in %lld s\n", cases, seconds);
    return 0;
}
