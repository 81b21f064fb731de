/*
 * Loads a scene of meshes grouped into parts plus a layered height grid, draws it and answers
 * ground height queries. The CScene constructor opens a cache record, then either fills a
 * CSceneData from it with ReadCache, or parses the "BSC " file with ReadFile and stores the result
 * with WriteCache. WriteCache and ReadCache must agree on the order and size of every field.
 * Render hands the meshes of visible parts to g_pcShaderMan, and GetHeight interpolates in the
 * grid. The shader manager must outlive the meshes, which hold its shaders.
 */
#include "vorn/cscene.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/littleendian.h"
#include "vorn/cfastloadcache.h"
#include "vorn/contentio.h"
#include "vorn/cshadermanager.h"
#include "vorn/cviewcamera.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"
#include "vorn/types3d/matrix4.h"

namespace {

// The high byte is the major number, so 0x105 is 1.05. Version 0x101 adds the height grid, 0x102
// 16-bit positions with an origin and scale, 0x103 drops the normals, 0x104 adds a flag word whose
// bit 0 brings them back, and 0x105 has 32-bit vertex counts.
const uint16_t l_nMaxVersion = 0x105;
// Material names and the strings of the fifth dropped table have at most 255 characters,
// shader names in the cache at most 511.
const uint32_t l_nMaterialSize = 256;
const uint32_t l_nShaderNameSize = 512;
// Also the starting value for the part boxes, the lowest height and the nearest distance, so real
// values must lie within it.
const float l_fNoHeight = 1e10f;
// Stored positions are in 1/4096 of the drawn units.
const float l_fPositionUnit = 0.000244140625f;
// The flags of every scene mesh's shader data.
const uint8_t l_nMeshFlags = 2;
// The grid descriptor of the cache record.
const uint32_t l_nGridBytes = 28;

// The record bytes of the first four dropped tables: a u16 and three f32, a u16 and four
// f32, a u16 and one f32, three f32 with a u32 and one f32; the fifth's after its string.
const uint32_t l_anTableRecordBytes[4] = {2 + 12, 2 + 16, 2 + 4, 12 + 4 + 4};
const uint32_t l_nNamedRecordBytes = 7 * 4;

// The check comes before the seek, so a count that leads past the end is caught rather than
// followed. The 64-bit size keeps a count times a record size from wrapping.
void Skip(CVFSFile* f, uint64_t bytes) {
    f->CheckLeft(bytes);
    f->SeekCur(static_cast<int32_t>(bytes));
}

// The cast makes the whole product 64-bit: 255 layers of 65535 by 65535 are about 1.1e12 heights.
uint64_t HeightCount(const CSceneData& d) {
    return static_cast<uint64_t>(d.m_nLayers) * d.m_nColumns * d.m_nRows;
}

// Reads the meshes in two passes, as the file stores them: first the headers, which give each mesh
// its shader and vertex data of the right size, then the vertices of all parts. The caller owns
// the result.
CSceneData* ReadFile(const char* file) {
    CVFSFile* f = g_pcVFS->Open(file);
    if (!f) FailReportHere("Failed init scene with file \"%s\".", file);
    // The fifth byte stays 0 and ends the text for strcmp.
    char magic[5] = {};
    f->Read(magic, 4, 1);
    if (std::strcmp(magic, "BSC ") != 0) FailReportHere("Wrong scene file format \"%s\".", file);
    const uint16_t version = f->ReadU16();
    if (version > l_nMaxVersion) FailReportHere("Unsupported version %d.%02d", version >> 8, version & 0xFF);
    const uint32_t flags = version >= 0x104 ? f->ReadU32() : 0;
    // Files before 0x103 carry normals without a flag; 0x103 itself has neither the flag word nor
    // normals.
    const bool normals = (flags & 1) != 0 || version < 0x103;

    Skip(f, 2 + 4 + 4);
    // Each table is a u16 count followed by its records: 3 records of the first table skip 3 * 14
    // = 42 bytes.
    for (uint32_t bytes : l_anTableRecordBytes) Skip(f, static_cast<uint64_t>(f->ReadU16()) * bytes);
    char name[l_nMaterialSize];
    // These records begin with a string of varying length, so they are passed one at a time.
    for (uint32_t k = f->ReadU16(); k > 0; --k) {
        f->ReadString(name);
        Skip(f, l_nNamedRecordBytes);
    }

    CSceneData* d = new CSceneData;
    const uint32_t vertexCountBytes = version >= 0x105 ? 4 : 2;
    // A 0x105 vertex takes 6 + 8 + 4 = 18 bytes without normals and 30 with them; one before 0x102
    // takes 36.
    const uint64_t vertexBytes = (version >= 0x102 ? 6 : 12) + (normals ? 12 : 0) + 8 + 4;
    d->m_nParts = f->ReadU16();
    // A part takes at least its 4 skipped bytes and u16 mesh count, so an impossible count is
    // caught before the array is allocated.
    f->CheckLeft(d->m_nParts * 6ull);
    d->m_pParts = new SScenePart[d->m_nParts];
    uint64_t allVertexBytes = 0;
    for (uint32_t p = 0; p < d->m_nParts; ++p) {
        SScenePart& part = d->m_pParts[p];
        Skip(f, 4);
        part.m_nMeshes = f->ReadU16();
        f->CheckLeft(part.m_nMeshes * (1ull + vertexCountBytes));
        part.m_pMeshes = new SSceneMesh[part.m_nMeshes];
        for (uint32_t m = 0; m < part.m_nMeshes; ++m) {
            SSceneMesh& mesh = part.m_pMeshes[m];
            f->ReadString(name);
            mesh.m_pcShader = g_pcShaderMan->GetShader(name);
            const uint32_t count = version >= 0x105 ? f->ReadU32() : f->ReadU16();
            // The vertices of every mesh follow the headers: together they must fit the rest.
            allVertexBytes += count * vertexBytes;
            f->CheckLeft(allVertexBytes);
            mesh.m_pData = mesh.m_pcShader->DataInit(count, l_nMeshFlags);
        }
    }

    if (version >= 0x102) {
        d->m_vOrigin = ReadVector3(f);
        d->m_vScale = ReadVector3(f);
        // Together with the 4096 below this is 65536, which turns the length of one 16-bit step
        // into that of the whole range. With a file scale of 0.01 and origin 100, the stored 300
        // becomes the position -0.49542; plus 0.5, times 655.36, plus 100 gives 103.
        d->m_vScale.x *= 16;
        d->m_vScale.y *= 16;
        d->m_vScale.z *= 16;
    }
    d->m_vScale.x *= 4096;
    d->m_vScale.y *= 4096;
    d->m_vScale.z *= 4096;

    for (uint32_t p = 0; p < d->m_nParts; ++p) {
        SScenePart& part = d->m_pParts[p];
        // The bounds start reversed, so that the first vertex replaces both.
        float lo[3] = {l_fNoHeight, l_fNoHeight, l_fNoHeight};
        float hi[3] = {-l_fNoHeight, -l_fNoHeight, -l_fNoHeight};
        for (uint32_t m = 0; m < part.m_nMeshes; ++m) {
            SSceneMesh& mesh = part.m_pMeshes[m];
            const uint32_t n = mesh.m_pcShader->DataGetSize(mesh.m_pData);
            for (uint32_t k = 0; k < n; ++k) {
                float pos[3];
                // From 0x102 on, a stored 0 gives -0.5, 32768 gives 0 and 65535 about 0.49998.
                for (float& c : pos) {
                    if (version >= 0x102)
                        c = static_cast<float>(f->ReadU16()) / 16 - 2048;
                    else
                        c = f->ReadF32();
                    c = c * l_fPositionUnit;
                }
                const CVector3 normal = normals ? ReadVector3(f) : CVector3(0.0f, 0.0f, 1.0f);
                const float u = f->ReadF32();
                const float v = f->ReadF32();
                uint8_t colour[4];
                f->Read(colour, 4, 1);
                mesh.m_pcShader->DataAddVertex(mesh.m_pData, pos[0], pos[1], pos[2], normal.x, normal.y, normal.z,
                                               colour[0], colour[1], colour[2], colour[3], u, v);
                for (int a = 0; a < 3; ++a) {
                    if (pos[a] < lo[a]) lo[a] = pos[a];
                    if (pos[a] > hi[a]) hi[a] = pos[a];
                }
            }
            mesh.m_pcShader->DataDone(mesh.m_pData);
        }
        // These are the steps of Render's world matrix, so the box is in world space, where the
        // camera tests it.
        if (version >= 0x102) {
            const float scale[3] = {d->m_vScale.x, d->m_vScale.y, d->m_vScale.z};
            const float origin[3] = {d->m_vOrigin.x, d->m_vOrigin.y, d->m_vOrigin.z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = (lo[a] + 0.5f) * scale[a] + origin[a];
                hi[a] = (hi[a] + 0.5f) * scale[a] + origin[a];
            }
        }
        // The box holds minimum and maximum x, then y, then z.
        for (int a = 0; a < 3; ++a) {
            part.m_afBox[2 * a] = lo[a];
            part.m_afBox[2 * a + 1] = hi[a];
        }
    }

    // Older files have no grid: the counts stay 0, m_pHeights stays null and GetHeight finds no
    // ground.
    if (version >= 0x101) {
        d->m_nLayers = f->ReadU8();
        d->m_nColumns = f->ReadU16();
        d->m_nRows = f->ReadU16();
        d->m_fGridX = f->ReadF32();
        d->m_fGridY = f->ReadF32();
        d->m_fCellX = f->ReadF32();
        d->m_fCellY = f->ReadF32();
        f->CheckLeft(HeightCount(*d) * 4);
        d->m_pHeights = new float[HeightCount(*d)];
        d->m_fMinHeight = l_fNoHeight;
        // In the file the row runs fastest, then the column, then the layer.
        for (uint32_t l = 0; l < d->m_nLayers; ++l)
            for (uint32_t c = 0; c < d->m_nColumns; ++c)
                for (uint32_t r = 0; r < d->m_nRows; ++r) {
                    const float h = f->ReadF32();
                    d->Cell(l, c, r) = h;
                    if (h < d->m_fMinHeight) d->m_fMinHeight = h;
                }
    }
    g_pcVFS->Close(f);
    return d;
}

// Stores the values as ReadFile left them, with the scale already multiplied and the boxes final,
// so ReadCache converts nothing.
void WriteCache(const CSceneData& d) {
    CFastLoadCache* c = g_pcFastLoadCache;
    WriteCachedVector3(d.m_vScale);
    WriteCachedVector3(d.m_vOrigin);
    c->WriteU32(d.m_nParts);
    for (uint32_t p = 0; p < d.m_nParts; ++p) {
        const SScenePart& part = d.m_pParts[p];
        for (float b : part.m_afBox) c->WriteF32(b);
        c->WriteU32(part.m_nMeshes);
        for (uint32_t m = 0; m < part.m_nMeshes; ++m) {
            c->WriteString(part.m_pMeshes[m].m_pcShader->GetName());
            part.m_pMeshes[m].m_pcShader->DataSave(part.m_pMeshes[m].m_pData);
        }
    }
    // Zeroed first because bytes 6 and 7 are not set below; the f32 values begin at offset 8.
    uint8_t grid[l_nGridBytes] = {};
    StoreLittleEndian16(grid, d.m_nLayers);
    StoreLittleEndian16(grid + 2, static_cast<uint16_t>(d.m_nColumns));
    StoreLittleEndian16(grid + 4, static_cast<uint16_t>(d.m_nRows));
    StoreLittleEndianF32(grid + 8, d.m_fGridX);
    StoreLittleEndianF32(grid + 12, d.m_fGridY);
    StoreLittleEndianF32(grid + 16, d.m_fCellX);
    StoreLittleEndianF32(grid + 20, d.m_fCellY);
    StoreLittleEndianF32(grid + 24, d.m_fMinHeight);
    c->Write(grid, sizeof(grid));
    const uint64_t n = HeightCount(d);
    for (uint64_t k = 0; k < n; ++k) c->WriteF32(d.m_pHeights[k]);
}

CSceneData* ReadCache() {
    CFastLoadCache* c = g_pcFastLoadCache;
    CSceneData* d = new CSceneData;
    d->m_vScale = ReadCachedVector3();
    d->m_vOrigin = ReadCachedVector3();
    d->m_nParts = c->ReadU32();
    // A part takes at least its box and mesh count, a mesh an empty name and a count.
    c->CheckLeft(d->m_nParts * 28ull);
    d->m_pParts = new SScenePart[d->m_nParts];
    for (uint32_t p = 0; p < d->m_nParts; ++p) {
        SScenePart& part = d->m_pParts[p];
        for (float& b : part.m_afBox) b = c->ReadF32();
        part.m_nMeshes = c->ReadU32();
        c->CheckLeft(part.m_nMeshes * 6ull);
        part.m_pMeshes = new SSceneMesh[part.m_nMeshes];
        for (uint32_t m = 0; m < part.m_nMeshes; ++m) {
            char name[l_nShaderNameSize];
            c->ReadString(name, sizeof(name));
            // The shader comes first, since it is the one that reads back the vertex data its
            // DataSave wrote.
            part.m_pMeshes[m].m_pcShader = g_pcShaderMan->GetShader(name);
            part.m_pMeshes[m].m_pData = part.m_pMeshes[m].m_pcShader->DataLoad();
        }
    }
    uint8_t grid[l_nGridBytes];
    c->Read(grid, sizeof(grid));
    // Stored as a u16 but taken from a u8, so the cast loses nothing.
    d->m_nLayers = static_cast<uint8_t>(LoadLittleEndian16(grid));
    d->m_nColumns = LoadLittleEndian16(grid + 2);
    d->m_nRows = LoadLittleEndian16(grid + 4);
    d->m_fGridX = LoadLittleEndianF32(grid + 8);
    d->m_fGridY = LoadLittleEndianF32(grid + 12);
    d->m_fCellX = LoadLittleEndianF32(grid + 16);
    d->m_fCellY = LoadLittleEndianF32(grid + 20);
    d->m_fMinHeight = LoadLittleEndianF32(grid + 24);
    const uint64_t n = HeightCount(*d);
    // Checked before the allocation, so that a damaged grid size does not ask for a huge array.
    c->CheckLeft(n * 4);
    d->m_pHeights = new float[n];
    for (uint64_t k = 0; k < n; ++k) d->m_pHeights[k] = c->ReadF32();
    return d;
}

}  // namespace

