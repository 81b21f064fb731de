// CPath: construction, vertices, and the boundary and point passes of the build.
//
// The edge pass keeps the rule of the one-edge-at-a-time AddEdge (an edge equal to a
// stored one clears the flag of the newest such record and adds nothing) but finds the
// candidates through a hash of edge midpoints instead of walking every stored edge.
// The point pass does the same for the end points of the boundary.
#include "src/cpath.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "vorn/failreport.h"

float g_fPushOutDistance = 1.0f * 0.02f;

bool EdgesEqual(const CLineSeg& a, const CLineSeg& b) {
    const float fLimit = 0.0001f;
    const float fSS = (a.m_vStart - b.m_vStart).Length();
    const float fEE = (a.m_vEnd - b.m_vEnd).Length();
    const float fSE = (a.m_vStart - b.m_vEnd).Length();
    const float fES = (a.m_vEnd - b.m_vStart).Length();
    return (fSS < fLimit && fEE < fLimit) || (fSE < fLimit && fES < fLimit);
}

CPath::CPath()
    : m_pVertices(nullptr),
      m_nVertexCount(0),
      m_vMin(0.0f, 0.0f),
      m_vMax(0.0f, 0.0f),
      m_nGridSize(0),
      m_fCellWidth(0.0f),
      m_fCellHeight(0.0f),
      m_arrGridEdges(5),
      m_pCells(nullptr),
      m_pCellTriangles(nullptr) {}

CPath::~CPath() {
    delete[] m_pCellTriangles;
    m_pCellTriangles = nullptr;
    delete[] m_pCells;
    m_pCells = nullptr;
    delete[] m_pVertices;
    m_pVertices = nullptr;
    m_lstPoints.RemoveAll();
    while (m_lstEdges.m_pHead) {
        delete m_lstEdges.m_pHead->m_Item;
        m_lstEdges.RemoveHead();
    }
    m_arrGridEdges.Clear();
}

void CPath::AllocVertices(uint32_t n) {
    delete[] m_pVertices;
    m_pVertices = new CVector3[n];
    m_nVertexCount = n;
}

void CPath::SetVertex(uint32_t i, const CVector3& v) {
    FailCheckIndex(i < m_nVertexCount);
    m_pVertices[i] = v;
}

void CPath::AddEdge(CSimpleList<SEdge*>& list, const CVector3& a, const CVector3& b) {
    const CLineSeg seg(a, b);
    for (auto* node = list.Next(nullptr); node; node = list.Next(node)) {
        if (EdgesEqual(node->m_Item->m_cSeg, seg)) {
            node->m_Item->m_bBoundary = 0;
            return;
        }
    }
    SEdge* edge = new SEdge(seg, 1);
    list.AddHead(edge);
}

void CPath::RemoveSharedEdges(CSimpleList<SEdge*>& list) {
    auto* prev = static_cast<SSimpleListNode<SEdge*>*>(nullptr);
    auto* node = list.Next(nullptr);
    while (node) {
        auto* next = list.Next(node);
        if (node->m_Item->m_bBoundary == 0) {
            delete node->m_Item;
            list.RemoveAfter(prev);
        } else {
            prev = node;
        }
        node = next;
    }
}

void CPath::Build() {
    BuildBoundary();
    CollectPoints();
    BuildGrid();
}

