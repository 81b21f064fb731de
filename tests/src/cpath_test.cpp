// The build pipeline of the path data: boundary edges, points, bounds and grid.
#include "src/cpath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/pathfilewriter.h"
#include "tests/support/pathreference.h"
#include "tests/support/segments.h"
#include "vorn/cconsole.h"

namespace {

typedef std::vector<CVector3> Mesh;

std::vector<CLineSeg> Edges(const CPath& path) {
    std::vector<CLineSeg> out;
    for (auto* node = path.m_lstEdges.Next(nullptr); node; node = path.m_lstEdges.Next(node))
        out.push_back(node->m_Item->m_cSeg);
    return out;
}

std::vector<CVector3> Points(const CPath& path) {
    std::vector<CVector3> out;
    for (auto* node = path.m_lstPoints.Next(nullptr); node; node = path.m_lstPoints.Next(node))
        out.push_back(node->m_Item);
    return out;
}

std::vector<int32_t> Tris(const CPath& path, uint32_t x, uint32_t y) {
    const CExtArray<int32_t>& t = path.GetCellTriangles(x, y);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < t.Count(); ++i) out.push_back(t[i]);
    return out;
}

const CVector3 A(0, 0, 0), B(1, 0, 0), C(1, 1, 0), D(0, 1, 0);

TEST(PathBuild, SingleTriangleListsItsEdgesNewestFirst) {
    std::unique_ptr<CPath> path(BuildPath({A, B, C}, 1));
    const std::vector<CLineSeg> edges = Edges(*path);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_TRUE(Same(edges[0], C, A));
    EXPECT_TRUE(Same(edges[1], B, C));
    EXPECT_TRUE(Same(edges[2], A, B));
    // Points: per edge in list order, the start and then the end at the head.
    const std::vector<CVector3> points = Points(*path);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(Same(points[0], B));
    EXPECT_TRUE(Same(points[1], A));
    EXPECT_TRUE(Same(points[2], C));
}

TEST(PathBuild, SquareSplitOnItsDiagonalLosesTheDiagonal) {
    std::unique_ptr<CPath> path(BuildPath({A, B, C, A, C, D}, 1));
    const std::vector<CLineSeg> edges = Edges(*path);
    ASSERT_EQ(edges.size(), 4u);
    for (const CLineSeg& e : edges) EXPECT_FALSE(SameEitherWay(e, A, C));
    // Newest first: (D, A), (C, D), (B, C), (A, B).
    EXPECT_TRUE(Same(edges[0], D, A));
    EXPECT_TRUE(Same(edges[3], A, B));
    EXPECT_EQ(Points(*path).size(), 4u);
}

TEST(PathBuild, SharedEdgeWithinToleranceInBothDirections) {
    const struct {
        float offset;
        bool reversed;
        size_t boundary;
    } cases[] = {
        {0.0f, false, 4},     {0.0f, true, 4},     {0.00009f, false, 4}, {0.00009f, true, 4},
        {0.0001f, false, 6},  {0.0001f, true, 6},  {0.00011f, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " reversed " << c.reversed);
        // The second triangle's copy of the diagonal is lifted by the offset in z.
        const CVector3 a2(A.x, A.y, c.offset), c2(C.x, C.y, c.offset);
        const Mesh mesh = c.reversed ? Mesh{A, B, C, c2, a2, D} : Mesh{A, B, C, a2, c2, D};
        std::unique_ptr<CPath> path(BuildPath(mesh, 1));
        EXPECT_EQ(Edges(*path).size(), c.boundary);
    }
}

TEST(PathBuild, EdgeOfThreeTrianglesIsRemoved) {
    const CVector3 E(0.5f, -1, 0), F(0.5f, 0.5f, 1);
    std::unique_ptr<CPath> path(BuildPath({A, B, D, B, A, E, A, B, F}, 1));
    const std::vector<CLineSeg> edges = Edges(*path);
    EXPECT_EQ(edges.size(), 6u);
    for (const CLineSeg& e : edges) EXPECT_FALSE(SameEitherWay(e, A, B));
}

