// A push button made in one call: its caption, its parent, the layout it
// goes into and a standard icon, each when given.
#pragma once

#include <QStyle>

class QLayout;
class QPushButton;
class QString;
class QWidget;

struct TButtonPlace {
    QWidget *Parent = nullptr;
    QLayout *Into = nullptr;
    QStyle::StandardPixmap Icon = QStyle::SP_CustomBase; // none
};

QPushButton *NewButton(const QString &text, const TButtonPlace &place = {});
