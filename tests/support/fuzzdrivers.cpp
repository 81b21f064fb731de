/*
 * Turns fuzz inputs into calls on the dictionary, the parser and the load cache, and aborts when
 * an answer contradicts the bytes of the file. Parser and cache inputs are first split into an
 * SFuzzScript, whose file bytes stay inside the caller's input, so that input must outlive the
 * script; the join functions build the same layouts in the other direction. The driver then
 * repeats the script's calls on the stored file until it ends or a round makes no progress. The
 * dictionary and cache drivers switch g_bFuzzReportIsFinding around their calls, so it must be set
 * before the call it judges.
 */
#include "tests/support/fuzzdrivers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/littleendian.h"
#include "vorn/cdictionary.h"
#include "vorn/cfastloadcache.h"
#include "vorn/cparser.h"
#include "vorn/cvfs.h"

bool g_bFuzzReportIsFinding = false;

// Key and value alternate, and the closing null stands where a key would, so a loop steps by two
// and tests the key only. The empty value of EMPTY is a valid pointer and does not end the list.
const char* const g_aFuzzPreDefines[] = {"NAME", "Vorn", "EMPTY", "", nullptr};

void FuzzFinding(const char* strWhat) {
    std::fprintf(stderr, "fuzz finding: %s\n", strWhat);
    std::abort();
}

