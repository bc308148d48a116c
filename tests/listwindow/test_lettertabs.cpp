// Letter tabs over ClientDataSet1 filled from a real library.
#include "LetterTabs.h"
#include "TdmFixture.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The two panels as a window lays them out: 0, A, 9, the check box.
struct Panels {
    // The window is declared before the panels because both take its address as parent. It also
    // owns them, so they and their buttons go when the struct does.
    QWidget window;
    QWidget *v = new QWidget(&window), *h = new QWidget(&window);
    QToolButton *LT0, *LTA, *LT9, *HLT0, *HLTA, *HLT9;
    QStringList clicked;

    // The creation order 0, A, 9 matters. Children are listed in the order they were made, so
    // letters that CreateLetterTabs adds later come after "9", and expected strings read "0A9BC"
    // rather than alphabetically.
    Panels()
    {
        const auto make = [](QWidget *p, const char *text) {
            auto *b = new QToolButton(p);
            b->setText(QLatin1String(text));
            b->resize(20, 20);
            return b;
        };
        LT0 = make(v, "0");
        LTA = make(v, "A");
        LT9 = make(v, "9");
        new QCheckBox(QStringLiteral("Letter Tabs Enabled"), v);
        HLT0 = make(h, "0");
        HLTA = make(h, "A");
        HLT9 = make(h, "9");
        new QCheckBox(QStringLiteral("Letter Tabs Enabled"), h);
        // A sits below "0" in the upright panel and to the right of it in the flat one. The other
        // buttons stay at the origin, so the positions tested later come from CreateLetterTabs.
        LTA->move(0, 20);
        HLTA->move(20, 0);
    }
    // Takes direct children of the button type, in child order, which leaves out the check box.
    QList<QToolButton *> buttons(QWidget *p) const
    {
        return p->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Joins the captions of the enabled buttons, so one string comparison covers a whole panel and
    // an empty string means that none is enabled.
    QString enabled(QWidget *p) const
    {
        QString s;
        for (QToolButton *b : buttons(p))
            if (b->isEnabled())
                s += b->text();
        return s;
    }
    // The same joining for checked buttons. A tab counts as pressed by its checked state, not by a
    // mouse button held down.
    QString pressed(QWidget *p) const
    {
        QString s;
        for (QToolButton *b : buttons(p))
            if (b->isChecked())
                s += b->text();
        return s;
    }
};

} // namespace

// Gives each test five known rows and two panels whose letters are already made. A test calls load
// to pick its rows and then hands the panels to the function under test.
class LetterTabTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM INVENTORY"));
        // Keys follow the list: 1 apple, 2 Banana, 3 cherry, 4 the accented name, 5 "7 bolts". The
        // WHERE texts below rely on them. The accented name is split into two literals because a
        // hex escape would otherwise take in the "c" that follows.
        int id = 1;
        for (const char *name : {"apple", "Banana", "cherry",
                                 "\xC3\x89"
                                 "clair",
                                 "7 bolts"})
            dm->DeleteOrUpdateQuery(
                QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (%1, '%2')")
                    .arg(id++)
                    .arg(QString::fromUtf8(name)));
        // The panels must be showing, since UpdateLetterTab leaves a hidden one as it was.
        p.window.show();
        // The handler records the caption of each clicked tab, so a test can tell which button
        // reached it.
        CreateLetterTabs(p.LT0, p.HLT0, p.LTA, p.HLTA, p.LT9, p.HLT9, p.v, p.h,
                         [this](QToolButton *b) { p.clicked << b->text(); });
    }
    // Puts the condition between the table and the order, so an empty text loads the five rows.
    // The order is binary: upper case sorts before lower case, and Banana precedes apple.
    void load(const QString &where)
    {
        dm->ExecQuery(QStringLiteral("SELECT * FROM INVENTORY ") + where +
                      QStringLiteral(" ORDER BY ITEM_NAME"));
    }
    Panels p;
};

