/*
 * Lays out a title label, a fixed message and three radio buttons, and closes through the standard
 * OK and Cancel buttons. TitleLabel gets no text here and is public so that the owner can fill it.
 * ActionIndex() only reads the radio buttons, so the dialog's result must be checked as well:
 * Cancel leaves the chosen button as it was.
 */
#include "ItemExistsDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TAddItemForm::TAddItemForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AddItemForm"));
    setWindowTitle(QStringLiteral("Item Exists"));
    auto *lay = new QVBoxLayout(this);
    TitleLabel = new QLabel(this);
    Label1 = new QLabel(
        QStringLiteral("The item you are trying to add already exists!!! Please, select one of the "
                       "following actions:"),
        this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setWordWrap(true);
    lay->addWidget(TitleLabel);
    lay->addWidget(Label1);
    auto *group = new QGroupBox(this);
    auto *gl = new QVBoxLayout(group);
    const char *texts[] = {"Create a new COPY of the existing item", "Create another ITEM and a new COPY",
                           "Abort the action"};
    for (int i = 0; i < 3; ++i) {
        // The shared parent makes the buttons exclusive: checking one clears the others.
        Actions[i] = new QRadioButton(QLatin1String(texts[i]), group);
        gl->addWidget(Actions[i]);
    }
    Actions[0]->setChecked(true);
    lay->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

int TAddItemForm::ActionIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (Actions[i]->isChecked())
            return i;
    // With no button checked the answer is to abort.
    return 2;
}
