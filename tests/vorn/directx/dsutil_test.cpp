/*
 * These cases drive the wave reader and writer, sounds of one or more buffers, the sound manager
 * and a streaming sound against a platform layer that can be inspected, scripted to fail and
 * stepped by a fake clock. A case writes a wave file or hands over memory, lets the manager build
 * a sound from it, plays it, and then compares results, trace texts and buffer state with worked
 * values. The fixture owns the manager and its device, while each case deletes the sounds it
 * makes. Teardown deletes the manager first, because sounds leave their buffers to the device, and
 * then counts what is still alive.
 */
#include "vorn/directx/dsutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/dsoundtest.h"
#include "platform/audio/mmsystemtest.h"
#include "platform/os/random.h"
#include "platform/os/resources.h"
#include "platform/tracetest.h"
#include "platform/window/window.h"
#include "platform/window/windowscript.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fixtures.h"
#include "tests/support/wavefiles.h"

namespace {

// Trace texts in the order they were written. Lists are compared whole, so an extra entry fails a
// case just as a missing one does.
typedef std::vector<std::string> Texts;

// The fields are format tag, channels, samples a second and bits a sample. This format takes 48000
// x 2 = 96000 bytes a second, so 96 bytes last 1 ms; the playing cases count on that.
const SWaveFormat kMono16 = {1, 1, 48000, 16};
const SWaveFormat kMono8 = {1, 1, 8000, 8};
// Play sets volume, frequency and pan, and each of them needs its control flag on the buffer.
const uint32_t kControls = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY;

// Wave files in a folder of the case's own, read by a device on a fake clock. Nothing
// may stay open or alive afterwards.
class SoundLayerTest : public CFolderTest {
protected:
    // Traces, scripts and counters belong to the platform layer and outlive a case, so they are
    // cleared before the manager is initialized. A script left over from before could otherwise
    // fail Initialize.
    void SetUp() override {
        CFolderTest::SetUp();
        PlatformTraceClear();
        PlatformDsClearScript();
        PlatformDsClearCalls();
        PlatformMmioResetUnknownCloses();
        // A baseline taken before the case opens anything; teardown compares with it instead of
        // with zero.
        m_nMmioBefore = PlatformMmioLiveHandles();
        m_hWnd = PlatformCreateTestWindow();
        m_pMan = new CSoundManDX;
        ASSERT_EQ(m_pMan->Initialize(m_hWnd, DSSCL_PRIORITY), S_OK);
    }
    void TearDown() override {
        // The manager has to go before the counts below: buffers stay alive after their sound is
        // deleted and disappear with the device.
        delete m_pMan;
        DestroyWindow(m_hWnd);
        EXPECT_EQ(PlatformDsLiveDevices(), 0);
        EXPECT_EQ(PlatformDsLiveBuffers(), 0);
        EXPECT_EQ(PlatformMmioLiveHandles(), m_nMmioBefore);
        EXPECT_EQ(PlatformMmioUnknownCloses(), 0);
        PlatformDsClearScript();
        PlatformTraceClear();
        CFolderTest::TearDown();
    }

    // Writes the wave as s.wav, then creates a sound of count buffers from it by its bare name, so
    // the working directory must be the case's folder. The caller deletes the sound. A second call
    // overwrites the file of the first.
    CSoundDX* Create(const Bytes& wave, uint32_t flags = kControls, uint32_t count = 10) {
        WriteFile(Path("s.wav"), wave);
        CSoundDX* sound = nullptr;
        EXPECT_EQ(m_pMan->Create(&sound, "s.wav", flags, GUID_NULL, count), S_OK);
        return sound;
    }
    // A snapshot taken at the moment of the call: ask again after the clock moves or the sound is
    // used. Its pBytes points at the buffer's sample memory, which duplicates share.
    static SDsBufferState State(IDirectSoundBuffer* b) {
        SDsBufferState s = {};
        EXPECT_TRUE(PlatformDsInspect(b, &s));
        return s;
    }
    // Copies the sample memory, so the result stays the same when the buffer is refilled later.
    static Bytes Samples(IDirectSoundBuffer* b) {
        const SDsBufferState s = State(b);
        return Bytes(s.pBytes, s.pBytes + s.nSize);
    }

