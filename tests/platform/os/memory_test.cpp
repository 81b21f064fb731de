/*
 * Exercises the aligned reallocation: contents carried over, alignment rounded up, and failure
 * that leaves the old block usable. Blocks come from malloc or from an earlier call, and std::free
 * releases them, so the function must stay compatible with the C heap. After a successful call
 * only the returned pointer may be used.
 */
#include "platform/os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/compiler.h"

namespace {

bool AlignedTo(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

TEST(PlatformMemoryTest, BlocksMoveWithTheirContentsToTheAlignment) {
    // From a plain malloc block, growing, then shrinking.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(40));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 40; ++i) block[i] = static_cast<uint8_t>(i + 1);
    void* grown = PlatformAlignedRealloc(block, 5000, 512);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AlignedTo(grown, 512));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<uint8_t*>(grown)[i], i + 1) << i;
    // Touches the last of the 5000 bytes, so a block that is too small shows up under a memory
    // checker.
    static_cast<uint8_t*>(grown)[4999] = 0xEE;

    void* shrunk = PlatformAlignedRealloc(grown, 16, 32);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(AlignedTo(shrunk, 32));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(static_cast<uint8_t*>(shrunk)[i], i + 1) << i;
    EXPECT_EQ(PlatformAlignedRealloc(shrunk, 0, 32), nullptr);  // frees
}

TEST(PlatformMemoryTest, AlignmentIsRoundedUpToAPowerOfTwoOfAtLeastAPointer) {
    // An alignment of 0, 1 or 3 rises to the size of a pointer, 48 to 64, and 4097 to 8192, while
    // 4096 is already a power of two.
    struct Case {
        size_t alignment;
        size_t rounded;
    } cases[] = {{0, sizeof(void*)}, {1, sizeof(void*)}, {3, sizeof(void*)}, {48, 64}, {4096, 4096}, {4097, 8192}};
    for (const Case& c : cases) {
        void* p = PlatformAlignedRealloc(nullptr, 24, c.alignment);
        ASSERT_NE(p, nullptr) << c.alignment;
        EXPECT_TRUE(AlignedTo(p, c.rounded)) << c.alignment;
        std::free(p);
    }
}

TEST(PlatformMemoryTest, FailureLeavesTheBlockAsItWas) {
    char* block = static_cast<char*>(PlatformAlignedRealloc(nullptr, 8, 16));
    ASSERT_NE(block, nullptr);
    // Five bytes take the terminator along, which EXPECT_STREQ relies on below.
    std::memcpy(block, "kept", 5);
    // No power of two reaches this alignment.
    EXPECT_EQ(PlatformAlignedRealloc(block, 8, ~static_cast<size_t>(0)), nullptr);
    EXPECT_STREQ(block, "kept");
#if !PLATFORM_ADDRESS_SANITIZER  // its allocator ends the process on a request this large
    EXPECT_EQ(PlatformAlignedRealloc(block, static_cast<size_t>(1) << 62, 16), nullptr);
    EXPECT_STREQ(block, "kept");
#endif
    std::free(block);
}

}  // namespace
