// Bitmap fonts: a font file of 224 glyphs (the bytes 32 to 255 of code page 1252) and a
// 4-bit alpha atlas that becomes a white texture. Printf formats a text, converts it from
// UTF-8, lays it out in lines and appends two triangles per visible character to the
// font's batch of 65,536 vertices; Render hands what is new in the batch to the device.
//
// Control bytes in a text: 2 r g b sets the colour (saving text and shadow colour), 3
// restores it, 4 s draws the image bound to slot s, 5 is a space that is no break point,
// 10 and 13 end a line.
#pragma once

#include <cstdint>

#include "platform/compiler.h"
#include "vorn/types3d/color.h"

class CFx;
class CResource_VertexBuffer;
class CTexture;

// A glyph in font units (a quarter of an atlas texel): its box in the atlas, its offset
// from the pen (yoff counted from the font's smallest) and its advance.
struct SGlyph {
    int32_t x0, y0, x1, y1;
    int32_t xoff, yoff;
    int32_t advance;
};

// Flags of a bound image.
enum EBoundImageFlags : uint32_t {
    // Tinted with the text colour.
    BOUND_IMAGE_TINT = 1,
    // Fitted to the line height.
    BOUND_IMAGE_LINE_HEIGHT = 2,
    // The font holds a reference to the texture and gives it back.
    BOUND_IMAGE_OWNED = 4,
};

struct SBoundImage {
    uint32_t flags;
    float scale;
    // Null when the slot is free.
    CTexture* texture;
};

// A line of the latest layout: its bytes (control sequences included) and its width in
// virtual-screen units.
struct STextLine {
    const uint8_t* start;
    uint32_t length;
    float width;
};

static const uint32_t s_nMaxTextLines = 256;
// The latest layout of the calling thread: the loading screen's thread prints while the
// main thread may measure text.
extern thread_local STextLine l_arrLines[s_nMaxTextLines];
extern thread_local uint32_t l_nLines;

class CFont {
public:
    // 24 bytes: position, diffuse colour, one texture coordinate pair (CFONT_FVF).
    struct SVertex {
        float x, y, z;
        CColor diffuse;
        float u, v;
    };
    static const uint32_t s_nBatchVertices = 65536;
    static const uint32_t s_nGlyphs = 224;
    static const uint32_t s_nImageSlots = 256;

    // Loads the font file through the file system: a missing one is "Font file %s not
    // found", a short one "End of file passed!".
    explicit CFont(const char* fileName);
    // Gives back the effect, the vertex buffer, the atlas and the owned images, to the
    // managers that still exist.
    virtual ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Formats the text (at most 4095 characters; the rest is cut), converts it from
    // UTF-8, lays it out at the pen and appends its quads to the batch. The pen stays
    // where the text ended.
    void Printf(const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3);
    // Draws the batch from renderPos on, in one draw per effect pass; keepTransform
    // leaves the effect's matrix as it is.
    void Render(bool keepTransform);
    // Empties the batch; a game calls it before each frame's first text.
    void ResetBatch();

    // The text colour on the 7-bit scale (c gives 2c below 128, else 255).
    void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // A shadow offset by (dx, dy), of alphaFactor 128ths of the text's alpha.
    void SetShadow(float dx, float dy, uint8_t alphaFactor);
    // Every character takes the cell width, extra included.
    void SetFixedWidth(bool on, float extra);
    void SetWrapWidth(float width);
    // The display aspect, for the width of images.
    void SetAspect(float aspect);
    // Printf sets the render states of 2-D text itself.
    void SetAutoStates(bool on);
    // Binds the texture to the slot (1 to 255) with its flags and scale; null frees the
    // slot. A texture the slot owned is given back.
    void BindImage(uint8_t slot, CTexture* texture, uint32_t flags, float scale);
    CTexture* GetBoundImage(uint8_t slot);

    // The widest line and the height of the text's lines, laid out as it is (neither
    // formatted nor converted).
    void GetTextExtent(const char* text, float* width, float* height);
    // The width of a one-line text: every byte from 32 up counts, control bytes are not
    // interpreted.
    float GetTextWidth(const char* text);

    CTexture* texFont;
    uint8_t m_bAutoStates;
    CResource_VertexBuffer* vb;
    CFx* m_pcFx;
    SVertex m_arrVertices[s_nBatchVertices];
    uint32_t renderPos;
    uint32_t m_nVertexCount;
    SGlyph m_arrGlyphs[s_nGlyphs];
    uint32_t m_nLineHeight;
    float m_fCellWidth;
    CColor m_cColor;
    CColor m_cSavedColor;
    float m_fX, m_fY;
    float m_fScaleX, m_fScaleY;
    uint32_t m_nAlignX;
    uint32_t m_nAlignY;
    uint8_t m_bFixedWidth;
    float m_fFixedExtra;
    float m_fWrapWidth;
    uint8_t m_bShadow;
    float m_fShadowX, m_fShadowY;
    uint8_t m_nShadowAlpha;
    CColor m_cShadowColor;
    CColor m_cSavedShadowColor;
    SBoundImage m_arrImages[s_nImageSlots];
    float m_fImageAspect;

private:
    // Fills l_arrLines and l_nLines from the text as it is.
    void Layout(const char* text);
    // Widths in virtual-screen units.
    float CharWidth(uint8_t c) const;
    float ImageWidth(const SBoundImage& image) const;
    float ImageHeight(const SBoundImage& image) const;
    // The slot's image; an empty slot is reported.
    const SBoundImage& BoundImage(uint8_t slot) const;
};

// Converts a UTF-8 text in place into code page 1252; a character that the code page
// does not have keeps its bytes, each read as a code page character.
void Utf8ToCp1252(char* text);
