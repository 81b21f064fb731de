/*
 * Loads a model or a scene from a fixed file name, checks the object that comes out, deletes it
 * and compares the device-resource count with the one taken before. The same checks serve source
 * files and cache records, with the height rule relaxed for cached scenes. The rest builds the
 * seed inputs, valid ones and ones with a single lie, each with the report text it leads to. The
 * mark must be taken before an input runs and put back afterwards, since both work on the global
 * resource list.
 */
#include "tests/support/contentdrivers.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/bytewriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/modelwriter.h"
#include "tests/support/scenewriter.h"
#include "tests/support/shaderdrivers.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cmodel.h"
#include "vorn/cscene.h"
#include "vorn/cshader.h"
#include "vorn/directx/cd3ddeviceresources.h"

namespace {

uint32_t Resources() { return g_pcDeviceResources->m_pResources->Count(); }

// These point into the engine's list and own nothing; they hold its head and count between the
// mark and the forget.
CSimpleList<CResource*>::SNode* s_pMarkedHead = nullptr;
uint32_t s_nMarkedCount = 0;

void CheckModel(CModel* m) {
    FuzzCheck(m->m_nRefCount == 1, "a new model has one reference");
    for (uint32_t i = 0; i < m->m_nNodes; ++i) {
        const SObjectNode& n = m->m_pNodes[i];
        FuzzCheck(n.m_strName != nullptr, "a node without a name");
        // Parents come before their children, so the tree has no cycle.
        FuzzCheck(!n.m_pParent || (n.m_pParent >= m->m_pNodes && n.m_pParent < &n), "a parent outside the nodes before");
        // A node without records must have a null pointer, and a node with records must not.
        FuzzCheck((n.m_nRecords == 0) == (n.m_pRecords == nullptr), "records and their count");
        // Names may repeat, so the search may answer an earlier node of the same name, but not a
        // later one.
        const SObjectNode* found = m->FindNode(n.m_strName);
        FuzzCheck(found && found <= &n && std::strcmp(found->m_strName, n.m_strName) == 0, "FindNode");
    }
    for (uint32_t k = 0; k < m->m_nMeshes; ++k) {
        const SMeshPart& part = m->m_pMeshes[k];
        FuzzCheck(part.m_pcShader && part.m_pData, "a part without shader or data");
        FuzzCheck(part.m_nNodeIndices <= 255, "more node indices than a file holds");
        // The division drops the remainder: a size of 9 must give 3, and so must a size of 10.
        FuzzCheck(part.m_pData->vertexNum == static_cast<int32_t>(part.m_pData->size / 3), "the triangle count");
    }
}

// A scene from its file has no height below its lowest; a cached one keeps the lowest
// height its record gives.
void CheckScene(const CSceneData& d, bool bFromFile) {
    for (uint32_t p = 0; p < d.m_nParts; ++p) {
        const SScenePart& part = d.m_pParts[p];
        for (uint32_t k = 0; k < part.m_nMeshes; ++k)
            FuzzCheck(part.m_pMeshes[k].m_pcShader && part.m_pMeshes[k].m_pData, "a mesh without shader or data");
    }
    // The cast makes the whole product 64-bit; 255 layers of 65535 x 65535 are about 1.1 million
    // million heights, far beyond 32 bits.
    const uint64_t n = static_cast<uint64_t>(d.m_nLayers) * d.m_nColumns * d.m_nRows;
    FuzzCheck((n == 0 || d.m_pHeights), "heights without their array");
    // The negated comparison lets a height that is not a number pass, because such a comparison is
    // false either way.
    for (uint64_t k = 0; bFromFile && k < n; ++k)
        FuzzCheck(!(d.m_pHeights[k] < d.m_fMinHeight), "a height below the lowest");
}

// The query answers through the position it is given, so the returned reference must be that same
// object. The x check exempts NaN, which never equals itself.
void Query(CSceneData& d, float x, float y, float z) {
    CVector3 p(x, y, z);
    CVector3& answer = d.GetHeight(p);
    FuzzCheck(&answer == &p, "the query answers another position");
    FuzzCheck(p.x == x || std::isnan(x), "the query changes x");
}

void QueryAll(CSceneData& d, const uint8_t* pData, size_t nSize) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last 12 bytes are copied out as floats because the input need not be aligned. The second
    // query folds each coordinate into less than 4 cells from the grid's start: -6.5 becomes 2.5
    // cells. With fewer bytes, or a null pointer and size 0, only the fixed queries below run.
    if (nSize >= 12) {
        float f[3];
        std::memcpy(f, pData + nSize - 12, 12);
        Query(d, f[0], f[1], f[2]);
        // Inside the grid, at the corner of the cell the position falls in.
        Query(d, d.m_fGridX + d.m_fCellX * std::fmod(std::fabs(f[0]), 4.0f),
              d.m_fGridY + d.m_fCellY * std::fmod(std::fabs(f[1]), 4.0f), f[2]);
    }
    // Each special value is tried on one axis at a time, with ordinary values on the others, so
    // that an early exit for one axis does not hide the handling of another.
    for (float v : {nan, inf, -inf}) {
        Query(d, v, d.m_fGridY, 0.0f);
        Query(d, d.m_fGridX, v, 0.0f);
        Query(d, d.m_fGridX, d.m_fGridY, v);
    }
    Query(d, 0.0f, 0.0f, 0.0f);
}

