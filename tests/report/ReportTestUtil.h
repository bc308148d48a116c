// Helpers of the printing tests: a temporary folder and the external
// readers (pdftotext, zbarimg) run with a bound of their own.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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
