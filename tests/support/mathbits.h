// Bit-for-bit comparisons of vectors and quaternions, for suites whose results are
// defined to the last bit; the text says which value a failure is about.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vorn/types3d/quaternion.h"
#include "vorn/types3d/vector3.h"

inline void ExpectBits(const CVector3& v, const CVector3& e, const std::string& what = "") {
    EXPECT_EQ(v.x, e.x) << what;
    EXPECT_EQ(v.y, e.y) << what;
    EXPECT_EQ(v.z, e.z) << what;
}

inline void ExpectBits(const CQuaternion& q, const CQuaternion& e, const std::string& what = "") {
    EXPECT_EQ(q.x, e.x) << what;
    EXPECT_EQ(q.y, e.y) << what;
    EXPECT_EQ(q.z, e.z) << what;
    EXPECT_EQ(q.w, e.w) << what;
}
