// A TDM started against a real server with the demo library as it ships,
// every window of the programs registered.
#pragma once

#include "TdmFixture.h"
#include "allwindows.h"

class DemoProgramsTest : public DemoTdmTest {
protected:
    void SetUp() override
    {
        DemoTdmTest::SetUp();
        if (!HasFatalFailure())
            RegisterAllWindows();
    }
};
