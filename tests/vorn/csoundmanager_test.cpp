/*
 * Tests the sound manager against a simulated DirectSound and a clock the cases move by hand, so
 * the end of a sound falls on an exact millisecond. A case makes a manager, loads sounds from a
 * folder of generated wave files, calls Flush, plays, and then reads both the voice's id and the
 * state of the buffer underneath. The two can differ: a voice is bookkeeping that ends at Update,
 * while a buffer stops by itself. Loading works before Flush, playing does not. The master levels,
 * the id count and the device reach beyond a single manager, so several cases check what one
 * manager does to another.
 */
#include "vorn/csoundmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/resources.h"
#include "tests/support/dxfixtures.h"
#include "tests/support/soundfixture.h"
#include "vorn/directx/dsutil.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const SWaveFormat kMono16 = {1, 1, 48000, 16};
// 9600 bytes at the 48000 Hz every sound plays at, 2 bytes a sample: 100 ms.
const uint32_t kSoundMs = 100;

// Gives each case a Sounds folder with five equal wave files and owns one manager, which is
// deleted before the base fixture is taken down.
class SoundManagerTest : public CSoundFolderTest {
protected:
    void SetUp() override {
        CSoundFolderTest::SetUp();
        ASSERT_TRUE(PlatformCreateDirectory(Path("Sounds").c_str()));
        // The files say 22050 Hz, at which their 4800 samples would last about 218 ms. The timing
        // cases count on 100 ms, so they also fail if a sound plays at its file's rate.
        for (const char* name : {"a", "b", "c", "d", "e"})
            WriteWave(std::string("Sounds/") + name + ".wav", PcmWave({1, 1, 22050, 16}, CountingBytes(9600)));
    }
    // The manager goes first, while what the base fixture set up is still there. A case that
    // deletes the manager itself must set m_pMan to null, or it would be deleted twice here.
    void TearDown() override {
        delete m_pMan;
        CSoundFolderTest::TearDown();
    }
    // The manager is left unflushed, for cases that need no playback or that test the missing
    // Flush. A second call in one case would lose the first pointer, so a case with two managers
    // must own the other one itself.
    CSoundManager* Make() {
        m_pMan = new CSoundManager("Sounds");
        return m_pMan;
    }
    CSoundManager* MakeFlushed() {
        Make()->Flush();
        return m_pMan;
    }
    // The buffer that the sound handed out last.
    static SDsBufferState Last(CSound* sound) {
        // The state is returned by value: a copy taken before another play or level change has to
        // be fetched again.
        return State(sound->m_pSoundDX->BufferAt(sound->m_pSoundDX->GetLastBufferIndex()));
    }
    // Counts by walking the voice list, so a voice whose sound has ended still counts until an
    // Update removes it.
    static uint32_t UsedVoices(CSoundManager* man) {
        uint32_t n = 0;
        for (SVoice* v = man->m_pVoices->First(); v; v = man->m_pVoices->Next(v)) ++n;
        return n;
    }

    CSoundManager* m_pMan = nullptr;
};

// One row of the level table: the masters to set, the arguments of the call and the exact integers
// expected.
struct SLevelCase {
    const char* strName;
    float fEffects, fMusic;  // the master levels
    uint8_t bIsEffect;
    float fLeft, fRight;
    int32_t nVolume, nPan;
};

