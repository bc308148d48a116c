/*
 * Lets the user rename columns of a library table in a three-page wizard and then carries the new
 * names into the stored queries, reports and labels. Choosing a table fills FieldLst with its
 * current names. The list box holds the wanted names in the same order, so a rename is a
 * difference at one position. ApplyBtnClick checks the whole list, has the server rename the
 * columns, and only then downloads the stored files, rewrites them and uploads the ones that
 * changed. The free functions at the top hold the naming rules and the text replacement, and need
 * no window.
 */
#include "ChangeFieldNames.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "LabelRec.h"
#include "LayoutFiles.h"
#include "StatisticsSave.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>

// ---------------------------------------------------------------------------
// Names

namespace {

// Columns that must keep their name. The list is longer than reservedWords: MISSING, for example,
// stands here alone, so that column cannot be renamed, yet the name itself is not refused by the
// word check.
const char *const reservedFields[] = {
    "ID",           "IDNO",     "BOR_IDNO",    "ITEM_ID",        "ITEM_IDNO",       "DATE_ADDED",
    "DATE_DELETED", "STATUS",   "DATE_LOST",   "I_BARCODE",      "B_BARCODE",       "PRINT",
    "AUDIT",        "MISSING",  "MAIN_CAL_ID", "INVENTORY_IDNO", "TECHNICIAN_IDNO", "MAINT_CAL",
    "MAINT_TYPE",   "CAL_TYPE", "TYPE",        "BARCODE",        "PRINT_ITEM",      "KIT_ID",
    "KIT_ID_LOAN"};

// Names that no other column may be given. FieldNamesRefusal looks here for the new name and in
// reservedFields for the old one.
const char *const reservedWords[] = {"ID",         "IDNO",         "BOR_IDNO",   "ITEM_ID",   "ITEM_IDNO",
                                     "DATE_ADDED", "DATE_DELETED", "STATUS",     "DATE_LOST", "I_BARCODE",
                                     "B_BARCODE",  "PRINT",        "AUDIT",      "BARCODE",   "TYPE",
                                     "PRINT_ITEM", "KIT_ID",       "KIT_ID_LOAN"};

// The comparison is exact and case-sensitive, so a typed name has to pass through FieldNameInUse
// first; "id" would not match "ID".
bool listed(const char *const *first, const char *const *last, const QString &name)
{
    return std::any_of(first, last, [&](const char *w) { return name == QLatin1String(w); });
}

const QString ReservedFieldText = QStringLiteral("This is a reserved field and cannot be renamed.");
const QString ReservedWordText = QStringLiteral("This is a reserved word and cannot be used.");

// Decides where a name ends for ReplaceFieldName. Letters and digits of any script count, which is
// wider than what IsValidFieldName accepts, so a name that touches an accented letter is taken as
// part of a longer word and left alone.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

bool IsReservedField(const QString &name)
{
    return listed(std::begin(reservedFields), std::end(reservedFields), name);
}

bool IsReservedFieldWord(const QString &name)
{
    return listed(std::begin(reservedWords), std::end(reservedWords), name);
}

// The pattern admits ASCII only, so the 31 bytes measured here are also 31 characters. The empty
// string fails because the first letter is required.
bool IsValidFieldName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch() && name.toUtf8().size() <= 31;
}

// The one form in which entries are compared and sent: " title " becomes "TITLE". The list box may
// show the text as typed, so code that compares an entry with a column name has to call this
// first.
QString FieldNameInUse(const QString &entry)
{
    return entry.trimmed().toUpper();
}

// Pairs the lists by position. With current TITLE, AUTHOR and target "title", "Writer" the result
// is the single pair AUTHOR to WRITER, since a difference in case or outer blanks is no rename.
// Surplus entries of the longer list are ignored, so callers compare the sizes themselves.
QList<TFieldRename> ChangedFieldNames(const QStringList &current, const QStringList &target)
{
    QList<TFieldRename> out;
    for (qsizetype i = 0; i < std::min(current.size(), target.size()); ++i)
        if (FieldNameInUse(target[i]) != current[i])
            out.append({current[i], FieldNameInUse(target[i])});
    return out;
}

