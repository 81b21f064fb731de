// What the suites of the drawing classes share: the vertices of a draw as the headless
// device copied them, and the engine's device with the debug primitives initialised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9script.h"
#include "platform/d3dx/d3dx9effect.h"
#include "tests/support/dxfixtures.h"

// A vertex that starts with its position and diffuse colour (D3DFVF_XYZ | D3DFVF_DIFFUSE,
// with or without more after them), read little-endian from the draw's copy.
struct SDrawnVertex {
    float x, y, z;
    uint32_t diffuse;  // 0xAARRGGBB
};
std::vector<SDrawnVertex> DrawnVertices(const SPlatformD3DDraw& draw);

// The floats last set on the effect's parameter of that name (empty when none were).
std::vector<float> EffectFloats(ID3DXEffect* effect, const std::string& name);

// The engine's device (CEngineTest started) with "Simple.fx" of one pass and
// "SimpleDiffuse.fx" of two in its effect folder, a scene open and the trace empty.
class CDrawTest : public CEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The same with the debug primitives initialised. Every case ends with the primitives
// shut down, no primitive drawing open, the address mode and g_cLine's colour as at
// program start, whatever the case did.
class CPrimitiveTest : public CDrawTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