TEST_F(SoundManagerTest, LevelsBecomeVolumeAndPan) {
    // The volumes fit 10000 times the fourth root of the louder side times its master, cut to an
    // integer, less 10000: for 0.5 the root is 0.8409, so 8408 - 10000 = -1592. The pan fits the
    // difference of the sides over the louder one: (0.2 - 0.8) / 0.8 gives -7500. With both sides
    // 0 the pan is 0. A negative side is clamped to 0 here; in PlaySound a negative right level
    // means centred.
    const SLevelCase cases[] = {
        {"full, centred", 1, 1, 1, 1.0f, 1.0f, 0, 0},
        {"half", 1, 1, 1, 0.5f, 0.5f, -1592, 0},
        {"nothing", 1, 1, 1, 0.0f, 0.0f, -10000, 0},
        {"hard left", 1, 1, 1, 1.0f, 0.0f, 0, -10000},
        {"hard right", 1, 1, 1, 0.0f, 1.0f, 0, 10000},
        {"mostly left", 1, 1, 1, 0.8f, 0.2f, -543, -7500},
        {"clamped", 1, 1, 1, 2.0f, -1.0f, 0, -10000},
        {"NaN levels count as 0", 1, 1, 1, kNaN, kNaN, -10000, 0},
        {"one NaN side", 1, 1, 1, kNaN, 1.0f, 0, 10000},
        {"effects master", 0.5f, 1, 1, 0.5f, 0.5f, -2929, 0},
        {"music master is not the effects'", 0.5f, 1, 0, 0.5f, 0.5f, -1592, 0},
        {"music master", 1, 0.25f, 0, 0.25f, 0.25f, -5000, 0},
        {"NaN master counts as 0", kNaN, 1, 1, 1.0f, 1.0f, -10000, 0},
    };
    CSoundManager* man = Make();
    for (const SLevelCase& c : cases) {
        SCOPED_TRACE(c.strName);
        man->SetEffectsMaster(c.fEffects);
        man->SetMusicMaster(c.fMusic);
        // No row expects 1, so an output left unwritten fails the case.
        int32_t volume = 1, pan = 1;
        LevelsToVolumePan(c.bIsEffect, c.fLeft, c.fRight, &volume, &pan);
        EXPECT_EQ(volume, c.nVolume);
        EXPECT_EQ(pan, c.nPan);
    }
    // The setters clamp to 0..1, and the getters return the clamped value.
    man->SetEffectsMaster(2.0f);
    EXPECT_EQ(man->GetEffectsMaster(), 1.0f);
    man->SetMusicMaster(-1.0f);
    EXPECT_EQ(man->GetMusicMaster(), 0.0f);
}

