/*
 * Checks keyframed animation from single key lists up to whole files. The first tests fill a
 * CKeyTrack by hand, call Prepare and compare its samples with worked values or a plain search.
 * The later ones describe a file in an SBanAnimation, write it to the case's folder and load it
 * through an animator; from there SetTime moves the frame and puts passed events in a shared ring,
 * which Drain empties, and Animate samples the track that Attach found for a node. Files that must
 * be refused are loaded in death tests, and the last fixture covers the variant that stores keys
 * as differences.
 */
#include "vorn/canimator_keyframed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/animationfixtures.h"
#include "tests/support/banwriter.h"
#include "tests/support/mathbits.h"

namespace {

// Sine and cosine of 45 degrees, so the quaternion (0, 0, kHalfRoot2, kHalfRoot2) is a quarter
// turn about z.
const float kHalfRoot2 = 0.70710677f;

// A key list as it is after reading: the keys in the given order, then Prepare.
template <class T>
std::unique_ptr<CKeyTrack<T>> MakeKeys(const std::vector<std::pair<int32_t, T>>& keys, int32_t length) {
    std::unique_ptr<CKeyTrack<T>> track(new CKeyTrack<T>(static_cast<int32_t>(keys.size()), length));
    for (size_t i = 0; i < keys.size(); ++i) {
        track->m_pKeys[i].m_nFrame = keys[i].first;
        track->m_pKeys[i].m_Value = keys[i].second;
    }
    // Has to follow the filling: it drops keys by their frames and computes the inverse intervals
    // from them.
    track->Prepare();
    return track;
}

// Every component is linear in x, so a blend of two such vectors is V of the blended x: a quarter
// of the way from V(0) to V(10) is V(2.5). The three different factors show components that were
// swapped.
CVector3 V(float x) { return CVector3(x, 2 * x, -x); }

// Samples a list that must have a key, since the expected result is the address of the output. The
// -99 values would show in the caller's comparison if the output were left unwritten. A null cache
// is allowed.
CVector3 Sample(const CKeyTrack<CVector3>& keys, float t, uint8_t loop, int32_t* cache = nullptr) {
    CVector3 out(-99, -99, -99);
    EXPECT_EQ(keys.Sample(&out, cache, t, loop), &out);
    return out;
}

TEST(KeyTrack, PrepareDropsKeysAtOrPastTheLengthAndWrapsTheLastInterval) {
    // The key at frame 20 equals the length and is dropped, as the valid frames are 0 to 19.
    auto keys = MakeKeys<CVector3>({{0, V(0)}, {10, V(1)}, {20, V(2)}}, 20);
    ASSERT_EQ(keys->m_nKeys, 2);
    EXPECT_EQ(keys->m_pKeys[0].m_fInvInterval, 1.0f / 10);
    // The last key's interval leads around the loop to the first: first frame minus last frame
    // plus length, here 0 - 10 + 20 = 10.
    EXPECT_EQ(keys->m_pKeys[1].m_fInvInterval, 1.0f / (0 - 10 + 20));

    auto uneven = MakeKeys<CVector3>({{2, V(0)}, {5, V(1)}, {25, V(2)}, {30, V(3)}}, 20);
    ASSERT_EQ(uneven->m_nKeys, 2);
    EXPECT_EQ(uneven->m_pKeys[0].m_fInvInterval, 1.0f / 3);
    // The wrap here is 2 - 5 + 20 = 17, counted from the last key that was kept and not from the
    // one at frame 30.
    EXPECT_EQ(uneven->m_pKeys[1].m_fInvInterval, 1.0f / 17);

    // Every key at or past the length: none is kept and nothing is written before the
    // array (the sanitizers watch), and the list then gives no sample.
    auto past = MakeKeys<CVector3>({{20, V(0)}, {30, V(1)}}, 20);
    EXPECT_EQ(past->m_nKeys, 0);
    // With length 0 even a key at frame 0 lies at the length, so none is left.
    auto zeroLength = MakeKeys<CVector3>({{0, V(0)}}, 0);
    EXPECT_EQ(zeroLength->m_nKeys, 0);
    CVector3 out;
    EXPECT_EQ(past->Sample(&out, nullptr, 3.0f, 1), nullptr);
    EXPECT_EQ(zeroLength->Sample(&out, nullptr, 0.0f, 0), nullptr);
    auto empty = MakeKeys<CVector3>({}, 20);
    EXPECT_EQ(empty->m_pKeys, nullptr);
    EXPECT_EQ(empty->Sample(&out, nullptr, 0.0f, 1), nullptr);
}

TEST(KeyTrack, KeysOnOneFrameOrOutOfOrderStepInsteadOfDividingByZero) {
    auto keys = MakeKeys<CVector3>({{5, V(1)}, {5, V(2)}, {10, V(3)}, {8, V(4)}}, 20);
    ASSERT_EQ(keys->m_nKeys, 4);
    // Two keys on frame 5 have no interval; the inverse 0 makes the blend factor 0, so the first
    // key's value is held and not blended.
    EXPECT_EQ(keys->m_pKeys[0].m_fInvInterval, 0.0f);
    EXPECT_EQ(keys->m_pKeys[1].m_fInvInterval, 1.0f / 5);
    // From frame 10 back to frame 8 the interval is negative and is treated like an empty one.
    EXPECT_EQ(keys->m_pKeys[2].m_fInvInterval, 0.0f);
    // The wrap is 5 - 8 + 20 = 17: it counts from the last key in the list, not from the highest
    // frame.
    EXPECT_EQ(keys->m_pKeys[3].m_fInvInterval, 1.0f / 17);
    for (const uint8_t loop : {0, 1}) {
        // On the shared frame: the later key, unless the time is held at the first key.
        ExpectBits(Sample(*keys, 5.0f, loop), loop ? V(2) : V(1), "on the shared frame");
        // Quarter frames from -3 to 24.75 cover times before the first key, between the keys and
        // past the length.
        for (float t = -3.0f; t < 25.0f; t += 0.25f) {
            const CVector3 v = Sample(*keys, t, loop);
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << t;
        }
    }
}

TEST(KeyTrack, SamplesBetweenAroundAndBeyondTheKeys) {
    auto keys = MakeKeys<CVector3>({{0, V(0)}, {10, V(10)}}, 20);
    // The wrap interval is 5 - 15 + 20 = 10. Looping at frame 2.5 is 7.5 frames past the key at
    // 15, so three quarters of the way from V(10) to V(0), which is V(2.5).
    auto late = MakeKeys<CVector3>({{5, V(0)}, {15, V(10)}}, 20);
    // A single key wraps to itself, so any time gives its value, looping or not.
    auto one = MakeKeys<CVector3>({{7, V(3)}}, 20);
    const struct {
        const CKeyTrack<CVector3>* keys;
        float t;
        uint8_t loop;
        CVector3 expected;
    } cases[] = {
        {keys.get(), 2.5f, 0, V(2.5f)},
        {keys.get(), 10.0f, 0, V(10)},
        {keys.get(), -4.0f, 0, V(0)},  // not looping: before the first key
        {keys.get(), 17.0f, 0, V(10)},  // not looping: past the last key
        {keys.get(), 25.0f, 1, V(5)},   // looping: 25 wraps to 5
        {keys.get(), 15.0f, 1, V(5)},   // halfway from the last key back to the first
        {keys.get(), -5.0f, 1, V(5)},   // -5 is 15
        {keys.get(), 20.0f, 1, V(0)},
        // Key 0 at frame 5: before it, looping, the wrap interval from frame 15 runs on.
        {late.get(), 0.0f, 1, V(5)},
        {late.get(), 2.5f, 1, V(2.5f)},
        {late.get(), 20.0f, 1, V(5)},
        {late.get(), 2.5f, 0, V(0)},
        {one.get(), -100.0f, 0, V(3)},
        {one.get(), 7.0f, 0, V(3)},
        {one.get(), 3.0f, 1, V(3)},
        {one.get(), 19.5f, 1, V(3)},
        {one.get(), 45.0f, 1, V(3)},
    };
    for (const auto& c : cases) {
        const std::string what = "t " + std::to_string(c.t) + (c.loop ? " looping" : "");
        const CVector3 v = Sample(*c.keys, c.t, c.loop);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << what;
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << what;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << what;
    }
}

TEST(KeyTrack, LoopingIsContinuousWhereTheFirstKeyIsNotAtFrameZero) {
    auto keys = MakeKeys<CVector3>({{5, V(0)}, {12, V(7)}, {15, V(1)}}, 20);
    // The three key frames and both ends of the loop. The steepest slope is 2 per frame, between
    // frames 12 and 15, so the 0.002 frames between the two samples change x by about 0.004, below
    // the tolerance; a jump at a key or at the wrap would exceed it.
    for (const float at : {0.0f, 5.0f, 12.0f, 15.0f, 20.0f}) {
        const CVector3 before = Sample(*keys, at - 0.001f, 1), after = Sample(*keys, at + 0.001f, 1);
        EXPECT_NEAR(before.x, after.x, 0.01f) << "at " << at;
    }
}

TEST(KeyTrack, RotationsSlerpAndHoldLikePositions) {
    const CQuaternion id(0, 0, 0, 1), turn(0, 0, kHalfRoot2, kHalfRoot2);
    auto keys = MakeKeys<CQuaternion>({{0, id}, {10, turn}}, 20);
    CQuaternion out;
    // Frame 5 is halfway between the keys, and frame 15 is halfway through the wrap from 10 to 20.
    // Frame 12 without looping holds the last key.
    keys->Sample(&out, nullptr, 5.0f, 0);
    ExpectBits(out, id.Slerp(turn, 0.5f));
    keys->Sample(&out, nullptr, 15.0f, 1);
    ExpectBits(out, turn.Slerp(id, 0.5f));
    keys->Sample(&out, nullptr, 12.0f, 0);
    ExpectBits(out, turn);
}

// The search from a cached key against the plain rule: the last key at or before t (the
// first key before all of them), on generated lists and times.
CVector3 LinearSample(const CKeyTrack<CVector3>& keys, float t, uint8_t loop) {
    // Needs at least one key, as the first and the last are read without a check.
    const int32_t n = keys.m_nKeys;
    const SKeyframe<CVector3>* k = keys.m_pKeys;
    const float length = static_cast<float>(keys.m_nLength);
    if (loop) {
        t = std::fmod(t, length);
        // fmod keeps the sign of its argument: -5 with length 20 stays -5 and becomes 15 here.
        if (t < 0) t += length;
        // Before the first key the time counts as one loop later, inside the last key's wrap
        // interval: with keys at 5 and 15 and length 20, time 2.5 gives (2.5 + 20 - 15) / 10 =
        // 0.75.
        if (t < k[0].m_nFrame)
            return k[n - 1].m_Value.Lerp(k[0].m_Value, (t + length - k[n - 1].m_nFrame) * k[n - 1].m_fInvInterval);
    } else {
        // The equal sign matters where several keys share the first frame: without looping the
        // first of them is held, while the looping search below ends at the last.
        if (t <= k[0].m_nFrame) return k[0].m_Value;
        if (t >= k[n - 1].m_nFrame) return k[n - 1].m_Value;
    }
    int32_t i = 0;
    // Runs through the whole list without stopping early, so of several keys on one frame the last
    // one wins.
    for (int32_t j = 0; j < n; ++j)
        if (k[j].m_nFrame <= t) i = j;
    // The modulo pairs the last key with the first for the wrap. Where the inverse interval is 0
    // the key's own value comes out.
    return k[i].m_Value.Lerp(k[(i + 1) % n].m_Value, (t - k[i].m_nFrame) * k[i].m_fInvInterval);
}

TEST(KeyTrack, CachedSearchMatchesAPlainSearch) {
    // A fixed seed makes each run draw the same lists and times, so a failure can be repeated from
    // the round it names.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        const int32_t length = 1 + static_cast<int32_t>(random() % 40);
        const int32_t count = 1 + static_cast<int32_t>(random() % 8);
        std::vector<std::pair<int32_t, CVector3>> list;
        // The frames start at 0 to 3 and grow by 0 to 5, so they never go back but may run past
        // the length, where Prepare drops them.
        int32_t frame = static_cast<int32_t>(random() % 4);
        for (int32_t i = 0; i < count; ++i) {
            list.push_back({frame, V(static_cast<float>(random() % 100) - 50)});
            frame += static_cast<int32_t>(random() % 6);  // steps of 0 give keys on one frame
        }
        auto keys = MakeKeys<CVector3>(list, length);
        // All the keys lay at or past the length; neither Sample's helper nor LinearSample takes
        // an empty list.
        if (keys->m_nKeys == 0) continue;
        for (const uint8_t loop : {0, 1}) {
            // Kept over the 60 steps, so each search starts from the key that an unrelated earlier
            // time left behind.
            int32_t cache = 0;
            for (int step = 0; step < 60; ++step) {
                float t;
                // Four kinds of time: exactly on a key, quarter frames from -50 to 49.75, whole
                // multiples of the length, and fractions of the length that reach slightly past
                // it. The first and third hit the edges where a search is most easily off by one
                // key.
                switch (random() % 4) {
                    case 0: t = static_cast<float>(keys->m_pKeys[random() % keys->m_nKeys].m_nFrame); break;
                    case 1: t = static_cast<float>(static_cast<int32_t>(random() % 400) - 200) / 4.0f; break;
                    case 2: t = static_cast<float>(length) * static_cast<float>(random() % 5); break;
                    default: t = static_cast<float>(random() % 1000) / 997.0f * static_cast<float>(length); break;
                }
                const CVector3 expected = LinearSample(*keys, t, loop);
                const std::string what = "round " + std::to_string(round) + " t " + std::to_string(t);
                // Compared bit by bit: the cache may shorten the search but must not change the
                // result.
                ExpectBits(Sample(*keys, t, loop, &cache), expected, what + " cached");
                ExpectBits(Sample(*keys, t, loop), expected, what + " uncached");
                // Stops at once, since the next step would start its search from this index.
                ASSERT_TRUE(cache >= 0 && cache < keys->m_nKeys) << what;
            }
        }
    }
}

