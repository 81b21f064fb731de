#include "vorn/cvfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "vorn/cconsole.h"

namespace {

std::string CurrentDir() {
    char buf[4096];
    return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string();
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + 7) ^ (i >> 8));
    return bytes;
}

// Each case runs in a fresh folder that is also the current directory, with a fresh
// console so that death tests see exactly what the case printed.
class VfsTest : public CFolderTest {
protected:
    CScopedConsole m_cConsole;
};

TEST_F(VfsTest, BaseIsCurrentDirectoryRootAndOneBackslash) {
    const std::string cwd = CurrentDir();
    const struct {
        const char* root;
        std::string base;
    } cases[] = {
        {"", cwd + "\\"},
        {"data", cwd + "\\data\\"},
        {"data\\", cwd + "\\data\\"},
        {"a\\b", cwd + "\\a\\b\\"},
    };
    for (const auto& c : cases) {
        CVFS vfs(c.root);
        EXPECT_EQ(std::string(vfs.m_strBase), c.base) << "root \"" << c.root << "\"";
    }
}

TEST_F(VfsTest, PushedInstanceServesUntilPoppedAndTheOuterOneComesBack) {
    ASSERT_EQ(g_pcVFS, nullptr);
    CVFS* outer = CVFS::PushInstance("");
    EXPECT_EQ(outer, nullptr);
    CVFS* first = g_pcVFS;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->m_strBase), CurrentDir() + "\\");

    // Nested: the inner one has its own root and the first one comes back after it.
    EXPECT_EQ(CVFS::PushInstance("data"), first);
    ASSERT_NE(g_pcVFS, first);
    EXPECT_EQ(std::string(g_pcVFS->m_strBase), CurrentDir() + "\\data\\");
    CVFS::PopInstance(first);
    EXPECT_EQ(g_pcVFS, first);
    CVFS::PopInstance(outer);
    EXPECT_EQ(g_pcVFS, nullptr);
}

TEST_F(VfsTest, ReadersDecodeLittleEndianFields) {
    mkdir(Path("Data").c_str(), 0755);
    WriteFile(Path("Data/Fields.bin"), CByteWriter()
                                           .U8(0xFE)
                                           .U8('q')
                                           .U16(0xBEEF)
                                           .I32(-123456789)
                                           .U32(0xCAFEF00Du)
                                           .F32(-2.75f)
                                           .Str("name")
                                           .Data());
    CVFS vfs("data");  // the platform matches the folder and file names without case
    CVFSFile* f = vfs.Open("FIELDS.BIN");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "FIELDS.BIN");
    EXPECT_FALSE(f->IsEof());
    EXPECT_EQ(f->ReadU8(), 0xFE);
    EXPECT_EQ(f->ReadChar(), 'q');
    EXPECT_EQ(f->ReadU16(), 0xBEEF);
    EXPECT_EQ(f->ReadI32(), -123456789);
    EXPECT_EQ(f->ReadU32(), 0xCAFEF00Du);
    EXPECT_EQ(f->ReadF32(), -2.75f);
    char text[8];
    f->ReadString(text);
    EXPECT_STREQ(text, "name");
    EXPECT_EQ(f->GetPosition(), 21);
    EXPECT_EQ(f->GetSize(), 21);
    EXPECT_TRUE(f->IsEof());
    vfs.Close(f);
}

