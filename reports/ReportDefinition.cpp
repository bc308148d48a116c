/*
 * Turns a TReportDefinition into an ini file and back, one key per member, with [Fields] holding a
 * line per report column. Writing works on the ini already at the path, while reading fills a
 * fresh struct. The two functions share the section names and the coding of flags as 1 or 0, so a
 * key added to one has to be added to the other under the same section. The last two functions do
 * a separate job: one splits the group header text into names, the other joins names into such
 * text.
 */
#include "ReportDefinition.h"

#include "IniFiles.h"

namespace {
// Inside the functions below a bare Title or Fields is the section name; the member of the same
// name is reached through def or d.
const QString Fields = QStringLiteral("Fields"), OrderGroup = QStringLiteral("OrderGroup"),
              Options = QStringLiteral("Options"), Page = QStringLiteral("Page"),
              Fonts = QStringLiteral("Fonts"), Title = QStringLiteral("Title"),
              Advanced = QStringLiteral("Advanced");

// The reader tests for exactly these texts: 1 reads back as true and anything else as false.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// def stands in for a missing key, not for a bad value: text that is not an integer gives 0. A
// missing Alignment therefore reads as 1, while Alignment=x reads as 0.
int number(const TMemIniFile &ini, const QString &s, const QString &k, const QString &def)
{
    bool ok = false;
    const int v = ini.ReadString(s, k, def).toInt(&ok);
    return ok ? v : 0;
}
} // namespace

void WriteReportDefinition(const QString &path, const TReportDefinition &def)
{
    TMemIniFile ini(path);
    // The section is emptied first, or columns that are no longer in def would stay in the file.
    // The other sections are updated key by key.
    ini.EraseSection(Fields);
    QStringList seen;
    for (const auto &f : def.Fields) {
        // The mark is taken off for the duplicate test, so TITLE followed by "+ title" counts as
        // one column and the second entry is skipped. The key itself is written with its mark,
        // which the reader hands back as part of the caption.
        const QString column = f.first.startsWith(QLatin1String("+ ")) ? f.first.mid(2) : f.first;
        if (seen.contains(column, Qt::CaseInsensitive))
            continue; // a column is stored once, at its first entry
        seen << column;
        ini.WriteString(Fields, f.first, f.second);
    }
    ini.WriteString(OrderGroup, QStringLiteral("OrderBy"), def.OrderBy);
    ini.WriteString(OrderGroup, QStringLiteral("Group"), flag(def.Group));
    ini.WriteString(OrderGroup, QStringLiteral("Summary"), flag(def.Summary));
    ini.WriteString(OrderGroup, QStringLiteral("GroupByHeader"), def.GroupByHeader);
    ini.WriteString(Options, QStringLiteral("FieldNames"), QString::number(def.FieldNames));
    ini.WriteString(Options, QStringLiteral("Layout"), QString::number(def.Layout));
    ini.WriteString(Options, QStringLiteral("Grid"), QString::number(def.Grid));
    ini.WriteString(Options, QStringLiteral("Units"), QString::number(def.Units));
    ini.WriteString(Options, QStringLiteral("Total"), QString::number(def.Total));
    ini.WriteString(Page, QStringLiteral("LMargin"), def.LMargin);
    ini.WriteString(Page, QStringLiteral("RMargin"), def.RMargin);
    ini.WriteString(Page, QStringLiteral("TMargin"), def.TMargin);
    ini.WriteString(Page, QStringLiteral("BMargin"), def.BMargin);
    ini.WriteString(Page, QStringLiteral("PgWidth"), def.PgWidth);
    ini.WriteString(Page, QStringLiteral("PgHeight"), def.PgHeight);
    ini.WriteString(Page, QStringLiteral("PageSize"), QString::number(def.PageSize));
    ini.WriteString(Page, QStringLiteral("Orientation"), QString::number(def.Orientation));
    // Empty font settings are stored as Tahoma, Regular and 10, so a definition with empty font
    // members does not come back the same.
    ini.WriteString(Fonts, QStringLiteral("FontName"),
                    def.FontName.isEmpty() ? QStringLiteral("Tahoma") : def.FontName);
    ini.WriteString(Fonts, QStringLiteral("FontStyle"),
                    def.FontStyle.isEmpty() ? QStringLiteral("Regular") : def.FontStyle);
    ini.WriteString(Fonts, QStringLiteral("FontSize"),
                    def.FontSize.isEmpty() ? QStringLiteral("10") : def.FontSize);
    // An empty colour adds no key to a file without one. When the key is there it must be
    // overwritten, or the old colour would return at the next read.
    if (!def.FontColor.isEmpty() || ini.ValueExists(Fonts, QStringLiteral("FontColor")))
        ini.WriteString(Fonts, QStringLiteral("FontColor"), def.FontColor);
    ini.WriteString(Title, QStringLiteral("Title"), def.Title);
    ini.WriteString(Title, QStringLiteral("TitleOpt"), QString::number(def.TitleOpt));
    ini.WriteString(Title, QStringLiteral("PageNo"), QString::number(def.PageNo));
    ini.WriteString(Advanced, QStringLiteral("SQL"), flag(def.SQL));
    ini.WriteString(Advanced, QStringLiteral("HiddenQuery"), def.HiddenQuery);
    ini.WriteString(Advanced, QStringLiteral("SQLQuery"), def.SQLQuery);
    ini.WriteString(OrderGroup, QStringLiteral("GroupNewPage"), flag(def.GroupNewPage));
    ini.WriteString(Options, QStringLiteral("PictureWidth"), def.PictureWidth);
    ini.WriteString(Title, QStringLiteral("Bold"), flag(def.Bold));
    ini.WriteString(Title, QStringLiteral("Italic"), flag(def.Italic));
    ini.WriteString(Title, QStringLiteral("Underlined"), flag(def.Underlined));
    ini.WriteString(Title, QStringLiteral("Alignment"), QString::number(def.Alignment));
    // Puts the collected changes into the file; without this call they would be lost with ini.
    ini.UpdateFile();
}

