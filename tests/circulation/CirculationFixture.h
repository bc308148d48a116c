// A started TDM over a library without loans, the test clock at noon of
// Today, and the helpers that write rows and read them back.
#pragma once

#include "ClientDataSet.h"
#include "FormatSettings.h"
#include "TdmFixture.h"

class CirculationTest : public TdmTest {
protected:
    static inline const QDate Today{2025, 3, 5};

    void SetUp() override
    {
        TdmTest::SetUp();
        if (HasFatalFailure())
            return;
        Clock::setNow(QDateTime(Today, QTime(12, 0)));
        start();
        empty();
    }
    void TearDown() override
    {
        Clock::reset();
        TdmTest::TearDown();
    }
    void empty()
    {
        for (const char *t : {"LOAN", "RESERVE", "FINES", "LOG", "ITEMS", "KITS", "INVENTORY", "BORROWERS"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(t));
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // The first column of every row; "<null>" for NULL.
    QStringList column(const QString &select)
    {
        dm->ExecQueryTmp2(select);
        TClientDataSet *ds = dm->TmpClientDataSet2;
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << (ds->Fields(0)->IsNull() ? QStringLiteral("<null>") : ds->Fields(0)->AsString());
        ds->Close();
        return out;
    }
    // A date literal days from Today.
    static QString day(int days)
    {
        return QLatin1Char('\'') + DateToSQLText(Today.addDays(days)) + QLatin1Char('\'');
    }
    static QString iso(int days) { return Today.addDays(days).toString(Qt::ISODate); }
};
