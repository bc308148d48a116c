// The borrower windows' Quick Edit and Quick Add panes, and rows another
// program writes while a window is open, each driven through the window's
// own controls in its real modal loop and read back from the tables.
#include "BorrowerList.h"
#include "BorrowerSteps.h"
#include "BorrowersFixture.h"
#include "ConfirmAction.h"
#include "FormatSettings.h"
#include "ModalLoop.h"
#include "QuickEditGrid.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <memory>

namespace {

// The middle of the grid row whose key is `key`, in the grid's viewport;
// (-1, -1) when the page has no such row.
QPoint rowPoint(TBorrowerListForm &w, const QString &key)
{
    // A closed dataset and a missing key column are treated alike: both give the point that means
    // "no such row".
    const TField *k = w.Rows->Active() ? w.Rows->FindField(w.KeyColumn()) : nullptr;
    if (!k)
        return QPoint(-1, -1);
    // Keys are compared as text, so a numeric key column matches the string the caller holds. The
    // point lies 4 pixels below the row's top edge, to land inside the row and not on its border.
    for (int r = 0; r < w.Rows->RecordCount(); ++r)
        if (w.Rows->valueAt(r, k->Index()).toString() == key)
            return QPoint(w.DBGrid1->viewport()->width() / 2, w.DBGrid1->rowViewportPosition(r) + 4);
    return QPoint(-1, -1);
}

bool pageHas(TBorrowerListForm &w, const QString &key)
{
    // Relies on rowPoint giving -1 as y for a key that is not on the page.
    return w.Rows->Active() && rowPoint(w, key).y() >= 0;
}

} // namespace

// Adds a second writer to the fixture, for tests in which rows appear that the window did not
// write itself.
class BorrowerQuickTest : public BorrowersTest {
protected:
    // Adds a new borrower as another program does, through the engine's own
    // tool beside the server, and returns its ID.
    QString addNewBorrowerElsewhere(const QString &name, const QString &barcode)
    {
        // The COMMIT comes before the SELECT because the window can only see committed rows. The
        // key is read back by name, so the name must not be in the table yet.
        const QString out = server->ownerSql(
            QStringLiteral("db.fdb"),
            QStringLiteral(
                "INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE, ZIP) VALUES (0, '%1', '%2', '1000'); "
                "COMMIT; SELECT 'KEY=' || ID FROM BORROWERS_NEW WHERE NAME='%1'")
                .arg(name, barcode));
        // The marker finds the key among whatever else the tool prints: from "KEY=12  " the four
        // characters of the marker are skipped, the rest of the line is kept and trimmed, and "12"
        // remains. Without a marker the result is empty, which callers have to expect.
        const qsizetype at = out.indexOf(QLatin1String("KEY="));
        EXPECT_GE(at, 0) << out.toStdString();
        return at < 0 ? QString() : out.mid(at + 4).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
};

// Rows another program commits while the window is open are seen by the next
// page, the record view and the move into BORROWERS.
TEST_F(BorrowerQuickTest, NewBorrowersAnotherProgramAddsAreSeenAndMoved)
{
    // Gives the page one row to wait for, so that the outside insert surely comes after the first
    // load.
    exec(QStringLiteral(
        "INSERT INTO BORROWERS_NEW (ID, NAME, BARCODE, ZIP) VALUES (0, 'Here First', 'H1', '1')"));
    TPatronsNewForm w;
    // Filled by a step while the loop runs. The steps are put together before that, so they
    // capture the variable by reference; passing its value here would hand them an empty string.
    QString id;
    ModalLoop loop(&w);
    loop.waitFor("the page", [&] { return w.Rows->Active() && w.Rows->RecordCount() == 1; })
        .then("a row added by another program",
              [&] { id = addNewBorrowerElsewhere(QStringLiteral("Elsewhere"), QStringLiteral("E9")); })
        .click(w.BitBtn13) // Search tab "Clear": the page again
        .waitFor("the new row on the page", [&] { return !id.isEmpty() && pageHas(w, id); })
        .click(
            "the new row", [&] { return w.DBGrid1->viewport(); }, [&](QWidget *) { return rowPoint(w, id); })
        .waitFor("its record view",
                 [&] {
                     // Both are awaited, since the selected key alone does not show that the
                     // record view has caught up with it.
                     return w.CurrentKey() == id &&
                            w.WebBrowser1->toPlainText().contains(QLatin1String("Elsewhere"));
                 })
        .then("the record buttons",
              [&] {
                  EXPECT_TRUE(w.BitBtn4->isEnabled());
                  EXPECT_TRUE(w.MoveBtn->isEnabled());
                  EXPECT_EQ(w.NameLabel->text(), QStringLiteral("Elsewhere"));
              })
        .clickTab(w.PageControl2, QStringLiteral("Move Borrowers"))
        .click(w.MoveSelRB)
        .click(w.MoveBtn);
    // The helper adds its steps to the same loop and returns it, so the chain goes on after the
    // confirmation that the Move button brings up.
    confirmOnScreen(loop)
        .waitFor("the row moved off the page", [&] { return w.Rows->Active() && !pageHas(w, id); })
        .key(Qt::Key_Escape);
    // The steps above are only queued; they run in here, and the call returns once the Escape at
    // the end has closed the window.
    loop.exec();
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS WHERE NAME='Elsewhere' AND ZIP='1000'")), 1);
    // If the outside insert failed, -1 keeps the statement valid and the test reports the failure
    // instead of a syntax error.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM BORROWERS_NEW WHERE ID=") +
                    (id.isEmpty() ? QStringLiteral("-1") : id)),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION='Move Record(s) to BORROWERS db'")),
              QString());
}

