/*
 * Runs a search-as-you-type lookup of functions in a small tool window, of which one instance at a
 * time is registered in FunctionForm. The event filter takes keys away from SearchEd; the key
 * handlers build FSearchText, copy it into the box and call SearchQuery, which queries UI_HIST and
 * fills ListBox1 through the radio button filter. A choice is written to SelectedFunction and
 * SelectedFunctionIndex before OnFunctionSelected runs, because that handler takes no arguments.
 * Choosing does not close the window here; losing activation, the close button or another
 * ShowFunctionSearch does.
 */
#include "FunctionSearch.h"

#include "DataModule.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

TFunctionForm *FunctionForm = nullptr;
// May be left empty, so it is tested before each call. An empty SelectedFunction with index -1
// tells the handler that nothing was chosen.
std::function<void()> OnFunctionSelected;
QString SelectedFunction;
int SelectedFunctionIndex = -1;

namespace {
// Limits the distinct entries read, counted before the radio filter: if 8 of the first 50 are
// reports, the Reports filter lists 8.
constexpr int MaxEntries = 50;
const QString Sep = QStringLiteral(" : ");
} // namespace

TFunctionForm::TFunctionForm(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FunctionForm"));
    setWindowTitle(QStringLiteral("Function Search - enter a keyword"));
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(11);
    setFont(f);
    setFixedSize(449, 254);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    ListBox1 = new QListWidget(this);
    ListBox1->setToolTip(QStringLiteral("Click or press Enter key to execute"));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setStyleSheet(QStringLiteral("QListWidget::item { height: 20px; }"));
    outer->addWidget(ListBox1, 1);

    auto *bottom = new QWidget(this);
    auto *bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(4, 2, 4, 4);
    SearchEd = new QLineEdit(bottom);
    SearchEd->setToolTip(QStringLiteral("Start typing a keyword"));
    // Its text is only ever rebuilt from FSearchText.
    SearchEd->setContextMenuPolicy(Qt::NoContextMenu);
    SearchEd->setAcceptDrops(false);
    SearchEd->installEventFilter(this);
    bl->addWidget(SearchEd);
    auto *radios = new QHBoxLayout;
    AllRB = new QRadioButton(QStringLiteral("All"), bottom);
    ReportsRB = new QRadioButton(QStringLiteral("Reports"), bottom);
    LabelsRB = new QRadioButton(QStringLiteral("Labels"), bottom);
    TablesRB = new QRadioButton(QStringLiteral("Tables"), bottom);
    OtherRB = new QRadioButton(QStringLiteral("Other"), bottom);
    AllRB->setChecked(true);
    // The buttons refuse focus so that a click on a filter leaves the keyboard in SearchEd.
    // Otherwise the return to the box would count as a new entry and SearchEdEnter would wipe the
    // search.
    for (QRadioButton *rb : {AllRB, ReportsRB, LabelsRB, TablesRB, OtherRB}) {
        rb->setFocusPolicy(Qt::NoFocus);
        radios->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &TFunctionForm::AllRBClick);
    }
    radios->addStretch();
    bl->addLayout(radios);
    outer->addWidget(bottom);

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
}

TFunctionForm::~TFunctionForm()
{
    // Covers an owner that destroys the form while it is open. A form already replaced by a newer
    // one must leave the pointer alone, hence the comparison.
    if (FunctionForm == this)
        FunctionForm = nullptr;
}

void ShowFunctionSearch(QWidget *owner, QWidget *button)
{
    CloseFunctionSearch();
    FunctionForm = new TFunctionForm(owner);
    TFunctionForm *f = FunctionForm;
    // Shown before it is moved, since the frame height used for the position is known only once
    // the window has its frame.
    f->show();
    // Above the button; near the top of the screen it may go off the edge.
    const QPoint p = button->mapToGlobal(QPoint(0, button->y()));
    f->move(p.x(), p.y() - f->frameGeometry().height());
    f->activateWindow();
    f->SearchEd->setFocus();
    f->SearchEdEnter();
}

