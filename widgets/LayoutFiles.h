// Small per-window services: placement (".wnd"), grid layout (".grd") and
// view choice (".view") files, the user level of the list-window menus, the
// form font and the "Confirm Action" question.
#pragma once

#include <QString>
#include <functional>

enum TUserLevel { ulEasy, ulAdvanced, ulPower };

class QMenuBar;
class QTableView;
class QWidget;

// What the files depend on in the open library; the data module sets it.
struct TLayoutContext {
    std::function<bool()> IsQuantity;           // grid files of the quantity mode get a "q"
    std::function<QString()> LibraryDataFolder; // default grid layouts of the library
};
void SetLayoutContext(TLayoutContext context);

QString PerUserFolder(); // "quenvault/" in the user's local data folder

void SaveWindowPlacement(const QString &path, QWidget *form);
void LoadWindowPlacement(const QString &path, QWidget *form);
bool IsFileOlderThanDays(int days, const QString &path);

QString LoadViewTemplateChoice(const QString &key);
void SaveViewTemplateChoice(const QString &key, const QString &templateName);

// The grid shows a TDataSetModel, directly or through proxy models.
void LoadGridLayout(QTableView *grid, const QString &key);
void SaveGridLayout(QTableView *grid, const QString &key);

void ApplyUserLevelToMenu(QMenuBar *menu, TUserLevel level);
void ApplyFormFont(QWidget *form, bool large);

bool ConfirmAction(const QString &prompt);
