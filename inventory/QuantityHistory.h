// The quantity history window: the rows of QTY with their unit and item,
// as a list window; opened on one unit it keeps that unit's filter until
// the user clears it.
#pragma once

#include "ListWindow.h"

class QCheckBox;

TListWindowSpec QtyHistSpec(std::function<QStringList()> conditions = {});

class TQtyHistForm : public TListWindow {
    Q_OBJECT
    Q_PROPERTY(QString Id MEMBER Id)
    Q_PROPERTY(QString Item MEMBER Item)
    Q_PROPERTY(QString Barcode MEMBER Barcode)
public:
    explicit TQtyHistForm(QWidget *parent = nullptr);
    QString Id, Item, Barcode;
    QCheckBox *UnitCB; // "Only this unit": the opener's unit filter

public slots:
    void ShowUnitFilter();

protected:
    void showEvent(QShowEvent *e) override;
};
