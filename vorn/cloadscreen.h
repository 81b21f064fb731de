// The loading screen: a thread that draws frames while the main thread loads, holding
// its frame lock for each whole frame. Main-thread code that uses the device while a
// loading screen runs takes the lock through Lock and Unlock, and so waits for a frame
// boundary. What a frame shows is the game's subclass's Draw.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/threads.h"
#include "vorn/cthread.h"
#include "vorn/linkedlistptr.h"

class CTexture;

class CLoadScreen : public CThread {
public:
    CLoadScreen();
    // Stops the thread, then releases the textures; clears g_pcLoadScreen when it is this
    // screen. Never called from the screen's own thread.
    ~CLoadScreen() override;

    // One frame when the lock is free and a frame can be had; always true.
    bool Step() override;

    // Waits until the frame being drawn is finished and keeps the next from starting.
    void Lock();
    void Unlock();
    bool IsLocked() const { return m_bLocked != 0; }

    // A texture of the texture manager for Draw, held until the screen goes.
    CTexture* LoadTexture(const char* name);

    // Stops and deletes the screen in g_pcLoadScreen, when there is one.
    static void Destroy();

    // The game's screen, drawn inside an open frame with the lock held.
    virtual void Draw() = 0;

    PlatformCriticalSection* m_pCriticalSection;
    // Set by Lock before it waits, cleared by Unlock; read from any thread.
    std::atomic<uint8_t> m_bLocked;
    // Newest first; changed only under the lock, so that Draw sees whole lists.
    CSimpleList<CTexture*>* m_pTextures;
    // The count is written by the screen's thread, the progress (0 to 1; a frame shows
    // more than 1 as 1) by the game's, and each is read by the other.
    std::atomic<uint32_t> m_nFramesDrawn;
    std::atomic<float> m_fProgress;
    // Game time at the first frame drawn.
    std::atomic<float> m_fStartTime;

private:
    // Reports a stop asked for from the screen's own thread, which would wait for itself.
    void RefuseOwnThread() const;
};

// The running loading screen, null while there is none. The game stores it; the engine
// reads and clears it.
extern std::atomic<CLoadScreen*> g_pcLoadScreen;
