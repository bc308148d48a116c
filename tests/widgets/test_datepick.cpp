// The date picker and the type-ahead combo under several date formats, on
// Qt's offscreen platform. Also the main of datamodule_rules_tests.
#include "Clock.h"
#include "DatePicker.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "TdmFixture.h"

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// Holds the clock at 14 December 2023, 9:00, so that "today" is a known date. The clock and the
// format settings are shared by the whole program, so TearDown puts both back for the tests that
// follow.
class DatePick : public ::testing::Test {
protected:
    void SetUp() override { Clock::setNow(QDateTime(QDate(2023, 12, 14), QTime(9, 0))); }
    void TearDown() override
    {
        Clock::reset();
        ResetFormatSettings();
    }
    // The format is set before the picker is built, so that its constructor and SetText() both run
    // under it.
    std::unique_ptr<TMyDatePicker> make(const QString &format, const QString &text, int caret)
    {
        FormatSettings().ShortDateFormat = format;
        auto p = std::make_unique<TMyDatePicker>();
        p->SetText(text);
        p->lineEdit()->setCursorPosition(caret);
        return p;
    }
    static void type(TMyDatePicker &p, const char *keys)
    {
        for (const char *k = keys; *k; ++k)
            QTest::keyClick(&p, *k);
    }
};

TEST_F(DatePick, OvertypeAndAppendUnderSeveralFormats)
{
    // Each case gives the start text, the caret, the keys, and the text and caret expected
    // afterwards. With the caret at 2 in 12/14/2023, "5" skips the slash and replaces the 1,
    // leaving the caret at 4. A following "6" replaces the 4, and the caret passes the next slash
    // to 6. At the end of an unfinished date the separator is put in: "12" and "1" give "12/1".
    const struct {
        const char *format, *text;
        int caret;
        const char *keys, *expected;
        int caretAfter;
    } cases[] = {
        {"MM/dd/yyyy", "12/14/2023", 2, "5", "12/54/2023", 4},
        {"MM/dd/yyyy", "12/14/2023", 2, "56", "12/56/2023", 6},
        {"MM/dd/yyyy", "12/14/2023", 0, "0102", "01/02/2023", 6},
        {"MM/dd/yyyy", "12/14/2023", 3, "/", "12/14/2023", 3},   // a separator is not overtyped by one
        {"MM/dd/yyyy", "12/14/2023", 10, "1", "12/14/2023", 10}, // complete
        {"MM/dd/yyyy", "12", 2, "1", "12/1", 4},
        {"MM/dd/yyyy", "12/1", 4, "/", "12/1/", 5},
        {"MM/dd/yyyy", "1", 1, "/", "1/", 2},
        {"MM/dd/yyyy", "", 0, "/", "", 0},
        {"M/d/yyyy", "12/14/2023", 9, "4", "12/14/2024", 10}, // every digit, past the format's length
        {"M/d/yyyy", "1/5/2024", 0, "9", "9/5/2024", 2},
        {"dd.MM.yyyy", "14.12.2023", 0, "01022024", "01.02.2024", 10},
        {"dd.MM.yyyy", "14", 2, "1", "14.1", 4},
        {"dd.MM.yyyy", "14.12.2023", 2, "/", "14.12.2023", 2}, // another locale's separator
        {"yyyy-MM-dd", "202", 3, "40", "2024-0", 6},
        {"yyyy-MM-dd", "2023-12-14", 5, "0", "2023-02-14", 6},
        {"MM/dd/yyyy", "12/14/2023", 4, "a-+ ", "12/14/2023", 4},
    };
    for (const auto &c : cases) {
        auto p = make(QLatin1String(c.format), QLatin1String(c.text), c.caret);
        QSignalSpy changes(p.get(), &TMyDatePicker::OnChange);
        type(*p, c.keys);
        EXPECT_EQ(p->Text(), QLatin1String(c.expected)) << c.format << " " << c.text << " " << c.keys;
        EXPECT_EQ(p->lineEdit()->cursorPosition(), c.caretAfter)
            << c.format << " " << c.text << " " << c.keys;
        // A refused key must be silent as well: where the text ends as it began, OnChange may not
        // fire.
        if (QLatin1String(c.expected) == QLatin1String(c.text)) {
            EXPECT_EQ(changes.count(), 0) << c.keys;
        }
    }
}

