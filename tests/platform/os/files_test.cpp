/*
 * Checks the file layer on a real temporary folder: path resolution, opening, file times, folders,
 * replacement, listing and syncing, followed by the current directory and the random generator.
 * The fixture gives each file test a fresh folder holding Cache/Level.BMO with the text "abc", and
 * the tests reach it through other spellings of the same path. Expectations are read back with
 * plain system calls or the support helpers where the result on disk matters. Replacements follow
 * one path: begin, write to the stream, then end with keep or drop, which also finishes the
 * handle.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/random.h"
#include "tests/support/tempdir.h"

namespace {

class PlatformFilesTest : public testing::Test {
protected:
    void SetUp() override {
        m_strDir = MakeTempDir();
        ASSERT_FALSE(m_strDir.empty());
        // The mixed case of Cache and Level.BMO matters: the tests ask for them in other cases and
        // expect this spelling back.
        ASSERT_EQ(mkdir((m_strDir + "/Cache").c_str(), 0777), 0);
        WriteFile(m_strDir + "/Cache/Level.BMO", std::string("abc"));
    }
    std::string m_strDir;
};

TEST_F(PlatformFilesTest, BackslashesAndCaseResolveToExistingEntry) {
    // One name has the exact case with backslashes, one differs in case with backslashes, and one
    // differs in case with slashes. All must lead to the same entry.
    for (const char* name : {"\\Cache\\Level.BMO", "\\CACHE\\level.bmo", "/cache/LEVEL.bmo"}) {
        std::string path = m_strDir + name;
        EXPECT_EQ(PlatformResolvePath(path.c_str()), m_strDir + "/Cache/Level.BMO") << name;
        FILE* f = PlatformFOpen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << name;
        // Zeroed and one byte longer than the read, so the three bytes form a terminated string
        // for the comparison.
        char buf[4] = {};
        EXPECT_EQ(std::fread(buf, 1, 3, f), 3u);
        EXPECT_STREQ(buf, "abc");
        std::fclose(f);
    }
}

TEST_F(PlatformFilesTest, MissingComponentsKeepTheirCaseForCreation) {
    std::string path = m_strDir + "\\CACHE\\New\\File.txt";
    // CACHE matches an entry and takes its spelling on disk, Cache. New and File.txt match
    // nothing, so they keep the letters given, ready to be created.
    EXPECT_EQ(PlatformResolvePath(path.c_str()), m_strDir + "/Cache/New/File.txt");
    EXPECT_EQ(PlatformFOpen((m_strDir + "\\nothere\\x").c_str(), "rb"), nullptr);
}

TEST_F(PlatformFilesTest, FoldersDoNotOpenAsFiles) {
    // The empty name leaves the path as the temporary folder itself.
    for (const char* name : {"\\cache", "\\CACHE\\", ""}) {
        std::string path = m_strDir + name;
        EXPECT_EQ(PlatformFOpen(path.c_str(), "rb"), nullptr) << name;
    }
}

TEST_F(PlatformFilesTest, FileTimeIsTheLastChangeInNanoseconds) {
    const std::string path = m_strDir + "/Cache/Level.BMO";
    // utimensat takes the access time first and the modification time second.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = 1700000000;
    times[0].tv_nsec = times[1].tv_nsec = 123456789;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    int64_t ns = -1;
    ASSERT_TRUE(PlatformFileTime((m_strDir + "\\CACHE\\level.bmo").c_str(), &ns));
    // Seconds times 1,000,000,000 plus the nanoseconds: 1700000000 and 123456789 give
    // 1700000000123456789.
    EXPECT_EQ(ns, 1700000000123456789ll);

    // A step of a single nanosecond, and in the modification time only. A result rounded to
    // microseconds or passed through a double would not show it.
    times[1].tv_nsec = 123456790;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_TRUE(PlatformFileTime(path.c_str(), &ns));
    EXPECT_EQ(ns, 1700000000123456790ll);

    // A failed query must leave the caller's value alone, so a recognizable 7 goes in and has to
    // come out.
    ns = 7;
    EXPECT_FALSE(PlatformFileTime((m_strDir + "/Cache/none.bmo").c_str(), &ns));
    EXPECT_EQ(ns, 7);
}

TEST_F(PlatformFilesTest, DirectoriesRenameAndRemove) {
    std::string sub = m_strDir + "\\cache\\Sub";
    EXPECT_FALSE(PlatformDirectoryExists(sub.c_str()));
    EXPECT_TRUE(PlatformCreateDirectory(sub.c_str()));
    // Creating a folder that exists counts as success, also with a trailing separator.
    EXPECT_TRUE(PlatformCreateDirectory((sub + "\\").c_str()));  // already there
    EXPECT_TRUE(PlatformDirectoryExists((m_strDir + "/CACHE/SUB").c_str()));

    std::string from = m_strDir + "\\CACHE\\level.bmo", to = m_strDir + "\\cache\\moved.bmo";
    EXPECT_TRUE(PlatformRename(from.c_str(), to.c_str()));
    // The old name must be gone in any case: the lookup ignores case, so a leftover Level.BMO
    // would be found here.
    EXPECT_FALSE(PlatformFileExists(from.c_str()));
    EXPECT_TRUE(PlatformFileExists((m_strDir + "/Cache/moved.bmo").c_str()));
    // Each test names one kind of entry only.
    EXPECT_FALSE(PlatformDirectoryExists(to.c_str()));
    EXPECT_FALSE(PlatformFileExists(sub.c_str()));
    EXPECT_TRUE(PlatformRemove(to.c_str()));
    EXPECT_FALSE(PlatformFileExists(to.c_str()));
}

// Writes the text through a replacement of the path and ends it with keep.
bool Replace(const std::string& path, const std::string& text, bool keep) {
    // A begin that fails returns null and leaves nothing to end. After a successful one,
    // PlatformEndReplace must be called exactly once, whether the text is kept or not.
    PlatformReplace* replace = PlatformBeginReplace(path.c_str());
    if (!replace) return false;
    std::fputs(text.c_str(), PlatformReplaceStream(replace));
    return PlatformEndReplace(replace, keep);
}

// Goes through the bytes of the file, so the comparison covers its whole length and not just the
// part before a zero.
std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(PlatformFilesTest, ReplacementTakesThePlaceOfTheFileOnlyWhenKept) {
    const std::string strOld = m_strDir + "/Cache/Level.BMO";
    // Until it ends, the old file is what readers see.
    PlatformReplace* replace = PlatformBeginReplace((m_strDir + "\\CACHE\\level.bmo").c_str());
    ASSERT_NE(replace, nullptr);
    std::fputs("new", PlatformReplaceStream(replace));
    // The flush pushes the new bytes out of the stream's buffer. Without it the old text could
    // survive merely because nothing had been written yet.
    std::fflush(PlatformReplaceStream(replace));
    EXPECT_EQ(Text(strOld), "abc");
    // The two entries are Level.BMO and the temporary file that holds the new text beside it.
    EXPECT_EQ(FolderEntries(m_strDir + "/Cache").size(), 2u);
    // The name resolves as every platform path does: the existing entry is replaced.
    EXPECT_TRUE(PlatformEndReplace(replace, true));
    // The request spelled the name level.bmo, yet the one entry left is Level.BMO: the temporary
    // file is gone and no second spelling was made.
    EXPECT_EQ(FolderEntries(m_strDir + "/Cache"), std::vector<std::string>{"Level.BMO"});
    EXPECT_EQ(Text(strOld), "new");

    // Not kept: the file stays as it was and nothing is left beside it.
    EXPECT_FALSE(Replace(strOld, "dropped", false));
    EXPECT_EQ(Text(strOld), "new");
    EXPECT_EQ(FolderEntries(m_strDir + "/Cache"), std::vector<std::string>{"Level.BMO"});

    // A new file appears whole.
    EXPECT_TRUE(Replace(m_strDir + "/Cache/fresh", "whole", true));
    EXPECT_EQ(Text(m_strDir + "/Cache/fresh"), "whole");
}

TEST_F(PlatformFilesTest, TwoReplacementsOfOneFileKeepTheirOwnBytes) {
    const std::string strPath = m_strDir + "/two";
    // Both are open at once on the same target, so they need temporary files of different names.
    // With a shared one the texts would mix.
    PlatformReplace* first = PlatformBeginReplace(strPath.c_str());
    PlatformReplace* second = PlatformBeginReplace(strPath.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::fputs("first", PlatformReplaceStream(first));
    std::fputs("second", PlatformReplaceStream(second));
    // Ended in the opposite order of their beginning: the one that ends last decides the content,
    // so "first" replaces "second".
    EXPECT_TRUE(PlatformEndReplace(second, true));
    EXPECT_EQ(Text(strPath), "second");
    EXPECT_TRUE(PlatformEndReplace(first, true));
    EXPECT_EQ(Text(strPath), "first");
}

TEST_F(PlatformFilesTest, ReplacementThatCannotBeMadeOrPutInPlaceIsRefused) {
    // No such folder.
    EXPECT_EQ(PlatformBeginReplace((m_strDir + "/nothere/file").c_str()), nullptr);
    // A folder of the name cannot be replaced by a file: it stays, and so does nothing else.
    EXPECT_FALSE(Replace(m_strDir + "/Cache", "x", true));
    EXPECT_TRUE(PlatformDirectoryExists((m_strDir + "/Cache").c_str()));
    // Cache alone shows that the refused replacement also cleared away its temporary file.
    EXPECT_EQ(FolderEntries(m_strDir), std::vector<std::string>{"Cache"});
    // The longest name a folder entry holds still gets a temporary file beside it.
    const std::string strLongest = m_strDir + "/" + std::string(255, 'n');
    EXPECT_TRUE(Replace(strLongest, "long", true));
    EXPECT_EQ(Text(strLongest), "long");
}

TEST_F(PlatformFilesTest, ListingTakesRegularFilesWithTheSuffixInCaseBlindOrder) {
    const std::string saves = m_strDir + "/Saves";
    ASSERT_EQ(mkdir(saves.c_str(), 0777), 0);
    // The suffix has to end the name: x.save and sav do not match .sav, while a name that is
    // nothing but the suffix does.
    for (const char* name : {"b.SAV", "A.sav", "a.sav", "_x.sav", "c.txt", "x.save", ".sav", "sav"})
        WriteFile(saves + "/" + name, std::string("x"));
    // A folder is left out although its name fits. Of the two links, the one leading to a regular
    // file is listed and the dangling one is not.
    ASSERT_EQ(mkdir((saves + "/d.sav").c_str(), 0777), 0);
    ASSERT_EQ(symlink("A.sav", (saves + "/link.sav").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (saves + "/dangling.sav").c_str()), 0);
    // The place of _x.sav shows that letters compare as capitals: '_' is 95, after 'Z' at 90 but
    // before 'a' at 97, so lower case folding would put it ahead of the letters. A.sav and a.sav
    // are equal without case, and the capital comes first.
    const std::vector<std::string> expected = {".sav", "A.sav", "a.sav", "b.SAV", "link.sav", "_x.sav"};
    EXPECT_EQ(PlatformListFiles((m_strDir + "\\SAVES").c_str(), ".sav"), expected);
    EXPECT_EQ(PlatformListFiles((m_strDir + "/Saves/").c_str(), ".SAV"), expected);
    // An empty suffix fits every name, so only the kind of entry still filters: d.sav and
    // dangling.sav stay out.
    EXPECT_EQ(PlatformListFiles((m_strDir + "/Saves").c_str(), ""),
              std::vector<std::string>({".sav", "A.sav", "a.sav", "b.SAV", "c.txt", "link.sav", "sav", "x.save",
                                        "_x.sav"}));
    EXPECT_TRUE(PlatformListFiles((m_strDir + "/NoSaves").c_str(), ".sav").empty());
    // A path that names a file instead of a folder gives an empty list, like a missing folder.
    EXPECT_TRUE(PlatformListFiles((m_strDir + "/Cache/Level.BMO").c_str(), ".bmo").empty());
}

TEST_F(PlatformFilesTest, SyncWritesTheFileOrSaysItCannot) {
    const std::string path = m_strDir + "/synced.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fputs("kept", f), 1);
    // The stream is still open, so the text can reach the file only if the sync empties the
    // stream's buffer first.
    EXPECT_TRUE(PlatformSyncFile(f));
    EXPECT_EQ(ReadFile(path), std::vector<uint8_t>({'k', 'e', 'p', 't'}));  // before the close
    std::fclose(f);
    // A pipe holds nothing to put on storage.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The stream now owns the write end, and fclose closes it. Only the read end is left for close
    // below.
    FILE* p = fdopen(fds[1], "wb");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(PlatformSyncFile(p));
    std::fclose(p);
    close(fds[0]);
}

TEST(PlatformCurrentDirectoryTest, FitsOrRefuses) {
    char buf[4096];
    uint32_t len = PlatformGetCurrentDirectory(buf, sizeof(buf));
    ASSERT_GT(len, 0u);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_STREQ(buf, cwd);
    // Two bytes hold one character and its terminator. The refusal returns 0 and still leaves an
    // empty string, not the old 'x'.
    char tiny[2] = {'x', 'x'};
    EXPECT_EQ(PlatformGetCurrentDirectory(tiny, sizeof(tiny)), 0u);
    EXPECT_EQ(tiny[0], 0);
}

TEST(PlatformRandomTest, RangeAndRepeatableSequence) {
    // The sequence depends on the seed alone, so the values can be compared exactly.
    PlatformSRand(1);
    // The first values of this generator from seed 1.
    EXPECT_EQ(PlatformRand(), 41);
    EXPECT_EQ(PlatformRand(), 18467);
    EXPECT_EQ(PlatformRand(), 6334);
    PlatformSRand(7);
    // Each bound starts at the opposite end, so both checks pass only if 0 and 32767 are really
    // drawn. 100000 draws over 32768 values average about three for each, and the fixed seed makes
    // the outcome the same on each run.
    int32_t lo = 32767, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        int32_t r = PlatformRand();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

}  // namespace
