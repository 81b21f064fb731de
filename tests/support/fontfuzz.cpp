// The fonts' fuzz seeds and drivers: font files loaded into a font, and texts measured,
// converted and printed with a font of the sample file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/d3d9/d3d9script.h"
#include "platform/littleendian.h"
#include "tests/support/fontwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/fuzzseeds.h"
#include "vorn/cfont.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cfxmanager.h"

// The third value of a seed is the report that its file should cause, empty for the fonts that
// should load. Each broken font starts from a new sample, so that it has one fault.
std::vector<SFuzzSeed> FontFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    auto add = [&a](const char* strName, const SFontFile& font, const char* strReport) {
        a.push_back({strName, FontBytes(font), strReport});
    };
    for (uint16_t nVersion : {0x100, 0x101, 0x102}) {
        char aName[32];
        std::snprintf(aName, sizeof(aName), "version%X.fnt", nVersion);
        add(aName, FontSample(nVersion), "");
    }
    SFontFile font = FontSample();
    // One texel at half a byte rounds down to 0 bytes, so the file ends right after the atlas
    // size.
    font.atlasWidth = font.atlasHeight = 1;
    add("atlas1x1.fnt", font, "");
    font = FontSample(0x100);
    // Version 0x100 keeps offsets in one byte, where -100 still fits. With all of them equal, each
    // should come out as 0 once counted from the smallest.
    for (SFontGlyph& g : font.glyphs) g.xoff = g.yoff = -100;
    add("negative.fnt", font, "");
    font = FontSample();
    // The sample's atlas takes 64 bytes and its size 4, so the cut reaches 32 bytes into the glyph
    // records.
    font.cut = 100;
    add("cut.fnt", font, "End of file passed!");
    font = FontSample();
    // The "0x8" in the report is the width 0 by the height 8, not a hexadecimal number.
    font.atlasWidth = 0;
    add("no-width.fnt", font, "Font file input.fnt: bad atlas size 0x8");
    font = FontSample();
    font.atlasWidth = 12;
    add("width12.fnt", font, "Not a power of two");
    font = FontSample();
    // The size claims 512 MiB of atlas while the file holds 64 bytes of it.
    font.atlasWidth = font.atlasHeight = 32768;
    font.atlasBytes = 64;
    add("huge-claim.fnt", font, "End of file passed!");
    return a;
}

// These texts are meant for a font from NewFuzzTextFont: images 1 and 2 are bound there, and slot
// 0x39 is not.
std::vector<SFuzzSeed> FontTextFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    auto add = [&a](const char* strName, const std::string& strText, const char* strReport) {
        a.push_back({strName, std::vector<uint8_t>(strText.begin(), strText.end()), strReport});
    };
    add("plain.txt", "Hello, world", "");
    add("lines.txt", "one\ntwo\r\nthree four five six seven eight nine ten", "");
    add("controls.txt", "red\x02\x7F\x01\x01 back\x03 nbsp\x05space", "");
    add("images.txt", "image \x04\x01 and \x04\x02 fitted", "");
    add("utf8.txt", "caf\xC3\xA9 \xE2\x82\xAC \xC4\x80 \xF0\x9F\x98\x80", "");
    // The literal is split because "\x049" would be read as a single hexadecimal escape.
    add("empty-slot.txt", "slot \x04" "9", "Undefined bound image 0x39 ('9')");
    add("colour-cut.txt", "cut\x02\x41", "");
#if VORN_ASSERTS
    // The three-byte character lacks its last byte, so src[2] is the terminator, and 0 & 0xC0
    // isn't 0x80. Without assertions the same text should pass without a report.
    add("utf8-cut.txt", "cut \xE2\x82", "Failed (src[2]&0xC0)==0x80");
#else
    add("utf8-cut.txt", "cut \xE2\x82", "");
#endif
    return a;
}

