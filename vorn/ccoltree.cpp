#include "vorn/ccoltree.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "vorn/cconsole.h"
#include "vorn/cvfs.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"
#include "vorn/types3d/mathconst.h"

namespace {

// The stored time before the first contact, and the squared distance below which an
// edge point counts as near.
const float kNoContact = 1e10f;
const float kFarEdge = 1e6f;

// The rank of an overlap at distance h: -r / h, or -10000 when h is 0.0001 or less.
float DepthRank(float r, float h) { return h > EPSILON ? -r / h : -10000.0f; }

// Edge k of the triangle: its start, its vector and the stored reciprocal length.
struct SEdge {
    const CVector3& m_vStart;
    CVector3 m_vEdge;
    float m_fInv;
};

SEdge Edge(const SColTriangle& tri, int k) {
    switch (k) {
        case 0:
            return {tri.m_vA, tri.m_vB - tri.m_vA, tri.m_fInvLengthAB};
        case 1:
            return {tri.m_vB, tri.m_vC - tri.m_vB, tri.m_fInvLengthBC};
        default:
            return {tri.m_vC, tri.m_vA - tri.m_vC, tri.m_fInvLengthCA};
    }
}

// Position along the edge, in edge lengths, of the foot of p.
float EdgeParameter(const SEdge& e, const CVector3& p) { return (p - e.m_vStart).Dot(e.m_vEdge) * e.m_fInv * e.m_fInv; }

// The point of the triangle's edges nearest to c and its squared distance. Only a
// strictly nearer point replaces (the earlier edge wins a tie); false when no point is
// nearer than the squared distance 1e6.
bool NearestEdgePoint(const CVector3& c, const SColTriangle& tri, CVector3& point, float& fDist2) {
    bool bFound = false;
    fDist2 = kFarEdge;
    for (int k = 0; k < 3; ++k) {
        const SEdge e = Edge(tri, k);
        const float u = Clamp(EdgeParameter(e, c), 0.0f, 1.0f);
        const CVector3 p = e.m_vStart + e.m_vEdge * u;
        const float d2 = (c - p).LengthSq();
        if (d2 < fDist2) {
            fDist2 = d2;
            point = p;
            bFound = true;
        }
    }
    return bFound;
}

// Roots of the contact equations, in the order they are tried: none, the single root of
// a degenerate one, or the smaller and then the larger (only when strictly larger).
// qa is twice the quadratic coefficient.
int Roots(float qa, float qb, float qc, float (&aRoots)[2]) {
    if (std::fabs(qa) < EPSILON) {
        if (std::fabs(qb) <= EPSILON) return 0;
        aRoots[0] = -qc / qb;
        return 1;
    }
    const float g = qb * qb - 2 * qa * qc;
    if (g < 0) return 0;
    const float s = std::sqrt(g);
    aRoots[0] = (-qb - s) / qa;
    aRoots[1] = (-qb + s) / qa;
    return aRoots[1] > aRoots[0] ? 2 : 1;
}

void Record(float t, const CVector3& p, const SColTriangle& tri, CVector3& point, CVector3& normal, float& fTime) {
    fTime = t;
    point = p;
    normal = tri.m_vNormal;
}

// The moving sphere reaches the corner s: |p0 + t dir - s|^2 = r^2.
bool CornerContact(const CVector3& p0, const CVector3& dir, float r, const CVector3& s, const SColTriangle& tri,
                   CVector3& point, CVector3& normal, float& fTime) {
    const CVector3 rel = p0 - s;
    float aRoots[2];
    const int nRoots = Roots(2 * dir.LengthSq(), 2 * dir.Dot(rel), rel.LengthSq() - r * r, aRoots);
    for (int k = 0; k < nRoots; ++k) {
        const float t = aRoots[k];
        if (t >= 0 && t <= 1 && t < fTime) {
            Record(t, s, tri, point, normal, fTime);
            return true;
        }
    }
    return false;
}

// The moving sphere against each edge's line and then, when the edge gave nothing, its
// start corner. Within the plane the projected centre runs q + t move, and a root of an
// edge must lie in tLow..tHigh as well; coefficients(a, b0, qa, qb, qc) gives the
// equation of the contact with an edge's line from the motion across it (a) and the
// start's distance from it (b0).
template <class FCoefficients>
bool EdgesAndCorners(const CVector3& p0, const CVector3& dir, float r, const CVector3& q, const CVector3& move,
                     float tLow, float tHigh, FCoefficients coefficients, const SColTriangle& tri, CVector3& point,
                     CVector3& normal, float& fTime) {
    bool bRecorded = false;
    for (int k = 0; k < 3; ++k) {
        const SEdge e = Edge(tri, k);
        const CVector3 m = e.m_vEdge.Cross(tri.m_vNormal) * e.m_fInv;
        float qa, qb, qc;
        coefficients(move.Dot(m), (q - e.m_vStart).Dot(m), qa, qb, qc);
        float aRoots[2];
        const int nRoots = Roots(qa, qb, qc, aRoots);
        bool bEdge = false;
        for (int i = 0; i < nRoots && !bEdge; ++i) {
            const float t = aRoots[i];
            if (!(t >= 0 && t <= 1 && t >= tLow && t <= tHigh && t < fTime)) continue;
            const float u = EdgeParameter(e, q + move * t);
            if (u >= 0 && u <= 1) {
                Record(t, e.m_vStart + e.m_vEdge * u, tri, point, normal, fTime);
                bEdge = true;
            }
        }
        if (!bEdge) bEdge = CornerContact(p0, dir, r, e.m_vStart, tri, point, normal, fTime);
        bRecorded = bRecorded || bEdge;
    }
    return bRecorded;
}

float Coordinate(const CVector3& v, uint32_t nAxis) { return nAxis == 0 ? v.x : (nAxis == 1 ? v.y : v.z); }

void SetCoordinate(CVector3& v, uint32_t nAxis, float f) {
    if (nAxis == 0)
        v.x = f;
    else if (nAxis == 1)
        v.y = f;
    else
        v.z = f;
}

// A depth-first walk over the tree from nRoot on the tree's own stack. An interior node
// is passed to split with a visit(child, a, b) through which it asks for its children's
// visits (-1 is none); they are taken in the order asked, before any visit pending from
// higher up, as a recursive walk would take them. A leaf is passed to leaf, which ends the
// walk by returning true. When a node at depth d is taken, at most one pending visit per
// ancestor remains, so a stack as deep as the tree holds every walk.
template <class FSplit, class FLeaf>
void WalkTree(const CColTree& tree, int32_t nRoot, const CVector3& a, const CVector3& b, FSplit split, FLeaf leaf) {
    if (tree.m_nNodeCount == 0) return;
    CColTree::SWalkStep* pStack = tree.m_pWalkStack;
    uint32_t nTop = 0;
    pStack[nTop++] = {nRoot, a, b};
    CColTree::SWalkStep aAsked[2];
    uint32_t nAsked = 0;
    auto visit = [&](int32_t nNode, const CVector3& va, const CVector3& vb) {
        if (nNode >= 0) aAsked[nAsked++] = {nNode, va, vb};
    };
    while (nTop) {
        const CColTree::SWalkStep step = pStack[--nTop];
        const SColNode& node = tree.m_arrNodes[step.m_nNode];
        if (node.m_nCount != 0) {
            if (leaf(step.m_nNode, node, step.m_vA, step.m_vB)) return;
            continue;
        }
        split(node, step.m_vA, step.m_vB, visit);
        while (nAsked) pStack[nTop++] = aAsked[--nAsked];
    }
}

void BadFile(const char* strFile, const char* strReason) {
    FailReportHere("Bad BCT file \"%s\": %s", strFile, strReason);
}

// Reads a count: a negative one is refused, and one whose records cannot all be in the
// rest of the file is the end of the file before anything is allocated for them.
uint32_t ReadCount(CVFSFile* pFile, uint32_t nBytesEach, const char* strFile) {
    const int32_t n = pFile->ReadI32();
    if (n < 0) BadFile(strFile, "negative count");
    const int64_t nLeft = static_cast<int64_t>(pFile->GetSize()) - pFile->GetPosition();
    if (static_cast<int64_t>(n) * nBytesEach > nLeft) FailReportHere("End of file passed!");
    return static_cast<uint32_t>(n);
}

CVector3 ReadVector(CVFSFile* pFile) {
    const float x = pFile->ReadF32();
    const float y = pFile->ReadF32();
    const float z = pFile->ReadF32();
    return CVector3(x, y, z);
}

}  // namespace