TEST_F(DatePick, PasteDeleteBackspaceAndReadOnly)
{
    auto p = make(QStringLiteral("MM/dd/yyyy"), QStringLiteral("12/14/2023"), 3);
    // The clipboard text has the right shape but is no date; neither paste shortcut may bring it
    // in.
    QApplication::clipboard()->setText(QStringLiteral("99/99/9999"));
    QTest::keyClick(p.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(p.get(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(p->Text(), QStringLiteral("12/14/2023"));

    // Read-only has to stop Delete as well as typed digits, since Delete would otherwise empty the
    // field.
    p->SetReadOnly(true);
    type(*p, "5");
    QTest::keyClick(p.get(), Qt::Key_Delete);
    EXPECT_EQ(p->Text(), QStringLiteral("12/14/2023"));
    p->SetReadOnly(false);

    bool exited = false;
    p->OnExit0 = [&] { exited = true; };
    QSignalSpy changes(p.get(), &TMyDatePicker::OnChange);
    // Delete removes the whole date at once, not one character, and counts as a single change.
    QTest::keyClick(p.get(), Qt::Key_Delete);
    EXPECT_TRUE(p->Text().isEmpty());
    EXPECT_TRUE(p->IsBlank());
    EXPECT_EQ(changes.count(), 1);
    p->DoExit(); // no error box, no owner handler
    EXPECT_FALSE(exited);
    EXPECT_FALSE(p->TheDate().isValid());

    p->SetText(QStringLiteral("1/2"));
    p->lineEdit()->end(false);
    // One press more than the three characters need, so Backspace also meets an empty text.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(p.get(), Qt::Key_Backspace);
    EXPECT_TRUE(p->Text().isEmpty());
    p->DoExit();
    EXPECT_FALSE(exited);
    EXPECT_FALSE(p->TheDate().isValid());

    // A leap day, written with leading zeros. With a valid date in the field, DoExit() does reach
    // the owner's handler, unlike the blank exits above.
    p->SetDate(QDate(2024, 2, 29));
    EXPECT_EQ(p->Text(), QStringLiteral("02/29/2024"));
    p->DoExit();
    EXPECT_TRUE(exited);
    EXPECT_EQ(p->TheDate(), QDate(2024, 2, 29));
}

TEST_F(DatePick, InvalidTextIsReportedNotReplaced)
{
    auto p = make(QStringLiteral("MM/dd/yyyy"), QStringLiteral("31/31/2023"), 0);
    EXPECT_FALSE(p->TheDate().isValid());
    EXPECT_EQ(p->Text(), QStringLiteral("31/31/2023")); // not silently today

    // The picker needs a shown, active window around it, or the hasFocus() check below could not
    // hold.
    QWidget window;
    p->setParent(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    bool exited = false;
    p->OnExit0 = [&] { exited = true; };
    {
        DialogScript script;
        // The message quotes the date format in use, so it has to match the one given to make().
        script.expect(
            QStringLiteral("ERROR! Incorrect date format\rPlease, use this date format : MM/dd/yyyy"));
        p->DoExit();
    }
    EXPECT_TRUE(p->Text().isEmpty());
    EXPECT_TRUE(p->IsBlank());
    EXPECT_TRUE(p->hasFocus());
    EXPECT_FALSE(exited);
    // Otherwise the window would delete the picker as its child and p would delete it a second
    // time.
    p.release(); // owned by the window now

    // Month names: the text is not checked.
    auto m = make(QStringLiteral("dd MMM yyyy"), QStringLiteral("no date"), 0);
    bool mexited = false;
    m->OnExit0 = [&] { mexited = true; };
    m->DoExit();
    EXPECT_TRUE(mexited);
}

TEST_F(DatePick, StartBlankCalendarAndDates)
{
    FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    TMyDatePicker p;
    EXPECT_EQ(p.Text(), QStringLiteral("14.12.2023"));
    // The separator positions count from one: the dots of 14.12.2023 are at indexes 2 and 5, hence
    // 3 and 6.
    EXPECT_EQ(p.DateSeparator0, 3);
    EXPECT_EQ(p.DateSeparator1, 6);
    EXPECT_EQ(p.TheDate(), QDate(2023, 12, 14));
    p.SetStartBlank(true);
    EXPECT_TRUE(p.Text().isEmpty());
    EXPECT_FALSE(p.TheDate().isValid());

    // A date other than today's, to show that the calendar does not open on the picker's own date.
    p.SetDate(QDate(2022, 1, 5));
    QSignalSpy changes(&p, &TMyDatePicker::OnChange);
    p.DropDown();
    ASSERT_TRUE(p.Calendar);
    EXPECT_EQ(p.Calendar->selectedDate(), QDate(2023, 12, 14)); // opens on today
    // Emits the calendar's signal directly, as a click on that day would; the date is taken over
    // with one change.
    p.Calendar->clicked(QDate(2023, 11, 30));
    EXPECT_EQ(p.Text(), QStringLiteral("30.11.2023"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(p.CalForm); // a single click keeps the pop-up
    // A double click takes the date as well, but also closes the pop-up.
    p.CalendarDblClick(QDate(2023, 12, 1));
    EXPECT_EQ(p.TheDate(), QDate(2023, 12, 1));
    EXPECT_FALSE(p.CalForm);

    // Read-only keeps the user from opening the calendar, while ClearDate() called from code still
    // empties the field.
    p.SetReadOnly(true);
    p.DropDown();
    EXPECT_FALSE(p.CalForm);
    p.ClearDate();
    EXPECT_TRUE(p.IsBlank());
}

TEST(LibComboBox, CompletesAndAdoptsTheCase)
{
    TMyLibComboBox cb;
    cb.addItems({QStringLiteral("Drill"), QStringLiteral("Drill press"), QStringLiteral("Saw")});
    cb.setEditText(QString());
    cb.Tag = 5;
    QTest::keyClick(&cb, 'd');
    QTest::keyClick(&cb, 'r');
    // The typed letters keep their case, and the rest comes from the first matching entry, "Drill"
    // before "Drill press". That rest is selected, so the next key typed replaces it. Typing also
    // sets Tag from 5 to 0.
    EXPECT_EQ(cb.currentText(), QStringLiteral("drill"));
    EXPECT_EQ(cb.lineEdit()->selectedText(), QStringLiteral("ill"));
    EXPECT_EQ(cb.Tag, 0);

    // On exit, a text equal to an entry except for case takes the entry's spelling. "drill x" only
    // begins like one, so it stays.
    const struct {
        const char *typed, *after;
    } cases[] = {{"drill", "Drill"}, {"drill x", "drill x"}, {"Drill press", "Drill press"}, {"SAW", "Saw"}};
    for (const auto &c : cases) {
        cb.setEditText(QLatin1String(c.typed));
        cb.DoExit();
        EXPECT_EQ(cb.currentText(), QLatin1String(c.after)) << c.typed;
    }
    cb.setEditText(QString());
    QTest::keyClick(&cb, 'x'); // no entry: typed as usual
    EXPECT_EQ(cb.currentText(), QStringLiteral("x"));
}
