/*
 * Drives the filter graph through its COM interfaces and compares positions and durations, counted
 * in units of 100 ns, with what a fake clock should give. The fixture makes a fresh graph for each
 * test and holds the graph, control and seeking interfaces. A test writes a wave file into its own
 * folder, renders it, moves the clock by hand and reads the result through the seeking interface
 * or the inspection call. Scripted results are shared by the whole process, so they are cleared
 * before and after each test.
 */
#include "platform/audio/dshow.h"

#include <gtest/gtest.h>

#include "platform/audio/dshowtest.h"
#include "platform/os/charset.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fixtures.h"
#include "tests/support/wavefiles.h"

namespace {

// A graph in a folder of its own, on a fake clock; nothing may stay alive.
class FilterGraphTest : public CFolderTest {
protected:
    // The script is cleared before the graph is made, so that no result left over can fall on a
    // call made here. The creation and each QueryInterface give a reference of their own, so three
    // are held at the end.
    void SetUp() override {
        CFolderTest::SetUp();
        PlatformDShowClearScript();
        CoInitialize(NULL);
        void* object = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC, IID_IGraphBuilder, &object), S_OK);
        m_pGraph = static_cast<IGraphBuilder*>(object);
        ASSERT_EQ(m_pGraph->QueryInterface(IID_IMediaControl, &object), S_OK);
        m_pControl = static_cast<IMediaControl*>(object);
        ASSERT_EQ(m_pGraph->QueryInterface(IID_IMediaSeeking, &object), S_OK);
        m_pSeeking = static_cast<IMediaSeeking*>(object);
    }
    // The pointers are tested because an ASSERT in SetUp may have returned early and because a
    // test may release the graph itself. The live count means something only after all three
    // releases.
    void TearDown() override {
        if (m_pSeeking) m_pSeeking->Release();
        if (m_pControl) m_pControl->Release();
        if (m_pGraph) m_pGraph->Release();
        EXPECT_EQ(PlatformDShowLiveGraphs(), 0);
        PlatformDShowClearScript();
        CFolderTest::TearDown();
    }
    // E_FAIL stands for a name that did not convert, a result that no test expects from RenderFile
    // itself.
    HRESULT Render(const char* name) {
        WCHAR wide[512];
        if (!MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 512)) return E_FAIL;
        return m_pGraph->RenderFile(wide, NULL);
    }
    // EXPECT and not ASSERT, here and in Current: a fatal assertion returns without a value, which
    // a function with a result cannot do.
    SDShowGraphState State() {
        SDShowGraphState s;
        EXPECT_TRUE(PlatformDShowInspect(m_pGraph, &s));
        return s;
    }
    LONGLONG Current() {
        // Starts at -1, so that a call that writes nothing is not taken for position 0.
        LONGLONG p = -1;
        EXPECT_EQ(m_pSeeking->GetCurrentPosition(&p), S_OK);
        return p;
    }

    // As a member the clock is in place before SetUp makes the graph, and it goes only after
    // TearDown has released it.
    CScopedFakeClock m_cClock;
    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IMediaSeeking* m_pSeeking = nullptr;
};

TEST_F(FilterGraphTest, RenderedWaveLastsItsDataAtTheAverageRate) {
    // 48000 bytes a second: 12000 bytes last 250 ms.
    WriteFile(Path("Music.wav"), PcmWave({1, 1, 24000, 16}, Bytes(12000, 0)));
    // The case differs from that of the written file: names are matched without regard to it.
    ASSERT_EQ(Render("MUSIC.wav"), S_OK);
    LONGLONG stop = 0;
    EXPECT_EQ(m_pSeeking->GetStopPosition(&stop), S_OK);
    // 250 ms at 10000 units of 100 ns each.
    EXPECT_EQ(stop, 2500000);
    EXPECT_EQ(State().nDuration, 2500000);
    EXPECT_EQ(State().nState, PLATFORM_DSHOW_STOPPED);

    // A data chunk longer than the file plays only what the file holds.
    Bytes cut = PcmWave({1, 1, 24000, 16}, Bytes(12000, 0));
    // The header still announces 12000 bytes but only 6000 are left: 125 ms, or 1250000 units.
    cut.resize(cut.size() - 6000);
    WriteFile(Path("cut.wav"), cut);
    ASSERT_EQ(Render("cut.wav"), S_OK);
    EXPECT_EQ(State().nDuration, 1250000);
}