TEST_F(SoundManagerTest, SoundsAreSharedByTheirPathIgnoringCase) {
    CSoundManager* man = Make();
    CSound* a = man->LoadSound("a");
    EXPECT_EQ(a->m_nRefCount, 1);
    EXPECT_STREQ(a->m_strName, "Sounds\\a.wav");
    EXPECT_EQ(man->LoadSound("A"), a);
    EXPECT_EQ(a->m_nRefCount, 2);
    CSound* b = man->LoadSound("b");
    EXPECT_NE(b, a);
    EXPECT_EQ(man->m_pSounds->First()->m_pItem, b);  // newest first
    // Two sounds of ten buffers each; the second load of "a" added none.
    EXPECT_EQ(PlatformDsLiveBuffers(), 20);
    // Ten buffers of the file's data, all at the one rate of play.
    EXPECT_EQ(a->m_pSoundDX->m_nBuffers, 10u);
    EXPECT_EQ(a->m_pSoundDX->m_nFlags, DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
    EXPECT_EQ(State(a->m_pSoundDX->BufferAt(9)).nSize, 9600u);

    man->ReleaseSound(a);
    EXPECT_EQ(a->m_nRefCount, 1);
    EXPECT_EQ(man->m_pSounds->m_nCount, 2u);
    // The last reference frees the sound, so from here on a must not be read; the checks go
    // through the manager's list and the live buffer count.
    man->ReleaseSound(a);
    EXPECT_EQ(man->m_pSounds->m_nCount, 1u);
    EXPECT_EQ(PlatformDsLiveBuffers(), 10);  // its buffers went with it
}

TEST_F(SoundManagerTest, SoundFromAWavResourceUnderItsFileSystemPath) {
    // Resources are named by the path the file would have.
    char name[512];
    ASSERT_TRUE(g_pcVFS->MakePath(name, sizeof(name), "Sounds\\Chime.wav"));
    const Bytes wave = PcmWave(kMono16, CountingBytes(64));
    PlatformAddResource(name, "WAV", wave.data(), wave.size());
    CSoundManager* man = MakeFlushed();
    // The fixture writes no chime.wav, so the 64 bytes come from the resource, found although its
    // name was added with a capital C.
    CSound* chime = man->LoadSound("chime");
    // Removed before the sound is played: playing must not depend on the resource once LoadSound
    // has returned.
    PlatformRemoveResource(name, "WAV");
    EXPECT_EQ(State(chime->m_pSoundDX->BufferAt(0)).nSize, 64u);
    uint32_t id = 0;
    EXPECT_EQ(man->PlaySound(chime, &id, 1.0f, 1.0f, 0), 0u);
    EXPECT_TRUE(Last(chime).bPlaying);
}

TEST_F(SoundManagerTest, PlaySoundLevelsAndRate) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    uint32_t id = 0;
    // One level and a negative right one: centred.
    ASSERT_EQ(man->PlaySound(a, &id, 1.0f, -1.0f, 0), 0u);
    SDsBufferState s = Last(a);
    EXPECT_TRUE(s.bPlaying);
    EXPECT_FALSE(s.bLooping);
    EXPECT_EQ(s.nVolume, 0);
    EXPECT_EQ(s.nPan, 0);
    EXPECT_EQ(s.nFrequency, 48000u);  // whatever the file's rate (22050 Hz)

    // The master is applied twice: 0.5 gives the level 0.25.
    man->SetEffectsMaster(0.5f);
    ASSERT_EQ(man->PlayLoop(a, &id, 1.0f, 1.0f), 0u);
    s = Last(a);
    EXPECT_EQ(s.nVolume, -2929);
    EXPECT_TRUE(s.bLooping);
    EXPECT_FALSE(man->IsFinished(&id));
    // A started voice answers 0 even when its play failed.
    PlatformDsClearCalls();
    PlatformDsScript("Play", DSERR_INVALIDCALL);
    EXPECT_EQ(man->PlaySound(a, &id, 1.0f, 1.0f, 0), 0u);
    EXPECT_NE(id, 0u);
    const std::vector<SDsCall> calls = PlatformDsCalls();
    ASSERT_FALSE(calls.empty());
    // Play is the last call made: its failure leads to no retry and no clean-up. The 0 returned
    // says that a voice was taken, not that anything is heard.
    EXPECT_EQ(calls.back().strCall, "Play");
    EXPECT_EQ(calls.back().hr, DSERR_INVALIDCALL);
    EXPECT_EQ(calls.back().pBuffer, a->m_pSoundDX->BufferAt(a->m_pSoundDX->GetLastBufferIndex()));
    EXPECT_FALSE(Last(a).bPlaying);
}

TEST_F(SoundManagerTest, PlayPairPlaysHardLeftAndHardRight) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    CSound* b = man->LoadSound("b");
    uint32_t left = 0, right = 0;
    // The level goes to one side of each sound, (0.8, 0) and (0, 0.8), so both have the volume of
    // 0.8 and opposite full pans. The left voice is started first and has the lower id.
    EXPECT_EQ(man->PlayPair(a, &left, b, &right, 0.8f), 0u);
    EXPECT_EQ(right, left + 1);
    EXPECT_EQ(Last(a).nPan, -10000);
    EXPECT_EQ(Last(b).nPan, 10000);
    EXPECT_EQ(Last(a).nVolume, -543);  // 0.8 to the fourth root
    EXPECT_EQ(Last(b).nVolume, -543);
}

