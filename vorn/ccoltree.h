// Collision trees: the static collision geometry of a level, loaded from a "BCT " file.
//
// The triangles are sorted into an axis-aligned partitioning tree whose leaves list the
// triangles that touch their cell. A tree answers three queries, each returning the
// class of the triangle hit or -1: the first triangle a segment meets, the first contact
// of a sphere moving along a segment, and the deepest contact of a resting sphere. The
// sphere queries first collect the candidate triangles of the leaves they touch (each
// triangle once per query, through per-triangle stamps) and then run the contact tests.
//
// The contact tests share one rule: the caller keeps a stored time T (1e10 before the
// first triangle); a test records a contact (T, point, normal) only when its time beats
// T and then answers true, so running it over many triangles leaves the best contact. A
// sphere that already overlaps a triangle gets a negative time ranking the overlap by
// depth: -r / dist, or -10000 when dist is 0.0001 or less.
//
// Queries write the stamps and the result lists: one thread at a time.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/types3d/color.h"
#include "vorn/types3d/vector3.h"

class CVFSFile;

// A collision triangle, 64 bytes in the file: the unit normal and the plane offset
// (points p of the plane satisfy n·p + d = 0), then each corner with the reciprocal
// length of the edge that starts there (A to B, B to C, C to A), as the file stores it.
struct SColTriangle {
    CVector3 m_vNormal;
    float m_fPlane;
    CVector3 m_vA;
    float m_fInvLengthAB;
    CVector3 m_vB;
    float m_fInvLengthBC;
    CVector3 m_vC;
    float m_fInvLengthCA;
};

// A tree node, 24 bytes in the file. A node with a non-zero count is a leaf listing the
// index-list entries first to first + count - 1; otherwise it splits its cell at split on
// its axis (0 x, 1 y, 2 z): low takes coordinates at or below the split, high those
// above; -1 is no child.
struct SColNode {
    float m_fSplit;
    uint32_t m_nAxis;
    int32_t m_nLow;
    int32_t m_nHigh;
    int32_t m_nCount;
    int32_t m_nFirst;
};

class CColTreeDraw;

class CColTree {
public:
    // Loads the tree. The game chooses maxTrisPerSeek, the capacity of the result lists of
    // one sphere query (0 is allowed: such a tree can only answer queries that meet
    // nothing).
    CColTree(const char* strFile, uint32_t nMaxTrisPerSeek);
    ~CColTree();
    CColTree(const CColTree&) = delete;
    CColTree& operator=(const CColTree&) = delete;

    // Class of the first triangle that the segment from-to meets, or -1; on a hit the
    // point and the triangle's normal are written.
    int32_t RayCast(const CVector3& from, const CVector3& to, CVector3& point, CVector3& normal);
    bool RayHit(const CVector3& from, const CVector3& to, CVector3& point, CVector3& normal);

    // Class of the first triangle that a sphere touches moving from from to to, or -1. On
    // a hit the contact point, the normal and the corrected centre are written; the
    // contact time goes to *pTime when given (1e10 without a hit). A movement shorter than
    // 0.0001 answers as SphereQuery at from, with time 0 and the centre left as it was.
    int32_t SweepSphere(const CVector3& from, const CVector3& to, float radius, CVector3& centre, CVector3& point,
                        CVector3& normal, float* pTime);
    bool SweepHit(const CVector3& from, const CVector3& to, float radius, CVector3& centre, CVector3& point,
                  CVector3& normal, float* pTime);

    // Class of the triangle that the resting sphere penetrates deepest, or -1.
    int32_t SphereQuery(const CVector3& centre, float radius, CVector3& point, CVector3& normal);
    bool SphereHit(const CVector3& centre, float radius, CVector3& point, CVector3& normal);

    // The first class whose stored name begins the given name, or -1 (always for files
    // without names, and for NULL).
    int32_t FindClass(const char* strName) const;
    // Writes "number:name" for every class to the console.
    void PrintClasses() const;
    // Draws the triangles and those the queries reported since the last drawing.
    void Draw();

    // The contact tests on one triangle. Points on an edge or a corner are inside.
    static bool PointInTriangle(const CVector3& p, const SColTriangle& tri);
    // Resting sphere: a contact whose rank equals T is recorded too (a later triangle wins
    // a tie).
    static bool SphereTriangle(const CVector3& c, float r, const SColTriangle& tri, CVector3& point,
                               CVector3& normal, float& fTime);
    // Sphere moving from p0 to p0 + dir: only a strictly earlier contact is recorded.
    static bool SweepTriangle(const CVector3& p0, const CVector3& dir, float r, const SColTriangle& tri,
                              CVector3& point, CVector3& normal, float& fTime);

