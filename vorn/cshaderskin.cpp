/*
 * Keeps one light set in variables of the file, written by the setters and handed out by the
 * getters as references, so a reader sees a later change without asking again. The setters and
 * getters of direction and colour check the light's index first; colours and ambient are clamped
 * on the way in. ResetSkinLights goes through the same setters, and its result differs from the
 * state at program start, where the directions are zero and the ambient is black.
 */
#include "vorn/cshaderskin.h"

#include "vorn/failreport.h"
#include "vorn/types3d/mathconst.h"

namespace {

// Until ResetSkinLights: no direction, black lights, black ambient and alpha 1.
CVector3 l_arrSkinLightDir[MAX_LIGHTS] = {CVector3(0.0f), CVector3(0.0f)};
CVector3 l_arrSkinLightColor[MAX_LIGHTS] = {CVector3(0.0f), CVector3(0.0f)};
CVector4 l_vAmbientAndAlpha(0.0f, 0.0f, 0.0f, 1.0f);

}  // namespace

const CVector3& SetSkinLightDirection(int32_t index, const CVector3& direction) {
    // The debug build names the failed condition; the release build still refuses an
    // index outside the lights rather than write past them.
    FailAssert(index>=0 && index<MAX_LIGHTS);
    FailCheckIndex(index >= 0 && index < MAX_LIGHTS);
    l_arrSkinLightDir[index] = direction;
    // Normalises the stored element, after the copy; the caller's vector stays as it was.
    return l_arrSkinLightDir[index].Normalize();
}

void SetSkinLightColor(int32_t index, float red, float green, float blue) {
    FailAssert(index>=0 && index<MAX_LIGHTS);
    FailCheckIndex(index >= 0 && index < MAX_LIGHTS);
    l_arrSkinLightColor[index] =
        CVector3(Clamp(red, 0.0f, 1.0f), Clamp(green, 0.0f, 1.0f), Clamp(blue, 0.0f, 1.0f));
}

void SetSkinAmbient(float red, float green, float blue) {
    // Only x, y and z are written, so the alpha that SetSkinAlpha put in w survives a change of
    // ambient.
    l_vAmbientAndAlpha.x = Clamp(red, 0.0f, 1.0f);
    l_vAmbientAndAlpha.y = Clamp(green, 0.0f, 1.0f);
    l_vAmbientAndAlpha.z = Clamp(blue, 0.0f, 1.0f);
}

void SetSkinAlpha(float alpha) { l_vAmbientAndAlpha.w = alpha; }

const CVector3& GetSkinLightDirection(int32_t index) {
    FailCheckIndex(index >= 0 && index < MAX_LIGHTS);
    return l_arrSkinLightDir[index];
}

const CVector3& GetSkinLightColor(int32_t index) {
    FailCheckIndex(index >= 0 && index < MAX_LIGHTS);
    return l_arrSkinLightColor[index];
}

const CVector4& GetAmbientAndAlpha() { return l_vAmbientAndAlpha; }

void ResetSkinLights() {
    SetSkinLightDirection(0, CVector3(0.0f, -1.0f, 0.0f));
    SetSkinLightColor(0, 0.0f, 0.0f, 0.0f);
    SetSkinLightDirection(1, CVector3(0.0f, 1.0f, 0.0f));
    SetSkinLightColor(1, 0.0f, 0.0f, 0.0f);
    SetSkinAmbient(1.0f, 1.0f, 1.0f);
    SetSkinAlpha(1.0f);
}
