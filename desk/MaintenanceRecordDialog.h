// The maintenance or calibration record: the boxes of one side (shared by
// the desk's Maintenance and Calibration pages and the record dialog) and
// the record dialog TMaintInfoForm that the desk opens after a copy is
// identified in the check-in modes.
#pragma once

#include "MaintCali.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TMyDatePicker;

// The boxes of one side. Calibration has no type box; its certificate
// number, file button, picture and file label sit on CertPage, which the
// owner places on a page of its own.
class TMaintCaliBoxes : public QWidget {
    Q_OBJECT
public:
    TMaintCaliBoxes(bool calibration, QWidget *parent = nullptr);
    const bool IsCali;

    QCheckBox *FailedCB;
    QLineEdit *WhyFailedEdit;
    QComboBox *TypeCB = nullptr; // maintenance only
    QComboBox *StatusCB;         // USER1
    QLineEdit *Note1Edit, *CostEdit, *Note2Edit;
    QPlainTextEdit *SummaryMemo;
    QLineEdit *TextEdit[6];
    TMyDatePicker *Date1DP;
    QLineEdit *Number1Edit;
    QPlainTextEdit *Memo1Memo;
    // Calibration certificate.
    QWidget *CertPage = nullptr;
    QLineEdit *CertNoEdit = nullptr;
    QPushButton *Link1Btn = nullptr;
    QLabel *Link1Img = nullptr, *Link1FileLbl = nullptr;
    QString I_CertLink;
    // The file chooser of Link1Btn (tests put their own).
    std::function<QString(QWidget *parent, const QString &dir)> ChooseCertificate;

    // Captions from the library's MAIN_CAL column names.
    void SetCaptions();
    TMaintCaliEntry Entry() const;
    // Copies what the record dialog collected (the lists stay).
    void SetEntry(const TMaintCaliEntry &e, const QString &fileLabel);
    void Clear();

public slots:
    void ShowCertificateLink();
    void Link1BtnClick();
    void Link1ImgDblClick();

private:
    QList<std::pair<QLabel *, const char *>> FLabels;
};

class TMaintInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TMaintInfoForm(QWidget *parent = nullptr);
    bool IsCali = false;
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    TMaintCaliBoxes *Main, *Cali;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3; // OK, Cancel, OK && Process

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent *e) override;
};
