// Every window folder's registrations in one call: quenoffice has every
// window of the system, and quenshoot and the window tests walk them all.
// A new window folder adds its Register<Folder>Windows() here and its
// library to program_windows.
#pragma once

void RegisterAllWindows();
