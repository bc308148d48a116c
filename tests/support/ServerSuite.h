// One real quenserver over a fresh library for all tests of a suite.
#pragma once

#include "TestServer.h"

#include <gtest/gtest.h>

class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!server)
            server = new TestServer();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        if (!server) // a test before this one stopped the suite's server
            server = new TestServer();
        ASSERT_TRUE(server->started()) << server->output().toStdString();
    }

    inline static TestServer *server = nullptr;
};
