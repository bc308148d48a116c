/*
 * Shows the fine payment dialog and limits what can be typed into an amount box. The constructor
 * builds the fixed layout and connects the buttons; the first show event runs FormShow, which
 * copies the opener's texts into the labels and edit boxes. The opener must therefore set those
 * texts before the dialog is shown, and it reads back whatever the boxes hold at the end.
 */
#include "PayForm.h"

#include "DataModule.h"
#include "FormatSettings.h"
#include "LayoutFiles.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
class TAmountKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key press, false lets the box handle it. With a comma as
    // separator, "5" and "," reach the box while "." and "a" are dropped.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, e);
        const QString text = static_cast<QKeyEvent *>(e)->text();
        // Keys without a character (arrows, Home) and control characters
        // (backspace) pass; of the characters only digits and the separator.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        const QChar c = text.at(0);
        return !(c.isDigit() || c == FormatSettings().DecimalSeparator);
    }
};
} // namespace

void InstallAmountKeyFilter(QLineEdit *box)
{
    // The box is the filter's parent, so Qt deletes the filter together with the box.
    box->installEventFilter(new TAmountKeyFilter(box));
}

TPayForm::TPayForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Pay Fine"));
    auto *grid = new QGridLayout;
    Label1 = new QLabel(QStringLiteral("Overdue Fines :"), this);
    Label2 = new QLabel(this);
    Label4 = new QLabel(QStringLiteral("Future Fines :"), this);
    Label3 = new QLabel(this);
    Label6 = new QLabel(QStringLiteral("Total Due:"), this);
    Label5 = new QLabel(this);
    Label7 = new QLabel(QStringLiteral("Payment Amount:"), this);
    AmountEd = new QLineEdit(this);
    Label8 = new QLabel(QStringLiteral("Payment Note:"), this);
    NoteEd = new QLineEdit(this);
    InstallAmountKeyFilter(AmountEd);
    for (QLabel *l : {Label2, Label3, Label5})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(Label4, 1, 0);
    grid->addWidget(Label3, 1, 1);
    grid->addWidget(Label6, 2, 0);
    grid->addWidget(Label5, 2, 1);
    grid->addWidget(Label7, 3, 0);
    grid->addWidget(AmountEd, 3, 1);
    grid->addWidget(Label8, 4, 0);
    grid->addWidget(NoteEd, 4, 1);
    Label5->hide();
    Label6->hide();
    BitBtn1 = new QPushButton(QStringLiteral("Pay"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
}

void TPayForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!FShown)
        FormShow();
}

void TPayForm::FormShow()
{
    // Set here and not in showEvent, so a direct call before the dialog appears also counts. Later
    // show events then leave the boxes as the user edited them.
    FShown = true;
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    // The labels take the texts with their sign; only the proposed payment drops a leading minus,
    // so "-25.00" is shown as owed and "25.00" is offered.
    Label2->setText(PastDue);
    Label3->setText(NewFine);
    Label5->setText(TotalDue);
    // The whole debt is proposed.
    AmountEd->setText(PastDue.startsWith(QLatin1Char('-')) ? PastDue.mid(1) : PastDue);
    NoteEd->setText(QStringLiteral("fine payment"));
    Label3->setVisible(UseFutureFines);
    Label4->setVisible(UseFutureFines);
    // With the proposal selected, the first key typed replaces it.
    AmountEd->setFocus();
    AmountEd->selectAll();
}

QString TPayForm::Amount() const
{
    return AmountEd->text();
}

QString TPayForm::Note() const
{
    return NoteEd->text();
}
