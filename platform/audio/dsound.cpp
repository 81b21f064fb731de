/*
 * Simulates DirectSound devices and buffers in memory, with play positions computed from the clock
 * instead of by a mixer. A device validates descriptions and makes buffers, which enter themselves
 * in the device's set and in a global one; duplicates hold the same sample block. The DirectSound
 * methods ask a shared script for a result first, then check arguments and state, and some buffer
 * methods also record their outcome in a bounded trace. No timer ends a sound: its end is noticed
 * when Position runs, so methods settle the position before they read or change the playing state.
 */
#include "platform/audio/dsound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "platform/audio/callscript.h"
#include "platform/audio/dsoundtest.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"

const IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

// The objects pass the address of their counter to the CPlatformObject base. The counters are
// atomic because the test functions read them without taking a lock.
std::atomic<int32_t> l_nLiveDevices{0};
std::atomic<int32_t> l_nLiveBuffers{0};
CCallScript l_cScript;

// The trace of buffer calls, newest kept.
const size_t l_nMaxCalls = 4096;
// Guards l_aCalls, which buffer methods append to while the test functions copy or clear it.
std::mutex l_cCallLock;
std::deque<SDsCall> l_aCalls;

// Records the call and hands hr back, so that a method can trace and return in one statement. With
// 4096 entries held, the oldest leaves before the new one enters. The buffer pointer serves only
// as an identity: the buffer may be gone by the time the trace is read.
HRESULT Traced(const IDirectSoundBuffer* buffer, const char* call, int64_t value, HRESULT hr) {
    std::lock_guard<std::mutex> lock(l_cCallLock);
    if (l_aCalls.size() == l_nMaxCalls) l_aCalls.pop_front();
    l_aCalls.push_back({buffer, call, value, hr});
    return hr;
}

