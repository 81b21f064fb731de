// The model manager: models shared by name with reference counts, loaded from
// "<dir><name>.bmo". The game creates g_pcModelMan and deletes it after its render
// objects, which hold the models' nodes, and before g_pcShaderMan, whose shaders the
// models hold.
#pragma once

#include <cstdint>

#include "vorn/cmanager.h"
#include "vorn/cmodel.h"
#include "vorn/hashptr.h"

class CModelManager : public CManager {
public:
    // The manager of the folder dir, holding the count models of the array under their
    // names (their reference counts as they are). A positive count without an array, or a
    // null model in it, is "Bad parameter!".
    CModelManager(const char* dir, int32_t count, CModel** models);
    // Deletes every model still held.
    ~CModelManager();
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    // The model of the name, with one reference for the caller: the one already held for
    // the name under the shader manager's current set-up (names in any case), or a new one
    // loaded from the folder's file.
    CModel* GetModel(const char* name);
    // One reference less; below 1 the model is deleted. A model the manager does not hold
    // is refused (the debug build reports it, the release build changes nothing).
    void ReleaseModel(CModel* model);

    CHashPtr<CModel>* m_Models;

private:
    // The entry that holds the model, or null.
    CHashPtr<CModel>::Item* ItemOf(const CModel* model) const;
};

extern CModelManager* g_pcModelMan;
