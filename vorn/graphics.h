// The graphics state layer between the drawing code and the device: 26 transform slots
// whose derived products are computed on first read after a change, the render states
// that drawing switches, clearing, and projection into the 2-D virtual screen.
#pragma once

#include <cstdint>

#include "vorn/types3d/matrix4.h"
#include "vorn/types3d/vector3.h"
#include "vorn/types3d/vector4.h"

#define BONES_MAX 4

// Every slot identity and stale, then the texgen matrix of (0.5, -0.5, 0.5, 0.5).
void grInit();
void grShutdown();

// Setters copy the matrix into its slot and mark what depends on it; getters return the
// slot, which lives as long as the process.
void grSetWorldMatrix(const CMatrix4* m);
CMatrix4* grGetWorldMatrix();
void grSetViewMatrix(const CMatrix4* m);
CMatrix4* grGetViewMatrix();
void grSetProjMatrix(const CMatrix4* m);
CMatrix4* grGetProjMatrix();
// Bone slots 0 to BONES_MAX - 1 are contiguous: bone 0's address is the array of all.
void grSetBoneMatrix(uint8_t bone, const CMatrix4* m);
CMatrix4* grGetBoneMatrix(uint8_t bone);
// Scale (sx, sy) and translation (tx, ty) from clip space to texture coordinates.
void grSetTexGenMatrix(float sx, float sy, float tx, float ty);

// Derived slots, recomputed when stale.
CMatrix4* grGetInvWorldMatrix();
CMatrix4* grGetWorldViewMatrix();
CMatrix4* grGetViewProjMatrix();
CMatrix4* grGetReflectionMatrix();
CMatrix4* grGetWorldViewProjMatrix();
CMatrix4* grGetBoneWorldViewMatrix(uint8_t bone);
CMatrix4* grGetBoneTexGenMatrix(uint8_t bone);
CMatrix4* grGetWorldViewMatrixTransposed();

// Render states, each set on the device at every call.
void grEnableZBuffer();
void grDisableZBuffer();
void grSetZFunc(uint32_t ztf);
void grEnableZWrite();
void grDisableZWrite();
void grEnableColorWrite();
void grDisableColorWrite();
void grEnableAlphaWrite();
void grDisableAlphaWrite();
void grEnableCulling();
void grDisableCulling();
// The cull direction of the next grEnableCulling: clockwise when set.
void grSetCullingCW(uint8_t b);
void grEnableAlphaBlend();
void grDisableAlphaBlend();
void grSetBlendAlpha();
void grSetBlendDestAlpha();
void grSetBlendAdditive();
void grEnableAlphaTest();
void grDisableAlphaTest();
void grSetAlphaFunc(uint32_t atf, uint8_t ref);

// Frames: one open at a time, on the main thread or the loading screen's. True when the
// caller may draw; grFrameEnd then closes the frame. No frame begins while the render
// block is held; grBeginRenderBlock waits until no frame is open. Each returns the
// block's new count.
bool grFrameStart();
void grFrameEnd();
int32_t grBeginRenderBlock();
int32_t grEndRenderBlock();

// Clears the whole target to transparent black and/or the depth buffer to 1.
void grClear(bool bTarget, bool bZBuffer);

// Projects p by the view and projection (not the world) into the virtual screen, whose
// centre is (2048, 2048) with y downwards; true when p is in front of the camera.
bool grWorldToScreen(const CVector3& p, CVector4* out);

void grSetMode(uint32_t mode);
uint32_t grGetMode();
uint32_t grGetDefaultMode();
