// Background music: one wave file played through a DirectShow filter graph, looping or
// not, at the music volume.
#pragma once

#include <cstdint>

#include "platform/audio/dshow.h"

class CBgSoundDX {
public:
    // Builds the graph for "<name>.wav" (a path of the file system, no manager folder).
    explicit CBgSoundDX(const char* strName);
    ~CBgSoundDX();
    CBgSoundDX(const CBgSoundDX&) = delete;
    CBgSoundDX& operator=(const CBgSoundDX&) = delete;

    void Play(uint8_t bLoop);
    // Once a frame: at the stop position the track starts again or stops.
    void Update();
    void Stop();
    void Pause();
    void Resume();
    // Puts the music volume and balance into the track while it plays.
    void ApplyVolume();

    IGraphBuilder* graph;
    IMediaControl* mc;
    IMediaSeeking* ms;
    IBasicAudio* ba;
    int64_t stopPos;
    uint8_t loop;
    uint8_t paused;
    uint8_t playing;
};

// The music volume and balance for a level on both sides, scaled by the music master.
void SetMusicVolume(float fLevel);
