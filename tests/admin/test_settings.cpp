// The settings dialog over a real library: pages saved column by column,
// refusals that keep the dialog open, Cancel, logins and the mail password.
#include "AdminFixture.h"
#include "Clock.h"
#include "DatePicker.h"
#include "LoanRules.h"
#include "SettingsDialog.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>

namespace {
// Checks how the settings dialog carries values between its controls, the OPTIONS row and the
// fields of dm. SetUp writes known values to the row and reloads dm, so tests can rely on figures
// such as a fine of 0.5 and a period of 14 days. A typical test builds a TOptionsForm, changes
// controls directly, calls SaveSettings and reads the row back through column(). Where a save
// should be refused, a DialogScript has to expect the message. To prove that a value was really
// stored, some tests open a second dialog or restart dm with another login.
class SettingsTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral(
            "UPDATE OPTIONS SET BC_IS_SUFFIX='Y', PAGE_SIZE=50, FINE_AMOUNT=0.5, SMTPPORT=25, SMTPTYPE=0, "
            "USEFINES='Y', LOCKOUT_MIN=0, BC_LENGTH_LIB='5', BC_LENGTH_BOR='5', RES_PERIOD=7, "
            "BROWSER_WIDTH=240, ILOW_QTY=3, CLOW_QTY=20, DEF_DD_PERIOD=14, DEF_DUE_DATE=NULL, COVIMG_MODE=0, "
            "USE_MAINT='N', USE_CALIB='N', START_TAB=0"));
        // The UPDATE went straight to the table, so dm holds the old settings until they are
        // loaded again.
        dm->LoadDbOptions();
    }
    // Reads one column of the first OPTIONS row through the shared ClientDataSet3. The name goes
    // into the SQL as it is, so it must be a plain column name. The value is returned as a copy,
    // so the next call may reuse the dataset.
    QVariant column(const QString &name)
    {
        dm->ExecQuery3(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM OPTIONS"));
        dm->ClientDataSet3->First();
        return dm->ClientDataSet3->Fields(0)->Value();
    }
};
} // namespace

