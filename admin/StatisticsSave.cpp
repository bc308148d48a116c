/*
 * Edits stat.ini, which holds one section per statistic with the keys name and sql. The list box
 * gives the sections and their order, IniFile supplies their contents, and WriteFile builds a
 * fresh file from the two, uploads it and reads it back. Tag is 1 while something waits to be
 * written, and WriteFile does nothing otherwise. Ticking or clearing the Startup box writes the
 * file at once but leaves the upload to the next WriteFile. When organising, closing the form also
 * writes.
 */
#include "StatisticsSave.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "ProviderConnection.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>

namespace {
// The section name that marks the start-up statistic. Its real name survives only in the name key,
// so code that shows or restores that name has to read the key.
const QString StartupSection = QStringLiteral("Startup");
}

// The name becomes a section heading such as [Loans], where a bracket would end or start the
// heading early. An empty name passes; WriteFile tests for that separately.
bool StatNameAllowed(const QString &name)
{
    return !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('[')) &&
           !name.contains(QLatin1Char(']'));
}

// QSaveFile writes to a temporary file and commit puts it in place of the old one. A failed write
// makes commit return false, so the result of write needs no test of its own. Each line ends in CR
// LF, the last one too.
bool ReplaceTextFile(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    f.write(EncodeTextFile(text, TIniEncoding::Utf8));
    return f.commit();
}

TStatSaveForm::TStatSaveForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Save Statistics"));
    resize(620, 440);
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Save Statistics As :"), this), 0, 0, 1, 2);
    Edit1 = new QLineEdit(this);
    g->addWidget(Edit1, 1, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Existing Statistics :"), this), 2, 0);
    ListBox1 = new QListWidget(this);
    g->addWidget(ListBox1, 3, 0);
    auto *side = new QVBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Move Up"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Move Down"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("Startup"), this);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addWidget(CheckBox1);
    side->addStretch(1);
    g->addLayout(side, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Statistic Definition :"), this), 4, 0, 1, 2);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    g->addWidget(Memo1, 5, 0, 1, 2);
    // itemClicked reports mouse clicks and not setCurrentRow, so code that moves the selection
    // calls ListBox1Click when the fields should follow.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // textEdited leaves out setText, so filling the field from the list does not count as a
    // rename.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    // clicked, not toggled: only the user's ticks act.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
}

TStatSaveForm::~TStatSaveForm() = default;

QString TStatSaveForm::StatFile() const
{
    return DM->LibraryDataFolder() + QStringLiteral("stat.ini");
}

void TStatSaveForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only the first show fills the list; a later one would drop changes that are not yet written.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// The statistics window normally hands IniFile over; the file is read here if it did not. When
// organising, the first entry is loaded and Tag starts at 0, as nothing has changed. When saving,
// Tag is 1 so that WriteFile goes ahead, and ListBox1Click is not called because it would
// overwrite the name and statement already filled in.
void TStatSaveForm::FormShow()
{
    if (!IniFile)
        IniFile = std::make_unique<TMemIniFile>(StatFile());
    ListBox1->clear();
    ListBox1->addItems(IniFile->ReadSections());
    if (IsOrganize) {
        setWindowTitle(QStringLiteral("Organize Statistics"));
        BitBtn1->setText(QStringLiteral("Rename"));
        if (ListBox1->count() > 0) {
            ListBox1->setCurrentRow(0);
            ListBox1Click();
        }
        Tag = 0;
    } else {
        if (ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
        Tag = 1;
    }
}

// For a section [Startup] with name=Loans, the list shows "Startup", the edit field shows "Loans"
// and the box is ticked.
void TStatSaveForm::ListBox1Click()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it || !IniFile)
        return;
    const QString sec = it->text();
    Edit1->setText(IniFile->ReadString(sec, QStringLiteral("name"), sec));
    Memo1->setPlainText(IniFile->ReadString(sec, QStringLiteral("sql"), QString()));
    CheckBox1->setChecked(sec.compare(StartupSection, Qt::CaseInsensitive) == 0);
}

