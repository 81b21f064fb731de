// The thread wrapper: a subclass's Step runs over and over on a thread of its own until
// Stop is called or Step returns false.
//
// The two flags are the start and stop handshake between the owning thread and the
// wrapped one, so both are atomics. Stop waits until the body has finished and joins the
// thread; a subclass whose Step uses its own members calls Stop in its destructor, since
// those members are gone by the time this destructor runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/threads.h"

class CThread {
public:
    explicit CThread(uint32_t stackSize);
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // One step of the thread's work; false ends the thread. Declared before the
    // destructor: Step is the first virtual operation.
    virtual bool Step() = 0;
    virtual ~CThread();

    // Keeps at most 31 characters.
    void SetName(const char* name);
    const char* GetName() const { return m_strName; }
    // A system thread priority (PLATFORM_THREAD_PRIORITY_*); applied at once when the
    // thread exists, else when it starts.
    void SetPriority(int32_t priority);

    // Starts the thread and returns once it runs (or has already finished).
    void Start();
    // Asks the thread to end after its current step and waits until it has.
    void Stop();

protected:
    std::atomic<uint8_t> m_bRunning;
    std::atomic<uint8_t> m_bFinished;
    PlatformThread* m_hThread;
    char m_strName[32];
    int32_t m_nPriority;
    uint32_t m_nStackSize;

private:
    static uint32_t ThreadProc(void* parameter);
};

// The object that CThread::Start hands to the new thread.
extern std::atomic<CThread*> g_pcStartingThread;
