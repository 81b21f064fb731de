/*
 * Draws text with a font file's glyph table and its atlas of 4-bit alpha. Printf turns its text
 * into one byte per character, Layout breaks it into lines, and the glyph quads are appended to a
 * batch in memory; Render later copies the part added since the last Render to the vertex buffer
 * and draws it. Images inside the text are drawn at once through the sprite object and do not join
 * the batch. Render does not empty the batch, so ResetBatch must be called before it fills up.
 */
#include "vorn/cfont.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3dx/d3dx9effect.h"
#include "vorn/cslowsprite2d.h"
#include "vorn/ctexturemanager.h"
#include "vorn/cvfs.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"

// The lines point into the text that was laid out and do not copy it, so they are valid while that
// text lives and until the thread's next Layout. Being per thread, they let two threads lay out
// text at the same time.
thread_local STextLine l_arrLines[s_nMaxTextLines];
thread_local uint32_t l_nLines = 0;

namespace {

const uint32_t CFONT_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(CFont::SVertex) == 24, "a font vertex is 24 bytes");

// The edges of the visible part of the virtual screen.
const float l_fScreenLeft = 1792.0f;
// Printf leaves out glyphs beyond these edges; the visible part is 2304 - 1792 = 512 units wide.
const float l_fScreenRight = 2304.0f;

// The parameter handles of "Simple.fx" shared by every font, and the creation of the
// effect object they came from; fonts print on the loading screen's thread too.
std::atomic<D3DXHANDLE> l_hMxWorldViewProj{nullptr};
std::atomic<D3DXHANDLE> l_hTexDiffuse{nullptr};
std::atomic<uint32_t> l_nHandlesCreation{0};

// Code page 1252's bytes 0x80 to 0xFF by their code points, sorted by code point.
struct SCodePoint {
    uint32_t code;
    uint8_t byte;
};
// Cp1252Byte searches by halving, so the codes must keep rising. The bytes do not: after 0xFF
// comes 0x8C, for code 0x0152.
const SCodePoint l_arrCp1252[128] = {
    {0x0081, 0x81}, {0x008D, 0x8D}, {0x008F, 0x8F}, {0x0090, 0x90}, {0x009D, 0x9D}, {0x00A0, 0xA0}, {0x00A1, 0xA1},
    {0x00A2, 0xA2}, {0x00A3, 0xA3}, {0x00A4, 0xA4}, {0x00A5, 0xA5}, {0x00A6, 0xA6}, {0x00A7, 0xA7}, {0x00A8, 0xA8},
    {0x00A9, 0xA9}, {0x00AA, 0xAA}, {0x00AB, 0xAB}, {0x00AC, 0xAC}, {0x00AD, 0xAD}, {0x00AE, 0xAE}, {0x00AF, 0xAF},
    {0x00B0, 0xB0}, {0x00B1, 0xB1}, {0x00B2, 0xB2}, {0x00B3, 0xB3}, {0x00B4, 0xB4}, {0x00B5, 0xB5}, {0x00B6, 0xB6},
    {0x00B7, 0xB7}, {0x00B8, 0xB8}, {0x00B9, 0xB9}, {0x00BA, 0xBA}, {0x00BB, 0xBB}, {0x00BC, 0xBC}, {0x00BD, 0xBD},
    {0x00BE, 0xBE}, {0x00BF, 0xBF}, {0x00C0, 0xC0}, {0x00C1, 0xC1}, {0x00C2, 0xC2}, {0x00C3, 0xC3}, {0x00C4, 0xC4},
    {0x00C5, 0xC5}, {0x00C6, 0xC6}, {0x00C7, 0xC7}, {0x00C8, 0xC8}, {0x00C9, 0xC9}, {0x00CA, 0xCA}, {0x00CB, 0xCB},
    {0x00CC, 0xCC}, {0x00CD, 0xCD}, {0x00CE, 0xCE}, {0x00CF, 0xCF}, {0x00D0, 0xD0}, {0x00D1, 0xD1}, {0x00D2, 0xD2},
    {0x00D3, 0xD3}, {0x00D4, 0xD4}, {0x00D5, 0xD5}, {0x00D6, 0xD6}, {0x00D7, 0xD7}, {0x00D8, 0xD8}, {0x00D9, 0xD9},
    {0x00DA, 0xDA}, {0x00DB, 0xDB}, {0x00DC, 0xDC}, {0x00DD, 0xDD}, {0x00DE, 0xDE}, {0x00DF, 0xDF}, {0x00E0, 0xE0},
    {0x00E1, 0xE1}, {0x00E2, 0xE2}, {0x00E3, 0xE3}, {0x00E4, 0xE4}, {0x00E5, 0xE5}, {0x00E6, 0xE6}, {0x00E7, 0xE7},
    {0x00E8, 0xE8}, {0x00E9, 0xE9}, {0x00EA, 0xEA}, {0x00EB, 0xEB}, {0x00EC, 0xEC}, {0x00ED, 0xED}, {0x00EE, 0xEE},
    {0x00EF, 0xEF}, {0x00F0, 0xF0}, {0x00F1, 0xF1}, {0x00F2, 0xF2}, {0x00F3, 0xF3}, {0x00F4, 0xF4}, {0x00F5, 0xF5},
    {0x00F6, 0xF6}, {0x00F7, 0xF7}, {0x00F8, 0xF8}, {0x00F9, 0xF9}, {0x00FA, 0xFA}, {0x00FB, 0xFB}, {0x00FC, 0xFC},
    {0x00FD, 0xFD}, {0x00FE, 0xFE}, {0x00FF, 0xFF}, {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A},
    {0x0178, 0x9F}, {0x017D, 0x8E}, {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96},
    {0x2014, 0x97}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B}, {0x203A, 0x9B},
    {0x20AC, 0x80}, {0x2122, 0x99},
};

