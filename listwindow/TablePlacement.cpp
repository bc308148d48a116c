/*
 * Resolves placement files in the library's data folder; when neither that file nor the per-user
 * one exists, the library path is passed on.
 */
#include "TablePlacement.h"

#include "DataModule.h"
#include "LayoutFiles.h"

#include <QFileInfo>

QString TablePlacementPath(const QString &file)
{
    return DM->LibraryDataFolder() + file;
}

void LoadTablePlacement(const QString &path, QWidget *window)
{
    const QString older = PerUserFolder() + QFileInfo(path).fileName();
    LoadWindowPlacement(QFileInfo::exists(path) || !QFileInfo::exists(older) ? path : older, window);
}
