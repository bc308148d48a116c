/*
 * Turns layout lines into pages of columns and back, and builds a tabbed form from them with one
 * control for each column found in the data set. Build fills FColumns, and loading, writing,
 * searching and resizing then walk that list, so they have nothing to work on before it has run. A
 * column's Kind tells which widget class stands behind Control, and its Position is the number by
 * which texts are read and set. Values pass from the row to the controls through LoadRecord and
 * SetControlText, and back through WriteRecord, which checks the numbers before it changes a
 * field.
 */
#include "EntryForm.h"

#include "DatePicker.h"
#include "DropDownLists.h"
#include "FormatSettings.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTabWidget>

// ---- The layout file ----

TEntryFormLayout TEntryFormLayout::Parse(const QStringList &lines, const QStringList &mainFields,
                                         const QStringList *copyFields, Kind kind)
{
    TEntryFormLayout r;
    // The layout returned here has no columns, which makes Build fall back to the data set's own
    // column list and to default pages.
    if (kind == Item && (lines.size() < 2 || lines.first() != QLatin1String("[MAIN_DB]")))
        return r;
    if (lines.isEmpty())
        return r;
    r.Used = true;
    bool copySection = false;
    for (int i = kind == Item ? 1 : 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (kind == Item && line == QLatin1String("[COPY_DB]")) {
            if (!copyFields)
                break;
            // A second "[COPY_DB]" line does not move the start of the unit pages.
            if (!copySection)
                r.CopyFirstTab = r.Tabs.size();
            copySection = true;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QStringList &fields = copySection ? *copyFields : mainFields;
        QStringList &target = copySection ? r.CopyDataFields : r.DataFields;
        QStringList page;
        int last = 0;
        bool any = false;
        // Takes one finished number. With fields A, B, C, D the line "Basics=1,3,4" gives the page
        // A, C, D and last 4. A number outside the field list adds no column but still becomes
        // last; one too big for an int is ignored altogether.
        auto take = [&](const QString &digits) {
            if (digits.isEmpty()) // ",," or nothing after "="
                return;
            bool ok = false;
            const int n = digits.toInt(&ok);
            if (!ok)
                return;
            last = n;
            any = true;
            if (n >= 1 && n <= fields.size())
                page << fields[n - 1];
        };
        QString digits;
        // Characters other than ASCII digits and commas are passed over, so "1 2,3" reads as 12
        // and 3.
        for (const QChar c : QStringView(line).mid(eq + 1)) {
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
            else if (c == QLatin1Char(',')) {
                take(digits);
                digits.clear();
            }
        }
        // No comma follows the last number of a line, so it is still waiting in digits.
        take(digits);
        target += page;
        r.Tabs << line.left(eq);
        // Less 1, the number is comparable with a field's zero-based Index(), which buildSection
        // uses to close the page: "1,3,4" gives 3.
        r.TabEnds << (any ? last - 1 : -1);
        r.PageFields << page;
    }
    // A "[COPY_DB]" with no page line after it would leave an index past the last tab.
    if (r.CopyFirstTab >= r.Tabs.size())
        r.CopyFirstTab = -1;
    return r;
}

QStringList TEntryFormLayout::ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The newline that ends a file leaves an empty last piece. It must go for the line count in
    // Parse to be right: "[MAIN_DB]" and a newline are one line, not two, and an empty file gives
    // no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TEntryFormLayout TEntryFormLayout::Load(const QString &path, const TClientDataSet *main,
                                        const TClientDataSet *copy, Kind kind)
{
    const QStringList mainFields = main ? main->GetFieldNames() : QStringList();
    const QStringList copyFields = copy ? copy->GetFieldNames() : QStringList();
    // A null pointer, not an empty list, tells Parse that there is no unit data set.
    return Parse(ReadLines(path), mainFields, copy ? &copyFields : nullptr, kind);
}