TEST(PathBuild, AddEdgeClearsTheNewestEqualRecord) {
    // a ~ b and b ~ c, but a and c differ by more than the tolerance: adding b clears c,
    // the newer record, and leaves a.
    CPath path;
    CSimpleList<SEdge*> list;
    const CVector3 p(0, 0, 0), qa(1, 0, 0), qb(1.00006f, 0, 0), qc(1.00012f, 0, 0);
    path.AddEdge(list, p, qa);
    path.AddEdge(list, p, qc);
    path.AddEdge(list, qb, p);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Next(nullptr)->m_Item->m_bBoundary, 0);            // (p, qc)
    EXPECT_EQ(list.Next(list.Next(nullptr))->m_Item->m_bBoundary, 1);  // (p, qa)
    path.RemoveSharedEdges(list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(Same(list.Next(nullptr)->m_Item->m_cSeg, p, qa));
    delete list.Next(nullptr)->m_Item;
    list.RemoveAll();

    // The build keeps the same rule: (qb, p) clears (p, qc), so (p, qa) stays on the
    // boundary. Clearing the older record would give as many edges, so the edges
    // themselves are compared.
    const CVector3 apex(0.5f, 1, 0), low(0.5f, -1, 0);
    std::unique_ptr<CPath> built(BuildPath({p, qa, apex, p, qc, low, qb, p, apex}, 1));
    const SRefPath ref = RefBuildPath({p, qa, apex, p, qc, low, qb, p, apex}, 1);
    const std::vector<CLineSeg> edges = Edges(*built);
    ASSERT_EQ(edges.size(), ref.aEdges.size());
    for (size_t i = 0; i < edges.size(); ++i) EXPECT_TRUE(Same(edges[i], ref.aEdges[i].s, ref.aEdges[i].e)) << i;
    auto has = [&](const CVector3& s, const CVector3& e) {
        for (const CLineSeg& seg : edges)
            if (Same(seg, s, e)) return true;
        return false;
    };
    EXPECT_TRUE(has(p, qa));
    EXPECT_FALSE(has(p, qc));
}

TEST(PathBuild, BoundsHaveAMarginOfATenth) {
    std::unique_ptr<CPath> path(BuildPath({CVector3(-100, 5, 0), CVector3(-10, 5, 0), CVector3(-50, 20, 0)}, 2));
    EXPECT_EQ(path->m_vMin.x, static_cast<float>(-100.0 - static_cast<double>(0.1f)));
    EXPECT_EQ(path->m_vMax.x, static_cast<float>(-10.0 + static_cast<double>(0.1f)));
    EXPECT_EQ(path->m_vMin.y, static_cast<float>(5.0 - static_cast<double>(0.1f)));
    EXPECT_EQ(path->m_vMax.y, static_cast<float>(20.0 + static_cast<double>(0.1f)));
    EXPECT_NEAR(path->m_vMin.x, -100.1f, 1e-4f);
    EXPECT_NEAR(path->m_vMax.x, -9.9f, 1e-4f);
    EXPECT_EQ(path->m_fCellWidth, (path->m_vMax.x - path->m_vMin.x) / 2.0f);
}

TEST(PathBuild, OneCellHoldsEveryEdgeAndTriangle) {
    std::unique_ptr<CPath> path(BuildPath({A, B, C, A, C, D, C, B, CVector3(2, 0.5f, 0)}, 1));
    uint32_t count, first;
    path->GetCellEdges(0, 0, count, first);
    EXPECT_EQ(count, path->m_lstEdges.Count());
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(Tris(*path, 0, 0), (std::vector<int32_t>{0, 3, 6}));
}

