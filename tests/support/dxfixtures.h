// Fixtures of the DirectX-facing engine suites: g_sDx over the headless Direct3D, with
// and without a device, and the patterns of the reports those suites expect.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9script.h"
#include "tests/support/bmpwriter.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fixtures.h"
#include "tests/support/patterns.h"
#include "vorn/directx/vorndx.h"

// The pattern of the result check's report of a call failing with hr.
std::string CheckResultPattern(const std::string& call, HRESULT hr);

// The DirectX state as at program load: g_sDx zeroed, the module variables at their
// load values, the default Direct3D and D3DX scripts, no window, class or message, every
// key up and the engine clock running.
void ResetDirectXState();

// Expects no Direct3D or D3DX object alive but the effect pool, which the engine never
// releases.
void ExpectNoDirectXObject();

// The frames of a trace, when each BeginScene is closed by an EndScene before the next
// one; -1 when a frame opens inside another or is left open.
int WholeFrames(const std::vector<std::string>& trace);

// Each case starts with the DirectX state reset and a console of its own, and must leave
// no Direct3D object alive. CreateDirect3D makes g_sDx.pD3D from the script as it is
// then, and the empty adapter list.
class CDirect3DTest : public CConsoleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void CreateDirect3D();
};

// A window and a device on g_sDx from the default script, with an empty trace.
class CDeviceTest : public CDirect3DTest {
protected:
    void SetUp() override;
};

// The engine's device as the window start-up makes it, for the suites of what runs on
// it: a folder of the case's own as the current directory with a file system over it,
// sleeps that take no time on a clock the case moves, and a console of its own. Start
// runs dxInit on the machine the scripts describe then (a window that is active, the
// device, the device-resource list and the effect manager) and empties the trace; the
// end takes down whatever is left, and no Direct3D object may survive.
class CEngineTest : public CVfsFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void Start();
    // Handles every queued message; false once the quit has come.
    static bool Pump() { return dxPumpMessages(); }
    // Writes the source as an effect file of the case's folder "FX", which the effect
    // manager loads from; the folder is made when missing.
    void WriteEffect(const std::string& name, const std::string& source);

    CScopedConsole m_cConsole;
    CScopedFakeClock m_cTime{true};
};

// The engine's device with a fast-load cache and a texture manager over the case's folder
// (g_pcFastLoadCache, g_pcTexMan), both deleted at the end; WriteBmp writes an image file
// of the folder. A case changes the machine in ScriptMachine, before the device is made.
class CTextureTest : public CEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void ScriptMachine() {}
    void WriteBmp(const std::string& name, const SBmpImage& image);
};
