// A TDM started against a real server with the demo library as it ships,
// every window of the programs registered.
#pragma once

#include "AppEvents.h"
#include "TdmFixture.h"
#include "allwindows.h"

class DemoProgramsTest : public TdmTest {
protected:
    static void SetUpTestSuite() { server = new TestServer({}, true); }
    void SetUp() override
    {
        TdmTest::SetUp();
        if (HasFatalFailure())
            return;
        start();
        RegisterAllWindows();
    }
    void TearDown() override
    {
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
    }
};
