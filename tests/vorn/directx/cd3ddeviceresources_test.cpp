// Device resources: each class freed and made again with its contents, the copies that
// must stay inside what the device grants, and the failures they report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/effectwriter.h"
#include "vorn/cloadscreen.h"
#include "vorn/directx/cd3ddeviceresources.h"

namespace {

// Device calls as text, in the order they were made. Comparing whole traces catches extra and
// missing calls as well as wrong arguments.
typedef std::vector<std::string> Trace;

// Takes IUnknown so that vertex and index buffers can both be passed. If the query fails, the test
// is marked failed and the result is empty.
std::vector<uint8_t> BufferBytes(IUnknown* buffer) {
    SPlatformD3DBufferInfo info = {};
    EXPECT_TRUE(PlatformD3DBufferInfo(buffer, &info));
    return info.bytes;
}

// A snapshot of level 0. Its bytes include the padding at the end of each row, so they must be
// indexed by pitch and not by width.
SPlatformD3DTextureLevel Level(IDirect3DTexture9* texture) {
    SPlatformD3DTextureLevel level = {};
    EXPECT_TRUE(PlatformD3DTextureLevel(texture, 0, &level));
    return level;
}

// A loading screen that draws nothing; its lock is what matters here.
class CIdleLoadScreen : public CLoadScreen {
public:
    bool Step() override { return false; }
    void Draw() override {}
};

class ResourceTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
        // Written by its bare name but opened as "FX\Simple.fx" by the tests below.
        WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
        WriteFile(Path("shader.vsh"), "vs.1.1\n");
    }
    // The path that the effect's D3DX call sees for a name.
    static std::string FullPath(const char* name) {
        char path[4096];
        EXPECT_TRUE(g_pcVFS->MakePath(path, sizeof(path), name));
        return path;
    }
    // Frees and rebuilds the resources without resetting the device itself, which is enough to see
    // whether contents come back. The order matters: handles must be gone before new ones are
    // made.
    static void LoseAndReset() {
        g_pcDeviceResources->OnLostDevice();
        g_pcDeviceResources->OnResetDevice();
    }
};

TEST_F(ResourceTest, BuffersComeBackWithTheirBytes) {
    const uint8_t vertices[5] = {1, 2, 3, 4, 5};
    const uint8_t indices[4] = {9, 0, 8, 0};
    CResource_VertexBuffer* vb = g_pcDeviceResources->AddVertexBuffer(vertices, 0x142, sizeof(vertices));
    CResource_IndexBuffer* ib = g_pcDeviceResources->AddIndexBuffer(indices, D3DFMT_INDEX16, sizeof(indices));
    // The arguments are size, usage, format and pool: 8 is D3DUSAGE_WRITEONLY, 322 is the 0x142
    // passed above, 101 is D3DFMT_INDEX16 and 0 is the default pool.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"CreateVertexBuffer(5, 8, 322, 0)", "CreateIndexBuffer(4, 8, 101, 0)"}));
    EXPECT_EQ(vb->m_nFlag, 1);

    g_pcDeviceResources->OnLostDevice();
    EXPECT_EQ(vb->GetHandle(), nullptr);
    EXPECT_EQ(ib->GetHandle(), nullptr);
    // A null handle alone could hide a reference that was never released; the live count cannot.
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_VERTEXBUFFER), 0);
    g_pcDeviceResources->OnResetDevice();
    // Nobody passes the bytes in again on a reset, so the resource itself has to bring back what
    // it was given when added.
    EXPECT_EQ(BufferBytes(vb->GetHandle()), std::vector<uint8_t>(vertices, vertices + 5));
    EXPECT_EQ(BufferBytes(ib->GetHandle()), std::vector<uint8_t>(indices, indices + 4));
    // Newest first.
    const Trace trace = PlatformD3DTrace();
    // The trace still holds the two calls from the start of the test, so only its last two entries
    // belong to the reset.
    EXPECT_EQ(Trace(trace.end() - 2, trace.end()),
              (Trace{"CreateIndexBuffer(4, 8, 101, 0)", "CreateVertexBuffer(5, 8, 322, 0)"}));

    // The reference rasteriser reads vertex buffers back; index buffers stay write-only.
    g_bRefDevice = 1;
    // Without this the calls of the earlier rounds would be compared too.
    PlatformD3DClearTrace();
    LoseAndReset();
    // The usage of the vertex buffer drops from 8 to 0 on a resource that already existed, so the
    // flag is read at every creation and not just when the resource is added.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"CreateIndexBuffer(4, 8, 101, 0)", "CreateVertexBuffer(5, 0, 322, 0)"}));
}

