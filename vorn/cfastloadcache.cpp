/*
 * Keeps a stack of cache levels, each of which reads an existing file, writes a new one or does
 * neither. Push decides which by opening the file and comparing file times; the record calls then
 * act on the top level, and Pop closes it and settles whether a written file is kept. Records
 * carry no type marks, so a loader must read them in the order and with the types it wrote.
 * Without a writer the write calls do nothing, while the read calls without a reader report a
 * failure.
 */
#include "vorn/cfastloadcache.h"

#include <cstdlib>
#include <cstring>

#include "platform/littleendian.h"
#include "platform/os/files.h"
#include "vorn/cvfs.h"
#include "vorn/failreport.h"

CFastLoadCache* g_pcFastLoadCache = nullptr;

namespace {

const char s_strFolder[] = "CACHE\\";

bool IsNameChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CFastLoadCache::CFastLoadCache() : m_nTop(-1), m_bIgnoreCache(0) {
    std::memset(m_aLevels, 0, sizeof(m_aLevels));
    // The folder may exist already.
    PlatformCreateDirectory("Cache");
}

CFastLoadCache::~CFastLoadCache() {
    for (int32_t k = 0; k <= m_nTop; ++k)
        if (m_aLevels[k].m_pWriter) CloseWriter(m_aLevels[k], false);
}

bool CFastLoadCache::MakePath(char* out, uint32_t size, const char* name) {
    const uint32_t prefix = sizeof(s_strFolder) - 1;
    size_t len = std::strlen(name);
    // The bound leaves room for the terminator.
    if (size == 0 || prefix + len >= size) return false;
    std::memcpy(out, s_strFolder, prefix);
    for (size_t k = 0; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(name[k]);
        // "a.b" and "a-b" both become "CACHE\a_b", so two cache names must differ in more than
        // punctuation to get separate files.
        out[prefix + k] = IsNameChar(c) ? static_cast<char>(c) : '_';
    }
    out[prefix + len] = 0;
    return true;
}

void CFastLoadCache::Push(const char* name) { Push(name, nullptr); }

// A time that cannot be had counts as not newer, and so do equal times: the cache file then stays
// in use.
bool CFastLoadCache::IsNewer(const char* source, const char* path) {
    char full[s_nPathSize];
    int64_t sourceTime = 0, cacheTime = 0;
    if (!g_pcVFS->MakePath(full, sizeof(full), source) || !PlatformFileTime(full, &sourceTime)) return false;
    if (!g_pcVFS->MakePath(full, sizeof(full), path) || !PlatformFileTime(full, &cacheTime)) return false;
    return sourceTime > cacheTime;
}

void CFastLoadCache::Push(const char* name, const char* source) {
    // m_nTop is the index of the top level, -1 for an empty stack; with ten levels open it is 9
    // and the next Push is refused.
    if (m_nTop + 1 >= s_nMaxLevels) FailReportHere("%s", "Stack full!");
    // The path must also fit the file system's file name, or the file could be written but
    // never opened for reading.
    char path[s_nPathSize];
    if (!MakePath(path, sizeof(path), name) || std::strlen(path) >= sizeof(CVFSFile::name))
        FailReportHere("Cache name too long (%u characters)", static_cast<unsigned>(std::strlen(name)));

    ++m_nTop;
    // The slot may hold the state of an earlier level, so each field is reset.
    SLevel& level = m_aLevels[m_nTop];
    level.m_pReader = nullptr;
    level.m_pWriter = nullptr;
    level.m_pReplace = nullptr;
    level.m_bWriteFailed = 0;
    level.m_bWritten = 0;

    // An empty name gives the path of the folder itself, which is no cache file: the level
    // neither reads nor writes.
    if (name[0] == 0) return;

    if (!m_bIgnoreCache && g_pcVFS) level.m_pReader = g_pcVFS->Open(path);
    if (level.m_pReader && source && IsNewer(source, path)) {
        // Closing and clearing the reader sends the level into the writing branch below; a level
        // never has both a reader and a writer.
        g_pcVFS->Close(level.m_pReader);
        level.m_pReader = nullptr;
    }
    if (!level.m_pReader) {
        level.m_pReplace = PlatformBeginReplace(path);
        // If the replacement cannot be started, the level stays without a writer, and the loader
        // works on with nothing cached.
        if (level.m_pReplace) level.m_pWriter = PlatformReplaceStream(level.m_pReplace);
    }
}

void CFastLoadCache::Pop() {
    if (m_nTop < 0) FailReportHere("%s", "Stack empty!");
    SLevel& level = m_aLevels[m_nTop];
    if (level.m_pWriter) CloseWriter(level, true);
    if (level.m_pReader) {
        g_pcVFS->Close(level.m_pReader);
        level.m_pReader = nullptr;
    }
    --m_nTop;
}

void CFastLoadCache::CloseWriter(SLevel& level, bool keep) {
    PlatformEndReplace(level.m_pReplace, keep && level.m_bWritten && !level.m_bWriteFailed);
    level.m_pReplace = nullptr;
    level.m_pWriter = nullptr;
}

bool CFastLoadCache::IsReading() const {
    // The flag is tested here as well as in Push, so setting it later also stops a level from
    // counting as reading.
    return m_nTop >= 0 && m_aLevels[m_nTop].m_pReader != nullptr && !m_bIgnoreCache;
}

CFastLoadCache::SLevel* CFastLoadCache::WritingLevel() {
    if (m_nTop < 0 || !m_aLevels[m_nTop].m_pWriter) return nullptr;
    return &m_aLevels[m_nTop];
}

uint32_t CFastLoadCache::Write(const void* data, uint32_t n) {
    SLevel* level = WritingLevel();
    if (!level) return 0;
    size_t written = std::fwrite(data, 1, n, level->m_pWriter);
    // One short write spoils the whole file, since the records after it would be misplaced.
    if (written != n) level->m_bWriteFailed = 1;
    if (written > 0) level->m_bWritten = 1;
    return static_cast<uint32_t>(written);
}

uint32_t CFastLoadCache::WriteU32(uint32_t v) {
    uint8_t bytes[4];
    StoreLittleEndian32(bytes, v);
    return Write(bytes, 4);
}

uint32_t CFastLoadCache::WriteF32(float v) {
    uint8_t bytes[4];
    StoreLittleEndianF32(bytes, v);
    return Write(bytes, 4);
}

void CFastLoadCache::WriteString(const char* s) {
    SLevel* level = WritingLevel();
    if (!level) return;
    size_t len = std::strlen(s);
    if (len > 0xFFFF) {
        // Its length would be stored wrongly and every later record misread.
        level->m_bWriteFailed = 1;
        return;
    }
    uint8_t length[2];
    StoreLittleEndian16(length, static_cast<uint16_t>(len));
    Write(length, 2);
    Write(s, static_cast<uint32_t>(len));
    // "abc" is stored as 03 00 61 62 63. Flushing makes an error on buffered bytes show up here,
    // while the level can still be marked as failed.
    if (std::fflush(level->m_pWriter) != 0) level->m_bWriteFailed = 1;
}

// The top level's reader. Reading where there is none (no level, or a level that writes)
// finds no records, as a cache file that is too short does.
CVFSFile* CFastLoadCache::Reader() {
    if (m_nTop < 0 || !m_aLevels[m_nTop].m_pReader) FailReportHere("%s", "End of file passed!");
    return m_aLevels[m_nTop].m_pReader;
}

uint32_t CFastLoadCache::Read(void* data, uint32_t n) { return Reader()->Read(data, n, 1); }

uint32_t CFastLoadCache::ReadU32() { return Reader()->ReadU32(); }

float CFastLoadCache::ReadF32() { return Reader()->ReadF32(); }

void CFastLoadCache::CheckLeft(uint64_t bytes) {
    if (bytes > ReadBytesLeft()) FailReportHere("%s", "End of file passed!");
}

char* CFastLoadCache::ReadString() {
    CVFSFile* reader = Reader();
    uint32_t n = reader->ReadU16();
    // The length is 16 bits, so the block has at most 65,536 bytes with its terminator.
    char* s = static_cast<char*>(std::malloc(n + 1));
    FailCheckMemory(s);
    reader->Read(s, n, 1);
    s[n] = 0;
    return s;
}

int32_t CFastLoadCache::ReadString(char* buffer, uint32_t size) {
    CVFSFile* reader = Reader();
    uint32_t n = reader->ReadU16();
    int32_t end = reader->GetPosition() + static_cast<int32_t>(n);
    // The whole string must be in the file, even the part that is skipped.
    if (end > reader->GetSize()) FailReportHere("%s", "End of file passed!");
    // With size 0 the buffer is left alone; size - 1 would wrap round to a huge count.
    if (size > 0) {
        uint32_t copy = n < size - 1 ? n : size - 1;
        reader->Read(buffer, copy, 1);
        buffer[copy] = 0;
    }
    // Seeking to the end computed above skips what did not fit: with size 8 and a string of 20, 7
    // characters are copied and 13 skipped.
    return reader->SeekSet(end);
}

uint32_t CFastLoadCache::ReadBytesLeft() {
    if (m_nTop < 0 || !m_aLevels[m_nTop].m_pReader) return 0;
    CVFSFile* reader = m_aLevels[m_nTop].m_pReader;
    // The 64-bit difference can go negative when the position lies past the end, which counts as
    // nothing left.
    const int64_t left = static_cast<int64_t>(reader->GetSize()) - reader->GetPosition();
    if (left <= 0) return 0;
    return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
}
