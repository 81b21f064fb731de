// Field widths of the "BMO " model format, shared by the engine's model reader and the
// path tool's. Each reader keeps its own walk, version limits and reports.
#pragma once

#include <cstdint>

#include "vorn/cvfs.h"

namespace bmo {

// Width in bytes of node counts, child counts, root counts and node indices.
inline uint32_t CountWidth(uint16_t version) {
    if (version < 0x201) return 2;
    if (version < 0x203) return 1;
    return 4;
}

// A node count, child count, root count or node index in the width of the version; only
// the 4-byte width can be negative.
inline int32_t ReadCount(CVFSFile* file, uint16_t version) {
    switch (CountWidth(version)) {
        case 2:
            return file->ReadU16();
        case 1:
            return file->ReadU8();
        default:
            return file->ReadI32();
    }
}

// Width in bytes of a mesh's vertex count.
inline uint32_t VertexCountWidth(uint16_t version) { return version < 0x201 ? 4 : 2; }

// A mesh's vertex count; only the 4-byte width (below 2.01) can be negative.
inline int32_t ReadVertexCount(CVFSFile* file, uint16_t version) {
    if (VertexCountWidth(version) == 4) return file->ReadI32();
    return file->ReadU16();
}

// Bytes of one vertex entry: position, normal, texture coordinates and colour, the legacy
// word below 2.01, and from 2.04 on the four extra bytes when the reader takes that version.
inline uint32_t VertexEntrySize(uint16_t version, bool readsExtraBytes) {
    uint32_t size = 3 * 4 + 3 * 4 + 2 * 4 + 4;
    if (version < 0x201) size += 4;
    if (readsExtraBytes && version >= 0x204) size += 4;
    return size;
}

}  // namespace bmo
