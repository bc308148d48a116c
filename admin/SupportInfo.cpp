/*
 * Builds a plain text block of program, system and folder details and shows it in a read-only
 * dialog for pasting into a support message. SupportText only gathers and joins the lines;
 * TSupportForm refills its memo through FormShow on each show event, so the text is current when
 * the dialog comes up again.
 */
#include "SupportInfo.h"

#include "DataModule.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTextStream>
#include <QVBoxLayout>

QString SupportText(const QString &scriptDir, const QString &dataFolder)
{
    // The same 57-dash line opens and closes the block, and join puts no newline after the last
    // one.
    const QString rule(57, QLatin1Char('-'));
    QStringList l;
    l << rule << QStringLiteral("Customer Support Information :");
    const QString name = QCoreApplication::applicationName();
    l << QStringLiteral("- Program Name : ") + (name.isEmpty() ? QStringLiteral("quenoffice") : name);
    const QString version = QCoreApplication::applicationVersion();
    l << QStringLiteral("- Program Version # : ") + (version.isEmpty() ? QStringLiteral("4.3") : version);
    l << QStringLiteral("- Operating system : ") + QSysInfo::prettyProductName();
    // The script version is reported only when scripts.ini exists. It is the fourth line of
    // version.txt, index 3 after the split; an unreadable or shorter file leaves the entry out.
    if (QFileInfo::exists(scriptDir + QStringLiteral("scripts.ini"))) {
        QFile f(scriptDir + QStringLiteral("version.txt"));
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            if (lines.size() > 3)
                l << QStringLiteral("- HTML Script version : ") + lines[3].trimmed();
        }
    }
    l << QStringLiteral("- Data folder : ") + dataFolder;
    l << rule;
    return l.join(QLatin1Char('\n'));
}

TSupportForm::TSupportForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Support Form"));
    resize(560, 340);
    auto *v = new QVBoxLayout(this);
    auto *label =
        new QLabel(QStringLiteral("Please copy the text below into an e-mail to support@quen.example.org "
                                  "together with a description of your question."),
                   this);
    label->setWordWrap(true);
    v->addWidget(label);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    v->addWidget(Memo1, 1);
    auto *row = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Copy To Clipboard"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(Button1);
    row->addStretch(1);
    row->addWidget(BitBtn1);
    v->addLayout(row);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TSupportForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TSupportForm::FormShow()
{
    // Without a data module both folders are passed as empty strings, so the form still opens.
    Memo1->setPlainText(
        SupportText(DM ? DM->GetScriptDir() : QString(), DM ? DM->LibraryDataFolder() : QString()));
    // Button1Click copies the selection, so selecting all here spares the user from marking the
    // text first.
    Memo1->selectAll();
}

void TSupportForm::Button1Click()
{
    QApplication::clipboard()->setText(Memo1->textCursor().selectedText());
}
