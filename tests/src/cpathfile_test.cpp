// The path file: the writer's bytes, the round trip, and the loader's refusals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "tests/support/fixtures.h"
#include "tests/support/pathfilewriter.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "vorn/cconsole.h"
#include "vorn/cvfs.h"

namespace {

class PathFileTest : public CFolderTest {
protected:
    CPath* LoadBytes(const std::vector<uint8_t>& bytes) {
        WriteFile(Path("in.bpa"), bytes);
        CPathCreator creator;
        return creator.Load("in.bpa");
    }

    CScopedConsole m_cConsole;
};

TEST_F(PathFileTest, OneTriangleWithOneCellIs171Bytes) {
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    std::unique_ptr<CPath> path(BuildPath({a, b, c}, 1));
    CPathCreator creator;
    creator.Write("one.bpa", path.get());
    const std::vector<uint8_t> bytes = ReadFile(Path("one.bpa"));

    const float lo = static_cast<float>(0.0 - static_cast<double>(0.1f));
    const float hi = static_cast<float>(1.0 + static_cast<double>(0.1f));
    const float size = (hi - lo) / 1.0f;
    CByteWriter w;
    w.U32(102).F32(lo).F32(lo).F32(hi).F32(hi).I32(1).F32(size).F32(size);
    w.U32(3);
    for (const CVector3& v : {a, b, c}) w.F32(v.x).F32(v.y).F32(v.z);
    w.U32(3);
    // The boundary edges newest first, (C, A), (B, C), (A, B), each with the flag 1.
    for (const auto& e : {std::make_pair(c, a), std::make_pair(b, c), std::make_pair(a, b)})
        w.F32(e.first.x).F32(e.first.y).F32(e.first.z).F32(e.second.x).F32(e.second.y).F32(e.second.z).U8(1);
    w.I32(3).I32(0);  // count, then first
    w.U32(1).I32(0);  // one triangle, at vertex 0
    w.U32(102);
    EXPECT_EQ(bytes.size(), 171u);
    EXPECT_EQ(bytes, w.Data());
    // Nothing is left beside it.
    EXPECT_EQ(FolderEntries(m_strDir), std::vector<std::string>{"one.bpa"});
}

TEST_F(PathFileTest, WriteThenLoadGivesTheSameGrid) {
    std::vector<CVector3> mesh;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 5; ++j) {
            if ((i * 7 + j * 3) % 5 == 0) continue;
            const CVector3 p(1.0f * i, 1.0f * j, 0.1f * i), q(i + 1.0f, 1.0f * j, 0.1f * (i + 1)),
                r(i + 1.0f, j + 1.0f, 0.1f * (i + 1)), s(1.0f * i, j + 1.0f, 0.1f * i);
            mesh.insert(mesh.end(), {p, q, r, p, r, s});
        }
    mesh.push_back(CVector3(9, 9, 9));  // a trailing vertex is kept
    std::unique_ptr<CPath> path(BuildPath(mesh, 5));
    CPathCreator creator;
    creator.Write("level.bpa", path.get());
    // Writing again replaces the file.
    creator.Write("level.bpa", path.get());
    CVFS* previous = g_pcVFS;
    std::unique_ptr<CPath> loaded(creator.Load("level.bpa"));
    EXPECT_EQ(g_pcVFS, previous);

