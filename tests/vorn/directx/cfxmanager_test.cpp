// The effect manager: one counted entry per effect name, its resource freed with the
// last reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx/d3dx9script.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/effectwriter.h"
#include "vorn/directx/cd3ddeviceresources.h"
#include "vorn/directx/cfxmanager.h"

namespace {

typedef std::vector<std::string> Trace;

// Each test gets a started engine and two effect files on disk, and judges the manager by three
// measures: its own entry count, the device's resource count and the calls in the platform trace.
class FxManagerTest : public CEngineTest {
protected:
    void SetUp() override {
        CEngineTest::SetUp();
        Start();
        WriteEffect("Simple.fx", FxSource(FxEngineEffect(FX_SIMPLE)));
        WriteEffect("Tex1.fx", FxSource(FxEngineEffect(FX_TEX1)));
        // Cleared last, so whatever the engine compiled while starting does not count in
        // Compiled().
        PlatformD3DClearTrace();
    }
    static uint32_t Resources() { return g_pcDeviceResources->m_pResources->Count(); }
    // The effects compiled since the trace was last cleared.
    static int Compiled() {
        int n = 0;
        // With a start position of 0, rfind matches only at the beginning of the call, so this is
        // a prefix test whose result adds 0 or 1.
        for (const std::string& call : PlatformD3DTrace()) n += call.rfind("D3DXCreateEffectFromFileA(", 0) == 0;
        return n;
    }
};

TEST_F(FxManagerTest, ANameInAnyCaseSharesOneEntryAndOneResource) {
    CFx* fx = g_pcFxMan->LoadFx("Simple.fx");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->m_nRefCount, 1);
    EXPECT_EQ(g_pcFxMan->LoadFx("SIMPLE.fx"), fx);
    EXPECT_EQ(fx->m_nRefCount, 2);
    EXPECT_EQ(Compiled(), 1);
    EXPECT_EQ(Resources(), 1u);
    EXPECT_EQ(g_pcFxMan->m_Effects->Count(), 1u);
    // The effect from the manager's folder, read through the handle of the moment.
    EXPECT_EQ(fx->GetHandle(), fx->m_pResource->GetHandle());
    SPlatformD3DXEffectInfo info;
    ASSERT_TRUE(PlatformD3DXInspectEffect(fx->GetHandle(), &info));
    // "\FX\" is 4 characters and "Simple.fx" 9, hence the 13. The path keeps the spelling of the
    // first load, not of the second.
    EXPECT_EQ(info.path.substr(info.path.size() - 13), "\\FX\\Simple.fx");
    g_pcDeviceResources->OnLostDevice();
    EXPECT_EQ(fx->GetHandle(), nullptr);
    g_pcDeviceResources->OnResetDevice();
    EXPECT_NE(fx->GetHandle(), nullptr);

    CFx* other = g_pcFxMan->LoadFx("Tex1.fx");
    EXPECT_NE(other, fx);
    EXPECT_EQ(Resources(), 2u);
}

TEST_F(FxManagerTest, TheLastReleaseFreesTheEffectAndALaterLoadCompilesAgain) {
    CFx* fx = g_pcFxMan->LoadFx("Simple.fx");
    g_pcFxMan->LoadFx("Simple.fx");
    // Two loads left the count at 2, so this release only lowers it and fx may still be read.
    // After the next release it may not.
    g_pcFxMan->ReleaseFx(fx);
    EXPECT_EQ(fx->m_nRefCount, 1);
    EXPECT_EQ(Resources(), 1u);
    g_pcFxMan->ReleaseFx(fx);
    EXPECT_EQ(Resources(), 0u);
    EXPECT_EQ(g_pcFxMan->m_Effects->Count(), 0u);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECT), 0);
    g_pcFxMan->LoadFx("Simple.fx");
    // One compile for the first load and one for the reload; the second load shared the entry.
    EXPECT_EQ(Compiled(), 2);
}

TEST_F(FxManagerTest, TheDestructorReleasesEachEntryAsOftenAsItIsHeld) {
    for (int i = 0; i < 3; ++i) g_pcFxMan->LoadFx("Simple.fx");
    g_pcFxMan->LoadFx("Tex1.fx");
    // An entry whose count a caller set to 0 goes too.
    g_pcFxMan->LoadFx("Simple.fx")->m_nRefCount = 0;
    delete g_pcFxMan;
    // Otherwise the global would still point at the deleted manager when the fixture is torn down.
    g_pcFxMan = nullptr;
    EXPECT_EQ(Resources(), 0u);
    EXPECT_EQ(PlatformD3DLiveCount(PLATFORM_D3DX_EFFECT), 0);
}

TEST_F(FxManagerTest, ReleasingWhatIsNotHeld) {
    CFx* fx = g_pcFxMan->LoadFx("Simple.fx");
    g_pcFxMan->ReleaseFx(fx);
    // An object the manager never handed out. Its own count is 1, so a positive count does not
    // prove that the manager holds it.
    CFx stranger;
#if VORN_ASSERTS
    // The death checks run in a child process, so this process's manager is unchanged for the
    // resource check at the end.
    EXPECT_DEATH(g_pcFxMan->ReleaseFx(fx), "> Failed pFx->m_nRefCount>0 *\n");
    EXPECT_DEATH(g_pcFxMan->ReleaseFx(nullptr), "> Failed pFx->m_nRefCount>0 *\n");
    EXPECT_DEATH(g_pcFxMan->ReleaseFx(&stranger), "> Failed pFx->m_nRefCount>0 *\n");
#else
    // The release build leaves alone what it does not hold, and reads nothing freed.
    g_pcFxMan->ReleaseFx(fx);
    g_pcFxMan->ReleaseFx(nullptr);
    g_pcFxMan->ReleaseFx(&stranger);
    EXPECT_EQ(stranger.m_nRefCount, 1);
#endif
    EXPECT_EQ(Resources(), 0u);
}

TEST_F(FxManagerTest, ANameTooLongForThePathIsRefused) {
    // Outside the assertion switch: both builds must stop on 600 characters.
    EXPECT_DEATH(g_pcFxMan->LoadFx(std::string(600, 'a').c_str()), "> String too long *\n");
}

}  // namespace
