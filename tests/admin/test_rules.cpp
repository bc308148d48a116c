// The loan and fine rule dialogs over a real library: value lists from the
// data, the OK checks, and the rules as loan.txt and fine.txt store them.
#include "LoanRules.h"
#include "RuleDialogs.h"
#include "TdmFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>

// Drives the loan rule, fine rule and rule column dialogs and checks both the rule lists in memory
// and the text they write to disk. A test queues callbacks and expected messages in a
// DialogScript, then calls the function that opens the dialog; the callback works on the open form
// and its return value decides how it ends. SetUp replaces the library's rows with three items and
// one borrower, points all four rule fields at TYPE and empties both lists, so the first rule a
// test adds has index 0.
class RuleDialogTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        for (const char *t : {"LOAN", "ITEMS", "INVENTORY", "BORROWERS"})
            dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        int id = 1;
        // TOOL is inserted twice so that a value list with duplicates would show: the first test
        // expects exactly TOOL and LADDER.
        for (const char *type : {"TOOL", "TOOL", "LADDER"})
            dm->DeleteOrUpdateQuery(
                QStringLiteral("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (%1, 'X', '%2')")
                    .arg(id++)
                    .arg(QLatin1String(type)));
        dm->DeleteOrUpdateQuery(
            QStringLiteral("INSERT INTO BORROWERS (BOR_IDNO, NAME, TYPE) VALUES (1, 'A', 'STAFF')"));
        dm->RuleItemField = dm->RulePatronField = dm->FineItemField = dm->FinePatronField =
            QStringLiteral("TYPE");
        dm->LoanRulesList->DeleteAll();
        dm->FineRulesList->DeleteAll();
    }
    // The rule file as the list writes it now (the openers change the list only).
    QStringList file(const QString &name)
    {
        // Any name other than the loan file's saves the fine rules, so the name passed in must be
        // one of the two rule files.
        if (name == TLoanRuleList::FileName())
            dm->LoanRulesList->SaveRules();
        else
            dm->FineRulesList->SaveRules();
        QFile f(dm->LibraryDataFolder() + name);
        // The marker keeps an unreadable file from passing as an empty one where a test expects no
        // rules.
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<missing>")};
        // Blank lines are dropped, so a rule with period 14 and no quantity limit comes back as
        // three strings, not four.
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    static QStringList items(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
};

TEST_F(RuleDialogTest, LoanRuleStartsWithoutLimitsRefusesZeroAndBothBlank)
{
    DialogScript script;
    script
        .form(
            [](QDialog *d) {
                auto *f = static_cast<TLoanRuleForm *>(d);
                EXPECT_EQ(items(f->ItemValueCB), (QStringList{"TOOL", "LADDER"}));
                EXPECT_EQ(f->ItemValueCB->currentText(), QStringLiteral("TOOL"));
                EXPECT_EQ(f->PatronValueCB->currentText(), QStringLiteral("STAFF"));
                EXPECT_TRUE(f->LoanPeriodEd->text().isEmpty());
                EXPECT_TRUE(f->QtyLimitEd->text().isEmpty());
                f->LoanPeriodEd->setText(QStringLiteral("0"));
                // accept() runs the form's own checks; a refused form stays visible, which is what
                // the next line tests.
                f->accept();
                EXPECT_TRUE(f->isVisible());
                f->ItemValueCB->setEditText(QString());
                f->PatronValueCB->setEditText(QString());
                // A valid period leaves the two blank values as the only reason for the second
                // refusal.
                f->LoanPeriodEd->setText(QStringLiteral("14"));
                f->accept();
                EXPECT_TRUE(f->isVisible());
                f->PatronValueCB->setEditText(QStringLiteral("STAFF"));
                f->accept();
                // The form has closed itself through accept(), so its own result is passed on
                // instead of a code chosen here.
                return DialogScript::FormResult;
            },
            QStringLiteral("TLoanRuleForm"))
        .expect(QStringLiteral("must be more than 0"))
        .expect(QStringLiteral("cannot leave both field values blank"));
    ASSERT_TRUE(AddLoanRule(nullptr));
    // The borrower line comes first, then the item line, whose value may be blank as long as the
    // other is filled.
    EXPECT_EQ(file(QStringLiteral("loan.txt")), (QStringList{"TYPE=STAFF", "TYPE=", "14"}));

    // Editing a rule whose value no longer occurs shows that box empty.
    dm->LoanRulesList->Rules(0)->SetItemValue(QStringLiteral("GONE"));
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TLoanRuleForm *>(d);
            EXPECT_TRUE(f->ItemValueCB->currentText().isEmpty());
            EXPECT_EQ(f->LoanPeriodEd->text(), QStringLiteral("14"));
            EXPECT_TRUE(f->QtyLimitEd->text().isEmpty());
            // Index 1 is LADDER, the second of the two values in the list.
            f->ItemValueCB->setCurrentIndex(1);
            f->QtyLimitEd->setText(QStringLiteral("2"));
            return int(mrOk);
        },
        QStringLiteral("TLoanRuleForm"));
    ASSERT_TRUE(EditLoanRule(nullptr, 0));
    EXPECT_EQ(file(QStringLiteral("loan.txt")), (QStringList{"TYPE=STAFF", "TYPE=LADDER", "14", "2"}));
}

