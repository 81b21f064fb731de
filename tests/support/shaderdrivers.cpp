/*
 * Drives the material reader and the vertex-record reader with fuzz inputs and checks what they
 * produce. A folder of effects and materials is written first, then the start functions build the
 * managers over it and hold one shader of each class. A material input goes through GetShader, and
 * the resulting shader is checked, given a triangle and drawn; a vertex record is loaded by a held
 * shader and compared with its file. Reports while an input is read follow the caller's setting,
 * while those during the later checks are marked as findings. The stop functions take everything
 * down in reverse order, and the seed lists pair inputs with the report each must end in.
 */
#include "tests/support/shaderdrivers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9script.h"
#include "tests/support/bytewriter.h"
#include "tests/support/effectwriter.h"
#include "tests/support/fuzzdrivers.h"
#include "tests/support/matwriter.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cshadermanager.h"
#include "vorn/ctexturemanager.h"
#include "vorn/cvfs.h"
#include "tests/support/headlessdevice.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"
#include "vorn/directx/cshader_envmapskindx.h"
#include "vorn/directx/cshader_texture1dx.h"
#include "vorn/directx/cshader_texture1skindx.h"
#include "vorn/directx/vorndx.h"

const char* const g_astrShaderFuzzTextures[2] = {"Stone.bmp", "Sky.bmp"};
// Entry k is the material of class l_astrKeptTypes[k] and is loaded into l_apKept[k], so the three
// arrays must keep the same order.
const char* const g_astrShaderFuzzKept[3] = {"KeepTexture1", "KeepTexture1Skin", "KeepEnvMapSkin"};

namespace {

const char* const l_astrKeptTypes[3] = {"Texture1", "Texture1Skin", "EnvMapSkin"};
// Usable only between ShaderFuzzStart and ShaderFuzzStop, which deletes the manager that the
// shaders came from.
CShader* l_apKept[3] = {};

// What every class holds, whichever it is.
struct SShaderFields {
    const SSamplerState* states;
    int32_t count;
    const CVector4* mxTex;
    CFx* fx;
    CTexture* diffuse;
    CTexture* env;
    float blendFactor;
    uint32_t vertexSize;
    bool lit;
};

// Copies pointers without taking references, so the result is good only while the shader lives.
// Classes without an environment map give a null env, which makes CheckSettings skip the blend
// factor. The vertex sizes are 24 bytes unlit and 36 lit; the 12 more are the normal.
bool Fields(CShader* shader, SShaderFields* f) {
    if (auto* s = dynamic_cast<CShader_Texture1DX*>(shader)) {
        *f = {s->m_arrSamplerStates, s->m_nSamplerStates, s->m_mxTex, s->m_pcFx, s->m_texDiffuse, nullptr, 0, 24, false};
        return true;
    }
    if (auto* s = dynamic_cast<CShader_Texture1SkinDX*>(shader)) {
        *f = {s->m_arrSamplerStates, s->m_nSamplerStates, s->m_mxTex, s->m_pcFx, s->m_texDiffuse, nullptr, 0, 36, true};
        return true;
    }
    if (auto* s = dynamic_cast<CShader_EnvMapSkinDX*>(shader)) {
        *f = {s->m_arrSamplerStates, s->m_nSamplerStates, s->m_mxTex, s->m_pcFx, s->m_texDiffuse,
              s->m_texEnv,          s->m_nBlendFactor,   36,          true};
        return true;
    }
    return false;
}

// The settings must be ones a material can give.
void CheckSettings(const SShaderFields& f) {
    // Count and pointers are checked before the loops below index the states.
    FuzzCheck(f.count == 5 && f.states && f.fx && f.diffuse, "a shader without its five sampler states, effect or texture");
    const uint32_t types[5] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_BORDERCOLOR, D3DSAMP_MINFILTER,
                               D3DSAMP_MAGFILTER};
    for (int i = 0; i < 5; ++i) FuzzCheck(f.states[i].state == types[i], "sampler states out of order");
    for (int i = 0; i < 2; ++i)
        FuzzCheck(f.states[i].value >= D3DTADDRESS_WRAP && f.states[i].value <= D3DTADDRESS_BORDER,
                  "an address mode that no material gives");
    FuzzCheck(f.states[3].value == f.states[4].value &&
                  (f.states[3].value == D3DTEXF_POINT || f.states[3].value == D3DTEXF_LINEAR),
              "a filter that no material gives");
    // A texture matrix maps to u and v only, so z and w of each row must stay zero.
    for (int row = 0; row < 3; ++row)
        FuzzCheck(f.mxTex[row].z == 0.0f && f.mxTex[row].w == 0.0f, "a texture matrix with more than two columns");
    // NaN needs its own test because every comparison with it is false, so the range test alone
    // would refuse it.
    if (f.env) FuzzCheck(std::isnan(f.blendFactor) || (f.blendFactor >= 0.0f && f.blendFactor <= 1.0f),
                         "a blend factor outside 0 to 1");
}

