// Every window of the four programs on the screen a user has, 1280 x 800:
// at its default size, with the window system's frame, none is wider or
// taller, and none needs more room than that to show all it holds.
#include "AdminWindow.h"
#include "DemoPrograms.h"
#include "TestEnvironment.h"
#include "WindowRegistry.h"
#include "shots.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QSize Screen(1280, 800);

class ScreenTest : public DemoProgramsTest {};

} // namespace

TEST_F(ScreenTest, EveryWindowFitsTheScreen)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), Screen);
    TWindowShot main;
    main.Name = QStringLiteral("TAdminForm");
    auto form = std::make_unique<TAdminForm>();
    RecordErrors(main, [&] {
        form->show();
        form->Timer2->stop();
        form->Timer4->stop();
        MeasureWindow(main, form.get());
    });
    QList<TWindowShot> shots{main};
    for (const QString &cls : RegisteredWindows())
        shots << ShootRegisteredWindow(cls, form.get());
    for (const TWindowShot &shot : shots) {
        SCOPED_TRACE(shot.Name.toStdString());
        EXPECT_TRUE(shot.Errors.isEmpty()) << shot.Errors.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(shot.Size.isEmpty());
        EXPECT_EQ(ExceedsScreen(shot, Screen), QString()) << ExceedsScreen(shot, Screen).toStdString();
    }
}

// The measure itself: a window larger than the screen, and one whose
// content cannot shrink to it.
TEST(WindowShots, WindowsThatDoNotFitAreNamed)
{
    TWindowShot shot;
    shot.Size = QSize(1280, 800);
    shot.MinSize = QSize(600, 400);
    EXPECT_EQ(ExceedsScreen(shot, Screen), QString());
    shot.Size = QSize(1281, 700);
    EXPECT_TRUE(
        ExceedsScreen(shot, Screen).contains(QStringLiteral("1281 x 700, larger than the 1280 x 800")));
    shot.Size = QSize(1200, 700);
    shot.MinSize = QSize(900, 801);
    EXPECT_TRUE(ExceedsScreen(shot, Screen).contains(QStringLiteral("needs at least 900 x 801")));

    // A window grows to what its content needs, whatever size it was given.
    QDialog wide;
    auto *row = new QHBoxLayout(&wide);
    for (int i = 0; i < 30; ++i)
        row->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i)));
    wide.resize(600, 300);
    wide.show();
    TWindowShot measured;
    MeasureWindow(measured, &wide);
    EXPECT_GT(measured.MinSize.width(), Screen.width());
    EXPECT_FALSE(ExceedsScreen(measured, Screen).isEmpty());
}

int main(int argc, char **argv)
{
    // The offscreen platform with the user's screen, unless the run names another platform.
    static QTemporaryDir screen;
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (qpa.isEmpty() || qpa == "offscreen")
        UseOffscreenScreen(Screen, screen.path());
    IsolateUserFolders();
    TApplication app(argc, argv);
    DialogScript::setFailureHandler([](const QString &msg) { ADD_FAILURE() << msg.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
