// Vectors of the content files and their cache records, three little-endian f32 x, y, z.
#pragma once

#include "vorn/cfastloadcache.h"
#include "vorn/cvfs.h"
#include "vorn/types3d/vector3.h"

inline CVector3 ReadVector3(CVFSFile* f) {
    const float x = f->ReadF32();
    const float y = f->ReadF32();
    return CVector3(x, y, f->ReadF32());
}

// From the top level of g_pcFastLoadCache.
inline CVector3 ReadCachedVector3() {
    const float x = g_pcFastLoadCache->ReadF32();
    const float y = g_pcFastLoadCache->ReadF32();
    return CVector3(x, y, g_pcFastLoadCache->ReadF32());
}

inline void WriteCachedVector3(const CVector3& v) {
    g_pcFastLoadCache->WriteF32(v.x);
    g_pcFastLoadCache->WriteF32(v.y);
    g_pcFastLoadCache->WriteF32(v.z);
}