// The byte of the code point, found by halving the searched range; -1 when the code page
// has none.
int32_t Cp1252Byte(uint32_t code) {
    // The range is low up to but not including high. For 0x20AC, entry 126, the probes are 64, 96,
    // 112, 120, 124 and 126. ASCII codes are not in the table, so an overlong sequence such as C1
    // 81 (code 0x41) finds nothing.
    uint32_t low = 0, high = 128;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (l_arrCp1252[mid].code == code) return l_arrCp1252[mid].byte;
        if (l_arrCp1252[mid].code < code)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

// Whether the continuation byte k of the sequence at src has the form 10xxxxxx; the
// debug build reports one that has not. A 0 has not, so nothing after the text's end is
// read.
bool IsContinuation(const uint8_t* src, int k) {
    switch (k) {
        case 1:
            FailAssert((src[1]&0xC0)==0x80);
            break;
        case 2:
            FailAssert((src[2]&0xC0)==0x80);
            break;
        default:
            FailAssert((src[3]&0xC0)==0x80);
            break;
    }
    return (src[k] & 0xC0) == 0x80;
}

}  // namespace

// Converts in place: a sequence gives one byte and takes at least one, so dst never overtakes src.
// E2 82 AC gives 2, then 0x82, then 0x20AC, and is written as the single byte 0x80.
void Utf8ToCp1252(char* text) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(text);
    uint8_t* dst = reinterpret_cast<uint8_t*>(text);
    while (*src) {
        const uint8_t b = *src;
        if (b < 0x80) {
            *dst++ = b;
            ++src;
            continue;
        }
        // The length stays 1 for a byte that cannot start a sequence, such as a stray
        // continuation; it is then copied as it is.
        int length = 1;
        uint32_t code = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            code = b & 0x1Fu;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            code = b & 0x0Fu;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            code = b & 0x07u;
        }
        // Each continuation is tested before the next is read; a bad or cut sequence has
        // no code.
        bool whole = true;
        // The loop stops at the first bad byte, so a lone E9 before a space is kept as E9 and the
        // space is converted by itself.
        for (int k = 1; k < length && whole; ++k) {
            whole = IsContinuation(src, k);
            code = code << 6 | (src[k] & 0x3Fu);
        }
        const int32_t byte = whole && length > 1 ? Cp1252Byte(code) : -1;
        if (byte >= 0) {
            *dst++ = static_cast<uint8_t>(byte);
            src += length;
        } else {
            // Not in the code page: the lead byte stays, and the conversion resumes after it.
            *dst++ = b;
            // A well-formed character that the code page lacks passes through as its separate
            // bytes, because its continuation bytes are copied one by one in the next rounds.
            ++src;
        }
    }
    *dst = 0;
}