// True if the edit field holds a usable new name for the selected entry. A name already in the
// list is refused without regard to case, because two entries would then share one section; for
// the same reason "loans" to "Loans" is no rename.
bool TStatSaveForm::pendingRename() const
{
    const QString t = Edit1->text().trimmed();
    if (!IsOrganize || t.isEmpty() || !ListBox1->currentItem())
        return false;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text().compare(t, Qt::CaseInsensitive) == 0)
            return false;
    // The start-up statistic is listed as "Startup": its own name is no rename.
    const QString sec = ListBox1->currentItem()->text();
    return IniFile->ReadString(sec, QStringLiteral("name"), sec) != t;
}

// Tag is raised here but not lowered. Typing the old name back leaves it at 1, and the next write
// then stores the same names again.
void TStatSaveForm::Edit1Change()
{
    if (pendingRename())
        Tag = 1;
}

void TStatSaveForm::BitBtn1Click()
{
    const QString name = Edit1->text().trimmed();
    if (!StatNameAllowed(name)) {
        MessageDlg(QStringLiteral("A statistic name cannot contain \"=\", \"[\" or \"]\"."), mtError, mbOK);
        return;
    }
    // Saving writes once: accept leads to done, which writes only when organising.
    if (!IsOrganize) {
        WriteFile();
        accept();
        return;
    }
    if (pendingRename() && MessageDlg(QStringLiteral("Are you sure you want to Rename the selected item?"),
                                      mtConfirmation, mbYesNo) != mrYes)
        return;
    WriteFile();
}

// Builds the new file from the list box, so its order becomes the file's order and a deleted entry
// is simply not copied. Only the keys name and sql are carried over. Returns false if nothing is
// pending or the name is not allowed.
bool TStatSaveForm::WriteFile()
{
    if (Tag != 1 || !IniFile)
        return false;
    const QString typed = Edit1->text().trimmed();
    if (!StatNameAllowed(typed))
        return false;
    TMemIniFile out;
    const int sel = ListBox1->currentRow();
    // Worked out before the loop, because the loop changes the list texts that pendingRename
    // compares with.
    const bool rename = pendingRename();
    QString lastSection;
    for (int i = 0; i < ListBox1->count(); ++i) {
        QString sec = ListBox1->item(i)->text();
        QString name = IniFile->ReadString(sec, QStringLiteral("name"), sec);
        const QString sql = IniFile->ReadString(sec, QStringLiteral("sql"), QString());
        if (rename && i == sel) {
            // The start-up statistic keeps its section; only its own name changes.
            if (sec.compare(StartupSection, Qt::CaseInsensitive) != 0) {
                sec = typed;
                ListBox1->item(i)->setText(typed);
            }
            name = typed;
        }
        out.WriteString(sec, QStringLiteral("name"), name);
        out.WriteString(sec, QStringLiteral("sql"), sql);
        lastSection = sec;
    }
    // A new statistic goes to the end of the file and of the list.
    if (!IsOrganize && !typed.isEmpty()) {
        bool found = false;
        for (int i = 0; i < ListBox1->count() && !found; ++i)
            found = ListBox1->item(i)->text().compare(typed, Qt::CaseInsensitive) == 0;
        if (!found) {
            out.WriteString(typed, QStringLiteral("name"), typed);
            out.WriteString(typed, QStringLiteral("sql"), Memo1->toPlainText());
            ListBox1->addItem(typed);
        }
    }
    if (!ReplaceTextFile(StatFile(), out.GetStrings()))
        MessageDlg(QStringLiteral("Could not write ") + StatFile(), mtError, mbOK);
    // Always uploaded, also when no statistic is left.
    try {
        DM->UploadDataFile(StatFile());
    } catch (const ETransportError &) {
        throw;
    } catch (const std::exception &) {
    }
    reopen();
    Tag = 0;
    return true;
}

