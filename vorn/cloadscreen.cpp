#include "vorn/cloadscreen.h"

std::atomic<CLoadScreen*> g_pcLoadScreen{nullptr};

CLoadScreen::CLoadScreen() : CThread(4096), m_pCriticalSection(PlatformCreateCriticalSection()), m_bLocked(0) {
    SetName("LoadScreen");
}

CLoadScreen::~CLoadScreen() {
    // The thread draws with the lock: it ends before the lock goes.
    Stop();
    PlatformDeleteCriticalSection(m_pCriticalSection);
}

void CLoadScreen::Lock() {
    m_bLocked = 1;
    PlatformEnterCriticalSection(m_pCriticalSection);
}

void CLoadScreen::Unlock() {
    m_bLocked = 0;
    PlatformLeaveCriticalSection(m_pCriticalSection);
}