TEST_F(ResourceTest, EveryClassLosesItsObjectAndGetsANewOne) {
    ASSERT_TRUE(WriteBmpFile(Path("wall.bmp"), BmpPattern(4, 4)));
    // One resource of each class, in a fixed order that the list check at the end relies on.
    std::vector<CResource*> resources = {
        g_pcDeviceResources->AddVertexBuffer(nullptr, 0, 16),
        g_pcDeviceResources->AddIndexBuffer(nullptr, D3DFMT_INDEX32, 8),
        g_pcDeviceResources->AddVertexShader("shader.vsh"),
        g_pcDeviceResources->AddFx("FX\\Simple.fx"),
        g_pcDeviceResources->AddTextureFile("wall.bmp"),
        g_pcDeviceResources->AddTextureMemory(2, 2, 4, nullptr),
        g_pcDeviceResources->AddRenderTargetTexture(64, 32),
    };
    // Each concrete type is probed by a cast before its handle is read. The three texture classes
    // share the first branch. A resource that matched no branch would add nothing, and the length
    // would then differ from 7.
    auto handles = [&] {
        std::vector<bool> present;
        for (CResource* r : resources) {
            if (auto* t = dynamic_cast<CResource_Texture*>(r)) present.push_back(t->GetHandle() != nullptr);
            else if (auto* v = dynamic_cast<CResource_VertexBuffer*>(r)) present.push_back(v->GetHandle() != nullptr);
            else if (auto* i = dynamic_cast<CResource_IndexBuffer*>(r)) present.push_back(i->GetHandle() != nullptr);
            else if (auto* s = dynamic_cast<CResource_VertexShader*>(r)) present.push_back(s->GetHandle() != nullptr);
            else if (auto* f = dynamic_cast<CResource_Fx*>(r)) present.push_back(f->GetHandle() != nullptr);
        }
        return present;
    };
    EXPECT_EQ(handles(), std::vector<bool>(7, true));
    g_pcDeviceResources->OnLostDevice();
    EXPECT_EQ(handles(), std::vector<bool>(7, false));
    // Counts what is still alive in the device. One forgotten Release in any class leaves a count
    // above 0.
    for (EPlatformD3DObject kind : {PLATFORM_D3D_VERTEXBUFFER, PLATFORM_D3D_INDEXBUFFER, PLATFORM_D3D_TEXTURE,
                                    PLATFORM_D3D_SURFACE, PLATFORM_D3D_VERTEXSHADER, PLATFORM_D3DX_EFFECT})
        EXPECT_EQ(PlatformD3DLiveCount(kind), 0) << kind;
    g_pcDeviceResources->OnResetDevice();
    EXPECT_EQ(handles(), std::vector<bool>(7, true));
    // The device accepts a reset only because nothing of the default pool lived then.
    g_pcDeviceResources->OnLostDevice();
    // A copy, because Reset takes its parameters through a writable pointer and may change them.
    D3DPRESENT_PARAMETERS pp = g_sDx.sPresentParams;
    EXPECT_EQ(g_sDx.pD3DDevice->Reset(&pp), D3D_OK);
    g_pcDeviceResources->OnResetDevice();
    EXPECT_EQ(handles(), std::vector<bool>(7, true));

    // The list holds them newest first.
    std::vector<CResource*> listed;
    // Next(nullptr) yields the first node and null ends the walk. Inserting each item at the front
    // reverses the list's order, so the result can be compared with the order of adding.
    for (auto* node = g_pcDeviceResources->m_pResources->Next(nullptr); node;
         node = g_pcDeviceResources->m_pResources->Next(node))
        listed.insert(listed.begin(), node->m_Item);
    EXPECT_EQ(listed, resources);
}

