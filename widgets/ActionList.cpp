/*
 * Dispatches a list widget's current row to the callable at the same index.
 */
#include "ActionList.h"

#include <QListWidget>

void RunCurrentAction(const QListWidget *list, const std::vector<std::function<void()>> &actions)
{
    const int row = list->currentRow();
    // currentRow() is -1 without a current item.
    if (row >= 0 && row < int(actions.size()))
        actions[size_t(row)]();
}
