// Writing into an entry's texture: pixels uploaded with red and blue exchanged, and the
// back buffer copied into a render target.
#include "vorn/ctexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/dxfixtures.h"
#include "vorn/ctexturemanager.h"

namespace {

typedef std::vector<std::string> Trace;

SPlatformD3DTextureLevel Level(CTexture* tex) {
    SPlatformD3DTextureLevel level = {};
    EXPECT_TRUE(PlatformD3DTextureLevel(tex->GetHandle(), 0, &level));
    return level;
}

uint32_t TexelAt(const SPlatformD3DTextureLevel& level, uint32_t x, uint32_t y) {
    const uint8_t* p = level.bytes.data() + static_cast<size_t>(y) * level.pitch + 4 * x;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// wd x ht pixels of red, green, blue and alpha bytes that differ from pixel to pixel.
std::vector<uint8_t> Rgba(int32_t wd, int32_t ht) {
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < wd * ht; ++i)
        for (int32_t c = 0; c < 4; ++c) rgba.push_back(static_cast<uint8_t>(16 * c + i));
    return rgba;
}

// The back buffer's pixel (x, y) as the cases fill it.
uint32_t BackPixel(uint32_t x, uint32_t y) { return 0x80000000u | y << 12 | x; }

class TextureTest : public CTextureTest {
protected:
    // A render-target entry of the manager, as the game's own code makes them.
    static CTexture* RenderTarget(const char* key, int32_t wd, int32_t ht) {
        CTexture* tex = new CTexture(key, 0);
        tex->m_pResource = g_pcDeviceResources->AddRenderTargetTexture(wd, ht);
        g_pcTexMan->m_Textures->Insert(key, tex);
        return tex;
    }
    static void FillBackBuffer() {
        const D3DPRESENT_PARAMETERS& pp = g_sDx.sPresentParams;
        std::vector<uint8_t> bytes;
        for (uint32_t y = 0; y < pp.BackBufferHeight; ++y)
            for (uint32_t x = 0; x < pp.BackBufferWidth; ++x)
                for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(BackPixel(x, y) >> shift));
        ASSERT_TRUE(PlatformD3DSetBackBuffer(g_sDx.pD3DDevice, bytes));
    }
};

TEST_F(TextureTest, PixelsGoInWithRedAndBlueExchangedAndPaddingUntouched) {
    PlatformD3DSetPitchAlignment(64);
    CTexture* tex = g_pcTexMan->CreateTexture("tex", 4, 2, nullptr);
    const std::vector<uint8_t> rgba = Rgba(4, 2);
    tex->SetPixels(rgba.data(), static_cast<uint32_t>(rgba.size()));
    const SPlatformD3DTextureLevel level = Level(tex);
    ASSERT_EQ(level.pitch, 64u);
    for (size_t row = 0; row < 2; ++row) {
        for (size_t x = 0; x < 4; ++x) {
            const uint8_t* source = rgba.data() + (row * 4 + x) * 4;
            const uint8_t* texel = level.bytes.data() + row * 64 + x * 4;
            EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4),
                      (std::vector<uint8_t>{source[2], source[1], source[0], source[3]}));
        }
        // The lock gave up the level; the copy wrote only its pixels.
        EXPECT_EQ(std::vector<uint8_t>(level.bytes.begin() + row * 64 + 16, level.bytes.begin() + row * 64 + 64),
                  std::vector<uint8_t>(48, PLATFORM_D3D_DISCARD_BYTE));
    }
    // What was uploaded does not survive a reset: the texture is made again from the
    // pixels it was created with.
    g_pcDeviceResources->OnLostDevice();
    tex->SetPixels(rgba.data(), static_cast<uint32_t>(rgba.size()));
    g_pcDeviceResources->OnResetDevice();
    EXPECT_EQ(TexelAt(Level(tex), 0, 0), 0u);
}

class SmallTextureTest : public TextureTest {
protected:
    void ScriptMachine() override {
        SPlatformD3DScript script = PlatformD3DDefaultScript();
        script.adapters[0].caps.MaxTextureWidth = 4;
        script.adapters[0].caps.MaxTextureHeight = 2;
        PlatformD3DSetScript(script);
    }
};

TEST_F(SmallTextureTest, PixelsStayInsideALevelSmallerThanAsked) {
    CTexture* tex = g_pcTexMan->CreateTexture("big", 16, 8, nullptr);
    EXPECT_EQ(tex->GetWidth(), 16);
    const std::vector<uint8_t> rgba = Rgba(16, 8);
    tex->SetPixels(rgba.data(), static_cast<uint32_t>(rgba.size()));
    const SPlatformD3DTextureLevel level = Level(tex);
    ASSERT_EQ(level.width, 4u);
    ASSERT_EQ(level.height, 2u);
    // The top left of the pixels, each row from its own place in the buffer.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t* source = rgba.data() + (y * 16 + x) * 4;
            EXPECT_EQ(TexelAt(level, x, y),
                      source[2] | source[1] << 8 | source[0] << 16 | static_cast<uint32_t>(source[3]) << 24);
        }
}