// The data goes first, as the shader that frees it must still be held.
SSceneMesh::~SSceneMesh() {
    if (!m_pcShader) return;
    if (m_pData) m_pcShader->DataFree(m_pData);
    g_pcShaderMan->ReleaseShader(m_pcShader);
}

// Origin 0 and scale 1 are the starting values for files before 0x102, which store neither.
CSceneData::CSceneData()
    : m_nParts(0),
      m_pParts(nullptr),
      m_vOrigin(0.0f, 0.0f, 0.0f),
      m_vScale(1.0f, 1.0f, 1.0f),
      m_fGridX(0.0f),
      m_fGridY(0.0f),
      m_fCellX(0.0f),
      m_fCellY(0.0f),
      m_nColumns(0),
      m_nRows(0),
      m_nLayers(0),
      m_pHeights(nullptr),
      m_fMinHeight(l_fNoHeight) {}

CSceneData::~CSceneData() {
    delete[] m_pParts;
    delete[] m_pHeights;
}

CScene::CScene(const char* file) : m_pData(nullptr) {
    if (!g_pcVFS) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    if (!g_pcFastLoadCache) FailReportHere("%s", "Failed g_pcFastLoadCache!=NULL");
    if (!g_pcShaderMan) FailReportHere("%s", "Failed g_pcShaderMan!=NULL");
    char suffix[512];
    g_pcShaderMan->BuildCacheSuffix(suffix, sizeof(suffix));
    // The suffix gives each shader set-up its own record, because a record holds vertex data as
    // the shaders saved it.
    const std::string key = std::string(file) + suffix;
    g_pcFastLoadCache->Push(key.c_str(), file);
    if (g_pcFastLoadCache->IsReading()) {
        m_pData = ReadCache();
    } else {
        m_pData = ReadFile(file);
        WriteCache(*m_pData);
    }
    g_pcFastLoadCache->Pop();
}

