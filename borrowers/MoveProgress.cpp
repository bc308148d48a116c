/*
 * Shows how far a move of new borrowers has come. The move loop calls Start once, then SetStatus
 * and Update for each borrower, and Finish at the end. All of this runs in the loop's own thread,
 * so Start and Update process waiting events themselves; without that the window would neither
 * repaint nor notice a click. Abort only leaves a mark in Tag for the loop to read, and the
 * destructor tells the opener that the window is gone.
 */
#include "MoveProgress.h"

#include "Clock.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TMovePStatusForm *MovePStatusForm = nullptr;

TMovePStatusForm::TMovePStatusForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Moving Items - Status"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    v->addLayout(f);
    // The three arrays run in parallel: entry i of each makes one row, so a new row needs an entry
    // in all of them and a higher loop limit.
    QLabel **labels[] = {&L1, &L2, &L3, &L4, &L5, &L6};
    const char *captions[] = {"Total Number of Patrons to be Moved :",
                              "Number of Patrons Moved :",
                              "Percent of Patrons Processed :",
                              "Time Elapsed :",
                              "Estimated Time Remaining :",
                              "Patrons not Moved :"};
    const char *start[] = {"0", "0", "0%", "00:00:00", "00:00:00", "0"};
    for (int i = 0; i < 6; ++i) {
        *labels[i] = new QLabel(QLatin1String(start[i]), this);
        f->addRow(QLatin1String(captions[i]), *labels[i]);
    }
    auto *note =
        new QLabel(QStringLiteral("NOTE: A patron whose barcode already exists in the main BORROWERS "
                                  "table is moved with the default barcode."),
                   this);
    note->setWordWrap(true);
    v->addWidget(note);
    auto *h = new QHBoxLayout;
    v->addLayout(h);
    BitBtn1 = new QPushButton(QStringLiteral("Abort"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Close"), this);
    // Close stays off until Finish, as the loop still uses this object.
    BitBtn2->setEnabled(false);
    h->addWidget(BitBtn1);
    h->addWidget(BitBtn2);
    StatusBar1 = new QStatusBar(this);
    v->addWidget(StatusBar1);
    connect(BitBtn1, &QPushButton::clicked, this, &TMovePStatusForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
    MovePStatusForm = this;
}

TMovePStatusForm::~TMovePStatusForm()
{
    // A newer window may have taken over the pointer, which must then stay.
    if (MovePStatusForm == this)
        MovePStatusForm = nullptr;
    if (FStatusWinClosed)
        FStatusWinClosed();
}

void TMovePStatusForm::Start(int total)
{
    Total = total;
    StartTime = Clock::now();
    L1->setText(QString::number(total));
    show();
    QApplication::processEvents();
}

// Remaining time assumes a steady pace. With Total 40, 10 processed, 2 not moved and 30 seconds
// elapsed, this shows 8 moved and 25%; the estimate is 30 * 40 / 10 = 120 seconds, so 90 remain.
// With nothing processed, the remaining time is 0.
void TMovePStatusForm::Update(int processed, int notMoved)
{
    L2->setText(QString::number(processed - notMoved));
    L3->setText(QString::number(Total > 0 ? qRound(100.0 * processed / Total) : 0) + QLatin1Char('%'));
    const qint64 elapsed = StartTime.secsTo(Clock::now());
    L4->setText(ElapsedText(elapsed));
    const qint64 estimated = processed > 0 ? qRound64(double(elapsed) * Total / processed) : elapsed;
    L5->setText(ElapsedText(estimated - elapsed));
    L6->setText(QString::number(notMoved));
    QApplication::processEvents();
}

void TMovePStatusForm::SetStatus(const QString &text)
{
    StatusBar1->showMessage(text);
}

void TMovePStatusForm::Finish()
{
    BitBtn2->setEnabled(true);
    BitBtn1->setEnabled(false);
}

void TMovePStatusForm::BitBtn1Click()
{
    Tag = 1;
}
