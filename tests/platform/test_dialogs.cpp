/*
 * Checks scripted answers for message boxes, input queries and modal forms, and the opening of
 * windows by registered name. While a DialogScript object lives, dialog calls take their answers
 * from its queued steps instead of waiting for a user. A dialog that finds no fitting step throws
 * and is recorded, and steps left over are reported when the script is destroyed. The log, the
 * failure handler and the window registry outlive a single test, so the tests clear or restore
 * what they touch. The binary has its own main because widgets need a QApplication.
 */
#include "Dialogs.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A form with an edit box and OK/Cancel; OK refuses an empty name.
class NameForm : public QDialog {
    Q_OBJECT
public:
    // The layout and both widgets are children of the form, which deletes them, so a form on the
    // stack needs no further cleanup. With an empty name the click does nothing and the dialog
    // stays open.
    NameForm()
    {
        auto *lay = new QVBoxLayout(this);
        Edit1 = new QLineEdit(this);
        OkBtn = new QPushButton(QStringLiteral("OK"), this);
        lay->addWidget(Edit1);
        lay->addWidget(OkBtn);
        connect(OkBtn, &QPushButton::clicked, this, [this] {
            if (!Edit1->text().isEmpty())
                accept();
        });
    }
    QLineEdit *Edit1;
    QPushButton *OkBtn;
    bool shown = false;

protected:
    void showEvent(QShowEvent *e) override
    {
        // Lets a handler verify that the form was really shown before it started to act on it.
        shown = true;
        QDialog::showEvent(e);
    }
};

TEST(Dialogs, ScriptAnswersInOrderAndRecordsTexts)
{
    // The log is shared between tests, so texts from earlier ones would spoil the exact comparison
    // below.
    MessageLog::clear();
    DialogScript script;
    // An expect step matches on part of the text: "Delete" fits "Delete 3 records?". The answer
    // step names no text and so accepts "Really?".
    script.expect(QStringLiteral("Delete"), mrYes).answer(mrNo).expect(QStringLiteral("saved"));
    EXPECT_EQ(MessageDlg(QStringLiteral("Delete 3 records?"), mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Really?"), mtWarning, mbYesNo), mrNo);
    ShowMessage(QStringLiteral("Record saved."));
    EXPECT_EQ(script.remaining(), 0);
    EXPECT_TRUE(script.failures().isEmpty());
    EXPECT_EQ(MessageLog::texts(), (QStringList{"Delete 3 records?", "Really?", "Record saved."}));
    EXPECT_EQ(script.shown(), MessageLog::texts());
}

TEST(Dialogs, UnexpectedOrMismatchedDialogsThrowAndAreRecorded)
{
    DialogScript script;
    // Three ways to fail follow: no step queued, a step with another text, and a message answer
    // where an input query is asked.
    EXPECT_THROW(MessageDlg(QStringLiteral("Surprise"), mtError, mbOK), EUnexpectedDialog);
    script.expect(QStringLiteral("Delete"));
    EXPECT_THROW(MessageDlg(QStringLiteral("Overwrite file?"), mtConfirmation, mbYesNo), EUnexpectedDialog);
    QString v;
    script.answer(mrOk);
    EXPECT_THROW(InputQuery(QStringLiteral("c"), QStringLiteral("Name:"), v), EUnexpectedDialog);
    ASSERT_EQ(script.failures().size(), 3);
    EXPECT_TRUE(script.failures()[0].contains(QStringLiteral("Surprise")));
    EXPECT_TRUE(script.failures()[1].contains(QStringLiteral("Overwrite file?")));
    EXPECT_TRUE(script.failures()[2].contains(QStringLiteral("input query")));
}

TEST(Dialogs, LeftoverStepsAndUnscriptedDialogsReachTheFailureHandler)
{
    QStringList reported;
    // The handler is static and captures a local list by reference, so it must be removed before
    // this test returns.
    DialogScript::setFailureHandler([&](const QString &m) { reported << m; });
    {
        // The inner scope destroys the script with its step unused, which produces the first
        // report. The two dialogs after it run with no script at all.
        DialogScript script;
        script.expect(QStringLiteral("never"));
    }
    // offscreen without a script: refused at once instead of waiting for a click
    EXPECT_THROW(MessageDlg(QStringLiteral("Lost"), mtError, mbOK), EUnexpectedDialog);
    NameForm form;
    EXPECT_THROW(ShowModalForm(&form), EUnexpectedDialog);
    DialogScript::setFailureHandler(nullptr);
    ASSERT_EQ(reported.size(), 3);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("never")));
    EXPECT_TRUE(reported[1].contains(QStringLiteral("Lost")));
    EXPECT_TRUE(reported[2].contains(QStringLiteral("NameForm")));
}

