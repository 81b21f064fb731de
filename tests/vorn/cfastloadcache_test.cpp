#include "vorn/cfastloadcache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/process.h"
#include "tests/support/seedcheck.h"
#include "vorn/cvfs.h"

namespace {

// Each case runs in a folder of its own, with a file system and a cache over it.
class FastLoadCacheTest : public CVfsFolderTest {
protected:
    void SetUp() override {
        CVfsFolderTest::SetUp();
        m_pCache.reset(new CFastLoadCache);
    }
    void TearDown() override {
        m_pCache.reset();
        CVfsFolderTest::TearDown();
    }
    std::string CachePath(const std::string& file) const { return m_strDir + "/Cache/" + file; }
    bool CacheFileExists(const std::string& file) const {
        struct stat st;
        return stat(CachePath(file).c_str(), &st) == 0;
    }
    std::unique_ptr<CFastLoadCache> m_pCache;
};

TEST_F(FastLoadCacheTest, ConstructionCreatesTheFolder) {
    struct stat st;
    ASSERT_EQ(stat((m_strDir + "/Cache").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(m_pCache->m_nTop, -1);
    EXPECT_EQ(m_pCache->m_bIgnoreCache, 0);
    EXPECT_FALSE(m_pCache->IsReading());
    CFastLoadCache again;  // the folder exists already
    EXPECT_EQ(again.m_nTop, -1);
}

TEST_F(FastLoadCacheTest, NamesMapToCacheFiles) {
    struct Case {
        std::string name;
        bool fits;
        std::string path;
    } cases[] = {
        {"models\\tree.bmo", true, "CACHE\\models_tree_bmo"},
        {"AZaz09", true, "CACHE\\AZaz09"},
        {"a b/c:d\xe9\x7f", true, "CACHE\\a_b_c_d__"},
        // The bytes just outside each kept range.
        {"/09:@AZ[`az{\x80\xff", true, "CACHE\\_09__AZ__az___"},
        {"", true, "CACHE\\"},
        // The longest name fills the buffer to its last character.
        {std::string(505, 'n'), true, "CACHE\\" + std::string(505, 'n')},
        {std::string(506, 'n'), false, ""},
    };
    char path[512];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        EXPECT_EQ(CFastLoadCache::MakePath(path, sizeof(path), c.name.c_str()), c.fits);
        if (c.fits) {
            EXPECT_EQ(std::string(path), c.path);
        }
    }

    m_pCache->Push("models\\tree.bmo");
    m_pCache->WriteU32(7);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("models_tree_bmo")), (std::vector<uint8_t>{7, 0, 0, 0}));
}

TEST_F(FastLoadCacheTest, FirstRunWritesAndSecondRunReadsTheSameRecords) {
    const uint8_t raw[3] = {0xAA, 0x00, 0x55};
    m_pCache->Push("level");
    EXPECT_FALSE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->Write(raw, 3), 3u);
    EXPECT_EQ(m_pCache->WriteU32(0x11223344u), 4u);
    m_pCache->WriteString("ab");
    m_pCache->WriteString("");
    m_pCache->WriteU32(0xFFFFFFFFu);
    m_pCache->Pop();
    EXPECT_EQ(m_pCache->m_nTop, -1);

    std::vector<uint8_t> expected = CByteWriter()
                                        .Bytes(raw, 3)
                                        .U32(0x11223344u)
                                        .U16(2)
                                        .Bytes("ab", 2)
                                        .U16(0)
                                        .U32(0xFFFFFFFFu)
                                        .Data();
    EXPECT_EQ(ReadFile(CachePath("level")), expected);

    m_pCache->Push("LEVEL");  // the same file, found case-insensitively
    ASSERT_TRUE(m_pCache->IsReading());
    uint8_t back[3] = {};
    EXPECT_EQ(m_pCache->Read(back, 3), 3u);
    EXPECT_EQ(std::memcmp(back, raw, 3), 0);
    EXPECT_EQ(m_pCache->ReadU32(), 0x11223344u);
    char* s = m_pCache->ReadString();
    EXPECT_STREQ(s, "ab");
    std::free(s);
    s = m_pCache->ReadString();
    EXPECT_STREQ(s, "");
    std::free(s);
    EXPECT_EQ(m_pCache->ReadU32(), 0xFFFFFFFFu);
    m_pCache->Pop();
    // Reading leaves the file as it was.
    EXPECT_EQ(ReadFile(CachePath("level")), expected);
}

