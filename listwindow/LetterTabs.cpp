/*
 * Makes the letter buttons, enables those whose letter has a row and presses the one of the
 * current row. AreLetterTabsEnabled finds the sort column, which SetActiveLetterTabs and
 * UpdateLetterTab then take as their input. SetActiveLetterTabs moves the cursor of the shared
 * data set to try the letters, so it takes its own scroll handler off first and puts the cursor
 * back afterwards. The two panels are paired by position, which needs their buttons in the same
 * child order. The panel's place and its on/off state are kept in a text file of two lines.
 */
#include "LetterTabs.h"

#include "ClientDataSet.h"
#include "DataModule.h"
#include "IniFiles.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolButton>
#include <exception>

namespace {

// The after-scroll handler SetActiveLetterTabs connected, by data set.
QHash<const TClientDataSet *, QMetaObject::Connection> &scrollHandlers()
{
    // Shared by the whole program, so a second call for the same data set finds and replaces the
    // connection of the first.
    static QHash<const TClientDataSet *, QMetaObject::Connection> h;
    return h;
}

QList<QToolButton *> ButtonsOf(QWidget *panel)
{
    return panel ? panel->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)
                 : QList<QToolButton *>();
}

bool IsEdgeTab(const QToolButton *b)
{
    return b->text() == QLatin1String("0") || b->text() == QLatin1String("9");
}

bool Shown(const QWidget *panel)
{
    // A panel that is out of sight merely because its window is hidden still counts as shown;
    // isVisible would say no.
    return panel && !panel->isHidden();
}

void RaiseTab(QToolButton *b)
{
    if (b)
        b->setChecked(false);
}

QToolButton *CloneTab(QToolButton *tmpl, QWidget *panel, const QString &name, QChar letter,
                      const std::function<void(QToolButton *)> &click)
{
    auto *b = new QToolButton(panel);
    b->setObjectName(name + letter);
    b->setText(QString(letter));
    b->setFont(tmpl->font());
    b->setCheckable(true);
    b->setAutoRaise(tmpl->autoRaise());
    b->setFocusPolicy(tmpl->focusPolicy());
    b->resize(tmpl->size());
    SetLTDisabled(b);
    // The button is also the connection's context, so the captured pointer is not used after the
    // button is gone.
    if (click)
        QObject::connect(b, &QToolButton::clicked, b, [click, b] { click(b); });
    return b;
}

} // namespace

void CreateLetterTabs(QToolButton *LT0, QToolButton *HLT0, QToolButton *LTA, QToolButton *HLTA,
                      QToolButton *LT9, QToolButton *HLT9, QWidget *LTPanel, QWidget *LTPanelH,
                      const std::function<void(QToolButton *)> &LTClick)
{
    for (QToolButton *b : {LT0, LTA, LT9, HLT0, HLTA, HLT9}) {
        b->setCheckable(true);
        SetLTDisabled(b);
    }
    // Set before the cloning, since the clones copy this size. With A at y 20, B lands at 35 and Z
    // at 395, and "9" at 412 after the gap of 2.
    LTA->resize(LTA->width(), 15);
    QToolButton *prev = LTA;
    for (char c = 'B'; c <= 'Z'; ++c) {
        QToolButton *b = CloneTab(LTA, LTPanel, QStringLiteral("LT"), QLatin1Char(c), LTClick);
        b->move(LTA->x(), prev->y() + prev->height());
        prev = b;
    }
    LT9->move(LT9->x(), prev->y() + prev->height() + 2);
    prev = HLTA;
    for (char c = 'B'; c <= 'Z'; ++c) {
        QToolButton *b = CloneTab(HLTA, LTPanelH, QStringLiteral("HLT"), QLatin1Char(c), LTClick);
        b->move(prev->x() + prev->width(), HLTA->y());
        prev = b;
    }
    HLT9->move(prev->x() + prev->width() + 2, HLT9->y());
}

void ResetLetterTabs(QWidget *LTPanel, QWidget *LTPanelH)
{
    for (QWidget *p : {LTPanel, LTPanelH})
        for (QToolButton *b : ButtonsOf(p))
            SetLTDisabled(b);
}

void SetLTDisabled(QToolButton *Sender)
{
    Sender->setEnabled(false);
    Sender->setChecked(false);
}

void SetLTActive(QToolButton *Sender)
{
    Sender->setEnabled(true);
    Sender->setChecked(false);
}

void SelectLT(QToolButton *Sender, QWidget *LTPanel)
{
    if (!Shown(LTPanel))
        return;
    // The edge tabs keep their state here; UpdateLetterTab presses and raises them by row number.
    for (QToolButton *b : ButtonsOf(LTPanel))
        if (!IsEdgeTab(b))
            b->setChecked(false);
    if (Sender)
        Sender->setChecked(true);
}

void SelectLTH(QToolButton *Sender, QWidget *LTPanelH)
{
    SelectLT(Sender, LTPanelH);
}

bool AreLetterTabsEnabled(TDM &dm, QString &sortFld, const QString &FOldQuery)
{
    sortFld = TDM::GetOrderByFieldFromSQL(FOldQuery);
    // Of a sort such as NAME;ID only NAME counts, as the rows are grouped by letter on the first
    // column alone.
    const qsizetype semi = sortFld.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        sortFld.truncate(semi);
    sortFld = sortFld.trimmed();
    const TField *f = sortFld.isEmpty() ? nullptr : dm.ClientDataSet1->FindField(sortFld);
    if (!f || f->DataType() != FieldType::String) {
        sortFld.clear();
        return false;
    }
    return true;
}