    // Play positions follow this clock, which cases advance in milliseconds; a buffer never ends
    // by real time passing.
    CScopedFakeClock m_cClock;
    HWND m_hWnd = nullptr;
    CSoundManDX* m_pMan = nullptr;
    int32_t m_nMmioBefore = 0;
};

// ---------------------------------------------------------------------------------------
// Reading wave files

struct SReaderCase {
    const char* strName;
    Bytes aFile;
    HRESULT hr;
    // The failing step comes first and the method around it after. A list ending in "ReadMMIO"
    // means the header was refused; one ending in "ResetFile" means the format was read but no
    // data chunk was found.
    Texts aTrace;
    uint32_t nSize;      // GetSize
    // Zero stands for no format at all, in which case GetFormat must return null. The wave without
    // data fails to open and still has a tag here, since its format was read before the search for
    // data failed.
    uint16_t nTag;       // of the format read, when it was read
    uint16_t nExtra;     // cbSize
    Bytes aExtraBytes;   // the bytes behind the 18-byte record
};

// Each row is a complete file image with what Open, the trace and the getters must give for it.
// Rows that open hold the same 40 sample bytes, which the test relies on when it reads them back.
std::vector<SReaderCase> ReaderCases() {
    const Bytes samples = CountingBytes(40);
    const Bytes fmt16 = RiffChunk("fmt ", WaveFormatBytes(kMono16));
    const Bytes data = RiffChunk("data", samples);
    // Appends tail to the 16-byte record. The first two tail bytes are the extra size, low byte
    // first: {2, 0} announces 2 bytes, and {0x34, 0x12} announces 0x1234, which a PCM format must
    // ignore.
    auto fmtWith = [](const SWaveFormat& f, const Bytes& tail) {
        CByteWriter w;
        w.Bytes(WaveFormatBytes(f)).Bytes(tail);
        return RiffChunk("fmt ", w.Data());
    };
    // Tag 2 is not PCM, so the extra size behind the record counts for this format.
    const SWaveFormat adpcm = {2, 1, 22050, 16};
    // The third argument is the size written in the chunk header: it claims 1000 bytes where 40
    // follow. The reader must report the 40 that exist.
    Bytes pastEnd = RiffFile({fmt16, RiffChunk("data", samples, 1000)});
    // The refusals differ in where they stop. An extra size of 3 with 2 bytes left in the chunk
    // fails in mmioRead, and 14 bytes are fewer than the 16 of a PCMWAVEFORMAT. A RIFF size of
    // 0xFFFFFFFF is tolerated, but an inner chunk of that size ends the search for the format.
    return {
        {"PCM 16-bit", PcmWave(kMono16, samples), S_OK, {}, 40, 1, 0, {}},
        {"PCM 8-bit behind an odd chunk and its pad",
         RiffFile({RiffChunk("fmt ", WaveFormatBytes(kMono8)), RiffChunk("junk", {1, 2, 3}), data}), S_OK, {}, 40, 1,
         0, {}},
        {"PCM with an 18-byte format: its extra size is ignored", RiffFile({fmtWith(kMono16, {0x34, 0x12}), data}),
         S_OK, {}, 40, 1, 0, {}},
        {"other format with 2 extra bytes", RiffFile({fmtWith(adpcm, {2, 0, 0xAB, 0xCD}), data}), S_OK, {}, 40, 2, 2,
         {0xAB, 0xCD}},
        {"other format in 16 bytes", RiffFile({RiffChunk("fmt ", WaveFormatBytes(adpcm)), data}), S_OK, {}, 40, 2, 0,
         {}},
        {"extra size beyond the chunk", RiffFile({fmtWith(adpcm, {3, 0, 0xAB, 0xCD}), data}), E_FAIL,
         {"mmioRead", "ReadMMIO"}, 0, 0, 0, {}},
        {"format of 14 bytes", RiffFile({RiffChunk("fmt ", Bytes(14, 1)), data}), E_FAIL,
         {"sizeof(PCMWAVEFORMAT)", "ReadMMIO"}, 0, 0, 0, {}},
        {"not RIFF", RiffFile({fmt16, data}, "AVI "), E_FAIL, {"mmioFOURCC", "ReadMMIO"}, 0, 0, 0, {}},
        {"no format", RiffFile({data}), E_FAIL, {"mmioDescend", "ReadMMIO"}, 0, 0, 0, {}},
        {"no data", RiffFile({fmt16}), E_FAIL, {"mmioDescend", "ResetFile"}, 0, 1, 0, {}},
        {"data past the end of the file", pastEnd, S_OK, {}, 40, 1, 0, {}},
        {"RIFF size 0xFFFFFFFF", RiffFile({fmt16, data}, "WAVE", 0xFFFFFFFFu), S_OK, {}, 40, 1, 0, {}},
        {"a chunk of 0xFFFFFFFF bytes before the format",
         RiffFile({RiffChunk("junk", {}, 0xFFFFFFFFu), fmt16, data}), E_FAIL, {"mmioDescend", "ReadMMIO"}, 0, 0, 0, {}},
        {"empty file", Bytes(), E_FAIL, {"mmioDescend", "ReadMMIO"}, 0, 0, 0, {}},
    };
}

// Opens every file of the table with a fresh reader and checks the result, the trace, the size,
// the format and the bytes. The getters are called after failed opens too and must answer 0 or
// null there.
TEST_F(SoundLayerTest, ReaderOpensWhatItCanAndTracesWhatItCannot) {
    for (const SReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.strName);
        PlatformTraceClear();
        WriteFile(Path("case.wav"), c.aFile);
        CWavFileDX* wave = new CWavFileDX;
        EXPECT_EQ(wave->Open("case.wav", nullptr, WAVEFILE_READ), c.hr);
        EXPECT_EQ(PlatformTraceTexts(), c.aTrace);
        EXPECT_EQ(wave->GetSize(), c.nSize);
        // A failed header leaves no handle behind, and the destructor closes nothing twice.
        if (c.hr != S_OK && c.aTrace.back() == "ReadMMIO") {
            // The wave without data ends its trace with "ResetFile", so it is not held to this.
            EXPECT_EQ(wave->m_hFile, nullptr);
        }
        const WAVEFORMATEX* f = wave->GetFormat();
        // An assertion that ends the test, because the checks below follow the pointer when a tag
        // is expected.
        ASSERT_EQ(f != nullptr, c.nTag != 0);
        if (f) {
            EXPECT_EQ(f->wFormatTag, c.nTag);
            EXPECT_EQ(f->cbSize, c.nExtra);
            // The extra bytes lie directly behind the record, whose last field, cbSize, says how
            // many there are.
            const uint8_t* extra = reinterpret_cast<const uint8_t*>(f) + sizeof(WAVEFORMATEX);
            EXPECT_EQ(Bytes(extra, extra + f->cbSize), c.aExtraBytes);
        }
        if (c.nSize) {
            // Asks for 8 bytes more than the wave has. The read must still succeed and report 40
            // of the 48, which also holds for the chunk that claims 1000.
            Bytes got(c.nSize + 8);
            uint32_t read = 0;
            EXPECT_EQ(wave->Read(got.data(), static_cast<uint32_t>(got.size()), &read), S_OK);
            got.resize(read);
            EXPECT_EQ(got, CountingBytes(40));
        }
        // Deleted inside the loop, since the next round writes case.wav again. A handle closed
        // twice would show up in teardown's count of unknown closes.
        delete wave;
    }
}

// The five expected values all differ, so a field taken from the wrong offset shows.
TEST_F(SoundLayerTest, FormatFieldsAreReadFieldByField) {
    WriteFile(Path("w.wav"), PcmWave({1, 2, 44100, 16}, Bytes(8, 0)));
    CWavFileDX wave;
    ASSERT_EQ(wave.Open("w.wav", nullptr, WAVEFILE_READ), S_OK);
    const WAVEFORMATEX* f = wave.GetFormat();
    EXPECT_EQ(f->nChannels, 2);
    EXPECT_EQ(f->nSamplesPerSec, 44100u);
    // 44100 samples x 2 channels x 2 bytes = 176400 bytes a second, with 4 bytes to a block.
    EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f->nBlockAlign, 4);
    EXPECT_EQ(f->wBitsPerSample, 16);
}

// The length is no multiple of the buffer or of the 5000-byte part, so reads both cross buffer
// borders and end on a short part. With MMIO_DEFAULTBUFFER at 8192 there are 24583 bytes: four
// full reads, one of 4583, then one of 0.
TEST_F(SoundLayerTest, ReadsGoOnFromWhereTheLastEndedAcrossTheBuffer) {
    const Bytes samples = CountingBytes(3 * MMIO_DEFAULTBUFFER + 7);
    WriteFile(Path("w.wav"), PcmWave(kMono16, samples));
    CWavFileDX wave;
    ASSERT_EQ(wave.Open("w.wav", nullptr, WAVEFILE_READ), S_OK);
    Bytes got;
    uint8_t part[5000];
    uint32_t read = 0;
    // The end of the data is a successful read of 0 bytes, not an error, and that count is what
    // ends the loop.
    do {
        ASSERT_EQ(wave.Read(part, sizeof(part), &read), S_OK);
        got.insert(got.end(), part, part + read);
    } while (read > 0);
    EXPECT_EQ(got, samples);
    // From the start again.
    ASSERT_EQ(wave.ResetFile(), S_OK);
    // Three bytes are enough to show that ResetFile returns to the first sample and not to the
    // header of the file.
    ASSERT_EQ(wave.Read(part, 3, &read), S_OK);
    EXPECT_EQ(Bytes(part, part + 3), CountingBytes(3));
    EXPECT_EQ(wave.Read(nullptr, 3, &read), E_INVALIDARG);
    EXPECT_EQ(wave.Read(part, 3, nullptr), E_INVALIDARG);
    EXPECT_TRUE(PlatformTraceTexts().empty());
}