TEST_F(FilterGraphTest, FilesThatDoNotRender) {
    struct SCase {
        const char* strName;
        Bytes aFile;
        HRESULT hr;
    };
    const Bytes fmt = RiffChunk("fmt ", WaveFormatBytes({}));
    const SCase cases[] = {
        {"not RIFF", Bytes(64, 'x'), VFW_E_UNSUPPORTED_STREAM},
        {"not WAVE", RiffFile({fmt, RiffChunk("data", {1, 2})}, "AVI "), VFW_E_UNSUPPORTED_STREAM},
        {"no data", RiffFile({fmt}), VFW_E_UNSUPPORTED_STREAM},
        {"no format", RiffFile({RiffChunk("data", {1, 2})}), VFW_E_UNSUPPORTED_STREAM},
        {"short format", RiffFile({RiffChunk("fmt ", Bytes(14, 1)), RiffChunk("data", {1, 2})}),
         VFW_E_UNSUPPORTED_STREAM},
        {"no byte rate", RiffFile({RiffChunk("fmt ", WaveFormatBytes({1, 1, 0, 16})), RiffChunk("data", {1, 2})}),
         VFW_E_UNSUPPORTED_STREAM},
        {"empty", Bytes(), VFW_E_UNSUPPORTED_STREAM},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.strName);
        WriteFile(Path("bad.wav"), c.aFile);
        EXPECT_EQ(Render("bad.wav"), c.hr);
        // A file that is refused leaves no name in the graph.
        EXPECT_EQ(State().strFile, "");
    }
    EXPECT_EQ(Render("absent.wav"), VFW_E_NOT_FOUND);
    const WCHAR unmapped[] = {0x263A, u'.', u'w', u'a', u'v', 0};
    EXPECT_EQ(m_pGraph->RenderFile(unmapped, NULL), VFW_E_NOT_FOUND);
    EXPECT_EQ(m_pGraph->RenderFile(NULL, NULL), E_POINTER);
}

// The file lasts 250 ms. 100 ms of running give 1000000, the pause adds nothing, and 50 ms more
// give 1500000. The last run would go far beyond the end but is held at 2500000, with the graph
// still in the running state.
TEST_F(FilterGraphTest, PositionRunsWhileRunningAndStopsAtTheStop) {
    WriteFile(Path("m.wav"), PcmWave({1, 1, 24000, 16}, Bytes(12000, 0)));
    ASSERT_EQ(Render("m.wav"), S_OK);
    EXPECT_EQ(Current(), 0);
    ASSERT_EQ(m_pControl->Run(), S_OK);
    m_cClock.Advance(100);
    EXPECT_EQ(Current(), 1000000);
    // Pause and Stop keep the position.
    ASSERT_EQ(m_pControl->Pause(), S_OK);
    m_cClock.Advance(1000);
    EXPECT_EQ(Current(), 1000000);
    ASSERT_EQ(m_pControl->Run(), S_OK);
    m_cClock.Advance(50);
    ASSERT_EQ(m_pControl->Stop(), S_OK);
    m_cClock.Advance(1000);
    EXPECT_EQ(Current(), 1500000);
    EXPECT_EQ(State().nState, PLATFORM_DSHOW_STOPPED);
    // Running on, the position reaches the stop exactly and stays there.
    ASSERT_EQ(m_pControl->Run(), S_OK);
    m_cClock.Advance(5000);
    EXPECT_EQ(Current(), 2500000);
    EXPECT_EQ(State().nState, PLATFORM_DSHOW_RUNNING);
}