// Replaces position.z with the nearest ground height among the layers at that x and y, or with
// s_fNoGround, and returns the same vector. The incoming z decides between layers: with ground at
// 0 and 10, a z of 7 gives 10.
CVector3& CSceneData::GetHeight(CVector3& position) {
    // With the grid at 10 and cells of 2, x 15 gives 2.5, halfway through cell 2. Without a grid
    // the cell size is 0 and the quotient infinite or NaN, which the test below turns away.
    float fx = (position.x - m_fGridX) / m_fCellX;
    float fy = (position.y - m_fGridY) / m_fCellY;
    // NaN is outside too: it passes none of the comparisons.
    if (std::isnan(fx) || std::isnan(fy) || fx < 0 || fx >= static_cast<int32_t>(m_nColumns) - 1 || fy < 0 ||
        fy >= static_cast<int32_t>(m_nRows) - 1) {
        // The last column and row count as outside, since a cell needs the corners i + 1 and j +
        // 1. The signed cast makes the limit -1 for 0 columns instead of a huge number.
        position.z = s_fNoGround;
        return position;
    }
    const uint32_t i = static_cast<uint32_t>(fx);
    const uint32_t j = static_cast<uint32_t>(fy);
    fx = std::fmod(fx, 1.0f);
    fy = std::fmod(fy, 1.0f);

    float best = l_fNoHeight;
    float result = s_fNoGround;
    for (uint32_t l = 0; l < m_nLayers; ++l) {
        const float h00 = Cell(l, i, j), h10 = Cell(l, i + 1, j), h01 = Cell(l, i, j + 1), h11 = Cell(l, i + 1, j + 1);
        // A height at or below s_fHole marks a corner without ground.
        const bool v00 = h00 > s_fHole, v10 = h10 > s_fHole, v01 = h01 > s_fHole, v11 = h11 > s_fHole;
        if (!v00 && !v10 && !v01 && !v11) continue;
        float h;
        if (v00 && v10 && v01 && v11) {
            h = ((1 - fx) * h00 + fx * h10) * (1 - fy) + ((1 - fx) * h01 + fx * h11) * fy;
        } else {
            // The quarter of the cell the point is in, from its corner and the two corners
            // beside it; the cell's centre is the mean of those two.
            const int q = (fx >= 0.5f ? 1 : 0) + (fy >= 0.5f ? 2 : 0);
            float q00, q10, q01, q11;
            bool valid;
            // The quarter lies on the plane through its three corners. For q 0 with h00 = 0, h10 =
            // 4, h01 = 2 and fx = fy = 0.25, the quarter's heights are 0, 2, 1 and 3, and h
            // becomes 1.5.
            switch (q) {
                case 0:
                    valid = v00 && v10 && v01;
                    q00 = h00, q10 = (h00 + h10) / 2, q01 = (h00 + h01) / 2, q11 = (h10 + h01) / 2;
                    break;
                case 1:
                    valid = v10 && v00 && v11;
                    q00 = (h00 + h10) / 2, q10 = h10, q01 = (h00 + h11) / 2, q11 = (h10 + h11) / 2;
                    break;
                case 2:
                    valid = v01 && v00 && v11;
                    q00 = (h00 + h01) / 2, q10 = (h00 + h11) / 2, q01 = h01, q11 = (h01 + h11) / 2;
                    break;
                default:
                    valid = v11 && v10 && v01;
                    q00 = (h10 + h01) / 2, q10 = (h10 + h11) / 2, q01 = (h01 + h11) / 2, q11 = h11;
                    break;
            }
            // Every quarter needs three corners, so one hole leaves only the quarter opposite it
            // and two holes leave none.
            if (!valid) continue;
            // Stretches the quarter to the range 0 to 1: fx 0.75 in the upper half gives 0.5.
            const float u = (q & 1) ? 2 * fx - 1 : 2 * fx;
            const float v = (q & 2) ? 2 * fy - 1 : 2 * fy;
            h = (q00 * (1 - u) + q10 * u) * (1 - v) + (q01 * (1 - u) + q11 * u) * v;
        }
        const float d = std::fabs(position.z - h);
        // At equal distance the layer with the lower index wins.
        if (d < best) {
            best = d;
            result = h;
        }
    }
    position.z = result;
    return position;
}