// A failing read still has to report the bytes it copied, and keep the chunk size and file
// position in step with them. Otherwise a later read would start in the wrong place.
TEST_F(SoundLayerTest, ReadThatFailsMidwayCountsWhatItDelivered) {
    const Bytes samples = CountingBytes(3 * MMIO_DEFAULTBUFFER);
    WriteFile(Path("w.wav"), PcmWave(kMono16, samples));
    CWavFileDX wave;
    ASSERT_EQ(wave.Open("w.wav", nullptr, WAVEFILE_READ), S_OK);
    // The file offset of the first sample, needed both to cut the file at an exact sample byte and
    // to check the position afterwards.
    const DWORD nDataOffset = wave.m_ckData.dwDataOffset;
    // The file loses its last third while it is open: the read runs dry there.
    const uint32_t nKept = 2 * MMIO_DEFAULTBUFFER + 100;
    std::filesystem::resize_file(Path("w.wav"), nDataOffset + nKept);
    Bytes got(samples.size());
    uint32_t read = 0;
    // The result is a failure although two full buffers and 100 bytes arrived; the count and the
    // copied bytes are valid all the same.
    EXPECT_EQ(wave.Read(got.data(), static_cast<uint32_t>(got.size()), &read), E_FAIL);
    EXPECT_EQ(read, nKept);
    got.resize(read);
    EXPECT_EQ(got, CountingBytes(nKept));
    EXPECT_EQ(PlatformTraceTexts(), Texts{"mmioinfoIn.pchNext"});
    // Only what was delivered is gone from the chunk, and the file stands where the read
    // ended.
    EXPECT_EQ(wave.m_ckData.cksize, samples.size() - nKept);
    // A seek by 0 from the current position moves nothing and returns where the file stands.
    EXPECT_EQ(mmioSeek(wave.m_hFile, 0, SEEK_CUR), static_cast<LONG>(nDataOffset + nKept));
    PlatformTraceClear();
}

// Damages the writer's buffer state before Close to make its first step fail. The handle must be
// closed and cleared even so, or it would leak, since the caller has no other way to close it.
TEST_F(SoundLayerTest, WriterCloseThatFailsStillClosesTheFile) {
    CByteWriter pcm;
    // The writer takes an 18-byte WAVEFORMATEX, so the 16-byte record gets an extra size of 0
    // behind it.
    pcm.Bytes(WaveFormatBytes(kMono16)).U16(0);
    Bytes format = pcm.Data();
    CWavFileDX out;
    ASSERT_EQ(out.Open("out.wav", reinterpret_cast<WAVEFORMATEX*>(format.data()), WAVEFILE_WRITE), S_OK);
    EXPECT_EQ(PlatformMmioLiveHandles(), m_nMmioBefore + 1);
    // A buffer state that is not the file's: the first step fails, the others still run.
    out.m_ioOut.pchBuffer = nullptr;
    // The result is that of the failed step, and the steps that ran after it add nothing to the
    // trace.
    EXPECT_EQ(out.Close(), E_FAIL);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"mmioSetInfo"});
    EXPECT_EQ(out.m_hFile, nullptr);
    EXPECT_EQ(PlatformMmioLiveHandles(), m_nMmioBefore);
    // The chunks were closed all the same: the file reads as a wave without data.
    CWavFileDX in;
    ASSERT_EQ(in.Open("out.wav", nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(in.GetSize(), 0u);
    PlatformTraceClear();
}

TEST_F(SoundLayerTest, SoxFilesReadAndPlay) {
    struct SCase {
        const char* strName;
        const Bytes* pFile;
        // Where the samples start in the file image. Everything from there to the end is compared
        // with the buffer, so nothing may follow the samples in these files.
        uint32_t nDataOffset;
        uint16_t nTag, nChannels, nBits, nExtra;
    };
    // The second file uses the extensible tag 0xFFFE, whose record carries 22 extra bytes. The
    // reader must keep them, as the tag has to reach the sound buffer unchanged.
    const SCase cases[] = {
        {"16-bit mono", &g_aSoxMono16, SOX_MONO16_DATA_OFFSET, 1, 1, 16, 0},
        {"24-bit stereo, extensible", &g_aSoxStereo24, SOX_STEREO24_DATA_OFFSET, 0xFFFE, 2, 24, 22},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strName);
        CSoundDX* sound = Create(*c.pFile);
        ASSERT_NE(sound, nullptr);
        const WAVEFORMATEX* f = sound->m_pWaveFile->GetFormat();
        EXPECT_EQ(f->wFormatTag, c.nTag);
        EXPECT_EQ(f->nChannels, c.nChannels);
        EXPECT_EQ(f->nSamplesPerSec, 8000u);
        EXPECT_EQ(f->wBitsPerSample, c.nBits);
        EXPECT_EQ(f->cbSize, c.nExtra);
        const Bytes data(c.pFile->begin() + c.nDataOffset, c.pFile->end());
        EXPECT_EQ(sound->m_nBufferSize, data.size());
        EXPECT_EQ(Samples(sound->BufferAt(0)), data);
        EXPECT_EQ(State(sound->BufferAt(0)).sFormat.wFormatTag, c.nTag);
        // Played at 48000 although the files are 8000 Hz: the frequency given to Play need not be
        // that of the wave.
        EXPECT_EQ(sound->Play(0, 0, 0, 48000, 0), S_OK);
        EXPECT_TRUE(sound->IsPlaying());
        delete sound;
    }
    EXPECT_TRUE(PlatformTraceTexts().empty());
}

// When no file has the name, the name is looked up as a resource, first of type "WAVE" and then of
// type "WAV". The first lookup here is spelled in other letter cases than the resource, so the
// match must ignore case.
TEST_F(SoundLayerTest, MissingFileFallsBackToAWaveOrWavResourceOfItsName) {
    const Bytes wave = PcmWave(kMono16, CountingBytes(20));
    PlatformAddResource("Sounds\\Boom.wav", "WAV", wave.data(), wave.size());
    CSoundDX* sound = nullptr;
    ASSERT_EQ(m_pMan->Create(&sound, "SOUNDS\\boom.WAV", kControls, GUID_NULL, 2), S_OK);
    EXPECT_EQ(Samples(sound->BufferAt(0)), CountingBytes(20));
    EXPECT_EQ(sound->Play(0, 0, 0, -1, 0), S_OK);
    delete sound;
    // "WAVE" comes first.
    const Bytes other = PcmWave(kMono16, Bytes(20, 7));
    // Both types now exist under one name, with different samples: counting bytes in "WAV" and
    // sevens in "WAVE". The bytes in the buffer tell which one was taken.
    PlatformAddResource("Sounds\\Boom.wav", "WAVE", other.data(), other.size());
    ASSERT_EQ(m_pMan->Create(&sound, "Sounds\\Boom.wav", kControls, GUID_NULL, 2), S_OK);
    EXPECT_EQ(Samples(sound->BufferAt(0)), Bytes(20, 7));
    delete sound;
    // Both must go before the last check, which needs a name that is neither a file nor a
    // resource.
    PlatformRemoveResource("Sounds\\Boom.wav", "WAVE");
    PlatformRemoveResource("Sounds\\Boom.wav", "WAV");
    EXPECT_TRUE(PlatformTraceTexts().empty());

    // Neither a file nor a resource: nothing to read, so nothing is made.
    sound = reinterpret_cast<CSoundDX*>(&sound);
    // The pointer goes in holding an address that is no sound, so Create must not use or delete
    // what it finds there. The failed lookup is traced once.
    EXPECT_EQ(m_pMan->Create(&sound, "Sounds\\Boom.wav", kControls, GUID_NULL, 2), E_FAIL);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"FindResource"});
}