bool CColTree::PointInTriangle(const CVector3& p, const SColTriangle& tri) {
    const CVector3& n = tri.m_vNormal;
    const float s0 = (tri.m_vA - p).Cross(tri.m_vB - tri.m_vA).Dot(n);
    const float s1 = (tri.m_vB - p).Cross(tri.m_vC - tri.m_vB).Dot(n);
    const float s2 = (tri.m_vC - p).Cross(tri.m_vA - tri.m_vC).Dot(n);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

bool CColTree::SphereTriangle(const CVector3& cIn, float r, const SColTriangle& tri, CVector3& point,
                              CVector3& normal, float& fTime) {
    const CVector3 c = cIn;
    const CVector3& n = tri.m_vNormal;
    const float dist = n.Dot(c) + tri.m_fPlane;
    if (std::fabs(dist) > r) return false;
    const CVector3 q = c - n * dist;
    const float t = DepthRank(r, std::fabs(dist));
    if (fTime < t) return false;
    if (PointInTriangle(q, tri)) {
        Record(t, q, tri, point, normal, fTime);
        return true;
    }
    CVector3 edgePoint;
    float d2;
    if (!NearestEdgePoint(c, tri, edgePoint, d2) || d2 > r * r) return false;
    const float tEdge = DepthRank(r, std::sqrt(d2));
    if (fTime < tEdge) return false;
    Record(tEdge, edgePoint, tri, point, normal, fTime);
    return true;
}

bool CColTree::SweepTriangle(const CVector3& p0In, const CVector3& dirIn, float r, const SColTriangle& tri,
                             CVector3& point, CVector3& normal, float& fTime) {
    const CVector3 p0 = p0In;
    const CVector3 dir = dirIn;
    const CVector3& n = tri.m_vNormal;
    const float dist = n.Dot(p0) + tri.m_fPlane;

    // Overlapping at the start: ranked by depth.
    if (std::fabs(dist) <= r) {
        const CVector3 q = p0 - n * dist;
        const float t = DepthRank(r, std::fabs(dist));
        if (t < fTime) {
            if (PointInTriangle(q, tri)) {
                Record(t, q, tri, point, normal, fTime);
                return true;
            }
            CVector3 edgePoint;
            float d2;
            if (NearestEdgePoint(p0, tri, edgePoint, d2) && d2 < r * r) {
                const float tEdge = DepthRank(r, std::sqrt(d2));
                if (!(tEdge < fTime)) return false;
                Record(tEdge, edgePoint, tri, point, normal, fTime);
                return true;
            }
        }
    }

    const float dn = dir.Dot(n);
    if (std::fabs(dn) > EPSILON) {
        // Towards or away from the plane: the surface reaches it at t1 and has passed
        // through at t2.
        const float rs = dist >= 0 ? r : -r;
        const float t1 = (rs - dist) / dn;
        const float t2 = (-rs - dist) / dn;
        if ((t1 < 0 && t2 < 0) || (t1 > 1 && t2 > 1)) return false;
        if (t1 >= 0 && t1 <= 1 && t1 < fTime) {
            const CVector3 cp = p0 + dir * t1 - n * rs;
            if (PointInTriangle(cp, tri)) {
                Record(t1, cp, tri, point, normal, fTime);
                return true;
            }
        }
        const CVector3 dperp = dir - n * dn;
        const CVector3 q = p0 - n * dist;
        // The plane's height relative to the moving centre, k0 + k1 t, runs from -r at t1 to
        // +r at t2; the sphere touches an edge's line where (b0 + a1 t)^2 + (k0 + k1 t)^2 = r^2.
        const float k1 = 2 * r / (t2 - t1);
        const float k0 = -t1 * k1 - r;
        auto coefficients = [k0, k1, r](float a1, float b0, float& qa, float& qb, float& qc) {
            qa = 2 * (a1 * a1 + k1 * k1);
            qb = 2 * (a1 * b0 + k1 * k0);
            qc = b0 * b0 + k0 * k0 - r * r;
        };
        return EdgesAndCorners(p0, dir, r, q, dperp, t1, t2, coefficients, tri, point, normal, fTime);
    }

    // Parallel to the plane: the circle in which the sphere cuts it slides along.
    if (std::fabs(dist) > r) return false;
    const float rc2 = r * r - dist * dist;
    const CVector3 q = p0 - n * dist;
    if (PointInTriangle(q, tri)) {
        if (!(0 < fTime)) return false;
        Record(0, q, tri, point, normal, fTime);
        return true;
    }
    // The cut circle touches an edge's line where (b0 + a t)^2 = rc2.
    auto coefficients = [rc2](float a, float b0, float& qa, float& qb, float& qc) {
        qa = 2 * (a * a);
        qb = 2 * a * b0;
        qc = b0 * b0 - rc2;
    };
    return EdgesAndCorners(p0, dir, r, q, dir, -INFINITY, INFINITY, coefficients, tri, point, normal, fTime);
}

CColTree::CColTree(const char* strFile, uint32_t nMaxTrisPerSeek)
    : classCount(0),
      m_arrClassLengths(nullptr),
      m_strClassNames(nullptr),
      m_arrNodes(nullptr),
      m_arrTriangles(nullptr),
      m_arrTriangleClasses(nullptr),
      m_arrIndices(nullptr),
      m_arrStamps(nullptr),
      m_nSeekStamp(0),
      maxTrisPerSeek(nMaxTrisPerSeek),
      m_arrFoundTriangles(nullptr),
      m_arrFoundLeaves(nullptr),
      m_nFound(0),
      m_pcDraw(nullptr),
      m_nNodeCount(0),
      m_nIndexCount(0),
      m_nTriangleCount(0),
      m_pWalkStack(nullptr),
      m_nWalkStackSize(0) {
    CVFSFile* pFile = g_pcVFS ? g_pcVFS->Open(strFile) : nullptr;
    if (!pFile) FailReportHere("Failed init collision tree with file \"%s\".", strFile);
    Load(pFile, strFile);
    CheckStructure(strFile);
    m_arrStamps = new uint32_t[m_nTriangleCount]();
    m_arrFoundTriangles = new uint32_t[maxTrisPerSeek];
    m_arrFoundLeaves = new uint32_t[maxTrisPerSeek];
    g_pcVFS->Close(pFile);
    m_pcDraw = new CColTreeDraw(this, m_nTriangleCount);
}

CColTree::~CColTree() {
    delete m_pcDraw;
    delete[] m_arrClassLengths;
    delete[] m_strClassNames;
    delete[] m_arrNodes;
    delete[] m_arrTriangles;
    delete[] m_arrTriangleClasses;
    delete[] m_arrIndices;
    delete[] m_arrStamps;
    delete[] m_arrFoundTriangles;
    delete[] m_arrFoundLeaves;
    delete[] m_pWalkStack;
}

void CColTree::Load(CVFSFile* pFile, const char* strFile) {
    char aMagic[4];
    pFile->Read(aMagic, 4, 1);
    if (std::memcmp(aMagic, "BCT ", 4) != 0) FailReportHere("Not a BCT file: %.4s", aMagic);
    const uint16_t nVersion = pFile->ReadU16();
    if (nVersion > 0x0102) FailReportHere("Unsupported version");

    if (nVersion >= 0x0102) {
        classCount = pFile->ReadU8();
        // clang-format off
        FailAssert(classCount>0);
        // clang-format on
        m_arrClassLengths = new uint8_t[classCount];
        pFile->Read(m_arrClassLengths, classCount, 1);
        const uint32_t nNameSize = ReadCount(pFile, 1, strFile);
        m_strClassNames = new char[nNameSize];
        pFile->Read(m_strClassNames, nNameSize, 1);
        uint32_t nNamesUsed = 0;
        for (uint32_t i = 0; i < classCount; ++i) nNamesUsed += m_arrClassLengths[i];
        if (nNamesUsed > nNameSize) BadFile(strFile, "class names");
    }

    m_nNodeCount = ReadCount(pFile, 24, strFile);
    m_arrNodes = new SColNode[m_nNodeCount];
    for (uint32_t i = 0; i < m_nNodeCount; ++i) {
        SColNode& node = m_arrNodes[i];
        node.m_fSplit = pFile->ReadF32();
        node.m_nAxis = pFile->ReadU32();
        node.m_nLow = pFile->ReadI32();
        node.m_nHigh = pFile->ReadI32();
        node.m_nCount = pFile->ReadI32();
        node.m_nFirst = pFile->ReadI32();
    }

    m_nIndexCount = ReadCount(pFile, 4, strFile);
    m_arrIndices = new int32_t[m_nIndexCount];
    for (uint32_t i = 0; i < m_nIndexCount; ++i) m_arrIndices[i] = pFile->ReadI32();

    m_nTriangleCount = ReadCount(pFile, 64, strFile);
    m_arrTriangles = new SColTriangle[m_nTriangleCount];
    for (uint32_t i = 0; i < m_nTriangleCount; ++i) {
        SColTriangle& tri = m_arrTriangles[i];
        tri.m_vNormal = ReadVector(pFile);
        tri.m_fPlane = pFile->ReadF32();
        tri.m_vA = ReadVector(pFile);
        tri.m_fInvLengthAB = pFile->ReadF32();
        tri.m_vB = ReadVector(pFile);
        tri.m_fInvLengthBC = pFile->ReadF32();
        tri.m_vC = ReadVector(pFile);
        tri.m_fInvLengthCA = pFile->ReadF32();
    }

    m_arrTriangleClasses = new uint8_t[m_nTriangleCount]();
    if (nVersion >= 0x0101) pFile->Read(m_arrTriangleClasses, m_nTriangleCount, 1);
}

void CColTree::CheckStructure(const char* strFile) {
    const int64_t nNodes = m_nNodeCount;
    for (uint32_t i = 0; i < m_nNodeCount; ++i) {
        const SColNode& node = m_arrNodes[i];
        if (node.m_nCount == 0) {
            if (node.m_nAxis > 2 || node.m_nLow < -1 || node.m_nLow >= nNodes || node.m_nHigh < -1 ||
                node.m_nHigh >= nNodes)
                BadFile(strFile, "node");
        } else if (node.m_nCount < 0 || node.m_nFirst < 0 ||
                   static_cast<int64_t>(node.m_nFirst) + node.m_nCount > static_cast<int64_t>(m_nIndexCount)) {
            BadFile(strFile, "leaf range");
        }
    }
    for (uint32_t i = 0; i < m_nIndexCount; ++i)
        if (m_arrIndices[i] < 0 || static_cast<uint32_t>(m_arrIndices[i]) >= m_nTriangleCount)
            BadFile(strFile, "triangle index");
    if (m_nNodeCount == 0) return;

    // The nodes reached from the root must form a tree: no node reached twice. Each node
    // is pushed once at most, so the check is linear and its stack bounded by the count.
    std::vector<uint8_t> aReached(m_nNodeCount, 0);
    std::vector<std::pair<int32_t, uint32_t>> aPending;  // node, depth
    aPending.reserve(m_nNodeCount);
    aPending.push_back({0, 1});
    aReached[0] = 1;
    uint32_t nDepth = 0;
    while (!aPending.empty()) {
        const std::pair<int32_t, uint32_t> entry = aPending.back();
        aPending.pop_back();
        if (entry.second > nDepth) nDepth = entry.second;
        const SColNode& node = m_arrNodes[entry.first];
        if (node.m_nCount != 0) continue;
        for (const int32_t child : {node.m_nLow, node.m_nHigh}) {
            if (child < 0) continue;
            if (aReached[child]) BadFile(strFile, "not a tree");
            aReached[child] = 1;
            aPending.push_back({child, entry.second + 1});
        }
    }
    m_nWalkStackSize = nDepth;
    m_pWalkStack = new SWalkStep[m_nWalkStackSize];
}

void CColTree::BeginSeek() {
    if (++m_nSeekStamp == 0) {
        // 0 is the stamp of an untested triangle: start again from 1 with none tested.
        std::memset(m_arrStamps, 0, sizeof(uint32_t) * m_nTriangleCount);
        m_nSeekStamp = 1;
    }
    m_nFound = 0;
}

void CColTree::Collect(uint32_t nTriangle, int32_t nLeaf) {
    if (m_nFound == maxTrisPerSeek) FailReportHere("maxTrisPerSeek exceeded!");
    m_arrFoundTriangles[m_nFound] = nTriangle;
    m_arrFoundLeaves[m_nFound] = static_cast<uint32_t>(nLeaf);
    ++m_nFound;
}

int32_t CColTree::RayCast(const CVector3& from, const CVector3& to, CVector3& point, CVector3& normal) {
    const CVector3 a = from;
    const CVector3 b = to;
    return RayFirstHit(0, a, b, point, normal);
}

bool CColTree::RayHit(const CVector3& from, const CVector3& to, CVector3& point, CVector3& normal) {
    return RayCast(from, to, point, normal) >= 0;
}

int32_t CColTree::RayFirstHit(int32_t nNode, const CVector3& fromIn, const CVector3& toIn, CVector3& point,
                              CVector3& normal) {
    int32_t nClass = -1;
    // The near half of a segment that crosses the split is searched first; a hit there is
    // the answer.
    auto split = [](const SColNode& node, const CVector3& from, const CVector3& to, auto& visit) {
        const float a = Coordinate(from, node.m_nAxis);
        const float b = Coordinate(to, node.m_nAxis);
        const float s = node.m_fSplit;
        if (a <= s ? b <= s : b >= s) {
            visit(a <= s ? node.m_nLow : node.m_nHigh, from, to);
        } else {
            const float t = (b - s) / (b - a);
            const CVector3 m = from * t + to * (1 - t);
            visit(a <= s ? node.m_nLow : node.m_nHigh, from, m);
            visit(a <= s ? node.m_nHigh : node.m_nLow, m, to);
        }
    };
    auto leaf = [&](int32_t, const SColNode& node, const CVector3& from, const CVector3& to) {
        const CVector3 dir = to - from;
        float best = kNoContact;
        int32_t nHit = -1;
        for (int32_t k = node.m_nFirst; k < node.m_nFirst + node.m_nCount; ++k) {
            const int32_t i = m_arrIndices[k];
            const SColTriangle& tri = m_arrTriangles[i];
            const float den = dir.Dot(tri.m_vNormal);
            // Only triangles whose normal faces the segment can be hit.
            if (den > 0 || std::fabs(den) < EPSILON) continue;
            const float t = (-(from.Dot(tri.m_vNormal)) - tri.m_fPlane) / den;
            if (!(t >= -EPSILON && t <= 1.0001f)) continue;
            if (t > best) continue;
            const CVector3 p = from + dir * t;
            if (!PointInTriangle(p, tri)) continue;
            best = t;
            point = p;
            nHit = i;
        }
        if (nHit < 0) return false;
        normal = m_arrTriangles[nHit].m_vNormal;
        Highlight(static_cast<uint32_t>(nHit));
        nClass = m_arrTriangleClasses[nHit];
        return true;
    };
    WalkTree(*this, nNode, fromIn, toIn, split, leaf);
    return nClass;
}

template <class F>
void CColTree::CollectLeaf(const SColNode& leaf, int32_t nLeaf, F take) {
    for (int32_t k = leaf.m_nFirst; k < leaf.m_nFirst + leaf.m_nCount; ++k) {
        const uint32_t i = static_cast<uint32_t>(m_arrIndices[k]);
        if (m_arrStamps[i] == m_nSeekStamp) continue;
        m_arrStamps[i] = m_nSeekStamp;
        if (take(m_arrTriangles[i])) Collect(i, nLeaf);
    }
}

void CColTree::CollectSegment(int32_t nNode, const CVector3& fromIn, const CVector3& toIn, float r) {
    // Each end is below, inside or above the slab of half width r around the split; q(x)
    // is the segment's point at the axis coordinate x.
    auto split = [r](const SColNode& node, const CVector3& from, const CVector3& to, auto& visit) {
        const float a = Coordinate(from, node.m_nAxis);
        const float b = Coordinate(to, node.m_nAxis);
        const float lo = node.m_fSplit - r;
        const float hi = node.m_fSplit + r;
        auto zone = [lo, hi](float x) { return x <= lo ? 0 : (x <= hi ? 1 : 2); };
        auto q = [&](float x) {
            const float t = (b - x) / (b - a);
            return from * t + to * (1 - t);
        };
        const int32_t nLow = node.m_nLow;
        const int32_t nHigh = node.m_nHigh;
        switch (zone(a) * 3 + zone(b)) {
            case 0:  // below, below
                visit(nLow, from, to);
                break;
            case 3:  // inside, below
                visit(nHigh, from, q(lo));
                visit(nLow, from, to);
                break;
            case 6:  // above, below
                visit(nHigh, from, q(lo));
                visit(nLow, q(hi), to);
                break;
            case 1:  // below, inside
                visit(nLow, from, to);
                visit(nHigh, q(lo), to);
                break;
            case 4:  // inside, inside
                visit(nLow, from, to);
                visit(nHigh, from, to);
                break;
            case 7:  // above, inside
                visit(nHigh, from, to);
                visit(nLow, q(hi), to);
                break;
            case 2:  // below, above
                visit(nLow, from, q(hi));
                visit(nHigh, q(lo), to);
                break;
            case 5:  // inside, above
                visit(nLow, from, q(hi));
                visit(nHigh, from, to);
                break;
            default:  // above, above
                visit(nHigh, from, to);
                break;
        }
    };
    // A triangle is collected when it faces the motion.
    auto leaf = [this](int32_t nLeaf, const SColNode& node, const CVector3& from, const CVector3& to) {
        const CVector3 move = to - from;
        CollectLeaf(node, nLeaf, [&move](const SColTriangle& tri) { return tri.m_vNormal.Dot(move) < 0; });
        return false;
    };
    WalkTree(*this, nNode, fromIn, toIn, split, leaf);
}

void CColTree::CollectBox(int32_t nNode, const CVector3& loIn, const CVector3& hiIn) {
    // Each side gets the part of the box on its side of the plane, low first.
    auto split = [](const SColNode& node, const CVector3& lo, const CVector3& hi, auto& visit) {
        const uint32_t nAxis = node.m_nAxis;
        const float s = node.m_fSplit;
        if (Coordinate(lo, nAxis) <= s) {
            CVector3 cut = hi;
            if (Coordinate(cut, nAxis) > s) SetCoordinate(cut, nAxis, s);
            visit(node.m_nLow, lo, cut);
        }
        if (Coordinate(hi, nAxis) > s) {
            CVector3 cut = lo;
            if (Coordinate(cut, nAxis) < s) SetCoordinate(cut, nAxis, s);
            visit(node.m_nHigh, cut, hi);
        }
    };
    auto leaf = [this](int32_t nLeaf, const SColNode& node, const CVector3&, const CVector3&) {
        CollectLeaf(node, nLeaf, [](const SColTriangle&) { return true; });
        return false;
    };
    WalkTree(*this, nNode, loIn, hiIn, split, leaf);
}

int32_t CColTree::SweepSphere(const CVector3& fromIn, const CVector3& toIn, float radius, CVector3& centre,
                              CVector3& point, CVector3& normal, float* pTime) {
    const CVector3 from = fromIn;
    const CVector3 to = toIn;
    BeginSeek();
    const CVector3 dir = to - from;
    if (dir.LengthSq() < EPSILON * EPSILON) {
        if (pTime) *pTime = 0;
        return SphereQuery(from, radius, point, normal);
    }
    CollectSegment(0, from, to, radius);
    float time = kNoContact;
    int32_t nHit = -1;
    for (uint32_t k = 0; k < m_nFound; ++k) {
        const uint32_t i = m_arrFoundTriangles[k];
        if (SweepTriangle(from, dir, radius, m_arrTriangles[i], point, normal, time)) nHit = static_cast<int32_t>(i);
    }
    if (nHit >= 0) {
        // An overlap at the start pushes the sphere out along the normal.
        centre = time < 0 ? point + normal * radius : from + dir * time;
        Highlight(static_cast<uint32_t>(nHit));
    }
    if (pTime) *pTime = time;
    return nHit >= 0 ? m_arrTriangleClasses[nHit] : -1;
}

bool CColTree::SweepHit(const CVector3& from, const CVector3& to, float radius, CVector3& centre, CVector3& point,
                        CVector3& normal, float* pTime) {
    return SweepSphere(from, to, radius, centre, point, normal, pTime) >= 0;
}

int32_t CColTree::SphereQuery(const CVector3& centreIn, float radius, CVector3& point, CVector3& normal) {
    const CVector3 c = centreIn;
    BeginSeek();
    const CVector3 extent(radius, radius, radius);
    CollectBox(0, c - extent, c + extent);
    float depth = kNoContact;
    int32_t nHit = -1;
    for (uint32_t k = 0; k < m_nFound; ++k) {
        const uint32_t i = m_arrFoundTriangles[k];
        if (SphereTriangle(c, radius, m_arrTriangles[i], point, normal, depth)) nHit = static_cast<int32_t>(i);
    }
    if (nHit >= 0) Highlight(static_cast<uint32_t>(nHit));
    return nHit >= 0 ? m_arrTriangleClasses[nHit] : -1;
}

bool CColTree::SphereHit(const CVector3& centre, float radius, CVector3& point, CVector3& normal) {
    return SphereQuery(centre, radius, point, normal) >= 0;
}

int32_t CColTree::FindClass(const char* strName) const {
    if (!strName) return -1;
    uint32_t nPos = 0;
    for (uint32_t i = 0; i < classCount; ++i) {
        const uint32_t nLength = m_arrClassLengths[i];
        // The stored name must begin the given one; a shorter given name never matches.
        if (std::strncmp(m_strClassNames + nPos, strName, nLength) == 0) return static_cast<int32_t>(i);
        nPos += nLength;
    }
    return -1;
}

void CColTree::PrintClasses() const {
    CConsole::CreateInstance();
    uint32_t nPos = 0;
    for (uint32_t i = 0; i < classCount; ++i) {
        const uint32_t nLength = m_arrClassLengths[i];
        char aName[256];
        std::memcpy(aName, m_strClassNames + nPos, nLength);
        aName[nLength] = 0;
        g_pcConsole->Printf("%d:%s\n", static_cast<int32_t>(i), aName);
        nPos += nLength;
    }
}

void CColTree::Highlight(uint32_t nTriangle) {
    const SColTriangle& tri = m_arrTriangles[nTriangle];
    m_pcDraw->AddCollision(tri.m_vA, tri.m_vB, tri.m_vC);
}

void CColTree::Draw() { m_pcDraw->Draw(); }

// --- The debug drawing ---------------------------------------------------------------

namespace {

// The colours of classes 0 to 11 (0xAARRGGBB); higher classes get random ones.
const uint32_t l_arrClassColors[12] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF800000u,
                                       0xFF008000u, 0xFF000080u, 0xFFC00000u, 0xFF00C000u,
                                       0xFF0000C0u, 0xFF400000u, 0xFF004000u, 0xFF000040u};

// The corners of a highlighted triangle.
const uint32_t l_arrHighlightColors[3] = {0xFFFCE0C0u, 0xFFC0FFC0u, 0xFFFFC0C0u};

CColor ColorOf(uint32_t argb) {
    return CColor(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                  static_cast<uint8_t>(argb >> 24));
}

// A channel times the shade, truncated; a NaN shade gives 0, as the 32-bit original's
// conversion left it.
uint8_t Shaded(uint8_t channel, float shade) {
    const float v = channel * shade;
    if (v != v) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

CColTreeDraw::SVertex DrawVertex(const CVector3& p, const CColor& color) {
    CColTreeDraw::SVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.diffuse = color;
    return v;
}

// The drawing needs the device and the managers it takes its effect and buffer from.
void RequireRenderer() {
    if (!g_sDx.pD3DDevice || !g_pcFxMan || !g_pcDeviceResources) FailReportHere("%s", "");
}

}  // namespace

CColTreeDraw::CColTreeDraw(const CColTree* tree, uint32_t nTriangleCount)
    : m_pcFx(nullptr),
      m_hMxWorldViewProj(nullptr),
      m_pVb(nullptr),
      m_nVertexCount(0),
      m_pCollisions(nullptr),
      m_nCollisions(0),
      m_nMaxCollisions(0),
      m_nHandleCreation(0) {
    RequireRenderer();
    // The buffer's size is a u32 of the device-resource list.
    FailCheckMemory(nTriangleCount <= UINT32_MAX / 3 / sizeof(SVertex));
    m_pcFx = g_pcFxMan->LoadFx("SimpleDiffuse.fx");
    FetchHandle();
    m_nVertexCount = 3 * nTriangleCount;

    // A table of a colour for every class the triangles use, so that a class without a
    // name still has one: at least classCount entries, more when a triangle's class is
    // higher.
    uint32_t nColors = tree->classCount;
    for (uint32_t i = 0; i < nTriangleCount; ++i)
        if (tree->m_arrTriangleClasses[i] >= nColors) nColors = tree->m_arrTriangleClasses[i] + 1u;
    CColor* arrColors = new CColor[nColors];
    for (uint32_t k = 0; k < nColors; ++k) {
        if (k < 12) {
            arrColors[k] = ColorOf(l_arrClassColors[k]);
        } else {
            arrColors[k].b = static_cast<uint8_t>(RandomInt(32, 240));
            arrColors[k].g = static_cast<uint8_t>(RandomInt(32, 240));
            arrColors[k].r = static_cast<uint8_t>(RandomInt(32, 240));
            arrColors[k].a = 255;
        }
    }

    if (nTriangleCount > 0) {
        SVertex* arrVertices = new SVertex[m_nVertexCount];
        for (uint32_t i = 0; i < nTriangleCount; ++i) {
            const SColTriangle& tri = tree->m_arrTriangles[i];
            const float shade =
                Clamp(tri.m_vNormal.z * 0.45f + 0.45f + ((i & 1) ? 0.1f : 0.0f), 0.0f, 1.0f) * 0.25f + 0.75f;
            CColor color = arrColors[tree->m_arrTriangleClasses[i]];
            color.r = Shaded(color.r, shade);
            color.g = Shaded(color.g, shade);
            color.b = Shaded(color.b, shade);
            arrVertices[3 * i] = DrawVertex(tri.m_vA, color);
            arrVertices[3 * i + 1] = DrawVertex(tri.m_vB, color);
            arrVertices[3 * i + 2] = DrawVertex(tri.m_vC, color);
        }
        m_pVb = g_pcDeviceResources->AddVertexBuffer(arrVertices, FVF, m_nVertexCount * sizeof(SVertex));
        delete[] arrVertices;
    }
    delete[] arrColors;

    m_nMaxCollisions = 3 * static_cast<int64_t>(tree->maxTrisPerSeek);
    m_pCollisions = new SVertex[m_nMaxCollisions];
}

CColTreeDraw::~CColTreeDraw() {
    delete[] m_pCollisions;
    // A manager that is gone has freed what it held.
    if (m_pVb && g_pcDeviceResources) g_pcDeviceResources->RemoveResource(m_pVb);
    if (g_pcFxMan) g_pcFxMan->ReleaseFx(m_pcFx);
}

void CColTreeDraw::AddCollision(const CVector3& A, const CVector3& B, const CVector3& C) {
    if (m_nCollisions + 3 > m_nMaxCollisions) return;
    m_pCollisions[m_nCollisions++] = DrawVertex(A, ColorOf(l_arrHighlightColors[0]));
    m_pCollisions[m_nCollisions++] = DrawVertex(B, ColorOf(l_arrHighlightColors[1]));
    m_pCollisions[m_nCollisions++] = DrawVertex(C, ColorOf(l_arrHighlightColors[2]));
}

void CColTreeDraw::Draw() {
    RequireRenderer();
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    // A lost device has neither effect nor buffer until it is reset: nothing is drawn,
    // and the highlight goes as a drawing would take it.
    if (!pFx || (m_pVb && !m_pVb->GetHandle())) {
        m_nCollisions = 0;
        return;
    }
    if (m_pcFx->m_pResource->creation != m_nHandleCreation) FetchHandle();
    CheckResultQuoting("pFx->SetMatrix(m_hMxWorldViewProj ,(D3DXMATRIX*)&grGetWorldViewProjMatrix())",
                       pFx->SetMatrix(m_hMxWorldViewProj, (D3DXMATRIX*)grGetWorldViewProjMatrix()));
    // clang-format off
    CheckResult(dev->SetFVF(FVF));
    CheckResult(dev->SetStreamSourceFreq(0,1));
    // A tree without triangles has no buffer to draw.
    if (m_pVb) {
        CheckResult(dev->SetStreamSource(0,m_pVb->GetHandle(),0,sizeof(SVertex)));
        DrawInPasses(pFx, [&] { CheckResult(dev->DrawPrimitive(D3DPT_TRIANGLELIST,0,m_nVertexCount/3)); });
    }
    grSetZFunc(D3DCMP_LESSEQUAL);
    if (m_nCollisions > 0)
        DrawInPasses(pFx, [&] {
            CheckResult(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST,m_nCollisions/3 ,m_pCollisions,sizeof(SVertex)));
        });
    // clang-format on
    m_nCollisions = 0;
}

void CColTreeDraw::FetchHandle() {
    ID3DXEffect* pFx = m_pcFx->GetHandle();
    m_hMxWorldViewProj = pFx ? pFx->GetParameterByName(NULL, "mxWorldViewProj") : nullptr;
    m_nHandleCreation = m_pcFx->m_pResource->creation;
}
