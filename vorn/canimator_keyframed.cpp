#include "vorn/canimator_keyframed.h"

#include <cmath>
#include <cstring>

#include "vorn/canimatorevents.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"

namespace {

const uint16_t l_nNewestVersion = 0x0102;
const uint16_t l_nDefaultPoseVersion = 0x0101;
const uint16_t l_nEventVersion = 0x0102;
const uint32_t l_nEventBytes = 4 + 4;
// The fewest bytes a track takes: an empty name and three empty key lists, and from 1.01
// its default pose.
const uint32_t l_nLeastTrackBytes = 1 + 3 * 2;
const uint32_t l_nDefaultPoseBytes = (3 + 4 + 3) * 4;
// Bytes of a key in the file: its frame (u16) and its value's floats.
const uint32_t l_nVectorKeyBytes = 2 + 3 * 4;
const uint32_t l_nQuaternionKeyBytes = 2 + 4 * 4;

CVector3 Interpolate(const CVector3& a, const CVector3& b, float f) { return a.Lerp(b, f); }
CQuaternion Interpolate(const CQuaternion& a, const CQuaternion& b, float f) { return a.Slerp(b, f); }

// 1 / frames for an interval between keys; a key on or after the next one steps to it.
float InverseInterval(int32_t frames) { return frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f; }

void ReadValue(CVFSFile* f, CVector3* v) {
    v->x = f->ReadF32();
    v->y = f->ReadF32();
    v->z = f->ReadF32();
}

void ReadValue(CVFSFile* f, CQuaternion* q) {
    q->x = f->ReadF32();
    q->y = f->ReadF32();
    q->z = f->ReadF32();
    q->w = f->ReadF32();
}

// A count of records that the rest of the file cannot hold is refused before anything
// is allocated for them.
void CheckRecordsLeft(CVFSFile* f, uint32_t count, uint32_t recordBytes) {
    const int64_t left = static_cast<int64_t>(f->GetSize()) - f->GetPosition();
    if (static_cast<int64_t>(count) * recordBytes > left) FailReportHere("%s", "End of file passed!");
}

template <class T>
CKeyTrack<T>* ReadKeys(CVFSFile* f, int32_t length, uint32_t keyBytes) {
    const uint16_t count = f->ReadU16();
    CheckRecordsLeft(f, count, keyBytes);
    CKeyTrack<T>* track = new CKeyTrack<T>(count, length);
    for (int32_t i = 0; i < count; ++i) {
        track->m_pKeys[i].m_nFrame = f->ReadU16();
        ReadValue(f, &track->m_pKeys[i].m_Value);
    }
    track->Prepare();
    return track;
}

// The whole frame at or below a frame position; false when there is none in range
// (NaN, or too far out to be a frame).
bool WholeFrame(float frame, int64_t* out) {
    const double whole = std::floor(static_cast<double>(frame));
    if (!(whole >= -9.0e15 && whole <= 9.0e15)) return false;
    *out = static_cast<int64_t>(whole);
    return true;
}

int64_t PositiveModulo(int64_t a, int64_t n) {
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// The reference of a key list for the offset modes: the default for mode 0, else its
// first or last key; false for modes 1 and 2 on a list without keys.
template <class T>
bool ReferenceValue(const CKeyTrack<T>* keys, uint32_t mode, const T& defaultValue, T* out) {
    if (mode == 0) {
        *out = defaultValue;
        return true;
    }
    if (keys->m_nKeys <= 0) return false;
    *out = keys->m_pKeys[mode == 1 ? 0 : keys->m_nKeys - 1].m_Value;
    return true;
}

}  // namespace

template <class T>
CKeyTrack<T>::CKeyTrack(int32_t count, int32_t length) : m_pKeys(nullptr), m_nKeys(count), m_nLength(length) {
    if (count > 0) m_pKeys = new SKeyframe<T>[count];
}

template <class T>
CKeyTrack<T>::~CKeyTrack() {
    delete[] m_pKeys;
    m_pKeys = nullptr;
}

template <class T>
void CKeyTrack<T>::Prepare() {
    if (m_nKeys <= 0) return;
    for (int32_t i = 0; i + 1 < m_nKeys; ++i)
        m_pKeys[i].m_fInvInterval = InverseInterval(m_pKeys[i + 1].m_nFrame - m_pKeys[i].m_nFrame);
    while (m_nKeys > 0 && m_pKeys[m_nKeys - 1].m_nFrame >= m_nLength) --m_nKeys;
    if (m_nKeys == 0) return;
    SKeyframe<T>& last = m_pKeys[m_nKeys - 1];
    last.m_fInvInterval = InverseInterval(m_pKeys[0].m_nFrame - last.m_nFrame + m_nLength);
}

template <class T>
T* CKeyTrack<T>::Sample(T* out, int32_t* cache, float t, uint8_t loop) const {
    const int32_t count = m_nKeys;
    if (count <= 0) return nullptr;
    const SKeyframe<T>* keys = m_pKeys;
    const int32_t last = count - 1;
    int32_t k = cache ? *cache : count >> 1;
    if (k < 0 || k > last) k = count >> 1;

    if (loop) {
        const float length = static_cast<float>(m_nLength);
        t = std::fmod(t, length);
        if (t < 0) t += length;
        if (t < keys[0].m_nFrame) {
            // Before the first key, which is not at frame 0: on the way from the last key
            // of the previous loop to the first key.
            if (cache) *cache = last;
            const float f = (t + length - keys[last].m_nFrame) * keys[last].m_fInvInterval;
            *out = Interpolate(keys[last].m_Value, keys[0].m_Value, f);
            return out;
        }
    } else {
        if (t <= keys[0].m_nFrame) {
            *out = keys[0].m_Value;
            return out;
        }
        if (t >= keys[last].m_nFrame) {
            *out = keys[last].m_Value;
            return out;
        }
    }

    // The last key at or before t, wherever the search starts, so that a time on a key,
    // or on keys that share a frame, samples alike with and without the cache.
    while (k < last && t >= keys[k + 1].m_nFrame) ++k;
    while (k > 0 && t < keys[k].m_nFrame) --k;
    const int32_t next = (k + 1) % count;
    if (cache) *cache = k;
    const float f = (t - keys[k].m_nFrame) * keys[k].m_fInvInterval;
    *out = Interpolate(keys[k].m_Value, keys[next].m_Value, f);
    return out;
}

template class CKeyTrack<CVector3>;
template class CKeyTrack<CQuaternion>;

CKeyframedAnimation::CKeyframedAnimation(const char* name)
    : m_Name(name),
      m_pPos(nullptr),
      m_pScale(nullptr),
      m_pRot(nullptr),
      m_vDefaultPos(0.0f, 0.0f, 0.0f),
      m_qDefaultRot(0.0f, 0.0f, 0.0f, 1.0f),
      m_vDefaultScale(1.0f, 1.0f, 1.0f) {}

CKeyframedAnimation::~CKeyframedAnimation() {
    delete m_pPos;
    delete m_pScale;
    delete m_pRot;
}

CAnimator_Keyframed::CAnimator_Keyframed(const char* file)
    : m_nFrames(0),
      m_bLoop(0),
      m_fFrame(0.0f),
      m_fFps(0.0f),
      m_pEvents(nullptr),
      m_nEvents(0),
      m_strFile(nullptr) {
    if (!file) FailReportHere("%s", "Failed file!=NULL");
    if (!g_pcVFS) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    StrAssign(&m_strFile, file);
    CVFSFile* f = g_pcVFS->Open(file);
    if (!f) FailReportHere("Animation file \"%s\" not found!", file);

    char magic[4];
    f->Read(magic, sizeof(magic), 1);
    if (std::memcmp(magic, "BAN ", sizeof(magic)) != 0) FailReportHere("File \"%s\" not an animation file!", file);
    const uint16_t version = f->ReadU16();
    if (version > l_nNewestVersion) FailReportHere("\"%s\" : unsupported file version", file);

    m_nFrames = f->ReadU16();
    m_fFps = static_cast<float>(f->ReadU16());
    const uint16_t tracks = f->ReadU16();
    CheckRecordsLeft(f, tracks, l_nLeastTrackBytes + (version >= l_nDefaultPoseVersion ? l_nDefaultPoseBytes : 0));
    m_ppTracks = new CKeyframedAnimation*[tracks];
    for (; m_nTracks < tracks; ++m_nTracks) {
        char name[256];
        f->ReadString(name);
        CKeyframedAnimation* track = new CKeyframedAnimation(name);
        m_ppTracks[m_nTracks] = track;
        if (version >= l_nDefaultPoseVersion) ReadValue(f, &track->m_vDefaultPos);
        track->m_pPos = ReadKeys<CVector3>(f, m_nFrames, l_nVectorKeyBytes);
        if (version >= l_nDefaultPoseVersion) ReadValue(f, &track->m_qDefaultRot);
        track->m_pRot = ReadKeys<CQuaternion>(f, m_nFrames, l_nQuaternionKeyBytes);
        if (version >= l_nDefaultPoseVersion) ReadValue(f, &track->m_vDefaultScale);
        track->m_pScale = ReadKeys<CVector3>(f, m_nFrames, l_nVectorKeyBytes);
    }

    if (version >= l_nEventVersion) {
        const uint16_t events = f->ReadU16();
        CheckRecordsLeft(f, events, l_nEventBytes);
        if (events > 0) {
            m_pEvents = new SAnimEvent[events];
            for (m_nEvents = 0; m_nEvents < events; ++m_nEvents) {
                m_pEvents[m_nEvents].m_nFrame = f->ReadU32();
                m_pEvents[m_nEvents].m_nValue = f->ReadU32();
            }
        }
    }
    g_pcVFS->Close(f);
}

CAnimator_Keyframed::~CAnimator_Keyframed() {
    delete[] m_pEvents;
    m_pEvents = nullptr;
    for (int32_t i = 0; i < m_nTracks; ++i) delete m_ppTracks[i];
    std::free(m_strFile);
    m_strFile = nullptr;
}

CAttachedInfo* CAnimator_Keyframed::Attach(SObjectNode* node) {
    CKeyframedAnimation* track = FindTrack(node);
    return track ? new CAttachment_Keyframed(track) : nullptr;
}

void CAnimator_Keyframed::Animate(SNodeTransform* out, CAttachedInfo* info) {
    if (!info) return;
    CAttachment_Keyframed* a = static_cast<CAttachment_Keyframed*>(info);
    const CKeyframedAnimation* track = a->m_pTrack;
    CVector3 pos, scale;
    CQuaternion rot;
    out->Add(track->m_pPos->Sample(&pos, &a->m_nPosKey, m_fFrame, m_bLoop),
             track->m_pScale->Sample(&scale, &a->m_nScaleKey, m_fFrame, m_bLoop),
             track->m_pRot->Sample(&rot, &a->m_nRotKey, m_fFrame, m_bLoop), IsAbsolute());
}

void CAnimator_Keyframed::SetTime(CAttachedInfo*, float seconds, float delta, uint8_t loop, uint8_t backward,
                                  const float* previous) {
    m_fFrame = seconds * m_fFps;
    m_bLoop = loop;
    if (m_nEvents > 0) PushEventsPassed(seconds, delta, loop, backward, previous);
}

void CAnimator_Keyframed::PushEventsPassed(float seconds, float delta, uint8_t loop, uint8_t backward,
                                           const float* previous) {
    // The whole frames passed, first to last in increasing order.
    int64_t first, last;
    if (!WholeFrame(m_fFrame, &first)) return;
    last = first;
    if (delta == 0.0f) return;
    if (delta > 0.0f && std::isfinite(delta)) {
        int64_t before;
        const float previousFrame = (backward ? seconds + delta : seconds - delta) * m_fFps;
        if (!WholeFrame(previousFrame, &before)) return;
        if (previous && m_nFrames > 0) {
            // The frame that the previous update's time stood in, as that update took it,
            // moved by the whole loops that the step was unwrapped across: each frame
            // then belongs to one step only.
            int64_t stood;
            const float stoodFrame = *previous * m_fFps;
            if (!WholeFrame(stoodFrame, &stood)) return;
            const double loops = std::round((static_cast<double>(previousFrame) - stoodFrame) / m_nFrames);
            before = stood + static_cast<int64_t>(loops) * m_nFrames;
        }
        if (backward) {
            last = before - 1;
        } else {
            first = before + 1;
        }
        if (first > last) return;
    }

    if (!loop) {
        PushEventsBetween(first, last);
        return;
    }
    // Looping: frames taken modulo the frame count; frames at or past it never fire.
    const int64_t n = m_nFrames;
    if (n <= 0) return;
    int64_t lo = PositiveModulo(first, n);
    int64_t hi = PositiveModulo(last, n);
    if (last - first + 1 >= n) {
        // A whole loop or more: every frame once, starting where the passage started.
        if (backward)
            lo = (hi + 1) % n;
        else
            hi = (lo + n - 1) % n;
    }
    if (lo <= hi) {
        PushEventsBetween(lo, hi);
    } else if (backward) {
        PushEventsBetween(0, hi);
        PushEventsBetween(lo, n - 1);
    } else {
        PushEventsBetween(lo, n - 1);
        PushEventsBetween(0, hi);
    }
}

void CAnimator_Keyframed::PushEventsBetween(int64_t first, int64_t last) {
    for (int32_t i = 0; i < m_nEvents; ++i) {
        const int64_t frame = m_pEvents[i].m_nFrame;
        if (frame >= first && frame <= last) PushEvent(m_pEvents[i].m_nValue);
    }
}

float CAnimator_Keyframed::GetLength() { return m_fFps > 0.0f ? static_cast<float>(m_nFrames) / m_fFps : 0.0f; }

void CAnimator_Keyframed::PushEvent(uint32_t value) {
    // More events than the ring holds in one step are dropped rather than ending the game.
    if (!g_pcAnimatorEvents || g_pcAnimatorEvents->m_nCount >= CAnimatorEvents::s_nSlots) return;
    g_pcAnimatorEvents->Push(value);
}

CAnimator_KeyframedOffset::CAnimator_KeyframedOffset(const char* file, uint32_t mode) : CAnimator_Keyframed(file) {
    if (mode > 2) FailReportHere("%s", "Bad parameter!");
    m_bAbsolute = 0;
    for (int32_t t = 0; t < m_nTracks; ++t) {
        CKeyframedAnimation* track = m_ppTracks[t];

        CVector3 pos;
        if (ReferenceValue(track->m_pPos, mode, track->m_vDefaultPos, &pos))
            for (int32_t i = 0; i < track->m_pPos->m_nKeys; ++i) track->m_pPos->m_pKeys[i].m_Value -= pos;

        CQuaternion rot;
        if (ReferenceValue(track->m_pRot, mode, track->m_qDefaultRot, &rot)) {
            const CQuaternion inv = rot.Inverse();
            for (int32_t i = 0; i < track->m_pRot->m_nKeys; ++i) {
                CQuaternion& q = track->m_pRot->m_pKeys[i].m_Value;
                q = q * inv;
            }
        }

        CVector3 scale;
        if (ReferenceValue(track->m_pScale, mode, track->m_vDefaultScale, &scale)) {
            // A zero component of the reference leaves that component as it is.
            if (scale.x == 0.0f) scale.x = 1.0f;
            if (scale.y == 0.0f) scale.y = 1.0f;
            if (scale.z == 0.0f) scale.z = 1.0f;
            for (int32_t i = 0; i < track->m_pScale->m_nKeys; ++i) {
                CVector3& v = track->m_pScale->m_pKeys[i].m_Value;
                v = CVector3(v.x / scale.x, v.y / scale.y, v.z / scale.z);
            }
        }
    }
}