// Writes a wave in two pieces, compares the file byte for byte with one built by hand, and reads
// it back. One round has a PCM format and the other a format with extra bytes, because their
// format chunks differ in size.
TEST_F(SoundLayerTest, WrittenWaveReadsBack) {
    struct SCase {
        const char* strName;
        Bytes aFormat;  // the record as WriteMMIO gets it: 18 bytes and the extra ones
        // PCM is written as 16 bytes, without the extra size. The other format takes 18 bytes and
        // its 2 extra ones, which makes 20.
        uint32_t nFmtSize;
    };
    CByteWriter pcm, adpcm;
    pcm.Bytes(WaveFormatBytes(kMono16)).U16(0);
    adpcm.Bytes(WaveFormatBytes({2, 1, 22050, 16})).U16(2).U8(0x11).U8(0x22);
    const SCase cases[] = {{"PCM", pcm.Data(), 16}, {"other format", adpcm.Data(), 20}};
    // Longer than one buffer and, with the usual 8192, odd at 8195 bytes. The second write
    // therefore passes a buffer border and the data chunk needs its pad byte.
    const Bytes samples = CountingBytes(MMIO_DEFAULTBUFFER + 3);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strName);
        // A copy of its own, because Open takes a pointer to a record that is not const.
        Bytes format = c.aFormat;
        {
            CWavFileDX out;
            ASSERT_EQ(out.Open("out.wav", reinterpret_cast<WAVEFORMATEX*>(format.data()), WAVEFILE_WRITE), S_OK);
            uint32_t written = 0;
            ASSERT_EQ(out.Write(100, samples.data(), &written), S_OK);
            EXPECT_EQ(written, 100u);
            ASSERT_EQ(out.Write(static_cast<uint32_t>(samples.size() - 100), samples.data() + 100, &written), S_OK);
            // Close has to come before the file is examined: it finishes the chunks. The
            // destructor then runs on a closed writer and must not close the handle again.
            ASSERT_EQ(out.Close(), S_OK);
            EXPECT_EQ(out.m_hFile, nullptr);
        }
        // The file as written: RIFF, "fmt ", "fact" with 0 samples, "data" with its pad.
        CByteWriter body;
        body.Bytes(RiffChunk("fmt ", Bytes(c.aFormat.begin(), c.aFormat.begin() + c.nFmtSize)));
        body.Bytes(RiffChunk("fact", {0, 0, 0, 0})).Bytes(RiffChunk("data", samples));
        EXPECT_EQ(ReadFile(Path("out.wav")), RiffFile({body.Data()}));

        CWavFileDX in;
        ASSERT_EQ(in.Open("out.wav", nullptr, WAVEFILE_READ), S_OK);
        EXPECT_EQ(in.GetSize(), samples.size());
        // A chunk of 20 bytes gives 20 - 16 = 4, which is not zero, so 2 extra bytes are expected;
        // a chunk of 16 gives 0.
        EXPECT_EQ(in.GetFormat()->cbSize, c.nFmtSize - 16 ? 2 : 0);
        Bytes got(samples.size());
        uint32_t read = 0;
        ASSERT_EQ(in.Read(got.data(), static_cast<uint32_t>(got.size()), &read), S_OK);
        EXPECT_EQ(got, samples);
    }
    EXPECT_TRUE(PlatformTraceTexts().empty());
}

TEST_F(SoundLayerTest, WriterRefusals) {
    CWavFileDX out;
    // The folder does not exist, so opening the file fails before the missing format matters. The
    // result is E_FAIL here and E_INVALIDARG below, where the file can be opened.
    EXPECT_EQ(out.Open("absent\\out.wav", nullptr, WAVEFILE_WRITE), E_FAIL);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"mmioOpen"});
    PlatformTraceClear();
    EXPECT_EQ(out.Open("out.wav", nullptr, WAVEFILE_WRITE), E_INVALIDARG);  // no format
    EXPECT_EQ(PlatformTraceTexts(), Texts{"WriteMMIO"});
    // The file was already open when the format was refused, so the refusal must close it again.
    EXPECT_EQ(out.m_hFile, nullptr);
    uint32_t written = 0;
    const uint8_t byte = 1;
    EXPECT_EQ(out.Write(1, &byte, &written), CO_E_NOTINITIALIZED);
    // A reader does not write.
    WriteFile(Path("in.wav"), PcmWave(kMono16, {1, 2}));
    CWavFileDX in;
    ASSERT_EQ(in.Open("in.wav", nullptr, WAVEFILE_READ), S_OK);
    EXPECT_EQ(in.Write(1, &byte, &written), CO_E_NOTINITIALIZED);
    // Opening again closes the first file.
    ASSERT_EQ(in.Open("in.wav", nullptr, WAVEFILE_READ), S_OK);
    // One handle and not two: the second Open on the same reader released the first.
    EXPECT_EQ(PlatformMmioLiveHandles(), m_nMmioBefore + 1);
}

// A wave in memory is read like a file: short reads at the end, then 0 bytes, and a reset back to
// the first byte. Writing is not implemented for it, neither through Write nor as an open mode.
TEST_F(SoundLayerTest, MemoryWaveReadsOnAndRewinds) {
    Bytes data = CountingBytes(10);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    CWavFileDX wave;
    ASSERT_EQ(wave.OpenFromMemory(data.data(), 10, &format, WAVEFILE_READ), S_OK);
    EXPECT_EQ(wave.GetSize(), 10u);
    // The wave hands back the caller's own record and not a copy, so the record must live as long
    // as the wave.
    EXPECT_EQ(wave.GetFormat(), &format);
    uint8_t part[6];
    uint32_t read = 0;
    ASSERT_EQ(wave.Read(part, 6, &read), S_OK);
    EXPECT_EQ(Bytes(part, part + read), CountingBytes(6));
    ASSERT_EQ(wave.Read(part, 6, &read), S_OK);
    // Six bytes are asked for and four are left, so the read succeeds with the short count.
    EXPECT_EQ(Bytes(part, part + read), Bytes({6, 7, 8, 9}));
    ASSERT_EQ(wave.Read(part, 6, &read), S_OK);
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(wave.ResetFile(), S_OK);
    ASSERT_EQ(wave.Read(nullptr, 2, &read), E_INVALIDARG);
    uint8_t all[10];
    // The request is cut to the 10 bytes that are left, which is why the 10-byte array is large
    // enough.
    ASSERT_EQ(wave.Read(all, 0xFFFFFFFFu, &read), S_OK);  // no overflow of the position
    EXPECT_EQ(read, 10u);
    uint32_t written = 0;
    EXPECT_EQ(wave.Write(1, all, &written), E_NOTIMPL);
    EXPECT_EQ(wave.OpenFromMemory(data.data(), 10, &format, WAVEFILE_WRITE), E_NOTIMPL);
}

