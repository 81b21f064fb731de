/*
 * Builds path data by brute force and writes it as a path file. RefBuildPath keeps the edges that
 * no other triangle edge matches, derives the points and bounds from them, divides the bounds into
 * cells, and tests each cell against the kept edges and all triangles. Each stage reads what
 * earlier ones stored, so their order is fixed. The public cell tests use the same helpers as the
 * build. List order and rounding show in the result, so rearranging the arithmetic can change it.
 */
#include "tests/support/pathreference.h"

#include <cfloat>
#include <cmath>

#include "tests/support/tempdir.h"

namespace {

float Len(float x, float y, float z) {
    const float sq = x * x + y * y + z * z;
    return std::sqrt(sq);
}

float Dist(const CVector3& a, const CVector3& b) { return Len(a.x - b.x, a.y - b.y, a.z - b.z); }

bool SamePoint(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float sq = dx * dx + dy * dy + dz * dz;
    const float eps = 0.0001f;
    return sq < eps * eps;
}

// x * size + origin, exactly, rounded once to single precision.
float CellStart(uint32_t x, float size, float origin) {
    const __float128 v = static_cast<__float128>(x) * static_cast<__float128>(size) + static_cast<__float128>(origin);
    return static_cast<float>(v);
}

struct SRect {
    float x0, y0, x1, y1;
};

// The far sides are the rounded near sides plus the cell size, rounded again, so they can differ
// in the last bits from the near sides of the next cell.
SRect Rect(const SRefPath& p, uint32_t x, uint32_t y) {
    SRect r;
    r.x0 = CellStart(x, p.fCellW, p.fMinX);
    r.y0 = CellStart(y, p.fCellH, p.fMinY);
    r.x1 = r.x0 + p.fCellW;
    r.y1 = r.y0 + p.fCellH;
    return r;
}

// Tells from the signs of the corners' offsets along the normal whether the line through the point
// meets the rectangle. A zero at the first corner still counts as negative when the other three
// are negative; a zero at another corner makes the result true.
bool SideTest(float nx, float ny, float px, float py, const SRect& r) {
    const float cx[4] = {r.x0, r.x0, r.x1, r.x1};
    const float cy[4] = {r.y0, r.y1, r.y1, r.y0};
    float d[4];
    for (int i = 0; i < 4; ++i) {
        const float vx = cx[i] - px;
        const float vy = cy[i] - py;
        d[i] = nx * vx + ny * vy;
    }
    const bool allPositive = d[0] > 0 && d[1] > 0 && d[2] > 0 && d[3] > 0;
    const bool allNegative = d[0] <= 0 && d[1] < 0 && d[2] < 0 && d[3] < 0;
    return !(allPositive || allNegative);
}

bool EdgeRect(const SRefSeg& edge, const SRect& r) {
    const CVector3& s = edge.s;
    const CVector3& e = edge.e;
    // Rejects an edge whose bounding box lies strictly beyond one side; mere contact goes on.
    // Without this, the endless line through a distant edge could count as crossing the cell.
    if (r.x1 < s.x && r.x1 < e.x) return false;
    if (r.y1 < s.y && r.y1 < e.y) return false;
    if (r.x0 > s.x && r.x0 > e.x) return false;
    if (r.y0 > s.y && r.y0 > e.y) return false;
    const float nx = e.y - s.y;
    const float ny = s.x - e.x;
    // Both ends lie on the same line, so the two tests can differ only through rounding; both must
    // hold.
    return SideTest(nx, ny, s.x, s.y, r) && SideTest(nx, ny, e.x, e.y, r);
}

// The sign gives the point's side of the line from u to w, and 0 means on it. With u (0, 0), w (1,
// 0) and the point (0, 1) the result is 0 * 0 - 1 * 1 = -1.
float SideOf(float px, float py, const CVector3& u, const CVector3& w) {
    const float ex = w.x - u.x, ey = w.y - u.y;
    const float vx = px - u.x, vy = py - u.y;
    return ey * vx - ex * vy;
}

// Either winding is accepted, and a point on the border counts as inside.
bool InTriangle(float px, float py, const CVector3& a, const CVector3& b, const CVector3& c) {
    const float s1 = SideOf(px, py, a, b);
    const float s2 = SideOf(px, py, b, c);
    const float s3 = SideOf(px, py, c, a);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

bool TriangleRect(const CVector3& a, const CVector3& b, const CVector3& c, const SRect& r) {
    if (EdgeRect(SRefSeg{a, b}, r) || EdgeRect(SRefSeg{b, c}, r) || EdgeRect(SRefSeg{c, a}, r)) return true;
    // No edge reaches a cell that lies wholly within the triangle, so the cell's corners are
    // tested too.
    const float px[4] = {r.x0, r.x0, r.x1, r.x1};
    const float py[4] = {r.y0, r.y1, r.y0, r.y1};
    for (int i = 0; i < 4; ++i)
        if (InTriangle(px[i], py[i], a, b, c)) return true;
    return false;
}

struct SRefRecord {
    SRefSeg seg;
    uint8_t flag;
};

}  // namespace

// Direction does not matter, since neighbouring triangles of the same winding run along their
// shared edge in opposite directions.
bool RefEdgesEqual(const SRefSeg& a, const SRefSeg& b) {
    const float ss = Dist(a.s, b.s), ee = Dist(a.e, b.e), se = Dist(a.s, b.e), es = Dist(a.e, b.s);
    const float t = 0.0001f;
    return (ss < t && ee < t) || (se < t && es < t);
}

bool RefEdgeTouchesCell(const SRefPath& path, const SRefSeg& edge, uint32_t x, uint32_t y) {
    return EdgeRect(edge, Rect(path, x, y));
}

bool RefTriangleTouchesCell(const SRefPath& path, const CVector3& a, const CVector3& b, const CVector3& c,
                            uint32_t x, uint32_t y) {
    return TriangleRect(a, b, c, Rect(path, x, y));
}

SRefPath RefBuildPath(const std::vector<CVector3>& aVertices, int32_t nN) {
    SRefPath p;
    p.aVertices = aVertices;
    p.nN = nN;
    const uint32_t V = static_cast<uint32_t>(aVertices.size());

    // Edge list, head first.
    std::vector<SRefRecord> list;
    // Vertices left over after the last whole triangle are ignored, here and in the grid.
    for (uint32_t t = 0; t < V / 3; ++t) {
        const CVector3& A = aVertices[3 * t];
        const CVector3& B = aVertices[3 * t + 1];
        const CVector3& C = aVertices[3 * t + 2];
        const SRefSeg segs[3] = {{A, B}, {B, C}, {C, A}};
        for (const SRefSeg& seg : segs) {
            bool found = false;
            for (SRefRecord& r : list) {
                if (RefEdgesEqual(r.seg, seg)) {
                    // The record stays in the list with its flag cleared, so a third copy of the
                    // edge finds it and is dropped as well.
                    r.flag = 0;
                    found = true;
                    break;
                }
            }
            // New edges go to the front: a lone triangle A, B, C gives the list CA, BC, AB.
            if (!found) list.insert(list.begin(), SRefRecord{seg, 1});
        }
    }
    for (const SRefRecord& r : list)
        if (r.flag) p.aEdges.push_back(r.seg);

    // Points.
    for (const SRefSeg& e : p.aEdges) {
        bool startFound = false, endFound = false;
        for (const CVector3& q : p.aPoints) {
            if (SamePoint(e.s, q)) startFound = true;
            if (SamePoint(e.e, q)) endFound = true;
        }
        // The end is inserted after the start and so lands before it. The edges CA, BC, AB give
        // first A, C and then B, A, C.
        if (!startFound) p.aPoints.insert(p.aPoints.begin(), e.s);
        if (!endFound) p.aPoints.insert(p.aPoints.begin(), e.e);
    }

    // Bounds.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const SRefSeg& e : p.aEdges) {
        for (const CVector3* v : {&e.s, &e.e}) {
            if (v->x < minX) minX = v->x;
            if (v->x > maxX) maxX = v->x;
            if (v->y < minY) minY = v->y;
            if (v->y > maxY) maxY = v->y;
        }
    }
    // The margin is the single-precision 0.1 widened to double, and each sum is rounded to single
    // only when stored. Working in single precision throughout could change the last bit of a
    // bound.
    const double margin = 0.1f;
    p.fMinX = static_cast<float>(static_cast<double>(minX) - margin);
    p.fMinY = static_cast<float>(static_cast<double>(minY) - margin);
    p.fMaxX = static_cast<float>(static_cast<double>(maxX) + margin);
    p.fMaxY = static_cast<float>(static_cast<double>(maxY) + margin);

