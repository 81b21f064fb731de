// Bitmap fonts: the font file of each version, the UTF-8 conversion, the layout of lines,
// the quads a text writes into the batch, and the batch drawn through the device.
#include "vorn/cfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "tests/support/fontwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/process.h"
#include "tests/support/seedcheck.h"
#include "tests/support/spritefixture.h"
#include "vorn/cslowsprite2d.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"

namespace {

typedef std::vector<std::string> Trace;

// A vertex of the batch, for comparisons.
struct SV {
    float x, y;
    uint32_t diffuse;
    float u, v;
    bool operator==(const SV& o) const {
        return x == o.x && y == o.y && diffuse == o.diffuse && u == o.u && v == o.v;
    }
};

std::ostream& operator<<(std::ostream& out, const SV& v) {
    return out << "(" << v.x << ", " << v.y << ", " << std::hex << v.diffuse << std::dec << ", " << v.u << ", " << v.v
               << ")";
}

uint32_t Packed(const CColor& c) { return static_cast<uint32_t>(c.a) << 24 | c.r << 16 | c.g << 8 | c.b; }

// The six vertices of the quad of a box and its texture coordinates, as a text gives them.
std::vector<SV> Quad(float left, float top, float right, float bottom, float uL, float vT, float uR, float vB,
                     uint32_t color) {
    return {{left, top, color, uL, vT},  {right, bottom, color, uR, vB}, {left, bottom, color, uL, vB},
            {left, top, color, uL, vT},  {right, top, color, uR, vT},    {right, bottom, color, uR, vB}};
}

// The 2-D drawing of the case, and the font it loads from the file it writes.
class FontTest : public CSpriteTest {
protected:
    void TearDown() override {
        m_pFont.reset();
        CSpriteTest::TearDown();
    }

    // The sample font, or the one given, as "font.fnt".
    CFont* Load(const SFontFile& file = FontSample()) {
        EXPECT_TRUE(WriteFontFile(Path("font.fnt"), file));
        m_pFont.reset(new CFont("font.fnt"));
        return m_pFont.get();
    }

    std::vector<SV> Batch(uint32_t from = 0) const {
        std::vector<SV> batch;
        for (uint32_t i = from; i < m_pFont->m_nVertexCount; ++i) {
            const CFont::SVertex& v = m_pFont->m_arrVertices[i];
            EXPECT_EQ(v.z, 1.0f);
            batch.push_back({v.x, v.y, Packed(v.diffuse), v.u, v.v});
        }
        return batch;
    }

    std::unique_ptr<CFont> m_pFont;
};

TEST_F(FontTest, EachVersionOfTheFontFileLoads) {
    struct SCase {
        uint16_t version;
        uint32_t lineHeight;
    };
    // Below 0x102 the line height is the glyphs' extent: (2 + 8) - (-2).
    const SCase cases[] = {{0x100, 12}, {0x101, 12}, {0x102, 20}, {0xFFFF, 20}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.version);
        SFontFile file = FontSample(c.version);
        file.lineHeight = 20;
        file.glyphs[1].xoff = -3;
        file.glyphs[2].yoff = -7;
        file.glyphs[2].height = 1;
        CFont* font = Load(file);
        // Glyph 40 ('H') at (32, 16), 4 x 8, its offsets from the pen (1, -2 + 7), advance 9.
        const SGlyph& h = font->m_arrGlyphs['H' - 32];
        EXPECT_EQ(std::vector<int32_t>({h.x0, h.y0, h.x1, h.y1, h.xoff, h.yoff, h.advance}),
                  std::vector<int32_t>({32, 16, 36, 24, 1, 5, 9}));
        EXPECT_EQ(font->m_arrGlyphs[1].xoff, -3);
        EXPECT_EQ(font->m_arrGlyphs[2].yoff, 0);
        EXPECT_EQ(font->m_nLineHeight, c.version < 0x102 ? 17u : c.lineHeight);
        int32_t capitals = 0;
        for (int32_t i = 33; i <= 58; ++i) capitals += 4 + i % 7;
        EXPECT_EQ(font->m_fCellWidth, static_cast<float>(capitals / 26.0));

        // A white atlas, the low nibble of each byte first, alpha 17 per step.
        SPlatformD3DTextureLevel level;
        ASSERT_TRUE(PlatformD3DTextureLevel(font->texFont->GetHandle(), 0, &level));
        ASSERT_EQ(level.width, 16u);
        ASSERT_EQ(level.height, 8u);
        for (uint32_t t = 0; t < 128; ++t) {
            const uint8_t* p = level.bytes.data() + t / 16 * level.pitch + t % 16 * 4;
            EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 255, 255, uint8_t((t & 15) * 17)}))
                << t;
        }
        // The atlas is the texture manager's under the font's name.
        EXPECT_EQ(g_pcTexMan->FindTexture("font.fnt.bmp"), font->texFont);
        g_pcTexMan->ReleaseTexture(font->texFont);
        SPlatformD3DBufferInfo buffer;
        ASSERT_TRUE(PlatformD3DBufferInfo(font->vb->GetHandle(), &buffer));
        EXPECT_EQ(buffer.bytes.size(), 0x180000u);
        EXPECT_EQ(buffer.format, 0x142u);
        EXPECT_EQ(font->m_pcFx, g_pcFxMan->LoadFx("Simple.fx"));
        g_pcFxMan->ReleaseFx(font->m_pcFx);
        m_pFont.reset();
        // The font gives back what it took.
        EXPECT_EQ(g_pcTexMan->m_Textures->Count(), 0u);
        EXPECT_EQ(g_pcFxMan->m_Effects->Count(), 0u);
        EXPECT_EQ(g_pcDeviceResources->m_pResources->Count(), 0u);
    }
}

