// Writers for path tests: the fields of a path file written as given (so a test can
// write a file that lies about its counts), and a path built from a vertex list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/types3d/vector3.h"

class CPath;

struct SPathFileEdge {
    std::array<float, 6> afSeg = {0, 0, 0, 0, 0, 0};  // start x, y, z, end x, y, z
    uint8_t nFlag = 1;
};

struct SPathFileFields {
    uint32_t nVersion = 102;
    std::array<float, 4> afBounds = {-0.1f, -0.1f, 1.1f, 1.1f};
    int32_t nN = 1;
    float fCellW = 1.2f, fCellH = 1.2f;
    std::vector<std::array<float, 3>> aVertices;
    std::optional<uint32_t> nVertexCount;  // written instead of the real count
    std::vector<SPathFileEdge> aEdges;
    std::optional<uint32_t> nEdgeCount;
    std::vector<std::array<int32_t, 2>> aCells;  // count, first; N x N of them
    std::vector<std::vector<int32_t>> aCellTris;  // N x N lists
    std::optional<uint32_t> nLastTriCount;        // written instead of the last list's count
    uint32_t nTrailer = 102;
};

std::vector<uint8_t> MakePathFile(const SPathFileFields& fields);

// A one-triangle path file with N = 1 whose fields the test can then change.
SPathFileFields OneTrianglePathFields();

// A new path with the vertices and grid size, built.
CPath* BuildPath(const std::vector<CVector3>& aVertices, int32_t nN);
