/*
 * Plays one wave file through a filter graph that the constructor builds, so COM must already be
 * initialised on the calling thread. Play notes the stop position, and Update compares the current
 * position with it to rewind or end the track. Volume and balance are shared by all tracks.
 */
#include "vorn/directx/cbgsounddx.h"

#include <cstdio>

#include "platform/os/charset.h"
#include "vorn/csoundmanager.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"

static int32_t l_nMusicVolume = 0;
static int32_t l_nMusicBalance = 0;

// Only stores the values; a track already playing takes them over at its next ApplyVolume.
void SetMusicVolume(float fLevel) { LevelsToVolumePan(0, fLevel, fLevel, &l_nMusicVolume, &l_nMusicBalance); }

CBgSoundDX::CBgSoundDX(const char* strName)
    : graph(NULL), mc(NULL), ms(NULL), ba(NULL), stopPos(0), loop(0), paused(0), playing(0) {
    // A cut name would play another file.
    char file[512];
    // snprintf returns the length the whole name needs: 507 characters plus ".wav" just fit, 508
    // are reported.
    const int nFile = std::snprintf(file, sizeof(file), "%s.wav", strName);
    if (nFile < 0 || static_cast<size_t>(nFile) >= sizeof(file)) FailReportHere("String too long");
    if (g_pcVFS == NULL) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    char abspath[512];
    if (!g_pcVFS->MakePath(abspath, sizeof(abspath), file)) FailReportHere("String too long");
    WCHAR ws[512];
    MultiByteToWideChar(CP_ACP, 0, abspath, -1, ws, 512);

    CheckResult(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC , IID_IGraphBuilder, (void**)&graph));
    CheckResult(graph->RenderFile(ws,NULL));
    CheckResult(graph->QueryInterface(IID_IMediaControl,(void**)&mc));
    CheckResult(graph->QueryInterface(IID_IMediaSeeking,(void**)&ms));
    CheckResult(graph->QueryInterface(IID_IBasicAudio,(void**)&ba));
}

CBgSoundDX::~CBgSoundDX() {
    if (playing) Stop();
    if (ba) ba->Release();
    ba = NULL;
    if (ms) ms->Release();
    ms = NULL;
    if (mc) mc->Release();
    mc = NULL;
    if (graph) graph->Release();
    graph = NULL;
}

void CBgSoundDX::Play(uint8_t bLoop) {
    loop = bLoop;
    CheckResult(mc->Run());
    CheckResult(ms->GetStopPosition(&stopPos));
    playing = 1;
    paused = 0;
    // Must follow the setting of playing, without which ApplyVolume returns at once.
    ApplyVolume();
}

void CBgSoundDX::Update() {
    if (!playing || paused) return;
    // A position that cannot be read is looked at again next frame.
    LONGLONG curPos = 0;
    if (FAILED(ms->GetCurrentPosition(&curPos))) return;
    if (curPos < stopPos) return;
    CheckResult(mc->Stop());
    if (loop) {
        curPos = 0;
        // The stop position is set again to the same value, so the next round ends at the same
        // place.
        CheckResult(ms->SetPositions(&curPos,AM_SEEKING_AbsolutePositioning ,&stopPos,AM_SEEKING_AbsolutePositioning));
        CheckResult(mc->Run());
    } else {
        paused = 0;
        playing = 0;
    }
}

void CBgSoundDX::Stop() {
    if (!playing) return;
    CheckResult(mc->Stop());
    paused = 0;
    playing = 0;
}

void CBgSoundDX::Pause() {
    if (!playing) return;
    if (!paused) CheckResult(mc->Pause());
    paused = 1;
}

void CBgSoundDX::Resume() {
    // Pause sets this flag only while playing and Stop clears it, so Resume cannot start a stopped
    // track.
    if (!paused) return;
    CheckResult(mc->Run());
    paused = 0;
}

void CBgSoundDX::ApplyVolume() {
    if (!playing) return;
    ba->put_Volume(l_nMusicVolume);
    ba->put_Balance(l_nMusicBalance);
}
