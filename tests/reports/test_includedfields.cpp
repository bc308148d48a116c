// The included-fields list of the report and label designers: include,
// in-line, exclude and the moves over lines of "+ " entries, each entry
// keeping its attribute text.
#include "IncludedFields.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using Op = std::function<int(TIncludedFields &)>;

// The operation runs on a list built from start, and its return value is checked against row, with
// -1 for no selection. Names must not repeat within start, since the attribute check looks entries
// up by text.
struct Case {
    const char *what;
    QStringList start;
    Op op;
    QStringList expected;
    int row; // the row selected afterwards
};

QString attrOf(const QString &entry)
{
    // Deriving the attribute from the entry's own name lets the test work out the expected text
    // after a move, without following positions.
    return QStringLiteral("@") + TIncludedFields::Bare(entry);
}
} // namespace

TEST(IncludedFields, OperationsTable)
{
    // A line is a head entry plus the "+ " entries after it, and row numbers count entries, not
    // lines. Moving row 2 of A, + B, C, + D up takes C and + D past A and + B, so C ends in row 0.
    // Moving row 0 of A, + B, C, + D, E down puts A behind two entries, in row 2.
    const Case cases[] = {
        {"include with no row goes to the top",
         {"A", "B"},
         [](auto &l) { return l.Include(-1, "X"); },
         {"X", "A", "B"},
         0},
        {"include goes after the whole line",
         {"A", "+ B", "C"},
         [](auto &l) { return l.Include(0, "X"); },
         {"A", "+ B", "X", "C"},
         2},
        {"include on an in-line entry goes after its line",
         {"A", "+ B", "+ C", "D"},
         [](auto &l) { return l.Include(1, "X"); },
         {"A", "+ B", "+ C", "X", "D"},
         3},
        {"in-line right after the row",
         {"A", "+ B", "C"},
         [](auto &l) { return l.InLine(0, "X"); },
         {"A", "+ X", "+ B", "C"},
         1},
        {"in-line needs a row", {"A"}, [](auto &l) { return l.InLine(-1, "X"); }, {"A"}, -1},
        {"exclude a head takes its line", {"A", "+ B", "C"}, [](auto &l) { return l.Exclude(0); }, {"C"}, 0},
        {"exclude an in-line entry alone",
         {"A", "+ B", "C"},
         [](auto &l) { return l.Exclude(1); },
         {"A", "C"},
         1},
        {"exclude the last selects the new last", {"A", "B"}, [](auto &l) { return l.Exclude(1); }, {"A"}, 0},
        {"exclude the only entry", {"A"}, [](auto &l) { return l.Exclude(0); }, {}, -1},
        {"move up a line past the line above",
         {"A", "+ B", "C", "+ D"},
         [](auto &l) { return l.MoveUp(2); },
         {"C", "+ D", "A", "+ B"},
         0},
        {"move up at the top", {"A", "B"}, [](auto &l) { return l.MoveUp(0); }, {"A", "B"}, 0},
        {"move up within a line",
         {"A", "+ B", "+ C"},
         [](auto &l) { return l.MoveUp(2); },
         {"A", "+ C", "+ B"},
         1},
        {"an in-line entry never leaves its line upwards",
         {"A", "+ B"},
         [](auto &l) { return l.MoveUp(1); },
         {"A", "+ B"},
         1},
        {"move down a line past the next line",
         {"A", "+ B", "C", "+ D", "E"},
         [](auto &l) { return l.MoveDown(0); },
         {"C", "+ D", "A", "+ B", "E"},
         2},
        {"move down the last line",
         {"A", "B", "+ C"},
         [](auto &l) { return l.MoveDown(1); },
         {"A", "B", "+ C"},
         1},
        {"an in-line entry never leaves its line downwards",
         {"A", "+ B", "C"},
         [](auto &l) { return l.MoveDown(1); },
         {"A", "+ B", "C"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TIncludedFields l;
        for (const QString &e : c.start)
            l.Append(e, attrOf(e));
        // The operation runs inside this check, so the comparisons below must follow it.
        EXPECT_EQ(c.op(l), c.row);
        EXPECT_EQ(l.Entries(), c.expected);
        // Entries and attributes are parallel lists; a difference in length ends the test here,
        // before the loop reads both by the same index.
        ASSERT_EQ(l.Attrs().size(), l.Count());
        // Attributes travel with their entries; new entries have none.
        for (int i = 0; i < l.Count(); ++i)
            EXPECT_EQ(l.Attr(i), c.start.contains(l.Entry(i)) ? attrOf(l.Entry(i)) : TIncludedFields::NoAttr)
                << l.Entry(i).toStdString();
    }
}
