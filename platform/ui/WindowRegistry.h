// The windows that are opened by class name. Each window folder registers
// its windows in one Register<Folder>Windows() function that the programs
// call at start-up (self-registering initialisers would be dropped by the
// linker from static libraries); a name with no factory is a window this
// build does not have.
//
// Mode fields (IsManageLoans, InitOp, ...) are set through Qt properties:
// a window declares them as Q_PROPERTY(bool IsManageLoans MEMBER
// IsManageLoans), and its window code, when it hands one over, as
// Q_PROPERTY(int Tag MEMBER Tag). Openers set them through SetWindowField,
// which refuses a name the window does not declare.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

class QDialog;
class QWidget;

using TWindowFactory = std::function<QDialog *(QWidget *owner)>;
// Puts a new window in the state of a typical use (a demo row selected, a
// mode field set) before it is shown without its opener, as the window
// pictures and the start-up tests show it.
using TWindowSample = std::function<void(QDialog *)>;

void RegisterWindow(const QString &className, TWindowFactory make, TWindowSample sample = {});
void UnregisterWindow(const QString &className);
bool WindowAvailable(const QString &className);
// The registered class names, sorted.
QStringList RegisteredWindows();
// The new window, or nullptr when none is registered under that name.
QDialog *CreateRegisteredWindow(const QString &className, QWidget *owner);
// Runs the window's sample set-up, if it has one.
void PrepareSampleWindow(const QString &className, QDialog *dlg);

// The mode fields an opener hands to a new window, by declared name.
using TWindowFields = QList<std::pair<const char *, QVariant>>;
// Sets a mode field the window declares; throws std::logic_error for a name
// it does not declare (a typo would otherwise add a property nothing reads).
void SetWindowField(QObject *window, const char *name, const QVariant &value);
// A new window with its fields set; nullptr, after telling the user "This
// window is not available in this program.", when this build has none.
std::unique_ptr<QDialog> OpenRegisteredWindow(const QString &className, QWidget *owner,
                                              const TWindowFields &fields = {});
