// TDM: HTML record views, default pages and view templates.
#include "DataModule.h"

#include "IniFiles.h"
#include "RecordViews.h"
#include "UWebBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

namespace {
// Ends each line of the generated HTML. The style sheet text is the exception and uses CR LF.
const QChar CR = QLatin1Char('\r');

// Ends in a slash, so file and folder names can be appended directly. It holds style.css and a
// folder of templates for each database name.
QString viewFolder(const TDM &dm)
{
    return dm.LibraryDataFolder() + QStringLiteral("view/");
}

QString coverFolder(const TDM &dm)
{
    return dm.LibraryDataFolder() + QStringLiteral("cover_img/");
}

// A name from data or settings that must stay inside its folder.
bool safeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String("..") && name != QLatin1String(".");
}

// Returns the style sheet for default pages, or an empty text when there is none to read. The
// first call copies the general style sheet into the library's view folder; from then on that copy
// is used, so a library can change its own. A failed copy only means a page without styles.
QString styleText(const TDM &dm)
{
    const QString css = viewFolder(dm) + QStringLiteral("style.css");
    const QString fallback = CacheRoot() + QStringLiteral("style.css");
    if (!QFileInfo::exists(css) && QFileInfo::exists(fallback))
        QFile::copy(fallback, css);
    QFile f(css);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = DecodeTextFile(f.readAll());
    if (text.isEmpty())
        return {};
    // CR LF stands first in the pattern, so that it counts as one break and does not leave an
    // empty line between its two characters.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Adds one table row with the field's name and value. With a picture it also adds a third cell
// that spans ten rows, which is why defaultPage passes the picture only for the first row and puts
// at most ten rows in that table.
void row(QString &s, const TField *f, const QString &picture)
{
    s += QStringLiteral("<tr>") + CR;
    s += QStringLiteral("<td class=\"label\">") + f->FieldName().toHtmlEscaped() + QStringLiteral("</td>") +
         CR;
    // RenderViewValue turns the value into its HTML form, so the result goes in without another
    // escape. The field name is plain text and is escaped above.
    s += QStringLiteral("<td class=\"content\">") + RenderViewValue(f->AsString(), AppFolder) +
         QStringLiteral("</td>") + CR;
    if (!picture.isEmpty()) {
        s += QStringLiteral("<td class=\"contentimg\" rowspan=\"10\">") + CR;
        s += QStringLiteral("<div id=\"itemimage\"><img src=\"") + picture.toHtmlEscaped() +
             QStringLiteral("\"></div></td>") + CR;
    }
    s += QStringLiteral("</tr>") + CR;
}

// Builds a page for the current record of ds. With 13 fields, fields 0 to 9 stand beside the
// picture in the first table and fields 10 to 12 in a second one. Without an open data set or
// without records the page has an empty table. The unit details follow only when the main record
// exists.
QString defaultPage(const TDM &dm, TClientDataSet *ds, TClientDataSet *units, const QString &imgURL)
{
    QString s = QStringLiteral("<html> <head>") + CR;
    if (const QString css = styleText(dm); !css.isEmpty())
        s += QStringLiteral("<STYLE type=\"text/css\">") + CR + css + CR + QStringLiteral("</STYLE>") + CR;
    s += QStringLiteral("</head>") + CR + QStringLiteral("<body>") + CR + QStringLiteral("<table>") + CR;
    if (ds && ds->Active() && !ds->IsEmpty()) {
        const int n = ds->FieldCount();
        for (int i = 0; i < qMin(n, 10); ++i)
            row(s, ds->Fields(i), i == 0 ? imgURL : QString());
        if (n > 10) {
            // The rows past the picture's ten in a table of their own, not nested in the first.
            s += QStringLiteral("</table>") + CR + QStringLiteral("<table>") + CR;
            for (int i = 10; i < n; ++i)
                row(s, ds->Fields(i), QString());
        }
        // Only the current unit is shown, not a list of all of them.
        if (units && units->Active() && !units->IsEmpty()) {
            s += QStringLiteral("</table>") + CR;
            s += QStringLiteral("<h3 id=\"copyinfo\">Item Information</h3>") + CR;
            s += QStringLiteral("<table>") + CR;
            for (int i = 0; i < units->FieldCount(); ++i)
                row(s, units->Fields(i), QString());
        }
    }
    s += QStringLiteral("</table>") + CR + QStringLiteral("</body></html>") + CR;
    return s;
}

// Column number by the integer syntax of the templates: decimal digits, or
// "$" and up to eight hex digits (a 32-bit value, so it can be negative).
bool columnNumber(const QString &field, int &n)
{
    bool ok = false;
    // "$1F" gives 31. "$FFFFFFFF" fits in 32 bits but turns into -1, which the template code then
    // drops.
    if (field.startsWith(QLatin1Char('$'))) {
        const QString hex = field.mid(1);
        if (hex.isEmpty() || hex.size() > 8)
            return false;
        const uint v = hex.toUInt(&ok, 16);
        n = int(v);
        return ok;
    }
    // Checked by hand because toInt would also accept a sign or blanks around the digits. An empty
    // text passes this loop, but toInt then reports failure.
    for (QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // A number too large for an int makes this false, and the caller then treats the text as a
    // field name.
    n = field.toInt(&ok);
    return ok;
}

// Returns null for a missing or closed data set and for a number outside the columns, so a
// template may name a column that this database does not have.
const TField *fieldAt(const TClientDataSet *ds, int n)
{
    return ds && ds->Active() && n >= 0 && n < ds->FieldCount() ? ds->Fields(n) : nullptr;
}

// Null when the data set is missing or closed, as in fieldAt; otherwise the result of FindField.
const TField *fieldNamed(const TClientDataSet *ds, const QString &name)
{
    return ds && ds->Active() ? ds->FindField(name) : nullptr;
}

struct Marker {
    // Position of the marker's first character, or -1 when the line has none.
    qsizetype pos = -1;
    bool alt = false; // the "!!--" form
};

// Looks for body after either opening, without regard to case. The "<!--" form is tried first over
// the whole line, and the other only when that fails. Both openings are four characters long,
// which the caller uses to find where the body starts.
Marker findMarker(const QString &line, const QString &body)
{
    Marker m;
    m.pos = line.indexOf(QStringLiteral("<!--") + body, 0, Qt::CaseInsensitive);
    if (m.pos < 0) {
        m.pos = line.indexOf(QStringLiteral("!!--") + body, 0, Qt::CaseInsensitive);
        m.alt = m.pos >= 0;
    }
    return m;
}

// Where a marker ends: after the first ">" at or after the field's end in
// the "<!--" form (the rest of the line when there is none), right after
// the field in the "!!--" form.
qsizetype markerEnd(const QString &line, const Marker &m, qsizetype fieldEnd)
{
    if (m.alt)
        return fieldEnd;
    const qsizetype gt = line.indexOf(QLatin1Char('>'), fieldEnd);
    return gt < 0 ? line.size() : gt + 1;
}

// Lines of a template file, the last one included.
QStringList templateLines(const QString &fileName)
{
    // Throws when the file cannot be opened, so an unreadable template is reported and not shown
    // as an empty page.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()).toStdString());
    const QString text = DecodeTextFile(f.readAll());
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A line break at the end of the file leaves an empty last piece, which is not a line of the
    // template. An empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

// The common end point of the default views for items. The width has no name because the default
// page does not use it; the picture's size is left to the style sheet.
void TDM::BuildDefaultViewStr(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                              const QString &imgURL, int)
{
    s = defaultPage(*this, aDataSet, aCopiesDataSet, imgURL);
}

// The item page without unit details.
void TDM::GetDefaultViewStr(QString &s, TClientDataSet *aDataSet, const QString &imgURL)
{
    BuildDefaultViewStr(s, aDataSet, nullptr, imgURL, 0);
}

// Takes a width so that callers can treat it like GetViewStrFromTemplate1, but the page is the
// same as from GetDefaultViewStr.
void TDM::GetDefaultViewStr1(QString &s, TClientDataSet *aDataSet, const QString &imgURL, int aWidth)
{
    BuildDefaultViewStr(s, aDataSet, nullptr, imgURL, aWidth);
}

// Adds the details of the current record in aCopiesDataSet below the item.
void TDM::GetDefaultViewStrCopies(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                  const QString &imgURL)
{
    BuildDefaultViewStr(s, aDataSet, aCopiesDataSet, imgURL, 0);
}

void TDM::GetDefaultViewStrCopies1(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                   const QString &imgURL, int aWidth)
{
    BuildDefaultViewStr(s, aDataSet, aCopiesDataSet, imgURL, aWidth);
}

// A borrower has no units, so none are passed and the page holds only the record's own fields.
void TDM::GetDefaultViewStrPatron(QString &s, TClientDataSet *aDataSet, const QString &imgURL)
{
    s = defaultPage(*this, aDataSet, nullptr, imgURL);
}

// Fills a template without a picture: cover markers are removed and nothing takes their place.
void TDM::GetViewStrFromTemplate(QString &s, TClientDataSet *aDataSet, const QString &htmFileName)
{
    BuildViewStrFromTemplate(s, aDataSet, nullptr, htmFileName, QString(), 0);
}

// Here the width does count: above 0 it is written into the img tag that replaces a cover marker.
void TDM::GetViewStrFromTemplate1(QString &s, TClientDataSet *aDataSet, const QString &htmFileName,
                                  const QString &imgURL, int aWidth)
{
    BuildViewStrFromTemplate(s, aDataSet, nullptr, htmFileName, imgURL, aWidth);
}

// With the second data set given, markers that start with X can read the unit's fields, and names
// not found in the item are looked up there too.
void TDM::GetViewStrFromTemplateCopies(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                       const QString &htmFileName)
{
    BuildViewStrFromTemplate(s, aDataSet, aCopiesDataSet, htmFileName, QString(), 0);
}

void TDM::GetViewStrFromTemplateCopies1(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                        const QString &htmFileName, const QString &imgURL, int aWidth)
{
    BuildViewStrFromTemplate(s, aDataSet, aCopiesDataSet, htmFileName, imgURL, aWidth);
}

// Fills a template by replacing its KESTROVAN markers. In "<td><!--KESTROVAN:L3--></td>" the text
// before the marker is copied, L asks for a label, 3 selects column 3 of aDataSet, and the loop
// goes on with "</td>". A template that is not there gives the default page. One that cannot be
// opened throws, with s still unchanged.
void TDM::BuildViewStrFromTemplate(QString &s, TClientDataSet *aDataSet, TClientDataSet *aCopiesDataSet,
                                   const QString &htmFileName, const QString &imgURL, int aWidth)
{
    if (!QFileInfo(htmFileName).isFile()) {
        BuildDefaultViewStr(s, aDataSet, aCopiesDataSet, QString(), 0);
        return;
    }
    const QStringList lines = templateLines(htmFileName);
    const QString prefix = QStringLiteral("KESTROVAN:");
    const QString cover = prefix + QStringLiteral("COVERIMG");
    s.clear();
    // Taken by value, since the loop below cuts off each part of the line once it is written.
    for (QString rest : lines) {
        for (;;) {
            // Cover markers are sought first because they begin with the same prefix; the field
            // search would take COVERIMG for a column name.
            if (const Marker m = findMarker(rest, cover); m.pos >= 0) {
                s += rest.left(m.pos);
                const qsizetype end = markerEnd(rest, m, m.pos + 4 + cover.size());
                rest = rest.mid(end);
                if (rest.isEmpty())
                    s += CR;
                if (!imgURL.isEmpty()) {
                    s += QStringLiteral("<img src=\"") + imgURL.toHtmlEscaped() + QLatin1Char('"');
                    // With a width of 0 or less the attribute is left out and the picture keeps
                    // its natural size.
                    if (aWidth > 0)
                        s += QStringLiteral(" width=\"%1\"").arg(aWidth);
                    s += QLatin1Char('>');
                }
                if (rest.isEmpty())
                    break;
                continue;
            }
            const Marker m = findMarker(rest, prefix);
            if (m.pos < 0) {
                // No marker is left, so the remainder is copied and the line is done.
                s += rest + CR;
                break;
            }
            s += rest.left(m.pos);
            // The 4 is the length of either opening, "<!--" or "!!--".
            qsizetype p = m.pos + 4 + prefix.size();
            bool unit = false, label = false;
            // A capital X right after the prefix selects the unit data set and is not part of the
            // field. X2 is therefore column 2 of the copies.
            if (p < rest.size() && rest.at(p) == QLatin1Char('X')) {
                unit = true;
                ++p;
            }
            // L is a label request only before a digit or a colon, so a field name such as
            // LOCATION stays whole. To label a named field the template writes "L:LOCATION".
            if (p + 1 < rest.size() && rest.at(p) == QLatin1Char('L') &&
                (rest.at(p + 1).isDigit() || rest.at(p + 1) == QLatin1Char(':'))) {
                label = true;
                ++p;
                if (rest.at(p) == QLatin1Char(':'))
                    ++p;
            }
            qsizetype q = p;
            // The field ends at the first "-" or ">" or at the end of the line, so a field name
            // that contains a hyphen cannot be used in a marker.
            while (q < rest.size() && rest.at(q) != QLatin1Char('-') && rest.at(q) != QLatin1Char('>'))
                ++q;
            const QString field = rest.mid(p, q - p);
            int n = 0;
            const bool isNumber = columnNumber(field, n);
            // An empty field or a negative number writes nothing, but the marker itself is still
            // removed below.
            if (!field.isEmpty() && !(isNumber && n < 0)) {
                const TField *f = nullptr;
                if (unit)
                    f = isNumber ? fieldAt(aCopiesDataSet, n) : fieldNamed(aCopiesDataSet, field);
                else if (isNumber)
                    f = fieldAt(aDataSet, n);
                else if (!(f = fieldNamed(aDataSet, field)))
                    f = fieldNamed(aCopiesDataSet, field);
                if (label && f)
                    s += QStringLiteral("<i><b><font color=\"#0000FF\">") + f->FieldName().toHtmlEscaped() +
                         QStringLiteral(" </b></i><font color=\"#000000\">");
                // An unknown field or an empty data set is rendered as an empty text, so nothing
                // of the marker remains on the page.
                s += RenderViewValue(f && !f->DataSet()->IsEmpty() ? f->AsString() : QString(), AppFolder);
            }
            rest = rest.mid(markerEnd(rest, m, q));
            // A marker that ends the line has used up the text, so the line break is added here
            // and not by the copy of the remainder.
            if (rest.isEmpty()) {
                s += CR;
                break;
            }
        }
    }
}

// Gives the text back unchanged when FileToPseudoLink makes no link of it.
QString TDM::ConvertFileToLink(const QString &s) const
{
    const QString link = FileToPseudoLink(s, AppFolder);
    return link.isEmpty() ? s : link;
}

// Appends the names of the .htm templates for a database, without their folder and in the order
// the directory gives them. Entries already in lst are kept. A name that safeName refuses does
// nothing, since it becomes part of a path that may be created.
void TDM::GetViewList(QStringList *lst, const QString &dbName)
{
    if (!lst || !safeName(dbName))
        return;
    const QDir dir(viewFolder(*this) + dbName);
    const QStringList names = dir.entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::NoSort);
    if (names.isEmpty()) {
        QDir().mkpath(viewFolder(*this) + dbName.toLower());
        return;
    }
    *lst << names;
}

// Finds a cover picture for an ISBN and returns a link, or an empty text when there is none. A
// picture in the cover folder is used before any download. CoverImgMode decides the rest: 4 uses
// the folder only, 1 downloads and keeps the file, 0 downloads without keeping it, and other
// values give no cover.
QString TDM::GetCoverPageImgLink(const QString &isbn)
{
    if (CoverImgURL.isEmpty() && CoverImgURL2.isEmpty())
        return {};
    // Hyphens are dropped for the check and the file name, so "0-306-40615-2" becomes
    // "0306406152".
    const QString d = QString(isbn).remove(QLatin1Char('-')).trimmed();
    // Digits only (an ISBN-10 may end in X): the text names the cache file.
    static const QRegularExpression isbnDigits(QStringLiteral("^(\\d{9}[\\dXx]|\\d{13})$"));
    if (!isbnDigits.match(d).hasMatch())
        return {};
    QString isbn10, isbn13;
    // The form the user typed keeps its hyphens for the web address, and the other form is
    // computed from the bare digits.
    if (d.size() == 10) {
        isbn10 = isbn.trimmed();
        isbn13 = Isbn10To13(d);
    } else {
        isbn13 = isbn.trimmed();
        isbn10 = Isbn13To10(d);
    }
    // Upper case makes an ISBN-10 ending in x and one ending in X share a file. The ISBN-10 and
    // ISBN-13 of one book still have separate files.
    const QString cached = coverFolder(*this) + d.toUpper() + QStringLiteral(".jpg");
    const QString fileLink = QUrl::fromLocalFile(cached).toString();
    if (CoverImgMode == 4)
        return QFileInfo::exists(cached) ? fileLink : QString();
    if (CoverImgMode != 0 && CoverImgMode != 1)
        return {};
    // Holds for mode 0 as well, so a file that is already in the folder is still used.
    if (QFileInfo::exists(cached))
        return fileLink;
    QStringList candidates;
    // Puts the ISBN in place of &0 in an address pattern. An empty pattern or an ISBN form that
    // could not be computed adds no candidate.
    auto add = [&](const QString &pattern, const QString &form) {
        if (!pattern.isEmpty() && !form.isEmpty())
            candidates << QString(pattern).replace(QStringLiteral("&0"),
                                                   QString::fromLatin1(QUrl::toPercentEncoding(form)));
    };
    // The order is the order of the attempts: the first address with both forms, then the second.
    // The first fetch that succeeds ends the search.
    add(CoverImgURL, isbn10);
    add(CoverImgURL, isbn13);
    if (!CoverImgURL2.isEmpty()) {
        add(CoverImgURL2, isbn10);
        add(CoverImgURL2, isbn13);
    }
    for (const QString &url : candidates) {
        QByteArray body;
        if (!FetchCoverImage(url, body))
            continue;
        QDir().mkpath(coverFolder(*this));
        QFile f(cached);
        // A short write counts as a failure, because a cut-off file would otherwise be taken for a
        // good cover on later calls.
        if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size())
            throw std::runtime_error(
                QStringLiteral("Cannot write file \"%1\". %2").arg(cached, f.errorString()).toStdString());
        f.close();
        // Hands over the bytes together with their address, since it is the address and not the
        // file that is returned.
        RememberCoverBytes(url, body);
        // The file must be closed before it is removed. In mode 1 it stays, and the next call
        // returns the link to the file.
        if (CoverImgMode == 0)
            QFile::remove(cached);
        return url;
    }
    return {};
}

// Links are in use when the field list names a column for CERTIFICATELINK.
bool TDM::UseItemLinks() const
{
    return !GetFldName(ITEMS, QStringLiteral("CERTIFICATELINK")).isEmpty();
}

namespace {
// The attribute value after `key` (found without regard to case), with a
// leading "file://" dropped. Paths keep their case and "/": this platform's
// file names are case-sensitive.
QString linkAttribute(const QString &link, const QString &key)
{
    // Only the first occurrence counts. The key includes the opening quote, so the value starts
    // right after it.
    const qsizetype p = link.indexOf(key, 0, Qt::CaseInsensitive);
    if (p < 0)
        return {};
    QString v = link.mid(p + key.size());
    const qsizetype q = v.indexOf(QLatin1Char('"'));
    // Without a closing quote the rest of the text is taken as the value.
    if (q >= 0)
        v.truncate(q);
    if (v.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        v.remove(0, 7);
    return v;
}
} // namespace

// The target of the link, or an empty text when there is no href in double quotes. A plain path is
// not returned as it is.
QString TDM::GetFileNameFromLink(const QString &link) const
{
    if (link.isEmpty())
        return {};
    return linkAttribute(link, QStringLiteral("href=\""));
}

// An img tag gives its own source. A plain path to an existing file gives the picture for its type
// in AppFolder, so "report.PDF" leads to "pdf.jpg"; that this picture exists is not checked. Other
// text gives an empty result.
QString TDM::GetImageNameFromLink(const QString &link) const
{
    if (link.isEmpty())
        return {};
    // Must come before the file test, because a link is markup and not a path that could be looked
    // up on disk.
    if (link.contains(QLatin1String("<img src=\""), Qt::CaseInsensitive))
        return linkAttribute(link, QStringLiteral("<img src=\""));
    const QFileInfo fi(link);
    if (fi.isFile())
        return AppFolder + fi.suffix().toLower() + QStringLiteral(".jpg");
    return {};
}
