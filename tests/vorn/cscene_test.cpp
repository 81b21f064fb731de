// Scenes: BSC files of every version into parts, boxes and the height grid; the files
// they refuse; height queries on the grid; the cache record; drawing through the render
// collection.
#include "vorn/cscene.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/bytewriter.h"
#include "tests/support/contentdrivers.h"
#include "tests/support/mathbits.h"
#include "tests/support/modelwriter.h"
#include "tests/support/patterns.h"
#include "tests/support/scenewriter.h"
#include "tests/support/seedcheck.h"
#include "tests/support/shaderdrivers.h"
#include "tests/support/shaderfixtures.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cmodel.h"
#include "vorn/cshadermanager.h"
#include "vorn/cviewcamera.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/graphics.h"

namespace {

const float l_fNaN = std::numeric_limits<float>::quiet_NaN();
const float l_fInf = std::numeric_limits<float>::infinity();

// Derives the fields from q and k so that vertices differ. The third quantised value wraps at 16
// bits: q = 32768 gives 32768, 32784 and 0. Divided by 4096, the float position is k, -2 and (2048
// + k) / 4096, the box that versions before 0x102 are checked against.
SBscVertex Vertex(uint16_t q, float k) {
    SBscVertex v;
    v.anQuantised = {q, static_cast<uint16_t>(q + 16), static_cast<uint16_t>(q * 2)};
    v.afPosition = {4096.0f * k, -8192.0f, 2048.0f + k};
    v.afNormal = {k, 0.5f, -1.0f};
    v.afUV = {0.25f * k, 0.75f};
    v.anColor = {1, static_cast<uint8_t>(2 + k), 3, 4};
    return v;
}

// One part of one "Skin" mesh of a triangle, with a grid of one layer of 2 x 2 heights.
SBscScene Sample(uint16_t version) {
    SBscScene s;
    s.nVersion = version;
    s.afOrigin = {100.0f, -50.0f, 2.0f};
    s.afScale = {0.25f, 1.0f, 0.5f};
    // The record counts of the first four tables. The strings below belong to the fifth, whose
    // count is the length of the list.
    s.anTableCounts = {1, 2, 3, 1};
    s.aTableStrings = {"light", ""};
    SBscMesh mesh;
    mesh.strMaterial = "Skin";
    mesh.aVertices = {Vertex(0, 0), Vertex(32768, 1), Vertex(65535 / 2, 2)};
    // Replaces what Vertex(65535 / 2, 2) computed with the top of the range. The y values across
    // the mesh then run from 16 to 65519, while x and z cover 0 to 65535.
    mesh.aVertices[2].anQuantised = {65535, 65535 - 16, 65535};
    SBscPart part;
    part.aMeshes = {mesh};
    s.aParts = {part};
    s.grid.nLayers = 1;
    s.grid.nColumns = 2;
    s.grid.nRows = 2;
    s.grid.fX = 10.0f;
    s.grid.fY = 20.0f;
    s.grid.fCellX = 2.0f;
    s.grid.fCellY = 4.0f;
    // The file stores a layer column by column with the row running fastest, so 5 is column 1, row
    // 0 and -3 is column 0, row 1.
    s.grid.afHeights = {1.0f, -3.0f, 5.0f, 7.0f};
    return s;
}

// Shared ground for the scene tests: writes a scene under the test's folder, rebuilds the vertex
// bytes a load should produce, and turns a loaded scene into text for comparison.
class SceneTest : public CShaderTest {
protected:
    void SetUp() override {
        CShaderTest::SetUp();
        // Two materials, so that a part can hold meshes that resolve to different shaders.
        WriteMaterial("Default", MatMaterial("Texture1"));
        WriteMaterial("Skin", MatMaterial("Texture1Skin"));
    }
    void Write(const SBscScene& scene, const std::string& name = "s.bsc") {
        // A failed ASSERT leaves this helper and not the calling test, which runs on with the
        // failure recorded.
        ASSERT_TRUE(WriteBscFile(Path(name), scene));
    }
    // The vertices as the scene hands them to its shader.
    static std::vector<uint8_t> Built(const char* material, uint16_t version, uint32_t flags,
                                      const std::vector<SBscVertex>& vertices) {
        // The expected bytes go through the same shader interface as the loader's, so the test
        // does not need to know the vertex layout of the material.
        CShader* shader = g_pcShaderMan->GetShader(material);
        SShaderData* sd = shader->DataInit(static_cast<uint32_t>(vertices.size()), 2);
        // Without normals the shader is handed (0, 0, 1), so such a file must not let its stored
        // normals through.
        const bool normals = BscHasNormals(version, flags);
        for (const SBscVertex& v : vertices) {
            float p[3];
            // The factor is 1 / 4096. A quantised 0 becomes -2048 / 4096 = -0.5 and 65535 becomes
            // just under 0.5, so from version 0x102 on stored positions lie in [-0.5, 0.5). Older
            // versions simply divide their float position by 4096.
            for (int a = 0; a < 3; ++a)
                p[a] = (version >= 0x102 ? static_cast<float>(v.anQuantised[a]) / 16 - 2048 : v.afPosition[a]) *
                       0.000244140625f;
            shader->DataAddVertex(sd, p[0], p[1], p[2], normals ? v.afNormal[0] : 0.0f,
                                  normals ? v.afNormal[1] : 0.0f, normals ? v.afNormal[2] : 1.0f, v.anColor[0],
                                  v.anColor[1], v.anColor[2], v.anColor[3], v.afUV[0], v.afUV[1]);
        }
        shader->DataDone(sd);
        // Copy the bytes out before DataFree, which gives up the record that holds the buffer. A
        // record without a vertex buffer yields an empty vector.
        std::vector<uint8_t> bytes = sd->vertexBuffer ? BufferBytes(sd->vertexBuffer->GetHandle()) : std::vector<uint8_t>();
        shader->DataFree(sd);
        g_pcShaderMan->ReleaseShader(shader);
        return bytes;
    }
    static std::vector<uint8_t> Bytes(const SSceneMesh& mesh) {
        return mesh.m_pData->vertexBuffer ? BufferBytes(mesh.m_pData->vertexBuffer->GetHandle())
                                          : std::vector<uint8_t>();
    }
    // Everything a scene holds, for comparing two loads.
    static std::string Describe(const CSceneData& d) {
        // std::to_string prints floats with six decimals, so two loads that differ by less than
        // that compare equal here. The vertex bytes are listed one by one and compare exactly.
        std::string s = "origin " + Vec(d.m_vOrigin) + " scale " + Vec(d.m_vScale) + "\n";
        for (uint32_t p = 0; p < d.m_nParts; ++p) {
            s += "part";
            for (float b : d.m_pParts[p].m_afBox) s += " " + std::to_string(b);
            for (uint32_t m = 0; m < d.m_pParts[p].m_nMeshes; ++m) {
                s += std::string(" mesh ") + d.m_pParts[p].m_pMeshes[m].m_pcShader->GetName();
                for (uint8_t b : Bytes(d.m_pParts[p].m_pMeshes[m])) s += " " + std::to_string(b);
            }
            s += "\n";
        }
        s += "grid " + std::to_string(d.m_nLayers) + " " + std::to_string(d.m_nColumns) + " " +
             std::to_string(d.m_nRows) + " " + std::to_string(d.m_fGridX) + " " + std::to_string(d.m_fGridY) + " " +
             std::to_string(d.m_fCellX) + " " + std::to_string(d.m_fCellY) + " low " + std::to_string(d.m_fMinHeight);
        // The cast makes the product 64 bits wide before it is multiplied, so large grid
        // dimensions cannot wrap the loop bound.
        for (uint64_t k = 0; k < static_cast<uint64_t>(d.m_nLayers) * d.m_nColumns * d.m_nRows; ++k)
            s += " " + std::to_string(d.m_pHeights[k]);
        return s;
    }
    static std::string Vec(const CVector3& v) {
        return "(" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + ")";
    }
    static void SetTime(const std::string& path, time_t seconds) {
        // Access and modification time are both set, with zero nanoseconds, so that the file's age
        // does not depend on when the test runs.
        struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
    }
};

TEST_F(SceneTest, EveryVersionReadsItsFields) {
    for (uint16_t version : {0x100, 0x101, 0x102, 0x103, 0x104, 0x105}) {
        // Flag bit 0 clear, bit 0 alone, and all the other bits without it, which shows whether
        // the remaining bits disturb the reading.
        for (uint32_t flags : {0u, 1u, 0xFFFFFFFEu}) {
            // The trace prints the version in decimal, so 0x105 appears as 261.
            SCOPED_TRACE(std::to_string(version) + " flags " + std::to_string(flags));
            const SBscScene source = [&] {
                SBscScene s = Sample(version);
                s.nFlags = flags;
                return s;
            }();
            Write(source);
            {
                CScene scene("s.bsc");
                const CSceneData& d = *scene.m_pData;
                ASSERT_EQ(d.m_nParts, 1u);
                ASSERT_EQ(d.m_pParts[0].m_nMeshes, 1u);
                // Flags count from version 0x104 on. For older files the expected vertices are
                // built with flags 0, whatever the writer was given.
                const uint32_t fileFlags = version >= 0x104 ? flags : 0;
                EXPECT_EQ(Bytes(d.m_pParts[0].m_pMeshes[0]), Built("Skin", version, fileFlags, source.aParts[0].aMeshes[0].aVertices));
                const float* box = d.m_pParts[0].m_afBox;
                if (version >= 0x102) {
                    // The loaded scale is the file's scale times 65536, because stored positions
                    // span one unit for the 65536 quantised steps. (p + 0.5) x scale + origin then
                    // gives q x file scale + origin.
                    ExpectBits(d.m_vScale, CVector3(0.25f * 65536, 65536.0f, 0.5f * 65536));
                    ExpectBits(d.m_vOrigin, CVector3(100.0f, -50.0f, 2.0f));
                    // q = 0 lands at the origin, 65535 at the origin + 65535 x the file's scale.
                    EXPECT_EQ(box[0], 100.0f);
                    EXPECT_EQ(box[1], 100.0f + 65535 * 0.25f);
                    // The lowest y in the sample is 16, from the vertex with q = 0, and the
                    // highest is 65535 - 16. The inputs are exact in a float, so plain equality is
                    // enough.
                    EXPECT_EQ(box[2], -50.0f + 16);
                    EXPECT_EQ(box[3], -50.0f + 65535 - 16);
                    EXPECT_EQ(box[4], 2.0f);
                    EXPECT_EQ(box[5], 2.0f + 65535 * 0.5f);
                } else {
                    // Version 0x100 and 0x101 files ignore the sample's origin and scale. A fixed
                    // scale of 4096 undoes the division applied to the positions.
                    ExpectBits(d.m_vScale, CVector3(4096.0f, 4096.0f, 4096.0f));
                    ExpectBits(d.m_vOrigin, CVector3(0.0f, 0.0f, 0.0f));
                    // Stored positions over 4096.
                    EXPECT_EQ(box[0], 0.0f);
                    EXPECT_EQ(box[1], 2.0f);
                    // The three vertices share y = -8192, and -8192 / 4096 = -2, so the box is
                    // flat in y.
                    EXPECT_EQ(box[2], -2.0f);
                    EXPECT_EQ(box[3], -2.0f);
                    EXPECT_EQ(box[4], 0.5f);
                    EXPECT_EQ(box[5], (2048.0f + 2) / 4096);
                }
                if (version >= 0x101) {
                    EXPECT_EQ(d.m_nLayers, 1);
                    EXPECT_EQ(d.m_nColumns, 2u);
                    EXPECT_EQ(d.m_nRows, 2u);
                    EXPECT_EQ(d.m_fCellY, 4.0f);
                    EXPECT_EQ(d.m_fMinHeight, -3.0f);
                    // Cell takes layer, column, row. This pair of checks would fail if columns and
                    // rows were swapped on the way from the file.
                    EXPECT_EQ(scene.m_pData->Cell(0, 1, 0), 5.0f);
                    EXPECT_EQ(scene.m_pData->Cell(0, 0, 1), -3.0f);
                } else {
                    EXPECT_EQ(d.m_nLayers, 0);
                    EXPECT_EQ(d.m_nColumns, 0u);
                    EXPECT_EQ(d.m_fCellX, 0.0f);
                    // With no heights to lower it, the minimum stays at its large starting value.
                    EXPECT_EQ(d.m_fMinHeight, 1e10f);
                }
            }
            EXPECT_EQ(Resources(), 0u);
            // The next pass writes another version under the same name. Dropping the cache makes
            // it parse that file instead of meeting the record of this pass.
            RemoveTree(Path("Cache"));
            NewRun();
        }
    }
}

TEST_F(SceneTest, BadFilesAreReported) {
    struct Case {
        const char* what;
        SBscScene scene;
        std::string report;
    };
    // Starts from a sample that loads and changes one thing, so that the report can be traced to
    // that change.
    auto with = [](uint16_t version, auto change) {
        SBscScene s = Sample(version);
        change(s);
        return s;
    };
    std::vector<Case> cases = {
        {"magic", with(0x105, [](SBscScene& s) { s.strMagic = "BSC"; s.strMagic += '\0'; }),
         "Wrong scene file format \"s.bsc\"."},
        {"1.06", with(0x106, [](SBscScene&) {}), "Unsupported version 1.06"},
        {"256-character material", with(0x105, [](SBscScene& s) { s.aParts[0].aMeshes[0].strMaterial.assign(256, 'm'); }),
         "String too long"},
        {"256-character table string", with(0x105, [](SBscScene& s) { s.aTableStrings[1].assign(256, 't'); }),
         "String too long"},
        {"255 x 65535 x 65535 heights", with(0x105, [](SBscScene& s) {
             // 255 x 65535 x 65535 is about 1.1e12 heights, far beyond 32 bits. The loader has to
             // compare the full product with the bytes left; a wrapped product could look small
             // enough to fit.
             s.grid.nLayers = 255;
             s.grid.nColumns = 65535;
             s.grid.nRows = 65535;
         }),
         "End of file passed!"},
        {"2^32-1 vertices", with(0x105, [](SBscScene& s) { s.aParts[0].aMeshes[0].nVertexCount = 0xFFFFFFFFu; }),
         "End of file passed!"},
        {"65535 vertices", with(0x104, [](SBscScene& s) { s.aParts[0].aMeshes[0].nVertexCount = 0xFFFF; }),
         "End of file passed!"},
        {"65535 parts", with(0x105, [](SBscScene& s) { s.nPartCount = 0xFFFF; }), "End of file passed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.scene);
        // The load runs in a child process, which ends with the report. The parent keeps its state
        // and can go on to the next case.
        EXPECT_DEATH(CScene("s.bsc"), ReportPattern(c.report));
    }
    EXPECT_DEATH(CScene("none.bsc"), ReportPattern("Failed init scene with file \"none.bsc\"."));
}

TEST_F(SceneTest, EveryCutOfAFileIsReported) {
    SBscScene source = Sample(0x105);
    // One record in each table, one string and one vertex, so that each kind of field occurs in
    // the file and can be cut.
    source.anTableCounts = {1, 1, 1, 1};
    source.aTableStrings = {"n"};
    source.aParts[0].aMeshes[0].aVertices.resize(1);
    source.aParts[0].aMeshes[0].strMaterial = "Skin";
    const std::vector<uint8_t> bytes = MakeBscFile(source);
    // Magic, version, flags, the unused u16 and two f32, the four tables' counts and
    // records, the fifth's count, string and seven f32; the part count, its two unused
    // u16, mesh count, material and vertex count; origin and scale; the vertex; the grid's
    // layers, columns, rows, its four f32 and the heights.
    const std::vector<size_t> sizes = {4, 2, 4, 2, 4, 4, 2, 14, 2, 18, 2, 6, 2, 20, 2, 2, 28, 2, 2, 2, 2, 5, 4, 12, 12,
                            6 + 12 + 8 + 4, 1, 2, 2, 16, 16};
    size_t total = 0;
    const std::vector<size_t> cuts = FieldCuts(sizes, &total);
    // Ties the hand-written sizes to what the writer produces, 226 bytes in all. If the format or
    // the sample changes, this stops the test before it cuts at the wrong places.
    ASSERT_EQ(total, bytes.size());
    for (size_t n : cuts) {
        SCOPED_TRACE(n);
        // Keeps the first n bytes and drops the rest, so the reader runs out at or within a field
        // and must say so rather than use what it has.
        ASSERT_TRUE(WriteBytes(Path("s.bsc"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)));
        EXPECT_DEATH(CScene("s.bsc"), ReportPattern("End of file passed!"));
    }
    // The uncut bytes must load, which shows that the reports above came from the cuts and not
    // from the sample itself.
    ASSERT_TRUE(WriteBytes(Path("s.bsc"), bytes));
    CScene whole("s.bsc");
    EXPECT_EQ(whole.m_pData->m_nRows, 2u);
}

// A grid of 3 x 3 points in two layers, each cell 2 by 4, from (10, 20).
class HeightTest : public testing::Test {
protected:
    void SetUp() override {
        // The dimensions come first because Cell computes its index from them. 3 x 3 points in 2
        // layers need the 18 floats allocated below.
        d.m_nLayers = 2;
        d.m_nColumns = 3;
        d.m_nRows = 3;
        d.m_fGridX = 10.0f;
        d.m_fGridY = 20.0f;
        d.m_fCellX = 2.0f;
        d.m_fCellY = 4.0f;
        d.m_pHeights = new float[18];
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t r = 0; r < 3; ++r) {
                // The lower layer is the plane 10 x column + row, so bilinear interpolation gives
                // 10 fx + fy exactly; the upper layer is flat at 100.
                d.Cell(0, c, r) = 10.0f * c + r;
                d.Cell(1, c, r) = 100.0f;
            }
    }
    // Takes a position in cells from the grid origin and a z to search from, and returns the z
    // that GetHeight wrote into the vector. The result must be a reference to that same vector, so
    // calls can be chained. No ground is answered as 1e6.
    float At(float fx, float fy, float z) {
        CVector3 p(10.0f + 2 * fx, 20.0f + 4 * fy, z);
        EXPECT_EQ(&d.GetHeight(p), &p);
        return p.z;
    }
    CSceneData d;
};

TEST_F(HeightTest, LayersInterpolateAndTheNearestAnswers) {
    // The layers of one point lie side by side.
    EXPECT_EQ(&d.Cell(1, 0, 0), &d.m_pHeights[1]);
    // The index is (column x rows + row) x layers + layer, here (1 x 3 + 2) x 2 + 0 = 10.
    EXPECT_EQ(&d.Cell(0, 1, 2), &d.m_pHeights[10]);
    struct Case {
        const char* what;
        float fx, fy, z, height;
    } cases[] = {
        {"bilinear", 0.25f, 0.5f, 0.0f, 3.0f},
        {"second cell", 1.5f, 1.25f, 0.0f, 16.25f},
        {"grid origin is inside", 0.0f, 0.0f, 0.0f, 0.0f},
        {"upper layer is nearer", 0.25f, 0.5f, 80.0f, 100.0f},
        {"tie goes to the lower layer", 0.0f, 0.0f, 50.0f, 0.0f},
        {"last column line", 2.0f, 0.5f, 0.0f, 1e6f},
        {"last row line", 0.5f, 2.0f, 0.0f, 1e6f},
        {"before the grid", -0.001f, 0.5f, 0.0f, 1e6f},
        {"NaN z finds no layer", 0.5f, 0.5f, l_fNaN, 1e6f},
    };
    // For (0.25, 0.5) the lower layer is at 2.5 + 0.5 = 3. From z = 80 it is 77 away and the upper
    // layer 20, so 100 is the answer. From z = 50 at the origin both are 50 away and the lower one
    // stays. At fx = 2 there is no further column to interpolate with, so the last grid line is
    // already outside.
    for (const Case& c : cases) EXPECT_EQ(At(c.fx, c.fy, c.z), c.height) << c.what;
}

TEST_F(HeightTest, PositionsThatAreNoNumberOrInfiniteAreOutside) {
    for (float x : {l_fNaN, l_fInf, -l_fInf}) {
        // The other coordinate sits on the middle grid line, so the bad one alone decides the
        // answer. NaN fails ordered comparisons, so a range test written only to reject values too
        // low or too high would let it through.
        CVector3 p(x, 24.0f, 0.0f);
        EXPECT_EQ(d.GetHeight(p).z, 1e6f) << x;
        CVector3 q(12.0f, x, 0.0f);
        EXPECT_EQ(d.GetHeight(q).z, 1e6f) << x;
    }
    // A cell size of 0: 0 / 0 at the grid line, infinity beyond.
    d.m_fCellX = 0.0f;
    for (float x : {10.0f, 11.0f, 9.0f}) {
        CVector3 p(x, 24.0f, 0.0f);
        EXPECT_EQ(d.GetHeight(p).z, 1e6f) << x;
    }
}

TEST_F(HeightTest, GridsTooSmallForACellAnswerNoGround) {
    // One column leaves no neighbour to interpolate with, so even the grid's own origin has no
    // ground.
    d.m_nColumns = 1;
    EXPECT_EQ(At(0.0f, 0.0f, 0.0f), 1e6f);
    // A scene without a grid must answer before it touches any height.
    CSceneData none;
    for (float x : {0.0f, 5.0f}) {
        CVector3 p(x, 0.0f, 3.0f);
        EXPECT_EQ(none.GetHeight(p).z, 1e6f) << x;
    }
}

// One layer whose far corner of the first cell is a hole: each quarter needs its corner
// and the two beside it.
TEST_F(HeightTest, HolesLeaveTheQuartersThatDoNotNeedThem) {
    // With one layer the index has no gaps, so the first nine floats are the whole grid. The
    // heights of the fixture were laid out for two layers and have to be written again.
    d.m_nLayers = 1;
    for (uint32_t k = 0; k < 9; ++k) d.m_pHeights[k] = 8.0f;
    d.Cell(0, 0, 0) = 0.0f;
    d.Cell(0, 1, 0) = 4.0f;
    d.Cell(0, 0, 1) = 2.0f;
    // The cell now has h00 = 0, h10 = 4, h01 = 2 and no h11, so the centre comes from the two
    // corners beside h00: (4 + 2) / 2 = 3.
    d.Cell(0, 1, 1) = -900.0f;  // exactly -900 is a hole
    struct Case {
        float fx, fy, height;
    } cases[] = {
        // Quarter 0 between h00, the edge midpoints 2 and 1 and the centre (4 + 2) / 2.
        {0.0f, 0.0f, 0.0f},
        {0.25f, 0.0f, 1.0f},
        {0.0f, 0.25f, 0.5f},
        {0.25f, 0.25f, (0.0f * 0.5f + 2.0f * 0.5f) * 0.5f + (1.0f * 0.5f + 3.0f * 0.5f) * 0.5f},
        // The other quarters need the hole.
        {0.5f, 0.0f, 1e6f},
        {0.0f, 0.5f, 1e6f},
        {0.75f, 0.75f, 1e6f},
    };
    // At (0.25, 0.25) the point is in the middle of quarter 0, the mean of 0, 2, 1 and 3, which is
    // 1.5. At fx = 0.5 the query already belongs to the next quarter, around h10, which has the
    // hole beside it.
    for (const Case& c : cases) EXPECT_EQ(At(c.fx, c.fy, 0.0f), c.height) << c.fx << " " << c.fy;
    // A cell of holes alone has no ground at all; just above -900 is ground.
    d.Cell(0, 0, 0) = d.Cell(0, 1, 0) = d.Cell(0, 0, 1) = -901.0f;
    EXPECT_EQ(At(0.1f, 0.1f, 0.0f), 1e6f);
    d.Cell(0, 0, 0) = d.Cell(0, 1, 0) = d.Cell(0, 0, 1) = d.Cell(0, 1, 1) = -899.5f;
    EXPECT_EQ(At(0.1f, 0.1f, 0.0f), -899.5f);
}

TEST_F(SceneTest, ALaterRunLoadsTheSameSceneFromTheCacheWithoutTheFile) {
    SBscScene source = Sample(0x105);
    source.grid.nLayers = 2;
    // The first four heights are layer 0 and the last four layer 1. Keeping the values distinct
    // makes the reordering in memory and in the record visible.
    source.grid.afHeights = {1, 2, 3, 4, -900, 6, 7, -8.5f};
    source.aParts.push_back(source.aParts[0]);
    source.aParts[1].aMeshes.push_back(BscMeshFromQuantised("Default", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    Write(source);
    std::string first;
    {
        CScene scene("s.bsc");
        first = Describe(*scene.m_pData);
        // The hole value takes part in the minimum, which covers both layers.
        EXPECT_EQ(scene.m_pData->m_fMinHeight, -900.0f);
        // Layer-innermost in memory.
        EXPECT_EQ(scene.m_pData->Cell(1, 0, 0), -900.0f);
        EXPECT_EQ(scene.m_pData->m_pHeights[1], -900.0f);
    }
    ASSERT_TRUE(HasCacheFile("s.bsc"));
    const std::vector<uint8_t> record = CacheFile("s.bsc");
    // The grid descriptor and the heights close the record, the padding zero.
    const std::vector<uint8_t> grid = CByteWriter()
                                          .U16(2).U16(2).U16(2).U16(0)
                                          .F32(10).F32(20).F32(2).F32(4).F32(-900)
                                          .F32(1).F32(-900).F32(2).F32(6).F32(3).F32(7).F32(4).F32(-8.5f)
                                          .Data();
    ASSERT_GE(record.size(), grid.size());
    // Heights are saved in memory order, the two layers of a point together: 1, -900, then 2, 6
    // and so on. Comparing the tail leaves the parts before it free to vary with the shaders' own
    // data.
    EXPECT_EQ(std::vector<uint8_t>(record.end() - grid.size(), record.end()), grid);
    // With the source gone, the second load has nothing but the cache record to work from.
    RemoveTree(Path("s.bsc"));
    NewRun();
    {
        CScene scene("s.bsc");
        EXPECT_EQ(Describe(*scene.m_pData), first);
    }
    EXPECT_EQ(Resources(), 0u);
}

TEST_F(SceneTest, AGridlessSceneWritesAFixedDescriptor) {
    SBscScene source = Sample(0x100);
    source.aParts.clear();
    Write(source);
    // Loading once is enough to write the record; the scene itself is not needed.
    delete new CScene("s.bsc");
    // Scale comes before origin, both at the fixed values of old versions, followed by a part
    // count of 0. The grid descriptor is written even when it is empty, so a reader finds it in
    // the same form in every record.
    const std::vector<uint8_t> expected = CByteWriter()
                                              .F32(4096).F32(4096).F32(4096).F32(0).F32(0).F32(0)
                                              .U32(0)
                                              .U16(0).U16(0).U16(0).U16(0)
                                              .F32(0).F32(0).F32(0).F32(0).F32(1e10f)
                                              .Data();
    EXPECT_EQ(CacheFile("s.bsc"), expected);
    NewRun();
    CScene scene("s.bsc");
    CVector3 p(0.0f, 0.0f, 5.0f);
    EXPECT_EQ(scene.m_pData->GetHeight(p).z, 1e6f);
}

TEST_F(SceneTest, ImpossibleCacheRecordsAreReported) {
    Write(Sample(0x105));
    // Puts the source file far in the past, so that the records written below count as current and
    // are read instead of it.
    SetTime(Path("s.bsc"), 1000000000);
    // Builds a record with the given counts but at most one part box and exactly one height. A
    // count larger than the data behind it must run into the end of the record.
    auto record = [](uint32_t parts, uint32_t meshes, uint16_t layers, uint16_t columns) {
        CByteWriter w;
        for (int k = 0; k < 6; ++k) w.F32(1);
        w.U32(parts);
        if (parts == 1) {
            for (int k = 0; k < 6; ++k) w.F32(0);
            w.U32(meshes);
        }
        // The rows are fixed at 1, so layers x columns is the number of heights claimed; one
        // column too many already asks for two heights where one is stored.
        w.U16(layers).U16(columns).U16(1).U16(0);
        for (int k = 0; k < 5; ++k) w.F32(0);
        w.F32(3);
        return w.Data();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"parts", record(1000, 0, 1, 1)},
        {"meshes", record(1, 1000, 1, 1)},
        {"heights", record(1, 0, 255, 65535)},
        {"one height short", record(1, 0, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCacheFile("s.bsc", c.bytes);
        EXPECT_DEATH(CScene("s.bsc"), ReportPattern("End of file passed!"));
    }
    // Only the low byte of the layer count is kept: 0x101 is one layer.
    WriteCacheFile("s.bsc", record(1, 0, 0x101, 1));
    // Taken whole, 0x101 would ask for 257 heights and fail like the cases above. As one layer,
    // the single stored height is enough.
    CScene scene("s.bsc");
    EXPECT_EQ(scene.m_pData->m_nLayers, 1);
    EXPECT_EQ(scene.m_pData->m_pHeights[0], 3.0f);
}

TEST_F(SceneTest, AChangedFileIsReadAgain) {
    SBscScene source = Sample(0x105);
    Write(source);
    delete new CScene("s.bsc");
    // Lower than the sample's minimum of -3, so the minimum alone tells which contents were
    // loaded.
    source.grid.afHeights[0] = -77.0f;
    Write(source);
    // Moves the file's time well away from the record's. Both writes may fall within one tick of
    // the file clock, and the change might then go unnoticed.
    SetTime(Path("s.bsc"), 2000000000);
    NewRun();
    CScene scene("s.bsc");
    EXPECT_EQ(scene.m_pData->m_fMinHeight, -77.0f);
}

// A shader that notes what it draws; its records are named by their vertex count.
class CNotingShader : public CShader {
public:
    CNotingShader(const char* name, std::vector<std::string>* log) : CShader(name, nullptr, 0.0f), m_pLog(log) {}
    SShaderData* DataInit(uint32_t count, uint8_t) override { return InitVertices<SVertex>(count); }
    SShaderData* DataAddVertex(SShaderData* sd, float, float, float, float, float, float, uint8_t, uint8_t, uint8_t,
                               uint8_t, float, float) override {
        // The values are ignored, but the vertex must still be counted off so that the buffer is
        // filled to the size asked for in DataInit.
        NextVertex<SVertex>(sd);
        return sd;
    }
    int32_t DataDone(SShaderData* sd) override { return BuildVertices<SVertex>(sd, 0); }
    // Load and save have to agree on the vertex size, since the scene's cache record carries these
    // vertices.
    SShaderData* DataLoad() override { return LoadVertices(0, SVertex::s_nSize); }
    void DataSave(SShaderData* sd) override { SaveVertices(sd, SVertex::s_nSize); }
    void DataFree(SShaderData* sd) override { FreeVertices<SVertex>(sd); }
    uint32_t DataGetSize(SShaderData* sd) override { return sd->size; }
    void RenderBegin() override { m_pLog->push_back(std::string(GetName()) + " begin"); }
    void RenderData(SShaderData* sd) override { m_pLog->push_back(std::string(GetName()) + " " + std::to_string(sd->size)); }
    void RenderEnd() override { m_pLog->push_back(std::string(GetName()) + " end"); }

private:
    struct SVertex {
        static constexpr uint32_t s_nSize = 4;
        uint32_t word;
    };
    // Not owned. It points at the fixture's log, which has to exist for as long as the shader may
    // draw.
    std::vector<std::string>* m_pLog;
};

// Part A in front of the camera with meshes of materials A and B, part B behind it.
class SceneRenderTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (const char* name : {"A", "B"}) {
            CShader* shader = new CNotingShader(name, &m_aLog);
            // Registered under the material names before the scene is loaded, so the loader finds
            // these shaders. No material files are written for A and B.
            g_pcShaderMan->m_pShaders->Insert(name, shader);
            m_aShaders.push_back(shader);
        }
        // The lower priority draws first, so B comes before A although A is the first mesh of the
        // part.
        m_aShaders[0]->SetPriority(9);
        m_aShaders[1]->SetPriority(2);
        SBscScene s = Sample(0x105);
        SBscPart front, back;
        front.aMeshes = {BscMeshFromQuantised("A", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
                         BscMeshFromQuantised("B", std::vector<std::array<uint16_t, 3>>(6, {0, 0, 0})),
                         BscMeshFromQuantised("A", std::vector<std::array<uint16_t, 3>>(9, {0, 0, 0}))};
        back.aMeshes = {BscMeshFromQuantised("B", std::vector<std::array<uint16_t, 3>>(12, {0, 0, 0}))};
        // A quantised q lands at q x scale + origin: y 50 in front, -50 behind.
        s.afScale = {1.0f, 1.0f, 1.0f};
        s.afOrigin = {0.0f, -30000.0f, 0.0f};
        // The 3, 6 and 9 vertices tell the front meshes apart in the log; a 12 would mean that the
        // part behind the camera was drawn. 30050 - 30000 gives y = 50 and 29950 - 30000 gives
        // -50.
        for (SBscMesh& m : front.aMeshes)
            for (SBscVertex& v : m.aVertices) v.anQuantised = {0, 30050, 0};
        for (SBscVertex& v : back.aMeshes[0].aVertices) v.anQuantised = {0, 29950, 0};
        s.aParts = {front, back};
        Write(s);
        m_pScene = new CScene("s.bsc");
        m_cCamera.LookAt(CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 100.0f, 0.0f));
    }
    void TearDown() override {
        // The scene goes first, while the shader manager it loaded through still exists. The
        // active camera is cleared because it may point at a member of this fixture.
        delete m_pScene;
        SetActiveCamera(nullptr);
        SceneTest::TearDown();
    }
    std::vector<std::string> m_aLog;
    std::vector<CShader*> m_aShaders;
    CScene* m_pScene = nullptr;
    CViewCamera m_cCamera{0.8f, 1.0f, 1000.0f, false};
};

TEST_F(SceneRenderTest, TheVisiblePartsMeshesAreDrawnWithTheScenesWorldMatrix) {
    const float* front = m_pScene->m_pData->m_pParts[0].m_afBox;
    const float* back = m_pScene->m_pData->m_pParts[1].m_afBox;
    // Box entries 2 and 3 are the lowest and highest y. Checking them first separates a wrong box
    // from wrong culling.
    ASSERT_EQ(front[2], 50.0f);
    ASSERT_EQ(back[3], -50.0f);
    SetActiveCamera(&m_cCamera);
    m_pScene->m_pData->Render(false);
    // B has priority 2 and A has 9. Within A the mesh queued later, with 9 vertices, is drawn
    // before the one with 3, and both share one begin and end.
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"B begin", "B 6", "B end", "A begin", "A 9", "A 3", "A end"}));
    m_aLog.clear();
    m_pScene->m_pData->Render(true);
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"B begin", "B 6", "B end", "A begin", "A 9", "A 3", "A end"}));
    // Changed after the scene was loaded: the order must follow the priority at the time of
    // drawing, so B at 14 now comes after A at 9.
    m_aShaders[1]->SetPriority(14);
    m_aLog.clear();
    m_pScene->m_pData->Render(true);
    EXPECT_EQ(m_aLog, (std::vector<std::string>{"A begin", "A 9", "A 3", "A end", "B begin", "B 6", "B end"}));

    // T(0.5) x ST: a stored position p is drawn at (p + 0.5) x scale + origin.
    CMatrix4 half, st, world;
    MatrixTranslation(half, 0.5f, 0.5f, 0.5f);
    const CSceneData& d = *m_pScene->m_pData;
    MatrixScalingTranslation(st, d.m_vScale.x, d.m_vScale.y, d.m_vScale.z, d.m_vOrigin.x, d.m_vOrigin.y, d.m_vOrigin.z);
    // The half shift has to be applied before the scale. For q = 30050 the stored p is 30050 /
    // 65536 - 0.5, and (p + 0.5) x 65536 - 30000 returns 50.
    MatrixMultiply(world, half, st);
    EXPECT_EQ(std::memcmp(grGetWorldMatrix(), &world, sizeof(world)), 0);
    // Element 13 is the y translation: 32768 - 30000 = 2768.
    EXPECT_EQ(grGetWorldMatrix()->m[13], 0.5f * 65536 - 30000);
}