// Reads the file front to back: header, glyph records, atlas size, atlas. Each read moves the file
// position, so the order of the calls is the file format. The file system and the texture, device
// resource and effect managers must exist before a font is made.
CFont::CFont(const char* fileName)
    : texFont(nullptr),
      m_bAutoStates(1),
      vb(nullptr),
      m_pcFx(nullptr),
      renderPos(0),
      m_nVertexCount(0),
      m_nLineHeight(0),
      m_fCellWidth(0.0f),
      m_fX(1792.0f),
      m_fY(1920.0f),
      m_fScaleX(0.25f),
      m_fScaleY(0.25f),
      m_nAlignX(0),
      m_nAlignY(0),
      m_bFixedWidth(0),
      m_fFixedExtra(0.0f),
      m_fWrapWidth(65536.0f),
      m_bShadow(0),
      m_fShadowX(0.0f),
      m_fShadowY(0.0f),
      m_nShadowAlpha(128),
      m_fImageAspect(1.0f) {
    // The batch starts zeroed, so the buffer's first copy is the same on every run.
    std::fill(m_arrVertices, m_arrVertices + s_nBatchVertices, SVertex{});
    std::memset(m_arrGlyphs, 0, sizeof(m_arrGlyphs));
    std::memset(m_arrImages, 0, sizeof(m_arrImages));
    ResetBatch();
    m_cColor.Set(CVector4(1.0f, 1.0f, 1.0f, 1.0f));
    m_cShadowColor.Set(CVector4(0.0f, 0.0f, 0.0f, 1.0f));

    if (!g_pcVFS || !g_pcTexMan || !g_pcDeviceResources || !g_pcFxMan) FailReportHere("%s", "");
    CVFSFile* file = g_pcVFS->Open(fileName);
    if (!file) FailReportHere("Font file %s not found", fileName);
    file->ReadU32();
    const uint16_t version = file->ReadU16();
    // Older files store no line height; it is worked out from the glyphs after they are read.
    if (version >= 0x102) m_nLineHeight = file->ReadU16();

    // Records below 0x101 hold the sizes, offsets and advance in 8 bits, from it in 16.
    const bool wide = version >= 0x101;
    auto readSize = [&]() -> int32_t { return wide ? file->ReadU16() : file->ReadU8(); };
    // The casts restore the sign: a narrow offset byte 0xFE is -2, not 254.
    auto readOffset = [&]() -> int32_t {
        return wide ? static_cast<int16_t>(file->ReadU16()) : static_cast<int8_t>(file->ReadU8());
    };
    int32_t smallestYoff = 32767, largestBottom = -32767;
    for (SGlyph& g : m_arrGlyphs) {
        const int32_t x = file->ReadU16();
        const int32_t y = file->ReadU16();
        const int32_t width = readSize();
        const int32_t height = readSize();
        g.xoff = readOffset();
        g.yoff = readOffset();
        g.advance = readSize();
        g.x0 = x;
        g.y0 = y;
        // x1 and y1 lie just past the glyph, so the differences x1 - x0 and y1 - y0 give back its
        // size.
        g.x1 = x + width;
        g.y1 = y + height;
        smallestYoff = std::min(smallestYoff, g.yoff);
        largestBottom = std::max(largestBottom, g.yoff + height);
    }
    // The height spans from the highest glyph top to the lowest bottom: with a smallest offset of
    // -20 and a largest bottom of 12 it is 32.
    if (version < 0x102) m_nLineHeight = static_cast<uint32_t>(largestBottom - smallestYoff);
    // Shifting by the smallest offset puts the highest glyph top at 0, so m_fY is the top of a
    // line. This is done for files of all versions.
    for (SGlyph& g : m_arrGlyphs) g.yoff -= smallestYoff;
    int32_t capitals = 0;
    for (uint8_t c = 'A'; c <= 'Z'; ++c) capitals += m_arrGlyphs[c - 32].advance;
    // The fixed cell is the mean advance of the 26 capitals. The division is done in floating
    // point: a sum of 533 gives 20.5.
    m_fCellWidth = static_cast<float>(capitals / 26.0);

    const uint32_t W = file->ReadU16();
    const uint32_t H = file->ReadU16();
    if (W == 0 || H == 0)
        FailReportHere("Font file %s: bad atlas size %dx%d", fileName, static_cast<int>(W), static_cast<int>(H));
    // The atlas must be in the file before anything is allocated for it.
    const uint64_t texels = static_cast<uint64_t>(W) * H;
    // Two texels share a byte, and the division rounds down: a 3 x 3 atlas has 9 texels in 4
    // bytes, and its last texel has no nibble.
    const uint64_t bytes = texels / 2;
    if (bytes > static_cast<uint64_t>(file->GetSize() - file->GetPosition())) FailReportHere("%s", "End of file passed!");
    // malloc(0) may return null, which would pass for a failed allocation.
    uint8_t* atlas = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    FailCheckMemory(atlas);
    file->Read(atlas, static_cast<uint32_t>(bytes), 1);
    g_pcVFS->Close(file);

    // White texels whose alpha is the nibble times 17, the low nibble first; a texel
    // without a nibble (a 1 x 1 atlas has none) is transparent.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(texels * 4));
    FailCheckMemory(pixels);
    for (uint64_t t = 0; t < texels; ++t) {
        // A byte 0xA3 gives its first texel 3, alpha 51, and its second 10, alpha 170; 15 becomes
        // 255.
        const uint8_t nibble = t / 2 < bytes ? (atlas[t / 2] >> (t % 2 * 4)) & 15 : 0;
        uint8_t* p = pixels + t * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<uint8_t>(nibble * 17);
    }
    // "%s%s.bmp" of the manager's directory and the file name, cut to 255 characters.
    char bmp[256], name[256];
    std::snprintf(bmp, sizeof(bmp), "%s.bmp", fileName);
    g_pcTexMan->JoinPath(name, sizeof(name), bmp);
    texFont = g_pcTexMan->CreateTexture(name, static_cast<int32_t>(W), static_cast<int32_t>(H), pixels);
    std::free(pixels);
    std::free(atlas);

    // 0x180000 bytes hold 65,536 vertices of 24 bytes. Render copies vertices to the same offsets
    // they have in m_arrVertices, so this buffer must not be smaller than the batch.
    vb = g_pcDeviceResources->AddVertexBuffer(m_arrVertices, CFONT_FVF, 0x180000);
    m_pcFx = g_pcFxMan->LoadFx("Simple.fx");
    SimpleFxWithHandles(m_pcFx, l_nHandlesCreation, l_hMxWorldViewProj, l_hTexDiffuse);
}

