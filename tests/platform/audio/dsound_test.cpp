/*
 * Checks the DirectSound layer call by call: which arguments it refuses, how a playing buffer
 * moves with time, and what becomes of locks, lost buffers, duplicates and references. The fixture
 * gives each test a device with its cooperative level set, and a fake clock that moves only when
 * told to, so play positions can be compared exactly. Tests make buffers with Create, act on them
 * through the public interface and look inside with State, which does not go through the
 * interface. Scripts and the call trace are shared by the process, so SetUp clears both.
 */
#include "platform/audio/dsound.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/dsoundtest.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"
#include "tests/support/fakeclock.h"

namespace {

// 48000 samples of 2 bytes are 96000 bytes a second, or 96 bytes for each millisecond of the fake
// clock. The positions expected below follow from this.
const WAVEFORMATEX kMono16 = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};

// A device on a fake clock; each case must leave no device or buffer alive.
class DirectSoundTest : public testing::Test {
protected:
    // The window is made before the device because SetCooperativeLevel accepts only a window that
    // exists.
    void SetUp() override {
        PlatformDsClearScript();
        PlatformDsClearCalls();
        m_hWnd = PlatformCreateTestWindow();
        ASSERT_EQ(DirectSoundCreate8(NULL, &m_pDS, NULL), DS_OK);
        ASSERT_EQ(m_pDS->SetCooperativeLevel(m_hWnd, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        // Null when the test has released the device itself.
        if (m_pDS) m_pDS->Release();
        DestroyWindow(m_hWnd);
        EXPECT_EQ(PlatformDsLiveDevices(), 0);
        EXPECT_EQ(PlatformDsLiveBuffers(), 0);
        PlatformDsClearScript();
    }
    DSBUFFERDESC Description(DWORD flags, DWORD bytes, const WAVEFORMATEX* format = &kMono16) {
        // The description holds only a pointer to the format, so the format is kept in the fixture
        // to outlive this call. A second call overwrites it, and with it the format of any
        // description made earlier.
        m_sFormat = *format;
        DSBUFFERDESC d = {DSBUFFERDESC_SIZE, flags, bytes, 0, &m_sFormat, GUID_NULL};
        return d;
    }
    // The caller owns the one reference returned. On a failure the test goes on with a null
    // pointer.
    IDirectSoundBuffer* Create(DWORD flags, DWORD bytes) {
        const DSBUFFERDESC d = Description(flags, bytes);
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(m_pDS->CreateSoundBuffer(&d, &b, NULL), DS_OK);
        return b;
    }
    SDsBufferState State(IDirectSoundBuffer* b) {
        SDsBufferState s = {};
        EXPECT_TRUE(PlatformDsInspect(b, &s));
        return s;
    }
    DWORD Status(IDirectSoundBuffer* b) {
        // A value that no test expects, so that a failed call does not look like the 0 of a
        // stopped buffer.
        DWORD status = 0xFFFF;
        EXPECT_EQ(b->GetStatus(&status), DS_OK);
        return status;
    }

    CScopedFakeClock m_cClock;
    IDirectSound8* m_pDS = nullptr;
    WAVEFORMATEX m_sFormat;
    HWND m_hWnd = nullptr;
};

TEST_F(DirectSoundTest, DeviceCreationAndCooperativeLevel) {
    IDirectSound8* other = nullptr;
    // An identifier that belongs to no device, unlike NULL, which means the default one.
    const GUID device = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DirectSoundCreate8(&device, &other, NULL), DSERR_NODRIVER);
    EXPECT_EQ(DirectSoundCreate8(&GUID_NULL, &other, reinterpret_cast<IUnknown*>(m_pDS)), DSERR_NOAGGREGATION);
    EXPECT_EQ(DirectSoundCreate8(NULL, NULL, NULL), DSERR_INVALIDPARAM);
    EXPECT_EQ(other, nullptr);
    // The refused creations left nothing behind: only the fixture's device is alive.
    EXPECT_EQ(PlatformDsLiveDevices(), 1);

    EXPECT_EQ(m_pDS->SetCooperativeLevel(NULL, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    // The levels run from 1 to 4, so 0 and 5 are the nearest values outside.
    EXPECT_EQ(m_pDS->SetCooperativeLevel(m_hWnd, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(m_pDS->SetCooperativeLevel(m_hWnd, 5), DSERR_INVALIDPARAM);
    EXPECT_EQ(m_pDS->SetCooperativeLevel(m_hWnd, DSSCL_NORMAL), DS_OK);
    // Only a window that exists.
    HWND gone = PlatformCreateTestWindow();
    DestroyWindow(gone);
    EXPECT_EQ(m_pDS->SetCooperativeLevel(gone, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, BufferDescriptionsAndFormatsThatAreRefused) {
    struct SCase {
        const char* strName;
        DWORD nSize, nFlags, nBytes;
        WAVEFORMATEX sFormat;
        HRESULT hr;
    };
    // A case meant to fail on its format has one thing wrong and the other fields in agreement
    // with it. With 9 channels of 16 bits, for example, the block is 18 bytes and the rate 48000 x
    // 18 = 864000, so only the channel count can be the reason. "wrong alignment" gives a block of
    // 2 bytes where two 16-bit channels need 4. Limits are tested on both sides, such as 200000
    // and 200001 Hz.
    const SCase cases[] = {
        {"record of 20 bytes", DSBUFFERDESC1_SIZE, 0, 4, kMono16, DS_OK},
        {"record of 64 bytes", 64, 0, 4, kMono16, DSERR_INVALIDPARAM},
        {"3 bytes", DSBUFFERDESC_SIZE, 0, 3, kMono16, DSERR_INVALIDPARAM},
        {"largest", DSBUFFERDESC_SIZE, 0, DSBSIZE_MAX, kMono16, DS_OK},
        {"one more", DSBUFFERDESC_SIZE, 0, DSBSIZE_MAX + 1, kMono16, DSERR_INVALIDPARAM},
        {"tag 2", DSBUFFERDESC_SIZE, 0, 4, {2, 1, 48000, 96000, 2, 16, 0}, DSERR_BADFORMAT},
        {"extensible", DSBUFFERDESC_SIZE, 0, 6, {0xFFFE, 2, 8000, 48000, 6, 24, 22}, DS_OK},
        {"9 channels", DSBUFFERDESC_SIZE, 0, 4, {1, 9, 48000, 864000, 18, 16, 0}, DSERR_BADFORMAT},
        {"0 channels", DSBUFFERDESC_SIZE, 0, 4, {1, 0, 48000, 0, 0, 16, 0}, DSERR_BADFORMAT},
        {"12 bits", DSBUFFERDESC_SIZE, 0, 4, {1, 1, 48000, 96000, 2, 12, 0}, DSERR_BADFORMAT},
        {"40 bits", DSBUFFERDESC_SIZE, 0, 5, {1, 1, 48000, 240000, 5, 40, 0}, DSERR_BADFORMAT},
        {"8 bits", DSBUFFERDESC_SIZE, 0, 4, {1, 1, 8000, 8000, 1, 8, 0}, DS_OK},
        {"wrong alignment", DSBUFFERDESC_SIZE, 0, 4, {1, 2, 48000, 96000, 2, 16, 0}, DSERR_BADFORMAT},
        {"99 Hz", DSBUFFERDESC_SIZE, 0, 4, {1, 1, 99, 198, 2, 16, 0}, DSERR_BADFORMAT},
        {"200000 Hz", DSBUFFERDESC_SIZE, 0, 4, {1, 1, 200000, 400000, 2, 16, 0}, DS_OK},
        {"200001 Hz", DSBUFFERDESC_SIZE, 0, 4, {1, 1, 200001, 400002, 2, 16, 0}, DSERR_BADFORMAT},
        {"primary with bytes", DSBUFFERDESC_SIZE, DSBCAPS_PRIMARYBUFFER, 4, kMono16, DSERR_INVALIDPARAM},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strName);
        DSBUFFERDESC d = Description(c.nFlags, c.nBytes, &c.sFormat);
        // Set after Description, which fills in the full size, so that a case can claim another
        // record size.
        d.dwSize = c.nSize;
        // Starts as a non-null pointer that is no buffer, so a refused creation must itself set it
        // to null to pass the check below.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(&d);
        EXPECT_EQ(m_pDS->CreateSoundBuffer(&d, &b, NULL), c.hr);
        EXPECT_EQ(b != nullptr, c.hr == DS_OK);
        // Released within the loop, so that the buffer of the largest size does not stay allocated
        // during the cases that follow.
        if (b) b->Release();
    }
    DSBUFFERDESC d = Description(0, 4);
    // A buffer that is not the primary one needs a format.
    d.lpwfxFormat = nullptr;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&d, &b, NULL), DSERR_INVALIDPARAM);
    EXPECT_EQ(m_pDS->CreateSoundBuffer(NULL, &b, NULL), DSERR_INVALIDPARAM);
    EXPECT_EQ(PlatformDsLiveBuffers(), 0);
}

TEST_F(DirectSoundTest, FreshBufferHoldsTheMarkerAndItsControls) {
    IDirectSoundBuffer* b = Create(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, 8);
    SDsBufferState s = State(b);
    EXPECT_EQ(s.nSize, 8u);
    EXPECT_EQ(std::vector<uint8_t>(s.pBytes, s.pBytes + 8), std::vector<uint8_t>(8, PLATFORM_DS_FRESH_BYTE));
    EXPECT_EQ(Status(b), 0u);

    // For each control a value at the limit is accepted first, then values just outside are
    // refused. The getters below must return the accepted ones, which shows that a refusal changes
    // nothing.
    EXPECT_EQ(b->SetVolume(-10000), DS_OK);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10000), DS_OK);
    EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100), DS_OK);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
    LONG volume = 1, pan = 0;
    DWORD frequency = 0;
    EXPECT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(b->GetPan(&pan), DS_OK);
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(volume, -10000);
    EXPECT_EQ(pan, 10000);
    EXPECT_EQ(frequency, 100u);
    // 0 goes back to the format's rate.
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 48000u);

    // Made without control flags: the values are valid, so the refusals come from the missing
    // controls alone.
    IDirectSoundBuffer* plain = Create(0, 8);
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(48000), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetVolume(&volume), DSERR_CONTROLUNAVAIL);
    // Non-null to start with, so the null below comes from the call.
    void* face = &face;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    plain->Release();
    b->Release();
}

