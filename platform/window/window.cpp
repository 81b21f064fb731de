// The headless windows: a registry of classes and windows, one message queue per thread,
// and the current cursor. Procedures are always called without the registry's lock, so
// they may call back into any of these functions.
#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/clock.h"
#include "platform/window/windowscript.h"

namespace {

// Emulates window handling in memory: a class supplies the procedure, a window copies it at
// creation, and messages travel from PostMessageA through the owning thread's queue to
// PeekMessageA and on to DispatchMessageA. One mutex guards the maps and the current cursor, while
// two counters are atomic so that they can be used without it. Functions that call a procedure
// copy its pointer under the lock, release the lock and then call. A class must be registered
// before CreateWindowExA can use it, and PlatformResetWindows clears both together.
struct SClass {
    std::string name;  // as registered
    WNDPROC procedure;
    HINSTANCE instance;
    HICON icon;
    HCURSOR cursor;
};

// The client size is stored rather than computed on each query. FitClient refreshes it after a
// change of rectangle, so a change of style alone leaves it as it was.
struct SWindow {
    std::string className;  // upper-cased, the key of its class
    WNDPROC procedure;
    std::string caption;
    DWORD style;
    RECT window;
    LONG clientWidth;
    LONG clientHeight;
    // The creating thread: it owns the queue that receives the window's messages, and
    // DestroyWindow refuses any other.
    std::thread::id thread;
    // Set while its procedure handles WM_DESTROY.
    bool destroying;
};

// A message waiting for a peek count. dueAtPeek is an absolute value of the queue's peeks counter,
// not a number of peeks still to go.
struct SScheduled {
    MSG msg;
    uint64_t dueAtPeek;
};

// The quit is a flag beside the messages, not an entry among them, which is how it comes out last.
// Two PostQuitMessage calls before it is taken give one WM_QUIT, with the later exit code.
struct SQueue {
    std::deque<MSG> messages;
    bool quit = false;
    INT exitCode = 0;
    uint64_t peeks = 0;
    std::vector<SScheduled> scheduled;
};

// The frame around the client area of a style.
struct SFrame {
    LONG left, top, right, bottom;
};

const LONG l_nThickFrame = 8;
const LONG l_nThinBorder = 1;
const LONG l_nCaption = 23;
const LONG l_nMenu = 20;

// The system cursors that LoadCursorA knows, by number.
const WORD l_aSystemCursorIds[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                   32644, 32645, 32646, 32648, 32649, 32650, 32651};
// Only the addresses matter: element i is the handle for number i of l_aSystemCursorIds, so the
// two arrays must keep the same order.
HICON__ l_aSystemCursors[sizeof(l_aSystemCursorIds) / sizeof(l_aSystemCursorIds[0])];
HCURSOR Arrow() { return &l_aSystemCursors[0]; }

// The registry. Handles count up from one and are never reused, so a stale handle
// cannot name a later window.
std::mutex l_mutex;
std::map<std::string, SClass> l_mapClasses;
std::map<HWND, SWindow> l_mapWindows;
std::map<std::thread::id, SQueue> l_mapQueues;
uintptr_t l_nLastHandle = 0;
// Not cleared by PlatformResetWindows, so a test should compare the count before and after its own
// steps.
std::atomic<uint32_t> l_nDestroyed{0};
HCURSOR l_hCursor = Arrow();
std::atomic<uint32_t> l_nDefaultHandled{0};
bool l_bActivateOnCreate = true;
bool l_bCreateFails = false;

std::string Upper(const char* text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Computes the frame's thickness on each side; the caption and menu add to the top only. For
// WS_OVERLAPPEDWINDOW the sides are 8 and the top is 8 + 23 = 31, or 51 with a menu.
SFrame Frame(DWORD style, bool menu) {
    LONG border = 0;
    if (style & WS_THICKFRAME)
        border = l_nThickFrame;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        border = l_nThinBorder;
    LONG top = border;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set. Testing for a
    // nonzero result would give a caption to a window with just a border.
    if ((style & WS_CAPTION) == WS_CAPTION) top += l_nCaption;
    if (menu) top += l_nMenu;
    return SFrame{border, top, border, border};
}

// The client size inside a window rectangle of the style.
void FitClient(SWindow& w) {
    // The menu never counts here, since a window's entry records none. A 640 x 480 window of
    // WS_OVERLAPPEDWINDOW gets a client of 640 - 16 = 624 by 480 - 31 - 8 = 441; a window smaller
    // than its frame gets 0.
    const SFrame f = Frame(w.style, false);
    w.clientWidth = std::max<LONG>(0, w.window.right - w.window.left - f.left - f.right);
    w.clientHeight = std::max<LONG>(0, w.window.bottom - w.window.top - f.top - f.bottom);
}

// The window of the handle, under the lock; null when there is none.
SWindow* Find(HWND window) {
    // The returned pointer goes into the map, so it must not be used after the lock is released:
    // another thread could erase the entry.
    auto it = l_mapWindows.find(window);
    return it == l_mapWindows.end() ? nullptr : &it->second;
}

// The caller must hold the lock. The counter is raised before the shift, so the first handle is
// 0x10 and null never names a window.
HWND Register(SWindow w) {
    // Aligned like a pointer to a window structure, never dereferenced.
    HWND window = reinterpret_cast<HWND>(++l_nLastHandle << 4);
    l_mapWindows.emplace(window, std::move(w));
    return window;
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The time is that of building the message. A scheduled message therefore carries the time it
    // was scheduled, while WM_QUIT gets the time of the peek that reports it.
    msg.time = PlatformTimeGetTime();
    return msg;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    // Only 0, 0 switches the filter off; otherwise both ends are included, so equal bounds select
    // a single message.
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wndClass) {
    if (!wndClass || !wndClass->lpszClassName) return 0;
    std::lock_guard<std::mutex> lock(l_mutex);
    const SClass c = {wndClass->lpszClassName, wndClass->lpfnWndProc, wndClass->hInstance, wndClass->hIcon, wndClass->hCursor};
    // emplace leaves an existing entry untouched, so a second registration cannot replace the
    // procedure that later windows will copy.
    if (!l_mapClasses.emplace(Upper(wndClass->lpszClassName), c).second) return 0;
    // The size already includes the new class, so the first atom is 0xC001. Classes are removed
    // only all at once, which keeps atoms distinct between resets.
    return static_cast<ATOM>(0xC000u + l_mapClasses.size());
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    // The handle names the resource; nothing reads the icon's bytes.
    return reinterpret_cast<HICON>(FindResourceA(instance, name, RT_GROUP_ICON));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    // A value above 16 bits is a pointer to a name rather than a number, and system cursors are
    // known by number only.
    if (instance || id >> 16) return nullptr;
    for (size_t i = 0; i < sizeof(l_aSystemCursorIds) / sizeof(l_aSystemCursorIds[0]); ++i)
        if (l_aSystemCursorIds[i] == id) return &l_aSystemCursors[i];
    return nullptr;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    // With WS_OVERLAPPEDWINDOW and no menu, a client of (0, 0, 640, 480) becomes (-8, -31, 648,
    // 488).
    const SFrame f = Frame(style, menu != FALSE);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y, INT width, INT height,
                     HWND, HMENU, HINSTANCE, LPVOID) {
    HWND window;
    WNDPROC procedure;
    bool activate;
    {
        std::lock_guard<std::mutex> lock(l_mutex);
        if (l_bCreateFails || !className) return nullptr;
        auto c = l_mapClasses.find(Upper(className));
        if (c == l_mapClasses.end()) return nullptr;
        // A default x replaces y too, whatever the caller passed; a default width does the same to
        // the height.
        if (x == CW_USEDEFAULT) x = y = 100;
        if (width == CW_USEDEFAULT) {
            width = 640;
            height = 480;
        }
        SWindow w = {c->first, c->second.procedure, windowName ? windowName : "", style, {x, y, x + width, y + height},
                     0, 0, std::this_thread::get_id(), false};
        FitClient(w);
        window = Register(std::move(w));
        procedure = c->second.procedure;
        activate = l_bActivateOnCreate && (style & WS_VISIBLE);
    }
    // Runs after the lock is released, because the mutex is not recursive and a procedure that
    // calls back into the window functions would deadlock. The window is already registered, so
    // the procedure can use its handle.
    if (activate && procedure) procedure(window, WM_ACTIVATEAPP, 1, 0);
    return window;
}

BOOL IsWindow(HWND window) {
    std::lock_guard<std::mutex> lock(l_mutex);
    return Find(window) ? TRUE : FALSE;
}

// Works in two locked steps around the WM_DESTROY call. The entry stays in the map during the
// call, so the procedure can still query the window.
BOOL DestroyWindow(HWND window) {
    WNDPROC procedure;
    {
        std::lock_guard<std::mutex> lock(l_mutex);
        SWindow* w = Find(window);
        if (!w || w->destroying || w->thread != std::this_thread::get_id()) return FALSE;
        // Makes a nested DestroyWindow from the WM_DESTROY handler return FALSE instead of sending
        // the message again without end.
        w->destroying = true;
        procedure = w->procedure;
    }
    if (procedure) procedure(window, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(l_mutex);
    // Messages still queued for the window are not removed; PeekMessageA can return them, and
    // DispatchMessageA then gives 0 because the handle is gone.
    l_mapWindows.erase(window);
    l_nDestroyed.fetch_add(1);
    return TRUE;
}

LONG GetWindowLongA(HWND window, INT index) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w || index != GWL_STYLE) return 0;
    return static_cast<LONG>(w->style);
}

LONG SetWindowLongA(HWND window, INT index, LONG value) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w || index != GWL_STYLE) return 0;
    const LONG old = static_cast<LONG>(w->style);
    // WS_VISIBLE is part of this value, so writing a style can also show or hide the window.
    w->style = static_cast<DWORD>(value);
    return old;
}