QStringList TEntryFormLayout::Format(const QStringList &mainFields, const QStringList &copyFields,
                                     Kind kind) const
{
    QStringList out;
    if (kind == Item)
        out << QStringLiteral("[MAIN_DB]");
    bool copySection = false;
    for (int p = 0; p < Tabs.size(); ++p) {
        // Borrower layouts have no sections, so their pages are numbered by mainFields whatever
        // CopyFirstTab holds.
        const bool copy = kind == Item && CopyFirstTab >= 0 && p >= CopyFirstTab;
        const QStringList &fields = copy ? copyFields : mainFields;
        QStringList numbers;
        for (const QString &name : PageFields.value(p)) {
            const int i = fields.indexOf(name);
            // The reverse of Parse: with mainFields A, B, C a page "Basics" showing C then A is
            // written "Basics=3,1".
            if (i >= 0)
                numbers << QString::number(i + 1);
        }
        if (numbers.isEmpty())
            continue;
        // Written just ahead of the first unit page that has columns, so the section line does not
        // stand alone when they are all dropped.
        if (copy && !copySection) {
            out << QStringLiteral("[COPY_DB]");
            copySection = true;
        }
        out << Tabs[p] + QLatin1Char('=') + numbers.join(QLatin1Char(','));
    }
    return out;
}

bool TEntryFormLayout::HasPages(const QStringList &formatted)
{
    // A list holding just "[MAIN_DB]" therefore counts as having no pages.
    for (const QString &l : formatted)
        if (l.contains(QLatin1Char('=')))
            return true;
    return false;
}

bool TEntryFormLayout::Save(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString &l : lines)
        if (f.write(l.toUtf8() + '\n') < 0)
            return false;
    // QFile buffers what is written, so a failure such as a full disk may not show until the
    // flush.
    return f.flush();
}

// ---- Number boxes ----

bool TNumberEdit::Accepts(QChar c)
{
    // This judges single characters, so "1-2" can be typed; whether the whole text is a number is
    // tested in WriteRecord.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == FormatSettings().DecimalSeparator;
}

void TNumberEdit::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text();
    // Backspace arrives as character 8 and the arrow keys with no text, so both go on to
    // QLineEdit. Accepting the event keeps a dropped character from travelling on to the parent
    // widget.
    if (t.size() == 1 && t[0].unicode() >= 32 && !Accepts(t[0])) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---- The pages ----

namespace {
// In pixels. A caption runs from 8 to 154, leaving a gap of 4 before its control at 158.
constexpr int kCaptionX = 8, kControlX = 158, kRowStep = 28, kNumberWidth = 100, kLineHeight = 22;

} // namespace

bool TEntryFormPages::IsMemo(const TField *f)
{
    return f && f->DataType() == FieldType::Memo;
}

bool TEntryFormPages::IsNumeric(const TField *f)
{
    if (!f)
        return false;
    switch (f->DataType()) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::BCD:
        return true;
    default:
        return false;
    }
}

TEntryFormPages::TEntryFormPages(QTabWidget *pages) : FPages(pages) {}

void TEntryFormPages::AddDivider(int position, const QString &title)
{
    FDividers.append({position, title});
}

