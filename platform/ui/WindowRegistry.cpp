#include "WindowRegistry.h"

#include <QHash>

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
