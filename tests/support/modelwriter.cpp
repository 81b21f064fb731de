/*
 * Turns a model description into file bytes, with the version choosing the field widths and the
 * optional fields. MakeBmoFile writes the header, the node trees depth first, the headers of all
 * meshes, and last the vertices of all meshes in the same order. Counts come from the data unless
 * the model overrides them; an override changes only the number written, not the data that
 * follows.
 */
#include "tests/support/modelwriter.h"

#include "tests/support/bytewriter.h"

namespace {

// The fields of a model file, with the widths that depend on its version.
class CBmoBytes : public CByteWriter {
public:
    explicit CBmoBytes(uint16_t nVersion) : m_nVersion(nVersion) {}

    // Writes a value of the given width, keeping its low bytes.
    void Sized(int64_t v, uint32_t nWidth) {
        // The lowest byte goes first: 0x1234 becomes 34 in one byte and 34 12 00 00 in four. A
        // count of -1 becomes FF in every byte.
        const uint64_t u = static_cast<uint64_t>(v);
        for (uint32_t k = 0; k < nWidth; ++k) U8(static_cast<uint8_t>(u >> (8 * k)));
    }
    void Count(int64_t v) { Sized(v, BmoCountWidth(m_nVersion)); }

    void Node(const SBmoNode& node) {
        Str(node.strName);
        for (float f : node.afPivot) F32(f);
        if (m_nVersion >= 0x202) {
            // The count has one byte, so it agrees with the records only up to 255 of them.
            U8(static_cast<uint8_t>(node.aRecords.size()));
            for (const auto& r : node.aRecords)
                for (float f : r) F32(f);
        }
        // The children follow their parent's count directly, so the counts alone give the shape of
        // the tree.
        Count(node.nChildCount ? *node.nChildCount : static_cast<int64_t>(node.aChildren.size()));
        for (const SBmoNode& child : node.aChildren) Node(child);
    }

    uint16_t m_nVersion;
};

}  // namespace

// Versions 0x201 and 0x202 have the narrowest field: one byte, so counts and node indices reach
// only 255.
uint32_t BmoCountWidth(uint16_t nVersion) {
    if (nVersion < 0x201) return 2;
    if (nVersion < 0x203) return 1;
    return 4;
}

uint32_t BmoVertexCountWidth(uint16_t nVersion) { return nVersion < 0x201 ? 4 : 2; }

// Position, normal, texture coordinates and colour take 12 + 12 + 8 + 4 = 36 bytes. Versions 0x200
// and 0x204 each add one four-byte field, giving 40; those between stay at 36.
uint32_t BmoVertexSize(uint16_t nVersion) {
    uint32_t n = 36;
    if (nVersion < 0x201) n += 4;
    if (nVersion >= 0x204) n += 4;
    return n;
}

uint32_t BmoCountNodes(const std::vector<SBmoNode>& aNodes) {
    uint32_t n = 0;
    for (const SBmoNode& node : aNodes) n += 1 + BmoCountNodes(node.aChildren);
    return n;
}

std::vector<uint8_t> MakeBmoFile(const SBmoModel& model) {
    CBmoBytes out(model.nVersion);
    out.Bytes(model.strMagic.data(), model.strMagic.size());
    out.U16(model.nVersion);
    out.Str(model.strName);
    out.Count(model.nNodeCount ? *model.nNodeCount : BmoCountNodes(model.aRoots));
    out.Count(model.nRootCount ? *model.nRootCount : static_cast<int64_t>(model.aRoots.size()));
    for (const SBmoNode& root : model.aRoots) out.Node(root);

    // The mesh count has two bytes in every version, unlike the node counts above.
    out.U16(static_cast<uint16_t>(model.nMeshCount ? *model.nMeshCount : model.aMeshes.size()));
    for (const SBmoMesh& mesh : model.aMeshes) {
        out.Str(mesh.strMaterial);
        out.U8(static_cast<uint8_t>(mesh.aNodeIndices.size()));
        for (uint32_t index : mesh.aNodeIndices) out.Count(index);
        out.U8(mesh.nFlags);
        const int64_t nCount =
            mesh.nVertexCount ? *mesh.nVertexCount : static_cast<int64_t>(mesh.aVertices.size());
        out.Sized(nCount, BmoVertexCountWidth(model.nVersion));
    }
    for (const SBmoMesh& mesh : model.aMeshes) {
        for (const SBmoVertex& v : mesh.aVertices) {
            for (float f : v.afPosition) out.F32(f);
            for (float f : v.afNormal) out.F32(f);
            for (float f : v.afUV) out.F32(f);
            for (uint8_t c : v.anColor) out.U8(c);
            if (model.nVersion < 0x201) out.U32(v.nLegacy);
            if (model.nVersion >= 0x204)
                for (uint8_t c : v.anExtra) out.U8(c);
        }
    }
    return out.Data();
}

bool WriteBmoFile(const std::string& strPath, const SBmoModel& model) {
    return WriteBytes(strPath, MakeBmoFile(model));
}

SBmoMesh BmoMeshFromPositions(const std::vector<std::array<float, 3>>& aPositions) {
    SBmoMesh mesh;
    mesh.aVertices.resize(aPositions.size());
    for (size_t k = 0; k < aPositions.size(); ++k) mesh.aVertices[k].afPosition = aPositions[k];
    return mesh;
}

SBmoNode BmoNodeChain(uint32_t nDepth) {
    SBmoNode root;
    root.strName = "n0";
    // The pointer stays valid because each child list gets a single element and does not grow
    // again. Depths 0 and 1 both give just the root.
    SBmoNode* pLast = &root;
    for (uint32_t k = 1; k < nDepth; ++k) {
        pLast->aChildren.emplace_back();
        pLast = &pLast->aChildren.back();
        pLast->strName = "n" + std::to_string(k);
    }
    return root;
}