// The file strFile has to hold the same bytes as pData: the font loads from the one and is checked
// against the other. The texture and effect managers must be empty beforehand, as the last checks
// expect a count of 0.
void FuzzFont(const char* strFile, const uint8_t* pData, size_t nSize) {
    CFont* pFont = new CFont(strFile);

    // Accepted: the records of the file's version, the atlas after them, and a texture of
    // its size whose first texel has the first nibble.
    g_bFuzzReportIsFinding = true;
    // The version is at bytes 4 and 5, so this has to hold before it is read.
    FuzzCheck(nSize >= 6, "a file without a version accepted");
    const uint16_t nVersion = LoadLittleEndian16(pData + 4);
    const size_t nHeader = FontHeaderSize(nVersion);
    FuzzCheck(nSize >= nHeader + 4, "a file shorter than its records accepted");
    const uint32_t nWidth = LoadLittleEndian16(pData + nHeader), nHeight = LoadLittleEndian16(pData + nHeader + 2);
    // Two texels share a byte. An atlas of 1 by 1 gives 0, which is why the first texel is looked
    // at only when this isn't 0.
    const uint64_t nAtlas = static_cast<uint64_t>(nWidth) * nHeight / 2;
    FuzzCheck(nSize >= nHeader + 4 + nAtlas, "a file shorter than its atlas accepted");
    FuzzCheck(pFont->texFont->GetWidth() == static_cast<int32_t>(nWidth) &&
                  pFont->texFont->GetHeight() == static_cast<int32_t>(nHeight),
              "an atlas of another size than the file's");
    // The glyph of 'A', whose box is x, y, width, height from the file.
    const size_t nRecord = nVersion >= 0x101 ? 14 : 9;
    // 'A' is record 33, as the glyphs start at the space. In version 0x102 it begins at 6 + 2 + 33
    // * 14 = 470, in version 0x100 at 6 + 33 * 9 = 303.
    const uint8_t* pA = pData + 6 + (nVersion >= 0x102 ? 2 : 0) + ('A' - 32) * nRecord;
    const SGlyph& a = pFont->m_arrGlyphs['A' - 32];
    const int32_t nW = nVersion >= 0x101 ? LoadLittleEndian16(pA + 4) : pA[4];
    FuzzCheck(a.x0 == LoadLittleEndian16(pA) && a.y0 == LoadLittleEndian16(pA + 2) && a.x1 == a.x0 + nW,
              "a glyph that is not its record");
    // The sample's offsets run from -2 to 2 in the file and so have to be 0 to 4 in the font.
    int32_t nSmallest = 32767;
    for (const SGlyph& g : pFont->m_arrGlyphs) nSmallest = std::min(nSmallest, g.yoff);
    FuzzCheck(nSmallest == 0, "glyph offsets not counted from the smallest");
    SPlatformD3DTextureLevel sLevel;
    FuzzCheck(PlatformD3DTextureLevel(pFont->texFont->GetHandle(), 0, &sLevel), "no atlas level");
    // The factor 17 spreads a nibble over a whole byte: 0 stays 0, 8 gives 136 and 15 gives 255.
    // The low nibble is the first texel, as FontBytes packs it.
    const uint8_t nAlpha = nAtlas ? (pData[nHeader + 4] & 15) * 17 : 0;
    FuzzCheck(sLevel.bytes[0] == 255 && sLevel.bytes[1] == 255 && sLevel.bytes[2] == 255 && sLevel.bytes[3] == nAlpha,
              "a first texel that is not the atlas's");

    delete pFont;
    FuzzCheck(g_pcTexMan->m_Textures->Count() == 0, "an atlas left after its font");
    FuzzCheck(g_pcFxMan->m_Effects->Count() == 0, "an effect left after its font");
    g_bFuzzReportIsFinding = false;
}