TEST_F(SceneRenderTest, NothingVisibleStillRendersTheEmptyCollection) {
    // The camera looks along x while both parts sit at x = 0, at y = 50 and y = -50, so neither is
    // in view.
    m_cCamera.LookAt(CVector3(0.0f, 0.0f, 0.0f), CVector3(100.0f, 0.0f, 0.0f));
    SetActiveCamera(&m_cCamera);
    m_pScene->m_pData->Render(false);
    EXPECT_TRUE(m_aLog.empty());
    // Render has to finish the collection even if it queued nothing. A null pointer here shows
    // that none was left open, and a new one can be started.
    EXPECT_EQ(g_pcShaderMan->m_pCollection, nullptr);
    g_pcShaderMan->CollectionInit();
}

TEST_F(SceneRenderTest, WithoutACameraNothingIsQueued) {
    SetActiveCamera(nullptr);
#if VORN_ASSERTS
    EXPECT_DEATH(m_pScene->m_pData->Render(false), ReportPattern("Failed camera!=NULL"));
#else
    // Start from the identity, so that a changed element proves Render set the matrix. The scene's
    // x scale is 65536, hence element 0 cannot stay 1.
    grSetWorldMatrix(&IdentityMatrix());
    m_pScene->m_pData->Render(false);
    EXPECT_NE(grGetWorldMatrix()->m[0], 1.0f);
    EXPECT_TRUE(m_aLog.empty());
    EXPECT_EQ(g_pcShaderMan->m_pCollection, nullptr);
#endif
}