// A manager that is already gone is skipped along with what it would release. Images bound without
// the owned flag remain the caller's.
CFont::~CFont() {
    if (g_pcFxMan && m_pcFx) g_pcFxMan->ReleaseFx(m_pcFx);
    if (g_pcDeviceResources && vb) g_pcDeviceResources->RemoveResource(vb);
    if (!g_pcTexMan) return;
    if (texFont) g_pcTexMan->ReleaseTexture(texFont);
    for (SBoundImage& image : m_arrImages)
        if (image.texture && (image.flags & BOUND_IMAGE_OWNED)) g_pcTexMan->ReleaseTexture(image.texture);
}

void CFont::ResetBatch() {
    // Both counters must go back together: Render subtracts them unsigned, and a renderPos above
    // the count would wrap to a huge size.
    renderPos = 0;
    m_nVertexCount = 0;
}

void CFont::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_cColor = CColor(Channel7(r), Channel7(g), Channel7(b), Channel7(a));
    // The shadow's alpha comes from the argument before doubling; a factor above 128
    // could take it past 255, where it is held.
    if (m_bShadow) m_cShadowColor = CColor(0, 0, 0, static_cast<uint8_t>(std::min(255, (m_nShadowAlpha * a) >> 7)));
}

void CFont::SetShadow(float dx, float dy, uint8_t alphaFactor) {
    m_fShadowX = dx;
    m_fShadowY = dy;
    // Offsets that add up to almost nothing switch the shadow off, which also saves Printf its
    // second pass.
    m_bShadow = std::fabs(dx) + std::fabs(dy) >= 0.0001f;
    m_nShadowAlpha = alphaFactor;
    m_cShadowColor = CColor(0, 0, 0, static_cast<uint8_t>(std::min(255, (alphaFactor * m_cColor.a) >> 7)));
}