TEST_F(FilterGraphTest, SetPositionsMovesTheCurrentAndStopPositions) {
    WriteFile(Path("m.wav"), PcmWave({1, 1, 24000, 16}, Bytes(12000, 0)));
    ASSERT_EQ(Render("m.wav"), S_OK);
    m_pControl->Run();
    m_cClock.Advance(300);
    ASSERT_EQ(Current(), 2500000);
    // Both ends move in one call on a running graph. It goes on from 0 without a new Run, and 500
    // ms later it stands at the new stop of 200 ms.
    LONGLONG current = 0, stop = 2000000;
    ASSERT_EQ(m_pSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                       AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_EQ(Current(), 0);
    m_cClock.Advance(500);
    EXPECT_EQ(Current(), 2000000);
    current = 1000000;
    ASSERT_EQ(m_pSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning),
              S_OK);
    // Relative to the current position: 1000000 - 500000 = 500000. The clock does not move in
    // between, so the sum is exact although the graph runs.
    current = -500000;
    ASSERT_EQ(m_pSeeking->SetPositions(&current, AM_SEEKING_RelativePositioning, NULL, 0), S_OK);
    EXPECT_EQ(Current(), 500000);
    // One unit more than the file lasts. The refused calls leave the position alone.
    LONGLONG beyond = 2500001;
    EXPECT_EQ(m_pSeeking->SetPositions(&beyond, AM_SEEKING_AbsolutePositioning, NULL, 0), E_INVALIDARG);
    EXPECT_EQ(m_pSeeking->SetPositions(NULL, 0, &beyond, AM_SEEKING_AbsolutePositioning), E_INVALIDARG);
    EXPECT_EQ(Current(), 500000);
}

TEST_F(FilterGraphTest, VolumeAndBalanceAreKeptWithinTheirRanges) {
    void* object = nullptr;
    ASSERT_EQ(m_pGraph->QueryInterface(IID_IBasicAudio, &object), S_OK);
    IBasicAudio* audio = static_cast<IBasicAudio*>(object);
    EXPECT_EQ(State().nVolume, 0);
    EXPECT_EQ(audio->put_Volume(-5000), S_OK);
    EXPECT_EQ(audio->put_Balance(-10000), S_OK);
    // The refused values come after the accepted ones, so the state below shows that they changed
    // nothing and were not counted as audio calls.
    EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(audio->put_Balance(10001), E_INVALIDARG);
    EXPECT_EQ(State().nVolume, -5000);
    EXPECT_EQ(State().nBalance, -10000);
    EXPECT_EQ(State().nAudioCalls, 2);
    // Every interface holds the one graph.
    EXPECT_EQ(m_pGraph->Release(), 3u);
    m_pGraph = nullptr;
    EXPECT_EQ(PlatformDShowLiveGraphs(), 1);
    audio->Release();
}

TEST_F(FilterGraphTest, ScriptedResults) {
    WriteFile(Path("m.wav"), PcmWave({}, Bytes(96, 0)));
    PlatformDShowScript("RenderFile", VFW_E_NOT_FOUND);
    EXPECT_EQ(Render("m.wav"), VFW_E_NOT_FOUND);
    EXPECT_EQ(Render("m.wav"), S_OK);
    // The third argument picks the call that gets the result: the first one still succeeds, the
    // second fails.
    PlatformDShowScript("GetCurrentPosition", E_FAIL, 2);
    LONGLONG p;
    EXPECT_EQ(m_pSeeking->GetCurrentPosition(&p), S_OK);
    EXPECT_EQ(m_pSeeking->GetCurrentPosition(&p), E_FAIL);
    PlatformDShowScript("QueryInterface", E_NOINTERFACE);
    // Points at itself to start non-null, so the null below must have been written by the failing
    // call.
    void* object = &object;
    EXPECT_EQ(m_pGraph->QueryInterface(IID_IBasicAudio, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
