#include "vorn/cparser.h"

#include <cstdint>
#include <cstdlib>

#include "vorn/cvfs.h"
#include "vorn/failreport.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CParser::CParser(const char* strFileName, int32_t nBufferSize) {
    // The buffer always has room for the terminator.
    if (nBufferSize < 1) nBufferSize = 1;
    m_pBuffer = new char[nBufferSize];
    m_pBuffer[0] = 0;
    m_nMaxLen = nBufferSize - 1;
    m_pFile = g_pcVFS ? g_pcVFS->Open(strFileName) : nullptr;
    m_bNotFound = m_pFile ? 0 : 1;
}

CParser::~CParser() {
    delete[] m_pBuffer;
    if (m_pFile) g_pcVFS->Close(m_pFile);
}

bool CParser::IsEof() const { return m_pFile == nullptr || m_pFile->IsEof(); }

// Callers test IsEof first, so the read always has a byte to deliver.
char CParser::ReadByte() { return m_pFile->ReadChar(); }

// Appends one character; a piece that would reach m_nMaxLen characters is reported, so
// the piece and its terminator always fit the buffer.
void CParser::Store(int32_t& len, char c) {
    if (len + 1 >= m_nMaxLen) FailReportHere("%s", "Out of buffer space");
    m_pBuffer[len++] = c;
}

char* CParser::GetToken() {
    int32_t len = 0;
    bool started = false;
    while (!IsEof()) {
        char c = ReadByte();
        if (IsSeparator(c)) continue;
        Store(len, c);
        started = true;
        break;
    }
    while (started && !IsEof()) {
        char c = ReadByte();
        if (IsSeparator(c)) {
            // The byte after a carriage return is the line feed of the pair.
            if (c == '\r' && !IsEof()) ReadByte();
            break;
        }
        Store(len, c);
    }
    m_pBuffer[len] = 0;
    return m_pBuffer;
}

// The C library's conversions, through the forms that are defined for every text: atoi
// and atof leave a number beyond their range undefined. GetInt gives the leading decimal
// number (blanks and a sign before it, anything after it ignored) and holds one beyond
// 32 bits at the nearer limit; GetFloat gives what atof gives.
int32_t CParser::GetInt() {
    const long long n = std::strtoll(GetToken(), nullptr, 10);
    if (n > INT32_MAX) return INT32_MAX;
    if (n < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(n);
}

float CParser::GetFloat() { return static_cast<float>(std::strtod(GetToken(), nullptr)); }

char* CParser::GetQuotedString() {
    int32_t len = 0;
    bool opened = false;
    while (!IsEof()) {
        if (ReadByte() == '"') {
            opened = true;
            break;
        }
    }
    while (opened && !IsEof()) {
        char c = ReadByte();
        if (c == '"') break;
        Store(len, c);
    }
    m_pBuffer[len] = 0;
    return m_pBuffer;
}

char* CParser::GetLine() {
    int32_t len = 0;
    while (!IsEof()) {
        char c = ReadByte();
        if (c == '\r') {
            if (!IsEof()) ReadByte();
            break;
        }
        Store(len, c);
    }
    m_pBuffer[len] = 0;
    return m_pBuffer;
}
