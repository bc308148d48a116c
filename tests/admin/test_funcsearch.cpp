// The function search over a seeded UI_HIST, and RunFunctionEntry.
#include "FunctionSearch.h"
#include "PanelsFixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

namespace {

// Sends a press and a release straight to the widget. sendEvent returns after the event is
// handled, so a test can check the result on the next line. Keys such as Backspace or Return carry
// empty text.
void key(QWidget *w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

// Types letters, digits and blanks as key strokes (capitals with Shift).
void type(QWidget *w, const QString &s)
{
    // Letters are mapped by their distance from 'A': 'r' becomes 'R', 17 places on, so the code is
    // Key_A + 17 = Key_R. The event text keeps the typed case, and only capitals carry Shift.
    for (QChar c : s) {
        if (c == QLatin1Char(' '))
            key(w, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        else if (c.isDigit())
            key(w, Qt::Key_0 + c.digitValue(), Qt::NoModifier, c);
        else
            key(w, Qt::Key_A + (c.toUpper().unicode() - 'A'),
                c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, c);
    }
}

// Reads the rows from top to bottom through the global FunctionForm, so it may be called only
// while a search is open.
QStringList entries()
{
    QStringList l;
    for (int i = 0; i < FunctionForm->ListBox1->count(); ++i)
        l << FunctionForm->ListBox1->item(i)->text();
    return l;
}

// For checks where the row order does not matter. A set also hides duplicates, so counts are
// checked through entries().
QSet<QString> entrySet()
{
    // Held in a variable because begin() and end() must come from the same list; two calls of
    // entries() would give iterators of two different temporaries.
    const QStringList l = entries();
    return QSet<QString>(l.begin(), l.end());
}

// Carries out pending deleteLater() requests for all objects at once, since a test does not return
// to an event loop between its steps.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class FuncSearchTest : public PanelsTest {
protected:
    // The search is closed and its deferred deletion carried out before the base fixture tears
    // down. OnFunctionSelected is a global and would otherwise carry over into the next test.
    // RunFunctionEntryTable opens no search, so the close is also called with none open.
    void TearDown() override
    {
        CloseFunctionSearch();
        flushDeletes();
        OnFunctionSelected = nullptr;
        PanelsTest::TearDown();
    }
    // Replaces the whole table, so the lists depend on these rows alone. ID and USED_CNT are the
    // same in each row and cannot tell two rows apart. The values go into the SQL text unescaped,
    // so they must not contain an apostrophe.
    void seed(const QList<std::array<const char *, 3>> &rows)
    {
        exec(QStringLiteral("DELETE FROM UI_HIST"));
        for (const auto &[cat, sub, name] : rows)
            exec(QStringLiteral(
                     "INSERT INTO UI_HIST (ID, CATEGORY, SUBCATEGORY, NAME, USED_CNT) VALUES (0, '%1', "
                     "'%2', '%3', 1)")
                     .arg(QLatin1String(cat), QLatin1String(sub), QLatin1String(name)));
    }
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. The null
    // returned on failure lets the caller stop with its own ASSERT.
    QLineEdit *openSearch()
    {
        form->FuncSeachBtnClick();
        EXPECT_NE(FunctionForm, nullptr);
        return FunctionForm ? FunctionForm->SearchEd : nullptr;
    }
};

TEST_F(FuncSearchTest, TypingNarrowsTheList)
{
    showMain([this] {
        // The rows are chosen to overlap: "rep" is in the category Report but also inside
        // "Prepare", and "loan" occurs in categories, names and subcategories in different places.
        seed({{"Report", "Loans", "Overdue.rpt"},
              {"Report", "Other", "Overdue.rpt"},
              {"Labels", "Tools", "Shelf.lab"},
              {"Table", "", "Library"},
              {"Table", "", "Manage Loans"},
              {"Statistics", "", "Fine totals per loan"},
              {"Statistics", "", "Loans per month"},
              {"Maintenance", "", "Prepare audit"}});
    });
    QLineEdit *ed = openSearch();
    ASSERT_TRUE(ed);
    EXPECT_EQ(FunctionForm->windowTitle(), QStringLiteral("Function Search - enter a keyword"));

    // Mixed case shows that the text is kept as typed while the match ignores case.
    type(ed, QStringLiteral("rEp"));
    EXPECT_EQ(FunctionForm->FSearchText, QStringLiteral("rEp"));
    EXPECT_EQ(ed->text(), QStringLiteral("rEp"));
    // The same report under two categories is listed twice.
    EXPECT_EQ(entrySet(), (QSet<QString>{QStringLiteral("Report : Overdue.rpt : Loans"),
                                         QStringLiteral("Report : Overdue.rpt : Other"),
                                         QStringLiteral("Maintenance : Prepare audit : ")}));
    // The first row is selected without any arrow key, so Enter has an entry to run.
    EXPECT_EQ(FunctionForm->ListBox1->currentRow(), 0);
    EXPECT_TRUE(entries().first().startsWith(QStringLiteral("Maintenance")));

    // The filter runs the search again.
    FunctionForm->ReportsRB->click();
    EXPECT_EQ(entries().size(), 2);
    FunctionForm->OtherRB->click();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Maintenance : Prepare audit : ")});
    // Back to the unfiltered list, as the row counts below include reports and the maintenance
    // entry.
    FunctionForm->AllRB->click();

    // Backspace down to nothing clears the list and the choice.
    key(ed, Qt::Key_Backspace);
    EXPECT_EQ(ed->text(), QStringLiteral("rE"));
    EXPECT_EQ(entries().size(), 3 + 0) << "\"re\" finds the same rows";
    key(ed, Qt::Key_Backspace);
    key(ed, Qt::Key_Backspace);
    EXPECT_TRUE(ed->text().isEmpty());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(SelectedFunction.isEmpty());
    // An empty list leaves no earlier choice behind: the text is empty and the index is -1.
    EXPECT_EQ(SelectedFunctionIndex, -1);

    // Two words: both must appear, each in the category or the name.
    type(ed, QStringLiteral("loan fine"));
    // The words are typed in the opposite order to the name, so order does not count. "Loans per
    // month" has only one of them and drops out.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Statistics : Fine totals per loan : ")});
    type(ed, QStringLiteral(" "));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Statistics : Fine totals per loan : ")});
    // Keys that type nothing change nothing; Delete clears all.
    key(ed, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
    // The same digit without the keypad modifier is what type() sends; with it the key is ignored.
    key(ed, Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
    key(ed, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ed->text(), QStringLiteral("loan fine "));
    // Unlike Backspace, which takes one character, Delete empties the whole text.
    key(ed, Qt::Key_Delete);
    EXPECT_TRUE(ed->text().isEmpty());
    EXPECT_TRUE(FunctionForm->FSearchText.isEmpty());
    EXPECT_TRUE(entries().isEmpty());

    // Arrows move the selection within the list.
    type(ed, QStringLiteral("loan"));
    // "Manage Loans", "Fine totals per loan" and "Loans per month" match. The Overdue.rpt row
    // under Loans does not, because the subcategory is not searched.
    ASSERT_EQ(entries().size(), 3);
    key(ed, Qt::Key_Up);
    EXPECT_EQ(FunctionForm->ListBox1->currentRow(), 0);
    // Four steps over three rows go 0, 1, 2, 2, 2: the selection stops at the last row and does
    // not wrap round.
    for (int i = 0; i < 4; ++i)
        key(ed, Qt::Key_Down);
    EXPECT_EQ(FunctionForm->ListBox1->currentRow(), 2);
    key(ed, Qt::Key_Up);
    EXPECT_EQ(FunctionForm->ListBox1->currentRow(), 1);
}

TEST_F(FuncSearchTest, FiftyEntriesAtMostCountingThoseTheFilterDrops)
{
    showMain([this] {
        QList<std::array<const char *, 3>> rows;
        QList<QByteArray> names;
        for (int i = 0; i < 55; ++i)
            names << QByteArray("Rep label ") + QByteArray::number(i);
        // The rows hold bare pointers into the buffers of names, so names must live until seed()
        // has run.
        for (const QByteArray &n : names)
            rows.append({"Labels", "Tools", n.constData()});
        rows.append({"Report", "Loans", "Rep.rpt"});
        seed(rows);
    });
    QLineEdit *ed = openSearch();
    ASSERT_TRUE(ed);
    type(ed, QStringLiteral("rep"));
    // 55 labels and one report match, 56 in all, and the list is cut to 50.
    EXPECT_EQ(entries().size(), 50);
    EXPECT_FALSE(entries().contains(QStringLiteral("Report : Rep.rpt : Loans")));
    // "Labels" sorts first and fills the fifty; the report is never reached.
    FunctionForm->ReportsRB->click();
    // The limit is applied before the filter: all fifty rows counted are labels, so the reports
    // filter drops each of them and the list is empty.
    EXPECT_TRUE(entries().isEmpty());
    FunctionForm->LabelsRB->click();
    EXPECT_EQ(entries().size(), 50);
}

TEST_F(FuncSearchTest, EnterEscapeAndDeactivation)
{
    showMain([this] { seed({{"Table", "", "Library"}, {"Table", "", "Borrowers"}}); });
    TPanelProbes probes({QStringLiteral("TLibForm"), QStringLiteral("TPatronsForm")});

    // Enter runs the selected entry and closes the search.
    QLineEdit *ed = openSearch();
    type(ed, QStringLiteral("libr"));
    ASSERT_EQ(entries(), QStringList{QStringLiteral("Table : Library : ")});
    {
        // The scripted form answers the window that the entry opens; remaining() at 0 shows that
        // it was really opened.
        DialogScript script;
        script.form(probes.handler());
        key(ed, Qt::Key_Return);
        EXPECT_EQ(script.remaining(), 0);
    }
    form->Timer1->stop();
    EXPECT_EQ(FunctionForm, nullptr);
    // After Enter the choice outlives the closed form, while Escape below empties it.
    EXPECT_EQ(SelectedFunction, QStringLiteral("Table : Library : "));
    EXPECT_EQ(probes.Opened, QStringList{QStringLiteral("TLibForm owned")});
    flushDeletes();

    // Escape and a click elsewhere close it without running anything.
    ed = openSearch();
    type(ed, QStringLiteral("bor"));
    key(ed, Qt::Key_Escape);
    EXPECT_EQ(FunctionForm, nullptr);
    EXPECT_TRUE(SelectedFunction.isEmpty());
    flushDeletes();
    ed = openSearch();
    type(ed, QStringLiteral("bor"));
    // Called directly, so the test does not depend on how the window system moves the focus.
    FunctionForm->FormDeactivate();
    EXPECT_EQ(FunctionForm, nullptr);
    flushDeletes();
    // A second click replaces an open search.
    openSearch();
    TFunctionForm *first = FunctionForm;
    // The raw pointer is only compared, never followed. The QPointer turns null when the object is
    // destroyed, which shows that the replaced form is deleted and not just hidden.
    QPointer<TFunctionForm> watch(first);
    openSearch();
    EXPECT_NE(FunctionForm, first);
    flushDeletes();
    EXPECT_TRUE(watch.isNull());
    // Still the one window from the Enter step: neither Escape nor the deactivation ran an entry.
    EXPECT_EQ(probes.Opened.size(), 1);
}

TEST_F(FuncSearchTest, RunFunctionEntryTable)
{
    showMain([this] {
        // Free.rpt exists for the report case below. Gone.lab is deliberately not written, so its
        // case ends in the message.
        writeLibFile(QStringLiteral("Free.rpt"), "report");
        writeLibFile(QStringLiteral("stat.ini"), QByteArray());
    });
    // Without the windows: the one message of the dispatch.
    {
        // Must come before the probes are created: with them in place the same entry opens
        // TLibForm, as the first case shows.
        DialogScript script;
        script.expect(QStringLiteral("\"Inventory\" is not available in this version."));
        form->RunFunctionEntry(QStringLiteral("Table"), QString(), QStringLiteral("Library"));
        EXPECT_EQ(script.remaining(), 0);
    }

    TPanelProbes probes({"TLibForm", "TLibLostForm", "TLibNewForm", "TPatronsForm", "TPatronsNewForm",
                         "TPatronsOldForm", "TLoansForm", "TAuditDlg", "TStatForm", "TCustomViewForm",
                         "TPrintForm", "TLabelForm", "THtmlSearchForm"});
    // Each expected string is the window class followed by what the probe saw set on it, such as
    // "owned" or "IsFines". An empty list means no window, and a null message means none is
    // expected.
    const struct {
        const char *category, *subcategory, *name;
        QStringList opened;
        const char *message;
    } cases[] = {
        {"Table", "", "Library", {"TLibForm owned"}, nullptr},
        {"Table", "", "Library-Lost Items", {"TLibLostForm owned"}, nullptr},
        {"Table", "", "Library-New Items", {"TLibNewForm owned"}, nullptr},
        {"Table", "", "Borrowers", {"TPatronsForm owned"}, nullptr},
        {"Table", "", "Old Borrowers", {"TPatronsOldForm owned"}, nullptr},
        {"Table", "", "New Borrowers", {"TPatronsNewForm owned"}, nullptr},
        {"Table", "", "Loans", {"TLoansForm"}, nullptr},
        {"Table", "", "Old Loans", {"TLoansForm IsOldLoans"}, nullptr},
        {"Table", "", "Fines", {"TLoansForm IsFines"}, nullptr},
        {"Table", "", "Reservations", {"TLoansForm IsReservations"}, nullptr},
        {"Table", "", "Manage Loans", {"TLoansForm IsManageLoans"}, nullptr},
        {"Table", "", "Manage Fines", {"TLoansForm IsManageFines"}, nullptr},
        {"Table", "", "Manage Reservations", {"TLoansForm IsManageReservations"}, nullptr},
        {"Maintenance", "", "Audit", {"TAuditDlg owned"}, nullptr},
        {"Statistics", "", "Loans", {"TStatForm owned InitStat=Loans"}, nullptr},
        {"Custom Views", "", "Mine", {"TCustomViewForm owned InitView=Mine"}, nullptr},
        {"Views", "", "Mine", {"TCustomViewForm owned InitView=Mine"}, nullptr},
        {"Report",
         "Custom",
         "Free.rpt",
         {"TPrintForm ReportCategory=Custom Query,TempReportFile=Free,IsFromMainWindow"},
         nullptr},
        {"Labels", "Custom", "Gone.lab", {}, "Label template does not exist!"},
        {"Add Items", "", "Auto Cataloging", {"THtmlSearchForm", "TLibNewForm owned"}, nullptr},
        // Compared exactly; anything else runs nothing.
        {"Table", "", "library", {}, nullptr},
        {"table", "", "Library", {}, nullptr},
        {"Table", "", "", {}, nullptr},
        {"", "", "Library", {}, nullptr},
        {"Report", "", "Free.rpt", {}, nullptr},
        {"Somewhere", "", "Else", {}, nullptr},
    };
    for (const auto &c : cases) {
        probes.Opened.clear();
        DialogScript script;
        // One scripted answer per expected window; Auto Cataloging needs two, in the order listed.
        for (int i = 0; i < c.opened.size(); ++i)
            script.form(probes.handler());
        if (c.message)
            script.expect(QLatin1String(c.message));
        form->RunFunctionEntry(QLatin1String(c.category), QLatin1String(c.subcategory),
                               QLatin1String(c.name));
        form->Timer1->stop();
        // Compares the windows, their settings and their order. The check of remaining() adds the
        // messages: an expected one that never appeared would still be counted there.
        EXPECT_EQ(probes.Opened, c.opened) << c.category << " / " << c.name;
        EXPECT_EQ(script.remaining(), 0) << c.category << " / " << c.name;
    }
}