// ---------------------------------------------------------------------------------------
// Filling buffers

TEST_F(SoundLayerTest, EmptyWavesFillWithTheSilenceOfTheirSampleSize) {
    struct SCase {
        const char* strName;
        SWaveFormat sFormat;
        // 8-bit samples are unsigned with their middle at 0x80, while 16-bit samples are signed
        // and silent at 0. Zeros in an 8-bit buffer would not be silence.
        uint8_t nSilence;
    };
    const SCase cases[] = {{"8-bit", kMono8, 0x80}, {"16-bit", kMono16, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strName);
        WriteFile(Path("empty.wav"), PcmWave(c.sFormat, {}));
        CWavFileDX* wave = new CWavFileDX;
        ASSERT_EQ(wave->Open("empty.wav", nullptr, WAVEFILE_READ), S_OK);
        EXPECT_EQ(wave->GetSize(), 0u);
        // Create refuses an empty wave; the sound is built directly on a buffer of its own.
        WAVEFORMATEX format = *wave->GetFormat();
        DSBUFFERDESC d = {DSBUFFERDESC_SIZE, 0, 16, 0, &format, GUID_NULL};
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(m_pMan->m_pDS->CreateSoundBuffer(&d, &buffer, nullptr), S_OK);
        // The constructor fills the first buffer by itself, as the next check shows. It also takes
        // over the wave, which the case never deletes.
        CSoundDX* sound = new CSoundDX(&buffer, 16, 1, wave, 0);
        EXPECT_EQ(Samples(buffer), Bytes(16, c.nSilence));
        // Repeating an empty wave ends too.
        EXPECT_EQ(sound->FillBufferWithSound(buffer, true), S_OK);
        EXPECT_EQ(Samples(buffer), Bytes(16, c.nSilence));
        EXPECT_EQ(State(buffer).nLocks, 0);
        delete sound;
        // The buffer was made by the case and is not released by the sound, so the case releases
        // it.
        buffer->Release();
    }
}

// A fill always starts the wave over: the first one stops after the 2 of the third pass, and the
// next still begins with 1. With repeat on, 10 bytes take the 4-byte wave as 4 + 4 + 2; without
// it, 6 bytes of 8-bit silence follow.
TEST_F(SoundLayerTest, LargerBufferRepeatsTheWaveOrEndsInSilence) {
    CSoundDX* sound = Create(PcmWave(kMono8, {1, 2, 3, 4}));
    ASSERT_NE(sound, nullptr);
    WAVEFORMATEX format = *sound->m_pWaveFile->GetFormat();
    DSBUFFERDESC d = {DSBUFFERDESC_SIZE, 0, 10, 0, &format, GUID_NULL};
    IDirectSoundBuffer* big = nullptr;
    ASSERT_EQ(m_pMan->m_pDS->CreateSoundBuffer(&d, &big, nullptr), S_OK);
    // The fill goes by the sound's own size and not by that of the buffer passed in, so the two
    // must be brought into line by hand here.
    sound->m_nBufferSize = 10;
    EXPECT_EQ(sound->FillBufferWithSound(big, true), S_OK);
    EXPECT_EQ(Samples(big), Bytes({1, 2, 3, 4, 1, 2, 3, 4, 1, 2}));
    EXPECT_EQ(sound->FillBufferWithSound(big, false), S_OK);
    EXPECT_EQ(Samples(big), Bytes({1, 2, 3, 4, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}));
    sound->m_nBufferSize = 0;
    EXPECT_EQ(sound->FillBufferWithSound(big, true), E_INVALIDARG);
    // The size is still 0 here, so this result also shows that a missing buffer is reported ahead
    // of a bad size.
    EXPECT_EQ(sound->FillBufferWithSound(nullptr, true), CO_E_NOTINITIALIZED);
    big->Release();
    delete sound;
}

// The buffer is locked when the read fails. It must be given defined samples and be unlocked on
// that path too, or it would stay locked and play whatever it held.
TEST_F(SoundLayerTest, FailedReadFillsSilenceAndStillUnlocks) {
    // A reader that was never opened: every read fails.
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    DSBUFFERDESC d = {DSBUFFERDESC_SIZE, 0, 8, 0, &format, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(m_pMan->m_pDS->CreateSoundBuffer(&d, &buffer, nullptr), S_OK);
    CSoundDX sound(&buffer, 8, 1, new CWavFileDX, 0);
    EXPECT_EQ(Samples(buffer), Bytes(8, 0));
    EXPECT_EQ(State(buffer).nLocks, 0);
    EXPECT_EQ(sound.FillBufferWithSound(buffer, true), CO_E_NOTINITIALIZED);
    EXPECT_EQ(State(buffer).nLocks, 0);
    // One entry comes from the constructor, which cannot return a result, and one from the direct
    // call. The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(PlatformTraceTexts(), (Texts{"Read", "Read"}));
    buffer->Release();
}

// ---------------------------------------------------------------------------------------
// Creating sounds

TEST_F(SoundLayerTest, CreateMakesDuplicatesOfAFilledFirstBuffer) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(20)), kControls, 3);
    EXPECT_EQ(sound->m_nBuffers, 3u);
    EXPECT_EQ(sound->m_nFlags, kControls);
    EXPECT_EQ(PlatformDsLiveBuffers(), 3);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Samples(sound->BufferAt(i)), CountingBytes(20)) << i;
    // Duplicates share the sample memory of the first buffer, so a single fill serves all three.
    EXPECT_EQ(State(sound->BufferAt(1)).pBytes, State(sound->BufferAt(0)).pBytes);
    EXPECT_EQ(sound->BufferAt(3), nullptr);
    // The sound releases no buffer: they go with the device.
    delete sound;
    EXPECT_EQ(PlatformDsLiveBuffers(), 3);
}

// DirectSound does not duplicate buffers with effects, so each one is created separately and has
// its own memory. The second still holds the byte the platform puts into fresh buffers.
TEST_F(SoundLayerTest, EffectsGetBuffersOfTheirOwnAndOnlyTheFirstIsFilled) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(20)), kControls | DSBCAPS_CTRLFX, 2);
    EXPECT_NE(State(sound->BufferAt(1)).pBytes, State(sound->BufferAt(0)).pBytes);
    EXPECT_EQ(Samples(sound->BufferAt(0)), CountingBytes(20));
    EXPECT_EQ(Samples(sound->BufferAt(1)), Bytes(20, PLATFORM_DS_FRESH_BYTE));
    delete sound;
}