TEST_F(SoundManagerTest, IdsCountFromTwoAfterEachConstruction) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    uint32_t id = 0;
    man->PlaySound(a, &id, 1, 1, 0);
    EXPECT_EQ(id, 2u);
    man->PlaySound(a, &id, 1, 1, 0);
    EXPECT_EQ(id, 3u);
    man->PlaySound(a, NULL, 1, 1, 0);
    // The id count is shared between managers and restarted by the constructor, so an id means
    // something just together with the manager that gave it.
    CSoundManager* other = new CSoundManager("");
    other->Flush();
    man->PlaySound(a, &id, 1, 1, 0);
    EXPECT_EQ(id, 2u);  // the second constructor started the count again
    delete other;
}

TEST_F(SoundManagerTest, VoicesEndAtTheFirstUpdateAfterTheirSound) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    CSound* b = man->LoadSound("b");
    uint32_t once = 0, loop = 0;
    man->PlaySound(a, &once, 1, 1, 0);
    man->PlayLoop(b, &loop, 1, 1);
    // At 99 ms the sound still plays and Update keeps the voice; one millisecond later it has
    // ended, but IsFinished changes only with the next Update.
    m_cClock.Advance(kSoundMs - 1);
    man->Update();
    EXPECT_FALSE(man->IsFinished(&once));
    m_cClock.Advance(1);
    EXPECT_FALSE(man->IsFinished(&once));  // ended, but not seen yet
    man->Update();
    EXPECT_TRUE(man->IsFinished(&once));
    // The loop goes on.
    m_cClock.Advance(10 * kSoundMs);
    man->Update();
    EXPECT_FALSE(man->IsFinished(&loop));
    // A null id counts as finished, so a caller without a voice need not test for it.
    EXPECT_TRUE(man->IsFinished(NULL));
}

TEST_F(SoundManagerTest, FullPoolRefusesOrStealsTheOldestOneShot) {
    CSoundManager* man = MakeFlushed();
    const char* names[] = {"a", "b", "c", "d", "e"};
    std::vector<CSound*> sounds;
    for (const char* n : names) sounds.push_back(man->LoadSound(n));
    std::vector<uint32_t> ids(46);
    // The first voice loops; the others do not.
    ASSERT_EQ(man->PlayLoop(sounds[0], &ids[0], 1, 1), 0u);
    // The clock stands still, so no voice ends while the pool fills. Spread over five sounds, 46
    // voices are ten for the first and nine for each other one, within the ten buffers a sound
    // has.
    for (uint32_t i = 1; i < 46; ++i) ASSERT_EQ(man->PlaySound(sounds[i % 5], &ids[i], 1, 1, 0), 0u) << i;
    EXPECT_EQ(UsedVoices(man), 46u);

    uint32_t id = 99;
    // A refusal returns 1 and overwrites the caller's id with 0, so an old id cannot be taken for
    // the new voice.
    EXPECT_EQ(man->PlaySound(sounds[0], &id, 1, 1, 0), 1u);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(man->GetStealMode(), 0u);

    man->SetStealMode(1);
    EXPECT_EQ(man->PlaySound(sounds[0], &id, 1, 1, 0), 0u);
    // The ids run from 2 to 47, and this one is 48: the refused call used up none.
    EXPECT_EQ(id, ids[45] + 1);
    // The oldest start that does not loop lost its voice; its sound plays on.
    EXPECT_TRUE(man->IsFinished(&ids[1]));
    EXPECT_FALSE(man->IsFinished(&ids[0]));
    EXPECT_FALSE(man->IsFinished(&ids[2]));
    EXPECT_TRUE(sounds[1]->m_pSoundDX->IsPlaying());
    EXPECT_EQ(UsedVoices(man), 46u);

    // Only loops left to take: refused.
    man->StopAll();
    for (uint32_t i = 0; i < 46; ++i) ASSERT_EQ(man->PlayLoop(sounds[i % 5], &ids[i], 1, 1), 0u);
    EXPECT_EQ(man->PlaySound(sounds[0], &id, 1, 1, 0), 1u);
    EXPECT_EQ(id, 0u);
}

