/*
 * Plays loaded wave files through one DirectSound device that the managers share, and keeps a pool
 * of voices as the record of what was started. LoadSound creates or shares a sound, Flush opens
 * playback, PlaySound takes a voice and starts the sound, and Update, called once a frame, gives
 * back the voices that have ended. A voice holds no buffer: stopping and level changes go through
 * its sound, and so can reach other voices of it. Device, voice count and master levels are common
 * to the managers; sounds, voices and music belong to one.
 */
#include "vorn/csoundmanager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/os/com.h"
#include "vorn/cvfs.h"
#include "vorn/directx/cbgsounddx.h"
#include "vorn/directx/dsutil.h"
#include "vorn/directx/vorndx.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

CSoundManager* g_pcSoundMan = NULL;

static CSoundManDX* l_pSoundManDX = NULL;
static uint32_t l_nVoiceId = 0;
static float l_fEffectsMaster = 1.0f;
static float l_fMusicMaster = 1.0f;
// Managers alive: they share l_pSoundManDX, and the last one deletes it.
static uint32_t l_nManagers = 0;

static const uint32_t l_nVoices = 46;
// Every sound plays at this rate, whatever the rate of its file.
static const int32_t l_nPlayFrequency = 48000;

// A level clamped to 0..1; NaN counts as 0.
static float ClampLevel(float fLevel) {
    if (!(fLevel > 0.0f)) return 0.0f;
    return fLevel > 1.0f ? 1.0f : fLevel;
}

// The louder side sets the volume, and the pan is the difference in proportion to it: levels 1 and
// 0.5 at master 1 give volume 0 and pan -5000. The fourth root takes a level to the volume scale:
// 0.0625 gives about 0.5, hence a volume of about -5000.
void LevelsToVolumePan(uint8_t bIsEffect, float fLeft, float fRight, int32_t* pnVolume, int32_t* pnPan) {
    const float fMaster = bIsEffect ? l_fEffectsMaster : l_fMusicMaster;
    const float l = ClampLevel(fLeft) * fMaster;
    const float r = ClampLevel(fRight) * fMaster;
    const float m = l > r ? l : r;
    // Avoids dividing by zero; near silence is centred.
    if (m < 0.000001f)
        *pnPan = 0;
    else
        *pnPan = static_cast<int32_t>((r * 10000.0f - l * 10000.0f) / m);
    const float fRoot = static_cast<float>(std::pow(static_cast<double>(m), 0.25));
    *pnVolume = static_cast<int32_t>(fRoot * 10000.0f) - 10000;
}

CSound::CSound(const char* strName) : m_nRefCount(1), m_strName(StrDup(strName)), m_pSoundDX(NULL) {}

CSound::~CSound() {
    delete m_pSoundDX;
    m_pSoundDX = NULL;
    std::free(m_strName);
    m_strName = NULL;
}

// Releases a sound's buffers now rather than with the device, which another manager
// still uses.
static void ReleaseBuffers(CSound* pSound) {
    CSoundDX* pSoundDX = pSound->m_pSoundDX;
    if (!pSoundDX) return;
    pSoundDX->Stop();
    for (uint32_t i = 0; i < pSoundDX->m_nBuffers; ++i)
        if (IDirectSoundBuffer* pBuffer = pSoundDX->BufferAt(i)) pBuffer->Release();
}

CSoundManager::CSoundManager(const char* strDir)
    : CManager(strDir), m_pSounds(NULL), m_pMusic(NULL), m_bFlushed(0), m_nStealMode(0), m_pVoices(NULL) {
    CoInitialize(NULL);
    if (l_pSoundManDX == NULL) {
        l_pSoundManDX = new CSoundManDX;
        CheckResult(l_pSoundManDX->Initialize(g_sDx.hWnd,DSSCL_PRIORITY));
    }
    ++l_nManagers;
    m_pVoices = new CFixedArrayDH<SVoice>(l_nVoices);
    // PlaySound counts up before use, so the first id after this is 2.
    l_nVoiceId = 1;
    m_pSounds = new CLinkedListPtr<CSound>;
    m_pMusic = NULL;
}

CSoundManager::~CSoundManager() {
    // Before the lists go: stopping a voice reaches through it to its sound.
    StopAll();
    StopMusic();
    if (g_pcSoundMan == this) g_pcSoundMan = NULL;
    if (--l_nManagers == 0) {
        // The device goes first and takes every buffer with it.
        delete l_pSoundManDX;
        l_pSoundManDX = NULL;
    } else {
        for (CLinkedListPtr<CSound>::SNode* p = m_pSounds->First(); p; p = m_pSounds->Next(p))
            ReleaseBuffers(p->m_pItem);
    }
    delete m_pVoices;
    m_pVoices = NULL;
    delete m_pSounds;
    m_pSounds = NULL;
}

