// Little-endian fields: the bytes in memory against the values, both directions.
#include "platform/littleendian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Compares raw bytes as well as loaded values. A store and a load that both used the wrong order
// would still agree with each other, and only the bytes would show it.
TEST(LittleEndian, FieldsHaveTheirLowByteFirst) {
    uint8_t b[4] = {};
    StoreLittleEndian16(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(LoadLittleEndian16(b), 0x1234);

    StoreLittleEndian32(b, 0x89ABCDEFu);
    const uint8_t expected[4] = {0xEF, 0xCD, 0xAB, 0x89};
    EXPECT_EQ(std::memcmp(b, expected, 4), 0);
    EXPECT_EQ(LoadLittleEndian32(b), 0x89ABCDEFu);

    // 1.0f is 0x3F800000.
    StoreLittleEndianF32(b, 1.0f);
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::memcmp(b, one, 4), 0);
    EXPECT_EQ(LoadLittleEndianF32(one), 1.0f);
}

// The patterns cover both zeros, the smallest denormal, both infinities, a NaN with a payload and
// an ordinary negative number. Results are compared as bits, because a NaN never equals itself and
// -0.0f equals 0.0f.
TEST(LittleEndian, FloatsKeepEveryBit) {
    for (uint32_t bits : {0x00000000u, 0x80000000u, 0x00000001u, 0x7F800000u, 0xFF800000u, 0x7FC00001u, 0xBF8CCCCDu}) {
        float f;
        std::memcpy(&f, &bits, 4);
        uint8_t b[4];
        StoreLittleEndianF32(b, f);
        EXPECT_EQ(LoadLittleEndian32(b), bits);
        const float back = LoadLittleEndianF32(b);
        EXPECT_EQ(std::memcmp(&back, &bits, 4), 0) << std::hex << bits;
    }
}

TEST(LittleEndian, RawFileValuesTurnIntoHostOrder) {
    // The bytes as they are in a file, copied raw into a value.
    const uint8_t file[4] = {0x01, 0x02, 0x03, 0x84};
    uint16_t u16;
    uint32_t u32;
    int32_t i32;
    std::memcpy(&u16, file, 2);
    std::memcpy(&u32, file, 4);
    std::memcpy(&i32, file, 4);
    EXPECT_EQ(FromLittleEndian(u16), 0x0201);
    EXPECT_EQ(FromLittleEndian(u32), 0x84030201u);
    EXPECT_EQ(FromLittleEndian(i32), static_cast<int32_t>(0x84030201u));
}

}  // namespace
