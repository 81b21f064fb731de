#include "vorn/directx/cfxmanager.h"

#include "vorn/failreport.h"

CFxManager* g_pcFxMan = nullptr;

CFxManager::CFxManager(const char* strDir) : CManager(strDir), m_Effects(new CHashPtr<CFx>(113)) {}

CFxManager::~CFxManager() {
    while (m_Effects->Count() > 0) {
        CFx* pFx = m_Effects->First()->m_pValue;
        // An entry without references would never come free through ReleaseFx.
        if (pFx->m_nRefCount <= 0)
            RemoveEntry(pFx);
        else
            ReleaseFx(pFx);
    }
    delete m_Effects;
}

CFx* CFxManager::LoadFx(const char* name) {
    // The path is also the key when names are prefixed with the folder; a cut path
    // would name another file.
    char path[512];
    if (JoinPath(path, sizeof(path), name) < 0) FailReportHere("String too long");
    const char* key = m_bPrefixDir ? path : name;
    if (CHashPtr<CFx>::Item* item = m_Effects->Find(key)) {
        ++item->m_pValue->m_nRefCount;
        return item->m_pValue;
    }
    CResource_Fx* pResource = g_pcDeviceResources->AddFx(path);
    CFx* pFx = new CFx;
    pFx->m_pResource = pResource;
    m_Effects->Insert(key, pFx);
    return pFx;
}

void CFxManager::ReleaseFx(CFx* pFx) {
    // Only an entry of this manager that still has references can be released.
    CHashPtr<CFx>::Item* item = FindEntry(pFx);
    if (!item || pFx->m_nRefCount <= 0) {
#if VORN_ASSERTS
        FailReportHere("%s", "Failed pFx->m_nRefCount>0");
#endif
        return;
    }
    if (--pFx->m_nRefCount == 0) RemoveEntry(pFx);
}

CHashPtr<CFx>::Item* CFxManager::FindEntry(const CFx* pFx) const {
    for (CHashPtr<CFx>::Item* item = m_Effects->First(); item; item = item->m_pNext)
        if (item->m_pValue == pFx) return item;
    return nullptr;
}

void CFxManager::RemoveEntry(CFx* pFx) {
    g_pcDeviceResources->RemoveResource(pFx->m_pResource);
    m_Effects->RemoveValue(pFx);
}
