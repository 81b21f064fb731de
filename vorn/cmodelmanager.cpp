/*
 * Shares loaded models by name and counts their references. GetModel builds the same string that a
 * model keeps as m_strName, so a lookup finds a model loaded earlier under the same shader set-up;
 * otherwise it loads one and inserts it. ReleaseModel looks the entry up by pointer and removes it
 * with the last reference.
 */
#include "vorn/cmodelmanager.h"

#include <cstdio>
#include <string>

#include "vorn/cshadermanager.h"
#include "vorn/failreport.h"

CModelManager* g_pcModelMan = nullptr;

namespace {
const uint32_t l_nBuckets = 113;
}  // namespace

CModelManager::CModelManager(const char* dir, int32_t count, CModel** models)
    : CManager(dir), m_Models(new CHashPtr<CModel>(l_nBuckets)) {
    if (count > 0 && !models) FailReportHere("%s", "Bad parameter!");
    for (int32_t k = 0; k < count; ++k) {
        if (!models[k]) FailReportHere("%s", "Bad parameter!");
        m_Models->Insert(models[k]->m_strName, models[k]);
    }
}

CModelManager::~CModelManager() { delete m_Models; }

CModel* CModelManager::GetModel(const char* name) {
    char key[512];
    std::snprintf(key, sizeof(key), "%s%s.bmo", dir, name);
    if (!g_pcShaderMan) FailReportHere("%s", "Failed g_pcShaderMan!=NULL");
    char suffix[512];
    g_pcShaderMan->BuildCacheSuffix(suffix, sizeof(suffix));
    if (CHashPtr<CModel>::Item* hi = m_Models->Find((std::string(key) + suffix).c_str())) {
        ++hi->m_pValue->m_nRefCount;
        return hi->m_pValue;
    }
    CModel* model = new CModel(key);
    m_Models->Insert(model->m_strName, model);
    return model;
}

// Walks the entries comparing pointers and does not read the model itself, so ReleaseModel can
// pass it a null or already deleted pointer.
CHashPtr<CModel>::Item* CModelManager::ItemOf(const CModel* model) const {
    for (CHashPtr<CModel>::Item* hi = m_Models->First(); hi; hi = hi->m_pNext)
        if (hi->m_pValue == model) return hi;
    return nullptr;
}

void CModelManager::ReleaseModel(CModel* model) {
    // Only a model of this manager is touched: null, a stranger or a deleted one is not.
    CHashPtr<CModel>::Item* hi = ItemOf(model);
    FailAssert(hi!=NULL);
    if (!hi) return;
    if (--model->m_nRefCount < 1) m_Models->RemoveValue(model);
}
