/*
 * Checks the conversions between the ANSI code page and wide text. Each byte maps to the wide
 * character of the same number and back, and characters without a byte turn into a question mark.
 * A return of 0 stands for failure, and a length of -1 means that the text ends at its terminator,
 * which is then counted.
 */
#include "platform/os/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharsetTest, EveryByteRoundTripsThroughTheAnsiCodePage) {
    char text[256];
    // Zero is left out because it would end the text early. The 255 other bytes and the terminator
    // fill the 256 places exactly.
    for (int i = 1; i < 256; ++i) text[i - 1] = static_cast<char>(i);
    text[255] = 0;
    WCHAR wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256), 256);
    for (int i = 1; i < 256; ++i) EXPECT_EQ(wide[i - 1], static_cast<WCHAR>(i));
    EXPECT_EQ(wide[255], 0);

    char back[256];
    // Starts as TRUE, so the check below proves that the call writes FALSE when no default was
    // needed.
    BOOL used = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, 256, NULL, &used), 256);
    EXPECT_EQ(std::string(back), std::string(text));
    EXPECT_FALSE(used);
}

TEST(CharsetTest, SizesAndTheTerminator) {
    WCHAR wide[4] = {'x', 'x', 'x', 'x'};
    // -1 counts the terminator; a size of 0 only asks.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, NULL, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);  // no room for it
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 2, wide, 4), 2);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'b');
    EXPECT_EQ(wide[2], u'x');  // an explicit count adds no terminator
    // An explicit length of zero is a failure, not an empty success.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, NULL, -1, wide, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(65001, 0, "abc", -1, wide, 4), 0);  // only the ANSI page
}

TEST(CharsetTest, WideCharactersWithoutAByteBecomeTheDefault) {
    const WCHAR wide[] = {u'a', 0x263A, u'b', 0};
    char text[4];
    BOOL used = FALSE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, text, 4, NULL, &used), 4);
    EXPECT_STREQ(text, "a?b");
    EXPECT_TRUE(used);
    // The result needs four bytes with its terminator, so three are refused rather than cut short.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, text, 3, NULL, NULL), 0);
    // A default character chosen by the caller is refused, although the buffer is large enough.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, text, 4, "_", NULL), 0);
}

}  // namespace