TEST_F(SoundManagerTest, StopVoiceSilencesEveryVoiceOfItsSound) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    uint32_t first = 0, loop = 0;
    man->PlaySound(a, &first, 1, 1, 0);
    man->PlayLoop(a, &loop, 1, 1);
    // The id selects one voice, which is freed, but the stop acts on the whole sound. That is why
    // the loop goes silent while its own voice stays in the list, and why a second stop with the
    // same id finds nothing.
    EXPECT_TRUE(man->StopVoice(&first));
    EXPECT_EQ(first, 2u);  // the caller's id stays
    EXPECT_FALSE(a->m_pSoundDX->IsPlaying());
    // The loop stays tracked, silent.
    EXPECT_FALSE(man->IsFinished(&loop));
    EXPECT_FALSE(man->StopVoice(&first));
    EXPECT_FALSE(man->StopVoice(NULL));
}

TEST_F(SoundManagerTest, SetVoiceLevelsChangesTheLastBufferOfTheSound) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    uint32_t id = 0;
    man->PlaySound(a, &id, 1, 1, 0);
    // The sound has a single voice here, so its last buffer is also the one this voice plays in.
    EXPECT_EQ(man->SetVoiceLevels(&id, 1.0f, 0.0f), 0u);
    EXPECT_EQ(Last(a).nPan, -10000);
    // A negative right level means one centred level, as in PlaySound; the pan returns from -10000
    // to 0.
    EXPECT_EQ(man->SetVoiceLevels(&id, 0.5f, -1.0f), 0u);
    EXPECT_EQ(Last(a).nVolume, -1592);
    EXPECT_EQ(Last(a).nPan, 0);
    uint32_t unknown = 12345;
    EXPECT_EQ(man->SetVoiceLevels(&unknown, 1, 1), 1u);
    EXPECT_EQ(man->SetVoiceLevels(NULL, 1, 1), 1u);
}

TEST_F(SoundManagerTest, PauseFreesOneShotsAndResumePlaysLoopsFull) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    CSound* b = man->LoadSound("b");
    uint32_t once = 0, loop = 0;
    man->PlaySound(a, &once, 1, 1, 0);
    // These levels would give volume -1592 and pan -10000, so the zeros after ResumeAll cannot be
    // left over from this call.
    man->PlayLoop(b, &loop, 0.5f, 0.0f);
    m_cClock.Advance(30);
    man->PauseAll();
    EXPECT_TRUE(man->IsFinished(&once));
    EXPECT_FALSE(man->IsFinished(&loop));
    EXPECT_FALSE(a->m_pSoundDX->IsPlaying());
    EXPECT_FALSE(b->m_pSoundDX->IsPlaying());
    m_cClock.Advance(1000);
    man->ResumeAll();
    const SDsBufferState s = Last(b);
    EXPECT_TRUE(s.bLooping);
    EXPECT_EQ(s.nVolume, 0);  // the earlier levels are not kept
    EXPECT_EQ(s.nPan, 0);
    // 30 ms at 96 bytes a millisecond.
    EXPECT_EQ(s.nPosition, 2880u);  // from where it was paused
    EXPECT_FALSE(a->m_pSoundDX->IsPlaying());
}

TEST_F(SoundManagerTest, TheEngineFrameUpdatesTheGamesManager) {
    dxResetModuleVariables();
    g_pcSoundMan = MakeFlushed();
    uint32_t once = 0;
    g_pcSoundMan->PlaySound(g_pcSoundMan->LoadSound("a"), &once, 1, 1, 0);
    // The sound has ended by now, but the voice stays until EngineFrame runs the manager's Update.
    m_cClock.Advance(kSoundMs);
    EXPECT_FALSE(g_pcSoundMan->IsFinished(&once));
    EXPECT_TRUE(EngineFrame());
    EXPECT_TRUE(g_pcSoundMan->IsFinished(&once));
    // The fixture still owns the manager through m_pMan and deletes it in TearDown.
    g_pcSoundMan = nullptr;
}

