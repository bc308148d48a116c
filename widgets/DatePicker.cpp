/*
 * Implements a date box that filters each keystroke and a combo box that completes typed text from
 * its entries. In the date box, keys go from keyPressEvent to KeyDown and then KeyPress, which
 * either overwrites digits in place or appends, adding separators as fields fill up. The calendar
 * writes into the same line edit, and the text is checked when focus leaves. The line edit holds
 * the date; FIsBlank is a separate flag that the editing paths update before they emit OnChange.
 */
#include "DatePicker.h"

#include "Clock.h"
#include "Dialogs.h"
#include "FormatSettings.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace {
QChar dateSep()
{
    return FormatSettings().DateSeparator();
}

// Widest text of each date field of the short date format, in order.
QList<int> fieldWidths()
{
    // "dd/MM/yyyy" gives 2, 2, 4. A month written as a name gets 9, the length of "September".
    QList<int> w;
    const QString f = FormatSettings().ShortDateFormat;
    const QChar sep = dateSep();
    for (const QString &part : f.split(sep, Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p.startsWith(QLatin1Char('y')))
            w << (p.size() >= 3 ? 4 : 2);
        else if (p.startsWith(QLatin1Char('M')) && p.size() >= 3)
            w << 9;
        else
            w << 2;
    }
    return w;
}
} // namespace

TMyDatePicker::TMyDatePicker(QWidget *owner) : QComboBox(owner)
{
    // Must come first: lineEdit() is null until the combo is editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setFixedWidth(90);
    setToolTip(QStringLiteral("Click Down Arrow to display a calendar"));
    // Dragged text would get in without passing through KeyPress.
    lineEdit()->setDragEnabled(false);
    lineEdit()->setAcceptDrops(false);
    lineEdit()->installEventFilter(this);
    const QString t = DateToStr(Clock::today());
    lineEdit()->setText(t);
    const QChar sep = dateSep();
    // For "25/12/2024" these are 3 and 6; a separator that is not found gives 0.
    DateSeparator0 = int(t.indexOf(sep)) + 1;
    DateSeparator1 = int(t.lastIndexOf(sep)) + 1;
}

TMyDatePicker::~TMyDatePicker()
{
    // The popup has no parent, so no other widget deletes it along with the picker. The QPointer
    // is already null if the popup was closed and deleted earlier.
    if (CalForm)
        delete CalForm.data();
}

void TMyDatePicker::Loaded()
{
    if (FStartBlank)
        ClearDate();
}

void TMyDatePicker::SetStartBlank(bool b)
{
    // Setting true clears the box at once; setting false leaves the text alone.
    FStartBlank = b;
    Loaded();
}

void TMyDatePicker::SetReadOnly(bool b)
{
    FReadOnly = b;
    lineEdit()->setReadOnly(b);
}

QString TMyDatePicker::Text() const
{
    return lineEdit()->text();
}

void TMyDatePicker::SetText(const QString &s)
{
    // Emits no OnChange, unlike SetDate.
    lineEdit()->setText(s);
}

void TMyDatePicker::SetDate(const QDate &aDate)
{
    lineEdit()->setText(aDate.isValid() ? DateToStr(aDate) : QString());
    FIsBlank = Text().isEmpty();
    Q_EMIT OnChange();
}

void TMyDatePicker::ClearDate()
{
    lineEdit()->clear();
    FIsBlank = true;
}

QDate TMyDatePicker::TheDate() const
{
    if (Text().isEmpty())
        return {};
    bool ok = false;
    const QDate d = StrToDate(Text(), &ok);
    return ok ? d : QDate();
}

void TMyDatePicker::changed()
{
    // The flag is updated first so that slots of OnChange read the new state from IsBlank().
    FIsBlank = Text().isEmpty();
    Q_EMIT OnChange();
}

void TMyDatePicker::discardPopup()
{
    if (CalForm) {
        CalForm->hide();
        CalForm->deleteLater(); // after its own event handling has finished
    }
    // Cleared now, since deleteLater leaves the object alive until the event loop runs and the
    // QPointers would still point to it.
    CalForm = nullptr;
    Calendar = nullptr;
}

void TMyDatePicker::DoEnter()
{
    // Deferred until the focus event has been handled, so that this cursor position is the one
    // that stays. At the end of the text, KeyPress appends.
    QTimer::singleShot(0, this, [this] { lineEdit()->end(false); });
    FCurPos = 0;
    if (Text().isEmpty())
        FIsBlank = true;
}

void TMyDatePicker::DoClick()
{
    // With the cursor at the start, the next digits overwrite the date from its first field.
    lineEdit()->home(false);
    FCurPos = 0;
}

bool TMyDatePicker::KeyDown(int key)
{
    if (!isEnabled() || FReadOnly)
        return true;
    // Delete empties the whole box, not just one character.
    if (key == Qt::Key_Delete) {
        lineEdit()->clear();
        FIsBlank = true;
        Q_EMIT OnChange();
        return true;
    }
    return false;
}

