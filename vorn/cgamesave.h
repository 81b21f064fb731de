// Save games: the game keeps its saved state in one fixed-size block that the save-game
// object owns and hands out at construction, written and read whole, byte for byte.
//
// The block is the game's size rounded up to a multiple of 8 and an 8-byte trailer: a
// checksum (u32, little-endian) over everything before it, and 4 reserved bytes that
// nothing sums or checks. The operations on saves are a platform's to supply.
#pragma once

#include <cstdint>

class CGameSave {
public:
    // Allocates the zero-filled block for a game of nSize bytes; *ppData is where the game
    // reads and writes it. A block that cannot be made is "Out of memory!".
    CGameSave(uint32_t nSize, void** ppData);
    virtual ~CGameSave();
    CGameSave(const CGameSave&) = delete;
    CGameSave& operator=(const CGameSave&) = delete;

    // The names of the saves, valid until the next listing; ended by a null entry.
    virtual char** ListSaves() = 0;
    virtual void SelectSave(const char* strName) = 0;
    // Whether the last listing holds the name, compared without case.
    virtual bool SaveExists(const char* strName) = 0;
    virtual bool LoadSave() = 0;
    virtual bool WriteSave() = 0;
    // With skip-unchanged set, a write after a load of the same selection writes nothing.
    virtual void SetSkipUnchanged(uint8_t bSkip) = 0;
    virtual uint8_t GetSkipUnchanged() = 0;

    // Computes the checksum, stores it in the trailer and says whether the stored one
    // was equal.
    bool UpdateChecksum();

    // The checksum of a block of nSize bytes (at least 8), trailer excluded.
    static uint32_t Checksum(const uint8_t* pBlock, uint32_t nSize);

    uint32_t m_nSize;
    uint8_t* m_pData;
};
