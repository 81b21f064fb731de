/*
 * Checks the string, bit-count, angle and aligned-memory helpers with small tables of cases, and
 * where one exists against an independent reference such as std::bitset, std::strpbrk or
 * double-precision cosine. The tests share no state, so their order does not matter. Case folding
 * goes two ways here: the table and StrCopyUpper fold to upper case, while _stricmp orders text as
 * if folded to lower case. Blocks from StrDup and StrAssign belong to the caller, which releases
 * them with std::free.
 */
#include "vorn/utils.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vorn/types3d/mathconst.h"

namespace {

TEST(UtilsTest, UpperCaseTableChangesOnlyAsciiLowerCaseLetters) {
    for (int i = 0; i < 256; ++i) {
        // ASCII letter pairs lie 32 apart: 'a' is 97 and becomes 65.
        const int expected = (i >= 'a' && i <= 'z') ? i - 32 : i;
        EXPECT_EQ(g_aUpperCase[i], expected) << "byte " << i;
    }
}

TEST(UtilsTest, StrCopyUpperMapsThroughTheTableAndCounts) {
    char out[16];
    std::memset(out, 'x', sizeof(out));
    // The count leaves out the terminator. '{' (123) directly follows 'z' (122), so it catches a
    // range that is one too long.
    EXPECT_EQ(StrCopyUpper(out, "Abc_z{"), 6u);
    EXPECT_STREQ(out, "ABC_Z{");

    // Bytes 128 to 255 and the neighbours of the letter ranges stay as they are.
    const char high[] = {'\x80', '\xE9', '\xFF', '`', '@', '[', 'a', 0};
    // Where char is signed, '\x80' is -128; used as a table index without a cast to unsigned it
    // would read in front of the table.
    EXPECT_EQ(StrCopyUpper(out, high), 7u);
    EXPECT_EQ(std::string(out), std::string("\x80\xE9\xFF`@[A"));

    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(StrCopyUpper(out, ""), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'x');  // writes the terminator and nothing more
}

TEST(UtilsTest, StrEqualComparesBytesAndTerminator) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"name", "name", true},
        {"name", "NAME", false},
        {"NAME_1", "NAME_1", true},
        {"name", "name ", false},
        {"nam", "name", false},
        {"\xE9", "\xC9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(StrEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;

    // A text equals its upper-cased copy exactly when it has no lower-case letter.
    for (const char* text : {"Mixed", "UPPER_9", "lower", "", "{}[]"}) {
        char upper[32];
        StrCopyUpper(upper, text);
        // strpbrk gives null when the text has no lower-case letter: "UPPER_9" must equal its
        // copy, while "Mixed" must not because of its 'i'. An empty text counts as equal.
        EXPECT_EQ(StrEqual(text, upper), std::strpbrk(text, "abcdefghijklmnopqrstuvwxyz") == nullptr) << text;
    }
}

TEST(UtilsTest, StricmpIgnoresAsciiCaseOnly) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", "", 0},
        {"Sounds\\Boom.wav", "SOUNDS\\boom.WAV", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"\xE9", "\xC9", 1},        // only a to z fold
        {"_", "A", -1},              // letters fold to lower case: '_' sorts before 'a'
        {"[", "a", -1},
    };
    for (const auto& c : cases) {
        const int32_t r = _stricmp(c.a, c.b);
        // Only the sign is compared, so the size of the result stays free. '_' is 95, between 'Z'
        // (90) and 'a' (97): folding to upper case instead would turn the -1 for "_" against "A"
        // into 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(UtilsTest, StrDupAndStrAssignMakeOwnedCopies) {
    const char source[] = "texture";
    char* copy = StrDup(source);
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copy, "texture");
    std::free(copy);

    char* owned = nullptr;
    StrAssign(&owned, "first");  // null: allocates
    ASSERT_NE(owned, nullptr);
    EXPECT_STREQ(owned, "first");
    StrAssign(&owned, "a much longer second name");
    EXPECT_STREQ(owned, "a much longer second name");
    StrAssign(&owned, "");
    EXPECT_STREQ(owned, "");
    StrAssign(&owned, "again");
    // A source inside the owned string itself.
    StrAssign(&owned, owned + 2);
    // "again" from index 2 is "ain". The source lies in the block being replaced, so StrAssign
    // must not release or overwrite the old text before it has been copied.
    EXPECT_STREQ(owned, "ain");
    std::free(owned);
}