// Bad arguments and a manager without a device are refused without a trace and leave the output
// pointer as it was.
TEST_F(SoundLayerTest, CreateRefusalsAndResults) {
    WriteFile(Path("s.wav"), PcmWave(kMono16, CountingBytes(20)));
    CSoundDX* sound = nullptr;
    EXPECT_EQ(m_pMan->Create(&sound, nullptr, kControls, GUID_NULL, 1), E_INVALIDARG);
    EXPECT_EQ(m_pMan->Create(nullptr, "s.wav", kControls, GUID_NULL, 1), E_INVALIDARG);
    EXPECT_EQ(m_pMan->Create(&sound, "s.wav", kControls, GUID_NULL, 0), E_INVALIDARG);
    CSoundManDX none;
    EXPECT_EQ(none.Create(&sound, "s.wav", kControls, GUID_NULL, 1), CO_E_NOTINITIALIZED);
    EXPECT_EQ(sound, nullptr);

    // Without the wanted 3-D algorithm the sound is made all the same.
    PlatformDsScript("CreateSoundBuffer", DS_NO_VIRTUALIZATION);
    // This is a success code other than S_OK and it reaches the caller together with a usable
    // sound. A caller that compares with S_OK would take it for a failure and leak the sound.
    EXPECT_EQ(m_pMan->Create(&sound, "s.wav", kControls, GUID_NULL, 2), DS_NO_VIRTUALIZATION);
    ASSERT_NE(sound, nullptr);
    delete sound;
    sound = nullptr;
    EXPECT_TRUE(PlatformTraceTexts().empty());
}

// Create must undo its work from whichever step fails. In the last row the third of five separate
// buffers fails, so two exist by then and must be released, and the wave file must be closed as
// well.
TEST_F(SoundLayerTest, FailedCreateReleasesTheBuffersItMade) {
    WriteFile(Path("s.wav"), PcmWave(kMono16, CountingBytes(20)));
    // Counted beforehand, so the check asks that the number is unchanged, whatever it was.
    const int32_t before = PlatformDsLiveBuffers();
    // The nth buffer call of a Create of 5 buffers fails.
    struct SCase {
        const char* strCall;
        uint32_t nFlags;
        HRESULT hr;
        uint32_t nth;
    };
    const SCase cases[] = {
        {"CreateSoundBuffer", kControls, DSERR_BADFORMAT, 1},
        {"DuplicateSoundBuffer", kControls, DSERR_INVALIDCALL, 2},
        {"CreateSoundBuffer", kControls | DSBCAPS_CTRLFX, DSERR_OUTOFMEMORY, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strCall);
        PlatformTraceClear();
        PlatformDsScript(c.strCall, c.hr, c.nth);
        CSoundDX* sound = reinterpret_cast<CSoundDX*>(&sound);
        EXPECT_EQ(m_pMan->Create(&sound, "s.wav", c.nFlags, GUID_NULL, 5), c.hr);
        EXPECT_EQ(PlatformTraceTexts(), Texts{c.strCall});
        EXPECT_EQ(PlatformDsLiveBuffers(), before);
        EXPECT_EQ(PlatformMmioLiveHandles(), m_nMmioBefore);
        // Cleared in each round, so a scripted failure cannot reach the next one.
        PlatformDsClearScript();
    }
}

TEST_F(SoundLayerTest, InitializeTracesItsFailures) {
    CSoundManDX man;
    // A device can be made without a window, so the failure comes one step later, when the
    // cooperative level is set.
    EXPECT_EQ(man.Initialize(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"SetCooperativeLevel"});
    PlatformTraceClear();
    PlatformDsScript("DirectSoundCreate8", DSERR_NODRIVER);
    EXPECT_EQ(man.Initialize(m_hWnd, DSSCL_PRIORITY), DSERR_NODRIVER);
    EXPECT_EQ(man.m_pDS, nullptr);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"DirectSoundCreate8"});
    // Again: the earlier device goes.
    ASSERT_EQ(man.Initialize(m_hWnd, DSSCL_PRIORITY), S_OK);
    ASSERT_EQ(man.Initialize(m_hWnd, DSSCL_PRIORITY), S_OK);
    // One device is the fixture's and one belongs to man. A third would mean that the second
    // Initialize kept its earlier device.
    EXPECT_EQ(PlatformDsLiveDevices(), 2);
}

// ---------------------------------------------------------------------------------------
// Playing

TEST_F(SoundLayerTest, FreeBuffersAreTakenInIndexOrder) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(960)), kControls, 3);  // 10 ms
    EXPECT_EQ(sound->GetLastBufferIndex(), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The arguments are priority, flags, volume, frequency and pan; the state read below shows
        // each of the last three on the buffer.
        ASSERT_EQ(sound->Play(0, 0, -100, 48000, 200), S_OK);
        EXPECT_EQ(sound->GetLastBufferIndex(), i);
        const SDsBufferState s = State(sound->BufferAt(i));
        EXPECT_TRUE(s.bPlaying);
        EXPECT_EQ(s.nVolume, -100);
        EXPECT_EQ(s.nPan, 200);
        EXPECT_EQ(s.nFrequency, 48000u);
    }
    // The three were started at the same moment and last 10 ms, so they end together and the
    // search begins again at index 0.
    m_cClock.Advance(10);
    EXPECT_FALSE(sound->IsPlaying());
    ASSERT_EQ(sound->Play(0, DSBPLAY_LOOPING, 0, -1, 0), S_OK);
    EXPECT_EQ(sound->GetLastBufferIndex(), 0u);
    EXPECT_EQ(State(sound->BufferAt(0)).nFrequency, 48000u);  // -1 left it
    EXPECT_TRUE(State(sound->BufferAt(0)).bLooping);
    delete sound;
}

// With no buffer free, Play picks one at random and starts it again with the new settings, without
// stopping or rewinding it. The sound therefore goes on from its current position.
TEST_F(SoundLayerTest, AllBuffersPlayingRestartsARandomOneWhereItIs) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(9600)));  // 100 ms
    for (int i = 0; i < 10; ++i) {
        // Starting 1 ms apart gives each buffer a position of its own, and 10 ms of the 100 leave
        // them all playing.
        sound->Play(0, 0, 0, 48000, 0);
        m_cClock.Advance(1);
    }
    PlatformSRand(77);
    // The first draw after the seed predicts the pick, and seeding again makes Play draw the same
    // number. This holds as long as nothing else draws in between.
    const uint32_t expected = static_cast<uint32_t>(PlatformRand()) % 10;
    PlatformSRand(77);
    // Buffer i has played for 10 - i ms at 96 bytes each, so buffer 0 stands at 960 and buffer 9
    // at 96.
    const DWORD before = State(sound->BufferAt(expected)).nPosition;
    PlatformDsClearCalls();
    ASSERT_EQ(sound->Play(0, DSBPLAY_LOOPING, -500, 48000, 0), S_OK);
    EXPECT_EQ(sound->GetLastBufferIndex(), expected);
    const SDsBufferState s = State(sound->BufferAt(expected));
    EXPECT_EQ(s.nPosition, before);  // not rewound
    EXPECT_TRUE(s.bLooping);
    EXPECT_EQ(s.nVolume, -500);
    const std::vector<SDsCall> calls = PlatformDsCalls();
    ASSERT_FALSE(calls.empty());
    // The last call went to the chosen buffer, so Play did not go on to another one.
    EXPECT_EQ(calls.back().pBuffer, sound->BufferAt(expected));
    delete sound;
}

