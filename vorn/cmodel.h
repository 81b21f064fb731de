// Stand-in for the model and the model manager until the models branch lands: only what
// render objects use (the node array, FindNode, GetModel and ReleaseModel). The real
// header replaces this file whole.
#pragma once

#include <cstdint>

#include "vorn/objectnode.h"

class CModel {
public:
    CModel() : m_nNodes(0), m_pNodes(nullptr) {}
    ~CModel() { delete[] m_pNodes; }
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // The first node whose name equals the name exactly; null when none does.
    SObjectNode* FindNode(const char* name) const;

    uint32_t m_nNodes;
    SObjectNode* m_pNodes;  // new[], owned
};

class CModelManager {
public:
    // This stand-in loads no model files: every name is reported as missing.
    CModel* GetModel(const char* name);
    void ReleaseModel(CModel* model);
};

extern CModelManager* g_pcModelMan;
