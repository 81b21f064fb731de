#include "platform/window/window.h"

#include <atomic>
#include <mutex>
#include <set>

#include "platform/window/windowscript.h"

namespace {

// The registry: every window that exists. Handles count up from one and are never
// reused, so a stale handle cannot name a later window.
std::mutex l_mutex;
std::set<HWND> l_setWindows;
uintptr_t l_nLastHandle = 0;
std::atomic<uint32_t> l_nDestroyed{0};

HWND RegisterWindow() {
    std::lock_guard<std::mutex> lock(l_mutex);
    // Aligned like a pointer to a window structure, never dereferenced.
    HWND window = reinterpret_cast<HWND>(++l_nLastHandle << 4);
    l_setWindows.insert(window);
    return window;
}

}  // namespace

BOOL IsWindow(HWND window) {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_setWindows.count(window) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND window) {
    std::lock_guard<std::mutex> lock(l_mutex);
    if (!l_setWindows.erase(window)) return FALSE;
    l_nDestroyed.fetch_add(1);
    return TRUE;
}

HWND PlatformCreateTestWindow() { return RegisterWindow(); }

uint32_t PlatformWindowDestroyCount() { return l_nDestroyed.load(); }

uint32_t PlatformLiveWindowCount() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return static_cast<uint32_t>(l_setWindows.size());
}
