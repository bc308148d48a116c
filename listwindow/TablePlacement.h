// The placement files of the table windows, kept with the library in its data
// folder (one "table.wnd" for the item, lost item, borrower and kits windows);
// a user's older file of the same name in the per-user folder is read until
// the library has its own.
#pragma once

#include <QString>

class QWidget;

QString TablePlacementPath(const QString &file); // in the library's data folder
void LoadTablePlacement(const QString &path, QWidget *window);