ULONG_PTR SetClassLongPtrA(HWND window, INT index, LONG_PTR value) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w || index != GCL_HCURSOR) return 0;
    auto c = l_mapClasses.find(w->className);
    if (c == l_mapClasses.end()) return 0;
    const ULONG_PTR old = reinterpret_cast<ULONG_PTR>(c->second.cursor);
    // The cursor belongs to the class, so the change shows for every window of that class.
    c->second.cursor = reinterpret_cast<HCURSOR>(value);
    return old;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w || !rect) return FALSE;
    *rect = w->window;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->clientWidth, w->clientHeight};
    return TRUE;
}

BOOL ShowWindow(HWND window, INT command) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w) return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    // Every command other than SW_HIDE shows the window. No message is sent, not even
    // WM_ACTIVATEAPP.
    if (command == SW_HIDE)
        w->style &= ~WS_VISIBLE;
    else
        w->style |= WS_VISIBLE;
    return wasVisible;
}

BOOL MoveWindow(HWND window, INT x, INT y, INT width, INT height, BOOL) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w) return FALSE;
    w->window = RECT{x, y, x + width, y + height};
    FitClient(*w);
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w) return FALSE;
    w->caption = text ? text : "";
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> lock(l_mutex);
    HCURSOR old = l_hCursor;
    l_hCursor = cursor;
    return old;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    ++l_nDefaultHandled;
    // DestroyWindow takes the lock itself, so this function must not hold it; that is why the
    // counter above is atomic.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

