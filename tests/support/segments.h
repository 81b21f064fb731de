// Exact comparisons of points and segments for the path suites: a coordinate is equal
// only when it is the same float (the path code copies positions, it does not compute
// them anew).
#pragma once

#include "src/clineseg.h"
#include "vorn/types3d/vector3.h"

inline bool Same(const CVector3& a, const CVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The segment runs from start to end.
inline bool Same(const CLineSeg& seg, const CVector3& start, const CVector3& end) {
    return Same(seg.m_vStart, start) && Same(seg.m_vEnd, end);
}

// The segment joins a and b, in either direction.
inline bool SameEitherWay(const CLineSeg& seg, const CVector3& a, const CVector3& b) {
    return Same(seg, a, b) || Same(seg, b, a);
}
