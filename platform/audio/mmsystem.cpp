/*
 * Reads and writes files and memory blocks through a buffered handle, and finds, creates and
 * closes RIFF chunks in them. A handle is an SMmioFile listed in a global set, and public calls
 * look it up there before they use it. Data passes through one buffer per file, a window that is
 * stored when dirty before it moves. The chunk functions build on the same reads, writes and
 * moves: mmioCreateChunk writes a provisional header, and mmioAscend corrects its size from the
 * position reached, so each created chunk needs a matching ascend.
 */
#include "platform/audio/mmsystem.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/mmsystemtest.h"
#include "platform/littleendian.h"
#include "platform/os/files.h"

namespace {

// Positions go back to callers as LONG, so moves beyond its largest value are refused.
const int64_t l_nMaxPosition = std::numeric_limits<LONG>::max();

// An open file: the bytes behind it (a FILE or a memory block) and its I/O buffer, a
// window of the file that starts at nBufOffset. Bytes 0 to nEndRead of the buffer are
// the file's (read from it, or written and not yet stored when bDirty is set); nNext is
// the position within the buffer.
struct SMmioFile : HMMIO__ {
    // Set for a disk file, while pMemory is set for a memory block; ReadAt and WriteAt choose by
    // them.
    FILE* pFile = nullptr;
    const char* pMemory = nullptr;
    // Does not count bytes that are still waiting in the buffer; Size adds those.
    int64_t nSize = 0;  // bytes in the file or the block
    bool bWritable = false;
    DWORD dwOpenFlags = 0;
    FOURCC fccIOProc = FOURCC_DOS;

    // Sized once in mmioOpen and not resized afterwards, because clients hold pointers into it
    // from mmioGetInfo. Between calls, 0 <= nNext <= nEndRead <= Capacity() holds.
    std::vector<char> aBuffer;
    int64_t nBufOffset = 0;
    LONG nEndRead = 0;
    LONG nNext = 0;
    bool bDirty = false;