// A model record: the box, the nodes (name, parent), one mesh of the shader name with its
// indices and vertex record.
std::vector<uint8_t> ModelRecord(const std::vector<std::pair<std::string, uint32_t>>& nodes, uint32_t indices,
                                 const std::string& shader, uint32_t vertices, uint32_t vertexSize) {
    CByteWriter w;
    w.F32(1).F32(2).F32(3).F32(-1).F32(-2).F32(-3);
    w.U32(static_cast<uint32_t>(nodes.size()));
    for (const auto& node : nodes) {
        // The name is a 16-bit length and its bytes, with no terminator.
        w.U16(static_cast<uint16_t>(node.first.size())).Bytes(node.first.data(), node.first.size());
        w.F32(0.5f).F32(0).F32(-0.5f).U32(node.second).U32(1).F32(1).F32(2).F32(3).F32(4);
    }
    w.U32(1).U32(indices);
    // At least 8 index slots are written whatever the count says: 2 indices give 0, 1 and six
    // zeros, while 9 indices give exactly nine slots.
    for (uint32_t k = 0; k < (indices > 8 ? indices : 8); ++k) w.U32(k < indices ? k % 3 : 0);
    w.U16(static_cast<uint16_t>(shader.size())).Bytes(shader.data(), shader.size());
    w.U32(vertices);
    // The vertex size is not part of the record, so the caller has to pass the one that goes with
    // the shader. Three vertices of 24 bytes become 18 floats.
    for (uint32_t k = 0; k < vertices * vertexSize / 4; ++k) w.F32(0.125f * k);
    return w.Data();
}

// Builds a cached scene whose parts hold one mesh each, with vertices fixed at 24 bytes. The
// number of heights uses the low byte of layers only, so 2 layers of 3 x 2 give 12. The heights
// cycle from -2 to 2 and so do not fall below the -2 written just before them.
std::vector<uint8_t> SceneRecord(uint32_t parts, const std::string& shader, uint32_t vertices, uint16_t layers,
                                 uint16_t columns, uint16_t rows) {
    CByteWriter w;
    w.F32(4096).F32(8192).F32(4096).F32(10).F32(20).F32(30);
    w.U32(parts);
    for (uint32_t p = 0; p < parts; ++p) {
        for (int k = 0; k < 6; ++k) w.F32(static_cast<float>(k) - 3);
        w.U32(1);
        w.U16(static_cast<uint16_t>(shader.size())).Bytes(shader.data(), shader.size());
        w.U32(vertices);
        for (uint32_t k = 0; k < vertices * 24 / 4; ++k) w.F32(0.25f * k);
    }
    w.U16(layers).U16(columns).U16(rows).U16(0).F32(0).F32(0).F32(1).F32(1).F32(-2);
    for (uint32_t k = 0; k < static_cast<uint32_t>(layers & 0xFF) * columns * rows; ++k)
        w.F32(static_cast<float>(k % 5) - 2);
    return w.Data();
}

std::vector<uint8_t> Prefixed(uint8_t nKind, const std::vector<uint8_t>& aBytes) {
    return CByteWriter().U8(nKind).Bytes(aBytes).Data();
}

}  // namespace

void ContentFuzzMark() {
    s_pMarkedHead = g_pcDeviceResources->m_pResources->m_pHead;
    s_nMarkedCount = g_pcDeviceResources->m_pResources->m_nCount;
}

