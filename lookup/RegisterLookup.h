#pragma once

void RegisterLookupWindows();
