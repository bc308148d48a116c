// A real library with the borrower tables emptied, fines on.
#pragma once

#include "TdmFixture.h"

// Sets up through the base fixture, then empties the tables these tests count in, so that leftover
// rows cannot change a result. The helpers share one query dataset: each call of count or value
// replaces the rows of the call before.
class BorrowersTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
        for (const char *t :
             {"LOAN", "RESERVE", "FINES", "BORROWERS", "BORROWERS_NEW", "BORROWERS_OLD", "LOG"})
            dm->DeleteOrUpdateQuery(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        dm->UseFines = true;
    }
    void exec(const QString &sql) { dm->DeleteOrUpdateQuery(sql); }
    int count(const QString &sql)
    {
        dm->ExecQueryTmp2(sql);
        return dm->TmpClientDataSet2->RecordCount();
    }
    QString value(const QString &sql)
    {
        dm->ExecQueryTmp2(sql);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->IsEmpty() ? QStringLiteral("<none>")
                                                : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
};
