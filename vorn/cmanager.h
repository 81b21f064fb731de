// Base of the named-resource managers: the directory a manager loads its files from, and
// joining that directory with a file name.
#pragma once

#include <cstdint>

class CManager {
public:
    explicit CManager(const char* strDir);
    ~CManager() {}

    // Stores the directory; a non-empty directory always ends in a backslash.
    void SetDir(const char* strDir);

    // Writes the directory followed by name into buffer (at most size - 1 characters, always
    // terminated). Returns the number of characters written, or a negative value when the
    // text did not fit and was cut.
    int32_t JoinPath(char* buffer, uint32_t size, const char* name) const;

    // The name itself, or the joined path in buffer when names are prefixed with the
    // directory.
    const char* GetPath(char* buffer, uint32_t size, const char* name) const;

    char dir[256];
    uint8_t m_bPrefixDir;
};
