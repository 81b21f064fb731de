/*
 * Holds the shared DirectX state and picks the adapter, display mode and depth format that a
 * device can be made with. Enumeration builds a list of records, one for each adapter and device
 * type that accepts some format, with the modes of each sorted by name. The two choosing functions
 * then walk that list, compare its modes with the desktop's, and leave pointers to the winning
 * records in g_sDx. Direct3D and the list object must therefore exist first, enumeration must run
 * before a choice, and the choices last no longer than the records they point to.
 */
#include "vorn/directx/vorndx.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "vorn/utils.h"

// The start-up clears the record with one memset.
static_assert(std::is_trivial<SDx>::value, "SDx must stay a plain record");
// Static storage starts zeroed, so the Direct3D and list pointers read as null until they are set.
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
// Taken during static initialisation, so it holds the thread that loads the program until another
// value is stored.
std::atomic<std::thread::id> l_idMainThread{std::this_thread::get_id()};

// Repeats the initial values given above, so a changed default has to be changed in both places.
// The record g_sDx and l_idMainThread keep what they hold.
void dxResetModuleVariables() {
    l_nBackBufferWidth = 0;
    l_nBackBufferHeight = 0;
    l_bActive = 0;
    l_nPauseCount = 1;
    l_bQuit = 0;
    l_pfnWndProcHook = nullptr;
    l_nLastActivate = 0;
    l_nFpsFrame = 0;
    g_bRefDevice = 0;
    g_strWindowTitle = "The name of the game";
    g_nWindowWidth = 800;
    g_nWindowHeight = 600;
    g_bShowFps = 1;
}

bool dxIsMainThread() { return std::this_thread::get_id() == l_idMainThread.load(); }

// The name starts null because the destructor frees it whether or not one was given.
SDisplayMode::SDisplayMode(D3DFORMAT displayFormat, int32_t modeWidth, int32_t modeHeight, uint32_t refresh)
    : name(nullptr),
      format(displayFormat),
      backBufferFormat(D3DFMT_A8R8G8B8),
      width(modeWidth),
      height(modeHeight),
      refreshRate(refresh) {}

// The name is released with free, so it must come from the malloc family, not from new[].
SDisplayMode::~SDisplayMode() { std::free(name); }

// The number 0 and the HAL type are starting values; AddAdapter overwrites both.
SAdapter::SAdapter(const char* adapterName)
    : name(StrDup(adapterName)), nr(0), devType(D3DDEVTYPE_HAL), pModes(new CLinkedListPtr<SDisplayMode>) {}

SAdapter::~SAdapter() {
    delete pModes;
    std::free(name);
}

namespace {

// Parallel to the names below: one index selects from both. The enumeration loop has the length 3
// written out.
const D3DDEVTYPE arrDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW};
const char* const arrDeviceTypesNames[] = {"HAL", "REF", "SW"};
const D3DFORMAT arrSupportedFrontBufferFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                                                    D3DFMT_A2R10G10B10};
// In the order of the formats above, and counted by the literal 4 in the enumeration loop.
const char* const arrSupportedFrontBufferFormatsNames[] = {"24 bit", "15 bit", "16 bit", "30 bit"};

// In order of preference, as the first format that fits is taken. Each of these has stencil bits;
// the longer list below also holds formats without them, so its result does not promise a stencil.
const D3DFORMAT l_arrDepthFormats[] = {D3DFMT_D24S8, D3DFMT_D24FS8, D3DFMT_D15S1};
const D3DFORMAT l_arrAnyDepthFormats[] = {D3DFMT_D32,  D3DFMT_D24X8,  D3DFMT_D24S8, D3DFMT_D24X4S4,
                                          D3DFMT_D24FS8, D3DFMT_D16, D3DFMT_D15S1};

// The largest int32_t. Nominees start at this distance and are replaced just by a smaller one, so
// a mode this far away is not chosen.
const int32_t l_nFarthest = 2147483647;

// Enumeration and the choices need Direct3D and the adapter list; without them the
// release build leaves the choices empty.
bool HaveAdapterList() {
    FailAssert(g_sDx.pD3D);
    FailAssert(g_sDx.pAdapters);
    return g_sDx.pD3D && g_sDx.pAdapters;
}

