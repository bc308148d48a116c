/*
 * Builds a small fixed-size error box whose OK button closes it and whose Web Help button opens a
 * help page while the box stays up. ShowIsbnError creates the box, puts the caller's text in place
 * of the default label and shows it modally.
 */
#include "IsbnMessage.h"

#include "DataModule.h"
#include "Dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <memory>

TIsbnForm::TIsbnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IsbnForm"));
    setWindowTitle(QStringLiteral("Error"));
    setFixedSize(453, 120);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(15);
    setFont(f);
    Label1 = new QLabel(QStringLiteral("Invalid ISBN number."), this);
    Label1->setGeometry(16, 16, 289, 73);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setGeometry(343, 16, 95, 25);
    BitBtn1->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("Web Help"), this);
    BitBtn3->setGeometry(343, 47, 95, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &TIsbnForm::BitBtn3Click);
}

void TIsbnForm::BitBtn3Click()
{
    // resolved() replaces the last path part of MainHelpUrl with the page name, so a base ending
    // in a slash keeps its whole path.
    DM->DisplayHelp(QUrl(TDM::MainHelpUrl).resolved(QUrl(QStringLiteral("lookup_not_found.htm"))).toString());
}

void ShowIsbnError(const QString &message)
{
    auto form = std::make_unique<TIsbnForm>();
    form->Label1->setText(message);
    ShowModalForm(form.get());
}
