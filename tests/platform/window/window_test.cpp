#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"

// The counters belong to the process, so the checks measure how far they have moved and not what
// they hold.
TEST(WindowRegistry, WindowLivesUntilDestroyedOnce) {
    const uint32_t live = PlatformLiveWindowCount();
    const uint32_t destroyed = PlatformWindowDestroyCount();
    HWND window = PlatformCreateTestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(PlatformLiveWindowCount(), live + 1);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    // A second destroy of the same handle is refused and not counted.
    EXPECT_FALSE(DestroyWindow(window));
    // The refused second destroy leaves the count one higher, not two.
    EXPECT_EQ(PlatformWindowDestroyCount(), destroyed + 1);
    EXPECT_EQ(PlatformLiveWindowCount(), live);
}

TEST(WindowRegistry, NullAndStaleHandlesNameNoWindow) {
    const uint32_t destroyed = PlatformWindowDestroyCount();
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(DestroyWindow(nullptr));

    HWND first = PlatformCreateTestWindow();
    ASSERT_TRUE(DestroyWindow(first));
    // Handles are never reused: the next window gets a new one, and the old stays dead.
    HWND second = PlatformCreateTestWindow();
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(second));
    EXPECT_TRUE(DestroyWindow(second));
    // Two windows were destroyed; the calls with null and the look at the stale handle add
    // nothing.
    EXPECT_EQ(PlatformWindowDestroyCount(), destroyed + 2);
}

// Reset before and after, because keys held, the cursor position and the forced failures would
// otherwise reach other tests.
class InputTest : public testing::Test {
protected:
    void SetUp() override { PlatformResetInput(); }
    void TearDown() override { PlatformResetInput(); }
};

TEST_F(InputTest, KeyboardStateHasTheHighBitOfEveryKeyDown) {
    PlatformSetKeyDown(VK_LBUTTON, true);
    PlatformSetKeyDown('W', true);
    PlatformSetKeyDown(255, true);
    // Released again, so 'W' must read as up. The two keys still down lie near the two ends of the
    // table.
    PlatformSetKeyDown('W', false);
    BYTE state[256];
    // 0x33 is neither of the expected values 0 and 0x80, so an entry left unwritten is noticed.
    std::memset(state, 0x33, sizeof(state));
    ASSERT_TRUE(GetKeyboardState(state));
    for (int k = 0; k < 256; ++k) EXPECT_EQ(state[k], k == VK_LBUTTON || k == 255 ? 0x80 : 0) << k;
}

TEST_F(InputTest, FailedReadsLeaveTheBufferAlone) {
    PlatformSetKeyDown(VK_SPACE, true);
    // A forced failure must not write even the entry of a key that is down.
    PlatformSetKeyboardStateFails(true);
    BYTE state[256];
    std::memset(state, 0x33, sizeof(state));
    EXPECT_FALSE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SPACE], 0x33);
    EXPECT_FALSE(GetKeyboardState(nullptr));

    PlatformMoveCursor(5, 6);
    PlatformSetCursorPosFails(true);
    // Differs from the real position 5, 6, so any write on failure would show.
    POINT point = {-7, -8};
    EXPECT_FALSE(GetCursorPos(&point));
    EXPECT_EQ(point.x, -7);
    EXPECT_EQ(point.y, -8);
}

TEST_F(InputTest, CursorMovesByUserAndByProgramAndCountsProgramSets) {
    POINT point;
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 0);
    // One coordinate is negative and one is too large for 16 bits, so both must be kept at full
    // width and not cut to the edges of a screen.
    PlatformMoveCursor(-20, 70000);
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, -20);
    EXPECT_EQ(point.y, 70000);
    // Movement by the user does not count as a set by the program.
    EXPECT_EQ(PlatformCursorSetCount(), 0u);
    EXPECT_TRUE(SetCursorPos(3, 4));
    // Setting the same place again counts too: the counter follows calls, not changes.
    EXPECT_TRUE(SetCursorPos(3, 4));
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.y, 4);
    EXPECT_EQ(PlatformCursorSetCount(), 2u);
}