TEST_F(LetterTabTest, CreatesLettersInBothPanelsInTheSameOrder)
{
    // 28 is "0", "9" and the 26 letters: three buttons from Panels and 25 added ones.
    ASSERT_EQ(p.buttons(p.v).size(), 28);
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(p.buttons(p.v)[i]->text(), p.buttons(p.h)[i]->text());
    // Added buttons are found by object name, "LT" or "HLT" plus the letter. The height of 15
    // shows a resize, as Panels made the buttons 20 high.
    const QToolButton *z = p.v->findChild<QToolButton *>(QStringLiteral("LTZ"));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(p.LTA->height(), 15);
    EXPECT_EQ(p.LT9->y(), z->y() + z->height() + 2);
    EXPECT_EQ(p.h->findChild<QToolButton *>(QStringLiteral("HLTB"))->x(), p.HLTA->x() + p.HLTA->width());
    EXPECT_EQ(p.enabled(p.v), QString());
    // No tab is enabled before rows are examined, and a disabled button ignores click(), so Q has
    // to be enabled by hand first.
    p.h->findChild<QToolButton *>(QStringLiteral("HLTQ"))->setEnabled(true);
    p.h->findChild<QToolButton *>(QStringLiteral("HLTQ"))->click();
    EXPECT_EQ(p.clicked, QStringList({QStringLiteral("Q")}));
}

TEST_F(LetterTabTest, EnablesTheLettersOfTheRowsAndKeepsCursorAndHandler)
{
    load(QStringLiteral("WHERE IDNO <= 3"));
    // The cursor is put on cherry, away from the first row, so that a scan of the rows that failed
    // to restore it would show.
    dm->ClientDataSet1->Last();
    int scrolls = 0;
    QObject ctx;
    SetActiveLetterTabs(
        *dm, p.v, p.h, &ctx, [&] { ++scrolls; }, QStringLiteral("IDNO"), QStringLiteral("ITEM_NAME"));
    EXPECT_EQ(p.enabled(p.v), QStringLiteral("0A9BC"));
    EXPECT_EQ(p.enabled(p.h), QStringLiteral("0A9BC"));
    EXPECT_EQ(dm->ClientDataSet1->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("cherry"));
    // Another window's handler stays; the tabs' own handler is replaced, not doubled.
    int others = 0;
    QObject::connect(dm->ClientDataSet1, &TClientDataSet::afterScroll, &ctx, [&] { ++others; });
    SetActiveLetterTabs(
        *dm, p.v, p.h, &ctx, [&] { ++scrolls; }, QStringLiteral("IDNO"), QStringLiteral("ITEM_NAME"));
    // The calls above may have moved the cursor themselves, so the counts are taken here. First()
    // then has to add exactly one to each. A doubled handler would add two to scrolls.
    const int before = scrolls;
    const int othersBefore = others;
    dm->ClientDataSet1->First();
    EXPECT_EQ(scrolls, before + 1);
    EXPECT_EQ(others, othersBefore + 1);

    // With no rows even "0" and "9" go dark, although the previous call had enabled them.
    load(QStringLiteral("WHERE 1=0"));
    SetActiveLetterTabs(
        *dm, p.v, p.h, &ctx, [&] { ++scrolls; }, QStringLiteral("IDNO"), QStringLiteral("ITEM_NAME"));
    EXPECT_EQ(p.enabled(p.v) + p.enabled(p.h), QString());

    ResetLetterTabs(p.v, p.h);
    EXPECT_EQ(p.enabled(p.v), QString());
}

TEST_F(LetterTabTest, CurrentRowPressesItsTab)
{
    struct Case {
        const char *where;
        const char *pressed; // in button order: 0, A, 9, B..Z
    };
    const Case cases[] = {
        {"WHERE IDNO = 2", "09B"}, // one row: first and last
        {"WHERE IDNO = 4", "09"},  // accented first letter
        {"WHERE IDNO = 5", "09"},  // digit
        {"WHERE IDNO <= 3", "0B"}, // first of Banana, apple, cherry (binary order)
    };
    // Each load leaves the cursor on the first row. "0" is pressed there and "9" on the last row,
    // so a single row presses both, while Banana, first of three, gives "0B".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        load(QLatin1String(c.where));
        UpdateLetterTab(*dm, p.v, p.h, p.LT0, p.LT9, p.HLT0, p.HLT9, QStringLiteral("ITEM_NAME"));
        EXPECT_EQ(p.pressed(p.v), QLatin1String(c.pressed));
        EXPECT_EQ(p.pressed(p.h), QLatin1String(c.pressed));
    }
    // Still on the rows of the last case, this moves from Banana to apple. That is a middle row,
    // so neither "0" nor "9" stays pressed.
    dm->ClientDataSet1->Next();
    UpdateLetterTab(*dm, p.v, p.h, p.LT0, p.LT9, p.HLT0, p.HLT9, QStringLiteral("ITEM_NAME"));
    EXPECT_EQ(p.pressed(p.v), QStringLiteral("A")); // lower-case a
    // A hidden panel is left alone.
    p.h->hide();
    dm->ClientDataSet1->Last();
    UpdateLetterTab(*dm, p.v, p.h, p.LT0, p.LT9, p.HLT0, p.HLT9, QStringLiteral("ITEM_NAME"));
    EXPECT_EQ(p.pressed(p.v), QStringLiteral("9C"));
    EXPECT_EQ(p.pressed(p.h), QStringLiteral("A"));
}

