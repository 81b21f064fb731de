/*
 * Hands out shared, reference-counted shaders by material name and draws the records queued on
 * them. A request goes through the override name, the shader table, then the material's cache
 * record or its .mat file, and ends at the "Default" material when the file is missing or no class
 * draws its type. Substitutions act only while a shader is made, so one already in the table keeps
 * its class. For drawing, CollectionInit comes first, AddToCollection links shaders and their
 * records, and one of the two render calls draws and empties the lists.
 */
#include "vorn/cshadermanager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vorn/cfastloadcache.h"
#include "vorn/cparser.h"
#include "vorn/directx/cshader_envmapskindx.h"
#include "vorn/directx/cshader_texture1dx.h"
#include "vorn/directx/cshader_texture1skindx.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

// May be null: CShader::FreeRecord tests it before it takes a queued record out.
CShaderManager* g_pcShaderMan = nullptr;

namespace {

// A constructor has no address to put in a table, so each class gets a plain function that calls
// it.
template <class T>
CShader* Make(const char* name, CParser* parser, float version) {
    return new T(name, parser, version);
}

struct SShaderType {
    const char* name;
    CShader* (*make)(const char* name, CParser* parser, float version);
};

// The shader types and the classes that draw them.
const SShaderType l_aShaderTypes[] = {
    {"Texture1Skin", Make<CShader_Texture1SkinDX>},
    {"Texture1SkinLarge", Make<CShader_Texture1SkinDX>},
    {"Texture1SkinSoft", Make<CShader_Texture1SkinDX>},
    {"Texture1SpecularSkin", Make<CShader_Texture1SkinDX>},
    {"Texture1", Make<CShader_Texture1DX>},
    {"TotalClip", Make<CShader_Texture1DX>},
    {"EnvMapSkin", Make<CShader_EnvMapSkinDX>},
};

// Compares whole names without regard to case; null for an unknown type sends FindOrMake to its
// fallback.
const SShaderType* FindType(const char* type) {
    for (const SShaderType& t : l_aShaderTypes)
        if (_stricmp(t.name, type) == 0) return &t;
    return nullptr;
}

// The "Default" material itself, whose absence nothing can stand in for.
bool IsDefault(const char* lookup) {
    // The name may be a joined path, so only its last seven characters count: "shaders/Default"
    // has 15 and is compared from offset 8. The length test keeps a shorter name from being read
    // before its start.
    const size_t len = std::strlen(lookup);
    return len >= 7 && _stricmp(lookup + len - 7, "Default") == 0;
}

// The priorities of the sorted render, one list each.
const int32_t l_nPriorities = 16;

}  // namespace

CShaderManager::CShaderManager(const char* dir)
    : CManager(dir),
      m_pShaders(new CHashPtr<CShader>(HashTableSize(20))),
      m_arrSubstitutions(5),
      m_strOverride(nullptr),
      m_pCollection(nullptr) {
    // Room for nine pairs before the array grows.
    m_arrSubstitutions.SetSize(4);
    m_arrSubstitutions.SetSize(0);
}

CShaderManager::~CShaderManager() {
    delete m_pShaders;
    m_pShaders = nullptr;
    m_arrSubstitutions.Clear();
}

CShader* CShaderManager::GetShader(const char* name) { return FindOrMake(name, false); }

