// Plain helpers of the SQL console: the script splitter and the list of
// saved statements ("sql.ini": one "title=statement" line per entry).
#pragma once

#include "IniFiles.h"

#include <QString>
#include <QStringList>

// The statements of a script, cut at each ";" that lies outside quotes,
// comments and BEGIN ... END (or CASE ... END) blocks, each trimmed; pieces
// that hold nothing but blanks and comments are dropped.
QStringList SplitSqlScript(const QString &text);

// One line of text: CR and LF become blanks, and a "--" comment becomes a
// "/* */" one first, so that it does not swallow the rest of the statement.
QString SqlToOneLine(const QString &sql);

// The saved statements of a list file. A missing or unreadable file gives
// an empty list; *encoding gets the encoding to write back in.
QStringList LoadSqlList(const QString &path, TIniEncoding *encoding);
bool SaveSqlList(const QString &path, const QStringList &lines, TIniEncoding encoding);
QString SqlEntryTitle(const QString &line);
QString SqlEntryStatement(const QString &line);
// The first entry whose title matches without case; -1 when none.
int FindSqlEntry(const QStringList &lines, const QString &title);
// The statement as the console shows it: a line break after every ";",
// leading blanks of each line removed.
QString SqlForEditor(const QString &statement);
