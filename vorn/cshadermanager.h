// The shader manager: material names become shared, reference-counted shaders made from
// the material files (".mat") of its directory. It substitutes shader types, can put one
// material in place of every other, builds the suffix that the model and scene loaders
// add to their cache names so that each set-up has caches of its own, and runs the render
// collections that draw one frame's records shader by shader.
#pragma once

#include <cstdint>

#include "vorn/cmanager.h"
#include "vorn/cshader.h"
#include "vorn/extarray.h"
#include "vorn/hashptr.h"

// One shader type in place of another; no old name stands for every type. The strings
// are the caller's and must live as long as the pair.
struct SShaderSubstitution {
    const char* oldName;
    const char* newName;
};

class CShaderManager : public CManager {
public:
    explicit CShaderManager(const char* dir);
    // Deletes every shader still held.
    ~CShaderManager();
    CShaderManager(const CShaderManager&) = delete;
    CShaderManager& operator=(const CShaderManager&) = delete;

    // One reference to the shader of the material; a missing material or one of a type
    // no class draws gives the "Default" material's shader.
    CShader* GetShader(const char* name);
    // One reference less; the last one deletes the shader.
    void ReleaseShader(CShader* shader);

    void AddSubstitution(const char* oldName, const char* newName);
    // Every type becomes newName; null takes every substitution away.
    void SubstituteAll(const char* newName);
    const char* GetOverride() const { return m_strOverride; }
    // The material requested in place of every other from now on; null for none. The
    // name is the caller's and must live as long as it is set.
    void SetOverride(const char* name) { m_strOverride = name; }

    // The suffix that names the set-up of override and substitutions ("|m:...", "|s:...");
    // empty with neither. "bufsize too small" when it does not fit with its terminator.
    void BuildCacheSuffix(char* buf, uint32_t bufsize);

    // Once per frame: CollectionInit, AddToCollection for each visible record, then one
    // of the renders, which draw every queued record shader by shader and empty the
    // collection. RenderCollection goes from the shader that got its first record last;
    // RenderSortedCollection by priority 0 to 15, in the order of first records within one.
    void CollectionInit();
    // A record already queued is not queued again.
    void AddToCollection(CShader* shader, SShaderData* sd);
    void RenderSortedCollection();
    void RenderCollection();
    // Takes a queued record out of its shader's queue, and the shader out of the
    // collection when that empties it: a record that is freed must not be drawn.
    void RemoveFromCollection(CShader* shader, SShaderData* sd);

    CHashPtr<CShader>* m_pShaders;
    CExtArray<SShaderSubstitution> m_arrSubstitutions;
    const char* m_strOverride;
    CShader* m_pCollection;

private:
    // The shader of the name; a fallback to "Default" ignores the override, which may
    // be what is missing.
    CShader* FindOrMake(const char* name, bool fallback);
    // The type after the substitutions.
    const char* Substitute(const char* type) const;
    void Unqueue(CShader* shader);
    static void Draw(CShader* shader);
};

extern CShaderManager* g_pcShaderMan;
