// CPath: the path data of one level.
//
// The walkable ground is one triangle list (every three consecutive vertices). The build
// finds its boundary (the edges of exactly one triangle), the distinct end points of the
// boundary, the xy bounds of the boundary with a margin, and an N x N grid over those
// bounds that lists, for every cell, the boundary edges and the triangles that touch it.
// The grid side is what the path file stores; the movement queries work on it.
#pragma once

#include <cstdint>

#include "src/clineseg.h"
#include "vorn/extarray.h"
#include "vorn/linkedlistptr.h"
#include "vorn/types3d/vector2.h"
#include "vorn/types3d/vector3.h"

// Walls closer than this push a point out (PushOutEdges, PushOutPoints).
extern float g_fPushOutDistance;

// A hit: point, normal, ray parameter and an id.
struct SHitInfo {
    SHitInfo(const CVector3& point, const CVector3& normal, float t, int32_t id)
        : m_vPoint(point), m_vNormal(normal), m_fT(t), m_nId(id) {}

    CVector3 m_vPoint;
    CVector3 m_vNormal;
    float m_fT;
    int32_t m_nId;
};

class CHitList {
public:
    explicit CHitList(uint32_t grow = 5) : m_arrHits(grow) {}

    void Add(const SHitInfo& hit) { m_arrHits.Add(hit); }
    uint32_t Count() const { return m_arrHits.Count(); }
    SHitInfo& Get(uint32_t i) { return m_arrHits[i]; }
    bool IsValid() const { return true; }

    CExtArray<SHitInfo> m_arrHits;
};

class CPath {
public:
    CPath();
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Vertices: allocated once, then set one by one.
    void AllocVertices(uint32_t n);
    void SetVertex(uint32_t i, const CVector3& v);

    // The build: boundary edges, their points, the bounds and the grid. Runs once, after
    // the vertices and the grid size are set.
    void Build();

    // The steps of the build, one edge or one rule at a time. Build gives the same
    // results by spatial hashing and by visiting only the cells near each shape.
    void AddEdge(CSimpleList<SEdge*>& list, const CVector3& a, const CVector3& b);
    void RemoveSharedEdges(CSimpleList<SEdge*>& list);
    void CollectPoints();
    void ComputeBounds();
    void BuildGrid();

    // Cell tests; x and y are cell coordinates.
    bool EdgeTouchesCell(const CLineSeg& edge, uint32_t x, uint32_t y) const;
    bool TriangleTouchesCell(const CVector3& a, const CVector3& b, const CVector3& c, uint32_t x,
                             uint32_t y) const;
    static bool PointInTriangle2D(const CVector3& p, const CVector3& a, const CVector3& b,
                                  const CVector3& c);

    // The rectangle of cell (x, y): x0 = x * width + min.x and y0 = y * height + min.y,
    // each rounded once to single precision; x1 = x0 + width, y1 = y0 + height.
    float CellX0(uint32_t x) const;
    float CellY0(uint32_t y) const;

    // Cell contents; x and y must lie in the grid.
    void GetCellEdges(uint32_t x, uint32_t y, uint32_t& count, uint32_t& first) const;
    CExtArray<int32_t>& GetCellTriangles(uint32_t x, uint32_t y);
    const CExtArray<int32_t>& GetCellTriangles(uint32_t x, uint32_t y) const;

    // Number of cells, N x N (0 when the grid is not allocated).
    uint64_t CellCount() const;

    // Movement queries.
    bool FirstCrossedEdge(CVector3 pos, CVector3 move, CLineSeg& line, CVector3& point) const;
    static bool IsNearer(const CVector3& p, const CVector3& a, const CVector3& b);
    static void MakeHitRecord(const CLineSeg& edge, const CVector3& move, const CVector3& point,
                              SHitInfo& record);
    CVector3 SlideMove(const CVector3& pos, CVector3& move, SHitInfo* record) const;
    int32_t HeightAt(const CVector3& pos, float& height) const;
    bool PushOutEdges(CVector3& p) const;
    bool PushOutPoints(CVector3& p) const;
    bool PushOut(CVector3& p) const;
    bool FindCrossedEdge(const CLineSeg& segment, SEdge*& edge, CVector3& point) const;
    bool FindNearPoint(const CLineSeg& segment, CVector3& point) const;
    bool IsBlockedByCorner(const CLineSeg& segment) const;
    static void ShortenMove(const CLineSeg& move, const CLineSeg& edge, CVector3& result);
    CPath* MergePath(const CPath& other);

    CSimpleList<SEdge*> m_lstEdges;
    CSimpleList<CVector3> m_lstPoints;
    CVector3* m_pVertices;
    uint32_t m_nVertexCount;
    CVector2 m_vMin;
    CVector2 m_vMax;
    int32_t m_nGridSize;
    float m_fCellWidth;
    float m_fCellHeight;
    CExtArray<SEdge> m_arrGridEdges;
    SGridCell* m_pCells;
    CExtArray<int32_t>* m_pCellTriangles;

private:
    // Build steps on compact arrays (see cpath.cpp and cpathgrid.cpp). BuildGrid(true)
    // runs CollectPoints beside the grid's work.
    void BuildBoundary();
    void BuildGrid(bool bPoints);
    void AllocGrid();
};

// Free helpers of the movement queries.
bool SegIntersect2D(const CLineSeg& a, const CLineSeg& b, CVector3& point);
float PointSegmentDistance(const CVector3& p, const CLineSeg& seg, CVector3& foot);
void ProjectOnto(const CVector3& v, const CVector3& d, CVector3& r);
bool SegmentTriangleHit(const CLineSeg& seg, const CVector3& a, const CVector3& b, const CVector3& c,
                        SHitInfo* out);
bool SegmentTriangleAngleHit(const CLineSeg& seg, CVector3& point, const CVector3& a, const CVector3& b,
                             const CVector3& c);

// Draws every grid edge of the path, in array order, as a dark red debug line
// (g_cLine; cpathdraw.cpp, which needs the renderer).
void DrawEdges(const CPath& path);
