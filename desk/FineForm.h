// "Add Fine / Payment": a kind, an amount and a note. Index 0 of the kind
// ("payment") is a payment, every other index and a typed kind a fine; the
// kind's text is stored as WHAT. Openers may set IsLost or IsDamaged and
// read What, WhatIndex, Amount and Note after OK.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFineForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool IsLost MEMBER IsLost)
    Q_PROPERTY(bool IsDamaged MEMBER IsDamaged)
    Q_PROPERTY(QString What READ What)
    Q_PROPERTY(int WhatIndex READ WhatIndex)
    Q_PROPERTY(QString Amount READ Amount)
    Q_PROPERTY(QString Note READ Note)
public:
    explicit TFineForm(QWidget *parent = nullptr);

    bool IsLost = false, IsDamaged = false;
    QPushButton *BitBtn1, *BitBtn2;
    QLabel *Label1, *Label2, *Label3;
    QComboBox *WhatCB;
    QLineEdit *AmountEd, *NoteEd;

    QString What() const;
    // The list entry the kind's text is, -1 for a typed kind.
    int WhatIndex() const;
    QString Amount() const;
    QString Note() const;

public slots:
    void FormShow();
    void WhatCBChange();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FShown = false;
};
