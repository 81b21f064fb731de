// The path creator's model reader: which bytes of each model version it reads, the node
// walk, the limits of its buffers and the file system it leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <type_traits>

#include "platform/littleendian.h"
#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "src/cpathworkers.h"
#include "tests/support/fixtures.h"
#include "tests/support/fuzzseeds.h"
#include "tests/support/leakcheck.h"
#include "tests/support/modelwriter.h"
#include "tests/support/revision.h"
#include "tests/support/tempdir.h"
#include "vorn/cvfs.h"

namespace {

// Two meshes of 3 and 4 vertices under the tree A(B, C(D)) and a second root E. Every
// field that the reader skips holds a value that would show as a position if the reader
// took the wrong bytes.
SBmoModel TwoMeshModel(uint16_t nVersion) {
    SBmoModel model;
    model.nVersion = nVersion;
    SBmoNode a, b, c, d, e;
    a.strName = "A";
    b.strName = "B";
    c.strName = "C";
    d.strName = "D";
    e.strName = "E";
    // Only versions from 0x202 on store records, so A's two and D's one make the nodes differ in
    // length there, and a reader that assumed a fixed node size would lose its place.
    a.aRecords = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    d.aRecords = {{9, 9, 9, 9}};
    c.aChildren = {d};
    a.aChildren = {b, c};
    model.aRoots = {a, e};
    model.aMeshes.push_back(BmoMeshFromPositions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    model.aMeshes.push_back(BmoMeshFromPositions({{5, 5, 1}, {6, 5, 1}, {5, 6, 1}, {7, 7, 2}}));
    model.aMeshes[0].aNodeIndices = {0, 3, 4};
    model.aMeshes[1].aNodeIndices = {1};
    model.aMeshes[1].nFlags = 0x55;
    for (SBmoMesh& mesh : model.aMeshes)
        for (SBmoVertex& v : mesh.aVertices) {
            v.afNormal = {100, 200, 300};
            v.afUV = {400, 500};
            v.anColor = {0x11, 0x22, 0x33, 0x44};
            // Stored only by version 0x200, and the next field only by 0x204. Both are bit
            // patterns of ordinary floats, so a vertex stride that is 4 bytes off gives a
            // plausible but wrong coordinate, not garbage.
            v.nLegacy = 0x40400000;  // 3.0f
            v.anExtra = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
        }
    return model;
}

// Expected positions in file order: indices 0 to 2 are the first mesh, 3 to 6 the second. They
// must be kept in step with TwoMeshModel.
const float s_aTwoMeshPositions[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 1},
                                         {6, 5, 1}, {5, 6, 1}, {7, 7, 2}};

class PathCreatorTest : public CFolderTest {
protected:
    // Writes the model under the folder's path but opens it by its bare name, so relative names
    // must resolve to that folder. The caller owns the returned path. EXPECT_TRUE is used because
    // the ASSERT macros need a function that returns void.
    CPath* Build(const SBmoModel& model, int32_t nGridSize = 1) {
        EXPECT_TRUE(WriteBmoFile(Path("m.bmo"), model));
        return m_cCreator.Build("m.bmo", nGridSize);
    }

