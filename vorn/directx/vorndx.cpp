#include "vorn/directx/vorndx.h"

#include <cstdlib>
#include <type_traits>

#include "vorn/utils.h"

// The start-up clears the record with one memset.
static_assert(std::is_trivial<SDx>::value, "SDx must stay a plain record");
SDx g_sDx;

int32_t l_nBackBufferWidth = 0;
int32_t l_nBackBufferHeight = 0;
std::atomic<uint32_t> l_bActive{0};
int32_t l_nPauseCount = 1;
std::atomic<uint8_t> l_bQuit{0};
WNDPROC l_pfnWndProcHook = nullptr;
uint32_t l_nLastActivate = 0;
uint32_t l_nFpsFrame = 0;
uint8_t g_bRefDevice = 0;
const char* g_strWindowTitle = "The name of the game";
int32_t g_nWindowWidth = 800;
int32_t g_nWindowHeight = 600;
uint8_t g_bShowFps = 1;

SDisplayMode::SDisplayMode(D3DFORMAT displayFormat, int32_t modeWidth, int32_t modeHeight, uint32_t refresh)
    : name(nullptr),
      format(displayFormat),
      backBufferFormat(D3DFMT_A8R8G8B8),
      width(modeWidth),
      height(modeHeight),
      refreshRate(refresh) {}

SDisplayMode::~SDisplayMode() { std::free(name); }

SAdapter::SAdapter(const char* adapterName)
    : name(StrDup(adapterName)), nr(0), devType(D3DDEVTYPE_HAL), pModes(new CLinkedListPtr<SDisplayMode>) {}

SAdapter::~SAdapter() {
    delete pModes;
    std::free(name);
}