// Accepts 1 to 8 channels of 8, 16, 24 or 32 bits. The caller has to rule out a null pointer
// first.
bool ValidFormat(const WAVEFORMATEX* f) {
    if (f->wFormatTag != WAVE_FORMAT_PCM && f->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return false;
    if (f->nChannels < 1 || f->nChannels > 8) return false;
    if (f->wBitsPerSample < 8 || f->wBitsPerSample > 32 || f->wBitsPerSample % 8 != 0) return false;
    // One block is one sample for every channel: 16-bit stereo needs 2 * (16 / 8) = 4. The play
    // position advances by this value, so it has to agree with the other fields.
    if (f->nBlockAlign != f->nChannels * (f->wBitsPerSample / 8)) return false;
    return f->nSamplesPerSec >= DSBFREQUENCY_MIN && f->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// The sample memory of a buffer and its duplicates.
struct SSamples {
    // Takes ownership of the bytes, which must come from malloc because the destructor calls free.
    // Buffers hold this through a shared_ptr, so the memory lives until the last buffer that uses
    // it is destroyed.
    explicit SSamples(uint8_t* bytes, DWORD size) : pBytes(bytes), nSize(size) {}
    ~SSamples() { std::free(pBytes); }
    uint8_t* pBytes;
    DWORD nSize;
};

class CDirectSound;

// One buffer, primary or secondary. Only the sample memory is shared with duplicates; position,
// playing state, volume, pan, frequency, lock count and the lost flag belong to the single buffer.
// A primary buffer has no samples, so its size is 0, and Play, Lock and SetCurrentPosition refuse
// it.
class CSoundBuffer : public CPlatformObject<IDirectSoundBuffer> {
public:
    CSoundBuffer(CDirectSound* device, DWORD flags, const WAVEFORMATEX& format, std::shared_ptr<SSamples> samples);
    ~CSoundBuffer() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, DWORD* bytes1, LPVOID* audio2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
    HRESULT Restore() override;

    // The device is going: the buffer goes with it.
    void Orphan() { m_pDevice = nullptr; }
    void Inspect(SDsBufferState* state);
    // Puts the buffer in the lost state for a test; see Restore for how the count is used up.
    void Lose(int32_t failedRestores);

    // Not a counted reference. It turns null when the device is destroyed first, which tells the
    // destructor to leave the device's set alone.
    CDirectSound* m_pDevice;
    DWORD m_nFlags;
    WAVEFORMATEX m_sFormat;
    std::shared_ptr<SSamples> m_pSamples;
    LONG m_nVolume = 0;
    LONG m_nPan = 0;
    DWORD m_nFrequency = DSBFREQUENCY_ORIGINAL;

private:
    // The 3-D side of a secondary buffer. The parameters are only stored and handed back; they
    // change neither the position nor the volume of the buffer.
    class C3DBuffer : public CPlatformFacet<IDirectSound3DBuffer> {
    public:
        explicit C3DBuffer(IUnknown* owner) : CPlatformFacet<IDirectSound3DBuffer>(owner) {}
        HRESULT GetAllParameters(DS3DBUFFER* parameters) override;
        HRESULT SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) override;
        DS3DBUFFER m_sParameters = {sizeof(DS3DBUFFER), {0, 0, 0}, {0, 0, 0}, 360, 360, {0, 0, 1}, 0, 1.0f,
                                    1.0e9f, DS3DMODE_NORMAL};
    };
    // The listener side of a primary buffer, which likewise just keeps the position it is given.
    class CListener : public CPlatformFacet<IDirectSound3DListener> {
    public:
        explicit CListener(IUnknown* owner) : CPlatformFacet<IDirectSound3DListener>(owner) {}
        HRESULT GetPosition(D3DVECTOR* position) override;
        HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
        D3DVECTOR m_vPosition = {0, 0, 0};
    };

    bool Primary() const { return (m_nFlags & DSBCAPS_PRIMARYBUFFER) != 0; }
    DWORD Size() const { return m_pSamples ? m_pSamples->nSize : 0; }
    // DSBFREQUENCY_ORIGINAL is 0, so an unset frequency falls back to the rate of the format.
    DWORD Rate() const { return m_nFrequency ? m_nFrequency : m_sFormat.nSamplesPerSec; }
    // The play position now. A sound that does not loop stops at its end, at position 0.
    DWORD Position();
    // Counts the play position on from this one, from now.
    void StartAt(DWORD position);

    // May still be true after a sound that does not loop has run out, until the next call of
    // Position clears it. Call Position before trusting this flag.
    bool m_bPlaying = false;
    bool m_bLooping = false;
    bool m_bLost = false;
    // Restore calls still to fail: a positive count runs down to 0, a negative one stays and fails
    // them all.
    int32_t m_nFailedRestores = 0;
    int32_t m_nLocks = 0;
    DWORD m_nPosition = 0;     // while stopped, and when playing started
    uint32_t m_nStartTime = 0; // the clock when the position was m_nPosition
    C3DBuffer m_c3DBuffer{this};
    CListener m_cListener{this};
};

class CDirectSound : public CPlatformObject<IDirectSound8> {
public:
    CDirectSound() : CPlatformObject<IDirectSound8>(&l_nLiveDevices) {}
    // Deletes the remaining buffers whatever their reference counts. The set is swapped out and
    // each buffer orphaned first, because a buffer's destructor would otherwise erase itself from
    // the set while the loop walks over it.
    ~CDirectSound() override {
        std::set<CSoundBuffer*> buffers;
        buffers.swap(m_aBuffers);
        for (CSoundBuffer* b : buffers) {
            b->Orphan();
            delete b;
        }
    }
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override;
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

    // Buffers enter in their constructor and leave in their destructor, so an entry here is a live
    // buffer of this device.
    std::set<CSoundBuffer*> m_aBuffers;
};

// Every live buffer, so that the test functions refuse stale pointers.
std::mutex l_cBufferLock;
std::set<const IDirectSoundBuffer*> l_aBuffers;

// Looks the pointer up by value and does not dereference it, so a pointer to a destroyed buffer
// gives null instead of a read of freed memory. Null gives null too, as it is never in the set.
CSoundBuffer* LiveBuffer(IDirectSoundBuffer* buffer) {
    std::lock_guard<std::mutex> lock(l_cBufferLock);
    return l_aBuffers.count(buffer) ? static_cast<CSoundBuffer*>(buffer) : nullptr;
}

CSoundBuffer::CSoundBuffer(CDirectSound* device, DWORD flags, const WAVEFORMATEX& format,
                           std::shared_ptr<SSamples> samples)
    : CPlatformObject<IDirectSoundBuffer>(&l_nLiveBuffers),
      m_pDevice(device),
      m_nFlags(flags),
      m_sFormat(format),
      m_pSamples(std::move(samples)) {
    // Needs a non-null device. Both registrations are undone by the destructor.
    device->m_aBuffers.insert(this);
    std::lock_guard<std::mutex> lock(l_cBufferLock);
    l_aBuffers.insert(this);
}

CSoundBuffer::~CSoundBuffer() {
    if (m_pDevice) m_pDevice->m_aBuffers.erase(this);
    std::lock_guard<std::mutex> lock(l_cBufferLock);
    l_aBuffers.erase(this);
}

// Which interfaces exist depends on the creation flags: with DSBCAPS_CTRL3D a secondary buffer
// offers the 3-D buffer and a primary one the listener, never both. On failure the output is null.
HRESULT CSoundBuffer::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IDirectSoundBuffer)
        *object = static_cast<IDirectSoundBuffer*>(this);
    else if (iid == IID_IDirectSound3DBuffer && (m_nFlags & DSBCAPS_CTRL3D) && !Primary())
        *object = static_cast<IDirectSound3DBuffer*>(&m_c3DBuffer);
    else if (iid == IID_IDirectSound3DListener && (m_nFlags & DSBCAPS_CTRL3D) && Primary())
        *object = static_cast<IDirectSound3DListener*>(&m_cListener);
    else
        return E_NOINTERFACE;
    // The reference is taken on the buffer itself, whichever interface was handed out.
    AddRef();
    return S_OK;
}

