/*
 * Builds a save block by zero-padding the game data and filling the 8-byte trailer.
 */
#include "tests/support/savefilewriter.h"

#include "platform/littleendian.h"

// 13 bytes give 16 + 8 = 24; none give 8, the trailer alone.
uint64_t SaveBlockSize(uint64_t nGameSize) { return (nGameSize + 7) / 8 * 8 + 8; }

uint32_t SaveChecksum(const std::vector<uint8_t>& aBlock) {
    uint64_t h = 0;
    for (size_t i = 0; i + 8 < aBlock.size(); ++i) {
        const uint64_t t = h * 32 + aBlock[i] + 1;
        // Folding the high half into the low keeps h below 2^32, so h * 32 cannot overflow.
        h = (t % 0x100000000ull) ^ (t / 0x100000000ull);
    }
    return static_cast<uint32_t>(h) ^ static_cast<uint32_t>(aBlock.size());
}

std::vector<uint8_t> MakeSaveFile(const std::vector<uint8_t>& aGameData, std::optional<uint32_t> nChecksum,
                                  uint32_t nReserved) {
    std::vector<uint8_t> aBlock(aGameData);
    aBlock.resize(SaveBlockSize(aGameData.size()), 0);
    const size_t nTrailer = aBlock.size() - 8;
    // The resize must come first: the checksum covers the padding and mixes in the final size.
    StoreLittleEndian32(&aBlock[nTrailer], nChecksum ? *nChecksum : SaveChecksum(aBlock));
    StoreLittleEndian32(&aBlock[nTrailer + 4], nReserved);
    return aBlock;
}
