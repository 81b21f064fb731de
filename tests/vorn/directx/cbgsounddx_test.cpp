/*
 * Plays a short wave as background music, mostly through the sound manager, and inspects the
 * DirectShow graph behind it. The fixture writes the wave and creates the manager; each test then
 * starts a track, moves the clock on and calls Update, which polls the position and either loops
 * or stops the track. Graph snapshots show state, position and volume after each step. The death
 * tests make one call fail at a time and expect the program to end with that call's text and
 * result code.
 */
#include "vorn/directx/cbgsounddx.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/comtest.h"
#include "platform/os/files.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/soundfixture.h"

namespace {

// 48000 bytes a second: 12000 bytes play 250 ms.
const SWaveFormat kMusic = {1, 1, 24000, 16};
// DirectShow counts in units of 100 ns, so 250 ms are 2500000.
const LONGLONG kMusicStop = 2500000;

class MusicTest : public CSoundFolderTest {
protected:
    void SetUp() override {
        // The base is set up first and torn down last, so the manager lives wholly within it.
        CSoundFolderTest::SetUp();
        ASSERT_TRUE(PlatformCreateDirectory(Path("Music").c_str()));
        WriteWave("Music/Theme.wav", PcmWave(kMusic, Bytes(12000, 0)));
        // The manager's folder is "Sounds" while the wave lies in "Music", so a music name joined
        // to the manager's folder would not be found.
        m_pMan = new CSoundManager("Sounds");
        m_pMan->Flush();
    }
    void TearDown() override {
        delete m_pMan;
        CSoundFolderTest::TearDown();
    }
    SDShowGraphState Graph() {
        SDShowGraphState s = {};
        // EXPECT is used because ASSERT cannot return from a function with a result. Without a
        // track the zeroed state is returned.
        EXPECT_NE(m_pMan->m_pMusic, nullptr);
        if (m_pMan->m_pMusic) {
            EXPECT_TRUE(PlatformDShowInspect(m_pMan->m_pMusic->graph, &s));
        }
        return s;
    }

