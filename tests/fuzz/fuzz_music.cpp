// Fuzz target: the music player, on any bytes as a music file: the filter graph renders
// it and plays it, and when it renders the engine's track plays it, loops and stops.
#include "platform/audio/dshowtest.h"
#include "platform/os/charset.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "vorn/cvfs.h"
#include "vorn/directx/cbgsounddx.h"

namespace {

// Renders and runs the file through a graph of its own; true when it rendered.
bool RenderAndRun(const char* strName) {
    void* pObject = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC, IID_IGraphBuilder, &pObject)))
        __builtin_trap();
    IGraphBuilder* pGraph = static_cast<IGraphBuilder*>(pObject);
    WCHAR ws[512];
    MultiByteToWideChar(CP_ACP, 0, strName, -1, ws, 512);
    const bool bRendered = SUCCEEDED(pGraph->RenderFile(ws, NULL));
    if (bRendered) {
        pGraph->QueryInterface(IID_IMediaSeeking, &pObject);
        IMediaSeeking* pSeeking = static_cast<IMediaSeeking*>(pObject);
        pGraph->QueryInterface(IID_IMediaControl, &pObject);
        IMediaControl* pControl = static_cast<IMediaControl*>(pObject);
        LONGLONG stop = -1, current = -1;
        pSeeking->GetStopPosition(&stop);
        pControl->Run();
        pSeeking->GetCurrentPosition(&current);
        if (stop < 0 || current < 0 || current > stop) __builtin_trap();
        pControl->Release();
        pSeeking->Release();
    }
    pGraph->Release();
    return bRendered;
}

// The engine's track of the file, which renders: it plays, loops at its stop and then
// stops, without a report.
void PlayTrack() {
    g_bFuzzReportIsFinding = true;
    g_pcVFS = new CVFS("");
    {
        CBgSoundDX music("input");
        music.Play(1);
        music.ms->SetPositions(&music.stopPos, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
        music.Update();
        music.loop = 0;
        music.ms->SetPositions(&music.stopPos, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
        music.Update();
    }
    delete g_pcVFS;
    g_pcVFS = nullptr;
    g_bFuzzReportIsFinding = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    CoInitialize(NULL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FuzzRun("input.wav", pData, nSize, [] {
        if (RenderAndRun("input.wav")) PlayTrack();
    });
    if (PlatformDShowLiveGraphs() != 0) __builtin_trap();
    return 0;
}
