/*
 * Allocates the save block and keeps the checksum in its trailer, which the sum leaves out so that
 * storing it does not change the next result.
 */
#include "vorn/cgamesave.h"

#include <cstdlib>
#include <cstring>

#include "platform/littleendian.h"
#include "vorn/failreport.h"

CGameSave::CGameSave(uint32_t nSize, void** ppData) : m_nSize(0), m_pData(nullptr) {
    // 64-bit arithmetic keeps a huge size from wrapping before the check; 13 gives 16 + 8 = 24.
    const uint64_t nBlock = ((static_cast<uint64_t>(nSize) + 7) & ~static_cast<uint64_t>(7)) + 8;
    FailCheckMemory(nBlock <= UINT32_MAX);
    m_nSize = static_cast<uint32_t>(nBlock);
    m_pData = static_cast<uint8_t*>(std::malloc(m_nSize));
    FailCheckMemory(m_pData);
    std::memset(m_pData, 0, m_nSize);
    *ppData = m_pData;
}

CGameSave::~CGameSave() {
    std::free(m_pData);
    m_pData = nullptr;
}

uint32_t CGameSave::Checksum(const uint8_t* pBlock, uint32_t nSize) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < nSize - 8; ++i) {
        // Adding 1 makes zero bytes count: two of them give 1, then 33.
        const uint64_t t = static_cast<uint64_t>(h) * 32 + pBlock[i] + 1;
        h = static_cast<uint32_t>(t & 0xFFFFFFFFu) ^ static_cast<uint32_t>(t >> 32);
    }
    return h ^ nSize;
}

bool CGameSave::UpdateChecksum() {
    uint8_t* pTrailer = m_pData + m_nSize - 8;
    // Read before the store below overwrites it, so a mismatch is reported only once.
    const uint32_t nStored = LoadLittleEndian32(pTrailer);
    const uint32_t nSum = Checksum(m_pData, m_nSize);
    StoreLittleEndian32(pTrailer, nSum);
    return nStored == nSum;
}