    // Grid.
    const uint32_t N = static_cast<uint32_t>(nN);
    p.fCellW = (p.fMaxX - p.fMinX) / static_cast<float>(N);
    p.fCellH = (p.fMaxY - p.fMinY) / static_cast<float>(N);
    p.aFirst.assign(static_cast<size_t>(N) * N, 0);
    p.aCount.assign(static_cast<size_t>(N) * N, 0);
    p.aCellTris.assign(static_cast<size_t>(N) * N, {});
    uint32_t running = 0;
    // The outer loop runs over x while the index is y * N + x. With N = 2 the cells are visited as
    // 0, 2, 1, 3, and aFirst grows in that order, not by index.
    for (uint32_t x = 0; x < N; ++x) {
        for (uint32_t y = 0; y < N; ++y) {
            const uint32_t c = y * N + x;
            p.aFirst[c] = running;
            p.aCount[c] = 0;
            // The cell's rectangle, once for all its tests.
            const SRect r = Rect(p, x, y);
            for (const SRefSeg& e : p.aEdges) {
                if (EdgeRect(e, r)) {
                    // An edge that touches several cells is stored once for each, so every cell's
                    // edges are one unbroken run.
                    p.aGridEdges.push_back(e);
                    ++p.aCount[c];
                    ++running;
                }
            }
            for (uint32_t t = 0; t + 2 < V; t += 3) {
                if (TriangleRect(aVertices[t], aVertices[t + 1], aVertices[t + 2], r))
                    p.aCellTris[c].push_back(static_cast<int32_t>(t));
            }
        }
    }
    return p;
}

std::vector<uint8_t> RefPathFileBytes(const SRefPath& p) {
    CByteWriter out;
    auto vec = [&](const CVector3& v) { out.F32(v.x).F32(v.y).F32(v.z); };
    out.U32(102);
    out.F32(p.fMinX).F32(p.fMinY).F32(p.fMaxX).F32(p.fMaxY);
    out.I32(p.nN);
    out.F32(p.fCellW).F32(p.fCellH);
    out.U32(static_cast<uint32_t>(p.aVertices.size()));
    for (const CVector3& v : p.aVertices) vec(v);
    out.U32(static_cast<uint32_t>(p.aGridEdges.size()));
    for (const SRefSeg& e : p.aGridEdges) {
        vec(e.s);
        vec(e.e);
        out.U8(1);
    }
    // Cells go out by rising index although their edges lie in visit order; the first index links
    // the two.
    for (size_t c = 0; c < p.aCount.size(); ++c) out.U32(p.aCount[c]).U32(p.aFirst[c]);
    for (const auto& tris : p.aCellTris) {
        out.U32(static_cast<uint32_t>(tris.size()));
        for (int32_t t : tris) out.I32(t);
    }
    out.U32(102);
    return out.Data();
}
