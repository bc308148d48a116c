// The About box, shown as the splash while the data module starts.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    QLabel *ProgramIcon, *ProductName, *Version, *Label1, *StatLabel;
    QPushButton *OKButton;
    QTimer *Timer1; // icon growth, 20 ms
    QTimer *Timer2; // auto close, 5000 ms
    bool ExplodeIcon = true;
    bool AutoClose = false;

public slots:
    void FormShow();
    void Timer1Timer();
    void Timer2Timer();
    void ShowStatus();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QSize FIconSize;
    int FIconW = 0, FIconH = 0;
};

extern TAboutBox *AboutBox;

// Frees the start-up splash when it still exists: the main window's first
// show does it.
void FreeSplash();
