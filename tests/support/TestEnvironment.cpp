/*
 * Creates owner-only folders under one temporary folder and points the XDG variables at them; call
 * it before anything looks those paths up.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

void IsolateUserFolders()
{
    static QTemporaryDir home; // removed when the program ends
    for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        // Qt expects XDG_RUNTIME_DIR to be accessible to its owner only.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(var, QFile::encodeName(dir));
    }
}
