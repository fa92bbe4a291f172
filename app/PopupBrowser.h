#pragma once
// The second browser, on the second tab, that shows a window a page of the
// main browser opened; none while there is no such window. Its tab owns it.

#include "BrowserControl.h"

inline TBrowserControl* PopupBrowser = nullptr;
