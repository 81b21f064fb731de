/*
 * Simulates a DirectShow filter graph without playing any sound: the position is worked out from
 * the clock. CreateFilterGraph, registered under the graph's class id, makes a CFilterGraph, and
 * QueryInterface hands out its control, seeking and audio facets, which all work on the state kept
 * in the graph. RenderFile measures a wave file and so sets the range in which positions may lie.
 * The interface methods ask one script, shared by all graphs, for their result before they take
 * effect. The PlatformDShow functions at the end let a test set that script and read a graph's
 * state.
 */
#include "platform/audio/dshow.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/callscript.h"
#include "platform/audio/dshowtest.h"
#include "platform/audio/mmsystem.h"
#include "platform/littleendian.h"
#include "platform/os/charset.h"
#include "platform/os/clock.h"

const CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
const IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

namespace {

std::atomic<int32_t> l_nLiveGraphs{0};
CCallScript l_cScript;

// Declares hr in the calling method, which must return it at the end so that a scripted success
// code reaches the caller. A failure code leaves at once, so the macro has to stand before
// anything that changes the graph.
#define PLATFORM_DSHOW_SCRIPTED(call)  \
    HRESULT hr = l_cScript.Next(call); \
    if (FAILED(hr)) return hr

// 100 ns units in a millisecond and in a second.
const LONGLONG l_nUnitsPerMs = 10000;
const LONGLONG l_nUnitsPerSecond = 10000000;

// How long the wave file plays, in 100 ns units: the data bytes that the file holds at
// the format's average byte rate.
HRESULT WaveDuration(const char* name, LONGLONG* duration) {
    HMMIO file = mmioOpen(name, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file) return VFW_E_NOT_FOUND;
    // The result for a file that opens but fails any of the checks below.
    HRESULT hr = VFW_E_UNSUPPORTED_STREAM;
    MMCKINFO riff = {}, fmt = {}, data = {};
    char format[16];
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // The chunks may come in either order: after the format is read, the seek goes back to the
    // first chunk, just past the 4-byte form type, and the search for the data starts there.
    if (mmioDescend(file, &riff, nullptr, 0) == MMSYSERR_NOERROR && riff.ckid == FOURCC_RIFF &&
        riff.fccType == mmioFOURCC('W', 'A', 'V', 'E') &&
        mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && fmt.cksize >= 16 &&
        mmioRead(file, format, 16) == 16 && mmioSeek(file, static_cast<LONG>(riff.dwDataOffset + 4), SEEK_SET) != -1 &&
        mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
        const uint32_t bytesPerSecond = LoadLittleEndian32(format + 8);
        const LONG end = mmioSeek(file, 0, SEEK_END);
        // A header may claim more data than the file holds, so the size is cut at the end of the
        // file. 44100 bytes at 88200 bytes a second give 5000000 units, half a second.
        const LONGLONG present = std::min<LONGLONG>(data.cksize, std::max<LONGLONG>(0, end - data.dwDataOffset));
        // A rate of 0 would divide by zero; such a file stays unsupported.
        if (bytesPerSecond != 0 && end != -1) {
            *duration = present * l_nUnitsPerSecond / bytesPerSecond;
            hr = S_OK;
        }
    }
    mmioClose(file, 0);
    return hr;
}

class CFilterGraph : public CPlatformObject<IGraphBuilder> {
public:
    CFilterGraph() : CPlatformObject<IGraphBuilder>(&l_nLiveGraphs) {
        std::lock_guard<std::mutex> lock(Lock());
        Graphs().insert(this);
    }
    ~CFilterGraph() override {
        std::lock_guard<std::mutex> lock(Lock());
        Graphs().erase(this);
    }

    // The lock and the set are made on first use, so they do not depend on the order in which
    // globals are constructed. The lock guards the set of graphs, not the state inside a graph.
    static std::mutex& Lock() {
        static std::mutex s_cLock;
        return s_cLock;
    }
    static std::set<const IGraphBuilder*>& Graphs() {
        static std::set<const IGraphBuilder*> s_aGraphs;
        return s_aGraphs;
    }