// The extra is added into m_fCellWidth itself, so it has to be taken out again. From a cell of 20,
// switching on with 2 gives 22, on again with 5 gives 22 + 5 - 2 = 25, and off returns to 20.
void CFont::SetFixedWidth(bool on, float extra) {
    if (on) {
        m_fCellWidth += m_bFixedWidth ? extra - m_fFixedExtra : extra;
        m_fFixedExtra = extra;
    } else if (m_bFixedWidth) {
        m_fCellWidth -= m_fFixedExtra;
    }
    m_bFixedWidth = on;
}

void CFont::SetWrapWidth(float width) { m_fWrapWidth = width; }

void CFont::SetAspect(float aspect) {
    FailAssert(aspect>0);
    // Aspect is held relative to 4:3, which gives 1; 16:9 gives about 1.333. It widens images but
    // not glyphs.
    m_fImageAspect = aspect / 1.3333334f;
}

void CFont::SetAutoStates(bool on) { m_bAutoStates = on; }

void CFont::BindImage(uint8_t slot, CTexture* texture, uint32_t flags, float scale) {
    // The slot is a byte in the text after a 4, and a 0 there would end the text.
    if (slot == 0) FailReportHere("%s", "0 not supported");
    SBoundImage& image = m_arrImages[slot];
    // An owned texture is released when its slot is bound again. Binding null leaves the slot
    // undefined, and text that uses it is then reported.
    if (image.texture && (image.flags & BOUND_IMAGE_OWNED)) {
        if (!g_pcTexMan) FailReportHere("%s", "");
        g_pcTexMan->ReleaseTexture(image.texture);
    }
    image.texture = texture;
    image.flags = flags;
    image.scale = scale;
}

// Gives null for a slot without an image, where BoundImage reports a failure.
CTexture* CFont::GetBoundImage(uint8_t slot) { return m_arrImages[slot].texture; }

float CFont::CharWidth(uint8_t c) const {
    // A space and byte 5 take the width of glyph 0; bytes below 32 other than 5 have none.
    const SGlyph& g = m_arrGlyphs[c > 32 ? c - 32 : 0];
    // Printf works out its glyph advances with the same formula; the two must change together, or
    // aligned and wrapped lines no longer match what was measured.
    return (m_bFixedWidth ? m_fCellWidth : static_cast<float>(g.advance)) * m_fScaleX;
}

const SBoundImage& CFont::BoundImage(uint8_t slot) const {
    const SBoundImage& image = m_arrImages[slot];
    if (!image.texture) FailReportHere("Undefined bound image 0x%02X ('%c')\n", slot, slot);
    return image;
}

float CFont::ImageWidth(const SBoundImage& image) const {
    const float tw = static_cast<float>(image.texture->GetWidth());
    const float th = static_cast<float>(image.texture->GetHeight());
    if (image.flags & BOUND_IMAGE_LINE_HEIGHT) {
        if (m_bFixedWidth) return m_fCellWidth * m_fScaleX;
        const float lineH = static_cast<float>(m_nLineHeight) * m_fScaleY;
        return tw * lineH * 512 / (th * 640) * m_fImageAspect;
    }
    return tw * image.scale * 512 / 640 * m_fImageAspect;
}

float CFont::ImageHeight(const SBoundImage& image) const {
    if (image.flags & BOUND_IMAGE_LINE_HEIGHT) return static_cast<float>(m_nLineHeight) * m_fScaleY;
    // Without the flag a texel is half a unit high at scale 1, so 32 texels give 16 units.
    return static_cast<float>(image.texture->GetHeight()) * image.scale / 2;
}