TEST_F(DirectSoundTest, PlayPositionFollowsTheClockAndAOneShotEndsAtZero) {
    // 4800 bytes at 48000 Hz x 2 bytes: 50 ms.
    IDirectSoundBuffer* b = Create(DSBCAPS_CTRLFREQUENCY, 4800);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    // 10 ms x 96 bytes = 960. The write position is the same as the play position in this layer.
    m_cClock.Advance(10);
    DWORD play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 960u);
    EXPECT_EQ(write, 960u);
    // 49 ms are 4704 of the 4800 bytes, so it still plays; the next millisecond reaches the end,
    // which stops it and puts the position back to 0.
    m_cClock.Advance(39);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    m_cClock.Advance(1);
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(State(b).nPosition, 0u);

    // Twice the rate: twice as fast.
    ASSERT_EQ(b->SetFrequency(96000), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // At 96000 Hz a millisecond is 192 bytes: 10 ms give 1920, and 25 ms give the full 4800.
    m_cClock.Advance(10);
    EXPECT_EQ(State(b).nPosition, 1920u);
    m_cClock.Advance(15);
    EXPECT_FALSE(State(b).bPlaying);
    b->Release();
}

TEST_F(DirectSoundTest, LoopWrapsAndPlayWhilePlayingReplacesTheFlags) {
    IDirectSoundBuffer* b = Create(0, 4800);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // 120 ms x 96 = 11520 bytes, which is twice 4800 and 1920 over.
    m_cClock.Advance(120);  // 2.4 times round
    EXPECT_EQ(State(b).nPosition, 1920u);
    EXPECT_TRUE(State(b).bPlaying);
    // Play again without looping: it goes on from where it is, and ends at the end.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(State(b).nPosition, 1920u);
    // 4800 - 1920 = 2880 bytes are left, or 30 ms: after 29 it plays, after one more it has ended.
    m_cClock.Advance(29);
    EXPECT_TRUE(State(b).bPlaying);
    m_cClock.Advance(1);
    EXPECT_FALSE(State(b).bPlaying);
    b->Release();
}

