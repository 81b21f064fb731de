// CPath: movement queries on the path data, and the segment helpers they use.
//
// The crossing and slide queries go through the grid and so work on a loaded path; the
// push-out, corner and list queries use the boundary-edge and point lists, which only a
// build fills.
#include <cmath>

#include "src/cpath.h"
#include "vorn/failreport.h"
#include "vorn/types3d/mathconst.h"

bool SegIntersect2D(const CLineSeg& a, const CLineSeg& b, CVector3& point) {
    const float denom = (b.m_vEnd.y - b.m_vStart.y) * (a.m_vEnd.x - a.m_vStart.x) -
                        (b.m_vEnd.x - b.m_vStart.x) * (a.m_vEnd.y - a.m_vStart.y);
    if (denom == 0) return false;
    const float ua = ((b.m_vEnd.x - b.m_vStart.x) * (a.m_vStart.y - b.m_vStart.y) -
                      (b.m_vEnd.y - b.m_vStart.y) * (a.m_vStart.x - b.m_vStart.x)) /
                     denom;
    const float ub = ((a.m_vEnd.x - a.m_vStart.x) * (a.m_vStart.y - b.m_vStart.y) -
                      (a.m_vEnd.y - a.m_vStart.y) * (a.m_vStart.x - b.m_vStart.x)) /
                     denom;
    if (ua < 0 || ua > 1 || ub < 0 || ub > 1) return false;
    point = a.m_vStart + (a.m_vEnd - a.m_vStart) * ua;
    return true;
}

bool CLineSeg::Intersects2D(const CLineSeg& other) const {
    CVector3 point;
    return SegIntersect2D(*this, other, point);
}

float PointSegmentDistance(const CVector3& p, const CLineSeg& seg, CVector3& foot) {
    const CVector3 d = seg.m_vEnd - seg.m_vStart;
    const float t = (p - seg.m_vStart).Dot(d) / d.LengthSq();
    // A zero-length segment (or a non-finite input) gives no parameter at all: like a
    // foot outside the segment, that is -1, not a NaN distance and foot.
    if (!(t >= 0 && t <= 1)) return -1.0f;
    foot = seg.m_vStart + d * t;
    return (foot - p).Length();
}

void ProjectOnto(const CVector3& v, const CVector3& d, CVector3& r) {
    // v is read before r is written, so that r may be v itself.
    const CVector3 vin = v;
    r = d;
    r.Normalize();
    r = r * vin.Dot(r);
}

