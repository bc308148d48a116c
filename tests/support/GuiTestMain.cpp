// The main of every test program that shows windows: offscreen Qt, a test
// data folder, and unexpected dialogs failing the test.
#include "AppEvents.h"
#include "Dialogs.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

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