void PostQuitMessage(INT exitCode) {
    std::lock_guard<std::mutex> lock(l_mutex);
    // Indexing the map creates the thread's queue on first use, so no setup call is needed.
    SQueue& q = l_mapQueues[std::this_thread::get_id()];
    q.quit = true;
    q.exitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(l_mutex);
    std::thread::id thread = std::this_thread::get_id();
    if (window) {
        SWindow* w = Find(window);
        if (!w) return FALSE;
        // Delivery follows the window's owner, not the caller, so a worker thread can post to a
        // window it did not create.
        thread = w->thread;
    }
    l_mapQueues[thread].messages.push_back(Message(window, message, wParam, lParam));
    return TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (!msg) return FALSE;
    std::lock_guard<std::mutex> lock(l_mutex);
    SQueue& q = l_mapQueues[std::this_thread::get_id()];
    // Each call with a valid msg counts, including one that removes nothing or finds nothing;
    // scheduled messages depend on this count.
    ++q.peeks;
    // Due messages join the back of the queue before the search, so this same peek can return
    // them, though only after matching messages that were already waiting.
    for (auto it = q.scheduled.begin(); it != q.scheduled.end();) {
        if (it->dueAtPeek > q.peeks) {
            ++it;
            continue;
        }
        q.messages.push_back(it->msg);
        it = q.scheduled.erase(it);
    }
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if ((window && it->hwnd != window) || !InRange(it->message, filterMin, filterMax)) continue;
        *msg = *it;
        // The erase invalidates the iterator, so the message is copied out first and the function
        // returns at once. Messages passed over by the filter keep their place.
        if (removeMessage & PM_REMOVE) q.messages.erase(it);
        return TRUE;
    }
    // The quit comes whatever range is asked for, as PeekMessage documents.
    if (q.quit && !window) {
        *msg = Message(nullptr, WM_QUIT, static_cast<WPARAM>(q.exitCode), 0);
        // Without PM_REMOVE the flag stays set and the next peek can report the quit again.
        if (removeMessage & PM_REMOVE) q.quit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    WNDPROC procedure;
    {
        std::lock_guard<std::mutex> lock(l_mutex);
        // A null handle finds nothing here, so thread messages are dropped with 0.
        SWindow* w = Find(msg->hwnd);
        if (!w) return 0;
        procedure = w->procedure;
    }
    return procedure ? procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

HWND PlatformCreateTestWindow() {
    std::lock_guard<std::mutex> lock(l_mutex);
    // With a null procedure, DestroyWindow and DispatchMessageA skip the call, so such a window
    // works without any message handling.
    return Register(SWindow{"", nullptr, "", 0, {0, 0, 0, 0}, 0, 0, std::this_thread::get_id(), false});
}

uint32_t PlatformWindowDestroyCount() { return l_nDestroyed.load(); }

uint32_t PlatformLiveWindowCount() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return static_cast<uint32_t>(l_mapWindows.size());
}