TEST_F(ResourceTest, AVertexShaderNameIsNotJoinedToTheFileSystem) {
    // The file system looks in a subfolder; the shader is found where it is named.
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0777), 0);
    // PushInstance returns the file system that was current before; it has to be handed to
    // PopInstance so that the rest of the run sees it again.
    CVFS* outer = CVFS::PushInstance("sub");
    CResource_VertexShader* shader = g_pcDeviceResources->AddVertexShader("shader.vsh");
    EXPECT_STREQ(shader->filename, "shader.vsh");
    EXPECT_NE(shader->GetHandle(), nullptr);
    // The name reaches the assembler as it was given, with no folder in front.
    EXPECT_EQ(PlatformD3DTrace(), (Trace{"D3DXAssembleShaderFromFileA(shader.vsh, 1)", "CreateVertexShader()"}));
    CVFS::PopInstance(outer);
}

TEST_F(ResourceTest, AMemoryTextureFillsTheStartOfEachPitchLine) {
    // A row of 5 pixels takes 20 bytes, so a pitch of 64 leaves 44 bytes of padding. Copying the
    // pixels as one block would put the second row at byte 20 instead of 64.
    PlatformD3DSetPitchAlignment(64);
    std::vector<uint8_t> pixels(5 * 2 * 4);
    // The values run from 1 to 40 without a repeat, so any misplaced byte shows.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    CResource_TextureMemory* t = g_pcDeviceResources->AddTextureMemory(5, 2, 4, pixels.data());
    EXPECT_EQ(t->m_nFlag, 0);
    // Pass 0 looks at the texture as first made, pass 1 at the one made again by LoseAndReset.
    for (int pass = 0; pass < 2; ++pass) {
        const SPlatformD3DTextureLevel level = Level(t->GetHandle());
        ASSERT_EQ(level.pitch, 64u);
        for (size_t i = 0; i < level.bytes.size(); ++i) {
            const size_t row = i / 64, column = i % 64;
            // For byte 67 the row is 1 and the column 3, so pixels[23] is expected, which is 24.
            // From column 20 on the byte must be as the device created it: the copy may not write
            // into the padding.
            const uint8_t expected = column < 20 ? pixels[row * 20 + column] : PLATFORM_D3D_FRESH_BYTE;
            ASSERT_EQ(level.bytes[i], expected) << pass << " " << i;
        }
        LoseAndReset();
    }
    // Without pixels the texture starts transparent black.
    CResource_TextureMemory* empty = g_pcDeviceResources->AddTextureMemory(1, 1, 4, nullptr);
    const std::vector<uint8_t> bytes = Level(empty->GetHandle()).bytes;
    // Only the first 4 bytes are the pixel; the rest of the row is padding.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), std::vector<uint8_t>(4, 0));
}

