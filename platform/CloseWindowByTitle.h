#pragma once

#include <QString>

// Finds a top-level window whose title equals `title` exactly and asks it to
// close, as its close box would. On X11 the window's title is its
// _NET_WM_NAME (or WM_NAME); the request goes through the window manager
// (_NET_CLOSE_WINDOW) when one runs, otherwise straight to the window as
// WM_DELETE_WINDOW. Without a display, or with no such window, nothing happens.
// Returns the number of windows asked to close.
int CloseWindowByTitle(const QString &title);