// Returns the message for the first rule that is broken, or an empty string when the whole list
// may be applied. It changes nothing and shows nothing, so that loading a file and applying the
// changes can share it.
QString FieldNamesRefusal(const QStringList &current, const QStringList &target)
{
    if (current.size() != target.size())
        return QStringLiteral("ERROR! Wrong file format.");
    // Collects the distinct wanted names. If it ends up smaller than the list, at least two
    // entries share a name: A, B changed to C, C leaves one name for two columns.
    QSet<QString> given;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const QString name = FieldNameInUse(target[i]);
        // An unchanged name skips the rules below. Without this, a table with an ID column could
        // never pass, because ID is reserved.
        if (name == current[i]) {
            given.insert(name);
            continue;
        }
        // The name is tested in its trimmed upper-case form, while the message quotes the entry as
        // it was given so that the user can find it.
        if (!IsValidFieldName(name))
            return QStringLiteral(
                       "ERROR! \"%1\" is not a valid field name. A field name starts with a letter, "
                       "holds only letters, digits, _ and $, and has at most 31 characters.")
                .arg(target[i]);
        if (IsReservedField(current[i]))
            return current[i] + QStringLiteral(": ") + ReservedFieldText;
        if (IsReservedFieldWord(name))
            return name + QStringLiteral(": ") + ReservedWordText;
        // Another column's name of now, renamed in this run or not: a swap
        // or a chain of names needs runs of its own.
        if (current.contains(name))
            return QStringLiteral(
                       "ERROR! %1 is already the name of another field. Fields cannot swap or pass "
                       "on their names in one run.")
                .arg(name);
        given.insert(name);
    }
    // Two entries with one name, whether renamed or not.
    if (given.size() < current.size())
        for (qsizetype i = 0; i < target.size(); ++i)
            for (qsizetype j = i + 1; j < target.size(); ++j)
                if (FieldNameInUse(target[i]) == FieldNameInUse(target[j]))
                    return QStringLiteral("ERROR! %1 is given to more than one field.")
                        .arg(FieldNameInUse(target[i]));
    return QString();
}

// Replaces oldName only where it stands as a whole name, and case must match. For TITLE to NAME,
// "ITEMS.TITLE, SUBTITLE" becomes "ITEMS.NAME, SUBTITLE": the dot is a boundary, the B before the
// second TITLE is not.
QString ReplaceFieldName(const QString &text, const QString &oldName, const QString &newName)
{
    // An empty oldName would be found at every position, and an empty newName would delete the
    // column from the query, so either one leaves the text as it is.
    if (text.isEmpty() || oldName.isEmpty() || newName.isEmpty())
        return text;
    QString out;
    // Everything before this position is already in out. It moves only when a match is accepted.
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(oldName); at >= 0; at = text.indexOf(oldName, at + 1)) {
        const qsizetype end = at + oldName.size();
        // The start and the end of the text count as boundaries, so a text that is nothing but the
        // name is replaced too.
        if ((at > 0 && isNameChar(text[at - 1])) || (end < text.size() && isNameChar(text[end])))
            continue;
        // The search resumes one character after each hit and can therefore find a match inside
        // the one just replaced. Copying from there would give mid a negative length.
        if (at < from)
            continue;
        out += QStringView(text).mid(from, at - from);
        out += newName;
        from = end;
    }
    // An accepted match ends at position 1 or later, so zero here means that nothing was replaced.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

// The renames run one after another on the same text, so A to B followed by B to C would turn A
// into C. FieldNamesRefusal prevents such chains by refusing a new name that is already a current
// one.
QString ReplaceFieldNames(QString text, const QList<TFieldRename> &renames)
{
    for (const TFieldRename &r : renames)
        text = ReplaceFieldName(text, r.oldName, r.newName);
    return text;
}

// ---------------------------------------------------------------------------
// Stored files

