/*
 * Builds a vertical edit form inside a scroll area and moves text in and out of its editors by row
 * number. Init creates the splitter and calls addRow for each field shown, which picks an editor
 * by field type and stamps the chosen kind on the widget; SetText, GetText, ClearAll and
 * ResizeControls later switch on that kind. Read-only numbers, dividers, drop-down lists and
 * first-field indexes are read while rows are built, so they have to be set before Init. The
 * widgets are children of the scroll area's content widget, and the grid only keeps pointers to
 * them.
 */
#include "QuickEditGrid.h"

#include "ClientDataSet.h"
#include "DatePicker.h"
#include "DropDownLists.h"
#include "FormatSettings.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QValidator>

namespace {

constexpr int CaptionLeft = 8;
// Marks a numeric editor that keeps its fixed width when the grid is resized. It must differ from
// 0, which Tag gives for a widget without the property.
constexpr int NumericTag = 99;
// Dynamic property holding the TEditRowKind of an editor. The static casts throughout this class
// rely on it, so it has to match the widget's real type.
const char *const KindProp = "editRowKind";

int Tag(const QWidget *w)
{
    return w->property("Tag").toInt();
}

bool IsNumericType(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::Float ||
           t == FieldType::BCD;
}

// Digits, "-" and the decimal separator. A validator rather than a key filter,
// so that typed, pasted and dropped text all pass the same check: every other
// character is dropped.
class TNumericTextFilter : public QValidator {
public:
    using QValidator::QValidator;

    // Always answers Acceptable and edits the input in place, so unwanted characters vanish
    // instead of the whole paste being refused. Only characters are checked, not their order:
    // "1-2" passes.
    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            // isDigit also accepts digits of other scripts, hence the extra limit to ASCII.
            if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('-') &&
                c != FormatSettings().DecimalSeparator)
                continue;
            kept += c;
            // The cursor moves back by the number of characters dropped before it: "1a2b" with the
            // cursor at 3 becomes "12" with the cursor at 2.
            if (i < pos)
                ++keptPos;
        }
        input = kept;
        pos = keptPos;
        return Acceptable;
    }
};

// The combo boxes are sorted without regard to case; a new item goes in its place.
void AddSorted(QComboBox *c, const QString &s)
{
    int at = 0;
    // Relies on the items being sorted already. An item equal but for case stays ahead of the new
    // one.
    while (at < c->count() && c->itemText(at).compare(s, Qt::CaseInsensitive) <= 0)
        ++at;
    c->insertItem(at, s);
}

