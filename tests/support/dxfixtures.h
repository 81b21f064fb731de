// Fixtures of the DirectX-facing engine suites: g_sDx over the headless Direct3D, with
// and without a device, and the patterns of the reports those suites expect.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/d3d9/d3d9script.h"
#include "tests/support/fixtures.h"
#include "tests/support/patterns.h"
#include "vorn/directx/vorndx.h"

// The pattern of the result check's report of a call failing with hr.
std::string CheckResultPattern(const std::string& call, HRESULT hr);

// Each case starts with g_sDx zeroed, the default script, g_bRefDevice clear and a
// console of its own, and must leave no Direct3D object alive. CreateDirect3D makes g_sDx.pD3D from the
// script as it is then, and the empty adapter list.
class CDirect3DTest : public CConsoleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void CreateDirect3D();
};

// A window and a device on g_sDx from the default script, with an empty trace.
class CDeviceTest : public CDirect3DTest {
protected:
    void SetUp() override;
};