// The default pose differs in every part from the zero position, identity rotation and unit scale
// that stand in when a file has no pose, so a reader that mixes up the two is noticed.
SBanTrack MakeTrack(const std::string& name) {
    SBanTrack t;
    t.strName = name;
    t.afDefaultPos = {1, 2, 3};
    t.afDefaultRot = {0, 0, kHalfRoot2, kHalfRoot2};
    t.afDefaultScale = {2, 2, 2};
    t.aPosKeys = {{0, {1, 0, 0}}, {10, {3, 0, 0}}};
    t.aRotKeys = {{0, {0, 0, 0, 1}}, {5, {0, 0, kHalfRoot2, kHalfRoot2}}};
    t.aScaleKeys = {{0, {2, 0, 4}}, {20, {4, 3, 8}}, {30, {9, 9, 9}}};  // 30 is past the length
    return t;
}

class KeyframedTest : public CAnimationTest {
protected:
    // Two seconds of animation, 30 frames at 15 per second. The second track has a single position
    // key, and the events lie on frames 3 and 9.
    SBanAnimation TwoTracks(uint16_t version) {
        SBanAnimation a;
        a.nVersion = version;
        a.nFrames = 30;
        a.nFps = 15;
        a.aTracks = {MakeTrack("Hip"), MakeTrack("knee")};
        a.aTracks[1].aPosKeys = {{4, {7, 8, 9}}};
        a.aEvents = {{3, 77}, {9, 88}};
        return a;
    }
};
using KeyframedDeathTest = KeyframedTest;

