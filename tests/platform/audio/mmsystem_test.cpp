/*
 * Tests the platform's mmio calls on small RIFF and wave files or a block in memory, checking
 * positions, sizes and error codes after each step. The MmioTest fixture compares the number of
 * live handles before and after a case, so a test has to close what it opens. Its helpers chain:
 * OpenBytes puts bytes on disk and opens them, then Find rewinds, enters the RIFF chunk and
 * searches inside it. The writing test goes the other way, creating chunks from the outside in and
 * ascending from the inside out to settle their sizes.
 */
#include "platform/audio/mmsystem.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/audio/mmsystemtest.h"
#include "platform/os/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/wavefiles.h"

namespace {

const FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
const FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');

// Each case works in a folder of its own and must leave no handle open.
class MmioTest : public CFolderTest {
protected:
    // The base runs first; then the live handles are taken as a baseline and the unknown closes
    // are set to zero, so that TearDown judges this case alone.
    void SetUp() override {
        CFolderTest::SetUp();
        m_nLiveBefore = PlatformMmioLiveHandles();
        PlatformMmioResetUnknownCloses();
    }
    void TearDown() override {
        // Handles that were open before the case do not count against it, while one left open here
        // makes the two numbers differ.
        EXPECT_EQ(PlatformMmioLiveHandles(), m_nLiveBefore);
        EXPECT_EQ(PlatformMmioUnknownCloses(), 0);
        CFolderTest::TearDown();
    }
    // Writes through Path(name) but opens the bare name, so the name has to resolve to the test's
    // folder. The caller owns the handle and must close it.
    HMMIO OpenBytes(const Bytes& bytes, const char* name = "t.wav") {
        WriteFile(Path(name), bytes);
        return mmioOpen(name, NULL, MMIO_ALLOCBUF | MMIO_READ);
    }
    // Descends into the RIFF chunk and searches a chunk in it from the start.
    MMRESULT Find(HMMIO h, FOURCC id, MMCKINFO* found, MMCKINFO* riff) {
        // Rewinding makes Find repeatable on one handle, whatever was read before. The descent
        // into riff then leaves the position behind the form type, at offset 12, and riff bounds
        // the search that follows.
        if (mmioSeek(h, 0, SEEK_SET) != 0) return MMIOERR_CANNOTSEEK;
        MMRESULT r = mmioDescend(h, riff, NULL, 0);
        if (r != MMSYSERR_NOERROR) return r;
        // MMIO_FINDCHUNK takes the wanted id from the structure it fills in, so ckid has to be set
        // before the call.
        found->ckid = id;
        return mmioDescend(h, found, riff, MMIO_FINDCHUNK);
    }

    int32_t m_nLiveBefore = 0;
};

TEST_F(MmioTest, DescendsIntoRiffAndFindsChunksPastOddOnesAndTheirPad) {
    const Bytes wave = RiffFile({RiffChunk("fmt ", WaveFormatBytes({})), RiffChunk("junk", {1, 2, 3}),
                                 RiffChunk("data", {9, 8, 7, 6})});
    HMMIO h = OpenBytes(wave);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff = {}, data = {};
    ASSERT_EQ(Find(h, kData, &data, &riff), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.fccType, kWave);
    EXPECT_EQ(riff.dwDataOffset, 8u);  // the form type
    // The size leaves out the 8 bytes of the id and the size field themselves: the file has 60
    // bytes and the chunk claims 52.
    EXPECT_EQ(riff.cksize, wave.size() - 8);
    // 12 + (8 + 16) + (8 + 3 + pad) + 8
    EXPECT_EQ(data.dwDataOffset, 56u);
    EXPECT_EQ(data.cksize, 4u);
    char bytes[8];
    // Asks for 8 bytes where 4 remain: a short read returns the number it got, and the next one
    // returns 0 rather than an error.
    EXPECT_EQ(mmioRead(h, bytes, 8), 4);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[3], 6);
    EXPECT_EQ(mmioRead(h, bytes, 8), 0);

