// The administrator login gate against the server's login check.
#include "AdminFixture.h"
#include "AdminLogin.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Checks the login gate by letting a script fill in the real dialog while ShowLoginDialog waits
// for it. A list of attempts becomes a form handler, which DialogScript runs on the TLoginForm
// that appears; the test then compares the gate's result with the state left in dm and in the
// LoginForm pointer. The script therefore has to be set up before the gate is called. The tests
// share the login stored through setAdminLogin, and the fixture empties it again when a test ends.
struct Attempt {
    QString id, pass;
};

// Types each attempt into the dialog and presses OK.
DialogScript::FormHandler typeAttempts(const QList<Attempt> &attempts, QStringList *messages = nullptr)
{
    // The handler runs after this function has returned, so it copies the attempts. The message
    // list is held by pointer only and must outlive the script.
    return [attempts, messages](QDialog *d) {
        auto *f = static_cast<TLoginForm *>(d);
        for (const Attempt &a : attempts) {
            // An accepted pair or a third failure closes the dialog, and the attempts left in the
            // list are then not typed.
            if (!f->isVisible())
                break;
            f->Userid->setText(a.id);
            f->Pass->setText(a.pass);
            f->BitBtn1->click();
            // Read after the click, so the entry shows the failure count and the text as that
            // press left them, for example "1:Incorrect Userid...".
            if (messages)
                *messages << QString::number(f->Tag) + QLatin1Char(':') + f->Label3->text();
        }
        return DialogScript::FormResult;
    };
}

class LoginGateTest : public TdmTest {
protected:
    void SetUp() override
    {
        TdmTest::SetUp();
        start();
    }
    void TearDown() override
    {
        // Needs dm, so a test whose start left it null skips this, and so does one stopped by a
        // failed ASSERT.
        if (dm && !HasFatalFailure())
            setAdminLogin(*dm, QString(), QString());
        TdmTest::TearDown();
    }
};

} // namespace

TEST_F(LoginGateTest, NoLoginConfiguredAsksNothing)
{
    ASSERT_FALSE(dm->AdminLoginConfigured());
    DialogScript script; // any dialog would fail the test
    EXPECT_TRUE(ShowLoginDialog());
    EXPECT_EQ(script.shown(), QStringList());
}

TEST_F(LoginGateTest, ServerChecksTheTypedPair)
{
    setAdminLogin(*dm, QStringLiteral("Boss"), QStringLiteral("s3cret"));
    ASSERT_EQ(dm->Adminid, QStringLiteral("Boss"));
    EXPECT_EQ(dm->AdminPass, QStringLiteral("********")) << "the client sees a marker only";
    // Without a configured login the gate asks nothing, and the scripted attempts below would
    // never be typed.
    ASSERT_TRUE(dm->AdminLoginConfigured());

    {
        // An empty id: open, no message, not counted. Then a wrong letter case
        // and a wrong password count; the right pair passes.
        QStringList messages;
        DialogScript script;
        script.form(typeAttempts({{QString(), QStringLiteral("s3cret")},
                                  {QStringLiteral("boss"), QStringLiteral("s3cret")},
                                  {QStringLiteral("Boss"), QStringLiteral("S3CRET")},
                                  {QStringLiteral("Boss"), QStringLiteral("s3cret")}},
                                 &messages),
                    QStringLiteral("TLoginForm"));
        // Cleared first, so that the true value checked below must come from the accepted attempt.
        dm->IsAdminLoggedIn = false;
        EXPECT_TRUE(ShowLoginDialog());
        const QString wrong = QStringLiteral("Incorrect Userid or Password! Please, try again.");
        // The last entry repeats "2:" because a successful press changes neither the count nor the
        // text.
        EXPECT_EQ(messages, (QStringList{QStringLiteral("0:"), QStringLiteral("1:") + wrong,
                                         QStringLiteral("2:") + wrong, QStringLiteral("2:") + wrong}));
        EXPECT_TRUE(dm->IsAdminLoggedIn);
    }
    {
        // Three failures cancel; a cancelled gate leaves the state as the last OK press set it.
        DialogScript script;
        // An empty password with an id counts as a failure, unlike an empty id. The fourth pair is
        // right but is not reached: the third failure has closed the dialog.
        script.form(typeAttempts({{QStringLiteral("Boss"), QStringLiteral("x")},
                                  {QStringLiteral("BOSS"), QStringLiteral("s3cret")},
                                  {QStringLiteral("Boss"), QString()},
                                  {QStringLiteral("Boss"), QStringLiteral("s3cret")}}),
                    QStringLiteral("TLoginForm"));
        EXPECT_FALSE(ShowLoginDialog());
        // The flag was true after the block above, so the failed presses must have reset it.
        EXPECT_FALSE(dm->IsAdminLoggedIn);
    }
    {
        // The stored marker is not the password.
        DialogScript script;
        script.form(typeAttempts({{QStringLiteral("Boss"), QStringLiteral("********")}}),
                    QStringLiteral("TLoginForm"));
        EXPECT_FALSE(ShowLoginDialog());
    }
}