// A cache level of a source file reads its cache file unless the source changed after it.
TEST_F(FastLoadCacheTest, SourceNewerThanTheCacheFileIsReadAgain) {
    auto setTime = [&](const std::string& path, long ns) {
        struct timespec times[2] = {{1700000000, ns}, {1700000000, ns}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    const std::vector<uint8_t> record = {1, 2, 3, 4};
    struct Case {
        const char* what;
        long sourceTime;  // below 0: no source file
        bool reads;
    } cases[] = {
        {"source older", 100, true},
        {"same time", 500, true},
        {"source one nanosecond newer", 501, false},
        {"no source", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(CachePath("level"), record);
        setTime(CachePath("level"), 500);
        const std::string source = m_strDir + "/Model.bmo";
        std::remove(source.c_str());
        if (c.sourceTime >= 0) {
            WriteFile(source, std::string("BMO "));
            setTime(source, c.sourceTime);
        }
        m_pCache->Push("level", "MODEL.BMO");
        EXPECT_EQ(m_pCache->IsReading(), c.reads);
        if (c.reads) {
            EXPECT_EQ(m_pCache->ReadU32(), 0x04030201u);
        } else {
            m_pCache->WriteU32(9);
        }
        m_pCache->Pop();
        const std::vector<uint8_t> rewritten = {9, 0, 0, 0};
        EXPECT_EQ(ReadFile(CachePath("level")), c.reads ? record : rewritten);
    }
}

TEST_F(FastLoadCacheTest, StringIntoSmallBufferIsCutAndSkipped) {
    WriteFile(CachePath("level"), CByteWriter().U16(6).Bytes("abcdef", 6).U32(0x0A0B0C0Du).U16(3).Bytes("xyz", 3).Data());
    m_pCache->Push("level");
    ASSERT_TRUE(m_pCache->IsReading());
    char buffer[8];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(m_pCache->ReadString(buffer, 4), 8);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(m_pCache->ReadU32(), 0x0A0B0C0Du);
    EXPECT_EQ(m_pCache->ReadString(buffer, sizeof(buffer)), 17);
    EXPECT_STREQ(buffer, "xyz");
    m_pCache->Pop();
}

TEST_F(FastLoadCacheTest, BytesLeftAreThoseOfTheReadingLevelOnTop) {
    EXPECT_EQ(m_pCache->ReadBytesLeft(), 0u);
    WriteFile(CachePath("level"), CByteWriter().U32(1).U16(2).Bytes("ab", 2).Data());
    m_pCache->Push("level");
    EXPECT_EQ(m_pCache->ReadBytesLeft(), 8u);
    m_pCache->ReadU32();
    EXPECT_EQ(m_pCache->ReadBytesLeft(), 4u);
    // A level that writes has nothing to read.
    m_pCache->Push("other");
    ASSERT_FALSE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->ReadBytesLeft(), 0u);
    m_pCache->Pop();
    free(m_pCache->ReadString());
    EXPECT_EQ(m_pCache->ReadBytesLeft(), 0u);
    m_pCache->Pop();
}

TEST_F(FastLoadCacheTest, NestedLevelsWriteToTheirOwnFiles) {
    m_pCache->Push("outer");
    m_pCache->WriteU32(1);
    m_pCache->Push("inner");
    EXPECT_EQ(m_pCache->m_nTop, 1);
    m_pCache->WriteU32(2);
    m_pCache->Pop();
    m_pCache->WriteU32(3);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("outer")), CByteWriter().U32(1).U32(3).Data());
    EXPECT_EQ(ReadFile(CachePath("inner")), CByteWriter().U32(2).Data());

    // Next run: the outer level reads while a new inner level writes, and back.
    m_pCache->Push("outer");
    EXPECT_TRUE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->ReadU32(), 1u);
    m_pCache->Push("level");
    EXPECT_FALSE(m_pCache->IsReading());
    m_pCache->WriteU32(9);
    m_pCache->Pop();
    EXPECT_TRUE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->ReadU32(), 3u);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("level")), CByteWriter().U32(9).Data());

    // Two open levels of one name each write a whole file; the one popped last stays.
    m_pCache->Push("same");
    m_pCache->WriteU32(5);
    m_pCache->Push("same");
    m_pCache->WriteU32(6);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("same")), CByteWriter().U32(6).Data());
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("same")), CByteWriter().U32(5).Data());
}

