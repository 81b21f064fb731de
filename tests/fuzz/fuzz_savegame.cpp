// Fuzz target: save games. The first two bytes are the game's size (little-endian), the
// rest is the save file that LoadSave reads. A failed load must leave the block as it was.
// The rest is then also taken as a save name (up to its first zero byte): the selection
// and the write that follows must stay inside "Saves".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "vorn/directx/cmemcarddx.h"

namespace {

// The player answers every question at once, with the first button.
class CInstantCard : public CMemCardDX {
public:
    CInstantCard(uint32_t nSize, void** ppData) : CMemCardDX(nSize, ppData) {}
    uint32_t AskUser(const char*, const char*, const char*, const char*) override { return 1; }
};

void Check(bool bHolds, const char* strWhat) {
    if (!bHolds) FuzzFinding(strWhat);
}

void WriteSaveFile(const uint8_t* pData, size_t nSize) {
    FILE* f = std::fopen("Saves/input.sav", "wb");
    Check(f && (nSize == 0 || std::fwrite(pData, 1, nSize, f) == nSize), "cannot write the save file");
    std::fclose(f);
}

void Run(const uint8_t* pData, size_t nSize) {
    const uint32_t nGame = nSize >= 2 ? static_cast<uint32_t>(pData[0] | (pData[1] << 8)) : 0;
    const uint8_t* pFile = pData + (nSize >= 2 ? 2 : nSize);
    const size_t nFile = nSize >= 2 ? nSize - 2 : 0;
    WriteSaveFile(pFile, nFile);

    void* pBlock = nullptr;
    CInstantCard card(nGame, &pBlock);
    std::memset(pBlock, 0xA5, card.m_nSize);
    const std::vector<uint8_t> aBefore(card.m_pData, card.m_pData + card.m_nSize);
    card.SelectSave("input");
    if (card.LoadSave()) {
        Check(nFile >= card.m_nSize && std::memcmp(card.m_pData, pFile, card.m_nSize) == 0, "loaded other bytes");
    } else {
        Check(std::memcmp(card.m_pData, aBefore.data(), card.m_nSize) == 0, "a failed load changed the block");
    }

    const std::string strName(reinterpret_cast<const char*>(pFile), strnlen(reinterpret_cast<const char*>(pFile), nFile));
    card.SelectSave(strName.c_str());
    const std::string strPath = card.m_strFile;
    if (!strPath.empty()) {
        Check(strPath.size() < 256 && strPath.compare(0, 6, "Saves\\") == 0, "selection outside Saves");
        Check(strPath.find_first_of("\\/", 6) == std::string::npos, "selection with a separator");
        Check(strPath.size() >= 10 && strPath.compare(strPath.size() - 4, 4, ".sav") == 0, "selection cut");
    }
    card.WriteSave();
    for (const auto& e : std::filesystem::directory_iterator("."))
        Check(e.path().filename() == "Saves" || e.path().filename() == "input", "a file outside Saves");
    for (const auto& e : std::filesystem::directory_iterator("Saves")) Check(e.is_regular_file(), "a folder in Saves");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit("Saves");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FuzzRun("input", pData, nSize, [pData, nSize] {
        // Save games report nothing but a block too large to allocate: a report is a finding.
        g_bFuzzReportIsFinding = true;
        for (const auto& e : std::filesystem::directory_iterator("Saves")) std::filesystem::remove(e.path());
        Run(pData, nSize);
        g_bFuzzReportIsFinding = false;
    });
    return 0;
}