// One triangle built, drawn in a scene and freed.
void Exercise(CShader* shader, const SShaderFields& f) {
    SShaderData* sd = shader->DataInit(3, 0);
    for (int k = 0; k < 3; ++k) shader->DataAddVertex(sd, k, 1, 2, 0, 1, 0, 10, 20, 30, 40, 0.5f, 0.25f);
    FuzzCheck(shader->DataDone(sd) == 1 && sd->vertexBuffer, "three vertices that are not one triangle");
    SPlatformD3DBufferInfo buffer = {};
    // Three vertices make 72 bytes unlit or 108 lit.
    FuzzCheck(PlatformD3DBufferInfo(sd->vertexBuffer->GetHandle(), &buffer) && buffer.bytes.size() == 3 * f.vertexSize,
              "a vertex buffer of another size");
    // The colour follows the 12-byte position, and in lit vertices the 12-byte normal as well.
    const size_t diffuse = f.lit ? 24 : 12;
    // The buffer holds blue, green, red, alpha, so the 10, 20, 30 given above come back as 30, 20,
    // 10. Lit classes keep the alpha of 40; the unlit one stores 255.
    const uint8_t colour[4] = {30, 20, 10, static_cast<uint8_t>(f.lit ? 40 : 255)};
    FuzzCheck(std::memcmp(buffer.bytes.data() + diffuse, colour, 4) == 0, "a vertex colour out of its bytes");
    // Direct3D accepts draw calls only between BeginScene and EndScene, so the render calls must
    // stay inside this pair.
    FuzzCheck(g_sDx.pD3DDevice->BeginScene() == D3D_OK, "no scene");
    shader->RenderBegin();
    shader->RenderData(sd);
    shader->RenderEnd();
    FuzzCheck(g_sDx.pD3DDevice->EndScene() == D3D_OK, "a scene that does not end");
    shader->DataFree(sd);
}

// The material of the case.
void CheckMaterial(CShader* shader, const char* strName) {
    FuzzCheck(shader && shader->ref_count >= 1, "no shader");
    // The name "Default" is accepted too, so a shader that stands in for the requested one passes
    // and is then checked like any other.
    FuzzCheck(std::strcmp(shader->GetName(), strName) == 0 || std::strcmp(shader->GetName(), "Default") == 0,
              "a shader of another name");
    SShaderFields f;
    FuzzCheck(Fields(shader, &f), "a shader of no class");
    CheckSettings(f);
    Exercise(shader, f);
}

// Reads the cache file a second time, independently of DataLoad, and holds the loaded mesh against
// it: a 32-bit little-endian vertex count, then the vertices as the buffer should have them.
void CheckMesh(CShader* shader, SShaderData* sd) {
    SShaderFields f;
    FuzzCheck(Fields(shader, &f), "a kept shader of no class");
    CVFSFile* file = g_pcVFS->Open("CACHE\\mesh");
    FuzzCheck(file != nullptr, "the record's file");
    std::vector<uint8_t> bytes(static_cast<size_t>(file->GetSize()));
    file->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
    g_pcVFS->Close(file);
    const uint32_t count = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
    // size counts vertices and vertexNum whole triangles: a count of 7 gives 7 and 2.
    FuzzCheck(sd->size == count && sd->vertexNum == static_cast<int32_t>(count / 3), "a record of another count");
    FuzzCheck(sd->vertices == nullptr, "a loaded record with a vertex array");
    // An empty record must make no buffer at all, so there is nothing further to compare.
    if (count == 0) {
        FuzzCheck(sd->vertexBuffer == nullptr, "a buffer without vertices");
        return;
    }
    SPlatformD3DBufferInfo buffer = {};
    FuzzCheck(sd->vertexBuffer && PlatformD3DBufferInfo(sd->vertexBuffer->GetHandle(), &buffer), "no vertex buffer");
    // All vertices are compared, including those left over after the last whole triangle. The
    // sizes are tested first, so memcmp runs only when they agree; + 4 skips the count.
    FuzzCheck(buffer.bytes.size() == static_cast<size_t>(count) * f.vertexSize &&
                  std::memcmp(buffer.bytes.data(), bytes.data() + 4, buffer.bytes.size()) == 0,
              "a vertex buffer that is not the record's vertices");
}

