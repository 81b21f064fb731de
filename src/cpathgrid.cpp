// CPath: the grid over the boundary's bounds and its cell tests.
//
// Every cell lists the boundary edges and the triangles that touch it by the exact float
// rules of EdgeTouchesCell and TriangleTouchesCell. Testing every shape against every
// cell would cost N x N x (edges + triangles); instead each shape is tested only against
// the cells near it, a set that provably holds every cell the exact rules can accept
// (see Candidates below), and the results are grouped by cell with a counting sort.
// Shapes for which no such set is known (NaN, huge or tiny coordinates, a grid that is
// not finite) are tested against every cell, so the result is always that of the rules.
// The shapes are tested on the build's threads, a range of them per task, and the
// results put together in shape order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "src/cpath.h"
#include "src/cpathworkers.h"
#include "vorn/failreport.h"

namespace {

// i * size + origin, computed exactly and rounded once to single precision.
float RoundOnce(uint32_t i, float size, float origin) {
    const double p = static_cast<double>(i) * static_cast<double>(size);  // exact: i < 2^29
    const double o = origin;
    const double s = p + o;
    float f = static_cast<float>(s);
    if (std::isfinite(s) && static_cast<double>(f) != s) {
        // The double sum can only round to the wrong float when it lies exactly halfway
        // between two floats; the exact error of the sum then decides.
        const double bp = s - p;
        const double err = (p - (s - bp)) + (o - bp);
        const float other = static_cast<double>(f) < s ? std::nextafter(f, INFINITY) : std::nextafter(f, -INFINITY);
        if (err != 0 && std::isfinite(other) && static_cast<double>(f) + static_cast<double>(other) == 2.0 * s) {
            const float lo = std::min(f, other), hi = std::max(f, other);
            f = err > 0 ? hi : lo;
        }
    }
    return f;
}

// The side test of a point against the four corners of a cell.
inline bool SideHolds(float nx, float ny, float px, float py, float x0, float y0, float x1, float y1) {
    const float dx0 = x0 - px, dx1 = x1 - px, dy0 = y0 - py, dy1 = y1 - py;
    const float d1 = nx * dx0 + ny * dy0;
    const float d2 = nx * dx0 + ny * dy1;
    const float d3 = nx * dx1 + ny * dy1;
    const float d4 = nx * dx1 + ny * dy0;
    if (d1 > 0 && d2 > 0 && d3 > 0 && d4 > 0) return false;
    if (d1 <= 0 && d2 < 0 && d3 < 0 && d4 < 0) return false;
    return true;
}

inline bool EdgeTouchesRect(float sx, float sy, float ex, float ey, float x0, float y0, float x1, float y1) {
    if ((x1 < sx && x1 < ex) || (y1 < sy && y1 < ey) || (x0 > sx && x0 > ex) || (y0 > sy && y0 > ey))
        return false;
    const float nx = ey - sy;
    const float ny = sx - ex;
    return SideHolds(nx, ny, sx, sy, x0, y0, x1, y1) && SideHolds(nx, ny, ex, ey, x0, y0, x1, y1);
}

inline float Side(float px, float py, float ux, float uy, float wx, float wy) {
    const float ex = wx - ux, ey = wy - uy;
    const float dx = px - ux, dy = py - uy;
    return ey * dx - ex * dy;
}

inline bool PointInTriangleXY(float px, float py, const CVector3& a, const CVector3& b, const CVector3& c) {
    const float s1 = Side(px, py, a.x, a.y, b.x, b.y);
    const float s2 = Side(px, py, b.x, b.y, c.x, c.y);
    const float s3 = Side(px, py, c.x, c.y, a.x, a.y);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

inline bool TriangleTouchesRect(const CVector3& a, const CVector3& b, const CVector3& c, float x0, float y0,
                                float x1, float y1) {
    if (EdgeTouchesRect(a.x, a.y, b.x, b.y, x0, y0, x1, y1)) return true;
    if (EdgeTouchesRect(b.x, b.y, c.x, c.y, x0, y0, x1, y1)) return true;
    if (EdgeTouchesRect(c.x, c.y, a.x, a.y, x0, y0, x1, y1)) return true;
    return PointInTriangleXY(x0, y0, a, b, c) || PointInTriangleXY(x0, y1, a, b, c) ||
           PointInTriangleXY(x1, y0, a, b, c) || PointInTriangleXY(x1, y1, a, b, c);
}

// Limits of the region where the candidate sets below are proven: coordinates and grid
// extents within 2^50, cells no smaller than 2^-40, and a grid of at most 2^24 cells a
// side. Within them no product of the rules overflows and no value that decides a
// rejection underflows.
const double kMaxMagnitude = 1125899906842624.0;  // 2^50
const double kMinCell = 9.094947017729282e-13;    // 2^-40
const double kTinyAbs = 8.077935669463161e-28;    // 2^-90
// Relative error of one side value (a difference of two rounded products of rounded
// differences) against its exact value, with room to spare (about 17 units of rounding).
const double kRelErr = 1e-6;

struct SPair {
    uint32_t m_nCell;  // the cell's key (see below)
    uint32_t m_nItem;  // edge or triangle index
};

// The (cell, item) pairs of items 0 to n - 1, made a range of items per task (Make) and
// kept per band of keys (key >> shift, below nBands), in item order within each cell.
// They are kept as runs of one cell's items that follow each other (item numbers step
// by the same amount): neighbouring shapes mostly touch the same few cells, so a run
// holds many pairs.
class CPairLists {
public:
    CPairLists(uint32_t nItems, uint32_t nStep, uint32_t nShift, uint32_t nBands)
        // A few ranges per thread, so that a slow range holds up little.
        : m_nItems(nItems), m_nStep(nStep), m_nShift(nShift), m_nBands(nBands),
          m_aLists(PathTaskCount(nItems, 4)) {}

    uint32_t Tasks() const { return static_cast<uint32_t>(m_aLists.size()); }

    // The pairs of task k's range: pairsOf(i, add) calls add(key, item) for each cell of
    // item i, items increasing. Tasks may run at the same time.
    template <class F>
    void Make(uint32_t k, F&& pairsOf) {
        const uint64_t nTasks = m_aLists.size();
        const uint32_t first = static_cast<uint32_t>(static_cast<uint64_t>(m_nItems) * k / nTasks);
        const uint32_t last = static_cast<uint32_t>(static_cast<uint64_t>(m_nItems) * (k + 1) / nTasks);
        // Filled on the task's own and moved in at the end: the lists' headers lie side by
        // side, and threads writing them at every pair would share their lines.
        std::vector<std::vector<SRun>> bands(m_nBands);
        const uint32_t nShift = m_nShift, nStep = m_nStep;
        auto add = [&](uint32_t key, uint32_t item) {
            std::vector<SRun>& runs = bands[key >> nShift];
            // The cell's latest run, when it is among the last few, grows when the item
            // follows it; any other run of the cell lies before it, so each cell's items
            // stay in order.
            const size_t nBack = std::min<size_t>(runs.size(), s_nLookBack);
            for (size_t r = runs.size(); r > runs.size() - nBack; --r) {
                SRun& run = runs[r - 1];
                if (run.m_nCell != key) continue;
                if (item - run.m_nFirst == nStep * run.m_nCount) {
                    ++run.m_nCount;
                    return;
                }
                break;
            }
            runs.push_back(SRun{key, item, 1});
        };
        for (uint32_t i = first; i < last; ++i) pairsOf(i, add);
        m_aLists[k] = std::move(bands);
    }

    // The pairs of one band, in item order within each cell; bands may be visited at the
    // same time.
    template <class F>
    void ForEach(uint32_t band, F&& visit) const {
        const uint32_t nStep = m_nStep;
        for (const std::vector<std::vector<SRun>>& lists : m_aLists)
            for (const SRun& run : lists[band])
                for (uint32_t k = 0; k < run.m_nCount; ++k) visit(SPair{run.m_nCell, run.m_nFirst + nStep * k});
    }

    template <class F>
    void ForEach(F&& visit) const {
        for (uint32_t b = 0; b < m_nBands; ++b) ForEach(b, visit);
    }

    // Calls count(key, n) for each run of one band: n more pairs of the cell.
    template <class F>
    void ForEachRun(uint32_t band, F&& count) const {
        for (const std::vector<std::vector<SRun>>& lists : m_aLists)
            for (const SRun& run : lists[band]) count(run.m_nCell, run.m_nCount);
    }

    // Frees the pairs of one band.
    void Free(uint32_t band) {
        for (std::vector<std::vector<SRun>>& lists : m_aLists) std::vector<SRun>().swap(lists[band]);
    }

private:
    // How many of a band's last runs are searched for the cell: a triangle touches a few
    // cells, and its neighbour mostly the same ones.
    static constexpr size_t s_nLookBack = 8;

    struct SRun {
        uint32_t m_nCell;   // the cell's key
        uint32_t m_nFirst;  // its first item
        uint32_t m_nCount;  // items m_nFirst, m_nFirst + step, ...
    };

    uint32_t m_nItems;
    uint32_t m_nStep;
    uint32_t m_nShift;
    uint32_t m_nBands;
    std::vector<std::vector<std::vector<SRun>>> m_aLists;
};

// Bands of at most 64 for the keys below nKeys: key >> shift, nKeys > 0.
void KeyBands(uint64_t nKeys, uint32_t& nShift, uint32_t& nBands) {
    nShift = 0;
    while (((nKeys - 1) >> nShift) >= 64) ++nShift;
    nBands = static_cast<uint32_t>(((nKeys - 1) >> nShift) + 1);
}

class CGridBuilder {
public:
    CGridBuilder(const CPath& path) : m_cPath(path), m_nN(static_cast<uint32_t>(path.m_nGridSize)) {
        m_aX0.resize(m_nN);
        m_aX1.resize(m_nN);
        m_aY0.resize(m_nN);
        m_aY1.resize(m_nN);
        for (uint32_t i = 0; i < m_nN; ++i) {
            m_aX0[i] = path.CellX0(i);
            m_aX1[i] = m_aX0[i] + path.m_fCellWidth;
            m_aY0[i] = path.CellY0(i);
            m_aY1[i] = m_aY0[i] + path.m_fCellHeight;
        }
        m_fCellSum2 = 2.0 * (static_cast<double>(path.m_fCellWidth) + static_cast<double>(path.m_fCellHeight));
        m_fInvWidth = 1.0 / static_cast<double>(path.m_fCellWidth);
        m_fInvHeight = 1.0 / static_cast<double>(path.m_fCellHeight);
        m_bFast = m_nN >= 1 && m_nN <= (1u << 24) && WithinLimits();
        if (!m_bFast) {
            MakeClasses(m_aX0, m_aX1, m_aColClass);
            MakeClasses(m_aY0, m_aY1, m_aRowClass);
        } else {
            m_fGridAbs = std::max({std::fabs(static_cast<double>(m_aX0[0])), std::fabs(static_cast<double>(m_aX1[m_nN - 1])),
                                   std::fabs(static_cast<double>(m_aY0[0])), std::fabs(static_cast<double>(m_aY1[m_nN - 1]))});
        }
    }

    // Calls emit(x, y) for every cell (x, y) that the edge touches.
    template <class F>
    void Edge(const CLineSeg& seg, F&& emit) const {
        const float sx = seg.m_vStart.x, sy = seg.m_vStart.y, ex = seg.m_vEnd.x, ey = seg.m_vEnd.y;
        auto touches = [&](uint32_t x, uint32_t y) {
            return EdgeTouchesRect(sx, sy, ex, ey, m_aX0[x], m_aY0[y], m_aX1[x], m_aY1[y]);
        };
        auto test = [&](uint32_t x, uint32_t y) {
            if (touches(x, y)) emit(x, y);
        };
        if (!m_bFast) {
            ByClasses(touches, emit);
            return;
        }
        const float xs[2] = {sx, ex}, ys[2] = {sy, ey};
        int32_t c0, c1, r0, r1;
        if (!BoxRange(xs, ys, 2, c0, c1, r0, r1)) {
            AllCells(test);
            return;
        }
        if (c0 > c1 || r0 > r1) return;
        const bool bNaN = std::isnan(sx) || std::isnan(sy) || std::isnan(ex) || std::isnan(ey);
        const uint64_t nBox = static_cast<uint64_t>(c1 - c0 + 1) * static_cast<uint64_t>(r1 - r0 + 1);
        if (bNaN || nBox <= 16) {
            // The box rejection of the rule is exact: nothing outside the box is touched.
            BoxCells(c0, c1, r0, r1, test);
            return;
        }
        const double px[2] = {sx, ex}, py[2] = {sy, ey};
        const double m = EdgeMargin(px, py, 2);
        Raster(px, py, 2, m + Slack(px, py, 2), c0, c1, r0, r1, test);
    }

    // Calls emit(x, y) for every cell (x, y) that the triangle touches. The scratch is the
    // caller's, so that threads can test triangles at the same time.
    template <class F>
    void Triangle(const CVector3& a, const CVector3& b, const CVector3& c, std::vector<uint64_t>& scratch,
                  F&& emit) const {
        auto touches = [&](uint32_t x, uint32_t y) {
            return TriangleTouchesRect(a, b, c, m_aX0[x], m_aY0[y], m_aX1[x], m_aY1[y]);
        };
        auto test = [&](uint32_t x, uint32_t y) {
            if (touches(x, y)) emit(x, y);
        };
        if (!m_bFast) {
            ByClasses(touches, emit);
            return;
        }
        if (RoundCandidates(a, b, c, test, emit)) return;
        const float xs[3] = {a.x, b.x, c.x}, ys[3] = {a.y, b.y, c.y};
        const bool bNaN = std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y) ||
                          std::isnan(c.x) || std::isnan(c.y);
        if (bNaN) {
            // A NaN vertex makes every point test false; what remains are the edge tests,
            // each bounded by its box, and the box of all three bounds them together.
            int32_t c0, c1, r0, r1;
            if (BoxRange(xs, ys, 3, c0, c1, r0, r1))
                BoxCells(c0, c1, r0, r1, test);
            else
                AllCells(test);
            return;
        }
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(static_cast<double>(xs[i])) <= kMaxMagnitude &&
                  std::fabs(static_cast<double>(ys[i])) <= kMaxMagnitude)) {
                AllCells(test);
                return;
            }
        STriangleShape shape;
        if (!Measure(a, b, c, shape)) {
            // All three points in one (every cell holds the point test) or a triangle
            // too small for the error bounds: every cell is tested.
            AllCells(test);
            return;
        }
        double mNear = 0, fFar = -1;
        if (ChooseNear(shape, mNear, fFar))
            NearCandidates(shape, mNear, test);
        else
            BandCandidates(shape, fFar, scratch, test);
    }

