// Progress of a move of new borrowers: counts, percent, elapsed and
// estimated remaining time, and an Abort button that the move loop reads.
#pragma once

#include "FormatSettings.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;

class TMovePStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TMovePStatusForm(QWidget *parent = nullptr);
    ~TMovePStatusForm() override;

    QLabel *L1, *L2, *L3, *L4, *L5, *L6;
    QPushButton *BitBtn1, *BitBtn2; // Abort, Close
    QStatusBar *StatusBar1;
    std::function<void()> FStatusWinClosed;
    int Tag = 0; // 1 after Abort
    int Total = 0;
    QDateTime StartTime;

    void Start(int total);
    void Update(int processed, int notMoved);
    void SetStatus(const QString &text);
    void Finish();

public slots:
    void BitBtn1Click();
};

// The progress window on screen, or nullptr.
extern TMovePStatusForm *MovePStatusForm;
