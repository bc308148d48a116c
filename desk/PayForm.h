// "Pay Fine": what is owed, the amount paid and its note. Openers set
// PastDue, NewFine and TotalDue (texts, a leading "-" allowed) and read
// Amount and Note after OK; the payment itself is stored by the opener.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Amount boxes take digits and the workstation's decimal separator only.
void InstallAmountKeyFilter(QLineEdit *box);

class TPayForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString PastDue MEMBER PastDue)
    Q_PROPERTY(QString NewFine MEMBER NewFine)
    Q_PROPERTY(QString TotalDue MEMBER TotalDue)
    Q_PROPERTY(QString Amount READ Amount)
    Q_PROPERTY(QString Note READ Note)
public:
    explicit TPayForm(QWidget *parent = nullptr);

    QString PastDue, NewFine, TotalDue;
    QPushButton *BitBtn1, *BitBtn2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QLineEdit *AmountEd, *NoteEd;

    QString Amount() const;
    QString Note() const;

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FShown = false;
};
