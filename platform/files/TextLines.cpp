/*
 * Turns a file into a list of lines and back, decoding with the ini files' DecodeTextFile.
 */
#include "TextLines.h"

#include "IniFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

QStringList ReadTextLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = DecodeTextFile(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Only one final break is dropped: "a\n" gives one line, "a\n\n" gives "a" and an empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void WriteTextLines(const QString &path, const QStringList &lines)
{
    // The target changes only at commit(), so a failed write keeps the old file.
    QSaveFile f(path);
    QByteArray data;
    for (const QString &l : lines)
        data += l.toUtf8() + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(QDir::toNativeSeparators(path), f.errorString())
                                     .toStdString());
}