// Collects the meshes of the visible parts, then renders the collection in one call. Visibility is
// decided by part, so a visible box brings in all meshes of its part.
void CSceneData::Render(bool sorted) {
    CMatrix4 half, scaling, world;
    // From 0x102 on the vertices lie between -0.5 and 0.5; this moves them to 0 to 1 before the
    // scale and origin apply.
    MatrixTranslation(half, 0.5f, 0.5f, 0.5f);
    MatrixScalingTranslation(scaling, m_vScale.x, m_vScale.y, m_vScale.z, m_vOrigin.x, m_vOrigin.y, m_vOrigin.z);
    MatrixMultiply(world, half, scaling);
    grSetWorldMatrix(&world);

    CViewCamera* camera = GetActiveCamera();
    FailAssert(camera!=NULL);
    if (!camera) return;
    if (!g_pcShaderMan) FailReportHere("%s", "Failed g_pcShaderMan!=NULL");
    g_pcShaderMan->CollectionInit();
    for (uint32_t p = 0; p < m_nParts; ++p) {
        const SScenePart& part = m_pParts[p];
        const float* b = part.m_afBox;
        if (!camera->IsBoxVisible(CVector3(b[0], b[2], b[4]), CVector3(b[1], b[3], b[5]))) continue;
        for (uint32_t m = 0; m < part.m_nMeshes; ++m)
            g_pcShaderMan->AddToCollection(part.m_pMeshes[m].m_pcShader, part.m_pMeshes[m].m_pData);
    }
    if (sorted)
        g_pcShaderMan->RenderSortedCollection();
    else
        g_pcShaderMan->RenderCollection();
}
