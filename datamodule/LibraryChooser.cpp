/*
 * Shows the server's libraries and opens one through the shared data module. The module's
 * SelectedLibNdx has the last word: unless it is negative, the box is set to it after an attempt,
 * so a refused library does not stay on display.
 */
#include "LibraryChooser.h"

#include "DataModule.h"

#include <QApplication>
#include <QScopeGuard>

TLibraryChooser::TLibraryChooser(QWidget *parent) : QComboBox(parent)
{
    setMinimumWidth(220);
    connect(this, &QComboBox::activated, this, &TLibraryChooser::OpenChosen);
}

bool TLibraryChooser::Refill()
{
    const QSignalBlocker quiet(this);
    clear();
    addItems(DM->LibNameList);
    setCurrentIndex(qMax(0, DM->SelectedLibNdx));
    const bool many = DM->LibNameList.size() > 1;
    setVisible(many);
    return many;
}

bool TLibraryChooser::OpenDefault()
{
    if (!Refill()) {
        DM->SetLibraryDB(-1);
        return false;
    }
    // Without a default name, or with one that is not in the list, the first library is opened.
    int i = 0;
    for (int k = 0; k < DM->LibNameList.size() && !DM->DefaultLib.isEmpty(); ++k)
        if (DM->LibNameList.at(k).compare(DM->DefaultLib, Qt::CaseInsensitive) == 0) {
            i = k;
            break;
        }
    DM->SetLibraryDB(i);
    const QSignalBlocker quiet(this);
    setCurrentIndex(DM->SelectedLibNdx >= 0 ? DM->SelectedLibNdx : i);
    return true;
}

void TLibraryChooser::OpenChosen()
{
    QWidget *w = window();
    w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard also runs when SetLibraryDB or LoadOptions throws, and otherwise only after the
    // handlers of Switched have returned.
    const auto restore = qScopeGuard([w] {
        w->setEnabled(true);
        QApplication::restoreOverrideCursor();
    });
    DM->SetLibraryDB(currentIndex());
    if (currentIndex() != DM->SelectedLibNdx && DM->SelectedLibNdx >= 0) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(DM->SelectedLibNdx);
    }
    DM->LoadOptions();
    emit Switched();
}
