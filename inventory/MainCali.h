// The maintenance and calibration history window: MAIN_CAL as a list
// window, one mode or the other chosen by IsCalibration before it shows.
#pragma once

#include "ListWindow.h"

TListWindowSpec MainCaliSpec(std::function<QStringList()> conditions = {});

class TMainCaliForm : public TListWindow {
    Q_OBJECT
    Q_PROPERTY(bool IsCalibration MEMBER IsCalibration)
    Q_PROPERTY(QString ItemId MEMBER ItemId)
public:
    explicit TMainCaliForm(QWidget *parent = nullptr);
    bool IsCalibration = false;
    QString ItemId;       // one unit's history; empty: all
    QPushButton *BitBtn5; // Delete

    // The mode's restriction (and the unit's) on MAIN_CAL.
    QStringList ModeConditions() const;

public slots:
    void BitBtn5Click();

protected:
    void showEvent(QShowEvent *e) override;
};
