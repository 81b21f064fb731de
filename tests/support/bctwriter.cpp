/*
 * Writes a tree file as a header, an optional class-name table, nodes, indices, triangles and
 * classes, and builds triangle records and one-leaf trees for it.
 */
#include "tests/support/bctwriter.h"

#include "tests/support/bytewriter.h"

namespace {

// An override of 0 or below is written too, as only its presence is tested.
int32_t CountOf(const std::optional<int32_t>& nOverride, size_t nReal) {
    return nOverride ? *nOverride : static_cast<int32_t>(nReal);
}

}  // namespace

std::vector<uint8_t> MakeBctFile(const SBctFile& file) {
    CByteWriter out;
    out.Bytes(file.strMagic.data(), file.strMagic.size());
    out.U16(file.nVersion);
    if (file.nVersion >= 0x0102) {
        out.U8(static_cast<uint8_t>(file.aClassNames.size()));
        // All lengths come before the characters: "ab" and "cde" give 2, 2, 3, the total 5, then
        // "abcde".
        size_t nNames = 0;
        for (const std::string& s : file.aClassNames) {
            out.U8(static_cast<uint8_t>(s.size()));
            nNames += s.size();
        }
        out.I32(CountOf(file.nNameSize, nNames));
        for (const std::string& s : file.aClassNames) out.Bytes(s.data(), s.size());
    }
    out.I32(CountOf(file.nNodeCount, file.aNodes.size()));
    for (const SBctNode& n : file.aNodes) {
        out.F32(n.fSplit);
        out.U32(n.nAxis);
        out.I32(n.nLow);
        out.I32(n.nHigh);
        out.I32(n.nCount);
        out.I32(n.nFirst);
    }
    out.I32(CountOf(file.nIndexCount, file.aIndices.size()));
    for (int32_t i : file.aIndices) out.I32(i);
    out.I32(CountOf(file.nTriangleCount, file.aTriangles.size()));
    for (const BctTriangle& t : file.aTriangles)
        for (float f : t) out.F32(f);
    if (file.nVersion >= 0x0101)
        for (uint8_t c : file.aClasses) out.U8(c);
    return out.Data();
}

bool WriteBctFile(const std::string& strPath, const SBctFile& file) { return WriteBytes(strPath, MakeBctFile(file)); }

BctTriangle BctTriangleOf(const CVector3& a, const CVector3& b, const CVector3& c) {
    // For (0,0,1), (2,0,1), (0,2,1) the cross product is (0,0,4), so n is (0,0,1) and d is -1.
    // Each corner is followed by the inverse length of the edge leaving it, here 1/2 for the
    // first. The corners must not lie on one line, or the lengths divide by zero.
    CVector3 n = (b - a).Cross(c - a);
    n = n / n.Length();
    const float d = -n.Dot(a);
    return {n.x, n.y, n.z, d, a.x, a.y, a.z, 1.0f / (b - a).Length(), b.x, b.y, b.z, 1.0f / (c - b).Length(),
            c.x, c.y, c.z, 1.0f / (a - c).Length()};
}

SBctFile BctOneLeaf(const std::vector<BctTriangle>& aTriangles, const std::vector<uint8_t>& aClasses,
                    const std::vector<std::string>& aClassNames) {
    SBctFile file;
    file.aClassNames = aClassNames;
    // Version 0x0101 has no name table but still carries the classes.
    if (aClassNames.empty()) file.nVersion = 0x0101;
    SBctNode leaf;
    leaf.nCount = static_cast<int32_t>(aTriangles.size());
    file.aNodes = {leaf};
    for (size_t i = 0; i < aTriangles.size(); ++i) file.aIndices.push_back(static_cast<int32_t>(i));
    file.aTriangles = aTriangles;
    file.aClasses = aClasses;
    return file;
}