// Loads only add resources, at the head of the list.
void ContentFuzzForget() {
    // Entries added since the mark are only unlinked, not deleted. This relies on the marked head
    // still being in the list, so nothing from before the mark may have been removed in between.
    g_pcDeviceResources->m_pResources->m_pHead = s_pMarkedHead;
    g_pcDeviceResources->m_pResources->m_nCount = s_nMarkedCount;
}

void FuzzBmo() {
    const uint32_t nBefore = Resources();
    CModel* m = new CModel("input.bmo");
    const bool bFinding = g_bFuzzReportIsFinding;
    // The flag goes up only after the constructor has returned, so it covers the checks and the
    // deletion but not the load itself. Its earlier value is put back at the end.
    g_bFuzzReportIsFinding = true;
    CheckModel(m);
    delete m;
    FuzzCheck(Resources() == nBefore, "a model left a device resource");
    g_bFuzzReportIsFinding = bFinding;
}

void FuzzBsc(const uint8_t* pData, size_t nSize) {
    const uint32_t nBefore = Resources();
    CScene* s = new CScene("input.bsc");
    const bool bFinding = g_bFuzzReportIsFinding;
    g_bFuzzReportIsFinding = true;
    // A scene read from its file has to satisfy the height rule too, and the input's own last
    // bytes then choose one of the query positions.
    CheckScene(*s->m_pData, true);
    QueryAll(*s->m_pData, pData, nSize);
    delete s;
    FuzzCheck(Resources() == nBefore, "a scene left a device resource");
    g_bFuzzReportIsFinding = bFinding;
}

// Only the parity of the kind counts, so 0, 2 and 4 all mean the model. FuzzContentCache makes the
// same test, and the two must stay in step or a record is stored under one name and loaded under
// the other.
std::string ContentFuzzCacheFile(uint8_t nKind) { return nKind % 2 == 0 ? "Cache/input_bmo" : "Cache/input_bsc"; }

void FuzzContentCache(uint8_t nKind) {
    const uint32_t nBefore = Resources();
    const bool bFinding = g_bFuzzReportIsFinding;
    if (nKind % 2 == 0) {
        CModel* m = new CModel("input.bmo");
        g_bFuzzReportIsFinding = true;
        CheckModel(m);
        delete m;
    } else {
        CScene* s = new CScene("input.bsc");
        g_bFuzzReportIsFinding = true;
        CheckScene(*s->m_pData, false);
        // No input bytes are passed, so only the fixed positions are queried.
        QueryAll(*s->m_pData, nullptr, 0);
        delete s;
    }
    FuzzCheck(Resources() == nBefore, "a cached load left a device resource");
    g_bFuzzReportIsFinding = bFinding;
}

std::vector<SFuzzSeed> BmoFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    // The file names take the version in decimal, so 0x200 becomes "v512.bmo", unlike the refused
    // "v204.bmo" below, which is named by hand.
    for (uint16_t version : {0x200, 0x201, 0x202, 0x203}) {
        SBmoModel m;
        m.nVersion = version;
        SBmoNode root, arm, hand;
        root.strName = "Root";
        root.aRecords = {{1, 2, 3, 4}};
        arm.strName = "Arm";
        hand.strName = "Hand";
        arm.aChildren = {hand};
        root.aChildren = {arm, SBmoNode()};
        m.aRoots = {root, SBmoNode()};
        SBmoMesh skin = BmoMeshFromPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 0, 0}});
        skin.strMaterial = g_astrShaderFuzzKept[1];
        // The tree has five nodes, Root, Arm, Hand and two default ones, so these indices all stay
        // inside it.
        skin.aNodeIndices = {0, 2, 3};
        SBmoMesh env = BmoMeshFromPositions({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}});
        env.strMaterial = g_astrShaderFuzzKept[2];
        m.aMeshes = {skin, env, SBmoMesh()};
        a.push_back({"v" + std::to_string(version) + ".bmo", MakeBmoFile(m), ""});
    }
    SBmoModel m;
    m.aRoots = {BmoNodeChain(5)};
    m.aMeshes = {BmoMeshFromPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})};
    a.push_back({"chain.bmo", MakeBmoFile(m), ""});
    // Each refused seed starts from the valid chain of five nodes and changes one thing, so that
    // only the expected report can come up.
    SBmoModel lying = m;
    lying.nNodeCount = 6;
    a.push_back({"node-count-over.bmo", MakeBmoFile(lying), "Node tree of \"input.bmo\" holds 5 nodes, not 6!"});
    lying.nNodeCount = 4;
    a.push_back({"node-count-short.bmo", MakeBmoFile(lying), "Node tree of \"input.bmo\" holds more than 4 nodes!"});
    lying = m;
    lying.nRootCount = 0;
    a.push_back({"no-roots.bmo", MakeBmoFile(lying), "Node tree of \"input.bmo\" holds more than 5 nodes!"});
    lying = m;
    lying.nVersion = 0x204;
    a.push_back({"v204.bmo", MakeBmoFile(lying), "Unsupported version 2.04"});
    lying = m;
    // The mesh has three vertices but claims 65535, so the reader runs out of bytes.
    lying.aMeshes[0].nVertexCount = 0xFFFF;
    a.push_back({"vertices-over.bmo", MakeBmoFile(lying), "End of file passed!"});
    return a;
}

