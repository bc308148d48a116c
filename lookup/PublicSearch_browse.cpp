// The search window's browse page: three boxes over the item columns, the
// type-ahead list of each, completion and the search it schedules, and the
// keys a user presses in them.
#include "DataModule.h"
#include "PublicSearch.h"
#include "SearchSql.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

using namespace SearchSql;

// Gathers the three texts and their qualified columns as parallel lists for the condition and the
// filter, then runs the search. An edit gets here through Timer2, AllItemsBtnClick directly.
void TSeaForm1::BuildBrowseSearch()
{
    QStringList texts, cols;
    for (int i = 0; i < 3; ++i) {
        texts << BCB[i]->currentText();
        cols << Qualified(BS[i]);
        const QString t = texts.last();
        // A text the list lacks, compared without regard to case, becomes its first entry. BCBTag
        // is 1 meanwhile, so B1CBChange ignores the change and schedules no second search.
        if (!t.isEmpty() && BCB[i]->findText(t, Qt::MatchFixedString) < 0) {
            BCBTag[i] = 1;
            BCB[i]->insertItem(0, t);
            BCB[i]->setEditText(t);
            BCBTag[i] = 0;
        }
    }
    ExecuteSearch(BuildSearchSelect() + BrowseCondition(cols, texts), BrowseFilter(cols, texts));
    BWasQExecuted = true;
    // BCBFocused is -1 after AllItemsBtnClick; the focus then stays where it is.
    if (BCBFocused >= 0)
        BCB[BCBFocused]->setFocus();
}

// Refills one list with the values found for the prefix in FBText and puts the edit text back as
// it was.
void TSeaForm1::FillBrowseDropDown(int box)
{
    const QString c = DM->GetFldName(INVENTORY, BS[box]);
    DM->ExecQueryTmp2(TypeAheadSql(c, INVENTORY, FBText[box]));
    const QString keep = BCB[box]->currentText();
    // The old value is restored at the end, not 0, because a pending search keeps Timer2Tag at 1.
    const int oldTag = Timer2Tag;
    Timer2Tag = 1;
    BCB[box]->clear();
    QSet<QString> seen;
    QStringList items;
    TClientDataSet *ds = DM->TmpClientDataSet2;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QString v = ds->Fields(0)->AsString();
        // Values that differ only in case are listed once, in the spelling read first: "Smith"
        // followed by "SMITH" leaves "Smith".
        if (!v.isEmpty() && !seen.contains(v.toUpper())) {
            seen.insert(v.toUpper());
            items << v;
        }
    }
    BCB[box]->addItems(items);
    // Filling an empty combo box makes its first item current, so that choice is undone before the
    // kept text returns.
    BCB[box]->setCurrentIndex(-1);
    BCB[box]->setEditText(keep);
    Timer2Tag = oldTag;
}

void TSeaForm1::AllItemsBtnClick()
{
    Timer2Tag = 1;
    for (int i = 0; i < 3; ++i) {
        FBText[i].clear();
        BCB[i]->setEditText(QString());
    }
    Timer2Tag = 0;
    BCBFocused = -1;
    BuildBrowseSearch();
}

// Schedules a search unless one is pending or the program itself is changing the texts. Calls made
// while Timer2Tag is 1 do not restart the timer; the search reads the texts as they are when it
// fires.
void TSeaForm1::B1CBChange(int box)
{
    if (Timer2Tag == 1)
        return;
    // A box number is refused while its tag is set or its text is empty; -1 skips both tests, so
    // Enter searches even with an empty box.
    if (box >= 0 && (BCBTag[box] == 1 || BCB[box]->currentText().isEmpty()))
        return;
    Timer2Tag = 1;
    Timer2->start();
}

// Stopping the timer makes it fire once per schedule. The tag is cleared only after the search, so
// changes made during it schedule nothing.
void TSeaForm1::Timer2Timer()
{
    Timer2->stop();
    BuildBrowseSearch();
    Timer2Tag = 0;
}

// A new visit to a box starts with an empty type-ahead prefix, and tags left in the other two
// boxes by arrow keys or Escape are dropped.
void TSeaForm1::BoxEnter(int box)
{
    FBText[box].clear();
    BCBFocused = box;
    for (int i = 0; i < 3; ++i)
        if (i != box)
            BCBTag[i] = 0;
}

void TSeaForm1::BoxExit(int box)
{
    FBText[box].clear();
    // Leaving a box schedules a search only until the first browse search has run.
    if (!BWasQExecuted)
        B1CBChange(box);
}

void TSeaForm1::BoxDropDown(int box)
{
    BCBTag[box] = 1;
    FillBrowseDropDown(box);
    // With the tag back at 0, closing the list counts as a choice unless a later key sets it
    // again.
    BCBTag[box] = 0;
}

void TSeaForm1::BoxCloseUp(int box)
{
    if (BCBTag[box] != 1)
        B1CBChange(box);
}