    // The result is cleared before the script is asked, so a scripted failure or an unknown id
    // leaves null and takes no reference. A call with a null object returns earlier and does not
    // count in the script. Each cast matters, because the caller needs the address of the very
    // interface it asked for.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        PLATFORM_DSHOW_SCRIPTED("QueryInterface");
        if (iid == IID_IGraphBuilder)
            *object = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl)
            *object = static_cast<IMediaControl*>(&m_cControl);
        else if (iid == IID_IMediaSeeking)
            *object = static_cast<IMediaSeeking*>(&m_cSeeking);
        else if (iid == IID_IBasicAudio)
            *object = static_cast<IBasicAudio*>(&m_cAudio);
        else
            return E_NOINTERFACE;
        AddRef();
        return hr;
    }

    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override {
        PLATFORM_DSHOW_SCRIPTED("RenderFile");
        if (!file) return E_POINTER;
        if (playList) return E_INVALIDARG;
        // The first call only measures, terminator included. A name with a character that the code
        // page lacks cannot name the right file, so it counts as not found.
        const int32_t size = WideCharToMultiByte(CP_ACP, 0, file, -1, nullptr, 0, nullptr, nullptr);
        std::vector<char> name(static_cast<size_t>(std::max(size, 1)), 0);
        BOOL unmapped = FALSE;
        if (size == 0 || !WideCharToMultiByte(CP_ACP, 0, file, -1, name.data(), size, nullptr, &unmapped) ||
            unmapped)
            return VFW_E_NOT_FOUND;
        LONGLONG duration = 0;
        const HRESULT rendered = WaveDuration(name.data(), &duration);
        if (FAILED(rendered)) return rendered;
        // Stored only once the file has been measured: a failed render keeps the previous file,
        // times and position.
        m_strFile = name.data();
        m_nDuration = duration;
        m_nStop = duration;
        m_nPosition = 0;
        return hr;
    }

    // While running, the stored position plus the elapsed time, held at the stop position: 250 ms
    // after a start at 0 it is 2500000. The 32-bit difference survives a wrap of the clock: from
    // 0xFFFFFFF0 to 0x10 is 32 ms. The outer max keeps the position from jumping back when the
    // stop lies before it. Reaching the stop does not change the state.
    LONGLONG Position() const {
        if (m_nState != PLATFORM_DSHOW_RUNNING) return m_nPosition;
        const LONGLONG elapsed = static_cast<uint32_t>(PlatformTimeGetTime() - m_nStartTime);
        return std::max(m_nPosition, std::min(m_nPosition + elapsed * l_nUnitsPerMs, m_nStop));
    }
    // Position depends on the old state and start time, so it must be read before either changes.
    // Stopping keeps the position reached; it does not rewind.
    void Enter(int32_t state) {
        m_nPosition = Position();
        m_nStartTime = PlatformTimeGetTime();
        m_nState = state;
    }

    class CControl : public CPlatformFacet<IMediaControl> {
    public:
        explicit CControl(CFilterGraph* graph) : CPlatformFacet<IMediaControl>(graph), m_pGraph(graph) {}
        HRESULT Run() override { return Enter("Run", PLATFORM_DSHOW_RUNNING); }
        HRESULT Pause() override { return Enter("Pause", PLATFORM_DSHOW_PAUSED); }
        HRESULT Stop() override { return Enter("Stop", PLATFORM_DSHOW_STOPPED); }

    private:
        HRESULT Enter(const char* call, int32_t state) {
            PLATFORM_DSHOW_SCRIPTED(call);
            m_pGraph->Enter(state);
            return hr;
        }
        CFilterGraph* m_pGraph;
    };

    class CSeeking : public CPlatformFacet<IMediaSeeking> {
    public:
        explicit CSeeking(CFilterGraph* graph) : CPlatformFacet<IMediaSeeking>(graph), m_pGraph(graph) {}
        HRESULT GetCurrentPosition(LONGLONG* current) override {
            PLATFORM_DSHOW_SCRIPTED("GetCurrentPosition");
            if (!current) return E_POINTER;
            *current = m_pGraph->Position();
            return hr;
        }
        HRESULT GetStopPosition(LONGLONG* stop) override {
            PLATFORM_DSHOW_SCRIPTED("GetStopPosition");
            if (!stop) return E_POINTER;
            *stop = m_pGraph->m_nStop;
            return hr;
        }
        HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
            PLATFORM_DSHOW_SCRIPTED("SetPositions");
            // Both positions are worked out on copies first, so if either is refused neither
            // changes.
            LONGLONG newCurrent = m_pGraph->Position(), newStop = m_pGraph->m_nStop;
            if (!Apply(current, currentFlags, &newCurrent) || !Apply(stop, stopFlags, &newStop)) return E_INVALIDARG;
            // Entering the same state again restarts the clock, so a running graph goes on from
            // the new position. It also overwrites m_nPosition, which is why the new value is
            // stored afterwards.
            m_pGraph->Enter(m_pGraph->m_nState);
            m_pGraph->m_nPosition = newCurrent;
            m_pGraph->m_nStop = newStop;
            return hr;
        }

    private:
        // One position of SetPositions: false for a position or flag that is refused.
        bool Apply(const LONGLONG* given, DWORD flags, LONGLONG* position) const {
            // Other flag bits are ignored, and a null pointer leaves the position alone. A
            // relative value is added to the position's own present value: -1000000 on 3000000
            // gives 2000000, while -4000000 is refused as below 0. Before a file is rendered the
            // duration is 0, so 0 is the only position accepted. Current and stop are not compared
            // with each other.
            const DWORD how = flags & AM_SEEKING_PositioningBitsMask;
            if (how == AM_SEEKING_NoPositioning || !given) return true;
            LONGLONG p;
            if (how == AM_SEEKING_AbsolutePositioning)
                p = *given;
            else if (how == AM_SEEKING_RelativePositioning)
                p = *position + *given;
            else
                return false;
            if (p < 0 || p > m_pGraph->m_nDuration) return false;
            *position = p;
            return true;
        }
        CFilterGraph* m_pGraph;
    };

    class CAudio : public CPlatformFacet<IBasicAudio> {
    public:
        explicit CAudio(CFilterGraph* graph) : CPlatformFacet<IBasicAudio>(graph), m_pGraph(graph) {}
        HRESULT put_Volume(LONG volume) override {
            PLATFORM_DSHOW_SCRIPTED("put_Volume");
            if (volume < -10000 || volume > 0) return E_INVALIDARG;
            m_pGraph->m_nVolume = volume;
            // Counts accepted volume and balance calls together; refused values and scripted
            // failures are left out.
            ++m_pGraph->m_nAudioCalls;
            return hr;
        }
        HRESULT put_Balance(LONG balance) override {
            PLATFORM_DSHOW_SCRIPTED("put_Balance");
            if (balance < -10000 || balance > 10000) return E_INVALIDARG;
            m_pGraph->m_nBalance = balance;
            ++m_pGraph->m_nAudioCalls;
            return hr;
        }

    private:
        CFilterGraph* m_pGraph;
    };

    std::string m_strFile;
    int32_t m_nState = PLATFORM_DSHOW_STOPPED;
    LONGLONG m_nDuration = 0;
    LONGLONG m_nStop = 0;
    LONGLONG m_nPosition = 0;    // while not running, and when running started
    uint32_t m_nStartTime = 0;   // the clock when the position was m_nPosition
    LONG m_nVolume = 0;
    LONG m_nBalance = 0;
    int32_t m_nAudioCalls = 0;
    CControl m_cControl{this};
    CSeeking m_cSeeking{this};
    CAudio m_cAudio{this};
};

