/*
 * Reads and writes wave files and plays them through DirectSound. CWavFileDX delivers sample bytes
 * from a file, a program resource or the caller's memory; CSoundManDX holds the device and builds
 * a CSoundDX from such a wave and one or more buffers. CSoundDX copies samples into buffers and,
 * before playing, restores and refills a lost one. CStreamingSoundDX keeps a single buffer
 * supplied slice by slice, one slice per notification. CSoundManDX::Initialize must succeed before
 * sounds are created. The wave's read position is shared state, so filling a buffer moves it for
 * later reads.
 */
#include "vorn/directx/dsutil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/littleendian.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "platform/os/resources.h"
#include "platform/trace.h"

// Traces a failed step and gives its result.
#define TraceFailure(text, hr) HresultTrace(__FILE__, __LINE__, (hr), (text))

namespace {

const FOURCC l_nWave = mmioFOURCC('W', 'A', 'V', 'E');
const FOURCC l_nFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC l_nData = mmioFOURCC('d', 'a', 't', 'a');
const FOURCC l_nFact = mmioFOURCC('f', 'a', 'c', 't');

// Bytes of the PCM wave format in a file, and of the record with its extra size.
const uint32_t l_nPcmFormatBytes = 16;
const uint32_t l_nFormatRecordBytes = 18;

// A lost buffer is tried this many rounds before it counts as lost for good, so that a
// loss that lasts does not block the message pump that would end it.
const uint32_t l_nRestoreRounds = 50;

}  // namespace

// ---------------------------------------------------------------------------------------
// CWavFileDX

CWavFileDX::CWavFileDX()
    : m_pwfx(nullptr),
      m_hFile(nullptr),
      m_ckData(),
      m_ckRiff(),
      m_nSize(0),
      m_ioOut(),
      m_nFlags(0),
      m_bFromMemory(false),
      m_pData(nullptr),
      m_pDataCur(nullptr),
      m_nDataSize(0),
      m_pResource(nullptr) {}

CWavFileDX::~CWavFileDX() {
    Close();
    FreeFormat();
}

// A format given to OpenFromMemory belongs to the caller and is only forgotten here, while one
// allocated by ReadMMIO is freed. m_bFromMemory must therefore still describe the old wave when
// this runs, so Open and OpenFromMemory change it afterwards.
void CWavFileDX::FreeFormat() {
    if (!m_bFromMemory) std::free(m_pwfx);
    m_pwfx = nullptr;
}

void CWavFileDX::CloseFile() {
    if (m_hFile) mmioClose(m_hFile, 0);
    m_hFile = nullptr;
}