TEST_F(KeyframedTest, ReadsEveryVersion) {
    // Each version adds to the one before: 0x101 brings the default pose of a track and 0x102 the
    // event list.
    for (const uint16_t version : {0x100, 0x101, 0x102}) {
        WriteAnimation(TwoTracks(version));
        CAnimator_Keyframed anim("anim.ban");
        const std::string what = "version " + std::to_string(version);
        EXPECT_STREQ(anim.m_strFile, "anim.ban");
        EXPECT_EQ(anim.IsAbsolute(), 1);
        EXPECT_EQ(anim.m_nFrames, 30);
        EXPECT_EQ(anim.m_fFps, 15.0f);
        EXPECT_EQ(anim.GetLength(), 2.0f);
        EXPECT_EQ(anim.m_fFrame, 0.0f);
        EXPECT_EQ(anim.m_bLoop, 0);
        ASSERT_EQ(anim.m_nTracks, 2) << what;
        CKeyframedAnimation* hip = anim.m_ppTracks[0];
        // Names are stored in upper case, whatever the file's spelling.
        EXPECT_STREQ(hip->m_Name.m_strName, "HIP");
        EXPECT_STREQ(anim.m_ppTracks[1]->m_Name.m_strName, "KNEE");
        if (version >= 0x101) {
            ExpectBits(hip->m_vDefaultPos, CVector3(1, 2, 3), what);
            ExpectBits(hip->m_qDefaultRot, CQuaternion(0, 0, kHalfRoot2, kHalfRoot2), what);
            ExpectBits(hip->m_vDefaultScale, CVector3(2, 2, 2), what);
        } else {
            ExpectBits(hip->m_vDefaultPos, CVector3(0, 0, 0), what);
            ExpectBits(hip->m_qDefaultRot, CQuaternion(0, 0, 0, 1), what);
            ExpectBits(hip->m_vDefaultScale, CVector3(1, 1, 1), what);
        }
        ASSERT_EQ(hip->m_pPos->m_nKeys, 2);
        EXPECT_EQ(hip->m_pPos->m_nLength, 30);
        EXPECT_EQ(hip->m_pPos->m_pKeys[1].m_nFrame, 10);
        ExpectBits(hip->m_pPos->m_pKeys[1].m_Value, CVector3(3, 0, 0), what);
        ASSERT_EQ(hip->m_pRot->m_nKeys, 2);
        ExpectBits(hip->m_pRot->m_pKeys[1].m_Value, CQuaternion(0, 0, kHalfRoot2, kHalfRoot2), what);
        EXPECT_EQ(hip->m_pScale->m_nKeys, 2);  // the key at frame 30 is dropped
        // The last key kept is at frame 20, so its wrap is 0 - 20 + 30 = 10.
        EXPECT_EQ(hip->m_pScale->m_pKeys[1].m_fInvInterval, 1.0f / 10);
        ASSERT_EQ(anim.m_ppTracks[1]->m_pPos->m_nKeys, 1);
        ExpectBits(anim.m_ppTracks[1]->m_pPos->m_pKeys[0].m_Value, CVector3(7, 8, 9), what);
        if (version >= 0x102) {
            ASSERT_EQ(anim.m_nEvents, 2);
            EXPECT_EQ(anim.m_pEvents[1].m_nFrame, 9u);
            EXPECT_EQ(anim.m_pEvents[1].m_nValue, 88u);
        } else {
            EXPECT_EQ(anim.m_nEvents, 0);
            EXPECT_EQ(anim.m_pEvents, nullptr);
        }
    }
}