// Works out the position from the time since StartAt, and is also where a finished sound becomes
// stopped. At 22050 Hz with 2-byte blocks, 500 ms are 500 * 22050 * 2 / 1000 = 22050 bytes. In a
// buffer of 20000 bytes a looping sound is then at 2050, while one that does not loop has ended
// and is back at 0.
DWORD CSoundBuffer::Position() {
    if (!m_bPlaying) return m_nPosition;
    // The difference is cut to 32 bits, so it stays right when the millisecond clock wraps: from
    // 0xFFFFFFF0 to 0x10 it gives 32. It is held in 64 bits so that the product below does not
    // overflow.
    const uint64_t elapsed = static_cast<uint32_t>(PlatformTimeGetTime() - m_nStartTime);
    const uint64_t position = m_nPosition + elapsed * Rate() * m_sFormat.nBlockAlign / 1000u;
    // Size is not 0 here, since Play refuses the primary buffer and a secondary one has at least
    // DSBSIZE_MIN bytes.
    if (m_bLooping) return static_cast<DWORD>(position % Size());
    if (position < Size()) return static_cast<DWORD>(position);
    m_bPlaying = false;
    m_nPosition = 0;
    return 0;
}

// Position and start time must change together, because Position adds the elapsed time to
// m_nPosition. A caller that wants to go on from the present place passes Position(), which is
// evaluated before either field changes.
void CSoundBuffer::StartAt(DWORD position) {
    m_nPosition = position;
    m_nStartTime = PlatformTimeGetTime();
}

// Each method first counts its call in the script: a scripted failure is returned
// with no effect, a scripted success code is returned after the work.
#define PLATFORM_DS_SCRIPTED(call)     \
    HRESULT hr = l_cScript.Next(call); \
    if (FAILED(hr)) return hr

// The same for the calls of the buffer trace: a scripted failure is a call too, and the
// trace shows it with its result.
#define PLATFORM_DS_SCRIPTED_TRACED(call, value) \
    HRESULT hr = l_cScript.Next(call);           \
    if (FAILED(hr)) return Traced(this, call, (value), hr)