namespace {

// The editor of a Quick pane's row for `column`, or nullptr.
QWidget *paneEditor(TDbEditGrid *pane, const QString &column)
{
    // The index of a label is also the index of its editor in FieldLst; -1 means that the pane
    // does not show the column.
    const int i = pane->GetLabelNdx(column);
    return i < 0 ? nullptr : pane->FieldLst.at(i);
}

QStringList readOnlyRows(TDbEditGrid *pane)
{
    // Rows of the kind erLabel show their value without an editor, which is how the pane marks a
    // column as read-only.
    QStringList out;
    for (int i = 0; i < pane->RowCount(); ++i)
        if (pane->RowKind(i) == erLabel)
            out << pane->GetLabel(i);
    return out;
}

// The button of the message box on screen whose text contains `part`.
QWidget *messageButton(const QString &part, const QString &button)
{
    // The text is checked as well as the type, so that a different message box is not answered by
    // mistake.
    auto *box = ModalLoop::window<QMessageBox>();
    if (!box || !box->text().contains(part))
        return nullptr;
    // The mnemonic sign is removed from a copy of the caption, so "&OK" matches "OK" and the
    // button itself keeps its text.
    for (QAbstractButton *b : box->buttons())
        if (b->text().remove(QLatin1Char('&')) == button)
            return b;
    return nullptr;
}

// The tab bar's scroll arrows pressed, as a user does, until the tab is in
// view; then the tab.
void showTab(ModalLoop &loop, QTabWidget *tabs, const QString &text)
{
    // The step runs later than this function, so a guarded pointer is kept, which turns null if
    // the tab bar is destroyed in between.
    QPointer<QTabBar> bar = tabs->tabBar();
    // One step for each tab, and at most one press in each, so the bar can settle between presses.
    // Once the tab is in view the remaining steps do nothing.
    for (int i = 0; i < tabs->count(); ++i)
        loop.then("the tabs scrolled to " + text, [bar, text] {
            if (!bar)
                return;
            // Starts as the whole bar and is cut back to the left of the scroll arrows, which
            // cover the tabs. With a bar 300 wide and arrows at 260 and 280, the right edge ends
            // at 259.
            QRect visible = bar->rect();
            QToolButton *right = nullptr;
            // The arrows are direct children of the bar and visible only when the tabs do not fit;
            // otherwise right stays null and nothing is pressed.
            for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
                if (b->isVisible()) {
                    visible.setRight(qMin(visible.right(), b->x() - 1));
                    if (b->arrowType() == Qt::RightArrow)
                        right = b;
                }
            int at = -1;
            for (int t = 0; t < bar->count(); ++t)
                if (bar->tabText(t) == text)
                    at = t;
            // The tab has to be in view completely, as one half under the arrows could take the
            // click wrongly. A disabled arrow means that the bar is already at its end.
            if (at < 0 || !right || !right->isEnabled() || visible.contains(bar->tabRect(at)))
                return;
            // Sent to the native window in its own coordinates, so Qt itself finds the widget
            // under the point, as with a real mouse.
            QTest::mouseClick(bar->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              right->mapTo(bar->window(), right->rect().center()));
        });
    loop.clickTab(tabs, text);
}

std::unique_ptr<TBorrowerListForm> windowOf(TBorrowerKind kind)
{
    // The Old case leaves the switch for the return at the end, so the function returns a window
    // on each path.
    switch (kind) {
    case TBorrowerKind::Current:
        return std::make_unique<TPatronsForm>();
    case TBorrowerKind::New:
        return std::make_unique<TPatronsNewForm>();
    case TBorrowerKind::Old:
        break;
    }
    return std::make_unique<TPatronsOldForm>();
}

// Day-month-year dates and a decimal comma, as a German workstation has them.
class CommaLocale {
public:
    // The settings are shared by the program, so they are copied before the first change.
    CommaLocale() : FSaved(FormatSettings())
    {
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
        FormatSettings().DecimalSeparator = QLatin1Char(',');
    }
    // Restores the settings also when a failed ASSERT leaves the test early.
    ~CommaLocale() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

} // namespace

// Quick Edit's "Save" in each list writes what is typed into the pane; the
// keys stay out of the pane, the columns the window writes itself are shown
// read-only, and a save leaves them and the dates as they were.
TEST_F(BorrowerQuickTest, QuickEditSavesWhatIsTypedInEveryList)
{
    struct Case {
        TBorrowerKind kind;
        const char *table, *insert;
        QString firstRow;     // the pane starts at the third column
        QStringList readOnly; // rows shown, not typed
    };
    // Shared by the current and the new list; the old list shows no read-only rows at all.
    const QStringList mailing{QStringLiteral("SENDEMAILS"), QStringLiteral("SENDTXTMSG"),
                              QStringLiteral("LASTEMAIL"), QStringLiteral("LASTTXTMSG")};
    // The expected first row follows from the columns ahead of it: BOR_IDNO and BARCODE come
    // before NAME in the current list, ID and BOR_IDNO before BARCODE in the other two.
    const Case cases[] = {
        {TBorrowerKind::Current, "BORROWERS",
         "INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, STATUS, EXPIRY, CITY, LASTEMAIL, PRINT) VALUES "
         "(1, 'A1', 'Alpha', 'Active', '2030-12-31', 'Old Town', '2024-01-02', 'Y')",
         QStringLiteral("NAME"),
         QStringList{QStringLiteral("STATUS")} + mailing + QStringList{QStringLiteral("PRINT")}},
        {TBorrowerKind::New, "BORROWERS_NEW",
         "INSERT INTO BORROWERS_NEW (ID, BOR_IDNO, BARCODE, NAME, STATUS, EXPIRY, CITY, LASTEMAIL, PRINT) "
         "VALUES (0, 3, 'A1', 'Alpha', 'Active', '2030-12-31', 'Old Town', '2024-01-02', 'Y')",
         QStringLiteral("BARCODE"), mailing},
        {TBorrowerKind::Old,
         "BORROWERS_OLD",
         "INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, BARCODE, NAME, STATUS, EXPIRY, CITY, LASTEMAIL, PRINT) "
         "VALUES (5, 7, 'A1', 'Alpha', 'Active', '2030-12-31', 'Old Town', '2024-01-02', 'Y')",
         QStringLiteral("BARCODE"),
         {}},
    };
    // Declared before the windows, so they are built and closed under these formats. The expiry
    // then reads 31.12.2030, and a save that mixed up day and month or wrote the text back as
    // shown would fail the date check below.
    CommaLocale comma;
    for (const Case &c : cases) {
        const QString table = QLatin1String(c.table);
        SCOPED_TRACE(table.toStdString());
        exec(QLatin1String(c.insert));
        auto w = windowOf(c.kind);
        ModalLoop loop(w.get());
        loop.waitFor("the row in the pane",
                     [&] {
                         // The selected key is not enough; the NAME row has to hold the borrower
                         // too, or the steps would look at a pane not yet filled.
                         return !w->CurrentKey().isEmpty() && w->QuickEdit->RowCount() > 0 &&
                                w->QuickEdit->GetText(w->QuickEdit->GetLabelNdx(QStringLiteral("NAME"))) ==
                                    QLatin1String("Alpha");
                     })
            .then("the pane's rows", [&] {
                EXPECT_EQ(w->QuickEdit->GetLabel(0), c.firstRow);
                EXPECT_EQ(w->QuickEdit->GetLabelNdx(QStringLiteral("BOR_IDNO")), -1);
                EXPECT_EQ(w->QuickEdit->GetLabelNdx(QStringLiteral("ID")), -1);
                // Both lists are sorted because only the set of read-only columns matters here,
                // not their place in the pane.
                QStringList ro = readOnlyRows(w->QuickEdit);
                QStringList want = c.readOnly;
                ro.sort();
                want.sort();
                EXPECT_EQ(ro, want);
                EXPECT_TRUE(w->PrintMarkerCB->isChecked());
            });
        showTab(loop, w->PageControl2, QStringLiteral("Quick Edit"));
        // The box is looked up when the step runs, not when it is queued. Ctrl+A selects the old
        // town, so the typed text replaces it.
        loop.click("the CITY box", [&] { return paneEditor(w->QuickEdit, QStringLiteral("CITY")); })
            .key(Qt::Key_A, Qt::ControlModifier)
            .type(QStringLiteral("New Town"))
            .click("Save", [&]() -> QWidget * { return w->BitBtn20; })
            .waitFor("the save",
                     [&] { return w->StatusLabel->text().contains(QLatin1String("changes saved.")); })
            // A blank name is refused and nothing is written.
            .click("the NAME box", [&] { return paneEditor(w->QuickEdit, QStringLiteral("NAME")); })
            .key(Qt::Key_A, Qt::ControlModifier)
            .key(Qt::Key_Delete)
            .click("Save", [&]() -> QWidget * { return w->BitBtn20; })
            .click("the warning's OK",
                   [] { return messageButton(QStringLiteral("cannot be blank"), QStringLiteral("OK")); })
            .key(Qt::Key_Escape);
        loop.exec();
        const QString where = QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE NAME='Alpha'");
        EXPECT_EQ(value(QStringLiteral("SELECT CITY") + where), QStringLiteral("New Town"));
        EXPECT_EQ(count(QStringLiteral("SELECT *") + where +
                        QStringLiteral(" AND BARCODE='A1' AND STATUS='Active' AND PRINT='Y' AND "
                                       "EXPIRY='2030-12-31' AND LASTEMAIL='2024-01-02'")),
                  1);
        // Exactly one row: the good save is logged and the refused one is not. The table name is
        // needed because the log is not emptied between the lists.
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM LOG WHERE OPERATION='Change Record' AND TABLE_NAME='") +
                        table + QStringLiteral("' AND NOTES NOT LIKE 'error%'")),
                  1);
    }
}

