// The window interface that the engine calls: window classes, windows and their life,
// rectangles, styles and captions, the cursor shape, and the message queue.
//
// Headless: a window is an entry in a registry of handles, with the class, style,
// rectangles and caption it was given; nothing is drawn. Handles are never reused, so a
// destroyed window's handle stays invalid for the rest of the process. Each thread has a
// message queue of its own: a message posted to a window goes to the queue of the thread
// that created the window, and only that thread takes it out. The queue never makes up
// messages of its own (no WM_PAINT, no timers); tests post what a user would do
// (windowscript.h).
#pragma once

#include "platform/os/resources.h"
#include "platform/wintypes.h"

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
typedef WORD ATOM;

// Messages.
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_SETCURSOR 0x0020u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_SYSCOMMAND 0x0112u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_ENTERSIZEMOVE 0x0231u
#define WM_EXITSIZEMOVE 0x0232u

// System commands (wParam of WM_SYSCOMMAND; the low four bits are the system's own).
#define SC_SCREENSAVE 0xF140u
#define SC_MONITORPOWER 0xF170u

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define CW_USEDEFAULT (static_cast<INT>(0x80000000u))

// Indices of GetWindowLongA/SetWindowLongA and SetClassLongPtrA.
#define GWL_STYLE (-16)
#define GCL_HCURSOR (-12)

#define SW_HIDE 0
#define SW_SHOW 5

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define IDC_ARROW MAKEINTRESOURCEA(32512)
// The resource type of an icon.
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Registers a window class under its name (compared ignoring ASCII case). 0 when a class
// of that name exists already, which stays usable; also 0 without a name.
ATOM RegisterClassA(const WNDCLASSA* wndClass);

// The module's icon resource (RT_GROUP_ICON) of that name or number; null when the
// module has none.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// A system cursor (instance null, a number such as IDC_ARROW); null for anything else.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Widens a client rectangle to the window rectangle of the style: a thick frame of 8
// pixels, a thin border of 1, a caption of 23 and a menu of 20. A popup without border
// or caption has no frame.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// Creates a window of a registered class on the calling thread, whose queue then takes
// its messages. CW_USEDEFAULT as x puts the window at (100, 100); as width, gives it
// 640 x 480. A WS_VISIBLE window becomes the foreground window at once: its procedure
// gets WM_ACTIVATEAPP (wParam 1) before the call returns, as Windows does for the first
// window of a program. Null for an unknown class.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y, INT width,
                     INT height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);

// TRUE while the handle names a window that exists.
BOOL IsWindow(HWND window);

// Destroys the window: its procedure gets WM_DESTROY before the call returns, then the
// handle is gone. FALSE (and nothing happens) for a null, destroyed or unknown handle,
// and from a thread other than the window's.
BOOL DestroyWindow(HWND window);

// The style (GWL_STYLE); 0 for an unknown window or index. Setting returns the old one.
// A new style does not move the frame: the rectangles stay until the window is moved.
LONG GetWindowLongA(HWND window, INT index);
LONG SetWindowLongA(HWND window, INT index, LONG value);
// The class cursor (GCL_HCURSOR) of the window's class; returns the old one.
ULONG_PTR SetClassLongPtrA(HWND window, INT index, LONG_PTR value);

// The window rectangle in screen coordinates, the client rectangle from (0, 0).
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// SW_SHOW or SW_HIDE; returns whether the window was visible before.
BOOL ShowWindow(HWND window, INT command);
// Gives the window its outer position and size; the client follows the frame.
BOOL MoveWindow(HWND window, INT x, INT y, INT width, INT height, BOOL repaint);
BOOL SetWindowTextA(HWND window, LPCSTR text);

// Makes the cursor the current one (null hides it) and returns the one it replaces. The
// arrow is current at start.
HCURSOR SetCursor(HCURSOR cursor);

// The default handling: WM_CLOSE destroys the window; every message gives 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT with the exit code to the calling thread's queue. It comes out of the
// queue after every other message posted to it.
void PostQuitMessage(INT exitCode);

// Queues the message for the window's thread; a null window posts to the calling
// thread. May be called from any thread. FALSE for a window that does not exist.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes (PM_REMOVE) or reads the calling thread's next message without waiting: FALSE
// when none is queued. A window and a range other than 0, 0 limit what is looked at;
// WM_QUIT comes only with a null window, but whatever the range.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Does nothing: the headless keyboard sends no character messages. FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window and returns its result; 0 when the window
// does not exist (a thread message such as WM_QUIT).
LRESULT DispatchMessageA(const MSG* msg);