HRESULT CSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    // The macro declares hr, which the method returns at its end so that a scripted success code
    // reaches the caller.
    PLATFORM_DS_SCRIPTED("GetCurrentPosition");
    if (!play && !write) return DSERR_INVALIDPARAM;
    const DWORD position = Position();
    if (play) *play = position;
    if (write) *write = position;
    return hr;
}

HRESULT CSoundBuffer::GetVolume(LONG* volume) {
    PLATFORM_DS_SCRIPTED("GetVolume");
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(m_nFlags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = m_nVolume;
    return hr;
}

HRESULT CSoundBuffer::GetPan(LONG* pan) {
    PLATFORM_DS_SCRIPTED("GetPan");
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(m_nFlags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = m_nPan;
    return hr;
}

HRESULT CSoundBuffer::GetFrequency(DWORD* frequency) {
    PLATFORM_DS_SCRIPTED("GetFrequency");
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(m_nFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    *frequency = Rate();
    return hr;
}

HRESULT CSoundBuffer::GetStatus(DWORD* status) {
    PLATFORM_DS_SCRIPTED("GetStatus");
    if (!status) return DSERR_INVALIDPARAM;
    // Called for its side effect: a sound that has run out is marked as stopped before the flags
    // are read.
    Position();
    *status = 0;
    if (m_bPlaying) *status |= DSBSTATUS_PLAYING | (m_bLooping ? DSBSTATUS_LOOPING : 0);
    if (m_bLost) *status |= DSBSTATUS_BUFFERLOST;
    return hr;
}

HRESULT CSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* audio1, DWORD* bytes1, LPVOID* audio2,
                           DWORD* bytes2, DWORD flags) {
    // Hands out pointers straight into the sample memory, so what the caller writes is visible at
    // once in this buffer and its duplicates. Unlock has nothing to copy and only lowers the
    // count.
    PLATFORM_DS_SCRIPTED("Lock");
    if (!audio1 || !bytes1 || (audio2 && !bytes2)) return DSERR_INVALIDPARAM;
    // The headless device has no primary mix to write into.
    if (Primary()) return DSERR_INVALIDCALL;
    if (m_bLost) return DSERR_BUFFERLOST;
    // The flags replace the caller's arguments before the range check, so an offset or size that
    // is overridden may hold anything.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = Position();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = Size();
    if (bytes == 0 || bytes > Size() || offset >= Size()) return DSERR_INVALIDPARAM;
    // The part up to the end of the buffer. With 1000 bytes, offset 900 and 300 requested, the
    // first part is 100 bytes at 900 and the second 200 bytes from the start. Without audio2 the
    // caller gets just the first 100.
    const DWORD first = std::min(bytes, Size() - offset);
    *audio1 = m_pSamples->pBytes + offset;
    *bytes1 = first;
    if (audio2) {
        *audio2 = bytes > first ? m_pSamples->pBytes : nullptr;
        *bytes2 = bytes - first;
    }
    ++m_nLocks;
    return hr;
}

HRESULT CSoundBuffer::Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) {
    PLATFORM_DS_SCRIPTED("Unlock");
    const uint8_t* begin = m_pSamples ? m_pSamples->pBytes : nullptr;
    const uint8_t* end = begin + Size();
    const uint8_t* a = static_cast<const uint8_t*>(audio1);
    // The first part must lie inside the sample memory, and a second part must begin at its start,
    // as Lock hands it out. The ranges are not matched to a particular lock; only the number of
    // open locks is kept.
    if (m_nLocks == 0 || !a || a < begin || a > end || bytes1 > static_cast<size_t>(end - a) ||
        (audio2 && (audio2 != begin || bytes2 > Size())))
        return DSERR_INVALIDPARAM;
    --m_nLocks;
    return hr;
}

HRESULT CSoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    PLATFORM_DS_SCRIPTED_TRACED("Play", flags);
    // A priority has a meaning only for buffers whose voice is allocated at play time, so others
    // must pass 0.
    if (reserved != 0 || (priority != 0 && !(m_nFlags & DSBCAPS_LOCDEFER)))
        return Traced(this, "Play", flags, DSERR_INVALIDPARAM);
    // The headless device has no primary mix to play.
    if (Primary()) return Traced(this, "Play", flags, DSERR_INVALIDCALL);
    if (m_bLost) return Traced(this, "Play", flags, DSERR_BUFFERLOST);
    // A buffer that plays already goes on from where it is, with the new flags.
    StartAt(Position());
    // The position was settled above under the old looping flag. A sound that had run out was put
    // back to 0 there, so it plays again from its start.
    m_bPlaying = true;
    m_bLooping = (flags & DSBPLAY_LOOPING) != 0;
    return Traced(this, "Play", flags, hr);
}