// Quick Add's "Save New": a blank pane also on an empty table, the new row
// with the typed values, in the current list with the default barcode of
// its key; a blank name adds nothing. The settings hide either pane.
TEST_F(BorrowerQuickTest, QuickAddSavesNewRowsAndCanBeHidden)
{
    struct Case {
        TBorrowerKind kind;
        // A null barcode means that none is typed and the default one is expected.
        const char *table, *name, *barcode, *status, *log, *notes;
    };
    // The two lists log the name with different spacing, "NAME :Gamma" and "NAME: Delta", so the
    // whole text is given for each.
    const Case cases[] = {
        {TBorrowerKind::Current, "BORROWERS", "Gamma", nullptr, "Borrower added.", "Add Borrower Record",
         "NAME :Gamma"},
        {TBorrowerKind::New, "BORROWERS_NEW", "Delta", "N7", "Patron added.", "Add Record", "NAME: Delta"},
    };
    // A borrower on show in the current list; the new list starts empty.
    exec(QStringLiteral(
        "INSERT INTO BORROWERS (BOR_IDNO, BARCODE, NAME, STATUS, CITY) VALUES (1, 'A1', 'Alpha', "
        "'Active', 'Old Town')"));
    for (const Case &c : cases) {
        const QString table = QLatin1String(c.table);
        SCOPED_TRACE(table.toStdString());
        auto w = windowOf(c.kind);
        ModalLoop loop(w.get());
        loop.waitFor("the page", [&] { return w->Rows->Active(); }).then("a blank pane", [&] {
            // This ASSERT ends only the step it stands in; the steps after it still run.
            ASSERT_GT(w->QuickAdd->RowCount(), 0);
            for (const char *col : {"NAME", "CITY"})
                EXPECT_EQ(w->QuickAdd->GetText(w->QuickAdd->GetLabelNdx(QLatin1String(col))), QString())
                    << col;
        });
        showTab(loop, w->PageControl2, QStringLiteral("Quick Add"));
        // The first save is tried with the pane still blank. The row count after the loop would
        // show it if that had added a borrower.
        loop.click("Save New", [&]() -> QWidget * { return w->BitBtn22; })
            .click("the warning's OK",
                   [] { return messageButton(QStringLiteral("cannot be blank"), QStringLiteral("OK")); })
            .click("the NAME box", [&] { return paneEditor(w->QuickAdd, QStringLiteral("NAME")); })
            .type(QLatin1String(c.name))
            .click("the CITY box", [&] { return paneEditor(w->QuickAdd, QStringLiteral("CITY")); })
            .type(QStringLiteral("New Town"));
        if (c.barcode)
            loop.click("the BARCODE box", [&] { return paneEditor(w->QuickAdd, QStringLiteral("BARCODE")); })
                .type(QLatin1String(c.barcode));
        loop.click("Save New", [&]() -> QWidget * { return w->BitBtn22; })
            .waitFor("the new row", [&] { return w->StatusLabel->text() == QLatin1String(c.status); })
            .then("the pane cleared and the grid on the new row",
                  [&] {
                      // The pane is blank again for the next entry while the window already shows
                      // the new borrower, so the two are checked apart.
                      EXPECT_EQ(w->QuickAdd->GetText(w->QuickAdd->GetLabelNdx(QStringLiteral("NAME"))),
                                QString());
                      EXPECT_EQ(w->NameLabel->text(), QLatin1String(c.name));
                  })
            .key(Qt::Key_Escape);
        loop.exec();
        // The key column differs between the lists, so the window is asked for it. Searching by
        // name and city also proves that both typed values arrived.
        const QString key = value(QStringLiteral("SELECT ") + w->KeyColumn() + QStringLiteral(" FROM ") +
                                  table + QStringLiteral(" WHERE NAME='") + QLatin1String(c.name) +
                                  QStringLiteral("' AND CITY='New Town'"));
        ASSERT_NE(key, QStringLiteral("<none>"));
        // The current list had Alpha before, so Gamma makes two; the new list was empty, so Delta
        // is its only row.
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM ") + table), c.kind == TBorrowerKind::Current ? 2 : 1);
        // For Gamma the expected barcode is worked out from the key read above; for Delta it is
        // the typed N7.
        EXPECT_EQ(value(QStringLiteral("SELECT BARCODE FROM ") + table + QStringLiteral(" WHERE NAME='") +
                        QLatin1String(c.name) + QLatin1Char('\'')),
                  c.barcode ? QLatin1String(c.barcode) : dm->CreatePatronBarcode(key.toInt()));
        // The status was not typed in the pane, so the save has to supply it.
        if (c.kind == TBorrowerKind::Current)
            EXPECT_EQ(value(QStringLiteral("SELECT STATUS FROM BORROWERS WHERE BOR_IDNO=") + key),
                      QStringLiteral("Active"));
        EXPECT_EQ(value(QStringLiteral("SELECT NOTES FROM LOG WHERE OPERATION='") + QLatin1String(c.log) +
                        QStringLiteral("' AND TABLE_NAME='") + table + QLatin1Char('\'')),
                  QLatin1String(c.notes));
    }

    // Set before the window is built, so that it finds them when it lays out its tabs.
    dm->HideQuickAdd = dm->HideQuickEdit = true;
    TPatronsNewForm hidden;
    hidden.show();
    // A hidden tab keeps its place in the tab widget, so indexOf still finds it and the test can
    // ask for its visibility.
    EXPECT_FALSE(hidden.PageControl2->isTabVisible(hidden.PageControl2->indexOf(hidden.QuickAddTab)));
    EXPECT_FALSE(hidden.PageControl2->isTabVisible(hidden.PageControl2->indexOf(hidden.QuickEditTab)));
    hidden.reject();
    // Put back so that later users of the data module see both panes again.
    dm->HideQuickAdd = dm->HideQuickEdit = false;
}
