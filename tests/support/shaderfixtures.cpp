/*
 * Prepares a folder, a device and the three managers for a shader test, and takes them down again.
 * Files are written before the managers are made, and the managers can be replaced in mid-test
 * while the folder stays, which is how a test sees a second run read the cache of the first. The
 * cache helpers all find their file through the engine's own path function, so they follow its
 * naming.
 */
#include "tests/support/shaderfixtures.h"

#include <sys/stat.h>

#include "platform/d3d9/d3d9script.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/effectwriter.h"
#include "tests/support/tempdir.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cshadermanager.h"
#include "vorn/ctexturemanager.h"
#include "vorn/directx/cd3ddeviceresources.h"

const char* const CShaderTest::s_strStone = "Stone.bmp";
const char* const CShaderTest::s_strSky = "Sky.bmp";

namespace {

// The cache file name of a level, inside the folder "Cache".
std::string CacheName(const std::string& level) {
    char path[CFastLoadCache::s_nPathSize];
    if (!CFastLoadCache::MakePath(path, sizeof(path), level.c_str())) return "";
    return path + 6;  // after "CACHE\"
}

}  // namespace

void CShaderTest::SetUp() {
    CEngineTest::SetUp();
    Start();
    WriteShaderEffects(1);
    ASSERT_TRUE(WriteBmpFile(Path(s_strStone), BmpPattern(4, 4)));
    ASSERT_TRUE(WriteBmpFile(Path(s_strSky), BmpPattern(8, 2, 32)));
    MakeManagers();
    // Comes last, so that a test's trace starts without the calls made during setup.
    PlatformD3DClearTrace();
}

void CShaderTest::TearDown() {
    DeleteManagers();
    CEngineTest::TearDown();
}

void CShaderTest::MakeManagers() {
    g_pcFastLoadCache = new CFastLoadCache;
    g_pcTexMan = new CTextureManager("");
    g_pcShaderMan = new CShaderManager("");
}

// Shaders hold textures, so the shader manager is deleted before the texture manager.
void CShaderTest::DeleteManagers() {
    delete g_pcShaderMan;
    g_pcShaderMan = nullptr;
    delete g_pcTexMan;
    g_pcTexMan = nullptr;
    delete g_pcFastLoadCache;
    g_pcFastLoadCache = nullptr;
}

// Only objects in memory are replaced; cache files on disk remain for the new managers.
void CShaderTest::NewRun() {
    DeleteManagers();
    MakeManagers();
}

void CShaderTest::WriteShaderEffects(uint32_t passes) {
    for (EFxEngineEffect which : {FX_TEX1, FX_TEX1SKIN, FX_ENVSKIN})
        WriteEffect(FxEngineFileName(which), FxSource(FxEngineEffect(which, passes)));
}

void CShaderTest::WriteMaterial(const std::string& name, const SMatMaterial& material) {
    WriteFile(Path(name + ".mat"), MatSource(material));
}

bool CShaderTest::HasCacheFile(const std::string& level) const {
    struct stat st;
    return stat(Path("Cache/" + CacheName(level)).c_str(), &st) == 0;
}

std::vector<uint8_t> CShaderTest::CacheFile(const std::string& level) const {
    return ReadFile(Path("Cache/" + CacheName(level)));
}

void CShaderTest::WriteCacheFile(const std::string& level, const std::vector<uint8_t>& bytes) const {
    // The result is ignored because the folder may already exist from an earlier run.
    mkdir(Path("Cache").c_str(), 0777);
    WriteFile(Path("Cache/" + CacheName(level)), bytes);
}

std::vector<uint8_t> CShaderTest::BufferBytes(IDirect3DVertexBuffer9* buffer) {
    SPlatformD3DBufferInfo info = {};
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the test
    // goes on after a failure.
    EXPECT_TRUE(PlatformD3DBufferInfo(buffer, &info));
    return info.bytes;
}

uint32_t CShaderTest::Resources() { return g_pcDeviceResources->m_pResources->Count(); }