HRESULT CSoundBuffer::SetCurrentPosition(DWORD position) {
    PLATFORM_DS_SCRIPTED_TRACED("SetCurrentPosition", position);
    if (Primary()) return Traced(this, "SetCurrentPosition", position, DSERR_INVALIDCALL);
    if (position >= Size()) return Traced(this, "SetCurrentPosition", position, DSERR_INVALIDPARAM);
    // Settles the old run first. Without this, a sound that had already ended but was not yet
    // noticed would get a new start time and seem to play on from the new position.
    Position();
    StartAt(position);
    return Traced(this, "SetCurrentPosition", position, hr);
}

HRESULT CSoundBuffer::SetFormat(LPCWAVEFORMATEX format) {
    PLATFORM_DS_SCRIPTED("SetFormat");
    if (!format) return DSERR_INVALIDPARAM;
    if (!Primary()) return DSERR_INVALIDCALL;
    if (!ValidFormat(format)) return DSERR_BADFORMAT;
    // Only the base record is copied, so cbSize is cleared: no extra format bytes follow the copy.
    m_sFormat = *format;
    m_sFormat.cbSize = 0;
    return hr;
}

HRESULT CSoundBuffer::SetVolume(LONG volume) {
    PLATFORM_DS_SCRIPTED_TRACED("SetVolume", volume);
    if (!(m_nFlags & DSBCAPS_CTRLVOLUME)) return Traced(this, "SetVolume", volume, DSERR_CONTROLUNAVAIL);
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return Traced(this, "SetVolume", volume, DSERR_INVALIDPARAM);
    m_nVolume = volume;
    return Traced(this, "SetVolume", volume, hr);
}

HRESULT CSoundBuffer::SetPan(LONG pan) {
    PLATFORM_DS_SCRIPTED_TRACED("SetPan", pan);
    if (!(m_nFlags & DSBCAPS_CTRLPAN)) return Traced(this, "SetPan", pan, DSERR_CONTROLUNAVAIL);
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return Traced(this, "SetPan", pan, DSERR_INVALIDPARAM);
    m_nPan = pan;
    return Traced(this, "SetPan", pan, hr);
}

HRESULT CSoundBuffer::SetFrequency(DWORD frequency) {
    PLATFORM_DS_SCRIPTED_TRACED("SetFrequency", frequency);
    if (!(m_nFlags & DSBCAPS_CTRLFREQUENCY)) return Traced(this, "SetFrequency", frequency, DSERR_CONTROLUNAVAIL);
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return Traced(this, "SetFrequency", frequency, DSERR_INVALIDPARAM);
    // The position so far ran at the old rate.
    StartAt(Position());
    // Must come after the restart above, since Position computes with the current rate. Changed
    // first, the time already played would be counted at the new rate and the position would jump.
    m_nFrequency = frequency;
    return Traced(this, "SetFrequency", frequency, hr);
}

HRESULT CSoundBuffer::Stop() {
    PLATFORM_DS_SCRIPTED_TRACED("Stop", 0);
    // The position has to be read while the buffer still counts as playing; afterwards Position
    // would return the old starting point.
    m_nPosition = Position();
    m_bPlaying = false;
    return Traced(this, "Stop", 0, hr);
}

