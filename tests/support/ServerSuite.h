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
    // A test that ended its server (a restart, a server with other libraries)
    // leaves the next one a new server.
    void SetUp() override
    {
        if (!server)
            server = new TestServer();
        ASSERT_TRUE(server->started()) << server->output().toStdString();
    }

    // For suites whose tests leave files or settings on the server: ends the
    // server, so that the next test starts a new one over a fresh library.
    static void EndServer()
    {
        delete server;
        server = nullptr;
    }

    inline static TestServer *server = nullptr;
};
