// Scenes: the static, pre-lit geometry of a level in parts with bounding boxes, and a
// height grid of its walkable ground in one or more layers. A scene is read from its
// "BSC " file the first time and from its fast-load cache record afterwards; it needs
// g_pcVFS, g_pcFastLoadCache and g_pcShaderMan when it loads, and must go before the
// shader manager, whose shaders its meshes hold.
#pragma once

#include <cstdint>

#include "vorn/types3d/vector3.h"

class CShader;
struct SShaderData;

// One mesh: a material's shader and the vertex data it built.
struct SSceneMesh {
    SSceneMesh() : m_pcShader(nullptr), m_pData(nullptr) {}
    // Frees the data and drops the shader reference, when there is a shader.
    ~SSceneMesh();
    SSceneMesh(const SSceneMesh&) = delete;
    SSceneMesh& operator=(const SSceneMesh&) = delete;

    CShader* m_pcShader;  // one reference of g_pcShaderMan
    SShaderData* m_pData;
};

struct SScenePart {
    SScenePart() : m_afBox(), m_nMeshes(0), m_pMeshes(nullptr) {}
    ~SScenePart() { delete[] m_pMeshes; }
    SScenePart(const SScenePart&) = delete;
    SScenePart& operator=(const SScenePart&) = delete;

    // Per axis the minimum, then the maximum: min x, max x, min y, max y, min z, max z.
    float m_afBox[6];
    uint32_t m_nMeshes;
    SSceneMesh* m_pMeshes;
};

class CSceneData {
public:
    // A height of this or less marks a hole: no ground of that layer at that point.
    static constexpr float s_fHole = -900.0f;
    // The height a query answers outside the grid or where no layer has ground.
    static constexpr float s_fNoGround = 1000000.0f;

    // No parts, origin (0, 0, 0), scale (1, 1, 1) and an empty grid.
    CSceneData();
    ~CSceneData();
    CSceneData(const CSceneData&) = delete;
    CSceneData& operator=(const CSceneData&) = delete;

    // The height of a layer at a grid point; the indices are not checked.
    float& Cell(uint32_t layer, uint32_t column, uint32_t row) {
        return m_pHeights[(static_cast<uint64_t>(column) * m_nRows + row) * m_nLayers + layer];
    }
    // Replaces the position's z by the ground height under its x and y: of the layers with
    // ground there, the one nearest to z (the lower layer on a tie); s_fNoGround outside
    // the grid or where no layer has ground.
    CVector3& GetHeight(CVector3& position);
    // Sets the scene's world matrix and draws the parts the active camera sees through the
    // shader manager's render collection, by priority when sorted.
    void Render(bool sorted);

    uint32_t m_nParts;
    SScenePart* m_pParts;
    CVector3 m_vOrigin;
    // The file's scale multiplied so that drawing the stored positions (divided by 4096)
    // gives the world positions.
    CVector3 m_vScale;
    float m_fGridX, m_fGridY;  // world x and y of column 0 and row 0
    float m_fCellX, m_fCellY;
    uint32_t m_nColumns;
    uint32_t m_nRows;
    uint8_t m_nLayers;
    // Layers x columns x rows heights, the layers of one grid point side by side.
    float* m_pHeights;
    float m_fMinHeight;  // the lowest height, holes included; 1e10 without heights
};

class CScene {
public:
    // Loads the scene of the file; every failure is a failure report.
    explicit CScene(const char* file);
    ~CScene() { delete m_pData; }
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    CSceneData* m_pData;
};
