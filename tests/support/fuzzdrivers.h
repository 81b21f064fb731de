// Drivers of the text and cache readers for the fuzz targets, which the tests also run on
// the seeds. Each driver reads a file that its caller has written into the current folder,
// through the file system in g_pcVFS, which the caller sets up.
//
// A failure report ends a run as it ends the program. An answer of the reader that the
// input contradicts is a finding: it is printed and the process aborts. Where a report
// itself would be wrong (a look-up of a key that the input defined), the driver says so
// through g_bFuzzReportIsFinding, which the fuzz harness reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True while a failure report would be a finding rather than the end of a bad input.
extern bool g_bFuzzReportIsFinding;

// Prints the finding and aborts.
[[noreturn]] void FuzzFinding(const char* strWhat);
// A finding unless the condition holds.
inline void FuzzCheck(bool bCondition, const char* strWhat) {
    if (!bCondition) FuzzFinding(strWhat);
}

// Dictionary: the input is the dictionary file, read with these predefined pairs; every
// key that the file defines is looked up afterwards.
extern const char* const g_aFuzzPreDefines[];
void FuzzDictionary(const char* strFile);

// Inputs that carry the calls to make before the file itself:
//   parser  i16 buffer size (below 1 included), u8 n, n call codes, then the text file;
//   cache   u8 n, n calls of a code and a u16 size each, then the cache file.
// The calls repeat until the reader reaches the end of the file or a round of them reads
// nothing.
struct SFuzzScript {
    int32_t nBufferSize = 0;        // parser only
    std::vector<uint8_t> aCalls;    // codes, or code and size bytes for the cache
    const uint8_t* pFile = nullptr;  // the rest: the file's bytes
    size_t nFileSize = 0;
};

enum EParserCall : uint8_t { PARSER_TOKEN, PARSER_INT, PARSER_FLOAT, PARSER_QUOTED, PARSER_LINE, PARSER_CALLS };
enum ECacheCall : uint8_t { CACHE_READ, CACHE_U32, CACHE_STRING, CACHE_STRING_BUFFER, CACHE_CALLS };

// Splits an input; false when it is too short to hold its calls.
bool SplitParserInput(const uint8_t* pData, size_t nSize, SFuzzScript& script);
bool SplitCacheInput(const uint8_t* pData, size_t nSize, SFuzzScript& script);
// The input of a script (for the seeds); the cache's calls are code, size pairs.
std::vector<uint8_t> JoinParserInput(int16_t nBufferSize, const std::vector<uint8_t>& aCalls,
                                     const std::string& strText);
std::vector<uint8_t> JoinCacheInput(const std::vector<std::pair<uint8_t, uint16_t>>& aCalls,
                                    const std::vector<uint8_t>& aFile);

// Parser: reads the file with the calls; every piece must fit the buffer's limit.
void FuzzParser(const char* strFile, const SFuzzScript& script);

// Cache: pushes a level for the name, whose cache file holds script.pFile, makes the calls
// and pops it. Every record read must be the bytes of the file at the reader's position.
void FuzzCache(const char* strName, const SFuzzScript& script);

// Texture loader: requests the BMP file through g_pcTexMan, over g_pcDeviceResources on
// g_sDx's device and g_pcFastLoadCache, which the caller sets up, and checks the entry
// against the file's header and first pixel before releasing it. The texture's cache level
// finds a cache file, as an earlier run may leave one: the loader must read the BMP
// whatever the level holds, and a report leaves no cache file being written.
void FuzzTexture(const char* strFile, const uint8_t* pData, size_t nSize);

class CFont;

// Font loader: loads the font file through a CFont, over g_pcTexMan, g_pcDeviceResources
// and g_pcFxMan (whose folder holds "Simple.fx"), which the caller sets up, and checks the
// font against the file's records and atlas before deleting it.
void FuzzFont(const char* strFile, const uint8_t* pData, size_t nSize);

// The font of the texts, from a file of the sample font (FontSample) over the managers and
// the sprite drawer: images bound to slots 1 (fitted to the line and tinted) and 2
// (scaled), a shadow and a wrap width.
CFont* NewFuzzTextFont(const char* strFile);
// Font texts: the input up to its first 0 is converted from UTF-8 (on a copy), measured,
// laid out and printed with the font from the default pen; the batch is emptied again.
void FuzzFontText(CFont* pFont, const uint8_t* pData, size_t nSize);