// On a buffer that is not lost this does nothing and succeeds. With a count of 2, two calls fail
// and the third restores; a negative count is never lowered, so each call fails.
HRESULT CSoundBuffer::Restore() {
    PLATFORM_DS_SCRIPTED("Restore");
    if (!m_bLost) return hr;
    if (m_nFailedRestores != 0) {
        if (m_nFailedRestores > 0) --m_nFailedRestores;
        return DSERR_BUFFERLOST;
    }
    m_bLost = false;
    m_nPosition = 0;
    // Overwrites the old samples with the fresh byte, so a caller that forgets to refill the
    // buffer can be detected. The memory is shared, so duplicates see the change as well.
    if (m_pSamples) std::memset(m_pSamples->pBytes, PLATFORM_DS_FRESH_BYTE, m_pSamples->nSize);
    return hr;
}

void CSoundBuffer::Inspect(SDsBufferState* state) {
    // Read first, because it may clear m_bPlaying, which is reported further down.
    state->nPosition = Position();
    state->nFlags = m_nFlags;
    state->bPrimary = Primary();
    state->sFormat = m_sFormat;
    state->nSize = Size();
    state->pBytes = m_pSamples ? m_pSamples->pBytes : nullptr;
    state->bPlaying = m_bPlaying;
    state->bLooping = m_bPlaying && m_bLooping;
    state->bLost = m_bLost;
    state->nVolume = m_nVolume;
    state->nPan = m_nPan;
    // The value as set, which may be 0, while GetFrequency reports the effective rate.
    state->nFrequency = m_nFrequency;
    state->nLocks = m_nLocks;
}

void CSoundBuffer::Lose(int32_t failedRestores) {
    // Keeps the position reached before playing stops. Restore later puts it back to 0.
    m_nPosition = Position();
    m_bPlaying = false;
    m_bLost = true;
    m_nFailedRestores = failedRestores;
}

HRESULT CSoundBuffer::C3DBuffer::GetAllParameters(DS3DBUFFER* parameters) {
    PLATFORM_DS_SCRIPTED("GetAllParameters");
    if (!parameters || parameters->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    *parameters = m_sParameters;
    return hr;
}

HRESULT CSoundBuffer::C3DBuffer::SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) {
    PLATFORM_DS_SCRIPTED("SetAllParameters");
    // The size field must match the record exactly, and the mode and apply values must be known
    // ones. Immediate and deferred settings are both stored at once.
    if (!parameters || parameters->dwSize != sizeof(DS3DBUFFER) || apply > DS3D_DEFERRED ||
        parameters->dwMode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    m_sParameters = *parameters;
    return hr;
}

HRESULT CSoundBuffer::CListener::GetPosition(D3DVECTOR* position) {
    PLATFORM_DS_SCRIPTED("GetPosition");
    if (!position) return DSERR_INVALIDPARAM;
    *position = m_vPosition;
    return hr;
}

HRESULT CSoundBuffer::CListener::SetPosition(float x, float y, float z, DWORD apply) {
    PLATFORM_DS_SCRIPTED("SetPosition");
    if (apply > DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    m_vPosition = {x, y, z};
    return hr;
}

HRESULT CDirectSound::CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) {
    PLATFORM_DS_SCRIPTED("CreateSoundBuffer");
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    // Both record sizes are accepted; the 3-D algorithm, which the shorter one lacks, is not read
    // here.
    if (!description || (description->dwSize != DSBUFFERDESC_SIZE && description->dwSize != DSBUFFERDESC1_SIZE) ||
        description->dwReserved != 0)
        return DSERR_INVALIDPARAM;
    const DWORD flags = description->dwFlags;
    WAVEFORMATEX format;
    DWORD size = 0;
    // The primary buffer takes neither a size nor a format from the description; its format is
    // changed later through SetFormat.
    if (flags & DSBCAPS_PRIMARYBUFFER) {
        if (description->dwBufferBytes != 0 || description->lpwfxFormat) return DSERR_INVALIDPARAM;
        // The documented start format of the primary buffer: 22 kHz, 8-bit stereo.
        format = {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
    } else {
        size = description->dwBufferBytes;
        if (size < DSBSIZE_MIN || size > DSBSIZE_MAX || !description->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!ValidFormat(description->lpwfxFormat)) return DSERR_BADFORMAT;
        format = *description->lpwfxFormat;
    }
    // Stays empty for the primary buffer, whose size is 0.
    std::shared_ptr<SSamples> samples;
    if (size > 0) {
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size));
        if (!bytes) return DSERR_OUTOFMEMORY;
        // A recognisable fill instead of zeros, so that playing or reading samples nobody wrote
        // shows up in a test.
        std::memset(bytes, PLATFORM_DS_FRESH_BYTE, size);
        samples = std::make_shared<SSamples>(bytes, size);
    }
    *buffer = new CSoundBuffer(this, flags, format, std::move(samples));
    return hr;
}