namespace {

const uint32_t kNone = 0xFFFFFFFFu;

// Two shapes closer than this (0.0001 with the rounding of float lengths and of the
// double midpoints on top) must meet in the probed hash cells.
const double kProbeMargin = 1.1e-4;
// Beyond this magnitude a coordinate does not take part in the hash: the cell index and
// its fraction would lose the precision that the probing relies on.
const double kHashLimit = 68719476736.0;  // 2^36

bool Finite(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A spatial hash over 3-D positions with cells of a fixed size: every stored item sits in
// the chain of its cell's bucket, newest first. Lookups visit the buckets of every cell
// that a position within kProbeMargin of the query can fall into.
class CProbeHash {
public:
    CProbeHash(uint64_t nItems, double fCell) : m_fInvCell(1.0 / fCell) {
        uint64_t size = 16;
        while (size < 2 * nItems) size <<= 1;
        m_aHeads.assign(size, kNone);
        m_nMask = size - 1;
        m_aNext.reserve(nItems);
    }

    // Buckets to visit for a position; returns their number (at most 64).
    uint32_t Probe(const double* pos, uint64_t* buckets) const {
        int64_t axis[3][4];
        uint32_t count[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t n = 0;
            const double mag = std::fabs(pos[k]);
            // Near the hash limit a position within the margin may fall on either side.
            if (!(mag <= kHashLimit - 1.0)) axis[k][n++] = INT64_MIN;
            if (mag <= kHashLimit + 1.0) {
                const double f = pos[k] * m_fInvCell;
                const double fl = std::floor(f);
                const double frac = f - fl;
                const double margin = (kProbeMargin + mag * 1e-15) * m_fInvCell;
                const int64_t c = static_cast<int64_t>(fl);
                if (frac < margin) axis[k][n++] = c - 1;
                axis[k][n++] = c;
                if (frac > 1.0 - margin) axis[k][n++] = c + 1;
            }
            count[k] = n;
        }
        uint32_t n = 0;
        for (uint32_t i = 0; i < count[0]; ++i)
            for (uint32_t j = 0; j < count[1]; ++j)
                for (uint32_t l = 0; l < count[2]; ++l) {
                    const uint64_t b = Bucket(axis[0][i], axis[1][j], axis[2][l]);
                    bool seen = false;
                    for (uint32_t q = 0; q < n; ++q) seen |= buckets[q] == b;
                    if (!seen) buckets[n++] = b;
                }
        return n;
    }

    // The bucket of the cell that holds a position.
    uint64_t Home(const double* pos) const {
        int64_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::fabs(pos[k]) <= kHashLimit ? static_cast<int64_t>(std::floor(pos[k] * m_fInvCell))
                                                   : INT64_MIN;
        return Bucket(c[0], c[1], c[2]);
    }

    uint32_t Head(uint64_t bucket) const { return m_aHeads[bucket]; }
    uint32_t Next(uint32_t item) const { return m_aNext[item]; }

    // Item ids are given in increasing order, one per call.
    void Insert(uint32_t item, uint64_t bucket) {
        if (m_aNext.size() <= item) m_aNext.resize(static_cast<size_t>(item) + 1, kNone);
        m_aNext[item] = m_aHeads[bucket];
        m_aHeads[bucket] = item;
    }

private:
    // Neighbouring cells go to neighbouring buckets (a level is mostly walked in mesh
    // order, so the table is read where it was read last); far cells may share a bucket,
    // which only adds candidates.
    uint64_t Bucket(int64_t x, int64_t y, int64_t z) const {
        const uint64_t h = static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * 4099u +
                           static_cast<uint64_t>(z) * 16785407u;
        return (h ^ (h >> 29)) & m_nMask;
    }

    double m_fInvCell;
    uint64_t m_nMask;
    std::vector<uint32_t> m_aHeads;
    std::vector<uint32_t> m_aNext;
};

// Hash cell size for segments: about their mean length, taken from a sample of about 4096
// of the n segments spread evenly over them (segment(i) gives segment i; those with a NaN
// or infinite end are left out), and never so small that a probe reaches past the
// neighbouring cells.
template <class F>
double HashCellSize(uint64_t n, F&& segment) {
    double fSum = 0;
    uint64_t nSampled = 0;
    const uint64_t nStride = n / 4096 + 1;
    for (uint64_t i = 0; i < n; i += nStride) {
        const CLineSeg seg = segment(i);
        const CVector3& a = seg.m_vStart;
        const CVector3& b = seg.m_vEnd;
        if (!Finite(a) || !Finite(b)) continue;
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y,
                     dz = static_cast<double>(b.z) - a.z;
        fSum += std::sqrt(dx * dx + dy * dy + dz * dz);
        ++nSampled;
    }
    double f = nSampled ? fSum / static_cast<double>(nSampled) : 0.0;
    if (!(f >= 0.01)) f = 0.01;
    if (f > 1e6) f = 1e6;
    return f;
}

// Edge j of a triangle list is edge j % 3 of triangle j / 3: (A, B), (B, C), (C, A).
uint32_t EdgeStart(uint32_t j) { return j; }
uint32_t EdgeEnd(uint32_t j) { return j % 3 == 2 ? j - 2 : j + 1; }

// The records of the edge pass of AddEdge, in the order of first appearance: the edge
// that made each record, and its flag, which a later equal edge clears.
struct SEdgeRecords {
    std::vector<uint32_t> m_aEdge;
    std::vector<uint8_t> m_aFlag;
};

// The newest record among the candidates of the probed buckets that is equal to the edge
// (a, b) with midpoint mid, or kNone.
uint32_t FindEqualRecord(const CProbeHash& hash, const SEdgeRecords& records, const CVector3* v, const CVector3& a,
                         const CVector3& b, const double* mid) {
    const CLineSeg seg(a, b);
    uint64_t buckets[64];
    uint32_t nBest = kNone;
    const uint32_t nProbes = hash.Probe(mid, buckets);
    for (uint32_t p = 0; p < nProbes; ++p) {
        for (uint32_t r = hash.Head(buckets[p]); r != kNone; r = hash.Next(r)) {
            if (nBest != kNone && r < nBest) break;  // older than the best already found
            const uint32_t e = records.m_aEdge[r];
            const CVector3& rs = v[EdgeStart(e)];
            // Either pairing needs its x difference below 0.0001 (a length of 0.001 or
            // more in x alone is far beyond the tolerance): a cheap first rejection.
            if (!(std::fabs(rs.x - a.x) < 1e-3f) && !(std::fabs(rs.x - b.x) < 1e-3f)) continue;
            if (EdgesEqual(CLineSeg(rs, v[EdgeEnd(e)]), seg)) {
                nBest = r;
                break;
            }
        }
    }
    return nBest;
}

// The edge pass over the nEdges edges of the triangle list v.
void MatchEdges(const CVector3* v, uint64_t nEdges, SEdgeRecords& records) {
    CProbeHash hash(nEdges, HashCellSize(nEdges, [&](uint64_t j) {
                        return CLineSeg(v[EdgeStart(static_cast<uint32_t>(j))], v[EdgeEnd(static_cast<uint32_t>(j))]);
                    }));
    records.m_aEdge.reserve(static_cast<size_t>(nEdges));
    records.m_aFlag.reserve(static_cast<size_t>(nEdges));
    for (uint64_t jj = 0; jj < nEdges; ++jj) {
        const uint32_t j = static_cast<uint32_t>(jj);
        const CVector3& a = v[EdgeStart(j)];
        const CVector3& b = v[EdgeEnd(j)];
        const uint32_t nRecord = static_cast<uint32_t>(records.m_aEdge.size());
        if (!Finite(a) || !Finite(b)) {
            // An edge with a NaN or infinite coordinate equals no edge.
            records.m_aEdge.push_back(j);
            records.m_aFlag.push_back(1);
            continue;
        }
        const double mid[3] = {(static_cast<double>(a.x) + b.x) * 0.5, (static_cast<double>(a.y) + b.y) * 0.5,
                               (static_cast<double>(a.z) + b.z) * 0.5};
        const uint32_t nEqual = FindEqualRecord(hash, records, v, a, b, mid);
        if (nEqual != kNone) {
            records.m_aFlag[nEqual] = 0;
        } else {
            records.m_aEdge.push_back(j);
            records.m_aFlag.push_back(1);
            hash.Insert(nRecord, hash.Home(mid));
        }
    }
}

}  // namespace

void CPath::BuildBoundary() {
    SEdgeRecords records;
    MatchEdges(m_pVertices, static_cast<uint64_t>(m_nVertexCount / 3) * 3, records);

    // The list holds the remaining records newest first.
    for (size_t r = 0; r < records.m_aEdge.size(); ++r) {
        if (!records.m_aFlag[r]) continue;
        const uint32_t e = records.m_aEdge[r];
        SEdge* edge = new SEdge(CLineSeg(m_pVertices[EdgeStart(e)], m_pVertices[EdgeEnd(e)]), 1);
        m_lstEdges.AddHead(edge);
    }
}

void CPath::CollectPoints() {
    // End points in list order: the start, then the end of each boundary edge.
    std::vector<CVector3> aEnds;
    aEnds.reserve(static_cast<size_t>(m_lstEdges.Count()) * 2);
    for (auto* node = m_lstEdges.Next(nullptr); node; node = m_lstEdges.Next(node)) {
        aEnds.push_back(node->m_Item->m_cSeg.m_vStart);
        aEnds.push_back(node->m_Item->m_cSeg.m_vEnd);
    }

    // Points already in the list before this pass count as found too.
    std::vector<CVector3> aPoints;
    for (auto* node = m_lstPoints.Next(nullptr); node; node = m_lstPoints.Next(node))
        aPoints.push_back(node->m_Item);
    const size_t nOld = aPoints.size();

    CProbeHash hash(aEnds.size() + nOld, HashCellSize(aEnds.size() / 2, [&](uint64_t i) {
                        return CLineSeg(aEnds[2 * i], aEnds[2 * i + 1]);
                    }));
    auto position = [](const CVector3& p, double* pos) {
        pos[0] = p.x;
        pos[1] = p.y;
        pos[2] = p.z;
    };
    auto insert = [&](uint32_t id) {
        const CVector3& p = aPoints[id];
        if (!Finite(p)) return;  // equal to nothing
        double pos[3];
        position(p, pos);
        hash.Insert(id, hash.Home(pos));
    };
    for (uint32_t i = 0; i < nOld; ++i) insert(i);

    uint64_t buckets[64];
    auto found = [&](const CVector3& q) {
        if (!Finite(q)) return false;
        double pos[3];
        position(q, pos);
        const uint32_t n = hash.Probe(pos, buckets);
        for (uint32_t p = 0; p < n; ++p)
            for (uint32_t r = hash.Head(buckets[p]); r != kNone; r = hash.Next(r))
                if (aPoints[r] == q) return true;
        return false;
    };

    for (size_t i = 0; i < aEnds.size(); i += 2) {
        const bool bStart = found(aEnds[i]);
        const bool bEnd = found(aEnds[i + 1]);
        if (!bStart) {
            aPoints.push_back(aEnds[i]);
            insert(static_cast<uint32_t>(aPoints.size() - 1));
        }
        if (!bEnd) {
            aPoints.push_back(aEnds[i + 1]);
            insert(static_cast<uint32_t>(aPoints.size() - 1));
        }
    }
    for (size_t i = nOld; i < aPoints.size(); ++i) m_lstPoints.AddHead(aPoints[i]);
}

void CPath::ComputeBounds() {
    m_vMin = CVector2(FLT_MAX, FLT_MAX);
    m_vMax = CVector2(-FLT_MAX, -FLT_MAX);
    auto take = [this](const CVector3& p) {
        if (p.x < m_vMin.x) m_vMin.x = p.x;
        if (p.x > m_vMax.x) m_vMax.x = p.x;
        if (p.y < m_vMin.y) m_vMin.y = p.y;
        if (p.y > m_vMax.y) m_vMax.y = p.y;
    };
    for (auto* node = m_lstEdges.Next(nullptr); node; node = m_lstEdges.Next(node)) {
        take(node->m_Item->m_cSeg.m_vStart);
        take(node->m_Item->m_cSeg.m_vEnd);
    }
    const double fMargin = 0.1f;
    m_vMin.x = static_cast<float>(m_vMin.x - fMargin);
    m_vMin.y = static_cast<float>(m_vMin.y - fMargin);
    m_vMax.x = static_cast<float>(m_vMax.x + fMargin);
    m_vMax.y = static_cast<float>(m_vMax.y + fMargin);
}
