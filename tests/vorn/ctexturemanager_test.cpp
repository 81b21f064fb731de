// The texture manager: entries shared by name and counted, BMP files of every depth read
// into memory textures, the textures made from pixels, palettes and 5-6-5 values, and the
// files and calls it refuses.
#include "vorn/ctexturemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/compiler.h"
#include "platform/os/files.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/process.h"
#include "tests/support/seedcheck.h"
#include "vorn/cfastloadcache.h"

namespace {

// Level 0 of an entry's texture, pixel by pixel (A8R8G8B8 values), row 0 first.
std::vector<uint32_t> Texels(CTexture* tex) {
    SPlatformD3DTextureLevel level = {};
    EXPECT_TRUE(PlatformD3DTextureLevel(tex->GetHandle(), 0, &level));
    std::vector<uint32_t> texels;
    for (UINT y = 0; y < level.height; ++y)
        for (UINT x = 0; x < level.width; ++x) {
            const uint8_t* p = level.bytes.data() + static_cast<size_t>(y) * level.pitch + 4 * x;
            texels.push_back(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        }
    return texels;
}

uint32_t E5(uint32_t x) { return (x << 3) | (x >> 2); }
uint32_t E6(uint32_t x) { return (x << 2) | (x >> 4); }

// What the texel of a stored value of an image of the depth is.
uint32_t Expected(const SBmpImage& image, uint32_t value) {
    switch (image.bitCount) {
        case 8:
            return image.palette[value] | 0xFF000000u;
        case 16: {
            // X1R5G5B5, green widened to the 6 bits of 5-6-5.
            const uint32_t r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
            return 0xFF000000u | E5(r) << 16 | E6(g << 1 | g >> 4) << 8 | E5(b);
        }
        case 24:
            return value | 0xFF000000u;
        default:
            return value;
    }
}

// An image of the depth whose values differ from pixel to pixel and from row to row.
SBmpImage DepthImage(uint16_t bits, int32_t width, int32_t height) {
    SBmpImage image = BmpPattern(width, height, bits);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t x = static_cast<uint32_t>(i % width), y = static_cast<uint32_t>(i / width);
        if (bits == 8) image.pixels[i] = (x + 3 * y) % 16;
        if (bits == 16) image.pixels[i] = (x * 997 + y * 4099) & 0xFFFF;
        // Alpha that a 24-bit file drops and a 32-bit file keeps.
        if (bits >= 24) image.pixels[i] = (image.pixels[i] & 0xFFFFFF) | (x * 16 + y) << 24;
    }
    if (bits == 8)
        for (uint32_t k = 0; k < 16; ++k) image.palette.push_back(0x010203u * (k + 1));
    return image;
}

class TextureManagerTest : public CTextureTest {
protected:
    static int32_t Textures() { return PlatformD3DLiveCount(PLATFORM_D3D_TEXTURE); }
    static uint32_t Resources() { return g_pcDeviceResources->m_pResources->Count(); }
};

TEST_F(TextureManagerTest, BmpFilesOfEveryDepthLoadInFileRowOrder) {
    struct SCase {
        uint16_t bits;
        int32_t width;
        int32_t height;
    };
    // 24-bit rows of widths 1 and 2 are padded; palette and 5-6-5 textures are 8 wide at least.
    const SCase cases[] = {
        {24, 1, 2}, {24, 2, 4}, {24, 4, 2}, {24, 8, 1}, {32, 1, 1}, {32, 2, 4},
        {32, 16, 2}, {8, 8, 8}, {8, 16, 8}, {16, 8, 8}, {16, 16, 16},
    };
    for (const SCase& c : cases) {
        const std::string name = "depth" + std::to_string(c.bits) + "x" + std::to_string(c.width) + ".bmp";
        SCOPED_TRACE(name);
        const SBmpImage image = DepthImage(c.bits, c.width, c.height);
        WriteBmp(name, image);
        CTexture* tex = g_pcTexMan->RequestTexture(name.c_str());
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->m_nRefCount, 1);
        EXPECT_EQ(tex->m_nType, 2u);
        EXPECT_STREQ(tex->m_strName, name.c_str());
        EXPECT_EQ(tex->GetWidth(), c.width);
        EXPECT_EQ(tex->GetHeight(), c.height);
        // Row 0 of the texture is the first row stored: a bottom-up file lands flipped.
        std::vector<uint32_t> expected;
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x)
                expected.push_back(Expected(image, image.pixels[(c.height - 1 - row) * c.width + x]));
        EXPECT_EQ(Texels(tex), expected);

