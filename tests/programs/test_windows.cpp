// Every registered window opened on its own against a real server with the
// demo library, as scripts/screenshots takes its pictures; and the faults
// a picture run must report instead of hiding.
#include "AdminWindow.h"
#include "AppEvents.h"
#include "NewLibraryName.h"
#include "TdmFixture.h"
#include "TestFiles.h"
#include "WindowRegistry.h"
#include "allwindows.h"
#include "shots.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Fixture for the tests that need a live server. Each test calls start() itself before it opens
// anything, and keeps a main window in form if it needs one, so that TearDown can destroy it at
// the right moment.
class WindowsTest : public TdmTest {
protected:
    // Runs once for the suite, so the tests share this one server object instead of each building
    // its own.
    static void SetUpTestSuite() { server = new TestServer({}, true); }
    // The order matters: the main window goes first, while what the base fixture set up still
    // exists. OnException is static and would otherwise carry a handler over into the next test.
    void TearDown() override
    {
        form.reset();
        TApplication::OnException = nullptr;
        TdmTest::TearDown();
    }
    std::unique_ptr<TAdminForm> form;
};

// A window with one fault, for the cases below.
class TFaultyWindow : public QDialog {
public:
    enum TFault { AsksInShow, ThrowsInShow, StaysOpen };
    TFaultyWindow(TFault fault, QWidget *owner) : QDialog(owner), FFault(fault) {}

protected:
    // The base handler runs first, so the fault comes from a window that is already being shown.
    // No script answers the question of AsksInShow; its text has to turn up in the shot's errors.
    void showEvent(QShowEvent *e) override
    {
        QDialog::showEvent(e);
        if (FFault == AsksInShow)
            MessageDlg(QStringLiteral("Save the changes?"), mtConfirmation, mbYesNo);
        if (FFault == ThrowsInShow)
            throw std::runtime_error("no such column");
    }
    // An ignored close event leaves the dialog visible, so whoever closes this window has to
    // notice the refusal and get rid of it another way.
    void closeEvent(QCloseEvent *e) override
    {
        if (FFault == StaysOpen)
            e->ignore();
        else
            QDialog::closeEvent(e);
    }

private:
    TFault FFault;
};

// While it lives, dialog failures are collected here instead of failing the test.
struct TExpectedFailures {
    // The handler keeps a pointer to this object, so the object must stay where it was built and
    // outlive the dialogs it listens to.
    TExpectedFailures()
    {
        DialogScript::setFailureHandler([this](const QString &msg) { Reported << msg; });
    }
    // Installs the failing handler afresh rather than the one found at construction, so these
    // objects must not be nested: the inner one's end would stop the outer one's collecting.
    ~TExpectedFailures()
    {
        DialogScript::setFailureHandler([](const QString &msg) { ADD_FAILURE() << msg.toStdString(); });
    }
    QStringList Reported;
};

} // namespace

TEST_F(WindowsTest, EveryRegisteredWindowOpensAndCloses)
{
    start();
    RegisterAllWindows();
    const QStringList names = RegisteredWindows();
    // Guards the loop below, which would pass without testing anything if the registry were empty.
    for (const char *cls : {"TAboutBox", "TConfirmForm", "TLoginForm", "TLoginForm1", "TNewLibForm"})
        EXPECT_TRUE(names.contains(QLatin1String(cls))) << cls;

    form = std::make_unique<TAdminForm>();
    form->show();
    // With both timers stopped, neither can fire in the main window while the other windows are
    // being shot.
    form->Timer2->stop();
    form->Timer4->stop();
    for (const QString &cls : names) {
        SCOPED_TRACE(cls.toStdString());
        const TWindowShot shot = ShootRegisteredWindow(cls, form.get());
        EXPECT_TRUE(shot.Errors.isEmpty()) << shot.Errors.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(shot.Image.isNull());
        EXPECT_GT(shot.Image.width(), 50);
        EXPECT_GT(shot.Image.height(), 50);
    }
    // Each window was closed and freed: nothing but the main window is left.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_TRUE(w == form.get() || !w->isVisible()) << w->metaObject()->className();
    // The search is recursive and also finds hidden dialogs, so a window that was closed but not
    // deleted fails here.
    EXPECT_TRUE(form->findChildren<QDialog *>().isEmpty());
}

