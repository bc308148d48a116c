// Gives the running test program user folders of its own (data, config,
// cache), so that test programs run in parallel never share a layout file.
#pragma once

void IsolateUserFolders();