        // Shared by its name in any case, and freed with its last reference.
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(g_pcTexMan->RequestTexture(upper.c_str()), tex);
        EXPECT_EQ(tex->m_nRefCount, 2);
        EXPECT_EQ(Textures(), 1);
        g_pcTexMan->ReleaseTexture(tex);
        EXPECT_EQ(Textures(), 1);
        g_pcTexMan->ReleaseTexture(tex);
        EXPECT_EQ(Textures(), 0);
        EXPECT_EQ(Resources(), 0u);
        EXPECT_EQ(g_pcTexMan->m_Textures->Count(), 0u);
    }
}

TEST_F(TextureManagerTest, PaletteAlphaAndTheDocumentedPixels) {
    // A 24-bit pixel stored as 10, 20, 30 becomes 10, 20, 30, 255.
    SBmpImage rgb = BmpPattern(1, 1);
    rgb.pixels[0] = 0x001E140Au;
    WriteBmp("rgb.bmp", rgb);
    EXPECT_EQ(Texels(g_pcTexMan->RequestTexture("rgb.bmp")), std::vector<uint32_t>{0xFF1E140Au});

    struct SCase {
        const char* name;
        std::vector<uint32_t> palette;
        std::optional<int32_t> colorsUsed;
        std::vector<uint32_t> expected;  // of indices 0, 1, 2, 3
    };
    const SCase cases[] = {
        // Without alpha in any entry, the entries read are opaque.
        {"opaque.bmp", {0x112233, 0x445566, 0x778899, 0xAABBCC}, std::nullopt,
         {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu}},
        // One entry with alpha keeps every entry's fourth byte.
        {"alpha.bmp", {0x112233, 0x80445566u, 0x778899, 0xAABBCC}, std::nullopt,
         {0x00112233u, 0x80445566u, 0x00778899u, 0x00AABBCCu}},
        // Two entries read: those are made opaque, the rest stays zero.
        {"short.bmp", {0x112233, 0x445566}, 2, {0xFF112233u, 0xFF445566u, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SBmpImage image = BmpPattern(8, 8, 8);
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = i % 4;
        image.palette = c.palette;
        image.colorsUsed = c.colorsUsed;
        WriteBmp(c.name, image);
        const std::vector<uint32_t> texels = Texels(g_pcTexMan->RequestTexture(c.name));
        EXPECT_EQ(std::vector<uint32_t>(texels.begin(), texels.begin() + 4), c.expected);
    }
}

TEST_F(TextureManagerTest, PalettesOfAnyCountAndAfterALongerHeader) {
    struct SCase {
        const char* name;
        uint32_t entries;
        int32_t colorsUsed;
        uint32_t infoSize;
    };
    // Counts above 256 (or negative) read 256 entries and skip the rest; a later header
    // puts the palette further on.
    const SCase cases[] = {
        {"all.bmp", 256, 0, 40},     {"many.bmp", 300, 300, 40}, {"negative.bmp", 256, -1, 40},
        {"v4.bmp", 256, 256, 108}, {"v5.bmp", 4, 4, 124},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SBmpImage image = BmpPattern(8, 8, 8);
        for (uint32_t k = 0; k < c.entries; ++k) image.palette.push_back(0x00FFFFFFu & (0x9E3779B9u * (k + 1)));
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint32_t>(i * 37 % std::min(c.entries, 256u));
        image.colorsUsed = c.colorsUsed;
        image.infoSize = c.infoSize;
        WriteBmp(c.name, image);
        std::vector<uint32_t> expected;
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t x = 0; x < 8; ++x) expected.push_back(image.palette[image.pixels[(7 - row) * 8 + x]] | 0xFF000000u);
        EXPECT_EQ(Texels(g_pcTexMan->RequestTexture(c.name)), expected);
    }
}

TEST_F(TextureManagerTest, SixteenBitFilesAreX1R5G5B5) {
    // Red in bits 10 to 14, green in 5 to 9, blue in 0 to 4; the top bit is not used. Green
    // is widened through the six bits of 5-6-5, so its middle value is not red's or blue's.
    const uint16_t values[8] = {0x7C00, 0x03E0, 0x001F, 0x8000, 0x7FFF, 0x0421, 0x4210, 0x0000};
    const std::vector<uint32_t> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u,
                                          0xFFFFFFFFu, 0xFF080808u, 0xFF848684u, 0xFF000000u};
    SBmpImage image = BmpPattern(8, 8, 16);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = values[i % 8];
    WriteBmp("x1r5g5b5.bmp", image);
    const std::vector<uint32_t> loaded = Texels(g_pcTexMan->RequestTexture("x1r5g5b5.bmp"));
    ASSERT_EQ(loaded.size(), 64u);
    for (size_t row = 0; row < 8; ++row)
        EXPECT_EQ(std::vector<uint32_t>(loaded.begin() + 8 * row, loaded.begin() + 8 * row + 8), texels) << row;
}