TEST_F(SceneTest, ADeletedSceneLeavesNoBufferOrShader) {
    Write(Sample(0x105));
    delete new CScene("s.bsc");
    EXPECT_EQ(Resources(), 0u);
    // The scene held a reference to its shader; once it is deleted, the manager must have no
    // shader left.
    EXPECT_EQ(g_pcShaderMan->m_pShaders->Count(), 0u);
}

// Models and scenes load through the file system, the cache and the shader manager.
TEST_F(SceneTest, LoadersWithoutTheirGlobalsAreReported) {
    Write(Sample(0x105));
    ASSERT_TRUE(WriteBmoFile(Path("m.bmo"), SBmoModel()));
    struct Case {
        // The address of the global pointer, so that a case can clear it just before the load.
        void** global;
        const char* report;
    } cases[] = {
        {reinterpret_cast<void**>(&g_pcVFS), "Failed g_pcVFS!=NULL"},
        {reinterpret_cast<void**>(&g_pcFastLoadCache), "Failed g_pcFastLoadCache!=NULL"},
        {reinterpret_cast<void**>(&g_pcShaderMan), "Failed g_pcShaderMan!=NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // The pointer is cleared inside the child process. The parent's global stays as it was,
        // ready for the model check and the following cases.
        EXPECT_DEATH(
            {
                *c.global = nullptr;
                CScene("s.bsc");
            },
            ReportPattern(c.report));
        EXPECT_DEATH(
            {
                *c.global = nullptr;
                CModel("m.bmo");
            },
            ReportPattern(c.report));
    }
}

using ContentSeedTest = CShaderSeedTest;

TEST_F(ContentSeedTest, ModelSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(BmoFuzzSeeds(), [this](const SFuzzSeed& seed) {
        // The seeds share one file name, so a record left by the previous seed could be read in
        // place of the new bytes.
        RemoveTree(Path("Cache"));
        WriteFile(Path("input.bmo"), seed.aBytes);
        FuzzBmo();
    });
}

TEST_F(ContentSeedTest, SceneSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(BscFuzzSeeds(), [this](const SFuzzSeed& seed) {
        RemoveTree(Path("Cache"));
        WriteFile(Path("input.bsc"), seed.aBytes);
        FuzzBsc(seed.aBytes.data(), seed.aBytes.size());
    });
}

TEST_F(ContentSeedTest, CacheSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(ContentCacheFuzzSeeds(), [this](const SFuzzSeed& seed) {
        // The result is ignored because the directory may exist already from an earlier seed.
        mkdir(Path("Cache").c_str(), 0777);
        // The first byte of a seed selects which cache file it becomes and the rest is that file's
        // contents, so a seed needs at least one byte. The same byte goes to the driver, which
        // then loads the matching content.
        WriteFile(Path(ContentFuzzCacheFile(seed.aBytes[0])),
                  std::vector<uint8_t>(seed.aBytes.begin() + 1, seed.aBytes.end()));
        FuzzContentCache(seed.aBytes[0]);
    });
}

}  // namespace