namespace {

// Rewrites a text file line by line, in its own encoding; true when it changed.
bool RewriteTextFile(const QString &path, const std::function<QString(const QString &)> &line)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    TIniEncoding enc = TIniEncoding::Utf8;
    // The encoding found while decoding is kept in enc and used again for writing.
    const QString text = DecodeTextFile(f.readAll(), &enc);
    f.close();
    // Splitting at the line feed alone leaves a carriage return at the end of its line. It is not
    // a name character, so it does not hide a name before it, and the join restores the original
    // line ends.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = line(l);
    const QString out = lines.join(QLatin1Char('\n'));
    // An unchanged file is not written, and the false result keeps it out of the upload.
    if (out == text)
        return false;
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
    // leaves the old file whole. The result is then false, the same as for no change.
    QSaveFile w(path);
    if (!w.open(QIODevice::WriteOnly))
        return false;
    w.write(EncodeTextFile(out, enc));
    return w.commit();
}

// The catalogue entries of reports.ini or labels.ini: category, name, description.
QList<TStoredFileChanges::Entry> CatalogueEntries(const QString &iniPath)
{
    QList<TStoredFileChanges::Entry> out;
    if (!QFileInfo(iniPath).isFile())
        return out;
    // The list is declared outside the try block, so an exception while reading ends the search
    // but keeps the entries gathered so far.
    try {
        const TMemIniFile ini(iniPath);
        for (const QString &cat : ini.ReadSections())
            for (const QString &name : ini.ReadSection(cat))
                out.append({cat, name, ini.ReadString(cat, name, QString())});
    } catch (const std::exception &) {
    }
    return out;
}

// The definition file of a catalogue entry, or empty when its name would
// leave the folder.
QString DefinitionPath(const QString &folder, const QString &name, const QString &ext)
{
    // A name is used only if SafeFileName leaves it exactly as it was. Taking the altered name
    // instead could open and rewrite the file of a different entry.
    const QString bare = TDM::SafeFileName(name + ext);
    return name.isEmpty() || bare != name + ext ? QString() : folder + bare;
}

// Applies the renames to the four parts of a label that are compared below: the field texts, the
// two queries and the barcode field. A label that cannot be loaded counts as unchanged.
bool RewriteLabel(const QString &path, const QList<TFieldRename> &renames)
{
    TLabelRec rec;
    try {
        if (!rec.LoadLabel(path))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // The copy must be taken before the loop, as it is what the result is compared with to decide
    // whether to save.
    const TLabelRec before = rec;
    for (QString &f : rec.fields)
        f = ReplaceFieldNames(f, renames);
    rec.SQL = ReplaceFieldNames(rec.SQL, renames);
    rec.HiddenQuery = ReplaceFieldNames(rec.HiddenQuery, renames);
    rec.Bar_FieldName = ReplaceFieldNames(rec.Bar_FieldName, renames);
    if (rec.fields == before.fields && rec.SQL == before.SQL && rec.HiddenQuery == before.HiddenQuery &&
        rec.Bar_FieldName == before.Bar_FieldName)
        return false;
    return rec.SaveLabel(path);
}

} // namespace

// Rewrites the files in folder and returns what changed, for uploadStoredFiles to send. File names
// are appended directly to folder, so it must end with a separator.
TStoredFileChanges RewriteStoredFiles(const QString &folder, const QList<TFieldRename> &renames)
{
    TStoredFileChanges changes;
    if (renames.isEmpty())
        return changes;
    const auto wholeLine = [&](const QString &l) -> QString { return ReplaceFieldNames(l, renames); };
    // Keeps the key and replaces only in the value. For TITLE to NAME, "TITLE=ITEMS.TITLE" becomes
    // "TITLE=ITEMS.NAME". A line without an equals sign, such as a section header, stays as it is.
    const auto afterEquals = [&](const QString &l) -> QString {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        return eq < 0 ? l : l.left(eq + 1) + ReplaceFieldNames(l.mid(eq + 1), renames);
    };
    for (const char *f : {"stat.ini", "search.ini"})
        if (RewriteTextFile(folder + QLatin1String(f), wholeLine))
            changes.files << QLatin1String(f);
    for (const char *f : {"custview.ini", "filters.ini"})
        if (RewriteTextFile(folder + QLatin1String(f), afterEquals))
            changes.files << QLatin1String(f);

    // A definition listed under several categories is rewritten once and
    // sent under each.
    QSet<QString> changedReports;
    for (const auto &e : CatalogueEntries(folder + QStringLiteral("reports.ini"))) {
        const QString path = DefinitionPath(folder, e.name, QStringLiteral(".rpt"));
        if (path.isEmpty())
            continue;
        // The set has to be asked first. A second rewrite of the same file would find no old names
        // left and return false, and the entry of the further category would be missing from the
        // upload.
        if (changedReports.contains(path) || RewriteTextFile(path, wholeLine)) {
            changedReports.insert(path);
            changes.reports.append(e);
        }
    }
    QSet<QString> changedLabels, seenLabels;
    for (const auto &e : CatalogueEntries(folder + QStringLiteral("labels.ini"))) {
        const QString path = DefinitionPath(folder, e.name, QStringLiteral(".lab"));
        if (path.isEmpty())
            continue;
        // Each label file is loaded once, whether or not it changes; the second set remembers the
        // result for its other categories.
        if (!seenLabels.contains(path)) {
            seenLabels.insert(path);
            if (RewriteLabel(path, renames))
                changedLabels.insert(path);
        }
        if (changedLabels.contains(path))
            changes.labels.append(e);
    }
    return changes;
}

