// The action lists of the item windows: a list of commands run by an Execute
// button or a double click on one.
#pragma once

#include <functional>
#include <vector>

class QListWidget;

// Runs the action of the list's current row: the row's place in `actions`.
// No current row, or one past the actions, runs nothing.
void RunCurrentAction(const QListWidget *list, const std::vector<std::function<void()>> &actions);
