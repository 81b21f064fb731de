#include "vorn/graphics.h"

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "platform/d3dx/d3dx9math.h"
#include "vorn/cframetimer.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/timer.h"
#include "vorn/types3d/mathconst.h"

namespace {

enum ESlot {
    SLOT_BONE = 0,
    SLOT_WORLD = 4,
    SLOT_INV_WORLD = 5,
    SLOT_VIEW = 6,
    SLOT_PROJ = 7,
    SLOT_WORLD_VIEW = 8,
    SLOT_VIEW_PROJ = 9,
    SLOT_TEXGEN = 10,
    SLOT_REFLECTION = 11,
    SLOT_WORLD_VIEW_PROJ = 16,
    SLOT_BONE_WORLD_VIEW = 17,
    SLOT_BONE_TEXGEN = 21,
    SLOT_WORLD_VIEW_TRANSPOSED = 25,
    SLOTS = 26
};

// The slots are constructed before main without values; grInit sets them. Slots 12 to
// 15 are not used.
CMatrix4 l_arrTransforms[SLOTS];
// Nonzero: the slot must be recomputed before it is returned.
uint8_t l_arrDirty[SLOTS];
// Colour-write mask: bits 0 to 2 red, green, blue, bit 3 alpha.
uint32_t l_frameBufMask = 0xF;
// Cull direction of grEnableCulling: clockwise when set.
uint8_t l_bCullingCW = 1;
uint32_t l_nMode = 0;

// The frame flag and the render block are shared by the main thread and the loading
// screen's. One lock makes the block test, the device frame begin and the flag one step,
// and the flag test and the block's increment another, so no block is granted while a
// frame is beginning.
std::atomic<uint8_t> l_bFrameStarted{0};
std::atomic<int32_t> l_nRenderBlock{0};
std::mutex l_cFrameLock;
// The thread whose frame is open.
std::atomic<std::thread::id> l_idFrameThread;

void MarkStale(std::initializer_list<int> slots) {
    for (int slot : slots) l_arrDirty[slot] = 1;
}

void MarkStaleRange(int first, int count) {
    for (int i = 0; i < count; ++i) l_arrDirty[first + i] = 1;
}

// A bone index past the slots would reach other matrices or run off the table, so it is
// refused in every build.
void CheckBone(uint8_t bone) {
    if (!(bone < BONES_MAX)) FailReportHere("%s", "Failed bone<BONES_MAX");
}

// True when the slot was stale: the caller recomputes it now.
bool TakeStale(int slot) {
    if (!l_arrDirty[slot]) return false;
    l_arrDirty[slot] = 0;
    return true;
}

// Render states need the device; the release build does nothing without one.
#define GR_REQUIRE_DEVICE()            \
    FailAssert(g_sDx.pD3DDevice);      \
    if (!g_sDx.pD3DDevice) return

}  // namespace

void grInit() {
    for (int i = 0; i < SLOTS; ++i) {
        MatrixIdentity(l_arrTransforms[i]);
        l_arrDirty[i] = 1;
    }
    grSetTexGenMatrix(0.5f, -0.5f, 0.5f, 0.5f);
}

void grShutdown() {}

void grSetWorldMatrix(const CMatrix4* m) {
    l_arrTransforms[SLOT_WORLD] = *m;
    MarkStale({SLOT_INV_WORLD, SLOT_WORLD_VIEW, SLOT_REFLECTION, SLOT_WORLD_VIEW_PROJ, SLOT_WORLD_VIEW_TRANSPOSED});
    MarkStaleRange(SLOT_BONE_WORLD_VIEW, BONES_MAX);
    MarkStaleRange(SLOT_BONE_TEXGEN, BONES_MAX);
}

CMatrix4* grGetWorldMatrix() { return &l_arrTransforms[SLOT_WORLD]; }

void grSetViewMatrix(const CMatrix4* m) {
    l_arrTransforms[SLOT_VIEW] = *m;
    MarkStale({SLOT_WORLD_VIEW, SLOT_VIEW_PROJ, SLOT_REFLECTION, SLOT_WORLD_VIEW_PROJ, SLOT_WORLD_VIEW_TRANSPOSED});
    MarkStaleRange(SLOT_BONE_WORLD_VIEW, BONES_MAX);
    MarkStaleRange(SLOT_BONE_TEXGEN, BONES_MAX);
}

CMatrix4* grGetViewMatrix() { return &l_arrTransforms[SLOT_VIEW]; }

void grSetProjMatrix(const CMatrix4* m) {
    l_arrTransforms[SLOT_PROJ] = *m;
    MarkStale({SLOT_VIEW_PROJ, SLOT_WORLD_VIEW_PROJ});
}

CMatrix4* grGetProjMatrix() { return &l_arrTransforms[SLOT_PROJ]; }

void grSetBoneMatrix(uint8_t bone, const CMatrix4* m) {
    CheckBone(bone);
    l_arrTransforms[SLOT_BONE + bone] = *m;
    l_arrDirty[SLOT_BONE_WORLD_VIEW + bone] = 1;
}

