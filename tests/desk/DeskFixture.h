// The desk against a real library: a started TDM, the test clock, the desk
// window and the helpers that scan codes and read rows back.
#pragma once

#include "TdmFixture.h"
#include "checkio.h"

class DeskFixture : public TdmTest {
protected:
    void TearDown() override
    {
        desk.reset();
        Clock::reset();
        TdmTest::TearDown();
    }
    void sql(const QString &s) { dm->DeleteOrUpdateQuery(s); }
    // The first column of the first row: "<none>" without a row, "<null>" for NULL.
    QString value(const QString &q)
    {
        dm->ExecQueryTmp2(q);
        dm->TmpClientDataSet2->First();
        return dm->TmpClientDataSet2->IsEmpty()             ? QStringLiteral("<none>")
               : dm->TmpClientDataSet2->Fields(0)->IsNull() ? QStringLiteral("<null>")
                                                            : dm->TmpClientDataSet2->Fields(0)->AsString();
    }
    TCheckIOForm &open(int op = 0, bool inOut = false)
    {
        desk = std::make_unique<TCheckIOForm>();
        desk->InitOp = op;
        desk->IsInOut = inOut;
        desk->FormShow();
        return *desk;
    }
    void scan(const QString &code)
    {
        desk->SetScanText(code);
        desk->BarcodeTimerTimer();
    }
    int base = 0;
    std::unique_ptr<TCheckIOForm> desk;
};