TEST_F(KeyframedTest, DegenerateFilesLoadAndAnimateWithoutSamples) {
    SBanAnimation a = TwoTracks(0x102);
    // The second track stays in the file with three empty lists, so it can still be found and
    // attached.
    a.aTracks[1].aPosKeys.clear();
    a.aTracks[1].aRotKeys.clear();
    a.aTracks[1].aScaleKeys.clear();
    const struct {
        uint16_t frames, fps;
        // No frames and no frame rate both give length 0, the second without dividing by zero. The
        // third row is the shortest ordinary case, one frame.
        float length;
    } cases[] = {{0, 15, 0.0f}, {30, 0, 0.0f}, {1, 3, 1.0f / 3}};
    for (const auto& c : cases) {
        a.nFrames = c.frames;
        a.nFps = c.fps;
        WriteAnimation(a);
        CAnimator_Keyframed anim("anim.ban");
        EXPECT_EQ(anim.GetLength(), c.length) << c.frames << " frames at " << c.fps;
        SObjectNode knee;
        knee.m_strName = StrDup("Knee");
        // Attaching depends on the name alone, so it succeeds for a track without keys. The caller
        // owns the result and deletes it.
        CAttachedInfo* info = anim.Attach(&knee);
        ASSERT_NE(info, nullptr);
        anim.SetTime(nullptr, 0.5f, -1.0f, 1);
        SNodeTransform t;
        t.Reset();
        // Values other than those a reset or a default pose would give, so any write to them
        // shows.
        t.m_vPos = CVector3(5, 5, 5);
        t.m_vScale = CVector3(6, 6, 6);
        anim.Animate(&t, info);  // no keys: the sample has no components
        ExpectBits(t.m_vPos, CVector3(5, 5, 5));
        ExpectBits(t.m_vScale, CVector3(6, 6, 6));
        ExpectBits(t.m_qRot, CQuaternion(0, 0, 0, 1));
        delete info;
    }
}