CShader* CShaderManager::FindOrMake(const char* name, bool fallback) {
    const char* asked = name;
    // The fallback ignores the override; otherwise a missing override material would ask for
    // "Default", be turned back into itself and recurse without end.
    if (m_strOverride && !fallback) name = m_strOverride;

    // A cut name would be another material.
    char lookupPath[256];
    if (m_bPrefixDir && JoinPath(lookupPath, sizeof(lookupPath), name) < 0) FailReportHere("String too long");
    const char* lookup = GetPath(lookupPath, sizeof(lookupPath), name);
    if (CHashPtr<CShader>::Item* item = m_pShaders->Find(lookup)) {
        // A new shader starts with a count of 1, so on both paths the caller owns exactly one
        // reference to give back through ReleaseShader.
        ++item->m_pValue->ref_count;
        return item->m_pValue;
    }

    char file[512];
    // The four bytes held back are for the extension appended next.
    if (JoinPath(file, sizeof(file) - 4, name) < 0) FailReportHere("String too long");
    std::strcat(file, ".mat");
    // The record holds the type after substitution, so each set-up has a record of its own.
    char suffix[512];
    BuildCacheSuffix(suffix, sizeof(suffix));
    const std::string level = std::string(file) + suffix;
    // Every return below must pop this level first, and the fallbacks do so before they recurse,
    // so that the record of "Default" is not opened inside this one.
    g_pcFastLoadCache->Push(level.c_str());

    char stored[256];
    const char* type = stored;
    float version = 0.0f;
    CParser* parser = nullptr;
    if (g_pcFastLoadCache->IsReading()) {
        // The stored type is already substituted. The parser stays null and the version 0 on this
        // path, and the shader's constructor gets them like that.
        g_pcFastLoadCache->ReadString(stored, 255);
    } else {
        parser = new CParser(file, 256);
        if (parser->m_bNotFound) {
            if (IsDefault(lookup)) FailReportHere("Default.mat not found!");
            delete parser;
            g_pcFastLoadCache->Pop();
            // Nothing is inserted under the missing name, so the next request for it looks for the
            // file again.
            return FindOrMake("Default", true);
        }
        if (std::strcmp(parser->GetToken(), "MAT") != 0) FailReportHere("%s not a MAT file", file);
        version = parser->GetFloat();
        parser->GetQuotedString();
        // The parser's pieces are shorter than its 256-byte buffer.
        std::strcpy(stored, parser->GetToken());
        type = Substitute(stored);
        g_pcFastLoadCache->WriteString(type);
    }

    const SShaderType* shaderType = FindType(type);
    if (!shaderType) {
        // "Default" of a type no class draws would fall back to itself.
        if (IsDefault(lookup)) FailReportHere("Unsupported shader type \"%s\" in %s", type, file);
        g_pcFastLoadCache->Pop();
        delete parser;
        return FindOrMake("Default", true);
    }
    // Runs with the level still pushed and the parser just behind the type, where the constructor
    // reads on; both may go only afterwards. The shader carries the name asked for, even if an
    // override chose the material.
    CShader* shader = shaderType->make(asked, parser, version);
    delete parser;
    g_pcFastLoadCache->Pop();
    m_pShaders->Insert(lookup, shader);
    return shader;
}

// The first matching pair wins and its result is not looked up again: with A to B and B to C, type
// A gives B.
const char* CShaderManager::Substitute(const char* type) const {
    const uint32_t n = m_arrSubstitutions.Count();
    if (n > 0 && !m_arrSubstitutions[0].oldName) return m_arrSubstitutions[0].newName;
    for (uint32_t i = 0; i < n; ++i) {
        const SShaderSubstitution& pair = m_arrSubstitutions[i];
        if (pair.oldName && _stricmp(pair.oldName, type) == 0) return pair.newName;
    }
    return type;
}

void CShaderManager::ReleaseShader(CShader* shader) {
    if (!shader) return;
    FailAssert(shader->ref_count>0);
    // The release build leaves alone a shader that holds no reference.
    if (shader->ref_count <= 0) return;
    if (--shader->ref_count > 0) return;
    // The shader must leave the collection before the table drops it, or the next render would
    // follow a stale pointer.
    Unqueue(shader);
    m_pShaders->RemoveValue(shader);
}

void CShaderManager::AddSubstitution(const char* oldName, const char* newName) {
    FailAssert(newName!=NULL);
    // The release build makes no pair without a new name.
    if (!newName) return;
    if (!oldName) {
        // Named pairs are discarded, which puts the pair for every type in slot 0, the only place
        // Substitute and BuildCacheSuffix look for it. Pairs added later sit behind it without
        // effect.
        m_arrSubstitutions.SetSize(1);
        m_arrSubstitutions[0] = SShaderSubstitution{nullptr, newName};
        return;
    }
    // A pair for every type, which may come first, matches no name of its own.
    for (uint32_t i = 0; i < m_arrSubstitutions.Count(); ++i) {
        SShaderSubstitution& pair = m_arrSubstitutions[i];
        if (pair.oldName && _stricmp(pair.oldName, oldName) == 0) {
            pair.newName = newName;
            return;
        }
    }
    m_arrSubstitutions.Add(SShaderSubstitution{oldName, newName});
}

void CShaderManager::SubstituteAll(const char* newName) {
    if (newName)
        AddSubstitution(nullptr, newName);
    else
        m_arrSubstitutions.SetSize(0);
}

