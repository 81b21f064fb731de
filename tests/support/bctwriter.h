// Writer of "BCT " collision tree files for tests and fuzz seeds.
//
// A tree is described as plain data (nodes, the leaves' index list, triangle records and
// classes) and turned into the bytes of the file for versions 1.00 to 1.02. The count
// and size overrides let a test write a file whose fields lie about what follows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/types3d/vector3.h"

struct SBctNode {
    float fSplit = 0.0f;
    uint32_t nAxis = 0;
    int32_t nLow = -1;
    int32_t nHigh = -1;
    int32_t nCount = 0;
    int32_t nFirst = 0;
};

// The 16 floats of a triangle record: normal, plane offset, then each corner with the
// reciprocal length of the edge that starts there.
typedef std::array<float, 16> BctTriangle;

struct SBctFile {
    std::string strMagic = "BCT ";  // the first four bytes, written as given
    uint16_t nVersion = 0x0102;
    // Version 1.02 on: the class names (their number is the class count).
    std::vector<std::string> aClassNames;
    std::optional<int32_t> nNameSize;  // written instead of the names' total length
    std::vector<SBctNode> aNodes;
    std::optional<int32_t> nNodeCount;
    std::vector<int32_t> aIndices;
    std::optional<int32_t> nIndexCount;
    std::vector<BctTriangle> aTriangles;
    std::optional<int32_t> nTriangleCount;
    // Version 1.01 on: the class of each triangle, written as given.
    std::vector<uint8_t> aClasses;
};

std::vector<uint8_t> MakeBctFile(const SBctFile& file);
// Writes the file; false when it cannot be written whole.
bool WriteBctFile(const std::string& strPath, const SBctFile& file);

// The record of the triangle a, b, c: the unit normal of (b - a) x (c - a), its plane
// offset and the reciprocal edge lengths.
BctTriangle BctTriangleOf(const CVector3& a, const CVector3& b, const CVector3& c);

// A tree of one leaf that lists every triangle in order: version 1.02 with the class
// names, or 1.01 when there are none.
SBctFile BctOneLeaf(const std::vector<BctTriangle>& aTriangles, const std::vector<uint8_t>& aClasses,
                    const std::vector<std::string>& aClassNames);
