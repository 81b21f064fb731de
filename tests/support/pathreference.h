// A straightforward build of path data, written from the rules one by one (every edge
// against every stored edge, every point against every point, every cell against every
// edge and triangle), to compare the optimised CPath build with.
#pragma once

#include <cstdint>
#include <vector>

#include "vorn/types3d/vector3.h"

struct SRefSeg {
    CVector3 s, e;
};

struct SRefPath {
    std::vector<CVector3> aVertices;
    std::vector<SRefSeg> aEdges;      // boundary edges, head of the list first
    std::vector<CVector3> aPoints;    // points, head of the list first
    float fMinX = 0, fMinY = 0, fMaxX = 0, fMaxY = 0;
    int32_t nN = 0;
    float fCellW = 0, fCellH = 0;
    std::vector<SRefSeg> aGridEdges;
    std::vector<uint32_t> aFirst, aCount;           // per cell index y * N + x
    std::vector<std::vector<int32_t>> aCellTris;    // per cell index y * N + x
};

// Builds the path data of the vertices with an N x N grid (N >= 0, small).
SRefPath RefBuildPath(const std::vector<CVector3>& aVertices, int32_t nN);

// The cell tests of the reference, for direct comparisons.
bool RefEdgeTouchesCell(const SRefPath& path, const SRefSeg& edge, uint32_t x, uint32_t y);
bool RefTriangleTouchesCell(const SRefPath& path, const CVector3& a, const CVector3& b, const CVector3& c,
                            uint32_t x, uint32_t y);
bool RefEdgesEqual(const SRefSeg& a, const SRefSeg& b);

// The bytes of the path file of the reference build.
std::vector<uint8_t> RefPathFileBytes(const SRefPath& path);
