// The virtual file system: read-only files opened by a name relative to a base folder,
// at most 16 open at a time, each read through a 64 KiB window with little-endian field
// readers. A read that must be complete and is not ends the program with
// "End of file passed!".
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/littleendian.h"
#include "vorn/fixedarray_dh.h"

// One open file. It lives in a slot of the file system's pool (one zero-filled block)
// and is never constructed or destroyed on its own: CVFS::Open sets its fields.
class CVFSFile {
public:
    static const uint32_t s_nBufferSize = 65536;

    // Stores the name (the debug build asserts that it fits), read position 0, size and
    // window unknown.
    void Init(const char* filename);

    // Delivers up to count bytes from the read position; with mustAll a short read is
    // reported ("End of file passed!"). Returns the bytes delivered.
    uint32_t Read(void* destination, uint32_t count, uint8_t mustAll);

    int32_t GetPosition() const { return m_nPos; }
    int32_t GetSize();
    bool IsEof();
    // Reports "End of file passed!" unless bytes more bytes follow the read position: a
    // reader checks what a count announces before it allocates for it.
    void CheckLeft(uint64_t bytes);

    // Move the read position; each returns the new one. The window stays and is used
    // again when the new position lies in it.
    int32_t SeekSet(int32_t offset);
    int32_t SeekCur(int32_t delta);
    int32_t SeekEnd(int32_t delta);

    uint8_t ReadU8();
    char ReadChar();
    uint16_t ReadU16();
    int32_t ReadI32();
    uint32_t ReadU32();
    float ReadF32();

    // Reads a zero-terminated string into a buffer of size bytes. The string ends at its
    // terminator or at the end of the file and is always stored terminated. A string
    // that does not fit the buffer is reported ("String too long").
    void ReadString(char* buffer, uint32_t size);
    // The same for a character array, whose size is known.
    template <uint32_t N>
    void ReadString(char (&buffer)[N]) {
        ReadString(buffer, N);
    }

    FILE* m_pFile;
    int32_t m_nPos;
    int32_t m_nSize;
    uint8_t m_aBuffer[s_nBufferSize];
    int32_t m_nBufStart;
    int32_t m_nBufEnd;
    char name[256];
    CVFSFile* m_pNext;
    CVFSFile* m_pPrev;
};

class CVFS {
public:
    // The base becomes the current directory, a backslash, the root and a closing
    // backslash.
    explicit CVFS(const char* root);
    ~CVFS();
    CVFS(const CVFS&) = delete;
    CVFS& operator=(const CVFS&) = delete;

    // Joins the base and the name into out (size bytes, always terminated). False when
    // the whole path does not fit; out then holds a cut text that must not be used.
    bool MakePath(char* out, uint32_t size, const char* name) const;

    // The open file, or null when it cannot be opened (no report: the caller decides).
    // A 17th open file is reported ("Too many opened files").
    CVFSFile* Open(const char* name);
    void Close(CVFSFile* file);

    // Writes the name of every open file to the console, newest first.
    void PrintOpenFiles() const;

    // True when the path as given (not joined to the base) opens for reading.
    bool Exists(const char* path) const;

    // A file system of one's own for a while: PushInstance puts a new one over root into
    // g_pcVFS and returns the one that was there (null when none was); PopInstance
    // deletes the one in g_pcVFS and puts that one back.
    static CVFS* PushInstance(const char* root);
    static void PopInstance(CVFS* previous);

    static const uint32_t s_nMaxFiles = 16;

    char* m_strBase;
    CFixedArrayDH<CVFSFile>* m_pFiles;
};

extern CVFS* g_pcVFS;
