// The search window over the demo library of a real server, with a TDM
// logged in as the administrator's kind.
#pragma once

#include "PublicSearch.h"
#include "TdmFixture.h"

class SearchWindowTest : public DemoTdmTest {
protected:
    void SetUp() override
    {
        DemoTdmTest::SetUp();
        if (!HasFatalFailure())
            DM = dm.get();
    }
    void TearDown() override
    {
        w.reset();
        DemoTdmTest::TearDown();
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