TEST_F(TextureManagerTest, FieldsTheLoaderSkipsChangeNothing) {
    // Compression and planes are not looked at: the bytes are read as uncompressed pixels.
    struct SCase {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        uint16_t planes;
    };
    const SCase cases[] = {
        {"rle8.bmp", 24, 1, 1}, {"rle4.bmp", 24, 2, 1}, {"bitfields.bmp", 32, 3, 1}, {"planes.bmp", 24, 0, 7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SBmpImage image = DepthImage(c.bits, 4, 2);
        image.compression = c.compression;
        image.planes = c.planes;
        WriteBmp(c.name, image);
        std::vector<uint32_t> expected;
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t x = 0; x < 4; ++x) expected.push_back(Expected(image, image.pixels[(1 - row) * 4 + x]));
        EXPECT_EQ(Texels(g_pcTexMan->RequestTexture(c.name)), expected);
    }
}

TEST_F(TextureManagerTest, TheCacheLevelOfALoadNeitherReadsNorLeavesAFile) {
    WriteBmp("wall.bmp", BmpPattern(2, 2));
    g_pcFastLoadCache->Push("outer");
    CTexture* tex = g_pcTexMan->RequestTexture("wall.bmp");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(g_pcFastLoadCache->m_nTop, 0);
    g_pcFastLoadCache->Pop();
    EXPECT_TRUE(FolderEntries(Path("Cache")).empty());
    g_pcTexMan->ReleaseTexture(tex);

    // A cache file from an earlier run is no reason not to read the texture.
    WriteFile(Path("Cache/wall_bmp"), std::string());
    tex = g_pcTexMan->RequestTexture("wall.bmp");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(Texels(tex).size(), 4u);
    EXPECT_EQ(g_pcFastLoadCache->m_nTop, -1);

    // Refused and missing files pop their level too.
    WriteFile(Path("text.bmp"), std::string("BX"));
    SBmpImage mono = BmpPattern(8, 8);
    mono.bitCount = 1;
    WriteBmp("mono.bmp", mono);
    g_pcFastLoadCache->Push("outer");
    for (const char* name : {"text.bmp", "mono.bmp", "missing.bmp"}) {
        EXPECT_EQ(g_pcTexMan->LoadBMP(name, name), nullptr) << name;
        EXPECT_EQ(g_pcFastLoadCache->m_nTop, 0) << name;
    }
    g_pcFastLoadCache->Pop();
    EXPECT_NE(std::string(g_pcConsole->GetText()).find("Not a BMP"), std::string::npos);
    EXPECT_NE(std::string(g_pcConsole->GetText()).find("Unsupported BPP"), std::string::npos);
    // A load clears the console; a name found in the manager loads nothing.
    g_pcTexMan->RequestTexture("WALL.bmp");
    EXPECT_NE(std::string(g_pcConsole->GetText()).find("Not a BMP"), std::string::npos);
    WriteBmp("floor.BMP", BmpPattern(1, 1));
    g_pcTexMan->RequestTexture("floor.BMP");
    EXPECT_EQ(std::string(g_pcConsole->GetText()).find("Not a BMP"), std::string::npos);
    EXPECT_EQ(std::string(g_pcConsole->GetText()).find("Unsupported BPP"), std::string::npos);
}