namespace {

// The count at nStart, that many calls of nCallSize bytes each, then the file.
bool SplitCalls(const uint8_t* pData, size_t nSize, size_t nStart, size_t nCallSize, SFuzzScript& script) {
    // The count byte must exist before it is read. For the cache (nStart 0, 3 bytes a call) a
    // count of 2 gives a header of 1 + 2 * 3 = 7 bytes: an input of 7 bytes has an empty file, one
    // of 6 is refused.
    if (nSize < nStart + 1) return false;
    const size_t nCalls = pData[nStart];
    const size_t nHeader = nStart + 1 + nCalls * nCallSize;
    if (nSize < nHeader) return false;
    script.aCalls.assign(pData + nStart + 1, pData + nHeader);
    script.pFile = pData + nHeader;
    script.nFileSize = nSize - nHeader;
    return true;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool SplitParserInput(const uint8_t* pData, size_t nSize, SFuzzScript& script) {
    if (nSize < 2) return false;
    // The cast through int16_t keeps the sign: the bytes FB FF become -5, not 65531.
    script.nBufferSize = static_cast<int16_t>(LoadLittleEndian16(pData));
    return SplitCalls(pData, nSize, 2, 1, script);
}

bool SplitCacheInput(const uint8_t* pData, size_t nSize, SFuzzScript& script) {
    return SplitCalls(pData, nSize, 0, 3, script);
}

// The count is a single byte, so at most 255 calls may be passed; with more, the split would take
// the remaining call bytes for the file.
std::vector<uint8_t> JoinParserInput(int16_t nBufferSize, const std::vector<uint8_t>& aCalls,
                                     const std::string& strText) {
    std::vector<uint8_t> a(3);
    StoreLittleEndian16(a.data(), static_cast<uint16_t>(nBufferSize));
    a[2] = static_cast<uint8_t>(aCalls.size());
    a.insert(a.end(), aCalls.begin(), aCalls.end());
    a.insert(a.end(), strText.begin(), strText.end());
    return a;
}

std::vector<uint8_t> JoinCacheInput(const std::vector<std::pair<uint8_t, uint16_t>>& aCalls,
                                    const std::vector<uint8_t>& aFile) {
    std::vector<uint8_t> a = {static_cast<uint8_t>(aCalls.size())};
    for (const auto& call : aCalls) {
        uint8_t aSize[2];
        StoreLittleEndian16(aSize, call.second);
        // Code, low byte, high byte: a size of 65530 is stored as FA FF, the order in which
        // FuzzCache loads it.
        a.insert(a.end(), {call.first, aSize[0], aSize[1]});
    }
    a.insert(a.end(), aFile.begin(), aFile.end());
    return a;
}

void FuzzDictionary(const char* strFile) {
    // The flag is still false here, so a report about a malformed file just ends the run.
    CDictionary* pDictionary = new CDictionary(strFile, g_aFuzzPreDefines);

    // The file was accepted whole, so every key it defines (read with the dictionary's own
    // token rules) and every predefined one must be found, in any letter case.
    g_bFuzzReportIsFinding = true;
    for (const char* const* pair = g_aFuzzPreDefines; *pair; pair += 2)
        if (std::strcmp(pDictionary->GetWord(pair[0]), pair[1]) != 0) FuzzFinding("a predefined word changed");
    CParser cParser(strFile, 4096);
    while (!cParser.IsEof()) {
        const char* strToken = cParser.GetToken();
        if (strToken[0] == '#') {
            cParser.GetLine();
            continue;
        }
        // Copied because the parser reuses its buffer for the next piece, and because the letters
        // are changed below.
        std::string strKey = strToken;
        // The returned word is not compared; a key that is not found shows itself through the
        // report, which is now a finding.
        pDictionary->GetWord(strKey.c_str());
        for (char& c : strKey) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        pDictionary->GetWord(strKey.c_str());
        // Steps over the token after the key, then over the rest of the line, so that the next
        // token is a key again.
        cParser.GetToken();
        cParser.GetLine();
    }
    g_bFuzzReportIsFinding = false;
    delete pDictionary;
}

void FuzzParser(const char* strFile, const SFuzzScript& script) {
    CParser cParser(strFile, script.nBufferSize);
    if (cParser.m_bNotFound) FuzzFinding("the parser's file was not found");
    const uint8_t aAll[] = {PARSER_TOKEN, PARSER_INT, PARSER_FLOAT, PARSER_QUOTED, PARSER_LINE};
    const uint8_t* pCalls = script.aCalls.empty() ? aAll : script.aCalls.data();
    // sizeof counts the entries only because they are one byte each.
    const size_t nCalls = script.aCalls.empty() ? sizeof(aAll) : script.aCalls.size();
    while (!cParser.IsEof()) {
        const int32_t nBefore = cParser.m_pFile->GetPosition();
        for (size_t k = 0; k < nCalls; ++k) {
            const char* strPiece = nullptr;
            // The remainder maps every byte to a call, so a mutated code stays usable: 7 % 5 is 2,
            // PARSER_FLOAT.
            switch (pCalls[k] % PARSER_CALLS) {
                case PARSER_TOKEN:
                    strPiece = cParser.GetToken();
                    for (const char* p = strPiece; *p; ++p)
                        if (IsSeparator(*p)) FuzzFinding("a token holds a separator");
                    break;
                case PARSER_INT:
                    cParser.GetInt();
                    break;
                case PARSER_FLOAT:
                    cParser.GetFloat();
                    break;
                case PARSER_QUOTED:
                    strPiece = cParser.GetQuotedString();
                    break;
                default:
                    strPiece = cParser.GetLine();
                    break;
            }
            // A piece holds at most m_nMaxLen - 1 characters.
            if (strPiece && strPiece != cParser.m_pBuffer) FuzzFinding("a piece outside the buffer");
            const size_t nLength = std::strlen(cParser.m_pBuffer);
            // Compared as signed 64-bit values, so a limit of 0 or below is not turned into a huge
            // unsigned one; an empty buffer passes with any limit. With a limit of 256, a length
            // of 255 passes and 256 is a finding.
            if (nLength > 0 && static_cast<int64_t>(nLength) >= cParser.m_nMaxLen)
                FuzzFinding("a piece beyond the buffer's limit");
        }
        // Without this check a round that consumes nothing would repeat forever.
        if (cParser.m_pFile->GetPosition() == nBefore) break;
    }
}

// Keeps its own position nPos beside the reader's and predicts each call from the script's bytes,
// so script.pFile must equal the content of the cache file.
void FuzzCache(const char* strName, const SFuzzScript& script) {
    // The records a reader of these bytes must deliver: each call is checked against the
    // file at the position it reads from. A read past the end must be reported.
    const uint8_t* pFile = script.pFile;
    const int64_t nFileSize = static_cast<int64_t>(script.nFileSize);
    int64_t nPos = 0;
    auto must = [](bool bTrue, const char* strWhat) {
        if (!bTrue) FuzzFinding(strWhat);
    };
    // Called right after each read: a read past the end must not have come back.
    bool bPast = false;
    // Must run before any comparison: after a read past the end, the comparison itself would read
    // beyond pFile.
    auto returned = [&]() {
        g_bFuzzReportIsFinding = false;
        must(!bPast, "a read past the end of the file was not reported");
    };
    auto lengthAt = [&](int64_t p) { return static_cast<int64_t>(LoadLittleEndian16(pFile + p)); };

    CFastLoadCache* pCache = new CFastLoadCache;
    pCache->Push(strName);
    must(pCache->IsReading(), "the cache file is not read");
    CVFSFile* pReader = pCache->m_aLevels[pCache->m_nTop].m_pReader;
    // Large enough for any u16 size, at most 65535.
    std::unique_ptr<uint8_t[]> aData(new uint8_t[65536]);
    while (nPos < nFileSize) {
        const int64_t nRoundStart = nPos;
        for (size_t k = 0; k + 2 < script.aCalls.size(); k += 3) {
            const uint8_t nCode = script.aCalls[k] % CACHE_CALLS;
            const uint32_t nArg = LoadLittleEndian16(&script.aCalls[k + 1]);
            // Whether the call runs past the end of the file, which must be reported.
            switch (nCode) {
                case CACHE_READ:
                    bPast = nPos + nArg > nFileSize;
                    break;
                case CACHE_U32:
                    bPast = nPos + 4 > nFileSize;
                    break;
                default:
                    // The length is loaded only once its two bytes are known to exist; the order
                    // of the two tests matters.
                    bPast = nPos + 2 > nFileSize || nPos + 2 + lengthAt(nPos) > nFileSize;
                    break;
            }
            // A report is a finding for a call that fits the file, and the expected end of the run
            // for one that does not.
            g_bFuzzReportIsFinding = !bPast;
            switch (nCode) {
                case CACHE_READ: {
                    const uint32_t nRead = pCache->Read(aData.get(), nArg);
                    returned();
                    must(nRead == nArg && std::memcmp(aData.get(), pFile + nPos, nArg) == 0, "Read");
                    nPos += nArg;
                    break;
                }
                case CACHE_U32: {
                    const uint32_t v = pCache->ReadU32();
                    returned();
                    must(v == LoadLittleEndian32(pFile + nPos), "ReadU32");
                    nPos += 4;
                    break;
                }
                case CACHE_STRING: {
                    char* s = pCache->ReadString();
                    returned();
                    const int64_t n = lengthAt(nPos);
                    // Compared by length, as the characters may include zeros; the terminator
                    // comes on top of the n characters.
                    must(std::memcmp(s, pFile + nPos + 2, static_cast<size_t>(n)) == 0 && s[n] == 0, "ReadString()");
                    std::free(s);
                    nPos += 2 + n;
                    break;
                }
                default: {
                    // A buffer of exactly the size given, so that a write past it is caught.
                    std::unique_ptr<char[]> aBuffer(new char[nArg]);
                    const int32_t nEnd = pCache->ReadString(aBuffer.get(), nArg);
                    returned();
                    const int64_t n = lengthAt(nPos);
                    if (nArg > 0) {
                        // A size of 0 is excluded above because nArg - 1 would wrap. For "abcdef"
                        // and a size of 4, three characters and the terminator are expected.
                        const size_t nCopy = static_cast<size_t>(n < nArg - 1 ? n : nArg - 1);
                        must(std::memcmp(aBuffer.get(), pFile + nPos + 2, nCopy) == 0 && aBuffer[nCopy] == 0,
                             "ReadString(buffer, size)");
                    }
                    // The whole record is consumed even when the copy was shortened: 2 + 6 bytes
                    // for "abcdef".
                    nPos += 2 + n;
                    must(nEnd == nPos, "ReadString(buffer, size) position");
                    break;
                }
            }
            must(pReader->GetPosition() == nPos, "the reader's position");
        }
        // Reads of size 0, or a script without calls, would otherwise loop forever.
        if (nPos == nRoundStart) break;
    }
    pCache->Pop();
    delete pCache;
}
