// Loan and fine rules: the rule files and every pass of the rule look-ups,
// against a real library.
#include "FormatSettings.h"
#include "LoanRules.h"
#include "RulesFixture.h"

#include <QFile>

TEST(FixedTwo, RoundsHalfAwayAndNeverWritesMinusZero)
{
    // Rounding follows the stored binary value. 0.125 is exact, so the tie goes away from zero to
    // 0.13. 1.005 and 9.995 are stored slightly below the tie and give 1.00 and 9.99, while 99.995
    // lies slightly above and gives 100.00. Doubles near 123456789012345678 are 16 apart, so the
    // nearest one ends in 680. 1e20 is beyond a 64-bit integer and must still print in full.
    const struct {
        double v;
        std::string dot;
    } cases[] = {{0.0, "0.00"},
                 {-0.0, "0.00"},
                 {-0.001, "0.00"},
                 {0.125, "0.13"},
                 {-0.125, "-0.13"},
                 {2.5, "2.50"},
                 {-2.5, "-2.50"},
                 {1.005, "1.00"},
                 {1234567.891, "1234567.89"},
                 {0.005, "0.01"},
                 {0.0049, "0.00"},
                 {99.995, "100.00"},
                 {-1.5, "-1.50"},
                 {1e15, "1000000000000000.00"},
                 {1e17, "100000000000000000.00"},
                 {-1e17, "-100000000000000000.00"},
                 {123456789012345678.0, "123456789012345680.00"},
                 {1e20, "100000000000000000000.00"},
                 {9.995, "9.99"},
                 {999.995, "1000.00"}};
    for (const auto &c : cases) {
        EXPECT_EQ(FloatToFixed2(c.v, QLatin1Char('.')), QString::fromStdString(c.dot)) << c.v;
        // The separator comes from the argument, so both forms may differ in that one character
        // only.
        EXPECT_EQ(FloatToFixed2(c.v, QLatin1Char(',')), QString::fromStdString(c.dot).replace('.', ','))
            << c.v;
    }
}