// ---------------------------------------------------------------------------
// The wizard

const QString TChangeFieldsForm::HelpUrl =
    QStringLiteral("https://quen.example.org/help/change-field-names.htm");

namespace {
const QString Warning =
    QStringLiteral("We strongly recommend Backing Up your databases before changing field "
                   "names. Some fields such as ID, IDNO, BOR_IDNO, ITEM_ID, ITEM_IDNO cannot "
                   "be renamed.");

// The label is created without a parent; the layout it is added to gives it to the widget that
// owns the layout.
QLabel *wrapped(const QString &text)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    return l;
}
} // namespace

// Builds the pages and connects the buttons but reads no data; the table list is filled in
// FormShow. Widgets are created without a parent and get one when they are added to a layout or a
// tab.
TChangeFieldsForm::TChangeFieldsForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change Field Names"));
    PageControl1 = new QTabWidget;
    PageControl1->tabBar()->hide(); // the wizard's buttons move between the pages

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *box = new QGroupBox(QStringLiteral("Step 1 - Select Database "));
        auto *v = new QVBoxLayout(box);
        v->addWidget(new QLabel(QStringLiteral("Database:")));
        ComboBox1 = new QComboBox;
        v->addWidget(ComboBox1);
        v->addSpacing(12);
        v->addWidget(wrapped(Warning));
        v->addWidget(
            wrapped(QStringLiteral("Please, read the help topic about changing field names. Click Web "
                                   "Help button.")));
        v->addStretch(1);
        (new QVBoxLayout(TabSheet1))->addWidget(box);
    }
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    {
        auto *box = new QGroupBox(QStringLiteral("Step 2 - Change Field Names "));
        auto *left = new QVBoxLayout;
        left->addWidget(new QLabel(QStringLiteral("Current Field Names :")));
        ListBox1 = new QListWidget;
        left->addWidget(ListBox1, 1);
        auto *right = new QVBoxLayout;
        right->addWidget(new QLabel(QStringLiteral("Change Selected Field Name To:")));
        Edit1 = new QLineEdit;
        // Limits typing only. It lets through an empty text or a leading digit, which
        // FieldNamesRefusal catches later, and text set by the program is not filtered by it.
        Edit1->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_]*")), Edit1));
        right->addWidget(Edit1);
        UpdateBtn = new QPushButton(QStringLiteral("Update"));
        LoadBtn = new QPushButton(QStringLiteral("Load From File"));
        SaveBtn = new QPushButton(QStringLiteral("Save To File"));
        DefaultBtn = new QPushButton(QStringLiteral("Load Default"));
        right->addWidget(UpdateBtn);
        right->addSpacing(16);
        for (QPushButton *b : {LoadBtn, SaveBtn, DefaultBtn})
            right->addWidget(b);
        right->addStretch(1);
        auto *h = new QHBoxLayout(box);
        h->addLayout(left, 1);
        h->addLayout(right);
        (new QVBoxLayout(TabSheet2))->addWidget(box);
    }
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    {
        auto *v = new QVBoxLayout(TabSheet3);
        v->addWidget(new QLabel(QStringLiteral("Selected Database:")));
        Edit2 = new QLineEdit;
        Edit2->setReadOnly(true);
        v->addWidget(Edit2);
        v->addSpacing(12);
        v->addWidget(wrapped(Warning));
        ApplyBtn = new QPushButton(QStringLiteral("Apply Changes"));
        QFont bold = ApplyBtn->font();
        bold.setBold(true);
        ApplyBtn->setFont(bold);
        v->addWidget(ApplyBtn, 0, Qt::AlignLeft);
        v->addStretch(1);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("Select Database"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Change Field Names"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Apply Changes"));

    CloseBtn = new QPushButton(QStringLiteral("Close"));
    PrevBtn = new QPushButton(QStringLiteral("Previous"));
    NextBtn = new QPushButton(QStringLiteral("Next"));
    HelpBtn = new QPushButton(QStringLiteral("Web Help"));
    auto *bar = new QHBoxLayout;
    bar->addWidget(HelpBtn);
    bar->addStretch(1);
    for (QPushButton *b : {PrevBtn, NextBtn, CloseBtn})
        bar->addWidget(b);
    auto *top = new QVBoxLayout(this);
    top->addWidget(PageControl1, 1);
    top->addLayout(bar);
    resize(560, 460);

    // The signal also fires when the program changes the index, as when the box is filled or
    // reset. FLoading keeps those changes from being taken as a choice of table.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            ComboBox1Change();
    });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(DefaultBtn, &QPushButton::clicked, this, [this] { DefaultBtnClick(); });
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
    connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevBtnClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    // Closing applies nothing; edits that were not applied are dropped with the dialog.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// Show events can arrive more than once, for example after the dialog was hidden. FShown limits