// The query adds the caller's reference, so Release gives up the creator's own; after a failed
// query nothing else holds the graph. This query counts in the script too, so a scripted
// "QueryInterface" failure can make the creation fail.
HRESULT CreateFilterGraph(REFIID iid, void** object) {
    CFilterGraph* graph = new CFilterGraph;
    const HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
}

// The constructor of this global registers the class during static initialisation, so no set-up
// call is needed.
struct SRegistration {
    SRegistration() { PlatformRegisterClass(CLSID_FilterGraph, CreateFilterGraph); }
} l_sRegistration;

// Looks the pointer up by value without following it, so a graph already destroyed gives null. The
// lock ends on return: the caller must keep the graph alive while it uses the result.
CFilterGraph* LiveGraph(IGraphBuilder* graph) {
    std::lock_guard<std::mutex> lock(CFilterGraph::Lock());
    return CFilterGraph::Graphs().count(graph) ? static_cast<CFilterGraph*>(graph) : nullptr;
}

}  // namespace

bool PlatformDShowInspect(IGraphBuilder* graph, SDShowGraphState* state) {
    CFilterGraph* g = LiveGraph(graph);
    if (!g || !state) return false;
    state->strFile = g->m_strFile;
    state->nState = g->m_nState;
    // Worked out at this moment, so for a running graph it moves on between two inspections.
    state->nPosition = g->Position();
    state->nStop = g->m_nStop;
    state->nDuration = g->m_nDuration;
    state->nVolume = g->m_nVolume;
    state->nBalance = g->m_nBalance;
    state->nAudioCalls = g->m_nAudioCalls;
    return true;
}

void PlatformDShowScript(const char* call, HRESULT hr, uint32_t nth) { l_cScript.Set(call, hr, nth); }

void PlatformDShowClearScript() { l_cScript.Clear(); }

int32_t PlatformDShowLiveGraphs() { return l_nLiveGraphs; }
