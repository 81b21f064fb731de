// Models: the BMO file of every version the engine reads into nodes, mesh parts and box;
// the files it refuses; the cache record a second run loads from.
#include "vorn/cmodel.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytewriter.h"
#include "tests/support/modelwriter.h"
#include "tests/support/patterns.h"
#include "tests/support/process.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cshadermanager.h"
#include "vorn/directx/cd3ddeviceresources.h"

namespace {

// A vertex whose every field differs from the others.
SBmoVertex Vertex(float k) {
    // For k = 2 the position is (2, -4, 5). The samples use k from -7 to 2, which keeps the colour
    // sums positive before the cast to a byte.
    SBmoVertex v;
    v.afPosition = {k, -2 * k, 3 + k};
    v.afNormal = {0.25f * k, 1.0f, -k};
    v.afUV = {0.5f + k, 0.125f * k};
    v.anColor = {static_cast<uint8_t>(10 + k), 20, static_cast<uint8_t>(30 + k), 40};
    // Built does not pass this field to the shader, so a loader that took it for vertex data would
    // fail the byte comparison.
    v.nLegacy = 0xDEADBEEF;
    return v;
}

// A(B, C(D)) with records on A and C, and two meshes: "Skin" of three vertices on nodes
// 0 and 3, and "Default" of six on node 2.
SBmoModel Sample(uint16_t version) {
    SBmoModel model;
    model.nVersion = version;
    SBmoNode a, b, c, d;
    a.strName = "A";
    a.afPivot = {1.0f, 2.0f, 3.0f};
    // The records are set for every version asked for, also for those whose loaded models have
    // none.
    a.aRecords = {{1.5f, 2.5f, 3.5f, 4.5f}, {-1.0f, 0.0f, 1.0f, 2.0f}};
    b.strName = "B";
    c.strName = "C";
    c.afPivot = {-4.0f, 0.5f, 8.0f};
    c.aRecords = {{9.0f, 8.0f, 7.0f, 6.0f}};
    d.strName = "D";
    // The lists hold copies, so D must be in C before C goes into A; a later change to c or d
    // would not reach the model.
    c.aChildren = {d};
    a.aChildren = {b, c};
    model.aRoots = {a};
    SBmoMesh skin;
    skin.strMaterial = "Skin";
    // Indices count the nodes depth first: A is 0, B 1, C 2 and D 3.
    skin.aNodeIndices = {0, 3};
    skin.nFlags = 0x5A;
    for (int k = 0; k < 3; ++k) skin.aVertices.push_back(Vertex(static_cast<float>(k)));
    SBmoMesh plain;
    // No material is set here; the loaded mesh ends up with the "Default" shader.
    plain.aNodeIndices = {2};
    for (int k = 0; k < 6; ++k) plain.aVertices.push_back(Vertex(-7.0f + k));
    model.aMeshes = {skin, plain};
    return model;
}

// Gives the tests a shader manager, the two materials that Sample's meshes use, and helpers that
// turn loaded models into bytes or text for comparison.
class ModelTest : public CShaderTest {
protected:
    void SetUp() override {
        CShaderTest::SetUp();
        WriteMaterial("Default", MatMaterial("Texture1"));
        WriteMaterial("Skin", MatMaterial("Texture1Skin"));
    }
    // A failed ASSERT leaves just this helper, not the calling test, which then goes on with
    // whatever file is there.
    void Write(const SBmoModel& model, const std::string& name = "m.bmo") {
        ASSERT_TRUE(WriteBmoFile(Path(name), model));
    }
    // The bytes a shader of the material puts in its buffer for the vertices.
    static std::vector<uint8_t> Built(const char* material, const std::vector<SBmoVertex>& vertices) {
        // Goes through the shader's own steps: DataInit with the vertex count, DataAddVertex for
        // each vertex, then DataDone. A loaded mesh must match these bytes, so the test does not
        // spell out the vertex layout of a material.
        CShader* shader = g_pcShaderMan->GetShader(material);
        SShaderData* sd = shader->DataInit(static_cast<uint32_t>(vertices.size()), 0);
        for (const SBmoVertex& v : vertices)
            shader->DataAddVertex(sd, v.afPosition[0], v.afPosition[1], v.afPosition[2], v.afNormal[0], v.afNormal[1],
                                  v.afNormal[2], v.anColor[0], v.anColor[1], v.anColor[2], v.anColor[3], v.afUV[0],
                                  v.afUV[1]);
        shader->DataDone(sd);
        // The buffer is read before DataFree gives it up. With no vertices there is no buffer, and
        // the result is empty.
        std::vector<uint8_t> bytes = sd->vertexBuffer ? BufferBytes(sd->vertexBuffer->GetHandle()) : std::vector<uint8_t>();
        shader->DataFree(sd);
        // Balances GetShader above; a reference left over would spoil the tests that expect no
        // shader to remain.
        g_pcShaderMan->ReleaseShader(shader);
        return bytes;
    }
    static std::vector<uint8_t> Bytes(const SMeshPart& part) {
        return part.m_pData->vertexBuffer ? BufferBytes(part.m_pData->vertexBuffer->GetHandle())
                                          : std::vector<uint8_t>();
    }
    // Everything a model holds, for comparing two loads.
    static std::string Describe(const CModel& m) {
        std::string s = "box " + Vec(m.m_vMin) + Vec(m.m_vMax) + "\n";
        for (uint32_t i = 0; i < m.m_nNodes; ++i) {
            const SObjectNode& n = m.m_pNodes[i];
            // The parent is written as an index, -1 for none, because addresses differ between two
            // loads of the same model.
            s += std::string(n.m_strName) + " parent " + std::to_string(n.m_pParent ? n.m_pParent - m.m_pNodes : -1) +
                 " pivot " + Vec(n.m_vPivot) + " records";
            for (uint32_t k = 0; k < n.m_nRecords; ++k)
                s += " " + Vec(n.m_pRecords[k].m_vValue) + std::to_string(n.m_pRecords[k].m_fValue);
            s += "\n";
        }
        for (uint32_t p = 0; p < m.m_nMeshes; ++p) {
            const SMeshPart& part = m.m_pMeshes[p];
            s += std::string("mesh ") + part.m_pcShader->GetName() + " nodes";
            for (uint32_t k = 0; k < part.m_nNodeIndices; ++k) s += " " + std::to_string(part.m_pNodeIndices[k]);
            // vertexNum holds the number of triangles once the data is done: 1 for three vertices,
            // 2 for six.
            s += " triangles " + std::to_string(part.m_pData->vertexNum) + " bytes";
            for (uint8_t b : Bytes(part)) s += " " + std::to_string(b);
            s += "\n";
        }
        return s;
    }
    static std::string Vec(const CVector3& v) {
        // std::to_string prints six decimals, so a smaller difference between two loads does not
        // show in the text.
        return "(" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + ")";
    }
};

TEST_F(ModelTest, EveryVersionReadsItsWidthsIntoNodesMeshesAndBox) {
    for (uint16_t version : {0x200, 0x201, 0x202, 0x203}) {
        SCOPED_TRACE(version);
        const SBmoModel source = Sample(static_cast<uint16_t>(version));
        Write(source);
        // Made on the heap so that it can be deleted before the leftover resources are counted.
        CModel* model = new CModel("m.bmo");
        EXPECT_EQ(model->m_nRefCount, 1);
        EXPECT_STREQ(model->m_strName, "m.bmo");
        ASSERT_EQ(model->m_nNodes, 4u);
        const SObjectNode* n = model->m_pNodes;
        const char* names[] = {"A", "B", "C", "D"};
        // Parents point into the same node array: B and C to A, D to C.
        const SObjectNode* parents[] = {nullptr, &n[0], &n[0], &n[2]};
        for (int k = 0; k < 4; ++k) {
            EXPECT_STREQ(n[k].m_strName, names[k]);
            EXPECT_EQ(n[k].m_pParent, parents[k]) << k;
        }
        EXPECT_EQ(n[0].m_vPivot.x, 1.0f);
        EXPECT_EQ(n[2].m_vPivot.z, 8.0f);
        // Node records exist from 2.02 on.
        if (version >= 0x202) {
            ASSERT_EQ(n[0].m_nRecords, 2);
            EXPECT_EQ(n[0].m_pRecords[1].m_vValue.x, -1.0f);
            EXPECT_EQ(n[0].m_pRecords[1].m_fValue, 2.0f);
            ASSERT_EQ(n[2].m_nRecords, 1);
            EXPECT_EQ(n[2].m_pRecords[0].m_fValue, 6.0f);
        } else {
            // Sample gave A two records here as well; the model must show a zero count and a null
            // pointer instead.
            EXPECT_EQ(n[0].m_nRecords, 0);
            EXPECT_EQ(n[0].m_pRecords, nullptr);
        }
        EXPECT_EQ(n[1].m_pRecords, nullptr);

        ASSERT_EQ(model->m_nMeshes, 2u);
        const SMeshPart& skin = model->m_pMeshes[0];
        EXPECT_STREQ(skin.m_pcShader->GetName(), "Skin");
        ASSERT_EQ(skin.m_nNodeIndices, 2u);
        EXPECT_EQ(skin.m_pNodeIndices[0], 0u);
        EXPECT_EQ(skin.m_pNodeIndices[1], 3u);
        EXPECT_EQ(skin.m_pData->vertexNum, 1);
        // Compares the finished vertex buffer, so position, normal, UV and colour are checked at
        // once for each version's file layout.
        EXPECT_EQ(Bytes(skin), Built("Skin", source.aMeshes[0].aVertices));
        const SMeshPart& plain = model->m_pMeshes[1];
        EXPECT_STREQ(plain.m_pcShader->GetName(), "Default");
        EXPECT_EQ(plain.m_pData->vertexNum, 2);
        EXPECT_EQ(Bytes(plain), Built("Default", source.aMeshes[1].aVertices));

        // x runs from -7 to 2, y is -2x, z is 3 + x.
        EXPECT_EQ(model->m_vMin.x, -7.0f);
        // The box covers both meshes: the low x of -7 comes from the Default mesh, the high x of 2
        // from Skin. As y is -2x, its ends swap: -2 * 2 = -4 and -2 * -7 = 14.
        EXPECT_EQ(model->m_vMax.x, 2.0f);
        EXPECT_EQ(model->m_vMin.y, -4.0f);
        EXPECT_EQ(model->m_vMax.y, 14.0f);
        EXPECT_EQ(model->m_vMin.z, -4.0f);
        EXPECT_EQ(model->m_vMax.z, 5.0f);
        delete model;
        // Deleting the model must give back its buffers and its shader references.
        EXPECT_EQ(Resources(), 0u);
        EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 0u);
        // The versions share one file name, so a record cached for this one could otherwise answer
        // for the next.
        RemoveTree(Path("Cache"));
        NewRun();
    }
}