TEST_F(KeyframedTest, TracksMatchNodeNamesWithoutCaseFirstInFileOrder) {
    SBanAnimation a = TwoTracks(0x102);
    a.aTracks.push_back(MakeTrack("HIP"));  // a later track of the same name is never found
    // 255 characters is the longest name that loads; one more is refused with a report. This is
    // track 3.
    a.aTracks.push_back(MakeTrack(std::string(255, 'x')));
    WriteAnimation(a);
    CAnimator_Keyframed anim("anim.ban");
    const struct {
        const char* name;
        int32_t track;
    } cases[] = {{"hip", 0}, {"HiP", 0}, {"Knee", 1}, {"Kne", -1}, {"Knees", -1}, {nullptr, -1}};
    for (const auto& c : cases) {
        SObjectNode node;
        node.m_strName = c.name ? StrDup(c.name) : nullptr;
        EXPECT_EQ(anim.FindTrack(&node), c.track < 0 ? nullptr : anim.m_ppTracks[c.track]) << (c.name ? c.name : "null");
        CAttachedInfo* info = anim.Attach(&node);
        if (c.track < 0) {
            EXPECT_EQ(info, nullptr);
        } else {
            ASSERT_NE(info, nullptr);
            const CAttachment_Keyframed* k = static_cast<CAttachment_Keyframed*>(info);
            EXPECT_EQ(k->m_pTrack, anim.m_ppTracks[c.track]);
            // The three cached key indices start at the first key, which is valid for any list
            // that has keys.
            EXPECT_EQ(k->m_nPosKey, 0);
            EXPECT_EQ(k->m_nScaleKey, 0);
            EXPECT_EQ(k->m_nRotKey, 0);
        }
        delete info;
    }
    // A node name longer than any buffer is compared without a copy.
    SObjectNode longName;
    longName.m_strName = StrDup(std::string(5000, 'X').c_str());
    EXPECT_EQ(anim.FindTrack(&longName), nullptr);
    // Shortens the name in place to 255 characters, which now equals track 3, stored as 255
    // capital X.
    longName.m_strName[255] = 0;
    EXPECT_EQ(anim.FindTrack(&longName), anim.m_ppTracks[3]);
    EXPECT_EQ(anim.FindTrack(nullptr), nullptr);
    EXPECT_EQ(anim.Attach(nullptr), nullptr);
}

TEST_F(KeyframedTest, AnimateAddsTheSampleAtTheCurrentFrame) {
    WriteAnimation(TwoTracks(0x102));
    CAnimator_Keyframed anim("anim.ban");
    SObjectNode hip;
    hip.m_strName = StrDup("hip");
    CAttachedInfo* info = anim.Attach(&hip);
    ASSERT_NE(info, nullptr);
    SNodeTransform t;
    t.Reset();
    anim.Animate(&t, info);  // before any SetTime: frame 0
    ExpectBits(t.m_vPos, CVector3(1, 0, 0));
    ExpectBits(t.m_vScale, CVector3(2, 0, 4));

    // At frame 5 the position is halfway between its keys at 0 and 10, so x is 2, and the rotation
    // has just reached its last key.
    anim.SetTime(nullptr, 5.0f / 15, -1.0f, 0);  // frame 5
    // The same product as in the animator, so the comparison can be exact even where the division
    // rounds.
    EXPECT_EQ(anim.m_fFrame, 5.0f / 15 * 15);
    t.Reset();
    anim.Animate(&t, info);
    EXPECT_NEAR(t.m_vPos.x, 2.0f, 1e-6f);
    EXPECT_NEAR(t.m_qRot.z, kHalfRoot2, 1e-6f);
    EXPECT_EQ(t.m_bAbsolute, 1);
    EXPECT_EQ(t.m_fWeightSum, 1.0f);
    const CAttachment_Keyframed* k = static_cast<CAttachment_Keyframed*>(info);
    EXPECT_EQ(k->m_nPosKey, 0);
    EXPECT_EQ(k->m_nRotKey, 0);  // held at the last rotation key, which leaves the cache

    // 1.9 seconds are 28.5 frames. The last position key is at 10 and its wrap lasts 20 frames, so
    // x has gone 18.5 / 20 of the way from 3 back to 1, to 1.15. This time the search runs and
    // leaves key 1 in the cache.
    anim.SetTime(nullptr, 1.9f, -1.0f, 1);  // looping, frame 28.5: between the last and the first key
    t.Reset();
    anim.Animate(&t, info);
    EXPECT_EQ(k->m_nPosKey, 1);
    EXPECT_NEAR(t.m_vPos.x, 3.0f - 2.0f * (28.5f - 10) / 20, 1e-5f);
    delete info;
}

TEST_F(KeyframedDeathTest, RefusedFiles) {
    EXPECT_DEATH(CAnimator_Keyframed("gone.ban"), "> Animation file \"gone.ban\" not found! *\n");

    SBanAnimation a = TwoTracks(0x102);
    // A missing last character, lower case, a wrong last character and a different word: all four
    // characters have to match.
    for (const char* magic : {"BAN", "ban ", "BANX", "BMO "}) {
        a.strMagic = magic;
        WriteAnimation(a);
        EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), "> File \"anim.ban\" not an animation file! *\n") << magic;
    }
    a.strMagic = "BAN ";
    for (const uint16_t version : {0x103, 0x200, 0xFFFF}) {
        a.nVersion = version;
        WriteAnimation(a);
        EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), "> \"anim.ban\" : unsupported file version *\n") << version;
    }
    a.nVersion = 0x102;
    // One character more than the longest name accepted.
    a.aTracks[1].strName = std::string(256, 'n');
    WriteAnimation(a);
    EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), "> String too long *\n");

    // Counts that the rest of the file cannot hold end the read before anything is
    // allocated for them: the report comes from the reader's count check, not from a
    // field read past the end.
    const char* countCheck = "canimator_keyframed\\.cpp:[0-9]+> End of file passed! *\n";
    a = TwoTracks(0x102);
    // Claims three events where the file holds two.
    a.nEventCount = 3;
    WriteAnimation(a);
    EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), countCheck);
    SBanAnimation header;
    header.nVersion = 0x100;
    // Claims one track in a file that ends after its header.
    header.nTrackCount = 1;
    WriteAnimation(header);
    EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), countCheck);
    // Version 0x100 has no default position, so the key count follows the name directly.
    std::vector<uint8_t> bytes = MakeBanFile(TwoTracks(0x100));
    // The header takes 12 bytes and the name four, three letters and one byte more.
    const size_t count = 12 + 4;  // the first position key count: after the header and "Hip"
    // Confirms the offset before the bytes are changed: the first track has two position keys.
    ASSERT_EQ(bytes[count], 2);
    // Both bytes set make the count 65535, far more than the file can hold.
    bytes[count] = 0xFF;
    bytes[count + 1] = 0xFF;
    WriteFile(Path("anim.ban"), bytes);
    EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), countCheck);
}