// The handle counter is deliberately absent from this list: restarting it would let an old handle
// name a new window.
void PlatformResetWindows() {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_mapWindows.clear();
    l_mapClasses.clear();
    l_mapQueues.clear();
    l_hCursor = Arrow();
    l_nDefaultHandled = 0;
    l_bActivateOnCreate = true;
    l_bCreateFails = false;
}

uint32_t PlatformDefWindowProcCount() { return l_nDefaultHandled; }

void PlatformSetActivateOnCreate(bool activate) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_bActivateOnCreate = activate;
}

void PlatformSetCreateWindowFails(bool fails) {
    std::lock_guard<std::mutex> lock(l_mutex);
    l_bCreateFails = fails;
}

void PlatformPostMessageAtPeek(HWND window, UINT message, WPARAM wParam, LPARAM lParam, uint32_t nthPeek) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w) return;
    SQueue& q = l_mapQueues[w->thread];
    // With 5 peeks done, nthPeek 2 gives 7, so the second peek from now delivers the message. An
    // nthPeek of 0 is raised to 1 and behaves like the next peek.
    q.scheduled.push_back(SScheduled{Message(window, message, wParam, lParam), q.peeks + std::max(nthPeek, 1u)});
}

void PlatformResizeWindow(HWND window, LONG clientWidth, LONG clientHeight) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w) return;
    // Adds the same frame that FitClient subtracts. A WS_OVERLAPPEDWINDOW at (100, 100) resized to
    // a client of 800 x 600 ends at right 100 + 8 + 800 + 8 = 916 and bottom 100 + 31 + 600 + 8 =
    // 739. No message is posted; a test that wants one posts it itself.
    const SFrame f = Frame(w->style, false);
    w->window.right = w->window.left + f.left + clientWidth + f.right;
    w->window.bottom = w->window.top + f.top + clientHeight + f.bottom;
    FitClient(*w);
}

bool PlatformWindowInfo(HWND window, SPlatformWindowInfo* info) {
    std::lock_guard<std::mutex> lock(l_mutex);
    SWindow* w = Find(window);
    if (!w || !info) return false;
    info->caption = w->caption;
    info->style = w->style;
    info->visible = (w->style & WS_VISIBLE) != 0;
    info->window = w->window;
    info->client = RECT{0, 0, w->clientWidth, w->clientHeight};
    info->procedure = w->procedure;
    // The class is looked up at the time of the query, so the cursor reported includes a change
    // made through SetClassLongPtrA, while the procedure is the window's own copy.
    auto c = l_mapClasses.find(w->className);
    info->className = c == l_mapClasses.end() ? "" : c->second.name;
    info->icon = c == l_mapClasses.end() ? nullptr : c->second.icon;
    info->cursor = c == l_mapClasses.end() ? nullptr : c->second.cursor;
    info->thread = w->thread;
    return true;
}

HCURSOR PlatformCurrentCursor() {
    std::lock_guard<std::mutex> lock(l_mutex);
    return l_hCursor;
}
