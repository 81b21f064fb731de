// A loaded model: its node tree, its mesh parts with their vertices in shader data, and
// its bounding box. A model is read from its "BMO " file the first time and from its
// fast-load cache record afterwards; the model manager shares models by name.
//
// Models need g_pcVFS, g_pcFastLoadCache and g_pcShaderMan when they load, and must go
// before the shader manager, whose shaders their parts hold.
#pragma once

#include <cstdint>

#include "vorn/objectnode.h"
#include "vorn/types3d/vector3.h"

class CShader;
class CVFSFile;
struct SShaderData;

// One mesh of a model: the shader of its material and the vertices it built.
struct SMeshPart {
    SMeshPart();
    // Frees the data and drops the shader reference, when there is a shader.
    ~SMeshPart();
    SMeshPart(const SMeshPart&) = delete;
    SMeshPart& operator=(const SMeshPart&) = delete;

    CShader* m_pcShader;      // one reference of g_pcShaderMan
    SShaderData* m_pData;
    // Indices into the model's node array, as the file gives them: they are not checked
    // against the node count, so a user compares them with m_nNodes.
    uint32_t* m_pNodeIndices;
    uint32_t m_nNodeIndices;
};

class CModel {
public:
    // Loads the model of the file; every failure is a failure report.
    explicit CModel(const char* file);
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // The first node, in array order, whose name is the given one byte for byte; null when
    // none is.
    SObjectNode* FindNode(const char* name);

    int32_t m_nRefCount;
    CVector3 m_vMin;          // the largest f32 on every axis before the first vertex
    CVector3 m_vMax;          // its negative before the first vertex
    uint32_t m_nNodes;
    SObjectNode* m_pNodes;    // in the file's pre-order; parents point into the array
    uint32_t m_nMeshes;
    SMeshPart* m_pMeshes;
    // The file name followed by the shader manager's cache suffix: the name of the cache
    // record and the model's key in the model manager (C heap).
    char* m_strName;

private:
    void LoadFile(const char* file);
    void ReadNodes(CVFSFile* f, uint16_t version, const char* file);
    void ReadMeshes(CVFSFile* f, uint16_t version, const char* file);
    void WriteCache() const;
    void LoadCache();
    [[noreturn]] void BadRecord() const;
};
