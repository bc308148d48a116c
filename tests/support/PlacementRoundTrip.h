// A window's placement file through a real opening and closing: the window
// comes up where its file says, is moved, and the closing the test plays
// (Esc, a Close button, the close box) writes where it was left.
#pragma once

#include "ModalLoop.h"
#include "TestFiles.h"

#include <QDialog>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <functional>

inline QByteArray placementText(const QRect &r)
{
    return QStringLiteral("Left=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\nMaximized=N\r\n")
        .arg(r.left())
        .arg(r.top())
        .arg(r.width())
        .arg(r.height())
        .toUtf8();
}

// The rectangle of a placement file, or an empty one.
inline QRect placementOf(const QString &file)
{
    const QString text = QString::fromUtf8(readFile(file));
    const auto value = [&](const char *key) {
        return QRegularExpression(QLatin1String(key) + QStringLiteral("=(-?\\d+)"))
            .match(text)
            .captured(1)
            .toInt();
    };
    return QRect(value("Left"), value("Top"), value("Width"), value("Height"));
}

// Runs w's exec() over the stored rectangle `from`, moves the window to `to`
// and closes it with `close`; expects it to come up at `from` (not maximized,
// as a window without a file does) and the file to hold where it was left.
inline void expectPlacementRoundTrip(QDialog *w, const QString &file, const QRect &from, const QRect &to,
                                     const std::function<void(ModalLoop &)> &close)
{
    writeFile(file, placementText(from));
    ModalLoop loop(w);
    QRect shown, left;
    bool maximized = true;
    loop.waitFor("the window on screen", [&] { return w->isVisible(); })
        .step(
            "a new place", [] { return true; },
            [&] {
                shown = w->geometry();
                maximized = w->isMaximized();
                w->setGeometry(to);
                left = w->geometry(); // no smaller than the window allows
            });
    close(loop);
    loop.exec();
    EXPECT_FALSE(w->isVisible());
    // Where the file says, give or take the frame the platform draws; the
    // size may grow to what the window needs at least.
    EXPECT_LE((shown.topLeft() - from.topLeft()).manhattanLength(), 8) << shown.x() << "," << shown.y();
    EXPECT_GE(shown.width(), from.width());
    EXPECT_GE(shown.height(), from.height());
    EXPECT_FALSE(maximized);
    EXPECT_EQ(left.topLeft(), to.topLeft());
    EXPECT_EQ(placementOf(file), left);
}

// The shown push button captioned `text` in w, for a click step.
inline QWidget *shownButton(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}