CMatrix4* grGetBoneMatrix(uint8_t bone) {
    CheckBone(bone);
    return &l_arrTransforms[SLOT_BONE + bone];
}

void grSetTexGenMatrix(float sx, float sy, float tx, float ty) {
    MatrixScalingTranslation(l_arrTransforms[SLOT_TEXGEN], sx, sy, 0.0f, tx, ty, 1.0f);
    l_arrDirty[SLOT_REFLECTION] = 1;
    MarkStaleRange(SLOT_BONE_TEXGEN, BONES_MAX);
}

CMatrix4* grGetInvWorldMatrix() {
    CMatrix4& slot = l_arrTransforms[SLOT_INV_WORLD];
    if (TakeStale(SLOT_INV_WORLD)) {
        // The inverse of a rigid transform: undo the translation, then the transposed
        // rotation. The fourth column stays 0.
        const CMatrix4& world = l_arrTransforms[SLOT_WORLD];
        CMatrix4 translation, rotation;
        MatrixTranslation(translation, -world(3, 0), -world(3, 1), -world(3, 2));
        MatrixTranspose(rotation, world);
        for (int r = 0; r < 4; ++r) rotation(r, 3) = 0.0f;
        MatrixMultiply(slot, translation, rotation);
    }
    return &slot;
}

CMatrix4* grGetWorldViewMatrix() {
    CMatrix4& slot = l_arrTransforms[SLOT_WORLD_VIEW];
    if (TakeStale(SLOT_WORLD_VIEW)) MatrixMultiply(slot, l_arrTransforms[SLOT_WORLD], l_arrTransforms[SLOT_VIEW]);
    return &slot;
}

CMatrix4* grGetViewProjMatrix() {
    CMatrix4& slot = l_arrTransforms[SLOT_VIEW_PROJ];
    if (TakeStale(SLOT_VIEW_PROJ)) MatrixMultiply(slot, l_arrTransforms[SLOT_VIEW], l_arrTransforms[SLOT_PROJ]);
    return &slot;
}

CMatrix4* grGetReflectionMatrix() {
    CMatrix4& slot = l_arrTransforms[SLOT_REFLECTION];
    if (TakeStale(SLOT_REFLECTION)) {
        CMatrix4 worldView = *grGetWorldViewMatrix();
        worldView.SetTranslation(CVector3(0.0f, 0.0f, 0.0f));
        worldView(2, 2) = 0.0f;
        MatrixMultiply(slot, worldView, l_arrTransforms[SLOT_TEXGEN]);
    }
    return &slot;
}

CMatrix4* grGetWorldViewProjMatrix() {
    CMatrix4& slot = l_arrTransforms[SLOT_WORLD_VIEW_PROJ];
    if (TakeStale(SLOT_WORLD_VIEW_PROJ)) MatrixMultiply(slot, *grGetWorldViewMatrix(), l_arrTransforms[SLOT_PROJ]);
    return &slot;
}

CMatrix4* grGetBoneWorldViewMatrix(uint8_t bone) {
    CheckBone(bone);
    CMatrix4& slot = l_arrTransforms[SLOT_BONE_WORLD_VIEW + bone];
    if (TakeStale(SLOT_BONE_WORLD_VIEW + bone)) {
        CMatrix4 product;
        MatrixMultiply(product, l_arrTransforms[SLOT_BONE + bone], *grGetWorldViewMatrix());
        MatrixTranspose(slot, product);
    }
    return &slot;
}

CMatrix4* grGetBoneTexGenMatrix(uint8_t bone) {
    CheckBone(bone);
    CMatrix4& slot = l_arrTransforms[SLOT_BONE_TEXGEN + bone];
    if (TakeStale(SLOT_BONE_TEXGEN + bone)) {
        // The view-space x and y axes of the object, without depth or translation.
        const CMatrix4& transposed = *grGetWorldViewMatrixTransposed();
        CMatrix4 axes;
        MatrixIdentity(axes);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) axes(r, c) = r < 2 && c < 3 ? transposed(r, c) : 0.0f;
        CMatrix4 texgen;
        MatrixTranspose(texgen, l_arrTransforms[SLOT_TEXGEN]);
        MatrixMultiply(slot, texgen, axes);
    }
    return &slot;
}

CMatrix4* grGetWorldViewMatrixTransposed() {
    CMatrix4& slot = l_arrTransforms[SLOT_WORLD_VIEW_TRANSPOSED];
    if (TakeStale(SLOT_WORLD_VIEW_TRANSPOSED)) MatrixTranspose(slot, *grGetWorldViewMatrix());
    return &slot;
}

void grEnableZBuffer() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ZENABLE,D3DZB_TRUE));
}

void grDisableZBuffer() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ZENABLE,D3DZB_FALSE));
}

void grSetZFunc(uint32_t ztf) {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ZFUNC,ztf));
}

void grEnableZWrite() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ZWRITEENABLE,TRUE));
}