// A cache string: u16 length and the characters.
CByteWriter& CacheText(CByteWriter& w, const std::string& text) {
    return w.U16(static_cast<uint16_t>(text.size())).Bytes(text.data(), text.size());
}

// The fields have no tags, so their order is the format: two names, five sampler values in the
// order CheckSettings expects, then six floats. With env set, a second texture name and one more
// float follow.
CByteWriter MaterialRecord(const std::string& type, const std::string& diffuse, bool env) {
    CByteWriter w;
    CacheText(w, type);
    CacheText(w, diffuse);
    w.U32(D3DTADDRESS_WRAP).U32(D3DTADDRESS_MIRROR).U32(0xFF).U32(D3DTEXF_LINEAR).U32(D3DTEXF_LINEAR);
    for (float f : {1.0f, 0.0f, 0.5f, 0.0f, -1.0f, 1.0f}) w.F32(f);
    if (env) CacheText(w, g_astrShaderFuzzTextures[1]).F32(0.25f);
    return w;
}

std::vector<uint8_t> Prefixed(uint8_t nKind, const std::vector<uint8_t>& file) {
    return CByteWriter().U8(nKind).Bytes(file).Data();
}

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

bool WriteShaderFuzzFolder(const std::string& strDir) {
    // A folder that already exists is fine, so the same directory can be written again; any other
    // failure ends the setup.
    if (mkdir((strDir + "/FX").c_str(), 0777) != 0 && errno != EEXIST) return false;
    for (EFxEngineEffect which : {FX_TEX1, FX_TEX1SKIN, FX_ENVSKIN})
        if (!WriteFxFile(strDir + "/FX/" + FxEngineFileName(which), FxSource(FxEngineEffect(which, 2)))) return false;
    if (!WriteBytes(strDir + "/Default.mat", Text(MatSource(MatMaterial("Texture1"))))) return false;
    // The textures alternate: Stone, Sky, Stone.
    for (int k = 0; k < 3; ++k)
        if (!WriteBytes(strDir + "/" + g_astrShaderFuzzKept[k] + ".mat",
                        Text(MatSource(MatMaterial(l_astrKeptTypes[k], g_astrShaderFuzzTextures[k % 2])))))
            return false;
    return true;
}

void ShaderFuzzStart() {
    g_pcFastLoadCache = new CFastLoadCache;
    g_pcTexMan = new CTextureManager("");
    // The textures must exist before the first GetShader below, because the materials name them
    // and a missing texture ends in a report.
    for (const char* name : g_astrShaderFuzzTextures) g_pcTexMan->CreateTexture(name, 4, 4, nullptr);
    g_pcShaderMan = new CShaderManager("");
    // Held until the managers go, so that every input finds them.
    g_pcShaderMan->GetShader("Default");
    for (int k = 0; k < 3; ++k) l_apKept[k] = g_pcShaderMan->GetShader(g_astrShaderFuzzKept[k]);
}

// Shaders point to textures, so their manager goes first. The globals are cleared so that none is
// left pointing to a deleted manager.
void ShaderFuzzStop() {
    delete g_pcShaderMan;
    g_pcShaderMan = nullptr;
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    delete g_pcFastLoadCache;
    g_pcFastLoadCache = nullptr;
}

