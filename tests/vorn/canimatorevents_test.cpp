/*
 * Fills and drains the ring of animator events in g_pcAnimatorEvents: values come out in the order
 * they went in, through 256 slots whose indexes wrap to 0. The read and write indexes are equal
 * both in a full and in an empty ring, so the count has to tell the two apart.
 */
#include "vorn/canimatorevents.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

namespace {

// A ring of the case's own in g_pcAnimatorEvents; the previous one is put back.
class AnimatorEventsTest : public testing::Test {
protected:
    // Create keeps a ring that is already there, so the pointer has to be null first for the test
    // to get a new one.
    void SetUp() override {
        m_pSaved = g_pcAnimatorEvents;
        g_pcAnimatorEvents = nullptr;
        CAnimatorEvents::Create();
    }
    void TearDown() override {
        // Destroy acts on the global pointer, so it has to come before the saved ring is put back.
        CAnimatorEvents::Destroy();
        g_pcAnimatorEvents = m_pSaved;
    }
    static void PushRange(uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) g_pcAnimatorEvents->Push(first + i);
    }
    static void ExpectPopRange(uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(g_pcAnimatorEvents->Pop(), first + i) << "pop " << i;
    }

    CScopedConsole m_cConsole;
    CAnimatorEvents* m_pSaved = nullptr;
};
using AnimatorEventsDeathTest = AnimatorEventsTest;

TEST_F(AnimatorEventsTest, FullRingPopsInOrder) {
    CAnimatorEvents& ring = *g_pcAnimatorEvents;
    EXPECT_TRUE(ring.IsEmpty());
    PushRange(1000, 256);
    EXPECT_EQ(ring.m_nCount, 256);
    EXPECT_EQ(ring.m_nWrite, 0);  // 256 slots: the write index is back at the start
    EXPECT_FALSE(ring.IsEmpty());
    ExpectPopRange(1000, 256);
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.m_nRead, 0);
}

TEST_F(AnimatorEventsTest, PushesWrapPastTheLastSlot) {
    CAnimatorEvents& ring = *g_pcAnimatorEvents;
    PushRange(0, 200);
    ExpectPopRange(0, 200);
    PushRange(500, 100);
    EXPECT_EQ(ring.m_nWrite, 44);  // (200 + 100) mod 256
    EXPECT_EQ(ring.m_nRead, 200);
    // Slots 200 to 255 take the first 56 values, 500 to 555, so slot 0 gets 556.
    EXPECT_EQ(ring.m_aEvents[0], 556u);
    ExpectPopRange(500, 100);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST_F(AnimatorEventsTest, SecondCreateKeepsTheRingAndItsValues) {
    CAnimatorEvents* first = g_pcAnimatorEvents;
    PushRange(7, 3);
    CAnimatorEvents::Create();
    EXPECT_EQ(g_pcAnimatorEvents, first);
    ExpectPopRange(7, 3);
    CAnimatorEvents::Destroy();
    EXPECT_EQ(g_pcAnimatorEvents, nullptr);
    CAnimatorEvents::Destroy();  // nothing left to delete
    EXPECT_EQ(g_pcAnimatorEvents, nullptr);
}

TEST_F(AnimatorEventsDeathTest, OverflowAndEmptyAreReported) {
    PushRange(0, 256);
    // The push into the full ring runs in a child process, so the ring here still holds its 256
    // values when Clear empties it.
    EXPECT_DEATH(g_pcAnimatorEvents->Push(1), "> Out of memory *\n");
    g_pcAnimatorEvents->Clear();
    EXPECT_TRUE(g_pcAnimatorEvents->IsEmpty());
    EXPECT_EQ(g_pcAnimatorEvents->m_nWrite, 0);
    EXPECT_EQ(g_pcAnimatorEvents->m_nRead, 0);
    EXPECT_DEATH(g_pcAnimatorEvents->Pop(), "> Empty *\n");
}

}  // namespace