HRESULT CDirectSound::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) {
    PLATFORM_DS_SCRIPTED("DuplicateSoundBuffer");
    if (!duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // The original must be a live buffer of this very device; null, stale and foreign pointers are
    // refused before anything is read from them.
    CSoundBuffer* from = LiveBuffer(original);
    if (!from || from->m_pDevice != this) return DSERR_INVALIDPARAM;
    if (from->m_nFlags & (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLFX)) return DSERR_INVALIDCALL;
    // Passing the shared_ptr makes both buffers use one sample block. The settings below are
    // copied once and are independent from then on; the new buffer starts stopped at position 0.
    CSoundBuffer* copy = new CSoundBuffer(this, from->m_nFlags, from->m_sFormat, from->m_pSamples);
    copy->m_nVolume = from->m_nVolume;
    copy->m_nPan = from->m_nPan;
    copy->m_nFrequency = from->m_nFrequency;
    *duplicate = copy;
    return hr;
}

HRESULT CDirectSound::SetCooperativeLevel(HWND window, DWORD level) {
    PLATFORM_DS_SCRIPTED("SetCooperativeLevel");
    // Only checks its arguments; the level is not kept and has no effect on later calls.
    if (!IsWindow(window) || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    return hr;
}

}  // namespace

HRESULT DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8* sound, LPUNKNOWN outer) {
    PLATFORM_DS_SCRIPTED("DirectSoundCreate8");
    if (!sound) return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (device && *device != GUID_NULL) return DSERR_NODRIVER;
    *sound = new CDirectSound;
    return hr;
}

// Returns false for a null state too, and leaves the state untouched whenever it fails.
bool PlatformDsInspect(IDirectSoundBuffer* buffer, SDsBufferState* state) {
    CSoundBuffer* b = LiveBuffer(buffer);
    if (!b || !state) return false;
    b->Inspect(state);
    return true;
}

bool PlatformDsLoseBuffer(IDirectSoundBuffer* buffer, int32_t failedRestores) {
    CSoundBuffer* b = LiveBuffer(buffer);
    if (!b) return false;
    b->Lose(failedRestores);
    return true;
}

void PlatformDsScript(const char* call, HRESULT hr, uint32_t nth) { l_cScript.Set(call, hr, nth); }

void PlatformDsClearScript() { l_cScript.Clear(); }

// Returns a copy made under the lock, so the caller can walk through it while buffers go on
// recording.
std::vector<SDsCall> PlatformDsCalls() {
    std::lock_guard<std::mutex> lock(l_cCallLock);
    return std::vector<SDsCall>(l_aCalls.begin(), l_aCalls.end());
}

void PlatformDsClearCalls() {
    std::lock_guard<std::mutex> lock(l_cCallLock);
    l_aCalls.clear();
}

int32_t PlatformDsLiveDevices() { return l_nLiveDevices; }

int32_t PlatformDsLiveBuffers() { return l_nLiveBuffers; }