TEST_F(ModelTest, RootsWithoutChildrenHaveNoParentsAndFindNodeTakesTheFirstExactName) {
    SBmoModel source;
    SBmoNode a, b, c;
    a.strName = "Root";
    b.strName = "root";
    c.strName = "Root";
    source.aRoots = {a, b, c};
    Write(source);
    CModel model("m.bmo");
    ASSERT_EQ(model.m_nNodes, 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(model.m_pNodes[k].m_pParent, nullptr);
    // The second "Root", at index 2, cannot be reached by name. Case matters, and a mere beginning
    // such as "Roo" does not match.
    EXPECT_EQ(model.FindNode("Root"), &model.m_pNodes[0]);
    EXPECT_EQ(model.FindNode("root"), &model.m_pNodes[1]);
    EXPECT_EQ(model.FindNode("ROOT"), nullptr);
    EXPECT_EQ(model.FindNode("Roo"), nullptr);
}

TEST_F(ModelTest, MeshesWithoutVerticesLoadAndKeepTheEmptyBox) {
    SBmoModel source;
    source.aRoots = {SBmoNode()};
    source.aMeshes = {SBmoMesh(), SBmoMesh()};
    Write(source);
    // The first pass leaves a cache record behind, so the second covers loading a model without
    // vertices in a later run.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        {
            CModel model("m.bmo");
            // The box starts inverted, lows at FLT_MAX and highs at -FLT_MAX, so that a first
            // vertex would replace both. Without vertices it stays that way, and code using the
            // box must expect a low above the high.
            EXPECT_EQ(model.m_vMin.x, FLT_MAX);
            EXPECT_EQ(model.m_vMin.z, FLT_MAX);
            EXPECT_EQ(model.m_vMax.y, -FLT_MAX);
            ASSERT_EQ(model.m_nMeshes, 2u);
            EXPECT_EQ(model.m_pMeshes[0].m_pData->vertexBuffer, nullptr);
            EXPECT_EQ(model.m_pMeshes[1].m_pData->vertexBuffer, nullptr);
        }
        // The model's scope has ended by now, so nothing of it may still be counted.
        EXPECT_EQ(Resources(), 0u);
        NewRun();
    }
}

