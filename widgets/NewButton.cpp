/*
 * Makes the button under its parent, then adds the icon and the layout place, skipping whichever
 * is not given.
 */
#include "NewButton.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>

QPushButton *NewButton(const QString &text, const TButtonPlace &place)
{
    auto *b = new QPushButton(text, place.Parent);
    if (place.Icon != QStyle::SP_CustomBase)
        b->setIcon(QApplication::style()->standardIcon(place.Icon));
    if (place.Into)
        place.Into->addWidget(b);
    return b;
}
