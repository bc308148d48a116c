#include "DeskWarnings.h"

#include "DataModule.h"
#include "Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

TActionForm::TActionForm(const QString &caption, const QString &choice0, const QString &choice1,
                         QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto *lay = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    lay->addWidget(Label1);
    auto *g = new QGroupBox(QStringLiteral("Select one of the following : "), this);
    g->setObjectName(QStringLiteral("RadioGroup1"));
    auto *gl = new QVBoxLayout(g);
    Choice0 = new QRadioButton(choice0, g);
    Choice1 = new QRadioButton(choice1, g);
    Choice0->setChecked(true);
    gl->addWidget(Choice0);
    gl->addWidget(Choice1);
    lay->addWidget(g);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    lay->addWidget(box);
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

int TActionForm::Choice() const
{
    return Choice1->isChecked() ? 1 : 0;
}

TAction1Form::TAction1Form(QWidget *parent)
    : TActionForm(QStringLiteral("WARNING! This item cannot be checked in."),
                  QStringLiteral("Do not Check In this item (no action)"),
                  QStringLiteral("Switch to CHECKOUT"), parent)
{
    Label1->setText(QStringLiteral("'This item is marked as Checked In!'"));
}

TAction2Form::TAction2Form(QWidget *parent)
    : TActionForm(QStringLiteral("WARNING! This item cannot be checked out."),
                  QStringLiteral("Do not Check Out this item (no action)"),
                  QStringLiteral("Check In and Out this item"), parent)
{
}

void TAction2Form::prepare()
{
    Label1->setText(QLatin1Char('"') + Title + QStringLiteral("\"\ris loaned by : ") + Patron +
                    QLatin1Char('.'));
}

void TAction2Form::showEvent(QShowEvent *e)
{
    prepare();
    TActionForm::showEvent(e);
}

TAction3Form::TAction3Form(QWidget *parent)
    : TActionForm(QStringLiteral("WARNING"), QStringLiteral("Do not perform the requested action"),
                  QStringLiteral("Perform the requested action (override)"), parent)
{
}

bool AskOverride(const QString &message, bool noOverride)
{
    PlayDeskSound(QStringLiteral("error.wav"));
    TAction3Form f;
    f.Label1->setText(message);
    f.Choice0->parentWidget()->setVisible(!noOverride);
    const int r = ShowModalForm(&f);
    return r == mrOk && !noOverride && f.Choice() == 1;
}

bool AskDefaultNo(const QString &text, bool confirmation)
{
    MessageLog::add(text);
    QMessageBox box(confirmation ? QMessageBox::Question : QMessageBox::Warning,
                    confirmation ? QStringLiteral("Confirm") : QStringLiteral("Warning"), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return ShowModalForm(&box) == QMessageBox::Yes;
}

void SetBoxText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

void SetMemoText(QPlainTextEdit *memo, const QString &text)
{
    if (text.isEmpty() ? !memo->document()->isEmpty() : memo->toPlainText() != text)
        memo->setPlainText(text);
}

void PlayDeskSound(const QString &name)
{
    if (!QFile::exists(AppFolder + name))
        QApplication::beep();
}