namespace {

// One call of the procedure with its arguments as they came in.
struct SReceived {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<SReceived> s_aReceived;
// What RecordingProc returns, so a test can follow the value through the dispatch.
LRESULT s_nResult = 0;
// A window that s_fnOnMessage acts on while its procedure runs.
void (*s_fnOnMessage)(HWND, UINT) = nullptr;

// Records before it runs the hook. If the hook causes another message, the nested call then comes
// later in the list, as with WM_CLOSE followed by WM_DESTROY. The result is read last, so a hook
// may still change it.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    s_aReceived.push_back(SReceived{window, message, wParam, lParam});
    if (s_fnOnMessage) s_fnOnMessage(window, message);
    return s_nResult;
}

// Each case starts with no window, class or queued message, and leaves none.
class WindowTest : public testing::Test {
protected:
    // Clears the recorder together with the windows, as both are shared by all the tests here.
    void SetUp() override {
        PlatformResetWindows();
        s_aReceived.clear();
        s_nResult = 0;
        s_fnOnMessage = nullptr;
    }
    void TearDown() override {
        s_fnOnMessage = nullptr;
        PlatformResetWindows();
    }

    // Creation looks the class up by name, so this has to run before Create. A failed ASSERT
    // leaves only this function, not the test that called it.
    static void Register(const char* name = "Game Class") {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // The default size gives a client area of 800 by 600: the frame takes 8 on the left, right and
    // bottom and 31 at the top, so 800 + 16 = 816 and 600 + 39 = 639.
    static HWND Create(DWORD style = WS_OVERLAPPEDWINDOW, INT width = 816, INT height = 639) {
        return CreateWindowExA(0, "Game Class", "Title", style, CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr,
                               nullptr, nullptr, nullptr);
    }
    // The numbers of the messages that reached the procedure. Pump returns those taken from the
    // queue, and the two lists differ for sent messages, thread messages and the quit.
    static std::vector<UINT> Messages() {
        std::vector<UINT> messages;
        for (const SReceived& r : s_aReceived) messages.push_back(r.message);
        return messages;
    }
    // Takes and dispatches every queued message; the messages taken, in order.
    static std::vector<UINT> Pump() {
        std::vector<UINT> taken;
        MSG msg;
        // The peek returns false when nothing is waiting, so the loop ends without blocking. A
        // quit is taken like any other message and does not stop it.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(msg.message);
            DispatchMessageA(&msg);
        }
        return taken;
    }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowTest, FramesOfTheStyles) {
    struct SCase {
        DWORD style;
        BOOL menu;
        RECT adjusted;
    };
    // Each row holds the outer rectangle for a client area of 800 by 600. The menu adds 20 at the
    // top, from -31 to -51. A popup without a border has no frame at all, and WS_CAPTION alone has
    // an edge of 1 with 23 more above it.
    const SCase cases[] = {
        {WS_OVERLAPPEDWINDOW, FALSE, {-8, -31, 808, 608}},
        {WS_OVERLAPPEDWINDOW | WS_VISIBLE, TRUE, {-8, -51, 808, 608}},
        {WS_POPUP | WS_VISIBLE | WS_SYSMENU, FALSE, {0, 0, 800, 600}},
        {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 801, 601}},
        {WS_CAPTION, FALSE, {-1, -24, 801, 601}},
    };
    for (const SCase& c : cases) {
        RECT rect = {0, 0, 800, 600};
        ASSERT_TRUE(AdjustWindowRect(&rect, c.style, c.menu));
        EXPECT_TRUE(SameRect(rect, c.adjusted)) << std::hex << c.style << " " << rect.left << " " << rect.top << " "
                                                << rect.right << " " << rect.bottom;
    }
    EXPECT_FALSE(AdjustWindowRect(nullptr, 0, FALSE));
}