TEST_F(FastLoadCacheTest, FileAppearsOnlyWhenItsLevelIsComplete) {
    m_pCache->Push("level");
    m_pCache->WriteString("partial");
    EXPECT_FALSE(CacheFileExists("level"));
    // Each string is flushed at once to the file being written, the only one in the folder.
    const std::vector<std::string> aWriting = FolderEntries(m_strDir + "/Cache");
    ASSERT_EQ(aWriting.size(), 1u);
    EXPECT_EQ(ReadFile(CachePath(aWriting[0])), CByteWriter().U16(7).Bytes("partial", 7).Data());
    // A level that is never popped leaves no file.
    m_pCache.reset(new CFastLoadCache);
    EXPECT_FALSE(CacheFileExists("level"));
    EXPECT_TRUE(FolderEntries(m_strDir + "/Cache").empty());
}

TEST_F(FastLoadCacheTest, ALevelThatGotNoByteLeavesNoFile) {
    // Its empty file would be read by the next run as records that are not there.
    m_pCache->Push("outer");
    m_pCache->WriteU32(1);
    m_pCache->Push("inner");
    EXPECT_FALSE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->Write("", 0), 0u);
    m_pCache->Pop();
    m_pCache->Pop();
    EXPECT_FALSE(CacheFileExists("inner"));
    EXPECT_EQ(FolderEntries(m_strDir + "/Cache"), std::vector<std::string>{"outer"});
    // The next run writes the level again, and one byte is enough to keep it.
    m_pCache->Push("inner");
    EXPECT_FALSE(m_pCache->IsReading());
    m_pCache->Write("x", 1);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("inner")), std::vector<uint8_t>{'x'});
    // An empty string is two bytes of length.
    m_pCache->Push("empty");
    m_pCache->WriteString("");
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("empty")), (std::vector<uint8_t>{0, 0}));
}

TEST_F(FastLoadCacheTest, RunThatDiesWhileWritingLeavesNoCacheFile) {
    // A run in a process of its own, in this folder: it completes an inner level, then
    // ends through the failure report while its outer level is still being written.
    const int status = ExitStatusOf([&] {
        m_pCache->Push("outer");
        m_pCache->WriteU32(1);
        m_pCache->Push("inner");
        m_pCache->WriteU32(2);
        m_pCache->Pop();
        m_pCache->WriteU32(3);
        m_pCache->ReadU32();  // reading while writing is reported
    });
    ASSERT_NE(status, -1) << "the run did not exit";
    EXPECT_NE(status, 0);

    EXPECT_EQ(ReadFile(CachePath("inner")), CByteWriter().U32(2).Data());
    EXPECT_FALSE(CacheFileExists("outer"));
    // The next run parses the outer source again and writes its file whole.
    m_pCache->Push("outer");
    EXPECT_FALSE(m_pCache->IsReading());
    m_pCache->WriteU32(1);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("outer")), CByteWriter().U32(1).Data());
}

TEST_F(FastLoadCacheTest, StringsThatDoNotFitTheLengthAreRefused) {
    std::string longest(65535, 's');
    m_pCache->Push("level");
    m_pCache->WriteString(longest.c_str());
    m_pCache->Pop();
    ASSERT_EQ(ReadFile(CachePath("level")).size(), 65537u);
    m_pCache->Push("level");
    ASSERT_TRUE(m_pCache->IsReading());
    char* s = m_pCache->ReadString();
    EXPECT_EQ(std::string(s), longest);
    std::free(s);
    m_pCache->Pop();

    // One character more would store the length 0 and break every later record: the
    // string is refused and the level's file is not kept.
    std::string tooLong(65536, 't');
    m_pCache->Push("outer");
    m_pCache->WriteU32(1);
    m_pCache->WriteString(tooLong.c_str());
    m_pCache->WriteU32(2);
    m_pCache->Pop();
    EXPECT_FALSE(CacheFileExists("outer"));
    m_pCache->Push("outer");
    EXPECT_FALSE(m_pCache->IsReading());
    m_pCache->Pop();
}

TEST_F(FastLoadCacheTest, EmptyNameNamesNoCacheFile) {
    // Its path is the cache folder itself, which must not be read as a cache file.
    m_pCache->Push("");
    EXPECT_FALSE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->m_aLevels[0].m_pReader, nullptr);
    EXPECT_EQ(m_pCache->WriteU32(1), 0u);
    m_pCache->Pop();
    struct stat st;
    ASSERT_EQ(stat((m_strDir + "/Cache").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The level below is unaffected.
    m_pCache->Push("outer");
    m_pCache->Push("");
    m_pCache->Pop();
    m_pCache->WriteU32(2);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("outer")), CByteWriter().U32(2).Data());
}

TEST_F(FastLoadCacheTest, IgnoreCacheRewritesExistingFiles) {
    WriteFile(CachePath("level"), CByteWriter().U32(1).Data());
    m_pCache->m_bIgnoreCache = 1;
    m_pCache->Push("level");
    EXPECT_FALSE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->m_aLevels[0].m_pReader, nullptr);
    m_pCache->WriteU32(2);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath("level")), CByteWriter().U32(2).Data());
}

