// The search window over the demo library of a real server, with a TDM
// logged in as the administrator's kind.
#pragma once

#include "AppEvents.h"
#include "Search1.h"
#include "TdmFixture.h"

class SearchWindowTest : public TdmTest {
protected:
    static void SetUpTestSuite() { server = new TestServer({}, true); }
    void SetUp() override
    {
        TdmTest::SetUp();
        if (HasFatalFailure())
            return;
        start();
        DM = dm.get();
    }
    void TearDown() override
    {
        w.reset();
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
        DM = nullptr;
    }
    void open(bool admin = false)
    {
        w = std::make_unique<TSeaForm1>();
        w->IsAdmin = admin;
        w->FormShow();
    }
    std::unique_ptr<TSeaForm1> w;
};