    // Ascending skips the rest of a chunk and its pad byte.
    MMCKINFO junk = {};
    ASSERT_EQ(Find(h, mmioFOURCC('j', 'u', 'n', 'k'), &junk, &riff), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &junk, 0), MMSYSERR_NOERROR);
    // The "junk" header starts at 36 and its data at 44; 3 bytes and the pad lead to 48. Seeking
    // by 0 from SEEK_CUR only reports the position.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 48);
    MMCKINFO next = {};
    ASSERT_EQ(mmioDescend(h, &next, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(next.ckid, kData);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

TEST_F(MmioTest, SearchEndsAtTheParentAndTheFile) {
    struct SCase {
        const char* strName;
        Bytes aWave;
        MMRESULT nResult;
    };
    const Bytes fmt = RiffChunk("fmt ", WaveFormatBytes({}));
    const Bytes data = RiffChunk("data", {1, 2});
    const SCase cases[] = {
        // The RIFF chunk ends after "fmt ": "data" behind it is outside.
        {"data behind the parent's end", RiffFile({fmt, data}, "WAVE", 4 + 24), MMIOERR_CHUNKNOTFOUND},
        // A RIFF size far past the file: the file bounds the search.
        {"parent size 0xFFFFFFFF", RiffFile({fmt, data}, "WAVE", 0xFFFFFFFFu), MMSYSERR_NOERROR},
        // Skipping a chunk of 0xFFFFFFFF bytes leaves the file: the search ends, with no wrap.
        {"chunk size 0xFFFFFFFF", RiffFile({RiffChunk("fmt ", {}, 0xFFFFFFFFu), data}), MMIOERR_CHUNKNOTFOUND},
        // A chunk whose skip ends exactly at the file's end: nothing behind it.
        {"no data", RiffFile({fmt}), MMIOERR_CHUNKNOTFOUND},
        // Half a header at the end.
        {"cut header", [&] {
             // The "data" chunk takes 8 + 2 bytes, so dropping 6 leaves 4 of its 8 header bytes.
             Bytes b = RiffFile({fmt, data});
             b.resize(b.size() - 6);
             return b;
         }(), MMIOERR_CHUNKNOTFOUND},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strName);
        HMMIO h = OpenBytes(c.aWave);
        ASSERT_NE(h, nullptr);
        MMCKINFO riff = {}, found = {};
        EXPECT_EQ(Find(h, kData, &found, &riff), c.nResult);
        // The next case writes to the same file name, so the handle is closed before the loop goes
        // on.
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    }
}

TEST_F(MmioTest, FoundChunkMayClaimMoreThanTheFileHolds) {
    // The last argument of RiffChunk overrides the size field: 4 bytes are stored while the header
    // claims 1000.
    Bytes wave = RiffFile({RiffChunk("fmt ", WaveFormatBytes({})), RiffChunk("data", {1, 2, 3, 4}, 1000)});
    HMMIO h = OpenBytes(wave);
    MMCKINFO riff = {}, data = {};
    ASSERT_EQ(Find(h, kData, &data, &riff), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 1000u);
    char bytes[16];
    EXPECT_EQ(mmioRead(h, bytes, 16), 4);
    // Ascending past the end is allowed; reading there gives nothing.
    EXPECT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
    // The data starts at 12 + 24 + 8 = 44, so the position becomes 1044 although the file has only
    // 48 bytes.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(data.dwDataOffset + 1000));
    EXPECT_EQ(mmioRead(h, bytes, 16), 0);
    mmioClose(h, 0);
}

TEST_F(MmioTest, TypedSearchesMatchTheFormType) {
    // The list holds 4 bytes of form type and a chunk of 8 + 4, a size of 16. In the file its
    // header is at 12, its data at 20 and its end at 36, where "data" begins.
    const Bytes list = RiffChunk("LIST", [] {
        CByteWriter w;
        w.Bytes("INFO", 4).Bytes(RiffChunk("ISFT", {'s', 'o', 'x', 0}));
        return w.Data();
    }());
    HMMIO h = OpenBytes(RiffFile({list, RiffChunk("data", {5})}));
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(h, &riff, NULL, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    // The second search has to start at the RIFF header again, wherever the failed one stopped.
    mmioSeek(h, 0, SEEK_SET);
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(h, &riff, NULL, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    MMCKINFO info = {};
    info.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(h, &info, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    EXPECT_EQ(info.ckid, FOURCC_LIST);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(info.dwDataOffset + 4));  // past the form type
    MMCKINFO software = {};
    ASSERT_EQ(mmioDescend(h, &software, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(software.ckid, mmioFOURCC('I', 'S', 'F', 'T'));
    // Nothing more inside the list.
    mmioAscend(h, &software, 0);
    // Ascending from "ISFT" leads to 32 + 4 = 36, the end of the list. The "data" chunk begins
    // right there but belongs to the parent, so it must not be returned.
    EXPECT_EQ(mmioDescend(h, &software, &info, 0), MMIOERR_CHUNKNOTFOUND);
    mmioClose(h, 0);
}

TEST_F(MmioTest, ClientReadsThroughTheBufferAcrossRefillsToTheEnd) {
    // The count is even, so no pad byte follows that the loop below, which runs to the end of the
    // file, would collect as a sample.
    const Bytes samples = CountingBytes(3 * MMIO_DEFAULTBUFFER + 100);
    HMMIO h = OpenBytes(PcmWave({}, samples));
    MMCKINFO riff = {}, data = {};
    ASSERT_EQ(Find(h, kData, &data, &riff), MMSYSERR_NOERROR);
    // From here to mmioSetInfo the client moves pchNext itself; the handle learns of it when info
    // is passed back.
    MMIOINFO info;
    ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(info.cchBuffer, MMIO_DEFAULTBUFFER);
    Bytes got;
    int advances = 0;
    for (;;) {
        if (info.pchNext == info.pchEndRead) {
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
            ++advances;
            if (info.pchNext == info.pchEndRead) break;  // the end: success with nothing
        }
        got.push_back(static_cast<uint8_t>(*info.pchNext++));
    }
    // At best the first buffer is full of samples. The remaining two buffers and 100 bytes then
    // take three advances, and a fourth one finds the end.
    EXPECT_GE(advances, 4);
    EXPECT_EQ(got, samples);
    // The position the client reached is the file's after mmioSetInfo.
    ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(data.dwDataOffset + samples.size()));

    // A state that is not this file's buffer is refused.
    MMIOINFO bad = info;
    bad.pchNext = info.pchEndWrite + 1;
    EXPECT_EQ(mmioSetInfo(h, &bad, 0), MMSYSERR_INVALPARAM);
    bad.pchBuffer = nullptr;
    EXPECT_EQ(mmioAdvance(h, &bad, MMIO_READ), MMSYSERR_INVALPARAM);
    // A file opened for reading cannot be advanced for writing.
    EXPECT_EQ(mmioAdvance(h, NULL, MMIO_WRITE), MMIOERR_CANNOTWRITE);
    mmioClose(h, 0);
}

// Writes a wave as the engine's writer does: RIFF and "fmt " through the chunk functions,
// the samples through the buffer, then ascends so that the sizes are filled in.
TEST_F(MmioTest, CreatedChunksGetTheirSizesAndPadsWhenAscending) {
    const Bytes samples = CountingBytes(2 * MMIO_DEFAULTBUFFER + 11);  // odd: a pad byte
    HMMIO h = mmioOpen("out.wav", NULL, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff = {}, fmt = {}, data = {};
    riff.fccType = kWave;
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.dwFlags, MMIO_DIRTY);
    fmt.ckid = kFmt;
    // This size is declared up front and matches the 16 bytes written below, while data.cksize
    // stays 0 until the ascent fills it in.
    fmt.cksize = 16;
    ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), MMSYSERR_NOERROR);
    const Bytes format = WaveFormatBytes({});
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(format.data()), 16), 16);
    ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
    data.ckid = kData;
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), MMSYSERR_NOERROR);

    MMIOINFO info;
    ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
    for (uint8_t b : samples) {
        if (info.pchNext == info.pchEndWrite) {
            // MMIO_DIRTY tells mmioAdvance that the buffer holds bytes to write out; without it
            // they would be lost when the buffer is reused.
            info.dwFlags |= MMIO_DIRTY;
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
        }
        *info.pchNext++ = static_cast<char>(b);
    }
    // The last, partly filled buffer meets no further advance, so it is marked dirty and handed
    // back here, before mmioAscend derives the chunk's size from the position.
    info.dwFlags |= MMIO_DIRTY;
    ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, samples.size());
    // The outer chunk comes last, because its size has to take in the samples and their pad byte.
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadFile(Path("out.wav")), PcmWave({}, samples));
}