    EXPECT_EQ(loaded->m_vMin.x, path->m_vMin.x);
    EXPECT_EQ(loaded->m_vMin.y, path->m_vMin.y);
    EXPECT_EQ(loaded->m_vMax.x, path->m_vMax.x);
    EXPECT_EQ(loaded->m_vMax.y, path->m_vMax.y);
    EXPECT_EQ(loaded->m_nGridSize, 5);
    EXPECT_EQ(loaded->m_fCellWidth, path->m_fCellWidth);
    EXPECT_EQ(loaded->m_fCellHeight, path->m_fCellHeight);
    ASSERT_EQ(loaded->m_nVertexCount, path->m_nVertexCount);
    EXPECT_EQ(std::memcmp(loaded->m_pVertices, path->m_pVertices, sizeof(CVector3) * mesh.size()), 0);
    ASSERT_EQ(loaded->m_arrGridEdges.Count(), path->m_arrGridEdges.Count());
    for (uint32_t i = 0; i < path->m_arrGridEdges.Count(); ++i) {
        EXPECT_EQ(std::memcmp(&loaded->m_arrGridEdges[i].m_cSeg, &path->m_arrGridEdges[i].m_cSeg, sizeof(CLineSeg)), 0);
        EXPECT_EQ(loaded->m_arrGridEdges[i].m_bBoundary, 1);
    }
    for (uint32_t x = 0; x < 5; ++x)
        for (uint32_t y = 0; y < 5; ++y) {
            uint32_t c1, f1, c2, f2;
            path->GetCellEdges(x, y, c1, f1);
            loaded->GetCellEdges(x, y, c2, f2);
            EXPECT_EQ(c1, c2);
            EXPECT_EQ(f1, f2);
            const CExtArray<int32_t>& t1 = path->GetCellTriangles(x, y);
            const CExtArray<int32_t>& t2 = loaded->GetCellTriangles(x, y);
            ASSERT_EQ(t1.Count(), t2.Count());
            for (uint32_t i = 0; i < t1.Count(); ++i) EXPECT_EQ(t1[i], t2[i]);
        }
    // The lists are not stored.
    EXPECT_EQ(loaded->m_lstEdges.Count(), 0u);
    EXPECT_EQ(loaded->m_lstPoints.Count(), 0u);
    // And the loaded grid answers the crossing query as the built one does.
    CLineSeg l1, l2;
    CVector3 h1, h2;
    ASSERT_TRUE(path->FirstCrossedEdge(CVector3(2.5f, 2.5f, 0), CVector3(10, 1, 0), l1, h1));
    ASSERT_TRUE(loaded->FirstCrossedEdge(CVector3(2.5f, 2.5f, 0), CVector3(10, 1, 0), l2, h2));
    EXPECT_EQ(std::memcmp(&l1, &l2, sizeof(l1)), 0);
}

TEST_F(PathFileTest, LoadKeepsTheCallersFileSystem) {
    WriteFile(Path("in.bpa"), MakePathFile(OneTrianglePathFields()));
    CVFS* mine = new CVFS("");
    g_pcVFS = mine;
    CPathCreator creator;
    std::unique_ptr<CPath> path(creator.Load("in.bpa"));
    EXPECT_EQ(g_pcVFS, mine);
    EXPECT_EQ(path->m_nVertexCount, 3u);
    EXPECT_EQ(path->m_arrGridEdges.Count(), 3u);
    delete mine;
    g_pcVFS = nullptr;
}

TEST_F(PathFileTest, AFlagByteOtherThanZeroLoadsAsOne) {
    SPathFileFields f = OneTrianglePathFields();
    f.aEdges[0].nFlag = 7;
    f.aEdges[1].nFlag = 0;
    std::unique_ptr<CPath> path(LoadBytes(MakePathFile(f)));
    EXPECT_EQ(path->m_arrGridEdges[0].m_bBoundary, 1);
    EXPECT_EQ(path->m_arrGridEdges[1].m_bBoundary, 0);
}

