// The skin shaders' light set: its values at program start, the setters' normalising
// and clamping, the defaults, and indices outside the two lights.
#include "vorn/cshaderskin.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/fixtures.h"
#include "tests/support/mathbits.h"
#include "tests/support/patterns.h"

namespace {

// Each case leaves the lights as the program starts with them.
class SkinLightsTest : public CConsoleTest {
protected:
    // The lights are global to the process and outlast a case, so they are put back through the
    // setters. A zero direction is stored as given, which makes it a usable way back to the start
    // value.
    void TearDown() override {
        for (int32_t i = 0; i < MAX_LIGHTS; ++i) {
            SetSkinLightDirection(i, CVector3(0.0f));
            SetSkinLightColor(i, 0.0f, 0.0f, 0.0f);
        }
        SetSkinAmbient(0.0f, 0.0f, 0.0f);
        SetSkinAlpha(1.0f);
    }
};

bool Is(const CVector3& v, float x, float y, float z) { return v.x == x && v.y == y && v.z == z; }

// The verdict has to leave the child as its exit code, 0 for a match and 1 otherwise, because a
// failed expectation inside the child would not reach the parent.
TEST_F(SkinLightsTest, TheProgramStartsWithoutLight) {
    // A fresh process, as the program starts.
    EXPECT_EXIT(
        {
            const CVector4& a = GetAmbientAndAlpha();
            const bool start = Is(GetSkinLightDirection(0), 0, 0, 0) && Is(GetSkinLightDirection(1), 0, 0, 0) &&
                               Is(GetSkinLightColor(0), 0, 0, 0) && Is(GetSkinLightColor(1), 0, 0, 0) &&
                               a.x == 0 && a.y == 0 && a.z == 0 && a.w == 1;
            std::exit(start ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SkinLightsTest, DirectionsAreNormalisedUnlessZero) {
    ExpectBits(SetSkinLightDirection(0, CVector3(0.0f, 0.0f, 5.0f)), CVector3(0.0f, 0.0f, 1.0f), "returned");
    ExpectBits(GetSkinLightDirection(0), CVector3(0.0f, 0.0f, 1.0f), "light 0");
    // A zero vector has length 0, and dividing by it would give NaN components.
    ExpectBits(SetSkinLightDirection(1, CVector3(0.0f, 0.0f, 0.0f)), CVector3(0.0f, 0.0f, 0.0f), "zero");
    // Shorter than the normalising threshold stays as it is.
    ExpectBits(SetSkinLightDirection(1, CVector3(0.00005f, 0.0f, 0.0f)), CVector3(0.00005f, 0.0f, 0.0f), "tiny");
    // Division by the length is multiplication by its reciprocal.
    const float fifth = 1.0f / 5.0f;
    // The length is 5. The expected values are written as products with the rounded reciprocal, so
    // they go through the same rounding steps as the setter.
    ExpectBits(SetSkinLightDirection(1, CVector3(3.0f, -4.0f, 0.0f)), CVector3(3.0f * fifth, -4.0f * fifth, 0.0f),
               "3-4-5");
}

TEST_F(SkinLightsTest, ColoursAndAmbientAreClampedAlphaIsNot) {
    // One component above the range, one below and one inside: 2 becomes 1, -1 becomes 0, and 0.5
    // stays.
    SetSkinLightColor(1, 2.0f, -1.0f, 0.5f);
    ExpectBits(GetSkinLightColor(1), CVector3(1.0f, 0.0f, 0.5f), "light 1");
    ExpectBits(GetSkinLightColor(0), CVector3(0.0f, 0.0f, 0.0f), "light 0 untouched");
    // Alpha shares one vector with the ambient colour. Setting it first shows that SetSkinAmbient
    // leaves w alone.
    SetSkinAlpha(0.75f);
    SetSkinAmbient(1.5f, 0.25f, -3.0f);
    const CVector4& a = GetAmbientAndAlpha();
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.y, 0.25f);
    EXPECT_EQ(a.z, 0.0f);
    EXPECT_EQ(a.w, 0.75f);
    SetSkinAlpha(2.0f);
    EXPECT_EQ(GetAmbientAndAlpha().w, 2.0f);
    SetSkinAlpha(-1.0f);
    EXPECT_EQ(GetAmbientAndAlpha().w, -1.0f);
    // The reverse also holds: two changes of alpha have left the ambient part as it was.
    EXPECT_EQ(GetAmbientAndAlpha().x, 1.0f);
}

TEST_F(SkinLightsTest, ResetGivesLightsFromAboveAndBelowInWhiteAmbient) {
    // Values unlike the defaults go in first, so that the checks on colour 0 and alpha fail if the
    // reset skips them.
    SetSkinLightColor(0, 0.5f, 0.5f, 0.5f);
    SetSkinAlpha(0.25f);
    ResetSkinLights();
    ExpectBits(GetSkinLightDirection(0), CVector3(0.0f, -1.0f, 0.0f), "light 0");
    ExpectBits(GetSkinLightDirection(1), CVector3(0.0f, 1.0f, 0.0f), "light 1");
    ExpectBits(GetSkinLightColor(0), CVector3(0.0f, 0.0f, 0.0f), "colour 0");
    ExpectBits(GetSkinLightColor(1), CVector3(0.0f, 0.0f, 0.0f), "colour 1");
    const CVector4& a = GetAmbientAndAlpha();
    EXPECT_TRUE(a.x == 1.0f && a.y == 1.0f && a.z == 1.0f && a.w == 1.0f);
}

TEST_F(SkinLightsTest, IndicesOutsideTheTwoLightsAreRefusedInBothBuilds) {
#if VORN_ASSERTS
    // With asserts on, the setters stop at their own index check, before the array's check can
    // report.
    const std::string setter = ReportPattern("Failed index>=0 && index<MAX_LIGHTS");
#else
    const std::string setter = ReportPattern("Array index out of bounds");
#endif
    // The getters give the array's message in either build.
    const std::string getter = ReportPattern("Array index out of bounds");
    // The first index past the end, the one just below zero, and the largest value.
    for (int32_t index : {2, -1, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_DEATH(SetSkinLightDirection(index, CVector3(1.0f, 0.0f, 0.0f)), setter);
        EXPECT_DEATH(SetSkinLightColor(index, 1.0f, 1.0f, 1.0f), setter);
        EXPECT_DEATH(GetSkinLightDirection(index), getter);
        EXPECT_DEATH(GetSkinLightColor(index), getter);
    }
}

}  // namespace