TEST_F(VfsTest, WindowIsRefilledAcrossTheBoundaryAndReusedAfterSeeks) {
    const std::vector<uint8_t> bytes = Pattern(200000);
    WriteFile(Path("big.bin"), bytes);
    CVFS vfs("");
    CVFSFile* f = vfs.Open("big.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_nBufStart, -1);
    EXPECT_EQ(f->m_nBufEnd, -1);

    uint8_t four[4];
    EXPECT_EQ(f->Read(four, 1, 1), 1u);
    EXPECT_EQ(f->m_nBufStart, 0);
    EXPECT_EQ(f->m_nBufEnd, 65536);

    // 2 bytes from the first window, 2 from a window refilled at 65536.
    EXPECT_EQ(f->SeekSet(65534), 65534);
    EXPECT_EQ(f->Read(four, 4, 1), 4u);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), std::vector<uint8_t>(bytes.begin() + 65534, bytes.begin() + 65538));
    EXPECT_EQ(f->m_nBufStart, 65536);
    EXPECT_EQ(f->m_nBufEnd, 131072);
    EXPECT_EQ(f->GetPosition(), 65538);

    // Seeks inside the window keep it; seeks outside refill at the read position.
    const struct {
        int32_t offset;
        int32_t start;
    } seeks[] = {{100000, 65536}, {131071, 65536}, {131072, 131072}, {5, 5}, {65540, 5}, {199999, 199999}};
    for (const auto& s : seeks) {
        f->SeekSet(s.offset);
        uint8_t b = 0;
        EXPECT_EQ(f->Read(&b, 1, 1), 1u);
        EXPECT_EQ(b, bytes[s.offset]) << "offset " << s.offset;
        EXPECT_EQ(f->m_nBufStart, s.start) << "offset " << s.offset;
    }
    EXPECT_EQ(f->SeekEnd(-2), 199998);
    EXPECT_EQ(f->SeekCur(-1), 199997);
    EXPECT_EQ(f->ReadU8(), bytes[199997]);

    // One read longer than the window delivers every byte in order.
    std::vector<uint8_t> all(150000);
    f->SeekSet(10);
    EXPECT_EQ(f->Read(all.data(), 150000, 1), 150000u);
    EXPECT_EQ(all, std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 150010));
    vfs.Close(f);
}