TEST(PathBuild, EdgeThroughThreeCellsOfARowAppearsOnceInEach) {
    // A wide strip: with N = 3 its bottom edge (y = 0) runs through the bottom row only.
    const CVector3 p0(0, 0, 0), p1(3, 0, 0), p2(3, 3, 0), p3(0, 3, 0);
    std::unique_ptr<CPath> path(BuildPath({p0, p1, p2, p0, p2, p3}, 3));
    int copies = 0;
    for (uint32_t i = 0; i < path->m_arrGridEdges.Count(); ++i)
        copies += Same(path->m_arrGridEdges[i].m_cSeg, p0, p1);
    EXPECT_EQ(copies, 3);
    for (uint32_t x = 0; x < 3; ++x) {
        uint32_t count, first, found = 0;
        path->GetCellEdges(x, 0, count, first);
        for (uint32_t i = first; i < first + count; ++i) found += Same(path->m_arrGridEdges[i].m_cSeg, p0, p1);
        EXPECT_EQ(found, 1u) << "column " << x;
        path->GetCellEdges(x, 1, count, first);
        for (uint32_t i = first; i < first + count; ++i) EXPECT_FALSE(Same(path->m_arrGridEdges[i].m_cSeg, p0, p1));
    }
    // The ranges follow the visit order: x outer, y inner.
    uint32_t running = 0;
    for (uint32_t x = 0; x < 3; ++x)
        for (uint32_t y = 0; y < 3; ++y) {
            uint32_t count, first;
            path->GetCellEdges(x, y, count, first);
            EXPECT_EQ(first, running);
            running += count;
        }
    EXPECT_EQ(running, path->m_arrGridEdges.Count());
}

TEST(PathBuild, TrailingVerticesAreKeptButInNoTriangle) {
    for (int extra = 1; extra <= 2; ++extra) {
        Mesh mesh = {A, B, C, A, C, D};
        for (int k = 0; k < extra; ++k) mesh.push_back(CVector3(0.5f, 0.5f, 0));
        std::unique_ptr<CPath> path(BuildPath(mesh, 2));
        std::unique_ptr<CPath> whole(BuildPath({A, B, C, A, C, D}, 2));
        EXPECT_EQ(path->m_nVertexCount, mesh.size());
        EXPECT_EQ(Edges(*path).size(), 4u);
        for (uint32_t x = 0; x < 2; ++x)
            for (uint32_t y = 0; y < 2; ++y) EXPECT_EQ(Tris(*path, x, y), Tris(*whole, x, y));
    }
}

TEST(PathBuild, TriangleCoveringACellTouchesItThroughTheCornerTest) {
    // A big triangle and a small one that sets the bounds' far corner; with N = 8 the cell
    // (1, 1) lies wholly inside the big triangle.
    const Mesh mesh = {CVector3(0, 0, 0), CVector3(8, 0, 0), CVector3(0, 8, 0)};
    std::unique_ptr<CPath> path(BuildPath(mesh, 8));
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        EXPECT_FALSE(path->EdgeTouchesCell(CLineSeg(mesh[k], mesh[j]), 1, 1));
    }
    EXPECT_TRUE(path->TriangleTouchesCell(mesh[0], mesh[1], mesh[2], 1, 1));
    EXPECT_EQ(Tris(*path, 1, 1), (std::vector<int32_t>{0}));
    // Beyond the hypotenuse: no cell.
    EXPECT_TRUE(Tris(*path, 7, 7).empty());
}

