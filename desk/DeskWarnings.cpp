/*
 * Holds the small modal dialogs and sounds with which the desk warns or asks. TActionForm builds
 * the two-choice window and its subclasses supply the captions and label text. AskOverride,
 * AskDefaultNo and ShowInfoWithHelp wrap a dialog into one call that returns the answer, and the
 * last two also log the message first. Sound players are made on first use and shared through a
 * table by file path.
 */
#include "DeskWarnings.h"

#include "DataModule.h"
#include "Dialogs.h"
#include "LayoutFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSoundEffect>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

// Label1 starts empty; the subclass or the caller fills it before the dialog is shown.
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
    // The first choice is preselected, and in the three subclasses it is the one that does
    // nothing, so a bare Enter changes nothing.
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
    // Reads the buttons alone. A dialog that was dismissed still reports its last selection, so
    // callers check the modal result as well, as AskOverride does.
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

// The label is built at show time, so Title and Patron can be set after construction.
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

TMsgForm::TMsgForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Information"));
    // These flags leave a title bar without a close button. Escape still rejects the dialog, so
    // the result can differ from mrOk.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *lay = new QVBoxLayout(this);
    MsgLabel = new QLabel(this);
    MsgLabel->setWordWrap(true);
    lay->addWidget(MsgLabel);
    auto *box = new QDialogButtonBox(this);
    box->addButton(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    QPushButton *help = box->addButton(QDialogButtonBox::Help);
    help->setText(QStringLiteral("Help"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::helpRequested, this, &TMsgForm::HelpBtnClick);
    lay->addWidget(box);
}

void TMsgForm::HelpBtnClick()
{
    // With no link set, the Help button does nothing.
    if (!HelpLink.isEmpty())
        DM->DisplayHelp(HelpLink);
}

int ShowInfoWithHelp(const QString &message, const QString &helpLink)
{
    MessageLog::add(message);
    TMsgForm f;
    f.MsgLabel->setText(message);
    f.HelpLink = helpLink;
    // Measured after the label has its text, since the height depends on it.
    f.setFixedSize(f.sizeHint().expandedTo(QSize(420, 0)));
    return ShowModalForm(&f);
}

TOptIOForm::TOptIOForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Check In/Out Options (temporary settings)"));
    auto *lay = new QVBoxLayout(this);
    auto *g = new QGroupBox(QStringLiteral("Barcode Scanning Mode :"), this);
    g->setObjectName(QStringLiteral("ScanModeRG"));
    auto *gl = new QVBoxLayout(g);
    // Both buttons have the group box as parent, which is what makes them exclude each other.
    ScanModeRG0 = new QRadioButton(QStringLiteral("Timer"), g);
    ScanModeRG1 = new QRadioButton(QStringLiteral("ENTER key"), g);
    gl->addWidget(ScanModeRG0);
    gl->addWidget(ScanModeRG1);
    lay->addWidget(g);
    ShowNotesFieldCB = new QCheckBox(QStringLiteral("Display Check Out Notes Field"), this);
    lay->addWidget(ShowNotesFieldCB);
    auto *box = new QDialogButtonBox(this);
    box->addButton(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(box);
    // The font is applied before the size is fixed below, because the size hint depends on it.
    // Without a data module the default font stays.
    if (DM)
        ApplyFormFont(this, DM->FontLarge);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

int TOptIOForm::ScanMode() const
{
    return ScanModeRG1->isChecked() ? 1 : 0;
}

void TOptIOForm::SetScanMode(int mode)
{
    (mode == 1 ? ScanModeRG1 : ScanModeRG0)->setChecked(true);
}

bool AskOverride(const QString &message, bool noOverride)
{
    PlayDeskSound(QStringLiteral("error.wav"));
    TAction3Form f;
    f.Label1->setText(message);
    // The parent of Choice0 is the group box, so this hides or shows both choices together.
    f.Choice0->parentWidget()->setVisible(!noOverride);
    const int r = ShowModalForm(&f);
    // An override needs all three: closed with OK, overriding permitted, second choice selected.
    // Escape therefore counts as a refusal, whatever was selected.
    return r == mrOk && !noOverride && f.Choice() == 1;
}

bool AskDefaultNo(const QString &text, bool confirmation)
{
    MessageLog::add(text);
    QMessageBox box(confirmation ? QMessageBox::Question : QMessageBox::Warning,
                    confirmation ? QStringLiteral("Confirm") : QStringLiteral("Warning"), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Plain captions without an ampersand replace the standard ones, which may carry a shortcut
    // letter.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No"));
    box.setDefaultButton(QMessageBox::No);
    // Escape and closing the window both count as No.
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
    // For empty text it is enough to ask whether the document is empty, which avoids building the
    // whole memo text as a string.
    if (text.isEmpty() ? !memo->document()->isEmpty() : memo->toPlainText() != text)
        memo->setPlainText(text);
}

QSoundEffect *DeskSound(const QString &name)
{
    const QString file = AppFolder + name;
    // Checked at each call, so a file that has since been removed gives null even when its player
    // exists.
    if (!QFile::exists(file))
        return nullptr;
    // One player per file, kept for the program's life: a player loads its
    // file once and plays it again at once.
    static QHash<QString, QSoundEffect *> players;
    // The lookup inserts a null pointer for a new file, and the reference lets the code below fill
    // that entry in place. It must not be used after another insertion, which may move the
    // entries.
    QSoundEffect *&p = players[file];
    if (!p) {
        // The application object owns the player, so callers must not delete the pointer they get.
        p = new QSoundEffect(qApp);
        p->setSource(QUrl::fromLocalFile(file));
    }
    return p;
}

void PlayDeskSound(const QString &name)
{
    if (QSoundEffect *p = DeskSound(name))
        p->play(); // queued until loaded; an error (no output) is silent
    else
        QApplication::beep();
}