template <size_t n>
D3DFORMAT FindDepthFormatIn(const D3DFORMAT (&formats)[n], uint32_t adapter, D3DDEVTYPE devType,
                            D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat) {
    FailAssert(g_sDx.pD3D);
    if (!g_sDx.pD3D) return D3DFMT_UNKNOWN;
    for (D3DFORMAT format : formats) {
        // The first call asks whether the device offers the format as a depth surface under this
        // adapter format, the second whether it works together with the render target's format.
        // Both must agree.
        if (g_sDx.pD3D->CheckDeviceFormat(adapter, devType, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                          format) == D3D_OK &&
            g_sDx.pD3D->CheckDepthStencilMatch(adapter, devType, adapterFormat, renderTargetFormat, format) == D3D_OK)
            return format;
    }
    return D3DFMT_UNKNOWN;
}

// The depth format of a chosen mode; a mode without one ends the program.
D3DFORMAT ChosenDepthFormat(const SAdapter* adapter, const SDisplayMode* mode) {
    const D3DFORMAT format = dxFindDepthFormat(adapter->nr, adapter->devType, mode->format, mode->backBufferFormat);
    if (format == D3DFMT_UNKNOWN) FailReportHere("Failed to find suitable depth buffer format");
    return format;
}

D3DDISPLAYMODE DesktopMode() {
    D3DDISPLAYMODE primaryDesktopDisplayMode = {};
    // Adapter 0 is the primary one, so modes of every adapter are measured against the primary
    // desktop.
    CheckResult(g_sDx.pD3D->GetAdapterDisplayMode(0,&primaryDesktopDisplayMode));
    return primaryDesktopDisplayMode;
}

// The name "%s (%s)" in 256 characters; a long description is cut so that the device
// type still shows. The identifier's description need not be terminated.
void FormatAdapterName(char (&name)[256], const D3DADAPTER_IDENTIFIER9& id, const char* typeName) {
    // The 3 counts the blank and the two brackets. For "HAL" the room is 255 - 6 = 249 characters,
    // which with the 6 added ones and the terminator fill the 256 exactly.
    const size_t room = sizeof(name) - 1 - (std::strlen(typeName) + 3);
    const void* end = std::memchr(id.Description, 0, sizeof(id.Description));
    const size_t described = end ? static_cast<const char*>(end) - id.Description : sizeof(id.Description);
    const size_t length = std::min(described, room);
    // The precision also bounds the read, so a description without a terminator is not read past
    // its end.
    std::snprintf(name, sizeof(name), "%.*s (%s)", static_cast<int>(length), id.Description, typeName);
}

// Squared distance of a mode's size from the desktop's, saturated at l_nFarthest; a
// windowed mode is farthest.
int32_t DesktopDistance(const SDisplayMode* mode, const D3DDISPLAYMODE& desktop) {
    if (mode->width < 0) return l_nFarthest;
    // Widened to 64 bits before subtracting, so that a mode smaller than the desktop gives a
    // negative difference instead of wrapping around.
    const int64_t dx = std::llabs(static_cast<int64_t>(mode->width) - static_cast<int64_t>(desktop.Width));
    const int64_t dy = std::llabs(static_cast<int64_t>(mode->height) - static_cast<int64_t>(desktop.Height));
    // Past 46341 pixels on one axis the square alone exceeds the limit.
    if (dx > 46341 || dy > 46341) return l_nFarthest;
    // Two axes within the bound can still add up to more than 32 bits hold, hence the 64-bit sum
    // and the minimum. A 1280 x 720 mode on a 1920 x 1080 desktop gives 640 * 640 + 360 * 360 =
    // 539200.
    return static_cast<int32_t>(std::min<int64_t>(dx * dx + dy * dy, l_nFarthest));
}

// Windowed modes in the desktop format qualify: the first on the wanted device type is
// taken, else the last one found.
void PickWindowedMode(D3DFORMAT desktopFormat, D3DDEVTYPE wanted) {
    for (auto* a = g_sDx.pAdapters->First(); a; a = g_sDx.pAdapters->Next(a)) {
        SAdapter* adapter = a->m_pItem;
        for (auto* m = adapter->pModes->First(); m; m = adapter->pModes->Next(m)) {
            SDisplayMode* mode = m->m_pItem;
            if (mode->width >= 0 || mode->format != desktopFormat) continue;
            // Stored at every match, before the type is compared, so that the last match remains
            // when no adapter has the wanted type.
            g_sDx.pWindowedAdapter = adapter;
            g_sDx.pWindowedMode = mode;
            if (adapter->devType == wanted) return;
        }
    }
}