TEST_F(ResourceTest, AMemoryTextureLargerThanTheDeviceGrantsStaysInside) {
    // SetUp has already started a device with the default limits. It is taken down completely so
    // that Start creates one under the changed script.
    dxShutdown();
    delete g_sDx.pAdapters;
    DestroyWindow(g_sDx.hWnd);
    ResetDirectXState();
    SPlatformD3DScript script = PlatformD3DDefaultScript();
    script.adapters[0].caps.MaxTextureWidth = 4;
    script.adapters[0].caps.MaxTextureHeight = 4;
    PlatformD3DSetScript(script);
    Start();
    std::vector<uint8_t> pixels(6 * 5 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    CResource_TextureMemory* t = g_pcDeviceResources->AddTextureMemory(6, 5, 4, pixels.data());
    // The resource keeps the size that was asked for, so the copy cannot rely on these fields and
    // has to go by the level's real size.
    EXPECT_EQ(t->wd, 6);
    EXPECT_EQ(t->ht, 5);
    const SPlatformD3DTextureLevel level = Level(t->GetHandle());
    ASSERT_EQ(level.width, 4u);
    ASSERT_EQ(level.height, 4u);
    // Source rows are 24 bytes apart, texture rows 16. Row 2 of the texture, bytes 32 to 47, must
    // match pixels 48 to 63. The last two columns and the fifth row are dropped.
    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(std::vector<uint8_t>(level.bytes.begin() + row * 16, level.bytes.begin() + row * 16 + 16),
                  std::vector<uint8_t>(pixels.begin() + row * 24, pixels.begin() + row * 24 + 16))
            << row;
}

TEST_F(ResourceTest, AFileTextureKeepsItsBackupAcrossALayoutChange) {
    ASSERT_TRUE(WriteBmpFile(Path("wall.bmp"), BmpPattern(3, 2)));
    CResource_TextureFile* t = g_pcDeviceResources->AddTextureFile("wall.bmp");
    // D3DX rounds the size up to powers of two when none is given, so a width of 3 becomes 4.
    EXPECT_EQ(t->wd, 4);
    EXPECT_EQ(t->ht, 2);
    // Level 0 drawn on, then backed up.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->GetHandle()->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Fills whole rows including any padding, so the backup holds nothing but 0x77 and can be told
    // from fresh bytes.
    std::memset(lr.pBits, 0x77, 2 * static_cast<size_t>(lr.Pitch));
    ASSERT_EQ(t->GetHandle()->UnlockRect(0), D3D_OK);
    const int32_t pitch = lr.Pitch;
    // Has to come before the device is lost: the backup is read from the live texture.
    t->BackupPixels();
    EXPECT_EQ(t->pixelsHt, 2);
    EXPECT_EQ(t->pixelsPitch, pitch);

    // Made again with wider rows: each row gets the backup's, the padding stays new.
    PlatformD3DSetPitchAlignment(64);
    LoseAndReset();
    const SPlatformD3DTextureLevel level = Level(t->GetHandle());
    ASSERT_EQ(level.pitch, 64u);
    // The old rows are shorter than 64 bytes. Each new row takes as many bytes as the old pitch
    // had, and the rest keeps the device's fresh value.
    for (size_t i = 0; i < level.bytes.size(); ++i)
        ASSERT_EQ(level.bytes[i], i % 64 < static_cast<size_t>(pitch) ? 0x77 : PLATFORM_D3D_FRESH_BYTE) << i;
    // Backed up again from the wider rows and made again with narrow ones.
    t->BackupPixels();
    PlatformD3DSetPitchAlignment(4);
    LoseAndReset();
    // The backup now has rows of 64 bytes and the texture has shorter ones again. Copying the
    // backup's full pitch would run over into the next row and past the end, so the smaller pitch
    // must bound each row.
    EXPECT_EQ(Level(t->GetHandle()).bytes, std::vector<uint8_t>(2 * static_cast<size_t>(pitch), 0x77));
    // Without a texture the backup stays.
    g_pcDeviceResources->OnLostDevice();
    t->BackupPixels();
    // Still the pitch of the wide layout, not the narrow one: with no texture to read,
    // BackupPixels changed nothing.
    EXPECT_EQ(t->pixelsPitch, 64);
    g_pcDeviceResources->OnResetDevice();
}

TEST_F(ResourceTest, ARenderTargetTakesTheBackBufferFormatAsItIsNow) {
    CResource_RenderTargetTexture* t = g_pcDeviceResources->AddRenderTargetTexture(100, 50);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(t->GetHandle()->GetLevelDesc(0, &desc), D3D_OK);
    // No format is passed to AddRenderTargetTexture; it comes from the back buffer.
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(t->wd, 100);
    g_pcDeviceResources->OnLostDevice();
    // Changed while the resources are released, because the device refuses a reset as long as
    // anything of the default pool is alive.
    g_sDx.sPresentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(g_sDx.pD3DDevice->Reset(&g_sDx.sPresentParams), D3D_OK);
    g_pcDeviceResources->OnResetDevice();
    ASSERT_EQ(t->GetHandle()->GetLevelDesc(0, &desc), D3D_OK);
    // The same resource now has another format, so the format is looked up at each creation and
    // not kept from the first.
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // The back buffer's surface was let go again.
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3D_SURFACE), 0);
}

