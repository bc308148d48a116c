// The record counter of a list window once the search's count, which runs
// beside the page, has arrived; the window once the detail refresh, which
// waits after a row change, has run.
#pragma once

#include "ListWindow.h"
#include "ModalLoop.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

inline QString counter(const TListWindow &w)
{
    QTest::qWaitFor([&] { return !w.RecNoLabel->text().endsWith(QLatin1String("...")); },
                    int(std::chrono::milliseconds(ModalLoop::DefaultLimit).count()));
    return w.RecNoLabel->text();
}

inline void detailShown(const TListWindow &w)
{
    QTest::qWaitFor([&] { return !w.GridTimer->isActive(); },
                    int(std::chrono::milliseconds(ModalLoop::DefaultLimit).count()));
}