using TextureManagerDeathTest = TextureManagerTest;

TEST_F(TextureManagerDeathTest, FilesThatCannotBeUsedEndTheProgram) {
    const std::string notFound = "[^\n]*> Texture \"bad\\.bmp\" not found\\. *\n";
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string pattern;
    };
    std::vector<SCase> cases;
    auto add = [&](const char* what, const std::string& pattern, void (*change)(SBmpImage&)) {
        SBmpImage image = BmpPattern(4, 4);
        change(image);
        cases.push_back({what, BmpBytes(image), pattern});
    };
    std::vector<uint8_t> bytes = BmpBytes(BmpPattern(4, 4));
    bytes[0] = 'M';
    cases.push_back({"no B", bytes, "Not a BMP *\n" + notFound});
    bytes[0] = 'B';
    bytes[1] = 'B';
    cases.push_back({"no M", bytes, "Not a BMP *\n" + notFound});
    cases.push_back({"empty", {}, ReportPattern("End of file passed!")});
    add("1 bit", "Unsupported BPP *\n" + notFound, [](SBmpImage& i) { i.bitCount = 1; });
    add("4 bits", "Unsupported BPP *\n" + notFound, [](SBmpImage& i) { i.bitCount = 4; });
    add("15 bits", "Unsupported BPP *\n" + notFound, [](SBmpImage& i) { i.bitCount = 15; });
    add("width 48", ReportPattern("Width is not a power of 2"), [](SBmpImage& i) { i = BmpPattern(48, 4); });
    add("width 0", ReportPattern("Width is not a power of 2"), [](SBmpImage& i) { i.widthField = 0; });
    add("width 2^32 - 4", ReportPattern("Width is not a power of 2"), [](SBmpImage& i) { i.widthField = 0xFFFFFFFCu; });
    add("height 12", ReportPattern("Height is not a power of 2"), [](SBmpImage& i) { i = BmpPattern(4, 12); });
    add("height -8", ReportPattern("Height is not a power of 2"), [](SBmpImage& i) { i.heightField = -8; });
    add("top down", ReportPattern("Height is not a power of 2"), [](SBmpImage& i) { i.topDown = true; });
    add("height INT_MIN", ReportPattern("Height is not a power of 2"), [](SBmpImage& i) { i.heightField = INT_MIN; });
    add("height 0", ReportPattern("Height is not a power of 2"), [](SBmpImage& i) { i.heightField = 0; });
    add("header cut", ReportPattern("End of file passed!"), [](SBmpImage& i) { i.cut = i.pixels.size() * 3 + 10; });
    add("pixels cut", ReportPattern("End of file passed!"), [](SBmpImage& i) { i.cut = 1; });
    add("width 2^31", ReportPattern("End of file passed!"), [](SBmpImage& i) { i.widthField = 0x80000000u; });
    // Offsets past the end, of the pixels and of an 8-bit file's palette.
    bytes = BmpBytes(BmpPattern(4, 4));
    bytes[13] = 0xFF;
    cases.push_back({"pixels past the end", bytes, ReportPattern("End of file passed!")});
    SBmpImage indexed = BmpPattern(8, 8, 8);
    indexed.palette.assign(16, 0x123456);
    bytes = BmpBytes(indexed);
    bytes[17] = 0xFF;
    cases.push_back({"palette past the end", bytes, ReportPattern("End of file passed!")});
    add("palette cut", ReportPattern("End of file passed!"), [](SBmpImage& i) {
        i = BmpPattern(8, 8, 8);
        i.palette.assign(16, 0x123456);
        i.cut = 64 + 16 * 4 - 8;
    });
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("bad.bmp"), c.bytes);
        EXPECT_DEATH(g_pcTexMan->RequestTexture("bad.bmp"), c.pattern);
    }
}

