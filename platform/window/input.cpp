// The headless keyboard and cursor: plain state that tests set.
#include <cstring>
#include <mutex>

#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "platform/window/windowscript.h"

namespace {

// Keeps one key table, one cursor position, two failure switches and a counter for the whole
// process, and guards them with one mutex. The Platform functions write this state and the
// Windows-style calls read it back, so a value set on one thread is seen by the next call on
// another. PlatformResetInput puts everything back to its starting values under a single lock.
std::mutex l_mutex;
BYTE l_aKeys[256] = {};
bool l_bKeyboardFails = false;
POINT l_sCursor = {0, 0};
bool l_bCursorFails = false;
uint32_t l_nCursorSets = 0;

}  // namespace

BOOL GetKeyboardState(BYTE* state) {
    std::lock_guard<std::mutex> lock(l_mutex);
    if (!state || l_bKeyboardFails) return FALSE;
    std::memcpy(state, l_aKeys, sizeof(l_aKeys));
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    std::lock_guard<std::mutex> lock(l_mutex);
    // The failure switch affects reading only: SetCursorPos still moves the cursor and counts
    // while it is on.
    if (!point || l_bCursorFails) return FALSE;
    *point = l_sCursor;
    return TRUE;
}

BOOL SetCursorPos(INT x, INT y) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_sCursor = POINT{x, y};
    ++l_nCursorSets;
    return TRUE;
}

void PlatformSetKeyDown(BYTE key, bool down) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_aKeys[key] = down ? 0x80 : 0;
}

void PlatformSetKeyboardStateFails(bool fails) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_bKeyboardFails = fails;
}

void PlatformMoveCursor(LONG x, LONG y) {
    std::lock_guard<std::mutex> lock(l_mutex);
    // Leaves l_nCursorSets alone, so the counter tells the program's own moves from the user's.
    l_sCursor = POINT{x, y};
}

void PlatformSetCursorPosFails(bool fails) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_bCursorFails = fails;
}

uint32_t PlatformCursorSetCount() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_nCursorSets;
}

void PlatformResetInput() {
    std::lock_guard<std::mutex> lock(l_mutex);
    std::memset(l_aKeys, 0, sizeof(l_aKeys));
    l_bKeyboardFails = false;
    l_sCursor = POINT{0, 0};
    l_bCursorFails = false;
    l_nCursorSets = 0;
}