void FuzzMaterial(const char* strName) {
    CShader* shader = g_pcShaderMan->GetShader(strName);
    const bool bFinding = g_bFuzzReportIsFinding;
    // Raised only after GetShader has returned: refusing a bad file is judged by the caller's
    // setting, but a material that was accepted must pass every check. The old value is put back
    // at the end.
    g_bFuzzReportIsFinding = true;
    CheckMaterial(shader, strName);
    g_pcShaderMan->ReleaseShader(shader);
    g_bFuzzReportIsFinding = bFinding;
}

// Kind 0 names the level that FuzzMaterial("input") loads, every other kind the level that
// FuzzShaderCache pushes, so the names must change together. The + 6 drops the leading "CACHE\" in
// favour of the folder name on disk.
std::string ShaderFuzzCacheFile(uint8_t nKind) {
    char path[CFastLoadCache::s_nPathSize];
    CFastLoadCache::MakePath(path, sizeof(path), nKind == 0 ? "input.mat" : "mesh");
    return std::string("Cache/") + (path + 6);
}

void ShaderFuzzEngineStart() {
    // The static window lives as long as the device, which later starts reuse.
    static HWND s_hWindow = nullptr;
    if (!g_sDx.pD3DDevice) g_sDx.pD3DDevice = CreateHeadlessDevice(&s_hWindow);
    FuzzCheck(g_sDx.pD3DDevice != nullptr, "no device");
    // The device, resource list and effect manager must be there before ShaderFuzzStart, which
    // already loads shaders that use them.
    g_pcDeviceResources = new CD3DDeviceResources;
    g_pcFxMan = new CFxManager("FX\\");
    ShaderFuzzStart();
}

void ShaderFuzzEngineStop() {
    // Shaders hold effects, so they go before the effect manager, and the resource list goes last.
    ShaderFuzzStop();
    delete g_pcFxMan;
    g_pcFxMan = nullptr;
    delete g_pcDeviceResources;
    g_pcDeviceResources = nullptr;
    // A report inside a constructor leaves an instance counted that is gone.
    CShader_Texture1DX::s_nInstances = 0;
    // The handles are cleared with the counts, so that the next start takes nothing over from
    // effects that were deleted.
    CShader_Texture1DX::s_hMxWorldViewProj = nullptr;
    CShader_Texture1SkinDX::s_nInstances = 0;
    CShader_Texture1SkinDX::s_hMxWorldViewProj = nullptr;
    CShader_EnvMapSkinDX::s_nInstances = 0;
    CShader_EnvMapSkinDX::s_hMxWorldViewProj = nullptr;
}

void FuzzShaderCache(uint8_t nKind) {
    if (nKind == 0) {
        FuzzMaterial("input");
        return;
    }
    // Every non-zero byte picks a class: 1, 2 and 3 give the three in order, and 4 gives the first
    // again.
    CShader* shader = l_apKept[(nKind - 1) % 3];
    g_pcFastLoadCache->Push("mesh");
    FuzzCheck(g_pcFastLoadCache->IsReading(), "the record is not read");
    // Runs before the flag is raised, so a record that ends early is judged by the caller's
    // setting.
    SShaderData* sd = shader->DataLoad();
    g_pcFastLoadCache->Pop();
    const bool bFinding = g_bFuzzReportIsFinding;
    g_bFuzzReportIsFinding = true;
    CheckMesh(shader, sd);
    shader->DataFree(sd);
    g_bFuzzReportIsFinding = bFinding;
}

