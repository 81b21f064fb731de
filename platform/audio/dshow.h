// DirectShow: the filter graph that plays a music file, with its media control, seeking
// and audio volume.
//
// The headless graph renders wave files only: it reads the file's format and data
// through mmio and plays for as long as the data lasts. The position, in 100 ns units,
// runs on the platform clock while the graph runs and stops at the stop position.
#pragma once

#include "platform/os/com.h"

#define VFW_E_NOT_FOUND PLATFORM_RESULT(0x80040216u)
#define VFW_E_UNSUPPORTED_STREAM PLATFORM_RESULT(0x80040265u)

// Position flags of IMediaSeeking::SetPositions.
#define AM_SEEKING_NoPositioning 0x0u
#define AM_SEEKING_AbsolutePositioning 0x1u
#define AM_SEEKING_RelativePositioning 0x2u
#define AM_SEEKING_PositioningBitsMask 0x3u

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaSeeking;
extern const IID IID_IBasicAudio;

class IGraphBuilder : public IUnknown {
public:
    // Builds the chain that plays the file (the play list must be null).
    // VFW_E_NOT_FOUND when it cannot be opened; VFW_E_UNSUPPORTED_STREAM when it is no
    // wave with data that plays.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Stops; the position stays.
    virtual HRESULT Stop() = 0;
};

class IMediaSeeking : public IUnknown {
public:
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    // Either position may be left alone (null or AM_SEEKING_NoPositioning); positions
    // outside 0 to the duration are refused with E_INVALIDARG.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
};

class IBasicAudio : public IUnknown {
public:
    // -10000 (silence) to 0 (full), in hundredths of a decibel.
    virtual HRESULT put_Volume(LONG volume) = 0;
    // -10000 (left) to 10000 (right).
    virtual HRESULT put_Balance(LONG balance) = 0;
};
