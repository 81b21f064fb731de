// The memory-block guard: registered blocks must not change. Each is kept with its source
// location and a checksum of its bytes; Check recomputes every checksum, lists the blocks
// that changed in the console and reports.
#pragma once

#include <cstdint>

struct SProtectBlock {
    const char* file;  // registering source file, not copied
    int32_t line;
    const void* address;
    uint32_t size;
    uint32_t checksum;
};

class CMemProtect {
public:
    CMemProtect();
    ~CMemProtect();
    CMemProtect(const CMemProtect&) = delete;
    CMemProtect& operator=(const CMemProtect&) = delete;

    static uint32_t Checksum(const void* address, uint32_t size);

    // The block must stay valid until it is unregistered or the guard is deleted.
    void Register(const char* file, int32_t line, const void* address, uint32_t size);
    // Removes the first record of that address; the last record takes its place.
    void Unregister(const void* address);
    // True when no block changed; otherwise lists the changed blocks and reports.
    bool Check();

    static const int32_t s_nMaxBlocks = 4096;

    SProtectBlock* m_pBlocks;
    int32_t m_nCount;
};

extern CMemProtect* g_pcMemProtect;