TEST_F(TextureManagerDeathTest, ALargeClaimInASmallFileAllocatesNothing) {
    // 32768 x 32768 pixels of 4 bytes claimed by a file of fewer than 100 bytes: the
    // claim is refused before anything is allocated for it.
    SBmpImage image = BmpPattern(1, 1, 32);
    image.widthField = 32768;
    image.heightField = 32768;
    ASSERT_LT(BmpBytes(image).size(), 100u);
    WriteBmp("huge.bmp", image);
    EXPECT_DEATH(
        {
            CapAddressSpace(size_t(256) << 20);
            g_pcTexMan->RequestTexture("huge.bmp");
        },
        ReportPattern("End of file passed!"));
}

TEST_F(TextureManagerDeathTest, PixelsThatDoNotFitInMemoryAreReportedInBothBuilds) {
    // Files that hold every pixel they claim, read by a process without the memory for
    // them: the report, not a write through a null block.
    if (PLATFORM_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's allocator does not keep to the cap";
    for (uint16_t bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        SBmpImage image = BmpPattern(1024, 1024, bits);
        if (bits == 8) image.palette.assign(256, 0x123456);
        WriteBmp("big.bmp", image);
        EXPECT_DEATH(
            {
                CapAddressSpace(size_t(512) << 10);
                g_pcTexMan->RequestTexture("big.bmp");
            },
            ReportPattern("Out of memory!"));
    }
}

TEST_F(TextureManagerDeathTest, OnlyBmpNamesAreLoaded) {
    WriteBmp("wall.tga", BmpPattern(1, 1));
    WriteBmp(".bmp", BmpPattern(1, 1));
    EXPECT_DEATH(g_pcTexMan->RequestTexture("wall.tga"), ReportPattern("Texture \"wall.tga\" not found."));
    EXPECT_DEATH(g_pcTexMan->RequestTexture(".bmp"), ReportPattern("Texture \".bmp\" not found."));
    EXPECT_DEATH(g_pcTexMan->RequestTexture("missing.bmp"), ReportPattern("Texture \"missing.bmp\" not found."));
    // The report names the path in the manager's folder.
    g_pcTexMan->SetDir("Textures");
    EXPECT_DEATH(g_pcTexMan->RequestTexture("wall.bmp"), ReportPattern("Texture \"Textures\\wall.bmp\" not found."));
    EXPECT_DEATH(g_pcTexMan->RequestTexture(std::string(600, 'a').c_str()), ReportPattern("String too long"));
}

// The fuzz target's seeds: the accepted ones give the texture their files describe and
// leave nothing behind; the refused ones end with their reports.
TEST_F(TextureManagerDeathTest, FuzzSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(TextureFuzzSeeds(), [this](const SFuzzSeed& seed) {
        WriteFile(Path("input.bmp"), seed.aBytes);
        FuzzTexture("input.bmp", seed.aBytes.data(), seed.aBytes.size());
    });
}

TEST_F(TextureManagerTest, FindingSharingAndReleasing) {
    EXPECT_EQ(g_pcTexMan->FindTexture("wall.bmp"), nullptr);
    WriteBmp("wall.bmp", BmpPattern(2, 2));
    CTexture* tex = g_pcTexMan->RequestTexture("wall.bmp");
    EXPECT_EQ(g_pcTexMan->FindTexture("WALL.BMP"), tex);
    EXPECT_EQ(tex->m_nRefCount, 2);
    EXPECT_EQ(g_pcTexMan->RequestTexture(static_cast<CTexture*>(nullptr)), nullptr);
    EXPECT_EQ(g_pcTexMan->RequestTexture(tex), tex);

    // CreateTexture shares an existing name and ignores the new pixels.
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CTexture* made = g_pcTexMan->CreateTexture("made", 2, 2, pixels);
    EXPECT_EQ(Texels(made), (std::vector<uint32_t>{0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du}));
    EXPECT_EQ(g_pcTexMan->CreateTexture("MADE", 4, 4, nullptr), made);
    EXPECT_EQ(made->m_nRefCount, 2);
    EXPECT_EQ(made->GetWidth(), 2);
    EXPECT_EQ(Textures(), 2);

    // Textures are rebuilt from their pixels after a reset.
    g_pcDeviceResources->OnLostDevice();
    EXPECT_EQ(made->GetHandle(), nullptr);
    g_pcDeviceResources->OnResetDevice();
    EXPECT_EQ(Texels(made), (std::vector<uint32_t>{0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du}));

    // Entries under one key are released by value: the newer one stays.
    CTexture* first = g_pcTexMan->AddTexture("twin", 1, 1, 4, nullptr);
    CTexture* second = g_pcTexMan->AddTexture("twin", 1, 1, 4, pixels);
    EXPECT_EQ(g_pcTexMan->FindTexture("twin"), second);
    g_pcTexMan->ReleaseTexture(first);
    EXPECT_EQ(g_pcTexMan->FindTexture("twin"), second);
    EXPECT_EQ(second->m_nRefCount, 3);
    EXPECT_EQ(g_pcTexMan->m_Textures->Count(), 3u);

    // The manager goes with its entries; their textures stay in the resource list.
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    EXPECT_EQ(Resources(), 3u);
    EXPECT_EQ(Textures(), 3);
}

TEST_F(TextureManagerTest, AManagerThatPrefixesItsFolderKeysItsEntriesByPath) {
    ASSERT_TRUE(PlatformCreateDirectory("Textures"));
    WriteBmp("Textures/wall.bmp", BmpPattern(2, 2));
    g_pcTexMan->SetDir("Textures");
    g_pcTexMan->m_bPrefixDir = 1;
    CTexture* tex = g_pcTexMan->RequestTexture("wall.bmp");
    EXPECT_STREQ(tex->m_strName, "Textures\\wall.bmp");
    EXPECT_EQ(g_pcTexMan->FindTexture("WALL.BMP"), tex);
    EXPECT_EQ(tex->m_nRefCount, 2);
    // Entries made from pixels are keyed and shared the same way.
    CTexture* made = g_pcTexMan->CreateTexture("made", 1, 1, nullptr);
    EXPECT_STREQ(made->m_strName, "Textures\\made");
    EXPECT_EQ(g_pcTexMan->CreateTexture("MADE", 2, 2, nullptr), made);
    EXPECT_EQ(made->m_nRefCount, 2);
    // Without the prefix the name alone is another key.
    g_pcTexMan->m_bPrefixDir = 0;
    EXPECT_EQ(g_pcTexMan->FindTexture("made"), nullptr);
    EXPECT_EQ(g_pcTexMan->FindTexture("Textures\\made"), made);
}

TEST_F(TextureManagerTest, AMasterIsHandedOutAndForgottenWhenItGoes) {
    CTexture* tex = g_pcTexMan->CreateTexture("tex", 1, 1, nullptr);
    CTexture* other = g_pcTexMan->CreateTexture("other", 1, 1, nullptr);
    CTexture* third = g_pcTexMan->CreateTexture("third", 1, 1, nullptr);
    tex->SetMaster(other);
    EXPECT_EQ(g_pcTexMan->RequestTexture(tex), other);
    EXPECT_EQ(other->m_nRefCount, 1);
    // A master is never redirected: making tex other's master clears tex's own.
    other->SetMaster(tex);
    EXPECT_EQ(tex->m_pMaster, nullptr);
    EXPECT_EQ(g_pcTexMan->RequestTexture(other), tex);
    other->SetMaster(other);
    EXPECT_EQ(other->m_pMaster, nullptr);
    other->SetMaster(tex);
    other->SetMaster(nullptr);
    EXPECT_EQ(g_pcTexMan->RequestTexture(other), other);

    // A master that goes is nobody's master any more.
    tex->SetMaster(third);
    other->SetMaster(third);
    g_pcTexMan->ReleaseTexture(third);
    EXPECT_EQ(tex->m_pMaster, nullptr);
    EXPECT_EQ(other->m_pMaster, nullptr);
    EXPECT_EQ(g_pcTexMan->RequestTexture(tex), tex);
}

TEST_F(TextureManagerTest, PixelsFromPalettesAnd565Values) {
    // Bits 11 to 15 land in blue, bits 0 to 4 in red.
    const uint16_t documented[] = {0xF800, 0x001F, 0x07E0, 0x0000, 0xFFFF, 0x8410, 0x0821, 0x1234};
    std::vector<uint16_t> values(64);
    for (size_t i = 0; i < values.size(); ++i) values[i] = documented[i % 8];
    const std::vector<uint32_t> texels = Texels(g_pcTexMan->CreateTextureFrom565("565", 8, 8, values.data()));
    EXPECT_EQ(std::vector<uint32_t>(texels.begin(), texels.begin() + 8),
              (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF000000u, 0xFFFFFFFFu, 0xFF848284u,
                                     0xFF080408u, 0xFFA54510u}));

    std::vector<uint8_t> indices(8 * 16);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(255 - i);
    std::vector<uint32_t> palette(256);
    for (uint32_t k = 0; k < 256; ++k) palette[k] = 0x01000001u * k;
    CTexture* tex = g_pcTexMan->CreateTextureFromPalette("palette", 16, 8, indices.data(), palette.data());
    EXPECT_EQ(tex->GetWidth(), 16);
    const std::vector<uint32_t> picked = Texels(tex);
    for (size_t i = 0; i < picked.size(); ++i) EXPECT_EQ(picked[i], palette[255 - i]) << i;
}

