#include "vorn/cmodel.h"

#include "vorn/failreport.h"
#include "vorn/utils.h"

CModelManager* g_pcModelMan = nullptr;

SObjectNode* CModel::FindNode(const char* name) const {
    for (uint32_t i = 0; i < m_nNodes; ++i)
        if (m_pNodes[i].m_strName && StrEqual(m_pNodes[i].m_strName, name)) return &m_pNodes[i];
    return nullptr;
}

CModel* CModelManager::GetModel(const char* name) { FailReportHere("Failed to load model from \"%s\"!", name); }

void CModelManager::ReleaseModel(CModel*) {}
