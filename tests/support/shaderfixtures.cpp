#include "tests/support/shaderfixtures.h"

#include <sys/stat.h>

#include "platform/d3d9/d3d9script.h"
#include "tests/support/tempdir.h"
#include "vorn/cfastloadcache.h"
#include "vorn/directx/cd3ddeviceresources.h"

void CShaderTest::SetUp() {
    CEngineTest::SetUp();
    Start();
    g_pcFastLoadCache = new CFastLoadCache;
}

void CShaderTest::TearDown() {
    delete g_pcFastLoadCache;
    g_pcFastLoadCache = nullptr;
    CEngineTest::TearDown();
}

void CShaderTest::NewRun() {
    delete g_pcFastLoadCache;
    g_pcFastLoadCache = new CFastLoadCache;
}

std::vector<uint8_t> CShaderTest::CacheFile(const std::string& level) const {
    char path[CFastLoadCache::s_nPathSize];
    if (!CFastLoadCache::MakePath(path, sizeof(path), level.c_str())) return {};
    std::string name = path + 6;  // after "CACHE\"
    struct stat st;
    const std::string file = Path("Cache/" + name);
    if (stat(file.c_str(), &st) != 0) return {};
    return ReadFile(file);
}

void CShaderTest::WriteCacheFile(const std::string& level, const std::vector<uint8_t>& bytes) const {
    char path[CFastLoadCache::s_nPathSize];
    ASSERT_TRUE(CFastLoadCache::MakePath(path, sizeof(path), level.c_str()));
    mkdir(Path("Cache").c_str(), 0777);
    WriteFile(Path(std::string("Cache/") + (path + 6)), bytes);
}

std::vector<uint8_t> CShaderTest::BufferBytes(IDirect3DVertexBuffer9* buffer) {
    SPlatformD3DBufferInfo info = {};
    EXPECT_TRUE(PlatformD3DBufferInfo(buffer, &info));
    return info.bytes;
}

uint32_t CShaderTest::Resources() { return g_pcDeviceResources->m_pResources->Count(); }
