// The window interface that the engine calls: window handles and their life, the window
// procedure type.
//
// Headless: a window is an entry in a registry of handles. Handles are never reused, so
// a destroyed window's handle stays invalid for the rest of the process.
#pragma once

#include "platform/wintypes.h"

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// TRUE while the handle names a window that exists.
BOOL IsWindow(HWND window);

// Destroys the window: TRUE when it existed, FALSE (and nothing happens) for a null,
// destroyed or unknown handle.
BOOL DestroyWindow(HWND window);