// A drop-down list selects the item or none; a free-text box takes the text
// and keeps it among its items.
void SetComboText(QComboBox *c, const QString &s)
{
    if (!c->isEditable()) {
        // findText gives -1 for a text that is not listed, which leaves nothing selected.
        c->setCurrentIndex(c->findText(s, Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
    if (c->findText(s, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        AddSorted(c, s);
    // Set after the insertion, so that the box ends with this text whatever the new item did to
    // the current index.
    c->setEditText(s);
    c->lineEdit()->deselect();
}

} // namespace

TDbEditGrid::TDbEditGrid(QObject *parent) : QObject(parent) {}

TDbEditGrid::~TDbEditGrid() = default;

// Has to be called before Init, since addRow reads the list as it places each row. The field name
// is matched without regard to case, and a name that no row has produces no heading.
void TDbEditGrid::AddDivider(const QString &txt, const QString &fldBefore)
{
    DividerLst << fldBefore + QLatin1Char('=') + txt;
}

// The number is a field index, not a row number. Fields of the unit data set count on from the
// main data set's full field count: with 12 main fields, unit field 3 is 15.
void TDbEditGrid::SetReadOnly(int fldNdx)
{
    ReadOnlyFields << fldNdx;
}

// The editors get about two thirds of the width. For 600 this gives 600 - 400 - 76 = 124; for 270
// it gives 14, which is too narrow for captions, so 60 is used.
int TDbEditGrid::SplitterLeftFor(int w)
{
    const int left = w - 2 * (w / 3) - 76;
    return left < 20 ? 60 : left;
}

QWidget *TDbEditGrid::content() const
{
    return ScrollBox->widget();
}

void TDbEditGrid::Init(TClientDataSet *aDataset, QScrollArea *sb)
{
    ScrollBox = sb;
    // A content widget already set by the owner is kept, and the rows are added to it.
    if (!sb->widget()) {
        sb->setWidget(new QWidget);
        sb->setWidgetResizable(false);
    }
    const int w = sb->width();
    Splitter = new QFrame(content());
    Splitter->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Splitter->setAutoFillBackground(true);
    Splitter->setStyleSheet(QStringLiteral("background: white"));
    Splitter->setCursor(Qt::SplitHCursor);
    Splitter->setProperty("Tag", 0);
    // Only one pixel high for now; it is stretched to the full height once the rows have set FTop.
    Splitter->setGeometry(SplitterLeftFor(w), 0, 4, 1);
    Splitter->installEventFilter(this);
    sb->installEventFilter(this);
    FTop = 8;
    // The count covers the fields before FirstFieldNdx too, as the read-only numbers are based on
    // it.
    FMainFieldCount = aDataset->FieldCount();
    for (int f = FirstFieldNdx; f < aDataset->FieldCount(); ++f)
        addRow(aDataset, f, false);
    if (CopyDataset) {
        // Taken before the first unit row is added, so it is that row's number. It stays -1
        // without a unit data set, and GetText uses it to tell the two groups apart.
        FFirstCopyEditNdx = RowCount();
        for (int f = std::max(FirstCopyFieldNdx, 0); f < CopyDataset->FieldCount(); ++f)
            addRow(CopyDataset, f, true);
    }
    Splitter->resize(Splitter->width(), FTop);
    content()->resize(w, FTop);
    // The rows were laid out for the width read at the start; if the scroll box has changed since,
    // they are fitted again.
    if (sb->width() != w)
        ResizeControls();
    // Children added to a parent that is already visible stay hidden until they are shown
    // explicitly.
    for (QWidget *c : content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        c->show();
}

// Appends one caption and one editor, keeping LabelLst and FieldLst in step, and moves FTop below
// them. The order of the tests matters: read-only wins over everything, and a memo or date field
// is treated differently in that a list overrides the date picker but not the memo.
void TDbEditGrid::addRow(TClientDataSet *ds, int f, bool copy)
{
    const TField *field = ds->Fields(f);
    QWidget *parent = content();
    const int splitLeft = Splitter->x();
    const int editLeft = splitLeft + Splitter->width() + 4;
    const int editWidth = ScrollBox->width() - editLeft - 28;

    auto *caption = new QLabel(field->FieldName(), parent);
    caption->setGeometry(CaptionLeft, FTop, splitLeft - CaptionLeft - 2, 21);
    LabelLst << caption;

    // Only the read-only number is offset for unit fields. The drop-down lists are separate per
    // data set and take the plain field index f.
    const int roNumber = copy ? FMainFieldCount + f : f;
    TDropDownListClass *lists = copy ? CopyDropDownLists : DropDownLists;
    const QString text = field->AsString();
    QWidget *editor = nullptr;
    TEditRowKind kind;
    int height = 24;
    if (ReadOnlyFields.contains(roNumber)) {
        auto *l = new QLabel(text, parent);
        l->move(editLeft, FTop);
        l->adjustSize();
        editor = l;
        kind = erLabel;
    } else if (field->DataType() == FieldType::Memo) {
        auto *m = new QPlainTextEdit(FieldTextAsUtf8(field), parent);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setGeometry(editLeft, FTop, editWidth, 60);
        editor = m;
        kind = erMemo;
        height = 60;
    } else if (lists && lists->IsDropdown(f)) {
        auto *c = new TMyLibComboBox(parent);
        QStringList items;
        lists->GetListItems(f, items);
        // AddSorted finds its place by scanning, so the items must start out in this same order.
        items.sort(Qt::CaseInsensitive);
        c->setEditable(lists->DropdownMode(f) != 0);
        c->setInsertPolicy(QComboBox::InsertAlphabetically);
        c->addItems(items);
        c->setGeometry(editLeft, FTop, editWidth, 21);
        // The field's text, without adding it to the items.
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        editor = c;
        kind = erCombo;
    } else if (field->DataType() == FieldType::Date) {
        auto *d = new TMyDatePicker(parent);
        if (field->IsNull())
            d->ClearDate();
        else
            d->SetDate(field->AsDate());
        d->setFixedWidth(100);
        d->move(editLeft, FTop);
        editor = d;
        kind = erDate;
    } else {
        auto *e = new QLineEdit(text, parent);
        if (IsNumericType(field->DataType())) {
            e->setProperty("Tag", NumericTag);
            e->setValidator(new TNumericTextFilter(e));
            e->setGeometry(editLeft, FTop, 100, 21);
            kind = erNumeric;
        } else {
            e->setGeometry(editLeft, FTop, editWidth, 21);
            kind = erEdit;
        }
        editor = e;
    }
    editor->setProperty(KindProp, kind);
    FieldLst << editor;
    // A row takes 24 pixels, or 60 for a memo.
    FTop += height;

    for (const QString &line : DividerLst) {
        // The first "=" ends the field name, so a caption may itself contain one.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).compare(field->FieldName(), Qt::CaseInsensitive) != 0)
            continue;
        FTop += 8;
        auto *h = new QLabel(QStringLiteral("=== ") + line.mid(eq + 1) + QStringLiteral(" ==="), parent);
        h->move(editLeft, FTop);
        h->adjustSize();
        DividerLabelLst << h;
        FTop += 24;
        // Only the first divider for a field is used.
        break;
    }
}

TEditRowKind TDbEditGrid::RowKind(int i) const
{
    return TEditRowKind(FieldLst.at(i)->property(KindProp).toInt());
}

void TDbEditGrid::SetText(int i, const QString &s)
{
    // Row numbers out of range are ignored, so the -1 of GetLabelNdx can be passed on unchecked.
    if (i < 0 || i >= RowCount())
        return;
    QWidget *w = FieldLst[i];
    switch (RowKind(i)) {
    case erLabel:
        static_cast<QLabel *>(w)->setText(s);
        static_cast<QLabel *>(w)->adjustSize();
        break;
    case erMemo:
        static_cast<QPlainTextEdit *>(w)->setPlainText(s);
        break;
    case erDate: {
        auto *d = static_cast<TMyDatePicker *>(w);
        if (s.isEmpty())
            d->ClearDate();
        else
            d->SetText(s);
        break;
    }
    case erEdit:
        static_cast<QLineEdit *>(w)->setText(s);
        break;
    case erNumeric: {
        const QChar sep = FormatSettings().DecimalSeparator;
        const qsizetype at = s.indexOf(sep);
        QString t = s;
        bool ok = false;
        const double v = StrToFloat(s, &ok);
        // Pads a number that has a separator but fewer than two decimals: "12.5" becomes "12.50".
        // "12", "12.345" and text that does not parse are shown as given.
        if (at >= 0 && s.size() - at - 1 < 2 && ok)
            t = QString::number(v, 'f', 2).replace(QLatin1Char('.'), sep);
        static_cast<QLineEdit *>(w)->setText(t);
        break;
    }
    case erCombo:
        SetComboText(static_cast<QComboBox *>(w), s);
        break;
    }
}

// Reading a combo box is not free of side effects: its text is also offered to the drop-down lists
// and, when new, added to the box's own items.
QString TDbEditGrid::GetText(int i)
{
    if (i < 0 || i >= RowCount())
        return {};
    QWidget *w = FieldLst[i];
    switch (RowKind(i)) {
    case erLabel:
        return static_cast<QLabel *>(w)->text();
    case erMemo:
        return static_cast<QPlainTextEdit *>(w)->toPlainText();
    case erDate:
        return static_cast<TMyDatePicker *>(w)->Text();
    case erEdit:
    case erNumeric:
        return static_cast<QLineEdit *>(w)->text();
    case erCombo:
        break;
    }
    auto *c = static_cast<QComboBox *>(w);
    const QString v = c->currentText();
    // Turns the row back into a field index of its own data set. With the first unit row at 5 and
    // FirstCopyFieldNdx 1, row 6 is unit field 2.
    if (FFirstCopyEditNdx >= 0 && i >= FFirstCopyEditNdx) {
        if (CopyDropDownLists)
            CopyDropDownLists->AddListItem(i - FFirstCopyEditNdx + std::max(FirstCopyFieldNdx, 0), v);
    } else if (DropDownLists) {
        DropDownLists->AddListItem(FirstFieldNdx + i, v);
    }
    if (!v.isEmpty() && c->findText(v, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        AddSorted(c, v);
    return v;
}

// Empties the read-only labels as well as the editors. Combo boxes lose their selection and typed
// text but keep their items.
void TDbEditGrid::ClearAll()
{
    for (int i = 0; i < RowCount(); ++i) {
        QWidget *w = FieldLst[i];
        switch (RowKind(i)) {
        case erLabel:
            static_cast<QLabel *>(w)->clear();
            break;
        case erMemo:
            static_cast<QPlainTextEdit *>(w)->clear();
            break;
        case erDate:
            static_cast<TMyDatePicker *>(w)->ClearDate();
            break;
        case erEdit:
        case erNumeric:
            static_cast<QLineEdit *>(w)->clear();
            break;
        case erCombo: {
            auto *c = static_cast<QComboBox *>(w);
            c->setCurrentIndex(-1);
            if (c->isEditable())
                c->setEditText(QString());
            break;
        }
        }
    }
}

QString TDbEditGrid::GetLabel(int i) const
{
    return i >= 0 && i < LabelLst.size() ? LabelLst[i]->text() : QString();
}

// Exact, case-sensitive match on the caption. The first match wins, so a name found in both data
// sets gives the main row.
int TDbEditGrid::GetLabelNdx(const QString &s) const
{
    for (int i = 0; i < LabelLst.size(); ++i)
        if (LabelLst[i]->text() == s)
            return i;
    return -1;
}

// Refits the columns to the splitter and the scroll box width. Only horizontal positions and
// widths change; the heights and tops set by addRow stay.
void TDbEditGrid::ResizeControls()
{
    // The resize filter can call this when there are no rows, and the caption width below needs a
    // first label.
    if (FieldLst.isEmpty() || !Splitter)
        return;
    const int editLeft = Splitter->x() + Splitter->width() + 4;
    const int editWidth = ScrollBox->width() - editLeft - 28;
    const int captionWidth = Splitter->x() - LabelLst.first()->x() - 2;
    for (QLabel *l : LabelLst)
        l->resize(captionWidth, l->height());
    for (int i = 0; i < RowCount(); ++i) {
        QWidget *w = FieldLst[i];
        const TEditRowKind k = RowKind(i);
        // Date pickers and numeric boxes keep the 100 pixels given by addRow; the other editors
        // stretch.
        if (k == erDate || (k == erNumeric && Tag(w) == NumericTag))
            w->move(editLeft, w->y());
        else
            w->setGeometry(editLeft, w->y(), editWidth, w->height());
    }
    for (QLabel *l : DividerLabelLst)
        l->move(editLeft, l->y());
    content()->resize(ScrollBox->width(), content()->height());
}

bool TDbEditGrid::eventFilter(QObject *o, QEvent *e)
{
    // The event is not consumed here, so the scroll area still handles its own resize.
    if (o == ScrollBox && e->type() == QEvent::Resize) {
        ResizeControls();
    } else if (o == Splitter) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            Splitter->setProperty("Tag", 1);
            // The offset of the grip within the splitter, not a position in the form.
            FDragX = int(static_cast<QMouseEvent *>(e)->position().x());
            return true;
        case QEvent::MouseMove:
            if (Tag(Splitter) == 1) {
                QCoreApplication::processEvents();
                // Mouse positions are relative to the splitter, which has moved along, so the
                // distance is always measured from the grip: pressed at 1 and now at 11 means 10
                // to the right.
                const int dx = int(static_cast<QMouseEvent *>(e)->position().x()) - FDragX;
                Splitter->move(Splitter->x() + dx, Splitter->y());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (Tag(Splitter) == 1) {
                Splitter->setProperty("Tag", 0);
                // The rows are refitted only when the button is released; during the drag the
                // splitter moves alone.
                ResizeControls();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(o, e);
}

QString FieldTextAsUtf8(const TField *field)
{
    if (!field)
        return {};
    if (field->DataType() == FieldType::Memo) {
        // A memo held as raw bytes is decoded as UTF-8 here; one held in another type falls
        // through to AsString.
        const QVariant v = field->Value();
        if (v.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
    }
    return field->AsString();
}