// Files the engine refuses, each with its report, in both configurations.
TEST_F(ModelTest, BadFilesAreReported) {
    struct Case {
        const char* what;
        SBmoModel model;
        std::string report;
    };
    // Starts from a good sample and makes one change, so the report can be due to nothing else.
    // Setting a count such as nNodeCount makes the file disagree with the four nodes it really
    // holds.
    auto with = [](uint16_t version, auto change) {
        SBmoModel m = Sample(version);
        change(m);
        return m;
    };
    const std::string file = "\"m.bmo\"";
    // The version has its major part in the high byte and its minor part in the low one, printed
    // in decimal with at least two digits: 0x204 is 2.04 and 0x2FF is 2.255. Huge counts must end
    // in the end-of-file report rather than in an attempt to hold that many items. Negative vertex
    // counts are tried with 2.00; in 2.03 the count tried is 65535.
    std::vector<Case> cases = {
        {"magic", with(0x203, [](SBmoModel& m) { m.strMagic = "BMO\t"; }),
         "CModel::CModel - \"m.bmo\" not a BMO file!"},
        {"2.04", with(0x204, [](SBmoModel&) {}), "Unsupported version 2.04"},
        {"2.255", with(0x2FF, [](SBmoModel&) {}), "Unsupported version 2.255"},
        {"root count 0", with(0x203, [](SBmoModel& m) { m.nRootCount = 0; }),
         "Node tree of " + file + " holds more than 4 nodes!"},
        {"one node short", with(0x203, [](SBmoModel& m) { m.nNodeCount = 3; }),
         "Node tree of " + file + " holds more than 3 nodes!"},
        {"one node over", with(0x203, [](SBmoModel& m) { m.nNodeCount = 5; }),
         "Node tree of " + file + " holds 4 nodes, not 5!"},
        {"no nodes", with(0x203, [](SBmoModel& m) { m.nNodeCount = 0; }),
         "Node tree of " + file + " holds more than 0 nodes!"},
        {"negative nodes", with(0x203, [](SBmoModel& m) { m.nNodeCount = -1; }), "Bad node count -1 in " + file + "!"},
        {"negative roots", with(0x203, [](SBmoModel& m) { m.nRootCount = -2; }), "Bad root count -2 in " + file + "!"},
        {"negative children", with(0x203, [](SBmoModel& m) { m.aRoots[0].nChildCount = -3; }),
         "Bad child count -3 in " + file + "!"},
        {"negative vertices", with(0x200, [](SBmoModel& m) { m.aMeshes[1].nVertexCount = -4; }),
         "Bad vertex count -4 in " + file + "!"},
        {"2^31-1 nodes", with(0x203, [](SBmoModel& m) { m.nNodeCount = INT32_MAX; }), "End of file passed!"},
        {"2^31-1 vertices", with(0x200, [](SBmoModel& m) { m.aMeshes[0].nVertexCount = INT32_MAX; }),
         "End of file passed!"},
        {"65535 vertices", with(0x203, [](SBmoModel& m) { m.aMeshes[1].nVertexCount = 0xFFFF; }),
         "End of file passed!"},
        {"512-character material", with(0x203, [](SBmoModel& m) { m.aMeshes[1].strMaterial.assign(512, 'm'); }),
         "String too long"},
        {"512-character node", with(0x203, [](SBmoModel& m) { m.aRoots[0].strName.assign(512, 'n'); }),
         "String too long"},
    };
    // 256 nodes under a one-byte count, which keeps 0 of it.
    SBmoModel wide;
    wide.nVersion = 0x202;
    wide.aRoots.resize(256);
    cases.push_back({"256 nodes in a u8", wide, "Node tree of " + file + " holds more than 0 nodes!"});
    // The cases overwrite the same file. Each load dies in its own child process, so nothing of it
    // reaches the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.model);
        EXPECT_DEATH(CModel("m.bmo"), ReportPattern(c.report));
    }
    EXPECT_DEATH(CModel("none.bmo"), ReportPattern("Failed to load model from \"none.bmo\"!"));
}