TEST_F(DirectSoundTest, StopKeepsThePositionAndPlayResumesFromIt) {
    IDirectSoundBuffer* b = Create(0, 4800);
    b->Play(0, 0, 0);
    // 20 ms give 1920 bytes. The second while stopped adds nothing, and 10 ms after the new Play
    // add 960, which makes 2880.
    m_cClock.Advance(20);
    ASSERT_EQ(b->Stop(), DS_OK);
    m_cClock.Advance(1000);
    EXPECT_EQ(State(b).nPosition, 1920u);
    b->Play(0, 0, 0);
    m_cClock.Advance(10);
    EXPECT_EQ(State(b).nPosition, 2880u);
    ASSERT_EQ(b->SetCurrentPosition(100), DS_OK);
    EXPECT_EQ(State(b).nPosition, 100u);
    // 4800 is the size of the buffer and so the first offset outside it.
    EXPECT_EQ(b->SetCurrentPosition(4800), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Play(1, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Play(0, 1, 0), DSERR_INVALIDPARAM);  // priorities need LOCDEFER

    // The trace holds the calls in order, the refused ones too: Play, Stop, Play,
    // SetCurrentPosition(100), then the three refusals. The State calls in between leave no entry.
    // The size is asserted first because the checks index up to 3.
    const std::vector<SDsCall> calls = PlatformDsCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].strCall, "Play");
    EXPECT_EQ(calls[1].strCall, "Stop");
    EXPECT_EQ(calls[3].strCall, "SetCurrentPosition");
    EXPECT_EQ(calls[3].nValue, 100);
    EXPECT_EQ(calls.back().hr, DSERR_INVALIDPARAM);
    EXPECT_EQ(calls.back().pBuffer, b);
    b->Release();
}

