/*
 * Checks how display adapters and their modes are listed, and how a windowed and a fullscreen mode
 * are chosen from them, against a scripted Direct3D. A test describes its machine in a script,
 * creates the Direct3D object and enumerates; the choosing functions then walk the sorted list and
 * leave adapter, mode and depth format in g_sDx. As that state is global, tables of cases tear the
 * fixture down and set it up again between rows. The last tests cover the multisample option of
 * the command line and the load values of the module's variables.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/dxfixtures.h"
#include "vorn/directx/vorndx.h"
#include "vorn/utils.h"

namespace {

typedef std::vector<std::string> Lines;

// The bit depths in the mode names follow from these: 24 bit for X8, 16 bit for R5 and 30 bit for
// A2.
const D3DFORMAT X8 = D3DFMT_X8R8G8B8, R5 = D3DFMT_R5G6B5, A2 = D3DFMT_A2R10G10B10;

SPlatformD3DAdapter Adapter(const char* description, std::vector<SPlatformD3DDisplaySupport> support,
                            std::vector<D3DDISPLAYMODE> modes, D3DDISPLAYMODE desktop = {1024, 768, 60, X8}) {
    // Starts from the default adapter, so what is not set here, such as the depth formats, keeps
    // its default and a chosen mode can still find one.
    SPlatformD3DAdapter adapter = PlatformD3DDefaultScript().adapters[0];
    adapter.description = description;
    adapter.support = support;
    adapter.modes = modes;
    adapter.desktop = desktop;
    return adapter;
}

// Each adapter record as "name: mode; mode; ...", in list order.
Lines AdapterList() {
    Lines lines;
    for (auto* a = g_sDx.pAdapters->First(); a; a = g_sDx.pAdapters->Next(a)) {
        std::string line = std::string(a->m_pItem->name) + ":";
        // The first mode is preceded by a blank and the later ones by a semicolon. Mode names
        // bring their own padding, which is why "640 x" follows two blanks and "1024 x" only one.
        for (auto* m = a->m_pItem->pModes->First(); m; m = a->m_pItem->pModes->Next(m))
            line += std::string(m == a->m_pItem->pModes->First() ? " " : "; ") + m->m_pItem->name;
        lines.push_back(line);
    }
    return lines;
}

// Empty only when neither is set. If just one of the two is set, a question mark shows in the
// other's place, so a half-made choice cannot pass for none.
std::string Choice(const SAdapter* adapter, const SDisplayMode* mode) {
    if (!adapter && !mode) return "";
    return std::string(adapter ? adapter->name : "?") + " | " + (mode ? mode->name : "?");
}

class EnumerationTest : public CDirect3DTest {
protected:
    // The script has to be in place before the Direct3D object is created, as that object is what
    // the enumeration asks.
    void Enumerate(const std::vector<SPlatformD3DAdapter>& adapters) {
        SPlatformD3DScript script;
        script.adapters = adapters;
        PlatformD3DSetScript(script);
        CreateDirect3D();
        dxEnumAdapters();
    }
};

struct SEnumerationCase {
    const char* what;
    std::vector<SPlatformD3DAdapter> adapters;
    // Goes to g_bRefDevice, which reverses the adapter list and makes REF instead of HAL the
    // wanted type for windowed mode.
    uint8_t refDevice;
    // A forced CheckDeviceType result on its first call, when not D3D_OK.
    HRESULT firstCheck;
    Lines list;
    // Adapter and mode as Choice writes them; an empty text means that nothing may be chosen.
    std::string windowed;
    std::string fullscreen;
};

TEST_F(EnumerationTest, RecordsNamesOrderAndChoices) {
    const SPlatformD3DAdapter defaultAdapter = PlatformD3DDefaultScript().adapters[0];
    // The last field tells windowed (true) from fullscreen (false) support. A device type needs
    // both records to get both kinds of mode.
    const SPlatformD3DDisplaySupport halX8W = {D3DDEVTYPE_HAL, X8, true}, halX8F = {D3DDEVTYPE_HAL, X8, false};
    const SPlatformD3DDisplaySupport refX8W = {D3DDEVTYPE_REF, X8, true}, refX8F = {D3DDEVTYPE_REF, X8, false};
    // A windowed mode must be in the desktop format; the first of the wanted type ends the walk,
    // and without one the last that qualifies is kept. For fullscreen, HAL comes before other
    // types, then the desktop format before others, and then the size nearest the desktop: from
    // 1024 x 768, 1280 x 1024 is off by 256 and 256, but 640 x 480 by 384 and 288, so the larger
    // wins. Ties keep the earlier entry.
    const std::vector<SEnumerationCase> cases = {
        {"a 16-bit HAL",
         {Adapter("Card", {{D3DDEVTYPE_HAL, R5, true}, {D3DDEVTYPE_HAL, R5, false}},
                  {{800, 600, 60, R5}, {640, 480, 75, R5}, {640, 480, 60, R5}}, {1024, 768, 60, R5})},
         0,
         D3D_OK,
         {"Card (HAL):  640 x  480, 16 bit,  60 Hz;  640 x  480, 16 bit,  75 Hz;  800 x  600, 16 bit,  60 Hz; "
          "Windowed, 16 bit"},
         "Card (HAL) | Windowed, 16 bit",
         "Card (HAL) |  800 x  600, 16 bit,  60 Hz"},
        {"the default machine",
         {defaultAdapter},
         0,
         D3D_OK,
         {"Headless Display Adapter (HAL):  640 x  480, 24 bit,  60 Hz;  800 x  600, 24 bit,  60 Hz; "
          "1024 x  768, 24 bit,  60 Hz; Windowed, 24 bit"},
         "Headless Display Adapter (HAL) | Windowed, 24 bit",
         "Headless Display Adapter (HAL) | 1024 x  768, 24 bit,  60 Hz"},
        {"only exactly D3D_OK counts: the fullscreen 24-bit check answers S_FALSE",
         {defaultAdapter},
         0,
         S_FALSE,
         {"Headless Display Adapter (HAL): Windowed, 24 bit"},
         "Headless Display Adapter (HAL) | Windowed, 24 bit",
         ""},
        {"the desktop size wins, a tie keeps the lower refresh rate, duplicates stay",
         {Adapter("Card", {halX8F, {D3DDEVTYPE_HAL, A2, false}},
                  {{1280, 1024, 60, X8}, {1024, 768, 85, X8}, {1024, 768, 60, X8}, {1024, 768, 60, X8},
                   {1024, 768, 60, A2}})},
         0,
         D3D_OK,
         {"Card (HAL): 1024 x  768, 24 bit,  60 Hz; 1024 x  768, 24 bit,  60 Hz; 1024 x  768, 24 bit,  85 Hz; "
          "1024 x  768, 30 bit,  60 Hz; 1280 x 1024, 24 bit,  60 Hz"},
         "",
         "Card (HAL) | 1024 x  768, 24 bit,  60 Hz"},
        {"a HAL mode in another format wins over REF in the desktop format and size",
         {Adapter("Card", {{D3DDEVTYPE_HAL, R5, false}, refX8F}, {{640, 480, 60, R5}, {1024, 768, 60, X8}})},
         0,
         D3D_OK,
         {"Card (HAL):  640 x  480, 16 bit,  60 Hz", "Card (REF): 1024 x  768, 24 bit,  60 Hz"},
         "",
         "Card (HAL) |  640 x  480, 16 bit,  60 Hz"},
        {"another device type in the desktop format wins over another format",
         {Adapter("Card", {refX8F, {D3DDEVTYPE_SW, R5, false}}, {{640, 480, 60, X8}, {1024, 768, 60, R5}})},
         0,
         D3D_OK,
         {"Card (REF):  640 x  480, 24 bit,  60 Hz", "Card (SW): 1024 x  768, 16 bit,  60 Hz"},
         "",
         "Card (REF) |  640 x  480, 24 bit,  60 Hz"},
        {"another format on another device type is taken when nothing else is there",
         {Adapter("Card", {{D3DDEVTYPE_SW, R5, false}}, {{1280, 1024, 60, R5}, {640, 480, 60, R5}})},
         0,
         D3D_OK,
         {"Card (SW):  640 x  480, 16 bit,  60 Hz; 1280 x 1024, 16 bit,  60 Hz"},
         "",
         "Card (SW) | 1280 x 1024, 16 bit,  60 Hz"},
        {"two HAL adapters: the first listed wins",
         {Adapter("One", {halX8W, halX8F}, {{1024, 768, 60, X8}}), Adapter("Two", {halX8W, halX8F}, {{1024, 768, 60, X8}})},
         0,
         D3D_OK,
         {"One (HAL): 1024 x  768, 24 bit,  60 Hz; Windowed, 24 bit",
          "Two (HAL): 1024 x  768, 24 bit,  60 Hz; Windowed, 24 bit"},
         "One (HAL) | Windowed, 24 bit",
         "One (HAL) | 1024 x  768, 24 bit,  60 Hz"},
        {"the reference switch reverses the list and wants REF windowed: without one the last wins",
         {Adapter("One", {halX8W, halX8F}, {{1024, 768, 60, X8}}), Adapter("Two", {halX8W, halX8F}, {{1024, 768, 60, X8}})},
         1,
         D3D_OK,
         {"Two (HAL): 1024 x  768, 24 bit,  60 Hz; Windowed, 24 bit",
          "One (HAL): 1024 x  768, 24 bit,  60 Hz; Windowed, 24 bit"},
         "One (HAL) | Windowed, 24 bit",
         "Two (HAL) | 1024 x  768, 24 bit,  60 Hz"},
        {"a windowed mode of the wanted type ends the walk",
         {Adapter("A", {refX8W}, {}), Adapter("B", {halX8W}, {}), Adapter("C", {refX8W}, {})},
         0,
         D3D_OK,
         {"A (REF): Windowed, 24 bit", "B (HAL): Windowed, 24 bit", "C (REF): Windowed, 24 bit"},
         "B (HAL) | Windowed, 24 bit",
         ""},
        {"the reference switch wants the REF record listed first",
         {Adapter("A", {refX8W}, {}), Adapter("B", {halX8W}, {}), Adapter("C", {refX8W}, {})},
         1,
         D3D_OK,
         {"C (REF): Windowed, 24 bit", "B (HAL): Windowed, 24 bit", "A (REF): Windowed, 24 bit"},
         "C (REF) | Windowed, 24 bit",
         ""},
        {"without the wanted type the last qualifying windowed mode wins",
         {Adapter("A", {refX8W}, {}), Adapter("B", {refX8W, {D3DDEVTYPE_SW, X8, true}}, {})},
         0,
         D3D_OK,
         {"A (REF): Windowed, 24 bit", "B (REF): Windowed, 24 bit", "B (SW): Windowed, 24 bit"},
         "B (SW) | Windowed, 24 bit",
         ""},
        {"no windowed mode in the desktop format",
         {Adapter("Card", {{D3DDEVTYPE_HAL, R5, true}, halX8F}, {{800, 600, 60, X8}})},
         0,
         D3D_OK,
         {"Card (HAL):  800 x  600, 24 bit,  60 Hz; Windowed, 16 bit"},
         "",
         "Card (HAL) |  800 x  600, 24 bit,  60 Hz"},
    };
    for (const SEnumerationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives each row fresh global state, so no list, choice or forced result carries over from
        // the row before.
        TearDown();
        SetUp();
        // Must follow SetUp and precede Enumerate, since the switch already affects the order in
        // which adapters are listed.
        g_bRefDevice = c.refDevice;
        // S_FALSE is a success code, so this row fails if the check only tests for failure instead
        // of comparing with D3D_OK.
        if (c.firstCheck != D3D_OK) PlatformD3DForceResult("IDirect3D9::CheckDeviceType", c.firstCheck);
        Enumerate(c.adapters);
        EXPECT_EQ(AdapterList(), c.list);
        dxChooseWindowedMode();
        dxChooseFullscreenMode();
        EXPECT_EQ(Choice(g_sDx.pWindowedAdapter, g_sDx.pWindowedMode), c.windowed);
        EXPECT_EQ(Choice(g_sDx.pFullscreenAdapter, g_sDx.pFullscreenMode), c.fullscreen);
        // Every machine here has D24S8; an empty choice seeks no depth format.
        EXPECT_EQ(g_sDx.nWindowedDepthFormat, g_sDx.pWindowedMode ? D3DFMT_D24S8 : D3DFMT_UNKNOWN);
        EXPECT_EQ(g_sDx.nFullscreenDepthFormat, g_sDx.pFullscreenMode ? D3DFMT_D24S8 : D3DFMT_UNKNOWN);
    }
}

TEST_F(EnumerationTest, ModeRecordsHoldTheirFields) {
    Enumerate({PlatformD3DDefaultScript().adapters[0]});
    const SAdapter* adapter = g_sDx.pAdapters->First()->m_pItem;
    EXPECT_EQ(adapter->nr, 0u);
    EXPECT_EQ(adapter->devType, D3DDEVTYPE_HAL);
    // Modes are sorted by name, and the padded 640 x 480 sorts before the wider sizes and before
    // "Windowed".
    const SDisplayMode* fullscreen = adapter->pModes->First()->m_pItem;
    EXPECT_EQ(fullscreen->format, X8);
    // The back buffer has an alpha channel although the display format has none, so the two
    // formats are kept apart in the record.
    EXPECT_EQ(fullscreen->backBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(fullscreen->width, 640);
    EXPECT_EQ(fullscreen->height, 480);
    EXPECT_EQ(fullscreen->refreshRate, 60u);
    dxChooseWindowedMode();
    const SDisplayMode* windowed = g_sDx.pWindowedMode;
    ASSERT_NE(windowed, nullptr);
    // A windowed record has no size of its own: -1 for width and height and 0 for the refresh rate
    // mark it.
    EXPECT_EQ(windowed->width, -1);
    EXPECT_EQ(windowed->height, -1);
    EXPECT_EQ(windowed->refreshRate, 0u);
    EXPECT_EQ(windowed->backBufferFormat, D3DFMT_A8R8G8B8);
}

// Hostile answers: a description without a terminator and sizes that do not fit.
TEST_F(EnumerationTest, LongDescriptionsAndHugeModesStayInBounds) {
    // Of the four modes, those with a width of 0x80000000 or a height of 0xFFFFFFFF do not fit a
    // signed 32-bit size and are left out. The refresh rate 0xFFFFFFFF does not exclude its mode
    // and is printed as -1.
    SPlatformD3DAdapter adapter = Adapter("", {{D3DDEVTYPE_HAL, X8, false}},
                                          {{70000, 480, 60, X8}, {0x80000000u, 480, 60, X8}, {640, 0xFFFFFFFFu, 60, X8},
                                           {640, 480, 0xFFFFFFFFu, X8}},
                                          {1, 1, 60, X8});
    adapter.description = std::string(512, 'x');
    Enumerate({adapter});
    // 249 letters and the six characters of " (HAL)" make up the 255 that the name may hold, so it
    // is the description that gives way and not the type.
    const Lines list = AdapterList();
    ASSERT_EQ(list.size(), 1u);
    // The name is cut to 255 characters and keeps its device type.
    EXPECT_EQ(list[0], std::string(249, 'x') + " (HAL):  640 x  480, 24 bit,  -1 Hz; 70000 x  480, 24 bit,  60 Hz");
    // The 70000-pixel mode's distance saturates, so the 640 x 480 one is nearer.
    dxChooseFullscreenMode();
    ASSERT_NE(g_sDx.pFullscreenMode, nullptr);
    EXPECT_EQ(g_sDx.pFullscreenMode->width, 640);

    TearDown();
    SetUp();
    // With a desktop of 0 x 0 this single mode is as far off as the limit itself, so it never
    // beats the starting value of the search.
    Enumerate({Adapter("Far", {{D3DDEVTYPE_HAL, X8, false}}, {{70000, 70000, 60, X8}}, {0, 0, 60, X8})});
    dxChooseFullscreenMode();
    // Farther than any distance can say: never chosen, like a windowed mode.
    EXPECT_EQ(g_sDx.pFullscreenMode, nullptr);
}

TEST_F(EnumerationTest, DepthFormatIsTheFirstThatFitsAndMatches) {
    // The flag tells whether the format also matches the render target; without it the format is
    // passed over. The strict search accepts only formats with stencil bits, and the wider one
    // falls back to D32, D24X8 and the like. Preference does not follow the script's order: D24FS8
    // beats a D15S1 listed before it, and D32 beats D16.
    struct SCase {
        std::vector<SPlatformD3DDepthFormat> depth;
        D3DFORMAT found;
        D3DFORMAT foundAny;
    } cases[] = {
        {{{D3DFMT_D24S8, true}, {D3DFMT_D24FS8, true}}, D3DFMT_D24S8, D3DFMT_D24S8},
        {{{D3DFMT_D15S1, true}, {D3DFMT_D24FS8, true}}, D3DFMT_D24FS8, D3DFMT_D24FS8},
        {{{D3DFMT_D24S8, false}, {D3DFMT_D15S1, true}}, D3DFMT_D15S1, D3DFMT_D15S1},
        {{{D3DFMT_D16, true}, {D3DFMT_D32, true}}, D3DFMT_UNKNOWN, D3DFMT_D32},
        {{{D3DFMT_D16, true}, {D3DFMT_D24X8, true}}, D3DFMT_UNKNOWN, D3DFMT_D24X8},
        {{}, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        SPlatformD3DAdapter adapter = PlatformD3DDefaultScript().adapters[0];
        adapter.depthFormats = c.depth;
        Enumerate({adapter});
        EXPECT_EQ(dxFindDepthFormat(0, D3DDEVTYPE_HAL, X8, D3DFMT_A8R8G8B8), c.found);
        EXPECT_EQ(dxFindAnyDepthFormat(0, D3DDEVTYPE_HAL, X8, D3DFMT_A8R8G8B8), c.foundAny);
        // Only the device type's own formats fit.
        EXPECT_EQ(dxFindDepthFormat(0, D3DDEVTYPE_REF, X8, D3DFMT_A8R8G8B8), D3DFMT_UNKNOWN);
    }
}

TEST_F(EnumerationTest, FreeDeletesTheRecordsAndClearsTheChoices) {
    Enumerate({PlatformD3DDefaultScript().adapters[0]});
    dxChooseWindowedMode();
    dxChooseFullscreenMode();
    // Makes sure the choices were set, so that the nulls further down come from dxFreeAdapters.
    ASSERT_NE(g_sDx.pWindowedMode, nullptr);
    ASSERT_NE(g_sDx.pFullscreenMode, nullptr);
    dxFreeAdapters();
    // The list object itself stays and is merely empty, so it can still be asked for its first
    // entry.
    EXPECT_EQ(g_sDx.pAdapters->First(), nullptr);
    EXPECT_EQ(g_sDx.pWindowedAdapter, nullptr);
    EXPECT_EQ(g_sDx.pWindowedMode, nullptr);
    EXPECT_EQ(g_sDx.pFullscreenAdapter, nullptr);
    EXPECT_EQ(g_sDx.pFullscreenMode, nullptr);
}

TEST(AddModeSorted, InsertsBeforeTheFirstGreaterNameSoEqualNamesKeepTheirOrder) {
    SAdapter adapter("Card");
    // Names compare by character code: a blank comes before capitals and capitals before small
    // letters, giving " 1", "W", "a", "b", "b", "c". The two equal names show whether insertion
    // keeps their order.
    const char* names[] = {"b", "a", "c", "b", "W", " 1"};
    std::vector<SDisplayMode*> modes;
    for (const char* name : names) {
        SDisplayMode* mode = new SDisplayMode(X8, 1, 1, 60);
        StrAssign(&mode->name, name);
        modes.push_back(mode);
        dxAddModeSorted(&adapter, mode);
    }
    std::vector<SDisplayMode*> order;
    for (auto* m = adapter.pModes->First(); m; m = adapter.pModes->Next(m)) order.push_back(m->m_pItem);
    // Compares pointers, not names, because only they tell the two modes named "b" apart: index 0
    // was added first and must stay ahead of index 3.
    EXPECT_EQ(order, (std::vector<SDisplayMode*>{modes[5], modes[4], modes[1], modes[0], modes[3], modes[2]}));
}

// A suite of its own, because googletest runs suites whose names end in DeathTest before the
// others.
class EnumerationDeathTest : public EnumerationTest {};

TEST_F(EnumerationDeathTest, ChosenModeWithoutDepthFormatEndsTheProgram) {
    SPlatformD3DAdapter adapter = PlatformD3DDefaultScript().adapters[0];
    // D24S8 does not match the render target and D16 has no stencil bits, so the strict search
    // finds nothing. That D16 alone does not save the choice shows the wider search is not used as
    // a fallback.
    adapter.depthFormats = {{D3DFMT_D24S8, false}, {D3DFMT_D16, true}};
    Enumerate({adapter});
    EXPECT_DEATH(dxChooseWindowedMode(), "> Failed to find suitable depth buffer format *\n");
    EXPECT_DEATH(dxChooseFullscreenMode(), "> Failed to find suitable depth buffer format *\n");
}

TEST_F(EnumerationDeathTest, FailedDirect3DCallsQuoteTheirStatement) {
    const struct {
        const char* method;
        HRESULT hr;
        // A plain function pointer is enough, as the functions take no arguments and work on
        // g_sDx.
        void (*run)();
        const char* call;
    } cases[] = {
        {"IDirect3D9::GetAdapterIdentifier", D3DERR_NOTAVAILABLE, dxEnumAdapters,
         "g_sDx.pD3D->GetAdapterIdentifier(a,0,&id)"},
        {"IDirect3D9::EnumAdapterModes", D3DERR_INVALIDCALL, dxEnumAdapters,
         "g_sDx.pD3D->EnumAdapterModes(a ,arrSupportedFrontBufferFormats[fb] ,m,&mode)"},
        {"IDirect3D9::GetAdapterDisplayMode", D3DERR_DEVICELOST, dxChooseWindowedMode,
         "g_sDx.pD3D->GetAdapterDisplayMode(0,&primaryDesktopDisplayMode)"},
        {"IDirect3D9::GetAdapterDisplayMode", D3DERR_DRIVERINTERNALERROR, dxChooseFullscreenMode,
         "g_sDx.pD3D->GetAdapterDisplayMode(0,&primaryDesktopDisplayMode)"},
    };
    // No enumeration is run for the choosing functions: they ask for the desktop mode before they
    // need any adapter, so the forced failure is reached with an empty list. Each forced result
    // stays in its death test's child process.
    CreateDirect3D();
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                PlatformD3DForceResult(c.method, c.hr);
                c.run();
            },
            CheckResultPattern(c.call, c.hr))
            << c.method;
    }
}

TEST_F(EnumerationDeathTest, WithoutAdaptersThereIsNoRecordAndNoDesktopToChooseBy) {
    // Enumerating no adapters is not an error and leaves an empty list. Choosing is one, because
    // the desktop mode is asked of adapter 0, which does not exist here.
    Enumerate({});
    EXPECT_EQ(g_sDx.pAdapters->First(), nullptr);
    EXPECT_DEATH(dxChooseWindowedMode(), CheckResultPattern("g_sDx.pD3D->GetAdapterDisplayMode(0,&primaryDesktopDisplayMode)",
                                                            D3DERR_INVALIDCALL));
}

TEST_F(EnumerationDeathTest, MissingDirect3DOrListIsRefusedInEveryBuild) {
    // Nothing created: the debug build asserts, the release build leaves the choices empty.
    g_sDx.pWindowedAdapter = reinterpret_cast<SAdapter*>(&g_sDx);
    // Both addresses are mere markers that are not null and are not meant to be followed. Without
    // them the null checks of the release build would pass even if nothing had been cleared.
    g_sDx.pFullscreenMode = reinterpret_cast<SDisplayMode*>(&g_sDx);
#if VORN_ASSERTS
    EXPECT_DEATH(dxEnumAdapters(), "> Failed g_sDx.pD3D *\n");
    EXPECT_DEATH(dxChooseWindowedMode(), "> Failed g_sDx.pD3D *\n");
    EXPECT_DEATH(dxChooseFullscreenMode(), "> Failed g_sDx.pD3D *\n");
    EXPECT_DEATH(dxFreeAdapters(), "> Failed g_sDx.pAdapters *\n");
#else
    // None of these may touch the missing object or list; returning with the choices set to null
    // is all that is expected.
    dxEnumAdapters();
    dxChooseWindowedMode();
    dxChooseFullscreenMode();
    dxFreeAdapters();
    EXPECT_EQ(g_sDx.pWindowedAdapter, nullptr);
    EXPECT_EQ(g_sDx.pFullscreenMode, nullptr);
#endif
}

TEST(MultiSampleOption, ReadsTheNumberRightAfterTheOption) {
    // The level is limited to 0 through 8, also for numbers too large for an integer, so
    // 99999999999 gives 8 and its negative counterpart 0. Blanks before the number are optional
    // and a plus sign is accepted, but any other character in front of it gives 0. The option is
    // matched in its exact case, and only its first occurrence counts.
    const struct {
        const char* line;
        int32_t level;
    } cases[] = {
        {"game.exe -multisample 12", 8},
        {"-multisample -3", 0},
        {"-multisample", 0},
        {"-multisample4", 4},
        {"-multisample  +6 -window", 6},
        {"-multisample 99999999999", 8},
        {"-multisample -99999999999999999999999", 0},
        {"-multisampleX 5", 0},
        {"-MULTISAMPLE 4", 0},
        {"x -multisample 2 -multisample 7", 2},
        {"game.exe", 0},
        {"", 0},
        {nullptr, 0},
    };
    // A null line is a valid input that gives 0, but it cannot be printed as text, so the message
    // puts a word in its place.
    for (const auto& c : cases) EXPECT_EQ(dxReadMultiSample(c.line), c.level) << (c.line ? c.line : "(null)");
}

TEST(DxState, ModuleVariablesStartWithTheirLoadValues) {
    EXPECT_EQ(l_nPauseCount, 1);
    EXPECT_EQ(l_bActive.load(), 0u);
    EXPECT_EQ(l_bQuit.load(), 0);
    EXPECT_EQ(l_pfnWndProcHook, nullptr);
    EXPECT_STREQ(g_strWindowTitle, "The name of the game");
    EXPECT_EQ(g_nWindowWidth, 800);
    EXPECT_EQ(g_nWindowHeight, 600);
    EXPECT_EQ(g_bShowFps, 1);
    // The enumeration cases write this variable too. A test that changes any of the variables here
    // has to leave the load value behind, or this check would depend on the order in which the
    // tests run.
    EXPECT_EQ(g_bRefDevice, 0);
}

}  // namespace