TEST_F(WindowTest, ClassesAreSharedByNameInAnyCase) {
    Register();
    // Has no procedure of its own, so it would be noticed below if it took the place of the first
    // registration.
    WNDCLASSA again = {};
    again.lpszClassName = "GAME class";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(RegisterClassA(nullptr), 0);

    // A name that was never registered gives no window.
    EXPECT_EQ(CreateWindowExA(0, "Other", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    HWND window = CreateWindowExA(0, "game CLASS", "Title", WS_OVERLAPPEDWINDOW, 10, 20, 816, 639, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SPlatformWindowInfo info;
    ASSERT_TRUE(PlatformWindowInfo(window, &info));
    // The class of the first registration, with its procedure and cursor.
    EXPECT_EQ(info.className, "Game Class");
    EXPECT_EQ(info.procedure, &RecordingProc);
    EXPECT_EQ(info.cursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(info.caption, "Title");
    EXPECT_EQ(info.thread, std::this_thread::get_id());
    // Left and top plus the size: 10 + 816 = 826 and 20 + 639 = 659. The client rectangle starts
    // at 0, 0 whatever the window's place.
    EXPECT_TRUE(SameRect(info.window, RECT{10, 20, 826, 659}));
    EXPECT_TRUE(SameRect(info.client, RECT{0, 0, 800, 600}));
    EXPECT_FALSE(info.visible);

    // Stays on until the windows are reset, which TearDown does.
    PlatformSetCreateWindowFails(true);
    EXPECT_EQ(Create(), nullptr);
}

TEST_F(WindowTest, DefaultPlaceAndSize) {
    Register();
    HWND placed = Create();
    // A default width makes the height meaningless, so the 0 is ignored and the size becomes 640
    // by 480.
    HWND sized = Create(WS_POPUP, CW_USEDEFAULT, 0);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(placed, &rect));
    // The default place is 100, 100, and the size given is added to it: 100 + 816 = 916 and 100 +
    // 639 = 739.
    EXPECT_TRUE(SameRect(rect, RECT{100, 100, 916, 739}));
    ASSERT_TRUE(GetWindowRect(sized, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{100, 100, 740, 580}));
    ASSERT_TRUE(GetClientRect(sized, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 640, 480}));
}

TEST_F(WindowTest, AVisibleWindowIsActivatedWhileItIsCreated) {
    Register();
    HWND hidden = Create();
    EXPECT_TRUE(s_aReceived.empty());
    // The procedure runs inside the creation call, before the caller has the handle. It must
    // therefore take the window from its own argument.
    HWND shown = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(s_aReceived.size(), 1u);
    EXPECT_EQ(s_aReceived[0].window, shown);
    EXPECT_EQ(s_aReceived[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(s_aReceived[0].wParam, 1u);
    // Nothing was queued for it either.
    EXPECT_TRUE(Pump().empty());

    PlatformSetActivateOnCreate(false);
    Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Still the single message from before: with activation switched off, a visible window is
    // created in silence.
    EXPECT_EQ(s_aReceived.size(), 1u);
    EXPECT_NE(hidden, shown);
}

TEST_F(WindowTest, StyleCaptionPlaceAndClassCursor) {
    Register();
    HWND window = Create();
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_OVERLAPPEDWINDOW);
    // An index other than the style's reads as 0.
    EXPECT_EQ(GetWindowLongA(window, 0), 0);
    // Returns the style that was replaced, as SetCursor and SetClassLongPtrA return their old
    // values.
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(0x90080000u))),
              WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), 0x90080000u);

    // A new style leaves the rectangles; a move fits the client to the current frame.
    RECT rect;
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 800, 600}));
    // The new style has no frame, so the client area becomes the whole 640 by 480. With the frame
    // of the first style it would be 624 by 441.
    ASSERT_TRUE(MoveWindow(window, 0, 0, 640, 480, TRUE));
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 640, 480}));

    SPlatformWindowInfo info;
    ASSERT_TRUE(PlatformWindowInfo(window, &info));
    EXPECT_TRUE(info.visible);  // 0x90080000 holds WS_VISIBLE
    // The result tells whether the window was visible before the call: yes for the first, and no
    // for the second, which shows it again.
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));

    ASSERT_TRUE(SetWindowTextA(window, "60.00 fps"));
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Returns the cursor the class had. The change is seen through the window, since the cursor
    // belongs to its class.
    EXPECT_EQ(SetClassLongPtrA(window, GCL_HCURSOR, 0), reinterpret_cast<ULONG_PTR>(arrow));
    ASSERT_TRUE(PlatformWindowInfo(window, &info));
    EXPECT_EQ(info.caption, "60.00 fps");
    EXPECT_EQ(info.cursor, nullptr);

    // A user's drag keeps the top left corner.
    PlatformSetActivateOnCreate(false);
    HWND framed = Create();
    // The size given is that of the client area. With the frame the window measures 316 by 239, so
    // its far corner lies at 416, 339.
    PlatformResizeWindow(framed, 300, 200);
    ASSERT_TRUE(GetWindowRect(framed, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{100, 100, 416, 339}));
    ASSERT_TRUE(GetClientRect(framed, &rect));
    EXPECT_TRUE(SameRect(rect, RECT{0, 0, 300, 200}));

    // From here on the handle names nothing, and each call on it has to fail.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(GetClientRect(window, &rect));
    EXPECT_FALSE(SetWindowTextA(window, "x"));
    EXPECT_FALSE(PlatformWindowInfo(window, &info));
}