TEST(PathBuild, CellTestsFollowTheirRules) {
    std::unique_ptr<CPath> path(BuildPath({CVector3(0.1f, 0.1f, 0), CVector3(3.9f, 0.1f, 0), CVector3(0.1f, 3.9f, 0)}, 4));
    ASSERT_EQ(path->m_vMin.x, 0.0f);
    ASSERT_EQ(path->m_fCellWidth, 1.0f);
    const struct {
        CVector3 s, e;
        uint32_t x, y;
        bool touches;
    } cases[] = {
        {CVector3(0.2f, 0.2f, 0), CVector3(0.8f, 0.8f, 0), 0, 0, true},
        {CVector3(0.2f, 0.2f, 0), CVector3(0.8f, 0.8f, 0), 1, 1, false},
        // A box that only touches the cell's border is not rejected by the box test.
        {CVector3(1.0f, 0.2f, 0), CVector3(1.0f, 0.8f, 0), 0, 0, true},
        {CVector3(1.0f, 0.2f, 0), CVector3(1.0f, 0.8f, 0), 1, 0, true},
        // Through a corner only: a corner on the line touches, except the first corner
        // (x0, y0) when the other three lie strictly on the negative side.
        {CVector3(0.5f, 1.5f, 0), CVector3(1.5f, 0.5f, 0), 0, 0, true},
        {CVector3(0.5f, 1.5f, 0), CVector3(1.5f, 0.5f, 0), 1, 1, false},
        {CVector3(1.5f, 0.5f, 0), CVector3(0.5f, 1.5f, 0), 1, 1, true},
        // Inside the box of the cell's row but beside it.
        {CVector3(0.1f, 1.9f, 0), CVector3(1.9f, 1.0f, 0), 0, 0, false},
    };
    for (const auto& c : cases) {
        const SRefSeg seg{c.s, c.e};
        SRefPath ref;
        ref.fMinX = path->m_vMin.x;
        ref.fMinY = path->m_vMin.y;
        ref.fCellW = path->m_fCellWidth;
        ref.fCellH = path->m_fCellHeight;
        EXPECT_EQ(path->EdgeTouchesCell(CLineSeg(c.s, c.e), c.x, c.y), c.touches) << c.x << "," << c.y;
        EXPECT_EQ(RefEdgeTouchesCell(ref, seg, c.x, c.y), c.touches);
    }
    // Points on an edge are inside; three equal corners contain every point.
    const CVector3 p(1, 1, 0);
    EXPECT_TRUE(CPath::PointInTriangle2D(CVector3(0.5f, 0, 0), CVector3(0, 0, 0), CVector3(1, 0, 0), p));
    EXPECT_FALSE(CPath::PointInTriangle2D(CVector3(0.5f, -0.1f, 0), CVector3(0, 0, 0), CVector3(1, 0, 0), p));
    EXPECT_TRUE(CPath::PointInTriangle2D(CVector3(50, -7, 0), p, p, p));
}

TEST(PathBuild, ClosedMeshHasNoBoundaryAndNoGridContents) {
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(0, 0, 1);
    std::unique_ptr<CPath> path(BuildPath({a, b, c, a, d, b, b, d, c, c, d, a}, 2));
    EXPECT_EQ(path->m_lstEdges.Count(), 0u);
    EXPECT_EQ(path->m_lstPoints.Count(), 0u);
    EXPECT_EQ(path->m_vMin.x, FLT_MAX);
    EXPECT_EQ(path->m_vMax.x, -FLT_MAX);
    EXPECT_EQ(path->m_arrGridEdges.Count(), 0u);
}

TEST(PathBuild, GridSizeZeroGivesNoCells) {
    std::unique_ptr<CPath> path(BuildPath({A, B, C}, 0));
    EXPECT_EQ(path->CellCount(), 0u);
    EXPECT_EQ(path->m_arrGridEdges.Count(), 0u);
    CLineSeg line;
    CVector3 hit;
    EXPECT_FALSE(path->FirstCrossedEdge(CVector3(0.5f, -1, 0), CVector3(0, 2, 0), line, hit));
}

using PathBuildDeathTest = CConsoleTest;

TEST_F(PathBuildDeathTest, GridThatCannotBeHeldIsReported) {
    // A negative grid size is a huge unsigned one: refused, never overrun.
    for (int32_t n : {-1, -7, 65536}) {
        EXPECT_DEATH(delete BuildPath({A, B, C}, n), "> Out of memory! *\n") << n;
    }
}

TEST_F(PathBuildDeathTest, CellOutsideTheGridIsReportedAndQueriesClampToIt) {
    std::unique_ptr<CPath> path(BuildPath({A, B, C}, 2));
    uint32_t count, first;
    EXPECT_DEATH(path->GetCellEdges(2, 0, count, first), "> Array index out of bounds *\n");
    EXPECT_DEATH(path->GetCellTriangles(0, 2), "> Array index out of bounds *\n");
    // Moves whose cells are NaN or far beyond any integer find nothing.
    const float nan = std::nanf("");
    CLineSeg line;
    CVector3 hit;
    EXPECT_FALSE(path->FirstCrossedEdge(CVector3(nan, 0.5f, 0), CVector3(1, 0, 0), line, hit));
    EXPECT_FALSE(path->FirstCrossedEdge(CVector3(1e30f, 1e30f, 0), CVector3(1e30f, 0, 0), line, hit));
}

TEST_F(PathBuildDeathTest, VertexIndexPastTheCountIsReported) {
    CPath path;
    path.AllocVertices(3);
    EXPECT_DEATH(path.SetVertex(3, A), "> Array index out of bounds *\n");
}

}  // namespace