TEST_F(ModelTest, TreesOf4096LevelsLoadAndDeeperOnesAreReported) {
    SBmoModel source;
    source.aRoots = {BmoNodeChain(4096)};
    Write(source);
    {
        CModel model("m.bmo");
        ASSERT_EQ(model.m_nNodes, 4096u);
        // In a chain each node is the only child of the one before, so the last, 4095, has 4094 as
        // its parent.
        EXPECT_EQ(model.m_pNodes[4095].m_pParent, &model.m_pNodes[4094]);
    }
    source.aRoots = {BmoNodeChain(4097)};
    // The second name keeps the record cached for the good m.bmo from being used for the deeper
    // tree.
    Write(source, "deep.bmo");
    EXPECT_DEATH(CModel("deep.bmo"), ReportPattern("Node tree of \"deep.bmo\" is deeper than 4096 levels!"));
}

TEST_F(ModelTest, EveryCutOfAFileIsReported) {
    SBmoModel source;
    // In this version the counts of nodes, roots, records, children, meshes and indices take one
    // byte each, which the size list below relies on.
    source.nVersion = 0x202;
    source.strName = "m";
    SBmoNode node;
    node.strName = "n";
    node.aRecords = {{1, 2, 3, 4}};
    source.aRoots = {node};
    SBmoMesh mesh = BmoMeshFromPositions({{1, 2, 3}});
    mesh.aNodeIndices = {0};
    source.aMeshes = {mesh};
    const std::vector<uint8_t> bytes = MakeBmoFile(source);
    // The fields in order: magic, version, model name, node and root counts; the node's
    // name, pivot, record count, record and child count; the mesh count; the material,
    // index count, index, flags and vertex count; the vertex. The file is cut at the start
    // of every field, one byte into it and one byte before its end.
    const std::vector<size_t> sizes = {4, 2, 2, 1, 1, 2, 12, 1, 16, 1, 2, 8, 1, 1, 1, 2, 36};
    size_t total = 0;
    const std::vector<size_t> cuts = FieldCuts(sizes, &total);
    // The sizes add up to 93 bytes. If the writer and the list disagreed, the cuts would miss the
    // field borders, so the test stops here.
    ASSERT_EQ(total, bytes.size());
    for (size_t n : cuts) {
        SCOPED_TRACE(n);
        // Keeps the first n bytes; the load must report the missing rest wherever the cut falls.
        ASSERT_TRUE(WriteBytes(Path("m.bmo"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)));
        EXPECT_DEATH(CModel("m.bmo"), ReportPattern("End of file passed!"));
    }
    ASSERT_TRUE(WriteBytes(Path("m.bmo"), bytes));
    CModel whole("m.bmo");
    // The uncut file loads, which shows that the reports came from the cuts. One vertex makes no
    // full triangle, so the count is 0.
    EXPECT_EQ(whole.m_pMeshes[0].m_pData->vertexNum, 0);
}