TEST_F(ResourceTest, OutOfMemoryIsWaitedOutFiftyTimes) {
    // Queues 50 failures, one for each attempt. The 51st attempt succeeds after the last permitted
    // wait.
    for (int i = 0; i < 50; ++i) PlatformD3DForceResult("IDirect3DDevice9::CreateVertexBuffer", E_OUTOFMEMORY);
    const uint8_t bytes[2] = {7, 8};
    CResource_VertexBuffer* vb = g_pcDeviceResources->AddVertexBuffer(bytes, 0, 2);
    EXPECT_EQ(m_cTime.Sleeps(), 50u);
    // 5000 over 50 sleeps makes 100 for each wait.
    EXPECT_EQ(m_cTime.Slept(), 5000u);
    // The late success must still go on to fill the buffer.
    EXPECT_EQ(BufferBytes(vb->GetHandle()), (std::vector<uint8_t>{7, 8}));
}

TEST_F(ResourceTest, AnEffectChoosesItsFirstValidTechnique) {
    SFxEffect effect = FxEngineEffect(FX_SIMPLE);
    // The device cannot run the 3.0 shaders of "High", so the search has to pass over the first
    // technique and settle on "Low".
    effect.techniques = {{"High", 1, "vs_3_0", "ps_3_0"}, {"Low", 1, "vs_1_1", "ps_1_1"}};
    WriteEffect("Two.fx", FxSource(effect));
    CResource_Fx* fx = g_pcDeviceResources->AddFx("FX\\Two.fx");
    EXPECT_EQ(std::string(fx->filename), FullPath("FX\\Two.fx"));
    // The pool is made by the process's first effect.
    Trace trace = PlatformD3DTrace();
    // Whether the pool call shows up depends on whether an earlier test in this process made an
    // effect. Dropping it lets the test pass alone as well as in a full run.
    if (trace.front() == "D3DXCreateEffectPool()") trace.erase(trace.begin());
    // The search starts from NULL, which asks for the first valid technique, and its result is
    // then set on the effect.
    const Trace compiled = {"D3DXCreateEffectFromFileA(Two.fx, 32768)", "Two.fx: FindNextValidTechnique(NULL)",
                            "Two.fx: SetTechnique(Low)"};
    EXPECT_EQ(trace, compiled);
    const uint32_t first = fx->creation;
    EXPECT_NE(first, 0u);
    // Compiled again into the same pool after a reset, as an object with a new number.
    PlatformD3DClearTrace();
    LoseAndReset();
    EXPECT_EQ(PlatformD3DTrace(), compiled);
    // The new object could happen to get the old address, so the handle cannot tell them apart;
    // the higher creation number can.
    EXPECT_GT(fx->creation, first);
    CResource_Fx* other = g_pcDeviceResources->AddFx("FX\\Two.fx");
    EXPECT_GT(other->creation, fx->creation);
    SPlatformD3DXEffectInfo info;
    ASSERT_TRUE(PlatformD3DXInspectEffect(fx->GetHandle(), &info));
    // The effect made again after the reset shares the one pool and not a pool of its own.
    EXPECT_EQ(info.pool, pFxPool);
}

