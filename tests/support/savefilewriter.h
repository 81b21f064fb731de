// Writer of save files ("Saves\<name>.sav") for tests and fuzz seeds: the block that a
// game of a given size saves, its padding and its trailer, computed here on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The size of the block of a game of nGameSize bytes: rounded up to 8, and 8 more.
uint64_t SaveBlockSize(uint64_t nGameSize);

// The checksum of a block (at least 8 bytes) over all but its trailer.
uint32_t SaveChecksum(const std::vector<uint8_t>& aBlock);

// The file of a game whose data is aGameData: the data, zero padding, the checksum (the
// right one unless given) and the reserved word.
std::vector<uint8_t> MakeSaveFile(const std::vector<uint8_t>& aGameData, std::optional<uint32_t> nChecksum = {},
                                  uint32_t nReserved = 0);