TEST_F(DirectSoundTest, LockCoversTheEndAndTheStart) {
    IDirectSoundBuffer* b = Create(0, 8);
    void *p1, *p2;
    DWORD n1, n2;
    // 4 bytes from offset 6 of 8 do not fit before the end: the first part is bytes 6 and 7, the
    // second bytes 0 and 1.
    ASSERT_EQ(b->Lock(6, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    const uint8_t* bytes = State(b).pBytes;
    EXPECT_EQ(p1, bytes + 6);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(p2, bytes);
    EXPECT_EQ(n2, 2u);
    EXPECT_EQ(State(b).nLocks, 1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(State(b).nLocks, 0);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM);  // nothing is locked

    // With this flag the size argument of 0 is not used and the whole buffer is locked. Such a
    // lock cannot wrap, so the second part may be NULL.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, NULL, NULL, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 8u);
    int other = 0;
    // A foreign pointer and a count larger than the buffer are refused. Neither ends the lock, so
    // the correct Unlock after them still succeeds.
    EXPECT_EQ(b->Unlock(&other, 1, NULL, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(p1, 9, NULL, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(p1, n1, NULL, 0), DS_OK);
    // Offset 8 is already outside the buffer, and 9 bytes are more than it holds.
    EXPECT_EQ(b->Lock(8, 1, &p1, &n1, NULL, NULL, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 9, &p1, &n1, NULL, NULL, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(DirectSoundTest, LostBufferRefusesUntilItsRestoresSucceed) {
    IDirectSoundBuffer* b = Create(0, 8);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // The 2 is the number of Restore calls that fail before one succeeds. Until then Play and Lock
    // are refused as well.
    ASSERT_TRUE(PlatformDsLoseBuffer(b, 2));
    EXPECT_EQ(Status(b), DSBSTATUS_BUFFERLOST);
    void* p1;
    DWORD n1;
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Lock(0, 8, &p1, &n1, NULL, NULL, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, NULL, NULL, DSBLOCK_ENTIREBUFFER), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DS_OK);
    // The loss ended the looping play and the restore does not bring it back: the caller must call
    // Play again.
    EXPECT_EQ(Status(b), 0u);
    ASSERT_EQ(b->Lock(0, 8, &p1, &n1, NULL, NULL, 0), DS_OK);
    EXPECT_EQ(static_cast<uint8_t*>(p1)[7], PLATFORM_DS_FRESH_BYTE);
    b->Unlock(p1, n1, NULL, 0);
    EXPECT_EQ(b->Restore(), DS_OK);  // nothing to restore

    ASSERT_TRUE(PlatformDsLoseBuffer(b, PLATFORM_DS_LOST_FOREVER));
    // A hundred tries stand in for a buffer that never comes back.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b->Restore(), DSERR_BUFFERLOST);
    b->Release();
    EXPECT_FALSE(PlatformDsLoseBuffer(b, 0));  // no live buffer any more
}

TEST_F(DirectSoundTest, DuplicatesShareTheSamplesButNotTheirPlay) {
    IDirectSoundBuffer* b = Create(DSBCAPS_CTRLVOLUME, 8);
    b->SetVolume(-300);
    IDirectSoundBuffer* d = nullptr;
    ASSERT_EQ(m_pDS->DuplicateSoundBuffer(b, &d), DS_OK);
    // The same address, not a copy: what is written through one buffer is heard from both. The
    // volume, by contrast, is taken over when the duplicate is made, and the play state is the
    // duplicate's own.
    EXPECT_EQ(State(d).pBytes, State(b).pBytes);
    EXPECT_EQ(State(d).nVolume, -300);
    b->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_FALSE(State(d).bPlaying);
    // The original goes first, so the lock that follows would fail if the samples belonged to it
    // alone.
    b->Release();
    // The samples live on with the duplicate.
    void* p1;
    DWORD n1;
    ASSERT_EQ(d->Lock(0, 8, &p1, &n1, NULL, NULL, 0), DS_OK);
    EXPECT_EQ(static_cast<uint8_t*>(p1)[0], PLATFORM_DS_FRESH_BYTE);
    d->Unlock(p1, n1, NULL, 0);
    d->Release();

    IDirectSoundBuffer* fx = Create(DSBCAPS_CTRLFX, 8);
    EXPECT_EQ(m_pDS->DuplicateSoundBuffer(fx, &d), DSERR_INVALIDCALL);
    // The pointer still held the released duplicate, so the failing call must have cleared it.
    EXPECT_EQ(d, nullptr);
    int other = 0;
    // The address of a local variable is no live buffer, and the layer must notice that.
    EXPECT_EQ(m_pDS->DuplicateSoundBuffer(reinterpret_cast<IDirectSoundBuffer*>(&other), &d), DSERR_INVALIDPARAM);
    fx->Release();
}

TEST_F(DirectSoundTest, ReleasingTheDeviceFreesItsBuffers) {
    Create(0, 8);
    IDirectSoundBuffer* kept = Create(0, 8);
    // A second reference does not keep the buffer: both go with the device, so neither may be
    // released or used afterwards.
    kept->AddRef();
    EXPECT_EQ(PlatformDsLiveBuffers(), 2);
    m_pDS->Release();
    // Keeps TearDown from releasing the device again.
    m_pDS = nullptr;
    EXPECT_EQ(PlatformDsLiveBuffers(), 0);
    EXPECT_EQ(PlatformDsLiveDevices(), 0);
}

TEST_F(DirectSoundTest, ScriptedResultsFallDueOnTheirCall) {
    // Two results wait for the same call name, the first for the next call and the second for the
    // third. The call between them runs normally. The first is a success code, so its buffer is
    // made; the second is a failure, so none is.
    PlatformDsScript("CreateSoundBuffer", DS_NO_VIRTUALIZATION);
    PlatformDsScript("CreateSoundBuffer", DSERR_OUTOFMEMORY, 3);
    const DSBUFFERDESC d = Description(0, 8);
    IDirectSoundBuffer* b[3] = {};
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&d, &b[0], NULL), DS_NO_VIRTUALIZATION);  // made all the same
    EXPECT_NE(b[0], nullptr);
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&d, &b[1], NULL), DS_OK);
    EXPECT_EQ(m_pDS->CreateSoundBuffer(&d, &b[2], NULL), DSERR_OUTOFMEMORY);
    EXPECT_EQ(b[2], nullptr);
    EXPECT_EQ(PlatformDsLiveBuffers(), 2);

    PlatformDsScript("Play", DSERR_INVALIDCALL);
    EXPECT_EQ(b[0]->Play(0, 0, 0), DSERR_INVALIDCALL);
    EXPECT_FALSE(State(b[0]).bPlaying);  // a scripted failure has no effect
    // A scripted result is used up by the call it falls on.
    EXPECT_EQ(b[0]->Play(0, 0, 0), DS_OK);

    // A scripted failure of a traced call is in the trace, with its value and result.
    struct STracedCase {
        const char* strCall;
        HRESULT (*pCall)(IDirectSoundBuffer*);
        int64_t nValue;
    };
    // The lambdas capture nothing, so they convert to the plain function pointers of the table.
    // The buffer they run on has no controls, and SetVolume would normally give
    // DSERR_CONTROLUNAVAIL; the scripted result must come before that check.
    const STracedCase traced[] = {
        {"Play", [](IDirectSoundBuffer* x) { return x->Play(0, 0, DSBPLAY_LOOPING); }, DSBPLAY_LOOPING},
        {"Stop", [](IDirectSoundBuffer* x) { return x->Stop(); }, 0},
        {"SetVolume", [](IDirectSoundBuffer* x) { return x->SetVolume(-200); }, -200},
        {"SetPan", [](IDirectSoundBuffer* x) { return x->SetPan(300); }, 300},
        {"SetFrequency", [](IDirectSoundBuffer* x) { return x->SetFrequency(22050); }, 22050},
        {"SetCurrentPosition", [](IDirectSoundBuffer* x) { return x->SetCurrentPosition(4); }, 4},
    };
    for (const STracedCase& c : traced) {
        SCOPED_TRACE(c.strCall);
        // Cleared for each case, so that the trace holds exactly the one call made below.
        PlatformDsClearCalls();
        PlatformDsScript(c.strCall, DSERR_INVALIDCALL);
        EXPECT_EQ(c.pCall(b[1]), DSERR_INVALIDCALL);
        const std::vector<SDsCall> calls = PlatformDsCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].pBuffer, b[1]);
        EXPECT_EQ(calls[0].strCall, c.strCall);
        EXPECT_EQ(calls[0].nValue, c.nValue);
        EXPECT_EQ(calls[0].hr, DSERR_INVALIDCALL);
    }

    PlatformDsScript("DirectSoundCreate8", DSERR_NODRIVER);
    IDirectSound8* other = nullptr;
    EXPECT_EQ(DirectSoundCreate8(NULL, &other, NULL), DSERR_NODRIVER);
    EXPECT_EQ(other, nullptr);
    b[0]->Release();
    b[1]->Release();
}