TEST_F(WindowTest, CursorsAndIcons) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // Loading the same cursor again gives the same handle, which lets the tests compare cursors by
    // handle.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)), arrow);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    // The system's cursors belong to the null module only; another module or a text name finds
    // none.
    EXPECT_EQ(LoadCursorA(reinterpret_cast<HINSTANCE>(0x1000), IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, "arrow"), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(102)), nullptr);
    const uint8_t icon[4] = {0, 0, 1, 0};
    // An icon exists only while a group icon resource is stored under its number, and LoadIconA
    // fails before the add and after the removal.
    PlatformAddResource(MAKEINTRESOURCEA(102), RT_GROUP_ICON, icon, sizeof(icon));
    const HICON loaded = LoadIconA(nullptr, MAKEINTRESOURCEA(102));
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, "#102"), loaded);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(103)), nullptr);
    EXPECT_TRUE(PlatformRemoveResource(MAKEINTRESOURCEA(102), RT_GROUP_ICON));
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(102)), nullptr);

    EXPECT_EQ(PlatformCurrentCursor(), arrow);
    // Each call returns the cursor set before it, so the results run one step behind: arrow, null,
    // null.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(SetCursor(nullptr), nullptr);
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(PlatformCurrentCursor(), arrow);
}

TEST_F(WindowTest, QueueKeepsOrderAndTheQuitComesLast) {
    Register();
    HWND window = Create();
    // Posted first but taken last: a quit waits until the posted messages are gone.
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, 'A', 0));
    ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, 0x00020001));
    // Without a window this is a message to the thread. It waits in the same queue and can be
    // taken, but no procedure receives it.
    ASSERT_TRUE(PostMessageA(nullptr, WM_KEYUP, 'A', 0));

    MSG msg;
    // Reading without removing, and looking only at one range or window.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The mouse message is found although the key message stands before it, and neither is
    // removed.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
    EXPECT_EQ(msg.lParam, 0x00020001);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    // Asking for one window leaves out the thread message, which has none.
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));
    // The quit is not reported here, even by its own number, while posted messages are still
    // waiting.
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    EXPECT_EQ(Pump(), (std::vector<UINT>{WM_KEYDOWN, WM_MOUSEMOVE, WM_KEYUP, WM_QUIT}));
    // The thread message and the quit reach no procedure.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_KEYDOWN, WM_MOUSEMOVE}));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    PostQuitMessage(7);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // The exit code given to PostQuitMessage arrives as wParam.
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
    // A handle that names no window is refused when posting, so nothing is queued for it.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x10000), WM_KEYDOWN, 0, 0));
}

TEST_F(WindowTest, AQuitIsTakenWhateverRangeIsAskedFor) {
    Register();
    HWND window = Create();
    ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, 0));
    PostQuitMessage(4);
    MSG msg;
    // Only messages of the range are looked at, but the quit always comes, after them.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    // WM_QUIT lies outside the range from WM_KEYDOWN to WM_KEYUP and is returned all the same.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
    // The quit is given once and then forgotten.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, DispatchHandsTheProcedureResultBack) {
    Register();
    HWND window = Create();
    s_nResult = 42;
    MSG msg = {};
    msg.hwnd = window;
    msg.message = WM_SETCURSOR;
    EXPECT_EQ(DispatchMessageA(&msg), 42);
    // With no window there is no procedure to call, so the result is 0 and not the 42 still set.
    msg.hwnd = nullptr;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(DispatchMessageA(nullptr), 0);
    EXPECT_FALSE(TranslateMessage(&msg));
    // Of the three dispatches only the first reached the procedure.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_SETCURSOR}));
}