TEST_F(ResourceTest, TheTechniqueIsChosenUnderTheLoadingScreensLock) {
    CIdleLoadScreen screen;
    g_pcLoadScreen = &screen;
    // Two signals between the threads: held tells the test that the frame thread owns the lock,
    // release tells that thread to let go.
    std::atomic<bool> held{false}, release{false};
    std::thread frame([&] {
        screen.Lock();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // While the frame holds the lock no technique is set.
        for (const std::string& call : PlatformD3DTrace()) EXPECT_EQ(call.find("SetTechnique"), std::string::npos);
        EXPECT_TRUE(screen.IsLocked());
        screen.Unlock();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Done once the lock is held and before the effect is loaded, so the trace that the frame
    // thread examines comes from this AddFx alone.
    PlatformD3DClearTrace();
    // A third thread is needed because this one blocks inside AddFx until the lock is free and
    // could not set release itself.
    std::thread opener([&] {
        // Gives AddFx time to compile and arrive at the lock. On a slow machine the test still
        // passes; it just proves less.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    CResource_Fx* fx = g_pcDeviceResources->AddFx("FX\\Simple.fx");
    frame.join();
    opener.join();
    // The screen is a local object, so the global pointer must not outlive it.
    g_pcLoadScreen = nullptr;
    // AddFx has to give back the lock that it took for choosing the technique.
    EXPECT_FALSE(screen.IsLocked());
    EXPECT_EQ(PlatformD3DTrace().back(), "Simple.fx: SetTechnique(T0)");
    EXPECT_NE(fx->GetHandle(), nullptr);
}

// A suite name ending in "DeathTest" makes googletest run it before the others, ahead of the tests
// that start threads.
class ResourceDeathTest : public ResourceTest {};

TEST_F(ResourceDeathTest, BadArgumentsAreRefusedInEveryBuild) {
    // The size is valid here, so the channel count alone causes the refusal; the next two cases
    // turn this round.
    EXPECT_DEATH(g_pcDeviceResources->AddTextureMemory(4, 4, 3, nullptr), "> Failed nChannels==4 *\n");
    EXPECT_DEATH(g_pcDeviceResources->AddTextureMemory(0, 4, 4, nullptr), "> Failed wd>0 && ht>0 *\n");
    EXPECT_DEATH(g_pcDeviceResources->AddTextureMemory(4, -1, 4, nullptr), "> Failed wd>0 && ht>0 *\n");
    // 65536 x 8193 x 4 bytes is more than an i32 counts.
    EXPECT_DEATH(g_pcDeviceResources->AddTextureMemory(65536, 8193, 4, nullptr), "> Out of memory! *\n");
    CResource_VertexBuffer* vb = g_pcDeviceResources->AddVertexBuffer(nullptr, 0, 4);
    // Takes vb out of the list. The second removal then finds no entry and ends the program with
    // an empty message after the file and line.
    g_pcDeviceResources->RemoveResource(vb);
    EXPECT_DEATH(g_pcDeviceResources->RemoveResource(vb), "cd3ddeviceresources\\.cpp:[0-9]+> *\n");
}

TEST_F(ResourceDeathTest, OutOfMemoryOnceMoreThanTheLimitIsReported) {
    // One failure more than the 50 waits cover, so the attempt after the last wait fails too and
    // its result is reported.
    for (int i = 0; i < 51; ++i) PlatformD3DForceResult("IDirect3DDevice9::CreateIndexBuffer", E_OUTOFMEMORY);
    EXPECT_DEATH(g_pcDeviceResources->AddIndexBuffer(nullptr, D3DFMT_INDEX16, 2), CheckResultPattern("hr", E_OUTOFMEMORY));
}

TEST_F(ResourceDeathTest, FailedBufferCallsQuoteTheirText) {
    // The failure is forced inside the death statement, so it exists in the child process alone
    // and cannot leak into the next case. The expected text is the failing call as written in the
    // source, odd spaces included; changing that call means changing it here.
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DVertexBuffer9::Lock", D3DERR_INVALIDCALL);
            g_pcDeviceResources->AddVertexBuffer(nullptr, 0, 4);
        },
        CheckResultPattern("handle->Lock(0,size,&dest,0 )", D3DERR_INVALIDCALL));
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DIndexBuffer9::Unlock", D3DERR_INVALIDCALL);
            g_pcDeviceResources->AddIndexBuffer(nullptr, D3DFMT_INDEX16, 4);
        },
        CheckResultPattern("handle->Unlock()", D3DERR_INVALIDCALL));
    // Just one failure is queued. If this code were waited out like E_OUTOFMEMORY, the second
    // attempt would succeed and nothing would end, so the test also shows that it is not retried.
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DDevice9::CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
            g_pcDeviceResources->AddVertexBuffer(nullptr, 0, 4);
        },
        CheckResultPattern("hr", D3DERR_OUTOFVIDEOMEMORY));
}