// The font is reused from text to text, so the pen is set again before printing and the batch
// emptied after it.
void FuzzFontText(CFont* pFont, const uint8_t* pData, size_t nSize) {
    // The text ends at its first 0, and nothing after its terminator may be read.
    std::unique_ptr<char[]> aText(new char[nSize + 1]);
    std::memcpy(aText.get(), pData, nSize);
    aText[nSize] = 0;
    const size_t nLength = std::strlen(aText.get());

    // Converted: never longer, and the bytes below 0x80 as they were, in order.
    std::unique_ptr<char[]> aConverted(new char[nLength + 1]);
    // The conversion works in place, so it gets a copy and the original stays for the comparison.
    std::memcpy(aConverted.get(), aText.get(), nLength + 1);
    Utf8ToCp1252(aConverted.get());
    std::string strAscii, strConvertedAscii;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as plain. Since both strings must match, a character without a counterpart can't become a
    // '?'.
    for (const char* p = aText.get(); *p; ++p)
        if (static_cast<uint8_t>(*p) < 0x80) strAscii += *p;
    for (const char* p = aConverted.get(); *p; ++p)
        if (static_cast<uint8_t>(*p) < 0x80) strConvertedAscii += *p;
    FuzzCheck(std::strlen(aConverted.get()) <= nLength, "a conversion that grew");
    FuzzCheck(strAscii == strConvertedAscii, "a conversion that changed plain characters");

    // Laid out: lines in order inside the text, the widest reported.
    float fWidth = -1, fHeight = -1;
    // The checks below read the lines this call leaves in l_arrLines, so they come before the text
    // is measured or printed again. The results start at -1, which no widest line can equal, so
    // one left unset is noticed.
    pFont->GetTextExtent(aText.get(), &fWidth, &fHeight);
    FuzzCheck(l_nLines <= s_nMaxTextLines, "more lines than the table holds");
    const uint8_t* pBegin = reinterpret_cast<const uint8_t*>(aText.get());
    const uint8_t* pEnd = pBegin + nLength;
    float fWidest = 0;
    for (uint32_t i = 0; i < l_nLines; ++i) {
        const STextLine& line = l_arrLines[i];
        FuzzCheck(line.start >= pBegin && line.start + line.length <= pEnd, "a line outside its text");
        FuzzCheck(i == 0 || line.start >= l_arrLines[i - 1].start + l_arrLines[i - 1].length, "lines out of order");
        fWidest = std::max(fWidest, line.width);
    }
    // Exact comparison is meant: the width has to be one of the line widths, or 0 without lines.
    FuzzCheck(fWidth == fWidest, "a text's width that is not its widest line's");
    FuzzCheck(fHeight == static_cast<float>(pFont->m_nLineHeight) * pFont->m_fScaleY * static_cast<float>(l_nLines),
              "a text's height that is not its lines'");
    FuzzCheck(pFont->GetTextWidth(aText.get()) >= 0, "a negative width");

    // Printed from the default pen: whole quads inside the batch.
    pFont->m_fX = 1792.0f;
    pFont->m_fY = 1920.0f;
    // Passed through "%s" so that a percent sign in the text isn't taken as a format.
    pFont->Printf("%s", aText.get());
    // A quad is two triangles of three vertices each, hence the multiple of 6.
    FuzzCheck(pFont->m_nVertexCount % 6 == 0 && pFont->m_nVertexCount <= CFont::s_nBatchVertices,
              "a batch of broken quads");
    pFont->ResetBatch();
}

CFont* NewFuzzTextFont(const char* strFile) {
    CFont* pFont = new CFont(strFile);
    // Slots 1 and 2 are the ones that images.txt names. They differ in flags and scale, so the
    // text meets an image fitted to the line and one scaled by half.
    pFont->BindImage(1, g_pcTexMan->CreateTexture("fitted", 16, 8, nullptr),
                     BOUND_IMAGE_LINE_HEIGHT | BOUND_IMAGE_TINT | BOUND_IMAGE_OWNED, 1.0f);
    pFont->BindImage(2, g_pcTexMan->CreateTexture("scaled", 4, 4, nullptr), BOUND_IMAGE_OWNED, 0.5f);
    pFont->SetShadow(0.5f, 0.5f, 128);
    // Narrow enough for longer texts to be broken between their own line ends too.
    pFont->SetWrapWidth(100.0f);
    return pFont;
}