CSound* CSoundManager::LoadSound(const char* strName) {
    // A cut name would load, and share, another file.
    char file[256];
    const int nFile = std::snprintf(file, sizeof(file), "%s.wav", strName);
    // snprintf returns the full length, so 256 or more means a cut; a name of up to 251 characters
    // fits with ".wav" and the terminator.
    if (nFile < 0 || static_cast<size_t>(nFile) >= sizeof(file)) FailReportHere("String too long");
    char name[256];
    if (JoinPath(name, sizeof(name), file) < 0) FailReportHere("String too long");

    for (CLinkedListPtr<CSound>::SNode* p = m_pSounds->First(); p; p = m_pSounds->Next(p)) {
        // Case does not count, so "Door" and "door" share one sound.
        if (_stricmp(p->m_pItem->m_strName, name) == 0) {
            ++p->m_pItem->m_nRefCount;
            return p->m_pItem;
        }
    }

    if (g_pcVFS == NULL) FailReportHere("%s", "Failed g_pcVFS!=NULL");
    char path[512];
    if (!g_pcVFS->MakePath(path, sizeof(path), name)) FailReportHere("String too long");
    CSound* pSound = new CSound(name);
    CSoundDX* soundDx = NULL;
    // The control flags are what allow pan, volume and frequency to be set on the buffers later;
    // DirectSound refuses them otherwise.
    CheckResult(l_pSoundManDX->Create(&soundDx,path , DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY , GUID_NULL, 10));
    pSound->m_pSoundDX = soundDx;
    m_pSounds->AddHead(pSound);
    return pSound;
}

void CSoundManager::FreeVoicesOf(const CSound* pSound) {
    SVoice* pNext = NULL;
    for (SVoice* pVoice = m_pVoices->First(); pVoice; pVoice = pNext) {
        // Read before Free, which takes the voice out of the list.
        pNext = m_pVoices->Next(pVoice);
        if (pVoice->pSound == pSound) m_pVoices->Free(pVoice);
    }
}

void CSoundManager::ReleaseSound(CSound* pSound) {
    // Only a sound of this manager: a null or deleted one would be freed again.
    CLinkedListPtr<CSound>::SNode* node = m_pSounds->First();
    while (node && node->m_pItem != pSound) node = m_pSounds->Next(node);
    FailAssert(node!=NULL);
    if (!node) return;
    if (--pSound->m_nRefCount >= 1) return;
    // No voice may keep it, and its buffers, which would play on untracked, go with it.
    FreeVoicesOf(pSound);
    ReleaseBuffers(pSound);
    m_pSounds->Remove(pSound);
}

void CSoundManager::Flush() {
    if (m_bFlushed) FailReportHere("Already flushed");
    m_bFlushed = 1;
}

uint32_t CSoundManager::PlaySound(CSound* pSound, uint32_t* pnId, float fLeft, float fRight, uint8_t bLoop) {
    if (!m_bFlushed) FailReportHere("Call Flush() first");
    // Set first, so the returns of 1 below leave the id 0.
    if (pnId) *pnId = 0;
    FailAssert(pSound!=NULL);
    if (!pSound) return 1;
    // Before the clamp, which would turn the negative mark into 0, silence on the right.
    if (fRight < 0.0f) fRight = fLeft;
    fLeft = ClampLevel(fLeft) * l_fEffectsMaster;
    fRight = ClampLevel(fRight) * l_fEffectsMaster;

    SVoice* pVoice = m_pVoices->Alloc();
    if (!pVoice) {
        if (m_nStealMode != 1) return 1;
        // The oldest start that does not loop gives up its voice; its sound plays on.
        SVoice* pOldest = NULL;
        for (SVoice* p = m_pVoices->First(); p; p = m_pVoices->Next(p))
            if (!p->bLoop && (!pOldest || p->nId < pOldest->nId)) pOldest = p;
        if (!pOldest) return 1;
        // Makes room for the Alloc that follows. The id taken away is unknown from here on, so
        // IsFinished says true although the sound may still be heard.
        m_pVoices->Free(pOldest);
        pVoice = m_pVoices->Alloc();
    }
    // 0 means no voice, so the count skips it when it wraps.
    if (++l_nVoiceId == 0) ++l_nVoiceId;
    pVoice->nId = l_nVoiceId;
    pVoice->bLoop = bLoop;
    pVoice->pSound = pSound;
    if (pnId) *pnId = pVoice->nId;

    int32_t nVolume, nPan;
    LevelsToVolumePan(1, fLeft, fRight, &nVolume, &nPan);
    pSound->m_pSoundDX->Play(0, bLoop ? DSBPLAY_LOOPING : 0, nVolume, l_nPlayFrequency, nPan);
    return 0;
}

uint32_t CSoundManager::PlayLoop(CSound* pSound, uint32_t* pnId, float fLeft, float fRight) {
    return PlaySound(pSound, pnId, fLeft, fRight, 1);
}

uint32_t CSoundManager::PlayPair(CSound* pLeftSound, uint32_t* pnLeftId, CSound* pRightSound, uint32_t* pnRightId,
                                 float fLevel) {
    // Zero is not negative, so the silent side stays silent, and the pans come out as -10000 and
    // 10000 for a level above zero. The result tells of the right sound only; a left one that
    // found no voice shows by its id 0.
    PlaySound(pLeftSound, pnLeftId, fLevel, 0.0f, 0);
    return PlaySound(pRightSound, pnRightId, 0.0f, fLevel, 0);
}