TEST_F(VfsTest, ShortReadWithoutMustAllStopsAtTheEnd) {
    WriteFile(Path("two.bin"), std::vector<uint8_t>{0x11, 0x22});
    CVFS vfs("");
    CVFSFile* f = vfs.Open("two.bin");
    ASSERT_NE(f, nullptr);
    uint8_t out[4] = {0, 0, 0, 0};
    EXPECT_EQ(f->Read(out, 4, 0), 2u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(f->GetPosition(), 2);
    // The refill that reached the end of the file was the last one: the window stays.
    EXPECT_EQ(f->m_nBufStart, 0);
    EXPECT_EQ(f->m_nBufEnd, 2);
    EXPECT_EQ(f->Read(out, 4, 0), 0u);
    EXPECT_EQ(f->GetPosition(), 2);
    // Positions past the end or before the start deliver nothing (and do not hang).
    f->SeekSet(50);
    EXPECT_EQ(f->Read(out, 1, 0), 0u);
    f->SeekSet(-3);
    EXPECT_EQ(f->Read(out, 1, 0), 0u);
    vfs.Close(f);
}

TEST_F(VfsTest, EmptyFileIsAtEndAtOnce) {
    WriteFile(Path("empty.bin"), std::vector<uint8_t>{});
    WriteFile(Path("one.bin"), std::vector<uint8_t>{7});
    CVFS vfs("");
    CVFSFile* e = vfs.Open("empty.bin");
    CVFSFile* one = vfs.Open("one.bin");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(e->IsEof());
    EXPECT_FALSE(one->IsEof());
    EXPECT_EQ(one->ReadU8(), 7);
    EXPECT_TRUE(one->IsEof());
    // The size is measured once and kept while the file is open.
    WriteFile(Path("empty.bin"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(e->GetSize(), 0);
    EXPECT_TRUE(e->IsEof());
    vfs.Close(e);
    vfs.Close(one);
}

TEST_F(VfsTest, StringsEndAtTheTerminatorOrTheEndOfFile) {
    WriteFile(Path("s.bin"), CByteWriter().Str("abc").Str("").Bytes("de", 2).Data());
    CVFS vfs("");
    CVFSFile* f = vfs.Open("s.bin");
    ASSERT_NE(f, nullptr);
    char buf[4];
    std::memset(buf, 'x', sizeof(buf));
    f->ReadString(buf, 4);  // exactly fits: 3 characters and the terminator
    EXPECT_STREQ(buf, "abc");
    f->ReadString(buf, 4);
    EXPECT_STREQ(buf, "");
    f->ReadString(buf);  // the last string has no terminator
    EXPECT_STREQ(buf, "de");
    EXPECT_TRUE(f->IsEof());
    f->ReadString(buf);  // nothing left: an empty string
    EXPECT_STREQ(buf, "");
    vfs.Close(f);
}

TEST_F(VfsTest, MissingFileGivesNullAndFreesTheSlot) {
    CVFS vfs("");
    for (int i = 0; i < 40; ++i) EXPECT_EQ(vfs.Open("missing.bin"), nullptr);
    WriteFile(Path("here.bin"), std::vector<uint8_t>{1});
    std::vector<CVFSFile*> open;
    for (uint32_t i = 0; i < CVFS::s_nMaxFiles; ++i) {
        open.push_back(vfs.Open("here.bin"));
        ASSERT_NE(open.back(), nullptr);
    }
    for (CVFSFile* f : open) vfs.Close(f);
    EXPECT_TRUE(vfs.Exists("here.bin"));  // relative to the current directory as given
    EXPECT_FALSE(vfs.Exists("missing.bin"));
}

TEST_F(VfsTest, ClosedSlotIsTheNextOneOpened) {
    WriteFile(Path("f.bin"), std::vector<uint8_t>{1});
    CVFS vfs("");
    std::vector<CVFSFile*> open;
    for (int i = 0; i < 16; ++i) open.push_back(vfs.Open("f.bin"));
    CVFSFile* seventh = open[6];
    vfs.Close(seventh);
    CVFSFile* again = vfs.Open("f.bin");
    EXPECT_EQ(again, seventh);
    EXPECT_EQ(again->GetPosition(), 0);
    EXPECT_EQ(again->m_nBufStart, -1);
    EXPECT_EQ(again->ReadU8(), 1);
    for (CVFSFile* f : open) vfs.Close(f);
}

TEST_F(VfsTest, FullPathThatDoesNotFitIsRefusedNotCut) {
    // A deep root and an existing file whose full path is exactly the 511 characters
    // that a cut join into the 512-byte buffer would leave; the same name with one more
    // character must not open that file. The root's folders bring the base to 311
    // characters wherever the temporary folder is, so the name is shorter than 255.
    if (!FolderHolds(3)) GTEST_SKIP() << "the temporary folder is too deep for this case";
    const size_t cwdLen = std::strlen(CVFS("").m_strBase);
    size_t rootLen = cwdLen < 309 ? 310 - cwdLen : 1;
    std::string root, folder = m_strDir;
    while (rootLen > 0) {
        // Folders of at most 200 characters; a separator is never the last character.
        size_t n = rootLen < 200 ? rootLen : 200;
        if (rootLen - n == 1) --n;
        folder += "/" + std::string(n, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
        root += std::string(n, 'd');
        rootLen -= n;
        if (rootLen > 0) {
            root += "\\";
            --rootLen;
        }
    }
    CVFS vfs(root.c_str());
    const size_t baseLen = std::strlen(vfs.m_strBase);
    ASSERT_GT(511u, baseLen);
    const std::string name(511 - baseLen, 'f');
    ASSERT_LT(name.size(), 255u);
    WriteFile(folder + "/" + name, std::vector<uint8_t>{42});

    CVFSFile* fits = vfs.Open(name.c_str());
    ASSERT_NE(fits, nullptr) << "the 511-character path itself opens";
    EXPECT_EQ(fits->ReadU8(), 42);
    vfs.Close(fits);
    const std::string longer = name + "X";
    EXPECT_EQ(vfs.Open(longer.c_str()), nullptr);
    char out[512];
    EXPECT_FALSE(vfs.MakePath(out, sizeof(out), longer.c_str()));
    EXPECT_EQ(std::strlen(out), 511u);
    EXPECT_TRUE(vfs.MakePath(out, sizeof(out), name.c_str()));
    EXPECT_EQ(std::string(out), std::string(vfs.m_strBase) + name);
}

TEST_F(VfsTest, JoinBeyondTheBufferWithAShortNameIsRefused) {
    // A root that makes the base nearly 512 characters long: every name that would
    // overflow the join is refused, whether or not the cut path exists.
    const std::string cwd = CurrentDir();
    const size_t rootLen = 509 - cwd.size();  // base = cwd \ root \ = 511 characters
    const std::string root(rootLen, 'r');
    CVFS vfs(root.c_str());
    ASSERT_EQ(std::strlen(vfs.m_strBase), 511u);
    EXPECT_EQ(vfs.Open("a"), nullptr);
    char out[512];
    EXPECT_FALSE(vfs.MakePath(out, sizeof(out), "a"));
    EXPECT_TRUE(vfs.MakePath(out, sizeof(out), ""));
}

TEST_F(VfsTest, DestructionClosesEveryOpenStream) {
    WriteFile(Path("f.bin"), std::vector<uint8_t>{1});
    const auto openDescriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; ++fd)
            if (fcntl(fd, F_GETFD) != -1) ++n;
        return n;
    };
    const int before = openDescriptors();
    {
        CVFS vfs("");
        CVFSFile* closed = vfs.Open("f.bin");
        for (int i = 0; i < 5; ++i) ASSERT_NE(vfs.Open("f.bin"), nullptr);
        vfs.Close(closed);
        EXPECT_EQ(openDescriptors(), before + 5);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(VfsTest, WindowEndsAtTheLastThirtyTwoBitPosition) {
    // A sparse file past 2 GiB with marks just below the largest 32-bit position.
    const std::string path = Path("huge.bin");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const uint8_t marks[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    const off_t at = static_cast<off_t>(INT32_MAX) - 3;
    const bool made = pwrite(fd, marks, 4, at) == 4 && ftruncate(fd, at + 100000) == 0;
    close(fd);
    if (!made) GTEST_SKIP() << "no room for a sparse file of 2 GiB";
    CVFS vfs("");
    CVFSFile* f = vfs.Open("huge.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), INT32_MAX);
    EXPECT_EQ(f->SeekSet(INT32_MAX - 3), INT32_MAX - 3);
    uint8_t out[4] = {0, 0, 0, 0};
    EXPECT_EQ(f->Read(out, 4, 0), 3u);  // the byte at INT32_MAX has no 32-bit position
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[2], 0xC3);
    EXPECT_EQ(f->m_nBufEnd, INT32_MAX);
    EXPECT_EQ(f->GetPosition(), INT32_MAX);
    f->SeekSet(INT32_MAX - 60000);  // a refill shorter than the window
    EXPECT_EQ(f->Read(out, 1, 1), 1u);
    EXPECT_EQ(f->m_nBufEnd, INT32_MAX);
    vfs.Close(f);
    RemoveTree(path);
}

TEST_F(VfsTest, NameOf255CharactersOpens) {
    if (!FolderHolds(255)) GTEST_SKIP() << "the temporary folder is too deep for this case";
    const std::string name(255, 'n');
    WriteFile(Path(name), std::vector<uint8_t>{3});
    CVFS vfs("");
    CVFSFile* f = vfs.Open(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(f->name), name);
    vfs.Close(f);
}

using VfsDeathTest = VfsTest;

TEST_F(VfsDeathTest, SeventeenthOpenListsTheOpenNamesNewestFirstAndReports) {
    std::string expected;
    for (int i = 0; i < 16; ++i) WriteFile(Path("file" + std::to_string(i)), std::vector<uint8_t>{1});
    CVFS vfs("");
    for (int i = 0; i < 16; ++i) ASSERT_NE(vfs.Open(("file" + std::to_string(i)).c_str()), nullptr);
    for (int i = 15; i >= 0; --i) expected += "file" + std::to_string(i) + " *\n";
    expected += "[^\n]*> Too many opened files *\n";
    EXPECT_DEATH(vfs.Open("file0"), expected);
    EXPECT_DEATH(vfs.Open("missing"), "> Too many opened files *\n");
}

TEST_F(VfsDeathTest, MustAllReadPastTheEndIsReported) {
    WriteFile(Path("two.bin"), std::vector<uint8_t>{1, 2});
    CVFS vfs("");
    CVFSFile* f = vfs.Open("two.bin");
    ASSERT_NE(f, nullptr);
    uint8_t out[4];
    EXPECT_DEATH(f->Read(out, 4, 1), "> End of file passed! *\n");
    EXPECT_DEATH(f->ReadU32(), "> End of file passed! *\n");
    f->SeekSet(2);
    EXPECT_DEATH(f->ReadU8(), "> End of file passed! *\n");
    EXPECT_DEATH(f->ReadF32(), "> End of file passed! *\n");
    vfs.Close(f);
}

TEST_F(VfsDeathTest, StringLongerThanTheBufferIsReported) {
    WriteFile(Path("s.bin"), CByteWriter().Str("abcd").Bytes("wxyz", 4).Data());
    CVFS vfs("");
    CVFSFile* f = vfs.Open("s.bin");
    ASSERT_NE(f, nullptr);
    char buf[4];
    EXPECT_DEATH(f->ReadString(buf), "> String too long *\n");
    EXPECT_DEATH(f->ReadString(buf, 0), "> String too long *\n");
    f->SeekSet(5);  // the unterminated last string does not fit either
    EXPECT_DEATH(f->ReadString(buf, 4), "> String too long *\n");
    vfs.Close(f);
}

TEST_F(VfsDeathTest, NameOf256CharactersIsAssertedOrKeptShortened) {
    // 256 characters that name an existing file in a subfolder.
    const std::string leaf(252, 'n');
    const std::string name = "sub\\" + leaf;
    ASSERT_EQ(name.size(), 256u);
    mkdir(Path("sub").c_str(), 0755);
    WriteFile(Path("sub/" + leaf), std::vector<uint8_t>{5});
    CVFS vfs("");
#if VORN_ASSERTS
    EXPECT_DEATH(vfs.Open(name.c_str()), "> Failed strlen\\(filename\\)<sizeof\\(name\\) *\n");
#else
    // No name check here: the file opens, and its slot keeps the first 255 characters.
    if (!FolderHolds(256)) GTEST_SKIP() << "the temporary folder is too deep for this case";
    CVFSFile* f = vfs.Open(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ReadU8(), 5);
    EXPECT_EQ(std::string(f->name), name.substr(0, 255));
    vfs.Close(f);
    EXPECT_EQ(vfs.Open(std::string(1000, 'm').c_str()), nullptr);  // the full path does not fit
#endif
    // The slot is free again: 16 more opens still succeed.
    WriteFile(Path("f"), std::vector<uint8_t>{1});
    for (int i = 0; i < 16; ++i) EXPECT_NE(vfs.Open("f"), nullptr);
}

TEST_F(VfsDeathTest, CurrentDirectoryAndRootFillingTheBuffer) {
    const std::string root(4200, 'a');
#if VORN_ASSERTS
    EXPECT_DEATH(CVFS vfs(root.c_str()), "> Failed len<sizeof\\(buf\\)-1 *\n");
#else
    CVFS vfs(root.c_str());
    EXPECT_EQ(std::strlen(vfs.m_strBase), 4095u);
    EXPECT_EQ(vfs.Open("a"), nullptr);  // a cut base opens nothing
#endif
}

TEST_F(VfsDeathTest, CloseOfASlotThatIsNotOpenIsRefused) {
    WriteFile(Path("f"), std::vector<uint8_t>{1});
    CVFS vfs("");
    CVFSFile* f = vfs.Open("f");
    ASSERT_NE(f, nullptr);
    vfs.Close(f);
    EXPECT_DEATH(vfs.Close(f), "> Array index out of bounds *\n");
    EXPECT_DEATH(vfs.Close(nullptr), "> Array index out of bounds *\n");
}

}  // namespace
