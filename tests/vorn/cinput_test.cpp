#include <gtest/gtest.h>

#include <cstring>

#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"
#include "vorn/cinput.h"
#include "vorn/directx/vorndx.h"

namespace {

// Letter keys as table indices.
const uint8_t KEY_A = 'A', KEY_D = 'D', KEY_E = 'E', KEY_S = 'S', KEY_W = 'W';

// Every key up, the tables cleared and a main window to close.
class InputTest : public testing::Test {
protected:
    void SetUp() override {
        PlatformResetInput();
        g_cInput = CInput();
        l_nLastPressed = 0;
        m_hSavedWnd = g_sDx.hWnd;
        g_sDx.hWnd = PlatformCreateTestWindow();
    }
    void TearDown() override {
        DestroyWindow(g_sDx.hWnd);
        g_sDx.hWnd = m_hSavedWnd;
        PlatformResetInput();
        g_cInput = CInput();
    }

    // What the queries say about a key: down, changed, pressed, released.
    static std::string Query(uint8_t key) {
        std::string s;
        s += g_cInput.IsDown(key) ? 'D' : '-';
        s += g_cInput.HasChanged(key) ? 'C' : '-';
        s += g_cInput.WasPressed(key) ? 'P' : '-';
        s += g_cInput.WasReleased(key) ? 'R' : '-';
        return s;
    }

    HWND m_hSavedWnd = nullptr;
};

TEST_F(InputTest, PressHoldAndReleaseOverThreeUpdates) {
    PlatformSetKeyDown('W', true);
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "DCP-");
    EXPECT_EQ(g_cInput.GetLastPressed(), 'W');
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "D---");
    EXPECT_EQ(g_cInput.GetLastPressed(), 0);
    PlatformSetKeyDown('W', false);
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "-C-R");
    EXPECT_EQ(g_cInput.GetLastPressed(), 0);
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "----");
}

TEST_F(InputTest, PressAndReleaseBetweenUpdatesLeavesNoTrace) {
    g_cInput.Update();
    PlatformSetKeyDown('A', true);
    l_arrKeyDown[KEY_A] = 1;  // the window procedure's key-down
    PlatformSetKeyDown('A', false);
    l_arrKeyDown[KEY_A] = 0;
    g_cInput.Update();
    EXPECT_EQ(Query('A'), "----");
    EXPECT_EQ(l_arrKeyPrev[KEY_A], 0);
    EXPECT_EQ(l_arrKeyChanged[KEY_A], 0);
}

TEST_F(InputTest, HighestKeyGoingDownInOneUpdateIsTheLastPressed) {
    PlatformSetKeyDown(VK_RETURN, true);
    PlatformSetKeyDown(VK_SPACE, true);
    g_cInput.Update();
    EXPECT_EQ(g_cInput.GetLastPressed(), VK_SPACE);
    EXPECT_TRUE(g_cInput.WasPressed(VK_RETURN));
    // Only the high bit counts as down.
    PlatformSetKeyDown(VK_SPACE, false);
    g_cInput.Update();
    EXPECT_EQ(g_cInput.GetLastPressed(), 0);
    EXPECT_TRUE(g_cInput.IsDown(VK_RETURN));
}

TEST_F(InputTest, BlockedKeyIsFreeAfterTheSecondUpdate) {
    PlatformSetKeyDown('W', true);
    g_cInput.Update();
    g_cInput.Block('W');
    EXPECT_EQ(Query('W'), "----");
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "----");
    g_cInput.Update();
    // Down again, but the unblocking is no press.
    EXPECT_EQ(Query('W'), "D---");
    EXPECT_EQ(l_arrKeyBlock[KEY_W], 0);
}

TEST_F(InputTest, MessagesBetweenUpdatesChangeOnlyTheDownState) {
    g_cInput.Update();
    l_arrKeyDown[KEY_S] = 1;
    EXPECT_EQ(Query('S'), "D---");
    // A key-up after the update that saw the key go down reads as a release.
    PlatformSetKeyDown('D', true);
    g_cInput.Update();
    l_arrKeyDown[KEY_D] = 0;
    EXPECT_EQ(Query('D'), "-C-R");
    EXPECT_EQ(l_arrKeyPrev[KEY_D], 1);
    // The next update reads the keyboard state over the messages: D was held all along,
    // and S, which no update saw down, leaves no trace.
    g_cInput.Update();
    EXPECT_EQ(Query('D'), "D---");
    EXPECT_EQ(Query('S'), "----");
}

TEST_F(InputTest, FailedReadKeepsTheDownStatesAndCountsBlocksDown) {
    PlatformSetKeyDown('W', true);
    g_cInput.Update();
    g_cInput.Block('W');
    PlatformSetKeyDown('W', false);
    PlatformSetKeyDown('E', true);
    PlatformSetKeyboardStateFails(true);
    g_cInput.Update();
    EXPECT_EQ(l_arrKeyDown[KEY_W], 1);
    EXPECT_EQ(l_arrKeyDown[KEY_E], 0);
    EXPECT_EQ(l_arrKeyBlock[KEY_W], 1);
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "D---");
    PlatformSetKeyboardStateFails(false);
    g_cInput.Update();
    EXPECT_EQ(Query('W'), "-C-R");
    EXPECT_EQ(Query('E'), "DCP-");
}

TEST_F(InputTest, AltF4DestroysTheMainWindowOnceAndKeepsAsking) {
    const uint32_t destroyed = PlatformWindowDestroyCount();
    PlatformSetKeyDown(VK_MENU, true);
    g_cInput.Update();
    EXPECT_TRUE(IsWindow(g_sDx.hWnd));
    // Blocks do not hold the window open.
    g_cInput.Block(VK_F4);
    PlatformSetKeyDown(VK_F4, true);
    g_cInput.Update();
    EXPECT_FALSE(IsWindow(g_sDx.hWnd));
    g_cInput.Update();
    g_cInput.Update();
    EXPECT_EQ(PlatformWindowDestroyCount(), destroyed + 1);
    // With no window at all the update still runs.
    const HWND closed = g_sDx.hWnd;
    g_sDx.hWnd = nullptr;
    g_cInput.Update();
    g_sDx.hWnd = closed;
    EXPECT_EQ(PlatformWindowDestroyCount(), destroyed + 1);
}

TEST(InputState, StartsWithEverythingClear) {
    for (uint8_t* table : {l_arrKeyDown, l_arrKeyPrev, l_arrKeyChanged, l_arrKeyBlock}) std::memset(table, 1, 256);
    const CInput input;
    EXPECT_EQ(input.m_fMouseX, 0.0f);
    EXPECT_EQ(input.m_fMouseY, 0.0f);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(l_arrKeyDown[k] | l_arrKeyPrev[k] | l_arrKeyChanged[k] | l_arrKeyBlock[k], 0) << k;
}

}  // namespace