    // Closes the file but does not store a dirty buffer; mmioClose flushes before it deletes.
    ~SMmioFile() {
        if (pFile) std::fclose(pFile);
    }
    LONG Capacity() const { return static_cast<LONG>(aBuffer.size()); }
    int64_t Position() const { return nBufOffset + nNext; }
};

std::mutex l_cLock;
std::set<const HMMIO__*> l_aOpen;
std::atomic<int32_t> l_nUnknownCloses{0};

SMmioFile* Lookup(HMMIO handle) {
    std::lock_guard<std::mutex> lock(l_cLock);
    // Only a handle that is open is taken for a file.
    return l_aOpen.count(handle) ? static_cast<SMmioFile*>(handle) : nullptr;
}

// Reads up to size bytes at pos from the bytes behind the file; -1 on an error.
int64_t ReadAt(SMmioFile* f, int64_t pos, char* data, int64_t size) {
    if (pos >= f->nSize) return 0;
    const int64_t n = std::min(size, f->nSize - pos);
    if (f->pMemory) {
        std::memcpy(data, f->pMemory + pos, static_cast<size_t>(n));
        return n;
    }
    // Seeks before every access, since the stream's own position is not tied to the buffer's. C
    // also requires a repositioning between reading and writing on one stream.
    if (fseeko(f->pFile, static_cast<off_t>(pos), SEEK_SET) != 0) return -1;
    const size_t got = std::fread(data, 1, static_cast<size_t>(n), f->pFile);
    if (got < static_cast<size_t>(n) && std::ferror(f->pFile)) return -1;
    return static_cast<int64_t>(got);
}

bool WriteAt(SMmioFile* f, int64_t pos, const char* data, int64_t size) {
    // A memory file has no FILE, so writing to it fails here.
    if (!f->pFile || fseeko(f->pFile, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    if (std::fwrite(data, 1, static_cast<size_t>(size), f->pFile) != static_cast<size_t>(size)) return false;
    f->nSize = std::max(f->nSize, pos + size);
    return true;
}

// Stores the buffer's bytes when they are not in the file yet.
bool Flush(SMmioFile* f) {
    if (!f->bDirty) return true;
    // Stores the whole valid part, including bytes that were only read. If this fails the buffer
    // stays dirty, so its contents are not dropped.
    if (!WriteAt(f, f->nBufOffset, f->aBuffer.data(), f->nEndRead)) return false;
    f->bDirty = false;
    return true;
}

// Starts an empty buffer at the position, storing the old one first.
bool Restart(SMmioFile* f, int64_t pos) {
    // Must succeed before the fields change, as they say where the unsaved bytes belong.
    if (!Flush(f)) return false;
    f->nBufOffset = pos;
    f->nEndRead = 0;
    f->nNext = 0;
    return true;
}

// Fills the buffer from the current position.
bool Fill(SMmioFile* f) {
    // Position() is evaluated before Restart resets nNext, so the new window begins exactly at the
    // current place.
    if (!Restart(f, f->Position())) return false;
    const int64_t got = ReadAt(f, f->nBufOffset, f->aBuffer.data(), f->Capacity());
    if (got < 0) return false;
    f->nEndRead = static_cast<LONG>(got);
    return true;
}

// Moves to a position; within the buffer nothing is read or written.
bool MoveTo(SMmioFile* f, int64_t pos) {
    if (pos < 0 || pos > l_nMaxPosition) return false;
    // The end of the valid bytes counts as inside: a read there fills the buffer anew and a write
    // appends. With 100 valid bytes at offset 8192, positions 8192 to 8292 keep the buffer and
    // 8293 restarts it.
    if (pos >= f->nBufOffset && pos <= f->nBufOffset + f->nEndRead) {
        f->nNext = static_cast<LONG>(pos - f->nBufOffset);
        return true;
    }
    return Restart(f, pos);
}

// Returns fewer bytes than asked at the end of the file, and -1 on an error even if some bytes
// were already copied.
LONG Read(SMmioFile* f, char* data, LONG size) {
    LONG total = 0;
    while (total < size) {
        if (f->nNext == f->nEndRead) {
            if (!Fill(f)) return -1;
            if (f->nEndRead == 0) break;
        }
        const LONG n = std::min(size - total, f->nEndRead - f->nNext);
        std::memcpy(data + total, f->aBuffer.data() + f->nNext, static_cast<size_t>(n));
        f->nNext += n;
        total += n;
    }
    return total;
}

LONG Write(SMmioFile* f, const char* data, LONG size) {
    if (!f->bWritable) return -1;
    LONG total = 0;
    while (total < size) {
        // A full buffer is stored and restarted empty at the next position. It is not filled from
        // the file first: only the bytes written count as valid, so the file's bytes beyond them
        // are not overwritten.
        if (f->nNext == f->Capacity() && !Restart(f, f->Position())) return -1;
        const LONG n = std::min(size - total, f->Capacity() - f->nNext);
        std::memcpy(f->aBuffer.data() + f->nNext, data + total, static_cast<size_t>(n));
        f->nNext += n;
        f->nEndRead = std::max(f->nEndRead, f->nNext);
        f->bDirty = true;
        total += n;
    }
    return total;
}

bool ReadU32(SMmioFile* f, uint32_t* value) {
    char b[4];
    if (Read(f, b, 4) != 4) return false;
    *value = LoadLittleEndian32(b);
    return true;
}

bool WriteU32(SMmioFile* f, uint32_t value) {
    char b[4];
    StoreLittleEndian32(b, value);
    return Write(f, b, 4) == 4;
}

// Bytes in the file, counting those the buffer holds for it.
int64_t Size(const SMmioFile* f) { return std::max(f->nSize, f->bDirty ? f->nBufOffset + f->nEndRead : 0); }

void GetInfo(SMmioFile* f, HMMIO handle, LPMMIOINFO info) {
    // The pointers lead into the file's own buffer, so a client can work on it directly and report
    // back through mmioSetInfo or mmioAdvance.
    std::memset(info, 0, sizeof(*info));
    info->dwFlags = f->dwOpenFlags | (f->bDirty ? MMIO_DIRTY : 0);
    info->fccIOProc = f->fccIOProc;
    info->cchBuffer = f->Capacity();
    info->pchBuffer = f->aBuffer.data();
    info->pchNext = info->pchBuffer + f->nNext;
    info->pchEndRead = info->pchBuffer + f->nEndRead;
    info->pchEndWrite = info->pchBuffer + f->Capacity();
    info->lBufOffset = static_cast<LONG>(f->nBufOffset);
    // Where the disk data after the valid part of the buffer begins.
    info->lDiskOffset = static_cast<LONG>(f->nBufOffset + f->nEndRead);
    info->hmmio = handle;
}

// Takes back what a client did through the buffer; false for a state that is not this
// file's buffer.
bool TakeInfo(SMmioFile* f, LPCMMIOINFO info) {
    char* buffer = f->aBuffer.data();
    if (info->pchBuffer != buffer || info->pchNext < buffer || info->pchNext > buffer + f->Capacity()) return false;
    f->nNext = static_cast<LONG>(info->pchNext - buffer);
    if (info->dwFlags & MMIO_DIRTY) {
        if (!f->bWritable) return false;
        f->bDirty = true;
        // Bytes the client wrote beyond the old end become valid up to its next pointer, which is
        // how far Flush will store them.
        f->nEndRead = std::max(f->nEndRead, f->nNext);
    }
    // Without the dirty flag, bytes past nEndRead do not belong to the file, so the position is
    // pulled back.
    if (f->nNext > f->nEndRead) f->nNext = f->nEndRead;
    return true;
}

}  // namespace

HMMIO mmioOpen(LPCSTR name, LPMMIOINFO info, DWORD flags) {
    const DWORD known = MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE | MMIO_ALLOCBUF;
    UINT error = MMSYSERR_NOERROR;
    SMmioFile* f = new SMmioFile;
    f->dwOpenFlags = flags;
    f->bWritable = (flags & (MMIO_WRITE | MMIO_READWRITE)) != 0;
    f->aBuffer.assign(MMIO_DEFAULTBUFFER, 0);
    // Refuses unknown flags and both write modes together. The error is carried to the common
    // exit, so info receives it and f is freed in one place.
    if ((flags & ~known) || (flags & 3) == 3) {
        error = MMSYSERR_INVALPARAM;
    } else if (info && info->fccIOProc == FOURCC_MEM) {
        // A memory file reads the caller's block as it is.
        f->fccIOProc = FOURCC_MEM;
        if (f->bWritable || (flags & MMIO_CREATE))
            error = MMIOERR_CANNOTWRITE;
        else if (!info->pchBuffer || info->cchBuffer < 0)
            error = MMSYSERR_INVALPARAM;
        // The block is not copied, so the caller must keep it alive until the handle is closed.
        f->pMemory = info->pchBuffer;
        f->nSize = info->cchBuffer;
    } else if (!name || (info && info->fccIOProc != 0 && info->fccIOProc != FOURCC_DOS)) {
        error = MMSYSERR_INVALPARAM;
    } else {
        // Creating empties an existing file, while the other two modes need one that exists. The
        // read-write mode is used for plain writing too, since opening must not truncate.
        const char* mode = (flags & MMIO_CREATE) ? "w+b" : f->bWritable ? "r+b" : "rb";
        f->pFile = PlatformFOpen(name, mode);
        struct stat st;
        // The regular-file test matters because opening a directory for reading can succeed on
        // POSIX systems.
        if (!f->pFile)
            error = errno == ENOENT ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN;
        else if (fstat(fileno(f->pFile), &st) != 0 || !S_ISREG(st.st_mode))
            error = MMIOERR_CANNOTOPEN;
        else
            f->nSize = st.st_size;
    }
    if (info) info->wErrorRet = error;
    if (error != MMSYSERR_NOERROR) {
        delete f;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(l_cLock);
    l_aOpen.insert(f);
    return f;
}

MMRESULT mmioClose(HMMIO file, UINT) {
    SMmioFile* f = Lookup(file);
    // A handle that is null, unknown or already closed is counted, so tests can detect a double
    // close.
    if (!f) {
        ++l_nUnknownCloses;
        return MMSYSERR_INVALHANDLE;
    }
    // A failed store is reported, but the handle is closed all the same and must not be used
    // again.
    const bool stored = Flush(f);
    {
        std::lock_guard<std::mutex> lock(l_cLock);
        // Taken out of the set before the object is deleted, so that Lookup cannot return a freed
        // file.
        l_aOpen.erase(f);
    }
    delete f;
    return stored ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

LONG mmioRead(HMMIO file, char* data, LONG size) {
    SMmioFile* f = Lookup(file);
    if (!f || size < 0 || (size > 0 && !data)) return -1;
    return Read(f, data, size);
}

LONG mmioWrite(HMMIO file, const char* data, LONG size) {
    SMmioFile* f = Lookup(file);
    if (!f || size < 0 || (size > 0 && !data)) return -1;
    return Write(f, data, size);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    SMmioFile* f = Lookup(file);
    if (!f) return -1;
    int64_t base;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = f->Position(); break;
    // Counts unsaved bytes as well, so the end is right straight after a write. For 1000 bytes, an
    // offset of -100 leads to 900.
    case SEEK_END: base = Size(f); break;
    default: return -1;
    }
    const int64_t target = base + offset;
    if (!MoveTo(f, target)) return -1;
    return static_cast<LONG>(target);
}

MMRESULT mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT) {
    SMmioFile* f = Lookup(file);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!info) return MMSYSERR_INVALPARAM;
    GetInfo(f, file, info);
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO file, LPCMMIOINFO info, UINT) {
    SMmioFile* f = Lookup(file);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!info || !TakeInfo(f, info)) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags) {
    SMmioFile* f = Lookup(file);
    if (!f) return MMSYSERR_INVALHANDLE;
    if ((info && !TakeInfo(f, info)) || (flags != MMIO_READ && flags != MMIO_WRITE)) return MMSYSERR_INVALPARAM;
    MMRESULT result = MMSYSERR_NOERROR;
    if (flags == MMIO_READ) {
        // At the end of the file this succeeds with an empty buffer, so a client sees pchNext
        // equal to pchEndRead.
        if (!Fill(f)) result = MMIOERR_CANNOTREAD;
    } else if (!f->bWritable || !Restart(f, f->Position())) {
        result = MMIOERR_CANNOTWRITE;
    }
    // Refreshed even after a failure, because the window may have moved.
    if (info) GetInfo(f, file, info);
    return result;
}