// Fills the line table by greedy wrapping: widths add up until one passes the wrap width, then the
// line is cut after its latest space and scanning goes back to there. With characters 1 wide and a
// wrap width of 10, "aaaa bbbbbbb" overflows at the sixth b; the first line is "aaaa " with width
// 5, and the second starts at the first b. The space before a cut stays in the line and counts in
// its width.
void CFont::Layout(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* start = p;
    float width = 0.0f;
    // The break point: the byte after the line's latest space, and the width up to it.
    const uint8_t* lastWord = nullptr;
    float lastWordWidth = 0.0f;
    l_nLines = 0;
    // Closes the current line; false once the table is full.
    auto close = [&](const uint8_t* end, float lineWidth) {
        // There is room for this entry because scanning ends as soon as close has answered false.
        l_arrLines[l_nLines] = STextLine{start, static_cast<uint32_t>(end - start), lineWidth};
        return ++l_nLines < s_nMaxTextLines;
    };
    // Adds a width; true when the line wrapped at its break point, and scanning goes on at
    // the new line's first byte.
    bool ended = false;
    auto add = [&](float w) {
        width += w;
        // Without a break point nothing is cut: a single word wider than the wrap width runs on
        // past it.
        if (!(width > m_fWrapWidth && lastWordWidth > 0.0f)) return false;
        if (!close(lastWord, lastWordWidth)) {
            ended = true;
            return true;
        }
        const uint8_t* next = lastWord;
        while (*next == ' ') ++next;
        // p goes back to the new line's start, so the bytes after the break are measured again.
        // That is why callers advance p only when add returns false.
        start = p = next;
        width = 0.0f;
        lastWord = nullptr;
        lastWordWidth = 0.0f;
        return true;
    };
    for (;;) {
        const uint8_t c = *p;
        if (c == 0) {
            // A last line without width is not stored: "a" and a line feed make one line, and an
            // empty text makes none.
            if (width > 0.0f) close(p, width);
            return;
        }
        // Either byte ends a line by itself, so a carriage return followed by a line feed also
        // yields an empty line.
        if (c == 10 || c == 13) {
            if (!close(p, width)) return;
            start = ++p;
            width = 0.0f;
            lastWord = nullptr;
            lastWordWidth = 0.0f;
            continue;
        }
        if (c == 2) {
            // Three colour bytes; a 0 among them ends the text there.
            int k = 1;
            while (k <= 3 && p[k]) ++k;
            if (k <= 3) {
                p += k;
                continue;
            }
            // The colour bytes are skipped as a block, since their values may equal a line feed or
            // a space.
            p += 4;
            continue;
        }
        bool wrapped = false;
        if (c == 4) {
            // If the text ends right after the 4, the slot read is 0, which cannot be bound;
            // BoundImage reports it before p could step over the terminator.
            wrapped = add(ImageWidth(BoundImage(p[1])));
            if (!wrapped) p += 2;
        } else if (c == 5) {
            // Byte 5 is a blank as wide as a space that sets no break point, so a line is not cut
            // there.
            wrapped = add(CharWidth(32));
            if (!wrapped) ++p;
        } else if (c == ' ') {
            wrapped = add(CharWidth(32));
            if (!wrapped) {
                lastWord = ++p;
                // The width is taken after the space was added, to agree with a break point that
                // lies behind the space.
                lastWordWidth = width;
            }
        } else if (c > ' ') {
            wrapped = add(CharWidth(c));
            if (!wrapped) ++p;
        } else {
            ++p;
        }
        if (ended) return;
    }
}

// Measures the bytes as they stand, whereas Printf converts from UTF-8 first; text with non-ASCII
// characters must go through Utf8ToCp1252 beforehand to give the printed size. The call replaces
// the thread's line table.
void CFont::GetTextExtent(const char* text, float* width, float* height) {
    Layout(text);
    if (width) {
        *width = 0.0f;
        for (uint32_t i = 0; i < l_nLines; ++i) *width = std::max(*width, l_arrLines[i].width);
    }
    if (height) *height = static_cast<float>(m_nLineHeight) * m_fScaleY * static_cast<float>(l_nLines);
}

// Adds up one unbroken row without wrapping. Control codes are not parsed, so a colour byte of 32
// or more would count as a character: use it for plain text.
float CFont::GetTextWidth(const char* text) {
    float width = 0.0f;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
        if (*p >= 32) width += CharWidth(*p);
    return width;
}

