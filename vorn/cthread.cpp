#include "vorn/cthread.h"

#include <cstring>
#include <mutex>

#include "vorn/failreport.h"
#include "vorn/timer.h"

std::atomic<CThread*> g_pcStartingThread{nullptr};

namespace {
// The new thread takes its object from g_pcStartingThread, so one start at a time.
std::mutex l_cStartLock;
}

CThread::CThread(uint32_t stackSize)
    : m_bRunning(0), m_bFinished(1), m_hThread(nullptr), m_nPriority(0), m_nStackSize(stackSize) {
    std::memset(m_strName, 0, sizeof(m_strName));
}

CThread::~CThread() {
#if VORN_ASSERTS
    if (m_bRunning || !m_bFinished) FailReportHere("Thread is running!");
#endif
    Stop();
}

void CThread::SetName(const char* name) {
    m_strName[sizeof(m_strName) - 1] = 0;
    std::strncpy(m_strName, name ? name : "", sizeof(m_strName) - 1);
}

void CThread::SetPriority(int32_t priority) {
    m_nPriority = priority;
    if (m_hThread) PlatformSetThreadPriority(m_hThread, priority);
}

void CThread::Start() {
    std::lock_guard<std::mutex> lock(l_cStartLock);
    // A thread of an earlier start is ended and joined first: two threads never run the
    // same object, and no thread is left unjoined.
    if (m_hThread) Stop();

    m_bFinished = 0;
    m_bRunning = 0;
    g_pcStartingThread = this;
    m_hThread = PlatformCreateThread(m_nStackSize, ThreadProc, nullptr);
    if (!m_hThread) {
        m_bFinished = 1;
        FailReportHere("Failed to create thread!");
    }
    SetPriority(m_nPriority);
    while (!m_bRunning && !m_bFinished) SleepSeconds(0.001f);
}

void CThread::Stop() {
    m_bRunning = 0;
    while (!m_bFinished) SleepSeconds(0.001f);
    if (m_hThread) {
        PlatformJoinThread(m_hThread);
        m_hThread = nullptr;
    }
}

uint32_t CThread::ThreadProc(void* parameter) {
    (void)parameter;
    CThread* thread = g_pcStartingThread;
    thread->m_bFinished = 0;
    thread->m_bRunning = 1;
    while (thread->m_bRunning) {
        if (!thread->Step()) break;
    }
    thread->m_bFinished = 1;
    return 0;
}