TEST_F(SettingsTest, SaveWritesEachChangedPageColumnAndKeepsTheOthers)
{
    TOptionsForm f;
    f.show();
    // An empty page size is accepted and stored as 0, unlike an empty fine amount, which the next
    // test expects to be refused.
    f.PageSizeEd->setText(QString());
    f.LockoutEd->setText(QStringLiteral("15"));
    f.HintsCB->setChecked(true);
    f.StartScreenRG->setCurrentIndex(3);
    // This box and the next mean the opposite of their columns: unticking it stores IO_NO_EDIT as
    // Y, and ticking NoAutoWarnCB stores AUTO_WARN as N.
    f.IO_Allow_EditCB->setChecked(false);
    f.NoAutoWarnCB->setChecked(true);
    f.ReceiptHeadingEd->setText(QStringLiteral("Tool Room"));
    f.DueDateEd->setText(QStringLiteral("21"));
    // The amount is typed in the format of the current locale, so the test also holds where 1.25
    // is written "1,25".
    f.FineAmountEd->setText(QLocale().toString(1.25));
    f.FineTypeRG->setCurrentIndex(1);
    // LOST_FINE stores the name of a library field, so an entry is picked by a name the library
    // really has.
    f.LostFineEd->setCurrentIndex(f.LostFineEd->findText(dm->LibFieldList.value(1)));
    f.SmtpServerAddressEd->setText(QStringLiteral("mail.example.org"));
    f.SmtpPortEd->setText(QStringLiteral("587"));
    f.AddOnCB->setChecked(false);
    ASSERT_TRUE(f.SaveSettings());

    const std::pair<const char *, QString> want[] = {
        {"PAGE_SIZE", QStringLiteral("0")},
        {"LOCKOUT_MIN", QStringLiteral("15")},
        {"HINTS_ON", QStringLiteral("Y")},
        {"START_SCR", QStringLiteral("3")},
        {"IO_NO_EDIT", QStringLiteral("Y")},
        {"AUTO_WARN", QStringLiteral("N")},
        {"IORECEIPT", QStringLiteral("Tool Room")},
        {"DEF_DD_PERIOD", QStringLiteral("21")},
        {"FINE_TYPE", QStringLiteral("1")},
        {"LOST_FINE", dm->LibFieldList.value(1)},
        {"SMTPSERVER", QStringLiteral("mail.example.org")},
        {"SMTPPORT", QStringLiteral("587")},
        {"ADD_ON", QStringLiteral("N")},
        {"BC_IS_SUFFIX", QStringLiteral("Y")}, // not on any page: kept
    };
    // Comparing trimmed text lets one table cover numbers, flags and strings, and ignores padding
    // from fixed-width columns.
    for (const auto &[col, value] : want)
        EXPECT_EQ(column(QLatin1String(col)).toString().trimmed(), value) << col;
    // The amount is compared as a number, because its text form may carry extra zeros.
    EXPECT_DOUBLE_EQ(column(QStringLiteral("FINE_AMOUNT")).toDouble(), 1.25);
    // The test does not reload dm, so these checks show that SaveSettings itself brings the
    // running session up to date.
    EXPECT_EQ(dm->PageSize, 0);
    EXPECT_EQ(dm->LockoutMinutes, 15);
    EXPECT_EQ(dm->StartScreen, ssCheckInOut);
    EXPECT_TRUE(dm->IONoEdit);
    EXPECT_DOUBLE_EQ(dm->FineAmount, 1.25);

    // Nothing changed: nothing to write.
    QString error;
    // A save also renews the values the dialog compares against. The empty error tells "no
    // changes" apart from a page that could not be read.
    EXPECT_TRUE(f.ChangedColumns(&error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(SettingsTest, InvalidPagesAreRefusedAndNothingIsWritten)
{
    // One refused input: change spoils a single setting, and message is the text expected in the
    // box that reports it.
    struct Case {
        const char *name;
        std::function<void(TOptionsForm &)> change;
        const char *message;
    };
    // The inputs are picked to miss narrowly or clearly: "1x" starts with a digit but is no
    // number, and 40/13/2024 is no date whether the day or the month comes first.
    const Case cases[] = {
        {"empty fine", [](TOptionsForm &f) { f.FineAmountEd->clear(); }, "Default Fine Amount"},
        {"fine not a number", [](TOptionsForm &f) { f.MaxFineEd->setText(QStringLiteral("1x")); },
         "Max. Fine"},
        {"lockout out of range", [](TOptionsForm &f) { f.LockoutEd->setText(QStringLiteral("99999")); },
         "Lockout"},
        {"bad date", [](TOptionsForm &f) { f.DueDateDP->SetText(QStringLiteral("40/13/2024")); }, "Due Date"},
        {"login without TLS",
         [](TOptionsForm &f) {
             f.SmtpLoginTypeCB->setCurrentIndex(1);
             f.SmtpUseSSLCB->setChecked(false);
         },
         "SSL/TLS"},
    };
    // Each case gets its own dialog, so one bad value cannot hide the refusal of the next.
    for (const Case &c : cases) {
        TOptionsForm f;
        f.show();
        // This heading is valid and sits beside the bad value; finding it in the row would mean
        // that a refused save had stored half of the changes.
        f.ReceiptHeadingEd->setText(QStringLiteral("should not be stored"));
        c.change(f);
        {
            DialogScript script;
            script.expect(QLatin1String(c.message));
            EXPECT_FALSE(f.SaveSettings()) << c.name;
        }
        EXPECT_NE(column(QStringLiteral("IORECEIPT")).toString(), QStringLiteral("should not be stored"))
            << c.name;
        // 0.5 is the amount SetUp stored.
        EXPECT_DOUBLE_EQ(column(QStringLiteral("FINE_AMOUNT")).toDouble(), 0.5) << c.name;
    }
}

TEST_F(SettingsTest, CancelPutsBackTheRuleFields)
{
    // These are copies, so they keep the old names while dm is changed below.
    const QString item = dm->RuleItemField, patron = dm->FinePatronField;
    TOptionsForm f;
    f.show();
    // The rule fields are changed in dm itself, before any save, so Cancel has to restore dm and
    // not just drop the contents of the controls.
    dm->RuleItemField = QStringLiteral("CATEGORY");
    dm->FinePatronField = QStringLiteral("GROUP");
    f.BitBtn1Click();
    EXPECT_EQ(dm->RuleItemField, item);
    EXPECT_EQ(dm->FinePatronField, patron);
}

TEST_F(SettingsTest, SmtpPasswordIsWriteOnlyAndHiddenFromOtherSessions)
{
    {
        TOptionsForm f;
        f.show();
        f.SmtpLoginTypeCB->setCurrentIndex(1);
        // A login type needs SSL/TLS switched on, otherwise the save would be refused as in the
        // table of invalid pages.
        f.SmtpUseSSLCB->setChecked(true);
        f.SmtpUseridEd->setText(QStringLiteral("desk"));
        f.SmtpPassEd->setText(QStringLiteral("Pa55-mail"));
        ASSERT_TRUE(f.SaveSettings());
    }
    // Neither the row nor dm may hold the password as it was typed.
    EXPECT_NE(column(QStringLiteral("SMTPPASS")).toString(), QStringLiteral("Pa55-mail"));
    EXPECT_NE(dm->SmtpPass, QStringLiteral("Pa55-mail"));
    {
        TOptionsForm f;
        f.show();
        // The box opens empty although a password is stored, so an empty box has to mean
        // "unchanged" when saving.
        EXPECT_TRUE(f.SmtpPassEd->text().isEmpty());
        // Saving again without typing keeps the stored password.
        f.ReceiptHeadingEd->setText(QStringLiteral("again"));
        ASSERT_TRUE(f.SaveSettings());
    }
    // An empty column here would mean that the second save had overwritten the password with the
    // blank box.
    EXPECT_FALSE(column(QStringLiteral("SMTPPASS")).toString().isEmpty());
    // The old session is dropped before a new one starts with the other kind, so the column is
    // read as that session gets it.
    for (QChar kind : {QLatin1Char('I'), QLatin1Char('S')}) {
        dm.reset();
        start(kind);
        EXPECT_NE(column(QStringLiteral("SMTPPASS")).toString(), QStringLiteral("Pa55-mail"))
            << kind.toLatin1();
    }
}

TEST_F(SettingsTest, UsersPageSetsALoginTheServerAccepts)
{
    {
        TOptionsForm f;
        f.show();
        // The login boxes stay locked until the unlock button has been pressed.
        EXPECT_TRUE(f.IOidEd->isReadOnly());
        {
            DialogScript script;
            script.expect(QStringLiteral("You can change"));
            f.BitBtn18Click(); // no administrator login configured: unlocks at once
        }
        EXPECT_FALSE(f.IOidEd->isReadOnly());
        f.IOidEd->setText(QStringLiteral("desk1"));
        f.IOPassEd->setText(QStringLiteral("counter-9"));
        // This button stores the login at once, without SaveSettings, then locks the boxes again
        // and clears the password.
        f.BitBtn19Click();
        EXPECT_TRUE(f.IOidEd->isReadOnly());
        EXPECT_TRUE(f.IOPassEd->text().isEmpty());
    }
    // The column must not hold the password as typed, yet the login below with the typed text has
    // to succeed.
    EXPECT_NE(column(QStringLiteral("IO_PASS")).toString(), QStringLiteral("counter-9"));
    dm.reset();
    start(QLatin1Char('I'), QStringLiteral("desk1"), QStringLiteral("counter-9"));
    EXPECT_FALSE(ServerLinkFailed);
}

// The controls of the hidden cover-image page, the maintenance group and the
// due-date mode: each change saved, the stored columns checked, and a new
// dialog reading them back.
TEST_F(SettingsTest, MoreControlsSavedAndReadBack)
{
    // A fixed clock makes the date that date mode fills in predictable: 2024-05-06.
    Clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    // The guard also runs when an ASSERT leaves the test early, so the fixed time cannot leak into
    // later tests.
    const auto resetClock = qScopeGuard([] { Clock::reset(); });
    // Shows the maintenance group; with false, the last test here finds it hidden.
    dm->IsMainCaliSystem = true;
    // One step of a sequence. The cases share one library and run in order, each starting from
    // what the one before stored, so moving or removing a case can break those after it.
    struct Case {
        const char *name;
        std::function<void(TOptionsForm &)> change;
        QList<std::pair<const char *, QString>> stored; // empty text: NULL or blank
        std::function<void(TOptionsForm &)> readBack;
    };
    const Case cases[] = {
        {"never download covers",
         [](TOptionsForm &f) {
             f.CovImgCB->setChecked(true);
             // The handler is called by hand because setting a check box in code does not emit its
             // clicked signal.
             f.CovImgCBClick();
             f.CoverPageURLEd->setText(QStringLiteral("https://covers.example.org/&0.jpg"));
         },
         {{"COVIMG_MODE", QStringLiteral("4")},
          {"COVIMG_URL", QStringLiteral("https://covers.example.org/&0.jpg")}},
         [](TOptionsForm &f) {
             EXPECT_TRUE(f.CovImgCB->isChecked());
             // Mode 4 has no entry of its own in the group: the ticked box stands for it and no
             // mode is selected.
             EXPECT_EQ(f.CovImgModeRG->currentIndex(), -1);
             EXPECT_EQ(f.CoverPageURLEd->text(), QStringLiteral("https://covers.example.org/&0.jpg"));
         }},
        {"choosing a cover mode unticks the box",
         [](TOptionsForm &f) {
             // The dialog opens with the box still ticked from the case before, so choosing a mode
             // has something to untick.
             f.CovImgModeRG->setCurrentIndex(0);
             f.CovImgModeRGClick();
         },
         {{"COVIMG_MODE", QStringLiteral("0")}},
         [](TOptionsForm &f) {
             EXPECT_FALSE(f.CovImgCB->isChecked());
             EXPECT_EQ(f.CovImgModeRG->currentIndex(), 0);
         }},
        {"maintenance with its start tab",
         [](TOptionsForm &f) {
             f.UseMaintCB->setChecked(true);
             f.StartTabRG->setCurrentIndex(1);
             f.StartTabRGClick();
             f.TechBCEdit->setText(QStringLiteral("T-100"));
             f.Tech2BCEdit->setText(QStringLiteral("T-200"));
         },
         {{"USE_MAINT", QStringLiteral("Y")},
          {"USE_CALIB", QStringLiteral("N")},
          {"START_TAB", QStringLiteral("1")},
          {"TECHNICIAN_BC", QStringLiteral("T-100")},
          {"TECHNICIAN2_BC", QStringLiteral("T-200")}},
         [](TOptionsForm &f) {
             EXPECT_FALSE(f.MainCaliGB->isHidden());
             EXPECT_TRUE(f.UseMaintCB->isChecked());
             EXPECT_EQ(f.StartTabRG->currentIndex(), 1);
             EXPECT_EQ(f.TechBCEdit->text(), QStringLiteral("T-100"));
         }},
        {"calibration tab without calibration falls back to Main",
         [](TOptionsForm &f) {
             // Index 2 needs calibration, which is still N. The row holds 1 from the case before,
             // so the 0 expected below comes from the fallback and not from an untouched column.
             f.StartTabRG->setCurrentIndex(2);
             f.StartTabRGClick();
         },
         {{"START_TAB", QStringLiteral("0")}},
         [](TOptionsForm &f) { EXPECT_EQ(f.StartTabRG->currentIndex(), 0); }},
        {"date mode stores a date and period 0",
         [](TOptionsForm &f) {
             // No date is entered here, so the stored one comes from the fixed clock.
             f.DueDateModeRG->setCurrentIndex(1);
             f.DueDateModeRGClick();
             EXPECT_TRUE(f.DueDateEd->isHidden());
             EXPECT_EQ(f.DueDateLbl->text(), QStringLiteral("Default Due Date :"));
         },
         {{"DEF_DD_PERIOD", QStringLiteral("0")}, {"DEF_DUE_DATE", QStringLiteral("2024-05-06")}},
         [](TOptionsForm &f) {
             EXPECT_EQ(f.DueDateModeRG->currentIndex(), 1);
             EXPECT_FALSE(f.DueDateDP->isHidden());
             EXPECT_EQ(f.DueDateDP->TheDate(), QDate(2024, 5, 6));
         }},
        {"back to period mode clears the date",
         [](TOptionsForm &f) {
             // The row holds period 0 after date mode, yet switching back has to offer 14 days and
             // not that 0.
             f.DueDateModeRG->setCurrentIndex(0);
             f.DueDateModeRGClick();
             EXPECT_EQ(f.DueDateEd->text(), QStringLiteral("14"));
         },
         {{"DEF_DD_PERIOD", QStringLiteral("14")}, {"DEF_DUE_DATE", QString()}},
         [](TOptionsForm &f) {
             EXPECT_EQ(f.DueDateModeRG->currentIndex(), 0);
             EXPECT_EQ(f.DueDateLbl->text(), QStringLiteral("Default Due Date Period (days) :"));
         }},
        {"date mode with a blank picker reopens as period 0",
         [](TOptionsForm &f) {
             f.DueDateModeRG->setCurrentIndex(1);
             f.DueDateModeRGClick();
             // With no date and period 0 the row keeps no trace of date mode, which is why the
             // dialog reopens in period mode.
             f.DueDateDP->ClearDate();
         },
         {{"DEF_DD_PERIOD", QStringLiteral("0")}, {"DEF_DUE_DATE", QString()}},
         [](TOptionsForm &f) {
             EXPECT_EQ(f.DueDateModeRG->currentIndex(), 0);
             EXPECT_EQ(f.DueDateEd->text(), QStringLiteral("0"));
         }},
    };
    for (const Case &c : cases) {
        {
            TOptionsForm f;
            f.show();
            c.change(f);
            // Stops the whole test, since the later cases build on this one's stored values.
            ASSERT_TRUE(f.SaveSettings()) << c.name;
        }
        for (const auto &[col, want] : c.stored) {
            // Dates are turned into ISO text and other values are trimmed. NULL becomes empty
            // text, so an empty expectation matches both NULL and blank.
            const QVariant v = column(QLatin1String(col));
            const QString got =
                v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().trimmed();
            EXPECT_EQ(got, want) << c.name << ": " << col;
        }
        // The first dialog is gone by now, so this one can show only what was stored.
        TOptionsForm again;
        again.show();
        c.readBack(again);
    }
    // The later cases do not touch the maintenance settings, so dm still has those of the third
    // case.
    EXPECT_TRUE(dm->UseMaintenance);
    EXPECT_EQ(dm->Technician_BC, QStringLiteral("T-100"));
}

TEST_F(SettingsTest, ExtraLoanFieldsGoToLoanMapAndTheServer)
{
    // Without a leftover map file the dialog starts with no extra fields.
    QFile::remove(dm->LibraryDataFolder() + QStringLiteral("loan.map"));
    // The pattern drops BOR_IDNO alone; a longer name such as BOR_IDNO2 would stay, because the $
    // belongs to the lookahead.
    const QStringList cols = dm->BorFieldList.filter(QRegularExpression(QStringLiteral("^(?!BOR_IDNO$)")));
    // The test uses cols[0] to cols[2], so fewer than three columns must stop it here.
    ASSERT_GE(cols.size(), 3);
    auto click = [](TOptionsForm &f, const QString &col) {
        f.ExtraFieldsLB->setCurrentItem(f.ExtraFieldsLB->findItems(col, Qt::MatchExactly).value(0));
        f.ExtraFieldsLBClick();
    };
    {
        TOptionsForm f;
        f.show();
        EXPECT_TRUE(f.ExtraFieldsLB->findItems(QStringLiteral("BOR_IDNO"), Qt::MatchExactly).isEmpty());
        EXPECT_EQ(f.ExtraFieldsLB2->count(), 0);
        click(f, cols[0]);
        click(f, cols[1]);
        click(f, cols[2]); // nothing selected: the second line is replaced
        EXPECT_EQ(f.ExtraFieldLines(), (QStringList{"EXTRA1=" + cols[0], "EXTRA2=" + cols[2]}));
        // With the first line selected, the next click replaces that line: EXTRA1 changes from
        // cols[0] to cols[1].
        f.ExtraFieldsLB2->setCurrentRow(0);
        click(f, cols[1]);
        EXPECT_EQ(f.ExtraFieldLines(), (QStringList{"EXTRA1=" + cols[1], "EXTRA2=" + cols[2]}));
        ASSERT_TRUE(f.SaveSettings());
    }
    const QStringList want{"EXTRA1=" + cols[1], "EXTRA2=" + cols[2]};
    EXPECT_EQ(dm->LoanFieldMap, want);
    // This is the copy in the server's data folder, so the save must have sent the file as well as
    // set dm.
    EXPECT_EQ(QString::fromUtf8(readFile(server->dataDir() + QStringLiteral("/libdata/db/loan.map")))
                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              want);
    {
        TOptionsForm f;
        f.show();
        EXPECT_EQ(f.ExtraFieldLines(), want);
        EXPECT_EQ(f.ExtraFieldsLB2->currentRow(), 0);
        // Empties the lines. Saving then has to blank the stored map too, or the old fields would
        // come back.
        f.BitBtn10Click();
        ASSERT_TRUE(f.SaveSettings());
    }
    EXPECT_TRUE(dm->LoanFieldMap.isEmpty());
    EXPECT_TRUE(readFile(server->dataDir() + QStringLiteral("/libdata/db/loan.map")).trimmed().isEmpty());

    // A file naming a column the borrowers no longer have is refused.
    writeFile(dm->LibraryDataFolder() + QStringLiteral("loan.map"), "EXTRA1=NO_SUCH_COLUMN\r\n");
    TOptionsForm f;
    f.show();
    // The map in dm is empty by now, so the column named in the message can only come from the
    // file just written.
    DialogScript script;
    script.expect(QStringLiteral("NO_SUCH_COLUMN"));
    EXPECT_FALSE(f.SaveSettings());
}

TEST_F(SettingsTest, HiddenPagesAndImmediateHandlers)
{
    dm->IsMainCaliSystem = false;
    TOptionsForm f;
    f.show();
    // Just the tabs are hidden; the controls on these pages still exist, so their handlers can be
    // called below.
    for (QWidget *w : {f.CoverImagesTS, f.RentalTS})
        EXPECT_FALSE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(w)));
    EXPECT_TRUE(f.MainCaliGB->isHidden()); // not a maintenance-and-calibration library

    // Rental lines: Add/Edit replaces the line of the same value, a click splits one back.
    for (auto [value, fee] : {std::pair{"DRILL", "2.5"}, {"SAW", "4"}, {"DRILL", "3"}}) {
        f.RFeeValueEd->setText(QLatin1String(value));
        f.RFeeAmountEd->setText(QLatin1String(fee));
        f.RFeeAddBtnClick();
    }
    // Three adds give two lines, and the replaced one keeps its place: DRILL=2.5 in the first row
    // becomes DRILL=3.
    ASSERT_EQ(f.RFeeLB->count(), 2);
    EXPECT_EQ(f.RFeeLB->item(0)->text(), QStringLiteral("DRILL=3"));
    f.RFeeLB->setCurrentRow(1);
    f.RFeeLBClick();
    EXPECT_EQ(f.RFeeValueEd->text(), QStringLiteral("SAW"));
    EXPECT_EQ(f.RFeeAmountEd->text(), QStringLiteral("4"));

    // Runs only where the local help is absent; with it installed there is no refusal to test.
    if (!dm->LocalHelpInstalled()) {
        DialogScript script;
        script.expect(QStringLiteral("Local Help is not installed!"));
        f.UseLocHelpCB->setChecked(true);
        f.UseLocHelpCBClick();
        // After the message the box has to be unticked again, so that a help file that is not
        // there is not chosen.
        EXPECT_FALSE(f.UseLocHelpCB->isChecked());
    }
}