TEST_F(ResourceDeathTest, FailedTextureCallsQuoteTheirText) {
    // The zeros ask D3DX to take the size and the mip levels from the file; a file that cannot be
    // found comes back as D3DXERR_INVALIDDATA.
    EXPECT_DEATH(g_pcDeviceResources->AddTextureFile("missing.bmp"),
                 CheckResultPattern("D3DXCreateTextureFromFileEx( g_sDx.pD3DDevice,filename,0,0,0 ,D3DUSAGE_DYNAMIC,"
                                    "D3DFMT_UNKNOWN ,D3DPOOL_DEFAULT ,D3DX_DEFAULT,D3DX_DEFAULT,0 ,NULL,NULL ,&handle)",
                                    D3DXERR_INVALIDDATA));
    // One step of making a memory texture: the call to fail, the result it gives and the source
    // text expected in the message.
    struct SCase {
        const char* method;
        HRESULT hr;
        const char* text;
    };
    // Follows the steps of one creation: make the texture, ask for its real size, lock, unlock.
    // Each case passes the steps before its own.
    const SCase cases[] = {
        {"D3DXCreateTexture", D3DERR_OUTOFVIDEOMEMORY,
         "D3DXCreateTexture(g_sDx.pD3DDevice ,wd,ht,1,D3DUSAGE_DYNAMIC ,D3DFMT_A8R8G8B8,D3DPOOL_DEFAULT ,&handle)"},
        {"IDirect3DTexture9::GetLevelDesc", D3DERR_INVALIDCALL, "handle->GetLevelDesc(0,&desc)"},
        {"IDirect3DTexture9::LockRect", D3DERR_INVALIDCALL, "handle->LockRect(0,&lr,NULL,0)"},
        {"IDirect3DTexture9::UnlockRect", D3DERR_INVALIDCALL, "handle->UnlockRect(0)"},
    };
    // Each round ends its own child process, so one forced result doesn't affect the next round.
    for (const SCase& c : cases) {
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(c.method, c.hr);
                g_pcDeviceResources->AddTextureMemory(2, 2, 4, nullptr);
            },
            CheckResultPattern(c.text, c.hr));
    }
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DDevice9::GetBackBuffer", D3DERR_INVALIDCALL);
            g_pcDeviceResources->AddRenderTargetTexture(8, 8);
        },
        CheckResultPattern("dev->GetBackBuffer(0,0,D3DBACKBUFFER_TYPE_MONO,&sfBack)", D3DERR_INVALIDCALL));
    // Here the back buffer is obtained and the failure comes one step later, when its format is
    // read.
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("IDirect3DSurface9::GetDesc", D3DERR_INVALIDCALL);
            g_pcDeviceResources->AddRenderTargetTexture(8, 8);
        },
        CheckResultPattern("sfBack->GetDesc(&dd)", D3DERR_INVALIDCALL));
}