TEST_F(WindowsTest, SampleSetUpRunsBeforeTheWindowShows)
{
    start();
    RegisterAllWindows();
    // The new library form fetches the file name the server proposes.
    std::unique_ptr<QDialog> dlg(CreateRegisteredWindow(QStringLiteral("TNewLibForm"), nullptr));
    ASSERT_TRUE(dlg);
    // Has to come before show(), as in a picture run. The dialog has no owner here, so the
    // unique_ptr alone frees it.
    PrepareSampleWindow(QStringLiteral("TNewLibForm"), dlg.get());
    dlg->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(static_cast<TNewLibForm *>(dlg.get())->FileNameEd->text().isEmpty());
}

TEST(WindowShots, FaultsAreReportedWithoutAPicture)
{
    struct Case {
        const char *name;
        std::function<QDialog *(QWidget *)> make;
        const char *error;
    };
    // The last factory spells out its return type because a lambda that only throws would be
    // deduced to return void.
    const Case cases[] = {
        {"TAsks", [](QWidget *o) { return new TFaultyWindow(TFaultyWindow::AsksInShow, o); },
         "Save the changes?"},
        {"TThrows", [](QWidget *o) { return new TFaultyWindow(TFaultyWindow::ThrowsInShow, o); },
         "no such column"},
        {"TStaysOpen", [](QWidget *o) { return new TFaultyWindow(TFaultyWindow::StaysOpen, o); },
         "did not close"},
        {"TNoFactory", [](QWidget *) -> QDialog * { throw std::runtime_error("cannot build"); },
         "cannot build"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString cls = QLatin1String(c.name);
        RegisterWindow(cls, c.make);
        TExpectedFailures expected;
        const TWindowShot shot = ShootRegisteredWindow(cls);
        // Unregistered before the checks, because the registry is shared by the whole program and
        // a faulty window left in it would be opened by tests that walk all names.
        UnregisterWindow(cls);
        EXPECT_TRUE(shot.Image.isNull());
        EXPECT_TRUE(shot.Errors.join(QLatin1Char(' ')).contains(QLatin1String(c.error)))
            << shot.Errors.join(QStringLiteral(" | ")).toStdString();
        // Holds for TStaysOpen too: a window that refuses to close must still be gone from the
        // screen.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    }
    const TWindowShot unknown = ShootRegisteredWindow(QStringLiteral("TUnknownForm"));
    EXPECT_TRUE(unknown.Image.isNull());
    EXPECT_FALSE(unknown.Errors.isEmpty());
}

TEST(WindowShots, RegistryListsSortedNames)
{
    // Registered in reverse, so a list in order of registration would fail the comparison.
    RegisterWindow(QStringLiteral("TZetaForm"), [](QWidget *o) { return new QDialog(o); });
    RegisterWindow(QStringLiteral("TAlphaForm"), [](QWidget *o) { return new QDialog(o); });
    const QStringList names = RegisteredWindows();
    UnregisterWindow(QStringLiteral("TZetaForm"));
    EXPECT_LT(names.indexOf(QStringLiteral("TAlphaForm")), names.indexOf(QStringLiteral("TZetaForm")));
    EXPECT_FALSE(RegisteredWindows().contains(QStringLiteral("TZetaForm")));
    UnregisterWindow(QStringLiteral("TAlphaForm"));
}

TEST(WindowShots, WriteShotsWritesPicturesAndIndex)
{
    QTemporaryDir dir;
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The members are name, picture and errors in that order; the bad window has a null picture
    // and one error with characters that HTML must escape.
    const QList<TWindowShot> shots{
        {QStringLiteral("TGoodForm"), red, {}},
        {QStringLiteral("TBadForm"), QImage(), {QStringLiteral("Error: a <b> & c")}}};
    QString error;
    // The folder "out" does not exist yet, so WriteShots has to create it.
    ASSERT_TRUE(WriteShots(shots, dir.path() + QStringLiteral("/out"), &error)) << error.toStdString();
    const QImage back(dir.path() + QStringLiteral("/out/TGoodForm.png"));
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_EQ(back.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/out/TBadForm.png")));
    const QString index = QString::fromUtf8(readFile(dir.path() + QStringLiteral("/out/index.html")));
    EXPECT_TRUE(index.contains(QStringLiteral("src=\"TGoodForm.png\"")));
    EXPECT_TRUE(index.contains(QStringLiteral("TBadForm")));
    EXPECT_TRUE(index.contains(QStringLiteral("Error: a &lt;b&gt; &amp; c")));

    // A folder that cannot be made is an error, not a silent success.
    writeFile(dir.path() + QStringLiteral("/file"), "x");
    // "file" is a plain file, so no folder can be created beneath it.
    EXPECT_FALSE(WriteShots(shots, dir.path() + QStringLiteral("/file/out"), &error));
    EXPECT_FALSE(error.isEmpty());
}