TEST_F(KeyframedDeathTest, NoFileSystemIsReported) {
    // Put back after the death test, because this process goes on with the fixture's file system.
    CVFS* vfs = g_pcVFS;
    g_pcVFS = nullptr;
    EXPECT_DEATH(CAnimator_Keyframed("anim.ban"), "> Failed g_pcVFS!=NULL *\n");
    g_pcVFS = vfs;
}

TEST_F(KeyframedDeathTest, EveryCutEndsTheReadAtTheEndOfTheFile) {
    SBanAnimation a;
    a.aTracks = {MakeTrack("a")};
    // One key in each list and one event are enough to have every kind of field in the file once.
    a.aTracks[0].aPosKeys.resize(1);
    a.aTracks[0].aRotKeys.resize(1);
    a.aTracks[0].aScaleKeys.resize(1);
    a.aEvents = {{1, 2}};
    const std::vector<uint8_t> bytes = MakeBanFile(a);
    WriteFile(Path("whole.ban"), bytes);
    CAnimator_Keyframed whole("whole.ban");  // the uncut file loads
    EXPECT_EQ(whole.m_nEvents, 1);

    // The fields of the file in order: magic, version, frames, fps, track count; the
    // track's name, default position, one position key, default rotation, one rotation
    // key, default scale, one scale key; the event count and one event. The file is cut
    // at the start of every field, one byte into it, and one byte before the end.
    const size_t sizes[] = {4, 2, 2, 2, 2, 2, 12, 2, 2, 12, 16, 2, 2, 16, 12, 2, 2, 12, 2, 4, 4};
    std::vector<size_t> cuts;
    size_t start = 0;
    for (const size_t size : sizes) {
        cuts.push_back(start);
        cuts.push_back(start + 1);
        start += size;
    }
    // Ties the list to the writer: if the layout changes, this stops the case before it cuts at
    // wrong places.
    ASSERT_EQ(start, bytes.size());
    // With two cuts for each of the 21 fields this makes 43; the first one leaves an empty file.
    cuts.push_back(bytes.size() - 1);
    for (const size_t n : cuts) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // The cut file is written inside the statement, so the process that has to die prepares it
        // itself.
        EXPECT_DEATH(
            {
                WriteFile(Path("cut.ban"), cut);
                CAnimator_Keyframed("cut.ban");
            },
            "> End of file passed! *\n")
            << "cut at " << n;
    }
}

// Events at every frame 0 to 60 (value = frame) in an animation of 60 frames at 10 per
// second, so the frames that fire are the values that come out.
class KeyframedEventsTest : public KeyframedTest {
protected:
    void SetUp() override {
        KeyframedTest::SetUp();
        SBanAnimation a;
        a.nFrames = 60;
        a.nFps = 10;
        // Frame 60 equals the frame count: it can be reached only when the animation does not
        // loop, as looping takes it to frame 0.
        for (uint32_t f = 0; f <= 60; ++f) a.aEvents.push_back({f, f});
        WriteAnimation(a);
        m_pAnim.reset(new CAnimator_Keyframed("anim.ban"));
    }
    void TearDown() override {
        // Deletes the animator while the base fixture's surroundings still stand.
        m_pAnim.reset();
        KeyframedTest::TearDown();
    }
    std::unique_ptr<CAnimator_Keyframed> m_pAnim;
};

// Both ends are included: Range(58, 59) holds two values. A first above last gives an empty list.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t f = first; f <= last; ++f) v.push_back(f);
    return v;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An event fires when the time enters its frame, the whole part of seconds times 10; the frame the
