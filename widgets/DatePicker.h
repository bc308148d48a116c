// The date entry box of the search panes and edit forms, and the combo box
// with type-ahead completion for value lists.
#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QPointer>
#include <functional>

// Holds one date or nothing (blank). The user types over the digits with
// the separators kept in place; the arrow or a right click opens a month
// calendar; leaving the box checks the text.
class TMyDatePicker : public QComboBox {
    Q_OBJECT
public:
    explicit TMyDatePicker(QWidget *owner = nullptr);
    ~TMyDatePicker() override;

    void Loaded();                    // clears the box when StartBlank is set
    void SetDate(const QDate &aDate); // a null date leaves the box blank
    void ClearDate();
    // The date of the text; a null date when the box is blank or its text is
    // no date (leaving the box reports such a text).
    QDate TheDate() const;

    QString Text() const;
    void SetText(const QString &s);
    bool StartBlank() const { return FStartBlank; }
    void SetStartBlank(bool b);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool b);
    bool IsBlank() const { return FIsBlank; }
    int CurPos() const { return FCurPos; }
    int DateSeparator0 = 0, DateSeparator1 = 0; // 1-based, in today's text at creation
    std::function<void()> OnExit0;
    QPointer<QWidget> CalForm;
    QPointer<QCalendarWidget> Calendar;

public Q_SLOTS:
    void DoEnter();
    void DoExit();
    void DoClick();
    bool KeyDown(int key);    // true when the key was swallowed
    bool KeyPress(QChar key); // true when the character was handled here
    void DropDown();
    void CalendarClick(const QDate &d);
    void CalendarDblClick(const QDate &d);

Q_SIGNALS:
    void OnChange();

protected:
    void showPopup() override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void changed();
    void discardPopup();
    bool separatorDue(const QString &t) const;
    int maxTextLength() const;

    bool FIsBlank = false;
    int FCurPos = 0;
    bool FStartBlank = false;
    bool FReadOnly = false;
    bool FInExit = false;
};

class TMyLibComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TMyLibComboBox(QWidget *owner = nullptr);
    int Tag = 0;

public Q_SLOTS:
    bool KeyPress(QChar key); // true when the character completed an entry
    void DoExit();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};