TEST_F(LoginGateTest, PasswordWithoutIdIsAccepted)
{
    // With no id configured, an empty id is checked together with the password instead of being
    // passed over as in the test above.
    setAdminLogin(*dm, QString(), QStringLiteral("pw"));
    ASSERT_TRUE(dm->AdminLoginConfigured()) << "a password alone configures the login";
    DialogScript script;
    script.form(typeAttempts({{QString(), QStringLiteral("nope")}, {QString(), QStringLiteral("pw")}}),
                QStringLiteral("TLoginForm"));
    EXPECT_TRUE(ShowLoginDialog());
}

TEST_F(LoginGateTest, OneLoginDialogAtATime)
{
    setAdminLogin(*dm, QStringLiteral("Boss"), QStringLiteral("s3cret"));
    {
        // The lock-out's dialog is up: the gate opens no second one and stays shut.
        TLoginForm lockOut;
        // LoginForm marks the dialog that is open. It is set by hand here and must be null again
        // before lockOut is destroyed and before the gate is called below, or that call would be
        // refused too.
        LoginForm = &lockOut;
        DialogScript script;
        EXPECT_FALSE(ShowLoginDialog());
        EXPECT_EQ(script.shown(), QStringList());
        LoginForm = nullptr;
    }
    // The gate's own dialog is the one the lock-out sees while it asks.
    QDialog *shown = nullptr;
    TLoginForm *registered = nullptr;
    DialogScript script;
    script.form(
        [&](QDialog *d) {
            shown = d;
            // Noted inside the handler, because the gate has set LoginForm back to null by the
            // time it returns.
            registered = LoginForm;
            return typeAttempts({{QStringLiteral("Boss"), QStringLiteral("s3cret")}})(d);
        },
        QStringLiteral("TLoginForm"));
    EXPECT_TRUE(ShowLoginDialog());
    EXPECT_EQ(registered, shown);
    EXPECT_EQ(LoginForm, nullptr);
}

TEST_F(LoginGateTest, ShortLockAfterAFailedLockOutAttempt)
{
    TLoginForm f;
    f.Adminid = QStringLiteral("a");
    // Set before show(), because showing the form consumes the flag: it disables the form, clears
    // IsLocked and starts the 5000 ms timer.
    f.IsLocked = true;
    f.show();
    EXPECT_FALSE(f.isEnabled());
    EXPECT_FALSE(f.IsLocked);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 5000);
    // Calls the timer's function directly instead of waiting five seconds.
    f.Timer1Timer();
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(LoginGateTest, ResetOnTheServerHostClearsEveryLoginField)
{
    setAdminLogin(*dm, QStringLiteral("Boss"), QStringLiteral("s3cret"));
    dm->IOid = QStringLiteral("desk");
    // Gives the other fields a value as well, so that the loop at the end shows that the reset
    // emptied each of the eight.
    dm->IOPass = dm->AddPass = dm->SearchPass = QStringLiteral("********");
    dm->Addid = dm->Searchid = QStringLiteral("x");
    // Before the reset the pop-up entry finds the login still set.
    {
        DialogScript script;
        script
            .form(
                [](QDialog *d) {
                    auto *f = static_cast<TLoginForm *>(d);
                    f->ResetPasswords1Click();
                    EXPECT_TRUE(f->isVisible());
                    // The reset was refused and the dialog stayed open, so the script cancels it
                    // and the gate returns false.
                    f->BitBtn2->click();
                    return DialogScript::FormResult;
                },
                QStringLiteral("TLoginForm"))
            .answer(mrYes, QStringLiteral("quenserver --reset-logins --data DIR"))
            .expect(QStringLiteral("still set on the server"));
        EXPECT_FALSE(ShowLoginDialog());
    }
    QString out;
    // The rest of the test depends on this run, which clears the logins in the data folder of the
    // server in use.
    ASSERT_EQ(TestServer::runOnce(
                  {QStringLiteral("--reset-logins"), QStringLiteral("--data"), server->dataDir()}, &out),
              0)
        << out.toStdString();
    DialogScript script;
    script
        .form(
            [](QDialog *d) {
                // Nothing is typed or closed here: a successful reset alone must make the gate
                // return true.
                static_cast<TLoginForm *>(d)->ResetPasswords1Click();
                return DialogScript::FormResult;
            },
            QStringLiteral("TLoginForm"))
        .answer(mrYes, QStringLiteral("--reset-logins"))
        .expect(QStringLiteral("Passwords and Userids reset successfully!"));
    EXPECT_TRUE(ShowLoginDialog());
    for (const QString *s : {&dm->Adminid, &dm->AdminPass, &dm->Addid, &dm->AddPass, &dm->Searchid,
                             &dm->SearchPass, &dm->IOid, &dm->IOPass})
        EXPECT_TRUE(s->isEmpty());
    EXPECT_TRUE(dm->IsAdminLoggedIn);
    EXPECT_TRUE(ShowLoginDialog()) << "nothing left to ask";
}