void grDisableZWrite() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ZWRITEENABLE,FALSE));
}

void grEnableColorWrite() {
    GR_REQUIRE_DEVICE();
    l_frameBufMask |= 7;
    CheckResult(g_sDx.pD3DDevice->SetRenderState( D3DRS_COLORWRITEENABLE,l_frameBufMask));
}

void grDisableColorWrite() {
    GR_REQUIRE_DEVICE();
    l_frameBufMask &= ~7u;
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_COLORWRITEENABLE,l_frameBufMask));
}

void grEnableAlphaWrite() {
    GR_REQUIRE_DEVICE();
    l_frameBufMask |= 8;
    CheckResult(g_sDx.pD3DDevice->SetRenderState( D3DRS_COLORWRITEENABLE,l_frameBufMask));
}

void grDisableAlphaWrite() {
    GR_REQUIRE_DEVICE();
    l_frameBufMask &= ~8u;
    CheckResult(g_sDx.pD3DDevice->SetRenderState( D3DRS_COLORWRITEENABLE,l_frameBufMask));
}

void grEnableCulling() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_CULLMODE ,l_bCullingCW ? D3DCULL_CW : D3DCULL_CCW));
}

void grDisableCulling() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
}

void grSetCullingCW(uint8_t b) { l_bCullingCW = b; }

void grEnableAlphaBlend() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE));
}

void grDisableAlphaBlend() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE));
}

void grSetBlendAlpha() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
}

void grSetBlendDestAlpha() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA));
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA));
}

void grSetBlendAdditive() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE));
}

void grEnableAlphaTest() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE));
}

void grDisableAlphaTest() {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE));
}

void grSetAlphaFunc(uint32_t atf, uint8_t ref) {
    GR_REQUIRE_DEVICE();
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHAFUNC, atf));
    CheckResult(g_sDx.pD3DDevice->SetRenderState(D3DRS_ALPHAREF, ref));
}

bool grFrameStart() {
    std::unique_lock<std::mutex> lock(l_cFrameLock, std::defer_lock);
    // Off the main thread the lock is not waited for: the main thread holds it while it
    // opens a frame, which it may wait for activation in, pumping messages that take the
    // loading screen's lock. A frame here would be refused then anyway.
    if (dxIsMainThread())
        lock.lock();
    else if (!lock.try_lock())
        return false;
    if (l_bFrameStarted) FailReportHere("Duplicate grFrameStart call?");
    if (l_nRenderBlock > 0) return false;
    const bool began = dxFrameStart();
    if (began) l_idFrameThread = std::this_thread::get_id();
    l_bFrameStarted = began;
    lock.unlock();
    if (began) {
        if (g_pcFrameTimer) g_pcFrameTimer->Update();
        grDisableAlphaTest();
    }
    return began;
}

void grFrameEnd() {
    if (!l_bFrameStarted) FailReportHere("Call grFrameStart first!");
    dxFrameEnd();
    l_bFrameStarted = 0;
}

int32_t grBeginRenderBlock() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(l_cFrameLock);
            if (!l_bFrameStarted) return ++l_nRenderBlock;
            // A frame of this thread's own would never close while it waits.
            if (l_idFrameThread.load() == std::this_thread::get_id())
                FailReportHere("grBeginRenderBlock inside a frame");
        }
        SleepSeconds(0.001f);
    }
}

int32_t grEndRenderBlock() {
    std::lock_guard<std::mutex> lock(l_cFrameLock);
    FailAssert(l_nRenderBlock>0);
    // The release build stays at 0, so that the next block still holds.
    if (l_nRenderBlock < 1) return 0;
    return --l_nRenderBlock;
}

void grClear(bool bTarget, bool bZBuffer) {
    GR_REQUIRE_DEVICE();
    IDirect3DDevice9* dev = g_sDx.pD3DDevice;
    DWORD clearFlags = 0;
    if (bTarget) clearFlags |= D3DCLEAR_TARGET;
    if (bZBuffer) clearFlags |= D3DCLEAR_ZBUFFER;
    CheckResult(dev->Clear(0,NULL,clearFlags ,D3DXCOLOR(0.0f,0.0f,0.0f,0.0f), 1.0f, 0));
}

bool grWorldToScreen(const CVector3& p, CVector4* out) {
    CVector4 v(p, 1.0f);
    v *= *grGetViewProjMatrix();
    const bool front = v.w > EPSILON;
    if (front) {
        const float r = 1.0f / v.w;
        v.x *= r;
        v.y *= r;
        v.z *= r;
        v.w = r;
    }
    // Points behind the camera are mapped undivided.
    v.x = static_cast<float>(static_cast<double>(v.x) * 512 / 2 + 2048);
    v.y = static_cast<float>(2048 - static_cast<double>(v.y) * 512 / 2);
    *out = v;
    return front;
}

void grSetMode(uint32_t mode) { l_nMode = mode; }

uint32_t grGetMode() { return l_nMode; }

uint32_t grGetDefaultMode() { return 1; }
