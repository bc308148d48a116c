// A label that reports a double click (a picture that opens what it shows).
#pragma once

#include <QLabel>
#include <functional>

class TDblClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (OnDoubleClick)
            OnDoubleClick();
        QLabel::mouseDoubleClickEvent(e);
    }
};