TEST_F(SoundManagerTest, ReleasingAPlayingSoundFreesItsVoicesAndBuffers) {
    CSoundManager* man = MakeFlushed();
    CSound* a = man->LoadSound("a");
    CSound* b = man->LoadSound("b");
    uint32_t loop = 0, other = 0;
    man->PlayLoop(a, &loop, 1, 1);
    man->PlayLoop(b, &other, 1, 1);
    // This is the only reference, so the sound is freed while it loops. Its voices have to go with
    // it, because Update, PauseAll and ResumeAll below work through the voices that remain.
    man->ReleaseSound(a);
    EXPECT_TRUE(man->IsFinished(&loop));
    EXPECT_FALSE(man->StopVoice(&loop));
    EXPECT_EQ(PlatformDsLiveBuffers(), 10);
    // Nothing reads the freed sound any more.
    man->Update();
    man->PauseAll();
    man->ResumeAll();
    EXPECT_FALSE(man->IsFinished(&other));
}

TEST_F(SoundManagerTest, SecondManagerKeepsTheDeviceTheFirstOneLeaves) {
    CSoundManager* first = new CSoundManager("Sounds");
    first->Flush();
    // The fixture owns the second manager; the first belongs to this case, which deletes it below.
    CSoundManager* second = MakeFlushed();
    EXPECT_EQ(PlatformDsLiveDevices(), 1);
    CSound* a = first->LoadSound("a");
    CSound* b = second->LoadSound("b");
    first->PlayLoop(a, NULL, 1, 1);
    uint32_t id = 0;
    second->PlayLoop(b, &id, 1, 1);
    delete first;
    EXPECT_EQ(PlatformDsLiveDevices(), 1);
    EXPECT_EQ(PlatformDsLiveBuffers(), 10);  // the first one's went with it
    EXPECT_TRUE(b->m_pSoundDX->IsPlaying());
    second->Update();
    EXPECT_FALSE(second->IsFinished(&id));
    delete second;
    m_pMan = nullptr;
    // The device goes with the last manager, whichever was made first.
    EXPECT_EQ(PlatformDsLiveDevices(), 0);
    EXPECT_EQ(PlatformDsLiveBuffers(), 0);
}

TEST_F(SoundManagerTest, DestructorClearsTheGlobalItIsIn) {
    g_pcSoundMan = Make();
    CSound* a = m_pMan->LoadSound("a");
    m_pMan->Flush();
    // The manager is deleted with a loop and music started, so the destructor has to cope with
    // sounds still in use.
    m_pMan->PlayLoop(a, NULL, 1, 1);
    m_pMan->PlayMusic("Sounds\\a", 1);
    delete m_pMan;
    m_pMan = nullptr;
    EXPECT_EQ(g_pcSoundMan, nullptr);
    // Another manager leaves the global alone.
    CSoundManager other("");
    g_pcSoundMan = &other;
    // The destructor clears the global only if it points to the manager being destroyed.
    delete new CSoundManager("");
    EXPECT_EQ(g_pcSoundMan, &other);
    g_pcSoundMan = nullptr;
}

TEST_F(SoundManagerTest, NullSoundIsRefused) {
    CSoundManager* man = MakeFlushed();
    uint32_t id = 7;
#if VORN_ASSERTS
    // A build with asserts ends the program on a null sound; the other branch checks that the same
    // calls return an error or do nothing.
    EXPECT_DEATH(man->PlaySound(NULL, &id, 1, 1, 0), "> Failed pSound!=NULL *\n");
    EXPECT_DEATH(man->ReleaseSound(NULL), "> Failed node!=NULL *\n");
#else
    EXPECT_EQ(man->PlaySound(NULL, &id, 1, 1, 0), 1u);
    EXPECT_EQ(id, 0u);
    uint32_t right = 7;
    // Both sounds are null, and the right id is cleared as well as the left.
    EXPECT_EQ(man->PlayPair(NULL, &id, NULL, &right, 1), 1u);
    EXPECT_EQ(right, 0u);
    CSound* a = man->LoadSound("a");
    man->ReleaseSound(a);
    man->ReleaseSound(a);  // no longer one of its sounds: ignored
    man->ReleaseSound(NULL);
    EXPECT_EQ(man->m_pSounds->m_nCount, 0u);
#endif
}