using TextureManagerMisuseTest = TextureManagerTest;

TEST_F(TextureManagerMisuseTest, SizesAndReleasesThatAreRefused) {
    for (int32_t side : {48, 3, -4, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(side);
        EXPECT_DEATH(g_pcTexMan->CreateTexture("bad", side, 4, nullptr), ReportPattern("Not a power of two"));
        EXPECT_DEATH(g_pcTexMan->CreateTexture("bad", 4, side, nullptr), ReportPattern("Not a power of two"));
    }
    // 0 passes as a power of two; the texture of no pixels is refused where it is made.
    EXPECT_DEATH(g_pcTexMan->CreateTexture("empty", 0, 4, nullptr), ReportPattern("Failed wd>0 && ht>0"));

    CTexture* tex = g_pcTexMan->CreateTexture("tex", 1, 1, nullptr);
    g_pcTexMan->ReleaseTexture(tex);
    CTexture stranger("stranger", 2);
    std::vector<uint16_t> values(4 * 8);
    std::vector<uint8_t> indices(4 * 8);
    const uint32_t palette[256] = {};
#if VORN_ASSERTS
    EXPECT_DEATH(g_pcTexMan->ReleaseTexture(tex), ReportPattern("Failed tex->m_nRefCount>0"));
    EXPECT_DEATH(g_pcTexMan->ReleaseTexture(nullptr), ReportPattern("Failed tex->m_nRefCount>0"));
    EXPECT_DEATH(g_pcTexMan->ReleaseTexture(&stranger), ReportPattern("Failed tex->m_nRefCount>0"));
    EXPECT_DEATH(g_pcTexMan->CreateTextureFrom565("small", 4, 8, values.data()), ReportPattern("Failed wd>=8 && ht>=8"));
    EXPECT_DEATH(g_pcTexMan->CreateTextureFromPalette("small", 8, 4, indices.data(), palette),
                 ReportPattern("Failed wd>=8 && ht>=8"));
#else
    // The release build leaves alone what it does not hold, and makes small textures.
    g_pcTexMan->ReleaseTexture(tex);
    g_pcTexMan->ReleaseTexture(nullptr);
    g_pcTexMan->ReleaseTexture(&stranger);
    EXPECT_EQ(stranger.m_nRefCount, 1);
    EXPECT_EQ(g_pcTexMan->CreateTextureFrom565("small", 4, 8, values.data())->GetWidth(), 4);
    EXPECT_EQ(g_pcTexMan->CreateTextureFromPalette("small", 8, 4, indices.data(), palette)->GetHeight(), 4);
#endif
}

}  // namespace
