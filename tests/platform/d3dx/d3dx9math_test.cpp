#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/d3dx/d3dx9math.h"

namespace {

void ExpectMatrix(const D3DXMATRIX& m, const float (&expected)[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m(r, c), expected[r][c]) << r << "," << c;
}

TEST(D3DXMath, PerspectiveFovRH) {
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixPerspectiveFovRH(&m, 3.1415927f / 2, 2.0f, 1.0f, 101.0f), &m);
    // yScale = cot(pi/4) = 1, xScale = 1/2, zf/(zn-zf) = -1.01, zn*zf/(zn-zf) = -1.01.
    const float expected[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -1.01f, 0}};
    ExpectMatrix(m, expected);
}

TEST(D3DXMath, LookAtRHPutsTheAxesInColumns) {
    D3DXMATRIX m;
    const D3DXVECTOR3 eye(1, 2, 3), at(1, 12, 3), up(0, 0, 1);
    EXPECT_EQ(D3DXMatrixLookAtRH(&m, &eye, &at, &up), &m);
    // z = eye - at normalised = (0, -1, 0); x = up x z = (1, 0, 0); y = z x x = (0, 0, 1).
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {-1, -3, 2, 1}};
    ExpectMatrix(m, expected);
}

TEST(D3DXMath, LookAtRHWithZeroLengthAxesLeavesThemZero) {
    D3DXMATRIX m;
    const D3DXVECTOR3 eye(0, 0, 0), up(0, 0, 1);
    // Looking straight up: x = up x z is zero, and so is y.
    const D3DXVECTOR3 above(0, 0, 5);
    D3DXMatrixLookAtRH(&m, &eye, &above, &up);
    const float expected[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    ExpectMatrix(m, expected);
    // Eye and target in one place: every axis is zero, none is NaN.
    D3DXMatrixLookAtRH(&m, &eye, &eye, &up);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m(r, c), r == 3 && c == 3 ? 1.0f : 0.0f) << r << "," << c;
}

TEST(D3DXMath, ColorPacksClampedRoundedChannelsAsARGB) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        D3DXCOLOR color;
        D3DCOLOR packed;
    } cases[] = {
        {D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f), 0x00000000u},
        {D3DXCOLOR(1.0f, 0.5f, 0.25f, 1.0f), 0xFFFF8040u},
        {D3DXCOLOR(2.0f, -1.0f, nan, 0.5f), 0x80FF0000u},
        {D3DXCOLOR(0.0f, 0.0f, 1.0f, 0.0f), 0x000000FFu},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<D3DCOLOR>(c.color), c.packed) << std::hex << c.packed;
}

}  // namespace