// the set-up to the first, so that a later one does not throw away the chosen table.
void TChangeFieldsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TChangeFieldsForm::FormShow()
{
    ApplyFormFont(this, DM->FontLarge);
    FLoading = true;
    ComboBox1->clear();
    ComboBox1->addItems({BORROWERS, FINES, INVENTORY, ITEMS, LOAN, RESERVE});
    if (DM->IsMainCaliSystem)
        ComboBox1->addItem(MAIN_CAL);
    // A combo box selects its first item when it is filled. Resetting to -1 makes the user choose,
    // and SelectedTable returns an empty string until then.
    ComboBox1->setCurrentIndex(-1);
    FLoading = false;
    goToPage(0);
}

// The result is put straight into SQL text and into the rename request. It can only be one of the
// table names that FormShow added.
QString TChangeFieldsForm::SelectedTable() const
{
    return ComboBox1->currentIndex() < 0 ? QString() : ComboBox1->currentText();
}

// Returns the texts as shown, neither trimmed nor upper-cased. Row i belongs to column i of
// FieldLst, so the list box must not be sorted and its rows must not be moved.
QStringList TChangeFieldsForm::Entries() const
{
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out << ListBox1->item(i)->text();
    return out;
}

void TChangeFieldsForm::setEntries(const QStringList &names)
{
    ListBox1->clear();
    ListBox1->addItems(names);
}

// The only place that sets the page, so that the two buttons match it. Pages run from 0 to 2.
void TChangeFieldsForm::goToPage(int page)
{
    PageControl1->setCurrentIndex(page);
    PrevBtn->setEnabled(page > 0);
    NextBtn->setEnabled(page < 2);
}

