/*
 * Builds the search options dialog and moves its values in and out. Order and mode live only in
 * the widgets: SetOrder fills them, the move buttons rearrange the list, and Order and Mode read
 * the result back. The service keys take a separate path: the constructor loads them from DM, and
 * the save button writes them at once, whatever OK or Cancel does later.
 */
#include "AutoCatalogueOptions.h"

#include "AdminLogin.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ServiceSigning.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

THtmlOptForm::THtmlOptForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Search Options"));
    auto *root = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Search Mode : "), this);
    auto *gl = new QVBoxLayout(group);
    RadioUntilFound = new QRadioButton(QStringLiteral("Search Until Found"), group);
    RadioAll = new QRadioButton(QStringLiteral("Search All Selected Sites"), group);
    gl->addWidget(RadioUntilFound);
    gl->addWidget(RadioAll);
    root->addWidget(group);
    root->addWidget(new QLabel(QStringLiteral("Search Order :"), this));
    auto *row = new QHBoxLayout;
    ListBox1 = new QListWidget(this);
    row->addWidget(ListBox1, 1);
    auto *moves = new QVBoxLayout;
    BtnUp = new QPushButton(QStringLiteral("Move Up    "), this);
    BtnDown = new QPushButton(QStringLiteral("Move Down"), this);
    moves->addWidget(BtnUp);
    moves->addWidget(BtnDown);
    moves->addStretch();
    row->addLayout(moves);
    root->addLayout(row);
    auto *keys = new QGroupBox(QStringLiteral("Product Data Service : "), this);
    auto *kl = new QFormLayout(keys);
    AccessKeyEd = new QLineEdit(keys);
    ServiceHostEd = new QLineEdit(keys);
    SecretKeyEd = new QLineEdit(keys);
    SecretKeyEd->setEchoMode(QLineEdit::Password);
    SecretKeyEd->setMaxLength(255);
    AccessKeyEd->setMaxLength(255);
    SaveKeysBtn = new QPushButton(QStringLiteral("Save Keys"), keys);
    kl->addRow(QStringLiteral("Access Key ID :"), AccessKeyEd);
    kl->addRow(QStringLiteral("Secret Key :"), SecretKeyEd);
    kl->addRow(QStringLiteral("Host :"), ServiceHostEd);
    kl->addRow(QString(), SaveKeysBtn);
    root->addWidget(keys);
    auto *btns = new QHBoxLayout;
    btns->addStretch();
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btns->addWidget(BtnOk);
    btns->addWidget(BtnCancel);
    root->addLayout(btns);
    connect(BtnUp, &QPushButton::clicked, this, &THtmlOptForm::MoveUpClick);
    connect(BtnDown, &QPushButton::clicked, this, &THtmlOptForm::MoveDownClick);
    connect(SaveKeysBtn, &QPushButton::clicked, this, &THtmlOptForm::SaveKeysBtnClick);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it writes into the three key edits, which must exist by then.
    LoadServiceKeys();
}

void THtmlOptForm::LoadServiceKeys()
{
    if (!DM)
        return;
    const aws::TServiceSettings k = aws::ReadServiceSettings(*DM);
    AccessKeyEd->setText(k.AccessKey);
    ServiceHostEd->setText(k.Host);
    // Also wipes a secret typed before a save, since SaveKeysBtnClick calls this method again
    // afterwards.
    SecretKeyEd->clear();
    SecretKeyEd->setPlaceholderText(k.HasSecret ? QStringLiteral("(stored; type to replace)") : QString());
}

void THtmlOptForm::SaveKeysBtnClick()
{
    if (!DM)
        return;
    // The login dialog opens only when an administrator login is configured and nobody has logged
    // in yet. If it returns false, nothing is written and the typed keys stay in the boxes.
    if (DM->AdminLoginConfigured() && !DM->IsAdminLoggedIn && !ShowLoginDialog())
        return;
    aws::WriteServiceSettings(*DM, AccessKeyEd->text().trimmed(), ServiceHostEd->text().trimmed(),
                              SecretKeyEd->text());
    LoadServiceKeys();
    MessageDlg(QStringLiteral("The keys of the product data service are saved."), mtInformation, {mbOK});
}

// Replaces the whole list. Only mode 1 selects the all-sites button; any other number selects
// searching until found.
void THtmlOptForm::SetOrder(const QStringList &sites, int mode)
{
    ListBox1->clear();
    ListBox1->addItems(sites);
    (mode == 1 ? RadioAll : RadioUntilFound)->setChecked(true);
}

QStringList THtmlOptForm::Order() const
{
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out << ListBox1->item(i)->text();
    return out;
}

int THtmlOptForm::Mode() const
{
    return RadioAll->isChecked() ? 1 : 0;
}

void THtmlOptForm::MoveUpClick()
{
    const int i = ListBox1->currentRow();
    if (i <= 0)
        return;
    // takeItem runs before the insertion, so i - 1 is a row of the shortened list: with A, B, C
    // and row 2, C is taken out and goes in at 1, giving A, C, B.
    ListBox1->insertItem(i - 1, ListBox1->takeItem(i));
    // The selection follows the moved site, so repeated clicks carry it further.
    ListBox1->setCurrentRow(i - 1);
}

void THtmlOptForm::MoveDownClick()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= ListBox1->count() - 1)
        return;
    // With A, B, C and row 0, taking A leaves B, C, and inserting at 1 gives B, A, C.
    ListBox1->insertItem(i + 1, ListBox1->takeItem(i));
    ListBox1->setCurrentRow(i + 1);
}
