// The main path of each small program on the demo library, through its
// launcher and the real windows it opens: quenlookup searches, quenintake
// adds an item, quencounter checks a unit out. With QUEN_PICTURES set to a
// folder, each window is saved there as a picture once its work is done.
#include "DemoPrograms.h"
#include "DeskWindow.h"
#include "Launcher.h"
#include "NewItemsWindow.h"
#include "PublicSearch.h"
#include "QuickEditGrid.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class ProgramUseTest : public DemoProgramsTest {
protected:
    QString value(const QString &q)
    {
        dm->ExecQueryTmp2(q);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->IsEmpty() ? QString() : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
};

void picture(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUEN_PICTURES");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QCoreApplication::sendPostedEvents(); // the layouts of what the last step changed
    EXPECT_TRUE(w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void click(QWidget *w)
{
    ASSERT_TRUE(w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton);
}

// Shows the launcher (pictured as name), clicks its button and plays the
// window of class cls that it opens.
void throughLauncher(QDialog &launcher, QPushButton *button, const QString &name, const QString &cls,
                     const std::function<void(QDialog *)> &play)
{
    launcher.show();
    picture(&launcher, name);
    DialogScript script;
    script.form(
        [play](QDialog *d) {
            play(d);
            return int(mrCancel);
        },
        cls);
    click(button);
    EXPECT_EQ(script.remaining(), 0);
}

} // namespace

TEST_F(ProgramUseTest, LookupSearches)
{
    TSeaForm1 w;
    w.show();
    QTest::keyClicks(w.SSCB->lineEdit(), QStringLiteral("drill"));
    click(w.SSBtn[0]);
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), QStringLiteral("Cordless Drill 18V"));
    EXPECT_EQ(w.RecNoLabel->text(), QStringLiteral("1/2"));
    picture(&w, QStringLiteral("quenlookup-search"));
}

TEST_F(ProgramUseTest, IntakeAddsAnItem)
{
    TAddForm1 launcher;
    throughLauncher(launcher, launcher.BitBtn1, QStringLiteral("quenintake"), QStringLiteral("TLibNewForm"),
                    [](QDialog *d) {
                        auto *f = static_cast<TLibNewForm *>(d);
                        EXPECT_EQ(f->PageControl2->currentWidget(), f->AddItemsTab);
                        // The Quick Add tab beside the list holds the pane with its Save New button.
                        f->PageControl3->setCurrentWidget(f->BitBtn22->parentWidget());
                        EXPECT_TRUE(f->QuickAddBox->isVisible());
                        // The pane fills once the window's start-up timer has run.
                        EXPECT_TRUE(QTest::qWaitFor([f] { return f->QuickAdd->RowCount() > 0; }, 120000));
                        const auto type = [f](const char *column, const QString &text) {
                            QWidget *editor =
                                f->QuickAdd->FieldLst.value(f->QuickAdd->GetLabelNdx(QLatin1String(column)));
                            ASSERT_TRUE(editor) << column;
                            // Over what the pane proposes.
                            QTest::mouseClick(editor, Qt::LeftButton);
                            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                            QTest::keyClicks(editor, text);
                        };
                        type("ITEM_NAME", QStringLiteral("O'Brien Pipe Wrench"));
                        type("MANUFACTURER", QStringLiteral("Ridgid"));
                        click(f->BitBtn22);
                        EXPECT_EQ(f->StatusBar1->text(), QStringLiteral("Item Added."));
                        picture(f, QStringLiteral("quenintake-add"));
                    });
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT MANUFACTURER FROM INVENTORY_NEW WHERE ITEM_NAME = 'O''Brien Pipe Wrench'")),
              QStringLiteral("Ridgid"));
}

TEST_F(ProgramUseTest, CounterChecksOut)
{
    TIOMainForm launcher;
    throughLauncher(
        launcher, launcher.BitBtn9, QStringLiteral("quencounter"), QStringLiteral("TCheckIOForm"),
        [](QDialog *d) {
            auto *desk = static_cast<TCheckIOForm *>(d);
            // Scanned: the codes typed, then read when the scanner pauses.
            for (const char *code : {"B00104", "I001003"}) {
                QTest::keyClicks(desk->ScanBox(), QLatin1String(code));
                EXPECT_TRUE(QTest::qWaitFor([desk] { return desk->ScanBox()->text().isEmpty(); }, 120000));
            }
            click(desk->BitBtn1);
            picture(desk, QStringLiteral("quencounter-checkout"));
        });
    EXPECT_EQ(value(QStringLiteral("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID = 1003")), QStringLiteral("104"));
    EXPECT_EQ(value(QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID = 1003")), QStringLiteral("Y"));
}