TEST_F(FontTest, AnAtlasOfOneTexelHasNoNibble) {
    SFontFile file = FontSample();
    file.atlasWidth = file.atlasHeight = 1;
    CFont* font = Load(file);
    SPlatformD3DTextureLevel level;
    ASSERT_TRUE(PlatformD3DTextureLevel(font->texFont->GetHandle(), 0, &level));
    EXPECT_EQ(std::vector<uint8_t>(level.bytes.begin(), level.bytes.begin() + 4),
              (std::vector<uint8_t>{255, 255, 255, 0}));
}

using FontDeathTest = FontTest;

TEST_F(FontDeathTest, FontFilesThatCannotBeReadEndTheProgram) {
    EXPECT_DEATH(new CFont("missing.fnt"), ReportPattern("Font file missing.fnt not found"));
    struct SCase {
        const char* what;
        SFontFile file;
        std::string pattern;
    };
    std::vector<SCase> cases;
    auto add = [&](const char* what, const std::string& message, void (*change)(SFontFile&)) {
        SFontFile file = FontSample();
        change(file);
        cases.push_back({what, file, ReportPattern(message)});
    };
    add("header cut", "End of file passed!", [](SFontFile& f) { f.cut = FontHeaderSize(0x102) + 4 + 64 - 3; });
    add("records cut", "End of file passed!", [](SFontFile& f) { f.cut = 64 + 4 + 100; });
    add("atlas size cut", "End of file passed!", [](SFontFile& f) { f.cut = 64 + 3; });
    add("atlas cut", "End of file passed!", [](SFontFile& f) { f.cut = 1; });
    add("no width", "Font file font.fnt: bad atlas size 0x8", [](SFontFile& f) { f.atlasWidth = 0; });
    add("no height", "Font file font.fnt: bad atlas size 16x0", [](SFontFile& f) { f.atlasHeight = 0; });
    add("width 12", "Not a power of two", [](SFontFile& f) { f.atlasWidth = 12; });
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFontFile(Path("font.fnt"), c.file));
        EXPECT_DEATH(new CFont("font.fnt"), c.pattern);
    }
    // 32768 x 32768 texels claimed by a short file: refused before anything is allocated.
    SFontFile huge = FontSample();
    huge.atlasWidth = huge.atlasHeight = 32768;
    huge.atlasBytes = 64;
    ASSERT_TRUE(WriteFontFile(Path("font.fnt"), huge));
    EXPECT_DEATH(
        {
            CapAddressSpace(size_t(256) << 20);
            new CFont("font.fnt");
        },
        ReportPattern("End of file passed!"));
}

// The UTF-8 form of a code point.
std::string Utf8(uint32_t code) {
    std::string s;
    if (code < 0x80) {
        s += static_cast<char>(code);
    } else if (code < 0x800) {
        s += static_cast<char>(0xC0 | code >> 6);
        s += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        s += static_cast<char>(0xE0 | code >> 12);
        s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | code >> 18);
        s += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    }
    return s;
}