private:
    // What bounds the cells that a triangle's point tests can accept.
    struct STriangleShape {
        double px[3], py[3];
        // Edge vectors and lengths (exact differences of floats in double).
        double ex[3], ey[3], len[3];
        int iLong;       // the longest edge
        double h;        // its length
        double fArea2;   // twice the area
        double slack;    // room for the rounding of the search
        double mEdge;    // the edge tests' margin
        // sigma * shortest / (4 h), with sigma the sine of the smallest angle (the one
        // between the two longest edges).
        double q;
    };

    // False when the longest edge is too short for the error bounds.
    bool Measure(const CVector3& a, const CVector3& b, const CVector3& c, STriangleShape& s) const {
        s.px[0] = a.x, s.px[1] = b.x, s.px[2] = c.x;
        s.py[0] = a.y, s.py[1] = b.y, s.py[2] = c.y;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            s.ex[i] = s.px[j] - s.px[i];
            s.ey[i] = s.py[j] - s.py[i];
            s.len[i] = std::sqrt(s.ex[i] * s.ex[i] + s.ey[i] * s.ey[i]);
        }
        const double* len = s.len;
        s.iLong = len[0] >= len[1] ? (len[0] >= len[2] ? 0 : 2) : (len[1] >= len[2] ? 1 : 2);
        s.h = len[s.iLong];
        if (!(s.h >= kMinCell)) return false;
        const double h2 = len[0] + len[1] + len[2] - s.h - std::min({len[0], len[1], len[2]});
        s.fArea2 = std::fabs(s.ex[0] * s.ey[2] - s.ey[0] * s.ex[2]);
        s.slack = Slack(s.px, s.py, 3);
        s.mEdge = EdgeMargin(s.px, s.py, 3);
        const double fShort = std::min({len[0], len[1], len[2]});
        const double sigma = h2 > 0 ? s.fArea2 / (s.h * h2) : 0.0;
        s.q = sigma * fShort / (4.0 * s.h);
        return true;
    }

    // The candidates of a triangle far from degenerate (q of at least 0.01, see Measure),
    // which most are, found without roots: for it ChooseNear takes the margin
    // 2 kRelErr h / (q - kRelErr), at most that of q = 0.01 and of the box's extent in x
    // and y in place of h (which it exceeds). The cells that meet its box widened by that
    // are tested, or the raster's when they are many. False, having tested nothing, for
    // other triangles and for those with a coordinate that is not finite or beyond the
    // limits.
    //
    // q = sigma shortest / (4 h) with sigma = 2 area / (h h2), h2 <= h the middle length:
    // q >= 0.01 when (2 area)^2 shortest^2 >= (0.04 h^3)^2, tested on the squares with a
    // little room for their rounding.
    template <class T, class E>
    bool RoundCandidates(const CVector3& a, const CVector3& b, const CVector3& c, T&& test, E&& emit) const {
        const double px[3] = {a.x, b.x, c.x}, py[3] = {a.y, b.y, c.y};
        const double x0 = std::min({px[0], px[1], px[2]}), x1 = std::max({px[0], px[1], px[2]});
        const double y0 = std::min({py[0], py[1], py[2]}), y1 = std::max({py[0], py[1], py[2]});
        // A NaN fails both comparisons (and leaves the box where it is).
        const double fAbs = std::max({-x0, x1, -y0, y1});
        if (!(fAbs <= kMaxMagnitude) || std::isnan(px[0] + px[1] + px[2] + py[0] + py[1] + py[2])) return false;
        double ex[3], ey[3], l2[3];
        for (int i = 0; i < 3; ++i) {
            const int j = i == 2 ? 0 : i + 1;
            ex[i] = px[j] - px[i];
            ey[i] = py[j] - py[i];
            l2[i] = ex[i] * ex[i] + ey[i] * ey[i];
        }
        const double hh = std::max({l2[0], l2[1], l2[2]}), ss = std::min({l2[0], l2[1], l2[2]});
        if (!(hh >= kMinCell * kMinCell)) return false;
        const double fArea2 = ex[0] * ey[2] - ey[0] * ex[2];
        const double kQ = 0.0101;
        if (!(fArea2 * fArea2 * ss >= (4.0 * kQ) * (4.0 * kQ) * (hh * hh * hh))) return false;
        // EdgeMargin and Slack of the three points, and the margin of q = 0.01.
        const double fExtent = (x1 - x0) + (y1 - y0);
        const double fEdge = kRelErr * (fExtent + m_fCellSum2) + kTinyAbs;
        const double fSlack = 1e-12 * (std::max(m_fGridAbs, fAbs) + m_cPath.m_fCellWidth + m_cPath.m_fCellHeight);
        const double m = std::max(fEdge, 2.0 * kRelErr * fExtent / (0.01 - kRelErr) + kTinyAbs) + fSlack;
        int32_t c0, c1, r0, r1;
        Span(x0 - m, x1 + m, m_aX0, m_aX1, false, c0, c1);
        Span(y0 - m, y1 + m, m_aY0, m_aY1, true, r0, r1);
        if (c0 > c1 || r0 > r1) return true;
        if (c0 == c1 && r0 == r1) {
            // Mostly the one cell that holds the box.
            if (TriangleTouchesRect(a, b, c, m_aX0[c0], m_aY0[r0], m_aX1[c0], m_aY1[r0]))
                emit(static_cast<uint32_t>(c0), static_cast<uint32_t>(r0));
            return true;
        }
        if (static_cast<uint64_t>(c1 - c0 + 1) * static_cast<uint64_t>(r1 - r0 + 1) <= 16) {
            BoxCells(c0, c1, r0, r1, test);
            return true;
        }
        const int32_t nLast = static_cast<int32_t>(m_nN) - 1;
        Raster(px, py, 3, m, 0, nLast, 0, nLast, test);
        return true;
    }

    // The columns (rows) i0..i1 whose closed bounds meet [vlo, vhi] (vlo <= vhi), as
    // FirstAtOrAbove and LastAtOrBelow give them, both searches stepping from one guess:
    // the range is mostly within a cell or two.
    void Span(double vlo, double vhi, const std::vector<float>& lo, const std::vector<float>& hi, bool bRows,
              int32_t& i0, int32_t& i1) const {
        const int32_t n = static_cast<int32_t>(m_nN);
        const int32_t i = Guess(vlo, bRows);
        int32_t a = i;
        while (a > 0 && static_cast<double>(hi[a - 1]) >= vlo) --a;
        while (a < n && static_cast<double>(hi[a]) < vlo) ++a;
        int32_t b = i;
        while (b + 1 < n && static_cast<double>(lo[b + 1]) <= vhi) ++b;
        while (b >= 0 && static_cast<double>(lo[b]) > vhi) --b;
        i0 = a;
        i1 = b;
    }

    // The largest distance from a vertex to the grid's corners.
    double Farthest(const STriangleShape& s) const {
        const double gx[2] = {m_aX0[0], m_aX1[m_nN - 1]}, gy[2] = {m_aY0[0], m_aY1[m_nN - 1]};
        double f = 0;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k) {
                const double dx = gx[k & 1] - s.px[i], dy = gy[k >> 1] - s.py[i];
                f = std::max(f, std::sqrt(dx * dx + dy * dy));
            }
        return f;
    }

    // Two candidate sets are proven: the cells near the triangle, within a margin that
    // grows as its smallest angle shrinks (NearCandidates), or, for any shape, the cells
    // near its edges and near the line of its longest edge across the whole grid
    // (BandCandidates). The first serves while it is the smaller: true with its margin,
    // false for the band. fFar is the farthest distance to the grid once it is known.
    //
    // Near the triangle: a point test can be true only within kRelErr * h / (q - kRelErr)
    // of the triangle. Each side value errs by at most kRelErr times the length of its
    // edge times the distance t from its vertex. A point that passes with the triangle's
    // own orientation lies in the triangle with its sides moved out by t, whose corners
    // move by at most t / sin(smallest angle / 2) <= 2t / sigma; one that passes with the
    // other orientation lies in the triangle with its sides moved out by 2 h t / (shortest
    // edge) (the side values sum to twice the area). So the distance is at most t / q.
    // The margin is twice the bound, and at least the edge tests' margin.
    bool ChooseNear(const STriangleShape& s, double& mNear, double& fFar) const {
        if (!(s.q > 2.0 * kRelErr)) return false;
        mNear = std::max(s.mEdge, 2.0 * kRelErr * s.h / (s.q - kRelErr) + kTinyAbs) + s.slack;
        if (s.q >= 1e-2) return true;
        const double cell = std::min(m_cPath.m_fCellWidth, m_cPath.m_fCellHeight);
        const double ext = std::max(std::max({s.px[0], s.px[1], s.px[2]}) - std::min({s.px[0], s.px[1], s.px[2]}),
                                    std::max({s.py[0], s.py[1], s.py[2]}) - std::min({s.py[0], s.py[1], s.py[2]}));
        fFar = Farthest(s);
        const double W = s.fArea2 / s.h + 2.0 * kRelErr * (fFar + s.h);
        const double costNear = std::pow((ext + 2.0 * mNear) / cell + 2.0, 2.0);
        const double costBand = m_nN * (2.0 * W / cell + 3.0) + std::pow(ext / cell + 2.0, 2.0);
        return !(costBand < costNear);
    }

    // The cells within the margin m of the triangle.
    template <class F>
    void NearCandidates(const STriangleShape& s, double m, F&& test) const {
        const double* px = s.px;
        const double* py = s.py;
        const int32_t nLast = static_cast<int32_t>(m_nN) - 1;
        // Most triangles lie well inside one cell: that cell is the only candidate.
        const double x0 = std::min({px[0], px[1], px[2]}) - m, x1 = std::max({px[0], px[1], px[2]}) + m;
        const double y0 = std::min({py[0], py[1], py[2]}) - m, y1 = std::max({py[0], py[1], py[2]}) + m;
        const int32_t cx = Guess(x0, false), cy = Guess(y0, true);
        if (m_aX0[cx] < x0 && x1 < m_aX1[cx] && m_aY0[cy] < y0 && y1 < m_aY1[cy] &&
            (cx == 0 || m_aX1[cx - 1] < x0) && (cx == nLast || x1 < m_aX0[cx + 1]) &&
            (cy == 0 || m_aY1[cy - 1] < y0) && (cy == nLast || y1 < m_aY0[cy + 1])) {
            test(cx, cy);
            return;
        }
        Raster(px, py, 3, m, 0, nLast, 0, nLast, test);
    }

    // Near the line: with L the line of the longest edge, H = 2 area / h the triangle's
    // height over it and t = kRelErr times the largest distance from a vertex to the grid,
    // every point that passes the point test lies within H + 2t of L (the side values of
    // the three edges sum to twice the signed area, so two of them cannot both be on the
    // far side by more than their error), however far from the triangle: a triangle of
    // three points on a line contains the whole line. The edge tests add the cells near
    // the edges.
    template <class F>
    void BandCandidates(const STriangleShape& s, double fFar, std::vector<uint64_t>& cand, F&& test) const {
        const double* px = s.px;
        const double* py = s.py;
        const int32_t nLast = static_cast<int32_t>(m_nN) - 1;
        cand.clear();
        auto collect = [&](uint32_t x, uint32_t y) { cand.push_back((static_cast<uint64_t>(x) << 32) | y); };
        Raster(px, py, 3, s.mEdge + s.slack, 0, nLast, 0, nLast, collect);
        if (fFar < 0) fFar = Farthest(s);
        const double W = s.fArea2 / s.h + 2.0 * kRelErr * (fFar + s.h) + kTinyAbs;
        const int u = s.iLong;
        const double dx = s.ex[u] / s.h, dy = s.ey[u] / s.h;
        const double gx[2] = {m_aX0[0], m_aX1[m_nN - 1]}, gy[2] = {m_aY0[0], m_aY1[m_nN - 1]};
        double sMin = 0, sMax = s.h;
        for (int k = 0; k < 4; ++k) {
            const double t = (gx[k & 1] - px[u]) * dx + (gy[k >> 1] - py[u]) * dy;
            sMin = std::min(sMin, t);
            sMax = std::max(sMax, t);
        }
        const double lx[2] = {px[u] + sMin * dx, px[u] + sMax * dx};
        const double ly[2] = {py[u] + sMin * dy, py[u] + sMax * dy};
        Raster(lx, ly, 2, W + s.slack + 1e-12 * (std::fabs(sMin) + std::fabs(sMax)), 0, nLast, 0, nLast, collect);
        std::sort(cand.begin(), cand.end());
        cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
        for (uint64_t k : cand) test(static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k & 0xFFFFFFFFu));
    }

    bool WithinLimits() const {
        const float w = m_cPath.m_fCellWidth, h = m_cPath.m_fCellHeight;
        if (!(w >= kMinCell && h >= kMinCell)) return false;
        const double lim = kMaxMagnitude;
        auto ok = [lim](float v) { return std::fabs(static_cast<double>(v)) <= lim; };
        return ok(w) && ok(h) && ok(m_aX0[0]) && ok(m_aY0[0]) && ok(m_aX1[m_nN - 1]) && ok(m_aY1[m_nN - 1]);
    }

    // Groups the columns (or rows) whose two bounds have the same bits: the rules see a
    // cell only through its bounds, so one test serves the whole group.
    static void MakeClasses(const std::vector<float>& lo, const std::vector<float>& hi,
                            std::vector<std::vector<uint32_t>>& classes) {
        std::map<uint64_t, uint32_t> index;
        for (uint32_t i = 0; i < lo.size(); ++i) {
            uint32_t a, b;
            std::memcpy(&a, &lo[i], 4);
            std::memcpy(&b, &hi[i], 4);
            const uint64_t key = (static_cast<uint64_t>(a) << 32) | b;
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.emplace(key, static_cast<uint32_t>(classes.size())).first;
                classes.emplace_back();
            }
            classes[it->second].push_back(i);
        }
    }

    template <class T, class F>
    void ByClasses(T&& touches, F&& emit) const {
        for (const auto& col : m_aColClass)
            for (const auto& row : m_aRowClass)
                if (touches(col[0], row[0]))
                    for (uint32_t x : col)
                        for (uint32_t y : row) emit(x, y);
    }

    template <class F>
    void AllCells(F&& test) const {
        for (uint32_t x = 0; x < m_nN; ++x)
            for (uint32_t y = 0; y < m_nN; ++y) test(x, y);
    }

    // Columns c0..c1 by rows r0..r1, x outer, y inner (empty when c0 > c1 or r0 > r1).
    template <class F>
    static void BoxCells(int32_t c0, int32_t c1, int32_t r0, int32_t r1, F&& test) {
        for (int32_t x = c0; x <= c1; ++x)
            for (int32_t y = r0; y <= r1; ++y) test(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }

    // The columns c0..c1 and rows r0..r1 whose cells meet the closed box of the points,
    // with the box rejection of the edge rule: an axis with a NaN rejects nothing. False
    // when a coordinate is beyond the limits (infinite or huge).
    bool BoxRange(const float* xs, const float* ys, int n, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) const {
        if (!Axis(xs, n, m_aX0, m_aX1, c0, c1)) return false;
        return Axis(ys, n, m_aY0, m_aY1, r0, r1);
    }

    bool Axis(const float* vs, int n, const std::vector<float>& lo, const std::vector<float>& hi, int32_t& i0,
              int32_t& i1) const {
        double vmin = INFINITY, vmax = -INFINITY;
        for (int i = 0; i < n; ++i) {
            if (std::isnan(vs[i])) {
                i0 = 0;
                i1 = static_cast<int32_t>(m_nN) - 1;
                for (int k = 0; k < n; ++k)
                    if (!std::isnan(vs[k]) && !(std::fabs(static_cast<double>(vs[k])) <= kMaxMagnitude)) return false;
                return true;
            }
            if (!(std::fabs(static_cast<double>(vs[i])) <= kMaxMagnitude)) return false;
            vmin = std::min(vmin, static_cast<double>(vs[i]));
            vmax = std::max(vmax, static_cast<double>(vs[i]));
        }
        const bool bRows = &lo == &m_aY0;
        i0 = FirstAtOrAbove(hi, vmin, bRows);
        i1 = LastAtOrBelow(lo, vmax, bRows);
        return true;
    }

    // First column (row) whose upper bound is >= v (N when none), last one whose lower
    // bound is <= v (-1 when none). Both bounds are non-decreasing; the search starts at
    // the cell that the cell size points to (in any rounding) and steps from there.
    int32_t Guess(double v, bool bRows) const {
        const double origin = bRows ? m_cPath.m_vMin.y : m_cPath.m_vMin.x;
        const double g = (v - origin) * (bRows ? m_fInvHeight : m_fInvWidth);
        if (!(g >= 0)) return 0;
        if (!(g < m_nN)) return static_cast<int32_t>(m_nN) - 1;
        return static_cast<int32_t>(g);
    }
    int32_t FirstAtOrAbove(const std::vector<float>& hi, double v, bool bRows) const {
        int32_t i = Guess(v, bRows);
        while (i > 0 && static_cast<double>(hi[i - 1]) >= v) --i;
        while (i < static_cast<int32_t>(m_nN) && static_cast<double>(hi[i]) < v) ++i;
        return i;
    }
    int32_t LastAtOrBelow(const std::vector<float>& lo, double v, bool bRows) const {
        int32_t i = Guess(v, bRows);
        while (i + 1 < static_cast<int32_t>(m_nN) && static_cast<double>(lo[i + 1]) <= v) ++i;
        while (i >= 0 && static_cast<double>(lo[i]) > v) --i;
        return i;
    }

    // Distance within which the edge rule can accept a cell near an edge of the points:
    // a side value errs by at most kRelErr times |n| times the distance from the point
    // to the corner, and the corners of cells that meet the box lie within the box's
    // extent plus two cells of it.
    double EdgeMargin(const double* px, const double* py, int n) const {
        double x0 = px[0], x1 = px[0], y0 = py[0], y1 = py[0];
        for (int i = 1; i < n; ++i) {
            x0 = std::min(x0, px[i]);
            x1 = std::max(x1, px[i]);
            y0 = std::min(y0, py[i]);
            y1 = std::max(y1, py[i]);
        }
        const double cw = m_cPath.m_fCellWidth, ch = m_cPath.m_fCellHeight;
        return kRelErr * ((x1 - x0) + (y1 - y0) + 2.0 * (cw + ch)) + kTinyAbs;
    }

    // Room for the rounding of the double arithmetic of the candidate search.
    double Slack(const double* px, const double* py, int n) const {
        double a = m_fGridAbs;
        for (int i = 0; i < n; ++i) a = std::max({a, std::fabs(px[i]), std::fabs(py[i])});
        return 1e-12 * (a + m_cPath.m_fCellWidth + m_cPath.m_fCellHeight);
    }

    // Visits every cell (x, y) with c0 <= x <= c1 and r0 <= y <= r1 whose closed
    // rectangle holds a point within L-infinity distance m of the convex polygon of the
    // n points (n = 2: a segment; n = 3: a triangle). Column by column: the polygon's y
    // extent over the column widened by m on both sides, widened again by m.
    template <class F>
    void Raster(const double* px, const double* py, int n, double m, int32_t c0, int32_t c1, int32_t r0,
                int32_t r1, F&& visit) const {
        double xmin = px[0], xmax = px[0];
        for (int i = 1; i < n; ++i) {
            xmin = std::min(xmin, px[i]);
            xmax = std::max(xmax, px[i]);
        }
        c0 = std::max(c0, FirstAtOrAbove(m_aX1, xmin - m, false));
        c1 = std::min(c1, LastAtOrBelow(m_aX0, xmax + m, false));
        const int nEdges = n == 2 ? 1 : n;
        for (int32_t c = c0; c <= c1; ++c) {
            const double xa = static_cast<double>(m_aX0[c]) - m, xb = static_cast<double>(m_aX1[c]) + m;
            double ylo = INFINITY, yhi = -INFINITY;
            for (int i = 0; i < nEdges; ++i) {
                const int j = (i + 1) % n;
                const double ax = px[i], ay = py[i], bx = px[j], by = py[j];
                if (ax == bx) {
                    if (ax >= xa && ax <= xb) {
                        ylo = std::min({ylo, ay, by});
                        yhi = std::max({yhi, ay, by});
                    }
                    continue;
                }
                const double lo = std::max(xa, std::min(ax, bx)), hi = std::min(xb, std::max(ax, bx));
                if (lo > hi) continue;
                const double k = (by - ay) / (bx - ax);
                const double ya = ay + (lo - ax) * k, yb = ay + (hi - ax) * k;
                ylo = std::min({ylo, ya, yb});
                yhi = std::max({yhi, ya, yb});
            }
            if (ylo > yhi) continue;
            const int32_t y0 = std::max(r0, FirstAtOrAbove(m_aY1, ylo - m, true));
            const int32_t y1 = std::min(r1, LastAtOrBelow(m_aY0, yhi + m, true));
            for (int32_t y = y0; y <= y1; ++y) visit(static_cast<uint32_t>(c), static_cast<uint32_t>(y));
        }
    }

    const CPath& m_cPath;
    uint32_t m_nN;
    std::vector<float> m_aX0, m_aX1, m_aY0, m_aY1;
    bool m_bFast;
    double m_fGridAbs = 0;
    // Of the cell sizes, for the first guess of a search (which steps from there).
    double m_fInvWidth, m_fInvHeight;
    // Twice the sum of a cell's width and height.
    double m_fCellSum2;
    std::vector<std::vector<uint32_t>> m_aColClass, m_aRowClass;
};

}  // namespace