// Lays out the text at the cursor and appends its quads to the batch. Output is cut at 4095 bytes.
// Afterwards the cursor is at the right end of the last line and one line height below its top; a
// text without lines leaves it in place, apart from a shadow's reset to the start.
void CFont::Printf(const char* format, ...) {
    char string[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(string, sizeof(string), format, args);
    va_end(args);
    // This must come before Layout, whose line records point into this buffer and count its bytes.
    Utf8ToCp1252(string);
    Layout(string);

    const float x0 = m_fX, y0 = m_fY;
    // The states are set now although the glyphs are drawn in Render, which does not set them
    // itself; state changes made in between may therefore affect the text.
    if (m_bAutoStates) {
        grDisableZBuffer();
        grDisableZWrite();
        grSetBlendAlpha();
        grEnableAlphaBlend();
    }
    const float lineH = static_cast<float>(m_nLineHeight) * m_fScaleY;
    const float W = static_cast<float>(texFont->GetWidth());
    const float H = static_cast<float>(texFont->GetHeight());
    uint32_t n = m_nVertexCount;
    // The shadow of the whole text goes into the batch first, so no shadow covers a neighbouring
    // glyph.
    const int passes = m_bShadow ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const bool shadowPass = m_bShadow && pass == 0;
        // Both passes start from the saved position, because the first one moves the cursor.
        if (m_bShadow) {
            m_fX = shadowPass ? x0 + m_fShadowX : x0;
            m_fY = shadowPass ? y0 + m_fShadowY : y0;
        }
        // The pointer lets a colour code update the fields and each pass reread its own colour
        // from them.
        const CColor* colorField = shadowPass ? &m_cShadowColor : &m_cColor;
        CColor useColor = *colorField;
        if (m_nAlignY == 1) m_fY -= static_cast<float>(l_nLines) * lineH / 2;
        if (m_nAlignY == 2) m_fY -= static_cast<float>(l_nLines) * lineH;
        // Each line is aligned to this value, since m_fX moves along with the glyphs.
        const float lineX = m_fX;
        for (uint32_t i = 0; i < l_nLines; ++i) {
            const STextLine& line = l_arrLines[i];
            m_fX = m_nAlignX == 1 ? lineX - line.width / 2 : m_nAlignX == 2 ? lineX - line.width : lineX;
            const uint8_t* p = line.start;
            const uint8_t* end = line.start + line.length;
            while (p < end) {
                const uint8_t c = *p++;
                if (c >= 32) {
                    const SGlyph& g = m_arrGlyphs[c - 32];
                    const float advance = (m_bFixedWidth ? m_fCellWidth : static_cast<float>(g.advance)) * m_fScaleX;
                    // In fixed-width mode the glyph is centred in its cell: a glyph 12 wide in a
                    // cell of 20 moves right by 4, besides its own offset.
                    const float offset =
                        (m_bFixedWidth ? static_cast<float>(g.xoff) + (m_fCellWidth - static_cast<float>(g.x1 - g.x0)) / 2
                                       : static_cast<float>(g.xoff)) *
                        m_fScaleX;
                    // A glyph starting left of the screen is dropped whole, while one that crosses
                    // the right edge is kept. Dropped glyphs still advance the cursor.
                    if (m_fX < l_fScreenRight && m_fX + offset >= l_fScreenLeft) {
                        if (n + 6 > s_nBatchVertices) FailReportHere("%s", "Too many chars");
                        const float left = m_fX + offset;
                        const float right = left + static_cast<float>(g.x1 - g.x0) * m_fScaleX;
                        const float top = m_fY + static_cast<float>(g.yoff) * m_fScaleY;
                        const float bottom = m_fY + static_cast<float>(g.yoff + g.y1 - g.y0) * m_fScaleY;
                        // Glyph coordinates count quarter texels: x0 = 40 is texel 10, which in an
                        // atlas 256 wide gives u = 10 / 256.
                        const float uL = static_cast<float>(g.x0) * 0.25f / W, vT = static_cast<float>(g.y0) * 0.25f / H;
                        const float uR = static_cast<float>(g.x1) * 0.25f / W, vB = static_cast<float>(g.y1) * 0.25f / H;
                        const SVertex quad[6] = {{left, top, 1.0f, useColor, uL, vT},     {right, bottom, 1.0f, useColor, uR, vB},
                                                 {left, bottom, 1.0f, useColor, uL, vB},  {left, top, 1.0f, useColor, uL, vT},
                                                 {right, top, 1.0f, useColor, uR, vT},    {right, bottom, 1.0f, useColor, uR, vB}};
                        std::memcpy(m_arrVertices + n, quad, sizeof(quad));
                        n += 6;
                    }
                    m_fX += advance;
                } else if (c == 2) {
                    // A colour cut by the line's end is not drawn.
                    if (end - p < 3) break;
                    // There is room for one saved pair: a second colour code before a 3 overwrites
                    // it. Without a 3 the new colour stays in force after Printf.
                    m_cSavedColor = m_cColor;
                    m_cSavedShadowColor = m_cShadowColor;
                    // The stored alpha is halved because SetColor takes its channels before
                    // doubling; this carries the current alpha over to the new colour.
                    SetColor(p[0], p[1], p[2], m_cColor.a >> 1);
                    p += 3;
                    useColor = *colorField;
                } else if (c == 3) {
                    m_cColor = m_cSavedColor;
                    m_cShadowColor = m_cSavedShadowColor;
                    useColor = *colorField;
                } else if (c == 4) {
                    if (p >= end) break;
                    const SBoundImage& image = BoundImage(*p++);
                    const float w = ImageWidth(image), h = ImageHeight(image);
                    // Images cast no shadow, but the shadow pass must still step over their width
                    // to keep the glyphs after them in place.
                    if (!shadowPass) {
                        if (!g_pcSlowSprite2D) FailReportHere("%s", "");
                        image.texture->SetMaster(nullptr);
                        g_pcSlowSprite2D->Begin();
                        const bool tint = (image.flags & BOUND_IMAGE_TINT) != 0;
                        g_pcSlowSprite2D->DrawRect(image.texture, m_fX, m_fY + lineH / 2 - h / 2, w, h,
                                                   tint ? useColor.r >> 1 : 128, tint ? useColor.g >> 1 : 128,
                                                   tint ? useColor.b >> 1 : 128, tint ? useColor.a >> 1 : 128);
                    }
                    m_fX += w;
                } else if (c == 5) {
                    m_fX += CharWidth(32);
                }
            }
            m_fY += lineH;
        }
    }
    // The count is raised once, after both passes, so Render sees the finished text.
    m_nVertexCount = n;
}

