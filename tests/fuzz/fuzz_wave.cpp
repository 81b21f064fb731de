// Fuzz target: the wave reader and the DirectSound layer, on any bytes as a wave file
// and as a wave resource: open, read to the end, make a sound, play it, lose its buffer
// and play it again.
#include "platform/audio/dsoundtest.h"
#include "platform/os/resources.h"
#include "platform/tracetest.h"
#include "platform/window/windowscript.h"
#include "tests/fuzz/fuzzharness.h"
#include "tests/support/fuzzdrivers.h"
#include "vorn/directx/dsutil.h"

namespace {

CSoundManDX* s_pMan = nullptr;
const char* const s_strResource = "fuzz-resource.wav";

void ReadToTheEnd(const char* strName) {
    CWavFileDX wave;
    if (FAILED(wave.Open(strName, nullptr, WAVEFILE_READ))) return;
    uint8_t part[1000];
    uint32_t nRead = 0;
    uint32_t nTotal = 0;
    while (SUCCEEDED(wave.Read(part, sizeof(part), &nRead)) && nRead > 0) nTotal += nRead;
    if (nTotal != wave.GetSize()) __builtin_trap();
    wave.ResetFile();
    wave.Close();
}

void PlayAndLose(const char* strName) {
    CSoundDX* pSound = nullptr;
    if (FAILED(s_pMan->Create(&pSound, strName, DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY,
                              GUID_NULL, 3)))
        return;
    pSound->Play(0, 0, -100, 48000, 100);
    PlatformDsLoseBuffer(pSound->BufferAt(1), 0);
    pSound->Play(0, DSBPLAY_LOOPING, 0, -1, 0);
    pSound->Play(0, 0, 0, 48000, 0);
    pSound->IsPlaying();
    pSound->Stop();
    // The device lives on over the inputs, so the sound's buffers go now.
    for (uint32_t i = 0; i < pSound->m_nBuffers; ++i) pSound->BufferAt(i)->Release();
    delete pSound;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzHarnessInit();
    s_pMan = new CSoundManDX;
    if (FAILED(s_pMan->Initialize(PlatformCreateTestWindow(), DSSCL_PRIORITY))) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    FuzzRun("input.wav", pData, nSize, [pData, nSize] {
        // The layer reports nothing: a report is a finding.
        g_bFuzzReportIsFinding = true;
        ReadToTheEnd("input.wav");
        PlayAndLose("input.wav");
        PlatformAddResource(s_strResource, "WAVE", pData, nSize);
        ReadToTheEnd(s_strResource);
        PlayAndLose(s_strResource);
        PlatformRemoveResource(s_strResource, "WAVE");
        g_bFuzzReportIsFinding = false;
    });
    PlatformTraceClear();
    PlatformDsClearCalls();
    if (PlatformDsLiveBuffers() != 0) __builtin_trap();
    return 0;
}
