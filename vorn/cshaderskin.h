// The base of the lit shaders and the one light set they share: two directional lights
// with a colour each, an ambient colour and an alpha value. The game sets the lights;
// each lit shader reads them when it begins drawing.
#pragma once

#include <cstdint>

#include "vorn/cshader.h"
#include "vorn/types3d/vector3.h"
#include "vorn/types3d/vector4.h"

const int32_t MAX_LIGHTS = 2;

class CShaderSkin : public CShader {
public:
    CShaderSkin(const char* name, CParser* parser, float version) : CShader(name, parser, version) {}
};

// Stores the direction of a light, normalised (a zero vector stays zero); returns it.
const CVector3& SetSkinLightDirection(int32_t index, const CVector3& direction);
// Each channel clamped to 0 to 1.
void SetSkinLightColor(int32_t index, float red, float green, float blue);
void SetSkinAmbient(float red, float green, float blue);
// Not clamped.
void SetSkinAlpha(float alpha);

const CVector3& GetSkinLightDirection(int32_t index);
const CVector3& GetSkinLightColor(int32_t index);
// x, y, z the ambient colour, w the alpha.
const CVector4& GetAmbientAndAlpha();

// Light 0 from above and light 1 from below, both black; white ambient, alpha 1.
void ResetSkinLights();