    CPathCreator m_cCreator;
};

// The later revision's creator has one virtual operation, its destructor; the first has
// none.
#if TROVANE_REVISION >= 2
static_assert(std::has_virtual_destructor<CPathCreator>::value, "the creator's destructor is virtual");
#else
static_assert(!std::is_polymorphic<CPathCreator>::value, "the creator has no virtual operations");
#endif

// The writer that all these tests rely on, against the bytes written out by hand.
TEST(ModelWriter, WritesTheLayoutOfEachVersion) {
    SBmoModel model;
    model.strName = "m";
    SBmoNode root;
    root.strName = "R";
    root.afPivot = {1, 2, 3};
    root.aRecords = {{4, 5, 6, 7}};
    SBmoNode child;
    child.strName = "C";
    root.aChildren = {child};
    model.aRoots = {root};
    model.aMeshes.push_back(BmoMeshFromPositions({{8, 9, 10}}));
    model.aMeshes[0].strMaterial = "M";
    model.aMeshes[0].aNodeIndices = {1};
    model.aMeshes[0].nFlags = 3;
    SBmoVertex& v = model.aMeshes[0].aVertices[0];
    v.afNormal = {11, 12, 13};
    v.afUV = {14, 15};
    v.anColor = {1, 2, 3, 4};
    v.nLegacy = 0xAABBCCDD;
    v.anExtra = {5, 6, 7, 8};

    // Spells out the file by hand so that the writer is not checked against itself. Almost every
    // field of the model has a value of its own, which makes swapped or missing fields show up in
    // the comparison.
    auto Expected = [](uint16_t nVersion) {
        CByteWriter w;
        // Width of the counts that changed between versions: two bytes at 0x200, one byte at 0x201
        // and 0x202, four bytes from 0x203.
        auto Count = [&](uint32_t n) {
            if (nVersion < 0x201)
                w.U16(static_cast<uint16_t>(n));
            else if (nVersion < 0x203)
                w.U8(static_cast<uint8_t>(n));
            else
                w.U32(n);
        };
        w.Bytes("BMO ", 4).U16(nVersion).Str("m");
        Count(2);  // nodes
        Count(1);  // roots
        w.Str("R").F32(1).F32(2).F32(3);
        // The record count is a single byte whatever the width used by Count, and it is written
        // even when a node has no records, as for the child below.
        if (nVersion >= 0x202) w.U8(1).F32(4).F32(5).F32(6).F32(7);
        // A node's child count ends its own data and the children follow directly, so the tree
        // lies in the file depth first, each parent before its children.
        Count(1);
        w.Str("C").F32(0).F32(0).F32(0);
        if (nVersion >= 0x202) w.U8(0);
        Count(0);
        // The mesh count is 16 bits wide in every version and does not go through Count.
        w.U16(1).Str("M").U8(1);
        Count(1);
        w.U8(3);
        if (nVersion < 0x201)
            w.I32(1);
        else
            w.U16(1);
        // Eight floats and four colour bytes make 36 bytes per vertex. Version 0x200 adds the
        // legacy word and 0x204 the extra bytes, giving 40 in both; the versions between them stay
        // at 36.
        w.F32(8).F32(9).F32(10).F32(11).F32(12).F32(13).F32(14).F32(15).U8(1).U8(2).U8(3).U8(4);
        if (nVersion < 0x201) w.U32(0xAABBCCDD);
        if (nVersion >= 0x204) w.U8(5).U8(6).U8(7).U8(8);
        return w.Data();
    };
    // Runs to 0x204 even when the reader's newest version is lower, because the writer must also
    // produce the files that the reader is expected to refuse.
    for (uint16_t nVersion = 0x200; nVersion <= 0x204; ++nVersion) {
        SCOPED_TRACE(nVersion);
        model.nVersion = nVersion;
        EXPECT_EQ(MakeBmoFile(model), Expected(nVersion));
    }
}

TEST_F(PathCreatorTest, EveryVersionGivesThePositionsOfAllMeshesAsOneList) {
    for (uint16_t nVersion = 0x200; nVersion <= s_nNewestModelVersion; ++nVersion) {
        SCOPED_TRACE(nVersion);
        CPath* pPath = Build(TwoMeshModel(nVersion), 2);
        // Has to be an ASSERT: the loop below indexes seven vertices and would run past a shorter
        // array.
        ASSERT_EQ(pPath->m_nVertexCount, 7u);
        for (uint32_t k = 0; k < 7; ++k) {
            EXPECT_EQ(pPath->m_pVertices[k].x, s_aTwoMeshPositions[k][0]) << k;
            EXPECT_EQ(pPath->m_pVertices[k].y, s_aTwoMeshPositions[k][1]) << k;
            EXPECT_EQ(pPath->m_pVertices[k].z, s_aTwoMeshPositions[k][2]) << k;
        }
        EXPECT_EQ(pPath->m_nGridSize, 2);
        delete pPath;
    }
}

// With more than one thread the vertices are read in parts, each through a view of its
// own; the positions are those of one read from the start, across the meshes' seams.
TEST_F(PathCreatorTest, VerticesReadInPartsAreThoseOfOneRead) {
    for (uint16_t nVersion = 0x200; nVersion <= s_nNewestModelVersion; ++nVersion) {
        SCOPED_TRACE(nVersion);
        SBmoModel model = TwoMeshModel(nVersion);
        std::vector<std::array<float, 3>> aPositions;
        // Halves, quarters and whole numbers of this size are exact in a float, so the results can
        // be compared without a tolerance.
        for (int k = 0; k < 5000; ++k) aPositions.push_back({0.5f * k, 0.25f * (k % 7), -1.0f * k});
        model.aMeshes.push_back(BmoMeshFromPositions(aPositions));
        model.aMeshes.push_back(BmoMeshFromPositions({{9, 8, 7}, {6, 5, 4}}));
        for (SBmoVertex& v : model.aMeshes[2].aVertices) v.afNormal = {100, 200, 300};
        ASSERT_TRUE(WriteBmoFile(Path("m.bmo"), model));
        std::vector<CVector3> aOne;
        // One thread must come first: that pass fills aOne, which the passes with 2 and 7 threads
        // are compared with.
        for (uint32_t nThreads : {1u, 2u, 7u}) {
            SetPathBuildThreads(nThreads);
            std::unique_ptr<CPath> pPath(m_cCreator.Build("m.bmo", 2));
            // Put back before the assertion below, which leaves the test on failure and would
            // otherwise leave the thread count set for later tests.
            SetPathBuildThreads(0);
            ASSERT_EQ(pPath->m_nVertexCount, 7u + 5000u + 2u);
            const std::vector<CVector3> aRead(pPath->m_pVertices, pPath->m_pVertices + pPath->m_nVertexCount);
            if (nThreads == 1) {
                aOne = aRead;
                // Index 7 + 4999 is the last vertex of the large mesh, whose z is -1 * 4999. With
                // the check of the final vertex this ties the one-thread result to known values on
                // both sides of the last seam.
                EXPECT_EQ(aOne[7 + 4999].z, -4999.0f);
                EXPECT_EQ(aOne.back().x, 6.0f);
            } else {
                // Compares bits, not values, so even the -0.0 that k = 0 gives for z has to come
                // out the same.
                EXPECT_EQ(std::memcmp(aRead.data(), aOne.data(), aOne.size() * sizeof(CVector3)), 0) << nThreads;
            }
        }
    }
}

TEST_F(PathCreatorTest, TrianglesRunAcrossMeshesAndATrailingVertexIsInNone) {
    CPath* pPath = Build(TwoMeshModel(0x203), 1);
    const auto& cTriangles = pPath->GetCellTriangles(0, 0);
    // Seven vertices make two whole triangles, 0-1-2 and 3-4-5, with vertex 6 left over. A grid of
    // size 1 has a single cell, which lists each triangle by the index of its first vertex.
    ASSERT_EQ(cTriangles.Count(), 2u);
    EXPECT_EQ(cTriangles[0], 0);
    EXPECT_EQ(cTriangles[1], 3);
    // Boundary of the two separate triangles only: x reaches 6, not vertex 6's 7.
    EXPECT_FLOAT_EQ(pPath->m_vMax.x, 6.1f);
    // The bounds are widened by 0.1 on each side: the smallest x of 0 becomes -0.1 and the largest
    // of 6 becomes 6.1.
    EXPECT_FLOAT_EQ(pPath->m_vMin.x, -0.1f);
    delete pPath;
}

TEST_F(PathCreatorTest, NodeTreesOfAnyShapeWithinTheLimitsAreReadPast) {
    struct {
        const char* strWhat;
        std::vector<SBmoNode> aRoots;
    } const aCases[] = {
        {"no roots' children", {SBmoNode(), SBmoNode()}},
        {"4096 levels", {BmoNodeChain(4096)}},
        {"deep then shallow", {BmoNodeChain(300), SBmoNode(), BmoNodeChain(2)}},
    };
    // One version for each count width. At 0x202 the one-byte node count cannot hold these trees:
    // 4096 nodes leave a low byte of 0, and 300 + 1 + 2 = 303 leave 47, yet the files must still
    // be accepted.
    for (uint16_t nVersion : {uint16_t(0x200), uint16_t(0x202), uint16_t(0x203)}) {
        for (const auto& c : aCases) {
            SCOPED_TRACE(c.strWhat);
            SBmoModel model = TwoMeshModel(nVersion);
            model.aRoots = c.aRoots;
            CPath* pPath = Build(model);
            EXPECT_EQ(pPath->m_nVertexCount, 7u);
            // The last vertex is right only if the walk stopped exactly at the end of the tree,
            // since the meshes follow it.
            EXPECT_EQ(pPath->m_pVertices[6].x, 7.0f);
            delete pPath;
        }
    }
}

TEST_F(PathCreatorTest, NamesOf511CharactersFit) {
    const std::string strName(511, 'x');
    SBmoModel model = TwoMeshModel(0x202);
    model.strName = strName;
    // This is node C, which has a child of its own, so the walk has to carry on correctly after
    // the long name.
    model.aRoots[0].aChildren[1].strName = strName;
    model.aMeshes[1].strMaterial = strName;
    CPath* pPath = Build(model);
    EXPECT_EQ(pPath->m_nVertexCount, 7u);
    EXPECT_EQ(pPath->m_pVertices[6].y, 7.0f);
    delete pPath;
}

TEST_F(PathCreatorTest, ModelWithoutMeshesGivesAnEmptyPath) {
    SBmoModel model = TwoMeshModel(0x201);
    model.aMeshes.clear();
    CPath* pPath = Build(model);
    EXPECT_EQ(pPath->m_nVertexCount, 0u);
    delete pPath;
}

TEST_F(PathCreatorTest, TheFileSystemInstalledBeforeTheBuildIsBackAfterIt) {
    // Precondition for the first half: with a file system left over from another test, the check
    // after the build would prove nothing.
    ASSERT_EQ(g_pcVFS, nullptr);
    CPath* pPath = Build(TwoMeshModel(0x203));
    EXPECT_EQ(g_pcVFS, nullptr);
    delete pPath;

    CVFS* pcOuter = new CVFS("");
    g_pcVFS = pcOuter;
    // Opened before the build and read after it, so the handle has to survive the creator's use of
    // the global pointer.
    CVFSFile* pFile = pcOuter->Open("m.bmo");
    ASSERT_NE(pFile, nullptr);
    pPath = m_cCreator.Build("m.bmo", 1);
    EXPECT_EQ(g_pcVFS, pcOuter);
    // The outer file system and its open file still work.
    char aMagic[4];
    EXPECT_EQ(pFile->Read(aMagic, 4, 0), 4u);
    pcOuter->Close(pFile);
    delete pPath;
    delete pcOuter;
    // Cleared because the object is gone and later tests expect to start without a file system.
    g_pcVFS = nullptr;
}

// The fuzzers start from these seeds: each must get through the whole reader (a seed
// that is refused would only cover the refusal).
TEST_F(PathCreatorTest, FuzzSeedsAreFilesTheReadersAccept) {
    const std::string strModels = Path("corpus/model");
    const std::string strPaths = Path("corpus/path");
    ASSERT_GT(WriteFuzzSeeds(Path("corpus")), 0);
    int nModels = 0;
    for (const auto& entry : std::filesystem::directory_iterator(strModels)) {
        const std::vector<uint8_t> a = ReadFile(entry.path().string());
        // The version is the two bytes after the four-byte magic, so a shorter seed could not be
        // checked below.
        ASSERT_GE(a.size(), 6u);
        if (LoadLittleEndian16(&a[4]) > s_nNewestModelVersion) continue;
        SCOPED_TRACE(entry.path().string());
        CPath* pPath = m_cCreator.Build(("corpus/model/" + entry.path().filename().string()).c_str(), 2);
        EXPECT_GE(pPath->m_nVertexCount, 6u);
        delete pPath;
        ++nModels;
    }
    // Guards against passing on an empty folder or with every seed skipped as too new.
    EXPECT_GE(nModels, 12);
    int nPaths = 0;
    for (const auto& entry : std::filesystem::directory_iterator(strPaths)) {
        SCOPED_TRACE(entry.path().string());
        // These seeds are stored paths, so they go through Load instead of Build.
        CPath* pPath = m_cCreator.Load(("corpus/path/" + entry.path().filename().string()).c_str());
        ASSERT_NE(pPath, nullptr);
        EXPECT_GE(pPath->m_nVertexCount, 6u);
        delete pPath;
        ++nPaths;
    }
    EXPECT_GE(nPaths, 3);
    // Comes last, once every path built or loaded above has been deleted.
    ExpectNoLeaks();
}

using PathCreatorDeathTest = PathCreatorTest;

// GoogleTest runs suites whose names end in DeathTest before the others. The statement inside
// EXPECT_DEATH runs in a child process, so the path it would return needs no delete here.
TEST_F(PathCreatorDeathTest, VersionOfTheLaterRevision) {
#if TROVANE_REVISION >= 2
    CPath* pPath = Build(TwoMeshModel(0x204));
    EXPECT_EQ(pPath->m_nVertexCount, 7u);
    delete pPath;
#else
    EXPECT_DEATH(Build(TwoMeshModel(0x204)), "> Unsupported version 2.04 *\n");
#endif
    EXPECT_DEATH(Build(TwoMeshModel(0x205)), "> Unsupported version 2.05 *\n");
}

TEST_F(PathCreatorDeathTest, RootCountZeroReadsOnToTheEndOfTheFile) {
    SBmoModel model = TwoMeshModel(0x202);
    model.nRootCount = 0;
    EXPECT_DEATH(Build(model), "> End of file passed! *\n");
}

// The tree of TwoMeshModel holds 5 nodes: a node count or a root count that disagrees
// with it is refused, in every count width.
TEST_F(PathCreatorDeathTest, NodeCountThatDisagreesWithTheTreeIsRefused) {
    for (uint16_t nVersion : {uint16_t(0x200), uint16_t(0x201), uint16_t(0x203)}) {
        SCOPED_TRACE(nVersion);
        SBmoModel model = TwoMeshModel(nVersion);
        model.nNodeCount = 4;
        EXPECT_DEATH(Build(model), "> Node tree of \"m.bmo\" holds 5 nodes, not 4! *\n");
        model.nNodeCount = 6;
        EXPECT_DEATH(Build(model), "> Node tree of \"m.bmo\" holds 5 nodes, not 6! *\n");
        // One root fewer: the walk ends after A's four nodes.
        model.nNodeCount.reset();
        // With the override gone the file declares all 5 nodes again, so now the walk is what
        // falls short.
        model.nRootCount = 1;
        EXPECT_DEATH(Build(model), "> Node tree of \"m.bmo\" holds 4 nodes, not 5! *\n");
    }
    SBmoModel model = TwoMeshModel(0x203);
    // Needs the four-byte count of 0x203, which carries the negative number whole into the
    // message.
    model.nNodeCount = -5;
    EXPECT_DEATH(Build(model), "> Node tree of \"m.bmo\" holds 5 nodes, not -5! *\n");
    // 256 nodes in a one-byte count: only the low byte is compared.
    model = TwoMeshModel(0x202);
    model.aRoots = {BmoNodeChain(256)};
    // The low byte of 256 is 0, so a stored 0 would match; 1 forces the refusal, and the message
    // still gives the full number of nodes walked.
    model.nNodeCount = 1;
    EXPECT_DEATH(Build(model), "> Node tree of \"m.bmo\" holds 256 nodes, not 1! *\n");
}

TEST_F(PathCreatorDeathTest, TreeDeeperThanTheStackIsRefused) {
    SBmoModel model = TwoMeshModel(0x203);
    // One level more than the deepest chain accepted above. The four-byte count holds 4097
    // correctly, so depth is the only reason to refuse.
    model.aRoots = {BmoNodeChain(4097)};
    EXPECT_DEATH(Build(model), "> Node tree of \"m.bmo\" is deeper than 4096 levels! *\n");
}

TEST_F(PathCreatorDeathTest, NameLongerThanItsBufferIsRefused) {
    SBmoModel model = TwoMeshModel(0x203);
    // One character more than the longest name accepted above.
    model.aMeshes[0].strMaterial = std::string(512, 'x');
    EXPECT_DEATH(Build(model), "> String too long *\n");
}

}  // namespace