void TChangeFieldsForm::ComboBox1Change()
{
    const QString table = SelectedTable();
    if (table.isEmpty())
        return;
    // ROWS 0 asks for no records; only the column names are wanted.
    DM->ExecQuery(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 0"));
    // FieldLst stays the record of the names in the database, while edits go to the list box
    // alone. Each later check compares the two.
    FieldLst.clear();
    for (int i = 0; i < DM->ClientDataSet1->FieldCount(); ++i)
        FieldLst << DM->ClientDataSet1->Fields(i)->FieldName();
    DM->ClientDataSet1->Close();
    setEntries(FieldLst);
    Edit1->clear();
    Edit2->setText(table);
    goToPage(1);
}

void TChangeFieldsForm::ListBox1Click()
{
    if (QListWidgetItem *it = ListBox1->currentItem())
        Edit1->setText(it->text());
}

// Changes the list entry only; nothing reaches the database before ApplyBtnClick. Just the two
// reserved lists are checked here, and a refused text is put back to the entry's present name.
void TChangeFieldsForm::UpdateBtnClick()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it)
        return;
    const QString typed = Edit1->text();
    if (IsReservedFieldWord(FieldNameInUse(typed))) {
        MessageDlg(ReservedWordText, mtWarning, mbOK);
        Edit1->setText(it->text());
    } else if (IsReservedField(it->text())) {
        MessageDlg(ReservedFieldText, mtWarning, mbOK);
        Edit1->setText(it->text());
    } else {
        it->setText(typed);
    }
}

void TChangeFieldsForm::LoadFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The line ends of Windows, Unix and old Mac files are all accepted, with the two-character
    // form first so that it is not split twice.
    QStringList lines = DecodeTextFile(f.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A line end after the last name yields one empty extra line: three names would count as four.
    // Only that one is removed, so further blank lines make the count differ and the file is
    // refused.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        l = l.trimmed();
    if (lines.size() != ListBox1->count()) {
        MessageDlg(QStringLiteral("ERROR! Wrong file format."), mtError, mbOK);
        return;
    }
    // The names of a file go through the checks of typed names.
    if (!FieldLst.isEmpty()) {
        // The list box is filled only after the whole file has passed, so a refused file leaves
        // the present entries untouched.
        const QString why = FieldNamesRefusal(FieldLst, lines);
        if (!why.isEmpty()) {
            MessageDlg(why, mtError, mbOK);
            return;
        }
    }
    setEntries(lines);
}

// Saves the entries as they stand in the list, including edits that have not been applied.
bool TChangeFieldsForm::SaveToFile(const QString &path) const
{
    return ReplaceTextFile(path, Entries());
}

void TChangeFieldsForm::LoadBtnClick()
{
    const QString p =
        QFileDialog::getOpenFileName(this, QStringLiteral("Load Field Names"), DM->LibraryDataFolder(),
                                     QStringLiteral("Field Names File (*.fld)"));
    if (!p.isEmpty())
        LoadFromFile(p);
}

void TChangeFieldsForm::SaveBtnClick()
{
    QString p =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Field Names"), DM->LibraryDataFolder(),
                                     QStringLiteral("Field Names File (*.fld)"));
    if (p.isEmpty())
        return;
    // The ending is added only when the name has none, so a name typed with another ending is
    // kept.
    if (QFileInfo(p).suffix().isEmpty())
        p += QStringLiteral(".fld");
    if (!SaveToFile(p))
        MessageDlg(QStringLiteral("Could not write ") + p, mtError, mbOK);
}

