// The maintenance and calibration history window: MAIN_CAL as a list
// window, one mode or the other chosen by IsCalibration before it shows.
// The list is made when the window is first shown, from the mode's spec.
#pragma once

#include "ListWindow.h"

class QPushButton;

// The mode's list: category, saved searches, help page and search columns
// follow the mode; newest records first.
TListWindowSpec MainCaliSpec(bool calibration, std::function<QStringList()> conditions = {});

class TMainCaliForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsCalibration MEMBER IsCalibration)
    Q_PROPERTY(QString ItemId MEMBER ItemId)
public:
    explicit TMainCaliForm(QWidget *parent = nullptr);
    bool IsCalibration = false;
    QString ItemId; // one unit's history; empty: all

    TListWindow *List = nullptr;                         // made by Prepare
    QPushButton *BitBtn5 = nullptr, *BitBtn26 = nullptr; // Delete, Delete ALL Items

    // The mode's restriction (and the unit's) on MAIN_CAL.
    QStringList ModeConditions() const;
    // Makes the list for the mode; the first show runs it.
    void Prepare();

public slots:
    void BitBtn5Click();
    void BitBtn26Click();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};