// The record of adapter a under device type d, at the tail of the list (at the head with
// the reference-device switch).
SAdapter* AddAdapter(UINT a, size_t d) {
    D3DADAPTER_IDENTIFIER9 id;
    std::memset(&id, 0, sizeof(id));
    CheckResult(g_sDx.pD3D->GetAdapterIdentifier(a,0,&id));
    char name[256];
    FormatAdapterName(name, id, arrDeviceTypesNames[d]);
    SAdapter* adapter = new SAdapter(name);
    adapter->nr = a;
    adapter->devType = arrDeviceTypes[d];
    // Adding at the head reverses the order of enumeration: HAL, REF, SW of one adapter end up as
    // SW, REF, HAL.
    if (g_bRefDevice)
        g_sDx.pAdapters->AddHead(adapter);
    else
        g_sDx.pAdapters->AddTail(adapter);
    return adapter;
}

void AddWindowedMode(SAdapter* adapter, size_t fb) {
    // The width of -1 is what marks the mode as windowed wherever the choices test it.
    SDisplayMode* mode = new SDisplayMode(arrSupportedFrontBufferFormats[fb], -1, -1, 0);
    char name[512];
    std::snprintf(name, sizeof(name), "Windowed, %s", arrSupportedFrontBufferFormatsNames[fb]);
    // The name must be set before the insertion, which sorts by it. The "W" puts windowed modes
    // after the fullscreen ones, whose names begin with a blank or a digit.
    StrAssign(&mode->name, name);
    dxAddModeSorted(adapter, mode);
}

// Every fullscreen mode of adapter a in format fb, duplicates included.
void AddFullscreenModes(SAdapter* adapter, UINT a, size_t fb) {
    const UINT modes = g_sDx.pD3D->GetAdapterModeCount(a, arrSupportedFrontBufferFormats[fb]);
    for (UINT m = 0; m < modes; ++m) {
        D3DDISPLAYMODE mode = {};
        CheckResult(g_sDx.pD3D->EnumAdapterModes(a ,arrSupportedFrontBufferFormats[fb] ,m,&mode));
        // A size that does not fit the record's signed fields would read as windowed.
        if (mode.Width > INT32_MAX || mode.Height > INT32_MAX) continue;
        SDisplayMode* record = new SDisplayMode(arrSupportedFrontBufferFormats[fb], static_cast<int32_t>(mode.Width),
                                                static_cast<int32_t>(mode.Height), mode.RefreshRate);
        char name[512];
        // The padding makes text order follow numeric order for sizes up to 9999: " 800 x  600"
        // sorts before "1024 x  768" because a blank sorts before a digit.
        std::snprintf(name, sizeof(name), "%4d x %4d, %s, %3d Hz", record->width, record->height,
                      arrSupportedFrontBufferFormatsNames[fb], static_cast<int32_t>(mode.RefreshRate));
        StrAssign(&record->name, name);
        dxAddModeSorted(adapter, record);
    }
}

}  // namespace

int32_t dxReadMultiSample(const char* commandLine) {
    if (!commandLine) return 0;
    // The option is found anywhere in the line, and 12 is its length. "-multisample4" and
    // "-multisample 4" both give 4, "-multisample 20" gives 8, and an option with no number after
    // it gives 0.
    const char* option = std::strstr(commandLine, "-multisample");
    if (!option) return 0;
    // strtol saturates on overflow, then the level is clamped.
    const long level = std::strtol(option + 12, nullptr, 10);
    return static_cast<int32_t>(std::max(0L, std::min(level, 8L)));
}

void dxEnumAdapters() {
    if (!HaveAdapterList()) return;
    const UINT count = g_sDx.pD3D->GetAdapterCount();
    for (UINT a = 0; a < count; ++a) {
        for (size_t d = 0; d < 3; ++d) {
            // Created at the first accepted format, so a device type that accepts none leaves no
            // record. Fullscreen and windowed modes of the same pair share the one record.
            SAdapter* adapter = nullptr;
            for (BOOL windowed = FALSE; windowed <= TRUE; ++windowed) {
                for (size_t fb = 0; fb < 4; ++fb) {
                    // The back-buffer format asked for here must stay the one that the
                    // SDisplayMode constructor stores.
                    if (g_sDx.pD3D->CheckDeviceType(a, arrDeviceTypes[d], arrSupportedFrontBufferFormats[fb],
                                                    D3DFMT_A8R8G8B8, windowed) != D3D_OK)
                        continue;
                    if (!adapter) adapter = AddAdapter(a, d);
                    if (windowed)
                        AddWindowedMode(adapter, fb);
                    else
                        AddFullscreenModes(adapter, a, fb);
                }
            }
        }
    }
}