TEST_F(TextureTest, TheBackBufferIsCopiedIntoARenderTarget) {
    FillBackBuffer();
    CTexture* target = RenderTarget("target", 8, 4);
    PlatformD3DClearTrace();
    target->CopyFromBackBuffer(0, 0, 1, 1);
    // Right and bottom are one short of the back buffer's 800 x 600.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"StretchRect(0, 0, 799, 599, 0, 0, 8, 4, 2)"}));
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_SURFACE), 0);
    SPlatformD3DTextureLevel level = Level(target);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(TexelAt(level, x, y), BackPixel(x * 799 / 8, y * 599 / 4));

    // Fractions truncate toward zero.
    PlatformD3DClearTrace();
    target->CopyFromBackBuffer(0.25f, 0.5f, 0.2615f, 0.5066f);
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"StretchRect(200, 300, 208, 302, 0, 0, 8, 4, 2)"}));

    // A lost device has no texture to copy into.
    g_pcDeviceResources->OnLostDevice();
    PlatformD3DClearTrace();
    target->CopyFromBackBuffer(0, 0, 1, 1);
    EXPECT_TRUE(PlatformD3DTrace().empty());
    g_pcDeviceResources->OnResetDevice();
    g_pcTexMan->ReleaseTexture(target);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE), 0);
}

using TextureDeathTest = TextureTest;

TEST_F(TextureDeathTest, CopiesThatCannotBeMadeEndTheProgram) {
    CTexture* target = RenderTarget("target", 8, 4);
    CTexture* pixels = g_pcTexMan->CreateTexture("pixels", 8, 4, nullptr);
    EXPECT_DEATH(pixels->CopyFromBackBuffer(0, 0, 1, 1), ReportPattern("Only render targets can use this mode"));
    const std::string refused =
        CheckResultPattern("dev->StretchRect(sfSource,&rcSource,sfDest,NULL ,D3DTEXF_LINEAR)", D3DERR_INVALIDCALL);
    // Fractions outside the back buffer, however far, give a rectangle the device refuses.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const float rects[][4] = {{0, 0, 2, 1}, {0, 0, 0, 0},  {-0.5f, 0, 1, 1}, {0, 0, 1e30f, 1},
                              {0, 0, 1, -1e30f}, {0, 0, nan, 1}, {0, 0, inf, 1},  {-inf, -inf, 1, 1}};
    for (const auto& r : rects) {
        SCOPED_TRACE(std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
                     std::to_string(r[3]));
        EXPECT_DEATH(target->CopyFromBackBuffer(r[0], r[1], r[2], r[3]), refused);
    }
    // Each call's failure is reported with its text.
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DTexture9::GetSurfaceLevel", D3DERR_INVALIDCALL);
            target->CopyFromBackBuffer(0, 0, 1, 1);
        },
        CheckResultPattern("GetHandle()->GetSurfaceLevel(0,&sfDest)", D3DERR_INVALIDCALL));
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DDevice9::GetBackBuffer", D3DERR_INVALIDCALL);
            target->CopyFromBackBuffer(0, 0, 1, 1);
        },
        CheckResultPattern("dev->GetBackBuffer(0,0,D3DBACKBUFFER_TYPE_MONO,&sfSource)", D3DERR_INVALIDCALL));
}

TEST_F(TextureDeathTest, UploadsThatCannotBeMadeEndTheProgram) {
    CTexture* tex = g_pcTexMan->CreateTexture("tex", 4, 2, nullptr);
    CTexture* target = RenderTarget("target", 4, 2);
    const std::vector<uint8_t> rgba = Rgba(4, 2);
    EXPECT_DEATH(tex->SetPixels(rgba.data(), 31), ReportPattern("Buffer size doesn't match picture size"));
    EXPECT_DEATH(tex->SetPixels(rgba.data(), 0xFFFFFFFFu), ReportPattern("Buffer size doesn't match picture size"));
    // The size is checked first.
    EXPECT_DEATH(target->SetPixels(rgba.data(), 31), ReportPattern("Buffer size doesn't match picture size"));
    EXPECT_DEATH(target->SetPixels(rgba.data(), 32), ReportPattern("Render targets not allowed"));
    const struct {
        const char* method;
        const char* call;
    } failures[] = {
        {"IDirect3DTexture9::GetLevelDesc", "GetHandle()->GetLevelDesc(0,&desc)"},
        {"IDirect3DTexture9::LockRect", "GetHandle()->LockRect(0,&lrc,NULL,D3DLOCK_DISCARD)"},
        {"IDirect3DTexture9::UnlockRect", "GetHandle()->UnlockRect(0)"},
    };
    for (const auto& f : failures)
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(f.method, D3DERR_INVALIDCALL);
                tex->SetPixels(rgba.data(), 32);
            },
            CheckResultPattern(f.call, D3DERR_INVALIDCALL));
}

}  // namespace
