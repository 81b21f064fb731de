// The DirectSound layer: the device holder, sounds of N buffers each, a one-buffer
// streaming sound, and the wave-file reader and writer. Nothing here reports: every
// failure is traced (HresultTrace) and returned to the caller.
#pragma once

#include <cstdint>

#include "platform/audio/dsound.h"
#include "platform/audio/mmsystem.h"

// CWavFileDX open modes.
#define WAVEFILE_READ 1
#define WAVEFILE_WRITE 2

class CSoundDX;

// One wave file, a wave resource of the program, or a wave in memory.
class CWavFileDX {
public:
    CWavFileDX();
    ~CWavFileDX();
    CWavFileDX(const CWavFileDX&) = delete;
    CWavFileDX& operator=(const CWavFileDX&) = delete;

    // Read mode: the file, or else the program's resource of that name of type "WAVE" or
    // "WAV". Write mode: creates the file with the format. An open reader is closed first.
    HRESULT Open(const char* strFileName, WAVEFORMATEX* pwfx, uint32_t nFlags);
    // Reads a wave already in memory (data and format stay the caller's).
    HRESULT OpenFromMemory(uint8_t* pData, uint32_t nDataSize, WAVEFORMATEX* pwfx, uint32_t nFlags);
    HRESULT Close();

    // Reads up to nSizeToRead bytes of the data at the read position; *pnSizeRead gets the
    // number delivered, on failure too.
    HRESULT Read(uint8_t* pBuffer, uint32_t nSizeToRead, uint32_t* pnSizeRead);
    HRESULT Write(uint32_t nSizeToWrite, const uint8_t* pData, uint32_t* pnSizeWrote);

    // Bytes of data: the data chunk as far as the file holds it.
    uint32_t GetSize();
    // Back to the start of the data (read mode); starts the data chunk (write mode).
    HRESULT ResetFile();
    WAVEFORMATEX* GetFormat() { return m_pwfx; }

    // Reads the RIFF header and the format into m_pwfx.
    HRESULT ReadMMIO();
    // Writes the RIFF header, the format and a "fact" chunk.
    HRESULT WriteMMIO(WAVEFORMATEX* pwfxDest);

    WAVEFORMATEX* m_pwfx;  // 18 bytes and the format's extra bytes, on the C heap
    HMMIO m_hFile;
    MMCKINFO m_ckData;
    MMCKINFO m_ckRiff;
    uint32_t m_nSize;
    MMIOINFO m_ioOut;
    uint32_t m_nFlags;
    bool m_bFromMemory;
    uint8_t* m_pData;
    uint8_t* m_pDataCur;
    uint32_t m_nDataSize;
    uint8_t* m_pResource;

private:
    // Frees the format record unless it belongs to the caller of OpenFromMemory.
    void FreeFormat();
    void CloseFile();
};

// The DirectSound device and the sounds made on it.
class CSoundManDX {
public:
    CSoundManDX();
    // Releases the device, and with it every buffer made on it.
    ~CSoundManDX();
    CSoundManDX(const CSoundManDX&) = delete;
    CSoundManDX& operator=(const CSoundManDX&) = delete;

    HRESULT Initialize(HWND hWnd, uint32_t nCoopLevel);
    HRESULT SetPrimaryFormat(uint32_t nChannels, uint32_t nSamplesPerSec, uint32_t nBitRate);
    HRESULT GetListener(IDirectSound3DListener** ppListener);
    // A sound of nBuffers buffers of the wave file (or wave resource).
    HRESULT Create(CSoundDX** ppSound, const char* strWaveFileName, uint32_t nCreationFlags, GUID guid3DAlgorithm,
                   uint32_t nBuffers);
    // The same from a wave in memory.
    HRESULT CreateFromBuffer(CSoundDX** ppSound, uint8_t* pData, uint32_t nDataSize, WAVEFORMATEX* pwfx,
                             uint32_t nCreationFlags, GUID guid3DAlgorithm, uint32_t nBuffers);

    IDirectSound8* m_pDS;

private:
    // Makes the buffers for the opened wave and the sound that owns it; on failure the
    // wave and the buffers made so far go.
    HRESULT CreateFromWave(CSoundDX** ppSound, CWavFileDX* pWaveFile, uint32_t nCreationFlags, GUID guid3DAlgorithm,
                           uint32_t nBuffers);
};