// step starts in does not fire again. From 2.6 to 4.2 that is 3 and 4, backward from 4.2 to 2.6 it
// is 3 and 2, listed in file order. A first update fires the frame it stands in.
TEST_F(KeyframedEventsTest, FramesPassedFireOnce) {
    // Infinite and NaN steps are treated as no previous update, while a time that is NaN or too
    // large for a frame number fires nothing.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float seconds, delta;
        uint8_t backward, loop;
        std::vector<uint32_t> frames;
    } cases[] = {
        {"2.6 to 4.2", 0.42f, 0.16f, 0, 0, {3, 4}},
        {"4.2 to 4.7", 0.47f, 0.05f, 0, 0, {}},
        {"first update at 4.2", 0.42f, -1.0f, 0, 0, {4}},
        {"first update at 4.6", 0.46f, -1.0f, 0, 0, {4}},
        {"an infinite step counts as none before", 0.46f, inf, 0, 0, {4}},
        {"standing still", 0.42f, 0.0f, 0, 0, {}},
        {"standing still backward", 0.42f, 0.0f, 1, 1, {}},
        {"backward 4.2 to 2.6", 0.26f, 0.16f, 1, 0, {2, 3}},
        {"wrap 57.6 to 2.4", 0.24f, 0.48f, 0, 1, {58, 59, 0, 1, 2}},
        {"backward wrap 2.4 to 57.6", 5.76f, 0.48f, 1, 1, {0, 1, 57, 58, 59}},
        {"two loops and more: each frame once", 0.24f, 12.48f, 0, 1, Join(Range(58, 59), Range(0, 57))},
        {"two loops and more backward", 5.76f, 12.48f, 1, 1, Join(Range(0, 1), Range(2, 59))},
        {"not looping to the end", 6.0f, 0.2f, 0, 0, {59, 60}},
        {"looping, frame 60 never fires", 6.0f, -1.0f, 0, 1, {0}},
        {"backward to the start", 0.0f, 0.2f, 1, 0, {0, 1}},
        {"not a time", nan, -1.0f, 0, 0, {}},
        {"not a step", 0.42f, nan, 0, 0, {4}},
        {"beyond any frame", 1e30f, -1.0f, 0, 1, {}},
        {"a step from beyond any frame", 0.42f, 1e30f, 0, 1, {}},
    };
    for (const auto& c : cases) {
        // One animator serves all the rows; each brings its own time and step, so no row depends
        // on the one before.
        m_pAnim->SetTime(nullptr, c.seconds, c.delta, c.loop, c.backward);
        // Also empties the ring, so the next row sees only its own events.
        EXPECT_EQ(CScopedAnimatorEvents::Drain(), c.frames) << c.name;
    }
}

TEST_F(KeyframedEventsTest, TheFourArgumentCallReadsNegativeAsNoPreviousUpdate) {
    // Called through the base class, without a direction or a previous time. The same time 0.42
    // then gives frame 4 alone for -1, and frames 3 and 4 for a step that began at 2.6.
    CAnimator& anim = *m_pAnim;
    anim.SetTime(nullptr, 0.42f, -1.0f, 0);
    EXPECT_EQ(CScopedAnimatorEvents::Drain(), std::vector<uint32_t>({4}));
    anim.SetTime(nullptr, 0.42f, 0.16f, 0);
    EXPECT_EQ(CScopedAnimatorEvents::Drain(), std::vector<uint32_t>({3, 4}));
}

// A play hands over the time of its previous update with the step. seconds -/+ delta
// rounds to the other side of that time's frame edge in each case here, which would fire
// a frame a second time or lose one; the step starts at the previous time's own frame.
TEST_F(KeyframedEventsTest, TheStepStartsAtTheFrameThePreviousTimeStoodIn) {
    // In the first row 0.25 - (0.25 - 0.1) comes out just below 0.1, so the step would seem to
    // start in frame 0 and fire frame 1 again. In the second the same rounding would put the start
    // in frame 0 already, and frame 0 would be lost.
    const struct {
        const char* name;
        float previous, seconds, delta;
        uint8_t backward, loop;
        std::vector<uint32_t> frames;
    } cases[] = {
        {"forward from frame 1", 0.1f, 0.25f, 0.25f - 0.1f, 0, 0, {2}},
        {"backward from frame 1", 0.1f, 0.02f, 0.1f - 0.02f, 1, 0, {0}},
        {"forward across the loop's end from frame 50", 5.0f, 0.01f, 0.01f - 5.0f + 6.0f, 0, 1, Join(Range(51, 59), {0})},
    };
    for (const auto& c : cases) {
        // The start as worked out from the step alone. In the looping row it is negative, about
        // -10 for frame 50.
        const float from = (c.backward ? c.seconds + c.delta : c.seconds - c.delta) * 10;
        // The start as the previous time gives it, moved back by the loop's 60 frames so that it
        // can be compared with the value above.
        const float stood = c.loop ? c.previous * 10 - 60 : c.previous * 10;
        // Without this difference a row would pass whether or not the previous time was used.
        ASSERT_NE(std::floor(from), std::floor(stood)) << c.name << ": the case rounds across the edge";
        // The last argument points to the previous time, which takes precedence over the start
        // derived from the step.
        m_pAnim->SetTime(nullptr, c.seconds, c.delta, c.loop, c.backward, &c.previous);
        EXPECT_EQ(CScopedAnimatorEvents::Drain(), c.frames) << c.name;
    }
}

TEST_F(KeyframedTest, EachPartOfAWrapFiresInFileOrder) {
    SBanAnimation a;
    a.nFrames = 60;
    a.nFps = 10;
    // Deliberately not in frame order, with two events on frame 3, so sorting by frame would give
    // another result than file order.
    a.aEvents = {{4, 'b'}, {3, 'a'}, {59, 'c'}, {58, 'd'}, {3, 'e'}};
    WriteAnimation(a);
    CAnimator_Keyframed anim("anim.ban");
    anim.SetTime(nullptr, 0.42f, 0.66f, 1);  // 57.6 to 4.2
    // The part before the wrap enters frames 58 and 59 and gives c, d as the file lists them; the
    // part after it enters 0 to 4 and gives b, a, e.
    EXPECT_EQ(CScopedAnimatorEvents::Drain(), std::vector<uint32_t>({'c', 'd', 'b', 'a', 'e'}));
    // Adding the step gives 64.2, which is 4.2 after the wrap. Frame 4 is the starting frame, so b
    // stays silent; a and e come from the first part, c and d from the second.
    anim.SetTime(nullptr, 5.82f, 0.6f, 1, 1);  // backward 4.2 to 58.2
    EXPECT_EQ(CScopedAnimatorEvents::Drain(), std::vector<uint32_t>({'a', 'e', 'c', 'd'}));
}

