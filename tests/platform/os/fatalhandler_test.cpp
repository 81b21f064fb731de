// The fatal handler lets a harness take over the end of the process after a report.
#include <gtest/gtest.h>

#include <csetjmp>

#include "platform/os/system.h"

namespace {

std::jmp_buf g_sJump;
int g_nHandlerCalls = 0;

// The longjmp leaves PlatformFatalExit unfinished and resumes at the setjmp, so g_sJump must hold
// a frame that is still active.
void JumpBack() {
    ++g_nHandlerCalls;
    std::longjmp(g_sJump, 1);
}

void CountAndReturn() { ++g_nHandlerCalls; }

}  // namespace

TEST(PlatformFatalHandler, HandlerThatJumpsTakesOverTheEnd) {
    g_nHandlerCalls = 0;
    PlatformSetFatalHandler(JumpBack);
    bool bReturned = false;
    if (setjmp(g_sJump) == 0)
        PlatformFatalExit();
    else
        bReturned = true;
    // Removed here because the jump buffer is dead once this test returns.
    PlatformSetFatalHandler(nullptr);
    EXPECT_TRUE(bReturned);
    EXPECT_EQ(g_nHandlerCalls, 1);
}

TEST(PlatformFatalHandlerDeathTest, HandlerThatReturnsStillEndsTheProcess) {
    // The block runs in a child process, so the handler set there never reaches the parent. The
    // predicate accepts a signal or a nonzero exit code, whichever ends the child.
    EXPECT_EXIT(
        {
            PlatformSetFatalHandler(CountAndReturn);
            PlatformFatalExit();
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}

TEST(PlatformFatalHandlerDeathTest, RemovedHandlerIsNotCalled) {
    PlatformSetFatalHandler(JumpBack);
    PlatformSetFatalHandler(nullptr);
    EXPECT_EXIT(PlatformFatalExit(), [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}