// Converts a copy that ends exactly with its terminator, so the sanitizer sees any read
// past it.
std::string Converted(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    Utf8ToCp1252(copy.get());
    return copy.get();
}

TEST(Utf8ToCp1252Test, EveryByteOfTheCodePageComesFromItsUtf8Form) {
    // Code page 1252's bytes 0x80 to 0x9F; 0 marks the five it leaves undefined, which
    // stand for the code points of their own value.
    const uint32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (uint32_t byte = 0x80; byte <= 0xFF; ++byte) {
        const uint32_t code = byte < 0xA0 && high[byte - 0x80] ? high[byte - 0x80] : byte;
        EXPECT_EQ(Converted("a" + Utf8(code) + "b"), std::string("a") + static_cast<char>(byte) + "b") << byte;
    }
    // ASCII stays; the e acute and the euro sign.
    EXPECT_EQ(Converted("plain text 123"), "plain text 123");
    EXPECT_EQ(Converted("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80");
    // Outside the code page each byte stays and is read as its own character: a
    // two-byte, a three-byte and a four-byte character, lone continuations, leads that
    // start no sequence, and a sequence whose value is 0.
    for (const char* same : {"\xC4\x80", "\xE2\x86\x90x", "\xF0\x9F\x98\x80", "\x80\xBF", "\xF8\xFF", "\xC0\x80"})
        EXPECT_EQ(Converted(same), same);
}

TEST(Utf8ToCp1252DeathTest, SequencesCutOrBrokenAreNeverReadPast) {
    struct SCase {
        const char* text;
        const char* check;
    };
    const SCase cases[] = {
        {"x\xC3", "Failed (src[1]&0xC0)==0x80"},         {"\xE2\x82", "Failed (src[2]&0xC0)==0x80"},
        {"\xF0\x9F\x98", "Failed (src[3]&0xC0)==0x80"},  {"\xC3" "A", "Failed (src[1]&0xC0)==0x80"},
        {"\xE2\x82" "A", "Failed (src[2]&0xC0)==0x80"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
#if VORN_ASSERTS
        EXPECT_DEATH(Converted(c.text), ReportPattern(c.check));
#else
        // Not in the code page: the bytes stay as they are.
        EXPECT_EQ(Converted(c.text), c.text);
#endif
    }
}

// The lines of the latest layout as texts with their widths.
std::vector<std::pair<std::string, float>> Lines() {
    std::vector<std::pair<std::string, float>> lines;
    for (uint32_t i = 0; i < l_nLines; ++i)
        lines.push_back({std::string(reinterpret_cast<const char*>(l_arrLines[i].start), l_arrLines[i].length),
                         l_arrLines[i].width});
    return lines;
}

TEST_F(FontTest, TextsAreLaidOutInLines) {
    // Every glyph 4 units wide at a scale of 1: lines are counted in characters.
    SFontFile file = FontSample();
    for (SFontGlyph& g : file.glyphs) g.advance = 4;
    CFont* font = Load(file);
    font->m_fScaleX = font->m_fScaleY = 1.0f;
    typedef std::vector<std::pair<std::string, float>> Lines_;
    struct SCase {
        const char* what;
        std::string text;
        float wrap;
        Lines_ lines;
    };
    const SCase cases[] = {
        {"13 and 10 each end a line", "a\r\nb", 65536, {{"a", 4}, {"", 0}, {"b", 4}}},
        {"no empty last line", "ab\n", 65536, {{"ab", 8}}},
        {"nothing", "", 65536, {}},
        {"control bytes only", "\x03\x02\x41\x42\x43", 65536, {}},
        // The first word keeps its space; the second counts all its letters.
        {"wrapped at the space", "one two", 20, {{"one ", 16}, {"two", 12}}},
        {"spaces after the break", "one   two", 20, {{"one  ", 20}, {"two", 12}}},
        {"a word is never broken", "abcdefgh", 20, {{"abcdefgh", 32}}},
        {"byte 5 is no break point", "one\x05two three", 36, {{"one\x05two ", 32}, {"three", 20}}},
        {"colour bytes have no width", "a\x02\x20\x20\x20" "b", 65536, {{"a\x02\x20\x20\x20" "b", 8}}},
        // A colour cut by the text's end ends it there.
        {"a colour cut by the end", "ab\x02\x41", 65536, {{"ab\x02\x41", 8}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        font->SetWrapWidth(c.wrap);
        // A copy that ends at its terminator, for the sanitizer.
        std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
        std::memcpy(text.get(), c.text.c_str(), c.text.size() + 1);
        float width = -1, height = -1;
        font->GetTextExtent(text.get(), &width, &height);
        EXPECT_EQ(Lines(), c.lines);
        float widest = 0;
        for (const auto& line : c.lines) widest = std::max(widest, line.second);
        EXPECT_EQ(width, widest);
        EXPECT_EQ(height, 12.0f * c.lines.size());
    }
    font->GetTextExtent("x", nullptr, nullptr);
    EXPECT_EQ(l_nLines, 1u);

    // The 257th line and all after it are dropped.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "x\n";
    font->GetTextExtent(many.c_str(), nullptr, nullptr);
    EXPECT_EQ(l_nLines, 256u);
    EXPECT_EQ(l_arrLines[255].start, reinterpret_cast<const uint8_t*>(many.c_str()) + 510);
    // The one-line width counts every byte from 32 up, parameters of control bytes too.
    EXPECT_EQ(font->GetTextWidth("ab\x02\x41\x42\x43\n"), 20.0f);
    font->SetFixedWidth(true, 1.0f);
    EXPECT_EQ(font->GetTextWidth("ab"), 2 * font->m_fCellWidth);
}

TEST_F(FontDeathTest, AnImageOfAnEmptySlotIsReported) {
    CFont* font = Load();
    EXPECT_DEATH(font->GetTextExtent("a\x04" "Ab", nullptr, nullptr),
                 RegexQuote("Undefined bound image 0x41 ('A')") + " *\n");
    EXPECT_DEATH(font->Printf("a\x04%s", "Z"), RegexQuote("Undefined bound image 0x5A ('Z')") + " *\n");
    EXPECT_DEATH(font->BindImage(0, nullptr, 0, 1.0f), ReportPattern("0 not supported"));
#if VORN_ASSERTS
    EXPECT_DEATH(font->SetAspect(0), ReportPattern("Failed aspect>0"));
#endif
}

TEST_F(FontDeathTest, MissingManagersAreReportedRatherThanUsed) {
    ASSERT_TRUE(WriteFontFile(Path("font.fnt"), FontSample()));
    const std::string pattern = "cfont\\.cpp:[0-9]+> *\n";
    EXPECT_DEATH(
        {
            g_pcTexMan = nullptr;
            new CFont("font.fnt");
        },
        pattern);
    EXPECT_DEATH(
        {
            g_pcFxMan = nullptr;
            new CFont("font.fnt");
        },
        pattern);
    EXPECT_DEATH(
        {
            g_pcDeviceResources = nullptr;
            new CFont("font.fnt");
        },
        pattern);
    CFont* font = Load();
    font->BindImage(1, g_pcTexMan->CreateTexture("image", 2, 2, nullptr), BOUND_IMAGE_OWNED, 1.0f);
    EXPECT_DEATH(
        {
            delete g_pcSlowSprite2D;
            g_pcSlowSprite2D = nullptr;
            font->Printf("\x04\x01");
        },
        pattern);
    EXPECT_DEATH(
        {
            g_pcTexMan = nullptr;
            font->BindImage(1, nullptr, 0, 1.0f);
        },
        pattern);
}

TEST_F(FontTest, AFontThatOutlivesItsManagersGivesThemNothingBack) {
    CFont* font = Load();
    font->BindImage(1, g_pcTexMan->CreateTexture("image", 2, 2, nullptr), BOUND_IMAGE_OWNED, 1.0f);
    CTextureManager* texMan = g_pcTexMan;
    CFxManager* fxMan = g_pcFxMan;
    CD3DDeviceResources* resources = g_pcDeviceResources;
    g_pcTexMan = nullptr;
    g_pcFxMan = nullptr;
    g_pcDeviceResources = nullptr;
    m_pFont.reset();
    g_pcTexMan = texMan;
    g_pcFxMan = fxMan;
    g_pcDeviceResources = resources;
    // What the font held stays with the managers, which free it when they go.
    EXPECT_EQ(g_pcTexMan->m_Textures->Count(), 2u);
    EXPECT_EQ(g_pcFxMan->m_Effects->Count(), 1u);
    // The atlas, the image, the batch's buffer and the effect.
    EXPECT_EQ(g_pcDeviceResources->m_pResources->Count(), 4u);
}

TEST_F(FontTest, EachThreadLaysOutIntoItsOwnTable) {
    CFont* font = Load();
    font->GetTextExtent("a\nb", nullptr, nullptr);
    uint32_t otherLines = 0;
    const uint8_t* otherStart = nullptr;
    const char* other = "xyz";
    std::thread([&] {
        font->GetTextExtent(other, nullptr, nullptr);
        otherLines = l_nLines;
        otherStart = l_arrLines[0].start;
    }).join();
    EXPECT_EQ(otherLines, 1u);
    EXPECT_EQ(otherStart, reinterpret_cast<const uint8_t*>(other));
    EXPECT_EQ(l_nLines, 2u);
    EXPECT_EQ(l_arrLines[1].length, 1u);
}

TEST_F(FontTest, PrintfWritesAQuadPerVisibleCharacter) {
    CFont* font = Load();
    font->Printf("%s", "Hi");
    // 'H': glyph 40 at (32, 16), offsets (1, 0); 'i': glyph 73 at (36, 0), offsets (1, 3);
    // both 4 x 8 units, advances 9 and 7, at a scale of 0.25 on a 16 x 8 atlas.
    std::vector<SV> expected = Quad(1792.25f, 1920, 1793.25f, 1922, 0.5f, 0.5f, 0.5625f, 0.75f, 0xFFFFFFFFu);
    const std::vector<SV> i = Quad(1794.5f, 1920.75f, 1795.5f, 1922.75f, 0.5625f, 0, 0.625f, 0.25f, 0xFFFFFFFFu);
    expected.insert(expected.end(), i.begin(), i.end());
    EXPECT_EQ(Batch(), expected);
    EXPECT_EQ(font->m_fX, 1796.0f);
    EXPECT_EQ(font->m_fY, 1923.0f);
    // The auto states of 2-D text.
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_FALSE));
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(PlatformD3DRenderState(g_sDx.pD3DDevice, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));

    // The next text starts where the pen is.
    font->Printf("H");
    EXPECT_EQ(Batch(12)[0].x, 1796.25f);
    EXPECT_EQ(Batch(12)[0].y, 1923.0f);

    // Nothing is drawn at or right of 2304, nor left of 1792; the pen still moves.
    font->ResetBatch();
    font->m_fX = 2303.0f;
    font->Printf("HH");
    EXPECT_EQ(font->m_nVertexCount, 6u);
    EXPECT_EQ(font->m_fX, 2307.5f);
    font->ResetBatch();
    font->m_fX = 1792.0f;
    font->m_arrGlyphs['H' - 32].xoff = -1;
    font->Printf("Hi");
    EXPECT_EQ(font->m_nVertexCount, 6u);
    EXPECT_EQ(Batch()[0].x, 1794.5f);
    // Control bytes alone write nothing and leave the pen.
    font->m_fX = 1800.0f;
    font->m_fY = 1900.0f;
    font->Printf("\x03\x02\x41\x42\x43");
    EXPECT_EQ(font->m_nVertexCount, 6u);
    EXPECT_EQ(font->m_fX, 1800.0f);
    EXPECT_EQ(font->m_fY, 1900.0f);
}

TEST_F(FontTest, ShadowsAlignmentsAndColourBytes) {
    CFont* font = Load();
    const float lineH = 3.0f;
    // The shadow pass comes first, offset, in black of the text's alpha.
    font->SetShadow(1.0f, 2.0f, 128);
    font->Printf("H");
    std::vector<SV> batch = Batch();
    ASSERT_EQ(batch.size(), 12u);
    EXPECT_EQ(batch[0].x, 1793.25f);
    EXPECT_EQ(batch[0].y, 1922.0f);
    EXPECT_EQ(batch[0].diffuse, 0xFF000000u);
    EXPECT_EQ(batch[6].x, 1792.25f);
    EXPECT_EQ(batch[6].y, 1920.0f);
    EXPECT_EQ(batch[6].diffuse, 0xFFFFFFFFu);
    // The pen ends after the text pass.
    EXPECT_EQ(font->m_fX, 1794.25f);
    EXPECT_EQ(font->m_fY, 1920.0f + lineH);
    font->SetShadow(0.0f, 0.0f, 128);

    // Lines aligned about the pen: centred and right, and up by half or all of their height.
    struct SCase {
        uint32_t alignX, alignY;
        float x, y;
    };
    const float width = 9 * 0.25f + 7 * 0.25f;  // "Hi"
    const SCase cases[] = {{1, 0, 2000 - width / 2, 2000}, {2, 0, 2000 - width, 2000},
                           {0, 1, 2000, 2000 - 2 * lineH / 2}, {0, 2, 2000, 2000 - 2 * lineH}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.alignX) + " " + std::to_string(c.alignY));
        font->ResetBatch();
        font->m_fX = font->m_fY = 2000;
        font->m_nAlignX = c.alignX;
        font->m_nAlignY = c.alignY;
        font->Printf("Hi\nHi");
        batch = Batch();
        ASSERT_EQ(batch.size(), 24u);
        EXPECT_EQ(batch[0].x, c.x + 0.25f);
        EXPECT_EQ(batch[0].y, c.y);
        EXPECT_EQ(batch[12].y, c.y + lineH);
    }
    font->m_nAlignX = font->m_nAlignY = 0;

    // Byte 2 sets the colour with half the alpha (255 becomes 254), byte 3 restores it,
    // byte 5 moves by a space.
    font->ResetBatch();
    font->m_fX = 1800;
    font->Printf("H\x02\x7F\x01\x40H\x03\x05H");
    batch = Batch();
    ASSERT_EQ(batch.size(), 18u);
    EXPECT_EQ(batch[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(batch[6].diffuse, 0xFEFE0280u);
    EXPECT_EQ(batch[12].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(batch[12].x - batch[6].x, 9 * 0.25f + 4 * 0.25f);
    // The colour that byte 2 set stays after the text.
    font->Printf("\x02\x10\x20\x30H");
    EXPECT_EQ(Packed(font->m_cColor), 0xFE204060u);
}

TEST_F(FontTest, ColoursShadowsAndCellWidths) {
    CFont* font = Load();
    font->SetColor(127, 0, 64, 127);
    EXPECT_EQ(Packed(font->m_cColor), 0xFEFE0080u);
    font->SetColor(128, 200, 255, 130);
    EXPECT_EQ(Packed(font->m_cColor), 0xFFFFFFFFu);
    struct SShadow {
        float dx, dy;
        bool on;
    };
    for (const SShadow& s : {SShadow{0.00005f, 0.00004f, false}, SShadow{0.0001f, 0, true}, SShadow{0, -0.5f, true}}) {
        font->SetShadow(s.dx, s.dy, 128);
        EXPECT_EQ(font->m_bShadow != 0, s.on) << s.dx << " " << s.dy;
    }
    // The shadow's alpha: the factor in 128ths of the stored alpha, or of the undoubled
    // argument of a later SetColor, held at 255.
    font->SetShadow(1, 1, 128);
    EXPECT_EQ(font->m_cShadowColor.a, 255);
    font->SetColor(0, 0, 0, 100);
    EXPECT_EQ(font->m_cShadowColor.a, 100);
    font->SetShadow(1, 1, 255);
    EXPECT_EQ(font->m_cShadowColor.a, 255);  // 255 x 200 >> 7 would be 398
    font->SetColor(0, 0, 0, 127);
    EXPECT_EQ(font->m_cShadowColor.a, 253);
    font->SetColor(0, 0, 0, 255);
    EXPECT_EQ(font->m_cShadowColor.a, 255);  // 508
    EXPECT_EQ(font->m_cShadowColor.r, 0);

    const float cell = font->m_fCellWidth;
    font->SetFixedWidth(true, 2.0f);
    EXPECT_FLOAT_EQ(font->m_fCellWidth, cell + 2.0f);
    font->SetFixedWidth(true, 3.0f);
    EXPECT_FLOAT_EQ(font->m_fCellWidth, cell + 3.0f);
    font->SetFixedWidth(false, 9.0f);
    font->SetFixedWidth(false, 9.0f);
    EXPECT_FLOAT_EQ(font->m_fCellWidth, cell);
    EXPECT_EQ(font->m_bFixedWidth, 0);
    font->SetAspect(16.0f / 9.0f);
    EXPECT_EQ(font->m_fImageAspect, 16.0f / 9.0f / 1.3333334f);
}

TEST_F(FontTest, BoundImagesAreDrawnAtOnceThroughTheSpriteDrawer) {
    CFont* font = Load();
    CTexture* wide = g_pcTexMan->CreateTexture("wide", 16, 8, nullptr);
    CTexture* other = g_pcTexMan->CreateTexture("other", 2, 2, nullptr);
    wide->SetMaster(other);
    font->BindImage(1, wide, BOUND_IMAGE_LINE_HEIGHT | BOUND_IMAGE_TINT, 1.0f);
    font->BindImage(2, wide, 0, 2.0f);
    EXPECT_EQ(font->GetBoundImage(1), wide);
    EXPECT_EQ(font->GetBoundImage(3), nullptr);
    font->SetColor(100, 50, 20, 127);
    PlatformD3DClearTrace();
    font->m_fX = 1800;
    font->m_fY = 1900;
    font->Printf("\x04\x01\x04\x02H");
    const float lineH = 3.0f;
    // Fitted to the line height: 16 x 3 x 512 / (8 x 640) wide; else 16 x 2 x 512 / 640
    // wide and 8 x 2 / 2 high, centred on the line.
    const float w1 = 16 * lineH * 512 / (8 * 640), w2 = 16 * 2.0f * 512 / 640, h2 = 8;
    const std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2u);
    auto corner = [](const SPlatformD3DDraw& d, size_t k) {
        float xy[2];
        std::memcpy(xy, d.vertices.data() + k * 24, 8);
        uint32_t color;
        std::memcpy(&color, d.vertices.data() + k * 24 + 12, 4);
        return std::vector<float>{xy[0], xy[1], static_cast<float>(color >> 24)};
    };
    EXPECT_EQ(corner(draws[0], 0), (std::vector<float>{1800, 1900 + lineH / 2 - lineH / 2, 254}));
    EXPECT_EQ(corner(draws[0], 2), (std::vector<float>{1800 + w1, 1900 + lineH, 254}));
    EXPECT_EQ(corner(draws[1], 0), (std::vector<float>{1800 + w1, 1900 + lineH / 2 - h2 / 2, 255}));
    EXPECT_EQ(corner(draws[1], 2), (std::vector<float>{1800 + w1 + w2, 1900 + lineH / 2 + h2 / 2, 255}));
    // Tinted with the text colour halved onto the 7-bit scale: 200, 100, 40, 254.
    uint32_t tint;
    std::memcpy(&tint, draws[0].vertices.data() + 12, 4);
    EXPECT_EQ(tint, 0xFEC86428u);
    // The image is drawn itself: its master is cleared first.
    EXPECT_EQ(wide->m_pMaster, nullptr);
    EXPECT_EQ(Batch()[0].x, 1800 + w1 + w2 + 0.25f);
    font->GetTextExtent("\x04\x02", nullptr, nullptr);
    EXPECT_EQ(l_arrLines[0].width, w2);

    // An owned image is given back when its slot is bound again, and by the font's end.
    font->BindImage(3, g_pcTexMan->FindTexture("other"), BOUND_IMAGE_OWNED, 1.0f);
    EXPECT_EQ(other->m_nRefCount, 2);
    font->BindImage(3, g_pcTexMan->FindTexture("other"), BOUND_IMAGE_OWNED, 1.0f);
    EXPECT_EQ(other->m_nRefCount, 2);
    m_pFont.reset();
    EXPECT_EQ(other->m_nRefCount, 1);
    EXPECT_EQ(wide->m_nRefCount, 1);
}

TEST_F(FontDeathTest, TheBatchHoldsExactly65536Vertices) {
    CFont* font = Load();
    // At a scale of 1/256 the 10,922 characters stay inside the visible width.
    font->m_fScaleX = 0.00390625f;
    const std::string full(4095, 'H');
    font->Printf("%s", full.c_str());
    font->Printf("%s", full.c_str());
    font->Printf("%s", std::string(10922 - 2 * 4095, 'H').c_str());
    EXPECT_EQ(font->m_nVertexCount, 65532u);
    EXPECT_DEATH(font->Printf("H"), ReportPattern("Too many chars"));
    // A text longer than the format buffer is cut at 4095 characters.
    font->ResetBatch();
    font->m_fX = 1792.0f;
    font->Printf("%s%s", full.c_str(), "HHH");
    EXPECT_EQ(font->m_nVertexCount, 4095u * 6);
}

class TwoPassFontTest : public FontTest {
protected:
    uint32_t Passes() const override { return 2; }
};

TEST_F(TwoPassFontTest, RenderDrawsWhatIsNewInTheBatchOncePerPass) {
    CFont* font = Load();
    font->Printf("Hi");
    PlatformD3DClearTrace();
    font->Render(false);
    std::vector<SPlatformD3DDraw> draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2u);
    for (const SPlatformD3DDraw& d : draws) {
        EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
        EXPECT_EQ(d.count, 4u);
        EXPECT_EQ(d.fvf, 0x142u);
        EXPECT_EQ(d.stride, 24u);
        EXPECT_EQ(d.vertices, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(font->m_arrVertices),
                                                   reinterpret_cast<const uint8_t*>(font->m_arrVertices + 12)));
    }
    EXPECT_EQ(font->renderPos, 12u);
    SPlatformD3DXEffectInfo info;
    ASSERT_TRUE(PlatformD3DXInspectEffect(font->m_pcFx->GetHandle(), &info));
    EXPECT_EQ(info.beginFlags, 0u);

    // Nothing new draws nothing; the next text draws from where the last draw ended, with
    // the matrix kept when asked.
    PlatformD3DClearTrace();
    font->Render(false);
    EXPECT_TRUE(PlatformD3DDraws().empty());
    font->Printf("H");
    font->Render(true);
    draws = PlatformD3DDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].count, 2u);
    EXPECT_EQ(draws[0].vertices, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(font->m_arrVertices + 12),
                                                      reinterpret_cast<const uint8_t*>(font->m_arrVertices + 18)));
    for (const std::string& call : PlatformD3DTrace()) EXPECT_EQ(call.find("SetMatrix"), std::string::npos) << call;

    // A lost device draws nothing; after the reset the effect's new handles serve.
    g_pcDeviceResources->OnLostDevice();
    font->Printf("H");
    font->Render(false);
    g_pcDeviceResources->OnResetDevice();
    PlatformD3DClearTrace();
    font->Render(false);
    EXPECT_EQ(PlatformD3DDraws().size(), 2u);
}

