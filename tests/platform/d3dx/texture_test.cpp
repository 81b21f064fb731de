// Headless D3DX textures: sizes fitted to the caps, and BMP files loaded into every level.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/d3dx/d3dx9tex.h"
#include "tests/platform/d3dx/d3dxtest.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/fuzzseeds.h"
#include "tests/support/headlessdevice.h"

namespace {

typedef std::vector<std::string> Trace;

// Returns a copy of the level's data. A failed query is recorded as a test failure and leaves the
// zeroed struct, so the caller goes on running.
SPlatformD3DTextureLevel Level(IDirect3DTexture9* texture, UINT level) {
    SPlatformD3DTextureLevel out = {};
    EXPECT_TRUE(PlatformD3DTextureLevel(texture, level, &out));
    return out;
}

// The bytes of one pixel of a level.
std::vector<uint8_t> PixelBytes(const SPlatformD3DTextureLevel& level, UINT x, UINT y, UINT bytes) {
    // Rows are pitch bytes apart, which need not equal width times pixel size. With a pitch of 16,
    // the 4-byte pixel (1, 1) starts at 16 + 4 = 20.
    const size_t at = static_cast<size_t>(y) * level.pitch + static_cast<size_t>(x) * bytes;
    return std::vector<uint8_t>(level.bytes.begin() + at, level.bytes.begin() + at + bytes);
}

// Tests either use the base fixture's Device() or make their own through DeviceWithCaps, whose
// device and window this class then owns.
class TextureTest : public CD3DXTest {
protected:
    // A device of the default machine with other texture caps.
    IDirect3DDevice9* DeviceWithCaps(DWORD textureCaps, DWORD maxWidth, DWORD maxHeight) {
        SPlatformD3DScript script = PlatformD3DDefaultScript();
        script.adapters[0].caps.TextureCaps = textureCaps;
        script.adapters[0].caps.MaxTextureWidth = maxWidth;
        script.adapters[0].caps.MaxTextureHeight = maxHeight;
        // The script has to be in place before the device is created, or the device would not
        // report the changed caps.
        PlatformD3DSetScript(script);
        m_pOwnDevice = CreateHeadlessDevice(&m_hOwnWindow);
        EXPECT_NE(m_pOwnDevice, nullptr);
        return m_pOwnDevice;
    }
    void TearDown() override {
        // The device goes before the window it was created with, and both before the base class
        // cleans up. The members are null in tests that made no device of their own.
        if (m_pOwnDevice) m_pOwnDevice->Release();
        if (m_hOwnWindow) DestroyWindow(m_hOwnWindow);
        CD3DXTest::TearDown();
    }

    // Loads a file that is expected to load; the caller releases the texture. Zero sizes take the
    // file's size raised to powers of two, and zero levels ask for the whole chain. A failure is
    // recorded without stopping the test, so callers that need the texture must still check for
    // null.
    IDirect3DTexture9* Load(const std::string& name, UINT width = 0, UINT height = 0, UINT levels = 0,
                            D3DFORMAT format = D3DFMT_UNKNOWN, D3DXIMAGE_INFO* info = nullptr) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileExA(Device(), name.c_str(), width, height, levels, D3DUSAGE_DYNAMIC, format,
                                               D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, info, nullptr, &texture),
                  D3D_OK);
        return texture;
    }

    IDirect3DDevice9* m_pOwnDevice = nullptr;
    HWND m_hOwnWindow = nullptr;
};

