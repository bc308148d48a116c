/*
 * Keeps two parallel lists, entries and their attribute texts, where row i of one belongs to row i
 * of the other. The changing methods insert and remove in both at once, and LineEnd finds where a
 * head's in-line entries stop, which Include, Exclude and the moves use to treat a line as one
 * block.
 */
#include "IncludedFields.h"

const QString TIncludedFields::NoAttr = QStringLiteral("    ");

bool TIncludedFields::IsInLine(const QString &entry)
{
    return entry.startsWith(QLatin1String("+ "));
}

QString TIncludedFields::Bare(const QString &entry)
{
    return IsInLine(entry) ? entry.mid(2) : entry;
}

void TIncludedFields::SetAttr(int i, const QString &attr)
{
    if (i >= 0 && i < Count())
        FAttrs[i] = attr;
}

void TIncludedFields::Clear()
{
    FEntries.clear();
    FAttrs.clear();
}

void TIncludedFields::Append(const QString &entry, const QString &attr)
{
    FEntries << entry;
    FAttrs << attr;
}

void TIncludedFields::Remove(int i)
{
    if (i < 0 || i >= Count())
        return;
    FEntries.removeAt(i);
    FAttrs.removeAt(i);
}

int TIncludedFields::LineEnd(int i) const
{
    int end = i + 1;
    while (end < Count() && IsInLine(FEntries[end]))
        ++end;
    return end;
}

int TIncludedFields::Include(int current, const QString &name)
{
    const int at = current >= 0 && current < Count() ? LineEnd(current) : 0;
    FEntries.insert(at, name);
    FAttrs.insert(at, NoAttr);
    return at;
}

int TIncludedFields::InLine(int current, const QString &name)
{
    if (current < 0 || current >= Count())
        return current;
    FEntries.insert(current + 1, QStringLiteral("+ ") + name);
    FAttrs.insert(current + 1, NoAttr);
    return current + 1;
}

int TIncludedFields::Exclude(int current)
{
    if (current < 0 || current >= Count())
        return IsEmpty() ? -1 : current;
    const bool head = !IsInLine(FEntries[current]);
    const int end = head ? LineEnd(current) : current + 1;
    // The index stays at current, as each removal pulls the next entry up into it.
    for (int i = current; i < end; ++i)
        Remove(current);
    return IsEmpty() ? -1 : qMin(current, Count() - 1);
}

int TIncludedFields::moveLine(int from, int count, int to)
{
    const QStringList entries = FEntries.mid(from, count), attrs = FAttrs.mid(from, count);
    for (int i = 0; i < count; ++i)
        Remove(from);
    for (int i = 0; i < count; ++i) {
        FEntries.insert(to + i, entries[i]);
        FAttrs.insert(to + i, attrs[i]);
    }
    return to;
}

int TIncludedFields::MoveUp(int current)
{
    if (current < 1 || current >= Count())
        return current;
    if (IsInLine(FEntries[current])) {
        if (!IsInLine(FEntries[current - 1]))
            return current;
        return moveLine(current, 1, current - 1);
    }
    // Climbs from the row above to the head of its line. If in-line entries reach up to row 0 with
    // no head, nothing moves.
    int head = current - 1;
    while (head >= 0 && IsInLine(FEntries[head]))
        --head;
    if (head < 0)
        return current;
    return moveLine(current, LineEnd(current) - current, head);
}

int TIncludedFields::MoveDown(int current)
{
    if (current < 0 || current >= Count() - 1)
        return current;
    if (IsInLine(FEntries[current])) {
        if (!IsInLine(FEntries[current + 1]))
            return current;
        return moveLine(current, 1, current + 1);
    }
    const int end = LineEnd(current);
    if (end >= Count())
        return current;
    // The target counts rows after the block is taken out. For A, +B, C, +D with current 0, end is
    // 2 and LineEnd(2) is 4, so the target is 0 + 2, giving C, +D, A, +B.
    return moveLine(current, end - current, current + (LineEnd(end) - end));
}
