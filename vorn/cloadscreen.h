// The loading screen: a thread that draws frames while the main thread loads, holding
// its frame lock for each whole frame. Main-thread code that uses the device while a
// loading screen runs takes the lock through Lock and Unlock, and so waits for a frame
// boundary.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/threads.h"
#include "vorn/cthread.h"

class CLoadScreen : public CThread {
public:
    CLoadScreen();
    ~CLoadScreen() override;

    // Waits until the frame being drawn is finished and keeps the next from starting.
    void Lock();
    void Unlock();
    bool IsLocked() const { return m_bLocked != 0; }

protected:
    PlatformCriticalSection* m_pCriticalSection;
    // Set by Lock before it waits, cleared by Unlock; read from any thread.
    std::atomic<uint8_t> m_bLocked;
};

// The running loading screen, null while there is none. The game stores it; the engine
// reads and clears it.
extern std::atomic<CLoadScreen*> g_pcLoadScreen;