float CPath::CellX0(uint32_t x) const { return RoundOnce(x, m_fCellWidth, m_vMin.x); }
float CPath::CellY0(uint32_t y) const { return RoundOnce(y, m_fCellHeight, m_vMin.y); }

bool CPath::EdgeTouchesCell(const CLineSeg& edge, uint32_t x, uint32_t y) const {
    const float x0 = CellX0(x), y0 = CellY0(y);
    const float x1 = x0 + m_fCellWidth, y1 = y0 + m_fCellHeight;
    return EdgeTouchesRect(edge.m_vStart.x, edge.m_vStart.y, edge.m_vEnd.x, edge.m_vEnd.y, x0, y0, x1, y1);
}

bool CPath::TriangleTouchesCell(const CVector3& a, const CVector3& b, const CVector3& c, uint32_t x,
                                uint32_t y) const {
    const float x0 = CellX0(x), y0 = CellY0(y);
    const float x1 = x0 + m_fCellWidth, y1 = y0 + m_fCellHeight;
    return TriangleTouchesRect(a, b, c, x0, y0, x1, y1);
}

bool CPath::PointInTriangle2D(const CVector3& p, const CVector3& a, const CVector3& b, const CVector3& c) {
    return PointInTriangleXY(p.x, p.y, a, b, c);
}

