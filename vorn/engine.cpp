#include "vorn/engine.h"

#include "vorn/canimatorevents.h"
#include "vorn/cconsole.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cframetimer.h"
#include "vorn/cloadscreen.h"
#include "vorn/cmemprotect.h"
#include "vorn/graphics.h"
#include "vorn/timer.h"
#include "vorn/types3d/matrix4.h"

void EngineInit() {
    CFrameTimer::InitInstance();
    TimerInit();
    grInit();
    CConsole::CreateInstance();
    MatrixIdentity(IdentityMatrix());
    // A second start keeps the guard's blocks and the cache's open levels.
    if (!g_pcMemProtect) g_pcMemProtect = new CMemProtect;
    grSetMode(grGetDefaultMode());
    if (!g_pcFastLoadCache) g_pcFastLoadCache = new CFastLoadCache;
    CAnimatorEvents::Create();
    // The clock starts after all of the above.
    TimerInit();
    g_pcFrameTimer->Reset();
}

void EngineShutdown() {
    // The loading screen's frames update the timer that goes first.
    if (CLoadScreen* screen = g_pcLoadScreen) screen->Stop();
    delete g_pcFrameTimer;
    g_pcFrameTimer = nullptr;
    CAnimatorEvents::Destroy();
    delete g_pcFastLoadCache;
    g_pcFastLoadCache = nullptr;
    delete g_pcMemProtect;
    g_pcMemProtect = nullptr;
    CConsole::DestroyInstance();
    grShutdown();
}