std::vector<SFuzzSeed> BscFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    for (uint16_t version : {0x100, 0x101, 0x102, 0x103, 0x104, 0x105}) {
        SBscScene s;
        s.nVersion = version;
        s.anTableCounts = {1, 1, 1, 1};
        s.aTableStrings = {"light"};
        SBscPart part;
        part.aMeshes = {BscMeshFromQuantised(g_astrShaderFuzzKept[0], {{0, 0, 0}, {65535, 0, 0}, {0, 65535, 100}}),
                        BscMeshFromQuantised(g_astrShaderFuzzKept[1], {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})};
        for (SBscVertex& v : part.aMeshes[0].aVertices) v.afPosition = {100.0f, -4096.0f, 8192.0f};
        s.aParts = {part, SBscPart()};
        s.afOrigin = {-10.0f, 5.0f, 0.0f};
        s.afScale = {0.01f, 0.02f, 0.005f};
        s.grid.nLayers = 2;
        s.grid.nColumns = 3;
        s.grid.nRows = 2;
        s.grid.fX = -1.0f;
        s.grid.fY = -2.0f;
        s.grid.fCellX = 0.5f;
        s.grid.fCellY = 1.0f;
        // Two layers of 3 x 2 need these 12 heights.
        s.grid.afHeights = {0, 1, 2, 3, 4, -900, 10, 11, -950, 13, 14, 15};
        a.push_back({"v" + std::to_string(version) + ".bsc", MakeBscFile(s), ""});
    }
    // Such a grid claims about 1.1 million million heights in a tiny file, which must end in a
    // report of the file's end.
    SBscScene s;
    s.grid.nLayers = 255;
    s.grid.nColumns = 65535;
    s.grid.nRows = 65535;
    a.push_back({"huge-grid.bsc", MakeBscFile(s), "End of file passed!"});
    s = SBscScene();
    s.nVersion = 0x106;
    a.push_back({"v106.bsc", MakeBscFile(s), "Unsupported version 1.06"});
    return a;
}

std::vector<SFuzzSeed> ContentCacheFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    // The number is the parent's index in the list, and 0xFFFFFFFF stands for no parent.
    const std::vector<std::pair<std::string, uint32_t>> tree = {{"Root", 0xFFFFFFFFu}, {"Arm", 0}, {"Hand", 1}};
    a.push_back({"model.bin", Prefixed(0, ModelRecord(tree, 2, "Default", 3, 24)), ""});
    a.push_back({"model-skin.bin", Prefixed(0, ModelRecord(tree, 9, g_astrShaderFuzzKept[1], 6, 36)), ""});
    // The only node names index 0, itself, as its parent, which breaks the rule that parents come
    // earlier.
    a.push_back({"model-bad-parent.bin", Prefixed(0, ModelRecord({{"A", 0}}, 0, "Default", 0, 24)),
                 "Bad cache record for \"input.bmo\"!"});
    // The 30 zero bytes cover the 24-byte box, a node count of 0 and half of the mesh count, so
    // the reading stops inside a field.
    a.push_back({"model-cut.bin",
                 Prefixed(0, std::vector<uint8_t>(30, 0)), "End of file passed!"});
    a.push_back({"scene.bin", Prefixed(1, SceneRecord(2, "Default", 3, 2, 3, 2)), ""});
    a.push_back({"scene-gridless.bin", Prefixed(1, SceneRecord(1, g_astrShaderFuzzKept[0], 0, 0, 0, 0)), ""});
    // Losing one byte leaves the last height incomplete.
    std::vector<uint8_t> cut = SceneRecord(1, "Default", 3, 1, 2, 2);
    cut.pop_back();
    a.push_back({"scene-cut.bin", Prefixed(1, cut), "End of file passed!"});
    return a;
}
