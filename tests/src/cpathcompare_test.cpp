// The optimised build against the straightforward one: boundary list, point list and the
// written path file must be the same, byte for byte, on generated meshes that include
// the hard cases (edges shared within and just outside the tolerance in both directions,
// chains where the tolerance is not transitive, edges of three triangles, points and
// edges on cell borders, zero-area, collinear and thin triangles, triangles covering
// cells, closed meshes, NaN and infinite coordinates, trailing vertices).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "src/cpathworkers.h"
#include "tests/support/fixtures.h"
#include "tests/support/pathfilewriter.h"
#include "tests/support/pathreference.h"
#include "tests/support/tempdir.h"

namespace {

typedef std::vector<CVector3> Mesh;

bool SameBits(const CVector3& a, const CVector3& b) { return std::memcmp(&a, &b, sizeof(CVector3)) == 0; }

// The thread counts every case is built with: one, and more than one so that the passes
// are split (into more slabs and ranges than the meshes have room for, at times).
const uint32_t s_anThreads[] = {1, 3, 8};

class CompareTest : public CFolderTest {
protected:
    void TearDown() override {
        SetPathBuildThreads(0);
        CFolderTest::TearDown();
    }

    void ExpectSame(const Mesh& mesh, int32_t n, const std::string& what) {
        SCOPED_TRACE(what + " N=" + std::to_string(n) + " V=" + std::to_string(mesh.size()));
        const SRefPath ref = RefBuildPath(mesh, n);
        for (uint32_t nThreads : s_anThreads) {
            SCOPED_TRACE("threads " + std::to_string(nThreads));
            SetPathBuildThreads(nThreads);
            ExpectSameAs(ref, mesh, n);
        }
    }

