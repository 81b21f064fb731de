// Movement queries on path data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "tests/support/fixtures.h"
#include "tests/support/pathfilewriter.h"
#include "tests/support/segments.h"
#include "vorn/cconsole.h"

namespace {

// A square room [0, 4] x [0, 4] of two triangles.
const CVector3 R0(0, 0, 0), R1(4, 0, 0), R2(4, 4, 0), R3(0, 4, 0);
CPath* Room(int32_t n = 4) { return BuildPath({R0, R1, R2, R0, R2, R3}, n); }

TEST(PathQuery, SegmentCrossingCountsTheEndsButNotParallels) {
    const CLineSeg wall(CVector3(1, -1, 0), CVector3(1, 1, 0));
    CVector3 p;
    ASSERT_TRUE(SegIntersect2D(CLineSeg(CVector3(0, 0, 2), CVector3(2, 0, 4)), wall, p));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 3.0f);  // z along the first segment
    // A move that ends exactly on the wall crosses it.
    EXPECT_TRUE(SegIntersect2D(CLineSeg(CVector3(0, 0, 0), CVector3(1, 0, 0)), wall, p));
    EXPECT_FALSE(SegIntersect2D(CLineSeg(CVector3(0, 0, 0), CVector3(0.99f, 0, 0)), wall, p));
    // Along the wall, or vertical: never.
    EXPECT_FALSE(SegIntersect2D(CLineSeg(CVector3(1, -2, 0), CVector3(1, 2, 0)), wall, p));
    EXPECT_FALSE(SegIntersect2D(CLineSeg(CVector3(1, 0, 5), CVector3(1, 0, -5)), wall, p));
    EXPECT_TRUE(CLineSeg(CVector3(0, 0, 0), CVector3(2, 0, 0)).Intersects2D(wall));
}

TEST(PathQuery, FirstCrossedEdgeIsTheNearestThroughTheGrid) {
    // Two rooms side by side with a gap: a move from the first into the second crosses the
    // first's right wall and the second's left wall.
    const CVector3 a0(0, 0, 0), a1(1, 0, 0), a2(1, 1, 0), a3(0, 1, 0);
    const CVector3 b0(2, 0, 0), b1(3, 0, 0), b2(3, 1, 0), b3(2, 1, 0);
    std::unique_ptr<CPath> path(BuildPath({a0, a1, a2, a0, a2, a3, b0, b1, b2, b0, b2, b3}, 6));
    CLineSeg line;
    CVector3 hit;
    ASSERT_TRUE(path->FirstCrossedEdge(CVector3(0.5f, 0.5f, 0), CVector3(2, 0, 0), line, hit));
    EXPECT_TRUE(SameEitherWay(line, a1, a2));
    EXPECT_EQ(hit.x, 1.0f);
    ASSERT_TRUE(path->FirstCrossedEdge(CVector3(2.5f, 0.5f, 0), CVector3(-2, 0, 0), line, hit));
    EXPECT_TRUE(SameEitherWay(line, b3, b0));
    // A start left of the grid is clamped to column 0.
    ASSERT_TRUE(path->FirstCrossedEdge(CVector3(-5, 0.5f, 0), CVector3(5.5f, 0, 0), line, hit));
    EXPECT_TRUE(SameEitherWay(line, a3, a0));
    // A move whose box lies wholly outside the grid finds nothing; so does one inside a room.
    EXPECT_FALSE(path->FirstCrossedEdge(CVector3(10, 10, 0), CVector3(1, 1, 0), line, hit));
    EXPECT_FALSE(path->FirstCrossedEdge(CVector3(0.2f, 0.2f, 0), CVector3(0.5f, 0.5f, 0), line, hit));
}

