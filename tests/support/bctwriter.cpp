#include "tests/support/bctwriter.h"

#include <cstdio>

#include "platform/littleendian.h"

namespace {

class CBctBytes {
public:
    void U8(uint8_t v) { m_aData.push_back(v); }
    void U16(uint16_t v) { StoreLittleEndian16(Room(2), v); }
    void U32(uint32_t v) { StoreLittleEndian32(Room(4), v); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) { StoreLittleEndianF32(Room(4), v); }
    void Raw(const std::string& s) { m_aData.insert(m_aData.end(), s.begin(), s.end()); }

    std::vector<uint8_t> m_aData;

private:
    uint8_t* Room(size_t n) {
        m_aData.resize(m_aData.size() + n);
        return m_aData.data() + m_aData.size() - n;
    }
};

int32_t CountOf(const std::optional<int32_t>& nOverride, size_t nReal) {
    return nOverride ? *nOverride : static_cast<int32_t>(nReal);
}

}  // namespace

std::vector<uint8_t> MakeBctFile(const SBctFile& file) {
    CBctBytes out;
    out.Raw(file.strMagic);
    out.U16(file.nVersion);
    if (file.nVersion >= 0x0102) {
        out.U8(static_cast<uint8_t>(file.aClassNames.size()));
        size_t nNames = 0;
        for (const std::string& s : file.aClassNames) {
            out.U8(static_cast<uint8_t>(s.size()));
            nNames += s.size();
        }
        out.I32(CountOf(file.nNameSize, nNames));
        for (const std::string& s : file.aClassNames) out.Raw(s);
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
    return out.m_aData;
}

bool WriteBctFile(const std::string& strPath, const SBctFile& file) {
    const std::vector<uint8_t> aBytes = MakeBctFile(file);
    FILE* f = std::fopen(strPath.c_str(), "wb");
    if (!f) return false;
    const bool bWritten = std::fwrite(aBytes.data(), 1, aBytes.size(), f) == aBytes.size();
    return std::fclose(f) == 0 && bWritten;
}

BctTriangle BctTriangleOf(const CVector3& a, const CVector3& b, const CVector3& c) {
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
    if (aClassNames.empty()) file.nVersion = 0x0101;
    SBctNode leaf;
    leaf.nCount = static_cast<int32_t>(aTriangles.size());
    file.aNodes = {leaf};
    for (size_t i = 0; i < aTriangles.size(); ++i) file.aIndices.push_back(static_cast<int32_t>(i));
    file.aTriangles = aTriangles;
    file.aClasses = aClasses;
    return file;
}
