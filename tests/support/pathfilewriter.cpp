/*
 * Writes path fields in file order and builds paths for tests. MakePathFile puts the count
 * overrides in place of the real sizes but still writes all the data. The number of cells is not
 * written, so a consistent file needs nN * nN entries in both aCells and aCellTris.
 */
#include "tests/support/pathfilewriter.h"

#include "src/cpath.h"
#include "tests/support/tempdir.h"

std::vector<uint8_t> MakePathFile(const SPathFileFields& f) {
    CByteWriter w;
    w.U32(f.nVersion);
    for (float b : f.afBounds) w.F32(b);
    w.I32(f.nN);
    w.F32(f.fCellW);
    w.F32(f.fCellH);
    w.U32(f.nVertexCount ? *f.nVertexCount : static_cast<uint32_t>(f.aVertices.size()));
    for (const auto& v : f.aVertices)
        for (float c : v) w.F32(c);
    w.U32(f.nEdgeCount ? *f.nEdgeCount : static_cast<uint32_t>(f.aEdges.size()));
    for (const SPathFileEdge& e : f.aEdges) {
        for (float c : e.afSeg) w.F32(c);
        w.U8(e.nFlag);
    }
    for (const auto& c : f.aCells) {
        w.I32(c[0]);
        w.I32(c[1]);
    }
    for (size_t i = 0; i < f.aCellTris.size(); ++i) {
        const bool last = i + 1 == f.aCellTris.size();
        w.U32(last && f.nLastTriCount ? *f.nLastTriCount : static_cast<uint32_t>(f.aCellTris[i].size()));
        for (int32_t t : f.aCellTris[i]) w.I32(t);
    }
    w.U32(f.nTrailer);
    return w.Data();
}

SPathFileFields OneTrianglePathFields() {
    SPathFileFields f;
    f.aVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    f.aEdges.resize(3);
    // The edges run from the third vertex to the first, second to third, first to second: the
    // order of a list that grows at its head.
    f.aEdges[0].afSeg = {0, 1, 0, 0, 0, 0};
    f.aEdges[1].afSeg = {1, 0, 0, 0, 1, 0};
    f.aEdges[2].afSeg = {0, 0, 0, 1, 0, 0};
    // The one cell has three edges from index 0 on; its triangle is named by its first vertex, 0.
    f.aCells = {{3, 0}};
    f.aCellTris = {{0}};
    return f;
}

// The caller owns the path and must delete it.
CPath* BuildPath(const std::vector<CVector3>& aVertices, int32_t nN) {
    CPath* path = new CPath();
    path->AllocVertices(static_cast<uint32_t>(aVertices.size()));
    for (uint32_t i = 0; i < aVertices.size(); ++i) path->SetVertex(i, aVertices[i]);
    path->m_nGridSize = nN;
    path->Build();
    return path;
}
