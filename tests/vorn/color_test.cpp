/*
 * Pins down how a colour lies in memory and how float channels become bytes. The cases check the
 * single channels and, through AsU32, the whole word, so a swapped channel order shows up even
 * where the fields read back correctly.
 */
#include "vorn/types3d/types3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/littleendian.h"

namespace {

uint32_t AsU32(const CColor& c) {
    static_assert(sizeof(CColor) == 4, "");
    return LoadLittleEndian32(&c);
}

TEST(Color, ByteOrderIsBgraSoTheWordIsAarrggbb) {
    EXPECT_EQ(AsU32(CColor()), 0u);
    const CColor c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.g, 0x22);
    EXPECT_EQ(c.b, 0x33);
    EXPECT_EQ(c.a, 0x44);
    // The bytes in memory are 33 22 11 44, and the last is the word's highest.
    EXPECT_EQ(AsU32(c), 0x44112233u);
}

// A channel is clamped to 0 to 1, multiplied by 255 and cut off: 0.5 gives 127.5, so 127. NaN
// becomes 0.
TEST(Color, SetClampsScalesAndTruncates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float channel;
        uint8_t byte;
    } cases[] = {
        {1.0f, 255}, {0.5f, 127}, {0.0f, 0},    {2.0f, 255}, {-0.5f, 0},  {0.999f, 254},
        {0.2f, 51},  {0.1f, 25},  {1.0f / 255, 1}, {inf, 255}, {-inf, 0}, {nan, 0},
    };
    for (const Case& k : cases) {
        const CColor c(CVector4(k.channel, k.channel, k.channel, k.channel));
        EXPECT_EQ(c.r, k.byte) << k.channel;
        EXPECT_EQ(c.g, k.byte) << k.channel;
        EXPECT_EQ(c.b, k.byte) << k.channel;
        EXPECT_EQ(c.a, k.byte) << k.channel;
    }

    CColor c;
    c.Set(CVector4(1, 0.5f, 0, 2));  // x red, y green, z blue, w alpha
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 127);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(AsU32(c), 0xFFFF7F00u);
}

}  // namespace
