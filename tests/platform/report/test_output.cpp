/*
 * Runs the output step of a report through its real dialogs, with a DialogScript answering them by
 * mouse and keyboard. RunReportOutput first shows the options form, then, for a file, the save
 * dialog; its result tells whether output was made. The form is also tested alone for its
 * dependence on installed printers.
 */
#include "Dialogs.h"
#include "PageCanvas.h"
#include "ReportOutput.h"
#include "ReportPrint.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
TReportDocument onePage()
{
    TPageCanvas c;
    c.BeginDoc(QStringLiteral("one"));
    c.Println(QStringLiteral("Drill, 18 V"));
    return c.TakeDocument();
}

// Answers Output Options with "File", then "Save File" with a name typed
// under the chosen kind.
void toFile(DialogScript &script, const QString &folder, const QString &name, const QString &kind)
{
    script
        .form(
            [](QDialog *d) {
                auto *f = static_cast<TOutputOptionsForm *>(d);
                // Clicks near the left end, on the round indicator: a radio button stretched wider
                // than its text may not react in its middle.
                QTest::mouseClick(f->FileRB, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(6, f->FileRB->height() / 2));
                QTest::mouseClick(f->OKBtn, Qt::LeftButton);
                return DialogScript::FormResult;
            },
            QStringLiteral("TOutputOptionsForm"))
        .form(
            [=](QDialog *d) {
                auto *f = static_cast<QFileDialog *>(d);
                f->setDirectory(folder);
                // Matches the beginning of the filter only, so callers need not know the file
                // patterns that follow the kind.
                for (const QString &filter : f->nameFilters())
                    if (filter.startsWith(kind))
                        f->selectNameFilter(filter);
                auto *edit = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QTest::keyClicks(edit, name);
                QTest::mouseClick(f->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                                      ->button(QDialogButtonBox::Save),
                                  Qt::LeftButton);
                return DialogScript::FormResult;
            },
            QStringLiteral("QFileDialog"));
}
} // namespace

TEST(OutputOptions, PrinterOnlyWhenOneIsInstalled)
{
    TOutputOptionsForm f;
    // Both outcomes are covered, so the test passes with or without a printer. Without one, a
    // request for the printer turns into the preview.
    const bool none = NoPrintersInstalled();
    EXPECT_EQ(f.PrinterRB->isEnabled(), !none);
    EXPECT_EQ(f.NoPrinterLabel->isVisibleTo(&f), none);
    EXPECT_EQ(f.Destination(), none ? odPreview : odPrinter);
    f.SetDestination(odFile);
    EXPECT_EQ(f.Destination(), odFile);
    f.SetDestination(odPrinter);
    EXPECT_EQ(f.Destination(), none ? odPreview : odPrinter);
}

TEST(OutputOptions, FileTakesTheKindChosenAndCancelWritesNothing)
{
    QTemporaryDir tmp;
    {
        DialogScript script;
        toFile(script, tmp.path(), QStringLiteral("list"), QStringLiteral("Plain Text"));
        EXPECT_TRUE(RunReportOutput(onePage(), nullptr));
        // Nothing left over means that both dialogs really appeared.
        EXPECT_EQ(script.remaining(), 0);
    }
    // The typed name was just "list"; the ending comes from the chosen kind.
    QFile txt(tmp.filePath(QStringLiteral("list.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(txt.readAll().contains("Drill, 18 V"));
    {
        DialogScript script;
        script.form([](QDialog *) { return int(mrCancel); }, QStringLiteral("TOutputOptionsForm"));
        EXPECT_FALSE(RunReportOutput(onePage(), nullptr));
    }
    // The folder still holds the first run's file alone, so the cancelled run added nothing.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.txt")});
}
