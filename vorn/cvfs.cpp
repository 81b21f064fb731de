#include "vorn/cvfs.h"

#include <cstdlib>
#include <cstring>

#include "platform/os/files.h"
#include "vorn/cconsole.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

CVFS* g_pcVFS = nullptr;

namespace {

// Bounded copy and append: the result always fits size bytes with its terminator. Each
// returns false when the text had to be cut.
bool CopyBounded(char* out, uint32_t size, const char* text) {
    if (size == 0) return false;
    const size_t len = std::strlen(text);
    const size_t n = len < size - 1 ? len : size - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
    return n == len;
}

bool AppendBounded(char* out, uint32_t size, const char* text) {
    if (size == 0) return false;
    const size_t used = strnlen(out, size - 1);
    return CopyBounded(out + used, static_cast<uint32_t>(size - used), text);
}

}  // namespace

CVFS::CVFS(const char* root) : m_strBase(nullptr), m_pFiles(nullptr) {
    char buf[4096];
    if (PlatformGetCurrentDirectory(buf, sizeof(buf)) > 0) {
        AppendBounded(buf, sizeof(buf), "\\");
    } else {
        // The current directory is unknown or does not fit: a base relative to it names
        // the same files.
        buf[0] = 0;
    }
    AppendBounded(buf, sizeof(buf), root);
    const size_t len = std::strlen(buf);
    if (len > 0 && buf[len - 1] != '\\') {
        FailAssert(len<sizeof(buf)-1);
        // A cut base is longer than any full path may be, so no file opens through it.
        if (len < sizeof(buf) - 1) AppendBounded(buf, sizeof(buf), "\\");
    }
    m_strBase = StrDup(buf);
    m_pFiles = new CFixedArrayDH<CVFSFile>(s_nMaxFiles);
}

CVFS::~CVFS() {
    for (CVFSFile* f = m_pFiles->First(); f; f = m_pFiles->Next(f)) {
        if (f->m_pFile) std::fclose(f->m_pFile);
        f->m_pFile = nullptr;
    }
    std::free(m_strBase);
    m_strBase = nullptr;
    delete m_pFiles;
    m_pFiles = nullptr;
}

bool CVFS::MakePath(char* out, uint32_t size, const char* name) const {
    const bool base = CopyBounded(out, size, m_strBase);
    const bool whole = AppendBounded(out, size, name);
    return base && whole;
}

CVFSFile* CVFS::Open(const char* name) {
    CVFSFile* file = m_pFiles->Alloc();
    if (!file) {
        PrintOpenFiles();
        FailReportHere("Too many opened files");
    }
    file->Init(name);
    file->m_pFile = nullptr;
    // A full path that does not fit would open a cut, different file: refuse it. (A
    // name too long for the slot only shortens the name the slot keeps for listings.)
    char path[512];
    if (!MakePath(path, sizeof(path), name)) {
        m_pFiles->Free(file);
        return nullptr;
    }
    file->m_pFile = PlatformFOpen(path, "rb");
    if (!file->m_pFile) {
        m_pFiles->Free(file);
        return nullptr;
    }
    return file;
}

void CVFS::Close(CVFSFile* file) {
    // A pointer that is no slot of this pool, or a slot that is not open, is refused
    // before anything is touched.
    FailCheckIndex(m_pFiles->Owns(file) && file->m_pFile);
    std::fclose(file->m_pFile);
    file->m_pFile = nullptr;
    m_pFiles->Free(file);
}

void CVFS::PrintOpenFiles() const {
    CConsole::CreateInstance();
    for (CVFSFile* f = m_pFiles->First(); f; f = m_pFiles->Next(f)) g_pcConsole->Printf("%s\n", f->name);
}