TEST_F(LetterTabTest, MyLocateAndSortColumn)
{
    load(QString());
    // Starting from the last row shows that the search also covers rows before the cursor. "b"
    // finds Banana, so part of the value in either case is enough, and a failed search leaves the
    // cursor there.
    dm->ClientDataSet1->Last();
    EXPECT_TRUE(dm->MyLocate(QStringLiteral("ITEM_NAME"), QStringLiteral("b")));
    EXPECT_EQ(dm->ClientDataSet1->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Banana"));
    EXPECT_FALSE(dm->MyLocate(QStringLiteral("ITEM_NAME"), QStringLiteral("zz")));
    EXPECT_EQ(dm->ClientDataSet1->FieldByName(QStringLiteral("ITEM_NAME"))->AsString(),
              QStringLiteral("Banana"));

    struct Case {
        const char *sql;
        bool on;
        const char *field;
    };
    const Case cases[] = {
        {"SELECT * FROM INVENTORY ORDER BY ITEM_NAME DESC, AUTHOR", true, "ITEM_NAME"},
        {"SELECT * FROM INVENTORY ORDER BY PRICE", false, ""},
        {"SELECT * FROM INVENTORY ORDER BY NOSUCH", false, ""},
        {"SELECT * FROM INVENTORY", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // The junk value proves that the field name is emptied when the tabs are off. They are on
        // for a text column that comes first in the order, whatever follows it, and off for a
        // numeric, unknown or absent one.
        QString fld = QStringLiteral("junk");
        EXPECT_EQ(AreLetterTabsEnabled(*dm, fld, QLatin1String(c.sql)), c.on);
        EXPECT_EQ(fld, QLatin1String(c.field));
    }
}

TEST(LetterTabFile, PositionAndState)
{
    QTemporaryDir dir;
    const QString f = dir.path() + QStringLiteral("/INVENTORY.lt");
    struct Case {
        const char *content;
        int location;
        bool on;
    };
    // An empty first line is not a number.
    const Case cases[] = {
        {"4\r\nON\r\n", 4, false}, {"x", 2, true},          {"7\r\n", 7, true},      {"1\r\non\r\n", 1, true},
        {"0\r\noff", 0, false},    {"\r\non\r\n", 2, true}, {"3\r\n\r\n", 3, false},
    };
    // The first line gives the position, with 2 when it is not a number. The second counts as on
    // when it reads "on" in lower case or is absent; "ON", "off" and an empty line give off.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        // Opened without text mode, so the line ends are written exactly as given, and each case
        // replaces the content of the one before.
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        int loc = -5;
        bool on = false;
        LoadLetterTabs(loc, on, f);
        EXPECT_EQ(loc, c.location);
        EXPECT_EQ(on, c.on);
    }
    int loc = 1;
    bool on = false;
    // A missing file gives other defaults than an unreadable number does: position 3 and off,
    // overwriting the 1 set above.
    LoadLetterTabs(loc, on, dir.path() + QStringLiteral("/missing.lt"));
    EXPECT_EQ(loc, 3);
    EXPECT_FALSE(on);
    SaveLetterTabs(2, false, f);
    LoadLetterTabs(loc, on, f);
    EXPECT_EQ(loc, 2);
    EXPECT_FALSE(on);
    SaveLetterTabs(1, true, dir.path() + QStringLiteral("/no/such/folder.lt")); // ignored
}