// One wave in N buffers, so that it can sound N times at once. The buffers stay with the
// device: the sound releases none of them.
class CSoundDX {
public:
    // Copies the buffer pointers and fills buffer 0 from the wave (the duplicates share
    // its samples). Takes the wave.
    CSoundDX(IDirectSoundBuffer** apBuffers, uint32_t nBufferSize, uint32_t nBuffers, CWavFileDX* pWaveFile,
             uint32_t nCreationFlags);
    virtual ~CSoundDX();
    CSoundDX(const CSoundDX&) = delete;
    CSoundDX& operator=(const CSoundDX&) = delete;

    HRESULT Get3DBuffer(uint32_t nIndex, IDirectSound3DBuffer** pp3DBuffer);
    // Fills the whole buffer from the start of the wave; the rest is silence, or the wave
    // again when bRepeatWavIfBufferLarger is set.
    HRESULT FillBufferWithSound(IDirectSoundBuffer* pBuffer, bool bRepeatWavIfBufferLarger);
    // The first buffer that is not playing, else a random one of them.
    IDirectSoundBuffer* GetFreeBuffer();
    IDirectSoundBuffer* BufferAt(uint32_t nIndex);
    uint32_t GetLastBufferIndex() { return m_nLastBuffer; }

    // Plays a free buffer (restored and refilled if it was lost) from its position; a
    // frequency of -1 leaves the buffer's alone.
    HRESULT Play(uint32_t nPriority, uint32_t nFlags, int32_t nVolume, int32_t nFrequency, int32_t nPan);
    HRESULT PlayPositioned(const DS3DBUFFER* p3DBuffer, uint32_t nPriority, uint32_t nFlags,
                           int32_t nFrequencyOffset);
    // Stops every buffer (positions stay); the OR of the results.
    HRESULT Stop();
    HRESULT Rewind();
    bool IsPlaying();
    // Restores a lost buffer: S_OK and *pbWasRestored when it was lost, S_FALSE when not,
    // DSERR_BUFFERLOST when it stays lost.
    HRESULT RestoreBuffer(IDirectSoundBuffer* pBuffer, bool* pbWasRestored);

    IDirectSoundBuffer** m_ppBuffers;
    uint32_t m_nBufferSize;
    CWavFileDX* m_pWaveFile;
    uint32_t m_nBuffers;
    uint32_t m_nFlags;
    uint32_t m_nLastBuffer;

protected:
    bool HasBuffers() const { return m_ppBuffers && m_nBuffers > 0; }
    // Reads the wave into nSize bytes at pDest. At the end of the wave it starts the wave
    // again when bRepeat is set, unless a read right after that brings nothing; whatever
    // is not filled becomes silence. *pbEnded tells whether the wave ran out without
    // repeating.
    HRESULT ReadWave(uint8_t* pDest, uint32_t nSize, bool bRepeat, bool* pbEnded);
    uint8_t Silence() const;
    // Restores the buffer when it was lost, and then fills it again from the wave.
    HRESULT RestoreAndRefill(IDirectSoundBuffer* pBuffer, bool* pbRestored);

private:
    // The free buffer, restored and refilled when it was lost.
    HRESULT PrepareFreeBuffer(IDirectSoundBuffer** ppBuffer);
};

// A one-buffer sound that streams its wave through the buffer: each notification
// refills the part that has played.
class CStreamingSoundDX : public CSoundDX {
public:
    CStreamingSoundDX(IDirectSoundBuffer* pBuffer, uint32_t nBufferSize, CWavFileDX* pWaveFile, uint32_t nNotifySize);
    ~CStreamingSoundDX() override;

    // Refills the next notification-sized part; bLoopedPlay starts the wave again at its
    // end, else the stream stops once it has played the wave.
    HRESULT OnNotify(bool bLoopedPlay);
    // From the start again.
    HRESULT Restart();

    uint32_t m_nLastPlayPos;
    uint32_t m_nPlayProgress;
    uint32_t m_nNotifySize;
    uint32_t m_nNextWriteOffset;
    uint32_t m_bFillNextNotificationWithSilence;
};