bool CVFS::Exists(const char* path) const {
    FILE* f = PlatformFOpen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

CVFS* CVFS::PushInstance(const char* root) {
    CVFS* previous = g_pcVFS;
    g_pcVFS = new CVFS(root);
    return previous;
}

void CVFS::PopInstance(CVFS* previous) {
    delete g_pcVFS;
    g_pcVFS = previous;
}

void CVFSFile::Init(const char* filename) {
    FailAssert(strlen(filename)<sizeof(name));
    CopyBounded(name, sizeof(name), filename);
    m_nPos = 0;
    m_nSize = -1;
    m_nBufStart = -1;
    m_nBufEnd = -1;
}

uint32_t CVFSFile::Read(void* destination, uint32_t count, uint8_t mustAll) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t remaining = count;
    bool eofSeen = false;
    while (remaining > 0) {
        if (m_nPos >= m_nBufStart && m_nPos < m_nBufEnd) {
            const uint32_t available = static_cast<uint32_t>(m_nBufEnd - m_nPos);
            const uint32_t n = available < remaining ? available : remaining;
            std::memcpy(out, m_aBuffer + (m_nPos - m_nBufStart), n);
            out += n;
            m_nPos += static_cast<int32_t>(n);
            remaining -= n;
            if (eofSeen) break;
        } else {
            // Refill the window from the read position. A position the stream cannot
            // reach (negative) delivers nothing rather than loop.
            if (m_nPos < 0 || std::fseek(m_pFile, m_nPos, SEEK_SET) != 0) {
                m_nBufStart = -1;
                m_nBufEnd = -1;
                break;
            }
            const long start = std::ftell(m_pFile);
            // The window ends at the last 32-bit position at the latest, so its end
            // never wraps negative.
            size_t want = s_nBufferSize;
            if (start >= 0 && static_cast<long>(INT32_MAX) - start < static_cast<long>(want))
                want = static_cast<size_t>(static_cast<long>(INT32_MAX) - start);
            const size_t got = std::fread(m_aBuffer, 1, want, m_pFile);
            m_nBufStart = static_cast<int32_t>(start);
            m_nBufEnd = static_cast<int32_t>(start + static_cast<long>(got));
            eofSeen = got < s_nBufferSize;
            if (m_nPos < m_nBufStart || m_nPos >= m_nBufEnd) break;
        }
    }
    if (mustAll && remaining > 0) FailReportHere("End of file passed!");
    return count - remaining;
}

int32_t CVFSFile::GetSize() {
    if (m_nSize >= 0) return m_nSize;
    const long saved = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    const long size = std::ftell(m_pFile);
    std::fseek(m_pFile, saved, SEEK_SET);
    // Sizes beyond the 32-bit positions are held at the largest one.
    m_nSize = size < 0 ? 0 : (size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size));
    return m_nSize;
}

bool CVFSFile::IsEof() { return m_nPos >= GetSize(); }

void CVFSFile::CheckLeft(uint64_t bytes) {
    const int64_t left = static_cast<int64_t>(GetSize()) - m_nPos;
    if (left < 0 || bytes > static_cast<uint64_t>(left)) FailReportHere("%s", "End of file passed!");
}

namespace {
int32_t ClampPosition(int64_t p) {
    if (p > INT32_MAX) return INT32_MAX;
    if (p < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(p);
}
}  // namespace

int32_t CVFSFile::SeekSet(int32_t offset) {
    m_nPos = offset;
    return m_nPos;
}

int32_t CVFSFile::SeekCur(int32_t delta) {
    m_nPos = ClampPosition(static_cast<int64_t>(m_nPos) + delta);
    return m_nPos;
}

int32_t CVFSFile::SeekEnd(int32_t delta) {
    m_nPos = ClampPosition(static_cast<int64_t>(GetSize()) + delta);
    return m_nPos;
}

uint8_t CVFSFile::ReadU8() {
    uint8_t v = 0;
    Read(&v, 1, 1);
    return v;
}

char CVFSFile::ReadChar() {
    char v = 0;
    Read(&v, 1, 1);
    return v;
}

uint16_t CVFSFile::ReadU16() {
    uint16_t v = 0;
    Read(&v, sizeof(v), 1);
    return FromLittleEndian(v);
}

int32_t CVFSFile::ReadI32() {
    int32_t v = 0;
    Read(&v, sizeof(v), 1);
    return FromLittleEndian(v);
}

uint32_t CVFSFile::ReadU32() {
    uint32_t v = 0;
    Read(&v, sizeof(v), 1);
    return FromLittleEndian(v);
}

float CVFSFile::ReadF32() {
    const int32_t bits = ReadI32();
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

void CVFSFile::ReadString(char* buffer, uint32_t size) {
    if (size == 0) FailReportHere("String too long");
    uint32_t n = 0;
    while (!IsEof()) {
        const char c = ReadChar();
        if (c == 0) break;
        if (n + 1 >= size) FailReportHere("String too long");
        buffer[n++] = c;
    }
    buffer[n] = 0;
}
