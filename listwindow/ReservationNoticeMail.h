// The reservation notice e-mail: tells the borrowers of the ticked
// reservations that the item they reserved is available. One message per
// row, sent by the server with the library's mail settings.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TClientDataSet;

class TEmailDlg3a : public QDialog {
    Q_OBJECT
public:
    explicit TEmailDlg3a(QWidget *parent = nullptr);

    // Set by the opener: reservation rows joined to their borrowers
    // (RESERVE's columns first), one "1"/"0" per row, the item's title.
    TClientDataSet *ADataSet = nullptr;
    QStringList SelectedLst;
    QString BookTitle;
    bool WasEmailError = false;
    int SentCount = 0, FailedCount = 0;

    QLineEdit *EditSubject;
    QPlainTextEdit *Memo1, *Memo2;
    QCheckBox *CheckBox1;
    QPushButton *ButtonSend, *BtnCancel, *CloseBtn;
    QLabel *StatusBar1Panel0, *StatusBar1Panel1;

    // The body's lines with the markers filled for the current row.
    QStringList FillReservationNotice(const QStringList &lines) const;

public slots:
    void FormShow();
    void ButtonSendClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool FShown = false;
    // One message; false when it was not sent (the reason goes to the log).
    bool SendCurrentMessage(const QStringList &to, const QString &subject, const QString &body);
};
