#include "AppEvents.h"
#include "TdmFixture.h"

TestServer *TdmTest::server = nullptr;

int main(int argc, char **argv)
{
    // Test discovery runs the binary without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    DialogScript::setFailureHandler([](const QString &msg) { ADD_FAILURE() << msg.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
