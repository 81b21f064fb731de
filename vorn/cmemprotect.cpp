/*
 * Detects changed memory by comparing checksums: Register stores one per block in a fixed table,
 * and Check computes it again from the live bytes. Records 0 to m_nCount - 1 are in use, without
 * gaps. Check does not renew a stored checksum, so a block changed on purpose must be unregistered
 * and registered again.
 */
#include "vorn/cmemprotect.h"

#include <cstdint>

#include "vorn/cconsole.h"
#include "vorn/failreport.h"

CMemProtect* g_pcMemProtect = nullptr;

CMemProtect::CMemProtect() : m_nCount(0) {
    m_pBlocks = new SProtectBlock[s_nMaxBlocks];
}

CMemProtect::~CMemProtect() {
    delete[] m_pBlocks;
    m_pBlocks = nullptr;
}

uint32_t CMemProtect::Checksum(const void* address, uint32_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(address);
    uint32_t h = 0;
    for (uint32_t i = 0; i < size; ++i) {
        // The + 1 makes zero bytes count: one gives 1, two give 1 * 32 + 1 = 33. Bits shifted past
        // the low 32 are folded back in below.
        const uint64_t t = (static_cast<uint64_t>(h) << 5) + bytes[i] + 1;
        h = static_cast<uint32_t>(t) ^ static_cast<uint32_t>(t >> 32);
    }
    return h;
}

void CMemProtect::Register(const char* file, int32_t line, const void* address, uint32_t size) {
    if (m_nCount >= s_nMaxBlocks) FailReportHere("Out of memprotect blocks");
    SProtectBlock& block = m_pBlocks[m_nCount];
    block.file = file;
    block.line = line;
    block.address = address;
    block.size = size;
    block.checksum = Checksum(address, size);
    ++m_nCount;
}

void CMemProtect::Unregister(const void* address) {
    for (int32_t i = 0; i < m_nCount; ++i) {
        if (m_pBlocks[i].address == address) {
            // Filling the gap with the last record keeps the table dense; the order of
            // registration is not kept.
            m_pBlocks[i] = m_pBlocks[m_nCount - 1];
            --m_nCount;
            return;
        }
    }
    FailReportHere("Unregistered block");
}

bool CMemProtect::Check() {
    CConsole::CreateInstance();
    g_pcConsole->Clear();
    bool failed = false;
    for (int32_t i = 0; i < m_nCount; ++i) {
        const SProtectBlock& block = m_pBlocks[i];
        if (Checksum(block.address, block.size) != block.checksum) {
            // The whole address: on a 64-bit build its low half alone would not name the
            // block.
            g_pcConsole->Printf("CRC failed for %s:%d %08llX:%u\n", block.file ? block.file : "",
                                block.line,
                                static_cast<unsigned long long>(
                                    reinterpret_cast<uintptr_t>(block.address)),
                                block.size);
            failed = true;
        }
    }
    // Reported after the loop, so that the console lists every changed block first.
    if (failed) FailReportHere("%s", "");
    return true;
}