TEST_F(SoundLayerTest, OneShotEndsOnTheClockAndALoopWraps) {
    // 9600 bytes at 48000 Hz x 2 bytes: 100 ms.
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(9600)), kControls, 2);
    sound->Play(0, 0, 0, 48000, 0);
    m_cClock.Advance(99);
    EXPECT_TRUE(sound->IsPlaying());
    m_cClock.Advance(1);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(State(sound->BufferAt(0)).nPosition, 0u);

    sound->Play(0, DSBPLAY_LOOPING, 0, 48000, 0);
    m_cClock.Advance(250);
    EXPECT_TRUE(sound->IsPlaying());
    // 250 ms are two full passes of 100 and 50 more, and 50 x 96 = 4800 bytes.
    EXPECT_EQ(State(sound->BufferAt(0)).nPosition, 4800u);
    delete sound;
}

// A stopped buffer keeps its position, and Play does not rewind it. It played 30 ms before the
// stop and 20 after, so it stands at 50 x 96 = 4800; the 500 ms in between do not count.
TEST_F(SoundLayerTest, StopThenPlayResumesWhereItStopped) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(9600)), kControls, 1);
    sound->Play(0, 0, 0, 48000, 0);
    m_cClock.Advance(30);
    EXPECT_EQ(sound->Stop(), S_OK);
    EXPECT_FALSE(sound->IsPlaying());
    m_cClock.Advance(500);
    sound->Play(0, 0, 0, 48000, 0);
    m_cClock.Advance(20);
    EXPECT_EQ(State(sound->BufferAt(0)).nPosition, 4800u);
    EXPECT_EQ(sound->Rewind(), S_OK);
    EXPECT_EQ(State(sound->BufferAt(0)).nPosition, 0u);
    delete sound;
}

TEST_F(SoundLayerTest, LostBufferIsRestoredRefilledAndPlayed) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(20)), kControls, 1);
    IDirectSoundBuffer* buffer = sound->BufferAt(0);
    // The number is how many Restore calls fail before one works, so Play has to keep trying.
    ASSERT_TRUE(PlatformDsLoseBuffer(buffer, 3));
    ASSERT_EQ(sound->Play(0, 0, 0, 48000, 0), S_OK);
    const SDsBufferState s = State(buffer);
    EXPECT_FALSE(s.bLost);
    EXPECT_TRUE(s.bPlaying);
    // Restoring brings back the memory but not the samples, so they have to be read from the wave
    // again.
    EXPECT_EQ(Samples(buffer), CountingBytes(20));
    EXPECT_TRUE(PlatformTraceTexts().empty());

    bool restored = true;
    // A buffer that is not lost gives S_FALSE, and the flag is still written, from true to false.
    EXPECT_EQ(sound->RestoreBuffer(buffer, &restored), S_FALSE);
    EXPECT_FALSE(restored);
    EXPECT_EQ(sound->RestoreBuffer(nullptr, &restored), CO_E_NOTINITIALIZED);
    delete sound;
}

TEST_F(SoundLayerTest, BufferLostForGoodIsGivenUpAfterBoundedRounds) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(20)), kControls, 1);
    IDirectSoundBuffer* buffer = sound->BufferAt(0);
    ASSERT_TRUE(PlatformDsLoseBuffer(buffer, PLATFORM_DS_LOST_FOREVER));
    // Play returns the error and does not start the buffer. The number of tries is limited, as a
    // buffer that never comes back would otherwise hang the caller.
    EXPECT_EQ(sound->Play(0, 0, 0, 48000, 0), DSERR_BUFFERLOST);
    EXPECT_FALSE(State(buffer).bPlaying);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"RestoreBuffer"});

    // A last Restore that fails otherwise gives its own result.
    PlatformTraceClear();
    ASSERT_TRUE(PlatformDsLoseBuffer(buffer, 1));
    // The first Restore still reports a lost buffer and the second fails for another reason, which
    // must come back as it is and not as DSERR_BUFFERLOST.
    PlatformDsScript("Restore", DSERR_INVALIDCALL, 2);
    bool restored = true;
    EXPECT_EQ(sound->RestoreBuffer(buffer, &restored), DSERR_INVALIDCALL);
    EXPECT_FALSE(restored);
    delete sound;
}

TEST_F(SoundLayerTest, RestoreGivesUpAfterFiftyRoundsOfTwoRestores) {
    struct SCase {
        int32_t nFailedRestores;
        HRESULT hr;
        bool bRestored;
    };
    // Fifty rounds of two make 100 calls. After 99 failures the hundredth call still works, and
    // after 100 none is left.
    const SCase cases[] = {{99, S_OK, true}, {100, DSERR_BUFFERLOST, false}};
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(20)), kControls, 1);
    IDirectSoundBuffer* buffer = sound->BufferAt(0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nFailedRestores);
        ASSERT_TRUE(PlatformDsLoseBuffer(buffer, c.nFailedRestores));
        // Starts as the opposite of the expected value, so a flag that is never written fails the
        // check.
        bool restored = !c.bRestored;
        EXPECT_EQ(sound->RestoreBuffer(buffer, &restored), c.hr);
        EXPECT_EQ(restored, c.bRestored);
        EXPECT_EQ(State(buffer).bLost, !c.bRestored);
    }
    delete sound;
}

TEST_F(SoundLayerTest, SoundWithoutBuffersRefusesEverything) {
    // No array, no wave and a count of 0: the constructor and destructor must get by without any
    // of them.
    CSoundDX empty(nullptr, 8, 0, nullptr, kControls);
    EXPECT_EQ(empty.GetFreeBuffer(), nullptr);
    EXPECT_EQ(empty.BufferAt(0), nullptr);
    EXPECT_EQ(empty.Play(0, 0, 0, 48000, 0), CO_E_NOTINITIALIZED);
    EXPECT_EQ(empty.Stop(), CO_E_NOTINITIALIZED);
    EXPECT_EQ(empty.Rewind(), CO_E_NOTINITIALIZED);
    EXPECT_FALSE(empty.IsPlaying());
    IDirectSound3DBuffer* b3d = nullptr;
    EXPECT_EQ(empty.Get3DBuffer(0, &b3d), CO_E_NOTINITIALIZED);
}

// Null entries in the buffer array are passed over in the search for a free buffer and when
// playing, stopping and asking for the state.
TEST_F(SoundLayerTest, MissingBufferEntriesAreSkipped) {
    CSoundDX* sound = Create(PcmWave(kMono16, CountingBytes(20)), kControls, 1);
    IDirectSoundBuffer* buffers[3] = {nullptr, sound->BufferAt(0), nullptr};
    // Shares its one buffer with the first sound. That works because neither sound releases
    // buffers, even though this one outlives the other.
    CSoundDX holes(buffers, 20, 3, nullptr, kControls);
    EXPECT_EQ(holes.GetFreeBuffer(), buffers[1]);
    EXPECT_EQ(holes.GetLastBufferIndex(), 1u);
    ASSERT_EQ(holes.Play(0, DSBPLAY_LOOPING, 0, -1, 0), S_OK);
    EXPECT_TRUE(holes.IsPlaying());
    EXPECT_EQ(holes.Stop(), S_OK);
    EXPECT_FALSE(holes.IsPlaying());
    delete sound;
}

