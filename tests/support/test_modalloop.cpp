// ModalLoop: real exec() of nested windows played with key and mouse events,
// and runs that do not end failing the test and closing their windows.
#include "Dialogs.h"
#include "ModalLoop.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A name box with OK (the default button); OK refuses an empty name.
class NameDialog : public QDialog {
    Q_OBJECT
public:
    explicit NameDialog(QWidget *owner = nullptr) : QDialog(owner)
    {
        auto *lay = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Ok = new QPushButton(QStringLiteral("OK"), this);
        Ok->setDefault(true);
        lay->addWidget(Edit);
        lay->addWidget(Ok);
        connect(Ok, &QPushButton::clicked, this, [this] {
            if (!Edit->text().isEmpty())
                accept();
        });
    }
    QLineEdit *Edit;
    QPushButton *Ok;
};

// A window whose button opens a name box through the modal runner, then asks a question.
class OuterDialog : public QDialog {
    Q_OBJECT
public:
    OuterDialog()
    {
        auto *lay = new QVBoxLayout(this);
        Open = new QPushButton(QStringLiteral("Open"), this);
        lay->addWidget(Open);
        connect(Open, &QPushButton::clicked, this, [this] {
            NameDialog inner(this);
            InnerResult = ShowModalForm(&inner);
            Name = inner.Edit->text();
            Answer = MessageDlg(QStringLiteral("Keep it?"), mtConfirmation, mbYesNo);
        });
    }
    QPushButton *Open;
    int InnerResult = -1, Answer = -1;
    QString Name;
};

QWidget *messageButton(const QString &text)
{
    QDialog *box = ModalLoop::window<QDialog>();
    if (!box)
        return nullptr;
    for (QPushButton *b : box->findChildren<QPushButton *>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

} // namespace

TEST(ModalLoopTest, NestedModalsPlayedWithRealKeysAndClicks)
{
    // A script active around the loop answers nothing inside it.
    DialogScript script;
    OuterDialog outer;
    ModalLoop loop(&outer, 60s);
    loop.click(outer.Open)
        .waitFor("the name box", [] { return ModalLoop::window<NameDialog>() != nullptr; })
        .key(Qt::Key_Return) // refused: the name is empty
        .type("ab")
        .key(Qt::Key_Backspace)
        .type("x")
        .key(Qt::Key_Return)
        .click("No", [] { return messageButton(QStringLiteral("No")); })
        .key(Qt::Key_Escape);
    EXPECT_EQ(loop.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(loop.failed());
    EXPECT_EQ(outer.Name, QStringLiteral("ax"));
    EXPECT_EQ(outer.InnerResult, int(mrOk));
    EXPECT_EQ(outer.Answer, int(mrNo));
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST(ModalLoopTest, RunShowsTheWindowAndLeavesItOpen)
{
    NameDialog box;
    ModalLoop loop(&box, 60s);
    loop.click(box.Edit).type("Q");
    EXPECT_TRUE(loop.run());
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.Edit->text(), QStringLiteral("Q"));
}

// A window whose buttons run event loops: Pass spins on its way (as a list's
// closing flash does), Start shows a progress window and runs until its Stop.
class LoopsDialog : public QDialog {
    Q_OBJECT
public:
    LoopsDialog()
    {
        auto *lay = new QVBoxLayout(this);
        Pass = new QPushButton(QStringLiteral("Pass"), this);
        Start = new QPushButton(QStringLiteral("Start"), this);
        lay->addWidget(Pass);
        lay->addWidget(Start);
        connect(Pass, &QPushButton::clicked, this, [this] {
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            Passed = true;
        });
        connect(Start, &QPushButton::clicked, this, [this] {
            QDialog progress(this);
            Stop = new QPushButton(QStringLiteral("Stop"), &progress);
            connect(Stop, &QPushButton::clicked, &progress, [this] { Stopped = true; });
            progress.show();
            // A bound for a broken run only: the click is what ends it.
            for (int i = 0; i < 10000000 && !Stopped; ++i)
                QCoreApplication::processEvents();
        });
    }
    QPushButton *Pass, *Start;
    QPointer<QPushButton> Stop; // while the progress window lives
    bool Passed = false, Stopped = false;
};

TEST(ModalLoopTest, StepsWaitForTheirActionUnlessItShowsAWindow)
{
    LoopsDialog d;
    ModalLoop loop(&d, 60s);
    loop.click(d.Pass)
        .then("after the action", [&] { EXPECT_TRUE(d.Passed); })
        .click(d.Start)
        .click("Stop", [&]() -> QWidget * { return d.Stop; })
        .then("stopped by the click", [&] { EXPECT_TRUE(d.Stopped); })
        .key(Qt::Key_Escape);
    EXPECT_EQ(loop.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(loop.failed());
}

// A step never ready, and a window that never closes, fail the test within
// their limit and close every window the run opened.
TEST(ModalLoopTest, StuckRunsFailAndCloseTheirWindows)
{
    EXPECT_NONFATAL_FAILURE(
        {
            OuterDialog outer;
            ModalLoop loop(&outer, 300ms);
            loop.click(outer.Open).waitFor("never", [] { return false; });
            EXPECT_EQ(loop.exec(), int(QDialog::Rejected));
            EXPECT_TRUE(loop.failed());
            EXPECT_FALSE(outer.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(outer.InnerResult, int(mrCancel));
        },
        "step 2 (never) not ready within 300 ms (modal: NameDialog");
    EXPECT_NONFATAL_FAILURE(
        {
            NameDialog box;
            ModalLoop loop(&box, 300ms);
            loop.exec();
            EXPECT_FALSE(box.isVisible());
        },
        "did not end within 300 ms");
    EXPECT_NONFATAL_FAILURE(
        {
            NameDialog box;
            ModalLoop loop(&box, 60s);
            loop.key(Qt::Key_Escape).key(Qt::Key_Escape);
            loop.exec();
        },
        "closed with 1 step(s) left: key Esc");
}

#include "test_modalloop.moc"