// Searches forward from the current position, not from the parent's start, and compares the type
// only for RIFF and LIST searches. Without a find flag the next chunk matches. On success the
// position is at the data, or after the type for RIFF and LIST; ck is not changed on failure.
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO ck, LPCMMCKINFO parent, UINT flags) {
    SMmioFile* f = Lookup(file);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    FOURCC want = 0;
    if (flags & MMIO_FINDCHUNK)
        want = ck->ckid;
    else if (flags & MMIO_FINDRIFF)
        want = FOURCC_RIFF;
    else if (flags & MMIO_FINDLIST)
        want = FOURCC_LIST;
    const bool typed = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    // Read now because ck is the output too.
    const FOURCC wantType = ck->fccType;
    // The search stays within the parent's data and the file.
    int64_t end = Size(f);
    if (parent) end = std::min(end, static_cast<int64_t>(parent->dwDataOffset) + parent->cksize);
    for (;;) {
        const int64_t pos = f->Position();
        uint32_t id, size, type = 0;
        if (pos + 8 > end || !ReadU32(f, &id) || !ReadU32(f, &size)) return MMIOERR_CHUNKNOTFOUND;
        // The data offset of a RIFF or LIST chunk includes its four type bytes: a RIFF header at 0
        // gives data at 8, and its first subchunk begins at 12.
        const int64_t data = pos + 8;
        if ((id == FOURCC_RIFF || id == FOURCC_LIST) && (data + 4 > end || !ReadU32(f, &type)))
            return MMIOERR_CHUNKNOTFOUND;
        if (want == 0 || (id == want && (!typed || type == wantType))) {
            ck->ckid = id;
            ck->cksize = size;
            ck->fccType = type;
            ck->dwDataOffset = static_cast<DWORD>(data);
            ck->dwFlags = 0;
            return MMSYSERR_NOERROR;
        }
        // Chunks are padded to an even length, which the size field does not count: 5 bytes at 20
        // put the next chunk at 26.
        const int64_t next = data + size + (size & 1);
        if (next > end || !MoveTo(f, next)) return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO file, LPMMCKINFO ck, UINT) {
    SMmioFile* f = Lookup(file);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    if (ck->dwFlags & MMIO_DIRTY) {
        const int64_t pos = f->Position();
        // The current position is taken as the end of the chunk, so a writer must ascend right
        // after its last data byte.
        const int64_t size = pos - ck->dwDataOffset;
        if (size < 0 || size > 0xFFFFFFFFll) return MMIOERR_CANNOTSEEK;
        if (size != ck->cksize) {
            // The size field is the four bytes before the data. The position is then put back, so
            // that the pad byte and later chunks follow the data.
            if (!MoveTo(f, static_cast<int64_t>(ck->dwDataOffset) - 4) || !WriteU32(f, static_cast<uint32_t>(size)) ||
                !MoveTo(f, pos))
                return MMIOERR_CANNOTWRITE;
            ck->cksize = static_cast<DWORD>(size);
        }
        // Written after the size is settled, so it is not counted in it. For data from 20 to 25
        // the size is 5, stored at 16, and the pad byte goes to 25.
        if ((size & 1) && Write(f, "", 1) != 1) return MMIOERR_CANNOTWRITE;
        // A second ascend then only moves to the end and does not measure again.
        ck->dwFlags &= ~MMIO_DIRTY;
    }
    const int64_t end = static_cast<int64_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
    return MoveTo(f, end) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO ck, UINT flags) {
    SMmioFile* f = Lookup(file);
    if (!f) return MMSYSERR_INVALHANDLE;
    if (!ck) return MMSYSERR_INVALPARAM;
    if (!f->bWritable) return MMIOERR_CANNOTWRITE;
    if (flags & MMIO_CREATERIFF)
        ck->ckid = FOURCC_RIFF;
    else if (flags & MMIO_CREATELIST)
        ck->ckid = FOURCC_LIST;
    const bool typed = ck->ckid == FOURCC_RIFF || ck->ckid == FOURCC_LIST;
    // The header is an id and a size of four bytes each. A type written after it counts as data.
    const int64_t data = f->Position() + 8;
    if (data > l_nMaxPosition || !WriteU32(f, ck->ckid) || !WriteU32(f, ck->cksize) ||
        (typed && !WriteU32(f, ck->fccType)))
        return MMIOERR_CANNOTWRITE;
    ck->dwDataOffset = static_cast<DWORD>(data);
    // Marks the size as provisional, which makes mmioAscend measure and correct it.
    ck->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

int32_t PlatformMmioLiveHandles() {
    std::lock_guard<std::mutex> lock(l_cLock);
    return static_cast<int32_t>(l_aOpen.size());
}

int32_t PlatformMmioUnknownCloses() { return l_nUnknownCloses; }

void PlatformMmioResetUnknownCloses() { l_nUnknownCloses = 0; }