TEST_F(KeyframedTest, MoreEventsThanTheRingHoldsAreDropped) {
    SBanAnimation a;
    for (uint32_t i = 0; i < 300; ++i) a.aEvents.push_back({5, i});
    WriteAnimation(a);
    CAnimator_Keyframed anim("anim.ban");
    anim.SetTime(nullptr, 5.0f / 15, 0.1f, 0);
    // The ring takes 256 values. The first ones stay and the later 44 are lost, so a full ring
    // does not overwrite its oldest entries.
    EXPECT_EQ(CScopedAnimatorEvents::Drain(), Range(0, 255));

    // Without a ring the values are dropped too.
    CAnimatorEvents* ring = g_pcAnimatorEvents;
    g_pcAnimatorEvents = nullptr;
    anim.SetTime(nullptr, 5.0f / 15, -1.0f, 0);
    // Restored before the check, so that a failure leaves the fixture with its ring.
    g_pcAnimatorEvents = ring;
    EXPECT_TRUE(ring->IsEmpty());
}

// The default pose or a key of each list as the reference.
class OffsetTest : public KeyframedTest {
protected:
    void SetUp() override {
        KeyframedTest::SetUp();
        SBanAnimation a = TwoTracks(0x102);
        a.aTracks[1].aRotKeys.clear();  // a list without keys has no reference
        WriteAnimation(a);
    }
};
using OffsetDeathTest = OffsetTest;

TEST_F(OffsetTest, KeysBecomeDifferencesFromTheReference) {
    const CQuaternion turn(0, 0, kHalfRoot2, kHalfRoot2), id(0, 0, 0, 1);
    // Mode 0 takes the default pose as the reference, 1 the first key and 2 the last. Positions
    // are subtracted, rotations multiplied by the reference's inverse and scales divided: in mode
    // 0 the first position is (1, 0, 0) - (1, 2, 3) = (0, -2, -3). In mode 2 the last scale key is
    // the one at frame 20, as the one at 30 was dropped on loading, so 2 / 4 gives 0.5. Where the
    // reference scale is 0 the key's component stays as it is: y in mode 1 is 0 and 3.
    const struct {
        uint32_t mode;
        CVector3 pos0, pos1;
        CQuaternion rot0, rot1;
        CVector3 scale0, scale1;
    } cases[] = {
        {0, CVector3(0, -2, -3), CVector3(2, -2, -3), id * turn.Inverse(), turn * turn.Inverse(), CVector3(1, 0, 2),
         CVector3(2, 1.5f, 4)},
        {1, CVector3(0, 0, 0), CVector3(2, 0, 0), id * id.Inverse(), turn * id.Inverse(), CVector3(1, 0, 1),
         CVector3(2, 3, 2)},
        {2, CVector3(-2, 0, 0), CVector3(0, 0, 0), id * turn.Inverse(), turn * turn.Inverse(),
         CVector3(0.5f, 0, 0.5f), CVector3(1, 1, 1)},
    };
    for (const auto& c : cases) {
        CAnimator_KeyframedOffset anim("anim.ban", c.mode);
        const std::string what = "mode " + std::to_string(c.mode);
        // Differences are meant to be added to another pose, so this variant does not report
        // itself as absolute.
        EXPECT_EQ(anim.IsAbsolute(), 0) << what;
        const CKeyframedAnimation* hip = anim.m_ppTracks[0];
        ExpectBits(hip->m_pPos->m_pKeys[0].m_Value, c.pos0, what + " pos 0");
        ExpectBits(hip->m_pPos->m_pKeys[1].m_Value, c.pos1, what + " pos 1");
        ExpectBits(hip->m_pRot->m_pKeys[0].m_Value, c.rot0, what + " rot 0");
        ExpectBits(hip->m_pRot->m_pKeys[1].m_Value, c.rot1, what + " rot 1");
        ExpectBits(hip->m_pScale->m_pKeys[0].m_Value, c.scale0, what + " scale 0");
        ExpectBits(hip->m_pScale->m_pKeys[1].m_Value, c.scale1, what + " scale 1");
        // The default pose stays as read.
        ExpectBits(hip->m_vDefaultPos, CVector3(1, 2, 3), what);
        ExpectBits(hip->m_qDefaultRot, turn, what);
        ExpectBits(hip->m_vDefaultScale, CVector3(2, 2, 2), what);
        // A list without keys is left alone, also in modes 1 and 2, where there is no key to take
        // as the reference.
        EXPECT_EQ(anim.m_ppTracks[1]->m_pRot->m_nKeys, 0) << what;
        // The one position key of the second track is its own reference in modes 1 and 2.
        if (c.mode) ExpectBits(anim.m_ppTracks[1]->m_pPos->m_pKeys[0].m_Value, CVector3(0, 0, 0), what);
    }
    // At the reference key the rotation is no rotation at all.
    CAnimator_KeyframedOffset first("anim.ban", 1);
    const CQuaternion r = first.m_ppTracks[0]->m_pRot->m_pKeys[0].m_Value;
    // Compared with a tolerance, because multiplying by the inverse may round.
    EXPECT_NEAR(r.w, 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z), 0.0f, 1e-6f);
}

TEST_F(OffsetDeathTest, ModesAboveTwoAreRefused) {
    // 3 is the first value past the three modes.
    EXPECT_DEATH(CAnimator_KeyframedOffset("anim.ban", 3), "> Bad parameter! *\n");
}

}  // namespace