// Draws the vertices from renderPos to the end of the batch, so several calls between resets draw
// each text once. With keepTransform the effect keeps the matrix it was last given.
void CFont::Render(bool keepTransform) {
    const uint32_t size = (m_nVertexCount - renderPos) * sizeof(SVertex);
    if (size == 0) return;
    // A lost device has nothing to draw with.
    ID3DXEffect* pFx = SimpleFxWithHandles(m_pcFx, l_nHandlesCreation, l_hMxWorldViewProj, l_hTexDiffuse);
    // renderPos is not moved here, so these vertices stay pending for a later call.
    if (!pFx || !vb->GetHandle()) return;
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    SVertex* v = nullptr;
    UINT passes = 0;
    // clang-format off
    CheckResult(pFx->SetTexture(l_hTexDiffuse,texFont->GetHandle()));
    // The locked range starts behind what earlier calls copied, so their vertices are left as they
    // are.
    CheckResult(vb->GetHandle()->Lock( renderPos*sizeof(SVertex), size, (void**)&v, 0));
    std::memcpy(v, m_arrVertices + renderPos, size);
    CheckResult(vb->GetHandle()->Unlock());
    if (!keepTransform) {
        const CMatrix4& m = VirtualScreenMatrix();
        CheckResult(pFx->SetMatrix(l_hMxWorldViewProj,(D3DXMATRIX*)&m));
    }
    // The stream begins at the new vertices, which is why the draw call starts at vertex 0.
    CheckResult(dev->SetStreamSource(0, vb->GetHandle(), renderPos*sizeof(SVertex), sizeof(SVertex)));
    CheckResult(dev->SetFVF(CFONT_FVF));
    CheckResult(pFx->Begin(&passes,0));
    for (UINT p = 0; p < passes; ++p) {
        CheckResult(pFx->BeginPass(p));
        // Two glyphs are 12 vertices or 288 bytes, and 288 / 24 / 3 = 4 triangles.
        CheckResult(dev->DrawPrimitive(D3DPT_TRIANGLELIST,0,size/sizeof(SVertex)/3));
        CheckResult(pFx->EndPass());
    }
    CheckResult(pFx->End());
    // clang-format on
    renderPos = m_nVertexCount;
}