TEST_F(MmioTest, MemoryFileReadsTheCallersBlock) {
    const Bytes wave = PcmWave({}, CountingBytes(MMIO_DEFAULTBUFFER + 5));
    MMIOINFO info = {};
    // FOURCC_MEM with a pointer and a length opens the block in place of a named file. The block
    // has to outlive the handle; the const_cast only satisfies the type of the field, as the file
    // is opened for reading.
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = const_cast<char*>(reinterpret_cast<const char*>(wave.data()));
    info.cchBuffer = static_cast<LONG>(wave.size());
    HMMIO h = mmioOpen(NULL, &info, MMIO_ALLOCBUF | MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff = {}, data = {};
    ASSERT_EQ(Find(h, kData, &data, &riff), MMSYSERR_NOERROR);
    // Reading is not bounded by the chunk: the odd chunk's pad byte ends the block.
    Bytes got(data.cksize + 10);
    EXPECT_EQ(mmioRead(h, reinterpret_cast<char*>(got.data()), static_cast<LONG>(got.size())),
              static_cast<LONG>(data.cksize + 1));
    got.resize(data.cksize);
    EXPECT_EQ(got, CountingBytes(MMIO_DEFAULTBUFFER + 5));
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), static_cast<LONG>(wave.size()));
    EXPECT_EQ(mmioWrite(h, "x", 1), -1);
    MMCKINFO chunk = {};
    EXPECT_EQ(mmioCreateChunk(h, &chunk, 0), MMIOERR_CANNOTWRITE);
    mmioClose(h, 0);

    // Memory files are read only; a block is needed.
    EXPECT_EQ(mmioOpen(NULL, &info, MMIO_ALLOCBUF | MMIO_READWRITE), nullptr);
    // A failed mmioOpen returns just NULL; the reason comes back in wErrorRet of the structure
    // passed in.
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTWRITE);
    info.pchBuffer = nullptr;
    EXPECT_EQ(mmioOpen(NULL, &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMSYSERR_INVALPARAM);
}

