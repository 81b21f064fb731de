/*
 * Turns a scene description into the bytes of a file, front to back in one pass. The version
 * decides which blocks are present and how wide their fields are. All part and mesh headers come
 * first and the vertices of all meshes follow in one run, so a reader can split that run only by
 * the counts in the headers. BscHasNormals is the one rule for normals, shared by the size
 * calculation and the writer.
 */
#include "tests/support/scenewriter.h"

#include "tests/support/bytewriter.h"

// Bit 0 matters from 0x103 on. MakeBscFile passes zero flags below 0x104, so its 0x103 files have
// no normals.
bool BscHasNormals(uint16_t nVersion, uint32_t nFlags) { return (nFlags & 1) != 0 || nVersion < 0x103; }

// Version 0x105 with flag 1 gives 6 + 12 + 8 + 4 = 30 bytes; 0x101 gives 12 + 12 + 8 + 4 = 36.
uint32_t BscVertexSize(uint16_t nVersion, uint32_t nFlags) {
    uint32_t n = nVersion >= 0x102 ? 6 : 12;
    if (BscHasNormals(nVersion, nFlags)) n += 12;
    return n + 8 + 4;
}

std::vector<uint8_t> MakeBscFile(const SBscScene& scene) {
    const uint16_t v = scene.nVersion;
    // Flags exist only from 1.04; older files decide normals by their version alone.
    const uint32_t nFlags = v >= 0x104 ? scene.nFlags : 0;
    CByteWriter out;
    out.Bytes(scene.strMagic.data(), scene.strMagic.size());
    out.U16(v);
    if (v >= 0x104) out.U32(scene.nFlags);
    out.U16(0).F32(0.0f).F32(0.0f);
    // The four tables of numbers: a u16 and three f32, a u16 and four f32, a u16 and one
    // f32, three f32 with a u32 and one f32.
    const uint32_t anRecordBytes[4] = {2 + 12, 2 + 16, 2 + 4, 12 + 4 + 4};
    for (int t = 0; t < 4; ++t) {
        out.U16(scene.anTableCounts[t]);
        out.Bytes(std::vector<uint8_t>(static_cast<size_t>(scene.anTableCounts[t]) * anRecordBytes[t], 0));
    }
    out.U16(static_cast<uint16_t>(scene.aTableStrings.size()));
    for (const std::string& s : scene.aTableStrings) {
        out.Str(s);
        for (int k = 0; k < 7; ++k) out.F32(0.0f);
    }

    // An override changes only the number written; the parts that follow are still those of the
    // scene.
    out.U16(scene.nPartCount ? *scene.nPartCount : static_cast<uint16_t>(scene.aParts.size()));
    for (const SBscPart& part : scene.aParts) {
        out.U16(part.anUnused[0]).U16(part.anUnused[1]);
        out.U16(part.nMeshCount ? *part.nMeshCount : static_cast<uint16_t>(part.aMeshes.size()));
        for (const SBscMesh& mesh : part.aMeshes) {
            out.Str(mesh.strMaterial);
            const int64_t n = mesh.nVertexCount ? *mesh.nVertexCount : static_cast<int64_t>(mesh.aVertices.size());
            // Below 0x105 the count keeps its low 16 bits: an override of 65537 is written as 1.
            if (v >= 0x105)
                out.U32(static_cast<uint32_t>(n));
            else
                out.U16(static_cast<uint16_t>(n));
        }
    }
    if (v >= 0x102) {
        for (float f : scene.afOrigin) out.F32(f);
        for (float f : scene.afScale) out.F32(f);
    }
    const bool normals = BscHasNormals(v, nFlags);
    for (const SBscPart& part : scene.aParts)
        for (const SBscMesh& mesh : part.aMeshes)
            for (const SBscVertex& vertex : mesh.aVertices) {
                if (v >= 0x102)
                    for (uint16_t q : vertex.anQuantised) out.U16(q);
                else
                    for (float f : vertex.afPosition) out.F32(f);
                if (normals)
                    for (float f : vertex.afNormal) out.F32(f);
                for (float f : vertex.afUV) out.F32(f);
                for (uint8_t c : vertex.anColor) out.U8(c);
            }
    if (v >= 0x101) {
        const SBscGrid& g = scene.grid;
        out.U8(g.nLayers).U16(g.nColumns).U16(g.nRows);
        out.F32(g.fX).F32(g.fY).F32(g.fCellX).F32(g.fCellY);
        for (float h : g.afHeights) out.F32(h);
    }
    return out.Data();
}

bool WriteBscFile(const std::string& strPath, const SBscScene& scene) { return WriteBytes(strPath, MakeBscFile(scene)); }

SBscMesh BscMeshFromQuantised(const std::string& strMaterial, const std::vector<std::array<uint16_t, 3>>& aPositions) {
    SBscMesh mesh;
    mesh.strMaterial = strMaterial;
    mesh.aVertices.resize(aPositions.size());
    // The other vertex fields keep their defaults, so a file below 0x102 made from this mesh has
    // every position at zero.
    for (size_t k = 0; k < aPositions.size(); ++k) mesh.aVertices[k].anQuantised = aPositions[k];
    return mesh;
}