// Opens a wave for reading, or creates one in the format pwfx for writing. For reading, pwfx is
// unused and the format ends up in m_pwfx. m_nSize stays 0 unless every reading step succeeds,
// which lets callers detect a failed open through GetSize.
HRESULT CWavFileDX::Open(const char* strFileName, WAVEFORMATEX* pwfx, uint32_t nFlags) {
    // Close looks at m_nFlags to decide whether a written file needs finishing, so it runs before
    // the flags are replaced.
    if (m_hFile || m_pResource) Close();
    FreeFormat();
    m_nFlags = nFlags;
    m_bFromMemory = false;
    m_nSize = 0;
    if (!strFileName) return E_INVALIDARG;

    if (m_nFlags == WAVEFILE_READ) {
        m_hFile = mmioOpen(strFileName, nullptr, MMIO_ALLOCBUF | MMIO_READ);
        if (!m_hFile) {
            // No such file: a wave resource of the program of that name.
            HRSRC resource = FindResourceA(nullptr, strFileName, "WAVE");
            if (!resource) resource = FindResourceA(nullptr, strFileName, "WAV");
            if (!resource) return TraceFailure("FindResource", E_FAIL);
            HGLOBAL loaded = LoadResource(nullptr, resource);
            if (!loaded) return TraceFailure("LoadResource", E_FAIL);
            const DWORD size = SizeofResource(nullptr, resource);
            if (size == 0) return TraceFailure("SizeofResource", E_FAIL);
            const void* bytes = LockResource(loaded);
            if (!bytes) return TraceFailure("LockResource", E_FAIL);
            // The handle reads from this copy, so the copy must live as long as m_hFile; Close
            // frees it after closing the handle.
            m_pResource = static_cast<uint8_t*>(std::malloc(size));
            if (!m_pResource) return TraceFailure("m_pResource", E_OUTOFMEMORY);
            std::memcpy(m_pResource, bytes, size);
            MMIOINFO info = {};
            info.fccIOProc = FOURCC_MEM;
            info.pchBuffer = reinterpret_cast<char*>(m_pResource);
            info.cchBuffer = static_cast<LONG>(std::min<DWORD>(size, 0x7FFFFFFFu));
            m_hFile = mmioOpen(nullptr, &info, MMIO_ALLOCBUF | MMIO_READ);
            if (!m_hFile) return TraceFailure("mmioOpen", E_FAIL);
        }
        HRESULT hr = ReadMMIO();
        if (FAILED(hr)) {
            CloseFile();
            return TraceFailure("ReadMMIO", hr);
        }
        hr = ResetFile();
        if (FAILED(hr)) return TraceFailure("ResetFile", hr);
        // Taken right after the reset, while cksize is still the whole data size. Read counts
        // cksize down later, but m_nSize stays.
        m_nSize = m_ckData.cksize;
        return hr;
    }

    m_hFile = mmioOpen(strFileName, nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
    if (!m_hFile) return TraceFailure("mmioOpen", E_FAIL);
    HRESULT hr = WriteMMIO(pwfx);
    if (FAILED(hr)) {
        CloseFile();
        return TraceFailure("WriteMMIO", hr);
    }
    hr = ResetFile();
    if (FAILED(hr)) return TraceFailure("ResetFile", hr);
    return hr;
}

// Serves samples straight from the caller's memory without copying, so pData and pwfx must stay
// valid while this object uses them. Any mode but reading returns E_NOTIMPL.
HRESULT CWavFileDX::OpenFromMemory(uint8_t* pData, uint32_t nDataSize, WAVEFORMATEX* pwfx, uint32_t nFlags) {
    if (m_hFile || m_pResource) Close();
    FreeFormat();
    m_pwfx = pwfx;
    m_nDataSize = nDataSize;
    m_pData = pData;
    m_pDataCur = pData;
    m_nSize = nDataSize;
    m_bFromMemory = true;
    m_nFlags = nFlags;
    if (nFlags != WAVEFILE_READ) return E_NOTIMPL;
    return S_OK;
}

// Enters the RIFF chunk, checks that it is a wave, and builds m_pwfx from the "fmt " chunk, field
// by field. After a failure m_pwfx is null. m_ckRiff is kept because ResetFile later searches for
// the data chunk inside it.
HRESULT CWavFileDX::ReadMMIO() {
    FreeFormat();
    if (mmioDescend(m_hFile, &m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioDescend", E_FAIL);
    if (m_ckRiff.ckid != FOURCC_RIFF || m_ckRiff.fccType != l_nWave) return TraceFailure("mmioFOURCC", E_FAIL);

    MMCKINFO ckIn = {};
    ckIn.ckid = l_nFmt;
    if (mmioDescend(m_hFile, &ckIn, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return TraceFailure("mmioDescend", E_FAIL);
    if (ckIn.cksize < l_nPcmFormatBytes) return TraceFailure("sizeof(PCMWAVEFORMAT)", E_FAIL);

    uint8_t pcm[l_nPcmFormatBytes];
    if (mmioRead(m_hFile, reinterpret_cast<char*>(pcm), l_nPcmFormatBytes) != static_cast<LONG>(l_nPcmFormatBytes))
        return TraceFailure("mmioRead", E_FAIL);
    const uint16_t nTag = LoadLittleEndian16(pcm);

    // PCM has no extra bytes, whatever the chunk holds; other formats have an extra size
    // when the chunk is long enough for one, and their extra bytes must lie inside it.
    uint16_t nExtra = 0;
    if (nTag != WAVE_FORMAT_PCM && ckIn.cksize >= l_nFormatRecordBytes) {
        uint8_t extra[2];
        if (mmioRead(m_hFile, reinterpret_cast<char*>(extra), 2) != 2) return TraceFailure("mmioRead", E_FAIL);
        nExtra = LoadLittleEndian16(extra);
        // cksize is at least 18 here, so the subtraction cannot wrap. A chunk of 50 bytes, for
        // example, leaves 50 - 18 = 32 for extra bytes, and a claim of 33 is refused.
        if (nExtra > ckIn.cksize - l_nFormatRecordBytes) return TraceFailure("mmioRead", E_FAIL);
    }
    m_pwfx = static_cast<WAVEFORMATEX*>(std::malloc(l_nFormatRecordBytes + nExtra));
    if (!m_pwfx) return TraceFailure(nTag == WAVE_FORMAT_PCM ? "m_pwfx" : "new", E_OUTOFMEMORY);
    m_pwfx->wFormatTag = nTag;
    m_pwfx->nChannels = LoadLittleEndian16(pcm + 2);
    m_pwfx->nSamplesPerSec = LoadLittleEndian32(pcm + 4);
    m_pwfx->nAvgBytesPerSec = LoadLittleEndian32(pcm + 8);
    m_pwfx->nBlockAlign = LoadLittleEndian16(pcm + 12);
    m_pwfx->wBitsPerSample = LoadLittleEndian16(pcm + 14);
    m_pwfx->cbSize = nExtra;
    if (nExtra > 0 && mmioRead(m_hFile, reinterpret_cast<char*>(m_pwfx) + l_nFormatRecordBytes, nExtra) != nExtra) {
        FreeFormat();
        return TraceFailure("mmioRead", E_FAIL);
    }
    if (mmioAscend(m_hFile, &ckIn, 0) != MMSYSERR_NOERROR) {
        FreeFormat();
        return TraceFailure("mmioAscend", E_FAIL);
    }
    return S_OK;
}

uint32_t CWavFileDX::GetSize() { return m_nSize; }

// Puts a wave back to its first sample for reading, or starts the data chunk for writing. Reading
// may rewind any number of times, but on a file being written each call creates a chunk, so there
// it belongs only in Open.
HRESULT CWavFileDX::ResetFile() {
    if (m_bFromMemory) {
        m_pDataCur = m_pData;
        return S_OK;
    }
    if (!m_hFile) return CO_E_NOTINITIALIZED;

    if (m_nFlags == WAVEFILE_READ) {
        // The search must begin behind the form type "WAVE", the first 4 bytes of the RIFF data.
        // With the RIFF chunk at offset 0 its data begins at 8, so this seeks to 12.
        if (mmioSeek(m_hFile, static_cast<LONG>(m_ckRiff.dwDataOffset + 4), SEEK_SET) == -1)
            return TraceFailure("mmioSeek", E_FAIL);
        m_ckData.ckid = l_nData;
        if (mmioDescend(m_hFile, &m_ckData, &m_ckRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            return TraceFailure("mmioDescend", E_FAIL);
        // A data chunk that claims more than the file holds has what the file holds.
        const LONG nEnd = mmioSeek(m_hFile, 0, SEEK_END);
        if (nEnd == -1 || mmioSeek(m_hFile, static_cast<LONG>(m_ckData.dwDataOffset), SEEK_SET) == -1)
            return TraceFailure("mmioSeek", E_FAIL);
        // With data at offset 44 in a file of 1044 bytes, a claimed size of 5000 becomes 1000. A
        // chunk that starts at the very end gets 0.
        const int64_t nPresent = std::max<int64_t>(0, static_cast<int64_t>(nEnd) - m_ckData.dwDataOffset);
        m_ckData.cksize = static_cast<uint32_t>(std::min<int64_t>(m_ckData.cksize, nPresent));
        return S_OK;
    }

    // The size is not known yet; Close ascends out of the chunk, which puts the real size into its
    // header.
    m_ckData.ckid = l_nData;
    m_ckData.cksize = 0;
    if (mmioCreateChunk(m_hFile, &m_ckData, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioCreateChunk", E_FAIL);
    if (mmioGetInfo(m_hFile, &m_ioOut, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioGetInfo", E_FAIL);
    return S_OK;
}

// Copies up to nSizeToRead bytes and reports their number in pnSizeRead. The end of the wave is
// not an error: the call succeeds with fewer bytes, and finally with 0. The early returns for a
// bad state or argument leave pnSizeRead untouched, so callers should set it beforehand.
HRESULT CWavFileDX::Read(uint8_t* pBuffer, uint32_t nSizeToRead, uint32_t* pnSizeRead) {
    if (m_bFromMemory) {
        if (!m_pData || !m_pDataCur) return CO_E_NOTINITIALIZED;
        if (!pBuffer || !pnSizeRead) return E_INVALIDARG;
        const uint32_t nLeft = m_nDataSize - static_cast<uint32_t>(m_pDataCur - m_pData);
        const uint32_t n = std::min(nSizeToRead, nLeft);
        std::memcpy(pBuffer, m_pDataCur, n);
        m_pDataCur += n;
        *pnSizeRead = n;
        return S_OK;
    }
    if (!m_hFile) return CO_E_NOTINITIALIZED;
    if (!pBuffer || !pnSizeRead) return E_INVALIDARG;
    *pnSizeRead = 0;

    MMIOINFO mmioinfoIn;
    if (mmioGetInfo(m_hFile, &mmioinfoIn, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioGetInfo", E_FAIL);
    // cksize is what remains of the data chunk, so a read does not run into chunks behind it.
    const uint32_t nWanted = std::min(nSizeToRead, m_ckData.cksize);
    uint32_t nDone = 0;
    HRESULT hr = S_OK;
    while (nDone < nWanted) {
        if (mmioinfoIn.pchNext == mmioinfoIn.pchEndRead) {
            if (mmioAdvance(m_hFile, &mmioinfoIn, MMIO_READ) != MMSYSERR_NOERROR) {
                hr = TraceFailure("mmioAdvance", E_FAIL);
                break;
            }
            // An advance that brings nothing means the file has no more bytes although the chunk
            // promised some; without this test the loop would not end.
            if (mmioinfoIn.pchNext == mmioinfoIn.pchEndRead) {
                hr = TraceFailure("mmioinfoIn.pchNext", E_FAIL);
                break;
            }
        }
        const uint32_t n =
            std::min(nWanted - nDone, static_cast<uint32_t>(mmioinfoIn.pchEndRead - mmioinfoIn.pchNext));
        std::memcpy(pBuffer + nDone, mmioinfoIn.pchNext, n);
        mmioinfoIn.pchNext += n;
        nDone += n;
    }
    // What was delivered is gone from the chunk, and the buffer state is stored back on
    // every path, so the next read goes on from here.
    m_ckData.cksize -= nDone;
    *pnSizeRead = nDone;
    if (mmioSetInfo(m_hFile, &mmioinfoIn, 0) != MMSYSERR_NOERROR && SUCCEEDED(hr))
        hr = TraceFailure("mmioSetInfo", E_FAIL);
    return hr;
}

// Copies bytes into the multimedia buffer and passes it on whenever it is full. The last part
// stays in the buffer until Close, so the file is not complete before that. On failure pnSizeWrote
// holds the count taken so far.
HRESULT CWavFileDX::Write(uint32_t nSizeToWrite, const uint8_t* pData, uint32_t* pnSizeWrote) {
    if (m_bFromMemory) return E_NOTIMPL;
    if (!m_hFile || m_nFlags != WAVEFILE_WRITE) return CO_E_NOTINITIALIZED;
    if (!pData || !pnSizeWrote) return E_INVALIDARG;
    *pnSizeWrote = 0;
    for (uint32_t i = 0; i < nSizeToWrite; ++i) {
        if (m_ioOut.pchNext == m_ioOut.pchEndWrite) {
            // Advancing writes the buffer out only if it is marked dirty; without the flag its
            // bytes would be lost.
            m_ioOut.dwFlags |= MMIO_DIRTY;
            if (mmioAdvance(m_hFile, &m_ioOut, MMIO_WRITE) != MMSYSERR_NOERROR)
                return TraceFailure("mmioAdvance", E_FAIL);
        }
        *m_ioOut.pchNext++ = static_cast<char>(pData[i]);
        ++*pnSizeWrote;
    }
    return S_OK;
}

// Writes what precedes the samples: the RIFF header, "fmt " and "fact". The RIFF chunk is left
// open so that the data chunk made by ResetFile lies inside it; Close ascends out of both.
HRESULT CWavFileDX::WriteMMIO(WAVEFORMATEX* pwfxDest) {
    if (!pwfxDest) return E_INVALIDARG;
    m_ckRiff.fccType = l_nWave;
    m_ckRiff.cksize = 0;
    if (mmioCreateChunk(m_hFile, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return TraceFailure("mmioCreateChunk", E_FAIL);

    // "fmt ": the 16 bytes of PCM, or the whole record with its extra bytes. Its size is
    // written when ascending.
    MMCKINFO ckOut = {};
    ckOut.ckid = l_nFmt;
    ckOut.cksize = l_nPcmFormatBytes;
    if (mmioCreateChunk(m_hFile, &ckOut, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioCreateChunk", E_FAIL);
    uint8_t record[l_nFormatRecordBytes];
    StoreLittleEndian16(record, pwfxDest->wFormatTag);
    StoreLittleEndian16(record + 2, pwfxDest->nChannels);
    StoreLittleEndian32(record + 4, pwfxDest->nSamplesPerSec);
    StoreLittleEndian32(record + 8, pwfxDest->nAvgBytesPerSec);
    StoreLittleEndian16(record + 12, pwfxDest->nBlockAlign);
    StoreLittleEndian16(record + 14, pwfxDest->wBitsPerSample);
    StoreLittleEndian16(record + 16, pwfxDest->cbSize);
    const bool bPcm = pwfxDest->wFormatTag == WAVE_FORMAT_PCM;
    const LONG nRecord = static_cast<LONG>(bPcm ? l_nPcmFormatBytes : l_nFormatRecordBytes);
    if (mmioWrite(m_hFile, reinterpret_cast<const char*>(record), nRecord) != nRecord)
        return TraceFailure("mmioWrite", E_FAIL);
    if (!bPcm && pwfxDest->cbSize > 0 &&
        mmioWrite(m_hFile, reinterpret_cast<const char*>(pwfxDest) + l_nFormatRecordBytes, pwfxDest->cbSize) !=
            pwfxDest->cbSize)
        return TraceFailure("mmioWrite", E_FAIL);
    if (mmioAscend(m_hFile, &ckOut, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioAscend", E_FAIL);

    // "fact": the sample count, unknown (-1) until the file is closed.
    ckOut.ckid = l_nFact;
    ckOut.cksize = 0;
    if (mmioCreateChunk(m_hFile, &ckOut, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioCreateChunk", E_FAIL);
    uint8_t samples[4];
    StoreLittleEndian32(samples, 0xFFFFFFFFu);
    if (mmioWrite(m_hFile, reinterpret_cast<const char*>(samples), 4) != 4) return TraceFailure("mmioWrite", E_FAIL);
    if (mmioAscend(m_hFile, &ckOut, 0) != MMSYSERR_NOERROR) return TraceFailure("mmioAscend", E_FAIL);
    return S_OK;
}

// Finishes a file being written, or just closes the handle and frees the resource copy. A repeated
// call does nothing more, because the handle is null by then. The format stays in place until
// FreeFormat.
HRESULT CWavFileDX::Close() {
    if (m_nFlags != WAVEFILE_WRITE || !m_hFile) {
        CloseFile();
        std::free(m_pResource);
        m_pResource = nullptr;
        return S_OK;
    }
    // Every step is tried and the file is closed whatever fails; the first failure is
    // the result.
    HRESULT hr = S_OK;
    auto fail = [&hr](HRESULT traced) {
        if (SUCCEEDED(hr)) hr = traced;
    };
    // The library must learn of the bytes that Write put straight into the buffer before the
    // ascents move through the file. The chunks are then left from the inside out, data before
    // RIFF, and each ascent corrects the size of its chunk.
    m_ioOut.dwFlags |= MMIO_DIRTY;
    if (mmioSetInfo(m_hFile, &m_ioOut, 0) != MMSYSERR_NOERROR) fail(TraceFailure("mmioSetInfo", E_FAIL));
    if (mmioAscend(m_hFile, &m_ckData, 0) != MMSYSERR_NOERROR) fail(TraceFailure("mmioAscend", E_FAIL));
    if (mmioAscend(m_hFile, &m_ckRiff, 0) != MMSYSERR_NOERROR) fail(TraceFailure("mmioAscend", E_FAIL));
    mmioSeek(m_hFile, 0, SEEK_SET);
    if (mmioDescend(m_hFile, &m_ckRiff, nullptr, 0) != MMSYSERR_NOERROR) {
        fail(TraceFailure("mmioDescend", E_FAIL));
    } else {
        MMCKINFO ckFact = {};
        ckFact.ckid = l_nFact;
        if (mmioDescend(m_hFile, &ckFact, &m_ckRiff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            const char zero[4] = {0, 0, 0, 0};
            mmioWrite(m_hFile, zero, 4);
            mmioAscend(m_hFile, &ckFact, 0);
        }
        if (mmioAscend(m_hFile, &m_ckRiff, 0) != MMSYSERR_NOERROR) fail(TraceFailure("mmioAscend", E_FAIL));
    }
    CloseFile();
    return hr;
}

// ---------------------------------------------------------------------------------------
// CSoundManDX

CSoundManDX::CSoundManDX() : m_pDS(nullptr) {}

CSoundManDX::~CSoundManDX() {
    if (m_pDS) m_pDS->Release();
    m_pDS = nullptr;
}

HRESULT CSoundManDX::Initialize(HWND hWnd, uint32_t nCoopLevel) {
    if (m_pDS) m_pDS->Release();
    m_pDS = nullptr;
    HRESULT hr = DirectSoundCreate8(nullptr, &m_pDS, nullptr);
    if (FAILED(hr)) return TraceFailure("DirectSoundCreate8", hr);
    hr = m_pDS->SetCooperativeLevel(hWnd, nCoopLevel);
    if (FAILED(hr)) return TraceFailure("SetCooperativeLevel", hr);
    return S_OK;
}

HRESULT CSoundManDX::SetPrimaryFormat(uint32_t nChannels, uint32_t nSamplesPerSec, uint32_t nBitRate) {
    if (!m_pDS) return CO_E_NOTINITIALIZED;
    DSBUFFERDESC dsbd = {DSBUFFERDESC_SIZE, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* pPrimary = nullptr;
    HRESULT hr = m_pDS->CreateSoundBuffer(&dsbd, &pPrimary, nullptr);
    if (FAILED(hr)) return TraceFailure("CreateSoundBuffer", hr);
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<WORD>(nChannels);
    wfx.nSamplesPerSec = nSamplesPerSec;
    wfx.wBitsPerSample = static_cast<WORD>(nBitRate);
    // The derived fields must agree with the others: 2 channels of 16 bits at 44100 samples a
    // second give 4 bytes a block and 176400 bytes a second.
    wfx.nBlockAlign = static_cast<WORD>(wfx.wBitsPerSample / 8 * wfx.nChannels);
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    hr = pPrimary->SetFormat(&wfx);
    pPrimary->Release();
    if (FAILED(hr)) return TraceFailure("SetFormat", hr);
    return S_OK;
}

// The listener is an interface of the primary buffer, which has to be requested with 3D control
// for it. The caller receives a reference and has to release it.
HRESULT CSoundManDX::GetListener(IDirectSound3DListener** ppListener) {
    if (!ppListener) return E_INVALIDARG;
    if (!m_pDS) return CO_E_NOTINITIALIZED;
    *ppListener = nullptr;
    DSBUFFERDESC dsbd = {DSBUFFERDESC_SIZE, DSBCAPS_CTRL3D | DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* pPrimary = nullptr;
    HRESULT hr = m_pDS->CreateSoundBuffer(&dsbd, &pPrimary, nullptr);
    if (FAILED(hr)) return TraceFailure("CreateSoundBuffer", hr);
    hr = pPrimary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(ppListener));
    pPrimary->Release();
    if (FAILED(hr)) return TraceFailure("QueryInterface", hr);
    return S_OK;
}

HRESULT CSoundManDX::Create(CSoundDX** ppSound, const char* strWaveFileName, uint32_t nCreationFlags,
                            GUID guid3DAlgorithm, uint32_t nBuffers) {
    if (!m_pDS) return CO_E_NOTINITIALIZED;
    if (!strWaveFileName || !ppSound || nBuffers < 1) return E_INVALIDARG;
    CWavFileDX* pWaveFile = new CWavFileDX;
    // A wave that cannot be read has size 0, which is refused below.
    pWaveFile->Open(strWaveFileName, nullptr, WAVEFILE_READ);
    return CreateFromWave(ppSound, pWaveFile, nCreationFlags, guid3DAlgorithm, nBuffers);
}

// Neither samples nor format are copied: the sound reads them again whenever it refills a lost
// buffer, so the caller must keep both for as long as the sound exists.
HRESULT CSoundManDX::CreateFromBuffer(CSoundDX** ppSound, uint8_t* pData, uint32_t nDataSize, WAVEFORMATEX* pwfx,
                                      uint32_t nCreationFlags, GUID guid3DAlgorithm, uint32_t nBuffers) {
    if (!m_pDS) return CO_E_NOTINITIALIZED;
    if (!pData || !ppSound || nBuffers < 1) return E_INVALIDARG;
    CWavFileDX* pWaveFile = new CWavFileDX;
    pWaveFile->OpenFromMemory(pData, nDataSize, pwfx, WAVEFILE_READ);
    return CreateFromWave(ppSound, pWaveFile, nCreationFlags, guid3DAlgorithm, nBuffers);
}

// Takes over pWaveFile: it is deleted here on failure and handed to the sound on success. ppSound
// is written only on success. Each buffer is as large as the whole wave, so nothing needs
// streaming.
HRESULT CSoundManDX::CreateFromWave(CSoundDX** ppSound, CWavFileDX* pWaveFile, uint32_t nCreationFlags,
                                    GUID guid3DAlgorithm, uint32_t nBuffers) {
    // Zeroed, so that the clean-up can tell created buffers from those not reached.
    IDirectSoundBuffer** apBuffers = static_cast<IDirectSoundBuffer**>(std::calloc(nBuffers, sizeof(*apBuffers)));
    if (!apBuffers) {
        delete pWaveFile;
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    HRESULT hrResult = S_OK;  // DS_NO_VIRTUALIZATION counts as success, and is kept
    if (pWaveFile->GetSize() == 0) {
        hr = E_FAIL;
    } else {
        DSBUFFERDESC dsbd = {DSBUFFERDESC_SIZE, nCreationFlags, pWaveFile->GetSize(), 0, pWaveFile->m_pwfx,
                             guid3DAlgorithm};
        hr = m_pDS->CreateSoundBuffer(&dsbd, &apBuffers[0], nullptr);
        // Noted now because creating further buffers overwrites hr.
        if (hr == DS_NO_VIRTUALIZATION) hrResult = DS_NO_VIRTUALIZATION;
        if (FAILED(hr)) {
            TraceFailure("CreateSoundBuffer", hr);
        } else {
            // Effects need buffers of their own; other buffers share buffer 0's samples.
            for (uint32_t i = 1; i < nBuffers && SUCCEEDED(hr); ++i) {
                if (nCreationFlags & DSBCAPS_CTRLFX) {
                    hr = m_pDS->CreateSoundBuffer(&dsbd, &apBuffers[i], nullptr);
                    if (FAILED(hr)) TraceFailure("CreateSoundBuffer", hr);
                } else {
                    hr = m_pDS->DuplicateSoundBuffer(apBuffers[0], &apBuffers[i]);
                    if (FAILED(hr)) TraceFailure("DuplicateSoundBuffer", hr);
                }
            }
        }
    }
    if (FAILED(hr)) {
        for (uint32_t i = 0; i < nBuffers; ++i)
            if (apBuffers[i]) apBuffers[i]->Release();
        std::free(apBuffers);
        delete pWaveFile;
        return hr;
    }
    *ppSound = new CSoundDX(apBuffers, pWaveFile->GetSize(), nBuffers, pWaveFile, nCreationFlags);
    std::free(apBuffers);
    return hrResult;
}

// ---------------------------------------------------------------------------------------
// CSoundDX

CSoundDX::CSoundDX(IDirectSoundBuffer** apBuffers, uint32_t nBufferSize, uint32_t nBuffers, CWavFileDX* pWaveFile,
                   uint32_t nCreationFlags)
    : m_ppBuffers(nullptr),
      m_nBufferSize(nBufferSize),
      m_pWaveFile(pWaveFile),
      m_nBuffers(nBuffers),
      m_nFlags(nCreationFlags),
      m_nLastBuffer(0) {
    // Without the array the sound has no buffers, and every operation says so.
    if (nBuffers > 0 && apBuffers) {
        m_ppBuffers = static_cast<IDirectSoundBuffer**>(std::malloc(nBuffers * sizeof(*m_ppBuffers)));
        if (m_ppBuffers) std::memcpy(m_ppBuffers, apBuffers, nBuffers * sizeof(*m_ppBuffers));
    }
    if (HasBuffers()) FillBufferWithSound(m_ppBuffers[0], false);
}

CSoundDX::~CSoundDX() {
    std::free(m_ppBuffers);
    m_ppBuffers = nullptr;
    delete m_pWaveFile;
    m_pWaveFile = nullptr;
}

// Samples of 8 bits are unsigned with their middle at 0x80, while wider PCM samples are signed
// around 0. Padding with the wrong value would be heard as a click.
uint8_t CSoundDX::Silence() const {
    const WAVEFORMATEX* f = m_pWaveFile ? m_pWaveFile->m_pwfx : nullptr;
    return f && f->wBitsPerSample == 8 ? 0x80 : 0;
}

HRESULT CSoundDX::Get3DBuffer(uint32_t nIndex, IDirectSound3DBuffer** pp3DBuffer) {
    if (!HasBuffers()) return CO_E_NOTINITIALIZED;
    if (nIndex >= m_nBuffers || !pp3DBuffer || !m_ppBuffers[nIndex]) return E_INVALIDARG;
    *pp3DBuffer = nullptr;
    return m_ppBuffers[nIndex]->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(pp3DBuffer));
}

// Fills all nSize bytes of pDest from the wave, starting it over at its end if bRepeat is set, and
// pads what is left with silence. With repeat, a wave of 100 bytes fills 250 as 100, 100 and 50,
// with two rewinds. Without it, the same request gives 100 bytes and 150 of silence, and pbEnded
// becomes true.
HRESULT CSoundDX::ReadWave(uint8_t* pDest, uint32_t nSize, bool bRepeat, bool* pbEnded) {
    HRESULT hr = S_OK;
    uint32_t nFilled = 0;
    bool bRewound = false;
    if (pbEnded) *pbEnded = false;
    while (nFilled < nSize) {
        // Must start at 0, since Read can fail without storing a count.
        uint32_t nRead = 0;
        hr = m_pWaveFile->Read(pDest + nFilled, nSize - nFilled, &nRead);
        nFilled += nRead;
        if (FAILED(hr)) {
            TraceFailure("Read", hr);
            break;
        }
        // Tested before the end of the wave is considered: if the wave ends exactly at nSize,
        // pbEnded stays false, and without repeat the next call, which reads 0 bytes, reports the
        // end.
        if (nFilled == nSize) break;
        // The wave ran out: from its start again, unless it has nothing to give.
        if (!bRepeat || (nRead == 0 && bRewound)) {
            if (pbEnded) *pbEnded = true;
            break;
        }
        hr = m_pWaveFile->ResetFile();
        if (FAILED(hr)) {
            TraceFailure("ResetFile", hr);
            break;
        }
        bRewound = true;
    }
    std::memset(pDest + nFilled, Silence(), nSize - nFilled);
    return hr;
}

// Loads the start of the wave into the whole buffer. A wave shorter than the buffer is followed by
// silence unless repeating is asked for. The wave position is left behind the bytes copied, which
// lets a stream go on from there.
HRESULT CSoundDX::FillBufferWithSound(IDirectSoundBuffer* pBuffer, bool bRepeatWavIfBufferLarger) {
    if (!pBuffer || !m_pWaveFile) return CO_E_NOTINITIALIZED;
    if (m_nBufferSize == 0) return E_INVALIDARG;
    HRESULT hr = RestoreBuffer(pBuffer, nullptr);
    if (FAILED(hr)) return TraceFailure("RestoreBuffer", hr);
    void* pLocked = nullptr;
    DWORD nLocked = 0;
    hr = pBuffer->Lock(0, m_nBufferSize, &pLocked, &nLocked, nullptr, nullptr, 0);
    if (FAILED(hr)) return TraceFailure("Lock", hr);
    m_pWaveFile->ResetFile();
    // The buffer is filled (with silence where the wave fails) and unlocked on every path.
    hr = ReadWave(static_cast<uint8_t*>(pLocked), nLocked, bRepeatWavIfBufferLarger, nullptr);
    pBuffer->Unlock(pLocked, nLocked, nullptr, 0);
    return FAILED(hr) ? hr : S_OK;
}

// Returns S_FALSE if the buffer was not lost and S_OK if it was and is now restored. Both pass a
// FAILED test, so callers use pbWasRestored to tell them apart. Restoring brings back the memory
// but not the samples, which must be filled in again.
HRESULT CSoundDX::RestoreBuffer(IDirectSoundBuffer* pBuffer, bool* pbWasRestored) {
    if (!pBuffer) return CO_E_NOTINITIALIZED;
    if (pbWasRestored) *pbWasRestored = false;
    DWORD nStatus = 0;
    HRESULT hr = pBuffer->GetStatus(&nStatus);
    if (FAILED(hr)) return TraceFailure("GetStatus", hr);
    if (!(nStatus & DSBSTATUS_BUFFERLOST)) return S_FALSE;
    // The application may not have the focus yet: try again, a bounded number of rounds.
    uint32_t nRound = 0;
    // With 50 rounds and a sleep of 10 ms in each, a lasting loss holds up the caller for roughly
    // half a second.
    do {
        hr = pBuffer->Restore();
        if (hr == DSERR_BUFFERLOST) PlatformSleep(10);
        hr = pBuffer->Restore();
    } while (hr == DSERR_BUFFERLOST && ++nRound < l_nRestoreRounds);
    if (FAILED(hr)) return hr;
    if (pbWasRestored) *pbWasRestored = true;
    return S_OK;
}

IDirectSoundBuffer* CSoundDX::GetFreeBuffer() {
    if (!HasBuffers()) return nullptr;
    for (uint32_t i = 0; i < m_nBuffers; ++i) {
        if (!m_ppBuffers[i]) continue;
        DWORD nStatus = 0;
        m_ppBuffers[i]->GetStatus(&nStatus);
        if (!(nStatus & DSBSTATUS_PLAYING)) {
            m_nLastBuffer = i;
            return m_ppBuffers[i];
        }
    }
    // All play: one of them chosen at random starts again.
    m_nLastBuffer = static_cast<uint32_t>(PlatformRand()) % m_nBuffers;
    return m_ppBuffers[m_nLastBuffer];
}

IDirectSoundBuffer* CSoundDX::BufferAt(uint32_t nIndex) {
    if (!HasBuffers() || nIndex >= m_nBuffers) return nullptr;
    return m_ppBuffers[nIndex];
}

// Gets a buffer ready to play after a possible loss. pbRestored must not be null, as it is read
// here to decide on the refill. A refill reads the wave from its beginning without repeating, so
// it also moves the wave position.
HRESULT CSoundDX::RestoreAndRefill(IDirectSoundBuffer* pBuffer, bool* pbRestored) {
    HRESULT hr = RestoreBuffer(pBuffer, pbRestored);
    if (FAILED(hr)) return TraceFailure("RestoreBuffer", hr);
    if (*pbRestored) {
        hr = FillBufferWithSound(pBuffer, false);
        if (FAILED(hr)) return TraceFailure("FillBufferWithSound", hr);
    }
    return S_OK;
}

HRESULT CSoundDX::PrepareFreeBuffer(IDirectSoundBuffer** ppBuffer) {
    IDirectSoundBuffer* pBuffer = GetFreeBuffer();
    if (!pBuffer) return TraceFailure("GetFreeBuffer", E_FAIL);
    bool bRestored = false;
    const HRESULT hr = RestoreAndRefill(pBuffer, &bRestored);
    if (FAILED(hr)) return hr;
    *ppBuffer = pBuffer;
    return S_OK;
}

// Starts the sound on a free buffer, so plays can overlap up to the number of buffers. Volume,
// frequency and pan are applied only if the creation flags include the matching control, and a
// frequency of -1 leaves the buffer's own. CStreamingSoundDX passes 0 for those flags, so all
// three are ignored there.
HRESULT CSoundDX::Play(uint32_t nPriority, uint32_t nFlags, int32_t nVolume, int32_t nFrequency, int32_t nPan) {
    if (!HasBuffers()) return CO_E_NOTINITIALIZED;
    IDirectSoundBuffer* pBuffer = nullptr;
    HRESULT hr = PrepareFreeBuffer(&pBuffer);
    if (FAILED(hr)) return hr;
    if (m_nFlags & DSBCAPS_CTRLVOLUME) pBuffer->SetVolume(nVolume);
    if (nFrequency != -1 && (m_nFlags & DSBCAPS_CTRLFREQUENCY)) pBuffer->SetFrequency(static_cast<DWORD>(nFrequency));
    if (m_nFlags & DSBCAPS_CTRLPAN) pBuffer->SetPan(nPan);
    return pBuffer->Play(0, nPriority, nFlags);
}

// Needs buffers created with 3D control; otherwise the interface query fails and nothing is
// played.
HRESULT CSoundDX::PlayPositioned(const DS3DBUFFER* p3DBuffer, uint32_t nPriority, uint32_t nFlags,
                                 int32_t nFrequencyOffset) {
    if (!HasBuffers()) return CO_E_NOTINITIALIZED;
    IDirectSoundBuffer* pBuffer = nullptr;
    HRESULT hr = PrepareFreeBuffer(&pBuffer);
    if (FAILED(hr)) return hr;
    if (m_nFlags & DSBCAPS_CTRLFREQUENCY) {
        DWORD nFrequency = 0;
        pBuffer->GetFrequency(&nFrequency);
        // A negative offset works through unsigned wrap-around: 22050 with an offset of -1000
        // gives 21050.
        pBuffer->SetFrequency(nFrequency + static_cast<DWORD>(nFrequencyOffset));
    }
    IDirectSound3DBuffer* p3D = nullptr;
    hr = pBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3D));
    if (FAILED(hr)) return hr;
    // Applied at once and before Play, so that the sound does not start at an earlier position.
    hr = p3D->SetAllParameters(p3DBuffer, DS3D_IMMEDIATE);
    p3D->Release();
    if (FAILED(hr)) return hr;
    return pBuffer->Play(0, nPriority, nFlags);
}

HRESULT CSoundDX::Stop() {
    if (!HasBuffers()) return CO_E_NOTINITIALIZED;
    // Results are combined with OR: a failure keeps its sign bit set, so FAILED recognises it, but
    // the combined value need not be a meaningful error code.
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < m_nBuffers; ++i)
        if (m_ppBuffers[i]) hr |= m_ppBuffers[i]->Stop();
    return hr;
}

HRESULT CSoundDX::Rewind() {
    if (!HasBuffers()) return CO_E_NOTINITIALIZED;
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < m_nBuffers; ++i)
        if (m_ppBuffers[i]) hr |= m_ppBuffers[i]->SetCurrentPosition(0);
    return hr;
}

bool CSoundDX::IsPlaying() {
    if (!HasBuffers()) return false;
    for (uint32_t i = 0; i < m_nBuffers; ++i) {
        if (!m_ppBuffers[i]) continue;
        DWORD nStatus = 0;
        m_ppBuffers[i]->GetStatus(&nStatus);
        if (nStatus & DSBSTATUS_PLAYING) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// CStreamingSoundDX

CStreamingSoundDX::CStreamingSoundDX(IDirectSoundBuffer* pBuffer, uint32_t nBufferSize, CWavFileDX* pWaveFile,
                                     uint32_t nNotifySize)
    : CSoundDX(&pBuffer, nBufferSize, 1, pWaveFile, 0),
      m_nLastPlayPos(0),
      m_nPlayProgress(0),
      m_nNotifySize(nNotifySize),
      m_nNextWriteOffset(0),
      m_bFillNextNotificationWithSilence(0) {}

CStreamingSoundDX::~CStreamingSoundDX() {}

// Overwrites the next m_nNotifySize bytes of the buffer with the wave's next bytes, then updates
// how much has been played. It has to be called at least once per pass of the play cursor through
// the buffer, since a whole extra pass would go uncounted. When locking or reading fails, the
// write offset stays where it was.
HRESULT CStreamingSoundDX::OnNotify(bool bLoopedPlay) {
    if (!HasBuffers() || !m_pWaveFile) return CO_E_NOTINITIALIZED;
    if (m_nNotifySize == 0 || m_nBufferSize == 0) return E_INVALIDARG;
    IDirectSoundBuffer* pBuffer = m_ppBuffers[0];
    // A lost buffer is refilled whole; that is this notification's work.
    bool bRestored = false;
    HRESULT hr = RestoreAndRefill(pBuffer, &bRestored);
    if (FAILED(hr) || bRestored) return hr;

    void* apLocked[2] = {nullptr, nullptr};
    DWORD anLocked[2] = {0, 0};
    // A slice that crosses the end of the buffer comes back in two parts. With a buffer of 4000
    // bytes, a slice of 1500 and an offset of 3000, the parts are 1000 and 500, and the next
    // offset is 4500 % 4000 = 500.
    hr = pBuffer->Lock(m_nNextWriteOffset, m_nNotifySize, &apLocked[0], &anLocked[0], &apLocked[1], &anLocked[1], 0);
    if (FAILED(hr)) return TraceFailure("Lock", hr);
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        uint8_t* pPart = static_cast<uint8_t*>(apLocked[i]);
        if (!pPart) continue;
        // Tested for each part, so if the wave ends in the first part, the second is already
        // filled with silence.
        if (m_bFillNextNotificationWithSilence) {
            std::memset(pPart, Silence(), anLocked[i]);
            continue;
        }
        bool bEnded = false;
        hr = ReadWave(pPart, anLocked[i], bLoopedPlay, &bEnded);
        if (bEnded) m_bFillNextNotificationWithSilence = 1;
    }
    pBuffer->Unlock(apLocked[0], anLocked[0], apLocked[1], anLocked[1]);
    if (FAILED(hr)) return hr;
    m_nNextWriteOffset = (m_nNextWriteOffset + anLocked[0] + anLocked[1]) % m_nBufferSize;

    // How far the play cursor has come since the last notification.
    DWORD nPlayPos = 0;
    hr = pBuffer->GetCurrentPosition(&nPlayPos, nullptr);
    if (FAILED(hr)) return TraceFailure("GetCurrentPosition", hr);
    // A position below the last one means the cursor wrapped: in a buffer of 4000 bytes, going
    // from 3500 to 500 counts as 500 + 500 = 1000 bytes.
    if (nPlayPos < m_nLastPlayPos)
        m_nPlayProgress += (m_nBufferSize - m_nLastPlayPos) + nPlayPos;
    else
        m_nPlayProgress += nPlayPos - m_nLastPlayPos;
    m_nLastPlayPos = nPlayPos;
    // The end is judged by bytes played, not bytes read, because reading runs ahead of the play
    // cursor; stopping when the wave has been read would cut off its tail.
    if (!bLoopedPlay && m_nPlayProgress >= m_pWaveFile->GetSize()) pBuffer->Stop();
    return S_OK;
}

// Sets the play counters, write offset, silence flag and wave position back together, since
// OnNotify continues each of them from its last call. The samples already in the buffer are
// rewritten here only if the buffer was lost.
HRESULT CStreamingSoundDX::Restart() {
    if (!HasBuffers() || !m_pWaveFile) return CO_E_NOTINITIALIZED;
    IDirectSoundBuffer* pBuffer = m_ppBuffers[0];
    bool bRestored = false;
    const HRESULT hr = RestoreAndRefill(pBuffer, &bRestored);
    if (FAILED(hr)) return hr;
    m_nLastPlayPos = 0;
    m_nPlayProgress = 0;
    m_nNextWriteOffset = 0;
    m_bFillNextNotificationWithSilence = 0;
    // Comes after the possible refill, which moves the wave position.
    m_pWaveFile->ResetFile();
    return pBuffer->SetCurrentPosition(0);
}
