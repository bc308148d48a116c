/*
 * Runs the tests under one TApplication, isolating the user folders before it is created, and
 * turns dialog script failures into test failures; TdmTest::server starts out null.
 */
#include "AppEvents.h"
#include "TdmFixture.h"
#include "TestEnvironment.h"

TestServer *TdmTest::server = nullptr;

int main(int argc, char **argv)
{
    // Test discovery runs the binary without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    IsolateUserFolders();
    TApplication app(argc, argv);
    DialogScript::setFailureHandler([](const QString &msg) { ADD_FAILURE() << msg.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