void CloseFunctionSearch()
{
    TFunctionForm *f = FunctionForm;
    if (!f)
        return;
    // Cleared before hide(), because hiding can deactivate the window and bring control back
    // through event(); the test against FunctionForm then fails and the close does not run twice.
    FunctionForm = nullptr;
    f->hide();
    // Freed once the event that closed it has finished.
    f->deleteLater();
}

bool TFunctionForm::event(QEvent *e)
{
    // The base class can still handle the event after FormDeactivate, as the form is deleted later
    // and not inside this call.
    if (e->type() == QEvent::WindowDeactivate && FunctionForm == this)
        FormDeactivate();
    return QWidget::event(e);
}

void TFunctionForm::closeEvent(QCloseEvent *e)
{
    e->accept();
    if (FunctionForm == this)
        CloseFunctionSearch();
}

void TFunctionForm::FormDeactivate()
{
    CloseFunctionSearch();
}

bool TFunctionForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SearchEd) {
        switch (event->type()) {
        case QEvent::FocusIn: {
            // Coming back to the window is no new entry into the box.
            const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
            if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
                SearchEdEnter();
            break;
        }
        case QEvent::KeyPress:
            SearchEdKeyDown(static_cast<QKeyEvent *>(event));
            return true; // nothing typed reaches the edit box itself
        case QEvent::KeyRelease:
            SearchEdKeyUp(static_cast<QKeyEvent *>(event));
            return true;
        case QEvent::ShortcutOverride:
            event->accept(); // keeps Escape and friends with the edit box
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFunctionForm::SearchEdEnter()
{
    FSearchText.clear();
    SearchEd->clear();
    ListBox1->clear();
}

void TFunctionForm::clearSelection()
{
    SelectedFunction.clear();
    SelectedFunctionIndex = -1;
}

void TFunctionForm::showSearchText()
{
    SearchEd->setText(FSearchText);
    SearchEd->setCursorPosition(FSearchText.size());
}

void TFunctionForm::SearchEdKeyDown(QKeyEvent *Key)
{
    // The keypad flag is masked out so that keypad arrows and Delete work like the main ones.
    // Combinations with Ctrl, Alt or Meta are dropped.
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return;
    const int k = Key->key();
    const bool keypad = Key->modifiers() & Qt::KeypadModifier;
    switch (k) {
    case Qt::Key_Backspace:
        FSearchText.chop(1);
        showSearchText();
        if (!FSearchText.isEmpty()) {
            SearchQuery();
        } else {
            clearSelection();
            ListBox1->clear();
        }
        return;
    case Qt::Key_Delete:
        FSearchText.clear();
        SearchEd->clear();
        ListBox1->clear();
        clearSelection();
        return;
    case Qt::Key_Down:
        if (ListBox1->currentRow() + 1 < ListBox1->count())
            ListBox1->setCurrentRow(ListBox1->currentRow() + 1);
        return;
    case Qt::Key_Up:
        if (ListBox1->currentRow() > 0)
            ListBox1->setCurrentRow(ListBox1->currentRow() - 1);
        return;
    default:
        break;
    }
    // Characters come from key codes, so the text holds nothing but unaccented letters, digits and
    // spaces. Key_A equals 'A' (65): the D key is 68 and gives 68 - 65 + 97 = 100, 'd', or 'D'
    // with Shift. Any other key, keypad digits included, leaves c null and changes nothing.
    QChar c;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        c = QChar(mods & Qt::ShiftModifier ? k : k - Qt::Key_A + 'a');
    else if (k >= Qt::Key_0 && k <= Qt::Key_9 && !keypad)
        c = QChar(k);
    else if (k == Qt::Key_Space)
        c = QLatin1Char(' ');
    if (c.isNull())
        return;
    FSearchText += c;
    showSearchText();
    SearchQuery();
}

void TFunctionForm::SearchEdKeyUp(QKeyEvent *Key)
{
    if ((Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (Key->key()) {
        // Escape reports an empty choice. The selection is cleared before the handler is called,
        // since the handler reads it from the globals.
        case Qt::Key_Escape:
            SearchEd->clear();
            FSearchText.clear();
            ListBox1->clear();
            clearSelection();
            if (OnFunctionSelected)
                OnFunctionSelected();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ListBox1Click();
            return;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            // Scrolls the view but leaves the current row where it was, so Enter still picks that
            // row even when it is out of sight.
            QScrollBar *bar = ListBox1->verticalScrollBar();
            bar->triggerAction(Key->key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                              : QAbstractSlider::SliderPageStepSub);
            return;
        }
        default:
            break;
        }
    }
    SearchEd->deselect();
    SearchEd->setCursorPosition(SearchEd->text().size());
}

QString TFunctionForm::SearchSQL(const QStringList &words)
{
    QStringList conds;
    // Every word must occur in CATEGORY or NAME, so "rep due" matches category Report with a name
    // containing "due", provided ContainsCondition ignores case. The parentheses are needed
    // because AND binds tighter than OR. The list must not be empty, or WHERE would have no
    // condition; split() in SearchQuery returns at least one part.
    for (const QString &w : words)
        conds << QLatin1Char('(') + ContainsCondition(QStringLiteral("CATEGORY"), w) +
                     QStringLiteral(" OR ") + ContainsCondition(QStringLiteral("NAME"), w) + QLatin1Char(')');
    return QStringLiteral("SELECT * FROM ") + UI_HIST + QStringLiteral(" WHERE ") +
           conds.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY CATEGORY");
}

// The comparison is exact and case-sensitive: the Reports button looks for "Report", and a
// category spelled "report" falls under Other.
bool TFunctionForm::FilterAdmits(const QString &category) const
{
    static const QString report = QStringLiteral("Report"), labels = QStringLiteral("Labels"),
                         table = QStringLiteral("Table");
    if (ReportsRB->isChecked())
        return category == report;
    if (LabelsRB->isChecked())
        return category == labels;
    if (TablesRB->isChecked())
        return category == table;
    if (OtherRB->isChecked())
        return category != report && category != labels && category != table;
    return true;
}

void TFunctionForm::SearchQuery()
{
    const QString text = SearchEd->text();
    // Reached when a filter button is clicked with an empty box; no query is run. Callers that
    // change FSearchText must call showSearchText first, as the words are read from the box.
    if (text.isEmpty()) {
        if (ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
        return;
    }
    DM->ExecQueryTmp2(SearchSQL(text.split(QLatin1Char(' '))));
    TClientDataSet *ds = DM->TmpClientDataSet2;
    ListBox1->clear();
    // Rows that give the same category, name and subcategory are listed once and use up one place
    // of the limit.
    QSet<QString> counted;
    for (ds->First(); !ds->Eof() && counted.size() < MaxEntries; ds->Next()) {
        const QString cat = ds->FieldByName(QStringLiteral("CATEGORY"))->AsString();
        const QString entry = cat + Sep + ds->FieldByName(QStringLiteral("NAME"))->AsString() + Sep +
                              ds->FieldByName(QStringLiteral("SUBCATEGORY"))->AsString();
        if (counted.contains(entry))
            continue;
        counted.insert(entry);
        if (FilterAdmits(cat))
            ListBox1->addItem(entry);
    }
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
}

void TFunctionForm::AllRBClick()
{
    SearchQuery();
}

void TFunctionForm::ListBox1Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || !ListBox1->currentItem()) {
        clearSelection();
    } else {
        // The choice is the whole line, category, name and subcategory joined by " : ", and the
        // index is the row in the filtered list, not the record in the dataset.
        SelectedFunction = ListBox1->currentItem()->text();
        SelectedFunctionIndex = row;
    }
    if (OnFunctionSelected)
        OnFunctionSelected();
}
