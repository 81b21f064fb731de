// Writer of "BSC " scene files for tests and fuzz seeds.
//
// A scene is described as plain data (parts with their meshes and vertices, the five
// tables that the engine drops, a height grid) and turned into the bytes of the file for
// any version. The count and magic overrides let a test write a file whose header lies.
// Depends on nothing but the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SBscVertex {
    // Written from version 0x102 on.
    std::array<uint16_t, 3> anQuantised = {0, 0, 0};
    // Written below version 0x102.
    std::array<float, 3> afPosition = {0.0f, 0.0f, 0.0f};
    // Written when the file's vertices carry normals (BscHasNormals).
    std::array<float, 3> afNormal = {0.0f, 0.0f, 1.0f};
    std::array<float, 2> afUV = {0.0f, 0.0f};
    std::array<uint8_t, 4> anColor = {255, 255, 255, 255};
};

struct SBscMesh {
    std::string strMaterial = "Default";
    std::vector<SBscVertex> aVertices;
    // Vertex count written instead of the real one (cut to the field width).
    std::optional<int64_t> nVertexCount;
};

struct SBscPart {
    std::array<uint16_t, 2> anUnused = {0, 0};
    std::vector<SBscMesh> aMeshes;
    std::optional<uint16_t> nMeshCount;
};

struct SBscGrid {
    uint8_t nLayers = 0;
    uint16_t nColumns = 0;
    uint16_t nRows = 0;
    float fX = 0.0f, fY = 0.0f, fCellX = 1.0f, fCellY = 1.0f;
    // In file order: layer by layer, within a layer column by column, within a column row
    // by row. Written as given, whatever the counts say.
    std::vector<float> afHeights;
};

struct SBscScene {
    uint16_t nVersion = 0x105;
    std::string strMagic = "BSC ";  // the first four bytes, written as given
    uint32_t nFlags = 1;             // written from version 0x104 on
    // Records of the first four dropped tables, written as zeros.
    std::array<uint16_t, 4> anTableCounts = {0, 0, 0, 0};
    // The strings of the fifth dropped table, each with seven f32 of zero.
    std::vector<std::string> aTableStrings;
    std::vector<SBscPart> aParts;
    std::optional<uint16_t> nPartCount;
    // Written from version 0x102 on.
    std::array<float, 3> afOrigin = {0.0f, 0.0f, 0.0f};
    std::array<float, 3> afScale = {1.0f, 1.0f, 1.0f};
    // Written from version 0x101 on.
    SBscGrid grid;
};

// Whether the vertices of a file carry normals.
bool BscHasNormals(uint16_t nVersion, uint32_t nFlags);
// Bytes of one vertex entry.
uint32_t BscVertexSize(uint16_t nVersion, uint32_t nFlags);

// The bytes of the scene file.
std::vector<uint8_t> MakeBscFile(const SBscScene& scene);
bool WriteBscFile(const std::string& strPath, const SBscScene& scene);

// A mesh of the material whose vertices have the given quantised positions.
SBscMesh BscMeshFromQuantised(const std::string& strMaterial, const std::vector<std::array<uint16_t, 3>>& aPositions);