void TSeaForm1::BoxKeyDown(int box, int key)
{
    switch (key) {
    case Qt::Key_Delete:
        FBText[box].clear();
        BCB[box]->setEditText(QString());
        FillBrowseDropDown(box);
        break;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Tab:
        // Moving through the list changes the text without searching; Enter below clears the tag,
        // which lets the choice count.
        BCBTag[box] = 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BCBTag[box] = 0;
        break;
    case Qt::Key_Escape: // the list closed with Escape searches nothing
        BCBTag[box] = 1;
        break;
    default:
        if (((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) &&
            !BCB[box]->view()->isVisible() && isVisible())
            BCB[box]->showPopup();
    }
}

void TSeaForm1::BoxKeyUp(int box, int key)
{
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Set again on release, since BoxDropDown leaves the tag at 0 if the list was filled after
        // the key went down.
        BCBTag[box] = 1;
        break;
    case Qt::Key_Escape:
        BCB[box]->hidePopup();
        BCB[box]->setEditText(QString());
        FBText[box].clear();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        B1CBChange(-1);
        break;
    default:
        break;
    }
}

// Completes the text from the typed prefix. The prefix lives in FBText, not in the edit text,
// which already holds the completed value.
bool TSeaForm1::BoxKeyPress(int box, QChar ch)
{
    if (ch != QChar(8) && ch.unicode() < 32)
        return false;
    // Backspace shortens the prefix by one character; an empty prefix stays empty.
    const QString typed = ch == QChar(8) ? FBText[box].left(FBText[box].size() - 1) : FBText[box] + ch;
    FBText[box] = typed;
    FillBrowseDropDown(box);
    QComboBox *cb = BCB[box];
    auto firstStarting = [cb](const QString &prefix) {
        const QString p = AsciiUpper(prefix);
        for (int i = 0; i < cb->count(); ++i)
            if (AsciiUpper(cb->itemText(i)).startsWith(p))
                return i;
        return -1;
    };
    const int i = firstStarting(typed);
    const int oldTag = Timer2Tag;
    Timer2Tag = 1; // the program sets the text; that schedules nothing
    if (i >= 0) {
        cb->setCurrentIndex(i);
        cb->setEditText(cb->itemText(i));
        // The completed part selected, the cursor after the typed part.
        cb->lineEdit()->setSelection(int(cb->itemText(i).size()),
                                     int(typed.size()) - int(cb->itemText(i).size()));
        BCBTag[box] = 0;
    } else {
        // The character that matched nothing leaves the prefix again, so "smx" goes back to "sm".
        // A failed second lookup falls back to the first item.
        FBText[box].chop(1);
        const int j = FBText[box].isEmpty() ? 0 : qMax(0, firstStarting(FBText[box]));
        if (isVisible())
            cb->showPopup();
        if (j < cb->count()) {
            cb->setCurrentIndex(j);
            cb->setEditText(cb->itemText(j));
        }
        cb->lineEdit()->setCursorPosition(0);
    }
    Timer2Tag = oldTag;
    // This has to follow the restored Timer2Tag, because B1CBChange returns at once while it is 1.
    if (i >= 0)
        B1CBChange(box);
    return true;
}

bool TSeaForm1::eventFilter(QObject *o, QEvent *e)
{
    for (int box = 0; box < 3; ++box) {
        if (o != BCB[box] && o != BCB[box]->view())
            continue;
        const bool inList = o == BCB[box]->view();
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Only moves within the window enter or leave the box: not its own
            // list opening or closing, nor another window taking the keyboard.
            const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
            if (inList || BCB[box]->view()->isVisible() || why == Qt::PopupFocusReason ||
                why == Qt::ActiveWindowFocusReason)
                break;
            if (e->type() == QEvent::FocusIn)
                BoxEnter(box);
            else
                BoxExit(box);
            break;
        }
        case QEvent::ShortcutOverride:
            // The open list closes on Escape before its key press arrives.
            if (inList && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                BoxKeyDown(box, Qt::Key_Escape);
            break;
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
                if (!k->text().isEmpty() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                    return BoxKeyPress(box, k->text().at(0));
                break;
            }
            // Runs before BoxKeyPress, so a letter or digit can open the list before it is
            // completed.
            BoxKeyDown(box, k->key());
            if (k->key() == Qt::Key_Backspace)
                return BoxKeyPress(box, QChar(8));
            if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32)
                return BoxKeyPress(box, k->text().at(0));
            // The open list takes Enter and Escape itself; in the box they are
            // the box's (its key-up), not the window's default button or close.
            if (!inList && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter))
                return true;
            // In an empty box Escape goes on to the dialog, which closes on it.
            if (!inList && k->key() == Qt::Key_Escape && !BCB[box]->currentText().isEmpty())
                return true;
            break;
        }
        case QEvent::KeyRelease: {
            auto *k = static_cast<QKeyEvent *>(e);
            if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                BoxKeyUp(box, k->key());
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(o, e);
}