void SetActiveLetterTabs(TDM &dm, QWidget *LTPanel, QWidget *LTPanelH, QObject *context,
                         const std::function<void()> &CDSAfterScroll, const QString &idFld,
                         const QString &sortFld)
{
    TClientDataSet *ds = dm.ClientDataSet1;
    bool flags[26] = {};
    const TField *idField = ds->FindField(idFld);
    // The row to come back to. Without an id field, a row or an id value the key is empty: no
    // letter is tried and at most the edge tabs are enabled.
    const QString key = idField && !ds->IsEmpty() ? idField->AsString() : QString();
    ds->DisableControls();
    // Only the handler an earlier call connected goes; the grid's and other
    // windows' handlers stay.
    QObject::disconnect(scrollHandlers().value(ds));
    // An error is held back until the handler is connected, the cursor return has been tried, the
    // controls are enabled and the tabs are set; thrown at once it would skip all of that.
    std::exception_ptr scanError;
    bool empty = true;
    try {
        ds->First();
        empty = ds->IsEmpty();
        if (!key.isEmpty() && !empty)
            for (int i = 0; i < 26; ++i) {
                ds->First();
                flags[i] = dm.MyLocate(sortFld, QString(QLatin1Char(char('A' + i))));
            }
    } catch (...) {
        scanError = std::current_exception();
    }
    // Connected before the cursor goes back, so that a scroll signal from that move reaches the
    // new handler.
    if (CDSAfterScroll)
        scrollHandlers().insert(
            ds, QObject::connect(ds, &TClientDataSet::afterScroll, context ? context : ds, CDSAfterScroll));
    try {
        if (!key.isEmpty() && !empty && ds->FieldByName(idFld)->AsString() != key)
            ds->Locate(idFld, key);
    } catch (...) {
        if (!scanError)
            scanError = std::current_exception();
    }
    ds->EnableControls();
    for (QWidget *p : {LTPanel, LTPanelH})
        for (QToolButton *b : ButtonsOf(p)) {
            const QChar c = b->text().isEmpty() ? QChar() : b->text().at(0);
            bool active;
            if (c == QLatin1Char('0') || c == QLatin1Char('9'))
                active = !empty;
            else
                active = c >= QLatin1Char('A') && c <= QLatin1Char('Z') && flags[c.unicode() - 'A'];
            active ? SetLTActive(b) : SetLTDisabled(b);
        }
    if (scanError)
        std::rethrow_exception(scanError);
}

void UpdateLetterTab(TDM &dm, QWidget *LTPanel, QWidget *LTPanelH, QToolButton *LT0, QToolButton *LT9,
                     QToolButton *HLT0, QToolButton *HLT9, const QString &sortFld)
{
    TClientDataSet *ds = dm.ClientDataSet1;
    const auto edge = [&](bool on, QToolButton *v, QToolButton *h) {
        if (on) {
            SelectLT(v, LTPanel);
            SelectLTH(h, LTPanelH);
            return;
        }
        if (Shown(LTPanel))
            RaiseTab(v);
        if (Shown(LTPanelH))
            RaiseTab(h);
    };
    // A single row is both first and last, so both edges are pressed; an edge that no longer
    // applies is raised.
    edge(ds->RecNo() <= 1, LT0, HLT0);
    edge(ds->RecNo() >= ds->RecordCount(), LT9, HLT9);
    const TField *f = ds->FindField(sortFld);
    const QString value = f ? f->AsString() : QString();
    // An empty value becomes "0", which no letter tab carries, so the letters stay raised. Only a
    // to z are folded to upper case: "anna" presses A.
    QChar letter = value.isEmpty() ? QLatin1Char('0') : value.at(0);
    if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
        letter = QChar(letter.unicode() - 'a' + 'A');
    const QList<QToolButton *> vb = ButtonsOf(LTPanel), hb = ButtonsOf(LTPanelH);
    for (qsizetype i = 0; i < vb.size(); ++i) {
        // A horizontal panel with fewer buttons gives null here, which RaiseTab and SelectLTH
        // accept.
        QToolButton *h = i < hb.size() ? hb[i] : nullptr;
        if (!IsEdgeTab(vb[i])) {
            if (Shown(LTPanel))
                RaiseTab(vb[i]);
            if (Shown(LTPanelH))
                RaiseTab(h);
            if (vb[i]->text() == QString(letter)) {
                SelectLT(vb[i], LTPanel);
                SelectLTH(h, LTPanelH);
            }
        }
    }
}

void SaveLetterTabs(int LTLocation, bool ltOn, const QString &fName)
{
    QSaveFile f(fName);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("%1\r\n%2\r\n")
                    .arg(LTLocation)
                    .arg(ltOn ? QLatin1String("on") : QLatin1String("off"))
                    .toUtf8());
        f.commit();
    }
}

void LoadLetterTabs(int &LTLocation, bool &ltOn, const QString &fName)
{
    QFile f(fName);
    if (!f.open(QIODevice::ReadOnly)) {
        // No readable file means location 3, with ltOn as the caller set it. A first line that is
        // not a number gives 2, and an empty file leaves the location alone and turns the tabs on.
        LTLocation = 3;
        return;
    }
    QString text = DecodeTextFile(f.readAll());
    // A final line break ends the last line; it does not start another.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const QStringList lines =
        text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    ltOn = true;
    if (!lines.isEmpty()) {
        bool ok = false;
        const int v = lines[0].trimmed().toInt(&ok);
        LTLocation = ok ? v : 2;
    }
    // An exact comparison: "On" or "on " turns the tabs off, while a missing second line leaves
    // them on.
    if (lines.size() > 1)
        ltOn = lines[1] == QLatin1String("on");
}
