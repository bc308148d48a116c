// Helpers of the printing tests: a temporary folder and the external
// readers (pdftotext, zbarimg) run with a bound of their own.
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline QString RunTool(const QString &program, const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A generous bound: the machine may be busy, but a hung tool must not hang the test.
    const bool done = p.waitForFinished(300000);
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// zbarimg's reading of an image: "TYPE:data" lines.
inline QString ZbarRead(const QImage &image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return QStringLiteral("(not saved)");
    bool ok = false;
    const QString out = RunTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path}, &ok);
    return out.trimmed();
}
