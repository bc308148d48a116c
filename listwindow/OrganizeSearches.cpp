/*
 * Lets the user read, edit, delete and reorder the saved searches of one category. The caller sets
 * DbName and shows the dialog; the first show picks that category, fills the list and loads the
 * first search into the memo. The list gives the order and the names, while the texts stay in DM's
 * store and are read when needed. Save, Delete and the two moves write to the store at once, so
 * Close has nothing left to save.
 */
#include "OrganizeSearches.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TOrgFilterForm::TOrgFilterForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OrgFilterForm"));
    setWindowTitle(QStringLiteral("Organize Search"));
    auto *placement = new TWindowPlacement(this);
    placement->CentreOnShow();
    // FormShow waits for the first show because the caller sets DbName after the constructor has
    // run.
    placement->OnFirstShow([this] { FormShow(); });
    Label1 = new QLabel(QStringLiteral("Search Category :"), this);
    CategoryCB = new QComboBox(this);
    Label2 = new QLabel(QStringLiteral("Existing Searches :"), this);
    ListBox1 = new QListWidget(this);
    Label3 = new QLabel(QStringLiteral("Search Conditions :"), this);
    Memo1 = new QPlainTextEdit(this);
    BitBtn2 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Delete"), this);
    BitBtn4 = new QPushButton(QStringLiteral("Move Up"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Move Down"), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CategoryCB, 0, 1);
    grid->addWidget(Label2, 1, 0, Qt::AlignTop);
    grid->addWidget(ListBox1, 1, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(BitBtn3);
    side->addWidget(BitBtn4);
    side->addWidget(BitBtn5);
    side->addStretch();
    grid->addLayout(side, 1, 2);
    grid->addWidget(Label3, 2, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 2, 1);
    grid->addWidget(BitBtn2, 2, 2, Qt::AlignTop);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    grid->addLayout(bottom, 3, 0, 1, 3);
    setFixedSize(560, 420);

    // activated and itemClicked report what the user does, not changes made in code. That is why
    // FormShow calls fillList, and fillList calls ListBox1Click, directly.
    connect(CategoryCB, &QComboBox::activated, this, &TOrgFilterForm::CategoryCBClick);
    connect(ListBox1, &QListWidget::itemClicked, this, &TOrgFilterForm::ListBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, &TOrgFilterForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TOrgFilterForm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TOrgFilterForm::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TOrgFilterForm::BitBtn5Click);
}

void TOrgFilterForm::FormShow()
{
    ApplyFormFont(this, DM->FontLarge);
    QStringList cats;
    DM->GetFilterCategories(&cats);
    CategoryCB->clear();
    CategoryCB->addItems(cats);
    // Sections match without regard to case.
    CategoryCB->setCurrentIndex(CategoryCB->findText(DbName, Qt::MatchFixedString));
    // A DbName that is not among the categories gives index -1; category() is then empty and
    // fillList leaves the list and the memo blank.
    fillList();
}

QString TOrgFilterForm::category() const
{
    return CategoryCB->currentIndex() < 0 ? QString() : CategoryCB->currentText();
}

QStringList TOrgFilterForm::names() const
{
    QStringList l;
    for (int i = 0; i < ListBox1->count(); ++i)
        l << ListBox1->item(i)->text();
    return l;
}

// Reads the saved texts in the order of names, so text i belongs to name i, as rewrite needs.
QStringList TOrgFilterForm::texts(const QStringList &names) const
{
    QStringList l;
    for (const QString &n : names) {
        QString t;
        DM->LoadFilter(t, category(), n);
        l << t;
    }
    return l;
}

void TOrgFilterForm::fillList()
{
    ListBox1->clear();
    Memo1->clear();
    if (category().isEmpty())
        return;
    QStringList l;
    DM->GetFilterNames(&l, category());
    ListBox1->addItems(l);
    if (!l.isEmpty()) {
        ListBox1->setCurrentRow(0);
        ListBox1Click();
    }
}

void TOrgFilterForm::CategoryCBClick()
{
    fillList();
}

void TOrgFilterForm::ListBox1Click()
{
    if (ListBox1->currentRow() < 0 || category().isEmpty())
        return;
    QString t;
    DM->LoadFilter(t, category(), ListBox1->currentItem()->text());
    Memo1->setPlainText(t);
}

// Stores a new order or text by deleting the category's searches and saving them again one by one.
// The old texts are gone after the delete, so the caller has to load them first, and both lists
// must have the same length.
void TOrgFilterForm::rewrite(const QStringList &names, const QStringList &texts)
{
    DM->DeleteAllFilters(category());
    for (qsizetype i = 0; i < names.size(); ++i)
        DM->SaveFilter(texts[i], category(), names[i]);
}

void TOrgFilterForm::BitBtn2Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    const QStringList n = names();
    // The texts of the other searches come back from the store; the selected one is replaced from
    // Memo1.
    QStringList t = texts(n);
    QString memo = Memo1->toPlainText();
    memo.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    t[row] = memo;
    rewrite(n, t);
}

void TOrgFilterForm::BitBtn3Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    if (MessageDlg(QStringLiteral("Are you sure you want to DELETE the selected filter?"), mtConfirmation,
                   mbYesNo) != mrYes)
        return;
    DM->DeleteFilter(category(), ListBox1->item(row)->text());
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox1->takeItem(row);
}

void TOrgFilterForm::move(int by)
{
    const int row = ListBox1->currentRow();
    // A move past either end is ignored. With A, B, C and B selected, move(1) gives to = 2 and the
    // order A, C, B.
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ListBox1->count())
        return;
    QStringList n = names();
    QStringList t = texts(n);
    n.move(row, to);
    t.move(row, to);
    rewrite(n, t);
    // The item is taken out before insertItem runs, so "to" counts in the shortened list and ends
    // on the same row as in n and t.
    ListBox1->insertItem(to, ListBox1->takeItem(row));
    // The selection follows the moved search, so another click moves it further.
    ListBox1->setCurrentRow(to);
}

void TOrgFilterForm::BitBtn4Click()
{
    move(-1);
}

void TOrgFilterForm::BitBtn5Click()
{
    move(1);
}
