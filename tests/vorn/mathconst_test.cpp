#include "vorn/types3d/types3d.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/os/random.h"

namespace {

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Read by a module initialiser: the constants must already hold their values then.
const float g_fEarlyTwoPi = TWO_PI;

TEST(MathConst, BitPatterns) {
    EXPECT_EQ(Bits(EPSILON), 0x38D1B717u);
    EXPECT_EQ(Bits(EPSILON_SQ), 0x322BCC76u);
    EXPECT_EQ(Bits(PI), 0x40490FDBu);
    EXPECT_EQ(Bits(TWO_PI), 0x40C90FDBu);
    EXPECT_EQ(Bits(HALF_PI), 0x3FC90FDBu);
    EXPECT_EQ(Bits(g_fEarlyTwoPi), 0x40C90FDBu);
}

TEST(MathConst, MinMaxClampTies) {
    EXPECT_EQ(Min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Min(2.0f, 1.0f), 1.0f);
    EXPECT_TRUE(std::signbit(Min(0.0f, -0.0f)));  // tie: the second
    EXPECT_FALSE(std::signbit(Min(-0.0f, 0.0f)));
    EXPECT_EQ(Max(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(Max(2.0f, 1.0f), 2.0f);
    EXPECT_TRUE(std::signbit(Max(0.0f, -0.0f)));  // tie: the second
    EXPECT_FALSE(std::signbit(Max(-0.0f, 0.0f)));

    // Integers compare as integers, with no trip through float.
    EXPECT_EQ(Min(16777217u, 16777216u), 16777216u);
    EXPECT_EQ(Min(16777216, 16777217), 16777216);
    EXPECT_EQ(Min(-3, 2), -3);
    EXPECT_EQ(Min(int64_t{1} << 40, int64_t{3}), 3);

    EXPECT_EQ(Clamp(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(2.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_TRUE(std::isnan(Clamp(std::nanf(""), 0.0f, 1.0f)));
    // The low bound is tested first.
    EXPECT_EQ(Clamp(0.5f, 1.0f, 0.0f), 1.0f);
    // Both tests are strict: a value equal to a bound is returned itself (seen in the sign
    // of a zero), not the bound.
    EXPECT_TRUE(std::signbit(Clamp(-0.0f, 0.0f, 1.0f)));
    EXPECT_FALSE(std::signbit(Clamp(0.0f, -1.0f, -0.0f)));
}

TEST(MathConst, FModPositive) {
    EXPECT_EQ(FModPositive(-1.0f, TWO_PI), TWO_PI - 1.0f);
    EXPECT_EQ(FModPositive(7.0f, TWO_PI), 7.0f - TWO_PI);
    EXPECT_EQ(FModPositive(1.0f, TWO_PI), 1.0f);
    EXPECT_EQ(FModPositive(-7.0f, TWO_PI), (-7.0f + TWO_PI) + TWO_PI);
    // The shift depends on x, not on the remainder: -2 pi leaves -0, which becomes 2 pi.
    EXPECT_EQ(FModPositive(-TWO_PI, TWO_PI), TWO_PI);
    EXPECT_EQ(FModPositive(-0.0f, TWO_PI), -0.0f);
}

TEST(MathConst, RandomIntIsLoPlusDrawModuloSpan) {
    struct Case {
        int32_t lo, hi;
    } cases[] = {{0, 1}, {10, 15}, {-5, -1}, {-3, 3}, {0, 32767}, {0, 99999}, {INT_MIN, INT_MAX}, {INT_MIN, 0},
                 {0, INT_MAX}, {INT_MAX - 1, INT_MAX}};
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 77u, 123456u}) {
            PlatformSRand(seed);
            int64_t draws[8];
            for (int64_t& d : draws) d = PlatformRand();
            PlatformSRand(seed);
            const int64_t span = int64_t{c.hi} - c.lo + 1;
            for (int64_t d : draws) {
                const int32_t v = RandomInt(c.lo, c.hi);
                EXPECT_EQ(v, c.lo + d % span) << c.lo << ".." << c.hi;
                EXPECT_GE(v, c.lo);
                EXPECT_LE(v, c.hi);
            }
        }
    }
}

TEST(MathConst, RandomIntEmptyRangeDrawsNothing) {
    PlatformSRand(9);
    const int32_t first = PlatformRand();
    PlatformSRand(9);
    EXPECT_EQ(RandomInt(5, 5), 5);
    EXPECT_EQ(RandomInt(5, 2), 5);
    EXPECT_EQ(RandomInt(INT_MAX, INT_MIN), INT_MAX);
    EXPECT_EQ(PlatformRand(), first);
}

TEST(MathConst, RandomIntReachesEveryValueOfASmallRange) {
    PlatformSRand(4);
    int seen[6] = {};
    for (int i = 0; i < 600; ++i) {
        const int32_t v = RandomInt(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 3);
        ++seen[v + 2];
    }
    for (int n : seen) EXPECT_GT(n, 50);
}

}  // namespace
