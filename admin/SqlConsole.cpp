/*
 * Runs SQL typed or picked by the administrator, one statement after another, and reports the
 * outcome in the log and in a message. The saved statements are read into SqlLst by the
 * constructor, FormShow puts their titles into the combo box, and picking a title loads its
 * statement into Memo1. Execution needs a login once per dialog object and stops at the first
 * statement that fails. Changes to the saved list are made by TSaveSqlForm, which writes the file
 * itself, so the console reads it again afterwards.
 */
#include "SqlConsole.h"

#include "AdminLogin.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ProviderConnection.h"
#include "SqlConsoleSaved.h"
#include "SqlScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
const QString SqlHelpUrl = QStringLiteral("https://quen.example.org/help/run-sql.htm");
}

TRawSQLForm::TRawSQLForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Organize, Execute SQL"));
    resize(760, 520);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Saved SQL Statements:"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMaxVisibleItems(16);
    v->addWidget(ComboBox1);
    v->addWidget(new QLabel(QStringLiteral("SQL Statement :"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(Memo1, 1);
    OneStatementCB = new QCheckBox(QStringLiteral("Run the text as one statement"), this);
    v->addWidget(OneStatementCB);
    Label3 = new QLabel(QStringLiteral("Backup your database before using this function"), this);
    Label3->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    v->addWidget(Label3);
    auto *row = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Execute SQL"), this);
    Button2 = new QPushButton(QStringLiteral("Save, Organize SQL"), this);
    Button3 = new QPushButton(QStringLiteral("Web Help"), this);
    Button4 = new QPushButton(QStringLiteral("Close"), this);
    row->addWidget(Button1);
    row->addWidget(Button2);
    row->addStretch(1);
    row->addWidget(Button3);
    row->addWidget(Button4);
    v->addLayout(row);
    // The activated signal comes from the user only, and also when the same title is picked again,
    // which puts the saved text back over any edits.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    LoadSqlLst();
}

// Without DM the path is empty, and LoadSqlLst takes that as an empty list instead of trying to
// read a file.
QString TRawSQLForm::SqlFile() const
{
    return DM ? DM->LibraryDataFolder() + QStringLiteral("sql.ini") : QString();
}

void TRawSQLForm::LoadSqlLst()
{
    SqlLst = SqlFile().isEmpty() ? QStringList() : LoadSqlList(SqlFile(), &SqlEncoding);
}

void TRawSQLForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Fills the box from SqlLst in memory and does not read the file. Each show puts the first saved
// statement into Memo1; with no saved statements the memo keeps its text.
void TRawSQLForm::FormShow()
{
    ComboBox1->clear();
    for (const QString &l : std::as_const(SqlLst))
        ComboBox1->addItem(SqlEntryTitle(l));
    if (!SqlLst.isEmpty()) {
        ComboBox1->setCurrentIndex(0);
        ComboBox1Change();
    }
}

void TRawSQLForm::ComboBox1Change()
{
    // The lookup goes by title, not by row. If it finds nothing, Memo1 is left alone.
    const int i = FindSqlEntry(SqlLst, ComboBox1->currentText());
    if (i >= 0)
        Memo1->setPlainText(SqlForEditor(SqlEntryStatement(SqlLst[i])));
}

void TRawSQLForm::Button1Click()
{
    const QString text = Memo1->toPlainText();
    if (text.trimmed().isEmpty())
        return;
    // The opener asks for the login; a console reached any other way asks here.
    if (!LoginChecked) {
        if (!ShowLoginDialog())
            return;
        // Remembered for the life of the dialog, so later runs do not ask again. A refused login
        // returns before anything is run or logged.
        LoginChecked = true;
    }
    // The check box is for text that must reach the database whole, even where SplitSqlScript
    // would cut it.
    const QStringList statements =
        OneStatementCB->isChecked() ? QStringList{text.trimmed()} : SplitSqlScript(text);
    int failedAt = -1;
    QString error;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor on every way out of the block, including the rethrow
        // below, and before a message box opens.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        for (int i = 0; i < statements.size(); ++i) {
            try {
                DM->ExecuteDirect(statements[i], false);
            } catch (const ETransportError &) {
                // Must stand before the general handler. A transport error is no verdict on the
                // statement, so it goes on to the caller, and neither the log row nor the failure
                // message is made.
                throw;
            } catch (const std::exception &e) {
                // Zero-based, with -1 for success. If the second of three statements fails this is
                // 1, and the texts below say "Statement 2 of 3".
                failedAt = i;
                error = QString::fromUtf8(e.what());
                break;
            }
        }
    }
    const int n = int(statements.size());
    QString note = failedAt < 0 ? QStringLiteral("%1 statement(s) executed: ").arg(n)
                                : QStringLiteral("Statement %1 of %2 failed: ").arg(failedAt + 1).arg(n);
    // Appended rather than passed to arg, so a percent sign in the SQL is not taken for a
    // placeholder. A success logs the whole text, a failure only the statement concerned.
    note += SqlToOneLine(failedAt < 0 ? text : statements[failedAt]);
    // The limit of 900 characters covers the leading words as well as the SQL.
    DM->AddToLog(QStringLiteral("Run SQL"), QString(), note.left(900));
    if (failedAt < 0) {
        MessageDlg(QStringLiteral("SQL Query executed."), mtInformation, mbOK);
        return;
    }
    QString shown = statements[failedAt];
    if (shown.size() > 300)
        shown = shown.left(300) + QStringLiteral("...");
    // The statement and the error go into one arg call, which replaces both places in a single
    // pass. In two calls, SQL such as LIKE '%4' would have its "%4" replaced by the error text.
    MessageDlg(
        QStringLiteral(
            "SQL Query failed!\n\nStatement %1 of %2 failed; the statements after it were not run:\n%3\n\n%4")
            .arg(failedAt + 1)
            .arg(n)
            .arg(shown, error),
        mtError, mbOK);
}

void TRawSQLForm::Button2Click()
{
    if (Memo1->toPlainText().trimmed().isEmpty())
        return;
    TSaveSqlForm f(this);
    // Set before the form is shown, because its FormShow loads the list from this path.
    f.FileName = SqlFile();
    f.Memo1->setPlainText(SqlToOneLine(Memo1->toPlainText()));
    ShowModalForm(&f);
    // Read again whatever the form returned, since deleting and moving are written at once, even
    // if it is then closed without saving.
    LoadSqlLst();
    ComboBox1->clear();
    for (const QString &l : std::as_const(SqlLst))
        ComboBox1->addItem(SqlEntryTitle(l));
    // Adding to an empty box selects the first row by itself; this undoes it, so no title stands
    // beside a Memo1 text that may not belong to it.
    ComboBox1->setCurrentIndex(-1);
}

void TRawSQLForm::Button3Click()
{
    DM->DisplayHelp(SqlHelpUrl);
}
