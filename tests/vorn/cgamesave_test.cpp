// The save-game block: its size, its zero fill and its checksum trailer.
#include "vorn/cgamesave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/savefilewriter.h"

namespace {

// The block alone: the operations on saves are not under test here.
class CBlockOnly : public CGameSave {
public:
    CBlockOnly(uint32_t nSize, void** ppData) : CGameSave(nSize, ppData) {}
    char** ListSaves() override { return nullptr; }
    void SelectSave(const char*) override {}
    bool SaveExists(const char*) override { return false; }
    bool LoadSave() override { return false; }
    bool WriteSave() override { return false; }
    void SetSkipUnchanged(uint8_t) override {}
    uint8_t GetSkipUnchanged() override { return 0; }
};

TEST(GameSaveTest, BlockIsTheGameSizeRoundedUpToEightAndATrailer) {
    const struct {
        uint32_t nGame, nBlock;
    } cases[] = {{0, 8}, {1, 16}, {7, 16}, {8, 16}, {9, 24}, {16, 24}, {1000, 1008}};
    for (const auto& c : cases) {
        void* pData = nullptr;
        CBlockOnly save(c.nGame, &pData);
        EXPECT_EQ(save.m_nSize, c.nBlock) << c.nGame;
        EXPECT_EQ(save.m_nSize, SaveBlockSize(c.nGame)) << c.nGame;
        EXPECT_EQ(pData, save.m_pData);
        EXPECT_EQ(std::vector<uint8_t>(save.m_pData, save.m_pData + save.m_nSize), std::vector<uint8_t>(c.nBlock, 0));
    }
}

TEST(GameSaveDeathTest, BlockSizeBeyondThirtyTwoBitsIsOutOfMemory) {
    CScopedConsole console;
    void* pData = nullptr;
    // (0xFFFFFFF1 + 7) rounded down to 8 is 2^32: no small block the game would overrun.
    EXPECT_DEATH(CBlockOnly(0xFFFFFFF1u, &pData), "> Out of memory! *\n");
    EXPECT_DEATH(CBlockOnly(0xFFFFFFFFu, &pData), "> Out of memory! *\n");
}

TEST(GameSaveTest, ChecksumOverDataAndPaddingWithSixtyFourBitSteps) {
    const struct {
        std::vector<uint8_t> aData;
        uint32_t nSum;
    } cases[] = {
        {{}, 8},                                 // h stays 0; 0 xor the size
        {{'a', 'b', 'c'}, 0x88108718u},          // 32-bit steps would give 0x88108431
        {std::vector<uint8_t>(9, 0xFF), 0xC639CE29u},  // signed bytes would give 0x42108439
    };
    for (const auto& c : cases) {
        void* pData = nullptr;
        CBlockOnly save(static_cast<uint32_t>(c.aData.size()), &pData);
        if (!c.aData.empty()) std::memcpy(pData, c.aData.data(), c.aData.size());
        EXPECT_FALSE(save.UpdateChecksum());  // the zero trailer was not the sum
        EXPECT_TRUE(save.UpdateChecksum());
        const std::vector<uint8_t> aBlock(save.m_pData, save.m_pData + save.m_nSize);
        EXPECT_EQ(aBlock, MakeSaveFile(c.aData, c.nSum));
        EXPECT_EQ(SaveChecksum(aBlock), c.nSum);
        // The reserved word is neither summed nor checked.
        save.m_pData[save.m_nSize - 1] = 0x5A;
        EXPECT_TRUE(save.UpdateChecksum());
        // Any byte before the trailer is.
        if (save.m_nSize > 8) {
            save.m_pData[save.m_nSize - 9] ^= 1;
            EXPECT_FALSE(save.UpdateChecksum());
        }
    }
    void* pData = nullptr;
    CBlockOnly abc(3, &pData);
    std::memcpy(pData, "abc", 3);
    abc.UpdateChecksum();
    EXPECT_EQ(std::vector<uint8_t>(abc.m_pData + 8, abc.m_pData + 12), std::vector<uint8_t>({0x18, 0x87, 0x10, 0x88}));
}

}  // namespace
