// CPrimitive: the base of the debug primitives. It holds the two effects they draw with,
// guards against one primitive drawing inside another, and sets the primitives' viewport,
// default render states and texture address mode.
#pragma once

#include <cstdint>

#include "vorn/directx/cfxmanager.h"

class CPrimitive {
public:
    CPrimitive() : m_nPriValue(0) {}

    // Opens a primitive drawing; one may not be open already. The value is stored, never read.
    void BeginPri();
    void BeginPri(uint32_t value);
    void EndPri();

    // Loads "Simple.fx" and "SimpleDiffuse.fx" through the effect manager, and releases them.
    static void Init();
    static void Shutdown();
    static CFx* GetSimpleFx();
    static CFx* GetSimpleDiffuseFx();

    // Set-functions may not be called while a primitive drawing is open.
    static void CheckSetFunction();
    // No blending, z writes and the z test (less or equal), no culling.
    static void SetDefaultStates();
    // The viewport in 512ths of the window's wanted client size: both x values, then both y.
    static void SetViewport(float x0, float x1, float y0, float y1);
    // 0 clamp, 1 wrap, 2 mirror.
    static void SetTexAddress(int32_t mode);
    static int32_t GetTexAddress();
    static uint32_t GetD3DTexAddress();

    uint32_t m_nPriValue;

    static CFx* s_pcSimpleFx;
    static CFx* s_pcSimpleDiffuseFx;
    static uint8_t s_bInsidePri;
    static int32_t s_nTexAddress;
    static uint8_t s_bLineCreated;
};
