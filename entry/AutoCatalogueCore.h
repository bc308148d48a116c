// The non-widget half of the auto cataloguing window: ISBN functions, the
// sites ini, the search order of opt.txt, request addresses and the small
// checks that keep scraped data and terms in their place.
#pragma once

#include <QString>
#include <QStringList>

class TMemIniFile;

namespace autocat {

// "ISBN-13" -> "ISBN"; "" when the name has no "-".
QString SearchTypeCode(const QString &searchType);
bool IsIsbnSearch(const QString &searchType);

// Blanks, CR and LF off both ends; in an ISBN search only 0-9 and X remain.
QString CleanTerm(const QString &term, bool isbnSearch);
// The ISBN-10 check character of nine characters (a non-digit counts as 0).
QChar Isbn10CheckDigit(const QString &nine);
// A cleaned 13-character term beginning "978" as ISBN-10; other terms unchanged.
QString To10IfPossible(const QString &cleaned);
// A 10- or 13-character cleaned term; the others are never requested.
bool IsRequestableIsbn(const QString &cleaned);

// The "Validate" button: true and "Valid ..." or false and the error text.
bool ValidateIsbn(const QString &text, QString &message);

// The search types of the "$" keys (sections and keys in file order, each once).
QStringList SearchTypes(const TMemIniFile &ini);
bool SiteOffers(const TMemIniFile &ini, const QString &site, const QString &searchType);
// The sites offering a search type, in file order.
QStringList SitesFor(const TMemIniFile &ini, const QString &searchType);

// opt.txt applied to the sites of the first search type; mode is set when
// the file names one (0 otherwise, also on a bad number).
QStringList ApplySearchOrder(const QStringList &sites0, QStringList optLines, int &mode);

// The template with "^1" -> access key and the first "@" -> the term,
// percent-encoded for a URL.
QString BuildAddress(const QString &templ, const QString &term, const QString &accessKey);

enum class TRequestKind { Plain, Rest, Json };
TRequestKind RequestKindOf(const QString &address, const QString &serviceHost);

// A JSON body: the first "@" -> the JSON-escaped term, CR and LF dropped.
QString BuildPayload(const QString &payloadTemplate, const QString &term);
// The operation named in a payload template, "GetItems" when it names
// none; "" when the name is not letters only.
QString PayloadOperation(const QString &payloadTemplate);

// A cover key usable as a file name: 10 or 13 digits (a final X allowed),
// upper case; "" otherwise.
QString SafeCoverKey(const QString &key);
// Absolute http or https addresses only.
bool IsOpenableLink(const QString &link);

} // namespace autocat
