// CPath: construction, vertices, and the boundary and point passes of the build.
//
// The edge pass keeps the rule of the one-edge-at-a-time AddEdge (an edge equal to a
// stored one clears the flag of the newest such record and adds nothing) but finds the
// candidates through a hash of edge midpoints instead of walking every stored edge, and
// splits the edges into slabs that the build's threads match at the same time (see
// CEdgeSlabs). The point pass does the same for the end points of the boundary.
#include "src/cpath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "src/cpathworkers.h"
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
    // The points are collected while the grid is made, on the same threads.
    BuildGrid(true);
}

namespace {

const uint32_t kNone = 0xFFFFFFFFu;

// Two shapes closer than this (0.0001 with the rounding of float lengths and of the
// double midpoints on top) must meet in the probed hash cells.
const double kProbeMargin = 1.1e-4;
// Beyond this magnitude a coordinate does not take part in the hash: the cell index and
// its fraction would lose the precision that the probing relies on.
const double kHashLimit = 68719476736.0;  // 2^36

// x - x is 0 for a finite x and NaN for NaN and the infinities, and a NaN stays in a sum.
bool Finite(const CVector3& v) { return (v.x - v.x) + (v.y - v.y) + (v.z - v.z) == 0.0f; }

// A spatial hash over 3-D positions with cells of a fixed size: every stored item sits in
// the chain of its cell's bucket, newest first. Lookups visit the buckets of every cell
// that a position within kProbeMargin of the query can fall into.
class CProbeHash {
public:
    CProbeHash(uint64_t nItems, double fCell)
        : m_fInvCell(1.0 / fCell),
          m_fInsideMargin((kProbeMargin + kHashLimit * 1e-15) * m_fInvCell),
          m_fInsideLimit(1.0 - m_fInsideMargin) {
        uint64_t size = 16;
        while (size < nItems) size <<= 1;
        m_aHeads.assign(size, kNone);
        m_nMask = size - 1;
        m_pNext.reset(new uint32_t[nItems ? nItems : 1]);
    }

    // Buckets to visit for a position; returns their number (at most 64) and puts the
    // bucket of the cell that holds the position into home.
    uint32_t Probe(const double* pos, uint64_t* buckets, uint64_t& home) const {
        // Mostly the position lies well inside its cell on every axis: that cell's bucket
        // is the only one.
        if (InsideBucket(pos, home)) {
            buckets[0] = home;
            return 1;
        }
        home = Home(pos);
        return ProbeAll(pos, buckets);
    }

