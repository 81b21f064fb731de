// The fixture of the sound suites: a folder with a file system over it as the current
// directory, a window in g_sDx, COM started, a fake clock, a console of the case's own
// and the sound module as at program start. Afterwards nothing of the sound layers may
// be alive: no DirectSound device or buffer, no filter graph, no open mmio handle.
#pragma once

#include <string>

#include "platform/audio/dshowtest.h"
#include "platform/audio/dsoundtest.h"
#include "platform/audio/mmsystemtest.h"
#include "platform/os/com.h"
#include "platform/tracetest.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fixtures.h"
#include "tests/support/wavefiles.h"
#include "vorn/csoundmanager.h"
#include "vorn/directx/vorndx.h"

class CSoundFolderTest : public CVfsFolderTest {
protected:
    void SetUp() override {
        CVfsFolderTest::SetUp();
        SoundModuleResetForTests();
        PlatformTraceClear();
        PlatformDsClearScript();
        PlatformDShowClearScript();
        PlatformMmioResetUnknownCloses();
        m_nMmioBefore = PlatformMmioLiveHandles();
        CoInitialize(NULL);
        m_hSavedWnd = g_sDx.hWnd;
        g_sDx.hWnd = PlatformCreateTestWindow();
    }
    void TearDown() override {
        DestroyWindow(g_sDx.hWnd);
        g_sDx.hWnd = m_hSavedWnd;
        SoundModuleResetForTests();
        EXPECT_EQ(PlatformDsLiveDevices(), 0);
        EXPECT_EQ(PlatformDsLiveBuffers(), 0);
        EXPECT_EQ(PlatformDShowLiveGraphs(), 0);
        EXPECT_EQ(PlatformMmioLiveHandles(), m_nMmioBefore);
        EXPECT_EQ(PlatformMmioUnknownCloses(), 0);
        PlatformDsClearScript();
        PlatformDShowClearScript();
        CVfsFolderTest::TearDown();
    }
    // Writes a wave file under the case's folder (a name with "/" for a subfolder that
    // exists).
    void WriteWave(const std::string& name, const Bytes& bytes) { WriteFile(Path(name), bytes); }
    static SDsBufferState State(IDirectSoundBuffer* b) {
        SDsBufferState s = {};
        EXPECT_TRUE(PlatformDsInspect(b, &s));
        return s;
    }

    CScopedFakeClock m_cClock;
    CScopedConsole m_cConsole;
    HWND m_hSavedWnd = nullptr;
    int32_t m_nMmioBefore = 0;
};