void dxAddModeSorted(SAdapter* adapter, SDisplayMode* mode) {
    CLinkedListPtr<SDisplayMode>* modes = adapter->pModes;
    CLinkedListPtr<SDisplayMode>::SNode* previous = nullptr;
    for (CLinkedListPtr<SDisplayMode>::SNode* node = modes->First(); node; node = modes->Next(node)) {
        // Stops at a strictly greater name, so a mode with an equal name goes after those already
        // present. With an empty list, or a first name that sorts later, previous stays null and
        // the mode becomes the first.
        if (std::strcmp(node->m_pItem->name, mode->name) > 0) break;
        previous = node;
    }
    modes->InsertAfter(previous, mode);
}

void dxChooseWindowedMode() {
    // Cleared first, so every early way out leaves no choice standing. The depth format is written
    // just when a mode is found, so it means nothing while the mode is null.
    g_sDx.pWindowedAdapter = nullptr;
    g_sDx.pWindowedMode = nullptr;
    if (!HaveAdapterList()) return;
    const D3DDISPLAYMODE desktop = DesktopMode();
    PickWindowedMode(desktop.Format, g_bRefDevice ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL);
    if (g_sDx.pWindowedMode)
        g_sDx.nWindowedDepthFormat = ChosenDepthFormat(g_sDx.pWindowedAdapter, g_sDx.pWindowedMode);
}

void dxChooseFullscreenMode() {
    g_sDx.pFullscreenAdapter = nullptr;
    g_sDx.pFullscreenMode = nullptr;
    if (!HaveAdapterList()) return;
    const D3DDISPLAYMODE desktop = DesktopMode();

    // Nominees by class: desktop format on HAL, other format on HAL, desktop format on
    // another device type, other format on another device type.
    struct SNominee {
        SAdapter* adapter;
        SDisplayMode* mode;
        int32_t distance;
    } nominees[4] = {{nullptr, nullptr, l_nFarthest},
                     {nullptr, nullptr, l_nFarthest},
                     {nullptr, nullptr, l_nFarthest},
                     {nullptr, nullptr, l_nFarthest}};
    for (auto* a = g_sDx.pAdapters->First(); a; a = g_sDx.pAdapters->Next(a)) {
        SAdapter* adapter = a->m_pItem;
        for (auto* m = adapter->pModes->First(); m; m = adapter->pModes->Next(m)) {
            SDisplayMode* mode = m->m_pItem;
            const int32_t distance = DesktopDistance(mode, desktop);
            // The format adds 0 or 1 and the device type 0 or 2: another format on HAL lands in
            // slot 1, the desktop format on REF in slot 2.
            SNominee& nominee =
                nominees[(mode->format == desktop.Format ? 0 : 1) + (adapter->devType == D3DDEVTYPE_HAL ? 0 : 2)];
            // The strict comparison keeps the first of equal distances. As modes are in name
            // order, a 60 Hz mode wins over a 75 Hz one of the same size and format.
            if (distance < nominee.distance) nominee = SNominee{adapter, mode, distance};
        }
    }
    // The class counts before the distance: a HAL mode far from the desktop's size is taken ahead
    // of an exact fit on another device type.
    for (const SNominee& nominee : nominees) {
        if (!nominee.mode) continue;
        g_sDx.pFullscreenAdapter = nominee.adapter;
        g_sDx.pFullscreenMode = nominee.mode;
        g_sDx.nFullscreenDepthFormat = ChosenDepthFormat(nominee.adapter, nominee.mode);
        return;
    }
}

D3DFORMAT dxFindDepthFormat(uint32_t adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                            D3DFORMAT renderTargetFormat) {
    return FindDepthFormatIn(l_arrDepthFormats, adapter, devType, adapterFormat, renderTargetFormat);
}

D3DFORMAT dxFindAnyDepthFormat(uint32_t adapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                               D3DFORMAT renderTargetFormat) {
    return FindDepthFormatIn(l_arrAnyDepthFormats, adapter, devType, adapterFormat, renderTargetFormat);
}

void dxFreeAdapters() {
    FailAssert(g_sDx.pAdapters);
    if (g_sDx.pAdapters) g_sDx.pAdapters->Clear();
    // The choices point into the records just deleted, so they must be cleared along with them.
    g_sDx.pWindowedAdapter = nullptr;
    g_sDx.pWindowedMode = nullptr;
    g_sDx.pFullscreenAdapter = nullptr;
    g_sDx.pFullscreenMode = nullptr;
}