SVoice* CSoundManager::FindVoice(uint32_t nId) {
    for (SVoice* p = m_pVoices->First(); p; p = m_pVoices->Next(p))
        if (p->nId == nId) return p;
    return NULL;
}

uint32_t CSoundManager::SetVoiceLevels(uint32_t* pnId, float fLeft, float fRight) {
    SVoice* pVoice = pnId ? FindVoice(*pnId) : NULL;
    if (!pVoice) return 1;
    if (fRight < 0.0f) fRight = fLeft;
    fLeft = ClampLevel(fLeft) * l_fEffectsMaster;
    fRight = ClampLevel(fRight) * l_fEffectsMaster;
    // The buffer last handed out for the sound: this voice's while no newer voice of the
    // same sound has started.
    CSoundDX* pSoundDX = pVoice->pSound->m_pSoundDX;
    IDirectSoundBuffer* sb = pSoundDX->BufferAt(pSoundDX->GetLastBufferIndex());
    if (!sb) return 0;
    int32_t nVolume, nPan;
    LevelsToVolumePan(1, fLeft, fRight, &nVolume, &nPan);
    CheckResult(sb->SetVolume(nVolume));
    CheckResult(sb->SetPan(nPan));
    return 0;
}

bool CSoundManager::StopVoice(uint32_t* pnId) {
    SVoice* pVoice = pnId ? FindVoice(*pnId) : NULL;
    if (!pVoice) return false;
    // Silences the sound as a whole, but only this voice is freed. Others of the same sound that
    // do not loop go at a later Update; looping ones stay until they are stopped themselves.
    pVoice->pSound->m_pSoundDX->Stop();
    m_pVoices->Free(pVoice);
    return true;
}

// Asks the pool, not the buffer: a sound that has ended counts as unfinished until Update frees
// its voice.
bool CSoundManager::IsFinished(uint32_t* pnId) { return !pnId || FindVoice(*pnId) == NULL; }

void CSoundManager::StopAll() {
    while (SVoice* pVoice = m_pVoices->First()) {
        uint32_t nId = pVoice->nId;
        StopVoice(&nId);
    }
}

void CSoundManager::PauseAll() {
    SVoice* pNext = NULL;
    for (SVoice* pVoice = m_pVoices->First(); pVoice; pVoice = pNext) {
        pNext = m_pVoices->Next(pVoice);
        pVoice->pSound->m_pSoundDX->Stop();
        // Looping voices keep their place and id, so ResumeAll can find them.
        if (!pVoice->bLoop) m_pVoices->Free(pVoice);
    }
}

void CSoundManager::ResumeAll() {
    for (SVoice* pVoice = m_pVoices->First(); pVoice; pVoice = m_pVoices->Next(pVoice))
        if (pVoice->bLoop) pVoice->pSound->m_pSoundDX->Play(0, DSBPLAY_LOOPING, 0, -1, 0);
}

void CSoundManager::Update() {
    SVoice* pNext = NULL;
    for (SVoice* pVoice = m_pVoices->First(); pVoice; pVoice = pNext) {
        pNext = m_pVoices->Next(pVoice);
        // IsPlaying is asked of the sound, so a voice can be held by a later start of the same
        // sound. A looping voice is never freed here, not even while paused.
        if (!pVoice->bLoop && !pVoice->pSound->m_pSoundDX->IsPlaying()) m_pVoices->Free(pVoice);
    }
    if (m_pMusic) m_pMusic->Update();
}

void CSoundManager::PlayMusic(const char* strName, uint8_t bLoop) {
    if (!m_bFlushed) FailReportHere("call Flush before");
    // The old track goes before the new one is made, so the manager never holds two; the name is
    // passed on without the manager's folder.
    delete m_pMusic;
    m_pMusic = new CBgSoundDX(strName);
    m_pMusic->Play(bLoop);
}

void CSoundManager::StopMusic() {
    delete m_pMusic;
    m_pMusic = NULL;
}

// Reaches a voice at its start or at its next SetVoiceLevels; what plays now keeps its volume.
void CSoundManager::SetEffectsMaster(float fLevel) { l_fEffectsMaster = ClampLevel(fLevel); }

float CSoundManager::GetEffectsMaster() { return l_fEffectsMaster; }

void CSoundManager::SetMusicMaster(float fLevel) {
    l_fMusicMaster = ClampLevel(fLevel);
    SetMusicVolume(l_fMusicMaster);
    if (m_pMusic) m_pMusic->ApplyVolume();
}

float CSoundManager::GetMusicMaster() { return l_fMusicMaster; }

// Only 1 lets PlaySound steal; with any other value a full pool refuses the sound.
void CSoundManager::SetStealMode(uint32_t nMode) { m_nStealMode = nMode; }

uint32_t CSoundManager::GetStealMode() { return m_nStealMode; }

void SoundModuleResetForTests() {
    delete l_pSoundManDX;
    l_pSoundManDX = NULL;
    l_nManagers = 0;
    l_nVoiceId = 0;
    l_fEffectsMaster = 1.0f;
    l_fMusicMaster = 1.0f;
    SetMusicVolume(1.0f);
}