    // True, with the bucket of its cell, when a position lies well inside the cell on
    // every axis: by a margin that is that of the largest magnitude (so inside by it is
    // inside by the position's own), and within the magnitude that takes part in the hash.
    bool InsideBucket(const double* pos, uint64_t& home) const {
        int64_t c[3];
        const bool bX = Inside(pos[0], c[0]), bY = Inside(pos[1], c[1]), bZ = Inside(pos[2], c[2]);
        home = Bucket(c[0], c[1], c[2]);
        return bX & bY & bZ;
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
    uint32_t Next(uint32_t item) const { return m_pNext[item]; }

    // Item ids are below the number of items that the hash was made for, each given once,
    // in increasing order.
    void Insert(uint32_t item, uint64_t bucket) {
        m_pNext[item] = m_aHeads[bucket];
        m_aHeads[bucket] = item;
    }

private:
    // The cell of a coordinate for InsideBucket (0 for one beyond the hash), and whether it
    // lies well inside. Without branches: which way the tests go is anyone's guess.
    bool Inside(double p, int64_t& c) const {
        const bool bHashed = std::fabs(p) <= kHashLimit - 1.0;
        // The floor by truncation (|f| stays far below 2^62 here): d, exact, is the part
        // after the point when f is not negative and that minus 1 when it is, so |d| is the
        // distance from the cell's lower border or from its upper one.
        const double f = (bHashed ? p : 0.0) * m_fInvCell;
        const int64_t t = static_cast<int64_t>(f);
        const double d = f - static_cast<double>(t);
        c = t - (d < 0.0);
        const double fromBorder = std::fabs(d);
        return bHashed & (fromBorder >= m_fInsideMargin) & (fromBorder <= m_fInsideLimit);
    }

    // Every cell that a position within the margin can fall into, on each axis the cell
    // and the neighbour on a side that the margin reaches.
    uint32_t ProbeAll(const double* pos, uint64_t* buckets) const {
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

    // Neighbouring cells go to neighbouring buckets (a level is mostly walked in mesh
    // order, so the table is read where it was read last); far cells may share a bucket,
    // which only adds candidates.
    uint64_t Bucket(int64_t x, int64_t y, int64_t z) const {
        const uint64_t h = static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * 4099u +
                           static_cast<uint64_t>(z) * 16785407u;
        return (h ^ (h >> 29)) & m_nMask;
    }

    double m_fInvCell;
    double m_fInsideMargin, m_fInsideLimit;
    uint64_t m_nMask;
    std::vector<uint32_t> m_aHeads;
    std::unique_ptr<uint32_t[]> m_pNext;  // set for the items inserted only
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
// that made each record with the xy of its ends (for a first rejection that reads no
// vertex), and its flag, which a later equal edge clears.
struct SEdgeRecord {
    uint32_t m_nEdge;
    float m_fSX, m_fSY, m_fEX, m_fEY;
    uint32_t m_nFlag;
};

// Both coordinates of two ends within 0.001 of each other in float: two ends that do not
// pass are 0.001 or more apart, far beyond the tolerance of EdgesEqual.
inline bool Near(float ax, float ay, float bx, float by) {
    return std::fabs(ax - bx) < 1e-3f && std::fabs(ay - by) < 1e-3f;
}

inline bool SameValue(const CVector3& p, const CVector3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

// EdgesEqual for two edges with finite ends: ends of the same value (mostly the case) are
// at distance 0.
inline bool FiniteEdgesEqual(const CVector3& rs, const CVector3& re, const CVector3& a, const CVector3& b) {
    if ((SameValue(rs, a) && SameValue(re, b)) || (SameValue(rs, b) && SameValue(re, a))) return true;
    return EdgesEqual(CLineSeg(rs, re), CLineSeg(a, b));
}

// The newest record among the candidates of the probed buckets that is equal to the edge
// (a, b), or kNone; buckets and nProbes are the probe of its midpoint.
uint32_t FindEqualRecord(const CProbeHash& hash, const SEdgeRecord* records, const CVector3* v, const CVector3& a,
                         const CVector3& b, const uint64_t* buckets, uint32_t nProbes) {
    uint32_t nBest = kNone;
    for (uint32_t p = 0; p < nProbes; ++p) {
        for (uint32_t r = hash.Head(buckets[p]); r != kNone; r = hash.Next(r)) {
            if (nBest != kNone && r < nBest) break;  // older than the best already found
            const SEdgeRecord& rec = records[r];
            if (!(Near(rec.m_fSX, rec.m_fSY, a.x, a.y) && Near(rec.m_fEX, rec.m_fEY, b.x, b.y)) &&
                !(Near(rec.m_fSX, rec.m_fSY, b.x, b.y) && Near(rec.m_fEX, rec.m_fEY, a.x, a.y)))
                continue;
            const uint32_t e = rec.m_nEdge;
            if (FiniteEdgesEqual(v[EdgeStart(e)], v[EdgeEnd(e)], a, b)) {
                nBest = r;
                break;
            }
        }
    }
    return nBest;
}

bool FiniteEdge(const CVector3* v, uint32_t j) {
    return Finite(v[EdgeStart(j)]) && Finite(v[EdgeEnd(j)]);
}

// The edge pass over nEdges edges of the triangle list v, which forEach(visit) gives one
// by one in increasing order: appends to aKept, in increasing order, every edge that made
// a record no later edge was equal to. An edge with a NaN or infinite end equals no edge;
// with bFinite unset it may come and is kept, else none does.
template <class F>
void MatchEdges(const CVector3* v, size_t nEdges, F&& forEach, bool bFinite, double fCell,
                std::vector<uint32_t>& aKept) {
    CProbeHash hash(nEdges, fCell);
    // Set as they are made (at most one per edge).
    std::unique_ptr<SEdgeRecord[]> pRecords(new SEdgeRecord[nEdges ? nEdges : 1]);
    SEdgeRecord* aRecords = pRecords.get();
    uint32_t nRecords = 0;
    uint64_t buckets[64];
    forEach([&](uint32_t j) {
        const CVector3& a = v[EdgeStart(j)];
        const CVector3& b = v[EdgeEnd(j)];
        if (!bFinite && !FiniteEdge(v, j)) {
            // A record that nothing finds.
            aRecords[nRecords++] = SEdgeRecord{j, a.x, a.y, b.x, b.y, 1};
            return;
        }
        const double mid[3] = {(static_cast<double>(a.x) + b.x) * 0.5, (static_cast<double>(a.y) + b.y) * 0.5,
                               (static_cast<double>(a.z) + b.z) * 0.5};
        uint64_t home;
        const uint32_t nProbes = hash.Probe(mid, buckets, home);
        const uint32_t nEqual = FindEqualRecord(hash, aRecords, v, a, b, buckets, nProbes);
        if (nEqual != kNone) {
            aRecords[nEqual].m_nFlag = 0;
        } else {
            hash.Insert(nRecords, home);
            aRecords[nRecords++] = SEdgeRecord{j, a.x, a.y, b.x, b.y, 1};
        }
    });
    for (uint32_t r = 0; r < nRecords; ++r)
        if (aRecords[r].m_nFlag) aKept.push_back(aRecords[r].m_nEdge);
}

// The axis of the slabs: x or y.
typedef float CVector3::*SlabAxis;

double Mid(const CVector3* v, uint32_t j, SlabAxis axis) {
    return (static_cast<double>(v[EdgeStart(j)].*axis) + v[EdgeEnd(j)].*axis) * 0.5;
}

// How far apart on an axis the midpoints of two equal edges can be (see kProbeMargin).
double MidMargin(double x) {
    return kProbeMargin + std::fabs(x) * 1e-15;
}

// The edge pass splits the finite edges into slabs along x or y, at values that no
// midpoint comes within MidMargin of, so that two equal edges always fall into one slab.
// Each slab is then matched on its own in edge order: an edge's records and the edges
// equal to them all lie in its slab, so every slab decides as one pass over all edges
// would, and the result does not depend on how many slabs there are. The axis is the one
// along which the edges move least from one to the next, so that a slab's edges lie
// together in the triangle list (a level stored row by row makes its slabs of rows).
class CEdgeSlabs {
public:
    // Split values are sought near the quantiles of the midpoints, nSlabs - 1 of them.
    // With one slab there is nothing to split: MatchEdges takes all edges in order.
    CEdgeSlabs(const CVector3* v, uint32_t nEdges, uint32_t nSlabs, double fCell) {
        if (nSlabs < 2) {
            m_aSlabGap = {0, 1};
            m_aSlabSize = {nEdges};
            return;
        }
        m_pAxis = Axis(v, nEdges);
        // s_nTries values beside each quantile, in the order they are tried.
        const std::vector<double> aTries = Candidates(v, nEdges, nSlabs, fCell, m_pAxis);
        std::vector<double> aCandidates = aTries;
        std::sort(aCandidates.begin(), aCandidates.end());
        aCandidates.erase(std::unique(aCandidates.begin(), aCandidates.end()), aCandidates.end());
        std::vector<uint8_t> aNear;
        Classify(v, nEdges / 3, aCandidates, aNear);
        // At each quantile the first value tried that no midpoint is near splits.
        std::vector<uint8_t> aSplit(aCandidates.size(), 0);
        for (size_t k = 0; k < aTries.size(); k += s_nTries)
            for (size_t m = k; m < k + s_nTries; ++m) {
                const size_t i =
                    static_cast<size_t>(std::lower_bound(aCandidates.begin(), aCandidates.end(), aTries[m]) -
                                        aCandidates.begin());
                if (!aNear[i]) {
                    aSplit[i] = 1;
                    break;
                }
            }
        // A slab is the gaps between candidates from one split to the next.
        m_aSlabGap = {0};
        for (uint32_t g = 1; g <= aCandidates.size(); ++g)
            if (aSplit[g - 1]) m_aSlabGap.push_back(g);
        m_aSlabGap.push_back(static_cast<uint32_t>(aCandidates.size() + 1));
        m_aSlabSize.assign(m_aSlabGap.size() - 1, 0);
        for (uint32_t s = 0; s + 1 < m_aSlabGap.size(); ++s)
            for (const std::vector<std::vector<uint32_t>>& lists : m_aLists)
                for (uint32_t g = m_aSlabGap[s]; g < m_aSlabGap[s + 1]; ++g) m_aSlabSize[s] += lists[g].size();
    }

    uint32_t Count() const { return static_cast<uint32_t>(m_aSlabSize.size()); }
    size_t Size(uint32_t s) const { return m_aSlabSize[s]; }
    // True when one slab is all edges, finite or not.
    bool All() const { return m_aLists.empty(); }

    // Calls visit(j) for every edge of slab s in increasing order (for every edge when one
    // slab is all); slabs may be visited at the same time.
    template <class F>
    void ForEachEdge(uint32_t s, uint32_t nEdges, F&& visit) const {
        if (All()) {
            for (uint32_t j = 0; j < nEdges; ++j) visit(j);
            return;
        }
        // The task ranges in order; within one the lists of the slab's gaps, each
        // increasing, merged: mostly one list holds nearly all (the gap between two groups
        // of candidates), and the few edges among the candidates (in order already when
        // they are one list) go in between.
        std::vector<uint32_t> few;
        for (const std::vector<std::vector<uint32_t>>& lists : m_aLists) {
            const std::vector<uint32_t>* pMost = nullptr;
            size_t nLists = 0;
            for (uint32_t g = m_aSlabGap[s]; g < m_aSlabGap[s + 1]; ++g) {
                if (lists[g].empty()) continue;
                ++nLists;
                if (!pMost || lists[g].size() > pMost->size()) pMost = &lists[g];
            }
            if (nLists == 0) continue;
            if (nLists == 1) {
                for (const uint32_t j : *pMost) visit(j);
                continue;
            }
            few.clear();
            for (uint32_t g = m_aSlabGap[s]; g < m_aSlabGap[s + 1]; ++g)
                if (&lists[g] != pMost) few.insert(few.end(), lists[g].begin(), lists[g].end());
            if (nLists > 2) std::sort(few.begin(), few.end());
            size_t f = 0;
            for (const uint32_t j : *pMost) {
                for (; f < few.size() && few[f] < j; ++f) visit(few[f]);
                visit(j);
            }
            for (; f < few.size(); ++f) visit(few[f]);
        }
    }

    // Frees the lists of slab s, which each slab may do at the same time: no two slabs
    // share a gap.
    void Free(uint32_t s) {
        for (std::vector<std::vector<uint32_t>>& lists : m_aLists)
            for (uint32_t g = m_aSlabGap[s]; g < m_aSlabGap[s + 1]; ++g) std::vector<uint32_t>().swap(lists[g]);
    }

    // The edges with a NaN or infinite end, in increasing order (none when one slab is all
    // edges: MatchEdges finds them then).
    const std::vector<uint32_t>& NotFinite() const { return m_aNotFinite; }

private:
    static const uint32_t s_nTries = 8;

    // The axis on which runs of consecutive edges, spread over the list, spread least.
    static SlabAxis Axis(const CVector3* v, uint32_t nEdges) {
        const uint32_t nRuns = 64, nRun = 256;
        const SlabAxis axes[2] = {&CVector3::x, &CVector3::y};
        double fSpread[2] = {0, 0};
        for (uint32_t r = 0; r < nRuns; ++r) {
            const uint32_t first = static_cast<uint32_t>(static_cast<uint64_t>(nEdges) * r / nRuns);
            const uint32_t last = std::min(nEdges, first + nRun);
            for (int k = 0; k < 2; ++k) {
                double lo = INFINITY, hi = -INFINITY;
                for (uint32_t j = first; j < last; ++j) {
                    if (!FiniteEdge(v, j)) continue;
                    const double m = Mid(v, j, axes[k]);
                    lo = std::min(lo, m);
                    hi = std::max(hi, m);
                }
                if (lo <= hi) fSpread[k] += hi - lo;
            }
        }
        return fSpread[1] < fSpread[0] ? axes[1] : axes[0];
    }

    // s_nTries values beside each quantile of a sample of the midpoints.
    static std::vector<double> Candidates(const CVector3* v, uint32_t nEdges, uint32_t nSlabs, double fCell,
                                          SlabAxis axis) {
        std::vector<double> aCandidates, aSample;
        const uint32_t nStride = std::max(1u, nEdges / (64 * nSlabs));
        for (uint32_t j = 0; j < nEdges; j += nStride)
            if (FiniteEdge(v, j)) aSample.push_back(Mid(v, j, axis));
        if (aSample.empty()) return aCandidates;
        std::sort(aSample.begin(), aSample.end());
        for (uint32_t k = 1; k < nSlabs; ++k) {
            const double q = aSample[aSample.size() * k / nSlabs];
            // Close together, so that few edges lie among them: the tries are independent
            // as long as they are further apart than two margins.
            for (uint32_t m = 0; m < s_nTries; ++m) aCandidates.push_back(q + m * 0.01 * fCell);
        }
        return aCandidates;
    }

    // The gap between sorted candidates that a value lies in: gap g holds the values from
    // candidate g - 1 on, up to candidate g. The search steps from the gap found last,
    // since neighbouring edges mostly lie side by side, and bisects when that is far.
    class CGapFinder {
    public:
        explicit CGapFinder(const std::vector<double>& aCandidates)
            : m_pCand(aCandidates.data()), m_nCand(aCandidates.size()), m_nGap(0) {}
        size_t operator()(double x) {
            size_t g = m_nGap;
            for (int nStep = 0; nStep < 4; ++nStep) {
                if (g < m_nCand && x >= m_pCand[g]) {
                    ++g;
                } else if (g > 0 && x < m_pCand[g - 1]) {
                    --g;
                } else {
                    m_nGap = g;
                    return g;
                }
            }
            m_nGap = static_cast<size_t>(std::upper_bound(m_pCand, m_pCand + m_nCand, x) - m_pCand);
            return m_nGap;
        }

    private:
        const double* m_pCand;
        size_t m_nCand;
        size_t m_nGap;
    };

    // Calls mid(j, x) with the coordinate on the axis of the midpoint of every finite edge
    // j of the triangles first to last - 1, and other(j) for the others, in increasing
    // order of j.
    template <class M, class O>
    void ForEachMid(const CVector3* v, uint32_t first, uint32_t last, M&& mid, O&& other) const {
        const SlabAxis axis = m_pAxis;
        for (uint32_t t = first; t < last; ++t) {
            const CVector3* p = v + 3 * t;
            const bool f0 = Finite(p[0]), f1 = Finite(p[1]), f2 = Finite(p[2]);
            const double x0 = p[0].*axis, x1 = p[1].*axis, x2 = p[2].*axis;
            const double m[3] = {(x0 + x1) * 0.5, (x1 + x2) * 0.5, (x2 + x0) * 0.5};
            const bool finite[3] = {f0 && f1, f1 && f2, f2 && f0};
            // One call of each in the loop, which the compilers then put inline.
            for (uint32_t e = 0; e < 3; ++e) {
                if (finite[e])
                    mid(3 * t + e, m[e]);
                else
                    other(3 * t + e);
            }
        }
    }

    // Per range of triangles the edges of each gap (in increasing order) and the edges
    // that are not finite, and per candidate whether a midpoint comes within its margin.
    void Classify(const CVector3* v, uint32_t nTriangles, const std::vector<double>& aCandidates,
                  std::vector<uint8_t>& aNear) {
        const uint32_t nTasks = TaskCount(nTriangles);
        const size_t nGaps = aCandidates.size() + 1;
        m_aLists.resize(nTasks);
        std::vector<std::vector<uint8_t>> aTaskNear(nTasks);
        std::vector<std::vector<uint32_t>> aTaskNotFinite(nTasks);
        RunPathTasks(nTasks, [&](uint32_t t) {
            // The task's own until it is done, so that no two threads write one line.
            std::vector<std::vector<uint32_t>> lists(nGaps);
            std::vector<uint8_t> near(aCandidates.size(), 0);
            std::vector<uint32_t> notFinite;
            const double* cand = aCandidates.data();
            const size_t nCand = aCandidates.size();
            CGapFinder gap(aCandidates);
            ForEachMid(
                v, TaskStart(nTriangles, nTasks, t), TaskStart(nTriangles, nTasks, t + 1),
                [&](uint32_t j, double x) {
                    const size_t g = gap(x);
                    lists[g].push_back(j);
                    const double m = MidMargin(x);
                    for (size_t i = g; i < nCand && cand[i] <= x + m; ++i) near[i] = 1;
                    for (size_t i = g; i > 0 && cand[i - 1] >= x - m; --i) near[i - 1] = 1;
                },
                [&](uint32_t j) { notFinite.push_back(j); });
            m_aLists[t] = std::move(lists);
            aTaskNear[t] = std::move(near);
            aTaskNotFinite[t] = std::move(notFinite);
        });
        aNear.assign(aCandidates.size(), 0);
        for (const std::vector<uint8_t>& near : aTaskNear)
            for (size_t i = 0; i < near.size(); ++i) aNear[i] |= near[i];
        // A value that is not finite cannot split.
        for (size_t i = 0; i < aCandidates.size(); ++i)
            if (!std::isfinite(aCandidates[i])) aNear[i] = 1;
        for (const std::vector<uint32_t>& notFinite : aTaskNotFinite)
            m_aNotFinite.insert(m_aNotFinite.end(), notFinite.begin(), notFinite.end());
    }

    // Ranges of triangles for the passes over all edges: a few per thread.
    static uint32_t TaskCount(uint32_t nTriangles) { return PathTaskCount(nTriangles, 4); }
    static uint32_t TaskStart(uint32_t nTriangles, uint32_t nTasks, uint32_t t) {
        return static_cast<uint32_t>(static_cast<uint64_t>(nTriangles) * t / nTasks);
    }

    // Per range of triangles, per gap between candidates, the edges in increasing order;
    // per slab its first gap (and after the last slab the end), and its number of edges.
    std::vector<std::vector<std::vector<uint32_t>>> m_aLists;
    std::vector<uint32_t> m_aSlabGap;
    std::vector<size_t> m_aSlabSize;
    std::vector<uint32_t> m_aNotFinite;
    SlabAxis m_pAxis = &CVector3::x;
};

// The increasing lists merged into one increasing list (no value is in two lists).
std::vector<uint32_t> MergeSorted(const std::vector<std::vector<uint32_t>>& aLists) {
    typedef std::pair<uint32_t, size_t> SHead;  // value, list
    std::vector<SHead> heap;
    std::vector<size_t> next(aLists.size(), 0);
    size_t nTotal = 0;
    for (size_t l = 0; l < aLists.size(); ++l) {
        nTotal += aLists[l].size();
        if (!aLists[l].empty()) heap.push_back(SHead(aLists[l][0], l));
    }
    const auto later = [](const SHead& a, const SHead& b) { return a.first > b.first; };
    std::make_heap(heap.begin(), heap.end(), later);
    std::vector<uint32_t> out;
    out.reserve(nTotal);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const size_t l = heap.back().second;
        out.push_back(heap.back().first);
        if (++next[l] < aLists[l].size()) {
            heap.back().first = aLists[l][next[l]];
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
    return out;
}

}  // namespace

void CPath::BuildBoundary() {
    const CVector3* v = m_pVertices;
    const uint32_t nEdges = m_nVertexCount / 3 * 3;
    const double fCell = HashCellSize(nEdges, [&](uint64_t j) {
        return CLineSeg(v[EdgeStart(static_cast<uint32_t>(j))], v[EdgeEnd(static_cast<uint32_t>(j))]);
    });
    std::vector<uint32_t> aKept;
    {
        // Eight slabs per thread: a slow slab holds up little, and each slab's hash stays
        // in the cache.
        CEdgeSlabs slabs(v, nEdges, std::min(PathTaskCount(nEdges, 8), 1024u), fCell);
        std::vector<std::vector<uint32_t>> aSlabKept(slabs.Count() + 1);
        RunPathTasks(slabs.Count(), [&](uint32_t s) {
            MatchEdges(
                v, slabs.Size(s), [&](auto&& visit) { slabs.ForEachEdge(s, nEdges, visit); }, !slabs.All(), fCell,
                aSlabKept[s]);
            // Here, on the slab's own thread, rather than all at the end on one.
            slabs.Free(s);
        });
        aSlabKept.back() = slabs.NotFinite();
        aKept = MergeSorted(aSlabKept);
    }

    // The list holds the remaining records newest first, that is in the order of the edges
    // that made them.
    for (const uint32_t j : aKept) m_lstEdges.AddHead(new SEdge(CLineSeg(v[EdgeStart(j)], v[EdgeEnd(j)]), 1));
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
        uint64_t home;
        const uint32_t n = hash.Probe(pos, buckets, home);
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
