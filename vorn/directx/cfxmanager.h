// Effects shared by name: one reference-counted entry per effect file in "FX\", holding
// the effect's device resource, so that the compiled effect survives device resets.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx9effect.h"
#include "vorn/cmanager.h"
#include "vorn/failreport.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/hashptr.h"

class CFx {
public:
    CFx() : m_nRefCount(1), m_pResource(nullptr) {}

    // The effect as it is now; null between a device loss and the next reset.
    ID3DXEffect* GetHandle() { return m_pResource->GetHandle(); }

    int32_t m_nRefCount;
    // Not owned: the manager removes it from the device resources.
    CResource_Fx* m_pResource;
};

class CFxManager : public CManager {
public:
    explicit CFxManager(const char* strDir);
    // Releases every entry as often as it is held.
    ~CFxManager();
    CFxManager(const CFxManager&) = delete;
    CFxManager& operator=(const CFxManager&) = delete;

    // The entry of the name (in any case) with one more reference, or a new entry with
    // the effect compiled from the file of that name in the folder.
    CFx* LoadFx(const char* name);
    // One reference less; the last one frees the effect and the entry.
    void ReleaseFx(CFx* pFx);

    // Owns the entries.
    CHashPtr<CFx>* m_Effects;

private:
    // The item of the entry, or null when the entry is not this manager's.
    CHashPtr<CFx>::Item* FindEntry(const CFx* pFx) const;
    void RemoveEntry(CFx* pFx);
};

extern CFxManager* g_pcFxMan;

// Runs the draw once in each pass of the effect's technique, between Begin and End.
template <class Draw>
void DrawInPasses(ID3DXEffect* pFx, Draw draw) {
    UINT passes;
    CheckResult(pFx->Begin(&passes,0));
    for (UINT p = 0; p < passes; ++p) {
        CheckResult(pFx->BeginPass(p));
        draw();
        CheckResult(pFx->EndPass());
    }
    CheckResult(pFx->End());
}
