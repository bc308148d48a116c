// The windows of other subsystems that the main window opens, by class
// name. Each subsystem registers its windows when it is linked in; a name
// with no factory is a window this build does not have.
//
// Mode fields (IsManageLoans, InitOp, ...) are set through Qt properties:
// a window declares them as Q_PROPERTY(bool IsManageLoans MEMBER
// IsManageLoans), and its window code, when it hands one over, as
// Q_PROPERTY(int Tag MEMBER Tag).
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

using TWindowFactory = std::function<QDialog *(QWidget *owner)>;

void RegisterWindow(const QString &className, TWindowFactory make);
void UnregisterWindow(const QString &className);
bool WindowAvailable(const QString &className);
// The new window, or nullptr when none is registered under that name.
QDialog *CreateRegisteredWindow(const QString &className, QWidget *owner);