TEST_F(TextureTest, CreateTextureFitsTheSizeToTheCaps) {
    struct SCase {
        const char* what;
        DWORD caps;
        DWORD maxWidth, maxHeight;
        UINT width, height, levels;
        UINT gotWidth, gotHeight, gotLevels;
    };
    const DWORD pow2 = D3DPTEXTURECAPS_POW2, square = D3DPTEXTURECAPS_SQUAREONLY;
    const DWORD conditional = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    // A whole chain halves the larger side down to 1: 256 gives 9 levels, and 8 x 2 gives 4 (8, 4,
    // 2, 1). Powers of two round up unless that passes the limit: with a limit of 1000, 3000
    // becomes 512, since 1024 is too large, while 3 becomes 4. Conditional devices keep 100 x 30
    // for a single level, but a chain needs 128 x 32, hence 8 levels. Square devices use the
    // larger side, 64 for 16 x 64, cut to 32 where the width limit is 32.
    const SCase cases[] = {
        {"as asked", 0, 4096, 4096, 100, 30, 1, 100, 30, 1},
        {"zero sizes", 0, 4096, 4096, 0, 0, 1, 1, 1, 1},
        {"default sizes, whole chain", 0, 4096, 4096, D3DX_DEFAULT, D3DX_DEFAULT, 0, 256, 256, 9},
        {"more levels than the chain", 0, 4096, 4096, 8, 2, 9, 8, 2, 4},
        {"default levels", 0, 4096, 4096, 8, 2, D3DX_DEFAULT, 8, 2, 4},
        {"limited", 0, 1000, 500, 5000, 600, 1, 1000, 500, 1},
        {"powers of two", pow2, 4096, 4096, 100, 30, 1, 128, 32, 1},
        {"powers of two, limited", pow2, 1000, 1000, 3000, 3, 1, 512, 4, 1},
        {"conditional, one level", conditional, 4096, 4096, 100, 30, 1, 100, 30, 1},
        {"conditional, a chain", conditional, 4096, 4096, 100, 30, 0, 128, 32, 8},
        {"square", square, 4096, 4096, 16, 64, 1, 64, 64, 1},
        {"square, limited", square, 32, 4096, 16, 64, 1, 32, 32, 1},
    };
    for (const SCase& c : cases) {
        // The caps are fixed per device, so each case needs a new one. DeviceWithCaps overwrites
        // the members, which is why the loop releases them at its end.
        IDirect3DDevice9* device = DeviceWithCaps(c.caps, c.maxWidth, c.maxHeight);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device, c.width, c.height, c.levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &texture),
                  D3D_OK)
            << c.what;
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.gotWidth) << c.what;
        EXPECT_EQ(desc.Height, c.gotHeight) << c.what;
        // An unknown format is turned into a 32-bit one with alpha.
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << c.what;
        EXPECT_EQ(texture->GetLevelCount(), c.gotLevels) << c.what;
        texture->Release();
        m_pOwnDevice->Release();
        // Cleared so that TearDown does not release the device a second time. If an assertion
        // leaves the loop early, the member is still set and TearDown does the release.
        m_pOwnDevice = nullptr;
        DestroyWindow(m_hOwnWindow);
        m_hOwnWindow = nullptr;
    }
}

TEST_F(TextureTest, CreateTextureRefusesWhatTheDeviceRefuses) {
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(this);
    EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(D3DXCreateTexture(Device(), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, nullptr), D3DERR_INVALIDCALL);
    // Direct3D 9 allows render targets in the default pool only, so the managed pool is refused
    // here and the same usage succeeds below.
    EXPECT_EQ(D3DXCreateTexture(Device(), 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    PlatformD3DForceResult("D3DXCreateTexture", E_OUTOFMEMORY);
    EXPECT_EQ(D3DXCreateTexture(Device(), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), E_OUTOFMEMORY);
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(D3DXCreateTexture(Device(), 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    // The one line comes from the call that succeeded; the refused and forced ones leave no trace.
    // The numbers are width, height, levels, D3DUSAGE_RENDERTARGET (1), D3DFMT_X8R8G8B8 (22) and
    // D3DPOOL_DEFAULT (0).
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"CreateTexture(4, 4, 1, 1, 22, 0)"}));
    texture->Release();
}

TEST_F(TextureTest, ABitmapFillsEveryLevelAtPowerOfTwoSizes) {
    // 3 x 2 pixels, bottom up, sampled to 4 x 2: columns 0, 0, 1, 2.
    ASSERT_TRUE(WriteBmpFile(Path("three.bmp"), BmpPattern(3, 2)));
    D3DXIMAGE_INFO info;
    std::memset(&info, 0, sizeof(info));
    IDirect3DTexture9* texture = Load("three.bmp", 0, 0, 0, D3DFMT_UNKNOWN, &info);
    ASSERT_NE(texture, nullptr);
    // The info describes the file, so it keeps 3 x 2 although the texture becomes 4 x 2.
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    // 4 x 2, 2 x 1 and 1 x 1.
    ASSERT_EQ(texture->GetLevelCount(), 3u);

    const SPlatformD3DTextureLevel top = Level(texture, 0);
    ASSERT_EQ(top.width, 4u);
    ASSERT_EQ(top.height, 2u);
    // The source column is x * 3 / 4 rounded down: 0, 0.75, 1.5 and 2.25 give 0, 0, 1, 2.
    const UINT columns[4] = {0, 0, 1, 2};
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 4; ++x) {
            const UINT sx = columns[x];
            // Bytes lie in the order blue, green, red. The pattern holds column plus row in blue,
            // the row in green and the column in red, so a swapped channel or a flipped row shows
            // up.
            EXPECT_EQ(PixelBytes(top, x, y, 3),
                      (std::vector<uint8_t>{static_cast<uint8_t>(sx + y), static_cast<uint8_t>(y),
                                            static_cast<uint8_t>(sx)}))
                << x << "," << y;
        }
    // Each level below averages the 2 x 2 block above it, rounded.
    const SPlatformD3DTextureLevel middle = Level(texture, 1);
    ASSERT_EQ(middle.width, 2u);
    ASSERT_EQ(middle.height, 1u);
    // The left block covers source column 0 twice in rows 0 and 1: blue 0, 0, 1, 1 averages 0.5
    // and rounds up to 1, green does the same, and red stays 0.
    EXPECT_EQ(PixelBytes(middle, 0, 0, 3), (std::vector<uint8_t>{1, 1, 0}));
    // Source columns 1 and 2: blue (1 + 2 + 2 + 3) / 4 = 2, green 0.5 rounds to 1, red 1.5 rounds
    // to 2.
    EXPECT_EQ(PixelBytes(middle, 1, 0, 3), (std::vector<uint8_t>{2, 1, 2}));
    const SPlatformD3DTextureLevel last = Level(texture, 2);
    // Made from the already rounded level above, not from the top: blue (1 + 2) / 2 = 1.5 rounds
    // to 2, green stays 1, red (0 + 2) / 2 = 1.
    EXPECT_EQ(PixelBytes(last, 0, 0, 3), (std::vector<uint8_t>{2, 1, 1}));

    // The device's own line comes first, since the texture is created before the load is recorded.
    // 512 is D3DUSAGE_DYNAMIC and 20 is D3DFMT_R8G8B8.
    EXPECT_EQ(PlatformD3DTrace(),
              (Trace{"CreateTexture(4, 2, 3, 512, 20, 0)", "D3DXCreateTextureFromFileExA(three.bmp, 512, 20, 0)"}));
    texture->Release();
}