namespace {

// Cell coordinate of a value, truncated toward zero, kept within 32 bits (NaN gives
// the lowest value, so that a range with it is empty or clamped).
int64_t TruncCell(float v) {
    if (std::isnan(v)) return INT32_MIN;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

bool CPath::FirstCrossedEdge(CVector3 pos, CVector3 move, CLineSeg& line, CVector3& point) const {
    const CVector3 end = pos + move;
    const CLineSeg seg(pos, end);
    if (!m_pCells || m_nGridSize <= 0) return false;
    const int64_t n = m_nGridSize;
    int64_t lowX = TruncCell((Min(pos.x, end.x) - m_vMin.x) / m_fCellWidth);
    int64_t lowY = TruncCell((Min(pos.y, end.y) - m_vMin.y) / m_fCellHeight);
    int64_t highX = TruncCell((Max(pos.x, end.x) - m_vMin.x) / m_fCellWidth);
    int64_t highY = TruncCell((Max(pos.y, end.y) - m_vMin.y) / m_fCellHeight);
    if (lowX < 0) lowX = 0;
    if (lowY < 0) lowY = 0;
    if (highX >= n) highX = n - 1;
    if (highY >= n) highY = n - 1;
    bool bFound = false;
    CLineSeg best;
    CVector3 bestPoint(0.0f, 0.0f, 0.0f);
    for (int64_t x = lowX; x <= highX; ++x) {
        for (int64_t y = lowY; y <= highY; ++y) {
            uint32_t count, first;
            GetCellEdges(static_cast<uint32_t>(x), static_cast<uint32_t>(y), count, first);
            for (uint64_t i = first; i < static_cast<uint64_t>(first) + count; ++i) {
                const SEdge& edge = m_arrGridEdges[static_cast<uint32_t>(i)];
                CVector3 hit;
                if (!SegIntersect2D(seg, edge.m_cSeg, hit)) continue;
                if (!bFound || IsNearer(pos, hit, bestPoint)) {
                    best = edge.m_cSeg;
                    bestPoint = hit;
                    bFound = true;
                }
            }
        }
    }
    if (bFound) {
        line = best;
        point = bestPoint;
    }
    return bFound;
}

bool CPath::IsNearer(const CVector3& p, const CVector3& a, const CVector3& b) {
    return (p - a).LengthSq() < (p - b).LengthSq();
}

void CPath::MakeHitRecord(const CLineSeg& edge, const CVector3& move, const CVector3& point, SHitInfo& record) {
    CVector3 n = (edge.m_vEnd - edge.m_vStart).Cross(CVector3(0.0f, 0.0f, 1.0f));
    n.z = 0.0f;
    n.Normalize();
    if (move.Dot(n) < 0) n = -n;
    record.m_vPoint = point;
    record.m_vNormal = n;
}

CVector3 CPath::SlideMove(const CVector3& pos, CVector3& move, SHitInfo* record) const {
    CLineSeg line;
    CVector3 hit;
    if (FirstCrossedEdge(pos, move, line, hit)) {
        CVector3 dir = move;
        dir.Normalize();
        if (record) MakeHitRecord(line, dir, hit, *record);
        CVector3 d = line.m_vEnd - line.m_vStart;
        d.Normalize();
        const CVector3 slide = d * d.Dot(move);
        CLineSeg line2;
        CVector3 hit2;
        if (FirstCrossedEdge(pos, slide, line2, hit2)) {
            if (record) MakeHitRecord(line2, dir, hit2, *record);
            move = CVector3(0.0f, 0.0f, 0.0f);
        } else {
            move = slide;
        }
    }
    float h = pos.z;
    HeightAt(pos + move, h);
    move.z = h - pos.z;
    return pos;
}

int32_t CPath::HeightAt(const CVector3& pos, float& height) const {
    // A stub: no ground height is computed. Whatever cell the position lies in, no
    // triangle is reported (-1) and the height is left as given.
    (void)pos;
    (void)height;
    return -1;
}

bool CPath::PushOutEdges(CVector3& p) const {
    CVector3 fix(0.0f, 0.0f, 0.0f);
    uint32_t count = 0;
    for (auto* node = m_lstEdges.Next(nullptr); node; node = m_lstEdges.Next(node)) {
        CVector3 q;
        const float d = PointSegmentDistance(p, node->m_Item->m_cSeg, q);
        if (0 < d && d < g_fPushOutDistance) {
            fix += (p - q) * ((g_fPushOutDistance - d) / d);
            ++count;
        }
    }
    if (count != 1) return false;
    p += fix;
    return true;
}

bool CPath::PushOutPoints(CVector3& p) const {
    for (auto* node = m_lstPoints.Next(nullptr); node; node = m_lstPoints.Next(node)) {
        const CVector3 q = node->m_Item;
        const float d = (p - q).Length();
        if (!(d < g_fPushOutDistance)) continue;
        // A position exactly on the point has no direction to move in: it stays.
        if (d > 0) p += (p - q) * ((g_fPushOutDistance - d) / d);
        PushOutEdges(p);
        return true;
    }
    return false;
}

bool CPath::PushOut(CVector3& p) const {
    if (PushOutEdges(p)) return true;
    return PushOutPoints(p);
}

bool CPath::FindCrossedEdge(const CLineSeg& segment, SEdge*& edge, CVector3& point) const {
    for (auto* node = m_lstEdges.Next(nullptr); node; node = m_lstEdges.Next(node)) {
        if (SegIntersect2D(segment, node->m_Item->m_cSeg, point)) {
            edge = node->m_Item;
            return true;
        }
    }
    return false;
}

bool CPath::FindNearPoint(const CLineSeg& segment, CVector3& point) const {
    for (auto* node = m_lstPoints.Next(nullptr); node; node = m_lstPoints.Next(node)) {
        CVector3 foot;
        const float d = PointSegmentDistance(node->m_Item, segment, foot);
        if (0 <= d && d < g_fPushOutDistance) {
            point = node->m_Item;
            return true;
        }
    }
    return false;
}

bool CPath::IsBlockedByCorner(const CLineSeg& segment) const {
    CVector3 corner;
    if (!FindNearPoint(segment, corner)) return false;
    CVector3 dirs[2];
    uint32_t found = 0;
    for (auto* node = m_lstEdges.Next(nullptr); node && found < 2; node = m_lstEdges.Next(node)) {
        const CLineSeg& e = node->m_Item->m_cSeg;
        if (e.m_vStart == corner)
            dirs[found++] = e.m_vEnd - e.m_vStart;
        else if (e.m_vEnd == corner)
            dirs[found++] = e.m_vStart - e.m_vEnd;
    }
    if (found < 2) return false;
    const CVector3 m = segment.m_vStart - segment.m_vEnd;
    return m.Dot(dirs[0]) >= 0 && m.Dot(dirs[1]) >= 0;
}

void CPath::ShortenMove(const CLineSeg& move, const CLineSeg& edge, CVector3& result) {
    const CVector3 v = move.m_vEnd - move.m_vStart;
    const float L = v.Length();
    CVector3 foot;
    const float d = PointSegmentDistance(move.m_vStart, edge, foot);
    if (L == 0 || d == 0) {
        // No move, or a start on the edge: nothing of the move is left.
        result = CVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    if (!(d > 0)) {
        // The edge is not beside the start (its foot lies outside it): no shortening.
        result = v;
        return;
    }
    result = v * ((L - L * g_fPushOutDistance / d) / L);
}

CPath* CPath::MergePath(const CPath& other) {
    const uint32_t nOther = other.m_nVertexCount;
    FailCheckMemory(m_nVertexCount <= UINT32_MAX - nOther);
    const uint32_t nTotal = m_nVertexCount + nOther;
    CVector3* merged = new CVector3[nTotal];
    for (uint32_t i = 0; i < m_nVertexCount; ++i) merged[i] = m_pVertices[i];
    for (uint32_t i = 0; i < nOther; ++i) merged[m_nVertexCount + i] = other.m_pVertices[i];
    delete[] m_pVertices;
    m_pVertices = merged;
    m_nVertexCount = nTotal;
    // Walking the other's lists from their heads while adding at this one's head: when
    // the other is this path, the walk sees only the nodes that were there before.
    for (auto* node = other.m_lstEdges.Next(nullptr); node; node = other.m_lstEdges.Next(node))
        m_lstEdges.AddHead(new SEdge(node->m_Item->m_cSeg, node->m_Item->m_bBoundary));
    for (auto* node = other.m_lstPoints.Next(nullptr); node; node = other.m_lstPoints.Next(node))
        m_lstPoints.AddHead(node->m_Item);
    return this;
}

bool SegmentTriangleHit(const CLineSeg& seg, const CVector3& a, const CVector3& b, const CVector3& c,
                        SHitInfo* out) {
    const CVector3 u = b - a, v = c - a;
    CVector3 n = u.Cross(v);
    n.Normalize();
    const CVector3 dir = seg.m_vEnd - seg.m_vStart;
    const float denom = n.Dot(dir);
    if (denom == 0) return false;
    const float r = n.Dot(a - seg.m_vStart) / denom;
    if (r < 0 || r > 1) return false;
    const CVector3 p = seg.m_vStart + dir * r;
    const CVector3 w = p - a;
    const float uv = u.Dot(v), wv = w.Dot(v), vv = v.Dot(v), wu = w.Dot(u), uu = u.Dot(u);
    const float den = uv * uv - uu * vv;
    const float s = (uv * wv - vv * wu) / den;
    if (s < 0) return false;
    const float t = (uv * wu - uu * wv) / den;
    if (t < 0) return false;
    if (s + t > 1) return false;
    if (out) *out = SHitInfo(p, n, -1.0f, 0);
    return true;
}

bool SegmentTriangleAngleHit(const CLineSeg& seg, CVector3& point, const CVector3& a, const CVector3& b,
                             const CVector3& c) {
    CVector3 n = (b - a).Cross(c - a);
    n.Normalize();
    const float offset = -n.Dot(a);
    const CVector3 dir = seg.m_vEnd - seg.m_vStart;
    const float denom = dir.Dot(n);
    if (std::fabs(denom) == 0) return false;
    const float r = -(n.Dot(seg.m_vStart) + offset) / denom;
    point = seg.m_vStart + dir * r;
    if (r < 0 || r > 1) return false;
    CVector3 da = a - point, db = b - point, dc = c - point;
    da.Normalize();
    db.Normalize();
    dc.Normalize();
    const float sum = std::acos(da.Dot(db)) + std::acos(db.Dot(dc)) + std::acos(dc.Dot(da));
    return std::fabs(sum - 2.0f * 3.1415927f) <= 0.0001f;
}
