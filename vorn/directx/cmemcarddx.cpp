/*
 * Keeps the game's save block in one selected file and reads it back. SelectSave turns a name into
 * the path in m_strFile that LoadSave and WriteSave use, and an empty path stands for a refused
 * name. A successful load or write clears m_bSelectionChanged, while selecting a save or changing
 * the skip setting raises it; WriteSave consults it when skipping is on. Messages and questions go
 * through Ask, which polls the derived class's AskUser.
 */
#include "vorn/directx/cmemcarddx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/littleendian.h"
#include "platform/os/files.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

namespace {

// The path of the save called name, or false when the name is refused.
bool SavePath(const char* strName, char (&aPath)[256]) {
    if (!strName || std::strchr(strName, '\\') || std::strchr(strName, '/')) return false;
    const int n = std::snprintf(aPath, sizeof(aPath), "Saves\\%s.sav", strName);
    // The fixed parts take 10 characters, so a name of 245 gives 255 and fits with its zero, while
    // one of 246 gives 256 and is refused. snprintf returns the length it needed, which reveals
    // the cut.
    return n >= 0 && static_cast<size_t>(n) < sizeof(aPath);
}

}  // namespace

CMemCardDX::CMemCardDX(uint32_t nSize, void** ppData)
    : CGameSave(nSize, ppData),
      m_pNames(new CExtArray<char>()),
      m_ppList(nullptr),
      m_bSelectionChanged(1),
      m_bSkipUnchanged(0) {
    std::strcpy(m_strFile, "Saves\\savegame.sav");
}

CMemCardDX::~CMemCardDX() {
    delete[] m_ppList;
    m_ppList = nullptr;
    delete m_pNames;
    m_pNames = nullptr;
}

char** CMemCardDX::ListSaves() {
    m_pNames->SetSize(0);
    std::vector<uint32_t> aStarts;
    for (const std::string& strFile : PlatformListFiles("Saves", ".sav")) {
        const std::string strName = strFile.substr(0, strFile.size() - 4);
        char aPath[256];
        if (!SavePath(strName.c_str(), aPath)) continue;  // one that could not be selected
        aStarts.push_back(m_pNames->Count());
        for (char c : strName) m_pNames->Add(c);
        m_pNames->Add(0);
    }
    delete[] m_ppList;
    m_ppList = new char*[aStarts.size() + 1];
    // Pointers are made only now, from offsets, because adding characters may move the array. They
    // hold until the next listing, which reuses both arrays.
    for (size_t k = 0; k < aStarts.size(); ++k) m_ppList[k] = m_pNames->m_pData + aStarts[k];
    m_ppList[aStarts.size()] = nullptr;
    return m_ppList;
}

void CMemCardDX::SelectSave(const char* strName) {
    char aPath[256];
    if (SavePath(strName, aPath))
        std::strcpy(m_strFile, aPath);
    else
        m_strFile[0] = 0;
    m_bSelectionChanged = 1;
}

// Looks in the last listing, not on the disk.
bool CMemCardDX::SaveExists(const char* strName) {
    if (!strName || !m_ppList) return false;
    for (char** pp = m_ppList; *pp; ++pp)
        if (_stricmp(*pp, strName) == 0) return true;
    return false;
}

bool CMemCardDX::LoadSave() {
    bool bLoaded = false;
    FILE* f = m_strFile[0] ? PlatformFOpen(m_strFile, "rb") : nullptr;
    if (f) {
        // Read aside, so that a short or corrupt file leaves the game's data alone.
        uint8_t* pRead = static_cast<uint8_t*>(std::malloc(m_nSize));
        FailCheckMemory(pRead);
        const size_t nRead = std::fread(pRead, 1, m_nSize, f);
        std::fclose(f);
        // The stored checksum is the little-endian word that starts 8 bytes before the end of the
        // block, so m_nSize must be at least 8.
        if (nRead == m_nSize && Checksum(pRead, m_nSize) == LoadLittleEndian32(pRead + m_nSize - 8)) {
            std::memcpy(m_pData, pRead, m_nSize);
            bLoaded = true;
        }
        std::free(pRead);
    }
    if (!bLoaded) {
        Ask("Save data corrupted. Load failed.", "OK", nullptr);
        return false;
    }
    m_bSelectionChanged = 0;
    return true;
}

bool CMemCardDX::WriteSave() {
    UpdateChecksum();
    // With skipping on, a selection already loaded or written counts as saved, without a question
    // or file access.
    if (m_bSkipUnchanged && !m_bSelectionChanged) return true;
    if (!m_strFile[0]) return SaveFailed();

    if (FILE* f = PlatformFOpen(m_strFile, "rb")) {
        std::fclose(f);
        const uint32_t nAnswer = Ask("File already exists.\nWould you like to overwrite?", "Yes", "No");
        // Zero comes only when the application quits, so no failure message is shown.
        if (nAnswer == 0) return false;
        if (nAnswer == 2) return SaveFailed();
    }

    if (!PlatformCreateDirectory("Saves")) return SaveFailed();
    PlatformReplace* pReplace = PlatformBeginReplace(m_strFile);
    if (!pReplace) return SaveFailed();
    FILE* f = PlatformReplaceStream(pReplace);
    const bool bWritten = std::fwrite(m_pData, 1, m_nSize, f) == m_nSize && PlatformSyncFile(f);
    // The replacement is ended on both outcomes and is told whether every byte was written and
    // synced.
    if (!PlatformEndReplace(pReplace, bWritten)) return SaveFailed();
    m_bSelectionChanged = 0;
    return true;
}

void CMemCardDX::SetSkipUnchanged(uint8_t bSkip) {
    m_bSkipUnchanged = bSkip;
    m_bSelectionChanged = 1;
}

uint8_t CMemCardDX::GetSkipUnchanged() { return m_bSkipUnchanged; }

uint32_t CMemCardDX::Ask(const char* strText, const char* strButton1, const char* strButton2) {
    for (;;) {
        const uint32_t nAnswer = AskUser("", strText, strButton1, strButton2);
        if (nAnswer != 0 || l_bQuit) return nAnswer;
    }
}

bool CMemCardDX::SaveFailed() {
    Ask("Save failed.", "OK", nullptr);
    return false;
}