// The file's alpha byte 0x10 must come out as 0xFF. In the 16-bit load the first pixel packs to 4
// << 11 | 12 << 5 | 8 = 0x2188, stored low byte first as 0x88, 0x21.
TEST_F(TextureTest, TopDownThirtyTwoBitFilesAreOpaqueAndConvert) {
    SBmpImage image = BmpPattern(2, 2, 32);
    image.topDown = true;
    image.pixels[0] = 0x10203040u;  // an alpha byte the format does not use
    ASSERT_TRUE(WriteBmpFile(Path("wide.bmp"), image));

    IDirect3DTexture9* texture = Load("wide.bmp");
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    const SPlatformD3DTextureLevel level = Level(texture, 0);
    EXPECT_EQ(PixelBytes(level, 0, 0, 4), (std::vector<uint8_t>{0x40, 0x30, 0x20, 0xFF}));
    EXPECT_EQ(PixelBytes(level, 1, 1, 4), (std::vector<uint8_t>{2, 1, 1, 0xFF}));
    texture->Release();

    // The asked format and size, one level.
    texture = Load("wide.bmp", 4, 1, 1, D3DFMT_R5G6B5);
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    // Red 0x20 >> 3, green 0x30 >> 2, blue 0x40 >> 3.
    EXPECT_EQ(PixelBytes(Level(texture, 0), 0, 0, 2), (std::vector<uint8_t>{0x88, 0x21}));
    texture->Release();
}

TEST_F(TextureTest, EveryFuzzSeedLoads) {
    MakeFolder("seeds");
    const int written = WriteBmpSeeds(Path("seeds"));
    // Without this check an empty folder would pass, as zero loads would equal zero files. The
    // count at the end shows that the loop visited as many files as were written.
    ASSERT_GT(written, 0);
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path("seeds"))) {
        IDirect3DTexture9* texture = Load(entry.path().string());
        ASSERT_NE(texture, nullptr) << entry.path();
        texture->Release();
        ++loaded;
    }
    EXPECT_EQ(loaded, written);
}

TEST_F(TextureTest, FilesAreFoundAsThePlatformFindsThem) {
    MakeFolder("Textures");
    ASSERT_TRUE(WriteBmpFile(Path("Textures/Wall.bmp"), BmpPattern(1, 1)));
    // Folder, name and extension all differ in case from the file on disk, and the separator is a
    // backslash.
    IDirect3DTexture9* texture = Load("TEXTURES\\wall.BMP");
    ASSERT_NE(texture, nullptr);
    texture->Release();
}

