#include "vorn/cloadscreen.h"

#include "platform/os/clock.h"
#include "vorn/cframetimer.h"
#include "vorn/ctexturemanager.h"
#include "vorn/failreport.h"
#include "vorn/graphics.h"
#include "vorn/timer.h"

std::atomic<CLoadScreen*> g_pcLoadScreen{nullptr};

namespace {
// The screen whose step this thread is running, if any.
thread_local const CLoadScreen* l_pcStepping = nullptr;
}  // namespace

CLoadScreen::CLoadScreen()
    : CThread(4096),
      m_pCriticalSection(PlatformCreateCriticalSection()),
      m_bLocked(0),
      m_pTextures(new CSimpleList<CTexture*>),
      m_nFramesDrawn(0),
      m_fProgress(0.0f),
      m_fStartTime(0.0f) {
    SetName("LoadScreen");
}

CLoadScreen::~CLoadScreen() {
    RefuseOwnThread();
    // The thread draws with the lock and the textures: it ends before they go.
    Stop();
    CLoadScreen* self = this;
    g_pcLoadScreen.compare_exchange_strong(self, nullptr);
    PlatformDeleteCriticalSection(m_pCriticalSection);
    m_pCriticalSection = nullptr;
    // Without a texture manager the textures have gone with it.
    for (CSimpleList<CTexture*>::SNode* node = m_pTextures->Next(nullptr); node; node = m_pTextures->Next(node))
        if (g_pcTexMan) g_pcTexMan->ReleaseTexture(node->m_Item);
    delete m_pTextures;
    m_pTextures = nullptr;
}

void CLoadScreen::RefuseOwnThread() const {
    // Stopping from its own thread would wait for itself.
    if (l_pcStepping == this) FailReportHere("%s", "Failed l_pcStepping!=this");
}

bool CLoadScreen::Step() {
    if (!PlatformTryEnterCriticalSection(m_pCriticalSection)) {
        // The main thread holds the frame: give up the processor rather than spin.
        PlatformSleep(0);
        return true;
    }
    l_pcStepping = this;
    if (grFrameStart()) {
        if (m_fProgress > 1.0f) m_fProgress = 1.0f;
        if (m_nFramesDrawn == 0) m_fStartTime = g_pcFrameTimer ? g_pcFrameTimer->GetTime() : 0.0f;
        Draw();
        grFrameEnd();
        l_pcStepping = nullptr;
        PlatformLeaveCriticalSection(m_pCriticalSection);
        ++m_nFramesDrawn;
        SleepSeconds(0.02f);
    } else {
        l_pcStepping = nullptr;
        PlatformLeaveCriticalSection(m_pCriticalSection);
        SleepSeconds(0.016666668f);
    }
    return true;
}

void CLoadScreen::Lock() {
    m_bLocked = 1;
    PlatformEnterCriticalSection(m_pCriticalSection);
}

void CLoadScreen::Unlock() {
    m_bLocked = 0;
    PlatformLeaveCriticalSection(m_pCriticalSection);
}

CTexture* CLoadScreen::LoadTexture(const char* name) {
    if (!g_pcTexMan) FailReportHere("%s", "");
    CTexture* texture = g_pcTexMan->RequestTexture(name);
    // The lock itself, not Lock: a caller that holds Lock keeps its mark.
    PlatformEnterCriticalSection(m_pCriticalSection);
    m_pTextures->AddHead(texture);
    PlatformLeaveCriticalSection(m_pCriticalSection);
    return texture;
}

void CLoadScreen::Destroy() {
    CLoadScreen* screen = g_pcLoadScreen;
    if (!screen) return;
    screen->RefuseOwnThread();
    screen->Stop();
    g_pcLoadScreen = nullptr;
    delete screen;
}