    void ExpectSameAs(const SRefPath& ref, const Mesh& mesh, int32_t n) {
        std::unique_ptr<CPath> path(BuildPath(mesh, n));

        // Boundary list, in order.
        ASSERT_EQ(path->m_lstEdges.Count(), ref.aEdges.size());
        size_t i = 0;
        for (auto* node = path->m_lstEdges.Next(nullptr); node; node = path->m_lstEdges.Next(node), ++i) {
            ASSERT_TRUE(SameBits(node->m_Item->m_cSeg.m_vStart, ref.aEdges[i].s)) << "edge " << i;
            ASSERT_TRUE(SameBits(node->m_Item->m_cSeg.m_vEnd, ref.aEdges[i].e)) << "edge " << i;
            ASSERT_EQ(node->m_Item->m_bBoundary, 1);
        }
        // Point list, in order.
        ASSERT_EQ(path->m_lstPoints.Count(), ref.aPoints.size());
        i = 0;
        for (auto* node = path->m_lstPoints.Next(nullptr); node; node = path->m_lstPoints.Next(node), ++i)
            ASSERT_TRUE(SameBits(node->m_Item, ref.aPoints[i])) << "point " << i;

        // The written file.
        const std::string file = Path("cmp.bpa");
        CPathCreator creator;
        creator.Write(file.c_str(), path.get());
        const std::vector<uint8_t> bytes = ReadFile(file);
        const std::vector<uint8_t> expected = RefPathFileBytes(ref);
        ASSERT_EQ(bytes.size(), expected.size());
        for (size_t k = 0; k < bytes.size(); ++k) ASSERT_EQ(bytes[k], expected[k]) << "file byte " << k;
    }
};

// Deterministic random numbers (the raw generator, scaled by hand).
class CRandom {
public:
    explicit CRandom(uint32_t seed) : m_cGen(seed) {}
    uint32_t Int(uint32_t n) { return static_cast<uint32_t>(m_cGen() % n); }
    double Unit() { return static_cast<double>(m_cGen()) / 4294967296.0; }
    float Range(float lo, float hi) { return static_cast<float>(lo + (hi - lo) * Unit()); }
    bool Chance(double p) { return Unit() < p; }

private:
    std::mt19937 m_cGen;
};

// Offsets around the edge tolerance: inside, at and just beyond 0.0001.
float Jitter(CRandom& rnd) {
    static const float kOffsets[] = {0.0f, 3e-5f, -3e-5f, 6e-5f, -6e-5f, 9.9e-5f, -9.9e-5f, 1e-4f, -1e-4f, 1.2e-4f};
    return kOffsets[rnd.Int(sizeof(kOffsets) / sizeof(kOffsets[0]))];
}

void AddTriangle(Mesh& mesh, CRandom& rnd, CVector3 a, CVector3 b, CVector3 c) {
    // Any rotation and either winding: the shared edges come in both directions.
    CVector3 v[3] = {a, b, c};
    if (rnd.Chance(0.5)) std::swap(v[1], v[2]);
    const uint32_t r = rnd.Int(3);
    for (uint32_t k = 0; k < 3; ++k) mesh.push_back(v[(k + r) % 3]);
}

// A lattice of quads split on random diagonals, with holes, per-triangle jitter of the
// shared vertices and the triangles in random order.
Mesh LatticeMesh(CRandom& rnd, uint32_t nx, uint32_t ny, float step, double holes, double jitter) {
    std::vector<std::array<CVector3, 3>> tris;
    const float ox = rnd.Range(-50, 50), oy = rnd.Range(-50, 50);
    auto vertex = [&](uint32_t i, uint32_t j) {
        CVector3 v(ox + step * i, oy + step * j, 0.25f * std::sin(0.7f * i + 0.3f * j));
        if (rnd.Chance(jitter)) {
            v.x += Jitter(rnd);
            v.y += Jitter(rnd);
            v.z += Jitter(rnd);
        }
        return v;
    };
    for (uint32_t i = 0; i < nx; ++i)
        for (uint32_t j = 0; j < ny; ++j) {
            if (rnd.Chance(holes)) continue;
            const bool diag = rnd.Chance(0.5);
            if (diag) {
                tris.push_back({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)});
                tris.push_back({vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
            } else {
                tris.push_back({vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
                tris.push_back({vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
            }
        }
    for (size_t k = tris.size(); k > 1; --k) std::swap(tris[k - 1], tris[rnd.Int(static_cast<uint32_t>(k))]);
    Mesh mesh;
    for (const auto& t : tris) AddTriangle(mesh, rnd, t[0], t[1], t[2]);
    return mesh;
}

// Triangles whose corners come from a small pool: edges of three and more triangles,
// repeated corners (zero area) and collinear corners.
Mesh PoolMesh(CRandom& rnd, uint32_t nTriangles) {
    std::vector<CVector3> pool;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) pool.push_back(CVector3(0.5f * i, 0.5f * j, (i + j) % 2 ? 0.0f : 1.0f));
    Mesh mesh;
    for (uint32_t t = 0; t < nTriangles; ++t)
        for (int k = 0; k < 3; ++k) {
            CVector3 v = pool[rnd.Int(static_cast<uint32_t>(pool.size()))];
            if (rnd.Chance(0.2)) v.x += Jitter(rnd);
            mesh.push_back(v);
        }
    return mesh;
}

// A frame whose boundary spans exactly [0.1, 3.9] in x and y, so that the bounds are
// [0, 4] and with N = 4 or 8 the cell borders fall on multiples of 0.5 and 1, where the
// inner corners and edges lie.
Mesh BorderMesh(CRandom& rnd, uint32_t nTriangles) {
    Mesh mesh;
    const CVector3 f0(0.1f, 0.1f, 0), f1(3.9f, 0.1f, 0), f2(3.9f, 3.9f, 0), f3(0.1f, 3.9f, 0);
    AddTriangle(mesh, rnd, f0, f1, f2);
    AddTriangle(mesh, rnd, f0, f2, f3);
    for (uint32_t t = 0; t < nTriangles; ++t) {
        CVector3 v[3];
        for (auto& p : v) p = CVector3(0.5f * (1 + rnd.Int(7)), 0.5f * (1 + rnd.Int(7)), 0.0f);
        if (rnd.Chance(0.3)) v[2] = CVector3(v[0].x, v[1].y, 0.0f);  // axis-aligned sides
        AddTriangle(mesh, rnd, v[0], v[1], v[2]);
    }
    return mesh;
}

// Random triangles of all sizes and shapes, thin ones and needles among them.
Mesh ScatterMesh(CRandom& rnd, uint32_t nTriangles) {
    Mesh mesh;
    for (uint32_t t = 0; t < nTriangles; ++t) {
        const CVector3 a(rnd.Range(-10, 10), rnd.Range(-10, 10), rnd.Range(-1, 1));
        const float size = rnd.Chance(0.2) ? 15.0f : rnd.Range(0.01f, 3.0f);
        CVector3 b(a.x + rnd.Range(-size, size), a.y + rnd.Range(-size, size), a.z);
        CVector3 c(a.x + rnd.Range(-size, size), a.y + rnd.Range(-size, size), a.z);
        switch (rnd.Int(6)) {
            case 0:  // collinear
                c = CVector3(a.x + 2 * (b.x - a.x), a.y + 2 * (b.y - a.y), a.z);
                break;
            case 1:  // a needle
                c = CVector3(b.x + 1e-4f, b.y - 1e-4f, a.z);
                break;
            case 2:  // two corners in one
                c = b;
                break;
            default:
                break;
        }
        AddTriangle(mesh, rnd, a, b, c);
    }
    return mesh;
}

TEST_F(CompareTest, LatticeMeshesWithJitterAndHoles) {
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        CRandom rnd(seed);
        const uint32_t nx = 2 + rnd.Int(9), ny = 2 + rnd.Int(9);
        const float step = seed % 3 == 0 ? 0.37f : 1.0f;
        const Mesh mesh = LatticeMesh(rnd, nx, ny, step, 0.15, seed % 2 ? 0.3 : 0.05);
        for (int32_t n : {1, 3, 8, 16}) ExpectSame(mesh, n, "lattice seed " + std::to_string(seed));
    }
}

TEST_F(CompareTest, SharedCornersPoolsAndNonTransitiveChains) {
    for (uint32_t seed = 100; seed < 116; ++seed) {
        CRandom rnd(seed);
        const Mesh mesh = PoolMesh(rnd, 20 + rnd.Int(120));
        for (int32_t n : {1, 2, 5, 9}) ExpectSame(mesh, n, "pool seed " + std::to_string(seed));
    }
    // Chains: a ~ b and b ~ c but not a ~ c, met in every order.
    const float d = 6e-5f;
    const CVector3 p(1, 1, 0), q(2, 1, 0), r(1.5f, 2, 0), s(1.5f, 0, 0);
    const CVector3 qa = q, qb(q.x + d, q.y, 0), qc(q.x + 2 * d, q.y, 0);
    const CVector3 ends[3] = {qa, qb, qc};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        Mesh mesh;
        for (int k = 0; k < 3; ++k) {
            const CVector3& e = ends[order[k]];
            const CVector3 apex = k % 2 ? s : r;
            mesh.insert(mesh.end(), {p, e, apex});
            if (k == 2) mesh.insert(mesh.end(), {e, p, CVector3(1.5f, -1, 0)});
        }
        for (int32_t n : {1, 4}) ExpectSame(mesh, n, "chain");
    }
}

TEST_F(CompareTest, PointsAndEdgesOnCellBorders) {
    for (uint32_t seed = 200; seed < 212; ++seed) {
        CRandom rnd(seed);
        const Mesh mesh = BorderMesh(rnd, 10 + rnd.Int(40));
        for (int32_t n : {1, 4, 8, 16}) ExpectSame(mesh, n, "border seed " + std::to_string(seed));
    }
}

TEST_F(CompareTest, ThinCollinearAndCoveringTriangles) {
    for (uint32_t seed = 300; seed < 316; ++seed) {
        CRandom rnd(seed);
        Mesh mesh = ScatterMesh(rnd, 20 + rnd.Int(60));
        for (int32_t n : {1, 7, 16}) ExpectSame(mesh, n, "scatter seed " + std::to_string(seed));
    }
    // Degenerate shapes that the point test accepts far from them: a triangle of three
    // equal corners contains every point; a collinear one every point on its line (here
    // the diagonal through the cell corners of a square grid).
    CRandom rnd(7);
    Mesh mesh = BorderMesh(rnd, 0);
    mesh.insert(mesh.end(), {CVector3(1.5f, 1.5f, 0), CVector3(1.5f, 1.5f, 0), CVector3(1.5f, 1.5f, 0)});
    mesh.insert(mesh.end(), {CVector3(1, 1, 0), CVector3(1.5f, 1.5f, 0), CVector3(2, 2, 0)});
    mesh.insert(mesh.end(), {CVector3(1, 1, 0), CVector3(1, 1, 0), CVector3(2, 2, 0)});
    mesh.insert(mesh.end(), {CVector3(0.5f, 3, 0), CVector3(1, 2.5f, 0), CVector3(1.5f, 2, 0)});
    mesh.insert(mesh.end(), {CVector3(1, 1, 0), CVector3(3, 1.0001f, 0), CVector3(2, 1, 0)});
    for (int32_t n : {1, 4, 8, 13}) ExpectSame(mesh, n, "degenerate");
}

// Mixed meshes of every kind above at grid sizes up to 64, where the cells are small
// against the shapes and rounding at the cell borders matters most. More seeds can be
// run by hand with PATH_COMPARE_SEEDS.
TEST_F(CompareTest, MixedMeshesOnFineGrids) {
    const char* env = std::getenv("PATH_COMPARE_SEEDS");
    const uint32_t nSeeds = env ? static_cast<uint32_t>(std::atoi(env)) : 30;
    for (uint32_t seed = 1000; seed < 1000 + nSeeds; ++seed) {
        CRandom rnd(seed);
        Mesh mesh;
        switch (seed % 4) {
            case 0: mesh = LatticeMesh(rnd, 3 + rnd.Int(6), 3 + rnd.Int(6), 0.3f + rnd.Range(0, 2), 0.2, 0.2); break;
            case 1: mesh = ScatterMesh(rnd, 10 + rnd.Int(40)); break;
            case 2: mesh = BorderMesh(rnd, 5 + rnd.Int(30)); break;
            default: mesh = PoolMesh(rnd, 10 + rnd.Int(50)); break;
        }
        const Mesh more = ScatterMesh(rnd, 5 + rnd.Int(10));
        mesh.insert(mesh.end(), more.begin(), more.end());
        const int32_t n = static_cast<int32_t>(2 + rnd.Int(63));
        ExpectSame(mesh, n, "mixed seed " + std::to_string(seed));
    }
}

// Where the search for candidate cells has the least room: a 256 x 256 grid with long
// edges, needles and collinear triangles across all of it; levels so far from the origin
// that the cells are narrower than the float spacing there; and triangles whose corners
// lie within a few units of rounding of the cell corners, with edges along the cell
// borders and through the corners, often twice (every edge shared), so that the side
// and point tests decide on their exact float results.
TEST_F(CompareTest, FineGridsFarLevelsAndShapesAroundCellCorners) {
    for (uint32_t seed = 1400; seed < 1402; ++seed) {
        CRandom rnd(seed);
        const float s = seed % 2 ? 100.0f : 1e4f;
        Mesh mesh;
        for (int t = 0; t < 12; ++t) {
            const CVector3 a(rnd.Range(-s, s), rnd.Range(-s, s), 0), b(rnd.Range(-s, s), rnd.Range(-s, s), 0);
            CVector3 c(rnd.Range(-s, s), rnd.Range(-s, s), 0);
            if (t % 3 == 1) c = CVector3(b.x + 1e-3f * rnd.Range(-s, s), b.y + 1e-3f * rnd.Range(-s, s), 0);
            if (t % 3 == 2) c = CVector3(0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0);
            AddTriangle(mesh, rnd, a, b, c);
        }
        ExpectSame(mesh, 256, "across the grid, seed " + std::to_string(seed));
    }

    // Float spacing 1/16 at 1e6 and 2 at 3e7; cells of a few thousandths.
    for (const float origin : {1e6f, -3e7f}) {
        CRandom rnd(static_cast<uint32_t>(origin));
        const float step = std::fabs(origin) > 2e7f ? 2.0f : 0.0625f;
        const Mesh lattice = LatticeMesh(rnd, 6, 5, 1.0f, 0.2, 0.0);
        Mesh mesh;
        for (const CVector3& v : lattice)
            mesh.push_back(CVector3(origin + step * std::round(v.x - lattice[0].x), -0.5f * origin + step * std::round(v.y - lattice[0].y), 0));
        for (int32_t n : {256, 13}) ExpectSame(mesh, n, "far from the origin");
    }

    for (uint32_t seed = 1410; seed < 1413; ++seed) {
        CRandom rnd(seed);
        const float lo = rnd.Range(-20, 20), ext = seed % 2 ? rnd.Range(0.3f, 5) : rnd.Range(5, 500);
        const CVector3 f0(lo, lo, 0), f1(lo + ext, lo, 0), f2(lo + ext, lo + 1.5f * ext, 0), f3(lo, lo + 1.5f * ext, 0);
        const Mesh frame = {f0, f1, f2, f0, f2, f3};
        for (int32_t n : {256, 61}) {
            const SRefPath cells = RefBuildPath(frame, n);
            // Exactly on the corner half of the time, else up to three floats beside it.
            auto nudge = [&](float v) {
                for (int k = rnd.Chance(0.5) ? 0 : static_cast<int>(rnd.Int(7)) - 3; k != 0; k += k > 0 ? -1 : 1)
                    v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
                return v;
            };
            auto corner = [&](int i, int j) {
                i = std::max(0, std::min(n, i));
                j = std::max(0, std::min(n, j));
                return CVector3(nudge(static_cast<float>(i * static_cast<double>(cells.fCellW) + cells.fMinX)),
                                nudge(static_cast<float>(j * static_cast<double>(cells.fCellH) + cells.fMinY)), 0);
            };
            Mesh mesh = frame;
            for (int t = 0; t < 16; ++t) {
                const int i = static_cast<int>(rnd.Int(n + 1)), j = static_cast<int>(rnd.Int(n + 1));
                const CVector3 a = corner(i, j);
                CVector3 b = corner(i + static_cast<int>(rnd.Int(2 * n + 1)) - n, j + static_cast<int>(rnd.Int(2 * n + 1)) - n);
                if (t % 4 == 0) b = corner(i, j + static_cast<int>(rnd.Int(9)) - 4);  // along a cell border
                CVector3 c;
                if (t % 2) {
                    c = corner(i + static_cast<int>(rnd.Int(5)) - 2, j + static_cast<int>(rnd.Int(5)) - 2);
                } else {
                    // On or just beside the line of a and b, inside or beyond the segment.
                    const float u = rnd.Range(-1, 2), off = t % 3 ? 0.0f : std::pow(10.0f, -rnd.Range(1, 7));
                    c = CVector3(a.x + u * (b.x - a.x) + off * (a.y - b.y), a.y + u * (b.y - a.y) + off * (b.x - a.x), 0);
                }
                AddTriangle(mesh, rnd, a, b, c);
                if (rnd.Chance(0.5)) AddTriangle(mesh, rnd, b, a, CVector3(a.x + b.x - c.x, a.y + b.y - c.y, 0));
                if (rnd.Chance(0.2)) AddTriangle(mesh, rnd, a, b, c);
            }
            ExpectSame(mesh, n, "around cell corners, seed " + std::to_string(seed));
        }
    }
}

TEST_F(CompareTest, ClosedMeshesNaNInfinityAndTrailingVertices) {
    // A closed tetrahedron: no boundary, so the bounds stay at the float limits and the
    // cell sizes are not finite.
    const CVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(0, 0, 1);
    const Mesh tetra = {a, b, c, a, d, b, b, d, c, c, d, a};
    for (int32_t n : {1, 3}) ExpectSame(tetra, n, "closed");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CRandom rnd(11);
    Mesh base = LatticeMesh(rnd, 4, 4, 1.0f, 0.1, 0.1);
    {
        Mesh mesh = base;
        mesh.insert(mesh.end(), {CVector3(nan, 1, 0), CVector3(2, 2, 0), CVector3(3, 1, 0)});
        mesh.insert(mesh.end(), {CVector3(1, nan, 0), CVector3(nan, nan, 0), CVector3(3, 1, 0)});
        mesh.insert(mesh.end(), {CVector3(1, 1, nan), CVector3(2, 1, 0), CVector3(2, 2, 0)});
        for (int32_t n : {1, 5}) ExpectSame(mesh, n, "nan");
    }
    {
        Mesh mesh = base;
        mesh.insert(mesh.end(), {CVector3(inf, 1, 0), CVector3(2, 2, 0), CVector3(3, 1, 0)});
        for (int32_t n : {1, 5}) ExpectSame(mesh, n, "inf");
        mesh.insert(mesh.end(), {CVector3(-inf, -inf, 0), CVector3(2, 2, 0), CVector3(3, 1, 0)});
        ExpectSame(mesh, 4, "inf both");
    }
    {
        Mesh mesh = base;
        mesh.insert(mesh.end(), {CVector3(1e30f, 1, 0), CVector3(2, 2, 0), CVector3(3, 1, 0)});
        ExpectSame(mesh, 4, "huge");
    }
    {
        // Interior triangles (every edge shared, so the bounds do not see them) that are
        // huge or tiny beyond the proven range of the cell search, and long needles.
        Mesh mesh = base;
        const CVector3 h0(3e15f, 1, 0), h1(-3e15f, 2, 0), h2(0, 4e15f, 0);
        const CVector3 t0(1e-13f, 1e-13f, 0), t1(3e-13f, 1e-13f, 0), t2(1e-13f, 2e-13f, 0);
        for (int k = 0; k < 2; ++k) {
            mesh.insert(mesh.end(), {h0, h1, h2});
            mesh.insert(mesh.end(), {t0, t1, t2});
        }
        mesh.insert(mesh.end(), {CVector3(-40, -39, 0), CVector3(41, 42, 0), CVector3(41.001f, 42, 0)});
        for (int32_t n : {3, 17, 31}) ExpectSame(mesh, n, "beyond range");
    }
    {
        // All boundary x equal far from the origin: the margin vanishes, the cell width is 0.
        const Mesh mesh = {CVector3(1e8f, 0, 0), CVector3(1e8f, 1, 0), CVector3(1e8f, 2, 0)};
        for (int32_t n : {1, 3}) ExpectSame(mesh, n, "zero width");
    }
    for (int extra = 1; extra <= 2; ++extra) {
        Mesh mesh = base;
        for (int k = 0; k < extra; ++k) mesh.push_back(CVector3(100, 100, 0));
        ExpectSame(mesh, 3, "trailing");
    }
    ExpectSame(Mesh(), 2, "empty");
    ExpectSame(Mesh{a, b}, 2, "no whole triangle");
    ExpectSame(base, 0, "no grid");
}

// A lattice of quads in order, row after row (or column after column) as exporters write
// levels, with holes and the shared corners now and then moved around the edge tolerance.
Mesh OrderedLatticeMesh(CRandom& rnd, uint32_t nx, uint32_t ny, bool bColumns) {
    auto vertex = [&](uint32_t i, uint32_t j) {
        CVector3 v(0.5f * i, 0.5f * j, 0.25f * std::sin(0.7f * i + 0.3f * j));
        if (rnd.Chance(0.05)) {
            v.x += Jitter(rnd);
            v.y += Jitter(rnd);
        }
        return v;
    };
    Mesh mesh;
    for (uint32_t outer = 0; outer < (bColumns ? nx : ny); ++outer)
        for (uint32_t inner = 0; inner < (bColumns ? ny : nx); ++inner) {
            const uint32_t i = bColumns ? outer : inner, j = bColumns ? inner : outer;
            if (rnd.Chance(0.1)) continue;
            mesh.insert(mesh.end(), {vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1)});
            mesh.insert(mesh.end(), {vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
        }
    return mesh;
}

// Levels in row or column order: the edge pass splits them across that order, so that its
// slabs are runs of rows whose edges interleave with those among the split candidates.
// Against the straightforward build when small, and with one thread against many when large.
TEST_F(CompareTest, LevelsStoredRowByRowOrColumnByColumn) {
    for (const bool bColumns : {false, true}) {
        SCOPED_TRACE(bColumns ? "columns" : "rows");
        CRandom rnd(bColumns ? 91 : 90);
        ExpectSame(OrderedLatticeMesh(rnd, 14, 11, bColumns), 9, "small");

        const Mesh mesh = OrderedLatticeMesh(rnd, 150, 130, bColumns);
        CPathCreator creator;
        std::vector<uint8_t> single;
        for (uint32_t nThreads : {1u, 3u, 8u, 16u}) {
            SCOPED_TRACE("threads " + std::to_string(nThreads));
            SetPathBuildThreads(nThreads);
            std::unique_ptr<CPath> path(BuildPath(mesh, 64));
            creator.Write(Path("ordered.bpa").c_str(), path.get());
            const std::vector<uint8_t> bytes = ReadFile(Path("ordered.bpa"));
            if (nThreads == 1) {
                single = bytes;
                ASSERT_GT(single.size(), 1000000u);
            } else {
                ASSERT_EQ(bytes.size(), single.size());
                EXPECT_TRUE(bytes == single);
            }
        }
    }
}

// Levels too large for the straightforward build: the file is the same with one thread
// and with many, each pass split into ranges and the edge pass into slabs of its own.
TEST_F(CompareTest, ThreadCountDoesNotChangeTheFileOfALargeLevel) {
    CRandom rnd(77);
    Mesh mesh = LatticeMesh(rnd, 160, 140, 0.5f, 0.1, 0.3);
    // Edges of three triangles, degenerate shapes and coordinates that are not finite.
    for (size_t t = 0; t + 3 <= 3000; t += 3) mesh.insert(mesh.end(), {mesh[t], mesh[t + 1], mesh[t + 2]});
    const Mesh scatter = ScatterMesh(rnd, 400), pool = PoolMesh(rnd, 300);
    mesh.insert(mesh.end(), scatter.begin(), scatter.end());
    mesh.insert(mesh.end(), pool.begin(), pool.end());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    mesh.insert(mesh.end(), {CVector3(nan, 1, 0), CVector3(2, 2, 0), CVector3(3, 1, 0)});
    mesh.insert(mesh.end(), {CVector3(1, 1, std::numeric_limits<float>::infinity()), CVector3(2, 1, 0),
                             CVector3(2, 2, 0)});
    mesh.push_back(CVector3(5, 5, 0));  // a trailing vertex

    CPathCreator creator;
    std::vector<uint8_t> single;
    for (uint32_t nThreads : {1u, 2u, 5u, 16u}) {
        SCOPED_TRACE("threads " + std::to_string(nThreads));
        SetPathBuildThreads(nThreads);
        std::unique_ptr<CPath> path(BuildPath(mesh, 64));
        creator.Write(Path("large.bpa").c_str(), path.get());
        const std::vector<uint8_t> bytes = ReadFile(Path("large.bpa"));
        if (nThreads == 1) {
            single = bytes;
            ASSERT_GT(single.size(), 1000000u);
        } else {
            ASSERT_EQ(bytes.size(), single.size());
            EXPECT_TRUE(bytes == single);
        }
    }
}

}  // namespace