TEST_F(TextureTest, FilesThatAreNotSuchBitmapsAreInvalidData) {
    struct SCase {
        const char* what;
        SBmpImage image;
    };
    std::vector<SCase> cases;
    // Each case starts from the same 3 x 3 pattern and spoils it through one small change, so a
    // refusal can be traced to that change. The lambdas capture nothing, which lets them convert
    // to the plain function pointer.
    auto add = [&](const char* what, void (*change)(SBmpImage&)) {
        SBmpImage image = BmpPattern(3, 3);
        change(image);
        cases.push_back({what, image});
    };
    add("16 bits", [](SBmpImage& i) { i.bitCount = 16; });
    add("8 bits", [](SBmpImage& i) { i.bitCount = 8; });
    add("compressed", [](SBmpImage& i) { i.compression = 1; });
    add("bit fields", [](SBmpImage& i) { i.compression = 3; });
    add("two planes", [](SBmpImage& i) { i.planes = 2; });
    add("no width", [](SBmpImage& i) { i.width = 0; });
    add("negative width", [](SBmpImage& i) { i.width = -3; });
    add("no rows", [](SBmpImage& i) { i.height = 0; });
    add("an old core header", [](SBmpImage& i) { i.infoSize = 12; });
    // The file header takes 14 bytes and the info header 40, so pixels cannot start before 54.
    add("pixels inside the header", [](SBmpImage& i) { i.pixelOffset = 30; });
    add("the last row cut short", [](SBmpImage& i) { i.cut = 1; });
    // A row of three 24-bit pixels is 9 bytes, padded to 12, so 36 bytes are all the pixels. The
    // further 12 come off the 54 bytes of headers and leave 42.
    add("the header cut short", [](SBmpImage& i) { i.cut = 36 + 12; });
    // The size lies just under the signed 32-bit limit, so adding the headers' 54 bytes to it
    // would overflow a signed int. The pixel offset stays plausible, which leaves the header size
    // as the thing to refuse.
    add("a header longer than the file", [](SBmpImage& i) { i.infoSize = 0x7FFFFFF0u; i.pixelOffset = 54; });
    for (const SCase& c : cases) {
        ASSERT_TRUE(WriteBmpFile(Path("bad.bmp"), c.image));
        // Reset to a non-null value in each round, so the null check cannot pass on the result of
        // an earlier case.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(this);
        EXPECT_EQ(D3DXCreateTextureFromFileExA(Device(), "bad.bmp", 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3DXERR_INVALIDDATA)
            << c.what;
        EXPECT_EQ(texture, nullptr) << c.what;
    }
    // The height that has no positive value, pixels said to start past the end, a file
    // that is no BMP at all, none at all.
    std::vector<uint8_t> bytes = BmpBytes(BmpPattern(1, 1));
    // Bytes 22 to 25 hold the height, low byte first. They become 0x80000000, the lowest int32_t,
    // which cannot be negated as other top-down heights can.
    bytes[22] = bytes[23] = bytes[24] = 0;
    bytes[25] = 0x80;
    Write("min.bmp", std::string(bytes.begin(), bytes.end()));
    bytes = BmpBytes(BmpPattern(1, 1));
    // Bytes 10 to 13 hold the pixel offset. They become 0x000186A0, or 100000, far past the end of
    // this tiny file.
    bytes[10] = 0xA0;
    bytes[11] = 0x86;
    bytes[12] = 0x01;
    Write("far.bmp", std::string(bytes.begin(), bytes.end()));
    // The text begins with the letters BM, the signature of a real bitmap, and its 66 characters
    // exceed the 54 bytes of headers. The refusal therefore has to come from the header fields.
    Write("text.bmp", "BMP is not what this is, but it is long enough to hold the headers");
    IDirect3DTexture9* texture = nullptr;
    for (const char* name : {"min.bmp", "far.bmp", "text.bmp", "missing.bmp"})
        EXPECT_EQ(D3DXCreateTextureFromFileExA(Device(), name, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3DXERR_INVALIDDATA)
            << name;
    // No refused file got as far as creating a texture on the device, which would have left a
    // line.
    EXPECT_TRUE(PlatformD3DTrace().empty());
}

TEST_F(TextureTest, ArgumentsTheLoaderDoesNotTake) {
    ASSERT_TRUE(WriteBmpFile(Path("one.bmp"), BmpPattern(1, 1)));
    IDirect3DTexture9* texture = nullptr;
    // A non-zero colour key is reported as not implemented rather than silently ignored.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(Device(), "one.bmp", 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0xFF000000u, nullptr, nullptr, &texture),
              E_NOTIMPL);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, "one.bmp", 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(Device(), nullptr, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    // A format the device does not hold.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(Device(), "one.bmp", 0, 0, 0, 0, D3DFMT_D24S8, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

}  // namespace
