#include <gtest/gtest.h>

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