// ---------------------------------------------------------------------------------------
// Members that the engine does not call

TEST_F(SoundLayerTest, PrimaryFormatAndListener) {
    EXPECT_EQ(m_pMan->SetPrimaryFormat(2, 44100, 16), S_OK);
    // A sample size of 12 bits is refused by the device, and its result is passed on after the
    // trace.
    EXPECT_EQ(m_pMan->SetPrimaryFormat(2, 44100, 12), DSERR_BADFORMAT);
    EXPECT_EQ(PlatformTraceTexts(), Texts{"SetFormat"});
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(m_pMan->GetListener(&listener), S_OK);
    EXPECT_EQ(listener->SetPosition(1, 2, 3, DS3D_IMMEDIATE), S_OK);
    // GetListener gives the caller a reference, which has to be released or the device would stay
    // alive.
    listener->Release();
    EXPECT_EQ(m_pMan->GetListener(nullptr), E_INVALIDARG);
    CSoundManDX none;
    EXPECT_EQ(none.SetPrimaryFormat(2, 44100, 16), CO_E_NOTINITIALIZED);
}

TEST_F(SoundLayerTest, SoundFromMemoryIn3D) {
    Bytes data = CountingBytes(96);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    CSoundDX* sound = nullptr;
    ASSERT_EQ(m_pMan->CreateFromBuffer(&sound, data.data(), 96, &format,
                                       DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY, GUID_NULL, 2),
              S_OK);
    EXPECT_EQ(Samples(sound->BufferAt(0)), data);
    IDirectSound3DBuffer* b3d = nullptr;
    ASSERT_EQ(sound->Get3DBuffer(1, &b3d), S_OK);
    b3d->Release();
    // Two buffers have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(sound->Get3DBuffer(2, &b3d), E_INVALIDARG);

    DS3DBUFFER p = {};
    // DirectSound reads the size field to know the structure, so it must be set before the
    // structure is passed, for reading back as well.
    p.dwSize = sizeof(DS3DBUFFER);
    p.vPosition = {5, 0, 0};
    ASSERT_EQ(sound->PlayPositioned(&p, 0, 0, 1000), S_OK);
    IDirectSoundBuffer* played = sound->BufferAt(sound->GetLastBufferIndex());
    EXPECT_TRUE(State(played).bPlaying);
    // The last argument is added to the wave's own frequency and does not replace it: 48000 +
    // 1000.
    EXPECT_EQ(State(played).nFrequency, 49000u);
    ASSERT_EQ(sound->Get3DBuffer(sound->GetLastBufferIndex(), &b3d), S_OK);
    DS3DBUFFER back = {};
    back.dwSize = sizeof(DS3DBUFFER);
    b3d->GetAllParameters(&back);
    EXPECT_EQ(back.vPosition.x, 5.0f);
    b3d->Release();
    delete sound;

    EXPECT_EQ(m_pMan->CreateFromBuffer(&sound, data.data(), 0, &format, 0, GUID_NULL, 1), E_FAIL);
}

// Each notification refills one 4-byte part of the 8-byte buffer and moves the write offset on,
// wrapping at the end. Silence follows the wave when it does not loop, and playback stops once the
// progress has passed its length.
TEST_F(SoundLayerTest, StreamRefillsEachNotificationAndStopsAfterTheWave) {
    // 8 bytes of buffer, notified every 4, over a wave of 10 bytes (5 ms a notification).
    WriteFile(Path("s.wav"), PcmWave(kMono16, CountingBytes(10)));
    CWavFileDX* wave = new CWavFileDX;
    ASSERT_EQ(wave->Open("s.wav", nullptr, WAVEFILE_READ), S_OK);
    WAVEFORMATEX format = *wave->GetFormat();
    format.nSamplesPerSec = 400;  // 800 bytes a second: 4 bytes in 5 ms
    DSBUFFERDESC d = {DSBUFFERDESC_SIZE, 0, 8, 0, &format, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(m_pMan->m_pDS->CreateSoundBuffer(&d, &buffer, nullptr), S_OK);
    // The constructor fills the whole buffer with the first 8 bytes, which leaves 8 and 9 for the
    // first notification.
    CStreamingSoundDX stream(buffer, 8, wave, 4);
    EXPECT_EQ(Samples(buffer), CountingBytes(8));
    buffer->Play(0, 0, DSBPLAY_LOOPING);

    m_cClock.Advance(5);
    ASSERT_EQ(stream.OnNotify(false), S_OK);
    // The first part gets the last two bytes of the wave and two of silence, while the second part
    // has not been touched yet.
    EXPECT_EQ(Samples(buffer), Bytes({8, 9, 0, 0, 4, 5, 6, 7}));
    EXPECT_EQ(stream.m_nPlayProgress, 4u);
    EXPECT_EQ(stream.m_nNextWriteOffset, 4u);
    m_cClock.Advance(5);
    ASSERT_EQ(stream.OnNotify(false), S_OK);
    EXPECT_EQ(Samples(buffer), Bytes({8, 9, 0, 0, 0, 0, 0, 0}));
    // The progress is 8 of 10 bytes here, so the buffer must keep playing; the next notification
    // takes it to 12.
    EXPECT_TRUE(State(buffer).bPlaying);
    m_cClock.Advance(5);
    ASSERT_EQ(stream.OnNotify(false), S_OK);
    EXPECT_EQ(stream.m_nPlayProgress, 12u);
    EXPECT_FALSE(State(buffer).bPlaying);  // past the wave's 10 bytes

    // Looping from the start again: the wave repeats into the parts.
    ASSERT_EQ(stream.Restart(), S_OK);
    EXPECT_EQ(State(buffer).nPosition, 0u);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    m_cClock.Advance(5);
    ASSERT_EQ(stream.OnNotify(true), S_OK);
    EXPECT_EQ(Bytes(State(buffer).pBytes, State(buffer).pBytes + 4), Bytes({0, 1, 2, 3}));
    m_cClock.Advance(5);
    ASSERT_EQ(stream.OnNotify(true), S_OK);
    // The third refill goes back to the first part: 8 and 9 end the wave, and 0 and 1 begin it
    // again.
    ASSERT_EQ(stream.OnNotify(true), S_OK);
    EXPECT_EQ(Samples(buffer), Bytes({8, 9, 0, 1, 4, 5, 6, 7}));
    EXPECT_TRUE(State(buffer).bPlaying);

    // A lost buffer is refilled whole at the next notification.
    ASSERT_TRUE(PlatformDsLoseBuffer(buffer, 0));
    // The refill also starts the wave over, so the buffer holds bytes 0 to 7 and not those that
    // were due next.
    ASSERT_EQ(stream.OnNotify(true), S_OK);
    EXPECT_EQ(Samples(buffer), CountingBytes(8));
    stream.m_nNotifySize = 0;
    // The part size is used to step through the buffer, so 0 is refused before any refill.
    EXPECT_EQ(stream.OnNotify(true), E_INVALIDARG);
    EXPECT_TRUE(PlatformTraceTexts().empty());
    // The stream still exists at this point and does not own the buffer, so its destructor must
    // not touch it.
    buffer->Release();
}

}  // namespace