    // Null until SetUp gets past its ASSERT, so that TearDown can delete it in either case.
    CSoundManager* m_pMan = nullptr;
};

TEST_F(MusicTest, PlaysTheWaveOfItsNameWithoutTheManagersFolder) {
    m_pMan->PlayMusic("MUSIC\\theme", 0);
    const SDShowGraphState s = Graph();
    char expected[512];
    // The expected path is the name with ".wav" added, joined by the file system. Its letter case
    // differs from the file written in SetUp, which is still found.
    ASSERT_TRUE(g_pcVFS->MakePath(expected, sizeof(expected), "MUSIC\\theme.wav"));
    EXPECT_EQ(s.strFile, expected);
    EXPECT_EQ(s.nState, PLATFORM_DSHOW_RUNNING);
    EXPECT_EQ(s.nStop, kMusicStop);
    EXPECT_EQ(m_pMan->m_pMusic->stopPos, kMusicStop);
    EXPECT_EQ(m_pMan->m_pMusic->playing, 1);
    EXPECT_EQ(PlatformDShowLiveGraphs(), 1);
    m_pMan->StopMusic();
    EXPECT_EQ(m_pMan->m_pMusic, nullptr);
    // Dropping the track must also release its graph, not just clear the manager's pointer.
    EXPECT_EQ(PlatformDShowLiveGraphs(), 0);
}

TEST_F(MusicTest, VolumeFollowsTheMusicMasterAppliedTwice) {
    // Full volume, centred, put into the track as it starts.
    m_pMan->PlayMusic("Music\\Theme", 1);
    // Applying the volume takes two audio calls, so a count of 4 after the next change shows that
    // it was applied once more.
    EXPECT_EQ(Graph().nAudioCalls, 2);
    EXPECT_EQ(Graph().nVolume, 0);
    EXPECT_EQ(Graph().nBalance, 0);
    m_pMan->SetMusicMaster(0.25f);
    EXPECT_EQ(Graph().nAudioCalls, 4);
    // DirectShow's volume runs from -10000 to 0. The fourth root of 0.0625 is 0.5, which lands
    // halfway.
    EXPECT_EQ(Graph().nVolume, -5000);  // 0.25 x 0.25, to the fourth root
    EXPECT_EQ(Graph().nBalance, 0);
    // A new track starts at the master's volume, which outlives the manager.
    m_pMan->PlayMusic("Music\\Theme", 1);
    EXPECT_EQ(Graph().nVolume, -5000);
    delete m_pMan;
    // Kept in m_pMan again so that TearDown frees the new manager.
    m_pMan = new CSoundManager("");
    m_pMan->Flush();
    m_pMan->PlayMusic("Music\\Theme", 1);
    EXPECT_EQ(Graph().nVolume, -5000);
    EXPECT_EQ(m_pMan->GetMusicMaster(), 0.25f);
}

TEST_F(MusicTest, LoopingTrackStartsAgainAtItsStop) {
    m_pMan->PlayMusic("Music\\Theme", 1);
    // 249 ms is 2490000 units, just short of the stop, so this Update must leave the track alone.
    m_cClock.Advance(249);
    m_pMan->Update();
    EXPECT_EQ(Graph().nPosition, 2490000);
    m_cClock.Advance(5);  // the frame comes late: the position waits at the stop
    EXPECT_EQ(Graph().nPosition, kMusicStop);
    m_pMan->Update();
    // The loop restarts at 0; the 4 ms by which the frame was late are not carried over.
    EXPECT_EQ(Graph().nPosition, 0);
    EXPECT_EQ(Graph().nState, PLATFORM_DSHOW_RUNNING);
    EXPECT_EQ(Graph().nStop, kMusicStop);
    m_cClock.Advance(100);
    m_pMan->Update();
    EXPECT_EQ(Graph().nPosition, 1000000);
}

TEST_F(MusicTest, TrackWithoutLoopStopsAndStaysCurrent) {
    m_pMan->PlayMusic("Music\\Theme", 0);
    // Exactly the length of the track: reaching the stop is enough to end it, without running past
    // it.
    m_cClock.Advance(250);
    m_pMan->Update();
    ASSERT_NE(m_pMan->m_pMusic, nullptr);
    EXPECT_EQ(m_pMan->m_pMusic->playing, 0);
    EXPECT_EQ(Graph().nState, PLATFORM_DSHOW_STOPPED);
    // Stopping doesn't rewind; the position stays at the end.
    EXPECT_EQ(Graph().nPosition, kMusicStop);
    m_cClock.Advance(1000);
    m_pMan->Update();
    EXPECT_EQ(Graph().nState, PLATFORM_DSHOW_STOPPED);
    // Stopped music takes no volume.
    m_pMan->SetMusicMaster(0.5f);
    // Still the two calls made when the track started.
    EXPECT_EQ(Graph().nAudioCalls, 2);
    EXPECT_EQ(Graph().nVolume, 0);
}

TEST_F(MusicTest, PositionThatCannotBeReadIsLookedAtNextFrame) {
    m_pMan->PlayMusic("Music\\Theme", 0);
    m_cClock.Advance(300);
    // The failure is used up by the first Update. That frame must not take the unread position for
    // the end of the track, and the second Update then stops it.
    PlatformDShowScript("GetCurrentPosition", E_FAIL);
    m_pMan->Update();
    EXPECT_EQ(m_pMan->m_pMusic->playing, 1);
    EXPECT_EQ(Graph().nState, PLATFORM_DSHOW_RUNNING);
    m_pMan->Update();
    EXPECT_EQ(m_pMan->m_pMusic->playing, 0);
}

TEST_F(MusicTest, PausingTheVoicesLeavesTheMusic) {
    m_pMan->PlayMusic("Music\\Theme", 1);
    m_cClock.Advance(100);
    m_pMan->PauseAll();
    m_cClock.Advance(50);
    EXPECT_EQ(Graph().nState, PLATFORM_DSHOW_RUNNING);
    // 100 ms before PauseAll and 50 ms after it make 150 ms, so the music never halted.
    EXPECT_EQ(Graph().nPosition, 1500000);
}

TEST_F(MusicTest, PauseAndResumeOfTheTrack) {
    // Made without the manager. The constructor builds the graph but does not run it, as the
    // stopped state below shows.
    CBgSoundDX music("Music\\Theme");
    SDShowGraphState s = {};
    music.Pause();  // not playing: nothing
    ASSERT_TRUE(PlatformDShowInspect(music.graph, &s));
    EXPECT_EQ(s.nState, PLATFORM_DSHOW_STOPPED);
    music.Play(1);
    m_cClock.Advance(100);
    music.Pause();
    // Pausing is a flag and not a count: one Resume is enough after two calls.
    music.Pause();
    EXPECT_EQ(music.paused, 1);
    // Longer than the whole track, so a clock that went on during the pause would reach the stop.
    m_cClock.Advance(500);
    music.Update();  // paused: not polled
    ASSERT_TRUE(PlatformDShowInspect(music.graph, &s));
    EXPECT_EQ(s.nState, PLATFORM_DSHOW_PAUSED);
    EXPECT_EQ(s.nPosition, 1000000);
    music.Resume();
    EXPECT_EQ(music.paused, 0);
    m_cClock.Advance(50);
    ASSERT_TRUE(PlatformDShowInspect(music.graph, &s));
    EXPECT_EQ(s.nState, PLATFORM_DSHOW_RUNNING);
    // 100 ms before the pause and 50 ms after Resume; the 500 ms between them don't count.
    EXPECT_EQ(s.nPosition, 1500000);
    music.Stop();
    EXPECT_EQ(music.playing, 0);
    ASSERT_TRUE(PlatformDShowInspect(music.graph, &s));
    EXPECT_EQ(s.nState, PLATFORM_DSHOW_STOPPED);
}

using MusicDeathTest = MusicTest;

// The fixture's alias ends in "DeathTest", which makes googletest run these tests ahead of the
// ordinary ones.
TEST_F(MusicDeathTest, GraphFailuresEndTheProgram) {
    EXPECT_DEATH(m_pMan->PlayMusic("Music\\Absent", 1),
                 CheckResultPattern("graph->RenderFile(ws,NULL)", VFW_E_NOT_FOUND));
    // A wave with a format chunk but no data chunk: the file is found, yet there is nothing to
    // render, so the code differs from that of an absent file.
    WriteWave("Music/Noise.wav", RiffFile({RiffChunk("fmt ", WaveFormatBytes(kMusic))}));
    EXPECT_DEATH(m_pMan->PlayMusic("Music\\Noise", 1),
                 CheckResultPattern("graph->RenderFile(ws,NULL)", VFW_E_UNSUPPORTED_STREAM));
    // CoCreateInstance's own query counts as the first.
    PlatformDShowScript("QueryInterface", E_NOINTERFACE, 3);
    EXPECT_DEATH(m_pMan->PlayMusic("Music\\Theme", 1),
                 CheckResultPattern("graph->QueryInterface(IID_IMediaSeeking,(void**)&ms)", E_NOINTERFACE));
    // The program ends in a child process, so the script is still set in this one and has to be
    // cleared before the next case.
    PlatformDShowClearScript();
    PlatformDShowScript("Run", E_FAIL);
    EXPECT_DEATH(m_pMan->PlayMusic("Music\\Theme", 1), CheckResultPattern("mc->Run()", E_FAIL));
    PlatformDShowClearScript();
    // Makes COM look uninitialised on this thread. It comes last because nothing in this test
    // initialises it again.
    PlatformComForgetThread();
    EXPECT_DEATH(m_pMan->PlayMusic("Music\\Theme", 1),
                 CheckResultPattern(
                     "CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC , IID_IGraphBuilder, (void**)&graph)",
                     CO_E_NOTINITIALIZED));
}

TEST_F(MusicDeathTest, LoopFailuresEndTheProgram) {
    // The track starts and reaches its stop in the parent process, so only the seek back to the
    // start can fail inside the death test.
    m_pMan->PlayMusic("Music\\Theme", 1);
    m_cClock.Advance(250);
    PlatformDShowScript("SetPositions", E_FAIL);
    EXPECT_DEATH(m_pMan->Update(),
                 CheckResultPattern(
                     "ms->SetPositions(&curPos,AM_SEEKING_AbsolutePositioning ,&stopPos,AM_SEEKING_AbsolutePositioning)",
                     E_FAIL));
}

TEST_F(MusicDeathTest, NamesThatDoNotFitAreRefused) {
    // With ".wav" and the terminator 508 characters need 513 bytes, one more than the buffer of
    // 512.
    EXPECT_DEATH(m_pMan->PlayMusic(std::string(508, 'x').c_str(), 1), "> String too long *\n");
    // The longest name that fits its own buffer, but not after the base of the file system.
    EXPECT_DEATH(m_pMan->PlayMusic(std::string(507, 'x').c_str(), 1), "> String too long *\n");
    CVFS* vfs = g_pcVFS;
    g_pcVFS = nullptr;
    EXPECT_DEATH(m_pMan->PlayMusic("Music\\Theme", 1), "> Failed g_pcVFS!=NULL *\n");
    // Put back so that the rest of the test's life, TearDown included, finds its file system.
    g_pcVFS = vfs;
}

}  // namespace
