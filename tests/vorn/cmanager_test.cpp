/*
 * Checks how a manager stores its directory and builds file paths from it. The constructor and
 * SetDir both bring the directory to one stored form, JoinPath puts that in front of a name, and
 * GetPath does so when m_bPrefixDir is set. Buffers are filled with '#' beforehand, so a byte
 * written too far shows.
 */
#include "vorn/cmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CManagerTest, DirectoryGetsOneTrailingBackslash) {
    // An empty directory stays empty: with a backslash, joining "a.bmp" would give "\a.bmp".
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {
        {"FX", "FX\\"},
        {"FX\\", "FX\\"},
        {"", ""},
        {"Data\\Models", "Data\\Models\\"},
        {"b\\c", "b\\c\\"},
    };
    // Given to the constructor, and set later in place of another directory.
    for (const Case& c : cases) {
        CManager m(c.given);
        EXPECT_STREQ(m.dir, c.stored) << c.given;
        EXPECT_EQ(m.m_bPrefixDir, 0);
        CManager later("a");
        later.SetDir(c.given);
        EXPECT_STREQ(later.dir, c.stored) << c.given;
    }
}

TEST(CManagerTest, LongestDirectoriesFitExactly) {
    // 254 characters, the backslash and the terminator fill the 256 bytes of dir exactly.
    std::string withSlash(254, 'd');
    withSlash += '\\';
    CManager a(withSlash.c_str());
    EXPECT_EQ(std::strlen(a.dir), 255u);
    EXPECT_EQ(std::string(a.dir), withSlash);

    std::string without(254, 'e');
    CManager b(without.c_str());
    EXPECT_EQ(std::string(b.dir), without + "\\");
}

TEST(CManagerDeathTest, TooLongDirectoriesAreRefusedInBothBuilds) {
    // 255 characters pass the first length check but leave no room for the backslash; 256 already
    // fail the first.
    std::string noSlash255(255, 'x');
    EXPECT_DEATH(CManager m(noSlash255.c_str()), "Failed len\\+1<sizeof\\(dir\\) *\n");
    std::string len256(255, 'x');
    len256 += '\\';
    EXPECT_DEATH(CManager m(len256.c_str()), "Failed len<sizeof\\(dir\\) *\n");
    std::string huge(5000, 'y');
    EXPECT_DEATH(CManager("ok").SetDir(huge.c_str()), "Failed len<sizeof\\(dir\\) *\n");
    EXPECT_DEATH(CManager m(nullptr), "Failed dir!=NULL *\n");
}

TEST(CManagerTest, JoinPathJoinsAndCutsWithNegativeResult) {
    CManager m("FX");
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(m.JoinPath(buffer, sizeof(buffer), "water.fx"), 11);
    EXPECT_STREQ(buffer, "FX\\water.fx");

    // A buffer of 5 bytes keeps the first four characters; nothing beyond it is touched.
    std::memset(buffer, '#', sizeof(buffer));
    // A cut is told by the negative result, not by the needed length as snprintf would. The fifth
    // byte is the terminator.
    EXPECT_LT(m.JoinPath(buffer, 5, "water.fx"), 0);
    EXPECT_STREQ(buffer, "FX\\w");
    EXPECT_EQ(buffer[5], '#');

    // Exactly size - 1 characters fit.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(m.JoinPath(buffer, 12, "water.fx"), 11);
    EXPECT_STREQ(buffer, "FX\\water.fx");
    EXPECT_EQ(buffer[12], '#');
    EXPECT_LT(m.JoinPath(buffer, 11, "water.fx"), 0);
    EXPECT_STREQ(buffer, "FX\\water.f");

    // No room at all: nothing is written.
    buffer[0] = '#';
    EXPECT_LT(m.JoinPath(buffer, 0, "water.fx"), 0);
    EXPECT_EQ(buffer[0], '#');
    // One byte has room for the terminator alone.
    EXPECT_LT(m.JoinPath(buffer, 1, "water.fx"), 0);
    EXPECT_EQ(buffer[0], 0);

    CManager empty("");
    EXPECT_EQ(empty.JoinPath(buffer, sizeof(buffer), "a.bmp"), 5);
    EXPECT_STREQ(buffer, "a.bmp");
}

TEST(CManagerTest, GetPathReturnsNameUnlessPrefixed) {
    CManager m("Textures");
    char buffer[32];
    std::memset(buffer, '#', sizeof(buffer));
    const char* name = "wall.bmp";
    // The name's own pointer comes back and the buffer stays untouched, so a caller must use the
    // result, not the buffer.
    EXPECT_EQ(m.GetPath(buffer, sizeof(buffer), name), name);
    EXPECT_EQ(buffer[0], '#');

    m.m_bPrefixDir = 1;
    EXPECT_EQ(m.GetPath(buffer, sizeof(buffer), name), buffer);
    EXPECT_STREQ(buffer, "Textures\\wall.bmp");
    // Nine characters and the terminator fill the 10 bytes; the returned pointer does not tell
    // that the name was cut off.
    EXPECT_STREQ(m.GetPath(buffer, 10, name), "Textures\\");
}

}  // namespace
