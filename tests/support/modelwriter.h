// Writer of "BMO " model files for tests, benchmarks, fuzz seeds and the sample generator.
//
// A model is described as plain data (nodes as a tree, meshes with their vertices) and
// turned into the bytes of the file for any version from 0x200 to 0x204. The count and
// magic overrides let a test write a file whose header lies about its contents.
// Depends on nothing but the standard library, so programs outside the tests use it too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SBmoNode {
    std::string strName = "node";
    std::array<float, 3> afPivot = {0.0f, 0.0f, 0.0f};
    // Written only from version 0x202 on: x, y, z and a value each.
    std::vector<std::array<float, 4>> aRecords;
    std::vector<SBmoNode> aChildren;
    // Child count written instead of the real one (cut to the field width).
    std::optional<int64_t> nChildCount;
};

struct SBmoVertex {
    std::array<float, 3> afPosition = {0.0f, 0.0f, 0.0f};
    std::array<float, 3> afNormal = {0.0f, 0.0f, 1.0f};
    std::array<float, 2> afUV = {0.0f, 0.0f};
    std::array<uint8_t, 4> anColor = {255, 255, 255, 255};
    uint32_t nLegacy = 0;                          // written below version 0x201
    std::array<uint8_t, 4> anExtra = {0, 0, 0, 0};  // written from version 0x204 on
};

struct SBmoMesh {
    std::string strMaterial = "Default";
    std::vector<uint32_t> aNodeIndices;
    uint8_t nFlags = 0;
    std::vector<SBmoVertex> aVertices;
    // Vertex count written in the header instead of the real one (cut to the field width).
    std::optional<int64_t> nVertexCount;
};

struct SBmoModel {
    uint16_t nVersion = 0x203;
    std::string strMagic = "BMO ";  // the first four bytes, written as given
    std::string strName = "model";
    std::vector<SBmoNode> aRoots;
    std::vector<SBmoMesh> aMeshes;
    // Header counts written instead of the real ones (cut to the field width).
    std::optional<int64_t> nNodeCount;
    std::optional<int64_t> nRootCount;
    std::optional<uint32_t> nMeshCount;
};

// Width in bytes of node counts, child counts, root counts and node indices of a version.
uint32_t BmoCountWidth(uint16_t nVersion);
// Width in bytes of a mesh's vertex count.
uint32_t BmoVertexCountWidth(uint16_t nVersion);
// Bytes of one vertex entry.
uint32_t BmoVertexSize(uint16_t nVersion);

// Number of nodes in the trees.
uint32_t BmoCountNodes(const std::vector<SBmoNode>& aNodes);

// The bytes of the model file.
std::vector<uint8_t> MakeBmoFile(const SBmoModel& model);
// Writes the model file; false when the file cannot be written whole.
bool WriteBmoFile(const std::string& strPath, const SBmoModel& model);

// A mesh whose vertices are the given positions (a triangle list).
SBmoMesh BmoMeshFromPositions(const std::vector<std::array<float, 3>>& aPositions);
// A single root whose descendants form a chain: nDepth nodes in all, each the only child
// of the one before.
SBmoNode BmoNodeChain(uint32_t nDepth);
