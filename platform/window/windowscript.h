// What tests use to script and inspect headless windows: what the user does to them
// (messages, resizing), how creation behaves, and what the program made of them.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "platform/window/window.h"

// A new window with no class and no procedure, on the calling thread.
HWND PlatformCreateTestWindow();

// How many windows DestroyWindow has destroyed since the process started.
uint32_t PlatformWindowDestroyCount();

// How many windows exist now.
uint32_t PlatformLiveWindowCount();

// Every window gone (without messages), no classes, every queue empty and without a
// quit, no scheduled message, the arrow as the current cursor, and creation back to its
// defaults: windows are made, and a visible one is activated at once.
void PlatformResetWindows();

// Whether CreateWindowExA activates a visible window (on by default) and whether it
// fails (off by default).
void PlatformSetActivateOnCreate(bool activate);
void PlatformSetCreateWindowFails(bool fails);

// Posts the message to the window's queue at the nth PeekMessageA of the window's
// thread from now (1: the next), as a user acting while the program runs.
void PlatformPostMessageAtPeek(HWND window, UINT message, WPARAM wParam, LPARAM lParam, uint32_t nthPeek);

// The user drags the frame: the client becomes width x height and the window follows,
// keeping its top left corner.
void PlatformResizeWindow(HWND window, LONG clientWidth, LONG clientHeight);

struct SPlatformWindowInfo {
    std::string className;
    std::string caption;
    DWORD style = 0;
    bool visible = false;
    RECT window = {};
    RECT client = {};
    WNDPROC procedure = nullptr;
    // Of the window's class.
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    std::thread::id thread;
};
// False for a handle that names no window.
bool PlatformWindowInfo(HWND window, SPlatformWindowInfo* info);

// How many messages DefWindowProcA has handled since the reset.
uint32_t PlatformDefWindowProcCount();

// The cursor that SetCursor made current.
HCURSOR PlatformCurrentCursor();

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