TEST_F(FontDeathTest, FailedDrawCallsQuoteTheirText) {
    CFont* font = Load();
    const struct {
        const char* method;
        const char* call;
    } failures[] = {
        {"ID3DXEffect::SetTexture", "pFx->SetTexture(l_hTexDiffuse,texFont->GetHandle())"},
        {"IDirect3DVertexBuffer9::Lock", "vb->GetHandle()->Lock( renderPos*sizeof(SVertex), size, (void**)&v, 0)"},
        {"IDirect3DVertexBuffer9::Unlock", "vb->GetHandle()->Unlock()"},
        {"ID3DXEffect::SetMatrix", "pFx->SetMatrix(l_hMxWorldViewProj,(D3DXMATRIX*)&m)"},
        {"IDirect3DDevice9::SetStreamSource",
         "dev->SetStreamSource(0, vb->GetHandle(), renderPos*sizeof(SVertex), sizeof(SVertex))"},
        {"IDirect3DDevice9::SetFVF", "dev->SetFVF(CFONT_FVF)"},
        {"ID3DXEffect::Begin", "pFx->Begin(&passes,0)"},
        {"ID3DXEffect::BeginPass", "pFx->BeginPass(p)"},
        {"IDirect3DDevice9::DrawPrimitive", "dev->DrawPrimitive(D3DPT_TRIANGLELIST,0,size/sizeof(SVertex)/3)"},
        {"ID3DXEffect::EndPass", "pFx->EndPass()"},
        {"ID3DXEffect::End", "pFx->End()"},
    };
    for (const auto& f : failures)
        EXPECT_DEATH(
            {
                font->Printf("H");
                PlatformD3DForceResult(f.method, D3DERR_INVALIDCALL);
                font->Render(false);
            },
            CheckResultPattern(f.call, D3DERR_INVALIDCALL));
}

// The fuzz targets' seeds: accepted font files give the fonts they describe and texts
// print; the refused ones end with their reports.
TEST_F(FontDeathTest, FuzzSeedsDoWhatTheySay) {
    ExpectSeedsRunAsTheySay(FontFuzzSeeds(), [this](const SFuzzSeed& seed) {
        WriteFile(Path("input.fnt"), seed.aBytes);
        FuzzFont("input.fnt", seed.aBytes.data(), seed.aBytes.size());
    });
    ASSERT_TRUE(WriteFontFile(Path("sample.fnt"), FontSample()));
    m_pFont.reset(NewFuzzTextFont("sample.fnt"));
    ExpectSeedsRunAsTheySay(FontTextFuzzSeeds(), [this](const SFuzzSeed& seed) {
        FuzzFontText(m_pFont.get(), seed.aBytes.data(), seed.aBytes.size());
    });
}

}  // namespace
