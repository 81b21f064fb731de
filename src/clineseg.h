// Value types of the path code: a segment, an edge record and a grid cell's edge range.
#pragma once

#include <cstdint>

#include "vorn/types3d/vector3.h"

class CLineSeg {
public:
    CLineSeg() : m_vStart(0.0f, 0.0f, 0.0f), m_vEnd(0.0f, 0.0f, 0.0f) {}
    CLineSeg(const CVector3& start, const CVector3& end) : m_vStart(start), m_vEnd(end) {}

    // True when the two segments cross in xy (the ends count); see SegIntersect2D.
    bool Intersects2D(const CLineSeg& other) const;

    CVector3 m_vStart;
    CVector3 m_vEnd;
};

// An edge of the ground. m_bBoundary is 1 while only one triangle has the edge and 0
// once a second one had it.
struct SEdge {
    SEdge() {}
    SEdge(const CLineSeg& seg, uint8_t boundary) : m_cSeg(seg), m_bBoundary(boundary) {}

    CLineSeg m_cSeg;
    uint8_t m_bBoundary;
};

// One grid cell's range of edges in the grid-edge array.
struct SGridCell {
    uint32_t m_nFirst;
    uint32_t m_nCount;
};

// Segment equality of the edge pass: both ends closer than 0.0001, in the same or the
// reverse direction (three-dimensional lengths, strict).
bool EdgesEqual(const CLineSeg& a, const CLineSeg& b);
