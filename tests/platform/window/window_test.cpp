#include <gtest/gtest.h>

#include <cstring>

#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"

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
    EXPECT_EQ(PlatformWindowDestroyCount(), destroyed + 2);
}

class InputTest : public testing::Test {
protected:
    void SetUp() override { PlatformResetInput(); }
    void TearDown() override { PlatformResetInput(); }
};

TEST_F(InputTest, KeyboardStateHasTheHighBitOfEveryKeyDown) {
    PlatformSetKeyDown(VK_LBUTTON, true);
    PlatformSetKeyDown('W', true);
    PlatformSetKeyDown(255, true);
    PlatformSetKeyDown('W', false);
    BYTE state[256];
    std::memset(state, 0x33, sizeof(state));
    ASSERT_TRUE(GetKeyboardState(state));
    for (int k = 0; k < 256; ++k) EXPECT_EQ(state[k], k == VK_LBUTTON || k == 255 ? 0x80 : 0) << k;
}

TEST_F(InputTest, FailedReadsLeaveTheBufferAlone) {
    PlatformSetKeyDown(VK_SPACE, true);
    PlatformSetKeyboardStateFails(true);
    BYTE state[256];
    std::memset(state, 0x33, sizeof(state));
    EXPECT_FALSE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SPACE], 0x33);
    EXPECT_FALSE(GetKeyboardState(nullptr));

    PlatformMoveCursor(5, 6);
    PlatformSetCursorPosFails(true);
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
    PlatformMoveCursor(-20, 70000);
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, -20);
    EXPECT_EQ(point.y, 70000);
    EXPECT_EQ(PlatformCursorSetCount(), 0u);
    EXPECT_TRUE(SetCursorPos(3, 4));
    EXPECT_TRUE(SetCursorPos(3, 4));
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.y, 4);
    EXPECT_EQ(PlatformCursorSetCount(), 2u);
}
