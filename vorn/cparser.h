// Reads a text file of the file system piece by piece: whitespace-separated tokens,
// numbers, double-quoted strings and whole lines (CR LF line ends). Every piece is returned
// in the parser's one buffer, valid until the next call.
#pragma once

#include <cstdint>

class CVFSFile;

class CParser {
public:
    // Opens the file through g_pcVFS; m_bNotFound is set when it cannot be opened, and the
    // parser then reads as an empty file.
    CParser(const char* strFileName, int32_t nBufferSize);
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    bool IsEof() const;
    // The next token; empty at the end of the file.
    char* GetToken();
    int32_t GetInt();
    float GetFloat();
    // The text between the next two double quotes.
    char* GetQuotedString();
    // The rest of the current line, without its line end.
    char* GetLine();

    CVFSFile* m_pFile;
    char* m_pBuffer;
    int32_t m_nMaxLen;
    uint8_t m_bNotFound;

private:
    char ReadByte();
    void Store(int32_t& len, char c);
};
