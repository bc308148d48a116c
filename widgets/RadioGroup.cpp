/*
 * Shows one radio button per item and uses the item's position as its id in the button group, so
 * ids and indexes are the same number. User clicks and SetItemIndex both end in Click.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, int index, QWidget *parent)
    : QWidget(parent), FGroup(new QButtonGroup(this))
{
    auto *box = new QGroupBox(caption, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    auto *l = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], box);
        FGroup->addButton(b, i);
        l->addWidget(b);
    }
    // The first choice is made before the connection and emits no Click.
    if (index >= 0 && FGroup->button(index))
        FGroup->button(index)->setChecked(true);
    connect(FGroup, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

int TRadioGroup::ItemIndex() const
{
    // Gives -1 while nothing is checked.
    return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int i)
{
    if (QAbstractButton *b = FGroup->button(i)) {
        // An unchanged index emits nothing, and an unknown one is ignored.
        if (b->isChecked())
            return;
        b->setChecked(true);
        emit Click();
    }
}