TEST_F(PathFileTest, HostileFilesAreRefused) {
    struct SCase {
        const char* what;
        SPathFileFields fields;
    };
    std::vector<SCase> cases;
    auto add = [&](const char* what, auto change) {
        SPathFileFields f = OneTrianglePathFields();
        change(f);
        cases.push_back({what, f});
    };
    add("leading version", [](SPathFileFields& f) { f.nVersion = 101; });
    add("trailing word", [](SPathFileFields& f) { f.nTrailer = 103; });
    add("vertex count past the file", [](SPathFileFields& f) { f.nVertexCount = 0x40000000u; });
    add("vertex count one too many", [](SPathFileFields& f) { f.nVertexCount = 4; });
    add("edge count past the file", [](SPathFileFields& f) { f.nEdgeCount = 0xFFFFFFFFu; });
    add("negative grid size", [](SPathFileFields& f) { f.nN = -1; });
    add("grid larger than the file", [](SPathFileFields& f) { f.nN = 40000; });
    add("grid of two with one cell's bytes", [](SPathFileFields& f) { f.nN = 2; });
    add("cell range past the edges", [](SPathFileFields& f) { f.aCells[0] = {3, 1}; });
    add("cell count negative", [](SPathFileFields& f) { f.aCells[0] = {-1, 0}; });
    add("cell first negative", [](SPathFileFields& f) { f.aCells[0] = {1, -2}; });
    add("triangle past the vertices", [](SPathFileFields& f) { f.aCellTris[0] = {1}; });
    add("triangle index negative", [](SPathFileFields& f) { f.aCellTris[0] = {-3}; });
    add("triangle index not at a triangle's first vertex", [](SPathFileFields& f) {
        f.aVertices.insert(f.aVertices.end(), {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}});
        f.aCellTris[0] = {1};
    });
    add("triangle count past the file", [](SPathFileFields& f) { f.nLastTriCount = 0x20000000u; });
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = MakePathFile(c.fields);
        EXPECT_DEATH(delete LoadBytes(bytes), "> Wrong path file *\n");
    }
}

TEST_F(PathFileTest, TruncatedAndMissingFilesAreReported) {
    std::vector<uint8_t> bytes = MakePathFile(OneTrianglePathFields());
    bytes.resize(bytes.size() - 2);
    EXPECT_DEATH(delete LoadBytes(bytes), "> End of file passed! *\n");
    CPathCreator creator;
    EXPECT_DEATH(delete creator.Load("absent.bpa"), "> Failed to load path from \"absent.bpa\"! *\n");
}

TEST_F(PathFileTest, PathFileThatCannotBeWrittenIsReported) {
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    std::unique_ptr<CPath> path(BuildPath({a, b, c}, 1));
    CPathCreator creator;
    // No such folder: the temporary file cannot be made.
    EXPECT_DEATH(creator.Write("nofolder\\level.bpa", path.get()),
                 "> Failed to write path file \"nofolder.level.bpa\"! *\n");
    // The name is a folder: the finished file cannot replace it; the old entry stays and
    // no temporary file is left.
    ASSERT_EQ(mkdir(Path("taken.bpa").c_str(), 0755), 0);
    EXPECT_DEATH(creator.Write("taken.bpa", path.get()), "> Failed to write path file \"taken.bpa\"! *\n");
    // The death test ran in a folder of its own; the files are checked after a run here.
    EXPECT_NE(ExitStatusOf([&] { creator.Write("taken.bpa", path.get()); }), 0);
    struct stat st;
    EXPECT_EQ(stat(Path("taken.bpa").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(FolderEntries(m_strDir), std::vector<std::string>{"taken.bpa"});
}

TEST_F(PathFileTest, WriteThatFailsOnTheWayKeepsTheOldFile) {
    // The temporary file opens but the writes into it fail half way (the file size limit
    // stands in for a full disk): the old path file stays as it was and the temporary
    // entry is removed.
    std::vector<CVector3> mesh;
    for (int i = 0; i < 200; ++i) mesh.insert(mesh.end(), {CVector3(i, 0, 0), CVector3(i + 1.0f, 0, 0), CVector3(i, 1, 0)});
    std::unique_ptr<CPath> path(BuildPath(mesh, 4));
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    WriteFile(Path("full.bpa"), old);
    CPathCreator creator;
    auto WriteWithinTheLimit = [&] {
        // Larger than the report on standard error, smaller than the path file.
        const rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        creator.Write("full.bpa", path.get());
    };
    EXPECT_DEATH(WriteWithinTheLimit(), "> Failed to write path file \"full.bpa\"! *\n");
    EXPECT_NE(ExitStatusOf(WriteWithinTheLimit), 0);
    EXPECT_EQ(FolderEntries(m_strDir), std::vector<std::string>{"full.bpa"});
    EXPECT_EQ(ReadFile(Path("full.bpa")), old);
    // Without the limit the same path is written whole.
    creator.Write("full.bpa", path.get());
    EXPECT_GT(ReadFile(Path("full.bpa")).size(), 4096u);
}

}  // namespace