TReportDefinition ReadReportDefinition(const QString &path)
{
    const TMemIniFile ini(path);
    TReportDefinition d;
    // Each line is split at its first "=": TITLE=2.5 gives TITLE and 2.5, and nothing after the
    // sign gives an empty width. A line without the sign is skipped. The lines' order becomes the
    // order of the fields.
    for (const QString &line : ini.ReadSectionValues(Fields)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            d.Fields.append({line.left(eq), line.mid(eq + 1)});
    }
    d.OrderBy = ini.ReadString(OrderGroup, QStringLiteral("OrderBy"), {});
    d.Group = ini.ReadString(OrderGroup, QStringLiteral("Group"), {}) == QLatin1String("1");
    d.Summary = ini.ReadString(OrderGroup, QStringLiteral("Summary"), {}) == QLatin1String("1");
    d.GroupByHeader = ini.ReadString(OrderGroup, QStringLiteral("GroupByHeader"), {});
    d.GroupNewPage = ini.ReadString(OrderGroup, QStringLiteral("GroupNewPage"), {}) == QLatin1String("1");
    d.FieldNames = number(ini, Options, QStringLiteral("FieldNames"), QStringLiteral("0"));
    d.Layout = number(ini, Options, QStringLiteral("Layout"), QStringLiteral("0"));
    d.Grid = number(ini, Options, QStringLiteral("Grid"), QStringLiteral("0"));
    d.Units = number(ini, Options, QStringLiteral("Units"), QStringLiteral("0"));
    d.Total = number(ini, Options, QStringLiteral("Total"), QStringLiteral("0"));
    d.PictureWidth = ini.ReadString(Options, QStringLiteral("PictureWidth"), {});
    // These defaults repeat the struct's initialisers, so a file without [Page] gives the same
    // page as a new definition: 8.5 by 11 with margins of 0.
    d.LMargin = ini.ReadString(Page, QStringLiteral("LMargin"), QStringLiteral("0"));
    d.RMargin = ini.ReadString(Page, QStringLiteral("RMargin"), QStringLiteral("0"));
    d.TMargin = ini.ReadString(Page, QStringLiteral("TMargin"), QStringLiteral("0"));
    d.BMargin = ini.ReadString(Page, QStringLiteral("BMargin"), QStringLiteral("0"));
    d.PgWidth = ini.ReadString(Page, QStringLiteral("PgWidth"), QStringLiteral("8.5"));
    d.PgHeight = ini.ReadString(Page, QStringLiteral("PgHeight"), QStringLiteral("11"));
    d.PageSize = number(ini, Page, QStringLiteral("PageSize"), QStringLiteral("0"));
    d.Orientation = number(ini, Page, QStringLiteral("Orientation"), QStringLiteral("0"));
    d.FontName = ini.ReadString(Fonts, QStringLiteral("FontName"), {});
    d.FontStyle = ini.ReadString(Fonts, QStringLiteral("FontStyle"), {});
    d.FontSize = ini.ReadString(Fonts, QStringLiteral("FontSize"), {});
    d.FontColor = ini.ReadString(Fonts, QStringLiteral("FontColor"), {});
    d.Title = ini.ReadString(Title, QStringLiteral("Title"), {});
    d.TitleOpt = number(ini, Title, QStringLiteral("TitleOpt"), QStringLiteral("0"));
    d.PageNo = number(ini, Title, QStringLiteral("PageNo"), QStringLiteral("0"));
    d.Bold = ini.ReadString(Title, QStringLiteral("Bold"), {}) == QLatin1String("1");
    d.Italic = ini.ReadString(Title, QStringLiteral("Italic"), {}) == QLatin1String("1");
    d.Underlined = ini.ReadString(Title, QStringLiteral("Underlined"), {}) == QLatin1String("1");
    d.Alignment = number(ini, Title, QStringLiteral("Alignment"), QStringLiteral("1"));
    d.SQL = ini.ReadString(Advanced, QStringLiteral("SQL"), QStringLiteral("0")) == QLatin1String("1");
    d.HiddenQuery = ini.ReadString(Advanced, QStringLiteral("HiddenQuery"), {});
    d.SQLQuery = ini.ReadString(Advanced, QStringLiteral("SQLQuery"), {});
    return d;
}

