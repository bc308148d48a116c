/*
 * Edits one category of the report or label catalogue in a dialog, with IsLabels choosing between
 * the two throughout. IsLabels and DbName are read when the dialog is shown, so they must be set
 * before that. Showing it fills the categories, then the names, then the first description. Save
 * and the two moves gather names and descriptions and pass them to rebuild, which rewrites the
 * local section and sends definitions to the server; Delete goes straight to DM. Changes take
 * effect at once, and Close just ends the dialog.
 */
#include "OrganizeCatalogue.h"

#include "CatalogueSave.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "LayoutFiles.h"
#include "ServerProxy.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

TOrgReportsForm::TOrgReportsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrgReportsForm"));
    setWindowTitle(QStringLiteral("Organize Reports"));
    auto *g = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Report Category :"), this);
    CategoryCB = new QComboBox(this);
    Label3 = new QLabel(QStringLiteral("Existing Report :"), this);
    ListBox1 = new QListWidget(this);
    Label5 = new QLabel(QStringLiteral("Report Description :"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setMaximumHeight(80);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Move Up"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Move Down"), this);
    g->addWidget(Label1, 0, 0);
    g->addWidget(CategoryCB, 1, 0);
    g->addWidget(Label3, 2, 0);
    g->addWidget(ListBox1, 3, 0, 4, 1);
    g->addWidget(BitBtn4, 3, 1);
    g->addWidget(BitBtn5, 4, 1);
    g->addWidget(BitBtn3, 5, 1);
    g->addWidget(Label5, 7, 0);
    g->addWidget(Memo1, 8, 0);
    g->addWidget(BitBtn2, 8, 1, Qt::AlignTop);
    g->addWidget(BitBtn1, 9, 1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &TOrgReportsForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TOrgReportsForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TOrgReportsForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TOrgReportsForm::BitBtn5Click);
    // activated fires on a user's choice but not on setCurrentIndex, so FormShow can preselect a
    // category without loading the list twice.
    connect(CategoryCB, &QComboBox::activated, this, &TOrgReportsForm::CategoryCBClick);
    connect(ListBox1, &QListWidget::itemClicked, this, &TOrgReportsForm::ListBox1Click);
    resize(440, 420);
}

void TOrgReportsForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // reloading then would discard the selection and any unsaved description.
    if (!e->spontaneous())
        FormShow();
}

void TOrgReportsForm::FormShow()
{
    if (!DM)
        return;
    ApplyFormFont(this, DM->FontLarge);
    if (IsLabels) {
        setWindowTitle(QStringLiteral("Organize Labels"));
        Label1->setText(QStringLiteral("Labels Category :"));
        Label3->setText(QStringLiteral("Existing Labels :"));
        Label5->setText(QStringLiteral("Labels Description :"));
    }
    QStringList cats;
    IsLabels ? DM->GetLabelCategories(&cats) : DM->GetReportCategories(&cats);
    CategoryCB->clear();
    CategoryCB->addItems(cats);
    // A DbName that is not among the categories gives index -1: nothing is selected and
    // LoadCatalogList leaves the list empty.
    CategoryCB->setCurrentIndex(cats.indexOf(DbName));
    LoadCatalogList();
    if (ListBox1->count() > 0) {
        ListBox1->setCurrentRow(0);
        // setCurrentRow does not emit itemClicked, so the description is loaded by a direct call.
        ListBox1Click();
    }
}

// Gives the description held by DM, not the text being typed in Memo1. Callers need DM set and a
// category selected.
QString TOrgReportsForm::desc(const QString &name) const
{
    const QString cat = CategoryCB->currentText();
    return IsLabels ? DM->GetLabelDesc(cat, name) : DM->GetReportDesc(cat, name);
}

void TOrgReportsForm::LoadCatalogList()
{
    Memo1->clear();
    ListBox1->clear();
    if (CategoryCB->currentIndex() < 0 || !DM)
        return;
    QStringList names;
    IsLabels ? DM->GetLabelNames(&names, CategoryCB->currentText())
             : DM->GetReportNames(&names, CategoryCB->currentText());
    ListBox1->addItems(names);
    ListBox1->setCurrentRow(names.isEmpty() ? -1 : 0);
}

void TOrgReportsForm::CategoryCBClick()
{
    LoadCatalogList();
}

void TOrgReportsForm::ListBox1Click()
{
    if (ListBox1->currentRow() < 0 || CategoryCB->currentIndex() < 0)
        return;
    Memo1->setPlainText(desc(ListBox1->currentItem()->text()));
}

