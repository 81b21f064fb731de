// What tests use to make and inspect headless windows.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// A new window with no procedure, as a game's window would be once created.
HWND PlatformCreateTestWindow();

// How many windows DestroyWindow has destroyed since the process started.
uint32_t PlatformWindowDestroyCount();

// How many windows exist now.
uint32_t PlatformLiveWindowCount();

// Keyboard: the keys that are down (the left and right mouse buttons are keys 1 and 2)
// and whether GetKeyboardState fails.
void PlatformSetKeyDown(BYTE key, bool down);
void PlatformSetKeyboardStateFails(bool fails);

// Cursor: where the user has moved it, whether GetCursorPos fails, and how many times
// SetCursorPos has put it somewhere.
void PlatformMoveCursor(LONG x, LONG y);
void PlatformSetCursorPosFails(bool fails);
uint32_t PlatformCursorSetCount();

// Every key up, the keyboard and cursor readable, the cursor at (0, 0), no cursor sets
// counted.
void PlatformResetInput();