TEST_F(DirectSoundTest, ThreeDimensionalInterfacesComeWithTheControl) {
    IDirectSoundBuffer* b = Create(DSBCAPS_CTRL3D, 8);
    void* face = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &face), DS_OK);
    IDirectSound3DBuffer* b3d = static_cast<IDirectSound3DBuffer*>(face);
    DS3DBUFFER p = {};
    p.dwSize = sizeof(DS3DBUFFER);
    p.vPosition = {1, 2, 3};
    p.flMaxDistance = 50;
    EXPECT_EQ(b3d->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
    DS3DBUFFER back = {};
    back.dwSize = sizeof(DS3DBUFFER);
    EXPECT_EQ(b3d->GetAllParameters(&back), DS_OK);
    EXPECT_EQ(back.vPosition.z, 3.0f);
    EXPECT_EQ(back.flMaxDistance, 50.0f);
    // Shorter than the record, whose size is 64 bytes.
    p.dwSize = 60;
    EXPECT_EQ(b3d->SetAllParameters(&p, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // The two interfaces share one count: the buffer outlives the release of b and is freed by the
    // release of b3d.
    EXPECT_EQ(b->Release(), 1u);  // the 3-D interface holds the buffer
    EXPECT_EQ(b3d->Release(), 0u);

    // A primary buffer is described with 0 bytes and no format; it gets its format later through
    // SetFormat.
    DSBUFFERDESC d = Description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0);
    d.lpwfxFormat = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(m_pDS->CreateSoundBuffer(&d, &primary, NULL), DS_OK);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &face), DS_OK);
    IDirectSound3DListener* listener = static_cast<IDirectSound3DListener*>(face);
    EXPECT_EQ(listener->SetPosition(4, 5, 6, DS3D_IMMEDIATE), DS_OK);
    D3DVECTOR v = {};
    EXPECT_EQ(listener->GetPosition(&v), DS_OK);
    EXPECT_EQ(v.y, 5.0f);
    // The listener's reference only; the primary buffer is still held and used below.
    listener->Release();
    // The primary buffer takes a format but is neither played nor locked here.
    const WAVEFORMATEX stereo = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(primary->SetFormat(&stereo), DS_OK);
    EXPECT_EQ(State(primary).sFormat.nSamplesPerSec, 44100u);
    // Two channels of 16 bits need a block of 4 bytes, not 3.
    const WAVEFORMATEX bad = {WAVE_FORMAT_PCM, 2, 44100, 176400, 3, 16, 0};
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DSERR_INVALIDCALL);
    primary->Release();
}

}  // namespace