TEST_F(MmioTest, OpenFindsNamesIgnoringCaseAndRefusesWhatIsNoFile) {
    ASSERT_TRUE(PlatformCreateDirectory(Path("Sounds").c_str()));
    WriteFile(Path("Sounds/Boom.wav"), PcmWave({}, {1, 2}));
    HMMIO h = mmioOpen("SOUNDS\\boom.WAV", NULL, MMIO_READ);
    ASSERT_NE(h, nullptr);
    // 44 bytes of headers and 2 bytes of samples.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 46);
    mmioClose(h, 0);

    MMIOINFO info = {};
    EXPECT_EQ(mmioOpen("Sounds\\absent.wav", &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
    EXPECT_EQ(mmioOpen("Sounds", &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    // MMIO_CREATE makes a file but not its folder, so a missing folder is reported as not found.
    EXPECT_EQ(mmioOpen("absent\\new.wav", &info, MMIO_CREATE | MMIO_WRITE), nullptr);
    EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
    // The two flags name different access modes; asking for both is refused although the file
    // exists.
    EXPECT_EQ(mmioOpen("Sounds\\Boom.wav", &info, MMIO_WRITE | MMIO_READWRITE), nullptr);
    EXPECT_EQ(info.wErrorRet, MMSYSERR_INVALPARAM);
    EXPECT_EQ(mmioOpen(NULL, NULL, MMIO_READ), nullptr);
}

TEST_F(MmioTest, SeeksStayWithinPositiveThirtyTwoBitOffsets) {
    HMMIO h = OpenBytes(CountingBytes(100));
    EXPECT_EQ(mmioSeek(h, 10, SEEK_SET), 10);
    EXPECT_EQ(mmioSeek(h, 5, SEEK_CUR), 15);
    char b = 0;
    EXPECT_EQ(mmioRead(h, &b, 1), 1);
    EXPECT_EQ(b, 15);
    EXPECT_EQ(mmioSeek(h, -1, SEEK_END), 99);
    EXPECT_EQ(mmioSeek(h, -100, SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek(h, 0x7FFFFFFF, SEEK_SET), 0x7FFFFFFF);
    // One more would pass the largest signed 32-bit offset. The refused seeks leave the position
    // far behind the 100 bytes, which is why the read below gets nothing.
    EXPECT_EQ(mmioSeek(h, 1, SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek(h, 0, 7), -1);
    EXPECT_EQ(mmioRead(h, &b, 1), 0);
    mmioClose(h, 0);
}

TEST_F(MmioTest, HandlesAreCountedAndUnknownOnesRefused) {
    HMMIO a = OpenBytes(CountingBytes(4), "a.wav");
    HMMIO b = OpenBytes(CountingBytes(4), "b.wav");
    EXPECT_EQ(PlatformMmioLiveHandles(), m_nLiveBefore + 2);
    EXPECT_EQ(mmioClose(a, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformMmioLiveHandles(), m_nLiveBefore + 1);
    // A closed handle is no file any more.
    char c;
    MMCKINFO ck = {};
    MMIOINFO info;
    EXPECT_EQ(mmioRead(a, &c, 1), -1);
    EXPECT_EQ(mmioDescend(a, &ck, NULL, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioGetInfo(a, &info, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioClose(a, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioClose(NULL, 0), MMSYSERR_INVALHANDLE);
    // The second close of a and the close of NULL count; the failed read, descent and mmioGetInfo
    // do not.
    EXPECT_EQ(PlatformMmioUnknownCloses(), 2);
    // Clears the two deliberate closes, or TearDown would fail the test.
    PlatformMmioResetUnknownCloses();
    mmioClose(b, 0);
}

}  // namespace