TEST_F(RuleDialogTest, FineRuleKeepsTypedValuesAndDropsOtherKeys)
{
    DialogScript script;
    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TFineRuleForm *>(d);
            EXPECT_TRUE(f->ItemValueCB->currentText().isEmpty());
            f->ItemValueCB->setEditText(QStringLiteral("DRILLS")); // not in the data: kept
            // Real key presses pass through the edit's input filter, which drops the comma: "12,5"
            // becomes "125".
            QTest::keyClicks(f->FineEd, QStringLiteral("12,5"));
            EXPECT_EQ(f->FineEd->text(), QStringLiteral("125"));
            f->FineEd->setText(QStringLiteral("0.25"));
            return int(mrOk);
        },
        QStringLiteral("TFineRuleForm"));
    ASSERT_TRUE(AddFineRule(nullptr));
    // The borrower box was left alone and gives the bare "TYPE=" line; one filled value is enough.
    EXPECT_EQ(file(QStringLiteral("fine.txt")), (QStringList{"TYPE=", "TYPE=DRILLS", "0.25"}));

    script.form(
        [](QDialog *d) {
            auto *f = static_cast<TFineRuleForm *>(d);
            EXPECT_EQ(f->ItemValueCB->currentText(), QStringLiteral("DRILLS"));
            EXPECT_EQ(f->FineEd->text(), QStringLiteral("0.25"));
            f->FineEd->clear(); // an emptied fine becomes 0 when editing
            return int(mrOk);
        },
        QStringLiteral("TFineRuleForm"));
    ASSERT_TRUE(EditFineRule(nullptr, 0));
    EXPECT_EQ(file(QStringLiteral("fine.txt")), (QStringList{"TYPE=", "TYPE=DRILLS", "0.00"}));
}

TEST_F(RuleDialogTest, ChangingTheRuleColumnsDeletesTheRulesAfterAsking)
{
    dm->LoanRulesList->AddRule(QStringLiteral("TYPE=STAFF"), QStringLiteral("TYPE="), QStringLiteral("7"),
                               QString());
    // The dialog cannot preselect a column that does not exist and is expected to show TYPE
    // instead.
    dm->RuleItemField = QStringLiteral("NO_SUCH_COLUMN");
    DialogScript script;
    script
        .form(
            [](QDialog *d) {
                auto *f = static_cast<TLoanRuleFieldsForm *>(d);
                EXPECT_EQ(f->ItemFieldCB->currentText(), QStringLiteral("TYPE"));
                // CITY differs from the current TYPE, and this change is what brings up the
                // question answered below.
                f->PatronFieldCB->setCurrentIndex(f->PatronFieldCB->findText(QStringLiteral("CITY")));
                return int(mrOk);
            },
            QStringLiteral("TLoanRuleFieldsForm"))
        .answer(mrYes, QStringLiteral("circulation rules will be deleted"));
    ASSERT_TRUE(ChangeRuleFields(nullptr, false));
    EXPECT_EQ(dm->RulePatronField, QStringLiteral("CITY"));
    EXPECT_EQ(dm->LoanRulesList->Count(), 0);
    // A missing file would give the marker string, so an empty result means the file was written
    // without rules.
    EXPECT_TRUE(file(QStringLiteral("loan.txt")).isEmpty());
}
