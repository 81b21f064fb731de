// The sound manager: sound effects loaded by name from wave files in its folder, shared
// by reference count and played on a fixed pool of voices with left and right levels;
// one music track; the master levels of effects and music.
#pragma once

#include <cstdint>

#include "vorn/cmanager.h"
#include "vorn/fixedarray_dh.h"
#include "vorn/linkedlistptr.h"

class CSoundDX;
class CBgSoundDX;

// One loaded sound file, shared by reference count.
class CSound {
public:
    // The name is the joined path of the file, the key the sound is shared under.
    explicit CSound(const char* strName);
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    int32_t m_nRefCount;
    char* m_strName;
    CSoundDX* m_pSoundDX;
};

// A voice of the pool: the id it was started with, whether it loops, and its sound.
struct SVoice {
    uint32_t nId;
    uint8_t bLoop;
    CSound* pSound;
    SVoice* m_pNext;
    SVoice* m_pPrev;
};

// Levels (0 to 1 each side) to a DirectSound volume (-10000 to 0) and pan (-10000 to
// 10000), scaled by the effects master (bIsEffect) or the music master.
void LevelsToVolumePan(uint8_t bIsEffect, float fLeft, float fRight, int32_t* pnVolume, int32_t* pnPan);

class CSoundManager : public CManager {
public:
    explicit CSoundManager(const char* strDir);
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // The sound "<dir><name>.wav", loaded on the first request and shared after it.
    CSound* LoadSound(const char* strName);
    void ReleaseSound(CSound* pSound);
    // Ends the loading phase; playing needs it.
    void Flush();

    // Starts a voice: 0 when started (the id in *pnId when given), 1 when no voice was
    // free (the id 0). A negative right level plays the left one centred.
    uint32_t PlaySound(CSound* pSound, uint32_t* pnId, float fLeft, float fRight, uint8_t bLoop);
    uint32_t PlayLoop(CSound* pSound, uint32_t* pnId, float fLeft, float fRight);
    // The left sound hard left and the right one hard right, at one level.
    uint32_t PlayPair(CSound* pLeftSound, uint32_t* pnLeftId, CSound* pRightSound, uint32_t* pnRightId, float fLevel);
    // 1 when the id is unknown.
    uint32_t SetVoiceLevels(uint32_t* pnId, float fLeft, float fRight);
    // Stops every voice of the id's sound; false when the id is unknown.
    bool StopVoice(uint32_t* pnId);
    // True when no voice has the id.
    bool IsFinished(uint32_t* pnId);
    SVoice* FindVoice(uint32_t nId);

    void StopAll();
    // Stops every voice and frees those that do not loop; the music plays on.
    void PauseAll();
    void ResumeAll();
    // Once a frame: frees the voices whose sound has ended and polls the music.
    void Update();

    void PlayMusic(const char* strName, uint8_t bLoop);
    void StopMusic();

    void SetEffectsMaster(float fLevel);
    float GetEffectsMaster();
    void SetMusicMaster(float fLevel);
    float GetMusicMaster();
    // 1: a new voice takes the oldest one that does not loop when all are busy.
    void SetStealMode(uint32_t nMode);
    uint32_t GetStealMode();

    CLinkedListPtr<CSound>* m_pSounds;
    CBgSoundDX* m_pMusic;
    uint8_t m_bFlushed;
    uint32_t m_nStealMode;
    CFixedArrayDH<SVoice>* m_pVoices;

private:
    void FreeVoicesOf(const CSound* pSound);
};

// The game's sound manager; null until the game creates one.
extern CSoundManager* g_pcSoundMan;

// For tests: puts the sound module's variables (voice id, master levels, music volume
// and balance, the shared DirectSound device and the count of managers) back to their
// values at program start. No manager may exist.
void SoundModuleResetForTests();