TEST(RuleObjects, ConditionsAndNumbersAsRead)
{
    // A condition is split at its first equals sign, so the value may contain more of them: TYPE
    // and A=B. Text without any equals sign gives neither field nor value.
    const TLoanRuleObject r(QStringLiteral("TYPE=A=B"), QStringLiteral("noequals"), QString(),
                            QStringLiteral("x"));
    EXPECT_EQ(r.PatronField(), QStringLiteral("TYPE"));
    EXPECT_EQ(r.PatronValue(), QStringLiteral("A=B"));
    EXPECT_TRUE(r.ItemField().isEmpty());
    EXPECT_TRUE(r.ItemValue().isEmpty());
    EXPECT_EQ(r.MaxPeriod(), -1); // empty: none
    EXPECT_EQ(r.MaxQty(), 0);     // not a number: a real 0

    // Values are compared exactly; a condition without value matches all.
    EXPECT_EQ(r.GetMaxQty(nullptr, nullptr, QStringLiteral("any"), QStringLiteral("A=B")), 0);
    EXPECT_EQ(r.GetMaxQty(nullptr, nullptr, QString(), QStringLiteral("a=b")), -1);
    const TFineRuleObject f(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE="), QStringLiteral("0,25"));
    EXPECT_DOUBLE_EQ(f.Fine(), 0.25);
    EXPECT_DOUBLE_EQ(f.GetFine(QStringLiteral("Staff"), QStringLiteral("whatever")), 0.25);
    // A fine rule that does not match gives 0.0, not -1 as the loan rule does. Here -1 is kept for
    // a rule that names no fine.
    EXPECT_DOUBLE_EQ(f.GetFine(QStringLiteral("staff"), QString()), 0.0);
    EXPECT_DOUBLE_EQ(TFineRuleObject(QString(), QString(), QString()).Fine(), -1.0);
}

using RuleFiles = RulesTest;

TEST_F(RuleFiles, LoanFileRoundTripAndIncompleteGroup)
{
    start();
    // Four lines make a rule: borrower condition, item condition, period, quantity. The lone line
    // at the end starts a third rule that is never completed.
    writeFile(TLoanRuleList::FileName(), "TYPE=Staff\r\nTYPE=Laptop\r\n14\r\n\r\n"
                                         "=\r\nTYPE=Drill\r\n\r\nx\r\n"
                                         "TYPE=Student\r\n");
    TLoanRuleList &l = *dm->LoanRulesList;
    l.LoadRules();
    ASSERT_EQ(l.Count(), 2); // the ninth line is dropped
    EXPECT_EQ(l.Rules(0)->ItemValue(), QStringLiteral("Laptop"));
    EXPECT_EQ(l.Rules(0)->MaxPeriod(), 14);
    EXPECT_EQ(l.Rules(0)->MaxQty(), -1);
    EXPECT_EQ(l.Rules(1)->MaxPeriod(), -1);
    EXPECT_EQ(l.Rules(1)->MaxQty(), 0);
    // Index 2 is one past the end and gives a null pointer, so callers have to check the result.
    EXPECT_EQ(l.GetRuleObject(2), nullptr);

    l.SaveRules();
    // Empty limits are written back as empty lines, so they stay "none". The x was read as 0 and
    // is therefore saved as 0, and the incomplete rule is gone from the file.
    EXPECT_EQ(readFile(TLoanRuleList::FileName()),
              QByteArray("TYPE=Staff\r\nTYPE=Laptop\r\n14\r\n\r\n=\r\nTYPE=Drill\r\n\r\n0\r\n"));
    l.DeleteItem(0);
    // Only one rule is left, so index 5 is out of range and must be ignored.
    l.DeleteItem(5);
    EXPECT_EQ(l.Count(), 1);
    l.LoadRules();
    // DeleteItem changed the list in memory only, so the file still holds both rules. Loading
    // replaces the list; appending would give 3.
    EXPECT_EQ(l.Count(), 2);

    QFile::remove(dm->LibraryDataFolder() + TLoanRuleList::FileName());
    l.LoadRules();
    // A missing file means an empty list, not an error and not the rules loaded before.
    EXPECT_EQ(l.Count(), 0);
}

TEST_F(RuleFiles, FineFileWritesDotsReadsCommasAndKeepsNoFine)
{
    start();
    // With a comma as the local separator, the save below shows that the file gets dots whatever
    // the workstation uses.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    TFineRuleList &l = *dm->FineRulesList;
    l.DeleteAll();
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE=Laptop"), QStringLiteral("0,25"));
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("="), QString()); // no fine
    l.AddRule(QStringLiteral("="), QStringLiteral("="), QStringLiteral("0"));
    l.SaveRules();
    // Three lines make a rule. No fine is an empty line and a fine of zero is 0.00, so the two
    // stay apart when the file is read again as -1 and 0.
    EXPECT_EQ(readFile(TFineRuleList::FileName()),
              QByteArray("TYPE=Staff\r\nTYPE=Laptop\r\n0.25\r\nTYPE=Staff\r\n=\r\n\r\n=\r\n=\r\n0.00\r\n"));
    l.LoadRules();
    ASSERT_EQ(l.Count(), 3);
    EXPECT_DOUBLE_EQ(l.Rules(0)->Fine(), 0.25);
    EXPECT_DOUBLE_EQ(l.Rules(1)->Fine(), -1.0);
    EXPECT_DOUBLE_EQ(l.Rules(2)->Fine(), 0.0);

    // A file from a workstation that wrote commas, with a byte-order mark.
    writeFile(TFineRuleList::FileName(), "\xEF\xBB\xBFTYPE=Stäff\r\n=\r\n1,75\r\n");
    // The local separator is a dot now while the file holds 1,75, so reading must accept either
    // sign.
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    l.LoadRules();
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.Rules(0)->PatronValue(), QStringLiteral("Stäff"));
    EXPECT_DOUBLE_EQ(l.Rules(0)->Fine(), 1.75);

    // Without a byte-order mark: UTF-8 when valid, else the single-byte code page.
    for (const QByteArray &bytes : {QByteArray("TYPE=St\xC3\xA4"
                                               "ff\n=\n2\n"),
                                    QByteArray("TYPE=St\xE4"
                                               "ff\r=\r2")}) {
        // The bytes C3 A4 are valid UTF-8 for the umlaut. A lone E4 followed by a plain f is not,
        // which forces the fallback. The two files also cover LF and bare CR line ends, the second
        // without one after its last line.
        writeFile(TFineRuleList::FileName(), bytes);
        l.LoadRules();
        ASSERT_EQ(l.Count(), 1);
        EXPECT_EQ(l.Rules(0)->PatronValue(), QStringLiteral("Stäff"));
        EXPECT_DOUBLE_EQ(l.Rules(0)->Fine(), 2.0);
    }
}

