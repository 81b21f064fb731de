// Windows multimedia: RIFF file reading and writing (mmio) and the wave format records.
//
// The mmio functions are real and work on real files and on blocks of memory. As on
// Windows, every file has an I/O buffer (MMIO_DEFAULTBUFFER bytes) that clients may read
// and write directly through mmioGetInfo, mmioAdvance and mmioSetInfo; here that buffer
// exists whether or not MMIO_ALLOCBUF is given. A memory file (fccIOProc FOURCC_MEM) is
// read only and reads the caller's block, which must outlive the handle.
//
// Differences from Windows, decided here: names are not limited to 128 characters (the
// temporary folders of tests are longer), and chunk offsets are worked out in 64 bits,
// so a chunk size near 4 GiB never wraps around; positions stay below 2 GiB.
#pragma once

#include <cstdio>

#include "platform/wintypes.h"

typedef DWORD FOURCC;
typedef UINT MMRESULT;

#define mmioFOURCC(a, b, c, d)                                                     \
    (static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) | \
     (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24))

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_INVALPARAM 11u
#define MMIOERR_FILENOTFOUND 257u
#define MMIOERR_OUTOFMEMORY 258u
#define MMIOERR_CANNOTOPEN 259u
#define MMIOERR_CANNOTREAD 261u
#define MMIOERR_CANNOTWRITE 262u
#define MMIOERR_CANNOTSEEK 263u
#define MMIOERR_CHUNKNOTFOUND 265u

// mmioOpen modes and options (those that are not listed are refused).
#define MMIO_READ 0x00000000u
#define MMIO_WRITE 0x00000001u
#define MMIO_READWRITE 0x00000002u
#define MMIO_CREATE 0x00001000u
#define MMIO_ALLOCBUF 0x00010000u
// The I/O buffer holds bytes that are not in the file yet.
#define MMIO_DIRTY 0x10000000u
// mmioDescend searches and mmioCreateChunk forms.
#define MMIO_FINDCHUNK 0x0010u
#define MMIO_FINDRIFF 0x0020u
#define MMIO_FINDLIST 0x0040u
#define MMIO_CREATERIFF 0x0020u
#define MMIO_CREATELIST 0x0040u

#define MMIO_DEFAULTBUFFER 8192

PLATFORM_DECLARE_HANDLE(HMMIO);

typedef LONG (*LPMMIOPROC)(LPSTR message, UINT code, LPARAM a, LPARAM b);

struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;  // FOURCC_MEM: a memory file of cchBuffer bytes at pchBuffer
    LPMMIOPROC pIOProc;
    UINT wErrorRet;  // why mmioOpen failed
    void* htask;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;      // next byte to read or write
    char* pchEndRead;   // end of the bytes read into the buffer
    char* pchEndWrite;  // end of the buffer
    LONG lBufOffset;    // file offset of the buffer's first byte
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
typedef MMIOINFO* LPMMIOINFO;
typedef const MMIOINFO* LPCMMIOINFO;

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;      // form type of a "RIFF" or "LIST" chunk
    DWORD dwDataOffset;  // file offset of the data (of the form type for "RIFF" and "LIST")
    DWORD dwFlags;       // MMIO_DIRTY: created, its size is written when ascending
};
typedef MMCKINFO* LPMMCKINFO;
typedef const MMCKINFO* LPCMMCKINFO;

// The wave format records as they are in a file: packed, little-endian fields.
#pragma pack(push, 1)
struct WAVEFORMAT {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
};
struct PCMWAVEFORMAT {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
};
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;  // bytes of format-specific data right after the record
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMAT) == 14, "WAVEFORMAT is 14 bytes");
static_assert(sizeof(PCMWAVEFORMAT) == 16, "PCMWAVEFORMAT is 16 bytes");
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

#define WAVE_FORMAT_PCM 1
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

// Opens a file (Windows-style path) or, with `info` of fccIOProc FOURCC_MEM, a memory
// file. Null on failure, with the reason in info->wErrorRet when info is given.
HMMIO mmioOpen(LPCSTR name, LPMMIOINFO info, DWORD flags);
// Writes what the buffer holds and closes. MMSYSERR_INVALHANDLE for a handle that is not
// open.
MMRESULT mmioClose(HMMIO file, UINT flags);
// Bytes read (0 at the end), or -1.
LONG mmioRead(HMMIO file, char* data, LONG size);
// Bytes written, or -1.
LONG mmioWrite(HMMIO file, const char* data, LONG size);
// The new position (origin SEEK_SET, SEEK_CUR or SEEK_END), or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// The state of the I/O buffer, for direct access.
MMRESULT mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT flags);
// Takes back the client's pchNext (and MMIO_DIRTY when it wrote into the buffer).
MMRESULT mmioSetInfo(HMMIO file, LPCMMIOINFO info, UINT flags);
// Takes back the client's state like mmioSetInfo, writes the buffer when dirty, then
// refills it from the position (MMIO_READ) or empties it there (MMIO_WRITE), and returns
// the new state in info. At the end of the file it succeeds with pchNext == pchEndRead.
MMRESULT mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags);
// Enters the chunk at the position, or with MMIO_FINDCHUNK (FINDRIFF, FINDLIST) searches
// the chunk of ck->ckid (of form ck->fccType) from the position within the parent's
// data, skipping others with their pad byte. MMIOERR_CHUNKNOTFOUND when a header does
// not fit in the parent or the file, or when skipping a chunk would leave them.
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO ck, LPCMMCKINFO parent, UINT flags);
// Goes to the end of the chunk and its pad byte. A created (dirty) chunk first gets its
// size from the position, written into its header, and a pad byte when that is odd.
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO ck, UINT flags);
// Writes a chunk header at the position (MMIO_CREATERIFF, MMIO_CREATELIST: with the form
// type) and marks the chunk dirty.
MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO ck, UINT flags);