TEST_F(ModelTest, ALaterRunLoadsTheSameModelFromTheCacheWithoutTheFile) {
    Write(Sample(0x203));
    std::string first;
    {
        CModel model("m.bmo");
        first = Describe(model);
    }
    ASSERT_TRUE(HasCacheFile("m.bmo"));
    // With the file gone, the second load can get its data from nowhere but the cache.
    RemoveTree(Path("m.bmo"));
    NewRun();
    {
        CModel model("m.bmo");
        // The text covers box, nodes, records, shader names and vertex bytes, so a field lost on
        // the way through the cache shows up here.
        EXPECT_EQ(Describe(model), first);
    }
    EXPECT_EQ(Resources(), 0u);
}

// The record of a model of two nodes and one mesh of one triangle, byte for byte.
TEST_F(ModelTest, TheCacheRecordHoldsTheModelFieldByField) {
    SBmoModel source;
    SBmoNode root, leaf;
    root.strName = "Hip";
    root.afPivot = {1.0f, 2.0f, 3.0f};
    root.aRecords = {{4.0f, 5.0f, 6.0f, 7.0f}};
    leaf.strName = "K";
    root.aChildren = {leaf};
    source.aRoots = {root};
    SBmoMesh mesh = BmoMeshFromPositions({{1, 2, 3}, {-1, 5, 0}, {0, 0, 9}});
    mesh.aNodeIndices = {1, 0, 7};
    source.aMeshes = {mesh};
    Write(source);
    // Loading is what writes the cache record; the model itself is not needed.
    delete new CModel("m.bmo");

    CByteWriter expected;
    // The high corner comes before the low one: the largest x, y and z of the three vertices are
    // 1, 5, 9 and the smallest -1, 0, 0.
    expected.F32(1).F32(5).F32(9).F32(-1).F32(0).F32(0);
    expected.U32(2);
    // A name is a 16-bit length and its characters without a terminator. Then come the pivot, the
    // parent index, 0xFFFFFFFF for a root, and the record count with four floats per record.
    expected.U16(3).Bytes("Hip", 3).F32(1).F32(2).F32(3).U32(0xFFFFFFFFu).U32(1).F32(4).F32(5).F32(6).F32(7);
    expected.U16(1).Bytes("K", 1).F32(0).F32(0).F32(0).U32(0).U32(0);
    expected.U32(1);
    // The count is 3, followed by the first of eight fixed index slots; the loop below fills the
    // other five with zeros. Index 7 is stored although the model has just two nodes, so indices
    // are not held against the node count.
    expected.U32(3).U32(1).U32(0).U32(7);
    for (int k = 3; k < 8; ++k) expected.U32(0);
    expected.U16(7).Bytes("Default", 7);
    const std::vector<uint8_t> prefix = expected.Data();
    const std::vector<uint8_t> record = CacheFile("m.bmo");
    // Stops before the iterators below could run past the end of a short record.
    ASSERT_GE(record.size(), prefix.size());
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + prefix.size()), prefix);
    // The shader's own record follows: its vertex count and the 24-byte vertices.
    std::vector<uint8_t> vertices = Built("Default", mesh.aVertices);
    std::vector<uint8_t> rest = CByteWriter().U32(3).Bytes(vertices).Data();
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + prefix.size(), record.end()), rest);
}

