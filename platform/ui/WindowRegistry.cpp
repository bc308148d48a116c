#include "WindowRegistry.h"

#include <QHash>

namespace {
QHash<QString, TWindowFactory> &factories()
{
    static QHash<QString, TWindowFactory> f;
    return f;
}
} // namespace

void RegisterWindow(const QString &className, TWindowFactory make)
{
    factories().insert(className, std::move(make));
}

void UnregisterWindow(const QString &className)
{
    factories().remove(className);
}

bool WindowAvailable(const QString &className)
{
    return factories().contains(className);
}

QDialog *CreateRegisteredWindow(const QString &className, QWidget *owner)
{
    const auto it = factories().constFind(className);
    return it == factories().constEnd() ? nullptr : (*it)(owner);
}
