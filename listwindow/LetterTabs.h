// Letter tabs of a list window: a vertical and a horizontal panel of "0",
// "A" to "Z" and "9" buttons over the rows of TDM's ClientDataSet1. Buttons
// are the QToolButton children of the two panels, "pressed" is checked.
#pragma once

#include <QString>
#include <functional>

class QObject;
class QToolButton;
class QWidget;
class TDM;

// LTClick (the window's handler of LTA) is connected to the letters made here.
void CreateLetterTabs(QToolButton *LT0, QToolButton *HLT0, QToolButton *LTA, QToolButton *HLTA,
                      QToolButton *LT9, QToolButton *HLT9, QWidget *LTPanel, QWidget *LTPanelH,
                      const std::function<void(QToolButton *)> &LTClick = {});
void ResetLetterTabs(QWidget *LTPanel, QWidget *LTPanelH);
void SetLTDisabled(QToolButton *Sender);
void SetLTActive(QToolButton *Sender);
void SelectLT(QToolButton *Sender, QWidget *LTPanel);
void SelectLTH(QToolButton *Sender, QWidget *LTPanelH);
// On when the page query is sorted by a text column of the rows; sortFld
// gets that column.
bool AreLetterTabsEnabled(TDM &dm, QString &sortFld, const QString &FOldQuery);
// CDSAfterScroll replaces the after-scroll handler an earlier call set;
// other handlers of ClientDataSet1 stay. context owns the connection.
void SetActiveLetterTabs(TDM &dm, QWidget *LTPanel, QWidget *LTPanelH, QObject *context,
                         const std::function<void()> &CDSAfterScroll, const QString &idFld,
                         const QString &sortFld);
void UpdateLetterTab(TDM &dm, QWidget *LTPanel, QWidget *LTPanelH, QToolButton *LT0, QToolButton *LT9,
                     QToolButton *HLT0, QToolButton *HLT9, const QString &sortFld);
void SaveLetterTabs(int LTLocation, bool ltOn, const QString &fName);
void LoadLetterTabs(int &LTLocation, bool &ltOn, const QString &fName);