int TMyDatePicker::maxTextLength() const
{
    // Field widths plus the separators between them: 2, 2, 4 give 8 + 2 = 10. The format's own
    // length is the lower limit.
    const QList<int> w = fieldWidths();
    int n = int(w.size()) - 1;
    for (int x : w)
        n += x;
    return qMax(n, int(FormatSettings().ShortDateFormat.size()));
}

// In append mode: the field being typed is full and another one follows.
bool TMyDatePicker::separatorDue(const QString &t) const
{
    // The separators typed so far give the index of the current field. With widths 2, 2, 4, "25"
    // has k = 0 and a full field, so a separator is due; "25/1" is not full yet.
    const QChar sep = dateSep();
    const int k = int(t.count(sep));
    const QList<int> w = fieldWidths();
    if (k >= 2 || k + 1 >= w.size())
        return false;
    const QString field = t.mid(t.lastIndexOf(sep) + 1);
    return field.size() >= w.at(k);
}

bool TMyDatePicker::KeyPress(QChar key)
{
    if (!isEnabled() || FReadOnly)
        return true;
    QLineEdit *le = lineEdit();
    // A selection counts as its end, which decides between overwriting and appending below.
    FCurPos = le->hasSelectedText() ? le->selectionEnd() : le->cursorPosition();
    const QChar sep = dateSep();
    const ushort c = key.unicode();
    if (c == '\t')
        return false;
    if (c == '\b') {
        if (FCurPos == 0 && !le->hasSelectedText())
            return true;
        le->backspace();
        changed();
        return true;
    }
    if (!(c >= '0' && c <= '9') && key != sep)
        return true; // discarded
    QString t = Text();
    const int n = int(t.size());
    if (FCurPos < n) {
        // Overwrite: the separators stay where they are.
        int pos = FCurPos;
        // On a separator, a digit goes into the place after it: in "25/12/2024" at position 2,
        // typing 3 gives "25/32/2024" with the cursor at 4.
        if (t.at(pos) == sep) {
            if (key != sep) {
                if (pos + 1 < n)
                    t[pos + 1] = key;
                else
                    t += key;
                pos += 2;
            } else {
                pos += 1;
            }
        } else {
            if (key == sep)
                return true;
            t[pos] = key;
            ++pos;
            // Steps over the separator once a field is filled: typing 7 at position 1 of
            // "25/12/2024" gives "27/12/2024" and the cursor lands on 3.
            if (pos < n && t.at(pos) == sep)
                ++pos;
        }
        le->setText(t);
        // setText moves the cursor to the end, so the position is restored afterwards.
        le->setCursorPosition(pos);
        changed();
        return true;
    }
    if (!t.isEmpty() && n >= maxTextLength())
        return true; // refused: the date is complete
    if (key == sep) {
        // Refuses an empty field and a third one-too-many separator: after "25/" or "25/12/2024"
        // the key does nothing.
        const QString field = t.mid(t.lastIndexOf(sep) + 1);
        if (field.isEmpty() || t.count(sep) >= 2)
            return true;
        t += sep;
    } else if (separatorDue(t)) {
        t += sep;
        t += key;
    } else {
        t += key;
    }
    le->setText(t);
    le->setCursorPosition(int(t.size()));
    changed();
    return true;
}

void TMyDatePicker::DoExit()
{
    // setFocus and the message box below move the focus and can bring control back here; the flag
    // stops a second check and a second message.
    if (FInExit)
        return;
    // A blank box is a valid answer, but it returns before OnExit0 is called.
    if (FIsBlank && Text().isEmpty()) {
        discardPopup();
        return;
    }
    const QString format = FormatSettings().ShortDateFormat;
    // Formats with a month name skip the check, so their text is accepted as typed.
    if (!format.toLower().contains(QLatin1String("mmm"))) {
        bool ok = false;
        StrToDate(Text(), &ok);
        if (!ok) {
            FInExit = true;
            setFocus();
            // The text is emptied before the message, so the next exit counts as blank and the
            // user is not held in the box.
            lineEdit()->clear();
            FIsBlank = true;
            QApplication::beep();
            MessageDlg(QStringLiteral("ERROR! Incorrect date format") + QLatin1Char('\r') +
                           QStringLiteral("Please, use this date format : ") + format,
                       mtError, mbOK);
            FInExit = false;
            return;
        }
    }
    discardPopup();
    if (OnExit0)
        OnExit0();
}