TEST(Dialogs, InputQueryScripted)
{
    DialogScript script;
    // The typed value comes first, then the part of the prompt it belongs to.
    script.input(QStringLiteral("Branch 2"), QStringLiteral("Library name")).cancelInput();
    QString value = QStringLiteral("old");
    EXPECT_TRUE(InputQuery(QStringLiteral("New Library"), QStringLiteral("Library name:"), value));
    EXPECT_EQ(value, QStringLiteral("Branch 2"));
    EXPECT_FALSE(InputQuery(QStringLiteral("New Library"), QStringLiteral("Library name:"), value));
    // Cancelling leaves the caller's variable alone, so it still holds the text from the first
    // query.
    EXPECT_EQ(value, QStringLiteral("Branch 2"));
}

TEST(Dialogs, ModalFormsRunThroughHandlers)
{
    DialogScript script;
    // The handler plays the user: an empty OK is refused, a typed name accepted.
    script.form(
        [](QDialog *d) {
            // This step is bound to the name NameForm, which is what makes the cast valid.
            auto *f = static_cast<NameForm *>(d);
            EXPECT_TRUE(f->shown);
            f->OkBtn->click();
            // The click is handled before click() returns, so the refusal can be checked right
            // away.
            EXPECT_TRUE(f->isVisible());
            f->Edit1->setText(QStringLiteral("x"));
            f->OkBtn->click();
            // Hands back the result the form set itself: accept() on the second click becomes
            // mrOk. The next step returns its own code instead and never touches the form.
            return DialogScript::FormResult;
        },
        QStringLiteral("NameForm"));
    script.form([](QDialog *) { return int(mrCancel); });
    // Names another form, so the third call below has to throw.
    script.form([](QDialog *) { return int(mrOk); }, QStringLiteral("OtherForm"));

    NameForm form;
    EXPECT_EQ(ShowModalForm(&form), mrOk);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("x"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ShowModalForm(&form), mrCancel);
    EXPECT_THROW(ShowModalForm(&form), EUnexpectedDialog);
    // The refused form is listed too, since it was asked for.
    EXPECT_EQ(script.shown(), (QStringList{"NameForm", "NameForm", "NameForm"}));
}

} // namespace

namespace {
// A registered window with one declared mode field.
class FieldWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsManageLoans MEMBER IsManageLoans)
public:
    // Declared as a property through MEMBER, so the registry can set it by name.
    bool IsManageLoans = false;
};
} // namespace

TEST(WindowRegistryTest, OpenSetsDeclaredFieldsRefusesOthersAndTellsWhenMissing)
{
    RegisterWindow(QStringLiteral("FieldWindow"), [](QWidget *owner) {
        auto *w = new FieldWindow;
        // The window flag has to be passed along: setParent with a parent alone would turn the
        // dialog into a widget embedded in its owner.
        w->setParent(owner, Qt::Dialog);
        return w;
    });
    // Runs even when the assertion below leaves the test early, so the registration does not leak
    // into other tests.
    const auto unregister = qScopeGuard([] { UnregisterWindow(QStringLiteral("FieldWindow")); });
    auto w = OpenRegisteredWindow(QStringLiteral("FieldWindow"), nullptr, {{"IsManageLoans", true}});
    ASSERT_TRUE(w);
    EXPECT_TRUE(static_cast<FieldWindow *>(w.get())->IsManageLoans);
    // A misspelt field is a wiring fault, not a dynamic property nobody reads.
    EXPECT_THROW(OpenRegisteredWindow(QStringLiteral("FieldWindow"), nullptr, {{"IsManageLoan", true}}),
                 std::logic_error);
    EXPECT_FALSE(w->property("IsManageLoan").isValid());
    {
        DialogScript script;
        // An unknown name tells the user with this message and returns an empty result instead of
        // throwing.
        script.expect(QStringLiteral("This window is not available in this program."));
        EXPECT_FALSE(OpenRegisteredWindow(QStringLiteral("NoSuchWindow"), nullptr));
    }
}

int main(int argc, char **argv)
{
    // Test discovery runs the binary without the test environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is constructed, so the variable must be set
    // before it. A value already in the environment is kept.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "test_dialogs.moc"
