// The settings dialog over a real library: pages saved column by column,
// refusals that keep the dialog open, Cancel, logins and the mail password.
#include "AdminFixture.h"
#include "LoanRules.h"
#include "options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {
class SettingsTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        dm->DeleteOrUpdateQuery(QStringLiteral(
            "UPDATE OPTIONS SET BC_IS_SUFFIX='Y', PAGE_SIZE=50, FINE_AMOUNT=0.5, SMTPPORT=25, SMTPTYPE=0, "
            "USEFINES='Y', LOCKOUT_MIN=0, BC_LENGTH_LIB='5', BC_LENGTH_BOR='5', RES_PERIOD=7, "
            "BROWSER_WIDTH=240, ILOW_QTY=3, CLOW_QTY=20"));
        dm->LoadDbOptions();
    }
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
    f.PageSizeEd->setText(QString());
    f.LockoutEd->setText(QStringLiteral("15"));
    f.HintsCB->setChecked(true);
    f.StartScreenRG->setCurrentIndex(3);
    f.IO_Allow_EditCB->setChecked(false);
    f.NoAutoWarnCB->setChecked(true);
    f.ReceiptHeadingEd->setText(QStringLiteral("Tool Room"));
    f.DueDateEd->setText(QStringLiteral("21"));
    f.FineAmountEd->setText(QLocale().toString(1.25));
    f.FineTypeRG->setCurrentIndex(1);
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
    for (const auto &[col, value] : want)
        EXPECT_EQ(column(QLatin1String(col)).toString().trimmed(), value) << col;
    EXPECT_DOUBLE_EQ(column(QStringLiteral("FINE_AMOUNT")).toDouble(), 1.25);
    EXPECT_EQ(dm->PageSize, 0);
    EXPECT_EQ(dm->LockoutMinutes, 15);
    EXPECT_EQ(dm->StartScreen, ssCheckInOut);
    EXPECT_TRUE(dm->IONoEdit);
    EXPECT_DOUBLE_EQ(dm->FineAmount, 1.25);

    // Nothing changed: nothing to write.
    QString error;
    EXPECT_TRUE(f.ChangedColumns(&error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(SettingsTest, InvalidPagesAreRefusedAndNothingIsWritten)
{
    struct Case {
        const char *name;
        std::function<void(TOptionsForm &)> change;
        const char *message;
    };
    const Case cases[] = {
        {"empty fine", [](TOptionsForm &f) { f.FineAmountEd->clear(); }, "Default Fine Amount"},
        {"fine not a number", [](TOptionsForm &f) { f.MaxFineEd->setText(QStringLiteral("1x")); },
         "Max. Fine"},
        {"lockout out of range", [](TOptionsForm &f) { f.LockoutEd->setText(QStringLiteral("99999")); },
         "Lockout"},
        {"bad date", [](TOptionsForm &f) { f.DueDateDP->setText(QStringLiteral("2024-13-40")); }, "Due Date"},
        {"login without TLS",
         [](TOptionsForm &f) {
             f.SmtpLoginTypeCB->setCurrentIndex(1);
             f.SmtpUseSSLCB->setChecked(false);
         },
         "SSL/TLS"},
    };
    for (const Case &c : cases) {
        TOptionsForm f;
        f.show();
        f.ReceiptHeadingEd->setText(QStringLiteral("should not be stored"));
        c.change(f);
        {
            DialogScript script;
            script.expect(QLatin1String(c.message));
            EXPECT_FALSE(f.SaveSettings()) << c.name;
        }
        EXPECT_NE(column(QStringLiteral("IORECEIPT")).toString(), QStringLiteral("should not be stored"))
            << c.name;
        EXPECT_DOUBLE_EQ(column(QStringLiteral("FINE_AMOUNT")).toDouble(), 0.5) << c.name;
    }
}

TEST_F(SettingsTest, CancelPutsBackTheRuleFields)
{
    const QString item = dm->RuleItemField, patron = dm->FinePatronField;
    TOptionsForm f;
    f.show();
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
        f.SmtpUseSSLCB->setChecked(true);
        f.SmtpUseridEd->setText(QStringLiteral("desk"));
        f.SmtpPassEd->setText(QStringLiteral("Pa55-mail"));
        ASSERT_TRUE(f.SaveSettings());
    }
    EXPECT_NE(column(QStringLiteral("SMTPPASS")).toString(), QStringLiteral("Pa55-mail"));
    EXPECT_NE(dm->SmtpPass, QStringLiteral("Pa55-mail"));
    {
        TOptionsForm f;
        f.show();
        EXPECT_TRUE(f.SmtpPassEd->text().isEmpty());
        // Saving again without typing keeps the stored password.
        f.ReceiptHeadingEd->setText(QStringLiteral("again"));
        ASSERT_TRUE(f.SaveSettings());
    }
    EXPECT_FALSE(column(QStringLiteral("SMTPPASS")).toString().isEmpty());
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
        EXPECT_TRUE(f.IOidEd->isReadOnly());
        {
            DialogScript script;
            script.expect(QStringLiteral("You can change"));
            f.BitBtn18Click(); // no administrator login configured: unlocks at once
        }
        EXPECT_FALSE(f.IOidEd->isReadOnly());
        f.IOidEd->setText(QStringLiteral("desk1"));
        f.IOPassEd->setText(QStringLiteral("counter-9"));
        f.BitBtn19Click();
        EXPECT_TRUE(f.IOidEd->isReadOnly());
        EXPECT_TRUE(f.IOPassEd->text().isEmpty());
    }
    EXPECT_NE(column(QStringLiteral("IO_PASS")).toString(), QStringLiteral("counter-9"));
    dm.reset();
    start(QLatin1Char('I'), QStringLiteral("desk1"), QStringLiteral("counter-9"));
    EXPECT_FALSE(ServerLinkFailed);
}