TEST_F(ModelTest, NodeIndicesPastTheBlockFollowItInTheCache) {
    // 8 indices just fill the fixed block, 9 is the first count to spill over, and 255 is the
    // largest that a cache record may hold.
    for (uint32_t n : {0u, 8u, 9u, 255u}) {
        SCOPED_TRACE(n);
        SBmoModel source;
        source.aRoots = {SBmoNode()};
        SBmoMesh mesh;
        for (uint32_t k = 0; k < n; ++k) mesh.aNodeIndices.push_back(1000 + k);
        source.aMeshes = {mesh};
        Write(source);
        std::string first;
        {
            CModel model("m.bmo");
            first = Describe(model);
        }
        // Box, node count, the node "node", mesh count, index count and block, further
        // indices, "Default", the shader's vertex count.
        const size_t bytes = 24 + 4 + (2 + 4 + 12 + 4 + 4) + 4 + 4 + 32 + (n > 8 ? 4 * (n - 8) : 0) + 9 + 4;
        // Up to 8 indices the record has 107 bytes; 9 give 111, and 255 give 107 + 4 * 247 = 1095.
        EXPECT_EQ(CacheFile("m.bmo").size(), bytes);
        NewRun();
        {
            CModel model("m.bmo");
            EXPECT_EQ(Describe(model), first);
            ASSERT_EQ(model.m_pMeshes[0].m_nNodeIndices, n);
            if (n > 0) {
                // For 9 and 255 the last index lies outside the block, so this checks that the
                // spilled part is read back in its place.
                EXPECT_EQ(model.m_pMeshes[0].m_pNodeIndices[n - 1], 1000 + n - 1);
            }
        }
        RemoveTree(Path("Cache"));
        NewRun();
    }
}

