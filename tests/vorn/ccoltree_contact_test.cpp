// The contact tests of the collision tree on single triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/bctwriter.h"
#include "tests/support/mathbits.h"
#include "vorn/ccoltree.h"

namespace {

SColTriangle Triangle(const CVector3& a, const CVector3& b, const CVector3& c) {
    const BctTriangle f = BctTriangleOf(a, b, c);
    SColTriangle t;
    t.m_vNormal = CVector3(f[0], f[1], f[2]);
    t.m_fPlane = f[3];
    t.m_vA = CVector3(f[4], f[5], f[6]);
    t.m_fInvLengthAB = f[7];
    t.m_vB = CVector3(f[8], f[9], f[10]);
    t.m_fInvLengthBC = f[11];
    t.m_vC = CVector3(f[12], f[13], f[14]);
    t.m_fInvLengthCA = f[15];
    return t;
}

// The triangle (0,0,0), (4,0,0), (0,4,0) in the plane z = 0, normal +z.
SColTriangle Floor() { return Triangle(CVector3(0, 0, 0), CVector3(4, 0, 0), CVector3(0, 4, 0)); }

// Outputs start as a marker, so that a test sees what was written.
const CVector3 kUnset(-77.0f, -77.0f, -77.0f);

// Runs one contact test from a stored time and checks its answer, the time it leaves, the
// point and the normal (both untouched without a contact), bit for bit: the expected
// values are the single-precision expressions of the rules.
template <class F>
void ExpectContact(F test, const SColTriangle& tri, float fTimeIn, bool bHit, float fTime, const CVector3& expected,
                   const char* what) {
    CVector3 point = kUnset, normal = kUnset;
    float t = fTimeIn;
    EXPECT_EQ(test(point, normal, t), bHit) << what;
    EXPECT_EQ(t, fTime) << what;
    ExpectBits(point, expected, what);
    ExpectBits(normal, bHit ? tri.m_vNormal : kUnset, what);
}

TEST(ColTreeContact, PointInTriangleCountsEdgesAndCornersWhateverTheWinding) {
    const SColTriangle ccw = Floor();
    // The same corners the other way round, and the same with the normal flipped.
    SColTriangle cw = Triangle(CVector3(0, 0, 0), CVector3(0, 4, 0), CVector3(4, 0, 0));
    SColTriangle flipped = ccw;
    flipped.m_vNormal = CVector3(0, 0, -1);
    const struct {
        CVector3 p;
        bool bInside;
    } cases[] = {
        {CVector3(1, 1, 0), true},     {CVector3(2, 0, 0), true},   {CVector3(0, 0, 0), true},
        {CVector3(2, 2, 0), true},     {CVector3(0, 2, 0), true},   {CVector3(1, 1, 5), true},
        {CVector3(2, -0.01f, 0), false}, {CVector3(-0.01f, 2, 0), false}, {CVector3(2.01f, 2.01f, 0), false},
        {CVector3(5, 5, 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CColTree::PointInTriangle(c.p, ccw), c.bInside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(CColTree::PointInTriangle(c.p, cw), c.bInside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(CColTree::PointInTriangle(c.p, flipped), c.bInside) << c.p.x << "," << c.p.y;
    }
}

TEST(ColTreeContact, RestingSphere) {
    const SColTriangle tri = Floor();
    const struct {
        const char* what;
        CVector3 c;
        float r;
        float fTimeIn;
        bool bHit;
        float fTime;
        CVector3 point;
    } cases[] = {
        {"centre in the plane inside", CVector3(1, 1, 0), 1, 1e10f, true, -10000.0f, CVector3(1, 1, 0)},
        {"touching the plane exactly", CVector3(1, 1, 2), 2, 1e10f, true, -2.0f / 2.0f, CVector3(1, 1, 0)},
        {"below the plane", CVector3(1, 1, -1), 2, 1e10f, true, -2.0f / 1.0f, CVector3(1, 1, 0)},
        {"closer than 0.0001", CVector3(1, 1, 0.00005f), 1, 1e10f, true, -10000.0f, CVector3(1, 1, 0)},
        {"exactly 0.0001 from the plane", CVector3(1, 1, 0.0001f), 2, 1e10f, true, -10000.0f, CVector3(1, 1, 0)},
        {"plane beyond the radius", CVector3(1, 1, 2.5f), 2, 1e10f, false, 1e10f, kUnset},
        {"edge point exactly r away", CVector3(2, -1, 0), 1, 1e10f, true, -1.0f / 1.0f, CVector3(2, 0, 0)},
        {"edge point half r away", CVector3(2, -0.5f, 0), 1, 1e10f, true, -1.0f / 0.5f, CVector3(2, 0, 0)},
        {"corner nearest", CVector3(-0.5f, -0.5f, 0), 1, 1e10f, true, -1.0f / std::sqrt(0.5f),
         CVector3(0, 0, 0)},
        {"edge beyond the radius", CVector3(2, -1.5f, 0), 1, 1e10f, false, 1e10f, kUnset},
        {"an equal stored rank is replaced", CVector3(1, 1, 1), 2, -2.0f, true, -2.0f, CVector3(1, 1, 0)},
        {"a deeper stored rank wins", CVector3(1, 1, 1), 2, -3.0f, false, -3.0f, kUnset},
        {"the plane passes, the edge does not", CVector3(2, -0.5f, 0), 1, -3.0f, false, -3.0f, kUnset},
    };
    for (const auto& c : cases) {
        auto test = [&](CVector3& point, CVector3& normal, float& t) {
            return CColTree::SphereTriangle(c.c, c.r, tri, point, normal, t);
        };
        ExpectContact(test, tri, c.fTimeIn, c.bHit, c.fTime, c.point, c.what);
    }
}

TEST(ColTreeContact, MovingSphere) {
    const SColTriangle tri = Floor();
    const float k1 = 2.0f * 1.0f / (0.6f - 0.4f);  // surface crosses the plane from t 0.4 to 0.6
    const float k0 = -0.4f * k1 - 1.0f;
    const struct {
        const char* what;
        CVector3 p0, dir;
        float r;
        float fTimeIn;
        bool bHit;
        float fTime;
        CVector3 point;
    } cases[] = {
        {"straight down onto the face", CVector3(1, 1, 5), CVector3(0, 0, -10), 1, 1e10f, true,
         (1.0f - 5.0f) / -10.0f, CVector3(1, 1, 0)},
        {"up onto the back of the face", CVector3(1, 1, -5), CVector3(0, 0, 10), 1, 1e10f, true,
         (-1.0f + 5.0f) / 10.0f, CVector3(1, 1, 0)},
        // b0 = 0.5, a1 = 0: the edge's line is touched when 0.25 + (k0 + k1 t)^2 = 1.
        {"down beside an edge", CVector3(2, -0.5f, 5), CVector3(0, 0, -10), 1, 1e10f, true,
         (-2 * k1 * k0 - std::sqrt(2 * k1 * k0 * 2 * k1 * k0 - 2 * (2 * k1 * k1) * (0.25f + k0 * k0 - 1))) /
             (2 * k1 * k1),
         CVector3(2, 0, 0)},
        // |p0 + t dir - A|^2 = 1: 100 t^2 - 100 t + 24.5 = 0.
        {"down beside a corner", CVector3(-0.5f, -0.5f, 5), CVector3(0, 0, -10), 1, 1e10f, true,
         (100.0f - std::sqrt(100.0f * 100.0f - 2 * 200.0f * 24.5f)) / 200.0f, CVector3(0, 0, 0)},
        {"away from the plane", CVector3(1, 1, 5), CVector3(0, 0, 10), 1, 1e10f, false, 1e10f, kUnset},
        {"ends before reaching the plane", CVector3(1, 1, 5), CVector3(0, 0, -2), 1, 1e10f, false, 1e10f, kUnset},
        {"face contact not earlier than stored", CVector3(1, 1, 5), CVector3(0, 0, -10), 1, 0.4f, false, 0.4f,
         kUnset},
        {"starts touching the face", CVector3(1, 1, 1), CVector3(0, 0, -10), 1, 1e10f, true, -1.0f / 1.0f,
         CVector3(1, 1, 0)},
        {"start overlap equal to the stored time goes on to the movement", CVector3(1, 1, 0.5f),
         CVector3(1, 0, 0), 1, -2.0f, false, -2.0f, kUnset},
        {"starts in the plane inside", CVector3(1, 1, 0), CVector3(0, 0, -10), 1, 1e10f, true, -10000.0f,
         CVector3(1, 1, 0)},
        {"starts overlapping the face", CVector3(1, 1, 0.5f), CVector3(1, 0, 0), 1, 1e10f, true, -1.0f / 0.5f,
         CVector3(1, 1, 0)},
        {"starts overlapping an edge", CVector3(2, -0.5f, 0), CVector3(0, 0, 1), 1, 1e10f, true, -1.0f / 0.5f,
         CVector3(2, 0, 0)},
        {"edge overlap not deeper than stored ends the test", CVector3(2, -0.5f, 0), CVector3(0, 2, 0), 1, -3.0f,
         false, -3.0f, kUnset},
        {"edge overlap equal to the stored time ends the test", CVector3(2, -0.5f, 0), CVector3(0, 2, 0), 1,
         -1.0f / 0.5f, false, -2.0f, kUnset},
        // The resting test counts an edge exactly r away; the moving one goes on to the
        // movement, which meets the edge at once.
        {"edge exactly r away at the start", CVector3(2, -1, 0), CVector3(0, 2, 0), 1, 1e10f, true, 0.0f,
         CVector3(2, 0, 0)},
        // The same moving across the plane: from dist 0 (the start side taken as the front)
        // the surface passes through it from t -0.1 to 0.1, and the edge's line is touched
        // at once.
        {"edge exactly r away at the start, moving across", CVector3(2, -1, 0), CVector3(0, 0, -10), 1, 1e10f,
         true, 0.0f, CVector3(2, 0, 0)},
        // Parallel, the cut circle of radius sqrt(0.75) reaches the edge x = 0 when
        // -2 + 4 t = -sqrt(0.75); the edge B-C is reached later and replaced.
        {"sliding along the plane", CVector3(-2, 1, 0.5f), CVector3(4, 0, 0), 1, 1e10f, true,
         (16.0f - std::sqrt(16.0f * 16.0f - 2 * 32.0f * (4.0f - (1.0f - 0.25f)))) / 32.0f, CVector3(0, 1, 0)},
        // |dn| = 0.0001 exactly still slides.
        {"sliding with dn exactly 0.0001", CVector3(-2, 1, 0.5f), CVector3(4, 0, -0.0001f), 1, 1e10f, true,
         (16.0f - std::sqrt(16.0f * 16.0f - 2 * 32.0f * (4.0f - (1.0f - 0.25f)))) / 32.0f, CVector3(0, 1, 0)},
        // The cut circle meets the line of edge A-B first beyond A (u < 0), so the edge
        // takes its later root, and corner A is not tested.
        {"an edge's later root", CVector3(-2, -2, 0), CVector3(3, 4, 0), 1, 1e10f, true, (16.0f + 8.0f) / 32.0f,
         CVector3(0.25f, 0, 0)},
        {"sliding clear of the plane", CVector3(1, 1, 1.5f), CVector3(1, 0, 0), 1, 1e10f, false, 1e10f, kUnset},
        // The start overlap (-2) does not beat the stored time; the parallel step then finds
        // the projection inside, where time 0 does not beat it either.
        {"sliding inside under a deeper stored overlap", CVector3(1, 1, 0.5f), CVector3(1, 0, 0), 1, -5.0f, false,
         -5.0f, kUnset},
        {"sliding past the triangle", CVector3(-2, -2, 0.5f), CVector3(-4, 0, 0), 1, 1e10f, false, 1e10f, kUnset},
    };
    for (const auto& c : cases) {
        auto test = [&](CVector3& point, CVector3& normal, float& t) {
            return CColTree::SweepTriangle(c.p0, c.dir, c.r, tri, point, normal, t);
        };
        ExpectContact(test, tri, c.fTimeIn, c.bHit, c.fTime, c.point, c.what);
    }
}

TEST(ColTreeContact, TiesKeepTheLaterRestingAndTheEarlierMovingContact) {
    const SColTriangle first = Floor();
    // The same plane, corners moved so that the contact point differs.
    const SColTriangle second = Triangle(CVector3(-1, -1, 0), CVector3(5, -1, 0), CVector3(-1, 5, 0));
    const SColTriangle* tris[] = {&first, &second};

    CVector3 point = kUnset, normal = kUnset;
    float t = 1e10f;
    int nRecorded = 0;
    for (const SColTriangle* tri : tris)
        nRecorded += CColTree::SphereTriangle(CVector3(1, 1, 1), 2, *tri, point, normal, t) ? 1 : 0;
    EXPECT_EQ(nRecorded, 2);
    EXPECT_EQ(t, -2.0f);

    t = 1e10f;
    nRecorded = 0;
    for (const SColTriangle* tri : tris)
        nRecorded += CColTree::SweepTriangle(CVector3(1, 1, 5), CVector3(0, 0, -10), 1, *tri, point, normal, t) ? 1 : 0;
    EXPECT_EQ(nRecorded, 1);
    EXPECT_EQ(t, 0.4f);
}

TEST(ColTreeContact, TiesOfEdgesAndCornersKeepTheLaterRestingAndTheEarlierMovingContact) {
    // A longer triangle along the same edge line y = 0, and a larger one on the same corner
    // A: both give the same edge point or corner at the same rank or time.
    const SColTriangle first = Floor();
    const SColTriangle longer = Triangle(CVector3(-2, 0, 0), CVector3(6, 0, 0), CVector3(-2, 6, 0));
    const SColTriangle larger = Triangle(CVector3(0, 0, 0), CVector3(5, 0, 0), CVector3(0, 5, 0));
    const struct {
        const char* what;
        const SColTriangle* pSecond;
        bool bMoving;
        CVector3 c, dir;
        int nRecorded;
        CVector3 point;
    } cases[] = {
        {"resting, edge", &longer, false, CVector3(2, -0.5f, 0), CVector3(0, 0, 0), 2, CVector3(2, 0, 0)},
        {"moving, edge", &longer, true, CVector3(2, -0.5f, 5), CVector3(0, 0, -10), 1, CVector3(2, 0, 0)},
        {"moving, corner", &larger, true, CVector3(-0.5f, -0.5f, 5), CVector3(0, 0, -10), 1, CVector3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        CVector3 point = kUnset, normal = kUnset;
        float t = 1e10f;
        float fFirst = 0;
        int nRecorded = 0;
        for (const SColTriangle* tri : {&first, c.pSecond}) {
            const bool bRecorded = c.bMoving ? CColTree::SweepTriangle(c.c, c.dir, 1, *tri, point, normal, t)
                                             : CColTree::SphereTriangle(c.c, 1, *tri, point, normal, t);
            if (tri == &first) fFirst = t;
            nRecorded += bRecorded ? 1 : 0;
        }
        EXPECT_EQ(nRecorded, c.nRecorded) << c.what;
        EXPECT_NE(fFirst, 1e10f) << c.what;
        EXPECT_EQ(t, fFirst) << c.what;
        ExpectBits(point, c.point, c.what);
    }
}

}  // namespace