TEST_F(RuleFiles, SaveRulesWritesTheLocalFileOnlyAndSaveOptionsUploads)
{
    start();
    // Both lists are cleared so that each file will hold exactly one known rule.
    dm->LoanRulesList->DeleteAll();
    dm->LoanRulesList->AddRule(QStringLiteral("TYPE=Up"), QStringLiteral("="), QStringLiteral("3"),
                               QString());
    dm->FineRulesList->DeleteAll();
    dm->FineRulesList->AddRule(QStringLiteral("TYPE=Up"), QStringLiteral("="), QStringLiteral("1.5"));
    // The fine entered as 1.5 is expected with two decimals, and the last loan line is empty
    // because no quantity was given.
    const QByteArray loan("TYPE=Up\r\n=\r\n3\r\n\r\n"), fine("TYPE=Up\r\n=\r\n1.50\r\n");
    dm->LoanRulesList->SaveRules();
    dm->FineRulesList->SaveRules();
    // What the server holds replaces the local copies: not the saved rules.
    dm->ExecDownloadDataFile(TLoanRuleList::FileName());
    dm->ExecDownloadDataFile(TFineRuleList::FileName());
    EXPECT_NE(readFile(TLoanRuleList::FileName()), loan);
    EXPECT_NE(readFile(TFineRuleList::FileName()), fine);

    // The downloads replaced the files but not the lists in memory, so the rules can simply be
    // saved again before the upload.
    dm->LoanRulesList->SaveRules();
    dm->FineRulesList->SaveRules();
    dm->SaveOptions();
    // With the local files deleted, what is read afterwards can only have come from the server.
    QFile::remove(dm->LibraryDataFolder() + TLoanRuleList::FileName());
    QFile::remove(dm->LibraryDataFolder() + TFineRuleList::FileName());
    dm->ExecDownloadDataFile(TLoanRuleList::FileName());
    dm->ExecDownloadDataFile(TFineRuleList::FileName());
    EXPECT_EQ(readFile(TLoanRuleList::FileName()), loan);
    EXPECT_EQ(readFile(TFineRuleList::FileName()), fine);
}

using RuleLookups = RulesTest;