// Override "grey" and the pair Texture1 to TotalClip give "|m:grey|s:Texture1-TotalClip"; with
// neither, the suffix is empty. Pairs go in as they were added, so another order names another
// record.
void CShaderManager::BuildCacheSuffix(char* buf, uint32_t bufsize) {
    if (bufsize == 0) FailReportHere("%s", "bufsize too small");
    buf[0] = 0;
    size_t length = 0;
    // Pieces go in whole: a cut one could make two set-ups share a suffix.
    auto append = [&](const std::string& piece) {
        // The 1 is the terminator: with 500 of 512 bytes used, a piece of 11 fits and one of 12
        // fails.
        if (length + piece.size() + 1 > bufsize) FailReportHere("%s", "bufsize too small");
        std::memcpy(buf + length, piece.c_str(), piece.size() + 1);
        length += piece.size();
    };
    if (m_strOverride) append(std::string("|m:") + m_strOverride);
    const uint32_t n = m_arrSubstitutions.Count();
    if (n > 0 && !m_arrSubstitutions[0].oldName) {
        append(std::string("|s:") + m_arrSubstitutions[0].newName);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        append(std::string("|s:") + m_arrSubstitutions[i].oldName + "-" + m_arrSubstitutions[i].newName);
}

void CShaderManager::CollectionInit() {
    if (m_pCollection) FailReportHere("%s", "RenderCollection/RenderSortedCollection was not called after CollectionInit");
}

void CShaderManager::AddToCollection(CShader* shader, SShaderData* sd) {
    // A record queued twice would make its queue a ring that is drawn for ever.
    if (sd->queued) return;
    // An empty queue means the shader is not in the collection yet; RemoveFromCollection and
    // Unqueue keep that true.
    if (!shader->m_pRenderQueue) {
        shader->m_pNextInCollection = m_pCollection;
        m_pCollection = shader;
    }
    sd->next = shader->m_pRenderQueue;
    shader->m_pRenderQueue = sd;
    sd->queued = 1;
}

// Empties the queue so its records can be queued again, but leaves m_pNextInCollection alone,
// because both render loops step on through it afterwards.
void CShaderManager::Draw(CShader* shader) {
    shader->RenderBegin();
    while (SShaderData* sd = shader->m_pRenderQueue) {
        shader->RenderData(sd);
        shader->m_pRenderQueue = sd->next;
        sd->next = nullptr;
        sd->queued = 0;
    }
    shader->RenderEnd();
}

// Draws from priority 0 upwards. Moving the newest-first collection to the list fronts reverses
// it, so equal priorities draw in the order queued: A(7), B(3), C(7) come out as B, A, C, while
// RenderCollection draws C, B, A.
void CShaderManager::RenderSortedCollection() {
    CShader* priorityShaders[l_nPriorities] = {};
    CShader* shader = m_pCollection;
    while (shader) {
        // Saved first, since the same link is reused for the priority list.
        CShader* next = shader->m_pNextInCollection;
        const int32_t priority = shader->m_nPriority;
        FailCheckIndex(priority >= 0 && priority < l_nPriorities);
        shader->m_pNextInCollection = priorityShaders[priority];
        priorityShaders[priority] = shader;
        shader = next;
    }
    m_pCollection = nullptr;
    for (CShader* list : priorityShaders)
        for (CShader* s = list; s; s = s->m_pNextInCollection) Draw(s);
}

void CShaderManager::RenderCollection() {
    for (CShader* s = m_pCollection; s; s = s->m_pNextInCollection) Draw(s);
    m_pCollection = nullptr;
}

void CShaderManager::RemoveFromCollection(CShader* shader, SShaderData* sd) {
    if (!sd->queued) return;
    // Walking the links rather than the records lets the head be removed like any other.
    for (SShaderData** link = &shader->m_pRenderQueue; *link; link = &(*link)->next) {
        if (*link == sd) {
            *link = sd->next;
            break;
        }
    }
    sd->next = nullptr;
    sd->queued = 0;
    if (!shader->m_pRenderQueue) Unqueue(shader);
}

// Resets the records without freeing them; with queued cleared, freeing one later no longer
// touches the collection.
void CShaderManager::Unqueue(CShader* shader) {
    while (SShaderData* sd = shader->m_pRenderQueue) {
        shader->m_pRenderQueue = sd->next;
        sd->next = nullptr;
        sd->queued = 0;
    }
    for (CShader** link = &m_pCollection; *link; link = &(*link)->m_pNextInCollection) {
        if (*link == shader) {
            *link = shader->m_pNextInCollection;
            break;
        }
    }
    shader->m_pNextInCollection = nullptr;
}