// names and descs run in parallel and must cover the whole category: the section is erased before
// it is written, so an entry left out would vanish from the local file.
void TOrgReportsForm::rebuild(const QStringList &names, const QStringList &descs, int from, int changed)
{
    const QString cat = CategoryCB->currentText();
    const QString ext = IsLabels ? QStringLiteral(".lab") : QStringLiteral(".rpt");
    {
        TMemIniFile ini(DM->LibraryDataFolder() +
                        (IsLabels ? QStringLiteral("labels.ini") : QStringLiteral("reports.ini")));
        ini.EraseSection(cat);
        for (int i = 0; i < names.size(); ++i)
            ini.WriteString(cat, names[i], descs[i]);
        ini.UpdateFile();
    }
    QFile::remove(CacheRoot() + QStringLiteral("reports.zip"));
    auto upload = [&](int i) {
        // A definition whose file is missing stays listed; only its upload is skipped.
        const QString file = CatalogEntryFile(names[i], ext);
        if (file.isEmpty() || !QFile::exists(file))
            return false;
        return IsLabels ? DM->UploadLabel(names[i], descs[i], cat)
                        : DM->UploadReport(names[i], descs[i], cat);
    };
    // A description edit leaves the order alone, so one upload is enough; with changed at -1
    // nothing is sent.
    if (from < 0) {
        if (changed >= 0)
            upload(changed);
        return;
    }
    // The server appends what it is sent anew: sent, taken off, sent again,
    // so a failed send never loses the server's copy.
    for (int i = from; i < names.size(); ++i) {
        // An entry that did not go up is not taken off the server either. With A B C D and C moved
        // up, from is 1 and C, B and D are re-sent in turn, taking the server through A B D C and
        // A D C B to A C B D.
        if (!upload(i))
            continue;
        bool removed = false;
        try {
            removed = IsLabels ? DM->ServerMethods1Client()->ExecDeleteLabel(names[i], cat)
                               : DM->ServerMethods1Client()->ExecDeleteReport(names[i], cat);
        } catch (const EServerError &) {
        }
        if (removed)
            upload(i);
    }
}

void TOrgReportsForm::BitBtn2Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || !DM)
        return;
    QStringList names, descs;
    for (int i = 0; i < ListBox1->count(); ++i) {
        names << ListBox1->item(i)->text();
        descs << desc(names.last());
    }
    QString d = Memo1->toPlainText();
    // An INI value takes up one line, so line breaks become blanks: two lines "a" and "b" are
    // saved as "a b".
    d.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const bool changed = descs[row] != d;
    descs[row] = d;
    rebuild(names, descs, -1, changed ? row : -1);
}

void TOrgReportsForm::move(int by)
{
    const int row = ListBox1->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ListBox1->count() || !DM)
        return;
    QStringList names, descs;
    for (int i = 0; i < ListBox1->count(); ++i) {
        names << ListBox1->item(i)->text();
        descs << desc(names.last());
    }
    names.move(row, to);
    descs.move(row, to);
    // takeItem runs first, so `to` counts in the shortened list, as in QList::move: moving B down
    // in A B C gives A C, then A C B.
    ListBox1->insertItem(to, ListBox1->takeItem(row));
    // Entries above the lower of the two positions keep their place and are not re-sent: moving
    // row 3 up or row 2 down both start at 2.
    rebuild(names, descs, std::min(row, to), -1);
    ListBox1->setCurrentRow(to);
}

void TOrgReportsForm::BitBtn4Click()
{
    move(-1);
}

void TOrgReportsForm::BitBtn5Click()
{
    move(1);
}

void TOrgReportsForm::BitBtn3Click()
{
    QListWidgetItem *it = ListBox1->currentItem();
    if (!it || ListBox1->currentRow() < 0 || !DM)
        return;
    if (MessageDlg(IsLabels ? QStringLiteral("Are you sure you want to DELETE the selected labels?")
                            : QStringLiteral("Are you sure you want to DELETE the selected report?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    const QString name = it->text();
    const QString cat = CategoryCB->currentText();
    IsLabels ? DM->DeleteLabel(cat, name) : DM->DeleteReport(cat, name);
    const QString image = CatalogEntryFile(name, QStringLiteral(".jpg"));
    if (!image.isEmpty())
        QFile::remove(image);
    delete ListBox1->takeItem(ListBox1->row(it));
    // Removing a row can make a neighbour current; with the selection cleared, a second Delete
    // does nothing until another entry is picked.
    ListBox1->setCurrentRow(-1);
}