TEST_F(RuleLookups, LoanRulePassesAgainstTheLibrary)
{
    start();
    const QString staff = addBorrower(QStringLiteral("Ann"), QStringLiteral("Staff"));
    const QString student = addBorrower(QStringLiteral("Bob"), QStringLiteral("Student"));
    const Unit laptop =
        addUnit(QStringLiteral("ThinkBook"), QStringLiteral("Laptop"), QStringLiteral("LR-1"));
    const Unit projector =
        addUnit(QStringLiteral("Beamer"), QStringLiteral("Projector"), QStringLiteral("LR-2"));

    TLoanRuleList &l = *dm->LoanRulesList;
    l.DeleteAll();
    // Staff with a laptop matches the first and third rules. The periods are 7 and none, giving 7;
    // the quantities are 5 and 9, giving 5. The second rule's smaller quantity of 2 is not
    // considered, because it belongs to a later pass.
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE=Laptop"), QStringLiteral("7"),
              QStringLiteral("5"));
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("="), QStringLiteral("30"), QStringLiteral("2"));
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE=Laptop"), QString(), QStringLiteral("9"));
    l.AddRule(QStringLiteral("="), QStringLiteral("="), QStringLiteral("3"), QString());
    l.AddRule(QStringLiteral("="), QStringLiteral("TYPE=Projector"), QStringLiteral("999999"),
              QStringLiteral("1"));

    const struct {
        QString bor;
        Unit unit;
        int period, qty;
    } cases[] = {
        {staff, laptop, 7, 5},      // pass 1 decides; the smallest limit of it wins
        {staff, projector, 30, 2},  // pass 2: borrower rules only
        {student, projector, 3, 1}, // pass 3: all rules; 999999 never wins
        {student, laptop, 3, -1},   // no rule of pass 3 gives a limit
    };
    for (const auto &c : cases) {
        // Period and quantity are looked up separately and may come from different rules: for the
        // student's projector the 3 is from the fourth rule and the 1 from the fifth.
        EXPECT_EQ(l.GetMaxPeriod(c.bor, c.unit.idno, c.unit.id), c.period) << c.bor.toStdString();
        EXPECT_EQ(l.GetMaxQty(c.bor, c.unit.idno, c.unit.id), c.qty) << c.bor.toStdString();
    }

    // Values set for one query replace the rows and are gone after it.
    l.SetPatronType(QStringLiteral("Staff"));
    l.SetItemType(QStringLiteral("Laptop"));
    EXPECT_EQ(l.GetMaxPeriod(QString(), QString(), QString()), 7);
    // Without the set types only the rule with two open conditions applies, so the answer drops
    // from 7 to 3.
    EXPECT_EQ(l.GetMaxPeriod(QString(), QString(), QString()), 3);

    // A borrower the library does not hold: -1, and the types are cleared.
    l.SetItemType(QStringLiteral("Laptop"));
    EXPECT_EQ(l.GetMaxQty(QStringLiteral("987654"), laptop.idno, laptop.id), -1);
    // Text that is not a plain number is treated like an unknown borrower and must not select one.
    EXPECT_EQ(l.GetMaxQty(QStringLiteral("1' OR '1'='1"), laptop.idno, laptop.id), -1);
    EXPECT_EQ(l.GetMaxPeriod(QString(), QString(), QString()), 3);
    // The look-ups use this shared set for their own queries and have to leave it closed.
    EXPECT_FALSE(dm->TmpClientDataSet->Active());
}

