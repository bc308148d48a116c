// What a new user of quenlookup, quencounter and quenintake meets on the demo
// library as it ships, on a machine without a printer: the splash gone once
// the window shows, Print Results to the preview and to a PDF, result
// columns with content, both intake buttons usable, the letter tabs at the
// ends of the list, and no warning about a menu the program lacks.
#include "AboutBox.h"
#include "Launcher.h"
#include "RemoteLogin.h"
#include "ReportOutput.h"
#include "ReportPreview.h"
#include "ReportPrint.h"
#include "SearchFixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class FirstUseTest : public SearchWindowTest {};

// A click where a user clicks: on a radio button's circle, else mid-button.
void click(QAbstractButton *b)
{
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
    const QPoint at = qobject_cast<QRadioButton *>(b) ? QPoint(6, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A bound for a hung tool only; a busy machine gets all the time it needs.
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Answers Output Options with the destination, through its own buttons.
void chooseOutput(DialogScript &script, QRadioButton *TOutputOptionsForm::*destination)
{
    script.form(
        [destination](QDialog *d) {
            auto *f = static_cast<TOutputOptionsForm *>(d);
            EXPECT_EQ(f->windowTitle(), "Output Options");
            // Only the printer needs one installed.
            EXPECT_EQ(f->PrinterRB->isEnabled(), !NoPrintersInstalled());
            EXPECT_EQ(f->NoPrinterLabel->isVisible(), NoPrintersInstalled());
            click(f->*destination);
            click(f->OKBtn);
            return DialogScript::FormResult;
        },
        "TOutputOptionsForm");
}

// Answers "Save File": the folder, the name typed, Save clicked.
void saveAs(DialogScript &script, const QString &folder, const QString &name)
{
    script.form(
        [folder, name](QDialog *d) {
            auto *f = static_cast<QFileDialog *>(d);
            f->setDirectory(folder);
            auto *edit = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            EXPECT_TRUE(edit);
            if (!edit)
                return int(mrCancel);
            edit->clear();
            QTest::keyClicks(edit, name);
            auto *buttons = f->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            click(buttons->button(QDialogButtonBox::Save));
            return DialogScript::FormResult;
        },
        "QFileDialog");
}

} // namespace

TEST_F(FirstUseTest, PrintResultsPreviewsAndSavesWithoutAPrinter)
{
    open();
    w->show();
    w->PageControl1->setCurrentIndex(2);
    click(w->AllItemsBtn);
    ASSERT_GT(w->ListView1->topLevelItemCount(), 10);
    QTemporaryDir tmp;
    {
        // A file: the PDF kind is added to a name without one.
        DialogScript script;
        chooseOutput(script, &TOutputOptionsForm::FileRB);
        saveAs(script, tmp.path(), "results");
        click(w->BitBtn6);
        EXPECT_EQ(script.remaining(), 0);
    }
    ASSERT_TRUE(QFile::exists(tmp.filePath("results.pdf")))
        << QDir(tmp.path()).entryList().join(' ').toStdString();
    const QString text = pdfText(tmp.filePath("results.pdf"));
    EXPECT_TRUE(text.contains("Search Results - ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Cordless Drill 18V"));
    EXPECT_TRUE(text.contains("Makita"));
    {
        // The preview, maximised, with the result's pages.
        DialogScript script;
        chooseOutput(script, &TOutputOptionsForm::PreviewRB);
        script.form(
            [](QDialog *d) {
                auto *p = static_cast<TReportPreviewForm *>(d);
                EXPECT_GE(p->Preview->PageCount(), 1);
                EXPECT_TRUE(p->isMaximized());
                return int(mrCancel);
            },
            "TReportPreviewForm");
        click(w->BitBtn6);
        EXPECT_EQ(script.remaining(), 0);
    }
    {
        // After Clear: the title and the column header row, no rows.
        click(w->BitBtn7);
        DialogScript script;
        chooseOutput(script, &TOutputOptionsForm::FileRB);
        saveAs(script, tmp.path(), "cleared.pdf");
        click(w->BitBtn6);
    }
    const QString cleared = pdfText(tmp.filePath("cleared.pdf"));
    EXPECT_TRUE(cleared.contains("Search Results - "));
    EXPECT_TRUE(cleared.contains(w->PrintLst.first().section('=', 0, 0)));
    EXPECT_FALSE(cleared.contains("Cordless Drill 18V"));
    {
        // Cancelled: nothing follows.
        DialogScript script;
        script.form([](QDialog *) { return int(mrCancel); }, "TOutputOptionsForm");
        click(w->BitBtn6);
    }
}

// Print Details: the preview of the record page, rendered without a printer.
TEST_F(FirstUseTest, PrintDetailsPreviewsTheRecordWithoutAPrinter)
{
    open();
    w->show();
    w->PageControl1->setCurrentIndex(2);
    click(w->AllItemsBtn);
    ASSERT_TRUE(w->ListView1->currentItem());
    DialogScript script;
    script.form(
        [](QDialog *d) {
            auto *pages = d->findChild<QPrintPreviewWidget *>();
            EXPECT_TRUE(pages);
            if (pages) {
                pages->updatePreview();
                EXPECT_GE(pages->pageCount(), 1);
            }
            return int(mrCancel);
        },
        "QPrintPreviewDialog");
    click(w->BitBtn5);
    EXPECT_EQ(script.remaining(), 0);
}

// The start-up splash goes when the first window of the program shows.
TEST_F(FirstUseTest, SplashGoesWhenTheMainWindowShows)
{
    const std::function<std::unique_ptr<QDialog>()> windows[] = {
        [] { return std::make_unique<TSeaForm1>(); },
        [] { return std::make_unique<TIOMainForm>(); },
        [] { return std::make_unique<TAddForm1>(); },
    };
    for (const auto &make : windows) {
        AboutBox = new TAboutBox;
        AboutBox->OKButton->hide();
        AboutBox->show();
        std::unique_ptr<QDialog> main = make();
        SCOPED_TRACE(main->metaObject()->className());
        main->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(AboutBox, nullptr);
        for (QWidget *tl : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<TAboutBox *>(tl) && tl->isVisible());
        main->close();
        delete AboutBox;
    }
}

// The demo library: every default result column shows a value in every row,
// and the intake program can add items and borrowers.
TEST_F(FirstUseTest, DemoLibraryGivesContentAndAllowsIntake)
{
    open();
    w->AllItemsBtnClick();
    const int rows = w->ListView1->topLevelItemCount();
    ASSERT_GT(rows, 10);
    for (int c = 1; c < w->ListView1->columnCount(); ++c)
        for (int r = 0; r < rows; ++r)
            EXPECT_FALSE(w->ListView1->topLevelItem(r)->text(c).trimmed().isEmpty())
                << w->ListView1->headerItem()->text(c).toStdString() << " row " << r + 1;

    TAddForm1 intake;
    intake.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(intake.BitBtn1->isEnabled());
    EXPECT_TRUE(intake.BitBtn2->isEnabled());
    EXPECT_FALSE(intake.Label1->isVisible());
    EXPECT_FALSE(intake.Label2->isVisible());
}

// "0" and "9" move to the first and the last row when no value begins with
// them, and are then not shown pressed.
TEST_F(FirstUseTest, LetterTabsZeroAndNineGoToTheEnds)
{
    open();
    w->show();
    w->AllItemsBtnClick();
    const int rows = w->ListView1->topLevelItemCount();
    ASSERT_GT(rows, 2);
    auto *zero = w->LTPanelH->findChild<QToolButton *>(QStringLiteral("HLT0"));
    auto *nine = w->LTPanelH->findChild<QToolButton *>(QStringLiteral("HLT9"));
    ASSERT_TRUE(zero && nine);
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(rows / 2));
    click(nine);
    EXPECT_EQ(w->ListView1->indexOfTopLevelItem(w->ListView1->currentItem()), rows - 1);
    EXPECT_FALSE(nine->isChecked());
    click(zero);
    EXPECT_EQ(w->ListView1->indexOfTopLevelItem(w->ListView1->currentItem()), 0);
    EXPECT_FALSE(zero->isChecked());
}

// An empty user id is warned of only where the Options/Users menu it names exists.
TEST(RemoteLogin, EmptyUseridWarningOnlyWithTheUsersMenu)
{
    for (const bool menu : {false, true}) {
        TLoginForm1::WarnOfEmptyUserid = menu;
        TLoginForm1 f;
        f.show();
        DialogScript script;
        if (menu)
            script.expect("To do that click on Options/Users in the main window.");
        QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
        EXPECT_EQ(f.result(), int(QDialog::Accepted));
        EXPECT_EQ(script.remaining(), 0);
    }
    TLoginForm1::WarnOfEmptyUserid = false;
}