QString TEntryFormPages::NumberDisplay(const QString &text)
{
    const int sep = text.indexOf(FormatSettings().DecimalSeparator);
    // Text without a separator, or with two or more decimals, stays as it is, so "12" and "3.456"
    // lose nothing, while "3." becomes "3.00".
    if (sep < 0 || text.size() - sep - 1 >= 2)
        return text;
    bool ok = false;
    const double v = StrToFloat(text, &ok);
    if (!ok)
        return text;
    // QString::number writes a point whatever the locale, so it is swapped for the separator in
    // use.
    QString s = QString::number(v, 'f', 2);
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

QWidget *TEntryFormPages::pageContent(int page) const
{
    QScrollArea *box = ScrollBox(page);
    return box ? box->widget() : nullptr;
}

QScrollArea *TEntryFormPages::ScrollBox(int page) const
{
    return page >= 0 && page < FPages->count() ? qobject_cast<QScrollArea *>(FPages->widget(page)) : nullptr;
}

int TEntryFormPages::PageCount() const
{
    return FPages->count();
}

void TEntryFormPages::openPage(const TEntryFormLayout &layout)
{
    FPageBreak = false;
    // The first page keeps index 0 and each later one moves on by one, so FPage is the index of
    // the page about to be added.
    if (FPages->count() > 0)
        ++FPage;
    auto *box = new QScrollArea;
    box->setObjectName(QStringLiteral("ScrollBox%1").arg(FPage + 1));
    box->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->resize(FW + kControlX + 16, 16);
    box->setWidget(content);
    // The content keeps the size it is given and the box scrolls over it, so buildSection must
    // enlarge it as rows are added.
    box->setWidgetResizable(false);
    QString caption;
    // Pages beyond the layout's captions are numbered: with two captions the third page is "Page
    // 3".
    if (layout.Used && !layout.Tabs.isEmpty())
        caption = FPage < layout.Tabs.size() ? layout.Tabs[FPage] : QStringLiteral("Page %1").arg(FPage + 1);
    else {
        caption = QStringLiteral("Page %1").arg(FPage + 1);
        if (FSuffix && FPage > 0)
            caption += QStringLiteral(" - ") + LastLibFieldText;
    }
    FPages->addTab(box, caption);
    FX = kCaptionX;
    FY = 8;
    FOnPage = 0;
}

void TEntryFormPages::placeDividers(int position)
{
    // The index moves forward only when a divider's position comes up, so one added after a higher
    // position would not be reached. Several may share a position, and each takes a row of its
    // own.
    while (FNextDivider < FDividers.size() && FDividers[FNextDivider].first == position) {
        auto *l = new QLabel(QStringLiteral("=== ") + FDividers[FNextDivider].second + QStringLiteral(" ==="),
                             pageContent(FPage));
        l->move(4, FY + 4);
        l->show();
        FY += kRowStep;
        ++FNextDivider;
    }
}

TDropDownListClass *TEntryFormPages::listsOf(TEntrySection section) const
{
    return section == TEntrySection::Main ? DropDownLists : CopyDropDownLists;
}

void TEntryFormPages::Build(const TEntryFormLayout &layout, TClientDataSet *main, TClientDataSet *copy)
{
    while (FPages->count() > 0) {
        QWidget *w = FPages->widget(0);
        FPages->removeTab(0);
        // removeTab only detaches the page; deleting it also deletes the controls on it.
        delete w;
    }
    // The entries hold pointers to the controls just deleted.
    FColumns.clear();
    FDataFields = layout.DataFields;
    FCopyDataFields = copy ? layout.CopyDataFields : QStringList();
    if (FDataFields.isEmpty()) {
        FDataFields = main ? main->GetFieldNames() : QStringList();
        if (copy)
            FCopyDataFields += copy->GetFieldNames();
    }
    // A tab widget 600 wide gives 408; one 250 wide would give 58 and gets 100 instead.
    FW = ControlWidth > 0 ? ControlWidth : qMax(100, FPages->width() - 192);
    FHeight = PageHeight > 0 ? PageHeight : FPages->height() - FPages->tabBar()->height();
    FPage = 0;
    FNextDivider = 0;
    FPageBreak = FSuffix = false;
    openPage(layout);
    if (main)
        buildSection(TEntrySection::Main, FDataFields, main, layout);
    if (copy) {
        FPageBreak = false;
        FSuffix = true;
        // The unit section starts on a page of its own, unless the current page has no control yet
        // and can be used as it is.
        if (FOnPage > 0)
            openPage(layout);
        buildSection(TEntrySection::Copy, FCopyDataFields, copy, layout);
    }
    FPages->setCurrentIndex(0);
}

void TEntryFormPages::buildSection(TEntrySection section, const QStringList &names, TClientDataSet *ds,
                                   const TEntryFormLayout &layout)
{
    // With 10 main names the first unit column gets position 10. Names that the data set lacks are
    // counted too, so Position stays an index into the two name lists, with gaps where no control
    // was made.
    const int offset = section == TEntrySection::Main ? 0 : FDataFields.size();
    TDropDownListClass *lists = listsOf(section);
    for (int i = 0; i < names.size(); ++i) {
        TField *f = ds->FindField(names[i]);
        if (!f)
            continue;
        TEntryColumn col;
        col.Name = names[i];
        col.Section = section;
        col.Position = offset + i;
        // Must run before the caption is placed, as each divider moves FY down a row.
        placeDividers(col.Position);
        QWidget *parent = pageContent(FPage);
        col.Page = FPage;
        col.Caption = new QLabel(col.Name, parent);
        // As high as an edit box, so that the caption sits level with it.
        col.Caption->setGeometry(FX, FY, kControlX - FX - 4, kLineHeight);
        FX = kControlX;

        int width = FW, step = kRowStep;
        // The index in the data set, not the place on the form; the value lists and TabEnds both
        // go by it.
        const int ndx = f->Index();
        // The order of the tests decides. Read-only wins over everything, a memo column stays a
        // memo even with a value list, and a date or number column with a value list becomes a
        // combo box.
        if (ReadOnlyFields.contains(col.Name, Qt::CaseInsensitive)) {
            col.Kind = TEntryControlKind::ReadOnlyLabel;
            col.Control = new QLabel(parent);
        } else if (IsMemo(f)) {
            col.Kind = TEntryControlKind::Memo;
            auto *m = new QPlainTextEdit(parent);
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m->resize(width, MemoHeight);
            col.Control = m;
            step = MemoHeight + 8;
        } else if (lists && ndx < lists->FieldCount() && lists->IsDropdown(ndx)) {
            col.Kind = TEntryControlKind::ComboBox;
            auto *cb = new TMyLibComboBox(parent);
            QStringList items;
            lists->GetListItems(ndx, items);
            items.sort(Qt::CaseInsensitive);
            cb->addItems(items);
            // Any mode but 0 lets the user type a text that is not in the list.
            cb->setEditable(lists->DropdownMode(ndx) != 0);
            col.Control = cb;
        } else if (f->DataType() == FieldType::Date) {
            col.Kind = TEntryControlKind::DateBox;
            auto *d = new TMyDatePicker(parent);
            d->SetStartBlank(true);
            d->ClearDate();
            col.Control = d;
            width = kNumberWidth;
        } else if (IsNumeric(f)) {
            col.Kind = TEntryControlKind::NumberBox;
            col.Control = new TNumberEdit(parent);
            width = kNumberWidth;
        } else {
            col.Kind = TEntryControlKind::EditBox;
            col.Control = new QLineEdit(parent);
        }
        col.Control->setObjectName(QStringLiteral("Edit_") + col.Name);
        col.Control->move(kControlX, FY);
        if (col.Kind == TEntryControlKind::ReadOnlyLabel)
            col.Control->resize(width, kLineHeight);
        else if (col.Kind != TEntryControlKind::Memo)
            col.Control->resize(width, col.Control->sizeHint().height());
        // Qt does not show a child added to a parent that is already visible, so each widget is
        // shown explicitly.
        col.Caption->show();
        col.Control->show();
        FY += step;
        FColumns << col;
        ++FOnPage;
        // The content only grows, keeping 8 pixels below the last row, so that scrolling reaches
        // it.
        if (auto *content = pageContent(FPage))
            content->resize(content->width(), qMax(content->height(), FY + 8));
        // The entry is complete here, but its value is not loaded until the whole section is
        // built.
        if (ControlMade)
            ControlMade(FColumns.last());
        FX = kCaptionX;

        const bool last = i == names.size() - 1;
        // Where the next row would end, a memo counting as 68. With a page height of 400 and plain
        // rows, FY is 344 after 12 rows and 344 + 28 + 16 = 388 still fits; after 13 it is 372,
        // which gives 416, so row 14 opens a page.
        int bottom = FY;
        if (!last) {
            const TField *next = ds->FindField(names[i + 1]);
            bottom = FY + (IsMemo(next) ? 68 : 28);
        }
        if (!LastLibField.isEmpty() && col.Name.compare(LastLibField, Qt::CaseInsensitive) == 0)
            FPageBreak = FSuffix = true;
        // The layout decides the breaks while a later layout page remains. With three captions
        // that is pages 0 and 1; from page 2 on the default rule applies.
        const bool planned = layout.Used && !layout.Tabs.isEmpty() && FPage < layout.Tabs.size() - 1;
        // After the section's last column no page is opened: the unit
        // section opens its own.
        if (last)
            continue;
        // A planned page closes after the column whose number stood last on its line, whatever the
        // height used so far.
        const bool open = planned ? ndx == layout.TabEnds[FPage]
                                  : (FPageBreak || (bottom + 16 >= FHeight && i < names.size() - 1));
        if (open)
            openPage(layout);
    }
    LoadRecord(section, ds);
}

const TEntryColumn *TEntryFormPages::FindColumn(TEntrySection section, const QString &name) const
{
    // The pointer returned leads into FColumns and is good until the next Build.
    for (const TEntryColumn &c : FColumns)
        if (c.Section == section && c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString TEntryFormPages::ControlText(int position) const
{
    for (const TEntryColumn &c : FColumns) {
        if (c.Position != position)
            continue;
        // The casts rest on Kind and Control having been set together in buildSection; a new kind
        // needs its case here and in SetControlText.
        switch (c.Kind) {
        case TEntryControlKind::ReadOnlyLabel:
            return static_cast<QLabel *>(c.Control)->text();
        case TEntryControlKind::Memo:
            return static_cast<QPlainTextEdit *>(c.Control)->toPlainText();
        case TEntryControlKind::ComboBox:
            return static_cast<QComboBox *>(c.Control)->currentText();
        case TEntryControlKind::DateBox:
            return static_cast<TMyDatePicker *>(c.Control)->Text();
        case TEntryControlKind::NumberBox:
        case TEntryControlKind::EditBox:
            return static_cast<QLineEdit *>(c.Control)->text();
        }
    }
    // An unknown position gives the same empty text as a blank control.
    return {};
}

void TEntryFormPages::SetControlText(int position, const QString &text)
{
    for (const TEntryColumn &c : FColumns) {
        if (c.Position != position)
            continue;
        switch (c.Kind) {
        case TEntryControlKind::ReadOnlyLabel:
            static_cast<QLabel *>(c.Control)->setText(text);
            break;
        case TEntryControlKind::Memo:
            static_cast<QPlainTextEdit *>(c.Control)->setPlainText(text);
            break;
        case TEntryControlKind::ComboBox: {
            auto *cb = static_cast<QComboBox *>(c.Control);
            if (cb->isEditable()) {
                cb->setEditText(text);
            } else {
                cb->setCurrentIndex(cb->findText(text, Qt::MatchFixedString)); // case ignored; -1 when absent
            }
            break;
        }
        case TEntryControlKind::DateBox: {
            auto *d = static_cast<TMyDatePicker *>(c.Control);
            bool ok = false;
            const QDate date = text.isEmpty() ? QDate() : StrToDate(text, &ok);
            // Empty text and text that is no date both leave the picker blank.
            if (date.isValid())
                d->SetDate(date);
            else
                d->ClearDate();
            break;
        }
        case TEntryControlKind::NumberBox:
            static_cast<QLineEdit *>(c.Control)->setText(NumberDisplay(text));
            break;
        case TEntryControlKind::EditBox:
            static_cast<QLineEdit *>(c.Control)->setText(text);
            break;
        }
        return;
    }
}

void TEntryFormPages::LoadRecord(TEntrySection section, TClientDataSet *ds)
{
    // A row being inserted counts although the set may still be empty. Without a row, every
    // control of the section is blanked.
    const bool hasRow = ds && ds->Active() && (!ds->IsEmpty() || ds->State() == dsInsert);
    for (const TEntryColumn &c : FColumns) {
        if (c.Section != section)
            continue;
        const TField *f = hasRow ? ds->FindField(c.Name) : nullptr;
        SetControlText(c.Position, f ? f->AsString() : QString());
    }
}

void TEntryFormPages::ReloadComboTexts(TEntrySection section, TClientDataSet *ds)
{
    for (const TEntryColumn &c : FColumns)
        if (c.Section == section && c.Kind == TEntryControlKind::ComboBox)
            if (const TField *f = ds ? ds->FindField(c.Name) : nullptr)
                SetControlText(c.Position, f->AsString());
}

QString TEntryFormPages::WriteRecord(TEntrySection section, TClientDataSet *ds,
                                     const std::function<QString(const QString &, const QString &)> &adjust)
{
    // Number boxes first, so that a bad one writes nothing.
    for (const TEntryColumn &c : FColumns) {
        if (c.Section != section || c.Kind != TEntryControlKind::NumberBox)
            continue;
        const TField *f = ds->FindField(c.Name);
        const QString t = ControlText(c.Position).trimmed();
        // An empty box is no error; the second pass clears its field.
        if (!f || t.isEmpty())
            continue;
        bool ok = false;
        // Whole-number columns are parsed as such, so "3.5" is refused there but passes for Float
        // and BCD.
        if (f->DataType() == FieldType::Integer || f->DataType() == FieldType::LargeInt)
            t.toLongLong(&ok);
        else
            StrToFloat(t, &ok);
        if (!ok)
            return c.Name;
    }
    TDropDownListClass *lists = listsOf(section);
    for (const TEntryColumn &c : FColumns) {
        if (c.Section != section || c.Kind == TEntryControlKind::ReadOnlyLabel)
            continue;
        TField *f = ds->FindField(c.Name);
        if (!f)
            continue;
        QString t = ControlText(c.Position);
        switch (c.Kind) {
        case TEntryControlKind::DateBox: {
            const QDate d = static_cast<TMyDatePicker *>(c.Control)->TheDate();
            if (d.isValid())
                f->SetValue(d);
            else
                f->Clear();
            // Goes on to the next column, so dates, like numbers below, bypass adjust, the cut to
            // length and the value list.
            continue;
        }
        // Parsing needs no check here, as the first pass has already returned on a text that is no
        // number.
        case TEntryControlKind::NumberBox:
            t = t.trimmed();
            if (t.isEmpty())
                f->Clear();
            else if (f->DataType() == FieldType::Integer || f->DataType() == FieldType::LargeInt)
                f->SetValue(t.toLongLong());
            else
                f->SetValue(StrToFloat(t));
            continue;
        case TEntryControlKind::ComboBox: {
            auto *cb = static_cast<QComboBox *>(c.Control);
            const int ndx = f->Index();
            // When the value list does not know the text, the box's own items are searched without
            // regard to case, so a typed "fiction" is stored as the listed "Fiction".
            if (lists && lists->GetItemIndex(ndx, t) < 0) {
                const int own = cb->findText(t, Qt::MatchFixedString);
                if (own >= 0)
                    t = cb->itemText(own);
            }
            break;
        }
        default:
            break;
        }
        if (adjust)
            t = adjust(c.Name, t);
        // Done after adjust, so a text it has lengthened is cut as well. A Size() of 0 means no
        // limit.
        if ((c.Kind == TEntryControlKind::EditBox || c.Kind == TEntryControlKind::ComboBox) &&
            f->DataType() == FieldType::String && f->Size() > 0 && t.size() > f->Size())
            t = t.left(f->Size());
        // An empty text has no meaning in, say, an integer column shown as a combo box, so the
        // field is cleared; String and Memo columns get the empty text itself.
        if (t.isEmpty() && f->DataType() != FieldType::String && f->DataType() != FieldType::Memo)
            f->Clear();
        else
            f->SetAsString(t);
        // Comes after adjusting and cutting, so the list is offered the same text as the row.
        if (c.Kind == TEntryControlKind::ComboBox && lists && !t.isEmpty())
            lists->AddListItem(f->Index(), t);
    }
    return {};
}

void TEntryFormPages::Resize(int w)
{
    FW = w;
    for (const TEntryColumn &c : FColumns) {
        // These keep the fixed narrow width from buildSection.
        if (c.Kind == TEntryControlKind::DateBox || c.Kind == TEntryControlKind::NumberBox)
            continue;
        c.Control->resize(w, c.Control->height());
        c.Control->hide();
        c.Control->show();
    }
    for (int page = 0; page < PageCount(); ++page)
        if (QWidget *content = pageContent(page))
            content->resize(w + kControlX + 16, content->height());
}
