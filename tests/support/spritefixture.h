// The 2-D drawing of a case: the engine's device with a texture manager (CTextureTest),
// "Simple.fx" of Passes() passes in its effect folder, the sprite drawer in
// g_pcSlowSprite2D and a scene open, so that the quads and texts of the case draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d9/d3d9script.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/effectwriter.h"
#include "vorn/cslowsprite2d.h"
#include "vorn/directx/vorndx.h"

class CSpriteTest : public CTextureTest {
protected:
    void SetUp() override {
        CTextureTest::SetUp();
        WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE, Passes())));
        g_pcSlowSprite2D = new CSlowSprite2D;
        ASSERT_EQ(g_sDx.pD3DDevice->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        delete g_pcSlowSprite2D;
        g_pcSlowSprite2D = nullptr;
        SPlatformD3DDeviceInfo info;
        if (g_sDx.pD3DDevice && PlatformD3DDeviceInfo(g_sDx.pD3DDevice, &info) && info.inScene)
            g_sDx.pD3DDevice->EndScene();
        CTextureTest::TearDown();
    }
    virtual uint32_t Passes() const { return 1; }
};