// A comma followed by a blank ends a name; a blank with no comma before it belongs to the name.
// "ITEM TYPE, IDNO, " gives ITEM TYPE and IDNO. Empty text gives an empty list, and empty names
// are left out.
QStringList ParseGroupHeaderFields(const QString &text)
{
    QStringList names;
    if (text.isEmpty())
        return names;
    QString s = text;
    // A single name without a separator gets one, so the loop closes it like the others.
    if (!s.contains(QLatin1String(", ")))
        s += QStringLiteral(", ");
    QString name;
    bool comma = false;
    for (const QChar c : s) {
        if (c == QLatin1Char(',')) {
            comma = true;
        } else if (c == QLatin1Char(' ') && comma) {
            if (!name.isEmpty())
                names << name;
            name.clear();
            comma = false;
        } else {
            name += c;
            comma = false;
        }
    }
    // Text that lost its final blank ends on the comma, with the last name still waiting to be
    // taken.
    if (comma && !name.isEmpty())
        names << name;
    return names;
}

// The separator also follows the last name, because the parser needs it to close that name. An
// empty list gives empty text, which parses back to an empty list.
QString GroupHeaderText(const QStringList &names)
{
    QString s;
    for (const QString &n : names)
        s += n + QStringLiteral(", ");
    return s;
}
