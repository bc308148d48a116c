/*
 * Asks for the name of a new saved search and refuses one that the category already has. The
 * opener sets DbName before showing the dialog, FormShow lists the existing names on the first
 * show, and the Save button checks the entry against that list. The answer is left in FilterName;
 * the dialog itself stores nothing.
 */
#include "SaveSearch.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "WindowPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

TSaveFilterForm::TSaveFilterForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SaveFilterForm"));
    setWindowTitle(QStringLiteral("Save Search As"));
    auto *placement = new TWindowPlacement(this);
    placement->CentreOnShow();
    placement->OnFirstShow([this] { FormShow(); });
    Label1 = new QLabel(QStringLiteral("Search Category :"), this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(QStringLiteral("Filter Name :"), this);
    Edit1 = new QLineEdit(this);
    // The pattern also accepts an empty text, which BitBtn1Click handles as a case of its own.
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^=]*")), Edit1));
    Label4 = new QLabel(QStringLiteral("Existing Searches :"), this);
    ListBox1 = new QListWidget(this);
    BitBtn1 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(Label4, 2, 0, Qt::AlignTop);
    grid->addWidget(ListBox1, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setFixedSize(380, 300);

    connect(BitBtn1, &QPushButton::clicked, this, &TSaveFilterForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// DbName must be set by now, as it selects the names to list. FilterName is cleared so that
// cancelling leaves it empty.
void TSaveFilterForm::FormShow()
{
    Label2->setText(DbName);
    FilterName.clear();
    QStringList names;
    DM->GetFilterNames(&names, DbName);
    ListBox1->clear();
    ListBox1->addItems(names);
}

void TSaveFilterForm::BitBtn1Click()
{
    const QString name = Edit1->text();
    // An empty name still closes with mrOk, so the opener has to look at FilterName and not only
    // at the result code.
    if (name.isEmpty()) {
        FilterName.clear();
        done(mrOk);
        return;
    }
    // Case is ignored, so "novels" is refused when "Novels" exists. The return keeps the dialog
    // open for another name.
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            MessageDlg(QStringLiteral("Filter already exists! Please, use a different Filter Name."),
                       mtWarning, mbOK);
            return;
        }
    FilterName = name;
    done(mrOk);
}