// Brings IniFile back in step with the list, whose texts are used as section names in later
// lookups.
void TStatSaveForm::reopen()
{
    IniFile = std::make_unique<TMemIniFile>(StatFile());
}

void TStatSaveForm::BitBtn3Click()
{
    const int i = ListBox1->currentRow();
    if (i < 0)
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected item?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    IniFile->EraseSection(ListBox1->item(i)->text());
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete ListBox1->takeItem(i);
    if (ListBox1->count() > 0) {
        // The next entry moves up into row i. If the last was deleted, the one before is selected:
        // of rows 0 to 2, deleting row 2 leaves a count of 2 and selects row 1.
        ListBox1->setCurrentRow(std::min(i, ListBox1->count() - 1));
        ListBox1Click();
    } else {
        Edit1->clear();
        Memo1->clear();
    }
    Tag = 1;
}

// Row j is the place in the finished list, so the item is taken out before it is inserted. With A,
// B, C, moving A by 1 leaves B, C and inserts at 1, giving B, A, C. Moves past either end, or
// without a selection, are ignored.
void TStatSaveForm::move(int by)
{
    const int i = ListBox1->currentRow();
    const int j = i + by;
    if (i < 0 || j < 0 || j >= ListBox1->count())
        return;
    QListWidgetItem *it = ListBox1->takeItem(i);
    ListBox1->insertItem(j, it);
    ListBox1->setCurrentRow(j);
    Tag = 1;
}

void TStatSaveForm::BitBtn4Click()
{
    move(-1);
}

void TStatSaveForm::BitBtn5Click()
{
    move(1);
}

// Makes the selected statistic the start-up one, or an ordinary one again, by changing section
// headings in the text of the file. The name keys stay untouched, which is what lets the old
// heading be restored.
void TStatSaveForm::CheckBox1Click()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (ListBox1->count() == 0 || !it || !IniFile)
        return;
    QStringList lines = IniFile->GetStrings();
    const auto header = [](const QString &sec) -> QString {
        return QLatin1Char('[') + sec + QLatin1Char(']');
    };
    const auto rehead = [&](const QString &from, const QString &to) {
        for (QString &l : lines)
            if (l.trimmed().compare(header(from), Qt::CaseInsensitive) == 0) {
                l = header(to);
                return;
            }
    };
    const auto listEntry = [&](const QString &sec) -> QListWidgetItem * {
        for (int i = 0; i < ListBox1->count(); ++i)
            if (ListBox1->item(i)->text().compare(sec, Qt::CaseInsensitive) == 0)
                return ListBox1->item(i);
        return nullptr;
    };
    const QString x = it->text();
    const bool isStartup = x.compare(StartupSection, Qt::CaseInsensitive) == 0;
    if (CheckBox1->isChecked() && !isStartup) {
        // The former start-up statistic gets its own name back first. Otherwise two [Startup]
        // headings would exist for a moment, and rehead, which stops at the first match, could
        // change the wrong one.
        if (QListWidgetItem *old = listEntry(StartupSection)) {
            const QString own = IniFile->ReadString(StartupSection, QStringLiteral("name"), StartupSection);
            rehead(StartupSection, own);
            old->setText(own);
        }
        rehead(x, StartupSection);
        it->setText(StartupSection);
    } else if (!CheckBox1->isChecked() && isStartup) {
        const QString own = IniFile->ReadString(StartupSection, QStringLiteral("name"), StartupSection);
        rehead(StartupSection, own);
        it->setText(own);
    } else {
        return;
    }
    ReplaceTextFile(StatFile(), lines);
    reopen();
    // The file now has the new headings but not yet any changed order from the list; Tag makes the
    // next WriteFile store that and upload.
    Tag = 1;
}

void TStatSaveForm::done(int r)
{
    if (IsOrganize)
        WriteFile();
    QDialog::done(r);
}
