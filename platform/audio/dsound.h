// DirectSound 8: the device and its sound buffers.
//
// The headless device plays nothing, but its buffers keep their samples, status,
// position, volume, pan and frequency. The play position follows the platform clock
// (PlatformTimeGetTime) at frequency x block-alignment bytes a second, so a sound that
// does not loop stops at its end, and a looping one wraps around. Releasing the device
// frees every buffer it made, released or not.
#pragma once

#include "platform/audio/mmsystem.h"
#include "platform/os/com.h"

#define DS_OK S_OK
// Success: the buffer was made, but without the 3-D algorithm asked for.
#define DS_NO_VIRTUALIZATION PLATFORM_RESULT(0x0878000Au)
#define DSERR_CONTROLUNAVAIL PLATFORM_RESULT(0x8878001Eu)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL PLATFORM_RESULT(0x88780032u)
#define DSERR_GENERIC E_FAIL
#define DSERR_BADFORMAT PLATFORM_RESULT(0x88780064u)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_NODRIVER PLATFORM_RESULT(0x88780078u)
#define DSERR_BUFFERLOST PLATFORM_RESULT(0x88780096u)
#define DSERR_NOAGGREGATION CLASS_E_NOAGGREGATION
#define DSERR_NOINTERFACE E_NOINTERFACE

// Cooperative levels.
#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u
#define DSSCL_EXCLUSIVE 3u
#define DSSCL_WRITEPRIMARY 4u

// Buffer capabilities.
#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCHARDWARE 0x00000004u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_CTRLFX 0x00000200u
#define DSBCAPS_STICKYFOCUS 0x00004000u
#define DSBCAPS_GLOBALFOCUS 0x00008000u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000u
#define DSBCAPS_LOCDEFER 0x00040000u

#define DSBPLAY_LOOPING 0x00000001u

#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u

#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u

#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu
#define DSBFREQUENCY_ORIGINAL 0u
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 200000u
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0

#define DS3D_IMMEDIATE 0u
#define DS3D_DEFERRED 1u
#define DS3DMODE_NORMAL 0u
#define DS3DMODE_HEADRELATIVE 1u
#define DS3DMODE_DISABLE 2u

#ifndef D3DVECTOR_DEFINED
struct D3DVECTOR {
    float x;
    float y;
    float z;
};
#define D3DVECTOR_DEFINED
#endif

// The description of a new buffer. dwSize is the size the record had in the original
// 32-bit interface: DSBUFFERDESC_SIZE, or DSBUFFERDESC1_SIZE for the older record
// without the 3-D algorithm.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;
#define DSBUFFERDESC_SIZE 36u
#define DSBUFFERDESC1_SIZE 20u

struct DS3DBUFFER {
    DWORD dwSize;  // sizeof(DS3DBUFFER): 64, as in the original
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64, "DS3DBUFFER is 64 bytes");
typedef const DS3DBUFFER* LPCDS3DBUFFER;

extern const IID IID_IDirectSoundBuffer;
extern const IID IID_IDirectSound3DBuffer;
extern const IID IID_IDirectSound3DListener;
#define DS3DALG_DEFAULT GUID_NULL

class IDirectSoundBuffer : public IUnknown {
public:
    // Either cursor may be null; the write cursor is the play cursor (nothing is mixed
    // ahead).
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Locks bytes at offset; the part that runs past the end comes from the start into
    // the second pointer (when that is given).
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, DWORD* bytes1, LPVOID* audio2, DWORD* bytes2,
                         DWORD flags) = 0;
    // Plays from the position; a buffer that plays already goes on with the new flags.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // The format of the primary buffer.
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    // DSBFREQUENCY_ORIGINAL: the format's rate.
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    // Stops; the position stays.
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) = 0;
    // Gives a lost buffer new memory (its samples are gone).
    virtual HRESULT Restore() = 0;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

// The 3-D interface of a buffer made with DSBCAPS_CTRL3D.
class IDirectSound3DBuffer : public IUnknown {
public:
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) = 0;
};
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;

// The listener of a primary buffer made with DSBCAPS_CTRL3D.
class IDirectSound3DListener : public IUnknown {
public:
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
};
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;

class IDirectSound8 : public IUnknown {
public:
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) = 0;
    // A new buffer that shares the original's samples; DSERR_INVALIDCALL for a primary
    // buffer or one made with DSBCAPS_CTRLFX.
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
    // DSERR_INVALIDPARAM unless the window exists.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};
typedef IDirectSound8* LPDIRECTSOUND8;

// The default device (null or GUID_NULL); any other device: DSERR_NODRIVER.
HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* sound, LPUNKNOWN outer);