void TMyDatePicker::DropDown()
{
    if (!isEnabled() || FReadOnly)
        return;
    discardPopup();
    auto *form = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    // A click outside closes a popup window; this attribute then deletes it, and CalForm and
    // Calendar become null by themselves.
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto *cal = new QCalendarWidget(form);
    cal->move(0, 0);
    // The calendar opens on today, whatever date the box holds.
    cal->setSelectedDate(Clock::today());
    cal->setToolTip(QStringLiteral("Double-click to select a date."));
    cal->resize(cal->sizeHint());
    form->resize(cal->width() + 20, cal->height() + 4);
    QPoint at = mapToGlobal(QPoint(0, 26));
    if (const QScreen *scr = screen()) {
        const QRect g = scr->availableGeometry();
        if (at.y() + form->height() > g.height() - 30)
            at.setY(g.height() - 30 - form->height());
        if (at.x() + form->width() > g.width())
            at.setX(g.width() - form->width() - 8);
    }
    form->move(at);
    // A single click fills in the date and leaves the calendar open; activation, by double click
    // or Enter, also closes it.
    connect(cal, &QCalendarWidget::clicked, this, &TMyDatePicker::CalendarClick);
    connect(cal, &QCalendarWidget::activated, this, &TMyDatePicker::CalendarDblClick);
    CalForm = form;
    Calendar = cal;
    form->show();
    QCursor::setPos(QCursor::pos() + QPoint(0, 20));
    FIsBlank = Text().isEmpty();
}

void TMyDatePicker::CalendarClick(const QDate &d)
{
    lineEdit()->setText(DateToStr(d));
    changed();
}

void TMyDatePicker::CalendarDblClick(const QDate &d)
{
    lineEdit()->setText(DateToStr(d));
    FIsBlank = Text().isEmpty();
    // Keeps the calendar visible for 300 ms with the choice marked. Events are still handled
    // meanwhile, which is why the text and FIsBlank are set beforehand.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    discardPopup();
    Q_EMIT OnChange();
}

void TMyDatePicker::showPopup()
{
    DropDown();
}

void TMyDatePicker::keyPressEvent(QKeyEvent *e)
{
    if (KeyDown(e->key())) {
        e->accept();
        return;
    }
    // These shortcuts would change the text without KeyPress's rules. Copy is not listed and
    // reaches the base class.
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
        e->matches(QKeySequence::Redo)) {
        e->accept();
        return;
    }
    const QString t = e->text();
    if (t.size() == 1 && (t.at(0).isPrint() || t.at(0) == QLatin1Char('\b')) &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (KeyPress(t.at(0))) {
            e->accept();
            return;
        }
    } else if (e->key() == Qt::Key_Backspace) {
        // Catches Backspace when a modifier is held or its text is not "\b".
        KeyPress(QLatin1Char('\b'));
        e->accept();
        return;
    } else if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
        DropDown();
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TMyDatePicker::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        DoEnter();
}

void TMyDatePicker::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    // Opening the calendar takes the focus with the popup reason. Treating that as leaving would
    // check a half-typed date and discard the calendar.
    if (e->reason() != Qt::PopupFocusReason)
        DoExit();
}

bool TMyDatePicker::eventFilter(QObject *o, QEvent *e)
{
    if (o == lineEdit()) {
        if (e->type() == QEvent::ContextMenu) {
            DropDown();
            // Returning true also suppresses the line edit's own context menu.
            return true;
        }
        // Deferred so that the line edit finishes its own handling of the click before the cursor
        // moves.
        if (e->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { DoClick(); });
    }
    return QComboBox::eventFilter(o, e);
}

// ---------------------------------------------------------------------------

TMyLibComboBox::TMyLibComboBox(QWidget *owner) : QComboBox(owner)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
}

bool TMyLibComboBox::KeyPress(QChar key)
{
    if (!isEditable() || key.unicode() < 32)
        return false;
    QLineEdit *le = lineEdit();
    const int start = le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    // Text from the selection or cursor onwards is dropped, so an earlier completion is replaced.
    // With "Book" and "Boot", typing "Boo" shows "Book" with "k" selected; "t" then gives "Boot".
    const QString typed = le->text().left(start) + key;
    for (int i = 0; i < count(); ++i) {
        const QString entry = itemText(i);
        if (!entry.startsWith(typed, Qt::CaseInsensitive))
            continue;
        setCurrentIndex(i);
        // setCurrentIndex has put the entry's spelling in the box; this restores the letters as
        // the user typed them.
        le->setText(typed + entry.mid(typed.size()));
        le->setSelection(int(typed.size()), int(entry.size() - typed.size()));
        Tag = 0;
        return true;
    }
    return false;
}

void TMyLibComboBox::DoExit()
{
    const QString t = currentText();
    // Exact matches are sought first, so an entry that differs from another only in case is kept
    // as chosen. Otherwise the first match ignoring case supplies the spelling, and text matching
    // no entry stays.
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == t)
            return;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(t, Qt::CaseInsensitive) == 0) {
            setEditText(itemText(i));
            return;
        }
}

void TMyLibComboBox::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text();
    if (isEditable() && t.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        KeyPress(t.at(0))) {
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TMyLibComboBox::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    // Opening the drop-down list does not count as leaving the box.
    if (e->reason() != Qt::PopupFocusReason)
        DoExit();
}
