/*
 * Checks how CExtArray grows, what it keeps and how it ends the process on a bad index or size.
 * The cases read m_nCapacity, m_nGrow and m_pData directly, because Count() tells only how many
 * elements are in use. A full array grows by the step on Add, while SetSize goes to the size plus
 * the step once the size reaches the capacity. Clear gives up the block but keeps the step. The
 * death cases run the failing call in a child process and match the message it prints.
 */
#include "vorn/extarray.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/compiler.h"
#include "tests/support/fixtures.h"

namespace {

struct SRecord {
    int32_t a;
    float b;
    uint8_t c[20];
};

TEST(ExtArrayTest, AddGrowsLinearlyByTheStepAndKeepsValues) {
    CExtArray<int32_t> array;
    EXPECT_EQ(array.m_nGrow, 5u);
    EXPECT_EQ(array.m_nCapacity, 0u);
    EXPECT_EQ(array.m_pData, nullptr);
    // Capacity after each of 16 adds: 5, 5, ... then 10 at the 6th, 15 at the 11th, 20 at the 16th.
    for (int32_t i = 0; i < 16; ++i) {
        array.Add(i * 7 - 3);
        EXPECT_EQ(array.Count(), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(array.m_nCapacity, static_cast<uint32_t>((i / 5 + 1) * 5)) << "after add " << i + 1;
    }
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(array[i], static_cast<int32_t>(i) * 7 - 3);
}

TEST(ExtArrayTest, OwnersStepIsUsed) {
    CExtArray<SRecord> array(20);
    SRecord r{};
    r.a = 42;
    r.c[19] = 9;
    array.Add(r);
    EXPECT_EQ(array.m_nCapacity, 20u);
    EXPECT_EQ(array[0].a, 42);
    EXPECT_EQ(array[0].c[19], 9);
}

TEST(ExtArrayTest, AddOfOwnElementSurvivesTheReallocation) {
    CExtArray<SRecord> array(1);
    SRecord r{};
    r.a = 1234;
    r.b = 2.5f;
    array.Add(r);
    ASSERT_EQ(array.m_nCapacity, 1u);
    // With step 1 the array is full before each add, and array[0] is a reference into the block
    // being replaced, so its value must be taken before that block goes.
    for (int k = 0; k < 8; ++k) array.Add(array[0]);  // each add reallocates the block
    ASSERT_EQ(array.Count(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(array[i].a, 1234);
        EXPECT_EQ(array[i].b, 2.5f);
    }
}

TEST(ExtArrayTest, SetSizeGrowsToSizePlusStepAndNeverShrinks) {
    CExtArray<int32_t> array;
    array.SetSize(4);
    EXPECT_EQ(array.Count(), 4u);
    EXPECT_EQ(array.m_nCapacity, 9u);
    int32_t* block = array.m_pData;
    array.SetSize(0);
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(array.m_nCapacity, 9u);
    EXPECT_EQ(array.m_pData, block);

    CExtArray<int32_t> full;
    for (int32_t i = 0; i < 5; ++i) full.Add(i);
    ASSERT_EQ(full.m_nCapacity, 5u);
    full.SetSize(5);  // equal to the capacity: grows as well
    EXPECT_EQ(full.m_nCapacity, 10u);
    EXPECT_EQ(full.Count(), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(full[i], static_cast<int32_t>(i));
}

TEST(ExtArrayTest, ClearStartsAgainWithTheSameStep) {
    CExtArray<int32_t> array(3);
    for (int32_t i = 0; i < 7; ++i) array.Add(i);
    EXPECT_EQ(array.m_nCapacity, 9u);
    array.Clear();
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(array.m_nCapacity, 0u);
    EXPECT_EQ(array.m_pData, nullptr);
    EXPECT_EQ(array.m_nGrow, 3u);
    array.Add(11);
    EXPECT_EQ(array.m_nCapacity, 3u);
    EXPECT_EQ(array[0], 11);
}

TEST(ExtArrayTest, ArraysMadeWithNewGetTheDefaultStep) {
    CExtArray<int32_t>* cells = new CExtArray<int32_t>[4];
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cells[k].m_nGrow, 5u);
        EXPECT_EQ(cells[k].Count(), 0u);
    }
    cells[2].Add(5);
    EXPECT_EQ(cells[2][0], 5);
    delete[] cells;
}

TEST(ExtArrayTest, StepZeroStillMakesRoom) {
    CExtArray<int32_t> array(0);
    // Growing by a step of 0 alone would never make room. The capacity is not checked, only that
    // the elements fit and keep their values.
    for (int32_t i = 0; i < 3; ++i) array.Add(i);
    EXPECT_EQ(array.Count(), 3u);
    EXPECT_EQ(array[2], 2);
}

TEST(ExtArrayDeathTest, IndexAtOrPastTheCountIsReportedInBothBuilds) {
    CExtArray<int32_t> array;
    array.SetSize(2);  // capacity 7: indices 2 to 6 lie inside the block but past the count
    array[0] = 1;
    array[1] = 2;
    // The pattern is a regular expression: the space and star match any run of spaces before the
    // line end, not an asterisk.
    EXPECT_DEATH(array[2], "> Array index out of bounds *\n");
    EXPECT_DEATH(array[0xFFFFFFFFu], "> Array index out of bounds *\n");
    CExtArray<int32_t> empty;
    EXPECT_DEATH(empty[0], "> Array index out of bounds *\n");
    const CExtArray<int32_t>& view = array;
    EXPECT_DEATH(view[2], "> Array index out of bounds *\n");
}

TEST(ExtArrayDeathTest, CapacityOverflowIsOutOfMemory) {
    CExtArray<uint8_t> array;
    // In 32 bits 0xFFFFFFFF + 5 wraps to 4, and 0xFFFFFFF0 + 16 below wraps to 0. Unnoticed,
    // either would give a tiny block for a huge count.
    EXPECT_DEATH(array.SetSize(0xFFFFFFFFu), "> Out of memory! *\n");
    CExtArray<uint8_t> stepped(16);
    EXPECT_DEATH(stepped.SetSize(0xFFFFFFF0u), "> Out of memory! *\n");
}

TEST(ExtArrayDeathTest, FailedReallocationIsOutOfMemory) {
#if PLATFORM_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer ends the process itself on a huge allocation";
#else
    struct SHuge {
        uint8_t bytes[1 << 20];
    };
    CExtArray<SHuge> array;
    // 0x7FFFFFFF + 5 still fits in 32 bits, so unlike the overflow cases this one gets as far as
    // the allocation.
    EXPECT_DEATH(array.SetSize(0x7FFFFFFFu), "> Out of memory! *\n");  // about 2 PiB
#endif
}

}  // namespace
