#include "vorn/cdictionary.h"

#include <cstdlib>
#include <cstring>

#include "vorn/cparser.h"
#include "vorn/failreport.h"
#include "vorn/utils.h"

namespace {

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// A backslash escape whose digit is not an upper-case hexadecimal digit. A backslash at
// the very end of the value has no digit to show.
[[noreturn]] void ReportHexDigit(char c, const char* key) {
    if (c)
        FailReportHere("Not a hex digit \"%c\" for key \"%s\"", c, key);
    else
        FailReportHere("Not a hex digit \"%s\" for key \"%s\"", "", key);
}

// Keys and embedded key names live in buffers of 256 bytes: at most 255 characters.
void CheckKeyLength(const char* key, size_t length) {
    if (length >= CDictionary::s_nKeySize)
        FailReportHere("Key too long: %.16s...", key);
}

}  // namespace

CDictionary::CDictionary(const char* fileName, const char* const* preDefines) {
    m_pWords = new COrderedHash<char*>(113);

    if (preDefines) {
        for (const char* const* pair = preDefines; pair[0]; pair += 2) {
            if (!pair[1]) FailReportHere("preDefines should contain pairs key, value");
            m_pWords->Insert(pair[0], StrDup(pair[1]));
        }
    }

    CParser* parser = new CParser(fileName, 4096);
    if (parser->m_bNotFound) FailReportHere("Dictionary file %s not found", fileName);

    char key[s_nKeySize];
    char* value = new char[s_nValueSize];
    while (!parser->IsEof()) {
        // Blanks or line ends after the last entry give an empty key, and the missing "="
        // after it is reported: the file ends right after its last line.
        const char* token = parser->GetToken();
        if (token[0] == '#') {
            parser->GetLine();
            continue;
        }
        const size_t length = std::strlen(token);
        CheckKeyLength(token, length);
        std::memcpy(key, token, length + 1);

        if (parser->GetToken()[0] != '=') FailReportHere("Wrong dictionary file format!");
        ExpandValue(parser->GetLine(), key, value);
        m_pWords->Insert(key, StrDup(value));
    }
    delete[] value;
    delete parser;
}

CDictionary::~CDictionary() {
    for (COrderedHash<char*>::Item* item = m_pWords->Next(nullptr); item;
         item = m_pWords->Next(item))
        std::free(item->m_Value);
    delete m_pWords;
}

// Expands the escapes of raw into value (s_nValueSize bytes, at most 4095 characters);
// key names the entry in messages.
void CDictionary::ExpandValue(const char* raw, const char* key, char* value) {
    uint32_t length = 0;
    auto append = [&](char c) {
        if (length >= s_nValueSize - 1)
            FailReportHere("Value too long for key %s", key);
        value[length++] = c;
    };

    const char* p = raw;
    while (*p) {
        const char c = *p++;
        if (c == '$') {
            if (*p == '$') {
                append('$');
                ++p;
                continue;
            }
            const char* end = std::strchr(p, '$');
            if (!end) FailReportHere("Key should end with $");
            char name[s_nKeySize];
            const size_t nameLength = static_cast<size_t>(end - p);
            CheckKeyLength(p, nameLength);
            std::memcpy(name, p, nameLength);
            name[nameLength] = 0;
            p = end + 1;
            COrderedHash<char*>::Item* item = m_pWords->Find(name);
            if (!item) FailReportHere("No key $%s$ exist yet", name);
            for (const char* w = item->m_Value; *w; ++w) append(*w);
        } else if (c == '\\') {
            if (*p == '\\') {
                append('\\');
                ++p;
                continue;
            }
            // The second digit is read only when the first one is there.
            if (!IsUpperHexDigit(p[0])) ReportHexDigit(p[0], key);
            if (!IsUpperHexDigit(p[1])) ReportHexDigit(p[1], key);
            append(static_cast<char>(HexValue(p[0]) * 16 + HexValue(p[1])));
            p += 2;
        } else if (c == '|') {
            append('\n');
        } else {
            append(c);
        }
    }
    value[length] = 0;
}

const char* CDictionary::GetWord(const char* key) {
    COrderedHash<char*>::Item* item = m_pWords->Find(key);
    if (!item) FailReportHere("No word for key %s", key);
    return item->m_Value;
}