uint64_t CPath::CellCount() const {
    if (!m_pCells) return 0;
    const uint64_t n = static_cast<uint32_t>(m_nGridSize);
    return n * n;
}

void CPath::GetCellEdges(uint32_t x, uint32_t y, uint32_t& count, uint32_t& first) const {
    const uint64_t n = static_cast<uint32_t>(m_nGridSize);
    const uint64_t c = static_cast<uint64_t>(y) * n + x;
    FailCheckIndex(x < n && y < n && m_pCells);
    count = m_pCells[c].m_nCount;
    first = m_pCells[c].m_nFirst;
}

CExtArray<int32_t>& CPath::GetCellTriangles(uint32_t x, uint32_t y) {
    return const_cast<CExtArray<int32_t>&>(static_cast<const CPath*>(this)->GetCellTriangles(x, y));
}

const CExtArray<int32_t>& CPath::GetCellTriangles(uint32_t x, uint32_t y) const {
    const uint64_t n = static_cast<uint32_t>(m_nGridSize);
    FailCheckIndex(x < n && y < n && m_pCellTriangles);
    return m_pCellTriangles[static_cast<uint64_t>(y) * n + x];
}

void CPath::AllocGrid() {
    delete[] m_pCells;
    m_pCells = nullptr;
    delete[] m_pCellTriangles;
    m_pCellTriangles = nullptr;
    const uint64_t n = static_cast<uint32_t>(m_nGridSize);
    const uint64_t cells = n * n;
    // Cell keys are 32-bit and each cell costs tens of bytes: a grid of 2^32 cells or
    // more (a grid size of 65536 or more, or a negative one) cannot be held.
    FailCheckMemory(cells < 0xFFFFFFFFull);
    m_pCells = new SGridCell[cells];
    m_pCellTriangles = new CExtArray<int32_t>[cells];
    for (uint64_t c = 0; c < cells; ++c) m_pCells[c] = SGridCell{0, 0};
}

