// The word dictionary: the texts a game shows, read from a text file of one entry per
// line ("KEY = value") and looked up by key, without regard to the case of ASCII letters.
//
// A value may embed a word defined before it ("$KEY$"), a byte in hexadecimal ("\41"),
// a backslash ("\\"), a dollar sign ("$$") and line feeds ("|"). When a key is defined
// twice, the first definition is the one kept.
#pragma once

#include "vorn/hashptr.h"

class CDictionary {
public:
    // Reads the file; predefined pairs (key, value, key, value, ..., ended by a null key)
    // are stored first. Any error in the file is reported and ends the program.
    CDictionary(const char* fileName, const char* const* preDefines);
    ~CDictionary();
    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

    // The word of the key, owned by the dictionary; a missing key is reported.
    const char* GetWord(const char* key);

    static const uint32_t s_nKeySize = 256;     // a key holds at most 255 characters
    static const uint32_t s_nValueSize = 4096;  // an expanded value at most 4095

private:
    void ExpandValue(const char* raw, const char* key, char* value);

    COrderedHash<char*>* m_pWords;  // values are C-heap copies owned here
};
