// Fixtures of the animation suites: an animator-event ring and a frame timer of the
// case's own, the timer running on a millisecond clock that the case moves, and a
// folder with a file system over it for the animation files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/banwriter.h"
#include "tests/support/fixtures.h"
#include "vorn/canimatorevents.h"
#include "vorn/cframetimer.h"

// Replaces g_pcAnimatorEvents with a new ring for its lifetime.
class CScopedAnimatorEvents {
public:
    CScopedAnimatorEvents();
    ~CScopedAnimatorEvents();
    CScopedAnimatorEvents(const CScopedAnimatorEvents&) = delete;
    CScopedAnimatorEvents& operator=(const CScopedAnimatorEvents&) = delete;

    // Pops every value held, oldest first.
    static std::vector<uint32_t> Drain();

private:
    CAnimatorEvents* m_pSaved;
};

// Replaces g_pcFrameTimer with a new one on a clock that only Advance moves. The timer
// takes each reading as it is (the reference-device switch), so game time is exactly the
// milliseconds advanced, converted as the clock converts them.
class CScopedGameClock {
public:
    CScopedGameClock();
    ~CScopedGameClock();
    CScopedGameClock(const CScopedGameClock&) = delete;
    CScopedGameClock& operator=(const CScopedGameClock&) = delete;

    // Moves the clock on and runs one frame-timer update.
    void Advance(uint32_t milliseconds);

private:
    CFrameTimer* m_pSavedTimer;
    uint8_t m_bSavedRefDevice;
};

// A temporary folder with a file system over it, a console, an event ring and a game
// clock of the case's own.
class CAnimationTest : public CVfsFolderTest {
protected:
    // Writes the animation into the folder under the name.
    void WriteAnimation(const SBanAnimation& animation, const std::string& name = "anim.ban") {
        ASSERT_TRUE(WriteBanFile(Path(name), animation));
    }

    CScopedConsole m_cConsole;
    CScopedAnimatorEvents m_cEvents;
    CScopedGameClock m_cClock;
};