// An empty report means that the reader must accept the file. Most cases change one thing in a
// material that is otherwise accepted, so a failure points to that field.
std::vector<SFuzzSeed> MaterialFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    auto add = [&](const std::string& name, const SMatMaterial& m, const std::string& report = "") {
        a.push_back({name, Text(MatSource(m)), report});
    };
    // Each type gives two seeds, the second with the changes of the first and more. "Unknown" must
    // be accepted as well.
    for (const char* type : {"Texture1", "TotalClip", "Texture1Skin", "Texture1SkinLarge", "Texture1SkinSoft",
                             "Texture1SpecularSkin", "EnvMapSkin", "Unknown"}) {
        SMatMaterial m = MatMaterial(type);
        m.addressU = "Border";
        m.addressV = "mirror";
        m.border = "10 20 30";
        m.uRow = "2 0 0.5";
        m.vRow = "0 -1 1";
        add(std::string(type) + ".mat", m);
        m.version = "1.005";
        m.gloss = "0.5";
        // 1.7 is above what CheckSettings allows, so the EnvMapSkin seed passes only if the shader
        // ends up with a factor within 0 to 1.
        m.envMix = "1.7";
        add(std::string(type) + "-1.005.mat", m);
    }
    SMatMaterial env = MatMaterial("EnvMapSkin");
    // Labels in another case must be accepted, while "Envy:" below must not pass for "Env:".
    env.envLabel = "env:";
    env.envMixLabel = "ENVMIX:";
    env.envTexture = g_astrShaderFuzzTextures[0];
    add("env-labels.mat", env);
    env.envLabel = "Envy:";
    add("env-expected.mat", env, "Env expected");
    // Starts afresh, since "Envy:" left over from the previous seed would be refused by itself.
    env = MatMaterial("EnvMapSkin");
    env.envMixLabel = "Mix:";
    add("envmix-expected.mat", env, "EnvMix expected");
    SMatMaterial m = MatMaterial("Texture1");
    m.magic = "mat";
    // The report names seed.mat because material seeds run under the name "seed", whatever their
    // own name is.
    add("lower-magic.mat", m, "seed.mat not a MAT file");
    m = MatMaterial("Texture1Skin", "Missing.bmp");
    add("missing-texture.mat", m, "Texture \"Missing.bmp\" not found.");
    m = MatMaterial("Texture1");
    m.diffuse = std::string(255, 'x');
    add("long-name.mat", m, "Out of buffer space");
    const std::string full = MatSource(MatMaterial("Texture1"));
    // Cut just before "AddressU:", the file must still be accepted, whereas the empty one below
    // lacks even the magic.
    a.push_back({"early-end.mat", Text(full.substr(0, full.find("AddressU:"))), ""});
    a.push_back({"empty.mat", {}, "seed.mat not a MAT file"});
    return a;
}

std::vector<SFuzzSeed> ShaderCacheFuzzSeeds() {
    std::vector<SFuzzSeed> a;
    a.push_back({"texture1.bin", Prefixed(0, MaterialRecord("Texture1", "Stone.bmp", false).Data()), ""});
    a.push_back({"skin.bin", Prefixed(0, MaterialRecord("texture1skin", "Sky.bmp", false).Data()), ""});
    a.push_back({"env.bin", Prefixed(0, MaterialRecord("EnvMapSkin", "Stone.bmp", true).Data()), ""});
    a.push_back({"unknown-type.bin", Prefixed(0, MaterialRecord("Unknown", "Stone.bmp", false).Data()), ""});
    std::vector<uint8_t> cut = MaterialRecord("EnvMapSkin", "Stone.bmp", true).Data();
    // Leaves three of the four bytes of the last float, so the end of the file is met in the last
    // field.
    cut.pop_back();
    a.push_back({"env-cut.bin", Prefixed(0, cut), "End of file passed!"});
    a.push_back({"missing-texture.bin", Prefixed(0, MaterialRecord("Texture1", "Gone.bmp", false).Data()),
                 "Texture \"Gone.bmp\" not found."});
    a.push_back({"empty-material.bin", Prefixed(0, {}), "End of file passed!"});
    for (uint8_t kind = 1; kind <= 3; ++kind) {
        // Must agree with the vertex sizes in Fields, or the records would be too short or too
        // long for their counts.
        const uint32_t size = kind == 1 ? 24 : 36;
        // The counts cover no buffer, one triangle, and two triangles with a vertex left over. For
        // 7 vertices of 36 bytes the loop writes 63 floats.
        for (uint32_t count : {0u, 3u, 7u}) {
            CByteWriter w;
            w.U32(count);
            for (uint32_t k = 0; k < count * size / 4; ++k) w.F32(0.25f * k);
            a.push_back({"mesh" + std::to_string(kind) + "-" + std::to_string(count) + ".bin", Prefixed(kind, w.Data()), ""});
        }
        CByteWriter w;
        // Claims the largest count but holds only four bytes after it, so it must end in the
        // end-of-file report.
        w.U32(0xFFFFFFFFu).U32(0);
        a.push_back({"mesh" + std::to_string(kind) + "-huge.bin", Prefixed(kind, w.Data()), "End of file passed!"});
    }
    return a;
}