TEST_F(WindowTest, DestroyingSendsWmDestroyOnceAndTheCloseMessageDestroys) {
    Register();
    HWND window = Create();
    // The procedure's own attempt to destroy the window again is refused.
    s_fnOnMessage = [](HWND w, UINT message) {
        // The default handling of WM_CLOSE destroys the window, so WM_DESTROY arrives while this
        // call is still running. The hook is a plain function pointer, which is why the lambda
        // captures nothing.
        if (message == WM_CLOSE) DefWindowProcA(w, message, 0, 0);
        if (message == WM_DESTROY) {
            // While WM_DESTROY is handled the handle still names the window, but its destruction
            // has begun and cannot be started again.
            EXPECT_TRUE(IsWindow(w));
            EXPECT_FALSE(DestroyWindow(w));
            PostQuitMessage(0);
        }
    };
    const uint32_t destroyed = PlatformWindowDestroyCount();
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    // WM_DESTROY is missing here because it is sent straight to the procedure and never queued.
    EXPECT_EQ(Pump(), (std::vector<UINT>{WM_CLOSE, WM_QUIT}));
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(PlatformWindowDestroyCount(), destroyed + 1);
    // Only WM_CLOSE is passed on to the default procedure; the hook keeps WM_DESTROY to itself.
    EXPECT_EQ(PlatformDefWindowProcCount(), 1u);
    // On a dead window the default procedure does nothing and returns 0, but the call is still
    // counted.
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(PlatformDefWindowProcCount(), 2u);
}

TEST_F(WindowTest, MessagesGoToTheQueueOfTheWindowsThread) {
    Register();
    HWND window = Create();
    // Both start at the value that fails the test, so the checks also prove that the thread stored
    // its results.
    bool otherSaw = true;
    BOOL otherDestroyed = TRUE;
    std::thread other([&] {
        EXPECT_TRUE(PostMessageA(window, WM_KEYDOWN, 'W', 0));
        MSG msg;
        // The message went to the queue of the thread that created the window, so the one that
        // posted it finds its own queue empty.
        otherSaw = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
        // Only the creating thread may destroy a window; the last line shows that it still can.
        otherDestroyed = DestroyWindow(window);
    });
    // The join makes both results safe to read here and ensures that the post came before the
    // pump.
    other.join();
    EXPECT_FALSE(otherSaw);
    EXPECT_FALSE(otherDestroyed);
    EXPECT_EQ(Pump(), (std::vector<UINT>{WM_KEYDOWN}));
    EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(WindowTest, ScheduledMessagesArriveAtTheirPeek) {
    Register();
    HWND window = Create();
    // The last argument is the number of the peek at which the message arrives. The first peek
    // brings WM_KEYDOWN, the second nothing and the third WM_ACTIVATEAPP, whatever the order of
    // scheduling.
    PlatformPostMessageAtPeek(window, WM_ACTIVATEAPP, 1, 0, 3);
    PlatformPostMessageAtPeek(window, WM_KEYDOWN, 'Q', 0, 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_ACTIVATEAPP);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, ResetForgetsWindowsClassesAndQueues) {
    Register();
    HWND window = Create();
    // Left in the queue on purpose, together with the quit, so the reset has something of each
    // kind to forget.
    PostMessageA(window, WM_KEYDOWN, 0, 0);
    PostQuitMessage(0);
    SetCursor(nullptr);
    PlatformSetCreateWindowFails(true);
    PlatformResetWindows();
    EXPECT_FALSE(IsWindow(window));
    // The reset drops the window without sending it WM_DESTROY.
    EXPECT_TRUE(s_aReceived.empty());
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(PlatformCurrentCursor(), LoadCursorA(nullptr, IDC_ARROW));
    // Registering the name again succeeds only because the class was forgotten, and the creation
    // after it only because the forced failure was lifted.
    Register();
    EXPECT_NE(Create(), nullptr);
}

}  // namespace
