/*
 * Keeps one program-wide table from class name to the function that makes the window, with an
 * optional function that puts it in a sample state. An opener's call looks the name up, makes the
 * window under the given owner, sets its mode fields and returns it without showing it. A name
 * must therefore be registered before anyone opens it.
 */
#include "WindowRegistry.h"

#include "Dialogs.h"

#include <QDialog>
#include <QHash>
#include <QMetaObject>
#include <stdexcept>

namespace {
struct TEntry {
    TWindowFactory make;
    TWindowSample sample;
};

QHash<QString, TEntry> &entries()
{
    static QHash<QString, TEntry> e;
    return e;
}
} // namespace

void RegisterWindow(const QString &className, TWindowFactory make, TWindowSample sample)
{
    // insert replaces an entry of the same name, so the last registration wins.
    entries().insert(className, {std::move(make), std::move(sample)});
}

void UnregisterWindow(const QString &className)
{
    entries().remove(className);
}

bool WindowAvailable(const QString &className)
{
    return entries().contains(className);
}

QStringList RegisteredWindows()
{
    QStringList names = entries().keys();
    names.sort();
    return names;
}

QDialog *CreateRegisteredWindow(const QString &className, QWidget *owner)
{
    const auto it = entries().constFind(className);
    return it == entries().constEnd() ? nullptr : it->make(owner);
}

void PrepareSampleWindow(const QString &className, QDialog *dlg)
{
    const auto it = entries().constFind(className);
    if (it != entries().constEnd() && it->sample)
        it->sample(dlg);
}

void SetWindowField(QObject *window, const char *name, const QVariant &value)
{
    if (window->metaObject()->indexOfProperty(name) < 0)
        throw std::logic_error(std::string(window->metaObject()->className()) + " has no field " + name);
    window->setProperty(name, value);
}

std::unique_ptr<QDialog> OpenRegisteredWindow(const QString &className, QWidget *owner,
                                              const TWindowFields &fields)
{
    std::unique_ptr<QDialog> w(CreateRegisteredWindow(className, owner));
    if (!w) {
        MessageDlg(QStringLiteral("This window is not available in this program."), mtInformation, mbOK);
        return w;
    }
    // w already owns the window, so when SetWindowField throws for an undeclared name, the
    // half-prepared window is deleted on the way out.
    for (const auto &[name, value] : fields)
        SetWindowField(w.get(), name, value);
    return w;
}
