// The windows of admin/ that open by class name: the main window's own
// dialogs (the administrator login, Remote Login, new library, About box,
// the action confirmation).
#pragma once

void RegisterAdminWindows();