TEST(PathQuery, EqualDistanceKeepsTheEdgeMetFirst) {
    // Through the corner (1, 1): the right and top walls both cross there. With one cell
    // the first met is the one nearer the head of the boundary list.
    const CVector3 a0(0, 0, 0), a1(1, 0, 0), a2(1, 1, 0), a3(0, 1, 0);
    std::unique_ptr<CPath> path(BuildPath({a0, a1, a2, a0, a2, a3}, 1));
    CLineSeg first;
    bool found = false;
    for (uint32_t i = 0; i < path->m_arrGridEdges.Count() && !found; ++i) {
        const CLineSeg& s = path->m_arrGridEdges[i].m_cSeg;
        if (SameEitherWay(s, a1, a2) || SameEitherWay(s, a2, a3)) {
            first = s;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    CLineSeg line;
    CVector3 hit;
    ASSERT_TRUE(path->FirstCrossedEdge(CVector3(0.5f, 0.5f, 0), CVector3(1, 1, 0), line, hit));
    EXPECT_TRUE(SameEitherWay(line, first.m_vStart, first.m_vEnd));
}

TEST(PathQuery, EqualDistanceKeepsTheEdgeOfTheEarlierColumn) {
    // A horizontal wall E1 (y = 3, columns 0 and 1 of row 1) and a vertical wall E2 (x = 3,
    // rows 0 and 1 of column 1) meet at (3, 3), where the move ends. Bounds 0.4..4.1, cells
    // 1.85 wide: column by column, cell (0, 1) with E1 comes before cell (1, 0) with E2.
    const CVector3 e1s(0.5f, 3, 0), e1e(3.5f, 3, 0), e2s(3, 0.5f, 0), e2e(3, 3.5f, 0);
    std::unique_ptr<CPath> path(BuildPath({e1s, e1e, CVector3(2, 4, 0), e2s, e2e, CVector3(4, 2, 0)}, 2));
    CLineSeg line;
    CVector3 hit;
    ASSERT_TRUE(path->FirstCrossedEdge(CVector3(1.5f, 1.5f, 0), CVector3(1.5f, 1.5f, 0), line, hit));
    EXPECT_TRUE(SameEitherWay(line, e1s, e1e));
    EXPECT_TRUE(Same(hit, CVector3(3, 3, 0)));
}

TEST(PathQuery, HitRecordNormalFacesTheMove) {
    SHitInfo rec(CVector3(9, 9, 9), CVector3(9, 9, 9), 5.0f, 7);
    const CLineSeg wall(R0, R1);
    CPath::MakeHitRecord(wall, CVector3(0, -1, 0), CVector3(2, 0, 0), rec);
    EXPECT_TRUE(Same(rec.m_vNormal, CVector3(0, -1, 0)));
    EXPECT_TRUE(Same(rec.m_vPoint, CVector3(2, 0, 0)));
    EXPECT_EQ(rec.m_fT, 5.0f);
    EXPECT_EQ(rec.m_nId, 7);
    CPath::MakeHitRecord(wall, CVector3(0, 1, 0), CVector3(2, 0, 0), rec);
    EXPECT_TRUE(Same(rec.m_vNormal, CVector3(0, 1, 0)));
    // A move along the wall (dot 0) keeps (end - start) x (0, 0, 1) as it is.
    CPath::MakeHitRecord(wall, CVector3(1, 0, 0), CVector3(2, 0, 0), rec);
    EXPECT_TRUE(Same(rec.m_vNormal, CVector3(0, -1, 0)));
}

TEST(PathQuery, SlideMoveFollowsTheWallOrStopsInACorner) {
    std::unique_ptr<CPath> path(Room());
    SHitInfo rec(CVector3(0, 0, 0), CVector3(0, 0, 0), 0, 0);
    CVector3 move(1, 1, 0);
    const CVector3 pos(2, 3.5f, 0);
    EXPECT_TRUE(Same(path->SlideMove(pos, move, &rec), pos));
    EXPECT_FLOAT_EQ(move.x, 1.0f);
    EXPECT_FLOAT_EQ(move.y, 0.0f);
    EXPECT_EQ(move.z, 0.0f);
    EXPECT_FLOAT_EQ(rec.m_vPoint.x, 2.5f);
    EXPECT_FLOAT_EQ(rec.m_vPoint.y, 4.0f);
    EXPECT_TRUE(Same(rec.m_vNormal, CVector3(0, 1, 0)));

    // The slide along the right wall runs into the top wall: no move is left.
    move = CVector3(0.4f, 1.0f, 0);
    path->SlideMove(CVector3(3.9f, 3.5f, 0), move, &rec);
    EXPECT_TRUE(Same(move, CVector3(0, 0, 0)));
    EXPECT_FLOAT_EQ(rec.m_vPoint.y, 4.0f);  // the second edge's hit
    EXPECT_TRUE(Same(rec.m_vNormal, CVector3(0, 1, 0)));

    // The second record's normal faces the first move, not the slide: the slide (0, 1.2)
    // up the wall x = 4 meets the wall y = x - 1.5 at (3.5, 2), whose normal
    // (0.7071, -0.7071) has a positive dot with the move (1.5, 1.2) but not with the slide.
    {
        std::unique_ptr<CPath> walls(BuildPath({CVector3(4, 0, 0), CVector3(4, 4, 0), CVector3(6, 2, 0),
                                                CVector3(3, 1.5f, 0), CVector3(5, 3.5f, 0), CVector3(3, 3.5f, 0)},
                                               4));
        move = CVector3(1.5f, 1.2f, 0);
        walls->SlideMove(CVector3(3.5f, 1, 0), move, &rec);
        EXPECT_TRUE(Same(move, CVector3(0, 0, 0)));
        EXPECT_FLOAT_EQ(rec.m_vPoint.x, 3.5f);
        EXPECT_NEAR(rec.m_vPoint.y, 2.0f, 1e-5f);
        EXPECT_NEAR(rec.m_vNormal.x, 0.70710678f, 1e-6f);
        EXPECT_NEAR(rec.m_vNormal.y, -0.70710678f, 1e-6f);
    }

    // Without a hit the move stays, but its z always comes back 0.
    move = CVector3(0.5f, 0.5f, 3);
    path->SlideMove(CVector3(1, 1, 2), move, nullptr);
    EXPECT_TRUE(Same(move, CVector3(0.5f, 0.5f, 0)));
}

// No ground height is computed: a position in any cell, beside the grid, in no grid at
// all or at NaN finds no triangle (-1) and leaves the height as it was given.
TEST(PathQuery, HeightAtFindsNoTriangleAndLeavesTheHeight) {
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0);
    std::unique_ptr<CPath> room(Room()), noCells(BuildPath({a, b, c}, 0)), twoCells(BuildPath({a, b, c}, 2));
    const float nan = std::nanf("");
    const struct {
        const CPath* path;
        CVector3 pos;
    } cases[] = {
        {room.get(), CVector3(1, 1, 0)},         {room.get(), CVector3(100, 1, 0)},
        {noCells.get(), CVector3(0.5f, 0.2f, 0)}, {twoCells.get(), CVector3(nan, nan, 0)},
        {twoCells.get(), CVector3(-1e30f, 0.5f, 0)},
    };
    for (const auto& k : cases) {
        float h = 7;
        EXPECT_EQ(k.path->HeightAt(k.pos, h), -1) << k.pos.x << ", " << k.pos.y;
        EXPECT_EQ(h, 7.0f);
    }
}

TEST(PathQuery, PushOutOfOneWallOrACornerPoint) {
    std::unique_ptr<CPath> path(Room());
    EXPECT_EQ(g_fPushOutDistance, 0.02f);
    CVector3 p(2, 0.01f, 0);
    EXPECT_TRUE(path->PushOutEdges(p));
    EXPECT_NEAR(p.y, 0.02f, 1e-6f);
    EXPECT_FLOAT_EQ(p.x, 2.0f);

    // Both limits are strict: on the bottom wall (distance 0) only the left wall, 0.01
    // away, counts and pushes; exactly 0.02 from a wall is not pushed.
    p = CVector3(0.01f, 0, 0);
    EXPECT_TRUE(path->PushOutEdges(p));
    EXPECT_NEAR(p.x, 0.02f, 1e-6f);
    EXPECT_EQ(p.y, 0.0f);
    p = CVector3(2, 0.02f, 0);
    EXPECT_FALSE(path->PushOutEdges(p));
    EXPECT_TRUE(Same(p, CVector3(2, 0.02f, 0)));

    // Pushed out of the corner point to (0.01414, -0.01414), the position is then 0.01414
    // from the bottom wall alone (its foot on the left wall lies past the wall's end),
    // which pushes it on to y = -0.02.
    p = CVector3(0.002f, -0.002f, 0);
    EXPECT_TRUE(path->PushOutPoints(p));
    EXPECT_NEAR(p.x, 0.02f / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(p.y, -0.02f, 1e-6f);

    // Two walls closer than the distance: no push from the edges.
    p = CVector3(0.01f, 0.01f, 0);
    EXPECT_FALSE(path->PushOutEdges(p));
    EXPECT_TRUE(Same(p, CVector3(0.01f, 0.01f, 0)));

    // Beyond the corner the walls' feet lie outside them; the corner point pushes.
    p = CVector3(-0.005f, -0.005f, 0);
    EXPECT_FALSE(path->PushOutEdges(p));
    EXPECT_TRUE(path->PushOutPoints(p));
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 0.02f, 1e-6f);
    EXPECT_LT(p.x, 0.0f);

    p = CVector3(-0.005f, -0.005f, 0);
    EXPECT_TRUE(path->PushOut(p));
    EXPECT_NEAR(p.x, -0.02f / std::sqrt(2.0f), 1e-6f);
    p = CVector3(2, 0.01f, 0);
    EXPECT_TRUE(path->PushOut(p));
    EXPECT_NEAR(p.y, 0.02f, 1e-6f);

    // Exactly on a point there is no direction: the position stays as it is.
    p = R0;
    EXPECT_TRUE(path->PushOutPoints(p));
    EXPECT_TRUE(Same(p, R0));
    p = CVector3(2, 2, 0);
    EXPECT_FALSE(path->PushOut(p));
}

TEST(PathQuery, ListQueriesFindEdgesPointsAndCorners) {
    std::unique_ptr<CPath> path(Room());
    SEdge* edge = nullptr;
    CVector3 hit;
    ASSERT_TRUE(path->FindCrossedEdge(CLineSeg(CVector3(2, 2, 0), CVector3(2, -1, 0)), edge, hit));
    EXPECT_TRUE(SameEitherWay(edge->m_cSeg, R0, R1));
    EXPECT_FLOAT_EQ(hit.y, 0.0f);
    EXPECT_FALSE(path->FindCrossedEdge(CLineSeg(CVector3(1, 1, 0), CVector3(2, 2, 0)), edge, hit));
    // The boundary list runs (R3, R0), (R2, R3), (R1, R2), (R0, R1) from the head: through
    // both the bottom and the top wall, the top one comes first although it is farther.
    ASSERT_TRUE(path->FindCrossedEdge(CLineSeg(CVector3(2, -1, 0), CVector3(2, 5, 0)), edge, hit));
    EXPECT_TRUE(SameEitherWay(edge->m_cSeg, R2, R3));
    EXPECT_TRUE(Same(hit, CVector3(2, 4, 0)));

    CVector3 corner;
    ASSERT_TRUE(path->FindNearPoint(CLineSeg(CVector3(3, 4.01f, 0), CVector3(5, 4.01f, 0)), corner));
    EXPECT_TRUE(Same(corner, R2));
    EXPECT_FALSE(path->FindNearPoint(CLineSeg(CVector3(1, 1, 0), CVector3(2, 2, 0)), corner));
    // A point on the segment (distance 0) counts.
    ASSERT_TRUE(path->FindNearPoint(CLineSeg(CVector3(3, 3, 0), CVector3(5, 5, 0)), corner));
    EXPECT_TRUE(Same(corner, R2));
    // The point list runs R1, R2, R0, R3 from the head: 0.01 from both R1 and R2, R1 is taken.
    ASSERT_TRUE(path->FindNearPoint(CLineSeg(CVector3(4.01f, 0, 0), CVector3(4.01f, 4, 0)), corner));
    EXPECT_TRUE(Same(corner, R1));

    // Out through the corner: both walls' directions face the reversed move.
    EXPECT_TRUE(path->IsBlockedByCorner(CLineSeg(CVector3(3.9f, 3.9f, 0), CVector3(4.1f, 4.1f, 0))));
    EXPECT_FALSE(path->IsBlockedByCorner(CLineSeg(CVector3(4.1f, 4.1f, 0), CVector3(3.9f, 3.9f, 0))));
    EXPECT_FALSE(path->IsBlockedByCorner(CLineSeg(CVector3(1, 1, 0), CVector3(2, 2, 0))));
    // Along the top wall through R2: the reversed move is (-0.2, 0), its dot with the right
    // wall's direction (0, -4) is 0, which still blocks; across the corner it is -0.8.
    EXPECT_TRUE(path->IsBlockedByCorner(CLineSeg(CVector3(3.9f, 4, 0), CVector3(4.1f, 4, 0))));
    EXPECT_FALSE(path->IsBlockedByCorner(CLineSeg(CVector3(3.9f, 4.1f, 0), CVector3(4.1f, 3.9f, 0))));
}

TEST(PathQuery, ShortenAndProject) {
    const CLineSeg wall(R0, R1);
    CVector3 r;
    CPath::ShortenMove(CLineSeg(CVector3(2, 1, 0), CVector3(2, -1, 0)), wall, r);
    EXPECT_FLOAT_EQ(r.y, -2.0f * 0.98f);
    EXPECT_EQ(r.x, 0.0f);
    // From 2 away, a move of length 3 keeps (3 - 3 * 0.02 / 2) / 3 = 0.99 of itself.
    CPath::ShortenMove(CLineSeg(CVector3(2, 2, 0), CVector3(2, -1, 0)), wall, r);
    EXPECT_FLOAT_EQ(r.y, -2.97f);
    EXPECT_EQ(r.x, 0.0f);
    // The foot beside the wall's end: the move is not shortened.
    CPath::ShortenMove(CLineSeg(CVector3(5, 1, 0), CVector3(5, -1, 0)), wall, r);
    EXPECT_TRUE(Same(r, CVector3(0, -2, 0)));
    // A start on the wall, or no move at all: nothing is left.
    CPath::ShortenMove(CLineSeg(CVector3(2, 0, 0), CVector3(2, -1, 0)), wall, r);
    EXPECT_TRUE(Same(r, CVector3(0, 0, 0)));
    CPath::ShortenMove(CLineSeg(CVector3(2, 1, 0), CVector3(2, 1, 0)), wall, r);
    EXPECT_TRUE(Same(r, CVector3(0, 0, 0)));

    ProjectOnto(CVector3(3, 4, 1), CVector3(2, 0, 0), r);
    EXPECT_TRUE(Same(r, CVector3(3, 0, 0)));
    ProjectOnto(CVector3(3, 4, 1), CVector3(0.00005f, 0, 0), r);  // too short to normalise
    EXPECT_FLOAT_EQ(r.x, 0.00005f * 0.00015f);
    CVector3 v(3, 4, 1);
    ProjectOnto(v, CVector3(0, 0, -5), v);  // the result may be the input itself
    EXPECT_TRUE(Same(v, CVector3(0, 0, 1)));

    CVector3 foot(9, 9, 9);
    EXPECT_EQ(PointSegmentDistance(CVector3(5, 1, 0), wall, foot), -1.0f);
    EXPECT_TRUE(Same(foot, CVector3(9, 9, 9)));
    EXPECT_FLOAT_EQ(PointSegmentDistance(CVector3(1, 3, 0), wall, foot), 3.0f);
    EXPECT_TRUE(Same(foot, CVector3(1, 0, 0)));
    // A zero-length segment has no foot: -1, the foot untouched.
    foot = CVector3(9, 9, 9);
    EXPECT_EQ(PointSegmentDistance(CVector3(1, 1, 0), CLineSeg(R1, R1), foot), -1.0f);
    EXPECT_TRUE(Same(foot, CVector3(9, 9, 9)));
    EXPECT_TRUE(CPath::IsNearer(R0, R1, R2));
    EXPECT_FALSE(CPath::IsNearer(R0, R1, R1));
}

TEST(PathQuery, MergeAppendsVerticesAndPutsTheOthersListsFirst) {
    std::unique_ptr<CPath> room(Room());
    const CVector3 t0(10, 10, 0), t1(11, 10, 0), t2(10, 11, 0);
    std::unique_ptr<CPath> tri(BuildPath({t0, t1, t2}, 1));
    const uint32_t nEdges = room->m_lstEdges.Count(), nPoints = room->m_lstPoints.Count();
    EXPECT_EQ(room->MergePath(*tri), room.get());
    ASSERT_EQ(room->m_nVertexCount, 9u);
    EXPECT_TRUE(Same(room->m_pVertices[5], R3));
    EXPECT_TRUE(Same(room->m_pVertices[6], t0));
    EXPECT_EQ(room->m_lstEdges.Count(), nEdges + 3);
    EXPECT_EQ(room->m_lstPoints.Count(), nPoints + 3);
    // The other's list was (C, A), (B, C), (A, B): added at the head in that order.
    EXPECT_TRUE(SameEitherWay(room->m_lstEdges.Next(nullptr)->m_Item->m_cSeg, t0, t1));
    EXPECT_EQ(room->m_lstEdges.Next(nullptr)->m_Item->m_bBoundary, 1);
    EXPECT_NE(room->m_lstEdges.Next(nullptr)->m_Item, tri->m_lstEdges.Next(nullptr)->m_Item);
    EXPECT_TRUE(Same(room->m_pVertices[8], t2));
    // The other's points were B, A, C: C ends at the head, then A, then B.
    auto* pt = room->m_lstPoints.Next(nullptr);
    EXPECT_TRUE(Same(pt->m_Item, t2));
    pt = room->m_lstPoints.Next(pt);
    EXPECT_TRUE(Same(pt->m_Item, t0));
    pt = room->m_lstPoints.Next(pt);
    EXPECT_TRUE(Same(pt->m_Item, t1));
    EXPECT_EQ(tri->m_lstEdges.Count(), 3u);
    // Merging a path with itself doubles it and ends.
    tri->MergePath(*tri);
    EXPECT_EQ(tri->m_nVertexCount, 6u);
    EXPECT_EQ(tri->m_lstEdges.Count(), 6u);
    EXPECT_EQ(tri->m_lstPoints.Count(), 6u);
    EXPECT_TRUE(Same(tri->m_pVertices[3], t0));
    EXPECT_TRUE(Same(tri->m_pVertices[5], t2));
    EXPECT_TRUE(SameEitherWay(tri->m_lstEdges.Next(nullptr)->m_Item->m_cSeg, t0, t1));
}

TEST(PathQuery, SegmentAgainstTriangle) {
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    SHitInfo hit(CVector3(0, 0, 0), CVector3(0, 0, 0), 3, 3);
    ASSERT_TRUE(SegmentTriangleHit(CLineSeg(CVector3(0.25f, 0.25f, 1), CVector3(0.25f, 0.25f, -1)), a, b, c, &hit));
    EXPECT_TRUE(Same(hit.m_vPoint, CVector3(0.25f, 0.25f, 0)));
    EXPECT_TRUE(Same(hit.m_vNormal, CVector3(0, 0, 1)));
    EXPECT_EQ(hit.m_fT, -1.0f);
    EXPECT_EQ(hit.m_nId, 0);
    // Through a corner (s = 0 and t = 0) counts; outside, parallel or short does not.
    // The limits count: r = 1 (ending on the plane), r = 0 (starting on it), s + t = 1.
    // A second triangle's edges are not orthogonal (u . v = 2, den = -16): points just
    // inside and just outside its slanted edges. A hit lies where the segment meets z = 0.
    const CVector3 sb(2, 0, 0), sc(1, 2, 0);
    const struct {
        CVector3 s, e, b, c;
        bool hit;
    } cases[] = {
        {CVector3(0, 0, 1), CVector3(0, 0, -1), b, c, true},
        {CVector3(0.8f, 0.8f, 1), CVector3(0.8f, 0.8f, -1), b, c, false},
        {CVector3(0, 0, 1), CVector3(1, 1, 1), b, c, false},
        {CVector3(0.2f, 0.2f, 2), CVector3(0.2f, 0.2f, 1), b, c, false},
        {CVector3(0.25f, 0.25f, 1), CVector3(0.25f, 0.25f, 0), b, c, true},
        {CVector3(0.25f, 0.25f, 0), CVector3(0.25f, 0.25f, -1), b, c, true},
        {CVector3(0.5f, 0.5f, 1), CVector3(0.5f, 0.5f, -1), b, c, true},
        {CVector3(1.6f, 0.5f, 1), CVector3(1.6f, 0.5f, -1), sb, sc, true},
        {CVector3(1.8f, 0.5f, 1), CVector3(1.8f, 0.5f, -1), sb, sc, false},
        {CVector3(0.3f, 0.5f, 1), CVector3(0.3f, 0.5f, -1), sb, sc, true},
        {CVector3(0.2f, 0.5f, 1), CVector3(0.2f, 0.5f, -1), sb, sc, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.s.x << ", " << k.s.y << ", " << k.s.z);
        const CLineSeg seg(k.s, k.e);
        EXPECT_EQ(SegmentTriangleHit(seg, a, k.b, k.c, nullptr), k.hit);
        SHitInfo h(CVector3(0, 0, 0), CVector3(0, 0, 0), 3, 3);
        EXPECT_EQ(SegmentTriangleHit(seg, a, k.b, k.c, &h), k.hit);
        if (k.hit) {
            EXPECT_TRUE(Same(h.m_vPoint, CVector3(k.s.x, k.s.y, 0)));
        }
    }

    CVector3 p;
    EXPECT_TRUE(SegmentTriangleAngleHit(CLineSeg(CVector3(0.25f, 0.25f, 1), CVector3(0.25f, 0.25f, -1)), p, a, b, c));
    EXPECT_FLOAT_EQ(p.x, 0.25f);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    EXPECT_FALSE(SegmentTriangleAngleHit(CLineSeg(CVector3(0.8f, 0.8f, 1), CVector3(0.8f, 0.8f, -1)), p, a, b, c));
    // Beyond the segment: false, but the plane point (r = 2) is stored.
    p = CVector3(9, 9, 9);
    EXPECT_FALSE(SegmentTriangleAngleHit(CLineSeg(CVector3(0.2f, 0.2f, 2), CVector3(0.2f, 0.2f, 1)), p, a, b, c));
    EXPECT_TRUE(Same(p, CVector3(0.2f, 0.2f, 0)));
    EXPECT_FALSE(SegmentTriangleAngleHit(CLineSeg(CVector3(0, 0, 1), CVector3(1, 1, 1)), p, a, b, c));
}

using PathQueryFileTest = CFolderTest;

TEST_F(PathQueryFileTest, LoadedPathHasNoListsToPushAgainst) {
    std::unique_ptr<CPath> room(Room());
    CPathCreator creator;
    creator.Write("room.bpa", room.get());
    std::unique_ptr<CPath> loaded(creator.Load("room.bpa"));
    CVector3 p(2, 0.01f, 0);
    EXPECT_FALSE(loaded->PushOut(p));
    CVector3 q;
    EXPECT_FALSE(loaded->FindNearPoint(CLineSeg(CVector3(3, 4.01f, 0), CVector3(5, 4.01f, 0)), q));
    CLineSeg line;
    EXPECT_TRUE(loaded->FirstCrossedEdge(CVector3(2, 2, 0), CVector3(0, 3, 0), line, q));
}

using HitListDeathTest = CConsoleTest;

TEST_F(HitListDeathTest, HitListKeepsCopiesAndRefusesIndicesPastTheCount) {
    CHitList list;
    list.Add(SHitInfo(CVector3(1, 2, 3), CVector3(0, 0, 1), 0.5f, 4));
    list.Add(SHitInfo(CVector3(4, 5, 6), CVector3(0, 1, 0), 0.25f, 9));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Get(1).m_nId, 9);
    EXPECT_TRUE(Same(list.Get(0).m_vPoint, CVector3(1, 2, 3)));
    EXPECT_DEATH(list.Get(2), "> Array index out of bounds *\n");
}

}  // namespace