void CPath::BuildGrid() { BuildGrid(false); }

void CPath::BuildGrid(bool bPoints) {
    ComputeBounds();
    const uint32_t n = static_cast<uint32_t>(m_nGridSize);
    m_fCellWidth = (m_vMax.x - m_vMin.x) / static_cast<float>(n);
    m_fCellHeight = (m_vMax.y - m_vMin.y) / static_cast<float>(n);
    AllocGrid();
    m_arrGridEdges.Clear();
    const uint64_t cells = static_cast<uint64_t>(n) * n;
    if (cells == 0) {
        if (bPoints) CollectPoints();
        return;
    }

    const CGridBuilder grid(*this);
    std::vector<CLineSeg> aEdges;
    aEdges.reserve(m_lstEdges.Count());
    for (auto* node = m_lstEdges.Next(nullptr); node; node = m_lstEdges.Next(node))
        aEdges.push_back(node->m_Item->m_cSeg);

    // The pairs of the boundary edges, in list order, keyed by the cell's place in the visit
    // order of the cells (x outer, y inner), and those of the triangles, in order, keyed by
    // the cell's index; made in one run of tasks, with the point pass beside them when asked
    // (it reads the boundary list too and writes only the points).
    uint32_t nShift, nBands;
    KeyBands(cells, nShift, nBands);
    const uint32_t nTriangles = m_nVertexCount / 3;
    CPairLists aPairs(static_cast<uint32_t>(aEdges.size()), 1, nShift, nBands);
    CPairLists aTris(nTriangles, 3, nShift, nBands);
    const uint32_t nFirstEdgeTask = bPoints ? 1 : 0, nFirstTriangleTask = nFirstEdgeTask + aPairs.Tasks();
    RunPathTasks(nFirstTriangleTask + aTris.Tasks(), [&](uint32_t k) {
        if (k < nFirstEdgeTask) {
            CollectPoints();
        } else if (k < nFirstTriangleTask) {
            aPairs.Make(k - nFirstEdgeTask, [&](uint32_t e, auto&& add) {
                grid.Edge(aEdges[e], [&](uint32_t x, uint32_t y) { add(x * n + y, e); });
            });
        } else {
            aTris.Make(k - nFirstTriangleTask, [&](uint32_t t, auto&& add) {
                thread_local std::vector<uint64_t> scratch;
                const uint32_t i = 3 * t;
                grid.Triangle(m_pVertices[i], m_pVertices[i + 1], m_pVertices[i + 2], scratch,
                              [&](uint32_t x, uint32_t y) { add(y * n + x, i); });
            });
        }
    });

    // Edges: count per cell, then the ranges in visit order, then the copies in pair order
    // (which is list order within a cell).
    std::vector<uint32_t> aCursor(static_cast<size_t>(cells), 0);
    for (uint32_t b = 0; b < nBands; ++b)
        aPairs.ForEachRun(b, [&](uint32_t key, uint32_t k) { aCursor[key] += k; });
    uint32_t running = 0;
    for (uint32_t x = 0; x < n; ++x)
        for (uint32_t y = 0; y < n; ++y) {
            SGridCell& cell = m_pCells[static_cast<uint64_t>(y) * n + x];
            const uint32_t key = x * n + y;
            cell.m_nFirst = running;
            cell.m_nCount = aCursor[key];
            aCursor[key] = running;
            running += cell.m_nCount;
        }
    if (running > 0) {
        m_arrGridEdges.SetSize(running);
        aPairs.ForEach(
            [&](const SPair& p) { m_arrGridEdges[aCursor[p.m_nCell]++] = SEdge(aEdges[p.m_nItem], 1); });
    }

    // Triangles: each band of cells on its own, each cell's list sized once and filled in
    // triangle order.
    CExtArray<int32_t>* pCellTriangles = m_pCellTriangles;
    RunPathTasks(nBands, [&](uint32_t b) {
        const uint64_t first = static_cast<uint64_t>(b) << nShift;
        const uint64_t last = std::min<uint64_t>(cells, static_cast<uint64_t>(b + 1) << nShift);
        std::vector<uint32_t> count(static_cast<size_t>(last - first), 0);
        aTris.ForEachRun(b, [&](uint32_t key, uint32_t k) { count[key - first] += k; });
        for (uint64_t c = first; c < last; ++c) {
            uint32_t& k = count[static_cast<size_t>(c - first)];
            if (k) pCellTriangles[c].SetSize(k);
            k = 0;
        }
        aTris.ForEach(b, [&](const SPair& p) {
            pCellTriangles[p.m_nCell][count[p.m_nCell - first]++] = static_cast<int32_t>(p.m_nItem);
        });
        aTris.Free(b);
    });
}
