// Packed 32-bit colour, bytes b, g, r, a in memory: read as a little-endian u32 it is
// 0xAARRGGBB, the device colour layout.
#pragma once

#include <cstdint>

#include "vorn/types3d/mathconst.h"
#include "vorn/types3d/vector4.h"

class CColor {
public:
    CColor() : b(0), g(0), r(0), a(0) {}
    CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : b(blue), g(green), r(red), a(alpha) {}
    CColor(const CVector4& c) { Set(c); }

    // Each channel clamped to 0..1, times 255, truncated: 1.0 gives 255 and 0.5 gives 127.
    void Set(const CVector4& c) {
        r = ToByte(c.x);
        g = ToByte(c.y);
        b = ToByte(c.z);
        a = ToByte(c.w);
    }

    uint8_t b, g, r, a;

private:
    static uint8_t ToByte(float channel) {
        const float v = Clamp(channel, 0.0f, 1.0f);
        // Clamp lets NaN through; converting it to an integer is undefined, so it gives 0.
        if (v != v) return 0;
        return static_cast<uint8_t>(static_cast<int32_t>(v * 255.0));
    }
};

static_assert(sizeof(CColor) == 4, "CColor is one packed 32-bit colour");
