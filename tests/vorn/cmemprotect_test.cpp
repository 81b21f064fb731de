/*
 * Checks a guard that notices changes to registered memory. Register stores a block's address,
 * size, source position and checksum, Check computes the checksums again and compares, and
 * Unregister drops a record. Check clears g_pcConsole before it lists the blocks that differ, so
 * the tests read its text, or the output of the dying process, to see the result.
 */
#include "vorn/cmemprotect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vorn/cconsole.h"

namespace {

TEST(MemProtectTest, ChecksumFoldsTheHighHalfIn) {
    struct SCase {
        std::vector<unsigned char> bytes;
        uint32_t checksum;
    };
    // The short values follow sum * 32 + byte + 1: 'a' gives 98, 'b' makes 98 * 32 + 99 = 3235,
    // 'c' makes 3235 * 32 + 100 = 103620. The added 1 lets zero bytes count too. The sixteen 0xFF
    // bytes fit when the bits shifted out at the top come back at the bottom.
    std::vector<unsigned char> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    const SCase cases[] = {
        {{}, 0u},
        {{0}, 1u},
        {{'a'}, 98u},
        {{'a', 'b'}, 3235u},
        {{'a', 'b', 'c'}, 103620u},
        {std::vector<unsigned char>(16, 0xFF), 0x94AD6B52u},  // bytes above 127 unsigned
        {all, 0x57B3E805u},
    };
    // data() of the empty vector may be null, so a size of 0 must read nothing.
    for (const SCase& c : cases)
        EXPECT_EQ(CMemProtect::Checksum(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
                  c.checksum)
            << c.bytes.size() << " bytes";
}

class MemProtectBlocksTest : public testing::Test {
protected:
    void SetUp() override {
        std::memcpy(m_acA, "AAAA", 4);
        std::memcpy(m_acB, "BBBB", 4);
        std::memcpy(m_acC, "CCCC", 4);
    }
    CMemProtect m_cGuard;
    char m_acA[4], m_acB[4], m_acC[4];
};

TEST_F(MemProtectBlocksTest, UnchangedBlocksPassWithAClearedConsole) {
    EXPECT_EQ(m_cGuard.m_nCount, 0);
    // Old text on the console shows that Check clears it even with no block registered.
    g_pcConsole->Printf("left over\n");
    EXPECT_TRUE(m_cGuard.Check());
    EXPECT_EQ(std::string(g_pcConsole->GetText(), 80), std::string(80, ' '));

    m_cGuard.Register("blocks.cpp", 1, m_acA, 4);
    m_cGuard.Register("blocks.cpp", 2, m_acB, 4);
    EXPECT_EQ(m_cGuard.m_nCount, 2);
    EXPECT_EQ(m_cGuard.m_pBlocks[1].checksum, CMemProtect::Checksum("BBBB", 4));
    g_pcConsole->Printf("left over\n");
    EXPECT_TRUE(m_cGuard.Check());
    EXPECT_EQ(g_pcConsole->m_nLine, 0u);
    EXPECT_EQ(std::string(g_pcConsole->GetText(), 80), std::string(80, ' '));
}

TEST_F(MemProtectBlocksTest, SameAddressTwiceKeepsTwoRecordsAndUnregisterTakesTheFirst) {
    m_cGuard.Register("blocks.cpp", 10, m_acA, 4);
    m_cGuard.Register("blocks.cpp", 11, m_acB, 4);
    // Overlaps the first record; the size and line tell the two apart.
    m_cGuard.Register("blocks.cpp", 12, m_acA, 2);
    ASSERT_EQ(m_cGuard.m_nCount, 3);
    m_cGuard.Unregister(m_acA);
    // The last record moved into the first one's place.
    ASSERT_EQ(m_cGuard.m_nCount, 2);
    EXPECT_EQ(m_cGuard.m_pBlocks[0].line, 12);
    EXPECT_EQ(m_cGuard.m_pBlocks[0].size, 2u);
    EXPECT_EQ(m_cGuard.m_pBlocks[1].line, 11);
    m_cGuard.Unregister(m_acA);
    ASSERT_EQ(m_cGuard.m_nCount, 1);
    EXPECT_EQ(m_cGuard.m_pBlocks[0].line, 11);
    // Changed memory that is no longer registered is not checked.
    m_acA[0] = 'x';
    EXPECT_TRUE(m_cGuard.Check());
}

using MemProtectDeathTest = MemProtectBlocksTest;

TEST_F(MemProtectDeathTest, ChangedByteListsExactlyThatBlock) {
    m_cGuard.Register("blocks.cpp", 1, m_acA, 4);
    m_cGuard.Register("blocks.cpp", 2, m_acB, 4);
    m_cGuard.Register("blocks.cpp", 3, m_acC, 4);
    m_acB[3] = 'b';
    // The pattern runs on from the heading to the closing source position, so a further line for A
    // or C would not match.
    EXPECT_DEATH(m_cGuard.Check(),
                 "\\[Console\\]\n"
                 "CRC failed for blocks\\.cpp:2 [0-9A-F]{8,}:4 *\n"
                 "[^\n]*cmemprotect\\.cpp:[0-9]+>\n$");
}

TEST_F(MemProtectDeathTest, AfterARemovalTheLastRecordIsCheckedInItsPlace) {
    m_cGuard.Register("blocks.cpp", 1, m_acA, 4);
    m_cGuard.Register("blocks.cpp", 2, m_acB, 4);
    m_cGuard.Register("blocks.cpp", 3, m_acC, 4);
    m_cGuard.Unregister(m_acA);
    // The records now stand as 3, 2, and both are listed in that order before the process ends.
    m_acB[0] = 'b';
    m_acC[0] = 'c';
    EXPECT_DEATH(m_cGuard.Check(),
                 "\\[Console\\]\n"
                 "CRC failed for blocks\\.cpp:3 [0-9A-F]{8,}:4 *\n"
                 "CRC failed for blocks\\.cpp:2 [0-9A-F]{8,}:4 *\n"
                 "[^\n]*cmemprotect\\.cpp:[0-9]+> *\n");
}

TEST_F(MemProtectDeathTest, UnknownAddressIsReported) {
    // The statement dies in a child process, so the guard here is still empty and usable
    // afterwards.
    EXPECT_DEATH(m_cGuard.Unregister(m_acA), "> Unregistered block *\n");
    m_cGuard.Register("blocks.cpp", 1, m_acA, 4);
    m_cGuard.Unregister(m_acA);
    EXPECT_DEATH(m_cGuard.Unregister(m_acA), "> Unregistered block *\n");
}

TEST_F(MemProtectDeathTest, FourThousandNinetySeventhBlockIsReported) {
    // Four one-byte addresses repeated fill the table, since duplicates take a record each.
    for (int i = 0; i < 4096; ++i) m_cGuard.Register("blocks.cpp", i, m_acA + i % 4, 1);
    EXPECT_EQ(m_cGuard.m_nCount, 4096);
    EXPECT_TRUE(m_cGuard.Check());
    EXPECT_DEATH(m_cGuard.Register("blocks.cpp", 4096, m_acB, 1), "> Out of memprotect blocks *\n");
}

}  // namespace
