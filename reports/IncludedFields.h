// TIncludedFields, the included-fields list of the report and label
// designers as plain data: entries in print order, each with its attribute
// text; an entry "+ NAME" prints on the line of the entry above it. Include,
// in-line, exclude and the moves keep a line's entries together and every
// attribute with its entry.
#pragma once

#include <QString>
#include <QStringList>

class TIncludedFields {
public:
    static const QString NoAttr; // four blanks: left, no bold, italic or underline

    static bool IsInLine(const QString &entry);
    static QString Bare(const QString &entry);

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.isEmpty(); }
    const QStringList &Entries() const { return FEntries; }
    const QStringList &Attrs() const { return FAttrs; }
    QString Entry(int i) const { return FEntries.value(i); }
    QString Attr(int i) const { return FAttrs.value(i, NoAttr); }
    void SetAttr(int i, const QString &attr);
    void Clear();
    void Append(const QString &entry, const QString &attr = NoAttr);
    void Remove(int i);
    // The row after the last in-line entry of the line row i heads or belongs to.
    int LineEnd(int i) const;

    // The operations below return the row to select afterwards: the row
    // given when nothing changes, -1 when the list is empty.
    // name after the whole line of current; at the top with no current.
    int Include(int current, const QString &name);
    // "+ name" right after current; nothing without a current row.
    int InLine(int current, const QString &name);
    // current, and with a line's head its in-line entries too.
    int Exclude(int current);
    // A head moves with its in-line entries past the line above or below;
    // an in-line entry moves only within its line.
    int MoveUp(int current);
    int MoveDown(int current);

private:
    QStringList FEntries, FAttrs;
    int moveLine(int from, int count, int to);
};
