/*
 * Edits the list of titled statements and writes the file after each change, so closing the dialog
 * takes nothing back. SqlLst holds "title=statement" lines and ListBox1 their titles; both have to
 * keep the same order, as a row number is used as an index into either. The opener sets FileName
 * and the text of Memo1 before showing; FormShow then loads the list, and the button handlers
 * change both lists together before they call write.
 */
#include "SqlConsoleSaved.h"

#include "Dialogs.h"
#include "SqlScript.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

TSaveSqlForm::TSaveSqlForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Save, Organize SQL Statements"));
    resize(640, 420);
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Existing SQL Statements :"), this), 0, 0);
    ListBox1 = new QListWidget(this);
    g->addWidget(ListBox1, 1, 0, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("SQL Statement Title :"), this), 0, 1);
    Edit1 = new QLineEdit(this);
    g->addWidget(Edit1, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("SQL Statement :"), this), 2, 1);
    Memo1 = new QPlainTextEdit(this);
    // The statement cannot be edited here: it comes from the opener or from the clicked entry, and
    // Save stores whatever is shown.
    Memo1->setReadOnly(true);
    g->addWidget(Memo1, 3, 1);
    auto *row = new QHBoxLayout;
    SaveBtn = new QPushButton(QStringLiteral("Save"), this);
    SaveBtn->setDefault(true);
    DeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
    UpBtn = new QPushButton(QStringLiteral("Move Up"), this);
    DownBtn = new QPushButton(QStringLiteral("Move Down"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *b : {SaveBtn, DeleteBtn, UpBtn, DownBtn, CloseBtn})
        row->addWidget(b);
    g->addLayout(row, 4, 0, 1, 2);
    g->setColumnStretch(1, 1);
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TSaveSqlForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TSaveSqlForm::FormShow()
{
    // An empty FileName leaves SqlLst as the opener set it, and write then does nothing, so the
    // dialog works in memory only.
    if (!FileName.isEmpty())
        SqlLst = LoadSqlList(FileName, &SqlEncoding);
    ListBox1->clear();
    for (const QString &l : std::as_const(SqlLst))
        ListBox1->addItem(SqlEntryTitle(l));
}

// Replaces the statement handed over by the opener with the selected one. It is also called
// directly after deleting and moving, since setCurrentRow does not emit itemClicked.
void TSaveSqlForm::ListBox1Click()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= SqlLst.size())
        return;
    Edit1->setText(SqlEntryTitle(SqlLst[i]));
    Memo1->setPlainText(SqlEntryStatement(SqlLst[i]));
}

void TSaveSqlForm::write()
{
    // Passes on the encoding variable that was handed to LoadSqlList when the list was read.
    if (!FileName.isEmpty())
        SaveSqlList(FileName, SqlLst, SqlEncoding);
}

void TSaveSqlForm::SaveBtnClick()
{
    const QString title = Edit1->text().trimmed();
    // A title holding "=" would split the line at the wrong place.
    if (title.contains(QLatin1Char('='))) {
        MessageDlg(QStringLiteral("A title cannot contain \"=\"."), mtError, mbOK);
        return;
    }
    // An empty title or one already in the list adds nothing, and an existing statement is not
    // overwritten; the dialog closes in both cases.
    if (!title.isEmpty() && FindSqlEntry(SqlLst, title) < 0) {
        // Each entry is a single line of the file, so the statement is brought onto one line
        // first.
        SqlLst << title + QLatin1Char('=') + SqlToOneLine(Memo1->toPlainText());
        ListBox1->addItem(title);
        write();
    }
    accept();
}

void TSaveSqlForm::DeleteBtnClick()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= SqlLst.size())
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected Sql Statement?"),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    SqlLst.removeAt(i);
    // takeItem gives the item to the caller, so it has to be deleted here.
    delete ListBox1->takeItem(i);
    if (!SqlLst.isEmpty()) {
        // Selects the entry that moved into the gap, or the new last one: deleting row 2 of three
        // entries leaves two and selects row 1.
        ListBox1->setCurrentRow(std::min<int>(i, int(SqlLst.size()) - 1));
        ListBox1Click();
    }
    write();
}

// Works for neighbours only. With A, B, C and a step of 2 the swap would give C, B, A, but taking
// and inserting the row would give B, C, A. Inside this class the name hides QWidget::move.
void TSaveSqlForm::move(int by)
{
    const int i = ListBox1->currentRow();
    const int j = i + by;
    // The test of i is needed on its own: with no row selected i is -1, and a step down would give
    // a valid j of 0.
    if (i < 0 || j < 0 || j >= SqlLst.size())
        return;
    SqlLst.swapItemsAt(i, j);
    QListWidgetItem *it = ListBox1->takeItem(i);
    ListBox1->insertItem(j, it);
    ListBox1->setCurrentRow(j);
    ListBox1Click();
    write();
}

void TSaveSqlForm::UpBtnClick()
{
    move(-1);
}

void TSaveSqlForm::DownBtnClick()
{
    move(1);
}
