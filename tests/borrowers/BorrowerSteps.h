// Steps of a user in the borrower windows' modal loops.
#pragma once

#include "ConfirmAction.h"
#include "ModalLoop.h"

#include <QCheckBox>
#include <QPushButton>

// Ticks the box of the confirmation on screen and presses its OK.
inline ModalLoop &confirmOnScreen(ModalLoop &loop)
{
    return loop
        .click(
            "the confirmation's box",
            []() -> QWidget * {
                auto *c = ModalLoop::window<TConfirmForm>();
                return c ? c->CheckBox1 : nullptr;
            },
            // On the box itself: the check box may be wider than its text.
            [](QWidget *box) { return QPoint(box->height() / 2, box->height() / 2); })
        .click("the confirmation's OK", []() -> QWidget * {
            auto *c = ModalLoop::window<TConfirmForm>();
            return c ? c->BitBtn1 : nullptr;
        });
}