using SoundManagerDeathTest = SoundManagerTest;

// GoogleTest runs suites named *DeathTest before the others. Each EXPECT_DEATH statement runs in a
// child process, so the manager here is unchanged by the calls that end the program.
TEST_F(SoundManagerDeathTest, UsageErrors) {
    CSoundManager* man = Make();
    CSound* a = man->LoadSound("a");
    // The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(man->PlaySound(a, NULL, 1, 1, 0), "> Call Flush\\(\\) first *\n");
    EXPECT_DEATH(man->PlayMusic("Sounds\\a", 0), "> call Flush before *\n");
    man->Flush();
    EXPECT_DEATH(man->Flush(), "> Already flushed *\n");
}

TEST_F(SoundManagerDeathTest, DeviceAndSoundFailuresEndTheProgram) {
    // No window, or one that is gone.
    const HWND window = g_sDx.hWnd;
    // The report holds the source text of the failing call, so respelling that call in the
    // manager, even its spaces, breaks these patterns.
    const std::string initialize = CheckResultPattern("l_pSoundManDX->Initialize(g_sDx.hWnd,DSSCL_PRIORITY)", E_INVALIDARG);
    g_sDx.hWnd = NULL;
    EXPECT_DEATH(Make(), initialize);
    DestroyWindow(window);
    // The handle is not null but its window is destroyed, which must fail in the same way as no
    // window.
    g_sDx.hWnd = window;
    EXPECT_DEATH(Make(), initialize);
    // A live window is needed again: the next manager is made in the test process itself.
    g_sDx.hWnd = PlatformCreateTestWindow();
    CSoundManager* man = MakeFlushed();
    const char* create =
        "l_pSoundManDX->Create(&soundDx,path , DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY , "
        "GUID_NULL, 10)";
    EXPECT_DEATH(man->LoadSound("absent"), CheckResultPattern(create, E_FAIL));
    CSound* a = man->LoadSound("a");
    uint32_t id = 0;
    man->PlaySound(a, &id, 1, 1, 0);
    PlatformDsScript("SetVolume", DSERR_CONTROLUNAVAIL);
    EXPECT_DEATH(man->SetVoiceLevels(&id, 1, 1), CheckResultPattern("sb->SetVolume(nVolume)", DSERR_CONTROLUNAVAIL));
    // Without this, the scripted SetVolume failure would still be in force and could end the next
    // call before SetPan is reached.
    PlatformDsClearScript();
    PlatformDsScript("SetPan", DSERR_INVALIDCALL);
    EXPECT_DEATH(man->SetVoiceLevels(&id, 1, 1), CheckResultPattern("sb->SetPan(nPan)", DSERR_INVALIDCALL));
}

TEST_F(SoundManagerDeathTest, NamesThatDoNotFitAreRefused) {
    CSoundManager* man = Make();
    // "Sounds\" and the name with ".wav" fill the 256 characters of the path.
    EXPECT_DEATH(man->LoadSound(std::string(252, 'x').c_str()), "> String too long *\n");
    // Here the name with its extension has 249 characters and fits; the seven of the folder bring
    // it to 256, which leaves no room for the terminating zero. The 252 characters above reach 256
    // with the extension alone.
    EXPECT_DEATH(man->LoadSound(std::string(245, 'x').c_str()), "> String too long *\n");
    CVFS* vfs = g_pcVFS;
    g_pcVFS = nullptr;
    EXPECT_DEATH(man->LoadSound("a"), "> Failed g_pcVFS!=NULL *\n");
    // The death happened in the child, so the null is still set in this process and must be undone
    // before the fixture is taken down.
    g_pcVFS = vfs;
}

}  // namespace
