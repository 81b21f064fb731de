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
