// Line files (lists of names, columns, sorts): read decoded as the ini files
// are (byte-order mark, UTF-8, Windows-1252), CR LF or LF ends; written as
// UTF-8 with CR LF ends.
#pragma once

#include <QString>
#include <QStringList>

// The lines of the file, without their ends and without the empty line a
// last line break would give; empty when the file cannot be read.
QStringList ReadTextLines(const QString &path);
// Throws std::runtime_error ("Cannot create file ...") when it cannot write.
void WriteTextLines(const QString &path, const QStringList &lines);