TEST(UtilsTest, NameKeyHoldsAnUpperCasedCopy) {
    const char name[] = "Bip01 Spine";
    CNameKey key(name);
    EXPECT_STREQ(key.m_strName, "BIP01 SPINE");
    EXPECT_STREQ(name, "Bip01 Spine");
}

TEST(UtilsTest, BitCount) {
    const struct {
        uint32_t value;
        uint32_t bits;
    } cases[] = {{0, 0}, {1, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 32}, {0x0F0F0F0Fu, 16}, {0x12345678u, 13}, {0xFF00u, 8}};
    for (const auto& c : cases) EXPECT_EQ(BitCount(c.value), c.bits) << std::hex << c.value;
    // Running past 65536 brings in bit 16, and the odd step keeps the low bits changing.
    for (uint32_t v = 0; v < 70000; v += 7) EXPECT_EQ(BitCount(v), static_cast<uint32_t>(std::bitset<32>(v).count()));
}

TEST(UtilsTest, AngleFromCosSinCoversZeroToTwoPi) {
    const struct {
        float c, s, angle;
    } cases[] = {
        {1, 0, 0},
        {0, 1, HALF_PI},
        {-1, 0, PI},
        {0, -1, TWO_PI - std::acos(0.0f)},
        {1, -0.0f, 0},  // -0 is not below 0
        {std::cos(0.5f), -std::sin(0.5f), TWO_PI - 0.5f},
        // A cosine rounded just past 1 or -1 still gives the end angle, not NaN.
        {1.0000001f, 0, 0},
        {-1.0000001f, 0, PI},
    };
    // acos alone covers 0 to PI, so a negative sine has to select the other half turn: cosine 0
    // with sine -1 gives 2 PI - PI/2.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(AngleFromCosSin(c.c, c.s), c.angle) << c.c << ", " << c.s;
    // The three-quarter turn in figures.
    EXPECT_NEAR(AngleFromCosSin(0, -1), 4.712389f, 1e-6f);
}

TEST(UtilsTest, WrappedCosSinWrapIntoOneTurn) {
    for (float a : {-20.0f, -TWO_PI, -1.0f, 0.0f, 0.7f, 7.0f, 100.0f}) {
        const float wrapped = FModPositive(a, TWO_PI);
        EXPECT_EQ(CosWrapped(a), std::cos(wrapped)) << a;
        EXPECT_EQ(SinWrapped(a), std::sin(wrapped)) << a;
        // The tolerance is wider here because the float TWO_PI is slightly off: wrapping 100 takes
        // out 15 turns and adds up that error.
        EXPECT_NEAR(CosWrapped(a), std::cos(static_cast<double>(a)), 1e-4) << a;
        EXPECT_NEAR(SinWrapped(a), std::sin(static_cast<double>(a)), 1e-4) << a;
    }
}

TEST(UtilsTest, AlignedReallocAdaptorKeepsContentsAndAlignment) {
    void* a = nullptr;
    void* b = nullptr;
    EXPECT_EQ(AlignedReallocAdaptor(nullptr, 0xDEAD, 64, 64, &a, &b), &b);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    std::memset(b, 0x5A, 64);
    // Kept apart because the call overwrites both a and b.
    void* block = b;
    AlignedReallocAdaptor(block, 0, 4096, 256, &a, &b);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 256, 0u);
    // Only the first 64 bytes were ever written; the rest of the 4096 has no defined contents to
    // compare.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<uint8_t*>(b)[i], 0x5A);
    block = b;
    AlignedReallocAdaptor(block, 0, 0, 16, &a, &b);  // size 0 frees
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a, nullptr);
}

}  // namespace