TEST_F(ResourceDeathTest, EffectFailuresEndTheProgram) {
    // A warning ends the program as an error does, with the compiler's text.
    SPlatformD3DXScript script;
    // Warnings are looked up by the path that the compiler receives, hence FullPath and not the
    // short name.
    script.warnings = {{FullPath("FX\\Simple.fx"), "FX\\Simple.fx(3,1): warning X3206: implicit truncation"}};
    PlatformD3DXSetScript(script);
    EXPECT_DEATH(g_pcDeviceResources->AddFx("FX\\Simple.fx"), "> FX\\\\Simple\\.fx\\(3,1\\): warning X3206: implicit truncation *\n");
    // Drops the scripted warning, so the next case fails for its missing file alone.
    PlatformD3DXReset();
    // The message names the file by its whole path.
    EXPECT_DEATH(g_pcDeviceResources->AddFx("FX\\Missing.fx"),
                 "> [^\n]*\\\\FX\\\\Missing\\.fx\\(0,0\\): error: cannot open the file *\n");
    // Starts from an empty script so that the technique is the one thing wrong. T0 is the
    // technique of Simple.fx, and marking it invalid leaves none to choose.
    script = SPlatformD3DXScript();
    script.techniqueValidity = {{"T0", false}};
    PlatformD3DXSetScript(script);
    EXPECT_DEATH(g_pcDeviceResources->AddFx("FX\\Simple.fx"), "> No valid techniques found *\n");
    // A compiler that fails without a message: the handle is checked in every build.
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("D3DXCreateEffectFromFileA", E_FAIL);
            g_pcDeviceResources->AddFx("FX\\Simple.fx");
        },
        "> Failed handle!=NULL *\n");
}

TEST_F(ResourceDeathTest, ANameTheFileSystemCannotJoinIsRefused) {
    // 4100 characters are too long even before the base folder is put in front.
    EXPECT_DEATH(g_pcDeviceResources->AddFx(std::string(4100, 'x').c_str()), "> String too long *\n");
    EXPECT_DEATH(g_pcDeviceResources->AddTextureFile(std::string(4100, 'x').c_str()), "> String too long *\n");
    // A shader's name is not joined to the file system, yet its length is checked all the same,
    // and 600 characters are already refused.
    EXPECT_DEATH(g_pcDeviceResources->AddVertexShader(std::string(600, 'x').c_str()), "> String too long *\n");
    // Popping to null leaves no current file system. It happens in the child process, so the
    // parent's stays in place for TearDown.
    EXPECT_DEATH(
        {
            CVFS::PopInstance(nullptr);
            g_pcDeviceResources->AddFx("FX\\Simple.fx");
        },
        "> Failed g_pcVFS!=NULL *\n");
}

TEST_F(ResourceDeathTest, AMissingVertexShaderShowsTheAssemblersMessage) {
    // The assembler's own text is printed first, and the failure that ends the program adds just
    // its file and line with an empty message.
    EXPECT_DEATH(g_pcDeviceResources->AddVertexShader("missing.vsh"),
                 "missing\\.vsh\\(0,0\\): error: cannot open the file.*cd3ddeviceresources\\.cpp:[0-9]+> *\n");
}

TEST_F(ResourceDeathTest, AnAssemblerFailingWithoutMessagesReportsAnEmptyMessage) {
    // The forced failure brings no error text. The report must cope with that and go straight to
    // the file and line, with nothing printed in between.
    EXPECT_DEATH(
        {
            PlatformD3DForceResult("D3DXAssembleShaderFromFileA", E_FAIL);
            g_pcDeviceResources->AddVertexShader("shader.vsh");
        },
        "\\[Console\\]\n[A-Za-z/]*cd3ddeviceresources\\.cpp:[0-9]+> *\n");
}

}  // namespace