// Fills the list with the column names of the blank data set. FieldLst keeps the present names, so
// the differences become ordinary renames that still have to be applied and pass the checks.
void TChangeFieldsForm::DefaultBtnClick()
{
    const QString table = SelectedTable();
    if (table.isEmpty())
        return;
    DM->ExecQueryBlank(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ROWS 0"));
    QStringList names;
    for (int i = 0; i < DM->BlankClientDataSet->FieldCount(); ++i)
        names << DM->BlankClientDataSet->Fields(i)->FieldName();
    DM->BlankClientDataSet->Close();
    setEntries(names);
}

// Returns the wizard to its state before a table was chosen. With FieldLst empty, ApplyBtnClick
// does nothing until the next choice.
void TChangeFieldsForm::clearChoice()
{
    FLoading = true;
    ComboBox1->setCurrentIndex(-1);
    FLoading = false;
    Edit2->clear();
    Edit1->clear();
    ListBox1->clear();
    FieldLst.clear();
}

// The server's copies are the newest: the files are rewritten from them, so
// that nothing another workstation saved meanwhile is sent back over.
void TChangeFieldsForm::refreshStoredFiles()
{
    // A file the server cannot give is skipped; a lost link is not.
    for (const char *f : {"stat.ini", "search.ini"})
        DM->ExecDownloadDataFile(QLatin1String(f));
    DM->ExecDownloadReportFiles();
}

void TChangeFieldsForm::uploadStoredFiles(const TStoredFileChanges &changes)
{
    // The list holds bare file names, so the data folder is put in front for the upload.
    for (const QString &f : changes.files)
        // Saved searches are kept by each workstation for itself.
        if (f != QLatin1String("filters.ini"))
            DM->UploadDataFile(DM->LibraryDataFolder() + f);
    for (const auto &e : changes.reports)
        DM->UploadReport(e.name, e.desc, e.category);
    for (const auto &e : changes.labels)
        DM->UploadLabel(e.name, e.desc, e.category);
}

void TChangeFieldsForm::ApplyBtnClick()
{
    const QStringList target = Entries();
    if (FieldLst.isEmpty() || FieldLst.size() != target.size())
        return;
    // Tested before the refusal, so an untouched list gets the plain message that nothing changed.
    const QList<TFieldRename> changed = ChangedFieldNames(FieldLst, target);
    if (changed.isEmpty()) {
        MessageDlg(QStringLiteral("No field names were changed."), mtInformation, mbOK);
        return;
    }
    // The full check is needed even after UpdateBtnClick, which lets through duplicates, swapped
    // names and badly formed ones.
    if (const QString why = FieldNamesRefusal(FieldLst, target); !why.isEmpty()) {
        MessageDlg(why, mtError, mbOK);
        return;
    }
    const QString table = SelectedTable();
    if (MessageDlg(QStringLiteral("Are you sure you want to rename some fields for : ") + table +
                       QStringLiteral(" database?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // The request has one OLD=NEW line for each rename. If the call throws, the code below is not
    // reached, and the stored files and the entries stay as they were.
    QStringList lines;
    for (const TFieldRename &r : changed)
        lines << r.oldName + QLatin1Char('=') + r.newName;
    // All renames or none; a refusal reaches the program's error handler.
    const QString done =
        DM->ServerMethods1Client()->ExecRenameFields(table, lines.join(QStringLiteral("\r\n")));

    // The files follow the columns that the server renamed in this table.
    QList<TFieldRename> renamed;
    // The files are rewritten from the server's answer, not from the request, and lines for other
    // tables are passed over.
    const QString prefix = table + QLatin1Char('.');
    for (const QString &l :
         done.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts)) {
        // For table ITEMS the prefix has 6 characters. In "ITEMS.TITLE=NAME" the equals sign is at
        // 11, so the old name is the 5 characters from 6 and the new one starts at 12. Requiring
        // eq beyond the prefix drops lines with no equals sign or no old name.
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        if (l.startsWith(prefix) && eq > prefix.size())
            renamed.append({l.mid(prefix.size(), eq - prefix.size()), l.mid(eq + 1)});
    }
    // The download must come before the rewrite, as it would otherwise overwrite the new names
    // with the old ones.
    refreshStoredFiles();
    uploadStoredFiles(RewriteStoredFiles(DM->LibraryDataFolder(), renamed));
    DM->CreateDropdownLists();

    // FieldLst now holds names that no longer exist. Clearing it forces a fresh read of the
    // columns before another rename.
    clearChoice();
    MessageDlg(QStringLiteral("Field names have been changed."), mtInformation, mbOK);
    goToPage(0);
    DM->LoadFields();
}

void TChangeFieldsForm::PrevBtnClick()
{
    if (PageControl1->currentIndex() > 0)
        goToPage(PageControl1->currentIndex() - 1);
}

void TChangeFieldsForm::NextBtnClick()
{
    const int page = PageControl1->currentIndex();
    // Going back to the first page keeps the choice and the edits, and choosing the same table
    // again fires no signal, so Next is the way back to them. It needs a table whose names have
    // been read.
    if (page == 0 && (SelectedTable().isEmpty() || ListBox1->count() == 0))
        return;
    if (page < 2)
        goToPage(page + 1);
}

void TChangeFieldsForm::HelpBtnClick()
{
    DM->DisplayHelp(HelpUrl);
}
