// TRadioGroup, a titled box of radio buttons with an item index; setting
// the index runs the click handler as a user's click does.
#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

class TRadioGroup : public QWidget {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, int index, QWidget *parent);
    int ItemIndex() const;
    void SetItemIndex(int i); // runs the click handler like a user's click
signals:
    void Click();

private:
    QButtonGroup *FGroup;
};