TEST_F(FastLoadCacheTest, MissingFolderGivesLevelsThatNeitherReadNorWrite) {
    RemoveTree(m_strDir + "/Cache");
    m_pCache->Push("level");
    EXPECT_FALSE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->m_aLevels[0].m_pWriter, nullptr);
    EXPECT_EQ(m_pCache->WriteU32(1), 0u);
    m_pCache->WriteString("x");
    m_pCache->Pop();
    EXPECT_EQ(m_pCache->m_nTop, -1);
    // Writes without any level do nothing either.
    EXPECT_EQ(m_pCache->Write("abc", 3), 0u);
}

TEST_F(FastLoadCacheTest, DeepestStackAndLongestNameAreAccepted) {
    for (int k = 0; k < CFastLoadCache::s_nMaxLevels; ++k) m_pCache->Push(("level" + std::to_string(k)).c_str());
    EXPECT_EQ(m_pCache->m_nTop, 9);
    for (int k = 0; k < CFastLoadCache::s_nMaxLevels; ++k) m_pCache->Pop();
    // The longest name gives a path of 255 characters, the most a file name of the file
    // system holds, and its file is written and read back.
    if (!FolderHolds(255)) GTEST_SKIP() << "the temporary folder is too deep for the longest name";
    std::string longest(249, 'n');
    char path[CFastLoadCache::s_nPathSize];
    ASSERT_TRUE(CFastLoadCache::MakePath(path, sizeof(path), longest.c_str()));
    EXPECT_EQ(std::string(path), "CACHE\\" + longest);
    m_pCache->Push(longest.c_str());
    EXPECT_FALSE(m_pCache->IsReading());
    m_pCache->WriteU32(4);
    m_pCache->Pop();
    EXPECT_EQ(ReadFile(CachePath(longest)), CByteWriter().U32(4).Data());
    m_pCache->Push(longest.c_str());
    ASSERT_TRUE(m_pCache->IsReading());
    EXPECT_EQ(m_pCache->ReadU32(), 4u);
    m_pCache->Pop();
    EXPECT_EQ(m_pCache->m_nTop, -1);
}

TEST_F(FastLoadCacheTest, MisuseAndBadFilesAreReported) {
    EXPECT_DEATH(m_pCache->Pop(), "Stack empty! *\n");
    EXPECT_DEATH(
        {
            for (int k = 0; k <= CFastLoadCache::s_nMaxLevels; ++k) m_pCache->Push("deep");
        },
        "Stack full! *\n");
    for (size_t len : {250, 506, 5000}) {
        std::string message = "Cache name too long \\(" + std::to_string(len) + " characters\\) *\n";
        EXPECT_DEATH(m_pCache->Push(std::string(len, 'n').c_str()), message);
    }

    WriteFile(CachePath("empty"), std::string());
    WriteFile(CachePath("cut"), CByteWriter().U16(10).Bytes("abc", 3).Data());
    // An empty file counts as a cache file; its first read finds nothing.
    EXPECT_DEATH(
        {
            m_pCache->Push("empty");
            if (m_pCache->IsReading()) m_pCache->ReadU32();
        },
        "End of file passed! *\n");
    EXPECT_DEATH(
        {
            char buffer[4];
            m_pCache->Push("cut");
            m_pCache->ReadString(buffer, sizeof(buffer));
        },
        "End of file passed! *\n");
    EXPECT_DEATH(
        {
            m_pCache->Push("cut");
            m_pCache->ReadString();
        },
        "End of file passed! *\n");
    // Reading from a level that writes, or with no level at all.
    EXPECT_DEATH(m_pCache->ReadU32(), "End of file passed! *\n");
    EXPECT_DEATH(
        {
            m_pCache->Push("new");
            m_pCache->ReadString();
        },
        "End of file passed! *\n");
}

using FastLoadCacheDeathTest = FastLoadCacheTest;

// The fuzz target's seeds: the accepted ones are read to their end with their calls and
// leave nothing behind; the refused ones end with their reports.
TEST_F(FastLoadCacheDeathTest, FuzzSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(CacheFuzzSeeds(), [this](const SFuzzSeed& seed) {
        SFuzzScript script;
        ASSERT_TRUE(SplitCacheInput(seed.aBytes.data(), seed.aBytes.size(), script));
        WriteFile(CachePath("seed"), std::vector<uint8_t>(script.pFile, script.pFile + script.nFileSize));
        FuzzCache("seed", script);
    });
}

}  // namespace