    uint8_t classCount;
    uint8_t* m_arrClassLengths;
    char* m_strClassNames;
    SColNode* m_arrNodes;
    SColTriangle* m_arrTriangles;
    uint8_t* m_arrTriangleClasses;
    int32_t* m_arrIndices;
    uint32_t* m_arrStamps;
    uint32_t m_nSeekStamp;
    uint32_t maxTrisPerSeek;
    uint32_t* m_arrFoundTriangles;
    // For each collected triangle, the leaf that collected it (kept for the debugger).
    uint32_t* m_arrFoundLeaves;
    uint32_t m_nFound;
    // The debug drawing, which highlights the triangle each query reports.
    CColTreeDraw* m_pcDraw;

    // Node, index and triangle counts of the file, which the checks and walks need.
    uint32_t m_nNodeCount;
    uint32_t m_nIndexCount;
    uint32_t m_nTriangleCount;

    // One pending step of a tree walk: a node and the two points (segment ends or box
    // corners) it is visited with.
    struct SWalkStep {
        int32_t m_nNode;
        CVector3 m_vA;
        CVector3 m_vB;
    };
    // The walks' stack, as deep as the tree (found at load), so that no query allocates
    // and no tree is too deep for it.
    SWalkStep* m_pWalkStack;
    uint32_t m_nWalkStackSize;

private:
    void Load(CVFSFile* pFile, const char* strFile);
    // Refuses a structure that the walks could not follow safely, and sizes the stack.
    void CheckStructure(const char* strFile);

    int32_t RayFirstHit(int32_t nNode, const CVector3& from, const CVector3& to, CVector3& point, CVector3& normal);
    // Walks every leaf within r of the segment along the split axes, collecting the
    // triangles that face the motion.
    void CollectSegment(int32_t nNode, const CVector3& from, const CVector3& to, float r);
    // Walks every leaf that the box lo-hi overlaps, collecting its triangles.
    void CollectBox(int32_t nNode, const CVector3& lo, const CVector3& hi);
    // Tests each triangle of the leaf once per query (stamping it) and collects those
    // that take(triangle) accepts.
    template <class F>
    void CollectLeaf(const SColNode& leaf, int32_t nLeaf, F take);
    // Adds a triangle to the result lists; a full list ends the program.
    void Collect(uint32_t nTriangle, int32_t nLeaf);
    // Starts a collecting query: the next stamp (restarting at 1 with every triangle's
    // stamp cleared when it wraps) and an empty result list.
    void BeginSeek();
    // Shows the triangle that a query reports in the drawing's highlight.
    void Highlight(uint32_t nTriangle);
};

// The debug drawing of a tree: every triangle tinted by its class and lit by a fixed fake
// shading, in one static vertex buffer, and over them, until the next drawing, the
// triangles that the queries reported in light highlight colours. Drawn with
// "SimpleDiffuse.fx" and the current world, view and projection; it needs the device,
// the device resources and the effect manager.
class CColTreeDraw {
public:
    CColTreeDraw(const CColTree* tree, uint32_t nTriangleCount);
    ~CColTreeDraw();
    CColTreeDraw(const CColTreeDraw&) = delete;
    CColTreeDraw& operator=(const CColTreeDraw&) = delete;

    // Highlights one more triangle until the next Draw; beyond the tree's maxTrisPerSeek
    // triangles the rest are not shown.
    void AddCollision(const CVector3& A, const CVector3& B, const CVector3& C);
    // Draws the triangles and the highlight, then empties the highlight. The depth test
    // is left at less-or-equal.
    void Draw();

    // Position and diffuse colour, 16 bytes.
    struct SVertex {
        float x, y, z;
        CColor diffuse;
    };
    static const uint32_t FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    CFx* m_pcFx;
    D3DXHANDLE m_hMxWorldViewProj;
    // Null for a tree without triangles.
    CResource_VertexBuffer* m_pVb;
    uint32_t m_nVertexCount;
    SVertex* m_pCollisions;
    int64_t m_nCollisions;
    int64_t m_nMaxCollisions;
    // The creation of the effect object that the handle belongs to: a reset makes a new
    // object, whose handle is taken again.
    uint32_t m_nHandleCreation;

private:
    void FetchHandle();
};

static_assert(sizeof(CColTreeDraw::SVertex) == 16, "the collision drawing's vertex is 16 bytes");
