// The fast-load cache: a loader keeps a prepared copy of what it derives from a source
// file in "CACHE\<name>", so that a later run reads the prepared records instead of
// parsing the source again. Levels nest as a stack, one per loader at work.
//
// A level whose cache file exists reads from it; otherwise it writes a new file. The new
// file is written under a temporary name and takes its real name only when the level is
// popped with every write complete, so an interrupted or failed run never leaves a partial
// cache file behind for a later run to read. A level that got no byte leaves no file: an
// empty cache file would be read by the next run as records that are not there.
#pragma once

#include <cstdint>
#include <cstdio>

class CVFSFile;
struct PlatformReplace;

class CFastLoadCache {
public:
    static const int32_t s_nMaxLevels = 10;
    static const uint32_t s_nPathSize = 512;

    struct SLevel {
        CVFSFile* m_pReader;
        // The stream of m_pReplace: the cache file, written under a temporary name.
        FILE* m_pWriter;
        PlatformReplace* m_pReplace;
        // Set when a write was short or refused: the file is then not kept.
        uint8_t m_bWriteFailed;
        // Set by the first byte written: a file without any is not kept.
        uint8_t m_bWritten;
    };

    CFastLoadCache();
    // Discards the files of levels that are still writing (they are incomplete).
    ~CFastLoadCache();
    CFastLoadCache(const CFastLoadCache&) = delete;
    CFastLoadCache& operator=(const CFastLoadCache&) = delete;

    // Opens a new top level for the cache file of name. Its path must fit the file
    // system's file name (255 characters), so a name may have up to 249 characters.
    void Push(const char* name);
    // The same for the cache file of a source file (a name for g_pcVFS): a source that
    // exists and changed after the cache file was written makes the level write anew, so
    // an edited source is read again. Without the source the cache file is read.
    void Push(const char* name, const char* source);
    // Closes the top level; a file that was written whole, and not empty, takes its real
    // name now.
    void Pop();
    // True when the top level reads its records from an existing cache file.
    bool IsReading() const;

    uint32_t Write(const void* data, uint32_t n);
    uint32_t WriteU32(uint32_t v);
    uint32_t WriteF32(float v);
    // A u16 length and the characters. A string of 65,536 characters or more does not fit
    // the length: nothing is written and the level's file is not kept.
    void WriteString(const char* s);

    uint32_t Read(void* data, uint32_t n);
    uint32_t ReadU32();
    float ReadF32();
    // A new block on the C heap, owned by the caller (free).
    char* ReadString();
    // At most size - 1 characters, terminated; the rest of a longer string is skipped.
    // Returns the new read position.
    int32_t ReadString(char* buffer, uint32_t size);
    // The bytes the top level has left to read: 0 when it does not read. Loaders test a
    // count from the file against it before they allocate for it.
    uint32_t ReadBytesLeft();
    // Reports "End of file passed!" unless the top level has bytes more bytes to read.
    void CheckLeft(uint64_t bytes);

    // The cache path of name: "CACHE\" and name with every byte other than 0-9, A-Z and
    // a-z replaced by an underscore. False when it does not fit in size bytes.
    static bool MakePath(char* out, uint32_t size, const char* name);

    SLevel m_aLevels[s_nMaxLevels];
    int32_t m_nTop;
    uint8_t m_bIgnoreCache;

private:
    SLevel* WritingLevel();
    CVFSFile* Reader();
    // True when source exists and is strictly newer than the cache file at path.
    static bool IsNewer(const char* source, const char* path);
    static void CloseWriter(SLevel& level, bool keep);
};

extern CFastLoadCache* g_pcFastLoadCache;
