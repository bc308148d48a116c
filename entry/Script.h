// TScript: the page-scraping script language. A script runs over a saved
// page line by line through one forward text cursor and fills named
// variables; one Process() call is one run of the whole script. Pure: no
// widgets, no network.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class TScript {
public:
    TScript();
    ~TScript();
    TScript(const TScript &) = delete;
    TScript &operator=(const TScript &) = delete;

    // Bounds of one run: bytes of the input read (the rest of a larger page is
    // not seen), passes of a loop body, and statements dispatched.
    static constexpr qint64 MaxInputBytes = 8 * 1024 * 1024;
    static constexpr int MaxLoopPasses = 10000;
    static constexpr qint64 MaxStatements = 2000000;

    QString ScriptFile;
    QString InputFile;
    QStringList VariableNames;
    QStringList VariableValues;
    int PublicVarCount = 0;
    QString DefUrl;
    bool HexToDec = true;

    void GetVariables();
    void Process();
    bool ItemFound() const;
    bool IsFinished() const { return !FIsInputFileOpen; }

    void SetBookmark();
    void GotoBookmark();
    void ClearBookmark();

    // The value of the first variable of that name (letter case ignored).
    QString Value(const QString &name) const;

private:
    struct Run;

    // Input cursor
    bool FIsInputFileOpen = false;
    QString FindUntil;
    QString CurrentLine;
    int CurrentNdx = 0;
    int LineNdx = 0;
    int CurrentNdx0 = 0;
    int LineNdx0 = 0;
    QStringList FInputLines;
    int FInputPos = 0;

    void openInput();
    void reopenInput();
    bool atEnd() const { return FInputPos >= FInputLines.size(); }
    void readNextLine();
    QString restOfLine() const;
    void ensureLine();

    int varIndex(const QString &name) const;
    QString varValue(const QString &name) const;
    void setVar(const QString &name, const QString &value);

    QString normalise(QString s, bool trim) const;

    // Statements
    void dispatch(Run &r, const QString &line);
    void assign(Run &r, const QString &line);
    QString callCommand(Run &r, const QString &text);
    QString argValue(const QString &s) const;
    std::optional<QString> inputCommand(Run &r, QLatin1String n, const QStringList &a);
    std::optional<QString> textCommand(QLatin1String n, const QStringList &a, const QString &argText);
    QString otherCommand(Run &r, QLatin1String n, const QStringList &a);
    bool condition(Run &r, const QString &text);
    QString operand(Run &r, const QString &text);

    // Commands of the input
    QString cmdFind(Run &r, const QString &t);
    void cmdSkipBy(const QString &n);
    QString cmdCopyUntil(const QString &t);
    QString cmdCopyCount(const QString &n);
    QString cmdCopyUntilNewLn(bool keepBlanks);
};

// Reads a whole number as the script language does: leading blanks, a sign,
// decimal digits, or hexadecimal after "$", "0x" or "x"; 32-bit.
bool ScriptStrToInt(const QString &s, int &value);