TEST_F(RuleLookups, FineRulePassesFallbacksAndNoStaleBorrower)
{
    start();
    const QString staff = addBorrower(QStringLiteral("Cleo"), QStringLiteral("Staff"));
    const QString guest = addBorrower(QStringLiteral("Dan"), QStringLiteral("Guest"));
    const Unit laptop = addUnit(QStringLiteral("Zen"), QStringLiteral("Laptop"), QStringLiteral("FR-1"));
    const Unit drill = addUnit(QStringLiteral("Hilti"), QStringLiteral("Drill"), QStringLiteral("FR-2"));

    TFineRuleList &l = *dm->FineRulesList;
    // An empty list gives -1, which differs from the 0.0 given when rules exist but none matches.
    EXPECT_DOUBLE_EQ(l.GetFine(staff, laptop.idno, QString(), false), -1.0); // no rules
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE=Laptop"), QStringLiteral("0.25"));
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("TYPE=Laptop"), QStringLiteral("0.50"));
    l.AddRule(QStringLiteral("TYPE=Staff"), QStringLiteral("="), QStringLiteral("0.10"));
    l.AddRule(QStringLiteral("TYPE=Guest"), QStringLiteral("TYPE=Drill"), QString());

    // Fines take the largest value of a pass, 0.50 over 0.25, where loan limits take the smallest.
    EXPECT_DOUBLE_EQ(l.GetFine(staff, laptop.idno, QString(), false), 0.50); // largest of pass 1
    // No rule pairs Staff with Drill, so the rule with only a borrower condition decides.
    EXPECT_DOUBLE_EQ(l.GetFine(staff, drill.idno, QString(), false), 0.10);  // pass 2
    EXPECT_DOUBLE_EQ(l.GetFine(guest, laptop.idno, QString(), false), 0.0);  // rules, none matches
    EXPECT_DOUBLE_EQ(l.GetFine(guest, drill.idno, QString(), false), -1.0);  // only a rule without fine
    // With the flag set, the given type replaces the one stored for the item. The drill counts as
    // a laptop, the Guest rule no longer matches, and the result is 0.0 instead of -1.
    EXPECT_DOUBLE_EQ(l.GetFine(guest, drill.idno, QStringLiteral("Laptop"), true), 0.0);
    EXPECT_DOUBLE_EQ(l.GetFine(QStringLiteral("987654"), laptop.idno, QString(), false), -1.0);
    EXPECT_DOUBLE_EQ(l.GetFine(staff, QStringLiteral("987654"), QString(), false), -1.0);

    // The borrower changes type between two queries: the second sees it.
    EXPECT_DOUBLE_EQ(l.GetFine(staff, drill.idno, QString(), false), 0.10);
    dm->DeleteOrUpdateQuery(QStringLiteral("UPDATE BORROWERS SET TYPE='Guest' WHERE BOR_IDNO=") + staff);
    // As a Guest the borrower now matches the drill rule without a fine. A borrower row kept from
    // the previous query would still give 0.10.
    EXPECT_DOUBLE_EQ(l.GetFine(staff, drill.idno, QString(), false), -1.0);

    // A query that stops early still forgets the types set for it.
    l.SetPatronType(QStringLiteral("Staff"));
    l.SetItemType(QStringLiteral("Laptop"));
    // The empty item number ends the query before the rules are searched, which is the path where
    // clearing the types is easily forgotten.
    EXPECT_DOUBLE_EQ(l.GetFine(staff, QString(), QString(), false), -1.0);
    // Had Staff and Laptop remained set, this would return 0.50.
    EXPECT_DOUBLE_EQ(l.GetFine(guest, drill.idno, QString(), false), -1.0);
    EXPECT_FALSE(dm->TmpClientDataSet->Active());
    EXPECT_FALSE(dm->TmpClientDataSet2->Active());

    // Each rule reads its own columns, whatever rule 0 names; an empty rule 0
    // does not keep later rules from matching.
    const struct {
        // Each rule is borrower condition, item condition and fine, asked for Dan, a Guest, and
        // Hilti, a Drill. In the fourth case the rule with both conditions wins with 0.30 although
        // 0.40 is larger, because its pass comes first. In the fifth, the 0.90 rule wants another
        // item, so the open borrower rule gives 0.20.
        const char *rules[2][3];
        double fine;
    } own[] = {
        {{{"=", "=", ""}, {"TYPE=Guest", "=", "0.25"}}, 0.25},
        {{{"", "", "0"}, {"TYPE=Guest", "=", "0.25"}}, 0.25},
        {{{"TYPE=Staff", "=", "0.10"}, {"NAME=Dan", "ITEM_NAME=Hilti", "0.75"}}, 0.75},
        {{{"NAME=Dan", "=", "0.40"}, {"TYPE=Guest", "TYPE=Drill", "0.30"}}, 0.30},
        {{{"TYPE=Guest", "ITEM_NAME=Zen", "0.90"}, {"=", "TYPE=Drill", "0.20"}}, 0.20},
        // A column the table lacks never reaches SQL; its rule matches nothing.
        {{{"NOPE=1", "TYPE=Drill", "1"}, {"=", "=", ""}}, -1.0},
    };
    for (const auto &c : own) {
        // Cleared for each case so that the rules of the previous one cannot match.
        l.DeleteAll();
        for (const auto &r : c.rules)
            l.AddRule(QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2]));
        EXPECT_DOUBLE_EQ(l.GetFine(guest, drill.idno, QString(), false), c.fine) << c.rules[1][0];
    }
}