// Records no model could have written.
TEST_F(ModelTest, ImpossibleCacheRecordsAreReported) {
    // Writes a record of two nodes, the root A and a child B, with one mesh. The arguments replace
    // the counts and B's parent, but the data behind them stays the same size, so a large count
    // promises more than the record holds.
    auto record = [](uint32_t parent, uint32_t records, uint32_t nodes, uint32_t meshes, uint32_t indices) {
        CByteWriter w;
        for (int k = 0; k < 6; ++k) w.F32(0);
        w.U32(nodes);
        w.U16(1).Bytes("A", 1).F32(0).F32(0).F32(0).U32(0xFFFFFFFFu).U32(0);
        w.U16(1).Bytes("B", 1).F32(0).F32(0).F32(0).U32(parent).U32(records);
        // Only a count of 1 gets its record data; for 200 or 256 the fields that follow stand
        // where the records should be.
        if (records == 1) w.F32(0).F32(0).F32(0).F32(0);
        w.U32(meshes);
        w.U32(indices);
        for (int k = 0; k < 8; ++k) w.U32(0);
        w.U16(7).Bytes("Default", 7).U32(0);
        return w.Data();
    };
    const std::string bad = "Bad cache record for \"m.bmo\"!";
    // A parent must come before its node, so for B, at index 1, only 0 will do. Counts of 256 are
    // refused outright, while 200 records or 255 indices are allowed and fail because the data
    // runs out.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string report;
    } cases[] = {
        {"parent itself", record(1, 0, 2, 1, 0), bad},
        {"parent later", record(2, 0, 2, 1, 0), bad},
        {"parent outside", record(77, 0, 2, 1, 0), bad},
        {"256 records", record(0, 256, 2, 1, 0), bad},
        {"256 indices", record(0, 0, 2, 1, 256), bad},
        {"nodes past the end", record(0, 0, 100000, 1, 0), "End of file passed!"},
        {"meshes past the end", record(0, 0, 2, 100000, 0), "End of file passed!"},
        {"indices past the end", record(0, 0, 2, 1, 255), "End of file passed!"},
        {"records past the end", record(0, 200, 2, 1, 0), "End of file passed!"},
    };
    Write(Sample(0x203));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCacheFile("m.bmo", c.bytes);
        // The file is older than its cache, so the cache is read.
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        // Sets the access and modification times far back; a file newer than its cache would be
        // read instead, and the bad record would go unnoticed.
        ASSERT_EQ(utimensat(AT_FDCWD, Path("m.bmo").c_str(), old, 0), 0);
        EXPECT_DEATH(CModel("m.bmo"), ReportPattern(c.report));
    }
    // The good record of the same shape loads.
    WriteCacheFile("m.bmo", record(0, 1, 2, 1, 0));
    // The file still holds Sample's four nodes, but this two-node record is what gets loaded. It
    // shows that the cases above fail by their changed values and not by the record's general
    // shape.
    CModel model("m.bmo");
    EXPECT_EQ(model.m_pNodes[1].m_pParent, &model.m_pNodes[0]);
}

TEST_F(ModelTest, AChangedFileIsReadAgainAndAMissingOneLoadsFromTheCache) {
    SBmoModel source = Sample(0x203);
    Write(source);
    delete new CModel("m.bmo");
    // Kept to show later that the record was really written anew.
    const std::vector<uint8_t> cache = CacheFile("m.bmo");
    // The file changes after its cache was written.
    source.aRoots[0].strName = "Changed";
    Write(source);
    struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
    // The time is set by hand because the file and its cache may be written so close together that
    // their times do not differ.
    ASSERT_EQ(utimensat(AT_FDCWD, Path("m.bmo").c_str(), later, 0), 0);
    NewRun();
    {
        CModel model("m.bmo");
        EXPECT_STREQ(model.m_pNodes[0].m_strName, "Changed");
    }
    // Reading the changed file must also replace the record, or later runs would read the file
    // over and over.
    EXPECT_NE(CacheFile("m.bmo"), cache);
    RemoveTree(Path("m.bmo"));
    NewRun();
    // With no file to compare times against, the cache is used as it is; the name "Changed" proves
    // that it is the newer record.
    CModel model("m.bmo");
    EXPECT_STREQ(model.m_pNodes[0].m_strName, "Changed");
}

TEST_F(ModelTest, EachShaderSetUpHasItsOwnName) {
    Write(Sample(0x203));
    // Must be set before the model is loaded, since the name is put together then.
    g_pcShaderMan->SetOverride("Skin");
    CModel model("m.bmo");
    EXPECT_STREQ(model.m_strName, "m.bmo|m:Skin");
    // The cache uses the extended name too, so models loaded under different overrides do not take
    // each other's records, whose shader data may differ.
    EXPECT_TRUE(HasCacheFile("m.bmo|m:Skin"));
    EXPECT_FALSE(HasCacheFile("m.bmo"));
}

}  // namespace
